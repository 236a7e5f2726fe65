// Helpers of the conversion tests: the default control register and bit views of singles.
#pragma once

#include <cstdint>
#include <cstring>

namespace quillon::test {

inline constexpr uint32_t kDefaultCsr = 0x1F80;  // every exception masked, to nearest
inline uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
inline float FloatOf(uint32_t b) {
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}

}  // namespace quillon::test
