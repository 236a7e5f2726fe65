// NaN inputs of every sine, cosine, sine-cosine and tangent kernel slot at every table code: in a block of small
// arguments, in a block that takes the large-argument path and as a tail element. Every result is a quiet NaN with
// the input's payload; its sign is the input's wherever the kernel promises it (the one-element routines, the
// special lanes of the large path, the single-precision small paths of the SSE and AVX sine and cosine kernels);
// the AVX high-accuracy sine gives the sign toggled by the lowest payload bit (its parity step reads that bit), and
// the other small paths leave the sign to their arithmetic.
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using PairFn = StatusCode (*)(const float*, float*, float*, int);

enum Fn { kSinFn, kCosFn, kSinCosFn, kTanFn };
const char* const kFnName[4] = {"sin", "cos", "sincos", "tan"};
const char* const kFlName[3] = {"LA", "HA", "A11"};
MathKernelTable* const kTables[4][6] = {
    {&own_tuls_sSin_EX_ttab, &own_tuls_sSin_E7_ttab, &own_tuls_sSin_U8_ttab, &own_tuls_sSin_Y8_ttab,
     &own_tuls_sSin_E9_ttab, &own_tuls_sSin_L9_ttab},
    {&own_tuls_sCos_EX_ttab, &own_tuls_sCos_E7_ttab, &own_tuls_sCos_U8_ttab, &own_tuls_sCos_Y8_ttab,
     &own_tuls_sCos_E9_ttab, &own_tuls_sCos_L9_ttab},
    {&own_tuls_sSinCos_EX_ttab, &own_tuls_sSinCos_E7_ttab, &own_tuls_sSinCos_U8_ttab, &own_tuls_sSinCos_Y8_ttab,
     &own_tuls_sSinCos_E9_ttab, &own_tuls_sSinCos_L9_ttab},
    {&own_tuls_sTan_EX_ttab, &own_tuls_sTan_E7_ttab, &own_tuls_sTan_U8_ttab, &own_tuls_sTan_Y8_ttab,
     &own_tuls_sTan_E9_ttab, &own_tuls_sTan_L9_ttab},
};

// What a slot promises for the sign of a NaN off the large path.
enum SignRule { kKept, kToggledByLowBit, kFree };

SignRule SmallPathSign(Fn fn, int code, int flavour) {
  switch (fn) {
    case kSinFn:
    case kCosFn:
      if (code <= 3) return kKept;  // one-element routines, SSE small paths
      if (code == 4 && fn == kSinFn) return flavour == MathHA ? kToggledByLowBit : kKept;
      return kFree;  // the AVX cosine, the AVX2 kernels
    case kSinCosFn:
      return code <= 3 ? kKept : kFree;
    case kTanFn:
      return code <= 3 || (code == 4 && flavour == MathHA) || (code == 5 && flavour == MathHA) ? kKept : kFree;
  }
  return kFree;
}

class TrigNaNTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  // the results (the sines, then the cosines for the pair) of x through slot `flavour` of function `fn`
  std::vector<float> run(Fn fn, int flavour, const std::vector<float>& x) const {
    const int n = static_cast<int>(x.size());
    std::vector<float> y(2 * n, 0.0f);
    void* k = reinterpret_cast<void*>(kTables[fn][code()]->slot[flavour]);
    StatusCode s;
    if (fn == kSinCosFn) {
      s = reinterpret_cast<PairFn>(k)(x.data(), y.data(), y.data() + n, n);
    } else {
      s = reinterpret_cast<UnaryFn>(k)(x.data(), y.data(), n);
      y.resize(n);
    }
    EXPECT_EQ(s, tulStsNoErr);
    return y;
  }
};

TEST_P(TrigNaNTest, QuietWithPayloadAndTheSignEachKernelGives) {
  // signalling and quiet, both signs, lowest payload bit set and clear
  const uint32_t nans[] = {0x7F800001u, 0xFF800001u, 0x7FA00002u, 0xFFA00002u, 0x7FC12345u,
                           0xFFC12345u, 0x7FC00000u, 0xFFC54320u, 0x7FFFFFFFu, 0xFFBFFFFEu};
  constexpr int kLen = 64 + 3;  // two blocks of 32 (four of 16), a tail of 3
  for (int fn = 0; fn < 4; ++fn) {
    for (int fl = 0; fl < 3; ++fl) {
      const SignRule rule = SmallPathSign(static_cast<Fn>(fn), code(), fl);
      for (uint32_t nan : nans) {
        const uint32_t quiet = nan | 0x00400000u;
        const uint32_t small = rule == kToggledByLowBit ? quiet ^ ((nan & 1u) << 31) : quiet;
        // lane 5: a block of small arguments; lane 37: a block with 20000 at lane 40 (the large path); lane 65: tail
        std::vector<float> x(kLen);
        for (int i = 0; i < kLen; ++i) x[i] = 0.25f * static_cast<float>(i % 13) - 1.5f;
        x[40] = 20000.0f;
        x[5] = x[37] = x[65] = FromBits(nan);
        const std::vector<float> y = run(static_cast<Fn>(fn), fl, x);
        for (int part = 0; part < (fn == kSinCosFn ? 2 : 1); ++part) {
          for (int i : {5, 37, 65}) {
            const uint32_t got = Bits(y[part * kLen + i]);
            const bool largePath = i == 37;
            SCOPED_TRACE(testing::Message() << kFnName[fn] << (part ? " (cos)" : "") << " " << kCodeName[code()]
                                            << " " << kFlName[fl] << std::hex << " x " << nan << " lane "
                                            << std::dec << i << std::hex << " got " << got);
            EXPECT_EQ(got & 0x7FFFFFFFu, quiet & 0x7FFFFFFFu);
            if (largePath || rule != kFree) {
              EXPECT_EQ(got, largePath ? quiet : small);
            }
          }
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(TrigNaNTest);

}  // namespace
}  // namespace quillon::test
