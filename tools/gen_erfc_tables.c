/* Writes the constant tables of the complementary error function kernels (vecmath/erf/erfc_tables.inc), computed
   and fitted with MPFR references, and checks the error of every fitted row (exits 1 when a bound fails).
     cc -O2 -o gen_erfc_tables tools/gen_erfc_tables.c -lmpfr -lgmp -lm
     ./gen_erfc_tables > vecmath/erf/erfc_tables.inc
   Tables (g(a) = erfc(a) exp(a^2)):
     ErfcExpTable    j = 0..127: 2^(j/128), nearest doubles
     ErfcTableDeg6   23 rows {c0 .. c6, x_r}: g on row 0 [0, 0.25) and the quarter-octaves of [0.25, 12) as a degree-6
                     polynomial in t = a - x_r (x_r the row's left end); least squares of the relative error at 48
                     Chebyshev nodes
     ErfcTableCubic  150 rows {c0 .. c3}: g on row 0 [0, 0.015625) and the sixteenth-octaves of [0.015625, 10.5) as a
                     cubic in a, fitted likewise
     ErfcTableLA     k = 0..644, r = k/64: {2^48 erfc r, 2^48 (2/sqrt pi) exp(-r^2)}, nearest singles; k = 644 {0, 0}
     ErfcTableHA     k = 0..643, r = k/64: word 1 A = 2^64 erfc r truncated to single; word 2 = m << 26 | (bits(B) -
                     exponent field of A), B = 2^64 (2/sqrt pi) exp(-r^2) nearest, m = round((2^64 erfc r - A) /
                     (B 2^-29)); k = 643 {0, 0}
     ErfcTableA11    k = 0..322, r = k/32: as ErfcTableLA; k = 322 {0, 0} */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NODES 48

static uint32_t fbits(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
static uint64_t dbits(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }

static void Check(int ok, const char* what, int i, double v) {
  if (!ok) {
    fprintf(stderr, "bound check failed: %s at row %d (%g)\n", what, i, v);
    exit(1);
  }
}

/* erfc(a) exp(a^2) */
static long double G(long double a) {
  mpfr_t v, w;
  mpfr_inits2(160, v, w, (mpfr_ptr)0);
  mpfr_set_ld(v, a, MPFR_RNDN);
  mpfr_sqr(w, v, MPFR_RNDN);
  mpfr_exp(w, w, MPFR_RNDN);
  mpfr_erfc(v, v, MPFR_RNDN);
  mpfr_mul(v, v, w, MPFR_RNDN);
  const long double r = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clears(v, w, (mpfr_ptr)0);
  return r;
}

/* sum c_k u^k (k < n) fitting G(origin + u) for a in [a0, a1], u = a - origin; least squares of the relative error
   in the scaled variable s = (a - mid)/half, expanded into powers of u */
static void Fit(int n, double a0, double a1, double origin, double* out) {
  const long double m = 0.5L * (a0 + a1), h = 0.5L * (a1 - a0);
  long double M[8][9] = {{0}};
  for (int i = 0; i < NODES; ++i) {
    const long double s = cosl(M_PI * (i + 0.5L) / NODES);
    const long double f = G(m + h * s);
    const long double w = 1.0L / (f * f);
    long double basis[8];
    for (int q = 0; q < n; ++q) basis[q] = powl(s, q);
    for (int r = 0; r < n; ++r) {
      for (int q = 0; q < n; ++q) M[r][q] += w * basis[r] * basis[q];
      M[r][n] += w * basis[r] * f;
    }
  }
  for (int r = 0; r < n; ++r) {
    for (int q = r + 1; q < n; ++q) {
      const long double f = M[q][r] / M[r][r];
      for (int k = r; k <= n; ++k) M[q][k] -= f * M[r][k];
    }
  }
  long double bs[8] = {0};
  for (int r = n - 1; r >= 0; --r) {
    long double s = M[r][n];
    for (int k = r + 1; k < n; ++k) s -= M[r][k] * bs[k];
    bs[r] = s / M[r][r];
  }
  /* s = (u - (m - origin))/h */
  const long double c0 = m - origin;
  long double c[8] = {0};
  for (int q = 0; q < n; ++q) {
    long double binom = 1;
    for (int k = 0; k <= q; ++k) {
      c[k] += bs[q] * binom * powl(-c0, q - k) / powl(h, q);
      binom = binom * (q - k) / (k + 1);
    }
  }
  for (int k = 0; k < n; ++k) out[k] = (double)c[k];
}

static double RowError(int n, const double* c, double a0, double a1, double origin) {
  double worst = 0;
  for (int i = 0; i < 400; ++i) {
    const double a = a0 + (a1 - a0) * (i + 0.5) / 400, u = a - origin;
    double p = c[n - 1];
    for (int k = n - 2; k >= 0; --k) p = c[k] + u * p;
    worst = fmax(worst, (double)fabsl(p / G(a) - 1));
  }
  return worst;
}

static void Pairs(const char* name, int count, int shift, int scale) {
  mpfr_t r, v, w;
  mpfr_inits2(256, r, v, w, (mpfr_ptr)0);
  printf("#define %s \\\n", name);
  for (int k = 0; k < count; ++k) {
    float A = 0, B = 0;
    if (k < count - 1) {
      mpfr_set_si(r, k, MPFR_RNDN);
      mpfr_div_2ui(r, r, shift, MPFR_RNDN);
      mpfr_erfc(v, r, MPFR_RNDN);
      mpfr_mul_2ui(v, v, scale, MPFR_RNDN);
      A = mpfr_get_flt(v, MPFR_RNDN);
      mpfr_sqr(w, r, MPFR_RNDN);
      mpfr_neg(w, w, MPFR_RNDN);
      mpfr_exp(w, w, MPFR_RNDN);
      mpfr_const_pi(v, MPFR_RNDN);
      mpfr_sqrt(v, v, MPFR_RNDN);
      mpfr_div(w, w, v, MPFR_RNDN);
      mpfr_mul_2ui(w, w, 1 + scale, MPFR_RNDN);
      B = mpfr_get_flt(w, MPFR_RNDN);
      Check(fbits(A) >= 0x00800000u, "normal table value", k, A);
    }
    printf("  {0x%08Xu, 0x%08Xu},%s\n", fbits(A), fbits(B), k < count - 1 ? " \\" : "");
  }
  mpfr_clears(r, v, w, (mpfr_ptr)0);
}

int main(void) {
  printf("// Generated by tools/gen_erfc_tables.c (MPFR): do not edit.\n");
  printf("// ErfcExpTable: 2^(j/128) (bits)\n#define QUILLON_ERFC_EXP_TABLE \\\n");
  {
    mpfr_t v;
    mpfr_init2(v, 200);
    for (int j = 0; j < 128; ++j) {
      mpfr_set_si(v, j, MPFR_RNDN);
      mpfr_div_2ui(v, v, 7, MPFR_RNDN);
      mpfr_exp2(v, v, MPFR_RNDN);
      printf("  0x%016llXull,%s\n", (unsigned long long)dbits(mpfr_get_d(v, MPFR_RNDN)), j < 127 ? " \\" : "");
    }
    mpfr_clear(v);
  }
  static double deg6[23][8], cubic[150][4];
  for (int row = 0; row < 23; ++row) {
    const int E = -2 + (row - 1) / 4, q = (row - 1) % 4;
    const double a0 = row ? ldexp(1 + q / 4.0, E) : 0.0, a1 = row ? ldexp(1 + (q + 1) / 4.0, E) : 0.25;
    Fit(7, a0, a1, a0, deg6[row]);
    deg6[row][7] = a0;
    const double err = RowError(7, deg6[row], a0, a1, a0);
    Check(err < 0x1p-27, "degree-6 row within 2^-27", row, err);
  }
  for (int row = 0; row < 150; ++row) {
    const int E = -6 + (row - 1) / 16, q = (row - 1) % 16;
    const double a0 = row ? ldexp(1 + q / 16.0, E) : 0.0, a1 = row ? ldexp(1 + (q + 1) / 16.0, E) : 0.015625;
    Fit(4, a0, a1, 0.0, cubic[row]);
    const double err = RowError(4, cubic[row], a0, a1, 0.0);
    Check(err < 0x1p-22, "cubic row within 2^-22", row, err);
  }
  printf("// ErfcTableDeg6: rows 0..22, {c0 .. c6, x_r} (bits)\n#define QUILLON_ERFC_TABLE_DEG6 \\\n");
  for (int row = 0; row < 23; ++row) {
    printf("  {");
    for (int k = 0; k < 8; ++k) printf("0x%016llXull%s", (unsigned long long)dbits(deg6[row][k]), k < 7 ? ", " : "");
    printf("},%s\n", row < 22 ? " \\" : "");
  }
  printf("// ErfcTableCubic: rows 0..149, {c0 .. c3} (bits)\n#define QUILLON_ERFC_TABLE_CUBIC \\\n");
  for (int row = 0; row < 150; ++row) {
    printf("  {");
    for (int k = 0; k < 4; ++k) printf("0x%016llXull%s", (unsigned long long)dbits(cubic[row][k]), k < 3 ? ", " : "");
    printf("},%s\n", row < 149 ? " \\" : "");
  }
  printf("// ErfcTableLA: k = 0..644, {2^48 erfc(k/64), 2^48 (2/sqrt pi) exp(-(k/64)^2)} (bits)\n");
  Pairs("QUILLON_ERFC_TABLE_LA", 645, 6, 48);
  printf("// ErfcTableA11: k = 0..322, {2^48 erfc(k/32), 2^48 (2/sqrt pi) exp(-(k/32)^2)} (bits)\n");
  Pairs("QUILLON_ERFC_TABLE_A11", 323, 5, 48);
  printf("// ErfcTableHA: k = 0..643, {bits(A), m << 26 | (bits(B) - exponent field of A)}\n"
         "#define QUILLON_ERFC_TABLE_HA \\\n");
  mpfr_t r, v, w, e;
  mpfr_inits2(256, r, v, w, e, (mpfr_ptr)0);
  for (int k = 0; k < 644; ++k) {
    uint32_t w1 = 0, w2 = 0;
    if (k < 643) {
      mpfr_set_si(r, k, MPFR_RNDN);
      mpfr_div_2ui(r, r, 6, MPFR_RNDN);
      mpfr_erfc(e, r, MPFR_RNDN);
      mpfr_mul_2ui(e, e, 64, MPFR_RNDN);
      const float A = mpfr_get_flt(e, MPFR_RNDZ);
      mpfr_sqr(w, r, MPFR_RNDN);
      mpfr_neg(w, w, MPFR_RNDN);
      mpfr_exp(w, w, MPFR_RNDN);
      mpfr_const_pi(v, MPFR_RNDN);
      mpfr_sqrt(v, v, MPFR_RNDN);
      mpfr_div(w, w, v, MPFR_RNDN);
      mpfr_mul_2ui(w, w, 65, MPFR_RNDN);
      const float B = mpfr_get_flt(w, MPFR_RNDN);
      mpfr_sub_d(v, e, (double)A, MPFR_RNDN);
      mpfr_div_d(v, v, ldexp((double)B, -29), MPFR_RNDN);
      mpfr_round(v, v);
      const long m = mpfr_get_si(v, MPFR_RNDN);
      Check(m >= 0 && m < 64, "m in 6 bits", k, (double)m);
      const uint32_t diff = fbits(B) - (fbits(A) & 0x7F800000u);
      Check(diff < (1u << 26), "B above A by less than 8 octaves", k, B);
      w1 = fbits(A);
      w2 = (uint32_t)m << 26 | diff;
    }
    printf("  {0x%08Xu, 0x%08Xu},%s\n", w1, w2, k < 643 ? " \\" : "");
  }
  mpfr_clears(r, v, w, e, (mpfr_ptr)0);
  return 0;
}
