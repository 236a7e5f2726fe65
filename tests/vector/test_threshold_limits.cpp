// The limits the thresholding reference states, held at every level: the complex replacements judge an element as
// mx's double-precision squares do but where its magnitude lies within 2^-23 relative of the level (the squares
// that leave the float range included); the real inverse threshold gives each element the estimate's reciprocal or
// the correctly rounded one, the latter in place of the estimate only near a zero, subnormal, infinite or NaN
// element, the same bits at every address for data without them, and 0 or the correctly rounded value for a
// reciprocal below the smallest normal float; the groups of the real forms, which of them are divided exactly at
// each kind of level, element by element at every address; the complex inverse gives zero parts for an element
// whose float square lies above about 2^126. The worked examples with the data and addresses the reference gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/estimates.h"
#include "support/levels.h"
#include "support/placed.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using C = Complex32f;
constexpr int kMx = 0;
const float kNaN = std::nanf("");
const float kInf = INFINITY;

bool Same(C a, C b) { return Bits(a.re) == Bits(b.re) && Bits(a.im) == Bits(b.im); }

using ThresholdLimits = LevelTest;

// ---------------------------------------------------------------------------------------------- replacement
// Elements at magnitudes within a few 2^-23 of the level, and far from it, over levels whose squares are normal,
// subnormal or zero, or overflow in float; every form, out of place and in place.
TEST_P(ThresholdLimits, ReplacementJudgedAsMxButNearTheLevel) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> phase(-3.14159, 3.14159), near(-4, 4);
  const float levels[] = {1.0f, 3.7f, 1e-19f, 1e-21f, 1e-30f, 1e-44f, 1e18f, 1.5e19f, 2e19f, 1e20f, 3e38f};
  const C value{-7.0f, 9.0f};
  int nearCount = 0;
  for (float lev : levels)
    for (bool greater : {false, true})
      for (bool inPlace : {false, true}) {
        const int n = 301;
        std::vector<C> z(n);
        for (int i = 0; i < n; ++i) {
          // A magnitude r = level (1 + k 2^-24) for small k, or a factor away; parts by a random phase.
          const double r = i % 3 == 0 ? lev * std::exp2(near(rng)) : lev * (1 + std::round(near(rng) * 4) * 0x1p-24);
          const double ph = i % 5 == 0 ? 0.0 : phase(rng);
          z[i] = {static_cast<float>(r * std::cos(ph)), static_cast<float>(r * std::sin(ph))};
        }
        z[0] = {0.0f, 0.0f};
        std::vector<C> out(z);
        const StatusCode st = inPlace ? (greater ? tulsThreshold_GTVal_32fc_I(out.data(), n, lev, value)
                                                 : tulsThreshold_LTVal_32fc_I(out.data(), n, lev, value))
                                      : (greater ? tulsThreshold_GTVal_32fc(z.data(), out.data(), n, lev, value)
                                                 : tulsThreshold_LTVal_32fc(z.data(), out.data(), n, lev, value));
        ASSERT_EQ(st, tulStsNoErr);
        const double l2 = static_cast<double>(lev) * lev;  // exact
        for (int i = 0; i < n; ++i) {
          const double m = static_cast<double>(z[i].re) * z[i].re + static_cast<double>(z[i].im) * z[i].im;
          const bool mxReplaces = greater ? m > l2 : m < l2;
          const bool replaced = Same(out[i], value);
          ASSERT_TRUE(replaced || Same(out[i], z[i])) << i;
          if (replaced == mxReplaces) continue;
          ASSERT_NE(level(), kMx) << "level " << lev << " element " << i;
          const long double mag = std::hypot(static_cast<long double>(z[i].re), static_cast<long double>(z[i].im));
          ++nearCount;
          EXPECT_LE(std::fabs(mag - lev), 0x1p-23 * lev)
              << (greater ? "GTVal" : "LTVal") << " level " << lev << " (" << z[i].re << ", " << z[i].im << ")";
        }
      }
  if (level() != kMx) RecordProperty("judgedOtherwiseNearTheLevel", nearCount);
  // The reference's examples.
  C d[1];
  const C zero[1] = {{0, 0}}, far[1] = {{2e20f, 0}};
  ASSERT_EQ(tulsThreshold_LTVal_32fc(zero, d, 1, 1e-30f, value), tulStsNoErr);
  EXPECT_TRUE(Same(d[0], value));
  ASSERT_EQ(tulsThreshold_GTVal_32fc(far, d, 1, 1e20f, value), tulStsNoErr);
  EXPECT_TRUE(Same(d[0], value));
}

// -------------------------------------------------------------------------------------------- real inverse
bool Special(float x) { return !(std::fabs(x) >= FLT_MIN && std::fabs(x) <= FLT_MAX); }  // zero, subnormal, inf, NaN

// The divisor of an element: raised to the level's magnitude with the element's sign bit (a NaN too).
float Divisor(float x, float lev) {
  if (lev == 0.0f) return x;
  return std::copysign(std::fabs(x) > lev ? std::fabs(x) : lev, x);
}

// The estimate's reciprocal with one refinement, from the running processor's instruction.
float Estimate(float d) {
  const float e = RcpEstimate(d);
  return e == 0.0f ? e : e * (2.0f - d * e);
}

// mx: the element compared with the level (as numbers: -0 and NaN take +1/lev and -1/lev), divided exactly.
float MxInverse(float x, float lev) {
  if (lev == 0.0f) return x == 0.0f ? kInf : 1.0f / x;
  if (static_cast<double>(std::fabs(x)) > static_cast<double>(lev)) return 1.0f / x;
  return x >= 0.0f ? 1.0f / lev : 0.0f - 1.0f / lev;
}

std::vector<float> InverseData(int n, bool specials, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.25f, 9.0f);
  const float sp[] = {0.0f, -0.0f, kNaN, -kInf, kInf, 1e-40f, -3e-42f, 0x1p127f, -0x1p126f * 1.5f, 3e38f};
  std::vector<float> x(n);
  for (float& v : x) {
    v = (rng() & 1 ? 1 : -1) * u(rng) * std::exp2(static_cast<float>(static_cast<int>(rng() % 60) - 30));
    if (rng() % 8 == 0) v = std::copysign(0x1p126f * (1 + u(rng) / 9.5f) * (rng() % 2 ? 1.0f : 1.99f), v);  // > 2^126
    if (specials && rng() % 7 == 0) v = sp[rng() % 10];
  }
  return x;
}

TEST_P(ThresholdLimits, RealInverseTakesTheEstimateOrTheExactQuotient) {
  std::mt19937 rng(44);
  const std::vector<int> offsets = SweepOffsets(16);  // element steps within 64 bytes: 4 * offset
  for (float lev : {0.0f, 0.75f, 1e-40f, 1e-20f})
    for (bool specials : {false, true})
      for (int n : {1, 2, 3, 5, 8, 9, 15, 16, 17, 31, 40, 67}) {
        const std::vector<float> x = InverseData(n, specials, rng);
        bool plain = true;  // no zero, subnormal, infinite or NaN element or divisor
        for (float v : x) plain = plain && !Special(v) && !Special(Divisor(v, lev));
        std::vector<uint32_t> first;
        for (int so : offsets)
          for (int dof : offsets) {
            if (so != 0 && dof != 0 && so != dof) continue;  // sources moved, destination moved, both
            const Placed<float> src(x, 4 * so);
            std::vector<float> zero(n, 0.0f);
            const Placed<float> dst(zero, 4 * dof);
            float* d = const_cast<float*>(dst.get());
            tulsThreshold_LTInv_32f(src.get(), d, n, lev);
            std::vector<uint32_t> bits(n);
            for (int i = 0; i < n; ++i) bits[i] = Bits(d[i]);
            const std::string where = "level " + std::to_string(lev) + " n=" + std::to_string(n) + " src +" +
                                      std::to_string(4 * so) + " dst +" + std::to_string(4 * dof);
            for (int i = 0; i < n; ++i) {
              const float got = d[i];
              if (level() == kMx) {
                ASSERT_EQ(Bits(got), Bits(MxInverse(x[i], lev))) << where << " element " << i;
                continue;
              }
              const float div = Divisor(x[i], lev);
              const float est = Estimate(div), exact = 1.0f / div;
              const bool isEst = Bits(got) == Bits(est), isExact = Bits(got) == Bits(exact);
              const bool bothNaN = std::isnan(got) && (std::isnan(est) || std::isnan(exact));
              ASSERT_TRUE(isEst || isExact || bothNaN) << where << " element " << i << " (" << x[i] << "): " << got
                                                       << ", estimate " << est << ", exact " << exact;
              if (!isEst && !bothNaN) {
                // Exact in place of the estimate: a zero, subnormal, infinite or NaN element, or one raised to a
                // subnormal level, within its group of up to eight.
                bool near = false;
                for (int j = std::max(0, i - 7); j <= std::min(n - 1, i + 7); ++j)
                  near = near || Special(x[j]) || Special(Divisor(x[j], lev));
                EXPECT_TRUE(near) << where << " element " << i << " divided exactly with no special neighbour";
              }
              if (std::isnormal(est) && std::isnormal(exact)) {  // the estimate's steps: within 2^-21 relative
                EXPECT_LE(std::fabs(est - exact), 0x1p-21f * std::fabs(exact)) << where << " element " << i;
              }
              if (std::fabs(div) > 0x1p126f && std::fabs(div) <= FLT_MAX) {
                EXPECT_TRUE(isExact || Bits(got) == Bits(std::copysign(0.0f, div))) << where << " element " << i;
              }
            }
            if (plain) {  // the same bits at every address
              if (first.empty()) first = bits;
              EXPECT_EQ(bits, first) << where;
            }
          }
      }
  // The reference's example: a destination on a 16-byte boundary, level 0.
  const bool mx = level() == kMx;
  const std::vector<float> withZero = {0x1p127f, 0.0f}, withOne = {0x1p127f, 1.0f};
  std::vector<float> out(2);
  const Placed<float> a(withZero, 0), b(withOne, 0), o(out, 16);
  float* d = const_cast<float*>(o.get());
  EXPECT_EQ(tulsThreshold_LTInv_32f(a.get(), d, 2, 0.0f), tulStsInvZero);
  EXPECT_EQ(d[0], 0x1p-127f);
  EXPECT_EQ(d[1], kInf);
  EXPECT_EQ(tulsThreshold_LTInv_32f(b.get(), d, 2, 0.0f), tulStsNoErr);
  EXPECT_EQ(d[0], mx ? 0x1p-127f : 0.0f);
}

// The groups of the real forms at m7 to l9, from the destination's address: one element when it has bit 2 set, two
// when the next address has bit 3 set and two remain, groups of eight, then four, two and one. Each element gets
// the reciprocal of its divisor: exactly, where its group is divided exactly (at a zero level a group holding a
// zero, subnormal, infinite or NaN element; at another level one holding a subnormal divisor, or a group of eight
// holding an infinite or NaN divisor), else from the running processor's estimate refined once.
std::vector<float> InverseWalk(const std::vector<float>& x, float lev, uintptr_t dst) {
  const int n = static_cast<int>(x.size());
  std::vector<float> r(n);
  auto exponent = [](float v) { return Bits(v) & 0x7F800000u; };
  auto group = [&](int s, int k) {
    bool exact = false;
    for (int i = s; i < s + k; ++i) {
      const float d = Divisor(x[i], lev);
      if (lev == 0.0f) exact = exact || exponent(d) == 0 || exponent(d) == 0x7F800000u;
      else exact = exact || exponent(d) == 0 || (k == 8 && exponent(d) == 0x7F800000u);
    }
    for (int i = s; i < s + k; ++i) r[i] = exact ? 1.0f / Divisor(x[i], lev) : Estimate(Divisor(x[i], lev));
  };
  int i = 0;
  if ((dst & 4) != 0) group(i++, 1);
  if (n - i >= 2 && ((dst + 4 * i) & 8) != 0) group(i, 2), i += 2;
  for (; n - i >= 8; i += 8) group(i, 8);
  if (n - i >= 4) group(i, 4), i += 4;
  if (n - i >= 2) group(i, 2), i += 2;
  if (n - i >= 1) group(i, 1);
  return r;
}

// Every kind of element the rule names (and the smallest normal, 2^126-class and largest floats beside them) at
// every position of a vector whose other elements are ordinary, over zero, normal, subnormal, infinite and NaN
// levels, with the destination (and the source, and both) at every 4-byte offset within 64 bytes, out of place
// and in place: every reciprocal as the walk gives it, to the bit (NaN for NaN), and the warning exactly where a
// zero element meets a zero level.
TEST_P(ThresholdLimits, RealInverseGroupsFollowTheDestinationsAddress) {
  const float kinds[] = {0.0f, -0.0f, 1e-40f, -0x1p-149f, FLT_MIN, -FLT_MIN, kInf, -kInf, kNaN, -kNaN,
                         0x1p127f, -0x1.8p126f, FLT_MAX, 0.0625f};
  const float levels[] = {0.0f, -0.0f, 0.125f, 1e-40f, kInf, kNaN};
  std::mt19937 rng(46);
  std::uniform_real_distribution<float> u(0.3f, 9.0f);
  const int n = 27;  // a head of up to 3, groups of eight, a tail of up to 7
  std::vector<float> plain(n);
  for (float& v : plain) v = (rng() & 1 ? 1 : -1) * u(rng);
  plain[0] = 3.4672434f;
  const std::vector<int> offsets = SweepOffsets(16);
  int estimated = 0, exactInPlaceOfEstimate = 0;
  for (float lev : levels)
    for (float kind : kinds)
      for (int pos = 0; pos < n; ++pos) {
        std::vector<float> x = plain;
        x[pos] = kind;
        const bool warns = lev == 0.0f && kind == 0.0f;
        for (int so : offsets)
          for (int dof : offsets) {
            if (so != 0 && dof != 0 && so != dof) continue;  // sources moved, destination moved, both
            const Placed<float> src(x, 4 * so);
            const Placed<float> dst(std::vector<float>(n, 0.0f), 4 * dof);
            float* d = const_cast<float*>(dst.get());
            const StatusCode st = tulsThreshold_LTInv_32f(src.get(), d, n, lev);
            ASSERT_EQ(st, warns ? tulStsInvZero : tulStsNoErr) << lev << " " << kind << " at " << pos;
            const std::vector<float> want = level() == kMx ? std::vector<float>() : InverseWalk(x, lev, dst.addr());
            for (int i = 0; i < n; ++i) {
              const float w = level() == kMx ? MxInverse(x[i], lev) : want[i];
              if (std::isnan(w)) {
                ASSERT_TRUE(std::isnan(d[i])) << "level " << lev << ", " << kind << " at " << pos << ", element " << i;
              } else {
                ASSERT_EQ(Bits(d[i]), Bits(w)) << "level " << lev << ", " << kind << " at " << pos << ", element " << i
                                               << ", source +" << 4 * so << ", destination +" << 4 * dof;
              }
              if (level() != kMx && i != pos && so == 0) {
                const float e = Estimate(Divisor(x[i], lev));
                estimated += Bits(d[i]) == Bits(e) && Bits(e) != Bits(1.0f / Divisor(x[i], lev));
                exactInPlaceOfEstimate += Bits(d[i]) != Bits(e);
              }
            }
            if (so == 0) {  // in place: the results of this destination's address
              const Placed<float> v(x, 4 * dof);
              float* p = const_cast<float*>(v.get());
              ASSERT_EQ(tulsThreshold_LTInv_32f_I(p, n, lev), st);
              for (int i = 0; i < n; ++i)
                ASSERT_TRUE(Bits(p[i]) == Bits(d[i]) || (std::isnan(p[i]) && std::isnan(d[i])))
                    << "in place, level " << lev << ", " << kind << " at " << pos << ", element " << i;
            }
          }
      }
  if (level() != kMx) {  // both kinds of ordinary result occur
    EXPECT_GT(estimated, 0);
    EXPECT_GT(exactInPlaceOfEstimate, 0);
  }
}

// The reference's cases at l9 (and every level from m7), destination on a 16-byte boundary: eight elements of
// 3.4672434 take the estimate at level 0 and at the subnormal level 1e-40 alike; {x, 0, 0, 0, 0, 0, 0, 0} is divided
// exactly at level 0 (the zeros give +inf and the warning) and takes the estimate at level 0.125, where the zeros
// are raised to the level.
TEST_P(ThresholdLimits, RealInverseWorkedGroups) {
  const float x = 3.4672434f;
  const float est = Estimate(x), exact = 1.0f / x;
  ASSERT_EQ(exact, 0.28841355f);
  const std::vector<float> eight(8, x), lone = {x, 0, 0, 0, 0, 0, 0, 0};
  const bool mx = level() == kMx;
  for (float lev : {0.0f, 1e-40f}) {
    const Placed<float> src(eight, 0), dst(std::vector<float>(8), 16);
    float* d = const_cast<float*>(dst.get());
    ASSERT_EQ(tulsThreshold_LTInv_32f(src.get(), d, 8, lev), tulStsNoErr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], mx ? exact : est) << "level " << lev << " element " << i;
  }
  const Placed<float> src(lone, 0), dst(std::vector<float>(8), 16);
  float* d = const_cast<float*>(dst.get());
  ASSERT_EQ(tulsThreshold_LTInv_32f(src.get(), d, 8, 0.0f), tulStsInvZero);
  EXPECT_EQ(d[0], exact);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(d[i], kInf) << i;
  ASSERT_EQ(tulsThreshold_LTInv_32f(src.get(), d, 8, 0.125f), tulStsNoErr);
  EXPECT_EQ(d[0], mx ? exact : est);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(d[i], mx ? 8.0f : Estimate(0.125f)) << i;
}

// ----------------------------------------------------------------------------------------- complex inverse
TEST_P(ThresholdLimits, ComplexInverseOfSquaresAbove2To126) {
  const bool mx = level() == kMx;
  std::mt19937 rng(45);
  std::uniform_real_distribution<double> phase(-3.14159, 3.14159), scale(0, 1);
  for (float lev : {0.0f, 1.0f, 1e18f, 1e-30f, 2e19f})
    for (int k = 0; k < 400; ++k) {
      // Float squares from 2^125 to FLT_MAX (magnitudes 2^62.5 to 1.84e19).
      const double r = std::exp2(62.5 + 1.5 * scale(rng)), ph = k % 7 == 0 ? 0.7853981633974483 : phase(rng);
      const C z{static_cast<float>(r * std::cos(ph)), static_cast<float>(r * std::sin(ph))};
      const float mf = z.re * z.re + z.im * z.im;
      C got;
      ASSERT_EQ(tulsThreshold_LTInv_32fc(&z, &got, 1, lev), tulStsNoErr);
      const double m = static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im;
      const double L = lev, s = L > 0 && m < L * L ? 1.0 / (std::sqrt(m) * L) : 1.0 / m;  // raised below the level
      const C exact{static_cast<float>(z.re * s), static_cast<float>(-z.im * s)};
      const std::string what = "(" + std::to_string(z.re) + ", " + std::to_string(z.im) + ") level " +
                               std::to_string(lev);
      const float l2 = lev * lev;
      const bool normalLevel = l2 >= FLT_MIN && l2 <= FLT_MAX;  // other levels take mx's road for every element
      if (!mx && normalLevel && mf > 0x1p126f * (1 + 0x1p-10f) && mf <= FLT_MAX) {
        EXPECT_EQ(got.re, 0.0f) << what;
        EXPECT_EQ(got.im, 0.0f) << what;
        EXPECT_EQ(std::signbit(got.re), std::signbit(z.re)) << what;
        EXPECT_EQ(std::signbit(got.im), !std::signbit(z.im)) << what;
      } else if (mx || !normalLevel || mf < 0x1p126f * (1 - 0x1p-10f) || std::isinf(mf)) {
        // Correct within the estimate's units (mx: within a unit of the double-precision quotient, subnormal
        // parts to their spacing).
        const double tol = 1e-6 * std::hypot(static_cast<double>(exact.re), static_cast<double>(exact.im)) + 0x1p-149;
        EXPECT_NEAR(got.re, exact.re, tol) << what;
        EXPECT_NEAR(got.im, exact.im, tol) << what;
      }
    }
  const C big{0x1p63f, 0x1p63f};
  C got;
  ASSERT_EQ(tulsThreshold_LTInv_32fc(&big, &got, 1, 1.0f), tulStsNoErr);
  if (mx) {
    EXPECT_FLOAT_EQ(got.re, 5.421011e-20f);
    EXPECT_FLOAT_EQ(got.im, -5.421011e-20f);
  } else {
    EXPECT_TRUE(Same(got, C{0.0f, -0.0f}));
  }
}

QUILLON_AT_EVERY_LEVEL(ThresholdLimits);

}  // namespace
}  // namespace quillon::test
