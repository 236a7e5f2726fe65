// A run of consecutive values of the linear convolution of a short real vector (the taps) with a signal buffer of
// len2 samples, bias of which lie in front of the signal pointer: dst[n] = sum of a[k] x[n - k] over the taps k
// whose sample x[n - k] lies in the buffer (x[-bias] .. x[len2 - 1 - bias]). Only buffer samples are read; an
// output without terms is zero, and each output takes only its own products. bias may be any value: the indices
// are formed in 64 bits, so a bias far beyond the buffer gives zeros.
#include "frame/level.h"

#include "transforms/direct_sum.h"

namespace quillon::QUILLON_LEVEL_NS {

StatusCode tulsConvBiased_32f(const float* pSrc1, int len1, const float* pSrc2, int len2, float* pDst, int dstLen,
                              int bias) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len1 < 1 || len2 < 1 || dstLen < 1) return tulStsSizeErr;
  const int64_t lo = -int64_t{bias};
  direct::Sum<-1>(direct::Terms<float>{pSrc1, len1, pSrc2, lo, lo + len2, 0}, pDst, dstLen);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
