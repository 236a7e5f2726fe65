// liquid-dsp's single-rate filters (firfilt, fftfilt) of one sample type, and the loop that times them, for the
// filter benchmarks. Include only when QUILLON_HAVE_LIQUID is defined.
#pragma once

#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

#include <complex>
#include <vector>

template <class T>
struct LiquidFilters;
template <>
struct LiquidFilters<float> {
  static constexpr auto kCreate = firfilt_rrrf_create;
  static constexpr auto kBlock = firfilt_rrrf_execute_block;
  static constexpr auto kDestroy = firfilt_rrrf_destroy;
  static constexpr auto kFftCreate = fftfilt_rrrf_create;
  static constexpr auto kFftRun = fftfilt_rrrf_execute;
  static constexpr auto kFftDestroy = fftfilt_rrrf_destroy;
};
template <>
struct LiquidFilters<std::complex<float>> {
  static constexpr auto kCreate = firfilt_cccf_create;
  static constexpr auto kBlock = firfilt_cccf_execute_block;
  static constexpr auto kDestroy = firfilt_cccf_destroy;
  static constexpr auto kFftCreate = fftfilt_cccf_create;
  static constexpr auto kFftRun = fftfilt_cccf_execute;
  static constexpr auto kFftDestroy = fftfilt_cccf_destroy;
};

// Filters x (one call of x.size() samples per iteration) with taps h through firfilt, or through fftfilt when Fft
// is set (block length: the call length, at least the taps and at most 1024 unless the taps need more). `first`
// receives the output of one call made before the timing. Returns false (the state marked skipped) when fftfilt
// cannot take a call shorter than the filter.
template <bool Fft, class T, class First>
bool RunLiquidFilter(benchmark::State& state, const std::vector<T>& h, const std::vector<T>& x, First first) {
  using Q = LiquidFilters<T>;
  const int n = static_cast<int>(x.size()), L = static_cast<int>(h.size());
  std::vector<T> y(x.size());
  if constexpr (Fft) {
    if (n < L) {
      state.SkipWithError("call shorter than the filter");
      return false;
    }
    const int cap = L > 1024 ? L : 1024, b = n < cap ? n : cap;
    auto q = Q::kFftCreate(const_cast<T*>(h.data()), static_cast<unsigned>(L), static_cast<unsigned>(b));
    auto run = [&] {
      for (int i = 0; i < n; i += b) Q::kFftRun(q, const_cast<T*>(x.data()) + i, y.data() + i);
    };
    run();
    first(y);
    for (auto _ : state) {
      run();
      benchmark::DoNotOptimize(y.data());
    }
    Q::kFftDestroy(q);
  } else {
    auto q = Q::kCreate(const_cast<T*>(h.data()), static_cast<unsigned>(L));
    Q::kBlock(q, const_cast<T*>(x.data()), static_cast<unsigned>(n), y.data());
    first(y);
    for (auto _ : state) {
      Q::kBlock(q, const_cast<T*>(x.data()), static_cast<unsigned>(n), y.data());
      benchmark::DoNotOptimize(y.data());
    }
    Q::kDestroy(q);
  }
  return true;
}
