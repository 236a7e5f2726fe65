// Helpers of the complex threshold kernels: groups of interleaved complex elements as a vector of real parts and a
// vector of imaginary parts (and back), the estimate instructions at either vector width, and the test for
// single-precision values that carry no usable magnitude (zero, denormal or infinite; NaN is not among them).
// Level-namespace content; include after frame/level.h.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::thresh {

using F4 = simd::Vec<float, 16>;
using I4 = simd::Vec<int32_t, 16>;

// Complex elements per group: eight in 256-bit vectors from e9 (AVX) on, else four.
inline constexpr int kGroup = kLevel >= kE9 ? 8 : 4;
using FC = simd::Vec<float, 4 * kGroup>;
using IC = simd::Vec<int32_t, 4 * kGroup>;

// Every lane x (a broadcast the compiler keeps out of loops).
template <class V>
inline V Splat(float x) {
  if constexpr (sizeof(V) == 32) return reinterpret_cast<V>(_mm256_set1_ps(x));
  else return reinterpret_cast<V>(_mm_set1_ps(x));
}

// The processor's reciprocal and reciprocal-square-root estimates, lane by lane (the same per lane at both widths).
template <class V>
inline V Rcp(V x) {
  if constexpr (sizeof(V) == 32) return reinterpret_cast<V>(_mm256_rcp_ps(reinterpret_cast<__m256>(x)));
  else return reinterpret_cast<V>(_mm_rcp_ps(reinterpret_cast<__m128>(x)));
}
template <class V>
inline V Rsqrt(V x) {
  if constexpr (sizeof(V) == 32) return reinterpret_cast<V>(_mm256_rsqrt_ps(reinterpret_cast<__m256>(x)));
  else return reinterpret_cast<V>(_mm_rsqrt_ps(reinterpret_cast<__m128>(x)));
}

// Whether any lane of a mask is set.
template <class M>
inline bool Any(M m) {
  if constexpr (sizeof(M) == 32) return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) != 0;
  else return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0;
}

// Elements z[0 .. lanes-1] split into their real parts and their imaginary parts.
template <class V>
inline void Split(const Complex32f* z, V& re, V& im) {
  V a, b;
  std::memcpy(&a, z, sizeof a);
  std::memcpy(&b, z + sizeof(V) / 8, sizeof b);
  if constexpr (sizeof(V) == 32) {
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
  } else {
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
  }
}

// The inverse of Split: z[k] = (re[k], im[k]).
template <class V>
inline void Join(Complex32f* z, V re, V im) {
  V lo, hi;
  if constexpr (sizeof(V) == 32) {
    lo = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
    hi = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
  } else {
    lo = __builtin_shufflevector(re, im, 0, 4, 1, 5);
    hi = __builtin_shufflevector(re, im, 2, 6, 3, 7);
  }
  std::memcpy(z, &lo, sizeof lo);
  std::memcpy(z + sizeof(V) / 8, &hi, sizeof hi);
}

inline bool OutOfRange(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return (u & 0x7F800000u) == 0 || (u & 0x7FFFFFFFu) == 0x7F800000u;
}
inline IC OutOfRangeLanes(FC x) {
  const IC u = reinterpret_cast<IC>(x);
  return ((u & 0x7F800000) == 0) | ((u & 0x7FFFFFFF) == 0x7F800000);
}

// The squared magnitude from double-precision squares (exact products, one rounded sum).
inline double SquaredMagnitudeD(float re, float im) {
  return static_cast<double>(re) * re + static_cast<double>(im) * im;
}

// The squared magnitude a clamp decides on, given the single-precision m = re*re + im*im: m itself (widened) while
// it measures the magnitude, the double-precision square where m, or the single-precision square of the level
// (`levelOutOfRange`), is zero, denormal or infinite. mx squares its level exactly and passes false.
inline double DecisionSquare(float re, float im, float m, bool levelOutOfRange) {
  return levelOutOfRange || OutOfRange(m) ? SquaredMagnitudeD(re, im) : m;
}

}  // namespace quillon::QUILLON_LEVEL_NS::thresh
