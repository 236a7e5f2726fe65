// Lane helpers of the division, square-root and related kernels: estimates, exact roots, masks, partial loads and
// stores, rounding conversions and the SSE control register. Level-namespace content; include after frame/simd.h.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::dv {

using simd::Vec;
template <int B>
using VF = Vec<float, B>;
template <int B>
using VI = Vec<int32_t, B>;
template <int B>
using VD = Vec<double, B>;
template <int B>
using VL = Vec<int64_t, B>;

template <class V>
using Lane = std::remove_cv_t<std::remove_reference_t<decltype(V{}[0])>>;
template <class V>
using MaskOf = typename simd::VecOf<std::conditional_t<sizeof(Lane<V>) == 8, int64_t, int32_t>, sizeof(V)>::type;
template <class V>
inline constexpr int kN = simd::kLanes<V>;

// ---- bit views (of vectors; a scalar's are frame/simd.h's Bits and FromBits) ----------------------------------
template <class V>
inline MaskOf<V> Bits(V v) { return reinterpret_cast<MaskOf<V>>(v); }
template <class V, class M>
inline V FromBits(M m) { return reinterpret_cast<V>(m); }

template <class V>
inline V Abs(V v) {
  using M = MaskOf<V>;
  using L = Lane<M>;
  return FromBits<V>(Bits(v) & simd::Splat<M>(static_cast<L>(~(L{1} << (sizeof(L) * 8 - 1)))));
}
// Lane-wise select: m ? a : b, with m a comparison mask.
template <class V, class M>
inline V Select(M m, V a, V b) { return FromBits<V>((Bits(a) & m) | (Bits(b) & ~m)); }

// Sign bits of the mask lanes, one bit per lane.
template <class M>
inline int MoveMask(M m) {
  if constexpr (sizeof(Lane<M>) == 4 && sizeof(M) == 16) return _mm_movemask_ps(reinterpret_cast<__m128>(m));
  else if constexpr (sizeof(Lane<M>) == 8 && sizeof(M) == 16) return _mm_movemask_pd(reinterpret_cast<__m128d>(m));
#if QUILLON_LEVEL >= QUILLON_E9
  else if constexpr (sizeof(Lane<M>) == 4) return _mm256_movemask_ps(reinterpret_cast<__m256>(m));
  else return _mm256_movemask_pd(reinterpret_cast<__m256d>(m));
#else
  else {
    int r = 0;
    for (int i = 0; i < kN<M>; ++i) r |= (m[i] < 0 ? 1 : 0) << i;
    return r;
  }
#endif
}
template <class M>
inline bool Any(M m) { return MoveMask(m) != 0; }

// ---- estimates and exact roots -------------------------------------------------------------------------------
template <class V>
inline V Rcp(V x) {
  if constexpr (sizeof(V) == 16) return reinterpret_cast<V>(_mm_rcp_ps(reinterpret_cast<__m128>(x)));
#if QUILLON_LEVEL >= QUILLON_E9
  else return reinterpret_cast<V>(_mm256_rcp_ps(reinterpret_cast<__m256>(x)));
#endif
}
template <class V>
inline V Rsqrt(V x) {
  if constexpr (sizeof(V) == 16) return reinterpret_cast<V>(_mm_rsqrt_ps(reinterpret_cast<__m128>(x)));
#if QUILLON_LEVEL >= QUILLON_E9
  else return reinterpret_cast<V>(_mm256_rsqrt_ps(reinterpret_cast<__m256>(x)));
#endif
}
inline float RcpScalar(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
inline float RsqrtScalar(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

template <class V>
inline V Sqrt(V x) {
  if constexpr (sizeof(Lane<V>) == 4 && sizeof(V) == 16) {
    return reinterpret_cast<V>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
  } else if constexpr (sizeof(V) == 16) {
    return reinterpret_cast<V>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
  }
#if QUILLON_LEVEL >= QUILLON_E9
  else if constexpr (sizeof(Lane<V>) == 4) {
    return reinterpret_cast<V>(_mm256_sqrt_ps(reinterpret_cast<__m256>(x)));
  } else {
    return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
  }
#endif
}
inline float SqrtScalar(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline double SqrtScalar(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }

// ---- conversions under the current rounding mode -------------------------------------------------------------
template <class V>
inline VI<sizeof(V)> CvtRound(V x) {  // float lanes -> int32 lanes
  if constexpr (sizeof(V) == 16) return reinterpret_cast<VI<16>>(_mm_cvtps_epi32(reinterpret_cast<__m128>(x)));
#if QUILLON_LEVEL >= QUILLON_E9
  else return reinterpret_cast<VI<32>>(_mm256_cvtps_epi32(reinterpret_cast<__m256>(x)));
#endif
}
inline int32_t CvtRoundScalar(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline int32_t CvtRoundScalar(double x) { return _mm_cvtsd_si32(_mm_set_sd(x)); }

// ---- partial loads and stores ----------------------------------------------------------------------------------
// The first n lanes from p, the others `fill`.
template <class V, class T>
inline V LoadPart(const T* p, int n, Lane<V> fill) {
  V v = simd::Splat<V>(fill);
  std::memcpy(&v, p, sizeof(T) * static_cast<size_t>(n));
  return v;
}
template <class V, class T>
inline void StorePart(T* p, V v, int n) {
  std::memcpy(p, &v, sizeof(T) * static_cast<size_t>(n));
}

// Elements before p reaches an `align`-byte boundary, at most n (the whole vector when p is not element-aligned).
template <class T>
inline int Head(const T* p, size_t align, int n) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const int h = static_cast<int>(((0 - a) & (align - 1)) / sizeof(T));
  return h < n ? h : n;
}

// ---- SSE control and status register ---------------------------------------------------------------------------
using simd::GetCsr;
using simd::SetCsr;

// ---- arrays that are not element-aligned ---------------------------------------------------------------------
template <class T>
inline bool Misaligned(const T* p) { return reinterpret_cast<uintptr_t>(p) % alignof(T) != 0; }

// Runs fn(in, out, n) over chunks of element-aligned copies of NS source arrays and the destination, for callers
// whose arrays are not element-aligned: in[s] holds the chunk of source s, out receives the chunk of results, and
// the results are copied to dst in order (so dst may equal a source). Returns the OR of fn's results.
template <class T, int NS, class Fn>
inline int Bounce(const T* const* src, T* dst, int len, Fn fn) {
  constexpr int kChunk = 256;
  alignas(64) T in[NS][kChunk];
  alignas(64) T out[kChunk];
  int flag = 0;
  for (int i = 0; i < len; i += kChunk) {
    const int n = len - i < kChunk ? len - i : kChunk;
    for (int s = 0; s < NS; ++s)
      std::memcpy(in[s], reinterpret_cast<const unsigned char*>(src[s]) + sizeof(T) * static_cast<size_t>(i),
                  sizeof(T) * static_cast<size_t>(n));
    flag |= fn(in, out, n);
    std::memcpy(reinterpret_cast<unsigned char*>(dst) + sizeof(T) * static_cast<size_t>(i), out,
                sizeof(T) * static_cast<size_t>(n));
  }
  return flag;
}

// ---- element-wise walk ---------------------------------------------------------------------------------------
// dst[i] = f(src[i]) over len elements of T: vector steps of V (four at a time in the body) with unaligned loads and
// stores after a head that aligns the destination (at most len elements), scalar steps for the head and the tail.
// Every element is loaded before it is stored, so dst may equal src.
template <class V, class T, class VecFn, class OneFn>
inline void Map(const T* src, T* dst, int len, VecFn vf, OneFn one) {
  constexpr int kL = static_cast<int>(sizeof(V) / sizeof(T));
  int i = 0;
  if (len >= 4 * kL) {
    const int h = Head(dst, sizeof(V), len);
    if (reinterpret_cast<uintptr_t>(dst) % sizeof(T) == 0)
      for (; i < h; ++i) dst[i] = one(src[i]);
  }
  for (; len - i >= 4 * kL; i += 4 * kL) {
    const V a = vf(simd::Load<V>(src + i)), b = vf(simd::Load<V>(src + i + kL));
    const V c = vf(simd::Load<V>(src + i + 2 * kL)), d = vf(simd::Load<V>(src + i + 3 * kL));
    simd::Store(dst + i, a);
    simd::Store(dst + i + kL, b);
    simd::Store(dst + i + 2 * kL, c);
    simd::Store(dst + i + 3 * kL, d);
  }
  for (; len - i >= kL; i += kL) simd::Store(dst + i, vf(simd::Load<V>(src + i)));
  for (; i < len; ++i) dst[i] = one(src[i]);
}

}  // namespace quillon::QUILLON_LEVEL_NS::dv
