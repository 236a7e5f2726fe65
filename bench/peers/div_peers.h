// Plain loops for the division, square-root, absolute-value and square benchmarks (compiled at -O3 -march=native).
#pragma once

namespace quillon::peers {

void Div32f(const float* den, const float* num, float* d, int n);  // d = num / den
void Div32fc(const float* den, const float* num, float* d, int n);  // n complex elements, d = num / den
void Sqrt32f(const float* a, float* d, int n);
void Abs32f(const float* a, float* d, int n);
void Sqr32f(const float* a, float* d, int n);

// The same loops compiled for AVX2 at most (the widest vectors the library's top level uses).
void Div32fAvx2(const float* den, const float* num, float* d, int n);
void Div32fcAvx2(const float* den, const float* num, float* d, int n);
void Sqrt32fAvx2(const float* a, float* d, int n);
void Abs32fAvx2(const float* a, float* d, int n);
void Sqr32fAvx2(const float* a, float* d, int n);

}  // namespace quillon::peers
