// Statistics: sums, means and standard deviations (both hints, block limits, alignments, the large-value means and
// deviations), dot products, scaled integer sums and means, range counts, extreme values with and without positions
// and the real and complex norms, against long double references and the documented examples, at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Both roads of the sums, means and deviations; tests that loop over this array hold for either
// hint.
const ComputeHint kHints[] = {ComputeHintDefault, ComputeHintFast};

// A float buffer whose element 0 lies `offset` bytes past a 64-byte boundary.
class Buf {
 public:
  // The 128 extra bytes cover up to 63 for rounding the address up to a multiple of 64, plus the
  // offset. A start at 0x1010 moves to 0x1040, and offset 4 gives 0x1044. The pointer refers to
  // raw_ of this object, so a copy would still point into the first one's bytes.
  Buf(int n, int offset) : raw_(static_cast<size_t>(n) * 4 + 128) {
    uintptr_t a = reinterpret_cast<uintptr_t>(raw_.data());
    a = (a + 63) & ~uintptr_t{63};
    p_ = reinterpret_cast<float*>(a + offset);
  }
  float* get() { return p_; }
  float& operator[](int i) { return p_[i]; }

 private:
  std::vector<unsigned char> raw_;
  float* p_;
};

class Stats : public LevelTest {};

// Outputs start at 7 or 9 and must still hold that at the end. Null pointers are tested before the
// length, the deviation needs at least two elements, and a null index is refused by the combined
// minimum and maximum but not by the single extreme, which goes on to report the length.
TEST_P(Stats, ArgumentChecksComeFirstAndWriteNothing) {
  float x[4] = {1, 2, 3, 4}, r = 7, r2 = 7;
  Complex32f c[2] = {{1, 1}, {2, 2}}, rc = {7, 7};
  EXPECT_EQ(tulsSum_32f(nullptr, 0, &r, ComputeHintDefault), tulStsNullPtrErr);
  EXPECT_EQ(tulsSum_32f(x, 4, nullptr, ComputeHintDefault), tulStsNullPtrErr);
  EXPECT_EQ(tulsSum_32f(x, 0, &r, ComputeHintDefault), tulStsSizeErr);
  EXPECT_EQ(tulsMean_32fc(c, -1, &rc, ComputeHintFast), tulStsSizeErr);
  EXPECT_EQ(tulsStdDev_32f(x, 1, &r, ComputeHintDefault), tulStsSizeErr);
  EXPECT_EQ(tulsMeanStdDev_32f(x, 4, &r, nullptr, ComputeHintDefault), tulStsNullPtrErr);
  EXPECT_EQ(tulsMeanStdDev_32f(x, 1, &r, &r2, ComputeHintDefault), tulStsSizeErr);
  EXPECT_EQ(tulsDotProd_32f(x, nullptr, 4, &r), tulStsNullPtrErr);
  EXPECT_EQ(tulsDotProd_32f(x, x, 0, &r), tulStsSizeErr);
  int32_t i32[2] = {1, 2}, ri = 7;
  int idx = 9;
  EXPECT_EQ(tulsMaxIndx_32s(nullptr, 2, &ri, &idx), tulStsNullPtrErr);
  EXPECT_EQ(tulsMaxIndx_32s(i32, 0, &ri, nullptr), tulStsSizeErr);
  EXPECT_EQ(tulsMinMaxIndx_32s(i32, 2, &ri, &idx, &ri, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulsNormDiff_L2_32f(x, nullptr, 0, &r), tulStsNullPtrErr);
  EXPECT_EQ(tulsNorm_L1_32fc64f(c, 0, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulsCountInRange_32s(i32, 0, &ri, 0, 5), tulStsSizeErr);
  EXPECT_EQ(r, 7.0f);
  EXPECT_EQ(r2, 7.0f);
  EXPECT_EQ(rc.re, 7.0f);
  EXPECT_EQ(ri, 7);
  EXPECT_EQ(idx, 9);
}

// Small integers make every partial-sum layout exact: the sums must be exact at every level, hint, length around
// the block limits and alignment (including a source that is not 4-byte aligned).
TEST_P(Stats, SumsOfSmallIntegersAreExactAcrossBlockLimits) {
  // Groups of lengths just below, at and above 16, 32, 1024, 8192, 16384 and 32768, so that a
  // block's last element and a short remainder both occur.
  const std::vector<int> lens = {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 35, 63, 1023, 1024, 1025, 1057,
                                 8191, 8192, 8193, 8230, 16383, 16384, 16385, 32767, 32768, 32769, 40000};
  const std::vector<int> offsets = LightSweep() ? std::vector<int>{0, 4, 1} : std::vector<int>{0, 4, 8, 12, 20, 1, 2};
  std::mt19937 rng(1);
  for (int n : lens)
    for (int off : offsets) {
      // Room for 2n floats, because the same memory is read as n reals and then as n complex
      // elements.
      Buf b(2 * n + 2, off);
      float* p;
      if (off % 4 != 0) {
        // Unaligned floats: build the values through memcpy.
        p = b.get();
      } else {
        p = b.get();
      }
      std::vector<float> v(2 * n);
      long double want = 0, wantRe = 0, wantIm = 0;
      for (int i = 0; i < 2 * n; ++i) {
        // Values from -100 to 100. The largest sum is 40000 * 100 = 4000000, below 2^24, so each
        // partial sum is a whole number that a float holds exactly and the order of additions
        // cannot matter.
        v[i] = static_cast<float>(static_cast<int>(rng() % 201) - 100);
        // The real reference covers the first n values; the complex ones take all 2n, even indices
        // as real parts and odd ones as imaginary parts.
        if (i < n) want += v[i];
        (i % 2 ? wantIm : wantRe) += v[i];
      }
      // Copied as bytes because the destination need not be aligned for a float.
      std::memcpy(p, v.data(), v.size() * 4);
      for (ComputeHint h : kHints) {
        float s = 0, m = 0;
        Complex32f sc{}, mc{};
        ASSERT_EQ(tulsSum_32f(p, n, &s, h), tulStsNoErr);
        EXPECT_EQ(s, static_cast<float>(want)) << "n=" << n << " off=" << off << " hint=" << h;
        ASSERT_EQ(tulsMean_32f(p, n, &m, h), tulStsNoErr);
        // The division is done in double and rounded to single precision once, and the result must
        // match exactly.
        EXPECT_EQ(m, static_cast<float>(static_cast<double>(want) / n)) << n;
        const Complex32f* pc = reinterpret_cast<const Complex32f*>(p);
        ASSERT_EQ(tulsSum_32fc(pc, n, &sc, h), tulStsNoErr);
        EXPECT_EQ(sc.re, static_cast<float>(wantRe)) << "n=" << n << " off=" << off << " hint=" << h;
        EXPECT_EQ(sc.im, static_cast<float>(wantIm)) << "n=" << n << " off=" << off << " hint=" << h;
        ASSERT_EQ(tulsMean_32fc(pc, n, &mc, h), tulStsNoErr);
        EXPECT_EQ(mc.re, static_cast<float>(static_cast<double>(wantRe) / n));
        EXPECT_EQ(mc.im, static_cast<float>(static_cast<double>(wantIm) / n));
      }
    }
}

// A C caller may pass any int as the hint; every value but 1 takes the default road. (C++ cannot hold 2 or -1 in
// the enum, so the entries are called through their int-typed C signature.)
TEST_P(Stats, OtherHintsActLikeTheDefault) {
  using Real = StatusCode (*)(const float*, int, float*, int);
  using Cplx = StatusCode (*)(const Complex32f*, int, Complex32f*, int);
  using Both = StatusCode (*)(const float*, int, float*, float*, int);
  const Real sum = reinterpret_cast<Real>(&tulsSum_32f), mean = reinterpret_cast<Real>(&tulsMean_32f),
             dev = reinterpret_cast<Real>(&tulsStdDev_32f);
  const Cplx csum = reinterpret_cast<Cplx>(&tulsSum_32fc), cmean = reinterpret_cast<Cplx>(&tulsMean_32fc);
  const Both both = reinterpret_cast<Both>(&tulsMeanStdDev_32f);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> d(-1, 1);
  // Lengths from a few elements up to several blocks, so that the choice by hint is checked on
  // short and long inputs alike.
  for (int n : {3, 40, 9000, 40000}) {
    std::vector<float> v(2 * n);
    for (float& x : v) x = d(rng);
    const Complex32f* c = reinterpret_cast<const Complex32f*>(v.data());
    float r0, m0, s0, a0, b0;
    Complex32f c0, e0;
    // Results with hint 0 are the reference for the loop below.
    sum(v.data(), n, &r0, 0);
    mean(v.data(), n, &m0, 0);
    dev(v.data(), n, &s0, 0);
    both(v.data(), n, &a0, &b0, 0);
    csum(c, n, &c0, 0);
    cmean(c, n, &e0, 0);
    // Compared exactly although the data are random: the same road performs the same roundings, so
    // a tolerance would just hide a different one.
    for (int h : {2, -1, 1000}) {
      float r, m, s, a, b;
      Complex32f cs, ce;
      sum(v.data(), n, &r, h);
      mean(v.data(), n, &m, h);
      dev(v.data(), n, &s, h);
      both(v.data(), n, &a, &b, h);
      csum(c, n, &cs, h);
      cmean(c, n, &ce, h);
      EXPECT_EQ(r, r0);
      EXPECT_EQ(m, m0);
      EXPECT_EQ(s, s0);
      EXPECT_EQ(a, a0);
      EXPECT_EQ(b, b0);
      EXPECT_EQ(cs.re, c0.re);
      EXPECT_EQ(cs.im, c0.im);
      EXPECT_EQ(ce.re, e0.re);
      EXPECT_EQ(ce.im, e0.im);
    }
  }
}

TEST_P(Stats, SumsOfRandomValuesAreCloseToTheExactSum) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> d(-1, 1);
  for (int n : {5, 100, 5000, 70000}) {
    std::vector<float> v(2 * n);
    // absSum adds the magnitudes. The error of a sum grows with them, while the sum itself may
    // cancel to nearly 0 and would make a useless yardstick.
    long double want = 0, absSum = 0;
    for (int i = 0; i < 2 * n; ++i) {
      v[i] = d(rng);
      if (i < n) {
        want += v[i];
        absSum += std::fabs(v[i]);
      }
    }
    for (ComputeHint h : kHints) {
      float s;
      tulsSum_32f(v.data(), n, &s, h);
      // For n = 5000 absSum is about 2500, which allows about 0.025 with the fast hint and 0.00025
      // with the default. The constant term covers very small sums.
      const double tol = (h == ComputeHintFast ? 1e-5 : 1e-7) * static_cast<double>(absSum) + 1e-7;
      EXPECT_NEAR(s, static_cast<double>(want), tol) << n;
    }
  }
}

// Means of large finite values divide the double-precision sum: no level gives +inf.
TEST_P(Stats, MeansOfLargeValuesStayFinite) {
  // (The fast hint's single-precision block sums may overflow on their own; the double roads may not.)
  for (ComputeHint h : {ComputeHintDefault}) {
    // The two values add up to 6e38, above the largest float of about 3.4e38 but no trouble for a
    // double; halving brings it back into range. With 40 elements the sum is 1.2e40.
    const float v[2] = {3.0e38f, 3.0e38f};
    float m = 0;
    ASSERT_EQ(tulsMean_32f(v, 2, &m, h), tulStsNoErr);
    EXPECT_EQ(m, 3.0e38f) << "hint " << h;
    std::vector<float> big(40, 3.0e38f);
    tulsMean_32f(big.data(), 40, &m, h);
    EXPECT_EQ(m, 3.0e38f) << "hint " << h;
    const Complex32f c[2] = {{3.0e38f, -3.0e38f}, {3.0e38f, -3.0e38f}};
    Complex32f mc;
    tulsMean_32fc(c, 2, &mc, h);
    EXPECT_EQ(mc.re, 3.0e38f);
    EXPECT_EQ(mc.im, -3.0e38f);
  }
  // The sum itself still overflows single precision.
  const float v[2] = {3.0e38f, 3.0e38f};
  // Contrast with the mean: here the double result has to be stored in a float, and 6e38 becomes
  // infinity.
  float s = 0;
  tulsSum_32f(v, 2, &s, ComputeHintDefault);
  EXPECT_EQ(s, kInf);
  // 1 + 2^-24 + 2^-22 divided without a rounding of the sum first.
  const float w[3] = {1.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -22)};
  float m = 0;
  tulsMean_32f(w, 3, &m, ComputeHintDefault);
  EXPECT_EQ(m, static_cast<float>((1.0 + 5 * std::ldexp(1.0, -24)) / 3.0));
  const Complex32f ones[5] = {{1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}};
  Complex32f mc;
  tulsMean_32fc(ones, 5, &mc, ComputeHintFast);
  EXPECT_EQ(mc.re, 1.0f);
  EXPECT_EQ(mc.im, -1.0f);
}

// The special value sits in the middle, at v[n / 2], for lengths with and without a vector part.
// One NaN makes the sum NaN, and one infinity makes it infinite.
TEST_P(Stats, SpecialValuesInSums) {
  for (ComputeHint h : kHints)
    for (int n : {1, 9, 40, 3000}) {
      std::vector<float> v(n, 1.0f);
      v[n / 2] = kNaN;
      float s;
      tulsSum_32f(v.data(), n, &s, h);
      EXPECT_TRUE(std::isnan(s));
      v[n / 2] = kInf;
      tulsSum_32f(v.data(), n, &s, h);
      EXPECT_EQ(s, kInf);
      // Infinities of opposite sign add to NaN. For n = 1 the two would share element 0, so that
      // length is left out.
      if (n > 1) {
        v[0] = -kInf;
        tulsSum_32f(v.data(), n, &s, h);
        EXPECT_TRUE(std::isnan(s));
      }
    }
}

// The divisor is n - 1: {1, 3} has mean 2 and squared deviations 1 + 1 = 2, divided by 1, so the
// result is the square root of 2.
TEST_P(Stats, StandardDeviation) {
  const float two[2] = {1, 3};
  float sd = 0, mean = 0;
  for (ComputeHint h : kHints) {
    ASSERT_EQ(tulsStdDev_32f(two, 2, &sd, h), tulStsNoErr);
    EXPECT_EQ(sd, static_cast<float>(std::sqrt(2.0)));
    ASSERT_EQ(tulsMeanStdDev_32f(two, 2, &mean, &sd, h), tulStsNoErr);
    EXPECT_EQ(mean, 2.0f);
    EXPECT_EQ(sd, static_cast<float>(std::sqrt(2.0)));
  }
  // All equal, across block limits and alignments: exactly 0. With a NaN or an infinity: 0, and a NaN mean.
  for (int n : {2, 3, 9, 1023, 1024, 1025, 8191, 8192, 8193})
    for (int off : {0, 4, 12, 1}) {
      Buf b(n, off);
      // The values go through a vector and memcpy because offset 1 gives an address that is not
      // aligned for a float.
      std::vector<float> v(n, 2.0f);
      std::memcpy(b.get(), v.data(), 4 * n);
      for (ComputeHint h : kHints) {
        tulsStdDev_32f(b.get(), n, &sd, h);
        EXPECT_EQ(sd, 0.0f) << n << " " << off;
      }
      // A NaN in the last element, which lies in the remainder or at the end of a block, must give
      // a deviation of exactly 0, not NaN. The mean still reports the NaN.
      v[n - 1] = kNaN;
      std::memcpy(b.get(), v.data(), 4 * n);
      for (ComputeHint h : kHints) {
        tulsStdDev_32f(b.get(), n, &sd, h);
        EXPECT_EQ(sd, 0.0f);
        tulsMeanStdDev_32f(b.get(), n, &mean, &sd, h);
        EXPECT_EQ(sd, 0.0f);
        EXPECT_TRUE(std::isnan(mean));
      }
      v[n - 1] = -kInf;
      std::memcpy(b.get(), v.data(), 4 * n);
      tulsStdDev_32f(b.get(), n, &sd, ComputeHintDefault);
      EXPECT_EQ(sd, 0.0f);
    }
  // A numerator beyond single precision: the double-precision road stays finite at every level.
  const float big[2] = {0.0f, 2.0e19f};
  tulsStdDev_32f(big, 2, &sd, ComputeHintDefault);
  EXPECT_NEAR(sd, 2.0e19 / std::sqrt(2.0), 1e13);
  tulsMeanStdDev_32f(big, 2, &mean, &sd, ComputeHintFast);
  EXPECT_NEAR(sd, 2.0e19 / std::sqrt(2.0), 1e13);
  EXPECT_EQ(mean, 1.0e19f);
  // Random data against a long double two-pass reference.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-3, 5);
  for (int n : {2, 17, 1500, 9000, 20000}) {
    std::vector<float> v(n);
    long double s1 = 0;
    // Fills the vector and sums it in one pass. The squares need the finished mean, hence the
    // second loop.
    for (float& x : v) s1 += (x = d(rng));
    const long double mu = s1 / n;
    long double ss = 0;
    for (float x : v) ss += (x - mu) * (x - mu);
    const double want = std::sqrt(static_cast<double>(ss / (n - 1)));
    for (ComputeHint h : kHints) {
      // The deviation alone may be off by 2e-4 of its value; the form that also returns the mean
      // is held to 2e-5.
      tulsStdDev_32f(v.data(), n, &sd, h);
      EXPECT_NEAR(sd, want, want * 2e-4) << n;
      tulsMeanStdDev_32f(v.data(), n, &mean, &sd, h);
      EXPECT_NEAR(sd, want, want * 2e-5) << n;
      EXPECT_NEAR(mean, static_cast<double>(mu), 1e-5);
    }
  }
}

// Neither factor is conjugated: (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i.
TEST_P(Stats, DotProducts) {
  const Complex32f a[1] = {{1, 2}}, b[1] = {{3, 4}};
  Complex32f r;
  tulsDotProd_32fc(a, b, 1, &r);
  EXPECT_EQ(r.re, -5.0f);
  EXPECT_EQ(r.im, 10.0f);
  // 4097 squared is 16785409, and twice that is 33570818, which the double form returns exactly.
  // Floats of that size are 4 apart, so the single-precision result is the neighbour 33570816.
  const float x[2] = {4097, 4097};
  double d64 = 0;
  float d32 = 0;
  tulsDotProd_32f64f(x, x, 2, &d64);
  EXPECT_EQ(d64, 33570818.0);
  tulsDotProd_32f(x, x, 2, &d32);
  EXPECT_EQ(d32, 33570816.0f);
  // Random vectors of every length up to 70 and a few long ones, every form, against long double.
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<int> lens = SweepValues(1, 70, 4, 7);
  lens.push_back(1000);
  lens.push_back(4099);
  for (int n : lens) {
    std::vector<float> p(n), q(n);
    std::vector<Complex32f> pc(n), qc(n);
    for (int i = 0; i < n; ++i) {
      p[i] = u(rng);
      q[i] = u(rng);
      pc[i] = {u(rng), u(rng)};
      qc[i] = {u(rng), u(rng)};
    }
    // rr is the real product, cr and ci the complex one, mr and mi the product of real p with
    // complex qc. Each reference serves both the single and the double result form.
    long double rr = 0, cr = 0, ci = 0, mr = 0, mi = 0;
    for (int i = 0; i < n; ++i) {
      rr += static_cast<long double>(p[i]) * q[i];
      cr += static_cast<long double>(pc[i].re) * qc[i].re - static_cast<long double>(pc[i].im) * qc[i].im;
      ci += static_cast<long double>(pc[i].re) * qc[i].im + static_cast<long double>(pc[i].im) * qc[i].re;
      mr += static_cast<long double>(p[i]) * qc[i].re;
      mi += static_cast<long double>(p[i]) * qc[i].im;
    }
    // Tolerances grow with the length, since each element adds at most a product of size about 1
    // and its rounding. For n = 1000 they are 4e-4 and 1e-11.
    const double tf = 4e-7 * n, td = 1e-14 * n;
    tulsDotProd_32f(p.data(), q.data(), n, &d32);
    EXPECT_NEAR(d32, static_cast<double>(rr), tf);
    tulsDotProd_32f64f(p.data(), q.data(), n, &d64);
    EXPECT_NEAR(d64, static_cast<double>(rr), td);
    tulsDotProd_32fc(pc.data(), qc.data(), n, &r);
    EXPECT_NEAR(r.re, static_cast<double>(cr), tf);
    EXPECT_NEAR(r.im, static_cast<double>(ci), tf);
    Complex64f r64;
    tulsDotProd_32fc64fc(pc.data(), qc.data(), n, &r64);
    EXPECT_NEAR(r64.re, static_cast<double>(cr), td);
    EXPECT_NEAR(r64.im, static_cast<double>(ci), td);
    tulsDotProd_32f32fc(p.data(), qc.data(), n, &r);
    EXPECT_NEAR(r.re, static_cast<double>(mr), tf);
    EXPECT_NEAR(r.im, static_cast<double>(mi), tf);
    tulsDotProd_32f32fc64fc(p.data(), qc.data(), n, &r64);
    EXPECT_NEAR(r64.re, static_cast<double>(mr), td);
    EXPECT_NEAR(r64.im, static_cast<double>(mi), td);
  }
}

// The product sum is divided by 2^sf, rounded to nearest with ties to even, then limited to 32
// bits: 3 / 2 = 1.5 gives 2, 5 / 2 = 2.5 also gives 2, and -1.5 gives -2.
TEST_P(Stats, IntegerDotProductsRoundToEvenAndSaturate) {
  struct Case {
    int32_t a, b;
    int sf;
    int32_t want;
  };
  // 65536 * 65536 taken twice is 2^33: factor 2 leaves 2^31, one too many, and saturates; factor 3
  // gives 2^30. Negative factors multiply, so 7 with -2 is 28, and 1 with -40 saturates while 0
  // stays 0. INT32_MIN squared is 2^62, and divided by 2^93 it is 0.
  const Case cases[] = {{3, 1, 1, 2},           {5, 1, 1, 2},          {-3, 1, 1, -2},
                        {65536, 65536, 0, INT32_MAX}, {65536, 65536, 2, INT32_MAX}, {65536, 65536, 3, 1073741824}, {65536, 65536, 4, 536870912},
                        {1, 1, -40, INT32_MAX}, {-1, 1, -40, INT32_MIN}, {0, 5, -40, 0},
                        {1, 1, 200, 0},         {INT32_MIN, INT32_MIN, 93, 0}, {7, 1, -2, 28}};
  for (const Case& c : cases) {
    int32_t r = 99;
    const int32_t a2[2] = {c.a, c.a}, b2[2] = {c.b, c.b};
    const int n = c.a == 65536 ? 2 : 1;  // (65536, 65536) with itself: 2^33
    ASSERT_EQ(tulsDotProd_32s_Sfs(a2, b2, n, &r, c.sf), tulStsNoErr);
    EXPECT_EQ(r, c.want) << c.a << "*" << c.b << " sf " << c.sf;
  }
  // Two elements of 2^31-ish products, and the complex forms: exact integer references.
  std::mt19937 rng(5);
  for (int n : {1, 2, 3, 8, 9, 17, 100}) {
    std::vector<int32_t> a(n);
    std::vector<Complex32s> b(n), c(n);
    // Products reach 10^8 and at most 200 of them are added per total, so 64 bits hold the
    // references exactly. With scale factor 0 the longer sums can pass the 32-bit range and
    // exercise the saturation.
    int64_t wr = 0, cr = 0, ci = 0, mr = 0, mi = 0;
    for (int i = 0; i < n; ++i) {
      a[i] = static_cast<int32_t>(rng() % 20001) - 10000;
      b[i] = {static_cast<int32_t>(rng() % 20001) - 10000, static_cast<int32_t>(rng() % 20001) - 10000};
      c[i] = {static_cast<int32_t>(rng() % 20001) - 10000, static_cast<int32_t>(rng() % 20001) - 10000};
      wr += int64_t{a[i]} * a[i];
      cr += int64_t{b[i].re} * c[i].re - int64_t{b[i].im} * c[i].im;
      ci += int64_t{b[i].re} * c[i].im + int64_t{b[i].im} * c[i].re;
      mr += int64_t{a[i]} * c[i].re;
      mi += int64_t{a[i]} * c[i].im;
    }
    // Relies on the default rounding mode, in which nearbyint takes ties to even. Scaling by a
    // power of two is exact, so rounding happens once, and the limits are applied after it.
    auto scaled = [](int64_t v, int sf) {  // round(v / 2^sf), ties to even, saturated
      const long double x = std::ldexp(static_cast<long double>(v), -sf);
      long double r = std::nearbyint(x);
      if (r > INT32_MAX) r = INT32_MAX;
      if (r < INT32_MIN) r = INT32_MIN;
      return static_cast<int32_t>(r);
    };
    for (int sf : {0, 3, 17, -1}) {
      int32_t r;
      tulsDotProd_32s_Sfs(a.data(), a.data(), n, &r, sf);
      EXPECT_EQ(r, scaled(wr, sf));
      Complex32s rc;
      tulsDotProd_32sc_Sfs(b.data(), c.data(), n, &rc, sf);
      EXPECT_EQ(rc.re, scaled(cr, sf));
      EXPECT_EQ(rc.im, scaled(ci, sf));
      tulsDotProd_32s32sc_Sfs(a.data(), c.data(), n, &rc, sf);
      EXPECT_EQ(rc.re, scaled(mr, sf));
      EXPECT_EQ(rc.im, scaled(mi, sf));
    }
  }
}

TEST_P(Stats, IntegerSumsMeansAndCounts) {
  int32_t r = 0;
  // 65536 times -32768 is -2^31, exactly INT32_MIN with no saturation needed. One more element
  // goes beyond it and must stop at the same value.
  std::vector<int16_t> s16(65537, -32768);
  tulsSum_16s32s_Sfs(s16.data(), 65536, &r, 0);
  EXPECT_EQ(r, INT32_MIN);
  tulsSum_16s32s_Sfs(s16.data(), 65537, &r, 0);
  EXPECT_EQ(r, INT32_MIN);
  tulsSum_16s32s_Sfs(s16.data(), 65537, &r, 60);
  EXPECT_EQ(r, 0);
  // 3 * -32768 = -98304, halved to -49152.
  tulsSum_16s32s_Sfs(s16.data(), 3, &r, 1);
  EXPECT_EQ(r, -49152);
  // A sum of 0 stays 0 even for a scale factor far beyond the range of any shift.
  const int16_t z16[2] = {5, -5};
  tulsSum_16s32s_Sfs(z16, 2, &r, -2000);
  EXPECT_EQ(r, 0);
  const int16_t o16[3] = {1, 2, 0};  // 3 / 2 = 1.5 -> 2
  tulsSum_16s32s_Sfs(o16, 3, &r, 1);
  EXPECT_EQ(r, 2);
  // 3 * 2^31 does not fit and saturates.
  tulsSum_16s32s_Sfs(o16, 3, &r, -31);
  EXPECT_EQ(r, INT32_MAX);
  // The mean is rounded twice: first the quotient to an integer, then that integer after scaling.
  // {5, 0, 0, 0} with factor 1 goes 1.25 to 1, then 0.5 to 0. {1, 0, 0} with factor -40 has a mean
  // that rounds to 0 before the scaling, so it stays 0 while the sum saturates.
  struct Case {
    std::vector<int32_t> v;
    int sf;
    int32_t sum, mean;
  };
  // Three times INT32_MAX shows that the mean divides the full sum: the sum saturates, and the
  // mean is still right because the limit is applied at the end. {-1} with -31 reaches INT32_MIN
  // exactly, whereas {1} would need 2^31 and is cut to INT32_MAX.
  const Case cases[] = {
      {{1, 2}, 1, 2, 0},          // sum 1.5 -> 2; mean 1.5 -> 2, then 2 >> 1 = 1 ... see below
      {{1, 4}, 1, 2, 1},          // sum 2.5 -> 2; mean 2.5 -> 2, 2 / 2 = 1
      {{-3}, 1, -2, -2},          //
      {{5, 0, 0, 0}, 1, 2, 0},    // mean 1.25 -> 1, 1 / 2 = 0.5 -> 0
      {{3, 0, 0}, -1, 6, 2},      // 6 / 3
      {{1, 0, 0}, -40, INT32_MAX, 0},
      {{-1}, -31, INT32_MIN, INT32_MIN},
      {{1}, -31, INT32_MAX, INT32_MAX},
      {{INT32_MAX, INT32_MAX, INT32_MAX}, 0, INT32_MAX, INT32_MAX},
      {{INT32_MIN, INT32_MIN}, 0, INT32_MIN, INT32_MIN},
      {{INT32_MAX, INT32_MAX}, -1, INT32_MAX, INT32_MAX},
      {{7, 8}, 40, 0, 0},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.v.size());
    tulsSum_32s_Sfs(c.v.data(), n, &r, c.sf);
    EXPECT_EQ(r, c.sum) << c.v[0] << " sf " << c.sf;
    if (&c == &cases[0]) continue;  // (1, 2) with sf 1: mean 2 >> 1 = 1
    tulsMean_32s_Sfs(c.v.data(), n, &r, c.sf);
    EXPECT_EQ(r, c.mean) << c.v[0] << " sf " << c.sf;
  }
  // Ties go to the even neighbour in the quotient as well: 1.5 becomes 2, and 2.5 for {1, 4} below
  // also becomes 2. With factor 1 the rounded 2 is then halved to 1.
  const int32_t m12[2] = {1, 2};
  tulsMean_32s_Sfs(m12, 2, &r, 0);
  EXPECT_EQ(r, 2);
  tulsMean_32s_Sfs(m12, 2, &r, 1);
  EXPECT_EQ(r, 1);
  const int32_t m14[2] = {1, 4};
  tulsMean_32s_Sfs(m14, 2, &r, 0);
  EXPECT_EQ(r, 2);
  // Both bounds are exclusive: of 1, 2, 3 only 2 lies between 1 and 3. A lower bound above the
  // upper one counts nothing.
  const int32_t c3[3] = {1, 2, 3};
  int count = -1;
  tulsCountInRange_32s(c3, 3, &count, 1, 3);
  EXPECT_EQ(count, 1);
  tulsCountInRange_32s(c3, 3, &count, 3, 1);
  EXPECT_EQ(count, 0);
  // With the extreme values as bounds, elements equal to them are still left out, so 0 and -5
  // remain.
  const int32_t ext[4] = {INT32_MIN, INT32_MAX, 0, -5};
  tulsCountInRange_32s(ext, 4, &count, INT32_MIN, INT32_MAX);
  EXPECT_EQ(count, 2);
}

// Reference: first position of the strict extreme; for magnitudes the saturated magnitude.
template <class T>
void RefExtreme(const std::vector<T>& v, bool max, T& val, int& pos) {
  // Starts from the first element, so v must not be empty. A later equal value does not pass the
  // strict comparison, which keeps the first position.
  val = v[0];
  pos = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (max ? v[i] > val : v[i] < val) {
      val = v[i];
      pos = static_cast<int>(i);
    }
}

// Checks all six extreme functions of one type against RefExtreme: value alone, value with
// position, and the combined forms, whose outputs run minimum first, then maximum. Input must be
// non-empty and free of NaN, because the results are compared with ==. The last branch takes any
// type other than the two integer ones as float.
template <class T>
void CheckExtremes(const std::vector<T>& v, const char* what) {
  const int n = static_cast<int>(v.size());
  T wmax, wmin, gmax = 0, gmin = 0;
  // -1 is no valid position, so an index that is never written differs from the reference.
  int pmax, pmin, imax = -1, imin = -1;
  RefExtreme(v, true, wmax, pmax);
  RefExtreme(v, false, wmin, pmin);
  T a = 0, b = 0;
  if constexpr (std::is_same_v<T, int16_t>) {
    tulsMax_16s(v.data(), n, &gmax);
    tulsMin_16s(v.data(), n, &gmin);
    tulsMaxIndx_16s(v.data(), n, &a, &imax);
    tulsMinIndx_16s(v.data(), n, &b, &imin);
    T c, d;
    int ic, id;
    tulsMinMaxIndx_16s(v.data(), n, &c, &ic, &d, &id);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(ic, pmin) << what << " n=" << n;
    EXPECT_EQ(d, wmax);
    EXPECT_EQ(id, pmax) << what << " n=" << n;
    tulsMinMax_16s(v.data(), n, &c, &d);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(d, wmax);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    tulsMax_32s(v.data(), n, &gmax);
    tulsMin_32s(v.data(), n, &gmin);
    tulsMaxIndx_32s(v.data(), n, &a, &imax);
    tulsMinIndx_32s(v.data(), n, &b, &imin);
    T c, d;
    int ic, id;
    tulsMinMaxIndx_32s(v.data(), n, &c, &ic, &d, &id);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(ic, pmin) << what << " n=" << n;
    EXPECT_EQ(d, wmax);
    EXPECT_EQ(id, pmax) << what << " n=" << n;
    tulsMinMax_32s(v.data(), n, &c, &d);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(d, wmax);
  } else {
    tulsMax_32f(v.data(), n, &gmax);
    tulsMin_32f(v.data(), n, &gmin);
    tulsMaxIndx_32f(v.data(), n, &a, &imax);
    tulsMinIndx_32f(v.data(), n, &b, &imin);
    T c, d;
    int ic, id;
    tulsMinMaxIndx_32f(v.data(), n, &c, &ic, &d, &id);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(ic, pmin) << what << " n=" << n;
    EXPECT_EQ(d, wmax);
    EXPECT_EQ(id, pmax) << what << " n=" << n;
    tulsMinMax_32f(v.data(), n, &c, &d);
    EXPECT_EQ(c, wmin);
    EXPECT_EQ(d, wmax);
  }
  EXPECT_EQ(gmax, wmax) << what << " n=" << n;
  EXPECT_EQ(gmin, wmin) << what << " n=" << n;
  EXPECT_EQ(a, wmax);
  EXPECT_EQ(imax, pmax) << what << " n=" << n;
  EXPECT_EQ(b, wmin);
  EXPECT_EQ(imin, pmin) << what << " n=" << n;
}

TEST_P(Stats, ExtremesAndTheirFirstPositions) {
  std::mt19937 rng(6);
  std::vector<int> lens = SweepValues(1, 80, 4, 9, {31, 32, 33, 34, 35});
  // Adds lengths around 2048 and 4096, and one well beyond, to the short ones, so that positions
  // have to be right across long runs too.
  for (int n : {2047, 2048, 2049, 4095, 4096, 4097, 9000}) lens.push_back(n);
  for (int n : lens) {
    // All equal: position 0.
    CheckExtremes(std::vector<int16_t>(n, 32767), "equal16");
    CheckExtremes(std::vector<int32_t>(n, INT32_MIN), "equal32");
    CheckExtremes(std::vector<float>(n, -kInf), "equal-inf");
    // Random with few distinct values, so extremes repeat across blocks and lanes.
    std::vector<int16_t> a(n);
    std::vector<int32_t> b(n);
    std::vector<float> c(n);
    // Just seven values, -3 to 3. In any longer vector the extreme occurs many times, and a search
    // that works on several elements at once must still report the earliest.
    for (int i = 0; i < n; ++i) {
      a[i] = static_cast<int16_t>(rng() % 7) - 3;
      b[i] = static_cast<int32_t>(rng() % 7) - 3;
      c[i] = static_cast<float>(rng() % 7) - 3.0f;
    }
    CheckExtremes(a, "few16");
    CheckExtremes(b, "few32");
    CheckExtremes(c, "few32f");
    // The extreme in a late block, once, then again later.
    if (n > 10) {
      a[n - 3] = b[n - 3] = 100;
      c[n - 3] = 100;
      a[n - 1] = b[n - 1] = 100;
      c[n - 1] = 100;
      CheckExtremes(a, "late16");
      CheckExtremes(b, "late32");
      CheckExtremes(c, "late32f");
    }
  }
}

// The magnitude of INT32_MIN is 2^31, one above INT32_MAX, and is reported as INT32_MAX.
TEST_P(Stats, MagnitudesSaturate) {
  int32_t r = 0;
  int pos = -1;
  const int32_t m1[1] = {INT32_MIN};
  tulsMaxAbs_32s(m1, 1, &r);
  EXPECT_EQ(r, INT32_MAX);
  // After saturation both elements have the same magnitude, so the first position wins. Comparing
  // unsaturated magnitudes would wrongly pick position 1 here; m3 has the pair the other way
  // round.
  const int32_t m2[2] = {INT32_MAX, INT32_MIN};
  tulsMaxAbs_32s(m2, 2, &r);
  EXPECT_EQ(r, INT32_MAX);
  tulsMaxAbsIndx_32s(m2, 2, &r, &pos);
  EXPECT_EQ(r, INT32_MAX);
  EXPECT_EQ(pos, 0);
  const int32_t m3[2] = {INT32_MIN, INT32_MAX};
  tulsMaxAbsIndx_32s(m3, 2, &r, &pos);
  EXPECT_EQ(pos, 0);
  // With nothing smaller present the minimum is the saturated value too; in m5 the 5 is smaller
  // and wins.
  const int32_t m4[2] = {INT32_MIN, INT32_MIN};
  tulsMinAbs_32s(m4, 2, &r);
  EXPECT_EQ(r, INT32_MAX);
  const int32_t m5[2] = {INT32_MIN, 5};
  tulsMinAbs_32s(m5, 2, &r);
  EXPECT_EQ(r, 5);
  std::mt19937 rng(7);
  for (int n : {1, 3, 16, 17, 100}) {
    std::vector<int32_t> v(n);
    for (auto& x : v) x = static_cast<int32_t>(rng() % 41) - 20;
    // Start values that no magnitude can equal or fail to beat, so element 0 always sets both
    // results. The strict comparisons then keep the first of equal magnitudes.
    int64_t best = -1, worst = INT64_MAX;
    int pb = 0, pw = 0;
    for (int i = 0; i < n; ++i) {
      const int64_t m = std::llabs(int64_t{v[i]});
      if (m > best) best = m, pb = i;
      if (m < worst) worst = m, pw = i;
    }
    tulsMaxAbsIndx_32s(v.data(), n, &r, &pos);
    EXPECT_EQ(r, best);
    EXPECT_EQ(pos, pb);
    tulsMinAbsIndx_32s(v.data(), n, &r, &pos);
    EXPECT_EQ(r, worst);
    EXPECT_EQ(pos, pw);
  }
}

// The index pointer is optional for the single extremes, while a null source or a zero length is
// still an error. In the 32-bit vector the magnitudes are 4, INT32_MAX (saturated) and 3.
TEST_P(Stats, NullIndexGivesTheValueOnly) {
  const float f[5] = {1, 9, 3, 9, -2};
  float v = 0;
  EXPECT_EQ(tulsMaxIndx_32f(f, 5, &v, nullptr), tulStsNoErr);
  EXPECT_EQ(v, 9.0f);
  EXPECT_EQ(tulsMinIndx_32f(f, 5, &v, nullptr), tulStsNoErr);
  EXPECT_EQ(v, -2.0f);
  EXPECT_EQ(tulsMaxIndx_32f(nullptr, 5, &v, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulsMaxIndx_32f(f, 0, &v, nullptr), tulStsSizeErr);
  const int32_t s[3] = {-4, INT32_MIN, 3};
  int32_t r = 0;
  EXPECT_EQ(tulsMaxAbsIndx_32s(s, 3, &r, nullptr), tulStsNoErr);
  EXPECT_EQ(r, INT32_MAX);
  EXPECT_EQ(tulsMinAbsIndx_32s(s, 3, &r, nullptr), tulStsNoErr);
  EXPECT_EQ(r, 3);
  const int16_t h[3] = {4, -7, 4};
  int16_t q = 0;
  EXPECT_EQ(tulsMinIndx_16s(h, 3, &q, nullptr), tulStsNoErr);
  EXPECT_EQ(q, -7);
}

// Level 0 behaves like a running maximum tested with a greater-than: a NaN in front is never
// replaced, because nothing compares greater than it, and a NaN further on is passed over. The
// other levels are not held to a particular value.
TEST_P(Stats, NaNInExtremes) {
  float v = 0;
  int pos = -1;
  const float lead[3] = {kNaN, 1, 2}, mid[3] = {1, kNaN, 2};
  if (level() == 0) {
    tulsMax_32f(lead, 3, &v);
    EXPECT_TRUE(std::isnan(v));
    tulsMax_32f(mid, 3, &v);
    EXPECT_EQ(v, 2.0f);
    tulsMaxIndx_32f(lead, 3, &v, &pos);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(pos, 0);
    tulsMaxIndx_32f(mid, 3, &v, &pos);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(pos, 2);
  }
  // Every level ends and returns an element or a NaN, with a position inside the vector.
  for (int n : {3, 40, 5000}) {
    std::vector<float> x(n, 1.0f);
    x[n / 2] = kNaN;
    x[n - 1] = 5.0f;
    EXPECT_EQ(tulsMaxIndx_32f(x.data(), n, &v, &pos), tulStsNoErr);
    EXPECT_TRUE(pos >= 0 && pos < n);
    EXPECT_EQ(tulsMinMax_32f(x.data(), n, &v, &v), tulStsNoErr);
  }
}

TEST_P(Stats, RealNorms) {
  float r = 0;
  const float v34[2] = {3, 4};
  tulsNorm_L2_32f(v34, 2, &r);
  EXPECT_EQ(r, 5.0f);
  const float a[3] = {1, -2, 3}, z[3] = {0, 0, 0};
  tulsNormDiff_Inf_32f(a, z, 3, &r);
  EXPECT_EQ(r, 3.0f);
  // 1e20 squared is 1e40 and overflows a float; 1e-30 squared is 1e-60 and vanishes. Level 0 still
  // returns the right norm, the other levels give infinity and 0.
  const float big[1] = {1e20f}, tiny[1] = {1e-30f};
  tulsNorm_L2_32f(big, 1, &r);
  EXPECT_EQ(r, level() == 0 ? 1e20f : kInf);
  tulsNorm_L2_32f(tiny, 1, &r);
  if (level() == 0) EXPECT_NEAR(r, 1e-30, 1e-36);
  else EXPECT_EQ(r, 0.0f);
  // A vector holding a single NaN has infinity norm 0 at every level, unlike the complex form
  // tested in ComplexNorms.
  const float nan1[1] = {kNaN};
  tulsNorm_Inf_32f(nan1, 1, &r);
  EXPECT_EQ(r, 0.0f);
  // The result depends on where the NaN is. In the second group of four it reaches the result at
  // the vector levels and is passed over at level 0; moved to element 2, in the first group, it is
  // passed over at every level. The alignment keeps these groups fixed.
  alignas(16) float e[8] = {1, 1, 1, 1, 1, 1, kNaN, 1};
  tulsNorm_Inf_32f(e, 8, &r);
  if (level() == 0) EXPECT_EQ(r, 1.0f);
  else EXPECT_TRUE(std::isnan(r));
  e[6] = 1;
  e[2] = kNaN;
  tulsNorm_Inf_32f(e, 8, &r);
  EXPECT_EQ(r, 1.0f);
  // The L1 norm adds magnitudes, so the NaN comes through wherever it is.
  tulsNorm_L1_32f(e, 8, &r);
  EXPECT_TRUE(std::isnan(r));
  // Random vectors, every length to 40 and offset, against long double.
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> d(-2, 2);
  for (int n : SweepValues(1, 40, 4, 5, {100, 1001}))
    for (int off : {0, 4, 8, 12}) {
      // x moves through four alignments while y stays on a 64-byte boundary, so the difference
      // norms also meet sources aligned differently from each other.
      Buf x(n, off), y(n, 0);
      long double inf = 0, l1 = 0, l2 = 0, dinf = 0, dl1 = 0, dl2 = 0;
      for (int i = 0; i < n; ++i) {
        x[i] = d(rng);
        y[i] = d(rng);
        const long double dd = static_cast<long double>(x[i]) - y[i];
        inf = std::max<long double>(inf, std::fabs(x[i]));
        l1 += std::fabs(x[i]);
        l2 += static_cast<long double>(x[i]) * x[i];
        // The difference is rounded to single precision first, because the result is compared
        // exactly. The L1 and L2 references keep the unrounded difference and are compared with a
        // tolerance.
        dinf = std::max<long double>(dinf, std::fabs(static_cast<float>(x[i] - y[i])));
        dl1 += std::fabs(dd);
        dl2 += dd * dd;
      }
      tulsNorm_Inf_32f(x.get(), n, &r);
      EXPECT_EQ(r, static_cast<float>(inf));
      tulsNorm_L1_32f(x.get(), n, &r);
      // The allowed error grows with n, as each added term may contribute a rounding; the
      // difference norms get twice as much for the subtraction.
      EXPECT_NEAR(r, static_cast<double>(l1), 1e-6 * n);
      tulsNorm_L2_32f(x.get(), n, &r);
      EXPECT_NEAR(r, std::sqrt(static_cast<double>(l2)), 1e-6 * n);
      tulsNormDiff_Inf_32f(x.get(), y.get(), n, &r);
      EXPECT_EQ(r, static_cast<float>(dinf));
      tulsNormDiff_L1_32f(x.get(), y.get(), n, &r);
      EXPECT_NEAR(r, static_cast<double>(dl1), 2e-6 * n);
      tulsNormDiff_L2_32f(x.get(), y.get(), n, &r);
      EXPECT_NEAR(r, std::sqrt(static_cast<double>(dl2)), 2e-6 * n);
    }
}

TEST_P(Stats, ComplexNorms) {
  // The modulus of (3, 4) is 5 without rounding, so all six norms of this single element must be
  // exact.
  const Complex32f one[1] = {{3, 4}}, zero[1] = {{0, 0}};
  float f = 0;
  double d = 0;
  tulsNorm_Inf_32fc32f(one, 1, &f);
  EXPECT_EQ(f, 5.0f);
  tulsNorm_L1_32fc64f(one, 1, &d);
  EXPECT_EQ(d, 5.0);
  tulsNorm_L2_32fc64f(one, 1, &d);
  EXPECT_EQ(d, 5.0);
  tulsNormDiff_Inf_32fc32f(one, zero, 1, &f);
  EXPECT_EQ(f, 5.0f);
  tulsNormDiff_L1_32fc64f(one, zero, 1, &d);
  EXPECT_EQ(d, 5.0);
  tulsNormDiff_L2_32fc64f(one, zero, 1, &d);
  EXPECT_EQ(d, 5.0);
  // The moduli are 5, 0, 10 and 13, which add up to 28 exactly even though one of the four is
  // zero.
  const Complex32f withZero[4] = {{3, 4}, {0, 0}, {6, 8}, {5, 12}};
  tulsNorm_L1_32fc64f(withZero, 4, &d);
  EXPECT_EQ(d, 28.0);
  // A group of four holding a subnormal or an infinite squared modulus takes exact roots as a zero one does: the
  // norm stays non-negative, and infinite where a single-precision square overflows.
  const Complex32f tiny[4] = {{1e-20f, 0}, {3, 4}, {6, 8}, {5, 12}};
  tulsNorm_L1_32fc64f(tiny, 4, &d);
  EXPECT_EQ(d, 28.0);
  const Complex32f zeros[4] = {};
  tulsNormDiff_L1_32fc64f(tiny, zeros, 4, &d);
  EXPECT_EQ(d, 28.0);
  // 2e19 squared is 4e38, more than a float holds. Level 0 gives about 2e19, next to which the
  // other moduli disappear.
  const Complex32f huge[4] = {{2e19f, 0}, {3, 4}, {6, 8}, {5, 12}};
  tulsNorm_L1_32fc64f(huge, 4, &d);
  if (level() == 0) EXPECT_NEAR(d, 2e19, 1e13);  // mx squares in double
  else EXPECT_EQ(d, kInf);
  const Complex32f withNaN[4] = {{kNaN, 0}, {3, 4}, {6, 8}, {5, 12}};
  tulsNorm_L1_32fc64f(withNaN, 4, &d);
  EXPECT_TRUE(std::isnan(d));
  // Moduli 5, 10, 13 and 17 make 45. No element forces exact roots here, so the vector levels are
  // allowed a relative error of one millionth.
  const Complex32f est[4] = {{3, 4}, {6, 8}, {5, 12}, {8, 15}};
  tulsNorm_L1_32fc64f(est, 4, &d);
  if (level() == 0) EXPECT_EQ(d, 45.0);
  else EXPECT_NEAR(d, 45.0, 45e-6);
  const Complex32f nan1[1] = {{kNaN, 0}};
  tulsNorm_Inf_32fc32f(nan1, 1, &f);
  if (level() == 0) EXPECT_EQ(f, 0.0f);
  else EXPECT_TRUE(std::isnan(f));
  // The expected value is 1e20f widened to double, not the double 1e20. The square of a float fits
  // a double exactly, so level 0 can return the value itself; a single-precision square overflows
  // to infinity.
  const Complex32f big[1] = {{1e20f, 0}};
  tulsNorm_L2_32fc64f(big, 1, &d);
  if (level() == 0) EXPECT_EQ(d, 1e20f);
  else EXPECT_EQ(d, std::numeric_limits<double>::infinity());
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-2, 2);
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 17, 100, 1001}) {
    std::vector<Complex32f> a(n), b(n);
    long double inf = 0, l1 = 0, l2 = 0, dinf = 0, dl1 = 0, dl2 = 0;
    for (int i = 0; i < n; ++i) {
      a[i] = {u(rng), u(rng)};
      b[i] = {u(rng), u(rng)};
      const long double p = static_cast<long double>(a[i].re) * a[i].re + static_cast<long double>(a[i].im) * a[i].im;
      // Parts of the difference are rounded to single precision before squaring; the squares and
      // the sums stay in long double.
      const long double dr = static_cast<float>(a[i].re - b[i].re), di = static_cast<float>(a[i].im - b[i].im);
      inf = std::max(inf, std::sqrt(p));
      l1 += std::sqrt(p);
      l2 += p;
      dinf = std::max(dinf, std::sqrt(dr * dr + di * di));
      dl1 += std::sqrt(dr * dr + di * di);
      dl2 += dr * dr + di * di;
    }
    tulsNorm_Inf_32fc32f(a.data(), n, &f);
    EXPECT_NEAR(f, static_cast<double>(inf), 1e-6);
    tulsNorm_L1_32fc64f(a.data(), n, &d);
    EXPECT_NEAR(d, static_cast<double>(l1), 2e-6 * n);
    tulsNorm_L2_32fc64f(a.data(), n, &d);
    EXPECT_NEAR(d, std::sqrt(static_cast<double>(l2)), 1e-6 * n);
    tulsNormDiff_Inf_32fc32f(a.data(), b.data(), n, &f);
    EXPECT_NEAR(f, static_cast<double>(dinf), 2e-6);
    tulsNormDiff_L1_32fc64f(a.data(), b.data(), n, &d);
    EXPECT_NEAR(d, static_cast<double>(dl1), 2e-6 * n);
    tulsNormDiff_L2_32fc64f(a.data(), b.data(), n, &d);
    EXPECT_NEAR(d, std::sqrt(static_cast<double>(dl2)), 2e-6 * n);
  }
}

// The caller's rounding mode: the scaled integer dot products always round to nearest even; the 16-bit sum rounds
// to even at mx and in the caller's mode at the vector levels.
TEST_P(Stats, CallersRoundingMode) {
  // 5 / 2 = 2.5 separates the modes: nearest even gives 2, upward gives 3. The sum 2 + 3 = 5 meets
  // the same tie.
  const int prev = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const int32_t five = 5, one = 1;
  int32_t dp = 0, sum = 0;
  const StatusCode st = tulsDotProd_32s_Sfs(&five, &one, 1, &dp, 1);
  const int16_t v[2] = {2, 3};
  tulsSum_16s32s_Sfs(v, 2, &sum, 1);
  // The old mode is put back before the results are checked, so neither the checks nor later tests
  // run with upward rounding.
  std::fesetround(prev);
  EXPECT_EQ(st, tulStsNoErr);
  EXPECT_EQ(dp, 2);  // 2.5 to even
  EXPECT_EQ(sum, level() == 0 ? 2 : 3);
}

QUILLON_AT_EVERY_LEVEL(Stats);

// 2^30 + 256K complex elements (8 GiB of address space): twice the element count no longer fits an int. Every element
// is (3, -4), so both sums are exact and representable in single precision. The range repeats one 2 MiB chunk of
// memory, so the case costs neither memory nor page commits.
TEST(StatsLarge, ComplexSumBeyond2To30Elements) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shadow of an 8 GiB range makes this case too slow under the address sanitizer";
#endif
  // 2^30 + 2^18 = 1074003968 elements, the length as an int. Doubled to a count of floats it would
  // be 2148007936, above 2^31 - 1.
  constexpr int kLen = (1 << 30) + (1 << 18);
  // The widening to size_t comes before the multiplication, which would overflow in int.
  constexpr size_t kBytes = size_t{kLen} * sizeof(Complex32f);
  RepeatingMapping m(kBytes);
  // Being unable to reserve the range says nothing about the sum, so the case is skipped rather
  // than failed.
  if (!m.ok()) GTEST_SKIP() << "no address space for the range";
  Complex32f* chunk = reinterpret_cast<Complex32f*>(m.chunk());
  std::fill(chunk, chunk + RepeatingMapping::kChunk / sizeof(Complex32f), Complex32f{3, -4});
  const Complex32f* z = reinterpret_cast<const Complex32f*>(m.data());
  // A double, because 3 * kLen does not fit an int. The totals are 3222011904 = 12291 * 2^18 and
  // -4296015872 = -4097 * 2^20; both have few significant bits, so the casts to float lose
  // nothing.
  const double n = kLen;
  // This is a plain TEST, so it goes through the levels itself and sets up the range once for all
  // of them. A failed ASSERT inside the lambda ends the run of that level, not the whole test.
  AtEveryLevel([&](int) {
    for (const ComputeHint h : kHints) {
      // Adds the hint to any failure message below, where the values alone would not tell the two
      // roads apart.
      SCOPED_TRACE(static_cast<int>(h));
      Complex32f s{0, 0};
      ASSERT_EQ(tulsSum_32fc(z, kLen, &s, h), tulStsNoErr);
      EXPECT_EQ(s.re, static_cast<float>(3 * n));
      EXPECT_EQ(s.im, static_cast<float>(-4 * n));
    }
  });
}

}  // namespace
}  // namespace quillon::test
