// The private u8/n8 copies of the Copy, Zero and Set entries that other operations call at slot 2: the statuses
// and bytes of the entry they copy, and for Copy the y8 copy kernel (its size check and streaming threshold).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/fake_cpu.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// The u8 and n8 levels this machine supports.
std::vector<int> SlotTwoLevels() {
  // Empty on a machine that has neither level; the suite at the end of the file then has no
  // instances.
  std::vector<int> levels;
  for (int level : SupportedLevels()) {
    if (level == 2 || level == 3) levels.push_back(level);
  }
  return levels;
}

// A private copy and the entry it copies, on byte pointers, with the element size.
struct CopyPair {
  const char* name;
  // Bytes per element: the byte count of a call is its length times this, so 65536 elements of 32s
  // are 262144 bytes.
  size_t size;
  // Indexed by slot(), so this order must follow the level numbers.
  StatusCode (*priv[2])(const void*, void*, int);  // u8, n8
  // Used only where the size checks of the two are compared; the other tests hold the private
  // copies to the expected statuses and bytes directly.
  StatusCode (*entry)(const void*, void*, int);
};

// The lambdas capture nothing, so they convert to plain function pointers, and the void pointers
// let all element types share one table. Both namespaces use the same _U8 name; only the qualifier
// tells the two copies apart.
#define QUILLON_COPY_PAIR(suffix, T, size)                                                                  \
  CopyPair {                                                                                                \
    #suffix, size,                                                                                          \
        {[](const void* s, void* d, int n) {                                                                \
           return u8::ownsCopy_##suffix##_U8(static_cast<const T*>(s), static_cast<T*>(d), n);              \
         },                                                                                                 \
         [](const void* s, void* d, int n) {                                                                \
           return n8::ownsCopy_##suffix##_U8(static_cast<const T*>(s), static_cast<T*>(d), n);              \
         }},                                                                                                \
        [](const void* s, void* d, int n) {                                                                 \
          return tulsCopy_##suffix(static_cast<const T*>(s), static_cast<T*>(d), n);                        \
        }                                                                                                   \
  }
// The order matters: later tests take element 0 as the byte form and element 2 as the 4-byte form.
const CopyPair kCopies[] = {QUILLON_COPY_PAIR(8u, uint8_t, 1), QUILLON_COPY_PAIR(16s, int16_t, 2),
                            QUILLON_COPY_PAIR(32s, int32_t, 4)};
#undef QUILLON_COPY_PAIR

struct ZeroPair {
  const char* name;
  size_t size;
  StatusCode (*priv[2])(void*, int);
};

#define QUILLON_ZERO_PAIR(suffix, T, size)                                                  \
  ZeroPair {                                                                                \
    #suffix, size, {                                                                        \
      [](void* p, int n) { return u8::ownsZero_##suffix##_U8(static_cast<T*>(p), n); },     \
          [](void* p, int n) { return n8::ownsZero_##suffix##_U8(static_cast<T*>(p), n); } \
    }                                                                                       \
  }
const ZeroPair kZeros[] = {QUILLON_ZERO_PAIR(8u, uint8_t, 1), QUILLON_ZERO_PAIR(16s, int16_t, 2),
                           QUILLON_ZERO_PAIR(32fc, Complex32f, 8)};
#undef QUILLON_ZERO_PAIR

// Set forms on a value given as its bytes.
struct SetPair {
  const char* name;
  size_t size;
  // The value comes as a pointer to its bytes so that forms with different value types share one
  // signature; a form reads the first `size` bytes.
  StatusCode (*priv[2])(const uint8_t*, void*, int);
};

// Needs 4 readable bytes at v, at any alignment. The bytes keep their memory order, so an array
// filled with the result repeats v[0], v[1], v[2], v[3].
int32_t Int32Of(const uint8_t* v) {
  int32_t x;
  std::memcpy(&x, v, 4);
  return x;
}

const SetPair kSets[] = {
    {"8u",
     1,
     {[](const uint8_t* v, void* p, int n) { return u8::ownsSet_8u_U8(v[0], static_cast<uint8_t*>(p), n); },
      [](const uint8_t* v, void* p, int n) { return n8::ownsSet_8u_U8(v[0], static_cast<uint8_t*>(p), n); }}},
    {"32s",
     4,
     {[](const uint8_t* v, void* p, int n) { return u8::ownsSet_32s_U8(Int32Of(v), static_cast<int32_t*>(p), n); },
      [](const uint8_t* v, void* p, int n) { return n8::ownsSet_32s_U8(Int32Of(v), static_cast<int32_t*>(p), n); }}},
};

// Four different bytes, so a fill that starts at the wrong byte of the value or repeats just one
// of them shows up.
constexpr uint8_t kValue[4] = {0x81, 0x92, 0xA3, 0xB4};

class SlotTwoCopies : public LevelTest {
 protected:
  // Level 2 gives 0 (u8) and level 3 gives 1 (n8). Another level would index outside priv, which
  // is why the suite is instantiated from SlotTwoLevels().
  int slot() const { return level() - 2; }
};

TEST_P(SlotTwoCopies, StatusesOfTheEntriesTheyCopy) {
  ByteWindow a(64, 0), b(64, 0);
  for (const CopyPair& c : kCopies) {
    SCOPED_TRACE(c.name);
    // Lengths 0, -1 and INT_MIN are wrong as well, so these calls also fix the order of the
    // checks: the null pointer is reported before the size.
    for (int len : {4, 0, -1, INT_MIN}) {
      EXPECT_EQ(c.priv[slot()](nullptr, b.data(), len), tulStsNullPtrErr);
      EXPECT_EQ(c.priv[slot()](a.data(), nullptr, len), tulStsNullPtrErr);
    }
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(c.priv[slot()](a.data(), b.data(), len), tulStsSizeErr);
  }
  for (const ZeroPair& z : kZeros) {
    SCOPED_TRACE(z.name);
    for (int len : {4, 0, -1, INT_MIN}) EXPECT_EQ(z.priv[slot()](nullptr, len), tulStsNullPtrErr);
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(z.priv[slot()](b.data(), len), tulStsSizeErr);
  }
  for (const SetPair& s : kSets) {
    SCOPED_TRACE(s.name);
    for (int len : {4, 0, -1, INT_MIN}) EXPECT_EQ(s.priv[slot()](kValue, nullptr, len), tulStsNullPtrErr);
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(s.priv[slot()](kValue, b.data(), len), tulStsSizeErr);
  }
  // The refused calls that were given a real destination all used b, so one look after the loops
  // covers them.
  EXPECT_TRUE(b.HoldsPrefix(b.initialData(), 0));
}

TEST_P(SlotTwoCopies, CopiesGiveTheBytesOfTheEntries) {
  // Every byte count to 300 between every pair of alignments mod 32 (the y8 kernel's head, direction rule and
  // joined loads), then counts around its thresholds.
  for (const CopyPair& c : kCopies) {
    SCOPED_TRACE(c.name);
    // 300, 150 and 75 elements for the three forms; the wider ones therefore reach only byte
    // counts that are multiples of their size.
    const int maxLen = static_cast<int>(300 / c.size);
    for (size_t srcMis = 0; srcMis < 32; ++srcMis) {
      const ByteWindow src(300, srcMis, 7);
      // The byte form visits all 32 destination alignments; the wider forms take every third, 0 to
      // 30, which still includes odd addresses.
      for (size_t dstMis = 0; dstMis < 32; dstMis += (c.size == 1 ? 1 : 3)) {
        ByteWindow dst(300, dstMis, 8);
        for (int len = 1; len <= maxLen; ++len) {
          const size_t bytes = len * c.size;
          ASSERT_EQ(c.priv[slot()](src.data(), dst.data(), len), tulStsNoErr);
          ASSERT_TRUE(dst.HoldsPrefix(src.data(), bytes)) << len << " elements, source at " << srcMis
                                                          << ", destination at " << dstMis;
          // The window is reused for the next length. Without this, bytes left by the shorter copy
          // would already match the source and hide a write that was missed.
          dst.RestorePrefix(bytes);
        }
      }
    }
  }
  for (size_t n : {4095u, 4096u, 16384u, 32768u, 1048575u, 1048576u, 1048593u}) {
    // No cache size is set here, unlike in the next test, so whether the longest counts stream can
    // depend on the machine.
    for (const auto& m : {std::pair<size_t, size_t>{0, 0}, {4, 0}, {12, 7}, {3, 1}}) {
      const ByteWindow src(n, m.first, 5);
      ByteWindow dst(n, m.second, 6);
      ASSERT_EQ(kCopies[0].priv[slot()](src.data(), dst.data(), static_cast<int>(n)), tulStsNoErr);
      ASSERT_TRUE(dst.Holds(src.data())) << n << " bytes at " << m.first << ", " << m.second;
    }
  }
}

// The private copies check the size at 1 MiB (the y8 kernel), the public u8 entry above 131,072 bytes; both stream
// past half the largest cache and give the same bytes.
TEST_P(SlotTwoCopies, CopiesRunTheY8KernelWithItsStreamingThreshold) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x43);  // 512 KiB: every copy past a size check streams
  // Returns how many leaf-2 questions one copy asks, the visible sign that its size check passed,
  // since the bytes are the same either way. The counter keeps running, hence the difference.
  // EXPECT is used because a failing ASSERT returns void, which a lambda returning int cannot do.
  auto probes = [&](StatusCode (*fn)(const void*, void*, int), size_t size, int len) {
    const size_t bytes = len * size;
    const ByteWindow src(bytes, 0, 3);
    ByteWindow dst(bytes, 0, 4);
    const int before = cpu.CpuidCalls(2);
    EXPECT_EQ(fn(src.data(), dst.data(), len), tulStsNoErr);
    EXPECT_TRUE(dst.Holds(src.data())) << bytes << " bytes";
    return cpu.CpuidCalls(2) - before;
  };
  const CopyPair &bytes = kCopies[0], &words = kCopies[2];
  // 524288 lies between the two limits: above the 131,072 of the public entry, below the 1 MiB of
  // the private copy.
  EXPECT_EQ(probes(bytes.entry, 1, 524288), 1);
  EXPECT_EQ(probes(bytes.priv[slot()], 1, 524288), 0);
  EXPECT_EQ(probes(bytes.priv[slot()], 1, 1048575), 0);
  // The limit itself counts as large: 1048575 bytes ask nothing, 1048576 ask once.
  EXPECT_EQ(probes(bytes.priv[slot()], 1, 1048576), 1);
  EXPECT_EQ(probes(bytes.priv[slot()], 1, 1048576 + 1000), 1);
  // The checks go by bytes, not elements: 65536 elements are 262144 bytes, enough for the entry
  // alone, and 262144 elements are exactly 1 MiB.
  EXPECT_EQ(probes(words.entry, 4, 65536), 1);
  EXPECT_EQ(probes(words.priv[slot()], 4, 65536), 0);
  EXPECT_EQ(probes(words.priv[slot()], 4, 262144), 1);
}

TEST_P(SlotTwoCopies, ZeroAndSetGiveTheBytesOfTheEntries) {
  for (const ZeroPair& z : kZeros) {
    SCOPED_TRACE(z.name);
    for (size_t misalign = 0; misalign < 32; ++misalign) {
      ByteWindow a(64 * z.size, misalign, 1);
      for (int len = 1; len <= 64; ++len) {
        ASSERT_EQ(z.priv[slot()](a.data(), len), tulStsNoErr);
        const std::vector<uint8_t> zeros(len * z.size, 0);
        ASSERT_TRUE(a.HoldsPrefix(zeros.data(), zeros.size())) << len << " at " << misalign;
        // Zeros left by a shorter length would hide a missed store in the next one.
        a.RestorePrefix(zeros.size());
      }
    }
  }
  for (const SetPair& s : kSets) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> expected(300 * s.size);
    // The pattern starts at the first byte of the array, whatever its alignment: 81 81 81 for 8u,
    // 81 92 A3 B4 81 for 32s. One buffer thus serves all lengths as a prefix.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = kValue[i % s.size];
    for (size_t misalign = 0; misalign < 32; ++misalign) {
      ByteWindow a(300 * s.size, misalign, 2);
      for (int len : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 33, 64, 65, 127, 300}) {
        ASSERT_EQ(s.priv[slot()](kValue, a.data(), len), tulStsNoErr);
        ASSERT_TRUE(a.HoldsPrefix(expected.data(), len * s.size)) << len << " at " << misalign;
        a.RestorePrefix(len * s.size);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SlotTwoCopies, ::testing::ValuesIn(SlotTwoLevels()), LevelName);
// GoogleTest otherwise reports a parameterized suite without instances as a failure, which would
// happen where SlotTwoLevels() is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SlotTwoCopies);

}  // namespace
}  // namespace quillon::test
