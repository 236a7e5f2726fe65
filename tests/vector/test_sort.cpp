// Sorting with and without the array of original positions: argument checks, the documented placements of equal
// keys and signed zeros, the byte counting path against the range loop (127/128 elements), selection pass against
// one partition (9/10), adversarial inputs (sorted, reversed, all equal, organ pipe) and random vectors of every
// type checked against std::sort and, for the positions, that every position names its element's origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Maps an element type to its four sort entries, so the checks below can be written once. The
// primary template is only declared: a type without a specialization fails to compile.
template <class T>
struct Ops;
template <>
struct Ops<uint8_t> {
  static constexpr auto up = tulsSortAscend_8u_I, down = tulsSortDescend_8u_I;
  static constexpr auto iup = tulsSortIndexAscend_8u_I, idown = tulsSortIndexDescend_8u_I;
};
template <>
struct Ops<int16_t> {
  static constexpr auto up = tulsSortAscend_16s_I, down = tulsSortDescend_16s_I;
  static constexpr auto iup = tulsSortIndexAscend_16s_I, idown = tulsSortIndexDescend_16s_I;
};
template <>
struct Ops<int32_t> {
  static constexpr auto up = tulsSortAscend_32s_I, down = tulsSortDescend_32s_I;
  static constexpr auto iup = tulsSortIndexAscend_32s_I, idown = tulsSortIndexDescend_32s_I;
};
template <>
struct Ops<float> {
  static constexpr auto up = tulsSortAscend_32f_I, down = tulsSortDescend_32f_I;
  static constexpr auto iup = tulsSortIndexAscend_32f_I, idown = tulsSortIndexDescend_32f_I;
};

// First position where two arrays differ (bit patterns), or -1.
int FirstDifference(const void* a, const void* b, int n, int size) {
  // Works on bytes, so it tells -0.0 from +0.0 and finds equal NaN patterns equal, which == on
  // floats would not.
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  for (int i = 0; i < n; ++i)
    if (std::memcmp(x + i * size, y + i * size, size) != 0) return i;
  return -1;
}

// Sorts v both ways, plain and with positions, and checks against std::sort on (value, position) pairs.
template <class T>
void CheckSorts(const std::vector<T>& v, const char* what) {
  // The input must hold no NaN: std::sort needs a consistent order, and == would fail on a NaN
  // that is in the right place. A fatal failure in here returns from this helper, not from the
  // calling test.
  const int n = static_cast<int>(v.size());
  for (bool asc : {true, false}) {
    std::vector<T> want = v;
    std::sort(want.begin(), want.end());
    if (!asc) std::reverse(want.begin(), want.end());  // equal values are equal, so order among them is moot
    std::vector<T> got = v;
    ASSERT_EQ((asc ? Ops<T>::up : Ops<T>::down)(got.data(), n), tulStsNoErr);
    // Compared with ==, so zeros of either sign may stand in for each other; their exact placement
    // is pinned in SignedZeros.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(got[i] == want[i]) << what << " n=" << n << " i=" << i << " asc=" << asc;
    std::vector<T> gi = v;
    // Filled with -7 so that a position the sort never writes fails the range test below.
    std::vector<int32_t> idx(n, -7);
    ASSERT_EQ((asc ? Ops<T>::iup : Ops<T>::idown)(gi.data(), idx.data(), n), tulStsNoErr);
    // Marks the origins already named. n positions in range without a repeat are a permutation of
    // 0 .. n - 1.
    std::vector<char> seen(n, 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(idx[i] >= 0 && idx[i] < n && !seen[idx[i]]) << what << " n=" << n << " i=" << i;
      seen[idx[i]] = 1;
      ASSERT_TRUE(gi[i] == want[i]) << what << " n=" << n << " i=" << i;
      // The element at i must be, bit for bit, the input element that its position names: {3, 1}
      // sorted ascending is {1, 3} with positions {1, 0}.
      ASSERT_EQ(FirstDifference(&gi[i], &v[idx[i]], 1, sizeof(T)), -1) << what << " n=" << n << " i=" << i;
    }
  }
}

// Runs CheckSorts on input shapes that tend to upset partitioning sorts. The values are kept small
// enough to fit a uint8_t as well, so duplicates are common at the larger lengths.
template <class T>
void CheckAdversarial(int n, std::mt19937& rng) {
  std::vector<T> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<T>(i % 100);
  std::sort(v.begin(), v.end());
  CheckSorts(v, "sorted");
  std::reverse(v.begin(), v.end());
  CheckSorts(v, "reversed");
  // Rises, then falls: n = 10 gives 0 1 2 3 4 5 4 3 2 1. The remainder by 90 makes longer vectors
  // repeat the slope.
  for (int i = 0; i < n; ++i) v[i] = static_cast<T>(i < n / 2 ? i % 90 : (n - i) % 90);
  CheckSorts(v, "organ pipe");
  for (auto& x : v) x = static_cast<T>(rng() % 3);
  CheckSorts(v, "three values");
  // 0 .. 249 for bytes and -120 .. 129 for the signed types, so that negative keys are covered
  // too.
  for (auto& x : v) x = static_cast<T>(static_cast<int>(rng() % 250) - (std::is_same_v<T, uint8_t> ? 0 : 120));
  CheckSorts(v, "random");
  std::fill(v.begin(), v.end(), static_cast<T>(7));
  CheckSorts(v, "equal");
  // All equal: the positions stay 0, 1, ...
  std::vector<int32_t> idx(n), iota(n);
  std::iota(iota.begin(), iota.end(), 0);
  // Sorting equal values leaves w as it was, so the descending call gets the same input as the
  // ascending one.
  std::vector<T> w = v;
  Ops<T>::iup(w.data(), idx.data(), n);
  ASSERT_EQ(FirstDifference(idx.data(), iota.data(), n, 4), -1) << n;
  Ops<T>::idown(w.data(), idx.data(), n);
  ASSERT_EQ(FirstDifference(idx.data(), iota.data(), n, 4), -1) << n;
}

class Sort : public LevelTest {};

// A null pointer wins over a bad length, for the positions array as well. Length 1 is valid: the
// value stays, its position becomes 0, and idx[1] keeps its 9.
TEST_P(Sort, ArgumentChecks) {
  int32_t v[2] = {2, 1}, idx[2] = {9, 9};
  EXPECT_EQ(tulsSortAscend_32s_I(nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsSortAscend_32s_I(v, 0), tulStsSizeErr);
  EXPECT_EQ(tulsSortDescend_8u_I(reinterpret_cast<uint8_t*>(v), -1), tulStsSizeErr);
  EXPECT_EQ(tulsSortAscend_32s_I(v, 1), tulStsNoErr);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(tulsSortIndexAscend_32s_I(v, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsSortIndexAscend_32s_I(nullptr, idx, -3), tulStsNullPtrErr);
  EXPECT_EQ(tulsSortIndexAscend_32s_I(v, idx, 0), tulStsSizeErr);
  EXPECT_EQ(idx[0], 9);
  EXPECT_EQ(tulsSortIndexDescend_32s_I(v, idx, 1), tulStsNoErr);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 9);
  EXPECT_EQ(v[0], 2);
}

// Equal keys do not keep their input order, but where they go is fixed. Ascending, {3, 1, 3, 1}
// takes its 1s from positions 3 and 1, in that order. A different algorithm that sorts correctly
// would still fail here.
TEST_P(Sort, PlacementOfEqualKeys) {
  // Widens the keys to int32_t so that one expected list serves all four types.
  auto values = [](const auto& v) { return std::vector<int32_t>(v.begin(), v.end()); };
  auto check = [&values](auto tag) {
    using T = decltype(tag);
    std::vector<T> v = {3, 1, 3, 1};
    std::vector<int32_t> idx(4);
    Ops<T>::iup(v.data(), idx.data(), 4);
    EXPECT_EQ(values(v), (std::vector<int32_t>{1, 1, 3, 3}));
    EXPECT_EQ(idx, (std::vector<int32_t>{3, 1, 0, 2}));
    v = {3, 1, 3, 1};
    Ops<T>::idown(v.data(), idx.data(), 4);
    EXPECT_EQ(values(v), (std::vector<int32_t>{3, 3, 1, 1}));
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 2, 1, 3}));
    // Twelve elements lie above the 9/10 limit, so partitioning takes part. The ascending
    // positions of float differ from those of the integer types; the descending ones agree.
    const std::vector<T> twelve = {2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1};
    idx.resize(12);
    v = twelve;
    Ops<T>::iup(v.data(), idx.data(), 12);
    if constexpr (std::is_same_v<T, float>)
      EXPECT_EQ(idx, (std::vector<int32_t>{11, 10, 2, 3, 7, 6, 5, 4, 8, 9, 1, 0}));
    else
      EXPECT_EQ(idx, (std::vector<int32_t>{6, 10, 2, 3, 7, 11, 5, 4, 8, 9, 1, 0}));
    v = twelve;
    Ops<T>::idown(v.data(), idx.data(), 12);
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 9, 8, 4, 5, 6, 7, 3, 2, 10, 11}));
  };
  check(uint8_t{});
  check(int16_t{});
  check(int32_t{});
  check(float{});
}

TEST_P(Sort, SignedZeros) {
  const float pz = 0.0f, nz = -0.0f;
  // Returns bit patterns, since -0.0 == +0.0 would hide a swap.
  auto plain = [](std::vector<float> v, bool asc) {
    (asc ? tulsSortAscend_32f_I : tulsSortDescend_32f_I)(v.data(), static_cast<int>(v.size()));
    std::vector<uint32_t> b;
    for (float x : v) b.push_back(Bits(x));
    return b;
  };
  auto bits = [](std::vector<float> v) {
    std::vector<uint32_t> b;
    for (float x : v) b.push_back(Bits(x));
    return b;
  };
  // The plain ascending sort exchanges two zeros whichever comes first, although they compare
  // equal. The sort with positions, further down, leaves such a pair in place.
  EXPECT_EQ(plain({pz, nz}, true), bits({nz, pz}));
  EXPECT_EQ(plain({nz, pz}, true), bits({pz, nz}));
  EXPECT_EQ(plain({pz, nz, pz}, true), bits({nz, pz, pz}));
  EXPECT_EQ(plain({1, nz, pz, -1}, true), bits({-1, pz, nz, 1}));
  EXPECT_EQ(plain({1, nz, pz, -1}, false), bits({1, pz, nz, -1}));
  std::vector<float> v = {pz, nz};
  std::vector<int32_t> idx(2);
  tulsSortIndexAscend_32f_I(v.data(), idx.data(), 2);
  EXPECT_EQ(bits(v), bits({pz, nz}));
  EXPECT_EQ(idx, (std::vector<int32_t>{0, 1}));
  v = {nz, pz};
  tulsSortIndexDescend_32f_I(v.data(), idx.data(), 2);
  EXPECT_EQ(bits(v), bits({nz, pz}));
  // Here the two forms differ on one input: with positions the zeros stay as nz, pz, while the
  // plain ascending sort above gave pz, nz.
  v = {1, nz, pz, -1};
  idx.resize(4);
  tulsSortIndexAscend_32f_I(v.data(), idx.data(), 4);
  EXPECT_EQ(bits(v), bits({-1, nz, pz, 1}));
  EXPECT_EQ(idx, (std::vector<int32_t>{3, 1, 2, 0}));
  v = {1, nz, pz, -1};
  tulsSortIndexDescend_32f_I(v.data(), idx.data(), 4);
  EXPECT_EQ(bits(v), bits({1, nz, pz, -1}));
  EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 2, 3}));
  // Many zeros of both signs with other values: still sorted by value, a permutation of the input.
  std::mt19937 rng(11);
  std::vector<float> w(300);
  // About a third of the elements are zeros of random sign; the others are whole numbers from -4
  // to 4.
  for (auto& x : w) x = (rng() % 3 == 0) ? ((rng() & 1) ? nz : pz) : static_cast<float>(static_cast<int>(rng() % 9) - 4);
  CheckSorts(w, "zeros");
}

// The lengths lie on both sides of the limits 9/10 and 127/128, so each path runs with its largest
// or smallest input.
TEST_P(Sort, LengthsAroundThePathLimits) {
  std::mt19937 rng(12);
  for (int n : {2, 3, 8, 9, 10, 11, 17, 127, 128, 129, 1000}) {
    CheckAdversarial<uint8_t>(n, rng);
    CheckAdversarial<int16_t>(n, rng);
    CheckAdversarial<int32_t>(n, rng);
    CheckAdversarial<float>(n, rng);
  }
  // Extremes of every type sort to the ends.
  std::vector<uint8_t> b = {255, 0, 7, 255, 0, 1, 2, 3, 4, 5, 6};
  CheckSorts(b, "bytes");
  std::vector<int16_t> s = {32767, -32768, 0, 5, -32768, 32767, 1, 2, 3, 4, -1};
  CheckSorts(s, "16s");
  std::vector<int32_t> l = {INT32_MAX, INT32_MIN, 0, INT32_MIN, 4, INT32_MAX, 1, 2, 3, -9, 8};
  CheckSorts(l, "32s");
  // Infinities are ordered like other values, and -1e-30f has to come before 0.
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> f = {inf, -inf, 0, 1e30f, -1e-30f, -inf, inf, 2, 3, 4, 5};
  CheckSorts(f, "32f");
}

TEST_P(Sort, LargeRandomVectors) {
  std::mt19937 rng(13);
  const int n = LightSweep() ? 5000 : 100000;
  std::vector<int32_t> a(n);
  for (auto& x : a) x = static_cast<int32_t>(rng());
  CheckSorts(a, "32s");
  std::vector<float> f(n);
  // Scales 32-bit integers by 2^-20 to floats between -2048 and 2048 with fractional parts. The
  // bytes further down have just 256 possible values, so long runs of equal keys are certain
  // there.
  for (auto& x : f) x = std::ldexp(static_cast<float>(static_cast<int32_t>(rng())), -20);
  CheckSorts(f, "32f");
  std::vector<int16_t> s(n);
  for (auto& x : s) x = static_cast<int16_t>(rng());
  CheckSorts(s, "16s");
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  CheckSorts(b, "8u");
}

// No order is asserted, since comparisons with NaN are false both ways. What must hold is that the
// sort ends, reports success and loses or invents no element.
TEST_P(Sort, NaNEndsWithAPermutation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(14);
  for (int n : {5, 10, 50, 1000}) {
    std::vector<float> v(n);
    for (auto& x : v) x = (rng() % 5 == 0) ? nan : static_cast<float>(rng() % 10);
    std::vector<float> w = v;
    EXPECT_EQ(tulsSortAscend_32f_I(w.data(), n), tulStsNoErr);
    std::vector<uint32_t> a, b;
    for (int i = 0; i < n; ++i) {
      a.push_back(Bits(v[i]));
      b.push_back(Bits(w[i]));
    }
    // Input and output are sorted as unsigned bit patterns, a total order in which NaNs compare
    // equal to themselves; equal lists mean the same elements.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    std::vector<int32_t> idx(n);
    w = v;
    EXPECT_EQ(tulsSortIndexDescend_32f_I(w.data(), idx.data(), n), tulStsNoErr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Bits(w[i]), Bits(v[idx[i]]));
  }
}

QUILLON_AT_EVERY_LEVEL(Sort);

}  // namespace
}  // namespace quillon::test
