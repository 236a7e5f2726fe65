// Plain loops for the complex benchmarks (compiled at -O3 -march=native, and for AVX2 at most).
#pragma once

namespace quillon::peers {

// z holds n interleaved complex elements.
void Magnitude32fc(const float* z, float* d, int n);  // hypotf per element
void PowerSpectr32fc(const float* z, float* d, int n);
void Phase32fc(const float* z, float* d, int n);  // atan2f per element
void Conj32fc(const float* z, float* d, int n);
void CplxToReal32fc(const float* z, float* re, float* im, int n);

void Magnitude32fcAvx2(const float* z, float* d, int n);
void PowerSpectr32fcAvx2(const float* z, float* d, int n);
void Phase32fcAvx2(const float* z, float* d, int n);
void Conj32fcAvx2(const float* z, float* d, int n);
void CplxToReal32fcAvx2(const float* z, float* re, float* im, int n);

}  // namespace quillon::peers
