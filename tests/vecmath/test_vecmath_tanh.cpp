// The hyperbolic tangent at every level and in every flavour: special values, block and alignment
// independence, the caller's control register, where the flavours and levels agree or differ, accuracy against
// MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kTanhTables[6] = {&own_tuls_sTanh_EX_ttab, &own_tuls_sTanh_E7_ttab, &own_tuls_sTanh_U8_ttab,
                                         &own_tuls_sTanh_Y8_ttab, &own_tuls_sTanh_E9_ttab, &own_tuls_sTanh_L9_ttab};

class TanhTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kTanhTables[code()], flavour); }
};

TEST_P(TanhTest, SpecialValues) {
  struct Case {
    uint32_t x, y;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000}, {0x80000000, 0x80000000},  // signed zeros
      {0x41200000, 0x3F800000}, {0xC1200000, 0xBF800000},  // +-10 give +-1 exactly
      {0x411FFFFF, 0x3F800000},                            // just below 10: rounds to 1
      {0x7F7FFFFF, 0x3F800000}, {0xFF000000, 0xBF800000},  // huge finite, flagged or not
      {0x7E800000, 0x3F800000},
      {0x7F800000, 0x3F800000}, {0xFF800000, 0xBF800000},  // infinities
      {0x7FC00000, 0x7FC00000}, {0x7F800001, 0x7FC00001},  // NaNs come back quiet, payload and sign kept
      {0xFFA00005, 0xFFE00005},
      {0x00800000, 0x00800000}, {0x80000BFC, 0x80000BFC},  // tiny: the argument itself (A11 below)
  };
  for (int f = 0; f < 3; ++f) {
    const bool a11Line = f == MathA11 && code() >= 1 && code() <= 3;  // a straight line through 0 of slope c1
    for (const Case& c : cases) {
      int s;
      const float y = One(kernel(f), FromBits(c.x), &s);
      EXPECT_EQ(s, tulStsNoErr);
      if (a11Line && (c.x == 0x00800000 || c.x == 0x80000BFC)) continue;
      EXPECT_EQ(Bits(y), c.y) << "flavour " << f << " x " << std::hex << c.x;
    }
    if (a11Line) {
      int s;
      EXPECT_EQ(Bits(One(kernel(f), FromBits(0x00000BFC), &s)), 0x00000BFBu);  // 3068 * 2^-149 gives 3067
      EXPECT_EQ(Bits(One(kernel(f), FromBits(0x80000BFC), &s)), 0x80000BFBu);
    }
  }
  int s;
  EXPECT_EQ(Bits(One(tulsTanh_32f_A24, 1.0f, &s)), 0x3F42F7D6u);  // tanh(1) = 0.761594156 correctly rounded
  EXPECT_EQ(s, tulStsNoErr);
}

TEST_P(TanhTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(31 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-11.0f, 11.0f);
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, -INFINITY);
  }
}

// In place, and with the destination starting up to 9 elements before the source (each element read before the
// store that reaches it), every element is its own tanh, over whole blocks and the head and tail around them.
TEST_P(TanhTest, OverlappingDestinationBeforeSource) {
  Rng rng(57 + level());
  alignas(64) float buf[256];
  for (int f = 0; f < 3; ++f) {
    for (int back = 0; back <= 9; ++back) {
      for (const int start : {16, 19}) {
        for (const int len : {7, 8, 41, 160}) {
          std::vector<float> x(len);
          for (float& v : x) v = rng.Uniform(-9.5f, 9.5f);
          x[len / 2] = -INFINITY;
          std::memcpy(buf + start, x.data(), len * sizeof(float));
          ASSERT_EQ(kernel(f)(buf + start, buf + start - back, len), tulStsNoErr);
          for (int i = 0; i < len; ++i) {
            int s;
            ASSERT_EQ(Bits(buf[start - back + i]), Bits(One(kernel(f), x[i], &s)))
                << "flavour " << f << " back " << back << " start " << start << " len " << len << " element " << i;
          }
        }
      }
    }
  }
}

TEST_P(TanhTest, ControlRegister) {
  const float x[5] = {0.3f, -2.0f, 1e-40f, INFINITY, NAN};
  float y[5];
  for (int f = 0; f < 3; ++f) {
    ExpectCallerFlagsClearedAndNoTrap(kernel(f), x, 5, tulStsNoErr, f);
    {
      ScopedMxcsr daz(0x1F80 | 0x40);  // a denormal read as zero gives +0
      EXPECT_EQ(kernel(f)(x, y, 5), tulStsNoErr);
      EXPECT_EQ(Bits(y[2]), 0u) << f;
    }
  }
}

// Under rounding toward minus infinity the 2-lane kernels round the signed value, the 8-lane kernels the
// magnitude (then put the sign back): a negative result lies one unit further from zero in the first.
TEST_P(TanhTest, DirectedRoundingOfNegativeResults) {
  if (!LevelSupported(5)) GTEST_SKIP() << "needs the E9 kernels for comparison";
  const float x[4] = {-0.3f, -0.7f, -1.3f, -2.9f};
  float low[4], high[4], nearest[4];
  for (int f = 0; f < 3; ++f) {
    const UnaryFn sse = Slot(*kTanhTables[1], f), avx = Slot(*kTanhTables[4], f);
    if (f == MathA11) continue;  // different schemes in these two slots
    ASSERT_EQ(sse(x, nearest, 4), 0);
    {
      ScopedMxcsr down(0x3F80);
      ASSERT_EQ(sse(x, low, 4), 0);
      ASSERT_EQ(avx(x, high, 4), 0);
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Bits(low[i]), Bits(high[i]) + 1) << f << " " << x[i];
      EXPECT_TRUE(Bits(low[i]) == Bits(nearest[i]) || Bits(high[i]) == Bits(nearest[i]));
    }
  }
}

TEST_P(TanhTest, FlavoursAndLevelsThatAgree) {
  Rng rng(5);
  std::vector<float> x(4000), a(4000), b(4000);
  for (float& v : x) v = FromBits(rng.Next());  // every exponent, NaNs and infinities included
  for (int i = 0; i < 2000; ++i) x[i] = rng.Uniform(-12.0f, 12.0f);
  const int n = static_cast<int>(x.size());
  if (code() >= 4) {  // the 11-bit slot computes what the low-accuracy one does
    kernel(MathLA)(x.data(), a.data(), n);
    kernel(MathA11)(x.data(), b.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << x[i];
  }
  if (level() == 0) {  // EX matches the E7 and E9 high-accuracy kernels, E9 low accuracy matches E7's
    for (int f = 0; f < 3; ++f) {
      kernel(f)(x.data(), a.data(), n);
      for (int c = 1; c <= 4; ++c) {
        if (!LevelSupported(kLevelOfCode[c])) continue;
        Slot(*kTanhTables[c], MathHA)(x.data(), b.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << kCodeName[c] << " " << x[i];
      }
    }
    if (LevelSupported(5)) {
      Slot(*kTanhTables[1], MathLA)(x.data(), a.data(), n);
      Slot(*kTanhTables[4], MathLA)(x.data(), b.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << x[i];
    }
  }
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(77);
    const int n = LightSweep() ? 3000 : 60000;
    for (int i = 0; i < n; ++i) r.x.push_back(rng.Uniform(-10.5f, 10.5f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(rng.Uniform(-0.2f, 0.2f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(FromBits(0x2F800000u + rng.Next() % 0x10000000u));  // 2^-32 up
    // the record edges of both index rules and their neighbours
    for (uint32_t k = 1951; k <= 2085; ++k) {
      for (int d = -1; d <= 1; ++d) r.x.push_back(FromBits((k << 19) + d));
    }
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_tanh));
    return r;
  }();
  return in;
}

TEST_P(TanhTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsTanh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("tanh %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), ha.ulps, la.ulps,
              a11.rel);
  EXPECT_LE(ha.ulps, 0.53) << "at " << ha.ulpsAt;
  EXPECT_LE(la.ulps, code() == 0 ? 0.53 : 1.1) << "at " << la.ulpsAt;
  EXPECT_LE(a11.rel, code() == 0 ? 1e-7 : code() <= 3 ? 2.1e-4 : 1.3e-7) << "at " << a11.relAt;
}

// Every float (QUILLON_VECMATH_FULL_SWEEP=1 only).
TEST_P(TanhTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsTanh_32f_A24, mpfr_tanh, [](float x) { return x == x; });
  std::printf("tanh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 0.53);
}

QUILLON_AT_EVERY_LEVEL(TanhTest);

}  // namespace
}  // namespace quillon::test
