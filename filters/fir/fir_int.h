// Output stage of the FIR kernels with double-precision taps that store integers under a scale factor: the sum is
// multiplied by 2^-scaleFactor (frame::ScaleMultiplier), rounded to an integer in the current rounding mode
// (nearest, ties to even, unless a caller changed it) and saturated to the destination type; a NaN gives the type's
// smallest value.
// Level-independent; include after frame/level.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/scale.h"

namespace quillon::fir {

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
