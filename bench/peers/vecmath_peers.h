// Peers of the vector-math benchmarks: SLEEF's AVX2 kernels (8 lanes, the tail through a padded block) and plain
// glibc libm loops, all compiled for AVX2 at most.
#pragma once

namespace quillon::peers {

using MathLoop = void (*)(const float* a, float* d, int n);

struct MathPeers {
  MathLoop sleefU10, sleefU35, libm;  // sleefU35 null where SLEEF has no such kernel
};

// "sin", "cos", "exp", "ln", "log10"; the SLEEF entries are null when the benchmark was built without SLEEF.
MathPeers PeersOf(const char* function);

}  // namespace quillon::peers
