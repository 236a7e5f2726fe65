// Cube root and reciprocal cube root at every level and through every slot of the level's tables: exact rows per
// kernel, special values, denormals under the caller's modes, zeros with their status and hook calls, the control
// register after a call, accuracy against MPFR, block and alignment independence.
#include <cfloat>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kCbrtTables[6] = {&own_tuls_sCbrt_EX_ttab, &own_tuls_sCbrt_E7_ttab, &own_tuls_sCbrt_U8_ttab,
                                         &own_tuls_sCbrt_Y8_ttab, &own_tuls_sCbrt_E9_ttab, &own_tuls_sCbrt_L9_ttab};
MathKernelTable* const kInvCbrtTables[6] = {&own_tuls_sInvCbrt_EX_ttab, &own_tuls_sInvCbrt_E7_ttab,
                                            &own_tuls_sInvCbrt_U8_ttab, &own_tuls_sInvCbrt_Y8_ttab,
                                            &own_tuls_sInvCbrt_E9_ttab, &own_tuls_sInvCbrt_L9_ttab};

// The kernels behind the slots: double-precision polynomial in blocks, single-precision polynomials (E7), the
// interval method of the lane frame (high accuracy at E9 and L9, LA and A11 at L9).
enum Kernel { kBlockHA, kE7LA, kE7A11, kLaneHA, kL9LA, kL9A11 };

int MpfrInvCbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_cbrt(r, x, rnd);
  return mpfr_ui_div(r, 1, r, rnd);
}

class CbrtTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  // flavour -1: the exported function of the level (the HA slot)
  UnaryFn cbrt(int flavour) const { return flavour < 0 ? tulsCbrt_32f_A24 : Slot(*kCbrtTables[code()], flavour); }
  UnaryFn invCbrt(int flavour) const {
    return flavour < 0 ? tulsInvCbrt_32f_A24 : Slot(*kInvCbrtTables[code()], flavour);
  }
  UnaryFn fn(bool inv, int flavour) const { return inv ? invCbrt(flavour) : cbrt(flavour); }
  Kernel kernel(int flavour) const {
    if (flavour < 0) flavour = 1;
    if (code() == 0) return kBlockHA;
    if (code() == 5) return flavour == 0 ? kL9LA : flavour == 1 ? kLaneHA : kL9A11;
    if (flavour == 1) return code() == 4 ? kLaneHA : kBlockHA;
    return flavour == 0 ? kE7LA : kE7A11;
  }
  bool lane(int flavour) const { return kernel(flavour) >= kLaneHA; }
};

struct Row {
  float x;
  uint32_t want[6];  // by Kernel; 0: not checked
};

TEST_P(CbrtTest, CubeRootRowsPerKernel) {
  const Row rows[] = {
      {1.0f, {0x3F800000u, 0x3F800000u, 0, 0x3F800000u, 0x3F800002u, 0x3F8000E0u}},
      {8.0f, {0x40000000u, 0x40000000u, 0, 0x40000000u, 0x40000002u, 0}},
      {27.0f, {0, 0x40400000u, 0, 0x40400000u, 0x40400000u, 0}},
      {-27.0f, {0xC0400000u, 0, 0, 0, 0, 0}},
      {64.0f, {0x40800000u, 0, 0, 0, 0, 0}},
      {125.0f, {0x40A00000u, 0, 0, 0x40A00000u, 0, 0x40A00000u}},
      {1000.0f, {0x41200000u, 0, 0, 0x41200000u, 0x41200000u, 0x41200000u}},
      {0.125f, {0x3F000000u, 0, 0, 0, 0, 0}},
      {2.0f, {0x3FA14518u, 0, 0, 0x3FA14518u, 0, 0}},
      {3.0f, {0x3FB89BA3u, 0, 0, 0x3FB89BA2u, 0, 0}},
      {FLT_MAX, {0x54CB2FF5u, 0, 0, 0, 0, 0}},
      {FLT_MIN, {0x2A800000u, 0, 0, 0, 0, 0}},
      // every kernel
      {0.0f, {0, 0, 0, 0, 0, 0}},
      {-0.0f, {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}},
      {INFINITY, {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u}},
      {-INFINITY, {0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u}},
      {FromBits(0x7F800001), {0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u}},
      {FromBits(0xFFC01234), {0xFFC01234u, 0xFFC01234u, 0xFFC01234u, 0xFFC01234u, 0xFFC01234u, 0xFFC01234u}},
      {FromBits(1), {0x26A14518u, 0x26A14518u, 0x26A14518u, 0x26A14518u, 0x26A14518u, 0x26A14518u}},
      {FromBits(0x80000001), {0xA6A14518u, 0xA6A14518u, 0xA6A14518u, 0xA6A14518u, 0xA6A14518u, 0xA6A14518u}},
      {FromBits(0x007FFFFF), {0x2A800000u, 0x2A800000u, 0x2A800000u, 0x2A7FFFFFu, 0x2A7FFFFFu, 0x2A7FFFFFu}},
  };
  for (int flavour = -1; flavour < 3; ++flavour) {
    const Kernel k = kernel(flavour);
    for (const Row& r : rows) {
      for (int len : {1, 5, 16, 40}) {  // alone, after the last block, in a block, in a main block of the lane frame
        std::vector<float> x(len, 0.001f), y(len);
        const int at = len / 3;
        x[at] = r.x;
        HookRecorder hook;
        ASSERT_EQ(cbrt(flavour)(x.data(), y.data(), len), tulStsNoErr);
        EXPECT_TRUE(HookRecorder::calls().empty());
        if (r.want[k] != 0 || (r.x == 0.0f && !std::signbit(r.x))) {
          EXPECT_EQ(Bits(y[at]), r.want[k]) << "kernel " << k << " x " << r.x << " len " << len;
        } else {
          EXPECT_NEAR(y[at], std::cbrt(static_cast<double>(r.x)), std::fabs(std::cbrt(r.x)) * 1e-4) << r.x;
        }
        for (int i = 0; i < len; ++i) {
          if (i != at) {
            ASSERT_NEAR(y[i], 0.1f, 1e-5f);
          }
        }
      }
    }
  }
  // the single-precision values of A11 at E7
  if (kernel(2) == kE7A11) {
    const float x[2] = {1.0f, 27.0f};
    float y[2];
    ASSERT_EQ(cbrt(2)(x, y, 2), 0);
    EXPECT_FLOAT_EQ(y[0], 1.0000507f);
    EXPECT_FLOAT_EQ(y[1], 2.9999382f);
  }
}

TEST_P(CbrtTest, ReciprocalRowsStatusesAndTheHook) {
  const Row rows[] = {
      {1.0f, {0x3F800000u, 0x3F800000u, 0, 0, 0, 0}},
      {8.0f, {0x3F000000u, 0x3F000000u, 0, 0, 0, 0}},
      {0.125f, {0x40000000u, 0, 0, 0, 0, 0}},
      {64.0f, {0x3E800000u, 0, 0, 0, 0, 0}},
      {-1.0f, {0xBF800000u, 0, 0, 0, 0, 0}},
      {2.0f, {0x3F4B2FF5u, 0, 0, 0, 0, 0}},
      {-27.0f, {0xBEAAAAABu, 0, 0, 0, 0, 0}},
      {FromBits(1), {0x584B2FF5u, 0x584B2FF5u, 0, 0x584B2FF5u, 0, 0}},
      {FromBits(0x80000001), {0xD84B2FF5u, 0xD84B2FF5u, 0, 0xD84B2FF5u, 0, 0}},
      {FLT_MIN, {0x54800000u, 0x54800000u, 0, 0x54800000u, 0, 0}},
      {FLT_MAX, {0x2A214518u, 0x2A214518u, 0, 0x2A214518u, 0, 0}},
      // every kernel
      {INFINITY, {0, 0, 0, 0, 0, 0}},
      {-INFINITY, {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}},
      {FromBits(0x7FC00001), {0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u, 0x7FC00001u}},
      // a signalling NaN comes back as it is from the single-precision E7 kernels
      {FromBits(0xFF800005), {0xFFC00005u, 0xFF800005u, 0xFF800005u, 0xFFC00005u, 0xFFC00005u, 0xFFC00005u}},
  };
  for (int flavour = -1; flavour < 3; ++flavour) {
    const Kernel k = kernel(flavour);
    for (const Row& r : rows) {
      for (int len : {1, 7, 8, 40}) {
        std::vector<float> x(len, 1000.0f), y(len);
        const int at = len / 3;
        x[at] = r.x;
        HookRecorder hook;
        ASSERT_EQ(invCbrt(flavour)(x.data(), y.data(), len), tulStsNoErr);
        EXPECT_TRUE(HookRecorder::calls().empty());
        if (r.want[k] != 0 || r.x == INFINITY) {
          EXPECT_EQ(Bits(y[at]), r.want[k]) << "kernel " << k << " x " << r.x << " len " << len;
        } else {
          const double exact = 1.0 / std::cbrt(static_cast<double>(r.x));
          EXPECT_NEAR(y[at], exact, std::fabs(exact) * 1e-4) << "kernel " << k << " x " << r.x;
        }
        for (int i = 0; i < len; ++i) {
          if (i != at) {
            ASSERT_NEAR(y[i], 0.1f, 1e-5f);
          }
        }
      }
    }
    // zeros: infinities of their sign and 18, reported to the hook in the lane frame, every other element computed
    for (int len : {1, 8, 9, 40}) {
      std::vector<float> x(len, 8.0f), y(len);
      x[0] = -0.0f;
      x[len - 1] = 0.0f;
      HookRecorder hook;
      ASSERT_EQ(invCbrt(flavour)(x.data(), y.data(), len), tulStsSingularity);
      EXPECT_EQ(y[len - 1], INFINITY);
      if (len > 1) {
        EXPECT_EQ(y[0], -INFINITY);
      }
      for (int i = 1; i + 1 < len; ++i) EXPECT_NEAR(y[i], 0.5f, 1e-4f);
      if (lane(flavour)) {
        ASSERT_EQ(HookRecorder::calls().size(), len > 1 ? 2u : 1u);
        const HookCall& c = HookRecorder::calls().back();
        EXPECT_EQ(c.status, tulStsSingularity);
        EXPECT_EQ(c.index, len - 1);
        EXPECT_EQ(c.src1, x.data());
        EXPECT_EQ(c.dst1, y.data());
        EXPECT_STREQ(c.tag, "");
        EXPECT_EQ(c.elementAtCall, INFINITY);
      } else {
        EXPECT_TRUE(HookRecorder::calls().empty());
      }
    }
  }
  if (kernel(2) == kE7A11) {
    const float x[2] = {1.0f, 8.0f};
    float y[2];
    ASSERT_EQ(invCbrt(2)(x, y, 2), 0);
    EXPECT_FLOAT_EQ(y[0], 0.99997866f);
    EXPECT_FLOAT_EQ(y[1], 0.49998933f);
  }
}

// A block of the E7 single-precision cube root with a special element: LA gives its ordinary elements the
// high-accuracy values, A11 its own.
TEST_P(CbrtTest, SingleCubeRootBlockWithASpecialElement) {
  if (code() == 0 || code() == 5) GTEST_SKIP() << "the E7 kernels serve m7 to e9";
  Rng rng(2);
  float x[16], y[16], z[16], h[16];
  for (float& v : x) v = rng.Uniform(-500.0f, 500.0f);
  ASSERT_EQ(Slot(own_tuls_sCbrt_EX_ttab, 1)(x, h, 16), 0);
  for (int flavour : {0, 2}) {
    ASSERT_EQ(cbrt(flavour)(x, y, 16), 0);
    float w[16];
    std::memcpy(w, x, sizeof w);
    w[9] = NAN;
    ASSERT_EQ(cbrt(flavour)(w, z, 16), 0);
    for (int i = 0; i < 16; ++i) {
      if (i == 9) continue;
      EXPECT_EQ(Bits(z[i]), Bits(flavour == 0 ? h[i] : y[i])) << flavour << " " << i;
    }
  }
}

TEST_P(CbrtTest, DenormalsAreZeroUnderTheCallersMode) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    float x[20], y[20];
    for (int i = 0; i < 20; ++i) x[i] = 8.0f;
    x[3] = FromBits(0x00000123);
    x[17] = FromBits(0x80400000);
    {
      ScopedMxcsr daz(0x1FC0);
      ASSERT_EQ(cbrt(flavour)(x, y, 20), 0);
    }
    EXPECT_EQ(Bits(y[3]), 0u) << kernel(flavour);
    EXPECT_EQ(Bits(y[17]), 0x80000000u) << kernel(flavour);
    EXPECT_NEAR(y[0], 2.0f, 2e-4f);
    // the reciprocal: a denormal counts as a zero, an infinity of its sign and 18 in every kernel
    {
      ScopedMxcsr daz(0x1FC0);
      ASSERT_EQ(invCbrt(flavour)(x, y, 20), tulStsSingularity) << kernel(flavour);
    }
    EXPECT_EQ(y[3], INFINITY) << kernel(flavour);
    EXPECT_EQ(y[17], -INFINITY) << kernel(flavour);
    EXPECT_NEAR(y[0], 0.5f, 1e-4f);
  }
}

TEST_P(CbrtTest, ControlRegisterAfterACall) {
  for (bool inv : {false, true}) {
    for (int flavour = -1; flavour < 3; ++flavour) {
      for (uint32_t before : {0x1D80u, 0x1F80u, 0x1F81u, 0x1C00u}) {
        float x[19] = {0, 1, 2, 3, -1, FromBits(5), INFINITY, 7, 8, 9, 10, 11, NAN, 13, 14, 15, 16, -0.0f, 3};
        float y[19];
        uint32_t after;
        int s;
        {
          ScopedMxcsr mode(before);
          s = fn(inv, flavour)(x, y, 19);
          after = ReadMxcsr();
        }
        EXPECT_EQ(s, inv ? tulStsSingularity : tulStsNoErr);
        if ((before & 0x1F80) != 0x1F80) {
          EXPECT_EQ(after, before) << inv << " " << flavour;
        } else {
          EXPECT_EQ(after & ~0x20u, before & ~0x3Fu) << inv << " " << flavour;
        }
        EXPECT_EQ(Bits(y[17]), inv ? 0xFF800000u : 0x80000000u);
      }
    }
  }
}

TEST_P(CbrtTest, AccuracyAgainstMpfr) {
  Rng rng(13);
  std::vector<float> x = {FromBits(1), FromBits(0x007FFFFF), FLT_MIN, FLT_MAX, 1.0f, 2.0f, 3.0f, 0.5f, -7.0f};
  const int n = LightSweep() ? 3000 : 40000;
  for (int i = 0; i < n; ++i) x.push_back(FromBits(rng.Next()) * 1.0f);
  for (auto& v : x) {
    if (!std::isfinite(v) || v == 0.0f) v = 2.5f;
  }
  for (bool inv : {false, true}) {
    std::vector<double> exact(x.size());
    for (size_t i = 0; i < x.size(); ++i) exact[i] = Reference(x[i], inv ? MpfrInvCbrt : mpfr_cbrt);
    for (int flavour = 0; flavour < 3; ++flavour) {
      const Accuracy a = Measure(fn(inv, flavour), x, exact);
      const Kernel k = kernel(flavour);
      const bool ha = k == kBlockHA || k == kLaneHA;
      const bool la = k == kE7LA || k == kL9LA;
      EXPECT_LE(a.ulps, ha ? 1.0 : la ? 4.0 : INFINITY) << (inv ? "InvCbrt " : "Cbrt ") << k << " at " << a.ulpsAt;
      EXPECT_LE(a.rel, ha || la ? 4 * 0x1p-23 : 1e-4) << (inv ? "InvCbrt " : "Cbrt ") << k << " at " << a.relAt;
      std::printf("%s %s flavour %d: %.3f ulp, rel %.3g\n", inv ? "InvCbrt" : "Cbrt", kCodeName[code()], flavour,
                  a.ulps, a.rel);
    }
  }
}

// Every one of the 32 mantissa intervals with every exponent residue (mod 3), each pair at every lane position of
// an eight-lane vector and beside other pairs, in calls of whole blocks: a lookup of the wrong interval, residue
// or lane is far outside the bounds (A11: eleven correct bits, 2^12 ulps).
TEST_P(CbrtTest, EveryIntervalResidueAndLane) {
  std::vector<float> x;
  for (int c = 0; c < 96; ++c) {
    for (int lane = 0; lane < 8; ++lane) {
      const int pair = (c + 13 * lane) % 96, j = pair % 32, residue = pair / 32;
      const float m = 1.0f + (j + 0.3f + 0.05f * lane) / 32.0f;
      const int e = residue + 3 * ((c % 11) - 5);
      x.push_back(std::ldexp((c + lane) % 2 ? -m : m, e));
    }
  }
  for (bool inv : {false, true}) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      const Kernel k = kernel(flavour);
      const bool ha = k == kBlockHA || k == kLaneHA;
      const bool la = k == kE7LA || k == kL9LA;
      ExpectWithinUlps(fn(inv, flavour), inv ? MpfrInvCbrt : mpfr_cbrt, x, ha ? 1.0 : la ? 4.0 : 0x1p12, flavour);
    }
  }
}

// Blocks crowded with special elements of every class (zeros, infinities, quiet and signalling NaNs, denormals of
// both signs) among ordinary ones, in changing lane positions and proportions (blocks of one class, of every class,
// a special element alone), under the default mode, denormals-are-zero and rounding up: each special element gets
// its own value (a zero or an infinity as it is, a NaN quieted with its payload, a denormal read as zero that zero
// with its sign, any other denormal the bits it gets as the one special element of a block, and its root within an
// ulp), and every ordinary element the bits it has among ordinary elements alone; every flavour.
TEST_P(CbrtTest, CrowdedSpecialBlocks) {
  const float specials[] = {0.0f,          -0.0f,           INFINITY,           -INFINITY,
                            FromBits(0x7FC01234), FromBits(0xFF812345), FromBits(0x00000001), FromBits(0x807FFFFF),
                            FromBits(0x00412345), FromBits(0x80000ABC)};
  constexpr int kSpecials = sizeof(specials) / sizeof(specials[0]);
  Rng rng(31);
  std::vector<float> ordinary(32 * 8 + 7);
  for (float& v : ordinary) v = rng.Uniform(-300.0f, 300.0f);
  // per block of 32: how many lanes hold a special element (0 .. 32), and the class pattern
  const int crowd[8] = {32, 1, 31, 8, 16, 0, 32, 3};
  std::vector<float> x = ordinary;
  std::vector<int> cls(x.size(), -1);
  for (int b = 0; b < 8; ++b) {
    for (int l = 0; l < crowd[b]; ++l) {
      const int at = 32 * b + (l * 7 + 3 * b) % 32;
      cls[at] = b == 6 ? 6 + l % 4 : (l + b) % kSpecials;  // block 6: denormals only
      x[at] = specials[cls[at]];
    }
  }
  for (int i = 32 * 8; i < static_cast<int>(x.size()); i += 2) cls[i] = i % kSpecials, x[i] = specials[cls[i]];
  // the denormals' roots: within an ulp, in the crowded blocks and alone
  std::vector<float> denormals;
  for (float v : x) {
    if (std::fpclassify(v) == FP_SUBNORMAL) denormals.push_back(v);
  }
  for (int flavour = -1; flavour < 3; ++flavour) ExpectWithinUlps(cbrt(flavour), mpfr_cbrt, denormals, 1.0, flavour);
  for (uint32_t mode : {0x1F80u, 0x1FC0u, 0x5F80u}) {
    const bool daz = mode & 0x40u;
    for (int flavour = -1; flavour < 3; ++flavour) {
      std::vector<float> y(x.size()), plain(x.size()), alone(40);
      {
        ScopedMxcsr m(mode);
        ASSERT_EQ(cbrt(flavour)(x.data(), y.data(), static_cast<int>(x.size())), tulStsNoErr);
        ASSERT_EQ(cbrt(flavour)(ordinary.data(), plain.data(), static_cast<int>(x.size())), tulStsNoErr);
      }
      for (size_t i = 0; i < x.size(); ++i) {
        const uint32_t b = Bits(x[i]);
        if (cls[i] < 0) {
          if (kernel(flavour) == kE7LA) continue;  // its blocks with a special element take the HA values
          ASSERT_EQ(Bits(y[i]), Bits(plain[i])) << "ordinary element " << i << " mode " << mode << " " << flavour;
          continue;
        }
        uint32_t want;
        if ((b & 0x7F800000u) == 0x7F800000u) {
          want = (b & 0x007FFFFFu) ? b | 0x00400000u : b;
        } else if ((b & 0x7FFFFFFFu) == 0 || daz) {
          want = b & 0x80000000u;
        } else {
          std::vector<float> one(ordinary.begin(), ordinary.begin() + 40);
          one[19] = x[i];
          {
            ScopedMxcsr m(mode);
            ASSERT_EQ(cbrt(flavour)(one.data(), alone.data(), 40), tulStsNoErr);
          }
          want = Bits(alone[19]);
        }
        EXPECT_EQ(Bits(y[i]), want) << "element " << i << " input " << std::hex << b << " mode " << mode << " "
                                    << flavour;
      }
    }
  }
}

TEST_P(CbrtTest, ResultsDoNotDependOnPositionOrAlignment) {
  Rng rng(21);
  std::vector<float> x;
  for (int i = 0; i < 70; ++i) x.push_back(rng.Uniform(-1000.0f, 1000.0f));
  for (int flavour = 0; flavour < 3; ++flavour) {
    // a block of the E7 LA cube root with a special element gets high-accuracy values: there the neighbour is
    // ordinary
    const bool blockDependent = kernel(flavour) == kE7LA;
    ExpectPositionIndependent(cbrt(flavour), x, blockDependent ? 5.0f : FromBits(0x80000123));
    ExpectPositionIndependent(cbrt(flavour), x, blockDependent ? 6.0f : INFINITY);
    ExpectPositionIndependent(invCbrt(flavour), x, FromBits(0x00000123));
    ExpectPositionIndependent(invCbrt(flavour), x, -INFINITY);
  }
}

QUILLON_AT_EVERY_LEVEL(CbrtTest);

}  // namespace
}  // namespace quillon::test
