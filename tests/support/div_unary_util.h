// Helpers of the division, square, square-root and related tests: guarded buffers at chosen alignments, bit views,
// ulp distances, the SSE control register, and per-level tables of the internal kernels.
#pragma once

#include <gtest/gtest.h>
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/types.h"
#include "quillon/waveprim.h"
#include "support/bits.h"

#define QUILLON_LEVEL_DECLS "vector/div/kernels.inc"
#include "support/in_every_level.h"

namespace quillon::test {

// The same kernel of every level, indexed by level: QUILLON_PER_LEVEL(ownsDiv_64f)[level].
#define QUILLON_PER_LEVEL(name)                                                                               \
  (std::array<decltype(&::quillon::mx::name), 7>{&::quillon::mx::name, &::quillon::m7::name, &::quillon::u8::name, \
                                                 &::quillon::n8::name, &::quillon::y8::name, &::quillon::e9::name, \
                                                 &::quillon::l9::name})

inline float F(uint32_t u) { float x; std::memcpy(&x, &u, 4); return x; }
inline double D(uint64_t u) { double x; std::memcpy(&x, &u, 8); return x; }

// Distance in units in the last place between two finite floats of the same sign (or zeros).
inline int64_t UlpDiff(float a, float b) {
  auto key = [](float x) {
    const int32_t i = static_cast<int32_t>(Bits(x));
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  const int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}
inline int64_t UlpDiff(double a, double b) {
  auto key = [](double x) {
    const int64_t i = static_cast<int64_t>(Bits(x));
    return i < 0 ? static_cast<__int128>(INT64_MIN) - i : static_cast<__int128>(i);
  };
  const __int128 d = key(a) - key(b);
  return static_cast<int64_t>(d < 0 ? -d : d);
}

// A block of `count` elements of T placed `offset` bytes after a 64-byte boundary, with guard bytes on both sides
// that Intact() checks. The offset need not be a multiple of sizeof(T).
template <class T>
class Guarded {
 public:
  static constexpr int kGuard = 64;
  Guarded(int count, int offset) : count_(count), offset_(offset), raw_(kGuard + 64 + offset + sizeof(T) * count + kGuard) {
    base_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw_.data()) + 63) & ~uintptr_t{63}) + kGuard;
    // base_ is 64 bytes past a 64-byte boundary, so base_ itself is 64-byte aligned.
    std::memset(raw_.data(), 0xA5, raw_.size());
  }
  T* get() { return reinterpret_cast<T*>(base_ + offset_); }
  T at(int i) const { T v; std::memcpy(&v, base_ + offset_ + sizeof(T) * i, sizeof(T)); return v; }
  void set(int i, T v) { std::memcpy(base_ + offset_ + sizeof(T) * i, &v, sizeof(T)); }
  void fill(const std::vector<T>& v) { std::memcpy(base_ + offset_, v.data(), sizeof(T) * v.size()); }
  std::vector<T> values() const {
    std::vector<T> v(count_);
    std::memcpy(v.data(), base_ + offset_, sizeof(T) * count_);
    return v;
  }
  bool Intact() const {
    const uint8_t* first = base_ + offset_;
    const uint8_t* last = first + sizeof(T) * count_;
    for (const uint8_t* p = raw_.data(); p < first; ++p)
      if (*p != 0xA5) return false;
    for (const uint8_t* p = last; p < raw_.data() + raw_.size(); ++p)
      if (*p != 0xA5) return false;
    return true;
  }

 private:
  int count_;
  int offset_;
  std::vector<uint8_t> raw_;
  uint8_t* base_;
};

// Runs f with the SSE control register set to csr, and gives the register as f left it.
template <class Fn>
uint32_t WithCsr(uint32_t csr, Fn f) {
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(csr);
  f();
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(saved);
  return after;
}
inline constexpr uint32_t kCsrDefault = 0x1F80;
inline constexpr uint32_t kInvalidFlag = 0x1;
inline constexpr uint32_t kDivZeroFlag = 0x4;

// Random floats with magnitudes spread over [2^lo, 2^hi) and both signs.
inline std::vector<float> RandomFloats(std::mt19937& g, int n, int lo = -20, int hi = 20, bool positive = false) {
  std::uniform_real_distribution<float> m(1.0f, 2.0f);
  std::uniform_int_distribution<int> e(lo, hi - 1);
  std::uniform_int_distribution<int> s(0, 1);
  std::vector<float> v(n);
  for (auto& x : v) x = std::ldexp(m(g), e(g)) * ((positive || s(g)) ? 1.0f : -1.0f);
  return v;
}

}  // namespace quillon::test
