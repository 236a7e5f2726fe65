// The exponential at every level and in every flavour: special values and thresholds, statuses, block and
// alignment independence, the caller's flush-to-zero and denormals-are-zero, accuracy against MPFR.
#include <algorithm>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kExpTables[6] = {&own_tuls_sExp_EX_ttab, &own_tuls_sExp_E7_ttab, &own_tuls_sExp_U8_ttab,
                                        &own_tuls_sExp_Y8_ttab, &own_tuls_sExp_E9_ttab, &own_tuls_sExp_L9_ttab};

class ExpTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  bool masked() const { return level() >= 5; }
  UnaryFn kernel(int flavour) const { return Slot(*kExpTables[code()], flavour); }
};

struct Expect {
  uint32_t x;
  uint32_t lowLevels, highLevels;  // result bits at mx..y8 and at e9, l9 (0xFFFFFFFF: any finite value)
  int status;
};

TEST_P(ExpTest, SpecialValuesThresholdsAndStatuses) {
  constexpr uint32_t kAnyFinite = 0xFFFFFFFF;
  const Expect cases[] = {
      {0x7FA00000, 0x7FE00000, 0x7FE00000, 0},  // signalling NaN comes back quiet
      {0xFFC00001, 0xFFC00001, 0xFFC00001, 0},
      {0x7F800000, 0x7F800000, 0x7F800000, 0},  // +inf
      {0xFF800000, 0x00000000, 0x00000000, 0},  // -inf gives +0 without status
      {0x00000000, 0x3F800000, 0x3F800000, 0},  // +-0 and subnormal inputs give 1
      {0x80000000, 0x3F800000, 0x3F800000, 0},
      {0x00000001, 0x3F800000, 0x3F800000, 0},
      {0x807FFFFF, 0x3F800000, 0x3F800000, 0},
      {0x42B17217, kAnyFinite, kAnyFinite, 0},   // 88.72283172607422: the largest finite result
      {0x42B17218, 0x7F800000, 0x7F800000, 12},  // the next float overflows
      {0x7F7FFFFF, 0x7F800000, 0x7F800000, 12},
      {0x42AEAC50, kAnyFinite, kAnyFinite, 0},   // 87.3365478515625 leaves the fast path, no status
      {0xC2AEAC4F, kAnyFinite, kAnyFinite, 0},   // -87.33654022216797: still normal
      {0xC2CE8ED0, 0x00000001, 0x00000001, 17},  // -103.2789306640625: 2^-149
      {0xC2CE8ED1, 0x00000000, 0x00000001, 17},  // -103.27893829345703: +0 low, 2^-149 high
      {0xC2CF0000, 0x00000000, 0x00000001, 17},  // -103.5
      {0xC2CFF1B4, 0x00000000, 0x00000001, 17},  // -103.97207641601562
      {0xC2CFF1B5, 0x00000000, 0x00000000, 17},  // below: +0 everywhere
      {0xFF7FFFFF, 0x00000000, 0x00000000, 17},
  };
  for (const Expect& c : cases) {
    int s;
    const float y = One(tulsExp_32f_A24, FromBits(c.x), &s);
    const uint32_t want = level() >= 5 ? c.highLevels : c.lowLevels;
    if (want == kAnyFinite) {
      EXPECT_TRUE(std::isfinite(y)) << std::hex << c.x;
    } else {
      EXPECT_EQ(Bits(y), want) << std::hex << c.x;
    }
    EXPECT_EQ(s, c.status) << std::hex << c.x;
  }
  // 0xC2AEAC50 (-87.3365478515625) gives a subnormal with 17
  int s;
  const float sub = One(tulsExp_32f_A24, FromBits(0xC2AEAC50), &s);
  EXPECT_EQ(s, tulStsUnderflow);
  EXPECT_LT(Bits(sub), 0x00800000u);
  EXPECT_GT(Bits(sub), 0u);
  // 88.72283172607422 is near 3.40279e38
  EXPECT_NEAR(One(tulsExp_32f_A24, FromBits(0x42B17217), &s), 3.40279e38f, 1e34f);
}

TEST_P(ExpTest, TheLastCarrierDecidesTheStatus) {
  float y[2];
  const float a[2] = {100.0f, -100.0f}, b[2] = {-100.0f, 100.0f};
  EXPECT_EQ(tulsExp_32f_A24(a, y, 2), tulStsUnderflow);
  EXPECT_EQ(y[0], INFINITY);
  EXPECT_LT(y[1], 0x1p-126f);
  EXPECT_EQ(tulsExp_32f_A24(b, y, 2), tulStsOverflow);
  EXPECT_EQ(y[1], INFINITY);
  // NaN and -infinity never change the status
  const float c[3] = {100.0f, NAN, -INFINITY};
  float z[3];
  EXPECT_EQ(tulsExp_32f_A24(c, z, 3), tulStsOverflow);
  // in the other flavours too
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(kernel(f)(a, y, 2), tulStsUnderflow) << f;
    EXPECT_EQ(kernel(f)(b, y, 2), tulStsOverflow) << f;
    EXPECT_EQ(y[1], INFINITY) << f;
  }
}

TEST_P(ExpTest, ResultsDoNotDependOnBlockOrAlignment) {
  // A NaN sends a block (or a lane) elsewhere; every other element keeps its vector result.
  Rng rng(7 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-87.0f, 87.0f);
  for (int f = 0; f < 3; ++f) ExpectPositionIndependent(kernel(f), x, NAN);
}

TEST_P(ExpTest, CallersFlushToZeroAndDenormalsAreZero) {
  const float x[3] = {-100.0f, 1e-40f, 2.0f};
  float y[3];
  for (int f = 0; f < 3; ++f) {
    {
      ScopedMxcsr ftz(0x1F80 | 0x8000);
      EXPECT_EQ(kernel(f)(x, y, 3), tulStsUnderflow);
      EXPECT_EQ(ReadMxcsr() & 0xFFC0, 0x1F80u | 0x8000u);
    }
    EXPECT_EQ(Bits(y[0]), 0u) << f;  // the subnormal result is flushed, the status stays
    EXPECT_EQ(y[1], 1.0f);
    {
      ScopedMxcsr daz(0x1F80 | 0x40);
      EXPECT_EQ(kernel(f)(x, y, 3), tulStsUnderflow);
    }
    EXPECT_EQ(y[1], 1.0f) << f;  // a subnormal input gives 1 either way
    EXPECT_GT(Bits(y[0]), 0u);
  }
}

// Tiny inputs (below 2^-26 in magnitude) in calls that round to nearest: e^x is 1, with the precision flag for every
// nonzero x; a zero, and a denormal that the denormals-are-zero mode reads as zero, give 1 exactly and raise nothing
// (at the masked levels only in whole aligned blocks: their head and tail lanes compute a filler). Each input fills
// calls of 1, 7, 40 and 64 elements (the element, tail and block paths), flushing or not.
TEST_P(ExpTest, TinyInputsGiveOneWithThePrecisionFlag) {
  const uint32_t tiny[] = {0x00000000, 0x00000001, 0x00012345, 0x007FFFFF, 0x00800000, 0x0D800000, 0x1F800000,
                           0x1FFFFFFF, 0x20000000, 0x2B7FFFFF, 0x2B800000, 0x2B800001, 0x30000000, 0x327FFFFF,
                           0x32800000};
  for (const uint32_t flush : {0x0000u, 0x8000u, 0x0040u, 0x8040u}) {
    const uint32_t mxcsr = 0x1F80 | flush;
    const bool daz = flush & 0x40;
    for (const uint32_t magnitude : tiny) {
      for (const uint32_t sign : {0u, 0x80000000u}) {
        const uint32_t b = magnitude | sign;
        const bool zero = magnitude == 0 || (daz && magnitude < 0x00800000);
        for (const int n : {1, 7, 40, 64}) {
          alignas(64) float x[64], y[64];
          std::fill(x, x + n, FromBits(b));
          std::fill(y, y + n, -1.0f);
          int status;
          uint32_t flags;
          {
            ScopedMxcsr scoped(mxcsr);
            status = tulsExp_32f_A24(x, y, n);
            flags = ReadMxcsr();
          }
          EXPECT_EQ(status, tulStsNoErr);
          EXPECT_EQ(flags & ~0x3Fu, mxcsr) << std::hex << b << " " << mxcsr;
          if (!zero) {
            EXPECT_TRUE(flags & 0x20) << std::hex << b << " " << mxcsr << " n " << std::dec << n;
          } else if (!masked() || n == 64) {
            EXPECT_FALSE(flags & 0x20) << std::hex << b << " " << mxcsr << " n " << std::dec << n;
          }
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(Bits(y[i]), 0x3F800000u) << std::hex << b << " " << mxcsr << " n " << std::dec << n << " at " << i;
          }
        }
      }
    }
  }
}

TEST_P(ExpTest, FlavourDetails) {
  int s;
  if (level() == 1 || level() == 2 || level() == 3 || level() == 4) {
    // the E7 11-bit kernel returns a signalling NaN unchanged; 100 in a block of 8 gives +inf and 12
    EXPECT_EQ(Bits(One(kernel(MathA11), FromBits(0x7FA00000), &s)), 0x7FA00000u);
    float x[8] = {0.5f, 1.0f, 100.0f, -1.0f, 2.0f, 3.0f, -87.3f, 0.1f}, y[8], z[8];
    EXPECT_EQ(kernel(MathA11)(x, y, 8), tulStsOverflow);
    EXPECT_EQ(y[2], INFINITY);
    for (int i = 0; i < 8; ++i) {
      if (i == 2) continue;
      EXPECT_EQ(kernel(MathA11)(&x[i], &z[i], 1), tulStsNoErr);
      EXPECT_EQ(Bits(y[i]), Bits(z[i])) << i;
    }
    EXPECT_TRUE(std::isnormal(One(kernel(MathA11), -87.3f, &s)));
    EXPECT_EQ(s, 0);
    One(kernel(MathA11), FromBits(0xC2AEAC50), &s);
    EXPECT_EQ(s, tulStsUnderflow);
  }
  if (level() >= 2 && level() <= 4) {
    // the U8 low-accuracy kernel: 2^-149 down to -103.97207641601562
    EXPECT_EQ(Bits(One(kernel(MathLA), FromBits(0xC2CFF1B4), &s)), 1u);
    EXPECT_EQ(s, tulStsUnderflow);
    EXPECT_EQ(Bits(One(kernel(MathLA), FromBits(0xC2CFF1B5), &s)), 0u);
    EXPECT_EQ(s, tulStsUnderflow);
  }
  if (masked()) {
    HookRecorder rec;
    for (int f = 0; f < 3; ++f) {
      EXPECT_TRUE(std::isfinite(One(kernel(f), FromBits(0x42AEAC50), &s)));
      EXPECT_EQ(s, 0);
      EXPECT_EQ(Bits(One(kernel(f), FromBits(0xC2CFF1B4), &s)), 1u);
      EXPECT_EQ(s, tulStsUnderflow);
      EXPECT_EQ(Bits(One(kernel(f), FromBits(0xC2CFF1B5), &s)), 0u);
    }
    EXPECT_EQ(HookRecorder::calls().size(), 6u);  // the two underflows of each flavour
  }
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(2024);
    const int n = LightSweep() ? 2000 : 20000;
    for (int i = 0; i < n; ++i) r.x.push_back(rng.Uniform(-104.0f, 88.8f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(rng.Uniform(-1.0f, 1.0f));
    for (int i = 0; i < n / 8; ++i) r.x.push_back(rng.Uniform(-1e-3f, 1e-3f));
    for (uint32_t b : {0x42B17217u, 0x42B17216u, 0x42AEAC50u, 0x42AEAC4Fu, 0xC2AEAC4Fu, 0xC2AEAC50u, 0xC2CE8ED0u,
                       0xC2CFF1B4u, 0x3F317218u, 0xBF317218u, 0x33800000u})
      r.x.push_back(FromBits(b));
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_exp));
    return r;
  }();
  return in;
}

TEST_P(ExpTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy ha = Measure(tulsExp_32f_A24, in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("exp %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), ha.ulps, la.ulps, a11.rel);
  EXPECT_LE(ha.ulps, 1.0) << "at " << ha.ulpsAt;
  EXPECT_LE(la.ulps, 4.0) << "at " << la.ulpsAt;
  EXPECT_LE(a11.rel, 0x1p-11) << "at " << a11.relAt;
}

// Every float (QUILLON_VECMATH_FULL_SWEEP=1 only): the high-accuracy result within 1 ulp at this level.
TEST_P(ExpTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst =
      ExhaustiveMaxUlp(tulsExp_32f_A24, mpfr_exp, [](float x) { return x == x && x > -104.0f && x < 89.0f; });
  std::printf("exp %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(ExpTest);

}  // namespace
}  // namespace quillon::test
