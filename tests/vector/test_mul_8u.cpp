// Unsigned 8-bit products with scale factor, of two vectors and of a vector by a constant, at every level.
#include <gtest/gtest.h>

#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using namespace multest;

// The exact product is scaled and limited to 0..255 before the cast, so the cast drops no bits. 3
// * 5 at scale factor 2 is 3.75 and gives 4; 16 * 16 at 0 is 256 and gives 255.
uint8_t Ref8(int a, int b, int sf) { return static_cast<uint8_t>(RefScale(int64_t{a} * b, sf, 0, 255)); }

// Returns n bytes, about half from the edge table and half arbitrary. Both branches draw once
// after the deciding bit, so each element takes two draws whatever its value.
std::vector<uint8_t> Bytes(Rng& rng, int n) {
  // Several entries matter as pairs: 15 * 17 = 255 just fits while 16 * 16 = 256 saturates, and
  // 181 * 181 = 32761 lies just below 2^15, the halfway point at scale factor 16. The 16 entries
  // match the % 16 below.
  const uint8_t edge[] = {0, 1, 2, 3, 5, 127, 128, 181, 200, 255, 254, 16, 15, 17, 6, 10};
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = (rng.U32() & 1) ? edge[rng.U32() % 16] : static_cast<uint8_t>(rng.U32());
  return v;
}

class Mul8u : public LevelTest {};

TEST_P(Mul8u, EveryScaleFactorClassMatchesTheExactRule) {
  Rng rng(21);
  // The largest product, 255 * 255 = 65025, is 0.99 at 16 and gives 1, but 0.496 at 17 and gives
  // 0. On the other side, 1 becomes 128 at -7 and still fits, while at -8 any nonzero product
  // saturates.
  for (int sf : ScaleFactors(16, -7)) {
    for (int len : {1, 3, 4, 7, 30, 31, 46, 47, 48, 64, 100}) {
      const std::vector<uint8_t> a = Bytes(rng, len), b = Bytes(rng, len);
      Arr<uint8_t> d(len, len % 16);
      ASSERT_EQ(tulsMul_8u_Sfs(a.data(), b.data(), d.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i)
        ASSERT_EQ(d[i], Ref8(a[i], b[i], sf)) << "sf " << sf << " " << int(a[i]) << "*" << int(b[i]);
      EXPECT_TRUE(d.GuardsIntact());
      Arr<uint8_t> sd(len, 3);
      // The in-place form takes its second factor from the destination, so b is copied there first
      // and a is the source.
      for (int i = 0; i < len; ++i) sd[i] = b[i];
      ASSERT_EQ(tulsMul_8u_ISfs(a.data(), sd.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(sd[i], d[i]);
      EXPECT_TRUE(sd.GuardsIntact());
    }
  }
}

// Every pair of bytes at the scale factors where rounding and saturation meet.
TEST_P(Mul8u, AllProductsAtTheBoundaryScaleFactors) {
  std::vector<uint8_t> a(256 * 256), b(256 * 256), d(256 * 256);
  // The low byte of i becomes a and the high byte becomes b, so the 65536 indices cover each
  // ordered pair once.
  for (int i = 0; i < 256 * 256; ++i) a[i] = static_cast<uint8_t>(i & 255), b[i] = static_cast<uint8_t>(i >> 8);
  for (int sf : {0, 1, 2, 3, 8, 15, 16, 17, -1, -7, -8}) {
    ASSERT_EQ(tulsMul_8u_Sfs(a.data(), b.data(), d.data(), 65536, sf), tulStsNoErr);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(d[i], Ref8(a[i], b[i], sf)) << int(a[i]) << "*" << int(b[i]) << " " << sf;
  }
}

// Rounding, saturation and zero by hand: 10/4 = 2.5 goes to the even 2, 127 * 2 = 254 fits while
// 128 * 2 = 256 gives 255, and 65025 / 512 = 127.002 gives 127. A zero product stays 0 even at
// INT32_MIN, where any other saturates.
TEST_P(Mul8u, WorkedExamples) {
  struct Case {
    uint8_t a, b;
    int sf;
    uint8_t r;
  } cases[] = {{3, 1, 1, 2},     {5, 1, 1, 2},     {255, 255, 1, 255}, {2, 1, 2, 0},   {6, 1, 2, 2},
               {10, 1, 2, 2},    {3, 5, 2, 4},     {16, 16, 0, 255},   {15, 17, 0, 255}, {0, 200, 0, 0},
               {128, 1, -1, 255}, {127, 1, -1, 254}, {1, 1, -7, 128},   {2, 1, -7, 255}, {1, 1, -8, 255},
               {0, 255, -8, 0},  {255, 0, INT32_MIN, 0}, {1, 1, INT32_MIN, 255}, {255, 255, 8, 254},
               {255, 255, 9, 127}, {255, 255, 16, 1}, {181, 181, 16, 0}, {255, 255, 17, 0}, {255, 255, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int len : {1, 50}) {
      // 77 is not the expected result of any case, so an element that was left unwritten fails the
      // comparison.
      std::vector<uint8_t> a(len, c.a), b(len, c.b), d(len, 77);
      ASSERT_EQ(tulsMul_8u_Sfs(a.data(), b.data(), d.data(), len, c.sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_EQ(d[i], c.r) << int(c.a) << "*" << int(c.b) << " sf " << c.sf;
    }
  }
}

TEST_P(Mul8u, DestinationOffsetsAndAliasing) {
  Rng rng(22);
  for (int sf : {0, 1, 4, -3, -9}) {
    for (int len : {30, 31, 47, 80}) {
      const std::vector<uint8_t> a = Bytes(rng, len), b = Bytes(rng, len);
      for (size_t off = 0; off < 16; ++off) {
        // Since 5 and 16 share no factor, the source passes through all 16 offsets as off does.
        // The two offsets differ by 4 * off + 3, which is odd, so source and destination never
        // share an alignment within 16 bytes.
        Arr<uint8_t> d(len, off), s1(len, (off * 5 + 3) % 16);
        for (int i = 0; i < len; ++i) s1[i] = a[i];
        ASSERT_EQ(tulsMul_8u_Sfs(s1.data(), b.data(), d.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) ASSERT_EQ(d[i], Ref8(a[i], b[i], sf));
      }
      std::vector<uint8_t> x = a;
      ASSERT_EQ(tulsMul_8u_Sfs(x.data(), b.data(), x.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(x[i], Ref8(a[i], b[i], sf));
      // x is refilled because the previous call replaced its contents; now the destination is the
      // second source instead of the first.
      x = b;
      ASSERT_EQ(tulsMul_8u_Sfs(a.data(), x.data(), x.data(), len, sf), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(x[i], Ref8(a[i], b[i], sf));
    }
  }
}

// The pointer check comes before the length check, and both come before the scale factor and the
// constant can select a result. A length of 0 is therefore an error even where the constant 0
// would make the answer trivial.
TEST_P(Mul8u, ErrorsComeFirstAndWriteNothing) {
  uint8_t a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
  EXPECT_EQ(tulsMul_8u_Sfs(nullptr, a, d, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_8u_Sfs(a, nullptr, d, 4, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_8u_Sfs(a, a, d, 0, 100), tulStsSizeErr);
  EXPECT_EQ(tulsMul_8u_ISfs(a, nullptr, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMul_8u_ISfs(a, d, -7, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_8u_Sfs(nullptr, 0, d, 4, 0), tulStsNullPtrErr);  // the pointer before the constant
  EXPECT_EQ(tulsMulC_8u_Sfs(a, 0, d, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsMulC_8u_ISfs(0, nullptr, 4, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsMulC_8u_ISfs(1, d, 0, 0), tulStsSizeErr);
  for (uint8_t v : d) EXPECT_EQ(v, 9);
}

TEST_P(Mul8u, ConstantEveryClassMatchesTheExactRule) {
  Rng rng(23);
  for (int sf : ScaleFactors(16, -7)) {
    // Zero is left out here and has its own checks in ConstantShortCuts. The value 1 is included,
    // so at scale factors other than 0 it has to be scaled like the rest.
    for (int val : {1, 2, 3, 128, 200, 255}) {
      for (int len : {1, 3, 4, 5, 7, 30, 31, 46, 47, 70}) {
        const std::vector<uint8_t> a = Bytes(rng, len);
        Arr<uint8_t> d(len, len % 16), sd(len, 5);
        for (int i = 0; i < len; ++i) sd[i] = a[i];
        ASSERT_EQ(tulsMulC_8u_Sfs(a.data(), static_cast<uint8_t>(val), d.data(), len, sf), tulStsNoErr);
        ASSERT_EQ(tulsMulC_8u_ISfs(static_cast<uint8_t>(val), sd.data(), len, sf), tulStsNoErr);
        Arr<uint8_t> x(len, 16 - len % 16);  // the out-of-place form with dst equal to src
        for (int i = 0; i < len; ++i) x[i] = a[i];
        ASSERT_EQ(tulsMulC_8u_Sfs(x.data(), static_cast<uint8_t>(val), x.data(), len, sf), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(d[i], Ref8(a[i], val, sf)) << int(a[i]) << "*" << val << " sf " << sf;
          ASSERT_EQ(sd[i], d[i]);
          ASSERT_EQ(x[i], d[i]);
        }
        EXPECT_TRUE(d.GuardsIntact());
        EXPECT_TRUE(sd.GuardsIntact());
      }
    }
  }
}

TEST_P(Mul8u, ConstantShortCuts) {
  const std::vector<uint8_t> src = {0, 1, 3, 5, 127, 128, 255, 200, 9};
  const int len = static_cast<int>(src.size());
  // A zero constant gives zeros at any scale factor, including -100, where nonzero products would
  // saturate.
  for (int sf : {-100, 0, 5, 100}) {
    // d starts with nines and sd with the source, so both calls have to store their zeros to pass.
    std::vector<uint8_t> d(len, 9), sd = src;
    EXPECT_EQ(tulsMulC_8u_Sfs(src.data(), 0, d.data(), len, sf), tulStsNoErr);
    EXPECT_EQ(tulsMulC_8u_ISfs(0, sd.data(), len, sf), tulStsNoErr);
    EXPECT_EQ(d, std::vector<uint8_t>(len, 0));
    EXPECT_EQ(sd, std::vector<uint8_t>(len, 0));
  }
  std::vector<uint8_t> d(len, 9), sd = src;
  EXPECT_EQ(tulsMulC_8u_Sfs(src.data(), 1, d.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(d, src);
  EXPECT_EQ(tulsMulC_8u_ISfs(1, sd.data(), len, 0), tulStsNoErr);
  EXPECT_EQ(sd, src);
  EXPECT_EQ(tulsMulC_8u_Sfs(src.data(), 1, d.data(), len, 1), tulStsNoErr);  // no short-cut at scale factor 1
  // Half of each source byte, ties to even: 1 gives 0, 3 gives 2, 5 gives 2, 127 (63.5) gives 64,
  // 255 (127.5) gives 128 and 9 (4.5) gives 4. A plain copy or a truncating shift would differ.
  EXPECT_EQ(d, (std::vector<uint8_t>{0, 0, 2, 2, 64, 64, 128, 100, 4}));
  EXPECT_EQ(tulsMulC_8u_Sfs(src.data(), 3, d.data(), len, -8), tulStsNoErr);
  // At -8 the smallest nonzero source already gives 1 * 3 * 256 = 768, so everything but the 0
  // saturates.
  EXPECT_EQ(d, (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

QUILLON_AT_EVERY_LEVEL(Mul8u);

}  // namespace
}  // namespace quillon::test
