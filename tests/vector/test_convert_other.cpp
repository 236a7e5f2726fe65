// Conversions other than float to integer: precision change, integer to float (plain and scaled), integer width
// change, packed 24-bit samples, half precision (every road) and G.711 companding.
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
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Feeds hand-picked and generated inputs to the tuls conversion calls and compares output, status
// codes and bytes beyond the destination with literal tables or references computed here.
// Parameterised fixtures supply level(), and expectations branch on it where implementations are
// allowed to differ. The processor's MXCSR register is state shared by the whole process: a test
// sets it just before a call, reads it back and restores this default (round to nearest,
// exceptions masked) before checking. Half-precision tests also switch the active feature mask,
// which their fixture puts back.
constexpr uint32_t kDefaultCsr = 0x1F80;
// Copies the representation so that comparisons can tell -0.0f from 0.0f and one NaN from another,
// which == on floats cannot. memcpy avoids the undefined behaviour of a pointer cast.
uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
float FloatOf(uint32_t b) {
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}

class Convert : public LevelTest {};

// ---- precision change -------------------------------------------------------------------------------------------

TEST_P(Convert, WideningThenNarrowingKeepsEveryFiniteSingle) {
  std::mt19937 g(3);
  const int n = 1000;
  // The four spare elements leave room for the offsets: the largest offset 2 plus the longest
  // length n - 3 stays below n.
  std::vector<float> src(n + 4), back(n + 4);
  std::vector<double> wide(n + 4);
  // Clearing bit 23, the lowest exponent bit, means the exponent field can never be all ones,
  // while signs, subnormals and the whole mantissa still vary.
  for (int i = 0; i < n; ++i) src[i] = FloatOf(static_cast<uint32_t>(g()) & 0xFF7FFFFFu);  // no Inf/NaN
  src[0] = -0.0f;
  src[1] = 1e-45f;
  src[2] = std::numeric_limits<float>::max();
  for (int off = 0; off < 3; ++off) {
    for (int len : {1, 7, 15, 16, 29, 57, 100, n - 3}) {
      ASSERT_EQ(tulsConvert_32f64f(src.data() + off, wide.data() + off, len), tulStsNoErr);
      ASSERT_EQ(tulsConvert_64f32f(wide.data() + off, back.data() + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(wide[off + i], static_cast<double>(src[off + i]));
        // Bits are compared rather than values so that the -0.0f planted in src[0] must return
        // with its sign.
        ASSERT_EQ(BitsOf(back[off + i]), BitsOf(src[off + i])) << i;
      }
    }
  }
  EXPECT_EQ(tulsConvert_32f64f(src.data(), nullptr, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_64f32f(wide.data(), back.data(), 0), tulStsSizeErr);
}

TEST_P(Convert, NarrowingBoundsAndNaNByLevel) {
  const bool slim = level() >= 1 && level() <= 4;  // levels that limit to 3.402823466e38 and drop NaNs
  // The sixth value is 1 + 2^-24, exactly halfway between 1.0f and the next single, so
  // nearest-even gives 1.0f. The two 1e-50 magnitudes underflow to zeros that keep their sign, and
  // 1e-40 lands in the subnormal singles.
  const double src[] = {1e39, -1e39, INFINITY, -INFINITY, NAN, 1.0000000596046448, 1e-50, -1e-50, 1e-40};
  float dst[9];
  ASSERT_EQ(tulsConvert_64f32f(src, dst, 9), tulStsNoErr);
  const float big = std::numeric_limits<float>::max();
  EXPECT_EQ(dst[0], big);
  EXPECT_EQ(dst[1], -big);
  // Infinities are expected to saturate to the largest finite single at every level, unlike a
  // plain C++ cast, which would keep them infinite.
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
  tulsConvert_64f32f(src, dst, 9);
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(kDefaultCsr);
  // The low six bits are sticky exception flags that the conversion may raise, so they are masked
  // out. Rounding control and the other settings must come back unchanged.
  EXPECT_EQ(after & ~0x3Fu, kDefaultCsr | 0x6000u);
  // The slim bound 3.402823466e38 lies slightly below the largest single. Rounding to nearest
  // lifts it to 0x7F7FFFFF, while truncation stops at the single below, 0x7F7FFFFE.
  EXPECT_EQ(BitsOf(dst[2]), slim ? 0x7F7FFFFEu : 0x7F7FFFFFu);
  EXPECT_EQ(dst[5], 1.0f);
}

// ---- integer to floating point ------------------------------------------------------------------------------------

TEST_P(Convert, IntegersToFloatExactlyOrByTheCallersRounding) {
  const uint8_t u8[] = {0, 255, 128};
  const int8_t s8[] = {-128, 127, -1};
  const int16_t s16[] = {-32768, 32767, -1};
  const uint16_t u16[] = {65535, 0, 32768};
  // Singles step by 2 just above 2^24. 16777217 ties between 16777216 and 16777218, and 16777219
  // between 16777218 and 16777220; each tie goes to the even mantissa, giving 16777216 and
  // 16777220.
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
  // Truncating now turns 16777219 into 16777218, and INT32_MAX into 2^31 - 128 instead of 2^31.
  // This conversion therefore has to honour the caller's rounding, which the packed 24-bit
  // narrowing must ignore.
  _mm_setcsr(kDefaultCsr | 0x6000u);
  tulsConvert_32s32f(s32, f, 4);
  _mm_setcsr(kDefaultCsr);
  EXPECT_EQ(f[1], 16777218.0f);
  EXPECT_EQ(f[2], 2147483520.0f);
  // Both arguments are bad here, which pins the order of the checks: a null pointer is reported
  // ahead of a bad length.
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
  // Small offsets vary the alignment and the lengths vary the leftover tail. Offset 3 plus length
  // 70 stays inside the 80 elements.
  for (int off = 0; off < 4; ++off) {
    for (int n = 1; n <= 70; n += SweepStride(7)) {
      ASSERT_EQ(tulsConvert_16s32f(s.data() + off, f.data() + off, n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(f[off + i], static_cast<float>(s[off + i]));
      ASSERT_EQ(tulsConvert_16s64f_Sfs(s.data() + off, d.data() + off, n, 3), tulStsNoErr);
      // A scale factor sf multiplies by 2^-sf, so 3 divides by 8 and the -2 used below multiplies
      // by 4.
      for (int i = 0; i < n; ++i) ASSERT_EQ(d[off + i], s[off + i] / 8.0);
      ASSERT_EQ(tulsConvert_32s32f_Sfs(w.data() + off, f.data() + off, n, -2), tulStsNoErr);
      // Only the integer-to-single step can round. Multiplying by 4 is exact at this magnitude, so
      // the reference has the same single rounding as the scaled conversion.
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
  // 200 must act as 126, so a sample of 1 becomes 2^-126, the smallest normal single, instead of
  // vanishing.
  tulsConvert_16s32f_Sfs(s, f, 3, 200);
  EXPECT_EQ(f[2], std::ldexp(1.0f, -126));
  // The negative limit for 16-bit input is -112: 32767 * 2^112 stays just below 2^127 and so is
  // finite. INT_MIN also matters because negating it would overflow an int.
  tulsConvert_16s32f_Sfs(s, f, 3, INT_MIN);
  EXPECT_EQ(f[2], std::ldexp(1.0f, 112));
  EXPECT_TRUE(std::isfinite(f[1]));
  tulsConvert_32s32f_Sfs(w, f, 3, 1);
  EXPECT_EQ(f[0], 8388608.0f);
  // -2^31 scaled by 2^96 is exactly -2^127, still a finite single.
  tulsConvert_32s32f_Sfs(w, f, 3, -96);
  EXPECT_EQ(f[1], -std::ldexp(1.0f, 127));
  tulsConvert_32s64f_Sfs(w, d, 3, 31);
  EXPECT_EQ(d[1], -1.0);
  // Doubles have their own limits: INT_MAX acts as 1022, and below, -2000 acts as -1008 for 16-bit
  // input, where even -32768 scales to the finite -2^1023.
  tulsConvert_32s64f_Sfs(w, d, 3, INT_MAX);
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
  // Starting one element in shifts both pointers off the start of their buffers. The checks sample
  // every 997th element to stay quick, and the last element is checked separately because the
  // stride may miss it.
  ASSERT_EQ(tulsConvert_32f64f(f.data() + 1, d.data() + 1, n - 1), tulStsNoErr);
  for (int i = 1; i < n; i += 997) ASSERT_EQ(d[i], f[i]);
  EXPECT_EQ(d[n - 1], f[n - 1]);
  ASSERT_EQ(tulsConvert_16s64f_Sfs(s.data(), d.data(), n, 1), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(d[i], s[i] / 2.0);
  EXPECT_EQ(d[n - 1], s[n - 1] / 2.0);
  // Only the destination is shifted by one, so source and destination alignment differ. The output
  // fills w[1] to w[n], hence the extra element.
  ASSERT_EQ(tulsConvert_16s32s(s.data(), w.data() + 1, n), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(w[i + 1], s[i]);
  EXPECT_EQ(w[n], s[n - 1]);
  // The values run from -1000000 to 1100000, so the narrowing meets both saturated ends as well as
  // values that fit. The last one, 1100000, must become 32767.
  for (int i = 0; i < n; ++i) w[i] = i * 3 - 1000000;
  ASSERT_EQ(tulsConvert_32s16s(w.data(), s.data(), n), tulStsNoErr);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(s[i], std::clamp(w[i], -32768, 32767));
  EXPECT_EQ(s[n - 1], 32767);
}

// ---- integer width -----------------------------------------------------------------------------------------------

struct WidthCase {
  int op;  // 0: 32s16s_Sfs, 1: 64s32s_Sfs
  int64_t x;
  int mode;
  int sf;
  int64_t expected;
};
// For op 1, the expected values show mode 0 truncating, 1 sending ties to even and 2 sending ties
// away from zero: 5 with sf 1 is 2.5 and gives 2, 2 and 3. Large factors are limited: 1073741825
// with sf 40 still gives 1, as with sf 31, whereas a real division by 2^40 would round to 0. For
// 64-bit input the limit is 63, so sf 100 on 2^62 + 1 also gives 1.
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
    // Only two elements are converted, so the third 7 is a guard that shows a write past the
    // requested length.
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
  // The random right shift spreads magnitudes from full 32-bit values down to about 8 bits, so
  // that unscaled narrowing sees both saturated and fitting samples.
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
          // A long double holds a 32-bit integer times a power of two exactly, so nearbyint makes
          // the only rounding. Clamping follows rounding, matching a conversion that rounds first
          // and saturates last.
          const long double v = std::ldexp(static_cast<long double>(w[off + i]), -sf);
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
  // Each sample is three bytes, lowest first: 56 34 12 reads as 0x123456. The first sample, 00 00
  // 80, is 0x800000, which is -8388608 when signed and 8388608 when unsigned, so it separates sign
  // extension from zero extension.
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
  // The source starts at the second sample and its three samples end exactly at the end of the
  // array, so the last one has no spare byte behind it.
  ASSERT_EQ(tulsConvert_24s32f(p + 3, f, 3), tulStsNoErr);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], static_cast<float>(0x123456));
  EXPECT_EQ(tulsConvert_24s32f(p, nullptr, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_24u32u(p, u, 0), tulStsSizeErr);
}

// One row of a packed narrowing check. A double holds each signed or unsigned 32-bit integer
// exactly, so one field serves all four source types; sf divides by 2^sf as elsewhere.
struct Narrow24Case {
  int op;  // 0: 32u24u, 1: 32s24s, 2: 32f24u, 3: 32f24s
  double x;
  int sf;
  int32_t expected;
};
// Ties go to even: 5 with sf 1 gives 2 and 7 gives 4. Integer factors are limited to 31, so
// 0xFFFFFFFF with sf 40 is just under 2 and rounds to 2. Float rows use the wider range up to 127:
// 2^-104 with sf -127 gives 2^23. NaN gives 0, and an infinity saturates at sf 0 yet is expected
// to give 0 at sf 200.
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
      // The destination starts one byte in, leaving one guard byte before it and seven after. A
      // conversion that stores a whole 32-bit word for its last sample would spoil the first
      // trailing guard.
      std::vector<uint8_t> out(3 * n + 8, 0xA5);
      // The cast is made only for the matching op, because converting a negative or oversized
      // double to an unsigned integer is undefined behaviour.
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
      _mm_setcsr(kDefaultCsr);
      ASSERT_EQ(st, tulStsNoErr);
      // Unlike the checks that mask the low six bits, this compares the whole register, so the
      // exception flags must be left as they were too.
      EXPECT_EQ(after, csr);
      EXPECT_EQ(out[0], 0xA5);
      for (size_t b = 1 + 3 * n; b < out.size(); ++b) EXPECT_EQ(out[b], 0xA5) << "beyond the destination";
      for (int i = 0; i < n; ++i) {
        const uint32_t v = dst[3 * i] | (dst[3 * i + 1] << 8) | (dst[3 * i + 2] << 16);
        // Masking the expected value to 24 bits gives the stored two's complement form: -2 is
        // compared as 0xFFFFFE.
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
    // The saved mask goes back before the base class cleans up, so a road chosen by one test
    // cannot leak into the next.
    frame::ownSetActiveFeatures(saved_);
    LevelTest::TearDown();
  }
  std::vector<bool> Roads() {
    if (level() < 5) return {false};
    // The mask alone could switch the instructions on, so the processor is asked first; running
    // them without support would end the whole test program.
    if (!__builtin_cpu_supports("f16c")) return {false};
    return {false, true};
  }
  void Road(bool f16c) {
    // Each choice starts from saved_, not from the current mask, so calls may come in any order.
    // The 64-bit complement keeps the upper half of the mask; a 32-bit unsigned one would clear
    // it.
    frame::ownSetActiveFeatures(f16c ? (saved_ | 0x4000u) : (saved_ & ~uint64_t{0x4000}));
  }
  // Read while the fixture is being constructed, which googletest does before SetUp and the test
  // body, hence before any Road() call.
  uint64_t saved_ = frame::ActiveFeatures();
};

// Converts one value for use inside an expectation. The status uses EXPECT because ASSERT macros
// need a function returning void, and the initial 0xDEAD makes an unwritten result stand out.
uint16_t ToHalf(float x, RoundingMode m) {
  uint16_t h = 0xDEAD;
  EXPECT_EQ(tulsConvert_32f16f(&x, &h, 1, m), tulStsNoErr);
  return h;
}

TEST_P(Half, IntegersToHalf) {
  for (bool road : Roads()) {
    Road(road);
    // A half has 11 significant bits, so above 2048 the step is 2. 2049 ties between 2048 and 2050
    // and goes to the even 0x6800, while 2051 goes up to 2052, 0x6802. With truncation 2051
    // becomes 2050, 0x6801, and 32767 becomes 32752, 0x77FF.
    const int16_t s[] = {2049, 2051, 32767, -32768, 0, -2051};
    uint16_t h[6];
    ASSERT_EQ(tulsConvert_16s16f(s, h, 6, RoundNearestEven), tulStsNoErr);
    const uint16_t nearest[] = {0x6800, 0x6802, 0x7800, 0xF800, 0x0000, 0xE802};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i], nearest[i]) << i;
    ASSERT_EQ(tulsConvert_16s16f(s, h, 6, static_cast<RoundingMode>(5)), tulStsNoErr);
    const uint16_t zero[] = {0x6800, 0x6801, 0x77FF, 0xF800, 0x0000, 0xE801};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i], zero[i]) << i;
    // The marker shows that a rejected mode writes nothing. The calls after it fix the order of
    // the checks: null pointer, then length, then rounding mode.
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
    // Every finite half is exact as a single, so both modes must return the original code. For
    // NaNs only the all-ones exponent is required, since their payloads depend on the road.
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
    // 0x40 is the denormals-are-zero bit. With it set, code 0x0001, worth 2^-24, is expected to
    // read as zero.
    _mm_setcsr(kDefaultCsr | 0x40u);
    tulsConvert_16f32f(&tiny, &out, 1);
    _mm_setcsr(kDefaultCsr);
    EXPECT_EQ(out, 0.0f);
  }
}

TEST_P(Half, SinglesToHalfRounding) {
  for (bool road : Roads()) {
    Road(road);
    const uint32_t upward = kDefaultCsr | 0x4000u;  // results do not follow the caller's direction
    _mm_setcsr(upward);
    uint16_t h[12];
    // 65520 is the midpoint between the largest half, 65504, and 65536: nearest gives infinity
    // while 65519 still gives 0x7BFF. 1 + 2^-11 ties down to 0x3C00, and 1 + 3 * 2^-11 ties up to
    // the even 0x3C02. 2^-14 and 2^-24 are the smallest normal and subnormal halves.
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
    // Truncation never turns a finite value into an infinity: 65520, 65535 and the largest single
    // stop at 0x7BFF, and -1e30 at 0xFBFF. Only a true infinity gives 0x7C00.
    const uint16_t zero[12] = {0x7BFF, 0x7BFF, 0x7BFF, 0x3C00, 0x3C01, 0x8000,
                               0x0400, 0x0001, 0x0000, 0xFBFF, 0x7C00, 0x7BFF};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(h[i], zero[i]) << i << " road " << road;
    EXPECT_EQ(tulsConvert_32f16f(src, h, 1, RoundHalfAwayFromZero), tulStsRoundModeNotSupportedErr);
  }
}

// The roads differ for NaNs and for results below the normal range in mode 1.
TEST_P(Half, RoadDifferences) {
  const float qnan = FloatOf(0x7FC12345u), negnan = FloatOf(0xFFC12345u);
  // 2^-25 is half the smallest subnormal half, a tie that nearest-even sends to 0; level 0 gives
  // 0x0001 instead. The second value lies just above the tie and should round up to 0x0001, but
  // the rebiasing road gives 0.
  const float quarterUlp = 0x1p-25f, midpointPlus = FloatOf(BitsOf(0x1p-25f) + 3);  // 2^-25 + 3 * 2^-48
  for (bool road : Roads()) {
    Road(road);
    const bool generic = level() == 0, rebias = level() > 0 && !road;
    // 0x7E09 keeps the top ten mantissa bits of the NaN: 0x412345 >> 13 is 0x209, added to 0x7C00.
    // The other roads give a fixed pattern instead, with the sign preserved.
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
  // Limiting sf to 100 either way avoids negating INT_MIN and changes no result. Finite halves are
  // below 2^16, so 2^-100 takes them all to 0, while 2^100 takes even 2^-24 to 2^76, far past
  // saturation.
  const long double y = std::ldexp(static_cast<long double>(v), -std::clamp(sf, -100, 100));
  long double r = nearest ? std::nearbyint(y) : std::trunc(y);
  return static_cast<int16_t>(std::clamp(r, -32768.0L, 32767.0L));
}

TEST_P(Half, HalfToScaledIntegers) {
  const int step = SweepStride(61);
  for (bool road : Roads()) {
    Road(road);
    for (int sf : {0, 1, 2, 16, 17, -13, -14, -24, -38, -39, -40, 20, 1000, -1000, INT_MIN, INT_MAX}) {
      // Mode 3 is not named here, but the reference treats any mode other than nearest-even as
      // truncation, so that is what it must do.
      for (RoundingMode m : {RoundNearestEven, RoundTowardZero, static_cast<RoundingMode>(3)}) {
        std::vector<uint16_t> h;
        // Codes below 1100 are taken one by one, which covers zero and all positive subnormals.
        // Later codes advance by step, dropping to single steps while the code without its sign is
        // at or above 0x7BF0, near the top of the finite range.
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
  // The initial zero must survive all three rejected calls.
  EXPECT_EQ(s, 0);
}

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

TEST_P(Convert, G711KnownCodes) {
  struct {
    bool alaw;
    int16_t v;
    uint8_t code;
  } const enc[] = {{true, 0, 0xD5}, {true, -1, 0x55}, {true, 32767, 0xAA}, {true, -32768, 0x2A},
                   {false, 0, 0xFF}, {false, -1, 0x7F}, {false, 32767, 0x80}, {false, -32768, 0x00},
                   {false, -5504, 0x29}};
  for (const auto& e : enc) EXPECT_EQ(Encode(e.alaw, e.v), e.code) << e.v;
  // A-law has no code for zero: 0xD5 and 0x55 decode to 8 and -8. Mu-law has two, since 0xFF and
  // 0x7F both decode to 0.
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
  // Full scale is 32768, so 1.0, 2.0 and infinity share the top code. -1e-6 is about -0.03 of a
  // sample: A-law gives the code of zero, while mu-law keeps the negative zero code 0x7F. NaN
  // gives those same two codes.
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
TEST_P(Convert, G711EveryCodeRoundTrips) {
  std::vector<uint8_t> codes(256), back(256), other(256);
  std::vector<int16_t> lin(256);
  std::vector<float> flin(256);
  for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
  for (bool alaw : {true, false}) {
    ASSERT_EQ((alaw ? tulsALawToLin_8u16s : tulsMuLawToLin_8u16s)(codes.data(), lin.data(), 256), tulStsNoErr);
    ASSERT_EQ((alaw ? tulsLinToALaw_16s8u : tulsLinToMuLaw_16s8u)(lin.data(), back.data(), 256), tulStsNoErr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], (!alaw && i == 0x7F) ? 0xFF : i) << alaw << " " << i;
    ASSERT_EQ((alaw ? tulsALawToLin_8u32f : tulsMuLawToLin_8u32f)(codes.data(), flin.data(), 256), tulStsNoErr);
    // The division by 32768 is exact in single precision, so the float and 16-bit decoders must
    // agree with no tolerance.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(flin[i], lin[i] / 32768.0f);
    ASSERT_EQ((alaw ? tulsLinToALaw_32f8u : tulsLinToMuLaw_32f8u)(flin.data(), back.data(), 256), tulStsNoErr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], (!alaw && i == 0x7F) ? 0xFF : i) << alaw << " " << i;
  }
  // The lists leave out the sign bit, so eight entries stand for sixteen codes. The comparison
  // below requires these codes to change and all others to survive.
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
  // A decode followed by an encode would not give this: A-law 0x00 decodes to -5504, which the
  // mu-law encoder maps to 0x29, yet the converter must return 0x2A.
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
  // One code is held back as a guard: the last byte must stay 255, where a converted one would
  // become 0xD5. The array other still holds the mu-law to A-law results from above.
  ASSERT_EQ(tulsMuLawToALaw_8u(inplace.data(), inplace.data(), 255), tulStsNoErr);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(inplace[i], other[i]);
  EXPECT_EQ(inplace[255], 255);
}

// Every 16-bit sample is encoded to the code whose decoded value is nearest among codes of its sign and segment
// rule: checked as the G.711 interval property (decoding the code of v lies in the same quantisation step as v).
TEST_P(Convert, G711EncodingIsMonotoneAndWithinOneStep) {
  for (bool alaw : {true, false}) {
    std::vector<int16_t> v(65536), dec(65536);
    std::vector<uint8_t> c(65536);
    // Ascending samples let the order check compare neighbours only.
    for (int i = 0; i < 65536; ++i) v[i] = static_cast<int16_t>(i - 32768);
    ASSERT_EQ((alaw ? tulsLinToALaw_16s8u : tulsLinToMuLaw_16s8u)(v.data(), c.data(), 65536), tulStsNoErr);
    ASSERT_EQ((alaw ? tulsALawToLin_8u16s : tulsMuLawToLin_8u16s)(c.data(), dec.data(), 65536), tulStsNoErr);
    for (int i = 1; i < 65536; ++i) ASSERT_LE(dec[i - 1], dec[i]) << alaw << " " << v[i];
    // The A-law limit is tight: -32768 decodes to -32256, exactly 512 away. For mu-law the same
    // sample decodes to -32124, 644 away, within the limit of 1024.
    for (int i = 0; i < 65536; ++i) ASSERT_LE(std::abs(dec[i] - v[i]), alaw ? 512 : 1024) << alaw << " " << v[i];
  }
}

// googletest runs TEST_P bodies only for suites that are instantiated, so each of the two fixtures
// needs its own line.
QUILLON_AT_EVERY_LEVEL(Convert);
QUILLON_AT_EVERY_LEVEL(Half);

}  // namespace
}  // namespace quillon::test
