// The radix-2 combine entries of y8, e9 and l9 (their large-order plans never take the blocked path, so no transform
// calls them).
#include "frame/level.h"
#include "frame/simd.h"

#include "fft/fft.h"
#include "fft/f64/fft_combine_64f.h"

namespace quillon::QUILLON_LEVEL_NS {

#if QUILLON_LEVEL >= QUILLON_Y8
void ownsRadix2Fwd_64fc(double* data, int n, int blockLen, const double* twiddles, int /*direction*/, int group) {
  fft::f64::combine::Combine<false>(data, n, blockLen, twiddles, group / 2);
}
void ownsRadix2Inv_64fc(double* data, int n, int blockLen, const double* twiddles, int /*direction*/, int group) {
  fft::f64::combine::Combine<true>(data, n, blockLen, twiddles, group / 2);
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
