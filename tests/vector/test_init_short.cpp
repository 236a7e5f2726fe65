// Short vectors of Copy, Move, Set and Zero: every length of 1 to 80 elements (and the byte counts where the size
// classes change) at every destination and source offset within 64 bytes, with the 64 bytes on either side of the
// range checked; Move at every distance from -80 to 80 bytes. Typed forms too, since each entry has a short road of
// its own, and the internal forms that other operations call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr size_t kGuard = 64;

// A 64-byte aligned area whose bytes start as noise; `pristine` keeps the noise for the checks and the restores.
class Area {
 public:
  Area(size_t bytes, uint32_t seed) : raw_(bytes + 64), pristine_(bytes) {
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : pristine_) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    base_ = raw_.data() + ((0 - reinterpret_cast<uintptr_t>(raw_.data())) & 63);
    std::memcpy(base_, pristine_.data(), bytes);
  }
  uint8_t* at(size_t off) { return base_ + off; }
  const uint8_t* pristine(size_t off) const { return pristine_.data() + off; }

  // Bytes [off, off + n) hold `expected`; the kGuard bytes before and after them hold their noise. Then restores
  // the range.
  ::testing::AssertionResult Holds(size_t off, const uint8_t* expected, size_t n) {
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    if (std::memcmp(at(off - kGuard), pristine(off - kGuard), kGuard) != 0) {
      r = ::testing::AssertionFailure() << "a byte before the range was written";
    } else if (std::memcmp(at(off + n), pristine(off + n), kGuard) != 0) {
      r = ::testing::AssertionFailure() << "a byte after the range was written";
    } else if (std::memcmp(at(off), expected, n) != 0) {
      size_t i = 0;
      while (at(off)[i] == expected[i]) ++i;
      r = ::testing::AssertionFailure() << "byte " << i << " of " << n << " is " << int(at(off)[i]) << ", expected "
                                        << int(expected[i]);
    }
    std::memcpy(at(off), pristine(off), n);
    return r;
  }

 private:
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> pristine_;
  uint8_t* base_;
};

using CopyFn = StatusCode (*)(const void*, void*, int);
using FillFn = StatusCode (*)(const uint8_t* value, void*, int);
using ZeroFn = StatusCode (*)(void*, int);

// A form of one family: the exported entry, or the internal form of one level (entry null at the other levels).
template <class Fn>
struct Form {
  const char* name;
  size_t size;
  Fn call;
  Fn internal[7];
  Fn At(int level) const { return call != nullptr ? call : internal[level]; }
};

template <class T>
T FromBytes(const uint8_t* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

#define QUILLON_COPY(fn, T) [](const void* s, void* d, int n) { return fn(static_cast<const T*>(s), static_cast<T*>(d), n); }
#define QUILLON_ZERO(fn, T) [](void* d, int n) { return fn(static_cast<T*>(d), n); }
#define QUILLON_FILL(fn, T) \
  [](const uint8_t* v, void* d, int n) { return fn(FromBytes<T>(v), static_cast<T*>(d), n); }

const Form<CopyFn> kCopies[] = {
    {"Copy_8u", 1, QUILLON_COPY(tulsCopy_8u, uint8_t), {}},
    {"Copy_16s", 2, QUILLON_COPY(tulsCopy_16s, int16_t), {}},
    {"Copy_32f", 4, QUILLON_COPY(tulsCopy_32f, float), {}},
    {"Copy_64f", 8, QUILLON_COPY(tulsCopy_64f, double), {}},
    {"Copy_64fc", 16, QUILLON_COPY(tulsCopy_64fc, Complex64f), {}},
    {"ownsCopy_8u_U8",
     1,
     nullptr,
     {nullptr, nullptr, QUILLON_COPY(u8::ownsCopy_8u_U8, uint8_t), QUILLON_COPY(n8::ownsCopy_8u_U8, uint8_t)}},
    {"ownsCopy_32s_U8",
     4,
     nullptr,
     {nullptr, nullptr, QUILLON_COPY(u8::ownsCopy_32s_U8, int32_t), QUILLON_COPY(n8::ownsCopy_32s_U8, int32_t)}},
};

const Form<CopyFn> kMoves[] = {
    {"Move_8u", 1, QUILLON_COPY(tulsMove_8u, uint8_t), {}},
    {"Move_32f", 4, QUILLON_COPY(tulsMove_32f, float), {}},
    {"Move_64fc", 16, QUILLON_COPY(tulsMove_64fc, Complex64f), {}},
};

const Form<FillFn> kSets[] = {
    {"Set_8u", 1, [](const uint8_t* v, void* d, int n) { return tulsSet_8u(v[0], static_cast<uint8_t*>(d), n); }, {}},
    {"Set_16s", 2, QUILLON_FILL(tulsSet_16s, int16_t), {}},
    {"Set_32f", 4, QUILLON_FILL(tulsSet_32f, float), {}},
    {"Set_32sc", 8, QUILLON_FILL(tulsSet_32sc, Complex32s), {}},
    {"Set_32fc", 8, QUILLON_FILL(tulsSet_32fc, Complex32f), {}},
    {"ownsSet_32s_U8",
     4,
     nullptr,
     {nullptr, nullptr, QUILLON_FILL(u8::ownsSet_32s_U8, int32_t), QUILLON_FILL(n8::ownsSet_32s_U8, int32_t)}},
};

const Form<ZeroFn> kZeros[] = {
    {"Zero_8u", 1, QUILLON_ZERO(tulsZero_8u, uint8_t), {}},
    {"Zero_16s", 2, QUILLON_ZERO(tulsZero_16s, int16_t), {}},
    {"Zero_32f", 4, QUILLON_ZERO(tulsZero_32f, float), {}},
    {"Zero_32fc", 8, QUILLON_ZERO(tulsZero_32fc, Complex32f), {}},
    {"ownsZero_64fc",
     16,
     nullptr,
     {QUILLON_ZERO(mx::ownsZero_64fc, Complex64f), QUILLON_ZERO(m7::ownsZero_64fc, Complex64f),
      QUILLON_ZERO(u8::ownsZero_64fc, Complex64f), QUILLON_ZERO(n8::ownsZero_64fc, Complex64f),
      QUILLON_ZERO(y8::ownsZero_64fc, Complex64f), QUILLON_ZERO(e9::ownsZero_64fc, Complex64f),
      QUILLON_ZERO(l9::ownsZero_64fc, Complex64f)}},
};
#undef QUILLON_COPY
#undef QUILLON_ZERO
#undef QUILLON_FILL

// Lengths in elements: 1 to 80, and the element counts next to the byte counts where the size classes of the
// 16- and 32-byte levels change (32, 64, 128, 256, 512 bytes) and where the fill kernels' 128-byte steps run a few
// times between their first and last stores (1024 bytes). The light sweep keeps the ends and those crossings.
std::vector<int> Lengths(size_t size) {
  std::vector<int> extra;
  for (int bytes : {32, 64, 128, 256, 512, 1024}) {
    const int n = bytes / static_cast<int>(size);
    for (int k : {n - 1, n, n + 1})
      if (k >= 1) extra.push_back(k);
  }
  std::vector<int> v = SweepValues(1, 80, 6, 11, {});
  for (int k : extra)
    if (k > 80 || LightSweep()) v.push_back(k);
  return v;
}

// Offsets 0..63 within a 64-byte line.
std::vector<int> Offsets() { return SweepValues(0, 63, 2, 7, {15, 16, 17, 31, 32, 33}); }

constexpr size_t kMaxBytes = 1600;

class ShortRanges : public LevelTest {};

TEST_P(ShortRanges, CopyEveryLengthAtEveryOffsetPair) {
  Area src(kGuard + 64 + kMaxBytes + kGuard, 3), dst(kGuard + 64 + kMaxBytes + kGuard, 4);
  for (const Form<CopyFn>& f : kCopies) {
    const CopyFn call = f.At(level());
    if (call == nullptr) continue;
    SCOPED_TRACE(f.name);
    for (int len : Lengths(f.size)) {
      const size_t n = len * f.size;
      for (int so : Offsets()) {
        const uint8_t* s = src.at(kGuard + so);
        for (int dOff : Offsets()) {
          ASSERT_EQ(call(s, dst.at(kGuard + dOff), len), tulStsNoErr);
          ASSERT_TRUE(dst.Holds(kGuard + dOff, s, n))
              << len << " elements from offset " << so << " to offset " << dOff;
        }
      }
    }
  }
}

TEST_P(ShortRanges, MoveEveryDistanceFromMinus80To80) {
  // The source at every offset of a line; the destination `dist` bytes above (a backward move when positive) or
  // below it. The result is what the source held before the call.
  Area a(kGuard + 80 + 64 + kMaxBytes + 80 + kGuard, 5);
  std::vector<int> distances = SweepValues(-80, 80, 6, 5, {-65, -64, -63, -33, -32, -31, -17, -16, -15, -9, -8, -7, -1,
                                                           0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65});
  for (const Form<CopyFn>& f : kMoves) {
    SCOPED_TRACE(f.name);
    for (int len : Lengths(f.size)) {
      const size_t n = len * f.size;
      for (int base : Offsets()) {
        const size_t from = kGuard + 80 + base;
        for (int dist : distances) {
          const size_t to = from + dist;
          ASSERT_EQ(f.call(a.at(from), a.at(to), len), tulStsNoErr);
          // Outside the destination range, everything keeps its noise (the source range included).
          const size_t lo = std::min(from, to) - kGuard, hi = std::max(from, to) + n + kGuard;
          ASSERT_EQ(std::memcmp(a.at(lo), a.pristine(lo), to - lo), 0)
              << len << " elements moved by " << dist << " from offset " << base << ": a byte below was written";
          ASSERT_EQ(std::memcmp(a.at(to + n), a.pristine(to + n), hi - to - n), 0)
              << len << " elements moved by " << dist << " from offset " << base << ": a byte above was written";
          ASSERT_TRUE(a.Holds(to, a.pristine(from), n)) << len << " elements moved by " << dist << " from offset "
                                                        << base;
        }
      }
    }
  }
}

// Distinct bytes, so that a fill out of phase shows.
constexpr uint8_t kValue[8] = {0x81, 0x92, 0xA3, 0xB4, 0x45, 0x56, 0x67, 0x78};

TEST_P(ShortRanges, SetAndZeroEveryLengthAtEveryOffset) {
  // Every offset within a line, so also destinations that are not multiples of the element size.
  Area dst(kGuard + 64 + kMaxBytes + kGuard, 6);
  std::vector<uint8_t> expected(kMaxBytes);
  for (const Form<FillFn>& f : kSets) {
    const FillFn call = f.At(level());
    if (call == nullptr) continue;
    SCOPED_TRACE(f.name);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = kValue[i % f.size];
    for (int len : Lengths(f.size)) {
      for (int off : Offsets()) {
        ASSERT_EQ(call(kValue, dst.at(kGuard + off), len), tulStsNoErr);
        ASSERT_TRUE(dst.Holds(kGuard + off, expected.data(), len * f.size)) << len << " elements at offset " << off;
      }
    }
  }
  const std::vector<uint8_t> zeros(kMaxBytes, 0);
  for (const Form<ZeroFn>& f : kZeros) {
    const ZeroFn call = f.At(level());
    if (call == nullptr) continue;
    SCOPED_TRACE(f.name);
    for (int len : Lengths(f.size)) {
      for (int off : Offsets()) {
        ASSERT_EQ(call(dst.at(kGuard + off), len), tulStsNoErr);
        ASSERT_TRUE(dst.Holds(kGuard + off, zeros.data(), len * f.size)) << len << " elements at offset " << off;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ShortRanges);

}  // namespace
}  // namespace quillon::test
