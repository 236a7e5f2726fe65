// The combined sine-cosine at every level and in every flavour: bit rows of both paths, infinities and NaNs with
// their statuses and hook calls, shared and in-place destinations, the caller's control register,
// block and alignment independence, and accuracy against MPFR.
#include <cstdio>

#include "sincos_large_reference.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using SinCosFn = StatusCode (*)(const float*, float*, float*, int);

MathKernelTable* const kTables[6] = {&own_tuls_sSinCos_EX_ttab, &own_tuls_sSinCos_E7_ttab,
                                     &own_tuls_sSinCos_U8_ttab, &own_tuls_sSinCos_Y8_ttab,
                                     &own_tuls_sSinCos_E9_ttab, &own_tuls_sSinCos_L9_ttab};
const char* const kFlavour[3] = {"LA", "HA", "A11"};

class SinCosPairTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  SinCosFn kernel(int flavour) const { return reinterpret_cast<SinCosFn>(kTables[code()]->slot[flavour]); }
  bool blockFrame() const { return code() <= 3; }  // the EX and E7 kernels (EX to Y8 tables)
};

struct Row {
  int flavour;   // -1: every flavour
  int fromCode, toCode;
  uint32_t x, sine, cosine;
};

TEST_P(SinCosPairTest, BitRows) {
  const Row rows[] = {
      {-1, 0, 5, 0x00000000, 0x00000000, 0x3F800000},
      {-1, 0, 5, 0x80000000, 0x80000000, 0x3F800000},
      {-1, 0, 3, 0x000116C2, 0x000116C2, 0x3F800000},
      {-1, 0, 5, 0x40490FDB, 0xB3BBBD2E, 0xBF800000},
      {-1, 0, 5, 0x3FC90FDB, 0x3F800000, 0xB33BBD2E},
      {MathHA, 0, 5, 0x461C4000, 0xBE9C797D, 0xBF73C074},
      {MathLA, 0, 5, 0x461C4000, 0xBE9C797D, 0xBF73C074},
      {MathHA, 0, 5, 0xC61C4000, 0x3E9C797D, 0xBF73C074},
      {MathA11, 1, 3, 0x461C4000, 0xBE9C7990, 0xBF73C150},
      {MathHA, 0, 3, 0x3F800000, 0x3F576AA4, 0x3F0A5140},
      {MathHA, 4, 5, 0x3F800000, 0x3F576AA4, 0x3F0A5141},
      {MathLA, 0, 3, 0x3F800000, 0x3F576AA4, 0x3F0A5140},
      {MathLA, 5, 5, 0x3F800000, 0x3F576AA4, 0x3F0A5140},
      // large arguments: the same in every kernel
      {-1, 0, 5, 0x461C4001, 0xBE9CF359, 0xBF73ACDD},
      {-1, 0, 5, 0x47C35000, 0x3D126D55, 0xBF7FD61C},
      {-1, 0, 5, 0x501502F9, 0xBEF99A64, 0x3F5F84C5},
      {-1, 0, 5, 0x7F7FFFFF, 0xBF0599B3, 0x3F5A5F96},
  };
  for (const Row& r : rows) {
    if (code() < r.fromCode || code() > r.toCode) continue;
    for (int f = 0; f < 3; ++f) {
      if (r.flavour >= 0 && f != r.flavour) continue;
      if (r.fromCode == 0 && r.toCode == 5 && r.flavour < 0 && f == MathA11 && code() >= 4 &&
          (r.x == 0 || r.x == 0x80000000 || r.x == 0x40490FDB || r.x == 0x3FC90FDB)) {
        continue;  // the 11-bit polynomial of the AVX kernels gives 1.0001358 there
      }
      const float x = FromBits(r.x);
      float s = -1, c = -1;
      EXPECT_EQ(kernel(f)(&x, &s, &c, 1), tulStsNoErr);
      EXPECT_EQ(Bits(s), r.sine) << kFlavour[f] << std::hex << " x " << r.x;
      EXPECT_EQ(Bits(c), r.cosine) << kFlavour[f] << std::hex << " x " << r.x;
    }
  }
  if (code() == 4) {
    const Row e9[] = {{MathA11, 4, 4, 0x00000000, 0x00000000, 0x3F800473},
                      {MathA11, 4, 4, 0x3FC90FDB, 0x3F800473, 0xB33BBD2E},
                      {MathA11, 4, 4, 0x40490FDB, 0xB3BBBD2E, 0xBF800474},
                      {MathA11, 4, 4, 0x461C4000, 0xBE9C7B5A, 0xBF73BA2F},
                      {MathA11, 4, 4, 0xC61C4000, 0x3E9C7B5A, 0xBF73BA2F}};
    for (const Row& r : e9) {
      const float x = FromBits(r.x);
      float s = -1, c = -1;
      kernel(MathA11)(&x, &s, &c, 1);
      EXPECT_EQ(Bits(s), r.sine) << std::hex << r.x;
      EXPECT_EQ(Bits(c), r.cosine) << std::hex << r.x;
    }
  }
  if (code() >= 4) {
    // a block with an element above 10000 takes the large-argument path for all its elements
    std::vector<float> x(16, 1.0f), s(16), c(16);
    x[5] = 0.0f;
    x[9] = 20000.0f;
    kernel(MathHA)(x.data(), s.data(), c.data(), 16);
    if (code() == 4) {
      EXPECT_EQ(Bits(c[0]), 0x3F0A5140u);
    }
    x.resize(32, 1.0f);
    s.resize(32), c.resize(32);
    kernel(MathA11)(x.data(), s.data(), c.data(), 32);
    EXPECT_EQ(c[5], 1.0f);
    EXPECT_EQ(Bits(c[0]), 0x3F0A5140u);
  }
  if (code() == 5) {
    const float one = 1.0f, halfPi = FromBits(0x3FC90FDB), zero = 0.0f;
    float s, c;
    kernel(MathA11)(&one, &s, &c, 1);
    EXPECT_EQ(Bits(s), 0x3F576E56u);
    EXPECT_EQ(Bits(c), 0x3F0A555Fu);
    kernel(MathA11)(&halfPi, &s, &c, 1);
    EXPECT_EQ(Bits(s), 0x3F800473u);
    kernel(MathA11)(&zero, &s, &c, 1);
    EXPECT_EQ(Bits(c), 0x3F800473u);
  }
}

TEST_P(SinCosPairTest, InfinitiesAndNaNs) {
  for (int f = 0; f < 3; ++f) {
    for (int len : {5, 40, 70}) {
      std::vector<float> x(len, 0.5f), s(len), c(len);
      x[1] = INFINITY;
      x[len - 1] = -INFINITY;
      x[len / 2] = FromBits(0x7FA00001);
      HookRecorder hook;
      EXPECT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsDomain) << kFlavour[f];
      EXPECT_EQ(Bits(s[1]), 0xFFC00000u);
      EXPECT_EQ(Bits(c[1]), 0xFFC00000u);
      EXPECT_EQ(Bits(s[len - 1]), 0xFFC00000u);
      EXPECT_TRUE(std::isnan(s[len / 2]) && std::isnan(c[len / 2]));
      EXPECT_EQ(Bits(s[len / 2]) & 0x7FFFFFFFu, 0x7FE00001u);
      ASSERT_EQ(hook.calls().size(), 2u) << kFlavour[f] << " " << len;
      EXPECT_EQ(hook.calls()[0].index, 1);
      EXPECT_EQ(hook.calls()[1].index, len - 1);
      EXPECT_EQ(hook.calls()[0].dst1, s.data());
      EXPECT_EQ(hook.calls()[0].dst2, c.data());
      const std::string tag = hook.calls()[0].tag;
      EXPECT_EQ(tag, blockFrame() ? std::string("sSinCos_") + kFlavour[code() == 0 ? MathHA : f] : std::string());
      EXPECT_NEAR(s[0], std::sin(0.5f), 1.5e-4f);
    }
  }
}

TEST_P(SinCosPairTest, Destinations) {
  for (int f = 0; f < 3; ++f) {
    std::vector<float> v(45), ref(45), refc(45), a(45);
    for (int i = 0; i < 45; ++i) v[i] = 0.37f * i - 3.0f;
    ASSERT_EQ(kernel(f)(v.data(), ref.data(), refc.data(), 45), tulStsNoErr);
    // one array for both results ends with the cosines
    ASSERT_EQ(kernel(f)(v.data(), a.data(), a.data(), 45), tulStsNoErr);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(Bits(a[i]), Bits(refc[i])) << kFlavour[f] << " " << i;
    // the sine or the cosine in place
    a = v;
    std::vector<float> b(45);
    ASSERT_EQ(kernel(f)(a.data(), a.data(), b.data(), 45), tulStsNoErr);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(Bits(a[i]), Bits(ref[i])) << kFlavour[f] << " " << i;
    for (int i = 0; i < 45; ++i) EXPECT_EQ(Bits(b[i]), Bits(refc[i])) << kFlavour[f] << " " << i;
    a = v;
    ASSERT_EQ(kernel(f)(a.data(), b.data(), a.data(), 45), tulStsNoErr);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(Bits(a[i]), Bits(refc[i])) << kFlavour[f] << " " << i;
  }
}

uint32_t AfterCall(uint32_t csr) { return (csr & 0x1F80u) == 0x1F80u ? (csr & ~0x3Fu) : csr & ~0x20u; }

TEST_P(SinCosPairTest, ControlRegister) {
  for (uint32_t csr : {0x1D80u, 0x1F80u, 0x1F81u, 0x1E80u}) {
    for (int f = 0; f < 3; ++f) {
      const float x[3] = {INFINITY, 2.0f, 0.0f};
      float s[3], c[3];
      ScopedMxcsr scope(csr);
      EXPECT_EQ(kernel(f)(x, s, c, 3), tulStsDomain);
      EXPECT_EQ(ReadMxcsr() & ~0x20u, AfterCall(csr)) << std::hex << csr;
    }
  }
}

// Position and alignment independence through one-destination views (the other results into scratch).
SinCosFn g_kernel;
StatusCode SineView(const float* s, float* d, int n) {
  static std::vector<float> other;
  other.assign(static_cast<size_t>(n), 0);
  return g_kernel(s, d, other.data(), n);
}
StatusCode CosineView(const float* s, float* d, int n) {
  static std::vector<float> other;
  other.assign(static_cast<size_t>(n), 0);
  return g_kernel(s, other.data(), d, n);
}

TEST_P(SinCosPairTest, PositionIndependent) {
  std::vector<float> x(70);
  Rng rng(3);
  for (float& v : x) v = rng.Uniform(-9000.0f, 9000.0f);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(kFlavour[f]);
    g_kernel = kernel(f);
    // a large element moves its whole block to another path: a special one only where it is a NaN of the AVX
    // kernels' small path (which marks nothing)
    ExpectPositionIndependent(SineView, x, 0.0f);
    ExpectPositionIndependent(CosineView, x, 0.0f);
  }
}

TEST_P(SinCosPairTest, Accuracy) {
  static const auto grid = [] {
    struct G {
      std::vector<float> x;
      std::vector<double> s, c;
    } g;
    Rng rng(21);
    const int n = LightSweep() ? 1500 : 6000;
    for (int i = 0; i < n; ++i) {
      g.x.push_back(i % 3 == 0 ? rng.Uniform(-4.0f, 4.0f) : rng.Uniform(-10000.0f, 10000.0f));
      g.s.push_back(Reference(g.x.back(), mpfr_sin));
      g.c.push_back(Reference(g.x.back(), mpfr_cos));
    }
    return g;
  }();
  const int n = static_cast<int>(grid.x.size());
  for (int f = 0; f < 3; ++f) {
    std::vector<float> s(n), c(n);
    (void)kernel(f)(grid.x.data(), s.data(), c.data(), n);
    double ulps = 0, abs = 0;
    for (int i = 0; i < n; ++i) {
      ulps = std::max({ulps, UlpError(s[i], grid.s[i]), UlpError(c[i], grid.c[i])});
      abs = std::max({abs, std::fabs(s[i] - grid.s[i]), std::fabs(c[i] - grid.c[i])});
    }
    std::printf("[ sincos %s %s ] max %.3f ulp, abs %.3g\n", LevelCodeName(level()), kFlavour[f], ulps, abs);
    if (f == MathHA) {
      EXPECT_LE(ulps, 1.0);
    }
    if (f == MathLA) {
      EXPECT_LE(ulps, 2.5);
    }
    EXPECT_LE(abs, 1.5e-4);
  }
}

// The AVX and AVX2 kernels on the large-argument path: the small terms chained onto the tail of the step's sine and
// the errors of the leading sums added last. Each of these elements shows the order in its last bit.
TEST_P(SinCosPairTest, LargePathCombineRows) {
  struct Example {
    int code, flavour;
    uint32_t x;
    bool cosine;
    uint32_t want;
  };
  const Example rows[] = {{4, MathLA, 0x451A9DE9, false, 0xBF7DAD36},
                          {5, MathHA, 0xFCC5770D, false, 0xBF53A0E3},
                          {5, MathA11, 0xC5FE2E4F, true, 0xBF7AA127}};
  for (const Example& e : rows) {
    if (code() != e.code) continue;
    // element 0 of {x, 20000, 1, 1, ...}: one block of the kernel
    const int len = e.code == 4 ? 16 : 32;
    std::vector<float> x(len, 1.0f), s(len), c(len);
    x[0] = FromBits(e.x);
    x[1] = 20000.0f;
    for (int f = 0; f < 3; ++f) {  // the large path is the same in the three flavours
      ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsNoErr);
      EXPECT_EQ(Bits(e.cosine ? c[0] : s[0]), e.want) << kFlavour[f] << std::hex << " x " << e.x;
    }
    const sincos_large::Pair model = sincos_large::SinCos(x[0], e.code == 5, e.code == 5, true);
    EXPECT_EQ(Bits(e.cosine ? model.cos : model.sin), e.want) << std::hex << e.x;
  }
}

// A zero beside an element above 10000: the sine keeps the zero's sign on the large-argument path too (it reduces
// |x| and gives the sign of x to the sine), the cosine is 1; at every lane of a block and in every flavour.
TEST_P(SinCosPairTest, SignedZerosBesideALargeElement) {
  const bool l9 = code() == 5;
  for (int f = 0; f < 3; ++f) {
    // {100000, -0, 0.5, 0.5, ...}
    std::vector<float> x(32, 0.5f), s(32), c(32);
    x[0] = FromBits(0x47C35000u);
    x[1] = -0.0f;
    ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), 32), tulStsNoErr);
    EXPECT_EQ(Bits(s[1]), 0x80000000u) << kFlavour[f];
    EXPECT_EQ(Bits(c[1]), 0x3F800000u) << kFlavour[f];
    EXPECT_EQ(Bits(s[0]), 0x3D126D55u) << kFlavour[f];
    EXPECT_EQ(Bits(c[0]), 0xBF7FD61Cu) << kFlavour[f];
    if (code() >= 4) {
      // the rest of the large element's block by the path's steps
      const sincos_large::Pair half = sincos_large::SinCos(0.5f, l9, l9, true);
      for (int i = 2; i < (l9 ? 32 : 16); ++i) {
        EXPECT_EQ(Bits(s[i]), Bits(half.sin)) << kFlavour[f] << " " << i;
        EXPECT_EQ(Bits(c[i]), Bits(half.cos)) << kFlavour[f] << " " << i;
      }
    }
    for (int lane = 0; lane < 32; ++lane) {
      for (const uint32_t zero : {0x80000000u, 0x00000000u}) {
        std::vector<float> y(32, 1.0f);
        y[lane] = FromBits(zero);
        y[lane ^ 1] = 20000.0f;  // in the same block of 16 or 32
        ASSERT_EQ(kernel(f)(y.data(), s.data(), c.data(), 32), tulStsNoErr);
        EXPECT_EQ(Bits(s[lane]), zero) << kFlavour[f] << " lane " << lane;
        EXPECT_EQ(Bits(c[lane]), 0x3F800000u) << kFlavour[f] << " lane " << lane;
      }
    }
  }
}

// Every element of blocks that hold an element above 10000, and large tail elements, against the path's steps.
TEST_P(SinCosPairTest, LargePathStepByStep) {
  if (code() < 4) return;
  const bool l9 = code() == 5;
  const int B = l9 ? 32 : 16;
  const int blocks = LightSweep() ? 64 : 1024;
  const int len = blocks * B + B - 1;
  Rng rng(97);
  std::vector<float> x(len), s(len), c(len);
  for (int i = 0; i < len; ++i) {
    const uint32_t kind = rng.Next() % 4;
    float v;
    if (kind == 0) {
      v = rng.Uniform(-4.0f, 4.0f);
    } else if (kind == 1) {
      v = std::ldexp(rng.Uniform(1.0f, 2.0f), -static_cast<int>(rng.Next() % 30));  // down to the tiny branch
    } else {
      v = std::ldexp(rng.Uniform(1.0f, 2.0f), 14 + static_cast<int>(rng.Next() % 114));
    }
    x[i] = rng.Next() & 1 ? -v : v;
  }
  // one element above 10000 in every block, at a lane that moves
  for (int b = 0; b < blocks; ++b) x[b * B + (b * 7) % B] = (b & 1 ? -1.0f : 1.0f) * rng.Uniform(10000.001f, 1e6f);
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsNoErr);
    int bad = 0;
    for (int i = 0; i < len; ++i) {
      const bool tail = i >= blocks * B;
      if (tail && !(std::fabs(x[i]) > 10000.0f)) continue;
      // the L9 tail rounds the four products of the conversion to radians before adding them
      const sincos_large::Pair want = sincos_large::SinCos(x[i], l9, l9 && !tail, true);
      if (Bits(s[i]) != Bits(want.sin) || Bits(c[i]) != Bits(want.cos)) {
        if (++bad <= 5) {
          ADD_FAILURE() << kFlavour[f] << std::hex << " x " << Bits(x[i]) << " sin " << Bits(s[i]) << " want "
                        << Bits(want.sin) << " cos " << Bits(c[i]) << " want " << Bits(want.cos);
        }
      }
    }
    EXPECT_EQ(bad, 0) << kFlavour[f];
  }
}

// The threshold at every lane of a block: 10000 (either sign) leaves its block on the small path, where each
// element gives what it gives alone; the next float above sends every element of its block, and no other, to the
// large path.
TEST_P(SinCosPairTest, ThresholdAtEveryLaneOfABlock) {
  if (code() < 4) return;
  const bool l9 = code() == 5;
  const int B = l9 ? 32 : 16;
  const int len = 3 * B;
  Rng rng(41);
  std::vector<float> base(len);
  for (float& v : base) v = rng.Uniform(-9000.0f, 9000.0f);
  for (int f = 0; f < 3; ++f) {
    std::vector<float> alone(2 * len);  // sine, cosine of each element by itself
    for (int i = 0; i < len; ++i) kernel(f)(&base[i], &alone[2 * i], &alone[2 * i + 1], 1);
    int bad = 0;
    for (uint32_t edge : {0x461C4000u, 0xC61C4000u, 0x461C4001u, 0xC61C4001u}) {
      const bool large = (edge & 0x7FFFFFFFu) > 0x461C4000u;
      for (int lane = 0; lane < B; ++lane) {
        std::vector<float> x = base, s(len), c(len);
        const int at = B + lane;  // in the middle block
        x[at] = FromBits(edge);
        ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          float ws, wc;
          if (large && i >= B && i < 2 * B) {
            const sincos_large::Pair want = sincos_large::SinCos(x[i], l9, l9, true);
            ws = want.sin, wc = want.cos;
          } else if (i == at) {
            kernel(f)(&x[i], &ws, &wc, 1);
          } else {
            ws = alone[2 * i], wc = alone[2 * i + 1];
          }
          if ((Bits(s[i]) != Bits(ws) || Bits(c[i]) != Bits(wc)) && ++bad <= 5) {
            ADD_FAILURE() << kFlavour[f] << std::hex << " edge " << edge << std::dec << " at lane " << lane
                          << " element " << i << std::hex << " sin " << Bits(s[i]) << " want " << Bits(ws) << " cos "
                          << Bits(c[i]) << " want " << Bits(wc);
          }
        }
      }
    }
    EXPECT_EQ(bad, 0) << kFlavour[f];
  }
}

// The large path at every lane of a block: every row of the bits of 1/(2 pi), the turn product's carries, the
// largest floats, tiny and wrapping arguments at several lane positions, and large tail elements.
TEST_P(SinCosPairTest, LargePathEveryRowAtEveryLane) {
  if (code() < 4) return;
  const bool l9 = code() == 5;
  const int B = l9 ? 32 : 16;
  const std::vector<float> v = sincos_large::HardArguments(11);
  const int blocks = 128, len = blocks * B + B - 1;
  std::vector<float> x(len), s(len), c(len);
  for (int b = 0; b < blocks; ++b) {
    bool large = false;
    for (int k = 0; k < B; ++k) {
      x[b * B + k] = v[(b * 37 + k) % v.size()];
      large |= std::fabs(x[b * B + k]) > 10000.0f;
    }
    if (!large) x[b * B + b % B] = -12345.0f;
  }
  for (int i = blocks * B; i < len; ++i) x[i] = v[(i * 13) % v.size()];
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsNoErr);
    int bad = 0;
    for (int i = 0; i < len; ++i) {
      const bool tail = i >= blocks * B;
      if (tail && !(std::fabs(x[i]) > 10000.0f)) continue;
      const sincos_large::Pair want = sincos_large::SinCos(x[i], l9, l9 && !tail, true);
      if ((Bits(s[i]) != Bits(want.sin) || Bits(c[i]) != Bits(want.cos)) && ++bad <= 5) {
        ADD_FAILURE() << kFlavour[f] << " lane " << i % B << std::hex << " x " << Bits(x[i]) << " sin " << Bits(s[i])
                      << " want " << Bits(want.sin) << " cos " << Bits(c[i]) << " want " << Bits(want.cos);
      }
    }
    EXPECT_EQ(bad, 0) << kFlavour[f];
  }
}

// Each of the 256 steps of the large path at every lane of a block: the sine and the cosine of arguments just above
// 10000 (consecutive floats, the first one with each step), step k at lane l of block (k - l) mod 256, against the
// path's model, which reads the cosine from the step a quarter turn on.
TEST_P(SinCosPairTest, LargePathEveryStepAtEveryLane) {
  if (code() < 4) return;
  const bool l9 = code() == 5;
  const int B = l9 ? 32 : 16;
  std::vector<float> ofStep(256, 0.0f);
  int found = 0;
  for (uint32_t b = 0x461C4001u; found < 256; ++b) {
    const int j = sincos_large::Reduce(FromBits(b), l9).j;
    if (ofStep[j] == 0.0f) ofStep[j] = FromBits(b), ++found;
  }
  const int blocks = 256, len = blocks * B;
  std::vector<float> x(len), s(len), c(len);
  for (int b = 0; b < blocks; ++b) {
    for (int k = 0; k < B; ++k) x[b * B + k] = (b & 1 ? -1.0f : 1.0f) * ofStep[(b + k) % 256];
  }
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(kernel(f)(x.data(), s.data(), c.data(), len), tulStsNoErr);
    int bad = 0;
    for (int i = 0; i < len; ++i) {
      const sincos_large::Pair want = sincos_large::SinCos(x[i], l9, l9, true);
      if ((Bits(s[i]) != Bits(want.sin) || Bits(c[i]) != Bits(want.cos)) && ++bad <= 5) {
        ADD_FAILURE() << kFlavour[f] << " lane " << i % B << " step " << sincos_large::Reduce(x[i], l9).j
                      << std::hex << " x " << Bits(x[i]) << " sin " << Bits(s[i]) << " want " << Bits(want.sin)
                      << " cos " << Bits(c[i]) << " want " << Bits(want.cos);
      }
    }
    EXPECT_EQ(bad, 0) << kFlavour[f];
  }
}

// At L9 a NaN lane of the small path gives the quiet NaN of x with the sign bit (sign of x) XOR (NOT bit 0 of x) as
// its sine and NOT bit 0 of x as its cosine's sign, at every lane of a block and in the tail; the other lanes keep
// their values.
TEST_P(SinCosPairTest, NaNAtEachLaneOfASmallBlock) {
  if (code() != 5) return;
  const uint32_t nans[] = {0x7FC00000u, 0x7FC00001u, 0xFFC00000u, 0xFFC00001u, 0x7F800001u, 0xFF800002u,
                           0x7FFFFFFFu, 0xFFAAAAABu};
  std::vector<float> x(40);
  for (int i = 0; i < 40; ++i) x[i] = 2.5f - 0.43f * i;
  for (int f = 0; f < 3; ++f) {
    std::vector<float> ps(40), pc(40);
    ASSERT_EQ(kernel(f)(x.data(), ps.data(), pc.data(), 40), tulStsNoErr);
    for (int at = 0; at < 40; at += (at < 32 ? 1 : 7)) {
      for (uint32_t n : nans) {
        std::vector<float> in = x, s(40), c(40);
        in[at] = FromBits(n);
        ASSERT_EQ(kernel(f)(in.data(), s.data(), c.data(), 40), tulStsNoErr);
        const uint32_t q = n | 0x00400000u;
        EXPECT_EQ(Bits(s[at]), q ^ (~n << 31)) << kFlavour[f] << " at " << at << std::hex << " x " << n;
        EXPECT_EQ(Bits(c[at]), (q & 0x7FFFFFFFu) | (~n << 31)) << kFlavour[f] << " at " << at << std::hex << " x " << n;
        for (int i = 0; i < 40; ++i) {
          if (i == at) continue;
          EXPECT_EQ(Bits(s[i]), Bits(ps[i])) << kFlavour[f] << " at " << at << " i " << i;
          EXPECT_EQ(Bits(c[i]), Bits(pc[i])) << kFlavour[f] << " at " << at << " i " << i;
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(SinCosPairTest);

}  // namespace
}  // namespace quillon::test
