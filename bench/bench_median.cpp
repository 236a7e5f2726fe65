// Median filter: the library at the level this machine gets against std::nth_element per window, a plain min/max
// network loop (masks up to 9) and, for 32f, liquid-dsp's order-statistic filter; 256 to 1 Mi samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "peers/median_peers.h"
#include "quillon/waveprim.h"

#if defined(QUILLON_HAVE_LIQUID)
#include <complex.h>
#undef I
#include <liquid/liquid.h>
#endif

namespace {

// Each pair becomes range(0) = n and range(1) = mask, the order in which Run reads them; 4 masks
// times 4 sizes give 16 runs per benchmark.
void Args(benchmark::internal::Benchmark* b) {
  for (int64_t mask : {3, 5, 9, 31})
    for (int64_t n : {256, 4096, 65536, 1 << 20}) b->Args({n, mask});
}
// The Args grid without mask 31, so every network row has a library row of the same n and mask
// beside it.
void NetworkArgs(benchmark::internal::Benchmark* b) {
  for (int64_t mask : {3, 5, 9})
    for (int64_t n : {256, 4096, 65536, 1 << 20}) b->Args({n, mask});
}

// Shared driver: fills src once, then times only `call`, which gets the source, the destination,
// the length and the mask.
template <class T, class Call>
void Run(benchmark::State& state, Call call) {
  const int n = static_cast<int>(state.range(0)), mask = static_cast<int>(state.range(1));
  std::vector<T> src(static_cast<std::size_t>(n)), dst(src.size());
  // The fixed seed gives each contender the same input for a given type and length.
  uint32_t r = 12345;
  for (T& x : src) {
    r = r * 1664525u + 1013904223u;
    // The shift leaves the top 12 bits, 0 to 4095. int16_t and float hold these exactly, while
    // uint8_t keeps the value modulo 256, so 4095 becomes 255. Long inputs therefore hold many
    // ties.
    x = static_cast<T>(r >> 20);
  }
  for (auto _ : state) {
    call(src.data(), dst.data(), n, mask);
    // Letting the pointer escape and then clobbering memory makes the compiler treat the stores to
    // dst as observed, so an inlined filter can't be dropped.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The label is the library's current level in every row, the peers' rows too.
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

// Body is pasted into a lambda that captures nothing, so it can use only the parameters s, d, n
// and m. A comma in Body must stand inside parentheses, or the preprocessor splits the argument
// there.
#define QUILLON_MEDIAN(Name, T, Body, ArgSet)                                           \
  void BM_##Name(benchmark::State& state) {                                             \
    Run<T>(state, [](const T* s, T* d, int n, int m) { Body; });                        \
  }                                                                                     \
  BENCHMARK(BM_##Name)->Apply(ArgSet)

using namespace quillon::peers;

QUILLON_MEDIAN(FilterMedian_8u, uint8_t, tulsFilterMedian_8u(s, d, n, m), Args);
QUILLON_MEDIAN(FilterMedian_16s, int16_t, tulsFilterMedian_16s(s, d, n, m), Args);
QUILLON_MEDIAN(FilterMedian_32f, float, tulsFilterMedian_32f(s, d, n, m), Args);
QUILLON_MEDIAN(NthElement_8u, uint8_t, MedianNthElement_8u(s, d, n, m), Args);
QUILLON_MEDIAN(NthElement_16s, int16_t, MedianNthElement_16s(s, d, n, m), Args);
QUILLON_MEDIAN(NthElement_32f, float, MedianNthElement_32f(s, d, n, m), Args);
QUILLON_MEDIAN(NetworkLoop_8u, uint8_t, MedianNetwork_8u(s, d, n, m), NetworkArgs);
QUILLON_MEDIAN(NetworkLoop_16s, int16_t, MedianNetwork_16s(s, d, n, m), NetworkArgs);
QUILLON_MEDIAN(NetworkLoop_32f, float, MedianNetwork_32f(s, d, n, m), NetworkArgs);
QUILLON_MEDIAN(NetworkLoopAvx2_8u, uint8_t, MedianNetworkAvx2_8u(s, d, n, m), NetworkArgs);
QUILLON_MEDIAN(NetworkLoopAvx2_16s, int16_t, MedianNetworkAvx2_16s(s, d, n, m), NetworkArgs);
QUILLON_MEDIAN(NetworkLoopAvx2_32f, float, MedianNetworkAvx2_32f(s, d, n, m), NetworkArgs);
#if defined(QUILLON_HAVE_LIQUID)
// Streaming order-statistic filter (its output lags by half the mask; the work per sample is what counts).
QUILLON_MEDIAN(LiquidMedfilt_32f, float,
               ordfilt_rrrf q = ordfilt_rrrf_create_medfilt(static_cast<unsigned>(m / 2));
               ordfilt_rrrf_execute_block(q, const_cast<float*>(s), static_cast<unsigned>(n), d);
               ordfilt_rrrf_destroy(q), Args);
#endif

}  // namespace
