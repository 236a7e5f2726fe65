// The arc cosine at every level and in every flavour: the results at the edges and the domain status, NaN results
// per kernel family, hook calls of the masked-loop kernels, block and alignment independence, accuracy against
// MPFR.
#include <xmmintrin.h>

#include <cstdio>

#include "support/tiny_inputs.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAcosTables[6] = {&own_tuls_sAcos_EX_ttab, &own_tuls_sAcos_E7_ttab, &own_tuls_sAcos_U8_ttab,
                                         &own_tuls_sAcos_Y8_ttab, &own_tuls_sAcos_E9_ttab, &own_tuls_sAcos_L9_ttab};

class AcosTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAcosTables[code()], flavour); }
  // the hand-written kernels: every slot of EX and E7, the A11 slot of U8 and Y8
  bool handWritten(int flavour) const { return code() <= 1 || (code() <= 3 && flavour == MathA11); }
};

TEST_P(AcosTest, EdgesAndTheDomainStatus) {
  const uint32_t in[10] = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x3F800000,
                           0xBF800000, 0x3F800001, 0xBF800001, 0xC0000000, 0x7F7FFFFF};
  const uint32_t want[10] = {0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x00000000,
                             0x40490FDB, 0xFFC00000, 0xFFC00000, 0xFFC00000, 0xFFC00000};
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 10; ++i) {
      float x = FromBits(in[i]), y;
      EXPECT_EQ(kernel(f)(&x, &y, 1), i < 6 ? tulStsNoErr : tulStsDomain) << kCodeName[code()] << f << " " << i;
      EXPECT_EQ(Bits(y), want[i]) << kCodeName[code()] << f << std::hex << " x " << in[i];
    }
    // infinities, and the only domain error last; +-1 and NaNs give no status
    const float a[6] = {INFINITY, -INFINITY, 0.25f, -0.75f, 0.5f, 2.0f};
    float y[6];
    EXPECT_EQ(kernel(f)(a, y, 6), tulStsDomain);
    EXPECT_EQ(Bits(y[0]), 0xFFC00000u);
    EXPECT_EQ(Bits(y[1]), 0xFFC00000u);
    EXPECT_EQ(kernel(f)(a + 2, y, 3), tulStsNoErr);
    const float b[4] = {1.0f, NAN, -1.0f, 0.3f};
    EXPECT_EQ(kernel(f)(b, y, 4), tulStsNoErr);
    // the sample of the hand-written kernels: arccos in elements 0, 1 and 7
    const float c[8] = {0.25f, -0.75f, 1.0f, -1.0f, 1.5f, FromBits(0x7F800001), -INFINITY, 0.5f};
    float z[8];
    EXPECT_EQ(kernel(f)(c, z, 8), tulStsDomain);
    const double tol = f == MathHA ? 1.0 : f == MathLA ? 4.0 : 2048.0;
    for (int i : {0, 1, 7}) EXPECT_LE(UlpError(z[i], std::acos(static_cast<double>(c[i]))), tol) << f << " " << i;
    EXPECT_EQ(Bits(z[2]), 0u);
    EXPECT_EQ(Bits(z[3]), 0x40490FDBu);
    EXPECT_EQ(Bits(z[4]), 0xFFC00000u);
    EXPECT_EQ(Bits(z[6]), 0xFFC00000u);
    EXPECT_EQ(Bits(z[5]), handWritten(f) ? 0x7F800001u : 0xFFC00001u);
  }
}

// One edge value in a call of ordinary values, at every position of the blocks: the zeros, 2^-40 (the smallest value
// the low-accuracy formula takes whole) and the values below it, +-1, beyond 1 and NaNs get their own results and
// status, and the other elements keep theirs.
TEST_P(AcosTest, EdgeValueAtEveryPositionOfTheBlocks) {
  struct Edge {
    uint32_t x, want;
    int status;
  };
  const Edge edges[] = {
      {0x00000000, 0x3FC90FDB, tulStsNoErr},  {0x80000000, 0x3FC90FDB, tulStsNoErr},
      {0x2B800000, 0x3FC90FDB, tulStsNoErr},  {0xAB7FFFFF, 0x3FC90FDB, tulStsNoErr},
      {0x00800000, 0x3FC90FDB, tulStsNoErr},  {0x807FFFFF, 0x3FC90FDB, tulStsNoErr},
      {0x3F800000, 0x00000000, tulStsNoErr},  {0xBF800000, 0x40490FDB, tulStsNoErr},
      {0x3F800001, 0xFFC00000, tulStsDomain}, {0xC0000000, 0xFFC00000, tulStsDomain},
      {0xFF800000, 0xFFC00000, tulStsDomain}, {0x7F800001, 0, tulStsNoErr},
      {0xFFC12345, 0, tulStsNoErr},
  };
  Rng rng(29 + level());
  std::vector<float> base(100);
  for (float& v : base) v = rng.Uniform(-0.999f, 0.999f);
  for (int f = 0; f < 3; ++f) {
    for (const Edge& e : edges) {
      uint32_t want = e.want;
      if ((e.x & 0x7FFFFFFFu) > 0x7F800000u) {  // a NaN, as NaNResultsPerKernelFamily has it
        want = handWritten(f) ? e.x : f == MathHA ? (e.x | 0x00400000u) ^ 0x80000000u : e.x | 0x80400000u;
      }
      SCOPED_TRACE(testing::Message() << kCodeName[code()] << " flavour " << f);
      ExpectEdgeAtEveryPosition(kernel(f), base, FromBits(e.x), want, e.status);
    }
  }
}

TEST_P(AcosTest, NaNResultsPerKernelFamily) {
  // hand-written: unchanged; compiled HA: quiet, sign inverted; compiled LA and A11: quiet, sign set
  const uint32_t in[4] = {0x7FC00001, 0xFFC00001, 0x7F800001, 0xFF812345};
  for (int f = 0; f < 3; ++f) {
    for (uint32_t b : in) {
      float x[11] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, -0.1f, -0.6f};
      x[2] = FromBits(b);
      float y[11];
      ASSERT_EQ(kernel(f)(x, y, 11), tulStsNoErr);
      const uint32_t want = handWritten(f) ? b : f == MathHA ? (b | 0x00400000u) ^ 0x80000000u : b | 0x80400000u;
      EXPECT_EQ(Bits(y[2]), want) << kCodeName[code()] << f << std::hex << " x " << b;
    }
  }
}

TEST_P(AcosTest, HookCallsOfTheMaskedKernels) {
  for (int f = 0; f < 3; ++f) {
    const std::vector<float> x = {0.3f, 2.0f, -0.7f, -INFINITY, 1.0f, -1.0f, 0.1f, 0.2f, 0.9f, -1.5f};
    std::vector<float> y(x.size());
    HookRecorder hook(6.0f);
    EXPECT_EQ(kernel(f)(x.data(), y.data(), static_cast<int>(x.size())), tulStsDomain);
    EXPECT_EQ(Bits(y[4]), 0u);
    EXPECT_EQ(Bits(y[5]), 0x40490FDBu);
    const auto& calls = HookRecorder::calls();
    if (handWritten(f)) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(Bits(y[1]), 0xFFC00000u);
      continue;
    }
    const int idx[3] = {1, 3, 9};
    ASSERT_EQ(calls.size(), 3u) << kCodeName[code()] << f;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(calls[c].index, idx[c]);
      EXPECT_EQ(calls[c].status, tulStsDomain);
      EXPECT_EQ(calls[c].src1, x.data());
      EXPECT_EQ(calls[c].dst2, y.data());
      EXPECT_EQ(calls[c].tag[0], '\0');
      EXPECT_EQ(Bits(calls[c].elementAtCall), 0xFFC00000u);
      EXPECT_EQ(y[idx[c]], 6.0f);
    }
  }
}

TEST_P(AcosTest, ResultsDoNotDependOnPosition) {
  Rng rng(23 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-0.999f, 0.999f);
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, 1.0f);
    ExpectPositionIndependent(kernel(f), x, FromBits(0xFFC00007));
  }
}

TEST_P(AcosTest, AccuracyAgainstMpfr) {
  static std::vector<float> x;
  static std::vector<double> exact;
  if (x.empty()) {
    Rng rng(13);
    const int n = LightSweep() ? 4000 : 60000;
    for (int i = 0; i < n; ++i) x.push_back(FromBits((rng.Next() % 0x3F800000u) | (rng.Next() & 0x80000000u)));
    for (int i = 0; i < n; ++i) x.push_back(rng.Uniform(-1.0f, 1.0f));
    for (int i = 0; i < n / 4; ++i) x.push_back(rng.Uniform(-0.55f, -0.45f));
    for (int i = 0; i < n / 4; ++i) x.push_back(rng.Uniform(0.45f, 0.55f));
    for (int i = 0; i < n / 4; ++i) x.push_back(1.0f - rng.Uniform(0.0f, 1e-3f));
    for (int i = 0; i < n / 4; ++i) x.push_back(-1.0f + rng.Uniform(0.0f, 1e-3f));
    for (uint32_t b : {0x3F000000u, 0xBF000000u, 0x3F7FFFFFu, 0xBF7FFFFFu}) {
      for (int d = -2; d <= 0; ++d) x.push_back(FromBits(b + d));
    }
    for (float& v : x) {
      if (!(std::fabs(v) < 1.0f)) v = 0.5f;
    }
    for (float v : x) exact.push_back(Reference(v, mpfr_acos));
  }
  const Accuracy l = Measure(kernel(MathLA), x, exact);
  const Accuracy h = Measure(tulsAcos_32f_A24, x, exact);
  const Accuracy a = Measure(kernel(MathA11), x, exact);
  std::printf("acos %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), h.ulps, l.ulps, a.rel);
  EXPECT_LE(h.ulps, 1.0) << "HA at " << h.ulpsAt;
  EXPECT_LE(l.ulps, 4.0) << "LA at " << l.ulpsAt;
  EXPECT_LE(a.rel, 0x1p-11) << "A11 at " << a.relAt;
}

// The low-accuracy kernel of the L9 table, step by step in scalar arithmetic (the processor's reciprocal square-root
// estimate, fused multiply-adds where the L9 formula fuses): |x| < 0.5 through pi/2 - x(1 + p(x^2)), from 0.5 on
// 2s(1 + p(w)) and pi minus it for negative x, a NaN quiet with the sign set. The cases sit on both sides of 0.5 and
// near 1, with both signs, where taking the wrong branch still gives an arc cosine close to the right one.
float AcosLowL9Model(float x) {
  constexpr float e1 = FromBits(0x3E2AAAFF), e2 = FromBits(0x3D997C12), e3 = FromBits(0x3D3A9AB4),
                  e4 = FromBits(0x3CC32A6B), e5 = FromBits(0x3D2EDC07), k1 = FromBits(0x3E800001),
                  k2 = FromBits(0xBDC00004), halfPi = FromBits(0x3FC90FDB), pi = FromBits(0x40490FDB);
  if (x != x) return FromBits(Bits(x) | 0x80400000u);
  const float xn = -std::fabs(x);
  const float w = std::fmaf(0.5f, xn, 0.5f);
  const float xx = xn * xn;
  const float z = xx < w ? xx : w;
  const bool big = !(z < w), negbig = big && x < z;
  const float y = w + w;
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(w)));
  const float t = y * r;
  const float e = std::fmaf(y, r * r, -2.0f);
  const float twoS = std::fmaf(-std::fmaf(k2, e, k1), t * e, t);
  const float Q = std::fmaf(std::fmaf(e5, z, e4), z * z, std::fmaf(e3, z, e2));
  const float p = std::fmaf(Q, z, e1) * z;
  float u = big ? twoS : xn;
  if (std::signbit(x)) u = -u;
  const float B = (big ? 0.0f : halfPi) + (negbig ? pi : 0.0f);
  return B + std::fmaf(p, u, u);
}

TEST_P(AcosTest, LowAccuracyL9StepByStep) {
  if (code() != 5) GTEST_SKIP() << "the L9 table's kernel";
  std::vector<float> x;
  for (uint32_t b : {0x3F000000u, 0x3F7FFFFFu, 0x3E800000u, 0x3F400000u, 0x00000000u, 0x2B800000u, 0x00000001u}) {
    for (int d = -3; d <= 3; ++d) {
      if (b + d <= 0x3F7FFFFFu) {
        x.push_back(FromBits(b + d));
        x.push_back(-FromBits(b + d));
      }
    }
  }
  Rng rng(31);
  for (int i = 0; i < 4000; ++i) x.push_back(rng.Uniform(-1.0f, 1.0f));
  x.push_back(FromBits(0x7FC00005));
  x.push_back(FromBits(0xFF812345));
  std::vector<float> y(x.size());
  ASSERT_EQ(kernel(MathLA)(x.data(), y.data(), static_cast<int>(x.size())), tulStsNoErr);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(Bits(y[i]), Bits(AcosLowL9Model(x[i]))) << std::hex << "x " << Bits(x[i]);
  }
}

// Every float of (-1, 1) (QUILLON_VECMATH_FULL_SWEEP=1 only): the high-accuracy results within 1 ulp.
TEST_P(AcosTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsAcos_32f_A24, mpfr_acos, [](float x) { return std::fabs(x) < 1.0f; });
  std::printf("acos %s HA: max %.3f ulp over (-1, 1)\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

// When rounding to nearest the high- and low-accuracy arc cosines of normal inputs below 2^-40 are pi/2 rounded
// (0x3FC90FDB), whatever the other lanes of a block hold, in calls long and short; a call made of them alone raises the
// precision flag.
TEST_P(AcosTest, TinyInputsToNearest) {
  ExpectTinyInputsToNearest(
      [this](int f) { return kernel(f); }, 0.3f, [](float) { return 0x3FC90FDBu; }, kCodeName[code()]);
}

QUILLON_AT_EVERY_LEVEL(AcosTest);

}  // namespace
}  // namespace quillon::test
