// The arc sine at every level and in every flavour: the results at the edges and the domain status, NaN results
// per kernel family, hook calls of the masked-loop kernels, the caller's flush modes, odd symmetry, block and
// alignment independence, accuracy against MPFR.
#include <cstdio>

#include "support/estimates.h"
#include "support/tiny_inputs.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAsinTables[6] = {&own_tuls_sAsin_EX_ttab, &own_tuls_sAsin_E7_ttab, &own_tuls_sAsin_U8_ttab,
                                         &own_tuls_sAsin_Y8_ttab, &own_tuls_sAsin_E9_ttab, &own_tuls_sAsin_L9_ttab};

class AsinTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAsinTables[code()], flavour); }
  // the hand-written kernels: every slot of EX, E7 and U8, the LA and A11 slots of Y8
  bool handWritten(int flavour) const { return code() <= 2 || (code() == 3 && flavour != MathHA); }
  // the high-accuracy masked kernels (Y8, E9, L9), whose NaN results lose 13 fraction bits
  bool maskedHa(int flavour) const { return code() >= 3 && flavour == MathHA; }
};

TEST_P(AsinTest, EdgesAndTheDomainStatus) {
  const float x[8] = {0.5f, -0.5f, 1.0f, -1.0f, FromBits(0x3F800001), -INFINITY, 0.0f, -0.0f};
  const uint32_t want[8] = {0, 0, 0x3FC90FDB, 0xBFC90FDB, 0xFFC00000, 0xFFC00000, 0x00000000, 0x80000000};
  const double half = std::asin(0.5);
  for (int f = 0; f < 3; ++f) {
    float y[8];
    EXPECT_EQ(kernel(f)(x, y, 8), tulStsDomain) << kCodeName[code()] << f;
    const double tol = f == MathHA ? 1.0 : f == MathLA ? 4.0 : 2048.0;
    EXPECT_LE(UlpError(y[0], half), tol) << f;
    EXPECT_EQ(Bits(y[1]), Bits(y[0]) ^ 0x80000000u);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(Bits(y[i]), want[i]) << kCodeName[code()] << f << " " << i;
    // only values inside (-1, 1), and the largest below 1: status 0
    const float in[3] = {0.99999994f, -0.25f, 1e-30f};
    EXPECT_EQ(kernel(f)(in, y, 3), tulStsNoErr);
    EXPECT_LE(UlpError(y[0], std::asin(static_cast<double>(in[0]))), tol);
    EXPECT_LT(y[0], 1.5707964f);
    // lane 0 beyond 1 and lane 2 at 1 in one block: the other lanes keep their values
    const float blk[8] = {3.0f, 0.1f, 1.0f, -0.7f, 0.2f, 0.3f, 0.4f, 0.6f};
    float z[8], one[8];
    EXPECT_EQ(kernel(f)(blk, z, 8), tulStsDomain);
    EXPECT_EQ(Bits(z[0]), 0xFFC00000u);
    EXPECT_EQ(Bits(z[2]), 0x3FC90FDBu);
    for (int i : {1, 3, 4, 5, 6, 7}) {
      ASSERT_EQ(kernel(f)(&blk[i], &one[i], 1), tulStsNoErr);
      EXPECT_EQ(Bits(z[i]), Bits(one[i])) << f << " " << i;
    }
  }
  // tiny values and the smallest denormal come back unchanged except where the 11-bit polynomial has a constant
  // term (L9 A11 scales them by 1 + 3.18e-5)
  for (int f = 0; f < 3; ++f) {
    float y[2];
    const float in[2] = {1e-30f, FromBits(1)};
    ASSERT_EQ(kernel(f)(in, y, 2), tulStsNoErr);
    EXPECT_EQ(Bits(y[0]), code() == 5 && f == MathA11 ? 0x0DA243B2u : Bits(in[0])) << f;
    EXPECT_EQ(Bits(y[1]), 1u);
  }
}

// The L9 11-bit kernel step by step in scalar arithmetic from the processor's reciprocal square-root estimate, for
// the inputs from 0.5 up to 1, where it takes the square-root formula: (pi/2)hi - 2 sqrt(w)(1 + p(w)).
float AsinA11L9Model(float a) {
  constexpr float k1 = FromBits(0x3E800001), g0 = FromBits(0x380561A3), g1 = FromBits(0x3E2876B2),
                  g2 = FromBits(0x3DC4C6AE), halfPi = FromBits(0x3FC90FDB);
  const float w = std::fmaf(-0.5f, a, 0.5f);
  const float z = std::min(a * a, w);
  const float r = RsqrtEstimate(w);
  const float u = w + w;
  const float g = u * r;
  const float e = std::fmaf(r, g, -2.0f);
  const float m = std::fmaf(g * e, k1, -g);
  const float p = std::fmaf(std::fmaf(g2, z, g1), z, g0);
  return std::fmaf(p, m, m) + halfPi;
}

TEST_P(AsinTest, FormulaThresholdAndKnownBits) {
  // 0.5 takes the square-root formula everywhere but in the hand-written 11-bit kernel; the L9 11-bit kernel's
  // last bits follow the processor's estimate
  struct Case {
    int fromCode, toCode, flavour;
    uint32_t x, y;
  };
  const Case cases[] = {
      {0, 5, MathHA, 0x3F000000, 0x3F060A92}, {0, 5, MathLA, 0x3F000000, 0x3F060A92},
      {1, 3, MathA11, 0x3F000000, 0x3F06095A}, {5, 5, MathA11, 0x3F000000, Bits(AsinA11L9Model(0.5f))},
      {0, 5, MathHA, 0x3F7FFFFF, 0x3FC9048A},
  };
  // the model itself: the square-root formula, within the kernel's 2^-11 of arcsin(0.5)
  EXPECT_NEAR(AsinA11L9Model(0.5f), std::asin(0.5), std::asin(0.5) * 0x1p-11);
  for (const Case& c : cases) {
    if (code() < c.fromCode || code() > c.toCode) continue;
    float x = FromBits(c.x), y;
    ASSERT_EQ(kernel(c.flavour)(&x, &y, 1), tulStsNoErr);
    EXPECT_EQ(Bits(y), c.y) << kCodeName[code()] << c.flavour << std::hex << " x " << c.x;
  }
}

TEST_P(AsinTest, NaNResultsPerKernelFamily) {
  const uint32_t in[4] = {0x7F800001, 0x7FC00001, 0xFF800001, 0xFFC12345};
  for (int f = 0; f < 3; ++f) {
    for (uint32_t b : in) {
      // in a block with ordinary values and alone
      float x[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
      x[3] = FromBits(b);
      float y[9];
      ASSERT_EQ(kernel(f)(x, y, 9), tulStsNoErr);
      uint32_t want = b;
      if (maskedHa(f)) want = (b | 0x00400000u) & 0xFFFFE000u;
      else if (!handWritten(f)) want = b | 0x00400000u;
      EXPECT_EQ(Bits(y[3]), want) << kCodeName[code()] << f << std::hex << " x " << b;
      float one;
      ASSERT_EQ(kernel(f)(&x[3], &one, 1), tulStsNoErr);
      EXPECT_EQ(Bits(one), want);
    }
  }
}

TEST_P(AsinTest, HookCallsOfTheMaskedKernels) {
  for (int f = 0; f < 3; ++f) {
    std::vector<float> x(17, 0.25f), y(17);
    x[3] = 2.0f;
    x[16] = 2.0f;
    x[9] = -1.0f;  // through the routine at the masked levels, without a report
    HookRecorder hook(5.0f);
    EXPECT_EQ(kernel(f)(x.data(), y.data(), 17), tulStsDomain);
    EXPECT_EQ(Bits(y[9]), 0xBFC90FDBu);
    const auto& calls = HookRecorder::calls();
    if (handWritten(f)) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(Bits(y[3]), 0xFFC00000u);
      continue;
    }
    ASSERT_EQ(calls.size(), 2u) << kCodeName[code()] << f;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(calls[c].index, c == 0 ? 3 : 16);
      EXPECT_EQ(calls[c].status, tulStsDomain);
      EXPECT_EQ(calls[c].src1, x.data());
      EXPECT_EQ(calls[c].src2, x.data());
      EXPECT_EQ(calls[c].dst1, y.data());
      EXPECT_EQ(calls[c].dst2, y.data());
      EXPECT_EQ(calls[c].tag[0], '\0');
      EXPECT_EQ(Bits(calls[c].elementAtCall), 0xFFC00000u);
      EXPECT_EQ(y[calls[c].index], 5.0f);  // what the hook left is kept
    }
  }
}

TEST_P(AsinTest, FlushModesOddSymmetryAndInPlace) {
  for (int f = 0; f < 3; ++f) {
    // denormals read as zero or flushed: signed zeros
    const float d[2] = {FromBits(0x00000100), FromBits(0x80400000)};
    float y[2];
    {
      ScopedMxcsr daz(0x1F80 | 0x8040);
      ASSERT_EQ(kernel(f)(d, y, 2), tulStsNoErr);
    }
    EXPECT_EQ(Bits(y[0]), 0u) << f;
    EXPECT_EQ(Bits(y[1]), 0x80000000u) << f;
    // odd: the same bits up to the sign
    Rng rng(3 + level());
    std::vector<float> x(100), nx(100), r(100), nr(100);
    for (int i = 0; i < 100; ++i) nx[i] = -(x[i] = rng.Uniform(0.0f, 1.0f));
    ASSERT_EQ(kernel(f)(x.data(), r.data(), 100), tulStsNoErr);
    ASSERT_EQ(kernel(f)(nx.data(), nr.data(), 100), tulStsNoErr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Bits(nr[i]), Bits(r[i]) ^ 0x80000000u) << x[i];
    // in place
    ASSERT_EQ(kernel(f)(x.data(), x.data(), 100), tulStsNoErr);
    EXPECT_EQ(0, std::memcmp(x.data(), r.data(), 400));
  }
}

// One edge value in a call of ordinary values, at every position of the blocks: the zeros, the smallest value the
// formula takes whole (2^-40) and the values below it, +-1, beyond 1 and NaNs get their own results and status, and
// the other elements keep theirs.
TEST_P(AsinTest, EdgeValueAtEveryPositionOfTheBlocks) {
  struct Edge {
    uint32_t x, want;
    int status;
    bool a11;  // the 11-bit kernels too (their polynomial scales the values below 2^-40)
  };
  const Edge edges[] = {
      {0x00000000, 0x00000000, tulStsNoErr, true},   {0x80000000, 0x80000000, tulStsNoErr, true},
      {0x2B800000, 0x2B800000, tulStsNoErr, false},  {0xAB7FFFFF, 0xAB7FFFFF, tulStsNoErr, false},
      {0x00800000, 0x00800000, tulStsNoErr, false},  {0x807FFFFF, 0x807FFFFF, tulStsNoErr, false},
      {0x00000001, 0x00000001, tulStsNoErr, true},   {0x3F800000, 0x3FC90FDB, tulStsNoErr, true},
      {0xBF800000, 0xBFC90FDB, tulStsNoErr, true},   {0x3F800001, 0xFFC00000, tulStsDomain, true},
      {0xC0000000, 0xFFC00000, tulStsDomain, true},  {0x7F800000, 0xFFC00000, tulStsDomain, true},
      {0x7F800001, 0, tulStsNoErr, true},            {0xFFC12345, 0, tulStsNoErr, true},
  };
  Rng rng(23 + level());
  std::vector<float> base(100);
  for (float& v : base) v = rng.Uniform(-0.999f, 0.999f);
  for (int f = 0; f < 3; ++f) {
    for (const Edge& e : edges) {
      if (f == MathA11 && !e.a11) continue;
      uint32_t want = e.want;
      if ((e.x & 0x7FFFFFFFu) > 0x7F800000u) {  // a NaN, as NaNResultsPerKernelFamily has it
        want = maskedHa(f) ? (e.x | 0x00400000u) & 0xFFFFE000u : handWritten(f) ? e.x : e.x | 0x00400000u;
      }
      SCOPED_TRACE(testing::Message() << kCodeName[code()] << " flavour " << f);
      ExpectEdgeAtEveryPosition(kernel(f), base, FromBits(e.x), want, e.status);
    }
  }
}

TEST_P(AsinTest, ResultsDoNotDependOnPosition) {
  Rng rng(17 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-0.999f, 0.999f);
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, -1.0f);
    ExpectPositionIndependent(kernel(f), x, FromBits(0x7FC00005));
  }
}

TEST_P(AsinTest, AccuracyAgainstMpfr) {
  static std::vector<float> x;
  static std::vector<double> exact;
  if (x.empty()) {
    Rng rng(9);
    const int n = LightSweep() ? 4000 : 60000;
    for (int i = 0; i < n; ++i) x.push_back(FromBits((rng.Next() % 0x3F800000u) | (rng.Next() & 0x80000000u)));
    for (int i = 0; i < n; ++i) x.push_back(rng.Uniform(-1.0f, 1.0f));
    for (int i = 0; i < n / 4; ++i) x.push_back(rng.Uniform(0.45f, 0.55f));
    for (int i = 0; i < n / 4; ++i) x.push_back(1.0f - rng.Uniform(0.0f, 1e-3f));
    for (uint32_t b : {0x3F000000u, 0x3F7FFFFFu, 0x3F7FFFFEu, 0x00800000u}) {
      for (int d = -2; d <= 2; ++d) x.push_back(FromBits(b + d));
    }
    for (float& v : x) {
      if (!(std::fabs(v) < 1.0f) || std::fabs(v) < 0x1p-126f) v = 0.5f;
    }
    for (float v : x) exact.push_back(Reference(v, mpfr_asin));
  }
  const Accuracy l = Measure(kernel(MathLA), x, exact);
  const Accuracy h = Measure(tulsAsin_32f_A24, x, exact);
  const Accuracy a = Measure(kernel(MathA11), x, exact);
  std::printf("asin %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), h.ulps, l.ulps, a.rel);
  EXPECT_LE(h.ulps, 1.0) << "HA at " << h.ulpsAt;
  EXPECT_LE(l.ulps, 4.0) << "LA at " << l.ulpsAt;
  EXPECT_LE(a.rel, 0x1p-11) << "A11 at " << a.relAt;
}

// Every float of (-1, 1) (QUILLON_VECMATH_FULL_SWEEP=1 only): the high-accuracy results within 1 ulp.
TEST_P(AsinTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsAsin_32f_A24, mpfr_asin, [](float x) { return std::fabs(x) < 1.0f; });
  std::printf("asin %s HA: max %.3f ulp over (-1, 1)\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

// When rounding to nearest the high- and low-accuracy arc sines of normal inputs below 2^-40 are the inputs themselves,
// whatever the other lanes of a block hold, in calls long and short; a call made of them alone raises the precision
// flag.
TEST_P(AsinTest, TinyInputsToNearest) {
  ExpectTinyInputsToNearest(
      [this](int f) { return kernel(f); }, 0.3f, [](float x) { return Bits(x); }, kCodeName[code()]);
}

QUILLON_AT_EVERY_LEVEL(AsinTest);

}  // namespace
}  // namespace quillon::test
