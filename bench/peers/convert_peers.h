// Plain loops that the conversion benchmarks compare with.
#pragma once

#include <cstdint>

namespace quillon::peers {

// Native (-O3 -march=native) and AVX2 + FMA builds of the same loops.
void Float16s(const float* s, int16_t* d, float scale, int n);        // rint(x * scale), saturated
void Float8u(const float* s, uint8_t* d, float scale, int n);         // rint(x * scale), saturated to 0..255
void Short32f(const int16_t* s, float* d, int n);
void Float64f(const float* s, double* d, int n);
void Double32f(const double* s, float* d, int n);
void Float16sAvx2(const float* s, int16_t* d, float scale, int n);
void Float8uAvx2(const float* s, uint8_t* d, float scale, int n);
void Short32fAvx2(const int16_t* s, float* d, int n);
void Float64fAvx2(const float* s, double* d, int n);
void Double32fAvx2(const double* s, float* d, int n);

}  // namespace quillon::peers
