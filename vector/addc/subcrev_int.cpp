// Subtracting 8u, 16s, 32s and 32sc vectors from a constant, with a scale factor.
#include "frame/level.h"
#include "vector/addc/int_entry.h"

namespace quillon::QUILLON_LEVEL_NS {

using addc::Op;

// A constant of 0 gives zeros at every scale factor, since no byte difference can then be
// positive. Otherwise 10 - 5 with scale factor 1 is 2.5 and stores 2, while 10 - 3 gives 3.5 and
// stores 4.
StatusCode tulsSubCRev_8u_Sfs(const uint8_t* pSrc, uint8_t val, uint8_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<uint8_t, Op::Rev, false>(pSrc, val, pDst, len, scaleFactor);
}
// A zero constant has no short-cut here: it negates, and with scale factor 0 the element -32768
// becomes 32768, which saturates to 32767.
StatusCode tulsSubCRev_16s_Sfs(const int16_t* pSrc, int16_t val, int16_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int16_t, Op::Rev, false>(pSrc, val, pDst, len, scaleFactor);
}
// Saturation comes after scaling: 2147483647 - (-1) is 2^31, yet scale factor 1 stores 1073741824
// unsaturated.
StatusCode tulsSubCRev_32s_Sfs(const int32_t* pSrc, int32_t val, int32_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int32_t, Op::Rev, false>(pSrc, val, pDst, len, scaleFactor);
}
// Real parts are subtracted from val.re and imaginary parts from val.im, each rounded and
// saturated on its own.
StatusCode tulsSubCRev_32sc_Sfs(const Complex32s* pSrc, Complex32s val, Complex32s* pDst, int len, int scaleFactor) {
  return addc::ConstSfs32sc<Op::Rev>(pSrc, val, pDst, len, scaleFactor);
}

// At l9 the in-place forms are the out-of-place entries with the array as source and destination.
StatusCode tulsSubCRev_8u_ISfs(uint8_t val, uint8_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubCRev_8u_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  // For this operation the in-place flag changes nothing in ConstSfs, because only AddC and SubC
  // test it.
  return addc::ConstSfs<uint8_t, Op::Rev, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubCRev_16s_ISfs(int16_t val, int16_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubCRev_16s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int16_t, Op::Rev, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubCRev_32s_ISfs(int32_t val, int32_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubCRev_32s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int32_t, Op::Rev, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubCRev_32sc_ISfs(Complex32s val, Complex32s* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubCRev_32sc_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  // The complex template takes no in-place flag, so both branches reach the same instantiation.
  return addc::ConstSfs32sc<Op::Rev>(pSrcDst, val, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
