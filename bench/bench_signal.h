// Shared pieces of the filter benchmarks: a repeatable test signal, uniform in [-1, 1), real or complex, and the
// arguments of the multi-rate cases.
#pragma once

#include <benchmark/benchmark.h>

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

// Multi-rate filtering: arguments up factor, down factor, taps.
inline void MrArgs(benchmark::internal::Benchmark* b) {
  const int64_t rates[][2] = {{1, 2}, {1, 4}, {1, 8}, {2, 1}, {4, 1}, {3, 2}, {2, 3}};
  for (const auto& r : rates)
    for (int64_t taps : {16, 64, 128}) b->Args({r[0], r[1], taps});
}

// Taps rounded to what liquid-dsp's rational resampler takes (2 * up * m), so that every peer filters the same
// length.
inline int MrTaps(int U, int D, int L) {
  if (U == 1 || D == 1) return L;
  const int m = L / (2 * U) > 0 ? L / (2 * U) : 1;
  return 2 * U * m;
}
