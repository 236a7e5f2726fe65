// Output stage of the FIR kernels with double-precision taps that store integers under a scale factor: the sum is
// multiplied by 2^-scaleFactor, rounded to an integer in the current rounding mode (nearest, ties to even, unless
// a caller changed it) and saturated to the destination type; a NaN gives the type's smallest value.
// Level-independent; include after frame/level.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quillon::fir {

// 2^-scaleFactor, formed by subtracting the scale factor from the exponent field of 1.0: exact for
// -1023 <= scaleFactor <= 1022, the range callers keep to (nothing is checked).
inline double ScaleMultiplier(int scaleFactor) {
  const uint64_t bits = 0x3FF0000000000000ull - (static_cast<uint64_t>(static_cast<int64_t>(scaleFactor)) << 52);
  double m;
  std::memcpy(&m, &bits, sizeof m);
  return m;
}

template <class T>
inline T RoundSaturate(double v) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  const double r = std::nearbyint(v);
  if (!(r > lo)) return std::numeric_limits<T>::min();  // also NaN
  if (r >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

}  // namespace quillon::fir
