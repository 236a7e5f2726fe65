// Plain median loops, compiled at -O3 -march=native, that the median benchmarks compare with.
#pragma once

#include <cstdint>

namespace quillon::peers {

// y[t] = median of the window of `mask` (odd) samples around t, ends repeated: std::nth_element per window.
void MedianNthElement_8u(const uint8_t* src, uint8_t* dst, int len, int mask);
void MedianNthElement_16s(const int16_t* src, int16_t* dst, int len, int mask);
void MedianNthElement_32f(const float* src, float* dst, int len, int mask);
// The same with an odd-even transposition network of min/max per window (masks up to 9).
void MedianNetwork_8u(const uint8_t* src, uint8_t* dst, int len, int mask);
void MedianNetwork_16s(const int16_t* src, int16_t* dst, int len, int mask);
void MedianNetwork_32f(const float* src, float* dst, int len, int mask);
// The network loops compiled for AVX2 without AVX-512 (-march=haswell).
void MedianNetworkAvx2_8u(const uint8_t* src, uint8_t* dst, int len, int mask);
void MedianNetworkAvx2_16s(const int16_t* src, int16_t* dst, int len, int mask);
void MedianNetworkAvx2_32f(const float* src, float* dst, int len, int mask);

}  // namespace quillon::peers
