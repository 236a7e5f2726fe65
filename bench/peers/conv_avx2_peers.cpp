#include "peers/conv_peers.h"

#include <algorithm>

namespace quillon::peers {

// Both loops run over the outputs innermost (one scaled add of a shifted input per term), the form a compiler
// vectorises without reordering any sum.
void ConvDirectAvx2_32f(const float* a, int n, const float* b, int m, float* y) {
  if (n < m) {
    std::swap(a, b);
    std::swap(n, m);
  }
  std::fill(y, y + n + m - 1, 0.0f);
  for (int j = 0; j < m; ++j) {
    const float w = b[j];
    float* out = y + j;
    for (int i = 0; i < n; ++i) out[i] += w * a[i];
  }
}

void CrossCorrDirectAvx2_32f(const float* a, int n, const float* b, int m, float* r, int dstLen, int lowLag) {
  std::fill(r, r + dstLen, 0.0f);
  for (int i = 0; i < n; ++i) {
    // r[t] += a[i] * b[i + lowLag + t] for 0 <= i + lowLag + t < m.
    const long base = static_cast<long>(i) + lowLag;
    const long tlo = std::max(0L, -base);
    const long thi = std::min(static_cast<long>(dstLen), static_cast<long>(m) - base);
    const float w = a[i];
    for (long t = tlo; t < thi; ++t) r[t] += w * b[base + t];
  }
}

}  // namespace quillon::peers
