// Polar to Cartesian conversion: real part = magnitude * cos(phase), imaginary part = magnitude * sin(phase).
// Floating point:
//   mx:      pairs of elements in double precision (reduction by pi, a degree-9 odd sine polynomial for the sine
//            and, on the distance to pi/2, for the cosine); a lone last element through sinf and cosf;
//   m7..l9:  single precision, reduction with a five-part split of pi, the same polynomial on the reduced angle
//            for the sine and on the distance to the nearest half-multiple of pi for the cosine; the control
//            register is reloaded on return with the denormal and underflow flags cleared.
// Integer (phases with a given number of fraction bits):
//   mx:      double-precision cos and sin, products truncated toward zero;
//   m7..l9:  double precision with a four-part split of pi and a degree-13 polynomial, products rounded in the
//            caller's rounding mode.
// An integer product beyond the 32-bit range (only a magnitude of -2147483648 gives one) saturates.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::Rounded;
using cx::V;
using IV = simd::IntLanes<V>;

// ---- single precision, m7..l9 ----------------------------------------------------------------------------------
constexpr float kInvPiF = 0.318309873f;  // 0x3EA2F983
constexpr float kF1 = -0.166666657f, kF2 = 0.00833321549f, kF3 = -0.000198206646f, kF4 = 2.6300338e-06f;
constexpr float kSplit[5] = {3.140625f, 0.0009675025939941406f, 1.5099067240953445e-07f, 5.115907697472721e-12f,
                             1.078060505991553e-14f};

template <class T>
inline T Reduce(T x, T n) {
  T r = x;
  for (float c : kSplit) r = Rounded(r - Rounded(n * c));
  return r;
}
template <class T>
inline T SinPoly(T r) {
  const T z = Rounded(r * r);
  const T p = Rounded(Rounded(Rounded(Rounded(Rounded(kF4 * z) + kF3) * z) + kF2) * z) + kF1;
  return r + Rounded(p * Rounded(z * r));
}

template <class VV>
inline simd::IntLanes<VV> Truncate(VV q) {
  using I = simd::IntLanes<VV>;
  if constexpr (sizeof(VV) == 32) {
#if QUILLON_LEVEL >= QUILLON_E9
    return reinterpret_cast<I>(_mm256_cvttps_epi32(reinterpret_cast<__m256>(q)));
#endif
  } else {
    return reinterpret_cast<I>(_mm_cvttps_epi32(reinterpret_cast<__m128>(q)));
  }
}

// Sine and cosine of the lanes; the parity of the nearest multiple of pi flips both.
inline void SinCosLanes(V phase, V& sine, V& cosine) {
  using M = dv::MaskOf<V>;
  const V q = Rounded(phase * kInvPiF);
  const IV n = dv::CvtRound(q);
  const M sign = dv::Bits(phase) & simd::Splat<M>(INT32_MIN);
  const V h = dv::FromBits<V>(dv::Bits(Rounded(dv::Abs(__builtin_convertvector(Truncate(q), V)) + 0.5f)) | sign);
  const V r = Reduce(phase, __builtin_convertvector(n, V));
  const V v = dv::Abs(Reduce(phase, h));
  const M odd = (reinterpret_cast<M>(n) & 1) << 31;
  sine = dv::FromBits<V>(dv::Bits(SinPoly(r)) ^ odd);
  cosine = dv::FromBits<V>(dv::Bits(SinPoly(v)) ^ odd);
}

// Saves the control register and reloads it on return with the denormal and underflow flags cleared.
struct PolarCsrGuard {
  uint32_t saved = dv::GetCsr();
  ~PolarCsrGuard() { dv::SetCsr(saved & 0xFFEDu); }
};

// re/im receive the parts (kInterleaved: re receives the pairs and im is unused).
template <bool kInterleaved>
void PolarLanes(const float* magn, const float* phase, float* re, float* im, int len) {
  PolarCsrGuard guard;
  auto put = [&](int at, V m, V ph, int n) {
    V s, c;
    SinCosLanes(ph, s, c);
    const V cr = Rounded(c * m), si = Rounded(s * m);
    if constexpr (kInterleaved) {
      if (n == kL) {
        cx::StorePairs(re + 2 * at, cr, si);
      } else {
        alignas(32) float out[2 * kL];
        cx::StorePairs(out, cr, si);
        std::memcpy(re + 2 * at, out, sizeof(float) * 2 * static_cast<size_t>(n));
      }
    } else if (n == kL) {
      simd::Store(re + at, cr);
      simd::Store(im + at, si);
    } else {
      dv::StorePart(re + at, cr, n);
      dv::StorePart(im + at, si, n);
    }
  };
  int i = 0;
  for (; len - i >= kL; i += kL) put(i, simd::Load<V>(magn + i), simd::Load<V>(phase + i), kL);
  if (i < len) {
    const int n = len - i;
    put(i, dv::LoadPart<V>(magn + i, n, 0.0f), dv::LoadPart<V>(phase + i, n, 1.0f), n);
  }
}

// ---- double precision, mx ----------------------------------------------------------------------------------------
constexpr double kInvPiD = 0.3183098861837907;
constexpr double kPiD = 3.141592653589793;
constexpr double kHalfPiD = 1.5707963267948966;
constexpr double kD1 = -0.16666665094466732, kD2 = 0.008333215738643764, kD3 = -0.00019820663968799938,
                 kD4 = 2.630033909762885e-06;

inline double PolyD(double z) { return ((kD4 * z + kD3) * z + kD2) * z + kD1; }
inline float FlipIf(float x, bool odd) { return odd ? FromBits(Bits(x) ^ 0x80000000u) : x; }

inline void GenericPair(float magn, float phase, float* re, float* im) {
  const double p = phase;
  const int32_t k = _mm_cvttsd_si32(_mm_set_sd(p * kInvPiD));
  double r = p - static_cast<double>(k) * kPiD;
  const double s = (Bits(phase) >> 31) != 0 ? -1.0 : 1.0;
  float f = 1.0f;
  if (std::fabs(r) > kHalfPiD) {
    r = s * kPiD - r;
    f = -1.0f;
  }
  const double z = r * r;
  const float sine = FlipIf(static_cast<float>(r + (z * PolyD(z)) * r), (k & 1) != 0);
  const double u = std::fabs(s * kHalfPiD - r);
  const double w = u * u;
  const float cosine = FlipIf(static_cast<float>(u + (u * w) * PolyD(w)), (k & 1) != 0);
  cx::Put(im, 0, sine * magn);
  cx::Put(re, 0, (cosine * magn) * f);
}

// Pairs through the polynomial, a lone last element through sinf and cosf; the parts go to re[k * step] and
// im[k * step].
void GenericPolar(const float* magn, const float* phase, float* re, float* im, int step, int len) {
  int i = 0;
  for (; len - i >= 2; i += 2) {
    GenericPair(cx::At(magn, i), cx::At(phase, i), re + i * step, im + i * step);
    GenericPair(cx::At(magn, i + 1), cx::At(phase, i + 1), re + (i + 1) * step, im + (i + 1) * step);
  }
  if (i < len) {
    const float p = cx::At(phase, i), m = cx::At(magn, i);
    cx::Put(im, i * step, std::sin(p) * m);
    cx::Put(re, i * step, std::cos(p) * m);
  }
}

// ---- integer form --------------------------------------------------------------------------------------------
constexpr double kP[4] = {3.1416015625, -8.908910103855305e-06, -1.0290623181466755e-13, -1.9063251810592923e-22};
constexpr double kS1 = -0.166666666666295, kS2 = 0.00833333332890696, kS3 = -0.00019841268277096034,
                 kS4 = 2.7557084648883274e-06, kS5 = -2.5035221562081587e-08, kS6 = 1.5480440752568836e-10;

using VL = simd::Vec<int64_t, 16>;

inline VD2 ReduceD(VD2 x, VD2 n) {
  VD2 r = x;
  for (double c : kP) r = Rounded(r - Rounded(n * c));
  return r;
}
inline VD2 SinPolyD(VD2 r) {
  const VD2 z = Rounded(r * r);
  VD2 p = Rounded(kS6 * z);
  for (double c : {kS5, kS4, kS3, kS2}) p = Rounded(Rounded(p + c) * z);
  p = p + kS1;
  return r + Rounded(p * Rounded(z * r));
}

// The product converted by the caller's rounding mode (or truncated); a positive product beyond the 32-bit range
// saturates to 2147483647 (the conversion instruction alone would give -2147483648).
inline int32_t RoundSat(double x) {
  const int32_t r = dv::CvtRoundScalar(x);
  return r == INT32_MIN && x > 0 ? INT32_MAX : r;
}
inline int32_t TruncSat(double x) {
  const int32_t r = _mm_cvttsd_si32(_mm_set_sd(x));
  return r == INT32_MIN && x > 0 ? INT32_MAX : r;
}

void PolarInt(const int32_t* magn, const int32_t* phase, Complex32s* dst, const float* pScale, int len) {
  const double scale = *pScale;
  auto two = [&](int i, int n) {
    VD2 x = {static_cast<double>(cx::At(phase, i)), n > 1 ? static_cast<double>(cx::At(phase, i + 1)) : 0.0};
    x = Rounded(x * scale);
    const VD2 q = Rounded(x * kInvPiD);
    const __m128i ni = _mm_cvtpd_epi32(reinterpret_cast<__m128d>(q));
    const __m128i ti = _mm_cvttpd_epi32(reinterpret_cast<__m128d>(q));
    const VD2 n2 = reinterpret_cast<VD2>(_mm_cvtepi32_pd(ni));
    const VD2 t2 = reinterpret_cast<VD2>(_mm_cvtepi32_pd(ti));
    const VL sign = reinterpret_cast<VL>(x) & INT64_MIN;
    const VD2 h = reinterpret_cast<VD2>(reinterpret_cast<VL>(Rounded(dv::Abs(t2) + 0.5)) | sign);
    const VD2 r = ReduceD(x, n2);
    const VD2 v = dv::Abs(ReduceD(x, h));
    VD2 s = SinPolyD(r), c = SinPolyD(v);
    for (int k = 0; k < n; ++k) {
      const int32_t nk = _mm_cvtsi128_si32(k == 0 ? ni : _mm_srli_si128(ni, 4));
      double sk = s[k], ck = c[k];
      if ((nk & 1) != 0) {
        sk = -sk;
        ck = -ck;
      }
      const double m = cx::At(magn, i + k);
      cx::Put(dst, i + k, Complex32s{RoundSat(Rounded(ck * m)), RoundSat(Rounded(sk * m))});
    }
  };
  int i = 0;
  for (; len - i >= 2; i += 2) two(i, 2);
  if (i < len) two(i, 1);
}

}  // namespace

StatusCode tulsPolarToCart_32f(const float* pSrcMagn, const float* pSrcPhase, float* pDstRe, float* pDstIm, int len) {
  if (pSrcMagn == nullptr || pSrcPhase == nullptr || pDstRe == nullptr || pDstIm == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) GenericPolar(pSrcMagn, pSrcPhase, pDstRe, pDstIm, 1, len);
  else PolarLanes<false>(pSrcMagn, pSrcPhase, pDstRe, pDstIm, len);
  return tulStsNoErr;
}

StatusCode tulsPolarToCart_32fc(const float* pSrcMagn, const float* pSrcPhase, Complex32f* pDst, int len) {
  if (pSrcMagn == nullptr || pSrcPhase == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  float* d = reinterpret_cast<float*>(pDst);
  if constexpr (kLevel == kMX) GenericPolar(pSrcMagn, pSrcPhase, d, d + 1, 2, len);
  else PolarLanes<true>(pSrcMagn, pSrcPhase, d, nullptr, len);
  return tulStsNoErr;
}

StatusCode tulsPolarToCart_32sc(const int32_t* pSrcMagn, const int32_t* pSrcPhase, int phaseFixedPoint,
                                Complex32s* pDst, int len) {
  if (pDst == nullptr || pSrcMagn == nullptr || pSrcPhase == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (phaseFixedPoint < 0 || phaseFixedPoint > 31) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    const double scale = std::ldexp(1.0, -phaseFixedPoint);
    for (int i = 0; i < len; ++i) {
      const double x = cx::At(pSrcPhase, i) * scale;
      const double m = cx::At(pSrcMagn, i);
      cx::Put(pDst, i, Complex32s{TruncSat(std::cos(x) * m), TruncSat(std::sin(x) * m)});
    }
  } else {
    const float scale = std::ldexp(1.0f, -phaseFixedPoint);
    PolarInt(pSrcMagn, pSrcPhase, pDst, &scale, len);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
