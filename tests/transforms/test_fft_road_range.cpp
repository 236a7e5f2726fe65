// The range of the FFT roads at every level: where the documented rule keeps the results finite they are, and the
// documented examples beyond it give inf or NaN where the direct sums are finite (convolution, correlation, DCT).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class FftRoadRange : public LevelTest {};

int NonFinite(const std::vector<float>& v) {
  int n = 0;
  for (float x : v) n += !std::isfinite(x);
  return n;
}

std::vector<float> Noise(int n, unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = scale * g(rng);
  return v;
}

std::vector<float> Signs(int n, unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = rng() & 1 ? scale : -scale;
  return v;
}

// Convolution of +-A with unit noise, 32768 samples each (N = 65536): A = 1e32 passes the rule and nearly every
// output is inf or NaN at m7 to l9, A = 1e33 every output at every level; A = 1e24 keeps N * sum|a| * sum|b| below
// FLT_MAX and every output is finite.
TEST_P(FftRoadRange, Convolution) {
  const int n = 32768;
  const std::vector<float> b = Noise(n, 7, 1.0f);
  std::vector<float> y(2 * n - 1);
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e32f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  if (level() != 0) {
    EXPECT_GT(NonFinite(y), 65000);  // mx's transforms order their sums otherwise
  }
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e33f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 2 * n - 1);
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e24f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
}

// Cross-correlation of a constant 1e34 against 1e-30 times noise: the first spectrum passes FLT_MAX and every
// lag is non-finite (the true lags lie below 1e7). The documented n = 2^19 in the plain build; 2^15 with 1e35
// (the same rule) in the light one.
TEST_P(FftRoadRange, CrossCorrelation) {
  const int n = LightSweep() ? 1 << 15 : 1 << 19;
  const float big = LightSweep() ? 1e35f : 1e34f;
  const std::vector<float> a(n, big), b = Noise(n, 11, 1e-30f);
  std::vector<float> y(4096);
  ASSERT_EQ(tulsCrossCorr_32f(a.data(), n, b.data(), n, y.data(), 4096, 0), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 4096);
  // Inside the rule: 1e20 against the same noise, every lag finite and small.
  const std::vector<float> c(n, 1e20f);
  ASSERT_EQ(tulsCrossCorr_32f(c.data(), n, b.data(), n, y.data(), 4096, 0), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
  for (float v : y) EXPECT_LT(std::fabs(v), 1.0f);
}

// Autocorrelation of 65536 samples of 1e16: the power spectrum reaches 4.3e41, every lag non-finite; 1e12 keeps
// N * (sum|x|)^2 below FLT_MAX.
TEST_P(FftRoadRange, Autocorrelation) {
  const int n = 65536, lags = 2048;
  std::vector<float> y(lags);
  ASSERT_EQ(tulsAutoCorr_32f(std::vector<float>(n, 1e16f).data(), n, y.data(), lags), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), lags);
  ASSERT_EQ(tulsAutoCorr_32f(std::vector<float>(n, 1e12f).data(), n, y.data(), lags), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
  EXPECT_NEAR(y[0], 65536 * 1e24, 65536 * 1e24 * 1e-4);
  EXPECT_NEAR(y[lags - 1], (65536 - lags + 1) * 1e24, 65536 * 1e24 * 1e-4);
}

// The forward DCT of 65536 samples of 1e36 times noise: outputs beyond FLT_MAX * sqrt(2/N) cannot be formed;
// 1e33 times noise keeps sum|x| below FLT_MAX.
TEST_P(FftRoadRange, Dct) {
  const int n = 65536;
  DCTSpec_32f* spec = nullptr;
  ASSERT_EQ(tulsDCTFwdInitAlloc_32f(&spec, n, ComputeHintDefault), tulStsNoErr);
  std::vector<float> y(n);
  ASSERT_EQ(tulsDCTFwd_32f(Noise(n, 5, 1e36f).data(), y.data(), spec, nullptr), tulStsNoErr);
  EXPECT_GT(NonFinite(y), 20000);
  ASSERT_EQ(tulsDCTFwd_32f(Noise(n, 5, 1e33f).data(), y.data(), spec, nullptr), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
  tulsDCTFwdFree_32f(spec);
}

QUILLON_AT_EVERY_LEVEL(FftRoadRange);

}  // namespace
}  // namespace quillon::test
