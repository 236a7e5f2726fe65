// Ramps offset + k * slope at every level.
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

constexpr int kL9 = 6;

// The single-precision value of element k: fused at l9, the product rounded first elsewhere.
float RampValue(int level, int k, float offset, float slope) {
  const float kf = static_cast<float>(k);
  if (level == kL9) return std::fma(kf, slope, offset);
  volatile float product = kf * slope;  // rounded on its own
  return product + offset;
}

// Half away from zero, then saturated, from the exact value of a float.
int32_t RoundAway(float t) {
  const long double u = std::round(static_cast<long double>(t));
  if (u >= 2147483647.0L) return INT32_MAX;
  if (u <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(u);
}

class Ramp : public LevelTest {};

TEST_P(Ramp, Examples) {
  int32_t s[4];
  ASSERT_EQ(tulsVectorRamp_32s(s, 3, 0.5f, 1.0f), tulStsNoErr);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(s[2], 3);
  ASSERT_EQ(tulsVectorRamp_32s(s, 3, -0.5f, -1.0f), tulStsNoErr);
  EXPECT_EQ(s[0], -1);
  EXPECT_EQ(s[1], -2);
  EXPECT_EQ(s[2], -3);
  ASSERT_EQ(tulsVectorRamp_32s(s, 4, 2e9f, 1e8f), tulStsNoErr);
  EXPECT_EQ(s[0], 2000000000);
  EXPECT_EQ(s[1], 2100000000);
  EXPECT_EQ(s[2], INT32_MAX);
  EXPECT_EQ(s[3], INT32_MAX);
  ASSERT_EQ(tulsVectorRamp_32s(s, 4, 2e9f, -2e9f), tulStsNoErr);
  EXPECT_EQ(s[0], 2000000000);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], -2000000000);
  EXPECT_EQ(s[3], INT32_MIN);
  float f[4];
  ASSERT_EQ(tulsVectorRamp_32f(f, 4, 1.0f, 0.5f), tulStsNoErr);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 1.5f);
  EXPECT_EQ(f[2], 2.0f);
  EXPECT_EQ(f[3], 2.5f);
}

TEST_P(Ramp, ZeroSlopeWritesTheRoundedOffset) {
  struct Case {
    float offset;
    int32_t want;
  } cases[] = {{0.0f, 0}, {2.5f, 3}, {-2.5f, -3}, {-0.4f, 0}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
  for (const Case& c : cases) {
    std::vector<int32_t> s(21, 7);
    std::vector<float> f(21, 7);
    ASSERT_EQ(tulsVectorRamp_32s(s.data(), 21, c.offset, 0.0f), tulStsNoErr);
    ASSERT_EQ(tulsVectorRamp_32f(f.data(), 21, c.offset, 0.0f), tulStsNoErr);
    for (int k = 0; k < 21; ++k) {
      EXPECT_EQ(s[k], c.want) << c.offset;
      EXPECT_EQ(f[k], c.offset);
    }
  }
}

// Every length around the walking thresholds, at aligned, 4-byte-offset and unaligned destinations, gives the
// value of the element's own index.
TEST_P(Ramp, ValuesDoNotDependOnLengthOrAlignment) {
  const float offsets[] = {-1000.3f, 0.1f, 16777216.0f};
  const float slopes[] = {0.7f, -3.3333333f, 1e-3f, 12345.678f};
  for (int len : {1, 2, 3, 7, 8, 12, 13, 15, 16, 27, 28, 56, 57, 100, 1031}) {
    for (std::size_t off : {0, 4, 8, 28, 1, 2}) {
      for (float o : offsets) {
        for (float sl : slopes) {
          Guarded f(len * 4, off), s(len * 4, off);
          ASSERT_EQ(tulsVectorRamp_32f(f.as<float>(), len, o, sl), tulStsNoErr);
          ASSERT_EQ(tulsVectorRamp_32s(s.as<int32_t>(), len, o, sl), tulStsNoErr);
          for (int k = 0; k < len; ++k) {
            const float t = RampValue(level(), k, o, sl);
            ASSERT_EQ(f.get<float>(k), t) << "len " << len << " off " << off << " k " << k;
            ASSERT_EQ(s.get<int32_t>(k), RoundAway(t)) << "len " << len << " off " << off << " k " << k;
          }
          ASSERT_TRUE(f.GuardsIntact());
          ASSERT_TRUE(s.GuardsIntact());
        }
      }
    }
  }
}

// Large indices are converted to single precision as they are: the ramp follows float(k) * slope + offset.
TEST_P(Ramp, LargeIndicesAndTheFusedLevel) {
  const int len = 70000;
  std::vector<float> f(len);
  ASSERT_EQ(tulsVectorRamp_32f(f.data(), len, 0.1f, 1.0f / 3.0f), tulStsNoErr);
  int fusedDiffers = 0;
  for (int k = 0; k < len; ++k) {
    ASSERT_EQ(f[k], RampValue(level(), k, 0.1f, 1.0f / 3.0f)) << k;
    // Against the exact value: within one rounding of the product and one of the sum.
    const long double exact = static_cast<long double>(k) * (1.0f / 3.0f) + 0.1f;
    ASSERT_LE(std::fabs(f[k] - exact), std::ldexp(std::fabs(exact), -23) + 1e-8L) << k;
    if (RampValue(kL9, k, 0.1f, 1.0f / 3.0f) != RampValue(0, k, 0.1f, 1.0f / 3.0f)) ++fusedDiffers;
  }
  // The data do tell a fused level from the others.
  EXPECT_GT(fusedDiffers, 0);
}

TEST_P(Ramp, HalfwayValuesRoundAwayFromZero) {
  std::vector<int32_t> s(9);
  ASSERT_EQ(tulsVectorRamp_32s(s.data(), 9, -2.0f, 0.5f), tulStsNoErr);
  const int32_t want[9] = {-2, -2, -1, -1, 0, 1, 1, 2, 2};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(s[k], want[k]) << k;
}

TEST_P(Ramp, StatusesAndNothingWritten) {
  Guarded f(64, 0), s(64, 0);
  EXPECT_EQ(tulsVectorRamp_32f(nullptr, 0, 1, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsVectorRamp_32s(nullptr, -1, 1, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsVectorRamp_32f(f.as<float>(), 0, 1, 1), tulStsSizeErr);
  EXPECT_EQ(tulsVectorRamp_32s(s.as<int32_t>(), -7, 1, 1), tulStsSizeErr);
  EXPECT_TRUE(f.Untouched());
  EXPECT_TRUE(s.Untouched());
}

QUILLON_AT_EVERY_LEVEL(Ramp);

}  // namespace
}  // namespace quillon::test
