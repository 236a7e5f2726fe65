// Division of float vectors: statuses, zero-divisor values per level, accuracy of the estimate paths, which elements
// each level divides exactly, the special divisors the estimate cannot take, lengths and alignments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

float Exact(float n, float d) { return static_cast<float>(static_cast<double>(n) / static_cast<double>(d)); }

uint32_t ZeroNaN(int level) {
  switch (level) {
    case 0: return 0xffc00000u;
    case 1: case 4: return 0x7fc00000u;
    default: return 0x7fbfffffu;
  }
}

class Div32f : public LevelTest {};

TEST_P(Div32f, ChecksComeFirst) {
  float a[4] = {1, 2, 3, 4}, b[4] = {1, 1, 1, 1}, c[4] = {9, 9, 9, 9};
  EXPECT_EQ(tulsDiv_32f(nullptr, b, c, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32f(a, nullptr, c, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32f(a, b, nullptr, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32f(a, b, c, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDiv_32f(a, b, c, -3), tulStsSizeErr);
  EXPECT_EQ(tulsDiv_32f_I(nullptr, c, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32f_I(a, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_32f_I(a, c, 0), tulStsSizeErr);
  EXPECT_EQ(c[0], 9.0f);
}

TEST_P(Div32f, ZeroDivisorsGiveInfinitiesAndTheLevelsNaN) {
  // Each case once at the start (head) and once deep in a long vector (blocks), and once in the tail.
  const float nan = std::nanf("");
  const float num[5] = {5, -5, 5, 0, nan};
  const float den[5] = {0, 0, -0.0f, 0, 0};
  const float inf = INFINITY;
  for (int pos : {0, 21, 40, 61}) {
    std::vector<float> d(70, 3.0f), n(70, 6.0f), out(70);
    for (int k = 0; k < 5; ++k) {
      d[(pos + k) % 70] = den[k];
      n[(pos + k) % 70] = num[k];
    }
    ASSERT_EQ(tulsDiv_32f(d.data(), n.data(), out.data(), 70), tulStsDivByZero) << pos;
    EXPECT_EQ(out[pos % 70], inf);
    EXPECT_EQ(out[(pos + 1) % 70], -inf);
    EXPECT_EQ(out[(pos + 2) % 70], inf);
    EXPECT_EQ(Bits(out[(pos + 3) % 70]), ZeroNaN(level())) << pos;
    EXPECT_EQ(Bits(out[(pos + 4) % 70]), ZeroNaN(level())) << pos;
    for (int i = 0; i < 70; ++i) {
      if ((i - pos + 70) % 70 >= 5) {
        EXPECT_LE(UlpDiff(out[i], 2.0f), 2) << i;
      }
    }
  }
}

TEST_P(Div32f, NaNOperandsGiveNaNWithoutWarning) {
  const float nan = std::nanf("");
  float d[3] = {nan, nan, 5}, n[3] = {0, 5, nan}, out[3];
  EXPECT_EQ(tulsDiv_32f(d, n, out, 3), tulStsNoErr);
  for (float v : out) EXPECT_TRUE(std::isnan(v));
}

TEST_P(Div32f, QuotientsAreWithinTwoUlpsAtEveryLengthAndAlignment) {
  std::mt19937 g(11);
  for (int len = 1; len <= 40; ++len) {
    for (int off = 0; off < 36; ++off) {
      const auto d = RandomFloats(g, len, -30, 30), n = RandomFloats(g, len, -30, 30);
      Guarded<float> out(len, off);
      ASSERT_EQ(tulsDiv_32f(d.data(), n.data(), out.get(), len), tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) ASSERT_LE(UlpDiff(out.at(i), Exact(n[i], d[i])), 2) << len << " " << off << " " << i;
    }
  }
}

TEST_P(Div32f, DivisorsOutsideTheEstimatesReachAreDividedExactly) {
  // Infinite, huge and denormal divisors, and quotients that overflow, in every position of a long vector.
  const float inf = INFINITY;
  const std::vector<std::pair<float, float>> cases = {
      {1.0f, inf},   {-3.0f, -inf},          {0x1p127f, 0x1p127f}, {1.0f, 0x1p126f},  {5.0f, -0x1.8p126f},
      {1e-30f, 1e-40f}, {1.0f, 1e-45f},      {3.0f, 0x1p-127f},    {0x1p127f, 0.5f},  {-0x1.fffffep127f, 0.25f},
      {inf, 2.0f},   {-inf, 3.0f},           {1e-38f, 1e10f}};
  for (int pos = 0; pos < 48; pos += 3) {
    std::vector<float> d(64, 1.5f), n(64, 3.0f), out(64);
    for (size_t k = 0; k < cases.size(); ++k) {
      n[(pos + k) % 64] = cases[k].first;
      d[(pos + k) % 64] = cases[k].second;
    }
    ASSERT_EQ(tulsDiv_32f(d.data(), n.data(), out.data(), 64), tulStsNoErr);
    for (int i = 0; i < 64; ++i) {
      const float want = Exact(n[i], d[i]);
      if (std::isinf(want) || want == 0.0f || std::fabs(want) < 0x1p-126f) {
        EXPECT_EQ(Bits(out[i]), Bits(want)) << pos << " " << i << " " << n[i] << "/" << d[i];
      } else {
        EXPECT_LE(UlpDiff(out[i], want), 2) << pos << " " << i << " " << n[i] << "/" << d[i];
      }
    }
  }
}

// Which elements a level divides exactly: the estimate differs from the exact quotient for some of many random
// values, the exactly divided elements never do.
TEST_P(Div32f, ExactAndEstimatedElementsFollowTheLevelsDesign) {
  std::mt19937 g(5);
  const int len = 4096 + 40;
  alignas(64) static float d[4136], n[4136], out[4136];
  const auto dd = RandomFloats(g, len, -10, 10), nn = RandomFloats(g, len, -10, 10);
  std::copy(dd.begin(), dd.end(), d);
  std::copy(nn.begin(), nn.end(), n);
  d[100] = 0.0f;  // a zero divisor inside the pass 96..103 (m7, y8), group 100..103 (u8), group 96..103 (e9, l9)
  ASSERT_EQ(tulsDiv_32f(d, n, out, len), tulStsDivByZero);
  int differ = 0;
  for (int i = 0; i < len; ++i) {
    if (i == 100) continue;
    const float want = Exact(n[i], d[i]);
    ASSERT_LE(UlpDiff(out[i], want), 2) << i;
    const bool exact = Bits(out[i]) == Bits(want);
    if (!exact) ++differ;
    const bool mustBeExact = level() == 0 || ((level() == 1 || level() == 4) && i >= 96 && i < 104) ||
                             ((level() == 2 || level() == 3) && (i >= 96 && i < 112));
    if (mustBeExact) {
      EXPECT_TRUE(exact) << i;
    }
  }
  if (level() == 0) EXPECT_EQ(differ, 0);
  else EXPECT_GT(differ, 0);
  if (level() == 2 || level() == 3) {
    // Tail elements (after the last full block of 16) are divided exactly.
    for (int i = len - 8; i < len; ++i) EXPECT_EQ(Bits(out[i]), Bits(Exact(n[i], d[i]))) << i;
  }
}

TEST_P(Div32f, InPlaceMatchesOutOfPlace) {
  std::mt19937 g(3);
  const auto d = RandomFloats(g, 77), n = RandomFloats(g, 77);
  std::vector<float> out(77), v = n;
  const StatusCode s1 = tulsDiv_32f(d.data(), n.data(), out.data(), 77);
  const StatusCode s2 = tulsDiv_32f_I(d.data(), v.data(), 77);
  EXPECT_EQ(s1, s2);
  for (int i = 0; i < 77; ++i) EXPECT_EQ(Bits(v[i]), Bits(out[i]));
}

TEST_P(Div32f, OnlyTheU8LevelPutsTheInvalidFlagBack) {
  // inf / inf is an exact division at every level and raises the invalid-operation flag.
  std::vector<float> d(40, INFINITY), n(40, INFINITY), out(40);
  const uint32_t after = WithCsr(kCsrDefault, [&] { tulsDiv_32f(d.data(), n.data(), out.data(), 40); });
  for (float v : out) EXPECT_TRUE(std::isnan(v));
  if (level() == 2 || level() == 3) EXPECT_EQ(after & kInvalidFlag, 0u);
  else EXPECT_NE(after & kInvalidFlag, 0u);
  // A flag raised before the call survives it.
  const uint32_t kept = WithCsr(kCsrDefault | kInvalidFlag | kDivZeroFlag,
                                [&] { tulsDiv_32f(d.data(), n.data(), out.data(), 40); });
  EXPECT_EQ(kept & (kInvalidFlag | kDivZeroFlag), kInvalidFlag | kDivZeroFlag);
}

QUILLON_AT_EVERY_LEVEL(Div32f);

// The second u8 form: the m7 design at every level.
TEST(Div32fSecondForm, FollowsTheM7DesignAtEveryLevel) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv2_32f);
  const auto fnI = QUILLON_PER_LEVEL(ownsDiv2_32f_I);
  for (int level : SupportedLevels()) {
    float d[5] = {0, 0, 0, 4, 1}, n[5] = {1, -1, 0, 2, 3}, out[5];
    EXPECT_EQ(fn[level](nullptr, n, out, 5), tulStsNullPtrErr);
    EXPECT_EQ(fn[level](d, n, out, 0), tulStsSizeErr);
    EXPECT_EQ(fn[level](d, n, out, 5), tulStsDivByZero);
    EXPECT_EQ(out[0], INFINITY);
    EXPECT_EQ(out[1], -INFINITY);
    EXPECT_EQ(Bits(out[2]), 0x7fc00000u);
    EXPECT_EQ(out[3], 0.5f);
    EXPECT_EQ(out[4], 3.0f);
    EXPECT_EQ(fnI[level](d, n, 5), tulStsDivByZero);
    EXPECT_EQ(Bits(n[2]), 0x7fc00000u);
    EXPECT_EQ(n[4], 3.0f);
  }
}

}  // namespace
}  // namespace quillon::test
