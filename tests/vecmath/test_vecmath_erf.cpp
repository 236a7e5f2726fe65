// Error function at every level and in every flavour: accuracy against MPFR per method, special inputs and the
// saturation to +-1, odd symmetry bit for bit, agreement of the copies of one method, position
// independence and the control register. No element has a status.
#include <bit>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kErfTables[6] = {&own_tuls_sErf_EX_ttab, &own_tuls_sErf_E7_ttab, &own_tuls_sErf_U8_ttab,
                                        &own_tuls_sErf_Y8_ttab, &own_tuls_sErf_E9_ttab, &own_tuls_sErf_L9_ttab};
const char* const kFlavourName[3] = {"LA", "HA", "A11"};

// The method of each slot: 1 quarter-octave polynomials, 2 sixteenth-octave cubics, 3 one odd
// polynomial, 4 table at 1/128 with a cubic correction, 5 table at 1/256, 6 table at 1/128 linear, 7 polynomial
// in |x| with fused steps.
int MethodOf(int code, int flavour) {
  if (code == 0) return 1;
  if (flavour == MathHA) return code == 1 ? 1 : 5;
  if (flavour == MathLA) return code == 1 ? 2 : 4;
  return code <= 2 ? 3 : code == 5 ? 7 : 6;
}

class ErfTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const {
    return flavour == MathHA ? tulsErf_32f_A24 : Slot(*kErfTables[code()], flavour);
  }
};

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(29);
    const int n = LightSweep() ? 2048 : 65536;
    for (int i = 0; i < n; ++i) {
      const float v = i % 2 ? rng.Uniform(0.0f, 4.5f)
                            : std::ldexp(rng.Uniform(1.0f, 2.0f), -static_cast<int>(rng.Next() % 40));
      r.x.push_back(rng.Next() & 1 ? -v : v);
    }
    // the boundaries of the methods' intervals and tables
    for (float v : {0.125f, 0.12499999f, 0.03125f, 0.013671875f, 0.013671874f, 3.0f, 3.0000002f, 3.9296873f,
                    3.9296875f, 4.0f, 3.9999998f, 0x1p-32f, 0x1p-48f, FromBits(1), 0x1p-126f})
      r.x.push_back(v), r.x.push_back(-v);
    for (float v : r.x) r.exact.push_back(Reference(v, mpfr_erf));
    return r;
  }();
  return in;
}

TEST_P(ErfTest, AccuracyAgainstMpfr) {
  const MathInputs& in = Inputs();
  for (int fl = 0; fl < 3; ++fl) {
    const Accuracy acc = Measure(kernel(fl), in.x, in.exact);
    const int m = MethodOf(code(), fl);
    std::printf("erf %s %s (method %d): %.3f ulp at %.9g, rel %.3g\n", LevelCodeName(level()), kFlavourName[fl], m,
                acc.ulps, acc.ulpsAt, acc.rel);
    // about 0.51, 1.5, -, 1.8, 0.73, 280 ulp; methods 3 and 7 within 2^-11 relative
    const double bound[8] = {0, 0.52, 1.5, 0, 2.0, 0.8, 300, 0};
    if (m == 3 || m == 7) {
      EXPECT_LE(acc.rel, 0x1p-11) << kFlavourName[fl] << " at " << acc.relAt;
    } else {
      EXPECT_LE(acc.ulps, bound[m]) << kFlavourName[fl] << " at " << acc.ulpsAt;
    }
  }
}

// The rows of the quarter-octave and sixteenth-octave tables that are fixed coefficient sets rather than fits, as
// decimals: methods 1 and 2 on them step by step (the row's polynomial in |x| by Horner's rule in double, the sign
// of x OR-ed in, narrowed to float) give the kernels' bits.
struct FixedRow {
  int method;
  float lo, hi;  // |x| in [lo, hi)
  int degree;
  double c[7];
};
const FixedRow kFixedRows[] = {
    {1, 0.0f, 0.125f, 6, {0, 1.12837916714481, -2.8405552715187871e-08, -0.37612373651823072, -9.0622862128284047e-05,
                          0.11423857381274713, -0.0099953482588995661}},
    {1, 1.0f, 1.25f, 6, {0.031721298147276249, 0.92692968530059383, 0.54308875699981041, -1.1718831518262245,
                         0.66186946161726812, -0.16432342298921176, 0.015298165766094263}},
    {2, 0.0f, 0.03125f, 3, {0, 1.1283791739501194, -3.2405707223770887e-06, -0.37592641422435652}},
    {2, 3.875f, 4.0f, 3, {0.99985690286119167, 0.00010529730246271952, -2.5853025753491036e-05, 2.1178270492008155e-06}},
};

float FixedRowStep(float x, const FixedRow& r) {
  const double t = std::fabs(static_cast<double>(x));
  double p = r.c[r.degree];
  for (int q = r.degree - 1; q >= 0; --q) p = r.c[q] + t * p;
  const uint64_t sign = std::signbit(x) ? 0x8000000000000000ull : 0;
  return static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(p) | sign));
}

TEST_P(ErfTest, FixedRowsStepByStep) {
  for (int fl = 0; fl < 3; ++fl) {
    for (const FixedRow& r : kFixedRows) {
      if (MethodOf(code(), fl) != r.method) continue;
      std::vector<float> x;
      Rng rng(43);
      for (int i = 0; i < 3000; ++i) {
        float v = i % 2 || r.lo > 0 ? rng.Uniform(r.lo, r.hi)
                                    : std::ldexp(rng.Uniform(1.0f, 2.0f), -4 - static_cast<int>(rng.Next() % 140));
        if (!(v >= r.lo && v < r.hi)) v = r.lo;
        x.push_back(rng.Next() & 1 ? -v : v);
      }
      for (float v : {r.lo, std::nextafter(r.hi, 0.0f), FromBits(1)}) {
        if (v >= r.lo && v < r.hi) x.push_back(v), x.push_back(-v);
      }
      std::vector<float> y(x.size());
      ASSERT_EQ(kernel(fl)(x.data(), y.data(), static_cast<int>(x.size())), tulStsNoErr);
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(Bits(y[i]), Bits(FixedRowStep(x[i], r)))
            << kFlavourName[fl] << " method " << r.method << " x " << std::hexfloat << x[i];
      }
    }
  }
}

TEST_P(ErfTest, SpecialInputsAndSaturation) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    const int m = MethodOf(code(), fl);
    const float x[12] = {0.0f,  -0.0f, INFINITY, -INFINITY, FromBits(0x7FA00010u), FromBits(0xFFC00321u),
                         3.9296875f, -4.0f, 3.0000002f, 1e30f, FromBits(1), FromBits(0x80000001u)};
    float y[12];
    ASSERT_EQ(k(x, y, 12), tulStsNoErr);
    EXPECT_EQ(Bits(y[0]), 0u) << m;
    EXPECT_EQ(Bits(y[1]), 0x80000000u) << m;
    EXPECT_EQ(y[2], 1.0f) << m;
    EXPECT_EQ(y[3], -1.0f) << m;
    EXPECT_TRUE(std::isnan(y[4]) && std::isnan(y[5])) << m;
    EXPECT_EQ(Bits(y[4]) & 0x003FFFFFu, 0x00200010u) << m;  // the payload, quieted
    EXPECT_EQ(Bits(y[5]) & 0x003FFFFFu, 0x00000321u) << m;
    if (m != 3) {
      EXPECT_EQ(y[6], 1.0f) << m;
    }
    EXPECT_EQ(y[7], -1.0f) << m;
    if (m == 3) {
      EXPECT_EQ(y[8], 1.0f);  // beyond 3.0
    } else {
      EXPECT_LT(y[8], 1.0f) << m;
    }
    EXPECT_EQ(y[9], 1.0f) << m;
    // the smallest denormal: about 1.128 times itself (a denormal too)
    EXPECT_EQ(Bits(y[10]), 1u) << m;
    EXPECT_EQ(Bits(y[11]), 0x80000001u) << m;
    const float three = 3.0f;
    float y3;
    ASSERT_EQ(k(&three, &y3, 1), tulStsNoErr);
    if (m == 3) {
      EXPECT_NE(y3, 1.0f);  // the polynomial's value at 3.0 itself
    }
    const float small = 0x1p-140f;
    ASSERT_EQ(k(&small, &y3, 1), tulStsNoErr);
    EXPECT_NEAR(y3, 0x1p-140 * 1.1283791670955126, 0x1p-149) << m;
  }
}

TEST_P(ErfTest, OddBitForBit) {
  const MathInputs& in = Inputs();
  std::vector<float> pos(in.x.size()), neg(in.x.size());
  for (size_t i = 0; i < in.x.size(); ++i) pos[i] = std::fabs(in.x[i]), neg[i] = -pos[i];
  for (int fl = 0; fl < 3; ++fl) {
    std::vector<float> yp(pos.size()), yn(pos.size());
    ASSERT_EQ(kernel(fl)(pos.data(), yp.data(), static_cast<int>(pos.size())), tulStsNoErr);
    ASSERT_EQ(kernel(fl)(neg.data(), yn.data(), static_cast<int>(neg.size())), tulStsNoErr);
    for (size_t i = 0; i < pos.size(); ++i) ASSERT_EQ(Bits(yn[i]), Bits(yp[i]) ^ 0x80000000u) << fl << " " << pos[i];
  }
}

TEST_P(ErfTest, CopiesOfOneMethodAgree) {
  // methods 4 to 6 give the same results at U8, Y8 and E9; method 1 at EX and E7
  const MathInputs& in = Inputs();
  const int n = static_cast<int>(in.x.size());
  auto run = [&](UnaryFn k) {
    std::vector<float> y(n);
    EXPECT_EQ(k(in.x.data(), y.data(), n), tulStsNoErr);
    return y;
  };
  const int c = code();
  if (c == 1) {
    EXPECT_EQ(run(Slot(own_tuls_sErf_EX_ttab, MathHA)), run(kernel(MathHA)));
  } else if (c == 3 || c == 4) {
    for (int fl : {MathLA, MathHA}) EXPECT_EQ(run(Slot(own_tuls_sErf_U8_ttab, fl)), run(kernel(fl))) << fl;
    if (c == 4) {
      EXPECT_EQ(run(Slot(own_tuls_sErf_Y8_ttab, MathA11)), run(kernel(MathA11)));
    }
  }
}

TEST_P(ErfTest, ResultsDoNotDependOnPosition) {
  Rng rng(31 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-4.2f, 4.2f);
  for (int fl = 0; fl < 3; ++fl) ExpectPositionIndependent(kernel(fl), x, 0.0f);
}

TEST_P(ErfTest, ControlRegisterAfterTheCall) {
  const float x[11] = {0.1f, 1.0f, NAN, 5.0f, 0.7f, FromBits(1), -0.3f, INFINITY, 2.0f, 0.01f, -3.95f};
  for (int fl = 0; fl < 3; ++fl) ExpectRegisterKeptWithFlagsRaised(kernel(fl), x, 11, tulStsNoErr, fl);
}

// A NaN comes back quiet with its payload and its sign, in every slot, in a block and in the tail.
TEST_P(ErfTest, NaNKeepsSignAndPayload) {
  const uint32_t nans[] = {0x7F800001u, 0xFF800001u, 0x7FA00010u, 0xFFA00010u, 0xFFEFBEBFu,
                           0x7FC12345u, 0xFFC00000u, 0x7FFFFFFFu, 0xFFBFFFFFu};
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = Slot(*kErfTables[code()], fl);
    for (uint32_t nan : nans) {
      std::vector<float> x(35), y(35);
      for (int i = 0; i < 35; ++i) x[i] = 0.125f * static_cast<float>(i) - 2.0f;
      for (int i : {0, 3, 17, 34}) x[i] = FromBits(nan);
      ASSERT_EQ(k(x.data(), y.data(), 35), tulStsNoErr);
      for (int i : {0, 3, 17, 34}) {
        EXPECT_EQ(Bits(y[i]), nan | 0x00400000u)
            << kFlavourName[fl] << " method " << MethodOf(code(), fl) << std::hex << " x " << nan << std::dec
            << " at " << i;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ErfTest);

}  // namespace
}  // namespace quillon::test
