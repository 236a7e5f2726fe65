// The in-place product of two Perm spectra (one template for both element types):
// srcDst = src * srcDst bin by bin, real bins X0 (and X(N/2) when len is even) as reals, the others complex.
#pragma once

#include "frame/simd.h"
#include "quillon/status.h"

namespace quillon::fft {

// Each product of a complex bin is rounded on its own, then the difference and the sum: the products go through an
// opaque value, or at l9 the vectoriser would pair the two parts into fused multiply-add-subtract instructions.
template <class T>
StatusCode MulPermInPlace(const T* src, T* sd, int len) {
  if (!src || !sd) return tulStsNullPtrErr;
  if (len <= 0) return tulStsSizeErr;
  sd[0] = src[0] * sd[0];
  int first = 1, pairs = (len - 1) / 2;
  if (len % 2 == 0) {
    sd[1] = src[1] * sd[1];
    first = 2;
    pairs = (len - 2) / 2;
  }
  for (int k = 0; k < pairs; ++k) {
    const T a = src[first + 2 * k], b = src[first + 2 * k + 1];
    const T c = sd[first + 2 * k], d = sd[first + 2 * k + 1];
    using QUILLON_LEVEL_NS::simd::Rounded;
    sd[first + 2 * k] = Rounded(a * c) - Rounded(b * d);
    sd[first + 2 * k + 1] = Rounded(b * c) + Rounded(a * d);
  }
  return tulStsNoErr;
}

}  // namespace quillon::fft
