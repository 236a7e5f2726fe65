// Linear convolution at every level: checks, the result length in 64 bits, every route (direct in one pass and in
// chunks, one FFT, overlap-save blocks) around its threshold against a double-precision direct sum, exchanged
// sources, and non-finite samples reaching only their own outputs on the direct route; the biased convolution's
// shapes against its double sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/bits.h"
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

// Transforms of orders 17 to 19 on the single-transform route: the call that builds a kept spec, a later call that
// reuses it (orders up to 18) and calls that build their own (19) give the same bits, and sampled outputs match the
// double sum.
TEST_P(Conv, LargeOrdersRepeatBitForBit) {
  for (int order : {17, 18, 19}) {
    if (LightSweep() && order > 17) continue;
    const int n = (1 << (order - 1)) + 3, m = (1 << (order - 2)) + 5, len = n + m - 1;  // 2^(order-1) < len <= 2^order
    const std::vector<float> x = Noise(n, order), h = Noise(m, order + 100);
    std::vector<float> first(len), again(len);
    ASSERT_EQ(tulsConv_32f(x.data(), n, h.data(), m, first.data()), tulStsNoErr);
    ASSERT_EQ(tulsConv_32f(x.data(), n, h.data(), m, again.data()), tulStsNoErr);
    ASSERT_EQ(std::memcmp(first.data(), again.data(), sizeof(float) * len), 0) << order;
    for (int k : {0, 1, m - 1, m, n / 2, n - 1, n, len - 2, len - 1}) {
      double ref = 0, mag = 0;
      for (int i = std::max(0, k - m + 1); i <= std::min(k, n - 1); ++i) {
        ref += double{x[i]} * h[k - i];
        mag += std::fabs(double{x[i]} * h[k - i]);
      }
      ASSERT_NEAR(first[k], ref, 1e-5 * std::sqrt(double(m)) + 1e-6 * mag) << order << " k " << k;
    }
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

// The direct route's order of additions, written step by step from the two forms of the levels. x is the longer
// source (n samples), h the shorter (m taps); float arithmetic, every product rounded before it is added.

// mx to y8: the destination cleared, then dst[s + i + j] = h[i] x[s + j] + dst[s + i + j] for every tap i (outer
// loop) and sample j of the chunk (inner loop), the chunks of 4096 samples taken in order once n >= 4096.
std::vector<float> AccumulatingOracle(const std::vector<float>& x, const std::vector<float>& h) {
  const int n = static_cast<int>(x.size()), m = static_cast<int>(h.size());
  std::vector<float> dst(n + m - 1, 0.0f);
  const int chunk = n >= 4096 ? 4096 : n;
  for (int s = 0; s < n; s += chunk) {
    const int c = std::min(chunk, n - s);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < c; ++j) dst[s + i + j] = h[i] * x[s + j] + dst[s + i + j];
    }
  }
  return dst;
}

// e9 and l9: the order table of the head, body and tail kernels. Group order: the q-th position visited is
// 4 floor(q / 4) + (0, 2, 1, 3)[q mod 4], positions outside the sum's range left out.
std::vector<float> WritingOracle(const std::vector<float>& x, const std::vector<float>& h) {
  const int n = static_cast<int>(x.size()), m = static_cast<int>(h.size());
  std::vector<float> dst(n + m - 1);
  auto grouped = [](int count) {  // positions 0 .. count - 1 in group order
    std::vector<int> v;
    for (int q = 0; q < count + 4; ++q) {
      const int p = 4 * (q / 4) + (q % 4 == 1 ? 2 : q % 4 == 2 ? 1 : q % 4);
      if (p < count) v.push_back(p);
    }
    return v;
  };
  const std::vector<int> firstSeven = {0, 2, 1, 3, 4, 5, 6};
  const int c = m - 1, cb = n - m + 1;
  for (int k = 0; k < c; ++k) {  // head
    float s = 0;
    if (k >= c % 8) {
      for (int i : grouped(k + 1)) s = s + h[i] * x[k - i];
    } else {
      for (int j : firstSeven)
        if (j <= k) s = s + h[k - j] * x[j];
    }
    dst[k] = s;
  }
  for (int k = 0; k < cb; ++k) {  // body
    float s = 0;
    const int f = 4 * (m / 4);
    if (k < 4 * (cb / 4)) {
      for (int t : grouped(f)) s = s + h[m - 1 - t] * x[k + t];
      for (int t = f; t < m; ++t) s = s + h[m - 1 - t] * x[k + t];
    } else {
      for (int t = 0; t < m; ++t) s = s + h[m - 1 - t] * x[k + t];
    }
    dst[m - 1 + k] = s;
  }
  for (int j = 0; j < c; ++j) {  // tail
    float s = 0;
    if (j < c - c % 8) {
      for (int u : grouped(m - 1 - j)) s = s + h[m - 1 - u] * x[n + j - m + 1 + u];
    } else {
      for (int v : firstSeven)
        if (v <= m - 2 - j) s = s + h[j + 1 + v] * x[n - 1 - v];
    }
    dst[n + j] = s;
  }
  return dst;
}

// Samples whose sums show the order: 1e8 and 2^25 beside small integers (each partial sum rounds differently
// under another order), with a few plain fractions.
std::vector<float> OrderData(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  const float pick[] = {1e8f, -1e8f, 33554432.0f, -33554432.0f, 1, -1, 2, 3, -3, 0.5f, 1, 1};
  std::vector<float> v(n);
  for (float& x : v) x = pick[rng() % (sizeof pick / sizeof pick[0])];
  return v;
}

TEST_P(Conv, DirectOrderWorkedExamples) {
  struct Case {
    std::vector<float> a, b, want;
    int fromLevel, toLevel;
  };
  const std::vector<Case> cases = {
      // Ascending taps: dst[4] = ((1e8 + 1) - 1e8) - 1.
      {{0, -1, -1e8f, 1, 1e8f}, {1, 1, 1, 1}, {0, -1, -1e8f - 1, -1e8f, -1, 0, 1e8f, 1e8f}, 0, 4},
      // The writing form: head last step, body group order, tail last step.
      {{1e8f, 1, -1e8f, 1, 0, 0, 0}, {1, 1, 1, 1}, {1e8f, 1e8f, 1, 2, -1e8f, -1e8f, 1, 0, 0, 0}, 5, 6},
      // n = m = 4: the body's one value takes t ascending.
      {{1e8f, 1, -1e8f, 1}, {1, 1, 1, 1}, {1e8f, 1e8f, 1, 1, -1e8f, -1e8f, 1}, 5, 6},
  };
  for (const Case& c : cases) {
    if (level() < c.fromLevel || level() > c.toLevel) continue;
    std::vector<float> d(c.want.size(), 77.0f);
    ASSERT_EQ(tulsConv_32f(c.a.data(), static_cast<int>(c.a.size()), c.b.data(), static_cast<int>(c.b.size()),
                           d.data()),
              tulStsNoErr);
    for (size_t k = 0; k < d.size(); ++k) EXPECT_EQ(d[k], c.want[k]) << "k " << k;
  }
}

// Every block shape of the direct kernels (head and tail counts 0 to 17 and beyond, body counts 1 to 31 and long,
// the chunked form around 4096 samples) against the oracle of the level's form, bit for bit, at unaligned addresses.
TEST_P(Conv, DirectOrderAgainstStepByStepOracle) {
  struct Size {
    int n, m;
  };
  std::vector<Size> sizes;
  for (int m = 1; m <= 19; ++m)
    for (int n : {m, m + 1, m + 2, m + 3, m + 4, m + 7, m + 8, m + 15, m + 16, m + 30, m + 33, 100})
      if (n >= m) sizes.push_back({n, m});
  for (Size z : {Size{40, 33}, Size{100, 63}, Size{256, 256}, Size{300, 200}, Size{511, 1}, Size{4095, 63},
                 Size{4096, 63}, Size{4097, 63}, Size{4100, 5}, Size{9000, 40}, Size{12289, 2}})
    sizes.push_back(z);
  const bool writing = level() >= 5;
  for (const Size& z : sizes) {
    if (z.n + z.m - 1 >= directLen() && z.m >= directTaps()) continue;  // the FFT route
    const std::vector<float> x = OrderData(z.n, z.n * 131 + z.m), h = OrderData(z.m, z.m * 7 + 3);
    const std::vector<float> want = writing ? WritingOracle(x, h) : AccumulatingOracle(x, h);
    // One float past a 16-byte boundary for the sources and the destination.
    std::vector<float> xs(z.n + 1), hs(z.m + 1), d(want.size() + 2, 55.0f);
    std::copy(x.begin(), x.end(), xs.begin() + 1);
    std::copy(h.begin(), h.end(), hs.begin() + 1);
    for (int swap = 0; swap < 2; ++swap) {
      if (swap == 1 && z.n == z.m) continue;  // equal lengths: the first source is the longer one
      const float* a = swap ? hs.data() + 1 : xs.data() + 1;
      const float* b = swap ? xs.data() + 1 : hs.data() + 1;
      ASSERT_EQ(tulsConv_32f(a, swap ? z.m : z.n, b, swap ? z.n : z.m, d.data() + 1), tulStsNoErr);
      for (size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(Bits(d[k + 1]), Bits(want[k])) << z.n << "x" << z.m << " k " << k << " " << d[k + 1] << " "
                                                 << want[k];
      ASSERT_EQ(d[0], 55.0f);
      ASSERT_EQ(d[want.size() + 1], 55.0f);
    }
  }
}

// e9 and l9 add the same rounded products in the same order: equal bits on random finite data.
TEST_P(Conv, DirectE9EqualsL9) {
  if (level() != 6) GTEST_SKIP() << "runs at l9";
  struct Size {
    int n, m;
  };
  for (const Size& z : {Size{300, 20}, Size{256, 256}, Size{5000, 63}, Size{37, 9}, Size{260, 130}}) {
    const std::vector<float> x = Noise(z.n, z.n + 5), h = Noise(z.m, z.m + 9);
    std::vector<float> d9(z.n + z.m - 1), d6(z.n + z.m - 1);
    ASSERT_EQ(tulsConv_32f(x.data(), z.n, h.data(), z.m, d6.data()), tulStsNoErr);
    frame::SetLevelForTesting(5);
    const StatusCode st = tulsConv_32f(x.data(), z.n, h.data(), z.m, d9.data());
    frame::SetLevelForTesting(6);
    ASSERT_EQ(st, tulStsNoErr);
    for (size_t k = 0; k < d6.size(); ++k) ASSERT_EQ(Bits(d6[k]), Bits(d9[k])) << z.n << "x" << z.m << " k " << k;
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

// The worked examples: a running sum from the highest tap down (mx-n8, length 5 is not a multiple of 4) and the
// pairwise grouping of the triangular kernels (m7-l9).
TEST_P(ConvBiased, WorkedExamples) {
  const float big = 33554432.0f;  // 2^25
  const float a5[5] = {1, 1, 1, 1, 1}, b5[5] = {-big, big, -1, -big, 1};
  float d[5];
  ASSERT_EQ(tulsConvBiased_32f(a5, 5, b5, 5, d, 5, 0), tulStsNoErr);
  if (level() <= 3) {
    EXPECT_EQ(d[2], -1.0f);
  }
  const float a4[4] = {1, 1, 1, 1}, b4[4] = {1, big, 1, -big};
  ASSERT_EQ(tulsConvBiased_32f(a4, 4, b4, 4, d, 4, 0), tulStsNoErr);
  EXPECT_EQ(d[3], 0.0f);
}

// Step-by-step oracles of the triangular and in-range kernels, written from their tables and blocks, against
// data with 2^25 beside small integers, bit for bit.
std::vector<float> Mixed25(int n, uint32_t seed) {
  static const float pick[] = {33554432.0f, -33554432.0f, 16777216.0f, 1, -1, 3, -5, 2, 0.5f, -3};
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = pick[rng() % 10];
  return v;
}
float Sum(float a, float b) {
  volatile float r = a + b;
  return r;
}
float Prod(float a, float b) {
  volatile float r = a * b;
  return r;
}
float Fma3(float a, float b, float c) { return std::fma(a, b, c); }

// m7-y8 triangular kernel: window table W[v] = x[v - 3 .. v] (zeros before x[0]), tap table T[s] = a[L + 3 - s].
std::vector<float> TriangleSseOracle(const std::vector<float>& a, const std::vector<float>& x) {
  const int L = static_cast<int>(a.size());
  auto W = [&](int v, int l) { const int i = v - 3 + l; return i < 0 ? 0.0f : x[i]; };
  auto T = [&](int s) { return a[L + 3 - s]; };
  std::vector<float> d(L);
  for (int p = 0; p < L; p += 4)
    for (int l = 0; l < 4; ++l) {
      float acc = Sum(Sum(Prod(W(0, l), a[p + 3]), Prod(W(1, l), a[p + 2])),
                      Sum(Prod(W(2, l), a[p + 1]), Prod(W(3, l), a[p])));
      for (int r = 0, q = L - p + 4; p >= 8 && r <= p - 8; r += 4)
        acc = Sum(Sum(acc, Sum(Prod(W(r + 4, l), T(q + r)), Prod(W(r + 5, l), T(q + r + 1)))),
                  Sum(Prod(W(r + 6, l), T(q + r + 2)), Prod(W(r + 7, l), T(q + r + 3))));
      if (p >= 4)
        acc = Sum(Sum(acc, Sum(Prod(W(p, l), T(L)), Prod(W(p + 1, l), T(L + 1)))),
                  Sum(Prod(W(p + 2, l), T(L + 2)), Prod(W(p + 3, l), T(L + 3))));
      d[p + l] = acc;
    }
  return d;
}

// e9/l9 triangular kernel: window m of block j is x[8j - 7 + m ..] (zeros before x[0]).
std::vector<float> TriangleAvxOracle(const std::vector<float>& a, const std::vector<float>& x, bool l9) {
  const int L = static_cast<int>(a.size());
  auto xz = [&](int i) { return i < 0 ? 0.0f : x[i]; };
  std::vector<float> d(L);
  const int s = L % 8 == 4 ? 4 : 0;
  if (s == 4)
    for (int l = 0; l < 4; ++l) {
      auto u = [&](int k) { return Prod(a[k], xz(l - k)); };
      d[l] = l9 ? Sum(Fma3(a[3], xz(l - 3), u(2)), Fma3(a[1], xz(l - 1), u(0))) : Sum(Sum(u(3), u(2)), Sum(u(1), u(0)));
    }
  for (int j = 0; s + 8 * j < L && !(L == 4); ++j)
    for (int l = 0; l < 8; ++l) {
      const int o = s + 8 * j + l, t0 = s + 8 * j;
      auto win0 = [&](int m) { return xz(-7 + m + l); };  // window m of block 0
      auto pk = [&](int k) { return Prod(a[t0 + k], win0(7 - k)); };
      float acc = l9 ? Sum(Sum(Fma3(a[t0 + 3], win0(4), pk(1)), Fma3(a[t0 + 2], win0(5), pk(0))),
                           Sum(Fma3(a[t0 + 7], win0(0), pk(5)), Fma3(a[t0 + 6], win0(1), pk(4))))
                     : Sum(Sum(Sum(pk(7), pk(6)), Sum(pk(5), pk(4))), Sum(Sum(pk(3), pk(2)), Sum(pk(1), pk(0))));
      auto group = [&](int c, int blk) {
        auto win = [&](int m) { return x[8 * blk - 7 + m + l]; };
        auto q = [&](int m) { return Prod(a[c - m], win(m)); };
        acc = l9 ? Sum(Sum(Sum(Sum(acc, q(6)), q(4)), Fma3(a[c - 5], win(5), q(7))),
                       Sum(Fma3(a[c], win(0), q(2)), Fma3(a[c - 1], win(1), q(3))))
                 : Sum(Sum(acc, Sum(Sum(q(0), q(1)), Sum(q(2), q(3)))), Sum(Sum(q(4), q(5)), Sum(q(6), q(7))));
      };
      for (int g = 0; g <= j - 2; ++g) group(s + 8 * (j - g) - 1, g + 1);
      if (j >= 1) group(s + 7, j);
      if (s == 4) {
        auto u = [&](int m) { return Prod(a[3 - m], x[o - 3 + m]); };
        acc = l9 ? Sum(Fma3(a[3], x[o - 3], Fma3(a[2], x[o - 2], Fma3(a[1], x[o - 1], u(3)))), acc)
                 : Sum(acc, Sum(Sum(u(0), u(1)), Sum(u(3), u(2))));
      }
      d[o] = acc;
    }
  return d;
}

// Inline loop (mx-n8): eight partial sums over whole groups of eight taps, chained, then the rest from the top.
float InlineOracle(const float* a, const float* x, int n, int t) {
  float s[8] = {};
  for (int j = 0; j < t / 8; ++j)
    for (int i = 0; i < 8; ++i) s[i] = Sum(s[i], Prod(a[8 * j + i], x[n - 8 * j - i]));
  float S = s[0];
  for (int i = 1; i < 8; ++i) S = Sum(S, s[i]);
  for (int k = t - 1; k >= t / 8 * 8; --k) S = Sum(S, Prod(a[k], x[n - k]));
  return S;
}

TEST_P(ConvBiased, TriangularOrderAgainstOracle) {
  for (int L : {4, 8, 12, 16, 20, 28, 44, 64, 160, 5, 42, 164}) {
    const std::vector<float> a = Mixed25(L, L * 3 + 1), x = Mixed25(L, L * 7 + 2);
    std::vector<float> d(L);
    ASSERT_EQ(tulsConvBiased_32f(a.data(), L, x.data(), L, d.data(), L, 0), tulStsNoErr);
    std::vector<float> want(L);
    const bool kernel = level() >= 1 && L % 4 == 0 && L <= 160;
    if (kernel && level() >= 5) want = TriangleAvxOracle(a, x, level() == 6);
    else if (kernel) want = TriangleSseOracle(a, x);
    else if (level() <= 3)
      for (int n = 0; n < L; ++n) want[n] = InlineOracle(a.data(), x.data(), n, n + 1);
    else
      continue;  // the vector inline loops of y8-l9 group their sums in their own way
    for (int n = 0; n < L; ++n) ASSERT_EQ(Bits(d[n]), Bits(want[n])) << "L " << L << " n " << n;
  }
}

// In-range kernels (general path): u8-y8 four accumulators over the taps from the highest down, then the rest into
// the first; e9/l9 four partial sums over the window offsets then the rest from the lowest remaining offset; mx/m7
// the inline loop. Blocks only (the tails group their sums freely).
TEST_P(ConvBiased, InRangeOrderAgainstOracle) {
  struct Case { int lenA, count; };
  for (const Case c : {Case{8, 16}, Case{9, 21}, Case{6, 13}, Case{13, 24}, Case{3, 40}, Case{22, 37}}) {
    const std::vector<float> a = Mixed25(c.lenA, c.lenA + 5);
    const std::vector<float> buf = Mixed25(c.lenA - 1 + c.count, c.count + 9);
    const float* x = buf.data() + (c.lenA - 1);
    std::vector<float> d(c.count);
    ASSERT_EQ(tulsConvBiased_32f(a.data(), c.lenA, x, int(buf.size()), d.data(), c.count, c.lenA - 1), tulStsNoErr);
    const int r = c.lenA % 4;
    for (int n = 0; n < c.count; ++n) {
      float want;
      if (level() <= 1) {
        want = InlineOracle(a.data(), x, n, c.lenA);
      } else if (level() <= 4) {
        const int m = (c.lenA % 4 == 0 && c.count % 4 == 0) ? c.count - 1 : c.count;
        if (n >= m - m % 4) continue;
        float S[4] = {};
        for (int i = 0; i < c.lenA - r; i += 4)
          for (int j = 0; j < 4; ++j) S[j] = Sum(S[j], Prod(x[n - (c.lenA - 1 - i - j)], a[c.lenA - 1 - i - j]));
        for (int k = r - 1; k >= 0; --k) S[0] = Sum(S[0], Prod(x[n - k], a[k]));
        want = Sum(Sum(S[3], S[2]), Sum(S[1], S[0]));
      } else {
        const int N = (c.count % 4 == 0 && c.lenA % 4 == 0) ? c.count - 4 : c.count - c.count % 4;
        if (n >= N) continue;
        const float* w = x - (c.lenA - 1);
        float S[4] = {};
        for (int t = 0; t < c.lenA - r; t += 4)
          for (int i = 0; i < 4; ++i) S[i] = Sum(S[i], Prod(a[c.lenA - 1 - t - i], w[n + t + i]));
        want = Sum(Sum(S[0], S[1]), Sum(S[2], S[3]));
        for (int k = r - 1; k >= 0; --k) want = Sum(want, Prod(a[k], w[n + c.lenA - 1 - k]));
      }
      ASSERT_EQ(Bits(d[n]), Bits(want)) << c.lenA << "/" << c.count << " n " << n;
    }
  }
}

// Calls with terms outside the buffer: one running sum per output over its taps in turn, at every level.
TEST_P(ConvBiased, RangeCheckedOneRunningSum) {
  for (int bias : {-3, 2, 7}) {
    const int len1 = 13, len2 = 40, dstLen = 45;
    const std::vector<float> a = Mixed25(len1, 11 + bias), buf = Mixed25(len2, 29 + bias);
    std::vector<float> mem(kMargin + len2 + kMargin, std::numeric_limits<float>::quiet_NaN());
    std::copy(buf.begin(), buf.end(), mem.begin() + kMargin);
    std::vector<float> d(dstLen);
    ASSERT_EQ(tulsConvBiased_32f(a.data(), len1, mem.data() + kMargin + bias, len2, d.data(), dstLen, bias),
              tulStsNoErr);
    for (int n = 0; n < dstLen; ++n) {
      float want = 0;
      for (int k = 0; k < len1; ++k)
        if (n + bias - k >= 0 && n + bias - k < len2) want = Sum(want, Prod(a[k], buf[n + bias - k]));
      ASSERT_EQ(Bits(d[n]), Bits(want)) << bias << " n " << n;
    }
  }
}

// A non-finite tap of a triangular call reaches only the outputs that hold it (n >= k), whatever the path.
TEST_P(ConvBiased, TriangularNonFiniteTapStaysInItsOutputs) {
  for (int L : {16, 20, 42}) {
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
      std::vector<float> a = Mixed25(L, 3), x = Mixed25(L, 4);
      for (float& v : x) v = std::fabs(v) + 1;
      const int k = L - 5;
      a[k] = bad;
      std::vector<float> d(L);
      ASSERT_EQ(tulsConvBiased_32f(a.data(), L, x.data(), L, d.data(), L, 0), tulStsNoErr);
      for (int n = 0; n < L; ++n) EXPECT_EQ(std::isfinite(d[n]), n < k) << L << " n " << n;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Conv);
QUILLON_AT_EVERY_LEVEL(ConvBiased);

}  // namespace
}  // namespace quillon::test
