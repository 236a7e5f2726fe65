// Uniform and Gaussian noise from one integer generator: a subtract-with-borrow sequence modulo 2^32 - 18 over
// lags 2 and 3, added to a linear congruential sequence. The caller's seed word starts a fresh generator on
// every call and receives a generator word from which the next call starts.
#include "frame/level.h"

#include <cmath>

#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

constexpr uint32_t kMul = 69069u;
constexpr uint32_t kInc = 1013904243u;
constexpr double kUniformScale = 2.3283064365387e-10;
constexpr double kGaussScale = 4.656612873077e-10;

class NoiseGenerator {
 public:
  explicit NoiseGenerator(uint32_t seed) {
    w1_ = seed;
    w2_ = kMul * w1_ + kInc;
    w3_ = kMul * w2_ + kInc;
  }

  // The next value: the new subtract-with-borrow word plus the next congruential word, as a signed integer.
  int32_t Next() {
    const uint32_t d = w2_ - w3_ + borrow_;
    uint32_t w;
    if (static_cast<int32_t>(d) < 0) {
      borrow_ = 0xFFFFFFFFu;
      w = d - 18u;
    } else {
      borrow_ = 0;
      w = d;
    }
    w3_ = w2_;
    w2_ = w1_;
    w1_ = w;
    y_ = kMul * y_ + kInc;
    return static_cast<int32_t>(w + y_);
  }

  // The subtract-with-borrow word of the last step.
  uint32_t Word() const { return w1_; }

 private:
  uint32_t w1_, w2_, w3_;       // w[n-1], w[n-2], w[n-3]
  uint32_t borrow_ = 0xFFFFFFFFu;  // 0 or -1
  uint32_t y_ = 1131199209u;
};

void ownsRandUniform_32f(float* pDst, int len, float low, float high, uint32_t* pSeed) {
  const double scale = static_cast<double>(high - low) * kUniformScale;
  const double centre = static_cast<double>(low + high) * 0.5;
  NoiseGenerator g(*pSeed);
  for (int n = 0; n < len; ++n) {
    const double v = g.Next();
    gen::StoreOne(pDst + n, static_cast<float>(gen::MulAddL9(v, scale, centre)));
  }
  *pSeed = g.Word();
}

}  // namespace

StatusCode tulsRandUniform_Direct_32f(float* pDst, int len, float low, float high, uint32_t* pSeed) {
  if (pDst == nullptr || pSeed == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsRandUniform_32f(pDst, len, low, high, pSeed);
  return tulStsNoErr;
}

StatusCode tulsRandGauss_Direct_32f(float* pDst, int len, float mean, float stdDev, uint32_t* pSeed) {
  if (pDst == nullptr || pSeed == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const double sigma = stdDev;
  NoiseGenerator g(*pSeed);
  uint32_t word = 0;
  // One accepted pair of the polar method: u1, u2 and the radius factor R.
  auto pair = [&](double& u1, double& u2, double& r) {
    for (;;) {
      u1 = g.Next() * kGaussScale;
      u2 = g.Next() * kGaussScale;
      const double s = gen::MulAddL9(u1, u1, u2 * u2);
      if (s < 1.0 && s != 0.0) {
        word = g.Word();
        r = std::sqrt(std::log(s) * -2.0 / s);
        return;
      }
    }
  };
  double u1, u2, r;
  pair(u1, u2, r);
  int n = 0;
  for (; len - n >= 2; n += 2) {
    gen::StoreOne(pDst + n, mean + static_cast<float>(u2 * sigma * r));
    gen::StoreOne(pDst + n + 1, mean + static_cast<float>(u1 * sigma * r));
    pair(u1, u2, r);
  }
  if (n < len) gen::StoreOne(pDst + n, mean + static_cast<float>(u2 * sigma * r));
  *pSeed = word;
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
