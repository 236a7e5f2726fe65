// Helpers shared by the signal generators and the reversal kernels: constants, element access that tolerates
// any address, the multiply-add that fuses only at the AVX2 level, conversions with defined results for every
// input, and the phase reduction of the periodic generators. Include after frame/level.h in a level source.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::gen {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFourPi = 12.566370614359172;
inline constexpr double kInvTwoPi = 0.15915494309189535;

// Element and whole-vector access at any address (callers may pass arrays not aligned to their element size).
using simd::LoadOne;
using simd::StoreOne;
template <class V>
inline V LoadVec(const void* p) {
  return simd::LoadV<V>(static_cast<const uint8_t*>(p));
}
template <class V>
inline void StoreVec(void* p, V v) {
  simd::StoreV(static_cast<uint8_t*>(p), v);
}

inline bool ElementAligned(const void* p, std::size_t size) {
  return reinterpret_cast<uintptr_t>(p) % size == 0;
}

// a * b + c: one rounding at l9 (fused), the product rounded first at every other level. Used exactly where the
// l9 entries are meant to fuse.
inline double MulAddL9(double a, double b, double c) {
#if QUILLON_LEVEL >= QUILLON_L9
  return __builtin_fma(a, b, c);
#else
  return a * b + c;
#endif
}
inline float MulAddL9(float a, float b, float c) {
#if QUILLON_LEVEL >= QUILLON_L9
  return __builtin_fmaf(a, b, c);
#else
  return a * b + c;
#endif
}

// Truncation toward zero of a value already known to lie within [lo, hi] (integers): the hardware conversion,
// which also gives a defined result (the integer indefinite value) for a NaN.
inline int32_t TruncI32(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }
inline int32_t TruncI32(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }

// Truncation toward zero limited to [lo, hi]; a NaN gives lo.
template <class W>
inline int32_t TruncClamp(W v, int32_t lo, int32_t hi) {
  if (v >= static_cast<W>(hi)) return hi;
  if (!(v > static_cast<W>(lo))) return lo;
  return TruncI32(v);
}

// Phase that follows t radians, reduced to [0, 2π) and rounded to single precision; a remainder that is negative
// or rounds up to 2π (or beyond) becomes 0. The l9 entries reduce with one fused multiply-add.
inline float ReducePhase(double t) {
  const double turns = std::floor(t * kInvTwoPi);
  const double r = MulAddL9(-turns, kTwoPi, t);
  const float rf = static_cast<float>(r);
  if (rf < 0.0f || static_cast<double>(rf) >= kTwoPi) return 0.0f;
  return rf;
}

}  // namespace quillon::QUILLON_LEVEL_NS::gen
