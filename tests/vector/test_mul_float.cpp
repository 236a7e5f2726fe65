// Single-precision products: real, complex and real-by-complex, out of place and in place, at every level.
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

// The complex product as a level rounds it: two rounded products and a rounded sum, or at l9 one fused operation
// that keeps x.re*y.re (real) and x.im*y.re (imaginary) exact.
Complex32f RefCMul(Complex32f x, Complex32f y, int level) {
  if (level == kLevelL9) {
    const float t = x.im * y.im;
    const float u = x.re * y.im;
    return Complex32f{std::fmaf(x.re, y.re, -t), std::fmaf(x.im, y.re, u)};
  }
  const float a = x.re * y.re, b = x.im * y.im, c = x.im * y.re, d = x.re * y.im;
  return Complex32f{a - b, c + d};
}

const int kLengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,
                        15, 16, 17, 23, 28, 29, 31, 32, 33, 56, 57, 64, 100, 1001};

class MulFloat : public LevelTest {};

TEST_P(MulFloat, RealProductsAtEveryLengthAndAlignment) {
  Rng rng(1);
  for (int len : kLengths) {
    for (size_t off : {0u, 4u, 8u, 12u, 20u, 28u}) {
      Arr<float> a(len, (off * 3) % 32), b(len, off % 16), d(len, off);
      for (int i = 0; i < len; ++i) a[i] = rng.F(), b[i] = rng.F();
      ASSERT_EQ(tulsMul_32f(a.data(), b.data(), d.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameF, d[i], a[i] * b[i]) << "len " << len << " i " << i;
      EXPECT_TRUE(d.GuardsIntact());
      // In place: srcDst[n] = src[n] * srcDst[n].
      Arr<float> sd(len, off);
      for (int i = 0; i < len; ++i) sd[i] = b[i];
      ASSERT_EQ(tulsMul_32f_I(a.data(), sd.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameF, sd[i], a[i] * b[i]);
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

TEST_P(MulFloat, RealDestinationEqualToEitherSource) {
  Rng rng(2);
  const int len = 77;
  std::vector<float> a(len), b(len), ref(len);
  for (int i = 0; i < len; ++i) a[i] = rng.F(), b[i] = rng.F(), ref[i] = a[i] * b[i];
  std::vector<float> x = a;
  ASSERT_EQ(tulsMul_32f(x.data(), b.data(), x.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], ref[i]);
  x = b;
  ASSERT_EQ(tulsMul_32f(a.data(), x.data(), x.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], ref[i]);
  x = a;
  ASSERT_EQ(tulsMul_32f_I(x.data(), x.data(), len), tulStsNoErr);  // squares
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], a[i] * a[i]);
}

TEST_P(MulFloat, RealSpecialValuesFlowThrough) {
  const float inf = INFINITY, big = 3e38f, tiny = 1e-30f;
  std::vector<float> a = {0.0f, inf, big, tiny, -0.0f, NAN, 1.5f, -inf, 2.0f};
  std::vector<float> b = {inf, 0.0f, big, tiny, 5.0f, 1.0f, -2.0f, -inf, 1e-45f};
  std::vector<float> d(a.size());
  ASSERT_EQ(tulsMul_32f(a.data(), b.data(), d.data(), static_cast<int>(a.size())), tulStsNoErr);
  EXPECT_TRUE(std::isnan(d[0]));
  EXPECT_TRUE(std::isnan(d[1]));
  EXPECT_EQ(d[2], inf);
  EXPECT_EQ(d[3], 0.0f);
  EXPECT_EQ(Bits(d[4]), Bits(-0.0f));
  EXPECT_TRUE(std::isnan(d[5]));
  EXPECT_EQ(d[6], -3.0f);
  EXPECT_EQ(d[7], inf);
  EXPECT_EQ(Bits(d[8]), Bits(2.0f * 1e-45f));  // denormal result kept
}

TEST_P(MulFloat, ErrorsComeBeforeWorkAndWriteNothing) {
  float a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
  Complex32f c[4] = {}, cd[4] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(tulsMul_32f(nullptr, a, d, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f(a, nullptr, d, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f(a, a, nullptr, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f(a, a, d, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32f(a, a, d, -5), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32f_I(nullptr, d, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f_I(a, d, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32fc(c, nullptr, cd, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32fc(c, c, cd, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32fc_I(c, nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32fc_I(c, cd, -3), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32f32fc(a, c, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f32fc(a, c, cd, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32f32fc_I(nullptr, cd, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32f32fc_I(a, cd, 0), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
  for (Complex32f v : cd) EXPECT_EQ(v.re, 9.0f);
}

TEST_P(MulFloat, ComplexProductsFollowTheLevelRounding) {
  Rng rng(3);
  for (int len : kLengths) {
    for (size_t off : {0u, 8u, 16u, 24u, 4u}) {
      Arr<Complex32f> x(len, (off + 8) % 32), y(len, 0), d(len, off);
      for (int i = 0; i < len; ++i) x[i] = rng.C(), y[i] = rng.C();
      ASSERT_EQ(tulsMul_32fc(x.data(), y.data(), d.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i)
        ASSERT_PRED_FORMAT2(SameC, d[i], RefCMul(x[i], y[i], level())) << "len " << len << " off " << off;
      EXPECT_TRUE(d.GuardsIntact());
      Arr<Complex32f> sd(len, off);
      for (int i = 0; i < len; ++i) sd[i] = x[i];
      ASSERT_EQ(tulsMul_32fc_I(y.data(), sd.data(), len), tulStsNoErr);  // srcDst is the first factor
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, sd[i], RefCMul(x[i], y[i], level()));
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

TEST_P(MulFloat, ComplexFusedRoundingShowsOnlyAtL9) {
  const float e = 1.0f + std::ldexp(1.0f, -12);
  const bool l9 = level() == kLevelL9;
  for (int len : {1, 9, 40}) {  // element loop and vector paths alike
    std::vector<Complex32f> x(len, Complex32f{e, 1.0f}), d(len);
    ASSERT_EQ(tulsMul_32fc(x.data(), x.data(), d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(d[i].re, l9 ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));
      EXPECT_EQ(d[i].im, 2.0f + std::ldexp(1.0f, -11));
    }
    // Which factor comes first decides the l9 imaginary part.
    std::vector<Complex32f> p(len, Complex32f{1.0f, e}), q(len, Complex32f{e, -1.0f});
    ASSERT_EQ(tulsMul_32fc(p.data(), q.data(), d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i)
      EXPECT_EQ(d[i].im, l9 ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));
    ASSERT_EQ(tulsMul_32fc(q.data(), p.data(), d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(d[i].im, std::ldexp(1.0f, -11));
    // In place the accumulator is the first factor.
    std::vector<Complex32f> sd = p;
    ASSERT_EQ(tulsMul_32fc_I(q.data(), sd.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i)
      EXPECT_EQ(sd[i].im, l9 ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));
  }
}

TEST_P(MulFloat, ComplexDestinationEqualToASource) {
  Rng rng(4);
  const int len = 37;
  std::vector<Complex32f> x(len), y(len);
  for (int i = 0; i < len; ++i) x[i] = rng.C(), y[i] = rng.C();
  std::vector<Complex32f> w = x;
  ASSERT_EQ(tulsMul_32fc(w.data(), y.data(), w.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameC, w[i], RefCMul(x[i], y[i], level()));
  w = y;
  ASSERT_EQ(tulsMul_32fc(x.data(), w.data(), w.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameC, w[i], RefCMul(x[i], y[i], level()));
  w = x;
  ASSERT_EQ(tulsMul_32fc_I(w.data(), w.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameC, w[i], RefCMul(x[i], x[i], level()));
}

// Long vectors with all three arrays 16-byte aligned after the peel: level m7 writes the body with streaming stores
// from 10923 steps of four elements on (43692 elements), the other levels as usual; the values do not change.
TEST_P(MulFloat, ComplexLongVectorsAroundTheStreamingThreshold) {
  Rng rng(8);
  const struct {
    int len;
    size_t off;  // 8: one element before the 16-byte boundary
  } cases[] = {{43691, 0}, {43692, 0}, {43693, 8}, {43700, 8}};
  for (const auto& c : cases) {
    Arr<Complex32f> x(c.len, c.off), y(c.len, c.off), d(c.len, c.off);
    for (int i = 0; i < c.len; ++i) x[i] = rng.C(), y[i] = rng.C();
    ASSERT_EQ(tulsMul_32fc(x.data(), y.data(), d.data(), c.len), tulStsNoErr);
    for (int i = 0; i < c.len; ++i)
      ASSERT_PRED_FORMAT2(SameC, d[i], RefCMul(x[i], y[i], level())) << "len " << c.len << " element " << i;
    EXPECT_TRUE(d.GuardsIntact());
    // The same with the destination equal to the first source.
    ASSERT_EQ(tulsMul_32fc(x.data(), y.data(), x.data(), c.len), tulStsNoErr);
    for (int i = 0; i < c.len; ++i) ASSERT_PRED_FORMAT2(SameC, x[i], d[i]) << "len " << c.len << " element " << i;
  }
}

// A destination that starts one element into the first source gives the running element-by-element result at the
// levels that test for overlap (mx, e9, l9). The 128-bit levels walk in steps of four elements whose inputs are all
// read before the step stores (one element first when the destination is 8 bytes past a 16-byte boundary), so
// there only the first element of each step sees the value just stored.
TEST_P(MulFloat, PartlyOverlappingComplexDestination) {
  const int len = 30;
  Arr<Complex32f> buf(len + 1, 0);
  std::vector<Complex32f> y(len);
  Rng rng(5);
  for (int i = 0; i <= len; ++i) buf[i] = Complex32f{1.0f + rng.F() * 0.01f, rng.F() * 0.01f};
  for (auto& v : y) v = Complex32f{1.0f, rng.F() * 0.01f};
  std::vector<Complex32f> ref(buf.data(), buf.data() + len + 1);
  if (level() == 0 || level() >= 5) {
    for (int i = 0; i < len; ++i) ref[i + 1] = RefCMul(ref[i], y[i], level());
  } else {
    ref[1] = RefCMul(ref[0], y[0], level());  // dst = buf + 8 bytes: one element first
    int i = 1;
    for (; i + 4 <= len; i += 4) {
      Complex32f r[4];
      for (int k = 0; k < 4; ++k) r[k] = RefCMul(ref[i + k], y[i + k], level());
      for (int k = 0; k < 4; ++k) ref[i + k + 1] = r[k];
    }
    for (; i < len; ++i) ref[i + 1] = RefCMul(ref[i], y[i], level());
  }
  ASSERT_EQ(tulsMul_32fc(buf.data(), y.data(), buf.data() + 1, len), tulStsNoErr);
  for (int i = 0; i <= len; ++i) EXPECT_PRED_FORMAT2(SameC, buf[i], ref[i]) << i;
  // In place, with the source one element behind the accumulator (8 bytes past a 16-byte boundary).
  Arr<Complex32f> acc(len + 1, 0);
  for (int i = 0; i <= len; ++i) acc[i] = Complex32f{1.0f + rng.F() * 0.01f, rng.F() * 0.01f};
  ref.assign(acc.data(), acc.data() + len + 1);
  if (level() == 0 || level() >= 5) {
    for (int i = 1; i <= len; ++i) ref[i] = RefCMul(ref[i], ref[i - 1], level());
  } else {
    ref[1] = RefCMul(ref[1], ref[0], level());
    int i = 1;
    for (; i + 4 <= len; i += 4) {
      Complex32f r[4];
      for (int k = 0; k < 4; ++k) r[k] = RefCMul(ref[i + k + 1], ref[i + k], level());
      for (int k = 0; k < 4; ++k) ref[i + k + 1] = r[k];
    }
    for (; i < len; ++i) ref[i + 1] = RefCMul(ref[i + 1], ref[i], level());
  }
  ASSERT_EQ(tulsMul_32fc_I(acc.data(), acc.data() + 1, len), tulStsNoErr);
  for (int i = 0; i <= len; ++i) EXPECT_PRED_FORMAT2(SameC, acc[i], ref[i]) << "in place " << i;
}

// Destinations at byte distances from a source within one vector and beyond it, above and below: the levels that
// test for overlap give the element-by-element result at every distance, the 128-bit levels that of their steps of
// four elements. Out of place with dst near either source, and in place with srcDst near src.
TEST_P(MulFloat, ComplexOverlapAtEveryDistance) {
  const int len = 41, lead = 24;  // lead: floats before the source in the shared array
  Rng rng(9);
  for (int dist : {-68, -36, -32, -28, -8, -4, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 64, 68}) {
    for (int form = 0; form < 3; ++form) {  // 0: dst near src1, 1: dst near src2, 2: srcDst near src (in place)
      Arr<float> mem(2 * len + 2 * lead + 40, 0);
      Arr<Complex32f> other(len, 0);
      for (size_t k = 0; k < mem.size(); k += 2) mem[k] = 1.0f + rng.F() * 0.01f, mem[k + 1] = rng.F() * 0.01f;
      for (int i = 0; i < len; ++i) other[i] = Complex32f{1.0f, rng.F() * 0.01f};
      std::vector<float> ref(mem.data(), mem.data() + mem.size());
      auto* near = reinterpret_cast<Complex32f*>(mem.data() + lead);
      auto* dst = reinterpret_cast<Complex32f*>(mem.data() + lead + dist / 4);
      auto* rNear = reinterpret_cast<Complex32f*>(ref.data() + lead);
      auto* rDst = reinterpret_cast<Complex32f*>(ref.data() + lead + dist / 4);
      const std::vector<int> units = OverlapUnits(level(), dst, len);
      if (form == 0) {
        ASSERT_EQ(tulsMul_32fc(near, other.data(), dst, len), tulStsNoErr);
        RunUnits(units, rDst, [&](int i) { return RefCMul(rNear[i], other[i], level()); });
      } else if (form == 1) {
        ASSERT_EQ(tulsMul_32fc(other.data(), near, dst, len), tulStsNoErr);
        RunUnits(units, rDst, [&](int i) { return RefCMul(other[i], rNear[i], level()); });
      } else {
        ASSERT_EQ(tulsMul_32fc_I(near, dst, len), tulStsNoErr);
        RunUnits(units, rDst, [&](int i) { return RefCMul(rDst[i], rNear[i], level()); });
      }
      for (size_t k = 0; k < mem.size(); ++k)
        ASSERT_PRED_FORMAT2(SameF, mem[k], ref[k]) << "distance " << dist << " form " << form << " float " << k;
      EXPECT_TRUE(mem.GuardsIntact());
    }
  }
}

TEST_P(MulFloat, RealByComplex) {
  Rng rng(6);
  for (int len : kLengths) {
    for (size_t off : {0u, 8u, 4u, 16u}) {
      Arr<float> r(len, off % 8);
      Arr<Complex32f> c(len, 8), d(len, off);
      for (int i = 0; i < len; ++i) r[i] = rng.F(), c[i] = rng.C();
      ASSERT_EQ(tulsMul_32f32fc(r.data(), c.data(), d.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i)
        ASSERT_PRED_FORMAT2(SameC, d[i], (Complex32f{r[i] * c[i].re, r[i] * c[i].im})) << len << " " << i;
      EXPECT_TRUE(d.GuardsIntact());
      Arr<Complex32f> sd(len, off);
      for (int i = 0; i < len; ++i) sd[i] = c[i];
      ASSERT_EQ(tulsMul_32f32fc_I(r.data(), sd.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, sd[i], d[i]);
      // The out-of-place form with dst equal to the complex source gives the in-place result.
      ASSERT_EQ(tulsMul_32f32fc(r.data(), c.data(), c.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, c[i], d[i]);
    }
  }
}

// Products are rounded in the caller's rounding mode, which the operations leave as they found it.
TEST_P(MulFloat, CallerRoundingModeIsUsedAndKept) {
  Rng rng(7);
  const int len = 45;
  std::vector<float> a(len), b(len), d(len);
  std::vector<Complex32f> x(len), y(len), cd(len);
  for (int i = 0; i < len; ++i) a[i] = rng.F(), b[i] = rng.F(), x[i] = rng.C(), y[i] = rng.C();
  for (unsigned rc : {kRoundDown, kRoundUp, kRoundZero}) {
    ScopedRounding mode(rc);
    ASSERT_EQ(tulsMul_32f(a.data(), b.data(), d.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsMul_32fc(x.data(), y.data(), cd.data(), len), tulStsNoErr);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, rc);
    for (int i = 0; i < len; ++i) {
      volatile float va = a[i], vb = b[i];
      EXPECT_PRED_FORMAT2(SameF, d[i], va * vb);
      EXPECT_PRED_FORMAT2(SameC, cd[i], RefCMul(x[i], y[i], level()));
    }
  }
}

TEST_P(MulFloat, IndexFormsOffsetEveryArray) {
  float a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {2, 2, 2, 2, 3, 3, 3, 3}, d[8] = {};
  ASSERT_EQ(tulsMul_32f_Idx(a, 2, b, 4, d, 1, 3), tulStsNoErr);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 9.0f);
  EXPECT_EQ(d[2], 12.0f);
  EXPECT_EQ(d[3], 15.0f);
  EXPECT_EQ(d[4], 0.0f);
}

// Every product of every float form, with NaN, infinite, zero, huge, subnormal and ordinary operands, at every cut
// and at every 4-byte offset of the arrays within 64 bytes, against its element alone: a product that is not a NaN
// is the same bits, a NaN stays a NaN (its sign and payload are not kept). The reported case (0.33, NaN) *
// (2^64, -0.22) stands first and in the middle.
TEST_P(MulFloat, EveryProductAtEveryOffsetAndCutIsItsElementAlone) {
  const auto cx = [](const float* p) { return reinterpret_cast<const Complex32f*>(p); };
  const auto cd = [](float* p) { return reinterpret_cast<Complex32f*>(p); };
  const ElementwiseRow rows[] = {
      {"Mul_32f", 1, 1, 1, [](const float* a, const float* b, float* d, int n) { tulsMul_32f(a, b, d, n); }},
      {"Mul_32f_I", 1, 1, 1,
       [](const float* a, const float* b, float* d, int n) {
         std::memcpy(d, b, 4 * static_cast<size_t>(n));
         tulsMul_32f_I(a, d, n);
       }},
      {"Mul_32fc", 2, 2, 2,
       [=](const float* a, const float* b, float* d, int n) { tulsMul_32fc(cx(a), cx(b), cd(d), n); }},
      {"Mul_32fc_I", 2, 2, 2,
       [=](const float* a, const float* b, float* d, int n) {
         std::memcpy(d, b, 8 * static_cast<size_t>(n));
         tulsMul_32fc_I(cx(a), cd(d), n);
       }},
      {"Mul_32fc into its first source", 2, 2, 2,
       [=](const float* a, const float* b, float* d, int n) {
         std::memcpy(d, a, 8 * static_cast<size_t>(n));
         tulsMul_32fc(cx(d), cx(b), cd(d), n);
       }},
      {"Mul_32f32fc", 1, 2, 2,
       [=](const float* a, const float* b, float* d, int n) { tulsMul_32f32fc(a, cx(b), cd(d), n); }},
      {"Mul_32f32fc_I", 1, 2, 2,
       [=](const float* a, const float* b, float* d, int n) {
         std::memcpy(d, b, 8 * static_cast<size_t>(n));
         tulsMul_32f32fc_I(a, cd(d), n);
       }},
  };
  std::mt19937 g(77);
  const std::vector<int> offsets = SweepOffsets(16);
  const int n = 20;
  for (const ElementwiseRow& row : rows)
    for (int rep = 0; rep < 4; ++rep) {
      auto a = ProductOperands(g, n * row.floats1), b = ProductOperands(g, n * row.floats2);
      if (row.floats1 == 2) {
        for (int e : {0, 9}) {
          a[2 * e] = 0.33f, a[2 * e + 1] = NAN;
          b[2 * e] = 0x1p64f, b[2 * e + 1] = -0.22f;
        }
      }
      EXPECT_TRUE(AloneAtEveryOffsetAndCut(row, a, b, offsets)) << "rep " << rep;
    }
}

QUILLON_AT_EVERY_LEVEL(MulFloat);

}  // namespace
}  // namespace quillon::test
