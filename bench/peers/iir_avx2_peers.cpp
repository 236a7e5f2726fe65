/*
 * Filters a signal recursively, one sample at a time, because each output feeds the delay values
 * that the next output starts from. The four direct-form loops share one recurrence and differ in
 * element type and in the precision of the state, while the cascade loop passes each sample
 * through second-order sections in turn. All state between samples lives in the caller's delay
 * array, which is updated in place, so a long signal can be split over successive calls in order
 * with the same array. Each input sample is read before its output is stored, so x and y may be
 * the same array.
 */
#include "peers/iir_peers.h"

namespace quillon::peers {

void IirTdf2Avx2_32f(const float* B, const float* A, int N, float* d, const float* x, float* y, int n) {
  for (int t = 0; t < n; ++t) {
    const float v = x[t];
    const float o = B[0] * v + d[0];
    // Ascending order matters: d[i] takes the old d[i + 1] before the next pass overwrites it. The
    // last pass reads d[N], which is never written, so its zero lasts. With N = 1, B = {0.5, 0.5},
    // A[1] = -0.5 and zero state, an input of 1 gives o = 0.5 and d[0] = 0.5 + 0.25 = 0.75, which
    // is the next output if the next input is 0.
    for (int i = 0; i < N; ++i) d[i] = B[i + 1] * v - A[i + 1] * o + d[i + 1];
    y[t] = o;
  }
}

void IirTdf2Avx2_32fc(const std::complex<float>* B, const std::complex<float>* A, int N, std::complex<float>* d,
                      const std::complex<float>* x, std::complex<float>* y, int n) {
  for (int t = 0; t < n; ++t) {
    const std::complex<float> v = x[t];
    // Both parts of the output are finished before the loop below changes d[0], and the feedback
    // terms need both of them.
    const float orr = B[0].real() * v.real() - B[0].imag() * v.imag() + d[0].real();
    const float oi = B[0].real() * v.imag() + B[0].imag() * v.real() + d[0].imag();
    for (int i = 0; i < N; ++i) {
      const std::complex<float> b = B[i + 1], a = A[i + 1];
      const float re = b.real() * v.real() - b.imag() * v.imag() - (a.real() * orr - a.imag() * oi) + d[i + 1].real();
      const float im = b.real() * v.imag() + b.imag() * v.real() - (a.real() * oi + a.imag() * orr) + d[i + 1].imag();
      d[i] = {re, im};
    }
    y[t] = {orr, oi};
  }
}

void IirTdf2Avx2_64f32f(const double* B, const double* A, int N, double* d, const float* x, float* y, int n) {
  for (int t = 0; t < n; ++t) {
    const double v = x[t];
    const double o = B[0] * v + d[0];
    for (int i = 0; i < N; ++i) d[i] = B[i + 1] * v - A[i + 1] * o + d[i + 1];
    // Only the stored sample is rounded to float; the feedback above used the unrounded o, so this
    // rounding never enters the state.
    y[t] = static_cast<float>(o);
  }
}

void IirTdf2Avx2_64fc32fc(const std::complex<double>* B, const std::complex<double>* A, int N,
                          std::complex<double>* d, const std::complex<float>* x, std::complex<float>* y, int n) {
  for (int t = 0; t < n; ++t) {
    const double vr = x[t].real(), vi = x[t].imag();
    const double orr = B[0].real() * vr - B[0].imag() * vi + d[0].real();
    const double oi = B[0].real() * vi + B[0].imag() * vr + d[0].imag();
    for (int i = 0; i < N; ++i) {
      const std::complex<double> b = B[i + 1], a = A[i + 1];
      const double re = b.real() * vr - b.imag() * vi - (a.real() * orr - a.imag() * oi) + d[i + 1].real();
      const double im = b.real() * vi + b.imag() * vr - (a.real() * oi + a.imag() * orr) + d[i + 1].imag();
      d[i] = {re, im};
    }
    y[t] = {static_cast<float>(orr), static_cast<float>(oi)};
  }
}

void IirCascadeAvx2_32f(const float* sections, int S, float* d, const float* x, float* y, int n) {
  for (int t = 0; t < n; ++t) {
    float u = x[t];
    for (int s = 0; s < S; ++s) {
      const float* c = sections + 5 * s;
      float* z = d + 2 * s;
      const float v = c[0] * u + z[0];
      // z[0] must be updated first, since it needs the z[1] left by the previous sample. The
      // section's output v then becomes the input of the next section, and with S = 0 the sample
      // passes through unchanged.
      z[0] = c[1] * u - c[3] * v + z[1];
      z[1] = c[2] * u - c[4] * v;
      u = v;
    }
    y[t] = u;
  }
}

}  // namespace quillon::peers
