// Plain loops with double-precision taps and double accumulation over single-precision samples, which the FIR
// benchmark with double taps compares with; compiled for AVX2 + FMA without AVX-512 at -O3 (set in
// bench/CMakeLists.txt).
#pragma once

#include <complex>

namespace quillon::peers {

// y[i] = sum over k < L of h[k] * x[i - k], i < n, summed in double and rounded once to float; x points at the
// first new sample and the L - 1 samples before it are the history.
void FirDirect64Avx2_32f(const double* h, int L, const float* x, float* y, int n);
void FirDirect64Avx2_32fc(const std::complex<double>* h, int L, const std::complex<float>* x,
                          std::complex<float>* y, int n);

// Polyphase filtering by up / down: input sample i sits at time i * up, output j at time j * down, and
// y[j] = sum over k of h[k] * x[(j * down - k) / up] over the k with j * down - k a multiple of up. The taps come
// split into up phases of K each, phase p reversed: poly[p * K + K - 1 - m] = h[p + m * up] (0 past the filter).
// iters iterations read iters * down samples from x (with K samples of history in front) and write iters * up.
void FirPoly64Avx2_32f(const double* poly, int K, int up, int down, const float* x, float* y, int iters);
void FirPoly64Avx2_32fc(const std::complex<double>* poly, int K, int up, int down, const std::complex<float>* x,
                        std::complex<float>* y, int iters);

}  // namespace quillon::peers
