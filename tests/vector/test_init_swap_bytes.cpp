// SwapBytes: byte-reversed elements for every length around the kernel thresholds and every alignment, in place and
// out of place, the 24-bit forms' block loop, and the argument checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/sweep.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// An element width w and its two forms, on byte pointers.
struct SwapForm {
  const char* name;
  size_t width;
  StatusCode (*out)(const uint8_t*, uint8_t*, int);
  StatusCode (*in)(uint8_t*, int);
};

const SwapForm kForms[] = {
    {"16u", 2,
     [](const uint8_t* s, uint8_t* d, int n) {
       return tulsSwapBytes_16u(reinterpret_cast<const uint16_t*>(s), reinterpret_cast<uint16_t*>(d), n);
     },
     [](uint8_t* p, int n) { return tulsSwapBytes_16u_I(reinterpret_cast<uint16_t*>(p), n); }},
    {"32u", 4,
     [](const uint8_t* s, uint8_t* d, int n) {
       return tulsSwapBytes_32u(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), n);
     },
     [](uint8_t* p, int n) { return tulsSwapBytes_32u_I(reinterpret_cast<uint32_t*>(p), n); }},
    {"64u", 8,
     [](const uint8_t* s, uint8_t* d, int n) {
       return tulsSwapBytes_64u(reinterpret_cast<const uint64_t*>(s), reinterpret_cast<uint64_t*>(d), n);
     },
     [](uint8_t* p, int n) { return tulsSwapBytes_64u_I(reinterpret_cast<uint64_t*>(p), n); }},
    {"24u", 3, [](const uint8_t* s, uint8_t* d, int n) { return tulsSwapBytes_24u(s, d, n); },
     [](uint8_t* p, int n) { return tulsSwapBytes_24u_I(p, n); }},
};

// The bytes of every w-byte element of `in` reversed (for 3-byte elements: first and last exchanged).
std::vector<uint8_t> Reference(const uint8_t* in, size_t len, size_t w) {
  std::vector<uint8_t> out(len * w);
  for (size_t e = 0; e < len; ++e) {
    for (size_t b = 0; b < w; ++b) out[e * w + b] = in[e * w + (w - 1 - b)];
  }
  return out;
}

// Swaps the first `len` elements between reused windows: out of place, then in place on the source, then out of
// place with the destination equal to the source (which swaps them back).
::testing::AssertionResult SwapsPrefix(const SwapForm& f, ByteWindow& src, ByteWindow& dst, size_t len,
                                       const std::vector<uint8_t>& expected) {
  const size_t bytes = len * f.width;
  StatusCode st = f.out(src.data(), dst.data(), static_cast<int>(len));
  ::testing::AssertionResult r = st == tulStsNoErr ? dst.HoldsPrefix(expected.data(), bytes)
                                                   : ::testing::AssertionFailure() << "status " << st;
  if (r) r = src.HoldsPrefix(src.initialData(), 0);
  if (r) {
    st = f.in(src.data(), static_cast<int>(len));
    r = st == tulStsNoErr ? src.HoldsPrefix(expected.data(), bytes) : ::testing::AssertionFailure() << "status " << st;
  }
  if (r) {
    st = f.out(src.data(), src.data(), static_cast<int>(len));
    r = st == tulStsNoErr ? src.HoldsPrefix(src.initialData(), bytes)
                          : ::testing::AssertionFailure() << "status " << st;
  }
  dst.RestorePrefix(bytes);
  src.RestorePrefix(bytes);
  return r;
}

::testing::AssertionResult SwapsExactly(const SwapForm& f, size_t len, size_t srcMis, size_t dstMis) {
  ByteWindow src(len * f.width, srcMis, 21), dst(len * f.width, dstMis, 22);
  ::testing::AssertionResult r = SwapsPrefix(f, src, dst, len, Reference(src.data(), len, f.width));
  if (!r) r << " (" << f.name << ", " << len << " elements, source at " << srcMis << ", destination at " << dstMis << ")";
  return r;
}

class SwapBytes : public LevelTest {};

TEST_P(SwapBytes, ChecksComeBeforeAnyWrite) {
  for (const SwapForm& f : kForms) {
    SCOPED_TRACE(f.name);
    ByteWindow a(64, 0), b(64, 0);
    for (int len : {3, 0, -1, INT_MIN}) {
      EXPECT_EQ(f.out(nullptr, b.data(), len), tulStsNullPtrErr);
      EXPECT_EQ(f.out(a.data(), nullptr, len), tulStsNullPtrErr);
      EXPECT_EQ(f.in(nullptr, len), tulStsNullPtrErr);
    }
    for (int len : {0, -1, INT_MIN}) {
      EXPECT_EQ(f.out(a.data(), b.data(), len), tulStsSizeErr);
      EXPECT_EQ(f.in(b.data(), len), tulStsSizeErr);
    }
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(b.data()[i], b.initial(static_cast<std::ptrdiff_t>(i)));
  }
}

TEST_P(SwapBytes, LengthsAcrossTheThresholdsAtEveryAlignment) {
  // Element lengths 1..100 cover the vector thresholds (24/40 16u, 12/20 32u, 10 64u elements) and the leftovers
  // of 16, 32 and 48 bytes after the blocks; the 24u block loop starts at 16 elements.
  // The light sweep keeps the lengths around each threshold and leftover.
  std::vector<size_t> lengths;
  for (int n : SweepValues(1, 100, 4, 7, {9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 21, 23, 24, 25, 39, 40, 41, 47, 48, 49}))
    lengths.push_back(static_cast<size_t>(n));
  for (size_t n : {127u, 128u, 129u, 255u, 256u, 1000u, 1001u}) lengths.push_back(n);
  // Every address mod 32 for both arrays: odd, 2 mod 4, 8 mod 16 and every head of the 32-byte l9 16u kernel (the
  // light sweep keeps the small offsets and those around 8, 16 and 32).
  const std::vector<int> offsets = SweepOffsets(32);
  for (const SwapForm& f : kForms) {
    for (const size_t srcMis : offsets) {
      ByteWindow src(1001 * f.width, srcMis, 21);
      const std::vector<uint8_t> expected = Reference(src.data(), 1001, f.width);
      for (const size_t dstMis : offsets) {
        ByteWindow dst(1001 * f.width, dstMis, 22);
        for (size_t len : lengths) {
          ASSERT_TRUE(SwapsPrefix(f, src, dst, len, expected))
              << f.name << ", " << len << " elements, source at " << srcMis << ", destination at " << dstMis;
        }
      }
    }
  }
}

TEST_P(SwapBytes, AroundTheStreamingThresholds) {
  // m7 streams out of place from 16,385 blocks of 32 bytes with both arrays aligned; the 24u kernels from
  // 524,289 bytes (174,763 elements).
  ASSERT_TRUE(SwapsExactly(kForms[2], 65539, 0, 0));
  ASSERT_TRUE(SwapsExactly(kForms[2], 65540, 0, 0));
  ASSERT_TRUE(SwapsExactly(kForms[0], 262160, 0, 0));
  ASSERT_TRUE(SwapsExactly(kForms[1], 131081, 16, 0));
  ASSERT_TRUE(SwapsExactly(kForms[3], 174762, 0, 0));
  ASSERT_TRUE(SwapsExactly(kForms[3], 174763, 0, 0));
  ASSERT_TRUE(SwapsExactly(kForms[3], 174763, 0, 3));
}

TEST_P(SwapBytes, WorkedExamples) {
  const uint32_t in[2] = {1, 2};
  uint32_t out[2];
  ASSERT_EQ(tulsSwapBytes_32u(in, out, 2), tulStsNoErr);
  EXPECT_EQ(out[0], 16777216u);
  EXPECT_EQ(out[1], 33554432u);
  uint8_t b24[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(tulsSwapBytes_24u_I(b24, 1), tulStsNoErr);
  EXPECT_TRUE(b24[0] == 0x33 && b24[1] == 0x22 && b24[2] == 0x11 && b24[3] == 0x44);
  uint64_t v[3] = {0, 0x1122334455667788ull, 0};
  ASSERT_EQ(tulsSwapBytes_64u_I_Idx(v, 1, 1), tulStsNoErr);
  EXPECT_EQ(v[1], 0x8877665544332211ull);
  EXPECT_TRUE(v[0] == 0 && v[2] == 0);
  uint8_t s24[7] = {0, 1, 2, 3, 4, 5, 6}, d24[6] = {};
  ASSERT_EQ(tulsSwapBytes_24u_Idx(s24, 1, d24, 0, 2), tulStsNoErr);  // byte index
  EXPECT_EQ(std::vector<uint8_t>(d24, d24 + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

QUILLON_AT_EVERY_LEVEL(SwapBytes);

}  // namespace
}  // namespace quillon::test
