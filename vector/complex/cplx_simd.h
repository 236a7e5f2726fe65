// Lane helpers of the complex and polar kernels: the level's float vector, parts of interleaved complex data, sums
// of squares in the separate and the fused form. Level-namespace content; include after frame/simd.h.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::cx {

using V = simd::Vec<float>;
inline constexpr int kL = simd::kLanes<V>;
using IL = simd::IntLanes<V>;

using simd::Rounded;

// Element i of an array that need not be aligned to its element size (callers may pass any address).
template <class T>
inline T At(const T* p, std::ptrdiff_t i) {
  T v;
  std::memcpy(&v, p + i, sizeof v);
  return v;
}
template <class T>
inline void Put(T* p, std::ptrdiff_t i, T v) {
  std::memcpy(p + i, &v, sizeof v);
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

#if QUILLON_LEVEL == QUILLON_E9
// The 16 floats at p as A = (p0..p3 | p8..p11) and B = (p4..p7 | p12..p15): an in-lane pair shuffle of A and B then
// gives the even or the odd floats in element order.
inline void LoadSplitHalves(const float* p, simd::Vec<float, 32>& a, simd::Vec<float, 32>& b) {
  a = reinterpret_cast<simd::Vec<float, 32>>(
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 8), 1));
  b = reinterpret_cast<simd::Vec<float, 32>>(
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 12), 1));
}
#endif
#if QUILLON_LEVEL >= QUILLON_E9
inline constexpr simd::IntLanes<simd::Vec<float, 32>> kEvenInLane = {0, 2, 8, 10, 4, 6, 12, 14};
inline constexpr simd::IntLanes<simd::Vec<float, 32>> kOddInLane = {1, 3, 9, 11, 5, 7, 13, 15};
#endif
#if QUILLON_LEVEL >= QUILLON_L9
// 64-bit quarters in the order (0, 2, 1, 3): puts an in-lane pair shuffle of two whole vectors into element order
// (cheaper than the split loads where the data comes from the second-level cache).
inline simd::Vec<float, 32> Order64(simd::Vec<float, 32> v) {
  return reinterpret_cast<simd::Vec<float, 32>>(_mm256_permute4x64_pd(reinterpret_cast<__m256d>(v), 0xD8));
}
#endif

// Real and imaginary parts of the kLanes complex elements at p (two vectors of interleaved pairs).
template <class VV = V>
inline void LoadParts(const float* p, VV& re, VV& im) {
#if QUILLON_LEVEL >= QUILLON_L9
  if constexpr (sizeof(VV) == 32) {
    const VV a = simd::Load<VV>(p), b = Rounded(simd::Load<VV>(p + 8));  // b loaded once, not per shuffle
    re = Order64(__builtin_shuffle(a, b, kEvenInLane));
    im = Order64(__builtin_shuffle(a, b, kOddInLane));
    return;
  }
#elif QUILLON_LEVEL >= QUILLON_E9
  if constexpr (sizeof(VV) == 32) {
    VV a, b;
    LoadSplitHalves(p, a, b);
    re = __builtin_shuffle(a, b, kEvenInLane);
    im = __builtin_shuffle(a, b, kOddInLane);
    return;
  }
#endif
  constexpr int n = simd::kLanes<VV>;
  const VV a = simd::Load<VV>(p), b = simd::Load<VV>(p + n);
  re = __builtin_shuffle(a, b, PartIndex<VV>(0));
  im = __builtin_shuffle(a, b, PartIndex<VV>(1));
}

// re*re + im*im with both squares rounded, then the sum rounded.
template <class T>
inline T SumSquares(T re, T im) {
  return Rounded(re * re) + Rounded(im * im);
}

#if QUILLON_LEVEL >= QUILLON_L9
// im*im rounded, then re*re + im*im rounded once.
template <class T>
inline T FusedSumSquares(T re, T im) {
  return simd::Fma(re, re, Rounded(im * im));
}
#endif

// The separately rounded sums of squares of the kLanes complex elements at p.
template <class VV = V>
inline VV LoadSumSquares(const float* p) {
#if QUILLON_LEVEL >= QUILLON_L9
  if constexpr (sizeof(VV) == 32) {
    const VV a = simd::Load<VV>(p), b = simd::Load<VV>(p + 8);
    const VV a2 = Rounded(a * a), b2 = Rounded(b * b);
    return Order64(__builtin_shuffle(a2, b2, kEvenInLane) + __builtin_shuffle(a2, b2, kOddInLane));
  }
#elif QUILLON_LEVEL >= QUILLON_E9
  if constexpr (sizeof(VV) == 32) {
    VV a, b;
    LoadSplitHalves(p, a, b);
    const VV a2 = Rounded(a * a), b2 = Rounded(b * b);
    return __builtin_shuffle(a2, b2, kEvenInLane) + __builtin_shuffle(a2, b2, kOddInLane);
  }
#endif
  VV re, im;
  LoadParts(p, re, im);
  return SumSquares(re, im);
}

}  // namespace quillon::QUILLON_LEVEL_NS::cx
