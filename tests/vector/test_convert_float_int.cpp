// Conversions from single and double precision to 8-, 16- and 32-bit integers: rounding modes, saturation edges,
// NaN and infinities, scale factors up to INT_MIN/INT_MAX, the level differences of mode 1 and of the multiplier,
// and the caller's control register before and after every call (including a caller that unmasked the invalid
// exception, and one with denormals-are-zero set).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

enum Op { k8s, k8u, k16s, k16u, k32s, k64f32s };
const char* const kOpName[] = {"32f8s", "32f8u", "32f16s", "32f16u", "32f32s", "64f32s"};

constexpr uint32_t kDefaultCsr = 0x1F80;

// Calls op on src (doubles, narrowed to float for the single-precision forms) under the control register `csr`;
// checks that the call left the register exactly as it found it, and returns the results widened to int64.
std::vector<int64_t> Convert(Op op, const std::vector<double>& src, int mode, int sf, uint32_t csr = kDefaultCsr,
                         size_t offset = 0) {
  const int n = static_cast<int>(src.size());
  std::vector<float> f(src.size() + 8);
  std::vector<double> d(src.size() + 8);
  for (size_t i = 0; i < src.size(); ++i) {
    f[i + offset] = static_cast<float>(src[i]);
    d[i + offset] = src[i];
  }
  std::vector<unsigned char> out(4 * src.size() + 64, 0xA5);
  unsigned char* dst = out.data() + offset;
  const RoundingMode rm = static_cast<RoundingMode>(mode);
  StatusCode st = tulStsNoErr;
  _mm_setcsr(csr);
  switch (op) {
    case k8s: st = tulsConvert_32f8s_Sfs(f.data() + offset, reinterpret_cast<int8_t*>(dst), n, rm, sf); break;
    case k8u: st = tulsConvert_32f8u_Sfs(f.data() + offset, dst, n, rm, sf); break;
    case k16s: st = tulsConvert_32f16s_Sfs(f.data() + offset, reinterpret_cast<int16_t*>(dst), n, rm, sf); break;
    case k16u: st = tulsConvert_32f16u_Sfs(f.data() + offset, reinterpret_cast<uint16_t*>(dst), n, rm, sf); break;
    case k32s: st = tulsConvert_32f32s_Sfs(f.data() + offset, reinterpret_cast<int32_t*>(dst), n, rm, sf); break;
    case k64f32s: st = tulsConvert_64f32s_Sfs(d.data() + offset, reinterpret_cast<int32_t*>(dst), n, rm, sf); break;
  }
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(kDefaultCsr);
  EXPECT_EQ(after, csr) << kOpName[op] << " mode " << mode << " sf " << sf;
  EXPECT_EQ(st, tulStsNoErr);
  std::vector<int64_t> r(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    switch (op) {
      case k8s: r[i] = static_cast<int8_t>(dst[i]); break;
      case k8u: r[i] = dst[i]; break;
      case k16s: { int16_t v; std::memcpy(&v, dst + 2 * i, 2); r[i] = v; break; }
      case k16u: { uint16_t v; std::memcpy(&v, dst + 2 * i, 2); r[i] = v; break; }
      default: { int32_t v; std::memcpy(&v, dst + 4 * i, 4); r[i] = v; break; }
    }
  }
  const size_t size = op == k8s || op == k8u ? 1 : (op == k16s || op == k16u ? 2 : 4);
  for (size_t b = size * src.size(); b < out.size() - (dst - out.data()); ++b) {
    EXPECT_EQ(dst[b], 0xA5) << "written beyond the destination";
  }
  return r;
}

int64_t Lo(Op op) { return op == k8s ? -128 : op == k16s ? -32768 : (op == k8u || op == k16u) ? 0 : INT32_MIN; }
int64_t Hi(Op op) { return op == k8s ? 127 : op == k8u ? 255 : op == k16s ? 32767 : op == k16u ? 65535 : INT32_MAX; }

// Independent reference for |sf| <= 126: the exact product in long double, rounded, saturated; NaN gives 0.
int64_t Reference(Op op, double x, int mode, int sf) {
  if (op != k64f32s) x = static_cast<float>(x);
  if (std::isnan(x)) return 0;
  long double y = std::ldexp(static_cast<long double>(x), -sf);
  if (op != k64f32s) y = static_cast<float>(y);  // the one single-precision product (exact but for overflow)
  long double r;
  if (mode == 0) {
    r = std::trunc(y);
  } else if (mode == 1) {
    const long double fl = std::floor(y), d = y - fl;
    r = d > 0.5L ? fl + 1 : (d < 0.5L ? fl : (std::fmod(fl, 2.0L) == 0 ? fl : fl + 1));
  } else {
    r = std::copysign(std::floor(std::fabs(y) + 0.5L), y);
  }
  if (std::isinf(y)) r = y;
  if (r < Lo(op)) return Lo(op);
  if (r > Hi(op)) return Hi(op);
  return static_cast<int64_t>(r);
}

struct Case {
  Op op;
  double x;
  int mode;
  int sf;
  int64_t expected;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Cases that every level answers alike.
const Case kCases[] = {
    // rounding modes (3 and -1 act as 2)
    {k16s, 2.5, 1, 0, 2}, {k16s, 3.5, 1, 0, 4}, {k16s, -2.5, 1, 0, -2}, {k16s, 0.5, 1, 0, 0},
    {k16s, 2.5, 2, 0, 3}, {k16s, -2.5, 2, 0, -3}, {k16s, 0.5, 2, 0, 1}, {k16s, -0.5, 2, 0, -1},
    {k8s, 2.5, 3, 0, 3}, {k8s, -2.5, -1, 0, -3}, {k16s, 2.9, 0, 0, 2}, {k16s, -2.9, 0, 0, -2},
    {k8s, 0.49999997, 2, 0, 0}, {k8s, -0.49999997, 2, 0, 0}, {k32s, 0.49999997, 2, 0, 0},
    {k64f32s, 0.49999999999999994, 2, 0, 0}, {k64f32s, 2147483646.5, 2, 0, 2147483647},
    // scale factors
    {k16s, 100.0, 0, 3, 12}, {k16s, 100.0, 1, 3, 12}, {k16s, 100.0, 2, 3, 13},
    {k8s, 40.0, 1, -2, 127}, {k8u, 40.0, 1, -2, 160}, {k32s, 3.0, 0, 1, 1}, {k32s, 3.0, 1, 1, 2},
    {k32s, 3.0, 2, 1, 2}, {k32s, 5.0, 1, 1, 2}, {k32s, 5.0, 2, 1, 3}, {k32s, 1.5e9, 1, -1, INT32_MAX},
    {k32s, -1.5e9, 1, -1, INT32_MIN},
    // saturation
    {k8s, 200.7, 1, 0, 127}, {k8u, 200.7, 1, 0, 201}, {k8u, 300.7, 1, 0, 255}, {k8u, 255.5, 2, 0, 255}, {k8s, -200.7, 2, 0, -128},
    {k8u, -200.7, 0, 0, 0}, {k16s, 70000, 1, 0, 32767}, {k16u, 70000, 2, 0, 65535}, {k16u, 65535.4, 1, 0, 65535},
    {k16s, 1e10, 0, 0, 32767}, {k16s, -1e10, 0, 0, -32768}, {k8u, -0.3, 2, 0, 0}, {k16u, -7, 1, 0, 0},
    {k16u, -0.0, 2, 0, 0},
    {k32s, 2147483520.0, 0, 0, 2147483520}, {k32s, 2147483648.0, 1, 0, INT32_MAX},
    {k32s, 2147483648.0, 2, 0, INT32_MAX}, {k32s, -2147483648.0, 0, 0, INT32_MIN},
    {k32s, -2147483904.0, 2, 0, INT32_MIN},
    {k64f32s, 2147483647.4, 1, 0, INT32_MAX}, {k64f32s, 2147483647.5, 1, 0, INT32_MAX},
    {k64f32s, 2147483647.5, 2, 0, INT32_MAX}, {k64f32s, 1e10, 0, 0, INT32_MAX},
    {k64f32s, -2147483648.5, 1, 0, INT32_MIN}, {k64f32s, -2147483647.5, 1, 0, INT32_MIN},
    {k64f32s, -2147483647.5, 2, 0, INT32_MIN}, {k64f32s, -2147483647.5, 0, 0, -2147483647},
    {k64f32s, -2147483648.6, 2, 0, INT32_MIN}, {k64f32s, -2147483648.9, 0, 0, INT32_MIN},
    // infinities, NaN of either sign, zeros (also where the multiplier is +inf or 0)
    {k16s, kInf, 0, 0, 32767}, {k16s, -kInf, 2, 0, -32768}, {k32s, kInf, 1, 0, INT32_MAX},
    {k32s, -kInf, 2, 0, INT32_MIN}, {k64f32s, -kInf, 1, 0, INT32_MIN}, {k8u, kInf, 2, 0, 255},
    {k16s, kNaN, 1, 0, 0}, {k16s, -kNaN, 2, 3, 0}, {k32s, kNaN, 0, 0, 0}, {k32s, -kNaN, 2, -5, 0},
    {k64f32s, kNaN, 1, 0, 0}, {k64f32s, -kNaN, 0, 7, 0}, {k8u, kNaN, 2, 0, 0}, {k16u, -kNaN, 1, 0, 0},
    {k16s, 0.0, 1, INT_MIN, 0}, {k32s, -0.0, 2, INT_MIN, 0}, {k64f32s, 0.0, 0, INT_MIN, 0},
    {k8u, 0.0, 2, -128, 0}, {k16u, 0.0, 0, -2000, 0}, {k8s, -0.0, 1, -300, 0},
    {k16s, kInf, 1, INT_MAX, 0}, {k32s, -kInf, 0, 1000, 0}, {k8u, kInf, 2, 150, 0},
    // multipliers beyond the exponent range: every finite element gives 0 from 150 on, saturates from -128 down
    {k16s, 3e38, 1, INT_MAX, 0}, {k32s, 3e38, 2, 150, 0}, {k64f32s, 1e30, 1, INT_MAX, 0},
    {k16s, 1.0, 1, INT_MIN, 32767}, {k16s, -1.0, 0, -128, -32768}, {k32s, 1e-10, 1, INT_MIN, INT32_MAX},
    {k64f32s, -1.0, 2, INT_MIN, INT32_MIN}, {k8u, 1.0, 0, -129, 255},
};

class FloatToInt : public LevelTest {
 protected:
  bool ExponentMultiplier(Op op, int mode) const {
    const bool u8 = level() == 2 || level() == 3;
    switch (op) {
      case k16u: return level() == 3 && mode < 2;
      case k16s:
      case k32s: return level() == 6 || (u8 && mode < 2);
      default: return u8 && mode < 2;
    }
  }
};

TEST_P(FloatToInt, TableOfCases) {
  for (const Case& c : kCases) {
    const auto r = Convert(c.op, {c.x}, c.mode, c.sf);
    EXPECT_EQ(r[0], c.expected) << kOpName[c.op] << " x=" << c.x << " mode " << c.mode << " sf " << c.sf;
  }
}

TEST_P(FloatToInt, ChecksBeforeWriting) {
  float f[2] = {1, 2};
  double d[2] = {1, 2};
  int16_t s[2] = {7, 7};
  int32_t w[2] = {7, 7};
  EXPECT_EQ(tulsConvert_32f16s_Sfs(nullptr, s, 0, RoundNearestEven, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32f16s_Sfs(f, nullptr, 2, RoundNearestEven, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32f16s_Sfs(f, s, 0, RoundNearestEven, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConvert_32f8u_Sfs(f, nullptr, -5, RoundTowardZero, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConvert_32f32s_Sfs(f, w, -5, RoundTowardZero, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConvert_64f32s_Sfs(d, w, 0, RoundTowardZero, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConvert_64f32s_Sfs(nullptr, w, 2, RoundTowardZero, 0), tulStsNullPtrErr);
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(w[0], 7);
}

// Mode 1 follows the caller's rounding direction at mx (and for double sources at e9 and l9); the other levels
// round to nearest. The caller's register comes back unchanged in both cases (Run checks it).
TEST_P(FloatToInt, ModeOneAndTheCallersDirection) {
  const uint32_t towardZero = kDefaultCsr | 0x6000u, up = kDefaultCsr | 0x4000u;
  for (Op op : {k8s, k16s, k32s, k64f32s}) {
    const bool caller = level() == 0 || (op == k64f32s && level() >= 5);
    EXPECT_EQ(Convert(op, {2.7}, 1, 0, towardZero)[0], caller ? 2 : 3) << kOpName[op];
    EXPECT_EQ(Convert(op, {2.2}, 1, 0, up)[0], caller ? 3 : 2) << kOpName[op];
    EXPECT_EQ(Convert(op, {-2.7}, 0, 0, up)[0], -2) << kOpName[op];
    EXPECT_EQ(Convert(op, {2.5}, 2, 0, towardZero)[0], 3) << kOpName[op];
  }
}

// Scale factors where the levels form the multiplier differently (repeated halving keeps 2^-127..2^-149 as
// subnormals; the exponent field gives 0 from 127 on; a double exponent field keeps 2^-200).
TEST_P(FloatToInt, MultiplierBeyondTheExponentRange) {
  for (Op op : {k8u, k16s, k16u, k32s}) {
    for (int mode : {0, 1, 2}) {
      const int64_t r = Convert(op, {1e38}, mode, 127)[0];  // 1e38 * 2^-127 = 0.588
      EXPECT_EQ(r, ExponentMultiplier(op, mode) || mode == 0 ? 0 : 1) << kOpName[op] << " mode " << mode;
    }
  }
  for (int mode : {0, 1, 2}) {
    const bool wide = (level() == 2 || level() == 3) && mode < 2;
    EXPECT_EQ(Convert(k64f32s, {1e300}, mode, 200)[0], wide ? INT32_MAX : 0) << mode;
    EXPECT_EQ(Convert(k64f32s, {1e-300}, mode, -200)[0], wide ? 0 : INT32_MAX) << mode;
  }
}

// Scale factors of -127 and below, every rounding mode value the entries tell apart and a few they do not, every
// level: 2^-sf as a single-precision number is 2^127 for -127 and overflows to +inf from -128 down, so from there
// every nonzero element saturates (a zero times +inf is a NaN and gives 0). The double-precision multiplier of
// 64f32s at u8 and n8 in modes 0 and 1 stays exact down to -1023. The expected values come from that rule in exact
// arithmetic (long double holds every product here), whatever road the level takes.
TEST_P(FloatToInt, SaturatesBeyondTheExponentRange) {
  const double tiny[] = {0x1p-126, -0x1p-126, 0x1p-149, -0x1p-149, 0x1p-140, 1e-40, 1e-30, 1e-38, 0.0, -0.0,
                         1.0, -1.0, 3e38, -3e38, kNaN, -kNaN, kInf, -kInf};
  const int modes[] = {0, 1, 2, 3, -1, 7, INT_MIN, INT_MAX};
  const int scales[] = {-127, -128, -129, -150, -200, -1000, -1023, -1024, INT_MIN + 1, INT_MIN};
  std::vector<double> src;
  for (int k = 0; k < 3; ++k) src.insert(src.end(), std::begin(tiny), std::end(tiny));  // whole vector steps too
  for (Op op : {k8s, k8u, k16s, k16u, k32s, k64f32s}) {
    for (int mode : modes) {
      const int md = mode == 1 ? 1 : (mode == 0 ? 0 : 2);
      const bool wide = op == k64f32s && (level() == 2 || level() == 3) && md < 2;
      for (int sf : scales) {
        for (size_t offset : {size_t{0}, size_t{3}}) {
          const auto r = Convert(op, src, mode, sf, kDefaultCsr, offset);
          for (size_t i = 0; i < src.size(); ++i) {
            const double x = op == k64f32s ? src[i] : static_cast<float>(src[i]);
            long double y;
            if (std::isnan(x)) {
              y = NAN;
            } else if (wide ? sf >= -1023 : sf >= -127) {
              y = std::ldexp(static_cast<long double>(x), -sf);
              if (op != k64f32s && std::fabs(y) > std::numeric_limits<float>::max()) y = std::copysign(INFINITY, y);
            } else {
              y = x * static_cast<long double>(INFINITY);  // NaN for a zero
            }
            int64_t want;
            if (std::isnan(y)) {
              want = 0;
            } else if (std::isinf(y)) {
              want = y > 0 ? Hi(op) : Lo(op);
            } else {
              long double q = md == 0 ? std::trunc(y) : md == 1 ? std::nearbyint(y) : std::round(y);
              want = q > Hi(op) ? Hi(op) : q < Lo(op) ? Lo(op) : static_cast<int64_t>(q);
            }
            ASSERT_EQ(r[i], want) << kOpName[op] << " x=" << x << " mode " << mode << " sf " << sf << " offset "
                                  << offset;
          }
        }
      }
    }
  }
  // The case as a user meets it: 2^-126 scaled by 2^128 in mode 2.
  EXPECT_EQ(Convert(k8s, {0x1p-126}, 2, -128)[0], 127);
  EXPECT_EQ(Convert(k8u, {0x1p-126}, 2, -128)[0], 255);
  EXPECT_EQ(Convert(k16s, {1e-38}, 2, INT_MIN)[0], 32767);
  EXPECT_EQ(Convert(k16u, {0x1p-126}, RoundHalfAwayFromZero, -150)[0], 65535);
}

// A caller with the invalid exception unmasked (and every other one), with denormals-are-zero, or flush-to-zero and
// rounding up: no trap, the same results, and the register comes back exactly (Run checks it).
TEST_P(FloatToInt, CallerControlRegisterIsKeptExactly) {
  const std::vector<double> src = {kNaN, -kNaN, kInf, -kInf, 1e20, -1e20, 0.0, 2.5, -3.5, 1e-3};
  const uint32_t states[] = {kDefaultCsr & ~0x0080u, 0x0000u, kDefaultCsr | 0x0040u, kDefaultCsr | 0x8000u | 0x4000u,
                             kDefaultCsr | 0x0001u | 0x0020u};
  for (Op op : {k8s, k8u, k16s, k16u, k32s, k64f32s}) {
    for (int mode : {0, 1, 2}) {
      for (int sf : {0, 4, -130, 140}) {
        const auto plain = Convert(op, src, mode, sf);
        for (uint32_t csr : states) {
          if (mode == 1 && (level() == 0 || (op == k64f32s && level() >= 5))) continue;  // direction differs
          if (sf == 140 && (csr & 0x8040u) != 0) continue;  // a subnormal multiplier flushed
          EXPECT_EQ(Convert(op, src, mode, sf, csr), plain) << kOpName[op] << " mode " << mode << " csr " << csr;
        }
      }
    }
  }
}

// Random values around every rounding and saturation edge, at many lengths and offsets, against the reference.
TEST_P(FloatToInt, AgreesWithTheReferenceAtEveryLengthAndOffset) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> half(-140000, 140000);
  const int stride = SweepStride(5);
  for (Op op : {k8s, k8u, k16s, k16u, k32s, k64f32s}) {
    for (int n = 1; n <= 70; n += stride) {
      std::vector<double> src(n);
      for (int mode : {0, 1, 2}) {
        for (int sf : {0, 1, -3, 17, -20}) {
          const double span = std::ldexp(1.0, sf) * (op == k32s || op == k64f32s ? 3e9 : 70000.0);
          for (auto& x : src) x = (g() % 3 == 0) ? half(g) * 0.5 * std::ldexp(1.0, sf) : u(g) * span;
          const auto r = Convert(op, src, mode, sf, kDefaultCsr, static_cast<size_t>(n % 4));
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(r[i], Reference(op, src[i], mode, sf))
                << kOpName[op] << " x=" << src[i] << " mode " << mode << " sf " << sf << " n " << n;
          }
        }
      }
    }
  }
}

// NaNs scattered through long vectors (inside whole steps, not only in the tail) give 0; their neighbours convert.
TEST_P(FloatToInt, NaNsInsideLongVectors) {
  std::vector<double> src(203);
  for (size_t i = 0; i < src.size(); ++i) src[i] = (static_cast<double>(i) - 100.0) * 3.3;
  for (size_t i : {0u, 17u, 37u, 64u, 65u, 130u, 202u}) src[i] = (i % 2) ? kNaN : -kNaN;
  for (Op op : {k8s, k8u, k16s, k16u, k32s, k64f32s}) {
    for (int mode : {0, 1, 2}) {
      const auto r = Convert(op, src, mode, -2);
      for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_EQ(r[i], Reference(op, src[i], mode, -2)) << kOpName[op] << " mode " << mode << " at " << i;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FloatToInt);

}  // namespace
}  // namespace quillon::test
