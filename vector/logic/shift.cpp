// Shifts of 8u, 16s and 32s vectors by a constant bit count. Left shifts move the bit pattern (no saturation: the
// sign may change); the 8u right shift is logical, the 16s and 32s right shifts arithmetic (rounded towards minus
// infinity). Counts of the element width or more clear the vector, except the signed right shifts, which shift by
// width - 1 (0 or -1). Every level computes the same bits; arrays may start at any byte address, and a destination
// equal to the source gives the in-place result.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/addc/walk.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// The shift of one element and of a vector of elements by s, 1 <= s <= width - 1.
template <class T, bool kLeft>
struct Shift {
  int s;
  T One(T x) const {
    using U = std::make_unsigned_t<T>;
    if constexpr (kLeft) return static_cast<T>(static_cast<U>(static_cast<U>(x) << s));
    else return static_cast<T>(x >> s);  // arithmetic for the signed types
  }
  template <class V>
  V Vec(V v, V byteMask) const {
    if constexpr (sizeof(T) == 1) {
      // Bytes move as 16-bit lanes; the mask clears the bits that crossed into the neighbouring byte.
      using W = simd::Vec<uint16_t, sizeof(V)>;
      W w = reinterpret_cast<W>(v);
      w = kLeft ? W(w << s) : W(w >> s);
      return reinterpret_cast<V>(w) & byteMask;
    } else if constexpr (kLeft) {
      using W = simd::Vec<std::make_unsigned_t<T>, sizeof(V)>;
      return reinterpret_cast<V>(reinterpret_cast<W>(v) << s);
    } else {
      return v >> s;
    }
  }
};

template <class T, bool kLeft>
void Run(const T* src, T* dst, std::size_t n, int s) {
  using V = simd::Vec<T>;
  const Shift<T, kLeft> f{s};
  const V mask = simd::Splat<V>(sizeof(T) == 1 ? static_cast<T>(kLeft ? 0xFFu << s : 0xFFu >> s) : T{0});
  addc::Walk<V, 1>(
      src, dst, n, [&](V v) { return f.Vec(v, mask); }, [&](std::size_t, T x) { return f.One(x); });
}

inline StatusCode ZeroOf(uint8_t* d, int n) { return tulsZero_8u(d, n); }
inline StatusCode ZeroOf(int16_t* d, int n) { return tulsZero_16s(d, n); }
inline StatusCode ZeroOf(int32_t* d, int n) { return tulsZero_32s(d, n); }
inline StatusCode CopyOf(const uint8_t* s, uint8_t* d, int n) { return tulsCopy_8u(s, d, n); }
inline StatusCode CopyOf(const int16_t* s, int16_t* d, int n) { return tulsCopy_16s(s, d, n); }
inline StatusCode CopyOf(const int32_t* s, int32_t* d, int n) { return tulsCopy_32s(s, d, n); }

template <class T>
inline constexpr int kWidth = 8 * sizeof(T);

// Whether a count of the width or more fills with the sign (signed right shifts) instead of clearing.
template <class T, bool kLeft>
inline constexpr bool kSignFill = !kLeft && sizeof(T) > 1;

template <class T, bool kLeft>
StatusCode InPlace(int val, T* p, int len) {
  if constexpr (!kSignFill<T, kLeft>) {
    if (val > kWidth<T> - 1) return ZeroOf(p, len);
  }
  if (p == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val < 0) return tulStsShiftErr;
  if (val == 0) return tulStsNoErr;
  Run<T, kLeft>(p, p, static_cast<std::size_t>(len), val < kWidth<T> ? val : kWidth<T> - 1);
  return tulStsNoErr;
}

template <class T, bool kLeft>
StatusCode ToDst(const T* s, int val, T* d, int len) {
  if (val == 0) return CopyOf(s, d, len);
  if constexpr (!kSignFill<T, kLeft>) {
    if (val >= kWidth<T>) return s == nullptr ? tulStsNullPtrErr : ZeroOf(d, len);
  }
  if (s == nullptr || d == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val < 0) return tulStsShiftErr;
  Run<T, kLeft>(s, d, static_cast<std::size_t>(len), val < kWidth<T> ? val : kWidth<T> - 1);
  return tulStsNoErr;
}

}  // namespace

#define QUILLON_SHIFT(Name, kLeft, code, T)                                                                    \
  StatusCode tuls##Name##_##code(const T* pSrc, int val, T* pDst, int len) {                                  \
    return ToDst<T, kLeft>(pSrc, val, pDst, len);                                                              \
  }                                                                                                            \
  StatusCode tuls##Name##_##code##_I(int val, T* pSrcDst, int len) { return InPlace<T, kLeft>(val, pSrcDst, len); }

QUILLON_SHIFT(LShiftC, true, 8u, uint8_t)
QUILLON_SHIFT(LShiftC, true, 16s, int16_t)
QUILLON_SHIFT(LShiftC, true, 32s, int32_t)
QUILLON_SHIFT(RShiftC, false, 8u, uint8_t)
QUILLON_SHIFT(RShiftC, false, 16s, int16_t)
QUILLON_SHIFT(RShiftC, false, 32s, int32_t)

#undef QUILLON_SHIFT

}  // namespace quillon::QUILLON_LEVEL_NS
