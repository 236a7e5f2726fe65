// Plain loops for the add and subtract benchmarks (compiled at -O3 -march=native).
#pragma once

#include <cstdint>

namespace quillon::peers {

void Add32f(const float* a, const float* b, float* d, int n);
void Add32fAvx2(const float* a, const float* b, float* d, int n);          // the same loop limited to AVX2
void Sub32f(const float* a, const float* b, float* d, int n);               // d = b - a
void Add32fc(const float* a, const float* b, float* d, int n);              // n complex elements
void Add16sSfs(const int16_t* a, const int16_t* b, int16_t* d, int n, int sf);  // sf 0 or 1..16
void Add8uSfs(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, int sf);   // sf 0 or 1..9

}  // namespace quillon::peers
