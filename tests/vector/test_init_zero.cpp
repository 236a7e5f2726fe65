// Zero: argument checks, exact ranges at every alignment and across the kernel thresholds, the streaming
// decisions, and byte counts beyond 2^31.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/fake_cpu.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using ZeroFn = StatusCode (*)(void*, int);

StatusCode Zero64fcAtLevel(void* p, int len) {
  static constexpr StatusCode (*kEntries[7])(Complex64f*, int) = {
      &mx::ownsZero_64fc, &m7::ownsZero_64fc, &u8::ownsZero_64fc, &n8::ownsZero_64fc,
      &y8::ownsZero_64fc, &e9::ownsZero_64fc, &l9::ownsZero_64fc};
  return kEntries[frame::CurrentLevel()](static_cast<Complex64f*>(p), len);
}

struct ZeroForm {
  const char* name;
  size_t size;
  ZeroFn call;
};

const ZeroForm kForms[] = {
    {"8u", 1, [](void* p, int n) { return tulsZero_8u(static_cast<uint8_t*>(p), n); }},
    {"16s", 2, [](void* p, int n) { return tulsZero_16s(static_cast<int16_t*>(p), n); }},
    {"32s", 4, [](void* p, int n) { return tulsZero_32s(static_cast<int32_t*>(p), n); }},
    {"32f", 4, [](void* p, int n) { return tulsZero_32f(static_cast<float*>(p), n); }},
    {"32sc", 8, [](void* p, int n) { return tulsZero_32sc(static_cast<Complex32s*>(p), n); }},
    {"32fc", 8, [](void* p, int n) { return tulsZero_32fc(static_cast<Complex32f*>(p), n); }},
    {"64fc (internal)", 16, &Zero64fcAtLevel},
};

::testing::AssertionResult ClearedExactly(const ByteWindow& w) {
  static const uint8_t kZero[1] = {0};
  if (!HoldsPattern(w.data(), w.size(), kZero, 1))
    return ::testing::AssertionFailure() << "not every byte of " << w.size() << " cleared";
  return w.GuardsIntact();
}

class Zero : public LevelTest {};

TEST_P(Zero, NullPointerComesBeforeLengthAndNothingIsWritten) {
  for (const ZeroForm& f : kForms) {
    SCOPED_TRACE(f.name);
    for (int len : {5, 1, 0, -1, INT_MIN}) EXPECT_EQ(f.call(nullptr, len), tulStsNullPtrErr);
    ByteWindow w(64, 3);
    for (int len : {0, -1, -100, INT_MIN}) EXPECT_EQ(f.call(w.data(), len), tulStsSizeErr);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(w.data()[i], w.initial(static_cast<std::ptrdiff_t>(i)));
    EXPECT_TRUE(w.GuardsIntact());
  }
}

TEST_P(Zero, ClearsExactlyTheRangeAtEveryAlignment) {
  for (const ZeroForm& f : kForms) {
    SCOPED_TRACE(f.name);
    // The byte form walks every byte count to 300; the wider forms (the same kernel) every count to 40 elements.
    const int maxLen = f.size == 1 ? 300 : 40;
    const std::vector<uint8_t> zeros(maxLen * f.size, 0);
    for (size_t misalign = 0; misalign < 32; ++misalign) {
      ByteWindow w(maxLen * f.size, misalign, static_cast<uint32_t>(misalign));
      for (int len = 1; len <= maxLen; ++len) {
        ASSERT_EQ(f.call(w.data(), len), tulStsNoErr);
        ASSERT_TRUE(w.HoldsPrefix(zeros.data(), len * f.size)) << "length " << len << ", address " << misalign;
        w.RestorePrefix(len * f.size);
      }
    }
  }
}

TEST_P(Zero, ClearsExactlyAroundTheKernelThresholds) {
  // 256, 512 and 32,768 bytes switch the e9/l9 block loops (up to 32,767 bytes in the entry itself); 524,288 and
  // 2,097,152 bytes are the streaming candidates.
  const std::vector<uint8_t> zeros(2097156, 0);
  for (size_t misalign : {0u, 4u, 13u, 32u}) {
    ByteWindow w(zeros.size(), misalign);
    for (size_t bytes : {255u, 256u, 257u, 511u, 512u, 513u, 1000u, 1024u, 4100u, 32767u, 32768u, 32769u, 524288u,
                         524289u, 2097152u, 2097153u, 2097156u}) {
      ASSERT_EQ(tulsZero_8u(w.data(), static_cast<int>(bytes)), tulStsNoErr);
      ASSERT_TRUE(w.HoldsPrefix(zeros.data(), bytes)) << bytes << " bytes at " << misalign;
      w.RestorePrefix(bytes);
    }
    ASSERT_EQ(tulsZero_32f(w.as<float>(), 524289), tulStsNoErr);
    EXPECT_TRUE(ClearedExactly(w));
  }
}

TEST_P(Zero, FloatsBecomePositiveZeroAndIndexFormsOffsetThePointer) {
  std::vector<float> v(12, -0.0f);
  ASSERT_EQ(tulsZero_32f_Idx(v.data(), 3, 5), tulStsNoErr);
  for (int i = 0; i < 12; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    EXPECT_EQ(bits, (i >= 3 && i < 8) ? 0u : 0x80000000u) << i;
  }
  std::vector<Complex32f> c(4, Complex32f{-0.0f, 1.0f});
  ASSERT_EQ(tulsZero_32fc(c.data(), 4), tulStsNoErr);
  for (const Complex32f& z : c) {
    EXPECT_FALSE(std::signbit(z.re));
    EXPECT_EQ(z.im, 0.0f);
  }
}

// The streaming decision is visible through the cache queries: m7, u8/n8 and y8 run the leaf-2 probe on every
// call above 524,288 bytes (after 16-byte alignment); e9 and l9 ask tulGetMaxCacheSizeB above 2,097,152 bytes; the
// generic level never asks. Streaming or not, the bytes are the same.
class ZeroStreaming : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    frame::ResetCacheSizeForTesting();
  }
  void TearDown() override {
    frame::ResetCacheSizeForTesting();
    LevelTest::TearDown();
  }
  // Leaf-2 questions asked by one Zero of `bytes` bytes at `misalign`.
  int ProbesFor(FakeCpu& cpu, size_t bytes, size_t misalign) {
    ByteWindow w(bytes, misalign);
    const int before = cpu.CpuidCalls(2);
    EXPECT_EQ(tulsZero_8u(w.data(), static_cast<int>(bytes)), tulStsNoErr);
    EXPECT_TRUE(ClearedExactly(w)) << bytes << " bytes at " << misalign;
    return cpu.CpuidCalls(2) - before;
  }
};

TEST_P(ZeroStreaming, AsksForTheCacheOnlyAboveTheThresholds) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x43);  // 512 KiB
  if (level() == 0) {
    EXPECT_EQ(ProbesFor(cpu, 3 << 20, 0), 0);
  } else if (level() <= 4) {
    EXPECT_EQ(ProbesFor(cpu, 524288, 0), 0);
    EXPECT_EQ(ProbesFor(cpu, 524289, 0), 1);        // streams: 524,289 >= 512 KiB
    EXPECT_EQ(ProbesFor(cpu, 524289, 0), 1);        // asked afresh, nothing kept
    EXPECT_EQ(ProbesFor(cpu, 524288 + 15, 1), 0);   // 15 head bytes leave 524,288
    EXPECT_EQ(ProbesFor(cpu, 524289 + 15, 1), 1);
  } else {
    EXPECT_EQ(ProbesFor(cpu, 2097152, 0), 0);
    EXPECT_EQ(ProbesFor(cpu, 2097153, 5), 1);  // first question, then the answer is kept
    EXPECT_EQ(ProbesFor(cpu, 2097153, 0), 0);
    int size = 0;
    EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNoErr);
    EXPECT_EQ(size, 512 * 1024);
  }
}

TEST_P(ZeroStreaming, LargestCacheAboveTheLengthKeepsOrdinaryStores) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x49);  // 4 MiB: larger than every vector below
  // m7..y8 probe on every call; e9 and l9 ask tulGetMaxCacheSizeB, which asks the processor once and keeps the
  // answer; the generic level never asks.
  const int lv = level();
  for (size_t misalign : {0u, 3u, 16u}) {
    const int expected = lv == 0 ? 0 : lv <= 4 ? 1 : misalign == 0 ? 1 : 0;
    EXPECT_EQ(ProbesFor(cpu, 3 << 20, misalign), expected) << "address " << misalign;
  }
}

QUILLON_AT_EVERY_LEVEL(Zero);
QUILLON_AT_EVERY_LEVEL(ZeroStreaming);

// Byte counts beyond 2^31 are formed in 64 bits by every entry and kernel: 2^31 + 16 bytes as 2-, 4-, 8- and
// 16-byte elements, each cleared in full at every level. Before each call one byte in every 4 KiB is marked, and the
// last 64 KiB and the 4 KiB after the range whole.
TEST(ZeroLarge, ByteCountsBeyond2GiBClearTheWholeVector) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shadow of a 2 GiB range makes this case too slow under the address sanitizer";
#endif
  constexpr size_t kBytes = (size_t{1} << 31) + 16, kTail = 65536, kAfter = 4096;
  if (!LargeMapping::MemoryAvailable(size_t{3} << 30)) GTEST_SKIP() << "needs about 2 GiB of free memory";
  LargeMapping m(kBytes + kAfter);
  if (!m.ok()) GTEST_SKIP() << "no address space for the range";
  uint8_t* p = m.data();
  const struct {
    const char* name;
    int len;
    ZeroFn call;
  } cases[] = {{"16s", (1 << 30) + 8, kForms[1].call},
               {"32s", (1 << 29) + 4, kForms[2].call},
               {"32fc", (1 << 28) + 2, kForms[5].call},
               {"64fc (internal)", (1 << 27) + 1, kForms[6].call}};
  AtEveryLevel([&](int) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (size_t off = 4093; off < kBytes; off += 4096) p[off] = 0xA5;
      std::memset(p + kBytes - kTail, 0xA5, kTail + kAfter);
      ASSERT_EQ(c.call(p, c.len), tulStsNoErr);
      for (size_t off = 4093; off < kBytes; off += 4096) ASSERT_EQ(p[off], 0) << "byte " << off << " not cleared";
      for (size_t i = kBytes - kTail; i < kBytes; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " not cleared";
      for (size_t i = kBytes; i < kBytes + kAfter; ++i) {
        ASSERT_EQ(p[i], 0xA5) << "byte " << i << " after the range written";
      }
    }
  });
}

}  // namespace
}  // namespace quillon::test
