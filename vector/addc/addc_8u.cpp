// Adding a byte constant to, or subtracting it from, byte vectors with a scale factor; the saturating non-zero
// kernels.
#include "frame/level.h"
#include "vector/addc/int_entry.h"

namespace quillon::QUILLON_LEVEL_NS {

using addc::Op;

void ownsSatNonZero_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  using V = simd::Vec<uint8_t>;
  addc::Walk<V, 1>(
      pSrc, pDst, static_cast<std::size_t>(len), [](V s) { return scale::SignBounds(s); },
      [](std::size_t, uint8_t s) -> uint8_t { return s ? 255 : 0; });
}

void ownsSatNonZero_8u_I(uint8_t* pSrcDst, int len) { ownsSatNonZero_8u(pSrcDst, pSrcDst, len); }

StatusCode tulsAddC_8u_Sfs(const uint8_t* pSrc, uint8_t val, uint8_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<uint8_t, Op::Add, false>(pSrc, val, pDst, len, scaleFactor);
}
StatusCode tulsSubC_8u_Sfs(const uint8_t* pSrc, uint8_t val, uint8_t* pDst, int len, int scaleFactor) {
  return addc::ConstSfs<uint8_t, Op::Sub, false>(pSrc, val, pDst, len, scaleFactor);
}

// At l9 the in-place forms are the out-of-place entries with the array as source and destination.
StatusCode tulsAddC_8u_ISfs(uint8_t val, uint8_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAddC_8u_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<uint8_t, Op::Add, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}
StatusCode tulsSubC_8u_ISfs(uint8_t val, uint8_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSubC_8u_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
  return addc::ConstSfs<uint8_t, Op::Sub, true>(pSrcDst, val, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
