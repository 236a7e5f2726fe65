// Plain loops for the statistics benchmarks.
#include "peers/stats_peers.h"

#include <cmath>

namespace quillon::peers {
// One set of loops, compiled twice: for the build machine and for AVX2 + FMA at most.
#define QUILLON_STATS_LOOPS(ATTR, SFX)                                              \
  ATTR float Sum32f##SFX(const float* a, int n) {                                   \
    float s = 0;                                                                    \
    for (int i = 0; i < n; ++i) s += a[i];                                          \
    return s;                                                                       \
  }                                                                                 \
  ATTR float Dot32f##SFX(const float* a, const float* b, int n) {                   \
    float s = 0;                                                                    \
    for (int i = 0; i < n; ++i) s += a[i] * b[i];                                   \
    return s;                                                                       \
  }                                                                                 \
  ATTR void Dot32fc##SFX(const float* a, const float* b, int n, float out[2]) {     \
    float re = 0, im = 0;                                                           \
    for (int i = 0; i < n; ++i) {                                                   \
      re += a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];                      \
      im += a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];                      \
    }                                                                               \
    out[0] = re;                                                                    \
    out[1] = im;                                                                    \
  }                                                                                 \
  ATTR int MaxIndx32f##SFX(const float* a, int n, float* value) {                   \
    float m = a[0];                                                                 \
    int at = 0;                                                                     \
    for (int i = 1; i < n; ++i)                                                     \
      if (a[i] > m) {                                                               \
        m = a[i];                                                                   \
        at = i;                                                                     \
      }                                                                             \
    *value = m;                                                                     \
    return at;                                                                      \
  }                                                                                 \
  ATTR float NormL2_32f##SFX(const float* a, int n) {                               \
    float s = 0;                                                                    \
    for (int i = 0; i < n; ++i) s += a[i] * a[i];                                   \
    return std::sqrt(s);                                                            \
  }                                                                                 \
  ATTR float StdDev32f##SFX(const float* a, int n) {                                \
    double s1 = 0, s2 = 0;                                                          \
    for (int i = 0; i < n; ++i) {                                                   \
      s1 += a[i];                                                                   \
      s2 += static_cast<double>(a[i]) * a[i];                                       \
    }                                                                               \
    return static_cast<float>(std::sqrt((n * s2 - s1 * s1) / (static_cast<double>(n) * (n - 1)))); \
  }

// The empty arguments give the unsuffixed build. MaxIndx32f reads a[0] before looping, so n must
// be at least 1, and its strict comparison keeps the first of equal maxima: {2, 5, 5} gives value
// 5 at index 1. StdDev32f divides by n - 1 and so needs n of at least 2; it widens to double
// before squaring, because the subtraction of two large, close terms would lose digits in float.
// For {1, 2, 3, 4}, s1 = 10 and s2 = 30, so (4 * 30 - 100) / (4 * 3) = 1.667 and the result is
// about 1.291.
QUILLON_STATS_LOOPS(, )
QUILLON_STATS_LOOPS(__attribute__((target("arch=haswell"))), Avx2)

}  // namespace quillon::peers
