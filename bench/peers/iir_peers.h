// Plain IIR loops that the IIR benchmarks compare with, compiled for AVX2 + FMA without AVX-512
// (-march=haswell, set in bench/CMakeLists.txt): the instruction set of the library's top level.
#pragma once

#include <complex>

namespace quillon::peers {

// Transposed direct form II of order N over normalised taps B[0..N], A[1..N] (A[0] unused); d holds N + 1 delay
// values, d[N] = 0.
void IirTdf2Avx2_32f(const float* B, const float* A, int N, float* d, const float* x, float* y, int n);
void IirTdf2Avx2_32fc(const std::complex<float>* B, const std::complex<float>* A, int N, std::complex<float>* d,
                      const std::complex<float>* x, std::complex<float>* y, int n);
// The same in double precision over single-precision samples (each output rounded once).
void IirTdf2Avx2_64f32f(const double* B, const double* A, int N, double* d, const float* x, float* y, int n);
void IirTdf2Avx2_64fc32fc(const std::complex<double>* B, const std::complex<double>* A, int N,
                          std::complex<double>* d, const std::complex<float>* x, std::complex<float>* y, int n);
// A cascade of S normalised sections (B0, B1, B2, A1, A2), two delay values per section, sample by sample.
void IirCascadeAvx2_32f(const float* sections, int S, float* d, const float* x, float* y, int n);

// Loops written for one order or section count k = 1..kFixedMax (bench/peers/iir_fixed.inc), the delay line in
// registers, the same delay layouts as above (a direct form's d[N] not read); `fused`: compiled with contraction
// into multiply-adds, `separate`: without. inTurn: the sections one after the other over the buffer instead of
// inside the sample loop. Each returns false (and filters nothing) for a k it has no loop for.
inline constexpr int kFixedMax = 8;
namespace fused {
bool Tdf2Fixed_32f(const float* B, const float* A, int N, float* d, const float* x, float* y, int n);
bool Tdf2Fixed_32fc(const std::complex<float>* B, const std::complex<float>* A, int N, std::complex<float>* d,
                    const std::complex<float>* x, std::complex<float>* y, int n);
bool CascadeFixed_32f(const float* sections, int S, bool inTurn, float* d, const float* x, float* y, int n);
bool CascadeFixed_32fc(const std::complex<float>* sections, int S, bool inTurn, std::complex<float>* d,
                       const std::complex<float>* x, std::complex<float>* y, int n);
}  // namespace fused
namespace separate {
bool Tdf2Fixed_32f(const float* B, const float* A, int N, float* d, const float* x, float* y, int n);
bool Tdf2Fixed_32fc(const std::complex<float>* B, const std::complex<float>* A, int N, std::complex<float>* d,
                    const std::complex<float>* x, std::complex<float>* y, int n);
bool CascadeFixed_32f(const float* sections, int S, bool inTurn, float* d, const float* x, float* y, int n);
bool CascadeFixed_32fc(const std::complex<float>* sections, int S, bool inTurn, std::complex<float>* d,
                       const std::complex<float>* x, std::complex<float>* y, int n);
}  // namespace separate

}  // namespace quillon::peers
