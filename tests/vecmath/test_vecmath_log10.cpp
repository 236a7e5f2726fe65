// The decimal logarithm on inputs of every class mixed in one call, denormals of either sign among them, at every
// level and in every flavour: each element's bits, the call's status and the control register at exit are those of
// the element-by-element path (taken when a hook is installed), in each rounding and denormal mode; the denormal
// elements against MPFR, the default NaN and -infinity on their own.
#include <cstdlib>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

class Log10Test : public VmLevelTest {
 protected:
  UnaryFn kernel(int flavour) const {
    static MathKernelTable* const tables[6] = {&own_tuls_sLog10_EX_ttab, &own_tuls_sLog10_E7_ttab,
                                               &own_tuls_sLog10_U8_ttab, &own_tuls_sLog10_Y8_ttab,
                                               &own_tuls_sLog10_E9_ttab, &own_tuls_sLog10_L9_ttab};
    return flavour == MathHA ? tulsLog10_32f_A24 : Slot(*tables[kCodeOfLevel[level()]], flavour);
  }
};

bool Denormal(uint32_t b) { return (b & 0x7F800000u) == 0 && (b & 0x7FFFFFFFu) != 0; }

// Which inputs MixedInputs draws.
enum class Mix {
  kEveryClass,  // a quarter denormals of either sign, the rest from every class
  kFinite,      // the same with the nonzero finite numbers only
  kSparse,      // normal numbers of either sign, about one element in 40 from the other classes
};

// Mixed inputs: a quarter denormals of either sign, the rest drawn from every class (random bit patterns, zeros,
// infinities, NaNs, positive normal numbers), or with Mix::kFinite only from the nonzero finite ones (normal numbers
// of either sign); now and then a run of denormals of either sign, so that whole vectors of them and vectors with one
// alone both occur. Mix::kSparse: normal numbers of either sign, so that most blocks of a kernel hold negative normal
// numbers as their only special elements, and now and then a zero, denormal, infinity or NaN among them.
std::vector<float> MixedInputs(uint64_t seed, int n, Mix mix = Mix::kEveryClass) {
  Rng rng(seed);
  std::vector<float> x(n);
  if (mix == Mix::kSparse) {
    static constexpr uint32_t kOthers[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00400000u,
                                           0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u, 0x7F800001u};
    for (int i = 0; i < n; ++i) {
      const uint32_t r = rng.Next();
      x[i] = FromBits(r % 40 == 0 ? kOthers[rng.Next() % 10]
                                  : (r & 0x80000000u) | (0x00800000u + rng.Next() % (0x7F800000u - 0x00800000u)));
    }
    return x;
  }
  const bool finite = mix == Mix::kFinite;
  for (int i = 0; i < n; ++i) {
    const uint32_t r = rng.Next();
    uint32_t b;
    switch (r % 8) {
      case 0:
      case 1:
        b = (r & 0x80000000u) | (1 + rng.Next() % 0x007FFFFFu);  // a denormal
        break;
      case 2: b = (r & 0x80000000u) | (rng.Next() % 3 == 0 ? 0x7F800000u : 0u); break;
      case 3: b = rng.Next() % 2 ? 0x7FC00000u | (rng.Next() & 0xFF) : 0xFFA00001u; break;
      case 4:
      case 5: b = 0x00800000u + rng.Next() % (0x7F7FFFFFu - 0x00800000u); break;
      default: b = rng.Next(); break;
    }
    if (finite && !Denormal(b)) b = (b & 0x80000000u) | (0x00800000u + b % (0x7F7FFFFFu - 0x00800000u));
    x[i] = FromBits(b);
  }
  for (int i = 40; i + 24 < n; i += 211) {
    for (int j = 0; j < 24; ++j) x[i + j] = FromBits((j % 5 == 0 ? 0x80000000u : 0u) | (1 + rng.Next() % 0x007FFFFFu));
  }
  return x;
}

struct Outcome {
  std::vector<float> y;
  int status;
  uint32_t mxcsr;
};

Outcome Call(UnaryFn k, const float* x, int n, uint32_t mode, bool hook) {
  Outcome o{std::vector<float>(n), 0, 0};
  ScopedMxcsr scoped(mode);
  if (hook) {
    HookRecorder rec;  // reports only; every special element goes through the element path
    o.status = k(x, o.y.data(), n);
    o.mxcsr = ReadMxcsr();
  } else {
    o.status = k(x, o.y.data(), n);
    o.mxcsr = ReadMxcsr();
  }
  return o;
}

constexpr uint32_t kModes[] = {0x1F80, 0x9FC0, 0x5F80, 0x3F80, 0x7F80, 0x1FC0, 0x9F80};

// Every flavour, mode, source offset and a few lengths: the same bits, status and control register at exit as the
// element-by-element path.
void ExpectElementPathResults(UnaryFn k, const std::vector<float>& x, int n, const char* what) {
  for (const uint32_t mode : kModes) {
    for (const int offset : {0, 3, 5}) {
      for (const int len : {n, 1 + offset, 31, 37, 70}) {
        const Outcome fast = Call(k, x.data() + offset, len, mode, false);
        const Outcome slow = Call(k, x.data() + offset, len, mode, true);
        EXPECT_EQ(fast.status, slow.status) << what << std::hex << " mode " << mode << std::dec << " len " << len;
        EXPECT_EQ(fast.mxcsr, slow.mxcsr) << what << std::hex << " mode " << mode << std::dec << " len " << len;
        int wrong = 0;
        for (int i = 0; i < len && wrong < 5; ++i) {
          if (Bits(fast.y[i]) == Bits(slow.y[i])) continue;
          ++wrong;
          ADD_FAILURE() << what << std::hex << " mode " << mode << " x " << Bits(x[offset + i]) << " got "
                        << Bits(fast.y[i]) << " want " << Bits(slow.y[i]) << std::dec << " at " << i;
        }
      }
    }
  }
}

TEST_P(Log10Test, MixedClassesMatchTheElementPath) {
  const int n = LightSweep() ? 700 : 4000;
  const char* const names[3] = {"LA", "HA", "A11"};
  for (const Mix mix : {Mix::kEveryClass, Mix::kFinite, Mix::kSparse}) {
    const std::vector<float> x = MixedInputs(3 + level(), n + 8, mix);
    for (int f = 0; f < 3; ++f) ExpectElementPathResults(kernel(f), x, n, names[f]);
  }
}

// The elements that are not positive normal numbers on their own terms, amid the others: the default NaN for a
// negative element or -infinity, -infinity for a zero (a denormal too under denormals-are-zero), a positive denormal
// within an ulp of MPFR (the masked kernels); the status that of the last element carrying one.
void ExpectSpecialResults(UnaryFn k, const std::vector<float>& x, bool daz) {
  const int n = static_cast<int>(x.size());
  const Outcome o = Call(k, x.data(), n, daz ? 0x1FC0 : 0x1F80, false);
  int expected = tulStsNoErr;
  for (int i = 0; i < n; ++i) {
    const uint32_t b = Bits(x[i]), y = Bits(o.y[i]);
    const bool zero = (b & 0x7FFFFFFFu) == 0 || (daz && Denormal(b));
    if (zero) {
      expected = tulStsSingularity;
      EXPECT_EQ(y, 0xFF800000u) << std::hex << b;
    } else if ((b >> 31) && (b & 0x7FFFFFFFu) <= 0x7F800000u) {
      expected = tulStsDomain;
      EXPECT_EQ(y, 0xFFC00000u) << std::hex << b;
    } else if (Denormal(b)) {
      const auto want = static_cast<int64_t>(Bits(static_cast<float>(Reference(x[i], mpfr_log10))));
      EXPECT_LE(std::abs(static_cast<int64_t>(y) - want), 1) << std::hex << b;
    }
  }
  EXPECT_EQ(o.status, expected) << daz;
}

TEST_P(Log10Test, SpecialElementsAmidOtherClasses) {
  if (level() < 2) GTEST_SKIP() << "the masked kernels";
  const int n = LightSweep() ? 500 : 3000;
  for (const Mix mix : {Mix::kEveryClass, Mix::kFinite, Mix::kSparse}) {
    const std::vector<float> x = MixedInputs(17 + level(), n, mix);
    for (const int f : {MathLA, MathHA, MathA11}) {
      for (const bool daz : {false, true}) ExpectSpecialResults(kernel(f), x, daz);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Log10Test);

}  // namespace
}  // namespace quillon::test
