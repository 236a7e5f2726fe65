// The arc tangent at every level and in every flavour: interval bounds and centres bit for bit, the results at the
// edges (zeros, denormals, huge values, infinities, NaNs) per kernel family, no status and no hook call, block and
// alignment independence, accuracy against MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAtanTables[6] = {&own_tuls_sAtan_EX_ttab, &own_tuls_sAtan_E7_ttab, &own_tuls_sAtan_U8_ttab,
                                         &own_tuls_sAtan_Y8_ttab, &own_tuls_sAtan_E9_ttab, &own_tuls_sAtan_L9_ttab};

// The kernel families: 0 four intervals (EX, and the E7 HA kernel of E7, U8, Y8), 1 E7 LA, 2 E7 A11, 3 E9/L9 HA,
// 4 E9/L9 LA, 5 E9/L9 A11.
enum Family { kFour, kE7La, kE7A11, kHa, kLa, kA11 };

class AtanTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAtanTables[code()], flavour); }
  Family family(int flavour) const {
    if (code() == 0 || (code() <= 3 && flavour == MathHA)) return kFour;
    if (code() <= 3) return flavour == MathLA ? kE7La : kE7A11;
    return flavour == MathHA ? kHa : flavour == MathLA ? kLa : kA11;
  }
  static uint32_t One(UnaryFn k, uint32_t x) {
    float in = FromBits(x), out = -1.0f;
    EXPECT_EQ(k(&in, &out, 1), tulStsNoErr) << std::hex << x;
    return Bits(out);
  }
};

TEST_P(AtanTest, IntervalBoundsAndCentres) {
  struct Case {
    int family;  // -1: the high-accuracy kernels of both kinds
    uint32_t x, y;
  };
  const Case cases[] = {
      // each bound of the four intervals belongs to the interval below it; t = 0 gives the centre
      {kFour, 0x3EE00000, 0x3ED32776}, {kFour, 0x3F3851EC, 0x3F1FBFFA}, {kFour, 0x40128F5C, 0x3F945C84},
      {kFour, 0x3F080000, 0x3EFA06E8}, {-1, 0x3F800000, 0x3F490FDB},    {-1, 0xBF800000, 0xBF490FDB},
      // the five intervals: centres at 0.5, 1 and 2; the breakpoints
      {kHa, 0x3F000000, 0x3EED6338},   {kHa, 0x40000000, 0x3F8DB70D},   {kHa, 0x3EC00000, 0x3EB7B0CA},
      {kHa, 0x402C0000, 0x3F9B7740},   {kHa, 0x402C0001, 0x3F9B7740},   {kHa, 0x01000000, 0x01000000},
      // the direct branch at 1 in the E9 and L9 low-accuracy and 11-bit kernels
      {kLa, 0x3F800000, 0x3F490FDB},   {kA11, 0x3F800000, 0x3F490A78},  {kA11, 0xBF800000, 0xBF490A78},
  };
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      const int fam = family(f);
      if (c.family == -1 ? (fam != kFour && fam != kHa) : c.family != fam) continue;
      EXPECT_EQ(One(kernel(f), c.x), c.y) << kCodeName[code()] << f << std::hex << " x " << c.x;
    }
  }
  EXPECT_EQ(One(tulsAtan_32f_A24, 0x3F800000), 0x3F490FDBu);
}

TEST_P(AtanTest, ResultsAtTheEdges) {
  // {x, four intervals and E9/L9 HA, E7 LA, E7 A11, E9/L9 LA, E9/L9 A11}
  struct Case {
    uint32_t x, ha, e7la, e7a11, la, a11;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
      {0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000},
      {0x00000001, 0x00000001, 0x00000001, 0x00000001, 0x00000001, 0x00000001},
      {0x00800000, 0x00800000, 0x00800000, 0x007FFEF2, 0x00800000, 0x007FF8A2},
      {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFDE3, 0x80FFFFFF, 0x80FFF144},
      {0x7F800000, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB},
      {0xFF800000, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB},
      {0x7D000000, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB},
      {0xFF7FFFFF, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB, 0xBFC90FDB},
      {0x7E800000, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB},
      {0x7F800001, 0x7FC00001, 0x7FC00001, 0x7FC00001, 0xFFC00001, 0xFFC00001},
      {0xFFC12345, 0xFFC12345, 0xFFC12345, 0xFFC12345, 0x7FC12345, 0x7FC12345},
  };
  for (int f = 0; f < 3; ++f) {
    const Family fam = family(f);
    for (const Case& c : cases) {
      const uint32_t want = fam == kFour || fam == kHa ? c.ha
                            : fam == kE7La            ? c.e7la
                            : fam == kE7A11           ? c.e7a11
                            : fam == kLa              ? c.la
                                                      : c.a11;
      // at the start, in the middle and at the end of vectors of several lengths (blocks and remainders)
      for (int len : {1, 3, 8, 9, 17, 33}) {
        for (int at : {0, len / 2, len - 1}) {
          std::vector<float> x(len, 0.3f), y(len);
          x[at] = FromBits(c.x);
          HookRecorder hook;
          ASSERT_EQ(kernel(f)(x.data(), y.data(), len), tulStsNoErr);
          EXPECT_TRUE(HookRecorder::calls().empty());
          EXPECT_EQ(Bits(y[at]), want) << kCodeName[code()] << f << std::hex << " x " << c.x << std::dec << " len "
                                       << len << " at " << at;
        }
      }
    }
  }
}

TEST_P(AtanTest, OddSymmetry) {
  Rng rng(7 + level());
  std::vector<float> x(200), nx(200), y(200), ny(200);
  for (int i = 0; i < 200; ++i) {
    x[i] = std::ldexp(rng.Uniform(1.0f, 2.0f), static_cast<int>(rng.Next() % 80) - 40);
    nx[i] = -x[i];
  }
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(kernel(f)(x.data(), y.data(), 200), tulStsNoErr);
    ASSERT_EQ(kernel(f)(nx.data(), ny.data(), 200), tulStsNoErr);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Bits(ny[i]), Bits(y[i]) ^ 0x80000000u) << f << " " << x[i];
  }
}

TEST_P(AtanTest, ResultsDoNotDependOnPosition) {
  Rng rng(31 + level());
  std::vector<float> x(70);
  for (float& v : x) v = (rng.Next() & 1 ? -1.0f : 1.0f) * std::ldexp(rng.Uniform(1.0f, 2.0f), rng.Next() % 12 - 6);
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, -INFINITY);
    ExpectPositionIndependent(kernel(f), x, FromBits(0x7FC00003));
  }
  // the E7 low-accuracy kernel: a block of 8 with an infinity goes through the routine and gives the same results
  std::vector<float> y(16), z(16);
  std::vector<float> block(x.begin(), x.begin() + 16);
  ASSERT_EQ(kernel(MathLA)(block.data(), y.data(), 16), tulStsNoErr);
  block[5] = INFINITY;
  ASSERT_EQ(kernel(MathLA)(block.data(), z.data(), 16), tulStsNoErr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Bits(z[i]), i == 5 ? 0x3FC90FDBu : Bits(y[i])) << i;
}

TEST_P(AtanTest, AccuracyAgainstMpfr) {
  static std::vector<float> x;
  static std::vector<double> exact;
  if (x.empty()) {
    Rng rng(5);
    const int n = LightSweep() ? 4000 : 60000;
    for (int i = 0; i < n; ++i) x.push_back(FromBits(rng.Next() & 0xFFFFFFFFu));
    for (int i = 0; i < n; ++i) x.push_back(rng.Uniform(-8.0f, 8.0f));
    for (int i = 0; i < n / 4; ++i) x.push_back(rng.Uniform(0.3f, 3.0f));
    // bounds, centres and their neighbours
    for (uint32_t b : {0x3EE00000u, 0x3F3851ECu, 0x40128F5Cu, 0x3EC00000u, 0x3F3851ECu, 0x3FE00000u, 0x402C0000u,
                       0x3F800000u, 0x3F000000u, 0x40000000u, 0x01000000u, 0x7CFFFFFFu, 0x00800000u}) {
      for (int d = -2; d <= 2; ++d) x.push_back(FromBits(b + d));
    }
    // (denormal results are checked at the edges: the 11-bit kernels scale them by their leading coefficient)
    for (float& v : x) {
      if (std::isnan(v) || std::fabs(v) < 0x1p-126f) v = 1.0f;
    }
    for (float v : x) exact.push_back(Reference(v, mpfr_atan));
  }
  const Accuracy l = Measure(kernel(MathLA), x, exact);
  const Accuracy h = Measure(tulsAtan_32f_A24, x, exact);
  const Accuracy a = Measure(kernel(MathA11), x, exact);
  std::printf("atan %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), h.ulps, l.ulps, a.rel);
  EXPECT_LE(h.ulps, 1.0) << "HA at " << h.ulpsAt;
  EXPECT_LE(l.ulps, 4.0) << "LA at " << l.ulpsAt;
  EXPECT_LE(a.rel, 0x1p-11) << "A11 at " << a.relAt;
}

// Every float (QUILLON_VECMATH_FULL_SWEEP=1 only): the high-accuracy results within 1 ulp.
TEST_P(AtanTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsAtan_32f_A24, mpfr_atan, [](float x) { return !std::isnan(x); });
  std::printf("atan %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(AtanTest);

}  // namespace
}  // namespace quillon::test
