// Integer helpers of the multiplication kernels: exact lane products, the scale-factor rule over the full signed
// 64-bit range, and the rounding-mode guard of the double-precision kernels. Level-namespace content; include after
// frame/simd.h. The rounding and saturation themselves are those of vector/scale.h.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS::mul {

// Scale-factor limits of the products (scale::Classify): the last factor that can leave a non-zero result and the
// last negative factor that does not saturate every non-zero result.
inline constexpr scale::Limits kMul8u{16, -7};      // p in 0 .. 65025
inline constexpr scale::Limits kMul16s{30, -15};    // |p| <= 2^30
inline constexpr scale::Limits kMul32s{62, -31};    // |p| <= 2^62
inline constexpr scale::Limits kAddProd32s{62, -30};  // |p + c| <= 2^62 + 2^31
inline constexpr scale::Limits kMul32sc{63, -31};   // |x| <= 2^63 (complex parts)

// Exact product of two 32-bit values.
inline int64_t Prod(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }

// x * 2^-n rounded to nearest with ties to even, for 1 <= n <= 63 and any signed 64-bit x. Values within the range
// of scale::RoundShift go there directly; beyond it the scaled value needs n >= 32 to stay unsaturated, and x is
// first halved with its lost bit folded into the lowest bit (rounding to odd), which with at least two further bits
// to shift off leaves the final rounding unchanged.
inline int64_t RoundShift64(int64_t x, int n) {
  constexpr int64_t kSafe = int64_t{1} << 62;
  if (n <= 62 && x < kSafe && x > -kSafe) return scale::RoundShift(x, n);
  if (n < 32) return x < 0 ? INT64_MIN / 4 : INT64_MAX / 4;  // saturates in any 32-bit destination
  return scale::RoundShift((x >> 1) | (x & 1), n - 1);
}

// The scale-factor rule for any signed 64-bit exact value (complex parts up to 2^63 - 1).
inline int32_t Scale64(int64_t x, int sf) {
  if (sf == 0) return scale::Saturate<int32_t>(x);
  if (sf > 0) return sf > 63 ? 0 : scale::Saturate<int32_t>(RoundShift64(x, sf));
  return sf < -62 ? scale::Sign<int32_t>(x) : scale::Up<int32_t>(x, -sf);
}

// Runs the body with the SSE rounding control at round-to-nearest. When the caller's mode differs, MXCSR is set
// for the call and afterwards the caller's rounding bits are put back into the current value, so that exception
// flags raised in between stay raised. The body must not be inlined into the caller, so that no floating-point
// operation moves across the switch.
template <class Body>
inline void WithNearestRounding(Body&& body) {
  const unsigned saved = _mm_getcsr();
  const unsigned rc = saved & 0x6000u;
  if (rc != 0) _mm_setcsr(saved & ~0x6000u);
  asm volatile("" ::: "memory");
  body();
  asm volatile("" ::: "memory");
  if (rc != 0) _mm_setcsr((_mm_getcsr() & ~0x6000u) | rc);
}

// Exact 32-bit products of 16-bit lanes, in the lane order of scale::WidenLo / scale::WidenHi.
inline void MulWide(simd::Vec<int16_t, 16> a, simd::Vec<int16_t, 16> b, simd::Vec<int32_t, 16>& lo,
                    simd::Vec<int32_t, 16>& hi) {
  const __m128i x = reinterpret_cast<__m128i>(a), y = reinterpret_cast<__m128i>(b);
  const __m128i l = _mm_mullo_epi16(x, y), h = _mm_mulhi_epi16(x, y);
  lo = reinterpret_cast<simd::Vec<int32_t, 16>>(_mm_unpacklo_epi16(l, h));
  hi = reinterpret_cast<simd::Vec<int32_t, 16>>(_mm_unpackhi_epi16(l, h));
}
#if QUILLON_LEVEL >= QUILLON_L9
inline void MulWide(simd::Vec<int16_t, 32> a, simd::Vec<int16_t, 32> b, simd::Vec<int32_t, 32>& lo,
                    simd::Vec<int32_t, 32>& hi) {
  const __m256i x = reinterpret_cast<__m256i>(a), y = reinterpret_cast<__m256i>(b);
  const __m256i l = _mm256_mullo_epi16(x, y), h = _mm256_mulhi_epi16(x, y);
  lo = reinterpret_cast<simd::Vec<int32_t, 32>>(_mm256_unpacklo_epi16(l, h));
  hi = reinterpret_cast<simd::Vec<int32_t, 32>>(_mm256_unpackhi_epi16(l, h));
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::mul
