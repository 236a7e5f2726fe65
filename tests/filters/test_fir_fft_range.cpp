// The range of the FIR filters' FFT road at every level: 64 taps of 1/64 on samples of 2e36 overflow a block's
// spectrum (256 * 2e36) from 512 samples on, where 511 samples run directly; inside the rule the road is finite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

class FirFftRange : public LevelTest {};

std::vector<float> Filter(int n, float value, int taps) {
  FIRState* st = nullptr;
  const std::vector<float> h(taps, 1.0f / taps);
  EXPECT_EQ(tulsFIRInitAlloc_32f(&st, h.data(), taps, nullptr), tulStsNoErr);
  const std::vector<float> x(n, value);
  std::vector<float> y(n, 0.0f);
  EXPECT_EQ(tulsFIR_32f(x.data(), y.data(), n, st), tulStsNoErr);
  tulsFIRFree_32f(st);
  return y;
}

TEST_P(FirFftRange, SpectrumOverflowPoint) {
  // 512 samples: the FFT road, every output inf or NaN.
  const std::vector<float> fft = Filter(512, 2e36f, 64);
  for (int k = 0; k < 512; ++k) EXPECT_FALSE(std::isfinite(fft[k])) << k;
  // 511 samples: the direct road, the true outputs (k + 1)/64 * 2e36 up to 2e36.
  const std::vector<float> direct = Filter(511, 2e36f, 64);
  for (int k = 0; k < 511; ++k) {
    const double want = std::min(k + 1, 64) / 64.0 * 2e36;
    EXPECT_NEAR(direct[k], want, want * 1e-5) << k;
  }
  // Inside F * max|x| * max(1, F * sum|taps|) < FLT_MAX (F = 256): 512 samples of 1e33 are finite and right.
  const std::vector<float> inside = Filter(512, 1e33f, 64);
  for (int k = 63; k < 512; ++k) EXPECT_NEAR(inside[k], 1e33, 1e33 * 1e-4) << k;
}

QUILLON_AT_EVERY_LEVEL(FirFftRange);

}  // namespace
}  // namespace quillon::test
