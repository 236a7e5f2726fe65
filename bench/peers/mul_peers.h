// Plain loops that the multiplication benchmarks compare with (compiled at -O3 -march=native).
#pragma once

#include <complex>

namespace quillon::bench {

void PeerMul_32f(const float* a, const float* b, float* d, int n);
void PeerMul_32fc(const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* d, int n);
void PeerMul_32f32fc(const float* a, const std::complex<float>* b, std::complex<float>* d, int n);
void PeerMulC_32f(const float* a, float v, float* d, int n);
void PeerMulC_32fc(const std::complex<float>* a, std::complex<float> v, std::complex<float>* d, int n);

}  // namespace quillon::bench
