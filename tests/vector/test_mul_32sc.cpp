// Complex 32-bit integer products with scale factor: complex by complex, real by complex and complex by a
// constant, at every level.
#include <gtest/gtest.h>

#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

// Found by argument-dependent lookup (Complex32s lives in the global namespace); local to this file.
[[maybe_unused]] static bool operator==(Complex32s a, Complex32s b) { return a.re == b.re && a.im == b.im; }
// Lets the failure messages below stream a Complex32s as "(re, im)". Without it, expressions such
// as << a[i] in the tests would not compile.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& o, Complex32s v) {
  return o << "(" << v.re << ", " << v.im << ")";
}

namespace quillon::test {
namespace {

using namespace multest;

// The range is lopsided: -kMin is 2^31, one above kMax. Results of exactly -2^31 are therefore
// stored as they are, while +2^31 has to saturate.
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// The exact complex product (128-bit parts, so 2^63 is itself), scaled part by part.
Complex32s RefC(Complex32s a, Complex32s b, int sf) {
  // The cast widens the left factor before the multiplication. With (kMin, kMin) squared the
  // imaginary part is 2^62 + 2^62 = 2^63, one more than a signed 64-bit integer holds.
  const __int128 re = static_cast<__int128>(a.re) * b.re - static_cast<__int128>(a.im) * b.im;
  const __int128 im = static_cast<__int128>(a.re) * b.im + static_cast<__int128>(a.im) * b.re;
  // The two products of a part are combined first, so each part is rounded once. (1, 1) * (1, 1)
  // at scale factor 1 has the imaginary part (1 + 1) / 2 = 1; rounding the halves separately, to
  // even, would give 0.
  return Complex32s{RefScale32(re, sf), RefScale32(im, sf)};
}

// Returns n random elements whose parts mix three sources: a table of edge values, small integers
// and the full 32-bit range. It advances rng, so adding or reordering calls changes the operands
// that later checks see.
std::vector<Complex32s> Cints(Rng& rng, int n) {
  // The table holds 16 values, and the % 16 in pick has to change with it. A larger index would
  // read past the end.
  const int32_t edge[] = {0, 1, -1, 2, 3, -3, 5, kMax, kMin, kMin + 1, 65536, 32768, -32769, 1073741824, -1073741825,
                          7};
  std::vector<Complex32s> v(n);
  auto pick = [&]() {
    const uint32_t k = rng.U32() % 3;
    // A third of the draws each go to the table, to the range -20 to 20 and to arbitrary 32-bit
    // values. Small values make exact halves likely at small scale factors, and large ones reach
    // saturation.
    return k == 0 ? edge[rng.U32() % 16] : (k == 1 ? static_cast<int32_t>(rng.U32() % 41) - 20 : rng.I32());
  };
  // Braces evaluate their elements from left to right, so the real part is drawn before the
  // imaginary one. A call with parentheses would leave that order to the compiler.
  for (auto& x : v) x = Complex32s{pick(), pick()};
  return v;
}

// Adds nothing to LevelTest. The separate name groups these tests into one suite for the
// instantiation at the end of the namespace.
class Mul32sc : public LevelTest {};

TEST_P(Mul32sc, ComplexProductsAtEveryScaleFactor) {
  Rng rng(41);
  // The limits follow from the size of a part. The largest, 2^63, still gives 1 at 63 but is only
  // a half at 64, which rounds to 0. At -31 the smallest nonzero parts, 1 and -1, already reach
  // kMax and kMin.
  for (int sf : ScaleFactors(63, -31)) {
    for (int len : {1, 3, 4, 5, 7, 8, 9, 12, 17}) {
      const std::vector<Complex32s> a = Cints(rng, len), b = Cints(rng, len);
      // Odd lengths place d at offset 4, half an element, and even lengths at 0, so the loop over
      // lengths covers both alignments. The in-place array stays at offset 4.
      Arr<Complex32s> d(len, 4 * (len % 2)), sd(len, 4);
      // The in-place form overwrites its second operand, so that array starts as a copy of a and b
      // is passed as the source. The factors are swapped against the call above, which leaves a
      // complex product unchanged.
      for (int i = 0; i < len; ++i) sd[i] = a[i];
      ASSERT_EQ(tulsMul_32sc_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      ASSERT_EQ(tulsMul_32sc_ISfs(b.data(), sd.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(d[i], RefC(a[i], b[i], sf)) << a[i] << "*" << b[i] << " sf " << sf;
        // d[i] has just been checked against RefC, so equality with it verifies the in-place
        // result too.
        ASSERT_EQ(sd[i], d[i]);
      }
      EXPECT_TRUE(d.GuardsIntact());
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

TEST_P(Mul32sc, ImaginaryPartOfTwoTo63) {
  // Squaring this value gives the real part 2^62 - 2^62 = 0 and the imaginary part 2^62 + 2^62 =
  // 2^63, the largest magnitude a part can have.
  const Complex32s m{kMin, kMin};
  // Pairs of scale factor and expected result. At 32 the quotient is 2^31, one above kMax, so it
  // still saturates; 33 is the first factor where it fits, as 2^30. At 63 it is 1, and at 64 it is
  // a half, which goes to the even 0.
  const std::pair<int, Complex32s> cases[] = {{0, {0, kMax}},  {1, {0, kMax}},          {31, {0, kMax}},
                                              {32, {0, kMax}}, {-1, {0, kMax}},         {-32, {0, kMax}},
                                              {33, {0, 1073741824}}, {62, {0, 2}},      {63, {0, 1}},
                                              {64, {0, 0}},    {INT32_MIN, {0, kMax}}};
  for (const auto& [sf, want] : cases) {
    for (int len : {1, 9}) {
      std::vector<Complex32s> a(len, m), b(len, m), d(len);
      ASSERT_EQ(tulsMul_32sc_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], want) << "sf " << sf;
      ASSERT_EQ(tulsMulC_32sc_Sfs(a.data(), m, d.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], want) << "constant, sf " << sf;
    }
  }
}

// Fixed results that do not depend on the reference function. Ties go to the even neighbour: 3/2 =
// 1.5 gives 2, 5/2 = 2.5 gives 2, and -5/2 gives -2. (kMax, kMax) squared at 32 has the imaginary
// part 2^31 - 2 + 2^-31, hence 2147483646. (2, -2) at -30 gives 2^31, cut to kMax, and -2^31,
// which is kMin exactly.
TEST_P(Mul32sc, WorkedExamples) {
  struct Case {
    Complex32s a, b;
    int sf;
    Complex32s r;
  } cases[] = {{{kMax, kMax}, {kMax, kMax}, 31, {0, kMax}},
               {{kMax, kMax}, {kMax, kMax}, 32, {0, 2147483646}},
               {{kMin, 0}, {kMin, 0}, 62, {1, 0}},
               {{kMin, 0}, {kMin, 0}, 63, {0, 0}},
               {{kMin, kMin}, {kMin, kMax}, 0, {kMax, kMax}},
               {{kMin, kMin}, {kMin, kMax}, 62, {2, 0}},
               {{3, 0}, {1, 0}, 1, {2, 0}},
               {{5, 0}, {1, 0}, 1, {2, 0}},
               {{-3, 0}, {1, 0}, 1, {-2, 0}},
               {{1, 0}, {1, 0}, 1, {0, 0}},
               {{-1, 0}, {1, 0}, 1, {0, 0}},
               {{6, 0}, {1, 0}, 2, {2, 0}},
               {{10, 0}, {1, 0}, 2, {2, 0}},
               {{-6, 0}, {1, 0}, 2, {-2, 0}},
               {{1, 2}, {3, 4}, 0, {-5, 10}},
               {{1, 2}, {3, 4}, 1, {-2, 5}},
               {{1, 2}, {3, 4}, -32, {kMin, kMax}},
               {{1, 2}, {3, 4}, -1000, {kMin, kMax}},
               {{1, 0}, {1, 0}, -30, {1073741824, 0}},
               {{1, 0}, {1, 0}, -31, {kMax, 0}},
               {{-1, 0}, {1, 0}, -31, {kMin, 0}},
               {{2, -2}, {1, 0}, -30, {kMax, kMin}}};
  for (const Case& c : cases) {
    for (int len : {1, 10}) {
      // All elements of a vector hold the same case, so the one expected value applies at each
      // position, whichever path handles that element.
      std::vector<Complex32s> a(len, c.a), b(len, c.b), d(len);
      ASSERT_EQ(tulsMul_32sc_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << c.a << "*" << c.b << " sf " << c.sf;
    }
  }
}

TEST_P(Mul32sc, ZeroClassClearsTheDestination) {
  const int len = 11;
  // 64 is the smallest scale factor at which no product survives: even 2^63 becomes exactly one
  // half and rounds to 0.
  for (int sf : {64, 1000, INT32_MAX}) {
    // The destination has one element more than is passed as len. It and the rest start as (5, 5),
    // so a store past the end shows up in the last check.
    std::vector<Complex32s> dd(len + 1, Complex32s{5, 5}), a(len, Complex32s{kMin, kMin});
    ASSERT_EQ(tulsMul_32sc_Sfs(a.data(), a.data(), dd.data(), len, sf), tulStsNoErr);
    ASSERT_EQ(tulsMulC_32sc_Sfs(a.data(), Complex32s{1, 1}, dd.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(dd[i], (Complex32s{0, 0}));
    EXPECT_EQ(dd[len], (Complex32s{5, 5})) << "nothing beyond len";
  }
}

// Covers the destination equal to the first source, to the second, to both, and to the source of
// the constant form. The imaginary part needs both real parts, so an element has to be read whole
// before its real part is stored. a and b stay untouched for the reference, and x is refilled
// before each call because the previous one overwrote it.
TEST_P(Mul32sc, AliasedDestinationGoesInPlace) {
  Rng rng(42);
  const int len = 13;
  const std::vector<Complex32s> a = Cints(rng, len), b = Cints(rng, len);
  // The factors cover no scaling, rounding right shifts, a small left shift, one that saturates
  // each nonzero product (-40) and one that clears the result (70).
  for (int sf : {0, 1, 20, -3, -40, 70}) {
    std::vector<Complex32s> x = a;
    ASSERT_EQ(tulsMul_32sc_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], RefC(a[i], b[i], sf));
    x = b;
    ASSERT_EQ(tulsMul_32sc_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], RefC(a[i], b[i], sf));
    x = a;
    ASSERT_EQ(tulsMul_32sc_Sfs(x.data(), x.data(), x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], RefC(a[i], a[i], sf));
    x = a;
    ASSERT_EQ(tulsMulC_32sc_Sfs(x.data(), b[0], x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], RefC(a[i], b[0], sf));
  }
}

// Null pointers are reported before a bad length: the first call has both faults and returns the
// pointer error. The lengths 0 and -1 both count as size errors.
TEST_P(Mul32sc, ErrorsComeFirstAndWriteNothing) {
  Complex32s a[2] = {{1, 1}, {2, 2}}, d[2] = {{9, 9}, {9, 9}};
  int32_t r[2] = {1, 2};
  EXPECT_EQ(tulsMul_32sc_Sfs(nullptr, a, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32sc_Sfs(a, a, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32sc_Sfs(a, d, d, 0, 0), tulStsSizeErr);  // handed to the in-place form, same checks
  EXPECT_EQ(tulsMul_32sc_Sfs(nullptr, nullptr, nullptr, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32sc_ISfs(a, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32sc_ISfs(a, d, -1, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32s32sc_Sfs(r, nullptr, d, 2, 0), tulStsNullPtrErr);
  // A length error also wins over a scale factor so large that the result would be all zeros.
  EXPECT_EQ(tulsMul_32s32sc_Sfs(r, a, d, 0, 100), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32s32sc_ISfs(nullptr, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32s32sc_ISfs(r, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_32sc_Sfs(nullptr, Complex32s{1, 1}, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32sc_Sfs(a, Complex32s{1, 1}, nullptr, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32sc_Sfs(a, Complex32s{1, 1}, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_32sc_ISfs(Complex32s{1, 1}, nullptr, 2, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32sc_ISfs(Complex32s{1, 1}, d, 0, 70), tulStsSizeErr);
  // d was passed to many of the failing calls above, so its initial nines show that none of them
  // stored anything.
  for (Complex32s v : d) EXPECT_EQ(v, (Complex32s{9, 9}));
}

TEST_P(Mul32sc, RealByComplexAtEveryScaleFactor) {
  Rng rng(43);
  // The limit is 62 here, not 63, because a part is a single product with no second term. Its
  // largest value, kMin * kMin = 2^62, gives 1 at 62 and a half, so 0, at 63.
  for (int sf : ScaleFactors(62, -31)) {
    for (int len : {1, 4, 7, 8, 9, 16, 21}) {
      std::vector<int32_t> r(len);
      // Borrows the value mix of Cints and keeps the real part. The imaginary part is drawn and
      // dropped, which still advances rng.
      for (int i = 0; i < len; ++i) r[i] = Cints(rng, 1)[0].re;
      const std::vector<Complex32s> c = Cints(rng, len);
      Arr<Complex32s> d(len, 4 * (len % 2)), sd(len, 0);
      for (int i = 0; i < len; ++i) sd[i] = c[i];
      ASSERT_EQ(tulsMul_32s32sc_Sfs(r.data(), c.data(), d.data(), len, sf), tulStsNoErr);
      ASSERT_EQ(tulsMul_32s32sc_ISfs(r.data(), sd.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        // A real factor scales the two parts independently, so there are no cross terms and each
        // part is one product, rounded once.
        const Complex32s want{RefScale32(static_cast<__int128>(r[i]) * c[i].re, sf),
                              RefScale32(static_cast<__int128>(r[i]) * c[i].im, sf)};
        ASSERT_EQ(d[i], want) << r[i] << "*" << c[i] << " sf " << sf;
        ASSERT_EQ(sd[i], want);
      }
      EXPECT_TRUE(d.GuardsIntact());
      // dst equal to the complex source gives the in-place result.
      std::vector<Complex32s> x = c;
      ASSERT_EQ(tulsMul_32s32sc_Sfs(r.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(x[i], sd[i]);
    }
  }
}

// Several rows sit on either side of a limit. kMin * -1073741824 is 2^61, exactly one half at 62,
// so it goes to 0; with -1073741825 it is 2^61 + 2^31, just over a half, so it gives 1. 65536 *
// 32768 is 2^31 and saturates by one.
TEST_P(Mul32sc, RealByComplexExamples) {
  struct Case {
    int32_t a;
    Complex32s b;
    int sf;
    Complex32s r;
  } cases[] = {{kMin, {kMin, 1}, 0, {kMax, kMin}},  {65536, {32768, -32769}, 0, {kMax, kMin}},
               {1, {1, -1}, 1, {0, 0}},             {3, {1, -1}, 1, {2, -2}},
               {5, {1, -1}, 1, {2, -2}},            {7, {1, -1}, 1, {4, -4}},
               {6, {1, -1}, 2, {2, -2}},            {10, {1, -1}, 2, {2, -2}},
               {kMin, {kMin, kMax}, 62, {1, -1}},   {kMin, {-1073741824, 1073741824}, 62, {0, 0}},
               {kMin, {-1073741825, 1073741825}, 62, {1, -1}}, {kMin, {kMin, kMin}, 63, {0, 0}},
               {1073741824, {1, -1}, -1, {kMax, kMin}}, {1, {1, -1}, -31, {kMax, kMin}},
               {1, {0, 0}, -31, {0, 0}},            {-1, {1, -1}, -32, {kMin, kMax}},
               {-1, {1, -1}, INT32_MIN, {kMin, kMax}}, {5, {5, 5}, INT32_MAX, {0, 0}}};
  for (const Case& c : cases) {
    for (int len : {1, 12}) {
      std::vector<int32_t> a(len, c.a);
      std::vector<Complex32s> b(len, c.b), d(len);
      ASSERT_EQ(tulsMul_32s32sc_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << c.a << "*" << c.b << " sf " << c.sf;
    }
  }
}

TEST_P(Mul32sc, ConstantAtEveryScaleFactor) {
  Rng rng(44);
  const Complex32s vals[] = {{kMin, kMin}, {0, 0}, {1, 0}, {kMax, -1}, {3, kMin}, {-7, 65536}};
  for (int sf : ScaleFactors(63, -31)) {
    for (Complex32s val : vals) {
      for (int len : {1, 3, 4, 7, 9}) {
        std::vector<Complex32s> a = Cints(rng, len);
        // Puts the extreme element into each vector, even one of length 1. With the first constant
        // it yields the imaginary part 2^63, which random operands would rarely produce.
        a[0] = Complex32s{kMin, kMin};
        Arr<Complex32s> d(len, 4), sd(len, 0);
        for (int i = 0; i < len; ++i) sd[i] = a[i];
        ASSERT_EQ(tulsMulC_32sc_Sfs(a.data(), val, d.data(), len, sf), tulStsNoErr);
        ASSERT_EQ(tulsMulC_32sc_ISfs(val, sd.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(d[i], RefC(a[i], val, sf)) << a[i] << "*" << val << " sf " << sf;
          ASSERT_EQ(sd[i], d[i]);
        }
        EXPECT_TRUE(d.GuardsIntact());
      }
    }
  }
  // A unit constant at scale factor 0 reproduces the source; at 63 the parts are -1, 0 or 1.
  const std::vector<Complex32s> a = Cints(rng, 9);
  std::vector<Complex32s> d(9);
  ASSERT_EQ(tulsMulC_32sc_Sfs(a.data(), Complex32s{1, 0}, d.data(), 9, 0), tulStsNoErr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], a[i]);
  // Scale factor 63: a real part of 2^62 is one half (to the even 0), 2^62 + 1 gives 1.
  const std::vector<Complex32s> big = {{kMin, 0}, {kMin, 1}};
  // The imaginary parts are 2^31 for the first element and 2^31 - 2^31 = 0 for the second, both 0
  // after scaling. The real parts differ only in the last bit of 2^62 + 1, which a double could
  // not hold, so an implementation going through doubles would fail on the second element.
  ASSERT_EQ(tulsMulC_32sc_Sfs(big.data(), Complex32s{kMin, -1}, d.data(), 2, 63), tulStsNoErr);
  EXPECT_EQ(d[0], (Complex32s{0, 0}));
  EXPECT_EQ(d[1], (Complex32s{1, 0}));
}

// TEST_P only defines the test bodies; gtest runs them once the suite is instantiated with
// parameters, here the levels.
QUILLON_AT_EVERY_LEVEL(Mul32sc);

}  // namespace
}  // namespace quillon::test
