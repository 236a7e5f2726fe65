// Add and subtract of 8u, 16s and 32s vectors with a scale factor: every element against an exact reference over
// the scale factors around each class limit and at both ends of the int range, every length up to 47 and a long
// one, every destination byte offset, out of place, in place and with the destination equal to a source; the
// documented examples; argument checks; zero fill without reading the sources.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_addsub_support.h"

namespace quillon::test {
namespace {

using addsub::Lcg;
using addsub::Placed;

// Arguments are first source, second source, destination, length and scale factor. The destination
// may be either source, which Aliased relies on.
template <class T>
using SfsFn = StatusCode (*)(const T*, const T*, T*, int, int);
// Here the second pointer is both second source and destination, so a subtraction computes srcDst
// - src.
template <class T>
using ISfsFn = StatusCode (*)(const T*, T*, int, int);

template <class T>
struct Op {
  const char* name;
  // Selects the exact formula in Exact. True means second operand minus first.
  bool sub;
  SfsFn<T> sfs;
  ISfsFn<T> isfs;
  // For Add_8u the largest sum is 510: 510 / 2^9 = 0.996 rounds to 1, while 510 / 2^10 = 0.498
  // rounds to 0, so the value is 9. Sub_8u reaches only 255, hence 8. For 16s the largest
  // magnitude is 65536, which gives 1 at 16 and the tie 0.5, rounded to 0, at 17.
  int upper;  // last scale factor that can give a non-zero result
  // For 8u the smallest non-zero value is 1: at -7 it becomes 128 and fits, at -8 it becomes 256
  // and clamps to 255.
  int lower;  // last scale factor at which some non-zero result does not saturate
};

// Each table keeps the addition at index 0 and the subtraction at index 1, because the example
// tests pick the rows by index.
const Op<uint8_t> kOps8u[] = {{"Add_8u", false, tulsAdd_8u_Sfs, tulsAdd_8u_ISfs, 9, -7},
                              {"Sub_8u", true, tulsSub_8u_Sfs, tulsSub_8u_ISfs, 8, -7}};
const Op<int16_t> kOps16s[] = {{"Add_16s", false, tulsAdd_16s_Sfs, tulsAdd_16s_ISfs, 16, -15},
                               {"Sub_16s", true, tulsSub_16s_Sfs, tulsSub_16s_ISfs, 16, -15}};
const Op<int32_t> kOps32s[] = {{"Add_32s", false, tulsAdd_32s_Sfs, tulsAdd_32s_ISfs, 32, -30},
                               {"Sub_32s", true, tulsSub_32s_Sfs, tulsSub_32s_ISfs, 32, -30}};

// Unscaled result in 64 bits, so even INT32_MIN + INT32_MIN or INT32_MAX - INT32_MIN cannot
// overflow. Subtraction is b - a: a = 10, b = 3 gives -7, which an unsigned type later clamps to
// 0.
template <class T>
int64_t Exact(bool sub, T a, T b) {
  return sub ? int64_t{b} - int64_t{a} : int64_t{a} + int64_t{b};
}

template <class T>
T Expected(bool sub, T a, T b, int sf) {
  // Scaled has already clamped to the range of T, so the narrowing cast loses nothing.
  return static_cast<T>(addsub::Scaled(Exact(sub, a, b), sf, std::numeric_limits<T>::min(),
                                       std::numeric_limits<T>::max()));
}

template <class T>
std::vector<int> SweepFactors(const Op<T>& op) {
  // Each limit is taken with its neighbours on both sides, since that is where the outcome changes
  // from scaled to all-saturated or all-zero. INT_MIN is included because its negation does not
  // fit an int, so it must not be turned into a shift count by changing its sign.
  return {INT_MIN, op.lower - 1, op.lower, op.lower + 1, -1, 0, 1, 2, 3, op.upper - 1, op.upper, op.upper + 1,
          INT_MAX};
}

// Values at and next to the ends of the range, around zero and around the powers of two that the lane methods
// split at.
template <class T>
std::vector<T> Edges() {
  // Candidates are built in 64 bits so that hi + 1 or -p - 1 can exist before the range filter
  // below drops what T cannot hold.
  const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  std::vector<int64_t> v = {lo, lo + 1, lo + 2, lo + 3, hi, hi - 1, hi - 2, hi - 3, 0, 1, 2, 3, -1, -2, -3, -4};
  // digits leaves out the sign bit: 8 for uint8_t, 15 for int16_t, 31 for int32_t. The powers are
  // therefore 2^7, 2^6, 2^4 for 8u, 2^14, 2^13, 2^7 for 16s and 2^30, 2^29, 2^15 for 32s.
  const int bits = std::numeric_limits<T>::digits;
  for (int k : {bits - 1, bits - 2, bits / 2}) {
    const int64_t p = int64_t{1} << k;
    for (int64_t x : {p - 1, p, p + 1, -p - 1, -p, -p + 1}) v.push_back(x);
  }
  std::vector<T> out;
  // For uint8_t this removes the negative candidates. The values 0 to 3 then appear twice, as lo +
  // k and as themselves, which only repeats some pairs.
  for (int64_t x : v)
    if (x >= lo && x <= hi) out.push_back(static_cast<T>(x));
  return out;
}

// Operand pairs: all pairs of edge values, pairs whose exact value lies on or next to a rounding tie of scale
// factors 1..34, and random pairs.
template <class T>
void MakeOperands(bool sub, size_t n, std::vector<T>& a, std::vector<T>& b, uint64_t seed) {
  const std::vector<T> e = Edges<T>();
  const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  // The generator depends on the seed alone, so a failing element comes back on the next run.
  // Adding, removing or reordering calls to rng changes the operands after that point.
  Lcg rng(seed);
  a.clear();
  b.clear();
  size_t pair = 0;
  while (a.size() < n) {
    // Each pass appends exactly one pair, so a.size() is also the element index and the three
    // kinds alternate through the array, mixing within any stretch of neighbouring elements.
    const size_t kind = a.size() % 3;
    // Edge pairs take one slot in three, so n decides how many are reached: 34 edge values make
    // 1156 pairs and need n of about 3468. Once they are used up, these slots fall through to the
    // random branch.
    if (kind == 0 && pair < e.size() * e.size()) {
      a.push_back(e[pair % e.size()]);
      b.push_back(e[pair / e.size()]);
      ++pair;
    } else if (kind == 1) {
      // v = m * 2^s + 2^(s-1) + delta, split into operands within range.
      const int s = 1 + static_cast<int>(rng.in(0, std::numeric_limits<T>::digits + 1));
      const int64_t vmin = sub ? lo - hi : 2 * lo, vmax = sub ? hi - lo : 2 * hi;
      const int64_t step = int64_t{1} << s;
      // The range of m goes slightly past both ends so that ties near vmin and vmax are reached
      // too; the clamp below pulls overshoots back.
      const int64_t m = rng.in(vmin / step - 1, vmax / step);
      // With s = 2 and m = 2 this gives 9, 10 or 11, which scale to 2, 2 (tie 2.5 to even) and 3.
      // With m = 3 it gives 13, 14 or 15, which scale to 3, 4 (tie 3.5 to even) and 4.
      const int64_t v = std::clamp<int64_t>(m * step + step / 2 + rng.in(-1, 1), vmin, vmax);
      // Choose x with both x and v - x (Add) or x - v ... within range.
      int64_t x;
      if (sub) {  // v = b - a: b = v + a, a in [lo, hi] with v + a in [lo, hi]
        // The bounds keep a and v + a in range together: for 8u and v = 200, a lies in 0..55 and b
        // in 200..255. The interval is never empty because v was clamped to what two operands can
        // produce.
        x = rng.in(std::max(lo, lo - v), std::min(hi, hi - v));
        a.push_back(static_cast<T>(x));
        b.push_back(static_cast<T>(v + x));
      } else {  // v = a + b
        // For 8u and v = 300, x lies in 45..255, and so does v - x.
        x = rng.in(std::max(lo, v - hi), std::min(hi, v - lo));
        a.push_back(static_cast<T>(x));
        b.push_back(static_cast<T>(v - x));
      }
    } else {
      a.push_back(static_cast<T>(rng.in(lo, hi)));
      b.push_back(static_cast<T>(rng.in(lo, hi)));
    }
  }
}

// Runs one form with every placement and checks every element and the bytes around the result.
template <class T>
class Sweep {
 public:
  // The buffers are sized for n elements at offset 32. Offsets passed to place later stay below
  // 32, so each placement fits the capacity. op is kept by reference and must outlive the sweep.
  Sweep(const Op<T>& op, size_t n, uint64_t seed) : op_(op), n_(n), x_(n, 32), y_(n, 32), d_(n, 32) {
    MakeOperands(op.sub, n, a_, b_, seed);
  }

  // An ASSERT that fails in one of the helpers returns from that helper only, so the remaining
  // placements still run.
  void Run(int sf) {
    SCOPED_TRACE(::testing::Message() << op_.name << " sf=" << sf);
    expect_.resize(n_);
    // One set of expected values serves every length, because element i of the result depends on
    // element i of the sources alone.
    for (size_t i = 0; i < n_; ++i) expect_[i] = Expected(op_.sub, a_[i], b_[i], sf);
    for (int len = 1; len <= 47; ++len) {
      for (size_t off = 0; off < 32; ++off) {
        // The multipliers 3 and 5 are odd, so as off passes through 0..31 each source also takes
        // all 32 offsets, in varying positions relative to the destination. Odd offsets put 16s
        // and 32s elements off their natural alignment.
        OutOfPlace(len, off, (3 * off + 1) % 32, (5 * off + 2) % 32, sf);
        InPlace(len, (off + 7) % 32, off, sf);
      }
      for (size_t off : {0, 3, 4, 8, 12, 18}) Aliased(len, off, sf);
    }
    // The long length is 1013 from SweepAll. It is odd, so blocks of any even size leave a
    // remainder.
    for (size_t off : {0, 1, 2, 4, 8, 16, 28}) {
      OutOfPlace(static_cast<int>(n_), off, off, (off + 4) % 32, sf);
      InPlace(static_cast<int>(n_), (off + 12) % 32, off, sf);
      Aliased(static_cast<int>(n_), off, sf);
    }
  }

 private:
  void OutOfPlace(int len, size_t dOff, size_t aOff, size_t bOff, int sf) {
    // place refills the buffer with the guard pattern, so it has to come before assign. For d_,
    // which gets no assign, it also wipes the previous result, so an element left unwritten shows
    // the pattern instead of an old correct value.
    x_.place(len, aOff);
    y_.place(len, bOff);
    d_.place(len, dOff);
    x_.assign(a_.data(), len);
    y_.assign(b_.data(), len);
    ASSERT_EQ(op_.sfs(x_.ptr(), y_.ptr(), d_.ptr(), len, sf), tulStsNoErr);
    Check(d_, len, "out of place", dOff);
  }
  void InPlace(int len, size_t sOff, size_t dOff, int sf) {
    x_.place(len, sOff);
    d_.place(len, dOff);
    x_.assign(a_.data(), len);
    // The destination starts out holding the second operand, so the expected values are the same
    // as for the out-of-place form.
    d_.assign(b_.data(), len);
    ASSERT_EQ(op_.isfs(x_.ptr(), d_.ptr(), len, sf), tulStsNoErr);
    Check(d_, len, "in place", dOff);
  }
  void Aliased(int len, size_t off, int sf) {
    x_.place(len, (off + 5) % 32);
    y_.place(len, off);
    x_.assign(a_.data(), len);
    y_.assign(b_.data(), len);
    ASSERT_EQ(op_.sfs(x_.ptr(), y_.ptr(), y_.ptr(), len, sf), tulStsNoErr);
    Check(y_, len, "destination = second source", off);
    // The first call has overwritten y_ with results, so both operands are placed and loaded again
    // before the first source becomes the destination.
    x_.place(len, off);
    y_.place(len, (off + 9) % 32);
    x_.assign(a_.data(), len);
    y_.assign(b_.data(), len);
    ASSERT_EQ(op_.sfs(x_.ptr(), y_.ptr(), x_.ptr(), len, sf), tulStsNoErr);
    Check(x_, len, "destination = first source", off);
  }
  // Stops at the first wrong element to keep the log short. The guard bytes are looked at only
  // when every element matches.
  void Check(const Placed<T>& d, int len, const char* form, size_t off) {
    for (int i = 0; i < len; ++i) {
      if (d.get(i) != expect_[i]) {
        // Widening to int64_t makes 8u values print as numbers; a uint8_t would be streamed as a
        // character.
        ADD_FAILURE() << form << " len=" << len << " offset=" << off << " element " << i << ": a=" << int64_t{a_[i]}
                      << " b=" << int64_t{b_[i]} << " got " << int64_t{d.get(i)} << " want " << int64_t{expect_[i]};
        return;
      }
    }
    EXPECT_TRUE(d.untouchedOutside(len)) << form << " len=" << len << " offset=" << off;
  }

  const Op<T>& op_;
  size_t n_;
  std::vector<T> a_, b_, expect_;
  Placed<T> x_, y_, d_;  // placed anew for every call
};

// Gives the parameterised tests their own suite name and inherits level(), which the zero-fill
// test passes on.
class AddSubInt : public LevelTest {};

template <class T, size_t N>
void SweepAll(const Op<T> (&ops)[N], uint64_t seed) {
  for (const Op<T>& op : ops) {
    // The operands depend on op.sub, so each operation gets its own sweep. They are generated once
    // and reused for every scale factor.
    Sweep<T> sweep(op, 1013, seed);
    for (int sf : SweepFactors(op)) sweep.Run(sf);
  }
}

TEST_P(AddSubInt, Sweep8u) { SweepAll(kOps8u, 1); }
TEST_P(AddSubInt, Sweep16s) { SweepAll(kOps16s, 2); }
TEST_P(AddSubInt, Sweep32s) { SweepAll(kOps32s, 3); }

// Long calls (mostly vector blocks) over many operand pairs at every scale factor from below the sign limit to
// above the zero-fill limit.
template <class T, size_t N>
void Dense(const Op<T> (&ops)[N], const std::vector<T>& a, const std::vector<T>& b, int sfFrom, int sfTo) {
  // b must be as long as a, since the length of a is used for both.
  const int n = static_cast<int>(a.size());
  std::vector<T> d(n), inPlace(n);
  // The extremes and their neighbours guard against arithmetic on the scale factor that wraps,
  // such as sf - 1 at INT_MIN or sf + 1 at INT_MAX.
  std::vector<int> factors = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
  for (int sf = sfFrom; sf <= sfTo; ++sf) factors.push_back(sf);
  for (const Op<T>& op : ops) {
    for (int sf : factors) {
      ASSERT_EQ(op.sfs(a.data(), b.data(), d.data(), n, sf), tulStsNoErr);
      // The in-place call replaces its second operand, so it is restored for each scale factor.
      inPlace = b;
      ASSERT_EQ(op.isfs(a.data(), inPlace.data(), n, sf), tulStsNoErr);
      for (int i = 0; i < n; ++i) {
        const T want = Expected(op.sub, a[i], b[i], sf);
        if (d[i] != want || inPlace[i] != want) {
          // FAIL returns from Dense, so the first mismatch ends the whole run, including the
          // operations still to come.
          FAIL() << op.name << " sf=" << sf << " a=" << int64_t{a[i]} << " b=" << int64_t{b[i]} << ": got "
                 << int64_t{d[i]} << " / in place " << int64_t{inPlace[i]} << ", want " << int64_t{want};
        }
      }
    }
  }
}

TEST_P(AddSubInt, EveryPairOfBytes) {
  std::vector<uint8_t> a(65536), b(65536);
  for (int i = 0; i < 65536; ++i) {
    // The low byte goes to a and the high byte to b: i = 4660 (0x1234) gives a = 52 and b = 18.
    // The 65536 values of i thus cover each pair once.
    a[i] = static_cast<uint8_t>(i & 255);
    b[i] = static_cast<uint8_t>(i >> 8);
  }
  // The range reaches three steps beyond the limits -7 and 9, so both the saturating and the
  // all-zero side are covered.
  Dense(kOps8u, a, b, -10, 12);
}

TEST_P(AddSubInt, ManyPairs16s) {
  std::vector<int16_t> a, b;
  MakeOperands<int16_t>(false, 12000, a, b, 11);
  std::vector<int16_t> a2, b2;
  // Ties are built for one operation at a time, so a second set is made for subtraction. Dense
  // then runs both operations over both sets.
  MakeOperands<int16_t>(true, 12000, a2, b2, 12);
  a.insert(a.end(), a2.begin(), a2.end());
  b.insert(b.end(), b2.begin(), b2.end());
  Dense(kOps16s, a, b, -18, 19);
}

TEST_P(AddSubInt, ManyPairs32s) {
  std::vector<int32_t> a, b;
  MakeOperands<int32_t>(false, 6000, a, b, 21);
  std::vector<int32_t> a2, b2;
  MakeOperands<int32_t>(true, 6000, a2, b2, 22);
  a.insert(a.end(), a2.begin(), a2.end());
  b.insert(b.end(), b2.begin(), b2.end());
  Dense(kOps32s, a, b, -34, 36);
}

// Documented examples: first source a, second source b (in place: source a, source-and-destination b).
struct Example {
  bool sub;
  // 64-bit fields let one struct serve all three element types; RunExamples casts the operands
  // down to T, so they must fit it.
  int64_t a, b;
  int sf;
  // Result after rounding and saturation. For a subtraction it comes from b - a, so a = 3, b = 10
  // at factor 0 wants 7.
  int64_t want;
};

template <class T>
void RunExamples(const Op<T>& add, const Op<T>& sub, std::initializer_list<Example> examples) {
  for (const Example& e : examples) {
    const Op<T>& op = e.sub ? sub : add;
    SCOPED_TRACE(::testing::Message() << op.name << " a=" << e.a << " b=" << e.b << " sf=" << e.sf);
    // Element 0 and element 40 (inside a vector block) carry the example; the rest is filler.
    std::vector<T> a(48, T{1}), b(48, T{2}), d(48);
    a[0] = a[40] = static_cast<T>(e.a);
    b[0] = b[40] = static_cast<T>(e.b);
    ASSERT_EQ(op.sfs(a.data(), b.data(), d.data(), 48, e.sf), tulStsNoErr);
    EXPECT_EQ(int64_t{d[0]}, e.want);
    EXPECT_EQ(int64_t{d[40]}, e.want);
    // This must follow the out-of-place checks, because it overwrites b, which both calls read.
    ASSERT_EQ(op.isfs(a.data(), b.data(), 48, e.sf), tulStsNoErr);
    EXPECT_EQ(int64_t{b[0]}, e.want);
    EXPECT_EQ(int64_t{b[40]}, e.want);
  }
}

TEST_P(AddSubInt, Examples8u) {
  // The rows sit on both sides of a boundary: at factor 9, 200 + 57 = 257 is just over half of 512
  // and gives 1, while 200 + 56 = 256 is a tie and goes to the even 0. At -8, 3 - 5 = -2 clamps to
  // 0, not to 255.
  RunExamples(kOps8u[0], kOps8u[1],
              {{false, 200, 100, 0, 255},      {false, 1, 0, 1, 0},          {false, 2, 1, 1, 2},
               {false, 3, 2, 1, 2},            {false, 255, 255, 1, 255},    {false, 255, 254, 1, 254},
               {false, 2, 0, 2, 0},            {false, 3, 3, 2, 2},          {false, 5, 5, 2, 2},
               {false, 7, 7, 2, 4},            {false, 255, 255, 9, 1},      {false, 200, 57, 9, 1},
               {false, 200, 56, 9, 0},         {false, 200, 55, 9, 0},       {false, 255, 255, 10, 0},
               {false, 255, 255, 1000000, 0},  {false, 100, 100, -1, 255},   {false, 50, 50, -1, 200},
               {false, 127, 0, -1, 254},       {false, 64, 64, -1, 255},     {false, 1, 0, -7, 128},
               {false, 1, 1, -7, 255},         {false, 0, 0, -8, 0},         {false, 0, 1, -8, 255},
               {false, 0, 0, INT_MIN, 0},      {false, 1, 0, INT_MIN, 255},  {true, 10, 3, 0, 0},
               {true, 3, 10, 0, 7},            {true, 0, 255, 8, 1},         {true, 0, 129, 8, 1},
               {true, 0, 128, 8, 0},           {true, 0, 255, 9, 0},         {true, 0, 255, INT_MAX, 0},
               {true, 0, 255, 1, 128},         {true, 4, 5, 1, 0},           {true, 4, 5, 0, 1},
               {true, 4, 5, -7, 128},          {true, 4, 5, -8, 255},        {true, 5, 3, -8, 0},
               {true, 5, 3, 1, 0},             {true, 5, 3, -3, 0},          {true, 3, 200, -8, 255},
               {true, 3, 3, INT_MIN, 0}});
}

TEST_P(AddSubInt, Examples16s) {
  // Sums such as 32767 + 1 = 32768, halved to 16384, come out right only if the intermediate is
  // not saturated to 16 bits. At -15 the ends differ: -1 becomes exactly -32768, while 1 becomes
  // 32768 and clamps to 32767.
  RunExamples(kOps16s[0], kOps16s[1],
              {{false, 30000, 10000, 0, 32767},    {false, -30000, -10000, 0, -32768}, {false, -1, 0, 1, 0},
               {false, -3, 0, 1, -2},              {false, 1, 0, 1, 0},                {false, 3, 0, 1, 2},
               {false, 32767, 32767, 1, 32767},    {false, -32768, -32768, 1, -32768}, {false, 32767, 1, 1, 16384},
               {false, 32767, 1, 2, 8192},         {false, 32767, 32767, 2, 16384},    {false, -32768, -1, 1, -16384},
               {false, 32767, 32767, 16, 1},       {false, -32768, -32768, 16, -1},    {false, 16384, 16384, 16, 0},
               {false, 16384, 16385, 16, 1},       {false, -16384, -16384, 16, 0},     {false, -32768, -1, 16, -1},
               {false, 32767, 32767, 17, 0},       {false, -32768, -32768, INT_MAX, 0}, {false, 1, 0, -15, 32767},
               {false, -1, 0, -15, -32768},        {false, 0, 0, -15, 0},              {false, 1, 0, -16, 32767},
               {false, 0, 0, -16, 0},              {false, -1, 0, INT_MIN, -32768},    {false, 1, -1, -16, 0},
               {false, 16383, 0, -1, 32766},       {false, 16384, 0, -1, 32767},       {false, -16384, 0, -1, -32768},
               {false, -16385, 0, -1, -32768},     {false, 32767, -32768, -1, -2},     {false, 32767, -32768, -15, -32768},
               {false, 32767, 1, -3, 32767},       {false, -32768, -32768, -15, -32768}, {false, 2, 0, 2, 0},
               {false, 6, 0, 2, 2},                {false, 10, 0, 2, 2},               {false, -2, 0, 2, 0},
               {false, -6, 0, 2, -2},              {true, 5, 3, 0, -2},                {true, -32768, 32767, 1, 32767},
               {true, 32767, -32768, 1, -32768},   {true, -32768, 32767, 0, 32767},    {true, -32768, 32767, 2, 16384},
               {true, -32768, 32767, 16, 1},       {true, 32767, -32768, 16, -1},      {true, 1, -32768, 1, -16384},
               {true, 1, -32768, -4, -32768},      {true, 5, 6, -16, 32767},           {true, 6, 5, -16, -32768},
               {true, 5, 5, -16, 0},               {true, 5, 5, INT_MIN, 0},           {true, 0, 16384, -1, 32767},
               {true, 0, -1, -15, -32768}});
}

TEST_P(AddSubInt, Examples32s) {
  const int64_t MIN = INT32_MIN, MAX = INT32_MAX;
  // MAX - MIN is 4294967295, beyond 32 bits signed. At factor 1 it is 2147483647.5, rounds to the
  // even 2147483648 and clamps to MAX; at factor 2 it is 1073741823.75 and gives 1073741824.
  RunExamples(kOps32s[0], kOps32s[1],
              {{false, MAX, 1, 0, MAX},         {false, MIN, -1, 0, MIN},       {false, MAX, MIN, 0, -1},
               {true, MIN, 0, 0, MAX},          {true, 1, MIN, 0, MIN},         {true, 5, 3, 0, -2},
               {false, 1, 0, 1, 0},             {false, 1, 2, 1, 2},            {false, -1, 0, 1, 0},
               {false, -3, 0, 1, -2},           {false, MIN, MIN, 1, MIN},      {false, MAX, MAX, 1, MAX},
               {true, MIN, MAX, 1, MAX},        {true, MAX, MIN, 1, MIN},       {false, 2, 0, 2, 0},
               {false, 6, 0, 2, 2},             {false, 10, 0, 2, 2},           {false, 3, 0, 2, 1},
               {false, -3, 0, 2, -1},           {true, 2, 0, 2, 0},             {true, 6, 0, 2, -2},
               {true, 0, 3, 2, 1},              {true, 3, 0, 2, -1},            {true, MIN, MAX, 2, 1073741824},
               {false, 4, 0, 3, 0},             {false, 12, 0, 3, 2},           {false, -4, 0, 3, 0},
               {false, 20, 0, 3, 2},            {false, -12, 0, 3, -2},         {false, MAX, MAX, 32, 1},
               {false, MIN, MIN, 32, -1},       {false, MAX, 1, 32, 0},         {false, MAX, 2, 32, 1},
               {false, MIN, 0, 32, 0},          {true, MIN, MAX, 32, 1},        {true, MAX, MIN, 32, -1},
               {false, MIN, MIN, 33, 0},        {false, MAX, MAX, 33, 0},       {false, MAX, MAX, INT_MAX, 0},
               {false, 1, 0, -30, 1073741824},  {false, 1, 1, -30, MAX},        {false, -1, -1, -30, MIN},
               {false, -1, 0, -30, -1073741824}, {false, -2, -1, -30, MIN},     {false, 1, 0, -31, MAX},
               {false, -1, 0, -31, MIN},        {false, 0, 0, -31, 0},          {false, MIN, MIN, INT_MIN, MIN},
               {false, MAX, MIN, INT_MIN, MIN}, {false, 1073741823, 0, -1, 2147483646},
               {false, 1073741824, 0, -1, MAX}, {false, -1073741824, 0, -1, MIN}, {false, -1073741825, 0, -1, MIN},
               {true, 7, 7, INT_MIN, 0},        {true, MIN, MAX, -1, MAX},      {true, MAX, MIN, -30, MIN}});
}

// Null pointers come first, then the length; nothing is written either way, whatever the scale factor.
template <class T, size_t N>
void CheckOrder(const Op<T> (&ops)[N]) {
  for (const Op<T>& op : ops) {
    SCOPED_TRACE(op.name);
    Placed<T> a(8, 1), b(8, 2), d(8, 3);
    for (int sf : {0, 1, -1, INT_MIN, INT_MAX, 100, -100}) {
      // Length 5 shows the pointer check on its own; 0 and -1 are size errors too and show that
      // the null pointer is reported first.
      for (int len : {0, 5, -1}) {
        EXPECT_EQ(op.sfs(nullptr, b.ptr(), d.ptr(), len, sf), tulStsNullPtrErr);
        EXPECT_EQ(op.sfs(a.ptr(), nullptr, d.ptr(), len, sf), tulStsNullPtrErr);
        EXPECT_EQ(op.sfs(a.ptr(), b.ptr(), nullptr, len, sf), tulStsNullPtrErr);
        EXPECT_EQ(op.isfs(nullptr, d.ptr(), len, sf), tulStsNullPtrErr);
        EXPECT_EQ(op.isfs(a.ptr(), nullptr, len, sf), tulStsNullPtrErr);
      }
      for (int len : {0, -1, INT_MIN}) {
        EXPECT_EQ(op.sfs(a.ptr(), b.ptr(), d.ptr(), len, sf), tulStsSizeErr);
        EXPECT_EQ(op.isfs(a.ptr(), d.ptr(), len, sf), tulStsSizeErr);
      }
    }
    // With a count of 0 the elements themselves must still hold the pattern. d is never refilled,
    // so this one check covers all calls above.
    EXPECT_TRUE(d.untouchedOutside(0));
  }
}

TEST_P(AddSubInt, NullPointerBeforeLengthNothingWritten) {
  CheckOrder(kOps8u);
  CheckOrder(kOps16s);
  CheckOrder(kOps32s);
}

// Above the zero-fill limit the destination is cleared without the sources being read.
// (At l9 the 8u subtraction computes scale factor 9, whose results are all 0 as well, from the sources.)
template <class T, size_t N>
void ZeroFillReadsNoSource(const Op<T> (&ops)[N], int level) {
  NoAccessPage page;
  ASSERT_TRUE(page.ok());
  for (const Op<T>& op : ops) {
    // sizeof(T) == 1 singles out 8u among the tables used here. At level 6 its subtraction starts
    // from factor 10; the other cases start right after upper.
    const int first = op.upper + (sizeof(T) == 1 && op.sub && level == 6 ? 2 : 1);
    for (int sf : {first, first + 1, 1000, INT_MAX}) {
      // 1000 elements of int32_t take 4000 bytes, which stays within a 4096-byte page.
      for (int len : {1, 37, 1000}) {
        Placed<T> d(len, 4);
        // i | 1 is odd and stays non-zero after the cast to 8 bits (256 becomes 257, then 1), so a
        // zero found later must have been written by the call.
        for (int i = 0; i < len; ++i) d.set(i, static_cast<T>(i | 1));
        ASSERT_EQ(op.sfs(page.as<T>(), page.as<T>(), d.ptr(), len, sf), tulStsNoErr) << op.name;
        for (int i = 0; i < len; ++i) ASSERT_EQ(d.get(i), T{0}) << op.name << " sf=" << sf;
        EXPECT_TRUE(d.untouchedOutside(len));
        // The first call left zeros behind; without new non-zero values the in-place check would
        // pass even if nothing were written.
        for (int i = 0; i < len; ++i) d.set(i, static_cast<T>(i | 1));
        ASSERT_EQ(op.isfs(page.as<T>(), d.ptr(), len, sf), tulStsNoErr) << op.name;
        for (int i = 0; i < len; ++i) ASSERT_EQ(d.get(i), T{0}) << op.name << " sf=" << sf;
      }
    }
  }
}

TEST_P(AddSubInt, ZeroFillReadsNoSource) {
  ZeroFillReadsNoSource(kOps8u, level());
  ZeroFillReadsNoSource(kOps16s, level());
  ZeroFillReadsNoSource(kOps32s, level());
}

// The source being the source-and-destination array: addition scales 2v, subtraction gives 0.
template <class T, size_t N>
void SameArray(const Op<T> (&ops)[N]) {
  std::vector<T> a, unused;
  MakeOperands<T>(false, 301, a, unused, 5);
  for (const Op<T>& op : ops) {
    // One range spans the limits of all three types, from below -30 to above 32.
    for (int sf = -35; sf <= 36; ++sf) {
      std::vector<T> x = a;
      ASSERT_EQ(op.isfs(x.data(), x.data(), static_cast<int>(x.size()), sf), tulStsNoErr);
      for (size_t i = 0; i < x.size(); ++i) {
        // Taken from a, because x already holds results here. For 16s, v = -32768 gives -65536,
        // which is -1 at factor 16 and the tie -0.5, rounded to 0, at factor 17.
        const int64_t v = op.sub ? 0 : 2 * int64_t{a[i]};
        const T want = static_cast<T>(
            addsub::Scaled(v, sf, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        ASSERT_EQ(x[i], want) << op.name << " sf=" << sf << " element " << a[i];
      }
    }
  }
}

TEST_P(AddSubInt, SourceIsTheInPlaceArray) {
  SameArray(kOps8u);
  SameArray(kOps16s);
  SameArray(kOps32s);
}

QUILLON_AT_EVERY_LEVEL(AddSubInt);

// The reference itself on values worked out by hand.
TEST(AddSubReference, RoundsHalfToEvenAndSaturates) {
  EXPECT_EQ(addsub::Scaled(5, 1, -100, 100), 2);
  EXPECT_EQ(addsub::Scaled(7, 1, -100, 100), 4);
  // Traced: -5 / 2 truncates to -2 with remainder -1, which becomes the floor -3 with remainder 1.
  // That is a tie and -3 is odd, so it moves up to -2.
  EXPECT_EQ(addsub::Scaled(-5, 1, -100, 100), -2);
  EXPECT_EQ(addsub::Scaled(-3, 1, -100, 100), -2);
  EXPECT_EQ(addsub::Scaled(-1, 1, -100, 100), 0);
  // The most negative 32s sum at factor 33 is exactly -0.5: floor -1, tie, odd, so 0.
  EXPECT_EQ(addsub::Scaled(-(int64_t{1} << 32), 33, INT32_MIN, INT32_MAX), 0);
  // 3 * 32 = 96 still fits the limit of 100; 4 * 32 = 128 in the next line clamps.
  EXPECT_EQ(addsub::Scaled(3, -5, -100, 100), 96);
  EXPECT_EQ(addsub::Scaled(4, -5, -100, 100), 100);
  // The extreme factors are answered from the sign of v or with 0, before any shift count is
  // formed.
  EXPECT_EQ(addsub::Scaled(-1, INT_MIN, -100, 100), -100);
  EXPECT_EQ(addsub::Scaled(1, INT_MAX, -100, 100), 0);
}

}  // namespace
}  // namespace quillon::test
