// Adding a 32-bit real or complex constant to, or subtracting it from, 32s and 32sc vectors with a scale factor.
#include "frame/level.h"
#include "vector/addc/int_entry.h"

namespace quillon::QUILLON_LEVEL_NS {

using addc::Op;

StatusCode tulsAddC_32s_Sfs(const int32_t* pSrc, int32_t val, int32_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int32_t, Op::Add, false>(pSrc, val, pDst, len, scaleFactor);
}
StatusCode tulsSubC_32s_Sfs(const int32_t* pSrc, int32_t val, int32_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int32_t, Op::Sub, false>(pSrc, val, pDst, len, scaleFactor);
}

// At l9 the in-place forms (32s and 32sc) are the out-of-place entries with the array as source and destination.
StatusCode tulsAddC_32s_ISfs(int32_t val, int32_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAddC_32s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int32_t, Op::Add, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubC_32s_ISfs(int32_t val, int32_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubC_32s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int32_t, Op::Sub, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}

StatusCode tulsAddC_32sc_Sfs(const Complex32s* pSrc, Complex32s val, Complex32s* pDst, int len, int scaleFactor) {
  return addc::ConstSfs32sc<Op::Add>(pSrc, val, pDst, len, scaleFactor);
}
StatusCode tulsSubC_32sc_Sfs(const Complex32s* pSrc, Complex32s val, Complex32s* pDst, int len, int scaleFactor) {
  return addc::ConstSfs32sc<Op::Sub>(pSrc, val, pDst, len, scaleFactor);
}
StatusCode tulsAddC_32sc_ISfs(Complex32s val, Complex32s* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAddC_32sc_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs32sc<Op::Add>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubC_32sc_ISfs(Complex32s val, Complex32s* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubC_32sc_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs32sc<Op::Sub>(pSrcDst, val, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
