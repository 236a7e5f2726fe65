// The four-lane double sine and cosine of the complex fast paths (SinCos up to 2^30, SinCosHuge for every float,
// SinCosAny choosing per block) against MPFR: within the stated relative bound on floats of every exponent, on the
// float nearest a multiple of pi/2 in each binade (the hardest reductions, found by an exhaustive search), and with
// the lane masks the API states (every finite nonzero float accepted by SinCosHuge and SinCosAny; zeros,
// infinities, NaNs, doubles beyond the float range and, for SinCos, arguments above 2^30 refused).
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vecmath_test.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define QUILLON_CODE 5
#define QUILLON_CODE_NS DsincosTest
#include "vecmath/complex/fast/dsincos.h"
#undef QUILLON_CODE_NS
#undef QUILLON_CODE
#pragma GCC pop_options

namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
}

namespace quillon::test {
namespace {

namespace cf = quillon::DsincosTest::cfast;

enum Which { kSmall, kHuge, kAny };

struct Out {
  std::vector<double> s, c;
  std::vector<bool> ok;
};

__attribute__((target("avx2,fma"))) Out RunLanes(const std::vector<double>& y, Which which) {
  Out o;
  const size_t n = y.size();
  o.s.assign(n + 4, 0.0);
  o.c.assign(n + 4, 0.0);
  o.ok.assign(n + 4, false);
  for (size_t i = 0; i < n; i += 4) {
    alignas(32) double in[4];
    for (size_t j = 0; j < 4; ++j) in[j] = i + j < n ? y[i + j] : 1.0;
    __m256d s, c, ok;
    const __m256d v = _mm256_load_pd(in);
    if (which == kSmall) {
      ok = cf::SinCos(v, s, c);
    } else if (which == kHuge) {
      ok = cf::SinCosHuge(v, s, c);
    } else {
      ok = cf::SinCosAny(v, s, c);
    }
    _mm256_storeu_pd(&o.s[i], s);
    _mm256_storeu_pd(&o.c[i], c);
    const int m = _mm256_movemask_pd(ok);
    for (size_t j = 0; j < 4; ++j) o.ok[i + j] = (m >> j) & 1;
  }
  _mm256_zeroupper();
  return o;
}

double RelErr(double got, mpfr_t exact) { return MpfrRelError(got, exact, 300); }

// Every lane whose mask is set is within the bound of MPFR's sin and cos; `expectOk` says which lanes must be set.
// Returns the largest relative error seen.
template <class Pred>
double Check(const std::vector<double>& y, Which which, Pred expectOk) {
  const Out o = RunLanes(y, which);
  mpfr_t x, s, c;
  mpfr_inits2(300, x, s, c, static_cast<mpfr_ptr>(nullptr));
  double worst = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    EXPECT_EQ(o.ok[i], expectOk(y[i])) << "mask of " << std::hexfloat << y[i] << " (" << which << ")";
    if (!o.ok[i]) continue;
    mpfr_set_d(x, y[i], MPFR_RNDN);
    mpfr_sin_cos(s, c, x, MPFR_RNDN);
    const double es = RelErr(o.s[i], s), ec = RelErr(o.c[i], c);
    EXPECT_LE(es, cf::kSinCosRelBound) << "sin " << std::hexfloat << y[i] << " (" << which << ")";
    EXPECT_LE(ec, cf::kSinCosRelBound) << "cos " << std::hexfloat << y[i] << " (" << which << ")";
    worst = std::max(worst, std::max(es, ec));
  }
  mpfr_clears(x, s, c, static_cast<mpfr_ptr>(nullptr));
  return worst;
}

bool SmallOk(double y) { return y != 0.0 && std::fabs(y) <= 0x1p30; }
bool AnyOk(double y) { return y != 0.0 && std::fabs(y) < 0x1p128; }

// Random floats of every exponent (subnormals included), both signs.
std::vector<double> EveryExponent(int perExponent, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<double> y;
  for (uint32_t e = 0; e < 255; ++e) {
    for (int i = 0; i < perExponent; ++i) {
      const uint32_t b = (g() & 0x807FFFFFu) | (e << 23);
      const float f = FromBits(b);
      if (f != 0.0f) y.push_back(f);
    }
  }
  return y;
}

TEST(ComplexFastSinCos, FloatsOfEveryExponent) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  const std::vector<double> y = EveryExponent(LightSweep() ? 24 : 160, 20261218);
  const double any = Check(y, kAny, AnyOk);
  Check(y, kSmall, SmallOk);
  const double huge = Check(y, kHuge, AnyOk);
  // The reference is not loose: the worst case seen is within 2^-5 of the bound.
  EXPECT_GT(any, cf::kSinCosRelBound / 32);
  EXPECT_GT(huge, cf::kSinCosRelBound / 32);
}

// The float nearest a multiple of pi/2 in each binade [2^e, 2^(e+1)), e = 0..127 (an exhaustive search over the
// significands with 128 bits of 2/pi): the smallest reduced arguments each reduction meets, down to 2^-29.86
// quarter turns at 0x1.f37c8ap+95.
const float kNearMultiples[128] = {
    0x1.921fb6p+0f, 0x1.921fb6p+1f, 0x1.2d97c8p+2f, 0x1.2d97c8p+3f, 0x1.2d97c8p+4f, 0x1.2d97c8p+5f, 0x1.2d97c8p+6f,
    0x1.f9cbe2p+7f, 0x1.f9cbe2p+8f, 0x1.f9cbe2p+9f, 0x1.f9cbe2p+10f, 0x1.17cc5p+11f, 0x1.17cc5p+12f, 0x1.17cc5p+13f,
    0x1.17cc5p+14f, 0x1.9a48dep+15f, 0x1.9a48dep+16f, 0x1.9a48dep+17f, 0x1.04ccbcp+18f, 0x1.04ccbcp+19f, 0x1.04ccbcp+20f,
    0x1.4ac55cp+21f, 0x1.4ac55cp+22f, 0x1.4ac55cp+23f, 0x1.e768f6p+24f, 0x1.4665d2p+25f, 0x1.4665d2p+26f, 0x1.4665d2p+27f,
    0x1.08ecc2p+28f, 0x1.27a94ap+29f, 0x1.27a94ap+30f, 0x1.1ffa28p+31f, 0x1.b7a65ep+32f, 0x1.ffa4e8p+33f, 0x1.47d0fep+34f,
    0x1.47d0fep+35f, 0x1.47d0fep+36f, 0x1.47d0fep+37f, 0x1.47d0fep+38f, 0x1.47d0fep+39f, 0x1.628d4cp+40f, 0x1.628d4cp+41f,
    0x1.628d4cp+42f, 0x1.628d4cp+43f, 0x1.628d4cp+44f, 0x1.f0eaeep+45f, 0x1.f0eaeep+46f, 0x1.f0eaeep+47f, 0x1.705312p+48f,
    0x1.705312p+49f, 0x1.b86d92p+50f, 0x1.dc7ad2p+51f, 0x1.ee8172p+52f, 0x1.f784c2p+53f, 0x1.fc066ap+54f, 0x1.fe473ep+55f,
    0x1.ff67a8p+56f, 0x1.0f79ap+57f, 0x1.0f79ap+58f, 0x1.0f79ap+59f, 0x1.0f79ap+60f, 0x1.0f79ap+61f, 0x1.0f79ap+62f,
    0x1.0f79ap+63f, 0x1.c82258p+64f, 0x1.c82258p+65f, 0x1.5619c2p+66f, 0x1.f8aad6p+67f, 0x1.a7624cp+68f, 0x1.a7624cp+69f,
    0x1.d83694p+70f, 0x1.d83694p+71f, 0x1.cc0182p+72f, 0x1.5c0e66p+73f, 0x1.5c0e66p+74f, 0x1.5c0e66p+75f, 0x1.13093p+76f,
    0x1.13093p+77f, 0x1.13093p+78f, 0x1.13093p+79f, 0x1.13093p+80f, 0x1.13093p+81f, 0x1.13093p+82f, 0x1.8dc776p+83f,
    0x1.8dc776p+84f, 0x1.32ede2p+85f, 0x1.32ede2p+86f, 0x1.32ede2p+87f, 0x1.32ede2p+88f, 0x1.abb4bp+89f, 0x1.abb4bp+90f,
    0x1.40c784p+91f, 0x1.0b50eep+92f, 0x1.0b50eep+93f, 0x1.0b50eep+94f, 0x1.f37c8ap+95f, 0x1.f37c8ap+96f, 0x1.f37c8ap+97f,
    0x1.f37c8ap+98f, 0x1.f37c8ap+99f, 0x1.f37c8ap+100f, 0x1.7f4134p+101f, 0x1.7f4134p+102f, 0x1.7f4134p+103f, 0x1.cc383p+104f,
    0x1.a5bcb2p+105f, 0x1.a5bcb2p+106f, 0x1.df43b8p+107f, 0x1.2928e2p+108f, 0x1.a0f9dp+109f, 0x1.484dd6p+110f, 0x1.b08c4ap+111f,
    0x1.b08c4ap+112f, 0x1.b08c4ap+113f, 0x1.517106p+114f, 0x1.80fea8p+115f, 0x1.80fea8p+116f, 0x1.20befep+117f, 0x1.f99756p+118f,
    0x1.2ceb8p+119f, 0x1.2ceb8p+120f, 0x1.d8660ap+121f, 0x1.fe037ap+122f, 0x1.fe037ap+123f, 0x1.fe037ap+124f, 0x1.fe037ap+125f,
    0x1.7b9b4p+126f, 0x1.7b9b4p+127f};

TEST(ComplexFastSinCos, NearestToMultiplesOfHalfPi) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  std::vector<double> y;
  mpfr_t x, t;
  mpfr_inits2(400, x, t, static_cast<mpfr_ptr>(nullptr));
  double smallest = 1.0;
  for (float f : kNearMultiples) {
    // each entry lies within 2^-18 quarter turns of a multiple of pi/2 (MPFR)
    mpfr_set_flt(x, f, MPFR_RNDN);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_div(t, x, t, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
    mpfr_frac(x, t, MPFR_RNDN);
    mpfr_round(t, x);
    mpfr_sub(x, x, t, MPFR_RNDN);
    const double v = std::fabs(mpfr_get_d(x, MPFR_RNDN));
    EXPECT_LT(v, 0x1p-18) << std::hexfloat << f;
    smallest = std::min(smallest, v);
    // the neighbours on both sides, both signs
    for (float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, INFINITY)}) {
      y.push_back(g);
      y.push_back(-g);
    }
  }
  mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
  EXPECT_LT(smallest, 0x1p-29);
  EXPECT_GT(smallest, 0x1p-30);
  Check(y, kAny, AnyOk);
  Check(y, kHuge, AnyOk);
  Check(y, kSmall, SmallOk);
}

TEST(ComplexFastSinCos, EdgesOfTheRanges) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // zeros, infinities, NaNs, the switch between the reductions, the largest floats, doubles beyond the float range
  const std::vector<double> y = {0.0,          -0.0,          inf,           -inf,          nan,
                                 -nan,         0x1p-149,      -0x1p-149,     0x1p-126,      0x1.fffffep-1,
                                 1.0,          -1.0,          0x1p30,        -0x1p30,       0x1.000002p30,
                                 -0x1.000002p30, 0x1.fffffep29, 0x1p31,     0x1.fffffep127, -0x1.fffffep127,
                                 0x1p127,      0x1p128,       -0x1p128,      0x1p200,       0x1.8p24,
                                 3.0,          0x1.921fb6p0,  -0x1.921fb6p0, 0x1.fffffep30, 0x1.5p100};
  Check(y, kAny, AnyOk);
  Check(y, kHuge, AnyOk);
  Check(y, kSmall, SmallOk);
  // Odd and even to the bit (the reductions round symmetrically), which the signs of overflowing products need.
  std::vector<double> ys = EveryExponent(8, 5), flipped;
  for (double v : ys) flipped.push_back(-v);
  for (Which w : {kSmall, kHuge, kAny}) {
    const Out a = RunLanes(ys, w), b = RunLanes(flipped, w);
    for (size_t i = 0; i < ys.size(); ++i) {
      if (!a.ok[i]) continue;
      EXPECT_EQ(b.s[i], -a.s[i]) << std::hexfloat << ys[i];
      EXPECT_EQ(b.c[i], a.c[i]) << std::hexfloat << ys[i];
    }
  }
}


// The complex functions whose fast path takes sine and cosine of a circular part, with that part large (the floats
// nearest multiples of pi/2 above, and random ones up to the largest float) beside moderate hyperbolic parts (some
// beyond the float range of the result: overflow reports): the fast path gives what the element loop gives (bits,
// status, the indices of the hook calls, MXCSR after the call), at every level.
using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);

std::vector<int>* g_hookIndices;
void RecordHook(int, int index, const void*, const void*, void*, void*, const char*) {
  g_hookIndices->push_back(index);
}

struct CallResult {
  int status;
  uint32_t mxcsr;
  std::vector<Complex32f> dst;
  std::vector<int> hooks;
};
CallResult CallFn(CFn f, const std::vector<Complex32f>& src, bool fast) {
  CallResult o;
  o.dst.assign(src.size(), Complex32f{-7.0f, -7.0f});
  g_hookIndices = &o.hooks;
  vecmath::SetComplexFastPathForTesting(fast);
  vecmath::SetMathErrorHookForTesting(&RecordHook);
  const uint32_t saved = ReadMxcsr();
  WriteMxcsr(0x1F80);
  o.status = f(src.data(), o.dst.data(), static_cast<int>(src.size()));
  o.mxcsr = ReadMxcsr();
  WriteMxcsr(saved);
  vecmath::SetMathErrorHookForTesting(nullptr);
  vecmath::SetComplexFastPathForTesting(true);
  return o;
}

class ComplexFastLargeCircular : public VmLevelTest {};

TEST_P(ComplexFastLargeCircular, MatchesTheElementLoop) {
  struct Fn {
    const char* name;
    CFn fn;
    bool circularIsRe;  // sin, cos, tan of y + ix; sinh, cosh, tanh of x + iy
  };
  const Fn fns[] = {{"Sin", tulsSin_32fc_A24, true},    {"Cos", tulsCos_32fc_A24, true},
                    {"Tan", tulsTan_32fc_A24, true},    {"Sinh", tulsSinh_32fc_A24, false},
                    {"Cosh", tulsCosh_32fc_A24, false}, {"Tanh", tulsTanh_32fc_A24, false}};
  std::vector<float> circular;
  for (float f : kNearMultiples) {
    for (float g : {f, std::nextafter(f, INFINITY)}) {
      circular.push_back(g);
      circular.push_back(-g);
    }
  }
  std::mt19937 g(99);
  for (int i = 0; i < (LightSweep() ? 64 : 512); ++i) {
    circular.push_back(FromBits((g() & 0x807FFFFFu) | ((158u + g() % 97u) << 23)));  // 2^31 <= |y| < 2^128
  }
  const float hyperbolic[] = {0.75f, -3.5f, 1e-3f, -20.0f, 88.0f, -89.5f, 0x1p-130f};
  for (const Fn& f : fns) {
    std::vector<Complex32f> src;
    for (size_t i = 0; i < circular.size(); ++i) {
      const float x = hyperbolic[i % 7], y = circular[i];
      src.push_back(f.circularIsRe ? Complex32f{y, x} : Complex32f{x, y});
    }
    const CallResult fast = CallFn(f.fn, src, true), slow = CallFn(f.fn, src, false);
    EXPECT_EQ(fast.status, slow.status) << f.name;
    EXPECT_EQ(fast.mxcsr, slow.mxcsr) << f.name;
    EXPECT_EQ(fast.hooks, slow.hooks) << f.name;
    for (size_t i = 0; i < src.size(); ++i) {
      if (std::memcmp(&fast.dst[i], &slow.dst[i], sizeof(Complex32f)) != 0) {
        ADD_FAILURE() << f.name << "(" << std::hexfloat << src[i].re << ", " << src[i].im << "): " << fast.dst[i].re
                      << ", " << fast.dst[i].im << " against " << slow.dst[i].re << ", " << slow.dst[i].im;
        break;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexFastLargeCircular);

}  // namespace
}  // namespace quillon::test
