// Plain loops for the statistics and sorting benchmarks: the straightforward C++ a user would write, compiled at
// -O3 -march=native and, for the AVX2 entries, for AVX2 + FMA at most.
#pragma once

#include <cstdint>

namespace quillon::peers {

float Sum32f(const float* a, int n);
float Dot32f(const float* a, const float* b, int n);
void Dot32fc(const float* a, const float* b, int n, float out[2]);  // n complex elements, no conjugation
int MaxIndx32f(const float* a, int n, float* value);
float NormL2_32f(const float* a, int n);
float StdDev32f(const float* a, int n);

float Sum32fAvx2(const float* a, int n);
float Dot32fAvx2(const float* a, const float* b, int n);
void Dot32fcAvx2(const float* a, const float* b, int n, float out[2]);
int MaxIndx32fAvx2(const float* a, int n, float* value);
float NormL2_32fAvx2(const float* a, int n);
float StdDev32fAvx2(const float* a, int n);

}  // namespace quillon::peers
