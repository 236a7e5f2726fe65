// Inverse hyperbolic sine kernels of every table code: asinh x = ln(|x| + sqrt(x^2 + 1)) with the sign of x, so that
// asinh(-x) is -asinh(x) bit for bit. EX computes one element at a time in double precision (an odd series below
// 0.125, the table reciprocal root and table logarithm above). The 4-lane kernels compute a vector formula for blocks
// of eight that are all at least 4 in magnitude and a double-precision element routine (cubic logarithm table) for
// the rest (high accuracy), or an odd polynomial and a logarithm for every lane with a per-lane choice (11 bits, and
// the low-accuracy kernel of U8). The 8-lane E9 and L9 kernels form sqrt(x^2 + 1) - 1 from a split reciprocal-root
// estimate and take the logarithm by polynomial or, at high accuracy, from a 129-row table. No input is an error.
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/hyper/arc.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

inline float WithSignOf(float r, uint32_t xb) { return FromBits(Bits(r) | (xb & 0x80000000u)); }

// ---- one element at a time, in double precision --------------------------------------------------------------------
#if QUILLON_CODE == QUILLON_CODE_EX

// asinh of a = |x| for 2^-57 <= a < 2^28 and above.
double AsinhEx(double a) {
  if (a >= 0.125) {
    if (a < 268435456.0) {
      const double ca = 134217729.0 * a;
      const double ahi = ca - (ca - a);
      const double o = ahi * ahi;
      const double t = o + 1.0;
      const double d = o - t;
      const double w = (a - ahi) * (a + ahi) + ((d + 1.0) + (o - (t + d)));
      const double v = t + w;
      const double vlo = w - (v - t);
      double shi, slo;
      ArcRecipRoot(v, vlo, shi, slo);
      const double s = shi + slo;
      const double z = a + s;
      const double zlo = (slo - (s - shi)) + ((s - (z + (s - z))) + (a + (s - z)));
      return ArcTableLog(z, zlo);
    }
    double m;
    int e;
    SplitDouble(a, m, e);
    return ArcTableLogParts(m, 0.0, e + 1);
  }
  const double z = a * a;
  const double p =
      -0.16666666666666505 +
      z * (0.07499999999798046 +
           z * (-0.044642856306048709 +
                z * (0.030381784899401985 + z * (-0.022356753052855029 + z * 0.016617654859385472))));
  return a + (p * z) * a;
}

StatusCode AsinhOneByOne(const float* src, float* dst, int len) {
  if (const int e = CheckLengthFirst(len, {src, dst})) return e;
  // The 53-bit x87 word for the call, and every SSE exception masked: the caller's masks would trap on the
  // inexact results and on the underflow of a denormal's square.
  vecmath::X87FpGuard guard(0x023F);
  for (int i = 0; i < len; ++i) {
    const float x = src[i];
    const uint32_t b = Bits(x);
    if ((b & 0x7F800000u) == 0x7F800000u) {
      dst[i] = x + x;
      continue;
    }
    const float ax = FromBits(b & 0x7FFFFFFFu);
    const double a = ax;
    double r;
    if (a >= 0x1p-57) {
      r = AsinhEx(a);
    } else if ((b & 0x7F800000u) != 0) {
      r = (1.0 + a) * a;
    } else {
      r = a + static_cast<double>(Opaque(x) * x);  // zeros and denormals: the square underflows to +0
    }
    dst[i] = WithSignOf(static_cast<float>(r), b);
  }
  return tulStsNoErr;
}

#endif  // QUILLON_CODE == QUILLON_CODE_EX

// ---- the 4-lane kernels ----------------------------------------------------------------------------------------------
#if QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_U8

inline VF4 Abs4(VF4 x) { return As<VF4>(As<VU4>(x) & 0x7FFFFFFFu); }
inline VF4 WithSigns4(VF4 r, VF4 x) { return As<VF4>(As<VU4>(r) | (As<VU4>(x) & 0x80000000u)); }

// e ln 2 + the polynomial of the significand for h = (1 + f) 2^e: `poly(m)` of m in [1, 2); `up` adds one to e.
template <class Poly>
inline VF4 ExponentPlus4(VF4 h, float up, Poly poly) {
  const VI4 hb = As<VI4>(h);
  const VF4 e = __builtin_convertvector(((hb & 0x7F800000) - 0x3F800000) >> 23, VF4) + up;
  const VF4 m = As<VF4>((hb & 0x007FFFFF) | 0x3F800000);
  return poly(m) + e * 0.693147182f;
}

// The lanes of magnitude 2^64 and beyond: ln 2a from a itself; infinities and NaNs their own a.
template <class Poly>
inline VF4 CorrectLarge4(VF4 r, VF4 a, Poly poly) {
  const VI4 ab = As<VI4>(a);
  VI4 out = ab >= 0x5F7FFFFF ? As<VI4>(ExponentPlus4(a, 1.0f, poly)) : As<VI4>(r);
  out = ab >= 0x7F800000 ? ab : out;
  return As<VF4>(out);
}

#endif

#if QUILLON_CODE == QUILLON_CODE_E7

// The high-accuracy vector formula, on a = |x| with 4 <= a <= the largest float.
inline VF4 AsinhBig4(VF4 x) {
  const VF4 a = Abs4(x);
  const VI4 huge = As<VI4>(a) > 0x5F0AC723;
  const VF4 z = As<VF4>(huge ? As<VI4>(a) : As<VI4>(a + Sqrt4(a * a + 1.0f)));
  return WithSigns4(ArcLog4(z) + As<VF4>(huge & As<VI4>(simd::Splat<VF4>(0.693147182f))), x);
}

inline bool Big(uint32_t b) {
  const uint32_t a = b & 0x7FFFFFFFu;
  return a >= 0x40800000u && a <= 0x7F7FFFFFu;
}

// One element of the high-accuracy kernel that the vector formula does not take.
void ownsAsinhElem_32f(uint32_t b, int index, const float* src, float* dst) {
  const uint32_t a = b & 0x7FFFFFFFu;
  if (a < 0x32000000u || a >= 0x7F800000u) {
    std::memcpy(dst + index, &b, 4);
  } else if (a <= 0x40800000u) {
    const double A = FromBits(a);
    dst[index] = WithSignOf(static_cast<float>(ArcCubicLog(std::sqrt(A * A + 1.0) + A)), b);
  } else {
    dst[index] = AsinhBig4(simd::Splat<VF4>(src[index]))[0];
  }
}

StatusCode AsinhHa4(const float* src, float* dst, int len) {
  return BigBlocks8<Big, AsinhBig4>(
      src, dst, len, [src, dst](uint32_t b, int i, int&) { ownsAsinhElem_32f(b, i, src, dst); });
}

// 11 bits: an odd cubic up to 1.2, above it the logarithm of a + sqrt(a^2 + 1) from the unrefined estimate and a
// quartic in the significand.
inline VF4 QuarticLog4(VF4 m) {
  return (((-0.0743431002f * m + 0.551397383f) * m - 1.69454777f) * m + 3.03188276f) * m - 1.81438923f;
}

inline VF4 AsinhA11Lanes(VF4 x, bool alwaysCorrect) {
  const VF4 a = Abs4(x);
  const VF4 z = a * a;
  const VF4 small = (((-0.011921552f * z + 0.056370344f) * z - 0.163027272f) * z) * a + a;
  const VF4 v = z + 1.0f;
  const VF4 h = a + v * Rsqrt4(v);
  const VF4 big = ExponentPlus4(h, 0.0f, QuarticLog4);
  VF4 r = As<VF4>(a > 1.20000005f ? As<VI4>(big) : As<VI4>(small));
  if (alwaysCorrect || LaneBits(As<VI4>(a) >= 0x5F7FFFFF)) r = CorrectLarge4(r, a, QuarticLog4);
  return WithSigns4(r, x);
}

StatusCode AsinhA11(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<8>(
      src, dst, len,
      [](const VF4* x, VF4* r, int&) {
        const VF4 a0 = Abs4(x[0]), a1 = Abs4(x[1]);
        const bool correct = LaneBits((As<VI4>(a0) >= 0x5F7FFFFF) | (As<VI4>(a1) >= 0x5F7FFFFF)) != 0;
        r[0] = AsinhA11Lanes(x[0], correct);
        r[1] = AsinhA11Lanes(x[1], correct);
      },
      [](VF4 x, int&) { return AsinhA11Lanes(x, true); });
}

#endif  // QUILLON_CODE == QUILLON_CODE_E7

#if QUILLON_CODE == QUILLON_CODE_U8

// Low accuracy: the odd series to a^13 while x^2 <= 1, above it f L(f) + e ln 2 for a + sqrt(x^2 + 1).
constexpr float kSeries[6] = {-0.166654423f, 0.0747450516f,  -0.0428260155f,
                              0.0240917057f, -0.010046307f, 0.00206351536f};
constexpr float kLog[8] = {0.999999821f,  -0.49997279f, 0.332732171f,  -0.244805217f,
                           0.176986828f, -0.106942639f, 0.0435116477f, -0.00836261827f};

inline VF4 FractionLog4(VF4 m) {
  const VF4 f = m - 1.0f;
  return f * HornerFromConstant(f, kLog);
}

inline VF4 AsinhLaLanes(VF4 x) {
  const VF4 a = Abs4(x);
  const VF4 z = x * x;
  const VF4 sigma = Sqrt4(z + 1.0f);
  const VF4 small = (HornerFromConstant(z, kSeries) * z) * a + a;
  const VF4 big = ExponentPlus4(a + sigma, 0.0f, FractionLog4);
  VF4 r = As<VF4>(As<VU4>(z) <= 0x3F800000u ? As<VI4>(small) : As<VI4>(big));
  if (LaneBits(As<VI4>(a) >= 0x5F7FFFFF)) r = CorrectLarge4(r, a, FractionLog4);
  return WithSigns4(r, x);
}

StatusCode AsinhLa4(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<8>(
      src, dst, len,
      [](const VF4* x, VF4* r, int&) {
        r[0] = AsinhLaLanes(x[0]);
        r[1] = AsinhLaLanes(x[1]);
      },
      [](VF4 x, int&) { return AsinhLaLanes(x); });
}

#endif  // QUILLON_CODE == QUILLON_CODE_U8

// ---- the 8-lane kernels ----------------------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9

// The result of an input that is not finite: a NaN made quiet, an infinity itself.
int ownsAsinhSpecial_32f(const float* px, float* pr) {
  const double X = *px;
  *pr = X != X ? static_cast<float>(X * X) : *px;
  return tulStsNoErr;
}

inline uint32_t Special8(VF8 x) { return LaneBits(!(Keep8(x, 0x7FFFFFFFu) <= F(0x7F7FFFFF))); }

// 1 + t + tlo = a + sqrt(x^2 + 1): the square as a pair, sqrt(x^2 + 1) - 1 from the split root (the series in
// x^2 / 2 up to 0.0625), then a added.
inline void OnePlus8(VF8 x, VF8 a, VF8& t, VF8& tlo) {
  const VF8 one = simd::Splat<VF8>(1.0f);
  VF8 q, qlo;
  if constexpr (kFused) {
    q = x * x;
    qlo = Fused(x, x, -q);
  } else {
    const VF8 xhi = Keep8(x, 0xFFFFE000u);
    q = xhi * xhi;
    qlo = (x + xhi) * (x - xhi);
  }
  const VF8 S = q + 1.0f;
  const VF8 Slo = ((one - S) + q) + qlo;
  const VF8 o = 0.5f * (q + qlo);
  const VF8 Shi = Keep8(S, 0xFFFF0000u);
  const VF8 Sl = (S - Shi) + Slo;
  const VF8 r = Keep8(RsqrtEstimate(Shi), 0xFFFF0000u);
  const VF8 A = Shi * r, B = Sl * r;
  const VF8 h = kFused ? Fused(-B, r, Fused(-A, r, one)) : (one - A * r) - B * r;
  const VF8 series = h * MulAdd(MulAdd(h, simd::Splat<VF8>(0.3125f), simd::Splat<VF8>(0.375f)), h,
                                simd::Splat<VF8>(0.5f));
  const VF8 c = MulAdd(series, A + B, B);
  const VF8 am1 = A - 1.0f;
  const VF8 s1 = c + am1;
  const VF8 s1lo = (am1 - s1) + c;
  const VF8 o2 = o * o;
  const VF8 q2 = 0.5f * (kFused ? Fused(o, o2, -o2) : o * o2 - o2);
  const VF8 s1s = o + q2;
  const VF8 s1slo = (o - s1s) + q2;
  const VI8 tiny = a <= 0.0625f;
  const VF8 u = Select8(tiny, s1s, s1);
  const VF8 ulo = Select8(tiny, s1slo, s1lo);
  t = a + u;
  tlo = ((a - t) + u) + ulo;
}

inline VF8 WithSigns8(VF8 r, VF8 x) { return As<VF8>(As<VU8>(r) ^ (As<VU8>(x) & 0x80000000u)); }

template <bool kA11>
inline VF8 AsinhPoly8(VF8 x) {
  const VF8 a = Keep8(x, 0x7FFFFFFFu);
  VF8 t, tlo;
  OnePlus8(x, a, t, tlo);
  return WithSigns8(ArcLogPoly8<kA11, true>(t, tlo, a), x);
}

template <class Formula>
StatusCode AsinhAvx(const float* src, float* dst, int len, Formula formula) {
  static const char kTag[4] = {};
  return vm::MaskedKernel<VF8, 32>(src, dst, len, kTag, formula, vm::Inline<Special8>{}, ownsAsinhSpecial_32f);
}

#endif  // QUILLON_CODE >= QUILLON_CODE_E9

#if QUILLON_CODE == QUILLON_CODE_L9

inline VF8 AsinhHa8(VF8 x) {
  const VF8 a = Keep8(x, 0x7FFFFFFFu);
  VF8 t, tlo;
  OnePlus8(x, a, t, tlo);
  return WithSigns8(ArcLogHa8(t, tlo, a), x);
}

#endif  // QUILLON_CODE == QUILLON_CODE_L9


// The formula of each slot of tulsAsinh_32f.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAsinhKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return AsinhOneByOne(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kHA) return AsinhHa4(pSrc, pDst, len);
  else if constexpr (F == kA11) return AsinhA11(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_U8
  if constexpr (F == kLA) return AsinhLa4(pSrc, pDst, len);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  if constexpr (F == kLA) return AsinhAvx(pSrc, pDst, len, vm::Inline<AsinhPoly8<false>>{});
#if QUILLON_CODE == QUILLON_CODE_L9
  else if constexpr (F == kHA) return AsinhAvx(pSrc, pDst, len, vm::Inline<AsinhHa8>{});
  else if constexpr (F == kA11) return AsinhAvx(pSrc, pDst, len, vm::Inline<AsinhPoly8<true>>{});
#endif
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAsinh.h"
