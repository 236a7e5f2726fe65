// The hyperbolic sine at every level and in every flavour: the edges and their statuses, overflow reported to the
// hook (or only by the status), oddness, block and alignment independence, the caller's control registers, the
// boundaries of each kernel family, accuracy against MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kSinhTables[6] = {&own_tuls_sSinh_EX_ttab, &own_tuls_sSinh_E7_ttab, &own_tuls_sSinh_U8_ttab,
                                         &own_tuls_sSinh_Y8_ttab, &own_tuls_sSinh_E9_ttab, &own_tuls_sSinh_L9_ttab};

enum Family { kX87, kHand, kCompiled };

class SinhTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kSinhTables[code()], flavour); }
  Family family() const { return code() == 0 ? kX87 : (code() == 1 ? kHand : kCompiled); }
};

TEST_P(SinhTest, EdgesAndStatuses) {
  const UnaryCase exact[] = {
      {0x00000000, 0x00000000, 0}, {0x80000000, 0x80000000, 0},    // zeros keep their sign
      {0x00000001, 0x00000001, 0}, {0x80000001, 0x80000001, 0},    // the smallest denormals
      {kHyperbolicFirstOver, 0x7F800000, 12}, {0x80000000 | kHyperbolicFirstOver, 0xFF800000, 12},
      {0x42C80000, 0x7F800000, 12}, {0xF149F2CA, 0xFF800000, 12},  // 100, -1e30
      {0x7F800000, 0x7F800000, 0}, {0xFF800000, 0xFF800000, 0},    // infinities: themselves, no status
      {0x7FC00000, 0x7FC00000, 0}, {0x7F800001, 0x7FC00001, 0},    // NaNs made quiet, sign and payload kept
      {0xFFC01234, 0xFFC01234, 0}, {0xFF801234, 0xFFC01234, 0},
  };
  for (int f = 0; f < 3; ++f) {
    ExpectUnaryCases(kernel(f), exact, f);
    int s;
    // the last finite input: 3.40281961e38 (status 0), but infinity from the hand-written 11-bit kernel
    for (uint32_t sign : {0u, 0x80000000u}) {
      const float y = One(kernel(f), FromBits(kHyperbolicLastFinite | sign), &s);
      EXPECT_EQ(s, 0);
      if (family() == kHand && f == MathA11) {
        EXPECT_EQ(Bits(y), 0x7F800000u | sign);
      } else if (family() == kCompiled) {
        EXPECT_EQ(Bits(y), 0x7F7FFFECu | sign) << f;
      } else {
        EXPECT_LE(UlpError(y, Reference(FromBits(kHyperbolicLastFinite | sign), mpfr_sinh)), 2.0) << f;
      }
    }
    // tiny arguments come back unchanged, but for the compiled 11-bit kernels' first-order coefficient
    const float tiny = One(kernel(f), 1e-20f, &s);
    if (family() == kCompiled && f == MathA11) {
      EXPECT_EQ(tiny, 1e-20f * FromBits(0x3F7FFBC9)) << f;
      EXPECT_EQ(One(kernel(f), 0.001f, &s), 0.000999935903f);
    } else {
      EXPECT_EQ(tiny, 1e-20f) << f;
      EXPECT_EQ(Bits(One(kernel(f), FromBits(0x807FFFFF), &s)), 0x807FFFFFu) << f;
    }
  }
  // reference values (correctly rounded) through the dispatcher, within one unit
  const uint32_t refs[][2] = {{0x3F800000u, 0x3F966CFEu}, {0xC0000000u, 0xC0681E7Bu}, {0x42480000u, 0x630C881Fu},
                              {0x41300000u, 0x46E9E224u}, {0x4131999Au, 0x47013D98u}, {0x42B16700u, 0x7EFA834Au}};
  for (const auto& r : refs) {
    int s;
    const float y = One(tulsSinh_32f_A24, FromBits(r[0]), &s);
    EXPECT_LE(UlpError(y, Reference(FromBits(r[0]), mpfr_sinh)), 1.0) << std::hex << r[0];
    EXPECT_LE(std::abs(static_cast<int64_t>(Bits(y)) - static_cast<int64_t>(r[1])), 1) << std::hex << r[0];
  }
}

TEST_P(SinhTest, OverflowReports) {
  for (int len : {9, 12, 40}) {
    std::vector<float> v(len, 0.5f);
    v[1] = -INFINITY;
    v[3] = NAN;
    v[5] = 100.0f;
    v[len - 2] = -1e30f;
    v[len - 1] = INFINITY;
    for (int f = 0; f < 3; ++f) {
      std::vector<float> y(len);
      HookRecorder rec(42.0f);
      EXPECT_EQ(kernel(f)(v.data(), y.data(), len), tulStsOverflow);
      const int index[2] = {5, len - 2};
      const uint32_t atCall[2] = {0x7F800000u, 0xFF800000u};
      if (family() == kHand) {
        EXPECT_TRUE(HookRecorder::calls().empty());
        for (int k = 0; k < 2; ++k) EXPECT_EQ(Bits(y[index[k]]), atCall[k]);
      } else {
        ASSERT_EQ(HookRecorder::calls().size(), 2u) << f << " len " << len;
        for (int k = 0; k < 2; ++k) {
          ExpectUnaryHookCall(HookRecorder::calls()[k], index[k], tulStsOverflow, atCall[k], v.data(), y.data(),
                              family() == kX87 ? "vsSinh" : "");
          EXPECT_EQ(y[index[k]], 42.0f);
        }
      }
      EXPECT_EQ(Bits(y[1]), 0xFF800000u);
      EXPECT_EQ(Bits(y[len - 1]), 0x7F800000u);
      EXPECT_TRUE(std::isnan(y[3]));
      EXPECT_EQ(Bits(y[0]), Bits(y[4]));
    }
  }
}

TEST_P(SinhTest, OddBitForBit) {
  const std::vector<float> x = HyperbolicParityInputs(6 + level());
  for (int f = 0; f < 3; ++f) ASSERT_NO_FATAL_FAILURE(ExpectParity(kernel(f), x, 0x80000000u, f));
}

TEST_P(SinhTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(19 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-20.0f, 20.0f);
  x[3] = 88.9f;
  x[9] = -87.5f;
  x[12] = 1e-40f;
  x[20] = -0.0f;
  x[33] = 0.1f;  // small-argument formula of the hand-written low-accuracy kernel
  x[34] = -0.2f;
  x[50] = 89.412f;
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, -89.41f);
    ExpectPositionIndependent(kernel(f), x, -INFINITY);
    ExpectPositionIndependent(kernel(f), x, 0.0001f);
  }
}

TEST_P(SinhTest, ControlRegisters) {
  const float v[5] = {0.3f, 100.0f, -3.0f, 1e-40f, NAN};
  float y[5];
  Rng rng(9);
  std::vector<float> x(3000);
  for (float& e : x) e = rng.Uniform(-88.0f, 88.0f);
  for (int f = 0; f < 3; ++f) {
    ExpectCallerFlagsClearedAndNoTrap(kernel(f), v, 5, tulStsOverflow, f);
    // no magnitude above the nearest result at high accuracy; within the flavour's error elsewhere
    ASSERT_NO_FATAL_FAILURE(ExpectTowardZeroNotAboveNearest(kernel(f), x, f == MathHA ? 1 + 0x1p-20f : 1 + 2e-4f,
                                                            true, family() == kX87, f));
    {
      ScopedMxcsr flushing(0x9FC0);  // flush to zero and denormals are zero: a denormal gives a zero
      EXPECT_EQ(kernel(f)(v, y, 5), tulStsOverflow);
      EXPECT_LT(std::fabs(y[3]), 1.2e-38f);
      EXPECT_EQ(ReadMxcsr() & ~0x3Fu, 0x9FC0u);
    }
  }
}

TEST_P(SinhTest, X87ControlWordKept) {
  if (code() != 0) GTEST_SKIP() << "x87 kernel only";
  Rng rng(2);
  std::vector<float> x(500);
  for (float& e : x) e = rng.Uniform(-89.0f, 89.0f);
  ExpectX87PrecisionIgnored(tulsSinh_32f_A24, x);
  // the remainder and the block agree, and the tiny bound is where the copy starts
  const float block[4] = {INFINITY, -INFINITY, NAN, 0.25f};
  float out[4];
  EXPECT_EQ(tulsSinh_32f_A24(block, out, 4), tulStsNoErr);
  EXPECT_EQ(Bits(out[0]), 0x7F800000u);
  EXPECT_EQ(Bits(out[1]), 0xFF800000u);
  EXPECT_EQ(Bits(out[2]), 0x7FC00000u);
  EXPECT_EQ(Bits(out[3]), Bits(0.252612323f));
  for (uint32_t b : {0x399D4951u, 0x399D4952u}) {
    int s;
    EXPECT_EQ(Bits(One(tulsSinh_32f_A24, FromBits(b), &s)), b);
  }
}

TEST_P(SinhTest, MethodBoundaries) {
  const uint32_t edges[] = {0x3E5D2F1A, 0x3E5D2F1B,              // small formula of the hand-written low accuracy
                            0x417FFFFF, 0x41800000,              // e^-x half dropped from 16
                            0x42B2D235, 0x42B2D236, 0x42B2D148,  // scaled step of the hand-written kernels
                            0x42AEAC4D, 0x42AEAC4E, 0x42AEAC4F,  // routine of the compiled low accuracy
                            0x42B16700, 0x42B16701,              // routine of the compiled high accuracy
                            0x42AF0000, 0x42B00000, 0x42B20000,  // 87.5, 88, 89
                            0x3EB17217, 0x3EB17218, 0x3DB17218, 0x3DB17217,  // row switch at 32, rows 0 and 1
                            0x4130A000, 0x4131D000};             // rows 255 / 240 of the cubic
  for (int f = 0; f < 3; ++f) {
    for (uint32_t b : edges) {
      int s;
      const float y = One(kernel(f), FromBits(b), &s);
      EXPECT_EQ(s, 0);
      const double exact = Reference(FromBits(b), mpfr_sinh);
      if (f == MathHA || code() == 0) {
        EXPECT_LE(UlpError(y, exact), 1.0) << f << " " << std::hex << b;
      } else if (f == MathLA) {
        EXPECT_LE(UlpError(y, exact), 2.0) << f << " " << std::hex << b;
      } else {
        EXPECT_LE(RelError(y, exact), 1e-4) << f << " " << std::hex << b;
      }
    }
  }
}

TEST_P(SinhTest, SpecialLaneLeavesItsBlockAlone) {
  const float plain[8] = {1.0f, -2.0f, 3.0f, 0.25f, 5.0f, 6.0f, -7.0f, 0.125f};
  float mixed[8];
  std::memcpy(mixed, plain, sizeof mixed);
  mixed[0] = 89.5f;
  mixed[7] = 0.01f;
  for (int f = 0; f < 3; ++f) {
    float a[8], b[8];
    kernel(f)(plain, a, 8);
    EXPECT_EQ(kernel(f)(mixed, b, 8), tulStsOverflow);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << f << " " << i;
    EXPECT_EQ(Bits(b[0]), 0x7F800000u);
  }
}

// The routine of the compiled kernels, over the range only it serves: correctly rounded but for near ties.
TEST_P(SinhTest, RoutineRange) {
  if (family() != kCompiled) GTEST_SKIP() << "compiled kernels only";
  const std::vector<float> x = HyperbolicRoutineRange(0x42B16701u, 0x42B16701u, true);
  for (int f = 0; f < 3; ++f) ExpectWithinUlps(kernel(f), mpfr_sinh, x, 0.501, f);
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in =
      HyperbolicInputs(78, mpfr_sinh, true,
                       {0x42B2D4FBu, 0x42B16700u, 0x42B16701u, 0x42AEAC4Du, 0x42AEAC4Eu, 0x42AEAC4Fu, 0x42B2D235u,
                        0x42B2D236u, 0x41800000u, 0x417FFFFFu, 0x3E5D2F1Au, 0x3E5D2F1Bu, 0x399D4952u, 0x3BB17218u});
  return in;
}

TEST_P(SinhTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsSinh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("sinh %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), ha.ulps, la.ulps,
              a11.rel);
  EXPECT_LE(ha.ulps, 1.0) << "at " << ha.ulpsAt;
  if (code() == 0) {
    EXPECT_LE(la.ulps, 1.0);
    EXPECT_LE(a11.ulps, 1.0);
  } else {
    EXPECT_LE(la.ulps, 4.0) << "at " << la.ulpsAt;
    EXPECT_LE(a11.rel, family() == kHand ? 0x1p-11 : 1e-4) << "at " << a11.relAt;
  }
}

TEST_P(SinhTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsSinh_32f_A24, mpfr_sinh,
                                        [](float x) { return std::fabs(x) <= FromBits(kHyperbolicLastFinite); });
  std::printf("sinh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(SinhTest);

}  // namespace
}  // namespace quillon::test
