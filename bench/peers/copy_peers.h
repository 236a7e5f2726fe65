// Plain byte-reversal loops, compiled at -O3 -march=native, that the SwapBytes benchmarks compare with, and an AVX2
// fill loop (32-byte stores) for Set.
#pragma once

#include <cstdint>

namespace quillon::peers {

void SwapLoop_16u(const uint16_t* src, uint16_t* dst, int len);
void SwapLoop_32u(const uint32_t* src, uint32_t* dst, int len);
void SwapLoop_64u(const uint64_t* src, uint64_t* dst, int len);
void SwapLoop_24u(const uint8_t* src, uint8_t* dst, int len);  // len three-byte elements
void FillLoop_32f(float val, float* dst, int len);

}  // namespace quillon::peers
