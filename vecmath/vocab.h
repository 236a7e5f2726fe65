// Vocabulary of the kernel sources shared by every family: constants from bit patterns and the fused
// multiply-add that only the L9 kernels use (the bit views are frame/simd.h's). Include after vecmath/code.h.
#pragma once

#include <cstring>
#include <type_traits>

#include "frame/simd.h"

namespace quillon::QUILLON_CODE_NS::vm {

constexpr float F(uint32_t bits) { return __builtin_bit_cast(float, bits); }
constexpr double D(uint64_t bits) { return __builtin_bit_cast(double, bits); }

// The 32-bit integer lanes of a float vector V, as wide as V: unsigned and signed.
template <class V>
using UOf = simd::Vec<uint32_t, sizeof(V)>;
template <class V>
using IOf = simd::Vec<int32_t, sizeof(V)>;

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
inline constexpr bool kFused = QUILLON_CODE == QUILLON_CODE_L9;

// a * b + c rounded once; only the L9 kernels call it.
template <class T>
inline T Fused(T a, T b, T c) {
#if QUILLON_CODE == QUILLON_CODE_L9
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

// a + b and a * b with the operands in a fixed order, for the steps whose NaN matters: where both operands are NaNs
// the processor returns the first source operand's (`a`), quieted, and the compiler would be free to swap the
// operands of a plain + or *. (No such rule holds for the fused multiply-add: which of its NaN operands comes out
// differs between processor makers.)
template <class V>
inline V AddFirst(V a, V b) {
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(a[0])>, float>, "float lanes");
#ifdef __AVX__
  asm("vaddps %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
#else
  asm("addps %1, %0" : "+x"(a) : "x"(b));
#endif
  return a;
}
template <class V>
inline V MulFirst(V a, V b) {
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(a[0])>, float>, "float lanes");
#ifdef __AVX__
  asm("vmulps %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
#else
  asm("mulps %1, %0" : "+x"(a) : "x"(b));
#endif
  return a;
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
