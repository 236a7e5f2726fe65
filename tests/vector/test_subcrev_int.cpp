// Subtracting 8u, 16s, 32s and 32sc vectors from a constant, with a scale factor.
#include "test_addc_int.h"

namespace quillon::test::addc {
namespace {

// Checks constant-minus-element subtraction on integer vectors, where the exact difference is
// divided by 2 to the scale factor, rounded with ties to even and saturated to the element type.
// Four small builders bundle the out-of-place and in-place functions of each element type, and the
// sweeps, example tables, fill checks and error checks run on those bundles. One complex test
// calls the functions directly to give the two parts different outcomes.
constexpr int64_t kMax = INT32_MAX, kMin = INT32_MIN, k30 = int64_t{1} << 30;

Forms<uint8_t> Rev8u() { return Real<uint8_t>("SubCRev_8u", Kind::Rev, tulsSubCRev_8u_Sfs, tulsSubCRev_8u_ISfs); }
Forms<int16_t> Rev16s() { return Real<int16_t>("SubCRev_16s", Kind::Rev, tulsSubCRev_16s_Sfs, tulsSubCRev_16s_ISfs); }
Forms<int32_t> Rev32s() { return Real<int32_t>("SubCRev_32s", Kind::Rev, tulsSubCRev_32s_Sfs, tulsSubCRev_32s_ISfs); }
Forms<int32_t> Rev32sc() { return Cplx("SubCRev_32sc", Kind::Rev, tulsSubCRev_32sc_Sfs, tulsSubCRev_32sc_ISfs); }

class SubCRevInt : public LevelTest {};

TEST_P(SubCRevInt, EveryByteSourceAndConstant) { ExhaustiveBytes(Rev8u()); }

TEST_P(SubCRevInt, EveryLengthAndAlignment) {
  LayoutSweep(Rev8u());
  LayoutSweep(Rev16s());
  LayoutSweep(Rev32s());
}

TEST_P(SubCRevInt, ComplexEveryLengthAndAlignment) { LayoutSweep(Rev32sc()); }

TEST_P(SubCRevInt, EveryScaleFactorClassWithEdgeValues) {
  ValueSweep(Rev16s());
  ValueSweep(Rev32s());
  ValueSweep(Rev32sc());
}

// Ties go to even: {4, 5, 1} is 1/2 and gives 0, {2, 5, 1} is 3/2 and gives 2, {0, 5, 1} is 5/2
// and gives 2. A negative scale factor multiplies: {3, 5, -7} is 2 * 128 = 256, which saturates to
// 255.
TEST_P(SubCRevInt, Examples) {
  // Rows are {element, constant, scale factor, result}.
  CheckExamples(Rev8u(), {{0, 255, 8, 1}, {127, 255, 8, 0}, {0, 128, 8, 0}, {0, 127, 8, 0}, {0, 255, 9, 0},
                          {4, 5, 1, 0}, {3, 5, 1, 1}, {2, 5, 1, 2}, {0, 5, 1, 2}, {0, 255, 1, 128}, {4, 5, -7, 128},
                          {3, 5, -7, 255}, {4, 5, -8, 255}, {5, 5, -8, 0}, {9, 5, 0, 0}, {255, 0, -100, 0},
                          {0, 0, 0, 0}});
  // Saturation comes after rounding: {-32768, 32767, 1} is 65535 / 2 = 32767.5, which rounds to
  // 32768 and is then cut to 32767.
  CheckExamples(Rev16s(), {{-32768, 0, 0, 32767}, {-32768, 32767, 0, 32767}, {-32768, 32767, 1, 32767},
                           {32767, -32768, 1, -32768}, {-1, 0, 1, 0}, {-3, 0, 1, 2}, {1, 0, 1, 0}, {3, 0, 1, -2},
                           {0, 1, 1, 0}, {-32768, 0, 16, 0}, {-32768, 32767, 16, 1}, {0, -32768, 16, 0},
                           {16384, -32768, 16, -1}, {-32768, -32768, 17, 0}, {0, 1, -15, 32767}, {1, 0, -15, -32768},
                           {3, 3, -15, 0}, {0, 1, -1000, 32767}, {5, 4, INT32_MIN, -32768}});
  // Both bundles have the type Forms<int32_t>, so one table serves real and complex. The
  // difference needs more than 32 bits: kMax - kMin is 2^32 - 1, which at scale 32 rounds to 1 and
  // at 33 to 0. {-1, kMax, 32} is exactly one half and gives 0, while {-2, kMax, 32} lies just
  // above it and gives 1.
  for (const auto& f : {Rev32s(), Rev32sc()}) {
    CheckExamples(f, {{kMin, kMax, 0, kMax}, {kMin, kMax, 1, kMax}, {kMin, kMax, 2, k30}, {kMin, kMax, 32, 1},
                      {kMin, kMax, 33, 0}, {kMin, kMax, -1, kMax}, {kMin, kMax, -31, kMax}, {kMax, kMin, 0, kMin},
                      {kMax, kMin, 1, kMin}, {kMax, kMin, 32, -1}, {kMax, kMin, -5, kMin}, {kMin + 1, kMax, 1, kMax},
                      {-3, 0, 1, 2}, {-1, 0, 1, 0}, {1, 0, 1, 0}, {3, 0, 1, -2}, {-6, 0, 2, 2}, {-2, 0, 2, 0},
                      {-10, 0, 2, 2}, {2, 0, 2, 0}, {6, 0, 2, -2}, {0, kMax, -30, kMax}, {-1, 0, -30, k30},
                      {2, 0, -30, kMin}, {-1, 0, -31, kMax}, {77, 77, -31, 0}, {77, 77, 5, 0}, {-1, kMax, 32, 0},
                      {-2, kMax, 32, 1}, {0, kMin, 32, 0}, {1, kMin, 32, -1}});
  }
}

// The parts of a complex element saturate independently.
TEST_P(SubCRevInt, ComplexPartsStayApart) {
  Complex32s src[6], dst[6];
  for (auto& e : src) e = Complex32s{INT32_MIN, 5};
  // 0 - INT32_MIN is 2^31, one too large, so only the real part saturates.
  ASSERT_EQ(tulsSubCRev_32sc_Sfs(src, Complex32s{0, 0}, dst, 6, 0), tulStsNoErr);
  for (const auto& e : dst) EXPECT_TRUE(e.re == INT32_MAX && e.im == -5);
  for (auto& e : src) e = Complex32s{INT32_MIN, INT32_MAX};
  // The halves are 2147483647.5 and -2147483647.5. Both round to the even 2^31 in magnitude, which
  // only the negative side can hold without saturating.
  ASSERT_EQ(tulsSubCRev_32sc_ISfs(Complex32s{INT32_MAX, INT32_MIN}, src, 6, 1), tulStsNoErr);
  for (const auto& e : src) EXPECT_TRUE(e.re == INT32_MAX && e.im == INT32_MIN);
}

// The rows of a constant whose parts differ: each part takes its own constant part and saturates on its own.
TEST_P(SubCRevInt, ComplexExamples) {
  // A row is source re, im, constant re, im, scale factor, result re, im.
  CheckComplexExamples(Rev32sc(), {{kMin, kMax, kMax, kMin, 0, kMax, kMin},
                                   {kMin, kMax, kMax, kMin, 1, kMax, kMin},
                                   {kMin, kMax, kMax, kMin, 2, k30, -k30},
                                   {kMin, kMax, kMax, kMin, 32, 1, -1},
                                   {kMin, kMax, kMax, kMin, 33, 0, 0},
                                   {kMin, kMax, kMax, kMin, -1, kMax, kMin},
                                   {kMin, kMax, kMax, kMin, -31, kMax, kMin},
                                   {kMin, 5, 0, 0, 0, kMax, -5},
                                   {9, -4, 9, -4, 7, 0, 0},
                                   {9, -4, 9, -4, -31, 0, 0}});
}

// Zero fills read no source: every form above its rounding range, and the bytes with a zero constant at scale
// factor 0 and outside the range of the rounding and shifting classes.
TEST_P(SubCRevInt, FillsReadNoSource) {
  // With a zero constant the difference is never positive, so an unsigned result is 0 whatever the
  // source holds.
  CheckFillReadsNoSource<uint8_t>(Rev8u(), {0}, {0, 9, 1000, INT32_MAX, -8, -1000, INT32_MIN}, 0);
  // Scale factor 9 is the first that zeroes every byte result: 255 / 512 is below one half, while
  // 255 / 256 would round to 1.
  CheckFillReadsNoSource<uint8_t>(Rev8u(), {1, 255}, {9, 1000, INT32_MAX}, 0);
  // The largest 16-bit difference, 65535, is below half of 2^17, so 17 is the first scale factor
  // that needs no source. For 32 bits it is 33 by the same reckoning.
  CheckFillReadsNoSource<int16_t>(Rev16s(), {0, 1, -32768, 32767}, {17, 1000, INT32_MAX}, 0);
  CheckFillReadsNoSource<int32_t>(Rev32s(), {0, 1, kMin, kMax}, {33, 1000, INT32_MAX}, 0);
  CheckFillReadsNoSource<int32_t>(Rev32sc(), {0, 1, kMin, kMax}, {33, 1000, INT32_MAX}, 0);
}

TEST_P(SubCRevInt, ArgumentErrors) {
  CheckErrors(Rev8u());
  CheckErrors(Rev16s());
  CheckErrors(Rev32s());
  CheckErrors(Rev32sc());
}

QUILLON_AT_EVERY_LEVEL(SubCRevInt);

}  // namespace
}  // namespace quillon::test::addc
