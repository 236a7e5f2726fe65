// Support of the vector-math tests: the level fixture of libQuillon.Elemfun, the kernel tables by code, MPFR
// references and ulp errors, control-register helpers.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "quillon/elemfun.h"
#include "support/bits.h"
#include "support/control_registers.h"
#include "support/levels.h"
#include "support/sweep.h"

// The level of libQuillon.Elemfun (its own copy of the frame's level code).
namespace quillon::vmframe {
void SetLevelForTesting(int level);
int DetectedLevel();
extern std::atomic<int> g_level;
}  // namespace quillon::vmframe

namespace quillon::vecmath {
using MathErrorHookSeam = void (*)(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2,
                                   const char* tag);
void SetMathErrorHookForTesting(MathErrorHookSeam seam);
}  // namespace quillon::vecmath

namespace quillon::test {

// Runs a case at every supported level of both libraries.
class VmLevelTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    vmframe::SetLevelForTesting(GetParam());
  }
  void TearDown() override {
    vmframe::SetLevelForTesting(vmframe::DetectedLevel());
    LevelTest::TearDown();
  }
};

using UnaryFn = StatusCode (*)(const float*, float*, int);

// The table code each level's entry reads: EX E7 U8 U8 Y8 E9 L9.
inline constexpr int kCodeOfLevel[7] = {0, 1, 2, 2, 3, 4, 5};
// The lowest level whose processor runs each code's kernels.
inline constexpr int kLevelOfCode[6] = {0, 1, 2, 4, 5, 6};
inline constexpr const char* kCodeName[6] = {"EX", "E7", "U8", "Y8", "E9", "L9"};
inline const char* LevelCodeName(int level) {
  static const char* const names[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};
  return names[level];
}

inline UnaryFn Slot(const MathKernelTable& t, int flavour) { return reinterpret_cast<UnaryFn>(t.slot[flavour]); }

// One element through a kernel alone: its result (-7 where the kernel stores none) and, in *status, the status.
inline float One(UnaryFn f, float x, int* status) {
  float y = -7.0f;
  *status = f(&x, &y, 1);
  return y;
}

inline bool LevelSupported(int level) {
  for (int l : SupportedLevels()) {
    if (l == level) return true;
  }
  return false;
}

// Sets the x87 control word for a scope (by default the extended helpers' own: 64-bit significand, rounding to
// nearest, every exception masked), with the flags cleared on entry and on exit, and puts the previous word back.
class ScopedX87Word {
 public:
  explicit ScopedX87Word(uint16_t w = 0x037F) : saved_(ReadX87Word()) {
    WriteX87Word(w);
    ClearX87Flags();
  }
  ~ScopedX87Word() {
    ClearX87Flags();
    WriteX87Word(saved_);
  }

 private:
  uint16_t saved_;
};

// The exact value of f(x), correctly rounded to double (MPFR at 200 bits).
using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
double Reference(float x, MpfrFn f);
// The exact value of atan2(y, x), correctly rounded to double.
double Atan2Exact(float y, float x);

// Error of `got` in units of the last place of single precision at the exact value (subnormal spacing 2^-149
// below 2^-126); infinite when an infinity or a NaN disagrees with the exact value.
double UlpError(float got, double exact);

// Relative error of `got` (0 where the exact value is 0).
double RelError(float got, double exact);

// |got - exact| / |exact| of a double against a nonzero MPFR value, the difference taken at `precision` bits.
double MpfrRelError(double got, mpfr_srcptr exact, mpfr_prec_t precision);

// Whether the processor runs AVX2 and FMA (the four-lane double primitives of the complex fast paths).
inline bool HasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The x87 extended value with the given significand and sign-and-exponent word, and its two parts back.
inline long double ExtendedFromParts(uint64_t significand, uint16_t signExponent) {
  long double v = 0;
  std::memcpy(&v, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &signExponent, 2);
  return v;
}
inline uint64_t ExtendedSignificand(long double v) {
  uint64_t s;
  std::memcpy(&s, &v, 8);
  return s;
}
inline uint16_t ExtendedSignExponent(long double v) {
  uint16_t s;
  std::memcpy(&s, reinterpret_cast<const char*>(&v) + 8, 2);
  return s;
}
// The same 80 bits (the padding aside).
inline bool SameExtendedBits(long double a, long double b) {
  return ExtendedSignificand(a) == ExtendedSignificand(b) && ExtendedSignExponent(a) == ExtendedSignExponent(b);
}
// The x87 default NaN: negative, quiet, no payload.
inline bool IsDefaultExtendedNaN(long double v) {
  return ExtendedSignificand(v) == 0xC000000000000000ull && ExtendedSignExponent(v) == 0xFFFF;
}

// The bit pattern of a float as eight hexadecimal digits, for failure messages.
inline std::string Hex(float v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", Bits(v));
  return b;
}

// Distance in doubles between got and want; opposite signs (signed zeros included) are infinitely far, a NaN is as
// far from anything but a NaN.
inline int64_t DoubleUlps(double got, double want) {
  if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want) ? 0 : INT64_MAX;
  if (std::signbit(got) != std::signbit(want)) return INT64_MAX;
  const auto a = static_cast<int64_t>(Bits(got)), b = static_cast<int64_t>(Bits(want));
  return a > b ? a - b : b - a;
}
// The same in floats.
inline int64_t FloatUlps(float got, float want) {
  if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want) ? 0 : INT64_MAX;
  if (std::signbit(got) != std::signbit(want)) return INT64_MAX;
  const auto a = static_cast<int64_t>(Bits(got)), b = static_cast<int64_t>(Bits(want));
  return a > b ? a - b : b - a;
}

// Deterministic pseudo-random floats.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<uint32_t>(s_ >> 16);
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * (static_cast<float>(Next() >> 8) * 0x1p-24f); }

 private:
  uint64_t s_;
};

// Whether the opt-in exhaustive sweep over every float was asked for (QUILLON_VECMATH_FULL_SWEEP=1); never in CI.
inline bool FullSweep() {
  const char* v = std::getenv("QUILLON_VECMATH_FULL_SWEEP");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Records the hook's calls; installed for a scope.
struct HookCall {
  int status, index;
  const void *src1, *src2;
  void *dst1, *dst2;
  const char* tag;
  float elementAtCall;
};

class HookRecorder {
 public:
  // `replace`: the value the hook writes into the reported element (NaN: none).
  explicit HookRecorder(float replace = NAN);
  ~HookRecorder();
  static std::vector<HookCall>& calls();
};

// One hook call of a unary kernel: the element's index, the status, the element's bits when the hook ran, the
// source as both sources and the destination as both destinations, the tag.
void ExpectUnaryHookCall(const HookCall& c, int index, int status, uint32_t elementAtCall, const float* src,
                         const float* dst, const char* tag);

// An input, the bits of its result and the status of a call of that element alone.
struct UnaryCase {
  uint32_t x, y;
  int status;
};
void ExpectUnaryCases(UnaryFn k, const UnaryCase* cases, size_t n, int flavour);
template <size_t N>
void ExpectUnaryCases(UnaryFn k, const UnaryCase (&cases)[N], int flavour) {
  ExpectUnaryCases(k, cases, N, flavour);
}

// Every element's result is the same at every position, length (1 to 70) and 4-byte source offset within 32
// bytes, next to a special element (`special`, which must carry no status) or not, in place against an
// inaccessible page too; nothing past the end is written.
void ExpectPositionIndependent(UnaryFn k, const std::vector<float>& x, float special);

// A kernel over the first 100 elements of `base` (ordinary values) with one element `edge` put in each of the first
// 96 positions in turn, the call starting 32-byte aligned and one element on: the call returns `status`, that
// element's result has the bits `want`, and every other element has the result it has in the call of `base` alone.
void ExpectEdgeAtEveryPosition(UnaryFn k, const std::vector<float>& base, float edge, uint32_t want, int status);

// Inputs of an accuracy check with their exact values.
struct MathInputs {
  std::vector<float> x;
  std::vector<double> exact;
};

// The largest error of a kernel over inputs with their exact values: in ulps, and relative (normal results).
struct Accuracy {
  double ulps = 0, rel = 0;
  float ulpsAt = 0, relAt = 0;
};
Accuracy Measure(UnaryFn k, const std::vector<float>& x, const std::vector<double>& exact);

// Every result of `k` over `x` is within `bound` ulps of `f`'s exact value (the largest error is reported, with
// the input it is at).
inline void ExpectWithinUlps(UnaryFn k, MpfrFn f, const std::vector<float>& x, double bound, int flavour) {
  std::vector<double> exact;
  for (float v : x) exact.push_back(Reference(v, f));
  const Accuracy a = Measure(k, x, exact);
  EXPECT_LE(a.ulps, bound) << "flavour " << flavour << " at " << a.ulpsAt;
}

// ---- the inverse hyperbolic cosine and sine -----------------------------------------------------------------------
// Their high-accuracy logarithm takes one of 129 table rows by the rounded reciprocal 256 / s of its argument's
// significand s: the floats at and one ulp either side of every row boundary s = 256 / (n + 1/2) and every row centre
// s = 256 / n (n = 128..255), times each of `scales`.
inline std::vector<float> AroundLogarithmRows(std::initializer_list<float> scales) {
  std::vector<float> x;
  for (int n = 128; n < 256; ++n) {
    for (double s : {256.0 / n, 256.0 / (n + 0.5)}) {
      for (float scale : scales) {
        const float c = static_cast<float>(s * scale);
        x.insert(x.end(), {std::nextafter(c, 0.0f), c, std::nextafter(c, 2 * c)});
      }
    }
  }
  return x;
}

// k(-x) is k(x) with its sign bit exclusive-or'ed with `negatedSign` (0 for an even function, 0x80000000 for an odd
// one), bit for bit, for every element of `x` (given as magnitudes).
inline void ExpectParity(UnaryFn k, const std::vector<float>& x, uint32_t negatedSign, int flavour) {
  std::vector<float> neg(x.size()), a(x.size()), b(x.size());
  for (size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
  const int n = static_cast<int>(x.size());
  k(x.data(), a.data(), n);
  k(neg.data(), b.data(), n);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(a[i]) ^ negatedSign, Bits(b[i])) << flavour << " " << x[i];
}

// ---- the hyperbolic cosine and sine ------------------------------------------------------------------------------
// Both overflow beyond the same input and share their kernel families' bands, so their tests draw the same kinds of
// inputs.

inline constexpr uint32_t kHyperbolicLastFinite = 0x42B2D4FCu;  // 89.4159851
inline constexpr uint32_t kHyperbolicFirstOver = 0x42B2D4FDu;   // 89.4159927

// The magnitudes of the parity checks: 2000 uniform in [0, 89.5), then 2000 bit patterns below 90.
inline std::vector<float> HyperbolicParityInputs(uint64_t seed) {
  Rng rng(seed);
  std::vector<float> x(4000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = i < 2000 ? rng.Uniform(0.0f, 89.5f) : FromBits(rng.Next() % 0x42B40000u);
  return x;
}

// The inputs of the accuracy checks, with their exact values from `f`: n (3000 in the light sweep, else 60000)
// uniform in [-89.4, 89.4), n/2 bit patterns from 0x30000000 up to below the last finite input (every other one
// negated where `odd`), n/4 uniform in [-1, 1), then the patterns `edges`.
inline MathInputs HyperbolicInputs(uint64_t seed, MpfrFn f, bool odd, std::initializer_list<uint32_t> edges) {
  MathInputs r;
  Rng rng(seed);
  const int n = LightSweep() ? 3000 : 60000;
  for (int i = 0; i < n; ++i) r.x.push_back(rng.Uniform(-89.4f, 89.4f));
  for (int i = 0; i < n / 2; ++i) {
    const float v = FromBits(0x30000000u + rng.Next() % (kHyperbolicLastFinite - 0x30000000u));
    r.x.push_back(odd && i % 2 ? -v : v);
  }
  for (int i = 0; i < n / 4; ++i) r.x.push_back(rng.Uniform(-1.0f, 1.0f));
  for (uint32_t b : edges) r.x.push_back(FromBits(b));
  for (float v : r.x) r.exact.push_back(Reference(v, f));
  return r;
}

// The range served by the double routine of the compiled kernels, up to the last finite input: the patterns
// origin, origin + 7, ... (+ 97 in the light sweep) from `first` on, each followed by its negation where
// `withNegatives`.
inline std::vector<float> HyperbolicRoutineRange(uint32_t origin, uint32_t first, bool withNegatives) {
  std::vector<float> x;
  for (uint32_t b = origin; b <= kHyperbolicLastFinite; b += LightSweep() ? 97 : 7) {
    if (b < first) continue;
    x.push_back(FromBits(b));
    if (withNegatives) x.push_back(-FromBits(b));
  }
  return x;
}

// The caller's control register around a call of the `n` elements of `x` that gives `status`: with every flag
// raised and every exception masked (0x1FBF) the exception flags come back clear; with invalid, zero-divide and
// denormal unmasked (0x1900) no trap is taken and the register comes back as it was.
void ExpectCallerFlagsClearedAndNoTrap(UnaryFn k, const float* x, int n, int status, int flavour);

// The caller's control register after a call of the `n` elements of `x` that gives `status`, with every flag
// raised beforehand: with divide-by-zero, invalid and denormal unmasked (0x193F) it comes back as it was; with
// every exception masked (0x1FBF) only the precision flag stays.
void ExpectRegisterKeptWithFlagsRaised(UnaryFn k, const float* x, int n, int status, int flavour);

// Rounding toward zero (0x7F80) is honoured: every result of `x` is at most the one rounded to nearest times
// `slack` (compared in magnitude where `magnitude`), the call has no status, and some results differ from the
// nearest ones, or none does where `ownUnit` (a kernel that rounds on the x87 unit, under its own control word).
void ExpectTowardZeroNotAboveNearest(UnaryFn k, const std::vector<float>& x, float slack, bool magnitude,
                                     bool ownUnit, int flavour);

// A long call of `x` (from its start and from element 5) gives every element the result a call of that element
// alone gives, and the status of the last element that has one, whether the precision flag is up or down when the
// call starts, rounding to nearest or upward; the call ends with the precision flag up.
void ExpectLongCallAgreesWithSingleElements(UnaryFn k, const std::vector<float>& x, int flavour);

// The results of `x` are the same under the x87 word with a 64-bit and with a 53-bit significand, and the word is
// kept; the caller's word is back afterwards.
void ExpectX87PrecisionIgnored(UnaryFn k, const std::vector<float>& x);

// The largest ulp error of `k` over every float for which `inDomain` holds (the opt-in exhaustive sweep).
double ExhaustiveMaxUlp(UnaryFn k, MpfrFn reference, bool (*inDomain)(float));

}  // namespace quillon::test
