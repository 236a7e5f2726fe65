// Single-precision product accumulation (AddProduct, AddProductC) at every level.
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

// d + a*b: l9 rounds once, the other levels round the product and then the sum.
float RefAcc(float a, float b, float d, int level) { return level == kLevelL9 ? std::fmaf(a, b, d) : a * b + d; }

// The three orders of the complex accumulation, every operation rounded.
Complex32f OrderA(Complex32f a, Complex32f b, Complex32f d) {
  const float rr = a.re * b.re, ii = a.im * b.im, ri = a.re * b.im, ir = a.im * b.re;
  return Complex32f{(rr + d.re) - ii, (ri + d.im) + ir};
}
Complex32f OrderB(Complex32f a, Complex32f b, Complex32f d) {
  const float rr = a.re * b.re, ii = a.im * b.im, ri = a.re * b.im, ir = a.im * b.re;
  return Complex32f{(rr + d.re) - ii, (ir + d.im) + ri};
}
Complex32f OrderC(Complex32f a, Complex32f b, Complex32f d) {
  const float rr = a.re * b.re, ii = a.im * b.im, ri = a.re * b.im, ir = a.im * b.re;
  return Complex32f{(rr - ii) + d.re, (ir + ri) + d.im};
}

const int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 32, 33, 47, 100, 3001};

class Accumulate : public LevelTest {};

TEST_P(Accumulate, RealProductsAndConstant) {
  Rng rng(51);
  for (int len : kLengths) {
    for (size_t off : {0u, 4u, 12u, 36u}) {
      Arr<float> a(len, 8), b(len, off % 16), d(len, off), dc(len, off);
      std::vector<float> d0(len);
      for (int i = 0; i < len; ++i) a[i] = rng.F(), b[i] = rng.F(), d0[i] = d[i] = dc[i] = rng.F();
      const float val = rng.F();
      ASSERT_EQ(tulsAddProduct_32f(a.data(), b.data(), d.data(), len), tulStsNoErr);
      ASSERT_EQ(tulsAddProductC_32f(a.data(), val, dc.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_PRED_FORMAT2(SameF, d[i], RefAcc(a[i], b[i], d0[i], level())) << len << " " << i;
        ASSERT_PRED_FORMAT2(SameF, dc[i], RefAcc(a[i], val, d0[i], level())) << len << " " << i;
      }
      EXPECT_TRUE(d.GuardsIntact());
      EXPECT_TRUE(dc.GuardsIntact());
    }
  }
}

TEST_P(Accumulate, FusedOnlyAtL9) {
  const float e = 1.0f + std::ldexp(1.0f, -12);
  const float fused = std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24), plain = std::ldexp(1.0f, -11);
  for (int len : {1, 7, 8, 20, 64}) {  // masked steps, element loops and vector bodies alike
    std::vector<float> a(len, e), d(len, -1.0f), dc(len, -1.0f);
    ASSERT_EQ(tulsAddProduct_32f(a.data(), a.data(), d.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsAddProductC_32f(a.data(), e, dc.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(d[i], level() == kLevelL9 ? fused : plain) << "len " << len;
      EXPECT_EQ(dc[i], level() == kLevelL9 ? fused : plain) << "len " << len;
    }
  }
}

TEST_P(Accumulate, ConstantZeroIsMultipliedLikeAnyOther) {
  std::vector<float> a = {1.0f, -2.0f, INFINITY, NAN, 0.0f}, d = {1.0f, 1.0f, 1.0f, 1.0f, -0.0f};
  ASSERT_EQ(tulsAddProductC_32f(a.data(), 0.0f, d.data(), 5), tulStsNoErr);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(d[1], 1.0f);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_TRUE(std::isnan(d[3]));
  EXPECT_EQ(Bits(d[4]), Bits(0.0f));  // -0 + (+0) is +0
}

TEST_P(Accumulate, AccumulatorEqualToASource) {
  Rng rng(52);
  const int len = 41;
  std::vector<float> a(len), b(len);
  for (int i = 0; i < len; ++i) a[i] = rng.F(), b[i] = rng.F();
  std::vector<float> x = a;
  ASSERT_EQ(tulsAddProduct_32f(x.data(), b.data(), x.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], RefAcc(a[i], b[i], a[i], level()));
  x = b;
  ASSERT_EQ(tulsAddProduct_32f(a.data(), x.data(), x.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], RefAcc(a[i], b[i], b[i], level()));
  x = a;
  ASSERT_EQ(tulsAddProductC_32f(x.data(), 3.0f, x.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_PRED_FORMAT2(SameF, x[i], RefAcc(a[i], 3.0f, a[i], level()));
}

TEST_P(Accumulate, ErrorsComeFirstAndWriteNothing) {
  float a[3] = {1, 2, 3}, d[3] = {9, 9, 9};
  Complex32f c[3] = {}, cd[3] = {{9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(tulsAddProduct_32f(nullptr, a, d, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsAddProduct_32f(a, a, nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsAddProduct_32f(a, a, d, 0), tulStsSizeErr);
  EXPECT_EQ(tulsAddProductC_32f(nullptr, 1.0f, d, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsAddProductC_32f(a, 1.0f, d, -1), tulStsSizeErr);
  EXPECT_EQ(tulsAddProduct_32fc(c, nullptr, cd, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsAddProduct_32fc(c, c, cd, 0), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
  for (Complex32f v : cd) EXPECT_EQ(v.im, 9.0f);
}

// Two inputs that tell the orders apart: A and B agree on the first, A and C on the second.
TEST_P(Accumulate, ComplexOrderOfTheLevel) {
  const float u = std::ldexp(1.0f, -24);
  const bool wide = level() >= 5;
  // (1, 1) * (1, 1) + (2^-24, 0): A and B give (0, 2), C gives (2^-24, 2).
  for (int len : {1, 3}) {
    std::vector<Complex32f> a(len, Complex32f{1, 1}), d(len, Complex32f{u, 0});
    ASSERT_EQ(tulsAddProduct_32fc(a.data(), a.data(), d.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(d[i].re, wide ? u : 0.0f) << "len " << len;
      EXPECT_EQ(d[i].im, 2.0f);
    }
  }
  // (1, 2^-24) * (1, 1) + (0, 2^-24): the imaginary part is 1 in orders A and C, 1 + 2^-23 in order B.
  std::vector<Complex32f> a(2, Complex32f{1, u}), b(2, Complex32f{1, 1}), d(2, Complex32f{0, u});
  ASSERT_EQ(tulsAddProduct_32fc(a.data(), b.data(), d.data(), 2), tulStsNoErr);
  const bool orderB = level() >= 1 && level() <= 4;  // short vectors run singly in order B
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d[i].im, orderB ? 1.0f + 2 * u : 1.0f);
    EXPECT_EQ(d[i].re, 1.0f - u);
  }
}

// Which order element i gets at levels m7 to y8, from the walk of their kernels: fewer than 5 elements singly;
// an accumulator that is not 8-byte aligned runs steps of four from element 0 in order C; otherwise one element
// first when it is 8 bytes past a 16-byte boundary, then steps of four in order B when both sources are 16-byte
// aligned there and in order C when not; single elements always in order B.
bool StepOrderB(int i, int len, uintptr_t d, uintptr_t a, uintptr_t b) {
  if (len < 5) return true;
  if (d % 8 != 0) return i >= len - len % 4;
  const int peel = d % 16 == 8 ? 1 : 0;
  const int stepsEnd = peel + (len - peel) / 4 * 4;
  if (i < peel || i >= stepsEnd) return true;
  return (a + 8 * peel) % 16 == 0 && (b + 8 * peel) % 16 == 0;
}

// Every element follows the order its level and path give: mx order A, e9 and l9 order C, m7 to y8 as above; the
// accumulator and the first source at every 4-byte offset within 64 bytes, the second at every one within 16 (the
// longest vector at the offsets 0, 4 and 8 of each array).
TEST_P(Accumulate, ComplexElementsAtEveryAlignment) {
  Rng rng(53);
  for (int len : kLengths) {
    const std::vector<int> offsets = len > 100 ? std::vector<int>{0, 1, 2} : SweepOffsets(16);
    for (int od : offsets) {
      for (int oa : offsets) {
        for (size_t offB : {0u, 4u, 8u, 12u}) {
          const size_t offD = 4 * static_cast<size_t>(od), offA = 4 * static_cast<size_t>(oa);
          Arr<Complex32f> a(len, offA), b(len, offB), d(len, offD);
          std::vector<Complex32f> d0(len);
          for (int i = 0; i < len; ++i) a[i] = rng.C(), b[i] = rng.C(), d0[i] = d[i] = rng.C();
          ASSERT_EQ(tulsAddProduct_32fc(a.data(), b.data(), d.data(), len), tulStsNoErr);
          for (int i = 0; i < len; ++i) {
            Complex32f want;
            if (level() == 0) {
              want = OrderA(a[i], b[i], d0[i]);
            } else if (level() >= 5) {
              want = OrderC(a[i], b[i], d0[i]);
            } else {
              const auto addr = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
              const bool orderB = StepOrderB(i, len, addr(d.data()), addr(a.data()), addr(b.data()));
              want = orderB ? OrderB(a[i], b[i], d0[i]) : OrderC(a[i], b[i], d0[i]);
            }
            ASSERT_PRED_FORMAT2(SameC, d[i], want) << "len " << len << " i " << i << " offsets " << offD << " "
                                                   << offA << " " << offB;
          }
          EXPECT_TRUE(d.GuardsIntact());
        }
      }
    }
  }
}

// The accumulator equal to either source: every element is read before it is stored, so each gets the value of its
// order with the old accumulator.
TEST_P(Accumulate, ComplexAccumulatorEqualToASource) {
  Rng rng(54);
  const auto addr = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  for (int len : {3, 21, 100}) {
    for (size_t off : {0u, 8u}) {
      for (bool first : {true, false}) {
        Arr<Complex32f> x(len, off), other(len, 0);
        std::vector<Complex32f> x0(len);
        for (int i = 0; i < len; ++i) x0[i] = x[i] = rng.C(), other[i] = rng.C();
        const Complex32f* a = first ? x.data() : other.data();
        const Complex32f* b = first ? other.data() : x.data();
        ASSERT_EQ(tulsAddProduct_32fc(a, b, x.data(), len), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          const Complex32f ai = first ? x0[i] : other[i], bi = first ? other[i] : x0[i];
          Complex32f want;
          if (level() == 0) want = OrderA(ai, bi, x0[i]);
          else if (level() >= 5) want = OrderC(ai, bi, x0[i]);
          else if (StepOrderB(i, len, addr(x.data()), addr(a), addr(b))) want = OrderB(ai, bi, x0[i]);
          else want = OrderC(ai, bi, x0[i]);
          ASSERT_PRED_FORMAT2(SameC, x[i], want) << "len " << len << " i " << i << (first ? " src1" : " src2");
        }
      }
    }
  }
}

// Every accumulation at every cut and at every 4-byte offset of the arrays within 64 bytes, against its element
// alone, with NaN, infinite, zero, huge, subnormal and ordinary operands and accumulators: a result that is not a NaN
// is the same bits, a NaN stays a NaN. The complex form only at mx, e9 and l9, whose order is the same everywhere
// (at m7 to y8 it follows the arrays' addresses: ComplexElementsAtEveryAlignment).
TEST_P(Accumulate, EveryAccumulationAtEveryOffsetAndCutIsItsElementAlone) {
  const auto cx = [](const float* p) { return reinterpret_cast<const Complex32f*>(p); };
  const auto cd = [](float* p) { return reinterpret_cast<Complex32f*>(p); };
  // The second source doubles as the accumulator's initial values (and as the second factor).
  std::vector<ElementwiseRow> rows = {
      {"AddProduct_32f", 1, 1, 1,
       [](const float* a, const float* b, float* d, int n) {
         for (int i = 0; i < n; ++i) d[i] = b[i] * 0.75f;
         tulsAddProduct_32f(a, b, d, n);
       }},
  };
  for (float v : {3.0f, -NAN, INFINITY}) {
    rows.push_back({"AddProductC_32f", 1, 1, 1, [=](const float* a, const float* b, float* d, int n) {
                      std::memcpy(d, b, 4 * static_cast<size_t>(n));
                      tulsAddProductC_32f(a, v, d, n);
                    }});
  }
  if (level() == 0 || level() >= 5) {
    rows.push_back({"AddProduct_32fc", 2, 2, 2, [=](const float* a, const float* b, float* d, int n) {
                      for (int i = 0; i < 2 * n; ++i) d[i] = b[i] * 0.75f;
                      tulsAddProduct_32fc(cx(a), cx(b), cd(d), n);
                    }});
  }
  std::mt19937 g(80);
  const std::vector<int> offsets = SweepOffsets(16);
  const int n = 20;
  for (const ElementwiseRow& row : rows)
    for (int rep = 0; rep < 3; ++rep) {
      const auto a = ProductOperands(g, n * row.floats1), b = ProductOperands(g, n * row.floats2);
      EXPECT_TRUE(AloneAtEveryOffsetAndCut(row, a, b, offsets)) << "rep " << rep;
    }
}

QUILLON_AT_EVERY_LEVEL(Accumulate);

}  // namespace
}  // namespace quillon::test
