// Kernels of the constant operations that other operations of the same level call.
#pragma once

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS {

// dst[i] = 255 where src[i] != 0, else 0: what every byte operation whose exact result is 0 for a zero byte and
// at least 256 for any other stores (a scale factor below -7). Valid pointers and len >= 1; src may equal dst.
void ownsSatNonZero_8u(const uint8_t* pSrc, uint8_t* pDst, int len);
// The same on one array.
void ownsSatNonZero_8u_I(uint8_t* pSrcDst, int len);

}  // namespace quillon::QUILLON_LEVEL_NS
