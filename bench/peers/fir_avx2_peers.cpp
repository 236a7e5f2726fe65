// The plain FIR loops (see fir_peers.h): outputs in blocks of 256, each block accumulated tap by tap, so that the
// compiler vectorises across outputs without reordering any sum.
#include <vector>

#include "peers/fir_peers.h"

namespace quillon::peers {

void FirDirectAvx2_32f(const float* h, int L, const float* x, float* y, int n) {
  const float* w = x - (L - 1);
  for (int b = 0; b < n; b += 256) {
    const int m = n - b < 256 ? n - b : 256;
    float acc[256] = {};
    for (int k = 0; k < L; ++k) {
      const float t = h[L - 1 - k];
      const float* v = w + b + k;
      for (int i = 0; i < m; ++i) acc[i] += t * v[i];
    }
    for (int i = 0; i < m; ++i) y[b + i] = acc[i];
  }
}

void FirDirectAvx2_32fc(const std::complex<float>* h, int L, const std::complex<float>* x, std::complex<float>* y,
                        int n) {
  const float* w = reinterpret_cast<const float*>(x - (L - 1));
  for (int b = 0; b < n; b += 256) {
    const int m = n - b < 256 ? n - b : 256;
    float re[256] = {}, im[256] = {};
    for (int k = 0; k < L; ++k) {
      const float tr = h[L - 1 - k].real(), ti = h[L - 1 - k].imag();
      const float* v = w + 2 * (b + k);
      for (int i = 0; i < m; ++i) {
        re[i] += tr * v[2 * i] - ti * v[2 * i + 1];
        im[i] += tr * v[2 * i + 1] + ti * v[2 * i];
      }
    }
    for (int i = 0; i < m; ++i) y[b + i] = {re[i], im[i]};
  }
}

}  // namespace quillon::peers
