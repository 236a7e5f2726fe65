// Plain direct-form FIR loops that the FIR benchmarks compare with, compiled for AVX2 + FMA without AVX-512
// (-march=haswell, set in bench/CMakeLists.txt): the instruction set of the library's top level.
#pragma once

#include <complex>

namespace quillon::peers {

// y[i] = sum over k < L of h[k] * x[i - k], i < n, where x points at the first new sample and the L - 1 samples
// before it are the history.
void FirDirectAvx2_32f(const float* h, int L, const float* x, float* y, int n);
void FirDirectAvx2_32fc(const std::complex<float>* h, int L, const std::complex<float>* x, std::complex<float>* y,
                        int n);

}  // namespace quillon::peers
