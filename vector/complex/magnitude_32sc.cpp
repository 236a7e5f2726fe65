// Magnitude and squared magnitude of 32-bit integer complex values as 32-bit integers with a scale factor sf:
// results are x * 2^-sf rounded (magnitude) or truncated (squared magnitude), never negative, at most 2147483647.
// Scale factors below -30 give 0 for a zero element and 2147483647 for any other; above 32 (magnitude) or 63
// (squared magnitude) every result is 0.
//   Magnitude: the double-precision root of the double sum of squares (fused at l9). mx, e9 and l9 round by adding
//   0.5 and truncating (ties to even for sf >= 1, ties upward for sf <= 0); m7..y8 convert to nearest even with
//   the rounding field set to nearest for the call.
//   Squared magnitude: exact 64-bit integers at mx; the double sum of squares elsewhere.
#include "frame/level.h"
#include "frame/scale.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"
#include "vector/init/init.h"

#include <cmath>
#include <cstdint>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

inline void SaturateAll(const Complex32s* src, int32_t* dst, int len) {
  for (int i = 0; i < len; ++i) {
    const Complex32s z = cx::At(src, i);
    cx::Put(dst, i, (z.re == 0 && z.im == 0) ? 0 : INT32_MAX);
  }
}

inline double SumSquares(int32_t re, int32_t im) {
  const double r = re, i = im;
#if QUILLON_LEVEL >= QUILLON_L9
  return __builtin_fma(r, r, simd::Rounded(i * i));
#else
  return r * r + i * i;
#endif
}

// Rounding by adding 0.5 and truncating (mx, e9, l9).
inline int32_t RoundAdded(double x, int sf) {
  double y = x + 0.5;
  if (sf >= 1) {
    int32_t r = static_cast<int32_t>(y);
    if ((r & 1) != 0 && y == static_cast<double>(r)) --r;
    return r;
  }
  if (y > 2147483647.0) y = 2147483647.0;
  return static_cast<int32_t>(y);
}

void MagnitudeComputed(const Complex32s* src, int32_t* dst, int len, int sf) {
  const double scale = frame::ScaleMultiplier(sf);
  if constexpr (kLevel >= kM7 && kLevel <= kY8) {
    const uint32_t saved = dv::GetCsr();
    if ((saved & 0x6000u) != 0) dv::SetCsr(saved & ~0x6000u);
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(src, i);
      double x = dv::SqrtScalar(SumSquares(z.re, z.im)) * scale;
      if (sf <= 0 && x > 2147483647.0) x = 2147483647.0;
      cx::Put(dst, i, dv::CvtRoundScalar(x));
    }
    if ((saved & 0x6000u) != 0) dv::SetCsr((dv::GetCsr() & ~0x6000u) | (saved & 0x6000u));
  } else {
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(src, i);
      cx::Put(dst, i, RoundAdded(std::sqrt(SumSquares(z.re, z.im)) * scale, sf));
    }
  }
}

inline int32_t SquaredExact(int32_t re, int32_t im, int sf) {
  const uint64_t r = static_cast<uint64_t>(re < 0 ? -static_cast<int64_t>(re) : re);
  const uint64_t m = static_cast<uint64_t>(im < 0 ? -static_cast<int64_t>(im) : im);
  const uint64_t s = r * r + m * m;
  uint64_t v;
  if (sf == 0) {
    v = s;
  } else if (sf < 0) {
    if (s > INT32_MAX) return INT32_MAX;
    v = s << -sf;
  } else {
    v = s >> sf;
  }
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

inline int32_t SquaredDouble(int32_t re, int32_t im, double scale) {
  const double r = re, m = im;
  double v = (r * r + m * m) * scale;
  if (v > 2147483647.0) v = 2147483647.0;
  return static_cast<int32_t>(v);
}

}  // namespace

StatusCode tulsMagnitude_32sc_Sfs(const Complex32s* pSrc, int32_t* pDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (scaleFactor < -30) {
    SaturateAll(pSrc, pDst, len);
  } else if (scaleFactor > 32) {
    if constexpr (kLevel == kU8 || kLevel == kN8) ownsSet_32s_U8(0, pDst, len);
    else if constexpr (kLevel >= kM7 && kLevel <= kY8) tulsSet_32s(0, pDst, len);
    else for (int i = 0; i < len; ++i) cx::Put(pDst, i, 0);
  } else {
    MagnitudeComputed(pSrc, pDst, len, scaleFactor);
  }
  return tulStsNoErr;
}

StatusCode tulsMagSquared_32sc32s_Sfs(const Complex32s* pSrc, int32_t* pDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (scaleFactor < -30) {
    SaturateAll(pSrc, pDst, len);
    return tulStsNoErr;
  }
  if (scaleFactor > 63) return tulsZero_32f(reinterpret_cast<float*>(pDst), len);
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(pSrc, i);
      cx::Put(pDst, i, SquaredExact(z.re, z.im, scaleFactor));
    }
  } else {
    const double scale = frame::ScaleMultiplier(scaleFactor);
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(pSrc, i);
      cx::Put(pDst, i, SquaredDouble(z.re, z.im, scale));
    }
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
