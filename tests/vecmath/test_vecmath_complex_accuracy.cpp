// The complex accuracy figures of the user guide hold: every kernel of every table code the processor runs stays
// within the printed bound on a fresh sample of each named distribution (tests/vecmath/complex_distributions.h,
// drawn from another seed than the guide's sweeps), the inputs users reported give the errors they reported, the
// largest errors the sweeps found are there, and the single-precision square roots near the top of the float range
// are correctly rounded.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <mpfr.h>

#include "complex_distributions.h"
#include "cplx_reference.h"
#include "csqrt_reference.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);
using PowFn = StatusCode (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using PowxFn = StatusCode (*)(const Complex32f*, Complex32f, Complex32f*, int);
const char* const kFlavour[3] = {"LA", "HA", "A11"};

// A printed figure: the bound of the largest error of a part in its own ulps (INFINITY: none printed) and of the
// normwise error, as log2; `marked`: the kernel uses the processor's reciprocal-square-root estimate, so the figure
// holds on the processor it was measured on (an AMD Zen 3) and is checked on AMD processors only.
struct Figure {
  double ulp, log2Norm;
  bool marked;
};

enum Arity { kUnary, kPow, kPowx };

struct Function {
  const char* name;
  MathKernelTable* tables[6];
  cref::Fn ref;
  cdist::Cut cut;
  Arity arity;
  // Exp, Ln, Sqrt: the figure per column of the guide's table (EX; E7, U8, Y8; E9; L9) and flavour; the other
  // functions: one figure for the one kernel in all slots, in [0][0].
  Figure figures[4][3];
};

#define QUILLON_CTABLES(F)                                                                                   \
  {                                                                                                          \
    &own_tuls_c##F##_EX_ttab, &own_tuls_c##F##_E7_ttab, &own_tuls_c##F##_U8_ttab, &own_tuls_c##F##_Y8_ttab, \
        &own_tuls_c##F##_E9_ttab, &own_tuls_c##F##_L9_ttab                                                   \
  }

using cdist::Cut;
constexpr bool M = true, U = false;  // marked, unmarked
// The bounds printed in the guide (LA, HA, A11 per column).
constexpr Figure kExpLA{3.7, -22.3, U}, kExpHA{0.56, -23.4, U};
constexpr Figure kLnLA{4.2, -21.6, U}, kLnLA7{4.2, -21.5, U}, kLnHA{1.1, -23.2, M}, kLnA11{4200, -11.9, M};
constexpr Figure kSqrtLA{4.1, -21.9, M}, kSqrtHA{0.58, -23.8, M};
constexpr Figure kSingle{0.55, -23.8, U}, kPowFig{INFINITY, -23.4, U};
const Function kFunctions[] = {
    {"Exp", QUILLON_CTABLES(Exp), cref::kExp, Cut::kNegReal, kUnary,
     {{kExpLA, kExpHA, kExpLA}, {kExpLA, kExpHA, kExpLA}, {kExpLA, kExpHA, kExpLA}, {kExpHA, kExpHA, kExpHA}}},
    {"Ln", QUILLON_CTABLES(Ln), cref::kLn, Cut::kNegReal, kUnary,
     {{kLnLA, kLnHA, kLnA11}, {kLnLA7, kLnHA, kLnA11}, {kLnLA7, kLnHA, kLnA11}, {kLnHA, kLnHA, kLnHA}}},
    {"Sqrt", QUILLON_CTABLES(Sqrt), cref::kSqrt, Cut::kNegReal, kUnary,
     {{kSqrtHA, kSqrtHA, kSqrtHA},
      {kSqrtLA, kSqrtHA, kSqrtLA},
      {kSqrtLA, kSqrtHA, kSqrtLA},
      {kSqrtHA, kSqrtHA, kSqrtHA}}},
    {"Log10", QUILLON_CTABLES(Log10), cref::kLog10, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Sin", QUILLON_CTABLES(Sin), cref::kSin, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Cos", QUILLON_CTABLES(Cos), cref::kCos, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Tan", QUILLON_CTABLES(Tan), cref::kTan, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Sinh", QUILLON_CTABLES(Sinh), cref::kSinh, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Cosh", QUILLON_CTABLES(Cosh), cref::kCosh, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Tanh", QUILLON_CTABLES(Tanh), cref::kTanh, Cut::kNegReal, kUnary, {{kSingle}}},
    {"Asin", QUILLON_CTABLES(Asin), cref::kAsin, Cut::kRealBeyond1, kUnary, {{kSingle}}},
    {"Acos", QUILLON_CTABLES(Acos), cref::kAcos, Cut::kRealBeyond1, kUnary, {{kSingle}}},
    {"Atan", QUILLON_CTABLES(Atan), cref::kAtan, Cut::kImagBeyond1, kUnary, {{kSingle}}},
    {"Asinh", QUILLON_CTABLES(Asinh), cref::kAsinh, Cut::kImagBeyond1, kUnary, {{kSingle}}},
    {"Acosh", QUILLON_CTABLES(Acosh), cref::kAcosh, Cut::kRealBelow1, kUnary, {{kSingle}}},
    {"Pow", QUILLON_CTABLES(Pow), cref::kPow, Cut::kNegReal, kPow, {{kPowFig}}},
    {"Powx", QUILLON_CTABLES(Powx), cref::kPow, Cut::kNegReal, kPowx, {{kPowFig}}},
};

bool Multi(const Function& f) { return f.ref == cref::kExp || f.ref == cref::kLn || f.ref == cref::kSqrt; }

const Figure& FigureOf(const Function& f, int code, int flavour) {
  static constexpr int kColumn[6] = {0, 1, 1, 1, 2, 3};
  return Multi(f) ? f.figures[kColumn[code]][flavour] : f.figures[0][0];
}

const Function& Get(const char* name) {
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, name) == 0) return f;
  std::abort();
}

bool CodeRuns(int code) { return LevelSupported(kLevelOfCode[code]); }
bool MeasuredProcessor() { return __builtin_cpu_is("amd"); }

// The principal square root at 200 bits from the larger part sqrt((|z| + |x|) / 2) and the smaller |y| / (2 larger),
// rounded to double: exact to far below a float's ulp in each part however small the smaller one is.
void SqrtExact(float x, float y, double* re, double* im) {
  mpfr_t a, b, t;
  mpfr_inits2(200, a, b, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(a, x, MPFR_RNDN);
  mpfr_set_flt(b, y, MPFR_RNDN);
  mpfr_hypot(t, a, b, MPFR_RNDN);
  mpfr_abs(a, a, MPFR_RNDN);
  mpfr_add(t, t, a, MPFR_RNDN);
  mpfr_div_2ui(t, t, 1, MPFR_RNDN);
  mpfr_sqrt(t, t, MPFR_RNDN);
  mpfr_abs(b, b, MPFR_RNDN);
  if (mpfr_zero_p(t)) {
    mpfr_set_zero(b, 1);
  } else {
    mpfr_div(b, b, t, MPFR_RNDN);
    mpfr_div_2ui(b, b, 1, MPFR_RNDN);
  }
  const double big = mpfr_get_d(t, MPFR_RNDN), small = std::copysign(mpfr_get_d(b, MPFR_RNDN), y);
  mpfr_clears(a, b, t, static_cast<mpfr_ptr>(nullptr));
  *re = std::signbit(x) ? std::fabs(small) : big;
  *im = std::signbit(x) ? std::copysign(big, y) : small;
}

// Whether z lies on a cut of an inverse trigonometric or hyperbolic function (a zero part, whose sign picks the
// side): the textbook references here do not follow the sign there (the measuring program's references do).
bool OnInverseCut(const Function& f, Complex32f z) {
  switch (f.ref) {
    case cref::kAsin:
    case cref::kAcos: return z.im == 0 && std::fabs(z.re) > 1;
    case cref::kAcosh: return z.im == 0 && z.re < 1;
    case cref::kAsinh:
    case cref::kAtan: return z.re == 0 && std::fabs(z.im) > 1;
    default: return false;
  }
}

// The exact result rounded to double; false where a part is beyond the float range, none is defined or the
// reference does not hold (OnInverseCut).
bool Exact(const Function& f, Complex32f z, Complex32f w, double* re, double* im) {
  if (OnInverseCut(f, z)) return false;
  if (f.ref == cref::kSqrt) {
    SqrtExact(z.re, z.im, re, im);
  } else if (f.ref == cref::kTanh && std::fabs(z.re) >= 64) {  // +-1 and a part below 2^-180
    *re = std::copysign(1.0, z.re), *im = 0;
  } else if (f.ref == cref::kTan && std::fabs(z.im) >= 64) {
    *re = 0, *im = std::copysign(1.0, z.im);
  } else {
    cref::Eval(f.ref, z.re, z.im, w.re, w.im, re, im);
  }
  return std::isfinite(*re) && std::isfinite(*im) && std::fabs(*re) <= FLT_MAX && std::fabs(*im) <= FLT_MAX;
}

double PartUlp(double e) {
  const double a = std::fabs(e);
  if (a < 0x1p-126) return 0x1p-149;
  int k;
  std::frexp(a, &k);
  return std::ldexp(1.0, k - 24);
}

struct Errors {
  double ulp = 0, norm = 0;  // per part in ulps of that part; normwise |w - exact| / |exact| (|exact| normal)
};

Errors ErrorsOf(Complex32f got, double re, double im) {
  const double dr = std::fabs(static_cast<double>(got.re) - re), di = std::fabs(static_cast<double>(got.im) - im);
  Errors e;
  e.ulp = std::fmax(dr / PartUlp(re), di / PartUlp(im));
  const double mag = std::hypot(re, im);
  e.norm = mag < 0x1p-126 ? 0 : std::hypot(dr, di) / mag;
  if (std::isnan(dr) || std::isnan(di)) e.ulp = e.norm = INFINITY;
  return e;
}

void CallKernel(const Function& f, MathKernel k, const Complex32f* z, const Complex32f* w, Complex32f* out, int n) {
  if (f.arity == kUnary) ASSERT_GE(reinterpret_cast<CFn>(k)(z, out, n), 0);
  else if (f.arity == kPow) ASSERT_GE(reinterpret_cast<PowFn>(k)(z, w, out, n), 0);
  else ASSERT_GE(reinterpret_cast<PowxFn>(k)(z, w[0], out, n), 0);
}

Complex32f Through(const Function& f, MathKernel k, Complex32f z) {
  Complex32f out{-7, -7};
  CallKernel(f, k, &z, &z, &out, 1);
  return out;
}

// A fresh sample of every distribution through every kernel: within the printed figure.
TEST(ComplexAccuracyTest, FreshSampleOfEachDistributionStaysWithinThePrintedFigures) {
  for (const Function& f : kFunctions) {
    const int perDistribution = Multi(f) ? 2000 : 200;  // the fourteen others: slower references
    for (int d = 0; d < cdist::kMeasured; ++d) {
      cdist::Rng g{0x5EED0003ull * (d + 1) + 0x9E3779B97F4A7C15ull};
      for (int i = 0; i < 8; ++i) g.Next();
      std::vector<Complex32f> z(perDistribution), w(perDistribution), out(perDistribution);
      std::vector<double> re(perDistribution), im(perDistribution);
      std::vector<char> ok(perDistribution);
      const Complex32f wx{static_cast<float>(8 * g.Unit() - 4), static_cast<float>(8 * g.Unit() - 4)};
      for (int i = 0; i < perDistribution; ++i) {
        cdist::Draw(f.cut, d, g, z[i].re, z[i].im);
        w[i] = f.arity == kPowx ? wx : Complex32f{static_cast<float>(8 * g.Unit() - 4),
                                                  static_cast<float>(8 * g.Unit() - 4)};
        ok[i] = Exact(f, z[i], w[i], &re[i], &im[i]);
      }
      for (int code = 0; code < 6; ++code) {
        if (!CodeRuns(code)) continue;
        for (int fl = 0; fl < 3; ++fl) {
          const Figure& fig = FigureOf(f, code, fl);
          if (fig.marked && !MeasuredProcessor()) continue;
          CallKernel(f, f.tables[code]->slot[fl], z.data(), w.data(), out.data(), perDistribution);
          for (int i = 0; i < perDistribution; ++i) {
            if (!ok[i]) continue;
            const Errors e = ErrorsOf(out[i], re[i], im[i]);
            const auto where = [&] {
              char b[160];
              std::snprintf(b, sizeof b, "%s %s %s %s at (%a, %a)", f.name, kCodeName[code], kFlavour[fl],
                            cdist::kNames[d], z[i].re, z[i].im);
              return std::string(b);
            };
            EXPECT_LE(e.ulp, fig.ulp) << where();
            EXPECT_LE(e.norm, std::exp2(fig.log2Norm)) << where();
          }
        }
      }
    }
  }
}

// Inputs with a known error: those users reported, and the largest the guide's sweeps found; each gives at least
// the error stated (to four digits) and stays within the printed figure.
struct Known {
  const char* fn;
  int flavour;
  float re, im;
  double ulpAtLeast, log2NormAtLeast;  // -INFINITY: not checked
  int codes = 0x1F;                    // the table codes (bit per code) whose slot gives at least that
};
const Known kKnown[] = {
    // exp(0x1.b98522p+2 + 0x1.1ce5b4p+2 i): 3.1165 ulp in the real part (the LA kernel, EX to E9; the A11 slot)
    {"Exp", MathLA, 0x1.b98522p+2f, 0x1.1ce5b4p+2f, 3.1165, -INFINITY},
    {"Exp", MathA11, 0x1.b98522p+2f, 0x1.1ce5b4p+2f, 3.1165, -INFINITY},
    // exp(-2.065243 - 8.72044 i): normwise 2^-22.58
    {"Exp", MathLA, -0x1.0859e4p+1f, -0x1.170dd8p+3f, 2.187, -22.58},
    // the largest errors of the guide's first sweep (seed 1)
    {"Exp", MathLA, -0x1.bd0b22p+5f, -0x1.534ccap+5f, 3.3485, -INFINITY},
    {"Exp", MathLA, 0x1.601072p-6f, 0x1.f02942p+1f, 0, -22.526},
    {"Exp", MathHA, 0x1.622e3cp-8f, -0x1.f5ea9ep-3f, 0.5006, -INFINITY},
    {"Exp", MathHA, -0x1.5d4b86p+6f, -0x1.b72dd4p-2f, 0, -23.542},  // parts near the smallest normal
    {"Ln", MathLA, 0x1.fe955ap+4f, 0x1.01a7d2p+5f, 3.4552, -INFINITY, 0x01},  // EX
    {"Ln", MathLA, 0x1.ab7bcap+5f, 0x1.9ed70ep+5f, 3.7763, -INFINITY, 0x1E},  // E7 to E9
    {"Ln", MathLA, 0x1.804f3ap-1f, -0x1.81e6fp-1f, 0, -22.083, 0x1E},
    {"Ln", MathHA, 0x1.6f0aa6p+19f, 0x1.116e52p-107f, 0.9999, -INFINITY},
    {"Ln", MathA11, 0x1.ac203p-63f, 0x1.ac1f02p-113f, 3773.4, -INFINITY},  // the tiny imaginary part
    {"Sqrt", MathLA, -0x1.c913bep-83f, -0x1.f09ba4p-28f, 3.6478, -INFINITY, 0x1E},  // E7 to E9
    {"Sqrt", MathHA, -0x1.6bfc1ap+99f, 0x1.d5e332p+99f, 0.5185, -INFINITY},
    // and of the second (seed 2)
    {"Exp", MathLA, -0x1.a0cac4p-5f, 0x1.c46c12p+8f, 3.3583, -INFINITY},
    {"Ln", MathLA, 0x1.71f834p+5f, -0x1.7ef8a8p+5f, 3.4740, -INFINITY, 0x01},
    {"Ln", MathLA, 0x1.841628p-1f, -0x1.6fccf4p-1f, 0, -21.998, 0x1E},
    {"Ln", MathA11, 0x1.db4df2p-1f, -0x1.db4c32p-117f, 3773.7, -INFINITY},
    // and the largest normwise error of the third (seed 3), which checked the bounds
    {"Ln", MathLA, 0x1.6f2b1ap-1f, 0x1.5c6e5p-1f, 0, -21.811, 0x1E},
};

// The largest normwise errors of the E7 and E9 LA kernels of Ln, one per sweep, are at |z| between 0.98 and 1.07.
TEST(ComplexAccuracyTest, LargestNormwiseErrorsOfLnLowAccuracyAreNearTheUnitCircle) {
  for (const Complex32f z : {Complex32f{0x1.804f3ap-1f, -0x1.81e6fp-1f}, Complex32f{0x1.841628p-1f, -0x1.6fccf4p-1f},
                             Complex32f{0x1.6f2b1ap-1f, 0x1.5c6e5p-1f}}) {
    const double m = std::hypot(static_cast<double>(z.re), static_cast<double>(z.im));
    EXPECT_GE(m, 0.98);
    EXPECT_LE(m, 1.07);
  }
}

TEST(ComplexAccuracyTest, KnownInputsGiveTheirErrors) {
  for (const Known& k : kKnown) {
    const Function& f = Get(k.fn);
    double re, im;
    ASSERT_TRUE(Exact(f, {k.re, k.im}, {0, 0}, &re, &im));
    for (int code = 0; code < 5; ++code) {  // the L9 tables hold the HA kernel in every slot
      if (!CodeRuns(code) || !(k.codes >> code & 1)) continue;
      const Figure& fig = FigureOf(f, code, k.flavour);
      if (fig.marked && !MeasuredProcessor()) continue;
      const Errors e = ErrorsOf(Through(f, f.tables[code]->slot[k.flavour], {k.re, k.im}), re, im);
      EXPECT_GE(e.ulp, k.ulpAtLeast - 5e-5) << k.fn << " " << kCodeName[code] << " " << kFlavour[k.flavour];
      EXPECT_LE(e.ulp, fig.ulp) << k.fn << " " << kCodeName[code];
      if (k.log2NormAtLeast > -INFINITY) {
        EXPECT_GE(std::log2(e.norm), k.log2NormAtLeast - 5e-3) << k.fn << " " << kCodeName[code];
      }
      EXPECT_LE(e.norm, std::exp2(fig.log2Norm));
    }
  }
}

// The largest normwise error of the Exp HA kernels is that of a result whose parts are both below the smallest
// normal float.
TEST(ComplexAccuracyTest, LargestNormwiseErrorOfExpHighAccuracyIsNearTheBottomOfTheRange) {
  double re, im;
  ASSERT_TRUE(Exact(Get("Exp"), {-0x1.5d4b86p+6f, -0x1.b72dd4p-2f}, {0, 0}, &re, &im));  // exp(-87.33 - 0.43i)
  EXPECT_LT(std::fabs(re), 0x1p-126);
  EXPECT_LT(std::fabs(im), 0x1p-126);
  EXPECT_GE(std::hypot(re, im), 0x1p-126);
}

// The single-precision square roots (the LA and A11 slots of the E7, U8, Y8 and E9 tables) near the top of the
// float range, where |z| + |re z| passes the largest float: finite and correctly rounded in each part.
TEST(ComplexAccuracyTest, SinglePrecisionSquareRootsNearTheTopAreCorrectlyRounded) {
  // parts below 2^127, |z| + |re z| of 2^128 or more
  const Complex32f pts[] = {
      {0x1.bd70a4p+126f, -0x1.ae147ap+126f},  // 1.74 x 2^126 - 1.68 x 2^126 i
      {-0x1.bd70a4p+126f, 0x1.ae147ap+126f},   {0x1.fffffep+126f, 0x1.fffffep+126f},
      {-0x1.fffffep+126f, -0x1.0p+126f},       {0x1.f0p+126f, 0x1.2p+126f},
  };
  const Function& f = Get("Sqrt");
  for (int code = 1; code <= 4; ++code) {
    if (!CodeRuns(code)) continue;
    for (int fl : {MathLA, MathA11}) {
      for (const Complex32f z : pts) {
        const Complex32f want = SqrtRounded(z), got = Through(f, f.tables[code]->slot[fl], z);
        EXPECT_EQ(got.re, want.re) << kCodeName[code] << " " << kFlavour[fl] << " " << z.re << " " << z.im;
        EXPECT_EQ(got.im, want.im) << kCodeName[code] << " " << kFlavour[fl] << " " << z.re << " " << z.im;
      }
    }
  }
}

}  // namespace
}  // namespace quillon::test
