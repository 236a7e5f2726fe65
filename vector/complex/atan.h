// The single-precision arctangent of the phase kernels: reduction of a ratio t >= 0 to [0, 1], a rational
// approximation of atan on [0, 1] with reciprocal estimates refined by one Newton step, and the quadrant steps.
// Level-namespace content; include after frame/simd.h and vector/div/div_simd.h.
#pragma once

#include <cstdint>

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"

namespace quillon::QUILLON_LEVEL_NS::cx {

inline constexpr float kPi = 3.14159274f;        // 0x40490FDB
inline constexpr float kHalfPi = 1.57079637f;    // 0x3FC90FDB
inline constexpr float kQuarterPi = 0.785398185f;  // 0x3F490FDB
inline constexpr float kThreeQuarterPi = 2.35619450f;  // 0x4016CBE4
inline constexpr float kC1 = 1.12023401f, kC2 = 0.280504555f, kC3 = 0.00856118929f;
inline constexpr float kD1 = 1.45356715f, kD2 = 0.565030992f, kD3 = 0.0490175895f;

// r * (2 - x * r), r the estimate of 1/x: the refined reciprocal times m.
template <class T>
inline T Refined(T m, T x, T r) {
  return Rounded(m * r) * (2.0f - Rounded(x * r));
}
template <class VV>
inline VV RcpRefined(VV m, VV x) {
  const VV r = dv::Rcp(x);
  return Rounded(m * r) * (simd::Splat<VV>(2.0f) - Rounded(x * r));
}

// Numerator and denominator polynomials of the approximation at z = u*u.
template <class T>
inline void AtanPQ(T u, T& num, T& den) {
  const T z = Rounded(u * u);
  const T p = Rounded(Rounded(Rounded(Rounded(Rounded(kC3 * z) + kC2) * z) + kC1) * z) + 1.0f;
  const T q = Rounded(Rounded(Rounded(Rounded(Rounded(kD3 * z) + kD2) * z) + kD1) * z) + 1.0f;
  num = Rounded(u * p);
  den = q;
}

// The angle in [0, pi/2] whose tangent is t (t >= 0), all lanes on estimates.
template <class VV>
inline VV AtanRatio(VV t) {
  const VV one = simd::Splat<VV>(1.0f);
  const auto gt = t > one;
  VV u = t;
  if (dv::Any(gt)) {
    const VV r = dv::Rcp(t);
    u = dv::Select(gt, Rounded(r * (simd::Splat<VV>(2.0f) - Rounded(t * r))), t);
  }
  VV num, den;
  AtanPQ(u, num, den);
  const VV a = RcpRefined(num, den);
  return dv::Select(gt, simd::Splat<VV>(kHalfPi) - a, a);
}

// The same with true divisions (1/t and the quotient of the polynomials).
inline float AtanRatioDiv(float t) {
  const bool gt = t > 1.0f;
  const float u = gt ? 1.0f / t : t;
  float num, den;
  AtanPQ(u, num, den);
  const float a = num / den;
  return gt ? kHalfPi - a : a;
}

// pi - b where the real part is negative, then the sign bit of the imaginary part set into the result.
template <class VV>
inline VV Quadrant(VV b, VV x, VV y) {
  const VV c = dv::Select(x < VV{}, simd::Splat<VV>(kPi) - b, b);
  using M = dv::MaskOf<VV>;
  return dv::FromBits<VV>(dv::Bits(c) | (dv::Bits(y) & simd::Splat<M>(INT32_MIN)));
}

}  // namespace quillon::QUILLON_LEVEL_NS::cx
