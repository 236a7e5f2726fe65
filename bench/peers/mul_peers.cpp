// Plain loops that the multiplication benchmarks compare with: what a user would write, std::complex for the
// complex forms.
#include "peers/mul_peers.h"

namespace quillon::bench {

void PeerMul_32f(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];
}

void PeerMul_32fc(const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];
}

void PeerMul_32f32fc(const float* a, const std::complex<float>* b, std::complex<float>* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];
}

void PeerMulC_32f(const float* a, float v, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * v;
}

void PeerMulC_32fc(const std::complex<float>* a, std::complex<float> v, std::complex<float>* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * v;
}

}  // namespace quillon::bench
