// Goertzel evaluation at every level: checks and their order, the worked values of each level class (mx in
// double, m7 to e9 in single with the real-sample bias, l9 fused), every length mod 4 against a long-double DFT,
// bit-equal levels m7 to e9, and the two-frequency form against the one-frequency form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

constexpr float kUntouched = -4242.0f;

uint32_t B(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

// The single-precision bias as it enters the real forms of the vector levels.
float Bias() {
  const uint32_t bits = 0x33D6BF95u;
  float b;
  std::memcpy(&b, &bits, 4);
  return b;
}

// X(f) = sum x[n] e^(-j 2 pi f n) in long double; with `biased`, the imaginary bias of the real forms of the vector
// levels on every position of an even length and every position but 0 of an odd one.
std::complex<long double> Dft(const std::vector<std::complex<float>>& x, float f, bool biased) {
  std::complex<long double> sum = 0;
  const long double w = -2 * 3.141592653589793238462643383279503L * f;
  for (std::size_t n = 0; n < x.size(); ++n) {
    std::complex<long double> v(x[n].real(), x[n].imag());
    if (biased && !(x.size() % 2 == 1 && n == 0)) v += std::complex<long double>(0, Bias());
    sum += v * std::polar(1.0L, w * static_cast<long double>(n));
  }
  return sum;
}

class Goertzel : public LevelTest {
 protected:
  // 0: mx, 1: m7 to e9, 2: l9.
  int cls() const { return level() == 0 ? 0 : level() == 6 ? 2 : 1; }
};

// The bias term of the real forms at m7 to l9: j beta D(f), D(f) the sum of e^(-j w n) over the biased positions
// (all of an even length, all but 0 of an odd one), in closed form.
std::complex<long double> BiasTerm(int len, float f) {
  const long double w = -2 * 3.141592653589793238462643383279503L * f;
  const int first = len % 2 == 1 ? 1 : 0, count = len - first;
  std::complex<long double> d;
  const std::complex<long double> z = std::polar(1.0L, w);
  if (std::abs(z - 1.0L) < 1e-15L) {
    d = static_cast<long double>(count);
  } else {
    d = std::polar(1.0L, w * first) * (1.0L - std::polar(1.0L, w * count)) / (1.0L - z);
  }
  return std::complex<long double>(0, Bias()) * d;
}

struct BiasRow {
  const char* what;
  int len;
  float f;
  int tone;        // 0: zeros; 1: cos(2 pi tf n) of amplitude `amp`
  float tf, amp;
  float re, im;    // the documented result at m7 to l9 for zero rows (NaN: not given)
};

// The bias's size rule at every level: m7 to l9 give X(f) + j beta D(f) (|D| <= min(len, 1/|sin(pi f)|)) within
// the float recurrence's rounding, mx and the complex forms give X(f) within double rounding.
TEST_P(Goertzel, BiasFollowsItsSizeRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const BiasRow rows[] = {
      {"1000 zeros at 0", 1000, 0.0f, 0, 0, 0, 0.0f, 1.0e-4f},
      {"10^6 zeros at 0", 1000000, 0.0f, 0, 0, 0, 0.0f, 0.1f},
      {"2 zeros at 0.25", 2, 0.25f, 0, 0, 0, 1e-7f, 1e-7f},
      {"999 zeros at 0.1", 999, 0.1f, 0, 0, 0, nan, nan},
      {"205-sample tone 2^-20 at 697/8000", 205, 697.0f / 8000, 1, 697.0f / 8000, 0x1p-20f, nan, nan},
      {"10^6-sample tone at bin 100000", 1000000, 0.1f, 1, 0.1f, 1.0f, nan, nan},
  };
  const bool biased = level() != 0;
  // The rows' data and exact DFT values, formed once for every level.
  struct Data {
    std::vector<float> x;
    long double sumAbs = 0;
    std::complex<long double> X;
  };
  static std::vector<Data> data;
  if (data.empty()) {
    for (const BiasRow& r : rows) {
      Data d;
      d.x.assign(r.len, 0.0f);
      std::vector<std::complex<float>> xc(r.len);
      for (int n = 0; n < r.len; ++n) {
        if (r.tone) d.x[n] = static_cast<float>(r.amp * std::cos(2 * 3.141592653589793 * double{r.tf} * n));
        xc[n] = d.x[n];
        d.sumAbs += std::fabs(d.x[n]);
      }
      if (r.tone) d.X = Dft(xc, r.f, false);
      data.push_back(std::move(d));
    }
  }
  for (size_t row = 0; row < std::size(rows); ++row) {
    const BiasRow& r = rows[row];
    const std::vector<float>& x = data[row].x;
    const long double sumAbs = data[row].sumAbs;
    const std::complex<long double> X = data[row].X;
    const std::complex<long double> bias = BiasTerm(r.len, r.f);
    ASSERT_LE(std::abs(bias), Bias() * std::min<long double>(r.len, 1 / std::fabs(std::sin(3.14159265358979L * r.f)))
                                  * (1 + 1e-6L) + 1e-30L);
    Complex32f v{}, v2[2] = {};
    ASSERT_EQ(tulsGoertz_32f(x.data(), r.len, &v, r.f), tulStsNoErr);
    const float two[2] = {r.f, 0.5f};
    ASSERT_EQ(tulsGoertzTwo_32f(x.data(), r.len, v2, two), tulStsNoErr);
    // Float recurrence: about len/4 steps (len/2 for two frequencies) of three roundings on sums of at most
    // sum|x| + len*beta; mx: the double recurrence and one rounding to float.
    const std::complex<long double> want = biased ? X + bias : X;
    const long double mass = sumAbs + (biased ? r.len * Bias() : 0);
    const long double u = 0x1p-24L;
    const long double tol1 = biased ? 3 * (r.len / 4.0L + 16) * u * mass : u * std::abs(X) + 4 * r.len * 0x1p-53L * mass;
    const long double tol2 = biased ? 3 * (r.len / 2.0L + 16) * u * mass : tol1;
    const std::complex<long double> got(v.re, v.im), got2(v2[0].re, v2[0].im);
    EXPECT_LE(std::abs(got - want), tol1 + 1e-40L) << r.what << ": (" << v.re << ", " << v.im << ")";
    EXPECT_LE(std::abs(got2 - want), tol2 + 1e-40L) << r.what << " (two frequencies)";
    if (!std::isnan(r.re)) {
      EXPECT_NEAR(v.re, biased ? r.re : 0.0f, std::fabs(r.re) * 0.02 + 1e-12) << r.what;
      EXPECT_NEAR(v.im, biased ? r.im : 0.0f, std::fabs(r.im) * 0.02 + 1e-12) << r.what;
    }
    if (r.tone) {
      const double rel = static_cast<double>(std::abs(got - X) / std::abs(X));
      if (r.len == 205) {
        // The bias (|D| = 2.4 here) is 0.25% of this tone's DFT value; mx is within 3e-8.
        if (biased) {
          EXPECT_NEAR(rel, 0.0025, 0.0002) << r.what;
        } else {
          EXPECT_LT(rel, 3e-8) << r.what;
        }
      } else if (biased) {
        // The float recurrence over 10^6 samples: 3.3e-3 to 3.6e-3 relative (the bias is 6e-13 of it).
        EXPECT_GT(rel, 3e-3) << r.what;
        EXPECT_LT(rel, 3.8e-3) << r.what;
      } else {
        EXPECT_LT(rel, 1e-7) << r.what;
      }
    }
    // The complex forms carry no bias at any level: zeros give zeros.
    if (!r.tone) {
      std::vector<Complex32f> z(r.len, Complex32f{0, 0});
      Complex32f c{1, 1};
      ASSERT_EQ(tulsGoertz_32fc(z.data(), r.len, &c, r.f), tulStsNoErr);
      EXPECT_EQ(c.re, 0.0f);
      EXPECT_EQ(c.im, 0.0f);
    }
  }
}

TEST_P(Goertzel, ChecksInOrderWriteNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  float x[4] = {1, 2, 3, 4};
  Complex32f cx[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  for (float f : {1.0f, -0.5f, -1.0f, inf, -inf, nan, 1.5f}) {
    Complex32f v[2] = {{kUntouched, kUntouched}, {kUntouched, kUntouched}};
    EXPECT_EQ(tulsGoertz_32f(x, 4, v, f), tulStsRelFreqErr) << f;
    EXPECT_EQ(tulsGoertz_32fc(cx, 4, v, f), tulStsRelFreqErr) << f;
    const float first[2] = {f, 0.25f}, second[2] = {0.25f, f};
    EXPECT_EQ(tulsGoertzTwo_32f(x, 4, v, first), tulStsRelFreqErr) << f;
    EXPECT_EQ(tulsGoertzTwo_32fc(cx, 4, v, second), tulStsRelFreqErr) << f;
    EXPECT_EQ(tulsGoertz_32f(x, 0, v, f), tulStsSizeErr);
    EXPECT_EQ(tulsGoertz_32f(nullptr, 0, v, f), tulStsNullPtrErr);
    EXPECT_EQ(tulsGoertzTwo_32f(x, 0, v, first), tulStsSizeErr);
    EXPECT_EQ(tulsGoertzTwo_32fc(cx, 0, v, nullptr), tulStsNullPtrErr);
    for (const Complex32f& c : v) EXPECT_TRUE(c.re == kUntouched && c.im == kUntouched);
  }
  Complex32f v[2];
  EXPECT_EQ(tulsGoertz_32f(x, 4, nullptr, 0.1f), tulStsNullPtrErr);
  EXPECT_EQ(tulsGoertzTwo_32f(x, 4, nullptr, x), tulStsNullPtrErr);
  EXPECT_EQ(tulsGoertz_32fc(cx, -1, v, 0.1f), tulStsSizeErr);
  for (float f : {0.99999994f, -0.0f, 0.0f}) {
    EXPECT_EQ(tulsGoertz_32f(x, 4, v, f), tulStsNoErr) << f;
    const float two[2] = {f, f};
    EXPECT_EQ(tulsGoertzTwo_32fc(cx, 4, v, two), tulStsNoErr) << f;
  }
}

TEST_P(Goertzel, WorkedValuesPerLevelClass) {
  const float x4[5] = {1, 2, 3, 4, 5};
  const bool vec = cls() > 0;
  Complex32f v[2];
  auto expect = [](Complex32f got, float re, float im, const char* what) {
    EXPECT_FLOAT_EQ(got.re, re) << what;
    if (im == 0.0f)
      EXPECT_NEAR(got.im, 0.0f, 1e-6f) << what;
    else
      EXPECT_FLOAT_EQ(got.im, im) << what;
  };
  for (float f : {0.0f, 0.3f, 0.77f}) {
    ASSERT_EQ(tulsGoertz_32f(x4 + 2, 1, v, f), tulStsNoErr);
    EXPECT_EQ(B(v[0].re), B(3.0f));
    EXPECT_EQ(v[0].im, 0.0f);
    const Complex32f c{-1.5f, 2.5f};
    ASSERT_EQ(tulsGoertz_32fc(&c, 1, v, f), tulStsNoErr);
    EXPECT_EQ(B(v[0].re), B(-1.5f));
    EXPECT_EQ(B(v[0].im), B(2.5f));
  }
  ASSERT_EQ(tulsGoertz_32f(x4, 4, v, 0.25f), tulStsNoErr);
  expect(v[0], -2.0f, 2.0f, "1..4 at 0.25");
  ASSERT_EQ(tulsGoertz_32f(x4, 4, v, 0.0f), tulStsNoErr);
  EXPECT_EQ(v[0].re, 10.0f);
  EXPECT_EQ(v[0].im, vec ? 4.00000005e-07f : 0.0f);
  ASSERT_EQ(tulsGoertz_32f(x4, 5, v, 0.0f), tulStsNoErr);
  EXPECT_EQ(v[0].re, 15.0f);
  EXPECT_EQ(v[0].im, vec ? 4.00000005e-07f : 0.0f);
  const std::vector<float> ones(1000, 1.0f), zeros(8, 0.0f);
  ASSERT_EQ(tulsGoertz_32f(ones.data(), 1000, v, 0.0f), tulStsNoErr);
  EXPECT_EQ(v[0].re, 1000.0f);
  EXPECT_EQ(v[0].im, vec ? 0.000100000238f : 0.0f);
  ASSERT_EQ(tulsGoertz_32f(zeros.data(), 8, v, 0.1f), tulStsNoErr);
  EXPECT_EQ(v[0].re, vec ? 1.53884173e-07f : 0.0f);
  EXPECT_EQ(v[0].im, vec ? -1.11803402e-07f : 0.0f);
  const Complex32f c3[3] = {{1, 2}, {3, 4}, {5, 6}};
  ASSERT_EQ(tulsGoertz_32fc(c3, 3, v, 0.0f), tulStsNoErr);
  EXPECT_EQ(v[0].re, 9.0f);
  EXPECT_EQ(v[0].im, 12.0f);

  // Two frequencies.
  const float f025[2] = {0.0f, 0.25f}, f05[2] = {0.0f, 0.5f}, f00[2] = {0.0f, 0.0f}, f10[2] = {0.1f, 0.0f};
  ASSERT_EQ(tulsGoertzTwo_32f(x4, 4, v, f025), tulStsNoErr);
  EXPECT_EQ(v[0].re, 10.0f);
  EXPECT_EQ(v[0].im, vec ? 4.00000005e-07f : 0.0f);
  expect(v[1], -2.0f, 2.0f, "two: 1..4 at 0.25");
  ASSERT_EQ(tulsGoertzTwo_32f(x4, 5, v, f05), tulStsNoErr);
  EXPECT_EQ(v[0].re, 15.0f);
  EXPECT_EQ(v[0].im, vec ? 4.00000005e-07f : 0.0f);
  EXPECT_EQ(v[1].re, 3.0f);
  EXPECT_EQ(v[1].im, vec ? 0.0f : 1.46957612e-15f);
  ASSERT_EQ(tulsGoertzTwo_32f(ones.data(), 1000, v, f00), tulStsNoErr);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(v[k].re, 1000.0f);
    EXPECT_EQ(v[k].im, vec ? 0.0001000005f : 0.0f);
  }
  ASSERT_EQ(tulsGoertzTwo_32f(zeros.data(), 8, v, f10), tulStsNoErr);
  EXPECT_EQ(v[0].re, vec ? 1.53884173e-07f : 0.0f);
  EXPECT_EQ(v[0].im, cls() == 0 ? 0.0f : cls() == 1 ? -1.11803402e-07f : -1.11803388e-07f);
  EXPECT_EQ(v[1].re, 0.0f);
  EXPECT_EQ(v[1].im, vec ? 8.00000009e-07f : 0.0f);
}

// Every length mod 4 (and mod 2) against the DFT, real and complex, one and two frequencies.
TEST_P(Goertzel, MatchLongDoubleDft) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<int> lengths;
  for (int n = 1; n <= 24; ++n) lengths.push_back(n);
  for (int n : {255, 256, 1001, 1002, 4099}) lengths.push_back(n);
  for (int n : lengths)
    for (float f : {0.0f, 0.125f, 0.3f, 0.5f, 0.9f}) {
      std::vector<std::complex<float>> cx(static_cast<std::size_t>(n));
      std::vector<float> re(cx.size());
      for (std::size_t i = 0; i < cx.size(); ++i) {
        cx[i] = {u(rng), u(rng)};
        re[i] = cx[i].real();
      }
      std::vector<std::complex<float>> rx(cx.size());
      for (std::size_t i = 0; i < cx.size(); ++i) rx[i] = {re[i], 0.0f};
      const double tol = 2e-6 * n + 1e-6;
      const float two[2] = {f, 0.0625f};
      Complex32f v[2];
      for (int complex = 0; complex < 2; ++complex) {
        const auto& x = complex ? cx : rx;
        const bool biased = !complex && cls() > 0;
        ASSERT_EQ(complex ? tulsGoertz_32fc(reinterpret_cast<const Complex32f*>(cx.data()), n, v, f)
                          : tulsGoertz_32f(re.data(), n, v, f),
                  tulStsNoErr);
        const std::complex<long double> want = Dft(x, f, biased);
        EXPECT_NEAR(v[0].re, static_cast<double>(want.real()), tol) << n << " " << f << " " << complex;
        EXPECT_NEAR(v[0].im, static_cast<double>(want.imag()), tol) << n << " " << f << " " << complex;
        ASSERT_EQ(complex ? tulsGoertzTwo_32fc(reinterpret_cast<const Complex32f*>(cx.data()), n, v, two)
                          : tulsGoertzTwo_32f(re.data(), n, v, two),
                  tulStsNoErr);
        for (int k = 0; k < 2; ++k) {
          const std::complex<long double> w2 = Dft(x, two[k], biased);
          EXPECT_NEAR(v[k].re, static_cast<double>(w2.real()), tol) << n << " two " << k;
          EXPECT_NEAR(v[k].im, static_cast<double>(w2.imag()), tol) << n << " two " << k;
        }
      }
    }
}

// The single-precision evaluation of the vector levels written out step by step: four partial sums over blocks of
// four samples from the end, advanced by e^(-j 4w), then combined for len mod 4 = 0 or 1; l9 with fused
// multiply-adds. Each level must give these bits.
struct Steps {
  bool fused;
  float c[5], s[5];
  Steps(float f, bool fusedLevel) : fused(fusedLevel) {
    const double w = static_cast<double>(f) * 6.283185307179586;
    const double C = std::cos(w), S = std::sin(w);
    double c2, c3, s3, c4;
    if (fused) {
      c2 = std::fma(C + C, C, -1.0);
      c3 = std::fma(C, 4.0 * C, -3.0) * C;
      s3 = std::fma(-S, 4.0 * S, 3.0) * S;
      c4 = std::fma(c2 + c2, c2, -1.0);
    } else {
      c2 = C * (C + C) - 1.0;
      c3 = ((4.0 * C) * C - 3.0) * C;
      s3 = (3.0 - (4.0 * S) * S) * S;
      c4 = ((c2 + c2) * c2) - 1.0;
    }
    const double s2 = (C + C) * S, s4 = (c2 + c2) * s2;
    const double cd[5] = {1.0, C, c2, c3, c4}, sd[5] = {0.0, S, s2, s3, s4};
    for (int k = 0; k < 5; ++k) {
      c[k] = static_cast<float>(cd[k]);
      s[k] = static_cast<float>(sd[k]);
    }
  }
  std::complex<float> Step(std::complex<float> p, std::complex<float> u) const {
    const float pr = p.real(), pi = p.imag();
    if (fused)
      return {std::fmaf(pi, s[4], std::fmaf(pr, c[4], u.real())), std::fmaf(pr, -s[4], std::fmaf(pi, c[4], u.imag()))};
    const float a = pr * c[4], b = pi * s[4], d = pi * c[4], e = pr * s[4];
    return {(a + u.real()) + b, (d + u.imag()) - e};
  }
  std::complex<float> Rot(int k, std::complex<float> p) const {
    if (k == 0) return p;
    const float pr = p.real(), pi = p.imag(), ps = pi * s[k], qs = pr * s[k];
    if (fused) return {std::fmaf(pr, c[k], ps), std::fmaf(pi, c[k], -qs)};
    const float a = pr * c[k], d = pi * c[k];
    return {a + ps, d - qs};
  }
  static std::complex<float> Add(std::complex<float> a, std::complex<float> b) {
    return {a.real() + b.real(), a.imag() + b.imag()};
  }
  // len mod 4 = 0 or 1; u(n) the sample's input, h0 the first sample without bias.
  std::complex<float> Eval(const std::vector<std::complex<float>>& u, std::complex<float> h0) const {
    std::complex<float> p[4] = {};
    std::size_t i = u.size();
    for (; i >= 4; i -= 4)
      for (int k = 0; k < 4; ++k) p[k] = Step(p[k], u[i - 4 + static_cast<std::size_t>(k)]);
    if (u.size() % 4 == 0) return Add(Add(p[0], Rot(2, p[2])), Add(Rot(1, p[1]), Rot(3, p[3])));
    return Add(Add(Add(Rot(1, p[0]), Rot(3, p[2])), Add(Rot(2, p[1]), Rot(4, p[3]))), h0);
  }
};

TEST_P(Goertzel, VectorLevelsFollowTheSteps) {
  if (cls() == 0) GTEST_SKIP() << "mx evaluates in double";
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int n : {1, 4, 5, 8, 9, 12, 13, 64, 65, 1000, 1001, 4096})
    for (float f : {0.0f, 0.01f, 0.25f, 0.3f, 0.77f, 0.99999994f}) {
      std::vector<std::complex<float>> cx(static_cast<std::size_t>(n)), biased(cx.size());
      std::vector<float> re(cx.size());
      for (std::size_t i = 0; i < cx.size(); ++i) {
        cx[i] = {u(rng), u(rng)};
        re[i] = cx[i].imag();
        biased[i] = {re[i], Bias()};
      }
      const Steps steps(f, cls() == 2);
      Complex32f v;
      ASSERT_EQ(tulsGoertz_32fc(reinterpret_cast<const Complex32f*>(cx.data()), n, &v, f), tulStsNoErr);
      const std::complex<float> wc = steps.Eval(cx, cx[0]);
      EXPECT_EQ(B(v.re), B(wc.real())) << n << " " << f;
      EXPECT_EQ(B(v.im), B(wc.imag())) << n << " " << f;
      ASSERT_EQ(tulsGoertz_32f(re.data(), n, &v, f), tulStsNoErr);
      const std::complex<float> wr = steps.Eval(biased, {re[0], 0.0f});
      EXPECT_EQ(B(v.re), B(wr.real())) << n << " " << f;
      EXPECT_EQ(B(v.im), B(wr.imag())) << n << " " << f;
    }
}

// At mx the two-frequency form gives each frequency the bits of the one-frequency form.
TEST(GoertzelLevels, TwoAtMxEqualsOne) {
  frame::SetLevelForTesting(0);
  std::vector<float> x(77);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) + 0.1f;
  const float f[2] = {0.2f, 0.71f};
  Complex32f two[2], one;
  ASSERT_EQ(tulsGoertzTwo_32f(x.data(), 77, two, f), tulStsNoErr);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(tulsGoertz_32f(x.data(), 77, &one, f[k]), tulStsNoErr);
    EXPECT_EQ(B(two[k].re), B(one.re));
    EXPECT_EQ(B(two[k].im), B(one.im));
  }
  frame::SetLevelForTesting(frame::DetectedLevel());
}

QUILLON_AT_EVERY_LEVEL(Goertzel);

// m7, u8, n8, y8 and e9 perform the same operations: identical bits.
TEST(GoertzelLevels, M7ToE9Identical) {
  std::vector<int> levels;
  for (int l : SupportedLevels())
    if (l >= 1 && l <= 5) levels.push_back(l);
  if (levels.size() < 2) GTEST_SKIP();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(2 * 203);
  for (float& v : x) v = u(rng);
  const float two[2] = {0.17f, 0.6f};
  std::vector<uint32_t> first;
  for (int l : levels) {
    frame::SetLevelForTesting(l);
    std::vector<uint32_t> bits;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 200, 201, 202, 203}) {
      Complex32f v[2];
      tulsGoertz_32f(x.data(), n, v, 0.17f);
      bits.insert(bits.end(), {B(v[0].re), B(v[0].im)});
      tulsGoertz_32fc(reinterpret_cast<const Complex32f*>(x.data()), n, v, 0.17f);
      bits.insert(bits.end(), {B(v[0].re), B(v[0].im)});
      tulsGoertzTwo_32f(x.data(), n, v, two);
      bits.insert(bits.end(), {B(v[0].re), B(v[0].im), B(v[1].re), B(v[1].im)});
      tulsGoertzTwo_32fc(reinterpret_cast<const Complex32f*>(x.data()), n, v, two);
      bits.insert(bits.end(), {B(v[0].re), B(v[0].im), B(v[1].re), B(v[1].im)});
    }
    if (first.empty())
      first = bits;
    else
      EXPECT_EQ(bits, first) << "level " << l;
  }
  frame::SetLevelForTesting(frame::DetectedLevel());
}

}  // namespace
}  // namespace quillon::test
