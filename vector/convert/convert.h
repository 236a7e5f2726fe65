// Shared machinery of the type conversions: one element-wise loop for every pair of element types, the scale
// multipliers 2^-sf of the float-to-integer conversions, and the protocol that runs a conversion under a chosen
// SSE control register value. Level-namespace content, header-only; include after frame/level.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::cvt {

template <class T, int N>
using V = typename simd::VecOf<T, N * static_cast<int>(sizeof(T))>::type;

// Lanes per step such that neither the source nor the destination vector is wider than `bytes` (a register of
// the level): wider generic vectors would go through the stack.
template <class S, class D, int kBytes>
constexpr int Fit() {
  return kBytes / static_cast<int>(sizeof(S) > sizeof(D) ? sizeof(S) : sizeof(D));
}

// ---- the loop ----------------------------------------------------------------------------------------------------
// Applies f, a function from a vector of N source lanes to a vector of N destination lanes, to s[0..n) and writes
// d[0..n). Whole vectors are loaded and stored at any address; the last partial group goes through a zero-padded
// copy, so nothing beyond d[n-1] is written and nothing beyond s[n-1] is read. With streamAbove > 0, a call of more
// elements than that brings the destination to the vector alignment and writes the whole groups with
// non-temporal stores (destinations that are not element-aligned keep ordinary stores).
template <int N, class S, class D, class F>
inline void Map(const S* s, D* d, std::ptrdiff_t n, const F& f, std::ptrdiff_t streamAbove = 0) {
  using SV = V<S, N>;
  using DV = V<D, N>;
  std::ptrdiff_t i = 0;
  auto part = [&](std::ptrdiff_t k) {
    SV x{};
    std::memcpy(&x, s + i, sizeof(S) * static_cast<size_t>(k));
    const DV r = f(x);
    std::memcpy(d + i, &r, sizeof(D) * static_cast<size_t>(k));
    i += k;
  };
  if (streamAbove > 0 && n > streamAbove) {
    // Non-temporal stores of the level's integer width; a group is stored in pieces of that width.
    constexpr size_t kPiece = kLevel >= kL9 ? 32 : 16;
    if constexpr (sizeof(DV) % kPiece == 0) {
      using PV = typename simd::VecOf<int64_t, static_cast<int>(kPiece)>::type;
      const std::ptrdiff_t head = simd::HeadToAlign(d, kPiece);
      if (head >= 0) {
        if (head > 0) part(head < n ? head : n);
        for (; i + N <= n; i += N) {
          const DV r = f(simd::LoadV<SV>(s + i));
          for (size_t b = 0; b < sizeof(DV); b += kPiece) {
            simd::StoreStream<PV>(reinterpret_cast<unsigned char*>(d + i) + b,
                                  simd::Load<PV>(reinterpret_cast<const unsigned char*>(&r) + b));
          }
        }
        simd::StoreFence();
        if (i < n) part(n - i);
        return;
      }
    }
  }
  for (; i + 2 * N <= n; i += 2 * N) {
    const DV r0 = f(simd::LoadV<SV>(s + i));
    const DV r1 = f(simd::LoadV<SV>(s + i + N));
    simd::StoreV(d + i, r0);
    simd::StoreV(d + i + N, r1);
  }
  if (i + N <= n) {
    simd::StoreV(d + i, f(simd::LoadV<SV>(s + i)));
    i += N;
  }
  if (i < n) part(n - i);
}

// ---- the control register ------------------------------------------------------------------------------------------
inline constexpr uint32_t kRcField = 0x6000u;   // rounding control
inline constexpr uint32_t kRcNearest = 0x0000u;
inline constexpr uint32_t kRcTowardZero = 0x6000u;
inline constexpr uint32_t kAllMasks = 0x1F80u;  // every exception masked
inline constexpr uint32_t kFlushToZero = 0x8000u;
inline constexpr uint32_t kKeepRounding = 0xFFFFFFFFu;

// Runs first() and then body() with every floating-point exception masked (so no host that unmasked one gets a
// trap), first() under the caller's rounding field and body() under `rounding` (kKeepRounding: the caller's) with
// the bits `clear` cleared; afterwards the caller's register is put back exactly as it was, its
// denormals-are-zero and flush-to-zero bits, masks and status flags included. Both functions must be opaque calls
// that write memory (noinline, results through pointers), so that no floating-point operation of theirs can move
// across the register writes.
template <class First, class Body>
inline void UnderCsr(uint32_t rounding, uint32_t clear, const First& first, const Body& body) {
  const uint32_t saved = simd::GetCsr();
  const uint32_t masked = saved | kAllMasks;
  if (masked != saved) simd::SetCsr(masked);
  first();
  uint32_t want = masked & ~clear;
  if (rounding != kKeepRounding) want = (want & ~kRcField) | rounding;
  if (want != masked) simd::SetCsr(want);
  body();
  if (simd::GetCsr() != saved) simd::SetCsr(saved);
  // The compiler may copy the callables' captures with 256-bit moves and not end their use before it returns.
  simd::EndWide();
}

template <class Body>
inline void UnderCsr(uint32_t rounding, const Body& body) {
  UnderCsr(rounding, 0u, [] {}, body);
}

// ---- scale multipliers 2^-sf ----------------------------------------------------------------------------------------
// By repeated multiplication in the register state in force: halvings for sf > 0, doublings for sf < 0. Exact for
// -127..126; in the subnormal range down to 2^-149 (0 earlier under flush-to-zero or denormals-are-zero); 0 from
// 150 on; beyond -127 +inf, or the largest finite value when rounding toward zero or down. After 151 steps nothing
// changes any more, so the count stops there (INT_MIN included).
__attribute__((noinline)) inline void ownsScaleMultiplier_32f(int sf, float* out) {
  const float step = sf < 0 ? 2.0f : 0.5f;
  uint32_t count = sf < 0 ? 0u - static_cast<uint32_t>(sf) : static_cast<uint32_t>(sf);
  if (count > 151u) count = 151u;
  float m = 1.0f;
  for (uint32_t k = 0; k < count; ++k) m *= step;
  *out = m;
}

// From the exponent field of a single: 127 - sf limited to 0..255 with a zero fraction (exact for -126..126, 0 from
// 127 on, +inf from -128 down).
inline float ExponentMultiplier32(int sf) {
  int64_t e = 127 - static_cast<int64_t>(sf);
  e = e < 0 ? 0 : (e > 255 ? 255 : e);
  const uint32_t bits = static_cast<uint32_t>(e) << 23;
  float m;
  std::memcpy(&m, &bits, 4);
  return m;
}

// The same in the exponent field of a double: 1023 - sf limited to 0..2047.
inline double ExponentMultiplier64(int sf) {
  int64_t e = 1023 - static_cast<int64_t>(sf);
  e = e < 0 ? 0 : (e > 2047 ? 2047 : e);
  const uint64_t bits = static_cast<uint64_t>(e) << 52;
  double m;
  std::memcpy(&m, &bits, 8);
  return m;
}

// ---- lane helpers ----------------------------------------------------------------------------------------------------
using simd::LoadOne;
using simd::StoreOne;

// Lane-wise maximum (kMax) or minimum of the processor: the second operand where either is a NaN.
template <bool kMax, class W>
inline W Extreme(W a, W b) {
  constexpr bool kF = sizeof(a[0]) == 4;
  if constexpr (sizeof(W) == 16) {
    if constexpr (kF) return reinterpret_cast<W>(kMax ? _mm_max_ps(a, b) : _mm_min_ps(a, b));
    else return reinterpret_cast<W>(kMax ? _mm_max_pd(a, b) : _mm_min_pd(a, b));
  } else {
#if QUILLON_LEVEL >= QUILLON_E9
    if constexpr (kF) return reinterpret_cast<W>(kMax ? _mm256_max_ps(a, b) : _mm256_min_ps(a, b));
    else return reinterpret_cast<W>(kMax ? _mm256_max_pd(a, b) : _mm256_min_pd(a, b));
#else
    using H = V<double, 2>;
    const H lo = Extreme<kMax>(H{a[0], a[1]}, H{b[0], b[1]}), hi = Extreme<kMax>(H{a[2], a[3]}, H{b[2], b[3]});
    return W{lo[0], lo[1], hi[0], hi[1]};
#endif
  }
}
template <class W>
inline W Max(W a, W b) { return Extreme<true>(a, b); }
template <class W>
inline W Min(W a, W b) { return Extreme<false>(a, b); }

// Lane-wise conversion of floats or doubles to 32-bit integers by the rounding field in force.
template <int N, class S>
inline V<int32_t, N> ConvertByField(V<S, N> y) {
  V<int32_t, N> r;
  if constexpr (sizeof(S) == 4) {
#if QUILLON_LEVEL >= QUILLON_E9
    if constexpr (N % 8 == 0) {
      for (int k = 0; k < N; k += 8) {
        const __m256i q = _mm256_cvtps_epi32(simd::Load<__m256>(reinterpret_cast<const float*>(&y) + k));
        std::memcpy(reinterpret_cast<int32_t*>(&r) + k, &q, 32);
      }
      return r;
    }
#endif
    for (int k = 0; k < N; k += 4) {
      const __m128i q = _mm_cvtps_epi32(simd::Load<__m128>(reinterpret_cast<const float*>(&y) + k));
      std::memcpy(reinterpret_cast<int32_t*>(&r) + k, &q, 16);
    }
  } else {
#if QUILLON_LEVEL >= QUILLON_E9
    if constexpr (N % 4 == 0) {
      for (int k = 0; k < N; k += 4) {
        const __m128i q = _mm256_cvtpd_epi32(simd::Load<__m256d>(reinterpret_cast<const double*>(&y) + k));
        std::memcpy(reinterpret_cast<int32_t*>(&r) + k, &q, 16);
      }
      return r;
    }
#endif
    for (int k = 0; k < N; k += 2) {
      const __m128i q = _mm_cvtpd_epi32(simd::Load<__m128d>(reinterpret_cast<const double*>(&y) + k));
      std::memcpy(reinterpret_cast<int32_t*>(&r) + k, &q, 8);
    }
  }
  return r;
}

}  // namespace quillon::QUILLON_LEVEL_NS::cvt
