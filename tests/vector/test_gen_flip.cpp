// Reversal of element order, out of place and in place, at every level.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_gen_support.h"

namespace quillon::test {
namespace {

using gen::Guarded;
using gen::TestNoise;

// One element size: the out-of-place and in-place forms as byte-pointer calls.
struct FlipForm {
  const char* name;
  // Bytes per element. The tests size buffers as len times this, and Reversed uses it as its
  // stride.
  std::size_t size;
  // The length counts elements, not bytes. Untyped pointers let one table hold every element type,
  // and each lambda captures nothing, so it converts to a plain function pointer.
  StatusCode (*copy)(const void* src, void* dst, int len);
  StatusCode (*inplace)(void* p, int len);
};

const FlipForm kForms[] = {
    {"8u", 1,
     [](const void* s, void* d, int n) { return tulsFlip_8u(static_cast<const uint8_t*>(s), static_cast<uint8_t*>(d), n); },
     [](void* p, int n) { return tulsFlip_8u_I(static_cast<uint8_t*>(p), n); }},
    {"16u", 2,
     [](const void* s, void* d, int n) { return tulsFlip_16u(static_cast<const uint16_t*>(s), static_cast<uint16_t*>(d), n); },
     [](void* p, int n) { return tulsFlip_16u_I(static_cast<uint16_t*>(p), n); }},
    {"32f", 4,
     [](const void* s, void* d, int n) { return tulsFlip_32f(static_cast<const float*>(s), static_cast<float*>(d), n); },
     [](void* p, int n) { return tulsFlip_32f_I(static_cast<float*>(p), n); }},
    {"32fc", 8,
     [](const void* s, void* d, int n) {
       return tulsFlip_32fc(static_cast<const Complex32f*>(s), static_cast<Complex32f*>(d), n);
     },
     [](void* p, int n) { return tulsFlip_32fc_I(static_cast<Complex32f*>(p), n); }},
};

// The callers derive the seed from the length and offset alone, so each case asks for its own
// seed. One byte is kept per Next() call, from bits 32 to 39.
void FillNoise(Guarded& g, uint64_t seed) {
  TestNoise noise(seed);
  for (std::size_t i = 0; i < g.size(); ++i) g.data()[i] = static_cast<uint8_t>(noise.Next() >> 32);
}

// Element k of `out` equals element len - 1 - k of `in`, byte for byte.
::testing::AssertionResult Reversed(const uint8_t* in, const uint8_t* out, std::size_t len, std::size_t size) {
  // `in` must be a snapshot or a separate buffer: after an in-place flip the original order exists
  // nowhere else. The scan stops at the first wrong element.
  for (std::size_t k = 0; k < len; ++k) {
    // With len 3 and size 4, k = 0 compares output bytes 0-3 with input bytes 8-11. Comparing
    // bytes rather than floats keeps NaN and signed zero patterns distinct.
    if (std::memcmp(out + k * size, in + (len - 1 - k) * size, size) != 0) {
      return ::testing::AssertionFailure() << "element " << k << " of " << len;
    }
  }
  return ::testing::AssertionSuccess();
}

class Flip : public LevelTest {};

TEST_P(Flip, OutOfPlaceShortLengthsAtEveryAlignment) {
  for (const FlipForm& f : kForms) {
    for (int len = 1; len <= 40; ++len) {
      for (std::size_t sOff : {0, 1, 4, 8, 12, 17}) {
        // Source and destination offsets vary independently, so the two pointers are also tried
        // with different misalignments relative to each other.
        for (std::size_t dOff : {0, 2, 4, 16, 20, 33}) {
          Guarded src(len * f.size, sOff), dst(len * f.size, dOff);
          FillNoise(src, len * 131 + sOff);
          // The expected values come from this copy, so a flip that wrote into its source could
          // not alter the reference it is checked against.
          const std::vector<uint8_t> before(src.data(), src.data() + src.size());
          ASSERT_EQ(f.copy(src.data(), dst.data(), len), tulStsNoErr);
          ASSERT_TRUE(Reversed(before.data(), dst.data(), len, f.size))
              << f.name << " len " << len << " offsets " << sOff << "/" << dOff;
          ASSERT_EQ(std::memcmp(before.data(), src.data(), src.size()), 0) << f.name << ": source changed";
          ASSERT_TRUE(dst.GuardsIntact()) << f.name << " len " << len;
          ASSERT_TRUE(src.GuardsIntact());
        }
      }
    }
  }
}

TEST_P(Flip, InPlaceShortLengthsAtEveryAlignment) {
  for (const FlipForm& f : kForms) {
    for (int len = 1; len <= 40; ++len) {
      for (std::size_t off : {0, 1, 2, 4, 8, 12, 16, 28, 35}) {
        Guarded buf(len * f.size, off);
        FillNoise(buf, len * 7 + off);
        // The call below overwrites its only input, so the check needs the original order saved
        // here.
        const std::vector<uint8_t> before(buf.data(), buf.data() + buf.size());
        ASSERT_EQ(f.inplace(buf.data(), len), tulStsNoErr);
        ASSERT_TRUE(Reversed(before.data(), buf.data(), len, f.size)) << f.name << " len " << len << " offset " << off;
        ASSERT_TRUE(buf.GuardsIntact()) << f.name << " len " << len;
        // The out-of-place form given one array twice is the in-place operation: it reverses back.
        ASSERT_EQ(f.copy(buf.data(), buf.data(), len), tulStsNoErr);
        // Reversal is its own inverse: element k went to len - 1 - k, and the second pass must
        // bring it back to k, giving the saved bytes.
        ASSERT_EQ(std::memcmp(before.data(), buf.data(), buf.size()), 0) << f.name << " len " << len;
      }
    }
  }
}

TEST_P(Flip, LongVectorsAtSeveralAlignments) {
  // Lengths around the thresholds of every element size, and a long odd one.
  const int lengths[] = {47, 48, 135, 136, 255, 256, 257, 1000, 100003};
  for (const FlipForm& f : kForms) {
    for (int len : lengths) {
      for (std::size_t off : {0, 3, 4, 8, 24}) {
        // The destination offset is derived so that it mostly differs from the source's: 0, 3, 4,
        // 8 and 24 give 0, 15, 20, 40 and 56.
        Guarded src(len * f.size, off), dst(len * f.size, (off * 5) % 64);
        FillNoise(src, len + off);
        ASSERT_EQ(f.copy(src.data(), dst.data(), len), tulStsNoErr);
        ASSERT_TRUE(Reversed(src.data(), dst.data(), len, f.size)) << f.name << " len " << len << " offset " << off;
        ASSERT_TRUE(dst.GuardsIntact());
        // Flipping the result again must recreate the source, so the long in-place path is checked
        // without another reference buffer.
        ASSERT_EQ(f.inplace(dst.data(), len), tulStsNoErr);
        ASSERT_EQ(std::memcmp(src.data(), dst.data(), dst.size()), 0) << f.name << " len " << len << " in place";
        ASSERT_TRUE(dst.GuardsIntact());
      }
    }
  }
}

TEST_P(Flip, StatusesAndCheckOrder) {
  for (const FlipForm& f : kForms) {
    // Both buffers hold 16 elements and serve every call below, so the Untouched checks at the end
    // cover all the rejected calls together.
    Guarded a(16 * f.size, 0), b(16 * f.size, 0);
    // One array passed twice goes to the in-place checks.
    EXPECT_EQ(f.copy(nullptr, nullptr, 5), tulStsNullPtrErr) << f.name;
    EXPECT_EQ(f.copy(nullptr, nullptr, 0), tulStsNullPtrErr) << f.name;
    EXPECT_EQ(f.copy(a.data(), a.data(), 0), tulStsSizeErr) << f.name;
    // The pointer test comes before the length test.
    EXPECT_EQ(f.copy(a.data(), nullptr, 0), tulStsNullPtrErr) << f.name;
    // Pointer and length are both bad here; the null pointer must be the one reported.
    EXPECT_EQ(f.copy(nullptr, b.data(), -3), tulStsNullPtrErr) << f.name;
    EXPECT_EQ(f.copy(a.data(), b.data(), -1), tulStsSizeErr) << f.name;
    // INT32_MIN has no positive counterpart in an int, so a length test that relied on negation
    // would go wrong on it.
    EXPECT_EQ(f.copy(a.data(), b.data(), INT32_MIN), tulStsSizeErr) << f.name;
    EXPECT_EQ(f.inplace(nullptr, 4), tulStsNullPtrErr) << f.name;
    EXPECT_EQ(f.inplace(nullptr, -4), tulStsNullPtrErr) << f.name;
    EXPECT_EQ(f.inplace(b.data(), 0), tulStsSizeErr) << f.name;
    EXPECT_TRUE(a.Untouched()) << f.name;
    EXPECT_TRUE(b.Untouched()) << f.name;
  }
}

TEST_P(Flip, FloatBitPatternsSurviveWhateverTheControlRegister) {
  const uint32_t bits[] = {0x7FA00001u /* signalling NaN */, 0xFFC12345u /* quiet NaN with payload */,
                           0x80000000u /* -0 */,             0x00000001u /* smallest denormal */,
                           0x807FFFFFu /* negative denormal */, 0x7F800000u, 0x3F800000u};
  // There are seven words, an odd count, so the middle one, the smallest denormal, must come back
  // in its own place.
  const int n = sizeof bits / sizeof bits[0];
  const unsigned csr = _mm_getcsr();
  // The OR leaves the rounding mode and exception masks as they were. In this mode SSE arithmetic
  // on a denormal gives zero, while a plain move keeps the bits. The checks from here to the
  // restore use EXPECT, since a failing ASSERT would return early and leave the mode set for later
  // tests.
  _mm_setcsr(csr | 0x8040u);  // flush to zero and denormals are zero
  std::vector<uint32_t> in(bits, bits + n), out(n);
  EXPECT_EQ(tulsFlip_32f(reinterpret_cast<const float*>(in.data()), reinterpret_cast<float*>(out.data()), n),
            tulStsNoErr);
  // The words are compared as integers: as floats a NaN would not equal itself, and -0 would equal
  // +0.
  for (int k = 0; k < n; ++k) EXPECT_EQ(out[k], bits[n - 1 - k]) << k;
  // Complex elements built from the same words: pairs move as units.
  std::vector<uint32_t> c(2 * 6);
  // Twelve words are drawn from seven, so the list wraps at k = 7 and the six pairs all differ. A
  // pair put in the wrong place therefore shows.
  for (int k = 0; k < 12; ++k) c[k] = bits[k % n];
  const std::vector<uint32_t> c0 = c;
  EXPECT_EQ(tulsFlip_32fc_I(reinterpret_cast<Complex32f*>(c.data()), 6), tulStsNoErr);
  // Element 0 must receive words 10 and 11 in that order, which are bits[3] and bits[4]. Reversing
  // all twelve words singly would swap the two halves of each element.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(c[2 * k], c0[2 * (5 - k)]);
    EXPECT_EQ(c[2 * k + 1], c0[2 * (5 - k) + 1]);
  }
  // The control register belongs to the thread, so the saved value goes back before other tests
  // run on it.
  _mm_setcsr(csr);
}

// All six parts have different values, so a flip of single floats, giving 6, 5, 4 and so on, fails
// at the first check.
TEST_P(Flip, ComplexPartsKeepTheirOrder) {
  const Complex32f in[3] = {{1, 2}, {3, 4}, {5, 6}};
  Complex32f out[3] = {};
  ASSERT_EQ(tulsFlip_32fc(in, out, 3), tulStsNoErr);
  EXPECT_EQ(out[0].re, 5);
  EXPECT_EQ(out[0].im, 6);
  EXPECT_EQ(out[1].re, 3);
  EXPECT_EQ(out[1].im, 4);
  EXPECT_EQ(out[2].re, 1);
  EXPECT_EQ(out[2].im, 2);
  // Length 3 in place: the middle element stays, the outer ones are exchanged.
  uint16_t w[3] = {10, 20, 30};
  ASSERT_EQ(tulsFlip_16u_I(w, 3), tulStsNoErr);
  EXPECT_EQ(w[0], 30);
  EXPECT_EQ(w[1], 20);
  EXPECT_EQ(w[2], 10);
}

QUILLON_AT_EVERY_LEVEL(Flip);

}  // namespace
}  // namespace quillon::test
