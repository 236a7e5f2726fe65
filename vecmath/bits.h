// Bit views of the vector-math sources compiled once at the baseline (the files below the common/ folders, which
// live outside the kernel-code namespaces that frame/simd.h serves): a double as its bit pattern and back, and any
// value seen as another type of the same size.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillon::vecmath {

constexpr uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
constexpr double FromBits(uint64_t b) { return std::bit_cast<double>(b); }
template <class To, class From>
inline To As(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

}  // namespace quillon::vecmath
