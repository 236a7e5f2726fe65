/* Writes the coefficient tables of the inverse error function kernels (vecmath/erf/erfinv_tables.inc), fitted with
   MPFR references, and checks the error of every row (exits 1 when a bound fails). Every transcendental value comes
   from MPFR and everything else is plain IEEE arithmetic, so the output is the same on every x86-64 processor.
     cc -O2 -o gen_erfinv_tables tools/gen_erfinv_tables.c -lmpfr -lgmp -lm
     ./gen_erfinv_tables > vecmath/erf/erfinv_tables.inc
   Rows: with y = 1 - |x|, LA and HA rows k = 0..191 cover y in 2^e [1 + j/8, 1 + (j+1)/8), e = -1 - k/8,
   j = 7 - k mod 8, as functions of t = y/2^e - (1 + j/8) - 1/16 in [-1/16, 1/16); A11 rows k = 0..383 cover
   2^e [1 + j/16, 1 + (j+1)/16), e = -1 - k/16, j = 15 - k mod 16, t = y/2^e - (1 + j/16) - 1/32. Each row fits
   f(t) = erfinv(x)/x by least squares of the relative error at 64 Chebyshev nodes:
     ErfInvTableLA   {c0 c1 c2 c3}: the cubic
     ErfInvTableHA   {a0 .. a7}: the quintic C0 + C1 T + .. + C5 T^5 with a6 = C0 and a7 = C1 cut to 12 significant
                     bits (nearest), a0 = C0 - a6, a1 = C1 - a7, a2..a5 = C2..C5 (singles)
     ErfInvTableA11  {c0 c1}: the line
   Rows LA 0, 1 and 191, HA 0 and 191 and A11 0 and 383 are fixed values (kLaGiven, kHaGiven, kA11Given), not fitted;
   they are bound-checked like the others. */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/generator.h"

#define PREC 160
#define NODES 64

/* The rows that are given rather than fitted, each decimal rounded to the nearest single. */
static const float kLaGiven[3][4] = {{0.886453629f, -0.00725821685f, 0.058222048f, -0.00200254866f},
                                     {0.888275981f, -0.0219633728f, 0.0597444884f, -0.00616990216f},
                                     {3.82483602f, -0.11920058f, 0.0544385351f, -0.033703573f}};
static const int kLaGivenRow[3] = {0, 1, 191};
static const float kHaGiven[2][8] = {{-5.51076607e-09f, 1.14865895e-06f, 0.0581905656f, -0.00199967995f, 0.00805986859f,
                                      -0.000511604885f, 0.886453629f, -0.0072593689f},
                                     {-8.42255403e-08f, 9.47524256e-07f, 0.0543464459f, -0.0336015783f, 0.0235751159f,
                                      -0.0176523477f, 3.82483625f, -0.11920166f}};
static const int kHaGivenRow[2] = {0, 191};
static const float kA11Given[2][2] = {{0.886311948f, -0.00362704508f}, {3.82864356f, -0.122733742f}};
static const int kA11GivenRow[2] = {0, 383};

/* the place of row k in a list of given rows, -1 when it is fitted */
static int GivenIndex(int k, const int* rows, int count) {
  for (int i = 0; i < count; ++i)
    if (rows[i] == k) return i;
  return -1;
}

/* erfinv(1 - y)/(1 - y) for 0 < y < 1 (y exact in double), by Newton's iteration on erfc(w) = y in MPFR */
static long double NewtonF(double y) {
  mpfr_t Y, w, e, g, t;
  mpfr_inits2(PREC, Y, w, e, g, t, (mpfr_ptr)0);
  mpfr_set_d(Y, y, MPFR_RNDN);
  /* start: 0.886 (1 - y) for small |x|, sqrt(-log(y sqrt(pi))) - 0.3 towards |x| = 1 */
  if (y > 0.5) {
    mpfr_set_d(w, 0.886 * (1 - y), MPFR_RNDN);
  } else {
    mpfr_mul_d(w, Y, 1.772453851, MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    mpfr_sqrt(w, w, MPFR_RNDN);
    mpfr_sub_d(w, w, 0.3, MPFR_RNDN);
    if (mpfr_cmp_d(w, 0.01) < 0) mpfr_set_d(w, 0.886 * (1 - y), MPFR_RNDN);
  }
  /* first at 64 bits (cheap steps) to about 2^-56, then at the full precision */
  static const int kStage[2] = {64, PREC};
  for (int stage = 0; stage < 2; ++stage) {
    mpfr_set_prec(e, kStage[stage]);
    mpfr_set_prec(g, kStage[stage]);
    mpfr_set_prec(t, kStage[stage]);
    int converged = 0;
    for (int it = 0; it < 200 && !converged; ++it) {
      mpfr_erfc(e, w, MPFR_RNDN);
      mpfr_sub(e, e, Y, MPFR_RNDN); /* erfc(w) - y */
      mpfr_sqr(g, w, MPFR_RNDN);
      mpfr_neg(g, g, MPFR_RNDN);
      mpfr_exp(g, g, MPFR_RNDN);
      mpfr_const_pi(t, MPFR_RNDN);
      mpfr_sqrt(t, t, MPFR_RNDN);
      mpfr_div(g, g, t, MPFR_RNDN);
      mpfr_mul_2ui(g, g, 1, MPFR_RNDN); /* -d erfc/dw */
      mpfr_div(e, e, g, MPFR_RNDN);
      mpfr_add(w, w, e, MPFR_RNDN);
      converged = mpfr_zero_p(e) || mpfr_get_exp(e) < mpfr_get_exp(w) - kStage[stage] + 8;
    }
    if (!converged) {
      fprintf(stderr, "Newton's iteration for erfinv(1 - %a) did not converge\n", y);
      exit(1);
    }
  }
  mpfr_set_prec(t, PREC);
  mpfr_set_ui(t, 1, MPFR_RNDN);
  mpfr_sub(t, t, Y, MPFR_RNDN);
  mpfr_div(w, w, t, MPFR_RNDN);
  const long double r = mpfr_get_ld(w, MPFR_RNDN);
  mpfr_clears(Y, w, e, g, t, (mpfr_ptr)0);
  return r;
}

/* cos of the double M_PI (i + 0.5) / n, correctly rounded to double */
static double ChebyshevNode(int i, int n) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_d(v, M_PI * (i + 0.5) / n, MPFR_RNDN);
  mpfr_cos(v, v, MPFR_RNDN);
  const double r = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

/* NewtonF through a cache of the last 128 arguments: the fits and error scans of a row (two fits on the same nodes,
   each error scan run twice) ask for the same 105 values several times. */
static long double F(double y) {
  static double ys[128];
  static long double fs[128];
  static int used = 0, next = 0;
  for (int i = 0; i < used; ++i)
    if (ys[i] == y) return fs[i];
  const long double f = NewtonF(y);
  ys[next] = y;
  fs[next] = f;
  next = (next + 1) % 128;
  if (used < 128) ++used;
  return f;
}

/* least squares of sum_q c_q t^q (q < n) against f on [-h, h], relative error */
static void Fit(int n, double base, double centre, double h, int e, long double* c) {
  long double M[6][7] = {{0}};
  for (int i = 0; i < NODES; ++i) {
    const double s = ChebyshevNode(i, NODES);
    const double t = h * s;
    const double y = ldexp(centre + t, e);
    (void)base;
    const long double f = F(y);
    const long double w = 1.0L / (f * f);
    long double b[6];
    b[0] = 1;
    for (int q = 1; q < n; ++q) b[q] = b[q - 1] * s;
    for (int r = 0; r < n; ++r) {
      for (int q = 0; q < n; ++q) M[r][q] += w * b[r] * b[q];
      M[r][n] += w * b[r] * f;
    }
  }
  for (int r = 0; r < n; ++r) {
    for (int q = r + 1; q < n; ++q) {
      const long double m = M[q][r] / M[r][r];
      for (int k = r; k <= n; ++k) M[q][k] -= m * M[r][k];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    long double s = M[r][n];
    for (int k = r + 1; k < n; ++k) s -= M[r][k] * c[k];
    c[r] = s / M[r][r];
  }
  long double scale = 1;
  for (int q = 0; q < n; ++q) c[q] /= scale, scale *= h;
}

static float Cut12(long double v) { /* v rounded to 12 significant bits */
  if (v == 0) return 0.0f;
  int ex;
  frexpl(v, &ex);
  return (float)ldexpl(roundl(ldexpl(v, 12 - ex)), ex - 12);
}

/* the largest relative error of a row's stored polynomial (evaluated in long double) over its interval */
static double RowError(int n, const float* c, int ha, double centre, double h, int e) {
  double worst = 0;
  for (int i = 0; i <= 40; ++i) {
    const double t = h * (2.0 * i / 40.0 - 1.0) * 0.999;
    const double y = ldexp(centre + t, e);
    const long double f = F(y);
    long double p;
    if (ha) {
      p = ((long double)c[6] + c[0]) + ((long double)c[7] + c[1]) * t;
      long double tq = (long double)t * t;
      for (int q = 2; q < 6; ++q) p += c[q] * tq, tq *= t;
    } else {
      p = 0;
      for (int q = n - 1; q >= 0; --q) p = p * t + c[q];
    }
    worst = fmax(worst, (double)fabsl(p / f - 1));
  }
  return worst;
}

int main(void) {
  printf("// Generated by tools/gen_erfinv_tables.c (MPFR): do not edit.\n");
  float la[192][4], ha[192][8], a11[384][2];
  for (int k = 0; k < 192; ++k) {
    const int e = -1 - k / 8, j = 7 - k % 8;
    const double centre = 1 + j / 8.0 + 1 / 16.0;
    long double c[6];
    const int gla = GivenIndex(k, kLaGivenRow, 3), gha = GivenIndex(k, kHaGivenRow, 2);
    if (gla >= 0) {
      memcpy(la[k], kLaGiven[gla], sizeof la[k]);
    } else {
      Fit(4, 0, centre, 1 / 16.0, e, c);
      for (int q = 0; q < 4; ++q) la[k][q] = (float)c[q];
    }
    CheckBound(RowError(4, la[k], 0, centre, 1 / 16.0, e) < 0x1p-22, "LA cubic within 2^-22", k,
               RowError(4, la[k], 0, centre, 1 / 16.0, e));
    if (gha >= 0) {
      memcpy(ha[k], kHaGiven[gha], sizeof ha[k]);
    } else {
      Fit(6, 0, centre, 1 / 16.0, e, c);
      ha[k][6] = (float)c[0];
      ha[k][0] = (float)(c[0] - ha[k][6]);
      ha[k][7] = Cut12(c[1]);
      ha[k][1] = (float)(c[1] - ha[k][7]);
      for (int q = 2; q < 6; ++q) ha[k][q] = (float)c[q];
    }
    CheckBound((fbits(ha[k][7]) & 0xFFF) == 0, "a7 of 12 bits", k, ha[k][7]);
    CheckBound(RowError(6, ha[k], 1, centre, 1 / 16.0, e) < 0x1p-28, "HA quintic within 2^-28", k,
               RowError(6, ha[k], 1, centre, 1 / 16.0, e));
  }
  for (int k = 0; k < 384; ++k) {
    const int e = -1 - k / 16, j = 15 - k % 16;
    const double centre = 1 + j / 16.0 + 1 / 32.0;
    const int g = GivenIndex(k, kA11GivenRow, 2);
    if (g >= 0) {
      memcpy(a11[k], kA11Given[g], sizeof a11[k]);
    } else {
      long double c[6];
      Fit(2, 0, centre, 1 / 32.0, e, c);
      a11[k][0] = (float)c[0];
      a11[k][1] = (float)c[1];
    }
    CheckBound(RowError(2, a11[k], 0, centre, 1 / 32.0, e) < 0x1p-12, "A11 line within 2^-12", k,
               RowError(2, a11[k], 0, centre, 1 / 32.0, e));
  }
  printf("// ErfInvTableLA: rows k = 0..191, {c0 c1 c2 c3} (bits)\n#define QUILLON_ERFINV_TABLE_LA \\\n");
  for (int k = 0; k < 192; ++k)
    printf("  {0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu},%s\n", fbits(la[k][0]), fbits(la[k][1]), fbits(la[k][2]),
           fbits(la[k][3]), k < 191 ? " \\" : "");
  printf("// ErfInvTableHA: rows k = 0..191, {a0 .. a7} (bits)\n#define QUILLON_ERFINV_TABLE_HA \\\n");
  for (int k = 0; k < 192; ++k) {
    printf("  {");
    for (int q = 0; q < 8; ++q) printf("0x%08Xu%s", fbits(ha[k][q]), q < 7 ? ", " : "");
    printf("},%s\n", k < 191 ? " \\" : "");
  }
  printf("// ErfInvTableA11: rows k = 0..383, {c0 c1} (bits)\n#define QUILLON_ERFINV_TABLE_A11 \\\n");
  for (int k = 0; k < 384; ++k)
    printf("  {0x%08Xu, 0x%08Xu},%s\n", fbits(a11[k][0]), fbits(a11[k][1]), k < 383 ? " \\" : "");
  return 0;
}
