// Helpers shared by the transform tests that move arrays about: writable arrays placed at a chosen distance from a
// 64-byte boundary with guard values around them, the data they are filled with, and bit views of the results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"

namespace quillon::test::xforms {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Floats in a complex element, a real element being one.
template <class T>
inline constexpr int kParts = sizeof(T) / sizeof(float);

inline float* PartsOf(float* p) { return p; }
inline float* PartsOf(Complex32f* p) { return &p->re; }
inline const float* PartsOf(const float* p) { return p; }
inline const float* PartsOf(const Complex32f* p) { return &p->re; }

// `count` elements of T starting `offset` bytes past a 64-byte boundary (any multiple of 4), with `margin` guard
// elements on each side. The guards hold a NaN whose payload marks them: a read outside the array shows as a NaN
// in a result, a write outside it as a changed guard.
template <class T>
class Placed {
 public:
  static constexpr uint32_t kGuardBits = 0x7FC0BEEF;
  Placed(int64_t count, int offset, int64_t margin = 16)
      : raw_((count + 2 * margin) * sizeof(T) + 128), count_(count), margin_(margin) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(raw_.data()) + margin * sizeof(T) + 63) & ~uintptr_t{63};
    base_ = reinterpret_cast<unsigned char*>(a) + offset - margin * sizeof(T);
    const float guard = FromBits(kGuardBits);
    float* f = reinterpret_cast<float*>(base_);
    for (int64_t i = 0; i < (count + 2 * margin) * kParts<T>; ++i) f[i] = guard;
  }
  T* get() { return reinterpret_cast<T*>(base_ + margin_ * sizeof(T)); }
  T* Fill(const std::vector<T>& v) {
    std::memcpy(get(), v.data(), v.size() * sizeof(T));
    return get();
  }
  std::vector<T> Read() const {
    std::vector<T> v(count_);
    std::memcpy(v.data(), base_ + margin_ * sizeof(T), count_ * sizeof(T));
    return v;
  }
  // Whether every guard value is as placed.
  bool GuardsKept() const {
    const float* f = reinterpret_cast<const float*>(base_);
    const int64_t parts = kParts<T>;
    for (int64_t i = 0; i < margin_ * parts; ++i) {
      if (Bits(f[i]) != kGuardBits || Bits(f[(margin_ + count_) * parts + i]) != kGuardBits) return false;
    }
    return true;
  }

 private:
  std::vector<unsigned char> raw_;
  int64_t count_, margin_;
  unsigned char* base_;
};

// Values of magnitude in [0.5, 1.5) with random signs from a fixed linear congruential sequence (the same on every
// platform): no value or part is zero, so a product with an infinity is an infinity.
inline std::vector<float> Mixed(int64_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 7;
  for (float& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const float mag = 0.5f + static_cast<float>(s >> 41) * 0x1p-23f;
    x = (s >> 40) & 1 ? -mag : mag;
  }
  return v;
}
template <class T>
std::vector<T> MixedOf(int64_t n, uint32_t seed) {
  const std::vector<float> f = Mixed(n * kParts<T>, seed);
  std::vector<T> v(n);
  std::memcpy(v.data(), f.data(), f.size() * sizeof(float));
  return v;
}

// The results as bit patterns, part by part.
template <class T>
std::vector<uint32_t> BitsOf(const std::vector<T>& v) {
  std::vector<uint32_t> b(v.size() * kParts<T>);
  std::memcpy(b.data(), v.data(), b.size() * sizeof(uint32_t));
  return b;
}

}  // namespace quillon::test::xforms
