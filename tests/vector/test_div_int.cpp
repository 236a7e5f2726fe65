// Scaled integer division, by vectors and by constants: exact rational references, zero divisors, the scale-factor
// ranges, the generic level's own rounding, lengths and alignments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// n * 2^-sf / d rounded to nearest, ties to even, saturated to [lo, hi]; d != 0, |sf| <= 64.
int64_t RoundedQuotient(int64_t n, int64_t d, int sf, int64_t lo, int64_t hi) {
  // Widening to 128 bits leaves room for the shift: a 32-bit operand moved by up to 64 places
  // needs about 96 bits. Scaling the numerator for a negative sf and the denominator for a
  // positive one keeps the whole computation in integers, so nothing is rounded before the last
  // step.
  __int128 num = n, den = d;
  if (sf < 0) num <<= -sf;
  else den <<= sf;
  // The remainder test further down compares 2 * r with den, which only works for a positive den,
  // so the sign moves to the numerator.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // C++ division truncates toward zero, so a negative numerator leaves a negative remainder and
  // needs the step down to the floor. For -5 / 2 this gives q = -2, r = -1, then q = -3, r = 1;
  // that is a tie with q odd, so the result becomes -2, the even neighbour.
  __int128 q = num / den, r = num % den;
  if (r < 0) {
    q -= 1;
    r += den;
  }
  // q = floor, 0 <= r < den
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  // Clamping happens after rounding and still in 128 bits, so the cast only ever sees a value that
  // fits 64 bits.
  return q < lo ? lo : (q > hi ? hi : static_cast<int64_t>(q));
}

// Distance of n * 2^-sf / d from the nearest half-integer, as a fraction of one.
double HalfDistance(int64_t n, int64_t d, int sf) {
  // ldexp changes only the exponent, so the division is the rounding step here. 766 / 511 at sf 0
  // gives 1.49902, a fraction of 0.49902 and a distance of about 0.00098, below the 2^-7 that the
  // 16-bit tests use as their limit.
  const double q = std::ldexp(static_cast<double>(n), -sf) / static_cast<double>(d);
  const double f = q - std::floor(q);
  return std::fabs(f - 0.5);
}

// The tests ask level() where results may differ by level: level 0 is the generic one, which may
// take the other neighbour close to a half-integer.
class DivInt : public LevelTest {};

// ---- 16s -------------------------------------------------------------------------------------------------------
TEST_P(DivInt, Div16sChecks) {
  int16_t a[2] = {1, 1}, b[2] = {1, 1}, c[2] = {7, 7};
  // The length is zero here as well, so this also fixes the order of the checks: a null pointer is
  // reported ahead of a bad size.
  EXPECT_EQ(tulsDiv_16s_Sfs(nullptr, b, c, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_16s_Sfs(a, b, c, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDiv_16s_Sfs(a, b, c, -5, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDiv_16s_ISfs(nullptr, c, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDiv_16s_ISfs(a, c, 0, 0), tulStsSizeErr);
  // The refused calls had this array as their output, so its first value must still be the initial
  // 7.
  EXPECT_EQ(c[0], 7);
}

TEST_P(DivInt, Div16sZeroDivisorsAndRanges) {
  // Divisors come first in the argument list and dividends second. A zero divisor is reported by
  // the status but the whole vector is still written: the dividend's sign picks the limit, 0 / 0
  // gives 0, and the scale factor has no influence on either. The one ordinary pair, 6 / 3, shows
  // that its neighbours do not disturb it.
  for (int sf : {0, 20, -40, 15, -30}) {
    int16_t d[4] = {0, 3, 0, 0}, n[4] = {5, 6, -5, 0}, out[4];
    EXPECT_EQ(tulsDiv_16s_Sfs(d, n, out, 4, sf), tulStsDivByZero) << sf;
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[1], RoundedQuotient(6, 3, sf, -32768, 32767)) << sf;
  }
  struct Case { int16_t n, d; int sf; int16_t want; };
  // These sit on ties and limits. -32768 / -1 at sf 16 is exactly 0.5 and goes to the even 0; 3 /
  // 128 at sf -6 is 1.5 and goes to 2, while 5 / 128 is 2.5 and also goes to 2. 1 / 32767 at sf
  // -30 is about 32769, just past the upper limit, so it saturates.
  const Case cases[] = {{-32768, -1, 16, 0}, {3, -1, -31, -32768}, {-3, -1, -31, 32767}, {0, 5, -31, 0},
                        {-32768, 1, 15, -1}, {32767, 1, 15, 1},  {1, 32767, -30, 32767}, {1, 128, -6, 0},
                        {3, 128, -6, 2},     {5, 128, -6, 2},    {-32768, -1, 0, 32767}, {7, 2, 0, 4}};
  for (const Case& c : cases) {
    int16_t out = 99;
    EXPECT_EQ(tulsDiv_16s_Sfs(&c.d, &c.n, &out, 1, c.sf), tulStsNoErr);
    EXPECT_EQ(out, c.want) << c.n << "/" << c.d << " sf " << c.sf;
  }
  // Near a half-integer the generic level rounds through single precision.
  const int16_t d = 511, n = 766;
  // 766 / 511 is about 1.49902, so the exact rule gives 1; level 0 is expected to give 2.
  int16_t out = 0;
  tulsDiv_16s_Sfs(&d, &n, &out, 1, 0);
  EXPECT_EQ(out, level() == 0 ? 2 : 1);
}

TEST_P(DivInt, Div16sMatchesTheExactQuotient) {
  std::mt19937 g(21);
  std::uniform_int_distribution<int> v(-32768, 32767), small(-300, 300);
  for (int sf : {-31, -30, -20, -6, -5, -3, -1, 0, 1, 4, 9, 15, 16}) {
    const int len = 333;
    std::vector<int16_t> d(len), n(len), out(len);
    for (int i = 0; i < len; ++i) {
      // Small divisors in every third place give quotients of useful size and make zeros likelier;
      // two full-range values would mostly give quotients near zero.
      d[i] = static_cast<int16_t>(i % 3 == 0 ? small(g) : v(g));
      n[i] = static_cast<int16_t>(i % 5 == 0 ? small(g) : v(g));
    }
    const StatusCode st = tulsDiv_16s_Sfs(d.data(), n.data(), out.data(), len, sf);
    bool zero = false;
    for (int i = 0; i < len; ++i) {
      if (d[i] == 0) {
        // Zero divisors only affect the expected status here, since RoundedQuotient must not be
        // called with d = 0.
        zero = true;
        continue;
      }
      const int64_t want = RoundedQuotient(n[i], d[i], sf, -32768, 32767);
      // The one-unit allowance is limited to level 0, to sf from -30 to 15 and to quotients near a
      // tie. At sf -31 and 16 even the generic level must match exactly.
      if (level() == 0 && sf >= -30 && sf <= 15 && HalfDistance(n[i], d[i], sf) < 0x1p-7) {
        EXPECT_LE(std::abs(out[i] - want), 1) << n[i] << "/" << d[i] << " sf " << sf;
      } else {
        EXPECT_EQ(out[i], want) << n[i] << "/" << d[i] << " sf " << sf;
      }
    }
    EXPECT_EQ(st, zero ? tulStsDivByZero : tulStsNoErr);
  }
}

TEST_P(DivInt, Div16sEveryLengthAndAlignmentInPlaceToo) {
  std::mt19937 g(2);
  std::uniform_int_distribution<int> v(-32768, 32767);
  for (int len = 1; len <= 40; ++len) {
    for (int off = 0; off < 18; ++off) {
      std::vector<int16_t> d(len), n(len);
      for (int i = 0; i < len; ++i) {
        // Setting the lowest bit makes every divisor odd and therefore nonzero, which is why the
        // calls below can expect tulStsNoErr.
        d[i] = static_cast<int16_t>(v(g) | 1);
        n[i] = static_cast<int16_t>(v(g));
      }
      Guarded<int16_t> out(len, off);
      ASSERT_EQ(tulsDiv_16s_Sfs(d.data(), n.data(), out.get(), len, -2), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      // The in-place form reads its dividends from the output buffer, so they must be loaded again
      // after the first call overwrote it. The values compared below are those of the in-place
      // call.
      out.fill(n);
      ASSERT_EQ(tulsDiv_16s_ISfs(d.data(), out.get(), len, -2), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i) {
        const int64_t want = RoundedQuotient(n[i], d[i], -2, -32768, 32767);
        if (level() == 0 && HalfDistance(n[i], d[i], -2) < 0x1p-7) continue;
        ASSERT_EQ(out.at(i), want) << len << " " << off << " " << i;
      }
    }
  }
}

// ---- 32s -------------------------------------------------------------------------------------------------------
TEST_P(DivInt, Div32sExamplesAndRanges) {
  struct Case { int32_t n, d; int sf; int32_t want; };
  // INT32_MIN / -1 is 2^31, one above the maximum, so it saturates. INT32_MIN at sf 32 is exactly
  // -0.5 and goes to 0. 1 / INT32_MAX at sf -62 is about 2^31 + 1, which is just out of range, and
  // two negative operands saturate upwards.
  const Case cases[] = {{INT32_MIN, -1, 0, INT32_MAX}, {7, 2, 0, 4},          {5, 2, 0, 2},    {-5, 2, 0, -2},
                        {-7, 2, 0, -4},                {3, 1, 1, 2},          {5, 1, 1, 2},    {INT32_MIN, 1, 32, 0},
                        {INT32_MIN, -1, 32, 0},        {5, 3, 33, 0},         {1, INT32_MAX, -62, INT32_MAX},
                        {1, -5, -63, INT32_MIN},       {0, 3, -63, 0},        {-4, -9, -63, INT32_MAX},
                        {1, 3, -2000000000, INT32_MAX}, {INT32_MAX, 1, INT32_MAX, 0}};
  for (const Case& c : cases) {
    int32_t out = 99;
    EXPECT_EQ(tulsDiv_32s_Sfs(&c.d, &c.n, &out, 1, c.sf), tulStsNoErr);
    EXPECT_EQ(out, c.want) << c.n << "/" << c.d << " sf " << c.sf;
  }
  int32_t d[3] = {0, 0, 0}, n[3] = {5, -5, 0}, out[3];
  // The extreme scale factors show that the result for a zero divisor depends on the dividend's
  // sign alone.
  for (int sf : {0, 33, -63, INT32_MIN}) {
    EXPECT_EQ(tulsDiv_32s_Sfs(d, n, out, 3, sf), tulStsDivByZero);
    EXPECT_EQ(out[0], INT32_MAX);
    EXPECT_EQ(out[1], INT32_MIN);
    EXPECT_EQ(out[2], 0);
  }
  std::vector<int32_t> minus(37, -1), vals(37), res(37);
  // One INT32_MIN among ordinary values checks that saturation stays in its own element. The
  // expected value for index 5 is written out because negating INT32_MIN would overflow int.
  for (int i = 0; i < 37; ++i) vals[i] = i == 5 ? INT32_MIN : i * 1000003 - 7;
  EXPECT_EQ(tulsDiv_32s_Sfs(minus.data() , vals.data(), res.data() + 0, 37, 0), tulStsNoErr);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(res[i], i == 5 ? INT32_MAX : -vals[i]);
}

TEST_P(DivInt, Div32sMatchesTheExactQuotient) {
  std::mt19937 g(8);
  std::uniform_int_distribution<int32_t> v(INT32_MIN, INT32_MAX), small(-1000, 1000);
  for (int sf : {-62, -40, -31, -16, -1, 0, 1, 5, 20, 31, 32}) {
    for (int off : {0, 4, 8, 12, 2}) {
      const int len = 41;
      std::vector<int32_t> d(len), n(len);
      for (int i = 0; i < len; ++i) {
        d[i] = i % 2 ? small(g) : v(g);
        n[i] = i % 3 ? v(g) : small(g);
        // A random zero is replaced so that each call can be held to tulStsNoErr. Unlike the
        // 16-bit test, the comparison below makes no exception for level 0.
        if (d[i] == 0) d[i] = 1;
      }
      Guarded<int32_t> out(len, off);
      ASSERT_EQ(tulsDiv_32s_Sfs(d.data(), n.data(), out.get(), len, sf), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i)
        ASSERT_EQ(out.at(i), RoundedQuotient(n[i], d[i], sf, INT32_MIN, INT32_MAX)) << n[i] << "/" << d[i] << " " << sf;
      out.fill(n);
      ASSERT_EQ(tulsDiv_32s_ISfs(d.data(), out.get(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(out.at(i), RoundedQuotient(n[i], d[i], sf, INT32_MIN, INT32_MAX));
    }
  }
}

// ---- 8u --------------------------------------------------------------------------------------------------------
TEST_P(DivInt, Div8uEveryPairAtEveryScaleFactor) {
  std::vector<uint8_t> d(65536), n(65536), out(65536);
  for (int i = 0; i < 65536; ++i) {
    // The index encodes the pair: its high byte is the divisor and its low byte the dividend, so
    // 0x0305 stands for 5 / 3. The first 256 entries divide by zero, hence the tulStsDivByZero
    // expected from every call on these arrays.
    d[i] = static_cast<uint8_t>(i >> 8);
    n[i] = static_cast<uint8_t>(i);
  }
  // The ends of this range lie beyond where results still vary: at sf -17 even 1 / 255 scales to
  // about 514 and saturates, and at sf 10 even 255 / 1 is below a half and gives 0.
  for (int sf = -17; sf <= 10; ++sf) {
    ASSERT_EQ(tulsDiv_8u_Sfs(d.data(), n.data(), out.data(), 65536, sf), tulStsDivByZero);
    for (int i = 0; i < 65536; ++i) {
      const int want = d[i] == 0 ? (n[i] ? 255 : 0) : static_cast<int>(RoundedQuotient(n[i], d[i], sf, 0, 255));
      ASSERT_EQ(out[i], want) << int(n[i]) << "/" << int(d[i]) << " sf " << sf;
    }
  }
  for (int sf : {INT32_MIN, -1000, 1000, INT32_MAX}) {
    ASSERT_EQ(tulsDiv_8u_Sfs(d.data(), n.data(), out.data(), 65536, sf), tulStsDivByZero);
    for (int i = 0; i < 65536; ++i) {
      // Far outside the useful range a negative sf saturates every nonzero dividend and a positive
      // one flushes everything to 0, except that a zero divisor still gives 255 for a nonzero
      // dividend.
      const int want = (d[i] == 0 || sf < 0) ? (n[i] ? 255 : 0) : 0;
      ASSERT_EQ(out[i], want) << i << " " << sf;
    }
  }
  uint8_t a = 200, b = 1, r = 0;
  // The divisor pointer comes first and the second argument is overwritten: 200 / 256 is about
  // 0.78 and rounds to 1.
  EXPECT_EQ(tulsDiv_8u_ISfs(&b, &a, 1, 8), tulStsNoErr);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(tulsDiv_8u_ISfs(nullptr, &r, 0, 0), tulStsNullPtrErr);
}

TEST_P(DivInt, Div8uLengthsAndAlignments) {
  for (int len = 1; len <= 40; ++len) {
    for (int off = 0; off < 17; ++off) {
      std::vector<uint8_t> d(len), n(len);
      for (int i = 0; i < len; ++i) {
        // The remainder runs from 0 to 254, so adding 1 keeps the divisor within 1 to 255 and
        // never zero.
        d[i] = static_cast<uint8_t>(1 + (i * 37) % 255);
        n[i] = static_cast<uint8_t>((i * 91 + len) % 256);
      }
      Guarded<uint8_t> out(len, off);
      ASSERT_EQ(tulsDiv_8u_Sfs(d.data(), n.data(), out.get(), len, -3), tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) ASSERT_EQ(out.at(i), RoundedQuotient(n[i], d[i], -3, 0, 255));
    }
  }
}

// ---- constants -------------------------------------------------------------------------------------------------
TEST_P(DivInt, DivC8uEveryByteConstantAndScaleFactor) {
  std::vector<uint8_t> src(256), out(256);
  for (int i = 0; i < 256; ++i) src[i] = static_cast<uint8_t>(i);
  for (int sf = -17; sf <= 10; ++sf) {
    for (int v = 1; v < 256; ++v) {
      ASSERT_EQ(tulsDivC_8u_Sfs(src.data(), static_cast<uint8_t>(v), out.data(), 256, sf), tulStsNoErr);
      for (int x = 0; x < 256; ++x)
        ASSERT_EQ(out[x], RoundedQuotient(x, v, sf, 0, 255)) << x << "/" << v << " sf " << sf;
    }
  }
  for (int sf : {-200, 200, INT32_MIN, INT32_MAX}) {
    ASSERT_EQ(tulsDivC_8u_Sfs(src.data(), 255, out.data(), 256, sf), tulStsNoErr);
    for (int x = 0; x < 256; ++x) ASSERT_EQ(out[x], sf < 0 && x ? 255 : 0) << sf;
  }
  // Short vectors and odd alignments.
  for (int len = 1; len <= 40; ++len) {
    Guarded<uint8_t> g(len, len % 16);
    // Starting 50 bytes into the source moves the input as well as the output. The dividends
    // include ties: 63 / 14 is 4.5 and gives 4, 77 / 14 is 5.5 and gives 6.
    ASSERT_EQ(tulsDivC_8u_Sfs(src.data() + 50, 14, g.get(), len, 0), tulStsNoErr);
    ASSERT_TRUE(g.Intact());
    for (int i = 0; i < len; ++i) ASSERT_EQ(g.at(i), RoundedQuotient(50 + i, 14, 0, 0, 255));
  }
}

TEST_P(DivInt, DivCChecks) {
  uint8_t b[2] = {1, 2};
  int16_t s[2] = {1, 2};
  // A zero constant is an error that leaves the data alone, unlike a zero inside a divisor vector,
  // which is reported after the output is written. The mixed cases below fix the order of the
  // checks: null pointer, then size, then zero constant.
  EXPECT_EQ(tulsDivC_8u_Sfs(b, 0, b, 2, 0), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_8u_Sfs(nullptr, 0, b, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDivC_8u_Sfs(b, 0, b, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDivC_8u_ISfs(0, b, 2, 0), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_8u_ISfs(0, nullptr, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsDivC_16s_Sfs(s, 0, s, 2, 0), tulStsDivByZeroErr);
  EXPECT_EQ(tulsDivC_16s_ISfs(0, s, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsDivC_16s_ISfs(0, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(s[0], 1);
}

TEST_P(DivInt, DivC16sRoundsTheSinglePrecisionProduct) {
  struct Case { int16_t x, v; int sf; int16_t want; };
  const Case cases[] = {{-32768, -1, 0, 32767}, {5, -1, 0, -5},    {-32768, -1, -16, 32767}, {1, -1, -16, -32768},
                        {3, 2, 0, 2},           {5, 2, 0, 2},      {-5, 2, 0, -2},           {-32768, 1, 15, -1},
                        {32767, 1, 15, 1},      {1, 3, -31, 32767}, {-1, 3, -31, -32768},    {0, 3, -31, 0},
                        {1, -3, -31, -32768},   {1, 32767, -30, 32767}, {123, 7, 16, 0},      {5, 1, -200, 32767}};
  for (const Case& c : cases) {
    int16_t out = 99;
    EXPECT_EQ(tulsDivC_16s_Sfs(&c.x, c.v, &out, 1, c.sf), tulStsNoErr);
    EXPECT_EQ(out, c.want) << c.x << "/" << c.v << " sf " << c.sf;
  }
  // The generic level takes the even neighbour within half a grid step of a half-integer.
  const int16_t a = 501, b = -30500;
  int16_t o1 = 0, o2 = 0;
  tulsDivC_16s_Sfs(&a, 1000, &o1, 1, 0);
  tulsDivC_16s_Sfs(&b, 1000, &o2, 1, 0);
  EXPECT_EQ(o1, level() == 0 ? 0 : 1);
  EXPECT_EQ(o2, level() == 0 ? -30 : -31);
  // Vector levels: the product x * c with c = 2^-sf / v rounded to single precision, then rounded to an integer.
  std::mt19937 g(99);
  std::uniform_int_distribution<int> x(-32768, 32767), vv(-32768, 32767);
  for (int sf : {-30, -9, -1, 0, 3, 15}) {
    for (int rep = 0; rep < 20; ++rep) {
      int16_t v = static_cast<int16_t>(vv(g));
      if (v == 0) v = 7;
      const int len = 29 + rep;
      std::vector<int16_t> src(len);
      for (auto& s : src) s = static_cast<int16_t>(x(g));
      Guarded<int16_t> out(len, 2 * (rep % 9));
      ASSERT_EQ(tulsDivC_16s_Sfs(src.data(), v, out.get(), len, sf), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      const float c = std::ldexp(1.0f, -sf) / static_cast<float>(v);
      for (int i = 0; i < len; ++i) {
        // A 16-bit integer times a 24-bit significand fits a double exactly, so the cast to float
        // is the only rounding, the same one a single-precision multiply makes.
        const double p = static_cast<float>(static_cast<double>(src[i]) * c);
        const double r = std::nearbyint(p);
        const int64_t want = r > 32767 ? 32767 : (r < -32768 ? -32768 : static_cast<int64_t>(r));
        // Level 0 may take either neighbour this close to a half-integer, so those elements are
        // left out for it.
        if (level() == 0 && std::fabs(p - std::floor(p) - 0.5) < 0x1p-8) continue;
        ASSERT_EQ(out.at(i), want) << src[i] << "/" << v << " sf " << sf;
      }
      out.fill(src);
      ASSERT_EQ(tulsDivC_16s_ISfs(v, out.get(), len, sf), tulStsNoErr);
    }
  }
}

// GoogleTest runs TEST_P bodies only through an instantiation of their suite, so the name given
// here has to be the fixture used above.
QUILLON_AT_EVERY_LEVEL(DivInt);

}  // namespace
}  // namespace quillon::test
