// The documented cases where one element changes the results of the others in its block (Sin and Cos, InvSqrt,
// Atan2), the statuses that differ by level (Div, Erfc, Exp), and the x87 flags every function clears on return,
// at every level.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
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

// InvSqrt: a negative element sends its block (mx 4, m7 to y8 8) through the double-precision wide block,
// sqrt(x)/x rounded to float; e9 and l9 handle it lane by lane.
TEST_P(BlockRows, NegativeElementMovesItsInvSqrtBlock) {
  const float v = 0.2603794f;
  const std::vector<float> clean = Call(tulsInvSqrt_32f_A24, std::vector<float>(16, v));
  std::vector<float> x(16, v);
  x[3] = -1.0f;
  int status = 0;
  const std::vector<float> y = Call(tulsInvSqrt_32f_A24, x, &status);
  EXPECT_EQ(status, tulStsDomain);
  EXPECT_TRUE(std::isnan(y[3]));
  const int block = level() == 0 ? 4 : level() <= 4 ? 8 : 0;
  const float wide = static_cast<float>(std::sqrt(double{v}) / double{v});
  for (int k = 0; k < 16; ++k) {
    if (k == 3) continue;
    EXPECT_EQ(Bits(y[k]), Bits(k < block ? wide : clean[k])) << "element " << k;
  }
  if (block) {
    EXPECT_EQ(y[0], 1.9597321f);
    EXPECT_EQ(clean[0], 1.9597319f);
  }
}

// Atan2: a NaN sends its block (mx 4, m7 8) to the per-element routine; the example's first element.
TEST_P(BlockRows, NaNMovesItsAtan2Block) {
  std::vector<float> y(16, kNaN), x(16, 1.0f);
  for (int k = 0; k < 16; ++k) {
    if (k == 0 || k >= 8) y[k] = 2.0f;
  }
  x[0] = 2.5f;
  const std::vector<float> got = Call2(tulsAtan2_32f_A24, y, x);
  const std::vector<float> one = Call2(tulsAtan2_32f_A24, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f},
                                       {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f});
  const int block = level() == 0 ? 4 : level() == 1 ? 8 : 0;
  if (block) {
    EXPECT_EQ(got[0], 0.67474097f);
    EXPECT_EQ(one[0], 0.67474091f);
  } else {
    EXPECT_EQ(Bits(got[0]), Bits(one[0]));
  }
  // Outside the NaN block the vector path's value of atan2(2, 1).
  const std::vector<float> ref = Call2(tulsAtan2_32f_A24, std::vector<float>(16, 2.0f), std::vector<float>(16, 1.0f));
  for (int k = 8; k < 16; ++k) EXPECT_EQ(Bits(got[k]), Bits(ref[k])) << k;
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

// Exp: results that are subnormal warn with tulStsUnderflow (17), as do those that round to 0.
TEST_P(BlockRows, ExpWarnsForSubnormalResults) {
  int status = -1;
  const std::vector<float> y = Call(tulsExp_32f_A24, {-100.0f}, &status);
  EXPECT_EQ(y[0], static_cast<float>(Reference(-100.0f, mpfr_exp)));
  EXPECT_EQ(status, tulStsUnderflow);
  Call(tulsExp_32f_A24, {-110.0f}, &status);
  EXPECT_EQ(status, tulStsUnderflow);
  Call(tulsExp_32f_A24, {-80.0f}, &status);
  EXPECT_EQ(status, tulStsNoErr);
}

// Erfc: subnormal results warn with 17 at m7 and not at l9; l9 returns 0 for inputs in [10.039063, 10.054193],
// where the other levels give 2^-149.
TEST_P(BlockRows, ErfcSubnormalResultsByLevel) {
  int status = -1;
  const std::vector<float> y = Call(tulsErfc_32f_A24, {9.2f}, &status);
  EXPECT_GT(y[0], 0.0f);
  EXPECT_LT(y[0], std::numeric_limits<float>::min());
  EXPECT_EQ(status, level() == 6 ? tulStsNoErr : tulStsUnderflow) << y[0];
  for (float x : {10.039063f, 10.045f, 10.054193f}) {
    const std::vector<float> t = Call(tulsErfc_32f_A24, {x}, &status);
    EXPECT_EQ(t[0], level() == 6 ? 0.0f : std::ldexp(1.0f, -149)) << x;
    EXPECT_EQ(status, level() == 6 ? tulStsNoErr : tulStsUnderflow) << x;
  }
  // Results that round to 0 warn at every level.
  for (float x : {10.06f, 11.0f, 30.0f}) {
    const std::vector<float> t = Call(tulsErfc_32f_A24, {x}, &status);
    EXPECT_EQ(t[0], 0.0f) << x;
    EXPECT_EQ(status, tulStsUnderflow) << x;
  }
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
