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
#include <functional>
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

// ---- every offset and cut against each element alone -----------------------------------------------------------
// One element-wise call on floats: `run(src1, src2, dst, len)`, each element `floats1` floats of the first source,
// `floats2` of the second and `dstFloats` of the destination (an in-place form copies its accumulator or operand
// from src2 into dst first and works there).
struct ElementwiseRow {
  const char* name;
  int floats1, floats2, dstFloats;
  std::function<void(const float* src1, const float* src2, float* dst, int len)> run;
};

// Elements of the kinds a product can meet: NaNs of both signs and with payloads, infinities, zeros of both signs,
// 2^64 (whose products with finite values overflow), a subnormal, and ordinary values (0.33 and -0.22 among them).
inline std::vector<float> ProductOperands(std::mt19937& g, int floats) {
  const uint32_t kinds[] = {0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0xffd54321u, 0x7f800000u, 0xff800000u,
                            0x00000000u, 0x80000000u, 0x5f800000u, 0xdf800000u, 0x00000003u, 0x3ea8f5c3u,
                            0xbe6147aeu};
  std::uniform_real_distribution<float> u(0.5f, 2.0f);
  std::vector<float> v(static_cast<size_t>(floats));
  for (float& x : v) {
    if (g() % 3 == 0) {
      const uint32_t k = kinds[g() % (sizeof kinds / sizeof kinds[0])];
      std::memcpy(&x, &k, 4);
    } else {
      x = u(g) * ((g() & 1) ? -1.0f : 1.0f);
    }
  }
  return v;
}

// Runs `row` over the first len elements of a and b (a.size() / floats1 elements, b sized to match) for every len
// from 1 to the elements given (every cut), with the destination, the sources, and all of them at every 4-byte
// offset within 64 bytes (the light sweep keeps the offsets of SweepOffsets), and compares every result with that of its element alone (a call of one element into
// arrays on a 64-byte boundary): the same bits where that result is not a NaN, a NaN where it is.
inline ::testing::AssertionResult AloneAtEveryOffsetAndCut(const ElementwiseRow& row, const std::vector<float>& a,
                                                           const std::vector<float>& b,
                                                           const std::vector<int>& offsets) {
  const int n = static_cast<int>(a.size()) / row.floats1;
  std::vector<uint32_t> alone(static_cast<size_t>(n * row.dstFloats));
  for (int i = 0; i < n; ++i) {
    Arr<float> x(row.floats1), y(row.floats2), d(row.dstFloats);
    std::memcpy(x.data(), &a[i * row.floats1], 4 * row.floats1);
    std::memcpy(y.data(), &b[i * row.floats2], 4 * row.floats2);
    row.run(x.data(), y.data(), d.data(), 1);
    std::memcpy(&alone[i * row.dstFloats], d.data(), 4 * row.dstFloats);
  }
  for (int len = 1; len <= n; ++len)
    for (int od : offsets)
      for (int os : offsets) {
        if (od != 0 && os != 0 && od != os) continue;  // destination moved, sources moved, all moved
        Arr<float> x(len * row.floats1, 4 * os), y(len * row.floats2, 4 * os), d(len * row.dstFloats, 4 * od);
        std::memcpy(x.data(), a.data(), 4 * len * row.floats1);
        std::memcpy(y.data(), b.data(), 4 * len * row.floats2);
        row.run(x.data(), y.data(), d.data(), len);
        if (!d.GuardsIntact()) return ::testing::AssertionFailure() << row.name << ": a write beyond the destination";
        for (int k = 0; k < len * row.dstFloats; ++k) {
          uint32_t got;
          std::memcpy(&got, &d[k], 4);
          const uint32_t want = alone[k];
          const bool nanWant = (want & 0x7fffffffu) > 0x7f800000u, nanGot = (got & 0x7fffffffu) > 0x7f800000u;
          if (got == want || (nanWant && nanGot)) continue;
          const int e = k / row.dstFloats;
          auto fail = ::testing::AssertionFailure();
          fail << row.name << ", length " << len << ", destination +" << 4 * od << ", sources +" << 4 * os
               << ": element " << e << " part " << k % row.dstFloats << " is 0x" << std::hex << got
               << ", alone 0x" << want << "; operands";
          for (int f = 0; f < row.floats1; ++f) fail << " 0x" << Bits(a[e * row.floats1 + f]);
          fail << " and";
          for (int f = 0; f < row.floats2; ++f) fail << " 0x" << Bits(b[e * row.floats2 + f]);
          return fail;
        }
      }
  return ::testing::AssertionSuccess();
}

}  // namespace quillon::test::multest
