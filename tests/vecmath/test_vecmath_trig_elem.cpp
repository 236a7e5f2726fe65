// The one-element sine, cosine and sine-cosine routines and the reduction of large arguments, against MPFR.
#include <cstdio>
#include <string>

#include "vecmath/trig/trig_elem.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using vecmath::ownsTrigReduceLarge_64f;

// x reduced exactly: the nearest multiple k of pi/2, k mod 4, and x - k pi/2 (MPFR at 2400 bits).
struct Exact {
  int q;
  double r;
};
Exact ReduceExactly(double x) {
  mpfr_t v, h, k;
  mpfr_inits2(2400, v, h, k, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(v, x, MPFR_RNDN);
  mpfr_const_pi(h, MPFR_RNDN);
  mpfr_div_2ui(h, h, 1, MPFR_RNDN);
  mpfr_div(k, v, h, MPFR_RNDN);
  mpfr_round(k, k);
  mpfr_t m4;
  mpfr_init2(m4, 2400);
  mpfr_fmod_ui(m4, k, 4, MPFR_RNDN);
  int q = static_cast<int>(mpfr_get_si(m4, MPFR_RNDN));
  if (q < 0) q += 4;
  mpfr_mul(k, k, h, MPFR_RNDN);
  mpfr_sub(v, v, k, MPFR_RNDN);
  const double r = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clears(v, h, k, m4, static_cast<mpfr_ptr>(nullptr));
  return {q, r};
}

void ExpectReduction(double x) {
  double out[2];
  const int q = ownsTrigReduceLarge_64f(x, out);
  const Exact e = ReduceExactly(x);
  EXPECT_EQ(q, e.q) << x;
  EXPECT_EQ(out[0], out[0] + out[1]) << x;  // hi is the sum rounded
  EXPECT_LE(std::fabs((out[0] + out[1]) - e.r), std::fabs(e.r) * 0x1p-60 + 0x1p-100) << x;
  EXPECT_LE(std::fabs(out[0]), 0.7854) << x;
  // -x: the opposite quadrant and reduced argument
  double neg[2];
  EXPECT_EQ(ownsTrigReduceLarge_64f(-x, neg), (4 - q) % 4) << x;
  EXPECT_EQ(neg[0], -out[0]);
  EXPECT_EQ(neg[1], -out[1]);
}

TEST(TrigReduceLarge, WorkedQuadrants) {
  double out[2];
  EXPECT_EQ(ownsTrigReduceLarge_64f(131072.0, out), 3);
  EXPECT_GT(out[0], 0.0);
  EXPECT_EQ(ownsTrigReduceLarge_64f(-131072.0, out), 1);
  EXPECT_LT(out[0], 0.0);
  EXPECT_EQ(ownsTrigReduceLarge_64f(0x1p23, out), 2);
  EXPECT_EQ(ownsTrigReduceLarge_64f(0x1p30, out), 0);
  EXPECT_LT(out[0], 0.0);
  EXPECT_EQ(ownsTrigReduceLarge_64f(0x1.fffffep127, out), 0);
  EXPECT_LT(out[0], 0.0);
  EXPECT_EQ(ownsTrigReduceLarge_64f(1e22, out), 3);
}

TEST(TrigReduceLarge, AgreesWithTheExactReductionOnEveryPath) {
  // the four-part path up to 2^23, the five-part path up to 2^30, the table path above, and the exponents whose
  // table position sits at a multiple of 25 ([2^54, 2^55), [2^79, 2^80), [2^104, 2^105))
  for (double x : {12800.0, 131072.0, 0x1p23 - 1, 0x1p23, 0x1p23 + 1, 0x1p30 - 64, 0x1p30, 0x1p30 + 128, 1e22,
                   0x1.fffffep127, 0x1p54, 0x1.5p54, 0x1p55 - 0x1p31, 0x1.3p79, 0x1.7p104, 0x1p105})
    ExpectReduction(x);
  Rng rng(3);
  const int n = LightSweep() ? 200 : 3000;
  for (int i = 0; i < n; ++i) {
    // floats from 2^17 to the largest, uniform in the exponent
    const float f = std::ldexp(rng.Uniform(1.0f, 2.0f), 17 + static_cast<int>(rng.Next() % 111));
    ExpectReduction(f);
  }
}

using ElemFn = void (*)(int, const float*, float*, StatusCode*);
struct ElemFlavours {
  const char* name;
  ElemFn fn[3];
  const char* tags[3];
  int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
};
const ElemFlavours kSin = {"sin",
                           {vecmath::ownsSinElem_LA, vecmath::ownsSinElem_HA, vecmath::ownsSinElem_A11},
                           {"sSin_LA", "sSin_HA", "sSin_A11"},
                           mpfr_sin};
const ElemFlavours kCos = {"cos",
                           {vecmath::ownsCosElem_LA, vecmath::ownsCosElem_HA, vecmath::ownsCosElem_A11},
                           {"sCos_LA", "sCos_HA", "sCos_A11"},
                           mpfr_cos};

float Call(ElemFn f, float x, StatusCode* status) {
  float y = -5.0f;
  f(0, &x, &y, status);
  return y;
}

TEST(TrigElem, CorrectlyRoundedAlmostEverywhereAndFlavoursAgree) {
  Rng rng(17);
  const int n = LightSweep() ? 2000 : 40000;
  std::vector<float> xs;
  for (int i = 0; i < n; ++i) {
    const int e = static_cast<int>(rng.Next() % 150) - 20;  // 2^-20 to 2^129 (infinite values skipped)
    const float x = std::ldexp(rng.Uniform(1.0f, 2.0f), e) * (rng.Next() & 1 ? -1.0f : 1.0f);
    if (std::isfinite(x)) xs.push_back(x);
  }
  for (float x : {131071.99f, 131072.0f, 0x1.fffffep127f, -0x1.fffffep127f, 1e-45f, 3.14159274f, 1.57079637f})
    xs.push_back(x);
  for (const ElemFlavours* f : {&kSin, &kCos}) {
    double worst = 0;
    for (float x : xs) {
      StatusCode s = 0;
      const float y = Call(f->fn[MathHA], x, &s);
      EXPECT_EQ(s, 0);
      worst = std::max(worst, UlpError(y, Reference(x, f->reference)));
      for (int fl : {MathLA, MathA11}) ASSERT_EQ(Bits(Call(f->fn[fl], x, &s)), Bits(y)) << x;
    }
    std::printf("one-element %s: max %.4f ulp\n", f->name, worst);
    EXPECT_LE(worst, 0.5001) << f->name;
  }
  // the sine-cosine routines give the sine and the cosine routines' results
  for (float x : xs) {
    float sn, cs;
    StatusCode s = 0;
    vecmath::ownsSinCosElem_HA(0, &x, &sn, &cs, &s);
    ASSERT_EQ(Bits(sn), Bits(Call(vecmath::ownsSinElem_HA, x, &s))) << x;
    ASSERT_EQ(Bits(cs), Bits(Call(vecmath::ownsCosElem_HA, x, &s))) << x;
  }
}

TEST(TrigElem, ZerosNaNsAndInfinities) {
  StatusCode s = 0;
  EXPECT_EQ(Bits(Call(vecmath::ownsSinElem_HA, 0.0f, &s)), 0u);
  EXPECT_EQ(Bits(Call(vecmath::ownsSinElem_HA, -0.0f, &s)), 0x80000000u);
  EXPECT_EQ(Call(vecmath::ownsCosElem_HA, -0.0f, &s), 1.0f);
  EXPECT_EQ(Bits(Call(vecmath::ownsSinElem_HA, FromBits(1), &s)), 1u);
  EXPECT_EQ(Call(vecmath::ownsCosElem_HA, FromBits(1), &s), 1.0f);
  // NaNs come back quiet with sign and payload; the status keeps its value
  s = 19;
  EXPECT_EQ(Bits(Call(vecmath::ownsSinElem_HA, FromBits(0xFFA00001), &s)), 0xFFE00001u);
  EXPECT_EQ(Bits(Call(vecmath::ownsCosElem_LA, FromBits(0x7FC00000), &s)), 0x7FC00000u);
  EXPECT_EQ(s, 19);
  s = 0;
  // infinities: the NaN 0xFFC00000, 19 and one hook call with the routine's tag, after the store
  for (const ElemFlavours* f : {&kSin, &kCos}) {
    for (int fl = 0; fl < 3; ++fl) {
      HookRecorder rec;
      float x[3] = {1.0f, -INFINITY, 2.0f}, y[3] = {};
      s = 0;
      f->fn[fl](1, x, y, &s);
      EXPECT_EQ(s, tulStsDomain);
      EXPECT_EQ(Bits(y[1]), 0xFFC00000u);
      EXPECT_EQ(y[0], 0.0f);  // no other element touched
      ASSERT_EQ(HookRecorder::calls().size(), 1u);
      const HookCall& c = HookRecorder::calls()[0];
      EXPECT_EQ(c.status, 19);
      EXPECT_EQ(c.index, 1);
      EXPECT_EQ(c.src1, x);
      EXPECT_EQ(c.dst1, y);
      EXPECT_EQ(std::string(c.tag), f->tags[fl]);
      EXPECT_EQ(Bits(c.elementAtCall), 0xFFC00000u);
    }
  }
  HookRecorder rec;
  float x = INFINITY, sn = 0, cs = 0;
  s = 0;
  vecmath::ownsSinCosElem_A11(0, &x, &sn, &cs, &s);
  EXPECT_EQ(s, tulStsDomain);
  EXPECT_EQ(Bits(sn), 0xFFC00000u);
  EXPECT_EQ(Bits(cs), 0xFFC00000u);
  ASSERT_EQ(HookRecorder::calls().size(), 1u);
  EXPECT_EQ(HookRecorder::calls()[0].dst1, &sn);
  EXPECT_EQ(HookRecorder::calls()[0].dst2, &cs);
  EXPECT_EQ(std::string(HookRecorder::calls()[0].tag), "sSinCos_A11");
}

}  // namespace
}  // namespace quillon::test
