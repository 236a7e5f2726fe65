// The inverse hyperbolic tangent at every level and in every flavour: the edges and their statuses, how a block's
// status is formed, hook calls, block and alignment independence, the caller's control register, accuracy against
// MPFR.
#include <cmath>
#include <cstdio>

#include "call_pieces_testing.h"
#include "support/tiny_inputs.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kAtanhTables[6] = {&own_tuls_sAtanh_EX_ttab, &own_tuls_sAtanh_E7_ttab,
                                          &own_tuls_sAtanh_U8_ttab, &own_tuls_sAtanh_Y8_ttab,
                                          &own_tuls_sAtanh_E9_ttab, &own_tuls_sAtanh_L9_ttab};

class AtanhTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const { return Slot(*kAtanhTables[code()], flavour); }
  // Whether a slot holds an 8-lane kernel (hook calls, NaNs made quiet); the 11-bit slot of E9 holds a 4-lane one.
  bool wide(int flavour) const { return code() == 5 || (code() == 4 && flavour != MathA11); }
};

TEST_P(AtanhTest, EdgesAndStatuses) {
  struct Case {
    uint32_t x, y;
    int status;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000, 0},  {0x80000000, 0x80000000, 0},   // zeros keep their sign
      {0x00000001, 0x00000001, 0},  {0x8000B2A1, 0x8000B2A1, 0},   // denormals give themselves
      {0x0BFFFFFF, 0x0BFFFFFF, 0},  {0x8C000000, 0x8C000000, 0},   // around 2^-103
      {0x3F800000, 0x7F800000, 18}, {0xBF800000, 0xFF800000, 18},  // +-1: +-infinity
      {0x3F800001, 0xFFC00000, 19}, {0xC0000000, 0xFFC00000, 19},  // beyond 1: the default NaN
      {0x7F800000, 0xFFC00000, 19}, {0xFF800000, 0xFFC00000, 19},
      {0x7FC00000, 0x7FC00000, 0},  {0xFFC12345, 0xFFC12345, 0},   // quiet NaNs unchanged
      {0x3F7FFFFF, 0x410AA123, 0},  {0xBF7FFFFF, 0xC10AA123, 0},   // 0.99999994 gives 8.66433974
  };
  for (int f = 0; f < 3; ++f) {
    const bool rough = f == MathA11 && code() >= 1 && code() <= 4;  // the 4-lane 11-bit kernel
    for (const Case& c : cases) {
      int s;
      const float y = One(kernel(f), FromBits(c.x), &s);
      if (rough && (c.x & 0x7FFFFFFFu) == 0x3F7FFFFFu) {
        EXPECT_NEAR(y, FromBits(c.y), 2e-4f * 8.66f);
      } else {
        EXPECT_EQ(Bits(y), c.y) << "flavour " << f << " x " << std::hex << c.x;
      }
      EXPECT_EQ(s, c.status) << "flavour " << f << " x " << std::hex << c.x;
    }
    // a signalling NaN: unchanged from the 4-lane kernels, quiet from the 8-lane ones
    int s;
    EXPECT_EQ(Bits(One(kernel(f), FromBits(0x7F800123), &s)), wide(f) ? 0x7FC00123u : 0x7F800123u) << f;
    EXPECT_EQ(s, 0);
  }
  int s;
  EXPECT_EQ(Bits(One(tulsAtanh_32f_A24, 0.5f, &s)), 0x3F0C9F54u);  // 0.549306154
}

// The 4-lane kernels set 19 for a block before 18, whatever the order in the block; single elements and the
// 8-lane kernels give the status of the last element that has one.
TEST_P(AtanhTest, WhichStatusIsReturned) {
  std::vector<float> v(10, 0.25f);
  v[3] = 2.0f;
  v[7] = 1.0f;
  for (int f = 0; f < 3; ++f) {
    std::vector<float> y(10);
    EXPECT_EQ(kernel(f)(v.data(), y.data(), 10), tulStsSingularity);
    std::vector<float> w = v;
    std::swap(w[3], w[7]);  // 1.0 before 2.0 in the block
    EXPECT_EQ(kernel(f)(w.data(), y.data(), 10), wide(f) ? tulStsDomain : tulStsSingularity) << f;
    std::vector<float> t(10, 0.25f);  // the same pair among the single elements after the block
    t[8] = 2.0f;
    t[9] = 1.0f;
    EXPECT_EQ(kernel(f)(t.data(), y.data(), 10), tulStsSingularity);
    std::swap(t[8], t[9]);
    EXPECT_EQ(kernel(f)(t.data(), y.data(), 10), tulStsDomain);
    // a NaN never sets a status
    t[9] = NAN;
    EXPECT_EQ(kernel(f)(t.data(), y.data(), 10), tulStsSingularity);
    // 2 at index 3 and 1 at index 10: 18 from every kernel, at any length from 11
    for (int len : {11, 16, 17, 40}) {
      std::vector<float> u(len, -0.5f), z(len);
      u[3] = 2.0f;
      u[10] = 1.0f;
      EXPECT_EQ(kernel(f)(u.data(), z.data(), len), tulStsSingularity) << f << " " << len;
    }
  }
}

TEST_P(AtanhTest, HookCallsOfTheWideKernels) {
  std::vector<float> v(40, -0.5f);
  v[3] = 2.0f;
  v[10] = -1.0f;
  v[11] = NAN;
  v[39] = INFINITY;
  for (int f = 0; f < 3; ++f) {
    std::vector<float> y(40);
    HookRecorder rec(42.0f);  // the hook replaces each reported element
    const int s = kernel(f)(v.data(), y.data(), 40);
    EXPECT_EQ(s, tulStsDomain);
    if (!wide(f)) {
      EXPECT_TRUE(HookRecorder::calls().empty());
      EXPECT_EQ(Bits(y[3]), 0xFFC00000u);
      continue;
    }
    ASSERT_EQ(HookRecorder::calls().size(), 3u) << f;
    const int index[3] = {3, 10, 39}, status[3] = {19, 18, 19};
    const uint32_t before[3] = {0xFFC00000u, 0xFF800000u, 0xFFC00000u};
    for (int k = 0; k < 3; ++k) {
      ExpectUnaryHookCall(HookRecorder::calls()[k], index[k], status[k], before[k], v.data(), y.data(), "");
      EXPECT_EQ(y[index[k]], 42.0f);  // what the hook left is kept
    }
    EXPECT_TRUE(std::isnan(y[11]));
  }
}

TEST_P(AtanhTest, ResultsDoNotDependOnBlockOrAlignment) {
  Rng rng(11 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-0.999f, 0.999f);
  x[5] = 1e-35f;
  x[6] = -0.0f;
  for (int f = 0; f < 3; ++f) {
    ExpectPositionIndependent(kernel(f), x, NAN);
    ExpectPositionIndependent(kernel(f), x, 0.75f);
  }
}

TEST_P(AtanhTest, OddAndControlRegister) {
  Rng rng(3);
  std::vector<float> x(3000), neg(3000), a(3000), b(3000);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = i < 1500 ? rng.Uniform(0.0f, 1.0f) : FromBits(rng.Next() % 0x3F800000u);
    neg[i] = -x[i];
  }
  for (int f = 0; f < 3; ++f) {
    kernel(f)(x.data(), a.data(), 3000);
    kernel(f)(neg.data(), b.data(), 3000);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(a[i]) ^ 0x80000000u, Bits(b[i])) << x[i];
  }
  const float v[4] = {0.3f, 1.0f, 2.0f, 1e-40f};
  for (int f = 0; f < 3; ++f) {
    // zero division and invalid unmasked: no trap, the register as it was
    ExpectCallerFlagsClearedAndNoTrap(kernel(f), v, 4, tulStsDomain, f);
    // rounding toward zero: no magnitude above the nearest result's
    ASSERT_NO_FATAL_FAILURE(ExpectTowardZeroNotAboveNearest(kernel(f), x, 1 + 0x1p-20f, true, false, f));
  }
}

// When rounding to nearest the high- and low-accuracy results of normal inputs below 2^-40 are the inputs themselves,
// whatever the other lanes of a block hold, in calls long and short; a call made of them alone raises the precision
// flag.
TEST_P(AtanhTest, TinyInputsToNearest) {
  ExpectTinyInputsToNearest(
      [this](int f) { return kernel(f); }, 0.4f, [](float x) { return Bits(x); }, kCodeName[code()]);
}

// Random bit patterns over the whole float range (NaNs, infinities, zeros, denormals and the edges among them): a long
// call gives every element the result and the status a call of that element alone gives (the 8-lane kernels: the
// status of the last element that has one), whether the precision flag is up or down when the call starts, rounding
// to nearest or upward, and ends with the flag up.
TEST_P(AtanhTest, FullRangeCallsAgreeWithSingleElements) {
  Rng rng(17 + level());
  std::vector<float> x(1000);
  for (float& v : x) v = FromBits(rng.Next());
  x[40] = 1.0f;
  x[77] = -1.0f;
  x[300] = FromBits(0x00000003u);
  x[301] = INFINITY;
  x[302] = -INFINITY;
  x[303] = FromBits(0x7F800001u);  // a signalling NaN
  for (int f = 0; f < 3; ++f) {
    if (!wide(f)) continue;
    ASSERT_NO_FATAL_FAILURE(ExpectLongCallAgreesWithSingleElements(kernel(f), x, f));
  }
}

// Blocks that mix elements outside (-1, 1), normal elements below 2^-40 and k others (zeros, denormals and
// ordinary values), for k from none to a whole block: each pattern of 32 repeats, so that every block of 32 holds
// k of the others wherever the call's blocks start; every element gives the result and the status of a call of it
// alone, in every rounding and with the precision flag up or down at the start.
TEST_P(AtanhTest, BlocksMixingSpecialTinyAndOrdinaryElements) {
  Rng rng(23 + level());
  std::vector<float> x;
  for (int k : {0, 1, 2, 7, 8, 9, 15, 24, 31, 32}) {
    uint32_t pattern[32];
    for (int j = 0; j < 32; ++j) {
      const uint32_t sign = rng.Next() & 0x80000000u;
      if (j < k) {
        const uint32_t pick = rng.Next() % 8;
        pattern[j] = sign | (pick == 0   ? 0u
                             : pick == 1 ? 1u + rng.Next() % 0x007FFFFFu
                                         : 0x2b800000u + rng.Next() % (0x3F800000u - 0x2b800000u));
      } else if (j % 2) {
        pattern[j] = sign | (0x00800000u + rng.Next() % (0x2b800000u - 0x00800000u));  // normal, below 2^-40
      } else {
        const uint32_t pick = rng.Next() % 4;
        pattern[j] = sign | (pick == 0   ? 0x3F800000u
                             : pick == 1 ? 0x7F800000u + rng.Next() % 0x00800000u  // infinity or NaN
                                         : 0x3F800001u + rng.Next() % (0x7F800000u - 0x3F800001u));
      }
    }
    for (int j = 31; j > 0; --j) std::swap(pattern[j], pattern[rng.Next() % (j + 1)]);
    for (int r = 0; r < 4; ++r) {
      for (uint32_t b : pattern) x.push_back(FromBits(b));
    }
  }
  for (int f = 0; f < 3; ++f) {
    if (!wide(f)) continue;
    ASSERT_NO_FATAL_FAILURE(ExpectLongCallAgreesWithSingleElements(kernel(f), x, f));
  }
}

// Inputs whose arithmetic is most nearly exact (powers of two from 2^-40 up, short significands, the largest float
// below 1), each repeated through a call: atanh of a nonzero rational is irrational, so every such call is inexact
// and must end with the precision flag raised when it starts with it down, in every rounding (with and without
// flushing), in a call of eight (one vector, 32-byte aligned), of 40 (a block of 32 between a head and a tail) and of
// 7; and each result is that of a call of the element alone.
TEST_P(AtanhTest, CallsOfShortSignificandsRaiseThePrecisionFlag) {
  std::vector<float> inputs;
  for (int e = -40; e <= -1; ++e) {
    for (float m : {1.0f, 1.5f, 1.25f, 1.75f, 1.0f + 0x1p-23f}) {
      const float v = std::ldexp(m, e);
      if (v < 1.0f) {
        inputs.push_back(v);
        inputs.push_back(-v);
      }
    }
  }
  for (float v : {0.75f, 0.625f, 0.875f, 0.5f + 0x1p-24f, 1.0f - 0x1p-24f, 1.0f - 0x1p-12f, 3 * 0x1p-20f}) {
    inputs.push_back(v);
    inputs.push_back(-v);
  }
  alignas(32) float x[40], y[40];
  for (int f = 0; f < 3; ++f) {
    for (uint32_t csr : {0x1F80u, 0x9FC0u, 0x1FC0u, 0x3F80u, 0x5F80u, 0x7F80u}) {
      for (float v : inputs) {
        for (float& e : x) e = v;
        const uint32_t saved = ReadMxcsr();
        WriteMxcsr(csr);
        int status;
        const float alone = One(kernel(f), v, &status);
        uint32_t flags[3];
        int statuses[3];
        const int lengths[3] = {8, 40, 7};
        for (int k = 0; k < 3; ++k) {
          WriteMxcsr(csr);
          statuses[k] = kernel(f)(x, y, lengths[k]);
          flags[k] = ReadMxcsr();
          for (int i = 0; i < lengths[k]; ++i) {
            ASSERT_EQ(Bits(y[i]), Bits(alone))
                << kCodeName[code()] << f << std::hex << " csr " << csr << " x " << Bits(v);
          }
        }
        WriteMxcsr(saved);
        ASSERT_EQ(status, tulStsNoErr);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(statuses[k], tulStsNoErr);
          EXPECT_EQ(flags[k] & 0x20u, 0x20u) << kCodeName[code()] << f << std::hex << " csr " << csr << " x "
                                             << Bits(v) << std::dec << " length " << lengths[k];
        }
      }
    }
  }
}

// The pieces of a call before its first 32-byte boundary and after its last whole block (and calls made of them
// alone), holding special elements among ordinary ones (see ExpectCallPiecesAgreeWithBlocks).
TEST_P(AtanhTest, HeadAndTailPiecesOfCalls) {
  static const uint32_t kSpecials[] = {0x40000000u, 0x3F800000u, 0xBF800000u, 0x7FC00000u, 0xFF800000u,
                                       0x00000003u, 0x2A000000u, 0x80000000u, 0x3F7FFFFFu};
  const CallPieceInputs inputs{kSpecials, [](Rng& rng) { return rng.Uniform(-0.99f, 0.99f); }};
  ExpectCallPiecesAgreeWithBlocks(
      inputs, [this](int f) { return kernel(f); }, [this](int f) { return wide(f); }, code(), 31 + level());
}

// ---- accuracy ----------------------------------------------------------------------------------------------------

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(99);
    const int n = LightSweep() ? 3000 : 60000;
    for (int i = 0; i < n; ++i) r.x.push_back(rng.Uniform(-1.0f, 1.0f));
    for (int i = 0; i < n / 4; ++i) r.x.push_back(FromBits(0x3F700000u + rng.Next() % 0x100000u));  // near 1
    for (int i = 0; i < n / 4; ++i) r.x.push_back(FromBits(0x0C000000u + rng.Next() % 0x33000000u));
    for (uint32_t b : {0x3f19999au, 0x3f19999bu, 0x3f3fffffu, 0x3f400000u, 0x3effffffu, 0x3f000000u, 0x38fff7ffu,
                       0x38fff800u, 0x3e124924u, 0x3e124925u, 0x3f7fffffu, 0x0c000000u})
      r.x.push_back(FromBits(b));
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_atanh));
    return r;
  }();
  return in;
}

TEST_P(AtanhTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  const Accuracy ha = Measure(tulsAtanh_32f_A24, in.x, in.exact);
  const Accuracy la = Measure(kernel(MathLA), in.x, in.exact);
  const Accuracy a11 = Measure(kernel(MathA11), in.x, in.exact);
  std::printf("atanh %s: HA %.3f ulp, LA %.3f ulp, A11 %.1f ulp\n", LevelCodeName(level()), ha.ulps, la.ulps,
              a11.ulps);
  EXPECT_LE(ha.ulps, 1.0) << "at " << ha.ulpsAt;
  EXPECT_LE(la.ulps, code() == 0 ? 1.0 : 3.0) << "at " << la.ulpsAt;
  EXPECT_LE(a11.ulps, code() == 0 ? 1.0 : 4096.0) << "at " << a11.ulpsAt;
}

// The high-accuracy logarithm of Y = (1 + |x|) / (1 - |x|) takes one of 129 table rows by the rounded reciprocal
// 256 / s of the significand s of Y: x = (Y - 1) / (Y + 1) and its neighbours for Y = 2^e s at every row boundary
// s = 256 / (n + 1/2) and every row centre s = 256 / n, several binades of Y, both signs, within the flavour's error.
TEST_P(AtanhTest, HighAccuracyAtEveryLogarithmRow) {
  std::vector<float> x;
  for (int n = 128; n < 256; ++n) {
    for (double s : {256.0 / n, 256.0 / (n + 0.5)}) {
      for (int e : {0, 1, 3, 8}) {
        const double y = std::ldexp(s, e);
        const float c = static_cast<float>((y - 1) / (y + 1));
        if (c == 0.0f) continue;
        for (float v : {std::nextafter(c, 0.0f), c, std::nextafter(c, 1.0f)}) x.insert(x.end(), {v, -v});
      }
    }
  }
  ExpectWithinUlps(kernel(MathHA), mpfr_atanh, x, 1.0, MathHA);
}

TEST_P(AtanhTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  const double worst =
      ExhaustiveMaxUlp(tulsAtanh_32f_A24, mpfr_atanh, [](float x) { return x == x && std::fabs(x) < 1.0f; });
  std::printf("atanh %s HA: max %.3f ulp over every float\n", LevelCodeName(level()), worst);
  EXPECT_LE(worst, 1.0);
}

QUILLON_AT_EVERY_LEVEL(AtanhTest);

}  // namespace
}  // namespace quillon::test
