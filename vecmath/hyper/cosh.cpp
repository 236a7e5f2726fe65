// Hyperbolic cosine kernels of every table code. The x87 kernel (EX) forms e^x / 2 and e^-x / 2 from 64 steps of
// 2^(1/64) in extended precision; the hand-written 4-lane kernels (E7, also the high-accuracy and low-accuracy
// slots of U8 and Y8) do the same in single precision with split table values, special elements chosen inline and
// reported only by the status; the compiled kernels (U8, Y8 11-bit slots, E9, L9) use a per-interval cubic of cosh
// itself (high accuracy) or a table-free split by ln 2 (low accuracy, 11 bits), and hand their large, infinite and
// NaN elements to a double-precision routine, reporting overflow to the error hook (the L9 high- and low-accuracy
// kernels, while no test seam is installed, settle the infinite, NaN and overflowing elements in vector form).
#include "vecmath/code.h"

#include "vecmath/hyper/cosh_sinh.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

// ---- EX: x87 -----------------------------------------------------------------------------------------------------

#if QUILLON_CODE == QUILLON_CODE_EX
// cosh x = E (A + B) + O (A - B) with A, B the halves and E, O the even and odd parts of 2^f.
inline float CoshX87(float x) {
  const X87Halves h = X87Split(x);
  const long double E = static_cast<long double>(D(0x3FF000000001D8C0)) +
                        static_cast<long double>(D(0x3FCEBFBA4E02D234)) * (h.f * h.f);
  const long double O = static_cast<long double>(D(0x3FE62E48530B0530)) * h.f;
  return static_cast<float>(E * (h.up + h.down) + O * (h.up - h.down));
}

StatusCode CoshEx(const float* src, float* dst, int len) {
  static const char kTag[] = "vsCosh";
  return X87Walk(
      src, dst, len, kTag, [](float x) { return CoshX87(x); },
      [dst](int k, float x, auto& report) {
        const float a = __builtin_fabsf(x);
        if (a < F(0x00800000)) {
          dst[k] = 1.0f;
        } else if (a >= F(0x42B2D4FD)) {  // not a NaN
          if (a == __builtin_inff()) {
            dst[k] = a;
          } else {
            dst[k] = __builtin_inff();
            report(k);
          }
        }
      },
      [dst](int k, float x, auto& report) {
        const uint32_t a = Bits(x) & 0x7FFFFFFFu;
        if (a >= 0x42B2D4FDu) {
          if (a > 0x7F800000u) {
            dst[k] = Opaque(x) + Opaque(x);
          } else if (a == 0x7F800000u) {
            dst[k] = __builtin_inff();
          } else {
            dst[k] = __builtin_inff();
            report(k);
          }
        } else if (a < 0x00800000u) {
          dst[k] = 1.0f;
        } else {
          dst[k] = CoshX87(x);
        }
      });
}
#endif

// ---- E7: hand-written 4-lane -------------------------------------------------------------------------------------

#if QUILLON_CODE == QUILLON_CODE_E7
// The reduction by ln 2 / 64 common to the three kernels: t (the pattern holds k = round(64 a / ln 2)), -k.
struct Reduced64 {
  VF4 t, nk;
  VU4 tb;
};
inline Reduced64 Reduce64(VF4 a) {
  Reduced64 d;
  d.t = a * F(0x42B8AA3B) + F(0x4B400000);
  d.nk = F(0x4B400000) - d.t;
  d.tb = As<VU4>(d.t);
  return d;
}

// Infinities +inf, NaNs quiet with the sign clear, finite overflow +inf with the status.
inline VF4 Edges(VI4 ab, VF4 res, int& status) {
  const VI4 over = (ab > 0x42B2D4FC) & (ab < 0x7F800000);
  const VI4 inf = ab == 0x7F800000;
  const VI4 nan = ab > 0x7F800000;
  VI4 out = As<VI4>(res);
  out = (over | inf) ? simd::Splat<VI4>(0x7F800000) : out;
  out = nan ? (ab | 0x00400000) : out;
  if (LaneBits(over)) status = kOverflow;
  return As<VF4>(out);
}

// High accuracy: P 2^(j/64) (1 + even + odd) + Q 2^(-j/64) (1 + even - odd) from the split rows, the large terms
// added last; above 88.0242691 the e^-x half is dropped and the scale divided by 16 for the multiplication.
inline VF4 CoshE7Ha(VF4 x, int& status) {
  const VU4 abu = As<VU4>(x) & 0x7FFFFFFFu;
  const VI4 ab = As<VI4>(abu);
  const VF4 a = As<VF4>(abu);
  const Reduced64 d = Reduce64(a);
  const VF4 r = (a + d.nk * F(0x3C316000)) + d.nk * F(0x3690BFBF);
  const VU4 pb = ScaleBits64(d.tb, 0x1F80u);
  const VF4 P = As<VF4>(pb);
  const VF4 Q = As<VF4>((0x7E000000u - pb) & As<VU4>(ab < 0x41800000));
  VF4 c[4];  // ln, lp, hn, hp
  Gather4<VF4>(kExpSplit, d.tb & 63u, c);
  const VF4 ln = c[0], lp = c[1], hn = c[2], hp = c[3];
  const VF4 r2 = r * r;
  const VF4 odd = (F(0x3E2AAABB) * r) * r2 + r;
  const VF4 even = F(0x3F00000A) * r2;
  VF4 res = ((((Q * ln + P * lp) - (odd - even) * (Q * hn + Q * ln)) + (odd + even) * (P * hp + P * lp)) + Q * hn) +
            P * hp;
  if (LaneBits(ab > 0x42B00C6D)) {
    const VF4 p = ((F(0x3E2AAABB) * r + F(0x3F00000A)) * r) * r + r;
    const VF4 v = ((p * (hp + lp)) + lp) + hp;
    const VF4 band = (v * As<VF4>(ScaleBits64(d.tb, 0x1E80u))) * 16.0f;
    res = As<VF4>((ab > 0x42B00C6D) & (ab <= 0x42B2D4FC) ? As<VI4>(band) : As<VI4>(res));
    res = Edges(ab, res, status);
  }
  return res;
}

// Low accuracy (kA11 false) and 11 bits: (A + B) cosh r + (A - B) sinh r from the pair rows, cosh r by
// 1 + 0.500001252 r^2 or 1, sinh r by r; above 89.4105606 the scale is divided by 16 for the multiplication.
template <bool kA11>
inline VF4 CoshE7Low(VF4 x, int& status) {
  const VU4 abu = As<VU4>(x) & 0x7FFFFFFFu;
  const VI4 ab = As<VI4>(abu);
  const VF4 a = As<VF4>(abu);
  const Reduced64 d = Reduce64(a);
  const VF4 r = kA11 ? a + d.nk * F(0x3C317218) : (a + d.nk * F(0x3C316000)) + d.nk * F(0x3690BFBF);
  VF4 tp, tm;
  GatherPair(d.tb & 63u, tp, tm);
  const VI4 large = ab > 0x42B2D235;
  const bool special = LaneBits(large) != 0;
  VU4 pb = ScaleBits64(d.tb, 0x1F80u);
  if (special) pb = pb - (As<VU4>(large) & 0x02000000u);
  const VF4 P = As<VF4>(pb);
  const VF4 Q = As<VF4>((0x7E000000u - pb) & As<VU4>(ab < 0x41800000));
  const VF4 A = P * tp, B = Q * tm;
  VF4 res;
  if constexpr (kA11) {
    res = r * (A - B) + (A + B);
  } else {
    res = r * (A - B) + ((A + B) + ((r * r) * F(0x3F000015)) * (A + B));
  }
  if (special) {
    res = res * As<VF4>(large ? As<VI4>(simd::Splat<VF4>(16.0f)) : As<VI4>(simd::Splat<VF4>(1.0f)));
    const VI4 beyond = ab > 0x42B2D4FC;
    const VF4 addend = As<VF4>(As<VU4>(a) & As<VU4>(ab > 0x7F7FFFFF));
    res = As<VF4>(beyond ? As<VI4>(addend + __builtin_inff()) : As<VI4>(res));
    if (LaneBits(beyond & (ab <= 0x7F7FFFFF))) status = kOverflow;
  }
  return res;
}
#endif

// ---- compiled kernels (U8, Y8, E9, L9) ---------------------------------------------------------------------------

#if QUILLON_CODE >= QUILLON_CODE_U8
// Low accuracy and 11 bits: a = n ln 2 + r, (P + Q) cosh r + (P - Q) sinh r with P = 2^(n-1), Q = 2^(-n-1).
template <class V, bool kA11, bool kFuse>
inline V CoshSplit(V x) {
  const V a = Magnitude(x);
  const V t = Shifted<V, 1, kFuse>(a);
  const V r = Reduced<V, 1, kFuse>(a, Unshifted(t));
  const V P = HalfScale<true>(t), Q = HalfScale<false>(t);
  const V s = r * r;
  const V sum = P + Q, diff = P - Q;
  if constexpr (!kA11) {
    const V c3 = Splat<V>(kLowC3), c4 = Splat<V>(kLowC4), c5 = Splat<V>(kLowC5), c6 = Splat<V>(kLowC6);
    if constexpr (kFuse) {
      V w = Fused(c5, s, c3);
      w = w * s;
      const V odd = Fused(w, r, r);
      w = Fused(c6, s, c4);
      w = Fused(w, s, Splat<V>(0.5f));
      const V even = w * s;
      const V u = even * sum;
      return Fused(diff, odd, u) + sum;
    } else {
      const V odd = ((c5 * s + c3) * s) * r + r;
      const V even = ((c6 * s + c4) * s + 0.5f) * s;
      return (diff * odd + even * sum) + sum;
    }
  } else {
    const V c1 = Splat<V>(kA11C1), c2 = Splat<V>(kA11C2), c3 = Splat<V>(kA11C3), c4 = Splat<V>(kA11C4);
    if constexpr (kFuse) {
      const V w1 = Fused(c3, s, c1) * diff;
      const V w2 = Fused(c4, s, c2) * sum;
      const V u = Fused(w2, r, w1);
      return Fused(r, u, sum);
    } else {
      V u = ((c4 * s + c2) * sum) * r;
      u = u + (c3 * s + c1) * diff;
      return r * u + sum;
    }
  }
}

// The lanes at or above 87.3365326 in magnitude (infinities and NaNs included).
template <class V>
inline uint32_t CoshSplitSpecial(V x) {
  return LaneBits((As<IOf<V>>(x) & 0x7FFFFFFF) >= 0x42AEAC4E);
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The vector step of the L9 low-accuracy kernel as a blend on the block's registers (see vm::ClassStep): of the
// special lanes, the infinite and NaN ones take x * x (taken of 1.0 in the other lanes, which raises nothing) and the
// finite ones at or above 89.4159851 in magnitude the overflow result (the run-time product `lane` keeps as value0,
// made once for the call), with the overflow status; both told on the bit patterns. The lanes between the kernel's
// range and the overflow threshold are left to the lane routine.
struct CoshSplitBlend {
  template <int kGroups, class Lane>
  [[gnu::always_inline]] static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane& lane) {
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), finite = _mm256_set1_epi32(0x7F7FFFFF),
                  threshold = _mm256_set1_epi32(0x42B2D4FC);
    __m256 nonFinite[kGroups], over[kGroups];
    uint32_t done = 0, overBits = 0;
    for (int k = 0; k < kGroups; ++k) {
      const __m256i a = _mm256_and_si256(_mm256_castps_si256(x[k]), magnitude);
      const __m256i beyond = _mm256_cmpgt_epi32(a, threshold);
      const __m256i nf = _mm256_cmpgt_epi32(a, finite);
      nonFinite[k] = _mm256_castsi256_ps(nf);
      over[k] = _mm256_castsi256_ps(_mm256_andnot_si256(nf, beyond));
      done |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(beyond))) << (8 * k);
      overBits |= static_cast<uint32_t>(_mm256_movemask_ps(over[k])) << (8 * k);
    }
    vecmath::SettledLanes v;
    v.done = done;
    if (!done) return v;
    v.report[0] = overBits;
    v.status[0] = kOverflow;
    const __m256 r0 = _mm256_set1_ps(overBits ? lane.value0() : 0.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int k = 0; k < kGroups; ++k) {
      const __m256 s = _mm256_blendv_ps(one, x[k], nonFinite[k]);
      const __m256 res = _mm256_blendv_ps(r[k], _mm256_mul_ps(s, s), nonFinite[k]);
      r[k] = _mm256_blendv_ps(res, r0, over[k]);
    }
    return v;
  }
};
using CoshSplitStep = vm::ClassStep<CoshSplitBlend>;
constexpr auto kCoshSplitLane = vm::KeepingLane<ownsCoshElem_U8_LA, CoshOverflowResult, CoshOverflowResult>{};
#endif

// No NaN pass (kNaNSpecialLanes) in the L9 kernels: it costs more than it saves. The L9 low-accuracy kernel settles
// the infinite, NaN and overflowing lanes of a block in its registers (CoshSplitBlend).
template <class V, int B, bool kA11>
StatusCode CoshSplitKernel(const float* src, float* dst, int len, const char* tag) {
  constexpr bool kQuiet = vm::kQuietReports && !kA11;
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kQuiet) {
    return vm::MaskedKernel<V, B, true, false>(src, dst, len, tag, vm::Inline<CoshSplit<V, false, kFused>>{},
                                               vm::Inline<CoshSplitSpecial<V>>{}, kCoshSplitLane, CoshSplitStep{});
  } else
#endif
  {
    return vm::MaskedKernel<V, B, kQuiet, false>(src, dst, len, tag, vm::Inline<CoshSplit<V, kA11, kFused>>{},
                                                 vm::Inline<CoshSplitSpecial<V>>{},
                                                 vm::LaneOf<ownsCoshElem_U8_LA, kQuiet>(), vecmath::NoVectorStep{});
  }
}
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9

// High accuracy: a = k ln2/16 + r, cosh from row min(k, 240 + k mod 16) of the cubic table, scaled by
// 2^(k/16 - 15) beyond row 255 through the exponent field.
inline VF8 CoshCubic8(VF8 x) {
  const VF8 a = Magnitude(x);
  const VF8 t = Shifted<VF8, 16, kFused>(a);
  const VU8 k = As<VU8>(t) ^ 0x4B400000u;
  const VF8 kf = Unshifted(t);
  const VU8 j = CubicRow(k);
  const VU8 e = (k - j) << 19;
  const VF8 r = Reduced<VF8, 16, kFused>(a, kf);
  VF8 c[4];
  Gather4<VF8>(kCoshCubic, j, c);
  const VF8 q = MulAdd(MulAdd(MulAdd(c[3], r, c[2]), r, c[1]), r, c[0]);
  const VF8 v = q + (c[2] + c[2]);
  return As<VF8>(As<VU8>(v) + e);
}

inline uint32_t CoshCubicSpecial(VF8 x) { return LaneBits((As<VI8>(x) & 0x7FFFFFFF) > kCubicLast); }
#endif


// The formula of each slot of tulsCosh_32f.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sCoshKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return CoshEx(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kHA) return PartialWalk4(pSrc, pDst, len, vm::Inline<CoshE7Ha>{});
  else if constexpr (F == kLA) return PartialWalk4(pSrc, pDst, len, vm::Inline<CoshE7Low<false>>{});
  else if constexpr (F == kA11) return PartialWalk4(pSrc, pDst, len, vm::Inline<CoshE7Low<true>>{});
  else
#elif QUILLON_CODE == QUILLON_CODE_U8 || QUILLON_CODE == QUILLON_CODE_Y8
  static const char kTag[4] = {};
  if constexpr (F == kLA && kCode == kU8) return CoshSplitKernel<VF4, 16, false>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11) return CoshSplitKernel<VF4, 16, true>(pSrc, pDst, len, kTag);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[4] = {};
  if constexpr (F == kHA)
    return vm::MaskedKernel<VF8, 16, vm::kQuietReports, false>(pSrc, pDst, len, kTag, vm::Inline<CoshCubic8>{},
                                                               vm::Inline<CoshCubicSpecial>{},
                                                               vm::LaneOf<ownsCoshElem_U8_LA>(), CoshStep{});
  else if constexpr (F == kLA) return CoshSplitKernel<VF8, kCode == kL9 ? 32 : 16, false>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11) return CoshSplitKernel<VF8, 16, true>(pSrc, pDst, len, kTag);
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sCosh.h"
