// The two-argument arc tangent at every level and in every flavour: the results at the edges (zeros, infinities,
// NaNs, extreme ratios), the fast-path intervals bit for bit, which elements and blocks go to the double-length
// routine, no status and no hook call, the control register, block and alignment independence,
// accuracy against MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

using BinaryFn = StatusCode (*)(const float*, const float*, float*, int);

MathKernelTable* const kAtan2Tables[6] = {&own_tuls_sAtan2_EX_ttab, &own_tuls_sAtan2_E7_ttab,
                                          &own_tuls_sAtan2_U8_ttab, &own_tuls_sAtan2_Y8_ttab,
                                          &own_tuls_sAtan2_E9_ttab, &own_tuls_sAtan2_L9_ttab};

class Atan2Test : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  BinaryFn kernel(int flavour) const { return reinterpret_cast<BinaryFn>(kAtan2Tables[code()]->slot[flavour]); }
  // the hand-written kernels: every slot of EX and E7, the A11 slot of U8
  bool handWritten(int flavour) const { return code() <= 1 || (code() == 2 && flavour == MathA11); }
  // the kernels that divide in low accuracy (E7, U8, Y8 and E9 LA)
  bool dividingLa(int flavour) const { return flavour == MathLA && code() >= 1 && code() <= 4; }
  static uint32_t One(BinaryFn k, uint32_t y, uint32_t x) {
    const float fy = FromBits(y), fx = FromBits(x);
    float r = -7.0f;
    EXPECT_EQ(k(&fy, &fx, &r, 1), tulStsNoErr);
    return Bits(r);
  }
};

TEST_P(Atan2Test, ResultsAtTheEdges) {
  struct Case {
    uint32_t y, x, r;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000, 0x00000000}, {0x80000000, 0x00000000, 0x80000000},
      {0x00000000, 0x80000000, 0x40490FDB}, {0x80000000, 0x80000000, 0xC0490FDB},
      {0x00000000, 0xBF800000, 0x40490FDB}, {0x80000000, 0x3F800000, 0x80000000},
      {0x3F800000, 0x00000000, 0x3FC90FDB}, {0x3F800000, 0x80000000, 0x3FC90FDB},
      {0xBF800000, 0x00000000, 0xBFC90FDB}, {0x7F800000, 0x7F800000, 0x3F490FDB},
      {0xFF800000, 0xFF800000, 0xC016CBE4}, {0x7F800000, 0x40A00000, 0x3FC90FDB},
      {0x40A00000, 0xFF800000, 0x40490FDB}, {0xC0A00000, 0x7F800000, 0x80000000},
      {0x7FC00001, 0x3F800000, 0x7FC00001}, {0x3F800000, 0x7F800001, 0x7FC00001},
      {0xFFA00001, 0x7FC00002, 0xFFE00001}, {0x3F800000, 0x0DA24260, 0x3FC90FDB},
      {0x0DA24260, 0xBF800000, 0x40490FDB}, {0x00000001, 0x3F800000, 0x00000001},
      {0x00000001, 0x00000001, 0x3F490FDB}, {0x3F800000, 0x80000001, 0x3FC90FDB},
      {0x7D000000, 0x3F800000, 0x3FC90FDB}, {0x3F800000, 0x7D000000, 0x02000000},
      {0x00FFFFFF, 0x00FFFFFF, 0x3F490FDB},
  };
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      // alone, and within a block of ordinary elements, at the start, in the middle and at the end
      EXPECT_EQ(One(kernel(f), c.y, c.x), c.r) << kCodeName[code()] << f << std::hex << " y " << c.y << " x " << c.x;
      for (int len : {8, 16, 17}) {
        for (int at : {0, len / 2, len - 1}) {
          std::vector<float> y(len, 0.4f), x(len, -1.3f), r(len);
          y[at] = FromBits(c.y);
          x[at] = FromBits(c.x);
          HookRecorder hook;
          ASSERT_EQ(kernel(f)(y.data(), x.data(), r.data(), len), tulStsNoErr);
          EXPECT_TRUE(HookRecorder::calls().empty());
          EXPECT_EQ(Bits(r[at]), c.r) << kCodeName[code()] << f << " len " << len << " at " << at;
        }
      }
    }
  }
  EXPECT_EQ(One(tulsAtan2_32f_A24, 0x80000000, 0x80000000), 0xC0490FDBu);
}

TEST_P(Atan2Test, FastPathBits) {
  for (int f = 0; f < 3; ++f) {
    const BinaryFn k = kernel(f);
    // the two octants at |y| = |x|, the quadrants
    EXPECT_EQ(One(k, 0xBF800000, 0xBF800000) ^ One(k, 0x3F800000, 0xBF800000), 0x80000000u);
    if (f == MathHA) {
      EXPECT_EQ(One(k, 0x3F800000, 0x3F800000), 0x3F490FDBu);
      EXPECT_EQ(One(k, 0x3F800000, 0xBF800000), 0x4016CBE4u);
      EXPECT_EQ(One(k, 0x3EC00000, 0x3F800000), 0x3EB7B0CAu);  // ratio B1: interval 1
      EXPECT_EQ(One(k, 0x402C0000, 0x3F800000), 0x3F9B7740u);  // ratio B4: interval 3
      EXPECT_EQ(One(k, 0x3F000000, 0x40000000), 0x3E7ADBB0u);
      EXPECT_EQ(One(k, 0x3F800000, 0x41000000), 0x3DFEADD5u);
      EXPECT_EQ(One(k, 0x40400000, 0x3DCCCCCD), 0x3FC4CBFEu);
      EXPECT_EQ(One(k, 0x01000000, 0x3F800000), 0x01000000u);  // 2^-125 on the fast path
      EXPECT_EQ(One(k, 0x7C800000, 0x01800000), 0x3FC90FDBu);  // th underflows to 0
      EXPECT_EQ(One(k, 0x01800000, 0x7C800000), 0x00000000u);
    }
    if (dividingLa(f)) {
      EXPECT_EQ(One(k, 0x3F800000, 0x3F800000), 0x3F490FDAu);  // t = -1 with base pi/2
      EXPECT_EQ(One(k, 0x3F800000, 0xBF800000), 0x4016CBE4u);
      EXPECT_EQ(One(k, 0x40400000, 0x3DCCCCCD), 0x3FC4CBFEu);
    }
  }
}

TEST_P(Atan2Test, WhichElementsTakeTheRoutine) {
  // a block of 8 with one special element: the hand-written kernels give every element of the block the routine's
  // result (correctly rounded here), the masked kernels only the special one
  std::vector<float> y = {0.3f, -1.7f, 2.5f, 0.9f, -0.2f, 1.0f, 7.0f, 0.05f};
  std::vector<float> x = {1.1f, 0.6f, -3.0f, 0.9f, -0.8f, 0.0f, 1.5f, -2.0f};
  for (int f = 0; f < 3; ++f) {
    std::vector<float> r(8), one(8);
    ASSERT_EQ(kernel(f)(y.data(), x.data(), r.data(), 8), tulStsNoErr);
    EXPECT_EQ(Bits(r[5]), 0x3FC90FDBu);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(kernel(f)(&y[i], &x[i], &one[i], 1), tulStsNoErr);
      // (EX blocks are elements 0-3 and 4-7)
      if (handWritten(f) && (code() > 0 || i >= 4)) {
        EXPECT_LE(UlpError(r[i], Atan2Exact(y[i], x[i])), 0.5001) << f << " " << i;
      } else {
        EXPECT_EQ(Bits(r[i]), Bits(one[i])) << f << " " << i;
      }
    }
  }
  if (level() > 1) return;
  // the E7 low-accuracy kernel tests products: 16 inputs of 1e-6 underflow the chain, a remaining (x y)^4 of 1e20
  // overflows, (2^-140 2^110)^4 = 2^-120 stays on the fast path
  if (level() == 1) {
    const BinaryFn la = kernel(MathLA);
    std::vector<float> small(9, 1e-6f), r(9);
    ASSERT_EQ(la(small.data(), small.data(), r.data(), 9), tulStsNoErr);
    for (float v : r) EXPECT_EQ(Bits(v), 0x3F490FDBu);
    EXPECT_EQ(One(la, Bits(1e5f), Bits(1e5f)), 0x3F490FDBu);
    EXPECT_EQ(One(la, 0x3F800000, 0x3F800000), 0x3F490FDAu);
    EXPECT_EQ(One(la, 0x76800000, 0x00000200), 0x3FC90FDBu);
  }
  // the routine in blocks: correctly rounded over ordinary pairs of every size
  Rng rng(41);
  for (int trial = 0; trial < (LightSweep() ? 50 : 500); ++trial) {
    float yy[8], xx[8], rr[8];
    for (int i = 0; i < 8; ++i) {
      yy[i] = (rng.Next() & 1 ? -1 : 1) * std::ldexp(rng.Uniform(1.0f, 2.0f), static_cast<int>(rng.Next() % 120) - 60);
      xx[i] = (rng.Next() & 1 ? -1 : 1) * std::ldexp(rng.Uniform(1.0f, 2.0f), static_cast<int>(rng.Next() % 120) - 60);
    }
    xx[3] = 0.0f;
    xx[7] = 0.0f;
    ASSERT_EQ(kernel(MathHA)(yy, xx, rr, 8), tulStsNoErr);
    for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_LE(UlpError(rr[i], Atan2Exact(yy[i], xx[i])), 0.5001) << yy[i] << " " << xx[i];
  }
}

TEST_P(Atan2Test, SymmetryAndTheControlRegister) {
  for (int f = 0; f < 3; ++f) {
    // odd in y, bit for bit
    Rng rng(19 + level());
    std::vector<float> y(64), ny(64), x(64), p(64), n(64);
    for (int i = 0; i < 64; ++i) {
      y[i] = rng.Uniform(-4.0f, 4.0f);
      ny[i] = -y[i];
      x[i] = rng.Uniform(-4.0f, 4.0f);
    }
    y[10] = 0.0f;
    ny[10] = -0.0f;
    ASSERT_EQ(kernel(f)(y.data(), x.data(), p.data(), 64), tulStsNoErr);
    ASSERT_EQ(kernel(f)(ny.data(), x.data(), n.data(), 64), tulStsNoErr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(Bits(n[i]), Bits(p[i]) ^ 0x80000000u) << f << " " << i;
    // the control register: flags 0-4 cleared when all was masked, the caller's value back otherwise
    const float sy[3] = {1.0f, FromBits(0x7FA00000), 1e-30f}, sx[3] = {0.0f, 1.0f, 1e30f};
    float out[3];
    for (uint32_t before : {0x1FBFu, 0x1900u, 0x1F80u | 0x8040u}) {
      uint32_t after;
      {
        ScopedMxcsr scoped(before);
        ASSERT_EQ(kernel(f)(sy, sx, out, 3), tulStsNoErr);
        after = ReadMxcsr();
      }
      EXPECT_EQ(after & ~0x20u, before == 0x1FBFu ? 0x1F80u : before) << f << std::hex << " " << before;
    }
  }
}

TEST_P(Atan2Test, ResultsDoNotDependOnPositionOrAlignment) {
  constexpr int kMax = 40;
  Rng rng(29 + level());
  std::vector<float> y(kMax), x(kMax);
  for (int i = 0; i < kMax; ++i) {
    y[i] = rng.Uniform(-3.0f, 3.0f);
    x[i] = rng.Uniform(-3.0f, 3.0f);
  }
  for (int f = 0; f < 3; ++f) {
    std::vector<float> ref(kMax);
    for (int i = 0; i < kMax; ++i) ASSERT_EQ(kernel(f)(&y[i], &x[i], &ref[i], 1), tulStsNoErr);
    for (int len : SweepValues(1, kMax, 18, 5)) {
      for (int off : SweepOffsets(8)) {
        alignas(64) float by[kMax + 16], bx[kMax + 16], br[kMax + 16];
        const int oy = off, ox = (off * 3) % 8, orr = (off * 5 + 1) % 8;
        std::memcpy(by + oy, y.data(), 4 * len);
        std::memcpy(bx + ox, x.data(), 4 * len);
        br[orr + len] = 99.0f;
        if (orr > 0) br[orr - 1] = 98.0f;
        ASSERT_EQ(kernel(f)(by + oy, bx + ox, br + orr, len), tulStsNoErr);
        EXPECT_EQ(br[orr + len], 99.0f);
        if (orr > 0) {
          EXPECT_EQ(br[orr - 1], 98.0f);
        }
        for (int i = 0; i < len; ++i) {
          // the hand-written kernels keep their fast path in blocks and remaining elements alike here
          ASSERT_EQ(Bits(br[orr + i]), Bits(ref[i])) << kCodeName[code()] << f << " len " << len << " off " << off;
        }
        // in place over the first source
        ASSERT_EQ(kernel(f)(by + oy, bx + ox, by + oy, len), tulStsNoErr);
        for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(by[oy + i]), Bits(ref[i]));
      }
    }
  }
}

TEST_P(Atan2Test, AccuracyAgainstMpfr) {
  static std::vector<float> y, x;
  static std::vector<double> exact;
  if (y.empty()) {
    Rng rng(3);
    const int n = LightSweep() ? 4000 : 60000;
    for (int i = 0; i < n; ++i) {
      y.push_back(FromBits(rng.Next()));
      x.push_back(FromBits(rng.Next()));
    }
    for (int i = 0; i < 2 * n; ++i) {
      y.push_back(rng.Uniform(-10.0f, 10.0f));
      x.push_back(rng.Uniform(-10.0f, 10.0f));
    }
    // ratios at the interval breakpoints and their neighbours
    for (uint32_t b : {0x3EC00000u, 0x3F3851ECu, 0x3FE00000u, 0x402C0000u, 0x3F800000u, 0x3E000000u}) {
      for (int d = -3; d <= 3; ++d) {
        y.push_back(FromBits(b + d));
        x.push_back(1.0f);
        y.push_back(-FromBits(b + d));
        x.push_back(-1.0f);
      }
    }
    for (size_t i = 0; i < y.size(); ++i) {
      if (std::isnan(y[i])) y[i] = 1.0f;
      if (std::isnan(x[i])) x[i] = 1.0f;
    }
    for (size_t i = 0; i < y.size(); ++i) exact.push_back(Atan2Exact(y[i], x[i]));
  }
  std::vector<float> r(y.size());
  double worst[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    const BinaryFn k = f == MathHA ? tulsAtan2_32f_A24 : kernel(f);
    ASSERT_EQ(k(y.data(), x.data(), r.data(), static_cast<int>(y.size())), tulStsNoErr);
    for (size_t i = 0; i < y.size(); ++i) {
      if (f == MathA11) {
        // 11 bits relative for normal results
        if (std::fabs(exact[i]) >= 0x1p-126) worst[f] = std::max(worst[f], RelError(r[i], exact[i]));
      } else {
        worst[f] = std::max(worst[f], UlpError(r[i], exact[i]));
      }
    }
  }
  std::printf("atan2 %s: HA %.3f ulp, LA %.3f ulp, A11 %.3g rel\n", LevelCodeName(level()), worst[MathHA],
              worst[MathLA], worst[MathA11]);
  EXPECT_LE(worst[MathHA], 1.0);
  EXPECT_LE(worst[MathLA], 4.0);
  EXPECT_LE(worst[MathA11], 0x1p-11);
}

TEST_P(Atan2Test, EntriesAndTheIndexOffsetForm) {
  const BinaryFn entries[7] = {mx_tulsAtan2_32f_A24, m7_tulsAtan2_32f_A24, u8_tulsAtan2_32f_A24, n8_tulsAtan2_32f_A24,
                               y8_tulsAtan2_32f_A24, e9_tulsAtan2_32f_A24, l9_tulsAtan2_32f_A24};
  std::vector<float> y(12), x(12);
  for (int i = 0; i < 12; ++i) {
    y[i] = 0.3f * static_cast<float>(i) - 1.4f;
    x[i] = 1.1f - 0.25f * static_cast<float>(i);
  }
  std::vector<float> viaEntry(12), viaSlot(12), viaDispatcher(12);
  ASSERT_EQ(entries[level()](y.data(), x.data(), viaEntry.data(), 12), tulStsNoErr);
  ASSERT_EQ(kernel(MathHA)(y.data(), x.data(), viaSlot.data(), 12), tulStsNoErr);
  ASSERT_EQ(tulsAtan2_32f_A24(y.data(), x.data(), viaDispatcher.data(), 12), tulStsNoErr);
  EXPECT_EQ(0, std::memcmp(viaEntry.data(), viaSlot.data(), 48));
  EXPECT_EQ(0, std::memcmp(viaDispatcher.data(), viaSlot.data(), 48));
  // y from index 2, x from index 1, into index 5, three elements
  std::vector<float> r(12, -1.0f), want(3);
  ASSERT_EQ(tulsAtan2_32f_A24(&y[2], &x[1], want.data(), 3), tulStsNoErr);
  EXPECT_EQ(tulsAtan2_32f_A24_Idx(y.data(), 2, x.data(), 1, r.data(), 5, 3), tulStsNoErr);
  for (int i = 0; i < 12; ++i) {
    if (i >= 5 && i < 8) {
      EXPECT_EQ(Bits(r[i]), Bits(want[i - 5])) << i;
    } else {
      EXPECT_EQ(r[i], -1.0f) << i;
    }
  }
  EXPECT_EQ(tulsAtan2_32f_A24_Idx(nullptr, 3, x.data(), 0, r.data(), 0, 2), tulStsNullPtrErr);
}

QUILLON_AT_EVERY_LEVEL(Atan2Test);

}  // namespace
}  // namespace quillon::test
