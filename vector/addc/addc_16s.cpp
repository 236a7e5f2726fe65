// Adding a 16-bit constant to, or subtracting it from, 16-bit vectors with a scale factor.
#include "frame/level.h"
#include "vector/addc/int_entry.h"

namespace quillon::QUILLON_LEVEL_NS {

using addc::Op;

StatusCode tulsAddC_16s_Sfs(const int16_t* pSrc, int16_t val, int16_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int16_t, Op::Add, false>(pSrc, val, pDst, len, scaleFactor);
}
StatusCode tulsSubC_16s_Sfs(const int16_t* pSrc, int16_t val, int16_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<int16_t, Op::Sub, false>(pSrc, val, pDst, len, scaleFactor);
}

// At l9 the in-place forms are the out-of-place entries with the array as source and destination.
StatusCode tulsAddC_16s_ISfs(int16_t val, int16_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAddC_16s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int16_t, Op::Add, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubC_16s_ISfs(int16_t val, int16_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubC_16s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<int16_t, Op::Sub, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
