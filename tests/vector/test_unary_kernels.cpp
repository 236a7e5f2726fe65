// Internal absolute-value, square, normalisation and square-root kernels at every supported level, against exact
// integer and long double references.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// x * 2^-sf rounded half to even, saturated to [lo, hi] (exact, |x| < 2^62).
int64_t ScaleRef(int64_t x, int sf, int64_t lo, int64_t hi) {
  if (sf <= 0) {
    // Zero is settled first, because the next test would otherwise saturate it to lo.
    if (x == 0) return 0;
    // Any non-zero x scaled by more than 2^62 is at least 2^63 in magnitude, past every limit used
    // here. Down to -62 the shifted value stays below 2^124 and fits in 128 bits.
    if (sf < -62) return x > 0 ? hi : lo;
    const __int128 v = static_cast<__int128>(x) << -sf;
    return v < lo ? lo : (v > hi ? hi : static_cast<int64_t>(v));
  }
  if (sf > 100) return 0;
  __int128 den = __int128{1} << (sf > 100 ? 100 : sf);
  __int128 q = x / den, r = x % den;
  // Division truncates toward zero, so a negative x leaves a negative remainder. This turns the
  // pair into a floor and a remainder in [0, den): -7 with sf 1 goes from q = -3, r = -1 to q =
  // -4, r = 1.
  if (r < 0) {
    q -= 1;
    r += den;
  }
  // On a tie only an odd quotient moves up. For -7 / 2 the floor -4 is even and stays; for 9 / 2
  // the floor 4 stays too.
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  return q < lo ? lo : (q > hi ? hi : static_cast<int64_t>(q));
}

// sqrt(x) * 2^-sf rounded half to even, at most hi (exact).
int64_t RootRef(uint64_t x, int sf, int64_t hi) {
  if (x == 0) return 0;
  // Scaling by a power of two only changes the exponent, so the square root is the one step that
  // can round.
  const long double r = sqrtl(static_cast<long double>(x)) * std::ldexp(1.0L, -sf);
  long double f = floorl(r);
  const long double frac = r - f;
  // Ties happen only when x is the square of an odd multiple of 2^(sf-1); check them exactly.
  int64_t q = static_cast<int64_t>(f);
  if (frac > 0.5L) ++q;
  else if (frac == 0.5L && (q & 1)) ++q;
  return q > hi ? hi : q;
}

TEST(UnaryKernels, ScaledSquaresAreExact) {
  const auto f8 = QUILLON_PER_LEVEL(ownsSqr_8u_Sfs);
  const auto f16 = QUILLON_PER_LEVEL(ownsSqr_16s_Sfs);
  const auto fu = QUILLON_PER_LEVEL(ownsSqr_16u_Sfs);
  const auto fc = QUILLON_PER_LEVEL(ownsSqr_16sc_Sfs);
  std::vector<uint8_t> b(256), bo(256);
  // The inputs of the real squares are exhaustive: all 256 byte values here and all 65536 values
  // of both 16-bit types below.
  for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
  std::vector<int16_t> s(65536), so(65536);
  std::vector<uint16_t> u(65536), uo(65536);
  for (int i = 0; i < 65536; ++i) {
    s[i] = static_cast<int16_t>(i - 32768);
    u[i] = static_cast<uint16_t>(i);
  }
  for (int level : SupportedLevels()) {
    // The range runs from factors where every non-zero square saturates (1 * 2^18 exceeds 65535)
    // to 33, where even 65535 squared falls below one half and rounds to 0. Values near 8 and 16
    // straddle the points where 1 itself starts to saturate.
    for (int sf : {-18, -17, -16, -15, -9, -8, -7, -1, 0, 1, 2, 3, 4, 9, 10, 15, 16, 17, 30, 31, 32, 33}) {
      f8[level](b.data(), bo.data(), 256, sf);
      for (int x = 0; x < 256; ++x) ASSERT_EQ(bo[x], ScaleRef(x * x, sf, 0, 255)) << x << " sf " << sf;
      f16[level](s.data(), so.data(), 65536, sf);
      fu[level](u.data(), uo.data(), 65536, sf);
      for (int i = 0; i < 65536; ++i) {
        // The widening comes before the multiplication because 65535 * 65535 does not fit in an
        // int.
        ASSERT_EQ(so[i], ScaleRef(int64_t{s[i]} * s[i], sf, -32768, 32767)) << s[i] << " sf " << sf;
        ASSERT_EQ(uo[i], ScaleRef(int64_t{u[i]} * u[i], sf, 0, 65535)) << u[i] << " sf " << sf;
      }
    }
    uint8_t x255 = 255, r8;
    // 255 squared is 65025, and 65025 / 1024 is about 63.501, just past the half, so it rounds up.
    f8[level](&x255, &r8, 1, 10);
    EXPECT_EQ(r8, 64);
    int16_t three = 3, r16;
    // 9 / 2 = 4.5 is a tie and goes to the even 4.
    f16[level](&three, &r16, 1, 1);
    EXPECT_EQ(r16, 4);
    using Z = Complex16s;
    const Z z[3] = {{3, 4}, {-32768, -32768}, {-7, 5}};
    Z o[3];
    fc[level](z, o, 3, 0);
    EXPECT_EQ(o[0].re, -7);
    EXPECT_EQ(o[0].im, 24);
    EXPECT_EQ(o[1].re, 0);
    // The doubled product is 2^31, one more than a 32-bit integer holds. It must saturate upward;
    // a wrapped sum would come out as the negative limit instead.
    EXPECT_EQ(o[1].im, 32767);
    fc[level](z, o, 3, 1);
    // -7 / 2 = -3.5 is a tie that goes to the even -4.
    EXPECT_EQ(o[0].re, -4);
    EXPECT_EQ(o[0].im, 12);
    for (int sf : {-20, -1, 2, 5, 31, 40}) {
      fc[level](z, o, 3, sf);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o[i].re, ScaleRef(int64_t{z[i].re} * z[i].re - int64_t{z[i].im} * z[i].im, sf, -32768, 32767));
        EXPECT_EQ(o[i].im, ScaleRef(2 * int64_t{z[i].re} * z[i].im, sf, -32768, 32767));
      }
    }
  }
}

TEST(UnaryKernels, DoubleAbsSquareAndNormalize) {
  const auto fa = QUILLON_PER_LEVEL(ownsAbs_64f);
  const auto fs = QUILLON_PER_LEVEL(ownsSqr_64f);
  const auto fz = QUILLON_PER_LEVEL(ownsSqr_64fc);
  const auto fn = QUILLON_PER_LEVEL(ownsNormalize_64f);
  const auto fnc = QUILLON_PER_LEVEL(ownsNormalize_64fc);
  for (int level : SupportedLevels()) {
    for (int len = 1; len <= 21; ++len) {
      std::vector<double> x(len);
      for (int i = 0; i < len; ++i) x[i] = (i % 2 ? -1.5 : 2.25) * (i + 1);
      x[0] = -0.0;
      // The output starts 0, 8 or 16 bytes along, depending on the length.
      Guarded<double> o(len, 8 * (len % 3));
      fa[level](x.data(), o.get(), len);
      ASSERT_TRUE(o.Intact());
      for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(o.at(i)), Bits(x[i]) & 0x7fffffffffffffffull);
      fs[level](x.data(), o.get(), len);
      for (int i = 0; i < len; ++i) ASSERT_EQ(o.at(i), x[i] * x[i]);
      // The kernel takes a multiplier, not a divisor. These constants and the inputs are short
      // binary fractions, so every step is exact and a fused or a separate evaluation must agree.
      const double sub = 0.5, mul = -0.25;
      fn[level](&sub, &mul, x.data(), o.get(), len);
      for (int i = 0; i < len; ++i) ASSERT_EQ(o.at(i), (x[i] - sub) * mul);
    }
    const Complex64f z[2] = {{3, 4}, {0x1p600, 0x1p600}};
    Complex64f o[2];
    fz[level](z, o, 2);
    EXPECT_EQ(o[0].re, -7.0);
    EXPECT_EQ(o[0].im, 24.0);
    // 2^600 squared overflows a double. The product (re + im) * (re - im) is 2^601 * 0 = 0, while
    // subtracting two infinite squares gives NaN. Level 6 belongs to the NaN group here, unlike in
    // the single-precision square, where -inf is expected.
    if (level == 2 || level == 3) EXPECT_EQ(o[1].re, 0.0);
    else EXPECT_TRUE(std::isnan(o[1].re));
    const Complex64f s{1, -1};
    const double m = 2.0;
    fnc[level](&s, &m, z, o, 1);
    EXPECT_EQ(o[0].re, 4.0);
    EXPECT_EQ(o[0].im, 10.0);
  }
}

TEST(UnaryKernels, ScaledNormalizationRestoresTheRegister) {
  const auto f = QUILLON_PER_LEVEL(ownsNormalize_16s_Sfs);
  const auto fc = QUILLON_PER_LEVEL(ownsNormalize_16sc_Sfs);
  for (int level : SupportedLevels()) {
    const int16_t x[5] = {100, -32768, 32767, 7, 0};
    int16_t o[5];
    const float scale = 1.0f, big = 1e30f;
    // The call starts with the invalid flag already raised and must end with it clear. The results
    // are x / 3 times a scale of 1, so 100 gives 33 and 7 gives 2.
    uint32_t after = WithCsr(kCsrDefault | kInvalidFlag, [&] { f[level](0, 3, x, o, 5, &scale); });
    EXPECT_EQ(after & kInvalidFlag, 0u);
    EXPECT_EQ(o[0], 33);
    EXPECT_EQ(o[1], static_cast<int16_t>(std::nearbyint(-32768.0f * (1.0f / 3.0f))));
    EXPECT_EQ(o[3], 2);
    // Adding 5 and scaling by 1e30 takes the values far outside any integer range. They must
    // saturate by sign, and the flag that an out-of-range conversion raises must not remain set.
    after = WithCsr(kCsrDefault, [&] { f[level](-5, 1, x, o, 5, &big); });
    EXPECT_EQ(after & kInvalidFlag, 0u);
    EXPECT_EQ(o[0], 32767);
    EXPECT_EQ(o[1], -32768);
    EXPECT_EQ(o[4], 32767);
    const Complex16s z[2] = {{10, -10}, {3, 5}}, sub{2, 2};
    Complex16s zo[2];
    const float half = 0.5f;
    // Both parts become (x - 2) / 2 * 0.5, so 10 gives 2 and -10 gives -3.
    fc[level](&sub, 2, z, zo, 2, &half);
    EXPECT_EQ(zo[0].re, 2);
    EXPECT_EQ(zo[0].im, -3);
    EXPECT_EQ(zo[1].re, 0);  // 0.25 rounds to 0
    EXPECT_EQ(zo[1].im, 1);  // 0.75 rounds to 1
  }
}

TEST(UnaryKernels, ScaledIntegerRootsAreCorrectlyRounded) {
  const auto f16 = QUILLON_PER_LEVEL(ownsSqrt_16s_Sfs);
  const auto fu = QUILLON_PER_LEVEL(ownsSqrt_16u_Sfs);
  const auto f32 = QUILLON_PER_LEVEL(ownsSqrt_32s16s_Sfs);
  const auto f64 = QUILLON_PER_LEVEL(ownsSqrt_64s16s_Sfs);
  std::vector<int16_t> s(65536), so(65536);
  std::vector<uint16_t> u(65536), uo(65536);
  for (int i = 0; i < 65536; ++i) {
    s[i] = static_cast<int16_t>(i - 32768);
    u[i] = static_cast<uint16_t>(i);
  }
  std::mt19937 g(5);
  std::uniform_int_distribution<int32_t> r32(0, INT32_MAX);
  std::uniform_int_distribution<int64_t> r64(0, INT64_MAX);
  for (int level : SupportedLevels()) {
    for (int sf : {-17, -16, -15, -9, -8, -7, -4, -3, -1, 0, 1, 2, 8, 9}) {
      // The input contains negative numbers, which make the status non-zero; the call still
      // completes, with 0 in their places.
      EXPECT_NE(f16[level](s.data(), so.data(), 65536, sf), 0);
      fu[level](u.data(), uo.data(), 65536, sf);
      // The kernels process the whole arrays, but only every third result is compared. The single
      // step after index 255 of each run of 256 restarts the pattern, so the first and last
      // element of each run are covered.
      for (int i = 0; i < 65536; i += (i & 0xff) == 0xff ? 1 : 3) {
        ASSERT_EQ(so[i], s[i] < 0 ? 0 : RootRef(static_cast<uint64_t>(s[i]), sf, 32767)) << s[i] << " sf " << sf;
        ASSERT_EQ(uo[i], RootRef(u[i], sf, 65535)) << u[i] << " sf " << sf;
      }
    }
    // Spot values.
    const uint16_t uv[6] = {65535, 65280, 65281, 2, 3, 0};
    uint16_t ur[6];
    fu[level](uv, ur, 6, 0);
    EXPECT_EQ(ur[0], 256);
    EXPECT_EQ(ur[1], 255);
    EXPECT_EQ(ur[2], 256);
    EXPECT_EQ(ur[3], 1);
    EXPECT_EQ(ur[4], 2);
    // The root of 65535 is about 255.998, and times 128 it is 32767.75, which rounds to 32768.
    // That fits the unsigned output and must not be cut to the signed limit.
    fu[level](uv, ur, 1, -7);
    EXPECT_EQ(ur[0], 32768);
    // Halving the roots 3, 5 and 7 gives the ties 1.5, 2.5 and 3.5, which go to the even 2, 2 and
    // 4.
    const int16_t sv[4] = {4, 9, 25, 49};
    int16_t sr[4];
    EXPECT_EQ(f16[level](sv, sr, 4, 1), 0);
    EXPECT_EQ(sr[0], 1);
    EXPECT_EQ(sr[1], 2);
    EXPECT_EQ(sr[2], 2);
    EXPECT_EQ(sr[3], 4);
    for (int sf : {-20, -16, -3, 0, 1, 7, 16, 20}) {
      for (int len : {1, 5, 7, 8, 9, 23}) {
        std::vector<int32_t> a(len);
        std::vector<int64_t> b(len);
        for (int i = 0; i < len; ++i) {
          // The growing shift spreads the inputs over many magnitudes instead of leaving nearly
          // all of them close to the maximum.
          a[i] = r32(g) >> (i % 31);
          b[i] = r64(g) >> (i % 63);
        }
        a[0] = INT32_MAX;
        b[0] = INT64_MAX;
        Guarded<int16_t> o32(len, 2 * (len % 8)), o64(len, 2 + 2 * (len % 7));
        EXPECT_EQ(f32[level](a.data(), o32.get(), len, sf), 0);
        EXPECT_EQ(f64[level](b.data(), o64.get(), len, sf), 0);
        ASSERT_TRUE(o32.Intact() && o64.Intact());
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(o32.at(i), RootRef(static_cast<uint64_t>(a[i]), sf, 32767)) << a[i] << " sf " << sf;
          ASSERT_EQ(o64.at(i), RootRef(static_cast<uint64_t>(b[i]), sf, 32767)) << b[i] << " sf " << sf;
        }
        // A single negative element, placed last, must be enough to change the status, even when
        // it falls in a short tail; its own result is 0.
        a[len - 1] = -1;
        b[len - 1] = INT64_MIN;
        EXPECT_NE(f32[level](a.data(), o32.get(), len, sf), 0);
        EXPECT_NE(f64[level](b.data(), o64.get(), len, sf), 0);
        EXPECT_EQ(o32.at(len - 1), 0);
        EXPECT_EQ(o64.at(len - 1), 0);
      }
    }
    // The root of 2^30 is 2^15, and divided by 2^16 it is exactly one half, which rounds to the
    // even 0. One more in the input must tip it to 1, though the root then exceeds 2^15 by only
    // about 0.000015, less than a float can show.
    const int32_t half = 1073741824, above = 1073741825;
    int16_t r;
    f32[level](&half, &r, 1, 16);
    EXPECT_EQ(r, 0);
    f32[level](&above, &r, 1, 16);
    EXPECT_EQ(r, 1);
    // This is 2^62, whose root 2^31 over 2^32 is again an exact tie.
    const int64_t h64 = 4611686018427387904LL;
    f64[level](&h64, &r, 1, 32);
    EXPECT_EQ(r, 0);
  }
}

TEST(UnaryKernels, ComplexIntegerRoots) {
  const auto f = QUILLON_PER_LEVEL(ownsSqrt_16sc);
  const auto fs = QUILLON_PER_LEVEL(ownsSqrt_16sc_Sfs);
  const auto fc = QUILLON_PER_LEVEL(ownsSqrtClamp_16sc_Sfs);
  using Z = Complex16s;
  for (int level : SupportedLevels()) {
    const Z in[6] = {{0, 0}, {4, 0}, {-4, 0}, {0, -8}, {-32768, -32768}, {3, 4}};
    // These are principal roots, with a real part that is not negative and an imaginary part that
    // takes the sign of the input's. For (-32768, -32768) the exact root is about (82.38,
    // -198.88), rounded to (82, -199).
    const Z want[6] = {{0, 0}, {2, 0}, {0, 2}, {2, -2}, {82, -199}, {2, 1}};
    Z o[6];
    f[level](in, o, 6);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(o[i].re, want[i].re) << level << " " << i;
      EXPECT_EQ(o[i].im, want[i].im) << level << " " << i;
    }
    for (auto fn : {fs[level], fc[level]}) {
      fn(in, o, 6, 0);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o[i].re, want[i].re) << level << " " << i;
        EXPECT_EQ(o[i].im, want[i].im) << level << " " << i;
      }
      // Scale factor -8 multiplies by 256; far below the range every non-zero part saturates to 32767 in magnitude.
      fn(in + 1, o, 1, -8);
      // The input is (4, 0), so the root 2 is multiplied by 256.
      EXPECT_EQ(o[0].re, 512);
      fn(in + 5, o, 1, -30);
      EXPECT_EQ(o[0].re, 32767);
      EXPECT_EQ(o[0].im, 32767);
    }
  }
}

TEST(UnaryKernels, DoubleComplexRoots) {
  const auto f = QUILLON_PER_LEVEL(ownsSqrt_64fc);
  using Z = Complex64f;
  for (int level : SupportedLevels()) {
    // Blocks of four with ordinary, huge and tiny magnitudes, and a tail.
    const std::vector<Z> in = {{-4, 0}, {0, 0}, {3, 4}, {0, -8},   {1e300, 1e300}, {2, 2},   {-1e-310, 5e-320},
                               {7, 0},  {1e-200, -1e-200}, {-1e200, 1}, {5, -12}};
    std::vector<Z> out(in.size());
    f[level](in.data(), out.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
      const auto r = std::sqrt(std::complex<long double>(in[i].re, in[i].im));
      const long double s = std::abs(r);
      // The tolerance is relative to the size of the whole root, so a part much smaller than the
      // other is not held to its own last bits. The constant 1e-320 matters only for the zero
      // input, as it is negligible beside the other roots here.
      EXPECT_LE(std::fabs(out[i].re - r.real()), s * 0x1p-50L + 1e-320) << level << " " << i;
      EXPECT_LE(std::fabs(out[i].im - r.imag()), s * 0x1p-50L + 1e-320) << level << " " << i;
    }
    // Simple cases must be exact, with no tolerance: the root of -4 is 2i.
    EXPECT_EQ(out[0].re, 0.0);
    EXPECT_EQ(out[0].im, 2.0);
    EXPECT_EQ(out[1].re, 0.0);
  }
}

TEST(UnaryKernels, Lookup) {
  const auto f = QUILLON_PER_LEVEL(ownsLookup_8u);
  uint8_t table[256];
  // A reversed table makes each entry differ from its index, so copying the source without a
  // lookup would fail.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  for (int level : SupportedLevels()) {
    for (int len = 1; len <= 20; ++len) {
      std::vector<uint8_t> s(len);
      // The largest index is 19 * 13 = 247, so the values do not wrap and all differ within a
      // vector.
      for (int i = 0; i < len; ++i) s[i] = static_cast<uint8_t>(i * 13);
      Guarded<uint8_t> o(len, len % 5);
      f[level](s.data(), o.get(), len, table);
      ASSERT_TRUE(o.Intact());
      for (int i = 0; i < len; ++i) ASSERT_EQ(o.at(i), 255 - s[i]);
    }
  }
}

}  // namespace
}  // namespace quillon::test
