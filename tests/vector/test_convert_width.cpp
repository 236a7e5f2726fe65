// Conversions between widths: precision change, integer to float (plain and scaled), integer width change and
// packed 24-bit samples.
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

#include "quillon/waveprim.h"
#include "support/convert_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Checks the width conversions at each level by comparing their output with hand-worked values,
// plain C++ casts and long double arithmetic. Each test builds its own buffers, so the state that
// could leak between tests is the SSE control register. Three tests set it to round toward zero
// and put kDefaultCsr back before they compare anything. Two tables, kWidthCases and kNarrow24,
// drive one test each, and their op field picks the function to call. Sweeps over lengths and
// offsets cover what the tables do not: unaligned starts and leftover elements.
class Convert : public LevelTest {};

// ---- precision change -------------------------------------------------------------------------------------------

TEST_P(Convert, WideningThenNarrowingKeepsEveryFiniteSingle) {
  std::mt19937 g(3);
  const int n = 1000;
  std::vector<float> src(n + 4), back(n + 4);
  std::vector<double> wide(n + 4);
  // Clearing bit 23, the lowest exponent bit, keeps the exponent field from reaching 255:
  // 0x7F800000 (infinity) becomes 0x7F000000, which is 2^127.
  for (int i = 0; i < n; ++i) src[i] = FloatOf(static_cast<uint32_t>(g()) & 0xFF7FFFFFu);  // no Inf/NaN
  src[0] = -0.0f;
  src[1] = 1e-45f;
  src[2] = std::numeric_limits<float>::max();
  for (int off = 0; off < 3; ++off) {
    // The longest run, 997 elements from offset 2, ends at index 998 and so stays within the n
    // generated values.
    for (int len : {1, 7, 15, 16, 29, 57, 100, n - 3}) {
      ASSERT_EQ(tulsConvert_32f64f(src.data() + off, wide.data() + off, len), tulStsNoErr);
      ASSERT_EQ(tulsConvert_64f32f(wide.data() + off, back.data() + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(wide[off + i], static_cast<double>(src[off + i]));
        // Bits are compared because == would accept +0.0f in place of the -0.0f at index 0.
        ASSERT_EQ(BitsOf(back[off + i]), BitsOf(src[off + i])) << i;
      }
    }
  }
  EXPECT_EQ(tulsConvert_32f64f(src.data(), nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_64f32f(wide.data(), back.data(), 0), tulStsSizeErr);
}

TEST_P(Convert, NarrowingBoundsAndNaNByLevel) {
  const bool slim = level() >= 1 && level() <= 4;  // levels that limit to 3.402823466e38 and drop NaNs
  // The sixth value is 1 + 2^-24, midway between 1.0f and the next float, so the tie goes to the
  // even 1.0f. The values of magnitude 1e-50 are below half the smallest denormal and must become
  // zeros that keep their sign, while 1e-40 must survive as a denormal.
  const double src[] = {1e39, -1e39, INFINITY, -INFINITY, NAN, 1.0000000596046448, 1e-50, -1e-50, 1e-40};
  float dst[9];
  ASSERT_EQ(tulsConvert_64f32f(src, dst, 9), tulStsNoErr);
  const float big = std::numeric_limits<float>::max();
  EXPECT_EQ(dst[0], big);
  EXPECT_EQ(dst[1], -big);
  EXPECT_EQ(dst[2], big);
  EXPECT_EQ(dst[3], -big);
  if (slim) EXPECT_EQ(dst[4], big);
  else EXPECT_TRUE(std::isnan(dst[4]));
  EXPECT_EQ(dst[5], 1.0f);
  EXPECT_EQ(BitsOf(dst[6]), 0u);
  EXPECT_EQ(BitsOf(dst[7]), 0x80000000u);
  EXPECT_EQ(dst[8], static_cast<float>(1e-40));
  // Under the caller's rounding toward zero, the slim bound rounds down one step.
  _mm_setcsr(kDefaultCsr | 0x6000u);
  // The infinities are converted again with both rounding-control bits (0x6000) set, which means
  // truncation.
  tulsConvert_64f32f(src, dst, 9);
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(kDefaultCsr);
  // The low six bits are the sticky exception flags, which an inexact conversion may raise.
  // Everything above them, the rounding mode included, must come back unchanged.
  EXPECT_EQ(after & ~0x3Fu, kDefaultCsr | 0x6000u);
  // 3.402823466e38 lies just below the largest float. Rounding to nearest therefore gives
  // 0x7F7FFFFF, while truncation gives the float beneath it, 0x7F7FFFFE.
  EXPECT_EQ(BitsOf(dst[2]), slim ? 0x7F7FFFFEu : 0x7F7FFFFFu);
  EXPECT_EQ(dst[5], 1.0f);
}

// ---- integer to floating point ------------------------------------------------------------------------------------

TEST_P(Convert, IntegersToFloatExactlyOrByTheCallersRounding) {
  const uint8_t u8[] = {0, 255, 128};
  const int8_t s8[] = {-128, 127, -1};
  const int16_t s16[] = {-32768, 32767, -1};
  const uint16_t u16[] = {65535, 0, 32768};
  // Floats above 2^24 are 2 apart, so both odd values are ties. 16777217 goes to the even
  // 16777216, and 16777219 goes up to 16777220.
  const int32_t s32[] = {16777217, 16777219, INT32_MAX, INT32_MIN};
  float f[4];
  double d[4];
  ASSERT_EQ(tulsConvert_8u32f(u8, f, 3), tulStsNoErr);
  EXPECT_EQ(f[1], 255.0f);
  ASSERT_EQ(tulsConvert_8s32f(s8, f, 3), tulStsNoErr);
  EXPECT_EQ(f[0], -128.0f);
  ASSERT_EQ(tulsConvert_16s32f(s16, f, 3), tulStsNoErr);
  EXPECT_EQ(f[0], -32768.0f);
  ASSERT_EQ(tulsConvert_16u32f(u16, f, 3), tulStsNoErr);
  EXPECT_EQ(f[0], 65535.0f);
  ASSERT_EQ(tulsConvert_32s64f(s32, d, 4), tulStsNoErr);
  EXPECT_EQ(d[2], 2147483647.0);
  EXPECT_EQ(d[3], -2147483648.0);
  ASSERT_EQ(tulsConvert_32s32f(s32, f, 4), tulStsNoErr);
  EXPECT_EQ(f[0], 16777216.0f);
  EXPECT_EQ(f[1], 16777220.0f);
  EXPECT_EQ(f[2], 2147483648.0f);
  EXPECT_EQ(f[3], -2147483648.0f);
  _mm_setcsr(kDefaultCsr | 0x6000u);
  tulsConvert_32s32f(s32, f, 4);
  _mm_setcsr(kDefaultCsr);
  // Truncation now takes 16777219 down to 16777218 and INT32_MAX down to 2^31 - 128. Element 0 is
  // not checked again because both modes give 16777216 for it.
  EXPECT_EQ(f[1], 16777218.0f);
  EXPECT_EQ(f[2], 2147483520.0f);
  // The length is bad as well, so this also pins the order of the checks: null pointers are
  // reported before sizes.
  EXPECT_EQ(tulsConvert_8u32f(nullptr, f, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32s64f(s32, d, -1), tulStsSizeErr);
}

TEST_P(Convert, IntegersToFloatAtEveryLengthAndOffset) {
  std::mt19937 g(5);
  std::vector<int32_t> w(80);
  std::vector<int16_t> s(80);
  for (auto& v : w) v = static_cast<int32_t>(g());
  for (auto& v : s) v = static_cast<int16_t>(g());
  std::vector<float> f(80);
  std::vector<double> d(80);
  for (int off = 0; off < 4; ++off) {
    for (int n = 1; n <= 70; n += SweepStride(7)) {
      ASSERT_EQ(tulsConvert_16s32f(s.data() + off, f.data() + off, n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(f[off + i], static_cast<float>(s[off + i]));
      ASSERT_EQ(tulsConvert_16s64f_Sfs(s.data() + off, d.data() + off, n, 3), tulStsNoErr);
      // A scale factor of 3 divides by 2^3, and the quotient of a 16-bit value is exact in double,
      // so plain equality is right.
      for (int i = 0; i < n; ++i) ASSERT_EQ(d[off + i], s[off + i] / 8.0);
      ASSERT_EQ(tulsConvert_32s32f_Sfs(w.data() + off, f.data() + off, n, -2), tulStsNoErr);
      // A negative factor multiplies, here by 2^2. The cast does the only rounding, since the
      // product with 4 is exact.
      for (int i = 0; i < n; ++i) ASSERT_EQ(f[off + i], static_cast<float>(w[off + i]) * 4.0f);
      ASSERT_EQ(tulsConvert_32s64f(w.data() + off, d.data() + off, n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(d[off + i], static_cast<double>(w[off + i]));
    }
  }
}

TEST_P(Convert, ScaledIntegersToFloatLimitTheScaleFactor) {
  const int16_t s[] = {-32768, 32767, 1};
  const int32_t w[] = {16777217, INT32_MIN, 1};
  float f[3];
  double d[3];
  tulsConvert_16s32f_Sfs(s, f, 3, 15);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], 0.999969482421875f);
  // A factor of 200 acts as 126, so 1 becomes the smallest normal float instead of vanishing.
  tulsConvert_16s32f_Sfs(s, f, 3, 200);
  EXPECT_EQ(f[2], std::ldexp(1.0f, -126));
  tulsConvert_16s32f_Sfs(s, f, 3, INT_MIN);
  // At the other end the factor stops at -112. That keeps the largest input finite: 32767 * 2^112
  // is just under 2^127.
  EXPECT_EQ(f[2], std::ldexp(1.0f, 112));
  EXPECT_TRUE(std::isfinite(f[1]));
  tulsConvert_32s32f_Sfs(w, f, 3, 1);
  EXPECT_EQ(f[0], 8388608.0f);
  tulsConvert_32s32f_Sfs(w, f, 3, -96);
  // INT32_MIN is -2^31, and a factor of -96 multiplies it by 2^96, giving -2^127, still within
  // float range.
  EXPECT_EQ(f[1], -std::ldexp(1.0f, 127));
  tulsConvert_32s64f_Sfs(w, d, 3, 31);
  EXPECT_EQ(d[1], -1.0);
  tulsConvert_32s64f_Sfs(w, d, 3, INT_MAX);
  // For double results the factor stops at 1022 going down, and at -1008 going up in the 16-bit
  // case below.
  EXPECT_EQ(d[2], std::ldexp(1.0, -1022));
  tulsConvert_16s64f_Sfs(s, d, 3, -2000);
  EXPECT_EQ(d[2], std::ldexp(1.0, 1008));
  EXPECT_EQ(tulsConvert_16s64f_Sfs(nullptr, d, 3, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32s32f_Sfs(w, f, 0, 0), tulStsSizeErr);
}

// Long calls cross the non-temporal store thresholds of the widening conversions.
TEST_P(Convert, LongCallsWithNonTemporalStores) {
  const int n = 700001;
  std::vector<float> f(n + 1);
  std::vector<double> d(n + 1);
  std::vector<int16_t> s(n + 1);
  std::vector<int32_t> w(n + 1);
  for (int i = 0; i < n; ++i) {
    f[i] = static_cast<float>(i) * 0.5f;
    s[i] = static_cast<int16_t>(i * 7);
  }
  // Starting at element 1 puts the source 4 bytes and the destination 8 bytes past the start of
  // their buffers.
  ASSERT_EQ(tulsConvert_32f64f(f.data() + 1, d.data() + 1, n - 1), tulStsNoErr);
  // Checking every 997th element keeps the long run cheap. The last element is checked separately
  // because the stride may step over it.
  for (int i = 1; i < n; i += 997) ASSERT_EQ(d[i], f[i]);
  EXPECT_EQ(d[n - 1], f[n - 1]);
  ASSERT_EQ(tulsConvert_16s64f_Sfs(s.data(), d.data(), n, 1), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(d[i], s[i] / 2.0);
  EXPECT_EQ(d[n - 1], s[n - 1] / 2.0);
  ASSERT_EQ(tulsConvert_16s32s(s.data(), w.data() + 1, n), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(w[i + 1], s[i]);
  EXPECT_EQ(w[n], s[n - 1]);
  // The ramp runs from -1000000 to 1100000, so the narrowing meets both limits as well as values
  // that fit; the last element must saturate to 32767.
  for (int i = 0; i < n; ++i) w[i] = i * 3 - 1000000;
  ASSERT_EQ(tulsConvert_32s16s(w.data(), s.data(), n), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(s[i], std::clamp(w[i], -32768, 32767));
  EXPECT_EQ(s[n - 1], 32767);
}

// ---- integer width -----------------------------------------------------------------------------------------------

struct WidthCase {
  int op;  // 0: 32s16s_Sfs, 1: 64s32s_Sfs
  int64_t x;
  // Read for op 1 only. In the table, 5 / 2 gives 2 under mode 0 (toward zero), 2 under mode 1
  // (ties to even) and 3 under mode 2 (ties away from zero). Op 0 has no mode argument and rounds
  // ties to even.
  int mode;
  // The input is divided by 2^sf, so negative values multiply.
  int sf;
  int64_t expected;
};
// Results are rounded and then saturated: 4294967295 with factor 1 is 2147483647.5, which rounds
// past INT32_MAX and is held there. Large factors are limited, to 31 for op 0 and 63 for op 1.
// That is why 1073741825 with factor 40 still gives 1: it is divided by 2^31, just over one half,
// whereas 2^40 would give 0. Zero stays zero even at INT_MIN.
const WidthCase kWidthCases[] = {
    {0, 40000, 0, 0, 32767}, {0, -40000, 0, 0, -32768}, {0, 3, 0, 1, 2}, {0, 5, 0, 1, 2}, {0, -3, 0, 1, -2},
    {0, -5, 0, 1, -2}, {0, 1073741824, 0, 31, 0}, {0, 1073741825, 0, 31, 1}, {0, INT32_MIN, 0, 31, -1},
    {0, 1073741825, 0, 40, 1}, {0, INT32_MAX, 0, INT_MAX, 1}, {0, 20000, 0, -1, 32767}, {0, -16384, 0, -1, -32768},
    {0, -16385, 0, -1, -32768}, {0, 1, 0, -15, 32767}, {0, -1, 0, -20, -32768}, {0, 0, 0, INT_MIN, 0},
    {0, 1, 0, -14, 16384},
    {1, 2147483648LL, 1, 0, INT32_MAX}, {1, -2147483649LL, 2, 0, INT32_MIN}, {1, 3, 1, 1, 2}, {1, 5, 1, 1, 2},
    {1, -3, 1, 1, -2}, {1, -5, 1, 1, -2}, {1, 3, 2, 1, 2}, {1, 5, 2, 1, 3}, {1, -3, 2, 1, -2}, {1, -5, 2, 1, -3},
    {1, 3, 0, 1, 1}, {1, 5, 0, 1, 2}, {1, -3, 0, 1, -1}, {1, -5, 0, 1, -2}, {1, 4294967295LL, 1, 1, INT32_MAX},
    {1, 4294967295LL, 2, 1, INT32_MAX}, {1, 2147483648LL, 0, 32, 0}, {1, 2147483648LL, 1, 32, 0},
    {1, 2147483648LL, 2, 32, 1}, {1, 1099511627776LL, 0, 32, 256}, {1, 1099511627776LL, 3, 32, 256},
    {1, 4611686018427387905LL, 1, 63, 1}, {1, -4611686018427387904LL, 1, 63, 0}, {1, INT64_MIN, 1, 63, -1},
    {1, -4611686018427387904LL, 2, 63, -1}, {1, 4611686018427387905LL, 1, 100, 1}, {1, INT64_MAX, 2, INT_MAX, 1},
    {1, 1, 0, -31, INT32_MAX}, {1, -1, 1, -40, INT32_MIN}, {1, 0, 2, INT_MIN, 0}, {1, 3, 0, -30, INT32_MAX},
    {1, -2, 0, -30, INT32_MIN}, {1, -1, 0, -31, INT32_MIN}, {1, INT64_MAX, 1, 0, INT32_MAX},
    {1, INT64_MIN, 0, 5, INT32_MIN}, {1, -9, 0, 2, -2},
};

TEST_P(Convert, IntegerWidthTable) {
  for (const WidthCase& c : kWidthCases) {
    // Two elements are converted; the third must keep its 7, which shows that nothing is written
    // past the requested length.
    int16_t s[3] = {7, 7, 7};
    int32_t w[3] = {7, 7, 7};
    if (c.op == 0) {
      const int32_t x[2] = {static_cast<int32_t>(c.x), static_cast<int32_t>(c.x)};
      ASSERT_EQ(tulsConvert_32s16s_Sfs(x, s, 2, c.sf), tulStsNoErr);
      EXPECT_EQ(s[0], c.expected) << c.x << " sf " << c.sf;
      EXPECT_EQ(s[1], c.expected);
      EXPECT_EQ(s[2], 7);
    } else {
      const int64_t x[2] = {c.x, c.x};
      ASSERT_EQ(tulsConvert_64s32s_Sfs(x, w, 2, static_cast<RoundingMode>(c.mode), c.sf), tulStsNoErr);
      EXPECT_EQ(w[0], c.expected) << c.x << " mode " << c.mode << " sf " << c.sf;
      EXPECT_EQ(w[2], 7);
    }
  }
}

TEST_P(Convert, IntegerWidthAtEveryLengthAndOffset) {
  std::mt19937 g(9);
  std::vector<int8_t> b(80);
  std::vector<int16_t> s(80), so(80);
  std::vector<int32_t> w(80), wo(80);
  for (auto& v : b) v = static_cast<int8_t>(g());
  for (auto& v : s) v = static_cast<int16_t>(g());
  // The random shift of 0 to 23 bits varies the magnitude, so some inputs fit in 16 bits and
  // others saturate.
  for (auto& v : w) v = static_cast<int32_t>(g()) >> (g() % 24);
  for (int off = 0; off < 4; ++off) {
    for (int n = 1; n <= 70; n += SweepStride(5)) {
      ASSERT_EQ(tulsConvert_8s16s(b.data() + off, so.data() + off, n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(so[off + i], b[off + i]);
      ASSERT_EQ(tulsConvert_16s32s(s.data() + off, wo.data() + off, n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(wo[off + i], s[off + i]);
      for (int sf : {0, 3, -2, 31}) {
        ASSERT_EQ(tulsConvert_32s16s_Sfs(w.data() + off, so.data() + off, n, sf), tulStsNoErr);
        for (int i = 0; i < n; ++i) {
          const long double v = std::ldexp(static_cast<long double>(w[off + i]), -sf);
          // With factor 3, 20 becomes 2.5 and rounds to 2, while 28 becomes 3.5 and rounds to 4.
          // With factor -2, 10000 becomes 40000 and is clamped to 32767.
          const long double r = std::clamp(std::nearbyint(v), -32768.0L, 32767.0L);  // ties to even
          ASSERT_EQ(so[off + i], static_cast<int16_t>(r)) << w[off + i] << " sf " << sf;
        }
      }
    }
  }
  EXPECT_EQ(tulsConvert_32s16s(nullptr, so.data(), 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_64s32s_Sfs(nullptr, wo.data(), 1, RoundNearestEven, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_8s16s(b.data(), so.data(), 0), tulStsSizeErr);
}

// ---- 24-bit samples ----------------------------------------------------------------------------------------------

TEST_P(Convert, Packed24Widening) {
  // Samples are stored low byte first: 56 34 12 is 0x123456. The first, 00 00 80, has its top bit
  // set, so it reads as -8388608 signed and 8388608 unsigned. The array ends with the last
  // sample's third byte, leaving no padding for a wider read.
  const uint8_t p[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0x01, 0x00, 0x7F};
  int32_t s[4];
  uint32_t u[4];
  float f[4];
  ASSERT_EQ(tulsConvert_24s32s(p, s, 4), tulStsNoErr);
  EXPECT_EQ(s[0], -8388608);
  EXPECT_EQ(s[1], -1);
  EXPECT_EQ(s[2], 0x123456);
  EXPECT_EQ(s[3], 0x7F0001);
  ASSERT_EQ(tulsConvert_24u32u(p, u, 4), tulStsNoErr);
  EXPECT_EQ(u[0], 0x800000u);
  EXPECT_EQ(u[1], 16777215u);
  ASSERT_EQ(tulsConvert_24u32f(p, f, 4), tulStsNoErr);
  EXPECT_EQ(f[1], 16777215.0f);
  ASSERT_EQ(tulsConvert_24s32f(p + 3, f, 3), tulStsNoErr);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], static_cast<float>(0x123456));
  EXPECT_EQ(tulsConvert_24s32f(p, nullptr, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_24u32u(p, u, 0), tulStsSizeErr);
}

struct Narrow24Case {
  int op;  // 0: 32u24u, 1: 32s24s, 2: 32f24u, 3: 32f24s
  // A double holds each uint32_t and int32_t input exactly, so one field serves all four
  // operations.
  double x;
  int sf;
  int32_t expected;
};
// Ties go to even and saturation follows: 8388607.5 rounds to 8388608, then is held at 8388607.
// For the integer operations the factor stops at 31, so 0xFFFFFFFF with factor 40 gives 2 (just
// under 2, rounded) rather than 0. The float operations turn NaN into 0, and the unsigned ones
// clip negative input to 0.
const Narrow24Case kNarrow24[] = {
    {0, 0x01000000, 0, 0xFFFFFF}, {0, 3, 1, 2}, {0, 5, 1, 2}, {0, 7, 1, 4}, {0, 0xFFFFFFFFu, 8, 0xFFFFFF},
    {0, 0xFFFFFFFFu, 40, 2}, {0, 0xFFFF, -8, 0xFFFF00}, {0, 0x10000, -8, 0xFFFFFF}, {0, 0, -40, 0},
    {0, 1, -40, 0xFFFFFF}, {0, 1, INT_MIN, 0xFFFFFF}, {0, 0xFFFFFFFFu, INT_MAX, 2},
    {1, 8388608, 0, 8388607}, {1, -8388609, 0, -8388608}, {1, -3, 1, -2}, {1, -1, 1, 0}, {1, -5, 1, -2},
    {1, -1, -24, -8388608}, {1, 1, -24, 8388607}, {1, 0, INT_MIN, 0}, {1, INT32_MIN, INT_MAX, -1},
    {1, 100, -16, 6553600},
    {2, -1.0, 0, 0}, {2, 0.5, 0, 0}, {2, 1.5, 0, 2}, {2, 2.5, 0, 2}, {2, INFINITY, 0, 16777215}, {2, NAN, 0, 0},
    {2, 1e30, 127, 0}, {2, 1e30, INT_MAX, 0}, {2, std::ldexp(1.0, -104), -127, 8388608}, {2, 2.0, -127, 16777215},
    {2, 2.0, INT_MIN, 16777215}, {2, 16777214.5, 0, 16777214}, {2, -0.0, 0, 0},
    {3, -0.5, 0, 0}, {3, -1.5, 0, -2}, {3, -2.5, 0, -2}, {3, -INFINITY, 0, -8388608}, {3, 8388607.5, 0, 8388607},
    {3, NAN, 0, 0}, {3, -NAN, 5, 0}, {3, INFINITY, 200, 0}, {3, 12.0, 2, 3}, {3, -1e-3, -3, 0},
};

TEST_P(Convert, Packed24NarrowingWritesExactlyThreeBytesEach) {
  for (const Narrow24Case& c : kNarrow24) {
    for (int n = 1; n <= 9; n += 4) {
      // One guard byte precedes the output and seven follow it; the leading one also shifts the
      // destination off the buffer's alignment.
      std::vector<uint8_t> out(3 * n + 8, 0xA5);
      // The value is cast only for its own operation, because converting a negative or too large
      // double to uint32_t is undefined.
      std::vector<uint32_t> u(n, c.op == 0 ? static_cast<uint32_t>(c.x) : 0u);
      std::vector<int32_t> s(n, c.op == 1 ? static_cast<int32_t>(static_cast<int64_t>(c.x)) : 0);
      std::vector<float> f(n, static_cast<float>(c.x));
      uint8_t* dst = out.data() + 1;
      StatusCode st;
      const uint32_t csr = kDefaultCsr | 0x6000u;  // the caller rounds toward zero; the conversions do not
      _mm_setcsr(csr);
      if (c.op == 0) st = tulsConvert_32u24u_Sfs(u.data(), dst, n, c.sf);
      else if (c.op == 1) st = tulsConvert_32s24s_Sfs(s.data(), dst, n, c.sf);
      else if (c.op == 2) st = tulsConvert_32f24u_Sfs(f.data(), dst, n, c.sf);
      else st = tulsConvert_32f24s_Sfs(f.data(), dst, n, c.sf);
      const uint32_t after = _mm_getcsr();
      // The default is restored before the ASSERT below, which returns from the test on failure
      // and would otherwise leave truncation in force.
      _mm_setcsr(kDefaultCsr);
      ASSERT_EQ(st, tulStsNoErr);
      // The whole register is compared, sticky flags included, so an inexact case such as 1.5 must
      // leave no trace. The precision tests above mask those flags out.
      EXPECT_EQ(after, csr);
      EXPECT_EQ(out[0], 0xA5);
      for (size_t b = 1 + 3 * n; b < out.size(); ++b) EXPECT_EQ(out[b], 0xA5) << "beyond the destination";
      for (int i = 0; i < n; ++i) {
        const uint32_t v = dst[3 * i] | (dst[3 * i + 1] << 8) | (dst[3 * i + 2] << 16);
        // Masking to 24 bits lets one comparison serve both signs: an expected -2 becomes
        // 0xFFFFFE, the pattern stored in the three bytes.
        EXPECT_EQ(v, static_cast<uint32_t>(c.expected) & 0xFFFFFFu)
            << "op " << c.op << " x=" << c.x << " sf " << c.sf;
      }
    }
  }
  uint8_t d[3];
  const float f = 1;
  EXPECT_EQ(tulsConvert_32f24s_Sfs(&f, nullptr, 1, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32f24u_Sfs(&f, d, 0, 0), tulStsSizeErr);
}

QUILLON_AT_EVERY_LEVEL(Convert);

}  // namespace
}  // namespace quillon::test
