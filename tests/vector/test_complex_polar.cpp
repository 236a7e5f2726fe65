// Magnitude, phase, Cartesian to polar and polar to Cartesian conversion of single-precision data: special-value
// tables per level, which elements each level computes exactly, accuracy against double references with per-level
// tolerances, lengths and alignments, permitted overlaps and the control-register handling of each level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using C = Complex32f;

// The correctly rounded root of the single-precision sum of squares, separately rounded or fused.
float ExactMagnitude(float re, float im, bool fused) {
  // In the fused form only im * im is rounded before the addition; re * re enters the sum exactly.
  // The roles are not symmetric, so swapping re and im can change the last bit, and a kernel that
  // fuses the other square would no longer match.
  const float s = fused ? std::fma(re, re, im * im) : re * re + im * im;
  // Taking the root in double and then rounding to float gives the same result as a correctly
  // rounded single-precision root, because double carries more than twice the float precision plus
  // two bits. The only other error is the rounding already in s.
  return static_cast<float>(std::sqrt(static_cast<double>(s)));
}
// The double squares neither overflow nor vanish for float inputs, so (1e20, 0) gives 1e20 here,
// while the single-precision sum overflows to infinity. Use it as a reference only where the
// squares stay inside the float range.
double RefMagnitude(float re, float im) { return std::hypot(static_cast<double>(re), static_cast<double>(im)); }

// Largest error in units of the last place of the float result that each level's root may have against the
// double magnitude: exact roots, the one-step estimate, the second-order estimate.
int MagnitudeUlps(int level, bool interleaved) {
  // Level 0 takes the exact root, yet 1 ulp is allowed because the sum under the root was already
  // rounded to float, while the reference comes from double.
  if (level == 0) return 1;
  // l9: the rounded x*y inside the residual and three roundings, over 2 ulps for some estimates within 1.5 2^-12
  if (interleaved) return level == 6 ? 3 : 5;
  // For separate arrays levels 5 and 6 take the exact root as well, so they get the same single
  // ulp; levels 1 to 4 estimate.
  return level >= 5 ? 1 : 5;
}

// Draws 2 * n floats from g, so adding or reordering calls changes the data of the later draws in
// the same test. lo and hi go straight to RandomFloats.
std::vector<C> RandomComplex(std::mt19937& g, int n, int lo = -30, int hi = 30) {
  const auto v = RandomFloats(g, 2 * n, lo, hi);
  std::vector<C> z(n);
  // Copies the floats pairwise as bytes: v[2 * i] becomes z[i].re and v[2 * i + 1] becomes
  // z[i].im. This relies on Complex32f being two adjacent floats with no padding.
  std::memcpy(z.data(), v.data(), sizeof(C) * n);
  return z;
}

class ComplexPolar : public LevelTest {};

TEST_P(ComplexPolar, MagnitudeAndPhaseChecks) {
  C c[2] = {{3, 4}, {1, 1}};
  float a[2] = {3, 1}, b[2] = {4, 1}, d[2] = {7, 7};
  // A null pointer together with a bad length must report the pointer, and the same bad length
  // with good pointers must report the size. The pairs below therefore pin the order of the
  // checks, not just their presence.
  EXPECT_EQ(tulsMagnitude_32fc(nullptr, d, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMagnitude_32fc(c, d, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMagnitude_32f(a, b, nullptr, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsMagnitude_32f(a, b, d, -1), tulStsSizeErr);
  EXPECT_EQ(tulsPhase_32fc(c, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPhase_32fc(c, d, 0), tulStsSizeErr);
  EXPECT_EQ(tulsPhase_32f(nullptr, b, d, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPhase_32f(a, b, d, -5), tulStsSizeErr);
  // No rejected call may touch the destination, which still holds its initial 7s.
  EXPECT_EQ(d[0], 7.0f);
  EXPECT_EQ(d[1], 7.0f);
}

// Special sums give the same magnitude at every level, in the head, a full group or block, and the tail.
TEST_P(ComplexPolar, MagnitudeSpecialValues) {
  struct Case {
    float re, im;
    uint32_t want;  // bits; 0xffffffff: any NaN
  };
  // The square of 1e-20 is about 1e-40, a float denormal with few significant bits. The expected
  // value is therefore the root of that coarse sum, taken from ExactMagnitude, and not 1e-20
  // itself.
  const float sub = 1e-20f;
  // The expected bits follow the single-precision sum, not the true magnitude. (2^-75)^2 is
  // 2^-150, halfway between 0 and the smallest denormal, and rounds to even, giving 0; (2^64)^2 is
  // 2^128 and overflows to infinity. Infinity with NaN gives NaN, unlike std::hypot, which returns
  // infinity. The value 0xffffffff - 1 in the last row is a second marker, meaning close to 5.
  const Case cases[] = {
      {0.0f, 0.0f, 0u},          {-0.0f, 0.0f, 0u},         {0.0f, -0.0f, 0u},          {-0.0f, -0.0f, 0u},
      {0x1p-75f, 0.0f, 0u},      {sub, 0.0f, Bits(ExactMagnitude(sub, 0, false))},      {0x1p64f, 0, 0x7f800000u},
      {1e20f, 1, 0x7f800000u},   {INFINITY, 1, 0x7f800000u}, {-INFINITY, -INFINITY, 0x7f800000u},
      {INFINITY, NAN, 0xffffffffu}, {NAN, 0, 0xffffffffu},   {-3, 4, 0xffffffffu - 1}};
  for (int pos : {0, 3, 8, 17, 31}) {
    for (const Case& c : cases) {
      const int len = 40;
      // The other lanes hold an ordinary value, so the special sum shares its group with elements
      // that need normal treatment.
      std::vector<C> z(len, C{1.5f, -2.25f});
      z[pos + 1 < len ? pos : 0] = C{c.re, c.im};
      std::vector<float> re(len), im(len);
      for (int i = 0; i < len; ++i) {
        re[i] = z[i].re;
        im[i] = z[i].im;
      }
      // Offsets are bytes past an aligned address. They leave 0, 7, 5 and 3 elements before the
      // next 32-byte boundary, so the same pos falls in the head for some offsets and in the body
      // for others: pos 3 is in the head at offset 4 but starts the body at offset 20.
      for (int off : {0, 4, 12, 20}) {
        Guarded<float> a(len, off), b(len, off);
        ASSERT_EQ(tulsMagnitude_32fc(z.data(), a.get(), len), tulStsNoErr);
        ASSERT_EQ(tulsMagnitude_32f(re.data(), im.data(), b.get(), len), tulStsNoErr);
        for (float got : {a.at(pos), b.at(pos)}) {
          if (c.want == 0xffffffffu) {
            EXPECT_TRUE(std::isnan(got)) << c.re << " " << c.im;
          } else if (c.want == 0xfffffffeu) {
            // The (3, 4) row: levels that estimate the root may miss 5 by a few ulps, so only
            // closeness is asked for here.
            EXPECT_LE(UlpDiff(got, 5.0f), 4);
          } else {
            // Comparing bits also rejects a negative zero, which an ordinary float comparison
            // would accept as equal to the +0 in the table.
            EXPECT_EQ(Bits(got), c.want) << c.re << " " << c.im << " pos " << pos << " off " << off;
          }
        }
      }
    }
  }
  // (3, 4) gives exactly 5 where the exact root is taken.
  float re = 3, im = 4, out = 0;
  ASSERT_EQ(tulsMagnitude_32f(&re, &im, &out, 1), tulStsNoErr);
  if (level() == 0 || level() >= 5) {
    EXPECT_EQ(out, 5.0f);
  }
}

TEST_P(ComplexPolar, MagnitudeAccuracyLengthsAndAlignments) {
  std::mt19937 g(11);
  // The lengths sit on and beside multiples of 8 and 16, and 56 and 57 straddle the length at
  // which l9 changes its method for a misaligned destination.
  const int lens[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 31, 40, 56, 57, 64, 100};
  for (int len : lens) {
    const auto z = RandomComplex(g, len);
    std::vector<float> re(len), im(len);
    for (int i = 0; i < len; ++i) {
      re[i] = z[i].re;
      im[i] = z[i].im;
    }
    // Steps of 4 bytes up to 32, then single bytes, so 33 to 35 and 37 to 39 give destinations
    // that are not even aligned to a float.
    for (int off = 0; off < 40; off += (off < 32 ? 4 : 1)) {
      Guarded<float> a(len, off), b(len, off);
      ASSERT_EQ(tulsMagnitude_32fc(z.data(), a.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsMagnitude_32f(re.data(), im.data(), b.get(), len), tulStsNoErr);
      ASSERT_TRUE(a.Intact() && b.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) {
        const float ref = static_cast<float>(RefMagnitude(re[i], im[i]));
        ASSERT_LE(UlpDiff(a.at(i), ref), MagnitudeUlps(level(), true)) << len << " " << off << " " << i;
        ASSERT_LE(UlpDiff(b.at(i), ref), MagnitudeUlps(level(), false)) << len << " " << off << " " << i;
        if (level() == 0) {
          ASSERT_EQ(a.at(i), ExactMagnitude(re[i], im[i], false));
          ASSERT_EQ(b.at(i), ExactMagnitude(re[i], im[i], false));
        }
        // Only the separate-array result is held to the exact root; the interleaved form still
        // estimates at e9 and l9. The sum under the root is fused at l9 alone, and at e9 both
        // squares are rounded.
        if (level() >= 5) {
          ASSERT_EQ(b.at(i), ExactMagnitude(re[i], im[i], level() == 6));
        }
      }
    }
  }
}

// One special sum makes its whole group of 8 (m7..e9) or block of 16 (l9) exact, and the short runs at l9.
TEST_P(ComplexPolar, MagnitudeGroupsHoldingOneSpecialLaneAreExact) {
  if (level() == 0) GTEST_SKIP() << "every root is exact";
  std::mt19937 g(12);
  // 4109 is 513 groups of 8 plus 5, and also 256 blocks of 16 plus 13. The 5 and the 13 used below
  // come from this length and must change with it.
  const int len = 4096 + 13;
  // Offset 0 leaves no elements before the 32-byte boundary, so groups and blocks count from index
  // 0 and the ranges in exactExpected hold.
  Guarded<float> out(len, 0);
  auto z = RandomComplex(g, len, -20, 20);
  z[10] = C{0, 0};      // group [8, 16) at m7..e9, block [0, 16) at l9
  z[len - 3] = C{0, 0};  // the partial last group, or the l9 tail of 13
  ASSERT_EQ(tulsMagnitude_32fc(z.data(), out.get(), len), tulStsNoErr);
  const bool l9 = level() == 6;
  // Tells whether element i must equal the exact root bit for bit. Elements outside these ranges
  // carry no exact expectation, since an estimate may happen to land on the right value.
  auto exactExpected = [&](int i) {
    if (l9) return i < 16 || i >= len - 13;
    return (i >= 8 && i < 16) || i >= len - 5;
  };
  int estimated = 0;
  for (int i = 0; i < len; ++i) {
    // At l9 the full blocks round both squares separately, and only the tail of 13 uses the fused
    // sum, so the reference has to switch form at len - 13.
    const bool fused = l9 && i >= len - 13;
    const float exact = ExactMagnitude(z[i].re, z[i].im, fused);
    if (exactExpected(i)) {
      EXPECT_EQ(out.at(i), exact) << i;
    } else if (out.at(i) != exact) {
      ++estimated;
    }
  }
  EXPECT_GT(estimated, 0) << "the estimate is used for ordinary groups";
}

// l9 with a destination one byte past a 32-byte boundary: each element by itself with the exact root of its fused
// sum below 16 and above 56 elements, the one-step estimate in blocks from 16 to 56.
TEST_P(ComplexPolar, MagnitudeMisalignedDestinationAtL9) {
  if (level() != 6) GTEST_SKIP() << "the l9 kernel's own road";
  std::mt19937 g(16);
  // The four lengths stand on both sides of each limit: 15 and 57 go element by element, 16 and 56
  // go in blocks.
  for (int len : {15, 16, 56, 57}) {
    const auto z = RandomComplex(g, len, -20, 20);
    Guarded<float> out(len, 1);
    ASSERT_EQ(tulsMagnitude_32fc(z.data(), out.get(), len), tulStsNoErr);
    ASSERT_TRUE(out.Intact());
    int estimated = 0;
    for (int i = 0; i < len; ++i) {
      const float exact = ExactMagnitude(z[i].re, z[i].im, true);
      if (len == 15 || len == 57) {
        EXPECT_EQ(out.at(i), exact) << len << " " << i;
      }
      // Counts elements that differ from the exact root. The count is required to be positive only
      // at 56, since nothing rules out 16 estimates all matching by chance.
      estimated += out.at(i) != exact;
      // The reference is itself a rounded root of a rounded sum, unlike the double magnitude
      // against which MagnitudeUlps allows 3.
      EXPECT_LE(UlpDiff(out.at(i), exact), 4);
    }
    if (len == 56) {
      EXPECT_GT(estimated, 0);
    }
  }
}

TEST_P(ComplexPolar, MagnitudeKeepsTheCallersInvalidFlagAtL9) {
  if (level() != 6) GTEST_SKIP() << "only the l9 interleaved kernel guards the register";
  std::vector<C> z(64, C{1, 2});
  z[5] = C{0, 0};
  z[40] = C{0, 0};
  std::vector<float> out(64);
  // Run once with the invalid flag clear and once with it already set: the call may neither add
  // the flag nor lose the caller's.
  for (uint32_t pre : {0u, kInvalidFlag}) {
    // Invalid-operation exception unmasked: the guard masks it for the call.
    const uint32_t csr = (kCsrDefault & ~0x80u) | 0x6000u | pre;
    const uint32_t after = WithCsr(csr, [&] { tulsMagnitude_32fc(z.data(), out.data(), 64); });
    // The low six bits are the sticky exception flags; everything above them is control state,
    // such as exception masks and rounding, and must come back exactly as it was passed in.
    EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu);
    // Only the invalid and divide-by-zero flags are checked; other flags, such as inexact, may
    // change.
    EXPECT_EQ(after & (kInvalidFlag | kDivZeroFlag), pre);
    EXPECT_EQ(Bits(out[5]), 0u);
  }
}

// ---- phase ---------------------------------------------------------------------------------------------------
constexpr uint32_t kPi = 0x40490FDBu, kHalfPi = 0x3FC90FDBu, kQuarterPi = 0x3F490FDBu, k3QuarterPi = 0x4016CBE4u;
// kNeg is the sign bit, ORed into an angle to negate it: kPi | kNeg is 0xC0490FDB, or -pi. kAnyNaN
// is a marker in the gen column and is tested with isnan, never compared as bits.
constexpr uint32_t kNeg = 0x80000000u, kAnyNaN = 0xffffffffu;

// Two expected columns are needed because the levels disagree on some inputs: for (INFINITY, -1)
// the vector levels return +0 and mx returns -0, and only the vector levels promise a particular
// NaN.
struct PhaseCase {
  float x, y;
  uint32_t vec, gen;  // expected bits at m7..l9 and at mx
};
// The distinct payloads show which operand's NaN came through. The vector levels keep the payload
// but drop the sign, so 0xffc05678 is expected back as 0x7fc05678.
const float kNaN = F(0x7fc01234u), kNegNaN = F(0xffc05678u);
// All four zero pairs give +0, so std::atan2 cannot stand in for this table: for (-0, 0) it would
// return pi. Elsewhere a signed zero in the imaginary part still counts, as (-1, -0) gives -pi.
const PhaseCase kPhaseCases[] = {
    {0.0f, 0.0f, 0u, 0u},
    {-0.0f, 0.0f, 0u, 0u},
    {0.0f, -0.0f, 0u, 0u},
    {-0.0f, -0.0f, 0u, 0u},
    {-1.0f, 0.0f, kPi, kPi},
    {-1.0f, -0.0f, kPi | kNeg, kPi | kNeg},
    {1.0f, -0.0f, kNeg, kNeg},
    {INFINITY, -1.0f, 0u, kNeg},
    {INFINITY, 7.0f, 0u, 0u},
    {-INFINITY, INFINITY, k3QuarterPi, k3QuarterPi},
    {-INFINITY, -INFINITY, k3QuarterPi | kNeg, k3QuarterPi | kNeg},
    {INFINITY, -INFINITY, kQuarterPi | kNeg, kQuarterPi | kNeg},
    {INFINITY, INFINITY, kQuarterPi, kQuarterPi},
    {-INFINITY, 2.0f, kPi, kPi},
    {-INFINITY, -0.0f, kPi | kNeg, kPi | kNeg},
    {0.0f, 5.0f, kHalfPi, kHalfPi},
    {-0.0f, -5.0f, kHalfPi | kNeg, kHalfPi | kNeg},
    {3.0f, -INFINITY, kHalfPi | kNeg, kHalfPi | kNeg},
    {-3.0f, INFINITY, kHalfPi, kHalfPi},
    {kNegNaN, 1.0f, 0x7fc05678u, kAnyNaN},
    {kNaN, INFINITY, 0x7fc01234u, kAnyNaN},
    {0.0f, kNegNaN, 0x7fc05678u, kAnyNaN},
    {-INFINITY, kNegNaN, 0x7fc05678u, kAnyNaN},
    {2.0f, kNaN, 0x7fc01234u, kAnyNaN},
};

TEST_P(ComplexPolar, PhaseSpecialValueTable) {
  const int n = sizeof kPhaseCases / sizeof kPhaseCases[0];
  // Each case in a vector body among ordinary elements, and each case in the tail.
  for (int shift : {0, 5}) {
    // Row k sits at index shift + k, so the second round moves each row five lanes along and must
    // still yield the same bits.
    const int len = n + shift;
    std::vector<float> re(len, 1.0f), im(len, 1.0f), out(len), outC(len);
    std::vector<C> z(len, C{1, 1});
    for (int k = 0; k < n; ++k) {
      re[shift + k] = z[shift + k].re = kPhaseCases[k].x;
      im[shift + k] = z[shift + k].im = kPhaseCases[k].y;
    }
    ASSERT_EQ(tulsPhase_32f(re.data(), im.data(), out.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsPhase_32fc(z.data(), outC.data(), len), tulStsNoErr);
    for (int k = 0; k < n; ++k) {
      const uint32_t want = level() == 0 ? kPhaseCases[k].gen : kPhaseCases[k].vec;
      for (float got : {out[shift + k], outC[shift + k]}) {
        if (want == kAnyNaN) {
          EXPECT_TRUE(std::isnan(got)) << k;
        } else {
          EXPECT_EQ(Bits(got), want) << "case " << k << " (" << kPhaseCases[k].x << ", " << kPhaseCases[k].y << ")";
        }
      }
    }
    // The ordinary (1, 1) elements ahead of the table must stay at pi/4 even though they sit
    // beside special lanes. With shift 0 there are none to check.
    for (int i = 0; i < shift; ++i) EXPECT_LE(UlpDiff(out[i], F(kQuarterPi)), 2);
  }
}

TEST_P(ComplexPolar, PhaseGroupsWithZeroAndInfiniteRealParts) {
  // Zero, infinite, ordinary and very large real parts all share one call of eight, so the
  // handling of one lane must not spoil the others.
  const float re[] = {0, INFINITY, 1, -1, 1e37f, 1e37f, 3, 3};
  const float im[] = {1, 1, 1, 1, 1e37f, 1, 4, -4};
  float out[8];
  ASSERT_EQ(tulsPhase_32f(re, im, out, 8), tulStsNoErr);
  EXPECT_EQ(Bits(out[0]), kHalfPi);
  EXPECT_EQ(Bits(out[1]), 0u);
  EXPECT_NEAR(out[2], M_PI / 4, 2e-7);
  EXPECT_NEAR(out[3], 3 * M_PI / 4, 4e-7);
  EXPECT_NEAR(out[4], M_PI / 4, 2e-7);  // the true-division road
  // The tolerance is about nine units in the last place at 1e-37, so a quotient flushed to zero
  // fails.
  EXPECT_NEAR(out[5], 1e-37, 1e-43);
  EXPECT_NEAR(out[6], std::atan2(4.0, 3.0), 3e-7);
  EXPECT_NEAR(out[7], -std::atan2(4.0, 3.0), 3e-7);
}

TEST_P(ComplexPolar, PhaseAccuracyAndShortVectors) {
  std::mt19937 g(13);
  const int len = 2000;
  auto z = RandomComplex(g, len, -40, 40);
  std::vector<float> re(len), im(len), out(len), outC(len);
  for (int i = 0; i < len; ++i) {
    re[i] = z[i].re;
    im[i] = z[i].im;
  }
  ASSERT_EQ(tulsPhase_32f(re.data(), im.data(), out.data(), len), tulStsNoErr);
  ASSERT_EQ(tulsPhase_32fc(z.data(), outC.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) {
    const double ref = std::atan2(static_cast<double>(im[i]), static_cast<double>(re[i]));
    if (level() == 0) {
      // Level 0 must equal the double arctangent rounded to float, with no tolerance at all.
      ASSERT_EQ(out[i], static_cast<float>(ref)) << i;
    } else {
      // The bound is absolute. Near pi it is under two ulps, but for a very small angle it says
      // little about the relative error.
      ASSERT_NEAR(out[i], ref, 4e-7) << re[i] << " " << im[i];
    }
    // Unlike magnitude, phase must give identical bits for the separate and the interleaved form.
    ASSERT_EQ(Bits(out[i]), Bits(outC[i])) << i;
  }
  // Lengths 1 to 9 at any start give the values of the same elements inside the long vector.
  for (int n = 1; n <= 9; ++n) {
    for (int start : {0, 1, 2, 3, 7}) {
      std::vector<float> part(n);
      ASSERT_EQ(tulsPhase_32f(re.data() + start * 4, im.data() + start * 4, part.data(), n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(part[i]), Bits(out[start * 4 + i])) << n << " " << start;
      // The interleaved run starts one element later than the split one, so the same values fall
      // in different lanes. Equal bits show that neither the position nor the length of the call
      // affects these results.
      ASSERT_EQ(tulsPhase_32fc(z.data() + start * 4 + 1, part.data(), n), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(part[i]), Bits(out[start * 4 + 1 + i])) << n << " " << start;
    }
  }
  // The destination may be either source array, or the interleaved source itself.
  std::vector<float> a = re, b = im;
  // Each call overwrites one copy and reads the other source from the original array, so the two
  // overlaps are tested independently.
  ASSERT_EQ(tulsPhase_32f(a.data(), im.data(), a.data(), len), tulStsNoErr);
  ASSERT_EQ(tulsPhase_32f(re.data(), b.data(), b.data(), len), tulStsNoErr);
  EXPECT_EQ(a, out);
  EXPECT_EQ(b, out);
  std::vector<C> zz = z;
  // Result i lands on float i, while its source pair lies at floats 2 * i and 2 * i + 1. Going
  // upwards, a write never reaches a pair that is still unread, provided a group is loaded before
  // it is stored.
  ASSERT_EQ(tulsPhase_32fc(zz.data(), reinterpret_cast<float*>(zz.data()), len), tulStsNoErr);
  // Only the first len floats, the front half of zz, hold phases.
  EXPECT_EQ(std::memcmp(zz.data(), out.data(), sizeof(float) * len), 0);
}

TEST_P(ComplexPolar, PhaseClearsInvalidAndUnderflowFlagsAtVectorLevels) {
  std::vector<float> re(11, 1.0f), im(11, 2.0f), out(11);
  re[4] = 0.0f;
  re[9] = INFINITY;
  const uint32_t after = WithCsr(kCsrDefault | 0x6000u | kInvalidFlag | 0x10u | kDivZeroFlag,
                                 [&] { tulsPhase_32f(re.data(), im.data(), out.data(), 11); });
  // Control bits, including the non-default rounding field set above, must be restored at every
  // level.
  EXPECT_EQ(after & ~0x3Fu, (kCsrDefault | 0x6000u) & ~0x3Fu);
  // The divide-by-zero flag set before the call survives at each level; only invalid and underflow
  // are wiped by the vector levels, even though the caller had set them.
  EXPECT_NE(after & kDivZeroFlag, 0u);
  if (level() != 0) {
    EXPECT_EQ(after & (kInvalidFlag | 0x10u), 0u);
  } else {
    EXPECT_NE(after & kInvalidFlag, 0u);
  }
}

// ---- Cartesian to polar ----------------------------------------------------------------------------------------
TEST_P(ComplexPolar, CartToPolarStatusesAndWrites) {
  std::mt19937 g(14);
  const auto z = RandomComplex(g, 8);
  std::vector<float> re(8), im(8);
  for (int i = 0; i < 8; ++i) {
    re[i] = z[i].re;
    im[i] = z[i].im;
  }
  std::vector<float> wantM(8), wantP(8), wantMC(8), wantPC(8);
  // The expected values come from the separate magnitude and phase calls at the same level, so the
  // combined call is held to equal values and not to a tolerance. The interleaved form gets its
  // own set because its magnitudes may differ from the split ones.
  ASSERT_EQ(tulsMagnitude_32f(re.data(), im.data(), wantM.data(), 8), tulStsNoErr);
  ASSERT_EQ(tulsPhase_32f(re.data(), im.data(), wantP.data(), 8), tulStsNoErr);
  ASSERT_EQ(tulsMagnitude_32fc(z.data(), wantMC.data(), 8), tulStsNoErr);
  ASSERT_EQ(tulsPhase_32fc(z.data(), wantPC.data(), 8), tulStsNoErr);
  // -9 can be neither a magnitude, which is not negative, nor a phase, which lies within pi of
  // zero, so an unwritten element cannot pass for a result.
  const std::vector<float> untouched(8, -9.0f);
  std::vector<float> m = untouched, p = untouched;
  auto reset = [&] { m = p = untouched; };
  ASSERT_EQ(tulsCartToPolar_32f(re.data(), im.data(), m.data(), p.data(), 8), tulStsNoErr);
  EXPECT_EQ(m, wantM);
  EXPECT_EQ(p, wantP);
  reset();
  ASSERT_EQ(tulsCartToPolar_32fc(z.data(), m.data(), p.data(), 8), tulStsNoErr);
  EXPECT_EQ(m, wantMC);
  EXPECT_EQ(p, wantPC);
  // Null phase destination: magnitudes written, -8; null magnitude destination: phases written, -8.
  reset();
  // An error status here does not mean that nothing was written, so a caller must not assume that
  // the valid destination is unchanged.
  EXPECT_EQ(tulsCartToPolar_32f(re.data(), im.data(), m.data(), nullptr, 8), tulStsNullPtrErr);
  EXPECT_EQ(m, wantM);
  EXPECT_EQ(tulsCartToPolar_32fc(z.data(), nullptr, p.data(), 8), tulStsNullPtrErr);
  EXPECT_EQ(p, wantPC);
  reset();
  // With length 0 the null phase pointer gives a size error, while the null magnitude pointer in
  // the next call gives a pointer error. In both cases the status is the one the magnitude half
  // would report by itself.
  EXPECT_EQ(tulsCartToPolar_32f(re.data(), im.data(), m.data(), nullptr, 0), tulStsSizeErr);
  EXPECT_EQ(tulsCartToPolar_32fc(z.data(), nullptr, p.data(), 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsCartToPolar_32f(nullptr, im.data(), m.data(), p.data(), 8), tulStsNullPtrErr);
  EXPECT_EQ(tulsCartToPolar_32fc(z.data(), m.data(), p.data(), -1), tulStsSizeErr);
  EXPECT_EQ(m, untouched);
  EXPECT_EQ(p, untouched);
}

// ---- polar to Cartesian ----------------------------------------------------------------------------------------
struct Polar {
  // re and im hold the output of the split form, z that of the interleaved form for the same
  // input.
  std::vector<float> re, im;
  std::vector<C> z;
};
// Runs both forms on one input and requires equal bits, so callers need to examine only re and im.
// The length comes from mag, and ph must be at least as long. EXPECT is used because the fatal
// ASSERT macros need a function returning void.
Polar ToCart(const std::vector<float>& mag, const std::vector<float>& ph) {
  const int n = static_cast<int>(mag.size());
  Polar r{std::vector<float>(n), std::vector<float>(n), std::vector<C>(n)};
  EXPECT_EQ(tulsPolarToCart_32f(mag.data(), ph.data(), r.re.data(), r.im.data(), n), tulStsNoErr);
  EXPECT_EQ(tulsPolarToCart_32fc(mag.data(), ph.data(), r.z.data(), n), tulStsNoErr);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(Bits(r.re[i]), Bits(r.z[i].re)) << i;
    EXPECT_EQ(Bits(r.im[i]), Bits(r.z[i].im)) << i;
  }
  return r;
}

TEST_P(ComplexPolar, PolarToCartChecks) {
  float m[1] = {1}, p[1] = {0}, re[1] = {5}, im[1] = {5};
  C z[1] = {{5, 5}};
  EXPECT_EQ(tulsPolarToCart_32f(m, p, re, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPolarToCart_32f(m, p, re, im, 0), tulStsSizeErr);
  EXPECT_EQ(tulsPolarToCart_32fc(nullptr, p, z, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsPolarToCart_32fc(m, p, z, -1), tulStsSizeErr);
  EXPECT_EQ(re[0], 5.0f);
  EXPECT_EQ(z[0].im, 5.0f);
}

TEST_P(ComplexPolar, PolarToCartWorkedExamples) {
  // Pairs, so that level 0 runs its polynomial (a lone element goes to sinf and cosf).
  const Polar a = ToCart({1, 1}, {0, 0});
  // 0x3F7FFFFF is 1 - 2^-24, the float just below 1: the vector levels do not return exactly 1 for
  // the cosine of 0.
  EXPECT_EQ(Bits(a.re[0]), level() == 0 ? 0x3F800000u : 0x3F7FFFFFu);
  EXPECT_EQ(Bits(a.im[0]), 0u);
  const Polar b = ToCart({1, 1}, {1.5707964f, 1.5707964f});
  // The float 1.5707964 lies about 4.37e-8 above pi/2, so its true cosine is about -4.37e-8. Level
  // 0 returns that, while the vector levels return the same size with the opposite sign.
  EXPECT_NEAR(b.re[0], level() == 0 ? -4.37e-8 : 4.37e-8, 0.01e-8);
  EXPECT_EQ(b.im[0], level() == 0 ? 1.0f : F(0x3F7FFFFFu));
  const Polar c = ToCart({1, 1}, {3.1415927f, 3.1415927f});
  EXPECT_EQ(c.re[0], -1.0f);
  // The float nearest pi is about 8.74e-8 too large, so a small negative sine is the right answer
  // here, not a zero.
  EXPECT_NEAR(c.im[0], -8.74e-8, 0.01e-8);
  const Polar d = ToCart({1, 0, 2}, {NAN, 12.5f, -0.0f});
  EXPECT_TRUE(std::isnan(d.re[0]) && std::isnan(d.im[0]));
  // The sign of a zero product follows the trigonometric factor: sin(12.5) is about -0.066, so 0
  // times it may be -0. The absolute value accepts both zeros.
  EXPECT_EQ(std::fabs(d.re[1]), 0.0f);
  EXPECT_EQ(std::fabs(d.im[1]), 0.0f);
  EXPECT_NEAR(d.re[2], 2.0f, 3e-7);
}

TEST_P(ComplexPolar, PolarToCartAccuracyPositionsAndAlignments) {
  std::mt19937 g(15);
  // Magnitudes may be negative; the result is then simply the product with the cosine and sine, as
  // the reference below computes it.
  std::uniform_real_distribution<float> ph(-100.0f, 100.0f), mg(-4.0f, 4.0f);
  const int len = 1001;  // odd: level 0 sends the last element to sinf and cosf
  std::vector<float> mag(len), phase(len);
  for (int i = 0; i < len; ++i) {
    mag[i] = mg(g);
    // The first 100 phases stay within about 3.33 of zero, roughly half a turn each way; the rest
    // reach 100, about 16 turns, and exercise the argument reduction.
    phase[i] = i < 100 ? ph(g) / 30 : ph(g);
  }
  const Polar r = ToCart(mag, phase);
  const double tol = level() == 0 ? 1e-7 : 3e-7;
  for (int i = 0; i < len; ++i) {
    const double m = mag[i], p = phase[i];
    // The bound scales with the magnitude and not with the component, in total 2e-7 * |m| at level
    // 0 and 4e-7 * |m| elsewhere. Where the cosine is near zero, the component's own relative
    // error may be much larger.
    ASSERT_NEAR(r.re[i], m * std::cos(p), tol * std::fabs(m) + 1e-7 * std::fabs(m)) << p;
    ASSERT_NEAR(r.im[i], m * std::sin(p), tol * std::fabs(m) + 1e-7 * std::fabs(m)) << p;
  }
  if (level() == 0) {
    EXPECT_EQ(r.re[len - 1], std::cos(phase[len - 1]) * mag[len - 1]);
    EXPECT_EQ(r.im[len - 1], std::sin(phase[len - 1]) * mag[len - 1]);
  }
  // Lengths 1 to 9 at every alignment give the same bits (at level 0 except a lone last element).
  for (int n = 1; n <= 9; ++n) {
    for (int off : {0, 4, 8, 12, 1}) {
      // im starts 4 bytes further on than re, so the two destinations differ in alignment within
      // one call.
      Guarded<float> re(n, off), im(n, off + 4);
      Guarded<C> z(n, off);
      const int start = 2 * n;  // even: the same pairs as in the long vector
      ASSERT_EQ(tulsPolarToCart_32f(mag.data() + start, phase.data() + start, re.get(), im.get(), n), tulStsNoErr);
      ASSERT_EQ(tulsPolarToCart_32fc(mag.data() + start, phase.data() + start, z.get(), n), tulStsNoErr);
      ASSERT_TRUE(re.Intact() && im.Intact() && z.Intact());
      for (int i = 0; i < n; ++i) {
        // For n = 5 this skips i = 4: alone at the end of the short call it takes the library
        // functions, while in the long vector it was half of a pair.
        if (level() == 0 && i == n - 1 && n % 2 == 1) continue;
        ASSERT_EQ(Bits(re.at(i)), Bits(r.re[start + i])) << n << " " << off << " " << i;
        ASSERT_EQ(Bits(im.at(i)), Bits(r.im[start + i])) << n << " " << off << " " << i;
        ASSERT_EQ(Bits(z.at(i).re), Bits(r.re[start + i]));
        ASSERT_EQ(Bits(z.at(i).im), Bits(r.im[start + i]));
      }
    }
  }
}

TEST_P(ComplexPolar, PolarToCartClearsDenormalAndUnderflowFlagsAtVectorLevels) {
  if (level() == 0) GTEST_SKIP() << "level 0 leaves the flags of its arithmetic";
  std::vector<float> mag(6, 1e-30f), phase(6, 0.5f), re(6), im(6);
  phase[2] = NAN;
  // Flags set before the call: denormal and underflow are cleared, the others kept; flags the call raises (the
  // NaN's invalid conversion, the underflow of tiny products) are discarded.
  uint32_t after = WithCsr(kCsrDefault | 0x6000u | 0x12u | kDivZeroFlag,
                           [&] { tulsPolarToCart_32f(mag.data(), phase.data(), re.data(), im.data(), 6); });
  // The whole word is compared, so an inexact flag left behind by the rounded products would fail
  // the test too.
  EXPECT_EQ(after, (kCsrDefault | 0x6000u | kDivZeroFlag));
  after = WithCsr(kCsrDefault, [&] { tulsPolarToCart_32f(mag.data(), phase.data(), re.data(), im.data(), 6); });
  EXPECT_EQ(after, kCsrDefault);
}

QUILLON_AT_EVERY_LEVEL(ComplexPolar);

}  // namespace
}  // namespace quillon::test
