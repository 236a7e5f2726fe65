// Sine and cosine at every level and in every flavour: accuracy of the small- and large-argument paths against
// MPFR, the threshold between them, special lanes and the hook, block-dependent results, signs of zero.
#include <cstdio>

#include "sincos_large_reference.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

struct TrigFunction {
  const char* name;
  UnaryFn exported;
  MathKernelTable* tables[6];
  MpfrFn reference;
  bool cosine;
};
const TrigFunction kSin = {"sin",
                           tulsSin_32f_A24,
                           {&own_tuls_sSin_EX_ttab, &own_tuls_sSin_E7_ttab, &own_tuls_sSin_U8_ttab,
                            &own_tuls_sSin_Y8_ttab, &own_tuls_sSin_E9_ttab, &own_tuls_sSin_L9_ttab},
                           mpfr_sin,
                           false};
const TrigFunction kCos = {"cos",
                           tulsCos_32f_A24,
                           {&own_tuls_sCos_EX_ttab, &own_tuls_sCos_E7_ttab, &own_tuls_sCos_U8_ttab,
                            &own_tuls_sCos_Y8_ttab, &own_tuls_sCos_E9_ttab, &own_tuls_sCos_L9_ttab},
                           mpfr_cos,
                           true};
const TrigFunction* const kBoth[2] = {&kSin, &kCos};

class SinCosTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn kernel(const TrigFunction& f, int flavour) const {
    return flavour == MathHA ? f.exported : Slot(*f.tables[code()], flavour);
  }
  // whether the kernel runs on the 32-element frame (else it is an EX or E7 kernel)
  bool compiled(const TrigFunction& f, int flavour) const {
    if (code() >= 4) return true;
    if (code() <= 1 || flavour == MathHA) return false;
    return f.cosine || code() == 3;  // U8: the cosine's LA and A11; Y8: both functions' LA and A11
  }
};

struct TrigInputs {
  std::vector<float> small, large;
  std::vector<double> sinSmall, cosSmall, sinLarge, cosLarge;
};
const TrigInputs& Inputs() {
  static const TrigInputs in = [] {
    TrigInputs r;
    Rng rng(41);
    const int n = LightSweep() ? 1024 : 16384;  // multiples of 32: the large set fills whole blocks
    for (int i = 0; i < n; ++i) r.small.push_back(rng.Uniform(-10000.0f, 10000.0f));
    for (int i = 0; i < n / 4; ++i) r.small.push_back(rng.Uniform(-3.2f, 3.2f));
    for (int i = 0; i < n; ++i) {
      const int e = 14 + static_cast<int>(rng.Next() % 114);  // 2^14 .. 2^127
      r.large.push_back(std::ldexp(rng.Uniform(1.0f, 2.0f), e) * (rng.Next() & 1 ? -1.0f : 1.0f));
    }
    // the reduction's own boundaries
    for (float v : {0x1p23f, 0x1p23f - 1, 0x1p30f, 0x1p30f - 64, 0x1p54f, 0x1p79f, 0x1p104f, 0x1.fffffep127f,
                    10000.0009765625f, 131072.0f})
      r.large.push_back(v);
    while (r.large.size() % 32) r.large.push_back(12345.0f);
    for (float v : r.small) r.sinSmall.push_back(Reference(v, mpfr_sin)), r.cosSmall.push_back(Reference(v, mpfr_cos));
    for (float v : r.large) r.sinLarge.push_back(Reference(v, mpfr_sin)), r.cosLarge.push_back(Reference(v, mpfr_cos));
    return r;
  }();
  return in;
}

double MaxAbsError(UnaryFn k, const std::vector<float>& x, const std::vector<double>& exact) {
  std::vector<float> y(x.size());
  (void)k(x.data(), y.data(), static_cast<int>(x.size()));
  double worst = 0;
  for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(y[i] - exact[i]));
  return worst;
}

TEST_P(SinCosTest, AccuracyAgainstMpfr) {
  const TrigInputs& in = Inputs();
  for (const TrigFunction* f : kBoth) {
    const auto& exactSmall = f->cosine ? in.cosSmall : in.sinSmall;
    const auto& exactLarge = f->cosine ? in.cosLarge : in.sinLarge;
    for (int fl = 0; fl < 3; ++fl) {
      const UnaryFn k = kernel(*f, fl);
      const Accuracy small = Measure(k, in.small, exactSmall);
      const Accuracy large = Measure(k, in.large, exactLarge);
      const double abs = MaxAbsError(k, in.small, exactSmall);
      std::printf("%s %s %s: small %.3f ulp (abs %.3g), large %.3f ulp\n", f->name, LevelCodeName(level()),
                  fl == 0 ? "LA" : fl == 1 ? "HA" : "A11", small.ulps, abs, large.ulps);
      // the large path: within 1 ulp in every flavour of the compiled kernels, and in the one-element routines
      EXPECT_LE(large.ulps, 1.0) << f->name << " " << fl << " at " << large.ulpsAt;
      // "about" 0.6 ulp (E9, L9 HA; 0.6003 measured), 2.2 / 2.1 (E9 / L9 LA sine), 1.5 (L9 LA cosine, 1.511
      // measured), 3 (SSE LA); the compiled 11-bit kernels 1.5e-4 absolute, the E7 ones 11 bits of [-1, 1]
      if (fl == MathHA) {
        EXPECT_LE(small.ulps, code() >= 4 ? 0.61 : 1.0) << f->name << " at " << small.ulpsAt;
      } else if (fl == MathLA) {
        const double bound = code() == 5 ? (f->cosine ? 1.52 : 2.1) : code() == 4 && !f->cosine ? 2.2 : 3.0;
        EXPECT_LE(small.ulps, bound) << f->name << " at " << small.ulpsAt;
      } else {
        EXPECT_LE(abs, compiled(*f, fl) ? 1.5e-4 : 0x1p-11) << f->name;
      }
    }
  }
}

TEST_P(SinCosTest, ThresholdSendsAWholeBlockToTheLargePath) {
  for (const TrigFunction* f : kBoth) {
    for (int fl = 0; fl < 3; ++fl) {
      if (!compiled(*f, fl)) continue;
      const UnaryFn k = kernel(*f, fl);
      std::vector<float> x(33);
      for (int i = 0; i < 33; ++i) x[i] = 0.5f + 0.37f * i;
      for (uint32_t big : {0x461C4000u, 0x461C4001u}) {
        for (int at : {5, 32}) {  // in the block, in the tail
          std::vector<float> in = x, y(33);
          in[at] = FromBits(big);
          ASSERT_EQ(k(in.data(), y.data(), 33), tulStsNoErr);
          const bool largeBlock = at < 32 && big == 0x461C4001u;
          for (int i = 0; i < 33; ++i) {
            float alone;
            ASSERT_EQ(k(&in[i], &alone, 1), tulStsNoErr);
            if (largeBlock && i < 32 && i != at) {
              // the large path: within 1 ulp however short the flavour's small path is
              EXPECT_LE(UlpError(y[i], Reference(in[i], f->reference)), 1.0) << f->name << fl << " i " << i;
            } else {
              EXPECT_EQ(Bits(y[i]), Bits(alone)) << f->name << fl << " i " << i << " big " << std::hex << big;
            }
          }
        }
      }
    }
  }
}

// The large path at every lane of a block: every row of the bits of 1/(2 pi), the turn product's carries, the
// largest floats, tiny and wrapping arguments, each at several lane positions, and large tail elements, against the
// path's step-by-step model.
TEST_P(SinCosTest, LargePathEveryRowAtEveryLane) {
  const std::vector<float> v = sincos_large::HardArguments(7);
  const int blocks = 64, len = blocks * 32 + 31;
  std::vector<float> x(len);
  for (int b = 0; b < blocks; ++b) {
    bool large = false;
    for (int k = 0; k < 32; ++k) {
      x[b * 32 + k] = v[(b * 37 + k) % v.size()];
      large |= std::fabs(x[b * 32 + k]) > 10000.0f;
    }
    if (!large) x[b * 32 + b % 32] = 12345.0f;
  }
  for (int i = blocks * 32; i < len; ++i) x[i] = v[(i * 11) % v.size()];
  const bool l9 = code() == 5;
  for (const TrigFunction* f : kBoth) {
    for (int fl = 0; fl < 3; ++fl) {
      if (!compiled(*f, fl)) continue;
      std::vector<float> y(len);
      ASSERT_EQ(kernel(*f, fl)(x.data(), y.data(), len), tulStsNoErr);
      int bad = 0;
      for (int i = 0; i < len; ++i) {
        const bool tail = i >= blocks * 32;
        if (tail && !(std::fabs(x[i]) > 10000.0f)) continue;
        // the tail's one-element form rounds the four products of the conversion to radians before adding them
        const sincos_large::Pair want = sincos_large::SinCos(x[i], l9, l9 && !tail, false);
        const float w = f->cosine ? want.cos : want.sin;
        if (Bits(y[i]) != Bits(w) && ++bad <= 5) {
          ADD_FAILURE() << f->name << " " << fl << " lane " << i % 32 << std::hex << " x " << Bits(x[i]) << " got "
                        << Bits(y[i]) << " want " << Bits(w);
        }
      }
      EXPECT_EQ(bad, 0) << f->name << " " << fl;
    }
  }
}

// At L9 a NaN lane of the small path comes back as the quiet NaN of x with the sign bit (sign of x) XOR (NOT bit 0
// of x), at every lane of a block and in the tail, and leaves the other lanes as they are without it.
TEST_P(SinCosTest, NaNAtEachLaneOfASmallBlock) {
  if (code() != 5) return;
  const uint32_t nans[] = {0x7FC00000u, 0x7FC00001u, 0xFFC00000u, 0xFFC00001u, 0x7F800001u, 0xFF800002u,
                           0x7FFFFFFFu, 0xFFAAAAABu};
  std::vector<float> x(40);
  for (int i = 0; i < 40; ++i) x[i] = -3.0f + 0.61f * i;
  for (const TrigFunction* f : kBoth) {
    for (int fl = 0; fl < 3; ++fl) {
      const UnaryFn k = kernel(*f, fl);
      std::vector<float> plain(40);
      ASSERT_EQ(k(x.data(), plain.data(), 40), tulStsNoErr);
      for (int at = 0; at < 40; at += (at < 32 ? 1 : 7)) {
        for (uint32_t n : nans) {
          std::vector<float> in = x, y(40);
          in[at] = FromBits(n);
          ASSERT_EQ(k(in.data(), y.data(), 40), tulStsNoErr);
          const uint32_t want = (n | 0x00400000u) ^ (~n << 31);
          EXPECT_EQ(Bits(y[at]), want) << f->name << fl << " at " << at << std::hex << " x " << n;
          for (int i = 0; i < 40; ++i) {
            if (i != at) {
              EXPECT_EQ(Bits(y[i]), Bits(plain[i])) << f->name << fl << " at " << at << " i " << i;
            }
          }
        }
      }
    }
  }
}

TEST_P(SinCosTest, InfinityAtEachLaneOfABlock) {
  for (const TrigFunction* f : kBoth) {
    for (int fl = 0; fl < 3; ++fl) {
      const UnaryFn k = kernel(*f, fl);
      for (int lane = 0; lane < 32; lane += LightSweep() ? 7 : 1) {
        std::vector<float> x(40, 0.25f), y(40);
        x[lane] = lane % 2 ? -INFINITY : INFINITY;
        x[35] = NAN;
        HookRecorder rec;
        EXPECT_EQ(k(x.data(), y.data(), 40), tulStsDomain);
        EXPECT_EQ(Bits(y[lane]), 0xFFC00000u) << f->name << fl << " lane " << lane;
        EXPECT_TRUE(std::isnan(y[35]));
        ASSERT_EQ(HookRecorder::calls().size(), 1u);
        EXPECT_EQ(HookRecorder::calls()[0].index, lane);
        EXPECT_EQ(HookRecorder::calls()[0].status, 19);
        for (int i = 0; i < 40; ++i) {
          if (i != lane && i != 35) {
            EXPECT_TRUE(std::isfinite(y[i])) << i;
          }
        }
      }
    }
  }
}

TEST_P(SinCosTest, ZerosSignsAndTelltaleValues) {
  for (int fl = 0; fl < 3; ++fl) {
    const UnaryFn s = kernel(kSin, fl);
    float y;
    const float mz = -0.0f, pi = FromBits(0x40490FDB), halfPi = FromBits(0x3FC90FDB);
    ASSERT_EQ(s(&mz, &y, 1), tulStsNoErr);
    EXPECT_EQ(Bits(y), 0x80000000u) << fl;  // the small path keeps the sign of zero
    if (compiled(kSin, fl) && code() >= 4) {
      // -0 in a block that takes the large path gives +0
      std::vector<float> x(32, 1.0f), out(32);
      x[3] = -0.0f;
      x[9] = 20000.0f;
      ASSERT_EQ(s(x.data(), out.data(), 32), tulStsNoErr);
      EXPECT_EQ(Bits(out[3]), 0u) << fl;
    }
    if (code() == 5) {
      ASSERT_EQ(s(&pi, &y, 1), tulStsNoErr);
      EXPECT_EQ(Bits(y), 0xB3BBBD2Eu) << fl;
    }
    if (code() >= 4) {
      ASSERT_EQ(s(&halfPi, &y, 1), tulStsNoErr);
      if (fl == MathA11) {
        EXPECT_GT(y, 1.0f);
      } else {
        EXPECT_EQ(y, 1.0f) << fl;
      }
    }
  }
  for (int fl = 0; fl < 3; ++fl) {
    float y;
    const float z = 0.0f;
    ASSERT_EQ(kernel(kCos, fl)(&z, &y, 1), tulStsNoErr);
    if (fl != MathA11) {
      EXPECT_EQ(y, 1.0f) << fl;
    }
  }
}

TEST_P(SinCosTest, ResultsDoNotDependOnPositionWithoutLargeElements) {
  Rng rng(5 + level());
  std::vector<float> x(70);
  for (float& v : x) v = rng.Uniform(-3999.0f, 3999.0f);  // below every kernel's threshold
  for (const TrigFunction* f : kBoth) {
    for (int fl = 0; fl < 3; ++fl) ExpectPositionIndependent(kernel(*f, fl), x, 0.5f);
  }
}

QUILLON_AT_EVERY_LEVEL(SinCosTest);

}  // namespace
}  // namespace quillon::test
