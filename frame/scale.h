// The multiplier of a scale factor, for the operations of every family that store integers under one: 2^-sf, formed
// by subtracting the scale factor from the exponent field of 1.0, exact for -1023 <= sf <= 1022, the range callers
// keep to (nothing is checked).
#pragma once

#include <bit>
#include <cstdint>

namespace quillon::frame {

constexpr double ScaleMultiplier(int scaleFactor) {
  return std::bit_cast<double>(0x3FF0000000000000ull -
                               (static_cast<uint64_t>(static_cast<int64_t>(scaleFactor)) << 52));
}

}  // namespace quillon::frame
