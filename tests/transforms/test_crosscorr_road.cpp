// Which road a cross-correlation takes, at every level and for both data types, on both sides of the rule the
// reference states: with D the lags of the window that lie in the support (the others are written as zeros first),
// S and G the shorter and longer length, the quotient (float)S * (float)D / (float)G computed in single precision
// and truncated; above 383 (32fc: 255) the FFT road, otherwise the direct road. The road shows in the data: one NaN
// in the shorter source reaches only its own lags on the direct road, and every lag of the window on the FFT road
// (one transform pair or overlap-save blocks, whose spectra all carry it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"
#include "transforms_testing.h"

namespace quillon::test {
namespace {

using namespace xforms;

template <class T>
StatusCode CrossCall(const T* a, int la, const T* b, int lb, T* d, int ld, int lag) {
  if constexpr (sizeof(T) == 4) return tulsCrossCorr_32f(a, la, b, lb, d, ld, lag);
  else return tulsCrossCorr_32fc(a, la, b, lb, d, ld, lag);
}

// The rule as the reference states it.
template <class T>
bool FftByRule(int64_t la, int64_t lb, int64_t lowLag, int64_t dstLen) {
  const int64_t lo = std::max(lowLag, 1 - la), hi = std::min(lowLag + dstLen - 1, lb - 1);
  const int64_t d = hi - lo + 1;
  if (d <= 0) return false;
  const float s = static_cast<float>(std::min(la, lb)), g = static_cast<float>(std::max(la, lb));
  const float q = s * static_cast<float>(d) / g;
  return static_cast<int64_t>(q) > (sizeof(T) == 8 ? 255 : 383);
}

// Runs the call with a NaN in the shorter source, placed where the window's first or last lag in the support does
// not hold it; returns whether the call took the FFT road (every lag of the window NaN). Lags outside the support
// must be zeros, and on the direct road exactly the lags that hold the NaN are NaN.
template <class T>
bool TookFft(int la, int lb, int lowLag, int dstLen, const std::string& what) {
  std::vector<T> a = MixedOf<T>(la, 11 + la), b = MixedOf<T>(lb, 13 + lb);
  const int64_t lo = std::max<int64_t>(lowLag, 1 - la), hi = std::min<int64_t>(int64_t{lowLag} + dstLen - 1, lb - 1);
  // Lag L holds a[p] when 0 <= p + L < lb, b[q] when 0 <= q - L < la.
  const bool inA = la <= lb;
  const int s = inA ? la : lb;
  auto holds = [&](int64_t p, int64_t L) {
    const int64_t j = inA ? p + L : p - L;
    return j >= 0 && j < (inA ? lb : la);
  };
  int64_t p = 0;
  if (holds(0, lo) && holds(0, hi)) p = s - 1;
  EXPECT_FALSE(holds(p, lo) && holds(p, hi)) << what << ": no lag of the window tells the roads apart";
  (inA ? a : b)[p] = T{};
  PartsOf(&(inA ? a : b)[p])[0] = kNaN;
  std::vector<T> d(dstLen);
  EXPECT_EQ(CrossCall(a.data(), la, b.data(), lb, d.data(), dstLen, lowLag), tulStsNoErr) << what;
  int64_t nan = 0, wrongDirect = 0;
  for (int64_t o = 0; o < dstLen; ++o) {
    const int64_t L = int64_t{lowLag} + o;
    const float* v = PartsOf(&d[o]);
    if (L < lo || L > hi) {
      for (int q = 0; q < kParts<T>; ++q) EXPECT_EQ(v[q], 0.0f) << what << ": lag " << L << " outside the support";
      continue;
    }
    const bool isNan = std::isnan(v[0]);
    nan += isNan;
    if (isNan != holds(p, L)) ++wrongDirect;
  }
  const bool fft = nan == hi - lo + 1;
  if (!fft) {
    EXPECT_EQ(wrongDirect, 0) << what << ": the direct road's lags do not follow their own products";
  }
  return fft;
}

template <class T>
void Check(int la, int lb, int lowLag, int dstLen) {
  const std::string what = std::string(sizeof(T) == 4 ? "CrossCorr_32f " : "CrossCorr_32fc ") + std::to_string(la) +
                           " x " + std::to_string(lb) + ", lowLag " + std::to_string(lowLag) + ", dstLen " +
                           std::to_string(dstLen);
  EXPECT_EQ(TookFft<T>(la, lb, lowLag, dstLen, what), FftByRule<T>(la, lb, lowLag, dstLen)) << what;
}

// The window of D lags from the start of the support, and the same lags with zeros before and after them (the
// light sweep: the first alone).
template <class T>
void Windows(int la, int lb, int d) {
  Check<T>(la, lb, 1 - la, d);
  if (LightSweep()) return;
  Check<T>(la, lb, 1 - la - 37, d + 37);
  Check<T>(la, lb, lb - d, d + 5);  // the last d lags, then zeros
}

// For S x G (both orders), every D about the first count that the rule sends to the FFT.
template <class T>
void AboutTheBoundary(int s, int g) {
  const int m = s + g - 1;
  int first = -1;
  for (int d = 1; d <= m && first < 0; ++d)
    if (FftByRule<T>(s, g, 1 - s, d)) first = d;
  if (first < 0) return;
  for (int d = std::max(1, first - (LightSweep() ? 1 : 2)); d <= std::min(m, LightSweep() ? first : first + 1); ++d) {
    Windows<T>(s, g, d);
    if (s != g) Windows<T>(g, s, d);
  }
}

using CrossCorrRoad = LevelTest;

TEST_P(CrossCorrRoad, FollowsTheStatedRule) {
  // The counts the reference once gave as dstLen: 999 x 1000 with 384 lags (383.6) and 32fc with 256 (255.7) stay
  // direct; 300 x 1000 with 2000 lags from lag 0 has 1000 lags in the support (quotient 300) and stays direct.
  Check<float>(999, 1000, -998, 384);
  Check<Complex32f>(999, 1000, -998, 256);
  Check<float>(300, 1000, 0, 2000);
  Check<float>(300, 1000, -299, 2000);  // 1299 lags in the support: 389.7, the FFT
  for (auto [s, g] : {std::pair{400, 400}, {999, 1000}, {300, 1000}, {384, 1000}, {1000, 2999}, {1000, 3000},
                      {700, 2500}}) {
    AboutTheBoundary<float>(s, g);
    AboutTheBoundary<Complex32f>(s, g);
  }
  // Shorter lengths across the range at one longer length.
  for (int s = 260; s <= 1000; s += SweepStride(3) * 37) {
    AboutTheBoundary<float>(s, 1000);
    AboutTheBoundary<Complex32f>(s, 1000);
  }
}

// The quotient is formed in single precision: S * D rounds up to 384 G (256 G) although the exact quotient lies
// below, and the call takes the FFT; one lag fewer stays direct.
TEST_P(CrossCorrRoad, QuotientInSinglePrecision) {
  ASSERT_FALSE(static_cast<int64_t>(2497.0 * 6719 / 43691) > 383);  // exact 383.99998
  Check<float>(2497, 43691, -2496, 6719);
  Check<float>(43691, 2497, -43690, 6719);
  Check<float>(2497, 43691, -2496, 6718);
  ASSERT_FALSE(static_cast<int64_t>(3079.0 * 5449 / 65537) > 255);  // exact 255.99998
  Check<Complex32f>(3079, 65537, -3078, 5449);
  Check<Complex32f>(3079, 65537, -3078, 5448);
}

QUILLON_AT_EVERY_LEVEL(CrossCorrRoad);

}  // namespace
}  // namespace quillon::test
