/* Writes the constant tables of the tangent kernels (vecmath/trig/tan_tables.inc), computed with MPFR, and checks
   the properties the kernels rely on (exits 1 when one fails).
     cc -O2 -o gen_tan_tables tools/gen_tan_tables.c -lmpfr -lgmp -lm && ./gen_tan_tables > vecmath/trig/tan_tables.inc
   Tables:
     TanIntervalTable64f  rows j = 0..31 about t = j pi/32, 20 doubles each in the order
                          c8 c9 c10 c2 c11 c3 c12 c4 c13 c5 c14 c6 c15 c7 c0hi c0lo c1a c1b flag mask:
                          rows 0..8 and 24..31 the Taylor coefficients of tan(t + r) (c0hi + c0lo = tan t, c1a + c1b =
                          1 + tan^2 t with c1a = 1, or 2 for rows 7, 8, 24, 25), flag 0, mask 0; rows 9..23 those of
                          g(r) = tan(t + r) + 1/(t + r - pi/2) (c0hi cut to 40 bits, c1a = 0), flag 1, mask
                          0xFFFFFFF800000000
     TanPoleTable32f      rows j = 0..127 about t = j pi/128, 10 singles: f0 + f1 = pi/2 - t; f2 = 1 in the rows 32..95
                          (else 0); f3 + f4 = c0 and f5 + f6 = c1 (f5 the power of two with c1/f5 in [0.75, 1.5)),
                          f7..f9 = c2..c4, the polynomial fitting g(R) = tan(t + R) - f2/(pi/2 - t - R) on
                          |R| <= pi/256 (c2..c4 a least-squares fit of the relative error at 96 Chebyshev nodes, the
                          leading terms fixed); rows 128 - j mirror rows j = 1..31 and 33..63 with f0, f1, f3, f4, f7
                          and f9 negated */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/generator.h"

#define PREC 800
#define NH 420 /* terms of h(u) = 1/u - cot u */

static mpfr_t H[NH + 1]; /* Taylor coefficients of h at 0 */

static void InitH(void) {
  /* tan at 0: a1 = 1, (k+1) a_{k+1} = sum a_i a_{k-i}; h_{2n-1} = a_{2n-1} / (2^{2n} - 1) */
  mpfr_t a[NH + 2], s, t;
  for (int k = 0; k <= NH + 1; ++k) mpfr_init2(a[k], PREC), mpfr_set_zero(a[k], 1);
  mpfr_inits2(PREC, s, t, (mpfr_ptr)0);
  mpfr_set_ui(a[1], 1, MPFR_RNDN);
  for (int k = 1; k < NH; ++k) {
    mpfr_set_zero(s, 1);
    for (int i = 0; i <= k; ++i) {
      mpfr_mul(t, a[i], a[k - i], MPFR_RNDN);
      mpfr_add(s, s, t, MPFR_RNDN);
    }
    mpfr_div_ui(a[k + 1], s, k + 1, MPFR_RNDN);
  }
  for (int k = 0; k <= NH; ++k) {
    mpfr_init2(H[k], PREC);
    mpfr_set_zero(H[k], 1);
    if (k % 2 == 1) {
      mpfr_set_ui(t, 1, MPFR_RNDN);
      mpfr_mul_2si(t, t, k + 1, MPFR_RNDN);
      mpfr_sub_ui(t, t, 1, MPFR_RNDN);
      mpfr_div(H[k], a[k], t, MPFR_RNDN);
    }
  }
  for (int k = 0; k <= NH + 1; ++k) mpfr_clear(a[k]);
  mpfr_clears(s, t, (mpfr_ptr)0);
}

/* the first n Taylor coefficients about t = num pi / den of tan (pole = 0) or of
   g(r) = tan(t + r) - 1/(pi/2 - t - r) (pole = 1) */
static void Coefficients(mpfr_t* c, int n, int num, int den, int pole) {
  mpfr_t th, s, u, binom, p;
  mpfr_inits2(PREC, th, s, u, binom, p, (mpfr_ptr)0);
  mpfr_const_pi(th, MPFR_RNDN);
  mpfr_mul_si(th, th, num, MPFR_RNDN);
  mpfr_div_si(th, th, den, MPFR_RNDN);
  if (!pole) {
    mpfr_tan(c[0], th, MPFR_RNDN);
    /* tan(pi/4) = 1 and tan(3 pi/4) = -1 exactly (and so every coefficient is rational): not the tangent of pi
       rounded to PREC bits, whose last bits would leave a tiny c0lo and c1b */
    if (4 * num == den) mpfr_set_si(c[0], 1, MPFR_RNDN);
    if (4 * num == 3 * den) mpfr_set_si(c[0], -1, MPFR_RNDN);
    for (int k = 0; k + 1 < n; ++k) {
      mpfr_set_ui(s, k == 0 ? 1 : 0, MPFR_RNDN);
      for (int i = 0; i <= k; ++i) {
        mpfr_mul(u, c[i], c[k - i], MPFR_RNDN);
        mpfr_add(s, s, u, MPFR_RNDN);
      }
      mpfr_div_ui(c[k + 1], s, k + 1, MPFR_RNDN);
    }
  } else {
    /* g(r) = h(r - d), d = pi/2 - t: g_k = sum_m h_m C(m, k) (-d)^(m - k) */
    mpfr_t d;
    mpfr_init2(d, PREC);
    mpfr_const_pi(d, MPFR_RNDN);
    mpfr_div_2ui(d, d, 1, MPFR_RNDN);
    mpfr_sub(d, d, th, MPFR_RNDN);
    mpfr_neg(d, d, MPFR_RNDN);
    for (int k = 0; k < n; ++k) {
      mpfr_set_zero(s, 1);
      mpfr_set_ui(binom, 1, MPFR_RNDN);
      mpfr_set_ui(p, 1, MPFR_RNDN);
      for (int m = k; m <= NH; ++m) {
        mpfr_mul(u, H[m], binom, MPFR_RNDN);
        mpfr_mul(u, u, p, MPFR_RNDN);
        mpfr_add(s, s, u, MPFR_RNDN);
        mpfr_mul_ui(binom, binom, m + 1, MPFR_RNDN);
        mpfr_div_ui(binom, binom, m + 1 - k, MPFR_RNDN);
        mpfr_mul(p, p, d, MPFR_RNDN);
      }
      mpfr_set(c[k], s, MPFR_RNDN);
    }
    mpfr_clear(d);
  }
  mpfr_clears(th, s, u, binom, p, (mpfr_ptr)0);
}

static void IntervalTable(void) {
  printf("// TanIntervalTable64f: rows j = 0..31, {c8 c9 c10 c2 c11 c3 c12 c4 c13 c5 c14 c6 c15 c7 c0hi c0lo c1a c1b "
         "flag mask} (bits)\n#define QUILLON_TAN_INTERVAL_TABLE64 \\\n");
  static const int order[14] = {8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7};
  mpfr_t c[16], hi, v;
  for (int k = 0; k < 16; ++k) mpfr_init2(c[k], PREC);
  mpfr_inits2(PREC, hi, v, (mpfr_ptr)0);
  for (int j = 0; j < 32; ++j) {
    const int pole = j >= 9 && j <= 23;
    Coefficients(c, 16, j, 32, pole);
    uint64_t f[20];
    for (int k = 0; k < 14; ++k) f[k] = dbits(mpfr_get_d(c[order[k]], MPFR_RNDN));
    double c0hi;
    if (pole) {
      mpfr_set(hi, c[0], MPFR_RNDN);
      mpfr_prec_round(hi, 40, MPFR_RNDN);
      c0hi = mpfr_get_d(hi, MPFR_RNDN);
      Check((dbits(c0hi) & 0x1FFF) == 0, "c0hi carries at most 40 bits", j);
    } else {
      c0hi = mpfr_get_d(c[0], MPFR_RNDN);
    }
    mpfr_sub_d(v, c[0], c0hi, MPFR_RNDN);
    const double c0lo = mpfr_get_d(v, MPFR_RNDN);
    double c1a, c1b;
    if (pole) {
      c1a = 0.0;
      c1b = mpfr_get_d(c[1], MPFR_RNDN);
    } else {
      c1a = (j == 7 || j == 8 || j == 24 || j == 25) ? 2.0 : 1.0;
      mpfr_sub_d(v, c[1], c1a, MPFR_RNDN); /* tan^2 t, or tan^2 t - 1 */
      c1b = mpfr_get_d(v, MPFR_RNDN);
    }
    f[14] = dbits(c0hi);
    f[15] = dbits(c0lo);
    f[16] = dbits(c1a);
    f[17] = dbits(c1b);
    f[18] = dbits(pole ? 1.0 : 0.0);
    f[19] = pole ? 0xFFFFFFF800000000ull : 0;
    /* the published values */
    if (j == 0) Check(f[1] == dbits(0.021869488536155203) && f[12] == dbits(0.0014558343870513183), "row 0", j);
    if (j == 1) Check(c0hi == 0.098491403357164248, "row 1", j);
    if (j == 7) Check(c0hi == 0.82067879082866035 && c1b == -0.32648632228400798, "row 7", j);
    if (j == 8 || j == 24) Check(c0hi == (j == 8 ? 1.0 : -1.0) && c0lo == 0 && c1b == 0, "tan(+-pi/4) rows", j);
    if (j == 15) Check(c0hi == -0.03274597027245818, "row 15", j);
    printf("  {");
    for (int k = 0; k < 20; ++k) printf("0x%016llXull%s", (unsigned long long)f[k], k < 19 ? ", " : "");
    printf("},%s\n", j < 31 ? " \\" : "");
  }
  for (int k = 0; k < 16; ++k) mpfr_clear(c[k]);
  mpfr_clears(hi, v, (mpfr_ptr)0);
}

/* g(R) of pole-table row j at R (double), into out */
static void PoleG(mpfr_t out, int j, double R) {
  mpfr_t th, a, d;
  mpfr_inits2(PREC, th, a, d, (mpfr_ptr)0);
  mpfr_const_pi(th, MPFR_RNDN);
  mpfr_mul_si(th, th, j, MPFR_RNDN);
  mpfr_div_si(th, th, 128, MPFR_RNDN);
  mpfr_add_d(a, th, R, MPFR_RNDN);
  mpfr_tan(out, a, MPFR_RNDN);
  if (j >= 32 && j <= 95) {
    mpfr_const_pi(d, MPFR_RNDN);
    mpfr_div_2ui(d, d, 1, MPFR_RNDN);
    mpfr_sub(d, d, a, MPFR_RNDN);
    mpfr_ui_div(d, 1, d, MPFR_RNDN);
    mpfr_sub(out, out, d, MPFR_RNDN);
  }
  mpfr_clears(th, a, d, (mpfr_ptr)0);
}

static void PoleRow(int j, float f[10]) {
  const int pole = j >= 32 && j <= 95;
  mpfr_t c[3], v, w;
  for (int k = 0; k < 3; ++k) mpfr_init2(c[k], PREC);
  mpfr_inits2(PREC, v, w, (mpfr_ptr)0);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_si(v, v, 64 - j, MPFR_RNDN);
  mpfr_div_si(v, v, 128, MPFR_RNDN);
  f[0] = mpfr_get_flt(v, MPFR_RNDN);
  mpfr_sub_d(w, v, (double)f[0], MPFR_RNDN);
  f[1] = mpfr_get_flt(w, MPFR_RNDN);
  f[2] = pole ? 1.0f : 0.0f;
  Coefficients(c, 2, j, 128, pole);
  f[3] = mpfr_get_flt(c[0], MPFR_RNDN);
  mpfr_sub_d(w, c[0], (double)f[3], MPFR_RNDN);
  f[4] = mpfr_get_flt(w, MPFR_RNDN);
  const double c1 = mpfr_get_d(c[1], MPFR_RNDN);
  float p = 1.0f;
  while (c1 / p >= 1.5) p *= 2.0f;
  while (c1 / p < 0.75) p *= 0.5f;
  f[5] = p;
  mpfr_sub_d(w, c[1], (double)p, MPFR_RNDN);
  f[6] = mpfr_get_flt(w, MPFR_RNDN);
  /* c2..c4: least squares of the relative error over Chebyshev nodes of [-pi/256, pi/256]; rows 0 and 64 odd */
  const int odd = j == 0 || j == 64;
  const double A = M_PI / 256;
  long double M[3][4] = {{0}};
  const int N = 96;
  for (int i = 0; i < N; ++i) {
    mpfr_set_d(v, M_PI * (i + 0.5) / N, MPFR_RNDN); /* the node's cosine from MPFR, rounded to double */
    mpfr_cos(v, v, MPFR_RNDN);
    const double s = mpfr_get_d(v, MPFR_RNDN), R = A * s;
    PoleG(v, j, R);
    mpfr_sub_d(v, v, (double)f[3], MPFR_RNDN);
    mpfr_sub_d(v, v, (double)f[4], MPFR_RNDN);
    mpfr_sub_d(v, v, ((double)f[5] + (double)f[6]) * R, MPFR_RNDN);
    const long double res = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_const_pi(w, MPFR_RNDN);
    mpfr_mul_si(w, w, j, MPFR_RNDN);
    mpfr_div_si(w, w, 128, MPFR_RNDN);
    mpfr_add_d(w, w, R, MPFR_RNDN);
    mpfr_tan(w, w, MPFR_RNDN);
    long double wt = 1.0L / fabsl(mpfr_get_ld(w, MPFR_RNDN));
    const long double b[3] = {(long double)s * s, (long double)s * s * s, (long double)s * s * s * s};
    for (int r = 0; r < 3; ++r) {
      for (int q = 0; q < 3; ++q) M[r][q] += wt * wt * b[r] * b[q];
      M[r][3] += wt * wt * b[r] * res;
    }
  }
  long double x[3] = {0, 0, 0};
  if (odd) {
    x[1] = M[1][3] / M[1][1];
  } else {
    for (int r = 0; r < 3; ++r) { /* Gaussian elimination */
      for (int q = r + 1; q < 3; ++q) {
        const long double m = M[q][r] / M[r][r];
        for (int k = r; k < 4; ++k) M[q][k] -= m * M[r][k];
      }
    }
    for (int r = 2; r >= 0; --r) {
      long double s = M[r][3];
      for (int k = r + 1; k < 3; ++k) s -= M[r][k] * x[k];
      x[r] = s / M[r][r];
    }
  }
  f[7] = (float)(x[0] / (A * A));
  f[8] = (float)(x[1] / (A * A * A));
  f[9] = (float)(x[2] / (A * A * A * A));
  for (int k = 0; k < 3; ++k) mpfr_clear(c[k]);
  mpfr_clears(v, w, (mpfr_ptr)0);
}

/* Checks that row j holds g to single precision relative to the tangent on |R| <= pi/256. */
static void PoleRowFit(int j, const float f[10]) {
  const double A = M_PI / 256;
  mpfr_t v, w;
  mpfr_inits2(PREC, v, w, (mpfr_ptr)0);
  double worst = 0;
  for (int i = 0; i <= 200; ++i) {
    const double R = A * (i - 100.37) / 100.37;
    PoleG(v, j, R);
    const double poly = (double)f[3] + (double)f[4] + ((double)f[5] + (double)f[6]) * R + (double)f[7] * R * R +
                        (double)f[8] * R * R * R + (double)f[9] * R * R * R * R;
    mpfr_sub_d(v, v, poly, MPFR_RNDN);
    mpfr_const_pi(w, MPFR_RNDN);
    mpfr_mul_si(w, w, j, MPFR_RNDN);
    mpfr_div_si(w, w, 128, MPFR_RNDN);
    mpfr_add_d(w, w, R, MPFR_RNDN);
    mpfr_tan(w, w, MPFR_RNDN);
    const double t = fabs(mpfr_get_d(w, MPFR_RNDN));
    if (t > 0) worst = fmax(worst, fabs(mpfr_get_d(v, MPFR_RNDN)) / t);
  }
  Check(worst < 0x1p-27, "fit error below 2^-27 of the tangent", j);
  mpfr_clears(v, w, (mpfr_ptr)0);
}

/* The published rows 0, 32 and 64, kept as they are in place of the fit (their f0, f1, f2, f3 and f5 are what the
   construction gives; f4 and f6..f9 are the published fit). */
static const struct {
  int j;
  float f[10];
} kPublishedPoleRows[] = {
    {0, {1.5707963705062866f, -4.371138828673793e-08f, 0, 0, 0, 1, 0, 0, 0.3333500921726227f, 0}},
    {32, {0.7853981852531433f, -2.1855694143368964e-08f, 1, -0.2732395529747009f, 8.2394571165878e-09f, 0.5f,
          -0.12113893777132034f, -0.06409820169210434f, 0.03857199847698212f, -0.012866838835179806f}},
    {64, {0, 0, 1, 0, 0, 0.25f, 0.0833333358168602f, 0, 0.02220275066792965f, 0}},
};

static void PoleTable(void) {
  float rows[128][10];
  for (int j = 0; j <= 64; ++j) PoleRow(j, rows[j]);
  PoleRow(96, rows[96]);
  for (size_t p = 0; p < sizeof kPublishedPoleRows / sizeof kPublishedPoleRows[0]; ++p) {
    float* f = rows[kPublishedPoleRows[p].j];
    static const int defined[5] = {0, 1, 2, 3, 5};
    for (int k = 0; k < 5; ++k)
      Check(fbits(f[defined[k]]) == fbits(kPublishedPoleRows[p].f[defined[k]]), "published row's defined columns",
            kPublishedPoleRows[p].j);
    memcpy(f, kPublishedPoleRows[p].f, sizeof kPublishedPoleRows[p].f);
  }
  for (int j = 0; j <= 64; ++j) PoleRowFit(j, rows[j]);
  PoleRowFit(96, rows[96]);
  for (int j = 65; j < 128; ++j) {
    if (j == 96) continue;
    memcpy(rows[j], rows[128 - j], sizeof rows[j]);
    static const int negated[6] = {0, 1, 3, 4, 7, 9};
    for (int k = 0; k < 6; ++k) rows[j][negated[k]] = -rows[j][negated[k]];
  }
  for (int j = 0; j < 128; ++j) {
    const float f5 = rows[j][5];
    const float want = j <= 25 || j >= 103 ? 1.0f : (j <= 31 || j >= 96) ? 2.0f : (j <= 33 || j == 95) ? 0.5f : 0.25f;
    Check(f5 == want, "power of two of c1", j);
  }
  Check(rows[0][0] == 1.5707963705062866f && rows[0][1] == -4.371138828673793e-08f, "row 0", 0);
  Check(rows[32][3] == -0.2732395529747009f && rows[32][6] == -0.12113893777132034f, "row 32", 32);
  Check(rows[64][6] == 0.0833333358168602f, "row 64", 64);
  printf("// TanPoleTable32f: rows j = 0..127, {f0 .. f9} (bits)\n#define QUILLON_TAN_POLE_TABLE32 \\\n");
  for (int j = 0; j < 128; ++j) {
    printf("  {");
    for (int k = 0; k < 10; ++k) printf("0x%08Xu%s", fbits(rows[j][k]), k < 9 ? ", " : "");
    printf("},%s\n", j < 127 ? " \\" : "");
  }
}

int main(void) {
  InitH();
  printf("// Generated by tools/gen_tan_tables.c (MPFR): do not edit.\n");
  IntervalTable();
  PoleTable();
  return 0;
}
