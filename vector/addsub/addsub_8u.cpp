// Add and subtract of 8u vectors with a scale factor.
#include "frame/level.h"

#include "vector/addsub/integer.h"

namespace quillon::QUILLON_LEVEL_NS {

StatusCode tulsAdd_8u_Sfs(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<uint8_t, false>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

StatusCode tulsSub_8u_Sfs(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<uint8_t, true>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

// At l9 the in-place forms run the out-of-place entry with the array as second source and destination.
StatusCode tulsAdd_8u_ISfs(const uint8_t* pSrc, uint8_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAdd_8u_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<uint8_t, false>(pSrc, pSrcDst, len, scaleFactor);
}

StatusCode tulsSub_8u_ISfs(const uint8_t* pSrc, uint8_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSub_8u_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<uint8_t, true>(pSrc, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
