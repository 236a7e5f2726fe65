// Buffers with guard zones for the generator and reversal tests: a window at any byte offset from a 64-byte
// boundary, framed by bytes that no operation may touch, with element access that tolerates any address; the
// periodic generators' exact phase and a run of one form into such a window.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"

namespace quillon::test::gen {

inline constexpr std::size_t kGuardBytes = 64;
inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr uint8_t kFreshByte = 0x5A;

class Guarded {
 public:
  // A window of `bytes` bytes starting `misalign` bytes past a 64-byte boundary.
  Guarded(std::size_t bytes, std::size_t misalign) : bytes_(bytes), store_(bytes + 2 * kGuardBytes + 128) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(store_.data());
    const std::size_t lead = (64 - raw % 64) % 64;
    window_ = store_.data() + lead + kGuardBytes + misalign;
    std::memset(store_.data(), kFreshByte, store_.size());
    std::memset(window_ - kGuardBytes, kGuardByte, kGuardBytes);
    std::memset(window_ + bytes_, kGuardByte, kGuardBytes);
  }

  template <class T>
  T* as() {
    return reinterpret_cast<T*>(window_);
  }
  uint8_t* data() { return window_; }
  std::size_t size() const { return bytes_; }

  template <class T>
  T get(std::size_t i) const {
    T v;
    std::memcpy(&v, window_ + i * sizeof(T), sizeof v);
    return v;
  }
  template <class T>
  void set(std::size_t i, T v) {
    std::memcpy(window_ + i * sizeof(T), &v, sizeof v);
  }

  // The guard zones before and after the window still hold their pattern.
  ::testing::AssertionResult GuardsIntact() const {
    for (const uint8_t* p = window_ - kGuardBytes; p < window_; ++p) {
      if (*p != kGuardByte) return ::testing::AssertionFailure() << "byte " << (p - window_) << " before the window written";
    }
    for (const uint8_t* p = window_ + bytes_; p < window_ + bytes_ + kGuardBytes; ++p) {
      if (*p != kGuardByte) return ::testing::AssertionFailure() << "byte " << (p - window_ - bytes_) << " past the window written";
    }
    return ::testing::AssertionSuccess();
  }
  // Nothing in the window or its guards has been written since construction.
  ::testing::AssertionResult Untouched() const {
    for (std::size_t i = 0; i < bytes_; ++i) {
      if (window_[i] != kFreshByte) return ::testing::AssertionFailure() << "window byte " << i << " written";
    }
    return GuardsIntact();
  }

 private:
  std::size_t bytes_;
  std::vector<uint8_t> store_;
  uint8_t* window_;
};

inline constexpr long double kPiL = 3.141592653589793238462643383279503L;
inline constexpr long double kTwoPiL = 2 * kPiL;
inline constexpr double kTwoPi = 6.283185307179586;

// The phase of sample n of a periodic generator of frequency f (cycles per sample) starting at phase phi in
// [0, 2pi), reduced exactly to [0, 2pi): whole turns of n f are split off before scaling.
inline long double PhaseAt(long double n, float f, long double phi) {
  const long double turns = n * static_cast<long double>(f);
  long double p = (turns - std::floor(turns)) * kTwoPiL + phi;
  if (p >= kTwoPiL) p -= kTwoPiL;
  return p;
}

// Distance between two angles on the circle.
inline long double AngleGap(long double a, long double b) {
  long double d = std::fmod(std::fabs(a - b), kTwoPiL);
  return d > kTwoPiL / 2 ? kTwoPiL - d : d;
}

// Runs one form of a generator into a guarded window of `len` elements `misalign` bytes past a 64-byte boundary:
// `call(real, complex)` (the window as floats and as complex elements) calls the real form, or the complex one
// where `complex`; the call must succeed and leave the guards intact. Returns the window's floats (re, im
// interleaved for the complex form).
template <class Call>
std::vector<float> RunIntoGuarded(bool complex, int len, std::size_t misalign, Call call) {
  const int per = complex ? 2 : 1;
  Guarded g(static_cast<std::size_t>(len) * per * 4, misalign);
  EXPECT_EQ(call(g.as<float>(), g.as<Complex32f>()), tulStsNoErr);
  EXPECT_TRUE(g.GuardsIntact());
  std::vector<float> out(static_cast<std::size_t>(len) * per);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = g.get<float>(i);
  return out;
}

// Deterministic test data.
class TestNoise {
 public:
  explicit TestNoise(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }

 private:
  uint64_t s_;
};

}  // namespace quillon::test::gen
