// The frame of the complex fast loops (AVX2 + FMA; include only in L9 code, after vecmath/code.h).
//
// A fast loop evaluates a function in double precision on four elements at a time and keeps a lane's result only
// when its narrowing to float is certainly the one the element step gives. The element step computes the same
// function in extended precision, rounds it to double and narrows that to float under round-to-nearest; its result
// before narrowing lies within kOldBound (relative) of the true value. If the fast result lies within B (relative)
// of the true value and farther than B + kOldBound from every float midpoint, both round to the same float. The
// frame asks farther than K double ulps, K >= (B + kOldBound) 2^53 (a relative bound e is at most e 2^53 ulps of
// the value's own binade), so a function states K.
//
// API
//   Evaluator F, a struct with
//     static constexpr int64_t kUlps;   K: the acceptance distance in double ulps (comment the bound it covers)
//     static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm);
//       four widened elements in, four double results out; returns a lane mask (all ones: the lane may be used,
//       zero: the lane goes to the element step whatever its result). Eval must raise no exception that matters:
//       the frame runs it with every exception masked and sets the flags afterwards as the element loop would.
//     static constexpr bool kTinyResults;   optional: true when the bound holds for results below 2^-125 too, so
//       parts that narrow to subnormals or zero may be used (AcceptTiny).
//     static constexpr bool kHuge;   optional: true when Eval also decides parts that the element step narrows to
//       infinities; Eval then takes a fifth (Pow: seventh) argument, Huge& h, cleared on entry, and sets in h.re
//       (h.im) the lanes whose real (imaginary) part is certainly an infinity there, of the sign of outRe (outIm),
//       and in h.flags (per lane, 64-bit) the MXCSR flags the element step raises for such an element apart from
//       the narrowing of its finite parts and the widening of its operands (see Huge below).
//   RunUnary<F>(src, dst, len, routine, report, tag): the element loop of a one-source kernel with F as its fast
//     path; `routine` is the kernel's double-complex routine, `report` whether the kernel reports overflow.
//   RunPow<F>(src1, src2, value, dst, len, tag): the same for Pow (src2 given) and Powx (src2 null, exponent
//     `value`); F::Eval takes (base re, base im, exponent re, exponent im, outRe, outIm).
//   Both return the status; the caller (inside the kernel's x87 frame) clears MXCSR flags 0-4 afterwards.
//   Accept(v, K, nearValue): the per-part check (lane mask), exposed for functions with more than one source.
//
// What a lane needs to be used: its Eval mask set; each part infinite by h (kHuge), or inside [2^-125, 2^127) in
// magnitude (so it narrows to neither an infinity nor a subnormal: no underflow signal) and farther than K ulps from
// a float midpoint; and at least one finite part farther than K ulps from a float value (so the element's narrowing
// is inexact in both paths: it raises the precision flag, and the denormal flag when a part of an operand is
// subnormal, as its widening does, and nothing else), or h.flags holding the precision flag, or both parts
// infinite (the lane raises h.flags and the denormal flag of its operands, nothing else). With kTinyResults a part
// below 2^-125 may instead be one whose subnormal or zero narrowing is decided (it raises underflow and precision).
// A lane whose finite parts are all within K ulps of float values otherwise (a narrowing that may be exact) is used
// once the precision flag is raised (by the caller or an earlier element): the flags are then the same whether the
// narrowing is exact or not.
// A used lane with an infinite part whose operand parts are all finite and nonzero is reported as the element loop
// reports it: status 12 and, after its store, the hook call with the element loop's MXCSR flags of that moment
// (those of the element included) and its destination contents. Without a test seam installed a hook call has no
// effect, and the frame skips it.
// Every other lane runs the element step, in index order, reading its element when it runs, with MXCSR's flags as
// the element loop would have them at that moment (a hook call sees the same MXCSR and the same dst contents). After
// a hook call (with a seam) the rest of the block runs the element step, and when the hook left MXCSR's controls
// other than the default the rest of the call runs the element loop. The sources of a block are read before any of
// its stores, so dst may equal src.
//
// Flags: the frame tracks the flags the element loop would have raised (the caller's, the precision flag for every
// used lane with an inexact finite part, the underflow flag for a used lane with a tiny part, h.flags for a used
// lane with an infinite part, the denormal flag for a used lane with a subnormal operand part, whatever each element
// step raised) and writes them back before each element step and hook call and at the end, so the kernel's exit
// (clearing flags 0-4) leaves exactly the element loop's MXCSR.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "frame/simd.h"
#include "vecmath/complex/element.h"
#include "vecmath/complex/fast/fast.h"

#if QUILLON_CODE != QUILLON_CODE_L9
#error "the fast frame is AVX2 + FMA code: include it only in L9 objects"
#endif

namespace quillon::QUILLON_CODE_NS::cfast {

// The element step's error before narrowing, relative: rounding to double (2^-53) plus the extended computation
// (a few extended ulps, 2^-63 each), taken as 8 * 2^-53 for a wide margin.
inline constexpr double kOldBound = 0x1p-50;

inline constexpr uint32_t kPrecisionFlag = 0x20, kUnderflowFlag = 0x10, kOverflowFlag = 0x08, kDenormalFlag = 0x02,
                          kFlagBits = 0x3F;

// Lanes of v whose float narrowing (round to nearest) is decided with K double ulps of slack, and (nearValue) the
// lanes within K ulps of a float value (whose narrowing may be exact). The position of v between floats is its low
// 29 significand bits: 0 at a float value, 2^28 at a midpoint.
inline __m256i Accept(__m256d v, int64_t k, __m256i& nearValue) {
  const __m256i bits = _mm256_castpd_si256(v);
  const __m256i mag = _mm256_and_si256(bits, _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256i lo = _mm256_set1_epi64x(0x3820000000000000ll - 1);  // 2^-125, less one
  const __m256i hi = _mm256_set1_epi64x(0x47E0000000000000ll);      // 2^127
  const __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi64(mag, lo), _mm256_cmpgt_epi64(hi, mag));
  const __m256i low = _mm256_and_si256(bits, _mm256_set1_epi64x((1ll << 29) - 1));
  const __m256i fromMid = _mm256_sub_epi64(low, _mm256_set1_epi64x(1ll << 28));
  const __m256i farFromMid = _mm256_or_si256(_mm256_cmpgt_epi64(fromMid, _mm256_set1_epi64x(k)),
                                             _mm256_cmpgt_epi64(_mm256_set1_epi64x(-k), fromMid));
  nearValue = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(k + 1), low),
                              _mm256_cmpgt_epi64(low, _mm256_set1_epi64x((1ll << 29) - k - 1)));
  return _mm256_and_si256(inRange, farFromMid);
}

// The lanes (bit mask) whose results the loop may store; `maybeExact`: the lanes whose rounding is decided but whose
// narrowing may be exact (both parts near float values), which the loop may store once the precision flag is
// raised (the element step would then change no flag either).
inline int UsableLanes(__m256d ok, __m256d re, __m256d im, int64_t k, int& maybeExact) {
  __m256i nearRe, nearIm;
  const __m256i accRe = Accept(re, k, nearRe), accIm = Accept(im, k, nearIm);
  const __m256i decided = _mm256_and_si256(_mm256_and_si256(accRe, accIm), _mm256_castpd_si256(ok));
  const __m256i exact = _mm256_and_si256(nearRe, nearIm);
  maybeExact = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(decided, exact)));
  return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(exact, decided)));
}

// Results below the normal range, for evaluators that state `static constexpr bool kTinyResults = true` (their
// relative bounds hold there too). A part v with |v| < 2^-125 is decided when its narrowing is a subnormal float or
// zero beyond doubt: w = |v| 2^149, v in units of the subnormal spacing (an exact scaling), lies farther from every
// half-integer than its error (K ulps relative, taken twice: 2^-52 K w) plus the rounding of that distance (2^-53;
// w - round(w) itself is exact), and below 2^23 - 1, so the result is not the smallest normal. Both paths then
// round to the same subnormal or zero, and the element step raises underflow and precision (the narrowing of a
// tiny value to zero, or its underflow signal for a subnormal). `tiny`: the lanes decided this way.
inline __m256i AcceptTiny(__m256d v, int64_t k, __m256i& tiny) {
  const __m256d w = _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), _mm256_set1_pd(0x1p149));
  const __m256d r = _mm256_round_pd(w, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d fromMid =
      _mm256_sub_pd(_mm256_set1_pd(0.5), _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(w, r)));
  const __m256d margin =
      _mm256_fmadd_pd(w, _mm256_set1_pd(static_cast<double>(k) * 0x1p-52), _mm256_set1_pd(0x1p-53));
  const __m256d decided = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(fromMid, margin, _CMP_GT_OQ), _mm256_cmp_pd(w, _mm256_setzero_pd(), _CMP_GT_OQ)),
      _mm256_cmp_pd(w, _mm256_set1_pd(0x1p23 - 1), _CMP_LT_OQ));
  tiny = _mm256_castpd_si256(decided);
  return tiny;
}

// UsableLanes for kTinyResults evaluators: a part is taken by Accept or by AcceptTiny; a lane with a tiny part is
// inexact whatever its other part. `tinyLanes`: the usable lanes that raise underflow (bit mask).
inline int UsableLanesTiny(__m256d ok, __m256d re, __m256d im, int64_t k, int& tinyLanes, int& maybeExact) {
  // A block without a part below 2^-125 (NaNs aside), the common case, has no tiny lane: UsableLanes alone.
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d smallest = _mm256_set1_pd(0x1p-125);
  if (_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(re, absMask), smallest, _CMP_LT_OQ),
                                      _mm256_cmp_pd(_mm256_and_pd(im, absMask), smallest, _CMP_LT_OQ))) == 0) {
    tinyLanes = 0;
    return UsableLanes(ok, re, im, k, maybeExact);
  }
  __m256i nearRe, nearIm, tinyRe, tinyIm;
  // A tiny part's nearness to a normal float value (Accept's test on its low bits) means nothing: cleared.
  const __m256i accRe = _mm256_or_si256(Accept(re, k, nearRe), AcceptTiny(re, k, tinyRe));
  const __m256i accIm = _mm256_or_si256(Accept(im, k, nearIm), AcceptTiny(im, k, tinyIm));
  const __m256i tiny = _mm256_or_si256(tinyRe, tinyIm);
  const __m256i decided = _mm256_and_si256(_mm256_and_si256(accRe, accIm), _mm256_castpd_si256(ok));
  const __m256i exact = _mm256_andnot_si256(tiny, _mm256_and_si256(nearRe, nearIm));
  const __m256i use = _mm256_andnot_si256(exact, decided);
  tinyLanes = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(use, tiny)));
  maybeExact = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(decided, exact)));
  return _mm256_movemask_pd(_mm256_castsi256_pd(use));
}

// Results that narrow to infinities, for evaluators that state `static constexpr bool kHuge = true` and take a
// Huge as the fifth argument of Eval. A lane of `re` (`im`) set: the element step certainly narrows that part to an
// infinity, of the sign of outRe (outIm), whatever its magnitude there; `flags` (per lane, read where a part is
// infinite): the MXCSR flags (bits 0-5) the element step raises for the element apart from the narrowing of its
// finite parts and the widening of its operands: overflow and precision where a finite double beyond the float range
// narrows or an SSE step of the routine overflows, nothing where the routine's double result is itself infinite
// (formed in x87 arithmetic). An infinite part needs no acceptance distance; the lane's other part, unless also
// infinite, passes Accept (or, with kTinyResults, AcceptTiny) as usual.
struct Huge {
  __m256d re, im;
  __m256i flags;
};

// What the loop does with the lanes of one block (bit masks of lanes).
struct Plan {
  int use;         // stored from the fast results
  int maybeExact;  // stored once the precision flag is raised (their narrowing may be exact)
  int huge;        // lanes of use | maybeExact with an infinite part
  alignas(32) uint64_t flags[4];  // per lane: the flags its element step raises, the denormal flag aside
};

// The plan of the lanes of a Huge evaluator: an infinite part counts as decided and raises no flag of its own (its
// flags are the lane's `flags`); with `tinyResults` a part may also be a tiny one (AcceptTiny: the lane raises
// underflow and precision). A lane's flags are certain when a finite part is not near a float value or is tiny (its
// narrowing is inexact), when its `flags` hold the precision flag, or when both parts are infinite (nothing finite
// narrows: its flags are `flags` alone).
template <bool tinyResults>
inline void PlanHuge(__m256d ok, __m256d re, __m256d im, const Huge& h, int64_t k, Plan& p) {
  __m256i nearRe, nearIm, tinyRe, tinyIm;
  const __m256i infRe = _mm256_castpd_si256(h.re), infIm = _mm256_castpd_si256(h.im);
  __m256i accRe = _mm256_or_si256(Accept(re, k, nearRe), infRe);
  __m256i accIm = _mm256_or_si256(Accept(im, k, nearIm), infIm);
  __m256i tiny = _mm256_setzero_si256();
  if constexpr (tinyResults) {  // (an infinite part's value only carries its sign: never tiny)
    accRe = _mm256_or_si256(accRe, _mm256_andnot_si256(infRe, AcceptTiny(re, k, tinyRe)));
    accIm = _mm256_or_si256(accIm, _mm256_andnot_si256(infIm, AcceptTiny(im, k, tinyIm)));
    tiny = _mm256_or_si256(_mm256_andnot_si256(infRe, tinyRe), _mm256_andnot_si256(infIm, tinyIm));
  }
  const __m256i inf = _mm256_or_si256(infRe, infIm);
  const __m256i decided = _mm256_and_si256(_mm256_and_si256(accRe, accIm), _mm256_castpd_si256(ok));
  // no part whose narrowing is certainly inexact (a tiny part's nearness to a normal float value means nothing)
  const __m256i exact =
      _mm256_andnot_si256(tiny, _mm256_and_si256(_mm256_or_si256(nearRe, infRe), _mm256_or_si256(nearIm, infIm)));
  const __m256i pe = _mm256_set1_epi64x(kPrecisionFlag);
  const __m256i hugeFlags = _mm256_and_si256(inf, _mm256_and_si256(h.flags, _mm256_set1_epi64x(kFlagBits)));
  const __m256i flags = _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(exact, pe), hugeFlags),
                                        _mm256_and_si256(tiny, _mm256_set1_epi64x(kUnderflowFlag)));
  const __m256i certain =
      _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_and_si256(flags, pe), pe), _mm256_and_si256(infRe, infIm));
  _mm256_store_si256(reinterpret_cast<__m256i*>(p.flags), flags);
  p.use = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(decided, certain)));
  p.maybeExact = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(certain, decided)));
  p.huge = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(decided, inf))) & (p.use | p.maybeExact);
}

template <class F>
constexpr bool HasHuge() {
  if constexpr (requires { F::kHuge; }) {
    return F::kHuge;
  } else {
    return false;
  }
}

template <class F>
constexpr bool HasTinyResults() {
  if constexpr (requires { F::kTinyResults; }) {
    return F::kTinyResults;
  } else {
    return false;
  }
}

// The plan of a block from the evaluator's mask and results (with `h` for Huge evaluators). Blocks without an
// infinite part, or without a part below 2^-125 (where AcceptTiny takes nothing), take the simpler checks: the
// same lanes.
template <class F>
inline void MakePlan(__m256d ok, __m256d re, __m256d im, const Huge& h, Plan& p) {
  if constexpr (HasHuge<F>()) {
    if (_mm256_movemask_pd(_mm256_or_pd(h.re, h.im)) != 0) {
      PlanHuge<HasTinyResults<F>()>(ok, re, im, h, F::kUlps, p);
      return;
    }
  }
  int tiny = 0;
  if constexpr (HasTinyResults<F>()) {
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d low = _mm256_set1_pd(0x1p-125);
    const __m256d below = _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(re, absMask), low, _CMP_LT_OQ),
                                       _mm256_cmp_pd(_mm256_and_pd(im, absMask), low, _CMP_LT_OQ));
    if (_mm256_movemask_pd(below) != 0) {
      p.use = UsableLanesTiny(ok, re, im, F::kUlps, tiny, p.maybeExact);
    } else {
      p.use = UsableLanes(ok, re, im, F::kUlps, p.maybeExact);
    }
  } else {
    p.use = UsableLanes(ok, re, im, F::kUlps, p.maybeExact);
  }
  p.huge = 0;
  for (int l = 0; l < 4; ++l) p.flags[l] = kPrecisionFlag | ((tiny >> l) & 1 ? kUnderflowFlag : 0);
}

// Four elements (8 floats) widened to double re and im vectors.
inline void Load4(const Complex32f* p, __m256d& re, __m256d& im) {
  const __m256 v = _mm256_permutevar8x32_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(p)),
                                            _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  re = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
  im = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
// Narrowed (round to nearest, the frame's precondition) and interleaved into 8 floats.
inline __m256 Narrow4(__m256d re, __m256d im) {
  const __m128 r = _mm256_cvtpd_ps(re), i = _mm256_cvtpd_ps(im);
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(r, i)), _mm_unpackhi_ps(r, i), 1);
}

// The lanes (bit mask) of four elements with a subnormal part: widening such a part raises the denormal flag in
// the element step (DAZ off, the fast path's precondition), which a later hook call sees.
inline int SubnormalLanes(const Complex32f* p, int n) {
  int lanes = 0;
  for (int l = 0; l < n; ++l) {
    if (cplx::IsSubnormal(p[l].re) || cplx::IsSubnormal(p[l].im)) lanes |= 1 << l;
  }
  return lanes;
}

// Four elements of a source (n < 4: the first n, the other lanes 1 + i) widened.
inline void LoadBlock(const Complex32f* p, int n, __m256d& re, __m256d& im) {
  if (n == 4) {
    Load4(p, re, im);
    return;
  }
  alignas(32) Complex32f in[4] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
  for (int l = 0; l < n; ++l) in[l] = p[l];
  Load4(in, re, im);
}

// F::Eval on widened sources, with a Huge for Huge evaluators (cleared for the others).
template <class F, class... A>
inline __m256d CallEval(Huge& h, A&&... a) {
  if constexpr (HasHuge<F>()) {
    h.re = h.im = _mm256_setzero_pd();
    h.flags = _mm256_setzero_si256();
    return F::Eval(std::forward<A>(a)..., h);
  } else {
    return F::Eval(std::forward<A>(a)...);
  }
}

// The lanes (bit mask) of n elements whose parts are all finite and nonzero: those whose infinities are reported.
inline int RegularLanes(const Complex32f* p, int n) {
  int lanes = 0;
  for (int l = 0; l < n; ++l) {
    if (cplx::Regular(p[l])) lanes |= 1 << l;
  }
  return lanes;
}

// The sources of a kernel: the fast evaluation of a block and the element step of one element (read when it runs),
// with the overflow report's operand test.
struct UnarySources {
  const Complex32f* src;
  vecmath::CplxRoutine routine;
  bool report;
  template <class F>
  __m256d Eval(int i, int n, __m256d& outRe, __m256d& outIm, Huge& h) const {
    __m256d re, im;
    LoadBlock(src + i, n, re, im);
    return CallEval<F>(h, re, im, outRe, outIm);
  }
  Complex32f Step(int i, bool& regular) const {
    const Complex32f a = src[i];
    regular = report && cplx::Regular(a);
    return cplx::Step(routine, a);
  }
  int Subnormal(int i, int n) const { return SubnormalLanes(src + i, n); }
  int Reported(int i, int n) const { return report ? RegularLanes(src + i, n) : 0; }
  const void* Hook1() const { return src; }
  const void* Hook2() const { return src; }
};
// A power: base src1[i], exponent src2[i], or the constant `value` when src2 is null (the hook then names src1
// twice). F::Eval takes (base re, base im, exponent re, exponent im, outRe, outIm).
struct PowSources {
  const Complex32f* src1;
  const Complex32f* src2;
  Complex32f value;
  template <class F>
  __m256d Eval(int i, int n, __m256d& outRe, __m256d& outIm, Huge& h) const {
    __m256d re, im, wre, wim;
    LoadBlock(src1 + i, n, re, im);
    if (src2) {
      LoadBlock(src2 + i, n, wre, wim);
    } else {
      wre = _mm256_set1_pd(value.re);
      wim = _mm256_set1_pd(value.im);
    }
    return CallEval<F>(h, re, im, wre, wim, outRe, outIm);
  }
  Complex32f Step(int i, bool& regular) const {
    const Complex32f a = src1[i], b = src2 ? src2[i] : value;
    regular = cplx::Regular(a) && cplx::Regular(b);
    return cplx::StepPow(a, b);
  }
  int Subnormal(int i, int n) const {
    const int valueLanes = cplx::IsSubnormal(value.re) || cplx::IsSubnormal(value.im) ? (1 << n) - 1 : 0;
    return SubnormalLanes(src1 + i, n) | (src2 ? SubnormalLanes(src2 + i, n) : valueLanes);
  }
  int Reported(int i, int n) const {
    if (!cplx::Regular(value) && !src2) return 0;
    return RegularLanes(src1 + i, n) & (src2 ? RegularLanes(src2 + i, n) : (1 << n) - 1);
  }
  const void* Hook1() const { return src1; }
  const void* Hook2() const { return src2 ? src2 : src1; }
};

struct StepState {
  int status;
  uint32_t flags;  // the flags the element loop would hold now (bits 0-5)
  bool hooked;     // a hook that may have changed something ran in this block
  bool synced;     // MXCSR holds `flags` (nothing ran since the last element step)
};

// The hook call of a reported element (its result stored), under MXCSR holding the element loop's flags. Without a
// seam the call has no effect and is skipped; with one, the flags are read back (the hook may change them) and the
// rest of the block runs the element step (it may have changed the sources).
template <class S>
inline void HookCall(StepState& st, const S& s, int i, Complex32f* dst, const char* tag) {
  st.status = tulStsOverflow;
  if (!vecmath::MathErrorHookSeamInstalled()) return;
  _mm256_zeroupper();
  if (!st.synced) vecmath::WriteMxcsr((vecmath::ReadMxcsr() & ~kFlagBits) | st.flags);
  vecmath::ownsMathErrorHook(tulStsOverflow, i, s.Hook1(), s.Hook2(), dst, dst, tag);
  st.flags = vecmath::ReadMxcsr() & kFlagBits;
  st.synced = true;
  st.hooked = true;
}

// One element by the element step, with the overflow report, under MXCSR holding the element loop's flags.
template <class S>
inline void OldElement(StepState& st, const S& s, int i, Complex32f* dst, const char* tag) {
  _mm256_zeroupper();  // the routines are baseline SSE code
  if (!st.synced) vecmath::WriteMxcsr((vecmath::ReadMxcsr() & ~kFlagBits) | st.flags);
  st.synced = true;
  bool regular;
  const Complex32f r = s.Step(i, regular);
  dst[i] = r;
  st.flags = vecmath::ReadMxcsr() & kFlagBits;
  if (regular && (cplx::IsInf(r.re) || cplx::IsInf(r.im))) HookCall(st, s, i, dst, tag);
}

// The element loop of a kernel with F as its fast path (see the top of this file).
template <class F, class S>
int RunLoop(const S& s, Complex32f* dst, int len, const char* tag) {
  StepState st{tulStsNoErr, vecmath::ReadMxcsr() & kFlagBits, false, false};
  const __m256d inf = _mm256_set1_pd(__builtin_inf()), signBit = _mm256_set1_pd(-0.0);
  int i = 0;
  for (; i < len; i += 4) {
    const int n = len - i < 4 ? len - i : 4;
    const int lanes = (1 << n) - 1;
    __m256d outRe, outIm;
    Huge h;
    const __m256d ok = s.template Eval<F>(i, n, outRe, outIm, h);
    st.synced = false;  // the evaluation raises flags of its own
    Plan p;
    MakePlan<F>(ok, outRe, outIm, h, p);
    int use = p.use & lanes;
    const int maybeExact = p.maybeExact & lanes;
    if (st.flags & kPrecisionFlag) use |= maybeExact;
    int reported = 0;
    if (p.huge & lanes) {
      // infinite parts stored as infinities of the sign the evaluator gives
      outRe = _mm256_blendv_pd(outRe, _mm256_or_pd(_mm256_and_pd(outRe, signBit), inf), h.re);
      outIm = _mm256_blendv_pd(outIm, _mm256_or_pd(_mm256_and_pd(outIm, signBit), inf), h.im);
      reported = p.huge & lanes & s.Reported(i, n);  // read before any store of the block
    }
    alignas(32) Complex32f out[4];
    _mm256_store_ps(reinterpret_cast<float*>(out), Narrow4(outRe, outIm));
    const int subnormal = s.Subnormal(i, n);  // read before any store of the block
    if (use == 15 && (reported == 0 || !vecmath::MathErrorHookSeamInstalled())) {
      _mm256_storeu_ps(reinterpret_cast<float*>(dst + i), _mm256_load_ps(reinterpret_cast<const float*>(out)));
      st.flags |= static_cast<uint32_t>(p.flags[0] | p.flags[1] | p.flags[2] | p.flags[3]) |
                  (subnormal ? kDenormalFlag : 0);
      if (reported) st.status = tulStsOverflow;
      continue;
    }
    // In index order; an element step reads its element when it runs, as the element loop does (in place, dst ==
    // src, the block's other elements do not touch it; a hook may have changed the sources, and after a hook call
    // every remaining lane of the block takes the element step).
    st.hooked = false;
    for (int l = 0; l < n; ++l) {
      // a lane whose narrowing may be exact, once an earlier lane has raised the precision flag
      const bool late = (maybeExact & (1 << l)) && (st.flags & kPrecisionFlag);
      if (((use & (1 << l)) || late) && !st.hooked) {
        dst[i + l] = out[l];
        st.flags |= static_cast<uint32_t>(p.flags[l]) | ((subnormal >> l) & 1 ? kDenormalFlag : 0);
        st.synced = false;
        if ((reported >> l) & 1) HookCall(st, s, i + l, dst, tag);
      } else {
        OldElement(st, s, i + l, dst, tag);
      }
    }
    if (st.hooked && (vecmath::ReadMxcsr() & vecmath::kFastControlMask) != vecmath::kFastControl) {
      i += 4;
      break;
    }
  }
  for (; i < len; ++i) OldElement(st, s, i, dst, tag);
  vecmath::WriteMxcsr((vecmath::ReadMxcsr() & ~kFlagBits) | st.flags);
  return st.status;
}

template <class F>
int RunUnary(const Complex32f* src, Complex32f* dst, int len, vecmath::CplxRoutine routine, bool report,
             const char* tag) {
  return RunLoop<F>(UnarySources{src, routine, report}, dst, len, tag);
}
// Pow (src2 given) and Powx (src2 null, `value` the exponent).
template <class F>
int RunPow(const Complex32f* src1, const Complex32f* src2, Complex32f value, Complex32f* dst, int len,
           const char* tag) {
  return RunLoop<F>(PowSources{src1, src2, value}, dst, len, tag);
}

}  // namespace quillon::QUILLON_CODE_NS::cfast
