// Double-precision exponential, hyperbolic sine and cosine on four lanes (AVX2 + FMA; L9 code only), for the complex
// fast loops. Error bounds are relative, in units of u = 2^-53, and hold on the stated domains.
//
// API
//   Exp(x)                 e^x for |x| <= 700: relative error <= 29 u.
//   ExpParts(x, k)         e^x = p 2^k for |x| <= 2^12 (k integral, returned as a double): p (the result) in
//                          [0.7, 1.42], relative error <= 29 u.
//   SinhCosh(x, sh, ch)    sinh x and cosh x for |x| <= 700: sh <= 41 u, ch <= 31 u.
#pragma once

#include <immintrin.h>

#include "vecmath/complex/fast/dpoly.h"

namespace quillon::QUILLON_CODE_NS::cfast {

// e^x = 2^k e^r, k = nearest(x / ln 2), r = x - k ln 2 with ln 2 as a head and a tail:
// - |r| <= ln2/2 + 2^-40: k comes from a rounded product, so r may pass ln2/2 by the product's error.
// - r: two fused steps, each rounded once (<= u |r| each) plus |k| |ln 2 - head - tail| <= 2^10 2^-107: absolute
//   error <= 0.71 u, which is the relative error it gives e^r.
// - e^r: Taylor polynomial of degree 13 (truncation r^14/14! e^|r| / e^-|r| <= 0.1 u), coefficients 1/j! rounded
//   (<= 2 u), Horner with one rounding a step over a series bounded by e^|r| <= 1.415 against e^r >= 0.707
//   (<= 13 u 1.415 / 0.707 = 26.1 u).
// - 2^k exact. Total <= 0.71 + 0.1 + 2 + 26.1 < 29 u.
// Up to |x| = 2^12 (ExpParts, 2^k kept apart): |x / ln 2| < 2^13, and its rounded product (the constant's rounding
// and the product's, 2 u relative) is off by at most 2^-39, so |r| <= ln2/2 + 2^-39 (the same truncation bound);
// |k| |ln 2 - head - tail| <= 2^13 2^-107 adds nothing that shows: the same 29 u.
inline __m256d ExpParts(__m256d x, __m256d& k) {
  k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(0x1.71547652b82fep0)),
                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.62e42fefa39efp-1), x);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.abc9e3b39803fp-56), r);
  return Horner(r, kInvFact, 14);  // sum of r^j / j!, j = 0..13
}
inline __m256d Exp(__m256d x) {
  __m256d k;
  const __m256d p = ExpParts(x, k);
  const __m256i e = _mm256_slli_epi64(
      _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(k)), _mm256_set1_epi64x(1023)), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(e));
}

// sinh x and cosh x (sh carries the sign of x).
// - cosh: E = e^|x| (29 u), 1/E (30 u: E's error and the division), E + 1/E both positive (31 u), halved exactly.
// - sinh for |x| >= 1: E - 1/E: absolute error <= 30 u (E + 1/E), relative to E - 1/E at most coth 1 = 1.3131 times
//   that (39.4 u), plus the subtraction's rounding: <= 41 u.
// - sinh for |x| < 1: x + x z P(z), z = x^2, P the Taylor series of (sinh x - x) / x^3 to z^8 (truncation
//   x^21/21! <= 2^-65 |x|). z (u), x z (2 u), P with positive terms over z >= 0 (Horner 9 u, coefficients u,
//   z's error at most degree 8 times: 8 u), so x z P has <= 21 u of its own size, which is <= sinh 1 - 1 = 0.1753 of
//   |sinh x| (<= 3.7 u), plus the final rounding (u): <= 5 u.
inline void SinhCosh(__m256d x, __m256d& sh, __m256d& ch) {
  const __m256d sign = _mm256_and_pd(x, _mm256_set1_pd(-0.0));
  const __m256d ax = _mm256_xor_pd(x, sign);
  const __m256d e = Exp(ax);
  const __m256d ei = _mm256_div_pd(_mm256_set1_pd(1.0), e);
  const __m256d half = _mm256_set1_pd(0.5);
  ch = _mm256_mul_pd(half, _mm256_add_pd(e, ei));
  const __m256d big = _mm256_mul_pd(half, _mm256_sub_pd(e, ei));
  const __m256d z = _mm256_mul_pd(ax, ax);
  const __m256d small = _mm256_fmadd_pd(_mm256_mul_pd(ax, z), Horner(z, kSinhSeries, 9), ax);
  const __m256d useSmall = _mm256_cmp_pd(ax, _mm256_set1_pd(1.0), _CMP_LT_OQ);
  sh = _mm256_xor_pd(_mm256_blendv_pd(big, small, useSmall), sign);
}

}  // namespace quillon::QUILLON_CODE_NS::cfast
