// Double-precision sine and cosine on four lanes with reduction by pi/2 (AVX2 + FMA; L9 code only), for the complex
// fast loops. Error bounds are relative, in units of u = 2^-53.
//
// API
//   SinCos(y, s, c)  sin y and cos y; returns the lanes where the bounds hold: y a double with 0 < |y| <= 2^30
//                    and, when the reduction subtracted a multiple of pi/2, a reduced argument of
//                    at least 2^-40. There s and c each have relative error <= 10 u. Other lanes hold garbage.
#pragma once

#include <immintrin.h>

#include "vecmath/complex/fast/dpoly.h"

namespace quillon::QUILLON_CODE_NS::cfast {

// Reduction: k = nearest(y 2/pi), r = y - k pi/2 with pi/2 = P1 + P2 + P3 (each the double nearest the rest).
// - |k| <= 2^30 2/pi < 2^31, and k's rounded product leaves |r| <= pi/4 + 2^-22 < 0.786.
// - y - k P1 is exact: y (of magnitude > pi/4 when k != 0) is a multiple of 2^-53, k P1 one of 2^-52, and the
//   difference is below 1 in magnitude. The two other fused steps round once each (<= u |r2| + u |r|, r2 = r + k P3
//   with |k P3| <= 2^-78), and |k| |pi/2 - P1 - P2 - P3| <= 2^30 2^-161. With |r| >= 2^-40 (or k = 0, where r = y
//   exactly) the computed r has relative error <= 2.01 u, which moves sin r and cos r by at most 2.01 u relative
//   (r cot r <= 1, r tan r <= 0.79 on |r| < 0.786).
// - sin r = r + r z S(z), z = r^2, S to z^7 (truncation r^19/19! <= 2^-70 |r|): z (u), r z (2 u), S over z <= 0.62
//   with alternating terms (Horner 8 u and coefficients u over sum |terms| <= 0.171 against |S| >= 0.162, so <= 10 u
//   of |S|, and z's error 7 u), r z S at most 20 u of its size, which is <= 0.1 of |sin r| (2 u), final rounding u:
//   <= 3 u, with the reduction <= 5.1 u.
// - cos r = 1 + z C(z), C to z^8 (truncation r^20/20! <= 2^-63): Horner over sum |terms| <= (cosh r - 1)/z, an
//   absolute error <= 9 u 0.326 + u 0.3 + z's error 0.6 u, plus the final rounding u, against cos r >= 0.706:
//   <= 7.3 u, with the reduction <= 9 u.
// - Quadrant k mod 4 swaps and negates exactly. Both <= 10 u.
inline __m256d SinCos(__m256d y, __m256d& s, __m256d& c) {
  const __m256d k = _mm256_round_pd(_mm256_mul_pd(y, _mm256_set1_pd(0x1.45f306dc9c883p-1)),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.921fb54442d18p0), y);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.1a62633145c07p-54), r);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(-0x1.f1976b7ed8fbcp-110), r);
  const __m256d z = _mm256_mul_pd(r, r);
  const __m256d sr = _mm256_fmadd_pd(_mm256_mul_pd(r, z), Horner(z, kSinSeries, 8), r);
  const __m256d cr = _mm256_fmadd_pd(z, Horner(z, kCosSeries, 9), _mm256_set1_pd(1.0));
  // quadrant q = k mod 4: (sin, cos) = (sr, cr), (cr, -sr), (-sr, -cr), (-cr, sr)
  const __m256i q = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(k));
  const __m256d swap = _mm256_castsi256_pd(_mm256_slli_epi64(q, 63));                       // q odd
  const __m256d sinNeg = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(q, 1), 63));  // q = 2, 3
  const __m256d cosNeg = _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_xor_si256(q, _mm256_srli_epi64(q, 1)), 63));                    // q = 1, 2
  s = _mm256_xor_pd(_mm256_blendv_pd(sr, cr, swap), sinNeg);
  c = _mm256_xor_pd(_mm256_blendv_pd(cr, sr, swap), cosNeg);
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d ay = _mm256_and_pd(y, absMask), ar = _mm256_and_pd(r, absMask);
  const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(ay, _mm256_set1_pd(0x1p30), _CMP_LE_OQ),
                                        _mm256_cmp_pd(ay, _mm256_setzero_pd(), _CMP_GT_OQ));
  const __m256d reduced = _mm256_or_pd(_mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                       _mm256_cmp_pd(ar, _mm256_set1_pd(0x1p-40), _CMP_GE_OQ));
  return _mm256_and_pd(inRange, reduced);
}

}  // namespace quillon::QUILLON_CODE_NS::cfast
