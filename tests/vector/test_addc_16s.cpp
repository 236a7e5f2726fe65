// Adding a 16-bit constant to, or subtracting it from, 16-bit vectors with a scale factor.
#include "test_addc_int.h"

namespace quillon::test::addc {
namespace {

// Both forms are called with two constant parts, f.out(src, c0, c1, dst, len, sf) and f.in(c0, c1,
// srcDst, len, sf), though a real operation has one constant; the zero-constant test below
// therefore passes 0 twice.
Forms<int16_t> AddC() { return Real<int16_t>("AddC_16s", Kind::Add, tulsAddC_16s_Sfs, tulsAddC_16s_ISfs); }
Forms<int16_t> SubC() { return Real<int16_t>("SubC_16s", Kind::Sub, tulsSubC_16s_Sfs, tulsSubC_16s_ISfs); }

class AddC16s : public LevelTest {};

TEST_P(AddC16s, EveryLengthAndAlignment) {
  LayoutSweep(AddC());
  LayoutSweep(SubC());
}

TEST_P(AddC16s, EveryScaleFactorClassWithEdgeValues) {
  ValueSweep(AddC());
  ValueSweep(SubC());
}

TEST_P(AddC16s, Examples) {
  // Each row is source, constant, scale factor, expected result. The sum must be kept wider than
  // 16 bits until it is scaled: 32767 + 32767 at scale 1 is 65534 / 2 = 32767 exactly. Ties go to
  // even, so 5 / 2 = 2.5 gives 2, and 65534 / 4 = 16383.5 gives 16384.
  CheckExamples(AddC(), {{32767, 1, 0, 32767}, {-32768, -1, 0, -32768}, {1000, -1000, 0, 0}, {3, 0, 1, 2},
                         {1, 0, 1, 0}, {-1, 0, 1, 0}, {-3, 0, 1, -2}, {5, 0, 1, 2}, {32767, 32767, 1, 32767},
                         {-32768, -32768, 1, -32768}, {6, 0, 2, 2}, {10, 0, 2, 2}, {-6, 0, 2, -2}, {-2, 0, 2, 0},
                         {32767, 32767, 2, 16384}, {-32768, -32768, 2, -16384}, {32767, 1, 16, 0}, {32767, 2, 16, 1},
                         {-32768, 0, 16, 0}, {-32768, -1, 16, -1}, {-32768, -32768, 16, -1}, {32767, 32767, 16, 1},
                         {-32768, -32768, 17, 0}, {32767, 32767, INT32_MAX, 0}, {16383, 0, -1, 32766},
                         {16384, 0, -1, 32767}, {-16384, 0, -1, -32768}, {-16385, 0, -1, -32768},
                         {20000, 20000, -1, 32767}, {1, 0, -15, 32767}, {-1, 0, -15, -32768}, {0, 0, -15, 0},
                         {5, -5, -16, 0}, {0, 1, -16, 32767}, {-32768, 1, INT32_MIN, -32768}});
  // The constant -32768 has no 16-bit negation, so subtracting it cannot be done as adding its
  // 16-bit negative: 0 - (-32768) = 32768 must saturate to 32767. At scale 16 the same difference
  // is exactly one half and gives 0, while a source of 1 makes it 32769 / 65536 and gives 1.
  CheckExamples(SubC(), {{0, -32768, 0, 32767}, {-32768, 1, 0, -32768}, {32767, -1, 0, 32767}, {100, 30, 0, 70},
                         {32767, -32768, 1, 32767}, {-32768, 32767, 1, -32768}, {3, 0, 1, 2}, {5, 0, 1, 2},
                         {-3, 0, 1, -2}, {32767, -32768, 2, 16384}, {0, -32768, 16, 0}, {-32768, 0, 16, 0},
                         {1, -32768, 16, 1}, {-32768, 1, 16, -1}, {32767, -32768, 16, 1}, {-32768, 32767, 16, -1},
                         {32767, -32768, 17, 0}, {16384, 0, -1, 32767}, {-16384, 0, -1, -32768},
                         {16383, 0, -1, 32766}, {1, 0, -15, 32767}, {32767, -32768, -15, 32767}, {0, 1, -16, -32768},
                         {1, 1, -1000, 0}});
}

TEST_P(AddC16s, ZeroConstantAtScaleZeroCopiesOutOfPlaceAndTouchesNothingInPlace) {
  for (const auto& f : {AddC(), SubC()}) {
    const auto src = RandomParts<int16_t>(150);
    Guarded out(300, 1);
    ASSERT_EQ(f.out(src.data(), 0, 0, out.as<int16_t>(), 150, 0), tulStsNoErr);
    EXPECT_EQ(std::memcmp(out.data(), src.data(), 300), 0) << f.name;
    EXPECT_TRUE(out.GuardsIntact());
    // The page is filled before Protect, since later writes to it would fault. From then on a
    // store by the in-place call crashes the test, even one that writes back the same value.
    ReadOnlyPage page;
    ASSERT_NE(page.data(), nullptr);
    std::memcpy(page.data(), src.data(), 300);
    page.Protect();
    ASSERT_EQ(f.in(0, 0, reinterpret_cast<int16_t*>(page.data() + 2), 149, 0), tulStsNoErr) << f.name;
    EXPECT_EQ(std::memcmp(page.data(), src.data(), 300), 0) << f.name;
  }
}

// Scale factors above the rounding range zero the destination without reading the source.
TEST_P(AddC16s, ZeroFillReadsNoSource) {
  for (const auto& f : {AddC(), SubC()}) {
    // From 17 up no input can give anything but 0: the largest magnitude, 65536 from -32768 +
    // -32768, is 65536 / 131072 = 0.5, a tie that goes to 0.
    CheckFillReadsNoSource<int16_t>(f, {0, 1, -32768, 32767}, {17, 1000, INT32_MAX}, 0);
  }
}

TEST_P(AddC16s, ArgumentErrors) {
  CheckErrors(AddC());
  CheckErrors(SubC());
}

QUILLON_AT_EVERY_LEVEL(AddC16s);

}  // namespace
}  // namespace quillon::test::addc
