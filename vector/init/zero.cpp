// Zero: every byte of the destination range becomes 0x00. All forms of one level share one byte-zero kernel; the
// entries check their arguments and turn the element count into a 64-bit byte count; up to kShortFillBytes bytes they
// take the short ranges.
#include "frame/level.h"

#include "vector/init/fill_kernels.h"
#include "vector/init/init.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// Out of line, so that the short ranges of the entries need no stack frame.
__attribute__((noinline)) StatusCode ZeroLong(void* pDst, size_t n) {
  ownsZeroBytes(pDst, n);
  return tulStsNoErr;
}

template <size_t ElementSize>
StatusCode ZeroElements(void* pDst, int len) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const size_t n = static_cast<size_t>(len) * ElementSize;
  return ShortFillOr<ElementSize>(static_cast<uint8_t*>(pDst), n, 0, ZeroLong, pDst, n);
}

}  // namespace

StatusCode tulsZero_8u(uint8_t* pDst, int len) { return ZeroElements<1>(pDst, len); }
StatusCode tulsZero_16s(int16_t* pDst, int len) { return ZeroElements<2>(pDst, len); }
StatusCode tulsZero_32s(int32_t* pDst, int len) { return ZeroElements<4>(pDst, len); }
StatusCode tulsZero_32f(float* pDst, int len) { return ZeroElements<4>(pDst, len); }
StatusCode tulsZero_32sc(Complex32s* pDst, int len) { return ZeroElements<8>(pDst, len); }
StatusCode tulsZero_32fc(Complex32f* pDst, int len) { return ZeroElements<8>(pDst, len); }
StatusCode ownsZero_64fc(Complex64f* pDst, int len) { return ZeroElements<16>(pDst, len); }

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
StatusCode ownsZero_8u_U8(uint8_t* pDst, int len) { return ZeroElements<1>(pDst, len); }
StatusCode ownsZero_16s_U8(int16_t* pDst, int len) { return ZeroElements<2>(pDst, len); }
StatusCode ownsZero_32fc_U8(Complex32f* pDst, int len) { return ZeroElements<8>(pDst, len); }
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
