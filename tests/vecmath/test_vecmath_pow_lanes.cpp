// Pow and Powx on the special lanes a long call meets among ordinary elements, at every level and in every flavour:
// negative bases with exponents that are not integers (the quiet NaN 0xFFC00000 and tulStsDomain), results far
// beyond the float range (+-inf, +-0), their statuses, the hook's calls in index order with the test seam installed,
// the same results with and without the seam, the caller's rounding and denormal modes, and the control register at
// exit.
#include <cmath>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

using PowFn = StatusCode (*)(const float*, const float*, float*, int);
using PowxFn = StatusCode (*)(const float*, float, float*, int);

MathKernelTable* const kPowTables[6] = {&own_tuls_sPow_EX_ttab, &own_tuls_sPow_E7_ttab, &own_tuls_sPow_U8_ttab,
                                        &own_tuls_sPow_Y8_ttab, &own_tuls_sPow_E9_ttab, &own_tuls_sPow_L9_ttab};
MathKernelTable* const kPowxTables[6] = {&own_tuls_sPowx_EX_ttab, &own_tuls_sPowx_E7_ttab, &own_tuls_sPowx_U8_ttab,
                                         &own_tuls_sPowx_Y8_ttab, &own_tuls_sPowx_E9_ttab, &own_tuls_sPowx_L9_ttab};
const char* const kFlavour[3] = {"LA", "HA", "A11"};

constexpr uint32_t kDomainNaN = 0xFFC00000u, kPlusInf = 0x7F800000u, kMinusInf = 0xFF800000u, kPlusZero = 0,
                   kMinusZero = 0x80000000u;
constexpr uint32_t kNearest = 0x1F80u, kDown = 0x3F80u, kUp = 0x5F80u, kTowardZero = 0x7F80u,
                   kFlushAndDaz = 0x9FC0u;

class PowLanesTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  PowFn pow(int flavour) const { return reinterpret_cast<PowFn>(kPowTables[code()]->slot[flavour]); }
  PowxFn powx(int flavour) const { return reinterpret_cast<PowxFn>(kPowxTables[code()]->slot[flavour]); }
  // The block-loop kernels (their routine reads a denormal base as it is, whatever the caller's mode).
  bool powBlock(int flavour) const { return code() <= 1 || (code() == 2 && flavour == MathHA); }
  bool powxBlock(int flavour) const { return code() <= 1 || (code() == 2 && flavour != MathA11); }
};

// Constants Powx answers with a copy or products instead of its formula.
bool PowxShortcut(float c) { return c == 1.0f || c == 2.0f || c == 3.0f || c == 4.0f; }

struct LaneCase {
  float x, y;
  uint32_t want;
  int status;
};

// Negative normal bases with normal exponents that are not integers: the domain NaN in every mode.
const LaneCase kDomain[] = {
    {-2.5f, 0.5f, kDomainNaN, tulStsDomain},         {-1e30f, 1.7f, kDomainNaN, tulStsDomain},
    {-0x1p-126f, 0.25f, kDomainNaN, tulStsDomain},   {-3.0f, -2.5f, kDomainNaN, tulStsDomain},
    {-1.0f, 0.5f, kDomainNaN, tulStsDomain},         {-0x1.fffffep127f, 1.5f, kDomainNaN, tulStsDomain},
    {-0.75f, 1048576.5f, kDomainNaN, tulStsDomain},  {-5.0f, 0x1p-126f, kDomainNaN, tulStsDomain},
    {-1.5f, -8388607.5f, kDomainNaN, tulStsDomain},
};

// Results far beyond the float range when rounding to nearest, both signs of base and exponent, odd and even
// exponents, the edges where |y log2|x|| passes 128 and 149, and bases near 1 with huge exponents.
const LaneCase kFar[] = {
    {2.0f, 200.0f, kPlusInf, 0},          {-2.0f, 201.0f, kMinusInf, 0},         {-2.0f, 200.0f, kPlusInf, 0},
    {0.5f, -161.0f, kPlusInf, 0},         {-0.5f, -161.0f, kMinusInf, 0},        {-0.5f, 16777215.0f, kMinusZero, 0},
    {1e-30f, 5.0f, kPlusZero, 0},         {1e-30f, -5.0f, kPlusInf, 0},          {3e38f, 1.2f, kPlusInf, 0},
    {-5.0f, 3e7f, kPlusInf, 0},           {1e10f, -20.0f, kPlusZero, 0},         {-3.0f, -101.0f, kMinusZero, 0},
    {-3.0f, -102.0f, kPlusZero, 0},       {7.0f, -1e5f, kPlusZero, 0},           {0.999f, 1e9f, kPlusZero, 0},
    {1.001f, 1e9f, kPlusInf, 0},          {1.75f, -1e30f, kPlusZero, 0},         {2.0f, 128.5f, kPlusInf, 0},
    {2.0f, 152.5f, kPlusInf, 0},          {2.0f, -152.5f, kPlusZero, 0},         {2.0f, -150.5f, kPlusZero, 0},
    {2.0f, -149.0f, 0x00000001u, 0},      {-2.0f, -149.0f, 0x80000001u, 0},      {0x1p-126f, 1.5f, kPlusZero, 0},
    {0x1.fffffcp127f, 1.3f, kPlusInf, 0}, {-0x1p100f, -3.0f, kMinusZero, 0},     {1e20f, 0x1p127f, kPlusInf, 0},
};

// Under flush-to-zero and denormals-are-zero the masked-loop kernels' routines read a denormal base as a zero of its
// sign: no domain NaN for a negative denormal base; a negative exponent gives +inf and tulStsDomain.
const LaneCase kDenormalsAreZero[] = {
    {-1e-40f, 0.5f, kPlusZero, 0},       {-1e-40f, -0.5f, kPlusInf, tulStsDomain},
    {-1e-40f, 3.0f, kMinusZero, 0},      {-2.5f, 0.5f, kDomainNaN, tulStsDomain},
    {2.0f, 200.0f, kPlusInf, 0},         {-2.0f, -201.0f, kMinusZero, 0},
};

// Each case at every third element of calls of 100 and of 7, ordinary elements between (1.5^2.25 for Pow, 1.5^c
// for Powx), so that blocks and the head and tail chunks hold both; the case's bits and the status, and the ordinary
// elements' bits as a call of one gives them (not for the block-loop kernels, whose blocks with a special element go
// to their double routine whole: `blockPow`, `blockPowx`).
void RunCase(PowFn pow, PowxFn powx, bool blockPow, bool blockPowx, const LaneCase& c, uint32_t mode,
             const char* what) {
  for (const int n : {100, 7}) {
    std::vector<float> x(n, 1.5f), y(n, 2.25f), out(n), outx(n);
    for (int i = 1; i < n; i += 3) x[i] = c.x, y[i] = c.y;
    const bool shortcut = PowxShortcut(c.y);
    float ordinary, ordinaryx = 0;
    int status, statusx = 0;
    {
      ScopedMxcsr scope(mode);
      const float one = 1.5f, ey = 2.25f;
      (void)pow(&one, &ey, &ordinary, 1);
      status = pow(x.data(), y.data(), out.data(), n);
      if (!shortcut) {
        (void)powx(&one, c.y, &ordinaryx, 1);
        statusx = powx(x.data(), c.y, outx.data(), n);
      }
    }
    SCOPED_TRACE(testing::Message() << what << " mode " << std::hex << mode << std::dec << " " << c.x << "^" << c.y
                                    << " n " << n);
    EXPECT_EQ(status, c.status);
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 1 || !blockPow) {
        EXPECT_EQ(Bits(out[i]), i % 3 == 1 ? c.want : Bits(ordinary)) << "pow at " << i;
      }
    }
    if (shortcut) continue;
    EXPECT_EQ(statusx, c.status);
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 1 || !blockPowx) {
        EXPECT_EQ(Bits(outx[i]), i % 3 == 1 ? c.want : Bits(ordinaryx)) << "powx at " << i;
      }
    }
  }
}

TEST_P(PowLanesTest, SpecialLanesAmongOrdinaryElements) {
  for (int f = 0; f < 3; ++f) {
    for (const LaneCase& c : kDomain) {
      for (uint32_t mode : {kNearest, kDown, kUp, kTowardZero, kFlushAndDaz}) {
        RunCase(pow(f), powx(f), powBlock(f), powxBlock(f), c, mode, kFlavour[f]);
      }
    }
    for (const LaneCase& c : kFar) {
      RunCase(pow(f), powx(f), powBlock(f), powxBlock(f), c, kNearest, kFlavour[f]);
      if ((c.want & 0x7FFFFFFFu) == 1) continue;  // a denormal result: flushed under the caller's mode
      RunCase(pow(f), powx(f), powBlock(f), powxBlock(f), c, kFlushAndDaz, kFlavour[f]);
    }
    for (const LaneCase& c : kDenormalsAreZero) {
      if (powBlock(f) || powxBlock(f)) continue;
      RunCase(pow(f), powx(f), powBlock(f), powxBlock(f), c, kFlushAndDaz, kFlavour[f]);
    }
  }
}

// Random pairs over the whole float range, NaNs included, in one call of 4099 from an odd offset: the results and
// the status with the test seam installed (every domain element reported on its own) are those without it; the hook
// sees exactly the elements with a domain input (a negative finite base with a finite exponent that is not an integer,
// or a zero base with a negative exponent), in index order; and every element whose |y ln|x|| is above
// 106 by a double reckoning, with a normal base and a finite exponent (a negative base only with an integer one),
// is +-inf or +-0 as its sign says.
TEST_P(PowLanesTest, FullRangeWithAndWithoutTheSeam) {
  const int n = 4099;
  Rng rng(48);
  std::vector<float> x(n + 1), y(n + 1);
  for (int i = 0; i <= n; ++i) x[i] = FromBits(rng.Next()), y[i] = FromBits(rng.Next());
  // every fifth exponent an integer below 64 in magnitude, every seventh base negative with an exponent 0.5 + k
  for (int i = 0; i <= n; i += 5) y[i] = std::nearbyint(FromBits((Bits(y[i]) & 0x807FFFFFu) | 0x42000000u));
  for (int i = 2; i <= n; i += 7) x[i] = -std::fabs(x[i]), y[i] = 0.5f + std::nearbyint(y[i] * 0x1p-100f);
  const float* xs = x.data() + 1;
  const float* ys = y.data() + 1;
  std::vector<int> domainAt;
  for (int i = 0; i < n; ++i) {
    // a negative finite base with a finite exponent that is not an integer, or a zero base with a negative exponent
    const uint32_t ax = Bits(xs[i]) & 0x7FFFFFFFu, ay = Bits(ys[i]) & 0x7FFFFFFFu;
    const bool yFinite = ay != 0 && ay < 0x7F800000u;
    const bool yInteger = yFinite && std::nearbyint(ys[i]) == ys[i];
    const bool negFinite = (Bits(xs[i]) >> 31) && ax != 0 && ax < 0x7F800000u;
    if ((negFinite && yFinite && !yInteger) || (ax == 0 && (Bits(ys[i]) >> 31) && ay != 0 && ay <= 0x7F800000u)) {
      domainAt.push_back(i);
    }
  }
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(kFlavour[f]);
    std::vector<float> plain(n), seamed(n);
    const int sPlain = pow(f)(xs, ys, plain.data(), n);
    std::vector<int> reported;
    int sSeamed;
    {
      HookRecorder hook;
      sSeamed = pow(f)(xs, ys, seamed.data(), n);
      for (const HookCall& h : hook.calls()) {
        EXPECT_EQ(h.status, tulStsDomain);
        EXPECT_EQ(Bits(h.elementAtCall), Bits(seamed[h.index]));
        reported.push_back(h.index);
      }
    }
    EXPECT_EQ(sPlain, tulStsDomain);
    EXPECT_EQ(sSeamed, tulStsDomain);
    EXPECT_EQ(reported, domainAt);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(Bits(plain[i]), Bits(seamed[i])) << xs[i] << "^" << ys[i] << " at " << i;
      const uint32_t ax = Bits(xs[i]) & 0x7FFFFFFFu, ay = Bits(ys[i]) & 0x7FFFFFFFu;
      if (ax < 0x00800000u || ax >= 0x7F800000u || ay >= 0x7F800000u) continue;
      const bool neg = Bits(xs[i]) >> 31, yInteger = std::nearbyint(ys[i]) == ys[i];
      if (neg && !yInteger) {
        EXPECT_EQ(Bits(plain[i]), kDomainNaN) << xs[i] << "^" << ys[i];
        continue;
      }
      const double t = static_cast<double>(ys[i]) * std::log(std::fabs(static_cast<double>(xs[i])));
      if (std::fabs(t) <= 106.0) continue;
      const bool odd = neg && std::fabs(ys[i]) < 0x1p24f && std::fmod(static_cast<double>(ys[i]), 2.0) != 0;
      const uint32_t want = (t > 0 ? kPlusInf : kPlusZero) | (odd ? 0x80000000u : 0u);
      EXPECT_EQ(Bits(plain[i]), want) << xs[i] << "^" << ys[i] << " at " << i;
    }
  }
}

// Powx near the ends of the float range, where the formulas hand their lanes to the routine: bases whose
// c ln|x| lies between 88 and 92 (results up to and beyond the largest float) or between -108 and -88 (results
// among the denormals and below them), negative bases with integer constants, denormal bases, scattered among
// ordinary elements in calls of 500 and of 13 (blocks and head and tail chunks). In each rounding mode (the
// block-loop kernels: to nearest) every such element is within one float of the power rounded the same way (MPFR),
// of the right sign, with no status; a
// call's result does not depend on the element's neighbours (the same base alone in a call of one).
TEST_P(PowLanesTest, PowxNearTheRangeEnds) {
  const float constants[] = {1.7f, -2.5f, 7.0f, -6.0f, 0.37f, 13.5f, -1.1f};
  mpfr_t a, b;
  mpfr_inits2(128, a, b, (mpfr_ptr)0);
  auto exact = [&](float x, float c, mpfr_rnd_t rnd) {
    mpfr_set_flt(a, x, MPFR_RNDN);
    mpfr_set_flt(b, c, MPFR_RNDN);
    mpfr_pow(a, a, b, MPFR_RNDN);
    return mpfr_get_flt(a, rnd);
  };
  // distance on the line of floats ordered by value (the zeros one point)
  auto ordered = [](float v) {
    const int64_t m = Bits(v) & 0x7FFFFFFFu;
    return Bits(v) >> 31 ? -m : m;
  };
  const struct {
    uint32_t csr;
    mpfr_rnd_t rnd;
  } modes[] = {{kNearest, MPFR_RNDN}, {kDown, MPFR_RNDD}, {kUp, MPFR_RNDU}, {kTowardZero, MPFR_RNDZ}};
  Rng rng(91);
  for (const float c : constants) {
    const bool integer = std::nearbyint(c) == c;
    std::vector<float> band;
    for (int i = 0; i < 120; ++i) {
      const bool low = i % 2 == 1;
      const double t = low ? -88.0 - 20.0 * rng.Uniform(0.0f, 1.0f) : 88.0 + 4.0 * rng.Uniform(0.0f, 1.0f);
      float x = static_cast<float>(std::exp(t / c));
      if (!std::isfinite(x) || x == 0.0f) continue;
      if (integer && i % 3 == 0) x = -x;
      band.push_back(x);
    }
    for (const float d : {0x1p-130f, 3e-42f, 0x1.8p-149f, 0x1.fffffcp-127f}) band.push_back(d);
    for (const auto& m : modes) {
      for (const int n : {500, 13}) {
        std::vector<float> x(n, 1.5f), out(n);
        std::vector<int> at;
        for (int i = 0, k = static_cast<int>(rng.Next() % band.size()); i < n; i += 1 + static_cast<int>(rng.Next() % 4)) {
          x[i] = band[k++ % band.size()];
          at.push_back(i);
        }
        for (int f = 0; f < 3; ++f) {
          // the block-loop kernels' routine keeps its bound rounding to nearest only
          if (PowxShortcut(c) || (powxBlock(f) && m.csr != kNearest)) continue;
          SCOPED_TRACE(testing::Message() << kFlavour[f] << " c " << c << " mode " << std::hex << m.csr << std::dec
                                          << " n " << n);
          int status;
          std::vector<float> alone(n);
          {
            ScopedMxcsr scope(m.csr);
            status = powx(f)(x.data(), c, out.data(), n);
            for (int i : at) (void)powx(f)(&x[i], c, &alone[i], 1);
          }
          EXPECT_EQ(status, tulStsNoErr);
          for (int i : at) {
            const float want = exact(x[i], c, m.rnd);
            EXPECT_EQ(std::signbit(out[i]), std::signbit(want)) << x[i] << " at " << i;
            EXPECT_LE(std::llabs(ordered(out[i]) - ordered(want)), 1) << x[i] << " at " << i << ": " << out[i]
                                                                      << " for " << want;
            EXPECT_EQ(Bits(out[i]), Bits(alone[i])) << x[i] << " at " << i;
          }
        }
      }
    }
  }
  mpfr_clears(a, b, (mpfr_ptr)0);
}

// The hook with the test seam installed: each domain element of blocks and chunks, in index order, with the element
// as written, and the value the hook leaves there kept; without it the same status and NaNs.
TEST_P(PowLanesTest, HookCallsInIndexOrder) {
  const int n = 131;
  const int at[] = {0, 3, 17, 40, 41, 64, 95, 127, 130};
  std::vector<float> x(n, 1.5f), y(n, 2.25f);
  for (int i = 6; i < n; i += 9) x[i] = 2.0f, y[i] = 300.0f;  // overflowing elements between, no status
  for (int i : at) x[i] = -2.5f - static_cast<float>(i), y[i] = 0.5f;
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(kFlavour[f]);
    for (const bool seam : {true, false}) {
      std::vector<float> out(n), outx(n);
      int status, statusx;
      std::vector<HookCall> calls, callsx;
      if (seam) {
        HookRecorder hook(42.0f);
        status = pow(f)(x.data(), y.data(), out.data(), n);
        calls = hook.calls();
        hook.calls().clear();
        statusx = powx(f)(x.data(), 0.5f, outx.data(), n);
        callsx = hook.calls();
      } else {
        status = pow(f)(x.data(), y.data(), out.data(), n);
        statusx = powx(f)(x.data(), 0.5f, outx.data(), n);
      }
      EXPECT_EQ(status, tulStsDomain);
      EXPECT_EQ(statusx, tulStsDomain);
      const uint32_t want = seam ? Bits(42.0f) : kDomainNaN;
      for (int i : at) {
        EXPECT_EQ(Bits(out[i]), want) << i;
        EXPECT_EQ(Bits(outx[i]), want) << i;
      }
      for (int i = 6; i < n; i += 9) EXPECT_EQ(Bits(out[i]), kPlusInf) << i;
      if (!seam) continue;
      ASSERT_EQ(calls.size(), std::size(at));
      ASSERT_EQ(callsx.size(), std::size(at));
      for (size_t k = 0; k < std::size(at); ++k) {
        EXPECT_EQ(calls[k].index, at[k]);
        EXPECT_EQ(calls[k].status, tulStsDomain);
        EXPECT_EQ(calls[k].src1, x.data());
        EXPECT_EQ(calls[k].src2, y.data());
        EXPECT_EQ(calls[k].dst1, out.data());
        EXPECT_EQ(Bits(calls[k].elementAtCall), kDomainNaN);
        EXPECT_EQ(callsx[k].index, at[k]);
        EXPECT_EQ(callsx[k].src2, x.data());
        EXPECT_EQ(Bits(callsx[k].elementAtCall), kDomainNaN);
      }
    }
  }
}

// The control register at exit of calls whose every element overflows or vanishes: the precision flag raised, the
// other flags cleared, the caller's modes kept; with an exception unmasked by the caller, the register exactly as
// the caller left it. A call of domain elements only leaves flags 0-4 cleared.
TEST_P(PowLanesTest, ControlRegisterAfterSpecialLanesOnly) {
  const int n = 96;
  std::vector<float> big(n, 2.0f), huge(n, 300.0f), tiny(n, -300.0f), neg(n, -2.0f), half(n, 0.5f), out(n);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(kFlavour[f]);
    for (uint32_t mode : {kNearest, kFlushAndDaz, kNearest | 0x3Fu}) {
      for (const std::vector<float>* yv : {&huge, &tiny}) {
        {
          ScopedMxcsr scope(mode);
          EXPECT_EQ(pow(f)(big.data(), yv->data(), out.data(), n), tulStsNoErr);
          EXPECT_EQ(ReadMxcsr(), (mode & ~0x3Fu) | 0x20u) << std::hex << mode;
        }
        {
          ScopedMxcsr scope(mode);
          EXPECT_EQ(powx(f)(big.data(), (*yv)[0], out.data(), n), tulStsNoErr);
          EXPECT_EQ(ReadMxcsr(), (mode & ~0x3Fu) | 0x20u) << std::hex << mode;
        }
      }
      ScopedMxcsr scope(mode);
      EXPECT_EQ(pow(f)(neg.data(), half.data(), out.data(), n), tulStsDomain);
      EXPECT_EQ(ReadMxcsr() & ~0x20u, mode & ~0x3Fu) << std::hex << mode;
    }
    // the caller unmasked the invalid and overflow exceptions: its register comes back exactly
    for (uint32_t mode : {0x1F00u, 0x1B00u}) {
      ScopedMxcsr scope(mode);
      EXPECT_EQ(pow(f)(neg.data(), half.data(), out.data(), n), tulStsDomain);
      EXPECT_EQ(powx(f)(big.data(), 300.0f, out.data(), n), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr(), mode) << std::hex << mode;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(PowLanesTest);

}  // namespace
}  // namespace quillon::test
