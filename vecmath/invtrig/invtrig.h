// Vocabulary of the inverse trigonometric kernels: vector types of 4 and 8 lanes, bit operations on float lanes,
// the processor's reciprocal and reciprocal-square-root estimates, the negated fused forms of the L9 kernels and
// the empty tag of the kernels that report. Include after vecmath/code.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/simd.h"
#include "vecmath/kernels.h"
#include "vecmath/fp_lanes.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::invtrig {

using vm::F;
using vm::D;
using vm::Opaque;
using vm::RcpEstimate;
using vm::RsqrtEstimate;
using vm::IOf;
using vm::UOf;

// Doubles of the same lane count.
template <class V>
using DOf = simd::Vec<double, 2 * sizeof(V)>;

inline constexpr uint32_t kSign = 0x80000000u, kMagnitude = 0x7FFFFFFFu;
inline constexpr uint32_t kDefaultNaN = 0xFFC00000u;

template <class V>
inline V Splat(float x) {
  return simd::Splat<V>(x);
}
template <class V>
inline V SplatBits(uint32_t b) {
  return simd::Splat<V>(FromBits(b));
}

// Bit operations on float lanes.
template <class V>
inline V And(V v, uint32_t m) {
  return As<V>(As<UOf<V>>(v) & m);
}
template <class V>
inline V Or(V v, V w) {
  return As<V>(As<UOf<V>>(v) | As<UOf<V>>(w));
}
template <class V>
inline V Xor(V v, V w) {
  return As<V>(As<UOf<V>>(v) ^ As<UOf<V>>(w));
}
// Lanes of `v` where the lane mask `m` is all ones, +0 elsewhere.
template <class V, class M>
inline V Keep(M m, V v) {
  return As<V>(As<IOf<V>>(m) & As<IOf<V>>(v));
}
// Lane mask select, bitwise (NaN bits pass unchanged).
template <class V, class M>
inline V Select(M m, V a, V b) {
  const IOf<V> k = As<IOf<V>>(m);
  return As<V>((k & As<IOf<V>>(a)) | (~k & As<IOf<V>>(b)));
}

// The inline special values of a hand-written four-lane block that holds a special lane: `atOne` where |x| = 1, the
// source bits of a NaN, the default NaN beyond 1 (status 19); other lanes keep r.
inline VF4 DomainInline(VF4 x, VF4 r, VF4 atOne, int& status) {
  const VF4 a = And(x, kMagnitude);
  r = Select(a == 1.0f, atOne, r);
  r = Select(a != a, x, r);
  const IOf<VF4> beyond = 1.0f < a;
  r = Select(beyond, SplatBits<VF4>(kDefaultNaN), r);
  if (vm::LaneBits(beyond)) status = tulStsDomain;
  return r;
}

// A hand-written four-lane kernel of whole B-element blocks: `lanes(x)` on every vector, then `fix(x, r, status)` on
// every vector of a block in which `special(x)` marks a lane; the last elements one at a time the same way.
template <int B, class Lanes, class Special, class Fix>
StatusCode HandBlockKernel(const float* src, float* dst, int len, Lanes lanes, Special special, Fix fix) {
  return vm::WholeBlockKernel<B>(
      src, dst, len,
      [=](const VF4* x, VF4* r, int& status) {
        IOf<VF4> any{};
        for (int k = 0; k < B / 4; ++k) {
          r[k] = lanes(x[k]);
          any |= special(x[k]);
        }
        if (vm::LaneBits(any)) {
          for (int k = 0; k < B / 4; ++k) r[k] = fix(x[k], r[k], status);
        }
      },
      [=](VF4 x, int& status) {
        const VF4 r = lanes(x);
        return vm::LaneBits(special(x)) & 1 ? fix(x, r, status) : r;
      });
}

// The correctly rounded square root of every lane.
template <class V>
inline V SqrtLanes(V v) {
  if constexpr (sizeof(V) == 32) {
#ifdef __AVX__
    return As<V>(_mm256_sqrt_ps(As<__m256>(v)));
#endif
  } else {
    return As<V>(_mm_sqrt_ps(As<__m128>(v)));
  }
}

#if QUILLON_CODE == QUILLON_CODE_L9
// -(a * b) + c and a * b - c, each rounded once (the L9 kernels). A NaN operand comes through with its own sign.
template <class V>
inline V FusedNegMulAdd(V a, V b, V c) {
  if constexpr (sizeof(V) == 32) return As<V>(_mm256_fnmadd_ps(As<__m256>(a), As<__m256>(b), As<__m256>(c)));
  else return As<V>(_mm_fnmadd_ps(As<__m128>(a), As<__m128>(b), As<__m128>(c)));
}
template <class V>
inline V FusedMulSub(V a, V b, V c) {
  if constexpr (sizeof(V) == 32) return As<V>(_mm256_fmsub_ps(As<__m256>(a), As<__m256>(b), As<__m256>(c)));
  else return As<V>(_mm_fmsub_ps(As<__m128>(a), As<__m128>(b), As<__m128>(c)));
}
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// The domain-error result of the arc sine and cosine element routines: 0 / 0 in single precision (the default NaN,
// with the invalid flag). The routines' inf / inf for an infinite element gives the same NaN and raises the same flag.
inline float ArcDomainResult() {
  const float zero = Opaque(0.0f);
  return zero / zero;
}

// The vector step of the arc sine and cosine L9 masked kernels (see vecmath::MaskedLoop), whose special lanes are
// those at least 1 in magnitude: the lanes beyond 1, infinities included, get the domain-error result; the lanes at
// +-1 are left to the element routine. Told apart on the bit patterns. A class blend, so that a block holding such
// lanes is settled in registers straight after the formula.
struct ArcDomainBlend {
  static vm::LaneClasses8 Classes(__m256i b) {
    const __m256i a = _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i domain = _mm256_and_si256(_mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x3F800000)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800001), a));
    const __m256 none = _mm256_setzero_ps();
    return {none, none, _mm256_castsi256_ps(domain), none};
  }
  template <int kGroups, class Lane>
  static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane&) {
    return vm::BlendClasses8<kGroups>(x, r, Classes, 0.0f, tulStsDomain, ArcDomainResult, tulStsNoErr,
                                      ArcDomainResult);
  }
};
using ArcDomainStep = vm::ClassStep<ArcDomainBlend>;
#endif

// The vector step of an arc sine or cosine masked kernel: ArcDomainStep in the L9 kernels that report quietly
// (kQuiet), none otherwise.
#if QUILLON_CODE == QUILLON_CODE_L9
template <bool kQuiet>
using ArcVectorStep = std::conditional_t<kQuiet, ArcDomainStep, vecmath::NoVectorStep>;
#else
template <bool kQuiet>
using ArcVectorStep = vecmath::NoVectorStep;
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// Whether the call rounds to nearest (the rounding control, read once at entry: a call does not change it).
inline bool RoundsToNearest() { return (vecmath::ReadMxcsr() & 0x6000u) == 0; }

// A formula with its lanes of normal x below 2^-40 in magnitude taken from `small(x)`, which gives there what the
// formula gives when rounding to nearest and raises the precision flag as the formula does (x * x + x in one rounding
// for the arc sine, pi/2 - x for the arc cosine), while the formula sees 0.25 in place of x (its squares of such
// lanes are denormal numbers or underflow, which slows every vector holding one). Zeros, denormal numbers, NaNs and
// the larger lanes go through the formula.
// A vector without such a lane goes through the formula alone.
template <class V, class Formula, class Small>
inline V WithSmallLanes(V x, Formula formula, Small small) {
  const V a = And(x, kMagnitude);
  const IOf<V> tiny = (a < SplatBits<V>(0x2b800000u)) & (a >= SplatBits<V>(0x00800000u));
  if (!vm::LaneBits(tiny)) return formula(x);
  const V v = formula(Select(tiny, Splat<V>(0.25f), x));
  return Select(tiny, small(x), v);
}

// The floating-point-domain bit operations of eight float lanes (vm::fp, vecmath/fp_lanes.h).
namespace fp = vm::fp;

// WithSmallLanes on the floating-point-domain steps: the same small lanes, told apart by one integer compare on the
// bit pattern of |x| (from 2^-126 up to below 2^-40 moved to the top of the signed range; zeros, denormal numbers,
// infinities and NaNs fall outside).
template <class Formula, class Small>
inline VF8 WithSmallLanesFp(VF8 x, Formula formula, Small small) {
  const UOf<VF8> a = As<UOf<VF8>>(fp::And(x, kMagnitude));
  const IOf<VF8> tiny = As<IOf<VF8>>(a + 0x54800000u) > 0x54FFFFFF;
  if (!vm::LaneBits(tiny)) return formula(x);
  const VF8 v = formula(Select(tiny, Splat<VF8>(0.25f), x));
  return Select(tiny, small(x), v);
}

// WithSmallLanes as the formula of an eight-lane masked kernel whose special lanes are those at least 1 in magnitude,
// with the faster form of a block whose lanes all lie from 2^-40 up to below 1 in magnitude (see vm::PlainBlockOf):
// such a block has no small, special or NaN lane, and the formula alone gives its results. One test per block, on the
// bit patterns: twice the bits of |x| (the sign shifted out) moved so that that span starts at the lowest signed
// value, and the largest of the block below its end. Zeros and denormal numbers fall outside and take the full form.
template <class Formula, class Small>
struct SmallLanesFormula {
  Formula formula;
  Small small;
  VF8 operator()(VF8 x) const { return WithSmallLanes(x, formula, small); }
  VF8 Plain(VF8 x) const { return formula(x); }
  template <int G>
  static bool PlainBlock(const VF8 (&x)[G]) {
    const __m256i shift = _mm256_set1_epi32(0x29000000);  // -(2 * 0x2b800000) - 2^31, modulo 2^32
    __m256i top = _mm256_add_epi32(_mm256_slli_epi32(As<__m256i>(x[0]), 1), shift);
    for (int k = 1; k < G; ++k) {
      top = _mm256_max_epi32(top, _mm256_add_epi32(_mm256_slli_epi32(As<__m256i>(x[k]), 1), shift));
    }
    const __m256i end = _mm256_set1_epi32(static_cast<int32_t>(0xA8000000u));  // 2 * 0x3f800000 moved the same way
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(end, top))) == 0xFF;
  }
};
template <class Formula, class Small>
SmallLanesFormula(Formula, Small) -> SmallLanesFormula<Formula, Small>;
#endif

// Lanes 0-3 and 4-7 of an 8-lane vector; a 4-lane vector is its own lower half.
inline VF4 LowHalf(VF4 v) { return v; }
inline VF4 LowHalf(VF8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline VF4 HighHalf(VF8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
inline VF8 Join(VF4 lo, VF4 hi) { return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }

// A 4-lane step applied to each half of an 8-lane vector (or to a 4-lane vector once).
template <class Fn>
inline VF4 ByHalves(VF4 a, VF4 b, Fn fn) {
  return fn(a, b);
}
template <class Fn>
inline VF8 ByHalves(VF8 a, VF8 b, Fn fn) {
  return Join(fn(LowHalf(a), LowHalf(b)), fn(HighHalf(a), HighHalf(b)));
}

// ---- the five-interval arc tangent of the compiled high-accuracy kernels (Atan and Atan2) -------------------------
//
// The angle of num / den (num and den from one of five intervals around a centre angle chi + clo) as a
// non-negative value: a reciprocal estimate refined in double precision (high part kept to 24 bits, the rest as a
// low part), or, in the L9 kernels, refined and completed by the exact remainder with fused multiply-adds; an odd
// polynomial of degree 9 in the reduced argument. `q` joins the low part last (Atan2: minus the low part of pi for
// negative x).
struct FiveIntervalSet {
  static constexpr float kB1 = 0.375f, kB2 = F(0x3F3851EC), kB3 = 1.75f, kB4 = 2.6875f;
  static constexpr float kAtanHalfHi = F(0x3EED6338), kAtanHalfLo = F(0x31AC3768);
  static constexpr float kQuarterPiHi = F(0x3F490FD8), kQuarterPiLo = F(0x34288858);
  static constexpr float kAtanTwoHi = F(0x3F8DB710), kAtanTwoLo = F(0xB4DA2880);
  static constexpr float kHalfPiHi = F(0x3FC90FD8), kHalfPiLo = F(0x34A88858);
  static constexpr float kPiHi = F(0x40490FE0), kPiLo = F(0xB5ABBBD3);
  static constexpr float kC1 = F(0xBEAAAA6C), kC2 = F(0x3E4CAA3B), kC3 = F(0xBE0F4E4E), kC4 = F(0x3DAE1329);
};

// th + tl = num / den with th holding 24 bits: the estimate widened to double, one refinement of third order.
inline void DoubleQuotient(VF4 num, VF4 den, VF4 r0f, VF4& th, VF4& tl) {
  using VL = simd::Vec<uint64_t, 32>;
  const VD4 r0 = __builtin_convertvector(r0f, VD4), d = __builtin_convertvector(den, VD4);
  const VD4 n = __builtin_convertvector(num, VD4);
  const VD4 e = 1.0 - r0 * d;
  const VD4 r = (r0 + e * r0) * (e * e + 1.0);
  const VD4 t = r * n;
  const VD4 thd = As<VD4>(As<VL>(t) & 0xFFFFFFFFE0000000ull);
  th = __builtin_convertvector(thd, VF4);
  tl = __builtin_convertvector(t - thd, VF4);
}

template <bool kWithQ, class V>
inline V ReducedAngle(V num, V den, V chi, V clo, V q) {
  using S = FiveIntervalSet;
  V th, lo;
#if QUILLON_CODE == QUILLON_CODE_L9
  const V r0 = RcpEstimate(den);
  const V e = FusedNegMulAdd(den, r0, Splat<V>(1.0f));
  const V e2 = vm::Fused(e, e, e);
  const V r = vm::Fused(r0, e2, r0);
  th = r * num;
  const V rem = FusedNegMulAdd(th, den, num);
  lo = vm::Fused(rem, r, clo);
  if constexpr (kWithQ) lo = lo + q;
  const V p = th * th, p2 = p * p;
  const V P = vm::Fused(vm::Fused(Splat<V>(S::kC4), p2, Splat<V>(S::kC2)), p, vm::Fused(Splat<V>(S::kC3), p2, Splat<V>(S::kC1)));
  return (vm::Fused(P * p, th, lo) + th) + chi;
#else
  const V r0 = RcpEstimate(den);
  V tl;
  if constexpr (sizeof(V) == 32) {
    VF4 h0, h1, l0, l1;
    DoubleQuotient(LowHalf(num), LowHalf(den), LowHalf(r0), h0, l0);
    DoubleQuotient(HighHalf(num), HighHalf(den), HighHalf(r0), h1, l1);
    th = Join(h0, h1);
    tl = Join(l0, l1);
  } else {
    DoubleQuotient(num, den, r0, th, tl);
  }
  lo = clo + tl;
  if constexpr (kWithQ) lo = lo + q;
  const V p = th * th, p2 = p * p;
  const V P = (S::kC4 * p2 + S::kC2) * p + (S::kC3 * p2 + S::kC1);
  return (((P * p) * th + lo) + th) + chi;
#endif
}

// The special-element test of the five-interval kernels on magnitude bits: below 2^-125 or at least 2^123
// (zeros, denormals, infinities and NaNs included).
template <class V>
inline IOf<V> OutsideFastRange(V magnitude) {
  return As<IOf<V>>(As<UOf<V>>(magnitude) - 0x81000000u) >= static_cast<int32_t>(0xFC000000u);
}

}  // namespace quillon::QUILLON_CODE_NS::invtrig
