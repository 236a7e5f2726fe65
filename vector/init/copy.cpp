// Copy: the bytes of the source vector into a destination that does not overlap it, unchanged. The forms of one
// element size share their code; up to kShortBytes bytes every form takes the short ranges, and above that e9 and
// l9 run every copy through the kernel of the byte entry of their level.
#include "frame/level.h"

#include "vector/init/copy_kernels.h"
#include "vector/init/init.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// One run of 1 to 2^31 - 1 bytes through the kernel of the level (at e9 and l9 the kernel of the byte entry,
// which the typed forms reach without its repeated checks).
inline void CopyRun(const uint8_t* s, uint8_t* d, size_t n) { ownsCopyBytes(s, d, n); }

using CopyRunFn = void (*)(const uint8_t*, uint8_t*, size_t);

// The byte count may reach (2^31 - 1) x 16. While more than 2^31 - 1 bytes remain, pieces of 2^31 - 32 bytes
// (a whole number of elements) go to the kernel; the rest goes in one call. Kept out of line, so that the short
// ranges of the entries need no stack frame.
template <size_t Size, CopyRunFn Run>
__attribute__((noinline)) StatusCode CopyLong(const uint8_t* s, uint8_t* d, size_t count) {
  constexpr size_t kMaxRun = 0x7FFFFFFF, kPieceBytes = 0x7FFFFFE0;
  constexpr size_t kFits = kMaxRun / Size, kPiece = kPieceBytes / Size;
  for (; count > kFits; count -= kPiece, s += kPieceBytes, d += kPieceBytes) Run(s, d, kPieceBytes);
  Run(s, d, count * Size);
  return tulStsNoErr;
}

// e9 and l9 from 257 to 32,767 bytes (the entries have taken the short ranges): the short kernel alone, out of line
// without a stack frame (it calls nothing).
__attribute__((noinline)) StatusCode CopyMedium(const uint8_t* s, uint8_t* d, size_t n) {
  CopyBytesAbove256(s, d, n);
  return tulStsNoErr;
}

// Above the short ranges: at e9 and l9 below 32,768 bytes the short kernel, otherwise the runs. (A lambda without
// captures, so that nothing is kept on the stack; inlined into the entries.)
template <size_t Size, CopyRunFn Run>
inline constexpr auto CopyRest = [](const uint8_t* s, uint8_t* d, size_t count) __attribute__((always_inline)) {
  if constexpr (kLevel >= kE9 && Run == CopyRun) {
    if (count * Size < 32768) return CopyMedium(s, d, count * Size);
  }
  return CopyLong<Size, Run>(s, d, count);
};

template <size_t Size, CopyRunFn Run = CopyRun>
StatusCode CopyElements(const void* pSrc, void* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const uint8_t* s = static_cast<const uint8_t*>(pSrc);
  uint8_t* d = static_cast<uint8_t*>(pDst);
  const size_t count = static_cast<size_t>(len);
  return ShortMoveOr<Size>(s, d, count * Size, CopyRest<Size, Run>, s, d, count);
}

}  // namespace

StatusCode tulsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  if constexpr (kLevel >= kE9) {
    // The byte entry of e9 and l9: the short ranges, the short kernel below 32,768 bytes, the string move from
    // there on.
    if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
    if (len < 1) return tulStsSizeErr;
    const size_t n = static_cast<size_t>(len);
    constexpr auto rest = [](const uint8_t* s, uint8_t* d, size_t n) __attribute__((always_inline)) -> StatusCode {
      if (n < 32768) return CopyMedium(s, d, n);
      CopyBytesString(s, d, n);
      return tulStsNoErr;
    };
    return ShortMoveOr(pSrc, pDst, n, rest, pSrc, pDst, n);
  } else {
    return CopyElements<1>(pSrc, pDst, len);
  }
}

StatusCode tulsCopy_16s(const int16_t* pSrc, int16_t* pDst, int len) { return CopyElements<2>(pSrc, pDst, len); }
StatusCode tulsCopy_16sc(const Complex16s* pSrc, Complex16s* pDst, int len) {
  return CopyElements<4>(pSrc, pDst, len);
}
StatusCode tulsCopy_32s(const int32_t* pSrc, int32_t* pDst, int len) { return CopyElements<4>(pSrc, pDst, len); }
StatusCode tulsCopy_32f(const float* pSrc, float* pDst, int len) { return CopyElements<4>(pSrc, pDst, len); }
StatusCode tulsCopy_32sc(const Complex32s* pSrc, Complex32s* pDst, int len) {
  return CopyElements<8>(pSrc, pDst, len);
}
StatusCode tulsCopy_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return CopyElements<8>(pSrc, pDst, len);
}
StatusCode tulsCopy_64s(const int64_t* pSrc, int64_t* pDst, int len) { return CopyElements<8>(pSrc, pDst, len); }
StatusCode tulsCopy_64f(const double* pSrc, double* pDst, int len) { return CopyElements<8>(pSrc, pDst, len); }
StatusCode tulsCopy_64sc(const Complex64s* pSrc, Complex64s* pDst, int len) {
  return CopyElements<16>(pSrc, pDst, len);
}
StatusCode tulsCopy_64fc(const Complex64f* pSrc, Complex64f* pDst, int len) {
  return CopyElements<16>(pSrc, pDst, len);
}

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
// The private u8/n8 copies run the y8 copy kernel (compiled for this level) in place of the u8 one.
StatusCode ownsCopy_8u_U8(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return CopyElements<1, CopyBytesY8>(pSrc, pDst, len);
}
StatusCode ownsCopy_16s_U8(const int16_t* pSrc, int16_t* pDst, int len) {
  return CopyElements<2, CopyBytesY8>(pSrc, pDst, len);
}
StatusCode ownsCopy_32s_U8(const int32_t* pSrc, int32_t* pDst, int len) {
  return CopyElements<4, CopyBytesY8>(pSrc, pDst, len);
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
