// The checks and short-cuts shared by the scaled integer constant operations, and the call of their arithmetic.
#pragma once

#include "frame/level.h"
#include "level_entries/init.h"
#include "vector/addc/addc_kernels.h"
#include "vector/addc/int_ops.h"

namespace quillon::QUILLON_LEVEL_NS::addc {

inline StatusCode CopyOf(const uint8_t* s, uint8_t* d, int n) { return tulsCopy_8u(s, d, n); }
inline StatusCode CopyOf(const int16_t* s, int16_t* d, int n) { return tulsCopy_16s(s, d, n); }
inline StatusCode CopyOf(const int32_t* s, int32_t* d, int n) { return tulsCopy_32s(s, d, n); }
inline StatusCode ZeroOf(uint8_t* d, int n) { return tulsZero_8u(d, n); }
inline StatusCode ZeroOf(int16_t* d, int n) { return tulsZero_16s(d, n); }
inline StatusCode ZeroOf(int32_t* d, int n) { return tulsZero_32s(d, n); }

// 8u, 16s and 32s, out of place (src and dst) or in place (src == dst, kInPlace). In order: the pointer and
// length errors; AddC and SubC with scale factor 0 and constant 0 copy the source, and touch nothing in place or
// when the source is the destination (as the l9 in-place forms call them); SubCRev of bytes with constant 0
// gives zeros; scale factors above the class range zero-fill; bytes below the range: AddC with a non-zero
// constant fills with 255, a zero constant maps each byte to 255 or 0 by whether it is non-zero; everything else
// computes.
template <class T, Op op, bool kInPlace>
StatusCode ConstSfs(const T* src, T val, T* dst, int len, int sf) {
  if (!src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const scale::Class cls = scale::Classify(sf, kLimits<T, op>);
  if constexpr (op != Op::Rev) {
    if (cls == scale::Class::kNoScale && val == 0) {
      return kInPlace || src == dst ? tulStsNoErr : CopyOf(src, dst, len);
    }
  } else if constexpr (sizeof(T) == 1) {
    if (val == 0) return ZeroOf(dst, len);
  }
  if (cls == scale::Class::kZero) return ZeroOf(dst, len);
  if constexpr (sizeof(T) == 1 && op != Op::Rev) {
    if (cls == scale::Class::kSign) {
      if (op == Op::Add && val != 0) return tulsSet_8u(255, dst, len);
      if (val == 0) {
        if (kInPlace)
          ownsSatNonZero_8u_I(dst, len);
        else
          ownsSatNonZero_8u(src, dst, len);
        return tulStsNoErr;
      }
    }
  }
  RunClass<T, op, 1>(cls, src, dst, static_cast<std::size_t>(len), val, val, sf);
  return tulStsNoErr;
}

// 32sc: the 32s arithmetic over the 2 * len interleaved parts, with no short-cut for a zero constant. The zero
// fill runs over the parts as 32-bit values while their count fits an int, else over the complex elements.
template <Op op>
StatusCode ConstSfs32sc(const Complex32s* src, Complex32s val, Complex32s* dst, int len, int sf) {
  if (!src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const scale::Class cls = scale::Classify(sf, scale::k32s);
  if (cls == scale::Class::kZero) {
    if (kLevel < kL9 && len < (1 << 30)) return tulsZero_32s(reinterpret_cast<int32_t*>(dst), 2 * len);
    return tulsZero_32sc(dst, len);
  }
  RunClass<int32_t, op, 2>(cls, reinterpret_cast<const int32_t*>(src), reinterpret_cast<int32_t*>(dst),
                           2 * static_cast<std::size_t>(len), val.re, val.im, sf);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS::addc
