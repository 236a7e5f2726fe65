// Byte-fill kernels shared by Zero and Set: they store an 8-byte pattern q (the fill value repeated, so that byte o
// of the destination receives byte o mod 8 of q) over n bytes. The zero kernels are these with q = 0.
//
// Every byte count is 64-bit. Callers guarantee n >= 1 and a destination that is not null. When the kernels fill
// elements of 2 or 4 bytes, n and the destination are multiples of the element size, so every store lands at an
// offset that is a multiple of it and the pattern stays in phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "vector/init/common/cache_probe.h"
#include "vector/init/short_ranges.h"

extern "C" StatusCode tulGetMaxCacheSizeB(int* pSizeByte);

namespace quillon::QUILLON_LEVEL_NS {

// Byte counts above which the fills consider non-temporal stores.
inline constexpr size_t kStreamCandidate128 = 524288;   // m7, u8/n8, y8: after 16-byte alignment
inline constexpr size_t kStreamCandidate256 = 2097152;  // e9, l9: the whole byte count

template <int Bytes>
inline simd::Vec<uint8_t, Bytes> PatternVec(uint64_t q) {
  return reinterpret_cast<simd::Vec<uint8_t, Bytes>>(simd::Vec<uint64_t, Bytes>{} + q);  // a broadcast
}

// Stores the first W bytes of the pattern (W <= 8).
template <int W>
inline void PutPattern(uint8_t* p, uint64_t q) {
  std::memcpy(p, &q, W);
}

// Short tail of 0..15 bytes with a few overlapping stores (the pattern has period 1, 2, 4 or 8 and r is a
// multiple of it).
inline void FillTail15(uint8_t* d, size_t r, uint64_t q) {
  if (r >= 8) {
    if (r > 8) PutPattern<8>(d, q);
    PutPattern<8>(d + r - 8, q);
  } else if (r >= 4) {
    if (r > 4) PutPattern<4>(d, q);
    PutPattern<4>(d + r - 4, q);
  } else {
    if (r & 2) PutPattern<2>(d, q);
    if (r & 1) d[r - 1] = static_cast<uint8_t>(q);
  }
}

// From a 16-byte aligned d: n bytes of the pattern x (= PatternVec<16>(q)) as non-temporal 16-byte stores followed
// by the store fence, then the last 0..15 bytes.
inline void StreamFill128(uint8_t* d, size_t n, simd::Vec<uint8_t, 16> x, uint64_t q) {
  for (; n >= 16; n -= 16, d += 16) simd::StoreStream(d, x);
  simd::StoreFence();
  FillTail15(d, n, q);
}

// The same with ordinary stores: 64 bytes a pass, then 16, then the last 0..15 bytes.
inline void StoreFill128(uint8_t* d, size_t n, simd::Vec<uint8_t, 16> x, uint64_t q) {
  for (; n >= 64; n -= 64, d += 64) {
    simd::Store(d, x);
    simd::Store(d + 16, x);
    simd::Store(d + 32, x);
    simd::Store(d + 48, x);
  }
  for (; n >= 16; n -= 16, d += 16) simd::Store(d, x);
  FillTail15(d, n, q);
}

// Generic level: bytes to a 4-byte boundary, the largest multiple of 32 bytes as words (16-byte stores once
// 16-byte aligned), the last 0..31 bytes one by one with 16-byte stores in between where they fit. Byte pattern
// only (period 1).
inline void FillBytesGeneric(uint8_t* d, size_t n, uint64_t q) {
  const uint8_t c = static_cast<uint8_t>(q);
  while (n != 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    *d++ = c;
    --n;
  }
  size_t body = n & ~size_t{31};
  n -= body;
  while (body != 0 && (reinterpret_cast<uintptr_t>(d) & 15) != 0) {
    PutPattern<4>(d, q);
    d += 4;
    body -= 4;
  }
  const auto x = PatternVec<16>(q);
  for (; body >= 16; body -= 16, d += 16) simd::Store(d, x);
  for (; body != 0; body -= 4, d += 4) PutPattern<4>(d, q);
  const size_t gap = (0 - reinterpret_cast<uintptr_t>(d)) & 15;
  if (n >= gap + 16) {
    for (size_t i = 0; i < gap; ++i) d[i] = c;
    d += gap;
    n -= gap;
    for (; n >= 16; n -= 16, d += 16) simd::Store(d, x);
  }
  for (size_t i = 0; i < n; ++i) d[i] = c;
}

// m7, u8/n8, y8: 16-byte stores. A naturally aligned 1/2/4/8-byte ladder brings the destination to 16 bytes; above
// 524,288 bytes the largest-cache probe decides on non-temporal stores. Byte pattern only (period 1).
inline void FillBytes128(uint8_t* d, size_t n, uint64_t q) {
  if (n < 16) {
    FillTail15(d, n, q);
    return;
  }
  const auto x = PatternVec<16>(q);
  const size_t mis = reinterpret_cast<uintptr_t>(d) & 15;
  if (mis != 0) {
    const size_t g = 16 - mis;
    if (g & 1) *d++ = static_cast<uint8_t>(q);
    if (g & 2) PutPattern<2>(d, q), d += 2;
    if (g & 4) PutPattern<4>(d, q), d += 4;
    if (g & 8) PutPattern<8>(d, q), d += 8;
    n -= g;
    if (n == 0) return;
  }
  if (n > kStreamCandidate128) {
    const int64_t cache = init::LargestCacheProbe(false);
    if (cache > 0 && n >= static_cast<size_t>(cache)) return StreamFill128(d, n, x, q);
  }
  StoreFill128(d, n, x, q);
}

// From this many bytes (after the head) the e9 and l9 plain kernel clears with the string store instead of vector
// stores: beyond the second-level cache it is the faster of the two for zeros. A non-zero pattern keeps the vector
// stores: its string store runs anywhere from level with them to half their speed (AMD Zen 5, 4 MiB, next to other
// code that stores through the caches), while theirs stays put.
inline constexpr size_t kStringFillFrom = 524288;

// n bytes (a multiple of 8) of the pattern with the processor's string store, ascending. The flags are saved and
// the direction flag cleared for the fill, then restored (below the red zone, which the compiler may be using).
inline void StringFill(uint8_t* d, size_t n, uint64_t q) {
  size_t count = n / 8;
  asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tcld\n\trep stosq\n\tpopfq\n\tlea 128(%%rsp), %%rsp"
               : "+D"(d), "+c"(count)
               : "a"(q)
               : "memory", "cc");
}

// e9, l9 plain kernel: up to kShortFillBytes bytes the short ranges. Below 32,768 bytes one unaligned 32-byte store
// at the start and four ending at the end, with aligned 128-byte steps forward between them. From 32,768 bytes on
// one unaligned 32-byte head store, then aligned 32-byte stores from the end towards the start (for zeros the string
// store from kStringFillFrom).
//
// The pattern comes as a 32-byte vector (its low 8 bytes are q). Always inlined: a call that passes the vector by
// value would return with the upper halves of the 256-bit registers in use.
[[gnu::always_inline]] inline void FillBytes256(uint8_t* d, size_t n, simd::Vec<uint8_t, 32> y) {
  static_assert(kLevel < kE9 || kShortFillBytes >= 256);
  if (n <= kShortFillBytes) {
    ShortFillVector(d, n, y);
    return;
  }
  if (n < 32768) {
    shortrange::AlignedSteps<32, 1>(d, n, y);  // d is a multiple of the pattern's period
    return;
  }
  const size_t mis = reinterpret_cast<uintptr_t>(d) & 31;
  if (mis != 0) {
    simd::Store(d, y);
    d += 32 - mis;
    n -= 32 - mis;
  }
  if ((n & 63) != 0) {
    simd::Store(d + n - 64, y);
    simd::Store(d + n - 32, y);
    n &= ~size_t{63};
  }
  uint64_t q;
  std::memcpy(&q, &y, 8);
  if (n >= kStringFillFrom && q == 0) {
    // Large clears through the cache: the processor's string store outruns vector stores here.
    StringFill(d, n, 0);
    return;
  }
  uint8_t* e = d + n;
  if ((n & 64) != 0) {
    e -= 64;
    simd::Store(e + 32, y);
    simd::Store(e, y);
  }
  while (e != d) {
    e -= 128;
    simd::Store(e + 96, y);
    simd::Store(e + 64, y);
    simd::Store(e + 32, y);
    simd::Store(e, y);
  }
}

inline void FillBytes256(uint8_t* d, size_t n, uint64_t q) { FillBytes256(d, n, PatternVec<32>(q)); }

// e9, l9 streaming kernel: non-temporal 64-byte steps when n is above 2,097,152 and above the largest cache that
// tulGetMaxCacheSizeB reports; the plain kernel otherwise. Ends with a store fence when it streams.
// Kept out of line: the plain kernels' short paths stay free of its stack frame.
__attribute__((noinline)) inline void FillBytesStream256(uint8_t* d, size_t n, uint64_t q) {
  int cache = 0;
  if (n <= kStreamCandidate256 || tulGetMaxCacheSizeB(&cache) != tulStsNoErr || cache <= 0 ||
      n <= static_cast<size_t>(cache)) {
    FillBytes256(d, n, q);
    return;
  }
  const auto y = PatternVec<32>(q);
  const size_t mis = reinterpret_cast<uintptr_t>(d) & 63;
  if (mis != 0) {
    simd::Store(d, y);
    simd::Store(d + 32, y);
    d += 64 - mis;
    n -= 64 - mis;
  }
  for (; n >= 64; n -= 64, d += 64) {
    simd::StoreStream(d, y);
    simd::StoreStream(d + 32, y);
  }
  if (n & 32) simd::StoreStream(d, y), d += 32;
  if (n & 16) simd::StoreStream(d, PatternVec<16>(q)), d += 16;
  if (n & 8) PutPattern<8>(d, q), d += 8;
  if (n & 4) PutPattern<4>(d, q), d += 4;
  if (n & 2) PutPattern<2>(d, q), d += 2;
  if (n & 1) *d = static_cast<uint8_t>(q);
  simd::StoreFence();
}

// The plain byte-fill kernel of this level (byte patterns; at e9 and l9 also 2- and 4-byte patterns).
inline void ownsFillBytes(uint8_t* d, size_t n, uint64_t q) {
  if constexpr (kLevel == kMX) {
    FillBytesGeneric(d, n, q);
  } else if constexpr (kLevel <= kY8) {
    FillBytes128(d, n, q);
  } else {
    FillBytes256(d, n, q);
  }
}

// The byte-zero kernel of this level as the Zero entries run it: at e9 and l9 the streaming kernel above
// 2,097,152 bytes.
inline void ownsZeroBytes(void* dst, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  if constexpr (kLevel >= kE9) {
    if (n > kStreamCandidate256) {
      FillBytesStream256(d, n, 0);
      return;
    }
  }
  ownsFillBytes(d, n, 0);
}

}  // namespace quillon::QUILLON_LEVEL_NS
