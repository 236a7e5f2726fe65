// Helpers of the complex threshold kernels: four interleaved complex elements as a vector of real parts and a
// vector of imaginary parts (and back), and the test for single-precision values that carry no usable magnitude
// (zero, denormal or infinite; NaN is not among them). Level-namespace content; include after frame/level.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::thresh {

using F4 = simd::Vec<float, 16>;
using I4 = simd::Vec<int32_t, 16>;

// Every lane x (a broadcast the compiler keeps out of loops).
inline F4 Splat4(float x) { return reinterpret_cast<F4>(_mm_set1_ps(x)); }

// Elements z[0..3] split into (re0..re3) and (im0..im3).
inline void Split(const Complex32f* z, F4& re, F4& im) {
  F4 a, b;
  std::memcpy(&a, z, 16);
  std::memcpy(&b, z + 2, 16);
  re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

// The inverse of Split: z[k] = (re[k], im[k]).
inline void Join(Complex32f* z, F4 re, F4 im) {
  const F4 lo = __builtin_shufflevector(re, im, 0, 4, 1, 5);
  const F4 hi = __builtin_shufflevector(re, im, 2, 6, 3, 7);
  std::memcpy(z, &lo, 16);
  std::memcpy(z + 2, &hi, 16);
}

inline bool OutOfRange(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return (u & 0x7F800000u) == 0 || (u & 0x7FFFFFFFu) == 0x7F800000u;
}
inline I4 OutOfRange(F4 x) {
  const I4 u = reinterpret_cast<I4>(x);
  return ((u & 0x7F800000) == 0) | ((u & 0x7FFFFFFF) == 0x7F800000);
}

inline bool Any(I4 m) { return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0; }

// The squared magnitude from double-precision squares (exact products, one rounded sum).
inline double SquaredMagnitudeD(float re, float im) {
  return static_cast<double>(re) * re + static_cast<double>(im) * im;
}

}  // namespace quillon::QUILLON_LEVEL_NS::thresh
