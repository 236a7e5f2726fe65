// Vocabulary of the kernel sources shared by every family: bit views, constants from bit patterns, and the
// fused multiply-add that only the L9 kernels use. Include after vecmath/code.h.
#pragma once

#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_CODE_NS::vm {

template <class To, class From>
inline To As(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

constexpr float F(uint32_t bits) { return __builtin_bit_cast(float, bits); }
constexpr double D(uint64_t bits) { return __builtin_bit_cast(double, bits); }

// A value the compiler cannot see through: arithmetic on it happens at run time, under the caller's rounding mode
// and with its flags.
template <class T>
inline T Opaque(T v) {
  asm volatile("" : "+x"(v));
  return v;
}

// The square root of v > 0 at compile time (Newton's iteration to the fixed point), for building seed tables.
constexpr double ConstSqrt(double v) {
  double r = v;
  for (int i = 0; i < 60; ++i) r = 0.5 * (r + v / r);
  return r;
}

// Whether this code's kernels fuse the multiply-adds their formulas name (the L9 table only).
inline constexpr bool kFused = QUILLON_CODE == 5;

// a * b + c rounded once; only the L9 kernels call it.
template <class T>
inline T Fused(T a, T b, T c) {
#if QUILLON_CODE == 5
  return simd::Fma(a, b, c);
#else
  (void)a, (void)b, (void)c;
  __builtin_unreachable();
#endif
}

// a * b + c: fused in the L9 kernels, two roundings elsewhere.
template <class T>
inline T MulAdd(T a, T b, T c) {
  if constexpr (kFused) return Fused(a, b, c);
  return a * b + c;
}

// The processor's approximate reciprocal and reciprocal square root (relative error at most 1.5 2^-12).
template <class V>
inline V RcpEstimate(V v) {
  if constexpr (sizeof(V) == 32) {
#ifdef __AVX__
    return As<V>(_mm256_rcp_ps(As<__m256>(v)));
#endif
  } else {
    return As<V>(_mm_rcp_ps(As<__m128>(v)));
  }
}
template <class V>
inline V RsqrtEstimate(V v) {
  if constexpr (sizeof(V) == 32) {
#ifdef __AVX__
    return As<V>(_mm256_rsqrt_ps(As<__m256>(v)));
#endif
  } else {
    return As<V>(_mm_rsqrt_ps(As<__m128>(v)));
  }
}

}  // namespace quillon::QUILLON_CODE_NS::vm
