// Subtracting single-precision real and complex vectors from a constant.
#include "test_addc_float.h"

namespace quillon::test::addc {
namespace {

// Checks constant-minus-element subtraction on single-precision real and complex vectors. Rev and
// RevC each bundle an out-of-place function with its in-place twin, and the sweeps and argument
// checks take these bundles. The tests that need particular constants, zero signs or overlapping
// arrays call the functions directly.
FForms Rev() { return RealF("SubCRev_32f", FKind::Rev, tulsSubCRev_32f, tulsSubCRev_32f_I); }
FForms RevC() { return CplxF("SubCRev_32fc", FKind::Rev, tulsSubCRev_32fc, tulsSubCRev_32fc_I); }

class SubCRev32f : public LevelTest {};

TEST_P(SubCRev32f, EveryLengthAndAlignment) {
  FloatLayoutSweep(Rev());
  FloatLayoutSweep(RevC());
}

TEST_P(SubCRev32f, SameBitsWithFlushToZero) {
  WithFlushToZero([] {
    FloatLayoutSweep(Rev());
    FloatLayoutSweep(RevC());
  });
}

// The constant is the minuend: +0 - (+0) and +0 - (-0) are +0, -0 - (+0) is -0; there is no short-cut for any
// constant.
TEST_P(SubCRev32f, SignedZerosAndSpecialValues) {
  const float inf = INFINITY;
  std::vector<float> src = {0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f};
  const int n = static_cast<int>(src.size());
  std::vector<float> dst(n);
  ASSERT_EQ(tulsSubCRev_32f(src.data(), 0.0f, dst.data(), n), tulStsNoErr);
  for (float x : dst) EXPECT_EQ(Bits(x), 0u);
  ASSERT_EQ(tulsSubCRev_32f(src.data(), -0.0f, dst.data(), n), tulStsNoErr);
  // With -0 as the constant the sign of the element decides: -0 - (+0) has bits 0x80000000, -0 -
  // (-0) has bits 0. Bits are compared because -0.0f == 0.0f.
  for (int i = 0; i < n; ++i) EXPECT_EQ(Bits(dst[i]), Bits(src[i]) == 0 ? 0x80000000u : 0u);
  std::vector<float> infs(n, inf);
  ASSERT_EQ(tulsSubCRev_32f_I(inf, infs.data(), n), tulStsNoErr);
  for (float x : infs) EXPECT_TRUE(std::isnan(x));
  std::vector<Complex32f> z(11, Complex32f{0.0f, 0.0f}), w(11);
  ASSERT_EQ(tulsSubCRev_32fc(z.data(), Complex32f{1.0f, inf}, w.data(), 11), tulStsNoErr);
  for (const auto& e : w) EXPECT_TRUE(e.re == 1.0f && e.im == inf);
  // z still holds zeros, since the call before wrote only to w.
  ASSERT_EQ(tulsSubCRev_32fc_I(Complex32f{-0.0f, NAN}, z.data(), 11), tulStsNoErr);
  for (const auto& e : z) EXPECT_TRUE(Bits(e.re) == 0x80000000u && std::isnan(e.im));
}

// At the generic, AVX and AVX2 levels an out-of-place complex call whose arrays overlap runs element by element
// in ascending order, each element read after the one before it was written.
TEST_P(SubCRev32f, OverlappingComplexArraysRunInOrderWhereTheLevelPromisesIt) {
  if (level() != 0 && level() < 5) GTEST_SKIP() << "no order promised at this level";
  const Complex32f val{10.0f, -20.0f};
  for (int shiftParts : {1, 2, 3, 6, -2, -5}) {
    for (int len : {1, 2, 5, 9, 40}) {
      std::vector<float> mem(2 * len + 16), ref;
      for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<float>(i) * 0.25f + 1.0f;
      ref = mem;
      // The shift counts floats, so an odd one makes the destination straddle source elements.
      // Shifts from -5 to 6 put d0 between 3 and 14, which the 16 spare floats of mem cover.
      const int s0 = 8, d0 = 8 + shiftParts;
      for (int i = 0; i < 2 * len; i += 2) {
        // Both parts are read before either is written: at shift 1 the real result lands on the
        // imaginary part of the same source element.
        const float re = ref[s0 + i], im = ref[s0 + i + 1];
        ref[d0 + i] = val.re - re;
        ref[d0 + i + 1] = val.im - im;
      }
      ASSERT_EQ(tulsSubCRev_32fc(reinterpret_cast<const Complex32f*>(mem.data() + s0), val,
                                 reinterpret_cast<Complex32f*>(mem.data() + d0), len),
                tulStsNoErr);
      for (std::size_t i = 0; i < mem.size(); ++i) {
        ASSERT_EQ(Bits(mem[i]), Bits(ref[i])) << "shift " << shiftParts << " len " << len << " part " << i;
      }
    }
  }
}

TEST_P(SubCRev32f, ArgumentErrors) {
  CheckFloatErrors(Rev());
  CheckFloatErrors(RevC());
}

QUILLON_AT_EVERY_LEVEL(SubCRev32f);

}  // namespace
}  // namespace quillon::test::addc
