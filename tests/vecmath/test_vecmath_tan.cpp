// Tangent at every level and in every flavour: accuracy against MPFR on the fast and the table paths and in the
// one-element routine, the thresholds between them, infinities and NaNs with the hook, zeros,
// the values next to the poles, position independence and the control register.
#include <cstdio>
#include <string>

#include "vecmath/trig/trig_elem.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kTanTables[6] = {&own_tuls_sTan_EX_ttab, &own_tuls_sTan_E7_ttab, &own_tuls_sTan_U8_ttab,
                                        &own_tuls_sTan_Y8_ttab, &own_tuls_sTan_E9_ttab, &own_tuls_sTan_L9_ttab};
const char* const kFlavourName[3] = {"LA", "HA", "A11"};

class TanTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const {
    return flavour == MathHA ? tulsTan_32f_A24 : Slot(*kTanTables[code()], flavour);
  }
  // which kind of kernel fills the slot: the block frame of EX / E7 (the E9 HA slot too) or the lane frame
  bool laneFrame(int flavour) const { return code() == 5 || (code() == 4 && flavour != MathHA); }
  // the magnitude above which an element leaves the fast path
  float threshold(int flavour) const { return laneFrame(flavour) ? 8256.0f : 10000.0f; }
};

struct TanInputs {
  std::vector<float> fast, table, poles;
  std::vector<double> fastExact, tableExact, polesExact;
};
const TanInputs& Inputs() {
  static const TanInputs in = [] {
    TanInputs r;
    Rng rng(7);
    const int n = LightSweep() ? 1024 : 32768;  // multiples of 32: whole blocks of every kernel
    for (int i = 0; i < n; ++i) r.fast.push_back(rng.Uniform(-8256.0f, 8256.0f));
    for (int i = 0; i < n / 2; ++i) r.fast.push_back(rng.Uniform(-1.6f, 1.6f));
    for (int i = 0; i < n / 2; ++i) {  // every binade down to the tiny arguments
      const int e = -30 + static_cast<int>(rng.Next() % 31);
      r.fast.push_back(std::ldexp(rng.Uniform(1.0f, 2.0f), e) * (rng.Next() & 1 ? -1.0f : 1.0f));
    }
    for (int i = 0; i < n; ++i) {
      const int e = 13 + static_cast<int>(rng.Next() % 115);  // 2^13 .. 2^127
      r.table.push_back(std::ldexp(rng.Uniform(1.0f, 2.0f), e) * (rng.Next() & 1 ? -1.0f : 1.0f));
    }
    for (float v : {8256.00098f, 9999.999f, 10000.001f, 12799.9990234375f, 12800.0f, 0x1p23f, 0x1p30f, 0x1.fffffep127f,
                    -0x1.fffffep127f})
      r.table.push_back(v);
    while (r.table.size() % 32) r.table.push_back(20000.5f);
    // the floats next to the multiples of pi/2 up to 8000, where the result is largest and most sensitive
    for (int k = 1; k < 5093; k += LightSweep() ? 37 : 1) {
      const float c = static_cast<float>(k * 1.5707963267948966);
      float v = c;
      for (int s = 0; s < 2; ++s, v = std::nextafter(c, s ? 0.0f : 1e9f)) {
        r.poles.push_back(v);
        r.poles.push_back(-v);
      }
    }
    while (r.poles.size() % 32) r.poles.push_back(1.0f);
    for (float v : r.fast) r.fastExact.push_back(Reference(v, mpfr_tan));
    for (float v : r.table) r.tableExact.push_back(Reference(v, mpfr_tan));
    for (float v : r.poles) r.polesExact.push_back(Reference(v, mpfr_tan));
    return r;
  }();
  return in;
}

TEST_P(TanTest, AccuracyAgainstMpfr) {
  const TanInputs& in = Inputs();
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    const Accuracy fast = Measure(k, in.fast, in.fastExact);
    const Accuracy table = Measure(k, in.table, in.tableExact);
    const Accuracy poles = Measure(k, in.poles, in.polesExact);
    std::printf("tan %s %s: fast %.3f ulp (rel %.3g at %g), large %.3f ulp at %g, poles %.3f ulp at %.9g\n",
                LevelCodeName(level()), kFlavourName[fl], fast.ulps, fast.rel, fast.relAt, table.ulps, table.ulpsAt,
                poles.ulps, poles.ulpsAt);
    if (fl == MathHA) {
      // EX, E7 (and E9 HA): double rational function; L9: about 0.5 on the table path
      const double bound = code() == 5 ? 0.52 : 1.0;
      EXPECT_LE(fast.ulps, bound) << fast.ulpsAt;
      EXPECT_LE(table.ulps, bound) << table.ulpsAt;
      EXPECT_LE(poles.ulps, bound) << poles.ulpsAt;
    } else if (fl == MathLA) {
      EXPECT_LE(fast.ulps, 4.0) << fast.ulpsAt;  // about 2.6 at L9
      EXPECT_LE(poles.ulps, 4.0) << poles.ulpsAt;
      EXPECT_LE(table.ulps, laneFrame(fl) ? 1.5 : 0.51) << table.ulpsAt;
    } else {
      EXPECT_LE(fast.rel, 0x1p-11) << fast.relAt;
      EXPECT_LE(poles.rel, 0x1p-11) << poles.relAt;
      // about 3 (L9; 3.1 measured); E9 refines the estimate without fused steps (4.6 measured)
      EXPECT_LE(table.ulps, laneFrame(fl) ? (code() == 5 ? 3.5 : 5.0) : 0.51) << table.ulpsAt;
    }
  }
}

TEST(TanElem, CorrectlyRoundedAlmostEverywhereAndTheSameInEveryFlavour) {
  Rng rng(3);
  std::vector<float> x;
  const int n = LightSweep() ? 4000 : 200000;
  for (int i = 0; i < n; ++i) {
    const int e = -20 + static_cast<int>(rng.Next() % 148);
    x.push_back(std::ldexp(rng.Uniform(1.0f, 2.0f), e) * (rng.Next() & 1 ? -1.0f : 1.0f));
  }
  for (float v : {1.5707963705062866f, 1.5707962512969971f, 12799.9990234375f, 12800.0f, 0x1.fffffep127f,
                  FromBits(1), FromBits(0x80000001u), 0x1p-20f})
    x.push_back(v);
  double worst = 0;
  float worstAt = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    float y[3];
    StatusCode st = 5;
    vecmath::ownsTanElem_HA(static_cast<int>(i), x.data(), y - i, &st);
    vecmath::ownsTanElem_LA(static_cast<int>(i), x.data(), y + 1 - i, &st);
    vecmath::ownsTanElem_A11(static_cast<int>(i), x.data(), y + 2 - i, &st);
    EXPECT_EQ(st, 5);  // finite elements leave the status alone
    ASSERT_EQ(Bits(y[0]), Bits(y[1])) << x[i];
    ASSERT_EQ(Bits(y[0]), Bits(y[2])) << x[i];
    const double u = UlpError(y[0], Reference(x[i], mpfr_tan));
    if (u > worst) worst = u, worstAt = x[i];
  }
  std::printf("tan one-element routine: %.4f ulp at %.9g\n", worst, worstAt);
  EXPECT_LE(worst, 0.501) << worstAt;
}

TEST(TanElem, SpecialElements) {
  const float x[6] = {0.0f, -0.0f, INFINITY, -INFINITY, FromBits(0x7FA00001u), FromBits(0xFFC12345u)};
  float y[6];
  StatusCode st = 0;
  HookRecorder rec;
  for (int i = 0; i < 6; ++i) vecmath::ownsTanElem_LA(i, x, y, &st);
  EXPECT_EQ(Bits(y[0]), 0u);
  EXPECT_EQ(Bits(y[1]), 0x80000000u);
  EXPECT_EQ(Bits(y[2]), 0xFFC00000u);
  EXPECT_EQ(Bits(y[3]), 0xFFC00000u);
  EXPECT_EQ(Bits(y[4]), 0x7FE00001u);  // quietened, payload kept
  EXPECT_EQ(Bits(y[5]), 0xFFC12345u);
  EXPECT_EQ(st, tulStsDomain);
  ASSERT_EQ(HookRecorder::calls().size(), 2u);
  EXPECT_EQ(HookRecorder::calls()[0].index, 2);
  EXPECT_EQ(HookRecorder::calls()[1].index, 3);
  EXPECT_EQ(std::string(HookRecorder::calls()[0].tag), "sTan_LA");
  EXPECT_EQ(HookRecorder::calls()[0].status, 19);
  EXPECT_EQ(Bits(HookRecorder::calls()[0].elementAtCall), 0xFFC00000u);
}

TEST_P(TanTest, TelltaleValues) {
  const float halfPiUp = FromBits(0x3FC90FDB), halfPiDown = FromBits(0x3FC90FDA);
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    float y[4];
    const float zeros[4] = {0.0f, -0.0f, FromBits(1), FromBits(0x80000001u)};
    ASSERT_EQ(k(zeros, y, 4), tulStsNoErr);
    EXPECT_EQ(Bits(y[0]), 0u) << fl;
    EXPECT_EQ(Bits(y[1]), 0x80000000u) << fl;
    EXPECT_EQ(Bits(y[2]), 1u) << fl;  // the smallest denormal gives itself
    EXPECT_EQ(Bits(y[3]), 0x80000001u) << fl;
    const float tiny = 0x1p-20f;
    ASSERT_EQ(k(&tiny, y, 1), tulStsNoErr);
    if (fl != MathA11) {
      EXPECT_EQ(y[0], tiny) << fl;
    }
    // the floats next to pi/2
    ASSERT_EQ(k(&halfPiUp, y, 1), tulStsNoErr);
    ASSERT_EQ(k(&halfPiDown, y + 1, 1), tulStsNoErr);
    const double up = -22877332.43, down = 13245401.61;
    const double tol = fl == MathA11 ? 0x1p-11 : fl == MathLA ? 4 * 0x1p-24 : 0x1p-24;
    EXPECT_NEAR(y[0], up, std::fabs(up) * tol) << fl;
    EXPECT_NEAR(y[1], down, std::fabs(down) * tol) << fl;
    if (fl == MathHA && (code() == 5 || !laneFrame(fl))) {
      EXPECT_EQ(y[0], -22877332.0f);
      EXPECT_EQ(y[1], 13245402.0f);
    }
    // the largest float through every kernel's large-argument path
    const float big[2] = {0x1.fffffep127f, -0x1.fffffep127f};
    ASSERT_EQ(k(big, y, 2), tulStsNoErr);
    EXPECT_NEAR(y[0], -0.6117979, 4e-7) << fl;
    EXPECT_EQ(Bits(y[1]), Bits(y[0]) ^ 0x80000000u) << fl;
    // -0 in a block that takes the table path keeps its sign
    std::vector<float> x(32, 0.75f), out(32);
    x[3] = -0.0f;
    x[20] = 20000.0f;
    ASSERT_EQ(k(x.data(), out.data(), 32), tulStsNoErr);
    EXPECT_EQ(Bits(out[3]), 0x80000000u) << fl;
  }
}

TEST_P(TanTest, ThresholdSendsAWholeBlockToTheSlowPath) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    const float th = threshold(fl);
    const float above = std::nextafter(th, 1e9f);
    // the block of each kernel: EX 2, E7 4, E9 16, L9 LA/A11 32, L9 HA 16 (all elements take the table path)
    const int block = code() == 0 ? 2 : code() <= 3 || (code() == 4 && fl == MathHA) ? 4
                      : code() == 4 || fl == MathHA                                   ? 16
                                                                                      : 32;
    const int len = 2 * block + 1;
    std::vector<float> x(len);
    for (int i = 0; i < len; ++i) x[i] = 0.3f + 0.71f * i;
    for (float big : {th, above}) {
      for (int at : {1, len - 1}) {  // in the first block, in the tail
        std::vector<float> in = x, y(len);
        in[at] = big;
        ASSERT_EQ(k(in.data(), y.data(), len), tulStsNoErr);
        const bool slowBlock = big == above && at < block && !(code() == 5 && fl == MathHA);
        for (int i = 0; i < len; ++i) {
          float alone;
          ASSERT_EQ(k(&in[i], &alone, 1), tulStsNoErr);
          if (slowBlock && i < block && i != at) {
            // the slow path is at least as accurate as the flavour's fast path
            const double exact = Reference(in[i], mpfr_tan);
            EXPECT_LE(UlpError(y[i], exact), fl == MathA11 ? 5.0 : 1.5) << fl << " i " << i;
            if (!laneFrame(fl)) {
              float viaRoutine;
              StatusCode st = 0;
              vecmath::ownsTanElem_HA(i, in.data(), &viaRoutine - i, &st);
              EXPECT_EQ(Bits(y[i]), Bits(viaRoutine)) << fl << " i " << i;
            }
          } else {
            EXPECT_EQ(Bits(y[i]), Bits(alone)) << fl << " i " << i << " at " << at << " big " << big;
          }
        }
      }
    }
    // the values at the thresholds
    float y[2];
    const float pair[2] = {th, above};
    ASSERT_EQ(k(pair, y + 0, 1), tulStsNoErr);
    ASSERT_EQ(k(pair + 1, y + 1, 1), tulStsNoErr);
    for (int i = 0; i < 2; ++i) {
      EXPECT_LE(UlpError(y[i], Reference(pair[i], mpfr_tan)), fl == MathA11 ? 4096 : 4) << fl << " " << pair[i];
    }
  }
}

TEST_P(TanTest, InfinitiesAndNaNs) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    // EX fills every slot with its HA kernel
    const char* tag = laneFrame(fl)                     ? ""
                      : fl == MathHA || code() == 0 ? "sTan_HA"
                      : fl == MathLA                ? "sTan_LA"
                                                    : "sTan_A11";
    for (int len : {37, 70}) {
      std::vector<float> x(len), y(len);
      for (int i = 0; i < len; ++i) x[i] = 0.1f * i - 1.7f;
      x[5] = INFINITY;
      x[9] = FromBits(0x7F800001u);  // signalling
      x[len - 1] = -INFINITY;
      x[len - 2] = -NAN;
      HookRecorder rec(2.5f);  // the hook rewrites the element: its value is kept
      ASSERT_EQ(k(x.data(), y.data(), len), tulStsDomain) << fl;
      ASSERT_EQ(HookRecorder::calls().size(), 2u) << fl;
      for (int c = 0; c < 2; ++c) {
        const HookCall& h = HookRecorder::calls()[c];
        EXPECT_EQ(h.index, c == 0 ? 5 : len - 1);
        EXPECT_EQ(h.status, 19);
        EXPECT_EQ(h.src1, x.data());
        EXPECT_EQ(h.src2, x.data());
        EXPECT_EQ(h.dst1, y.data());
        EXPECT_EQ(h.dst2, y.data());
        EXPECT_EQ(std::string(h.tag), tag) << fl;
        EXPECT_EQ(Bits(h.elementAtCall), 0xFFC00000u);
      }
      EXPECT_EQ(y[5], 2.5f);
      EXPECT_EQ(y[len - 1], 2.5f);
      EXPECT_TRUE(std::isnan(y[9]));
      EXPECT_TRUE(std::isnan(y[len - 2]));
      if (!laneFrame(fl) || fl == MathHA || len == 37) {
        // the routine (EX, E7), the table path (L9 HA, and blocks holding the infinity) keep sign and payload
        EXPECT_EQ(Bits(y[9]), 0x7FC00001u) << fl;
      }
      for (int i = 0; i < len; ++i) {
        if (i == 5 || i == 9 || i >= len - 2) continue;
        EXPECT_LE(UlpError(y[i], Reference(x[i], mpfr_tan)), fl == MathA11 ? 4096 : 4) << fl << " i " << i;
      }
    }
    // without an infinity: no status, no hook
    HookRecorder rec;
    float n[3] = {NAN, 1.0f, -NAN}, out[3];
    EXPECT_EQ(k(n, out, 3), tulStsNoErr);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[2]));
    EXPECT_TRUE(HookRecorder::calls().empty());
  }
}

TEST_P(TanTest, ResultsDoNotDependOnPositionWithoutLargeElements) {
  Rng rng(11 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-8000.0f, 8000.0f);
  for (int fl = 0; fl < 3; ++fl) ExpectPositionIndependent(kernel(fl), x, 0.5f);
}

TEST_P(TanTest, ControlRegisterAfterTheCall) {
  std::vector<float> x(40);
  for (int i = 0; i < 40; ++i) x[i] = 0.37f * i - 3.0f;
  x[7] = 1e30f;
  x[33] = FromBits(0x00000010u);
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    std::vector<float> y(40);
    {
      ScopedMxcsr s(0x1D80 | 0x3F);  // divide-by-zero unmasked, every flag set
      EXPECT_EQ(k(x.data(), y.data(), 40), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr(), 0x1D80u | 0x3Fu) << fl;
    }
    {
      ScopedMxcsr s(0x1F81);
      EXPECT_EQ(k(x.data(), y.data(), 40), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr() & ~0x20u, 0x1F80u) << fl;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(TanTest);

}  // namespace
}  // namespace quillon::test
