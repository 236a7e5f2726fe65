// Move: an overlap-safe copy. The direction follows the addresses (backward when the source lies below the
// destination, forward otherwise) and every step loads all its bytes before it stores them, so the destination
// ends up holding what the source held before the call, whatever the overlap. No buffer, no non-temporal stores.
// Up to kShortBytes bytes every level takes the short ranges, which load the whole range before storing it.
#include "frame/level.h"

#include <cstring>

#include "vector/init/copy_kernels.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// Forward ladder: a piece of each listed size, largest first, when that bit of n is set, from the start.
template <size_t... Sizes>
inline void LadderForward(const uint8_t*& s, uint8_t*& d, size_t n) {
  (((n & Sizes) ? (MovePiece<Sizes>(s, d), s += Sizes, d += Sizes, 0) : 0), ...);
}

// Backward ladder: the same from the end (se, de point one past the last byte), in the order listed.
template <size_t... Sizes>
inline void LadderBackward(const uint8_t*& se, uint8_t*& de, size_t n) {
  (((n & Sizes) ? (se -= Sizes, de -= Sizes, MovePiece<Sizes>(se, de), 0) : 0), ...);
}

// ---- m7 --------------------------------------------------------------------------------------------------------

void MoveBytesM7(const uint8_t* s, uint8_t* d, size_t n) {
  if (s == d) return;
  if (Addr(s) >= Addr(d)) {
    if (n >= 64) {
      const size_t g = (0 - Addr(d)) & 15;
      size_t left = g;
      if (left >= 8) MovePiece<8>(s, d), s += 8, d += 8, left -= 8;
      if (left >= 4) MovePiece<4>(s, d), s += 4, d += 4, left -= 4;
      for (; left != 0; --left) *d++ = *s++;
      n -= g;
      for (; n >= 32; n -= 32, s += 32, d += 32) MovePiece16<32>(s, d);
    }
    LadderForward<32, 16, 8, 4>(s, d, n);
    for (size_t i = 0; i < (n & 3); ++i) d[i] = s[i];
    return;
  }
  const uint8_t* se = s + n;
  uint8_t* de = d + n;
  if (n >= 64) {
    const size_t g = Addr(de) & 15;
    size_t left = g;
    if (left >= 8) se -= 8, de -= 8, MovePiece<8>(se, de), left -= 8;
    if (left >= 4) se -= 4, de -= 4, MovePiece<4>(se, de), left -= 4;
    for (; left != 0; --left) *--de = *--se;
    n -= g;
    for (; n >= 32; n -= 32) se -= 32, de -= 32, MovePiece16<32>(se, de);
  }
  LadderBackward<32, 16, 8, 4>(se, de, n);
  for (size_t i = n & 3; i != 0; --i) *--de = *--se;
}

// ---- u8/n8, y8, and the 128-bit path of e9 ----------------------------------------------------------------------

void MoveBytes128(const uint8_t* s, uint8_t* d, size_t n) {
  if (s == d) return;
  const bool aligned = ((Addr(s) | Addr(d)) & 15) == 0;
  if (Addr(s) >= Addr(d)) {
    if (n >= 64) {
      if (aligned) {
        for (; n >= 64; n -= 64, s += 64, d += 64) MovePiece16<64>(s, d);
      } else {
        if (Addr(d) & 1) MovePiece<1>(s, d), s += 1, d += 1, n -= 1;
        if (Addr(d) & 2) MovePiece<2>(s, d), s += 2, d += 2, n -= 2;
        if (Addr(d) & 4) MovePiece<4>(s, d), s += 4, d += 4, n -= 4;
        if (Addr(d) & 8) MovePiece<8>(s, d), s += 8, d += 8, n -= 8;
        for (; n >= 32; n -= 32, s += 32, d += 32) MovePiece16<32>(s, d);
      }
    }
    LadderForward<32, 16, 8, 4, 2, 1>(s, d, n);
    return;
  }
  const uint8_t* se = s + n;
  uint8_t* de = d + n;
  if (n >= 64 && aligned) {
    LadderBackward<1, 2, 4, 8, 16, 32>(se, de, n);
    while (de != d) se -= 64, de -= 64, MovePiece16<64>(se, de);
    return;
  }
  if (n >= 64) {
    if (Addr(de) & 1) se -= 1, de -= 1, MovePiece<1>(se, de), n -= 1;
    if (Addr(de) & 2) se -= 2, de -= 2, MovePiece<2>(se, de), n -= 2;
    if (Addr(de) & 4) se -= 4, de -= 4, MovePiece<4>(se, de), n -= 4;
    if (Addr(de) & 8) se -= 8, de -= 8, MovePiece<8>(se, de), n -= 8;
    for (; n >= 32; n -= 32) se -= 32, de -= 32, MovePiece16<32>(se, de);
    LadderBackward<16, 8, 4, 2, 1>(se, de, n);
    return;
  }
  LadderBackward<1, 2, 4, 8, 16, 32>(se, de, n);
}

// ---- e9 --------------------------------------------------------------------------------------------------------

// From 32,768 bytes with the source not below the destination: the string move, whose ascending unit-by-unit
// order is safe for a destination below the source, whatever the overlap (overlapping, only below 1 MiB: from
// there on it runs far below the 128-bit steps). Otherwise the 128-bit kernel.
void MoveBytesE9(const uint8_t* s, uint8_t* d, size_t n) {
  if (n >= 32768 && Addr(s) >= Addr(d) && (n < 1048576 || Addr(s) - Addr(d) >= n)) {
    CopyBytesString(s, d, n);
  } else {
    MoveBytes128(s, d, n);
  }
}

// ---- l9 --------------------------------------------------------------------------------------------------------

void MoveBytesL9(const uint8_t* s, uint8_t* d, size_t n) {
  if (Addr(s) < Addr(d)) {
    const uint8_t* se = s + n;
    uint8_t* de = d + n;
    if (n >= 128) {
      const size_t g = Addr(de) & 31;
      LadderBackward<16, 8, 4, 2, 1>(se, de, g);
      n -= g;
      // 128 bytes a pass, all four vectors loaded before any is stored.
      for (; n >= 128; n -= 128) se -= 128, de -= 128, MovePiece<128>(se, de);
      if (n >= 64) se -= 64, de -= 64, MovePiece<64>(se, de), n -= 64;
      LadderBackward<32, 16, 8, 4, 2, 1>(se, de, n);
      return;
    }
    ShortMove(s, d, n);
    return;
  }
  if (n >= 32768 && (n < 1048576 || Addr(s) - Addr(d) >= n)) {
    // The string move; its ascending order keeps the result also when the source lies less than n bytes above.
    // Overlapping, it runs level with a copy of separate arrays below 1 MiB (where the vector steps below lose
    // about a sixth to loads that straddle cache lines just stored), and far below the vector steps from there on.
    CopyBytesString(s, d, n);
    return;
  }
  if (n > kShortBytes && n < 16384 && Addr(s) - Addr(d) >= n) {
    // Arrays apart: the copy kernel, whose steps run from the end down (1.3x -> 1.1x memmove at 800 bytes).
    CopyBytesAbove256(s, d, n);
    return;
  }
  if (n < 16384 && Addr(d) + 256 < Addr(s)) {
    // Blocks of at most 256 bytes stored top down: safe while the source lies more than 256 bytes above.
    CopyBytesForward(s, d, n);
    return;
  }
  if (n >= 128) {
    const size_t g = (0 - Addr(d)) & 31;
    LadderForward<16, 8, 4, 2, 1>(s, d, g);
    n -= g;
    for (; n >= 128; n -= 128, s += 128, d += 128) MovePiece<128>(s, d);
    LadderForward<64, 32, 16, 8, 4, 2, 1>(s, d, n);
    return;
  }
  ShortMove(s, d, n);
}

inline void MoveBytesLevel(const uint8_t* s, uint8_t* d, size_t n) {
  if constexpr (kLevel == kMX) {
    std::memmove(d, s, n);
  } else if constexpr (kLevel == kM7) {
    MoveBytesM7(s, d, n);
  } else if constexpr (kLevel <= kY8) {
    MoveBytes128(s, d, n);
  } else if constexpr (kLevel == kE9) {
    MoveBytesE9(s, d, n);
  } else {
    MoveBytesL9(s, d, n);
  }
}

// Out of line, so that the short ranges of the entries need no stack frame.
__attribute__((noinline)) StatusCode MoveLong(const uint8_t* s, uint8_t* d, size_t n) {
  MoveBytesLevel(s, d, n);
  return tulStsNoErr;
}

// Up to kShortBytes bytes the short ranges (every byte loaded before any is stored); above that the whole byte
// count goes to the kernel in one call, also beyond 2^31 - 1 bytes.
template <size_t Size>
StatusCode MoveElements(const void* pSrc, void* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const uint8_t* s = static_cast<const uint8_t*>(pSrc);
  uint8_t* d = static_cast<uint8_t*>(pDst);
  const size_t n = static_cast<size_t>(len) * Size;
  if constexpr (kLevel >= kM7 && kLevel <= kE9) {
    if (s == d) return tulStsNoErr;  // m7 to e9 return at once when the arrays coincide (nothing is written)
  }
  return ShortMoveOr<Size>(s, d, n, MoveLong, s, d, n);
}

}  // namespace

StatusCode tulsMove_8u(const uint8_t* pSrc, uint8_t* pDst, int len) { return MoveElements<1>(pSrc, pDst, len); }
StatusCode tulsMove_16s(const int16_t* pSrc, int16_t* pDst, int len) { return MoveElements<2>(pSrc, pDst, len); }
StatusCode tulsMove_16sc(const Complex16s* pSrc, Complex16s* pDst, int len) {
  return MoveElements<4>(pSrc, pDst, len);
}
StatusCode tulsMove_32s(const int32_t* pSrc, int32_t* pDst, int len) { return MoveElements<4>(pSrc, pDst, len); }
StatusCode tulsMove_32f(const float* pSrc, float* pDst, int len) { return MoveElements<4>(pSrc, pDst, len); }
StatusCode tulsMove_32sc(const Complex32s* pSrc, Complex32s* pDst, int len) {
  return MoveElements<8>(pSrc, pDst, len);
}
StatusCode tulsMove_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return MoveElements<8>(pSrc, pDst, len);
}
StatusCode tulsMove_64s(const int64_t* pSrc, int64_t* pDst, int len) { return MoveElements<8>(pSrc, pDst, len); }
StatusCode tulsMove_64f(const double* pSrc, double* pDst, int len) { return MoveElements<8>(pSrc, pDst, len); }
StatusCode tulsMove_64sc(const Complex64s* pSrc, Complex64s* pDst, int len) {
  return MoveElements<16>(pSrc, pDst, len);
}
StatusCode tulsMove_64fc(const Complex64f* pSrc, Complex64f* pDst, int len) {
  return MoveElements<16>(pSrc, pDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
