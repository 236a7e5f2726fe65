// Signed 32-bit products with scale factor: Mul, AddProduct, Mul_Low and MulC, at every level.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using namespace multest;

// The range is lopsided: -1 * kMin is 2^31, one more than kMax, which is why that product appears
// among the saturating cases below.
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

std::vector<int32_t> Ints(Rng& rng, int n) {
  // Sixteen entries, matching the index range below. 46341 is the smallest value whose square,
  // 2147488281, exceeds kMax, and 65536 squared is 2^32, whose low half is zero.
  const int32_t edge[] = {0, 1, -1, 2, 3, -3, 5, 7, kMax, kMin, kMin + 1, 65536, 46341, 1073741824, -1073741824,
                          2147483643};
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t k = rng.U32() % 4;
    // A quarter of the elements come from the table, a quarter lie in -1000 to 1000 and the rest
    // span the full range. Small operands give products that stay in range and often end in exact
    // halves, which full-range operands rarely do.
    v[i] = k == 0 ? edge[rng.U32() % 16] : (k == 1 ? static_cast<int32_t>(rng.U32() % 2001) - 1000 : rng.I32());
  }
  return v;
}

// The double-precision rule of levels m7 to l9 for the right-shift classes: a*b*2^-n rounded once to double,
// clamped, rounded to the nearest integer (ties to even). `fused` forms a*b + c with one rounding.
int32_t DoubleRule(double exactTerm, int sf) {
  double t = exactTerm;
  // Scaling by a power of two changes only the exponent, and with sf from 1 to 62 no bits are lost
  // here. The one rounding before the final one is therefore that of the term passed in.
  t = std::ldexp(t, -sf);
  // The clamp has to come before the cast, since converting an out-of-range double to int32_t is
  // undefined. Both limits are exact in double.
  t = std::fmin(std::fmax(t, -2147483648.0), 2147483647.0);
  // nearbyint follows the current rounding mode, so this helper must be called under
  // round-to-nearest; there 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(t));
}
int32_t RefMulDouble(int32_t a, int32_t b, int sf) {
  // Outside 1 to 62 the reference is the exact rule even for the double levels. The operand is
  // widened before multiplying because the product can reach 2^62 and may still be shifted left.
  if (sf < 1 || sf > 62) return RefScale32(static_cast<__int128>(a) * b, sf);
  // Both factors convert exactly, but a product of up to 63 bits has to fit the 53 bits of a
  // double, and that is where this rule can part from the exact one.
  return DoubleRule(static_cast<double>(a) * static_cast<double>(b), sf);
}
int32_t RefAccDouble(int32_t a, int32_t b, int32_t c, int sf, bool fused) {
  if (sf < 1 || sf > 62) return RefScale32(static_cast<__int128>(a) * b + c, sf);
  // The fused form rounds the sum once; the plain form rounds the product and then the sum. Both
  // readings are needed because l9 mixes them within one vector.
  const double t = fused ? std::fma(double(a), double(b), double(c)) : double(a) * double(b) + double(c);
  return DoubleRule(t, sf);
}

class Mul32s : public LevelTest {};

TEST_P(Mul32s, ProductsFollowTheExactOrDoubleRuleOfTheLevel) {
  Rng rng(31);
  // 62 is the last scale factor at which a product can still give a nonzero result, as kMin * kMin
  // = 2^62 gives 1. At -31 the product 1 already becomes 2^31 and saturates, while -1 gives
  // exactly kMin.
  for (int sf : ScaleFactors(62, -31)) {
    for (int len : {1, 2, 6, 7, 8, 11, 33}) {
      const std::vector<int32_t> a = Ints(rng, len), b = Ints(rng, len);
      Arr<int32_t> d(len, 4 * (len % 4)), sd(len, 8);
      for (int i = 0; i < len; ++i) sd[i] = b[i];
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      ASSERT_EQ(tulsMul_32s_ISfs(a.data(), sd.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        // Level 0 is held to the exact rule for every scale factor; the other levels to the double
        // rule, which falls back to the exact one outside 1 to 62.
        const int32_t want = level() == 0 ? RefScale32(static_cast<__int128>(a[i]) * b[i], sf)
                                          : RefMulDouble(a[i], b[i], sf);
        ASSERT_EQ(d[i], want) << a[i] << "*" << b[i] << " sf " << sf;
        ASSERT_EQ(sd[i], want);
      }
      EXPECT_TRUE(d.GuardsIntact());
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

TEST_P(Mul32s, WorkedExamples) {
  // Ties go to even: 3/2 gives 2, 5/2 gives 2 and 7/2 gives 4. kMin * kMax at scale factor 62 is
  // just above -1 and rounds to -1. -1 at -31 reaches kMin without saturating, whereas 1 at -31 is
  // clipped to kMax.
  struct Case {
    int32_t a, b;
    int sf;
    int32_t r;
  } cases[] = {{kMin, kMin, 0, kMax},  {kMin, -1, 0, kMax},     {kMin, 1, 0, kMin},       {65536, 65536, 0, kMax},
               {1, 1, 1, 0},           {3, 1, 1, 2},            {5, 1, 1, 2},             {7, 1, 1, 4},
               {-1, 1, 1, 0},          {-3, 1, 1, -2},          {1073741824, 1, -1, kMax}, {-1073741824, 1, -1, kMin},
               {1, 1, -31, kMax},      {-1, 1, -31, kMin},      {0, 5, -31, 0},           {1, 1, -32, kMax},
               {0, 7, -32, 0},         {-1, 1, INT32_MIN, kMin}, {kMin, kMin, 62, 1},     {kMin, kMax, 62, -1},
               {kMax, kMax, 63, 0},    {kMin, kMin, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int len : {1, 13}) {
      std::vector<int32_t> a(len, c.a), b(len, c.b), d(len, 77);
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << c.a << "*" << c.b << " sf " << c.sf;
    }
  }
}

// 2147483647 * 2147483643 * 2^-33 is 536870910.5 plus a little: the exact level gives 536870911, the double
// kernels see exactly one half and give the even 536870910.
TEST_P(Mul32s, LevelsDifferBeyondTheDoublePrecision) {
  for (int len : {1, 12}) {
    // The product is 2^62 - 6 * 2^31 + 5. Doubles of that size are 512 apart, so the trailing 5 is
    // lost and the scaled value becomes an exact tie.
    std::vector<int32_t> a(len, 2147483647), b(len, 2147483643), d(len);
    ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), d.data(), len, 33), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], level() == 0 ? 536870911 : 536870910);
  }
}

// The double kernels round under round-to-nearest whatever the caller's mode, put the caller's rounding control
// back and keep the exception flags raised on the way.
TEST_P(Mul32s, CallerRoundingModeDoesNotChangeResultsAndIsRestored) {
  Rng rng(32);
  const int len = 29;
  const std::vector<int32_t> a = Ints(rng, len), b = Ints(rng, len), c = Ints(rng, len);
  for (int sf : {0, 3, 17, 40, -5}) {
    std::vector<int32_t> want(len), wantAcc(len), got(len), acc = c, accNearest = c;
    // The expected vectors are computed before the mode is changed, so they hold the results under
    // the rounding mode the test started with.
    ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), want.data(), len, sf), tulStsNoErr);
    ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), accNearest.data(), len, sf), tulStsNoErr);
    for (unsigned rc : {kRoundZero, kRoundDown, kRoundUp}) {
      ScopedRounding mode(rc);
      // Masks off only the six exception flags and leaves the rounding control set on the line
      // above. Without this an earlier operation could have left the inexact flag up, and the
      // check below would prove nothing.
      _mm_setcsr(_mm_getcsr() & ~0x3Fu);  // clear the sticky flags
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), got.data(), len, sf), tulStsNoErr);
      // AddProduct overwrites its accumulator, so it is reloaded for each rounding mode.
      acc = c;
      ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), acc.data(), len, sf), tulStsNoErr);
      std::vector<int32_t> inPlace = b;
      ASSERT_EQ(tulsMul_32s_ISfs(a.data(), inPlace.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(inPlace, want) << "in place, sf " << sf;
      // 0x6000 selects the two rounding-control bits of MXCSR, the same positions in which the
      // kRound constants are encoded.
      EXPECT_EQ(_mm_getcsr() & 0x6000u, rc);
      // The flag is required only where the double kernels round: at level 0, or without a right
      // shift, the test asks nothing of it.
      if (level() != 0 && sf > 0) {
        EXPECT_NE(_mm_getcsr() & 0x20u, 0u) << "inexact flag raised in the call is kept";
      }
      EXPECT_EQ(got, want) << "sf " << sf;
      EXPECT_EQ(acc, accNearest) << "sf " << sf;
    }
  }
}

TEST_P(Mul32s, ErrorsComeFirstAndWriteNothing) {
  int32_t a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
  EXPECT_EQ(tulsMul_32s_Sfs(nullptr, a, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32s_Sfs(a, a, d, 0, 100), tulStsSizeErr);
  EXPECT_EQ(tulsMul_32s_ISfs(nullptr, d, 3, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_32s_ISfs(a, d, -3, 0), tulStsSizeErr);
  EXPECT_EQ(tulsAddProduct_32s_Sfs(a, a, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsAddProduct_32s_Sfs(a, a, d, 0, 0), tulStsSizeErr);
  // A null pointer together with a negative length must report the pointer, as in the other
  // functions; the next call has the same length with valid pointers.
  EXPECT_EQ(tulsMul_Low_32s_Sfs(a, nullptr, d, -1, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_Low_32s_Sfs(a, a, d, -1, 0), tulStsSizeErr);
  // The constant 0 has a zero-fill short cut, which must not run before the pointer and length
  // checks.
  EXPECT_EQ(tulsMulC_32s_Sfs(nullptr, 0, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32s_Sfs(a, 0, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_32s_ISfs(0, nullptr, 4, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_32s_ISfs(0, d, 0, 0), tulStsSizeErr);
  for (int32_t v : d) EXPECT_EQ(v, 9);
}

TEST_P(Mul32s, AccumulationScalesTheWholeSum) {
  Rng rng(33);
  // The lower limit is -30 here: a sum of 1 still fits there as 1073741824, while 2 saturates.
  for (int sf : ScaleFactors(62, -30)) {
    for (int len : {1, 5, 6, 7, 9, 13, 30}) {
      // The four element positions within 16 bytes. Where the fused blocks of l9 begin depends on
      // the accumulator's address, so different elements fall into them.
      for (size_t off : {0u, 4u, 8u, 12u}) {
        const std::vector<int32_t> a = Ints(rng, len), b = Ints(rng, len), c = Ints(rng, len);
        Arr<int32_t> sd(len, off);
        for (int i = 0; i < len; ++i) sd[i] = c[i];
        ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), sd.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          // The accumulator is added before scaling, so it is scaled and rounded together with the
          // product.
          const __int128 s = static_cast<__int128>(a[i]) * b[i] + c[i];
          if (level() == 0) {
            ASSERT_EQ(sd[i], RefScale32(s, sf)) << a[i] << "*" << b[i] << "+" << c[i] << " sf " << sf;
          } else {
            const int32_t plain = RefAccDouble(a[i], b[i], c[i], sf, false);
            const int32_t fused = RefAccDouble(a[i], b[i], c[i], sf, true);
            // At l9 either reading is accepted, since the element's place decides which one
            // applies. Outside 1 to 62 both references take the exact rule and are equal, so the
            // check is still strict there.
            if (level() == kLevelL9) ASSERT_TRUE(sd[i] == plain || sd[i] == fused) << sd[i] << " sf " << sf;
            else ASSERT_EQ(sd[i], plain) << a[i] << "*" << b[i] << "+" << c[i] << " sf " << sf;
          }
        }
        EXPECT_TRUE(sd.GuardsIntact());
      }
    }
  }
}

TEST_P(Mul32s, AccumulationExamples) {
  // A product of 0 * 5 leaves the accumulator alone to be scaled, which makes the rounding easy to
  // follow: 5 at scale factor 1 is 2.5 and gives 2, 3 is 1.5 and gives 2, and 2 at -30 is 2^31 and
  // saturates.
  struct Case {
    int32_t a, b, c;
    int sf;
    int32_t r;
  } cases[] = {{kMin, kMin, 0, 0, kMax}, {kMin, 1, -1, 0, kMin}, {0, 5, 8, 1, 4},     {0, 5, 3, 1, 2},
               {0, 5, 5, 1, 2},          {0, 5, -3, 1, -2},      {0, 5, -1, 1, 0},    {0, 5, 1, -30, 1073741824},
               {0, 5, 2, -30, kMax},     {0, 5, -2, -30, kMin},  {0, 5, 1, -31, kMax}, {0, 5, 0, -31, 0},
               {0, 5, -1, INT32_MIN, kMin}, {kMin, kMin, kMax, 62, 1}, {kMin, kMin, 5, 63, 0}, {9, 9, 9, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int len : {1, 11}) {
      std::vector<int32_t> a(len, c.a), b(len, c.b), sd(len, c.c);
      ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), sd.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(sd[i], c.r) << c.a << "*" << c.b << "+" << c.c << " sf " << c.sf;
    }
  }
  // Exact sum 2^61 + 1 at scale factor 62: 1 when exact, 0 when the sum is rounded to double first.
  std::vector<int32_t> a(3, kMin), b(3, -1073741824), sd(3, 1);
  ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), sd.data(), 3, 62), tulStsNoErr);
  // One value serves all double levels, fused or not: near 2^61 doubles are 512 apart, so the
  // added 1 vanishes either way and exactly one half remains, which goes to 0.
  for (int32_t v : sd) EXPECT_EQ(v, level() == 0 ? 1 : 0);
}

// Exact sum 2^61 + 256 at scale factor 62: rounding the product and then the sum gives 2^61 + 512 and the result 1;
// the single rounding of the fused blocks of four at l9 gives 2^61, one half, and the even result 0. With 13
// elements and the accumulator 8 bytes past a 16-byte boundary the blocks are elements 2 to 9.
TEST_P(Mul32s, FusedAccumulationInTheBlocksOfL9) {
  const int len = 13;
  // The eight spare elements leave room for the search below, which moves at most three elements
  // forward.
  std::vector<int32_t> raw(len + 8);
  int32_t* sd = raw.data();
  while (reinterpret_cast<uintptr_t>(sd) % 16 != 8) ++sd;  // 8 bytes past a 16-byte boundary
  // The product is 2^61 + 2^30 - 1, which rounds to 2^61 + 2^30 as a double. Adding the
  // accumulator -2^30 + 257 then gives 2^61 + 257, just over the midpoint between neighbouring
  // doubles, so it goes up. The unrounded sum 2^61 + 256 is the midpoint itself and goes to the
  // even 2^61.
  std::vector<int32_t> a(len, 2147483647), b(len, 1073741825);
  for (int i = 0; i < len; ++i) sd[i] = -1073741824 + 257;
  ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), b.data(), sd, len, 62), tulStsNoErr);
  for (int i = 0; i < len; ++i) {
    // Two single elements reach the 16-byte boundary, two blocks of four follow, and the last
    // three elements are single again.
    const bool block = level() == kLevelL9 && i >= 2 && i <= 9;
    EXPECT_EQ(sd[i], block ? 0 : 1) << "element " << i;
  }
}

TEST_P(Mul32s, LowHalf) {
  Rng rng(34);
  for (int sf : ScaleFactors(62, -31)) {
    for (int len : {1, 6, 7, 8, 9, 17, 40}) {
      const std::vector<int32_t> a = Ints(rng, len), b = Ints(rng, len);
      Arr<int32_t> d(len, 4 * (len % 8));
      ASSERT_EQ(tulsMul_Low_32s_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        // The product has a magnitude of at most 2^62, so 64 bits hold it exactly.
        const int64_t p = int64_t{a[i]} * b[i];
        int32_t want;
        // Within -31 to 62 the shifted product is cut to its low 32 bits, with no rounding or
        // saturation. Below -31 the sign alone decides, and that branch also keeps INT32_MIN from
        // being negated. The left shift runs on the unsigned value so that bits pushed out at the
        // top are simply dropped.
        if (sf > 62) want = 0;
        else if (sf < -31) want = p > 0 ? kMax : (p < 0 ? kMin : 0);
        else if (sf >= 0) want = static_cast<int32_t>(static_cast<uint32_t>(p >> sf));
        else want = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p) << -sf));
        ASSERT_EQ(d[i], want) << a[i] << "*" << b[i] << " sf " << sf;
      }
      EXPECT_TRUE(d.GuardsIntact());
    }
  }
}

TEST_P(Mul32s, LowHalfExamplesAndOverlap) {
  // Wrapping and flooring in numbers: 46341 squared is 2147488281, which wraps to -2147479015; -3
  // >> 1 gives -2, where the rounding functions would also give -2, but -1 >> 1 gives -1 where
  // they give 0. 2 at -31 is 2^32 and wraps to 0, while 1 at -32 is past the shift range and gives
  // kMax.
  struct Case {
    int32_t a, b;
    int sf;
    int32_t r;
  } cases[] = {{65536, 65536, 0, 0},   {kMin, -1, 0, kMin},  {kMax, 2, 0, -2},      {46341, 46341, 0, -2147479015},
               {kMax, kMax, 0, 1},     {3, 1, 1, 1},         {-3, 1, 1, -2},        {-1, 1, 1, -1},
               {kMin, kMin, 31, kMin}, {kMin, kMin, 32, 1073741824}, {kMin, kMin, 62, 1}, {kMin, kMax, 62, -1},
               {1, 1, 62, 0},          {-1, 1, 62, -1},      {1073741824, 1, -1, kMin}, {1073741824, 2, -1, 0},
               {1, 1, -31, kMin},      {3, 1, -31, kMin},    {2, 1, -31, 0},        {1, 1, -32, kMax},
               {-1, 1, INT32_MIN, kMin}, {0, 9, -32, 0},     {5, 5, 63, 0},         {kMin, kMin, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int len : {1, 20}) {
      std::vector<int32_t> a(len, c.a), b(len, c.b), d(len, 77);
      ASSERT_EQ(tulsMul_Low_32s_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << c.a << "*" << c.b << " sf " << c.sf;
    }
  }
  // A destination one element into the first source, times ones: every element becomes the first source value.
  for (int len : {5, 8, 31, 64}) {
    for (int sf : {0, -3}) {
      std::vector<int32_t> buf(len + 1), ones(len, 1);
      // Distinct start values make a stale read visible: a block that loaded several sources
      // before storing would carry 1001, 1002 and so on into the result.
      for (int i = 0; i <= len; ++i) buf[i] = 1000 + i;
      ASSERT_EQ(tulsMul_Low_32s_Sfs(buf.data(), ones.data(), buf.data() + 1, len, sf), tulStsNoErr);
      int32_t expect = 1000;
      for (int i = 1; i <= len; ++i) {
        // Each output feeds the next product. At scale factor -3 the values go 8000, 64000 and on
        // by a factor of 8, and from the tenth element the low 32 bits are zero.
        expect = static_cast<int32_t>(static_cast<uint32_t>(expect) << -sf);
        EXPECT_EQ(buf[i], expect) << "len " << len << " i " << i;
      }
    }
  }
}

TEST_P(Mul32s, ConstantEveryClassMatchesTheExactRule) {
  Rng rng(35);
  const int32_t vals[] = {kMin, kMax, -1, 2, 3, 65536, -7, 1};
  for (int sf : ScaleFactors(62, -31)) {
    for (int32_t val : vals) {
      for (int len : {1, 5, 9, 40}) {
        const std::vector<int32_t> a = Ints(rng, len);
        Arr<int32_t> d(len, 4 * (len % 4)), sd(len, 4);
        for (int i = 0; i < len; ++i) sd[i] = a[i];
        ASSERT_EQ(tulsMulC_32s_Sfs(a.data(), val, d.data(), len, sf), tulStsNoErr);
        ASSERT_EQ(tulsMulC_32s_ISfs(val, sd.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          // There is no case for the level here: multiplying by a constant is held to the exact
          // rule at all of them, unlike the product of two vectors.
          ASSERT_EQ(d[i], RefScale32(static_cast<__int128>(a[i]) * val, sf)) << a[i] << "*" << val << " sf " << sf;
          ASSERT_EQ(sd[i], d[i]);
        }
      }
    }
  }
}

TEST_P(Mul32s, ConstantShortCutsAndExamples) {
  const std::vector<int32_t> src = {kMin, kMax, 0, 1, -1, 5, 3, -3, 7};
  const int len = static_cast<int>(src.size());
  // Scale factors far outside the useful range are included because a zero constant must give
  // zeros without the scale factor playing a part.
  for (int sf : {-100, 0, 5, 100}) {
    std::vector<int32_t> d(len, 9), sd = src;
    EXPECT_EQ(tulsMulC_32s_Sfs(src.data(), 0, d.data(), len, sf), tulStsNoErr);
    EXPECT_EQ(tulsMulC_32s_ISfs(0, sd.data(), len, sf), tulStsNoErr);
    EXPECT_EQ(d, std::vector<int32_t>(len, 0));
    EXPECT_EQ(sd, std::vector<int32_t>(len, 0));
  }
  std::vector<int32_t> d(len), sd = src;
  EXPECT_EQ(tulsMulC_32s_Sfs(src.data(), 1, d.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(d, src);
  EXPECT_EQ(tulsMulC_32s_ISfs(1, sd.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(sd, src);
  EXPECT_EQ(tulsMulC_32s_Sfs(src.data(), 1, d.data(), len, 1), tulStsNoErr);
  // kMax/2 = 1073741823.5 goes to the even 1073741824; 1/2 and -1/2 go to 0, 5/2 to 2, 3/2 to 2
  // and 7/2 to 4.
  EXPECT_EQ(d, (std::vector<int32_t>{-1073741824, 1073741824, 0, 0, 0, 2, 2, -2, 4}));
  // With length 1 only the first element, kMin, is multiplied; its negation 2^31 saturates.
  EXPECT_EQ(tulsMulC_32s_Sfs(src.data(), -1, d.data(), 1, 0), tulStsNoErr);
  EXPECT_EQ(d[0], kMax);
  // kMin * kMin = 2^62, and scaling by 2^-61 leaves 2.
  EXPECT_EQ(tulsMulC_32s_Sfs(src.data(), kMin, d.data(), 1, 61), tulStsNoErr);
  EXPECT_EQ(d[0], 2);
}

// A destination equal to either source (or to both) gives what separate arrays give, in every operation of this
// file, at lengths that run the single elements and the blocks.
TEST_P(Mul32s, DestinationEqualToASource) {
  Rng rng(36);
  // Covers no scaling, right shifts up to the limit, left shifts, and -40, where nonzero products
  // saturate by sign.
  for (int sf : {0, 1, 20, 33, 62, -3, -31, -40}) {
    for (int len : {5, 13, 40}) {
      const std::vector<int32_t> a = Ints(rng, len), b = Ints(rng, len), c = Ints(rng, len);
      // The expected values come from the same functions run on separate arrays, so no
      // level-specific rounding rule is needed; only the effect of the overlap is tested.
      std::vector<int32_t> want(len), x;
      // Mul: dst equal to src1, to src2, to both.
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), b.data(), want.data(), len, sf), tulStsNoErr);
      x = a;
      ASSERT_EQ(tulsMul_32s_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "Mul, dst = src1, sf " << sf;
      x = b;
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "Mul, dst = src2, sf " << sf;
      // With all three pointers equal the result is a vector of squares, so the expected values
      // have to be recomputed from a alone.
      ASSERT_EQ(tulsMul_32s_Sfs(a.data(), a.data(), want.data(), len, sf), tulStsNoErr);
      x = a;
      ASSERT_EQ(tulsMul_32s_Sfs(x.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "Mul, all three equal, sf " << sf;
      // AddProduct: the accumulator equal to either source.
      want = c;
      // c serves as a separate first source while want starts as a copy of it, so this call sees
      // the same values as the aliased one below without sharing memory.
      ASSERT_EQ(tulsAddProduct_32s_Sfs(c.data(), b.data(), want.data(), len, sf), tulStsNoErr);
      x = c;
      ASSERT_EQ(tulsAddProduct_32s_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "AddProduct, srcDst = src1, sf " << sf;
      want = c;
      ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), c.data(), want.data(), len, sf), tulStsNoErr);
      x = c;
      ASSERT_EQ(tulsAddProduct_32s_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "AddProduct, srcDst = src2, sf " << sf;
      // Mul_Low: dst equal to src1 or src2 runs the element loop with the same values.
      ASSERT_EQ(tulsMul_Low_32s_Sfs(a.data(), b.data(), want.data(), len, sf), tulStsNoErr);
      x = a;
      ASSERT_EQ(tulsMul_Low_32s_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "Mul_Low, dst = src1, sf " << sf;
      x = b;
      ASSERT_EQ(tulsMul_Low_32s_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "Mul_Low, dst = src2, sf " << sf;
      // MulC: dst equal to src.
      ASSERT_EQ(tulsMulC_32s_Sfs(a.data(), -7, want.data(), len, sf), tulStsNoErr);
      x = a;
      ASSERT_EQ(tulsMulC_32s_Sfs(x.data(), -7, x.data(), len, sf), tulStsNoErr);
      EXPECT_EQ(x, want) << "MulC, dst = src, sf " << sf;
    }
  }
}

// Binds the suite to the levels; the parameterized tests above do not run without it.
QUILLON_AT_EVERY_LEVEL(Mul32s);

}  // namespace
}  // namespace quillon::test
