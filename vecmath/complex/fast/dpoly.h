// Polynomial helpers and series coefficients of the complex fast loops (AVX2 + FMA; L9 code only).
#pragma once

#include <immintrin.h>

namespace quillon::QUILLON_CODE_NS::cfast {

constexpr double Fact(int n) { return n <= 1 ? 1.0 : n * Fact(n - 1); }  // exact in double up to 22!

// c[0] + c[1] x + ... + c[n-1] x^(n-1) by Horner, one fused step (one rounding) a degree.
inline __m256d Horner(__m256d x, const double* c, int n) {
  __m256d p = _mm256_set1_pd(c[n - 1]);
  for (int j = n - 2; j >= 0; --j) p = _mm256_fmadd_pd(p, x, _mm256_set1_pd(c[j]));
  return p;
}

// 1/j!, j = 0..13 (each the double nearest).
inline constexpr double kInvFact[14] = {1.0,           1.0,           1.0 / Fact(2),  1.0 / Fact(3),  1.0 / Fact(4),
                                        1.0 / Fact(5), 1.0 / Fact(6), 1.0 / Fact(7),  1.0 / Fact(8),  1.0 / Fact(9),
                                        1.0 / Fact(10), 1.0 / Fact(11), 1.0 / Fact(12), 1.0 / Fact(13)};
// (sinh x - x) / x^3 = sum z^j / (2j + 3)!, j = 0..8.
inline constexpr double kSinhSeries[9] = {1.0 / Fact(3),  1.0 / Fact(5),  1.0 / Fact(7),  1.0 / Fact(9), 1.0 / Fact(11),
                                          1.0 / Fact(13), 1.0 / Fact(15), 1.0 / Fact(17), 1.0 / Fact(19)};
// (sin r - r) / r^3 = sum (-1)^(j+1) z^j / (2j + 3)!, j = 0..7.
inline constexpr double kSinSeries[8] = {-1.0 / Fact(3),  1.0 / Fact(5),  -1.0 / Fact(7),  1.0 / Fact(9),
                                         -1.0 / Fact(11), 1.0 / Fact(13), -1.0 / Fact(15), 1.0 / Fact(17)};
// (cos r - 1) / r^2 = sum (-1)^(j+1) z^j / (2j + 2)!, j = 0..8.
inline constexpr double kCosSeries[9] = {-1.0 / Fact(2),  1.0 / Fact(4),  -1.0 / Fact(6),
                                         1.0 / Fact(8),   -1.0 / Fact(10), 1.0 / Fact(12),
                                         -1.0 / Fact(14), 1.0 / Fact(16), -1.0 / Fact(18)};

}  // namespace quillon::QUILLON_CODE_NS::cfast
