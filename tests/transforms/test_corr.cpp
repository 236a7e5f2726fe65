// Auto- and cross-correlation at every level against double-precision direct sums: lag counts and lengths on both
// sides of every road threshold (direct, one transform pair, overlap-save blocks in both orientations), windows at
// both ends of the support, extreme lowLag values, the normalised forms, and non-finite samples reaching only the
// lags whose sums hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Cross-correlation on transforms of orders 17 and 18 (one transform pair, and blocks against a short vector of a
// kept order): the first call, a repeated call and the double sum agree (the calls bit for bit).
TEST_P(Corr, CrossLargeOrdersRepeatBitForBit) {
  struct Case {
    int la, lb, lag, len;
  };
  const Case cases[] = {{65536, 65536, -65535, 131071}, {70000, 100000, -69999, 169999}, {40000, 300000, -39999, 5000}};
  for (const Case& c : cases) {
    if (LightSweep() && c.la + c.lb > 140000) continue;
    const std::vector<float> a = Noise<float>(c.la, c.la + 1), b = Noise<float>(c.lb, c.lb + 2);
    std::vector<float> first(c.len), again(c.len);
    ASSERT_EQ(tulsCrossCorr_32f(a.data(), c.la, b.data(), c.lb, first.data(), c.len, c.lag), tulStsNoErr);
    ASSERT_EQ(tulsCrossCorr_32f(a.data(), c.la, b.data(), c.lb, again.data(), c.len, c.lag), tulStsNoErr);
    ASSERT_EQ(std::memcmp(first.data(), again.data(), sizeof(float) * c.len), 0) << c.la << "x" << c.lb;
    for (int n : {0, 1, c.len / 3, c.len / 2, c.len - 1}) {
      const int64_t k = int64_t{c.lag} + n;
      double ref = 0, mag = 0;
      for (int64_t i = std::max<int64_t>(0, -k); i < c.la && i + k < c.lb; ++i) {
        ref += double{a[i]} * b[i + k];
        mag += std::fabs(double{a[i]} * b[i + k]);
      }
      ASSERT_NEAR(first[n], ref, 1e-5 * std::sqrt(double(std::min(c.la, c.lb))) + 1e-6 * mag)
          << c.la << "x" << c.lb << " n " << n;
    }
  }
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

// The direct autocorrelation's order of additions, written step by step from each level's description, compared
// bit for bit. L lags of N samples; `fused` tells whether the oracle fuses a term (l9 only).
std::vector<float> AutoRealOracle(const std::vector<float>& x, int L, int level, bool aligned) {
  const int N = static_cast<int>(x.size());
  std::vector<float> r(L);
  for (int k = 0; k < L; ++k) {
    if (level <= 4) {  // one running sum, ascending
      float s = 0;
      for (int i = 0; i + k < N; ++i) s = s + x[i] * x[i + k];
      r[k] = s;
      continue;
    }
    // Four partial sums by the later factor's index modulo 4. At l9, in a group of eight lags starting at k0 with
    // M = N - k0, b = M rounded down to a multiple of 4: the chunk of earlier factors c = (i + k mod 4) / 4 fuses
    // when the source is 16-byte aligned, b > 12 and c < 2 floor((b - 5) / 8), or when M mod 4 != 0 and c >= b/4 - 1.
    float S[4] = {0, 0, 0, 0};
    const int k0 = k / 8 * 8, M = N - k0, b = M / 4 * 4;
    const bool inGroup = level == 6 && k < L / 8 * 8;
    for (int i = 0; i + k < N; ++i) {
      const int c = (i + k % 4) / 4;
      const bool fuse = inGroup && ((aligned && b > 12 && c < 2 * ((b - 5) / 8)) || (M % 4 != 0 && c >= b / 4 - 1));
      float& t = S[(i + k) % 4];
      t = fuse ? std::fma(x[i], x[i + k], t) : t + x[i] * x[i + k];
    }
    r[k] = (S[0] + S[1]) + (S[2] + S[3]);
  }
  return r;
}

std::vector<Complex32f> AutoComplexOracle(const std::vector<Complex32f>& x, int L, int level) {
  const int N = static_cast<int>(x.size());
  std::vector<Complex32f> r(L);
  for (int k = 0; k < L; ++k) {
    if (level <= 4) {
      float re = 0, im = 0;
      for (int i = 0; i + k < N; ++i) {
        re = re + x[i].re * x[i + k].re;
        re = re + x[i].im * x[i + k].im;
        im = im + x[i].re * x[i + k].im;
        im = im - x[i].im * x[i + k].re;
      }
      r[k] = Complex32f{re, im};
      continue;
    }
    // Eight partial sums: kind (rr, ii, ri, ir) by parity of i. l9: blocks of four lags with E >= 8 fuse the terms
    // i < 4 floor((E - 3) / 4), one fewer for the odd lags of the block.
    float S[2][4] = {};
    const int kb = k / 4 * 4, E = (N - kb) / 2 * 2;
    int fuseEnd = 0;
    if (level == 6 && k < L / 4 * 4 && E >= 8) fuseEnd = 4 * ((E - 3) / 4) - (k % 2);
    for (int i = 0; i + k < N; ++i) {
      const Complex32f a = x[i], b = x[i + k];
      const float f[4][2] = {{a.re, b.re}, {a.im, b.im}, {a.re, b.im}, {a.im, b.re}};
      for (int q = 0; q < 4; ++q) {
        float& t = S[i % 2][q];
        t = i < fuseEnd ? std::fma(f[q][0], f[q][1], t) : t + f[q][0] * f[q][1];
      }
    }
    const float rr = S[0][0] + S[1][0], ii = S[0][1] + S[1][1], ri = S[0][2] + S[1][2], ir = S[0][3] + S[1][3];
    r[k] = Complex32f{rr + ii, ri - ir};
  }
  return r;
}

uint64_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
uint64_t Bits(Complex32f v) { return Bits(v.re) << 32 | Bits(v.im); }

template <class T>
std::vector<T> OrderData(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  const float pick[] = {4096, -4096, 33554432.0f, 1e8f, -1e8f, 1, -1, 2, 3, 0.5f, 1, 1};
  std::vector<T> v(n);
  for (T& x : v) {
    const float re = pick[rng() % 12], im = pick[rng() % 12];
    x = Narrow<T>(re, im);
  }
  return v;
}

TEST_P(Corr, AutoDirectWorkedExamples) {
  const float x[4] = {4096, 1, 1, 1};
  float d[2] = {0, 77};
  ASSERT_EQ(tulsAutoCorr_32f(x, 4, d, 1), tulStsNoErr);
  EXPECT_EQ(d[0], level() >= 5 ? 16777218.0f : 16777216.0f);  // (4096^2 + 1) + (1 + 1) against a running sum
  EXPECT_EQ(d[1], 77.0f);
  const float y[3] = {1, 2, 3};
  float e[3];
  ASSERT_EQ(tulsAutoCorr_32f(y, 3, e, 3), tulStsNoErr);
  EXPECT_EQ(e[0], 14.0f);
  EXPECT_EQ(e[1], 8.0f);
  EXPECT_EQ(e[2], 3.0f);
  const Complex32f c[1] = {{3, -4}};
  Complex32f f[1];
  ASSERT_EQ(tulsAutoCorr_32fc(c, 1, f, 1), tulStsNoErr);
  EXPECT_EQ(f[0].re, 25.0f);
  EXPECT_EQ(Bits(f[0].im), 0u);
}

// Every group shape of the direct kernels (groups of eight, four and one lags, sources with every remainder modulo 4
// and 8, aligned and unaligned sources) against the step-by-step oracle of the level.
TEST_P(Corr, AutoDirectOrderAgainstStepByStepOracle) {
  struct Size {
    int n, lags;
  };
  std::vector<Size> sizes;
  for (int n = 1; n <= 20; ++n)
    for (int lags : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 17})
      if (lags <= n) sizes.push_back({n, lags});
  for (Size z : {Size{37, 30}, Size{100, 64}, Size{301, 101}, Size{599, 599}, Size{127, 127}, Size{64, 40}})
    sizes.push_back(z);
  for (const Size& z : sizes) {
    for (int offset : {0, 1}) {  // a 64-byte aligned source and one a float past it
      const std::vector<float> x = OrderData<float>(z.n, z.n * 17 + z.lags);
      std::vector<float, std::allocator<float>> mem(z.n + 32);
      float* base = mem.data();
      while (reinterpret_cast<uintptr_t>(base) % 64 != 0) ++base;
      std::copy(x.begin(), x.end(), base + offset);
      const std::vector<float> want = AutoRealOracle(x, z.lags, level(), offset == 0);
      std::vector<float> d(z.lags + 1, 77.0f);
      ASSERT_EQ(tulsAutoCorr_32f(base + offset, z.n, d.data(), z.lags), tulStsNoErr);
      for (int k = 0; k < z.lags; ++k)
        ASSERT_EQ(Bits(d[k]), Bits(want[k])) << z.n << "/" << z.lags << "+" << offset << " lag " << k;
      ASSERT_EQ(d[z.lags], 77.0f);
    }
    if (z.lags >= autoThreshold(true)) continue;  // the FFT road
    const std::vector<Complex32f> c = OrderData<Complex32f>(z.n, z.n * 29 + z.lags);
    const std::vector<Complex32f> want = AutoComplexOracle(c, z.lags, level());
    std::vector<Complex32f> d(z.lags + 1, Complex32f{77, 77});
    ASSERT_EQ(tulsAutoCorr_32fc(c.data(), z.n, d.data(), z.lags), tulStsNoErr);
    for (int k = 0; k < z.lags; ++k)
      ASSERT_EQ(Bits(d[k]), Bits(want[k])) << "32fc " << z.n << "/" << z.lags << " lag " << k;
    ASSERT_EQ(d[z.lags].re, 77.0f);
  }
}

// Complex cross-correlation rounds each product before adding it at every level: with a = 1 + 2^-12,
// conj(a + i) (a - i) has the real part fl(a a) - 1 = 2^-11 (a fused a a - 1 would give 2^-11 + 2^-24).
TEST_P(Corr, CrossComplexProductsRoundedBeforeAdding) {
  const float a = 1.0f + std::ldexp(1.0f, -12);
  const Complex32f s1[1] = {{a, 1}}, s2[1] = {{a, -1}};
  Complex32f d[1];
  ASSERT_EQ(tulsCrossCorr_32fc(s1, 1, s2, 1, d, 1, 0), tulStsNoErr);
  EXPECT_EQ(d[0].re, std::ldexp(1.0f, -11));
  EXPECT_EQ(d[0].im, -2 * a);
}

QUILLON_AT_EVERY_LEVEL(Corr);

}  // namespace
}  // namespace quillon::test
