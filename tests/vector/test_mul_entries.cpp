// The level entries of the complex products and of the float multiplications by a constant, called directly as
// other parts of the library call them (the entry of their own level, not the dispatcher): each level's entry
// makes the same checks and gives the same bits as the export at that level, on every path of its loops.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

// This has to stand before the include below, which takes the name of the header to expand from
// this macro; the level namespaces that QUILLON_MUL_ENTRY picks from need those declarations.
#define QUILLON_LEVEL_LIST "level_entries.h"
#include "support/per_level_list.h"

namespace quillon::test {
namespace {

using namespace multest;

// The entry `name` of the given level.
#define QUILLON_MUL_ENTRY(name, level)                                                                           \
  (std::array<decltype(&::quillon::mx::name), 7>{&::quillon::mx::name, &::quillon::m7::name, &::quillon::u8::name, \
                                                 &::quillon::n8::name, &::quillon::y8::name, &::quillon::e9::name, \
                                                 &::quillon::l9::name}[level])

// The fixture's level() doubles as the index into the table of QUILLON_MUL_ENTRY, so it must stay
// within 0 to 6, in the order mx, m7, u8, n8, y8, e9, l9.
class MulEntries : public LevelTest {};

// Export and entry run on the same inputs into twin arrays (suffix 1 for the export, 2 for the
// entry) at equal offsets, so both meet the same alignment. That part proves agreement only; the
// fused-rounding case at the end checks against a fixed value.
TEST_P(MulEntries, EntriesOfTheLevelGiveTheExportsBits) {
  const int lv = level();
  const auto mul = QUILLON_MUL_ENTRY(tulsMul_32fc, lv);
  const auto mulI = QUILLON_MUL_ENTRY(tulsMul_32fc_I, lv);
  const auto mulC = QUILLON_MUL_ENTRY(tulsMulC_32f, lv);
  const auto mulCI = QUILLON_MUL_ENTRY(tulsMulC_32f_I, lv);
  const auto mulCc = QUILLON_MUL_ENTRY(tulsMulC_32fc, lv);
  const auto mulCcI = QUILLON_MUL_ENTRY(tulsMulC_32fc_I, lv);
  Rng rng(71);
  for (int len : {1, 4, 7, 8, 16, 17, 29, 33, 57, 300, 1027}) {
    // Offsets are in bytes. With 8 and 24 the destination is one complex element short of a
    // 16-byte boundary; with 4 no whole number of elements ever reaches one.
    for (size_t off : {0u, 8u, 24u, 4u}) {
      Arr<Complex32f> x(len, off), y(len, 0), d1(len, off), d2(len, off), s1(len, off), s2(len, off);
      Arr<float> r(len, off), f1(len, off), f2(len, off), g1(len, off), g2(len, off);
      for (int i = 0; i < len; ++i) {
        x[i] = rng.C(), y[i] = rng.C(), r[i] = rng.F();
        // The in-place calls overwrite their operand, so each twin needs its own copy of the same
        // start values.
        s1[i] = s2[i] = x[i];
        g1[i] = g2[i] = r[i];
      }
      // Rng::F never returns a zero, so the zero-constant path is left to the next test.
      const float val = rng.F();
      const Complex32f cval = rng.C();
      ASSERT_EQ(tulsMul_32fc(x.data(), y.data(), d1.data(), len), tulStsNoErr);
      ASSERT_EQ(mul(x.data(), y.data(), d2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, d2[i], d1[i]) << "Mul_32fc len " << len << " i " << i;
      ASSERT_EQ(tulsMul_32fc_I(y.data(), s1.data(), len), tulStsNoErr);
      ASSERT_EQ(mulI(y.data(), s2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, s2[i], s1[i]) << "Mul_32fc_I len " << len;
      ASSERT_EQ(tulsMulC_32f(r.data(), val, f1.data(), len), tulStsNoErr);
      ASSERT_EQ(mulC(r.data(), val, f2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameF, f2[i], f1[i]) << "MulC_32f len " << len;
      ASSERT_EQ(tulsMulC_32f_I(val, g1.data(), len), tulStsNoErr);
      ASSERT_EQ(mulCI(val, g2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameF, g2[i], g1[i]) << "MulC_32f_I len " << len;
      ASSERT_EQ(tulsMulC_32fc(x.data(), cval, d1.data(), len), tulStsNoErr);
      ASSERT_EQ(mulCc(x.data(), cval, d2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, d2[i], d1[i]) << "MulC_32fc len " << len;
      // s1 and s2 already hold the products with y; the asserts above have shown them equal, so
      // they still serve as identical inputs.
      ASSERT_EQ(tulsMulC_32fc_I(cval, s1.data(), len), tulStsNoErr);
      ASSERT_EQ(mulCcI(cval, s2.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_PRED_FORMAT2(SameC, s2[i], s1[i]) << "MulC_32fc_I len " << len;
      EXPECT_TRUE(d2.GuardsIntact() && s2.GuardsIntact() && f2.GuardsIntact() && g2.GuardsIntact());
    }
  }
  // The fused rounding of level l9 shows through its entry as through the export.
  const float e = 1.0f + std::ldexp(1.0f, -12);
  // The real part is e*e - 1*1, and e*e is exactly 1 + 2^-11 + 2^-24. Rounded to float, the 2^-24
  // is half a unit in the last place and the tie goes to even, leaving 2^-11 after the
  // subtraction; a fused operation keeps the 2^-24.
  std::vector<Complex32f> p(9, Complex32f{e, 1.0f}), q(9);
  ASSERT_EQ(mul(p.data(), p.data(), q.data(), 9), tulStsNoErr);
  for (const Complex32f& v : q)
    EXPECT_EQ(v.re, lv == kLevelL9 ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));
}

TEST_P(MulEntries, EntriesMakeTheChecksAndShortCutsOfTheExport) {
  const int lv = level();
  float f[4] = {1, 2, 3, 4};
  Complex32f c[2] = {{1, 2}, {3, 4}};
  // A null pointer together with length 0 must report the null pointer, which fixes the order of
  // the two checks.
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMul_32fc, lv)(c, nullptr, c, 0), tulStsNullPtrErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMul_32fc, lv)(c, c, c, 0), tulStsSizeErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMul_32fc_I, lv)(nullptr, c, 2), tulStsNullPtrErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMul_32fc_I, lv)(c, c, -1), tulStsSizeErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32fc, lv)(c, Complex32f{1, 0}, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32fc_I, lv)(Complex32f{1, 0}, c, 0), tulStsSizeErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32f, lv)(nullptr, 1.0f, f, 0), tulStsNullPtrErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32f_I, lv)(2.0f, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32f_I, lv)(2.0f, f, 0), tulStsSizeErr);
  // Rejected calls must not have written: a doubled f[0] would be 2, and a squared c[0] would have
  // real part 1 - 4 = -3.
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(c[0].re, 1.0f);
  // Constant 1 leaves the vector as it is (a signalling NaN stays signalling), constant -0 writes +0.
  f[1] = FromBits(0x7FA00001u);
  // Any real multiplication would quiet the NaN, turning 0x7FA00001 into 0x7FE00001, so the bit
  // comparison shows that no arithmetic touched it.
  ASSERT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32f_I, lv)(1.0f, f, 4), tulStsNoErr);
  EXPECT_EQ(Bits(f[1]), 0x7FA00001u);
  EXPECT_EQ(f[3], 4.0f);
  ASSERT_EQ(QUILLON_MUL_ENTRY(tulsMulC_32f_I, lv)(-0.0f, f, 4), tulStsNoErr);
  // Multiplying would give -0 for 1 and a NaN for f[1]. Bits are compared because -0 equals +0 as
  // a float.
  for (float v : f) EXPECT_EQ(Bits(v), 0u);
}

QUILLON_AT_EVERY_LEVEL(MulEntries);

}  // namespace
}  // namespace quillon::test
