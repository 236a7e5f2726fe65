// Plain loops for the division, square-root, absolute-value and square benchmarks.
#include "peers/div_peers.h"

#include <cmath>

namespace quillon::peers {

// The divisor is the first operand, here and in the other division loops.
void Div32f(const float* den, const float* num, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = num[i] / den[i];
}

void Div32fc(const float* den, const float* num, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    const float a = den[2 * i], b = den[2 * i + 1], p = num[2 * i], q = num[2 * i + 1];
    // Multiplies num by the conjugate of den and by 1 / |den|^2, so each element costs one real
    // division. For den = 1 + 2i and num = -5 + 10i, s is 0.2 and the quotient 3 + 4i. All four
    // parts are loaded first, so d may equal either input.
    const float s = 1.0f / (a * a + b * b);
    d[2 * i] = (a * p + b * q) * s;
    d[2 * i + 1] = (a * q - b * p) * s;
  }
}

void Sqrt32f(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = std::sqrt(a[i]);
}

// Clears just the sign bit, so -0.0 becomes +0.0.
void Abs32f(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = __builtin_fabsf(a[i]);
}

void Sqr32f(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * a[i];
}

// Limits a single function to the haswell instruction set whatever the file's flags; the bodies
// below repeat the loops above and must stay in step with them for the comparison to hold.
#define QUILLON_AVX2 __attribute__((target("arch=haswell")))

QUILLON_AVX2 void Div32fAvx2(const float* den, const float* num, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = num[i] / den[i];
}

QUILLON_AVX2 void Div32fcAvx2(const float* den, const float* num, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    const float a = den[2 * i], b = den[2 * i + 1], p = num[2 * i], q = num[2 * i + 1];
    const float s = 1.0f / (a * a + b * b);
    d[2 * i] = (a * p + b * q) * s;
    d[2 * i + 1] = (a * q - b * p) * s;
  }
}

QUILLON_AVX2 void Sqrt32fAvx2(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = std::sqrt(a[i]);
}

QUILLON_AVX2 void Abs32fAvx2(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = __builtin_fabsf(a[i]);
}

QUILLON_AVX2 void Sqr32fAvx2(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * a[i];
}

}  // namespace quillon::peers
