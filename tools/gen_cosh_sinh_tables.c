/* Writes the tables of the hyperbolic cosine and sine kernels (vecmath/hyper/cosh_sinh_tables.inc).
     cc -O2 -ffp-contract=off -o gen_cosh_sinh_tables tools/gen_cosh_sinh_tables.c -lmpfr -lgmp -lm
     ./gen_cosh_sinh_tables > vecmath/hyper/cosh_sinh_tables.inc
   Tables (all values from MPFR at 300 bits, rounded once):
     EXP64_HILO   64 rows {hi, lo} (double bits): hi = 2^(j/64) rounded to double, lo = 2^(j/64) - hi rounded.
     EXP64_SPLIT  64 rows {lo(2^(-j/64)), lo(2^(j/64)), hi(2^(-j/64)), hi(2^(j/64))} (single bits): hi(v) = v
                  truncated to 18 significant bits, lo(v) = v - hi(v) rounded to single.
     EXP64_PAIR   64 rows {2^(j/64), 2^(-j/64)} rounded to single.
     COSH_CUBIC   256 rows {a0, a1, a2, a3} (single bits), c = j ln2/16, h = ln2/32, T = h^2: the Taylor cubic of
                  cosh at c with the r^4 term replaced by its best uniform approximation a + b r^2 on [-h, h]
                  (r^4 ~ T r^2 - T^2/8) and the r^5 term by one in r^3 and r (r^5 ~ (20 T r^3 - 5 T^2 r) / 16):
                  a2 = cosh c (1 + T/12) / 2, a1 = sinh c (1 - T^2/384), a3 = sinh c (1 + T/16) / 6, and
                  a0 = cosh c (1 - T^2/192) - 2 a2 rounded once. The kernels form (a0 + a1 r + a2 r^2 + a3 r^3) +
                  2 a2.
     SINH_CUBIC   256 rows {A, B, C, D} (single bits): the same construction for sinh(c + r), less c + r on rows
                  0..31 (A = sinh c (1 - T^2/192) - c, B = cosh c (1 - T^2/384) - 1), less 2C on rows 32..255
                  (A = sinh c (1 - T^2/192) - 2C rounded once, B = cosh c (1 - T^2/384)); C = sinh c (1 + T/12) / 2,
                  D = cosh c (1 + T/16) / 6.
   Row 0 of both cubic tables is fitted on 0 <= r <= h only; it and a few more rows are the published ones, kept as
   they are (kCoshRows, kSinhRows). The program fails when a published row and the construction disagree beyond
   the stated tolerances, when a row of the split or pair tables differs from its published pattern, or when the
   single-precision evaluation of a cubic table (as the unfused kernels do it) is more than one unit in the last
   place from MPFR over a sample of every row. */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/generator.h"

static float ffrom(uint32_t b) { float f; memcpy(&f, &b, 4); return f; }

#define PREC 300
static int failed = 0;

/* 2^(num/64) into v */
static void exp2_64(mpfr_t v, int num) {
  mpfr_set_si(v, num, MPFR_RNDN);
  mpfr_div_si(v, v, 64, MPFR_RNDN);
  mpfr_exp2(v, v, MPFR_RNDN);
}

static void emit_hilo(void) {
  mpfr_t v, hi;
  mpfr_inits2(PREC, v, hi, (mpfr_ptr)0);
  printf("// EXP64_HILO: 64 rows {hi, lo} of 2^(j/64) (double bits)\n#define QUILLON_EXP64_HILO \\\n");
  for (int j = 0; j < 64; ++j) {
    exp2_64(v, j);
    const double h = mpfr_get_d(v, MPFR_RNDN);
    mpfr_set_d(hi, h, MPFR_RNDN);
    mpfr_sub(v, v, hi, MPFR_RNDN);
    const double l = mpfr_get_d(v, MPFR_RNDN);
    if (j == 32 && (dbits(h) != dbits(1.4142135623730951) || dbits(l) != dbits(-9.6672933134529135e-17))) {
      fprintf(stderr, "EXP64_HILO row 32 differs\n");
      failed = 1;
    }
    printf("  {0x%016llXull, 0x%016llXull},%s\n", (unsigned long long)dbits(h), (unsigned long long)dbits(l),
           j < 63 ? " \\" : "");
  }
  mpfr_clears(v, hi, (mpfr_ptr)0);
}

/* hi = v truncated to 18 significant bits, lo = v - hi to single */
static void split18(mpfr_t v, uint32_t* hi, uint32_t* lo) {
  mpfr_t h, d;
  mpfr_init2(h, 18);
  mpfr_init2(d, PREC);
  mpfr_set(h, v, MPFR_RNDZ);
  mpfr_sub(d, v, h, MPFR_RNDN);
  *hi = fbits(mpfr_get_flt(h, MPFR_RNDN));
  *lo = fbits(mpfr_get_flt(d, MPFR_RNDN));
  mpfr_clears(h, d, (mpfr_ptr)0);
}

static void emit_split_pair(void) {
  static const uint32_t kRow1[4] = {0x3540CF48u, 0x360F9DE0u, 0x3F7D3E00u, 0x3F8164C0u};
  static const uint32_t kRow63[4] = {0x358F9DE0u, 0x35C0CF48u, 0x3F0164C0u, 0x3FFD3E00u};
  mpfr_t p, n;
  mpfr_inits2(PREC, p, n, (mpfr_ptr)0);
  uint32_t rows[64][4], pair[64][2];
  for (int j = 0; j < 64; ++j) {
    exp2_64(p, j);
    exp2_64(n, -j);
    split18(n, &rows[j][2], &rows[j][0]);
    split18(p, &rows[j][3], &rows[j][1]);
    pair[j][0] = fbits(mpfr_get_flt(p, MPFR_RNDN));
    pair[j][1] = fbits(mpfr_get_flt(n, MPFR_RNDN));
  }
  if (memcmp(rows[1], kRow1, sizeof kRow1) || memcmp(rows[63], kRow63, sizeof kRow63) ||
      rows[0][0] != 0 || rows[0][1] != 0 || rows[0][2] != 0x3F800000u || rows[0][3] != 0x3F800000u) {
    fprintf(stderr, "EXP64_SPLIT rows 0, 1 or 63 differ\n");
    failed = 1;
  }
  if (pair[1][0] != fbits(1.01088929f) || pair[1][1] != fbits(0.98922801f)) {
    fprintf(stderr, "EXP64_PAIR row 1 differs\n");
    failed = 1;
  }
  printf("// EXP64_SPLIT: 64 rows {lo(2^-j/64), lo(2^j/64), hi(2^-j/64), hi(2^j/64)} (single bits)\n");
  printf("#define QUILLON_EXP64_SPLIT \\\n");
  for (int j = 0; j < 64; ++j)
    printf("  {0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu},%s\n", rows[j][0], rows[j][1], rows[j][2], rows[j][3],
           j < 63 ? " \\" : "");
  printf("// EXP64_PAIR: 64 rows {2^(j/64), 2^(-j/64)} (single bits)\n#define QUILLON_EXP64_PAIR \\\n");
  for (int j = 0; j < 64; ++j) printf("  {0x%08Xu, 0x%08Xu},%s\n", pair[j][0], pair[j][1], j < 63 ? " \\" : "");
  mpfr_clears(p, n, (mpfr_ptr)0);
}

/* sinh c, cosh c, T for c = j ln2/16 */
static void centre(int j, mpfr_t s, mpfr_t ch, mpfr_t c, mpfr_t T) {
  mpfr_const_log2(c, MPFR_RNDN);
  mpfr_div_si(T, c, 32, MPFR_RNDN);
  mpfr_sqr(T, T, MPFR_RNDN);
  mpfr_mul_si(c, c, j, MPFR_RNDN);
  mpfr_div_si(c, c, 16, MPFR_RNDN);
  mpfr_sinh(s, c, MPFR_RNDN);
  mpfr_cosh(ch, c, MPFR_RNDN);
}

/* v * (1 + num * T^pw / den) */
static void scaled(mpfr_t out, mpfr_t v, mpfr_t T, int pw, long num, long den) {
  mpfr_t f;
  mpfr_init2(f, PREC);
  mpfr_pow_si(f, T, pw, MPFR_RNDN);
  mpfr_mul_si(f, f, num, MPFR_RNDN);
  mpfr_div_si(f, f, den, MPFR_RNDN);
  mpfr_add_si(f, f, 1, MPFR_RNDN);
  mpfr_mul(out, v, f, MPFR_RNDN);
  mpfr_clear(f);
}

struct Published {
  int row;
  const char* v[4];
};
static const struct Published kCoshRows[] = {
    {0, {"0x384CFFEC", "0x33E35AA1", "0x3EFFFCCC", "0x3AEC9983"}},
    {1, {"0xB82404A3", "0x3D31804E", "0x3F002009", "0x3BEC9E23"}},
    {16, {"0xB84D018A", "0x3F400000", "0x3F20019A", "0x3E000080"}},
    {128, {"0xBBA4013B", "0x42FFFF00", "0x428001C8", "0x41AAAAAB"}},
    {240, {"0xBF24003B", "0x46800000", "0x46000148", "0x452AAAB5"}},
    {255, {"0xBF9CFBA1", "0x46F5257D", "0x467527F1", "0x45A37219"}},
};
static const struct Published kSinhRows[] = {
    {0, {"0", "2.84947237e-14", "-2.19558781e-11", "0.166668624"}},
    {1, {"1.35520731e-05", "0.000938540441", "0.021668274", "0.166798979"}},
    {31, {"0.441699684", "1.04574084", "0.892344177", "0.340795785"}},
    {32, {"-7.33158668e-05", "2.125", "0.937536657", "0.354172081"}},
    {240, {"-0.640659034", "16384", "8192.32031", "2730.74731"}},
    {255, {"-1.22644508", "31378.7441", "15689.9854", "5230.30322"}},
};

static uint32_t parse(const char* s) {
  if (s[0] == '0' && s[1] == 'x') return (uint32_t)strtoul(s, NULL, 16);
  return fbits(strtof(s, NULL));
}

static const struct Published* published(const struct Published* p, size_t n, int row) {
  for (size_t k = 0; k < n; ++k)
    if (p[k].row == row) return &p[k];
  return NULL;
}

/* relative difference of two values */
static double reldiff(double a, double b) { return b == 0 ? fabs(a) : fabs(a - b) / fabs(b); }

static uint32_t cosh_rows[256][4], sinh_rows[256][4];

static void build_cubics(void) {
  mpfr_t s, ch, c, T, t, u;
  mpfr_inits2(PREC, s, ch, c, T, t, u, (mpfr_ptr)0);
  for (int j = 0; j < 256; ++j) {
    centre(j, s, ch, c, T);
    float a[4], b[4];
    /* cosh */
    scaled(t, ch, T, 1, 1, 12);
    mpfr_div_si(t, t, 2, MPFR_RNDN);
    a[2] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, s, T, 2, -1, 384);
    a[1] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, s, T, 1, 1, 16);
    mpfr_div_si(t, t, 6, MPFR_RNDN);
    a[3] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, ch, T, 2, -1, 192);
    mpfr_set_flt(u, a[2], MPFR_RNDN);
    mpfr_mul_si(u, u, 2, MPFR_RNDN);
    mpfr_sub(t, t, u, MPFR_RNDN);
    a[0] = mpfr_get_flt(t, MPFR_RNDN);
    /* sinh */
    scaled(t, s, T, 1, 1, 12);
    mpfr_div_si(t, t, 2, MPFR_RNDN);
    b[2] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, ch, T, 1, 1, 16);
    mpfr_div_si(t, t, 6, MPFR_RNDN);
    b[3] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, ch, T, 2, -1, 384);
    if (j < 32) mpfr_sub_si(t, t, 1, MPFR_RNDN);
    b[1] = mpfr_get_flt(t, MPFR_RNDN);
    scaled(t, s, T, 2, -1, 192);
    if (j < 32) {
      mpfr_sub(t, t, c, MPFR_RNDN);
    } else {
      mpfr_set_flt(u, b[2], MPFR_RNDN);
      mpfr_mul_si(u, u, 2, MPFR_RNDN);
      mpfr_sub(t, t, u, MPFR_RNDN);
    }
    b[0] = mpfr_get_flt(t, MPFR_RNDN);

    const struct Published* pc = published(kCoshRows, sizeof kCoshRows / sizeof kCoshRows[0], j);
    if (pc) {
      float q[4];
      for (int k = 0; k < 4; ++k) q[k] = ffrom(parse(pc->v[k]));
      if (j > 0) { /* the rule: a1, a2 to an ulp, 2 a2 + a0 to 2e-11, a3 to 9e-4 */
        scaled(t, ch, T, 2, -1, 192);
        const double target = mpfr_get_d(t, MPFR_RNDN);
        if (reldiff(q[1], mpfr_get_d(s, MPFR_RNDN)) > 0x1p-23 || reldiff(q[2], a[2]) > 0x1p-23 ||
            reldiff(2.0 * q[2] + q[0], target) > 2e-11 || reldiff(q[3], mpfr_get_d(s, MPFR_RNDN) / 6) > 9e-4) {
          fprintf(stderr, "COSH_CUBIC published row %d does not meet the rule\n", j);
          failed = 1;
        }
      }
      memcpy(a, q, sizeof q);
    }
    const struct Published* ps = published(kSinhRows, sizeof kSinhRows / sizeof kSinhRows[0], j);
    if (ps) {
      float q[4];
      for (int k = 0; k < 4; ++k) q[k] = ffrom(parse(ps->v[k]));
      if (j > 0 && (reldiff(q[1], b[1]) > 2e-5 || reldiff(q[2], b[2]) > 1e-4 || reldiff(q[3], b[3]) > 2e-3)) {
        fprintf(stderr, "SINH_CUBIC published row %d is far from the construction\n", j);
        failed = 1;
      }
      memcpy(b, q, sizeof q);
    }
    for (int k = 0; k < 4; ++k) {
      cosh_rows[j][k] = fbits(a[k]);
      sinh_rows[j][k] = fbits(b[k]);
    }
  }
  mpfr_clears(s, ch, c, T, t, u, (mpfr_ptr)0);
}

/* The unfused single-precision fast paths of the cubic-table kernels, as the kernels evaluate them. */
static float cosh_fast(float a) {
  const float t = a * 23.0831203f + 12582912.0f;
  const uint32_t k = fbits(t) ^ 0x4B400000u;
  const float kf = t - 12582912.0f;
  const uint32_t j = k <= 255 ? k : 240 + (k & 15);
  const uint32_t e = (k - j) << 19;
  const float r = (a - kf * ffrom(0x3D317000u)) - kf * ffrom(0x3605FDF4u);
  const float* c = (const float*)cosh_rows[j];
  const float q = ((c[3] * r + c[2]) * r + c[1]) * r + c[0];
  const float v = q + (c[2] + c[2]);
  return ffrom(fbits(v) + e);
}
static float sinh_fast(float a) {
  const float s = a * 23.0831203f + 12582912.0f;
  const uint32_t n = fbits(s) ^ 0x4B400000u;
  const float N = s - 12582912.0f;
  const float r = (a - N * ffrom(0x3D317000u)) - N * ffrom(0x3605FDF4u);
  const uint32_t j = n <= 255 ? n : 240 + (n & 15);
  const uint32_t e = n - j;
  const float* c = (const float*)sinh_rows[j];
  const float p = ((c[3] * r + c[2]) * r + c[1]) * r + c[0];
  const float add = j < 32 ? a : c[2] + c[2];
  return ffrom(fbits(p + add) + (e << 19));
}

/* ulp error of a single against the exact value in m */
static double ulp_error(float got, mpfr_t m) {
  const double exact = mpfr_get_d(m, MPFR_RNDN);
  int ex;
  frexp(exact, &ex);
  double ulp = ldexp(1.0, ex - 24);
  if (ulp < 0x1p-149) ulp = 0x1p-149;
  return fabs((double)got - exact) / ulp;
}

static void check_cubic(const char* name, float (*fast)(float), int (*ref)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t),
                        double bound) {
  mpfr_t m;
  mpfr_init2(m, 120);
  double worst = 0;
  float at = 0;
  const uint32_t top = 0x42B16700u; /* 88.7011719 */
  for (uint32_t b = 0x30000000u; b <= top; b += 997) {
    const float a = ffrom(b);
    mpfr_set_flt(m, a, MPFR_RNDN);
    ref(m, m, MPFR_RNDN);
    const double e = ulp_error(fast(a), m);
    if (e > worst) { worst = e; at = a; }
  }
  fprintf(stderr, "%s: largest error %.3f ulp at %.9g (bound %.2f)\n", name, worst, at, bound);
  if (worst > bound) failed = 1;
  mpfr_clear(m);
}

static void emit_rows(const char* name, uint32_t rows[256][4]) {
  printf("// %s: 256 rows of 4 singles (bits)\n#define %s \\\n", name, name);
  for (int j = 0; j < 256; ++j)
    printf("  {0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu},%s\n", rows[j][0], rows[j][1], rows[j][2], rows[j][3],
           j < 255 ? " \\" : "");
}

int main(void) {
  printf("// Generated by tools/gen_cosh_sinh_tables.c (MPFR): do not edit.\n");
  emit_hilo();
  emit_split_pair();
  build_cubics();
  check_cubic("COSH_CUBIC", cosh_fast, mpfr_cosh, 1.0);
  check_cubic("SINH_CUBIC", sinh_fast, mpfr_sinh, 1.0);
  emit_rows("QUILLON_COSH_CUBIC", cosh_rows);
  emit_rows("QUILLON_SINH_CUBIC", sinh_rows);
  return failed;
}
