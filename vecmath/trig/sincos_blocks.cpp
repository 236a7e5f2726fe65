// Sine and cosine kernels of the U8, Y8, E9 and L9 tables: blocks of 32 elements from element 0 and an
// element-by-element tail; a block whose elements are all within 10000 in magnitude takes the level's
// small-argument arithmetic, any other block (and a large tail element) the large-argument path, which reduces
// modulo 2 pi with 96 bits of 1/(2 pi) and a table of 256 steps; infinite and NaN lanes of that path go to the
// special-lane routine.
#include "vecmath/code.h"

#include <cstring>
#include <type_traits>

#include "frame/simd.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"
#include "vecmath/tables.inc"
#include "vecmath/trig/trig_elem.h"
#include "vecmath/trig/turns.h"

#if QUILLON_CODE >= QUILLON_CODE_U8

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

// ---- the large-argument path (one lane) -------------------------------------------------------------------------

constexpr uint32_t kSinStepRows[256][4] = {QUILLON_SIN_STEP_TABLE32};

struct StepTable {
  float rec[256][4];
};
constexpr StepTable MakeSteps(int rotate) {
  StepTable t{};
  for (int j = 0; j < 256; ++j) {
    for (int k = 0; k < 4; ++k) t.rec[j][k] = __builtin_bit_cast(float, kSinStepRows[(j + rotate) % 256][k]);
  }
  return t;
}
alignas(64) constexpr StepTable kSinSteps = MakeSteps(0);
alignas(64) constexpr StepTable kCosSteps = MakeSteps(64);

// How the large path adds up its small terms: the sine and cosine kernels add the tail of the step's sine and the
// cosine term to the rounding errors of the leading sums apart from the sine term; the sine-cosine kernels chain
// the three terms onto the tail of the step's sine and add the errors last.
enum Combine { kSeparateTerms, kChainedTerms };

// Record j of a step table for every lane.
template <class V>
struct StepRecord {
  V T0, T1, T2, T3;
};
template <class V>
inline StepRecord<V> FetchStep(const StepTable& steps, UOf<V> j) {
  constexpr int kN = simd::kLanes<V>;
  StepRecord<V> t;
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kN == 8) {
    const RecordWords w = FetchRows(&steps.rec[0][0], j << 4);
    return {As<V>(w.r[0]), As<V>(w.r[1]), As<V>(w.r[2]), As<V>(w.r[3])};
  }
#endif
  for (int i = 0; i < kN; ++i) {
    const float* rec = steps.rec[j[i]];
    t.T0[i] = rec[0];
    t.T1[i] = rec[1];
    t.T2[i] = rec[2];
    t.T3[i] = rec[3];
  }
  return t;
}

// The short polynomials of the reduced argument r: sp ~ sin r - r and cq ~ cos r - 1.
template <class V>
struct TurnPolys {
  V sp, cq;
};
template <class V>
inline TurnPolys<V> PolysOf(V r) {
  constexpr float s1 = F(0xBE2AAAAB), s2 = F(0x3C08885C), c1 = F(0xBF000000), c2 = F(0x3D2AAA7C);
  const V z = r * r;
  const V P = MulAdd(simd::Splat<V>(s2), z, simd::Splat<V>(s1));
  const V Q = MulAdd(simd::Splat<V>(c2), z, simd::Splat<V>(c1));
  return {(P * z) * r, Q * z};
}

// sin(step angle + r + rlo) from the step's record.
template <Combine kCombine, class V>
inline V CombineStep(const Turns<V>& t, const TurnPolys<V>& p, const StepRecord<V>& rec) {
  const V r = t.r, rlo = t.rlo, sp = p.sp, cq = p.cq;
  const auto [T0, T1, T2, T3] = rec;
  V S, e, Dd;
  if constexpr (kFused) {
    const V A = Fused(r, T3, T1);
    S = Fused(T0, r, A);
    const V e1 = Fused(r, T3, T1 - A);
    const V e2 = Fused(T0, r, A - S);
    Dd = Fused(-r, T1, T0 + T3);
    e = e2 + e1;
  } else {
    const V rT3 = r * T3, T0r = T0 * r;
    const V A = T1 + rT3;
    S = T0r + A;
    const V e1 = (T1 - A) + rT3;
    const V e2 = (A - S) + T0r;
    Dd = (T0 + T3) - r * T1;
    e = e2 + e1;
  }
  if constexpr (kCombine == kChainedTerms) {
    V g = MulAdd(rlo, Dd, T2);
    g = MulAdd(cq, T1, g);
    g = MulAdd(sp, Dd, g);
    return S + (g + e);
  } else {
    const V u1 = MulAdd(rlo, Dd, T2);
    const V u2 = MulAdd(sp, Dd, e);
    const V u3 = MulAdd(cq, T1, u1);
    return S + (u3 + u2);
  }
}

// sin x (or cos x with the cosine steps) for every lane of K vectors, any float x; `kFusedReduction` fuses the two
// inner sums of the conversion to radians (the block form at the L9 level). Each step runs on the K vectors side by
// side.
template <bool kFusedReduction, Combine kCombine, int K, class V>
inline void LargeLanes(const V (&x)[K], V (&out)[K], const StepTable& steps) {
  Turns<V> t[K];
  ReduceTurns<kFusedReduction>(x, t);
  StepRecord<V> rec[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) rec[k] = FetchStep<V>(steps, t[k].j);
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) out[k] = CombineStep<kCombine>(t[k], PolysOf(t[k].r), rec[k]);
}

// sin x and cos x for every lane of K vectors, one reduction for both. A zero is reduced as +0 and its sign put
// back on the sine, so that -0 keeps its sign there (the signed reduction would give +0).
template <bool kFusedReduction, int K, class V>
inline void LargePair(const V (&x)[K], V (&sine)[K], V (&cosine)[K]) {
  using U = UOf<V>;
  using I = IOf<V>;
  U zeroSign[K];
  V xr[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    const U X = As<U>(x[k]);
    zeroSign[k] = As<U>(As<I>((X & 0x7FFFFFFFu) == 0u)) & X & 0x80000000u;
    xr[k] = As<V>(X ^ zeroSign[k]);
  }
  Turns<V> t[K];
  ReduceTurns<kFusedReduction>(xr, t);
  StepRecord<V> rs[K], rc[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    rs[k] = FetchStep<V>(kSinSteps, t[k].j);
    rc[k] = FetchStep<V>(kCosSteps, t[k].j);
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    const TurnPolys<V> p = PolysOf(t[k].r);
    sine[k] = As<V>(As<U>(CombineStep<kChainedTerms>(t[k], p, rs[k])) ^ zeroSign[k]);
    cosine[k] = CombineStep<kChainedTerms>(t[k], p, rc[k]);
  }
}

// The special-lane routine: an infinity gives the default NaN and 19, a NaN its quiet form and 0.
inline int SpecialLane(const float* src, float* result) {
  const uint32_t b = As<uint32_t>(*src);
  if ((b & 0x7F800000u) != 0x7F800000u) return tulStsNoErr;
  const float x = *src;
  if ((b & 0x7FFFFFFFu) == 0x7F800000u) {
    const float zero = 0.0f;
    float z = zero;
    asm volatile("" : "+x"(z));
    *result = x * z;
    return tulStsDomain;
  }
  *result = x * x;
  return tulStsNoErr;
}

// ---- the small-argument paths ------------------------------------------------------------------------------------

enum Flavour { kLA, kHA, kA11 };

constexpr float kInvPi = F(0x3EA2F983), kShift = F(0x4B400000), kHalfPi = F(0x3FC90FDB);

// The reduction r = a - m pi in single precision (LA: 4 short parts, or 3 fused parts at L9; A11: 3 parts, or 2
// fused at L9).
template <Flavour kFl, class V>
inline V ReduceSingle(V a, V m) {
  if constexpr (kFused) {
    V r = Fused(-m, simd::Splat<V>(F(0x40490FDB)), a);
    r = Fused(-m, simd::Splat<V>(F(0xB3BBBD2E)), r);
    if constexpr (kFl == kLA) r = Fused(-m, simd::Splat<V>(F(0xA7772CED)), r);
    return r;
  } else {
    V r = a - m * F(0x40490000);
    r = r - m * F(0x3A7DA000);
    if constexpr (kFl == kLA) {
      r = r - m * F(0x34222000);
      r = r - m * F(0x2CB4611A);
    } else {
      r = r - m * F(0x34222169);
    }
    return r;
  }
}

// (-1)^n sin r, with the sign flip `flip` (bit 31 set for odd n), in single precision. A NaN r comes out as itself
// (quieted): p carries it unflipped and goes first in the product and the sum (without the fused multiply-add).
template <Flavour kFl, bool kCosine, class V>
inline V OddPolySingle(V r, UOf<V> flip) {
  const V z = r * r;
  const V rp = As<V>(As<UOf<V>>(r) ^ flip);
  if constexpr (kFl == kLA) {
    if constexpr (kFused) {
      // the cosine's own LA set at L9
      const float k4 = kCosine ? F(0x362EC335) : F(0x362EDEF8), k3 = kCosine ? F(0xB94FB6CF) : F(0xB94FB7FF),
                  k2 = kCosine ? F(0x3C088768) : F(0x3C08876A), k1 = F(0xBE2AAAA6);
      const V p = Fused(Fused(Fused(simd::Splat<V>(k4), z, simd::Splat<V>(k3)), z, simd::Splat<V>(k2)), z,
                        simd::Splat<V>(k1));
      return Fused(p * z, rp, rp);
    } else {
      const V p = (((F(0x362EDEF8) * z + F(0xB94FB7FF)) * z + F(0x3C08876A)) * z + F(0xBE2AAAA6)) * z;
      return AddFirst(MulFirst(p, rp), rp);
    }
  } else {
    if constexpr (kFused) {
      const V p = Fused(simd::Splat<V>(F(0x3BFAE3C1)), z, simd::Splat<V>(F(0xBE2A1DC5)));
      return Fused(p * z, rp, rp);
    } else {
      const V p = (F(0x3BFAE3C1) * z + F(0xBE2A1DC5)) * z;
      return AddFirst(MulFirst(p, rp), rp);
    }
  }
}

// The double-precision reduction r = a - m pi of the HA kernels (two parts of pi).
inline VD4 HaReduce(VD4 a, VD4 m) {
  constexpr double Q1 = D(0x400921FB54440000), Q2 = D(0x3D968C234C4C6629);
  if constexpr (kFused) return Fused(-m, simd::Splat<VD4>(Q2), Fused(-m, simd::Splat<VD4>(Q1), a));
  return (a - m * Q1) - m * Q2;
}

// The odd polynomial of the HA kernels: sin r in double.
inline VD4 HaPoly(VD4 r) {
  constexpr double h1 = D(0xBFC55554BC836587), h2 = D(0x3F8110ED3804CA96), h3 = D(0xBF29F6FFEEA73463),
                   h4 = D(0x3EC5DBDF0E4C7DEE);
  const VD4 z = r * r;
  if constexpr (kFused) {
    const VD4 p = Fused(Fused(Fused(simd::Splat<VD4>(h4), z, simd::Splat<VD4>(h3)), z, simd::Splat<VD4>(h2)), z,
                        simd::Splat<VD4>(h1));
    return Fused(p * z, r, r);
  } else {
    const VD4 p = (((h4 * z + h3) * z + h2) * z + h1) * z;
    return p * r + r;
  }
}

// Lanes 4h .. 4h + 3 of v in double (every float is exact in double).
template <int kHalf, class V>
inline VD4 WidenHalf(V v) {
  static_assert(sizeof(V) == 32, "the double-precision kernels are the 8-lane ones");
#if QUILLON_CODE >= QUILLON_CODE_E9
  // The compiler's own widening of four floats converts two at a time and joins the halves through a stack slot
  // and a lane insert (shuffle-port work on Intel cores); the AVX conversion takes the four at once.
  const __m256 w = As<__m256>(v);
  return As<VD4>(_mm256_cvtps_pd(kHalf ? _mm256_extractf128_ps(w, 1) : _mm256_castps256_ps128(w)));
#else
  return kHalf ? __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), VD4)
               : __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), VD4);
#endif
}

// The double-precision reduction and polynomial of the HA kernels on lanes 4h .. 4h + 3: sin(a - m pi) rounded to
// single.
template <int kHalf, class V>
inline VF4 HaHalf(V a, V m) {
  return __builtin_convertvector(HaPoly(HaReduce(WidenHalf<kHalf>(a), WidenHalf<kHalf>(m))), VF4);
}

template <class V>
inline V HaSmall(V a, V m) {
  const VF4 lo = HaHalf<0>(a, m), hi = HaHalf<1>(a, m);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// |x| = n pi + r: the magnitude a, the sign of x, n (the nearest integer to a / pi) and its parity in bit 31.
template <class V>
struct PiSteps {
  V a, n;
  UOf<V> sign, odd;
};
template <class V>
inline PiSteps<V> StepsOfPi(V x) {
  using U = UOf<V>;
  const V a = As<V>(As<U>(x) & 0x7FFFFFFFu);
  const V t = MulAdd(a, simd::Splat<V>(kInvPi), simd::Splat<V>(kShift));
  return {a, t - kShift, As<U>(x) & 0x80000000u, As<U>(t) << 31};
}

template <Flavour kFl, class V>
inline V SinSmall(V x) {
  using U = UOf<V>;
  const auto [a, n, sign, flip] = StepsOfPi(x);
  if constexpr (kFl == kHA) return As<V>(As<U>(HaSmall(a, n)) ^ flip ^ sign);
  return As<V>(As<U>(OddPolySingle<kFl, false>(ReduceSingle<kFl>(a, n), flip)) ^ sign);
}

template <Flavour kFl, class V>
inline V CosSmall(V x) {
  using U = UOf<V>;
  const V t = x + kHalfPi;
  const V v = MulAdd(t, simd::Splat<V>(kInvPi), simd::Splat<V>(kShift));
  const U flip = As<U>(v) << 31;
  const V k = (v - kShift) - 0.5f;
  if constexpr (kFl == kHA) return As<V>(As<U>(HaSmall(x, k)) ^ flip);
  return OddPolySingle<kFl, true>(ReduceSingle<kFl>(x, k), flip);
}

// Sine and cosine of one vector on the small-argument path: |x| = n pi + r; the cosine is the sine of
// c = r -+ pi/2 (the sign of the remainder decides), so that cos x = (-1)^n cos r = -(-1)^n sign(r) sin c.
template <class V>
struct SinCosPair {
  V sin, cos;
};

template <Flavour kFl, class V>
inline SinCosPair<V> SinCosSmall(V x) {
  using U = UOf<V>;
  const auto [a, n, sx, q] = StepsOfPi(x);
  if constexpr (kFl == kHA) {
    static_assert(sizeof(V) == 32, "the double-precision kernels are the 8-lane ones");
    using U4 = simd::Vec<uint64_t, 32>;
    VF4 s4[2], c4[2];
    for (int h = 0; h < 2; ++h) {
      const VD4 r = h ? HaReduce(WidenHalf<1>(a), WidenHalf<1>(n)) : HaReduce(WidenHalf<0>(a), WidenHalf<0>(n));
      const U4 sr = As<U4>(r) & 0x8000000000000000ull;
      const VD4 c = r - As<VD4>(As<U4>(simd::Splat<VD4>(D(0x3FF921FB54442D18))) | sr);
      s4[h] = __builtin_convertvector(HaPoly(r), VF4);
      c4[h] = __builtin_convertvector(As<VD4>(As<U4>(HaPoly(c)) ^ (sr ^ 0x8000000000000000ull)), VF4);
    }
    const V sv = __builtin_shufflevector(s4[0], s4[1], 0, 1, 2, 3, 4, 5, 6, 7);
    const V cv = __builtin_shufflevector(c4[0], c4[1], 0, 1, 2, 3, 4, 5, 6, 7);
    return {As<V>(As<U>(sv) ^ q ^ sx), As<V>(As<U>(cv) ^ q)};
  } else {
    // the sign of the two-part remainder picks the half step of the cosine's reduction
    const V r2 = kFused ? Fused(-n, simd::Splat<V>(F(0xB3BBBD2E)), Fused(-n, simd::Splat<V>(F(0x40490FDB)), a))
                        : (a - n * F(0x40490000)) - n * F(0x3A7DA000);
    const U sr = As<U>(r2) & 0x80000000u;
    const V mh = n + As<V>(As<U>(simd::Splat<V>(0.5f)) | sr);
    const V r = ReduceSingle<kFl>(a, n);
    const V c = ReduceSingle<kFl>(a, mh);
    const V sv = OddPolySingle<kFl, true>(r, q);
    const V cv = OddPolySingle<kFl, true>(c, q ^ sr ^ 0x80000000u);
    return {As<V>(As<U>(sv) ^ sx), cv};
  }
}

// ---- the frame ---------------------------------------------------------------------------------------------------

#if QUILLON_CODE >= QUILLON_CODE_E9
using VB = simd::Vec<float, 32>;
#else
using VB = simd::Vec<float, 16>;
#endif
constexpr int kW = simd::kLanes<VB>;
// The large path of a sine-cosine block runs on groups of this many vectors side by side (at L9 two: the pair's
// steps on more would not stay in registers).
constexpr int kPairGroup = kCode == kL9 ? 2 : 32 / kW;

inline bool LargeMagnitude(float x) {
  const uint32_t a = As<uint32_t>(x) & 0x7FFFFFFFu;
  return a > 0x461C4000u && a <= 0x7F800000u;
}

// The frame of the sine, cosine and sine-cosine kernels: blocks of B from element 0, each on the small path or,
// with an element above 10000 in magnitude, the large path for all its lanes (`steps`: the sine or the cosine
// steps; both for a pair, `dst2` then receiving the cosines after `dst` the sines); the special lanes of the large
// path go to the special-lane routine and are reported (both results of a pair stored before the hook, both read
// back after it). The elements after the last block go one at a time.
// A small path that says `kOneTest` (an AVX2 one) has the block tested at once for elements off it: one comparison
// of the largest magnitude bits of the block's elements in place of a lane mask per vector.
template <int B, class Small>
StatusCode SinCosKernel(const float* src, float* dst, float* dst2, int len, const char* tag, const StepTable& steps,
                        Small small) {
  constexpr bool kPair = !std::is_same_v<decltype(small(VB{})), VB>;
  const int e = kPair ? vecmath::CheckLengthFirst(len, {src, dst, dst2}) : vecmath::CheckLengthFirst(len, {src, dst});
  if (e) return e;
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  alignas(64) float in[B];
  alignas(64) float out[B];
  alignas(64) float out2[B];
  // the special lanes (bits of `mask`) of the large path, in ascending order
  auto specials = [&](int base, uint32_t mask) {
    while (mask) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      const int s = SpecialLane(&in[k], &out[k]);
      if (s == tulStsNoErr) {
        if constexpr (kPair) out2[k] = out[k];
        continue;
      }
      if constexpr (kPair) {
        dst[base + k] = out[k];
        dst2[base + k] = out[k];
        status = s;
        vecmath::ownsMathErrorHook(s, base + k, src, src, dst, dst2, tag);
        std::memcpy(&out[k], dst + base + k, 4);
        std::memcpy(&out2[k], dst2 + base + k, 4);
      } else {
        out[k] = vecmath::ReportElement(status, s, base + k, out[k], src, src, dst, tag);
      }
    }
  };
  auto laneBits = [](auto m) {
    if constexpr (kW == 8) {
      return static_cast<uint32_t>(_mm256_movemask_ps(As<__m256>(m)));
    } else {
      return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(m)));
    }
  };
  // the lanes above 10000 in magnitude, infinities included and NaNs not (an ordered comparison)
  auto largeBits = [&](VB x) {
#if QUILLON_CODE >= QUILLON_CODE_E9
    const __m256 a = _mm256_and_ps(As<__m256>(x), As<__m256>(simd::Splat<UOf<VB>>(0x7FFFFFFFu)));
    return laneBits(_mm256_cmp_ps(a, _mm256_set1_ps(10000.0f), _CMP_GT_OQ));
#else
    const IOf<VB> a = As<IOf<VB>>(x) & 0x7FFFFFFF;
    return laneBits((a > 0x461C4000) & (a < 0x7F800001));
#endif
  };
  // the lanes that are not at most 10000 in magnitude: large, infinite or NaN
  auto otherBits = [&](VB x) {
#if QUILLON_CODE >= QUILLON_CODE_E9
    const __m256 a = _mm256_and_ps(As<__m256>(x), As<__m256>(simd::Splat<UOf<VB>>(0x7FFFFFFFu)));
    return laneBits(_mm256_cmp_ps(a, _mm256_set1_ps(10000.0f), _CMP_NLE_UQ));
#else
    return laneBits((As<IOf<VB>>(x) & 0x7FFFFFFF) > 0x461C4000);
#endif
  };
  constexpr int K = B / kW;
  constexpr bool kOneTest = requires { Small::kOneTest; };
  // The NaN lanes of the L9 small path. Where its fused multiply-adds meet NaN operands of opposite signs, the
  // processor keeps one of them by the instruction form the compiler picked, which is not the same in every copy
  // of the path; these kernels give a NaN lane x the quiet NaN of x with the sign bit (sign of x) XOR (NOT bit 0 of
  // x), the sine-cosine kernels' cosine the sign bit NOT bit 0 of x.
  auto nanLanes = [](VB x, VB y, bool cosineOfPair) {
    if constexpr (!kFused) {
      return y;
    } else {
      using U = UOf<VB>;
      const U X = As<U>(x) | 0x00400000u;
      const U flip = ~(X << 31);
      const U nan = cosineOfPair ? (X & 0x7FFFFFFFu) | (flip & 0x80000000u) : X ^ (flip & 0x80000000u);
      const IOf<VB> isNaN = As<IOf<VB>>(As<VB>(_mm256_cmp_ps(As<__m256>(x), As<__m256>(x), _CMP_UNORD_Q)));
      return As<VB>((As<IOf<VB>>(nan) & isNaN) | (As<IOf<VB>>(y) & ~isNaN));
    }
  };
  // the small path of one vector into the result buffers (or the destinations); `withNaN`: x may hold NaN lanes
  auto smallTo = [&](VB x, float* o, float* o2, bool withNaN) {
    if constexpr (kPair) {
      SinCosPair<VB> p = small(x);
      if (withNaN) p = {nanLanes(x, p.sin, false), nanLanes(x, p.cos, true)};
      simd::Store(o, p.sin);
      simd::Store(o2, p.cos);
    } else {
      VB y = small(x);
      if (withNaN) y = nanLanes(x, y, false);
      simd::Store(o, y);
    }
  };
  // the small path of a block's K vectors side by side
  auto smallBlock = [&](const VB (&x)[K], float* o, float* o2, bool withNaN) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) smallTo(x[k], o + k * kW, o2 + k * kW, withNaN);
  };
  // the large path of one vector (the tail's one-element form: `fusedTag` false)
  auto largeTo = [&](const VB (&x)[1], float* o, float* o2, auto fusedTag) {
    constexpr bool kF = decltype(fusedTag)::value;
    if constexpr (kPair) {
      VB sine[1], cosine[1];
      LargePair<kF>(x, sine, cosine);
      simd::Store(o, sine[0]);
      simd::Store(o2, cosine[0]);
    } else {
      VB y[1];
      LargeLanes<kF, kSeparateTerms>(x, y, steps);
      simd::Store(o, y[0]);
    }
  };
  auto largeBlock = [&](const VB (&x)[K], float* o, float* o2) {
    if constexpr (kPair && K > kPairGroup) {
      // in groups of G vectors side by side
      constexpr int G = kPairGroup;
#pragma GCC unroll 8
      for (int g = 0; g < K; g += G) {
        VB xg[G], sine[G], cosine[G];
#pragma GCC unroll 8
        for (int k = 0; k < G; ++k) xg[k] = x[g + k];
        LargePair<kFused>(xg, sine, cosine);
#pragma GCC unroll 8
        for (int k = 0; k < G; ++k) {
          simd::Store(o + (g + k) * kW, sine[k]);
          simd::Store(o2 + (g + k) * kW, cosine[k]);
        }
      }
    } else if constexpr (kPair) {
      VB sine[K], cosine[K];
      LargePair<kFused>(x, sine, cosine);
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) {
        simd::Store(o + k * kW, sine[k]);
        simd::Store(o2 + k * kW, cosine[k]);
      }
    } else {
      VB y[K];
      LargeLanes<kFused, kSeparateTerms>(x, y, steps);
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) simd::Store(o + k * kW, y[k]);
    }
  };
  const int blocks = len / B * B;
  int i = 0;
  for (; i < blocks; i += B) {
    VB x[K];
    uint32_t other = 0;
    if constexpr (kOneTest) {
      // one test for the block: the largest magnitude (as bits, a NaN's above every number's) of its elements
      using I = IOf<VB>;
      __m256i top = As<__m256i>(As<I>(x[0] = simd::Load<VB>(src + i)) & 0x7FFFFFFF);
#pragma GCC unroll 8
      for (int k = 1; k < K; ++k) {
        x[k] = simd::Load<VB>(src + i + k * kW);
        top = _mm256_max_epu32(top, As<__m256i>(As<I>(x[k]) & 0x7FFFFFFF));
      }
      const __m256i above = _mm256_cmpgt_epi32(top, _mm256_set1_epi32(0x461C4000));
      other = !_mm256_testz_si256(above, above);
    } else {
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) {
        x[k] = simd::Load<VB>(src + i + k * kW);
        other |= otherBits(x[k]) << (k * kW);
      }
    }
    if (!other) {
      if constexpr (kOneTest) {
        static_assert(K == 4, "the one-test small block is four vectors");
        Small::Block(x[0], x[1], x[2], x[3], dst + i, dst2 + i);
      } else {
        smallBlock(x, dst + i, kPair ? dst2 + i : nullptr, false);
      }
      continue;
    }
    uint32_t large = 0;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) large |= largeBits(x[k]) << (k * kW);
    if (!large) {
      smallBlock(x, dst + i, kPair ? dst2 + i : nullptr, true);
      continue;
    }
    uint32_t special = 0;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      special |= laneBits((As<UOf<VB>>(x[k]) & 0x7F800000u) == 0x7F800000u) << (k * kW);
    }
    // every lane loaded above, so the results may go straight to the destinations unless special lanes follow
    if (!special) {
      largeBlock(x, dst + i, kPair ? dst2 + i : nullptr);
      continue;
    }
    largeBlock(x, out, out2);
    std::memcpy(in, src + i, sizeof in);
    specials(i, special);
    std::memcpy(dst + i, out, sizeof out);
    if constexpr (kPair) std::memcpy(dst2 + i, out2, sizeof out2);
  }
  for (; i < len; ++i) {
    in[0] = src[i];
    const VB x[1] = {simd::Splat<VB>(in[0])};
    if (!LargeMagnitude(in[0])) {
      smallTo(x[0], out, out2, true);
    } else {
      largeTo(x, out, out2, std::false_type{});
      specials(i, (As<uint32_t>(in[0]) & 0x7F800000u) == 0x7F800000u ? 1u : 0u);
    }
    dst[i] = out[0];
    if constexpr (kPair) dst2[i] = out2[0];
  }
  return status;
}

// The formula of each slot of tulsSin_32f, tulsCos_32f (U8 up) and tulsSinCos_32f (E9 and L9): every flavour is
// the one lane frame around its own small-argument polynomial.
template <vm::Accuracy F>
constexpr Flavour kFlavourOf = F == vm::Accuracy::kLA ? kLA : F == vm::Accuracy::kHA ? kHA : kA11;

template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSinKernel(const float* pSrc, float* pDst, int len) {
  static const char kTag[4] = {};
  return SinCosKernel<32>(pSrc, pDst, nullptr, len, kTag, kSinSteps,
                          [](VB x) { return SinSmall<kFlavourOf<F>>(x); });
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sCosKernel(const float* pSrc, float* pDst, int len) {
  static const char kTag[4] = {};
  return SinCosKernel<32>(pSrc, pDst, nullptr, len, kTag, kCosSteps,
                          [](VB x) { return CosSmall<kFlavourOf<F>>(x); });
}
// The small path of the L9 LA sine-cosine kernel, whose blocks are tested at once. A block with every element on
// it (no NaN lanes) runs out of line in `Block`, which alone is scheduled before register allocation as well (the
// four vectors' reductions and polynomials interleave); the kernel around it keeps its own code.
struct SinCosSmallOneTest {
  static constexpr bool kOneTest = true;
  SinCosPair<VB> operator()(VB x) const { return SinCosSmall<kLA>(x); }
  __attribute__((noinline, optimize("schedule-insns", "sched-pressure"))) static void Block(VB x0, VB x1, VB x2,
                                                                                            VB x3, float* o,
                                                                                            float* o2) {
    const SinCosPair<VB> p0 = SinCosSmall<kLA>(x0), p1 = SinCosSmall<kLA>(x1), p2 = SinCosSmall<kLA>(x2),
                         p3 = SinCosSmall<kLA>(x3);
    simd::Store(o, p0.sin);
    simd::Store(o2, p0.cos);
    simd::Store(o + kW, p1.sin);
    simd::Store(o2 + kW, p1.cos);
    simd::Store(o + 2 * kW, p2.sin);
    simd::Store(o2 + 2 * kW, p2.cos);
    simd::Store(o + 3 * kW, p3.sin);
    simd::Store(o2 + 3 * kW, p3.cos);
  }
};

template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSinCosKernel(const float* pSrc, float* pSin, float* pCos, int len) {
#if QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[4] = {};
  if constexpr (kCode == kL9 && kFlavourOf<F> == kLA) {
    return SinCosKernel<32>(pSrc, pSin, pCos, len, kTag, kSinSteps, SinCosSmallOneTest{});
  } else {
    return SinCosKernel<kCode == kL9 ? 32 : 16>(pSrc, pSin, pCos, len, kTag, kSinSteps,
                                                [](VB x) { return SinCosSmall<kFlavourOf<F>>(x); });
  }
#else
  return vm::NoKernel<F>();
#endif
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sSin.h"
#include "elemfun/kernel_slots/sCos.h"
#include "elemfun/kernel_slots/sSinCos.h"

#endif  // QUILLON_CODE >= QUILLON_CODE_U8
