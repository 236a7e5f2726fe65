// Thresholds of complex magnitudes (clamping with the phase kept, replacement beyond a level) and the inverse
// threshold of real and complex data: statuses, selection against exact double-precision magnitudes, unselected
// elements bit for bit, the estimate steps of the vector levels, identical bytes at every vector level, the
// control register around the real inverse, and the squares that leave the single-precision range.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using C = Complex32f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

uint32_t BitsOf(float x) { return std::bit_cast<uint32_t>(x); }
bool Same(C a, C b) { return BitsOf(a.re) == BitsOf(b.re) && BitsOf(a.im) == BitsOf(b.im); }
std::string Str(C z) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.9g, %.9g)", z.re, z.im);
  return b;
}
double Mag2(C z) { return double(z.re) * z.re + double(z.im) * z.im; }

// Runs fn at level lv and restores the level of the case.
template <class Fn>
void AtLevel(int lv, int restore, Fn fn) {
  frame::SetLevelForTesting(lv);
  fn();
  frame::SetLevelForTesting(restore);
}

uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s ^ (s >> 15);
}
float Uniform(uint32_t& s, float lo, float hi) { return lo + (hi - lo) * float(Next(s) >> 8) / float(1 << 24); }

// An element whose magnitude lies a factor in [k1, k2] from r, at a random phase.
C AtMagnitude(uint32_t& s, float r) {
  const float k = Next(s) & 1 ? Uniform(s, 0.2f, 0.98f) : Uniform(s, 1.02f, 5.0f);
  const double ph = Uniform(s, -3.14159f, 3.14159f);
  return C{float(r * k * std::cos(ph)), float(r * k * std::sin(ph))};
}

// ---- statuses -------------------------------------------------------------------------------------------------

struct Call {
  const char* name;
  bool relation;
  bool inPlace;
  bool isReal;
  StatusCode (*call)(const void* s, void* d, int len, float level, int rel);
};

#define CX(expr) [](const void* s, void* d, int n, float l, int r) -> StatusCode { (void)s; (void)r; return expr; }
#define SRC static_cast<const C*>(s)
#define DST static_cast<C*>(d)
const Call kCalls[] = {
    {"Threshold_32fc", true, false, false, CX(tulsThreshold_32fc(SRC, DST, n, l, CompareOp(r)))},
    {"Threshold_32fc_I", true, true, false, CX(tulsThreshold_32fc_I(DST, n, l, CompareOp(r)))},
    {"Threshold_LT_32fc", false, false, false, CX(tulsThreshold_LT_32fc(SRC, DST, n, l))},
    {"Threshold_LT_32fc_I", false, true, false, CX(tulsThreshold_LT_32fc_I(DST, n, l))},
    {"Threshold_GT_32fc", false, false, false, CX(tulsThreshold_GT_32fc(SRC, DST, n, l))},
    {"Threshold_GT_32fc_I", false, true, false, CX(tulsThreshold_GT_32fc_I(DST, n, l))},
    {"LTVal_32fc", false, false, false, CX(tulsThreshold_LTVal_32fc(SRC, DST, n, l, C{7, 8}))},
    {"LTVal_32fc_I", false, true, false, CX(tulsThreshold_LTVal_32fc_I(DST, n, l, C{7, 8}))},
    {"GTVal_32fc", false, false, false, CX(tulsThreshold_GTVal_32fc(SRC, DST, n, l, C{7, 8}))},
    {"GTVal_32fc_I", false, true, false, CX(tulsThreshold_GTVal_32fc_I(DST, n, l, C{7, 8}))},
    {"LTInv_32fc", false, false, false, CX(tulsThreshold_LTInv_32fc(SRC, DST, n, l))},
    {"LTInv_32fc_I", false, true, false, CX(tulsThreshold_LTInv_32fc_I(DST, n, l))},
    {"LTInv_32f", false, false, true,
     CX(tulsThreshold_LTInv_32f(static_cast<const float*>(s), static_cast<float*>(d), n, l))},
    {"LTInv_32f_I", false, true, true, CX(tulsThreshold_LTInv_32f_I(static_cast<float*>(d), n, l))},
};
#undef CX
#undef SRC
#undef DST

class ComplexThreshold : public LevelTest {};

// -8, then -6, then -5 (relation forms), then -19 (ordered: -0 and NaN pass); nothing written on an error.
TEST_P(ComplexThreshold, StatusOrder) {
  struct Case {
    bool nullSrc, nullDst;
    int len;
    float level;
    int rel;
    StatusCode want;
    bool relationOnly;
  };
  const Case cases[] = {
      {true, false, 0, 1, 0, tulStsNullPtrErr, false},   {false, true, 0, -1, 9, tulStsNullPtrErr, false},
      {false, false, 0, -1, 9, tulStsSizeErr, false},    {false, false, -1, 1, 0, tulStsSizeErr, false},
      {false, false, 3, -1, 0, tulStsThreshNegLevelErr, false},
      {false, false, 3, -1e-30f, 4, tulStsThreshNegLevelErr, false},
      {false, false, 3, -0.0f, 0, tulStsNoErr, false},   {false, false, 3, kNaN, 4, tulStsNoErr, false},
      {false, false, 3, -1, 1, tulStsBadArgErr, true},   {false, false, 3, 1, 2, tulStsBadArgErr, true},
      {false, false, 3, 1, 3, tulStsBadArgErr, true},    {false, false, 3, 1, 5, tulStsBadArgErr, true},
      {false, false, 3, 1, -1, tulStsBadArgErr, true},
  };
  for (const Call& c : kCalls) {
    for (const Case& k : cases) {
      if (k.relationOnly && !c.relation) continue;
      if (k.nullSrc && c.inPlace) continue;
      if (!c.relation && (k.rel != 0 && k.rel != 4) && k.want == tulStsNoErr) continue;
      ByteWindow s(32, 4, 1), d(32, 8, 2);
      for (int i = 0; i < 8; ++i) {  // no zero elements, so no warning
        const float v = 1.0f + float(i);
        std::memcpy(s.data() + 4 * i, &v, 4);
        std::memcpy(d.data() + 4 * i, &v, 4);
      }
      const std::vector<uint8_t> before(d.data(), d.data() + 32);
      const StatusCode st = c.call(k.nullSrc ? nullptr : s.data(), k.nullDst ? nullptr : d.data(), k.len,
                                   k.level, c.relation ? k.rel : 0);
      ASSERT_EQ(st, k.want) << c.name << " level " << k.level << " rel " << k.rel << " len " << k.len;
      if (st != tulStsNoErr) {
        ASSERT_EQ(std::memcmp(d.data(), before.data(), 32), 0) << c.name;
      }
    }
  }
}

// ---- clamping of the magnitude ------------------------------------------------------------------------------

using ClampFn = StatusCode (*)(const C*, C*, int, float, bool greater, bool inPlace);
StatusCode Clamp(const C* s, C* d, int n, float l, bool greater, bool inPlace) {
  if (inPlace) return greater ? tulsThreshold_GT_32fc_I(d, n, l) : tulsThreshold_LT_32fc_I(d, n, l);
  return tulsThreshold_32fc(s, d, n, l, greater ? CompareGreater : CompareLess);
}

// Selected elements (judged by exact magnitudes, away from the level) reach magnitude L with their phase; the
// others keep their bits; lengths 1-9 and more at offsets 0, 4, 8 and 12 (and odd ones) of source and destination;
// every vector level gives the bytes of m7.
TEST_P(ComplexThreshold, ClampSelectsAndKeepsTheRest) {
  uint32_t seed = 3;
  const std::vector<int> offsets = {0, 4, 8, 12, 1, 6};
  for (bool greater : {false, true}) {
    for (bool inPlace : {false, true}) {
      for (float level : {5.0f, 1e-3f, 300.0f}) {
        for (int len = 1; len <= 40; len += len < 12 ? 1 : 7) {
          std::vector<C> src(len);
          for (C& z : src) z = AtMagnitude(seed, level);
          for (int so : offsets) {
            for (int dof : offsets) {
              if (inPlace && so != dof) continue;
              ByteWindow sw(len * 8, so, len), dw(len * 8, dof, len + 1);
              std::memcpy(inPlace ? dw.data() : sw.data(), src.data(), len * 8);
              ASSERT_EQ(Clamp(sw.as<C>(), dw.as<C>(), len, level, greater, inPlace), tulStsNoErr);
              std::vector<C> got(len);
              std::memcpy(got.data(), dw.data(), len * 8);
              for (int i = 0; i < len; ++i) {
                const C z = src[i];
                const double m = std::sqrt(Mag2(z));
                const bool sel = greater ? m > level : m < level;
                if (!sel) {
                  ASSERT_TRUE(Same(got[i], z)) << "unselected element " << i << " of " << len << " changed: "
                                               << Str(z) << " -> " << Str(got[i]);
                } else {
                  const double k = level / m;
                  ASSERT_NEAR(got[i].re, z.re * k, 2e-6 * level) << i << " of " << len << " " << Str(z);
                  ASSERT_NEAR(got[i].im, z.im * k, 2e-6 * level) << i << " of " << len << " " << Str(z);
                }
              }
              // the destination range only
              std::vector<uint8_t> expect(dw.data(), dw.data() + len * 8);
              ASSERT_TRUE(dw.Holds(expect.data()));
              if (GetParam() > 1) {
                ByteWindow ref(len * 8, dof, len + 1);
                std::memcpy(inPlace ? ref.data() : sw.data(), src.data(), len * 8);
                AtLevel(1, GetParam(), [&] { Clamp(sw.as<C>(), ref.as<C>(), len, level, greater, inPlace); });
                ASSERT_EQ(std::memcmp(ref.data(), dw.data(), len * 8), 0) << "differs from m7, len " << len;
              }
            }
          }
        }
      }
    }
  }
}

// Known results: exact ones at mx, the documented special elements and levels everywhere.
TEST_P(ComplexThreshold, ClampSpecialElements) {
  const bool mx = GetParam() == 0;
  C d[4];
  // On the level: unchanged under both relations.
  const C on[1] = {{3, 4}};
  for (bool g : {false, true}) {
    ASSERT_EQ(Clamp(on, d, 1, 5.0f, g, false), tulStsNoErr);
    EXPECT_TRUE(Same(d[0], on[0]));
  }
  const C big[1] = {{6, 8}};
  ASSERT_EQ(Clamp(big, d, 1, 5.0f, true, false), tulStsNoErr);
  if (mx) {
    EXPECT_TRUE(Same(d[0], C{3, 4})) << Str(d[0]);
  }
  EXPECT_NEAR(d[0].re, 3.0, 1e-5);
  EXPECT_NEAR(d[0].im, 4.0, 1e-5);
  // LT zero element: (L, im), except out of place at mx, where the imaginary part becomes +0.
  C z[2] = {{0.0f, -0.0f}, {0.3f, 0.4f}};
  ASSERT_EQ(Clamp(z, d, 2, 2.0f, false, false), tulStsNoErr);
  EXPECT_EQ(d[0].re, 2.0f);
  EXPECT_EQ(std::signbit(d[0].im), !mx);
  EXPECT_NEAR(d[1].re, 1.2, 1e-5);
  EXPECT_NEAR(d[1].im, 1.6, 1e-5);
  ASSERT_EQ(Clamp(nullptr, z, 2, 2.0f, false, true), tulStsNoErr);
  EXPECT_TRUE(Same(z[0], C{2.0f, -0.0f})) << Str(z[0]);
  // Squares out of the single-precision range take the factor from double-precision squares.
  const C huge[2] = {{1e20f, 1e20f}, {1e-25f, -1e-25f}};
  ASSERT_EQ(Clamp(huge, d, 2, 5.0f, true, false), tulStsNoErr);
  EXPECT_NEAR(d[0].re, 5.0 / std::sqrt(2.0), 1e-5) << Str(d[0]);
  EXPECT_NEAR(d[0].im, 5.0 / std::sqrt(2.0), 1e-5) << Str(d[0]);
  EXPECT_TRUE(Same(d[1], huge[1]));
  ASSERT_EQ(Clamp(huge, d, 2, 1.0f, false, false), tulStsNoErr);
  EXPECT_TRUE(Same(d[0], huge[0]));
  EXPECT_NEAR(d[1].re, std::sqrt(0.5), 1e-6) << Str(d[1]);
  EXPECT_NEAR(d[1].im, -std::sqrt(0.5), 1e-6) << Str(d[1]);
  // A level whose square is denormal: the selected elements still reach it.
  const C small[1] = {{3e-20f, 4e-20f}};
  ASSERT_EQ(Clamp(small, d, 1, 1e-20f, true, false), tulStsNoErr);
  EXPECT_NEAR(d[0].re, 6e-21, 1e-26) << Str(d[0]);
  EXPECT_NEAR(d[0].im, 8e-21, 1e-26) << Str(d[0]);
  // NaN elements: mx out of place (NaN, NaN); mx in place unchanged; vector levels GT unchanged, LT (NaN, NaN).
  const C nan[1] = {{kNaN, 1.0f}};
  for (bool g : {false, true}) {
    ASSERT_EQ(Clamp(nan, d, 1, 2.0f, g, false), tulStsNoErr);
    if (mx || !g) {
      EXPECT_TRUE(std::isnan(d[0].re) && std::isnan(d[0].im)) << Str(d[0]);
    } else {
      EXPECT_TRUE(Same(d[0], nan[0]));
    }
    C in[1] = {nan[0]};
    ASSERT_EQ(Clamp(nullptr, in, 1, 2.0f, g, true), tulStsNoErr);
    if (mx || g) {
      EXPECT_TRUE(Same(in[0], nan[0]));
    } else {
      EXPECT_TRUE(std::isnan(in[0].re) && std::isnan(in[0].im));
    }
  }
  // A zero level at the vector levels: GT clears, LT copies.
  const C any[3] = {{1, -2}, {-0.0f, 0}, {kInf, 3}};
  if (!mx) {
    ASSERT_EQ(Clamp(any, d, 3, -0.0f, true, false), tulStsNoErr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(d[i], C{0, 0}));
    ASSERT_EQ(Clamp(any, d, 3, 0.0f, false, false), tulStsNoErr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(d[i], any[i]));
  }
}

// Squares that leave the single-precision range decide the selection on double-precision squares: an element
// below a level whose square overflows is raised, one below a level whose square underflows is raised, and one above
// such a level is lowered; elements on the other side keep their bits.
TEST_P(ComplexThreshold, ClampDecidesOutOfRangeSquaresInDouble) {
  C d[3];
  for (bool inPlace : {false, true}) {
    C big[1] = {{5e19f, 0.0f}};
    ASSERT_EQ(Clamp(big, inPlace ? big : d, 1, 1e20f, false, inPlace), tulStsNoErr);
    const C got = inPlace ? big[0] : d[0];
    EXPECT_NEAR(got.re, 1e20, 1e14) << Str(got);
    EXPECT_EQ(got.im, 0.0f);
    C tiny[2] = {{1e-35f, 0.0f}, {0.0f, -2e-36f}};
    ASSERT_EQ(Clamp(tiny, inPlace ? tiny : d, 2, 1e-30f, false, inPlace), tulStsNoErr);
    const C* t = inPlace ? tiny : d;
    EXPECT_NEAR(t[0].re, 1e-30, 1e-36) << Str(t[0]);
    EXPECT_EQ(t[0].im, 0.0f);
    EXPECT_EQ(t[1].re, 0.0f) << Str(t[1]);
    EXPECT_NEAR(t[1].im, -1e-30, 1e-36) << Str(t[1]);
    C above[3] = {{1e-29f, 0.0f}, {1e-35f, 0.0f}, {0.0f, 0.0f}};
    const C keep[3] = {above[0], above[1], above[2]};
    ASSERT_EQ(Clamp(above, inPlace ? above : d, 3, 1e-30f, true, inPlace), tulStsNoErr);
    const C* a = inPlace ? above : d;
    EXPECT_NEAR(a[0].re, 1e-30, 1e-36) << Str(a[0]);
    EXPECT_TRUE(Same(a[1], keep[1])) << Str(a[1]);
    EXPECT_TRUE(Same(a[2], keep[2])) << Str(a[2]);
  }
}

// Elements whose single-precision square is zero, denormal or infinite, by the bit at every level, in place and out
// of place, alone and nine in a row (a lone element, groups, a tail): selected where the exact square lies beyond the
// exact square of the level, then scaled by f = sqrt(L2 / m) formed from double-precision squares, each part
// rounded once from its double product; unselected elements keep their bits. Every level compares the same
// squares here: mx the exact square of the level, the vector levels too where its single-precision square (of 1e20,
// 2e20, 1e-21, 1e-30) leaves the range.
TEST_P(ComplexThreshold, ClampOutOfRangeSquaresByTheBit) {
  const bool mx = GetParam() == 0;
  struct Row {
    bool greater;
    float level;
    C z;
    bool selected;
  };
  const Row rows[] = {
      {false, 1e20f, {5e19f, 0.0f}, true},      // the square overflows, the magnitude is half the level: doubled
      {false, 1e20f, {0.0f, -5e19f}, true},     //
      {false, 1e20f, {-3e19f, 4e19f}, true},    // magnitude 5e19
      {false, 1e20f, {2e20f, 0.0f}, false},     // above the level
      {true, 2e20f, {1e20f, 0.0f}, false},      // below the level: never raised by GT
      {true, 2e20f, {-1e20f, -3e20f}, true},    // above it: lowered
      {true, 1e-30f, {1e-29f, 0.0f}, true},     // the square underflows to zero, the magnitude is above the level
      {true, 1e-30f, {-6e-30f, 8e-30f}, true},  //
      {true, 1e-30f, {1e-35f, 0.0f}, false},    // below the level
      {true, 1e-21f, {3e-20f, 4e-20f}, true},   // a denormal square
      {false, 1e-30f, {1e-35f, -1e-35f}, true}, // LT raises a tiny element to the level with its phase
      {false, 1e-30f, {1e-29f, 0.0f}, false},   // above the level
      {true, 1.0f, {kInf, 0.0f}, true},         // an infinite part: f = 0, the infinity gives NaN
  };
  for (const Row& r : rows) {
    const double l2 = double(r.level) * r.level, m = Mag2(r.z);
    ASSERT_EQ(r.greater ? m > l2 : m < l2, r.selected) << Str(r.z);
    const double f = std::sqrt(l2 / m);
    const C want = r.selected ? C{float(r.z.re * f), float(r.z.im * f)} : r.z;
    for (bool inPlace : {false, true}) {
      for (int len : {1, 9}) {
        std::vector<C> src(len, r.z), dst(len, C{-7.0f, -7.0f});
        if (inPlace) dst = src;
        ASSERT_EQ(Clamp(src.data(), dst.data(), len, r.level, r.greater, inPlace), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          if (std::isnan(want.re)) {  // infinity times 0
            EXPECT_TRUE(std::isnan(dst[i].re)) << Str(r.z) << " -> " << Str(dst[i]);
            EXPECT_EQ(BitsOf(dst[i].im), BitsOf(want.im)) << Str(r.z) << " -> " << Str(dst[i]);
          } else {
            EXPECT_TRUE(Same(dst[i], want)) << (r.greater ? "GT " : "LT ") << r.level << " " << Str(r.z) << " -> "
                                            << Str(dst[i]) << ", want " << Str(want) << (inPlace ? " in place" : "")
                                            << " len " << len << (mx ? " mx" : "");
          }
        }
      }
    }
  }
}

// A zero level under GT: at mx a tiny element has a nonzero exact square and is lowered to zero parts of its own
// signs (f = 0); the vector levels clear every element.
TEST_P(ComplexThreshold, ClampZeroLevelTinyElement) {
  const bool mx = GetParam() == 0;
  const C z[1] = {{1e-25f, -1e-25f}};
  for (bool inPlace : {false, true}) {
    C d[1] = {z[0]};
    ASSERT_EQ(Clamp(z, d, 1, 0.0f, true, inPlace), tulStsNoErr);
    EXPECT_TRUE(Same(d[0], mx ? C{0.0f, -0.0f} : C{0.0f, 0.0f})) << Str(d[0]) << (inPlace ? " in place" : "");
  }
}

// ---- replacement beyond the level ----------------------------------------------------------------------------

StatusCode Replace(const C* s, C* d, int n, float l, C v, bool greater, bool inPlace) {
  if (inPlace) return greater ? tulsThreshold_GTVal_32fc_I(d, n, l, v) : tulsThreshold_LTVal_32fc_I(d, n, l, v);
  return greater ? tulsThreshold_GTVal_32fc(s, d, n, l, v) : tulsThreshold_LTVal_32fc(s, d, n, l, v);
}

// Replaced exactly the elements beyond the level by exact magnitudes (away from the level), with the value's bits;
// NaN elements by the level's rule; the squares that leave the single-precision range judged correctly.
TEST_P(ComplexThreshold, ReplaceBeyondTheLevel) {
  uint32_t seed = 11;
  const C value{-0.0f, BitsOf(1.0f) ? 3.5f : 0.0f};
  for (bool greater : {false, true}) {
    for (bool inPlace : {false, true}) {
      // keep-test (NaN replaced) or replace-test (NaN kept)
      const bool keepTest = GetParam() == 0 ? !inPlace : greater;
      for (int len : {1, 2, 3, 5, 8, 17, 33}) {
        std::vector<C> src(len);
        for (C& z : src) z = AtMagnitude(seed, 2.0f);
        src[len / 2] = C{kNaN, 0};
        for (int off : {0, 4, 3}) {
          ByteWindow sw(len * 8, 5, 1), dw(len * 8, off, 2);
          std::memcpy(inPlace ? dw.data() : sw.data(), src.data(), len * 8);
          ASSERT_EQ(Replace(sw.as<C>(), dw.as<C>(), len, 2.0f, value, greater, inPlace), tulStsNoErr);
          for (int i = 0; i < len; ++i) {
            C got;
            std::memcpy(&got, dw.data() + 8 * i, 8);
            const double m = Mag2(src[i]);
            const bool rep = std::isnan(m) ? keepTest : (greater ? m > 4.0 : m < 4.0);
            ASSERT_TRUE(Same(got, rep ? value : src[i])) << i << " of " << len << " " << Str(src[i]);
          }
          std::vector<uint8_t> expect(dw.data(), dw.data() + len * 8);
          ASSERT_TRUE(dw.Holds(expect.data()));
        }
      }
    }
  }
  C d[2];
  const C far[2] = {{2e20f, 0}, {1e20f, 0}};
  ASSERT_EQ(tulsThreshold_GTVal_32fc(far, d, 2, 1e20f, value), tulStsNoErr);
  EXPECT_TRUE(Same(d[0], value));
  EXPECT_TRUE(Same(d[1], far[1]));
  const C zero[2] = {{0, 0}, {1e-29f, 0}};
  ASSERT_EQ(tulsThreshold_LTVal_32fc(zero, d, 2, 1e-30f, value), tulStsNoErr);
  EXPECT_TRUE(Same(d[0], value));
  EXPECT_TRUE(Same(d[1], zero[1]));
}

// ---- inverse threshold ----------------------------------------------------------------------------------------

// The documented values, at every level.
TEST_P(ComplexThreshold, InverseKnownValues) {
  const bool mx = GetParam() == 0;
  const float x[7] = {4, 2, 1, -1, kInf, -kInf, 0.0f};
  const float want[7] = {0.25f, 0.5f, 0.5f, -0.5f, 0.0f, -0.0f, 0.5f};
  float d[7];
  ASSERT_EQ(tulsThreshold_LTInv_32f(x, d, 7, 2.0f), tulStsNoErr);
  // mx divides exactly; the vector levels are within the refined estimate's few units in the last place.
  const auto close = [&](float got, float w) {
    if (mx || w == 0.0f || std::isinf(w)) return BitsOf(got) == BitsOf(w);
    return std::fabs(got - w) <= 4e-7f * std::fabs(w);
  };
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(close(d[i], want[i])) << i << ": " << d[i];
  const float z[3] = {4, -2, 0.0f};
  ASSERT_EQ(tulsThreshold_LTInv_32f(z, d, 3, 0.0f), tulStsInvZero);
  EXPECT_TRUE(close(d[0], 0.25f));
  EXPECT_TRUE(close(d[1], -0.5f));
  EXPECT_EQ(d[2], kInf);
  ASSERT_EQ(tulsThreshold_LTInv_32f(z, d, 2, -0.0f), tulStsNoErr);
  const float mz[1] = {-0.0f};
  ASSERT_EQ(tulsThreshold_LTInv_32f(mz, d, 1, 3.0f), tulStsNoErr);
  EXPECT_TRUE(close(d[0], mx ? 1.0f / 3.0f : -1.0f / 3.0f)) << d[0];
  ASSERT_EQ(tulsThreshold_LTInv_32f(x, d, 4, kNaN), tulStsNoErr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(d[i]));
  // a real level of 1e-30 is no zero level
  ASSERT_EQ(tulsThreshold_LTInv_32f(mz + 0, d, 1, 1e-30f), tulStsNoErr);

  const C c[4] = {{3, 4}, {0.6f, 0.8f}, {1, 0}, {0, 0}};
  C e[4];
  ASSERT_EQ(tulsThreshold_LTInv_32fc(c, e, 4, 2.0f), tulStsNoErr);
  EXPECT_NEAR(e[0].re, 0.12, 1e-6);
  EXPECT_NEAR(e[0].im, -0.16, 1e-6);
  EXPECT_NEAR(e[1].re, 0.3, 1e-6);
  EXPECT_NEAR(e[1].im, -0.4, 1e-6);
  EXPECT_NEAR(e[2].re, 0.5, 1e-7);
  EXPECT_EQ(e[2].im, 0.0f);
  EXPECT_TRUE(Same(e[3], C{0.5f, 0.0f})) << Str(e[3]);
  const C c0[2] = {{0, 2}, {0, 0}};
  ASSERT_EQ(tulsThreshold_LTInv_32fc(c0, e, 2, 0.0f), tulStsInvZero);
  EXPECT_NEAR(e[0].im, -0.5, 1e-7);
  EXPECT_TRUE(Same(e[1], C{kInf, 0.0f})) << Str(e[1]);
  // Squares outside the single-precision range, in double precision.
  const C far[1] = {{1e20f, 1e20f}};
  for (float l : {0.0f, 1.0f}) {
    ASSERT_EQ(tulsThreshold_LTInv_32fc(far, e, 1, l), tulStsNoErr);
    EXPECT_NEAR(e[0].re, 5e-21, 1e-27) << Str(e[0]);
    EXPECT_NEAR(e[0].im, -5e-21, 1e-27) << Str(e[0]);
  }
  ASSERT_EQ(tulsThreshold_LTInv_32fc(c0 + 1, e, 1, 1e-30f), tulStsNoErr);
  EXPECT_NEAR(e[0].re, 1e30, 1e24) << Str(e[0]);
  EXPECT_EQ(e[0].im, 0.0f);
  const C tiny[1] = {{1e-30f, 0}};
  ASSERT_EQ(tulsThreshold_LTInv_32fc(tiny, e, 1, 0.0f), tulStsNoErr);
  EXPECT_NEAR(e[0].re, 1e30, 1e24) << Str(e[0]);
}

// A NaN level: the vector levels give (NaN, NaN) for every element, those whose squares leave the single-precision
// range (zero, denormal or infinite: decided in double precision) included; mx gives 1/z (from the double-precision
// square where the single-precision one is out of range) and (NaN, +0) for a zero element. Alone and nine in a row
// (a peeled element, groups, a tail), in place and out of place.
TEST_P(ComplexThreshold, InverseNaNLevel) {
  const bool mx = GetParam() == 0;
  const C rows[] = {{-3e-25f, 1e-25f}, {1e20f, -1e20f}, {3.0f, 4.0f}, {1e-30f, 0.0f}, {0.0f, 0.0f}, {-0.0f, 2.0f}};
  for (float level : {kNaN, -kNaN}) {
    for (const C& z : rows) {
      C want;
      const float mf = z.re * z.re + z.im * z.im;
      if (z.re == 0.0f && z.im == 0.0f) {
        want = C{kNaN, 0.0f};
      } else if (mf == 0.0f || mf < 1.17549435e-38f || std::isinf(mf)) {
        const double s = 1.0 / Mag2(z);
        want = C{float(z.re * s), float(0.0 - z.im * s)};
      } else {
        const float s = 1.0f / mf;
        want = C{z.re * s, 0.0f - z.im * s};
      }
      for (bool inPlace : {false, true}) {
        for (int len : {1, 9}) {
          std::vector<C> src(len, z), dst(len + 1, C{-7.0f, -7.0f});
          if (inPlace) std::copy(src.begin(), src.end(), dst.begin() + 1);
          const StatusCode st = inPlace ? tulsThreshold_LTInv_32fc_I(dst.data() + 1, len, level)
                                        : tulsThreshold_LTInv_32fc(src.data(), dst.data() + 1, len, level);
          ASSERT_EQ(st, tulStsNoErr);
          for (int i = 1; i <= len; ++i) {
            const C got = dst[i];
            if (!mx) {
              EXPECT_TRUE(std::isnan(got.re) && std::isnan(got.im)) << Str(z) << " -> " << Str(got) << " len " << len;
            } else if (std::isnan(want.re)) {
              EXPECT_TRUE(std::isnan(got.re)) << Str(z) << " -> " << Str(got);
              EXPECT_EQ(BitsOf(got.im), BitsOf(0.0f)) << Str(z) << " -> " << Str(got);
            } else {
              EXPECT_TRUE(Same(got, want)) << Str(z) << " -> " << Str(got) << ", want " << Str(want);
            }
          }
        }
      }
    }
  }
}

// Real data against exact reciprocals: within the estimate's accuracy in the estimate steps, correctly rounded in a
// step that holds one infinite or denormal divisor (the steps follow the destination's address: one element at
// bit 2, two at bit 3, eights, then 4, 2, 1). Every vector level gives the bytes of m7.
TEST_P(ComplexThreshold, InverseRealSteps) {
  uint32_t seed = 17;
  for (float level : {0.0f, 0.75f}) {
    for (int len = 1; len <= 40; ++len) {
      for (int off : {0, 4, 8, 12}) {
        for (int special = -1; special < len; special += (special < 0 ? 1 : 1 + len / 9)) {
          std::vector<float> x(len);
          for (float& v : x) v = Next(seed) & 1 ? Uniform(seed, 1.0f, 9.0f) : -Uniform(seed, 1.0f, 9.0f);
          if (special >= 0) x[special] = level == 0.0f && (special & 1) ? 1e-40f : kInf;
          ByteWindow sw(len * 4, 8, 1), dw(len * 4, off, 2);
          std::memcpy(sw.data(), x.data(), len * 4);
          ASSERT_EQ(tulsThreshold_LTInv_32f(sw.as<float>(), dw.as<float>(), len, level), tulStsNoErr);
          std::vector<float> got(len);
          std::memcpy(got.data(), dw.data(), len * 4);
          std::vector<uint8_t> expect(dw.data(), dw.data() + len * 4);
          ASSERT_TRUE(dw.Holds(expect.data()));
          // the step that holds the special element
          int from = 0, to = 0;
          if (special >= 0 && GetParam() != 0) {
            int i = 0;
            uintptr_t a = reinterpret_cast<uintptr_t>(dw.data());
            std::vector<std::pair<int, int>> steps;
            if (a & 4) steps.push_back({i, i + 1}), i = 1;
            if (len - i >= 2 && ((a + 4 * i) & 8)) steps.push_back({i, i + 2}), i += 2;
            for (; len - i >= 8; i += 8) steps.push_back({i, i + 8});
            for (int k : {4, 2, 1}) {
              if (len - i >= k) steps.push_back({i, i + k}), i += k;
            }
            for (auto [b, e] : steps) {
              if (special >= b && special < e) from = b, to = e;
            }
            // a tail or peeling step at a non-zero level keeps the estimate
            if (level != 0.0f && to - from != 8) from = to = 0;
          }
          for (int i = 0; i < len; ++i) {
            const float d = level == 0.0f || std::fabs(x[i]) > level ? x[i] : std::copysign(level, x[i]);
            const float exact = 1.0f / d;
            if (GetParam() == 0 || (i >= from && i < to)) {
              ASSERT_EQ(BitsOf(got[i]), BitsOf(exact)) << "element " << i << " of " << len << " at +" << off
                                                       << ", special at " << special;
            } else {
              ASSERT_NEAR(got[i], exact, 4e-7 * std::fabs(exact) + 1e-45) << i << " of " << len;
            }
          }
          if (GetParam() > 1) {
            ByteWindow ref(len * 4, off, 2);
            AtLevel(1, GetParam(), [&] { tulsThreshold_LTInv_32f(sw.as<float>(), ref.as<float>(), len, level); });
            ASSERT_EQ(std::memcmp(ref.data(), dw.data(), len * 4), 0) << "differs from m7";
          }
        }
      }
    }
  }
}

// Complex inverse against exact values and identical bytes at every vector level.
TEST_P(ComplexThreshold, InverseComplexValues) {
  uint32_t seed = 23;
  for (float level : {0.0f, 1.5f}) {
    for (int len : {1, 2, 3, 4, 5, 7, 9, 16, 21}) {
      std::vector<C> z(len);
      for (C& v : z) v = AtMagnitude(seed, 1.5f);
      ByteWindow sw(len * 8, 4, 1), dw(len * 8, 12, 2);
      std::memcpy(sw.data(), z.data(), len * 8);
      ASSERT_EQ(tulsThreshold_LTInv_32fc(sw.as<C>(), dw.as<C>(), len, level), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        C got;
        std::memcpy(&got, dw.data() + 8 * i, 8);
        const double m = Mag2(z[i]), L = level;
        const double s = L > 0 && m < L * L ? 1.0 / (std::sqrt(m) * L) : 1.0 / m;
        const double tol = 1e-6 * std::sqrt(m) * s;
        ASSERT_NEAR(got.re, z[i].re * s, tol) << i << " of " << len << " " << Str(z[i]);
        ASSERT_NEAR(got.im, -z[i].im * s, tol) << i << " of " << len << " " << Str(z[i]);
      }
      if (GetParam() > 1) {
        ByteWindow ref(len * 8, 12, 2);
        AtLevel(1, GetParam(), [&] { tulsThreshold_LTInv_32fc(sw.as<C>(), ref.as<C>(), len, level); });
        ASSERT_EQ(std::memcmp(ref.data(), dw.data(), len * 8), 0) << "differs from m7";
      }
    }
  }
}

// The caller's control register comes back unchanged: sticky flags preset, divide-by-zero unmasked (no trap),
// and one case with denormals-are-zero, under which a denormal element counts as a zero.
TEST_P(ComplexThreshold, InverseKeepsTheControlRegister) {
  const unsigned saved = _mm_getcsr();
  const float x[9] = {0.0f, -0.0f, 3, 1e-40f, kInf, kNaN, -2, 5, 0.0f};
  float d[9];
  for (unsigned csr : {0x1F80u & ~0x0200u, (0x1F80u & ~0x0200u) | 0x3Fu, 0x1F80u}) {
    for (float level : {0.0f, 2.0f}) {
      _mm_setcsr(csr);
      const StatusCode st = tulsThreshold_LTInv_32f(x, d, 9, level);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(saved);
      EXPECT_EQ(after, csr) << std::hex << csr << " level " << level;
      EXPECT_EQ(st, level == 0.0f ? tulStsInvZero : tulStsNoErr);
      _mm_setcsr(csr);
      C c[3] = {{0, 0}, {1, 2}, {0, -0.0f}};
      const StatusCode sc = tulsThreshold_LTInv_32fc_I(c, 3, level);
      _mm_setcsr(saved);
      EXPECT_EQ(sc, level == 0.0f ? tulStsInvZero : tulStsNoErr);
    }
  }
  const float den[2] = {1e-40f, 4};
  _mm_setcsr(saved | 0x0040u);  // denormals are zero
  const StatusCode st = tulsThreshold_LTInv_32f(den, d, 2, 0.0f);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(after, saved | 0x0040u);
  EXPECT_EQ(st, tulStsInvZero);
  EXPECT_EQ(d[0], kInf);
  EXPECT_NEAR(d[1], 0.25f, 1e-7);
}

QUILLON_AT_EVERY_LEVEL(ComplexThreshold);

}  // namespace
}  // namespace quillon::test
