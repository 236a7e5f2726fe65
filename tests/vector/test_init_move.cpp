// Move: argument checks and the buffered result for overlaps in both directions, at every alignment and across
// the thresholds where the kernels change road.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"
#include "support/control_registers.h"
#include "support/copy_testing.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using MoveFn = StatusCode (*)(const void*, void*, int);

struct MoveForm {
  const char* name;
  size_t size;
  MoveFn call;
};

#define QUILLON_MOVE_FORM(suffix, T, size)                                                       \
  MoveForm {                                                                                     \
    #suffix, size, [](const void* s, void* d, int n) {                                           \
      return tulsMove_##suffix(static_cast<const T*>(s), static_cast<T*>(d), n);                 \
    }                                                                                            \
  }
const MoveForm kForms[] = {
    QUILLON_MOVE_FORM(8u, uint8_t, 1),      QUILLON_MOVE_FORM(16s, int16_t, 2),
    QUILLON_MOVE_FORM(16sc, Complex16s, 4), QUILLON_MOVE_FORM(32s, int32_t, 4),
    QUILLON_MOVE_FORM(32f, float, 4),       QUILLON_MOVE_FORM(32sc, Complex32s, 8),
    QUILLON_MOVE_FORM(32fc, Complex32f, 8), QUILLON_MOVE_FORM(64s, int64_t, 8),
    QUILLON_MOVE_FORM(64f, double, 8),      QUILLON_MOVE_FORM(64sc, Complex64s, 16),
    QUILLON_MOVE_FORM(64fc, Complex64f, 16),
};
#undef QUILLON_MOVE_FORM

// One buffer holding both arrays. Each case moves `len` elements from offset `from` to offset `to` (bytes) and
// compares the whole buffer with what a move through a separate buffer gives.
class Arena {
 public:
  explicit Arena(size_t bytes) : w_(bytes, 0, 11), expected_(bytes) {}

  ::testing::AssertionResult Moves(const MoveForm& f, size_t from, size_t to, int len) {
    const size_t bytes = len * f.size;
    std::memcpy(expected_.data(), w_.initialData(), w_.size());
    std::memcpy(expected_.data() + to, w_.initialData() + from, bytes);
    const StatusCode st = f.call(w_.data() + from, w_.data() + to, len);
    ::testing::AssertionResult r = st == tulStsNoErr ? w_.Holds(expected_.data())
                                                     : ::testing::AssertionFailure() << "status " << st;
    if (!r) r << " (" << f.name << ", " << len << " elements from byte " << from << " to byte " << to << ")";
    w_.RestorePrefix(w_.size());
    return r;
  }
  uint8_t* data() { return w_.data(); }

 private:
  ByteWindow w_;
  std::vector<uint8_t> expected_;
};

class Move : public LevelTest {};

TEST_P(Move, PointersAreCheckedBeforeTheLengthAndNothingIsWritten) {
  for (const MoveForm& f : kForms) {
    SCOPED_TRACE(f.name);
    ByteWindow w(128, 0);
    for (int len : {4, 0, -1, INT_MIN}) {
      EXPECT_EQ(f.call(nullptr, w.data(), len), tulStsNullPtrErr);
      EXPECT_EQ(f.call(w.data(), nullptr, len), tulStsNullPtrErr);
    }
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(f.call(w.data(), w.data() + 16, len), tulStsSizeErr);
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(w.data()[i], w.initial(static_cast<std::ptrdiff_t>(i)));
  }
}

TEST_P(Move, OverlapsOfUpTo64BytesInBothDirectionsAtEveryAlignment) {
  const MoveForm& bytes = kForms[0];
  Arena a(32 + 64 + 300 + 64);
  std::vector<int> lengths;
  for (int n = 1; n <= 72; ++n) lengths.push_back(n);
  for (int n : {95, 127, 128, 129, 160, 200, 255, 256, 257, 300}) lengths.push_back(n);
  for (size_t base = 0; base < 32; ++base) {
    for (size_t shift = 1; shift <= 64; ++shift) {
      for (int len : lengths) {
        // Destination above the source (backward), then below it (forward).
        ASSERT_TRUE(a.Moves(bytes, base, base + shift, len));
        ASSERT_TRUE(a.Moves(bytes, base + shift, base, len));
      }
    }
  }
}

TEST_P(Move, CoincidingArraysAreLeftAloneFromM7ToE9) {
  // m7 to e9 return at once when source and destination are one array: a read-only array stays readable.
  if (level() < 1 || level() > 5) GTEST_SKIP() << "this level moves the bytes onto themselves";
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  std::memset(p, 0x5a, page);
  ASSERT_EQ(mprotect(p, page, PROT_READ), 0);
  for (const MoveForm& f : kForms) {
    for (int len : {1, 3, 16, 100, static_cast<int>(page / f.size)}) {
      EXPECT_EQ(f.call(p, p, len), tulStsNoErr) << f.name << ", " << len << " elements";
    }
  }
  munmap(p, page);
}

TEST_P(Move, ShiftsByOneElementUpAndDown) {
  for (const MoveForm& f : kForms) {
    Arena a(40 + 302 * f.size);
    for (int len : {1, 2, 3, 5, 8, 13, 31, 64, 65, 100, 300}) {
      for (size_t base : {0u, 1u, 8u, 20u}) {
        ASSERT_TRUE(a.Moves(f, base, base + f.size, len));
        ASSERT_TRUE(a.Moves(f, base + f.size, base, len));
        ASSERT_TRUE(a.Moves(f, base, base + 2 * f.size + 1, len));  // also a distance that is not whole elements
      }
    }
  }
}

TEST_P(Move, DistancesAndLengthsAcrossTheKernelRoads) {
  // 16,384 and 32,768 bytes switch the e9/l9 roads; at l9 a source more than 256 bytes above the destination takes
  // the short copy kernel below 16,384 bytes.
  const MoveForm& bytes = kForms[0];
  Arena a(40000 + 1100 + 64);
  for (int len : {64, 127, 128, 1000, 16383, 16384, 32767, 32768, 40000}) {
    for (size_t dist : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 16u, 31u, 32u, 33u, 64u, 255u, 256u, 257u, 1000u}) {
      for (size_t base : {0u, 13u}) {
        ASSERT_TRUE(a.Moves(bytes, base + dist, base, len));
        ASSERT_TRUE(a.Moves(bytes, base, base + dist, len));
      }
    }
  }
}

// Every distance up to 64 bytes and within 64 bytes of one and two pages, destination above and below the source,
// for counts on both sides of the e9/l9 roads (the arrays overlap or lie apart; apart, the l9 move takes the copy
// kernel, whose direction follows the distance). Each case is checked against a move through a separate buffer.
TEST_P(Move, DistancesAroundPageMultiplesInBothDirections) {
  const MoveForm& bytes = kForms[0];
  const int counts[] = {257, 511, 513, 2048, 4100, 16383, 16384, 32768, 40000};
  std::vector<size_t> distances;
  for (size_t e = 1; e <= 64; ++e) distances.push_back(e);
  for (size_t page : {4096u, 8192u}) {
    for (size_t e = page - 64; e <= page + 64; ++e) distances.push_back(e);
  }
  std::vector<uint8_t> arena(40000 + 8192 + 64 + 2 * 4096 + 64);
  uint8_t* const base = arena.data() + ((0 - reinterpret_cast<uintptr_t>(arena.data())) & 4095) + 32;
  for (size_t i = 0; i < arena.size(); ++i) arena[i] = static_cast<uint8_t>(i * 29 + (i >> 9));
  const std::vector<uint8_t> initial = arena;
  std::vector<uint8_t> expected = arena;
  size_t cases = 0;
  for (size_t mis : {0u, 7u}) {
    for (size_t dist : distances) {
      for (int len : counts) {
        for (bool up : {true, false}) {
          // The arrays span [lo, lo + len + dist); the destination lies `dist` bytes above the source (up) or below.
          uint8_t* const lo = base + mis;
          const size_t span = len + dist, at = lo - arena.data();
          uint8_t* const s = up ? lo : lo + dist;
          uint8_t* const d = up ? lo + dist : lo;
          std::memmove(expected.data() + (d - arena.data()), s, len);
          ASSERT_EQ(bytes.call(s, d, len), tulStsNoErr);
          ASSERT_EQ(std::memcmp(arena.data() + at - 32, expected.data() + at - 32, span + 64), 0)
              << len << " bytes at " << mis << ", destination " << dist << (up ? " above" : " below") << " the source";
          std::memcpy(arena.data() + at, initial.data() + at, span);
          std::memcpy(expected.data() + at, initial.data() + at, span);
          ++cases;
        }
      }
    }
  }
  RecordProperty("cases", static_cast<int>(cases));
}

TEST_P(Move, LargeForwardMovesJustInsideAndOutsideTheirOwnLength) {
  // From 32,768 bytes a forward move takes the string move at e9/l9, the ranges overlapping or apart (from 1 MiB only
  // apart): distances on either side of the length.
  const MoveForm& bytes = kForms[0];
  for (int len : {32768, 40000, 40001, 1048575, 1048576}) {
    Arena a(2 * static_cast<size_t>(len) + 200);
    for (size_t dist : {size_t(12), size_t(len) - 65, size_t(len) - 1, size_t(len), size_t(len) + 1}) {
      for (size_t base : {0u, 7u}) {
        ASSERT_TRUE(a.Moves(bytes, base + dist, base, len)) << len << " " << dist;
        ASSERT_TRUE(a.Moves(bytes, base, base + dist, len)) << len << " " << dist;
      }
    }
  }
}

TEST_P(Move, SourceEqualToDestinationLeavesTheArray) {
  for (int len : {1, 63, 64, 300, 32767, 32768, 50000}) {
    ByteWindow w(len, 5);
    std::vector<uint8_t> before(w.data(), w.data() + len);
    ASSERT_EQ(tulsMove_8u(w.data(), w.data(), len), tulStsNoErr);
    ASSERT_TRUE(w.Holds(before.data()));
    if (len >= 4) {
      ASSERT_EQ(tulsMove_16s_Idx(w.as<int16_t>(), 1, w.as<int16_t>(), 1, len / 2 - 1), tulStsNoErr);
      ASSERT_TRUE(w.Holds(before.data()));
    }
  }
}

TEST_P(Move, FloatsMoveBitForBit) {
  // Denormals-are-zero and flush-to-zero on: signalling NaNs, payloads, -0 and denormals keep their bits, shifted up
  // and down by one element within one buffer.
  ScopedMxcsr mxcsr(ReadMxcsr() | 0x8040);
  const uint64_t bits[] = {0x7FF0000000000001ull, 0x800FFFFFFFFFFFFFull, 0x8000000000000000ull,
                           0x7F800001FFBFFFFFull, 0x0000000180000000ull, 0x7FC0012300000001ull};
  for (int len : {1, 5, 64, 999, 5000}) {
    for (size_t elem : {size_t{4}, size_t{8}}) {
      ByteWindow w((len + 1) * 8, 4);
      for (int i = 0; i <= len; ++i) std::memcpy(w.data() + 8 * i, &bits[i % 6], 8);
      std::vector<uint8_t> expected(w.data(), w.data() + (len + 1) * 8);
      const size_t bytes = len * elem;
      std::memmove(expected.data() + elem, w.data(), bytes);
      const StatusCode up = elem == 4 ? tulsMove_32f(w.as<float>(), w.as<float>() + 1, len)
                                      : tulsMove_64f(w.as<double>(), w.as<double>() + 1, len);
      ASSERT_EQ(up, tulStsNoErr);
      ASSERT_EQ(std::memcmp(w.data(), expected.data(), expected.size()), 0) << len << " x " << elem << " up";
      std::memmove(expected.data(), expected.data() + elem, bytes);
      const StatusCode down = elem == 4 ? tulsMove_32f(w.as<float>() + 1, w.as<float>(), len)
                                        : tulsMove_64f(w.as<double>() + 1, w.as<double>(), len);
      ASSERT_EQ(down, tulStsNoErr);
      ASSERT_EQ(std::memcmp(w.data(), expected.data(), expected.size()), 0) << len << " x " << elem << " down";
      ASSERT_TRUE(w.GuardsIntact());
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Move);

}  // namespace
}  // namespace quillon::test
