// Phase of 32-bit integer complex values as scaled integers: the phase in radians times 2^-scaleFactor, rounded
// and saturated to 32 bits. The road depends on the scale factor (sf) and the level:
//   sf >= 2:                    every result 0;
//   mx, -19 <= sf <= 1:         single precision through atan2, rounded half away from zero;
//   m7..l9, sf = 0:             a first-order approximation (pi/2) * |y| / (|x| + |y|) mirrored into the quadrants
//                               on a refined reciprocal estimate, rounded in the caller's rounding mode;
//   m7..l9, -20 <= sf <= 1:     the rational arctangent of the float phase kernels, rounded in the caller's mode;
//   otherwise (sf <= -20 at mx, sf <= -21 elsewhere): double precision through atan2, half away from zero,
//                               saturated.
// The approximation kernels clear the invalid-operation, denormal and underflow flags when the invalid-operation or
// the denormal flag is set on their return.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/atan.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"

#include <cmath>
#include <cstdint>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::V;
using IV = simd::IntLanes<V>;

// The parts of kL elements at p, as 32-bit integer lanes.
inline void LoadIntParts(const Complex32s* p, IV& x, IV& y) {
  V re, im;
  cx::LoadParts(reinterpret_cast<const float*>(p), re, im);
  x = reinterpret_cast<IV>(re);
  y = reinterpret_cast<IV>(im);
}

inline void ClearKernelFlags() {
  const uint32_t c = dv::GetCsr();
  if ((c & 0x3u) != 0) dv::SetCsr(c & ~0x13u);
}

// ---- scale factor 0 ----------------------------------------------------------------------------------------------
inline IV UnscaledLanes(IV xi, IV yi) {
  const auto marked = xi == IV{};
  const V x = __builtin_convertvector(dv::Select(marked, simd::Splat<IV>(-1), xi), V);
  const V y = __builtin_convertvector(yi, V);
  const V ax = dv::Abs(x), ay = dv::Abs(y);
  const V e = ay + 1.0e-10f;
  const V d = ax + e;
  const auto neg = x < V{};
  const V n = dv::Select(neg, -(ax - e), ax - e);
  const V q = cx::RcpRefined(n, d);
  const V b = dv::Select(neg, simd::Splat<V>(cx::kThreeQuarterPi), simd::Splat<V>(cx::kQuarterPi));
  V v = b - cx::Rounded(cx::kQuarterPi * q);
  v = dv::Select(y < V{}, -v, v);
  const IV r = dv::CvtRound(v);
  const IV axis = dv::Select(yi == IV{}, IV{}, dv::Select(yi < IV{}, simd::Splat<IV>(-2), simd::Splat<IV>(2)));
  return dv::Select(marked, axis, r);
}

inline int32_t UnscaledOne(int32_t xi, int32_t yi) {
  if (xi == 0) return yi == 0 ? 0 : (yi < 0 ? -2 : 2);
  const float x = static_cast<float>(xi), y = static_cast<float>(yi);
  const float ax = __builtin_fabsf(x), ay = __builtin_fabsf(y);
  const float e = ay + 1.0e-10f;
  const float d = ax + e;
  const float n = x < 0 ? -(ax - e) : ax - e;
  const float q = cx::Refined(n, d, dv::RcpScalar(d));
  float v = (x < 0 ? cx::kThreeQuarterPi : cx::kQuarterPi) - cx::Rounded(cx::kQuarterPi * q);
  if (y < 0) v = -v;
  return dv::CvtRoundScalar(v);
}

void PhaseUnscaled(const Complex32s* src, int32_t* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    IV x, y;
    LoadIntParts(src + i, x, y);
    simd::Store(dst + i, UnscaledLanes(x, y));
  }
  for (; i < len; ++i) {
    const Complex32s z = cx::At(src, i);
    cx::Put(dst, i, UnscaledOne(z.re, z.im));
  }
  ClearKernelFlags();
}

// ---- scale factors -20 to 1 other than 0 ----------------------------------------------------------------------
inline IV ScaledLanes(IV xi, IV yi, float s) {
  const auto marked = xi == IV{};
  const V x = __builtin_convertvector(dv::Select(marked, simd::Splat<IV>(-1), xi), V);
  const V y = __builtin_convertvector(yi, V);
  const V t = cx::RcpRefined(dv::Abs(y), dv::Abs(x));
  const V c = cx::Quadrant(cx::AtanRatio(t), x, y);
  const IV r = dv::CvtRound(cx::Rounded(c * s));
  const float axis = cx::kHalfPi * s;
  const IV onAxis = dv::CvtRound(dv::Select(y < V{}, simd::Splat<V>(-axis), simd::Splat<V>(axis)));
  return dv::Select(marked, dv::Select(yi == IV{}, IV{}, onAxis), r);
}

inline int32_t ScaledOne(int32_t xi, int32_t yi, float s) {
  if (xi == 0) return yi == 0 ? 0 : dv::CvtRoundScalar(yi < 0 ? -(cx::kHalfPi * s) : cx::kHalfPi * s);
  const float x = static_cast<float>(xi), y = static_cast<float>(yi);
  const float t = cx::Rounded(1.0f / __builtin_fabsf(x)) * __builtin_fabsf(y);
  float c = cx::AtanRatioDiv(t);
  if (x < 0) c = cx::kPi - c;
  if (y < 0) c = -c;
  return dv::CvtRoundScalar(cx::Rounded(c * s));
}

void PhaseScaled(const Complex32s* src, int32_t* dst, int len, const float* pScale) {
  const float s = *pScale;
  int i = 0;
  for (; len - i >= kL; i += kL) {
    IV x, y;
    LoadIntParts(src + i, x, y);
    simd::Store(dst + i, ScaledLanes(x, y, s));
  }
  for (; i < len; ++i) {
    const Complex32s z = cx::At(src, i);
    cx::Put(dst, i, ScaledOne(z.re, z.im, s));
  }
  ClearKernelFlags();
}

// ---- roads through atan2 ---------------------------------------------------------------------------------------
int32_t DoublePhase(int32_t x, int32_t y, double s) {
  const double phase = std::atan2(static_cast<double>(y), static_cast<double>(x));
  if (phase == 0.0) return 0;
  const double w = phase * s;
  const double r = w >= 0 ? w + 0.5 : w - 0.5;
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t SinglePhase(int32_t x, int32_t y, float s) {
  const double xf = static_cast<float>(x), yf = static_cast<float>(y);
  const float w = static_cast<float>(std::atan2(yf, xf) * static_cast<double>(s));
  return static_cast<int32_t>(w >= 0 ? w + 0.5f : w - 0.5f);
}

}  // namespace

StatusCode tulsPhase_32sc_Sfs(const Complex32s* pSrc, int32_t* pDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (scaleFactor >= 2) {
    for (int i = 0; i < len; ++i) cx::Put(pDst, i, 0);
    return tulStsNoErr;
  }
  const int lowest = kLevel == kMX ? -19 : -20;
  const double s = std::pow(2.0, -static_cast<double>(scaleFactor));
  if (scaleFactor < lowest) {
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(pSrc, i);
      cx::Put(pDst, i, DoublePhase(z.re, z.im, s));
    }
  } else if constexpr (kLevel == kMX) {
    const float sf = static_cast<float>(s);
    for (int i = 0; i < len; ++i) {
      const Complex32s z = cx::At(pSrc, i);
      cx::Put(pDst, i, SinglePhase(z.re, z.im, sf));
    }
  } else if (scaleFactor == 0) {
    PhaseUnscaled(pSrc, pDst, len);
  } else {
    const float sf = static_cast<float>(s);
    PhaseScaled(pSrc, pDst, len, &sf);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
