// The conversions' scale-factor limits and the other worked examples of the pages' statements about bits: the
// integer phase's zero class, RealToCplx's check order, and the fast sum's partial sums (2^25 and 39 ones).
#include <gtest/gtest.h>

#include <cstdint>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using ScaleLimits = LevelTest;

// The inputs are chosen so that the limit changes the result. -1281226857 / 2^31 is about -0.6 and
// rounds to -1, while a division by 2^32 would round to 0. 3831411997 / 2^31 is about 1.78 and
// gives 2, where 2^32 would give 1. The 64-bit value is about 0.98 after 63 shifts and 0.49 after
// 64.
TEST_P(ScaleLimits, ConversionsActAsTheirLimit) {
  const int32_t a = -1281226857;
  int16_t b = 0;
  ASSERT_EQ(tulsConvert_32s16s_Sfs(&a, &b, 1, 32), tulStsNoErr);
  EXPECT_EQ(b, -1) << "shifted by 31";
  ASSERT_EQ(tulsConvert_32s16s_Sfs(&a, &b, 1, 1000), tulStsNoErr);
  EXPECT_EQ(b, -1);
  const uint32_t c = 3831411997u;
  uint8_t d[3] = {};
  ASSERT_EQ(tulsConvert_32u24u_Sfs(&c, d, 1, 32), tulStsNoErr);
  EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16, 2);
  const int64_t e = 9076258938917727646ll;
  int32_t f = 0;
  ASSERT_EQ(tulsConvert_64s32s_Sfs(&e, &f, 1, RoundingMode(1), 64), tulStsNoErr);
  EXPECT_EQ(f, 1) << "shifted by 63";
  const int16_t one = 1;
  float g = 0;
  ASSERT_EQ(tulsConvert_16s32f_Sfs(&one, &g, 1, 200), tulStsNoErr);
  EXPECT_EQ(g, 0x1p-126f) << "as with 126";
  const double big = 1e300;
  int32_t h = -5;
  ASSERT_EQ(tulsConvert_64f32s_Sfs(&big, &h, 1, RoundingMode(1), 200), tulStsNoErr);
  EXPECT_EQ(h, (level() == 2 || level() == 3) ? 2147483647 : 0);
}

// The angle of (-1000, 1) is just below pi. A quarter of it, about 0.785, would round to 1, yet
// scale factor 2 must give 0.
TEST_P(ScaleLimits, IntegerPhaseOfScaleFactorTwoIsZero) {
  const Complex32s z = {-1000, 1};
  int32_t p = -7;
  ASSERT_EQ(tulsPhase_32sc_Sfs(&z, &p, 1, 2), tulStsNoErr);
  EXPECT_EQ(p, 0);
  ASSERT_EQ(tulsPhase_32sc_Sfs(&z, &p, 1, 1), tulStsNoErr);
  EXPECT_EQ(p, 2) << "pi / 2 rounds to 2";
}

// Each call breaks two rules, so the status shows the order of the tests.
TEST_P(ScaleLimits, RealToCplxTestsTheDestinationThenTheLengthThenTheParts) {
  Complex32f out[1];
  const float re[1] = {1};
  EXPECT_EQ(tulsRealToCplx_32f(nullptr, nullptr, out, 0), tulStsSizeErr);
  EXPECT_EQ(tulsRealToCplx_32f(nullptr, nullptr, out, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsRealToCplx_32f(re, nullptr, nullptr, 0), tulStsNullPtrErr);
}

// Near 2^25 floats are 4 apart, so a single 1 added to 2^25 is lost. The exact total 2^25 + 39
// itself rounds to 2^25 + 40, on both sides of the comparison. The fast result depends on where
// the source starts and on the level.
TEST_P(ScaleLimits, FastSumLosesTheOnesThatMeetTwoToThe25) {
  alignas(64) float x[64] = {};
  for (int off : {0, 1}) {
    float* p = x + off;
    for (int i = 0; i < 40; ++i) p[i] = 1;
    p[0] = 0x1p25f;
    float fast = 0, exact = 0;
    ASSERT_EQ(tulsSum_32f(p, 40, &fast, ComputeHint(1)), tulStsNoErr);
    ASSERT_EQ(tulsSum_32f(p, 40, &exact, ComputeHint(0)), tulStsNoErr);
    EXPECT_EQ(exact, 0x1p25f + 39);
    const float want = off == 0 ? 36 : ((level() >= 1 && level() <= 4) ? 40 : 32);
    EXPECT_EQ(fast, 0x1p25f + want) << "source " << 4 * off << " bytes past a 64-byte boundary";
  }
}

QUILLON_AT_EVERY_LEVEL(ScaleLimits);

}  // namespace
}  // namespace quillon::test
