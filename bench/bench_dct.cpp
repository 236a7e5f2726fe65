// Forward DCT (tulsDCTFwd_32f at the level the machine gets, with a caller's work buffer) against FFTW 3's
// REDFT10 (fftwf, FFTW_MEASURE, out of place; unnormalised, the same transform up to its scale factors), at powers
// of two 8..65536 and at lengths of the direct and chirp roads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#if QUILLON_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<float> Input(int n) {
  std::mt19937 rng(n);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

void Lengths(benchmark::internal::Benchmark* b) {
  for (int n = 8; n <= 65536; n *= 2) b->Arg(n);
  for (int n : {12, 30, 36, 100, 1000, 1025, 3000, 10000, 60000}) b->Arg(n);
}

void BM_DCTFwd_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DCTSpec_32f* spec = nullptr;
  if (tulsDCTFwdInitAlloc_32f(&spec, n, ComputeHintDefault) != tulStsNoErr) {
    state.SkipWithError("init");
    return;
  }
  const std::vector<float> x = Input(n);
  std::vector<float> y(n);
  // Work buffer: the transform needs at most 8 bytes per sample of the chirp FFT (B < 4M) plus the FFT's own.
  std::vector<uint8_t> work(static_cast<size_t>(n) * 96 + 65536);
  for (auto _ : state) {
    tulsDCTFwd_32f(x.data(), y.data(), spec, work.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  tulsDCTFwdFree_32f(spec);
}
BENCHMARK(BM_DCTFwd_32f)->Apply(Lengths);

#if QUILLON_HAVE_FFTW
void BM_FFTW_REDFT10(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(n);
  float* out = fftwf_alloc_real(n);
  fftwf_plan plan = fftwf_plan_r2r_1d(n, in, out, FFTW_REDFT10, FFTW_MEASURE);
  const std::vector<float> x = Input(n);
  for (int i = 0; i < n; ++i) in[i] = x[i];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_FFTW_REDFT10)->Apply(Lengths);
#endif

}  // namespace
