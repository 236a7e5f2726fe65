// Arithmetic progressions with range fills at every level: the generic level rounds halves away from zero, the
// other levels round under the caller's rounding mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_gen_support.h"

namespace quillon::test {
namespace {

using gen::Guarded;

enum class Type { u8, s16, s32, f32 };

struct Limits {
  long double lo, hi;
};
Limits LimitsOf(Type t) {
  switch (t) {
    case Type::u8: return {0, 255};
    case Type::s16: return {-32768, 32767};
    default: return {-2147483648.0L, 2147483647.0L};
  }
}
std::size_t SizeOf(Type t) { return t == Type::u8 ? 1 : t == Type::s16 ? 2 : 4; }

StatusCode CallSlope(Type t, void* dst, int len, double offset, double slope) {
  switch (t) {
    case Type::u8: return tulsVectorSlope_8u(static_cast<uint8_t*>(dst), len, float(offset), float(slope));
    case Type::s16: return tulsVectorSlope_16s(static_cast<int16_t*>(dst), len, float(offset), float(slope));
    case Type::s32: return tulsVectorSlope_32s(static_cast<int32_t*>(dst), len, offset, slope);
    default: return tulsVectorSlope_32f(static_cast<float*>(dst), len, float(offset), float(slope));
  }
}

long double ElementOf(Type t, const Guarded& g, int k) {
  switch (t) {
    case Type::u8: return g.get<uint8_t>(k);
    case Type::s16: return g.get<int16_t>(k);
    case Type::s32: return g.get<int32_t>(k);
    default: return g.get<float>(k);
  }
}

// The exact value rounded as a level does (halves away from zero at the generic level, to even elsewhere) and
// saturated to the type.
long double Rounded(Type t, long double v, bool awayFromZero) {
  const Limits l = LimitsOf(t);
  long double r = awayFromZero ? std::round(v) : std::nearbyint(v);
  if (r < l.lo) r = l.lo;
  if (r > l.hi) r = l.hi;
  return r;
}

class Slope : public LevelTest {
 protected:
  bool generic() const { return level() == 0; }
};

TEST_P(Slope, StatusesAndNothingWritten) {
  for (Type t : {Type::u8, Type::s16, Type::s32, Type::f32}) {
    Guarded g(64, 0);
    EXPECT_EQ(CallSlope(t, nullptr, 0, 1, 1), tulStsNullPtrErr);
    EXPECT_EQ(CallSlope(t, nullptr, 5, 1, 0), tulStsNullPtrErr);
    EXPECT_EQ(CallSlope(t, g.data(), 0, 1, 1), tulStsSizeErr);
    EXPECT_EQ(CallSlope(t, g.data(), -4, 1, 0), tulStsSizeErr);
    EXPECT_TRUE(g.Untouched());
  }
}

TEST_P(Slope, ZeroSlopeRoundsHalvesAwayFromZeroEverywhere) {
  struct Case {
    Type t;
    double offset;
    long double want;
  } cases[] = {{Type::s16, -2.5, -3},         {Type::s16, 40000, 32767},      {Type::u8, -3, 0},
               {Type::s32, 2.5, 3},           {Type::u8, 254.5, 255},         {Type::u8, 300, 255},
               {Type::s16, -40000, -32768},   {Type::s32, 3e9, 2147483647},   {Type::s32, -0.5, -1},
               {Type::s16, 0.49, 0},          {Type::u8, 0.5, 1},             {Type::s32, -1e300, -2147483648.0L}};
  for (const Case& c : cases) {
    for (double zero : {0.0, -0.0}) {
      Guarded g(37 * SizeOf(c.t), 1);
      ASSERT_EQ(CallSlope(c.t, g.data(), 37, c.offset, zero), tulStsNoErr);
      for (int k = 0; k < 37; ++k) ASSERT_EQ(ElementOf(c.t, g, k), c.want) << c.offset << " at " << k;
      ASSERT_TRUE(g.GuardsIntact());
    }
  }
}

TEST_P(Slope, Examples) {
  int16_t s[10];
  ASSERT_EQ(tulsVectorSlope_16s(s, 10, 32000, 100), tulStsNoErr);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s[k], 32000 + 100 * k);
  EXPECT_EQ(s[8], 32767);
  EXPECT_EQ(s[9], 32767);

  uint8_t b[8];
  ASSERT_EQ(tulsVectorSlope_8u(b, 8, 300, 1), tulStsNoErr);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(b[k], 255);
  ASSERT_EQ(tulsVectorSlope_8u(b, 3, -100, 1000), tulStsNoErr);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 255);
  EXPECT_EQ(b[2], 255);

  ASSERT_EQ(tulsVectorSlope_8u(b, 8, 10.5f, -2), tulStsNoErr);
  const uint8_t away[8] = {11, 9, 7, 5, 3, 1, 0, 0};
  const uint8_t even[8] = {10, 8, 6, 4, 2, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(b[k], generic() ? away[k] : even[k]) << k;

  int32_t w[4];
  ASSERT_EQ(tulsVectorSlope_32s(w, 4, 3e9, -1e9), tulStsNoErr);
  EXPECT_EQ(w[0], 2147483647);
  EXPECT_EQ(w[1], 2000000000);
  EXPECT_EQ(w[2], 1000000000);
  EXPECT_EQ(w[3], 0);

  float f[4];
  ASSERT_EQ(tulsVectorSlope_32f(f, 4, 1, 0.5f), tulStsNoErr);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 1.5f);
  EXPECT_EQ(f[2], 2.0f);
  EXPECT_EQ(f[3], 2.5f);
}

// Progressions whose every partial sum is exact in the working precision, so that each element's value is known
// exactly, halfway values and both saturation ends included; every length up to 70 and a long one, at aligned
// and unaligned destinations.
TEST_P(Slope, ExactProgressionsAtEveryLengthAndAlignment) {
  struct Case {
    Type t;
    double offset, slope;
  } cases[] = {
      {Type::u8, -37.5, 4.25},     {Type::u8, 250.75, -0.125},  {Type::u8, 100.5, -1.5},   {Type::u8, 12.5, 1},
      {Type::s16, -32760.5, 0.5},  {Type::s16, 32000.25, 27.75}, {Type::s16, 7.5, -1},      {Type::s16, -5, 640.5},
      {Type::s32, 2147483600.5, 1.5}, {Type::s32, -2147483640.5, -0.25}, {Type::s32, 1073741824.25, 0.5},
      {Type::s32, -100.5, 123456789.5},
      {Type::f32, -3.75, 0.25},    {Type::f32, 1024, -2.5},     {Type::f32, 0.5, 1},
  };
  std::vector<int> lengths;
  for (int n = 1; n <= 70; ++n) lengths.push_back(n);
  lengths.push_back(2001);
  for (const Case& c : cases) {
    for (int len : lengths) {
      for (std::size_t off : {0, 1, 2, 4, 8, 12}) {
        Guarded g(len * SizeOf(c.t), off);
        ASSERT_EQ(CallSlope(c.t, g.data(), len, c.offset, c.slope), tulStsNoErr);
        for (int k = 0; k < len; ++k) {
          const long double exact = static_cast<long double>(c.offset) + static_cast<long double>(k) * c.slope;
          const long double want = c.t == Type::f32 ? exact : Rounded(c.t, exact, generic());
          ASSERT_EQ(ElementOf(c.t, g, k), want)
              << "offset " << c.offset << " slope " << c.slope << " len " << len << " misalign " << off << " k " << k;
        }
        ASSERT_TRUE(g.GuardsIntact());
      }
    }
  }
}

// Slopes that are not exact in binary: elements within one unit of the rounded exact value; long runs beyond
// the range are exactly the limit.
TEST_P(Slope, InexactSlopesStayWithinOneUnit) {
  struct Case {
    Type t;
    double offset, slope;
  } cases[] = {{Type::u8, -20.3, 0.7},         {Type::u8, 270.1, -0.33},     {Type::s16, -33000.7, 31.1},
               {Type::s16, 1000.1, -0.1},      {Type::s32, -2.2e9, 3.3e6},   {Type::s32, 2.1e9 + 0.3, -7.7e5},
               {Type::s32, 0.1, 1.0 / 3.0}};
  for (const Case& c : cases) {
    const int len = 3000;
    Guarded g(len * SizeOf(c.t), 0);
    ASSERT_EQ(CallSlope(c.t, g.data(), len, c.offset, c.slope), tulStsNoErr);
    const Limits l = LimitsOf(c.t);
    const bool narrow = c.t != Type::s32;
    const long double off = narrow ? static_cast<float>(c.offset) : c.offset;
    const long double sl = narrow ? static_cast<float>(c.slope) : c.slope;
    for (int k = 0; k < len; ++k) {
      const long double exact = off + k * sl;
      const long double got = ElementOf(c.t, g, k);
      ASSERT_LE(std::fabs(got - Rounded(c.t, exact, true)), 1) << c.offset << " " << c.slope << " k " << k;
      if (exact < l.lo - 2) {
        ASSERT_EQ(got, l.lo) << k;
      }
      if (exact > l.hi + 2) {
        ASSERT_EQ(got, l.hi) << k;
      }
    }
  }
  // Single precision: element k is at most one rounding per addition away, and a running sum adds once per block
  // of 16 plus a few times at the ends.
  const int len = 5000;
  std::vector<float> f(len);
  ASSERT_EQ(tulsVectorSlope_32f(f.data(), len, 0.1f, 0.3f), tulStsNoErr);
  for (int k = 0; k < len; ++k) {
    const long double exact = static_cast<long double>(0.1f) + k * static_cast<long double>(0.3f);
    const long double ulp = std::ldexp(1.0L, std::ilogb(std::fmax(std::fabs(exact), 1.0L)) - 23);
    ASSERT_NEAR(f[k], exact, (k / 16.0L + 20) * ulp) << k;
  }
}

// Above the generic level the conversions follow the caller's rounding mode; the generic level and the slope-zero
// short-cut round halves away from zero whatever the mode.
TEST_P(Slope, RoundingModeOfTheCaller) {
  struct Mode {
    int mode;
    long double (*round)(long double);
  } modes[] = {{FE_TOWARDZERO, [](long double v) { return std::trunc(v); }},
               {FE_DOWNWARD, [](long double v) { return std::floor(v); }},
               {FE_UPWARD, [](long double v) { return std::ceil(v); }}};
  const int saved = std::fegetround();
  for (const Mode& m : modes) {
    for (Type t : {Type::u8, Type::s16, Type::s32}) {
      const double offset = t == Type::u8 ? 0.75 : -20.25;
      const int len = 45;
      Guarded g(len * SizeOf(t), 0);
      ASSERT_EQ(std::fesetround(m.mode), 0);
      const StatusCode st = CallSlope(t, g.data(), len, offset, 0.5);
      const int after = std::fegetround();
      std::fesetround(saved);
      ASSERT_EQ(st, tulStsNoErr);
      EXPECT_EQ(after, m.mode) << "the rounding mode is given back as found";
      for (int k = 0; k < len; ++k) {
        const long double exact = offset + 0.5L * k;
        const long double want = generic() ? std::round(exact) : m.round(exact);
        ASSERT_EQ(ElementOf(t, g, k), want) << "mode " << m.mode << " k " << k;
      }
      Guarded z(8 * SizeOf(t), 0);
      ASSERT_EQ(std::fesetround(m.mode), 0);
      ASSERT_EQ(CallSlope(t, z.data(), 8, 2.5, 0.0), tulStsNoErr);
      std::fesetround(saved);
      for (int k = 0; k < 8; ++k) ASSERT_EQ(ElementOf(t, z, k), 3);
    }
  }
}

// A slope so small that its reciprocal overflows, with the offset on a limit, makes a boundary 0 * infinity. Such
// a boundary starts no run: the vector keeps the values of the progression (all at the limit here) and nothing
// outside it is written. Arguments that are not numbers also write only the vector.
TEST_P(Slope, OverflowingReciprocalAndNaNStayInsideTheVector) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    Type t;
    double offset, slope;
    long double want;
  } cases[] = {{Type::u8, 255, tiny, 255},          {Type::u8, 0, -tiny, 0},
               {Type::u8, 0, tiny, 0},              {Type::u8, 255, -tiny, 255},
               {Type::s16, 32767, tiny, 32767},     {Type::s16, -32768, -tiny, -32768},
               {Type::s16, -32768, tiny, -32768},   {Type::s16, 32767, -tiny, 32767},
               {Type::s32, 2147483647, 1e-300, 2147483647},  {Type::s32, -2147483648.0, -1e-300, -2147483648.0L},
               {Type::s32, -2147483648.0, 1e-300, -2147483648.0L}, {Type::s32, 2147483647, -1e-300, 2147483647}};
  for (const Case& c : cases) {
    for (int len : {1, 5, 40}) {
      Guarded g(len * SizeOf(c.t), 2);
      ASSERT_EQ(CallSlope(c.t, g.data(), len, c.offset, c.slope), tulStsNoErr);
      ASSERT_TRUE(g.GuardsIntact()) << c.offset << " " << c.slope;
      for (int k = 0; k < len; ++k) ASSERT_EQ(ElementOf(c.t, g, k), c.want) << c.offset << " " << c.slope << " " << k;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (Type t : {Type::u8, Type::s16, Type::s32, Type::f32}) {
    for (double o : {nan, 5.0, inf, -inf}) {
      for (double s : {nan, 1.0, -1.0, inf, -inf}) {
        Guarded g(33 * SizeOf(t), 3);
        ASSERT_EQ(CallSlope(t, g.data(), 33, o, s), tulStsNoErr);
        ASSERT_TRUE(g.GuardsIntact()) << o << " " << s;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Slope);

}  // namespace
}  // namespace quillon::test
