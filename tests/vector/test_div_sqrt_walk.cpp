// Division and square root over arrays at any address, down to single bytes off their element size: each level
// walks the addresses it is given, and the walk decides which elements take the exact step and which the estimate.
// The references below follow each level's walk step by step and compute every element's value independently
// (exact IEEE operations, or the estimate refined by the level's fixed steps from the processor's estimate), so
// every result must match to the bit. Every special kind of divisor and root input the reference names (and the
// boundary values beside them) is put at every position of a vector, with the destination and the sources at every
// 4-byte offset within 64 bytes.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/estimates.h"
#include "support/levels.h"
#include "support/sweep.h"

// The mx entries, for results the reference says every level computes as mx does.
namespace quillon::mx {
#include "level_entries.h"
}

namespace quillon::test {
namespace {

using C = Complex32f;

float Rcp(float x) { return RcpEstimate(x); }
float Rsqrt(float x) { return RsqrtEstimate(x); }
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
bool SameOrNaN(float a, float b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

bool M7Design(int level) { return level == 1 || level == 4; }
bool U8Design(int level) { return level == 2 || level == 3; }

// ---- real division -------------------------------------------------------------------------------------------
// The level's refined reciprocal quotient of n / d.
float DivEstimate(int level, float n, float d) {
  const float r = Rcp(d);
  const float q0 = n * r;
  if (level == 6) {
    const float e = std::fma(-r, d, 1.0f);
    const float t = std::fma(e, q0, q0);
    return std::fma(e, t, q0);
  }
  if (U8Design(level)) {
    const float f = d * r - 1.0f;
    const float g = ((f * q0) - q0) * f;
    return g + q0;
  }
  const float e = 1.0f - d * r;
  float t = (e * q0) + q0;
  t = t * e;
  return q0 + t;
}

// For each element, whether the level's walk over these addresses gives it the estimate (else it is divided
// exactly): at m7 and y8 its group holds no zero divisor, at u8 and n8 it lies in a block of 16 whose divisors all
// exceed 2^-126 in magnitude, at e9 and l9 always.
std::vector<bool> DivWalk(int level, uintptr_t d, uintptr_t n, uintptr_t o, const std::vector<float>& den) {
  const int len = static_cast<int>(den.size());
  std::vector<bool> est(len, false);
  if (level == 0) return est;
  if (level >= 5) return std::vector<bool>(len, true);
  auto group = [&](int s, int k, bool estimate) {
    for (int i = s; i < s + k; ++i) est[i] = estimate;
  };
  auto zeroIn = [&](int s, int k) {
    for (int i = s; i < s + k; ++i)
      if (den[i] == 0.0f) return true;
    return false;
  };
  int i = 0;
  if (M7Design(level)) {
    // Groups (and passes) with a zero divisor are divided exactly throughout.
    auto take = [&](int k) { group(i, k, !zeroIn(i, k)); i += k; };
    if (((d | n | o) & 3) != 0) {
      while (len - i >= 4) take(4);
    } else {
      if ((o & 4) != 0) take(1);
      if (i < len && ((o + 4 * i) & 8) != 0) take(len - i >= 2 ? 2 : 1);
      while (len - i >= 8) take(8);
      if (len - i >= 4) take(4);
    }
    if (len - i >= 2) take(2);
    if (len - i >= 1) take(1);
    return est;
  }
  // u8, n8: an exact head while bit 2 or 3 of the destination address is set, blocks of 16 on the estimate when
  // every divisor's magnitude bits exceed 0x00800000, an exact tail.
  while (i < len && ((o + 4 * i) & 12) != 0) ++i;
  for (; len - i >= 16; i += 16) {
    bool all = true;
    for (int k = i; k < i + 16; ++k) all = all && (Bits(den[k]) & 0x7fffffffu) > 0x00800000u;
    group(i, 16, all);
  }
  return est;
}

// The quotient of an element the walk gives the estimate: the refined estimate, but for a divisor the estimate
// cannot take (its estimate flushed to zero, or a refined quotient that is infinite or NaN: subnormal, infinite,
// NaN and huge divisors, overflowing quotients), which is divided exactly by itself.
float EstimatedLane(int level, float n, float d) {
  const float q = DivEstimate(level, n, d);
  if (Rcp(d) == 0.0f || !(std::fabs(q) < INFINITY)) return n / d;
  return q;
}

// Checks out[0..len) against the walk over divisors at ad, dividends at an and the destination out. The dividends
// are never zero or NaN; a NaN quotient (of a NaN divisor) only has to be a NaN.
::testing::AssertionResult DivCheck(int level, const std::vector<float>& den, const std::vector<float>& num,
                                    uintptr_t ad, uintptr_t an, const float* out) {
  const int len = static_cast<int>(den.size());
  std::vector<float> got(len);
  std::memcpy(got.data(), out, 4 * len);
  const auto est = DivWalk(level, ad, an, Addr(out), den);
  for (int i = 0; i < len; ++i) {
    float want;
    if (den[i] == 0.0f) want = std::copysign(INFINITY, num[i]);
    else want = est[i] ? EstimatedLane(level, num[i], den[i]) : num[i] / den[i];
    if (Bits(got[i]) != Bits(want) && !(std::isnan(got[i]) && std::isnan(want)))
      return ::testing::AssertionFailure() << "element " << i << " of " << len << ": got " << std::hex << Bits(got[i])
                                           << " want " << Bits(want) << (est[i] ? " (estimate)" : " (exact)");
  }
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult DivMatches(int level, const float* d, const float* n, const float* out, int len) {
  std::vector<float> den(len), num(len);
  std::memcpy(den.data(), d, 4 * len);
  std::memcpy(num.data(), n, 4 * len);
  return DivCheck(level, den, num, Addr(d), Addr(n), out);
}

class DivSqrtWalk : public LevelTest {};

TEST_P(DivSqrtWalk, DivisorsTwoBytesOffTheirSizeSendTheM7DesignThroughGroupsOfFour) {
  // 1/1.7 eight times, a zero divisor at element 6, the divisors 2 bytes past a 4-byte boundary: at m7 and y8 the
  // first group of four takes the estimate (its bits follow the processor's: 0x3f169697 on some), the second,
  // holding the zero, is divided exactly (0x3f169696).
  Guarded<float> d(8, 6), n(8, 0), out(8, 0);
  for (int i = 0; i < 8; ++i) {
    d.set(i, i == 6 ? 0.0f : 1.7f);
    n.set(i, 1.0f);
  }
  ASSERT_EQ(tulsDiv_32f(d.get(), n.get(), out.get(), 8), tulStsDivByZero);
  EXPECT_EQ(out.at(6), INFINITY);
  if (level() < 5) {  // e9 and l9 take the estimate everywhere
    for (int i : {4, 5, 7}) EXPECT_EQ(Bits(out.at(i)), 0x3f169696u) << i;
  }
  if (M7Design(level())) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(out.at(i)), Bits(DivEstimate(level(), 1.0f, 1.7f))) << i;
  }
  EXPECT_TRUE(DivMatches(level(), d.get(), n.get(), out.get(), 8));
  EXPECT_TRUE(out.Intact());
}

TEST_P(DivSqrtWalk, DivisionFollowsTheWalkOfEveryAlignment) {
  std::mt19937 g(38);
  const std::vector<int> lengths = LightSweep() ? std::vector<int>{1, 3, 8, 9, 17, 33, 47}
                                                : std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 40, 47};
  const std::vector<int> dOffsets = LightSweep() ? std::vector<int>{0, 2, 5} : std::vector<int>{0, 1, 2, 3, 4, 8};
  const std::vector<int> nOffsets = LightSweep() ? std::vector<int>{0, 3} : std::vector<int>{0, 2, 4, 7};
  std::vector<int> oOffsets = SweepOffsets(32);
  oOffsets.push_back(33);
  oOffsets.push_back(37);
  int estimated = 0, exact = 0;
  for (int len : lengths) {
    for (int zero : {-1, len / 2, len - 1}) {
      auto den = RandomFloats(g, len, -8, 8);
      const auto num = RandomFloats(g, len, -8, 8);
      for (int i = 0; i < len; ++i)
        if (i % 5 == 0) den[i] = 1.7f;
      if (zero >= 0) den[zero] = 0.0f;
      for (int od : dOffsets) {
        for (int on : nOffsets) {
          for (int oo : oOffsets) {
            Guarded<float> d(len, od), n(len, on), out(len, oo);
            d.fill(den);
            n.fill(num);
            const StatusCode s = tulsDiv_32f(d.get(), n.get(), out.get(), len);
            ASSERT_EQ(s, zero >= 0 ? tulStsDivByZero : tulStsNoErr);
            ASSERT_TRUE(DivMatches(level(), d.get(), n.get(), out.get(), len))
                << "len " << len << " offsets " << od << " " << on << " " << oo;
            ASSERT_TRUE(out.Intact()) << len << " " << oo;
            for (bool e : DivWalk(level(), Addr(d.get()), Addr(n.get()), Addr(out.get()), den)) (e ? estimated : exact)++;
          }
          // In place: the dividends are the destination.
          Guarded<float> d(len, od), v(len, on);
          d.fill(den);
          v.fill(num);
          ASSERT_EQ(tulsDiv_32f_I(d.get(), v.get(), len), zero >= 0 ? tulStsDivByZero : tulStsNoErr);
          ASSERT_TRUE(DivCheck(level(), den, num, Addr(d.get()), Addr(v.get()), v.get()))
              << "in place, len " << len << " offsets " << od << " " << on;
          ASSERT_TRUE(v.Intact());
        }
      }
    }
  }
  // Both kinds of element occur where the level has both.
  if (level() != 0) {
    EXPECT_GT(estimated, 0);
  }
  if (level() < 5) {
    EXPECT_GT(exact, 0);
  }
}

// The special divisors and the boundaries beside them: zeros, subnormals, +-2^-126 and the next float up,
// infinities, NaNs, and magnitudes just below 2^126, 2^126 and beyond.
const float kSpecialDivisors[] = {0.0f,      -0.0f,          0x1p-149f, -0x1.fffffcp-127f, 0x1p-126f,
                                  -0x1p-126f, 0x1.000002p-126f, INFINITY, -INFINITY,       NAN,
                                  -NAN,      -0x1.fffffep125f, 0x1p126f,  0x1p127f,         FLT_MAX};

TEST_P(DivSqrtWalk, EverySpecialDivisorAtEveryPositionAndAddress) {
  // Each kind at each position of 40 ordinary divisors (1.7 and others whose estimated quotients differ from the
  // exact ones), with the destination, the sources, and all three at every 4-byte offset within 64 bytes, and in
  // place: the walk decides which blocks are divided exactly, every other element follows its block, and the
  // special divisor itself gets its exact quotient.
  std::mt19937 g(39);
  const int len = 40;
  auto den = RandomFloats(g, len, -6, 6);
  for (int i = 0; i < len; i += 3) den[i] = 1.7f;
  const auto num = RandomFloats(g, len, -1, 1);
  const std::vector<int> offsets = SweepOffsets(16);
  int estimated = 0;
  for (float kind : kSpecialDivisors)
    for (int pos = 0; pos < len; ++pos) {
      auto d0 = den;
      d0[pos] = kind;
      const StatusCode want = kind == 0.0f ? tulStsDivByZero : tulStsNoErr;
      for (int a : offsets)
        for (int b : offsets) {
          if (a != 0 && b != 0 && a != b) continue;  // destination moved, sources moved, all moved
          Guarded<float> d(len, 4 * b), n(len, 4 * b), out(len, 4 * a);
          d.fill(d0);
          n.fill(num);
          ASSERT_EQ(tulsDiv_32f(d.get(), n.get(), out.get(), len), want) << kind << " at " << pos;
          ASSERT_TRUE(DivMatches(level(), d.get(), n.get(), out.get(), len))
              << "divisor " << kind << " at " << pos << ", destination +" << 4 * a << ", sources +" << 4 * b;
          ASSERT_TRUE(out.Intact());
          if (b == 0) {
            for (bool e : DivWalk(level(), Addr(d.get()), Addr(n.get()), Addr(out.get()), d0)) estimated += e;
            Guarded<float> v(len, 4 * a);
            v.fill(num);
            ASSERT_EQ(tulsDiv_32f_I(d.get(), v.get(), len), want);
            ASSERT_TRUE(DivCheck(level(), d0, num, Addr(d.get()), Addr(v.get()), v.get()))
                << "in place: divisor " << kind << " at " << pos << ", destination +" << 4 * a;
          }
        }
    }
  if (level() != 0) {
    EXPECT_GT(estimated, 0);
  }
}

TEST_P(DivSqrtWalk, TheSmallestNormalDivisorSendsItsBlockOfSixteenToExactDivision) {
  // Sixteen quotients into a destination on a 64-byte boundary, divisor 1 being 1.7, 2^-126 or the next float up:
  // at u8 and n8 the block of 16 takes the estimate unless a divisor is 2^-126 or less in magnitude.
  alignas(64) float d[16], n[16], out[16];
  for (float d1 : {1.7f, 0x1p-126f, -0x1p-126f, 0x1.000002p-126f, 0x1p-127f, INFINITY, NAN, 0x1p127f}) {
    for (int i = 0; i < 16; ++i) d[i] = 1.3f + 0.07f * static_cast<float>(i), n[i] = 1.0f + 0.25f * static_cast<float>(i);
    d[1] = d1;
    n[1] = 1.0f;
    ASSERT_EQ(tulsDiv_32f(d, n, out, 16), tulStsNoErr);
    const bool exactBlock = !((Bits(d1) & 0x7fffffffu) > 0x00800000u);
    for (int i = 0; i < 16; ++i) {
      if (i == 1) continue;  // its own quotient: DivMatches below
      const float want = U8Design(level()) && !exactBlock ? DivEstimate(level(), n[i], d[i])
                         : U8Design(level()) || level() == 0 ? n[i] / d[i]
                                                            : out[i];
      EXPECT_EQ(Bits(out[i]), Bits(want)) << "divisor 1 " << d1 << ", quotient " << i;
    }
    EXPECT_TRUE(DivMatches(level(), d, n, out, 16)) << d1;
  }
}

// ---- complex division ----------------------------------------------------------------------------------------
struct Mxy {
  float m, x, y;
};
Mxy Terms(C d, C n) {
  const float aa = d.re * d.re, bb = d.im * d.im;
  const float ap = d.re * n.re, bq = d.im * n.im, aq = d.re * n.im, bp = d.im * n.re;
  return Mxy{aa + bb, ap + bq, aq - bp};
}
C CDivExact(C d, C n) {
  const Mxy t = Terms(d, n);
  const float s = 1.0f / t.m;
  return C{t.x * s, s * t.y};
}
C CDivEstimate(C d, C n) {
  const Mxy t = Terms(d, n);
  const float r = Rcp(t.m);
  const float s = (2.0f - t.m * r) * r;
  return C{t.x * s, t.y * s};
}

::testing::AssertionResult CDivMatches(int level, const C* d, const C* n, const C* out, int len) {
  std::vector<C> den(len), num(len), got(len);
  std::memcpy(den.data(), d, 8 * len);
  std::memcpy(num.data(), n, 8 * len);
  std::memcpy(got.data(), out, 8 * len);
  // Which elements take the estimate, and which NaN a zero divisor gives. The dividends are ordinary numbers.
  std::vector<bool> est(len, level != 0);
  std::vector<uint32_t> nan(len, level == 0 ? 0xffc00000u : 0x7fc00000u);
  if (U8Design(level)) {
    // An exact element when bit 3 of the destination address is set, passes of 8 on the estimate when every m is
    // at least 2^-126 (exact otherwise), then exact groups of 4 and 2 and an exact single element.
    int i = 0;
    std::fill(est.begin(), est.end(), false);
    std::fill(nan.begin(), nan.end(), 0x7fffffffu);
    if ((Addr(out) & 8) != 0) nan[i++] = 0x7fbfffffu;
    for (; len - i >= 8; i += 8) {
      bool all = true;
      for (int k = i; k < i + 8; ++k) all = all && Bits(Terms(den[k], num[k]).m) >= 0x00800000u;
      for (int k = i; k < i + 8; ++k) est[k] = all;
    }
    if (len - i >= 4) i += 4;
    if (len - i >= 2) i += 2;
    if (i < len) nan[i] = 0x7fbfffffu;
  }
  for (int i = 0; i < len; ++i) {
    C want;
    const float m = Terms(den[i], num[i]).m;
    const bool outside = !(m >= 0x1p-126f && m < 0x1p126f) || !std::isfinite(den[i].re) || !std::isfinite(den[i].im);
    if (den[i].re == 0.0f && den[i].im == 0.0f) {
      want = C{F(nan[i]), F(nan[i])};
    } else if (outside) {
      // A divisor outside the estimate's range gets its quotient as mx computes it (NaN parts stay NaN).
      ::quillon::mx::tulsDiv_32fc(&den[i], &num[i], &want, 1);
      if (std::isnan(want.re) && std::isnan(got[i].re)) got[i].re = want.re;
      if (std::isnan(want.im) && std::isnan(got[i].im)) got[i].im = want.im;
    } else {
      want = est[i] ? CDivEstimate(den[i], num[i]) : CDivExact(den[i], num[i]);
    }
    if (Bits(got[i].re) != Bits(want.re) || Bits(got[i].im) != Bits(want.im))
      return ::testing::AssertionFailure() << "element " << i << " of " << len << ": got (" << std::hex << Bits(got[i].re)
                                           << ", " << Bits(got[i].im) << ") want (" << Bits(want.re) << ", "
                                           << Bits(want.im) << ")" << (est[i] ? " (estimate)" : " (exact)");
  }
  return ::testing::AssertionSuccess();
}

std::vector<C> RandomComplex(std::mt19937& g, int n, int lo, int hi) {
  const auto f = RandomFloats(g, 2 * n, lo, hi);
  std::vector<C> v(n);
  for (int i = 0; i < n; ++i) v[i] = C{f[2 * i], f[2 * i + 1]};
  return v;
}

TEST_P(DivSqrtWalk, ComplexDestinationNineBytesOffStartsTheU8DesignWithAnExactElement) {
  // (1+2i)/(3+i) = 0.5+0.5i nine times, the destination 9 bytes past a 64-byte boundary: at u8 and n8 element 0 is
  // divided exactly, the pass of 8 after it takes the estimate.
  Guarded<C> d(9, 0), n(9, 0), out(9, 9);
  for (int i = 0; i < 9; ++i) {
    d.set(i, C{3, 1});
    n.set(i, C{1, 2});
  }
  ASSERT_EQ(tulsDiv_32fc(d.get(), n.get(), out.get(), 9), tulStsNoErr);
  if (U8Design(level()) || level() == 0) {
    EXPECT_EQ(Bits(out.at(0).re), 0x3f000000u);
    EXPECT_EQ(Bits(out.at(0).im), 0x3f000000u);
  }
  EXPECT_TRUE(CDivMatches(level(), d.get(), n.get(), out.get(), 9));
  EXPECT_TRUE(out.Intact());
}

TEST_P(DivSqrtWalk, ComplexDivisionFollowsTheWalkOfEveryAlignment) {
  std::mt19937 g(83);
  const std::vector<int> lengths = LightSweep() ? std::vector<int>{1, 5, 9, 18}
                                                : std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 11, 15, 16, 17, 18, 23};
  const std::vector<int> dOffsets = LightSweep() ? std::vector<int>{0, 3} : std::vector<int>{0, 1, 4, 6};
  const std::vector<int> oOffsets = SweepOffsets(16);
  for (int len : lengths) {
    for (int zero : {-1, len / 2}) {
      auto den = RandomComplex(g, len, -8, 8);
      const auto num = RandomComplex(g, len, -8, 8);
      if (zero >= 0) den[zero] = C{0.0f, -0.0f};
      for (int od : dOffsets) {
        for (int on : {0, 2, 8}) {
          for (int oo : oOffsets) {
            Guarded<C> d(len, od), n(len, on), out(len, oo);
            d.fill(den);
            n.fill(num);
            ASSERT_EQ(tulsDiv_32fc(d.get(), n.get(), out.get(), len), zero >= 0 ? tulStsDivByZero : tulStsNoErr);
            ASSERT_TRUE(CDivMatches(level(), d.get(), n.get(), out.get(), len))
                << "len " << len << " offsets " << od << " " << on << " " << oo;
            ASSERT_TRUE(out.Intact());
          }
          Guarded<C> d(len, od), v(len, on), n(len, on);
          d.fill(den);
          v.fill(num);
          n.fill(num);
          tulsDiv_32fc_I(d.get(), v.get(), len);
          ASSERT_TRUE(CDivMatches(level(), d.get(), n.get(), v.get(), len)) << "in place, len " << len;
          ASSERT_TRUE(v.Intact());
        }
      }
    }
  }
}

TEST_P(DivSqrtWalk, EverySpecialComplexDivisorAtEveryPositionAndAddress) {
  // Zero divisors, squared magnitudes that vanish or are subnormal in float, 2^-126 exactly and just above it,
  // 2^124, 2^126 and an overflowing one, infinite and NaN parts: each at each position of 20 ordinary divisors, the
  // destination, the sources and all three at every 4-byte offset within 64 bytes, and in place. At u8 and n8 only
  // a squared magnitude below 2^-126 sends its pass of 8 to exact division (a NaN one does not); the special
  // divisor itself gets mx's quotient or the level's NaN for a zero divisor.
  const float nan = NAN;
  const C kinds[] = {{0, 0},          {-0.0f, 0},       {0, -0.0f},      {1e-30f, 1e-30f}, {3e-20f, -1e-20f},
                     {0x1p-63f, 0},   {0, -0x1.000002p-63f}, {0x1p62f, 1}, {0x1p63f, 0},    {1e20f, -3},
                     {INFINITY, 1},   {1, -INFINITY},   {nan, 1},        {-nan, 2},        {1, -nan}};
  std::mt19937 g(84);
  const int len = 20;
  const auto den = RandomComplex(g, len, -4, 4);
  const auto num = RandomComplex(g, len, -1, 1);
  const std::vector<int> offsets = SweepOffsets(16);
  for (const C& kind : kinds)
    for (int pos = 0; pos < len; ++pos) {
      auto d0 = den;
      d0[pos] = kind;
      const StatusCode want = kind.re == 0.0f && kind.im == 0.0f ? tulStsDivByZero : tulStsNoErr;
      for (int a : offsets)
        for (int b : offsets) {
          if (a != 0 && b != 0 && a != b) continue;
          Guarded<C> d(len, 4 * b), n(len, 4 * b), out(len, 4 * a);
          d.fill(d0);
          n.fill(num);
          ASSERT_EQ(tulsDiv_32fc(d.get(), n.get(), out.get(), len), want);
          ASSERT_TRUE(CDivMatches(level(), d.get(), n.get(), out.get(), len))
              << "divisor (" << kind.re << ", " << kind.im << ") at " << pos << ", destination +" << 4 * a
              << ", sources +" << 4 * b;
          ASSERT_TRUE(out.Intact());
          if (b == 0) {
            Guarded<C> v(len, 4 * a);
            v.fill(num);
            ASSERT_EQ(tulsDiv_32fc_I(d.get(), v.get(), len), want);
            ASSERT_TRUE(CDivMatches(level(), d.get(), n.get(), v.get(), len))
                << "in place: divisor (" << kind.re << ", " << kind.im << ") at " << pos << ", destination +" << 4 * a;
          }
        }
    }
}

TEST_P(DivSqrtWalk, ComplexDivisionRoundsEveryProductOnItsOwn) {
  // Divisors and dividends whose products lose bits when rounded: fusing a product into the sum or difference that
  // takes it (as a fused multiply-add would) changes m, x or y and so the quotient. Every level rounds each product.
  // (1 + 2^-12, 2^-12): a*a = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11, and with b*b = 2^-24 the sum ties back to it,
  // where a fused a*a + b*b would give 1 + 2^-11 + 2^-23.
  const float a = 1.0f + 0x1p-12f, b = 0x1p-12f;
  std::vector<C> den = {{a, b}, {b, a}, {a, -b}, {3, 1}}, num = {{a, a}, {1, 2}, {a, b}, {a, -a}};
  std::mt19937 g(7);
  const auto rd = RandomComplex(g, 60, -3, 3), rn = RandomComplex(g, 60, -3, 3);
  den.insert(den.end(), rd.begin(), rd.end());
  num.insert(num.end(), rn.begin(), rn.end());
  const int len = static_cast<int>(den.size());
  std::vector<C> out(len);
  ASSERT_EQ(tulsDiv_32fc(den.data(), num.data(), out.data(), len), tulStsNoErr);
  EXPECT_TRUE(CDivMatches(level(), den.data(), num.data(), out.data(), len));
  // The first element shows it directly: m = 1 + 2^-11 and x = a*a + b*a, y = a*a - b*a.
  EXPECT_EQ(Terms(den[0], num[0]).m, 1.0f + 0x1p-11f);
}

// ---- real square root ----------------------------------------------------------------------------------------
bool PositiveNormal(float x) { return Bits(x) >= 0x00800000u && Bits(x) < 0x7f800000u; }
float RootEstimate(float x) {  // one Newton-Raphson step from the estimate
  const float y = Rsqrt(x);
  const float s = x * y;
  const float h = s * -0.5f;
  return (y * s - 3.0f) * h;
}
float RootFused(float x) {  // the second-order step of l9 and its short-tail routine
  const float y = Rsqrt(x);
  const float e = std::fma(-(x * y), y, 1.0f);
  const float t = std::fma(0.375f, e, 0.5f);
  return x * std::fma(t, e * y, y);
}

// Each element's root as the level's walk over a destination at `o` gives it.
std::vector<float> SqrtWalk(int level, uintptr_t o, const std::vector<float>& x) {
  const int len = static_cast<int>(x.size());
  std::vector<float> r(len);
  auto exact = [&](int s, int k) {
    for (int i = s; i < s + k; ++i) r[i] = x[i] < 0.0f ? F(0xffc00000u) : std::sqrt(x[i]);
  };
  auto block = [&](int s, int k, float (*est)(float)) {
    bool all = true;
    for (int i = s; i < s + k; ++i) all = all && PositiveNormal(x[i]);
    if (!all) return exact(s, k);
    for (int i = s; i < s + k; ++i) r[i] = est(x[i]);
  };
  if (level == 0) {  // every element exact; a NaN counts as negative
    exact(0, len);
    for (int i = 0; i < len; ++i)
      if (std::isnan(x[i])) r[i] = F(0xffc00000u);
    return r;
  }
  int i = 0;
  if (level == 6) {
    // Head of up to 7 and tail through the short-tail routine (padded with 1.0: special only through its own
    // elements), blocks of 16 between.
    if ((o & 0x1c) != 0) {
      i = std::min(8 - static_cast<int>((o & 0x1c) / 4), len);
      block(0, i, RootFused);
    }
    for (; len - i >= 16; i += 16) block(i, 16, RootFused);
    if (i < len) block(i, len - i, RootFused);
    return r;
  }
  const uintptr_t headMask = level == 5 ? 28 : 12;
  const int blockLen = level == 5 ? 32 : 16;
  while (i < len && ((o + 4 * i) & headMask) != 0) exact(i++, 1);
  for (; len - i >= blockLen; i += blockLen) block(i, blockLen, RootEstimate);
  exact(i, len - i);
  return r;
}

::testing::AssertionResult SqrtMatches(int level, const float* src, const float* out, int len) {
  std::vector<float> x(len), got(len);
  std::memcpy(x.data(), src, 4 * len);
  std::memcpy(got.data(), out, 4 * len);
  const auto want = SqrtWalk(level, Addr(out), x);
  for (int i = 0; i < len; ++i)
    if (Bits(got[i]) != Bits(want[i]))
      return ::testing::AssertionFailure() << "element " << i << " of " << len << ": got " << std::hex << Bits(got[i])
                                           << " want " << Bits(want[i]);
  return ::testing::AssertionSuccess();
}

TEST_P(DivSqrtWalk, RootsOfTenWithTheDestinationFiveBytesOff) {
  // 10.0 sixteen times (33 times at e9), destination 5 bytes past a 16-byte boundary: from m7 to e9 the head runs
  // to the first address with bits 2 and 3 (2 to 4 at e9) clear and leaves too few elements for a block, so every
  // root is exact (0x404a62c2; the estimate gives 0x404a62c1).
  const int len = level() == 5 ? 33 : 16;
  Guarded<float> src(len, 0), out(len, 5);
  for (int i = 0; i < len; ++i) src.set(i, 10.0f);
  ASSERT_EQ(tulsSqrt_32f(src.get(), out.get(), len), tulStsNoErr);
  if (level() <= 5) {
    for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(out.at(i)), 0x404a62c2u) << i;
  }
  EXPECT_TRUE(SqrtMatches(level(), src.get(), out.get(), len));
  EXPECT_TRUE(out.Intact());
  // In place likewise.
  Guarded<float> v(len, 5);
  for (int i = 0; i < len; ++i) v.set(i, 10.0f);
  ASSERT_EQ(tulsSqrt_32f_I(v.get(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) EXPECT_EQ(Bits(v.at(i)), Bits(out.at(i))) << i;
}

TEST_P(DivSqrtWalk, RootsFollowTheWalkOfEveryAlignment) {
  std::mt19937 g(9);
  const std::vector<int> lengths = LightSweep() ? std::vector<int>{1, 7, 16, 17, 40, 71}
                                                : std::vector<int>{1, 2, 3, 7, 8, 15, 16, 17, 23, 31, 32, 33, 40, 48, 71};
  std::vector<int> oOffsets = SweepOffsets(32);
  oOffsets.push_back(37);
  int estimated = 0;
  for (int len : lengths) {
    for (int special : {-1, 0, len / 2, len - 1}) {
      auto x = RandomFloats(g, len, -10, 10, true);
      for (int i = 0; i < len; i += 3) x[i] = 10.0f;
      if (special >= 0) x[special] = special % 2 ? -1.0f : 0.0f;
      for (int os : {0, 1, 4, 6}) {
        for (int oo : oOffsets) {
          Guarded<float> src(len, os), out(len, oo);
          src.fill(x);
          const StatusCode s = tulsSqrt_32f(src.get(), out.get(), len);
          ASSERT_EQ(s, special >= 0 && special % 2 ? tulStsSqrtNegArg : tulStsNoErr);
          ASSERT_TRUE(SqrtMatches(level(), src.get(), out.get(), len)) << "len " << len << " offsets " << os << " " << oo;
          ASSERT_TRUE(out.Intact());
          const auto want = SqrtWalk(level(), Addr(out.get()), x);
          for (int i = 0; i < len; ++i) estimated += Bits(want[i]) != Bits(std::sqrt(x[i])) && x[i] > 0;
        }
        Guarded<float> v(len, os);
        v.fill(x);
        tulsSqrt_32f_I(v.get(), len);
        const auto want = SqrtWalk(level(), Addr(v.get()), x);
        for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(v.at(i)), Bits(want[i])) << "in place, len " << len << " " << os;
        ASSERT_TRUE(v.Intact());
      }
    }
  }
  if (level() != 0) {
    EXPECT_GT(estimated, 0);
  }
}

TEST_P(DivSqrtWalk, EverySpecialRootInputAtEveryPositionAndAddress) {
  // Zeros, negatives, subnormals, infinities, NaNs and the smallest and largest normal floats, each at each position
  // of 40 ordinary inputs, the destination, the source and both at every 4-byte offset within 64 bytes, and in
  // place: a block holding one is computed with exact roots, the head and tail as the level's walk gives them.
  const float kinds[] = {0.0f, -0.0f, -1.0f, -INFINITY, INFINITY, NAN, F(0xffc00001u), 1e-40f, 0x1p-149f,
                         FLT_MIN, FLT_MAX, 0x1.000002p-126f};
  std::mt19937 g(91);
  const int len = 40;
  auto base = RandomFloats(g, len, -10, 10, true);
  for (int i = 0; i < len; i += 3) base[i] = 10.0f;
  const std::vector<int> offsets = SweepOffsets(16);
  for (float kind : kinds)
    for (int pos = 0; pos < len; ++pos) {
      auto x = base;
      x[pos] = kind;
      const bool warns = kind < 0.0f || (level() == 0 && std::isnan(kind));
      for (int a : offsets)
        for (int b : offsets) {
          if (a != 0 && b != 0 && a != b) continue;
          Guarded<float> src(len, 4 * b), out(len, 4 * a);
          src.fill(x);
          ASSERT_EQ(tulsSqrt_32f(src.get(), out.get(), len), warns ? tulStsSqrtNegArg : tulStsNoErr);
          ASSERT_TRUE(SqrtMatches(level(), src.get(), out.get(), len))
              << "input " << kind << " at " << pos << ", destination +" << 4 * a << ", source +" << 4 * b;
          ASSERT_TRUE(out.Intact());
          if (b == 0) {
            Guarded<float> v(len, 4 * a);
            v.fill(x);
            ASSERT_EQ(tulsSqrt_32f_I(v.get(), len), warns ? tulStsSqrtNegArg : tulStsNoErr);
            for (int i = 0; i < len; ++i)
              ASSERT_EQ(Bits(v.at(i)), Bits(out.at(i))) << "in place, input " << kind << " at " << pos << " " << i;
          }
        }
    }
}

// ---- complex square root -------------------------------------------------------------------------------------
// The element rule of the head element of m7, u8 and n8 (exact roots and division; (n, n) for n zero or NaN).
C ElementRoot(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  const float n = a * a + b * b;
  if (n == 0.0f || std::isnan(n)) return C{n, n};
  const float t = std::sqrt(std::sqrt(n) + std::fabs(a));
  const float q = std::fabs(b) / t;
  C r = a >= 0.0f ? C{t, q} : C{q, t};
  if (b < 0.0f) r.im = 0.0f - r.im;
  return r;
}
// The estimate path of the 8-element blocks of m7, u8 and n8.
C BlockRootA(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  const float n = a * a + b * b;
  const float y1 = Rsqrt(n);
  const float s = n * y1;
  const float m = (s * -0.5f) * (y1 * s - 3.0f);
  const float w = m + std::fabs(a);
  const float y2 = Rsqrt(w);
  const float r = ((y2 * y2) * w - 3.0f) * (y2 * -0.5f);
  const float t = w * r, q = r * std::fabs(b);
  const bool aneg = std::signbit(a);
  C out{aneg ? q : t, aneg ? t : q};
  if (std::signbit(b)) out.im = (out.im - out.im) - out.im;
  return out;
}
// The lane rule of y8, e9 and l9 (n not zero).
C LaneRootB(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  const float n = a * a + b * b;
  const float y1 = Rsqrt(n);
  const float s = n * y1;
  const float m = (0.5f * s) * (3.0f - y1 * s);
  const float w = std::fabs(a) + m;
  const float y2 = Rsqrt(w);
  const float r = (0.5f * y2) * (3.0f - (w * y2) * y2);
  const float t = w * r, q = std::fabs(b) * r;
  const bool apos = 0.0f <= a;
  C out{apos ? t : q, apos ? q : t};
  out.im = out.im * (b < 0.0f ? -1.0f : 1.0f);
  return out;
}
C GenericRoot(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  if (a == 0.0f) {
    const float r = std::sqrt(std::fabs(b));
    return b >= 0.0f ? C{r, r} : C{r, 0.0f - r};
  }
  float t = std::sqrt(std::sqrt(a * a + b * b) + std::fabs(a));
  if (a < 0.0f && b < 0.0f) t = 0.0f - t;
  const float q = b / t;
  return a > 0.0f ? C{t, q} : C{q, t};
}

TEST_P(DivSqrtWalk, ComplexRootsFollowTheWalkOfEveryAlignment) {
  // Parts of magnitude 2^-6 to 2^6, no zero parts: every n is a normal number, so only the head element of m7, u8
  // and n8 (destination address with bit 3 set) takes the element rule; all others take their level's estimate.
  std::mt19937 g(1);
  const std::vector<int> lengths = LightSweep() ? std::vector<int>{1, 3, 9, 17} : std::vector<int>{1, 2, 3, 5, 8, 9, 12, 16, 17, 20};
  int headDiffers = 0;
  for (int len : lengths) {
    const auto z = RandomComplex(g, len, -6, 6);
    for (int os : {0, 1, 4, 8}) {
      for (int oo : SweepOffsets(16)) {
        Guarded<C> src(len, os), out(len, oo);
        src.fill(z);
        ASSERT_EQ(tulsSqrt_32fc(src.get(), out.get(), len), tulStsNoErr);
        const bool head = (Addr(out.get()) & 8) != 0 && (level() >= 1 && level() <= 3);
        for (int i = 0; i < len; ++i) {
          C want;
          if (level() == 0) want = GenericRoot(z[i]);
          else if (level() >= 4) want = LaneRootB(z[i]);
          else want = (head && i == 0) ? ElementRoot(z[i]) : BlockRootA(z[i]);
          const C got = out.at(i);
          ASSERT_EQ(Bits(got.re), Bits(want.re)) << "len " << len << " offsets " << os << " " << oo << " element " << i;
          ASSERT_EQ(Bits(got.im), Bits(want.im)) << "len " << len << " offsets " << os << " " << oo << " element " << i;
        }
        if (head) headDiffers += Bits(ElementRoot(z[0]).re) != Bits(BlockRootA(z[0]).re) ||
                                 Bits(ElementRoot(z[0]).im) != Bits(BlockRootA(z[0]).im);
        ASSERT_TRUE(out.Intact());
        Guarded<C> v(len, oo);
        v.fill(z);
        tulsSqrt_32fc_I(v.get(), len);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(Bits(v.at(i).re), Bits(out.at(i).re)) << "in place " << len << " " << oo;
          ASSERT_EQ(Bits(v.at(i).im), Bits(out.at(i).im)) << "in place " << len << " " << oo;
        }
      }
    }
  }
  if (level() >= 1 && level() <= 3) {
    EXPECT_GT(headDiffers, 0);
  }
}

// The exact path of the 8-element blocks of m7, u8 and n8 (a block holding an n below 2^-126).
C BlockRootExactA(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  const float n = a * a + b * b;
  const float t = std::sqrt(std::sqrt(n) + std::fabs(a));
  const float q = std::fabs(b) / (t == 0.0f ? 0.5f : t);
  const bool aneg = std::signbit(a);
  C out{aneg ? q : t, aneg ? t : q};
  if (std::signbit(b)) out.im = (out.im - out.im) - out.im;
  return out;
}
float HalvedSquares(C z) {
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  return a * a + b * b;
}
// A finite, non-zero element whose halved squares leave the normal float range gets mx's root at every level.
bool WideRootElement(C z) {
  const float n = HalvedSquares(z);
  return std::isfinite(z.re) && std::isfinite(z.im) && !(z.re == 0.0f && z.im == 0.0f) &&
         !(n >= 0x1p-126f && n < INFINITY);
}

// Each complex root as the level's walk over a destination at `o` gives it: mx and the lane rule of y8, e9 and l9
// element by element; at m7, u8 and n8 the element rule for the first element when `o` has bit 3 set, then blocks
// of up to eight (the last one filled by repeating its elements), each on exact roots when one of its elements has
// halved squares below 2^-126 and on the estimate otherwise.
std::vector<C> CRootWalk(int level, uintptr_t o, const std::vector<C>& z) {
  const int len = static_cast<int>(z.size());
  std::vector<C> r(len);
  auto one = [&](int i, C (*rule)(C)) {
    if (WideRootElement(z[i])) ::quillon::mx::tulsSqrt_32fc(&z[i], &r[i], 1);
    else r[i] = rule(z[i]);
  };
  if (level == 0 || level >= 4) {
    for (int i = 0; i < len; ++i) {
      if (level == 0) one(i, GenericRoot);
      else if (HalvedSquares(z[i]) == 0.0f && !WideRootElement(z[i])) r[i] = C{0.0f, 0.0f};
      else one(i, LaneRootB);
    }
    return r;
  }
  int i = 0;
  if ((o & 8) != 0) one(i++, ElementRoot);
  while (i < len) {
    const int k = std::min(8, len - i);
    bool exact = false;
    for (int e = i; e < i + k; ++e) exact = exact || HalvedSquares(z[e]) < 0x1p-126f;
    for (int e = i; e < i + k; ++e) one(e, exact ? BlockRootExactA : BlockRootA);
    i += k;
  }
  return r;
}

::testing::AssertionResult CRootMatches(int level, const C* src, const C* out, int len) {
  std::vector<C> z(len), got(len);
  std::memcpy(z.data(), src, 8 * len);
  std::memcpy(got.data(), out, 8 * len);
  const auto want = CRootWalk(level, Addr(out), z);
  for (int i = 0; i < len; ++i)
    if (!SameOrNaN(got[i].re, want[i].re) || !SameOrNaN(got[i].im, want[i].im))
      return ::testing::AssertionFailure() << "element " << i << " of " << len << " (" << z[i].re << ", " << z[i].im
                                           << "): got (" << got[i].re << ", " << got[i].im << ") want ("
                                           << want[i].re << ", " << want[i].im << ")";
  return ::testing::AssertionSuccess();
}

TEST_P(DivSqrtWalk, EverySpecialComplexRootAtEveryPositionAndAddress) {
  // Infinite and NaN parts, zero imaginary parts of both signs beside negative and positive real parts, zeros,
  // magnitudes whose halved squares vanish, are subnormal, are 2^-126 exactly or overflow: each at each position of
  // 20 ordinary elements, the destination, the source and both at every 4-byte offset within 64 bytes, and in place.
  const float inf = INFINITY, nan = NAN;
  const C kinds[] = {{inf, 0.5f},   {-inf, 0.5f},    {inf, -0.5f},     {-inf, -0.5f},  {0.5f, inf},    {0.5f, -inf},
                     {0, inf},      {-0.0f, -inf},   {inf, inf},       {-inf, -inf},   {nan, 1},       {1, -nan},
                     {-4, -0.0f},   {-4, 0},         {4, -0.0f},       {0, 0},         {-0.0f, -0.0f}, {0, -4},
                     {1e-30f, 1e-30f}, {1e-19f, 0},  {0x1p-62f, 0},    {4e19f, 0}};
  std::mt19937 g(92);
  const int len = 20;
  const auto base = RandomComplex(g, len, -6, 6);
  const std::vector<int> offsets = SweepOffsets(16);
  for (const C& kind : kinds)
    for (int pos = 0; pos < len; ++pos) {
      auto z = base;
      z[pos] = kind;
      for (int a : offsets)
        for (int b : offsets) {
          if (a != 0 && b != 0 && a != b) continue;
          Guarded<C> src(len, 4 * b), out(len, 4 * a);
          src.fill(z);
          ASSERT_EQ(tulsSqrt_32fc(src.get(), out.get(), len), tulStsNoErr);
          ASSERT_TRUE(CRootMatches(level(), src.get(), out.get(), len))
              << "(" << kind.re << ", " << kind.im << ") at " << pos << ", destination +" << 4 * a << ", source +"
              << 4 * b;
          ASSERT_TRUE(out.Intact());
          if (b == 0) {
            Guarded<C> v(len, 4 * a);
            v.fill(z);
            ASSERT_EQ(tulsSqrt_32fc_I(v.get(), len), tulStsNoErr);
            ASSERT_TRUE(CRootMatches(level(), src.get(), v.get(), len))
                << "in place, (" << kind.re << ", " << kind.im << ") at " << pos << ", destination +" << 4 * a;
          }
        }
    }
}

TEST_P(DivSqrtWalk, ComplexRootOfAnInfinitePartFollowsBitThreeOfTheDestination) {
  // Element 0 of three is (inf, 0.5): at m7, u8 and n8 it takes the element rule, (inf, 0) as at mx, where the
  // destination's address has bit 3 set (8 and 12 bytes past a 16-byte boundary: at 12 the element straddles the
  // boundary), and the estimate's block, NaN in both parts, where it has not (0 and 4 bytes past).
  const std::vector<C> z = {{INFINITY, 0.5f}, {1, 2}, {3, 4}};
  for (int off = 0; off < 64; off += 4) {
    Guarded<C> out(3, off);
    ASSERT_EQ(tulsSqrt_32fc(z.data(), out.get(), 3), tulStsNoErr);
    const C r = out.at(0);
    if (level() == 0 || (level() <= 3 && (off & 8) != 0)) {
      EXPECT_EQ(r.re, INFINITY) << off;
      EXPECT_EQ(Bits(r.im), 0u) << off;
    } else {
      EXPECT_TRUE(std::isnan(r.re) && std::isnan(r.im)) << off;
    }
    EXPECT_TRUE(CRootMatches(level(), z.data(), out.get(), 3)) << off;
  }
}

QUILLON_AT_EVERY_LEVEL(DivSqrtWalk);

}  // namespace
}  // namespace quillon::test
