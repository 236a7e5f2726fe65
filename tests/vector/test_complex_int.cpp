// Magnitude, squared magnitude, phase and polar to Cartesian conversion of 32-bit integer complex data with scale
// factors: the ranges of the scale factor, rounding and saturation against exact or long double references, the
// roads of the phase by level and scale factor, the fraction-bit count of the polar phases, the saturation of a
// positive overflow, and the control-register effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using Z = Complex32s;

class ComplexInt : public LevelTest {};

template <class Fn>
std::vector<int32_t> Run(const std::vector<Z>& z, int sf, Fn fn) {
  std::vector<int32_t> out(z.size(), -12345);
  EXPECT_EQ(fn(z.data(), out.data(), static_cast<int>(z.size()), sf), tulStsNoErr);
  return out;
}
std::vector<int32_t> Magn(const std::vector<Z>& z, int sf) { return Run(z, sf, tulsMagnitude_32sc_Sfs); }
std::vector<int32_t> MagSq(const std::vector<Z>& z, int sf) { return Run(z, sf, tulsMagSquared_32sc32s_Sfs); }
std::vector<int32_t> Phase(const std::vector<Z>& z, int sf) { return Run(z, sf, tulsPhase_32sc_Sfs); }

TEST_P(ComplexInt, Checks) {
  Z z[2] = {{3, 4}, {1, 1}};
  int32_t d[2] = {7, 7}, m[2] = {1, 1}, p[2] = {0, 0};
  Z out[2] = {{9, 9}, {9, 9}};
  for (auto fn : {tulsMagnitude_32sc_Sfs, tulsMagSquared_32sc32s_Sfs, tulsPhase_32sc_Sfs}) {
    EXPECT_EQ(fn(nullptr, d, 0, 0), tulStsNullPtrErr);
    EXPECT_EQ(fn(z, nullptr, 2, 5), tulStsNullPtrErr);
    EXPECT_EQ(fn(z, d, 0, 0), tulStsSizeErr);
    EXPECT_EQ(fn(z, d, -1, 1000), tulStsSizeErr);
  }
  EXPECT_EQ(d[0], 7);
  // Polar: pointers (also with a bad length or count), then the length, then the fraction-bit count.
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, 40, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPolarToCart_32sc(nullptr, p, 0, out, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsPolarToCart_32sc(m, nullptr, 0, out, 1), tulStsNullPtrErr);
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, 40, out, 0), tulStsSizeErr);
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, -1, out, 2), tulStsSizeErr);
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, 32, out, 2), tulStsSizeErr);
  EXPECT_EQ(out[0].re, 9);
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, 0, out, 2), tulStsNoErr);
  EXPECT_EQ(tulsPolarToCart_32sc(m, p, 31, out, 2), tulStsNoErr);
}

// ---- magnitude -----------------------------------------------------------------------------------------------
TEST_P(ComplexInt, MagnitudeWorkedExamples) {
  const Z k34{3, 4}, k11{1, 1}, k10{1, 0}, k20{2, 0}, k01{0, 1}, k00{0, 0}, kMin{INT32_MIN, INT32_MIN};
  EXPECT_EQ(Magn({k34}, 0)[0], 5);
  EXPECT_EQ(Magn({k34}, 1)[0], 2);  // 2.5 to even
  EXPECT_EQ(Magn({k34}, -1)[0], 10);
  EXPECT_EQ(Magn({k34}, 33)[0], 0);
  EXPECT_EQ(Magn({k11}, -30)[0], static_cast<int32_t>(std::llround(std::sqrt(2.0L) * 1073741824.0L)));
  EXPECT_EQ(Magn({k10}, -30)[0], 1 << 30);
  EXPECT_EQ(Magn({k20}, -30)[0], INT32_MAX);
  EXPECT_EQ(Magn({k01}, -31)[0], INT32_MAX);
  for (int sf : {-1000, -31, -30, 0, 32, 33, 1000}) EXPECT_EQ(Magn({k00}, sf)[0], 0) << sf;
  EXPECT_EQ(Magn({kMin}, 0)[0], INT32_MAX);
  EXPECT_EQ(Magn({kMin}, 32)[0], 1);
  EXPECT_EQ(Magn({kMin}, 33)[0], 0);
}

TEST_P(ComplexInt, SquaredMagnitudeWorkedExamples) {
  const Z k34{3, 4}, kMin{INT32_MIN, INT32_MIN};
  EXPECT_EQ(MagSq({k34}, 0)[0], 25);
  EXPECT_EQ(MagSq({k34}, 1)[0], 12);
  EXPECT_EQ(MagSq({k34}, 2)[0], 6);
  EXPECT_EQ(MagSq({k34}, -1)[0], 50);
  EXPECT_EQ(MagSq({Z{46340, 0}}, 0)[0], 46340 * 46340);
  EXPECT_EQ(MagSq({Z{46341, 0}}, 0)[0], INT32_MAX);
  EXPECT_EQ(MagSq({kMin}, 63)[0], 1);
  EXPECT_EQ(MagSq({kMin}, 64)[0], 0);
  EXPECT_EQ(MagSq({Z{0, -1}}, -31)[0], INT32_MAX);
  EXPECT_EQ(MagSq({Z{0, 0}}, -31)[0], 0);
}

// sqrt(S) * 2^-sf and S * 2^-sf in long double (S < 2^63 is exact).
long double RootRef(Z z, int sf) {
  const long double s = static_cast<long double>(z.re) * z.re + static_cast<long double>(z.im) * z.im;
  return std::ldexp(std::sqrt(s), -sf);
}
int64_t SquareRef(Z z, int sf) {
  const __int128 s = static_cast<__int128>(z.re) * z.re + static_cast<__int128>(z.im) * z.im;
  __int128 v = sf >= 0 ? (sf >= 100 ? 0 : s >> sf) : (s << -sf);
  return v > INT32_MAX ? INT32_MAX : static_cast<int64_t>(v);
}

TEST_P(ComplexInt, MagnitudesAgainstExactReferences) {
  std::mt19937 g(21);
  std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX), small(-(1 << 25), 1 << 25);
  std::vector<Z> z(203);  // odd: the last element of the pair loops
  for (size_t i = 0; i < z.size(); ++i) {
    const bool big = i % 3 == 0;
    z[i] = big ? Z{full(g), full(g)} : Z{small(g), small(g)};
    if (i % 17 == 5) z[i].im = 0;
    if (i % 19 == 7) z[i] = Z{small(g) >> 12, small(g) >> 12};
  }
  for (int sf : SweepValues(-31, 64, 6, 5)) {
    const auto m = Magn(z, sf), q = MagSq(z, sf);
    for (size_t i = 0; i < z.size(); ++i) {
      if (sf <= 32) {
        const long double r = RootRef(z[i], sf);
        const long double lim = r >= 2147483647.0L ? 2147483647.0L : r;
        const long double frac = r - std::floor(r);
        if (std::fabs(frac - 0.5L) > 1e-6L || r >= 2147483647.0L) {
          const long double want = r >= 2147483647.0L ? 2147483647.0L : std::floor(lim + 0.5L);
          ASSERT_EQ(m[i], static_cast<int64_t>(want)) << sf << " " << z[i].re << " " << z[i].im;
        } else {
          ASSERT_LE(std::fabs(m[i] - r), 0.5L + 1e-6L) << sf << " " << i;
        }
      } else {
        ASSERT_EQ(m[i], 0);
      }
      const int64_t want = sf < -30 ? ((z[i].re | z[i].im) == 0 ? 0 : INT32_MAX) : SquareRef(z[i], sf);
      const bool exactSum = std::fabs(static_cast<double>(z[i].re)) < 0x1p26 &&
                            std::fabs(static_cast<double>(z[i].im)) < 0x1p26;
      if (level() == 0 || exactSum) {
        ASSERT_EQ(q[i], want) << sf << " " << z[i].re << " " << z[i].im;
      } else {
        ASSERT_LE(std::llabs(q[i] - want), 1) << sf << " " << i;
      }
    }
  }
}

TEST_P(ComplexInt, MagnitudeRoundsToNearestInEveryCallerMode) {
  const std::vector<Z> z = {{3, 4}, {1, 1}, {7, 0}, {5, 5}, {-3, 4}};
  const std::vector<int32_t> want1 = {2, 1, 4, 4, 2};  // 2.5, 0.707, 3.5, 3.54, 2.5
  for (uint32_t rc : {0x0000u, 0x2000u, 0x4000u, 0x6000u}) {
    std::vector<int32_t> got;
    const uint32_t after = WithCsr(kCsrDefault | rc, [&] { got = Magn(z, 1); });
    EXPECT_EQ(got, want1) << rc;
    EXPECT_EQ(after & 0x6000u, rc);
  }
}

// ---- phase ---------------------------------------------------------------------------------------------------
TEST_P(ComplexInt, PhaseWorkedExamples) {
  const bool gen = level() == 0;
  for (int sf : {2, 3, 1000, INT32_MAX}) {
    EXPECT_EQ(Phase({Z{-1, 0}, Z{0, -5}, Z{3, 3}}, sf), (std::vector<int32_t>{0, 0, 0})) << sf;
  }
  // Scale factor 0, in a group of four and in the tail.
  const std::vector<Z> z0 = {{0, 0}, {5, 0}, {-5, 0}, {0, 7}, {0, -7}, {-1, 1}, {INT32_MIN, 0}, {0, 65536},
                             {0, -65536}, {10, 5}, {10, -5}};
  const std::vector<int32_t> want0 = {0, 0, 3, 2, -2, 2, 3, 2, -2, gen ? 0 : 1, gen ? 0 : -1};
  EXPECT_EQ(Phase(z0, 0), want0);
  for (size_t i = 0; i < z0.size(); ++i) EXPECT_EQ(Phase({z0[i]}, 0)[0], want0[i]) << i;
  EXPECT_EQ(Phase({Z{-1, 0}}, 1)[0], 2);
  EXPECT_EQ(Phase({Z{0, 1}}, -1)[0], 3);
  EXPECT_EQ(Phase({Z{0, 1}, Z{0, 1}, Z{0, 1}, Z{0, 1}, Z{0, 1}}, -20), std::vector<int32_t>(5, 1647099));
  EXPECT_EQ(Phase({Z{-1, 1}, Z{-1, -1}, Z{1, 0}}, -30), (std::vector<int32_t>{INT32_MAX, INT32_MIN, 0}));
  EXPECT_EQ(Phase({Z{1, 0}, Z{1, 1}}, -2000), (std::vector<int32_t>{0, INT32_MAX}));
  EXPECT_EQ(Phase({Z{1, 0}, Z{1, 1}, Z{-1, -1}}, INT32_MIN), (std::vector<int32_t>{0, INT32_MAX, INT32_MIN}));
}

// The first-order approximation of scale factor 0 in the first quadrant, mirrored.
double FirstOrder(Z z) {
  const double ax = std::fabs(static_cast<double>(z.re)), ay = std::fabs(static_cast<double>(z.im));
  double v = M_PI / 2 * ay / (ax + ay);
  if (z.re < 0) v = M_PI - v;
  return z.im < 0 ? -v : v;
}

TEST_P(ComplexInt, PhaseRoadsAgainstReferences) {
  std::mt19937 g(22);
  std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX), small(-1000, 1000);
  std::vector<Z> z(403);
  for (size_t i = 0; i < z.size(); ++i) z[i] = i % 2 ? Z{full(g), full(g)} : Z{small(g), small(g)};
  z[10] = Z{0, 9};
  z[11] = Z{0, -9};
  z[12] = Z{0, 0};
  for (int sf : {1, 0, -1, -5, -10, -19, -20, -21, -25}) {
    const auto p = Phase(z, sf);
    const bool approx = level() != 0 && sf >= -20;
    for (size_t i = 0; i < z.size(); ++i) {
      double ref = std::ldexp(std::atan2(static_cast<double>(z[i].im), static_cast<double>(z[i].re)), -sf);
      if (approx && sf == 0 && z[i].re != 0) ref = FirstOrder(z[i]);
      // The single-precision and approximated roads round c * 2^-sf; allow their error near the boundaries.
      const double slack = approx ? (sf == 0 ? 2e-6 : 6e-7 * std::ldexp(1.0, -sf) + 1e-6)
                                  : (sf >= -19 ? 3e-7 * std::ldexp(1.0, -sf) + 1e-6 : 1e-9);
      const double frac = ref - std::floor(ref);
      if (std::fabs(frac - 0.5) > slack) {
        ASSERT_EQ(p[i], static_cast<int32_t>(std::llround(ref))) << sf << " " << z[i].re << " " << z[i].im;
      } else {
        ASSERT_LE(std::fabs(p[i] - ref), 0.5 + slack) << sf << " " << i;
      }
    }
    // Short vectors: the same values as inside the long one (the scaled kernel's last elements within one).
    for (int n = 1; n <= 9; ++n) {
      const std::vector<Z> part(z.begin() + 40, z.begin() + 40 + n);
      const auto q = Phase(part, sf);
      for (int i = 0; i < n; ++i) {
        if (approx && sf != 0) {
          ASSERT_LE(std::abs(q[i] - p[40 + i]), 1) << sf << " " << n << " " << i;
        } else {
          ASSERT_EQ(q[i], p[40 + i]) << sf << " " << n << " " << i;
        }
      }
    }
  }
}

TEST_P(ComplexInt, PhaseKernelsClearTheirFlags) {
  const std::vector<Z> z = {{1, 2}, {0, 3}, {-4, 5}, {6, -7}, {8, 9}};
  for (int sf : {0, -3, -25}) {
    const bool kernel = level() != 0 && sf >= -20;
    uint32_t after = WithCsr(kCsrDefault | kInvalidFlag | 0x10u | kDivZeroFlag, [&] { Phase(z, sf); });
    EXPECT_EQ(after & (kInvalidFlag | 0x12u), kernel ? 0u : (kInvalidFlag | 0x10u)) << sf;
    EXPECT_NE(after & kDivZeroFlag, 0u);
    // Only an invalid-operation or denormal flag makes the kernels clear: underflow alone stays.
    after = WithCsr(kCsrDefault | 0x10u, [&] { Phase(z, sf); });
    EXPECT_NE(after & 0x10u, 0u) << sf;
  }
}

// ---- polar to Cartesian --------------------------------------------------------------------------------------
std::vector<Z> Polar(const std::vector<int32_t>& m, const std::vector<int32_t>& p, int bits) {
  std::vector<Z> out(m.size(), Z{-1, -1});
  EXPECT_EQ(tulsPolarToCart_32sc(m.data(), p.data(), bits, out.data(), static_cast<int>(m.size())), tulStsNoErr);
  return out;
}

TEST_P(ComplexInt, PolarToCartWorkedExamples) {
  const bool gen = level() == 0;
  auto one = [](int32_t m, int32_t p, int bits) { return Polar({m, m, m}, {p, p, p}, bits); };
  for (const Z& z : one(5, 0, 0)) EXPECT_TRUE(z.re == 5 && z.im == 0);
  for (const Z& z : one(1000, 1, 1)) EXPECT_TRUE(z.re == (gen ? 877 : 878) && z.im == 479) << z.re << " " << z.im;
  for (const Z& z : one(1000, 3, 0)) EXPECT_TRUE(z.re == (gen ? -989 : -990) && z.im == 141) << z.re;
  for (const Z& z : one(1000, -3, 0)) EXPECT_TRUE(z.re == (gen ? -989 : -990) && z.im == -141) << z.re;
  for (const Z& z : one(-7, 2, 1)) EXPECT_TRUE(z.re == (gen ? -3 : -4) && z.im == (gen ? -5 : -6)) << z.re;
  for (const Z& z : one(1000, INT32_MAX, 31)) EXPECT_TRUE(z.re == 540 && z.im == 841) << z.re << " " << z.im;
  for (const Z& z : one(1000, INT32_MIN, 31)) EXPECT_TRUE(z.re == 540 && z.im == -841) << z.re << " " << z.im;
}

// A product of 2^31 (magnitude -2^31 at a phase within 1.3e-10 of pi) saturates to 2147483647, in a pair and as a
// last odd element.
TEST_P(ComplexInt, PolarToCartSaturatesAPositiveOverflow) {
  for (const Z& z : Polar({INT32_MIN, INT32_MIN, INT32_MIN}, {1686629713, 1686629713, 1686629713}, 29)) {
    EXPECT_EQ(z.re, INT32_MAX);
    EXPECT_EQ(z.im, 0);
  }
  // Magnitude -2^31 at phase 0: the real part is exactly -2^31, in range.
  for (const Z& z : Polar({INT32_MIN, INT32_MIN, INT32_MIN}, {0, 0, 0}, 0)) {
    EXPECT_EQ(z.re, INT32_MIN);
    EXPECT_EQ(z.im, 0);
  }
}

TEST_P(ComplexInt, PolarToCartAgainstLongDouble) {
  std::mt19937 g(23);
  std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX), small(-100000, 100000);
  const int n = 301;
  std::vector<int32_t> m(n), p(n);
  for (int bits : {0, 1, 7, 16, 24, 29, 31}) {
    for (int i = 0; i < n; ++i) {
      m[i] = i % 2 ? full(g) : small(g);
      p[i] = full(g);
    }
    const auto out = Polar(m, p, bits);
    for (int i = 0; i < n; ++i) {
      const long double x = std::ldexp(static_cast<long double>(p[i]), -bits);
      const long double re = std::cos(x) * m[i], im = std::sin(x) * m[i];
      // Level 0 truncates, the others round to nearest; both are exact away from the boundaries.
      for (auto [got, ref] : {std::pair<int32_t, long double>{out[i].re, re}, {out[i].im, im}}) {
        const long double tol = 1e-12L * std::fabs(static_cast<long double>(m[i])) + 1e-9L;
        const long double want = level() == 0 ? std::trunc(ref) : std::floor(ref + 0.5L);
        const long double edge = level() == 0 ? ref - std::trunc(ref) : ref + 0.5L - want;
        if (std::fabs(edge) > tol && std::fabs(std::fabs(edge) - 1) > tol) {
          ASSERT_EQ(got, static_cast<int64_t>(want)) << bits << " " << m[i] << " " << p[i];
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexInt);

}  // namespace
}  // namespace quillon::test
