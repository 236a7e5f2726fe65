// Double-precision natural logarithm on four lanes (AVX2 + FMA) for the fast paths of the complex element
// functions, with a stated error bound, and the exact sum of two squares it is usually fed with.
//
// Everything here is compiled for AVX2 + FMA whatever the including file's flags: call it only from code that runs
// when the processor has both (a function with the same target, used at the l9 code). The fast paths accept a
// result only when it lies farther from every float rounding boundary than the sum of this bound and the bound of
// the extended-precision routine, so the bounds below are the contract, not the last bit.
#pragma once

#include <immintrin.h>

#include <cstdint>

#pragma GCC push_options
#pragma GCC target("avx2,fma")

// Always inlined: the primitives exist only inside the fast loops that call them.
#define QUILLON_FAST_INLINE inline __attribute__((always_inline))

namespace quillon::vecmath::fast {

using Vd = __m256d;

QUILLON_FAST_INLINE Vd Splat(double v) { return _mm256_set1_pd(v); }
QUILLON_FAST_INLINE Vd AbsD(Vd v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

// A value held as the unevaluated sum hi + lo, |lo| at most half an ulp of hi.
struct Dd {
  Vd hi, lo;
};

// x*x + y*y exactly as hi + lo, up to one rounding of the low part (relative error below 2^-104 of the sum).
// Each square is split exactly by a fused multiply-add (p = x*x rounded, x*x - p exact); the two leading squares
// are added by Fast2Sum on their ordered pair, which is exact. For float values widened to double the squares are
// exact already and the whole sum is exact. Range: |x|, |y| below 2^500 and each either 0 or above 2^-480 (no
// square overflows and no error term falls below the normal range).
QUILLON_FAST_INLINE Dd SumSquares(Vd x, Vd y) {
  const Vd p = _mm256_mul_pd(x, x), q = _mm256_mul_pd(y, y);
  const Vd ep = _mm256_fmsub_pd(x, x, p), eq = _mm256_fmsub_pd(y, y, q);
  const Vd big = _mm256_max_pd(p, q), small = _mm256_min_pd(p, q);
  const Vd s = _mm256_add_pd(big, small);
  const Vd es = _mm256_sub_pd(small, _mm256_sub_pd(s, big));  // exact: s + es = p + q
  const Vd lo = _mm256_add_pd(es, _mm256_add_pd(ep, eq));
  const Vd hi = _mm256_add_pd(s, lo);  // renormalised: |lo| no longer exceeds half an ulp of hi
  return Dd{hi, _mm256_sub_pd(lo, _mm256_sub_pd(hi, s))};
}

// ln(s.hi + s.lo) for s.hi in [2^-1000, 2^1000], |s.lo| at most half an ulp of s.hi; accurate near s = 1, where
// the logarithm is small (the low part carries |z|^2 - 1 when s is a sum of squares).
//
// Method: s.hi = 2^k m with m in [sqrt(1/2), sqrt(2)) read off the bits (exact); f = (m - 1) + s.lo 2^-k with one
// rounding (m - 1 and the scaling are exact), so 1 + f is s 2^-k up to that rounding; ln(1 + f) = 2 atanh(t) with
// t = f / (2 + f), |t| <= 0.1716, t^2 <= 0.02944, as 2t + t w Q(w), w = t^2, Q the Taylor series of atanh
// truncated after the t^19 term; finally k ln2 + ln(1 + f) by two fused steps.
//
// Error (u = 2^-53, L = ln(1 + f), R = k ln2 + L):
//   rounding of f: |df| <= u |f|, giving |dL| <= u |f| / (1 + f) <= 1.20 u |L| over the range of f;
//   2 + f and the quotient: t carries a relative error below 2.01 u, giving at most 2.01 u / (1 - t^2) <= 2.07 u |L|;
//   truncation: the omitted tail is below 2|t| w^10 / (21 (1 - w)) <= 2^-55.2 |L| = 0.22 u |L|;
//   the correction t w Q(w) is below 0.0101 |L| and carries at most 16 u of its own (rounded coefficients, Horner
//   steps): 0.17 u |L|; the sum 2t + correction: u |L|;
//   k ln2 (k != 0): the inner fused step rounds once (u |L|, the low part of ln2 adds below 2^-100 |k|), the outer
//   once (u |R|); |L| <= 0.347 <= |R| when k != 0. For k = 0 both steps are exact.
//   Sum: at most 6.7 u |R| < 2^-50 |R| (the low part of s read by one rounding of its own adds nothing beyond this).
inline constexpr double kLogRelBound = 0x1p-50;

QUILLON_FAST_INLINE Vd LogDd(Dd s) {
  const __m256i bits = _mm256_castpd_si256(s.hi);
  // k + 1023 where s.hi = 2^k m, m in [sqrt(1/2), sqrt(2)).
  const __m256i ku = _mm256_srli_epi64(
      _mm256_add_epi64(bits, _mm256_set1_epi64x(0x3ff0000000000000LL - 0x3fe6a09e667f3bcdLL)), 52);
  const __m256i kshift = _mm256_slli_epi64(ku, 52);
  const Vd m = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_sub_epi64(bits, kshift),
                                                    _mm256_set1_epi64x(0x3ff0000000000000LL)));
  // 2^-k: biased exponent 1023 - k = 2046 - ku.
  const Vd scale = _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_set1_epi64x(0x7fe0000000000000LL), kshift));
  // k as a double: 2^52 + ku read as a double, minus 2^52 + 1023.
  const Vd k = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(ku, _mm256_set1_epi64x(0x4330000000000000LL))),
                             Splat(0x1p52 + 1023.0));
  const Vd f = _mm256_fmadd_pd(s.lo, scale, _mm256_sub_pd(m, Splat(1.0)));
  const Vd t = _mm256_div_pd(f, _mm256_add_pd(Splat(2.0), f));
  const Vd w = _mm256_mul_pd(t, t);
  // 2 atanh(t) = 2t + t w (2/3 + 2/5 w + ... + 2/19 w^8).
  Vd q = Splat(2.0 / 19);
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 17));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 15));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 13));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 11));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 9));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 7));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 5));
  q = _mm256_fmadd_pd(q, w, Splat(2.0 / 3));
  const Vd corr = _mm256_mul_pd(_mm256_mul_pd(t, w), q);
  const Vd l = _mm256_fmadd_pd(Splat(2.0), t, corr);
  // ln2 = kLn2 + kLn2Lo; k kLn2 stays exact inside the fused step.
  constexpr double kLn2 = 0x1.62e42fefa39efp-1, kLn2Lo = 0x1.abc9e3b39803fp-56;
  return _mm256_fmadd_pd(k, Splat(kLn2), _mm256_fmadd_pd(k, Splat(kLn2Lo), l));
}

// ln|z| = ln(x^2 + y^2) / 2 for the ranges of SumSquares (z not 0), relative error below 2^-50 (the halving is
// exact).
QUILLON_FAST_INLINE Vd LogModulus(Vd x, Vd y) { return _mm256_mul_pd(LogDd(SumSquares(x, y)), Splat(0.5)); }

// |z| = sqrt(x^2 + y^2) for the ranges of SumSquares: the root of the rounded sum, correctly rounded, so the
// relative error is below 2^-53 (rounding of the sum, halved by the root) + 2^-53 (the root) < 2^-52.
inline constexpr double kHypotRelBound = 0x1p-52;
QUILLON_FAST_INLINE Vd Hypot(Vd x, Vd y) { return _mm256_sqrt_pd(SumSquares(x, y).hi); }

}  // namespace quillon::vecmath::fast

#pragma GCC pop_options
