// Sine and cosine kernels of the U8, Y8, E9 and L9 tables: blocks of 32 elements from element 0 and an
// element-by-element tail; a block whose elements are all within 10000 in magnitude takes the level's
// small-argument arithmetic, any other block (and a large tail element) the large-argument path, which reduces
// modulo 2 pi with 96 bits of 1/(2 pi) and a table of 256 steps; infinite and NaN lanes of that path go to the
// special-lane routine.
#include "vecmath/code.h"

#include "frame/simd.h"
#include "vecmath/vocab.h"
#include "vecmath/tables.inc"
#include "vecmath/trig/trig_elem.h"

#if QUILLON_CODE >= 2

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

// ---- the large-argument path (one lane) -------------------------------------------------------------------------

constexpr uint32_t kInvTwoPi[256][3] = {QUILLON_INV_TWO_PI_BITS32};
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

template <class V>
using UOf = simd::Vec<uint32_t, sizeof(V)>;
template <class V>
using IOf = simd::Vec<int32_t, sizeof(V)>;

// sin x (or cos x with the cosine steps) for every lane, any float x; `kFusedReduction` fuses the two inner sums
// of the conversion to radians (the block form at the L9 level).
template <bool kFusedReduction, class V>
inline V LargeLanes(V x, const StepTable& steps) {
  using U = UOf<V>;
  using I = IOf<V>;
  constexpr int kN = simd::kLanes<V>;
  const U X = As<U>(x);
  const U s = X & 0x80000000u;
  const U e = (X & 0x7F800000u) >> 23;
  const U m = (X & 0x007FFFFFu) + 0x00800000u;
  U w0, w1, w2;
#if QUILLON_CODE == 5
  if constexpr (kN == 8) {
    const __m256i row = As<__m256i>(e * 3u);
    const int* base = reinterpret_cast<const int*>(&kInvTwoPi[0][0]);
    w0 = As<U>(_mm256_i32gather_epi32(base, row, 4));
    w1 = As<U>(_mm256_i32gather_epi32(base + 1, row, 4));
    w2 = As<U>(_mm256_i32gather_epi32(base + 2, row, 4));
  } else
#endif
  {
    for (int i = 0; i < kN; ++i) {
      w0[i] = kInvTwoPi[e[i]][0];
      w1[i] = kInvTwoPi[e[i]][1];
      w2[i] = kInvTwoPi[e[i]][2];
    }
  }
  const U mh = m >> 16, ml = m & 0xFFFF;
  const U w0h = w0 >> 16, w0l = w0 & 0xFFFF, w1h = w1 >> 16, w1l = w1 & 0xFFFF, w2h = w2 >> 16, w2l = w2 & 0xFFFF;
  const U s32 = mh * w2h + ((ml * w2h) >> 16) + ((mh * w2l) >> 16) + ((ml * w1l) & 0xFFFF);
  const U s48 = ((ml * w1l) >> 16) + mh * w1l + ((ml * w1h) & 0xFFFF) + (s32 >> 16);
  const U s64 = ((ml * w1h) >> 16) + mh * w1h + ((ml * w0l) & 0xFFFF) + (s48 >> 16);
  const U s80 = ((ml * w0l) >> 16) + mh * w0l + ((ml * w0h) & 0xFFFF) + (s64 >> 16);
  const U p0 = (s80 << 16) + (s64 & 0xFFFF);
  const U p1 = (s48 << 16) + (s32 & 0xFFFF);
  const V d = As<V>(s | 0x3F800000u | (p0 >> 9));
  const V t = d + 49152.0f;
  const V q = t - 49152.0f;
  const V d1 = d - q;
  const U j = As<U>(t) & 0xFF;
  const V d2 = As<V>(s | 0x34000000u | ((p0 & 0x1FF) << 14) | (p1 >> 18)) - As<V>(s | 0x34000000u);
  const V d3 = As<V>(s | 0x28800000u | ((p1 & 0x3FFFF) << 5)) - As<V>(s | 0x28800000u);
  const V u = d1 + d2;
  const V h = As<V>(As<U>(u) & 0xFFFFF000u);
  const V l = u - h;
  const V t2 = (d2 + (d1 - u)) + d3;
  constexpr float kTwoPiHi = F(0x40C91000), kTwoPiLo = F(0xB795777A), kTwoPi = F(0x40C90FDB);
  const V hi = h * kTwoPiHi;
  V lo;
  if constexpr (kFusedReduction) {
    lo = Fused(l, simd::Splat<V>(kTwoPiHi), h * kTwoPiLo) + Fused(simd::Splat<V>(kTwoPi), t2, l * kTwoPiLo);
  } else {
    lo = (l * kTwoPiHi + h * kTwoPiLo) + (kTwoPi * t2 + l * kTwoPiLo);
  }
  V r = hi + lo;
  V rlo = (hi - r) + lo;
  const I tiny = As<V>(X & 0x7FFFFFFFu) <= F(0x35800000);  // ordered: false for NaN
  r = As<V>((As<I>(x) & tiny) | (As<I>(r) & ~tiny));
  rlo = As<V>(As<I>(rlo) & ~tiny);
  V T0, T1, T2, T3;
#if QUILLON_CODE == 5
  if constexpr (kN == 8) {
    const __m256i rec = As<__m256i>(j << 2);
    const float* base = &steps.rec[0][0];
    T0 = As<V>(_mm256_i32gather_ps(base, rec, 4));
    T1 = As<V>(_mm256_i32gather_ps(base + 1, rec, 4));
    T2 = As<V>(_mm256_i32gather_ps(base + 2, rec, 4));
    T3 = As<V>(_mm256_i32gather_ps(base + 3, rec, 4));
  } else
#endif
  {
    for (int i = 0; i < kN; ++i) {
      const float* rec = steps.rec[j[i]];
      T0[i] = rec[0];
      T1[i] = rec[1];
      T2[i] = rec[2];
      T3[i] = rec[3];
    }
  }
  constexpr float s1 = F(0xBE2AAAAB), s2 = F(0x3C08885C), c1 = F(0xBF000000), c2 = F(0x3D2AAA7C);
  const V z = r * r;
  const V P = MulAdd(simd::Splat<V>(s2), z, simd::Splat<V>(s1));
  const V Q = MulAdd(simd::Splat<V>(c2), z, simd::Splat<V>(c1));
  const V sp = (P * z) * r;
  const V cq = Q * z;
  V S, u2, u3;
  if constexpr (kFused) {
    const V A = Fused(r, T3, T1);
    S = Fused(T0, r, A);
    const V e1 = Fused(r, T3, T1 - A);
    const V e2 = Fused(T0, r, A - S);
    const V Dd = Fused(-r, T1, T0 + T3);
    const V u1 = Fused(rlo, Dd, T2);
    u2 = Fused(sp, Dd, e2 + e1);
    u3 = Fused(cq, T1, u1);
  } else {
    const V rT3 = r * T3, T0r = T0 * r;
    const V A = T1 + rT3;
    S = T0r + A;
    const V e1 = (T1 - A) + rT3;
    const V e2 = (A - S) + T0r;
    const V Dd = (T0 + T3) - r * T1;
    const V u1 = rlo * Dd + T2;
    u2 = sp * Dd + (e2 + e1);
    u3 = cq * T1 + u1;
  }
  return S + (u3 + u2);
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

// (-1)^n sin r, with the sign flip `flip` (bit 31 set for odd n), in single precision.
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
      return p * rp + rp;
    }
  } else {
    if constexpr (kFused) {
      const V p = Fused(simd::Splat<V>(F(0x3BFAE3C1)), z, simd::Splat<V>(F(0xBE2A1DC5)));
      return Fused(p * z, rp, rp);
    } else {
      const V p = (F(0x3BFAE3C1) * z + F(0xBE2A1DC5)) * z;
      return p * rp + rp;
    }
  }
}

using VD4 = simd::Vec<double, 32>;

// The double-precision reduction and polynomial of the HA kernels on 4 lanes: sin(a - m pi) rounded to single.
inline simd::Vec<float, 16> HaHalf(simd::Vec<float, 16> a4, simd::Vec<float, 16> m4) {
  const VD4 a = __builtin_convertvector(a4, VD4), m = __builtin_convertvector(m4, VD4);
  constexpr double Q1 = D(0x400921FB54440000), Q2 = D(0x3D968C234C4C6629), h1 = D(0xBFC55554BC836587),
                   h2 = D(0x3F8110ED3804CA96), h3 = D(0xBF29F6FFEEA73463), h4 = D(0x3EC5DBDF0E4C7DEE);
  VD4 y;
  if constexpr (kFused) {
    VD4 r = Fused(-m, simd::Splat<VD4>(Q1), a);
    r = Fused(-m, simd::Splat<VD4>(Q2), r);
    const VD4 z = r * r;
    const VD4 p = Fused(Fused(Fused(simd::Splat<VD4>(h4), z, simd::Splat<VD4>(h3)), z, simd::Splat<VD4>(h2)), z,
                        simd::Splat<VD4>(h1));
    y = Fused(p * z, r, r);
  } else {
    const VD4 r = (a - m * Q1) - m * Q2;
    const VD4 z = r * r;
    const VD4 p = (((h4 * z + h3) * z + h2) * z + h1) * z;
    y = p * r + r;
  }
  return __builtin_convertvector(y, simd::Vec<float, 16>);
}

template <class V>
inline V HaSmall(V a, V m) {
  static_assert(sizeof(V) == 32, "the double-precision kernels are the 8-lane ones");
  using V4 = simd::Vec<float, 16>;
  const V4 lo = HaHalf(__builtin_shufflevector(a, a, 0, 1, 2, 3), __builtin_shufflevector(m, m, 0, 1, 2, 3));
  const V4 hi = HaHalf(__builtin_shufflevector(a, a, 4, 5, 6, 7), __builtin_shufflevector(m, m, 4, 5, 6, 7));
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

template <Flavour kFl, class V>
inline V SinSmall(V x) {
  using U = UOf<V>;
  const V a = As<V>(As<U>(x) & 0x7FFFFFFFu);
  const U sign = As<U>(x) & 0x80000000u;
  const V t = MulAdd(a, simd::Splat<V>(kInvPi), simd::Splat<V>(kShift));
  const U flip = As<U>(t) << 31;
  const V n = t - kShift;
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

// ---- the frame ---------------------------------------------------------------------------------------------------

#if QUILLON_CODE >= 4
using VB = simd::Vec<float, 32>;
#else
using VB = simd::Vec<float, 16>;
#endif
constexpr int kW = simd::kLanes<VB>;

inline bool LargeMagnitude(float x) {
  const uint32_t a = As<uint32_t>(x) & 0x7FFFFFFFu;
  return a > 0x461C4000u && a <= 0x7F800000u;
}

template <class Small>
StatusCode SinCosKernel(const float* src, float* dst, int len, const char* tag, const StepTable& steps,
                        Small small) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  alignas(64) float in[32];
  alignas(64) float out[32];
  // the special lanes (bits of `mask`) of the large path, in ascending order
  auto specials = [&](int base, uint32_t mask) {
    while (mask) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      const int s = SpecialLane(&in[k], &out[k]);
      if (s != tulStsNoErr) out[k] = vecmath::ReportElement(status, s, base + k, out[k], src, src, dst, tag);
    }
  };
  auto laneBits = [](auto m) {
    if constexpr (kW == 8) {
      return static_cast<uint32_t>(_mm256_movemask_ps(As<__m256>(m)));
    } else {
      return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(m)));
    }
  };
  const int blocks = len & ~31;
  int i = 0;
  for (; i < blocks; i += 32) {
    VB x[32 / kW];
    uint32_t large = 0;
    for (int k = 0; k < 32 / kW; ++k) {
      x[k] = simd::Load<VB>(src + i + k * kW);
      const UOf<VB> a = As<UOf<VB>>(x[k]) & 0x7FFFFFFFu;
      large |= laneBits((a > 0x461C4000u) & (a <= 0x7F800000u)) << (k * kW);
    }
    if (!large) {
      for (int k = 0; k < 32 / kW; ++k) simd::Store(dst + i + k * kW, small(x[k]));
      continue;
    }
    uint32_t special = 0;
    for (int k = 0; k < 32 / kW; ++k) {
      special |= laneBits((As<UOf<VB>>(x[k]) & 0x7F800000u) == 0x7F800000u) << (k * kW);
    }
    if (!special) {
      for (int k = 0; k < 32 / kW; ++k) simd::Store(dst + i + k * kW, LargeLanes<kFused>(x[k], steps));
      continue;
    }
    std::memcpy(in, src + i, sizeof in);
    for (int k = 0; k < 32 / kW; ++k) simd::Store(out + k * kW, LargeLanes<kFused>(x[k], steps));
    specials(i, special);
    std::memcpy(dst + i, out, sizeof out);
  }
  for (; i < len; ++i) {
    in[0] = src[i];
    if (!LargeMagnitude(in[0])) {
      dst[i] = small(simd::Splat<VB>(in[0]))[0];
      continue;
    }
    out[0] = LargeLanes<false>(simd::Splat<VB>(in[0]), steps)[0];
    specials(i, (As<uint32_t>(in[0]) & 0x7F800000u) == 0x7F800000u ? 1u : 0u);
    dst[i] = out[0];
  }
  return status;
}

}  // namespace

#define QUILLON_SIN_KERNEL(flavour)                                                                          \
  StatusCode QUILLON_CODE_KERNEL(sSin, flavour)(const float* pSrc, float* pDst, int len) {                  \
    static const char kTag[4] = {};                                                                          \
    return SinCosKernel(pSrc, pDst, len, kTag, kSinSteps, [](VB x) { return SinSmall<k##flavour>(x); });     \
  }
#define QUILLON_COS_KERNEL(flavour)                                                                          \
  StatusCode QUILLON_CODE_KERNEL(sCos, flavour)(const float* pSrc, float* pDst, int len) {                  \
    static const char kTag[4] = {};                                                                          \
    return SinCosKernel(pSrc, pDst, len, kTag, kCosSteps, [](VB x) { return CosSmall<k##flavour>(x); });     \
  }

#if QUILLON_CODE == 2
QUILLON_COS_KERNEL(LA)
QUILLON_COS_KERNEL(A11)
#elif QUILLON_CODE == 3
QUILLON_SIN_KERNEL(LA)
QUILLON_SIN_KERNEL(A11)
QUILLON_COS_KERNEL(A11)
#else
QUILLON_SIN_KERNEL(LA)
QUILLON_SIN_KERNEL(HA)
QUILLON_SIN_KERNEL(A11)
QUILLON_COS_KERNEL(LA)
QUILLON_COS_KERNEL(HA)
QUILLON_COS_KERNEL(A11)
#endif
#undef QUILLON_SIN_KERNEL
#undef QUILLON_COS_KERNEL

}  // namespace quillon::QUILLON_CODE_NS

#endif  // QUILLON_CODE >= 2
