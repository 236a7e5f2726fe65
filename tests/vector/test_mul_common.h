// Helpers of the multiplication tests: arrays at chosen byte offsets, bit-exact comparisons, random data and a
// scoped rounding mode.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/types.h"
#include "support/bits.h"
#include "support/control_registers.h"
#include "support/guarded_pages.h"

namespace quillon::test::multest {

// `n` elements of T starting `offset` bytes past a 64-byte boundary, with guard bytes around them.
template <class T>
class Arr {
 public:
  Arr(std::size_t n, std::size_t offset = 0) : n_(n), raw_(n * sizeof(T) + offset + 192, 0xCD) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw_.data());
    const uintptr_t aligned = (base + 64 + 63) & ~uintptr_t{63};
    p_ = reinterpret_cast<T*>(aligned + offset);
  }
  T* data() { return p_; }
  T& operator[](std::size_t i) { return p_[i]; }
  std::size_t size() const { return n_; }
  // The guard bytes before and after the n elements are untouched.
  bool GuardsIntact() const {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p_);
    for (int k = 1; k <= 32; ++k)
      if (b[-k] != 0xCD) return false;
    for (std::size_t k = 0; k < 32; ++k)
      if (b[n_ * sizeof(T) + k] != 0xCD) return false;
    return true;
  }

 private:
  std::size_t n_;
  std::vector<unsigned char> raw_;
  T* p_;
};

// Equal bit patterns, or both NaN (NaN sign and payload are not fixed).
inline bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); }
inline bool Same(Complex32f a, Complex32f b) { return Same(a.re, b.re) && Same(a.im, b.im); }

inline ::testing::AssertionResult SameF(const char* ea, const char* eb, float a, float b) {
  if (Same(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ea << " = " << a << " (0x" << std::hex << Bits(a) << ") differs from " << eb
                                       << " = " << std::dec << b << " (0x" << std::hex << Bits(b) << ")";
}
inline ::testing::AssertionResult SameC(const char* ea, const char* eb, Complex32f a, Complex32f b) {
  if (Same(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ea << " = (" << a.re << ", " << a.im << ") differs from " << eb << " = ("
                                       << b.re << ", " << b.im << ") bits " << std::hex << Bits(a.re) << " "
                                       << Bits(a.im) << " vs " << Bits(b.re) << " " << Bits(b.im);
}

// Random floats with varied exponents and signs (finite), so that products round.
class Rng {
 public:
  explicit Rng(uint32_t seed = 12345) : g_(seed) {}
  float F() {
    std::uniform_real_distribution<float> m(1.0f, 2.0f);
    std::uniform_int_distribution<int> e(-6, 6);
    const float v = std::ldexp(m(g_), e(g_));
    return (g_() & 1) ? -v : v;
  }
  Complex32f C() { return Complex32f{F(), F()}; }
  int32_t I32() { return static_cast<int32_t>(g_()); }
  uint32_t U32() { return static_cast<uint32_t>(g_()); }
  std::mt19937& engine() { return g_; }

 private:
  std::mt19937 g_;
};

// The SSE rounding-control field set for the scope of the object, restored afterwards.
class ScopedRounding : public ScopedMxcsr {
 public:
  explicit ScopedRounding(unsigned rc) : ScopedMxcsr((ReadMxcsr() & ~0x6000u) | rc) {}
};
inline constexpr unsigned kRoundNearest = 0x0000, kRoundDown = 0x2000, kRoundUp = 0x4000, kRoundZero = 0x6000;

inline constexpr int kLevelL9 = 6;

// v * 2^-sf rounded to nearest with ties to even and clamped to [lo, hi], for any exact v below 2^100 in magnitude
// and any sf: worked out with 128-bit floor division and a remainder comparison.
inline int64_t RefScale(__int128 v, int sf, int64_t lo, int64_t hi) {
  auto clamp = [&](__int128 r) -> int64_t { return r < lo ? lo : (r > hi ? hi : static_cast<int64_t>(r)); };
  if (v == 0) return 0;
  if (sf <= 0) {
    __int128 r = v;
    for (long long k = 0; k < -static_cast<long long>(sf); ++k) {
      r *= 2;
      if (r > hi || r < lo) return clamp(r);
    }
    return clamp(r);
  }
  if (sf > 110) return 0;
  const __int128 d = static_cast<__int128>(1) << sf;
  __int128 q = v / d, r = v % d;
  if (r < 0) r += d, q -= 1;  // floor division
  if (2 * r > d || (2 * r == d && (q & 1) != 0)) q += 1;
  return clamp(q);
}
inline int32_t RefScale32(__int128 v, int sf) { return static_cast<int32_t>(RefScale(v, sf, INT32_MIN, INT32_MAX)); }

// Scale factors worth sweeping for an operation whose classes change at `upper` and `lower`.
inline std::vector<int> ScaleFactors(int upper, int lower) {
  std::vector<int> s = {INT32_MIN, INT32_MIN + 1, -1000, lower - 2, lower - 1, lower, lower + 1, -2, -1, 0, 1, 2, 3,
                        upper - 2, upper - 1, upper, upper + 1, upper + 2, 1000, INT32_MAX - 1, INT32_MAX};
  for (int k = lower; k <= upper; k += 7) s.push_back(k);
  return s;
}

// How a complex product call over overlapping arrays groups its elements at a level: one at a time at the levels
// that test for overlap (mx, e9, l9); at the 128-bit levels, from 5 elements on, one element first when dst is 8
// bytes past a 16-byte boundary, then steps of four whose inputs are all read before the step stores, then the rest
// one at a time.
inline std::vector<int> OverlapUnits(int level, const void* dst, int len) {
  std::vector<int> units;
  int i = 0;
  if (level >= 1 && level <= 4 && len >= 5) {
    if (reinterpret_cast<uintptr_t>(dst) % 16 == 8) units.push_back(1), i = 1;
    for (; i + 4 <= len; i += 4) units.push_back(4);
  }
  for (; i < len; ++i) units.push_back(1);
  return units;
}

// Runs the units on the reference arrays: `calc(i)` reads element i's inputs and returns its result, which goes to
// d[i] once the unit's inputs are all read.
template <class Calc>
void RunUnits(const std::vector<int>& units, Complex32f* d, Calc&& calc) {
  int i = 0;
  for (int u : units) {
    Complex32f r[4];
    for (int k = 0; k < u; ++k) r[k] = calc(i + k);
    for (int k = 0; k < u; ++k) d[i + k] = r[k];
    i += u;
  }
}

}  // namespace quillon::test::multest
