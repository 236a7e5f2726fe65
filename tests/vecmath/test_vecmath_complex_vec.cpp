// The complex exponential, natural logarithm and square root: every kernel of the level's table (LA, HA, A11) at
// every level: special values, the range edges of the vector paths, overflow reports, the frames, lengths,
// offsets and in-place calls, and accuracy per part against MPFR references.
#include <csetjmp>
#include <csignal>
#include <cstdio>

#include "cplx_reference.h"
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
