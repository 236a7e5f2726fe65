// Internal division kernels at every supported level: reverse float division, double and double-complex division,
// scaled 16-bit complex division, reverse 16u division and 32s over 16s division.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// v * 2^-sf rounded half to even and saturated, for a rational v = num / den (den > 0).
int64_t RoundRational(__int128 num, __int128 den, int64_t lo, int64_t hi) {
  // No scale factor is passed in: callers multiply num or den by the power of two first, and den
  // must be positive. Truncating division is turned into a floor, so -7 / 2 goes from q = -3, r =
  // -1 to q = -4, r = 1; this is a tie and -4 is already even, so it stays.
  __int128 q = num / den, r = num % den;
  if (r < 0) {
    q -= 1;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  return q < lo ? lo : (q > hi ? hi : static_cast<int64_t>(q));
}

TEST(DivKernels, ReverseFloatDivision) {
  // The result is indexed by level, and each kernel takes the divisors, a pointer to the single
  // dividend, the output and the length. It returns 1 when it met a zero divisor and 0 otherwise.
  const auto fn = QUILLON_PER_LEVEL(ownsDivCRev_32f);
  for (int level : SupportedLevels()) {
    alignas(64) float d[16] = {1, 2, 3, 0}, out[16];
    const float six = 6.0f;
    EXPECT_EQ(fn[level](d, &six, out, 4), 1);
    EXPECT_EQ(out[3], INFINITY);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], 6.0f / d[i]) << level;
    const float zero = 0.0f, minus = -1.0f;
    EXPECT_EQ(fn[level](d + 3, &zero, out, 1), 1);
    // A NaN never compares equal to anything, so the result of 0 / 0 is checked by its bit
    // pattern, the quiet NaN with a clear sign bit.
    EXPECT_EQ(Bits(out[0]), 0x7fc00000u);
    EXPECT_EQ(fn[level](d + 3, &minus, out, 1), 1);
    EXPECT_EQ(out[0], -INFINITY);
    // A pass of eight with a zero in its first four: those four exactly, the rest on the estimate (within 2 ulp).
    for (int i = 0; i < 16; ++i) d[i] = 1.0f + 0.37f * static_cast<float>(i);
    // The dividend below is nonzero, so the zero must raise the flag and yield an infinity, which
    // the loop skips; the interest is in its neighbours.
    d[1] = 0.0f;
    const float v = 7.3f;
    EXPECT_EQ(fn[level](d, &v, out, 16), 1);
    for (int i = 0; i < 16; ++i) {
      if (i == 1) continue;
      // Dividing in double and then narrowing gives the same value as a correctly rounded float
      // division, so it can serve as the exact reference.
      const float want = static_cast<float>(static_cast<double>(v) / d[i]);
      if (i < 4) EXPECT_EQ(out[i], want) << level << " " << i;
      else EXPECT_LE(UlpDiff(out[i], want), 2) << level << " " << i;
    }
    // Divisors the estimate cannot take are divided exactly.
    const float sp[8] = {INFINITY, -INFINITY, 1e-40f, 0x1p127f, 3, 5, 0x1.8p126f, -1e-45f};
    const float one = 1.0f;
    // Infinite and subnormal divisors are not zeros, so the flag must stay 0. The exact results
    // include the subnormal 2^-127 for 0x1p127f and an infinity for 1e-40f, whose reciprocal
    // exceeds the float range.
    EXPECT_EQ(fn[level](sp, &one, out, 8), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], static_cast<float>(1.0 / sp[i])) << level << " " << i;
    // Lengths and alignments.
    for (int len = 1; len <= 40; ++len) {
      for (int off = 0; off < 20; off += 4) {
        std::vector<float> x(len);
        // The divisors run from 0.5 to 10.5, so none is zero and each call must return 0.
        for (int i = 0; i < len; ++i) x[i] = 0.5f + static_cast<float>(i % 11);
        Guarded<float> o(len, off);
        EXPECT_EQ(fn[level](x.data(), &v, o.get(), len), 0);
        ASSERT_TRUE(o.Intact()) << level << " " << len << " " << off;
        for (int i = 0; i < len; ++i) ASSERT_LE(UlpDiff(o.at(i), static_cast<float>(v / static_cast<double>(x[i]))), 2);
      }
    }
  }
}

TEST(DivKernels, DoubleDivision) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv_64f);
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(0.5, 4.0);
  for (int level : SupportedLevels()) {
    // Levels 2 and 3 are exempt from the check on cleared low bits below; the 4 ulp limit applies
    // to all levels.
    const bool u8 = level == 2 || level == 3;
    alignas(64) double d[8] = {3, 7, 11, 13, 3, 5, 17, 19}, n[8], out[8];
    for (double& x : n) x = 6.0;
    EXPECT_EQ(fn[level](d, n, out, 8), 0);
    if (!u8) {
      // The nearest double to 6 / 7 ends in DB. Rounding to a multiple of four in the last place
      // gives DC, one ulp away and well within the limit checked afterwards.
      EXPECT_EQ(Bits(out[1]), 0x3FEB6DB6DB6DB6DCull);  // two lowest bits cleared by the rounding
      for (double q : out) EXPECT_EQ(Bits(q) & 3, 0u);
    }
    for (int i = 0; i < 8; ++i) EXPECT_LE(UlpDiff(out[i], 6.0 / d[i]), 4) << level << " " << i;
    // Zero divisors everywhere: infinities by the dividend's sign, NaN for 0/0.
    for (int pos : {0, 3, 9}) {
      // Twelve elements leave room for three adjacent zeros even at position 9, so the zeros fall
      // in different places relative to the start and the end of the vector.
      std::vector<double> dd(12, 2.0), nn(12, 5.0), oo(12);
      dd[pos] = 0.0;
      // The sign of the zero divisor is ignored: -4 / -0.0 is expected to be -INFINITY, where
      // plain IEEE division would give +INFINITY. A rewrite using the ordinary operator would
      // change this.
      dd[pos + 1] = -0.0;
      dd[pos + 2] = 0.0;
      nn[pos + 1] = -4.0;
      nn[pos + 2] = 0.0;
      EXPECT_NE(fn[level](dd.data(), nn.data(), oo.data(), 12), 0);
      EXPECT_EQ(oo[pos], INFINITY);
      EXPECT_EQ(oo[pos + 1], -INFINITY);
      EXPECT_TRUE(std::isnan(oo[pos + 2]));
      // This index, 5, 8 or 2, always falls outside the three zeros, so it shows that an ordinary
      // 5 / 2 survives next to them.
      EXPECT_EQ(oo[(pos + 5) % 12], 2.5);
    }
    double nd[1] = {std::nan("")}, nv[1] = {1.0}, no[1];
    const int f = fn[level](nd, nv, no, 1);
    EXPECT_TRUE(std::isnan(no[0]));
    // A NaN divisor passes through as a NaN but does not count as a zero divisor.
    EXPECT_EQ(f, 0);
    // Random and extreme values, every length and destination alignment.
    for (int len = 1; len <= 20; ++len) {
      for (int off : {0, 8, 16, 24}) {
        std::vector<double> a(len), b(len);
        for (int i = 0; i < len; ++i) {
          // The exponents vary widely while the quotients stay normal, so the ulp limit remains
          // meaningful. At i = 12 the divisor is near 2^564 and the dividend near 2^-328, giving
          // about 2^-892. Odd elements get a negative divisor.
          a[i] = std::ldexp(u(g), (i * 97) % 1200 - 600) * (i % 2 ? -1 : 1);
          b[i] = std::ldexp(u(g), (i * 31) % 1400 - 700);
        }
        Guarded<double> o(len, off);
        EXPECT_EQ(fn[level](a.data(), b.data(), o.get(), len), 0);
        ASSERT_TRUE(o.Intact());
        for (int i = 0; i < len; ++i) ASSERT_LE(UlpDiff(o.at(i), b[i] / a[i]), 4) << level << " " << len << " " << i;
      }
    }
  }
}

TEST(DivKernels, DoubleComplexDivision) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv_64fc);
  using Z = Complex64f;
  auto ref = [](Z a, Z b) {
    // The divisor is the first parameter, matching the kernel's argument order, so the quotient is
    // b / a.
    return std::complex<long double>(b.re, b.im) / std::complex<long double>(a.re, a.im);
  };
  for (int level : SupportedLevels()) {
    // The NaN written for a zero divisor has its sign bit set at levels 2 and 3 and clear at the
    // others, so the expected bits depend on the level.
    const uint64_t nan = (level == 2 || level == 3) ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
    // Magnitudes where m = re^2 + im^2 overflows or underflows in double precision are still divided right, and
    // only (0, 0) is a zero divisor.
    const std::vector<std::pair<Z, Z>> cases = {{{1e80, 1e80}, {1, 2}}, {{1e-170, 0}, {3, 4}}, {{2, 1}, {4, 6}},
                                                {{1e200, -1e200}, {1e200, 1}}, {{-1e-200, 3e-200}, {1e-300, 0}},
                                                {{3, 4}, {1e300, -1e300}}, {{0.5, 0.25}, {-3, 7}}};
    std::vector<Z> a, b;
    for (auto& c : cases) {
      a.push_back(c.first);
      b.push_back(c.second);
    }
    std::vector<Z> o(a.size());
    // The return value must be 0 although 1e-170 squared is 1e-340, which underflows to zero in
    // double: the zero test may not rest on the squared magnitude alone.
    EXPECT_EQ(fn[level](a.data(), b.data(), o.data(), static_cast<int>(a.size())), 0);
    for (size_t i = 0; i < a.size(); ++i) {
      const auto r = ref(a[i], b[i]);
      // The error limit scales with the magnitude of the whole quotient, not of each part, because
      // one part can nearly cancel and then has few accurate bits of its own.
      const long double s = std::abs(r);
      EXPECT_LE(std::fabs(o[i].re - r.real()), s * 0x1p-50L) << level << " " << i;
      EXPECT_LE(std::fabs(o[i].im - r.imag()), s * 0x1p-50L) << level << " " << i;
    }
    // Elements 0 and 3 divide by zero, the latter with a negative zero in its real part. Their
    // neighbours must remain exact: (2 + 2i) / (1 + i) is 2 and (4 + 2i) / 2 is 2 + i.
    Z za[5] = {{0, 0}, {1, 1}, {1, 1}, {-0.0, 0}, {2, 0}}, zb[5] = {{1, 2}, {2, 2}, {1, 1}, {0, 0}, {4, 2}}, zo[5];
    EXPECT_NE(fn[level](za, zb, zo, 5), 0);
    EXPECT_EQ(Bits(zo[0].re), nan);
    EXPECT_EQ(Bits(zo[0].im), nan);
    EXPECT_TRUE(std::isnan(zo[3].re) && std::isnan(zo[3].im));
    EXPECT_EQ(zo[1].re, 2.0);
    EXPECT_EQ(zo[1].im, 0.0);
    EXPECT_EQ(zo[4].re, 2.0);
    EXPECT_EQ(zo[4].im, 1.0);
    for (int len = 1; len <= 9; ++len) {
      std::vector<Z> x(len, Z{1, -2}), y(len, Z{3, 4});
      Guarded<Z> g(len, 8 * (len % 2));
      EXPECT_EQ(fn[level](x.data(), y.data(), g.get(), len), 0);
      EXPECT_TRUE(g.Intact());
      // (3 + 4i) / (1 - 2i) is (3 + 4i)(1 + 2i) / 5, which is -1 + 2i.
      for (int i = 0; i < len; ++i) EXPECT_NEAR(g.at(i).re, -1.0, 1e-15);
    }
  }
}

// Every product rounded on its own, as the pair formula writes it: random divisors and dividends, whose products
// lose bits, give the formula's bits exactly at every level (a fused multiply-add anywhere changes some of them).
TEST(DivKernels, DoubleComplexDivisionRoundsEachProduct) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv_64fc);
  using Z = Complex64f;
  std::mt19937_64 g(64);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  const int len = 65;  // blocks of four, then one element with its own reciprocal at every level
  std::vector<Z> a(len), b(len), want(len);
  for (int i = 0; i < len; ++i) {
    a[i] = Z{u(g), u(g)};
    b[i] = Z{u(g), u(g)};
  }
  auto parts = [](Z d, Z n, double w) {
    // The four products belong to the dividend times the conjugate of the divisor. As the results
    // are compared bit for bit, the order matters too: sum or difference first, then one
    // multiplication by w.
    const double rr = d.re * n.re, ii = n.im * d.im, ri = d.re * n.im, ir = d.im * n.re;
    return Z{(rr + ii) * w, (ri - ir) * w};
  };
  for (int i = 0; i + 1 < len; i += 2) {
    const double m0 = a[i].re * a[i].re + a[i].im * a[i].im;
    const double m1 = a[i + 1].re * a[i + 1].re + a[i + 1].im * a[i + 1].im;
    // Two neighbours share a single division: with r = 1 / (m0 * m1), the product m1 * r stands
    // for 1 / m0. For m0 = 2 and m1 = 4, r is 1/8 and m1 * r is 1/2. The rounding differs from a
    // direct 1 / m0, so the reference has to take the same route.
    const double r = 1.0 / (m0 * m1);
    want[i] = parts(a[i], b[i], m1 * r);
    want[i + 1] = parts(a[i + 1], b[i + 1], m0 * r);
  }
  const Z t = a[len - 1];
  // With an odd length the last element has no partner, so its weight is the direct reciprocal of
  // its own squared magnitude.
  want[len - 1] = parts(t, b[len - 1], 1.0 / (t.re * t.re + t.im * t.im));
  for (int level : SupportedLevels()) {
    std::vector<Z> o(len);
    ASSERT_EQ(fn[level](a.data(), b.data(), o.data(), len), 0);
    for (int i = 0; i < len; ++i) {
      ASSERT_EQ(Bits(o[i].re), Bits(want[i].re)) << level << " " << i;
      ASSERT_EQ(Bits(o[i].im), Bits(want[i].im)) << level << " " << i;
    }
  }
}

TEST(DivKernels, Scaled16scDivision) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv_16sc_Sfs);
  const auto fc = QUILLON_PER_LEVEL(ownsDivC_16sc_Sfs);
  using Z = Complex16s;
  std::mt19937 g(3);
  std::uniform_int_distribution<int> v(-32768, 32767);
  for (int level : SupportedLevels()) {
    struct Case { Z d, n; int sf; Z want; };
    // The divisor comes first in each case. (7 + i) / (1 + i) is 4 - 3i; 1 / 2 and 3 / 2 are ties
    // that go to 0 and 2. 16384i / -32768i is -0.5, which sf -1 doubles to -1. A zero divisor
    // gives (0, 0) here, not a saturated value, and raises the flag.
    const Case cases[] = {{{1, 1}, {7, 1}, 0, {4, -3}},        {{2, 0}, {1, 0}, 0, {0, 0}},
                          {{2, 0}, {3, 0}, 0, {2, 0}},         {{-32768, -32768}, {-32768, -32768}, 0, {1, 0}},
                          {{-1, 0}, {-32768, 0}, -16, {32767, 0}}, {{-1, 0}, {-32768, 0}, -17, {32767, 0}},
                          {{0, -32768}, {0, 16384}, -1, {-1, 0}}, {{0, 0}, {5, 5}, 0, {0, 0}}};
    for (const Case& c : cases) {
      Z o{99, 99};
      const int flag = fn[level](&c.d, &c.n, &o, 1, c.sf);
      EXPECT_EQ(flag != 0, c.d.re == 0 && c.d.im == 0);
      EXPECT_EQ(o.re, c.want.re) << level;
      EXPECT_EQ(o.im, c.want.im) << level;
    }
    Z o;
    const Z big{-32768, -32768}, src{-32768, 0}, one{1, 0}, wide{32767, -32768};
    // -32768 / (-32768 - 32768i) is 0.5 - 0.5i, so at sf 0 the ties go to 0, and at sf -1 the
    // doubled parts are exactly 1 and -1.
    fc[level](&src, big, &o, 1, 0);
    EXPECT_EQ(o.re, 0);
    EXPECT_EQ(o.im, 0);
    fc[level](&src, big, &o, 1, -1);
    EXPECT_EQ(o.re, 1);
    EXPECT_EQ(o.im, -1);
    // Each part saturates on its own, towards the limit of its own sign.
    fc[level](&wide, one, &o, 1, -20);
    EXPECT_EQ(o.re, 32767);
    EXPECT_EQ(o.im, -32768);
    // Random against exact rational quotients; the kernels form them from a double reciprocal, so allow one unit
    // where the exact value lies within 2^-30 of a half.
    for (int len : {1, 3, 4, 7, 8, 9, 40}) {
      for (int sf : {-20, -3, 0, 2, 9}) {
        std::vector<Z> d(len), n(len);
        for (int i = 0; i < len; ++i) {
          // The growing right shifts shrink the divisors by different amounts in each part, so the
          // quotients range from small to saturating.
          d[i] = Z{static_cast<int16_t>(v(g) >> (i % 12)), static_cast<int16_t>(v(g) >> (i % 9))};
          n[i] = Z{static_cast<int16_t>(v(g)), static_cast<int16_t>(v(g))};
        }
        // A zero at index 0 guarantees the expected flag of 1; the comparison starts at index 1,
        // as the rational reference has no value for a zero divisor.
        d[0] = Z{0, 0};
        Guarded<Z> out(len, 4 * (len % 4));
        EXPECT_EQ(fn[level](d.data(), n.data(), out.get(), len, sf), 1);
        ASSERT_TRUE(out.Intact());
        for (int i = 1; i < len; ++i) {
          // The products are formed in 64 bits because two squares of -32768 add up to 2^31, one
          // more than int can hold.
          const __int128 m = int64_t{d[i].re} * d[i].re + int64_t{d[i].im} * d[i].im;
          const __int128 rn = int64_t{n[i].re} * d[i].re + int64_t{n[i].im} * d[i].im;
          const __int128 in = int64_t{d[i].re} * n[i].im - int64_t{n[i].re} * d[i].im;
          // A negative sf multiplies the numerator and a positive one the denominator, so the
          // reference remains a ratio of integers.
          const __int128 num_scale = sf < 0 ? (__int128{1} << -sf) : 1, den_scale = sf > 0 ? (__int128{1} << sf) : 1;
          const int64_t wr = RoundRational(rn * num_scale, m * den_scale, -32768, 32767);
          const int64_t wi = RoundRational(in * num_scale, m * den_scale, -32768, 32767);
          ASSERT_LE(std::abs(out.at(i).re - wr), 1);
          ASSERT_LE(std::abs(out.at(i).im - wi), 1);
        }
      }
    }
  }
}

TEST(DivKernels, ReverseDivisionOf16u) {
  const auto fn = QUILLON_PER_LEVEL(ownsDivCRev_16u);
  for (int level : SupportedLevels()) {
    const uint16_t x[4] = {1, 0, 65535, 3};
    uint16_t o[4];
    // The array holds the divisors and the scalar is the dividend. A zero divisor gives 65535 and
    // raises the flag, but 65535 / 1 has the same value without being an error, so only the return
    // value tells them apart.
    EXPECT_NE(fn[level](x, 65535, o, 4), 0);
    EXPECT_EQ(o[0], 65535);
    EXPECT_EQ(o[1], 65535);
    EXPECT_EQ(o[2], 1);
    EXPECT_EQ(o[3], 21845);
    const uint16_t two = 2;
    uint16_t r;
    EXPECT_EQ(fn[level](&two, 5, &r, 1), 0);
    // 5 / 2 is a tie, and for a single element the even neighbour 2 is required; the longer runs
    // below leave exact halves open.
    EXPECT_EQ(r, 2);
    for (int len = 1; len <= 40; ++len) {
      for (int off = 0; off < 18; off += 2) {
        std::vector<uint16_t> s(len);
        for (int i = 0; i < len; ++i) s[i] = static_cast<uint16_t>(1 + (i * 7919) % 6000);
        // The generated divisors lie between 1 and 6000, so this planted zero is the only one. It
        // exists for lengths above 10, which is the condition the flag is compared with.
        if (len > 10) s[len - 3] = 0;
        Guarded<uint16_t> out(len, off);
        EXPECT_EQ(fn[level](s.data(), 50000, out.get(), len) != 0, len > 10);
        ASSERT_TRUE(out.Intact()) << len << " " << off;
        for (int i = 0; i < len; ++i) {
          if (s[i] == 0) {
            ASSERT_EQ(out.at(i), 65535);
            continue;
          }
          const double q = 50000.0 / s[i];
          if (std::fabs(q - std::floor(q) - 0.5) < 1e-9) continue;  // exact halves may go either way in blocks
          ASSERT_EQ(out.at(i), static_cast<uint16_t>(std::nearbyint(q))) << s[i];
        }
      }
    }
  }
}

TEST(DivKernels, Scaled32sOver16s) {
  const auto fn = QUILLON_PER_LEVEL(ownsDiv_32s16s_Sfs);
  std::mt19937 g(4);
  std::uniform_int_distribution<int32_t> b32(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> a16(-32768, 32767);
  for (int level : SupportedLevels()) {
    struct Case { int16_t a; int32_t b; int sf; int16_t want; };
    // 100000 saturates at sf 0 but becomes 25000 at sf 2. With a zero divisor the dividend's sign
    // selects the limit whatever the scale factor, and 0 / 0 gives 0. 3 / 2 and 5 / 2 both round
    // to 2, and sf -1023 must saturate cleanly.
    const Case cases[] = {{1, 100000, 0, 32767}, {1, 100000, 2, 25000}, {-1, INT32_MIN, 0, 32767},
                          {0, 5, 0, 32767},      {0, -5, 3, -32768},    {0, 0, -4, 0},
                          {2, 3, 0, 2},          {2, 5, 0, 2},          {3, 7, -1023, 32767}};
    for (const Case& c : cases) {
      int16_t o = 99;
      const int flag = fn[level](&c.a, &c.b, &o, 1, c.sf);
      EXPECT_EQ(flag != 0, c.a == 0);
      EXPECT_EQ(o, c.want) << level << " " << c.b << "/" << c.a;
    }
    for (int sf : {-20, -1, 0, 1, 6, 17}) {
      for (int len : {1, 3, 4, 7, 8, 9, 33}) {
        for (int off : {0, 2, 4, 6, 10}) {
          std::vector<int16_t> a(len);
          std::vector<int32_t> b(len);
          for (int i = 0; i < len; ++i) {
            // Regular divisors of -1 meet full-range dividends, and the shifts spread the size of
            // the rest. A shifted value can itself become 0, so the expected flag is found by
            // scanning the array afterwards.
            a[i] = static_cast<int16_t>(i % 4 == 1 ? -1 : a16(g) >> (i % 14));
            b[i] = i % 3 ? b32(g) >> (i % 20) : b32(g);
          }
          if (len > 4) a[2] = 0;
          Guarded<int16_t> out(len, off);
          bool zero = false;
          for (int16_t x : a) zero = zero || x == 0;
          EXPECT_EQ(fn[level](a.data(), b.data(), out.get(), len, sf) != 0, zero);
          ASSERT_TRUE(out.Intact());
          for (int i = 0; i < len; ++i) {
            int64_t want;
            if (a[i] == 0) {
              // This branch also keeps a zero denominator away from RoundRational.
              want = b[i] > 0 ? 32767 : (b[i] < 0 ? -32768 : 0);
            } else {
              __int128 num = b[i], den = a[i];
              // RoundRational requires a positive denominator, so for a negative divisor the sign
              // moves to the numerator before scaling.
              if (den < 0) {
                num = -num;
                den = -den;
              }
              if (sf < 0) num <<= -sf;
              else den <<= sf;
              want = RoundRational(num, den, -32768, 32767);
            }
            // One unit of difference is accepted at each level, but for zero divisors the fixed
            // cases above demand the exact limits.
            ASSERT_LE(std::abs(out.at(i) - want), 1) << level << " " << b[i] << "/" << a[i] << " sf " << sf;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon::test
