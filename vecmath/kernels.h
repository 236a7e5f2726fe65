// The two kernel shapes most vector-math kernels share, over the loop drivers of vecmath/contract.h: the masked
// loop with the length checked first (lane frame) and the block loop with the pointers checked first (block
// frame), both under the plain guard. Include after vecmath/code.h.
#pragma once

#include "frame/simd.h"
#include "vecmath/contract.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::vm {

// One bit per lane of a lane mask (all ones or zero per lane).
template <class M>
inline uint32_t LaneBits(M m) {
  if constexpr (sizeof(M) == 32) {
    return static_cast<uint32_t>(_mm256_movemask_ps(As<__m256>(m)));
  } else {
    return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(m)));
  }
}

#ifdef __AVX__
// The two 8-byte table rows at `a` and `b` as one 16-byte value, by two scalar loads.
inline __m128d RowPair(const void* a, const void* b) {
  return _mm_loadh_pd(_mm_load_sd(static_cast<const double*>(a)), static_cast<const double*>(b));
}
// Eight lanes' rows of a table of two-word rows (8 bytes each) by scalar loads, no gather (faster than two gathers
// on the processors measured): `pair(j)` reads the rows of lanes 2j and 2j + 1 (RowPair); first[i] and second[i] are
// the two words of lane i's row.
template <class Pair>
inline void PairRows8(Pair pair, __m256& first, __m256& second) {
  const __m128d p0 = pair(0), p1 = pair(1), p2 = pair(2), p3 = pair(3);
  const __m256 a = _mm256_castpd_ps(_mm256_set_m128d(p2, p0)), b = _mm256_castpd_ps(_mm256_set_m128d(p3, p1));
  first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
#endif

#ifdef __AVX2__
// The lane mask (all ones or zero per lane) of bits 0-7 of `bits`.
inline __m256i LaneMask8(uint32_t bits) {
  const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), lane), lane);
}

// One bit per lane of the 32-bit lanes of `a` greater than `b` (signed).
inline uint32_t GreaterBits8(__m256i a, __m256i b) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b))));
}

// The results a vector step (see vecmath::MaskedLoop) writes, eight lanes at a time, over the `count` lanes of the
// scratch input `in` into `out` (both 32-byte aligned): x * x in the lanes of `square` (taken with 1.0 in the other
// lanes, so that they raise nothing), `constant` in the lanes of `fixed`, and in the lanes of `report[k]` the value
// `value_k()` returns with the status `status[k]`; each value_k is called once, and only when a lane needs it (the
// lane routine's own run-time product or quotient, whose operands are the same in every lane). Returns the lanes
// settled.
template <class Value0, class Value1>
inline vecmath::SettledLanes SettleLanes8(const float* in, float* out, int count, uint32_t square, uint32_t fixed,
                                          float constant, uint32_t report0, int status0, Value0 value0,
                                          uint32_t report1, int status1, Value1 value1) {
  vecmath::SettledLanes v;
  v.done = square | fixed | report0 | report1;
  if (!v.done) return v;
  v.report[0] = report0;
  v.report[1] = report1;
  v.status[0] = status0;
  v.status[1] = status1;
  const float r0 = report0 ? value0() : 0.0f;
  const float r1 = report1 ? value1() : 0.0f;
  for (int o = 0; o < count; o += 8) {
    if (!((v.done >> o) & 0xFF)) continue;
    __m256 res = _mm256_load_ps(out + o);
    if (const uint32_t g = (square >> o) & 0xFF) {
      const __m256 lanes = _mm256_castsi256_ps(LaneMask8(g));
      const __m256 x = _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_load_ps(in + o), lanes);
      res = _mm256_blendv_ps(res, _mm256_mul_ps(x, x), lanes);
    }
    if (const uint32_t g = (fixed >> o) & 0xFF) {
      res = _mm256_blendv_ps(res, _mm256_set1_ps(constant), _mm256_castsi256_ps(LaneMask8(g)));
    }
    if (const uint32_t g = (report0 >> o) & 0xFF) {
      res = _mm256_blendv_ps(res, _mm256_set1_ps(r0), _mm256_castsi256_ps(LaneMask8(g)));
    }
    if (const uint32_t g = (report1 >> o) & 0xFF) {
      res = _mm256_blendv_ps(res, _mm256_set1_ps(r1), _mm256_castsi256_ps(LaneMask8(g)));
    }
    _mm256_store_ps(out + o, res);
  }
  return v;
}

// The classes of eight lanes a vector step settles, as lane masks (all ones or zero per lane) straight from its
// compares: the lanes taking x * x, `constant`, value_0() with status_0 and value_1() with status_1 (see
// SettleLanes8). The classes are disjoint and lie within the special lanes (a step that tells them on the same bit
// patterns the special-lane test looks at, so that a lane of no special class never falls in one).
struct LaneClasses8 {
  __m256 square, fixed, report0, report1;
};

// SettleLanes8 on kGroups vectors of eight lanes held in registers: x[k] the inputs, r[k] their results from the
// formula, the classes of each given by `classify(bits of x[k])`. The same results, flags and statuses as
// SettleLanes8, blended with the compare masks as they are and no branch on a lane's class (the lanes of no class
// keep their result; their square is taken of 1.0 and raises nothing); each value_k is called once, and only when
// a lane needs it.
template <int kGroups, class Classify, class Value0, class Value1>
inline vecmath::SettledLanes BlendClasses8(const __m256* x, __m256* r, Classify classify, float constant,
                                           int status0, Value0&& value0, int status1, Value1&& value1) {
  LaneClasses8 c[kGroups];
  uint32_t done = 0, report0 = 0, report1 = 0;
  for (int k = 0; k < kGroups; ++k) {
    c[k] = classify(_mm256_castps_si256(x[k]));
    const __m256 any = _mm256_or_ps(_mm256_or_ps(c[k].square, c[k].fixed), _mm256_or_ps(c[k].report0, c[k].report1));
    done |= static_cast<uint32_t>(_mm256_movemask_ps(any)) << (8 * k);
    report0 |= static_cast<uint32_t>(_mm256_movemask_ps(c[k].report0)) << (8 * k);
    report1 |= static_cast<uint32_t>(_mm256_movemask_ps(c[k].report1)) << (8 * k);
  }
  vecmath::SettledLanes v;
  v.done = done;
  if (!done) return v;
  v.report[0] = report0;
  v.report[1] = report1;
  v.status[0] = status0;
  v.status[1] = status1;
  const __m256 r0 = _mm256_set1_ps(report0 ? value0() : 0.0f);
  const __m256 r1 = _mm256_set1_ps(report1 ? value1() : 0.0f);
  const __m256 one = _mm256_set1_ps(1.0f), fill = _mm256_set1_ps(constant);
  for (int k = 0; k < kGroups; ++k) {
    const __m256 s = _mm256_blendv_ps(one, x[k], c[k].square);
    __m256 res = _mm256_blendv_ps(r[k], _mm256_mul_ps(s, s), c[k].square);
    res = _mm256_blendv_ps(res, fill, c[k].fixed);
    res = _mm256_blendv_ps(res, r0, c[k].report0);
    r[k] = _mm256_blendv_ps(res, r1, c[k].report1);
  }
  return v;
}

// A vector step (see vecmath::MaskedLoop) made of a class blend: `Blend::Settle<kGroups>(x, r, lane)` settles the
// classes of kGroups eight-lane vectors x into their results r (BlendClasses8 with the step's classes, constant,
// statuses and the lane routine's kept values). As the loop's vector step it runs on the scratch arrays (8, 16 or
// 32 lanes); MaskedKernel also runs the blend on a block's registers straight after the formula.
template <class Blend>
struct ClassStep {
  using Blender = Blend;
  template <int kGroups, class Lane>
  static vecmath::SettledLanes Run(const float* in, float* out, Lane& lane) {
    __m256 x[kGroups], r[kGroups];
    for (int k = 0; k < kGroups; ++k) {
      x[k] = _mm256_load_ps(in + 8 * k);
      r[k] = _mm256_load_ps(out + 8 * k);
    }
    const vecmath::SettledLanes v = Blend::template Settle<kGroups>(x, r, lane);
    if (v.done) {
      for (int k = 0; k < kGroups; ++k) _mm256_store_ps(out + 8 * k, r[k]);
    }
    return v;
  }
  template <class Lane>
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t, int count, Lane& lane) const {
    if (count == 32) return Run<4>(in, out, lane);
    if (count == 16) return Run<2>(in, out, lane);
    return Run<1>(in, out, lane);
  }
};
#endif

// A function as a stateless callable type. Kernel templates take their lane formula and lane test as callables:
// a plain function name would arrive as a pointer, and where several kernels share one instantiation the loop then
// calls through it for every vector instead of inlining the formula.
template <auto F>
struct Inline {
  template <class... A>
  decltype(auto) operator()(A&&... a) const {
    return F(static_cast<A&&>(a)...);
  }
};

// A masked-loop kernel over V (4 or 8 lanes; the peel aligns the source to 4 * lanes bytes) and blocks of B:
// `formula` computes the lanes, `special` gives their lane mask, `lane` handles one special lane. kQuietReport and
// kNaNSpecialLanes: see MaskedLoop.
// The masked-loop kernels of the L9 table that pass kQuietReports (or kQuietReports && ...) as kQuietReport below
// record a status without the hook's call when no test seam is installed, and call their special-lane handler
// directly (LaneOf<F, kQuiet>(): F as a callable type when kQuiet, its pointer otherwise).
inline constexpr bool kQuietReports = QUILLON_CODE == QUILLON_CODE_L9;
template <auto F, bool kQuiet = kQuietReports>
constexpr auto LaneOf() {
  if constexpr (kQuiet) {
    return Inline<F>{};
  } else {
    return F;
  }
}

// Run-time quotients that give the default NaN and -infinity.
inline double DefaultNaN() {
  const double z = Opaque(0.0);
  return z / z;
}
inline double MinusInfinity() { return -1.0 / Opaque(0.0); }
// The same narrowed to single precision.
inline float DefaultNaNF() { return static_cast<float>(DefaultNaN()); }
inline float MinusInfinityF() { return static_cast<float>(MinusInfinity()); }

// A lane routine's run-time value whose operands are the same in every lane (an overflowing product, a quotient
// giving the default NaN), computed when a vector step first needs it and kept for the rest of the call: the mode
// does not change during a call, so each later use would give the same bits and raise no flag that is not up.
template <auto F>
struct KeptValue {
  float value = 0.0f;
  bool known = false;
  float operator()() {
    if (!known) {
      value = F();
      known = true;
    }
    return value;
  }
};

// The lane routine F of an L9 masked kernel with a vector step, as the loop's one element object for the call: it
// keeps the routine's two run-time values V0 and V1 for the vector step (see vecmath::MaskedLoop).
template <auto F, auto V0, auto V1>
struct KeepingLane {
  KeptValue<V0> value0;
  KeptValue<V1> value1;
  int operator()(const float* x, float* out) const { return F(x, out); }
};

// The mask, compute and tryBlock callables of vecmath::MaskedLoop for a masked kernel over V (and blocks of B), on the
// kernel's `formula` and lane test `special` (both kept by reference): the special lanes of n lanes, the formula on
// n lanes, and a block of B whose results are stored only when it has no special lane. The one home of these three
// for every masked kernel (MaskedKernel, BlendingMaskedKernel, FlagGatedBlendKernel).
template <class V, class Special>
inline auto SpecialLanesOf(Special& special) {
  return [&special](const float* in, int n) {
    constexpr int W = simd::kLanes<V>;
    uint32_t mask = 0;
    for (int o = 0; o < n; o += W) mask |= special(simd::Load<V>(in + o)) << o;
    return mask;
  };
}
template <class V, class Formula>
inline auto FormulaLanesOf(Formula& formula) {
  return [&formula](const float* in, float* out, int n) {
    constexpr int W = simd::kLanes<V>;
    for (int o = 0; o < n; o += W) simd::Store(out + o, formula(simd::Load<V>(in + o)));
  };
}
// The block step, tryBlock(in, out): the block of B at `in` loaded as B / lanes vectors of V (every load before any
// store), its lanes tested by `special`, and the formula's results stored to `out` when no lane is special; returns
// the special lanes. A kernel that settles such a block from its registers passes a third argument, an array of
// B / lanes vectors of V, tryBlock(in, out, x): the loaded vectors are copied into x when the step returns special
// lanes. (The array is an optional argument of this one lambda, not a function the lambda calls: with such a call in
// between, the compiler inlines the step's callees later and the masked loops get other register use and branches.)
// A formula may name a faster form for whole blocks of ordinary lanes: `formula.Plain(x)`, bit for bit the formula's
// result, with the same flags raised, on every lane of a block for which `formula.PlainBlock(x)` holds (x: the
// block's B / lanes vectors), a block that has no special lane. The block step then stores Plain's results without
// the lane test. Formulas without these members keep the step as above.
template <class V, int B, class Formula, class Special>
inline auto PlainBlockOf(Formula& formula, Special& special) {
  return [&special, &formula](const float* in, float* out, auto*... kept) {
    static_assert(sizeof...(kept) <= 1, "one array for the loaded vectors");
    constexpr int W = simd::kLanes<V>;
    V x[B / W];
    if constexpr (requires { formula.PlainBlock(x); }) {
      for (int k = 0; k < B / W; ++k) x[k] = simd::Load<V>(in + k * W);
      if (formula.PlainBlock(x)) {
        for (int k = 0; k < B / W; ++k) simd::Store(out + k * W, formula.Plain(x[k]));
        return 0u;
      }
    }
    uint32_t mask = 0;
    for (int k = 0; k < B / W; ++k) {
      x[k] = simd::Load<V>(in + k * W);
      mask |= special(x[k]) << (k * W);
    }
    if (mask) {
      if constexpr (sizeof...(kept) != 0) {
        for (int k = 0; k < B / W; ++k) ((kept[k] = x[k]), ...);
      }
      return mask;
    }
    for (int k = 0; k < B / W; ++k) simd::Store(out + k * W, formula(x[k]));
    return 0u;
  };
}

#ifdef __AVX2__
// The main-loop block of a masked kernel whose vector step is a class blend (ClassStep), on eight-lane vectors, when
// the block has special lanes m and no test seam is installed: what the loop's scratch path does (see
// vecmath::MaskedLoop), from registers where it can. The formula on every lane as `compute` does (x: the block's
// inputs, loaded before any store), the blend on the results, and the results stored straight into the destination
// d (which may be the source s) when the blend settled every special lane; otherwise the scratch sequence for the
// lanes it left (the source copied to the scratch input, the results stored to the scratch output, `element` on each
// such lane in ascending order, the scratch block stored). `status` as the loop sets it.
template <int B, class Step, class Formula, class Element>
inline void BlendBlock(const VF8* x, const float* s, float* d, uint32_t m, float* in, float* out, Formula& formula,
                       Element& element, int& status) {
  constexpr int G = B / 8;
  __m256 xs[G], r[G];
  for (int k = 0; k < G; ++k) {
    xs[k] = As<__m256>(x[k]);
    r[k] = As<__m256>(formula(x[k]));
  }
  const vecmath::SettledLanes v = Step::Blender::template Settle<G>(xs, r, element);
  // The lanes it left and the block's status: the loop's sequence after a vector step that settled v.
  auto settled = [v](const float*, float*, uint32_t, int, Element&) { return v; };
  if (!(m & ~v.done)) {
    for (int k = 0; k < G; ++k) _mm256_storeu_ps(d + 8 * k, r[k]);
    vecmath::SettleSpecialLanes<8, B>(element, out, status, B, 0, in, settled);
    return;
  }
  std::memcpy(in, s, sizeof(float) * B);
  for (int k = 0; k < G; ++k) _mm256_store_ps(out + 8 * k, r[k]);
  vecmath::SettleSpecialLanes<8, B>(element, out, status, B, m, in, settled);
  std::memcpy(d, out, sizeof(float) * B);
}

#ifdef __BMI2__
// The lanes of the G eight-lane vectors v (G = 1, 2 or 4) at the positions idx (0 to 8G - 1, vector idx / 8, lane
// idx % 8), as one vector.
template <int G>
inline __m256 LanesAt(const __m256* v, __m256i idx) {
  static_assert(G == 1 || G == 2 || G == 4);
  __m256 a = _mm256_permutevar8x32_ps(v[0], idx);
  if constexpr (G >= 2) {
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28));  // bit 3 into the sign
    a = _mm256_blendv_ps(a, _mm256_permutevar8x32_ps(v[1], idx), upper);
    if constexpr (G == 4) {
      const __m256 c = _mm256_blendv_ps(_mm256_permutevar8x32_ps(v[2], idx), _mm256_permutevar8x32_ps(v[3], idx),
                                        upper);
      a = _mm256_blendv_ps(a, c, _mm256_castsi256_ps(_mm256_slli_epi32(idx, 27)));  // bit 4
    }
  }
  return a;
}

// The formula on the lanes of the G eight-lane vectors xs outside the lanes m only: those lanes packed in ascending
// order into vectors of eight (the last one filled up with copies of the first such lane, so that the filler raises
// no flag its lane does not), the formula on each packed vector, and the results put back into their own lanes of
// r, all in registers. The lanes of m in r hold no result. Each lane that is computed sees the formula's arithmetic
// as in its own vector (the formula works lane by lane).
template <int G, class Formula>
inline void PackedFormula(const __m256* xs, __m256* r, uint32_t m, Formula& formula) {
  using Wide = unsigned __int128;
  constexpr uint64_t kLaneBytes = 0x0101010101010101u, kRanks = 0x0706050403020100u;
  const uint32_t keep = ~m & (G == 4 ? 0xFFFFFFFFu : (1u << (8 * G)) - 1);
  const int n = __builtin_popcount(keep);
  if (!n) {
    for (int k = 0; k < G; ++k) r[k] = _mm256_setzero_ps();
    return;
  }
  // the positions of the kept lanes in ascending order, one byte each, 16 bytes to a word
  uint64_t lanes[G];
  int at[G + 1] = {0};
  Wide half[2] = {0, 0};
  for (int k = 0; k < G; ++k) {
    const uint32_t bits = (keep >> (8 * k)) & 0xFFu;
    lanes[k] = _pdep_u64(bits, kLaneBytes) * 0xFFu;
    const Wide list = _pext_u64(kRanks + kLaneBytes * 8u * static_cast<uint64_t>(k), lanes[k]);
    const int into = G == 4 && k >= 2 ? at[k] - at[2] : at[k];
    half[G == 4 ? k / 2 : 0] |= list << (8 * into);
    at[k + 1] = at[k] + __builtin_popcount(bits);
  }
  // the two halves joined: the first holds at[2] positions
  Wide words[2] = {half[0], 0};
  if constexpr (G == 4) {
    const int s = 8 * at[2];  // 0 to 128 bits
    if (s < 128) words[0] |= half[1] << s;
    words[1] = s == 0 ? half[1] : half[1] >> (128 - s);
  }
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), last = _mm256_set1_epi32(n - 1);
  const __m256i first = _mm256_set1_epi32(__builtin_ctz(keep));
  __m256 res[G];
  for (int j = 0; j < G; ++j) {
    res[j] = _mm256_setzero_ps();
    if (8 * j >= n) continue;
    const uint64_t word = static_cast<uint64_t>(words[j / 2] >> (64 * (j % 2)));
    __m256i idx = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(word)));
    const __m256i past = _mm256_cmpgt_epi32(_mm256_add_epi32(iota, _mm256_set1_epi32(8 * j)), last);
    idx = _mm256_blendv_epi8(idx, first, past);
    res[j] = As<__m256>(formula(As<VF8>(LanesAt<G>(xs, idx))));
  }
  for (int k = 0; k < G; ++k) {
    const __m256i rank =
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(_pdep_u64(kRanks, lanes[k]))));
    r[k] = LanesAt<G>(res, _mm256_add_epi32(rank, _mm256_set1_epi32(at[k])));
  }
}

// PackedFormula on four vectors when at most eight lanes are outside m: one packed vector (filled up as there), its
// results put back by one permute a vector. Returns false, computing nothing, when more lanes are outside m.
template <class Formula>
inline bool FewLanesFormula(const __m256* xs, __m256* r, uint32_t m, Formula& formula) {
  constexpr uint64_t kLaneBytes = 0x0101010101010101u, kRanks = 0x0706050403020100u;
  uint32_t keep = ~m;
  const int n = __builtin_popcount(keep);
  if (n > 8) return false;
  if (!n) {
    for (int k = 0; k < 4; ++k) r[k] = _mm256_setzero_ps();
    return true;
  }
  const uint32_t first = __builtin_ctz(keep);
  uint64_t word = first * kLaneBytes;
  for (int i = 0; keep; ++i, keep &= keep - 1) {
    const uint64_t at = 8 * i;
    word = (word & ~(uint64_t{0xFF} << at)) | (static_cast<uint64_t>(__builtin_ctz(keep)) << at);
  }
  const __m256i idx = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(word)));
  const __m256 res = As<__m256>(formula(As<VF8>(LanesAt<4>(xs, idx))));
  int at = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t bits = (~m >> (8 * k)) & 0xFFu;
    const uint64_t lanes = _pdep_u64(bits, kLaneBytes) * 0xFFu;
    const __m256i rank = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(_pdep_u64(kRanks, lanes))));
    r[k] = _mm256_permutevar8x32_ps(res, _mm256_add_epi32(rank, _mm256_set1_epi32(at)));
    at += __builtin_popcount(bits);
  }
  return true;
}
#endif
#endif

#ifdef __AVX2__
// MaskedKernel with a class-blend vector step (ClassStep) on eight-lane vectors, kQuietReport and no kNaNSpecialLanes.
// With no test seam installed: the loop's segments, each head and tail chunk through the loop on its own (one chunk
// each, as in the whole call's loop), the main-loop blocks here, with BlendBlock for those with special lanes; the
// status of the last segment that sets one. With a seam: the loop as for any other step. Its three loop callables
// are MaskedKernel's (SpecialLanesOf, FormulaLanesOf, PlainBlockOf), and its main-loop blocks take the same block
// step, keeping the loaded vectors for BlendBlock.
template <class V, int B, bool kQuietReport, bool kNaNSpecialLanes, class Formula, class Special, class Lane,
          class VectorStep>
StatusCode BlendingMaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula,
                                Special special, Lane lane, VectorStep vectorStep) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  constexpr int W = simd::kLanes<V>;
  auto mask = SpecialLanesOf<V>(special);
  auto compute = FormulaLanesOf<V>(formula);
  auto tryBlock = PlainBlockOf<V, B>(formula, special);
  if (!vecmath::MathErrorHookSeamInstalled()) {
    int status = tulStsNoErr;
    alignas(64) float in[B];
    alignas(64) float out[B];
    vecmath::MaskedSegments<W, 4 * W, B>(
        src, len,
        [&](int base, int n) {
          if (const int s = vecmath::MaskedLoop<W, 4 * W, B, kQuietReport, kNaNSpecialLanes>(
                  src + base, dst + base, n, tag, mask, compute, tryBlock, lane, vectorStep)) {
            status = s;
          }
        },
        [&](int base) {
          V x[B / simd::kLanes<V>];
          const uint32_t m = tryBlock(src + base, dst + base, x);
          if (!m) return;
          BlendBlock<B, VectorStep>(x, src + base, dst + base, m, in, out, formula, lane, status);
        });
    return status;
  }
  return vecmath::MaskedLoop<W, 4 * W, B, kQuietReport, kNaNSpecialLanes>(src, dst, len, tag, mask, compute, tryBlock,
                                                                        lane, vectorStep);
}
#endif

// The inputs of FlagGatedBlendKernel's formula as they are.
struct NoCalm {};

// A plain kernel for FlagGatedBlendKernel made of its masked loop `Derived::Guarded(src, dst, n)` (a call that has
// made the argument checks and holds the guard): the whole kernel is the checks, the guard and that loop. Both are
// calls, so that the blend kernel's main loop keeps the formula inlined.
template <class Derived>
struct GuardedPlain {
  [[gnu::noinline]] StatusCode operator()(const float* s, float* d, int n) const {
    if (const int e = vecmath::CheckLengthFirst(n, {s, d})) return e;
    vecmath::FpGuard guard;
    return static_cast<const Derived&>(*this).Guarded(s, d, n);
  }
};

#ifdef __AVX2__
// A masked kernel on eight-lane vectors (blocks of B) whose blocks with special lanes take a class blend (BlendBlock
// with Step, a ClassStep) once the precision flag is up, and that otherwise runs `plain(src, dst, n)`, the kernel's
// masked loop on n elements (its own checks and guard included): for the whole call when a test seam is installed,
// for each head and tail chunk (one chunk of the loop each), and for each main-loop block with special lanes that
// starts with the precision flag down. `formula`, `special` and `lane` are those of the plain kernel, which must
// compute every lane by `formula` and settle the special ones by the blend's classes and `lane` alone (so that the
// formula's results in special lanes are never kept). While the flag is down the blocks keep the plain loop's own
// code, so that the flag at exit is what that code raises (the flag a special lane raises in the formula can depend
// on the sign of a NaN intermediate, which follows the operand order of each compiled copy); once it is up, no other
// flag the formula raises on such a lane outlasts the call (the exit step clears them, or the guard puts the
// caller's register back), so the formula may then take `calm(x)` in place of x (optional): x with an ordinary
// value in the special lanes, where a kernel's formula is slowed by the inputs those lanes hold (denormal results;
// calm leaves the other lanes as they are). For the same reason, with kPack, a block with eight special lanes or more
// then takes the formula on its other lanes only (PackedFormula), as on inputs drawn over a function's whole range
// (worth it where the formula costs much more than the packing). A formula type may name an `Early` (with kPack): the
// ordinary lanes whose result is known without the formula, `Early::Lanes(x)` (all ones in such a lane), and
// `Early::Value(x)`, bit for bit the formula's result there, raising no flag but those the formula raises on such a
// lane and the precision flag; in such a block those lanes take that value and stay out of the packed formula (and
// count toward the eight), and with B = 32 a block left with eight lanes or fewer packs them into one vector
// (FewLanesFormula).
// The status is that of the last element that carries one, as in the plain loop.
// A `plain` that has a member `Guarded(src, dst, n)` (the same masked loop without the argument checks and the
// guard, for a call that has made them: MaskedKernelLoop) runs the chunks and the flag-down blocks through it, so
// that such a piece costs no second check, register read and exit step.
template <int B, class Step, bool kPack = false, class Formula, class Special, class Lane, class Plain,
          class Calm = NoCalm>
StatusCode FlagGatedBlendKernel(const float* src, float* dst, int len, Formula formula, Special special, Lane lane,
                                Plain plain, Calm calm = {}) {
  if (vecmath::MathErrorHookSeamInstalled()) return plain(src, dst, len);
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  constexpr bool kGuardedPlain = requires(Plain& p, const float* s, float* d, int n) { p.Guarded(s, d, n); };
  auto tryBlock = PlainBlockOf<VF8, B>(formula, special);
  int status = tulStsNoErr;
  alignas(64) float in[B];
  alignas(64) float out[B];
  vecmath::MaskedSegments<8, 32, B>(
      src, len,
      [&](int base, int n) {
        if constexpr (kGuardedPlain) {
          if (const int s = plain.Guarded(src + base, dst + base, n)) status = s;
        } else if (const int s = plain(src + base, dst + base, n)) {
          status = s;
        }
      },
      [&](int base) {
        VF8 x[B / 8];
        const uint32_t m = tryBlock(src + base, dst + base, x);
        if (!m) return;
        if (!(vecmath::ReadMxcsr() & vecmath::kInexactFlag)) {
          if constexpr (kGuardedPlain) {
            if (const int s = plain.Guarded(src + base, dst + base, B)) status = s;
          } else if (const int s = plain(src + base, dst + base, B)) {
            status = s;
          }
          return;
        }
#ifdef __BMI2__
        // a block with a vector's worth of special lanes or more: the formula on the other lanes alone
        constexpr bool kEarly = requires { typename Formula::Early; };
        uint32_t e = 0;
        [[maybe_unused]] VI8 earlyLanes[B / 8];
        if constexpr (kEarly) {
          for (int k = 0; k < B / 8; ++k) {
            earlyLanes[k] = Formula::Early::Lanes(x[k]);
            e |= LaneBits(earlyLanes[k]) << (8 * k);
          }
          e &= ~m;
        }
        if (kPack && __builtin_popcount(m | e) >= 8) {
          __m256 xs[B / 8], r[B / 8];
          for (int k = 0; k < B / 8; ++k) xs[k] = As<__m256>(x[k]);
          if constexpr (!kEarly || B != 32) {
            PackedFormula<B / 8>(xs, r, m | e, formula);
          } else if (!FewLanesFormula(xs, r, m | e, formula)) {
            PackedFormula<B / 8>(xs, r, m | e, formula);
          }
          if constexpr (kEarly) {
            if (e) {
              for (int k = 0; k < B / 8; ++k) {
                r[k] = As<__m256>(earlyLanes[k] ? As<VI8>(Formula::Early::Value(x[k])) : As<VI8>(r[k]));
              }
            }
          }
          // the blend on those results: BlendBlock takes them vector by vector, in ascending order
          auto packed = [&r, k = 0](VF8) mutable { return As<VF8>(r[k++]); };
          BlendBlock<B, Step>(x, src + base, dst + base, m, in, out, packed, lane, status);
          return;
        }
#endif
        if constexpr (std::is_same_v<Calm, NoCalm>) {
          BlendBlock<B, Step>(x, src + base, dst + base, m, in, out, formula, lane, status);
        } else {
          auto calmed = [&](VF8 v) { return formula(calm(v)); };
          BlendBlock<B, Step>(x, src + base, dst + base, m, in, out, calmed, lane, status);
        }
      });
  return status;
}
#endif

// `vectorStep` (optional): the vector step of MaskedLoop, settling special lanes in vector form.
template <class V, int B, bool kQuietReport = false, bool kNaNSpecialLanes = false, class Formula, class Special,
          class Lane, class VectorStep = vecmath::NoVectorStep>
StatusCode MaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula, Special special,
                        Lane lane, VectorStep vectorStep = {}) {
#ifdef __AVX2__
  if constexpr (kQuietReport && !kNaNSpecialLanes && simd::kLanes<V> == 8 &&
                requires { typename VectorStep::Blender; }) {
    return BlendingMaskedKernel<V, B, kQuietReport, kNaNSpecialLanes>(src, dst, len, tag, formula, special, lane,
                                                                      vectorStep);
  }
#endif
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  constexpr int W = simd::kLanes<V>;
  return vecmath::MaskedLoop<W, 4 * W, B, kQuietReport, kNaNSpecialLanes>(
      src, dst, len, tag, SpecialLanesOf<V>(special), FormulaLanesOf<V>(formula), PlainBlockOf<V, B>(formula, special),
      lane, vectorStep);
}

// MaskedKernel's masked loop alone (no vector step taken in registers: kernels with kNaNSpecialLanes, or without a
// class blend), for a piece of a call that has checked its arguments and holds the guard: within that call the
// piece's own check, guard and exit step would change nothing (the guard finds the exceptions masked, and the flags
// it would clear are cleared at the call's exit or put back by the call's guard).
template <class V, int B, bool kQuietReport = false, bool kNaNSpecialLanes = false, class Formula, class Special,
          class Lane, class VectorStep = vecmath::NoVectorStep>
int MaskedKernelLoop(const float* src, float* dst, int len, const char* tag, Formula& formula, Special& special,
                     Lane lane, VectorStep vectorStep = {}) {
#ifdef __AVX2__
  static_assert(!(kQuietReport && !kNaNSpecialLanes && simd::kLanes<V> == 8 &&
                  requires { typename VectorStep::Blender; }),
                "MaskedKernel takes such a kernel's blocks in registers");
#endif
  constexpr int W = simd::kLanes<V>;
  return vecmath::MaskedLoop<W, 4 * W, B, kQuietReport, kNaNSpecialLanes>(
      src, dst, len, tag, SpecialLanesOf<V>(special), FormulaLanesOf<V>(formula), PlainBlockOf<V, B>(formula, special),
      lane, vectorStep);
}

// A block-loop kernel on 4-lane vectors: the destination and then the source tested for null before the length,
// the guard, and blocks of B elements from element 0 computed by `formula` (4 lanes at a time, every load before
// the stores) unless `special(p)` finds an element that is not ordinary; such a block goes through
// `element(i, status)` one element at a time: the whole block (kRealign false) or until the count still to do is a
// multiple of B (true). The last len % B elements go through `element` too.
template <int B, bool kRealign, class Special, class Formula, class Element>
StatusCode BlockKernel(const float* src, float* dst, int len, Special special, Formula formula, Element element) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  auto block = [&](const float* in, float* out) {
    simd::Vec<float, 16> x[B / 4];
    for (int k = 0; k < B / 4; ++k) x[k] = simd::Load<simd::Vec<float, 16>>(in + 4 * k);
    for (int k = 0; k < B / 4; ++k) simd::Store(out + 4 * k, formula(x[k]));
  };
  auto one = [&](int i) { element(i, status); };
  if constexpr (kRealign) {
    vecmath::BlockLoopRealigned<B>(src, dst, len, special, block, one);
  } else {
    vecmath::BlockLoop<B>(src, dst, len, special, block, one);
  }
  return status;
}

// A block-loop kernel on 4-lane vectors whose blocks are computed whole: the destination and then the source tested
// for null before the length, the guard, blocks of B elements from element 0 loaded as B / 4 vectors and computed
// by `block(x, r, status)` into B / 4 result vectors (every load before the stores), and the last len % B elements
// one at a time by `one(x, status)` on a vector holding the element in every lane (its lane 0 is stored).
template <int B, class Block, class One>
StatusCode WholeBlockKernel(const float* src, float* dst, int len, Block block, One one) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  int i = 0;
  for (; i + B <= len; i += B) {
    VF4 x[B / 4], r[B / 4];
    for (int k = 0; k < B / 4; ++k) x[k] = simd::Load<VF4>(src + i + 4 * k);
    block(x, r, status);
    for (int k = 0; k < B / 4; ++k) simd::Store(dst + i + 4 * k, r[k]);
  }
  for (; i < len; ++i) dst[i] = one(simd::Splat<VF4>(src[i]), status)[0];
  return status;
}

}  // namespace quillon::QUILLON_CODE_NS::vm
