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

// Above the short ranges. At e9 and l9 the clears below 32,768 bytes (the aligned steps of the plain kernel) run in
// the entry itself: through ZeroLong they took a jump and the kernel's own tests of the byte count again, a cycle or
// two of a clear of 1 KiB. (A lambda without captures, inlined into the entries: nothing is kept on the stack.)
inline constexpr auto ZeroRest = [](uint8_t* d, size_t n) __attribute__((always_inline)) -> StatusCode {
  if constexpr (kLevel >= kE9) {
    if (n < 32768) [[likely]] {
      shortrange::AlignedSteps<32, 1>(d, n, simd::Vec<uint8_t, 32>{});
      simd::EndWide();
      return shortrange::NoErrHere();
    }
  }
  return ZeroLong(d, n);
};

template <size_t ElementSize>
StatusCode ZeroElements(void* pDst, int len) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  uint8_t* const d = static_cast<uint8_t*>(pDst);
  const size_t n = static_cast<size_t>(len) * ElementSize;
  return ShortFillOr<ElementSize>(d, n, 0, ZeroRest, d, n);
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
