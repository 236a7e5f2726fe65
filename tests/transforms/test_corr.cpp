// Auto- and cross-correlation at every level against double-precision direct sums: lag counts and lengths on both
// sides of every road threshold (direct, one transform pair, overlap-save blocks in both orientations), windows at
// both ends of the support, extreme lowLag values, the normalised forms, and non-finite samples reaching only the
// lags whose sums hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using cd = std::complex<double>;
constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();

cd Wide(float x) { return cd(x, 0); }
cd Wide(Complex32f x) { return cd(x.re, x.im); }
template <class T>
T Narrow(double re, double im);
template <>
float Narrow<float>(double re, double) { return static_cast<float>(re); }
template <>
Complex32f Narrow<Complex32f>(double re, double im) { return Complex32f{float(re), float(im)}; }

template <class T>
std::vector<T> Noise(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<T> v(n);
  for (T& x : v) {
    const float re = d(rng), im = d(rng);
    x = Narrow<T>(re, im);
  }
  return v;
}

StatusCode Cross(const float* a, int la, const float* b, int lb, float* d, int ld, int lag) {
  return tulsCrossCorr_32f(a, la, b, lb, d, ld, lag);
}
StatusCode Cross(const Complex32f* a, int la, const Complex32f* b, int lb, Complex32f* d, int ld, int lag) {
  return tulsCrossCorr_32fc(a, la, b, lb, d, ld, lag);
}
// form 0 plain, 1 NormA, 2 NormB.
StatusCode Auto(int form, const float* s, int n, float* d, int ld) {
  return form == 0 ? tulsAutoCorr_32f(s, n, d, ld)
                   : form == 1 ? tulsAutoCorr_NormA_32f(s, n, d, ld) : tulsAutoCorr_NormB_32f(s, n, d, ld);
}
StatusCode Auto(int form, const Complex32f* s, int n, Complex32f* d, int ld) {
  return form == 0 ? tulsAutoCorr_32fc(s, n, d, ld)
                   : form == 1 ? tulsAutoCorr_NormA_32fc(s, n, d, ld) : tulsAutoCorr_NormB_32fc(s, n, d, ld);
}

// Checks dst[n] against r[lag + n] = sum of conj(a[m]) b[m + lag + n] in double; `scale` of lag k multiplies it.
template <class T, class Scale>
void ExpectLags(const std::vector<T>& a, const std::vector<T>& b, int64_t lag, const T* dst, int64_t count,
                Scale scale, const char* what) {
  const int64_t la = a.size(), lb = b.size();
  double na = 0, nb = 0;
  for (const T& v : a) na += std::norm(Wide(v));
  for (const T& v : b) nb += std::norm(Wide(v));
  const double global = 2e-6 * std::log2(double(la + lb) + 2) * std::sqrt(na * nb);
  const double eps = std::numeric_limits<float>::epsilon();
  for (int64_t n = 0; n < count; ++n) {
    const int64_t k = lag + n;
    cd ref = 0;
    double mag = 0;
    int64_t terms = 0;
    for (int64_t m = std::max<int64_t>(0, -k); m < la && m + k < lb; ++m, ++terms) {
      ref += std::conj(Wide(a[m])) * Wide(b[m + k]);
      mag += std::abs(Wide(a[m])) * std::abs(Wide(b[m + k]));
    }
    const double f = scale(k);
    const cd got = Wide(dst[n]);
    const double tol = (4 * eps * mag * (terms + 1) + global) * f;
    ASSERT_NEAR(got.real(), ref.real() * f, tol) << what << " " << la << "x" << lb << " lag " << k;
    ASSERT_NEAR(got.imag(), ref.imag() * f, tol) << what << " " << la << "x" << lb << " lag " << k;
  }
}

class Corr : public LevelTest {
 protected:
  int autoThreshold(bool complex) const {
    if (level() == 0) return complex ? 96 : 600;
    if (level() == 6) return complex ? 128 : 1200;
    return complex ? 152 : 856;
  }

  template <class T>
  void CheckAuto(int srcLen, int dstLen) {
    const std::vector<T> x = Noise<T>(srcLen, srcLen * 13 + dstLen);
    const int lags = std::min(srcLen, dstLen);
    for (int form = 0; form < 3; ++form) {
      std::vector<T> d(dstLen + 3, Narrow<T>(77, 77));
      ASSERT_EQ(Auto(form, x.data(), srcLen, d.data(), dstLen), tulStsNoErr);
      const auto scale = [&](int64_t k) {
        return form == 0 ? 1.0 : form == 1 ? 1.0 / srcLen : 1.0 / double(srcLen - k);
      };
      ExpectLags(x, x, 0, d.data(), lags, scale, "auto");
      for (int k = lags; k < dstLen; ++k) ASSERT_EQ(std::abs(Wide(d[k])), 0.0) << k;
      for (int k = dstLen; k < dstLen + 3; ++k) ASSERT_EQ(Wide(d[k]), cd(77, sizeof(T) == 8 ? 77 : 0));
    }
  }

  template <class T>
  void CheckCross(int la, int lb, int lag, int dstLen) {
    const std::vector<T> a = Noise<T>(la, la * 3 + 1), b = Noise<T>(lb, lb * 5 + 2);
    std::vector<T> d(dstLen + 2, Narrow<T>(77, 77));
    ASSERT_EQ(Cross(a.data(), la, b.data(), lb, d.data(), dstLen, lag), tulStsNoErr);
    ExpectLags(a, b, lag, d.data(), dstLen, [](int64_t) { return 1.0; }, "cross");
    for (int k = dstLen; k < dstLen + 2; ++k) ASSERT_EQ(Wide(d[k]), cd(77, sizeof(T) == 8 ? 77 : 0));
  }
};

TEST_P(Corr, ChecksInOrderWriteNothing) {
  float s[2] = {1, 2}, d[2] = {9, 9};
  Complex32f c[2] = {{1, 1}, {2, 2}}, e[2] = {{9, 9}, {9, 9}};
  for (int form = 0; form < 3; ++form) {
    EXPECT_EQ(Auto(form, static_cast<const float*>(nullptr), 0, d, 2), tulStsNullPtrErr);
    EXPECT_EQ(Auto(form, s, 2, static_cast<float*>(nullptr), 2), tulStsNullPtrErr);
    EXPECT_EQ(Auto(form, s, 0, d, 2), tulStsSizeErr);
    EXPECT_EQ(Auto(form, s, 2, d, -1), tulStsSizeErr);
    EXPECT_EQ(Auto(form, static_cast<const Complex32f*>(nullptr), 2, e, 2), tulStsNullPtrErr);
    EXPECT_EQ(Auto(form, c, kMin, e, 2), tulStsSizeErr);
  }
  EXPECT_EQ(tulsCrossCorr_32f(nullptr, 0, s, 2, d, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsCrossCorr_32f(s, 2, nullptr, 2, d, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsCrossCorr_32f(s, 2, s, 2, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsCrossCorr_32f(s, 2, s, 0, d, 2, 0), tulStsSizeErr);
  EXPECT_EQ(tulsCrossCorr_32f(s, 2, s, 2, d, 0, kMin), tulStsSizeErr);
  EXPECT_EQ(tulsCrossCorr_32fc(c, -3, c, 2, e, 2, 0), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
  for (Complex32f v : e) EXPECT_EQ(v.re, 9.0f);
}

TEST_P(Corr, WorkedValues) {
  const float a[2] = {1, 2}, b[3] = {1, 1, 1};
  float d[7];
  ASSERT_EQ(tulsCrossCorr_32f(a, 2, b, 3, d, 7, -3), tulStsNoErr);
  const float want[7] = {0, 0, 2, 3, 3, 1, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(d[k], want[k]) << k;
  const float x[4] = {1, 2, 3, 4};
  float r[6];
  ASSERT_EQ(tulsAutoCorr_NormB_32f(x, 4, r, 6), tulStsNoErr);
  const float wantB[6] = {30.0f / 4, 20.0f / 3, 11.0f / 2, 4, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(r[k], wantB[k]) << k;
  const Complex32f z[1] = {{3, -4}};
  Complex32f q[3];
  ASSERT_EQ(tulsAutoCorr_32fc(z, 1, q, 3), tulStsNoErr);
  EXPECT_EQ(q[0].re, 25.0f);
  EXPECT_EQ(q[0].im, 0.0f);
  EXPECT_EQ(q[2].re, 0.0f);
}

// Lag counts on both sides of the level's threshold; lags past the source zeroed; every form.
TEST_P(Corr, AutoEveryRoadAgainstDoubleSum) {
  for (bool complex : {false, true}) {
    const int t = autoThreshold(complex);
    const int sizes[][2] = {{1, 1}, {1, 4},         {3, 3},         {7, 6},     {13, 40},     {t - 1, t - 1},
                            {t, t}, {t + 5, t - 1}, {t - 1, t + 9}, {t, 3 * t}, {5000, 10},   {1025, 1025},
                            {2000, t}};
    for (const auto& s : sizes) {
      if (complex) CheckAuto<Complex32f>(s[0], s[1]);
      else CheckAuto<float>(s[0], s[1]);
    }
  }
}

// Direct road on both sides of the work threshold, one transform pair, blocks in both orientations, windows over
// the support's edges.
TEST_P(Corr, CrossEveryRoadAgainstDoubleSum) {
  struct Case {
    int la, lb, lag, len;
  };
  const Case real[] = {
      {1, 1, 0, 1},          {2, 3, -3, 7},        {5, 5, -4, 9},        {17, 40, -20, 70},   {40, 17, -45, 70},
      {383, 383, 0, 383},    {383, 383, 0, 384},   {384, 384, -383, 767}, {1000, 1000, -999, 1999},
      {300, 2000, -299, 900}, {2000, 300, -1999, 900}, {2000, 300, -100, 900},
      {100, 5000, -99, 5099}, {5000, 100, -4999, 5099}, {100, 5000, 2000, 1500}, {4000, 1000, -500, 3000},
      {50, 200, 10, 100},    {700, 2500, 1000, 900},
  };
  for (const Case& c : real) CheckCross<float>(c.la, c.lb, c.lag, c.len);
  const Case cplx[] = {
      {1, 1, 0, 1},         {3, 2, -2, 4},         {255, 255, 0, 256},  {256, 256, -255, 511},
      {600, 600, -599, 1199}, {200, 1500, -199, 1699}, {1500, 200, -1499, 1699}, {1500, 200, 0, 200},
      {30, 90, 5, 70},
  };
  for (const Case& c : cplx) CheckCross<Complex32f>(c.la, c.lb, c.lag, c.len);
}

// The road test truncates S * D / G: S * D / G just under 384 stays direct, 384 takes the FFT; both agree.
TEST_P(Corr, CrossWorkThresholdTruncates) {
  CheckCross<float>(400, 400, -200, 383);  // 383.0: direct
  CheckCross<float>(400, 400, -200, 384);  // 384.0: FFT
  CheckCross<float>(300, 1000, 0, 1279);   // 383.7: direct
  CheckCross<float>(300, 1000, 0, 1280);   // 384.0: FFT, blocks
  CheckCross<Complex32f>(256, 512, -100, 511);  // 255.5: direct
  CheckCross<Complex32f>(256, 512, -100, 512);  // 256.0: FFT
}

// Lags without products are zeros, however far lowLag lies: the trimming is formed in 64 bits.
TEST_P(Corr, ExtremeLowLagGivesZerosInBounds) {
  const std::vector<float> a = Noise<float>(5, 1), b = Noise<float>(7, 2);
  struct Case {
    int la, lag, len;
  };
  for (const Case& c : {Case{5, kMin, 8}, Case{1, kMin, 8}, Case{5, kMax, 8}, Case{5, kMax - 3, 8},
                        Case{5, -7, 3}, Case{5, 7, 4}, Case{5, kMin + 2, 8}}) {
    std::vector<float> d(c.len + 2, 9.0f);
    ASSERT_EQ(tulsCrossCorr_32f(a.data(), c.la, b.data(), 7, d.data(), c.len, c.lag), tulStsNoErr) << c.lag;
    for (int k = 0; k < c.len; ++k) EXPECT_EQ(d[k], 0.0f) << c.lag << " " << k;
    EXPECT_EQ(d[c.len], 9.0f) << c.lag;
    EXPECT_EQ(d[c.len + 1], 9.0f) << c.lag;
    std::vector<Complex32f> e(c.len + 1, Complex32f{9, 9});
    const std::vector<Complex32f> ca = Noise<Complex32f>(5, 1), cb = Noise<Complex32f>(7, 2);
    ASSERT_EQ(tulsCrossCorr_32fc(ca.data(), c.la, cb.data(), 7, e.data(), c.len, c.lag), tulStsNoErr);
    for (int k = 0; k < c.len; ++k) EXPECT_EQ(e[k].re, 0.0f) << c.lag << " " << k;
    EXPECT_EQ(e[c.len].re, 9.0f);
  }
  // A window reaching into the support from far below: leading zeros, then the lags.
  std::vector<float> d(3000, 9.0f);
  ASSERT_EQ(tulsCrossCorr_32f(a.data(), 5, b.data(), 7, d.data(), 3000, -2990), tulStsNoErr);
  ExpectLags(a, b, -2990, d.data(), 3000, [](int64_t) { return 1.0; }, "far");
}

// A NaN or an infinity reaches only the lags whose sums hold it, on the direct roads.
TEST_P(Corr, NonFiniteSamplesStayInTheirLags) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf}) {
    for (int n : {9, 100, 301}) {
      // Autocorrelation: lag k holds x[p] when k <= max(p, n - 1 - p).
      std::vector<float> x = Noise<float>(n, 7);
      for (float& v : x) v = std::fabs(v) + 0.5f;
      const int p = n / 2;
      x[p] = bad;
      std::vector<float> r(n);
      ASSERT_EQ(tulsAutoCorr_32f(x.data(), n, r.data(), n), tulStsNoErr);
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(std::isfinite(r[k]), k > std::max(p, n - 1 - p)) << n << " lag " << k;
      }
      if (n < autoThreshold(true)) {
      std::vector<Complex32f> c(n);
      for (int i = 0; i < n; ++i) c[i] = Complex32f{x[i], 0.25f};
      std::vector<Complex32f> rc(n);
      ASSERT_EQ(tulsAutoCorr_32fc(c.data(), n, rc.data(), n), tulStsNoErr);
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(std::isfinite(rc[k].re), k > std::max(p, n - 1 - p)) << n << " lag " << k;
      }
      }
      // Cross-correlation, bad sample q of src2: lag k holds it when q - la < k <= q.
      const int la = 7;
      const std::vector<float> a = Noise<float>(la, 3);
      const int lag0 = -la - 2, len = n + la + 4;
      std::vector<float> d(len);
      ASSERT_EQ(tulsCrossCorr_32f(a.data(), la, x.data(), n, d.data(), len, lag0), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        const int k = lag0 + i;
        EXPECT_EQ(std::isfinite(d[i]), !(k > p - la && k <= p)) << n << " lag " << k;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Corr);

}  // namespace
}  // namespace quillon::test
