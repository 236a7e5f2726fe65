// Plain direct convolution and cross-correlation loops that the convolution benchmark compares with, compiled for
// AVX2 + FMA without AVX-512 at -O3 (bench/CMakeLists.txt): the instruction set of the library's top level.
#pragma once

namespace quillon::peers {

// y[k] = sum over i + j = k of a[i] * b[j], k < n + m - 1.
void ConvDirectAvx2_32f(const float* a, int n, const float* b, int m, float* y);
// r[t] = sum over i of a[i] * b[i + lowLag + t], t < dstLen, terms with i + lowLag + t outside b left out.
void CrossCorrDirectAvx2_32f(const float* a, int n, const float* b, int m, float* r, int dstLen, int lowLag);

}  // namespace quillon::peers
