// Square roots: statuses and NaNs per level, which elements each level computes exactly, the control-register
// guard, the complex principal root over the whole single-precision range, the short-tail and double kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using C = Complex32f;

float ExactRoot(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

class Sqrt : public LevelTest {};

TEST_P(Sqrt, ChecksComeFirst) {
  float f[2] = {4, 9};
  C c[2] = {{4, 0}, {4, 0}};
  EXPECT_EQ(tulsSqrt_32f(nullptr, f, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqrt_32f(f, f, 0), tulStsSizeErr);
  EXPECT_EQ(tulsSqrt_32f_I(nullptr, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqrt_32f_I(f, -1), tulStsSizeErr);
  EXPECT_EQ(tulsSqrt_32fc(c, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqrt_32fc_I(c, 0), tulStsSizeErr);
  EXPECT_EQ(f[0], 4.0f);
  EXPECT_EQ(c[0].re, 4.0f);
}

TEST_P(Sqrt, SpecialInputsAndTheWarning) {
  // Each special value once at the front and once inside what would be an estimate block.
  for (int pos : {0, 37}) {
    std::vector<float> x(80, 2.0f), out(80);
    const float nan = F(0x7fa00000u);  // signalling NaN
    const float vals[] = {-0.0f, INFINITY, -1.0f, -INFINITY, nan, 1e-40f, 0.0f};
    for (int k = 0; k < 7; ++k) x[pos + k] = vals[k];
    const StatusCode st = tulsSqrt_32f(x.data(), out.data(), 80);
    EXPECT_EQ(st, tulStsSqrtNegArg);
    EXPECT_EQ(Bits(out[pos]), 0x80000000u);
    EXPECT_EQ(out[pos + 1], INFINITY);
    EXPECT_EQ(Bits(out[pos + 2]), 0xffc00000u);
    EXPECT_EQ(Bits(out[pos + 3]), 0xffc00000u);
    EXPECT_EQ(Bits(out[pos + 4]), level() == 0 ? 0xffc00000u : 0x7fe00000u);
    EXPECT_EQ(out[pos + 5], ExactRoot(1e-40f));
    EXPECT_EQ(Bits(out[pos + 6]), 0u);
  }
  // A NaN alone warns only at the generic level.
  std::vector<float> x(40, 3.0f), out(40);
  x[20] = std::nanf("");
  EXPECT_EQ(tulsSqrt_32f(x.data(), out.data(), 40), level() == 0 ? tulStsSqrtNegArg : tulStsNoErr);
}

// Which elements get the correctly rounded root: all at mx; at m7 to e9 the head, the tail and blocks holding a
// special input; at l9 blocks holding a special input (head and tail take the short-tail estimate).
TEST_P(Sqrt, ExactAndEstimatedElementsFollowTheLevelsDesign) {
  std::mt19937 g(6);
  const int len = 4096 + 24;
  alignas(64) static float x[4200], out[4200];
  const auto v = RandomFloats(g, len, -60, 60, true);
  std::copy(v.begin(), v.end(), x + 4);
  x[4 + 100] = 0.0f;  // inside the block of 16 or 32 that holds element 100 of the vector
  ASSERT_EQ(tulsSqrt_32f(x + 4, out + 4, len), tulStsNoErr);
  const int block = level() == 5 ? 32 : 16;
  const int head = level() == 0 ? 0 : (level() >= 5 ? 4 : 0);  // out + 4 is 16-byte aligned, 32-byte misaligned
  int differ = 0;
  for (int i = 0; i < len; ++i) {
    const float want = ExactRoot(x[4 + i]);
    const float got = out[4 + i];
    // one Newton step from an estimate within 1.5 2^-12 leaves up to 1.5 (1.5 2^-12)^2 = 3.4 2^-24 and its own
    // roundings; the fused second-order step at l9 only the roundings
    ASSERT_LE(UlpDiff(got, want), level() == 6 ? 3 : 5) << i;
    if (got != want) ++differ;
    const int bi = i - head;
    const bool inZeroBlock = bi >= 0 && (bi / block) == ((100 - head) / block);
    const int tail = (len - head) % block;
    const bool exact = level() == 0 || inZeroBlock ||
                       (level() >= 1 && level() <= 5 && (i < head || i >= len - tail));
    if (exact) {
      EXPECT_EQ(Bits(got), Bits(want)) << i;
    }
  }
  if (level() == 0) EXPECT_EQ(differ, 0);
  else EXPECT_GT(differ, 0);
}

TEST_P(Sqrt, LengthsAndAlignmentsInPlaceToo) {
  std::mt19937 g(7);
  for (int len = 1; len <= 40; ++len) {
    for (int off = 0; off < 36; off += (off < 8 ? 1 : 4)) {
      auto x = RandomFloats(g, len, -30, 30, true);
      if (len > 5) x[len / 2] = -2.0f;
      Guarded<float> out(len, off);
      ASSERT_EQ(tulsSqrt_32f(x.data(), out.get(), len), len > 5 ? tulStsSqrtNegArg : tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) {
        if (x[i] < 0) ASSERT_EQ(Bits(out.at(i)), 0xffc00000u);
        else ASSERT_LE(UlpDiff(out.at(i), ExactRoot(x[i])), 3) << len << " " << off << " " << i;
      }
      const auto first = out.values();
      out.fill(x);
      ASSERT_EQ(tulsSqrt_32f_I(out.get(), len), len > 5 ? tulStsSqrtNegArg : tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(out.at(i)), Bits(first[i]));
    }
  }
}

TEST_P(Sqrt, VectorLevelsMaskExceptionsAndKeepTheCallersRegister) {
  if (level() == 0) GTEST_SKIP() << "the generic level leaves the register alone";
  std::vector<float> x(100, 4.0f), out(100);
  x[3] = -1.0f;
  x[50] = -7.0f;
  // Invalid-operation exception unmasked, round toward zero, flush-to-zero on.
  const uint32_t csr = (kCsrDefault & ~0x80u) | 0x6000u | 0x8000u;
  StatusCode st = tulStsNoErr;
  const uint32_t after = WithCsr(csr, [&] { st = tulsSqrt_32f(x.data(), out.data(), 100); });
  EXPECT_EQ(st, tulStsSqrtNegArg);
  EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu);
  EXPECT_EQ(after & kInvalidFlag, 0u);
  EXPECT_EQ(Bits(out[50]), 0xffc00000u);
  // A flag set before the call stays set.
  const uint32_t kept = WithCsr(kCsrDefault | kInvalidFlag, [&] { tulsSqrt_32f(x.data(), out.data(), 100); });
  EXPECT_NE(kept & kInvalidFlag, 0u);
}

// ---- complex ---------------------------------------------------------------------------------------------------
std::complex<long double> RefRoot(C z) { return std::sqrt(std::complex<long double>(z.re, z.im)); }

::testing::AssertionResult NearRoot(C got, C z, double ulps) {
  const auto r = RefRoot(z);
  const long double scale = std::abs(r);
  const long double tol = ulps * std::ldexp(1.0L, -24) * scale + 0x1p-149L;
  if (std::fabs(got.re - r.real()) <= tol && std::fabs(got.im - r.imag()) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "sqrt(" << z.re << "," << z.im << ") gave (" << got.re << "," << got.im
                                       << ") want (" << static_cast<double>(r.real()) << ","
                                       << static_cast<double>(r.imag()) << ")";
}

TEST_P(Sqrt, ComplexPrincipalRoots) {
  const C in[] = {{0, 0}, {4, 0}, {-4, 0}, {0, 8}, {0, -8}, {3, 4}, {-3, -4}, {1e-3f, -5}};
  const int n = sizeof in / sizeof in[0];
  for (int rep : {1, 12}) {  // alone, and repeated into full blocks
    std::vector<C> z, out;
    for (int r = 0; r < rep; ++r) z.insert(z.end(), in, in + n);
    out.resize(z.size());
    ASSERT_EQ(tulsSqrt_32fc(z.data(), out.data(), static_cast<int>(z.size())), tulStsNoErr);
    for (size_t i = 0; i < z.size(); ++i) EXPECT_TRUE(NearRoot(out[i], z[i], 4)) << i;
    for (size_t i = 0; i < z.size(); i += n) {
      EXPECT_EQ(Bits(out[i].re), 0u);
      EXPECT_EQ(Bits(out[i].im), 0u);
    }
  }
  C nanIn[2] = {{std::nanf(""), 1}, {1, std::nanf("")}}, nanOut[2];
  ASSERT_EQ(tulsSqrt_32fc(nanIn, nanOut, 2), tulStsNoErr);
  for (const C& c : nanOut) EXPECT_TRUE(std::isnan(c.re) && std::isnan(c.im));
}

TEST_P(Sqrt, ComplexNegativeZeroImaginaryPartByPath) {
  // (-4, -0): generic level (-0, 2); the element rule of the 4-lane design and the lane rule (+0, 2); the blocks of
  // the 4-lane design go by the sign bit, (+0, -2).
  alignas(64) C z[9], out[9];
  for (C& c : z) c = C{-4, -0.0f};
  ASSERT_EQ(tulsSqrt_32fc(z + 1, out + 1, 8), tulStsNoErr);  // out + 1 is 8 mod 16: a head element at m7, u8, n8
  const bool schemeA = level() >= 1 && level() <= 3;
  EXPECT_EQ(Bits(out[1].re), level() == 0 ? 0x80000000u : 0u);
  // The magnitude may come from the processor's reciprocal-root estimate, whose last bits differ between processor
  // makers: the sign is the point here, the magnitude only has to be a root.
  EXPECT_NEAR(out[1].im, 2.0f, 4e-6f);
  EXPECT_EQ(Bits(out[2].re), level() == 0 ? 0x80000000u : 0u);
  EXPECT_NEAR(out[2].im, schemeA ? -2.0f : 2.0f, 4e-6f);
}

TEST_P(Sqrt, ComplexRootsOverTheWholeRange) {
  // Magnitudes where a*a + b*b underflows or overflows in single precision, denormal parts, and ordinary values.
  const C cases[] = {{0x1p-80f, 0},        {-0x1p-80f, 0},     {0x1p-76f, 0x1p-76f}, {0, 1e-44f},
                     {1e-45f, -1e-45f},    {-3e-40f, 2e-41f},  {0x1p65f, 0},         {-0x1p66f, 1},
                     {3e38f, 3e38f},       {-3.4e38f, -1e30f}, {1e20f, -1e20f},      {0x1p-70f, 0x1p70f},
                     {2, 0x1p-100f},       {-2, -0x1p-140f}};
  for (int pos = 0; pos < 24; pos += 3) {
    std::vector<C> z(40, C{1, 2}), out(40);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) z[(pos + k) % 40] = cases[k];
    ASSERT_EQ(tulsSqrt_32fc(z.data(), out.data(), 40), tulStsNoErr);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(NearRoot(out[i], z[i], 6)) << pos << " " << i;
  }
}

TEST_P(Sqrt, ComplexLengthsAndAlignments) {
  std::mt19937 g(8);
  for (int len = 1; len <= 40; ++len) {
    for (int off : {0, 8, 16, 24, 4, 1}) {
      const auto f = RandomFloats(g, 2 * len, -30, 30);
      std::vector<C> z(len);
      for (int i = 0; i < len; ++i) z[i] = C{f[2 * i], f[2 * i + 1]};
      Guarded<C> out(len, off);
      ASSERT_EQ(tulsSqrt_32fc(z.data(), out.get(), len), tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) ASSERT_TRUE(NearRoot(out.at(i), z[i], 6)) << len << " " << off << " " << i;
      const auto first = out.values();
      out.fill(z);
      ASSERT_EQ(tulsSqrt_32fc_I(out.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(out.at(i).re), Bits(first[i].re));
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Sqrt);

// ---- internal kernels ----------------------------------------------------------------------------------------
TEST(SqrtKernels, ShortTail) {
  const auto fn = QUILLON_PER_LEVEL(ownsSqrtTail_32f);
  for (int level : SupportedLevels()) {
    float x[16], out[17];
    for (int i = 0; i < 16; ++i) x[i] = 2.0f + i;
    for (float& o : out) o = -9.0f;
    EXPECT_EQ(fn[level](x, out, 0), 0);
    EXPECT_EQ(out[0], -9.0f);
    EXPECT_EQ(fn[level](x, out, 16), 0);  // only the four low bits count
    EXPECT_EQ(out[0], -9.0f);
    EXPECT_EQ(fn[level](x, out, 15), 0);
    EXPECT_EQ(out[15], -9.0f);
    for (int i = 0; i < 15; ++i) EXPECT_LE(UlpDiff(out[i], ExactRoot(x[i])), 1) << level << " " << i;
    x[6] = 0.0f;  // a zero makes every root exact
    EXPECT_EQ(fn[level](x, out, 13), 0);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(out[i], ExactRoot(x[i])) << i;
    x[2] = -3.0f;
    EXPECT_NE(fn[level](x, x, 5), 0);  // in place
    EXPECT_EQ(Bits(x[2]), 0xffc00000u);
    EXPECT_EQ(x[4], ExactRoot(6.0f));
  }
}

TEST(SqrtKernels, Doubles) {
  const auto fn = QUILLON_PER_LEVEL(ownsSqrt_64f);
  std::mt19937 g(9);
  std::uniform_real_distribution<double> m(1.0, 2.0);
  std::uniform_int_distribution<int> e(-1000, 1000);
  for (int level : SupportedLevels()) {
    for (int off : {0, 8}) {
      const int len = 37;
      std::vector<double> x(len);
      for (double& v : x) v = std::ldexp(m(g), e(g));
      x[len - 1] = 1.7976931348623157e308;
      Guarded<double> out(len, off);
      EXPECT_EQ(fn[level](x.data(), out.get(), len), 0);
      EXPECT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i) EXPECT_LE(UlpDiff(out.at(i), std::sqrt(x[i])), 2) << level << " " << i;
    }
    const double sp[] = {4.9e-324, 0.0, -0.0, 0x1p-1022, -1.0, std::nan(""), INFINITY, 9.0};
    double o[8];
    uint32_t after = WithCsr(kCsrDefault, [&] { EXPECT_NE(fn[level](sp, o, 8), 0); });
    EXPECT_EQ(after & kInvalidFlag, 0u);
    EXPECT_EQ(o[0], std::sqrt(4.9e-324));
    EXPECT_EQ(Bits(o[2]), Bits(-0.0));
    EXPECT_EQ(o[3], 0x1p-511);
    EXPECT_EQ(Bits(o[4]), 0xfff8000000000000ull);
    EXPECT_TRUE(std::isnan(o[5]));
    EXPECT_EQ(o[6], INFINITY);
    EXPECT_EQ(o[7], 3.0);
    double one = 2.0;
    EXPECT_EQ(fn[level](&one, &one, 1), 0);
    EXPECT_EQ(one, std::sqrt(2.0));
  }
}

}  // namespace
}  // namespace quillon::test
