// Absolute value, square and normalisation: saturation, bit patterns of special values, the complex square's
// formulas per level, overlap handling, divisor checks, lengths and alignments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using C = Complex32f;

// The expected values below branch on level(), because the complex square and the complex
// normalisation are computed by different formulas at different levels.
class Unary : public LevelTest {};

// Where a call breaks two rules at once, the null pointer wins over the bad length:
// tulsAbs_16s(nullptr, s, 0) must report the pointer, not the size.
TEST_P(Unary, ChecksComeFirst) {
  int16_t s[2] = {-1, -2};
  int32_t w[2] = {-1, -2};
  float f[2] = {-1, -2};
  C c[2] = {{1, 1}, {1, 1}};
  EXPECT_EQ(tulsAbs_16s(nullptr, s, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsAbs_16s(s, s, 0), tulStsSizeErr);
  EXPECT_EQ(tulsAbs_16s_I(nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsAbs_32s(w, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsAbs_32s_I(w, -1), tulStsSizeErr);
  EXPECT_EQ(tulsAbs_32f(f, f, 0), tulStsSizeErr);
  EXPECT_EQ(tulsAbs_32f_I(nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqr_32f(nullptr, f, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqr_32f_I(f, 0), tulStsSizeErr);
  EXPECT_EQ(tulsSqr_32fc(c, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsSqr_32fc_I(c, 0), tulStsSizeErr);
  // A rejected call must leave its arrays alone. The inputs are negative so that an absolute value
  // or a square written before the check would show up as a changed sign.
  EXPECT_EQ(s[0], -1);
  EXPECT_EQ(w[0], -1);
  EXPECT_EQ(f[0], -1.0f);
}

TEST_P(Unary, AbsSaturatesAndClearsTheSignBit) {
  // The magnitude of -32768 is 32768, which does not fit in 16 bits, so it must come out as 32767,
  // the same result as for -32767. INT32_MIN behaves likewise in the next array.
  const std::vector<int16_t> s = {-32768, -32767, 0, 5, -5, 32767, -1};
  const std::vector<int32_t> w = {INT32_MIN, INT32_MIN + 1, 0, 7, -7, INT32_MAX};
  // The two hex patterns are NaNs, the first quiet and the second signalling (bit 22 clear), and
  // -1e-40f is subnormal. A kernel that did arithmetic instead of masking could quiet the NaN or
  // flush the small value to zero.
  const std::vector<float> f = {-0.0f, -INFINITY, F(0xffc12345u), F(0xff812345u), -1e-40f, -3.5f, 2.0f};
  std::vector<int16_t> so(s.size());
  std::vector<int32_t> wo(w.size());
  std::vector<float> fo(f.size());
  EXPECT_EQ(tulsAbs_16s(s.data(), so.data(), static_cast<int>(s.size())), tulStsNoErr);
  EXPECT_EQ(tulsAbs_32s(w.data(), wo.data(), static_cast<int>(w.size())), tulStsNoErr);
  EXPECT_EQ(tulsAbs_32f(f.data(), fo.data(), static_cast<int>(f.size())), tulStsNoErr);
  const std::vector<int16_t> sw = {32767, 32767, 0, 5, 5, 32767, 1};
  const std::vector<int32_t> ww = {INT32_MAX, INT32_MAX, 0, 7, 7, INT32_MAX};
  EXPECT_EQ(so, sw);
  EXPECT_EQ(wo, ww);
  // Bits are compared because a float comparison would accept -0.0f for 0.0f and would reject any
  // NaN, even one with the right payload.
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(Bits(fo[i]), Bits(f[i]) & 0x7fffffffu) << i;
}

TEST_P(Unary, AbsAtEveryLengthAndAlignmentInPlaceToo) {
  std::mt19937 g(1);
  std::uniform_int_distribution<int> v16(-32768, 32767);
  std::uniform_int_distribution<uint32_t> bits;
  for (int len = 1; len <= 40; ++len) {
    // Offsets are in bytes, so odd values put the output at addresses that are not even a multiple
    // of the element size.
    for (int off = 0; off < 17; ++off) {
      std::vector<int16_t> s(len);
      std::vector<int32_t> w(len);
      std::vector<float> f(len);
      for (int i = 0; i < len; ++i) {
        // Index 0 satisfies both this condition and the one for the 32-bit values, so the
        // saturating minimum is present even at length 1, and then recurs at different places
        // within longer vectors.
        s[i] = static_cast<int16_t>(i % 7 == 0 ? -32768 : v16(g));
        w[i] = static_cast<int32_t>(i % 5 == 0 ? 0x80000000u : bits(g));
        f[i] = F(bits(g));
      }
      Guarded<int16_t> so(len, off);
      Guarded<int32_t> wo(len, off);
      Guarded<float> fo(len, off);
      ASSERT_EQ(tulsAbs_16s(s.data(), so.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsAbs_32s(w.data(), wo.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsAbs_32f(f.data(), fo.get(), len), tulStsNoErr);
      ASSERT_TRUE(so.Intact() && wo.Intact() && fo.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(so.at(i), s[i] == -32768 ? 32767 : std::abs(s[i]));
        // The minimum has to be tested before std::abs, which is undefined for INT32_MIN. In the
        // 16-bit line above, std::abs works on a promoted int, so there the test only supplies the
        // saturated value.
        ASSERT_EQ(wo.at(i), w[i] == INT32_MIN ? INT32_MAX : std::abs(w[i]));
        ASSERT_EQ(Bits(fo.at(i)), Bits(f[i]) & 0x7fffffffu);
      }
      // The guarded outputs are refilled with the inputs and used as source and destination at
      // once, at the same offsets. The vectors s, w and f stay untouched, so the expected values
      // can still be derived from them.
      so.fill(s);
      fo.fill(f);
      wo.fill(w);
      ASSERT_EQ(tulsAbs_16s_I(so.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsAbs_32s_I(wo.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsAbs_32f_I(fo.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(so.at(i), s[i] == -32768 ? 32767 : std::abs(s[i]));
        ASSERT_EQ(wo.at(i), w[i] == INT32_MIN ? INT32_MAX : std::abs(w[i]));
        ASSERT_EQ(Bits(fo.at(i)), Bits(f[i]) & 0x7fffffffu);
      }
    }
  }
}

TEST_P(Unary, SqrIsOneProductAtEveryLengthAndAlignment) {
  std::mt19937 g(2);
  for (int len : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 4096, 4097}) {
    // The last offset, 2, is not a multiple of the float size, so no number of single elements
    // done first could bring the output to an aligned address.
    for (int off : {0, 4, 8, 12, 20, 28, 2}) {
      auto x = RandomFloats(g, len, -70, 70);
      x[0] = -0.0f;
      // The special values take indices 1 to 3, hence the length test. Their squares are +inf, NaN
      // and, as 2^64 squared is 2^128 and exceeds the float range, +inf again.
      if (len > 3) {
        x[1] = -INFINITY;
        x[2] = std::nanf("");
        x[3] = 0x1p64f;
      }
      Guarded<float> out(len, off);
      ASSERT_EQ(tulsSqr_32f(x.data(), out.get(), len), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i) {
        // The product of two 24-bit significands needs at most 48 bits, so it is exact in double
        // and the cast rounds once. That equals a correctly rounded float product, which is why
        // the results can be compared to the bit.
        const float want = static_cast<float>(static_cast<double>(x[i]) * x[i]);
        // For a NaN only its being a NaN is required; sign and payload are left open.
        if (std::isnan(want)) ASSERT_TRUE(std::isnan(out.at(i)));
        else ASSERT_EQ(Bits(out.at(i)), Bits(want)) << len << " " << off << " " << i;
      }
      out.fill(x);
      ASSERT_EQ(tulsSqr_32f_I(out.get(), len), tulStsNoErr);
      // Element 0, the negative zero, was already checked by its bits above. This comparison is by
      // value, and NaN inputs are skipped since they never compare equal.
      for (int i = 1; i < len; ++i)
        if (!std::isnan(x[i])) {
          ASSERT_EQ(out.at(i), static_cast<float>(static_cast<double>(x[i]) * x[i]));
        }
    }
  }
}

TEST_P(Unary, ComplexSquareFormulasOfTheLevel) {
  // Exact cases agree at every level.
  C z[2] = {{3, 4}, {0, 1}}, o[2];
  ASSERT_EQ(tulsSqr_32fc(z, o, 2), tulStsNoErr);
  EXPECT_EQ(o[0].re, -7.0f);
  EXPECT_EQ(o[0].im, 24.0f);
  EXPECT_EQ(o[1].re, -1.0f);
  EXPECT_EQ(o[1].im, 0.0f);
  // At the overflow edge the formulas differ in kind. Both as vector elements and as single elements.
  for (int len : {1, 16}) {
    // In a both parts square to 2^128, which overflows. In b only the real part does: 2^63 squared
    // is 2^126, but the doubled product 2 * 2^64 * 2^63 is again 2^128, so the imaginary part is
    // infinite for both inputs.
    std::vector<C> a(len, C{0x1p64f, 0x1p64f}), b(len, C{0x1p64f, 0x1p63f}), ao(len), bo(len);
    ASSERT_EQ(tulsSqr_32fc(a.data(), ao.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsSqr_32fc(b.data(), bo.data(), len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(ao[i].im, INFINITY);
      EXPECT_EQ(bo[i].im, INFINITY);
      // These levels compute (re + im) * (re - im), which avoids the overflowing squares: 2^65 * 0
      // is +0 for a, and 1.5 * 2^64 * 2^63 = 1.5 * 2^127 is finite for b.
      if (level() == 2 || level() == 3) {
        EXPECT_EQ(Bits(ao[i].re), 0u) << i;
        EXPECT_EQ(bo[i].re, 0x1.8p127f);
      } else if (level() == 6) {
        // Here im * im is rounded to +inf first and then subtracted from an unrounded re * re,
        // which gives -inf. For b the fused step sees 2^128 - 2^126 = 1.5 * 2^127, which is in
        // range.
        EXPECT_EQ(ao[i].re, -INFINITY);
        EXPECT_EQ(bo[i].re, 0x1.8p127f);
      } else {
        // Both squares are rounded before the subtraction, so a gives inf - inf, a NaN, while b
        // gives inf - 2^126, which stays infinite.
        EXPECT_TRUE(std::isnan(ao[i].re));
        EXPECT_EQ(bo[i].re, INFINITY);
      }
    }
  }
}

TEST_P(Unary, ComplexSquareAccuracyLengthsAndAlignments) {
  std::mt19937 g(3);
  for (int len = 1; len <= 40; ++len) {
    // An element has 8 bytes, so offset 4 splits it across 8-byte boundaries and offset 1
    // misaligns its floats as well.
    for (int off : {0, 8, 16, 24, 4, 1}) {
      const auto f = RandomFloats(g, 2 * len, -20, 20);
      std::vector<C> z(len);
      for (int i = 0; i < len; ++i) z[i] = C{f[2 * i], f[2 * i + 1]};
      Guarded<C> out(len, off);
      ASSERT_EQ(tulsSqr_32fc(z.data(), out.get(), len), tulStsNoErr);
      ASSERT_TRUE(out.Intact()) << len << " " << off;
      for (int i = 0; i < len; ++i) {
        const double a = z[i].re, b = z[i].im;
        const double mag = a * a + b * b;
        // The error is measured against re^2 + im^2 and not against the result, because re^2 -
        // im^2 can cancel almost completely and leave a tiny value whose relative error is large
        // under some of the formulas.
        ASSERT_LE(std::fabs(out.at(i).re - (a * a - b * b)), mag * 0x1p-22) << i;
        // One expected value serves all levels. Doubling a rounded product is exact, and the fused
        // form adds back a rounding error of at most a quarter of the result's spacing, so it
        // rounds to the same float.
        ASSERT_EQ(out.at(i).im, static_cast<float>(2 * static_cast<double>(static_cast<float>(a * b))));
      }
      out.fill(z);
      ASSERT_EQ(tulsSqr_32fc_I(out.get(), len), tulStsNoErr);
    }
  }
}

// The complex square of one element by a formula of the level: `single` for u8 and n8 selects the formula of an
// element they take alone (the imaginary part re*im doubled) over that of their blocks (re * (im + im)).
C SquareBy(int level, C z, bool single) {
  const float a = z.re, b = z.im;
  if (level == 6) {
    // The order of rounding matters: im * im and re * im are rounded to float first, and the fused
    // operations then add the exact re * re and re * im to them. Rounding both squares first would
    // turn the -inf of the overflow case into a NaN.
    const float bb = b * b, ab = a * b;
    return C{std::fma(a, a, -bb), std::fma(a, b, ab)};
  }
  if (level == 2 || level == 3) {
    const float ab = a * b;
    // The two imaginary forms part at the ends of the range. For (0.3, 1.5 * 2^127), im + im is
    // infinite while re * im doubled is finite. For (0.75, 2^-148), counted in units of 2^-149, re
    // * im is 1.5 and rounds to 2, doubled 4, while 0.75 * 4 is exactly 3.
    return C{(a + b) * (a - b), single ? ab + ab : a * (b + b)};
  }
  const float aa = a * a, bb = b * b, ab = a * b;
  return C{aa - bb, ab + ab};
}

// Which elements u8 and n8 take alone: the first when the destination's address has bit 3 set, and the last when
// the elements after that first one are odd in number.
bool SquaredAlone(int level, uintptr_t dst, int i, int len) {
  if (level != 2 && level != 3) return false;
  // An element has 8 bytes, so taking one alone clears bit 3 of the address and the rest can go in
  // pairs. With three elements and the bit set, element 0 is alone and two remain as a pair; with
  // the bit clear, elements 0 and 1 pair up and element 2 is alone.
  const int peel = (dst & 8) != 0 ? 1 : 0;
  return (i == 0 && peel == 1) || (i == len - 1 && (len - peel) % 2 == 1);
}

TEST_P(Unary, ComplexSquareFormulaFollowsTheDestinationsAddress) {
  // Kinds whose two imaginary formulas differ (an overflowing im + im, subnormal products), products at the
  // overflow edge, infinite, NaN and zero parts: each at each position of vectors of 1 to 19 elements, the
  // destination, the source and both at every 4-byte offset within 64 bytes, and in place. Every result is the
  // level's formula for where the element falls, to the bit (NaN for NaN).
  const float nan = NAN, inf = INFINITY;
  const C kinds[] = {{0.3f, 0x1.8p127f}, {0.75f, 0x1p-148f}, {-0.75f, 0x1.8p-148f}, {0x1p64f, 0x1p64f},
                     {0x1p64f, 0x1p63f}, {nan, 1},           {1, inf},              {0, -0.0f},
                     {-0.0f, 0},         {0x1p-70f, 0x1p-70f}, {1.5f, -2.25f}};
  std::mt19937 g(4);
  const std::vector<int> offsets = SweepOffsets(16);
  // Counts the elements whose two imaginary formulas disagree, to prove at the end that the chosen
  // kinds can tell them apart at all.
  int differ = 0;
  for (int len = 1; len <= 19; ++len) {
    const auto f = RandomFloats(g, 2 * len, -4, 4);
    for (const C& kind : kinds)
      for (int pos = 0; pos < len; ++pos) {
        std::vector<C> z(len);
        for (int i = 0; i < len; ++i) z[i] = C{f[2 * i], f[2 * i + 1]};
        // One special element sits among ordinary random ones, so a mistake about which elements
        // are taken alone shows at the position where it happens.
        z[pos] = kind;
        for (int a : offsets)
          for (int b : offsets) {
            // Keeps the pairs where only the destination is shifted, only the source is shifted,
            // or both are shifted equally. The work then grows linearly with the number of offsets
            // instead of with its square.
            if (a != 0 && b != 0 && a != b) continue;
            Guarded<C> src(len, 4 * b), out(len, 4 * a);
            src.fill(z);
            ASSERT_EQ(tulsSqr_32fc(src.get(), out.get(), len), tulStsNoErr);
            ASSERT_TRUE(out.Intact());
            // The expected formula is chosen from the real address of the output rather than from
            // the requested offset, since the address is what SquaredAlone reasons about.
            const uintptr_t at = reinterpret_cast<uintptr_t>(out.get());
            for (int i = 0; i < len; ++i) {
              const bool alone = SquaredAlone(level(), at, i, len);
              const C want = SquareBy(level(), z[i], alone), got = out.at(i);
              ASSERT_TRUE(Bits(got.re) == Bits(want.re) || (std::isnan(got.re) && std::isnan(want.re)))
                  << "len " << len << ", (" << kind.re << ", " << kind.im << ") at " << pos << ", destination +"
                  << 4 * a << ", source +" << 4 * b << ", element " << i << ": " << got.re;
              ASSERT_TRUE(Bits(got.im) == Bits(want.im) || (std::isnan(got.im) && std::isnan(want.im)))
                  << "len " << len << ", (" << kind.re << ", " << kind.im << ") at " << pos << ", destination +"
                  << 4 * a << ", source +" << 4 * b << ", element " << i << ": " << got.im << " want " << want.im;
              differ += Bits(SquareBy(level(), z[i], true).im) != Bits(SquareBy(level(), z[i], false).im);
            }
            // The in-place run needs one pass per destination offset, so it is tied to the
            // unshifted source. It is compared with the result in out, which has just been checked
            // against the formulas and was written at the same offset.
            if (b == 0) {
              Guarded<C> v(len, 4 * a);
              v.fill(z);
              ASSERT_EQ(tulsSqr_32fc_I(v.get(), len), tulStsNoErr);
              for (int i = 0; i < len; ++i) {
                const C p = v.at(i), q = out.at(i);
                ASSERT_TRUE((Bits(p.re) == Bits(q.re) || (std::isnan(p.re) && std::isnan(q.re))) &&
                            (Bits(p.im) == Bits(q.im) || (std::isnan(p.im) && std::isnan(q.im))))
                    << "in place, len " << len << ", destination +" << 4 * a << ", element " << i;
              }
            }
          }
      }
  }
  // At the other levels SquareBy ignores its last argument, so the count stays zero there and says
  // nothing.
  if (level() == 2 || level() == 3) {
    EXPECT_GT(differ, 0);
  }
}

TEST_P(Unary, ComplexSquareOfAnOverflowingDoubleImaginaryPartByTheAddress) {
  // Element 0 of three is (0.3, 1.5 * 2^127): at u8 and n8 its imaginary part is re * (im + im) = +inf where the
  // destination's address has bit 3 clear (0 and 4 bytes past a 16-byte boundary) and re*im doubled,
  // 1.5312707e38, where it has bit 3 set (8 and 12 bytes past: at 12 the element straddles the boundary).
  const std::vector<C> z = {{0.3f, 0x1.8p127f}, {1, 2}, {3, 4}};
  for (int off = 0; off < 64; off += 4) {
    Guarded<C> out(3, off);
    ASSERT_EQ(tulsSqr_32fc(z.data(), out.get(), 3), tulStsNoErr);
    const bool u8 = level() == 2 || level() == 3;
    // The finite value is 0.3 * 1.5 * 2^127 doubled. Levels other than 2 and 3 double the product
    // wherever the destination lies, so they must give it at every offset.
    EXPECT_EQ(out.at(0).im, u8 && (off & 8) == 0 ? INFINITY : 1.5312707e38f) << off;
    EXPECT_EQ(out.at(2).im, 24.0f);
  }
}

TEST_P(Unary, ComplexSquareOfOverlappingArraysRunsForwardAtTheGenericAndAvxLevels) {
  if (level() != 0 && level() != 5 && level() != 6) GTEST_SKIP() << "no overlap handling at this level";
  // Small integers keep every formula exact; the destination starts one element after the source.
  for (int len : {5, 7}) {
    // Seven is the longest chain that fits: the seventh result is 2^64, and squaring that once
    // more would overflow a float.
    std::vector<C> buf(len + 1);
    buf[0] = C{1, 1};
    // The zeros expose a wrong order. A kernel that loaded several elements before storing the
    // first result would square these zeros instead of the values just written, and the chain
    // would stop early.
    for (int i = 1; i <= len; ++i) buf[i] = C{0, 0};
    ASSERT_EQ(tulsSqr_32fc(buf.data(), buf.data() + 1, len), tulStsNoErr);
    // (1,1) -> (0,2) -> (-4,0) -> (16,0) -> (256,0) -> (65536,0) ...
    double re = 1, im = 1;
    // The reference repeats the recurrence in double, where each step is exact, so buf[i] must
    // equal the start value squared i times.
    for (int i = 1; i <= len; ++i) {
      const double nr = re * re - im * im, ni = 2 * re * im;
      re = nr;
      im = ni;
      EXPECT_EQ(buf[i].re, static_cast<float>(re)) << i;
      EXPECT_EQ(buf[i].im, static_cast<float>(im)) << i;
    }
  }
}

TEST_P(Unary, NormalizeChecksAndValues) {
  float x[3] = {5, 5, 5}, o[3] = {9, 9, 9};
  C cx[3] = {{5, 5}, {5, 5}, {5, 5}}, co[3];
  // Subnormal divisors count as zero, whatever their sign; 1e-39f lies below the smallest normal
  // float, 2^-126, which is accepted further down.
  for (float bad : {0.0f, -0.0f, 1e-39f, -1e-45f}) {
    EXPECT_EQ(tulsNormalize_32f(x, o, 3, 0, bad), tulStsDivByZeroErr);
    EXPECT_EQ(tulsNormalize_32fc(cx, co, 3, C{0, 0}, bad), tulStsDivByZeroErr);
  }
  EXPECT_EQ(o[0], 9.0f);
  EXPECT_EQ(tulsNormalize_32f(nullptr, o, 3, 0, 0), tulStsNullPtrErr);
  // With both the length and the divisor wrong, the length is reported, so the divisor is the last
  // of the three checks.
  EXPECT_EQ(tulsNormalize_32f(x, o, 0, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsNormalize_32fc(cx, nullptr, 0, C{0, 0}, 0), tulStsNullPtrErr);
  // Only the status matters here: 5 * 2^126 overflows to infinity, and that is not an error.
  EXPECT_EQ(tulsNormalize_32f(x, o, 3, 0, 0x1p-126f), tulStsNoErr);
  ASSERT_EQ(tulsNormalize_32f(x, o, 3, 0, 3), tulStsNoErr);
  // The float reciprocal of 3 is slightly too large, so 5 times it rounds to 0x3fd55556, one step
  // above the correctly rounded quotient 0x3fd55555.
  EXPECT_EQ(Bits(o[0]), 0x3fd55556u);
  ASSERT_EQ(tulsNormalize_32fc(cx, co, 3, C{0, 0}, 3), tulStsNoErr);
  // Level 0 multiplies by a double reciprocal in the complex version, so it reaches the correctly
  // rounded quotient; the other levels share the float reciprocal's error.
  const uint32_t want = level() == 0 ? 0x3fd55555u : 0x3fd55556u;
  EXPECT_EQ(Bits(co[1].re), want);
  EXPECT_EQ(Bits(co[1].im), want);
  float y[3] = {1, -2, INFINITY};
  // An infinite divisor is accepted and its reciprocal is 0: 1 gives +0, -2 gives -0, and infinity
  // times 0 gives NaN.
  ASSERT_EQ(tulsNormalize_32f(y, o, 3, 0, INFINITY), tulStsNoErr);
  EXPECT_EQ(Bits(o[0]), 0u);
  EXPECT_EQ(Bits(o[1]), 0x80000000u);
  EXPECT_TRUE(std::isnan(o[2]));
  ASSERT_EQ(tulsNormalize_32f(y, o, 3, 0, std::nanf("")), tulStsNoErr);
  for (float v : o) EXPECT_TRUE(std::isnan(v));
  // Each element becomes (5 - 5) * -0.5, and the sign of the resulting zero must survive.
  ASSERT_EQ(tulsNormalize_32f(x, o, 3, 5, -2), tulStsNoErr);
  EXPECT_EQ(Bits(o[2]), 0x80000000u);
}

TEST_P(Unary, NormalizeAtEveryLengthAndAlignment) {
  std::mt19937 g(4);
  for (int len = 1; len <= 40; ++len) {
    for (int off : {0, 4, 8, 12, 16, 28, 3}) {
      const auto x = RandomFloats(g, 2 * len, -10, 10);
      const float sub = 0.75f, div = -1.3f;
      // The reciprocal is rounded to float before use. With -1.3 it is inexact, so a kernel that
      // divided each element could differ in the last bit.
      const float r = 1.0f / div;
      Guarded<float> out(len, off);
      ASSERT_EQ(tulsNormalize_32f(x.data(), out.get(), len, sub, div), tulStsNoErr);
      ASSERT_TRUE(out.Intact());
      for (int i = 0; i < len; ++i) ASSERT_EQ(out.at(i), static_cast<float>((x[i] - sub) * r));
      std::vector<C> z(len);
      for (int i = 0; i < len; ++i) z[i] = C{x[2 * i], x[2 * i + 1]};
      Guarded<C> co(len, off);
      // The two parts get offsets of opposite sign, so swapping them or using one for both would
      // be noticed. This is also why sub is added to the imaginary part below.
      ASSERT_EQ(tulsNormalize_32fc(z.data(), co.get(), len, C{sub, -sub}, div), tulStsNoErr);
      ASSERT_TRUE(co.Intact());
      for (int i = 0; i < len; ++i) {
        const float a = z[i].re - sub, b = z[i].im + sub;
        // At level 0 the reciprocal and the product are both formed in double and rounded to float
        // at the end; the subtraction before them is still done in float.
        const C want = level() == 0 ? C{static_cast<float>(a * (1.0 / div)), static_cast<float>(b * (1.0 / div))}
                                    : C{a * r, b * r};
        ASSERT_EQ(co.at(i).re, want.re);
        ASSERT_EQ(co.at(i).im, want.im);
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Unary);

}  // namespace
}  // namespace quillon::test
