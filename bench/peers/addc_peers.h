// Plain loops for the constant add and subtract benchmarks (compiled at -O3 -march=native).
#pragma once

#include <cstdint>

namespace quillon::peers {

void AddC32f(const float* s, float c, float* d, int n);
void AddC32fAvx2(const float* s, float c, float* d, int n);  // the same loop limited to AVX2
// The scaled 16-bit forms: s + c, s - c or c - s, rounded half to even by 2^sf (sf 0..16) and saturated.
void AddC16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf);
void SubC16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf);
void SubCRev16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf);

}  // namespace quillon::peers
