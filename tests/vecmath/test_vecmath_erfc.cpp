// Complementary error function at every level and in every flavour: accuracy against MPFR per method, the ends of
// the range (2.0 below, subnormal results and +0 above), the underflow status of the SSE2 kernels and the
// element routine with the hook of the L9 kernels, position independence and the control register.
#include <cstdio>
#include <string>

#include "vecmath/erf/erfc_special.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kErfcTables[6] = {&own_tuls_sErfc_EX_ttab, &own_tuls_sErfc_E7_ttab, &own_tuls_sErfc_U8_ttab,
                                         &own_tuls_sErfc_Y8_ttab, &own_tuls_sErfc_E9_ttab, &own_tuls_sErfc_L9_ttab};
const char* const kFlavourName[3] = {"LA", "HA", "A11"};

class ErfcTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  bool l9() const { return code() == 5; }
  UnaryFn kernel(int flavour) const {
    return flavour == MathHA ? tulsErfc_32f_A24 : Slot(*kErfcTables[code()], flavour);
  }
  // the method letter of a slot
  char method(int flavour) const {
    if (code() == 0 || flavour == MathHA) return l9() ? 'E' : 'A';
    if (flavour == MathLA) return l9() ? 'D' : 'B';
    return l9() ? 'F' : 'C';
  }
};

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(37);
    const int n = LightSweep() ? 2048 : 65536;
    for (int i = 0; i < n; ++i) {
      const float v = i % 2 ? rng.Uniform(-4.0f, 10.06f)
                            : std::ldexp(rng.Uniform(1.0f, 2.0f), -static_cast<int>(rng.Next() % 30)) *
                                  (rng.Next() & 1 ? -1.0f : 1.0f);
      r.x.push_back(v);
    }
    for (float v : {0.25f, 0.015625f, 9.19454861f, 9.19454956f, 10.0541945f, 10.0390625f, 10.046875f, -3.84f,
                    -3.83250666f, 5.0f, 12.0f})
      r.x.push_back(v);
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_erfc));
    return r;
  }();
  return in;
}

TEST_P(ErfcTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  for (int fl = 0; fl < 3; ++fl) {
    const char m = method(fl);
    std::vector<float> x = in.x;
    std::vector<double> exact = in.exact;
    if (m == 'C') {  // the relative bound for normal results
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] >= 9.19f) x[i] = 1.0f, exact[i] = Reference(1.0f, mpfr_erfc);
      }
    }
    if (m == 'E' || m == 'F') {  // +0 from the zero last entry of the table on: 10.0390625, 10.046875
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] >= (m == 'E' ? 10.0390625f : 10.046875f)) x[i] = 1.0f, exact[i] = Reference(1.0f, mpfr_erfc);
      }
    }
    const Accuracy acc = Measure(kernel(fl), x, exact);
    std::printf("erfc %s %s (method %c): %.3f ulp at %.9g, rel %.3g at %.9g\n", LevelCodeName(level()),
                kFlavourName[fl], m, acc.ulps, acc.ulpsAt, acc.rel, acc.relAt);
    // about 0.54 (A), 2 (B), 1.4 (D; 1.52 measured), 0.81 (E; 0.89 measured), 400 (F); C within 2^-11 relative
    if (m == 'C') {
      EXPECT_LE(acc.rel, 0x1p-11) << acc.relAt;
    } else {
      const double bound = m == 'A' ? 0.55 : m == 'B' ? 2.1 : m == 'D' ? 1.6 : m == 'E' ? 0.9 : 405;
      EXPECT_LE(acc.ulps, bound) << m << " at " << acc.ulpsAt;
    }
  }
}

// Methods A and B in double, step by step, for an element of the fast blocks: exp(-a^2) from 2^(j/128) (MPFR) and
// the polynomial 1 + v + v^2/2 + v^3/6 + v^4/24, negated for x < 0; times the row's polynomial (A in a - x_r with
// x_r = c[7], B in a itself); plus 2 for x < 0; narrowed to float.
float FixedRowStep(float x, char method, const double* c) {
  const double a = std::fabs(static_cast<double>(x));
  const double z = -(a * a);
  const double n = (z * 184.66496523378731 + 6755399441055744.0) - 6755399441055744.0;
  const double v = z - n * 0.0054152123481245725;
  const double poly = 1.0 + v * (1.0 + v * (0.5 + v * (1.0 / 6 + v * (1.0 / 24))));
  const int64_t ni = static_cast<int64_t>(n);
  mpfr_t p;
  mpfr_init2(p, 100);
  mpfr_set_si(p, ni & 127, MPFR_RNDN);
  mpfr_div_2ui(p, p, 7, MPFR_RNDN);
  mpfr_exp2(p, p, MPFR_RNDN);
  const double T = mpfr_get_d(p, MPFR_RNDN);
  mpfr_clear(p);
  const double E = poly * std::ldexp(x < 0 ? -1.0 : 1.0, static_cast<int>(ni >> 7)) * T;
  double R;
  if (method == 'A') {
    const double t = a - c[7];
    R = c[6];
    for (int q = 5; q >= 0; --q) R = c[q] + t * R;
  } else {
    R = c[0] + a * (c[1] + a * (c[2] + a * c[3]));
  }
  return static_cast<float>((x < 0 ? 2.0 : 0.0) + E * R);
}

// The rows of the quarter-octave and sixteenth-octave tables that are fixed coefficient sets rather than fits, as
// decimals ({c0 .. c6, x_r} and {c0 .. c3}), with the magnitudes they serve in the fast blocks.
struct FixedRow {
  char method;
  float lo, hi;  // |x| in [lo, hi)
  double c[8];
};
const FixedRow kFixedRows[] = {
    {'A', 0.0f, 0.25f, {0.9999999996, -1.128378993, 0.9999888977, -0.7519854042, 0.4968991642, -0.2820735081,
                        0.1073670105, 0}},
    {'A', 10.0f, 10.0541954f, {0.0561409927, -0.005559310274, 0.0005478548336, -5.368969e-05, 5.175152951e-06,
                               -4.542073667e-07, 2.623852001e-08, 10}},
    {'B', 0.0f, 0.015625f, {1, -1.1283791671, 1, -0.752252778064}},
    {'B', 10.0f, 10.0541964f, {0.219692487712, -0.0324683097373, 0.00214304829966, -5.31732275608e-05}},
};

TEST_P(ErfcTest, FixedRowsStepByStep) {
  for (int fl = 0; fl < 3; ++fl) {
    for (const FixedRow& r : kFixedRows) {
      if (method(fl) != r.method) continue;
      // whole blocks of magnitudes within the fast bound (10.0541945 for A, 10.0541954 for B); negative x only
      // below 3.8325 (from there on the result is 2.0 on every path)
      std::vector<float> x;
      Rng rng(47);
      for (int i = 0; i < 4000; ++i) {
        float v = i % 2 || r.lo > 0 ? rng.Uniform(r.lo, r.hi)
                                    : std::ldexp(rng.Uniform(1.0f, 2.0f), -3 - static_cast<int>(rng.Next() % 60));
        if (!(v >= r.lo && v < r.hi)) v = r.lo;
        x.push_back(r.lo == 0 && rng.Next() & 1 ? -v : v);
      }
      for (float v : {r.lo, std::nextafter(r.hi, 0.0f)}) x.push_back(v);
      while (x.size() % 8) x.push_back(r.lo);
      std::vector<float> y(x.size());
      (void)kernel(fl)(x.data(), y.data(), static_cast<int>(x.size()));
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(Bits(y[i]), Bits(FixedRowStep(x[i], r.method, r.c)))
            << kFlavourName[fl] << " method " << r.method << " x " << std::hexfloat << x[i];
      }
    }
  }
}

// Worked examples: at the table codes named, the slot's kernel gives these bits (the fixed first rows at work).
TEST_P(ErfcTest, WorkedExamples) {
  struct Example {
    int code, flavour;
    uint32_t x, result;
  };
  const Example examples[] = {
      {1, MathLA, 0xBC22A4F5u, 0x3F816F0Au},  // E7 LA, method B row 0
      {0, MathHA, 0xBDB4298Cu, 0x3F8CAC4Au},  // EX HA, method A row 0
      {1, MathHA, 0xBDB4298Cu, 0x3F8CAC4Au},  // E7 HA
  };
  const FixedRow& rowA = kFixedRows[0];
  const FixedRow& rowB = kFixedRows[2];
  for (const Example& e : examples) {
    const float x = FromBits(e.x);
    // the step-by-step form of the method agrees
    EXPECT_EQ(Bits(FixedRowStep(x, e.flavour == MathLA ? 'B' : 'A', e.flavour == MathLA ? rowB.c : rowA.c)),
              e.result);
    // the level's own slot where it holds that kernel (U8, Y8 and E9 hold the E7 kernels; EX's every slot is HA)
    const bool same = code() == e.code || (e.code == 1 && code() >= 2 && code() <= 4) ||
                      (e.code == 0 && code() == 0);
    const MathKernelTable* tables[2] = {&own_tuls_sErfc_EX_ttab, &own_tuls_sErfc_E7_ttab};
    for (const UnaryFn k : {Slot(*tables[e.code], e.flavour), same ? kernel(e.flavour) : nullptr}) {
      if (!k) continue;
      // in a block of 4 and alone (the element path)
      float in[4] = {x, x, x, x}, out[4];
      ASSERT_EQ(k(in, out, 4), tulStsNoErr);
      ASSERT_EQ(k(in, out + 3, 1), tulStsNoErr);
      for (float o : out) EXPECT_EQ(Bits(o), e.result) << std::hex << e.x << " code " << e.code;
    }
  }
}

TEST_P(ErfcTest, EndsOfTheRange) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    const char m = method(fl);
    const float x[9] = {0.0f, -0.0f, 0x1p-30f, INFINITY, -INFINITY, -3.84f, 9.19454861f, 9.19454956f, 10.0541945f};
    float y[9];
    (void)k(x, y, 9);
    if (m == 'C') {
      EXPECT_NEAR(y[0], 0.99979347f, 1e-7);
      EXPECT_NEAR(y[1], 1.00020647f, 1e-7);
    } else {
      EXPECT_EQ(y[0], 1.0f) << m;
      EXPECT_EQ(y[1], 1.0f) << m;
      EXPECT_EQ(y[2], 1.0f) << m;
    }
    EXPECT_EQ(Bits(y[3]), 0u) << m;
    EXPECT_EQ(y[4], 2.0f) << m;
    EXPECT_EQ(y[5], 2.0f) << m;
    if (m != 'C') {
      EXPECT_GE(y[6], 0x1p-126f) << m;  // normal
      EXPECT_LT(y[7], 0x1p-126f) << m;  // subnormal
    }
    EXPECT_GT(y[7], 0.0f) << m;
    EXPECT_EQ(Bits(y[8]), 1u) << m;  // the smallest subnormal
    const float nan = FromBits(0x7FA00005u);
    float out;
    EXPECT_EQ(k(&nan, &out, 1), tulStsNoErr);
    EXPECT_TRUE(std::isnan(out));
  }
}

TEST_P(ErfcTest, UnderflowStatus) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    for (int at : {0, 5, 20}) {  // every position: block, tail, peel
      std::vector<float> x(21, 0.5f), y(21);
      x[at] = 9.5f;
      HookRecorder rec;
      EXPECT_EQ(k(x.data(), y.data(), 21), l9() ? tulStsNoErr : tulStsUnderflow) << fl << " at " << at;
      EXPECT_TRUE(HookRecorder::calls().empty());
      EXPECT_LT(y[at], 0x1p-126f);
      x[at] = 10.0541945f;  // the element routine at L9, without a status
      EXPECT_EQ(k(x.data(), y.data(), 21), l9() ? tulStsNoErr : tulStsUnderflow) << fl;
      EXPECT_EQ(Bits(y[at]), 1u);
      x[at] = 1e30f;
      EXPECT_EQ(k(x.data(), y.data(), 21), tulStsUnderflow) << fl;
      EXPECT_EQ(Bits(y[at]), 0u);
      x[at] = INFINITY;
      EXPECT_EQ(k(x.data(), y.data(), 21), tulStsNoErr) << fl;
      EXPECT_EQ(Bits(y[at]), 0u);
      // the hook is called at L9 only: after 10.0541945 and 1e30 stored, once for 1e30
      EXPECT_EQ(HookRecorder::calls().size(), l9() ? 1u : 0u);
      if (l9()) {
        const HookCall& h = HookRecorder::calls()[0];
        EXPECT_EQ(h.index, at);
        EXPECT_EQ(h.status, 17);
        EXPECT_EQ(std::string(h.tag), "");
        EXPECT_EQ(h.src1, x.data());
        EXPECT_EQ(h.dst1, y.data());
      }
    }
    if (l9()) {
      // a value the hook stores stays
      float x[3] = {1.0f, 20.0f, 11.0f}, y[3];
      HookRecorder rec(0.5f);
      EXPECT_EQ(k(x, y, 3), tulStsUnderflow);
      EXPECT_EQ(y[1], 0.5f);
      EXPECT_EQ(y[2], 0.5f);
      ASSERT_EQ(HookRecorder::calls().size(), 2u);
      EXPECT_EQ(HookRecorder::calls()[1].index, 2);
    }
  }
}

TEST_P(ErfcTest, ResultsDoNotDependOnPosition) {
  Rng rng(41 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-4.0f, 9.0f);  // below the underflow status
  for (int fl = 0; fl < 3; ++fl) ExpectPositionIndependent(kernel(fl), x, 0.0f);
}

TEST_P(ErfcTest, ControlRegisterAfterTheCall) {
  const float x[11] = {0.1f, 1.0f, NAN, 5.0f, 9.6f, FromBits(1), -0.3f, INFINITY, 2.0f, 30.0f, -3.95f};
  for (int fl = 0; fl < 3; ++fl) ExpectRegisterKeptWithFlagsRaised(kernel(fl), x, 11, tulStsUnderflow, fl);
}

QUILLON_AT_EVERY_LEVEL(ErfcTest);

// The element routine of the AVX2 kernels, called directly: its rules at the ends, then its general path against
// MPFR over the whole range it serves (-3.8325 .. -2^-70 and 2^-70 .. 10.0541945): the result rounded once from
// double-double, so within half an ulp but for inputs whose exact value lies within 2^-20 ulp of a tie.
TEST(ErfcElementRoutine, RulesAtTheEnds) {
  if (!LevelSupported(6)) GTEST_SKIP() << "no AVX2";
  struct Case {
    uint32_t x, result;
    int status;
  };
  const Case cases[] = {
      {0x7FC00001u, 0x7FC00001u, 0},  // NaN: quiet, payload kept
      {0xFFA00005u, 0xFFE00005u, 0},  // signalling NaN made quiet
      {0x7F800000u, 0x00000000u, 0},  // +inf
      {0xFF800000u, 0x40000000u, 0},  // -inf
      {0x00000000u, 0x3F800000u, 0},  {0x80000000u, 0x3F800000u, 0},
      {0x1C7FFFFFu, 0x3F800000u, 0},  // just below 2^-70
      {0x9C7FFFFFu, 0x3F800000u, 0},
      {0xC07547CBu, 0x40000000u, 0},  // -3.8325069, at or below -3.8325068569007108
      {0xC0800000u, 0x40000000u, 0},  {0xFF7FFFFFu, 0x40000000u, 0},
      {0x4120DDFBu, 0x00000001u, 0},  // 10.0541945: the general path, the smallest subnormal
      {0x4120DDFCu, 0x00000000u, 17},  // 10.0541954: from 10.054194928818097 on, +0 with underflow
      {0x7149F2CAu, 0x00000000u, 17},  // 1e30
      {0x7F7FFFFFu, 0x00000000u, 17},
  };
  for (const Case& c : cases) {
    const float x = FromBits(c.x);
    float r = 0.5f;
    EXPECT_EQ(L9::ownsErfcSpecial_32f(&x, &r), c.status) << std::hex << c.x;
    EXPECT_EQ(Bits(r), c.result) << std::hex << c.x;
  }
}

TEST(ErfcElementRoutine, GeneralPathAgainstMpfr) {
  if (!LevelSupported(6)) GTEST_SKIP() << "no AVX2";
  std::vector<float> xs;
  // the ends of the general path and the bounds of the 14 rows, (1 + |x|)^4 = 2^e, each with neighbours
  const float top = FromBits(0x4120DDFBu), bottom = FromBits(0xC07547CAu);  // -3.83250666
  for (float v : {0x1p-70f, -0x1p-70f, top, bottom, 0x1p-27f, 0.5f, 1.0f, 2.0f, -2.0f})
    for (int d = -3; d <= 3; ++d) xs.push_back(FromBits(Bits(v) + d));
  for (int e = 1; e <= 13; ++e) {
    const float b = static_cast<float>(std::pow(2.0, e / 4.0) - 1);
    for (int d = -4; d <= 4; ++d) {
      xs.push_back(FromBits(Bits(b) + d));
      if (b < 3.8f) xs.push_back(-FromBits(Bits(b) + d));
    }
  }
  // random bit patterns across both branches (every binade from 2^-70) and random values across the range
  Rng rng(2026);
  const int n = LightSweep() ? 2000 : 24000;
  const uint32_t lowBits = 0x1C800000u, topBits = Bits(top), bottomBits = Bits(bottom) & 0x7FFFFFFFu;
  for (int i = 0; i < n; ++i) {
    const uint32_t r = rng.Next() ^ (rng.Next() << 16);
    switch (i % 4) {
      case 0: xs.push_back(FromBits(lowBits + r % (topBits - lowBits + 1))); break;
      case 1: xs.push_back(-FromBits(lowBits + r % (bottomBits - lowBits + 1))); break;
      case 2: xs.push_back(rng.Uniform(0.0f, top)); break;
      default: xs.push_back(rng.Uniform(bottom, 0.0f)); break;
    }
  }
  double worst = 0;
  float worstAt = 0;
  for (float x : xs) {
    if (x > top || x < bottom || std::fabs(x) < 0x1p-70f) continue;
    float r;
    ASSERT_EQ(L9::ownsErfcSpecial_32f(&x, &r), 0) << x;
    const double u = UlpError(r, Reference(x, mpfr_erfc));
    if (u > worst) worst = u, worstAt = x;
    ASSERT_LE(u, 0.5 + 0x1p-20) << std::hexfloat << x << " gave " << r;
  }
  std::printf("erfc element routine: %zu inputs, largest error %.6f ulp at %.9g\n", xs.size(), worst, worstAt);
}

}  // namespace
}  // namespace quillon::test
