// Plain loops for the complex benchmarks.
#include "peers/complex_peers.h"

#include <cmath>

namespace quillon::peers {

// Each expansion defines five loops over interleaved data, with the real part of element i at z[2
// * i] and the imaginary part right after it. For z = (3, 4) the magnitude is 5 and the power 25;
// hypotf keeps its intermediate squares from overflowing, while the power sum is formed directly
// and can reach infinity. atan2f takes the imaginary part first. The conjugate loop reads each
// value before writing the same position, so d may equal z.
#define QUILLON_COMPLEX_LOOPS(Suffix, Attr)                                              \
  Attr void Magnitude32fc##Suffix(const float* z, float* d, int n) {                     \
    for (int i = 0; i < n; ++i) d[i] = hypotf(z[2 * i], z[2 * i + 1]);                   \
  }                                                                                      \
  Attr void PowerSpectr32fc##Suffix(const float* z, float* d, int n) {                   \
    for (int i = 0; i < n; ++i) d[i] = z[2 * i] * z[2 * i] + z[2 * i + 1] * z[2 * i + 1]; \
  }                                                                                      \
  Attr void Phase32fc##Suffix(const float* z, float* d, int n) {                         \
    for (int i = 0; i < n; ++i) d[i] = atan2f(z[2 * i + 1], z[2 * i]);                   \
  }                                                                                      \
  Attr void Conj32fc##Suffix(const float* z, float* d, int n) {                          \
    for (int i = 0; i < n; ++i) {                                                        \
      d[2 * i] = z[2 * i];                                                               \
      d[2 * i + 1] = -z[2 * i + 1];                                                      \
    }                                                                                    \
  }                                                                                      \
  Attr void CplxToReal32fc##Suffix(const float* z, float* re, float* im, int n) {        \
    for (int i = 0; i < n; ++i) {                                                        \
      re[i] = z[2 * i];                                                                  \
      im[i] = z[2 * i + 1];                                                              \
    }                                                                                    \
  }

// Empty arguments give the plain names under the build's own flags; the second expansion appends
// Avx2 and pins each function to the haswell target.
QUILLON_COMPLEX_LOOPS(, )
QUILLON_COMPLEX_LOOPS(Avx2, __attribute__((target("arch=haswell"))))
#undef QUILLON_COMPLEX_LOOPS

}  // namespace quillon::peers
