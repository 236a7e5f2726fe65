// Peers of the vector-math benchmarks: SLEEF's AVX2 kernels (8 lanes, the tail through a padded block) and plain
// glibc libm loops, all compiled for AVX2 at most.
#pragma once

namespace quillon::peers {

using MathLoop = void (*)(const float* a, float* d, int n);

struct MathPeers {
  MathLoop sleefU10, sleefU35, libm;  // sleefU35 null where SLEEF has no such kernel
};

// By the benchmark's function name ("sin", "erfc", ...); the SLEEF entries are null when the benchmark was built
// without SLEEF (erfc's u10 entry is SLEEF's u15 kernel, the most accurate it has).
MathPeers PeersOf(const char* function);

// x^y element by element: SLEEF's AVX2 powf (u10) and a glibc powf loop (sleefU10 null without SLEEF).
using PowLoop = void (*)(const float* x, const float* y, float* d, int n);
struct PowPeers {
  PowLoop sleefU10, libm;
};
PowPeers PowPeersOf();

// sine and cosine together: SLEEF's AVX2 sincosf (u10, u35) and a glibc sincosf loop (SLEEF entries null without it).
using SinCosLoop = void (*)(const float* a, float* s, float* c, int n);
struct SinCosPeers {
  SinCosLoop sleefU10, sleefU35, libm;
};
SinCosPeers SinCosPeersOf();

}  // namespace quillon::peers
