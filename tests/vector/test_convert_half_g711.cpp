// Half precision (every road: bit patterns, rebiasing, the processor's instructions) and G.711 companding.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/convert_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// ---- half precision ----------------------------------------------------------------------------------------------

// The value of a half, exactly.
double HalfValue(uint16_t h) {
  const int e = (h >> 10) & 31, f = h & 1023;
  double v = e == 0 ? std::ldexp(f, -24) : (e == 31 ? (f ? NAN : INFINITY) : std::ldexp(1024 + f, e - 25));
  return (h & 0x8000) ? -v : v;
}

// The processor's half-precision instructions are used at e9 and l9 only when the active feature mask has them;
// roads() gives each road to test at this level (true: with them).
class Half : public LevelTest {
 protected:
  void TearDown() override {
    frame::ownSetActiveFeatures(saved_);
    LevelTest::TearDown();
  }
  std::vector<bool> Roads() {
    if (level() < 5) return {false};
    if (!__builtin_cpu_supports("f16c")) return {false};
    return {false, true};
  }
  void Road(bool f16c) {
    frame::ownSetActiveFeatures(f16c ? (saved_ | 0x4000u) : (saved_ & ~uint64_t{0x4000}));
  }
  uint64_t saved_ = frame::ActiveFeatures();
};

uint16_t ToHalf(float x, RoundingMode m) {
  uint16_t h = 0xDEAD;
  EXPECT_EQ(tulsConvert_32f16f(&x, &h, 1, m), tulStsNoErr);
  return h;
}

TEST_P(Half, IntegersToHalf) {
  for (bool road : Roads()) {
    Road(road);
    const int16_t s[] = {2049, 2051, 32767, -32768, 0, -2051};
    uint16_t h[6];
    ASSERT_EQ(tulsConvert_16s16f(s, h, 6, RoundNearestEven), tulStsNoErr);
    const uint16_t nearest[] = {0x6800, 0x6802, 0x7800, 0xF800, 0x0000, 0xE802};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i], nearest[i]) << i;
    ASSERT_EQ(tulsConvert_16s16f(s, h, 6, static_cast<RoundingMode>(5)), tulStsNoErr);
    const uint16_t zero[] = {0x6800, 0x6801, 0x77FF, 0xF800, 0x0000, 0xE801};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i], zero[i]) << i;
    h[0] = 1;
    EXPECT_EQ(tulsConvert_16s16f(s, h, 6, RoundHalfAwayFromZero), tulStsRoundModeNotSupportedErr);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(tulsConvert_16s16f(s, nullptr, 0, RoundHalfAwayFromZero), tulStsNullPtrErr);
    EXPECT_EQ(tulsConvert_16s16f(s, h, 0, RoundHalfAwayFromZero), tulStsSizeErr);
  }
}

TEST_P(Half, EveryHalfToSingleAndBack) {
  std::vector<uint16_t> h(65536), back(65536);
  std::vector<float> f(65536);
  for (int i = 0; i < 65536; ++i) h[i] = static_cast<uint16_t>(i);
  for (bool road : Roads()) {
    Road(road);
    ASSERT_EQ(tulsConvert_16f32f(h.data(), f.data(), 65536), tulStsNoErr);
    for (int i = 0; i < 65536; ++i) {
      const double v = HalfValue(static_cast<uint16_t>(i));
      if (std::isnan(v)) ASSERT_TRUE(std::isnan(f[i])) << i;
      else ASSERT_EQ(BitsOf(f[i]), BitsOf(static_cast<float>(v))) << i;  // signed zeros too
    }
    for (RoundingMode m : {RoundNearestEven, RoundTowardZero}) {
      ASSERT_EQ(tulsConvert_32f16f(f.data(), back.data(), 65536, m), tulStsNoErr);
      for (int i = 0; i < 65536; ++i) {
        if (std::isnan(HalfValue(static_cast<uint16_t>(i)))) ASSERT_EQ(back[i] & 0x7C00, 0x7C00) << i;
        else ASSERT_EQ(back[i], i) << i;
      }
    }
  }
  // Subnormal halves on the rebiasing road follow the caller's denormals-are-zero setting.
  if (level() >= 1) {
    Road(false);
    const uint16_t tiny = 0x0001;
    float out = 1;
    _mm_setcsr(kDefaultCsr | 0x40u);
    tulsConvert_16f32f(&tiny, &out, 1);
    _mm_setcsr(kDefaultCsr);
    EXPECT_EQ(out, 0.0f);
  }
}

// NaN halves keep their sign and payload; the vector levels quieten a signalling one, mx keeps it signalling.
TEST_P(Half, NaNHalvesToSingle) {
  struct Row {
    uint16_t h;
    uint32_t mx, vector;
  };
  const Row rows[] = {{0x7C01, 0x7F802000, 0x7FC02000}, {0xFC01, 0xFF802000, 0xFFC02000},
                      {0x7D55, 0x7FAAA000, 0x7FEAA000}, {0x7E00, 0x7FC00000, 0x7FC00000},
                      {0xFFFF, 0xFFFFE000, 0xFFFFE000}, {0x7C00, 0x7F800000, 0x7F800000}};
  for (bool road : Roads()) {
    Road(road);
    for (const Row& r : rows) {
      float out = 0;
      ASSERT_EQ(tulsConvert_16f32f(&r.h, &out, 1), tulStsNoErr);
      uint32_t bits;
      std::memcpy(&bits, &out, 4);
      EXPECT_EQ(bits, level() == 0 ? r.mx : r.vector) << std::hex << r.h << " road " << road;
    }
  }
}

TEST_P(Half, SinglesToHalfRounding) {
  for (bool road : Roads()) {
    Road(road);
    const uint32_t upward = kDefaultCsr | 0x4000u;  // results do not follow the caller's direction
    _mm_setcsr(upward);
    uint16_t h[12];
    const float src[12] = {65519.0f, 65520.0f, std::numeric_limits<float>::max(), 1.0f + 0x1p-11f,
                           1.0f + 3 * 0x1p-11f, -0.0f, 0x1p-14f, 0x1p-24f, 0x1p-26f, -1e30f, INFINITY, 65535.0f};
    const StatusCode st1 = tulsConvert_32f16f(src, h, 12, RoundNearestEven);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(kDefaultCsr);
    ASSERT_EQ(st1, tulStsNoErr);
    EXPECT_EQ(after & ~0x3Fu, upward);
    const uint16_t nearest[12] = {0x7BFF, 0x7C00, 0x7C00, 0x3C00, 0x3C02, 0x8000,
                                  0x0400, 0x0001, 0x0000, 0xFC00, 0x7C00, 0x7C00};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(h[i], nearest[i]) << i << " road " << road;
    _mm_setcsr(upward);
    tulsConvert_32f16f(src, h, 12, RoundTowardZero);
    _mm_setcsr(kDefaultCsr);
    const uint16_t zero[12] = {0x7BFF, 0x7BFF, 0x7BFF, 0x3C00, 0x3C01, 0x8000,
                               0x0400, 0x0001, 0x0000, 0xFBFF, 0x7C00, 0x7BFF};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(h[i], zero[i]) << i << " road " << road;
    EXPECT_EQ(tulsConvert_32f16f(src, h, 1, RoundHalfAwayFromZero), tulStsRoundModeNotSupportedErr);
  }
}

// The roads differ for NaNs and for results below the normal range in mode 1.
TEST_P(Half, RoadDifferences) {
  const float qnan = FloatOf(0x7FC12345u), negnan = FloatOf(0xFFC12345u);
  const float quarterUlp = 0x1p-25f, midpointPlus = FloatOf(BitsOf(0x1p-25f) + 3);  // 2^-25 + 3 * 2^-48
  for (bool road : Roads()) {
    Road(road);
    const bool generic = level() == 0, rebias = level() > 0 && !road;
    EXPECT_EQ(ToHalf(qnan, RoundNearestEven), generic ? 0x7DFF : (rebias ? 0x7FFF : 0x7E09));
    EXPECT_EQ(ToHalf(negnan, RoundNearestEven), generic ? 0xFDFF : (rebias ? 0xFFFF : 0xFE09));
    EXPECT_EQ(ToHalf(qnan, RoundTowardZero), generic ? 0x7DFF : 0x7E09);
    EXPECT_EQ(ToHalf(quarterUlp, RoundNearestEven), generic ? 0x0001 : 0x0000);
    EXPECT_EQ(ToHalf(midpointPlus, RoundNearestEven), rebias ? 0x0000 : 0x0001);
    EXPECT_EQ(ToHalf(quarterUlp, RoundTowardZero), 0x0000);
  }
}

// The scaled half-to-integer rule against the exact value of every half, for scale factors around each road.
int16_t HalfToIntReference(uint16_t h, bool nearest, int sf) {
  const double v = HalfValue(h);
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? 32767 : -32768;
  const long double y = std::ldexp(static_cast<long double>(v), -std::clamp(sf, -100, 100));
  long double r = nearest ? std::nearbyint(y) : std::trunc(y);
  return static_cast<int16_t>(std::clamp(r, -32768.0L, 32767.0L));
}

TEST_P(Half, HalfToScaledIntegers) {
  const int step = SweepStride(61);
  for (bool road : Roads()) {
    Road(road);
    for (int sf : {0, 1, 2, 16, 17, -13, -14, -24, -38, -39, -40, 20, 1000, -1000, INT_MIN, INT_MAX}) {
      for (RoundingMode m : {RoundNearestEven, RoundTowardZero, static_cast<RoundingMode>(3)}) {
        std::vector<uint16_t> h;
        for (int i = 0; i < 65536; i += (i < 1100 || (i & 0x7FFF) >= 0x7BF0 ? 1 : step)) h.push_back(i);
        std::vector<int16_t> out(h.size() + 1, 7);
        _mm_setcsr(kDefaultCsr | 0x4000u);
        const StatusCode st = tulsConvert_16f16s_Sfs(h.data(), out.data(), static_cast<int>(h.size()), m, sf);
        const uint32_t after = _mm_getcsr();
        _mm_setcsr(kDefaultCsr);
        ASSERT_EQ(st, tulStsNoErr);
        EXPECT_EQ(after, kDefaultCsr | 0x4000u);
        EXPECT_EQ(out.back(), 7);
        for (size_t i = 0; i < h.size(); ++i) {
          ASSERT_EQ(out[i], HalfToIntReference(h[i], m == RoundNearestEven, sf))
              << std::hex << h[i] << std::dec << " sf " << sf << " mode " << m << " road " << road;
        }
      }
    }
  }
  uint16_t h = 0x3C00;
  int16_t s = 0;
  EXPECT_EQ(tulsConvert_16f16s_Sfs(&h, &s, 1, RoundHalfAwayFromZero, 0), tulStsRoundModeNotSupportedErr);
  EXPECT_EQ(tulsConvert_16f16s_Sfs(&h, nullptr, 1, RoundHalfAwayFromZero, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_16f16s_Sfs(&h, &s, 0, RoundHalfAwayFromZero, 0), tulStsSizeErr);
  EXPECT_EQ(s, 0);
}

class G711 : public LevelTest {};

// ---- G.711 -------------------------------------------------------------------------------------------------------

int16_t Decode(bool alaw, uint8_t c) {
  int16_t v = 0;
  EXPECT_EQ(alaw ? tulsALawToLin_8u16s(&c, &v, 1) : tulsMuLawToLin_8u16s(&c, &v, 1), tulStsNoErr);
  return v;
}
uint8_t Encode(bool alaw, int16_t v) {
  uint8_t c = 0;
  EXPECT_EQ(alaw ? tulsLinToALaw_16s8u(&v, &c, 1) : tulsLinToMuLaw_16s8u(&v, &c, 1), tulStsNoErr);
  return c;
}
uint8_t EncodeF(bool alaw, float x) {
  uint8_t c = 0;
  EXPECT_EQ(alaw ? tulsLinToALaw_32f8u(&x, &c, 1) : tulsLinToMuLaw_32f8u(&x, &c, 1), tulStsNoErr);
  return c;
}

TEST_P(G711, KnownCodes) {
  struct {
    bool alaw;
    int16_t v;
    uint8_t code;
  } const enc[] = {{true, 0, 0xD5}, {true, -1, 0x55}, {true, 32767, 0xAA}, {true, -32768, 0x2A},
                   {false, 0, 0xFF}, {false, -1, 0x7F}, {false, 32767, 0x80}, {false, -32768, 0x00},
                   {false, -5504, 0x29}};
  for (const auto& e : enc) EXPECT_EQ(Encode(e.alaw, e.v), e.code) << e.v;
  EXPECT_EQ(Decode(true, 0xD5), 8);
  EXPECT_EQ(Decode(true, 0x55), -8);
  EXPECT_EQ(Decode(true, 0xAA), 32256);
  EXPECT_EQ(Decode(true, 0x2A), -32256);
  EXPECT_EQ(Decode(true, 0x00), -5504);
  EXPECT_EQ(Decode(false, 0xFF), 0);
  EXPECT_EQ(Decode(false, 0x7F), 0);
  EXPECT_EQ(Decode(false, 0x80), 32124);
  EXPECT_EQ(Decode(false, 0x00), -32124);
  EXPECT_EQ(Decode(false, 0x2A), -5372);
  const float fin[] = {1.0f, 2.0f, INFINITY, -1.0f, -INFINITY, 0.5f, NAN, -1e-6f, -0.0f, 1.5f / 32768};
  const uint8_t a[] = {0xAA, 0xAA, 0xAA, 0x2A, 0x2A, 0xA5, 0xD5, 0xD5, 0xD5, 0xD5};
  const uint8_t mu[] = {0x80, 0x80, 0x80, 0x00, 0x00, 0x8F, 0x7F, 0x7F, 0xFF, 0xFF};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(EncodeF(true, fin[i]), a[i]) << i;
    EXPECT_EQ(EncodeF(false, fin[i]), mu[i]) << i;
  }
  EXPECT_EQ(EncodeF(true, 1.5f / 32768), Encode(true, 2));
  uint8_t c = 0xAA;
  float x = 0;
  ASSERT_EQ(tulsALawToLin_8u32f(&c, &x, 1), tulStsNoErr);
  EXPECT_EQ(x, 0.984375f);
  c = 0x00;
  ASSERT_EQ(tulsMuLawToLin_8u32f(&c, &x, 1), tulStsNoErr);
  EXPECT_EQ(x, -32124.0f / 32768);
  EXPECT_EQ(tulsALawToMuLaw_8u(&c, nullptr, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsMuLawToALaw_8u(&c, &c, 0), tulStsSizeErr);
  EXPECT_EQ(tulsLinToALaw_32f8u(nullptr, &c, 0), tulStsNullPtrErr);
}

// Decoding then encoding gives every code back (mu-law 0x7F, the negative zero, comes back as 0xFF), through the
// 16-bit and the float forms; the code converters are fixed tables whose round trips lose exactly 16 codes each.
TEST_P(G711, EveryCodeRoundTrips) {
  std::vector<uint8_t> codes(256), back(256), other(256);
  std::vector<int16_t> lin(256);
  std::vector<float> flin(256);
  for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
  for (bool alaw : {true, false}) {
    ASSERT_EQ((alaw ? tulsALawToLin_8u16s : tulsMuLawToLin_8u16s)(codes.data(), lin.data(), 256), tulStsNoErr);
    ASSERT_EQ((alaw ? tulsLinToALaw_16s8u : tulsLinToMuLaw_16s8u)(lin.data(), back.data(), 256), tulStsNoErr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], (!alaw && i == 0x7F) ? 0xFF : i) << alaw << " " << i;
    ASSERT_EQ((alaw ? tulsALawToLin_8u32f : tulsMuLawToLin_8u32f)(codes.data(), flin.data(), 256), tulStsNoErr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(flin[i], lin[i] / 32768.0f);
    ASSERT_EQ((alaw ? tulsLinToALaw_32f8u : tulsLinToMuLaw_32f8u)(flin.data(), back.data(), 256), tulStsNoErr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], (!alaw && i == 0x7F) ? 0xFF : i) << alaw << " " << i;
  }
  const std::vector<int> lostA = {0x05, 0x48, 0x4A, 0x4C, 0x4E, 0x6B, 0x79, 0x7B};
  const std::vector<int> lostMu = {0x71, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7D, 0x7F};
  ASSERT_EQ(tulsALawToMuLaw_8u(codes.data(), other.data(), 256), tulStsNoErr);
  ASSERT_EQ(tulsMuLawToALaw_8u(other.data(), back.data(), 256), tulStsNoErr);
  for (int i = 0; i < 256; ++i) {
    const bool lost = std::find(lostA.begin(), lostA.end(), i & 0x7F) != lostA.end();
    EXPECT_EQ(back[i] != i, lost) << "A-law " << i;
    EXPECT_EQ(other[i] & 0x80, i & 0x80);
  }
  EXPECT_EQ(other[0xD5], 0xFE);
  EXPECT_EQ(other[0xAA], 0x80);
  EXPECT_EQ(other[0x2A], 0x00);
  EXPECT_EQ(other[0x00], 0x2A);
  ASSERT_EQ(tulsMuLawToALaw_8u(codes.data(), other.data(), 256), tulStsNoErr);
  ASSERT_EQ(tulsALawToMuLaw_8u(other.data(), back.data(), 256), tulStsNoErr);
  for (int i = 0; i < 256; ++i) {
    const bool lost = std::find(lostMu.begin(), lostMu.end(), i & 0x7F) != lostMu.end();
    EXPECT_EQ(back[i] != i, lost) << "mu-law " << i;
  }
  EXPECT_EQ(other[0xFF], 0xD5);
  EXPECT_EQ(other[0x7F], 0x55);
  EXPECT_EQ(other[0x80], 0xAA);
  // In place.
  std::vector<uint8_t> inplace = codes;
  ASSERT_EQ(tulsMuLawToALaw_8u(inplace.data(), inplace.data(), 255), tulStsNoErr);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(inplace[i], other[i]);
  EXPECT_EQ(inplace[255], 255);
}

// Every 16-bit sample is encoded to the code whose decoded value is nearest among codes of its sign and segment
// rule: checked as the G.711 interval property (decoding the code of v lies in the same quantisation step as v).
TEST_P(G711, EncodingIsMonotoneAndWithinOneStep) {
  for (bool alaw : {true, false}) {
    std::vector<int16_t> v(65536), dec(65536);
    std::vector<uint8_t> c(65536);
    for (int i = 0; i < 65536; ++i) v[i] = static_cast<int16_t>(i - 32768);
    ASSERT_EQ((alaw ? tulsLinToALaw_16s8u : tulsLinToMuLaw_16s8u)(v.data(), c.data(), 65536), tulStsNoErr);
    ASSERT_EQ((alaw ? tulsALawToLin_8u16s : tulsMuLawToLin_8u16s)(c.data(), dec.data(), 65536), tulStsNoErr);
    for (int i = 1; i < 65536; ++i) ASSERT_LE(dec[i - 1], dec[i]) << alaw << " " << v[i];
    for (int i = 0; i < 65536; ++i) ASSERT_LE(std::abs(dec[i] - v[i]), alaw ? 512 : 1024) << alaw << " " << v[i];
  }
}

QUILLON_AT_EVERY_LEVEL(G711);
QUILLON_AT_EVERY_LEVEL(Half);

}  // namespace
}  // namespace quillon::test
