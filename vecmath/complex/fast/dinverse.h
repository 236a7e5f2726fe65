// Double-precision complex arc sine, arc cosine, arc tangent and their hyperbolic counterparts on four lanes
// (AVX2 + FMA) for the fast paths of the complex element functions, each part with a stated relative error bound.
// Compiled for AVX2 + FMA whatever the including file's flags (see dlog.h).
//
// Domain: both parts finite and nonzero with magnitudes in [2^-149, 2^128] (every finite nonzero float widened to
// double). Over it no intermediate below overflows or leaves the normal double range: the largest is about
// (2^128)^2 = 2^256, the smallest about (2^-149)^2 = 2^-298, so none of the formulas needs scaling.
//
// Units: u = 2^-53; "rel e" means a relative error of at most e against the exact value of the named quantity.
// Rules used below (each first-order, the second-order terms are far below the margins): a correctly rounded
// operation adds u; a product or quotient adds the relative errors of its operands; a sum of two terms of one sign
// carries the larger relative error of the two, plus u; a square root halves its operand's, plus u. Sums of one
// sign are the point of the formulas: apart from the roundings of x + 1 and x - 1 (whose errors are relative to
// the rounded values too), no subtraction below cancels.
#pragma once

#include <immintrin.h>

#include "vecmath/complex/fast/datan.h"
#include "vecmath/complex/fast/dlog.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma,bmi,bmi2")

namespace quillon::vecmath::fast {

// 1 + v for v >= 0 as an exact hi + lo (Fast2Sum on the ordered pair).
QUILLON_FAST_INLINE Dd OnePlus(Vd v) {
  const Vd one = Splat(1.0);
  const Vd big = _mm256_max_pd(one, v), small = _mm256_min_pd(one, v);
  const Vd hi = _mm256_add_pd(big, small);
  return Dd{hi, _mm256_sub_pd(small, _mm256_sub_pd(hi, big))};
}

// The two real parts of the arc cosine family at the folded point (X, Y), X, Y > 0, after Hull, Fairgrieve and
// Tang: with R = |(X, Y) - (-1, 0)|, S = |(X, Y) - (1, 0)| and A = (R + S) / 2 >= 1,
//   L = acosh A = ln(1 + v), v = (A - 1) + sqrt((A + 1)(A - 1)),
//   T = sqrt(A^2 - X^2) (the angle part is then atan2(X, T) for the arc sine, atan2(T, X) for the arc cosine),
// where A - 1 and A - X are formed as sums of positive terms only:
//   X >= 1: A - 1 = (S + (X - 1) + Q) / 2,              A - X = Y^2 (1 / (X + 1 + R) + 1 / ((X - 1) + S)) / 2,
//   X <  1: A - 1 = (Y^2 / (S + (1 - X)) + Q) / 2,      A - X = (Q + S + (1 - X)) / 2,
// with Q = Y^2 / (X + 1 + R) = R - (X + 1). Both formulas hold everywhere; each is free of cancellation on its side.
//
// Error (u = 2^-53):
//   X + 1, X - 1: rel u each (exact when X is in [2^-29, 2^29]); Y^2 exact for a float Y;
//   R^2, S^2 one fused rounding each on exact squares: rel 3u (with the rounding of X +- 1); R, S: rel 2.5u;
//   A = (R + S) / 2: rel 3.5u;  X + 1 + R: 3.5u;  Q: 4.5u;  (X - 1) + S for X >= 1 and D = S + (1 - X) for X < 1:
//   3.5u;  Y^2 / D: 4.5u;
//   A - 1: X >= 1: max(2.5, 1, 4.5)u + 2u = 6.5u;  X < 1: 4.5u + u = 5.5u;  so rel 6.5u;
//   A + 1: 4.5u;  (A + 1)(A - 1): 12u;  its root: 7u;  v: 8u;  1 + v exact (OnePlus);
//   L = ln(1 + v): the condition number of ln(1 + v) in v is v / ((1 + v) ln(1 + v)) <= 1, so 8u from v, plus the
//   logarithm's own 6.7u (kLogRelBound): L within 14.7u.
//   T, X < 1: X + A 4.5u; Q + D 5.5u; the product 11u; the root 6.5u.  X >= 1: X + A 4.5u; the quotients 9u each;
//   their sum 10u; the root 6u; times Y 7u.  So T within 7u.
// The angle theta = atan2(a, b) in [0, pi] moves by (b da - a db) / (a^2 + b^2): with relative errors ea, eb of a
// and b that is at most |sin 2 theta| / 2 (|ea| + |eb|) <= theta (|ea| + |eb|), so the angle's relative error is at
// most the sum of its operands' (X and x are exact). theta takes T's 7u and Atan2's own 10.1u (kAtan2RelBound,
// the pi - angle of a negative x included): 17.1u.
// Both parts: at most 17.1u < 2^-48.9 relative.
inline constexpr double kAcosFamilyRelBound = 0x1p-48;

struct Parts {
  Vd re, im;
};

// L and T at (X, Y) = (|x|, |y|) (see above); the caller forms the angle.
QUILLON_FAST_INLINE void AcosCore(Vd X, Vd Y, Vd& L, Vd& T) {
  const Vd one = Splat(1.0), half = Splat(0.5);
  const Vd Xp1 = _mm256_add_pd(X, one), Xm1 = _mm256_sub_pd(X, one), Y2 = _mm256_mul_pd(Y, Y);
  const Vd R = _mm256_sqrt_pd(_mm256_fmadd_pd(Xp1, Xp1, Y2));
  const Vd S = _mm256_sqrt_pd(_mm256_fmadd_pd(Xm1, Xm1, Y2));
  const Vd A = _mm256_mul_pd(half, _mm256_add_pd(R, S));
  const Vd XR = _mm256_add_pd(Xp1, R);
  const Vd Q = _mm256_div_pd(Y2, XR);
  const Vd big = _mm256_cmp_pd(X, one, _CMP_GE_OQ);  // X >= 1
  // X >= 1: (X - 1) + S; X < 1: D = S - (X - 1) = S + (1 - X). Both sums of non-negative terms.
  const Vd XmS = _mm256_add_pd(Xm1, S);
  const Vd D = _mm256_sub_pd(S, Xm1);
  const Vd am1Big = _mm256_mul_pd(half, _mm256_add_pd(_mm256_add_pd(S, Xm1), Q));
  const Vd am1Small = _mm256_mul_pd(half, _mm256_add_pd(_mm256_div_pd(Y2, D), Q));
  const Vd Am1 = _mm256_blendv_pd(am1Small, am1Big, big);
  const Vd v = _mm256_add_pd(Am1, _mm256_sqrt_pd(_mm256_mul_pd(_mm256_add_pd(A, one), Am1)));
  L = LogDd(OnePlus(v));
  const Vd XA = _mm256_add_pd(X, A);
  const Vd tSmall = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_mul_pd(XA, half), _mm256_add_pd(Q, D)));
  const Vd tBig = _mm256_mul_pd(
      Y, _mm256_sqrt_pd(_mm256_mul_pd(half, _mm256_add_pd(_mm256_div_pd(XA, XR), _mm256_div_pd(XA, XmS)))));
  T = _mm256_blendv_pd(tSmall, tBig, big);
}

QUILLON_FAST_INLINE Vd SignOf(Vd v) { return _mm256_and_pd(v, Splat(-0.0)); }

// asinh(x + iy): L with the sign of x, asin-form angle atan2(|y|, T) with the sign of y (the fold is to
// (X, Y) = (|y|, |x|)). Bound: kAcosFamilyRelBound per part.
QUILLON_FAST_INLINE Parts Asinh(Vd x, Vd y) {
  Vd L, T;
  AcosCore(AbsD(y), AbsD(x), L, T);
  return Parts{_mm256_or_pd(L, SignOf(x)), Atan2(y, T)};
}

// asin(x + iy) = -i asinh(-y + ix): angle atan2(x, T) (the sign of x), L with the sign of y.
QUILLON_FAST_INLINE Parts Asin(Vd x, Vd y) {
  Vd L, T;
  AcosCore(AbsD(x), AbsD(y), L, T);
  return Parts{Atan2(x, T), _mm256_or_pd(L, SignOf(y))};
}

// acos(x + iy): angle atan2(T, x) in (0, pi) (pi minus the folded angle for negative x, inside Atan2), L with the
// sign opposite to y's.
QUILLON_FAST_INLINE Parts Acos(Vd x, Vd y) {
  Vd L, T;
  AcosCore(AbsD(x), AbsD(y), L, T);
  return Parts{Atan2(T, x), _mm256_xor_pd(_mm256_or_pd(L, SignOf(y)), Splat(-0.0))};
}

// acosh(x + iy): L, and the angle atan2(T, x) with the sign of y.
QUILLON_FAST_INLINE Parts Acosh(Vd x, Vd y) {
  Vd L, T;
  AcosCore(AbsD(x), AbsD(y), L, T);
  return Parts{L, _mm256_or_pd(Atan2(T, x), SignOf(y))};
}

// atan(x + iy) = -i atanh(-y + ix):
//   re = atan2(2x, 1 - x^2 - y^2) / 2,  im = ln(N / M) / 4,  N = x^2 + (1 + y)^2, M = x^2 + (1 - y)^2.
// Error (u = 2^-53):
//   re: x^2 + y^2 is exact as hi + lo (SumSquares on float values, |lo| <= u hi / 2). For hi in [1/2, 2], 1 - hi is
//   exact (Sterbenz) and D = (1 - hi) - lo takes one rounding: rel u. Otherwise |1 - hi| >= hi / 2, so
//   |lo| <= u |1 - hi|, and the two roundings give at most 2u. 2x is exact; the angle takes D's 2u (the factor
//   is at most 1, see above) and Atan2's 10.1u: 12.1u; the halving is exact.
//   im: N - M = 4y exactly. M: 1 - y rel u, its square 2u, plus x^2 (exact) in one fused rounding: 3u; N the same.
//   With q = 4y / M (rel 4u): for |q| <= 1/2 the logarithm of the exact 1 + q (Fast2Sum: |q| <= 1) in v = q has
//   the condition number q / ((1 + q) ln(1 + q)) <= 1.45 on [-1/2, 1/2]: 5.8u, plus 6.7u of the logarithm: 12.5u;
//   otherwise N / M (rel 7u) is at least 3/2 or at most 1/2, where the condition number 1 / |ln(N / M)| is at most
//   2.47: 17.3u, plus 6.7u: 24u; for |q| < 2^-60, q itself: 4u + 2^-61 relative. The quarter is exact.
// Both parts: at most 24u < 2^-48.4 relative.
inline constexpr double kAtanRelBound = 0x1p-48;

// Two shortcuts keep the steps off subnormal doubles (slow, not inaccurate): with D < 0 the numerator 2x is raised
// to at least 2^-200 |D|, which moves the angle, then within 2^-200 of pi, by less than 2^-200 of it; and for
// |q| < 2^-60 the logarithm is q itself (ln(1 + q) = q (1 - q/2 + ...): relative 2^-61, and the quarter of q
// one rounding at most), its lanes entering LogDd as 1.
QUILLON_FAST_INLINE Parts Atan(Vd x, Vd y) {
  const Vd one = Splat(1.0), half = Splat(0.5);
  const Dd s = SumSquares(x, y);
  const Vd D = _mm256_sub_pd(_mm256_sub_pd(one, s.hi), s.lo);
  const Vd floor = _mm256_and_pd(_mm256_mul_pd(AbsD(D), Splat(0x1p-200)), _mm256_cmp_pd(D, Splat(0.0), _CMP_LT_OQ));
  const Vd num = _mm256_or_pd(_mm256_max_pd(AbsD(_mm256_add_pd(x, x)), floor), SignOf(x));
  const Vd re = _mm256_mul_pd(half, Atan2(num, D));
  const Vd x2 = _mm256_mul_pd(x, x);
  const Vd yp1 = _mm256_add_pd(one, y), ym1 = _mm256_sub_pd(one, y);
  const Vd N = _mm256_fmadd_pd(yp1, yp1, x2), M = _mm256_fmadd_pd(ym1, ym1, x2);
  const Vd q = _mm256_div_pd(_mm256_mul_pd(Splat(4.0), y), M);
  const Vd nearOne = _mm256_cmp_pd(AbsD(q), half, _CMP_LE_OQ);
  const Vd small = _mm256_cmp_pd(AbsD(q), Splat(0x1p-60), _CMP_LT_OQ);
  const Vd qs = _mm256_andnot_pd(small, q);
  // |q| <= 1/2: 1 + q exactly (Fast2Sum, |q| <= 1); else the ratio as it is.
  const Vd hiQ = _mm256_add_pd(one, qs);
  const Vd loQ = _mm256_sub_pd(qs, _mm256_sub_pd(hiQ, one));
  const Vd ratio = _mm256_div_pd(N, M);
  const Dd arg{_mm256_blendv_pd(ratio, hiQ, nearOne), _mm256_and_pd(loQ, nearOne)};
  return Parts{re, _mm256_mul_pd(Splat(0.25), _mm256_blendv_pd(LogDd(arg), q, small))};
}

}  // namespace quillon::vecmath::fast

#pragma GCC pop_options
