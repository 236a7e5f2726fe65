// Double-precision two-argument arc tangent on four lanes (AVX2 + FMA) for the fast paths of the complex element
// functions, with a stated relative error bound. Compiled for AVX2 + FMA whatever the including file's flags (see
// dlog.h).
#pragma once

#include <immintrin.h>

#include "vecmath/complex/fast/dlog.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma")

namespace quillon::vecmath::fast {

// atan(k/8) for k = 0..8 as hi + lo (hi the double nearest, lo the double nearest the rest). Internal to each
// including object (a joined code object keeps no shared inline data).
alignas(64) static constexpr double kAtanEighthHi[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};
alignas(64) static constexpr double kAtanEighthLo[9] = {
    0.0,
    -0x1.cd37686760c17p-59,
    0x1.8ab6e3cf7afbdp-57,
    -0x1.c63aae6f6e918p-56,
    0x1.a2b7f222f65e2p-56,
    -0x1.928df287a668fp-58,
    0x1.2419a87f2a458p-56,
    -0x1.8c34d25aadef6p-56,
    0x1.1a62633145c07p-55,
};
inline constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
inline constexpr double kPiHalfHi = 0x1.921fb54442d18p+0, kPiHalfLo = 0x1.1a62633145c07p-54;

// The angle of (x, y) in [-pi, pi] with the sign of y, for finite x, y, not both zero, whose smaller magnitude is 0
// or at least 2^-1000 times the larger (always so for float values widened to double). A zero y gives +-0 for
// x > 0 and +-pi for x < 0 (the sign of y); x = +-0 gives +-pi/2.
//
// Method: a = min(|x|, |y|) / max(|x|, |y|) in [0, 1]; k = round(8a), c = k/8; v = (a - c) / (1 + a c), |v| <= 1/16,
// so atan(a) = atan(k/8) + atan(v) with atan(v) = v + v w P(w), w = v^2 <= 2^-8, P the Taylor series truncated
// after the v^13 term; then pi/2 - angle when |y| > |x| and pi - angle when x is negative (sign bit), with pi/2 and
// pi as hi + lo; finally the sign of y.
//
// Error (u = 2^-53, theta = atan(a) in [0, pi/4], |v| <= 1.002 theta in every interval):
//   the quotient a: relative u, moving theta by at most u a / (1 + a^2) <= u theta;
//   a - c is exact (Sterbenz, or c = 0); 1 + a c one fused rounding and the quotient another: 2.01 u |v|;
//   truncation below |v| w^7 / 15 < 2^-59 |v|; v w P(w) is below |v| / 700 with at most 12 u of its own: both
//   below 0.03 u theta; the fused step v + v w P: u |v|; adding lo then hi of atan(k/8): u theta each (exact for
//   k = 0); so the angle in [0, pi/4] is within 6.1 u of theta (relative);
//   pi/2 - angle (a result of at least pi/4, at least the angle): two roundings, at most 8.1 u of the result;
//   pi - angle (a result of at least pi/2, at least the angle): two more, at most 10.1 u of the result.
//   Bound: 10.1 u < 2^-49 relative.
inline constexpr double kAtan2RelBound = 0x1p-49;

QUILLON_FAST_INLINE Vd Atan2(Vd y, Vd x) {
  const Vd ax = AbsD(x), ay = AbsD(y);
  const Vd big = _mm256_max_pd(ax, ay), small = _mm256_min_pd(ax, ay);
  const Vd a = _mm256_div_pd(small, big);
  const Vd kd = _mm256_round_pd(_mm256_mul_pd(a, Splat(8.0)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const Vd c = _mm256_mul_pd(kd, Splat(0.125));
  const Vd v = _mm256_div_pd(_mm256_sub_pd(a, c), _mm256_fmadd_pd(a, c, Splat(1.0)));
  const Vd w = _mm256_mul_pd(v, v);
  Vd p = Splat(1.0 / 13);
  p = _mm256_fmadd_pd(p, w, Splat(-1.0 / 11));
  p = _mm256_fmadd_pd(p, w, Splat(1.0 / 9));
  p = _mm256_fmadd_pd(p, w, Splat(-1.0 / 7));
  p = _mm256_fmadd_pd(p, w, Splat(1.0 / 5));
  p = _mm256_fmadd_pd(p, w, Splat(-1.0 / 3));
  const Vd atv = _mm256_fmadd_pd(_mm256_mul_pd(v, w), p, v);
  const __m128i k = _mm256_cvtpd_epi32(kd);
  const Vd all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const Vd hi = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kAtanEighthHi, k, all, 8);
  const Vd lo = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kAtanEighthLo, k, all, 8);
  Vd angle = _mm256_add_pd(hi, _mm256_add_pd(lo, atv));
  const Vd swapped = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
  const Vd fromHalf = _mm256_add_pd(_mm256_sub_pd(Splat(kPiHalfHi), angle), Splat(kPiHalfLo));
  angle = _mm256_blendv_pd(angle, fromHalf, swapped);
  const Vd fromPi = _mm256_add_pd(_mm256_sub_pd(Splat(kPiHi), angle), Splat(kPiLo));
  angle = _mm256_blendv_pd(angle, fromPi, x);  // blend by the sign bit of x
  return _mm256_or_pd(angle, _mm256_and_pd(y, Splat(-0.0)));
}

}  // namespace quillon::vecmath::fast

#pragma GCC pop_options
