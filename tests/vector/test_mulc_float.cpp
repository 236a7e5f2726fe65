// Single-precision vectors times a constant: real and complex, out of place and in place, at every level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using namespace multest;

// Levels mx, e9 and l9 use the constant as (val.re + 0*val.im, +0 + val.im); the others use it unchanged.
bool AdjustsConstant(int level) { return level == 0 || level >= 5; }

Complex32f Adjusted(Complex32f v) {
  volatile float z = 0.0f;
  return Complex32f{v.re + z * v.im, z + v.im};
}

// x * y with the level's rounding; at l9 the overlap path keeps x.re*y.im exact instead of x.im*y.re.
Complex32f RefCMulC(Complex32f x, Complex32f y, int level, bool overlapPath) {
  if (AdjustsConstant(level)) y = Adjusted(y);
  if (level == kLevelL9) {
    const float t = x.im * y.im;
    if (overlapPath) return Complex32f{std::fmaf(x.re, y.re, -t), std::fmaf(x.re, y.im, x.im * y.re)};
    return Complex32f{std::fmaf(x.re, y.re, -t), std::fmaf(x.im, y.re, x.re * y.im)};
  }
  const float a = x.re * y.re, b = x.im * y.im, c = x.im * y.re, d = x.re * y.im;
  return Complex32f{a - b, c + d};
}

const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 10, 11, 15, 16, 17, 28, 29, 32, 33, 56, 57, 64, 101, 2049};

class MulConst : public LevelTest {};

TEST_P(MulConst, RealProducts) {
  Rng rng(61);
  for (int len : kLengths) {
    for (size_t off : {0u, 4u, 8u, 28u}) {
      Arr<float> s(len, (off + 4) % 32), d(len, off), sd(len, off);
      for (int i = 0; i < len; ++i) sd[i] = s[i] = rng.F();
      const float val = rng.F();
      ASSERT_EQ(tulsMulC_32f(s.data(), val, d.data(), len), tulStsNoErr);
      ASSERT_EQ(tulsMulC_32f_I(val, sd.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_PRED_FORMAT2(SameF, d[i], s[i] * val) << len << " " << i;
        ASSERT_PRED_FORMAT2(SameF, sd[i], d[i]);
      }
      EXPECT_TRUE(d.GuardsIntact());
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
  std::vector<float> x(40);
  for (auto& v : x) v = rng.F();
  std::vector<float> y = x;
  ASSERT_EQ(tulsMulC_32f(y.data(), -3.0f, y.data(), 40), tulStsNoErr);  // dst equal to src
  for (int i = 0; i < 40; ++i) EXPECT_PRED_FORMAT2(SameF, y[i], x[i] * -3.0f);
}

TEST_P(MulConst, RealUnitAndZeroConstants) {
  const float snan = FromBits(0x7FA00001u);
  const std::vector<float> src = {-0.0f, snan, INFINITY, -INFINITY, NAN, -2.5f, 1e-45f, 3.0f, -7.0f};
  const int len = static_cast<int>(src.size());
  // One copies bit for bit (a signalling NaN stays signalling, -0 stays -0).
  std::vector<float> d(len, 9.0f);
  ASSERT_EQ(tulsMulC_32f(src.data(), 1.0f, d.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(d[i]), Bits(src[i])) << i;
  std::vector<float> sd = src;
  ASSERT_EQ(tulsMulC_32f_I(1.0f, sd.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(sd[i]), Bits(src[i])) << i;
  // Zero of either sign writes +0 everywhere, also over infinities and NaNs.
  for (float zero : {0.0f, -0.0f}) {
    d.assign(len, 9.0f);
    sd = src;
    ASSERT_EQ(tulsMulC_32f(src.data(), zero, d.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsMulC_32f_I(zero, sd.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(Bits(d[i]), 0u);
      EXPECT_EQ(Bits(sd[i]), 0u);
    }
  }
  // NaN and infinity are multiplied.
  ASSERT_EQ(tulsMulC_32f(src.data(), NAN, d.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_TRUE(std::isnan(d[i]));
  const std::vector<float> s2 = {0.0f, 2.0f, -1.0f};
  ASSERT_EQ(tulsMulC_32f(s2.data(), INFINITY, d.data(), 3), tulStsNoErr);
  EXPECT_TRUE(std::isnan(d[0]));
  EXPECT_EQ(d[1], INFINITY);
  EXPECT_EQ(d[2], -INFINITY);
}

TEST_P(MulConst, ErrorsComeBeforeTheConstant) {
  float a[3] = {1, 2, 3}, d[3] = {9, 9, 9};
  Complex32f c[3] = {}, cd[3] = {{9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(tulsMulC_32f(nullptr, 1.0f, d, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32f(a, 0.0f, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32f(a, 1.0f, d, 0), tulStsSizeErr);  // not a copy
  EXPECT_EQ(tulsMulC_32f_I(0.0f, nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32f_I(1.0f, d, -2), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_32fc(c, Complex32f{1, 0}, nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32fc(c, Complex32f{1, 0}, cd, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_32fc_I(Complex32f{1, 0}, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32fc_I(Complex32f{1, 0}, cd, 0), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
  for (Complex32f v : cd) EXPECT_EQ(v.re, 9.0f);
}

TEST_P(MulConst, ComplexProducts) {
  Rng rng(62);
  for (int len : kLengths) {
    for (size_t off : {0u, 8u, 16u, 24u, 4u}) {
      Arr<Complex32f> s(len, (off + 8) % 32), d(len, off), sd(len, off);
      for (int i = 0; i < len; ++i) sd[i] = s[i] = rng.C();
      const Complex32f val = rng.C();
      ASSERT_EQ(tulsMulC_32fc(s.data(), val, d.data(), len), tulStsNoErr);
      ASSERT_EQ(tulsMulC_32fc_I(val, sd.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_PRED_FORMAT2(SameC, d[i], RefCMulC(s[i], val, level(), false)) << len << " " << i;
        ASSERT_PRED_FORMAT2(SameC, sd[i], RefCMulC(s[i], val, level(), false)) << len << " " << i;
      }
      EXPECT_TRUE(d.GuardsIntact());
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

// With dst equal to src the l9 out-of-place form takes its element-by-element overlap path.
TEST_P(MulConst, ComplexDestinationEqualToSource) {
  Rng rng(63);
  for (int len : {1, 9, 40}) {
    std::vector<Complex32f> x(len);
    for (auto& v : x) v = rng.C();
    const Complex32f val = rng.C();
    std::vector<Complex32f> w = x;
    ASSERT_EQ(tulsMulC_32fc(w.data(), val, w.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameC, w[i], RefCMulC(x[i], val, level(), true));
  }
  const float e = 1.0f + std::ldexp(1.0f, -12);
  const float fusedIm = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24), plainIm = std::ldexp(1.0f, -11);
  const Complex32f val{e, -1.0f};
  std::vector<Complex32f> s(20, Complex32f{1.0f, e}), d(20), w = s;
  ASSERT_EQ(tulsMulC_32fc(s.data(), val, d.data(), 20), tulStsNoErr);
  ASSERT_EQ(tulsMulC_32fc(w.data(), val, w.data(), 20), tulStsNoErr);
  std::vector<Complex32f> ip = s;
  ASSERT_EQ(tulsMulC_32fc_I(val, ip.data(), 20), tulStsNoErr);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(d[i].im, level() == kLevelL9 ? fusedIm : plainIm);
    EXPECT_EQ(w[i].im, plainIm);
    EXPECT_EQ(ip[i].im, level() == kLevelL9 ? fusedIm : plainIm);
  }
}

// Destinations at byte distances from the source within one vector and beyond it, above and below: the levels that
// test for overlap give the element-by-element result of their overlap path at every distance, the 128-bit levels
// that of their steps of four elements.
TEST_P(MulConst, ComplexOverlapAtEveryDistance) {
  const int len = 41, lead = 24;
  Rng rng(64);
  const bool checked = level() == 0 || level() >= 5;
  for (int dist : {-68, -36, -32, -28, -8, -4, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 64, 68}) {
    Arr<float> mem(2 * len + 2 * lead + 40, 0);
    for (size_t k = 0; k < mem.size(); k += 2) mem[k] = 1.0f + rng.F() * 0.01f, mem[k + 1] = rng.F() * 0.01f;
    const Complex32f val{1.0f + rng.F() * 0.01f, rng.F() * 0.01f};
    std::vector<float> ref(mem.data(), mem.data() + mem.size());
    auto* src = reinterpret_cast<Complex32f*>(mem.data() + lead);
    auto* dst = reinterpret_cast<Complex32f*>(mem.data() + lead + dist / 4);
    auto* rSrc = reinterpret_cast<Complex32f*>(ref.data() + lead);
    auto* rDst = reinterpret_cast<Complex32f*>(ref.data() + lead + dist / 4);
    ASSERT_EQ(tulsMulC_32fc(src, val, dst, len), tulStsNoErr);
    RunUnits(OverlapUnits(level(), dst, len), rDst,
             [&](int i) { return RefCMulC(rSrc[i], val, level(), checked); });
    for (size_t k = 0; k < mem.size(); ++k)
      ASSERT_PRED_FORMAT2(SameF, mem[k], ref[k]) << "distance " << dist << " float " << k;
    EXPECT_TRUE(mem.GuardsIntact());
  }
}

// Long vectors around the lengths from which levels m7 to y8 store with streaming stores (arrays 16-byte aligned
// after the peel): 131080 elements for the real form, 65540 for the complex form, 131074 for the complex in-place
// form; the real in-place form never streams. The values are those of the short vectors.
TEST_P(MulConst, LongVectorsAroundTheStreamingThresholds) {
  Rng rng(65);
  const float val = rng.F();
  const Complex32f cval = rng.C();
  const struct {
    int len;
    size_t off;
  } real[] = {{131079, 0}, {131080, 0}, {131083, 4}, {131088, 12}};
  for (const auto& c : real) {
    Arr<float> s(c.len, c.off), d(c.len, c.off), sd(c.len, c.off);
    for (int i = 0; i < c.len; ++i) sd[i] = s[i] = rng.F();
    ASSERT_EQ(tulsMulC_32f(s.data(), val, d.data(), c.len), tulStsNoErr);
    ASSERT_EQ(tulsMulC_32f_I(val, sd.data(), c.len), tulStsNoErr);
    for (int i = 0; i < c.len; ++i) {
      ASSERT_PRED_FORMAT2(SameF, d[i], s[i] * val) << "len " << c.len << " element " << i;
      ASSERT_PRED_FORMAT2(SameF, sd[i], d[i]) << "len " << c.len << " element " << i;
    }
    EXPECT_TRUE(d.GuardsIntact());
    EXPECT_TRUE(sd.GuardsIntact());
  }
  const struct {
    int len;
    size_t off;
  } complex[] = {{65539, 0}, {65540, 0}, {65541, 8}, {131073, 0}, {131074, 0}, {131075, 8}};
  for (const auto& c : complex) {
    Arr<Complex32f> s(c.len, c.off), d(c.len, c.off), sd(c.len, c.off);
    for (int i = 0; i < c.len; ++i) sd[i] = s[i] = rng.C();
    ASSERT_EQ(tulsMulC_32fc(s.data(), cval, d.data(), c.len), tulStsNoErr);
    ASSERT_EQ(tulsMulC_32fc_I(cval, sd.data(), c.len), tulStsNoErr);
    for (int i = 0; i < c.len; ++i) {
      ASSERT_PRED_FORMAT2(SameC, d[i], RefCMulC(s[i], cval, level(), false)) << "len " << c.len << " element " << i;
      ASSERT_PRED_FORMAT2(SameC, sd[i], d[i]) << "len " << c.len << " element " << i;
    }
    EXPECT_TRUE(d.GuardsIntact());
    EXPECT_TRUE(sd.GuardsIntact());
  }
}

TEST_P(MulConst, ComplexConstantsAreNotSpecial) {
  const std::vector<Complex32f> src = {{INFINITY, 1.0f}, {NAN, 0.0f}, {2.0f, 3.0f}, {-1.5f, 4.0f}};
  std::vector<Complex32f> d(4);
  ASSERT_EQ(tulsMulC_32fc(src.data(), Complex32f{0, 0}, d.data(), 4), tulStsNoErr);
  EXPECT_TRUE(std::isnan(d[0].re));
  EXPECT_TRUE(std::isnan(d[1].re) && std::isnan(d[1].im));
  EXPECT_EQ(d[2].re, 0.0f);
  EXPECT_EQ(d[2].im, 0.0f);
  // (0, 1) turns (a, b) into (-b, a).
  ASSERT_EQ(tulsMulC_32fc(src.data() + 2, Complex32f{0, 1}, d.data(), 2), tulStsNoErr);
  EXPECT_EQ(d[0].re, -3.0f);
  EXPECT_EQ(d[0].im, 2.0f);
  EXPECT_EQ(d[1].re, -4.0f);
  EXPECT_EQ(d[1].im, -1.5f);
}

// The constant adjustment shows with (2, +inf) and with (-0, 0).
TEST_P(MulConst, ComplexConstantAdjustmentOfTheLevel) {
  const bool adjusts = AdjustsConstant(level());
  for (int len : {1, 30}) {
    std::vector<Complex32f> s(len, Complex32f{1.5f, -2.0f}), d(len);
    ASSERT_EQ(tulsMulC_32fc(s.data(), Complex32f{2.0f, INFINITY}, d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      if (adjusts) {
        EXPECT_TRUE(std::isnan(d[i].re) && std::isnan(d[i].im));
      } else {
        EXPECT_TRUE(std::isinf(d[i].re) && std::isinf(d[i].im));
      }
    }
    std::vector<Complex32f> one(len, Complex32f{1.0f, 0.0f});
    ASSERT_EQ(tulsMulC_32fc(one.data(), Complex32f{-0.0f, 0.0f}, d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(d[i].re), adjusts ? Bits(0.0f) : Bits(-0.0f));
    std::vector<Complex32f> ip = one;
    ASSERT_EQ(tulsMulC_32fc_I(Complex32f{-0.0f, 0.0f}, ip.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(ip[i].re), adjusts ? Bits(0.0f) : Bits(-0.0f));
  }
}

TEST_P(MulConst, CallerRoundingModeIsUsedAndKept) {
  Rng rng(64);
  const int len = 37;
  std::vector<float> s(len), d(len);
  std::vector<Complex32f> cs(len), cd(len);
  for (int i = 0; i < len; ++i) s[i] = rng.F(), cs[i] = rng.C();
  const float val = rng.F();
  const Complex32f cval = rng.C();
  for (unsigned rc : {kRoundDown, kRoundUp, kRoundZero}) {
    ScopedRounding mode(rc);
    ASSERT_EQ(tulsMulC_32f(s.data(), val, d.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsMulC_32fc(cs.data(), cval, cd.data(), len), tulStsNoErr);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, rc);
    for (int i = 0; i < len; ++i) {
      volatile float a = s[i], b = val;
      EXPECT_PRED_FORMAT2(SameF, d[i], a * b);
      EXPECT_PRED_FORMAT2(SameC, cd[i], RefCMulC(cs[i], cval, level(), false));
    }
  }
}

// Every product by real and complex constants (finite, NaN, infinite and huge parts), out of place, in place and into
// the source array itself, with NaN, infinite, zero, huge, subnormal and ordinary elements, at every cut and at
// every 4-byte offset of the arrays within 64 bytes, against its element alone: a result that is not a NaN is the
// same bits, a NaN stays a NaN.
TEST_P(MulConst, EveryProductAtEveryOffsetAndCutIsItsElementAlone) {
  const auto cx = [](const float* p) { return reinterpret_cast<const Complex32f*>(p); };
  const auto cd = [](float* p) { return reinterpret_cast<Complex32f*>(p); };
  std::vector<ElementwiseRow> rows;
  for (float v : {3.0f, -0.5f, -NAN, INFINITY, 0x1p64f}) {
    rows.push_back({"MulC_32f", 1, 1, 1, [=](const float* a, const float*, float* d, int n) { tulsMulC_32f(a, v, d, n); }});
    rows.push_back({"MulC_32f_I", 1, 1, 1, [=](const float* a, const float*, float* d, int n) {
                      std::memcpy(d, a, 4 * static_cast<size_t>(n));
                      tulsMulC_32f_I(v, d, n);
                    }});
  }
  for (Complex32f v : {Complex32f{0x1p64f, -0.22f}, Complex32f{0.5f, -NAN}, Complex32f{INFINITY, 2.0f},
                       Complex32f{0.75f, -1.25f}, Complex32f{-0.0f, 0.0f}}) {
    rows.push_back({"MulC_32fc", 2, 2, 2,
                    [=](const float* a, const float*, float* d, int n) { tulsMulC_32fc(cx(a), v, cd(d), n); }});
    rows.push_back({"MulC_32fc_I", 2, 2, 2, [=](const float* a, const float*, float* d, int n) {
                      std::memcpy(d, a, 8 * static_cast<size_t>(n));
                      tulsMulC_32fc_I(v, cd(d), n);
                    }});
    rows.push_back({"MulC_32fc into its source", 2, 2, 2, [=](const float* a, const float*, float* d, int n) {
                      std::memcpy(d, a, 8 * static_cast<size_t>(n));
                      tulsMulC_32fc(cx(d), v, cd(d), n);
                    }});
  }
  std::mt19937 g(78);
  const std::vector<int> offsets = SweepOffsets(16);
  const int n = 20;
  for (const ElementwiseRow& row : rows)
    for (int rep = 0; rep < 2; ++rep) {
      auto a = ProductOperands(g, n * row.floats1);
      if (row.floats1 == 2) a[0] = 0.33f, a[1] = NAN;
      EXPECT_TRUE(AloneAtEveryOffsetAndCut(row, a, a, offsets)) << "rep " << rep;
    }
}

QUILLON_AT_EVERY_LEVEL(MulConst);

}  // namespace
}  // namespace quillon::test
