// One-element sine, cosine and sine-cosine in double precision, and the reduction of large arguments modulo pi/2.
// Compiled once; the sine and cosine kernels use them for blocks they cannot compute, and the tangent and
// sine-cosine kernels call them directly.
#pragma once

#include <cstdint>

#include "quillon/status.h"
#include "quillon/types.h"

namespace quillon::vecmath {

// Reduces a finite x with |x| >= 1 modulo pi/2: returns the quadrant q (0..3) and writes hi, lo (hi = hi + lo
// rounded) with x = q pi/2 + hi + lo modulo 2 pi, |hi + lo| at most about pi/4.
int32_t ownsTrigReduceLarge_64f(double x, double out[2]);

// The sine, the cosine, or both, of src[index], stored at dst[index] (sine-cosine: dstSin[index], dstCos[index]).
// An infinite element gives the NaN 0xFFC00000, is reported to the error hook with the routine's tag ("sSin_HA",
// ...) and sets *status to 19; nothing else touches *status. The three flavours give identical results.
void ownsSinElem_HA(int index, const float* src, float* dst, StatusCode* status);
void ownsSinElem_LA(int index, const float* src, float* dst, StatusCode* status);
void ownsSinElem_A11(int index, const float* src, float* dst, StatusCode* status);
void ownsCosElem_HA(int index, const float* src, float* dst, StatusCode* status);
void ownsCosElem_LA(int index, const float* src, float* dst, StatusCode* status);
void ownsCosElem_A11(int index, const float* src, float* dst, StatusCode* status);
void ownsSinCosElem_HA(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status);
void ownsSinCosElem_LA(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status);
void ownsSinCosElem_A11(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status);

// The tangent of src[index] in double precision (a 32-row table of the angles j pi/32; the intervals around the
// poles through a function without the pole; arguments from 12800 up reduced modulo pi/2 first), stored at
// dst[index] rounded to single. An infinite element gives the NaN 0xFFC00000, is reported to the error hook with
// the routine's tag ("sTan_HA", ...) and sets *status to 19; nothing else touches *status. The three flavours give
// identical results.
void ownsTanElem_HA(int index, const float* src, float* dst, StatusCode* status);
void ownsTanElem_LA(int index, const float* src, float* dst, StatusCode* status);
void ownsTanElem_A11(int index, const float* src, float* dst, StatusCode* status);

}  // namespace quillon::vecmath
