// Linear convolution at every level: checks, the result length in 64 bits, every route (direct in one pass and in
// chunks, one FFT, overlap-save blocks) around its threshold against a double-precision direct sum, exchanged
// sources, and non-finite samples reaching only their own outputs on the direct route; the biased convolution's
// shapes against its double sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

std::vector<float> Noise(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

class Conv : public LevelTest {
 protected:
  int directLen() const { return level() == 0 ? 150 : 512; }
  int directTaps() const { return level() == 0 ? 32 : 64; }

  // Runs the convolution of a and b and compares with the double sum; the guard values after the end stay.
  void Check(const std::vector<float>& a, const std::vector<float>& b) {
    const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size()), len = la + lb - 1;
    std::vector<float> dst(len + 4, 123.0f);
    ASSERT_EQ(tulsConv_32f(a.data(), la, b.data(), lb, dst.data()), tulStsNoErr);
    double na = 0, nb = 0;
    for (float v : a) na += double{v} * v;
    for (float v : b) nb += double{v} * v;
    const double global = 1e-6 * std::log2(double(len) + 2) * std::sqrt(na * nb);
    const double eps = std::numeric_limits<float>::epsilon();
    for (int k = 0; k < len; ++k) {
      double ref = 0, mag = 0;
      for (int i = std::max(0, k - lb + 1); i <= std::min(k, la - 1); ++i) {
        ref += double{a[i]} * b[k - i];
        mag += std::fabs(double{a[i]} * b[k - i]);
      }
      ASSERT_NEAR(dst[k], ref, 2 * eps * mag * std::min(la, lb) + global) << la << "x" << lb << " k " << k;
    }
    for (int k = len; k < len + 4; ++k) ASSERT_EQ(dst[k], 123.0f) << la << "x" << lb;
  }
};

TEST_P(Conv, ChecksInOrderWriteNothing) {
  float a[2] = {1, 2}, b[2] = {3, 4}, d[3] = {9, 9, 9};
  for (int len : {0, -1, 2}) {
    EXPECT_EQ(tulsConv_32f(nullptr, len, b, 2, d), tulStsNullPtrErr);
    EXPECT_EQ(tulsConv_32f(a, 2, nullptr, len, d), tulStsNullPtrErr);
    EXPECT_EQ(tulsConv_32f(a, len, b, 2, nullptr), tulStsNullPtrErr);
  }
  EXPECT_EQ(tulsConv_32f(a, 0, b, 2, d), tulStsSizeErr);
  EXPECT_EQ(tulsConv_32f(a, 2, b, -1, d), tulStsSizeErr);
  EXPECT_EQ(tulsConv_32f(a, std::numeric_limits<int>::min(), b, 2, d), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
}

// A result longer than 2^31 - 1 values is refused before anything is read or written.
TEST_P(Conv, ResultLengthBeyondRangeIsSizeError) {
  float a[1] = {1}, b[1] = {2}, d[1] = {9};
  const int big = std::numeric_limits<int>::max();
  EXPECT_EQ(tulsConv_32f(a, big, b, 2, d), tulStsSizeErr);
  EXPECT_EQ(tulsConv_32f(a, big, b, big, d), tulStsSizeErr);
  EXPECT_EQ(tulsConv_32f(a, (1 << 30) + 1, b, 1 << 30, d), tulStsSizeErr);
  EXPECT_EQ(d[0], 9.0f);
}

TEST_P(Conv, SmallWorkedValues) {
  const float a[3] = {1, 2, 3}, b[2] = {4, 5};
  float d[4];
  ASSERT_EQ(tulsConv_32f(a, 3, b, 2, d), tulStsNoErr);
  EXPECT_EQ(d[0], 4.0f);
  EXPECT_EQ(d[1], 13.0f);
  EXPECT_EQ(d[2], 22.0f);
  EXPECT_EQ(d[3], 15.0f);
  float e[4];
  ASSERT_EQ(tulsConv_32f(b, 2, a, 3, e), tulStsNoErr);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[k], d[k]);
  const float s[1] = {-2.5f};
  float one[1];
  ASSERT_EQ(tulsConv_32f(s, 1, s, 1, one), tulStsNoErr);
  EXPECT_EQ(one[0], 6.25f);
}

// Lengths on both sides of every route threshold of the level, both orders of the sources.
TEST_P(Conv, EveryRouteAgainstDoubleSum) {
  const int D = directLen(), M = directTaps();
  struct Size {
    int n, m;
  };
  std::vector<Size> sizes = {
      {1, 1},          {7, 1},          {1, 9},           {D - M, M},       {D - M + 1, M},  {D - M, M + 1},
      {D - M + 1, M - 1}, {5000, M - 1}, {2 * M, M},     {3 * M - 1, M},   {3 * M, M},      {3 * M + 1, M},
      {4095, 3},       {4096, 5},       {4097, 70},       {8193, 1},        {9000, 100},     {20000, M},
      {700, 300},      {1000, 999},     {1000, 1000},     {M, M},
  };
  for (const Size& s : sizes) {
    if (LightSweep() && s.n * int64_t{s.m} > 2000000) continue;
    const std::vector<float> x = Noise(s.n, s.n * 31 + s.m), h = Noise(s.m, s.m * 7 + 1);
    Check(x, h);
    Check(h, x);
  }
}

// On the direct route a NaN or an infinity in one sample reaches exactly the outputs that hold its products.
TEST_P(Conv, NonFiniteSamplesStayInTheirOutputs) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Size {
    int n, m;
  };
  for (const Size& s : {Size{40, 5}, Size{directLen() + 100, directTaps() - 1}, Size{4100, 3}, Size{9, 9}}) {
    for (float bad : {nan, inf}) {
      std::vector<float> x = Noise(s.n, 3), h = Noise(s.m, 4);
      for (float& v : h) v = std::fabs(v) + 0.5f;  // no zero taps: inf * tap stays inf
      const int at = s.n / 2 + 1;
      x[at] = bad;
      const int len = s.n + s.m - 1;
      std::vector<float> d(len);
      ASSERT_EQ(tulsConv_32f(x.data(), s.n, h.data(), s.m, d.data()), tulStsNoErr);
      for (int k = 0; k < len; ++k) {
        const bool hit = k >= at && k < at + s.m;
        if (hit) {
          EXPECT_TRUE(std::isnan(bad) ? std::isnan(d[k]) : std::isinf(d[k])) << s.n << " k " << k;
        } else {
          EXPECT_TRUE(std::isfinite(d[k])) << s.n << " k " << k;
        }
      }
    }
  }
}

// Biased convolution: the signal pointer marks buffer sample `bias`; the buffer sits between NaN margins, so a
// read outside it would show in the results.
class ConvBiased : public LevelTest {
 protected:
  static constexpr int kMargin = 300;

  void Check(int len1, int len2, int dstLen, int bias) {
    const std::vector<float> a = Noise(len1, len1 * 17 + 3), buf = Noise(len2, len2 * 5 + 1);
    std::vector<float> mem(kMargin + len2 + kMargin, std::numeric_limits<float>::quiet_NaN());
    std::copy(buf.begin(), buf.end(), mem.begin() + kMargin);
    std::vector<float> dst(dstLen + 2, 123.0f);
    ASSERT_EQ(tulsConvBiased_32f(a.data(), len1, mem.data() + kMargin + bias, len2, dst.data(), dstLen, bias),
              tulStsNoErr);
    const double eps = std::numeric_limits<float>::epsilon();
    for (int n = 0; n < dstLen; ++n) {
      double ref = 0, mag = 0;
      for (int k = 0; k < len1; ++k) {
        const int64_t j = int64_t{n} + bias - k;
        if (j < 0 || j >= len2) continue;
        ref += double{a[k]} * buf[j];
        mag += std::fabs(double{a[k]} * buf[j]);
      }
      ASSERT_NEAR(dst[n], ref, 2 * eps * mag * len1) << len1 << "/" << len2 << "/" << dstLen << "/" << bias << " n "
                                                     << n;
    }
    EXPECT_EQ(dst[dstLen], 123.0f);
    EXPECT_EQ(dst[dstLen + 1], 123.0f);
  }
};

TEST_P(ConvBiased, ChecksInOrderWriteNothing) {
  float a[2] = {1, 2}, d[2] = {9, 9};
  EXPECT_EQ(tulsConvBiased_32f(nullptr, 0, a, 0, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvBiased_32f(a, 2, nullptr, 2, d, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvBiased_32f(a, 2, a, 2, nullptr, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvBiased_32f(a, 0, a, 2, d, 2, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConvBiased_32f(a, 2, a, -1, d, 2, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConvBiased_32f(a, 2, a, 2, d, 0, 0), tulStsSizeErr);
  for (float v : d) EXPECT_EQ(v, 9.0f);
}

// The usual shapes (triangular, every term in the buffer, terms cut at either end, the pointer outside the
// buffer), the long-tap and long-output cases, and shapes one value away from them.
TEST_P(ConvBiased, EveryShapeAgainstDoubleSum) {
  struct Case {
    int len1, len2, dstLen, bias;
  };
  const Case cases[] = {
      {4, 45, 41, 4},     {4, 45, 40, 4},    {11, 50, 40, 10},  {16, 56, 40, 16},  {31, 70, 40, 30},
      {31, 110, 80, 30},  {40, 40, 40, 0},   {60, 60, 60, 0},   {1, 1, 1, 0},      {44, 44, 44, 0},
      {160, 160, 160, 0}, {164, 164, 164, 0}, {42, 42, 42, 0},  {1, 20, 25, 3},    {5, 20, 30, -7},
      {5, 20, 30, -40},   {7, 30, 20, 36},   {7, 30, 20, 200},  {200, 30, 100, 10}, {64, 3000, 2000, 63},
      {9, 100, 150, 50},  {3, 2, 8, 0},      {33, 250, 240, 33},
  };
  for (const Case& c : cases) Check(c.len1, c.len2, c.dstLen, c.bias);
}

// A bias however far from the buffer leaves outputs without terms: zeros, and nothing read.
TEST_P(ConvBiased, FarBiasGivesZeros) {
  const float a[3] = {1, 2, 3}, x[4] = {1, 1, 1, 1};
  for (int bias : {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 2,
                   std::numeric_limits<int>::min(), -100000}) {
    float d[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(tulsConvBiased_32f(a, 3, x, 4, d, 4, bias), tulStsNoErr);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d[k], 0.0f) << bias;
    EXPECT_EQ(d[4], 9.0f);
  }
}

QUILLON_AT_EVERY_LEVEL(Conv);
QUILLON_AT_EVERY_LEVEL(ConvBiased);

}  // namespace
}  // namespace quillon::test
