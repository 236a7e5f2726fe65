// Inverse error function at every level and in every flavour: accuracy against a long-double reference over the
// table range, the special rule (zeros, tiny inputs, +-1, magnitudes above 1, NaNs) with statuses and the hook,
// symmetry, agreement of the processor copies, position independence and the control register.
#include <cstdio>
#include <string>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kErfInvTables[6] = {&own_tuls_sErfInv_EX_ttab, &own_tuls_sErfInv_E7_ttab,
                                           &own_tuls_sErfInv_U8_ttab, &own_tuls_sErfInv_Y8_ttab,
                                           &own_tuls_sErfInv_E9_ttab, &own_tuls_sErfInv_L9_ttab};
const char* const kFlavourName[3] = {"LA", "HA", "A11"};

// erfinv(x) for 0 < |x| < 1 in long double: bisection on erf (erfc from |x| = 0.5 on, where 1 - |x| is exact).
long double ErfInvReference(float x) {
  const long double a = std::fabs(static_cast<long double>(x));
  const long double y = 1.0L - a;
  long double lo = 0, hi = 10;
  for (int i = 0; i < 200 && lo < hi; ++i) {
    const long double mid = 0.5L * (lo + hi);
    if (mid == lo || mid == hi) break;
    const bool below = a < 0.5L ? erfl(mid) < a : erfcl(mid) > y;
    (below ? lo : hi) = mid;
  }
  const long double w = 0.5L * (lo + hi);
  return x < 0 ? -w : w;
}

class ErfInvTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(int flavour) const {
    return flavour == MathHA ? tulsErfInv_32f_A24 : Slot(*kErfInvTables[code()], flavour);
  }
};

const MathInputs& Inputs() {
  static const MathInputs in = [] {
    MathInputs r;
    Rng rng(17);
    const int n = LightSweep() ? 2048 : 65536;
    for (int i = 0; i < n; ++i) {
      float v;
      switch (i % 3) {
        case 0:  // uniform in x
          v = rng.Uniform(0.0f, 1.0f);
          break;
        case 1:  // every octave of y = 1 - |x|, down to 2^-24
          v = 1.0f - std::ldexp(rng.Uniform(1.0f, 2.0f), -1 - static_cast<int>(rng.Next() % 24));
          break;
        default:  // small x, down to 2^-24
          v = std::ldexp(rng.Uniform(1.0f, 2.0f), -24 + static_cast<int>(rng.Next() % 24));
      }
      if (!(v > 0x1p-24f && v < 1.0f)) v = 0.25f;
      r.x.push_back(rng.Next() & 1 ? -v : v);
    }
    for (float v : {0x1.000002p-24f, 0.0625f, 0.5f, 0.99999994f, 0.9999999f, 0.75f, 0.9375f, 0.93749994f})
      r.x.push_back(v), r.x.push_back(-v);
    for (float v : r.x) r.exact.push_back(static_cast<double>(ErfInvReference(v)));
    return r;
  }();
  return in;
}

TEST_P(ErfInvTest, AccuracyAgainstLongDouble) {
  const MathInputs& in = Inputs();
  for (int fl = 0; fl < 3; ++fl) {
    const Accuracy acc = Measure(kernel(fl), in.x, in.exact);
    std::printf("erfinv %s %s: %.3f ulp at %.9g\n", LevelCodeName(level()), kFlavourName[fl], acc.ulps, acc.ulpsAt);
    const double bound = fl == MathHA ? 1.0 : fl == MathLA ? 4.0 : 2048.0;
    EXPECT_LE(acc.ulps, bound) << kFlavourName[fl] << " at " << acc.ulpsAt;
  }
}

TEST_P(ErfInvTest, TelltaleValuesAndSymmetry) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    const float x[6] = {0.5f, -0.5f, 0.99999994f, -0.99999994f, 0x1p-24f, -0x1p-24f};
    float y[6];
    ASSERT_EQ(k(x, y, 6), tulStsNoErr);
    const double tol = fl == MathHA ? 0 : fl == MathLA ? 3 : 2048;
    EXPECT_LE(UlpError(y[0], 0.4769362762044699), std::max(tol, 0.5)) << fl;
    if (fl == MathHA) {
      EXPECT_EQ(y[0], 0.476936281f);
    }
    EXPECT_NEAR(y[2], 3.8325, 0.0005) << fl;  // the last row
    // |x| = 2^-24 takes the table path: close to x sqrt(pi)/2, not the tiny rule's value necessarily
    EXPECT_NEAR(y[4], 0x1p-24 * 0.886226925, 0x1p-24 * 0.886226925 * (fl == MathA11 ? 1e-3 : 1e-6)) << fl;
    for (int i = 0; i < 6; i += 2) EXPECT_EQ(Bits(y[i + 1]), Bits(y[i]) ^ 0x80000000u) << fl << " " << x[i];
    // odd bit for bit over a sample
    const MathInputs& in = Inputs();
    std::vector<float> pos(in.x.size()), neg(in.x.size()), yp(in.x.size()), yn(in.x.size());
    for (size_t i = 0; i < in.x.size(); ++i) pos[i] = std::fabs(in.x[i]), neg[i] = -pos[i];
    ASSERT_EQ(k(pos.data(), yp.data(), static_cast<int>(pos.size())), tulStsNoErr);
    ASSERT_EQ(k(neg.data(), yn.data(), static_cast<int>(neg.size())), tulStsNoErr);
    for (size_t i = 0; i < pos.size(); ++i) ASSERT_EQ(Bits(yn[i]), Bits(yp[i]) ^ 0x80000000u) << pos[i];
  }
}

// The rows that are fixed values rather than fits (the first rows of each table, where |x| is small, and the last,
// reached by |x| = 0.99999994 only), as decimals, and each flavour's evaluation of them step by step: LA Horner's
// rule in t, A11 the line, HA the quintic in T = t + d s with the split last products (fused at L9, unsplit).
struct FixedRow {
  int flavour, row;
  float c[8];
};
const FixedRow kFixedRows[] = {
    {MathLA, 0, {0.886453629f, -0.00725821685f, 0.058222048f, -0.00200254866f}},
    {MathLA, 1, {0.888275981f, -0.0219633728f, 0.0597444884f, -0.00616990216f}},
    {MathLA, 191, {3.82483602f, -0.11920058f, 0.0544385351f, -0.033703573f}},
    {MathHA, 0, {-5.51076607e-09f, 1.14865895e-06f, 0.0581905656f, -0.00199967995f, 0.00805986859f, -0.000511604885f,
                 0.886453629f, -0.0072593689f}},
    {MathHA, 191, {-8.42255403e-08f, 9.47524256e-07f, 0.0543464459f, -0.0336015783f, 0.0235751159f, -0.0176523477f,
                   3.82483625f, -0.11920166f}},
    {MathA11, 0, {0.886311948f, -0.00362704508f}},
    {MathA11, 383, {3.82864356f, -0.122733742f}},
};

float Hi12(float v) { return FromBits(Bits(v) & 0xFFFFF000u); }

// erfinv(x) by one flavour from the row's values c, for x in the table range; `fused` the L9 forms.
float FixedRowStep(int flavour, float x, const float* c, bool fused) {
  const float ax = std::fabs(x);
  const float y = 1.0f - ax;
  const uint32_t yb = Bits(y);
  if (flavour == MathA11) {
    const float t = FromBits(0x3F800000u | (yb & 0x0007FFFFu)) - 1.03125f;
    return x * (fused ? std::fma(c[1], t, c[0]) : c[1] * t + c[0]);
  }
  const float t = FromBits(0x3F800000u | (yb & 0x000FFFFFu)) - 1.0625f;
  if (flavour == MathLA) {
    const float p = fused ? std::fma(std::fma(std::fma(c[3], t, c[2]), t, c[1]), t, c[0])
                          : ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    return x * p;
  }
  const float s = FromBits(0x7F000000u - (yb & 0x3F800000u));
  const float d = (1.0f - y) - ax;
  if (fused) {
    const float T = std::fma(d, s, t);
    float p = c[5];
    for (int q = 4; q >= 0; --q) p = std::fma(p, T, c[q]);
    const float H = std::fma(c[7], T, c[6]);
    const float E = std::fma(c[7], T, c[6] - H);
    const float L = E + p;
    return std::fma(H, x, L * x);
  }
  const float T = t + d * s;
  const float p = c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * (c[4] + T * c[5]))));
  const float th = Hi12(t);
  const float Tl = T - th;
  const float pp = p + c[7] * Tl;
  const float S = (pp + c[7] * th) + c[6];
  const float Sh = Hi12(S);
  const float Sl = ((c[6] - Sh) + c[7] * th) + pp;
  const float xh = Hi12(x);
  const float xl = x - xh;
  return xh * Sh + (Sh * xl + x * Sl);
}

TEST_P(ErfInvTest, FixedRowsStepByStep) {
  for (const FixedRow& r : kFixedRows) {
    // the row of y = 1 - |x| (rounded): eight rows per octave below 1, sixteen for A11
    auto rowOf = [&](float v) {
      const uint32_t yb = Bits(1.0f - std::fabs(v));
      return r.flavour == MathA11 ? 2031 - static_cast<int>(yb >> 19) : 1015 - static_cast<int>(yb >> 20);
    };
    const int per = r.flavour == MathA11 ? 16 : 8;
    const double yLo = std::ldexp(1.0 + double(per - 1 - r.row % per) / per, -1 - r.row / per);
    const float hi = static_cast<float>(1.0 - yLo);  // the largest |x| of the row
    std::vector<float> x;
    Rng rng(101 + r.row);
    for (int i = 0; i < 4000; ++i) {
      const float v = i % 2 ? rng.Uniform(0.0f, hi)
                            : std::ldexp(rng.Uniform(1.0f, 2.0f), -1 - static_cast<int>(rng.Next() % 24));
      if (v > 0x1p-24f && v < 1.0f && rowOf(v) == r.row) x.push_back(rng.Next() & 1 ? -v : v);
    }
    for (float v : {hi, std::nextafter(hi, 0.0f), 0x1.000002p-24f, 0.99999994f}) {
      if (rowOf(v) == r.row) x.push_back(v), x.push_back(-v);
    }
    ASSERT_GE(x.size(), 2u) << r.row;
    std::vector<float> y(x.size());
    ASSERT_EQ(kernel(r.flavour)(x.data(), y.data(), static_cast<int>(x.size())), tulStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) {
      const float want = FixedRowStep(r.flavour, x[i], r.c, code() == 5);
      ASSERT_EQ(Bits(y[i]), Bits(want)) << kFlavourName[r.flavour] << " row " << r.row << " x " << std::hexfloat
                                        << x[i];
    }
  }
}

TEST_P(ErfInvTest, SpecialInputs) {
  struct Case {
    float x;
    uint32_t bits;  // of the result
    int status;
  };
  const float tiny = FromBits(0x00000001u), small = 0x1.fffffep-25f;
  const Case cases[] = {
      {0.0f, 0x00000000u, 0},
      {-0.0f, 0x80000000u, 0},
      {tiny, Bits(static_cast<float>(static_cast<double>(tiny) * 0.88622692545275805)), 0},
      {-small, Bits(static_cast<float>(static_cast<double>(-small) * 0.88622692545275805)), 0},
      {1.0f, 0x7F800000u, 18},
      {-1.0f, 0xFF800000u, 18},
      {1.5f, 0xFFC00000u, 19},
      {-2.0f, 0xFFC00000u, 19},
      {INFINITY, 0xFFC00000u, 19},
      {-INFINITY, 0xFFC00000u, 19},
      {FromBits(0x7F800001u), 0x7FC00001u, 0},
      {FromBits(0xFFC01234u), 0xFFC01234u, 0},
  };
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn k = kernel(fl);
    for (const Case& c : cases) {
      for (int at : {0, 5, 21}) {  // head, main step, tail
        std::vector<float> x(23, 0.3f), y(23);
        x[at] = c.x;
        HookRecorder rec;
        ASSERT_EQ(k(x.data(), y.data(), 23), c.status) << fl << " " << c.x;
        EXPECT_EQ(Bits(y[at]), c.bits) << fl << " " << c.x << " at " << at;
        ASSERT_EQ(HookRecorder::calls().size(), c.status ? 1u : 0u);
        if (c.status) {
          const HookCall& h = HookRecorder::calls()[0];
          EXPECT_EQ(h.index, at);
          EXPECT_EQ(h.status, c.status);
          EXPECT_EQ(h.src1, x.data());
          EXPECT_EQ(h.dst2, y.data());
          EXPECT_EQ(std::string(h.tag), "");
          EXPECT_EQ(Bits(h.elementAtCall), c.bits);
        }
        EXPECT_EQ(Bits(y[at == 0 ? 1 : 0]), Bits(y[2])) << "neighbours keep their values";
      }
    }
    // the highest-index special element decides; the hook's value stays
    float x[2] = {2.0f, 1.0f}, y[2];
    HookRecorder rec(7.0f);
    EXPECT_EQ(k(x, y, 2), tulStsSingularity);
    EXPECT_EQ(y[0], 7.0f);
    EXPECT_EQ(y[1], 7.0f);
    std::swap(x[0], x[1]);
    EXPECT_EQ(k(x, y, 2), tulStsDomain);
    EXPECT_EQ(HookRecorder::calls().size(), 4u);
  }
}

TEST_P(ErfInvTest, ProcessorCopiesAgree) {
  // EX, E7 and E9 give identical results within a flavour; U8 and Y8 hold the E7 kernels; L9 differs in the
  // last bits at most
  const MathInputs& in = Inputs();
  for (int fl = 0; fl < 3; ++fl) {
    std::vector<float> ref(in.x.size()), y(in.x.size());
    ASSERT_EQ(Slot(own_tuls_sErfInv_EX_ttab, fl)(in.x.data(), ref.data(), static_cast<int>(in.x.size())), 0);
    ASSERT_EQ(kernel(fl)(in.x.data(), y.data(), static_cast<int>(in.x.size())), 0);
    for (size_t i = 0; i < in.x.size(); ++i) {
      if (code() < 5) {
        ASSERT_EQ(Bits(y[i]), Bits(ref[i])) << kFlavourName[fl] << " " << in.x[i];
      } else {
        ASSERT_LE(std::abs(static_cast<int64_t>(Bits(y[i])) - Bits(ref[i])), 4) << in.x[i];
      }
    }
  }
}

TEST_P(ErfInvTest, ResultsDoNotDependOnPosition) {
  Rng rng(23 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-0.999f, 0.999f);
  for (int fl = 0; fl < 3; ++fl) ExpectPositionIndependent(kernel(fl), x, 0.0f);
}

TEST_P(ErfInvTest, ControlRegisterAfterTheCall) {
  const float x[9] = {0.1f, 1.0f, 0.5f, 2.0f, 0.7f, FromBits(1), -0.3f, 0.9f, NAN};
  // 2 at index 3 is the last special element with a status
  for (int fl = 0; fl < 3; ++fl) ExpectRegisterKeptWithFlagsRaised(kernel(fl), x, 9, tulStsDomain, fl);
}

QUILLON_AT_EVERY_LEVEL(ErfInvTest);

}  // namespace
}  // namespace quillon::test
