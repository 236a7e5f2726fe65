// Test signals of the filter benchmarks: a repeatable uniform sequence in [-1, 1), real or complex.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

template <class T>
std::vector<T> Signal(int n, uint32_t seed) {
  std::vector<T> v(static_cast<size_t>(n));
  uint32_t r = seed;
  auto next = [&r]() {
    r = r * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(r >> 8) - (1 << 23)) * (1.0f / (1 << 23));
  };
  for (T& x : v) {
    if constexpr (std::is_same_v<T, float>) x = next();
    else x = T(next(), next());
  }
  return v;
}
