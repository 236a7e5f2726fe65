// Plain loops, compiled at -O3 -march=native, that the window, Goertzel and sample-rate benchmarks compare with.
#pragma once

#include <complex>

namespace quillon::peers {

// dst[i] = src[i] * w(i) with the weight computed per element in single precision.
void HannLoop_32f(const float* src, float* dst, int len);
void BartlettLoop_32f(const float* src, float* dst, int len);

// The classical second-order Goertzel recurrence for real samples, in float and in double.
std::complex<float> GoertzelLoopFloat(const float* src, int len, float relFreq);
std::complex<double> GoertzelLoopDouble(const float* src, int len, float relFreq);

void SampleUpLoop_32f(const float* src, int len, float* dst, int factor, int phase);
int SampleDownLoop_32f(const float* src, int len, float* dst, int factor, int phase);

}  // namespace quillon::peers
