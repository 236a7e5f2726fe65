// Byte-copy kernels: copy n bytes from a source to a destination that does not overlap it (the Move kernels also
// run some of them where their order is safe for overlapping arrays). One algorithm per level family: generic
// (mx), m7, u8/n8, y8, and for e9/l9 a 32-byte short kernel, a forward kernel (for the l9 Move) and a string-move
// kernel. The m7, u8 and y8 kernels
// switch to non-temporal stores for copies larger than half the largest cache (largest-cache probe, asked afresh on
// every call above their size checks); every streaming path ends with a store fence.
//
// Byte counts are 64-bit; callers guarantee n >= 1 and non-null pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "vector/init/common/cache_probe.h"
#include "vector/init/short_ranges.h"

namespace quillon::QUILLON_LEVEL_NS {

using Bytes16 = simd::Vec<uint8_t, 16>;
using Bytes32 = simd::Vec<uint8_t, 32>;

// Widest vector of the level's copy kernels: 32 bytes from e9 on.
inline constexpr size_t kCopyVector = kLevel >= kE9 ? 32 : 16;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// K vectors of type V: every load comes before the first store (named registers, no array, so that nothing is
// spilled).
template <class V, size_t K>
inline void MoveVectors(const uint8_t* s, uint8_t* d) {
  constexpr size_t B = sizeof(V);
  static_assert(K == 1 || K == 2 || K == 4 || K == 8);
  if constexpr (K == 1) {
    simd::Store(d, simd::Load<V>(s));
  } else if constexpr (K == 2) {
    const V a = simd::Load<V>(s), b = simd::Load<V>(s + B);
    simd::Store(d, a), simd::Store(d + B, b);
  } else if constexpr (K == 4) {
    const V a = simd::Load<V>(s), b = simd::Load<V>(s + B), c = simd::Load<V>(s + 2 * B),
            e = simd::Load<V>(s + 3 * B);
    simd::Store(d, a), simd::Store(d + B, b), simd::Store(d + 2 * B, c), simd::Store(d + 3 * B, e);
  } else {
    const V a = simd::Load<V>(s), b = simd::Load<V>(s + B), c = simd::Load<V>(s + 2 * B),
            e = simd::Load<V>(s + 3 * B), f = simd::Load<V>(s + 4 * B), g = simd::Load<V>(s + 5 * B),
            h = simd::Load<V>(s + 6 * B), k = simd::Load<V>(s + 7 * B);
    simd::Store(d, a), simd::Store(d + B, b), simd::Store(d + 2 * B, c), simd::Store(d + 3 * B, e);
    simd::Store(d + 4 * B, f), simd::Store(d + 5 * B, g), simd::Store(d + 6 * B, h), simd::Store(d + 7 * B, k);
  }
}

// Moves W bytes (a power of two): every load of the piece comes before its first store, so a piece may overlap
// its own source.
template <size_t W>
inline void MovePiece(const uint8_t* s, uint8_t* d) {
  if constexpr (W <= 8) {
    uint64_t t;
    std::memcpy(&t, s, W);
    std::memcpy(d, &t, W);
  } else {
    constexpr size_t V = W < kCopyVector ? W : kCopyVector;
    MoveVectors<simd::Vec<uint8_t, V>, W / V>(s, d);
  }
}

// Same with 16-byte vectors at every level.
template <size_t W>
inline void MovePiece16(const uint8_t* s, uint8_t* d) {
  MoveVectors<Bytes16, W / 16>(s, d);
}

// Reads one byte so that its cache line is fetched ahead of the copy.
inline void Touch(const uint8_t* p) {
  const uint8_t v = *static_cast<const volatile uint8_t*>(p);
  asm volatile("" : : "r"(v));
}

// Non-temporal path of the m7 and y8 kernels (destination 16-byte aligned): 256 KiB blocks, each read ahead one
// byte every Stride bytes, then copied with non-temporal 16-byte stores; the rest read ahead from its end down and
// streamed while 16 bytes remain; a store fence; Tail copies the last 0..15 bytes.
template <size_t Stride, class TailFn>
inline void CopyStreaming(const uint8_t* s, uint8_t* d, size_t n, TailFn tail) {
  constexpr size_t kBlock = 262144;
  for (; n >= kBlock; n -= kBlock, s += kBlock, d += kBlock) {
    for (size_t i = 0; i < kBlock; i += Stride) Touch(s + i);
    for (size_t i = 0; i < kBlock; i += 16) simd::StoreStream(d + i, simd::Load<Bytes16>(s + i));
  }
  for (size_t off = n; off >= Stride;) {
    off -= Stride;
    Touch(s + off);
  }
  for (; n >= 16; n -= 16, s += 16, d += 16) simd::StoreStream(d, simd::Load<Bytes16>(s));
  simd::StoreFence();
  tail(s, d, n);
}

// The opening of the m7 and y8 kernels: below 64 bytes the level's small copy; a destination off a 16-byte boundary
// takes one unaligned 16-byte piece and moves on to the boundary (the small copy again when fewer than 64 bytes are
// left); then from StreamFrom bytes, unless the destination had to be aligned and the source now lies on a 16-byte
// boundary, a copy of half the largest cache (probed with Probe) or more is streamed (CopyStreaming<Stride>). True
// when the copy is done; otherwise s and d have moved on together to a 16-byte aligned d, with n (64 or more) bytes
// left for the level's own loops.
using SmallCopy = void (*)(const uint8_t*, uint8_t*, size_t);
template <SmallCopy Small, size_t StreamFrom, bool Probe, size_t Stride>
[[gnu::always_inline]] inline bool CopyOpening(const uint8_t*& s, uint8_t*& d, size_t& n) {
  if (n < 64) {
    Small(s, d, n);
    return true;
  }
  bool sizeCheck = true;
  if ((Addr(d) & 15) != 0) {
    MovePiece16<16>(s, d);
    const size_t step = 16 - (Addr(d) & 15);
    s += step, d += step, n -= step;
    if (n < 64) {
      Small(s, d, n);
      return true;
    }
    sizeCheck = (Addr(s) & 15) != 0;
  }
  if (sizeCheck && n >= StreamFrom) {
    const int64_t cache = init::LargestCacheProbe(Probe);
    if (cache > 0 && n >= static_cast<size_t>(cache) / 2) {
      CopyStreaming<Stride>(s, d, n, Small);
      return true;
    }
  }
  return false;
}

// ---- generic level ---------------------------------------------------------------------------------------------

// Single bytes to a 16-byte destination boundary, 16-byte blocks, single bytes for the rest; all bytes one by one
// when fewer than 16 would be left for the blocks.
inline void CopyBytesGeneric(const uint8_t* s, uint8_t* d, size_t n) {
  const size_t head = (0 - Addr(d)) & 15;
  if (n < head + 16) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
  for (size_t i = 0; i < head; ++i) d[i] = s[i];
  size_t i = head;
  const size_t end = n - ((n - head) & 15);
  for (; i < end; i += 16) simd::Store(d + i, simd::Load<Bytes16>(s + i));
  for (; i < n; ++i) d[i] = s[i];
}

// ---- m7 --------------------------------------------------------------------------------------------------------

// Below 64 bytes: the last 8 bytes, then 8-byte moves downward at the offsets where the destination is 8-byte
// aligned, then the first 8 bytes; below 8 bytes, single bytes from the last to the first.
inline void CopySmallM7(const uint8_t* s, uint8_t* d, size_t n) {
  if (n < 8) {
    for (size_t i = n; i-- > 0;) d[i] = s[i];
    return;
  }
  MovePiece<8>(s + n - 8, d + n - 8);
  std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 8;
  for (std::ptrdiff_t off = last - static_cast<std::ptrdiff_t>((Addr(d) + n) & 7); off >= 0; off -= 8) {
    MovePiece<8>(s + off, d + off);
    last = off;
  }
  if (last != 0) MovePiece<8>(s, d);
}

inline void CopyBytesM7(const uint8_t* s, uint8_t* d, size_t n) {
  if (CopyOpening<CopySmallM7, 524288, true, 128>(s, d, n)) return;
  for (; n >= 64; n -= 64, s += 64, d += 64) MovePiece16<64>(s, d);
  if ((Addr(s) & 15) == 0) {
    for (; n >= 16; n -= 16, s += 16, d += 16) MovePiece16<16>(s, d);
  }
  CopySmallM7(s, d, n);
}

// ---- u8/n8 -----------------------------------------------------------------------------------------------------

// 8 bytes when bit 3 of n is set, 4 when bit 2 is, then the last 1..3 bytes one by one from the end.
inline void CopyTailU8(const uint8_t* s, uint8_t* d, size_t n) {
  if (n & 8) MovePiece<8>(s, d), s += 8, d += 8;
  if (n & 4) MovePiece<4>(s, d), s += 4, d += 4;
  for (size_t i = n & 3; i-- > 0;) d[i] = s[i];
}

inline void CopyBytesU8(const uint8_t* s, uint8_t* d, size_t n) {
  if (n < 16) {
    CopyTailU8(s, d, n);
    return;
  }
  if (Addr(d) & 1) MovePiece<1>(s, d), s += 1, d += 1, n -= 1;
  if (Addr(d) & 2) MovePiece<2>(s, d), s += 2, d += 2, n -= 2;
  if (Addr(d) & 4) MovePiece<4>(s, d), s += 4, d += 4, n -= 4;
  if (Addr(d) & 8) MovePiece<8>(s, d), s += 8, d += 8, n -= 8;
  if (n >= 128) {
    if (n > 131072) {
      const int64_t cache = init::LargestCacheProbe(false);
      if (cache > 0 && n > static_cast<size_t>(cache) / 2) {
        for (; n >= 16; n -= 16, s += 16, d += 16) simd::StoreStream(d, simd::Load<Bytes16>(s));
        simd::StoreFence();
        CopyTailU8(s, d, n);
        return;
      }
    }
    for (; n >= 128; n -= 128, s += 128, d += 128) MovePiece16<128>(s, d);
  }
  if (n & 64) MovePiece16<64>(s, d), s += 64, d += 64;
  if (n & 32) MovePiece16<32>(s, d), s += 32, d += 32;
  if (n & 16) MovePiece16<16>(s, d), s += 16, d += 16;
  CopyTailU8(s, d, n & 15);
}

// ---- y8 (u8/n8 private copies use the same code) ------------------------------------------------------------

// Below 64 bytes: 32, 16, 8 and 4 by the bits of n, then the last 1..3 bytes one by one from the end.
inline void CopySmallY8(const uint8_t* s, uint8_t* d, size_t n) {
  if (n & 32) MovePiece16<32>(s, d), s += 32, d += 32;
  if (n & 16) MovePiece16<16>(s, d), s += 16, d += 16;
  if (n & 8) MovePiece<8>(s, d), s += 8, d += 8;
  if (n & 4) MovePiece<4>(s, d), s += 4, d += 4;
  for (size_t i = n & 3; i-- > 0;) d[i] = s[i];
}

// 16 bytes at s (4, 8 or 12 past a 16-byte boundary) from two aligned loads joined by a byte-align shift.
template <int Shift>
inline Bytes16 JoinAligned(Bytes16 lo, Bytes16 hi) {
  return __builtin_shuffle(lo, hi,
                           Bytes16{Shift + 0, Shift + 1, Shift + 2, Shift + 3, Shift + 4, Shift + 5, Shift + 6,
                                   Shift + 7, Shift + 8, Shift + 9, Shift + 10, Shift + 11, Shift + 12, Shift + 13,
                                   Shift + 14, Shift + 15});
}

// 64-byte blocks from aligned source loads (five per block, the fifth starting the next block), while the fifth
// load stays inside the source range.
template <int Shift>
inline void CopyJoinedY8(const uint8_t*& s, uint8_t*& d, size_t& n) {
  const uint8_t* a = s - Shift;
  Bytes16 v0 = simd::Load<Bytes16>(a);
  for (; n >= 80; n -= 64, a += 64, d += 64) {
    const Bytes16 v1 = simd::Load<Bytes16>(a + 16), v2 = simd::Load<Bytes16>(a + 32);
    const Bytes16 v3 = simd::Load<Bytes16>(a + 48), v4 = simd::Load<Bytes16>(a + 64);
    simd::Store(d, JoinAligned<Shift>(v0, v1));
    simd::Store(d + 16, JoinAligned<Shift>(v1, v2));
    simd::Store(d + 32, JoinAligned<Shift>(v2, v3));
    simd::Store(d + 48, JoinAligned<Shift>(v3, v4));
    v0 = v4;
  }
  s = a + Shift;
}

inline void CopyBytesY8(const uint8_t* s, uint8_t* d, size_t n) {
  if (CopyOpening<CopySmallY8, 1048576, false, 64>(s, d, n)) return;
  const size_t srcMis = Addr(s) & 15;
  if (srcMis == 0) {
    // Both aligned: the direction depends on the distance of the two addresses within a 4 KiB page.
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(Addr(s) & 4095) - static_cast<std::ptrdiff_t>(Addr(d) & 4095);
    if ((w > 0 && w <= 160) || w < -3936) {
      for (; n >= 64; n -= 64, s += 64, d += 64) MovePiece16<64>(s, d);
      if (n & 32) MovePiece16<32>(s, d), s += 32, d += 32;
      if (n & 16) MovePiece16<16>(s, d), s += 16, d += 16;
      if (n & 8) MovePiece<8>(s, d), s += 8, d += 8;
      if (n & 4) MovePiece<4>(s, d), s += 4, d += 4;
      if (n & 2) MovePiece<2>(s, d), s += 2, d += 2;
      if (n & 1) *d = *s;
    } else {
      const uint8_t* se = s + n;
      uint8_t* de = d + n;
      if (n & 1) se -= 1, de -= 1, MovePiece<1>(se, de);
      if (n & 2) se -= 2, de -= 2, MovePiece<2>(se, de);
      if (n & 4) se -= 4, de -= 4, MovePiece<4>(se, de);
      if (n & 8) se -= 8, de -= 8, MovePiece<8>(se, de);
      if (n & 16) se -= 16, de -= 16, MovePiece16<16>(se, de);
      if (n & 32) se -= 32, de -= 32, MovePiece16<32>(se, de);
      while (de != d) {
        se -= 64, de -= 64;
        MovePiece16<64>(se, de);
      }
    }
    return;
  }
  if ((srcMis & 3) == 0) {
    MovePiece16<16>(s, d);
    s += 16, d += 16, n -= 16;
    if (srcMis == 4) CopyJoinedY8<4>(s, d, n);
    else if (srcMis == 8) CopyJoinedY8<8>(s, d, n);
    else CopyJoinedY8<12>(s, d, n);
  }
  for (; n >= 64; n -= 64, s += 64, d += 64) MovePiece16<64>(s, d);
  CopySmallY8(s, d, n);
}

// ---- e9, l9 ----------------------------------------------------------------------------------------------------

// When d is not 32-byte aligned: one unaligned 32-byte move at the start, then s, d and n advanced to the next
// 32-byte boundary of the destination (n > 32).
inline void HeadTo32(const uint8_t*& s, uint8_t*& d, size_t& n) {
  if ((Addr(d) & 31) != 0) {
    MovePiece<32>(s, d);
    const size_t step = 32 - (Addr(d) & 31);
    s += step, d += step, n -= step;
  }
}

// Forward 128-byte steps of 32-byte vectors to the 32-byte aligned destination, with the first vector and the last
// four loaded before anything is stored and stored after the steps (n > 128). Each step loads its vectors before it
// stores them, so the source may also lie more than 128 bytes above the destination.
[[gnu::always_inline]] inline void ForwardSteps128(const uint8_t* s, uint8_t* d, size_t n) {
  const Bytes32 head = simd::Load<Bytes32>(s);
  const Bytes32 t0 = simd::Load<Bytes32>(s + n - 128), t1 = simd::Load<Bytes32>(s + n - 96);
  const Bytes32 t2 = simd::Load<Bytes32>(s + n - 64), t3 = simd::Load<Bytes32>(s + n - 32);
  const size_t step = 32 - (Addr(d) & 31);
  uint8_t* const end = d + n - 128;
  const uint8_t* ss = s + step;
  for (uint8_t* dd = d + step; dd < end; ss += 128, dd += 128) {
    MovePiece<32>(ss, dd), MovePiece<32>(ss + 32, dd + 32);
    MovePiece<32>(ss + 64, dd + 64), MovePiece<32>(ss + 96, dd + 96);
  }
  simd::Store(d, head);
  simd::Store(end, t0), simd::Store(end + 32, t1), simd::Store(end + 64, t2), simd::Store(end + 96, t3);
}

// The forward kernel of e9 and l9 from 257 bytes to 16 KiB, which the l9 Move runs for a source more than 256 bytes
// above the destination (the Move entries have taken the short ranges). Up to 512 bytes the first vector and the
// last four are loaded before anything is stored, 128-byte steps forward store to the 32-byte aligned destination
// between them, then the five saved vectors are stored. Above that a 32-byte head, then 256-byte blocks each stored from its top 32 bytes
// down (16-byte vectors in 64-byte steps for a source that is not 16-byte aligned), the rest as a short range. Each
// vector is loaded before anything at or above its source is stored, so the source may lie more than 256 bytes
// above the destination.
inline void CopyBytesForward(const uint8_t* s, uint8_t* d, size_t n) {
  if (n <= 512) {
    ForwardSteps128(s, d, n);
    return;
  }
  HeadTo32(s, d, n);
  if ((Addr(s) & 15) == 0) {
    for (; n >= 256; n -= 256, s += 256, d += 256) {
      for (size_t k = 256; k != 0;) {
        k -= 32;
        MovePiece<32>(s + k, d + k);
      }
    }
  } else {
    for (; n >= 64; n -= 64, s += 64, d += 64) MovePiece16<64>(s, d);
  }
  if (n != 0) ShortMove(s, d, n);
}

// Below 16 KiB, where steps of either direction serve, the direction of the copy by the distance dist = d - s
// (mod 2^64) of the arrays. Forward, except:
// - the two share no offset within a 64-byte line and the destination lies less than 512 bytes past the source's
//   offset within a 4 KiB page: forward loads then wait behind older stores to the same page offsets (up to 20% on
//   Intel cores, up to 1.6x at 8 KiB on AMD Zen 5);
// - both share their page offset and fewer than 2 KiB are copied: forward loads then wait behind the stores of the
//   step before (up to 1.9x at 800 bytes on AMD Zen 3).
// Forward because Intel cores run steps from the end towards the start about 1.8x as long whenever the two share
// their offset within a 64-byte line; on AMD Zen 5 forward steps run level with them or faster elsewhere. (Those
// Intel cores copy such arrays fastest with the string move, but below 32,768 bytes the kernel keeps to vectors.)
inline bool ForwardByDistance(size_t dist, size_t n) {
  const size_t page = dist & 4095;
  if ((dist & 63) != 0) return page >= 512;
  return page != 0 || n >= 2048;
}

// The copy kernel of e9 and l9 below 32,768 bytes (separate arrays) for more than 256 bytes. Up to 512 bytes, when
// the destination and the byte count are multiples of 32, the first eight vectors and the last eight, with no loop
// and no store that straddles a cache line. Otherwise below 16 KiB, where ForwardByDistance chooses forward, the
// forward steps of ForwardSteps128; else the first four vectors and the last one are loaded, 128-byte steps from the
// end towards the start store to the 32-byte aligned destination (each step loaded before it is stored), then the
// five saved vectors are stored. Both ways all accesses are 32 bytes wide whatever the alignment of the source
// (16-byte halves for a misaligned source cost up to 1.9 times as much at 800 bytes on AMD Zen 3). From 16 KiB on a
// 32-byte head, then 64-byte steps of two 32-byte vectors from the end towards the start (with 16-byte vectors these
// steps run at half the speed).
[[gnu::always_inline]] inline void CopyBytesAbove256(const uint8_t* s, uint8_t* d, size_t n) {
  if (n <= 512 && ((Addr(d) | n) & 31) == 0) {
    MoveVectors<Bytes32, 8>(s, d);
    MoveVectors<Bytes32, 8>(s + n - 256, d + n - 256);
    return;
  }
  if (n < 16384) [[likely]] {
    if (ForwardByDistance(Addr(d) - Addr(s), n)) {
      ForwardSteps128(s, d, n);
      return;
    }
    const Bytes32 h0 = simd::Load<Bytes32>(s), h1 = simd::Load<Bytes32>(s + 32);
    const Bytes32 h2 = simd::Load<Bytes32>(s + 64), h3 = simd::Load<Bytes32>(s + 96);
    const Bytes32 last = simd::Load<Bytes32>(s + n - 32);
    uint8_t* de = d + n - 1;
    de -= Addr(de) & 31;  // the aligned end of the steps, 1 to 32 bytes below the end
    const uint8_t* se = s + (de - d);
    for (uint8_t* const low = d + 128; de > low; de -= 128, se -= 128) MoveVectors<Bytes32, 4>(se - 128, de - 128);
    simd::Store(d + n - 32, last);
    simd::Store(d, h0), simd::Store(d + 32, h1), simd::Store(d + 64, h2), simd::Store(d + 96, h3);
    return;
  }
  HeadTo32(s, d, n);
  if ((n & 63) != 0) {
    MovePiece<64>(s + n - 64, d + n - 64);
    n &= ~size_t{63};
  }
  for (size_t off = n; off != 0;) {
    off -= 64;
    MovePiece<64>(s + off, d + off);
  }
}

// The same with the short ranges up to 256 bytes.
inline void CopyBytesShort(const uint8_t* s, uint8_t* d, size_t n) {
  static_assert(kLevel < kE9 || kShortBytes == 256);
  if (n <= kShortBytes) {
    ShortMove(s, d, n);
    return;
  }
  CopyBytesAbove256(s, d, n);
}

// `count` units of U bytes with the processor's string move, ascending. The flags are saved first and restored
// afterwards, so the direction flag is cleared for the move and left as it was found.
template <int U>
inline void StringMove(const uint8_t*& s, uint8_t*& d, size_t count) {
  if (count == 0) return;
  // The flags go below the red zone, which the compiler may be using.
  if constexpr (U == 8) {
    asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tcld\n\trep movsq\n\tpopfq\n\tlea 128(%%rsp), %%rsp"
                 : "+S"(s), "+D"(d), "+c"(count) : : "memory", "cc");
  } else if constexpr (U == 4) {
    asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tcld\n\trep movsl\n\tpopfq\n\tlea 128(%%rsp), %%rsp"
                 : "+S"(s), "+D"(d), "+c"(count) : : "memory", "cc");
  } else if constexpr (U == 2) {
    asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tcld\n\trep movsw\n\tpopfq\n\tlea 128(%%rsp), %%rsp"
                 : "+S"(s), "+D"(d), "+c"(count) : : "memory", "cc");
  } else {
    asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tcld\n\trep movsb\n\tpopfq\n\tlea 128(%%rsp), %%rsp"
                 : "+S"(s), "+D"(d), "+c"(count) : : "memory", "cc");
  }
}

// The string-move kernel of e9 and l9: the widest unit that the two addresses allow, (source XOR destination)
// mod 8 deciding. It copies strictly upwards, one unit after the other, so it is also a correct Move for a
// destination below the source.
__attribute__((noinline)) inline void CopyBytesString(const uint8_t* s, uint8_t* d, size_t n) {
  const unsigned x = static_cast<unsigned>((Addr(s) ^ Addr(d)) & 7);
  if (x == 0) {
    if ((Addr(d) & 1) && n >= 1) MovePiece<1>(s, d), s += 1, d += 1, n -= 1;
    if ((Addr(d) & 2) && n >= 2) MovePiece<2>(s, d), s += 2, d += 2, n -= 2;
    if ((Addr(d) & 4) && n >= 4) MovePiece<4>(s, d), s += 4, d += 4, n -= 4;
    StringMove<8>(s, d, n / 8);
    n &= 7;
    if (n & 4) MovePiece<4>(s, d), s += 4, d += 4;
    if (n & 2) MovePiece<2>(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
  } else if (x == 4) {
    if ((Addr(d) & 1) && n >= 1) MovePiece<1>(s, d), s += 1, d += 1, n -= 1;
    if ((Addr(d) & 2) && n >= 2) MovePiece<2>(s, d), s += 2, d += 2, n -= 2;
    StringMove<4>(s, d, n / 4);
    n &= 3;
    if (n & 2) MovePiece<2>(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
  } else if (x == 2 || x == 6) {
    if ((Addr(d) & 1) && n >= 1) MovePiece<1>(s, d), s += 1, d += 1, n -= 1;
    StringMove<2>(s, d, n / 2);
    if (n & 1) *d = *s;
  } else {
    StringMove<1>(s, d, n);
  }
}

// The copy kernel of the levels mx to y8.
inline void ownsCopyBytes(const uint8_t* s, uint8_t* d, size_t n) {
  if constexpr (kLevel == kMX) {
    CopyBytesGeneric(s, d, n);
  } else if constexpr (kLevel == kM7) {
    CopyBytesM7(s, d, n);
  } else if constexpr (kLevel <= kN8) {
    CopyBytesU8(s, d, n);
  } else if constexpr (kLevel == kY8) {
    CopyBytesY8(s, d, n);
  } else {
    if (n < 32768) CopyBytesShort(s, d, n);
    else CopyBytesString(s, d, n);
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
