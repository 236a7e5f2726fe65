// The documented cases where one element changes the results of the others in its block (Sin and Cos, InvSqrt,
// Atan2), the one case where a special element's own result depends on where it stands (an Atan2 pair with a part
// of magnitude exactly 2^-125 at mx and m7) and the large arguments of Sin, Cos, SinCos and Tan whose own results do
// not, the statuses that differ by level (Div, Erfc, Exp) and the subnormal results that carry none (Sinh), and the
// x87 flags every function clears on return, at every level.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

class BlockRows : public VmLevelTest {};

std::vector<float> Call(UnaryFn f, const std::vector<float>& x, int* status = nullptr) {
  std::vector<float> y(x.size(), -7.0f);
  const int s = f(x.data(), y.data(), static_cast<int>(x.size()));
  if (status) *status = s;
  return y;
}

std::vector<float> Call2(StatusCode (*f)(const float*, const float*, float*, int), const std::vector<float>& a,
                         const std::vector<float>& b, int* status = nullptr) {
  std::vector<float> y(a.size(), -7.0f);
  const int s = f(a.data(), b.data(), y.data(), static_cast<int>(a.size()));
  if (status) *status = s;
  return y;
}

// The block of the sine and cosine kernels each level runs: mx 4, m7 to y8 16 (a large, infinite or NaN element
// sends the whole block to the one-element routine), e9 and l9 32 (a block with an element above 10000 in
// magnitude takes the large-argument path; a NaN does not).
int SinCosBlock(int level) { return level == 0 ? 4 : level <= 4 ? 16 : 32; }

// Sine of -0 in a block with a large argument: the large-argument path of e9 and l9 gives +0.
TEST_P(BlockRows, SineOfMinusZeroBesideALargeArgument) {
  std::vector<float> x(32, -0.0f);
  x[16] = 1e30f;
  const std::vector<float> y = Call(tulsSin_32f_A24, x);
  const bool largePath = level() >= 5;
  for (int k = 0; k < 32; ++k) {
    if (k == 16) continue;
    EXPECT_EQ(y[k], 0.0f) << k;
    // At mx and m7 to y8 only the large argument's own block goes to the one-element routine, which keeps -0.
    EXPECT_EQ(std::signbit(y[k]), !largePath) << "element " << k;
  }
  const std::vector<float> alone = Call(tulsSin_32f_A24, std::vector<float>{-0.0f});
  EXPECT_TRUE(std::signbit(alone[0]));
  const std::vector<float> c = Call(tulsCos_32f_A24, x);
  EXPECT_EQ(c[0], 1.0f);
}

// A NaN in a block: at mx to y8 the other elements of its block come from the one-element routine, as beside a
// large argument, the rest of the vector from the vector path; at e9 and l9 nothing changes.
TEST_P(BlockRows, NaNMovesItsSineAndCosineBlock) {
  for (UnaryFn f : {tulsSin_32f_A24, tulsCos_32f_A24}) {
    const float v = -22.469118f;
    const std::vector<float> clean = Call(f, std::vector<float>(64, v));
    std::vector<float> x(64, v);
    x[0] = kNaN;
    const std::vector<float> y = Call(f, x);
    EXPECT_TRUE(std::isnan(y[0]));
    const int block = SinCosBlock(level());
    const bool nanMoves = level() <= 4;
    // The one-element routine's value: what the element gets beside a large argument in its block (mx to y8).
    std::vector<float> withLarge(64, v);
    withLarge[0] = 1e5f;
    const float routine = Call(f, withLarge)[1];
    for (int k = 1; k < 64; ++k) {
      const float want = nanMoves && k < block ? routine : clean[k];
      EXPECT_EQ(Bits(y[k]), Bits(want)) << "element " << k;
    }
    EXPECT_EQ(Bits(clean[1]), Bits(clean[63]));
  }
  // The documented row: m7 Sin, 32 elements, NaN at 0 and -22.469118 elsewhere.
  if (level() >= 1 && level() <= 4) {
    std::vector<float> x(32, -22.469118f);
    const float vec = Call(tulsSin_32f_A24, x)[1];
    x[0] = kNaN;
    const float inBlock = Call(tulsSin_32f_A24, x)[1];
    EXPECT_EQ(inBlock, 0.45997721f);
    EXPECT_EQ(vec, 0.45997724f);
  }
}

// The block rule of InvSqrt and Atan2 at one level, held over every length up to three blocks (so every length
// modulo the block), a special element at every position, the sources at every 4-byte offset within 64 bytes:
// `call(first, second, dst, n)` on ordinary elements from `first` and `second` (`second` unused by one-source
// functions), with the special element (specialFirst[s], specialSecond[s]) put at each position p in turn. An
// ordinary element in a whole block (counted from element 0, `block` elements; 0: none) with the special gets
// `wide(first, second)`; every other ordinary element, and the special itself, gets its result alone. Returns the
// number of ordinary elements in such blocks whose result differs from their result alone (the rule's effect).
template <class Call, class Wide>
long ExpectBlockRule(Call call, Wide wide, int block, const std::vector<float>& first, const std::vector<float>& second,
                     const std::vector<float>& specialFirst, const std::vector<float>& specialSecond) {
  const int maxLen = 3 * std::max(block, 8), count = static_cast<int>(first.size());
  std::vector<float> alone(count);
  for (int i = 0; i < count; ++i) call(&first[i], &second[i], &alone[i], 1);
  alignas(64) float a[64], b[64], y[64];
  long moved = 0, wrong = 0;
  std::string example;
  for (int len = 1; len <= maxLen; ++len) {
    for (int p = 0; p < len; ++p) {
      for (size_t s = 0; s < specialFirst.size(); ++s) {
        const int off = static_cast<int>((len + p + s) % 16), start = static_cast<int>((len * 7 + p * 3 + s * 5) % (count - len));
        std::memcpy(a + off, &first[start], len * 4);
        std::memcpy(b + off, &second[start], len * 4);
        a[off + p] = specialFirst[s];
        b[off + p] = specialSecond[s];
        call(a + off, b + off, y + off, len);
        const int whole = block ? len - len % block : 0;
        for (int k = 0; k < len; ++k) {
          float want;
          if (k == p) {
            call(&specialFirst[s], &specialSecond[s], &want, 1);
          } else if (p < whole && k < whole && p / block == k / block) {
            want = wide(a[off + k], b[off + k]);
            moved += Bits(want) != Bits(alone[start + k]);
          } else {
            want = alone[start + k];
          }
          if (Bits(y[off + k]) != Bits(want) && !wrong++) {
            char what[200];
            std::snprintf(what, sizeof what, "length %d, special (%08x, %08x) at %d, offset %d: element %d gives %08x, not %08x",
                          len, Bits(specialFirst[s]), Bits(specialSecond[s]), p, off * 4, k, Bits(y[off + k]), Bits(want));
            example = what;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << example;
  return moved;
}

// InvSqrt: an element that is not a positive normal number sends its whole block (mx 4, m7 to y8 8) through
// sqrt(x)/x in double precision; the elements after the last whole block, and at e9 and l9 every element, are
// computed alone.
TEST_P(BlockRows, InvSqrtBlocksAndTheElementsAfterThem) {
  Rng rng(88);
  std::vector<float> x(400), unused(400, 0.0f);
  for (float& v : x) v = std::exp2(rng.Uniform(-100.0f, 100.0f));
  x[0] = 0.2603794f;
  const std::vector<float> specials = {-1.0f, 0.0f, -0.0f, INFINITY, -INFINITY, kNaN, FromBits(0x7F800001),
                                       FromBits(0x00000123), FromBits(0x80000123), -3.4028235e38f};
  const int block = level() == 0 ? 4 : level() <= 4 ? 8 : 0;
  const long moved = ExpectBlockRule(
      [](const float* a, const float*, float* y, int n) { tulsInvSqrt_32f_A24(a, y, n); },
      [](float a, float) { return static_cast<float>(std::sqrt(double{a}) / double{a}); }, block, x, unused,
      specials, std::vector<float>(specials.size(), 0.0f));
  if (block) {
    EXPECT_GT(moved, 0);
  }
  // The documented rows (m7): eight elements of 0.2603794 give 1.9597319; with x[3] = -1 the other seven of the block
  // give 1.9597321; [-1, 0.2603794, 0.2603794] (no whole block at m7) gives 1.9597319 for both.
  const float v = 0.2603794f;
  std::vector<float> eight(8, v);
  const float clean = Call(tulsInvSqrt_32f_A24, eight)[0];
  eight[3] = -1.0f;
  const std::vector<float> blocked = Call(tulsInvSqrt_32f_A24, eight);
  const std::vector<float> three = Call(tulsInvSqrt_32f_A24, {-1.0f, v, v});
  if (block) {
    EXPECT_EQ(clean, 1.9597319f);
    EXPECT_EQ(blocked[0], 1.9597321f);
    EXPECT_EQ(three[1], 1.9597319f);
  }
  EXPECT_EQ(three[1], clean);
  EXPECT_EQ(three[2], clean);
}

// Atan2: a zero, infinite or NaN part, or one of magnitude 2^-125 or less or 2^123 or more, sends its whole block
// (mx 4 pairs, m7 8) to the double-length element routine, whose results are the correctly rounded ones here; the
// pairs after the last whole block, and at u8 to l9 every pair, are computed alone.
TEST_P(BlockRows, Atan2BlocksAndThePairsAfterThem) {
  Rng rng(89);
  std::vector<float> y(400), x(400);
  for (size_t i = 0; i < y.size(); ++i) {
    y[i] = (rng.Next() & 1 ? 1.0f : -1.0f) * rng.Uniform(0.01f, 10.0f);
    x[i] = (rng.Next() & 1 ? 1.0f : -1.0f) * rng.Uniform(0.01f, 10.0f);
  }
  const float ordinary = 1.5f, tiny = 0x1p-125f, small = 0x1p-126f, big = 0x1p123f;
  const std::vector<float> sy = {kNaN, ordinary, 0.0f, ordinary, -0.0f, INFINITY, ordinary, tiny, ordinary, small,
                                 big, ordinary, FromBits(0x00000123), -3.4028235e38f};
  const std::vector<float> sx = {ordinary, kNaN, ordinary, -0.0f, ordinary, ordinary, -INFINITY, ordinary, -tiny,
                                 ordinary, ordinary, -big, ordinary, ordinary};
  const int block = level() == 0 ? 4 : level() == 1 ? 8 : 0;
  const long moved = ExpectBlockRule(
      [](const float* a, const float* b, float* r, int n) { tulsAtan2_32f_A24(a, b, r, n); },
      [](float a, float b) { return static_cast<float>(Atan2Exact(a, b)); }, block, y, x, sy, sx);
  if (block) {
    EXPECT_GT(moved, 0);
  }
  // The documented rows: atan2(2, 2.5) beside seven pairs with a NaN gives 0.67474097 at mx and m7, in a block of
  // its own 0.67474091; y = [NaN, 2], x = [1, 2.5] (no whole block at m7, nor at mx) gives 0.67474091.
  std::vector<float> yy(8, kNaN), xx(8, 1.0f);
  yy[0] = 2.0f;
  xx[0] = 2.5f;
  const float inBlock = Call2(tulsAtan2_32f_A24, yy, xx)[0];
  const float own = Call2(tulsAtan2_32f_A24, std::vector<float>(8, 2.0f), std::vector<float>(8, 2.5f))[0];
  const float pair = Call2(tulsAtan2_32f_A24, {kNaN, 2.0f}, {1.0f, 2.5f})[1];
  EXPECT_EQ(own, 0.67474091f);
  EXPECT_EQ(inBlock, block ? 0.67474097f : 0.67474091f);
  EXPECT_EQ(pair, 0.67474091f);
}

// The correctly rounded single-precision atan2(y, x), subnormal results rounded once at their own spacing.
float Atan2Rounded(float y, float x) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-148);  // as in ExpRounded below: the smallest subnormal 2^-149 at MPFR exponent -148
  mpfr_set_emax(128);
  mpfr_t a, b;
  mpfr_init2(a, 24);
  mpfr_init2(b, 24);
  mpfr_set_flt(a, y, MPFR_RNDN);
  mpfr_set_flt(b, x, MPFR_RNDN);
  const int inexact = mpfr_atan2(a, a, b, MPFR_RNDN);
  mpfr_subnormalize(a, inexact, MPFR_RNDN);
  const float r = mpfr_get_flt(a, MPFR_RNDN);
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return r;
}

// Atan2 pairs with a part of magnitude exactly 2^-125: at mx and m7 such a pair sends its whole block to the element
// routine and gets the correctly rounded result there, but after the last whole block it takes the fast path, whose
// result can be one unit in the last place off (2^-149 for the subnormal results); at u8 to l9 it takes the fast path
// wherever it stands. Held over pairs with y = +-2^-125 (subnormal results for x above 2, normal ones below, near
// +-pi for negative x) and pairs with x = +-2^-125, each at one position of every length up to three blocks (so every
// position of a whole block and of the pairs after the last one, over the pairs), beside ordinary pairs, the sources
// at every 4-byte offset within 64 bytes.
TEST_P(BlockRows, Atan2PartsOfMagnitudeTwoToTheMinus125) {
  constexpr float kBound = 0x1p-125f;
  const int block = level() == 0 ? 4 : level() == 1 ? 8 : 0;
  const int maxLen = 24;
  static std::vector<float> py, px, rounded;  // the same for every level
  if (py.empty()) {
    const float fixed[][2] = {{kBound, 6.0f},     {-kBound, 6.0f},   {kBound, 2.0f},      {kBound, 3.0f},
                              {kBound, 0x1p25f},  {kBound, 0x1p24f}, {kBound, 0x1.8p1f},  {kBound, kBound},
                              {-kBound, kBound},  {kBound, -kBound}, {kBound, -6.0f},     {kBound, 1.0f},
                              {kBound, 0x1p122f}, {3.0f, kBound},    {-0x1p100f, kBound}, {0x1p-124f, -kBound}};
    for (const auto& f : fixed) {
      py.push_back(f[0]);
      px.push_back(f[1]);
    }
    Rng rng(125);
    const int count = LightSweep() ? 800 : 8000;
    for (int i = 0; i < count; ++i) {
      const float sign = rng.Next() & 1 ? -1.0f : 1.0f;
      const int kind = static_cast<int>(rng.Next() % 8);
      if (kind < 3) {  // subnormal results with many bits: x in (2, 64)
        py.push_back(sign * kBound);
        px.push_back(rng.Uniform(2.0f, 64.0f));
      } else if (kind < 5) {  // and with fewer, down to 0: x up to 2^123
        py.push_back(sign * kBound);
        px.push_back(std::exp2(rng.Uniform(1.0f, 122.99f)));
      } else if (kind == 5) {  // normal results, and near +-pi for negative x
        py.push_back(sign * kBound);
        px.push_back((rng.Next() & 1 ? -1.0f : 1.0f) * std::exp2(rng.Uniform(-125.0f, 1.0f)));
      } else {  // x = +-2^-125, y of any magnitude the fast path takes
        py.push_back(sign * std::exp2(rng.Uniform(-125.0f, 122.99f)));
        px.push_back(rng.Next() & 1 ? -kBound : kBound);
      }
    }
    for (size_t i = 0; i < py.size(); ++i) rounded.push_back(Atan2Rounded(py[i], px[i]));
  }
  EXPECT_EQ(Bits(Atan2Rounded(kBound, 6.0f)), 0x002AAAABu);
  const int count = static_cast<int>(py.size());
  std::vector<float> alone(count);
  for (int i = 0; i < count; ++i) ASSERT_EQ(tulsAtan2_32f_A24(&py[i], &px[i], &alone[i], 1), tulStsNoErr);
  Rng rng(7 + level());
  alignas(64) float a[maxLen + 16], b[maxLen + 16], r[maxLen + 16];
  long wrong = 0, offAlone = 0, subnormalOff = 0;
  std::string example;
  for (int i = 0; i < count; ++i) {
    // alone: the fast path, at most one unit in the last place from the correctly rounded value
    if (FloatUlps(alone[i], rounded[i]) > 1 && !wrong++) {
      example = "alone: " + Hex(py[i]) + ", " + Hex(px[i]) + " gives " + Hex(alone[i]) + ", not " + Hex(rounded[i]);
    }
    offAlone += Bits(alone[i]) != Bits(rounded[i]);
    subnormalOff += Bits(alone[i]) != Bits(rounded[i]) && std::fabs(rounded[i]) < 0x1p-126f;
    for (int len = 1; len <= maxLen; ++len) {
      const int p = (i * 5 + len * 7) % len, off = (i + len + p) % 16;
      for (int k = 0; k < len; ++k) {
        a[off + k] = rng.Uniform(-10.0f, 10.0f);
        b[off + k] = rng.Uniform(-10.0f, 10.0f);
      }
      a[off + p] = py[i];
      b[off + p] = px[i];
      ASSERT_EQ(tulsAtan2_32f_A24(a + off, b + off, r + off, len), tulStsNoErr);
      const bool inWholeBlock = block && p < len - len % block;
      const float want = inWholeBlock ? rounded[i] : alone[i];
      if (Bits(r[off + p]) != Bits(want) && !wrong++) {
        example = Hex(py[i]) + ", " + Hex(px[i]) + " at " + std::to_string(p) + " of " + std::to_string(len) +
                  " gives " + Hex(r[off + p]) + ", not " + Hex(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << example;
  // The fast path does miss the correctly rounded value, subnormal results among them.
  EXPECT_GT(offAlone, 0);
  EXPECT_GT(subnormalOff, 0);
  // The documented rows: y = 2^-125, x = 6 alone gives 0x002AAAAA at mx and m7, and 0x002AAAAB as the first pair of a
  // whole block there (y = [2^-125, 2, 2, 2], x = [6, 2.5, 2.5, 2.5] at mx; eight pairs at m7).
  if (block) {
    EXPECT_EQ(Bits(alone[0]), 0x002AAAAAu);
    std::vector<float> yy(block, 2.0f), xx(block, 2.5f);
    yy[0] = kBound;
    xx[0] = 6.0f;
    EXPECT_EQ(Bits(Call2(tulsAtan2_32f_A24, yy, xx)[0]), 0x002AAAABu);
  }
}

// The elements above 10000 in magnitude of Sin, Cos, SinCos and Tan (those that send their block along the slower
// path where the level has blocks) get the same results in a whole block of them as alone, after the last whole
// block: a sample of every such float of both signs (every 4099th, light: every 65537th).
TEST_P(BlockRows, LargeArgumentsGetTheSameResultsInABlockAndAlone) {
  const uint32_t stride = LightSweep() ? 65537u : 4099u;
  constexpr int kN = 64;
  float x[kN], s[kN], c[kN], s1[kN], c1[kN];
  long differ[5] = {0, 0, 0, 0, 0};
  std::string example;
  auto note = [&](int which, float v, float got, float one) {
    if (Bits(got) != Bits(one) && !differ[which]++) {
      example = std::to_string(which) + ": " + Hex(v) + " gives " + Hex(got) + " in a block, " + Hex(one) + " alone";
    }
  };
  for (uint32_t sign : {0u, 0x80000000u}) {
    uint32_t b = 0x461C4001u;  // the first float above 10000
    while (b < 0x7F800000u) {
      int n = 0;
      for (; n < kN && b < 0x7F800000u; ++n, b += stride) x[n] = FromBits(b | sign);
      for (int k = n; k < kN; ++k) x[k] = x[0];
      // whole blocks at every level (the elements above 10000 fill them), then each element alone
      tulsSin_32f_A24(x, s, kN);
      for (int k = 0; k < n; ++k) tulsSin_32f_A24(&x[k], &s1[k], 1);
      for (int k = 0; k < n; ++k) note(0, x[k], s[k], s1[k]);
      tulsCos_32f_A24(x, c, kN);
      for (int k = 0; k < n; ++k) tulsCos_32f_A24(&x[k], &c1[k], 1);
      for (int k = 0; k < n; ++k) note(1, x[k], c[k], c1[k]);
      tulsSinCos_32f_A24(x, s, c, kN);
      for (int k = 0; k < n; ++k) tulsSinCos_32f_A24(&x[k], &s1[k], &c1[k], 1);
      for (int k = 0; k < n; ++k) {
        note(2, x[k], s[k], s1[k]);
        note(3, x[k], c[k], c1[k]);
      }
      tulsTan_32f_A24(x, s, kN);
      for (int k = 0; k < n; ++k) tulsTan_32f_A24(&x[k], &s1[k], 1);
      for (int k = 0; k < n; ++k) note(4, x[k], s[k], s1[k]);
    }
  }
  for (long d : differ) EXPECT_EQ(d, 0) << example;
}

// Tan: the documented row, a NaN beside 1.26626885 in a whole block of mx (2 elements); at m7 to e9 two elements
// are no whole block (4), and l9 has none.
TEST_P(BlockRows, NaNMovesItsTanBlockAtMx) {
  const float v = 1.26626885f;
  const float alone = Call(tulsTan_32f_A24, {v})[0];
  const float beside = Call(tulsTan_32f_A24, {v, kNaN})[0];
  if (level() == 0) {
    EXPECT_EQ(alone, 3.18163347f);
    EXPECT_EQ(beside, 3.18163371f);
  } else {
    EXPECT_EQ(Bits(beside), Bits(alone));
  }
  // In a whole block of four at m7 to e9 the NaN moves it as at mx.
  const float inFour = Call(tulsTan_32f_A24, {v, kNaN, v, v})[0];
  if (level() >= 1 && level() <= 5) {
    EXPECT_EQ(inFour, 3.18163371f);
  }
}

// Div: NaN over a zero is NaN with status 0 at mx and m7 and with tulStsSingularity (18) at u8 to l9; an
// infinite one gives 0 at mx and 18 elsewhere; a finite dividend over zero gives 18 everywhere.
TEST_P(BlockRows, DivByZeroStatusByLevel) {
  for (float zero : {0.0f, -0.0f}) {
    int status = -1;
    const std::vector<float> q = Call2(tulsDiv_32f_A24, {kNaN}, {zero}, &status);
    EXPECT_TRUE(std::isnan(q[0]));
    EXPECT_EQ(status, level() <= 1 ? tulStsNoErr : tulStsSingularity) << "NaN / " << zero;
    const std::vector<float> r = Call2(tulsDiv_32f_A24, {3.0f}, {zero}, &status);
    EXPECT_EQ(r[0], std::signbit(zero) ? -INFINITY : INFINITY);
    EXPECT_EQ(status, tulStsSingularity);
    // An infinite dividend: 0 at mx, 18 elsewhere; 0/0: a NaN and 18 everywhere.
    const std::vector<float> i = Call2(tulsDiv_32f_A24, {INFINITY}, {zero}, &status);
    EXPECT_EQ(std::fabs(i[0]), INFINITY);
    EXPECT_EQ(status, level() == 0 ? tulStsNoErr : tulStsSingularity) << "inf / " << zero;
    const std::vector<float> n = Call2(tulsDiv_32f_A24, {0.0f}, {zero}, &status);
    EXPECT_TRUE(std::isnan(n[0]));
    EXPECT_EQ(status, tulStsSingularity);
  }
}

// The correctly rounded single-precision value of e^x, subnormal results rounded once at their own spacing.
float ExpRounded(float x) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-148);  // MPFR's exponents: 2^(e-1) <= |v| < 2^e, the smallest subnormal 2^-149 at e = -148
  mpfr_set_emax(128);
  mpfr_t v;
  mpfr_init2(v, 24);
  mpfr_set_flt(v, x, MPFR_RNDN);
  const int inexact = mpfr_exp(v, v, MPFR_RNDN);
  mpfr_subnormalize(v, inexact, MPFR_RNDN);
  const float r = mpfr_get_flt(v, MPFR_RNDN);
  mpfr_clear(v);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return r;
}

// Exp below the smallest normal result, every input from -87.3365479 (the first that warns) down to -103.972084
// (the first whose exact value rounds to 0), then a sample below: every such call warns with tulStsUnderflow (17).
// At e9 and l9 every result is the correctly rounded one; at mx to y8 each is within one unit of 2^-149 of it, and
// from -103.278938 down it is +0 (where the exact values down to -103.972076 round to 2^-149).
TEST_P(BlockRows, ExpBelowTheNormalRange) {
  constexpr uint32_t kFirst = 0xC2AEAC50u, kZeroAtMxToY8 = 0xC2CE8ED1u, kFirstZero = 0xC2CFF1B5u;
  const uint32_t stride = static_cast<uint32_t>(SweepStride(37));
  static const std::vector<float> rounded = [&] {  // the same for every level
    std::vector<float> r;
    for (uint32_t b = kFirst - 1; b <= kFirstZero + 4; b += stride) r.push_back(ExpRounded(FromBits(b)));
    return r;
  }();
  const bool exact = level() >= 5;
  long wrongValue = 0, wrongStatus = 0;
  std::string example;
  for (uint32_t b = kFirst - 1, i = 0; b <= kFirstZero + 4; b += stride, ++i) {
    const float x = FromBits(b);
    int status = -1;
    const float y = Call(tulsExp_32f_A24, {x}, &status)[0];
    const float want = rounded[i];
    wrongStatus += status != (b >= kFirst ? tulStsUnderflow : tulStsNoErr);
    // the exact value rounds to 2^-149 down to -103.972076 and to 0 below
    if (b >= kZeroAtMxToY8) {
      EXPECT_EQ(Bits(want), b < kFirstZero ? 1u : 0u) << x;
    }
    bool right = Bits(y) == Bits(want);
    if (!right && !exact) {
      if (b >= kZeroAtMxToY8) {
        right = Bits(y) == 0;
      } else {
        right = FloatUlps(y, want) == 1;
      }
    }
    if (!right && !wrongValue++) example = std::to_string(x) + " gives " + std::to_string(Bits(y));
  }
  EXPECT_EQ(wrongValue, 0) << example;
  EXPECT_EQ(wrongStatus, 0);
  // Further down, a sample of every 100003rd pattern to -inf: +0 with 17 (-inf itself gives +0 with status 0).
  for (uint32_t b = kFirstZero + 5; b < 0xFF800000u; b += 100003u) {
    int status = -1;
    const float y = Call(tulsExp_32f_A24, {FromBits(b)}, &status)[0];
    if (Bits(y) != 0 || status != tulStsUnderflow) {
      ADD_FAILURE() << FromBits(b) << " gives " << y << " with " << status;
      break;
    }
  }
  for (float x : {-104.0f, -110.0f, -1e30f, -3.4028235e38f}) {
    int status = -1;
    EXPECT_EQ(Bits(Call(tulsExp_32f_A24, {x}, &status)[0]), 0u) << x;
    EXPECT_EQ(status, tulStsUnderflow) << x;
  }
  int status = -1;
  EXPECT_EQ(Bits(Call(tulsExp_32f_A24, {-INFINITY}, &status)[0]), 0u);
  EXPECT_EQ(status, tulStsNoErr);
  // The documented row Exp(-100) = 3.78e-44 with 17.
  EXPECT_EQ(Call(tulsExp_32f_A24, {-100.0f}, &status)[0], ExpRounded(-100.0f));
  EXPECT_NEAR(ExpRounded(-100.0f), 3.78e-44, 0.01e-44);
  EXPECT_EQ(status, tulStsUnderflow);
  EXPECT_EQ(Bits(Call(tulsExp_32f_A24, {-103.5f})[0]), exact ? 1u : 0u);
}

// Erfc's underflow at every float from 9 to 11 and a sample above: at mx to e9 every result from 9.19454956 (the
// first subnormal one) on warns with tulStsUnderflow (17); at l9 only those from 10.0541954 on, where the result is
// 0, and l9 gives 0 with status 0 from 10.0390635 to 10.0541935 (15,866 inputs), 2^-149 at 10.0541945. Results are
// 2^-149 from 9.99968052 up to 10.0541945 (at l9 outside its zeros) and 0 from 10.0541954 on.
TEST_P(BlockRows, ErfcUnderflowThresholdsByLevel) {
  constexpr uint32_t kFirstSubnormal = 0x41131CE0u, kFirstSmallest = 0x411FFEB1u, kLastSmallest = 0x4120DDFBu,
                     kFirstZero = 0x4120DDFCu, kL9Zeros = 0x4120A001u;
  const bool l9 = level() == 6;
  const uint32_t firstWarning = l9 ? kFirstZero : kFirstSubnormal;
  long wrong = 0, l9Zeros = 0;
  std::string example;
  auto expect = [&](uint32_t b, float y, int status) {
    bool right = status == (b >= firstWarning ? tulStsUnderflow : tulStsNoErr);
    const uint32_t r = Bits(y);
    if (b < kFirstSubnormal) {
      right &= y >= std::numeric_limits<float>::min();
    } else if (b < kFirstSmallest) {
      right &= r > 1 && r < 0x00800000u;
    } else if (b < kFirstZero) {
      const bool zero = l9 && b >= kL9Zeros && b < kLastSmallest;
      right &= r == (zero ? 0u : 1u);
      l9Zeros += zero;
    } else {
      right &= r == 0;
    }
    if (!right && !wrong++) example = std::to_string(FromBits(b)) + " gives " + std::to_string(r) + " with " + std::to_string(status);
  };
  const uint32_t from = Bits(9.0f), to = Bits(11.0f), stride = static_cast<uint32_t>(SweepStride(41));
  for (uint32_t b = from; b < to; b += stride) {
    // near a threshold every float, in the light form too
    for (uint32_t edge : {kFirstSubnormal, kFirstSmallest, kL9Zeros, kLastSmallest, kFirstZero}) {
      if (b + stride > edge && b < edge + 64 && stride > 1) {
        for (uint32_t c = edge - 64; c < edge + 64; ++c) {
          int status = -1;
          const float y = Call(tulsErfc_32f_A24, {FromBits(c)}, &status)[0];
          expect(c, y, status);
        }
      }
    }
    int status = -1;
    const float y = Call(tulsErfc_32f_A24, {FromBits(b)}, &status)[0];
    expect(b, y, status);
  }
  for (uint32_t b = to; b < 0x7F800000u; b += 100003u) {
    int status = -1;
    const float y = Call(tulsErfc_32f_A24, {FromBits(b)}, &status)[0];
    expect(b, y, status);
  }
  EXPECT_EQ(wrong, 0) << example;
  if (!LightSweep()) {
    EXPECT_EQ(l9Zeros, l9 ? 15866 : 0);
  }
  // No negative input warns: a sample of every 100003rd pattern down to -inf gives a result in (1, 2] with status 0.
  for (uint32_t b = 0x80000001u; b <= 0xFF800000u; b += 100003u) {
    int status = -1;
    const float y = Call(tulsErfc_32f_A24, {FromBits(b)}, &status)[0];
    if (!(y >= 1.0f && y <= 2.0f) || status != tulStsNoErr) {
      ADD_FAILURE() << FromBits(b) << " gives " << y << " with " << status;
      break;
    }
  }
  // +inf gives +0 without status; no negative input warns.
  int status = -1;
  EXPECT_EQ(Bits(Call(tulsErfc_32f_A24, {INFINITY}, &status)[0]), 0u);
  EXPECT_EQ(status, tulStsNoErr);
  for (float x : {-9.5f, -10.06f, -1e30f, -INFINITY}) {
    EXPECT_EQ(Call(tulsErfc_32f_A24, {x}, &status)[0], 2.0f);
    EXPECT_EQ(status, tulStsNoErr);
  }
  EXPECT_TRUE(std::isnan(Call(tulsErfc_32f_A24, {kNaN}, &status)[0]));
  EXPECT_EQ(status, tulStsNoErr);
}

// Sinh of every subnormal input, both signs: the input itself with status 0 (its only warning is overflow).
TEST_P(BlockRows, SinhSubnormalResultsCarryNoStatus) {
  std::vector<float> x(4096), y(4096);
  long changed = 0, warned = 0;
  for (uint32_t sign : {0u, 0x80000000u}) {
    for (uint32_t b = 1; b < 0x00800000u; b += 4096u * SweepStride(61)) {
      const int n = static_cast<int>(std::min<uint32_t>(4096u, 0x00800000u - b));
      for (int i = 0; i < n; ++i) x[i] = FromBits((b + i) | sign);
      warned += tulsSinh_32f_A24(x.data(), y.data(), n) != tulStsNoErr;
      for (int i = 0; i < n; ++i) changed += Bits(y[i]) != Bits(x[i]);
    }
  }
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(warned, 0);
  int status = -1;
  EXPECT_EQ(Call(tulsSinh_32f_A24, {1e-40f}, &status)[0], 1e-40f);
  EXPECT_EQ(status, tulStsNoErr);
}

// Every function clears the x87 exception flags on return, the precision flag among them.
TEST_P(BlockRows, FunctionsClearTheX87Flags) {
  ScopedX87Word word;
  const std::vector<float> a = {0.5f, 2.0f, -1.0f, 1e30f, kNaN, 0.0f, 3.0f, 7.5f};
  const std::vector<float> b = {1.5f, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, -2.0f, 0.25f};
  const std::vector<std::pair<const char*, UnaryFn>> unary = {
      {"Sin", tulsSin_32f_A24}, {"Cos", tulsCos_32f_A24}, {"Exp", tulsExp_32f_A24}, {"Ln", tulsLn_32f_A24},
      {"InvSqrt", tulsInvSqrt_32f_A24}, {"Erfc", tulsErfc_32f_A24}, {"Asin", tulsAsin_32f_A24},
      {"Tan", tulsTan_32f_A24}, {"Cbrt", tulsCbrt_32f_A24}, {"Sinh", tulsSinh_32f_A24}};
  for (const auto& [name, f] : unary) {
    volatile long double big = 1e4000L, one = 3.0L;
    volatile long double q = one / 7.0L * big * big;  // x87 precision and overflow flags
    (void)q;
    ASSERT_NE(ReadX87Status() & 0x3f, 0);
    Call(f, a);
    EXPECT_EQ(ReadX87Status() & 0x3f, 0) << name;
  }
  volatile long double one = 1.0L, zero = 0.0L;
  volatile long double q = one / zero;
  (void)q;
  Call2(tulsAtan2_32f_A24, a, b);
  EXPECT_EQ(ReadX87Status() & 0x3f, 0) << "Atan2";
  q = one / zero;
  Call2(tulsDiv_32f_A24, a, b);
  EXPECT_EQ(ReadX87Status() & 0x3f, 0) << "Div";
}

QUILLON_AT_EVERY_LEVEL(BlockRows);

}  // namespace
}  // namespace quillon::test
