// Shared pieces of the window functions: element access for real (one part) and complex (two parts) vectors.
// Weights are symmetric and applied from both ends; an element is read whole before it is written.
#pragma once

#include <cstddef>
#include <cstring>

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS::win {

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFourPi = 12.566370614359172;
inline constexpr double kPi = 3.141592653589793;

// Source and destination of one window call; in place both point at the one vector.
template <int kParts>
struct Elems {
  const float* s;
  float* d;

  // Element k times a double weight: each part widened, multiplied in double, rounded once to single.
  void MulD(std::size_t k, double w) const {
    for (int p = 0; p < kParts; ++p) {
      const std::size_t i = k * kParts + p;
      d[i] = static_cast<float>(static_cast<double>(s[i]) * w);
    }
  }
  // Element k times a single-precision weight, in single precision.
  void MulF(std::size_t k, float w) const {
    for (int p = 0; p < kParts; ++p) {
      const std::size_t i = k * kParts + p;
      d[i] = s[i] * w;
    }
  }
  void Zero(std::size_t k) const {
    for (int p = 0; p < kParts; ++p) d[k * kParts + p] = 0.0f;
  }
  // Bit-for-bit copy (a signalling NaN stays signalling); nothing is written in place.
  void Copy(std::size_t k) const {
    if (s != d) std::memcpy(d + k * kParts, s + k * kParts, sizeof(float) * kParts);
  }
  // The three-element short-cut: +0.0, the middle element, +0.0; the ends are not read.
  void Three() const {
    Zero(0);
    Copy(1);
    Zero(2);
  }
};

inline const float* Parts(const Complex32f* p) { return reinterpret_cast<const float*>(p); }
inline float* Parts(Complex32f* p) { return reinterpret_cast<float*>(p); }

}  // namespace quillon::QUILLON_LEVEL_NS::win
