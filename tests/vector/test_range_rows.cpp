// Where the results stop holding, as the reference gives it, at every level: the float range of the complex moduli
// and of the L2 norm, thresholds with a NaN level or a signed zero, and sorting vectors that hold a NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class RangeRows : public LevelTest {};

// The modulus from a float sum of float squares, as every level forms it.
float FloatModulus(float re, float im) {
  const float s = re * re + im * im;
  return std::sqrt(s);
}

// Equal (infinities included), or within `tol`.
bool Close(double got, double want, double tol) { return got == want || std::fabs(got - want) <= tol; }

struct ModulusRow {
  float re, im;
  float want;  // the documented modulus
};

// Magnitude, CartToPolar and the complex infinity norm at every level; the complex L1 and L2 norms at m7 to l9.
TEST_P(RangeRows, ComplexModuliHaveTheFloatRange) {
  const ModulusRow rows[] = {
      {0x1p64f, 0, kInf},                        // a part of 2^64: +inf
      {0, -0x1p64f, kInf},
      {3e19f, 1, kInf},
      {0x1.fffffep63f, 0, 0x1.fffffep63f},       // just below: finite
      {0x1p-75f, 0, 0},                          // a part of 2^-75: its square rounds to 0
      {0x1p-75f, -0x1p-75f, 0},
      {3e-23f, 4e-23f, FloatModulus(3e-23f, 4e-23f)},  // subnormal squares: 5.294e-23, not 5e-23
      {0x1p-74f, 0, 0x1p-74f},
      {3, 4, 5},
  };
  EXPECT_NEAR(FloatModulus(3e-23f, 4e-23f), 5.294e-23, 0.001e-23);
  for (const ModulusRow& r : rows) {
    // In a group of eight beside ordinary elements, and alone.
    for (int n : {1, 8, 9}) {
      std::vector<float> re(n, 1.5f), im(n, 2.0f);
      std::vector<Complex32f> c(n, Complex32f{1.5f, 2.0f});
      re[0] = r.re;
      im[0] = r.im;
      c[0] = {r.re, r.im};
      std::vector<float> m(n), m2(n), ph(n);
      ASSERT_EQ(tulsMagnitude_32f(re.data(), im.data(), m.data(), n), tulStsNoErr);
      ASSERT_EQ(tulsMagnitude_32fc(c.data(), m2.data(), n), tulStsNoErr);
      ASSERT_EQ(tulsCartToPolar_32fc(c.data(), m2.data(), ph.data(), n), tulStsNoErr);
      const double tol = r.want == 0 || std::isinf(r.want) ? 0 : 4 * 0x1p-24 * r.want;
      EXPECT_TRUE(Close(m[0], r.want, tol)) << r.re << ", " << r.im << " Magnitude_32f n=" << n;
      EXPECT_TRUE(Close(m2[0], r.want, tol)) << r.re << ", " << r.im << " CartToPolar n=" << n;
      if (r.want == 0) {
        EXPECT_FALSE(std::signbit(m[0]));
      }
    }
    const Complex32f one[1] = {{r.re, r.im}};
    float inf = -1;
    ASSERT_EQ(tulsNorm_Inf_32fc32f(one, 1, &inf), tulStsNoErr);
    // mx rounds the double sum of squares to float once: the same range, but two parts of 2^-75 make 2^-149.
    const float wantInf =
        level() == 0 ? std::sqrt(static_cast<float>(double{r.re} * r.re + double{r.im} * r.im)) : r.want;
    EXPECT_TRUE(Close(inf, wantInf, wantInf == 0 || std::isinf(wantInf) ? 0 : 3 * 0x1p-24 * wantInf))
        << r.re << ", " << r.im;
    double l1 = -1, l2 = -1;
    ASSERT_EQ(tulsNorm_L1_32fc64f(one, 1, &l1), tulStsNoErr);
    ASSERT_EQ(tulsNorm_L2_32fc64f(one, 1, &l2), tulStsNoErr);
    const double exact = std::hypot(double{r.re}, double{r.im});
    if (level() == 0) {
      EXPECT_TRUE(Close(l1, exact, 0x1p-24 * exact)) << r.re << ", " << r.im;
      EXPECT_TRUE(Close(l2, exact, 0x1p-52 * exact)) << r.re << ", " << r.im;
    } else {
      EXPECT_TRUE(Close(l1, r.want, std::isinf(r.want) ? 0 : 0x1p-24 * r.want)) << r.re << ", " << r.im;
      const double want2 = std::sqrt(double{r.im * r.im + r.re * r.re});
      EXPECT_EQ(l2, want2) << r.re << ", " << r.im;
    }
  }
}

// The real L2 norm: m7 to l9 square and add in float.
TEST_P(RangeRows, RealL2NormHasTheFloatRangeAtTheVectorLevels) {
  const bool f = level() != 0;
  float r = 0;
  const std::vector<float> big(400, 1e18f);  // the sum of squares, 4e38, passes FLT_MAX; the norm is 2e19
  ASSERT_EQ(tulsNorm_L2_32f(big.data(), 400, &r), tulStsNoErr);
  if (f) {
    EXPECT_EQ(r, kInf);
  } else {
    EXPECT_NEAR(r, 2e19, 2e19 * 0x1p-23);
  }
  const std::vector<float> fits(300, 1e18f);  // 3e38: still finite
  ASSERT_EQ(tulsNorm_L2_32f(fits.data(), 300, &r), tulStsNoErr);
  EXPECT_NEAR(r, std::sqrt(300.0) * 1e18, 1e-4 * std::sqrt(300.0) * 1e18);
  const float tiny[1] = {1e-23f};
  ASSERT_EQ(tulsNorm_L2_32f(tiny, 1, &r), tulStsNoErr);
  if (f) {
    EXPECT_EQ(r, 0.0f);
  } else {
    EXPECT_NEAR(r, 1e-23f, 1e-23 * 0x1p-23);
  }
  // 100 elements of 1e-22: every square is 7 * 2^-149 in float, exact sums, a norm 0.96% low.
  const std::vector<float> small(100, 1e-22f);
  ASSERT_EQ(tulsNorm_L2_32f(small.data(), 100, &r), tulStsNoErr);
  if (f) {
    const float sq = 1e-22f * 1e-22f;
    EXPECT_EQ(sq, 7 * 0x1p-149f);
    EXPECT_EQ(r, std::sqrt(100 * sq));
    EXPECT_NEAR(r / 1e-21, 0.9904, 0.0005);
  } else {
    EXPECT_NEAR(r, 1e-21f, 1e-21 * 0x1p-23);
  }
}

// Thresholds with a NaN level and with a negative zero, per level where the forms differ.
TEST_P(RangeRows, ThresholdsWithANaNLevelAndSignedZeros) {
  const int lv = level();
  const bool sse = lv >= 1 && lv <= 4;  // m7, u8, n8, y8
  const std::vector<float> x = {1.0f, -2.0f, 0.0f, 5.0f, -0.0f, 3.0f, 7.0f, -9.0f, 0.5f};
  const int n = static_cast<int>(x.size());
  std::vector<float> y(n);
  auto all = [&](auto pred) { return std::all_of(y.begin(), y.end(), pred); };
  auto same = [&] {
    for (int i = 0; i < n; ++i)
      if (Bits(y[i]) != Bits(x[i])) return false;
    return true;
  };
  // LTVal with a NaN level replaces every element at every level.
  ASSERT_EQ(tulsThreshold_LTVal_32f(x.data(), y.data(), n, kNaN, 9.0f), tulStsNoErr);
  EXPECT_TRUE(all([](float v) { return v == 9.0f; }));
  // The relation form with CompareLess and a NaN level makes every element NaN.
  ASSERT_EQ(tulsThreshold_32f(x.data(), y.data(), n, kNaN, CompareLess), tulStsNoErr);
  EXPECT_TRUE(all([](float v) { return std::isnan(v); }));
  // GTVal: every element replaced at mx, e9 and l9, none at m7 to y8.
  ASSERT_EQ(tulsThreshold_GTVal_32f(x.data(), y.data(), n, kNaN, 9.0f), tulStsNoErr);
  if (sse) {
    EXPECT_TRUE(same());
  } else {
    EXPECT_TRUE(all([](float v) { return v == 9.0f; }));
  }
  // LTAbs: all NaN at m7 to y8, the data unchanged at mx, e9 and l9.
  ASSERT_EQ(tulsThreshold_LTAbs_32f(x.data(), y.data(), n, kNaN), tulStsNoErr);
  if (sse) {
    EXPECT_TRUE(all([](float v) { return std::isnan(v); }));
  } else {
    EXPECT_TRUE(same());
  }
  // In place, LT with a NaN level: unchanged at mx, e9 and l9, all NaN at m7 to y8.
  y = x;
  ASSERT_EQ(tulsThreshold_LT_32f_I(y.data(), n, kNaN), tulStsNoErr);
  if (sse) {
    EXPECT_TRUE(all([](float v) { return std::isnan(v); }));
  } else {
    EXPECT_TRUE(same());
  }
  // LTInv with a NaN level: every result NaN.
  ASSERT_EQ(tulsThreshold_LTInv_32f(x.data(), y.data(), n, kNaN), tulStsNoErr);
  EXPECT_TRUE(all([](float v) { return std::isnan(v); }));
  // -0 against a positive level: LTAbs(2) gives +2 at mx, e9 and l9 and -2 at m7 to y8; LTInv(2) gives +0.5 at mx
  // and about -0.5 at m7 to l9.
  const float mz[1] = {-0.0f};
  float d = 0;
  ASSERT_EQ(tulsThreshold_LTAbs_32f(mz, &d, 1, 2.0f), tulStsNoErr);
  EXPECT_EQ(Bits(d), Bits(sse ? -2.0f : 2.0f));
  ASSERT_EQ(tulsThreshold_LTInv_32f(mz, &d, 1, 2.0f), tulStsNoErr);
  EXPECT_EQ(std::signbit(d), lv != 0);
  if (lv == 0) {
    EXPECT_EQ(d, 0.5f);
  } else {
    EXPECT_NEAR(d, -0.5f, 0x1p-22);  // from the reciprocal estimate
  }
  // +0 and -0 against the level 0: kept with their own sign by the value forms.
  const float zs[2] = {-0.0f, 0.0f};
  float dz[2];
  ASSERT_EQ(tulsThreshold_LTVal_32f(zs, dz, 2, 0.0f, 9.0f), tulStsNoErr);
  EXPECT_TRUE(std::signbit(dz[0]));
  EXPECT_FALSE(std::signbit(dz[1]));
}

// Sorting a vector that holds a NaN keeps its elements and, with index output, names each one's former place.
TEST_P(RangeRows, SortingWithNaNKeepsTheElements) {
  const std::vector<std::vector<float>> rows = {
      {3, kNaN, 1}, {kNaN, 2, 1}, {5, 4, 3, 2, 1, kNaN, 9, 8, 7, 6, 0, -1}, {kNaN, kNaN, -0.0f, 0.0f, 2, 1}};
  for (const std::vector<float>& x : rows) {
    const int n = static_cast<int>(x.size());
    std::vector<uint32_t> want;
    for (float v : x) want.push_back(Bits(v));
    std::sort(want.begin(), want.end());
    for (int form = 0; form < 4; ++form) {
      std::vector<float> y = x;
      std::vector<int32_t> idx(n, -1);
      StatusCode st = tulStsNoErr;
      switch (form) {
        case 0: st = tulsSortAscend_32f_I(y.data(), n); break;
        case 1: st = tulsSortDescend_32f_I(y.data(), n); break;
        case 2: st = tulsSortIndexAscend_32f_I(y.data(), idx.data(), n); break;
        default: st = tulsSortIndexDescend_32f_I(y.data(), idx.data(), n); break;
      }
      ASSERT_EQ(st, tulStsNoErr);
      std::vector<uint32_t> got;
      for (float v : y) got.push_back(Bits(v));
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "form " << form << " n=" << n;
      if (form >= 2) {
        std::vector<int32_t> seen = idx;
        std::sort(seen.begin(), seen.end());
        for (int k = 0; k < n; ++k) {
          EXPECT_EQ(seen[k], k) << "form " << form;
          ASSERT_TRUE(idx[k] >= 0 && idx[k] < n);
          EXPECT_EQ(Bits(y[k]), Bits(x[idx[k]])) << "form " << form << " position " << k;
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(RangeRows);

}  // namespace
}  // namespace quillon::test
