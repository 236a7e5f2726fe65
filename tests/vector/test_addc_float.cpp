// Adding a constant to, or subtracting it from, single-precision real and complex vectors.
#include "test_addc_float.h"

namespace quillon::test::addc {
namespace {

// RealF marks both operations as copying when the constant is zero, so the sweep then expects the
// source bits themselves. That matters for AddC: computing -0 + 0 would give +0.
FForms AddC() { return RealF("AddC_32f", FKind::Add, tulsAddC_32f, tulsAddC_32f_I); }
FForms SubC() { return RealF("SubC_32f", FKind::Sub, tulsSubC_32f, tulsSubC_32f_I); }
// CplxF hands the data over as interleaved floats, re then im, while lengths still count complex
// elements. Its forms never expect a plain copy.
FForms AddCc() { return CplxF("AddC_32fc", FKind::Add, tulsAddC_32fc, tulsAddC_32fc_I); }
FForms SubCc() { return CplxF("SubC_32fc", FKind::Sub, tulsSubC_32fc, tulsSubC_32fc_I); }

class AddC32f : public LevelTest {};

TEST_P(AddC32f, EveryLengthAndAlignment) {
  for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) FloatLayoutSweep(f);
}

TEST_P(AddC32f, SameBitsWithFlushToZero) {
  // The reference operation runs inside the block too, so both sides flush denormals alike. With
  // denormals-are-zero set, a denormal constant compares equal to 0, and the real forms are then
  // expected to copy.
  WithFlushToZero([] {
    for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) FloatLayoutSweep(f);
  });
}

// A zero constant of either sign copies the source bit for bit: -0 stays -0, a signalling NaN stays signalling
// and a denormal stays, even with denormals-are-zero in force.
TEST_P(AddC32f, ZeroConstantCopiesBitForBit) {
  const uint32_t bits[] = {0x80000000u, 0x7F800001u, 0xFFA00001u, 0x00000001u, 0x807FFFFFu, 0x3F800000u,
                           0x00000000u, 0xFF800000u, 0x7F7FFFFFu, 0x00400000u, 0x80000000u, 0x12345678u,
                           0x7F800001u, 0x00000003u, 0x80000000u, 0x42280000u, 0x00000001u, 0x80000001u};
  constexpr int n = sizeof bits / 4;
  // A failed ASSERT returns just from this lambda, so WithFlushToZero still restores the control
  // word for later tests.
  WithFlushToZero([&] {
    for (auto op : {tulsAddC_32f, tulsSubC_32f}) {
      for (float zero : {0.0f, -0.0f}) {
        Guarded out(4 * n, 4);
        ASSERT_EQ(op(reinterpret_cast<const float*>(bits), zero, out.as<float>(), n), tulStsNoErr);
        // The bytes are compared because a float comparison would take -0 for +0 and would reject
        // a correctly copied NaN.
        EXPECT_EQ(std::memcmp(out.data(), bits, sizeof bits), 0);
        EXPECT_TRUE(out.GuardsIntact());
      }
    }
  });
}

TEST_P(AddC32f, ZeroConstantInPlaceWritesNothing) {
  ReadOnlyPage page;
  ASSERT_NE(page.data(), nullptr);
  // The whole page is filled while it is still writable. Steps of one from -0.5 are exact in
  // float, so the final loop can compare with the same expression.
  for (std::size_t i = 0; i < page.size() / 4; ++i) Put(page.data(), i, static_cast<float>(i) - 0.5f);
  page.Protect();
  float* a = reinterpret_cast<float*>(page.data());
  const int n = static_cast<int>(page.size() / 4);
  for (float zero : {0.0f, -0.0f}) {
    EXPECT_EQ(tulsAddC_32f_I(zero, a, n), tulStsNoErr);
    EXPECT_EQ(tulsSubC_32f_I(zero, a, n), tulStsNoErr);
    // One element in, the array is off the page's alignment but still ends with the page.
    EXPECT_EQ(tulsAddC_32f_I(zero, a + 1, n - 1), tulStsNoErr);
  }
  for (int i = 0; i < n; ++i) ASSERT_EQ(Get<float>(page.data(), i), static_cast<float>(i) - 0.5f);
}

// The complex forms have no short-cut: (0, 0) is added like any constant, so -0 parts become +0.
TEST_P(AddC32f, ComplexZeroConstantComputes) {
  std::vector<Complex32f> src(21, Complex32f{-0.0f, -0.0f}), dst(21);
  ASSERT_EQ(tulsAddC_32fc(src.data(), Complex32f{0.0f, 0.0f}, dst.data(), 21), tulStsNoErr);
  // The bits are tested since -0 == 0 holds for floats. The first call leaves src at -0, which the
  // in-place call below depends on.
  for (const auto& e : dst) EXPECT_TRUE(Bits(e.re) == 0 && Bits(e.im) == 0);
  ASSERT_EQ(tulsAddC_32fc_I(Complex32f{0.0f, 0.0f}, src.data(), 21), tulStsNoErr);
  for (const auto& e : src) EXPECT_TRUE(Bits(e.re) == 0 && Bits(e.im) == 0);
}

TEST_P(AddC32f, SpecialConstants) {
  const float inf = INFINITY, nan = NAN;
  // Infinities of both signs sit among finite values: -inf + inf is NaN, while 1e30 + inf is still
  // inf. For SubC the roles turn round, and inf - inf is the NaN case.
  std::vector<float> src = {1.0f, -inf, inf, 0.0f, -3.0f, 7.0f, -inf, 2.0f, 1e30f, -1e30f, 5.0f, inf, 0.5f};
  const int n = static_cast<int>(src.size());
  std::vector<float> dst(n);
  ASSERT_EQ(tulsAddC_32f(src.data(), nan, dst.data(), n), tulStsNoErr);  // a NaN is not zero
  for (float x : dst) EXPECT_TRUE(std::isnan(x));
  ASSERT_EQ(tulsAddC_32f(src.data(), inf, dst.data(), n), tulStsNoErr);
  for (int i = 0; i < n; ++i) {
    if (src[i] == -inf)
      EXPECT_TRUE(std::isnan(dst[i]));
    else
      EXPECT_EQ(dst[i], inf);
  }
  ASSERT_EQ(tulsSubC_32f(src.data(), inf, dst.data(), n), tulStsNoErr);
  for (int i = 0; i < n; ++i) {
    if (src[i] == inf)
      EXPECT_TRUE(std::isnan(dst[i]));
    else
      EXPECT_EQ(dst[i], -inf);
  }
  // An infinite or NaN imaginary part of the constant reaches only the imaginary parts.
  std::vector<Complex32f> z(9, Complex32f{2.0f, 3.0f}), w(9);
  ASSERT_EQ(tulsSubC_32fc(z.data(), Complex32f{0.5f, nan}, w.data(), 9), tulStsNoErr);
  for (const auto& e : w) EXPECT_TRUE(e.re == 1.5f && std::isnan(e.im));
  // This call works on the z that the subtraction only read: 2 + (-1) = 1 in the real part, 3 +
  // inf = inf in the imaginary part.
  ASSERT_EQ(tulsAddC_32fc_I(Complex32f{-1.0f, inf}, z.data(), 9), tulStsNoErr);
  for (const auto& e : z) EXPECT_TRUE(e.re == 1.0f && e.im == inf);
}

TEST_P(AddC32f, ArgumentErrors) {
  for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) CheckFloatErrors(f);
}

QUILLON_AT_EVERY_LEVEL(AddC32f);

}  // namespace
}  // namespace quillon::test::addc
