// A thin vector vocabulary for level sources: GCC vector types of the level's width and the few operations that
// plain operators do not give (unaligned and streaming memory access, saturating integer arithmetic, explicit
// fused multiply-add), then the names every level and kernel source shares: the vector aliases (VF, VF4, VI8, ...)
// and the bit views (Bits, FromBits, As). Include after frame/level.h (level sources) or vecmath/code.h (kernel
// sources of the vector-math library, compiled per kernel-table code: EX..Y8 as the SSE levels, E9 as e9, L9 as
// l9); the precompiled headers do both. Arithmetic, comparisons (a < b gives a lane mask) and selection
// (mask ? a : b) are the vector extension's own operators.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/control_registers.h"

// The variant's header (frame/level.h or vecmath/code.h) names the namespace and the instruction sets.
#if !defined(QUILLON_SIMD_NS) || !defined(QUILLON_SIMD_AVX) || !defined(QUILLON_SIMD_AVX2)
#error "include frame/level.h (level sources) or vecmath/code.h (kernel sources) before frame/simd.h"
#endif

namespace quillon::QUILLON_SIMD_NS::simd {

// Widest vector the level's floating-point code uses: 32 bytes from e9 (AVX) on, else 16.
inline constexpr int kFloatBytes = QUILLON_SIMD_AVX ? 32 : 16;
// Widest vector the level's integer code uses: 32 bytes only at l9 (AVX2); AVX has no 256-bit integer arithmetic.
inline constexpr int kIntBytes = QUILLON_SIMD_AVX2 ? 32 : 16;
// Whether the level may use fused multiply-add instructions.
inline constexpr bool kHasFma = QUILLON_SIMD_AVX2;

template <class T, int Bytes>
struct VecOf {
  typedef T type __attribute__((vector_size(Bytes)));
};
// Vec<float> holds kFloatBytes of floats; Vec<int16_t> holds kIntBytes of int16_t; a width may be forced.
template <class T, int Bytes = (static_cast<T>(0.5) != 0 ? kFloatBytes : kIntBytes)>
using Vec = typename VecOf<T, Bytes>::type;

template <class V>
inline constexpr int kLanes = sizeof(V) / sizeof(V{}[0]);

template <class V, class T>
inline V Load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
inline void Store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Single elements at any address: arrays need not be aligned even to their element size.
template <class T>
inline T LoadOne(const T* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void StoreOne(T* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Whole vectors at any address, typed as the vector (float data stays in float registers; vectors wider than the
// level's registers are split into register-wide accesses).
template <class V>
struct Unaligned {
  typedef V type __attribute__((aligned(1), may_alias));
};
template <class V, class T>
inline V LoadV(const T* p) {
  return *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}
template <class V, class T>
inline void StoreV(T* p, V v) {
  *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}

template <class V>
inline V Splat(decltype(V{}[0]) x) {
  V v;
  for (int i = 0; i < kLanes<V>; ++i) v[i] = x;
  return v;
}

// Non-temporal store of a whole vector; the address must be aligned to the vector size. Finish with StoreFence().
template <class V, class T>
inline void StoreStream(T* p, V v) {
  if constexpr (sizeof(V) == 32) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
  } else {
    static_assert(sizeof(V) == 16);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(v));
  }
}

inline void StoreFence() { _mm_sfence(); }

// Asks for the cache lines of [p, p + bytes) ahead of their use: for rows a power-of-two stride apart, which the
// processor's own prefetching does not follow. A hint only: no fault, no change to any value.
inline void Prefetch(const void* p, std::ptrdiff_t bytes) {
  for (std::ptrdiff_t l = 0; l < bytes; l += 64) __builtin_prefetch(static_cast<const char*>(p) + l);
}

// Marks the upper halves of the 256-bit registers unused (vzeroupper) before code returns to a caller that may run
// SSE instructions. The compiler does this itself at returns and calls, except after code whose 256-bit values it
// does not see (inline asm operands) or in functions that take or return 256-bit vectors by value; where such code
// ends, call this. Nothing below e9.
inline void EndWide() {
#if QUILLON_SIMD_AVX
  _mm256_zeroupper();
#endif
}

// The SSE control and status register (frame/control_registers.h), read and written as barriers: no memory access
// moves across them.
inline uint32_t GetCsr() { return ::quillon::frame::ReadMxcsr(); }
inline void SetCsr(uint32_t c) { ::quillon::frame::WriteMxcsr(c); }

// Elements to handle one by one before p reaches an `align`-byte boundary; -1 when p is not even element-aligned.
template <class T>
inline std::ptrdiff_t HeadToAlign(const T* p, std::size_t align) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a % alignof(T) != 0 && a % sizeof(T) != 0) return -1;
  return static_cast<std::ptrdiff_t>(((0 - a) & (align - 1)) / sizeof(T));
}

// A value the compiler must treat as already rounded: where the level has fused multiply-add (l9) the compiler could
// otherwise merge a product with the sum or difference that consumes it into one fused operation when it vectorises
// element code, despite -ffp-contract=off.
template <class T>
inline T Rounded(T x) {
#if QUILLON_SIMD_AVX2
  asm("" : "+x"(x));
#endif
  return x;
}

#if QUILLON_SIMD_AVX2
// a * b + c rounded once. Exists only where the level has fused multiply-add (l9).
template <class V>
inline V Fma(V a, V b, V c) {
  if constexpr (sizeof(V) == 32 && sizeof(a[0]) == 4) return reinterpret_cast<V>(_mm256_fmadd_ps(a, b, c));
  else if constexpr (sizeof(V) == 32) return reinterpret_cast<V>(_mm256_fmadd_pd(a, b, c));
  else if constexpr (sizeof(a[0]) == 4) return reinterpret_cast<V>(_mm_fmadd_ps(a, b, c));
  else return reinterpret_cast<V>(_mm_fmadd_pd(a, b, c));
}
inline float Fma(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double Fma(double a, double b, double c) { return __builtin_fma(a, b, c); }
#endif

// Saturating lane arithmetic for bytes and 16-bit integers (256-bit forms only at l9).
#define QUILLON_SAT_OP(Name, T, op)                                                                        \
  inline Vec<T, 16> Name(Vec<T, 16> a, Vec<T, 16> b) {                                                     \
    return reinterpret_cast<Vec<T, 16>>(_mm_##op(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))); \
  }
QUILLON_SAT_OP(AddSat, uint8_t, adds_epu8)
QUILLON_SAT_OP(SubSat, uint8_t, subs_epu8)
QUILLON_SAT_OP(AddSat, int16_t, adds_epi16)
QUILLON_SAT_OP(SubSat, int16_t, subs_epi16)
#undef QUILLON_SAT_OP
#if QUILLON_SIMD_AVX2
#define QUILLON_SAT_OP(Name, T, op)                                                                        \
  inline Vec<T, 32> Name(Vec<T, 32> a, Vec<T, 32> b) {                                                     \
    return reinterpret_cast<Vec<T, 32>>(_mm256_##op(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b))); \
  }
QUILLON_SAT_OP(AddSat, uint8_t, adds_epu8)
QUILLON_SAT_OP(SubSat, uint8_t, subs_epu8)
QUILLON_SAT_OP(AddSat, int16_t, adds_epi16)
QUILLON_SAT_OP(SubSat, int16_t, subs_epi16)
#undef QUILLON_SAT_OP
#endif

// Interleaved complex lanes (re, im, re, im, ...) of a 16- or 32-byte float vector.
template <class V>
using IntLanes = typename VecOf<int32_t, sizeof(V)>::type;
// (v0, v0, v2, v2, ...): the real part of each pair in both lanes.
template <class V>
inline V DupRe(V v) {
  if constexpr (sizeof(V) == 32) return __builtin_shuffle(v, IntLanes<V>{0, 0, 2, 2, 4, 4, 6, 6});
  else return __builtin_shuffle(v, IntLanes<V>{0, 0, 2, 2});
}
// (v1, v1, v3, v3, ...): the imaginary part of each pair in both lanes.
template <class V>
inline V DupIm(V v) {
  if constexpr (sizeof(V) == 32) return __builtin_shuffle(v, IntLanes<V>{1, 1, 3, 3, 5, 5, 7, 7});
  else return __builtin_shuffle(v, IntLanes<V>{1, 1, 3, 3});
}
// (v1, v0, v3, v2, ...): real and imaginary parts exchanged.
template <class V>
inline V SwapPairs(V v) {
  if constexpr (sizeof(V) == 32) return __builtin_shuffle(v, IntLanes<V>{1, 0, 3, 2, 5, 4, 7, 6});
  else return __builtin_shuffle(v, IntLanes<V>{1, 0, 3, 2});
}
// All ones in the even (real) lanes, zero in the odd ones.
template <class V>
inline IntLanes<V> EvenLanes() {
  IntLanes<V> m{};
  for (int i = 0; i < kLanes<V>; i += 2) m[i] = -1;
  return m;
}

}  // namespace quillon::QUILLON_SIMD_NS::simd

namespace quillon::QUILLON_SIMD_NS {

// The vector types by name, for every level and kernel source. VF and VD have the level's float width (16 bytes,
// 32 from e9 on); the others force a width whatever the level (a 32-byte vector below e9 is two registers).
using VF = simd::Vec<float>;
using VD = simd::Vec<double>;
using VF4 = simd::Vec<float, 16>;
using VF8 = simd::Vec<float, 32>;
using VD2 = simd::Vec<double, 16>;
using VD4 = simd::Vec<double, 32>;
using VI4 = simd::Vec<int32_t, 16>;
using VI8 = simd::Vec<int32_t, 32>;
using VU4 = simd::Vec<uint32_t, 16>;
using VU8 = simd::Vec<uint32_t, 32>;
using VU2 = simd::Vec<uint64_t, 16>;

// Bit views: a float or double as its bit pattern and back, and any value (a vector, a register type, a scalar)
// seen as another type of the same size.
#include "frame/bit_views.inc"

}  // namespace quillon::QUILLON_SIMD_NS
