// Short ranges for Copy, Move, Set and Zero: up to kShortBytes bytes with a few unaligned accesses per size class,
// the first vectors of the range and as many ending exactly at its end (they overlap in the middle). No alignment
// head, no byte loop, no loop at all: one jump on the size class.
//
// A copy loads every byte of the range before it stores any, so it is also the buffered result of a move for arrays
// that overlap in either direction. A fill stores at offsets that are multiples of 8 from the start or from the end,
// so a pattern of period p (1, 2, 4 or 8: byte o of the range gets byte o mod 8 of q) stays in phase whenever n is a
// multiple of p, whatever the alignment of the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {

// Widest vector of the short ranges (32 bytes from e9 on, 16 below) and the longest short range: eight of them.
inline constexpr size_t kShortVector = kLevel >= 5 ? 32 : 16;
inline constexpr size_t kShortBytes = 8 * kShortVector;

namespace shortrange {

// The bytes of a copy: W bytes of the source at an offset (W a scalar size or a vector size).
struct FromArray {
  const uint8_t* s;
  template <size_t W>
  auto At(size_t off) const {
    if constexpr (W <= 8) {
      uint64_t v = 0;
      std::memcpy(&v, s + off, W);
      return v;
    } else {
      return simd::Load<simd::Vec<uint8_t, W>>(s + off);
    }
  }
};

// The bytes of a fill: the 8-byte pattern, the same at every offset that is a multiple of its period.
struct FromPattern {
  uint64_t q;
  template <size_t W>
  auto At(size_t) const {
    if constexpr (W <= 8) {
      return q;
    } else {
      return reinterpret_cast<simd::Vec<uint8_t, W>>(simd::Vec<uint64_t, W>{} + q);
    }
  }
};

template <size_t W, class T>
inline void Put(uint8_t* p, T v) {
  if constexpr (W <= 8) {
    std::memcpy(p, &v, W);  // the low W bytes (little-endian)
  } else {
    simd::Store(p, v);
  }
}

// Two pieces of W bytes, the first at the start and the second ending at the end (W <= n <= 2W).
template <size_t W, class Src>
inline void Two(const Src& src, uint8_t* d, size_t n) {
  const auto a = src.template At<W>(0), z = src.template At<W>(n - W);
  Put<W>(d, a), Put<W>(d + n - W, z);
}

}  // namespace shortrange

// n bytes (1 <= n <= kShortBytes) from `src` (shortrange::FromArray or FromPattern) to d.
template <class Src>
inline void ShortRange(const Src& src, uint8_t* d, size_t n) {
  using shortrange::Put;
  constexpr size_t V = kShortVector;
  if (n <= 2 * V) {
    if (n >= V) {
      shortrange::Two<V>(src, d, n);
    } else if (V == 32 && n >= 16) {
      shortrange::Two<16>(src, d, n);
    } else if (n >= 8) {
      shortrange::Two<8>(src, d, n);
    } else if (n >= 4) {
      shortrange::Two<4>(src, d, n);
    } else if (n >= 2) {
      shortrange::Two<2>(src, d, n);
    } else {
      shortrange::Two<1>(src, d, n);
    }
    return;
  }
  const auto a = src.template At<V>(0), b = src.template At<V>(V);
  const auto y = src.template At<V>(n - 2 * V), z = src.template At<V>(n - V);
  if (n > 4 * V) {
    const auto c = src.template At<V>(2 * V), e = src.template At<V>(3 * V);
    const auto w = src.template At<V>(n - 4 * V), x = src.template At<V>(n - 3 * V);
    Put<V>(d + 2 * V, c), Put<V>(d + 3 * V, e), Put<V>(d + n - 4 * V, w), Put<V>(d + n - 3 * V, x);
  }
  Put<V>(d, a), Put<V>(d + V, b), Put<V>(d + n - 2 * V, y), Put<V>(d + n - V, z);
}

// Copy or move of n bytes (1 <= n <= kShortBytes); the arrays may overlap.
inline void ShortMove(const uint8_t* s, uint8_t* d, size_t n) { ShortRange(shortrange::FromArray{s}, d, n); }

// Fill of n bytes (1 <= n <= kShortBytes, a multiple of the pattern's period) with the pattern q.
inline void ShortFill(uint8_t* d, size_t n, uint64_t q) { ShortRange(shortrange::FromPattern{q}, d, n); }

}  // namespace quillon::QUILLON_LEVEL_NS
