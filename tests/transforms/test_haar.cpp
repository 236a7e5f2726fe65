// One-level Haar transforms at every level: checks and their order, the worked values, single precision against a
// double reference with one rounding per step, integers against exact rounded and saturated values (the guard pair
// included), every scale factor class, odd lengths and unaligned arrays with every level giving the same bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// These limits serve as extreme inputs and as the saturation bounds in RefScale.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// Fill value for integer outputs: a slot that still holds it after a call is taken as not written.
constexpr int32_t kMark = 0x5A5A5A5A;

// v * 2^-s rounded to nearest even and saturated, in long double (exact for |v| < 2^34).
int32_t RefScale(int64_t v, int64_t s) {
  // The negation is done in 64 bits, so a scale factor of INT32_MIN does not overflow, and the
  // clamp makes the exponent fit the int that ldexp takes. At either end of the clamp a nonzero v
  // has already gone to zero or far past the int32 range, so the result stays the same.
  long double t = std::ldexp(static_cast<long double>(v), static_cast<int>(std::max<int64_t>(-100000, std::min<int64_t>(100000, -s))));
  // nearbyint follows the current rounding mode, which by default sends ties to even: 3.5 gives 4
  // and 2.5 gives 2.
  t = std::nearbyint(t);
  // Saturation has to come before the cast, because converting an out-of-range floating value to
  // int32_t is undefined.
  if (t > kMax) return kMax;
  if (t < kMin) return kMin;
  return static_cast<int32_t>(t);
}

// The four pairs whose halves differ by INT32_MAX: (x0, x1) -> (low, high).
struct Guard {
  int32_t x0, x1, low, high;
};
// Two entries differ from plain rounding. For (MIN, MAX - 1) the sum is -2, so the exact low would
// be -1, but the table has 0. For (MIN + 1, MAX - 1) the half difference 2147483646.5 would round
// to the even MAX - 1, but the table has MAX. The other two agree with RefScale.
constexpr Guard kGuards[] = {
    {kMin + 1, kMax, 0, kMax}, {kMin, kMax, 0, kMax}, {kMin, kMax - 1, 0, kMax}, {kMin + 1, kMax - 1, 0, kMax}};

// Writes *g only on a match, so callers may read it only after a true result.
bool IsGuard(int32_t x0, int32_t x1, Guard* g) {
  for (const Guard& c : kGuards) {
    if (c.x0 == x0 && c.x1 == x1) {
      *g = c;
      return true;
    }
  }
  return false;
}

// Forward reference of one pair at scale factor sf (0: the unscaled form with its guard pair).
void RefFwdPair(int32_t x0, int32_t x1, int sf, int32_t* low, int32_t* high) {
  Guard g;
  // The guard applies at factor 0 alone. At other factors the halving joins the scaling as one
  // shift of sf + 1, so the reference rounds once, and the 64-bit sum and difference cannot
  // overflow.
  if (sf == 0 && IsGuard(x0, x1, &g)) {
    *low = g.low;
    *high = g.high;
    return;
  }
  *low = RefScale(int64_t{x0} + x1, int64_t{sf} + 1);
  *high = RefScale(int64_t{x1} - x0, int64_t{sf} + 1);
}

// Inverse reference of one pair (sf = 1: the forward pair rule on (H, L), guard included).
void RefInvPair(int32_t l, int32_t h, int sf, int32_t* y0, int32_t* y1) {
  Guard g;
  // At sf = 1 the inverse computes (L - H) / 2 and (L + H) / 2, which are the forward high and low
  // of the pair (H, L). Hence the swapped arguments here and the swapped results below.
  if (sf == 1 && IsGuard(h, l, &g)) {
    *y0 = g.high;
    *y1 = g.low;
    return;
  }
  *y0 = RefScale(int64_t{l} - h, sf);
  *y1 = RefScale(int64_t{l} + h, sf);
}

// The fixed seed makes each run see the same samples. About a third are extremes and tie makers, a
// third lie in -20 .. 20, where rounding ties are frequent, and a third span the whole 32-bit
// range.
std::vector<int32_t> IntSamples(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  const int32_t special[] = {kMax, kMin, kMax - 1, kMin + 1, 0, 1, -1, 2, -2, 3, -3, 1 << 30, -(1 << 30),
                             (1 << 30) + 1, (1 << 30) - 1};
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t r = rng();
    if (r % 3 == 0) v[i] = special[rng() % (sizeof(special) / sizeof(special[0]))];
    else if (r % 3 == 1) v[i] = static_cast<int32_t>(rng() % 41) - 20;
    else v[i] = static_cast<int32_t>(rng());
  }
  return v;
}

// Calls through the scaled entries; sf = 0 goes to the unscaled operations.
StatusCode Fwd(const int32_t* x, int len, int32_t* lo, int32_t* hi, int sf, bool viaSfs) {
  // viaSfs alone picks the entry; when it is false, sf is dropped, so the caller must expect the
  // unscaled result whatever sf holds.
  return viaSfs ? tulsWTHaarFwd_32s_Sfs(x, len, lo, hi, sf) : tulsWTHaarFwd_32s(x, len, lo, hi);
}
StatusCode Inv(const int32_t* lo, const int32_t* hi, int32_t* y, int len, int sf, bool viaSfs) {
  return viaSfs ? tulsWTHaarInv_32s_Sfs(lo, hi, y, len, sf) : tulsWTHaarInv_32s(lo, hi, y, len);
}

class Haar : public LevelTest {};

// Null pointers are paired with bad lengths as well as a good one, which pins the order: the null
// error must win over the size error. No call here has fully valid arguments, so the outputs must
// keep their fill to the end.
TEST_P(Haar, ChecksInOrderWriteNothing) {
  float xf[4] = {1, 2, 3, 4}, lf[2] = {7, 7}, hf[2] = {7, 7}, yf[4] = {7, 7, 7, 7};
  int32_t xi[4] = {1, 2, 3, 4}, li[2] = {kMark, kMark}, hi[2] = {kMark, kMark}, yi[4] = {kMark, kMark, kMark, kMark};
  for (int len : {0, -1, kMin, 4}) {
    const StatusCode nullSt = tulStsNullPtrErr;
    EXPECT_EQ(tulsWTHaarFwd_32f(nullptr, len, lf, hf), nullSt);
    EXPECT_EQ(tulsWTHaarFwd_32f(xf, len, nullptr, hf), nullSt);
    EXPECT_EQ(tulsWTHaarFwd_32f(xf, len, lf, nullptr), nullSt);
    EXPECT_EQ(tulsWTHaarInv_32f(nullptr, hf, yf, len), nullSt);
    EXPECT_EQ(tulsWTHaarInv_32f(lf, nullptr, yf, len), nullSt);
    EXPECT_EQ(tulsWTHaarInv_32f(lf, hf, nullptr, len), nullSt);
    // The scale factor has no error of its own: even INT32_MIN and INT32_MAX must leave the null
    // and size results unchanged.
    for (int sf : {0, 1, -1, 40, kMin, kMax}) {
      for (bool viaSfs : {false, true}) {
        EXPECT_EQ(Fwd(nullptr, len, li, hi, sf, viaSfs), nullSt);
        EXPECT_EQ(Fwd(xi, len, nullptr, hi, sf, viaSfs), nullSt);
        EXPECT_EQ(Fwd(xi, len, li, nullptr, sf, viaSfs), nullSt);
        EXPECT_EQ(Inv(nullptr, hi, yi, len, sf, viaSfs), nullSt);
        EXPECT_EQ(Inv(li, nullptr, yi, len, sf, viaSfs), nullSt);
        EXPECT_EQ(Inv(li, hi, nullptr, len, sf, viaSfs), nullSt);
        if (len < 1) {
          EXPECT_EQ(Fwd(xi, len, li, hi, sf, viaSfs), tulStsSizeErr);
          EXPECT_EQ(Inv(li, hi, yi, len, sf, viaSfs), tulStsSizeErr);
        }
      }
    }
    if (len < 1) {
      EXPECT_EQ(tulsWTHaarFwd_32f(xf, len, lf, hf), tulStsSizeErr);
      EXPECT_EQ(tulsWTHaarInv_32f(lf, hf, yf, len), tulStsSizeErr);
    }
  }
  for (float v : lf) EXPECT_EQ(v, 7.0f);
  for (float v : hf) EXPECT_EQ(v, 7.0f);
  for (float v : yf) EXPECT_EQ(v, 7.0f);
  for (int32_t v : li) EXPECT_EQ(v, kMark);
  for (int32_t v : hi) EXPECT_EQ(v, kMark);
  for (int32_t v : yi) EXPECT_EQ(v, kMark);
}

TEST_P(Haar, FloatWorkedValues) {
  struct Case {
    std::vector<float> x, low, high;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // These cases fix the order of steps: d = x1 - x0, high = d / 2, low = x0 + high. For (1,
  // 16777218) d rounds to 16777216, so high is 8388608 and low 8388609, while halving the sum
  // would give 8388610. For (3e38, 3e38) the sum would overflow, but low stays finite. For (-3e38,
  // 3e38) d itself overflows and both outputs are infinite.
  const Case cases[] = {
      {{1, 3}, {2}, {1}},
      {{2, 5, 7}, {3.5f, 7}, {1.5f}},
      {{1, 16777218.0f}, {8388609.0f}, {8388608.0f}},
      {{3e38f, 3e38f}, {3e38f}, {0}},
      {{-3e38f, 3e38f}, {inf}, {inf}},
      {{1, 1e-8f}, {0.5f}, {-0.5f}},
  };
  for (const Case& c : cases) {
    const int len = static_cast<int>(c.x.size());
    // One extra element per output catches a write past ceil(len / 2) lows or floor(len / 2)
    // highs.
    std::vector<float> lo(c.low.size() + 1, -9.0f), hi(c.high.size() + 1, -9.0f);
    ASSERT_EQ(tulsWTHaarFwd_32f(c.x.data(), len, lo.data(), hi.data()), tulStsNoErr);
    for (std::size_t i = 0; i < c.low.size(); ++i) EXPECT_EQ(lo[i], c.low[i]) << len << " " << i;
    for (std::size_t i = 0; i < c.high.size(); ++i) EXPECT_EQ(hi[i], c.high[i]) << len << " " << i;
    EXPECT_EQ(lo[c.low.size()], -9.0f);
    EXPECT_EQ(hi[c.high.size()], -9.0f);
  }
  // Inverse: (3.5, 7), (1.5), len 3 -> (2, 5, 7); (0.5), (-0.5) -> (1, 0).
  const float l3[] = {3.5f, 7}, h3[] = {1.5f};
  float y[4] = {-9, -9, -9, -9};
  ASSERT_EQ(tulsWTHaarInv_32f(l3, h3, y, 3), tulStsNoErr);
  EXPECT_EQ(y[0], 2.0f);
  EXPECT_EQ(y[1], 5.0f);
  EXPECT_EQ(y[2], 7.0f);
  EXPECT_EQ(y[3], -9.0f);
  // These are the outputs of the pair (1, 1e-8) above: the small sample was lost when d rounded to
  // -1, so the inverse returns 0 for it.
  const float l2[] = {0.5f}, h2[] = {-0.5f};
  ASSERT_EQ(tulsWTHaarInv_32f(l2, h2, y, 2), tulStsNoErr);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(y[1], 0.0f);
}

// len = 1 and an odd last sample: copied as bits both ways, the high array neither written nor read.
TEST_P(Haar, OddLastSampleKeepsItsBits) {
  // Results are compared as bits, since a NaN never equals itself and -0.0 equals 0.0; a value
  // comparison would fail on the first and miss a lost sign on the second.
  for (uint32_t bits : {0x7F800001u, 0xFFC12345u, 0x80000000u, 0x3F800000u}) {
    for (int len : {1, 5}) {
      std::vector<float> x(len, 1.0f);
      x[len - 1] = std::bit_cast<float>(bits);
      float lo[3] = {-9, -9, -9}, hi[2] = {-9, -9}, y[5];
      ASSERT_EQ(tulsWTHaarFwd_32f(x.data(), len, lo, hi), tulStsNoErr);
      // The unpaired sample lands after the len / 2 pair lows: index 0 for length 1, index 2 for
      // length 5.
      EXPECT_EQ(Bits(lo[len / 2]), bits);
      if (len == 1) {
        EXPECT_EQ(hi[0], -9.0f);
      }
      // The high source is never read at len 1: pass a pointer to nothing readable in the array sense.
      ASSERT_EQ(tulsWTHaarInv_32f(lo, len == 1 ? reinterpret_cast<const float*>(&bits) + 1 : hi, y, len), tulStsNoErr);
      EXPECT_EQ(Bits(y[len - 1]), bits);
    }
  }
  int32_t lo[1] = {kMark}, hi[1] = {kMark}, y[1] = {0};
  const int32_t x[1] = {kMin};
  // Unlike the float copy, an unpaired integer is scaled, by sf and not sf + 1 because it is not
  // halved. INT32_MIN becomes -2^30 at sf = 1 and saturates back to INT32_MIN at sf = -1.
  for (int sf : {0, 1, -1}) {
    ASSERT_EQ(tulsWTHaarFwd_32s_Sfs(x, 1, lo, hi, sf), tulStsNoErr);
    EXPECT_EQ(lo[0], RefScale(kMin, sf));
    EXPECT_EQ(hi[0], kMark);
    ASSERT_EQ(tulsWTHaarInv_32s_Sfs(x, hi, y, 1, sf), tulStsNoErr);
    EXPECT_EQ(y[0], RefScale(kMin, sf));
  }
}

// Every length up to 40 at every alignment of the three arrays: the values of one rounding per step (checked in
// double), identical at every level, nothing written past the ends.
TEST_P(Haar, FloatAgainstReferenceUnaligned) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1e3f, 1e3f);
  const int stride = SweepStride(3);
  for (int len = 1; len <= 40; len += (len < 12 ? 1 : stride)) {
    for (int offX = 0; offX < 4; ++offX) {
      for (int offL = 0; offL < 4; offL += (LightSweep() ? 3 : 1)) {
        // Deriving this offset from the other two varies the high array's alignment without a
        // fourth loop; offL = 3 with offX = 2 gives 1.
        const int offH = (offL + offX) % 4;
        std::vector<float> xb(len + 4), lb(len + 8, -9.0f), hb(len + 8, -9.0f), yb(len + 8, -9.0f);
        float* x = xb.data() + offX;
        // About one sample in five is an integer from 0 to 8, which mixes exact small values with
        // the random fractions.
        for (int i = 0; i < len; ++i) x[i] = (rng() % 5 == 0) ? static_cast<float>(rng() % 9) : dist(rng);
        float* lo = lb.data() + offL;
        float* hi = hb.data() + offH;
        ASSERT_EQ(tulsWTHaarFwd_32f(x, len, lo, hi), tulStsNoErr);
        const int pairs = len / 2, lows = (len + 1) / 2;
        for (int k = 0; k < pairs; ++k) {
          // Computing in double and then narrowing gives the same bits as a single float
          // operation, because double has more than twice the float's precision. Each step must be
          // narrowed separately: low is built from the already rounded h.
          const float d = static_cast<float>(static_cast<double>(x[2 * k + 1]) - x[2 * k]);
          const float h = static_cast<float>(static_cast<double>(d) * 0.5);
          const float l = static_cast<float>(static_cast<double>(x[2 * k]) + h);
          ASSERT_EQ(Bits(hi[k]), Bits(h)) << len << " " << k;
          ASSERT_EQ(Bits(lo[k]), Bits(l)) << len << " " << k;
        }
        if (len & 1) {
          EXPECT_EQ(Bits(lo[pairs]), Bits(x[len - 1]));
        }
        EXPECT_EQ(lo[lows], -9.0f);
        EXPECT_EQ(hi[pairs], -9.0f);
        float* y = yb.data() + offH;
        ASSERT_EQ(tulsWTHaarInv_32f(lo, hi, y, len), tulStsNoErr);
        for (int k = 0; k < pairs; ++k) {
          // The inverse is checked against the lo and hi it was given, not against x, because
          // rounding in the forward step can keep a pair from coming back exactly.
          ASSERT_EQ(Bits(y[2 * k]), Bits(static_cast<float>(static_cast<double>(lo[k]) - hi[k])));
          ASSERT_EQ(Bits(y[2 * k + 1]), Bits(static_cast<float>(static_cast<double>(lo[k]) + hi[k])));
        }
        if (len & 1) {
          EXPECT_EQ(Bits(y[len - 1]), Bits(x[len - 1]));
        }
        EXPECT_EQ(y[len], -9.0f);
      }
    }
  }
}

TEST_P(Haar, IntWorkedValues) {
  struct Case {
    int32_t x0, x1, low, high;
  };
  // (5, 2) gives 3.5 and -1.5, which round to 4 and -2; (-3, 2) gives -0.5 and 2.5, which round to
  // 0 and 2. The mirrored extreme (MAX, MIN) is not a guard pair: its half difference
  // -2147483647.5 rounds to the even value INT32_MIN.
  const Case fwd[] = {{0, 1, 0, 0},        {1, 0, 0, 0},          {2, 5, 4, 2},        {5, 2, 4, -2},
                      {-3, 2, 0, 2},       {-1, -2, -2, 0},       {7, -7, 0, -7},      {-5, -4, -4, 0},
                      {kMax, kMax, kMax, 0}, {kMin, kMin, kMin, 0}, {kMax, kMin, 0, kMin}};
  for (const Case& c : fwd) {
    const int32_t x[2] = {c.x0, c.x1};
    int32_t lo = kMark, hi = kMark;
    ASSERT_EQ(tulsWTHaarFwd_32s(x, 2, &lo, &hi), tulStsNoErr);
    EXPECT_EQ(lo, c.low) << c.x0 << " " << c.x1;
    EXPECT_EQ(hi, c.high) << c.x0 << " " << c.x1;
  }
  for (const Guard& g : kGuards) {
    const int32_t x[2] = {g.x0, g.x1};
    int32_t lo = kMark, hi = kMark;
    ASSERT_EQ(tulsWTHaarFwd_32s(x, 2, &lo, &hi), tulStsNoErr);
    EXPECT_EQ(lo, g.low) << g.x0 << " " << g.x1;
    EXPECT_EQ(hi, g.high) << g.x0 << " " << g.x1;
    // The scaled inverse at sf = 1 shares the guard with (x0, x1) = (H, L).
    int32_t y[2];
    ASSERT_EQ(tulsWTHaarInv_32s_Sfs(&g.x1, &g.x0, y, 2, 1), tulStsNoErr);
    EXPECT_EQ(y[0], g.high);
    EXPECT_EQ(y[1], g.low);
  }
  // Here the fields of Case mean L, H, y0 and y1. For (0, MIN) the difference 2^31 saturates to
  // MAX; for (-1, MIN) the difference is exactly MAX and the sum saturates to MIN.
  const Case inv[] = {{kMax, 1, kMax - 1, kMax}, {kMin, 1, kMin, kMin + 1}, {kMax, kMax, 0, kMax},
                      {0, kMin, kMax, kMin},     {-1, kMin, kMax, kMin}};
  for (const Case& c : inv) {
    int32_t y[2];
    ASSERT_EQ(tulsWTHaarInv_32s(&c.x0, &c.x1, y, 2), tulStsNoErr);
    EXPECT_EQ(y[0], c.low);
    EXPECT_EQ(y[1], c.high);
  }
}

TEST_P(Haar, ScaledWorkedValues) {
  struct Case {
    int sf;
    std::vector<int32_t> x, low, high;
  };
  // At sf = 1 the pair (5, 6) gives 11 / 4 = 2.75, so 3, while the unpaired 7 gives 7 / 2 = 3.5,
  // so 4. At sf = 31 a sum of 2^31 is exactly one half and rounds to 0, and one more unit makes it
  // 1. At sf = -31 a pair is shifted left by 30 but the last sample by 31, so 1 becomes 2^30 in
  // one and saturates in the other.
  const Case fwd[] = {
      {1, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4}, {0, 0, 0}},
      {-1, {1, 2, 3, 4, 5, 6, 7}, {3, 7, 11, 14}, {1, 1, 1}},
      {1, {1, 1, 3, 3, -1, -1, -3, -3}, {0, 2, 0, -2}, {0, 0, 0, 0}},
      {31, {1 << 30, 1 << 30, 1 << 30, (1 << 30) + 1, 1 << 30}, {0, 1, 0}, {0, 0}},
      {31, {(1 << 30) + 1}, {1}, {}},
      {32, {kMin, kMin, kMax}, {0, 0}, {0}},
      {kMax, {kMin, kMin, kMax}, {0, 0}, {0}},
      {-31, {0, 1, 0, 0, 1}, {1 << 30, 0, kMax}, {1 << 30, 0}},
      {-32, {0, 0, 0, -1, 0}, {0, kMin, 0}, {0, kMin}},
      {-2, {(1 << 30) - 1, 0}, {kMax - 1}, {kMin + 2}},
      {-40, {5, -5, 5, 5}, {0, kMax}, {kMin, 0}},
  };
  for (const Case& c : fwd) {
    const int len = static_cast<int>(c.x.size());
    std::vector<int32_t> lo(c.low.size() + 1, kMark), hi(c.high.size() + 1, kMark);
    ASSERT_EQ(tulsWTHaarFwd_32s_Sfs(c.x.data(), len, lo.data(), hi.data(), c.sf), tulStsNoErr);
    for (std::size_t i = 0; i < c.low.size(); ++i) EXPECT_EQ(lo[i], c.low[i]) << c.sf << " low " << i;
    for (std::size_t i = 0; i < c.high.size(); ++i) EXPECT_EQ(hi[i], c.high[i]) << c.sf << " high " << i;
    EXPECT_EQ(lo[c.low.size()], kMark);
    EXPECT_EQ(hi[c.high.size()], kMark);
  }
  struct InvCase {
    int sf;
    std::vector<int32_t> low, high, y;
  };
  // The inverse does not halve, so pairs and the last low share the shift sf. At sf = 2, (5, 3)
  // gives 0.5 and 2, so 0 and 2; (-7, 3) gives -2.5 and -1, so -2 and -1; the last 9 gives 2.25,
  // so 2. With a huge left shift, zero stays 0 and a nonzero value saturates.
  const InvCase inv[] = {
      {1, {3, 7}, {1, 1}, {1, 2, 3, 4}},
      {2, {5, -7, 9}, {3, 3}, {0, 2, -2, -1, 2}},
      {-1, {5, -7, 9}, {3, 3}, {4, 16, -20, -8, 18}},
      {32, {1 << 30}, {-(1 << 30)}, {0, 0}},
      {-31, {0, 1}, {0, 0}, {0, 0, kMax, kMax}},
      {-40, {5, 5}, {5, -5}, {0, kMax, kMax, 0}},
      {kMin, {5, 5}, {5, -5}, {0, kMax, kMax, 0}},
  };
  for (const InvCase& c : inv) {
    const int len = static_cast<int>(c.y.size());
    std::vector<int32_t> y(len + 1, kMark);
    ASSERT_EQ(tulsWTHaarInv_32s_Sfs(c.low.data(), c.high.data(), y.data(), len, c.sf), tulStsNoErr);
    for (int i = 0; i < len; ++i) EXPECT_EQ(y[i], c.y[i]) << c.sf << " " << i;
    EXPECT_EQ(y[len], kMark);
  }
}

// Random and extreme samples at scale factors around every class boundary, against exact rounding; odd and even
// lengths; the unscaled forms through sf = 0 of the scaled ones.
TEST_P(Haar, IntAgainstExactValues) {
  std::vector<int> sfs = {kMin, kMin + 1, -100, -64, -63, -62, -61, -34, -33, -32, -31, -30, -2, -1, 0,
                          1,    2,    3,    26,  27,  28,  29,  30,  31,  32,  33,  61,  62, 63, 100, kMax};
  // Both choices are odd, so n and n - 1 cover a run with an unpaired last sample and one without.
  const int n = LightSweep() ? 61 : 301;
  const std::vector<int32_t> x = IntSamples(n, 11), h = IntSamples(n, 12);
  std::vector<int32_t> lo(n / 2 + 2), hi(n / 2 + 2), y(n + 1);
  for (int sf : sfs) {
    for (int len : {n, n - 1}) {
      const int pairs = len / 2;
      // Refilling before each run keeps results of the previous scale factor from passing as fresh
      // ones and restores the marks past the end.
      lo.assign(lo.size(), kMark);
      hi.assign(hi.size(), kMark);
      ASSERT_EQ(tulsWTHaarFwd_32s_Sfs(x.data(), len, lo.data(), hi.data(), sf), tulStsNoErr);
      for (int k = 0; k < pairs; ++k) {
        int32_t l, hh;
        RefFwdPair(x[2 * k], x[2 * k + 1], sf, &l, &hh);
        ASSERT_EQ(lo[k], l) << "sf " << sf << " pair " << x[2 * k] << "," << x[2 * k + 1];
        ASSERT_EQ(hi[k], hh) << "sf " << sf << " pair " << x[2 * k] << "," << x[2 * k + 1];
      }
      if (len & 1) {
        EXPECT_EQ(lo[pairs], RefScale(x[len - 1], sf)) << sf;
      }
      EXPECT_EQ(lo[(len + 1) / 2], kMark);
      EXPECT_EQ(hi[pairs], kMark);
      // Inverse of arbitrary (L, H) arrays.
      y.assign(y.size(), kMark);
      ASSERT_EQ(tulsWTHaarInv_32s_Sfs(x.data(), h.data(), y.data(), len, sf), tulStsNoErr);
      for (int k = 0; k < pairs; ++k) {
        int32_t y0, y1;
        // x and h serve directly as L and H, so the inverse also meets pairs that no forward
        // transform would produce.
        RefInvPair(x[k], h[k], sf, &y0, &y1);
        ASSERT_EQ(y[2 * k], y0) << "sf " << sf << " L " << x[k] << " H " << h[k];
        ASSERT_EQ(y[2 * k + 1], y1) << "sf " << sf << " L " << x[k] << " H " << h[k];
      }
      if (len & 1) {
        EXPECT_EQ(y[len - 1], RefScale(x[pairs], sf)) << sf;
      }
      EXPECT_EQ(y[len], kMark);
    }
  }
  // The guard pairs and their neighbours through the unscaled entries and at sf = 1 of the inverse.
  for (int32_t x0 : {kMin, kMin + 1, kMin + 2, kMax - 1, kMax}) {
    // The grid holds all four guard pairs and close neighbours such as (MIN + 2, MAX), which must
    // follow plain rounding.
    for (int32_t x1 : {kMin, kMin + 1, kMax - 2, kMax - 1, kMax}) {
      const int32_t p[2] = {x0, x1};
      int32_t l, hh, rl, rh;
      ASSERT_EQ(tulsWTHaarFwd_32s(p, 2, &l, &hh), tulStsNoErr);
      RefFwdPair(x0, x1, 0, &rl, &rh);
      EXPECT_EQ(l, rl) << x0 << " " << x1;
      EXPECT_EQ(hh, rh) << x0 << " " << x1;
    }
  }
}

// Forward then inverse gives every same-parity pair back (except (MIN, MAX - 1)); a pair of different parity
// comes back with one sample one off. 32f: small integers come back exactly.
TEST_P(Haar, RoundTrips) {
  const int n = 64;
  std::vector<int32_t> x = IntSamples(n, 21), lo(n / 2), hi(n / 2), y(n);
  for (int k = 0; k < n / 2; ++k) {
    // Equal parity makes the sum and difference even, so both halves are exact. Flipping the
    // lowest bit cannot overflow.
    if ((x[2 * k] ^ x[2 * k + 1]) & 1) x[2 * k + 1] ^= 1;  // same parity
    // This must follow the parity step, which can itself turn (MIN, MAX) into (MIN, MAX - 1). That
    // guard pair yields low 0 and high MAX, and the inverse would return MIN + 1 for the first
    // sample. MAX - 3 keeps the parity.
    if (x[2 * k] == kMin && x[2 * k + 1] == kMax - 1) x[2 * k + 1] = kMax - 3;
  }
  ASSERT_EQ(tulsWTHaarFwd_32s(x.data(), n, lo.data(), hi.data()), tulStsNoErr);
  ASSERT_EQ(tulsWTHaarInv_32s(lo.data(), hi.data(), y.data(), n), tulStsNoErr);
  for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], x[i]) << i;
  // The sum 7 halves to 3.5, so low is 4; the difference 3 halves to 1.5, so high is 2. The
  // inverse then gives 4 - 2 = 2 and 4 + 2 = 6.
  const int32_t p[2] = {2, 5};
  int32_t l, h, q[2];
  ASSERT_EQ(tulsWTHaarFwd_32s(p, 2, &l, &h), tulStsNoErr);
  ASSERT_EQ(tulsWTHaarInv_32s(&l, &h, q, 2), tulStsNoErr);
  EXPECT_EQ(q[0], 2);
  EXPECT_EQ(q[1], 6);

  std::mt19937 rng(5);
  std::vector<float> xf(n + 1), lf(n / 2 + 1), hf(n / 2), yf(n + 1);
  // Integers up to 10000 in size leave differences, halves and sums that fit a float exactly, so
  // equality can be demanded. The length n + 1 is odd and takes in the copied last sample.
  for (float& v : xf) v = static_cast<float>(static_cast<int>(rng() % 20001) - 10000);
  ASSERT_EQ(tulsWTHaarFwd_32f(xf.data(), n + 1, lf.data(), hf.data()), tulStsNoErr);
  ASSERT_EQ(tulsWTHaarInv_32f(lf.data(), hf.data(), yf.data(), n + 1), tulStsNoErr);
  for (int i = 0; i <= n; ++i) EXPECT_EQ(yf[i], xf[i]) << i;
}

// gtest runs TEST_P bodies only for an instantiated suite, so the tests above depend on this line.
QUILLON_AT_EVERY_LEVEL(Haar);

}  // namespace
}  // namespace quillon::test
