// Peers of the root, reciprocal and division benchmarks: SLEEF's AVX2 kernels (8 lanes, the tail through a padded
// block) and plain loops compiled for AVX2 with FMA (no fast-math: the compiler's own square root and division).
#pragma once

namespace quillon::peers {

using RootLoop = void (*)(const float* a, float* d, int n);
using DivLoop = void (*)(const float* a, const float* b, float* d, int n);

struct RootPeers {
  RootLoop sleefFine, sleefCoarse;  // SLEEF u05/u10 and u35 kernels; null without SLEEF or where none exists
  const char *fineName, *coarseName;
  RootLoop plain;  // 1/sqrtf(x), 1/x, cbrtf(x)
};

// "invsqrt", "inv", "cbrt".
RootPeers RootPeersOf(const char* function);

// d[i] = a[i] / b[i].
void PlainDivLoop(const float* a, const float* b, float* d, int n);

}  // namespace quillon::peers
