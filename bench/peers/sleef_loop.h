// A plain loop over one of SLEEF's 8-lane kernels: eight lanes at a time, the last 1 to 7 elements through one
// block padded with ones. Include after <immintrin.h>, <cstring> and <sleef.h>.
#pragma once

#define QUILLON_SLEEF_LOOP(Name, F)                                                 \
  void Name(const float* a, float* d, int n) {                                      \
    int i = 0;                                                                      \
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(d + i, F(_mm256_loadu_ps(a + i))); \
    if (i < n) {                                                                    \
      float in[8] = {1, 1, 1, 1, 1, 1, 1, 1}, out[8];                               \
      std::memcpy(in, a + i, (n - i) * 4);                                          \
      _mm256_storeu_ps(out, F(_mm256_loadu_ps(in)));                                \
      std::memcpy(d + i, out, (n - i) * 4);                                         \
    }                                                                               \
  }
