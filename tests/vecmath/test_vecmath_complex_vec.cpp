// The complex exponential, natural logarithm and square root: every kernel of the level's table (LA, HA, A11) at
// every level: special values, the range edges of the vector paths, overflow reports, the frames, lengths,
// offsets and in-place calls, and accuracy per part against MPFR references.
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <utility>

#include "cplx_reference.h"
#include "csqrt_reference.h"
#include "support/control_registers.h"
#include "support/estimates.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);
constexpr float kInf = INFINITY;
constexpr uint32_t kDefaultNaN = 0xFFC00000u, kAnyNaN = 0xFFFFFFFFu;
const uint32_t P0 = 0x00000000u, N0 = 0x80000000u, PI = 0x7F800000u, NI = 0xFF800000u;
const char* const kFlavour[3] = {"LA", "HA", "A11"};

MathKernelTable* const kExp[6] = {&own_tuls_cExp_EX_ttab, &own_tuls_cExp_E7_ttab, &own_tuls_cExp_U8_ttab,
                                  &own_tuls_cExp_Y8_ttab, &own_tuls_cExp_E9_ttab, &own_tuls_cExp_L9_ttab};
MathKernelTable* const kLn[6] = {&own_tuls_cLn_EX_ttab, &own_tuls_cLn_E7_ttab, &own_tuls_cLn_U8_ttab,
                                 &own_tuls_cLn_Y8_ttab, &own_tuls_cLn_E9_ttab, &own_tuls_cLn_L9_ttab};
MathKernelTable* const kSqrt[6] = {&own_tuls_cSqrt_EX_ttab, &own_tuls_cSqrt_E7_ttab, &own_tuls_cSqrt_U8_ttab,
                                   &own_tuls_cSqrt_Y8_ttab, &own_tuls_cSqrt_E9_ttab, &own_tuls_cSqrt_L9_ttab};

bool Matches(float got, uint32_t want) { return want == kAnyNaN ? std::isnan(got) : Bits(got) == want; }

class ComplexVecTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  CFn exp(int f) const { return reinterpret_cast<CFn>(kExp[code()]->slot[f]); }
  CFn ln(int f) const { return reinterpret_cast<CFn>(kLn[code()]->slot[f]); }
  CFn sqrt(int f) const { return reinterpret_cast<CFn>(kSqrt[code()]->slot[f]); }
  // Whether the exponential kernel of a flavour is the LA algorithm (the A11 slot names the LA kernel; the L9
  // table names the EX HA kernel everywhere).
  bool expLA(int f) const { return code() != 5 && f != MathHA; }
  // Whether the square-root kernel of a flavour is the single-precision algorithm.
  bool sqrtLA(int f) const { return code() >= 1 && code() <= 4 && f != MathHA; }
};

Complex32f One(CFn f, Complex32f z, int* status = nullptr) {
  Complex32f out{-7, -7};
  const int s = f(&z, &out, 1);
  if (status) *status = s;
  return out;
}

// ---- slots ---------------------------------------------------------------------------------------------------------

TEST_P(ComplexVecTest, SlotTables) {
  EXPECT_EQ(kExp[0]->slot[MathLA], kExp[0]->slot[MathA11]);
  EXPECT_NE(kExp[0]->slot[MathLA], kExp[0]->slot[MathHA]);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(kExp[5]->slot[f], kExp[0]->slot[MathHA]);
    EXPECT_EQ(kLn[5]->slot[f], kLn[0]->slot[MathHA]);
    EXPECT_EQ(kSqrt[5]->slot[f], kSqrt[0]->slot[MathHA]);
    EXPECT_EQ(kSqrt[0]->slot[f], kSqrt[0]->slot[MathHA]);
    EXPECT_EQ(kExp[2]->slot[f], kExp[1]->slot[f]);
    EXPECT_EQ(kLn[3]->slot[f], kLn[1]->slot[f]);
  }
  for (int f = 0; f < 3; ++f) {
    for (int g = f + 1; g < 3; ++g) EXPECT_NE(kLn[0]->slot[f], kLn[0]->slot[g]);
  }
}

// ---- exponential -----------------------------------------------------------------------------------------------------

struct Case {
  float x, y;
  uint32_t re, im;
};

TEST_P(ComplexVecTest, ExpSpecialValues) {
  const Case cases[] = {
      {0, 0, 0x3F800000u, P0},          {0, -0.0f, 0x3F800000u, N0},        {1, 0, 0x402DF854u, P0},
      {100, 0, PI, P0},                 {-200, 0, P0, P0},                  {-100, 0, 27u, P0},
      {0, kInf, kDefaultNaN, kDefaultNaN}, {kInf, 3, NI, PI},              {-kInf, 3, N0, P0},
      {-kInf, -kInf, P0, N0},           {kInf, NAN, PI, kAnyNaN},           {kInf, -0.0f, PI, N0},
      {-kInf, 0, P0, P0},               {NAN, -0.0f, kAnyNaN, N0},          {2, NAN, kAnyNaN, kAnyNaN},
      {-kInf, NAN, P0, P0},             {kInf, kInf, PI, kDefaultNaN},      {NAN, 1, kAnyNaN, kAnyNaN},
      {-kInf, kInf, P0, P0},
  };
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      int s = -1;
      const Complex32f r = One(exp(f), {c.x, c.y}, &s);
      EXPECT_TRUE(Matches(r.re, c.re) && Matches(r.im, c.im))
          << kFlavour[f] << " exp(" << c.x << ", " << c.y << ") = " << std::hexfloat << r.re << ", " << r.im;
      EXPECT_EQ(s, 0);
    }
  }
}

TEST_P(ComplexVecTest, ExpOverflowAndRanges) {
  for (int f = 0; f < 3; ++f) {
    HookRecorder hook;
    Complex32f src[3] = {{0.5f, 0.5f}, {100, 1}, {88.5f, 1}};
    Complex32f dst[3];
    const int s = exp(f)(src, dst, 3);
    EXPECT_EQ(Bits(dst[1].re), PI);
    EXPECT_EQ(Bits(dst[1].im), PI);
    EXPECT_TRUE(std::isfinite(dst[2].re) && std::isfinite(dst[2].im));
    EXPECT_NEAR(dst[2].re, 1.4713e38f, 0.001e38f);
    if (expLA(f)) {
      EXPECT_EQ(s, tulStsOverflow) << kFlavour[f];
      ASSERT_EQ(HookRecorder::calls().size(), 1u);
      EXPECT_EQ(HookRecorder::calls()[0].index, 1);
      EXPECT_EQ(HookRecorder::calls()[0].src1, src);
      EXPECT_EQ(HookRecorder::calls()[0].src2, src);
      EXPECT_STREQ(HookRecorder::calls()[0].tag, "");
    } else {
      EXPECT_EQ(s, 0) << kFlavour[f];
      EXPECT_TRUE(HookRecorder::calls().empty());
    }
    int s2 = -1;
    const Complex32f r = One(exp(f), {600, 1}, &s2);
    EXPECT_EQ(s2, tulStsOverflow);
    EXPECT_TRUE(std::isinf(r.re) && std::isinf(r.im));
  }
}

TEST_P(ComplexVecTest, ExpRangeEdgesAgreeWithTheElementRoutine) {
  // On each side of the vector ranges the result is within rounding of the exact value.
  const float edges[][2] = {{FromBits(0x42AEAC50u), 0.5f}, {FromBits(0x42AEAC51u), 0.5f},
                            {-FromBits(0x42AEAC50u), 0.5f}, {1, 10000}, {1, std::nextafter(10000.0f, 1e9f)},
                            {1, 20000}, {1, 9999}, {511.99997f, 0.25f}, {512, 0.25f}, {-60, 600},
                            {0.25f, 511.99997f}, {0.25f, 512}};
  for (int f = 0; f < 3; ++f) {
    for (const auto& e : edges) {
      const Complex32f r = One(exp(f), {e[0], e[1]});
      double re, im;
      cref::Eval(cref::kExp, e[0], e[1], 0, 0, &re, &im);
      const double bound = expLA(f) ? 4.0 : 1.0;
      EXPECT_LE(UlpError(r.re, re), bound) << kFlavour[f] << " " << e[0] << " " << e[1];
      EXPECT_LE(UlpError(r.im, im), bound) << kFlavour[f] << " " << e[0] << " " << e[1];
    }
  }
}

// ---- logarithm ----------------------------------------------------------------------------------------------------------

TEST_P(ComplexVecTest, LnSpecialValuesAndCuts) {
  const float pi = 3.14159274f, pi2 = 1.57079637f;
  const Case cases[] = {
      {1, 0, P0, P0},          {-1, 0, P0, Bits(pi)},   {-1, -0.0f, P0, Bits(-pi)},
      {0, 1, P0, Bits(pi2)},   {0, -1, P0, Bits(-pi2)}, {0, 0, NI, P0},
      {-0.0f, -0.0f, NI, Bits(-pi)}, {kInf, 0, PI, P0}, {-kInf, -0.0f, PI, Bits(-pi)},
      {3, kInf, PI, Bits(pi2)}, {kInf, kInf, PI, Bits(0.785398163f)}, {-kInf, kInf, PI, Bits(2.35619449f)},
      {NAN, kInf, PI, kAnyNaN}, {NAN, 1, kAnyNaN, kAnyNaN}, {1, NAN, kAnyNaN, kAnyNaN},
  };
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      int s = -1;
      const Complex32f r = One(ln(f), {c.x, c.y}, &s);
      EXPECT_TRUE(Matches(r.re, c.re) && Matches(r.im, c.im))
          << kFlavour[f] << " ln(" << c.x << ", " << c.y << ") = " << std::hexfloat << r.re << ", " << r.im;
      EXPECT_EQ(s, 0);
    }
  }
}

sigjmp_buf g_jump;
void OnFpe(int) { siglongjmp(g_jump, 1); }

// Every logarithm kernel masks the exceptions for the call (zero elements included) and puts the caller's
// register back exactly.
TEST_P(ComplexVecTest, LnMasksUnmaskedExceptions) {
  struct sigaction act {}, old {};
  act.sa_handler = OnFpe;
  sigemptyset(&act.sa_mask);
  sigaction(SIGFPE, &act, &old);
  const uint32_t saved = ReadMxcsr();
  Complex32f src[9] = {{0, 0}, {-0.0f, 0}, {kInf, NAN}, {1, 2}, {0, 3}, {1e-40f, 1}, {3e38f, 1}, {0.5f, 0}, {2, 2}};
  Complex32f dst[9];
  for (int f = 0; f < 3; ++f) {
    volatile bool trapped = false;
    uint32_t after = 0;
    const uint32_t caller = 0x0000u | 0x0020u;  // every exception unmasked, precision flag set
    if (sigsetjmp(g_jump, 1) == 0) {
      WriteMxcsr(caller);
      ln(f)(src, dst, 9);
      after = ReadMxcsr();
    } else {
      trapped = true;
    }
    WriteMxcsr(saved);
    EXPECT_FALSE(trapped) << kFlavour[f];
    EXPECT_EQ(after, caller) << kFlavour[f];
  }
  sigaction(SIGFPE, &old, nullptr);
}

// ---- square root ------------------------------------------------------------------------------------------------------

TEST_P(ComplexVecTest, SqrtSpecialValuesAndCut) {
  const float r2 = 1.41421354f;
  const Case cases[] = {
      {-4, 0, P0, 0x40000000u},   {-4, -0.0f, P0, 0xC0000000u}, {0, 4, Bits(r2), Bits(r2)},
      {-0.0f, -0.0f, P0, N0},     {0, -8, 0x40000000u, 0xC0000000u}, {-kInf, NAN, kAnyNaN, PI},
      {NAN, kInf, PI, PI},        {kInf, -3, PI, N0},            {-kInf, 3, P0, PI},
      {4, 0, 0x40000000u, P0},    {NAN, 1, kAnyNaN, kAnyNaN},    {1, -kInf, PI, NI},
  };
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      int s = -1;
      const Complex32f r = One(sqrt(f), {c.x, c.y}, &s);
      // the single-precision algorithm keeps these elements on its vector path: within an ulp of the exact value
      auto near = [&](float got, uint32_t want) {
        const float w = FromBits(want);
        if (!sqrtLA(f) || want == kAnyNaN || !std::isfinite(w) || w == 0.0f) return Matches(got, want);
        return std::fabs(got - w) <= std::fabs(w) * 0x1p-23f;
      };
      EXPECT_TRUE(near(r.re, c.re) && near(r.im, c.im))
          << kFlavour[f] << " sqrt(" << c.x << ", " << c.y << ") = " << std::hexfloat << r.re << ", " << r.im;
      EXPECT_EQ(s, 0);
    }
    // exact in the double algorithm, within rounding in the single one
    const Complex32f a = One(sqrt(f), {3, 4}), b = One(sqrt(f), {-3, 4}), c = One(sqrt(f), {-3, -4});
    const float tol = sqrtLA(f) ? 2e-7f : 0.0f;
    EXPECT_NEAR(a.re, 2, 2 * tol);
    EXPECT_NEAR(a.im, 1, tol);
    EXPECT_NEAR(b.re, 1, tol);
    EXPECT_NEAR(b.im, 2, 2 * tol);
    EXPECT_NEAR(c.im, -2, 2 * tol);
    const Complex32f t = One(sqrt(f), {-1e30f, 1e-5f});
    EXPECT_NEAR(t.re, 5e-21f, 1e-26f);
    EXPECT_NEAR(t.im, 1e15f, 1e8f);
  }
}

// Elements that a vector path does not take (an infinite part, a zero part for the double algorithm, a part of
// 2^127 or more for the single one) share pairs, groups and padded tails with ordinary elements: with invalid,
// divide-by-zero and overflow unmasked nothing traps, and every element equals its result computed alone.
TEST_P(ComplexVecTest, SqrtStepsRaiseNothingForElementsTheyHandOn) {
  struct sigaction act {}, old {};
  act.sa_handler = OnFpe;
  sigemptyset(&act.sa_mask);
  sigaction(SIGFPE, &act, &old);
  const uint32_t saved = ReadMxcsr();
  const Complex32f ordinary{3, 4}, inf{kInf, 1}, zero{0, 4}, huge{3e38f, 1};
  const std::vector<std::vector<Complex32f>> mixes = {
      {ordinary, inf}, {inf, ordinary}, {inf}, {zero, ordinary, huge}, {inf, inf, inf},
      {ordinary, ordinary, ordinary, ordinary, ordinary, ordinary, ordinary, ordinary, inf, zero, huge}};
  for (int f = 0; f < 3; ++f) {
    for (const auto& mix : mixes) {
      std::vector<Complex32f> alone(mix.size()), out(mix.size());
      for (size_t i = 0; i < mix.size(); ++i) alone[i] = One(sqrt(f), mix[i]);
      volatile bool trapped = false;
      if (sigsetjmp(g_jump, 1) == 0) {
        WriteMxcsr(0x1F80u & ~0x0680u);  // invalid, divide-by-zero and overflow unmasked
        sqrt(f)(mix.data(), out.data(), static_cast<int>(mix.size()));
      } else {
        trapped = true;
      }
      WriteMxcsr(saved);
      EXPECT_FALSE(trapped) << kFlavour[f] << " length " << mix.size();
      for (size_t i = 0; i < mix.size(); ++i) {
        EXPECT_EQ(std::memcmp(&out[i], &alone[i], 8), 0) << kFlavour[f] << " length " << mix.size() << " at " << i;
      }
    }
  }
  sigaction(SIGFPE, &old, nullptr);
}

// The single-precision algorithm's steps on one element whose parts are zero or normal below 2^127, written out
// in scalar float arithmetic with the running processor's reciprocal-square-root estimate: the expected bits of
// the LA kernels' vector path.
Complex32f SqrtSteps(Complex32f z) {
  const float ar = std::fabs(z.re), ai = std::fabs(z.im);
  const int32_t er = static_cast<int32_t>(Bits(ar) - 0x3F800000u) >> 23;
  const int32_t ei = static_cast<int32_t>(Bits(ai) - 0x3F800000u) >> 23;
  const bool realNegligible = ar == 0 || ei > er + 30, imagNegligible = er > ei + 30;
  const bool zero = ar == 0 && ai == 0;
  const uint32_t k = zero ? 0u : (Bits(realNegligible ? ai : ar) - 0x3F800000u) & 0xFF000000u;  // 2m
  const float s = FromBits(0x3F800000u - k);
  const float rs = (realNegligible ? 0.0f : ar) * s, is = (imagNegligible ? 0.0f : ai) * s;
  const float sq1 = rs * rs, sq2 = is * is;
  const float A = sq1 + sq2;
  auto p = [](float e) {
    float t = 0.3125f * e;
    t = t + 0.375f;
    t = t * e;
    t = t + 0.5f;
    return t * e;
  };
  const float y0 = zero ? 0.0f : RsqrtEstimate(A);
  const float e0 = 1.0f - (y0 * y0) * A;
  const float m1 = (p(e0) * y0) * A, m2 = y0 * A;
  const float M = m1 + m2;
  const float B = M + rs;
  const float y1 = zero ? 0.0f : RsqrtEstimate(B);
  const float e2 = 1.0f - (y1 * y1) * B;
  const float w = p(e2) * y1 + y1;
  const float g = w * FromBits(0x3F3504F3u - static_cast<uint32_t>(static_cast<int32_t>(k) >> 1));
  const float u = (B * FromBits(0x3F800000u + k)) * g, v = g * ai;
  const bool swap = Bits(z.re) >> 31;
  const float im = swap ? u : v;
  return {swap ? v : u, FromBits(Bits(im) | (Bits(z.im) & 0x80000000u))};
}

// Ordinary elements through the single-precision kernels: every result bit as the steps give it, in blocks, in
// the group after the blocks and in tails. The rows reach zero parts, negligible parts of either kind, both signs,
// the smallest and largest exponents the vector path takes and dominant parts just below where its unscaling
// would overflow.
TEST_P(ComplexVecTest, SqrtSinglePrecisionStepsBitForBit) {
  std::vector<Complex32f> rows = {
      {3, 4},          {-3, 4},          {-3, -4},        {0, 4},          {-4, 0},        {-4, -0.0f},
      {-0.0f, -0.0f},  {0, 0},           {-1e30f, 1e-5f}, {1e-5f, -1e30f}, {2, 1e-7f},     {1e-7f, 2},
      {FromBits(0x00800001u), FromBits(0x80800001u)},   {FromBits(0x7E800000u), FromBits(0x7EFFFFFFu)},
      {FromBits(0x7EFFFFF0u), 1},                        {-FromBits(0x7EFFFFF0u), -1},
      {FromBits(0x7EC00000u), FromBits(0x7EC00000u)},   {FromBits(0x7E7FFFFFu), FromBits(0x7E7FFFFFu)},
      {0.5f, 0.5f},    {-1, 0},          {1, 0},          {0, -1},
  };
  Rng rng(11);
  while (rows.size() < 16 * 3 + 8 + 7) {
    const float re = std::ldexp(rng.Uniform(1, 2), static_cast<int>(rng.Uniform(-125, 126)));
    const float im = std::ldexp(rng.Uniform(1, 2), static_cast<int>(rng.Uniform(-125, 126)));
    rows.push_back({(rng.Next() & 1) ? -re : re, (rng.Next() & 1) ? -im : im});
  }
  for (int f = 0; f < 3; ++f) {
    if (!sqrtLA(f)) continue;
    for (int len : {static_cast<int>(rows.size()), 1, 7, 9, 15, 17, 24}) {
      std::vector<Complex32f> out(len);
      ASSERT_EQ(sqrt(f)(rows.data(), out.data(), len), 0);
      for (int i = 0; i < len; ++i) {
        const Complex32f want = SqrtSteps(rows[i]);
        EXPECT_TRUE(Bits(out[i].re) == Bits(want.re) && Bits(out[i].im) == Bits(want.im))
            << kFlavour[f] << " length " << len << " at " << i << ": sqrt(" << std::hexfloat << rows[i].re << ", "
            << rows[i].im << ") = " << out[i].re << ", " << out[i].im << " for " << want.re << ", " << want.im;
      }
    }
  }
}

// Finite elements near the top of the range whose unscaling in the single-precision steps exceeds the largest
// float: every kernel gives the correctly rounded square root, in a block, after the blocks and in a tail, and
// the ordinary elements beside them keep their own results. Each exact part lies at least 0.02 ulp from a
// rounding boundary, so any double-precision evaluation rounds it the same on every processor.
TEST_P(ComplexVecTest, SqrtNearTheTopOfTheRangeIsFinite) {
  const Complex32f high[] = {
      {FromBits(0x7EC85AEFu), FromBits(0x7EFFC2A9u)},   // dominant imaginary part
      {FromBits(0x7EFFFFFFu), FromBits(0x7EFFFFFFu)},   // equal parts just below 2^127
      {FromBits(0x7EFFFFFFu), FromBits(0x7E000000u)},   // dominant real part
      {FromBits(0x7ECCCCCDu), -FromBits(0x7EFFFFF0u)},  // dominant imaginary part, negative
      {-FromBits(0x7EFFFFFFu), FromBits(0x7E400000u)},  // negative real part
      {-FromBits(0x7EFFFFFFu), -FromBits(0x7E400000u)},
  };
  Rng rng(5);
  std::vector<Complex32f> base(37);
  for (auto& z : base) z = {rng.Uniform(-50, 50), rng.Uniform(-50, 50)};
  for (int f = 0; f < 3; ++f) {
    for (const Complex32f& z : high) {
      const Complex32f want = SqrtRounded(z);
      // in the first block, in the group or tail after the blocks, in a tail after a block, alone
      for (auto [len, at] : {std::pair{37, 5}, {37, 20}, {37, 35}, {21, 19}, {1, 0}}) {
        std::vector<Complex32f> src(base.begin(), base.begin() + len), out(len);
        src[at] = z;
        ASSERT_EQ(sqrt(f)(src.data(), out.data(), len), 0);
        EXPECT_TRUE(Bits(out[at].re) == Bits(want.re) && Bits(out[at].im) == Bits(want.im))
            << kFlavour[f] << " length " << len << " at " << at << ": sqrt(" << std::hexfloat << z.re << ", "
            << z.im << ") = " << out[at].re << ", " << out[at].im << " for " << want.re << ", " << want.im;
        if (!sqrtLA(f)) continue;
        for (int i = 0; i < len; ++i) {
          if (i == at) continue;
          const Complex32f other = SqrtSteps(src[i]);
          EXPECT_EQ(std::memcmp(&out[i], &other, 8), 0) << kFlavour[f] << " length " << len << " at " << i;
        }
      }
    }
  }
}

// Rounding toward zero or down, the unscaling's overflow gives the largest float, not an infinity: such an element
// must still be recomputed in double precision (it would come out finite but too small), and so comes out rounded
// once in the caller's direction.
TEST_P(ComplexVecTest, SqrtNearTheTopOfTheRangeUnderDirectedRounding) {
  const Complex32f high[] = {
      {FromBits(0x7EC85AEFu), FromBits(0x7EFFC2A9u)},
      {FromBits(0x7EFFFFFFu), FromBits(0x7E000000u)},
      {-FromBits(0x7EFFFFFFu), -FromBits(0x7E400000u)},
  };
  const std::pair<uint32_t, mpfr_rnd_t> modes[] = {{0x7F80u, MPFR_RNDZ}, {0x3F80u, MPFR_RNDD}, {0x5F80u, MPFR_RNDU}};
  for (int f = 0; f < 3; ++f) {
    if (!sqrtLA(f)) continue;
    for (auto [mxcsr, dir] : modes) {
      for (const Complex32f& z : high) {
        const Complex32f want = SqrtRounded(z, dir);
        for (auto [len, at] : {std::pair{37, 5}, {37, 35}, {1, 0}}) {
          std::vector<Complex32f> src(len, Complex32f{3, 4}), out(len);
          src[at] = z;
          StatusCode st;
          {
            ScopedMxcsr mode(mxcsr);
            st = sqrt(f)(src.data(), out.data(), len);
          }
          ASSERT_EQ(st, 0);
          EXPECT_TRUE(Bits(out[at].re) == Bits(want.re) && Bits(out[at].im) == Bits(want.im))
              << kFlavour[f] << " MXCSR " << std::hex << mxcsr << " length " << std::dec << len << ": sqrt("
              << std::hexfloat << z.re << ", " << z.im << ") = " << out[at].re << ", " << out[at].im << " for "
              << want.re << ", " << want.im;
        }
      }
    }
  }
}

// ---- lengths, offsets, in place; accuracy ---------------------------------------------------------------------------

std::vector<Complex32f> Points(uint64_t seed, int n, float lo, float hi) {
  Rng rng(seed);
  std::vector<Complex32f> p;
  for (int i = 0; i < n; ++i) {
    const float e1 = rng.Uniform(lo, hi), e2 = rng.Uniform(lo, hi);
    float re = std::exp2(e1) * rng.Uniform(1, 2), im = std::exp2(e2) * rng.Uniform(1, 2);
    if (rng.Next() & 1) re = -re;
    if (rng.Next() & 1) im = -im;
    p.push_back({re, im});
  }
  for (int i = 0; i < n / 8; ++i) {  // near the unit circle
    const double t = rng.Uniform(-3.14159f, 3.14159f), r = 1.0 + rng.Uniform(-0.05f, 0.05f);
    p.push_back({static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))});
  }
  return p;
}

TEST_P(ComplexVecTest, LengthsOffsetsInPlace) {
  Rng rng(7);
  std::vector<Complex32f> src(40);
  for (auto& z : src) z = {rng.Uniform(-5, 5), rng.Uniform(-5, 5)};
  src[3] = {0, 0};
  src[6] = {kInf, 1};
  src[11] = {600, 1};
  src[17] = {1e-40f, 2};
  const Complex32f guard{12345.0f, -12345.0f};
  for (int f = 0; f < 3; ++f) {
    for (CFn k : {exp(f), ln(f), sqrt(f)}) {
      std::vector<Complex32f> whole(src.size());
      ASSERT_GE(k(src.data(), whole.data(), 40), 0);
      for (int off : {0, 1, 3}) {
        for (int len = 1; len <= 33; len += (len < 18 ? 1 : 5)) {
          std::vector<Complex32f> out(off + len + 1, guard);
          ASSERT_GE(k(src.data() + off, out.data() + off, len), 0);
          std::vector<Complex32f> in(src.begin() + off, src.begin() + off + len);
          ASSERT_GE(k(in.data(), in.data(), len), 0);
          for (int i = 0; i < len; ++i) {
            EXPECT_EQ(std::memcmp(&out[off + i], &whole[off + i], 8), 0) << kFlavour[f] << " " << len << " " << i;
            EXPECT_EQ(std::memcmp(&in[i], &whole[off + i], 8), 0) << kFlavour[f] << " in place";
          }
          for (int i = 0; i < off; ++i) EXPECT_EQ(std::memcmp(&out[i], &guard, 8), 0);
          EXPECT_EQ(std::memcmp(&out[off + len], &guard, 8), 0) << kFlavour[f] << ": written past the end";
        }
      }
    }
  }
}

double PartError(float got, double exact, double other) {
  if (std::fabs(exact) < 0x1p-48 * std::fabs(other) && std::isfinite(got)) {
    int e;
    std::frexp(std::fabs(other), &e);
    return std::fabs(static_cast<double>(got) - exact) / std::ldexp(1.0, e - 24);
  }
  return UlpError(got, exact);
}

struct Worst {
  double ulp = 0, rel = 0;
};

Worst Measure(CFn k, cref::Fn fn, const std::vector<Complex32f>& pts) {
  std::vector<Complex32f> out(pts.size());
  EXPECT_GE(k(pts.data(), out.data(), static_cast<int>(pts.size())), 0);
  Worst w;
  for (size_t i = 0; i < pts.size(); ++i) {
    double re, im;
    cref::Eval(fn, pts[i].re, pts[i].im, 0, 0, &re, &im);
    if (!(std::fabs(re) < 1e38 && std::fabs(im) < 1e38)) continue;
    if (std::fabs(re) < 1e-37 || std::fabs(im) < 1e-37) continue;
    w.ulp = std::max({w.ulp, PartError(out[i].re, re, im), PartError(out[i].im, im, re)});
    const double mag = std::hypot(re, im);
    w.rel = std::max({w.rel, std::fabs(out[i].re - re) / mag, std::fabs(out[i].im - im) / mag});
  }
  return w;
}

TEST_P(ComplexVecTest, AccuracyPerPart) {
  const int n = LightSweep() ? 200 : 1500;
  const auto expPts = Points(1, n, -8, 6.4f);
  const auto wide = Points(2, n, -60, 60);
  for (int f = 0; f < 3; ++f) {
    const Worst e = Measure(exp(f), cref::kExp, expPts);
    const Worst l = Measure(ln(f), cref::kLn, wide);
    const Worst s = Measure(sqrt(f), cref::kSqrt, wide);
    std::printf("[ %s %s ] exp %.3f ulp, ln %.3f ulp (rel %.2g), sqrt %.3f ulp\n", LevelCodeName(level()),
                kFlavour[f], e.ulp, l.ulp, l.rel, s.ulp);
    EXPECT_LE(e.ulp, expLA(f) ? 4.0 : 1.0) << kFlavour[f];
    EXPECT_LE(s.ulp, sqrtLA(f) ? 3.0 : 1.0) << kFlavour[f];
    const bool lnA11 = f == MathA11 && code() != 5;
    const bool lnLA = f == MathLA && code() != 5;
    if (lnA11) {
      EXPECT_LE(l.rel, 0x1p-11) << kFlavour[f];
    } else {
      EXPECT_LE(l.ulp, lnLA ? 4.0 : 1.0) << kFlavour[f];
    }
  }
}

// One HA algorithm per function: the HA kernel of every table gives the results of the EX one, bit for bit.
TEST_P(ComplexVecTest, HighAccuracyBitIdenticalToBaseline) {
  auto pts = Points(3, LightSweep() ? 100 : 600, -20, 12);
  pts.push_back({600, 1});
  pts.push_back({0, 0});
  pts.push_back({-kInf, NAN});
  pts.push_back({1e-40f, -3});
  const int n = static_cast<int>(pts.size());
  MathKernelTable* const* tables[3] = {kExp, kLn, kSqrt};
  for (MathKernelTable* const* t : tables) {
    std::vector<Complex32f> base(n), here(n);
    reinterpret_cast<CFn>(t[0]->slot[MathHA])(pts.data(), base.data(), n);
    reinterpret_cast<CFn>(t[code()]->slot[MathHA])(pts.data(), here.data(), n);
    EXPECT_EQ(std::memcmp(base.data(), here.data(), 8 * n), 0);
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexVecTest);

}  // namespace
}  // namespace quillon::test
