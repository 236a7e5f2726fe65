// Adding a byte constant to, or subtracting it from, byte vectors with a scale factor; the saturating non-zero
// kernels.
#include "test_addc_int.h"

namespace quillon {
// These kernels are declared here by hand, one pair per level namespace. The block must stay
// directly inside quillon: declared within quillon::test::addc they would name different functions
// and fail to link.
#define QUILLON_DECLARE_NONZERO(lv)                                    \
  namespace lv {                                                       \
  void ownsSatNonZero_8u(const uint8_t* pSrc, uint8_t* pDst, int len); \
  void ownsSatNonZero_8u_I(uint8_t* pSrcDst, int len);                 \
  }
QUILLON_DECLARE_NONZERO(mx)
QUILLON_DECLARE_NONZERO(m7)
QUILLON_DECLARE_NONZERO(u8)
QUILLON_DECLARE_NONZERO(n8)
QUILLON_DECLARE_NONZERO(y8)
QUILLON_DECLARE_NONZERO(e9)
QUILLON_DECLARE_NONZERO(l9)
#undef QUILLON_DECLARE_NONZERO
}  // namespace quillon

namespace quillon::test::addc {
namespace {

Forms<uint8_t> AddC() { return Real<uint8_t>("AddC_8u", Kind::Add, tulsAddC_8u_Sfs, tulsAddC_8u_ISfs); }
Forms<uint8_t> SubC() { return Real<uint8_t>("SubC_8u", Kind::Sub, tulsSubC_8u_Sfs, tulsSubC_8u_ISfs); }

class AddC8u : public LevelTest {};

TEST_P(AddC8u, EverySourceAndConstant) {
  ExhaustiveBytes(AddC());
  ExhaustiveBytes(SubC());
}

TEST_P(AddC8u, EveryLengthAndAlignment) {
  LayoutSweep(AddC());
  LayoutSweep(SubC());
}

TEST_P(AddC8u, Examples) {
  // Rows are source, constant, scale factor, expected result. The sum needs nine bits: 255 + 255 =
  // 510 at scale 9 is 510 / 512 and rounds to 1, at scale 10 it is below one half and gives 0.
  // Ties go to even, so 5 / 2 gives 2 and 7 / 2 gives 4.
  CheckExamples(AddC(), {{2, 1, 1, 2}, {3, 2, 1, 2}, {4, 3, 1, 4}, {255, 1, 9, 0}, {255, 2, 9, 1}, {255, 255, 9, 1},
                         {255, 255, 10, 0}, {1, 0, -7, 128}, {1, 1, -7, 255}, {100, 28, -1, 255}, {200, 100, 0, 255},
                         {0, 1, 0, 1}, {0, 1, -8, 255}, {0, 0, -8, 0}, {7, 0, INT32_MIN, 255}});
  // A negative difference ends at 0 whatever the scale factor, as in 3 - 200 at scale 5 and 4 - 5
  // at scale -8. The largest difference is 255, so rounding ends one scale factor earlier than for
  // AddC: 255 / 256 gives 1 at scale 8, and 255 / 512 gives 0 at scale 9.
  CheckExamples(SubC(), {{255, 0, 1, 128}, {7, 2, 1, 2}, {9, 2, 1, 4}, {128, 0, 8, 0}, {129, 0, 8, 1},
                         {255, 0, 8, 1}, {255, 0, 9, 0}, {3, 200, 5, 0}, {127, 0, -1, 254}, {128, 0, -1, 255},
                         {5, 5, -8, 0}, {6, 5, -8, 255}, {4, 5, -8, 0}, {200, 55, 0, 145}, {0, 255, 0, 0}});
}

TEST_P(AddC8u, ZeroConstantAtScaleZeroCopiesOutOfPlaceAndTouchesNothingInPlace) {
  for (const auto& f : {AddC(), SubC()}) {
    const auto src = RandomParts<uint8_t>(301);
    Guarded out(301, 3);
    ASSERT_EQ(f.out(src.data(), 0, 0, out.data(), 301, 0), tulStsNoErr);
    EXPECT_EQ(std::memcmp(out.data(), src.data(), 301), 0) << f.name;
    EXPECT_TRUE(out.GuardsIntact());
    ReadOnlyPage page;
    ASSERT_NE(page.data(), nullptr);
    std::memcpy(page.data(), src.data(), 301);
    page.Protect();
    // The page is read-only by now, so success also proves that no byte was stored. The array
    // starts at an odd address and covers the 300 bytes after the first.
    ASSERT_EQ(f.in(0, 0, page.data() + 1, 300, 0), tulStsNoErr) << f.name;
    EXPECT_EQ(std::memcmp(page.data(), src.data(), 301), 0) << f.name;
  }
}

// Scale factors above the rounding range zero the destination, and AddC with a non-zero constant below the
// shifting range fills it with 255, without reading the source.
TEST_P(AddC8u, FillsReadNoSource) {
  for (const auto& f : {AddC(), SubC()}) {
    // The first all-zero scale factor comes from the form because it differs between the two: sums
    // reach 510 and need 10, differences reach 255 and need 9.
    CheckFillReadsNoSource<uint8_t>(f, {0, 1, 255}, {f.upper + 1, 1000, INT32_MAX}, 0);
  }
  // With a constant of at least 1 each sum is at least 1, and 1 * 2^8 = 256 already saturates. A
  // constant of 0 is left out because a source of 0 would then give 0, and SubC is left out
  // because its result still depends on the source.
  CheckFillReadsNoSource<uint8_t>(AddC(), {1, 128, 255}, {-8, -1000, INT32_MIN}, 255);
}

TEST_P(AddC8u, ArgumentErrors) {
  CheckErrors(AddC());
  CheckErrors(SubC());
}

QUILLON_AT_EVERY_LEVEL(AddC8u);

// The non-zero kernels that the byte multiplication by a constant calls at its own level.
using NonZero = void (*)(const uint8_t*, uint8_t*, int);
using NonZeroI = void (*)(uint8_t*, int);
// level() indexes both tables directly, so their entries must stay in the order of the level
// numbers and in step with each other.
const NonZero kNonZero[] = {mx::ownsSatNonZero_8u, m7::ownsSatNonZero_8u, u8::ownsSatNonZero_8u, n8::ownsSatNonZero_8u,
                            y8::ownsSatNonZero_8u, e9::ownsSatNonZero_8u, l9::ownsSatNonZero_8u};
const NonZeroI kNonZeroI[] = {mx::ownsSatNonZero_8u_I, m7::ownsSatNonZero_8u_I, u8::ownsSatNonZero_8u_I,
                              n8::ownsSatNonZero_8u_I, y8::ownsSatNonZero_8u_I, e9::ownsSatNonZero_8u_I,
                              l9::ownsSatNonZero_8u_I};

class SatNonZero8u : public LevelTest {};

TEST_P(SatNonZero8u, MapsEveryNonZeroByteTo255AtEveryLayout) {
  for (int len : {1, 2, 15, 16, 17, 63, 64, 65, 78, 79, 80, 95, 256, 1000}) {
    for (std::size_t off = 0; off < 32; ++off) {
      std::vector<uint8_t> src(len);
      // Every third byte is 0 and the others vary, with values such as 4 * 37 = 148 that have the
      // top bit set and would be negative if taken as signed. Byte 256 also becomes 0, since 256 *
      // 37 is a multiple of 256.
      for (int i = 0; i < len; ++i) src[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i * 37);
      // As 5 and 32 share no factor, the source also takes each of the 32 offsets once, and the
      // distance between source and destination alignment changes along the way: offset 1 pairs
      // with 5, offset 7 with 3.
      Guarded in(len, (off * 5) % 32), out(len, off), same(len, off), inPlace(len, off);
      std::memcpy(in.data(), src.data(), len);
      std::memcpy(same.data(), src.data(), len);
      std::memcpy(inPlace.data(), src.data(), len);
      kNonZero[level()](in.data(), out.data(), len);
      kNonZero[level()](same.data(), same.data(), len);
      kNonZeroI[level()](inPlace.data(), len);
      for (int i = 0; i < len; ++i) {
        // The expectation is taken from the stored byte and not from its index, because the cast
        // to a byte can turn a non-zero product into 0.
        const uint8_t e = src[i] ? 255 : 0;
        ASSERT_EQ(out.data()[i], e) << "len " << len << " offset " << off << " byte " << i;
        ASSERT_EQ(same.data()[i], e) << "source as destination, len " << len << " offset " << off;
        ASSERT_EQ(inPlace.data()[i], e) << "in place, len " << len << " offset " << off;
      }
      ASSERT_TRUE(out.GuardsIntact() && same.GuardsIntact() && inPlace.GuardsIntact());
    }
  }
}

QUILLON_AT_EVERY_LEVEL(SatNonZero8u);

}  // namespace
}  // namespace quillon::test::addc
