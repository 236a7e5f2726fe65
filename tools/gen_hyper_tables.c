/* Writes the fitted coefficient tables of the hyperbolic kernels (vecmath/hyper/hyper_tables.inc).
     cc -O2 -o gen_hyper_tables tools/gen_hyper_tables.c -lmpfr -lgmp -lm && ./gen_hyper_tables > vecmath/hyper/hyper_tables.inc
   Each record is a polynomial in |x| itself (not an offset in its interval), fitted for the least largest relative
   error on its interval (Lawson's iteration on a Chebyshev basis in long double, then converted to powers of |x| and
   rounded to double; tanh, cos and ln at the nodes from MPFR, correctly rounded to long double). A few records are fixed by hand (the rows listed in kFixed). Every record is then checked
   against tanh from MPFR, the polynomial evaluated as the kernels do (Horner in double from the highest power):
   the program fails when a record's relative error exceeds its table's bound.
   Tables:
     TanhTableHA   27 records of c0..c6 and a zero: record 0 [0, 0.125), 1..25 the quarter binades from 0.125 up to
                   [8, 10), record 26 the constant 1 (|x| >= 10)
     TanhTableLA   134 records of c0..c3: record 0 [0, 2^-5), 1..132 the sixteenth binades from 2^-5 up to [9.5, 10),
                   record 133 the constant 1
     TanhTableA11  134 records of c0, c1 on the intervals of TanhTableLA
   The first record of each table has c0 = 0 (tanh of a tiny argument is the argument).
     AtanhLogTable  rows R = 128..256 of {T_hi, T_lo} (single): G = ln(R/256), G_hi = G to the nearest 2^-14 and
                    G_lo = G - G_hi (R = 128: -ln2_hi and -ln2_lo, the kernels' split of ln 2);
                    T_hi = -127 ln2_hi - G_hi (exact), T_lo = -127 ln2_lo - G_lo rounded once. Checked: T_hi exact,
                    and the rows 128, 129, 130, 192, 255, 256 against their known patterns. The inverse
                    hyperbolic cosine and sine kernels of the L9 table read the same rows.
     AcoshRsqrtTable  513 doubles: 1/sqrt(m) correctly rounded to 11 significant bits, m = 1 + i/256 (i < 256),
                    else 2 + (i - 256)/128. Checked: entries 0, 1, 256, 512.
     AcoshLogTable  65 rows {T0, T1, T2}, j = 0..64: T0 = 1/(1 + j/64) to 11 significant bits, T1 = -ln T0 to the
                    nearest multiple of 2^-37 (row 64: the high part of ln 2 that the
                    logarithm uses, a multiple of 2^-42), T2 = -ln T0 - T1 rounded once; every sum of T1 with a
                    multiple of ln2_hi and the exact u_hi stays on the 2^-42 grid. Checked: rows 0, 1, 64.
     AcoshCubicTable  256 rows {a0, a1, a2, a3}: ln m ~ ((a3 m + a2) m + a1) m + a0 on [1 + r/256, 1 + (r+1)/256);
                    rows 0 and 255 the Taylor cubics at 1 and 2, the rows between interpolate ln at the Chebyshev
                    nodes of their interval. Checked against MPFR, evaluated as the kernels do (Horner in double):
                    inner rows within 7e-13, the whole table within 6e-11, row 0 exactly 0 at m = 1. */
#include <float.h>
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/generator.h"

typedef long double ld;

static float fromfbits(uint32_t b) { float f; memcpy(&f, &b, 4); return f; }

#define NPTS 600
#define MAXDEG 8

/* f(t) from MPFR, correctly rounded to long double: the fits amplify the last bits of their samples, so every
   transcendental value comes from MPFR (the same on every processor) and long double does only + - * /. */
static ld mp_ld(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), ld t) {
  mpfr_t v;
  mpfr_init2(v, LDBL_MANT_DIG); /* t exactly, f(t) rounded once */
  mpfr_set_ld(v, t, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  const ld r = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

/* tanh(t), or tanh(t)/t when `over_t` (1 at t = 0) */
static ld target(ld t, int over_t) {
  if (!over_t) return mp_ld(mpfr_tanh, t);
  if (t == 0) return 1;
  return mp_ld(mpfr_tanh, t) / t;
}

/* Solves the n x n system a x = b in place (Gaussian elimination with partial pivoting). */
static void solve(ld a[MAXDEG][MAXDEG], ld b[MAXDEG], int n) {
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (fabsl(a[r][c]) > fabsl(a[p][c])) p = r;
    for (int k = 0; k < n; ++k) { ld t = a[c][k]; a[c][k] = a[p][k]; a[p][k] = t; }
    { ld t = b[c]; b[c] = b[p]; b[p] = t; }
    for (int r = c + 1; r < n; ++r) {
      ld f = a[r][c] / a[c][c];
      for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int k = c + 1; k < n; ++k) b[c] -= a[c][k] * b[k];
    b[c] /= a[c][c];
  }
}

/* Fits c[0..deg] (powers of t) to tanh on [lo, hi] for the least largest relative error; with `zero_c0` the
   constant term is 0 (the fit is then t times a polynomial of degree deg - 1 fitted to tanh(t)/t). */
static void fit(double lo, double hi, int deg, int zero_c0, double* c) {
  const int n = zero_c0 ? deg : deg + 1; /* basis size */
  const ld mid = ((ld)lo + hi) / 2, half = ((ld)hi - lo) / 2;
  ld u[NPTS], f[NPTS], w[NPTS], basis[NPTS][MAXDEG];
  for (int i = 0; i < NPTS; ++i) {
    u[i] = mp_ld(mpfr_cos, 3.14159265358979323846264338327950288L * i / (NPTS - 1));
    f[i] = target(mid + half * u[i], zero_c0);
    w[i] = 1.0L / NPTS;
    basis[i][0] = 1;
    if (n > 1) basis[i][1] = u[i];
    for (int k = 2; k < n; ++k) basis[i][k] = 2 * u[i] * basis[i][k - 1] - basis[i][k - 2];
  }
  ld cheb[MAXDEG];
  for (int iter = 0; iter < 400; ++iter) {
    ld a[MAXDEG][MAXDEG] = {{0}}, b[MAXDEG] = {0};
    for (int i = 0; i < NPTS; ++i) {
      const ld wi = w[i] / (f[i] * f[i]);
      for (int r = 0; r < n; ++r) {
        b[r] += wi * basis[i][r] * f[i];
        for (int k = 0; k < n; ++k) a[r][k] += wi * basis[i][r] * basis[i][k];
      }
    }
    solve(a, b, n);
    memcpy(cheb, b, sizeof cheb);
    ld sum = 0;
    for (int i = 0; i < NPTS; ++i) {
      ld q = 0;
      for (int k = 0; k < n; ++k) q += cheb[k] * basis[i][k];
      w[i] *= fabsl((q - f[i]) / f[i]) + 1e-30L;
      sum += w[i];
    }
    for (int i = 0; i < NPTS; ++i) w[i] /= sum;
  }
  /* Chebyshev to powers of u, then u = (t - mid) / half to powers of t */
  ld pu[MAXDEG] = {0}, tk[MAXDEG][MAXDEG] = {{0}};
  tk[0][0] = 1;
  if (n > 1) tk[1][1] = 1;
  for (int k = 2; k < n; ++k)
    for (int j = 0; j < n; ++j) tk[k][j] = (j ? 2 * tk[k - 1][j - 1] : 0) - tk[k - 2][j];
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) pu[j] += cheb[k] * tk[k][j];
  ld pt[MAXDEG] = {0}; /* Horner over polynomials: pt = pt * (t - mid) / half + pu[j] */
  for (int j = n - 1; j >= 0; --j) {
    ld nx[MAXDEG] = {0};
    for (int k = 0; k < n; ++k) {
      if (k + 1 < MAXDEG) nx[k + 1] += pt[k] / half;
      nx[k] += -pt[k] * mid / half;
    }
    nx[0] += pu[j];
    memcpy(pt, nx, sizeof pt);
  }
  for (int k = 0; k <= deg; ++k) c[k] = 0;
  for (int k = 0; k < n; ++k) c[zero_c0 ? k + 1 : k] = (double)pt[k];
}

/* Largest relative error of the record over [lo, hi): every float when there are at most `dense` of them, else a
   regular sample of that many (the ends included); the polynomial in double by Horner from c[deg]. */
static double check(const double* c, int deg, double lo, double hi) {
  /* tanh from MPFR at the sample, computed once per interval (the LA and A11 tables share theirs) */
  static struct {
    double lo, hi;
    double* exact;
  } cache[512];
  static int cached = 0;
  const uint32_t blo = fbits((float)lo), bhi = fbits((float)hi);
  const uint32_t count = bhi - blo, dense = 20000;
  const uint32_t step = count <= dense ? 1 : count / dense;
  double* exact = 0;
  for (int i = 0; i < cached && !exact; ++i)
    if (cache[i].lo == lo && cache[i].hi == hi) exact = cache[i].exact;
  if (!exact) {
    exact = malloc(sizeof(double) * (count / step + 1));
    mpfr_t v;
    mpfr_init2(v, 120);
    size_t n = 0;
    for (uint64_t b = blo; b < bhi; b += step, ++n) {
      mpfr_set_flt(v, fromfbits((uint32_t)b), MPFR_RNDN);
      mpfr_tanh(v, v, MPFR_RNDN);
      exact[n] = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_clear(v);
    if (cached < 512) cache[cached].lo = lo, cache[cached].hi = hi, cache[cached++].exact = exact;
  }
  double worst = 0;
  size_t n = 0;
  for (uint64_t b = blo; b < bhi; b += step, ++n) {
    const float x = fromfbits((uint32_t)b);
    if (x == 0) continue;
    const double t = x;
    double p = c[deg];
    for (int k = deg - 1; k >= 0; --k) p = p * t + c[k];
    const double e = fabs((p - exact[n]) / exact[n]);
    if (e > worst) worst = e;
  }
  return worst;
}

struct Fixed {
  int table, record; /* table 0 HA, 1 LA, 2 A11 */
  double c[8];
};
static const struct Fixed kFixed[] = {
    {0, 0, {0, 1.0000000000965834, -5.5761989111658212e-08, -0.33332811536435064, -0.00017871682066632896,
            0.13610485446766843, -0.019881317678173079, 0}},
    {0, 25, {0.99758203214635166, 0.0015078285922746656, -0.0003930435469050952, 5.4795559491202845e-05,
             -4.307563496220413e-06, 1.809828683198534e-07, -3.1741788757216728e-09, 0}},
    {1, 0, {0, 1.0000000080972835, -3.8282289125186144e-06, -0.33309708258468135}},
    {1, 132, {0.99998998351648494, 2.9174104711285036e-06, -2.8394934003075231e-07, 9.2331927454019049e-09}},
    {2, 0, {0, 0.99983695112684901}},
    {2, 1, {2.2273617039939466e-05, 0.99896232666199469}},
};

static int emit(const char* name, int table, int records, int deg, int width, int shift, int base, double bound) {
  int failed = 0;
  double worstAll = 0;
  printf("// %s: %d records of %d doubles (bits)\n#define %s \\\n", name, records, width, name);
  for (int k = 0; k < records; ++k) {
    double c[8] = {0};
    double lo = 0, hi = 0;
    if (k == records - 1) {
      c[0] = 1;
    } else {
      lo = k == 0 ? 0 : fromfbits((uint32_t)(base + k) << shift);
      hi = fromfbits((uint32_t)(base + k + 1) << shift);
      fit(lo, hi, deg, k == 0, c);
      for (size_t f = 0; f < sizeof kFixed / sizeof kFixed[0]; ++f)
        if (kFixed[f].table == table && kFixed[f].record == k) memcpy(c, kFixed[f].c, sizeof c);
      const double e = check(c, deg, lo, hi);
      if (e > worstAll) worstAll = e;
      if (e > bound) {
        fprintf(stderr, "%s record %d [%g, %g): relative error %.3g above %.3g\n", name, k, lo, hi, e, bound);
        failed = 1;
      }
    }
    printf("  {");
    for (int j = 0; j < width; ++j) printf("0x%016llXull%s", (unsigned long long)dbits(c[j]), j + 1 < width ? ", " : "");
    printf("},%s\n", k + 1 < records ? " \\" : "");
  }
  fprintf(stderr, "%s: largest relative error %.3g (bound %.3g)\n", name, worstAll, bound);
  return failed;
}

static int emit_atanh_log(void) {
  static const uint32_t kLn2Hi = 0x3f317200u, kLn2Lo = 0x35bfbe00u;
  static const struct { int r; uint32_t hi, lo; } kKnown[] = {
      {128, 0xc2aeac38u, 0xb93cbf08u}, {129, 0xc2aeb034u, 0xb93ce972u}, {130, 0xc2aeb424u, 0xb95e1069u},
      {192, 0xc2af7bd4u, 0xb925ba37u}, {255, 0xc2b00d1cu, 0xb936392bu}, {256, 0xc2b00f1cu, 0xb93e3e84u}};
  int failed = 0;
  mpfr_t g, gh, gl, t;
  mpfr_inits2(300, g, gh, gl, t, (mpfr_ptr)0);
  printf("// AtanhLogTable: rows R = 128..256 of {T_hi, T_lo} (bits)\n#define QUILLON_ATANH_LOG_TABLE \\\n");
  for (int r = 128; r <= 256; ++r) {
    if (r == 128) {
      mpfr_set_flt(gh, -fromfbits(kLn2Hi), MPFR_RNDN);
      mpfr_set_flt(gl, -fromfbits(kLn2Lo), MPFR_RNDN);
    } else {
      mpfr_set_si(g, r, MPFR_RNDN);
      mpfr_div_si(g, g, 256, MPFR_RNDN);
      mpfr_log(g, g, MPFR_RNDN);
      mpfr_mul_2si(gh, g, 14, MPFR_RNDN);
      mpfr_rint(gh, gh, MPFR_RNDN);
      mpfr_div_2si(gh, gh, 14, MPFR_RNDN);
      mpfr_sub(gl, g, gh, MPFR_RNDN);
    }
    /* T_hi = -127 ln2_hi - G_hi, which must be a single */
    mpfr_set_flt(t, fromfbits(kLn2Hi), MPFR_RNDN);
    mpfr_mul_si(t, t, -127, MPFR_RNDN);
    mpfr_sub(t, t, gh, MPFR_RNDN);
    const float hi = mpfr_get_flt(t, MPFR_RNDN);
    if (mpfr_cmp_d(t, hi) != 0) {
      fprintf(stderr, "AtanhLogTable row %d: T_hi not exact\n", r);
      failed = 1;
    }
    mpfr_set_flt(t, fromfbits(kLn2Lo), MPFR_RNDN);
    mpfr_mul_si(t, t, -127, MPFR_RNDN);
    mpfr_sub(t, t, gl, MPFR_RNDN);
    const float lo = mpfr_get_flt(t, MPFR_RNDN);
    for (size_t k = 0; k < sizeof kKnown / sizeof kKnown[0]; ++k) {
      if (kKnown[k].r == r && (kKnown[k].hi != fbits(hi) || kKnown[k].lo != fbits(lo))) {
        fprintf(stderr, "AtanhLogTable row %d: %08X %08X, expected %08X %08X\n", r, fbits(hi), fbits(lo), kKnown[k].hi,
                kKnown[k].lo);
        failed = 1;
      }
    }
    printf("  {0x%08Xu, 0x%08Xu},%s\n", fbits(hi), fbits(lo), r < 256 ? " \\" : "");
  }
  mpfr_clears(g, gh, gl, t, (mpfr_ptr)0);
  return failed;
}

/* v rounded to the nearest multiple of 2^-q (v at 300 bits in, result in place) */
static void round_to_multiple(mpfr_t v, int q) {
  mpfr_mul_2si(v, v, q, MPFR_RNDN);
  mpfr_rint(v, v, MPFR_RNDN);
  mpfr_div_2si(v, v, q, MPFR_RNDN);
}

static int emit_acosh_rsqrt(void) {
  int failed = 0;
  mpfr_t m, r;
  mpfr_init2(m, 64);
  mpfr_init2(r, 11);
  double t[513];
  for (int i = 0; i <= 512; ++i) {
    if (i < 256) {
      mpfr_set_d(m, 1.0 + i / 256.0, MPFR_RNDN);
    } else {
      mpfr_set_d(m, 2.0 + (i - 256) / 128.0, MPFR_RNDN);
    }
    mpfr_rec_sqrt(r, m, MPFR_RNDN);
    t[i] = mpfr_get_d(r, MPFR_RNDN);
  }
  if (t[0] != 1.0 || t[1] != 0.998046875 || t[256] != 0.70703125 || t[512] != 0.5) {
    fprintf(stderr, "AcoshRsqrtTable: known entries differ\n");
    failed = 1;
  }
  printf("// AcoshRsqrtTable: 513 doubles (bits)\n#define QUILLON_ACOSH_RSQRT_TABLE \\\n");
  for (int i = 0; i <= 512; ++i)
    printf("  0x%016llXull,%s\n", (unsigned long long)dbits(t[i]), i < 512 ? " \\" : "");
  mpfr_clears(m, r, (mpfr_ptr)0);
  return failed;
}

static int emit_acosh_log(void) {
  int failed = 0;
  mpfr_t t0, v;
  mpfr_init2(t0, 11);
  mpfr_init2(v, 300);
  printf("// AcoshLogTable: 65 rows of {T0, T1, T2} (bits)\n#define QUILLON_ACOSH_LOG_TABLE \\\n");
  for (int j = 0; j <= 64; ++j) {
    mpfr_set_ui(v, 64 + j, MPFR_RNDN);
    mpfr_ui_div(t0, 64, v, MPFR_RNDN);
    mpfr_log(v, t0, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    if (mpfr_zero_p(v)) mpfr_set_zero(v, 1); /* row 0 is {1, +0, +0} */
    mpfr_t hi;
    mpfr_init2(hi, 300);
    mpfr_set(hi, v, MPFR_RNDN);
    if (j == 64) {
      mpfr_set_d(hi, 0.69314718055989033, MPFR_RNDN); /* the split of ln 2 the logarithm uses */
    } else {
      round_to_multiple(hi, 37);
    }
    const double T0 = mpfr_get_d(t0, MPFR_RNDN), T1 = mpfr_get_d(hi, MPFR_RNDN);
    if (mpfr_cmp_d(hi, T1) != 0) {
      fprintf(stderr, "AcoshLogTable row %d: T1 not a double\n", j);
      failed = 1;
    }
    mpfr_sub(v, v, hi, MPFR_RNDN);
    const double T2 = mpfr_get_d(v, MPFR_RNDN);
    mpfr_clear(hi);
    if ((j == 0 && (T0 != 1 || T1 != 0 || T2 != 0)) ||
        (j == 1 && (T0 != 0.984375 || T1 != 0.015748356971016619 || T2 != -2.8774507469369539e-12)) ||
        (j == 64 && (T0 != 0.5 || T1 != 0.69314718055989033 || T2 != 5.4979230187083712e-14))) {
      fprintf(stderr, "AcoshLogTable row %d: %.17g %.17g %.17g differs from its known value\n", j, T0, T1, T2);
      failed = 1;
    }
    printf("  {0x%016llXull, 0x%016llXull, 0x%016llXull},%s\n", (unsigned long long)dbits(T0),
           (unsigned long long)dbits(T1), (unsigned long long)dbits(T2), j < 64 ? " \\" : "");
  }
  mpfr_clears(t0, v, (mpfr_ptr)0);
  return failed;
}

/* Largest absolute error of ((a3 m + a2) m + a1) m + a0 against ln m over n + 1 points of [lo, hi]. */
static double cubic_error(const double* a, double lo, double hi, int n) {
  mpfr_t v;
  mpfr_init2(v, 200);
  double worst = 0;
  for (int i = 0; i <= n; ++i) {
    double m = lo + (hi - lo) * i / n;
    if (i == n) m = nextafter(hi, 0);
    const double p = ((a[3] * m + a[2]) * m + a[1]) * m + a[0];
    mpfr_set_d(v, m, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_sub_d(v, v, p, MPFR_RNDN);
    const double e = fabs(mpfr_get_d(v, MPFR_RNDN));
    if (e > worst) worst = e;
  }
  mpfr_clear(v);
  return worst;
}

static int emit_acosh_cubic(void) {
  static const double kRow0[4] = {-1.8333333333333333, 3, -1.5, 0.3333333333333333};
  static const double kRow255[4] = {-1.140186152773388, 1.5, -0.375, 0.041666666666666664};
  int failed = 0;
  double worstInner = 0, worstAll = 0;
  printf("// AcoshCubicTable: 256 rows of {a0, a1, a2, a3} (bits)\n#define QUILLON_ACOSH_CUBIC_TABLE \\\n");
  for (int r = 0; r < 256; ++r) {
    const double lo = 1 + r / 256.0, hi = 1 + (r + 1) / 256.0;
    double a[4];
    if (r == 0 || r == 255) {
      memcpy(a, r == 0 ? kRow0 : kRow255, sizeof a);
    } else {
      /* Newton's divided differences at the four Chebyshev nodes, then expanded into powers of m */
      ld x[4], d[4];
      for (int k = 0; k < 4; ++k) {
        const ld node = mp_ld(mpfr_cos, 3.14159265358979323846264338327950288L * (2 * k + 1) / 8);
        x[k] = ((ld)lo + hi) / 2 + ((ld)hi - lo) / 2 * node;
        d[k] = mp_ld(mpfr_log, x[k]);
      }
      for (int l = 1; l < 4; ++l)
        for (int k = 3; k >= l; --k) d[k] = (d[k] - d[k - 1]) / (x[k] - x[k - l]);
      ld p[4] = {d[3], 0, 0, 0}; /* p = p * (m - x[k]) + d[k], k = 2..0 */
      for (int k = 2; k >= 0; --k) {
        ld n[4] = {0};
        for (int j = 0; j < 3; ++j) {
          n[j + 1] += p[j];
          n[j] -= p[j] * x[k];
        }
        n[0] += d[k];
        memcpy(p, n, sizeof p);
      }
      for (int k = 0; k < 4; ++k) a[k] = (double)p[k];
    }
    const double e = cubic_error(a, lo, hi, 4000);
    if (r != 0 && r != 255 && e > worstInner) worstInner = e;
    if (e > worstAll) worstAll = e;
    printf("  {0x%016llXull, 0x%016llXull, 0x%016llXull, 0x%016llXull},%s\n", (unsigned long long)dbits(a[0]),
           (unsigned long long)dbits(a[1]), (unsigned long long)dbits(a[2]), (unsigned long long)dbits(a[3]),
           r < 255 ? " \\" : "");
  }
  const double one = ((kRow0[3] * 1 + kRow0[2]) * 1 + kRow0[1]) * 1 + kRow0[0];
  fprintf(stderr, "AcoshCubicTable: inner rows within %.3g, whole table within %.3g\n", worstInner, worstAll);
  if (worstInner > 7e-13 || worstAll > 6e-11 || one != 0) {
    fprintf(stderr, "AcoshCubicTable: bound exceeded (row 0 at 1: %g)\n", one);
    failed = 1;
  }
  return failed;
}

int main(void) {
  int failed = 0;
  printf("// Generated by tools/gen_hyper_tables.c (MPFR): do not edit.\n");
  /* HA: index (bits >> 21) - 495; record k >= 1 starts at pattern (495 + k) << 21 */
  failed |= emit("QUILLON_TANH_TABLE_HA", 0, 27, 6, 8, 21, 495, 7.8e-10);
  /* LA and A11: index (bits >> 19) - 1951 */
  failed |= emit("QUILLON_TANH_TABLE_LA", 1, 134, 3, 4, 19, 1951, 3.3e-8);
  failed |= emit("QUILLON_TANH_TABLE_A11", 2, 134, 1, 2, 19, 1951, 2.0e-4);
  failed |= emit_atanh_log();
  failed |= emit_acosh_rsqrt();
  failed |= emit_acosh_log();
  failed |= emit_acosh_cubic();
  return failed;
}
