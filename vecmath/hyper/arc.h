// What the inverse hyperbolic cosine and sine kernels share: the double-precision square root and logarithm of the
// one-element kernels (a table reciprocal root and a table logarithm, both carrying a low part), the cubic
// logarithm of the element routines, and the lane helpers of the 4- and 8-lane kernels. Include after
// vecmath/code.h.
#pragma once

#include "vecmath/hyper/hyper.h"
#include "vecmath/hyper/hyper_tables.inc"

namespace quillon::QUILLON_CODE_NS::hyper {

// ---- tables ------------------------------------------------------------------------------------------------------

// 1/sqrt(m) to 11 bits for m = 1 + i/256 (i < 256) and 2 + (i - 256)/128: a product with an operand of up to 31
// bits is exact.
inline constexpr uint64_t kArcRsqrtBits[513] = {QUILLON_ACOSH_RSQRT_TABLE};
// {T0, T1, T2}: T0 = 1/(1 + j/64) to 11 bits, T1 + T2 = -ln T0.
inline constexpr uint64_t kArcLogBits[65][3] = {QUILLON_ACOSH_LOG_TABLE};
// Cubics in m itself of ln m on [1 + r/256, 1 + (r + 1)/256).
inline constexpr uint64_t kArcCubicBits[256][4] = {QUILLON_ACOSH_CUBIC_TABLE};

inline double TableDouble(const uint64_t& bits) { return __builtin_bit_cast(double, bits); }

// ---- double-precision pieces of the one-element kernels ----------------------------------------------------------

inline double Pow2(int e) { return D(static_cast<uint64_t>(e + 1023) << 52); }

// The significand m in [1, 2) and exponent e of a positive normal double.
inline void SplitDouble(double v, double& m, int& e) {
  const uint64_t b = Bits(v);
  e = static_cast<int>((b >> 52) & 0x7FF) - 1023;
  m = D((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}

// sqrt(v + vlo) as hi + lo for v > 0: the table estimate of 1/sqrt of the significand at the nearest 1/256, the
// operand split so that its products with the estimate are exact, and the correction series of
// (1 + h)^(-1/2) to h^7.
inline void ArcRecipRoot(double v, double vlo, double& hi, double& lo) {
  double m;
  int e;
  SplitDouble(v, m, e);
  const bool odd = (e & 1) != 0;
  const double mp = odd ? m + m : m;
  const int ep = odd ? e - 1 : e;
  const double scale = Pow2(ep / 2);
  const double l = vlo * Pow2(-ep);
  const int j = static_cast<int>(Bits(Opaque(m + 17592186044417.0)) & 0x1FF);
  const double r = TableDouble(kArcRsqrtBits[odd ? 256 + j : j]);
  const double dm = 4194305.0 * mp;
  const double a = dm - (dm - mp);
  const double b = (mp - a) + l;
  const double h = (a + b) * (r * r) - 1.0;
  const double p =
      h * (-0.5 + h * (0.375 + h * (-0.3125 + h * (0.2734375 + h * (-0.24609375 + h * (0.2255859375 +
                                                                                       h * -0.20947265625))))));
  hi = a * r * scale;
  lo = ((mp + l) * p + b) * r * scale;
}

// ln(m 2^e + l 2^e) for m in [1, 2): the table row at the nearest 1/64 and a polynomial in the exact remainder.
inline double ArcTableLogParts(double m, double l, int e) {
  const int j = static_cast<int>(Bits(Opaque(m + 70368744177665.0)) & 0x7F);
  const double t0 = TableDouble(kArcLogBits[j][0]), t1 = TableDouble(kArcLogBits[j][1]);
  const double t2 = TableDouble(kArcLogBits[j][2]);
  const double mhi = Opaque(m + 2097152.0) - 2097152.0;
  const double mlo = (m - mhi) + l;
  const double uhi = mhi * t0 - 1.0;
  const double ulo = t0 * mlo;
  const double u = uhi + ulo;
  const double p =
      -0.5 + u * (0.33333333333334386 +
                  u * (-0.25000000000003386 +
                       u * (0.19999999911565072 +
                            u * (-0.16666666518849779 + u * (0.14287568838521461 + u * -0.1250214602960357)))));
  constexpr double kLn2Hi = 0.69314718055989033, kLn2Lo = 5.4979230187083712e-14;
  const double ed = e;
  return (ed * kLn2Hi + t1 + uhi) + (ed * kLn2Lo + t2 + ulo + u * u * p);
}

// ln(z + zlo) for z > 0.
inline double ArcTableLog(double z, double zlo) {
  double m;
  int e;
  SplitDouble(z, m, e);
  return ArcTableLogParts(m, zlo * Pow2(-e), e);
}

// ln Z for Z >= 1 from the cubic of the row given by the top eight fraction bits.
inline double ArcCubicLog(double z) {
  double m;
  int e;
  SplitDouble(z, m, e);
  const uint64_t* a = kArcCubicBits[(Bits(z) >> 44) & 0xFF];
  const double p = ((TableDouble(a[3]) * m + TableDouble(a[2])) * m + TableDouble(a[1])) * m + TableDouble(a[0]);
  return e * 0.69314718055994529 + p;
}

// ---- lanes -------------------------------------------------------------------------------------------------------

inline VF4 Sqrt4(VF4 v) { return As<VF4>(_mm_sqrt_ps(As<__m128>(v))); }
inline VF4 Rsqrt4(VF4 v) { return As<VF4>(_mm_rsqrt_ps(As<__m128>(v))); }
inline VF4 Rcp4(VF4 v) { return As<VF4>(_mm_rcp_ps(As<__m128>(v))); }
inline VF4 Lanes4(uint32_t bits) { return simd::Splat<VF4>(F(bits)); }

// Horner from the highest coefficient of a list given from the constant term.
template <class V, int N>
inline V HornerFromConstant(V v, const float (&c)[N]) {
  V p = simd::Splat<V>(c[N - 1]);
  for (int i = N - 2; i >= 0; --i) p = p * v + c[i];
  return p;
}

// ln z of the 4-lane high-accuracy kernels: the significand reduced around sqrt 2, s = f / (2 + f) from the
// reciprocal estimate and one Newton step, and the series of 2 atanh s.
inline VF4 ArcLog4(VF4 z) {
  const VI4 zb = As<VI4>(z);
  VI4 k = (zb - 0x3F800000) >> 23;
  const VI4 q = zb & 0x007FFFFF;
  const VI4 up = ((q + 0x004AFB10) & 0x00800000) != 0;
  k = k - up;  // the mask is -1 where the significand is at least 1.41421318
  const VF4 g = As<VF4>(q | (up ? simd::Splat<VI4>(0x3F000000) : simd::Splat<VI4>(0x3F800000)));
  const VF4 f = g - 1.0f;
  const VF4 d = f + 2.0f;
  const VF4 rho = Rcp4(d);
  const VF4 s = f * rho * (2.0f - d * rho);
  const VF4 w = s * s;
  const VF4 w2 = w * w;
  const VF4 R = w * (0.666667759f + 0.298709363f * w2) + 0.399775743f * w2;
  const VF4 kf = __builtin_convertvector(k, VF4);
  return ((s * (R - f) + kf * 0.0017409306f) + f) + kf * 0.69140625f;
}

#if QUILLON_CODE >= QUILLON_CODE_E9

// sqrt(y) from the estimate of the split y_hi: s0 = (y_hi + y_lo) r and the series in h = 1 - y r^2 to h^3
// (kDegree 3) or h (1).
template <int kDegree>
inline VF8 ArcSplitRoot8(VF8 y) {
  const VF8 yhi = Keep8(y, 0xFFFF0000u);
  const VF8 ylo = y - yhi;
  const VF8 r = Keep8(RsqrtEstimate(yhi), 0xFFFF0000u);
  const VF8 A = yhi * r, B = ylo * r;
  const VF8 s0 = A + B;
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VF8 h = kFused ? Fused(-B, r, Fused(-A, r, one)) : (one - A * r) - B * r;
  VF8 t;
  if constexpr (kDegree == 3) {
    t = h * MulAdd(MulAdd(h, simd::Splat<VF8>(0.3125f), simd::Splat<VF8>(0.375f)), h, simd::Splat<VF8>(0.5f));
  } else {
    t = 0.5f * h;
  }
  return MulAdd(s0, t, s0);
}

// ln(1 + t + tlo) for a < 2^30, else ln(2a): z = 1 + t as a pair (plus tlo when kWithLow), reduced around 2/3, and
// ln(1 + f) = P(f) f^2 + f with P of degree 7 (low accuracy) or 3 (11 bits).
template <bool kA11, bool kWithLow>
inline VF8 ArcLogPoly8(VF8 t, VF8 tlo, VF8 a) {
  constexpr float kLa[8] = {-0.5f,         0.333332658f,  -0.250042379f, 0.200079203f,
                            -0.164723262f, 0.140423089f, -0.151221797f, 0.138202384f};
  constexpr float kA[4] = {-0.5f, 0.332896233f, -0.267402589f, 0.219883725f};
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VF8 hi = Max8(one, t), lo = Min8(one, t);
  const VI8 large = a >= 1073741824.0f;
  const VF8 sum = hi + lo;
  VF8 low = (hi - sum) + lo;
  if constexpr (kWithLow) low = low + tlo;
  const VF8 z = Select8(large, a * F(0x30800000), sum);
  const VF8 zlo = Select8(large, simd::Splat<VF8>(0.0f), low);
  // Unsigned wrapping arithmetic on the bits (a lane the caller discards may hold a negative or NaN z).
  const VI8 d = As<VI8>(As<VU8>(z) - 0x3F2AAAABu);
  const VI8 k = d >> 23;
  const VF8 g = As<VF8>((d & 0x007FFFFF) + 0x3F2AAAAB);
  const VF8 scale = As<VF8>(0x3F800000u - (As<VU8>(k) << 23));
  const VF8 f = MulAdd(zlo, scale, g - 1.0f);
  auto poly = [&](const auto& c) {
    constexpr int n = sizeof c / sizeof c[0];
    VF8 p = simd::Splat<VF8>(c[n - 1]);
    for (int i = n - 2; i >= 0; --i) p = MulAdd(p, f, simd::Splat<VF8>(c[i]));
    return p;
  };
  const VF8 p = kA11 ? poly(kA) : poly(kLa);
  const VF8 ln1f = MulAdd(p * f, f, f);
  const VF8 kb = __builtin_convertvector(k + (large & 31), VF8);
  return MulAdd(kb, simd::Splat<VF8>(0.693147182f), ln1f);
}
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// ln(1 + t + tlo) for a < 2^30, else ln(2a), at high accuracy: z = 1 + t with its low eight bits moved into z_lo
// (unless |t| < 2^-12), C = R 2^-E from the rounded reciprocal R of the significand, the table row of R and a
// cubic in u = z C - 1, every sum carried in two parts.
inline VF8 ArcLogHa8(VF8 t, VF8 tlo, VF8 a) {
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VI8 large = a >= 1073741824.0f;
  const VF8 hi = Max8(one, t), lo = Min8(one, t);
  const VF8 sum = hi + lo;
  const VI8 tiny = Keep8(t, 0x7FFFFFFFu) < F(0x39800000);
  const VF8 zsmall = Select8(tiny, sum, Keep8(sum, 0xFFFFFF00u));
  const VF8 z = Select8(large, a * F(0x30800000), zsmall);
  const VF8 zlo = Select8(large, simd::Splat<VF8>(0.0f), (hi - zsmall) + lo);
  const VF8 tl = Select8(large, simd::Splat<VF8>(0.0f), tlo);
  const VU8 zb = As<VU8>(z);
  const VF8 g = As<VF8>((zb & 0x007FFFFFu) | 0x3B800000u);
  const VF8 R = As<VF8>(_mm256_round_ps(As<__m256>(RcpEstimate(g)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  const VF8 C = R * As<VF8>(0x7B000000u - (zb & 0x7F800000u));
  const VI8 E = As<VI8>(zb >> 23) + (large & 31);
  const VF8 uhi = Fused(z, C, -one);
  const VF8 zc = zlo * C;
  const VF8 u = uhi + zc;
  const VF8 ulo = Fused(tl, C, zc - (u - uhi));
  alignas(32) uint32_t row[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(row),
                     _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(As<__m256>(R)) - _mm256_set1_epi32(128),
                                                       _mm256_setzero_si256()),
                                      _mm256_set1_epi32(128)));
  asm("" : "+m"(row));  // read back by eight scalar loads, not lane extraction
  VF8 Thi, Tlo;
  LogRows8(row, Thi, Tlo);
  const VF8 Ef = __builtin_convertvector(E, VF8);
  const VF8 H = Fused(Ef, Lanes8(0x3F317200), Thi);
  const VF8 S = H + u;
  const VF8 cubic = Fused(Fused(simd::Splat<VF8>(0.333337575f), u, simd::Splat<VF8>(-0.500003219f)), u * u, ulo);
  return S + ((Fused(Ef, Lanes8(0x35BFBE00), Tlo) + (u - (S - H))) + cubic);
}
#endif

}  // namespace quillon::QUILLON_CODE_NS::hyper
