// The hyperbolic cosine at every level and in every flavour: the edges and their statuses, overflow reported to
// the hook (or only by the status), symmetry, block and alignment independence, the caller's control registers,
// the band boundaries of each kernel family, accuracy against MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kCoshTables[6] = {&own_tuls_sCosh_EX_ttab, &own_tuls_sCosh_E7_ttab, &own_tuls_sCosh_U8_ttab,
                                         &own_tuls_sCosh_Y8_ttab, &own_tuls_sCosh_E9_ttab, &own_tuls_sCosh_L9_ttab};

// How a slot's kernel is built: on the x87 unit, hand-written 4-lane, or compiled with the double routine.
enum Family { kX87, kHand, kCompiled };

class CoshTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kCoshTables[code()], flavour); }
  Family family(int flavour) const {
    switch (code()) {
      case 0: return kX87;
      case 1: return kHand;
      case 2: return flavour == MathHA ? kHand : kCompiled;
      case 3: return flavour == MathA11 ? kCompiled : kHand;
      default: return kCompiled;
    }
  }
  // The hand-written 11-bit kernel, whose first-order formula overflows at the last finite input.
  bool roughHand(int flavour) const { return code() == 1 && flavour == MathA11; }
};

TEST_P(CoshTest, EdgesAndStatuses) {
  const UnaryCase exact[] = {
      {0x00000000, 0x3F800000, 0}, {0x80000000, 0x3F800000, 0},   // zeros
      {0x00000001, 0x3F800000, 0}, {0x807FFFFF, 0x3F800000, 0},   // denormals
      {kHyperbolicFirstOver, 0x7F800000, 12}, {0x80000000 | kHyperbolicFirstOver, 0x7F800000, 12},
      {0xC2C80000, 0x7F800000, 12}, {0x7F7FFFFF, 0x7F800000, 12},  // -100, the largest float
      {0x7F800000, 0x7F800000, 0}, {0xFF800000, 0x7F800000, 0},    // infinities: no status
      {0x7FC00000, 0x7FC00000, 0}, {0x7F800001, 0x7FC00001, 0},    // NaNs come back quiet
  };
  for (int f = 0; f < 3; ++f) {
    ExpectUnaryCases(kernel(f), exact, f);
    // a NaN with the sign bit: the hand-written kernels clear it
    int s;
    const uint32_t negNaN = Bits(One(kernel(f), FromBits(0xFFC01234u), &s));
    EXPECT_EQ(negNaN, family(f) == kHand ? 0x7FC01234u : 0xFFC01234u) << f;
    EXPECT_EQ(s, 0);
    // the last finite input: finite with status 0 (the correctly rounded value from the double routine), except
    // from the hand-written 11-bit kernel
    for (uint32_t sign : {0u, 0x80000000u}) {
      const float y = One(kernel(f), FromBits(kHyperbolicLastFinite | sign), &s);
      EXPECT_EQ(s, 0);
      if (roughHand(f)) {
        EXPECT_EQ(Bits(y), 0x7F800000u);
      } else if (family(f) == kCompiled) {
        EXPECT_EQ(Bits(y), 0x7F7FFFECu) << f;
      } else {
        EXPECT_LE(UlpError(y, Reference(FromBits(kHyperbolicLastFinite), mpfr_cosh)), f == MathHA || code() == 0 ? 1.0 : 3.0);
      }
    }
    // cosh(89) from the routine of the compiled kernels is exact
    if (family(f) == kCompiled) {
      EXPECT_EQ(Bits(One(kernel(f), 89.0f, &s)), 0x7F28E166u);
    }
  }
  // reference values through the dispatcher
  const uint32_t refs[3][2] = {{0x3F800000u, 0x3FC583ABu}, {0x41200000u, 0x462C14EFu}, {0x41AC0000u, 0x4E819A18u}};
  for (const auto& r : refs) {
    int s;
    EXPECT_LE(UlpError(One(tulsCosh_32f_A24, FromBits(r[0]), &s), FromBits(r[1])), 1.0) << std::hex << r[0];
  }
}

// Overflowing elements: one hook call each, in order, from the compiled and x87 kernels (the hook's value stays in
// the destination); none from the hand-written ones. Infinities and NaNs are not reported.
TEST_P(CoshTest, OverflowReports) {
  for (int len : {7, 40}) {
    std::vector<float> v(len, 0.5f);
    v[1] = -100.0f;
    v[2] = -INFINITY;
    v[3] = NAN;
    v[5] = FromBits(kHyperbolicFirstOver);
    v[len - 1] = 1e30f;
    for (int f = 0; f < 3; ++f) {
      std::vector<float> y(len);
      HookRecorder rec(42.0f);
      EXPECT_EQ(kernel(f)(v.data(), y.data(), len), tulStsOverflow);
      const int index[3] = {1, 5, len - 1};
      if (family(f) == kHand) {
        EXPECT_TRUE(HookRecorder::calls().empty());
        for (int i : index) EXPECT_EQ(Bits(y[i]), 0x7F800000u);
      } else {
        ASSERT_EQ(HookRecorder::calls().size(), 3u) << f << " len " << len;
        for (int k = 0; k < 3; ++k) {
          ExpectUnaryHookCall(HookRecorder::calls()[k], index[k], tulStsOverflow, 0x7F800000u, v.data(), y.data(),
                              family(f) == kX87 ? "vsCosh" : "");
          EXPECT_EQ(y[index[k]], 42.0f);
        }
      }
      EXPECT_EQ(Bits(y[2]), 0x7F800000u);
      EXPECT_TRUE(std::isnan(y[3]));
      EXPECT_EQ(Bits(y[0]), Bits(y[4]));
    }
  }
}

TEST_P(CoshTest, EvenBitForBit) {
  const std::vector<float> x = HyperbolicParityInputs(5 + level());
  for (int f = 0; f < 3; ++f) ASSERT_NO_FATAL_FAILURE(ExpectParity(kernel(f), x, 0, f));
}

TEST_P(CoshTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(17 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-20.0f, 20.0f);
  x[3] = 88.9f;  // beyond the fast paths, still finite
  x[9] = -87.5f;
  x[12] = 1e-40f;
  x[20] = -0.0f;
  x[33] = 88.2f;
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, 89.41f);
    ExpectPositionIndependent(kernel(f), x, -INFINITY);
  }
}

TEST_P(CoshTest, ControlRegisters) {
  const float v[5] = {0.3f, 100.0f, -3.0f, 1e-40f, NAN};
  float y[5];
  Rng rng(8);
  std::vector<float> x(3000);
  for (float& e : x) e = rng.Uniform(-88.0f, 88.0f);
  for (int f = 0; f < 3; ++f) {
    ExpectCallerFlagsClearedAndNoTrap(kernel(f), v, 5, tulStsOverflow, f);
    // below the nearest result at high accuracy; within the flavour's error elsewhere; the x87 kernel rounds on
    // its own unit, under its own control word
    ASSERT_NO_FATAL_FAILURE(ExpectTowardZeroNotAboveNearest(kernel(f), x, f == MathHA ? 1 + 0x1p-20f : 1 + 2e-4f,
                                                            false, family(f) == kX87, f));
    {
      ScopedMxcsr flushing(0x9FC0);  // flush to zero, denormals are zero: denormals still give 1
      EXPECT_EQ(kernel(f)(v, y, 5), tulStsOverflow);
      EXPECT_EQ(y[3], 1.0f);
      EXPECT_EQ(ReadMxcsr() & ~0x3Fu, 0x9FC0u);
    }
  }
}

TEST_P(CoshTest, X87ControlWordKept) {
  if (code() != 0) GTEST_SKIP() << "x87 kernel only";
  Rng rng(2);
  std::vector<float> x(500);
  for (float& e : x) e = rng.Uniform(-89.0f, 89.0f);
  ExpectX87PrecisionIgnored(tulsCosh_32f_A24, x);
}

// The boundaries where each family changes method: both sides finite, close to cosh, status 0.
TEST_P(CoshTest, MethodBoundaries) {
  const uint32_t edges[] = {0x417FFFFF, 0x41800000,                      // e^-x half dropped from 16
                            0x42B00C6C, 0x42B00C6D, 0x42B00C6E,          // band of the hand-written high accuracy
                            0x42B2D235, 0x42B2D236,                      // scaled step of the hand-written low
                            0x42AEAC4D, 0x42AEAC4E, 0x42AEAC4F,          // routine of the compiled low accuracy
                            0x42B16700, 0x42B16701,                      // routine of the compiled high accuracy
                            0x41309D4A, 0x4130A000, 0x4131D000, 0x41318000};  // rows 255 / 240 of the cubic
  for (int f = 0; f < 3; ++f) {
    const double bound = f == MathHA || code() == 0 ? 1.0 : (f == MathLA ? 3.0 : 0.0);
    for (uint32_t b : edges) {
      int s;
      const float y = One(kernel(f), FromBits(b), &s);
      EXPECT_EQ(s, 0);
      const double exact = Reference(FromBits(b), mpfr_cosh);
      if (bound > 0) {
        EXPECT_LE(UlpError(y, exact), bound) << f << " " << std::hex << b;
      } else {
        EXPECT_LE(RelError(y, exact), 4e-5) << f << " " << std::hex << b;
      }
    }
  }
}

// A block with one lane in the special step keeps its other lanes as a block without it.
TEST_P(CoshTest, SpecialLaneLeavesItsBlockAlone) {
  const float plain[4] = {1.0f, 2.0f, 3.0f, 0.25f};
  const float mixed[4] = {89.5f, 2.0f, 3.0f, 0.25f};
  for (int f = 0; f < 3; ++f) {
    float a[4], b[4];
    kernel(f)(plain, a, 4);
    EXPECT_EQ(kernel(f)(mixed, b, 4), tulStsOverflow);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << f;
    EXPECT_EQ(Bits(b[0]), 0x7F800000u);
  }
}

// Blocks of 32 holding overflowing elements, infinities, NaNs (quiet and signalling, either sign) and elements of
// the band below the overflow threshold, alone or together, in every flavour and in three modes: +inf and the
// overflow status for the overflowing ones, +inf for the infinities, a NaN for a NaN (quieted, its payload kept by
// every kernel but the hand-written ones, which also clear the sign), the band and the ordinary elements what they
// give alone (within the flavour's bound of MPFR, but for the band of the hand-written 11-bit kernel); the status
// overflow exactly when an element overflows.
TEST_P(CoshTest, SpecialElementsAloneAndTogetherInBlocks) {
  struct Put {
    int index;
    uint32_t bits;
  };
  const std::vector<Put> scenarios[] = {
      {{0, 0x42C80000u}, {9, 0xFF7FFFFFu}, {31, kHyperbolicFirstOver}},                   // overflow only
      {{33, 0x7F800000u}, {40, 0xFF800000u}, {47, 0x7FC01234u}, {63, 0xFF800001u}},      // infinities and NaNs
      {{64, 0x42B00000u}, {70, 0xC2B2D4FCu}, {80, 0x42AEAC4Eu}},                          // the band alone
      {{96, 0x42B10000u}, {97, 0xD0000000u}, {100, 0x7FA00000u}, {110, 0x7F800000u}},    // band, overflow, NaN, inf
      {{5, 0xFFC00001u}, {60, 0xC2C80000u}, {130, 0x7F7FFFFFu}},                          // the last one in the tail
  };
  constexpr int kLen = 133;
  alignas(128) float x[kLen], y[kLen];
  for (int f = 0; f < 3; ++f) {
    const UnaryFn k = kernel(f);
    for (const auto& scenario : scenarios) {
      for (int i = 0; i < kLen; ++i) x[i] = -20.0f + 0.31f * static_cast<float>(i);
      for (const Put& p : scenario) x[p.index] = FromBits(p.bits);
      bool overflow = false;
      for (int i = 0; i < kLen; ++i) {
        const float a = std::fabs(x[i]);
        overflow |= a > FromBits(kHyperbolicLastFinite) && a < INFINITY;
      }
      for (const uint32_t mode : {0x1F80u, 0x9FC0u, 0x5F80u}) {
        int s;
        {
          ScopedMxcsr scoped(mode);
          s = k(x, y, kLen);
        }
        SCOPED_TRACE(testing::Message() << "flavour " << f << " scenario from " << scenario[0].index << std::hex
                                        << " mode " << mode);
        EXPECT_EQ(s, overflow ? tulStsOverflow : tulStsNoErr);
        for (int i = 0; i < kLen; ++i) {
          const uint32_t b = Bits(x[i]), a = b & 0x7FFFFFFFu;
          if (a > 0x7F800000u) {
            const uint32_t quiet = b | 0x00400000u;
            EXPECT_EQ(Bits(y[i]), family(f) == kHand ? quiet & 0x7FFFFFFFu : quiet) << i;
          } else if (a > kHyperbolicLastFinite) {
            EXPECT_EQ(Bits(y[i]), 0x7F800000u) << i;
          } else if (mode == 0x1F80u) {
            int one;
            const float alone = One(k, x[i], &one);
            EXPECT_EQ(one, tulStsNoErr);
            EXPECT_EQ(Bits(y[i]), Bits(alone)) << i;
            const double exact = Reference(x[i], mpfr_cosh);
            if (roughHand(f) && a >= 0x42AEAC4Eu) {
              // the hand-written 11-bit kernel's first-order formula overflows in the band: no bound there
            } else if (f == MathA11) {
              EXPECT_LE(RelError(y[i], exact), 4e-5) << i;
            } else {
              EXPECT_LE(UlpError(y[i], exact), f == MathHA || code() == 0 ? 1.0 : 3.0) << i;
            }
          }
        }
      }
    }
  }
}

// The 11-bit kernels near zero: exactly 1 from the hand-written one (its r term vanishes for k = 0);
// r (r (c2 + c4 r^2)) + 1 from the compiled ones, whose U8 and Y8 builds agree bit for bit.
TEST_P(CoshTest, ElevenBitNearZero) {
  if (code() == 0) GTEST_SKIP() << "the x87 kernel fills every slot";
  const float xs[] = {0.001f, -0.004f, 0.0053f, 0.2f, -0.34f};
  for (float x : xs) {
    int s;
    const float y = One(kernel(MathA11), x, &s);
    if (family(MathA11) == kHand) {
      if (std::fabs(x) < 0.0054f) {
        EXPECT_EQ(y, 1.0f) << x;
      }
    } else {
      const float r = std::fabs(x);
      const float c2 = FromBits(0x3EFFFB2F), c4 = FromBits(0x3D2CA395);
      const float s2 = r * r;
      const float want = code() == 5 ? std::fma(r, std::fma(c4, s2, c2) * r, 1.0f)  // fused at L9
                                     : r * ((c4 * s2 + c2) * r) + 1.0f;
      EXPECT_EQ(y, want) << x;
    }
  }
  if (LevelSupported(kLevelOfCode[3])) {
    Rng rng(4);
    std::vector<float> x(300), a(300), b(300);
    for (float& e : x) e = rng.Uniform(-89.5f, 89.5f);
    Slot(own_tuls_sCosh_U8_ttab, MathA11)(x.data(), a.data(), 300);
    Slot(own_tuls_sCosh_Y8_ttab, MathA11)(x.data(), b.data(), 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << x[i];
  }
}

// The routine of the compiled kernels, over the range only it serves: correctly rounded but for near ties.
// The high-accuracy routine serves from 0x42B16701 on, the low-accuracy ones from 0x42AEAC4E.
TEST_P(CoshTest, RoutineRange) {
  for (int f = 0; f < 3; ++f) {
    if (family(f) != kCompiled) continue;
    const std::vector<float> x = HyperbolicRoutineRange(0x42AEAC4Eu, f == MathHA ? 0x42B16701u : 0x42AEAC4Eu, false);
    ExpectWithinUlps(kernel(f), mpfr_cosh, x, 0.501, f);
  }
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in =
      HyperbolicInputs(77, mpfr_cosh, false,
                       {0x42B2D4FBu, 0x42B16700u, 0x42B16701u, 0x42AEAC4Du, 0x42AEAC4Eu, 0x42B00C6Du, 0x42B00C6Eu,
                        0x42B2D235u, 0x42B2D236u, 0x41800000u, 0x417FFFFFu, 0x3BB17218u, 0x3EB17218u, 0x00800000u});
  return in;
}

TEST_P(CoshTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsCosh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("cosh %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), ha.ulps, la.ulps,
              a11.rel);
  EXPECT_LE(ha.ulps, code() == 1 || code() == 2 || code() == 3 ? 0.8 : 0.62) << "at " << ha.ulpsAt;
  if (code() == 0) {
    EXPECT_LE(la.ulps, 0.62);
    EXPECT_LE(a11.ulps, 0.62);
  } else {
    EXPECT_LE(la.ulps, family(MathLA) == kHand ? 3.0 : 2.0) << "at " << la.ulpsAt;
    EXPECT_LE(a11.rel, family(MathA11) == kHand ? 2.5e-5 : 4e-5) << "at " << a11.relAt;
  }
}

TEST_P(CoshTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsCosh_32f_A24, mpfr_cosh,
                                        [](float x) { return std::fabs(x) <= FromBits(kHyperbolicLastFinite); });
  std::printf("cosh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(CoshTest);

}  // namespace
}  // namespace quillon::test
