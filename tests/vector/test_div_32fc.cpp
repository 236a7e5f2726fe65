// Division of complex float vectors: statuses, zero-divisor NaNs per level and path, accuracy against a long double
// reference, divisors and dividends at the ends of the single-precision range, lengths and alignments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using C = Complex32f;

struct Ref {
  long double re, im;
};
Ref Quot(C d, C n) {
  const long double a = d.re, b = d.im, p = n.re, q = n.im;
  const long double m = a * a + b * b;
  return Ref{(a * p + b * q) / m, (a * q - b * p) / m};
}

// Each part within `ulps` units of the larger part's magnitude of the exact quotient.
::testing::AssertionResult Near(C got, C d, C n, double ulps) {
  const Ref r = Quot(d, n);
  const long double scale = std::fmax(std::fabs(r.re), std::fabs(r.im));
  const long double tol = ulps * std::ldexp(1.0L, -24) * scale + 0x1p-149L;
  if (std::fabs(got.re - r.re) <= tol && std::fabs(got.im - r.im) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << n.re << "," << n.im << ")/(" << d.re << "," << d.im << ") gave ("
                                       << got.re << "," << got.im << ") want (" << static_cast<double>(r.re) << ","
                                       << static_cast<double>(r.im) << ")";
}

std::vector<C> RandomComplex(std::mt19937& g, int n, int lo = -20, int hi = 20) {
  const auto f = RandomFloats(g, 2 * n, lo, hi);
  std::vector<C> v(n);
  for (int i = 0; i < n; ++i) v[i] = C{f[2 * i], f[2 * i + 1]};
  return v;
}

class Div32fc : public LevelTest {};

TEST_P(Div32fc, ChecksComeFirst) {
  C a[2] = {{1, 1}, {1, 1}}, c[2] = {{9, 9}, {9, 9}};
  EXPECT_EQ(tulsDiv_32fc(nullptr, a, c, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32fc(a, nullptr, c, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32fc(a, a, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32fc(a, a, c, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDiv_32fc_I(nullptr, c, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32fc_I(a, c, -1), tulStsSizeErr);
  EXPECT_EQ(c[0].re, 9.0f);
}

TEST_P(Div32fc, ZeroDivisorsGiveTheLevelsNaNInBothParts) {
  // 11 elements from a 64-byte boundary: element 0 sits in a group or pass, element 10 is the last odd element.
  alignas(64) C d[11], n[11], out[11];
  for (int i = 0; i < 11; ++i) {
    d[i] = C{2, 1};
    n[i] = C{4, 2};
  }
  d[0] = C{0, 0};
  d[10] = C{0, -0.0f};
  n[0] = C{1, 2};
  n[10] = C{1, 2};
  ASSERT_EQ(tulsDiv_32fc(d, n, out, 11), tulStsDivByZero);
  uint32_t inGroup = 0x7fc00000u, alone = 0x7fc00000u;
  if (level() == 0) inGroup = alone = 0xffc00000u;
  if (level() == 2 || level() == 3) {
    inGroup = 0x7fffffffu;
    alone = 0x7fbfffffu;
  }
  EXPECT_EQ(Bits(out[0].re), inGroup);
  EXPECT_EQ(Bits(out[0].im), inGroup);
  EXPECT_EQ(Bits(out[10].re), alone);
  EXPECT_EQ(Bits(out[10].im), alone);
  for (int i = 1; i < 10; ++i) EXPECT_TRUE(Near(out[i], d[i], n[i], 4)) << i;
}

TEST_P(Div32fc, NaNDivisorPartGivesNaNWithoutWarning) {
  C d[3] = {{std::nanf(""), 1}, {1, std::nanf("")}, {1, 1}}, n[3] = {{1, 1}, {1, 1}, {2, 2}}, out[3];
  EXPECT_EQ(tulsDiv_32fc(d, n, out, 3), tulStsNoErr);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isnan(out[i].re) && std::isnan(out[i].im)) << i;
  EXPECT_TRUE(Near(out[2], d[2], n[2], 4));
}

TEST_P(Div32fc, QuotientsAreAccurateAtEveryLengthAndAlignment) {
  std::mt19937 g(17);
  for (int len = 1; len <= 40; ++len) {
    for (int off : {0, 4, 8, 12, 16, 20, 24, 28, 1, 3}) {
      const auto d = RandomComplex(g, len), n = RandomComplex(g, len);
      Guarded<C> out(len, off);
      ASSERT_EQ(tulsDiv_32fc(d.data(), n.data(), out.get(), len), tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) ASSERT_TRUE(Near(out.at(i), d[i], n[i], 6)) << len << " " << off << " " << i;
    }
  }
}

TEST_P(Div32fc, TinyAndHugeDivisorsAndDividendsKeepTheirQuotients) {
  // None of these divisors is zero; single precision would lose each of them (m underflowing to 0 or a denormal,
  // m overflowing, numerators overflowing).
  const std::vector<std::pair<C, C>> cases = {
      {{0x1p-80f, 0x1p-80f}, {1, 2}},           {{0x1p-76f, 0}, {3, -4}},      {{0, -1e-40f}, {1e-40f, 2e-40f}},
      {{1e-30f, 2e-30f}, {5, 1}},               {{0x1p70f, 0}, {1, 1}},        {{0x1p64f, 0x1p64f}, {0x1p64f, -3}},
      {{3e38f, -3e38f}, {1e38f, 2e38f}},         {{2, 2}, {3e38f, 3e38f}},      {{1e-20f, 1e-20f}, {1e-30f, 1e-30f}},
      {{0x1.8p-127f, 0}, {0x1p-100f, 0}},        {{4, 0}, {1e-44f, 3e-44f}}};
  for (int pos = 0; pos < 40; pos += 5) {
    std::vector<C> d(48, C{2, 1}), n(48, C{1, 3}), out(48);
    for (size_t k = 0; k < cases.size(); ++k) {
      d[(pos + k) % 48] = cases[k].first;
      n[(pos + k) % 48] = cases[k].second;
    }
    ASSERT_EQ(tulsDiv_32fc(d.data(), n.data(), out.data(), 48), tulStsNoErr) << pos;
    for (int i = 0; i < 48; ++i) EXPECT_TRUE(Near(out[i], d[i], n[i], 6)) << pos << " " << i;
  }
}

TEST_P(Div32fc, ExactPathsOfTheU8LevelAndTheReference) {
  // (4, 6) / (2, 0) is exactly (2, 3) where the level divides exactly: everywhere at mx, in the head and tail at u8.
  alignas(64) C d[19], n[19], out[19];
  for (int i = 0; i < 19; ++i) {
    d[i] = C{2, 0};
    n[i] = C{4, 6};
  }
  ASSERT_EQ(tulsDiv_32fc(d, n, out, 19), tulStsNoErr);
  for (int i = 0; i < 19; ++i) {
    const bool exact = level() == 0 || ((level() == 2 || level() == 3) && i >= 16);
    if (exact) {
      EXPECT_EQ(out[i].re, 2.0f) << i;
      EXPECT_EQ(out[i].im, 3.0f) << i;
    }
    EXPECT_TRUE(Near(out[i], d[i], n[i], 4)) << i;
  }
}

TEST_P(Div32fc, InPlaceMatchesOutOfPlace) {
  std::mt19937 g(4);
  const auto d = RandomComplex(g, 53), n = RandomComplex(g, 53);
  std::vector<C> out(53), v = n;
  EXPECT_EQ(tulsDiv_32fc(d.data(), n.data(), out.data(), 53), tulsDiv_32fc_I(d.data(), v.data(), 53));
  for (int i = 0; i < 53; ++i) {
    EXPECT_EQ(Bits(v[i].re), Bits(out[i].re));
    EXPECT_EQ(Bits(v[i].im), Bits(out[i].im));
  }
}

TEST_P(Div32fc, TheU8LevelClearsTheInvalidFlagAZeroDivisorRaised) {
  // 0 * infinity in the numerator of a zero-divisor element raises the invalid flag wherever the level computes it.
  std::vector<C> d(12, C{1, 1}), n(12, C{1, 1}), out(12);
  d[3] = C{0, 0};
  n[3] = C{INFINITY, 1};
  const uint32_t after = WithCsr(kCsrDefault, [&] { tulsDiv_32fc(d.data(), n.data(), out.data(), 12); });
  if (level() == 0 || level() == 2 || level() == 3) EXPECT_EQ(after & kInvalidFlag, 0u);
  else EXPECT_NE(after & kInvalidFlag, 0u);
}

QUILLON_AT_EVERY_LEVEL(Div32fc);

}  // namespace
}  // namespace quillon::test
