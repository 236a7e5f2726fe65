// Add and subtract of 32s vectors with a scale factor, and of 32sc vectors as twice as many 32s parts.
#include "frame/level.h"

#include "vector/addsub/chunk.h"
#include "vector/addsub/integer.h"

namespace quillon::QUILLON_LEVEL_NS {

StatusCode tulsAdd_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<int32_t, false>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

StatusCode tulsSub_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pDst, int len, int scaleFactor) {
  return addsub::Sfs<int32_t, true>(pSrc1, pSrc2, pDst, len, scaleFactor);
}

// At l9 the in-place forms run the out-of-place entry with the array as second source and destination.
StatusCode tulsAdd_32s_ISfs(const int32_t* pSrc, int32_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsAdd_32s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<int32_t, false>(pSrc, pSrcDst, len, scaleFactor);
}

StatusCode tulsSub_32s_ISfs(const int32_t* pSrc, int32_t* pSrcDst, int len, int scaleFactor) {
  if constexpr (kLevel == kL9) return tulsSub_32s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  else return addsub::ISfs<int32_t, true>(pSrc, pSrcDst, len, scaleFactor);
}

// Complex forms: the length is tested first (a null pointer with a bad length gives tulStsSizeErr), then the 32s
// entry of this level checks the pointers and works on the interleaved parts, chunk by chunk for long vectors.
namespace {

inline const int32_t* Parts(const Complex32s* p) { return reinterpret_cast<const int32_t*>(p); }
inline int32_t* Parts(Complex32s* p) { return reinterpret_cast<int32_t*>(p); }
// Advances a possibly null pointer (a null one fails the 32s entry's check before any chunk moves it).
template <class T>
inline T* At(T* p, std::ptrdiff_t offset) {
  return p == nullptr ? p : p + offset;
}

}  // namespace

StatusCode tulsAdd_32sc_Sfs(const Complex32s* pSrc1, const Complex32s* pSrc2, Complex32s* pDst, int len,
                            int scaleFactor) {
  return chunking::ForComplexChunks(len, [&](std::ptrdiff_t at, int count) {
    return tulsAdd_32s_Sfs(At(Parts(pSrc1), at), At(Parts(pSrc2), at), At(Parts(pDst), at), count, scaleFactor);
  });
}

StatusCode tulsSub_32sc_Sfs(const Complex32s* pSrc1, const Complex32s* pSrc2, Complex32s* pDst, int len,
                            int scaleFactor) {
  return chunking::ForComplexChunks(len, [&](std::ptrdiff_t at, int count) {
    return tulsSub_32s_Sfs(At(Parts(pSrc1), at), At(Parts(pSrc2), at), At(Parts(pDst), at), count, scaleFactor);
  });
}

StatusCode tulsAdd_32sc_ISfs(const Complex32s* pSrc, Complex32s* pSrcDst, int len, int scaleFactor) {
  return chunking::ForComplexChunks(len, [&](std::ptrdiff_t at, int count) {
    if constexpr (kLevel == kL9) {
      return tulsAdd_32s_Sfs(At(Parts(pSrc), at), At(Parts(pSrcDst), at), At(Parts(pSrcDst), at), count,
                             scaleFactor);
    } else {
      return tulsAdd_32s_ISfs(At(Parts(pSrc), at), At(Parts(pSrcDst), at), count, scaleFactor);
    }
  });
}

StatusCode tulsSub_32sc_ISfs(const Complex32s* pSrc, Complex32s* pSrcDst, int len, int scaleFactor) {
  return chunking::ForComplexChunks(len, [&](std::ptrdiff_t at, int count) {
    if constexpr (kLevel == kL9) {
      return tulsSub_32s_Sfs(At(Parts(pSrc), at), At(Parts(pSrcDst), at), At(Parts(pSrcDst), at), count,
                             scaleFactor);
    } else {
      return tulsSub_32s_ISfs(At(Parts(pSrc), at), At(Parts(pSrcDst), at), count, scaleFactor);
    }
  });
}

}  // namespace quillon::QUILLON_LEVEL_NS
