// Adding a 32-bit real or complex constant to, or subtracting it from, 32s and 32sc vectors with a scale factor.
#include "test_addc_int.h"

namespace quillon::test::addc {
namespace {

// The limits are held in 64 bits so that the tables can compute with them: 2 * k30 alone is 2^31,
// which would overflow an int before the - 2 in 2 * k30 - 2 brings it back into range.
constexpr int64_t kMax = INT32_MAX, kMin = INT32_MIN, k30 = int64_t{1} << 30;

Forms<int32_t> AddC() { return Real<int32_t>("AddC_32s", Kind::Add, tulsAddC_32s_Sfs, tulsAddC_32s_ISfs); }
Forms<int32_t> SubC() { return Real<int32_t>("SubC_32s", Kind::Sub, tulsSubC_32s_Sfs, tulsSubC_32s_ISfs); }
// The complex forms share the type Forms<int32_t> with the real ones, so one loop can run all
// four; their data is handed over as int32_t parts and the constant as two separate parts.
Forms<int32_t> AddCc() { return Cplx("AddC_32sc", Kind::Add, tulsAddC_32sc_Sfs, tulsAddC_32sc_ISfs); }
Forms<int32_t> SubCc() { return Cplx("SubC_32sc", Kind::Sub, tulsSubC_32sc_Sfs, tulsSubC_32sc_ISfs); }

class AddC32s : public LevelTest {};

TEST_P(AddC32s, EveryLengthAndAlignment) {
  LayoutSweep(AddC());
  LayoutSweep(SubC());
}

TEST_P(AddC32s, ComplexEveryLengthAndAlignment) {
  LayoutSweep(AddCc());
  LayoutSweep(SubCc());
}

TEST_P(AddC32s, EveryScaleFactorClassWithEdgeValues) {
  for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) ValueSweep(f);
}

// Scale factors 1, 2, 32 and -30 run on split 32-bit lanes; their ties and saturations are the delicate cases.
TEST_P(AddC32s, Examples) {
  for (const auto& f : {AddC(), AddCc()}) {
    // Rows hold source, constant, scale factor and expected result. At scale 32 the tie is a sum
    // of 2^31: k30 + k30 is exactly one half and gives 0, and one more gives 1. At scale -30 a sum
    // of 1 still fits as 2^30, a sum of 2 becomes 2^31 and saturates to kMax, while -2 becomes
    // exactly kMin.
    CheckExamples(f, {{kMax, 1, 0, kMax}, {kMin, -1, 0, kMin}, {kMax, kMin, 0, -1}, {kMax, kMax, 1, kMax},
                      {kMin, kMin, 1, kMin}, {3, 0, 1, 2}, {1, 0, 1, 0}, {-1, 0, 1, 0}, {-3, 0, 1, -2}, {5, 0, 1, 2},
                      {0, 1, 1, 0}, {2, 1, 1, 2}, {-2, 1, 1, 0}, {1, 1, 2, 0}, {6, 0, 2, 2}, {10, 0, 2, 2},
                      {-6, 0, 2, -2}, {3, 3, 2, 2}, {7, 3, 2, 2}, {kMax, kMax, 32, 1}, {kMin, kMin, 32, -1},
                      {k30, k30, 32, 0}, {k30 + 1, k30, 32, 1}, {kMin, 0, 32, 0}, {kMin, -1, 32, -1},
                      {kMax, kMax, 33, 0}, {1, 0, -30, k30}, {1, 1, -30, kMax}, {-1, -1, -30, kMin},
                      {-3, 0, -30, kMin}, {k30, 0, -1, kMax}, {-k30, 0, -1, kMin}, {k30 - 1, 0, -1, 2 * k30 - 2},
                      {1, 0, -31, kMax}, {kMax, kMin, -31, kMin}, {0, 0, INT32_MIN, 0}});
  }
  for (const auto& f : {SubC(), SubCc()}) {
    // Negating kMin in 32 bits gives no usable constant, so 0 - kMin = 2^31 has to saturate to
    // kMax at scale 0. The row with kMax - 2 needs the full 33-bit difference: 2^32 - 3 halved is
    // 2147483646.5, a tie that goes to the even kMax - 1. At scale 2, kMax - kMin is 2^32 - 1, and
    // a quarter of it rounds up to k30.
    CheckExamples(f,
                  {{0, kMin, 0, kMax},    {-1, kMax, 0, kMin},    {kMin, 1, 0, kMin},    {5, kMin, 0, kMax},
                   {kMax, -1, 0, kMax},   {kMin, kMax, 0, kMin},  {kMax, kMin, 1, kMax}, {kMax - 2, kMin, 1, kMax - 1},
                   {kMin, kMax, 1, kMin}, {2, 1, 1, 0},           {4, 1, 1, 2},          {3, 0, 1, 2},
                   {-1, 0, 1, 0},         {-3, 0, 1, -2},         {6, 0, 2, 2},          {10, 0, 2, 2},
                   {-6, 0, 2, -2},        {-2, 0, 2, 0},          {kMin, kMax, 2, -k30}, {kMax, kMin, 2, k30},
                   {kMax, -1, 32, 0},     {kMin, 0, 32, 0},       {kMax, kMin, 32, 1},   {kMin, kMax, 32, -1},
                   {1, 0, -30, k30},      {2, 0, -30, kMax},      {-2, 0, -30, kMin},    {-3, 0, -30, kMin},
                   {0, kMax, -1, kMin},   {kMin, kMax, -5, kMin}, {1, 0, -31, kMax},     {0, 1, -31, kMin},
                   {7, 7, -1000, 0}});
  }
}

// The two parts of a complex element meet only the constant part of their own kind.
TEST_P(AddC32s, ComplexPartsStayApart) {
  Complex32s src[5], dst[5];
  // The imaginary parts start at the upper limit and the real parts at 0. If the constant's parts
  // were swapped, the real result would stay 0 instead of becoming 1, although the saturated
  // imaginary part would look right.
  for (auto& e : src) e = Complex32s{0, INT32_MAX};
  ASSERT_EQ(tulsAddC_32sc_Sfs(src, Complex32s{1, 0}, dst, 5, 0), tulStsNoErr);
  for (const auto& e : dst) EXPECT_TRUE(e.re == 1 && e.im == INT32_MAX);
  // The mirror case for subtraction, in place: INT32_MAX - (-1) saturates in the real part, and
  // the imaginary part must stay 0, where swapped constant parts would leave 1.
  for (auto& e : src) e = Complex32s{INT32_MAX, 0};
  ASSERT_EQ(tulsSubC_32sc_ISfs(Complex32s{-1, 0}, src, 5, 0), tulStsNoErr);
  for (const auto& e : src) EXPECT_TRUE(e.re == INT32_MAX && e.im == 0);
  // A zero constant at scale factor 0 is computed like any other: the array is rewritten with the same values.
  for (auto& e : src) e = Complex32s{-7, 9};
  ASSERT_EQ(tulsAddC_32sc_Sfs(src, Complex32s{0, 0}, dst, 5, 0), tulStsNoErr);
  for (const auto& e : dst) EXPECT_TRUE(e.re == -7 && e.im == 9);
}

// Constants whose parts differ: each part takes its own constant part and saturates or rounds on its own.
TEST_P(AddC32s, ComplexExamples) {
  // Each row is source re and im, constant re and im, scale factor, then expected re and im. In
  // the last row 3 + 0 = 3 halves to 1.5 and rounds to 2, while 1 + 1 = 2 halves to exactly 1. In
  // the row at -31 both sums are -1, so both parts land exactly on kMin.
  CheckComplexExamples(AddCc(), {{0, kMax, 1, 0, 0, 1, kMax},
                                 {kMax, kMin, kMax, kMin, 0, kMax, kMin},
                                 {kMax, kMin, kMax, kMin, 1, kMax, kMin},
                                 {kMax, kMin, kMax, kMin, 32, 1, -1},
                                 {kMax, kMin, kMax, kMin, 33, 0, 0},
                                 {kMax, kMin, kMax, kMin, -30, kMax, kMin},
                                 {kMax, kMin, kMin, kMax, -31, kMin, kMin},
                                 {3, 1, 0, 1, 1, 2, 1}});
  // The crossed extremes give differences of -(2^32 - 1) and 2^32 - 1 side by side, so one element
  // saturates or rounds in both directions at once. At scale 32 they round to -1 and 1; at scale 2
  // they round to -k30 and k30.
  CheckComplexExamples(SubCc(), {{kMax, 0, -1, 0, 0, kMax, 0},
                                 {kMin, kMax, kMax, kMin, 0, kMin, kMax},
                                 {kMin, kMax, kMax, kMin, 1, kMin, kMax},
                                 {kMin, kMax, kMax, kMin, 2, -k30, k30},
                                 {kMin, kMax, kMax, kMin, 32, -1, 1},
                                 {kMin, kMax, kMax, kMin, -5, kMin, kMax},
                                 {kMin, kMax, kMax, kMin, -31, kMin, kMax},
                                 {7, 7, 7, 7, 3, 0, 0}});
}

// Scale factors above the rounding range zero the destination without reading the source.
TEST_P(AddC32s, ZeroFillReadsNoSource) {
  for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) {
    // The largest magnitude is 2^32, from kMin + kMin. At scale 33 that is exactly one half and
    // ties to 0, so 33 is the first scale factor at which the result no longer depends on the
    // source.
    CheckFillReadsNoSource<int32_t>(f, {0, 1, kMin, kMax}, {33, 1000, INT32_MAX}, 0);
  }
}

TEST_P(AddC32s, ZeroConstantAtScaleZeroCopiesOutOfPlaceAndTouchesNothingInPlace) {
  // Just the real forms run here. The complex ones compute a zero constant like any other, and
  // their in-place rewrite would fault on the read-only page.
  for (const auto& f : {AddC(), SubC()}) {
    const auto src = RandomParts<int32_t>(100);
    Guarded out(400, 2);
    ASSERT_EQ(f.out(src.data(), 0, 0, out.as<int32_t>(), 100, 0), tulStsNoErr);
    EXPECT_EQ(std::memcmp(out.data(), src.data(), 400), 0) << f.name;
    EXPECT_TRUE(out.GuardsIntact());
    ReadOnlyPage page;
    ASSERT_NE(page.data(), nullptr);
    std::memcpy(page.data(), src.data(), 400);
    page.Protect();
    // Starting one element into the page takes the array off the page's alignment; the 99 elements
    // end at byte 400, the end of the copied data.
    ASSERT_EQ(f.in(0, 0, reinterpret_cast<int32_t*>(page.data() + 4), 99, 0), tulStsNoErr) << f.name;
    EXPECT_EQ(std::memcmp(page.data(), src.data(), 400), 0) << f.name;
  }
}

TEST_P(AddC32s, ArgumentErrors) {
  for (const auto& f : {AddC(), SubC(), AddCc(), SubCc()}) CheckErrors(f);
}

QUILLON_AT_EVERY_LEVEL(AddC32s);

}  // namespace
}  // namespace quillon::test::addc
