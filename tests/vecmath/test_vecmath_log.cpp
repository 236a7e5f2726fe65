// The natural and decimal logarithms at every level and in every flavour: bit results, special values and
// statuses, the caller's denormals-are-zero mode, hook calls, block and alignment independence, accuracy against
// MPFR.
#include <cfloat>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

struct LogFunction {
  const char* name;
  UnaryFn exported;
  MathKernelTable* tables[6];
  int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  uint32_t blockLoopDomainNaN;  // the NaN of a negative element in the mx and m7 high-accuracy kernels
  bool blockLoopIgnoresDaz;     // those kernels normalise denormals with integer operations
};

const LogFunction kLn = {"ln",
                         tulsLn_32f_A24,
                         {&own_tuls_sLn_EX_ttab, &own_tuls_sLn_E7_ttab, &own_tuls_sLn_U8_ttab, &own_tuls_sLn_Y8_ttab,
                          &own_tuls_sLn_E9_ttab, &own_tuls_sLn_L9_ttab},
                         mpfr_log,
                         0x7FFC0000,
                         true};
const LogFunction kLog10 = {"log10",
                            tulsLog10_32f_A24,
                            {&own_tuls_sLog10_EX_ttab, &own_tuls_sLog10_E7_ttab, &own_tuls_sLog10_U8_ttab,
                             &own_tuls_sLog10_Y8_ttab, &own_tuls_sLog10_E9_ttab, &own_tuls_sLog10_L9_ttab},
                            mpfr_log10,
                            0xFFC00000,
                            false};
const LogFunction* const kBoth[2] = {&kLn, &kLog10};

class LogTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  // the masked-loop kernels: every flavour from u8 on
  bool masked() const { return level() >= 2; }
  UnaryFn kernel(const LogFunction& f, int flavour) const { return Slot(*f.tables[code()], flavour); }
};

// A result that depends on the kernel: {flavour (-1 every flavour), first level, last level, input, result}.
struct BitCase {
  int flavour, fromLevel, toLevel;
  uint32_t x, y;
};

void ExpectBits(UnaryFn k, uint32_t x, uint32_t y, const char* what) {
  float out = -1.0f;
  const float in = FromBits(x);
  EXPECT_EQ(k(&in, &out, 1), tulStsNoErr) << what << std::hex << " x " << x;
  EXPECT_EQ(Bits(out), y) << what << std::hex << " x " << x;
}

TEST_P(LogTest, NaturalLogarithmBits) {
  const BitCase cases[] = {
      // every kernel at every level
      {-1, 0, 6, 0x3F800000, 0x00000000},
      {-1, 0, 6, 0x40000000, 0x3F317218},
      {-1, 0, 6, 0x7F7FFFFF, 0x42B17218},
      {-1, 0, 6, 0x00800000, 0xC2AEAC50},
      {MathHA, 0, 6, 0x3F000000, 0xBF317218},
      {MathHA, 0, 6, 0x41200000, 0x40135D8E},
      {MathHA, 0, 6, 0x3F7FFFFF, 0xB3800000},
      {MathHA, 0, 6, 0x3F800001, 0x33FFFFFF},
      {MathHA, 0, 6, 0x00000001, 0xC2CE8ED0},
      {MathHA, 0, 1, 0x007FFFFF, 0xC2AEAC50},
      // the reduction boundary of the masked kernels (l9 fuses)
      {MathHA, 2, 5, 0x3FAAAAAA, 0x3E934B0E},
      {MathHA, 6, 6, 0x3FAAAAAA, 0x3E934B0F},
      {MathHA, 2, 6, 0x3FAAAAAB, 0x3E934B12},
      {MathHA, 2, 5, 0x3F2AAAAA, 0xBECF9922},
      {MathHA, 6, 6, 0x3F2AAAAA, 0xBECF9921},
      // the E7 table's own low-accuracy and 11-bit kernels
      {MathLA, 1, 1, 0x41200000, 0x40135D8E},
      {MathLA, 1, 1, 0x3F7FFFFF, 0xB3800000},
      {MathLA, 1, 1, 0x3F800001, 0x33FFFFFF},
      {MathLA, 1, 1, 0x00000001, 0xC2CE8ED0},
      {MathLA, 1, 1, 0x007FFFFF, 0xC2AEAC50},
      {MathA11, 1, 1, 0x41200000, 0x40135D9E},
      {MathA11, 1, 1, 0x3F7FFFFF, 0xB37FFD83},
      {MathA11, 1, 1, 0x3F800001, 0x33FFFD82},
      {MathA11, 1, 1, 0x3FB504F2, 0x3EB17329},
      {MathA11, 1, 1, 0x3FB504F3, 0x3EB17305},
      {MathA11, 1, 1, 0x00000001, 0xC2CE8ED0},
      // the masked low-accuracy and 11-bit kernels
      {MathLA, 2, 6, 0x41200000, 0x40135D8E},
      {MathLA, 2, 6, 0x3FAAAAAA, 0x3E934B0D},
      {MathLA, 2, 6, 0x3FAAAAAB, 0x3E934B14},
      {MathLA, 2, 6, 0x3F2AAAAB, 0xBECF991C},
      {MathA11, 2, 6, 0x41200000, 0x40135EC2},
      {MathA11, 2, 6, 0x3FAAAAAA, 0x3E93385B},
      {MathA11, 2, 6, 0x3FAAAAAB, 0x3E93656E},
      {MathA11, 2, 6, 0x3F2AAAAB, 0xBECF7EC2},
  };
  for (const BitCase& c : cases) {
    if (level() < c.fromLevel || level() > c.toLevel) continue;
    for (int f = 0; f < 3; ++f) {
      if (c.flavour >= 0 && f != c.flavour) continue;
      ExpectBits(f == MathHA ? kLn.exported : kernel(kLn, f), c.x, c.y, f == 0 ? "LA" : f == 1 ? "HA" : "A11");
    }
  }
}

// Special inputs: {input, result at mx and m7 (HA), result elsewhere, status}.
struct SpecialCase {
  uint32_t x, blockLoop, masked;
  int status;
};

TEST_P(LogTest, SpecialValues) {
  for (const LogFunction* fn : kBoth) {
    const uint32_t nan = fn->blockLoopDomainNaN;
    const SpecialCase cases[] = {
        {0x00000000, 0xFF800000, 0xFF800000, 18}, {0x80000000, 0xFF800000, 0xFF800000, 18},
        {0xBF800000, nan, 0xFFC00000, 19},        {0x80000001, nan, 0xFFC00000, 19},
        {0xFF800000, nan, 0xFFC00000, 19},        {0x7F800000, 0x7F800000, 0x7F800000, 0},
        {0x7FA00000, 0x7FA00000, 0x7FE00000, 0},  {0xFFA00001, 0xFFA00001, 0xFFE00001, 0},
        {0xFFC12345, 0xFFC12345, 0xFFC12345, 0},  {0x3F800000, 0x00000000, 0x00000000, 0},
    };
    for (const SpecialCase& c : cases) {
      int s;
      const float y = One(fn->exported, FromBits(c.x), &s);
      EXPECT_EQ(Bits(y), masked() ? c.masked : c.blockLoop) << fn->name << std::hex << " x " << c.x;
      EXPECT_EQ(s, c.status) << fn->name << std::hex << " x " << c.x;
      // the E7 low-accuracy and 11-bit kernels: the default NaN, quieted NaNs
      if (level() == 1 || masked()) {
        for (int f : {MathLA, MathA11}) {
          const float z = One(kernel(*fn, f), FromBits(c.x), &s);
          EXPECT_EQ(Bits(z), c.masked) << fn->name << std::hex << " x " << c.x;
          EXPECT_EQ(s, c.status);
        }
      }
    }
    // the last element that carries a status decides
    float y[2];
    const float a[2] = {-1.0f, 0.0f}, b[2] = {0.0f, -1.0f};
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(kernel(*fn, f)(a, y, 2), tulStsSingularity) << fn->name;
      EXPECT_EQ(y[1], -INFINITY);
      EXPECT_TRUE(std::isnan(y[0]));
      EXPECT_EQ(kernel(*fn, f)(b, y, 2), tulStsDomain) << fn->name;
      EXPECT_TRUE(std::isnan(y[1]));
      EXPECT_EQ(y[0], -INFINITY);
    }
  }
}

TEST_P(LogTest, UnderDenormalsAreZero) {
  const float x[3] = {FromBits(0x00000010), 2.0f, FromBits(0x00400000)};
  for (const LogFunction* fn : kBoth) {
   for (int f = 0; f < 3; ++f) {
    const UnaryFn k = f == MathHA ? fn->exported : kernel(*fn, f);
    float plain[3], daz[3];
    ASSERT_EQ(k(x, plain, 3), tulStsNoErr);
    int s;
    {
      HookRecorder rec;
      ScopedMxcsr scoped(0x1F80 | 0x40);
      s = k(x, daz, 3);
      EXPECT_EQ(HookRecorder::calls().size(), masked() ? 2u : 0u);
    }
    if (fn->blockLoopIgnoresDaz && (level() == 0 || (level() == 1 && f == MathHA))) {
      // the table kernels normalise denormals with integer operations: the mode changes nothing
      EXPECT_EQ(s, tulStsNoErr);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(daz[i]), Bits(plain[i])) << f;
    } else {
      // a denormal read as zero: -inf and 18, with or without a hook call (block-loop kernels included)
      EXPECT_EQ(s, tulStsSingularity) << fn->name << f;
      EXPECT_EQ(daz[0], -INFINITY) << fn->name << f;
      EXPECT_EQ(daz[2], -INFINITY) << fn->name << f;
      EXPECT_EQ(Bits(daz[1]), Bits(plain[1]));
    }
   }
  }
}

TEST_P(LogTest, DenormalAmongOtherSpecialLanesOfABlock) {
  // one block of 32 holding +inf, -inf and a NaN, a zero or a negative number at 40 and a denormal at 45: the
  // denormal's class follows the mode (at -inf and 18 when read as zero), and the status is that of the last element
  // that carries one
  struct Case {
    float at40;
    uint32_t denormal;
    int plainStatus, dazStatus;
  };
  const Case cases[] = {{0.0f, 0x80000010u, tulStsDomain, tulStsSingularity},
                        {-1.0f, 0x00000010u, tulStsDomain, tulStsSingularity},
                        {0.0f, 0x00000010u, tulStsSingularity, tulStsSingularity},
                        {-1.0f, 0x807FFFFFu, tulStsDomain, tulStsSingularity}};
  alignas(128) float x[96];
  float y[96];
  for (const LogFunction* fn : kBoth) {
    for (int f = 0; f < 3; ++f) {
      const UnaryFn k = f == MathHA ? fn->exported : kernel(*fn, f);
      const bool ignoresDaz = fn->blockLoopIgnoresDaz && (level() == 0 || (level() == 1 && f == MathHA));
      for (const Case& c : cases) {
        for (int i = 0; i < 96; ++i) x[i] = 0.75f + 0.01f * static_cast<float>(i);
        x[33] = INFINITY;
        x[34] = -INFINITY;
        x[40] = c.at40;
        x[45] = FromBits(c.denormal);
        x[50] = NAN;
        for (const bool daz : {false, true}) {
          int s;
          {
            ScopedMxcsr scoped(daz ? 0x1FC0 : 0x1F80);
            s = k(x, y, 96);
          }
          // the block-loop kernels tell a negative element by its sign bit before any denormal is read
          const bool asZero = daz && !ignoresDaz && (masked() || !(c.denormal >> 31));
          const char* mode = daz ? " daz" : " plain";
          EXPECT_EQ(s, asZero ? c.dazStatus : c.plainStatus) << fn->name << f << mode << std::hex << " " << c.denormal;
          const double d = static_cast<double>(x[45]);
          if (asZero) {
            EXPECT_EQ(y[45], -INFINITY) << fn->name << f << mode;
          } else if (d < 0) {
            EXPECT_TRUE(std::isnan(y[45])) << fn->name << f << mode;
          } else {
            const double want = fn == &kLn ? std::log(d) : std::log10(d);
            EXPECT_NEAR(y[45], want, 1e-3 * std::fabs(want)) << fn->name << f << mode;
          }
          EXPECT_EQ(y[33], INFINITY) << fn->name << f << mode;
          EXPECT_TRUE(std::isnan(y[34]) && std::isnan(y[50])) << fn->name << f << mode;
          if (c.at40 == 0.0f) {
            EXPECT_EQ(y[40], -INFINITY) << fn->name << f << mode;
          } else {
            EXPECT_TRUE(std::isnan(y[40])) << fn->name << f << mode;
          }
          for (int i : {32, 44, 46, 63, 64}) {
            const double want = fn == &kLn ? std::log(static_cast<double>(x[i])) : std::log10(static_cast<double>(x[i]));
            EXPECT_NEAR(y[i], want, 2e-3 * std::fabs(want) + 1e-6) << fn->name << f << mode << " " << i;
          }
        }
      }
    }
  }
}

// Blocks of 32 whose special elements are all negative numbers (one, several, every lane) and blocks where they sit
// beside a zero, an infinity or a NaN, in every flavour and in three modes: each negative element gives the
// kernel's domain NaN (as a call of that element alone gives it), a zero -inf, +inf itself, a NaN a NaN; the
// ordinary elements keep what they give alone and stay within the flavour's bound of MPFR; the status is that of
// the last element that carries one.
TEST_P(LogTest, NegativeElementsAloneAndAmidOtherClasses) {
  struct Put {
    int index;
    float value;
  };
  const std::vector<Put> scenarios[] = {
      {{0, -1.5f}, {7, -1e-30f}, {8, -FLT_MAX}, {31, -3.0f}},                       // one block, negatives only
      {{40, -2.0f}, {70, 0.0f}, {75, INFINITY}, {90, -0.5f}},                       // beside a zero and +inf
      {{100, -1.0f}, {101, NAN}, {127, -7.0f}, {131, -9.0f}},                       // a NaN; the last in the tail
      {{3, -4.0f}, {50, -0.0f}, {97, -INFINITY}, {120, -1e20f}, {125, INFINITY}},  // the last a negative
  };
  constexpr int kLen = 133;
  alignas(128) float x[kLen], y[kLen];
  for (const LogFunction* fn : kBoth) {
    for (int f = 0; f < 3; ++f) {
      const UnaryFn k = kernel(*fn, f);
      int s;
      const uint32_t domainNaN = Bits(One(k, -1.0f, &s));
      for (int sc = 0; sc < 5; ++sc) {
        for (int i = 0; i < kLen; ++i) x[i] = 1.7f + 0.173f * static_cast<float>(i);
        if (sc < 4) {
          for (const Put& p : scenarios[sc]) x[p.index] = p.value;
        } else {
          for (int i = 32; i < 64; ++i) x[i] = -0.25f * static_cast<float>(i);  // a block of negatives only
        }
        int expected = tulStsNoErr;
        for (int i = 0; i < kLen; ++i) {
          if (x[i] == 0.0f) expected = tulStsSingularity;
          else if (x[i] < 0.0f) expected = tulStsDomain;
        }
        for (const uint32_t mode : {0x1F80u, 0x9FC0u, 0x3F80u}) {
          {
            ScopedMxcsr scoped(mode);
            s = k(x, y, kLen);
          }
          SCOPED_TRACE(testing::Message() << fn->name << " flavour " << f << " scenario " << sc << std::hex
                                          << " mode " << mode);
          EXPECT_EQ(s, expected);
          for (int i = 0; i < kLen; ++i) {
            if (x[i] == 0.0f) {
              EXPECT_EQ(y[i], -INFINITY) << i;
            } else if (x[i] < 0.0f) {
              EXPECT_EQ(Bits(y[i]), domainNaN) << i;
            } else if (std::isnan(x[i])) {
              EXPECT_TRUE(std::isnan(y[i])) << i;
            } else if (std::isinf(x[i])) {
              EXPECT_EQ(y[i], INFINITY) << i;
            } else if (mode == 0x1F80u) {
              float one;
              ASSERT_EQ(k(&x[i], &one, 1), tulStsNoErr);
              EXPECT_EQ(Bits(y[i]), Bits(one)) << i;
              const double exact = Reference(x[i], fn->reference);
              if (f == MathA11) {
                EXPECT_LE(RelError(y[i], exact), 2e-3) << i;
              } else {
                EXPECT_LE(UlpError(y[i], exact), f == MathHA ? 1.0 : 4.0) << i;
              }
            }
          }
        }
      }
    }
  }
}

TEST_P(LogTest, HookCallsOfTheMaskedKernels) {
  // specials in the peel, a main block and the tail: zero and negatives are reported, NaN and +inf are not
  alignas(64) float buf[80];
  for (float& v : buf) v = 1.5f;
  float* x = buf + 1;  // 4 bytes past a 16- and 32-byte boundary: a peel of 3 or 7
  const int len = 70;
  x[1] = -1.0f;
  x[2] = NAN;
  x[20] = 0.0f;
  x[21] = INFINITY;
  x[68] = -INFINITY;
  for (int g = 0; g < 6; ++g) {
    const LogFunction& fn = *kBoth[g / 3];
    const int f = g % 3;
    HookRecorder rec(7.0f);
    float y[70];
    const UnaryFn k = f == MathHA ? fn.exported : kernel(fn, f);
    EXPECT_EQ(k(x, y, len), tulStsDomain);
    const auto& calls = HookRecorder::calls();
    if (!masked()) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 3u) << f;
    const int idx[3] = {1, 20, 68}, st[3] = {19, 18, 19};
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(calls[c].index, idx[c]);
      EXPECT_EQ(calls[c].status, st[c]);
      EXPECT_EQ(Bits(calls[c].elementAtCall), st[c] == 18 ? 0xFF800000u : 0xFFC00000u);
      EXPECT_EQ(y[idx[c]], 7.0f);  // what the hook left
    }
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_EQ(y[21], INFINITY);
  }
}

TEST_P(LogTest, ResultsDoNotDependOnPosition) {
  Rng rng(11 + level());
  std::vector<float> x(70);
  for (float& v : x) v = std::ldexp(rng.Uniform(1.0f, 2.0f), static_cast<int>(rng.Next() % 200) - 100);
  for (const LogFunction* fn : kBoth) {
    // a special element without status: +infinity
    for (int f = 0; f < 3; ++f) ExpectPositionIndependent(kernel(*fn, f), x, INFINITY);
    // a zero in front: the element path for the first elements gives the vector results
    for (int f = 0; f < 3; ++f) {
      std::vector<float> y(13), one(13);
      std::vector<float> z(x.begin(), x.begin() + 13);
      z[0] = 0.0f;
      EXPECT_EQ(kernel(*fn, f)(z.data(), y.data(), 13), tulStsSingularity);
      for (int i = 1; i < 13; ++i) {
        ASSERT_EQ(kernel(*fn, f)(&z[i], &one[i], 1), tulStsNoErr);
        EXPECT_EQ(Bits(y[i]), Bits(one[i])) << fn->name << " " << f << " " << i;
      }
    }
  }
}

MathInputs MakeInputs(const LogFunction& f) {
  MathInputs r;
  Rng rng(99);
  const int n = LightSweep() ? 3000 : 30000;
  for (int i = 0; i < n; ++i) r.x.push_back(FromBits(0x00800000u + rng.Next() % (0x7F7FFFFFu - 0x00800000u)));
  for (int i = 0; i < n / 4; ++i) r.x.push_back(rng.Uniform(0.5f, 2.0f));
  for (int i = 0; i < n / 8; ++i) r.x.push_back(1.0f + rng.Uniform(-1e-3f, 1e-3f));
  for (int i = 0; i < n / 16; ++i) r.x.push_back(FromBits(1 + rng.Next() % 0x007FFFFFu));
  for (uint32_t b : {0x3F7FFFFFu, 0x3F800001u, 0x3FAAAAAAu, 0x3FAAAAABu, 0x3F2AAAAAu, 0x3FB504F3u, 0x7F7FFFFFu})
    r.x.push_back(FromBits(b));
  for (float v : r.x) r.exact.push_back(Reference(v, f.reference));
  return r;
}

const MathInputs& Inputs(const LogFunction& f) {
  if (&f == &kLn) {
    static const MathInputs ln = MakeInputs(kLn);
    return ln;
  }
  static const MathInputs log10 = MakeInputs(kLog10);
  return log10;
}

// `a11Bound`: the kernels' formulas hold 11 bits (2^-11 relative) except where a degree-4 polynomial reaches the
// ends of its range (the masked natural-logarithm kernels: 7e-4 measured at 4/3).
void CheckAccuracy(const LogFunction& f, int level, UnaryFn la, UnaryFn ha, UnaryFn a11, double a11Bound) {
  const MathInputs& in = Inputs(f);
  const Accuracy l = Measure(la, in.x, in.exact);
  const Accuracy h = Measure(ha, in.x, in.exact);
  const Accuracy a = Measure(a11, in.x, in.exact);
  std::printf("%s %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", f.name, LevelCodeName(level), h.ulps, l.ulps, a.rel);
  EXPECT_LE(h.ulps, 1.0) << f.name << " HA at " << h.ulpsAt;
  EXPECT_LE(l.ulps, 4.0) << f.name << " LA at " << l.ulpsAt;
  EXPECT_LE(a.rel, a11Bound) << f.name << " A11 at " << a.relAt;
}

TEST_P(LogTest, NaturalLogarithmAccuracyAgainstMpfr) {
  CheckAccuracy(kLn, level(), kernel(kLn, MathLA), kLn.exported, kernel(kLn, MathA11), masked() ? 7.2e-4 : 0x1p-11);
}

TEST_P(LogTest, DecimalLogarithmAccuracyAgainstMpfr) {
  CheckAccuracy(kLog10, level(), kernel(kLog10, MathLA), kLog10.exported, kernel(kLog10, MathA11), 0x1p-11);
}

TEST_P(LogTest, DecimalLogarithmBits) {
  // exact results where the kernel's formula is exact; `ulps` 1 for the masked high-accuracy kernels, whose index
  // comes from the processor's approximate reciprocal
  const BitCase cases[] = {
      {-1, 0, 6, 0x40000000, 0x3E9A209B},
      {MathHA, 0, 6, 0x3DCCCCCD, 0xBF800000},
      {MathHA, 0, 6, 0x3F7FFFFF, 0xB2DE5BD9},
      {MathHA, 0, 6, 0x3F800001, 0x335E5BD8},
      {MathHA, 0, 6, 0x00800000, 0xC217B818},
      {MathHA, 0, 6, 0x7F7FFFFF, 0x421A209B},
      {MathHA, 0, 6, 0x00000001, 0xC23369F4},
      {MathHA, 0, 6, 0x007FFFFF, 0xC217B818},
      {MathHA, 0, 1, 0x3FBF8000, 0x3E332867},
      {MathHA, 0, 1, 0x3FBF7FFF, 0x3E332865},
      {MathLA, 1, 1, 0x00800000, 0xC217B818},
      {MathLA, 1, 1, 0x7F7FFFFF, 0x421A209B},
      {MathA11, 1, 1, 0x41200000, 0x3F80000E},  // 1.0000016689300537
      {MathLA, 2, 6, 0x3FAAAAAA, 0x3DFFDFDF},
      {MathLA, 2, 6, 0x3FAAAAAB, 0x3DFFDFE4},
      {MathA11, 2, 6, 0x41200000, 0x3F7FFFA7},
      {MathA11, 2, 6, 0x7F7FFFFF, 0x421A209B},
  };
  for (const BitCase& c : cases) {
    if (level() < c.fromLevel || level() > c.toLevel) continue;
    for (int f = 0; f < 3; ++f) {
      if (c.flavour >= 0 && f != c.flavour) continue;
      const UnaryFn k = f == MathHA ? kLog10.exported : kernel(kLog10, f);
      if (f == MathHA && masked()) {
        float y;
        const float x = FromBits(c.x);
        ASSERT_EQ(k(&x, &y, 1), tulStsNoErr);
        EXPECT_LE(std::abs(static_cast<int64_t>(Bits(y)) - static_cast<int64_t>(c.y)), 1) << std::hex << c.x;
      } else {
        ExpectBits(k, c.x, c.y, f == 0 ? "LA" : f == 1 ? "HA" : "A11");
      }
    }
  }
  // 10^k gives exactly k in the high- and low-accuracy kernels
  for (int f : {MathLA, MathHA}) {
    float p = 1.0f;
    for (int k = 0; k <= 10; ++k, p *= 10.0f) {
      int s;
      EXPECT_EQ(One(f == MathHA ? kLog10.exported : kernel(kLog10, f), p, &s), static_cast<float>(k)) << f;
    }
  }
}

// Every positive float (QUILLON_VECMATH_FULL_SWEEP=1 only): the high-accuracy results within 1 ulp.
TEST_P(LogTest, ExhaustiveHighAccuracy) {
  if (!FullSweep()) GTEST_SKIP() << "set QUILLON_VECMATH_FULL_SWEEP=1";
  for (const LogFunction* fn : kBoth) {
    const double worst = ExhaustiveMaxUlp(fn->exported, fn->reference, [](float x) { return x > 0.0f; });
    std::printf("%s %s HA: max %.3f ulp over every float\n", fn->name, LevelCodeName(level()), worst);
    EXPECT_LE(worst, 1.0) << fn->name;
  }
}

QUILLON_AT_EVERY_LEVEL(LogTest);

}  // namespace
}  // namespace quillon::test
