// The extended-precision real helpers behind the complex functions: range bounds of every path, special values and
// their NaN bits, the large-argument reduction (including [2^30, 2^34)), and accuracy against MPFR in units of the
// last place of the 64-bit significand. The helpers are level-independent scalar code; their paths are also driven
// through the exported 32fc functions at every level.
#include <bit>

#include "atan2_ext_model.h"
#include "cplx_reference.h"
#include "vecmath/complex/common/ext.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using LD = long double;
namespace ext = quillon::vecmath::ext;

constexpr uint16_t kX87Invalid = 0x01, kX87ZeroDiv = 0x04, kX87Overflow = 0x08, kX87Underflow = 0x10;

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |got - ref| in units of 2^-63 of the binade of ref (an ulp of the 64-bit significand).
double UlpErr(LD got, const mpfr_t ref) {
  if (mpfr_zero_p(ref)) return got == 0 ? 0 : 1e30;
  mpfr_t g, d;
  mpfr_inits2(320, g, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(g, got, MPFR_RNDN);
  mpfr_sub(d, g, ref, MPFR_RNDN);
  mpfr_mul_2si(d, d, 64 - mpfr_get_exp(ref), MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clears(g, d, static_cast<mpfr_ptr>(nullptr));
  return r;
}
double UlpErr(LD got, MpfrUnary f, LD x) {
  mpfr_t a, r;
  mpfr_inits2(320, a, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(a, x, MPFR_RNDN);
  f(r, a, MPFR_RNDN);
  const double e = UlpErr(got, r);
  mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  return e;
}

LD Sin(LD x) {
  LD r;
  return *ext::ownsSin_80f(&r, &x);
}
LD Cos(LD x) {
  LD r;
  return *ext::ownsCos_80f(&r, &x);
}
LD Exp(LD x) {
  LD r;
  return *ext::ownsExp_80f(&r, &x);
}
LD Sinh(LD x) {
  LD r;
  return *ext::ownsSinh_80f(&r, &x);
}
LD Cosh(LD x) {
  LD r;
  return *ext::ownsCosh_80f(&r, &x);
}
LD Ln(LD x) {
  LD r;
  return *ext::ownsLn_80f(&r, &x);
}
LD Log1p(LD x) {
  LD r;
  return *ext::ownsLog1p_80f(&r, &x);
}
LD Sqrt(LD x) {
  LD r;
  return *ext::ownsSqrt_80f(&r, &x);
}
LD Atan2(LD y, LD x) {
  LD r;
  return *ext::ownsAtan2_80f(&r, &y, &x);
}

// A value in [1, 2) with every significand bit random.
LD Frac(Rng& rng) {
  return 1.0L + static_cast<LD>(rng.Next()) * 0x1p-32L + static_cast<LD>(rng.Next()) * 0x1p-64L;
}

// Points around a bound: the bound itself, one ulp (64-bit) below and above, and a few values inside each side.
std::vector<LD> Around(LD b) {
  const LD u = std::ldexp(b, -63);
  return {b, b - u / 2, b + u, b * 0.999L, b * 1.001L, -b, -(b - u / 2)};
}

// ---- sine and cosine -------------------------------------------------------------------------------------------------

TEST(ComplexExtHelpers, SineCosineAtEveryRangeBound) {
  ScopedX87Word st;
  std::vector<LD> pts;
  for (LD b : {0x1p-75L, 0x1p-19L, 0x1p-11L, 0x1p-5L, 0x1p17L, 0x1p30L, 0.78539816339744830961L, 0x1p34L, 1.0e6L,
               0x1p62L, 3.4e38L, 1.0e300L}) {
    for (LD v : Around(b)) pts.push_back(v);
  }
  for (LD v : {0x1p-100L, 0x1p-16440L, 0x1.8p-16400L, 1.0L, 2.0L, 3.14159L, 1e3L, 710.0L, 12345.678L}) pts.push_back(v);
  for (LD x : pts) {
    LD s2, c2;
    ext::ownsSinCos_80f(&x, &s2, &c2);
    EXPECT_LE(UlpErr(Sin(x), mpfr_sin, x), 2.5) << static_cast<double>(x);
    EXPECT_LE(UlpErr(Cos(x), mpfr_cos, x), 2.5) << static_cast<double>(x);
    EXPECT_LE(UlpErr(s2, mpfr_sin, x), 2.5) << static_cast<double>(x);
    EXPECT_LE(UlpErr(c2, mpfr_cos, x), 2.5) << static_cast<double>(x);
  }
}

TEST(ComplexExtHelpers, SineCosineSpecialValues) {
  ScopedX87Word st;
  EXPECT_TRUE(SameExtendedBits(Cos(0.0L), 1.0L));
  EXPECT_TRUE(SameExtendedBits(Cos(-0.0L), 1.0L));
  EXPECT_TRUE(SameExtendedBits(Sin(-0.0L), -0.0L));
  EXPECT_TRUE(SameExtendedBits(Sin(0.0L), 0.0L));
  LD x = -0.0L, s, c;
  ext::ownsSinCos_80f(&x, &s, &c);
  EXPECT_TRUE(SameExtendedBits(s, -0.0L));
  EXPECT_TRUE(SameExtendedBits(c, 1.0L));
  // Tiny arguments: the argument itself (sine) and 1 (cosine), inexact.
  EXPECT_EQ(Sin(0x1p-80L), 0x1p-80L);
  EXPECT_EQ(Sin(-0x1p-16445L), -0x1p-16445L);
  EXPECT_EQ(Cos(0x1p-80L), 1.0L);
  for (LD inf : {static_cast<LD>(INFINITY), static_cast<LD>(-INFINITY)}) {
    ClearX87Flags();
    EXPECT_TRUE(IsDefaultExtendedNaN(Sin(inf)));
    EXPECT_TRUE(ReadX87Status() & kX87Invalid);
    EXPECT_TRUE(IsDefaultExtendedNaN(Cos(inf)));
    ext::ownsSinCos_80f(&inf, &s, &c);
    EXPECT_TRUE(IsDefaultExtendedNaN(s) && IsDefaultExtendedNaN(c));
  }
  const LD nan = ExtendedFromParts(0xC000000000001234ull, 0x7FFF);  // quiet, positive, payload 0x1234
  EXPECT_TRUE(SameExtendedBits(Sin(nan), nan));
  EXPECT_TRUE(SameExtendedBits(Cos(nan), nan));
  const LD snan = ExtendedFromParts(0x8000000000001234ull, 0xFFFF);  // signalling, negative: comes back quiet
  EXPECT_TRUE(SameExtendedBits(Sin(snan), ExtendedFromParts(0xC000000000001234ull, 0xFFFF)));
  // Just below pi/4: no reduction, the sine polynomial on x itself.
  const LD q = 0.785398163397448309L;
  EXPECT_LE(UlpErr(Sin(q), mpfr_sin, q), 2.5);
}

// The reduction: head + tail = x - k pi/4 with k even, |head + tail| <= pi/4, head a double of about 51 bits; the
// quadrant (n + 1) >> 1 agrees with k/2 modulo 4. Checked against MPFR across [2^30, 2^34), where the first table
// index is negative, and beyond.
TEST(ComplexExtHelpers, LargeReductionAgainstMpfr) {
  ScopedX87Word st;
  mpfr_t pi, x, t, k, r;
  mpfr_inits2(20000, pi, x, t, k, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  Rng rng(201);
  std::vector<LD> pts = {0x1p30L, 0x1p31L, 0x1.fffd7p33L, 0x1.fffffffffffffffep33L, 0x1p34L, 0x1.fffffep127L,
                         0x1.fffffffffffffp1023L, 2e9L, 6381956970095103.0L * 0x1p797L};
  for (int i = 0; i < (LightSweep() ? 60 : 1500); ++i) {
    const int e = 30 + static_cast<int>(rng.Next() % (i % 3 == 0 ? 4 : 994));
    pts.push_back(std::ldexp(Frac(rng), e));
  }
  for (LD v : pts) {
    LD scratch = v;
    double pair[2];
    const int n = ext::ownsTrigReduce_80f(&scratch, 0, pair);
    // Reference: K = the even integer nearest x 4/pi, r = x - K pi/4.
    mpfr_set_ld(x, v, MPFR_RNDN);
    mpfr_mul_ui(t, x, 4, MPFR_RNDN);
    mpfr_div(t, t, pi, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    mpfr_rint(k, t, MPFR_RNDN);
    mpfr_mul_2ui(k, k, 1, MPFR_RNDN);  // K
    mpfr_mul(r, k, pi, MPFR_RNDN);
    mpfr_div_2ui(r, r, 2, MPFR_RNDN);
    mpfr_sub(r, x, r, MPFR_RNDN);
    mpfr_fmod_ui(t, k, 8, MPFR_RNDN);
    const long kmod8 = mpfr_get_si(t, MPFR_RNDN);
    EXPECT_EQ(((n + (n & 1)) & 7), kmod8) << static_cast<double>(v);
    EXPECT_LE(std::fabs(pair[0] + pair[1]), 0.7853981634 + 1e-15);
    mpfr_sub_d(t, r, pair[0], MPFR_RNDN);
    mpfr_sub_d(t, t, pair[1], MPFR_RNDN);
    // Within a few extended ulps of the reduced value itself.
    EXPECT_LE(std::fabs(mpfr_get_d(t, MPFR_RNDN)), 0x1p-62 * std::fabs(mpfr_get_d(r, MPFR_RNDN)) + 0x1p-120)
        << static_cast<double>(v);
    EXPECT_TRUE(SameExtendedBits(scratch, v * 0x1p-217L));
    EXPECT_LE(UlpErr(Sin(v), mpfr_sin, v), 2.5) << static_cast<double>(v);
    EXPECT_LE(UlpErr(Cos(v), mpfr_cos, v), 2.5) << static_cast<double>(v);
  }
  mpfr_clears(pi, x, t, k, r, static_cast<mpfr_ptr>(nullptr));
}

// ---- exponential and hyperbolic functions ----------------------------------------------------------------------------

TEST(ComplexExtHelpers, ExponentialBoundsAndAccuracy) {
  ScopedX87Word st;
  const LD over = ExtendedFromParts(0xb17217f7d1cf79acull, 0x400c), under = -ExtendedFromParts(0xb220c44769c201e8ull, 0x400c);
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Exp(over), static_cast<LD>(INFINITY)));
  EXPECT_TRUE(ReadX87Status() & kX87Overflow);
  EXPECT_LT(Exp(over - std::ldexp(over, -63)), static_cast<LD>(INFINITY));
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Exp(under), 0.0L));
  EXPECT_TRUE(ReadX87Status() & kX87Underflow);
  // Extended denormal results, underflow signalled.
  for (LD x : {-11356.0L, -11380.0L, -11399.5L}) {
    ClearX87Flags();
    const LD v = Exp(x);
    EXPECT_TRUE(ReadX87Status() & kX87Underflow) << static_cast<double>(x);
    mpfr_t a, r;
    mpfr_inits2(320, a, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_exp(r, a, MPFR_RNDN);
    const LD want = mpfr_get_ld(r, MPFR_RNDN);  // on the extended denormal grid
    EXPECT_LE(std::fabs(v - want), 0x1p-16445L) << static_cast<double>(x);
    mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  }
  EXPECT_TRUE(SameExtendedBits(Exp(0.0L), 1.0L));
  EXPECT_TRUE(SameExtendedBits(Exp(-0.0L), 1.0L));
  EXPECT_TRUE(SameExtendedBits(Exp(static_cast<LD>(-INFINITY)), 0.0L));
  EXPECT_TRUE(SameExtendedBits(Exp(static_cast<LD>(INFINITY)), static_cast<LD>(INFINITY)));
  const LD nan = ExtendedFromParts(0xC000000000000777ull, 0xFFFF);
  EXPECT_TRUE(SameExtendedBits(Exp(nan), nan));
  std::vector<LD> pts;
  for (LD b : {0x1p-67L, 0x1p-26L, 0x1p-18L, 0x1p-11L, 0x1p-5L, 64.0L, 700.0L, 11000.0L}) {
    for (LD v : Around(b)) pts.push_back(v);
  }
  for (LD x : pts) EXPECT_LE(UlpErr(Exp(x), mpfr_exp, x), 1.5) << static_cast<double>(x);
}

TEST(ComplexExtHelpers, HyperbolicBoundsAndAccuracy) {
  ScopedX87Word st;
  std::vector<LD> pts;
  for (LD b : {0x1p-75L, 0x1p-18L, 0x1p-17L, 0x1p-11L, 0x1p-10L, 0x1p-5L, 0.5L, 26.166015625L, 700.0L, 11000.0L}) {
    for (LD v : Around(b)) pts.push_back(v);
  }
  // Arguments whose table index is -128 (N = 256 M + 128): the partner row 2^(128/256) lies past the table.
  for (int N : {384, 640, 1152, 6784}) pts.push_back(N * 0.693147180559945309417L / 256);
  for (LD x : pts) {
    LD sh, ch, a = x;
    ext::ownsSinhCosh_80f(&a, &sh, &ch);
    EXPECT_LE(UlpErr(sh, mpfr_sinh, x), 2.0) << static_cast<double>(x);
    EXPECT_LE(UlpErr(ch, mpfr_cosh, x), 2.0) << static_cast<double>(x);
    EXPECT_LE(UlpErr(Sinh(x), mpfr_sinh, x), 2.0) << static_cast<double>(x);
    EXPECT_LE(UlpErr(Cosh(x), mpfr_cosh, x), 2.0) << static_cast<double>(x);
  }
  const LD bound = ExtendedFromParts(0xb174ddc031aec0e9ull, 0x400c);  // 16385 ln 2 rounded: the largest finite argument
  EXPECT_LT(Cosh(bound), static_cast<LD>(INFINITY));
  const LD beyond = ExtendedFromParts(0xb174ddc031aec0eaull, 0x400c);
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Cosh(beyond), static_cast<LD>(INFINITY)));
  EXPECT_TRUE(ReadX87Status() & kX87Overflow);
  EXPECT_TRUE(SameExtendedBits(Sinh(-beyond), static_cast<LD>(-INFINITY)));
  EXPECT_TRUE(SameExtendedBits(Cosh(static_cast<LD>(-INFINITY)), static_cast<LD>(INFINITY)));
  EXPECT_TRUE(SameExtendedBits(Sinh(static_cast<LD>(-INFINITY)), static_cast<LD>(-INFINITY)));
  EXPECT_TRUE(SameExtendedBits(Sinh(-0.0L), -0.0L));
  EXPECT_TRUE(SameExtendedBits(Cosh(-0.0L), 1.0L));
  const LD nan = ExtendedFromParts(0xC000000000000777ull, 0xFFFF);
  EXPECT_TRUE(SameExtendedBits(Sinh(nan), nan));
  LD a = nan, sh, ch;
  ext::ownsSinhCosh_80f(&a, &sh, &ch);
  EXPECT_TRUE(SameExtendedBits(sh, nan));
  EXPECT_TRUE(std::isnan(ch));
}

// ---- logarithms ----------------------------------------------------------------------------------------------------

TEST(ComplexExtHelpers, LogarithmPathsAndSpecialValues) {
  ScopedX87Word st;
  EXPECT_TRUE(SameExtendedBits(Ln(1.0L), 0.0L));
  for (LD z : {0.0L, -0.0L}) {
    ClearX87Flags();
    EXPECT_TRUE(SameExtendedBits(Ln(z), static_cast<LD>(-INFINITY)));
    EXPECT_TRUE(ReadX87Status() & kX87ZeroDiv);
  }
  EXPECT_TRUE(IsDefaultExtendedNaN(Ln(-2.0L)));
  EXPECT_TRUE(IsDefaultExtendedNaN(Ln(static_cast<LD>(-INFINITY))));
  EXPECT_TRUE(SameExtendedBits(Ln(static_cast<LD>(INFINITY)), static_cast<LD>(INFINITY)));
  const LD nan = ExtendedFromParts(0xC000000000000777ull, 0xFFFF);
  EXPECT_TRUE(SameExtendedBits(Ln(nan), nan));
  // Around 1: the short polynomial, the degree-15 polynomial and the table path on each side of their bounds.
  const std::vector<LD> near = {1.0L - 0x1p-16L, 1.0L + 0x1p-15L - 0x1p-63L, 1.0L + 0x1p-15L, 0.96875L,
                                1.0625L, 1.0L + 0x1p-40L, 1.0L - 0x1p-64L};
  for (LD x : near) EXPECT_LE(UlpErr(Ln(x), mpfr_log, x), 2.0) << static_cast<double>(x);
  // Just outside: the table path, where E ln 2 and the table entry cancel to |ln x| ~ 0.03 (a few bits lost).
  for (LD x : {0.96875L - 0x1p-64L, 1.0625L + 0x1p-15L}) {
    EXPECT_LE(UlpErr(Ln(x), mpfr_log, x), 24.0) << static_cast<double>(x);
  }
  Rng rng(77);
  for (int i = 0; i < 400; ++i) {
    const LD x = std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 2100) - 1080);
    // The table path loses a few bits to cancellation just below 1 (E = -1): bounded relative to |ln x| >= 0.03.
    EXPECT_LE(UlpErr(Ln(x), mpfr_log, x), 24.0) << static_cast<double>(x);
  }
  // A denormal: the scaled normal's logarithm minus 75 ln 2.
  const LD d = 0x1.234p-16400L;
  EXPECT_LE(UlpErr(Ln(d), mpfr_log, d), 2.0);
}

// ln(h + t) of a head and a tail that h + t would round away: against MPFR on the exact sum, across binades, table
// rows and tails from far below an ulp of the head to a few thousandths of it; a zero tail gives ln h bit for bit.
TEST(ComplexExtHelpers, LogarithmOfHeadTailPair) {
  ScopedX87Word st;
  Rng rng(31);
  std::vector<std::pair<LD, LD>> pairs;
  for (int i = 0; i < 600; ++i) {
    // Heads at least 1.5 (as the inverse hyperbolic functions pass), the last rows below a power of two included.
    LD h = std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 130));
    if (i % 8 == 0) {
      h = std::ldexp(2.0L - static_cast<LD>(rng.Next() % 64) * 0x1p-63L, static_cast<int>(rng.Next() % 40));
    }
    if (h < 1.5L) h += 1.5L;
    const int k = 9 + static_cast<int>(rng.Next() % 62);  // |t| / h in [2^-71, 2^-9)
    const LD t = std::ldexp(h * (Frac(rng) - 1.0L), -k) * ((rng.Next() & 1) ? -1.0L : 1.0L);
    pairs.push_back({h, t});
  }
  for (LD h : {1.5L, 2.0L, 2.0L - 0x1p-63L, 3.0L, 0x1p38L, 0x1p60L + 1.0L}) {
    for (LD t : {0x1p-70L, -0x1p-70L, 0x1p-64L, h * 0x1p-12L, -h * 0x1p-12L}) pairs.push_back({h, t});
  }
  double worst = 0;
  mpfr_t a, b, r;
  mpfr_inits2(320, a, b, r, static_cast<mpfr_ptr>(nullptr));
  for (const auto& [h, t] : pairs) {
    mpfr_set_ld(a, h, MPFR_RNDN);
    mpfr_set_ld(b, t, MPFR_RNDN);
    mpfr_add(a, a, b, MPFR_RNDN);  // exact at 320 bits
    mpfr_log(r, a, MPFR_RNDN);
    const double e = UlpErr(ext::LnHeadTail(h, t), r);
    worst = std::max(worst, e);
    EXPECT_LE(e, 2.0) << static_cast<double>(h) << " + " << static_cast<double>(t);
    EXPECT_TRUE(SameExtendedBits(ext::LnHeadTail(h, 0.0L), Ln(h))) << static_cast<double>(h);
  }
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(ComplexExtHelpers, Log1pPathsAndSpecialValues) {
  ScopedX87Word st;
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Log1p(-1.0L), static_cast<LD>(-INFINITY)));
  EXPECT_TRUE(ReadX87Status() & kX87ZeroDiv);
  EXPECT_TRUE(IsDefaultExtendedNaN(Log1p(-1.5L)));
  EXPECT_TRUE(IsDefaultExtendedNaN(Log1p(static_cast<LD>(-INFINITY))));
  EXPECT_TRUE(SameExtendedBits(Log1p(0x1p-80L), 0x1p-80L));
  EXPECT_TRUE(SameExtendedBits(Log1p(-0.0L), -0.0L));
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Log1p(0x1p-16440L), 0x1p-16440L));
  EXPECT_TRUE(ReadX87Status() & kX87Underflow);
  std::vector<LD> pts = {0x1p74L, -0.5L, 0x1p32L, -0.5L + 0x1p-64L, 0x1p32L - 0x1p-32L, 0x1p74L - 0x1p10L};
  // 1 + x on a boundary between two table rows and one unit below it.
  for (int j : {1, 17, 128, 255}) {
    const LD x = j / 256.0L;
    for (LD v : {x, x - 0x1p-63L, 1.0L + 2 * x, 1.0L + 2 * x - 0x1p-62L}) pts.push_back(v);
  }
  for (LD b : {0x1p-75L, 0x1p-38L, 0x1p-25L, 0x1p-14L, 0x1p-4L}) {
    for (LD v : Around(b)) pts.push_back(v);
  }
  for (LD x : pts) EXPECT_LE(UlpErr(Log1p(x), mpfr_log1p, x), 12.0) << static_cast<double>(x);
}

// ---- square root, arc tangent, absolute values -----------------------------------------------------------------------

TEST(ComplexExtHelpers, SquareRoot) {
  ScopedX87Word st;
  EXPECT_TRUE(SameExtendedBits(Sqrt(-0.0L), -0.0L));
  EXPECT_TRUE(IsDefaultExtendedNaN(Sqrt(static_cast<LD>(-INFINITY))));
  EXPECT_TRUE(IsDefaultExtendedNaN(Sqrt(-0x1p-16400L)));
  EXPECT_TRUE(SameExtendedBits(Sqrt(4.0L), 2.0L));
  EXPECT_TRUE(SameExtendedBits(Sqrt(static_cast<LD>(INFINITY)), static_cast<LD>(INFINITY)));
  Rng rng(3);
  std::vector<LD> pts = {2.0L - 0x1p-62L, 2.0L, 0x1p-16445L, 0x1.8p-16440L, 0x1p-16382L, 1e4000L, 0.5L, 3.99999L};
  // Significands halfway between two table rows (ties go to the even row) and one unit either side, at even and odd
  // exponents, normal and denormal.
  for (int j : {0, 1, 2, 127, 254, 255}) {
    const LD tie = 1.0L + (2 * j + 1) / 512.0L;
    for (LD m : {tie - 0x1p-63L, tie, tie + 0x1p-63L}) {
      for (int e : {0, 1, -1001, 1024, -16390}) pts.push_back(std::ldexp(m, e));
    }
  }
  for (int i = 0; i < 400; ++i) {
    pts.push_back(std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 2200) - 1100));
  }
  for (LD x : pts) EXPECT_LE(UlpErr(Sqrt(x), mpfr_sqrt, x), 2.0) << static_cast<double>(x);
}

TEST(ComplexExtHelpers, Atan2EdgePairs) {
  ScopedX87Word st;
  const LD pi = ExtendedFromParts(0xc90fdaa22168c235ull, 0x4000), half = ExtendedFromParts(0xc90fdaa22168c235ull, 0x3fff),
           quarter = ExtendedFromParts(0xc90fdaa22168c235ull, 0x3ffe), three = ExtendedFromParts(0x96cbe3f9990e91a8ull, 0x4000);
  const LD inf = INFINITY;
  struct Case {
    LD y, x, want;
  };
  const Case exact[] = {
      {0.0L, -0.0L, pi},       {-0.0L, -0.0L, -pi},   {-0.0L, 0.0L, -0.0L},        {0.0L, 0x1p-16445L, 0.0L},
      {inf, -inf, three},      {-inf, inf, -quarter}, {inf, 5.0L, half},           {-3.0L, inf, -0.0L},
      {3.0L, -inf, pi},        {1.0L, -0x1p-100L, half}, {2.5L, 2.5L, quarter},    {-2.5L, -2.5L, -three},
      {0x1p-5000L, 0x1p5000L, 0x1p-10000L},             {0x1p-5000L, -0x1p5000L, pi}, {7.0L, 0.0L, half},
      {0x1p-8200L, 0x1p-8200L, quarter},                {-0x1p-9000L, -0x1p-9000L, -three},
  };
  for (const Case& c : exact) {
    EXPECT_TRUE(SameExtendedBits(Atan2(c.y, c.x), c.want)) << static_cast<double>(c.y) << " " << static_cast<double>(c.x);
  }
  ClearX87Flags();
  EXPECT_TRUE(SameExtendedBits(Atan2(0x1p-9000L, 0x1p9000L), 0.0L));
  EXPECT_TRUE(ReadX87Status() & kX87Underflow);
  const LD nan = ExtendedFromParts(0xC000000000000777ull, 0x7FFF);
  EXPECT_TRUE(std::isnan(Atan2(nan, 1.0L)));
  EXPECT_TRUE(std::isnan(Atan2(1.0L, nan)));
  // Pairs across the series and table paths of both cases, and their mirrors in every quadrant.
  mpfr_t a, b, r;
  mpfr_inits2(320, a, b, r, static_cast<mpfr_ptr>(nullptr));
  std::vector<std::pair<LD, LD>> pairs = {{1.0L, -0x1p-40L}, {1.0L, 0x1p-40L}, {1.0L, 0x1p-12L},  {1.0L, 0x1p-13L},
                                          {0x1p-13L, 1.0L},  {0x1p-12L, 1.0L}, {1.0L, 3.0L},      {3.0L, 1.0L},
                                          {1.0L, 0x1p75L},   {1.0L, 0x1p76L},  {0x1p76L, 1.0L},   {1e-300L, 3e-300L},
                                          {0.3L, 0.30001L},  {1.0L, 127.6L},   {5.0L, 5.0000001L}};
  Rng rng(99);
  for (int i = 0; i < 300; ++i) {
    pairs.push_back({std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 40) - 20),
                     std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 40) - 20)});
  }
  for (auto [y0, x0] : pairs) {
    for (int q = 0; q < 4; ++q) {
      const LD y = q & 1 ? -y0 : y0, x = q & 2 ? -x0 : x0;
      mpfr_set_ld(a, y, MPFR_RNDN);
      mpfr_set_ld(b, x, MPFR_RNDN);
      mpfr_atan2(r, a, b, MPFR_RNDN);
      EXPECT_LE(UlpErr(Atan2(y, x), r), 2.0) << static_cast<double>(y) << " " << static_cast<double>(x);
    }
  }
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

// The residual of the corrected reciprocal, m (K_hi + K_lo) + (m_lo K - 1) on the series path and
// D0 (K_hi + K_lo) + (K D1 - 1) on the table path, reaches the last bit: pairs where it does, on every path that
// forms it (case X series and table, x of either sign on the table path, case Y table), each with y negated too.
TEST(ComplexExtHelpers, Atan2ResidualGroupingRows) {
  ScopedX87Word st;
  struct Row {
    LD y, x;
    uint64_t sig;
    uint16_t se;
  };
  const Row rows[] = {
      // q = 2^-36 exactly: the residual leaves one ulp above 2^-36
      {0xc.187b8be1b324p+1L, 0xc.187b8be1b324p+37L, 0x8000000000000001ull, 0x3fdb},
      {0x1.c6af6f32e7edep+1L, 0x1.819ed2ed24df2p+30L, 0x96ecc58ff2c853bfull, 0x3fe2},    // series, d = 29
      {-0x1.abbd52acd0f6ap-31L, 0x1.b36aab130e8e4p-21L, 0xfb7c785644510d25ull, 0xbff4},  // table, x > 0
      {0x1.b4d7058f9167ap-17L, -0x1.a8dded319c6b4p-13L, 0xc4f47156870af505ull, 0x4000},  // table, x < 0
      {-0x1.7121f3dab5de3p+19L, 0x1.3ee5193e4355bp+10L, 0xc8d89074418d310bull, 0xbfff},  // case Y, x > 0
      {-0x1.8560e2b3f03d7p-13L, -0x1.dac62dd39caa1p-25L, 0xc9199bc92d6a5ab3ull, 0xbfff}, // case Y, x < 0
      {0x1.354e7ep+12L, 0x1.4e9de4p+21L, 0xeca2d7a60e1c1bffull, 0x3ff5},                  // float parts: the double rounding
  };
  for (const Row& r : rows) {
    for (int neg = 0; neg < 2; ++neg) {
      const LD y = neg ? -r.y : r.y;
      const uint16_t se = static_cast<uint16_t>(r.se ^ (neg ? 0x8000 : 0));
      const LD want = ExtendedFromParts(r.sig, se);
      EXPECT_TRUE(SameExtendedBits(atan2_model::Atan2(y, r.x), want)) << std::hexfloat << static_cast<double>(y);
      const LD got = Atan2(y, r.x);
      EXPECT_TRUE(SameExtendedBits(got, want))
          << std::hexfloat << "atan2(" << static_cast<double>(y) << ", " << static_cast<double>(r.x) << "): "
          << std::hex << ExtendedSignificand(got) << " " << ExtendedSignExponent(got) << ", want " << r.sig << " "
          << se;
    }
  }
}

// Every path of finite arguments against the step-by-step model, bit for bit: widened doubles (what the routines
// pass) with exponent differences 0..90 either way, values with all 64 significand bits, and pairs beyond the double
// range on both sides of the scaling thresholds (both tiny, both huge, one of each).
TEST(ComplexExtHelpers, Atan2MatchesStepModel) {
  ScopedX87Word st;
  Rng rng(2024);
  const int n = LightSweep() ? 20000 : 200000;
  auto dbl = [&](int e) {  // a double in [2^e, 2^(e+1)), all 52 fraction bits random
    const uint64_t f = (static_cast<uint64_t>(rng.Next()) << 20) ^ rng.Next();
    return std::ldexp(1.0L + static_cast<LD>(f) * 0x1p-52L, e);
  };
  int diffs = 0;
  for (int i = 0; i < n; ++i) {
    LD x, y;
    const int kind = i % 8;
    if (kind < 5) {  // widened doubles
      const int ex = static_cast<int>(rng.Next() % 121) - 60;
      x = dbl(ex);
      y = dbl(ex - static_cast<int>(rng.Next() % 91));
    } else if (kind == 5) {  // 64-bit significands
      const int ex = static_cast<int>(rng.Next() % 121) - 60;
      x = std::ldexp(Frac(rng), ex);
      y = std::ldexp(Frac(rng), ex - static_cast<int>(rng.Next() % 91));
    } else if (kind == 6) {  // both near a scaling threshold (0x1fff: 2^-8192, 0x5fff: 2^8192)
      const int base = rng.Next() & 1 ? -8192 : 8192;
      const int ex = base + static_cast<int>(rng.Next() % 9) - 4;
      x = std::ldexp(Frac(rng), ex);
      y = std::ldexp(Frac(rng), ex - static_cast<int>(rng.Next() % 20));
    } else {  // one tiny and one huge, or extremes of the range
      x = std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 32000) - 16000);
      y = std::ldexp(Frac(rng), static_cast<int>(rng.Next() % 32000) - 16000);
    }
    if (rng.Next() & 1) std::swap(x, y);
    if (rng.Next() & 1) x = -x;
    if (rng.Next() & 1) y = -y;
    const LD want = atan2_model::Atan2(y, x), got = Atan2(y, x);
    if (!SameExtendedBits(got, want) && ++diffs <= 5) {
      ADD_FAILURE() << std::hexfloat << "atan2(" << static_cast<double>(y) << ", " << static_cast<double>(x)
                    << "): " << std::hex << ExtendedSignificand(got) << " " << ExtendedSignExponent(got) << ", model "
                    << ExtendedSignificand(want) << " " << ExtendedSignExponent(want);
    }
  }
  EXPECT_EQ(diffs, 0) << "of " << n;
}

TEST(ComplexExtHelpers, AbsoluteValues) {
  ScopedX87Word st;
  LD r;
  const LD negNaN = ExtendedFromParts(0x8000000000004321ull, 0xFFFF);  // signalling: kept as it is, sign cleared
  const LD x = negNaN;
  ext::ownsAbs_80f(&r, &x);
  EXPECT_TRUE(SameExtendedBits(r, ExtendedFromParts(0x8000000000004321ull, 0x7FFF)));
  const LD z = -0.0L;
  ext::ownsAbs_80f(&r, &z);
  EXPECT_TRUE(SameExtendedBits(r, 0.0L));
  const LD ni = -INFINITY;
  ext::ownsAbs_80f(&r, &ni);
  EXPECT_TRUE(SameExtendedBits(r, static_cast<LD>(INFINITY)));
  EXPECT_EQ(std::bit_cast<uint64_t>(ext::ownsAbsScalar_64f(-0.0)), 0u);
  EXPECT_EQ(std::bit_cast<uint64_t>(ext::ownsAbsScalar_64f(std::bit_cast<double>(0xFFF0000000000123ull))),
            0x7FF0000000000123ull);
}

}  // namespace
}  // namespace quillon::test
