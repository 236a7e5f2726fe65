// How the reductions accumulate, as the reference states it: which precision each function, hint, level and source
// alignment adds in, and the error bounds that follow from it. Every route is run on data whose float and double
// sums differ (2^25 beside small integers: a double accumulation gives the exact sum, a float one visibly loses the
// small integers), on long vectors (47,520 elements) and on random data, against long double or exact references;
// the bounds are the ones the reference writes, computed from its chain lengths L. Then the double rounding of the
// scaled integer mean as a table of rows and against an oracle written from the reference's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/placed.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr int kMx = 0, kY8 = 4, kE9 = 5, kL9 = 6;
const double kUf = 0x1p-24, kUd = 0x1p-53;
const ComputeHint kHints[] = {ComputeHintDefault, ComputeHintFast};
constexpr int kLong = 47520;

// ------------------------------------------------------------------------------------------------ the routes
// An accumulation as the reference tables it: float lanes (block totals carried in double) or double, and L, the
// longest chain of roundings an element passes through on its way into the sum.
struct Route {
  bool isFloat;
  double L;
};
Route Double(int n) { return {false, n + 3.0}; }
bool Aligned4(uintptr_t a) { return a % 4 == 0; }
bool FastHint(ComputeHint h) { return h == ComputeHintFast; }

// tulsSum_32f, and tulsMean_32f except at mx.
Route SumRoute(int level, ComputeHint h, int n, uintptr_t a) {
  if (!FastHint(h)) return Double(n);
  if (level == kMx) return {true, Aligned4(a) ? 64.0 : 1024.0};
  if (level <= kY8) return {true, std::min(n, 32768) / 16.0 + 16};
  if (!Aligned4(a)) return Double(n);
  return {true, std::min(n, 8192) / 32.0 + 16};
}
Route MeanRoute(int level, ComputeHint h, int n, uintptr_t a) {
  return level == kMx ? Double(n) : SumRoute(level, h, n, a);
}
// tulsSum_32fc and tulsMean_32fc: the 2 len floats as one stream.
Route ComplexSumRoute(int level, ComputeHint h, int n, uintptr_t a) {
  if (!FastHint(h) || level == kMx) return Double(n);
  if (level <= kY8) return {true, std::min(2 * n, 32768) / 16.0 + 16};
  if (!Aligned4(a)) return Double(n);
  return {true, std::min(2 * n, 8192) / 32.0 + 16};
}
Route StdDevRoute(int level, ComputeHint h, int n, uintptr_t a) {
  if (!FastHint(h) || level == kMx) return Double(n);
  if (level <= kY8) return Aligned4(a) ? Route{true, std::min(n, 1024) / 8.0 + 8} : Double(n);
  if (level == kE9) return Aligned4(a) ? Route{true, std::min(n, 8192) / 32.0 + 16} : Double(n);
  return {true, std::min(n, 8192) / 16.0 + 16};
}
Route Dot32fRoute(int n, uintptr_t a, uintptr_t b) {
  return Aligned4(a) && Aligned4(b) ? Route{true, n / 8.0 + 32} : Route{true, n + 3.0};
}
Route Dot32fcRoute(int n) { return {true, n / 2.0 + 32}; }
Route Dot32f32fcRoute(int level, int n, uintptr_t a) {
  return level == kMx && !Aligned4(a) ? Route{true, n + 3.0} : Route{true, n / 3.0 + 32};
}
Route RealNormRoute(int level, int n) { return level == kMx ? Double(n) : Route{true, n / 8.0 + 32}; }
Route ComplexNormRoute(int level, int n) { return level == kMx ? Double(n) : Route{true, n / 4.0 + 32}; }

// The reference's first-order bound of an accumulation of terms whose magnitudes add to `abs`: L u sum|t|, and for
// a float route the block totals' double additions, (len + 3) 2^-53 sum|t|. The exact bounds lie within 1% of these
// while L u < 0.005; the checks allow that 1%.
double AccBound(Route r, int n, double abs) {
  const double first = r.isFloat ? r.L * kUf * abs + (n + 3.0) * kUd * abs : r.L * kUd * abs;
  return 1.01 * first;
}

// |got - exact| for a result rounded once to float from an accumulation within `acc` of `exact`; `ref` is the
// reference's own error (long double sums).
::testing::AssertionResult RoundedWithin(double got, long double exact, double acc, double ref, double unit = kUf) {
  const double e = static_cast<double>(exact);
  const double err = std::fabs(got - e);
  const double allowed = acc + unit * (std::fabs(e) + acc) + ref + 1e-300;
  if (err <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << err << " above the bound " << allowed << " (exact " << e
                                       << ", got " << got << ")";
}

// ------------------------------------------------------------------------------------------------ the data
// Where the big element goes: past every head and early in the first block, so that a float lane holding it takes
// many more elements.
int BigAt(int n) { return std::min(40, n / 2); }
// Ones and twos with one 2^25 at BigAt(n): every double accumulation is exact, while a float lane that holds 2^25
// stays there (2^25 + 1 and the tie 2^25 + 2 round back to 2^25), so a float accumulation drops every element added
// to that lane.
std::vector<float> BigBesideSmall(int n, uint32_t seed, float big = 0x1p25f) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = static_cast<float>(1 + rng() % 2);
  v[BigAt(n)] = big;
  return v;
}
std::vector<float> Uniform(int n, uint32_t seed, float lo = -1, float hi = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}
std::vector<Complex32f> AsComplex(const std::vector<float>& re, const std::vector<float>& im) {
  std::vector<Complex32f> z(re.size());
  for (size_t i = 0; i < re.size(); ++i) z[i] = {re[i], im[i]};
  return z;
}

struct Sums {
  long double sum = 0, abs = 0;
};
Sums SumOf(const std::vector<float>& v, int stride = 1, int first = 0) {
  Sums s;
  for (size_t i = first; i < v.size(); i += stride) {
    s.sum += v[i];
    s.abs += std::fabs(static_cast<long double>(v[i]));
  }
  return s;
}
// The long double reference's own error for n terms.
double RefErr(int n, long double abs) { return n * 0x1p-63 * static_cast<double>(abs); }

// Source offsets past a 64-byte boundary: on it, inside the 16- and 32-byte heads, and not a multiple of 4 bytes
// (the light sweep keeps one of each kind).
std::vector<int> Offsets() { return LightSweep() ? std::vector<int>{0, 4, 1} : std::vector<int>{0, 4, 8, 12, 20, 1}; }

// The deviation a double accumulation gives: exact S1 and S2 (integer data) put into the formula in double.
float DoubleDeviationOf(const std::vector<float>& v) {
  const int n = static_cast<int>(v.size());
  double s1 = 0, s2 = 0;
  for (float x : v) {
    s1 += x;
    s2 += static_cast<double>(x) * x;
  }
  const double var = static_cast<double>(n) * s2 - s1 * s1;
  if (!(var > 0)) return 0.0f;
  return static_cast<float>(std::sqrt(var / (static_cast<double>(n - 1) * n)));
}

class Accumulation : public LevelTest {};

// ------------------------------------------------------------------------------------------------ sums and means
TEST_P(Accumulation, SumsAndMeansAccumulateAsStated) {
  const int lv = level();
  for (int n : {1, 7, 33, 1000, 8193, 32769, kLong})
    for (bool big : {true, false}) {
      const std::vector<float> v = big ? BigBesideSmall(n, 11) : Uniform(n, 12);
      const Sums s = SumOf(v);
      // The same floats as n/2 complex elements (real parts at even positions).
      const int nc = n / 2;
      std::vector<float> vc(v.begin(), v.begin() + 2 * nc);
      const Sums re = SumOf(vc, 2, 0), im = SumOf(vc, 2, 1);
      for (int off : Offsets()) {
        const Placed<float> p(v, off);
        const Placed<float> pc(vc, off);
        const Complex32f* z = reinterpret_cast<const Complex32f*>(pc.get());
        for (ComputeHint h : kHints) {
          SCOPED_TRACE(testing::Message() << "n=" << n << " offset=" << off << " hint=" << h << " big=" << big);
          const Route r = SumRoute(lv, h, n, p.addr());
          const double acc = AccBound(r, n, static_cast<double>(s.abs));
          float sum = 0, mean = 0;
          ASSERT_EQ(tulsSum_32f(p.get(), n, &sum, h), tulStsNoErr);
          EXPECT_TRUE(RoundedWithin(sum, s.sum, acc, RefErr(n, s.abs)));
          const Route rm = MeanRoute(lv, h, n, p.addr());
          const double accm = AccBound(rm, n, static_cast<double>(s.abs)) / n;
          ASSERT_EQ(tulsMean_32f(p.get(), n, &mean, h), tulStsNoErr);
          // The mean divides in double (2^-53 more) and rounds once to float.
          EXPECT_TRUE(RoundedWithin(mean, s.sum / n, accm, RefErr(n, s.abs) / n, kUf + 0x1p-52));
          if (FastHint(h) && !r.isFloat) {
            // Where hint 1 accumulates in double it gives the result of any other hint.
            float other = 0;
            ASSERT_EQ(tulsSum_32f(p.get(), n, &other, ComputeHintDefault), tulStsNoErr);
            EXPECT_EQ(sum, other);
          }
          if (FastHint(h) && !rm.isFloat) {
            float other = 0;
            ASSERT_EQ(tulsMean_32f(p.get(), n, &other, ComputeHintDefault), tulStsNoErr);
            EXPECT_EQ(mean, other);
          }
          if (big) {
            // Exact data: a double route gives the exact sum rounded once; a float route loses the integers.
            const float exact = static_cast<float>(s.sum);
            const float exactMean = static_cast<float>(static_cast<double>(s.sum) / n);
            if (!r.isFloat) {
              EXPECT_EQ(sum, exact);
            } else if (n >= 1000) {
              EXPECT_NE(sum, exact);
            }
            if (!rm.isFloat) {
              EXPECT_EQ(mean, exactMean);
            } else if (n >= 1000) {
              EXPECT_NE(mean, exactMean);
            }
          } else if (n == kLong && r.isFloat) {
            // Random data: the errors partly cancel and stay below a tenth of the bound.
            EXPECT_LT(std::fabs(sum - static_cast<double>(s.sum)), acc / 10);
            if (rm.isFloat) {
              EXPECT_LT(std::fabs(mean - static_cast<double>(s.sum / n)), accm / 10);
            }
          }
          if (nc < 1) continue;
          const Route rc = ComplexSumRoute(lv, h, nc, pc.addr());
          Complex32f cs{}, cm{};
          ASSERT_EQ(tulsSum_32fc(z, nc, &cs, h), tulStsNoErr);
          ASSERT_EQ(tulsMean_32fc(z, nc, &cm, h), tulStsNoErr);
          const double accRe = AccBound(rc, 2 * nc, static_cast<double>(re.abs));
          const double accIm = AccBound(rc, 2 * nc, static_cast<double>(im.abs));
          EXPECT_TRUE(RoundedWithin(cs.re, re.sum, accRe, RefErr(nc, re.abs)));
          EXPECT_TRUE(RoundedWithin(cs.im, im.sum, accIm, RefErr(nc, im.abs)));
          EXPECT_TRUE(RoundedWithin(cm.re, re.sum / nc, accRe / nc, RefErr(nc, re.abs) / nc, kUf + 0x1p-52));
          EXPECT_TRUE(RoundedWithin(cm.im, im.sum / nc, accIm / nc, RefErr(nc, im.abs) / nc, kUf + 0x1p-52));
          if (FastHint(h) && !rc.isFloat) {
            Complex32f os{}, om{};
            ASSERT_EQ(tulsSum_32fc(z, nc, &os, ComputeHintDefault), tulStsNoErr);
            ASSERT_EQ(tulsMean_32fc(z, nc, &om, ComputeHintDefault), tulStsNoErr);
            EXPECT_EQ(cs.re, os.re);
            EXPECT_EQ(cs.im, os.im);
            EXPECT_EQ(cm.re, om.re);
            EXPECT_EQ(cm.im, om.im);
          }
          if (big) {
            if (!rc.isFloat) {
              EXPECT_EQ(cs.re, static_cast<float>(re.sum));
              EXPECT_EQ(cs.im, static_cast<float>(im.sum));
              EXPECT_EQ(cm.re, static_cast<float>(static_cast<double>(re.sum) / nc));
              EXPECT_EQ(cm.im, static_cast<float>(static_cast<double>(im.sum) / nc));
            } else if (nc >= 1000) {
              // 2^25 lies at float BigAt(n): a real part when that is even.
              const bool inRe = BigAt(n) % 2 == 0;
              EXPECT_NE(inRe ? cs.re : cs.im, static_cast<float>(inRe ? re.sum : im.sum));
            }
          } else if (nc == kLong / 2 && rc.isFloat) {
            EXPECT_LT(std::fabs(cs.re - static_cast<double>(re.sum)), accRe / 10);
            EXPECT_LT(std::fabs(cs.im - static_cast<double>(im.sum)), accIm / 10);
          }
        }
      }
    }
}

// The case in numbers: 47,520 samples, 2^25 among ones and twos. At every level the default hint gives the
// exact sum rounded once to float; the fast hint (a 4-byte aligned source) adds in float and loses the small ones.
TEST_P(Accumulation, DefaultHintIsTheDoubleSumRoundedOnce) {
  const std::vector<float> v = BigBesideSmall(kLong, 3);
  const Sums s = SumOf(v);
  float sum = 0;
  ASSERT_EQ(tulsSum_32f(v.data(), kLong, &sum, ComputeHintDefault), tulStsNoErr);
  EXPECT_EQ(sum, static_cast<float>(s.sum));
  ASSERT_EQ(tulsSum_32f(v.data(), kLong, &sum, ComputeHintFast), tulStsNoErr);
  EXPECT_LT(sum, static_cast<float>(s.sum));
}

// The heads of hint 1: 2^25 (the sum) or 4096 (the deviation) as element 0 among ones, the source 4 bytes past a
// 64-byte boundary or on it. m7 to y8 take the elements before the first 16-byte boundary in double, so the big
// element is added exactly; e9 and l9 sum the seven elements before the first 32-byte boundary in float (the six ones
// after 2^25 are lost), the l9 deviation in double. On a boundary there is no head and the big element sits in a
// float partial sum.
TEST_P(Accumulation, FastHeads) {
  const int lv = level(), n = 1000;
  std::vector<float> v(n, 1.0f);
  v[0] = 0x1p25f;
  const float exact = static_cast<float>(0x1p25 + (n - 1));
  for (int off : {0, 4}) {
    SCOPED_TRACE(off);
    const Placed<float> p(v, off);
    float sum = 0;
    ASSERT_EQ(tulsSum_32f(p.get(), n, &sum, ComputeHintFast), tulStsNoErr);
    if (off == 0 || lv == kMx) {
      EXPECT_NE(sum, exact);
    } else if (lv <= kY8) {
      EXPECT_EQ(sum, exact);
    } else {
      EXPECT_EQ(sum, static_cast<float>(0x1p25 + (n - 7)));
    }
  }
  // mx with a source that is not a multiple of 4 bytes: one running float sum per block of 1024, which keeps 2^25
  // and drops every one after it.
  if (lv == kMx) {
    const Placed<float> p(v, 1);
    float sum = 0;
    ASSERT_EQ(tulsSum_32f(p.get(), n, &sum, ComputeHintFast), tulStsNoErr);
    EXPECT_EQ(sum, 0x1p25f);
  }
  std::vector<float> w(n, 1.0f);
  w[0] = 4096;
  const float exactSd = DoubleDeviationOf(w);
  for (int off : {0, 4}) {
    SCOPED_TRACE(off);
    const Placed<float> p(w, off);
    float sd = 0;
    ASSERT_EQ(tulsStdDev_32f(p.get(), n, &sd, ComputeHintFast), tulStsNoErr);
    if (lv == kMx || (off == 4 && (lv <= kY8 || lv == kL9))) {
      EXPECT_EQ(sd, exactSd);
    } else {
      EXPECT_NE(sd, exactSd);
    }
  }
}

// A block's float partial sums overflow where the double total does not: 64 elements 3e38, then 64 of -3e38.
TEST_P(Accumulation, FastBlocksCanOverflow) {
  std::vector<float> v(128, 3e38f);
  std::fill(v.begin() + 64, v.end(), -3e38f);
  const Placed<float> p(v, 0);
  float sum = 1;
  ASSERT_EQ(tulsSum_32f(p.get(), 128, &sum, ComputeHintDefault), tulStsNoErr);
  EXPECT_EQ(sum, 0.0f);
  ASSERT_EQ(tulsSum_32f(p.get(), 128, &sum, ComputeHintFast), tulStsNoErr);
  EXPECT_EQ(sum, std::numeric_limits<float>::infinity());
}

// ------------------------------------------------------------------------------------------------ deviations
// sd^2 before the root is within (3 L u + 5 2^-53) sum(x^2) / (len - 1) of the exact variance (first order; the
// check allows 1%), then the root and its rounding to float.
::testing::AssertionResult DeviationWithin(float got, const std::vector<float>& v, Route r) {
  const int n = static_cast<int>(v.size());
  long double s1 = 0, q = 0;
  for (float x : v) {
    s1 += x;
    q += static_cast<long double>(x) * x;
  }
  const long double mu = s1 / n;
  long double ss = 0;
  for (float x : v) ss += (x - mu) * (x - mu);
  const double var = static_cast<double>(ss / (n - 1));
  const double lu = r.isFloat ? (r.L + 1) * kUf + (n + 3.0) * kUd : r.L * kUd;  // squares rounded in float: +1
  const double e = 1.01 * (3 * lu + 5 * kUd) * static_cast<double>(q) / (n - 1) + 1e-300;
  const double lo = std::sqrt(std::max(0.0, var - e)), hi = std::sqrt(var + e);
  const double g = got;
  if (g >= lo * (1 - kUf - 0x1p-52) && g <= hi * (1 + kUf + 0x1p-52)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "deviation " << g << " outside [" << lo << ", " << hi << "] (exact "
                                       << std::sqrt(var) << ")";
}

TEST_P(Accumulation, DeviationsAccumulateAsStated) {
  const int lv = level();
  for (int n : {2, 9, 1025, 8193, kLong})
    for (int kind = 0; kind < 3; ++kind) {
      // 0: 4096 + ones and twos (mean/sd about 8000: S1, S2 exact in double, not in float); 1: random in
      // [-1, 1]; 2: random in [10, 11] (mean/sd about 36).
      std::vector<float> v = kind == 1 ? Uniform(n, 21) : kind == 2 ? Uniform(n, 22, 10, 11) : BigBesideSmall(n, 23);
      if (kind == 0) {
        v[BigAt(n)] = 0;
        for (float& x : v) x += 4096;
      }
      for (int off : Offsets()) {
        const Placed<float> p(v, off);
        for (ComputeHint h : kHints) {
          SCOPED_TRACE(testing::Message() << "n=" << n << " offset=" << off << " hint=" << h << " kind=" << kind);
          const Route r = StdDevRoute(lv, h, n, p.addr());
          float sd = -1, mean = -1, sd2 = -1;
          ASSERT_EQ(tulsStdDev_32f(p.get(), n, &sd, h), tulStsNoErr);
          EXPECT_TRUE(DeviationWithin(sd, v, r));
          ASSERT_EQ(tulsMeanStdDev_32f(p.get(), n, &mean, &sd2, h), tulStsNoErr);
          EXPECT_TRUE(DeviationWithin(sd2, v, Double(n)));
          const Sums s = SumOf(v);
          EXPECT_TRUE(RoundedWithin(mean, s.sum / n, AccBound(Double(n), n, static_cast<double>(s.abs)) / n,
                                    RefErr(n, s.abs) / n, kUf + 0x1p-52));
          if (kind == 0) {
            const float exact = DoubleDeviationOf(v);
            EXPECT_EQ(sd2, exact);
            EXPECT_EQ(mean, static_cast<float>(static_cast<double>(s.sum) / n));
            if (!r.isFloat) {
              EXPECT_EQ(sd, exact);
            } else if (n >= 1025) {
              EXPECT_NE(sd, exact);
            }
          }
        }
      }
    }
}

// An element beyond about 1.8e19 squared in float: +inf from hint 1 at m7 to l9 (no head on a 64-byte boundary);
// the double routes stay finite.
TEST_P(Accumulation, DeviationSquaresOverflowInFloat) {
  const Placed<float> p(std::vector<float>{0.0f, 2.0e19f}, 0);
  float sd = 0;
  ASSERT_EQ(tulsStdDev_32f(p.get(), 2, &sd, ComputeHintFast), tulStsNoErr);
  if (level() == kMx) {
    EXPECT_NEAR(sd, 2.0e19 / std::sqrt(2.0), 1e13);
  } else {
    EXPECT_EQ(sd, std::numeric_limits<float>::infinity());
  }
  ASSERT_EQ(tulsStdDev_32f(p.get(), 2, &sd, ComputeHintDefault), tulStsNoErr);
  EXPECT_NEAR(sd, 2.0e19 / std::sqrt(2.0), 1e13);
}

// The figures the reference gives for 47,520 elements, from its bounds.
TEST(AccumulationFigures, BoundsFor47520Elements) {
  const double n = kLong;
  // Sums: any hint but 1, and hint 1 at mx, m7 to y8, e9/l9.
  EXPECT_NEAR((n + 3) * kUd, 5.3e-12, 0.05e-12);
  EXPECT_NEAR(64 * kUf + (n + 3) * kUd, 3.8e-6, 0.05e-6);
  EXPECT_NEAR((32768 / 16.0 + 16) * kUf + (n + 3) * kUd, 1.2e-4, 0.05e-4);
  EXPECT_NEAR((8192 / 32.0 + 16) * kUf + (n + 3) * kUd, 1.6e-5, 0.05e-5);
  // Deviation with mean/sd = 100: the factor sum(x^2)/(len - 1)/sd^2 = 1 + len/(len - 1) * 100^2.
  const double f = 1 + n / (n - 1) * 1e4;
  auto rel = [&](double lu) { return (3 * lu + 5 * kUd) / 2 * f; };
  EXPECT_NEAR(rel((n + 3) * kUd), 7.9e-8, 0.05e-8);
  EXPECT_NEAR(rel((1024 / 8.0 + 8 + 1) * kUf + (n + 3) * kUd), 0.12, 0.005);
  EXPECT_NEAR(rel((8192 / 32.0 + 16 + 1) * kUf + (n + 3) * kUd), 0.24, 0.005);
  EXPECT_NEAR(rel((8192 / 16.0 + 16 + 1) * kUf + (n + 3) * kUd), 0.47, 0.005);
  // Dot products: 32f at 4-byte aligned addresses; the 64f forms.
  EXPECT_NEAR((n / 8 + 32) * kUf, 3.6e-4, 0.05e-4);
  EXPECT_NEAR((n + 3) * kUd, 5.3e-12, 0.05e-12);
  // L2 norm at m7 to l9: L u / 2 plus the root's rounding.
  EXPECT_NEAR((n / 8 + 32) * kUf / 2 + kUf, 1.8e-4, 0.05e-4);
}

// The deviation bound on data with mean/sd = 100 (uniform in 100 +- sqrt(3)), 47,520 elements, every route.
TEST_P(Accumulation, DeviationWithMeanHundredTimesTheSpread) {
  const std::vector<float> v = Uniform(kLong, 24, 100 - std::sqrt(3.0f), 100 + std::sqrt(3.0f));
  for (int off : Offsets()) {
    const Placed<float> p(v, off);
    for (ComputeHint h : kHints) {
      SCOPED_TRACE(testing::Message() << "offset=" << off << " hint=" << h);
      float sd = 0;
      ASSERT_EQ(tulsStdDev_32f(p.get(), kLong, &sd, h), tulStsNoErr);
      EXPECT_TRUE(DeviationWithin(sd, v, StdDevRoute(level(), h, kLong, p.addr())));
    }
  }
}

// ------------------------------------------------------------------------------------------------ dot products
TEST_P(Accumulation, DotProductsAccumulateAsStated) {
  const int lv = level();
  const std::vector<std::pair<int, int>> offsets =
      LightSweep() ? std::vector<std::pair<int, int>>{{0, 0}, {4, 12}, {1, 0}}
                   : std::vector<std::pair<int, int>>{{0, 0}, {4, 12}, {8, 0}, {0, 8}, {1, 0}, {0, 2}};
  for (int n : {1, 5, 40, 1000, kLong})
    for (bool big : {true, false}) {
      // big: a holds 2^25 among ones and twos, b is all ones, the imaginary parts of a are ones and twos and those
      // of b zeros, so every sum is an exact integer in double; random otherwise.
      const std::vector<float> a = big ? BigBesideSmall(n, 31) : Uniform(n, 32);
      const std::vector<float> b = big ? std::vector<float>(n, 1.0f) : Uniform(n, 34);
      const std::vector<float> ai = big ? BigBesideSmall(n, 35, 1.0f) : Uniform(n, 36);
      const std::vector<float> bi = big ? std::vector<float>(n, 0.0f) : Uniform(n, 38);
      const std::vector<Complex32f> ca = AsComplex(a, ai), cb = AsComplex(b, bi);
      long double dr = 0, dra = 0;                   // sum a b and sum |a b|
      long double cr = 0, ci = 0, cra = 0, cia = 0;  // complex parts and their term magnitudes
      long double mr = 0, mi = 0, mra = 0, mia = 0;  // real a times complex b
      for (int i = 0; i < n; ++i) {
        const long double x = a[i], y = b[i], xi = ai[i], yi = bi[i];
        dr += x * y;
        dra += std::fabs(x * y);
        cr += x * y - xi * yi;
        cra += std::fabs(x * y) + std::fabs(xi * yi);
        ci += x * yi + xi * y;
        cia += std::fabs(x * yi) + std::fabs(xi * y);
        mr += x * y;
        mra += std::fabs(x * y);
        mi += x * yi;
        mia += std::fabs(x * yi);
      }
      for (auto [o1, o2] : offsets) {
        SCOPED_TRACE(testing::Message() << "n=" << n << " offsets=" << o1 << "," << o2 << " big=" << big);
        const Placed<float> pa(a, o1), pb(b, o2);
        const Placed<Complex32f> qa(ca, o1), qb(cb, o2);
        float f = 0;
        double d = 0;
        Complex32f c{};
        Complex64f c64{};
        ASSERT_EQ(tulsDotProd_32f(pa.get(), pb.get(), n, &f), tulStsNoErr);
        const Route r = Dot32fRoute(n, pa.addr(), pb.addr());
        EXPECT_TRUE(RoundedWithin(f, dr, AccBound(r, n, static_cast<double>(dra)), RefErr(n, dra), 0));
        ASSERT_EQ(tulsDotProd_32fc(qa.get(), qb.get(), n, &c), tulStsNoErr);
        const Route rc = Dot32fcRoute(n);
        EXPECT_TRUE(RoundedWithin(c.re, cr, AccBound(rc, n, static_cast<double>(cra)), RefErr(2 * n, cra), 0));
        EXPECT_TRUE(RoundedWithin(c.im, ci, AccBound(rc, n, static_cast<double>(cia)), RefErr(2 * n, cia), 0));
        ASSERT_EQ(tulsDotProd_32f32fc(pa.get(), qb.get(), n, &c), tulStsNoErr);
        const Route rm = Dot32f32fcRoute(lv, n, pa.addr());
        EXPECT_TRUE(RoundedWithin(c.re, mr, AccBound(rm, n, static_cast<double>(mra)), RefErr(n, mra), 0));
        EXPECT_TRUE(RoundedWithin(c.im, mi, AccBound(rm, n, static_cast<double>(mia)), RefErr(n, mia), 0));
        const float floatMr = c.re;
        ASSERT_EQ(tulsDotProd_32fc(qa.get(), qb.get(), n, &c), tulStsNoErr);
        const float floatCr = c.re;
        ASSERT_EQ(tulsDotProd_32f64f(pa.get(), pb.get(), n, &d), tulStsNoErr);
        EXPECT_TRUE(RoundedWithin(d, dr, AccBound(Double(n), n, static_cast<double>(dra)), RefErr(n, dra), 0));
        const double d64 = d;
        ASSERT_EQ(tulsDotProd_32fc64fc(qa.get(), qb.get(), n, &c64), tulStsNoErr);
        EXPECT_TRUE(RoundedWithin(c64.re, cr, AccBound(Double(n), n, static_cast<double>(cra)), RefErr(2 * n, cra), 0));
        EXPECT_TRUE(RoundedWithin(c64.im, ci, AccBound(Double(n), n, static_cast<double>(cia)), RefErr(2 * n, cia), 0));
        const Complex64f cc64 = c64;
        ASSERT_EQ(tulsDotProd_32f32fc64fc(pa.get(), qb.get(), n, &c64), tulStsNoErr);
        EXPECT_TRUE(RoundedWithin(c64.re, mr, AccBound(Double(n), n, static_cast<double>(mra)), RefErr(n, mra), 0));
        EXPECT_TRUE(RoundedWithin(c64.im, mi, AccBound(Double(n), n, static_cast<double>(mia)), RefErr(n, mia), 0));
        if (big) {
          // Integer data: the double forms are exact; the float forms lose the small products.
          EXPECT_EQ(d64, static_cast<double>(dr));
          EXPECT_EQ(cc64.re, static_cast<double>(cr));
          EXPECT_EQ(cc64.im, static_cast<double>(ci));
          EXPECT_EQ(c64.re, static_cast<double>(mr));
          EXPECT_EQ(c64.im, static_cast<double>(mi));
          if (n >= 1000) {
            EXPECT_NE(f, static_cast<float>(dr));
            EXPECT_NE(floatMr, static_cast<float>(mr));
            EXPECT_NE(floatCr, static_cast<float>(cr));
          }
        }
      }
    }
}

// The scaled integer forms add double products: exact while the products and partial sums stay within 2^53,
// rounded above.
TEST_P(Accumulation, IntegerDotProductsAddInDouble) {
  struct Row {
    std::vector<int32_t> a, b;
    int sf;
    int32_t want;
  };
  const Row rows[] = {
      {{1 << 26, -(1 << 26), 3}, {1 << 26, 1 << 26, 1}, 0, 3},    // 2^52 - 2^52 + 3: exact in double
      {{1 << 26, 1}, {1 << 26, 1}, 22, 1 << 30},                  // (2^52 + 1) 2^-22 rounds to 2^30
      {{2147483647, INT32_MIN}, {2147483647, 2147483646}, 0, 0},  // products beyond 2^53 rounded: exact sum 1
  };
  for (const Row& r : rows) {
    const int n = static_cast<int>(r.a.size());
    int32_t got = 7;
    ASSERT_EQ(tulsDotProd_32s_Sfs(r.a.data(), r.b.data(), n, &got, r.sf), tulStsNoErr);
    EXPECT_EQ(got, r.want) << r.a[0] << " scale factor " << r.sf;
  }
}

// ------------------------------------------------------------------------------------------------ norms
TEST_P(Accumulation, RealNormsAccumulateAsStated) {
  const int lv = level();
  for (int n : {1, 3, 9, 1000, kLong})
    for (bool big : {true, false})
      for (int off : Offsets()) {
        SCOPED_TRACE(testing::Message() << "n=" << n << " offset=" << off << " big=" << big);
        // L1: 2^25 beside small integers; L2: 2^13 (square 2^26) beside small integers. Differences: b is small
        // integers (or random), so a - b is exact.
        const std::vector<float> x1 = big ? BigBesideSmall(n, 41) : Uniform(n, 42);
        const std::vector<float> x2 = big ? BigBesideSmall(n, 43, 0x1p13f) : Uniform(n, 44);
        const std::vector<float> y = big ? BigBesideSmall(n, 45, 0.0f) : Uniform(n, 46);
        const Placed<float> p1(x1, off), p2(x2, off), py(y, 0);
        long double l1 = 0, l2 = 0, dl1 = 0, dl2 = 0, inf = 0, dinf = 0;
        for (int i = 0; i < n; ++i) {
          l1 += std::fabs(static_cast<long double>(x1[i]));
          l2 += static_cast<long double>(x2[i]) * x2[i];
          const long double d1 = static_cast<long double>(x1[i]) - y[i];
          const long double d2 = static_cast<long double>(x2[i]) - y[i];
          dl1 += std::fabs(d1);
          dl2 += d2 * d2;
          inf = std::max<long double>(inf, std::fabs(static_cast<long double>(x1[i])));
          dinf = std::max<long double>(dinf, std::fabs(d1));
        }
        const Route r = RealNormRoute(lv, n);
        float got = 0;
        ASSERT_EQ(tulsNorm_L1_32f(p1.get(), n, &got), tulStsNoErr);
        EXPECT_TRUE(RoundedWithin(got, l1, AccBound(r, n, static_cast<double>(l1)), RefErr(n, l1)));
        if (big) {
          if (r.isFloat && n >= 1000) {
            EXPECT_NE(got, static_cast<float>(l1));
          }
          if (!r.isFloat) {
            EXPECT_EQ(got, static_cast<float>(l1));
          }
        } else if (n == kLong && r.isFloat) {
          EXPECT_LT(std::fabs(got - static_cast<double>(l1)), AccBound(r, n, static_cast<double>(l1)) / 10);
        }
        ASSERT_EQ(tulsNormDiff_L1_32f(p1.get(), py.get(), n, &got), tulStsNoErr);
        EXPECT_TRUE(RoundedWithin(got, dl1, AccBound(r, n, static_cast<double>(dl1)), RefErr(n, dl1)));
        if (big && r.isFloat && n >= 1000) {
          EXPECT_NE(got, static_cast<float>(dl1));
        }
        if (big && !r.isFloat) {
          EXPECT_EQ(got, static_cast<float>(dl1));
        }
        // L2: sqrt(S (1 +- L u)), then the root's rounding (float at m7 to l9; double, then float, at mx).
        auto l2Within = [&](float g, long double sq) {
          const double s = static_cast<double>(sq), e = AccBound(r, n, s) + RefErr(n, sq);
          const double lo = std::sqrt(std::max(0.0, s - e)) * (1 - kUf - kUd), hi = std::sqrt(s + e) * (1 + kUf + kUd);
          EXPECT_GE(g, lo);
          EXPECT_LE(g, hi);
        };
        ASSERT_EQ(tulsNorm_L2_32f(p2.get(), n, &got), tulStsNoErr);
        l2Within(got, l2);
        if (big && r.isFloat && n >= 1000) {
          // The root of the exact sum of squares would round to a different float.
          EXPECT_NE(got, static_cast<float>(std::sqrt(static_cast<double>(l2))));
        }
        if (big && !r.isFloat) {
          EXPECT_EQ(got, static_cast<float>(std::sqrt(static_cast<double>(l2))));
        }
        if (!big && n == kLong && r.isFloat) {
          // The case: relative error of the root below a tenth of L u / 2.
          const double want = std::sqrt(static_cast<double>(l2));
          EXPECT_LT(std::fabs(got - want) / want, r.L * kUf / 2 / 10);
        }
        ASSERT_EQ(tulsNormDiff_L2_32f(p2.get(), py.get(), n, &got), tulStsNoErr);
        l2Within(got, dl2);
        if (!big && n == kLong && r.isFloat) {
          const double want = std::sqrt(static_cast<double>(dl2));
          EXPECT_LT(std::fabs(got - want) / want, r.L * kUf / 2 / 10);
          ASSERT_EQ(tulsNormDiff_L1_32f(p1.get(), py.get(), n, &got), tulStsNoErr);
          EXPECT_LT(std::fabs(got - static_cast<double>(dl1)), AccBound(r, n, static_cast<double>(dl1)) / 10);
        }
        // Infinity norms: no accumulation; the difference is rounded once to float at every level.
        ASSERT_EQ(tulsNorm_Inf_32f(p1.get(), n, &got), tulStsNoErr);
        EXPECT_EQ(got, static_cast<float>(inf));
        ASSERT_EQ(tulsNormDiff_Inf_32f(p1.get(), py.get(), n, &got), tulStsNoErr);
        EXPECT_EQ(got, static_cast<float>(dinf));
      }
}

// The user's figure: 47,520 random samples, L2 norm off a double sum by a few 1e-6 relative at m7 to l9; the bound
// there is L u / 2 = (47520 / 8 + 32) 2^-24 / 2, about 1.8e-4.
TEST_P(Accumulation, LongL2NormBound) {
  const std::vector<float> v = Uniform(kLong, 5);
  double s = 0;
  for (float x : v) s += static_cast<double>(x) * x;
  float got = 0;
  ASSERT_EQ(tulsNorm_L2_32f(v.data(), kLong, &got), tulStsNoErr);
  const double rel = std::fabs(got - std::sqrt(s)) / std::sqrt(s);
  if (level() == kMx) {
    EXPECT_LE(rel, kUf + 1e-15);
  } else {
    const double bound = (kLong / 8.0 + 32) * kUf / 2;
    EXPECT_NEAR(bound, 1.78e-4, 0.01e-4);
    EXPECT_LE(rel, bound);
  }
}

TEST_P(Accumulation, ComplexNormsAccumulateAsStated) {
  const int lv = level();
  const double kModulus = 6e-7;  // m7 to l9: estimate and one Newton step
  for (int n : {1, 3, 9, 1000, kLong})
    for (bool big : {true, false}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " big=" << big);
      // big: (1, 0) with every fourth element (0, 0), so every group of four takes exact roots at every level, and
      // one element at a multiple of 4 set to 2^25 (L1) or 2^13 (L2); random otherwise.
      std::vector<float> re = big ? std::vector<float>(n, 1.0f) : Uniform(n, 52);
      const std::vector<float> im = big ? std::vector<float>(n, 0.0f) : Uniform(n, 53);
      const int j = BigAt(n) / 4 * 4;
      if (big) {
        for (int i = 3; i < n; i += 4) re[i] = 0;
        re[j] = 0x1p25f;
      }
      const std::vector<Complex32f> z = AsComplex(re, im);
      std::vector<Complex32f> z2 = z;
      if (big) z2[j].re = 0x1p13f;
      // The subtrahends: real parts that seldom leave a difference exact, imaginary parts small beside the parts
      // of z (their differences round too).
      const std::vector<Complex32f> w = AsComplex(Uniform(n, 54, -0.5f, 0.5f), Uniform(n, 55, -1e-3f, 1e-3f));
      long double l1 = 0, l2 = 0, dl1 = 0, dl2 = 0, inf = 0, dinf = 0;
      for (int i = 0; i < n; ++i) {
        const long double m =
            std::sqrt(static_cast<long double>(z[i].re) * z[i].re + static_cast<long double>(z[i].im) * z[i].im);
        l1 += m;
        inf = std::max(inf, m);
        l2 += static_cast<long double>(z2[i].re) * z2[i].re + static_cast<long double>(z2[i].im) * z2[i].im;
        // The exact differences: every level rounds each part of them to float first, which the bounds below
        // allow for (2^-24 relative to each modulus).
        const long double dr = static_cast<long double>(z[i].re) - w[i].re;
        const long double di = static_cast<long double>(z[i].im) - w[i].im;
        dl1 += std::sqrt(dr * dr + di * di);
        dinf = std::max(dinf, std::sqrt(dr * dr + di * di));
        const long double er = static_cast<long double>(z2[i].re) - w[i].re;
        const long double ei = static_cast<long double>(z2[i].im) - w[i].im;
        dl2 += er * er + ei * ei;
      }
      const Route r = ComplexNormRoute(lv, n);
      // Moduli: m7 to l9 within 6e-7 relative; mx rounds each modulus of Norm_L1 to float (NormDiff_L1: double).
      const double modL1 = lv == kMx ? kUf + kUd : kModulus, modDiff = lv == kMx ? kUd : kModulus;
      double d = 0;
      ASSERT_EQ(tulsNorm_L1_32fc64f(z.data(), n, &d), tulStsNoErr);
      const double a1 = static_cast<double>(l1);
      EXPECT_TRUE(RoundedWithin(d, l1, modL1 * a1 + AccBound(r, n, a1 * (1 + modL1)), RefErr(n, l1), 0));
      if (big && lv != kMx && n >= 1000) {
        EXPECT_NE(d, a1);
      }
      if (big && lv == kMx) {
        EXPECT_EQ(d, a1);
      }
      ASSERT_EQ(tulsNormDiff_L1_32fc64f(z.data(), w.data(), n, &d), tulStsNoErr);
      const double b1 = static_cast<double>(dl1);
      const double rounded = kUf * b1;  // the differences rounded to float
      EXPECT_TRUE(RoundedWithin(d, dl1, rounded + modDiff * b1 + AccBound(r, n, b1 * (1 + modDiff + kUf)),
                                RefErr(n, dl1), 0));
      if (lv == kMx && n >= 1000) {
        // The rounded differences show beyond the double accumulation's own bound.
        EXPECT_GT(std::fabs(d - b1), modDiff * b1 + AccBound(r, n, b1));
      }
      // L2: the root of the double-combined sum, in double.
      auto l2Within = [&](double g, long double sq, double terms = 0) {
        const double s = static_cast<double>(sq), e = AccBound(r, n, s) + RefErr(n, sq) + terms * s;
        EXPECT_GE(g, std::sqrt(std::max(0.0, s - e)) * (1 - kUd));
        EXPECT_LE(g, std::sqrt(s + e) * (1 + kUd));
      };
      ASSERT_EQ(tulsNorm_L2_32fc64f(z2.data(), n, &d), tulStsNoErr);
      l2Within(d, l2);
      if (big && lv != kMx && n >= 1000) {
        EXPECT_NE(d, std::sqrt(static_cast<double>(l2)));
      }
      if (big && lv == kMx) {
        EXPECT_EQ(d, std::sqrt(static_cast<double>(l2)));
      }
      ASSERT_EQ(tulsNormDiff_L2_32fc64f(z2.data(), w.data(), n, &d), tulStsNoErr);
      l2Within(d, dl2, 2.0001 * kUf);  // squares of differences each within 2^-24 relative
      if (lv == kMx && n >= 1000) {
        const double want = std::sqrt(static_cast<double>(dl2));
        EXPECT_GT(std::fabs(d - want), (AccBound(r, n, 1.0) / 2 + kUd) * want);
      }
      // Largest modulus: within 3 2^-24 relative.
      float f = 0;
      ASSERT_EQ(tulsNorm_Inf_32fc32f(z.data(), n, &f), tulStsNoErr);
      EXPECT_LE(std::fabs(f - static_cast<double>(inf)), 3 * kUf * static_cast<double>(inf));
      ASSERT_EQ(tulsNormDiff_Inf_32fc32f(z.data(), w.data(), n, &f), tulStsNoErr);
      EXPECT_LE(std::fabs(f - static_cast<double>(dinf)), 3 * kUf * static_cast<double>(dinf));
      if (!big && n == kLong && lv != kMx) {
        // Random data: the float lanes stay below a tenth of the accumulation bound.
        ASSERT_EQ(tulsNorm_L2_32fc64f(z2.data(), n, &d), tulStsNoErr);
        const double want = std::sqrt(static_cast<double>(l2));
        EXPECT_LT(std::fabs(d - want) / want, AccBound(r, n, 1.0) / 2 / 10);
        ASSERT_EQ(tulsNorm_L1_32fc64f(z.data(), n, &d), tulStsNoErr);
        EXPECT_LT(std::fabs(d - a1), (kModulus + AccBound(r, n, 1.0)) * a1 / 10);
      }
    }
}

// Where the complex moduli and roots are rounded: a lone (1, 1). Norm_L1 rounds the modulus sqrt(2) to float at
// every level (mx by rule, m7 to l9 as a float root); NormDiff_L1 keeps it in double at mx; the L2 root is taken in
// double at every level.
TEST_P(Accumulation, ComplexRootsRoundedWhereStated) {
  const Complex32f one[1] = {{1, 1}}, zero[1] = {{0, 0}};
  const double r2 = std::sqrt(2.0), f2 = static_cast<float>(std::sqrt(2.0));
  double d = 0;
  ASSERT_EQ(tulsNorm_L1_32fc64f(one, 1, &d), tulStsNoErr);
  EXPECT_EQ(d, f2);
  ASSERT_EQ(tulsNormDiff_L1_32fc64f(one, zero, 1, &d), tulStsNoErr);
  EXPECT_EQ(d, level() == kMx ? r2 : f2);
  ASSERT_EQ(tulsNorm_L2_32fc64f(one, 1, &d), tulStsNoErr);
  EXPECT_EQ(d, r2);
  ASSERT_EQ(tulsNormDiff_L2_32fc64f(one, zero, 1, &d), tulStsNoErr);
  EXPECT_EQ(d, r2);
}

// Moduli from the estimate: groups of four equal elements, none zero, so the four lanes each hold one estimated
// modulus, combined in double; each within 6e-7 relative of the exact modulus.
TEST_P(Accumulation, ComplexModuliFromTheEstimate) {
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> mant(1, 2);
  std::uniform_int_distribution<int> ex(-60, 60);
  for (int k = 0; k < 4000; ++k) {
    const Complex32f c{std::ldexp(mant(rng), ex(rng)), std::ldexp(mant(rng), ex(rng) / 4)};
    const Complex32f g[4] = {c, c, c, c};
    double d = 0;
    ASSERT_EQ(tulsNorm_L1_32fc64f(g, 4, &d), tulStsNoErr);
    const double exact = 4 * std::sqrt(static_cast<double>(c.re) * c.re + static_cast<double>(c.im) * c.im);
    EXPECT_LE(std::fabs(d - exact), (6e-7 + 2 * kUd) * exact) << c.re << " " << c.im;
    const Complex32f zero[4] = {};
    ASSERT_EQ(tulsNormDiff_L1_32fc64f(g, zero, 4, &d), tulStsNoErr);
    EXPECT_LE(std::fabs(d - exact), (6e-7 + 2 * kUd) * exact) << c.re << " " << c.im;
  }
}

// ------------------------------------------------------------------------------------------------ the scaled mean
// The rule as the reference writes it: m = S / len rounded to nearest even; scale factor s > 0: m 2^-s rounded to
// nearest even (0 from 32 on); s = 0: m; s < 0, k = -s: S 2^k / len rounded once and saturated when k <= 31 and S
// fits 32 bits, else m 2^k saturated.
using i128 = __int128;
i128 DivEven(i128 v, i128 d) {  // d > 0
  const i128 mag = v < 0 ? -v : v;
  i128 q = mag / d;
  const i128 r = mag % d;
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return v < 0 ? -q : q;
}
int32_t Sat(i128 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }
int32_t MeanOracle(const std::vector<int32_t>& v, int s) {
  i128 S = 0;
  for (int32_t x : v) S += x;
  const i128 n = static_cast<i128>(v.size());
  const i128 m = DivEven(S, n);
  if (s == 0) return Sat(m);
  if (s > 0) return s >= 32 ? 0 : Sat(DivEven(m, i128{1} << s));
  const int k = -s;
  if (k <= 31 && S >= INT32_MIN && S <= INT32_MAX) return Sat(DivEven(S * (i128{1} << k), n));
  return Sat(m * (i128{1} << std::min(k, 40)));  // 2^40 already saturates any m other than 0
}

TEST_P(Accumulation, ScaledMeanRoundsTheMeanFirst) {
  struct Row {
    std::vector<int32_t> v;
    int sf;
    int32_t want;
  };
  const int32_t G = 1000000000;
  const Row rows[] = {
      // The two examples: m = 2, 2/4 = 0.5 -> 0 (5/8 would give 1); S = 4000000003 beyond 32 bits: m = 800000001,
      // doubled (8000000006/5 would give 1600000001).
      {{2, 3}, 2, 0},
      {{G, G, G, G, 3}, -1, 1600000002},
      {{-G, -G, -G, -G, -3}, -1, -1600000002},
      // Ties to even in the mean, positive and negative.
      {{1, 2}, 0, 2},
      {{1, 4}, 0, 2},
      {{-1, -2}, 0, -2},
      {{-1, -4}, 0, -2},
      // Ties to even in the scaling, positive and negative; and where the two roundings differ from one.
      {{6}, 2, 2},
      {{10}, 2, 2},
      {{14}, 2, 4},
      {{-6}, 2, -2},
      {{-10}, 2, -2},
      {{5, 0, 0, 0}, 1, 0},
      {{-5, 0, 0, 0}, 1, 0},
      {{5, 0}, 2, 0},
      {{-3, 0}, 1, -1},
      {{INT32_MIN}, 31, -1},
      {{INT32_MAX}, 31, 1},
      {{INT32_MAX}, 32, 0},
      {{INT32_MIN, INT32_MIN}, 0, INT32_MIN},
      // Negative scale factors, S within 32 bits: one rounding of S 2^k / len.
      {{1, 0, 0}, -1, 1},
      {{3, 0, 0}, -1, 2},
      {{1, 0, 0, 0}, -1, 0},
      {{3, 0, 0, 0}, -1, 2},
      {{-3, 0, 0, 0}, -1, -2},
      {{1, 2}, -1, 3},
      {{-1}, -31, INT32_MIN},
      {{1}, -31, INT32_MAX},
      // S beyond 32 bits: m 2^k, saturated.
      {{1500000000, 1500000000, 1}, -1, 2000000000},
      {{INT32_MAX, INT32_MAX, 1}, -1, INT32_MAX},
      {{INT32_MIN, INT32_MIN, 1}, -1, INT32_MIN},
      // k of 32 and more: the sign of m.
      {{1, 0, 0}, -40, 0},
      {{2, 0, 0}, -32, INT32_MAX},
      {{-2, 0, 0}, -32, INT32_MIN},
      {{1}, -1000, INT32_MAX},
  };
  for (const Row& r : rows) {
    const int n = static_cast<int>(r.v.size());
    int32_t got = 7;
    ASSERT_EQ(tulsMean_32s_Sfs(r.v.data(), n, &got, r.sf), tulStsNoErr);
    EXPECT_EQ(got, r.want) << "first element " << r.v[0] << ", len " << n << ", scale factor " << r.sf;
    EXPECT_EQ(MeanOracle(r.v, r.sf), r.want) << "oracle, first element " << r.v[0] << ", scale factor " << r.sf;
  }
  // Random vectors of every magnitude against the oracle.
  std::mt19937 rng(71);
  for (int k = 0; k < 3000; ++k) {
    const int n = 1 + static_cast<int>(rng() % 6);
    const int bits = static_cast<int>(rng() % 32);
    std::vector<int32_t> v(n);
    for (int32_t& x : v) x = static_cast<int32_t>(rng()) >> (31 - bits);
    const int sf = static_cast<int>(rng() % 81) - 40;
    int32_t got = 7;
    ASSERT_EQ(tulsMean_32s_Sfs(v.data(), n, &got, sf), tulStsNoErr);
    ASSERT_EQ(got, MeanOracle(v, sf)) << "first element " << v[0] << ", len " << n << ", scale factor " << sf;
  }
}

QUILLON_AT_EVERY_LEVEL(Accumulation);

}  // namespace
}  // namespace quillon::test
