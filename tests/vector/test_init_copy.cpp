// Copy: argument checks, exact copies for every byte count to 300 and every alignment pair, the kernel thresholds,
// the y8 direction rule and byte-align loop, the streaming decisions and bit-exact float copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/control_registers.h"
#include "support/copy_testing.h"
#include "support/fake_cpu.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using CopyFn = StatusCode (*)(const void*, void*, int);

struct CopyForm {
  const char* name;
  size_t size;
  CopyFn call;
};

#define QUILLON_COPY_FORM(suffix, T, size)                                                       \
  CopyForm {                                                                                     \
    #suffix, size, [](const void* s, void* d, int n) {                                           \
      return tulsCopy_##suffix(static_cast<const T*>(s), static_cast<T*>(d), n);                 \
    }                                                                                            \
  }
const CopyForm kForms[] = {
    QUILLON_COPY_FORM(8u, uint8_t, 1),      QUILLON_COPY_FORM(16s, int16_t, 2),
    QUILLON_COPY_FORM(16sc, Complex16s, 4), QUILLON_COPY_FORM(32s, int32_t, 4),
    QUILLON_COPY_FORM(32f, float, 4),       QUILLON_COPY_FORM(32sc, Complex32s, 8),
    QUILLON_COPY_FORM(32fc, Complex32f, 8), QUILLON_COPY_FORM(64s, int64_t, 8),
    QUILLON_COPY_FORM(64f, double, 8),      QUILLON_COPY_FORM(64sc, Complex64s, 16),
    QUILLON_COPY_FORM(64fc, Complex64f, 16),
};
#undef QUILLON_COPY_FORM

StatusCode CopyBytes(const void* s, void* d, int n) {
  return tulsCopy_8u(static_cast<const uint8_t*>(s), static_cast<uint8_t*>(d), n);
}

// Copies `bytes` bytes between windows at the given alignments and checks the destination and its guards.
::testing::AssertionResult CopiesExactly(size_t bytes, size_t srcMis, size_t dstMis) {
  ByteWindow src(bytes, srcMis, 7), dst(bytes, dstMis, 8);
  const StatusCode st = CopyBytes(src.data(), dst.data(), static_cast<int>(bytes));
  if (st != tulStsNoErr) return ::testing::AssertionFailure() << "status " << st;
  ::testing::AssertionResult r = dst.Holds(src.data());
  if (!r) r << " (" << bytes << " bytes, source at " << srcMis << ", destination at " << dstMis << ")";
  return r;
}

class Copy : public LevelTest {};

TEST_P(Copy, PointersAreCheckedBeforeTheLengthAndNothingIsWritten) {
  for (const CopyForm& f : kForms) {
    SCOPED_TRACE(f.name);
    ByteWindow src(64, 0), dst(64, 0);
    for (int len : {4, 0, -1, INT_MIN}) {
      EXPECT_EQ(f.call(nullptr, dst.data(), len), tulStsNullPtrErr);
      EXPECT_EQ(f.call(src.data(), nullptr, len), tulStsNullPtrErr);
      EXPECT_EQ(f.call(nullptr, nullptr, len), tulStsNullPtrErr);
    }
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(f.call(src.data(), dst.data(), len), tulStsSizeErr);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(dst.data()[i], dst.initial(static_cast<std::ptrdiff_t>(i)));
  }
}

TEST_P(Copy, EveryByteCountTo300AtEveryAlignmentPair) {
  for (size_t srcMis = 0; srcMis < 32; ++srcMis) {
    const ByteWindow src(300, srcMis, 7);
    for (size_t dstMis = 0; dstMis < 32; ++dstMis) {
      ByteWindow dst(300, dstMis, 8);
      for (size_t n = 1; n <= 300; ++n) {
        ASSERT_EQ(CopyBytes(src.data(), dst.data(), static_cast<int>(n)), tulStsNoErr);
        ASSERT_TRUE(dst.HoldsPrefix(src.data(), n)) << n << " bytes, source at " << srcMis << ", destination at "
                                                    << dstMis;
        dst.RestorePrefix(n);
      }
    }
  }
}

TEST_P(Copy, ByteCountsAroundTheKernelThresholds) {
  // Every pair of alignments mod 32 for the counts where the short and string kernels change road.
  const size_t counts[] = {15, 16, 63, 64, 127, 128, 255, 256, 16383, 16384, 16385, 32767, 32768, 32769};
  for (size_t srcMis = 0; srcMis < 32; ++srcMis) {
    const ByteWindow src(32769, srcMis, 7);
    for (size_t dstMis = 0; dstMis < 32; ++dstMis) {
      ByteWindow dst(32769, dstMis, 8);
      for (size_t n : counts) {
        ASSERT_EQ(CopyBytes(src.data(), dst.data(), static_cast<int>(n)), tulStsNoErr);
        ASSERT_TRUE(dst.HoldsPrefix(src.data(), n)) << n << " bytes, source at " << srcMis << ", destination at "
                                                    << dstMis;
        dst.RestorePrefix(n);
      }
    }
  }
  const size_t alignments[][2] = {{0, 0}, {0, 5}, {5, 0}, {16, 0}, {4, 0}, {8, 13}, {12, 1}, {31, 17}, {7, 7}};
  for (const auto& a : alignments) {
    if (a[0] > 5) continue;
    const ByteWindow src(1048591, a[0], 7);
    ByteWindow dst(1048591, a[1], 8);
    for (size_t n : {131072u, 131073u, 131088u, 524287u, 524288u, 1048591u}) {
      ASSERT_EQ(CopyBytes(src.data(), dst.data(), static_cast<int>(n)), tulStsNoErr);
      ASSERT_TRUE(dst.HoldsPrefix(src.data(), n)) << n << " bytes at " << a[0] << ", " << a[1];
      dst.RestorePrefix(n);
    }
  }
}

TEST_P(Copy, EveryFormCopiesWholeElementsOnly) {
  for (const CopyForm& f : kForms) {
    SCOPED_TRACE(f.name);
    for (int len : {1, 2, 3, 17, 100}) {
      for (size_t mis : {0u, 1u, 6u}) {
        ByteWindow src(len * f.size, mis, 3), dst(len * f.size, (mis * 7) % 32, 4);
        ASSERT_EQ(f.call(src.data(), dst.data(), len), tulStsNoErr);
        ASSERT_TRUE(dst.Holds(src.data())) << "length " << len;
      }
    }
  }
  // The forms of one size give the same bytes.
  ByteWindow src(400, 0, 5), a(400, 0), b(400, 0), c(400, 0);
  ASSERT_EQ(tulsCopy_16sc(src.as<Complex16s>(), a.as<Complex16s>(), 100), tulStsNoErr);
  ASSERT_EQ(tulsCopy_32s(src.as<int32_t>(), b.as<int32_t>(), 100), tulStsNoErr);
  ASSERT_EQ(tulsCopy_32f(src.as<float>(), c.as<float>(), 100), tulStsNoErr);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), 400), 0);
  EXPECT_EQ(std::memcmp(a.data(), c.data(), 400), 0);
}

TEST_P(Copy, SourceEqualToDestinationLeavesTheArray) {
  for (size_t n : {1u, 100u, 5000u, 40000u}) {
    ByteWindow w(n, 3);
    std::vector<uint8_t> before(w.data(), w.data() + n);
    ASSERT_EQ(CopyBytes(w.data(), w.data(), static_cast<int>(n)), tulStsNoErr);
    ASSERT_TRUE(w.Holds(before.data()));
  }
}

TEST_P(Copy, FloatsAreCopiedBitForBit) {
  // Denormals-are-zero and flush-to-zero on: a value that went through floating-point arithmetic would change.
  // Signalling NaNs, NaN payloads, -0 and denormals of both widths, through the short, vector and string paths.
  ScopedMxcsr mxcsr(ReadMxcsr() | 0x8040);
  const uint32_t f32[] = {0x80000000u, 0x7F800001u, 0xFFBFFFFFu, 0x7FC00123u, 0x00000001u, 0x807FFFFFu, 0x3F800000u};
  const uint64_t f64[] = {0x8000000000000000ull, 0x7FF0000000000001ull, 0x7FF8000000000ABCull, 0x0000000000000001ull,
                          0x800FFFFFFFFFFFFFull, 0xFFF4000000000000ull};
  for (int len : {1, 7, 33, 1000, 9000}) {
    for (size_t mis : {0u, 4u, 9u}) {
      ByteWindow s32(4 * len, 0), d32(4 * len, mis);
      for (int i = 0; i < len; ++i) std::memcpy(s32.data() + 4 * i, &f32[i % 7], 4);
      ASSERT_EQ(tulsCopy_32f(s32.as<float>(), d32.as<float>(), len), tulStsNoErr);
      EXPECT_TRUE(d32.Holds(s32.data())) << "32f, length " << len << " at " << mis;
      ByteWindow s64(8 * len, mis), d64(8 * len, 0);
      for (int i = 0; i < len; ++i) std::memcpy(s64.data() + 8 * i, &f64[i % 6], 8);
      ASSERT_EQ(tulsCopy_64f(s64.as<double>(), d64.as<double>(), len), tulStsNoErr);
      EXPECT_TRUE(d64.Holds(s64.data())) << "64f, length " << len << " at " << mis;
      ASSERT_EQ(tulsCopy_32fc(s64.as<Complex32f>(), d64.as<Complex32f>(), len), tulStsNoErr);
      EXPECT_TRUE(d64.Holds(s64.data())) << "32fc, length " << len << " at " << mis;
    }
  }
  const Complex32f in[2] = {{1, 2}, {3, 4}};
  Complex32f out[3] = {{9, 9}, {9, 9}, {9, 9}};
  ASSERT_EQ(tulsCopy_32fc(in, out, 2), tulStsNoErr);
  EXPECT_TRUE(out[0].re == 1 && out[0].im == 2 && out[1].re == 3 && out[1].im == 4 && out[2].re == 9);
  float idx[6] = {0, 0, 0, 0, 0, 0};
  const float from[4] = {1, 2, 3, 4};
  ASSERT_EQ(tulsCopy_32f_Idx(from, 1, idx, 2, 3), tulStsNoErr);
  EXPECT_TRUE(idx[1] == 0 && idx[2] == 2 && idx[3] == 3 && idx[4] == 4 && idx[5] == 0);
}

// The y8 kernel with both addresses 16-byte aligned copies forward or backward by the distance of the two
// addresses within a 4 KiB page; with the source at 4, 8 or 12 mod 16 it joins aligned loads.
TEST_P(Copy, PageDistancesAndJoinedLoads) {
  std::vector<uint8_t> arena(5 * 8192 + 4096);
  uint8_t* base = arena.data() + ((0 - reinterpret_cast<uintptr_t>(arena.data())) & 4095);
  for (std::ptrdiff_t w : {-3952, -3936, -3920, -16, 0, 16, 160, 176, 3920}) {
    for (size_t n : {64u, 100u, 1000u, 4095u}) {
      // Page offsets whose difference (source minus destination) is w.
      const std::ptrdiff_t dstOff = w < 0 ? -w : 0;
      uint8_t* dst = base + 8192 + dstOff;
      const uint8_t* src = base + 8192 * 3 + dstOff + w;
      for (size_t i = 0; i < n; ++i) arena[src - arena.data() + i] = static_cast<uint8_t>(i * 7 + w);
      std::memset(dst - 16, 0xEE, n + 32);
      ASSERT_EQ(CopyBytes(src, dst, static_cast<int>(n)), tulStsNoErr);
      ASSERT_EQ(std::memcmp(src, dst, n), 0) << "distance " << w << ", " << n << " bytes";
      for (int g = 1; g <= 16; ++g) ASSERT_TRUE(dst[-g] == 0xEE && dst[n + g - 1] == 0xEE);
    }
  }
  for (size_t srcMis : {4u, 8u, 12u, 20u, 28u}) {
    for (size_t dstMis : {0u, 3u}) {
      for (size_t n = 64; n <= 64 + 16 + 160; ++n) ASSERT_TRUE(CopiesExactly(n, srcMis, dstMis));
    }
  }
}

// Destinations at every distance within 64 bytes of a page multiple of the source, either way round, and around
// the 512-byte and 2 KiB edges of the direction rule: the distance within a line and within a page and the byte
// count choose the direction of the e9/l9 copies from 257 bytes to 16 KiB.
TEST_P(Copy, DistancesAroundPageMultiplesEitherWayRound) {
  constexpr size_t kFar = 9 * 4096;  // a page multiple beyond the longest copy
  const size_t counts[] = {257, 300, 511, 512, 513, 1000, 2047, 2048, 2049, 4100, 8192, 16383, 16384, 32767, 32768};
  std::vector<std::ptrdiff_t> distances;
  for (std::ptrdiff_t e = -64; e <= 64; ++e) distances.push_back(e);
  for (std::ptrdiff_t e : {447, 448, 449, 511, 512, 513, 2048, 3583, 3584}) distances.push_back(e);
  std::vector<uint8_t> arena(2 * kFar + 32768 + 4 * 4096 + 256);
  uint8_t* const mid = arena.data() + ((0 - reinterpret_cast<uintptr_t>(arena.data())) & 4095) + kFar + 4096;
  for (size_t i = 0; i < arena.size(); ++i) arena[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  size_t cases = 0;
  for (size_t srcMis : {0u, 13u, 32u}) {
    const uint8_t* src = mid + srcMis;
    for (std::ptrdiff_t e : distances) {
      for (int side : {-1, 1}) {
        const std::ptrdiff_t dist = side * static_cast<std::ptrdiff_t>(kFar) + e;
        uint8_t* dst = mid + srcMis + dist;
        for (size_t n : counts) {
          std::memset(dst - 16, 0xEE, n + 32);
          ASSERT_EQ(CopyBytes(src, dst, static_cast<int>(n)), tulStsNoErr);
          ASSERT_EQ(std::memcmp(src, dst, n), 0) << n << " bytes, source at " << srcMis << ", destination " << dist
                                                 << " past it";
          for (int g = 1; g <= 16; ++g) ASSERT_TRUE(dst[-g] == 0xEE && dst[n + g - 1] == 0xEE) << n << " " << dist;
          ++cases;
        }
      }
    }
  }
  RecordProperty("cases", static_cast<int>(cases));
}

// Streaming decisions, seen through the leaf-2 questions of the largest-cache probe: m7 checks 512 KiB (and asks
// leaf 4 for the core count), u8/n8 131,072 bytes after the destination head, y8 1 MiB; the generic level and the
// e9/l9 copies never ask. The bytes are the same either way.
class CopyStreaming : public LevelTest {
 protected:
  int ProbesFor(FakeCpu& cpu, size_t bytes, size_t srcMis, size_t dstMis) {
    const int before = cpu.CpuidCalls(2);
    EXPECT_TRUE(CopiesExactly(bytes, srcMis, dstMis));
    return cpu.CpuidCalls(2) - before;
  }
};

TEST_P(CopyStreaming, ProbesOnlyAboveTheSizeChecks) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x43, 4);              // 512 KiB, highest leaf 4
  cpu.Leaf(4, Regs{1u << 26, 0, 0, 0});      // two cores
  const int lv = level();
  const int m7 = lv == 1, u8 = lv == 2 || lv == 3, y8 = lv == 4;
  EXPECT_EQ(ProbesFor(cpu, 524287, 0, 0), u8);
  EXPECT_EQ(ProbesFor(cpu, 524288, 0, 0), m7 + u8);
  EXPECT_EQ(ProbesFor(cpu, 524288, 0, 0), m7 + u8);  // asked again: nothing is kept
  // Destination head of 15 bytes: m7 and y8 check only while the source is still misaligned.
  EXPECT_EQ(ProbesFor(cpu, 524288 + 15, 1, 1), u8);
  EXPECT_EQ(ProbesFor(cpu, 524288 + 15, 0, 1), m7 + u8);
  EXPECT_EQ(ProbesFor(cpu, 131072 + 1, 0, 1), 0);
  EXPECT_EQ(ProbesFor(cpu, 131073 + 15, 0, 1), u8);
  EXPECT_EQ(ProbesFor(cpu, 1048576, 3, 0), m7 + u8 + y8);
  EXPECT_EQ(ProbesFor(cpu, 1048575, 3, 0), m7 + u8);
  EXPECT_EQ(cpu.CpuidCalls(4) > 0, m7 == 1);
}

TEST_P(CopyStreaming, StreamedCopiesAreExact) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x43);  // 512 KiB: every copy from the size checks on streams
  for (size_t n : {524288u + 262144u * 2 + 100u, 1048576u + 77u}) {
    for (const auto& a : {std::pair<size_t, size_t>{0, 0}, {3, 0}, {0, 9}, {5, 9}}) {
      EXPECT_TRUE(CopiesExactly(n, a.first, a.second));
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Copy);
QUILLON_AT_EVERY_LEVEL(CopyStreaming);

// Byte counts beyond 2^31, at every level in one process (committing the memory is the slow part): a 4-byte Copy
// of 2^29 elements (one piece of 2^31 - 32 bytes and a rest of 8 elements), a 16-byte Copy of 2^27 + 1 elements
// (a rest of 3 elements), and a 16-byte Move of 2^27 + 1 elements up by one element and back down.
TEST(CopyLarge, ByteCountsBeyond2GiBAreCopiedAndMovedWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shadow of 4 GiB makes this case too slow under the address sanitizer";
#endif
  constexpr size_t k2G = size_t{1} << 31, kSlack = 128;
  if (!LargeMapping::MemoryAvailable(size_t{5} << 30)) GTEST_SKIP() << "needs about 4 GiB of free memory";
  LargeMapping ma(k2G + kSlack), mb(k2G + kSlack);
  if (!ma.ok() || !mb.ok()) GTEST_SKIP() << "no address space for the ranges";
  uint8_t* a = ma.data();
  uint8_t* b = mb.data();
  for (size_t k = 0; k < (k2G + kSlack) / 8; ++k) {
    const uint64_t w = (k + 1) * 0x9E3779B97F4A7C15ull;
    std::memcpy(a + 8 * k, &w, 8);
  }
  // b holds a's first `bytes` bytes at offset `at`, and 0xEE in every other byte of the range [from, to).
  auto holds = [&](size_t at, size_t bytes, size_t from, size_t to) -> ::testing::AssertionResult {
    if (std::memcmp(b + at, a, bytes) != 0) return ::testing::AssertionFailure() << "copied bytes differ";
    for (size_t i = from; i < to; ++i) {
      if ((i < at || i >= at + bytes) && b[i] != 0xEE) return ::testing::AssertionFailure() << "byte " << i << " written";
    }
    return ::testing::AssertionSuccess();
  };
  AtEveryLevel([&](int) {
    std::memset(b, 0xEE, k2G + kSlack);
    ASSERT_EQ(tulsCopy_32s(reinterpret_cast<const int32_t*>(a), reinterpret_cast<int32_t*>(b), 1 << 29), tulStsNoErr);
    EXPECT_TRUE(holds(0, k2G, k2G - 64, k2G + kSlack)) << "Copy_32s";
    std::memset(b + k2G - 64, 0xEE, 64 + kSlack);
    constexpr int kLen = (1 << 27) + 1;  // 2^31 + 16 bytes
    ASSERT_EQ(tulsCopy_64fc(reinterpret_cast<const Complex64f*>(a), reinterpret_cast<Complex64f*>(b), kLen),
              tulStsNoErr);
    EXPECT_TRUE(holds(0, k2G + 16, k2G - 64, k2G + kSlack)) << "Copy_64fc";
    std::memset(b + k2G + 16, 0xEE, kSlack - 16);
    ASSERT_EQ(tulsMove_64fc(reinterpret_cast<const Complex64f*>(b), reinterpret_cast<Complex64f*>(b + 16), kLen),
              tulStsNoErr);
    EXPECT_TRUE(holds(16, k2G + 16, k2G - 64, k2G + kSlack)) << "Move_64fc up";
    EXPECT_EQ(std::memcmp(b, a, 16), 0);
    ASSERT_EQ(tulsMove_64fc(reinterpret_cast<const Complex64f*>(b + 16), reinterpret_cast<Complex64f*>(b), kLen),
              tulStsNoErr);
    EXPECT_TRUE(holds(0, k2G + 16, k2G - 64, k2G + 16)) << "Move_64fc down";
    EXPECT_EQ(std::memcmp(b + k2G + 16, a + k2G, 16), 0);  // the last element of the source, not written
    EXPECT_TRUE(holds(0, 0, k2G + 32, k2G + kSlack));
  });
}

}  // namespace
}  // namespace quillon::test
