// The Jaehne test signal at every level, against a long double reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_gen_support.h"

namespace quillon::test {
namespace {

using gen::Guarded;

// magn * sin((pi/2) * k^2 / len) with an exact argument reduction in long double.
long double JaehneRef(int k, int len, long double magn) {
  // The cast comes before the multiplication: as an int product, k * k would overflow from k =
  // 46341.
  const long double kk = static_cast<long double>(k) * k;
  // (pi/2) k^2 / len = 2 pi * (k^2 / (4 len)): reduce the turns exactly before taking the sine.
  const long double turns = std::fmod(kk, 4.0L * len) / (4.0L * len);
  // For k = 3 and len = 4 the reduced phase is 9/16 of a turn, whose sine is about -0.3827; with
  // magnitude 1000 that is the -383 expected below.
  return magn * std::sin(turns * 6.283185307179586476925286766559L);
}

class Jaehne : public LevelTest {};

TEST_P(Jaehne, IntegerExamples) {
  int32_t four[4];
  ASSERT_EQ(tulsVectorJaehne_32s(four, 4, 1000), tulStsNoErr);
  EXPECT_EQ(four[0], 0);
  EXPECT_EQ(four[1], 383);
  EXPECT_EQ(four[2], 1000);
  EXPECT_EQ(four[3], -383);
  int32_t eight[8];
  ASSERT_EQ(tulsVectorJaehne_32s(eight, 8, 100), tulStsNoErr);
  // The phase is k * k / 32 turns. At k = 6 it is 36/32, which wraps to 1/8 turn and gives 70.7,
  // rounded to 71, the same as at k = 2.
  const int32_t want[8] = {0, 20, 71, 98, 0, -98, 71, -20};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(eight[k], want[k]) << k;
}

TEST_P(Jaehne, FloatLengthTwo) {
  // The non-zero fill proves that element 0 is really written, although its value is zero.
  float v[2] = {7, 7};
  ASSERT_EQ(tulsVectorJaehne_32f(v, 2, 1.0f), tulStsNoErr);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], static_cast<float>(std::sin(0.7853981633974483)));
}

TEST_P(Jaehne, LengthOneIsZeroForAnyMagnitude) {
  // A magnitude of -0.0 is not below zero, so it must be accepted.
  for (float m : {0.0f, -0.0f, 1.0f, 3e38f}) {
    float v = 5;
    ASSERT_EQ(tulsVectorJaehne_32f(&v, 1, m), tulStsNoErr);
    EXPECT_EQ(v, 0.0f);
    // Equality treats -0 and +0 alike, so the sign bit needs its own test: a plain product of -0.0
    // and sin(0) would be -0.
    EXPECT_FALSE(std::signbit(v));
  }
  int32_t s = 5;
  ASSERT_EQ(tulsVectorJaehne_32s(&s, 1, INT32_MAX), tulStsNoErr);
  EXPECT_EQ(s, 0);
}

TEST_P(Jaehne, FollowsTheReference) {
  for (int len : {2, 3, 17, 100, 1001, 4096}) {
    for (std::size_t off : {0, 1, 4}) {
      Guarded f(len * 4, off), s(len * 4, off);
      const float mf = 2.5f;
      const int32_t ms = 1 << 30;
      ASSERT_EQ(tulsVectorJaehne_32f(f.as<float>(), len, mf), tulStsNoErr);
      ASSERT_EQ(tulsVectorJaehne_32s(s.as<int32_t>(), len, ms), tulStsNoErr);
      ASSERT_TRUE(f.GuardsIntact());
      ASSERT_TRUE(s.GuardsIntact());
      for (int k = 0; k < len; ++k) {
        // The phase is formed in double precision: its rounding grows with k^2 / len.
        const long double phaseErr = 1e-15L * (1.0L + static_cast<long double>(k) * k / len);
        const long double rf = JaehneRef(k, len, mf);
        // The tolerance scales with the magnitude, not the element, so values near a zero crossing
        // get the same absolute room as the peaks.
        ASSERT_NEAR(f.get<float>(k), rf, mf * (phaseErr + 1.2e-7L)) << len << " " << k;
        const long double rs = JaehneRef(k, len, ms);
        // Half a unit covers rounding to an integer. The phase part stays small: at k = 4095 and
        // len = 4096 it is about 4.1e-12, or 0.0044 after scaling by 2^30.
        const long double tol = ms * phaseErr + 0.5L + 1e-6L;
        ASSERT_LE(std::fabs(s.get<int32_t>(k) - rs), tol) << len << " " << k;
      }
      // The first element has phase zero and must be exact; the tolerance above would let a tiny
      // non-zero float through.
      EXPECT_EQ(f.get<float>(0), 0.0f);
      EXPECT_EQ(s.get<int32_t>(0), 0);
    }
  }
}

// Zero is the lowest magnitude accepted, and the buffers start at 9 so that skipped elements show.
TEST_P(Jaehne, MagnitudeZeroGivesZeros) {
  std::vector<float> f(50, 9.0f);
  std::vector<int32_t> s(50, 9);
  ASSERT_EQ(tulsVectorJaehne_32f(f.data(), 50, 0.0f), tulStsNoErr);
  ASSERT_EQ(tulsVectorJaehne_32s(s.data(), 50, 0), tulStsNoErr);
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ(f[k], 0.0f);
    EXPECT_EQ(s[k], 0);
  }
}

TEST_P(Jaehne, StatusesInCheckOrderAndNothingWritten) {
  Guarded f(64, 0), s(64, 0);
  // All three arguments are bad: the pointer is reported first, then the length, then the
  // magnitude, as the calls below show one by one.
  EXPECT_EQ(tulsVectorJaehne_32f(nullptr, 0, -1.0f), tulStsNullPtrErr);
  EXPECT_EQ(tulsVectorJaehne_32s(nullptr, 4, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsVectorJaehne_32f(f.as<float>(), 0, -1.0f), tulStsSizeErr);
  EXPECT_EQ(tulsVectorJaehne_32s(s.as<int32_t>(), -5, -1), tulStsSizeErr);
  EXPECT_EQ(tulsVectorJaehne_32f(f.as<float>(), 16, -1.0f), tulStsJaehneErr);
  // Length 1 would yield zero whatever the magnitude, yet a tiny negative magnitude must still be
  // rejected, so no shortcut for that length may come before the check.
  EXPECT_EQ(tulsVectorJaehne_32f(f.as<float>(), 1, -1e-30f), tulStsJaehneErr);
  EXPECT_EQ(tulsVectorJaehne_32s(s.as<int32_t>(), 16, -1), tulStsJaehneErr);
  EXPECT_TRUE(f.Untouched());
  EXPECT_TRUE(s.Untouched());
}

QUILLON_AT_EVERY_LEVEL(Jaehne);

}  // namespace
}  // namespace quillon::test
