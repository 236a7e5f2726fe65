// The sine and cosine kernels of the EX and E7 tables: the vector arithmetic, the threshold that sends a block to
// the one-element routines, the tail, special values, the guard, and accuracy against MPFR.
#include <cstdio>
#include <string>

#include "vecmath/trig/trig_elem.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using ElemFn = void (*)(int, const float*, float*, StatusCode*);

struct SseKernel {
  const char* name;
  UnaryFn kernel;
  ElemFn elem;
  int level;      // the lowest level whose processor runs it
  int block;      // elements per block
  bool strict;    // blocks run while index < count - block (else while a whole block remains)
  float threshold;
  bool cosine;
  int flavour;
};

// The kernels, read from the exported tables.
UnaryFn K(const MathKernelTable& t, int flavour) { return Slot(t, flavour); }
const SseKernel kKernels[] = {
    {"sSin_EX_HA", K(own_tuls_sSin_EX_ttab, MathHA), vecmath::ownsSinElem_HA, 0, 4, true, 10000.0f, false, MathHA},
    {"sCos_EX_HA", K(own_tuls_sCos_EX_ttab, MathHA), vecmath::ownsCosElem_HA, 0, 4, true, 10000.0f, true, MathHA},
    {"sSin_E7_HA", K(own_tuls_sSin_E7_ttab, MathHA), vecmath::ownsSinElem_HA, 1, 16, true, 10000.0f, false, MathHA},
    {"sCos_E7_HA", K(own_tuls_sCos_E7_ttab, MathHA), vecmath::ownsCosElem_HA, 1, 16, true, 10000.0f, true, MathHA},
    {"sSin_E7_LA", K(own_tuls_sSin_E7_ttab, MathLA), vecmath::ownsSinElem_LA, 1, 8, false, 10000.0f, false, MathLA},
    {"sCos_E7_LA", K(own_tuls_sCos_E7_ttab, MathLA), vecmath::ownsCosElem_LA, 1, 8, false, 10000.0f, true, MathLA},
    {"sSin_E7_A11", K(own_tuls_sSin_E7_ttab, MathA11), vecmath::ownsSinElem_A11, 1, 8, false, 4000.0f, false,
     MathA11},
    {"sCos_E7_A11", K(own_tuls_sCos_E7_ttab, MathA11), vecmath::ownsCosElem_A11, 1, 8, false, 10000.0f, true,
     MathA11},
};

float Routine(const SseKernel& k, float x) {
  float y;
  StatusCode s = 0;
  k.elem(0, &x, &y, &s);
  return y;
}
float Alone(const SseKernel& k, float x) {  // the tail's arithmetic on one lane
  float y;
  EXPECT_EQ(k.kernel(&x, &y, 1), tulStsNoErr);
  return y;
}

TEST(SinCosSse, ThresholdSendsTheWholeBlockToTheRoutine) {
  for (const SseKernel& k : kKernels) {
    if (!LevelSupported(k.level)) continue;
    const int n = k.block + 1;  // one block and a tail of one in either loop rule
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = 0.3f + 0.71f * i;
    for (uint32_t big : {Bits(k.threshold), Bits(k.threshold) + 1, 0x7F800000u, 0x7FC00000u}) {
      std::vector<float> in = x, y(n);
      in[1] = FromBits(big);
      const bool above = big > Bits(k.threshold);
      const StatusCode s = k.kernel(in.data(), y.data(), n);
      EXPECT_EQ(s, big == 0x7F800000u ? tulStsDomain : tulStsNoErr) << k.name;
      for (int i = 0; i < n; ++i) {
        // block elements: the routine's results when one of them is above the threshold, else the arithmetic's;
        // the tail element: always the arithmetic's
        const bool viaRoutine = i < k.block && above;
        const float want = viaRoutine ? Routine(k, in[i]) : (i == 1 ? y[1] : Alone(k, in[i]));
        EXPECT_EQ(Bits(y[i]), Bits(want)) << k.name << " big " << std::hex << big << std::dec << " i " << i;
      }
    }
    // the same values one at a time in the tail: only the large one goes to the routine
    const float tail[2] = {0.3f, FromBits(Bits(k.threshold) + 1)};
    float y[2];
    EXPECT_EQ(k.kernel(tail, y, 2), tulStsNoErr);
    EXPECT_EQ(Bits(y[0]), Bits(Alone(k, 0.3f))) << k.name;
    EXPECT_EQ(Bits(y[1]), Bits(Routine(k, tail[1]))) << k.name;
  }
}

TEST(SinCosSse, LoopRulesLeaveTheExpectedTail) {
  // a block runs while index < count - block (EX, E7 HA) or while a whole block remains (E7 LA, A11): a large
  // element among the first `block` elements changes its neighbours' path only when they form a block
  for (const SseKernel& k : kKernels) {
    if (!LevelSupported(k.level)) continue;
    for (int n : {k.block, k.block + 1}) {
      std::vector<float> in(n, 0.7f), y(n);
      in[0] = 20000.0f;
      ASSERT_EQ(k.kernel(in.data(), y.data(), n), tulStsNoErr);
      const bool blockRan = k.strict ? n > k.block : n >= k.block;
      EXPECT_EQ(Bits(y[1]), Bits(blockRan ? Routine(k, 0.7f) : Alone(k, 0.7f))) << k.name << " n " << n;
    }
  }
}

TEST(SinCosSse, SpecialValuesAndTheHook) {
  for (const SseKernel& k : kKernels) {
    if (!LevelSupported(k.level)) continue;
    // sin(-0) = -0; cos(0) = 1 but for the cosine 11-bit kernel, whose polynomial gives slightly less
    const float zeros[2] = {-0.0f, 0.0f};
    float y[2];
    ASSERT_EQ(k.kernel(zeros, y, 2), tulStsNoErr);
    if (!k.cosine) {
      EXPECT_EQ(Bits(y[0]), 0x80000000u) << k.name;
    } else if (k.flavour == MathA11) {
      EXPECT_LT(y[1], 1.0f);
      EXPECT_GT(y[1], 0.999f);
    } else {
      EXPECT_EQ(y[0], 1.0f) << k.name;
      EXPECT_EQ(y[1], 1.0f) << k.name;
    }
    // an infinity in position 2 of a count-8 call: one hook call with the routine's tag, status 19
    HookRecorder rec;
    float in[8] = {0.1f, 0.2f, INFINITY, 0.4f, 0.5f, 0.6f, NAN, 0.8f}, out[8];
    EXPECT_EQ(k.kernel(in, out, 8), tulStsDomain) << k.name;
    EXPECT_EQ(Bits(out[2]), 0xFFC00000u);
    EXPECT_TRUE(std::isnan(out[6]));
    ASSERT_EQ(HookRecorder::calls().size(), 1u) << k.name;
    EXPECT_EQ(HookRecorder::calls()[0].index, 2);
    const std::string tag = HookRecorder::calls()[0].tag;
    EXPECT_EQ(tag, std::string(k.name).substr(0, 4) + "_" + (k.flavour == MathLA ? "LA" : k.flavour == MathHA ? "HA" : "A11"));
  }
}

TEST(SinCosSse, Guard) {
  for (const SseKernel& k : kKernels) {
    if (!LevelSupported(k.level)) continue;
    float x[4] = {1, 2, 3, 4}, y[4];
    uint32_t after;
    {
      ScopedMxcsr s(0x1FBF);
      (void)k.kernel(x, y, 4);
      after = ReadMxcsr();
    }
    EXPECT_EQ(after, 0x1FA0u) << k.name;
    {
      ScopedMxcsr s(0x1F00);
      (void)k.kernel(x, y, 4);
      after = ReadMxcsr();
    }
    EXPECT_EQ(after, 0x1F00u) << k.name;
  }
}

TEST(SinCosSse, AccuracyAgainstMpfr) {
  Rng rng(23);
  const int n = LightSweep() ? 2000 : 20000;
  std::vector<float> x;
  for (int i = 0; i < n; ++i) x.push_back(rng.Uniform(-10000.0f, 10000.0f));
  for (int i = 0; i < n / 4; ++i) x.push_back(rng.Uniform(-4.0f, 4.0f));
  std::vector<double> sinRef, cosRef;
  for (float v : x) {
    sinRef.push_back(Reference(v, mpfr_sin));
    cosRef.push_back(Reference(v, mpfr_cos));
  }
  for (const SseKernel& k : kKernels) {
    if (!LevelSupported(k.level)) continue;
    const Accuracy a = Measure(k.kernel, x, k.cosine ? cosRef : sinRef);
    // absolute error, in units of 2^-24 (results near a zero of the function have few significant bits)
    std::vector<float> y(x.size());
    (void)k.kernel(x.data(), y.data(), static_cast<int>(x.size()));
    double abs = 0;
    for (size_t i = 0; i < x.size(); ++i) abs = std::max(abs, std::fabs(y[i] - (k.cosine ? cosRef : sinRef)[i]));
    std::printf("%s: max %.3f ulp, absolute %.3g\n", k.name, a.ulps, abs);
    if (k.flavour == MathHA) {
      EXPECT_LE(a.ulps, 1.0) << k.name << " at " << a.ulpsAt;
    } else if (k.flavour == MathLA) {
      EXPECT_LE(a.ulps, 4.0) << k.name << " at " << a.ulpsAt;
    } else {
      EXPECT_LE(abs, 0x1p-11) << k.name;  // 11 bits of a result within [-1, 1] (1.52e-4 measured)
    }
  }
}

}  // namespace
}  // namespace quillon::test
