/* What the C table generators of tools/ share: the bit views they print tables with, the checks that end a run
   when a row misses its bound, and the weighted least-squares fit of a polynomial to a function at Chebyshev
   nodes. Every transcendental value comes from MPFR and everything else is plain IEEE arithmetic, so a generator
   writes the same tables on every x86-64 processor (tools/check_generators.py holds the binaries to that). */
#ifndef QUILLON_TOOLS_GENERATOR_H
#define QUILLON_TOOLS_GENERATOR_H

#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
static inline uint64_t dbits(double d) {
  uint64_t u;
  memcpy(&u, &d, 8);
  return u;
}

/* ends the run (exit status 1) when a table entry fails the check `what` */
static inline void Check(int ok, const char* what, int i) {
  if (!ok) {
    fprintf(stderr, "check failed: %s at %d\n", what, i);
    exit(1);
  }
}

/* the same for an error bound, naming the row and the value that missed it */
static inline void CheckBound(int ok, const char* what, int row, double v) {
  if (!ok) {
    fprintf(stderr, "bound check failed: %s at row %d (%g)\n", what, row, v);
    exit(1);
  }
}

/* fn (an MPFR function of one argument, mpfr_cos say) of a long double argument, correctly rounded to long
   double */
static inline long double MpfrLd(int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), long double t) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_ld(v, t, MPFR_RNDN);
  fn(v, v, MPFR_RNDN);
  const long double r = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

/* x^q for 0 <= q < 8 by binary powering (the squares and products in that order, each rounded) */
static inline long double PowInt(long double x, int q) {
  long double r = 1, b = x;
  for (; q; q >>= 1, b *= b)
    if (q & 1) r *= b;
  return r;
}

#define FIT_NODES 48

/* The polynomial sum c_k u^k (k < n <= 8, u = a - origin) that fits f on [a0, a1] by least squares of the
   relative error at FIT_NODES Chebyshev nodes, solved in the scaled variable s = (a - mid)/half and expanded into
   powers of u; the coefficients rounded to double into out. */
static inline void FitRelative(long double (*f)(long double), int n, double a0, double a1, double origin,
                               double* out) {
  const long double m = 0.5L * (a0 + a1), h = 0.5L * (a1 - a0);
  long double M[8][9] = {{0}};
  for (int i = 0; i < FIT_NODES; ++i) {
    const long double s = MpfrLd(mpfr_cos, M_PI * (i + 0.5L) / FIT_NODES);
    const long double y = f(m + h * s);
    const long double w = 1.0L / (y * y);
    long double basis[8];
    for (int q = 0; q < n; ++q) basis[q] = PowInt(s, q);
    for (int r = 0; r < n; ++r) {
      for (int q = 0; q < n; ++q) M[r][q] += w * basis[r] * basis[q];
      M[r][n] += w * basis[r] * y;
    }
  }
  for (int r = 0; r < n; ++r) {
    for (int q = r + 1; q < n; ++q) {
      const long double g = M[q][r] / M[r][r];
      for (int k = r; k <= n; ++k) M[q][k] -= g * M[r][k];
    }
  }
  long double bs[8] = {0}; /* coefficients of s^q */
  for (int r = n - 1; r >= 0; --r) {
    long double s = M[r][n];
    for (int k = r + 1; k < n; ++k) s -= M[r][k] * bs[k];
    bs[r] = s / M[r][r];
  }
  /* s = (u - (m - origin))/h: sum bs_q s^q = sum c_k u^k */
  const long double c0 = m - origin;
  long double c[8] = {0};
  for (int q = 0; q < n; ++q) {
    long double binom = 1;
    for (int k = 0; k <= q; ++k) {
      /* term C(q, k) u^k (-c0)^(q-k) / h^q */
      c[k] += bs[q] * binom * PowInt(-c0, q - k) / PowInt(h, q);
      binom = binom * (q - k) / (k + 1);
    }
  }
  for (int k = 0; k < n; ++k) out[k] = (double)c[k];
}

/* the largest relative error against f of the stored polynomial in u = a - origin, evaluated by Horner's rule in
   double at 400 points of [a0, a1) */
static inline double RowErrorRelative(long double (*f)(long double), int n, const double* c, double a0, double a1,
                                      double origin) {
  double worst = 0;
  for (int i = 0; i < 400; ++i) {
    const double a = a0 + (a1 - a0) * (i + 0.5) / 400, u = a - origin;
    double p = c[n - 1];
    for (int k = n - 2; k >= 0; --k) p = c[k] + u * p;
    worst = fmax(worst, (double)fabsl(p / f(a) - 1));
  }
  return worst;
}

#endif
