// The aligned allocator, through the dispatchers at every level.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/alloc.h"
#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

void ExpectWellFormed(void* block, size_t bytes) {
  ASSERT_NE(block, nullptr);
  const uintptr_t b = reinterpret_cast<uintptr_t>(block);
  EXPECT_EQ(b % 64, 0u);
  uintptr_t raw;
  std::memcpy(&raw, static_cast<char*>(block) - 8, sizeof raw);
  EXPECT_GE(b - raw, 8u);
  EXPECT_LE(b - raw, 71u);
  std::memset(block, 0xA5, bytes);  // every requested byte is usable (the sanitizer build checks)
}

class Allocator : public LevelTest {};

TEST_P(Allocator, TypedBlocksAreAlignedAndUsable) {
  for (int n : {1, 2, 3, 15, 16, 17, 1000, 4097}) {
    int32_t* s = tulsMalloc_32s(n);
    float* f = tulsMalloc_32f(n);
    Complex32s* sc = tulsMalloc_32sc(n);
    Complex32f* fc = tulsMalloc_32fc(n);
    ExpectWellFormed(s, 4u * n);
    ExpectWellFormed(f, 4u * n);
    ExpectWellFormed(sc, 8u * n);
    ExpectWellFormed(fc, 8u * n);
    tulsFree(s);
    tulsFree(f);
    tulsFree(sc);
    tulsFree(fc);
  }
}

TEST_P(Allocator, CountsBelowOneGiveNoBlock) {
  for (int n : {0, -1, INT32_MIN}) {
    EXPECT_EQ(tulsMalloc_32s(n), nullptr);
    EXPECT_EQ(tulsMalloc_32f(n), nullptr);
    EXPECT_EQ(tulsMalloc_32sc(n), nullptr);
    EXPECT_EQ(tulsMalloc_32fc(n), nullptr);
  }
  tulsFree(nullptr);
}

TEST_P(Allocator, ByteCountsAbove2GiBGiveNoBlock) {
  EXPECT_EQ(tulsMalloc_32f(536870912), nullptr);
  EXPECT_EQ(tulsMalloc_32s(536870912), nullptr);
  EXPECT_EQ(tulsMalloc_32fc(268435456), nullptr);
  EXPECT_EQ(tulsMalloc_32sc(268435456), nullptr);
  EXPECT_EQ(tulsMalloc_32f(INT32_MAX), nullptr);
}

TEST_P(Allocator, IndexFormsPassThrough) {
  float* f = tulsMalloc_32f_Idx(10);
  ExpectWellFormed(f, 40);
  tulsFree_Idx(f);
  EXPECT_EQ(tulsMalloc_32fc_Idx(0), nullptr);
}

QUILLON_AT_EVERY_LEVEL(Allocator);

TEST(AllocatorCore, LargestAcceptedCountAsksForItsBytes) {
  // 536,870,911 floats are 2,147,483,644 bytes: accepted (the heap may still refuse).
  void* p = frame::ownMallocElements(536870911, 4);
  if (p) {
    static_cast<char*>(p)[2147483643] = 1;
    frame::ownFree(p);
  }
  EXPECT_EQ(frame::ownMallocElements(536870912, 4), nullptr);
  EXPECT_EQ(frame::ownMalloc(0), nullptr);
  EXPECT_EQ(frame::ownMalloc(-5), nullptr);
}

TEST(AllocatorCore, AlignPtr) {
  EXPECT_EQ(frame::ownAlignPtr(reinterpret_cast<void*>(0x1001), 16), reinterpret_cast<void*>(0x1010));
  EXPECT_EQ(frame::ownAlignPtr(reinterpret_cast<void*>(0x1000), 16), reinterpret_cast<void*>(0x1000));
  EXPECT_EQ(frame::ownAlignPtr(reinterpret_cast<void*>(0x103F), 64), reinterpret_cast<void*>(0x1040));
  EXPECT_EQ(frame::ownAlignPtr(reinterpret_cast<void*>(0x1041), 1), reinterpret_cast<void*>(0x1041));
}

}  // namespace
}  // namespace quillon::test
