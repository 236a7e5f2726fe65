// The inverse hyperbolic cosine at every level and in every flavour: the edges and their statuses,
// hook calls, block and alignment independence, the caller's control registers, accuracy against MPFR.
#include <cmath>
#include <cstdio>
#include <utility>

#include "call_pieces_testing.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAcoshTables[6] = {&own_tuls_sAcosh_EX_ttab, &own_tuls_sAcosh_E7_ttab,
                                          &own_tuls_sAcosh_U8_ttab, &own_tuls_sAcosh_Y8_ttab,
                                          &own_tuls_sAcosh_E9_ttab, &own_tuls_sAcosh_L9_ttab};

// The kinds of kernel the slots hold.
enum Kind { kOneByOne, kPoly4, kPoly4A11, kHa4, kWide };

Kind KindOf(int code, int flavour) {
  if (code == 0) return kOneByOne;
  if (code == 5) return kWide;
  if (flavour == MathHA) return kHa4;
  if (code == 4) return kWide;
  if (flavour == MathA11) return kPoly4A11;
  return code == 1 ? kPoly4 : kHa4;  // the low-accuracy slots of U8 and Y8 name the high-accuracy kernel
}

class AcoshTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAcoshTables[code()], flavour); }
  Kind kind(int flavour) const { return KindOf(code(), flavour); }
};

TEST(AcoshSlots, WhichKernelEachSlotNames) {
  // the shared slots name one kernel
  EXPECT_EQ(own_tuls_sAcosh_EX_ttab.slot[MathLA], own_tuls_sAcosh_EX_ttab.slot[MathA11]);
  EXPECT_EQ(own_tuls_sAcosh_U8_ttab.slot[MathLA], own_tuls_sAcosh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAcosh_Y8_ttab.slot[MathLA], own_tuls_sAcosh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAcosh_E9_ttab.slot[MathHA], own_tuls_sAcosh_E7_ttab.slot[MathHA]);
  EXPECT_EQ(own_tuls_sAcosh_Y8_ttab.slot[MathA11], own_tuls_sAcosh_E7_ttab.slot[MathA11]);
  EXPECT_NE(own_tuls_sAcosh_E9_ttab.slot[MathA11], own_tuls_sAcosh_E7_ttab.slot[MathA11]);
  EXPECT_FLOAT_EQ(own_tuls_sAcosh_E7_ctab.cost[MathHA], 25.26f);
  EXPECT_FLOAT_EQ(own_tuls_sAcosh_E9_ctab.cost[MathLA], 7.04f);
}

TEST_P(AcoshTest, EdgesAndStatuses) {
  constexpr uint32_t kDomainNaN = 0xFFC00000u, kHaDomain = 0x7FFFFFFFu;
  const uint32_t domainInputs[] = {0x80000000, 0x00000000, 0x00000001, 0x007FFFFF, 0xBF800000,
                                   0xFF800000, 0x3F7FFFFF, 0x3F000000, 0xFF7FFFFF, 0x80000001};
  for (int f = 0; f < 3; ++f) {
    const Kind k = kind(f);
    int s;
    for (uint32_t x : domainInputs) {
      const float y = One(kernel(f), FromBits(x), &s);
      EXPECT_EQ(Bits(y), k == kHa4 ? kHaDomain : kDomainNaN) << "flavour " << f << " x " << std::hex << x;
      EXPECT_EQ(s, tulStsDomain) << "flavour " << f << " x " << std::hex << x;
    }
    struct Case {
      uint32_t x, y;
    };
    const bool quietsPositive = k == kOneByOne || k == kWide;
    const bool quietsNegative = k != kHa4;
    const Case cases[] = {
        {0x3F800000, 0x00000000},  // 1 gives +0
        {0x7F800000, 0x7F800000},  // +infinity
        {0x7FC12345, 0x7FC12345},
        {0xFFC12345, 0xFFC12345},  // quiet NaNs unchanged
        {0x7F800123, quietsPositive ? 0x7FC00123u : 0x7F800123u},
        {0xFF800123, quietsNegative ? 0xFFC00123u : 0xFF800123u},
        {0x7F7FFFFF, k == kPoly4A11 ? Bits(89.4157867f) : Bits(89.4159851f)},  // ln of twice the largest float
    };
    for (const Case& c : cases) {
      const float y = One(kernel(f), FromBits(c.x), &s);
      EXPECT_EQ(Bits(y), c.y) << "flavour " << f << " x " << std::hex << c.x;
      EXPECT_EQ(s, tulStsNoErr);
    }
    // 1 + 2^-23: about sqrt(2^-22)
    EXPECT_NEAR(One(kernel(f), FromBits(0x3F800001), &s), 0.00048828125f, 0.00048828125f * 0x1p-10f) << f;
  }
  int s;
  EXPECT_EQ(Bits(One(tulsAcosh_32f_A24, 2.0f, &s)), 0x3FA89214u);  // 1.31695795
}

// Domain errors among valid elements: every valid element keeps its result; the hook sees the one-by-one and
// 8-lane kernels' errors (with their names) and what it leaves there stays.
TEST_P(AcoshTest, DomainErrorsAndHookCalls) {
  std::vector<float> v(45);
  for (int i = 0; i < 45; ++i) v[i] = 1.0f + 0.37f * i;
  v[3] = -1.0f;
  v[20] = 0.0f;
  v[33] = NAN;
  v[44] = -INFINITY;
  for (int f = 0; f < 3; ++f) {
    const Kind k = kind(f);
    std::vector<float> y(45);
    std::vector<float> alone(45);
    for (int i = 0; i < 45; ++i) {
      int s;
      alone[i] = One(kernel(f), v[i], &s);
    }
    HookRecorder rec(42.0f);
    EXPECT_EQ(kernel(f)(v.data(), y.data(), 45), tulStsDomain);
    const std::vector<HookCall> calls = HookRecorder::calls();
    const int bad[4] = {3, 20, 44, -1};
    for (int i = 0, b = 0; i < 45; ++i) {
      if (i == bad[b]) {
        ++b;
        if (k == kOneByOne || k == kWide) {
          EXPECT_EQ(y[i], 42.0f) << i;
        }
        continue;
      }
      EXPECT_EQ(Bits(y[i]), Bits(alone[i])) << "flavour " << f << " i " << i;
    }
    if (k == kOneByOne || k == kWide) {
      ASSERT_EQ(calls.size(), 3u) << f;
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(calls[c].index, bad[c]);
        EXPECT_EQ(calls[c].status, tulStsDomain);
        EXPECT_EQ(Bits(calls[c].elementAtCall), 0xFFC00000u);
        EXPECT_EQ(calls[c].src1, v.data());
        EXPECT_EQ(calls[c].src2, v.data());
        EXPECT_EQ(calls[c].dst1, y.data());
        EXPECT_EQ(calls[c].dst2, y.data());
        EXPECT_STREQ(calls[c].tag, k == kOneByOne ? "vsAcosh" : "");
      }
    } else {
      EXPECT_TRUE(calls.empty()) << f;
    }
  }
}

TEST_P(AcoshTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(5 + level());
  std::vector<float> x(70);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = i % 3 == 0 ? rng.Uniform(1.0f, 1.6f) : i % 3 == 1 ? rng.Uniform(4.5f, 3e4f) : FromBits(0x3F800000u + rng.Next() % 0x3FFFFFFFu);
  }
  x[9] = 1.0f;
  x[10] = INFINITY;
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, 1.0f);
  }
}

// The high-accuracy 4-lane kernel: 4 in a block that is all at least 4 takes the vector formula, beside a smaller
// value the element routine's double-precision path; both within a unit in the last place of each other.
TEST_P(AcoshTest, FourByBothPaths) {
  if (kind(MathHA) != kHa4) GTEST_SKIP();
  float a[8] = {4, 5, 6, 7, 8, 9, 10, 11}, b[8] = {4, 5, 6, 7, 8, 9, 10, 3};
  float ya[8], yb[8];
  kernel(MathHA)(a, ya, 8);
  kernel(MathHA)(b, yb, 8);
  EXPECT_LE(std::abs(static_cast<int>(Bits(ya[0])) - static_cast<int>(Bits(yb[0]))), 1);
  EXPECT_NEAR(ya[0], 2.06343699f, 3e-7f);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(Bits(ya[i]), Bits(yb[i]));  // above 4 both paths take the vector formula
}

uint16_t g_wordInHook;
uint32_t g_mxcsrInHook;
void WordSeam(int, int, const void*, const void*, void*, void*, const char*) {
  g_wordInHook = ReadX87Word();
  g_mxcsrInHook = ReadMxcsr();
}

TEST_P(AcoshTest, ControlRegisters) {
  const float v[6] = {0.3f, 1.5f, 1e-40f, 2.0f, -0.0f, 1e30f};
  float y[6];
  for (int f = 0; f < 3; ++f) {
    {
      ScopedMxcsr flags(0x1FBF);  // every flag raised by the caller: 0-4 cleared, precision kept
      EXPECT_EQ(kernel(f)(v, y, 6), tulStsDomain);
      EXPECT_EQ(ReadMxcsr(), 0x1FA0u) << f;
    }
    for (uint32_t unmasked : {0x1900u, 0x0000u, 0x0000u | 0x8040u}) {
      ScopedMxcsr scope(unmasked);  // traps unmasked (and flush/denormals-are-zero): none taken, register unchanged
      EXPECT_EQ(kernel(f)(v, y, 6), tulStsDomain);
      EXPECT_EQ(ReadMxcsr(), unmasked) << f;
    }
  }
  // the one-by-one kernel runs with the 53-bit x87 word and all SSE exceptions masked, and puts both back
  if (code() != 0) return;
  const uint16_t saved = ReadX87Word();
  vecmath::SetMathErrorHookForTesting(&WordSeam);
  for (uint16_t w : {uint16_t{0x027F}, uint16_t{0x037F}, uint16_t{0x107F}, uint16_t{0x0C7F}}) {
    WriteX87Word(w);
    g_wordInHook = 0;
    uint32_t after;
    {
      ScopedMxcsr scope(0x0000);
      EXPECT_EQ(kernel(MathHA)(v, y, 6), tulStsDomain);
      after = ReadMxcsr();
    }
    const uint16_t word = ReadX87Word();
    WriteX87Word(saved);
    EXPECT_EQ(word, w);
    EXPECT_EQ(after, 0u);
    EXPECT_EQ(g_wordInHook, (w & 0x0F3F) == 0x023F ? w : ((w & 0xF0C0) | 0x023F)) << std::hex << w;
    EXPECT_EQ(g_mxcsrInHook & 0x1F80, 0x1F80u);
  }
  vecmath::SetMathErrorHookForTesting(nullptr);
}

// The pieces of a call before its first 32-byte boundary and after its last whole block (and calls made of them
// alone), holding special elements of each kind (1 and the largest float, below 1, zeros, a denormal, negative,
// infinities, quiet and signalling NaNs) among ordinary ones near 1 and far above it (see
// ExpectCallPiecesAgreeWithBlocks).
TEST_P(AcoshTest, HeadAndTailPiecesOfCalls) {
  static const uint32_t kSpecials[] = {0x3F800000u, 0x7F7FFFFFu, 0x3F7FFFFFu, 0x3F000000u, 0x00000000u,
                                       0x80000000u, 0x00000005u, 0xBF800000u, 0x7F800000u, 0xFF800000u,
                                       0x7FC00000u, 0xFF812345u, 0x7F800123u};
  const CallPieceInputs inputs{
      kSpecials, [](Rng& rng) { return rng.Next() % 2 ? rng.Uniform(1.0f, 1.6f) : rng.Uniform(4.5f, 3e4f); }};
  ExpectCallPiecesAgreeWithBlocks(
      inputs, [this](int f) { return kernel(f); }, [this](int f) { return kind(f) == kWide; }, code(),
      41 + level());
}

TEST_P(AcoshTest, RoundingTowardZeroHonoured) {
  Rng rng(17);
  std::vector<float> x(2000);
  for (float& v : x) v = FromBits(0x3F800001u + rng.Next() % 0x3F000000u);
  for (int f = 0; f < 3; ++f) {
    ASSERT_NO_FATAL_FAILURE(ExpectTowardZeroNotAboveNearest(kernel(f), x, 1 + 0x1p-20f, false, false, f));
  }
}

// Random bit patterns over the whole float range (NaNs, infinities, zeros, denormals and the edges among them): a long
// call gives every element the result and the status a call of that element alone gives (the 8-lane kernels: the
// status of the last element that has one), whether the precision flag is up or down when the call starts, rounding
// to nearest or upward, and ends with the flag up.
TEST_P(AcoshTest, FullRangeCallsAgreeWithSingleElements) {
  Rng rng(17 + level());
  std::vector<float> x(1000);
  for (float& v : x) v = FromBits(rng.Next());
  x[40] = 1.0f;
  x[77] = -0.0f;
  x[300] = FromBits(0x00000003u);
  x[301] = INFINITY;
  x[302] = -INFINITY;
  x[303] = FromBits(0x7F800001u);  // a signalling NaN
  for (int f = 0; f < 3; ++f) {
    if (kind(f) != kWide) continue;
    ASSERT_NO_FATAL_FAILURE(ExpectLongCallAgreesWithSingleElements(kernel(f), x, f));
  }
}

// Blocks holding every count of ordinary elements from none to all, at scattered places, among special ones of each
// kind (below 1, negative, zeros, denormals, 1, infinities, NaNs): each element the result and status of a call of
// that element alone, whatever mix of the two the kernel's blocks hold (the precision flag up or down at the start).
TEST_P(AcoshTest, BlocksOfEveryMixAgreeWithSingleElements) {
  const uint32_t kSpecial[] = {0x3F000000u, 0xC0400000u, 0x00000000u, 0x80000000u, 0x00000005u,
                               0x3F800000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFF812345u};
  Rng rng(29 + level());
  std::vector<float> x;
  for (int ordinary = 0; ordinary <= 32; ++ordinary) {
    float block[32];
    int order[32];
    for (int i = 0; i < 32; ++i) order[i] = i;
    for (int i = 31; i > 0; --i) std::swap(order[i], order[rng.Next() % (i + 1)]);
    for (int i = 0; i < 32; ++i) {
      block[order[i]] = i < ordinary ? FromBits(0x3F800001u + rng.Next() % 0x3FF00000u)
                                     : FromBits(kSpecial[rng.Next() % (sizeof kSpecial / sizeof kSpecial[0])]);
    }
    x.insert(x.end(), block, block + 32);
  }
  for (int f = 0; f < 3; ++f) {
    if (kind(f) != kWide) continue;
    ASSERT_NO_FATAL_FAILURE(ExpectLongCallAgreesWithSingleElements(kernel(f), x, f));
  }
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(71);
    const int n = LightSweep() ? 2000 : 40000;
    for (int i = 0; i < n; ++i) r.x.push_back(FromBits(0x3F800000u + rng.Next() % 0x3FFFFFFFu));  // every binade
    for (int i = 0; i < n / 2; ++i) r.x.push_back(rng.Uniform(1.0f, 1.0625f));
    for (int i = 0; i < n / 2; ++i) r.x.push_back(rng.Uniform(1.0f, 4.0f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(FromBits(0x3F800000u + rng.Next() % 0x1000u));  // just above 1
    for (int i = 0; i < n / 4; ++i) r.x.push_back(rng.Uniform(4.0f, 64.0f));
    // the thresholds of the methods and their neighbours
    for (uint32_t b : {0x3F800001u, 0x3F880000u, 0x3FC00000u, 0x40800000u, 0x4D800000u, 0x4E800000u, 0x5F0AC723u,
                       0x5F800000u, 0x7F7FFFFFu, 0x3F8001FFu}) {
      for (uint32_t d = 0; d < 5; ++d) {
        if (b + d - 2 >= 0x3F800000u && b + d - 2 <= 0x7F7FFFFFu) r.x.push_back(FromBits(b + d - 2));
      }
    }
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_acosh));
    return r;
  }();
  return in;
}

TEST_P(AcoshTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsAcosh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("acosh %s: HA %.3f ulp, LA %.3f ulp, A11 %.1f ulp (%.2g relative)\n", LevelCodeName(level()), ha.ulps,
              la.ulps, a11.ulps, a11.rel);
  EXPECT_LE(ha.ulps, 1.0) << "at " << ha.ulpsAt;
  EXPECT_LE(la.ulps, 4.0) << "at " << la.ulpsAt;
  EXPECT_LE(a11.rel, 0x1p-11) << "at " << a11.relAt;
}

// The high-accuracy logarithm at and around every row of its table, below 2^30 (argument about 2x) and above
// (ln 2x), within the flavour's error.
TEST_P(AcoshTest, HighAccuracyAtEveryLogarithmRow) {
  const std::vector<float> x = AroundLogarithmRows({0x1p19f, 0x1p31f});
  ExpectWithinUlps(kernel(MathHA), mpfr_acosh, x, 1.0, MathHA);
}

TEST_P(AcoshTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst = ExhaustiveMaxUlp(tulsAcosh_32f_A24, mpfr_acosh, [](float x) { return x >= 1.0f && x <= 3.4028235e38f; });
  std::printf("acosh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(AcoshTest);

}  // namespace
}  // namespace quillon::test
