// Division of float and complex vectors by a constant: the reciprocal times each element, the zero-constant error,
// and constants whose single-precision reciprocal would not be a finite normal number.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"
#include "support/sweep.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using C = Complex32f;

class DivC : public LevelTest {};

TEST_P(DivC, ZeroConstantsAreRefusedBeforeAnyWrite) {
  float x[3] = {1, 2, 3}, o[3] = {9, 9, 9};
  C cx[2] = {{1, 1}, {2, 2}}, co[2] = {{9, 9}, {9, 9}};
  EXPECT_EQ(tulsDivC_32f(x, 0.0f, o, 3), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_32f(x, -0.0f, o, 3), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_32f_I(0.0f, x, 3), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_32fc(cx, C{0, -0.0f}, co, 2), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_32fc_I(C{-0.0f, 0}, cx, 2), tulStsDivByZeroErr);
  EXPECT_EQ(o[0], 9.0f);
  EXPECT_EQ(co[0].re, 9.0f);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(tulsDivC_32f(nullptr, 0.0f, o, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsDivC_32f(x, 0.0f, o, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDivC_32fc(cx, C{0, 0}, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsDivC_32fc_I(C{0, 0}, cx, -1), tulStsSizeErr);
}

TEST_P(DivC, RealConstants) {
  const float nan = std::nanf("");
  std::vector<float> x = {5, -0.0f, nan, 1e-30f, -7, INFINITY, 0};
  std::vector<float> o(x.size());
  ASSERT_EQ(tulsDivC_32f(x.data(), 3.0f, o.data(), 7), tulStsNoErr);
  EXPECT_EQ(Bits(o[0]), 0x3fd55556u);  // 5 times the rounded reciprocal of 3
  ASSERT_EQ(tulsDivC_32f(x.data(), 1.0f, o.data(), 7), tulStsNoErr);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(Bits(o[i]), Bits(x[i]));
  // Infinite constants: finite elements become zeros of the quotient's sign, infinite and NaN ones NaN.
  ASSERT_EQ(tulsDivC_32f(x.data(), -INFINITY, o.data(), 7), tulStsNoErr);
  EXPECT_EQ(Bits(o[0]), 0x80000000u);
  EXPECT_EQ(Bits(o[1]), 0u);
  EXPECT_TRUE(std::isnan(o[2]));
  EXPECT_EQ(Bits(o[4]), 0u);
  EXPECT_TRUE(std::isnan(o[5]));
  // Denormal and huge constants are divided directly: quotients right, zeros stay zeros, NaN stays NaN.
  for (float c : {1e-40f, -3e-44f, 0x1.8p126f, 3e38f}) {
    ASSERT_EQ(tulsDivC_32f(x.data(), c, o.data(), 7), tulStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) {
      const float want = x[i] / c;
      if (std::isnan(want)) EXPECT_TRUE(std::isnan(o[i])) << c << " " << i;
      else EXPECT_EQ(Bits(o[i]), Bits(want)) << c << " " << i;
    }
  }
  ASSERT_EQ(tulsDivC_32f(x.data(), nan, o.data(), 7), tulStsNoErr);
  for (float v : o) EXPECT_TRUE(std::isnan(v));
  // Lengths and alignments; in place.
  for (int len = 1; len <= 40; ++len) {
    for (int off : {0, 4, 12, 28}) {
      std::vector<float> s(len);
      for (int i = 0; i < len; ++i) s[i] = static_cast<float>(i) - 7.5f;
      Guarded<float> g(len, off);
      ASSERT_EQ(tulsDivC_32f(s.data(), -2.5f, g.get(), len), tulStsNoErr);
      ASSERT_TRUE(g.Intact());
      for (int i = 0; i < len; ++i) ASSERT_EQ(g.at(i), s[i] * (1.0f / -2.5f));
      ASSERT_EQ(tulsDivC_32f(s.data(), 1e-42f, g.get(), len), tulStsNoErr);
      ASSERT_TRUE(g.Intact());
      g.fill(s);
      ASSERT_EQ(tulsDivC_32f_I(-2.5f, g.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(g.at(i), s[i] * (1.0f / -2.5f));
    }
  }
}

TEST_P(DivC, ComplexConstants) {
  std::vector<C> x = {{1, 2}, {-3, 0.5f}, {0, 0}, {1e30f, -1e30f}, {7, -8}};
  std::vector<C> o(x.size());
  ASSERT_EQ(tulsDivC_32fc(x.data(), C{0, 1}, o.data(), 5), tulStsNoErr);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(o[i].re, x[i].im);
    EXPECT_EQ(o[i].im, -x[i].re);
  }
  // Tiny, huge and denormal constants divide right (single precision would lose the reciprocal).
  for (C c : {C{0x1p-80f, 0}, C{0x1p-76f, -0x1p-77f}, C{1e-40f, 1e-40f}, C{0, -3e-45f}, C{0x1p70f, 0},
              C{3e38f, -3e38f}, C{0x1p64f, 0x1p64f}, C{2, -3}}) {
    ASSERT_EQ(tulsDivC_32fc(x.data(), c, o.data(), 5), tulStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) {
      const auto want = std::complex<long double>(x[i].re, x[i].im) / std::complex<long double>(c.re, c.im);
      const long double tol = std::abs(want) * 0x1p-21L + 0x1p-149L;
      const float wr = static_cast<float>(want.real()), wi = static_cast<float>(want.imag());
      if (std::isinf(wr) || std::isinf(wi)) continue;  // the quotient overflows single precision
      EXPECT_LE(std::fabs(o[i].re - want.real()), tol) << c.re << "," << c.im << " " << i;
      EXPECT_LE(std::fabs(o[i].im - want.imag()), tol) << c.re << "," << c.im << " " << i;
    }
  }
  ASSERT_EQ(tulsDivC_32fc(x.data(), C{INFINITY, 0}, o.data(), 5), tulStsNoErr);
  EXPECT_EQ(o[0].re, 0.0f);
  EXPECT_EQ(o[0].im, 0.0f);
  ASSERT_EQ(tulsDivC_32fc(x.data(), C{std::nanf(""), 1}, o.data(), 5), tulStsNoErr);
  for (const C& v : o) EXPECT_TRUE(std::isnan(v.re) || std::isnan(v.im));
  for (int len = 1; len <= 40; ++len) {
    std::vector<C> s(len);
    for (int i = 0; i < len; ++i) s[i] = C{static_cast<float>(i), 1.0f - static_cast<float>(i)};
    Guarded<C> g(len, 8 * (len % 3));
    ASSERT_EQ(tulsDivC_32fc(s.data(), C{1, 1}, g.get(), len), tulStsNoErr);
    ASSERT_TRUE(g.Intact());
    const auto first = g.values();
    g.fill(s);
    ASSERT_EQ(tulsDivC_32fc_I(C{1, 1}, g.get(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      ASSERT_EQ(g.at(i).re, first[i].re);
      ASSERT_EQ(g.at(i).im, first[i].im);
      ASSERT_NEAR(first[i].re, 0.5, 1e-6);
    }
  }
}

// A constant whose reciprocal falls below the single-precision normal range multiplies by the double-precision
// reciprocal, each product rounded on its own before the sum or difference (a fused multiply-add would change the
// nearly cancelling sums below).
TEST_P(DivC, ComplexConstantsOutsideTheRangeRoundEachProduct) {
  const C c{3 * 0x1p125f, 0x1p125f};
  const double a = c.re, b = c.im;
  const double s = 1.0 / (a * a + b * b);
  const double rr = a * s, ri = 0.0 - s * b;
  std::vector<C> x = {{3 * 0x1p100f, 0x1p100f}, {0x1p100f, -3 * 0x1p100f}, {0x1p100f, 0x1p100f}};
  std::mt19937 g(12);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  for (int i = 0; i < 40; ++i) x.push_back(C{u(g) * 0x1p100f, u(g) * 0x1p100f});
  const int len = static_cast<int>(x.size());
  std::vector<C> o(len);
  ASSERT_EQ(tulsDivC_32fc(x.data(), c, o.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) {
    const double p = x[i].re, q = x[i].im;
    const double pr = p * rr, qi = q * ri, pi = p * ri, qr = q * rr;
    EXPECT_EQ(Bits(o[i].re), Bits(static_cast<float>(pr - qi))) << i;
    EXPECT_EQ(Bits(o[i].im), Bits(static_cast<float>(pi + qr))) << i;
  }
}

// Every quotient by real and complex constants (ordinary, tiny or huge ones whose reciprocals leave the range,
// infinite and NaN ones), out of place and in place, with NaN, infinite, zero, huge, subnormal and ordinary
// elements, at every cut and at every 4-byte offset of the arrays within 64 bytes, against its element alone: a
// result that is not a NaN is the same bits, a NaN stays a NaN.
TEST_P(DivC, EveryQuotientAtEveryOffsetAndCutIsItsElementAlone) {
  using multest::ElementwiseRow;
  const auto cx = [](const float* p) { return reinterpret_cast<const Complex32f*>(p); };
  const auto cd = [](float* p) { return reinterpret_cast<Complex32f*>(p); };
  std::vector<ElementwiseRow> rows;
  for (float v : {3.0f, -0.1f, 1e-40f, -INFINITY, NAN}) {
    rows.push_back({"DivC_32f", 1, 1, 1, [=](const float* a, const float*, float* d, int n) { tulsDivC_32f(a, v, d, n); }});
    rows.push_back({"DivC_32f_I", 1, 1, 1, [=](const float* a, const float*, float* d, int n) {
                      std::memcpy(d, a, 4 * static_cast<size_t>(n));
                      tulsDivC_32f_I(v, d, n);
                    }});
  }
  for (Complex32f v : {Complex32f{0x1p-64f, 5.0f}, Complex32f{3.0f, 1.5f}, Complex32f{1e-30f, 0.0f},
                       Complex32f{3e38f, -3e38f}, Complex32f{INFINITY, 1.0f}, Complex32f{NAN, 1.0f}}) {
    rows.push_back({"DivC_32fc", 2, 2, 2,
                    [=](const float* a, const float*, float* d, int n) { tulsDivC_32fc(cx(a), v, cd(d), n); }});
    rows.push_back({"DivC_32fc_I", 2, 2, 2, [=](const float* a, const float*, float* d, int n) {
                      std::memcpy(d, a, 8 * static_cast<size_t>(n));
                      tulsDivC_32fc_I(v, cd(d), n);
                    }});
  }
  std::mt19937 g(79);
  const std::vector<int> offsets = SweepOffsets(16);
  const int n = 20;
  for (const ElementwiseRow& row : rows)
    for (int rep = 0; rep < 2; ++rep) {
      auto a = multest::ProductOperands(g, n * row.floats1);
      if (row.floats1 == 2) a[0] = 0.33f, a[1] = NAN;
      EXPECT_TRUE(multest::AloneAtEveryOffsetAndCut(row, a, a, offsets)) << "rep " << rep;
    }
}

QUILLON_AT_EVERY_LEVEL(DivC);

}  // namespace
}  // namespace quillon::test
