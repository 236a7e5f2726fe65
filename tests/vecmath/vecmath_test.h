// Support of the vector-math tests: the level fixture of libQuillon.Elemfun, the kernel tables by code, MPFR
// references and ulp errors, control-register helpers.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quillon/elemfun.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::vmframe {
void SetLevelForTesting(int level);
int DetectedLevel();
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

inline bool LevelSupported(int level) {
  for (int l : SupportedLevels()) {
    if (l == level) return true;
  }
  return false;
}

inline uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
inline float FromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}

inline uint32_t ReadMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void WriteMxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }

// Sets the control register for a scope and puts the previous value back.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t v) : saved_(ReadMxcsr()) { WriteMxcsr(v); }
  ~ScopedMxcsr() { WriteMxcsr(saved_); }

 private:
  uint32_t saved_;
};

// The exact value of f(x), correctly rounded to double (MPFR at 200 bits).
template <class F>
double Reference(float x, F f) {
  mpfr_t v;
  mpfr_init2(v, 200);
  mpfr_set_flt(v, x, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

// Error of `got` in units of the last place of single precision at the exact value (subnormal spacing 2^-149
// below 2^-126); infinite when an infinity or a NaN disagrees with the exact value.
inline double UlpError(float got, double exact) {
  if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
  if (std::isnan(got)) return INFINITY;
  if (std::isinf(got) || std::fabs(exact) > 0x1.fffffep127) {
    // exact beyond the largest float: a result of +-FLT_MAX or infinity is within rounding
    if (std::isinf(got) && std::fabs(exact) >= 0x1.ffffffp127 && std::signbit(got) == std::signbit(exact)) return 0;
    if (std::isinf(got)) return INFINITY;
  }
  const double a = std::fabs(exact);
  int e;
  std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
  const double ulp = a < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, e - 24);
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

// Relative error of `got` (0 where the exact value is 0).
inline double RelError(float got, double exact) {
  if (exact == 0) return got == 0 ? 0.0 : INFINITY;
  if (std::isnan(got) || std::isinf(got)) return INFINITY;
  return std::fabs((static_cast<double>(got) - exact) / exact);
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
  explicit HookRecorder(float replace = NAN) {
    calls().clear();
    replacement() = replace;
    vecmath::SetMathErrorHookForTesting(&Seam);
  }
  ~HookRecorder() { vecmath::SetMathErrorHookForTesting(nullptr); }
  static std::vector<HookCall>& calls() {
    static std::vector<HookCall> c;
    return c;
  }

 private:
  static float& replacement() {
    static float r;
    return r;
  }
  static void Seam(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2,
                   const char* tag) {
    float* d = static_cast<float*>(dst1);
    calls().push_back({status, index, src1, src2, dst1, dst2, tag, d[index]});
    if (!std::isnan(replacement())) d[index] = replacement();
  }
};

// Every element's result is the same at every position, length (1 to 70) and 4-byte source offset within 32
// bytes, next to a special element (`special`, which must carry no status) or not, in place against an
// inaccessible page too; nothing past the end is written.
inline void ExpectPositionIndependent(UnaryFn k, const std::vector<float>& x, float special) {
  constexpr int kMax = 70;
  ASSERT_GE(x.size(), static_cast<size_t>(kMax));
  std::vector<float> ref(kMax);
  for (int i = 0; i < kMax; ++i) ASSERT_EQ(k(&x[i], &ref[i], 1), tulStsNoErr) << i;
  float refSpecial;
  ASSERT_EQ(k(&special, &refSpecial, 1), tulStsNoErr);
  const long page = sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  for (int len : SweepValues(1, kMax, 20, 7)) {
    for (int off = 0; off < 8; ++off) {
      alignas(32) float src[kMax + 8];
      alignas(32) float dst[kMax + 9];
      std::memcpy(src + off, x.data(), len * 4);
      dst[off + len] = 99.0f;
      src[off + len / 2] = special;
      ASSERT_EQ(k(src + off, dst + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        const float want = i == len / 2 ? refSpecial : ref[i];
        ASSERT_EQ(Bits(dst[off + i]), Bits(want)) << "len " << len << " off " << off << " i " << i;
      }
      ASSERT_EQ(dst[off + len], 99.0f);
    }
    float* g = reinterpret_cast<float*>(mem + page) - len;
    std::memcpy(g, x.data(), len * 4);
    ASSERT_EQ(k(g, g, len), tulStsNoErr);
    for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(g[i]), Bits(ref[i]));
  }
  munmap(mem, 2 * page);
}

// The largest error of a kernel over inputs with their exact values: in ulps, and relative (normal results).
struct Accuracy {
  double ulps = 0, rel = 0;
  float ulpsAt = 0, relAt = 0;
};
inline Accuracy Measure(UnaryFn k, const std::vector<float>& x, const std::vector<double>& exact) {
  std::vector<float> y(x.size());
  (void)k(x.data(), y.data(), static_cast<int>(x.size()));
  Accuracy a;
  for (size_t i = 0; i < x.size(); ++i) {
    const double u = UlpError(y[i], exact[i]);
    if (u > a.ulps) a.ulps = u, a.ulpsAt = x[i];
    const double ax = std::fabs(exact[i]);
    const double r = ax >= 0x1p-126 && ax < 0x1p128 ? RelError(y[i], exact[i]) : (u > 2 ? INFINITY : 0);
    if (r > a.rel) a.rel = r, a.relAt = x[i];
  }
  return a;
}

}  // namespace quillon::test
