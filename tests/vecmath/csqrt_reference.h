// The principal complex square root of a single-precision value rounded once to float by MPFR (200 bits), each part
// in the direction given: the oracle of the square-root tests and of the old-against-new comparison tool.
#pragma once

#include <cmath>

#include <mpfr.h>

#include "quillon/types.h"

namespace quillon::test {

inline Complex32f SqrtRounded(Complex32f z, mpfr_rnd_t dir = MPFR_RNDN) {
  mpfr_t a, b, t, q;
  mpfr_inits2(200, a, b, t, q, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(a, z.re, MPFR_RNDN);
  mpfr_set_flt(b, z.im, MPFR_RNDN);
  mpfr_hypot(t, a, b, MPFR_RNDN);
  mpfr_abs(q, a, MPFR_RNDN);
  mpfr_add(t, t, q, MPFR_RNDN);
  mpfr_div_2ui(t, t, 1, MPFR_RNDN);
  mpfr_sqrt(t, t, MPFR_RNDN);  // sqrt((|z| + |re|) / 2)
  mpfr_abs(q, b, MPFR_RNDN);
  mpfr_div(q, q, t, MPFR_RNDN);
  mpfr_div_2ui(q, q, 1, MPFR_RNDN);  // |im| / (2 sqrt((|z| + |re|) / 2))
  const bool swap = std::signbit(z.re);
  // the imaginary part has the sign of z.im: toward +inf or -inf a negative part's magnitude rounds the other way
  const bool flip = std::signbit(z.im) && (dir == MPFR_RNDU || dir == MPFR_RNDD);
  const mpfr_rnd_t dirIm = flip ? (dir == MPFR_RNDU ? MPFR_RNDD : MPFR_RNDU) : dir;
  const float big = mpfr_get_flt(t, swap ? dirIm : dir), small = mpfr_get_flt(q, swap ? dir : dirIm);
  mpfr_clears(a, b, t, q, static_cast<mpfr_ptr>(nullptr));
  return {swap ? small : big, std::copysign(swap ? big : small, z.im)};
}

}  // namespace quillon::test
