// The complex element-loop functions (Acos, Acosh, Asin, Asinh, Atan, Cos, Cosh, Log10, Pow, Powx, Sin, Sinh, Tan,
// Tanh of 32fc vectors) at every level: one kernel in every slot, special values with signed zeros and NaN
// signs, branch cuts, overflow reports and the hook, the x87 and MXCSR frames, lengths, offsets and in-place
// calls, and accuracy per part against MPFR references.
#include <csetjmp>
#include <csignal>
#include <cstdio>

#include "atan2_ext_model.h"
#include "cplx_reference.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);
constexpr float kInf = INFINITY;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;
constexpr uint32_t kAnyNaN = 0xFFFFFFFFu;  // any NaN, either sign
constexpr float kPiF = 3.14159265358979f, kPiHalfF = 1.57079632679490f;

struct Unary {
  const char* name;
  CFn fn;
  MathKernelTable* tables[6];
  cref::Fn ref;
  bool reports;
};

#define QUILLON_CTABLES(F)                                                                                   \
  {                                                                                                          \
    &own_tuls_c##F##_EX_ttab, &own_tuls_c##F##_E7_ttab, &own_tuls_c##F##_U8_ttab, &own_tuls_c##F##_Y8_ttab, \
        &own_tuls_c##F##_E9_ttab, &own_tuls_c##F##_L9_ttab                                                   \
  }

const Unary kUnary[] = {
    {"Acos", tulsAcos_32fc_A24, QUILLON_CTABLES(Acos), cref::kAcos, false},
    {"Acosh", tulsAcosh_32fc_A24, QUILLON_CTABLES(Acosh), cref::kAcosh, false},
    {"Asin", tulsAsin_32fc_A24, QUILLON_CTABLES(Asin), cref::kAsin, false},
    {"Asinh", tulsAsinh_32fc_A24, QUILLON_CTABLES(Asinh), cref::kAsinh, false},
    {"Atan", tulsAtan_32fc_A24, QUILLON_CTABLES(Atan), cref::kAtan, false},
    {"Cos", tulsCos_32fc_A24, QUILLON_CTABLES(Cos), cref::kCos, true},
    {"Cosh", tulsCosh_32fc_A24, QUILLON_CTABLES(Cosh), cref::kCosh, true},
    {"Log10", tulsLog10_32fc_A24, QUILLON_CTABLES(Log10), cref::kLog10, false},
    {"Sin", tulsSin_32fc_A24, QUILLON_CTABLES(Sin), cref::kSin, true},
    {"Sinh", tulsSinh_32fc_A24, QUILLON_CTABLES(Sinh), cref::kSinh, true},
    {"Tan", tulsTan_32fc_A24, QUILLON_CTABLES(Tan), cref::kTan, false},
    {"Tanh", tulsTanh_32fc_A24, QUILLON_CTABLES(Tanh), cref::kTanh, false},
};

const Unary& Get(const char* name) {
  for (const Unary& u : kUnary) {
    if (std::strcmp(u.name, name) == 0) return u;
  }
  std::abort();
}

Complex32f One(CFn f, Complex32f z, int* status = nullptr) {
  Complex32f out{-7.0f, -7.0f};
  const int s = f(&z, &out, 1);
  if (status) *status = s;
  return out;
}

bool Matches(float got, uint32_t want) {
  if (want == kAnyNaN) return std::isnan(got);
  return Bits(got) == want;
}

uint32_t B(float x) { return Bits(x); }

class ComplexTest : public VmLevelTest {};

// ---- tables, check order -----------------------------------------------------------------------------------------

TEST_P(ComplexTest, OneKernelInEverySlot) {
  for (const Unary& u : kUnary) {
    const MathKernel k = u.tables[0]->slot[MathHA];
    for (MathKernelTable* t : u.tables) {
      for (int f = 0; f < 3; ++f) EXPECT_EQ(t->slot[f], k) << u.name;
    }
  }
  const MathKernelTable* pow[6] = QUILLON_CTABLES(Pow);
  const MathKernelTable* powx[6] = QUILLON_CTABLES(Powx);
  for (int c = 0; c < 6; ++c) {
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(pow[c]->slot[f], pow[0]->slot[MathHA]);
      EXPECT_EQ(powx[c]->slot[f], powx[0]->slot[MathHA]);
    }
  }
}

// ---- special values ------------------------------------------------------------------------------------------------

struct Special {
  const char* fn;
  float x, y;
  uint32_t re, im;
};

const float kPosZ = 0.0f, kNegZ = -0.0f;
const uint32_t P0 = 0x00000000u, N0 = 0x80000000u, PI = 0x7F800000u, NI = 0xFF800000u;

const Special kSpecials[] = {
    // hyperbolic sine and cosine (the zero and infinity rules, the |y| < 1 shortcut, rotated NaNs)
    {"Sinh", kInf, 0.5f, PI, PI},
    {"Sinh", kInf, 2.0f, NI, PI},
    {"Sinh", -kInf, kNegZ, NI, N0},
    {"Sinh", kPosZ, kInf, P0, kDefaultNaN},
    {"Sinh", 3.0f, kInf, kDefaultNaN, kDefaultNaN},
    {"Sinh", NAN, kNegZ, kAnyNaN, N0},
    {"Sinh", kNegZ, 2.0f, P0, B(static_cast<float>(std::sin(2.0)))},  // the sign of -0 cos 2
    {"Sinh", 100.0f, kPosZ, PI, P0},
    {"Cosh", kPosZ, kInf, kAnyNaN, P0},
    {"Cosh", kNegZ, kInf, kAnyNaN, N0},
    {"Cosh", kPosZ, NAN, kAnyNaN, N0},
    {"Cosh", -3.0f, kPosZ, B(static_cast<float>(std::cosh(3.0))), N0},
    {"Cosh", NAN, kNegZ, kAnyNaN, N0},
    {"Cosh", kInf, kNegZ, PI, N0},
    {"Cosh", -kInf, 0.5f, PI, NI},
    {"Cosh", kInf, 2.0f, NI, PI},
    // sine and cosine by rotation
    {"Sin", kPosZ, kNegZ, P0, N0},
    {"Sin", 1.0f, kInf, B(static_cast<float>(HUGE_VAL)), PI},  // |x| < 1 shortcut: (inf with the sign of x, y)
    {"Sin", kNegZ, kInf, N0, PI},
    {"Sin", kInf, kPosZ, kAnyNaN, P0},
    {"Sin", kNegZ, NAN, N0, kAnyNaN},
    {"Cos", kPosZ, kPosZ, 0x3F800000u, N0},
    {"Cos", kNegZ, kPosZ, 0x3F800000u, P0},
    {"Cos", kPosZ, kInf, PI, N0},
    {"Cos", kInf, kPosZ, kAnyNaN, N0},
    {"Cos", NAN, kInf, PI, kAnyNaN},
    // hyperbolic tangent and tangent
    {"Tanh", kPosZ, kPosZ, P0, P0},
    {"Tanh", kNegZ, kNegZ, N0, N0},
    {"Tanh", 1000.0f, 1.0f, 0x3F800000u, P0},
    {"Tanh", 1000.0f, 2.0f, 0x3F800000u, N0},
    {"Tanh", kInf, 2.0f, 0x3F800000u, N0},
    {"Tanh", -kInf, 0.5f, 0xBF800000u, P0},
    {"Tanh", kInf, NAN, 0x3F800000u, P0},
    {"Tanh", NAN, kNegZ, kAnyNaN, N0},
    {"Tanh", 5.0f, kInf, kDefaultNaN, kDefaultNaN},
    {"Tanh", kPosZ, 1.0f, P0, B(static_cast<float>(std::tan(1.0)))},
    {"Tan", kPosZ, 1000.0f, P0, 0x3F800000u},
    {"Tan", 1.0f, kPosZ, B(static_cast<float>(std::tan(1.0))), P0},
    {"Tan", 2.0f, kInf, N0, 0x3F800000u},
    {"Tan", kInf, 2.0f, kDefaultNaN, kDefaultNaN},
    // decimal logarithm: zeros, infinities, the cut
    {"Log10", kPosZ, kNegZ, NI, N0},
    {"Log10", kNegZ, kPosZ, NI, B(static_cast<float>(M_PI / M_LN10))},
    {"Log10", kNegZ, kNegZ, NI, B(static_cast<float>(-M_PI / M_LN10))},
    {"Log10", -1.0f, kPosZ, P0, B(static_cast<float>(M_PI / M_LN10))},
    {"Log10", -1.0f, kNegZ, P0, B(static_cast<float>(-M_PI / M_LN10))},
    {"Log10", -kInf, kInf, PI, B(static_cast<float>(0.75 * M_PI / M_LN10))},
    {"Log10", kInf, NAN, PI, kAnyNaN},
    {"Log10", NAN, -kInf, PI, kAnyNaN},
    {"Log10", 1.0f, kPosZ, P0, P0},
    // arc cosine and inverse hyperbolic cosine: cuts and infinities
    {"Acos", 2.0f, kPosZ, P0, B(-static_cast<float>(std::acosh(2.0)))},
    {"Acos", 2.0f, kNegZ, P0, B(static_cast<float>(std::acosh(2.0)))},
    {"Acos", -1.0f, kPosZ, B(kPiF), N0},
    {"Acos", -1.0f, kNegZ, B(kPiF), P0},
    {"Acos", kInf, kInf, B(static_cast<float>(M_PI_4)), NI},
    {"Acos", NAN, kInf, kAnyNaN, NI},
    {"Acos", -kInf, NAN, kAnyNaN, PI},
    {"Acos", kPosZ, NAN, B(kPiHalfF), kAnyNaN},
    {"Acos", 0.5f, kPosZ, B(static_cast<float>(std::acos(0.5))), N0},
    {"Acosh", -2.0f, kNegZ, B(static_cast<float>(std::acosh(2.0))), B(-kPiF)},
    {"Acosh", -2.0f, kPosZ, B(static_cast<float>(std::acosh(2.0))), B(kPiF)},
    {"Acosh", kPosZ, kNegZ, P0, B(-kPiHalfF)},
    {"Acosh", NAN, -kInf, PI, kAnyNaN},
    {"Acosh", kPosZ, NAN, kAnyNaN, kAnyNaN},
    {"Acosh", -kInf, 1.0f, PI, B(kPiF)},
    // arc sine and inverse hyperbolic sine: the imaginary-axis cut
    {"Asinh", kNegZ, 2.0f, B(-static_cast<float>(std::acosh(2.0))), B(kPiHalfF)},
    {"Asinh", kPosZ, 2.0f, B(static_cast<float>(std::acosh(2.0))), B(kPiHalfF)},
    {"Asinh", kPosZ, 1.0f, P0, B(kPiHalfF)},
    {"Asinh", NAN, kNegZ, kAnyNaN, N0},
    {"Asinh", NAN, -kInf, PI, kAnyNaN},
    {"Asinh", -kInf, kInf, NI, B(static_cast<float>(M_PI_4))},
    {"Asin", kPosZ, 2.0f, P0, B(static_cast<float>(std::asinh(2.0)))},
    {"Asin", kNegZ, -2.0f, N0, B(-static_cast<float>(std::asinh(2.0)))},
    {"Asin", 2.0f, kPosZ, B(kPiHalfF), B(static_cast<float>(std::acosh(2.0)))},
    {"Asin", 2.0f, kNegZ, B(kPiHalfF), B(-static_cast<float>(std::acosh(2.0)))},
    {"Asin", kInf, NAN, kAnyNaN, NI},
    {"Asin", -kInf, NAN, kAnyNaN, NI},
    {"Asin", kNegZ, NAN, N0, kAnyNaN},
    // arc tangent: the imaginary-axis cut and the poles
    {"Atan", kPosZ, 1.0f, P0, PI},
    {"Atan", kNegZ, -1.0f, N0, NI},
    {"Atan", kPosZ, 2.0f, B(kPiHalfF), B(static_cast<float>(std::atanh(0.5)))},
    {"Atan", kNegZ, 2.0f, B(-kPiHalfF), B(static_cast<float>(std::atanh(0.5)))},
    {"Atan", kInf, NAN, B(kPiHalfF), N0},
    {"Atan", -kInf, NAN, B(-kPiHalfF), N0},
    {"Atan", NAN, kInf, kAnyNaN, P0},
    {"Atan", kPosZ, NAN, kAnyNaN, kAnyNaN},
    {"Atan", kInf, -3.0f, B(kPiHalfF), N0},
};

TEST_P(ComplexTest, SpecialValues) {
  for (const Special& c : kSpecials) {
    int status = -1;
    const Complex32f r = One(Get(c.fn).fn, {c.x, c.y}, &status);
    EXPECT_TRUE(Matches(r.re, c.re) && Matches(r.im, c.im))
        << c.fn << "(" << c.x << ", " << c.y << ") = " << std::hexfloat << r.re << ", " << r.im;
    EXPECT_EQ(status, 0) << c.fn << "(" << c.x << ", " << c.y << ")";
  }
}

// Through the inverse hyperbolic tangent at the real-axis cut (atan z = -i atanh(iz)): atanh(2 +- 0i).
TEST_P(ComplexTest, AtanhCutThroughAtan) {
  // atan(-0 + 2i) = -i atanh(-2 - 0i)... use atan(y, x) = (v, -u) for atanh(u + iv) of w = (-y, x).
  const Complex32f a = One(tulsAtan_32fc_A24, {kPosZ, -2.0f});  // w = (2, +0)
  EXPECT_EQ(B(a.re), B(kPiHalfF));
  EXPECT_EQ(B(a.im), B(-static_cast<float>(std::atanh(0.5))));
  const Complex32f b = One(tulsAtan_32fc_A24, {kNegZ, -2.0f});  // w = (2, -0)
  EXPECT_EQ(B(b.re), B(-kPiHalfF));
}

TEST_P(ComplexTest, PowSpecialRules) {
  auto pow = [](Complex32f z, Complex32f w, int* s = nullptr) {
    Complex32f o{-7, -7};
    const int st = tulsPow_32fc_A24(&z, &w, &o, 1);
    if (s) *s = st;
    return o;
  };
  Complex32f r = pow({0, 0}, {2, 0});
  EXPECT_EQ(B(r.re), P0);
  EXPECT_EQ(B(r.im), P0);
  r = pow({0, 0}, {-1, 0});
  EXPECT_EQ(B(r.re), PI);
  EXPECT_TRUE(std::isnan(r.im));
  r = pow({0, 0}, {0, 0});
  EXPECT_TRUE(std::isnan(r.re) && std::isnan(r.im));
  r = pow({1, 0}, {3.5f, -2.25f});
  EXPECT_EQ(r.re, 1.0f);
  EXPECT_EQ(r.im, 0.0f);
  r = pow({2, 0}, {3, 0});
  EXPECT_EQ(r.re, 8.0f);
  EXPECT_EQ(B(r.im), P0);
  r = pow({-1, 0}, {0.5f, 0});  // the principal root: (about 0, 1)
  EXPECT_NEAR(r.re, 0.0f, 1e-7f);
  EXPECT_EQ(r.im, 1.0f);
}

// ---- overflow reports ----------------------------------------------------------------------------------------------

struct Reported {
  const char* fn;
  float x, y;
  int status;
  bool reInf, imInf;
};

TEST_P(ComplexTest, OverflowReportedOnlyForRegularOperands) {
  const Reported cases[] = {
      {"Sinh", 100, 1, 12, true, true},  {"Sinh", 100, 0, 0, true, false}, {"Cosh", -100, 2, 12, true, true},
      {"Sin", 1, 100, 12, true, true},   {"Cos", 1, 100, 12, true, true},  {"Sin", 0, 100, 0, false, true},
      {"Cosh", 100, 0, 0, true, false},  {"Sinh", 80, 1, 0, false, false}, {"Tanh", 100, 1, 0, false, false},
      {"Acosh", 1e38f, 1e38f, 0, false, false},
  };
  for (const Reported& c : cases) {
    HookRecorder hook;
    int status = -1;
    Complex32f src[3] = {{0.5f, 0.5f}, {c.x, c.y}, {0.25f, 0.5f}};
    Complex32f dst[3];
    status = Get(c.fn).fn(src, dst, 3);
    EXPECT_EQ(status, c.status) << c.fn << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(std::isinf(dst[1].re), c.reInf) << c.fn;
    EXPECT_EQ(std::isinf(dst[1].im), c.imInf) << c.fn;
    if (c.status == 12) {
      ASSERT_EQ(HookRecorder::calls().size(), 1u) << c.fn;
      const HookCall& h = HookRecorder::calls()[0];
      EXPECT_EQ(h.status, 12);
      EXPECT_EQ(h.index, 1);
      EXPECT_EQ(h.src1, src);
      EXPECT_EQ(h.src2, src);
      EXPECT_EQ(h.dst1, dst);
      EXPECT_EQ(h.dst2, dst);
      EXPECT_STREQ(h.tag, "");
    } else {
      EXPECT_TRUE(HookRecorder::calls().empty()) << c.fn;
    }
  }
}

TEST_P(ComplexTest, PowOverflowReports) {
  HookRecorder hook;
  const Complex32f base[4] = {{10, 1}, {10, 0}, {10, 1}, {1e30f, 1e30f}};
  const Complex32f expo[4] = {{60, 1}, {60, 0.5f}, {60, 0}, {2, 0.5f}};
  Complex32f dst[4];
  EXPECT_EQ(tulsPow_32fc_A24(base, expo, dst, 4), tulStsOverflow);
  // index 0: all parts regular; 1: base imaginary part 0; 2: exponent imaginary part 0; 3: regular
  ASSERT_EQ(HookRecorder::calls().size(), 2u);
  EXPECT_EQ(HookRecorder::calls()[0].index, 0);
  EXPECT_EQ(HookRecorder::calls()[0].src1, base);
  EXPECT_EQ(HookRecorder::calls()[0].src2, expo);
  EXPECT_EQ(HookRecorder::calls()[1].index, 3);
  EXPECT_TRUE(std::isinf(dst[2].re));
  // Powx: a constant with a zero part never reports; a regular constant does, with the source twice.
  HookRecorder::calls().clear();
  const Complex32f src[2] = {{10, 1}, {10, 0}};
  EXPECT_EQ(tulsPowx_32fc_A24(src, Complex32f{60, 0}, dst, 2), tulStsNoErr);
  EXPECT_EQ(tulsPowx_32fc_A24(src, Complex32f{0, 60}, dst, 2), tulStsNoErr);
  EXPECT_TRUE(HookRecorder::calls().empty());
  EXPECT_EQ(tulsPowx_32fc_A24(src, Complex32f{60, 1}, dst, 2), tulStsOverflow);
  ASSERT_EQ(HookRecorder::calls().size(), 1u);
  EXPECT_EQ(HookRecorder::calls()[0].index, 0);
  EXPECT_EQ(HookRecorder::calls()[0].src2, src);
}

// The warning rules as the reference states them, one element a call: Exp reports only an element with a part of
// magnitude 512 or more; Sin, Cos, Sinh, Cosh, Pow and Powx report when every operand part is finite and nonzero
// and a result part is infinite; the others never warn.
TEST_P(ComplexTest, DocumentedWarningRules) {
  struct Case {
    const char* what;
    CFn fn;
    Complex32f z;
    int status;
    bool anyInf;  // the result has an infinite part
  };
  const Case cases[] = {
      {"Exp(89+0.5i)", tulsExp_32fc_A24, {89, 0.5f}, 0, true},
      {"Exp(200+1i)", tulsExp_32fc_A24, {200, 1}, 0, true},
      {"Exp(511+1i)", tulsExp_32fc_A24, {511, 1}, 0, true},
      {"Exp(512+1i)", tulsExp_32fc_A24, {512, 1}, 12, true},
      {"Exp(1000+1i)", tulsExp_32fc_A24, {1000, 1}, 12, true},
      {"Exp(1000+0i)", tulsExp_32fc_A24, {1000, 0}, 0, true},
      {"Exp(100+0i)", tulsExp_32fc_A24, {100, 0}, 0, true},
      {"Cosh(100+0.5i)", tulsCosh_32fc_A24, {100, 0.5f}, 12, true},
      {"Cosh(100+0i)", tulsCosh_32fc_A24, {100, 0}, 0, true},
      {"Sinh(100+1i)", tulsSinh_32fc_A24, {100, 1}, 12, true},
      {"Sin(0+100i)", tulsSin_32fc_A24, {0, 100}, 0, true},
      {"Cos(1+100i)", tulsCos_32fc_A24, {1, 100}, 12, true},
      {"Tanh(100+1i)", tulsTanh_32fc_A24, {100, 1}, 0, false},
      {"Ln(0+0i)", tulsLn_32fc_A24, {0, 0}, 0, true},
      {"Sqrt(1e38+1e38i)", tulsSqrt_32fc_A24, {1e38f, 1e38f}, 0, false},
  };
  for (const Case& c : cases) {
    int status = -1;
    const Complex32f r = One(c.fn, c.z, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(std::isinf(r.re) || std::isinf(r.im), c.anyInf) << c.what;
  }
  // Pow and Powx: every part of both operands counts.
  struct PowCase {
    Complex32f a, b;
    int status;
  };
  const PowCase pows[] = {{{1e20f, 0}, {3, 0}, 0}, {{1e20f, 1}, {3, 0}, 0}, {{1e20f, 1}, {3, 0.5f}, 12},
                          {{10, 1}, {60, 1}, 12}, {{0, 1e20f}, {3, 1}, 0}};
  for (const PowCase& c : pows) {
    Complex32f d{}, dx{};
    EXPECT_EQ(tulsPow_32fc_A24(&c.a, &c.b, &d, 1), c.status) << c.a.re << "+" << c.a.im << "i";
    EXPECT_EQ(tulsPowx_32fc_A24(&c.a, c.b, &dx, 1), c.status) << c.a.re << "+" << c.a.im << "i";
    EXPECT_TRUE(std::isinf(d.re) || std::isinf(d.im));
  }
}

// ---- frames -----------------------------------------------------------------------------------------------------------


uint16_t g_wordInHook;
void WordSeam(int, int, const void*, const void*, void*, void*, const char*) { g_wordInHook = ReadX87Word(); }

TEST_P(ComplexTest, X87WordForcedAndRestored) {
  const uint16_t saved = ReadX87Word();
  vecmath::SetMathErrorHookForTesting(&WordSeam);
  const Complex32f z{100, 1};
  Complex32f d;
  for (uint16_t w : {uint16_t{0x027F}, uint16_t{0x037F}, uint16_t{0x107F}, uint16_t{0x0C7F}}) {
    WriteX87Word(w);
    g_wordInHook = 0;
    EXPECT_EQ(tulsSinh_32fc_A24(&z, &d, 1), tulStsOverflow);
    const uint16_t after = ReadX87Word();
    const uint16_t status = ReadX87Status();
    WriteX87Word(saved);
    EXPECT_EQ(after, w);
    EXPECT_EQ(g_wordInHook, (w & 0x0F3F) == 0x033F ? w : ((w & 0xF0C0) | 0x033F)) << std::hex << w;
    EXPECT_EQ(status & 0x3F, 0) << "x87 exception flags left set";
  }
  vecmath::SetMathErrorHookForTesting(nullptr);
}

TEST_P(ComplexTest, MxcsrFlagsClearedPrecisionKept) {
  ScopedMxcsr scope(0x1F80 | 0x08);  // masks, overflow flag raised by the caller
  const Complex32f z{0.5f, 0.25f};
  Complex32f d;
  for (const Unary& u : kUnary) {
    WriteMxcsr(0x1F80 | 0x08);
    EXPECT_EQ(u.fn(&z, &d, 1), 0);
    const uint32_t m = ReadMxcsr();
    EXPECT_EQ(m & 0x1F, 0u) << u.name;
    EXPECT_EQ(m & 0x20, 0x20u) << u.name << ": the inexact flag of the narrowing stays";
    EXPECT_EQ(m & 0xFFC0, 0x1F80u) << u.name;
  }
}

TEST_P(ComplexTest, SubnormalResultKeptAndUnderflowSignalled) {
  const Complex32f z{1e-40f, 0};
  Complex32f d;
  {
    ScopedMxcsr scope(0x1F80);
    const int s = tulsSinh_32fc_A24(&z, &d, 1);
    const uint32_t m = ReadMxcsr();  // before the comparisons below raise the denormal flag
    EXPECT_EQ(s, 0);
    EXPECT_EQ(m & 0x1F, 0u);
    EXPECT_EQ(Bits(d.re), Bits(1e-40f));
    EXPECT_EQ(B(d.im), P0);
    EXPECT_EQ(tulsTanh_32fc_A24(&z, &d, 1), 0);
    EXPECT_EQ(d.re, 1e-40f);
  }
}

sigjmp_buf g_jump;
void OnFpe(int) { siglongjmp(g_jump, 1); }

TEST_P(ComplexTest, UnmaskedUnderflowReachesTheCaller) {
  struct sigaction act {}, old {};
  act.sa_handler = OnFpe;
  sigemptyset(&act.sa_mask);
  sigaction(SIGFPE, &act, &old);
  const uint32_t saved = ReadMxcsr();
  const Complex32f z{1e-40f, 0};
  Complex32f d{5, 5};
  volatile bool trapped = false;
  if (sigsetjmp(g_jump, 1) == 0) {
    WriteMxcsr(0x1F80 & ~0x0800u);  // underflow unmasked
    tulsSinh_32fc_A24(&z, &d, 1);
  } else {
    trapped = true;
  }
  WriteMxcsr(saved);
  WriteX87Word(0x037F);
  sigaction(SIGFPE, &old, nullptr);
  EXPECT_TRUE(trapped);
}

// ---- the inexact signal of a zero real part ---------------------------------------------------------------------------
// The hyperbolic sine and cosine of (+-0, y) for finite nonzero y (and the sine and cosine that rotate into them)
// signal inexact by forming the largest double minus 2^-1022, which stays finite in every rounding mode: rounding
// upward with overflow unmasked nothing traps, and a hook called for a later element of the same call sees the
// precision flag alone. The later element's infinities come from the x87 rounding of the extended products, which
// raises nothing in MXCSR; the first element's narrowing raises precision.
struct ZeroPartCase {
  const char* fn;
  uint32_t x, y;  // the element of the zero part
  float lx, ly;   // a later element whose parts overflow
};
const ZeroPartCase kZeroPart[] = {
    {"Sinh", 0x00000000u, 0x3F000000u, 800, 1},
    {"Cosh", 0x80000000u, 0x40000000u, 800, 1},
    {"Sin", 0x3F000000u, 0x00000000u, 1, 800},
    {"Cos", 0x40400000u, 0x80000000u, 1, 800},
};

uint32_t g_flagsInHook;
void FlagsSeam(int, int, const void*, const void*, void*, void*, const char*) { g_flagsInHook = ReadMxcsr() & 0x3F; }

TEST_P(ComplexTest, ZeroPartSignalsPrecisionAlone) {
  const uint32_t saved = ReadMxcsr();
  vecmath::SetMathErrorHookForTesting(&FlagsSeam);
  // nearest, upward, downward, toward zero; all masked
  for (uint32_t csr : {0x1F80u, 0x5F80u, 0x3F80u, 0x7F80u}) {
    for (const ZeroPartCase& c : kZeroPart) {
      const Complex32f src[2] = {{FromBits(c.x), FromBits(c.y)}, {c.lx, c.ly}};
      Complex32f dst[2];
      g_flagsInHook = 0xFF;
      WriteMxcsr(csr);
      const int st = Get(c.fn).fn(src, dst, 2);
      const uint32_t after = ReadMxcsr();
      WriteMxcsr(saved);
      EXPECT_EQ(st, tulStsOverflow) << c.fn;
      EXPECT_EQ(g_flagsInHook, 0x20u) << c.fn << " MXCSR " << std::hex << csr;
      EXPECT_EQ(after, csr | 0x20u) << c.fn << " MXCSR " << std::hex << csr;
      EXPECT_TRUE(std::isinf(dst[1].re) && std::isinf(dst[1].im)) << c.fn;
    }
  }
  vecmath::SetMathErrorHookForTesting(nullptr);
}

TEST_P(ComplexTest, ZeroPartDoesNotTrapOnOverflowRoundingUp) {
  struct sigaction act {}, old {};
  act.sa_handler = OnFpe;
  sigemptyset(&act.sa_mask);
  sigaction(SIGFPE, &act, &old);
  const uint32_t saved = ReadMxcsr();
  for (const ZeroPartCase& c : kZeroPart) {
    const Complex32f z{FromBits(c.x), FromBits(c.y)};
    Complex32f d{5, 5};
    volatile bool trapped = false;
    volatile int st = -1;
    if (sigsetjmp(g_jump, 1) == 0) {
      WriteMxcsr(0x5B80);  // rounding upward, overflow unmasked
      st = Get(c.fn).fn(&z, &d, 1);
    } else {
      trapped = true;
    }
    WriteMxcsr(saved);
    WriteX87Word(0x037F);
    EXPECT_FALSE(trapped) << c.fn;
    EXPECT_EQ(st, 0) << c.fn;
  }
  sigaction(SIGFPE, &old, nullptr);
}

// ---- lengths, offsets, in place ------------------------------------------------------------------------------------

TEST_P(ComplexTest, LengthsOffsetsInPlace) {
  Rng rng(27);
  std::vector<Complex32f> src(40);
  for (auto& z : src) z = {rng.Uniform(-3, 3), rng.Uniform(-3, 3)};
  src[5] = {kInf, 1};
  src[9] = {NAN, 0};
  const Complex32f guard{12345.0f, -12345.0f};
  for (const Unary& u : kUnary) {
    std::vector<Complex32f> whole(src.size());
    ASSERT_GE(u.fn(src.data(), whole.data(), static_cast<int>(src.size())), 0);
    for (int off : {0, 1, 3}) {
      for (int len = 1; len <= 33; len += (len < 9 ? 1 : 8)) {
        std::vector<Complex32f> out(off + len + 1, guard);
        ASSERT_GE(u.fn(src.data() + off, out.data() + off, len), 0);
        std::vector<Complex32f> in(src.begin() + off, src.begin() + off + len);
        ASSERT_GE(u.fn(in.data(), in.data(), len), 0);
        for (int i = 0; i < len; ++i) {
          EXPECT_EQ(std::memcmp(&out[off + i], &whole[off + i], 8), 0) << u.name << " " << len << " " << i;
          EXPECT_EQ(std::memcmp(&in[i], &whole[off + i], 8), 0) << u.name << " in place";
        }
        for (int i = 0; i < off; ++i) EXPECT_EQ(std::memcmp(&out[i], &guard, 8), 0);
        EXPECT_EQ(std::memcmp(&out[off + len], &guard, 8), 0) << u.name << ": written past the end";
      }
    }
  }
  // Pow in place on either source
  std::vector<Complex32f> a(src.begin(), src.begin() + 17), b(17), ref(17);
  for (auto& z : b) z = {rng.Uniform(-2, 2), rng.Uniform(-2, 2)};
  ASSERT_GE(tulsPow_32fc_A24(a.data(), b.data(), ref.data(), 17), 0);
  std::vector<Complex32f> a2 = a, b2 = b;
  ASSERT_GE(tulsPow_32fc_A24(a2.data(), b.data(), a2.data(), 17), 0);
  ASSERT_GE(tulsPow_32fc_A24(a.data(), b2.data(), b2.data(), 17), 0);
  EXPECT_EQ(std::memcmp(a2.data(), ref.data(), 17 * 8), 0);
  EXPECT_EQ(std::memcmp(b2.data(), ref.data(), 17 * 8), 0);
}

// ---- accuracy ------------------------------------------------------------------------------------------------------

// Error of one part in ulps of single precision; a part below 2^-48 of the other is measured against the other.
double PartError(float got, double exact, double other) {
  if (std::fabs(exact) < 0x1p-48 * std::fabs(other) && std::isfinite(got)) {
    int e;
    std::frexp(std::fabs(other), &e);
    return std::fabs(static_cast<double>(got) - exact) / std::ldexp(1.0, e - 24);
  }
  return UlpError(got, exact);
}

struct Band {
  float lo, hi;
};

std::vector<Complex32f> Points(uint64_t seed, int n) {
  Rng rng(seed);
  const Band bands[] = {{1e-6f, 1e-3f}, {0.01f, 1.5f}, {0.5f, 4.0f}, {2.0f, 40.0f}, {50.0f, 1e4f}};
  std::vector<Complex32f> p;
  for (int i = 0; i < n; ++i) {
    const Band& br = bands[rng.Next() % 5];
    const Band& bi = bands[rng.Next() % 5];
    float re = rng.Uniform(br.lo, br.hi), im = rng.Uniform(bi.lo, bi.hi);
    if (rng.Next() & 1) re = -re;
    if (rng.Next() & 1) im = -im;
    p.push_back({re, im});
  }
  // near the unit circle and the points +-1, +-i
  for (int i = 0; i < n / 8; ++i) {
    const double t = rng.Uniform(-3.14159f, 3.14159f);
    const double r = 1.0 + rng.Uniform(-0.02f, 0.02f);
    p.push_back({static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))});
    p.push_back({1.0f + rng.Uniform(-1e-3f, 1e-3f), rng.Uniform(-1e-3f, 1e-3f)});
  }
  return p;
}

TEST_P(ComplexTest, AccuracyPerPartAgainstMpfr) {
  const std::vector<Complex32f> pts = Points(35, LightSweep() ? 150 : 1200);
  for (const Unary& u : kUnary) {
    std::vector<Complex32f> out(pts.size());
    ASSERT_GE(u.fn(pts.data(), out.data(), static_cast<int>(pts.size())), 0);
    double worst = 0;
    Complex32f worstAt{};
    for (size_t i = 0; i < pts.size(); ++i) {
      double re, im;
      cref::Eval(u.ref, pts[i].re, pts[i].im, 0, 0, &re, &im);
      if (!std::isfinite(re) || !std::isfinite(im) || std::fabs(re) > 1e38 || std::fabs(im) > 1e38) continue;
      const double e = std::max(PartError(out[i].re, re, im), PartError(out[i].im, im, re));
      if (e > worst) {
        worst = e;
        worstAt = pts[i];
      }
    }
    if (level() == 0) std::printf("[ %s ] max %.3f ulp per part\n", u.name, worst);
    EXPECT_LE(worst, 1.0) << u.name << " at (" << worstAt.re << ", " << worstAt.im << ")";
  }
}

// Parts at the range bounds of the extended helpers (sine and cosine, exponential and hyperbolic, logarithm and
// log(1 + x), square root, arc tangent): each bound, a float just below it and a float just above, against
// each other part from a short list, through every function.
TEST_P(ComplexTest, HelperRangeBoundsAgainstMpfr) {
  std::vector<float> parts;
  for (float b : {0x1p-75f, 0x1p-38f, 0x1p-26f, 0x1p-25f, 0x1p-19f, 0x1p-18f, 0x1p-17f, 0x1p-14f, 0x1p-11f, 0x1p-10f,
                  0x1p-5f, 0x1p-4f, 0.5f, 0.78539816f, 0.96875f, 1.0f, 1.0625f, 1.03972077f, 26.166015625f, 64.0f,
                  88.0f, 0x1p17f, 0x1p30f, 0x1p32f}) {
    parts.push_back(b);
    parts.push_back(std::nextafter(b, 0.0f));
    parts.push_back(std::nextafter(b, kInf));
  }
  // No zero partner: on the branch cuts the reference's side differs; the special-value tables cover those.
  const float others[] = {0x1p-30f, 0x1p-20f, 0.75f, 1.0f, 1.5f, 3.0f, 40.0f};
  std::vector<Complex32f> pts;
  for (float a : parts) {
    for (float b : others) {
      pts.push_back({a, b});
      pts.push_back({-b, -a});
    }
  }
  for (const Unary& u : kUnary) {
    std::vector<Complex32f> out(pts.size());
    ASSERT_GE(u.fn(pts.data(), out.data(), static_cast<int>(pts.size())), 0);
    double worst = 0;
    Complex32f worstAt{};
    for (size_t i = 0; i < pts.size(); ++i) {
      double re, im;
      cref::Eval(u.ref, pts[i].re, pts[i].im, 0, 0, &re, &im);
      if (!std::isfinite(re) || !std::isfinite(im) || std::fabs(re) > 1e38 || std::fabs(im) > 1e38) continue;
      const double e = std::max(PartError(out[i].re, re, im), PartError(out[i].im, im, re));
      if (e > worst) {
        worst = e;
        worstAt = pts[i];
      }
    }
    EXPECT_LE(worst, 1.0) << u.name << " at (" << worstAt.re << ", " << worstAt.im << ")";
  }
}

TEST_P(ComplexTest, PowAccuracyAgainstMpfr) {
  Rng rng(29);
  const int n = LightSweep() ? 100 : 800;
  std::vector<Complex32f> z(n), w(n), out(n), outx(n);
  for (int i = 0; i < n; ++i) {
    z[i] = {rng.Uniform(-8, 8), rng.Uniform(-8, 8)};
    w[i] = {rng.Uniform(-3, 3), rng.Uniform(-3, 3)};
  }
  ASSERT_GE(tulsPow_32fc_A24(z.data(), w.data(), out.data(), n), 0);
  const Complex32f c{1.75f, -0.625f};
  ASSERT_GE(tulsPowx_32fc_A24(z.data(), c, outx.data(), n), 0);
  double worst = 0, worstx = 0;
  for (int i = 0; i < n; ++i) {
    double re, im;
    cref::Eval(cref::kPow, z[i].re, z[i].im, w[i].re, w[i].im, &re, &im);
    if (std::fabs(re) < 1e38 && std::fabs(im) < 1e38) {
      worst = std::max({worst, PartError(out[i].re, re, im), PartError(out[i].im, im, re)});
    }
    cref::Eval(cref::kPow, z[i].re, z[i].im, c.re, c.im, &re, &im);
    worstx = std::max({worstx, PartError(outx[i].re, re, im), PartError(outx[i].im, im, re)});
  }
  if (level() == 0) std::printf("[ Pow ] max %.3f ulp, [ Powx ] max %.3f ulp per part\n", worst, worstx);
  EXPECT_LE(worst, 1.0);
  EXPECT_LE(worstx, 1.0);
}

// ---- a huge exponent times the angle -------------------------------------------------------------------------------

// z^w by the power's steps for an element whose exponential has a real part of at least 2048: L = (ln|z|, the
// extended angle of z), each rounded to double; u = w L with separately rounded products and sums; then infinities
// with the signs of cos u.im and sin u.im. The angle comes from the step-by-step model of the extended arc tangent
// (under the helpers' x87 state), ln|z| and the signs from MPFR; the narrowing keeps the infinities.
Complex32f HugePowOracle(Complex32f z, Complex32f w) {
  double angle;
  {
    ScopedX87Word st;
    angle = static_cast<double>(atan2_model::Atan2(static_cast<double>(z.im), static_cast<double>(z.re)));
  }
  mpfr_t a, b, r;
  mpfr_inits2(600, a, b, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, z.re, MPFR_RNDN);
  mpfr_set_d(b, z.im, MPFR_RNDN);
  mpfr_hypot(r, a, b, MPFR_RNDN);
  mpfr_log(r, r, MPFR_RNDN);
  const double lnAbs = mpfr_get_d(r, MPFR_RNDN);
  volatile double wr = w.re, wi = w.im, lr = lnAbs, li = angle;
  const double p1 = wr * lr, p2 = wi * li, p3 = wr * li, p4 = wi * lr;
  const double ur = p1 - p2, ui = p3 + p4;
  EXPECT_GE(ur, 2048.0) << "not an element of the huge-exponent case";
  mpfr_set_d(a, ui, MPFR_RNDN);
  mpfr_cos(b, a, MPFR_RNDN);
  mpfr_sin(r, a, MPFR_RNDN);
  const Complex32f out{mpfr_sgn(b) < 0 ? -kInf : kInf, mpfr_sgn(r) < 0 ? -kInf : kInf};
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// The angle's last extended bit decides the signs when a huge exponent multiplies it: each row's angle rounds to
// another double with the other grouping of the reciprocal's residual. Through the dispatchers (Pow and Powx) and
// the slots of every table, the element alone and inside a block of ordinary elements (the fast loop at l9).
using PowFn = StatusCode (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using PowxFn = StatusCode (*)(const Complex32f*, Complex32f, Complex32f*, int);
TEST_P(ComplexTest, PowHugeExponentSignFollowsExtendedAngle) {
  struct Row {
    uint32_t zr, zi, wr, wi, re, im;
  };
  const Row rows[] = {
      {0x496FB412u, 0x3F7FFFD3u, 0x7F7FFFFFu, 0xB58E326Du, PI, NI},  // series path of the angle
      {0x4A274EF2u, 0x459AA73Fu, 0x7F7FFFFFu, 0xB58E326Du, NI, NI},  // table path
  };
  const MathKernelTable* pow[6] = QUILLON_CTABLES(Pow);
  const MathKernelTable* powx[6] = QUILLON_CTABLES(Powx);
  for (const Row& r : rows) {
    const Complex32f z{FromBits(r.zr), FromBits(r.zi)}, w{FromBits(r.wr), FromBits(r.wi)};
    const Complex32f want = HugePowOracle(z, w);
    EXPECT_EQ(B(want.re), r.re) << std::hex << r.zr;
    EXPECT_EQ(B(want.im), r.im) << std::hex << r.zr;
    std::vector<PowFn> pows = {tulsPow_32fc_A24};
    std::vector<PowxFn> powxs = {tulsPowx_32fc_A24};
    for (int c = 0; c < 6; ++c) {
      pows.push_back(reinterpret_cast<PowFn>(pow[c]->slot[MathHA]));
      powxs.push_back(reinterpret_cast<PowxFn>(powx[c]->slot[MathHA]));
    }
    for (int len : {1, 7}) {
      const int at = len == 1 ? 0 : 2;
      std::vector<Complex32f> zs(len, Complex32f{1.5f, -0.75f}), ws(len, Complex32f{0.5f, 0.25f});
      zs[at] = z;
      ws[at] = w;
      for (size_t k = 0; k < pows.size(); ++k) {
        const char* where = k == 0 ? "dispatcher" : kCodeName[k - 1];
        std::vector<Complex32f> out(len, Complex32f{-7.0f, -7.0f});
        EXPECT_EQ(pows[k](zs.data(), ws.data(), out.data(), len), tulStsOverflow) << where;
        EXPECT_EQ(B(out[at].re), r.re) << "Pow " << where << " len " << len << " z " << std::hex << r.zr;
        EXPECT_EQ(B(out[at].im), r.im) << "Pow " << where << " len " << len << " z " << std::hex << r.zr;
        std::vector<Complex32f> outx(len, Complex32f{-7.0f, -7.0f});
        // Powx: the row's exponent is the constant of every element
        EXPECT_EQ(powxs[k](zs.data(), w, outx.data(), len), tulStsOverflow) << where;
        EXPECT_EQ(B(outx[at].re), r.re) << "Powx " << where << " len " << len << " z " << std::hex << r.zr;
        EXPECT_EQ(B(outx[at].im), r.im) << "Powx " << where << " len " << len << " z " << std::hex << r.zr;
      }
    }
  }
}

// Large imaginary parts of the hyperbolic functions (real parts of the trigonometric ones) need the reduction of
// large arguments: [2^30, 2^34) and beyond.
TEST_P(ComplexTest, LargeTrigonometricArguments) {
  Rng rng(30);
  std::vector<Complex32f> pts = {{0.5f, 0x1p30f}, {0.5f, 0x1p31f}, {0.25f, 0x1.fffd7p33f}, {0.5f, 1e38f}};
  for (int i = 0; i < (LightSweep() ? 20 : 200); ++i) {
    pts.push_back({rng.Uniform(-2, 2), std::ldexp(rng.Uniform(1, 2), 30 + static_cast<int>(rng.Next() % 4))});
  }
  for (const char* name : {"Sinh", "Cosh", "Tanh", "Sin", "Cos", "Tan"}) {
    const Unary& u = Get(name);
    std::vector<Complex32f> in = pts;
    const bool trig = std::strlen(name) == 3;  // Sin, Cos, Tan: the large part is the real one
    if (trig) {
      for (auto& z : in) std::swap(z.re, z.im);
    }
    std::vector<Complex32f> out(in.size());
    ASSERT_GE(u.fn(in.data(), out.data(), static_cast<int>(in.size())), 0);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      double re, im;
      cref::Eval(u.ref, in[i].re, in[i].im, 0, 0, &re, &im);
      worst = std::max({worst, PartError(out[i].re, re, im), PartError(out[i].im, im, re)});
    }
    EXPECT_LE(worst, 1.0) << name;
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexTest);

}  // namespace
}  // namespace quillon::test
