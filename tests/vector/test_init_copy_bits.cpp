// Copy_1u: every pair of bit offsets and every length to 200 against a bit-by-bit definition, with the source
// ending at an unreadable page (no byte after the last bit is read) and guard bytes around the destination.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

inline int Bit(const uint8_t* p, int64_t q) { return (p[q / 8] >> (7 - q % 8)) & 1; }
inline void SetBit(uint8_t* p, int64_t q, int v) {
  const uint8_t m = static_cast<uint8_t>(0x80 >> (q % 8));
  p[q / 8] = static_cast<uint8_t>(v ? (p[q / 8] | m) : (p[q / 8] & ~m));
}

// Two pages, the second unreadable: a source placed to end at the first page's last byte cannot be over-read.
class FencedPage {
 public:
  FencedPage() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (base_) mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~FencedPage() {
    if (base_) munmap(base_, 2 * page_);
  }
  // `bytes` bytes ending at the fence.
  uint8_t* Ending(size_t bytes) { return base_ + page_ - bytes; }
  bool ok() const { return base_ != nullptr; }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

class CopyBits : public LevelTest {};

TEST_P(CopyBits, EveryOffsetPairAndLengthTo200MatchesTheBitDefinition) {
  FencedPage fence;
  ASSERT_TRUE(fence.ok());
  uint32_t x = 99;
  for (int s = 0; s < 8; ++s) {
    for (int d = 0; d < 8; ++d) {
      for (int len = 1; len <= 200; ++len) {
        const size_t srcBytes = (s + len - 1) / 8 + 1, dstBytes = (d + len - 1) / 8 + 1;
        uint8_t* src = fence.Ending(srcBytes);
        for (size_t i = 0; i < srcBytes; ++i) src[i] = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        ByteWindow dst(dstBytes, static_cast<size_t>(len + 3 * d) % 32, static_cast<uint32_t>(len));
        std::vector<uint8_t> expected(dst.data(), dst.data() + dstBytes);
        for (int k = 0; k < len; ++k) SetBit(expected.data(), d + k, Bit(src, s + k));
        // Offsets of 8 and more select the same bits as their low three bits.
        const int so = s + 8 * (len % 3), dof = d + 8 * (len % 5);
        ASSERT_EQ(tulsCopy_1u(src, so, dst.data(), dof, len), tulStsNoErr);
        ASSERT_TRUE(dst.Holds(expected.data())) << "offsets " << s << ", " << d << ", length " << len;
      }
    }
  }
}

TEST_P(CopyBits, LongStringsAtEveryOffsetPair) {
  // Above 32 whole bytes the word-shift kernel aligns the destination to 8 bytes and moves 8-byte words.
  FencedPage fence;
  ASSERT_TRUE(fence.ok());
  for (int s = 0; s < 8; ++s) {
    for (int d = 0; d < 8; ++d) {
      for (int len : {257, 1000, 4099, 20000}) {
        const size_t srcBytes = (s + len - 1) / 8 + 1, dstBytes = (d + len - 1) / 8 + 1;
        uint8_t* src = fence.Ending(srcBytes);
        for (size_t i = 0; i < srcBytes; ++i) src[i] = static_cast<uint8_t>(i * 37 + s * 5 + len);
        for (size_t mis : {0u, 3u}) {
          ByteWindow dst(dstBytes, mis + d, 5);
          std::vector<uint8_t> expected(dst.data(), dst.data() + dstBytes);
          for (int k = 0; k < len; ++k) SetBit(expected.data(), d + k, Bit(src, s + k));
          ASSERT_EQ(tulsCopy_1u(src, s, dst.data(), d, len), tulStsNoErr);
          ASSERT_TRUE(dst.Holds(expected.data())) << "offsets " << s << ", " << d << ", length " << len;
        }
      }
    }
  }
}

TEST_P(CopyBits, WorkedExamples) {
  const uint8_t src[2] = {0xB4, 0x3C};
  uint8_t dst[3] = {0xFF, 0xFF, 0x5A};
  ASSERT_EQ(tulsCopy_1u(src, 2, dst, 5, 10), tulStsNoErr);
  EXPECT_EQ(dst[0], 0xFE);
  EXPECT_EQ(dst[1], 0x87);
  EXPECT_EQ(dst[2], 0x5A);
  const uint8_t one = 0x80;
  for (int offset : {7, 15}) {
    uint8_t b[2] = {0x00, 0x00};
    ASSERT_EQ(tulsCopy_1u(&one, 0, b, offset, 1), tulStsNoErr);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x00);
  }
  uint8_t idx[4] = {0, 0, 0, 0};
  const uint8_t ones[2] = {0x00, 0xFF};
  ASSERT_EQ(tulsCopy_1u_Idx(ones, 1, 0, idx, 2, 4, 4), tulStsNoErr);  // byte indices, then bit offsets
  EXPECT_EQ(idx[2], 0x0F);
  EXPECT_TRUE(idx[0] == 0 && idx[1] == 0 && idx[3] == 0);
}

TEST_P(CopyBits, ChecksComeBeforeAnyWrite) {
  uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
  EXPECT_EQ(tulsCopy_1u(nullptr, 0, dst, 0, 8), tulStsNullPtrErr);
  EXPECT_EQ(tulsCopy_1u(src, 0, nullptr, 0, 8), tulStsNullPtrErr);
  EXPECT_EQ(tulsCopy_1u(nullptr, -1, dst, 0, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsCopy_1u(src, 0, nullptr, -3, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsCopy_1u(src, 0, dst, 0, 0), tulStsSizeErr);
  EXPECT_EQ(tulsCopy_1u(src, 0, dst, 0, INT_MIN), tulStsSizeErr);
  EXPECT_EQ(tulsCopy_1u(src, -1, dst, 0, 8), tulStsSizeErr);
  EXPECT_EQ(tulsCopy_1u(src, 0, dst, INT_MIN, 8), tulStsSizeErr);
  for (uint8_t b : dst) EXPECT_EQ(b, 9);
}

QUILLON_AT_EVERY_LEVEL(CopyBits);

}  // namespace
}  // namespace quillon::test
