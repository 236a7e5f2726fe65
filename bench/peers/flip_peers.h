// Plain reversal loops, compiled at -O3 -march=native, that the Flip benchmarks compare with.
#pragma once

#include <cstdint>

namespace quillon::peers {

void FlipLoop_8u(const uint8_t* src, uint8_t* dst, int len);
void FlipLoop_16u(const uint16_t* src, uint16_t* dst, int len);
void FlipLoop_32f(const float* src, float* dst, int len);
void FlipLoop_64u(const uint64_t* src, uint64_t* dst, int len);  // 8-byte elements such as complex floats

void FlipLoopInPlace_8u(uint8_t* p, int len);
void FlipLoopInPlace_32f(float* p, int len);

}  // namespace quillon::peers
