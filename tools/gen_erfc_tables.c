/* Writes the constant tables of the complementary error function kernels (vecmath/erf/erfc_tables.inc), computed
   and fitted with MPFR references, and checks the error of every row (exits 1 when a bound fails). Every
   transcendental value comes from MPFR and everything else is plain IEEE arithmetic, so the output is the same on
   every x86-64 processor.
     cc -O2 -o gen_erfc_tables tools/gen_erfc_tables.c -lmpfr -lgmp -lm
     ./gen_erfc_tables > vecmath/erf/erfc_tables.inc
   Tables (g(a) = erfc(a) exp(a^2)):
     ErfcExpTable    j = 0..127: 2^(j/128), nearest doubles
     ErfcTableDeg6   23 rows {c0 .. c6, x_r}: g on row 0 [0, 0.25) and the quarter-octaves of [0.25, 12) as a degree-6
                     polynomial in t = a - x_r (x_r the row's left end); rows 0 and 22 ([10, 12)) are fixed
                     coefficient sets (kDeg6Given), the others least squares of the relative error at 48 Chebyshev
                     nodes
     ErfcTableCubic  150 rows {c0 .. c3}: g on row 0 [0, 0.015625) and the sixteenth-octaves of [0.015625, 10.5) as a
                     cubic in a; rows 0 and 149 ([10, 10.5)) fixed (kCubicGiven), the others fitted likewise
     ErfcTableLA     k = 0..644, r = k/64: {2^48 erfc r, 2^48 (2/sqrt pi) exp(-r^2)}, nearest singles; k = 644 {0, 0}
     ErfcTableHA     k = 0..643, r = k/64: word 1 A = 2^64 erfc r truncated to single; word 2 = m << 26 | (bits(B) -
                     exponent field of A), B = 2^64 (2/sqrt pi) exp(-r^2) nearest, m = round((2^64 erfc r - A) /
                     (B 2^-29)); k = 643 {0, 0}
     ErfcTableA11    k = 0..322, r = k/32: as ErfcTableLA; k = 322 {0, 0}
     ErfcSpecialTable the element routine's table: 14 rows of 23 doubles {-c_e, a0 .. a5 as {high, low} pairs, a6 ..
                     a15} for e = floor(log2((1 + a)^4)) = 0 .. 13, a polynomial in t = a - c_e of erfc(a) (e < 6) or
                     erfc(a) exp(a^2) (e >= 6) on [2^(e/4) - 1, 2^((e+1)/4) - 1) (the top row up to 10.0542),
                     interpolated at 40 Chebyshev nodes by least squares in MPFR and checked against MPFR with the
                     rounded coefficients; then the five coefficients of the exponential's correction polynomial
                     (v^2 .. v^6) and the 64 pairs {high, low} of 2^(j/64) */
#include "common/generator.h"

/* The rows that are given rather than fitted, each decimal rounded to the nearest double: ErfcTableDeg6 rows 0
   ([0, 0.25)) and 22 ([10, 12)) with their x_r, ErfcTableCubic rows 0 ([0, 0.015625)) and 149 ([10, 10.5)). */
static const double kDeg6Given[2][8] = {
    {0.9999999996, -1.128378993, 0.9999888977, -0.7519854042, 0.4968991642, -0.2820735081, 0.1073670105, 0},
    {0.0561409927, -0.005559310274, 0.0005478548336, -5.368969e-05, 5.175152951e-06, -4.542073667e-07,
     2.623852001e-08, 10}};
static const double kCubicGiven[2][4] = {{1, -1.1283791671, 1, -0.752252778064},
                                         {0.219692487712, -0.0324683097373, 0.00214304829966, -5.31732275608e-05}};

/* 2^(e/4), correctly rounded to double */
static double Exp2Quarter(int e) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_si(v, e, MPFR_RNDN);
  mpfr_div_2ui(v, v, 2, MPFR_RNDN);
  mpfr_exp2(v, v, MPFR_RNDN);
  const double r = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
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
      CheckBound(fbits(A) >= 0x00800000u, "normal table value", k, A);
    }
    printf("  {0x%08Xu, 0x%08Xu},%s\n", fbits(A), fbits(B), k < count - 1 ? " \\" : "");
  }
  mpfr_clears(r, v, w, (mpfr_ptr)0);
}

/* ErfcSpecialTable */
#define SP_PREC 320
#define SP_NODES 40
static const double kCentre[14] = {0.125, 0.3125, 0.625, 1.25, 1.5, 1.5, 2.5, 3, 3, 5, 6, 6, 10, 12};

/* f_e(a): erfc(a) below row 6, erfc(a) exp(a^2) from it */
static void SpecialTarget(mpfr_t out, const mpfr_t a, int e) {
  mpfr_t w;
  mpfr_init2(w, SP_PREC);
  mpfr_erfc(out, a, MPFR_RNDN);
  if (e >= 6) {
    mpfr_sqr(w, a, MPFR_RNDN);
    mpfr_exp(w, w, MPFR_RNDN);
    mpfr_mul(out, out, w, MPFR_RNDN);
  }
  mpfr_clear(w);
}

/* Row e: coefficients of powers of t = a - c_e (16 of them) by least squares of the relative error at Chebyshev
   nodes of [lo, hi], solved by normal equations in MPFR */
static void SpecialFit(int e, double lo, double hi, mpfr_t* coef) {
  enum { N = 16 };
  mpfr_t M[N][N + 1], a, t, f, w, p[2 * N], s;
  for (int r = 0; r < N; ++r)
    for (int q = 0; q <= N; ++q) mpfr_init2(M[r][q], SP_PREC), mpfr_set_zero(M[r][q], 1);
  for (int q = 0; q < 2 * N; ++q) mpfr_init2(p[q], SP_PREC);
  mpfr_inits2(SP_PREC, a, t, f, w, s, (mpfr_ptr)0);
  for (int i = 0; i < SP_NODES; ++i) {
    /* node in [lo, hi]: a = mid + half cos(pi (i + 0.5) / nodes) */
    mpfr_const_pi(a, MPFR_RNDN);
    mpfr_mul_d(a, a, (i + 0.5) / SP_NODES, MPFR_RNDN);
    mpfr_cos(a, a, MPFR_RNDN);
    mpfr_mul_d(a, a, 0.5 * (hi - lo), MPFR_RNDN);
    mpfr_add_d(a, a, 0.5 * (hi + lo), MPFR_RNDN);
    SpecialTarget(f, a, e);
    mpfr_sub_d(t, a, kCentre[e], MPFR_RNDN);
    mpfr_ui_div(w, 1, f, MPFR_RNDN); /* relative weight: rows scaled by 1/f */
    mpfr_set(p[0], w, MPFR_RNDN);
    for (int q = 1; q < N; ++q) mpfr_mul(p[q], p[q - 1], t, MPFR_RNDN);
    for (int r = 0; r < N; ++r) {
      for (int q = 0; q < N; ++q) {
        mpfr_mul(s, p[r], p[q], MPFR_RNDN);
        mpfr_add(M[r][q], M[r][q], s, MPFR_RNDN);
      }
      mpfr_mul(s, p[r], f, MPFR_RNDN);
      mpfr_mul(s, s, w, MPFR_RNDN);
      mpfr_add(M[r][N], M[r][N], s, MPFR_RNDN);
    }
  }
  for (int r = 0; r < N; ++r) {
    for (int q = r + 1; q < N; ++q) {
      mpfr_div(s, M[q][r], M[r][r], MPFR_RNDN);
      for (int k = r; k <= N; ++k) {
        mpfr_mul(w, s, M[r][k], MPFR_RNDN);
        mpfr_sub(M[q][k], M[q][k], w, MPFR_RNDN);
      }
    }
  }
  for (int r = N - 1; r >= 0; --r) {
    mpfr_set(s, M[r][N], MPFR_RNDN);
    for (int k = r + 1; k < N; ++k) {
      mpfr_mul(w, M[r][k], coef[k], MPFR_RNDN);
      mpfr_sub(s, s, w, MPFR_RNDN);
    }
    mpfr_div(coef[r], s, M[r][r], MPFR_RNDN);
  }
  for (int r = 0; r < N; ++r)
    for (int q = 0; q <= N; ++q) mpfr_clear(M[r][q]);
  for (int q = 0; q < 2 * N; ++q) mpfr_clear(p[q]);
  mpfr_clears(a, t, f, w, s, (mpfr_ptr)0);
}

static void SpecialTable(void) {
  static double rows[14][23];
  mpfr_t coef[16], a, t, f, r, c;
  for (int k = 0; k < 16; ++k) mpfr_init2(coef[k], SP_PREC);
  mpfr_inits2(SP_PREC, a, t, f, r, c, (mpfr_ptr)0);
  for (int e = 0; e < 14; ++e) {
    /* the row's interval, widened a little for the rounding of (1 + a)^4 at its ends */
    double lo = e ? Exp2Quarter(e) - 1 : 0.0, hi = Exp2Quarter(e + 1) - 1;
    if (e == 13) hi = 10.0542;
    lo *= 1 - 0x1p-20;
    hi *= 1 + 0x1p-20;
    SpecialFit(e, lo, hi, coef);
    rows[e][0] = -kCentre[e];
    for (int k = 0; k < 16; ++k) {
      const double h = mpfr_get_d(coef[k], MPFR_RNDN);
      if (k < 6) {
        mpfr_sub_d(c, coef[k], h, MPFR_RNDN);
        rows[e][1 + 2 * k] = h;
        rows[e][2 + 2 * k] = mpfr_get_d(c, MPFR_RNDN);
      } else {
        rows[e][7 + k] = h;
      }
    }
    /* the bound: the polynomial with the stored coefficients against MPFR at 4000 points across the interval */
    double worst = 0;
    for (int i = 0; i <= 4000; ++i) {
      mpfr_set_d(a, lo + (hi - lo) * i / 4000, MPFR_RNDN);
      mpfr_sub_d(t, a, kCentre[e], MPFR_RNDN);
      mpfr_set_d(r, rows[e][22], MPFR_RNDN);
      for (int k = 14; k >= 0; --k) {
        mpfr_mul(r, r, t, MPFR_RNDN);
        if (k < 6) {
          mpfr_add_d(r, r, rows[e][1 + 2 * k], MPFR_RNDN);
          mpfr_add_d(r, r, rows[e][2 + 2 * k], MPFR_RNDN);
        } else {
          mpfr_add_d(r, r, rows[e][7 + k], MPFR_RNDN);
        }
      }
      SpecialTarget(f, a, e);
      mpfr_div(r, r, f, MPFR_RNDN);
      mpfr_sub_ui(r, r, 1, MPFR_RNDN);
      worst = fmax(worst, fabs(mpfr_get_d(r, MPFR_RNDN)));
    }
    int worstExp;
    frexp(worst, &worstExp);
    fprintf(stderr, "ErfcSpecialTable row %2d [%.6f, %.6f]: relative error %.3g (below 2^%d)\n", e, lo, hi, worst,
            worstExp);
    CheckBound(worst < 0x1p-60, "special row within 2^-60", e, worst);
  }
  printf("// ErfcSpecialTable: rows 0..13 {-c_e, a0 .. a5 as {high, low}, a6 .. a15}, the coefficients of v^2 .. v^6,\n"
         "// then 2^(j/64) as {high, low} for j = 0..63 (bits)\n#define QUILLON_ERFC_SPECIAL_TABLE \\\n");
  printf("  {");
  for (int e = 0; e < 14; ++e) {
    printf("%s{", e ? "   " : "{");
    for (int k = 0; k < 23; ++k) {
      printf("0x%016llXull%s", (unsigned long long)dbits(rows[e][k]), k < 22 ? "," : "");
      if (k == 6 || k == 12 || k == 17) printf(" \\\n     ");
    }
    printf("}%s \\\n", e < 13 ? "," : "},");
  }
  {
    static const double kPoly[5] = {0.5, 0.1666666666665788, 0.04166666666677052, 0.008333341995140497,
                                    0.0013888870459233254};
    printf("   {");
    for (int k = 0; k < 5; ++k) printf("0x%016llXull%s", (unsigned long long)dbits(kPoly[k]), k < 4 ? ", " : "");
    printf("}, \\\n   {");
  }
  for (int j = 0; j < 64; ++j) {
    mpfr_set_si(a, j, MPFR_RNDN);
    mpfr_div_2ui(a, a, 6, MPFR_RNDN);
    mpfr_exp2(a, a, MPFR_RNDN);
    const double h = mpfr_get_d(a, MPFR_RNDN);
    mpfr_sub_d(a, a, h, MPFR_RNDN);
    printf("{0x%016llXull, 0x%016llXull}%s", (unsigned long long)dbits(h),
           (unsigned long long)dbits(mpfr_get_d(a, MPFR_RNDN)), j < 63 ? "," : "}}\n");
    if (j % 2 == 1 && j < 63) printf(" \\\n    ");
  }
  for (int k = 0; k < 16; ++k) mpfr_clear(coef[k]);
  mpfr_clears(a, t, f, r, c, (mpfr_ptr)0);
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
    if (row == 0 || row == 22) {
      memcpy(deg6[row], kDeg6Given[row ? 1 : 0], sizeof deg6[row]);
    } else {
      FitRelative(G, 7, a0, a1, a0, deg6[row]);
      deg6[row][7] = a0;
    }
    const double err = RowErrorRelative(G, 7, deg6[row], a0, a1, a0);
    CheckBound(err < 0x1p-27, "degree-6 row within 2^-27", row, err);
  }
  for (int row = 0; row < 150; ++row) {
    const int E = -6 + (row - 1) / 16, q = (row - 1) % 16;
    const double a0 = row ? ldexp(1 + q / 16.0, E) : 0.0, a1 = row ? ldexp(1 + (q + 1) / 16.0, E) : 0.015625;
    if (row == 0 || row == 149)
      memcpy(cubic[row], kCubicGiven[row ? 1 : 0], sizeof cubic[row]);
    else
      FitRelative(G, 4, a0, a1, 0.0, cubic[row]);
    /* the kernel reads the top row only up to 10.0542 (larger |x| take the element path) */
    const double err = RowErrorRelative(G, 4, cubic[row], a0, row == 149 ? 10.0542 : a1, 0.0);
    CheckBound(err < 0x1p-22, "cubic row within 2^-22", row, err);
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
      CheckBound(m >= 0 && m < 64, "m in 6 bits", k, (double)m);
      const uint32_t diff = fbits(B) - (fbits(A) & 0x7F800000u);
      CheckBound(diff < (1u << 26), "B above A by less than 8 octaves", k, B);
      w1 = fbits(A);
      w2 = (uint32_t)m << 26 | diff;
    }
    printf("  {0x%08Xu, 0x%08Xu},%s\n", w1, w2, k < 643 ? " \\" : "");
  }
  mpfr_clears(r, v, w, e, (mpfr_ptr)0);
  SpecialTable();
  return 0;
}
