// The extended-precision arc sine, arc cosine, inverse hyperbolic sine, cosine and tangent and arc tangent behind
// the complex inverse functions: every range of each series and formula, checked against MPFR in units of the last
// place of the 64-bit significand around each range bound and at random points, and the special values with their
// x87 flags.
#include <cmath>
#include <cstring>
#include <vector>

#include "vecmath/complex/common/cplx_real.h"
#include "vecmath/complex/complex.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using LD = long double;
namespace ext = quillon::vecmath::ext;

constexpr uint16_t kInvalid = 0x01, kZeroDiv = 0x04, kUnderflow = 0x10, kInexact = 0x20;

using Helper = LD (*)(LD);
using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |got - f(x)| in units of 2^-63 of the binade of f(x).
double ExtUlps(LD got, MpfrFn f, LD x) {
  mpfr_t a, ref, g;
  mpfr_inits2(256, a, ref, g, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(a, x, MPFR_RNDN);
  f(ref, a, MPFR_RNDN);
  mpfr_set_ld(g, got, MPFR_RNDN);
  mpfr_sub(g, g, ref, MPFR_RNDN);
  double e = 0;
  if (mpfr_zero_p(ref)) {
    e = got == 0 ? 0 : 1e30;
  } else {
    mpfr_mul_2si(g, g, 64 - mpfr_get_exp(ref), MPFR_RNDN);
    e = std::fabs(mpfr_get_d(g, MPFR_RNDN));
  }
  mpfr_clears(a, ref, g, static_cast<mpfr_ptr>(nullptr));
  return e;
}

const LD kPiHalf = ExtendedFromParts(0xc90fdaa22168c235ull, 0x3fff), kPi = ExtendedFromParts(0xc90fdaa22168c235ull, 0x4000);

LD Asin(LD x) { return ext::AsinX(x); }
LD Acos(LD x) { return ext::AcosX(x); }
LD Asinh(LD x) { return ext::AsinhX(x); }
LD Acosh(LD x) { return ext::AcoshX(x); }
LD Atanh(LD x) { return ext::AtanhX(x); }
LD Atan(LD x) { return ext::AtanX(x); }
LD Tan(LD x) { return ext::TanX(x); }

struct Case {
  const char* name;
  Helper f;
  MpfrFn ref;
  std::vector<LD> bounds;  // positive range bounds; both signs are tested where the domain allows
  LD lo, hi;               // random points, log-uniform in [lo, hi)
  bool positiveOnly;
};

// Points at and around each bound: the bound, one ulp of the 64-bit significand on each side, and +-0.1 %.
std::vector<LD> Around(const std::vector<LD>& bounds, bool positiveOnly) {
  std::vector<LD> pts;
  for (LD b : bounds) {
    const LD u = std::ldexp(b, -64);
    for (LD v : {b, b - u, b + 2 * u, b * 0.999L, b * 1.001L}) {
      pts.push_back(v);
      if (!positiveOnly) pts.push_back(-v);
    }
  }
  return pts;
}

TEST(ComplexRealHelpers, AccuracyAtRangeBoundsAndRandomPoints) {
  ScopedX87Word st;
  const std::vector<Case> cases = {
      {"asin", Asin, mpfr_asin, {0x1p-75L, 0x1p-18L, 0x1p-12L, 0x1p-7L, 0.25L, 0.5L, 0.875L}, 0x1p-80L, 1.0L, false},
      {"acos", Acos, mpfr_acos, {0x1p-75L, 0x1p-18L, 0x1p-12L, 0x1p-7L, 0.25L, 0.5L, 0.875L}, 0x1p-80L, 1.0L, false},
      {"asinh",
       Asinh,
       mpfr_asinh,
       {0x1p-75L, 0x1p-18L, 0x1p-12L, 0x1p-7L, 0.5L, 32.0L, 2048.0L, 0x1p18L, 0x1p38L},
       0x1p-80L,
       0x1p60L,
       false},
      {"acosh",
       Acosh,
       mpfr_acosh,
       {1.0L + 0x1p-9L, 1.25L, 32.0L, 2048.0L, 0x1p18L, 0x1p34L},
       1.0L,
       0x1p60L,
       true},
      {"atanh", Atanh, mpfr_atanh, {0x1p-75L, 0x1p-18L, 0x1p-12L, 0x1p-7L, 0.25L, 0.5L}, 0x1p-80L, 1.0L, false},
      {"atan",
       Atan,
       mpfr_atan,
       {0x1p-75L, 0x1p-18L, 0x1p-12L, 0x1p-7L, 1.0L, 2047.0L, 2048.0L, 0x1p65L},
       0x1p-80L,
       0x1p70L,
       false},
      {"tan",
       Tan,
       mpfr_tan,
       {0x1p-75L, 0x1p-19L, 0x1p-12L, 0x1p-10L, 0.78539816339744830961L, 0x1p17L, 0x1p30L, 0x1p31L, 0x1.fd70a4p33L,
        0x1p34L, 1.0e6L, 1.0e8L,
        0x1p40L, 0x1p62L},
       0x1p-80L,
       0x1p64L,
       false},
  };
  Rng rng(27);
  for (const Case& c : cases) {
    std::vector<LD> pts = Around(c.bounds, c.positiveOnly);
    const LD l0 = std::log2(c.lo), l1 = std::log2(c.hi);
    for (int i = 0; i < 3000; ++i) {
      const LD t = static_cast<LD>(rng.Next()) * 0x1p-32L;
      LD v = std::exp2(l0 + (l1 - l0) * t) * (1.0L + static_cast<LD>(rng.Next()) * 0x1p-64L);
      if (v >= c.hi) v = c.lo;
      pts.push_back(!c.positiveOnly && (rng.Next() & 1) ? -v : v);
    }
    // Near 1, where the arc functions and acosh change form and 1 - |x| must stay exact.
    for (int k = 1; k <= 63; k += 2) pts.push_back(1.0L - std::ldexp(1.0L, -k));
    if (c.f == Acosh) {
      for (int k = 1; k <= 60; k += 3) pts.push_back(1.0L + std::ldexp(1.0L, -k));
    }
    double worst = 0;
    LD worstAt = 0;
    for (LD x : pts) {
      const LD a = x < 0 ? -x : x;
      if ((c.f == Asin || c.f == Acos || c.f == Atanh) && a >= 1.0L) continue;
      if (c.f == Acosh && x < 1.0L) continue;
      const double e = ExtUlps(c.f(x), c.ref, x);
      if (e > worst) {
        worst = e;
        worstAt = x;
      }
    }
    // A few ulps of the 64-bit significand: far below the double and float roundings the callers apply.
    EXPECT_LE(worst, 2.5) << c.name << " at " << static_cast<double>(worstAt);
  }
}

TEST(ComplexRealHelpers, SpecialValuesAndFlags) {
  ScopedX87Word st;
  const LD inf = HUGE_VALL, qnan = ExtendedFromParts(0xC000000000001234ull, 0x7FFF);
  struct Special {
    const char* name;
    Helper f;
    LD x;
    LD want;          // compared bit for bit unless wantDefaultNaN
    bool wantDefaultNaN;
    uint16_t flags;   // flags that must be raised
  };
  const LD den = ExtendedFromParts(0x0000000000000123ull, 0x0000);
  const std::vector<Special> cases = {
      {"asin(+0)", Asin, 0.0L, 0.0L, false, 0},
      {"asin(-0)", Asin, -0.0L, -0.0L, false, 0},
      {"asin(1)", Asin, 1.0L, kPiHalf, false, kInexact},
      {"asin(-1)", Asin, -1.0L, -kPiHalf, false, kInexact},
      {"asin(1+ulp)", Asin, 1.0L + 0x1p-63L, 0, true, kInvalid},
      {"asin(inf)", Asin, inf, 0, true, kInvalid},
      {"asin(nan)", Asin, qnan, qnan, false, 0},
      {"asin(denormal)", Asin, den, den, false, kUnderflow},
      {"asin(2^-80)", Asin, 0x1p-80L, 0x1p-80L, false, kInexact},
      {"acos(1)", Acos, 1.0L, 0.0L, false, 0},
      {"acos(-1)", Acos, -1.0L, kPi, false, kInexact},
      {"acos(-0)", Acos, -0.0L, kPiHalf, false, 0},
      {"acos(-inf)", Acos, -inf, 0, true, kInvalid},
      {"asinh(-0)", Asinh, -0.0L, -0.0L, false, 0},
      {"asinh(-inf)", Asinh, -inf, -inf, false, 0},
      {"asinh(nan)", Asinh, qnan, qnan, false, 0},
      {"asinh(-denormal)", Asinh, -den, -den, false, kUnderflow},
      {"acosh(1)", Acosh, 1.0L, 0.0L, false, 0},
      {"acosh(1-2^-64)", Acosh, 1.0L - 0x1p-64L, 0, true, kInvalid},
      {"acosh(+inf)", Acosh, inf, inf, false, 0},
      {"acosh(-inf)", Acosh, -inf, 0, true, kInvalid},
      {"acosh(-0)", Acosh, -0.0L, 0, true, kInvalid},
      {"atanh(1)", Atanh, 1.0L, inf, false, kZeroDiv},
      {"atanh(-1)", Atanh, -1.0L, -inf, false, kZeroDiv},
      {"atanh(-0)", Atanh, -0.0L, -0.0L, false, 0},
      {"atanh(2)", Atanh, 2.0L, 0, true, kInvalid},
      {"atanh(nan)", Atanh, qnan, qnan, false, 0},
      {"atanh(denormal)", Atanh, den, den, false, kUnderflow},
      {"atan(-0)", Atan, -0.0L, -0.0L, false, 0},
      {"atan(inf)", Atan, inf, kPiHalf, false, kInexact},
      {"atan(-2^65)", Atan, -0x1p65L, -kPiHalf, false, kInexact},
      {"atan(nan)", Atan, qnan, qnan, false, 0},
      {"atan(-denormal)", Atan, -den, -den, false, kUnderflow},
      {"tan(-0)", Tan, -0.0L, -0.0L, false, 0},
      {"tan(-inf)", Tan, -inf, 0, true, kInvalid},
      {"tan(nan)", Tan, qnan, qnan, false, 0},
      {"tan(denormal)", Tan, den, den, false, kUnderflow},
      {"tan(2^-80)", Tan, 0x1p-80L, 0x1p-80L, false, kInexact},
  };
  for (const Special& c : cases) {
    ClearX87Flags();
    const LD got = c.f(c.x);
    const uint16_t flags = (ReadX87Status() & 0x3f);
    if (c.wantDefaultNaN) {
      EXPECT_TRUE(IsDefaultExtendedNaN(got)) << c.name;
    } else {
      EXPECT_TRUE(SameExtendedBits(got, c.want)) << c.name << ": " << static_cast<double>(got);
    }
    EXPECT_EQ(flags & c.flags, c.flags) << c.name;
  }
}

// The arc tangent writes its working value over the argument; the others leave it alone.
TEST(ComplexRealHelpers, ArgumentStorage) {
  ScopedX87Word st;
  LD x = -4096.0L, r;
  ext::ownsAtan_80f(&r, &x);
  EXPECT_EQ(x, -1.0L / 4096.0L);
  x = -0.75L;
  ext::ownsAtan_80f(&r, &x);
  EXPECT_EQ(x, 0.75L);
  const LD y = 0.75L;
  ext::ownsAsin_80f(&r, &y);
  ext::ownsAcosh_80f(&r, &y);
  EXPECT_EQ(y, 0.75L);
}



// The points where the inverse routines change formula or meet extreme magnitudes, and the tangent through its
// tables, against values computed in multiple precision; a subnormal result part raises the SSE underflow flag.
TEST(ComplexRealHelpers, RoutinesAtTheirFormulaEdges) {
  ScopedX87Word st;
  using Routine = Complex64f* (*)(Complex64f*, const Complex64f*);
  const double pi = 3.141592653589793, piHalf = 1.5707963267948966, piQuarter = 0.7853981633974483;
  struct Edge {
    const char* name;
    Routine f;
    Complex64f z, want;
    int64_t tol;  // in doubles, per part
    bool underflow;
  };
  const std::vector<Edge> cases = {
      {"acos(0.5+0i)", vecmath::ownsCAcos_64fc, {0.5, 0.0}, {1.0471975511965979, -0.0}, 0, false},
      {"acos(-1+0i)", vecmath::ownsCAcos_64fc, {-1.0, 0.0}, {pi, -0.0}, 0, false},
      {"acos(1+2^-1074i)",
       vecmath::ownsCAcos_64fc,
       {1.0, 0x1p-1074},
       {2.2227587494850775e-162, -2.2227587494850775e-162},
       1,
       false},
      {"acos(2+2^-1074i)", vecmath::ownsCAcos_64fc, {2.0, 0x1p-1074}, {0x1p-1074, -1.3169578969248168}, 1, true},
      {"acos(1e300+1e300i)", vecmath::ownsCAcos_64fc, {1e300, 1e300}, {piQuarter, -691.8152486690536}, 1, false},
      {"acosh(-2-0i)", vecmath::ownsCAcosh_64fc, {-2.0, -0.0}, {1.3169578969248168, -pi}, 1, false},
      {"asinh(-0+2i)", vecmath::ownsCAsinh_64fc, {-0.0, 2.0}, {-1.3169578969248168, piHalf}, 1, false},
      {"asinh(0.3+0.2i)", vecmath::ownsCAsinh_64fc, {0.3, 0.2}, {0.30107353944664245, 0.19245144716045315}, 1, false},
      {"asin(0.4+0i)", vecmath::ownsCAsin_64fc, {0.4, 0.0}, {0.41151684606748806, 0.0}, 1, false},
      {"atanh(0.5+0i)", vecmath::ownsCAtanh_64fc, {0.5, 0.0}, {0.5493061443340549, 0.0}, 1, false},
      {"atanh(2+0i)", vecmath::ownsCAtanh_64fc, {2.0, 0.0}, {0.5493061443340549, piHalf}, 1, false},
      {"atanh(1+1e-300i)", vecmath::ownsCAtanh_64fc, {1.0, 1e-300}, {345.73433753938684, piQuarter}, 1, false},
      {"atanh(1e300+1e300i)", vecmath::ownsCAtanh_64fc, {1e300, 1e300}, {5e-301, piHalf}, 1, false},
      {"atanh(0.5+1e-300i)", vecmath::ownsCAtanh_64fc, {0.5, 1e-300}, {0.5493061443340549, 1.3333333333333334e-300},
       1, false},
      {"atanh(0.5+2^-1074i)", vecmath::ownsCAtanh_64fc, {0.5, 0x1p-1074}, {0.5493061443340549, 0x1p-1074}, 1, true},
      {"tanh(0+1i)", vecmath::ownsCTanh_64fc, {0.0, 1.0}, {0.0, 1.5574077246549023}, 0, false},
      {"tan(1+0i)", vecmath::ownsCTan_64fc, {1.0, 0.0}, {1.5574077246549023, 0.0}, 0, false},
      {"tan(0+1000i)", vecmath::ownsCTan_64fc, {0.0, 1000.0}, {0.0, 1.0}, 0, false},
      {"tan(1e6+0i)", vecmath::ownsCTan_64fc, {1e6, 0.0}, {-0.373624453987599, 0.0}, 1, false},
      {"tan(2^40+0i)", vecmath::ownsCTan_64fc, {0x1p40, 0.0}, {0.44387659088741604, 0.0}, 1, false},
  };
  for (const Edge& c : cases) {
    ScopedMxcsr mx(0x1F80);
    Complex64f r;
    c.f(&r, &c.z);
    EXPECT_LE(DoubleUlps(r.re, c.want.re), c.tol) << c.name << " re " << r.re;
    EXPECT_LE(DoubleUlps(r.im, c.want.im), c.tol) << c.name << " im " << r.im;
    EXPECT_EQ((ReadMxcsr() & 0x10) != 0, c.underflow) << c.name;
  }
  // atanh(1 + 1e-10 i) to 15 digits.
  Complex64f r;
  const Complex64f z{1.0, 1e-10};
  vecmath::ownsCAtanh_64fc(&r, &z);
  EXPECT_NEAR(r.re, 11.8594990552502, 1e-12);
  EXPECT_NEAR(r.im, 0.7853981634224483, 1e-16);
}

// The routines' own signals in MXCSR. Sinh and cosh of (+-0, y), y normal, form the largest double minus 2^-1022:
// inexact alone in every rounding mode (nothing else of these paths touches MXCSR: the real functions run on the
// x87); a subnormal imaginary part of sinh adds the underflow step. The inverse hyperbolic tangent with a subnormal
// part beside an infinite one forms 0.5 plus that part: the flags of that sum on this processor (with the
// denormal-operand flag where it raises it), and inexact for the pi/2 of (+-inf, subnormal).
uint32_t FlagsOfHalfPlus(double sub) {
  ScopedMxcsr mx(0x1F80);
  volatile double a = 0.5, b = sub;
  volatile double r = a + b;
  (void)r;
  return ReadMxcsr() & 0x3F;
}

TEST(ComplexRealHelpers, SseSignalsOfTheRoutines) {
  ScopedX87Word st;
  using Routine = Complex64f* (*)(Complex64f*, const Complex64f*);
  struct Row {
    const char* name;
    Routine f;
    Complex64f z;
    uint32_t flags;
  };
  const double sub = 0x1p-1074;
  const std::vector<Row> rows = {
      {"sinh(0+0.5i)", vecmath::ownsCSinh_64fc, {0.0, 0.5}, 0x20},
      {"sinh(-0-3i)", vecmath::ownsCSinh_64fc, {-0.0, -3.0}, 0x20},
      {"sinh(0+2^-1074i)", vecmath::ownsCSinh_64fc, {0.0, sub}, 0x30},
      {"cosh(-0+2i)", vecmath::ownsCCosh_64fc, {-0.0, 2.0}, 0x20},
      {"cosh(0-1e-300i)", vecmath::ownsCCosh_64fc, {0.0, -1e-300}, 0x20},
      {"sin(0.5+0i)", vecmath::ownsCSin_64fc, {0.5, 0.0}, 0x20},
      {"cos(3-0i)", vecmath::ownsCCos_64fc, {3.0, -0.0}, 0x20},
      {"atanh(2^-1074+inf i)", vecmath::ownsCAtanh_64fc, {sub, INFINITY}, FlagsOfHalfPlus(sub)},
      {"atanh(inf-2^-1074i)", vecmath::ownsCAtanh_64fc, {INFINITY, -sub}, FlagsOfHalfPlus(-sub) | 0x20},
  };
  for (const Row& r : rows) {
    for (uint32_t csr : {0x1F80u, 0x5F80u, 0x3F80u, 0x7F80u}) {
      Complex64f out;
      uint32_t flags;
      {
        ScopedMxcsr mx(csr);
        r.f(&out, &r.z);
        flags = ReadMxcsr() & 0x3F;
      }
      EXPECT_EQ(flags, r.flags) << r.name << " MXCSR " << std::hex << csr;
    }
  }
}

}  // namespace
}  // namespace quillon::test
