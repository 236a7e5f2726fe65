// The square root at every level and in every flavour: special values and statuses, the hook of the vector
// levels, denormals, block and alignment independence, accuracy against MPFR.
#include <cfloat>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

// Checks the square root kernels against fixed bit patterns, MPFR references and themselves at
// shifted positions. Each parameterised test turns its level into a table code, takes the kernels
// of that table by flavour and runs them on small arrays. The special-value test also runs the
// directly called entry point and watches the hook through a recorder that lives for one block.
MathKernelTable* const kSqrtTables[6] = {&own_tuls_sSqrt_EX_ttab, &own_tuls_sSqrt_E7_ttab, &own_tuls_sSqrt_U8_ttab,
                                         &own_tuls_sSqrt_Y8_ttab, &own_tuls_sSqrt_E9_ttab, &own_tuls_sSqrt_L9_ttab};

class SqrtTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  bool laneFrame() const { return code() >= 4; }
  // A negative flavour picks the directly called function and ignores code(); 0 to 2 index a slot
  // of the level's table.
  UnaryFn kernel(int flavour) const { return flavour < 0 ? tulsSqrt_32f_A24 : Slot(*kSqrtTables[code()], flavour); }
};

TEST_P(SqrtTest, SpecialValuesStatusesAndTheHook) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    const UnaryFn k = kernel(flavour);
    const float x[5] = {16.0f, 0.0f, -0.0f, INFINITY, FromBits(0x7F800001)};
    float y[5];
    {
      HookRecorder hook;
      ASSERT_EQ(k(x, y, 5), tulStsNoErr);
      EXPECT_TRUE(HookRecorder::calls().empty());
    }
    EXPECT_NEAR(y[0], 4.0f, 4.0f * 0x1p-11f);
    // The table slot is selected by code but the direct entry by level, two different scales, so
    // the cases that must give exactly 4 need separate conditions.
    if ((flavour == 1 && code() == 3) || (flavour < 0 && level() == 4)) {
      EXPECT_EQ(y[0], 4.0f);
    }
    EXPECT_EQ(Bits(y[1]), 0u);
    EXPECT_EQ(Bits(y[2]), 0x80000000u);
    EXPECT_EQ(y[3], INFINITY);
    // Quieting sets only bit 22, so 0x7F800001 becomes 0x7FC00001 with its payload kept.
    EXPECT_EQ(Bits(y[4]), 0x7FC00001u);
    // negatives and -inf: the NaN 0xFFC00000 and 19, reported to the hook at the vector levels only
    for (float neg : {-1.0f, -INFINITY, FromBits(0x80000001)}) {
      float v[9] = {4, 9, 16, 25, 36, 49, 64, 81, 100};
      v[5] = neg;
      float out[9];
      HookRecorder hook;
      ASSERT_EQ(k(v, out, 9), tulStsDomain) << flavour;
      EXPECT_EQ(Bits(out[5]), 0xFFC00000u);
      if (laneFrame()) {
        ASSERT_EQ(HookRecorder::calls().size(), 1u);
        EXPECT_EQ(HookRecorder::calls()[0].status, tulStsDomain);
        EXPECT_EQ(HookRecorder::calls()[0].index, 5);
        EXPECT_EQ(HookRecorder::calls()[0].src1, v);
      } else {
        EXPECT_TRUE(HookRecorder::calls().empty());
      }
    }
  }
}

TEST_P(SqrtTest, AccuracyAgainstMpfr) {
  Rng rng(3);
  std::vector<float> x = {FromBits(1), FromBits(2), FromBits(0x007FFFFF), FromBits(0x00400000), FLT_MIN, FLT_MAX,
                          1.0f, 2.0f, 3.0f, 0.5f, 1e-30f, 1e30f};
  const int n = LightSweep() ? 3000 : 40000;
  // Clearing the sign bit keeps every input out of the domain error; the infinities and NaNs this
  // can still produce become 2 below.
  for (int i = 0; i < n; ++i) x.push_back(FromBits(rng.Next() & 0x7FFFFFFF) * 1.0f);
  for (auto& v : x) {
    if (!std::isfinite(v)) v = 2.0f;
  }
  std::vector<double> exact(x.size());
  for (size_t i = 0; i < x.size(); ++i) exact[i] = Reference(x[i], mpfr_sqrt);
  // bounds per flavour (LA, HA, A11): refined estimate one step, to within an ulp, the bare estimate
  for (int flavour = 0; flavour < 3; ++flavour) {
    const Accuracy a = Measure(kernel(flavour), x, exact);
    // INFINITY switches the ulp check off for flavour 2, leaving the relative bound, about 3.7e-4,
    // to judge it.
    const double hi = code() == 3 && flavour == 1 ? 0.5 : flavour == 1 ? 1.0 : flavour == 0 ? 4.0 : INFINITY;
    EXPECT_LE(a.ulps, hi) << kCodeName[code()] << " flavour " << flavour << " at " << a.ulpsAt;
    EXPECT_LE(a.rel, flavour == 2 ? 1.5 * 0x1p-12 + 0x1p-23 : 4 * 0x1p-23) << kCodeName[code()] << " " << flavour
                                                                          << " at " << a.relAt;
    std::printf("Sqrt %s flavour %d: %.3f ulp, rel %.3g\n", kCodeName[code()], flavour, a.ulps, a.rel);
  }
}

TEST_P(SqrtTest, ResultsDoNotDependOnPositionOrAlignment) {
  Rng rng(5);
  std::vector<float> x;
  // 70 is no multiple of 4, 8, 16 or 32, so blocks of those sizes leave a tail.
  for (int i = 0; i < 70; ++i) x.push_back(rng.Uniform(0.001f, 1000.0f));
  for (int flavour = 0; flavour < 3; ++flavour) {
    ExpectPositionIndependent(kernel(flavour), x, FromBits(0x00000123));
    ExpectPositionIndependent(kernel(flavour), x, -0.0f);
  }
}

QUILLON_AT_EVERY_LEVEL(SqrtTest);

}  // namespace
}  // namespace quillon::test
