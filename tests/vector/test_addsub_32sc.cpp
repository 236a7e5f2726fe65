// Add and subtract of 32sc vectors with a scale factor: both parts of every element against the exact reference,
// the documented examples, the length tested before the pointers, and the splitting of vectors longer than a
// signed 32-bit count of parts can hold.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_addsub_support.h"
#include "vector/addsub/chunk.h"

namespace quillon::test {
namespace {

using addsub::Lcg;
using addsub::Placed;

// One row per operation. The two-source form writes to a third array, while the in-place form uses
// its second pointer as both second source and destination.
struct ComplexOp {
  const char* name;
  bool sub;
  StatusCode (*sfs)(const Complex32s*, const Complex32s*, Complex32s*, int, int);
  StatusCode (*isfs)(const Complex32s*, Complex32s*, int, int);
};

const ComplexOp kOps[] = {{"Add_32sc", false, tulsAdd_32sc_Sfs, tulsAdd_32sc_ISfs},
                          {"Sub_32sc", true, tulsSub_32sc_Sfs, tulsSub_32sc_ISfs}};

// Subtraction takes the first source from the second, b - a. The 64-bit value cannot overflow, so
// clamping happens only after scaling: a = 1, b = INT32_MIN gives -2147483649, which becomes
// INT32_MIN at scale factor 0.
int32_t Expected(bool sub, int32_t a, int32_t b, int sf) {
  const int64_t v = sub ? int64_t{b} - a : int64_t{a} + b;
  return static_cast<int32_t>(addsub::Scaled(v, sf, INT32_MIN, INT32_MAX));
}

// Placed counts 32-bit parts, so an array for len complex elements needs 2 * len of them.
Complex32s* AsComplex(Placed<int32_t>& p) { return reinterpret_cast<Complex32s*>(p.ptr()); }

class AddSub32sc : public LevelTest {};

TEST_P(AddSub32sc, BothPartsFollowTheScaledRule) {
  // The values near 2^30 put sums right at the limits: 1073741823 + 1073741824 is INT32_MAX, and
  // 1073741824 twice is one too many. The fill loop's modulus 15 must match this count.
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1073741825, -1073741824, -3, -2, -1, 0, 1, 2, 3,
                           1073741823, 1073741824, INT32_MAX - 1, INT32_MAX};
  constexpr int kMax = 301;
  Lcg rng(31);
  std::vector<int32_t> a(2 * kMax), b(2 * kMax);
  for (int i = 0; i < 2 * kMax; ++i) {
    a[i] = i % 2 ? edges[(i / 2) % 15] : static_cast<int32_t>(rng.next());
    // Imaginary parts pair every edge with every other: a moves on with each element, b only after
    // 15, so 225 of the 301 elements cover all pairs. Real parts are random, with b shifted to
    // vary its magnitude.
    b[i] = i % 2 ? edges[(i / 30) % 15] : static_cast<int32_t>(rng.next() >> (i % 31));
  }
  for (const ComplexOp& op : kOps) {
    for (int sf : {INT_MIN, -31, -30, -29, -1, 0, 1, 2, 3, 31, 32, 33, INT_MAX}) {
      SCOPED_TRACE(::testing::Message() << op.name << " sf=" << sf);
      for (int len : {1, 2, 3, 4, 5, 6, 7, 11, 12, 17, 23, kMax}) {
        for (size_t off : {0, 4, 8, 12, 1}) {
          // The three arrays get different offsets, for example 28, 20 and 12 for off = 12; off =
          // 1 also takes them off the 4-byte grid.
          Placed<int32_t> x(2 * len, (off + 16) % 32), y(2 * len, (off + 8) % 32), d(2 * len, off);
          x.assign(a.data(), 2 * len);
          y.assign(b.data(), 2 * len);
          ASSERT_EQ(op.sfs(AsComplex(x), AsComplex(y), AsComplex(d), len, sf), tulStsNoErr);
          // Must come after the out-of-place call, because it overwrites y, the second source of
          // both.
          ASSERT_EQ(op.isfs(AsComplex(x), AsComplex(y), len, sf), tulStsNoErr);
          for (int i = 0; i < 2 * len; ++i) {
            const int32_t want = Expected(op.sub, a[i], b[i], sf);
            ASSERT_EQ(d.get(i), want) << "len " << len << " part " << i << " a=" << a[i] << " b=" << b[i];
            ASSERT_EQ(y.get(i), want) << "in place, len " << len << " part " << i;
          }
          EXPECT_TRUE(d.untouchedOutside(2 * len));
          EXPECT_TRUE(y.untouchedOutside(2 * len));
        }
      }
    }
  }
}

TEST_P(AddSub32sc, Examples) {
  const Complex32s first[] = {{INT32_MAX, 5}, {1, 0}, {1, 3}, {INT32_MIN, INT32_MIN}};
  const Complex32s second[] = {{1, -5}, {INT32_MIN, 0}, {0, 0}, {INT32_MIN, 7}};
  Complex32s d[4];
  ASSERT_EQ(tulsAdd_32sc_Sfs(first, second, d, 1, 0), tulStsNoErr);
  EXPECT_EQ(d[0].re, INT32_MAX);
  EXPECT_EQ(d[0].im, 0);
  ASSERT_EQ(tulsSub_32sc_Sfs(first + 1, second + 1, d, 1, 0), tulStsNoErr);
  EXPECT_EQ(d[0].re, INT32_MIN);
  EXPECT_EQ(d[0].im, 0);
  // Halves round to even: (1 + 0) / 2 = 0.5 gives 0 and (3 + 0) / 2 = 1.5 gives 2.
  ASSERT_EQ(tulsAdd_32sc_Sfs(first + 2, second + 2, d, 1, 1), tulStsNoErr);
  EXPECT_EQ(d[0].re, 0);
  EXPECT_EQ(d[0].im, 2);
  // The largest possible magnitude is 2^32, from INT32_MIN twice. Divided by 2^33 it is -0.5,
  // which rounds to 0, so from 33 on every result is zero.
  for (int sf : {33, 34, INT_MAX}) {
    ASSERT_EQ(tulsAdd_32sc_Sfs(first, second, d, 4, sf), tulStsNoErr);
    for (const Complex32s& c : d) EXPECT_TRUE(c.re == 0 && c.im == 0);
  }
}

TEST_P(AddSub32sc, LengthIsTestedBeforePointers) {
  Placed<int32_t> a(8, 0), b(8, 0), d(8, 0);
  for (const ComplexOp& op : kOps) {
    for (int sf : {0, INT_MAX, INT_MIN}) {
      for (int len : {0, -1, INT_MIN}) {
        EXPECT_EQ(op.sfs(nullptr, nullptr, nullptr, len, sf), tulStsSizeErr);
        EXPECT_EQ(op.sfs(AsComplex(a), AsComplex(b), AsComplex(d), len, sf), tulStsSizeErr);
        EXPECT_EQ(op.isfs(nullptr, nullptr, len, sf), tulStsSizeErr);
        EXPECT_EQ(op.isfs(AsComplex(a), AsComplex(d), len, sf), tulStsSizeErr);
      }
      // A null pointer fails the first (and for these lengths only) call of the 32s routine, in or after the
      // chunk loop, before anything is written.
      for (int len : {1, 0x3ffffffe, 0x3fffffff, 0x7ffffffc, INT_MAX}) {
        // The arrays hold 8 parts whatever len says, so these calls rely on the error coming
        // before any element is accessed.
        EXPECT_EQ(op.sfs(nullptr, AsComplex(b), AsComplex(d), len, sf), tulStsNullPtrErr) << len;
        EXPECT_EQ(op.sfs(AsComplex(a), nullptr, AsComplex(d), len, sf), tulStsNullPtrErr) << len;
        EXPECT_EQ(op.sfs(AsComplex(a), AsComplex(b), nullptr, len, sf), tulStsNullPtrErr) << len;
        EXPECT_EQ(op.isfs(nullptr, AsComplex(d), len, sf), tulStsNullPtrErr) << len;
        EXPECT_EQ(op.isfs(AsComplex(a), nullptr, len, sf), tulStsNullPtrErr) << len;
      }
    }
  }
  EXPECT_TRUE(d.untouchedOutside(0));
}

TEST_P(AddSub32sc, IndexFormsStepByElement) {
  std::vector<Complex32s> a(6), b(6), d(6, Complex32s{-7, -7});
  for (int i = 0; i < 6; ++i) {
    a[i] = {i, 10 * i};
    b[i] = {100 * i, 1000 * i};
  }
  // Each index follows its array: d[3] = b[2] - a[1] = (200 - 1, 2000 - 10) and d[4] = b[3] -
  // a[2]. The neighbours d[2] and d[5] must keep -7.
  ASSERT_EQ(tulsSub_32sc_Sfs_Idx(a.data(), 1, b.data(), 2, d.data(), 3, 2, 0), tulStsNoErr);
  EXPECT_EQ(d[2].re, -7);
  EXPECT_EQ(d[3].re, 199);
  EXPECT_EQ(d[3].im, 1990);
  EXPECT_EQ(d[4].re, 298);
  EXPECT_EQ(d[5].im, -7);
}

QUILLON_AT_EVERY_LEVEL(AddSub32sc);

// The chunk loop on its own, with a routine that records its calls.
struct Call {
  // Offset and count are in 32-bit parts, not complex elements; the offset can exceed the int
  // range.
  std::ptrdiff_t offset;
  int count;
  bool operator==(const Call&) const = default;
};

// Call numbers start at 0, so the default failCall of -1 never matches and every call succeeds. No
// memory is touched, which makes huge lengths cheap.
std::vector<Call> Chunks(int len, StatusCode failAt = 0, int failCall = -1, StatusCode* result = nullptr) {
  std::vector<Call> calls;
  const StatusCode s = chunking::ForComplexChunks(len, [&](std::ptrdiff_t offset, int count) {
    calls.push_back({offset, count});
    return static_cast<int>(calls.size()) - 1 == failCall ? failAt : tulStsNoErr;
  });
  if (result) *result = s;
  return calls;
}

TEST(AddSub32scChunks, SplitsLongVectors) {
  // The largest multiple of 4 that fits an int, equal to 0x3ffffffe complex elements.
  constexpr std::ptrdiff_t kChunkParts = 0x7ffffffc;
  StatusCode s = -1;
  EXPECT_EQ(Chunks(1, 0, -1, &s), (std::vector<Call>{{0, 2}}));
  EXPECT_EQ(s, tulStsNoErr);
  EXPECT_EQ(Chunks(0x3ffffffe), (std::vector<Call>{{0, 0x7ffffffc}}));
  // These 0x7ffffffe parts would fit an int, yet the last 2 go into a second call.
  EXPECT_EQ(Chunks(0x3fffffff), (std::vector<Call>{{0, 0x7ffffffc}, {kChunkParts, 2}}));
  EXPECT_EQ(Chunks(0x7ffffffc, 0, -1, &s), (std::vector<Call>{{0, 0x7ffffffc}, {kChunkParts, 0x7ffffffc}}));
  EXPECT_EQ(s, tulStsNoErr);
  // INT_MAX elements are 4294967294 parts: two full chunks of 2147483644 and 6 left over.
  EXPECT_EQ(Chunks(INT_MAX),
            (std::vector<Call>{{0, 0x7ffffffc}, {kChunkParts, 0x7ffffffc}, {2 * kChunkParts, 6}}));
  EXPECT_TRUE(Chunks(0, 0, -1, &s).empty());
  EXPECT_EQ(s, tulStsSizeErr);
  EXPECT_TRUE(Chunks(-3).empty());
}

TEST(AddSub32scChunks, FailingChunkEndsTheLoop) {
  StatusCode s = 0;
  // This length needs three calls, so failing call 0, 1 or 2 must leave one, two or three
  // recorded, with the routine's own status returned unchanged.
  EXPECT_EQ(Chunks(INT_MAX, tulStsNullPtrErr, 0, &s).size(), 1u);
  EXPECT_EQ(s, tulStsNullPtrErr);
  EXPECT_EQ(Chunks(INT_MAX, -99, 1, &s).size(), 2u);
  EXPECT_EQ(s, -99);
  EXPECT_EQ(Chunks(INT_MAX, -98, 2, &s).size(), 3u);
  EXPECT_EQ(s, -98);
}

}  // namespace
}  // namespace quillon::test
