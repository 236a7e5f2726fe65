// Set: every element of the destination receives the value's exact bit pattern. Only bits are moved: a float or
// complex float value is never touched by floating-point arithmetic, so -0, NaN payloads and signalling NaNs
// survive. The byte form shares the byte-fill kernels of Zero; the 2-, 4- and 8-byte forms have kernels of their
// own for destinations that are not aligned to the element size.
#include "frame/level.h"

#include <cstring>
#include <type_traits>

#include "vector/init/fill_kernels.h"
#include "vector/init/init.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// The 8-byte pattern of a value of `size` bytes (1, 2, 4 or 8) repeated.
inline uint64_t Repeat(uint64_t value, size_t size) {
  switch (size) {
    case 1: return (value & 0xFF) * 0x0101010101010101ull;
    case 2: return (value & 0xFFFF) * 0x0001000100010001ull;
    case 4: return (value & 0xFFFFFFFFull) * 0x0000000100000001ull;
    default: return value;
  }
}

// One element of `S` bytes from the low bytes of the pattern.
template <size_t S>
inline void PutElement(uint8_t* p, uint64_t q) {
  std::memcpy(p, &q, S);
}

template <size_t S>
inline void PutElements(uint8_t* d, size_t len, uint64_t q) {
  for (size_t i = 0; i < len; ++i) PutElement<S>(d + i * S, q);
}

// ---- generic level -------------------------------------------------------------------------------------------

// 2-byte elements: one element when bit 1 of the address is set, groups of 16 elements as words holding the value
// twice, then the last 0..15 elements one by one with aligned 16-byte stores between where they fit.
void Fill16Generic(uint8_t* d, size_t len, uint64_t q) {
  if (reinterpret_cast<uintptr_t>(d) & 2) {
    PutElement<2>(d, q);
    d += 2;
    --len;
  }
  for (; len >= 16; len -= 16, d += 32) {
    for (int k = 0; k < 32; k += 4) PutElement<4>(d + k, q);
  }
  if ((reinterpret_cast<uintptr_t>(d) & 1) == 0) {
    const size_t gap = ((0 - reinterpret_cast<uintptr_t>(d)) & 15) / 2;
    if (len >= gap + 8) {
      PutElements<2>(d, gap, q);
      d += 2 * gap;
      len -= gap;
      const auto x = PatternVec<16>(q);
      for (; len >= 8; len -= 8, d += 16) simd::Store(d, x);
    }
  }
  PutElements<2>(d, len, q);
}

// 4-byte elements: groups of 8 single stores from the first element on, then the last 0..7 elements one by one
// with aligned 16-byte stores between where they fit.
void Fill32Generic(uint8_t* d, size_t len, uint64_t q) {
  for (; len >= 8; len -= 8, d += 32) PutElements<4>(d, 8, q);
  if ((reinterpret_cast<uintptr_t>(d) & 3) == 0) {
    const size_t gap = ((0 - reinterpret_cast<uintptr_t>(d)) & 15) / 4;
    if (len >= gap + 4) {
      PutElements<4>(d, gap, q);
      d += 4 * gap;
      len -= gap;
      const auto x = PatternVec<16>(q);
      for (; len >= 4; len -= 4, d += 16) simd::Store(d, x);
    }
  }
  PutElements<4>(d, len, q);
}

// 8-byte elements: Step elements (4 or 8) a pass as unaligned 16-byte stores, then the rest one by one.
template <size_t Step>
void Fill64Generic(uint8_t* d, size_t len, uint64_t q) {
  const auto x = PatternVec<16>(q);
  for (; len >= Step; len -= Step, d += 8 * Step) {
    for (size_t k = 0; k < 8 * Step; k += 16) simd::Store(d + k, x);
  }
  PutElements<8>(d, len, q);
}

// ---- m7, u8/n8, y8 (and the 8-byte kernel of e9) -------------------------------------------------------------

inline uint64_t HalfRotated(uint64_t value, size_t s) {
  if (s == 4) {
    const uint32_t w = static_cast<uint32_t>(value);
    return (w >> 16) | (w << 16);
  }
  return (value >> 32) | (value << 32);
}

// Elements of S = 2, 4 or 8 bytes with 16-byte stores. A destination at half an element past the element size
// (2 mod 4, 4 mod 8) stores the first and last elements whole and fills the rest with the value's halves
// exchanged; any other misalignment stores element by element. Above `Limit` elements the largest-cache probe
// decides on non-temporal stores.
template <size_t S>
void FillElements128(uint8_t* d, size_t len, uint64_t value) {
  constexpr size_t kLimit = S == 2 ? 524288 : S == 4 ? 262144 : 131072;
  const uintptr_t mis = reinterpret_cast<uintptr_t>(d) % S;
  if (mis != 0) {
    if constexpr (S >= 4) {
      if (mis == S / 2) {
        PutElement<S>(d, value);
        PutElement<S>(d + (len - 1) * S, value);
        value = HalfRotated(value, S);
        d += S / 2;
        if (--len == 0) return;
        FillElements128<S>(d, len, value);
        return;
      }
    }
    PutElements<S>(d, len, value);
    return;
  }
  const uint64_t q = Repeat(value, S);
  const auto x = PatternVec<16>(q);
  if (len > kLimit) {
    while ((reinterpret_cast<uintptr_t>(d) & 15) != 0) {
      PutElement<S>(d, q);
      d += S;
      --len;
    }
    const int64_t cache = init::LargestCacheProbe(false);
    size_t n = len * S;
    if (cache > 0 && len > static_cast<size_t>(cache) / S) return StreamFill128(d, n, x, q);
    return StoreFill128(d, n, x, q);
  }
  size_t n = len * S;
  if (n < 16) {
    FillTail15(d, n, q);
    return;
  }
  simd::Store(d, x);
  const size_t step = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
  StoreFill128(d + step, n - step, x, q);
}

// ---- e9, l9 ----------------------------------------------------------------------------------------------------

// 2- and 4-byte elements: element by element when the destination is not a multiple of S, otherwise the byte-fill
// kernel on the pattern (streaming above 2,097,152 bytes when the largest cache is smaller).
template <size_t S>
void FillElements256(uint8_t* d, size_t len, uint64_t value) {
  if (reinterpret_cast<uintptr_t>(d) % S != 0) {
    PutElements<S>(d, len, value);
    return;
  }
  const size_t n = len * S;
  if (n > kStreamCandidate256) {
    FillBytesStream256(d, n, Repeat(value, S));
  } else {
    FillBytes256(d, n, Repeat(value, S));
  }
}

// 8-byte elements at l9: 32-byte stores in steps of 8 elements; non-temporal stores above 262,144 elements when
// the destination is a multiple of 8 and the vector is larger than the largest cache.
void Fill64Wide(uint8_t* d, size_t len, uint64_t q) {
  const auto y = PatternVec<32>(q);
  const bool whole = (reinterpret_cast<uintptr_t>(d) & 7) == 0;
  int cache = 0;
  if (len > 262144 && whole && tulGetMaxCacheSizeB(&cache) == tulStsNoErr && cache > 0 &&
      len > static_cast<size_t>(cache) / 8) {
    for (; (reinterpret_cast<uintptr_t>(d) & 31) != 0; d += 8, --len) PutElement<8>(d, q);
    for (; len >= 8; len -= 8, d += 64) {
      simd::StoreStream(d, y);
      simd::StoreStream(d + 32, y);
    }
    PutElements<8>(d, len, q);
    simd::StoreFence();
    return;
  }
  if (len < 8) {
    PutElements<8>(d, len, q);
    return;
  }
  if (len >= 29) {
    if (!whole) {
      PutElements<8>(d, len, q);
      return;
    }
    const size_t head = ((0 - reinterpret_cast<uintptr_t>(d)) & 31) / 8;
    if (len - head < 8) {
      PutElements<8>(d, len, q);
      return;
    }
    PutElements<8>(d, head, q);
    d += 8 * head;
    len -= head;
  }
  for (; len >= 8; len -= 8, d += 64) {
    simd::Store(d, y);
    simd::Store(d + 32, y);
  }
  if (len >= 4) {
    simd::Store(d, y);
    d += 32;
    len -= 4;
  }
  PutElements<8>(d, len, q);
}

// ---- dispatch within the level -----------------------------------------------------------------------------------

template <size_t S>
void FillLevel(void* dst, size_t len, uint64_t value) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  if constexpr (S == 1) {
    const uint64_t q = Repeat(value, 1);
    if constexpr (kLevel >= kE9) {
      if (len > kStreamCandidate256) {
        FillBytesStream256(d, len, q);
        return;
      }
    }
    ownsFillBytes(d, len, q);
  } else if constexpr (kLevel == kMX) {
    if constexpr (S == 2) Fill16Generic(d, len, Repeat(value, 2));
    else if constexpr (S == 4) Fill32Generic(d, len, Repeat(value, 4));
    else Fill64Generic<4>(d, len, value);
  } else if constexpr (kLevel <= kY8 || (kLevel == kE9 && S == 8)) {
    FillElements128<S>(d, len, value);
  } else if constexpr (S == 8) {
    Fill64Wide(d, len, value);
  } else {
    FillElements256<S>(d, len, value);
  }
}

// Out of line, so that the short ranges of the entries need no stack frame.
template <size_t S>
__attribute__((noinline)) StatusCode FillLong(void* dst, size_t len, uint64_t value) {
  FillLevel<S>(dst, len, value);
  return tulStsNoErr;
}

// Up to kShortFillBytes bytes the short ranges, whatever the alignment of the destination (they store at multiples of
// 8 bytes from either end of the range, so the value stays in phase); the level's kernels above that.
template <size_t S, class T, StatusCode (*Long)(void*, size_t, uint64_t) = FillLong<S>>
StatusCode SetElements(uint64_t value, T* pDst, int len) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const size_t count = static_cast<size_t>(len);
  return ShortFillOr<S>(reinterpret_cast<uint8_t*>(pDst), count * S, Repeat(value, S),
                        Long, pDst, count, value);
}

// e9 and l9, elements of 1, 2 or 4 bytes: the value is broadcast to a 32-byte vector where it arrives (a float in
// its vector register; an integer with one move), and the short ranges and the kernels take that vector. Going
// through the 8-byte pattern in a general register would keep every store of the fill waiting for the trip back.
template <size_t S>
inline void FillLongVectorBody(uint8_t* d, size_t len, simd::Vec<uint8_t, 32> y) {
  uint64_t q;
  std::memcpy(&q, &y, 8);
  if constexpr (S == 1) {
    if (len > kStreamCandidate256) {
      FillBytesStream256(d, len, q);
      return;
    }
    FillBytes256(d, len, y);
  } else {
    if (reinterpret_cast<uintptr_t>(d) % S != 0) {
      PutElements<S>(d, len, q);
      return;
    }
    const size_t n = len * S;
    if (n > kStreamCandidate256) {
      FillBytesStream256(d, n, q);
    } else {
      FillBytes256(d, n, y);
    }
  }
}

// The vector stays in its register; as the function takes a 256-bit vector by value, the compiler does not end the
// use of the upper halves before it returns (to the entry's caller: the entries reach it by a tail call), so it
// does that itself.
template <size_t S>
__attribute__((noinline)) StatusCode FillLongVector(uint8_t* d, size_t len, simd::Vec<uint8_t, 32> y) {
  FillLongVectorBody<S>(d, len, y);
  simd::EndWide();
  return tulStsNoErr;
}

template <size_t S, class T>
StatusCode SetBroadcast(T val, T* pDst, int len) {
  static_assert(sizeof(T) == S && S <= 4 && kLevel >= kE9);
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const size_t count = static_cast<size_t>(len);
  // Bytes and halves as a repeated 32-bit word: their own 32-byte broadcast goes through the stack.
  using Lane = std::conditional_t<(S < 4), uint32_t, T>;
  Lane lane;
  if constexpr (S < 4) lane = static_cast<uint32_t>(Repeat(static_cast<uint64_t>(val), S));
  else lane = val;
  const auto y = reinterpret_cast<simd::Vec<uint8_t, 32>>(simd::Splat<simd::Vec<Lane, 32>>(lane));
  uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
  return ShortFillVectorOr<S>(d, count * S, y, FillLongVector<S>, d, count, y);
}

// The generic complex float entry fills eight elements a pass.
__attribute__((noinline)) StatusCode Fill64Generic8(void* dst, size_t len, uint64_t value) {
  Fill64Generic<8>(static_cast<uint8_t*>(dst), len, value);
  return tulStsNoErr;
}

template <class T>
inline uint64_t Bits(const T& v) {
  static_assert(sizeof(T) <= 8);
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return bits;
}

}  // namespace

StatusCode tulsSet_8u(uint8_t val, uint8_t* pDst, int len) {
  if constexpr (kLevel >= kE9) return SetBroadcast<1>(val, pDst, len);
  else return SetElements<1>(val, pDst, len);
}
StatusCode tulsSet_16s(int16_t val, int16_t* pDst, int len) {
  if constexpr (kLevel >= kE9) return SetBroadcast<2>(val, pDst, len);
  else return SetElements<2>(Bits(val), pDst, len);
}
StatusCode tulsSet_32s(int32_t val, int32_t* pDst, int len) {
  if constexpr (kLevel >= kE9) return SetBroadcast<4>(val, pDst, len);
  else return SetElements<4>(Bits(val), pDst, len);
}
StatusCode tulsSet_32f(float val, float* pDst, int len) {
  if constexpr (kLevel >= kE9) return SetBroadcast<4>(val, pDst, len);
  else return SetElements<4>(Bits(val), pDst, len);
}
StatusCode tulsSet_32sc(Complex32s val, Complex32s* pDst, int len) { return SetElements<8>(Bits(val), pDst, len); }

StatusCode tulsSet_32fc(Complex32f val, Complex32f* pDst, int len) {
  if constexpr (kLevel == kMX) {
    return SetElements<8, Complex32f, Fill64Generic8>(Bits(val), pDst, len);
  } else {
    return SetElements<8>(Bits(val), pDst, len);
  }
}

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
StatusCode ownsSet_8u_U8(uint8_t val, uint8_t* pDst, int len) { return SetElements<1>(val, pDst, len); }
StatusCode ownsSet_32s_U8(int32_t val, int32_t* pDst, int len) { return SetElements<4>(Bits(val), pDst, len); }
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
