/* Writes the constant tables of the error function kernels (vecmath/erf/erf_tables.inc), computed and fitted with
   MPFR references, and checks the error of every row (exits 1 when a bound fails). Every transcendental value comes
   from MPFR and everything else is plain IEEE arithmetic, so the output is the same on every x86-64 processor.
     cc -O2 -o gen_erf_tables tools/gen_erf_tables.c -lmpfr -lgmp -lm && ./gen_erf_tables > vecmath/erf/erf_tables.inc
   Tables:
     ErfTableDeg6   22 rows {c0 .. c6} (doubles) of a degree-6 polynomial in |x|: row 0 on [0, 0.125) (c0 = 0),
                    rows 1..20 the quarter-octaves of [0.125, 4), row 21 {1, 0, ..}; rows 0 and 13 ([1, 1.25)) are
                    fixed coefficient sets (kDeg6Given), the others least squares of the relative error at 48
                    Chebyshev nodes
     ErfTableCubic  114 rows {c0 .. c3} (doubles) of a cubic in |x|: row 0 on [0, 0.03125) (c0 = 0), rows 1..112 the
                    sixteenth-octaves of [0.03125, 4), row 113 {1, 0, 0, 0}; rows 0 and 112 fixed (kCubicGiven), the
                    others fitted likewise
     ErfTableLA     k = 0..503, r = k/128: {erf r, (2/sqrt pi) exp(-r^2)}, nearest singles
     ErfTableHA     k = 0..1007, r = k/256: word 1 = m << 26 | bits(lo 2^-120), lo = erf r truncated to single,
                    m = floor((erf r - lo)/lo 2^29) (k < 4: lo = 0, m = 0); word 2 = bits of 64 exp(-r^2) (nearest; 64
   for k < 4) */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NODES 48

/* The rows that are given rather than fitted, each decimal rounded to the nearest double: ErfTableDeg6 rows 0
   ([0, 0.125)) and 13 ([1, 1.25)), ErfTableCubic rows 0 ([0, 0.03125)) and 112 ([3.875, 4)). */
static const double kDeg6Given[2][7] = {
    {0, 1.12837916714481, -2.8405552715187871e-08, -0.37612373651823072, -9.0622862128284047e-05,
     0.11423857381274713, -0.0099953482588995661},
    {0.031721298147276249, 0.92692968530059383, 0.54308875699981041, -1.1718831518262245, 0.66186946161726812,
     -0.16432342298921176, 0.015298165766094263}};
static const double kCubicGiven[2][4] = {
    {0, 1.1283791739501194, -3.2405707223770887e-06, -0.37592641422435652},
    {0.99985690286119167, 0.00010529730246271952, -2.5853025753491036e-05, 2.1178270492008155e-06}};

static uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
static uint64_t dbits(double d) {
  uint64_t u;
  memcpy(&u, &d, 8);
  return u;
}

static void Check(int ok, const char* what, int i, double v) {
  if (!ok) {
    fprintf(stderr, "bound check failed: %s at row %d (%g)\n", what, i, v);
    exit(1);
  }
}

/* cos of a long double argument, correctly rounded to long double */
static long double Cos(long double t) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_ld(v, t, MPFR_RNDN);
  mpfr_cos(v, v, MPFR_RNDN);
  const long double r = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

/* x^q for 0 <= q < 8 by binary powering (the squares and products in that order, each rounded) */
static long double PowInt(long double x, int q) {
  long double r = 1, b = x;
  for (; q; q >>= 1, b *= b)
    if (q & 1) r *= b;
  return r;
}

static long double Erf(long double t) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_ld(v, t, MPFR_RNDN);
  mpfr_erf(v, v, MPFR_RNDN);
  const long double r = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

/* the polynomial sum c_k t^k (k = 0..n-1) fitting erf on [a, b] by least squares of the relative error, in the
   scaled variable s = (t - m)/h, expanded into powers of t */
static void Fit(int n, double a, double b, double* out) {
  const long double m = 0.5L * (a + b), h = 0.5L * (b - a);
  long double M[8][9] = {{0}};
  for (int i = 0; i < NODES; ++i) {
    const long double s = Cos(M_PI * (i + 0.5L) / NODES);
    const long double t = m + h * s;
    const long double f = Erf(t);
    const long double w = 1.0L / (f * f);
    long double basis[8];
    for (int q = 0; q < n; ++q) basis[q] = PowInt(s, q);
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
  long double bs[8] = {0}; /* coefficients of s^q */
  for (int r = n - 1; r >= 0; --r) {
    long double s = M[r][n];
    for (int k = r + 1; k < n; ++k) s -= M[r][k] * bs[k];
    bs[r] = s / M[r][r];
  }
  /* sum bs_q ((t - m)/h)^q = sum c_k t^k */
  long double c[8] = {0};
  for (int q = 0; q < n; ++q) {
    long double binom = 1;
    for (int k = 0; k <= q; ++k) {
      /* term C(q, k) t^k (-m)^(q-k) / h^q */
      c[k] += bs[q] * binom * PowInt(-m, q - k) / PowInt(h, q);
      binom = binom * (q - k) / (k + 1);
    }
  }
  for (int k = 0; k < n; ++k) out[k] = (double)c[k];
}

/* the largest relative error of the stored polynomial, evaluated by Horner's rule in double, on [a, b) */
static double RowError(int n, const double* c, double a, double b) {
  double worst = 0;
  for (int i = 0; i < 400; ++i) {
    const double t = a + (b - a) * (i + 0.5) / 400;
    double p = c[n - 1];
    for (int k = n - 2; k >= 0; --k) p = c[k] + t * p;
    worst = fmax(worst, (double)fabsl(p / Erf(t) - 1));
  }
  return worst;
}

static void PrintRows(const char* name, const char* what, int rows, int n, double* table) {
  printf("// %s: %s (bits)\n#define %s \\\n", what, name, name);
  for (int r = 0; r < rows; ++r) {
    printf("  {");
    for (int k = 0; k < n; ++k)
      printf("0x%016llXull%s", (unsigned long long)dbits(table[r * n + k]), k < n - 1 ? ", " : "");
    printf("},%s\n", r < rows - 1 ? " \\" : "");
  }
}

int main(void) {
  printf("// Generated by tools/gen_erf_tables.c (MPFR): do not edit.\n");
  static double deg6[22 * 7], cubic[114 * 4];
  /* quarter-octaves: row 1 + 4 (E + 3) + q covers 2^E (1 + q/4) .. 2^E (1 + (q+1)/4), E = -3 .. 1 */
  for (int row = 1; row <= 20; ++row) {
    const int E = -3 + (row - 1) / 4, q = (row - 1) % 4;
    const double a = ldexp(1 + q / 4.0, E), b = ldexp(1 + (q + 1) / 4.0, E);
    Fit(7, a, b, deg6 + 7 * row);
  }
  memcpy(deg6, kDeg6Given[0], sizeof kDeg6Given[0]);
  memcpy(deg6 + 7 * 13, kDeg6Given[1], sizeof kDeg6Given[1]);
  deg6[7 * 21] = 1;
  for (int row = 0; row <= 20; ++row) {
    const int E = -3 + (row - 1) / 4, q = (row - 1) % 4;
    const double a = row ? ldexp(1 + q / 4.0, E) : 1e-6, b = row ? ldexp(1 + (q + 1) / 4.0, E) : 0.125;
    const double err = RowError(7, deg6 + 7 * row, a, b);
    Check(err < 0x1p-30, "degree-6 row within 2^-30", row, err);
  }
  for (int row = 1; row <= 111; ++row) {
    const int E = -5 + (row - 1) / 16, q = (row - 1) % 16;
    Fit(4, ldexp(1 + q / 16.0, E), ldexp(1 + (q + 1) / 16.0, E), cubic + 4 * row);
  }
  memcpy(cubic, kCubicGiven[0], sizeof kCubicGiven[0]);
  memcpy(cubic + 4 * 112, kCubicGiven[1], sizeof kCubicGiven[1]);
  cubic[4 * 113] = 1;
  for (int row = 0; row <= 112; ++row) {
    const int E = -5 + (row - 1) / 16, q = (row - 1) % 16;
    const double a = row ? ldexp(1 + q / 16.0, E) : 1e-6, b = row ? ldexp(1 + (q + 1) / 16.0, E) : 0.03125;
    const double err = RowError(4, cubic + 4 * row, a, b);
    Check(err < 0x1p-23, "cubic row within 2^-23", row, err);
  }
  PrintRows("QUILLON_ERF_TABLE_DEG6", "ErfTableDeg6 rows 0..21, {c0 .. c6}", 22, 7, deg6);
  PrintRows("QUILLON_ERF_TABLE_CUBIC", "ErfTableCubic rows 0..113, {c0 .. c3}", 114, 4, cubic);

  mpfr_t r, v, w;
  mpfr_inits2(256, r, v, w, (mpfr_ptr)0);
  printf(
      "// ErfTableLA: k = 0..503, {erf(k/128), (2/sqrt pi) exp(-(k/128)^2)} (bits)\n#define QUILLON_ERF_TABLE_LA \\\n");
  for (int k = 0; k < 504; ++k) {
    mpfr_set_si(r, k, MPFR_RNDN);
    mpfr_div_2ui(r, r, 7, MPFR_RNDN);
    mpfr_erf(v, r, MPFR_RNDN);
    const float A = mpfr_get_flt(v, MPFR_RNDN);
    mpfr_sqr(w, r, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    mpfr_exp(w, w, MPFR_RNDN);
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_sqrt(v, v, MPFR_RNDN);
    mpfr_div(w, w, v, MPFR_RNDN);
    mpfr_mul_2ui(w, w, 1, MPFR_RNDN);
    const float B = mpfr_get_flt(w, MPFR_RNDN);
    printf("  {0x%08Xu, 0x%08Xu},%s\n", fbits(A), fbits(B), k < 503 ? " \\" : "");
  }
  printf(
      "// ErfTableHA: k = 0..1007, {m << 26 | bits(lo 2^-120), bits(64 exp(-(k/256)^2))}\n"
      "#define QUILLON_ERF_TABLE_HA \\\n");
  for (int k = 0; k < 1008; ++k) {
    mpfr_set_si(r, k, MPFR_RNDN);
    mpfr_div_2ui(r, r, 8, MPFR_RNDN);
    mpfr_erf(v, r, MPFR_RNDN);
    float lo = k < 4 ? 0.0f : mpfr_get_flt(v, MPFR_RNDZ);
    uint32_t m = 0;
    if (k >= 4) {
      mpfr_sub_d(w, v, (double)lo, MPFR_RNDN);
      mpfr_div_d(w, w, (double)lo, MPFR_RNDN);
      mpfr_mul_2ui(w, w, 29, MPFR_RNDN);
      mpfr_floor(w, w);
      m = (uint32_t)mpfr_get_ui(w, MPFR_RNDN);
      Check(m < 64, "m in 6 bits", k, m);
    }
    const uint32_t low = fbits(ldexpf(lo, -120));
    Check(low < (1u << 26), "lo in 26 bits", k, lo);
    mpfr_sqr(w, r, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    mpfr_exp(w, w, MPFR_RNDN);
    mpfr_mul_2ui(w, w, 6, MPFR_RNDN);
    const float B = k < 4 ? 64.0f : mpfr_get_flt(w, MPFR_RNDN); /* the first rows: r' = 0 in the kernels */
    printf("  {0x%08Xu, 0x%08Xu},%s\n", m << 26 | low, fbits(B), k < 1007 ? " \\" : "");
  }
  mpfr_clears(r, v, w, (mpfr_ptr)0);
  return 0;
}
