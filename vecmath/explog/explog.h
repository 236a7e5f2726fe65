// Vocabulary of the exponential and logarithm kernels: vector types, bit views, lane-wise table reads and the
// run-time constants whose products must overflow or underflow when the kernel runs (never folded at build time).
#pragma once

#include <cstring>
#include <type_traits>

#include "vecmath/contract.h"

#include "frame/simd.h"

namespace quillon::QUILLON_CODE_NS::explog {

using VF4 = simd::Vec<float, 16>;
using VU4 = simd::Vec<uint32_t, 16>;
using VI4 = simd::Vec<int32_t, 16>;
using VF8 = simd::Vec<float, 32>;
using VU8 = simd::Vec<uint32_t, 32>;
using VI8 = simd::Vec<int32_t, 32>;

template <class To, class From>
inline To As(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

inline uint32_t Bits(float x) { return As<uint32_t>(x); }
inline float FromBits(uint32_t b) { return As<float>(b); }
inline uint64_t Bits(double x) { return As<uint64_t>(x); }
inline double FromBits64(uint64_t b) { return As<double>(b); }

// A value the compiler cannot see through: arithmetic on it happens at run time, under the caller's rounding mode
// and with its flags.
template <class T>
inline T Opaque(T v) {
  asm volatile("" : "+x"(v));
  return v;
}

// Lane-wise read of a table: out[i] = table[idx[i]].
template <class V, class I, class T>
inline V Gather(const T* table, I idx) {
  V out;
  for (int i = 0; i < simd::kLanes<V>; ++i) out[i] = table[idx[i]];
  return out;
}

// Whether one of the B elements at p has magnitude bits at or above `bound` (a test on the bit patterns).
template <int B>
inline bool AnyMagnitudeAtOrAbove(const float* p, int32_t bound) {
  VI4 acc{};
  for (int o = 0; o < B; o += 4) {
    const VI4 b = As<VI4>(simd::Load<VF4>(p + o)) & 0x7FFFFFFF;
    acc |= b >= bound;
  }
  return _mm_movemask_ps(As<__m128>(acc)) != 0;
}

// Unaligned loads and stores of 4- and 8-lane float vectors.
inline VF4 Load4(const float* p) { return simd::Load<VF4>(p); }
inline void Store4(float* p, VF4 v) { simd::Store(p, v); }
inline VF8 Load8(const float* p) { return simd::Load<VF8>(p); }
inline void Store8(float* p, VF8 v) { simd::Store(p, v); }

template <class V, class T>
inline V Splat(T x) {
  return simd::Splat<V>(static_cast<std::remove_cvref_t<decltype(V{}[0])>>(x));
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

// One bit per lane of a lane mask (all ones or zero per lane).
template <class M>
inline uint32_t LaneBits(M m) {
  if constexpr (sizeof(M) == 32) {
    return static_cast<uint32_t>(_mm256_movemask_ps(As<__m256>(m)));
  } else {
    return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(m)));
  }
}

// A masked-loop kernel over V (4 or 8 lanes; the peel aligns the source to 4 * lanes bytes) and blocks of B:
// `formula` computes the lanes, `special` gives their lane mask, `lane` handles one special lane.
template <class V, int B, class Formula, class Special, class Lane>
StatusCode MaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula, Special special,
                        Lane lane) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  constexpr int W = simd::kLanes<V>;
  return vecmath::MaskedLoop<W, 4 * W, B>(
      src, dst, len, tag,
      [&](const float* in, int n) {
        uint32_t mask = 0;
        for (int o = 0; o < n; o += W) mask |= special(simd::Load<V>(in + o)) << o;
        return mask;
      },
      [&](const float* in, float* out, int n) {
        for (int o = 0; o < n; o += W) simd::Store(out + o, formula(simd::Load<V>(in + o)));
      },
      lane);
}

// Run-time quotients that give the default NaN and -infinity.
inline double DefaultNaN() {
  const double z = Opaque(0.0);
  return z / z;
}
inline double MinusInfinity() { return -1.0 / Opaque(0.0); }

}  // namespace quillon::QUILLON_CODE_NS::explog
