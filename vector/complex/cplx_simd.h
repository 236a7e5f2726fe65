// Lane helpers of the complex and polar kernels: the level's float vector, parts of interleaved complex data, sums
// of squares in the separate and the fused form. Level-namespace content; include after frame/simd.h.
#pragma once

#include <cstdint>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::cx {

using V = simd::Vec<float>;
inline constexpr int kL = simd::kLanes<V>;
using IL = simd::IntLanes<V>;

// A value the compiler must treat as already rounded: at l9 it would otherwise be free to merge a product with the
// sum that consumes it into one fused operation when it vectorises.
template <class T>
inline T Opaque(T x) {
#if QUILLON_LEVEL >= 6
  asm("" : "+x"(x));
#endif
  return x;
}

// Lane indices that pick the even (real, odd = 0) or odd (imaginary, odd = 1) floats of two vectors of pairs.
template <class VV = V>
constexpr simd::IntLanes<VV> PartIndex(int odd) {
  simd::IntLanes<VV> m{};
  for (int i = 0; i < simd::kLanes<VV>; ++i) m[i] = 2 * i + odd;
  return m;
}

// Lane indices that interleave the low (half = 0) or high (half = 1) halves of two vectors.
template <class VV = V>
constexpr simd::IntLanes<VV> JoinIndex(int half) {
  constexpr int n = simd::kLanes<VV>;
  simd::IntLanes<VV> m{};
  for (int i = 0; i < n / 2; ++i) {
    m[2 * i] = half * n / 2 + i;
    m[2 * i + 1] = n + half * n / 2 + i;
  }
  return m;
}

// Stores the pairs (a[k], b[k]) of two vectors at p (two vectors of interleaved pairs).
template <class VV = V>
inline void StorePairs(float* p, VV a, VV b) {
  simd::Store(p, __builtin_shuffle(a, b, JoinIndex<VV>(0)));
  simd::Store(p + simd::kLanes<VV>, __builtin_shuffle(a, b, JoinIndex<VV>(1)));
}

// Real and imaginary parts of the kLanes complex elements at p (two vectors of interleaved pairs).
template <class VV = V>
inline void LoadParts(const float* p, VV& re, VV& im) {
  constexpr int n = simd::kLanes<VV>;
  const VV a = simd::Load<VV>(p), b = simd::Load<VV>(p + n);
  re = __builtin_shuffle(a, b, PartIndex<VV>(0));
  im = __builtin_shuffle(a, b, PartIndex<VV>(1));
}

// re*re + im*im with both squares rounded, then the sum rounded.
template <class T>
inline T SumSquares(T re, T im) {
  return Opaque(re * re) + Opaque(im * im);
}

#if QUILLON_LEVEL >= 6
// im*im rounded, then re*re + im*im rounded once.
template <class T>
inline T FusedSumSquares(T re, T im) {
  return simd::Fma(re, re, Opaque(im * im));
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::cx
