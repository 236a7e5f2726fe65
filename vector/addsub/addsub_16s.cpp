// Add and subtract of 16s vectors with a scale factor.
#include "frame/level.h"

#include "vector/addsub/integer.h"

namespace quillon::QUILLON_LEVEL_NS {

StatusCode tulsAdd_16s_Sfs(const int16_t* pSrc1, const int16_t* pSrc2, int16_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<int16_t, false>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

StatusCode tulsSub_16s_Sfs(const int16_t* pSrc1, const int16_t* pSrc2, int16_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<int16_t, true>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

// At l9 the in-place forms run the out-of-place entry with the array as second source and destination.
StatusCode tulsAdd_16s_ISfs(const int16_t* pSrc, int16_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAdd_16s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<int16_t, false>(pSrc, pSrcDst, len, scaleFactor);
}

StatusCode tulsSub_16s_ISfs(const int16_t* pSrc, int16_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSub_16s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<int16_t, true>(pSrc, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
