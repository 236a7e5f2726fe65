// Signed 16-bit products with scale factor, of two vectors and of a vector by a constant, at every level.
#include <gtest/gtest.h>

#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using namespace multest;

// The product is formed in 64 bits and the bounds handed on are those of int16_t, so the final
// cast has nothing to cut off.
int16_t Ref16(int a, int b, int sf) { return static_cast<int16_t>(RefScale(int64_t{a} * b, sf, -32768, 32767)); }

// Operands that reach the edges: the extremes, zero, small odd values and random ones.
std::vector<int16_t> Operands(Rng& rng, int n) {
  // The table holds sixteen entries, the number the index below is reduced by. 181 * 181 = 32761
  // is the largest square that still fits in 16 bits, so it sits right under saturation at scale
  // factor 0.
  const int16_t edge[] = {0, 1, -1, 2, 3, -3, 5, 181, -181, 255, 32767, -32768, -32767, 16384, -16384, 127};
  std::vector<int16_t> v(n);
  // About one element in four comes from the table. Either branch draws a second number, so each
  // element uses two draws and the sequence after it does not depend on which branch was taken.
  for (int i = 0; i < n; ++i) v[i] = (rng.U32() & 3) == 0 ? edge[rng.U32() % 16] : static_cast<int16_t>(rng.U32());
  return v;
}

// Adds nothing to LevelTest; a suite of its own is what the instantiation at the end of the file
// refers to.
class Mul16s : public LevelTest {};

TEST_P(Mul16s, EveryScaleFactorClassMatchesTheExactRule) {
  Rng rng(11);
  // The limits follow from the product range. The largest product, 2^30, still gives 1 at scale
  // factor 30 and only a tie that goes to 0 at 31. At -15 the product 1 becomes 32768 and already
  // saturates, while -1 lands exactly on -32768.
  for (int sf : ScaleFactors(30, -15)) {
    for (int len : {1, 7, 8, 14, 15, 22, 23, 24, 40, 67}) {
      const std::vector<int16_t> a = Operands(rng, len), b = Operands(rng, len);
      // The second argument changes with the length, so the destination start moves too: length 15
      // gives 14, length 40 gives 0.
      Arr<int16_t> d(len, 2 * (len % 8));
      ASSERT_EQ(tulsMul_16s_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(d[i], Ref16(a[i], b[i], sf)) << "sf " << sf << " " << a[i] << "*" << b[i];
      EXPECT_TRUE(d.GuardsIntact());
      Arr<int16_t> sd(len, 6);
      for (int i = 0; i < len; ++i) sd[i] = b[i];
      ASSERT_EQ(tulsMul_16s_ISfs(a.data(), sd.data(), len, sf), tulStsNoErr);
      // The in-place result is held against d, which has just passed the reference check, so a
      // failure here points at the in-place form alone.
      for (int i = 0; i < len; ++i) ASSERT_EQ(sd[i], d[i]);
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

TEST_P(Mul16s, WorkedExamples) {
  // Halves go to the even neighbour: 3/2 = 1.5 gives 2, 1/2 gives 0, 6/4 = 1.5 gives 2 and 10/4 =
  // 2.5 gives 2. Rounding precedes saturation: 2^30 at scale factor 15 is 32768 and is clipped to
  // 32767. INT32_MIN and INT32_MAX check that extreme scale factors are handled without being
  // negated or used as a shift count.
  struct Case {
    int16_t a, b;
    int sf;
    int16_t r;
  } cases[] = {{-32768, -32768, 0, 32767}, {-32768, -32768, 15, 32767}, {-32768, -32768, 16, 16384},
               {-32768, -32768, 30, 1},    {-32768, -32768, 31, 0},     {-32768, 32767, 15, -32767},
               {3, 1, 1, 2},               {1, 1, 1, 0},                {-1, 1, 1, 0},
               {-3, 1, 1, -2},             {6, 1, 2, 2},                {10, 1, 2, 2},
               {-6, 1, 2, -2},             {16384, 1, -1, 32767},       {-16384, 1, -1, -32768},
               {1, 1, -15, 32767},         {-1, 1, -15, -32768},        {0, 9, -15, 0},
               {1, 1, -16, 32767},         {-1, 1, -16, -32768},        {0, -32768, -16, 0},
               {1, 1, INT32_MIN, 32767},   {5, 5, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int len : {1, 40}) {  // element loop and vector path
      // No case expects 77, so an element that was left unwritten cannot pass.
      std::vector<int16_t> a(len, c.a), b(len, c.b), d(len, 77);
      ASSERT_EQ(tulsMul_16s_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << c.a << "*" << c.b << " sf " << c.sf;
    }
  }
}

TEST_P(Mul16s, EveryDestinationOffsetGivesTheSameValues) {
  Rng rng(12);
  for (int sf : {0, 1, 5, -3, -20}) {
    for (int len : {7, 8, 14, 15, 22, 23, 24, 50}) {
      const std::vector<int16_t> a = Operands(rng, len), b = Operands(rng, len);
      // Steps of one element through 16 bytes: eight start positions for the destination.
      for (size_t off = 0; off < 16; off += 2) {
        // The source offset runs 6 ahead, modulo 16, so it never equals the destination offset;
        // off = 10 gives 0 for the source.
        Arr<int16_t> d(len, off), s1(len, (off + 6) % 16);
        for (int i = 0; i < len; ++i) s1[i] = a[i];
        ASSERT_EQ(tulsMul_16s_Sfs(s1.data(), b.data(), d.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) ASSERT_EQ(d[i], Ref16(a[i], b[i], sf)) << "off " << off << " len " << len;
      }
#ifndef __SANITIZE_ADDRESS__
      // A destination at an odd address (not even element-aligned) still gets every value.
      Arr<unsigned char> raw(2 * len + 2, 1);
      int16_t* d = reinterpret_cast<int16_t*>(raw.data());
      ASSERT_EQ(tulsMul_16s_Sfs(a.data(), b.data(), d, len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        int16_t v;
        // The bytes are copied out because the address is not aligned for an int16_t read.
        std::memcpy(&v, raw.data() + 2 * i, 2);
        ASSERT_EQ(v, Ref16(a[i], b[i], sf));
      }
#endif
    }
  }
}

TEST_P(Mul16s, DestinationEqualToASource) {
  Rng rng(13);
  const int len = 45;
  const std::vector<int16_t> a = Operands(rng, len), b = Operands(rng, len);
  for (int sf : {0, 1, 4, -2, -16}) {
    // x is a fresh copy that the call overwrites, so the expected values have to come from the
    // untouched a and b.
    std::vector<int16_t> x = a;
    ASSERT_EQ(tulsMul_16s_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], Ref16(a[i], b[i], sf));
    x = b;
    ASSERT_EQ(tulsMul_16s_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(x[i], Ref16(a[i], b[i], sf));
  }
}

TEST_P(Mul16s, ErrorsComeFirstAndWriteNothing) {
  int16_t a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
  // Several arguments are bad at once in most of these calls, which pins the order: a null pointer
  // is reported before a bad length, and a scale factor of 40 does not change either status.
  EXPECT_EQ(tulsMul_16s_Sfs(nullptr, a, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_16s_Sfs(a, a, nullptr, 4, 40), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_16s_Sfs(a, a, d, 0, 40), tulStsSizeErr);
  EXPECT_EQ(tulsMul_16s_ISfs(a, nullptr, -1, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_16s_ISfs(a, d, -1, 0), tulStsSizeErr);
  // The constants 0 and 1 have short cuts of their own, and these calls require the argument
  // checks to come before them.
  EXPECT_EQ(tulsMulC_16s_Sfs(nullptr, 0, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_16s_Sfs(a, 0, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_16s_ISfs(1, nullptr, 4, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_16s_ISfs(0, d, 0, 0), tulStsSizeErr);
  for (int16_t v : d) EXPECT_EQ(v, 9);
}

TEST_P(Mul16s, ConstantEveryClassMatchesTheExactRule) {
  Rng rng(14);
  // Includes both ends of the range: -32768 times an operand of -32768 gives the largest product,
  // 2^30, and -1 times -32768 gives 32768, one more than the type holds.
  const int16_t vals[] = {-32768, -32767, -2, -1, 2, 3, 6, 181, 32767, 1};
  for (int sf : ScaleFactors(30, -15)) {
    for (int16_t val : vals) {
      for (int len : {1, 15, 22, 23, 40}) {
        const std::vector<int16_t> a = Operands(rng, len);
        Arr<int16_t> d(len, 2 * (len % 8)), sd(len, 4);
        for (int i = 0; i < len; ++i) sd[i] = a[i];
        ASSERT_EQ(tulsMulC_16s_Sfs(a.data(), val, d.data(), len, sf), tulStsNoErr);
        ASSERT_EQ(tulsMulC_16s_ISfs(val, sd.data(), len, sf), tulStsNoErr);
        Arr<int16_t> x(len, 6);  // the out-of-place form with dst equal to src
        for (int i = 0; i < len; ++i) x[i] = a[i];
        ASSERT_EQ(tulsMulC_16s_Sfs(x.data(), val, x.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(d[i], Ref16(a[i], val, sf)) << a[i] << "*" << val << " sf " << sf;
          ASSERT_EQ(sd[i], d[i]);
          ASSERT_EQ(x[i], d[i]);
        }
        EXPECT_TRUE(d.GuardsIntact());
        EXPECT_TRUE(sd.GuardsIntact());
      }
    }
  }
}

TEST_P(Mul16s, ConstantShortCuts) {
  const std::vector<int16_t> src = {-32768, 32767, 5, -5, 0, 1, 3, -3};
  const int len = static_cast<int>(src.size());
  for (int sf : {-100, 0, 5, 100}) {  // a zero constant zero-fills whatever the scale factor
    std::vector<int16_t> d(len, 9), sd = src;
    EXPECT_EQ(tulsMulC_16s_Sfs(src.data(), 0, d.data(), len, sf), tulStsNoErr);
    EXPECT_EQ(tulsMulC_16s_ISfs(0, sd.data(), len, sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(d[i], 0);
      EXPECT_EQ(sd[i], 0);
    }
  }
  // At scale factor 0 a constant of 1 must reproduce the source exactly, so d is prefilled with 9
  // to show that the copy took place.
  std::vector<int16_t> d(len, 9), sd = src;
  EXPECT_EQ(tulsMulC_16s_Sfs(src.data(), 1, d.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(d, src);
  EXPECT_EQ(tulsMulC_16s_ISfs(1, sd.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(sd, src);
  // A unit constant with a scale factor is an ordinary product.
  EXPECT_EQ(tulsMulC_16s_Sfs(src.data(), 1, d.data(), len, 1), tulStsNoErr);
  // 32767/2 = 16383.5 goes to the even 16384, 5/2 = 2.5 to 2, 1/2 to 0 and 3/2 = 1.5 to 2; the
  // negative values mirror this.
  const std::vector<int16_t> halves = {-16384, 16384, 2, -2, 0, 0, 2, -2};
  EXPECT_EQ(d, halves);
  EXPECT_EQ(tulsMulC_16s_Sfs(src.data(), -1, d.data(), len, 0), tulStsNoErr);
  // -1 * -32768 = 32768 does not fit and saturates.
  EXPECT_EQ(d[0], 32767);
  EXPECT_EQ(d[2], -5);
  // The sign class from the signs alone.
  const std::vector<int16_t> s2 = {0, 3, -3};
  std::vector<int16_t> d2(3);
  // At -16 any nonzero product is out of range, so only its sign counts: 3 * -2 is negative and
  // gives -32768, -3 * -2 is positive and gives 32767, and zero stays zero.
  EXPECT_EQ(tulsMulC_16s_Sfs(s2.data(), -2, d2.data(), 3, -16), tulStsNoErr);
  EXPECT_EQ(d2, (std::vector<int16_t>{0, -32768, 32767}));
}

// Parameterized tests run only once their suite is instantiated, so this line has to stay for the
// tests above to run.
QUILLON_AT_EVERY_LEVEL(Mul16s);

}  // namespace
}  // namespace quillon::test
