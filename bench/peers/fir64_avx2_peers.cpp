// The plain loops with double taps (see fir64_peers.h). The direct form works on blocks of 256 outputs, each block
// accumulated tap by tap so that the compiler vectorises across outputs without reordering any sum.
#include "peers/fir64_peers.h"

namespace quillon::peers {

void FirDirect64Avx2_32f(const double* h, int L, const float* x, float* y, int n) {
  // Starts at the oldest history sample, so L - 1 samples before x must be readable.
  const float* w = x - (L - 1);
  for (int b = 0; b < n; b += 256) {
    // The last block may be short: n = 600 gives blocks of 256, 256 and 88.
    const int m = n - b < 256 ? n - b : 256;
    double acc[256] = {};
    for (int k = 0; k < L; ++k) {
      // Taps are taken backwards while the samples advance. With L = 3, output 0 adds h[2] *
      // x[-2], h[1] * x[-1] and h[0] * x[0].
      const double t = h[L - 1 - k];
      const float* v = w + b + k;
      for (int i = 0; i < m; ++i) acc[i] += t * static_cast<double>(v[i]);
    }
    for (int i = 0; i < m; ++i) y[b + i] = static_cast<float>(acc[i]);
  }
}

void FirDirect64Avx2_32fc(const std::complex<double>* h, int L, const std::complex<float>* x,
                          std::complex<float>* y, int n) {
  // std::complex guarantees the (re, im) array layout, so the samples can be read as plain floats.
  // The offset is applied before the cast, in whole complex elements.
  const float* w = reinterpret_cast<const float*>(x - (L - 1));
  for (int b = 0; b < n; b += 256) {
    const int m = n - b < 256 ? n - b : 256;
    // Separate real and imaginary sums keep the inner loop in plain real arithmetic; both restart
    // at zero for each block.
    double re[256] = {}, im[256] = {};
    for (int k = 0; k < L; ++k) {
      const double tr = h[L - 1 - k].real(), ti = h[L - 1 - k].imag();
      const float* v = w + 2 * (b + k);
      for (int i = 0; i < m; ++i) {
        const double xr = v[2 * i], xi = v[2 * i + 1];
        re[i] += tr * xr - ti * xi;
        im[i] += tr * xi + ti * xr;
      }
    }
    for (int i = 0; i < m; ++i) y[b + i] = {static_cast<float>(re[i]), static_cast<float>(im[i])};
  }
}

void FirPoly64Avx2_32f(const double* poly, int K, int up, int down, const float* x, float* y, int iters) {
  const int outs = iters * up;
  for (int j = 0; j < outs; ++j) {
    // Widened before multiplying, so that j * down is not limited to int where long is wider.
    const long t = static_cast<long>(j) * down;
    const int p = static_cast<int>(t % up);
    // The remainder of t by up selects the phase and the quotient the newest input sample. With up
    // = 3, down = 2 and j = 4, t is 8, so phase 2 is applied to the K samples ending at x[2].
    // Phases are stored reversed, so taps and samples both run forwards.
    const float* v = x + (t / up) - (K - 1);
    const double* h = poly + static_cast<long>(p) * K;
    double acc = 0.0;
    for (int r = 0; r < K; ++r) acc += h[r] * static_cast<double>(v[r]);
    y[j] = static_cast<float>(acc);
  }
}

void FirPoly64Avx2_32fc(const std::complex<double>* poly, int K, int up, int down, const std::complex<float>* x,
                        std::complex<float>* y, int iters) {
  const int outs = iters * up;
  for (int j = 0; j < outs; ++j) {
    const long t = static_cast<long>(j) * down;
    const int p = static_cast<int>(t % up);
    // Same indexing as the real version, with the offset counted in complex samples before the
    // cast to float.
    const float* v = reinterpret_cast<const float*>(x + (t / up) - (K - 1));
    const std::complex<double>* h = poly + static_cast<long>(p) * K;
    double re = 0.0, im = 0.0;
    for (int r = 0; r < K; ++r) {
      const double tr = h[r].real(), ti = h[r].imag(), xr = v[2 * r], xi = v[2 * r + 1];
      re += tr * xr - ti * xi;
      im += tr * xi + ti * xr;
    }
    y[j] = {static_cast<float>(re), static_cast<float>(im)};
  }
}

}  // namespace quillon::peers
