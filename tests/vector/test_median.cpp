// Median filter at every level: statuses and their order, the worked examples, a brute-force oracle over lengths,
// masks, types and start offsets with guard elements, in place against out of place, integer extremes, NaN windows
// and the failures of the window buffer and of the temporary of the 32s route.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"
#include "support/sweep.h"

#define QUILLON_LEVEL_DECLS "vector/median/median_kernels.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

StatusCode Median(const uint8_t* s, uint8_t* d, int n, int m) { return tulsFilterMedian_8u(s, d, n, m); }
StatusCode Median(const int16_t* s, int16_t* d, int n, int m) { return tulsFilterMedian_16s(s, d, n, m); }
StatusCode Median(const int32_t* s, int32_t* d, int n, int m) { return tulsFilterMedian_32s(s, d, n, m); }
StatusCode Median(const float* s, float* d, int n, int m) { return tulsFilterMedian_32f(s, d, n, m); }
StatusCode MedianI(uint8_t* v, int n, int m) { return tulsFilterMedian_8u_I(v, n, m); }
StatusCode MedianI(int16_t* v, int n, int m) { return tulsFilterMedian_16s_I(v, n, m); }
StatusCode MedianI(int32_t* v, int n, int m) { return tulsFilterMedian_32s_I(v, n, m); }
StatusCode MedianI(float* v, int n, int m) { return tulsFilterMedian_32f_I(v, n, m); }

// The element of rank h of each window of the extended input.
template <class T>
std::vector<T> Oracle(const std::vector<T>& x, int mask) {
  const int b = (mask & 1) ? mask : mask - 1, h = b / 2, n = static_cast<int>(x.size());
  std::vector<T> y(x);
  if (b == 1 || n < 3) return y;
  std::vector<T> w(static_cast<std::size_t>(b));
  for (int t = 0; t < n; ++t) {
    for (int k = -h; k <= h; ++k) w[static_cast<std::size_t>(k + h)] = x[static_cast<std::size_t>(std::clamp(t + k, 0, n - 1))];
    std::nth_element(w.begin(), w.begin() + h, w.end());
    y[static_cast<std::size_t>(t)] = w[static_cast<std::size_t>(h)];
  }
  return y;
}

template <class T>
std::vector<T> Random(int n, std::mt19937& rng) {
  std::vector<T> v(static_cast<std::size_t>(n));
  for (T& x : v) {
    const uint32_t r = rng();
    if constexpr (std::is_floating_point_v<T>) {
      x = static_cast<float>(static_cast<int>(r % 41) - 20) * 0.25f;  // many repeats, negatives, zeros
    } else if (r % 9 == 0) {
      x = (r & 16) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
      x = static_cast<T>(rng());
    }
  }
  return v;
}

constexpr int kGuard = 4;

// Out of place and in place at a start offset, with guard elements, against the oracle.
template <class T>
void CheckAgainstOracle(int n, int mask, int offset, std::mt19937& rng) {
  const std::vector<T> x = Random<T>(n, rng);
  const std::vector<T> want = Oracle(x, mask);
  const T guard = static_cast<T>(77);
  std::vector<T> dst(static_cast<std::size_t>(n + offset + 2 * kGuard), guard), io(dst);
  T* d = dst.data() + kGuard + offset;
  T* v = io.data() + kGuard + offset;
  std::copy(x.begin(), x.end(), v);
  const StatusCode st = (mask & 1) ? tulStsNoErr : tulStsEvenMedianMaskSize;
  ASSERT_EQ(Median(x.data(), d, n, mask), st);
  ASSERT_EQ(MedianI(v, n, mask), st);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(d[i], want[static_cast<std::size_t>(i)]) << "n=" << n << " mask=" << mask << " i=" << i;
    ASSERT_EQ(v[i], want[static_cast<std::size_t>(i)]) << "in place n=" << n << " mask=" << mask << " i=" << i;
  }
  for (std::size_t i = 0; i < kGuard + static_cast<std::size_t>(offset); ++i) {
    ASSERT_EQ(dst[i], guard);
    ASSERT_EQ(io[i], guard);
  }
  for (std::size_t i = dst.size() - kGuard; i < dst.size(); ++i) {
    ASSERT_EQ(dst[i], guard);
    ASSERT_EQ(io[i], guard);
  }
}

class MedianFilter : public LevelTest {};

TEST_P(MedianFilter, MatchesOracle) {
  std::mt19937 rng(11);
  const int stride = SweepStride(7);
  for (int n = 3; n <= 70; n += (n < 12 ? 1 : stride))
    for (int mask : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 31, 64}) {
      CheckAgainstOracle<uint8_t>(n, mask, n % 3, rng);
      CheckAgainstOracle<int16_t>(n, mask, 1 + 2 * (n % 2), rng);  // odd element offsets
      CheckAgainstOracle<int32_t>(n, mask, n % 2, rng);
      CheckAgainstOracle<float>(n, mask, n % 4, rng);
    }
  // Long vectors: several blocks of outputs, the carry between blocks and the last partial block.
  for (int mask : {3, 5, 7, 9, 11, 101})
    for (int n : {1000, 1025}) {
      CheckAgainstOracle<uint8_t>(n, mask, 3, rng);
      CheckAgainstOracle<int16_t>(n, mask, 0, rng);
      CheckAgainstOracle<int32_t>(n, mask, 1, rng);
      CheckAgainstOracle<float>(n, mask, 1, rng);
    }
}

TEST_P(MedianFilter, WorkedExamples) {
  struct Case {
    std::vector<float> x;
    int mask;
    std::vector<float> y;
    StatusCode st;
  };
  const std::vector<Case> cases = {
      {{5, 1, 4, 2, 8, 7, 3}, 3, {5, 4, 2, 4, 7, 7, 3}, tulStsNoErr},
      {{5, 1, 4, 2, 8, 7, 3}, 5, {5, 4, 4, 4, 4, 3, 3}, tulStsNoErr},
      {{5, 1, 4, 2, 8, 7, 3}, 7, {5, 5, 5, 4, 3, 3, 3}, tulStsNoErr},
      {{3, 1, 2, 5}, 4, {3, 2, 2, 5}, tulStsEvenMedianMaskSize},
      {{9, 0, 4}, 9, {9, 4, 4}, tulStsNoErr},
      {{10, 200, 30, 40, 250, 60, 70, 80, 90, 100, 110, 120, 5},
       11,
       {10, 30, 40, 60, 70, 80, 90, 80, 80, 80, 70, 70, 5},
       tulStsNoErr},
  };
  for (const Case& c : cases) {
    std::vector<float> f = c.x;
    ASSERT_EQ(tulsFilterMedian_32f_I(f.data(), static_cast<int>(f.size()), c.mask), c.st);
    EXPECT_EQ(f, c.y) << "mask " << c.mask;
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<int32_t> in(c.x.begin(), c.x.end()), out(in.size());
      const int n = static_cast<int>(in.size());
      StatusCode st;
      std::vector<int32_t> got;
      if (kind == 0) {
        std::vector<uint8_t> a(in.begin(), in.end()), o(a.size());
        st = tulsFilterMedian_8u(a.data(), o.data(), n, c.mask);
        got.assign(o.begin(), o.end());
      } else if (kind == 1) {
        std::vector<int16_t> a(in.begin(), in.end()), o(a.size());
        st = tulsFilterMedian_16s(a.data(), o.data(), n, c.mask);
        got.assign(o.begin(), o.end());
      } else {
        st = tulsFilterMedian_32s(in.data(), out.data(), n, c.mask);
        got = out;
      }
      EXPECT_EQ(st, c.st);
      EXPECT_EQ(got, std::vector<int32_t>(c.y.begin(), c.y.end())) << "kind " << kind << " mask " << c.mask;
    }
  }
  // 8u orders unsigned (200 above 100), 16s signed.
  uint8_t u[3] = {200, 100, 250};
  ASSERT_EQ(tulsFilterMedian_8u_I(u, 3, 3), tulStsNoErr);
  EXPECT_EQ(u[1], 200);
  int16_t s[3] = {-200, 100, -300};
  ASSERT_EQ(tulsFilterMedian_16s_I(s, 3, 3), tulStsNoErr);
  EXPECT_EQ(s[1], -200);
}

TEST_P(MedianFilter, StatusesInOrder) {
  float a[8] = {4, 1, 3, 2, 9, 0, 5, 6}, d[8];
  struct Case {
    const float* s;
    float* dst;
    int len, mask;
    StatusCode want;
  };
  const Case cases[] = {
      {nullptr, d, 0, 3, tulStsNullPtrErr},   {a, nullptr, 4, 3, tulStsNullPtrErr}, {a, d, 0, 3, tulStsSizeErr},
      {a, d, 4, 0, tulStsSizeErr},            {a, d, -1, -1, tulStsSizeErr},         {a, d, 1, 3, tulStsNoErr},
      {a, d, 2, 4, tulStsEvenMedianMaskSize}, {a, d, 8, 1, tulStsNoErr},             {a, d, 8, 2, tulStsEvenMedianMaskSize},
      {a, d, 8, INT32_MAX, tulStsMemAllocErr}, {a, d, 4, INT32_MAX - 1, tulStsMemAllocErr},
  };
  for (const Case& c : cases) {
    for (float& x : d) x = -1.0f;
    EXPECT_EQ(tulsFilterMedian_32f(c.s, c.dst, c.len, c.mask), c.want) << c.len << " " << c.mask;
    if (c.want == tulStsNoErr || c.want == tulStsEvenMedianMaskSize) {
      // Nothing to filter: the destination is the exact copy.
      for (int i = 0; i < c.len; ++i) EXPECT_EQ(d[i], a[i]);
    }
    if (c.want == tulStsNullPtrErr || c.want == tulStsSizeErr) {
      for (float x : d) EXPECT_EQ(x, -1.0f);
    }
    std::vector<float> v(a, a + 8);
    const StatusCode in = tulsFilterMedian_32f_I(c.s && c.dst ? v.data() : nullptr, c.len, c.mask);
    EXPECT_EQ(in, c.want);
    if (in < 0 || c.len < 3 || c.mask <= 2) {
      EXPECT_EQ(v, std::vector<float>(a, a + 8));
    }
  }
  // The same buffer failure for the other types, vector unchanged.
  std::vector<uint8_t> u(8, 3);
  u[2] = 9;
  EXPECT_EQ(tulsFilterMedian_8u_I(u.data(), 8, INT32_MAX), tulStsMemAllocErr);
  EXPECT_EQ(u[2], 9);
  std::vector<int32_t> w(8, 3);
  w[2] = 9;
  EXPECT_EQ(tulsFilterMedian_32s_I(w.data(), 8, INT32_MAX), tulStsMemAllocErr);
  EXPECT_EQ(w[2], 9);
}

// The 32s route of the vector levels takes its temporary of len doubles before it looks at mask or length: a
// length whose temporary exceeds 2^31 - 1 bytes fails with -9, even with mask 1, and nothing is read or written.
TEST_P(MedianFilter, Route32sTemporaryFailure) {
  if (level() == 0) GTEST_SKIP() << "mx filters 32s without a temporary";
  int32_t small[4] = {1, 2, 3, 4}, out[4] = {0, 0, 0, 0};
  const int huge = (1 << 28) + 1;
  for (int mask : {1, 3, 10}) {
    EXPECT_EQ(tulsFilterMedian_32s_I(small, huge, mask), tulStsMemAllocErr);
    EXPECT_EQ(tulsFilterMedian_32s(small, out, huge, mask), tulStsMemAllocErr);
  }
  EXPECT_EQ(small[1], 2);
  EXPECT_EQ(out[1], 0);
}

TEST_P(MedianFilter, Extremes32s) {
  for (int mask : {3, 9, 10, 11, 12}) {
    std::vector<int32_t> x = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0,
                              INT32_MAX, -1,        1,         INT32_MIN, INT32_MAX, 7,         INT32_MIN};
    const std::vector<int32_t> want = Oracle(x, mask);
    ASSERT_EQ(tulsFilterMedian_32s_I(x.data(), static_cast<int>(x.size()), mask),
              (mask & 1) ? tulStsNoErr : tulStsEvenMedianMaskSize);
    EXPECT_EQ(x, want) << mask;
  }
}

// True when the window of position t (ends repeated) holds no NaN.
bool NanFree(const std::vector<float>& x, int t, int mask) {
  const int h = ((mask & 1) ? mask : mask - 1) / 2, n = static_cast<int>(x.size());
  for (int k = -h; k <= h; ++k)
    if (std::isnan(x[static_cast<std::size_t>(std::clamp(t + k, 0, n - 1))])) return false;
  return true;
}

// Windows holding NaNs: every output is bit for bit one of its window's values, and every window without a NaN
// gives its true median, also after NaNs have passed through the sorted window of the long masks (which must not
// stay out of order once they have left). The outgoing value is found by its bits, so the filter stays within
// its buffers (checked by the sanitizers).
TEST_P(MedianFilter, NanFreeWindowsExactAfterNans) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float payload = F(0xFFC00077u);  // a negative NaN with a payload
  std::mt19937 rng(5);
  for (int pattern = 0; pattern < 3; ++pattern) {
    std::vector<float> src(240);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>((i * 37) % 23) - 11.0f;
    if (pattern == 0) {
      for (std::size_t i = 5; i < 40; i += 7) src[i] = nan;
      src[0] = nan;
    } else if (pattern == 1) {
      for (std::size_t i = 60; i < 70; ++i) src[i] = (i & 1) ? nan : payload;  // a run of NaNs in the middle
      src[239] = nan;
    } else {
      for (float& v : src)
        if (rng() % 13 == 0) v = (rng() & 1) ? nan : payload;
    }
    for (int mask : {3, 5, 7, 9, 10, 11, 13, 31, 64}) {
      std::vector<float> x = src, d(src.size());
      const int n = static_cast<int>(x.size());
      ASSERT_EQ(tulsFilterMedian_32f(src.data(), d.data(), n, mask), (mask & 1) ? tulStsNoErr : tulStsEvenMedianMaskSize);
      ASSERT_EQ(tulsFilterMedian_32f_I(x.data(), n, mask), (mask & 1) ? tulStsNoErr : tulStsEvenMedianMaskSize);
      const std::vector<float> want = Oracle(src, mask);
      const int h = ((mask & 1) ? mask : mask - 1) / 2;
      for (int t = 0; t < n; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        EXPECT_EQ(Bits(x[i]), Bits(d[i])) << "in place differs, mask " << mask << " t=" << t;
        bool inWindow = false;
        for (int k = -h; k <= h; ++k) inWindow |= Bits(x[i]) == Bits(src[static_cast<std::size_t>(std::clamp(t + k, 0, n - 1))]);
        EXPECT_TRUE(inWindow) << "pattern " << pattern << " mask " << mask << " t=" << t;
        if (NanFree(src, t, mask)) {
          EXPECT_EQ(x[i], want[i]) << "pattern " << pattern << " mask " << mask << " t=" << t;
        }
      }
    }
  }
}

// Zeros of both signs: every output compares equal to the true median and carries the bits of one of its
// window's values (which zero comes out of a window of mixed zeros is the filter's choice).
TEST_P(MedianFilter, SignedZerosGiveTheMedian) {
  std::mt19937 rng(9);
  for (int n : {3, 4, 5, 17, 100}) {
    std::vector<float> src(static_cast<std::size_t>(n));
    for (float& v : src) {
      const uint32_t r = rng() % 5;
      v = r == 0 ? -0.0f : r == 1 ? 0.0f : r == 2 ? 1.0f : r == 3 ? -1.0f : ((rng() & 1) ? -0.0f : 0.0f);
    }
    for (int mask : {3, 5, 7, 9, 11, 13}) {
      std::vector<float> x = src;
      ASSERT_EQ(tulsFilterMedian_32f_I(x.data(), n, mask), tulStsNoErr);
      const std::vector<float> want = Oracle(src, mask);
      const int h = mask / 2;
      for (int t = 0; t < n; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        EXPECT_EQ(x[i], want[i]) << "n=" << n << " mask " << mask << " t=" << t;
        bool inWindow = false;
        for (int k = -h; k <= h; ++k) inWindow |= Bits(x[i]) == Bits(src[static_cast<std::size_t>(std::clamp(t + k, 0, n - 1))]);
        EXPECT_TRUE(inWindow) << "n=" << n << " mask " << mask << " t=" << t;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(MedianFilter);

// The window sort: NaNs keep their places, each stretch between them is sorted, -0.0 before +0.0 stays before it,
// payloads move bit for bit; counts below 2 change nothing.
TEST(MedianSort, NanFixedStableStretches) {
  const auto sort32 = QUILLON_PER_LEVEL(ownsMedianSort_32f);
  const auto sort64 = QUILLON_PER_LEVEL(ownsMedianSort_64f);
  const float nan = F(0x7FC00123u);
  for (int level : SupportedLevels()) {
    std::vector<float> w = {3.0f, -0.0f, 1.0f, 0.0f, nan, 5.0f, -2.0f, 0.0f, -0.0f, nan, 9.0f, 8.0f};
    sort32[level](w.data(), static_cast<int>(w.size()));
    const std::vector<uint32_t> want = {Bits(-0.0f), Bits(0.0f), Bits(1.0f),  Bits(3.0f),
                                        0x7FC00123u, Bits(-2.0f), Bits(0.0f), Bits(-0.0f),
                                        Bits(5.0f),  0x7FC00123u, Bits(8.0f), Bits(9.0f)};
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(Bits(w[i]), want[i]) << "level " << level << " i=" << i;
    std::vector<double> d = {2.0, -0.0, 0.0, -1.0, std::nan(""), 1.0, 0.5};
    sort64[level](d.data(), static_cast<int>(d.size()));
    EXPECT_EQ(d[0], -1.0);
    EXPECT_TRUE(std::signbit(d[1]) && d[1] == 0.0);
    EXPECT_TRUE(!std::signbit(d[2]) && d[2] == 0.0);
    EXPECT_EQ(d[3], 2.0);
    EXPECT_TRUE(std::isnan(d[4]));
    EXPECT_EQ(d[5], 0.5);
    float one[2] = {2.0f, 1.0f};
    sort32[level](one, 1);
    sort32[level](one, 0);
    sort32[level](one, -5);
    EXPECT_EQ(one[0], 2.0f);
  }
}

}  // namespace
}  // namespace quillon::test
