// The inverse hyperbolic sine at every level and in every flavour: the edges, the thresholds between methods, odd
// symmetry, no hook calls, block and alignment independence, the caller's control registers,
// accuracy against MPFR.
#include <cmath>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAsinhTables[6] = {&own_tuls_sAsinh_EX_ttab, &own_tuls_sAsinh_E7_ttab,
                                          &own_tuls_sAsinh_U8_ttab, &own_tuls_sAsinh_Y8_ttab,
                                          &own_tuls_sAsinh_E9_ttab, &own_tuls_sAsinh_L9_ttab};

// The kinds of kernel the slots hold.
enum Kind { kOneByOne, kHa4, kA11x4, kLa4, kWide, kWideA11 };

Kind KindOf(int code, int flavour) {
  if (code == 0) return kOneByOne;
  if (code == 5) return flavour == MathA11 ? kWideA11 : kWide;
  if (flavour == MathA11) return kA11x4;
  if (flavour == MathHA) return kHa4;
  if (code == 2) return kLa4;
  return code == 4 ? kWide : kHa4;
}

class AsinhTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAsinhTables[code()], flavour); }
  Kind kind(int flavour) const { return KindOf(code(), flavour); }
};

int UlpsApart(float a, float b) { return std::abs(static_cast<int>(Bits(a)) - static_cast<int>(Bits(b))); }

TEST(AsinhSlots, WhichKernelEachSlotNames) {
  EXPECT_EQ(own_tuls_sAsinh_E7_ttab.slot[MathLA], own_tuls_sAsinh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAsinh_Y8_ttab.slot[MathLA], own_tuls_sAsinh_E7_ttab.slot[MathHA]);
  EXPECT_NE(own_tuls_sAsinh_U8_ttab.slot[MathLA], own_tuls_sAsinh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAsinh_E9_ttab.slot[MathHA], own_tuls_sAsinh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAsinh_E9_ttab.slot[MathA11], own_tuls_sAsinh_E7_ttab.slot[MathA11]);
  EXPECT_FLOAT_EQ(own_tuls_sAsinh_U8_ctab.cost[MathHA], 14.55f);
  EXPECT_FLOAT_EQ(own_tuls_sAsinh_EX_ctab.cost[MathA11], 202.17f);
}

TEST_P(AsinhTest, EdgesAndStatuses) {
  for (int f = 0; f < 3; ++f) {
    const Kind k = kind(f);
    const bool quiets = k == kOneByOne || k == kWide || k == kWideA11;
    struct Case {
      uint32_t x, y;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000}, {0x80000000, 0x80000000},  // zeros keep their sign
        {0x00000001, 0x00000001}, {0x807FFFFF, 0x807FFFFF},  // denormals give themselves
        {0x7F800000, 0x7F800000}, {0xFF800000, 0xFF800000},  // infinities
        {0x7FC12345, 0x7FC12345}, {0xFFC12345, 0xFFC12345},  // quiet NaNs unchanged
        {0x7F800123, quiets ? 0x7FC00123u : 0x7F800123u}, {0xFF800123, quiets ? 0xFFC00123u : 0xFF800123u},
        {0x7F7FFFFF, k == kA11x4 ? 0x42B2D4D8u : 0x42B2D4FCu},  // ln of twice the largest float
        {0xFF7FFFFF, k == kA11x4 ? 0xC2B2D4D8u : 0xC2B2D4FCu},
        {0x31FFFFFF, 0x31FFFFFF}, {0x32000000, 0x32000000},  // around 2^-27
    };
    HookRecorder rec;
    for (const Case& c : cases) {
      int s;
      const float y = One(kernel(f), FromBits(c.x), &s);
      EXPECT_EQ(Bits(y), c.y) << "flavour " << f << " x " << std::hex << c.x;
      EXPECT_EQ(s, tulStsNoErr);
    }
    EXPECT_TRUE(HookRecorder::calls().empty());
    // x = 1: the figures of each method (the 11-bit ones follow the processor's estimates: within their 2^-11 of
    // asinh 1 = 0.881373587, 0.881421506 and 0.881356418 on some processors)
    int s;
    const float one = One(kernel(f), 1.0f, &s);
    const float minusOne = One(kernel(f), -1.0f, &s);
    EXPECT_EQ(Bits(minusOne), Bits(one) ^ 0x80000000u);
    switch (k) {
      case kLa4: EXPECT_EQ(Bits(one), 0x3F61A1B2u); break;                 // 0.881373525
      case kA11x4:
      case kWideA11: EXPECT_NEAR(one, 0.881373587, 0.881373587 * 0x1p-11); break;
      default: EXPECT_EQ(Bits(one), 0x3F61A1B3u) << f;                      // 0.881373584
    }
  }
}

TEST_P(AsinhTest, ThresholdsBetweenMethods) {
  int s;
  auto at = [&](int f, uint32_t x) { return One(kernel(f), FromBits(x), &s); };
  for (int f = 0; f < 3; ++f) {
    const Kind k = kind(f);
    if (k == kOneByOne) {
      // 0.125, 2^28 and 2^-57 and the floats below them: the correctly rounded values
      for (uint32_t b : {0x3E000000u, 0x3DFFFFFFu, 0x4D800000u, 0x4D7FFFFFu, 0x1F000000u, 0x1EFFFFFFu}) {
        const double exact = Reference(FromBits(b), mpfr_asinh);
        EXPECT_EQ(at(f, b), static_cast<float>(exact)) << std::hex << b;
      }
      EXPECT_EQ(Bits(at(f, 0x3E000000)), 0x3DFF5686u);  // 0.124676749
      EXPECT_EQ(Bits(at(f, 0x4D800000)), 0x41A0CF66u);  // 20.1012688
    }
    if (k == kA11x4) {
      EXPECT_EQ(Bits(at(f, 0x3F99999A)), 0x3F820706u);                 // 1.20000005: the odd cubic, 1.01583934
      // the logarithm (1.01584816 on some processors), from the processor's estimates: within 2^-11
      const double exact = Reference(FromBits(0x3F99999B), mpfr_asinh);
      EXPECT_NEAR(at(f, 0x3F99999B), exact, exact * 0x1p-11);
    }
    if (k == kWide || k == kWideA11) {
      // 2^30 and the float below: ln 2^31 on both sides
      const int tol = k == kWideA11 ? 64 : 1;
      EXPECT_LE(UlpsApart(at(f, 0x4E800000), FromBits(0x41ABE687)), tol);
      EXPECT_LE(UlpsApart(at(f, 0x4E7FFFFF), FromBits(0x41ABE687)), tol);
      // 0.0625 by the series and the next float up by the split root
      for (uint32_t b : {0x3D800000u, 0x3D800001u}) {
        const double exact = Reference(FromBits(b), mpfr_asinh);
        EXPECT_LE(UlpError(at(f, b), exact), k == kWideA11 ? 0x1p-11 * 0x1p23 : 4.0) << std::hex << b;
      }
    }
  }
  // 4 in a block that is all at least 4 takes the vector formula, beside a smaller value the double-precision path
  if (kind(MathHA) == kHa4) {
    const float a[8] = {4, -5, 6, 7, 8, 9, 10, 11}, b[8] = {4, -5, 6, 7, 8, 9, 10, 0.5f};
    float ya[8], yb[8];
    kernel(MathHA)(a, ya, 8);
    kernel(MathHA)(b, yb, 8);
    EXPECT_EQ(Bits(ya[0]), 0x40060FC5u);  // 2.0947125
    EXPECT_EQ(Bits(yb[0]), 0x40060FC5u);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(Bits(ya[i]), Bits(yb[i]));
    // 2^-27 through the element routine's double path, in a block too
    const float c[8] = {FromBits(0x32000000), FromBits(0xB1FFFFFF), 1, 2, 3, 4, 5, 6};
    float yc[8];
    kernel(MathHA)(c, yc, 8);
    EXPECT_EQ(Bits(yc[0]), 0x32000000u);
    EXPECT_EQ(Bits(yc[1]), 0xB1FFFFFFu);
  }
}

TEST_P(AsinhTest, OddBitForBit) {
  Rng rng(23);
  std::vector<float> x(3000), neg(3000), a(3000), b(3000);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = FromBits(rng.Next() % 0x7F800001u);  // every magnitude, zeros, denormals and infinity included
    neg[i] = -x[i];
  }
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(kernel(f)(x.data(), a.data(), 3000), tulStsNoErr);
    EXPECT_EQ(kernel(f)(neg.data(), b.data(), 3000), tulStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(a[i]) ^ 0x80000000u, Bits(b[i])) << f << " " << x[i];
  }
}

TEST_P(AsinhTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(7 + level());
  std::vector<float> x(70);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = i % 3 == 0 ? rng.Uniform(-1.5f, 1.5f) : i % 3 == 1 ? rng.Uniform(4.5f, 3e4f) : FromBits(rng.Next());
    if (x[i] != x[i]) x[i] = 0.25f;
  }
  x[4] = -0.0f;
  x[9] = 1e-40f;
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, -INFINITY);
  }
}


TEST_P(AsinhTest, ControlRegisters) {
  const float v[6] = {0.3f, -1.5f, 1e-40f, 2.0f, -0.0f, 1e30f};
  float y[6];
  const uint16_t saved = ReadX87Word();
  for (int f = 0; f < 3; ++f) {
    {
      ScopedMxcsr flags(0x1FBF);  // every flag raised by the caller: 0-4 cleared, precision kept
      EXPECT_EQ(kernel(f)(v, y, 6), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr(), 0x1FA0u) << f;
    }
    for (uint32_t unmasked : {0x1900u, 0x0000u, 0x8040u}) {
      ScopedMxcsr scope(unmasked);  // traps unmasked (and flush/denormals-are-zero): none taken, register unchanged
      EXPECT_EQ(kernel(f)(v, y, 6), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr(), unmasked) << f;
    }
    for (uint16_t w : {uint16_t{0x027F}, uint16_t{0x037F}, uint16_t{0x0C7F}}) {
      WriteX87Word(w);
      kernel(f)(v, y, 6);
      const uint16_t after = ReadX87Word();
      WriteX87Word(saved);
      EXPECT_EQ(after, w);
    }
  }
}

TEST_P(AsinhTest, RoundingTowardZeroHonoured) {
  Rng rng(19);
  std::vector<float> x(2000);
  for (float& v : x) v = FromBits(0x30000000u + rng.Next() % 0x2F000000u);
  for (int f = 0; f < 3; ++f) {
    ASSERT_NO_FATAL_FAILURE(ExpectTowardZeroNotAboveNearest(kernel(f), x, 1 + 0x1p-20f, false, false, f));
  }
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(73);
    const int n = LightSweep() ? 2000 : 40000;
    for (int i = 0; i < n; ++i) r.x.push_back(FromBits(rng.Next() % 0x7F800000u));  // every binade
    for (int i = 0; i < n; ++i) r.x.push_back(FromBits(0x32000000u + rng.Next() % 0x0E000000u));  // 2^-27 to 2^2
    for (int i = 0; i < n / 2; ++i) r.x.push_back(rng.Uniform(-4.0f, 4.0f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(FromBits(0x3D000000u + rng.Next() % 0x02000000u));  // around 0.0625
    // the thresholds of the methods and their neighbours
    for (uint32_t b : {0x3E000000u, 0x3D800000u, 0x1F000000u, 0x32000000u, 0x3F99999Au, 0x3F800000u, 0x40800000u,
                       0x4D800000u, 0x4E800000u, 0x5F0AC723u, 0x5F7FFFFFu, 0x7F7FFFFFu, 0x39800000u}) {
      for (uint32_t d = 0; d < 5; ++d) {
        if (b + d - 2 <= 0x7F7FFFFFu) r.x.push_back(FromBits(b + d - 2));
      }
    }
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_asinh));
    return r;
  }();
  return in;
}

TEST_P(AsinhTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsAsinh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("asinh %s: HA %.3f ulp, LA %.3f ulp, A11 %.1f ulp (%.2g relative)\n", LevelCodeName(level()), ha.ulps,
              la.ulps, a11.ulps, a11.rel);
  EXPECT_LE(ha.ulps, 1.0) << "at " << ha.ulpsAt;
  EXPECT_LE(la.ulps, 4.0) << "at " << la.ulpsAt;
  EXPECT_LE(a11.rel, 0x1p-11) << "at " << a11.relAt;
}

// The high-accuracy logarithm at and around every row of its table, below 2^30 (argument about 2|x|) and above
// (ln 2|x|), both signs, within the flavour's error.
TEST_P(AsinhTest, HighAccuracyAtEveryLogarithmRow) {
  const std::vector<float> x = AroundLogarithmRows({0x1p19f, -0x1p19f, 0x1p31f, -0x1p31f});
  ExpectWithinUlps(kernel(MathHA), mpfr_asinh, x, 1.0, MathHA);
}

TEST_P(AsinhTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst =
      ExhaustiveMaxUlp(tulsAsinh_32f_A24, mpfr_asinh, [](float x) { return std::fabs(x) <= 3.4028235e38f; });
  std::printf("asinh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(AsinhTest);

}  // namespace
}  // namespace quillon::test
