// FIR filtering with single-precision taps: the library at the level this machine gets (FIR_32f, FIR_32fc,
// FIROne_32f, one state kept across the iterations) against liquid-dsp's firfilt and fftfilt, a plain direct-form
// loop compiled for AVX2 + FMA, and an FFTW single-precision overlap-save (FFTW_MEASURE, transform length
// 2^(floor(log2 L) + 2), as the library's). Arguments: samples per call, taps.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "peers/fir_peers.h"
#include "quillon/waveprim.h"
#include "bench_signal.h"

#if defined(QUILLON_HAVE_LIQUID)
#include "liquid_filters.h"
#endif
#if defined(QUILLON_HAVE_FFTW)
#include <fftw3.h>
#endif

namespace {

using cf = std::complex<float>;

// The sample count goes first and the taps second, and the runners read range(0) and range(1) in
// that order. Six tap counts times three block lengths give 18 cases per benchmark.
void Args(benchmark::internal::Benchmark* b) {
  for (int64_t taps : {8, 32, 64, 256, 1024, 4096})
    for (int64_t n : {64, 1024, 65536}) b->Args({n, taps});
}
// For the entries that take one sample per call: the block length stays at 1024 and only the taps
// vary.
void OneArgs(benchmark::internal::Benchmark* b) {
  for (int64_t taps : {8, 32, 256, 1024}) b->Args({1024, taps});
}

// `n` is the number of samples per iteration, so the reported rate is samples per second whatever
// the block length. The label records the level the dispatcher is using.
template <class T>
void Finish(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

// The library's entries of one sample type.
template <class T>
struct Lib;
// Ties a sample type to the matching library entries, so that LibFir is written once. E is the
// element type the C interface expects.
template <>
struct Lib<float> {
  using E = float;
  static constexpr auto kAlloc = tulsFIRInitAlloc_32f;
  static constexpr auto kRun = tulsFIR_32f;
  static constexpr auto kFree = tulsFIRFree_32f;
};
// LibFir casts std::complex<float> pointers to Complex32f pointers, which relies on both being a
// real float followed by an imaginary one.
template <>
struct Lib<cf> {
  using E = Complex32f;
  static constexpr auto kAlloc = tulsFIRInitAlloc_32fc;
  static constexpr auto kRun = tulsFIR_32fc;
  static constexpr auto kFree = tulsFIRFree_32fc;
};

// Allocation and release stay outside the timed loop. The state keeps its delay line between
// iterations, so each call after the first starts from the tail of the previous block, as in
// streaming use.
template <class T>
void LibFir(benchmark::State& state) {
  using E = typename Lib<T>::E;
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // The runners in this file request taps with 1 and samples with 2 as the second argument, so the
  // competing filters work on matching signals.
  const std::vector<T> h = Signal<T>(L, 1), x = Signal<T>(n, 2);
  std::vector<T> y(x.size());
  FIRState* s = nullptr;
  Lib<T>::kAlloc(&s, reinterpret_cast<const E*>(h.data()), L, nullptr);
  for (auto _ : state) {
    Lib<T>::kRun(reinterpret_cast<const E*>(x.data()), reinterpret_cast<E*>(y.data()), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  Lib<T>::kFree(s);
  Finish<T>(state, n);
}
// Named wrappers give readable rows: the case with 1024 samples and 64 taps is listed as
// BM_FIR_32f/1024/64.
void BM_FIR_32f(benchmark::State& state) { LibFir<float>(state); }
void BM_FIR_32fc(benchmark::State& state) { LibFir<cf>(state); }
BENCHMARK(BM_FIR_32f)->Apply(Args);
BENCHMARK(BM_FIR_32fc)->Apply(Args);

// One iteration makes n single-sample calls, so the call overhead is part of the measured cost.
// The item count is still n, which keeps the rate comparable with the block entry.
void BM_FIROne_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  const std::vector<float> h = Signal<float>(L, 1), x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  FIRState* s = nullptr;
  tulsFIRInitAlloc_32f(&s, h.data(), L, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) tulsFIROne_32f(x[static_cast<size_t>(i)], &y[static_cast<size_t>(i)], s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsFIRFree_32f(s);
  Finish<float>(state, n);
}
BENCHMARK(BM_FIROne_32f)->Apply(OneArgs);

// The plain loop over a buffer holding L - 1 history samples in front of the call's samples.
template <class T, class Loop>
void PlainLoop(benchmark::State& state, Loop loop) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // For n = 64 and L = 8 the buffer holds 71 samples and the loop is handed the address of sample
  // 7, so it can reach back 7 samples for the first output. There is no state here: every
  // iteration filters the same block with the same history.
  const std::vector<T> h = Signal<T>(L, 1), x = Signal<T>(n + L - 1, 2);
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    loop(h.data(), L, x.data() + (L - 1), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish<T>(state, n);
}
void BM_PlainAvx2_32f(benchmark::State& state) { PlainLoop<float>(state, quillon::peers::FirDirectAvx2_32f); }
void BM_PlainAvx2_32fc(benchmark::State& state) { PlainLoop<cf>(state, quillon::peers::FirDirectAvx2_32fc); }
BENCHMARK(BM_PlainAvx2_32f)->Apply(Args);
BENCHMARK(BM_PlainAvx2_32fc)->Apply(Args);

#if defined(QUILLON_HAVE_LIQUID)
template <class T, bool Fft>
void LiquidFilter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // The item count and label are set only when the helper returns true. The empty callback
  // declines the look at the output that bench_fir64.cpp uses to measure the error.
  if (RunLiquidFilter<Fft>(state, Signal<T>(L, 1), Signal<T>(n, 2), [](const std::vector<T>&) {}))
    Finish<T>(state, n);
}

void BM_LiquidFirfilt_rrrf(benchmark::State& state) { LiquidFilter<float, false>(state); }
void BM_LiquidFirfilt_cccf(benchmark::State& state) { LiquidFilter<cf, false>(state); }
void BM_LiquidFftfilt_rrrf(benchmark::State& state) { LiquidFilter<float, true>(state); }
void BM_LiquidFftfilt_cccf(benchmark::State& state) { LiquidFilter<cf, true>(state); }
BENCHMARK(BM_LiquidFirfilt_rrrf)->Apply(Args);
BENCHMARK(BM_LiquidFirfilt_cccf)->Apply(Args);
BENCHMARK(BM_LiquidFftfilt_rrrf)->Apply(Args);
BENCHMARK(BM_LiquidFftfilt_cccf)->Apply(Args);

// The liquid-dsp counterpart of BM_FIROne_32f, with the same per-sample call pattern. The vectors
// are not const because firfilt_rrrf_create takes a non-const taps pointer.
void BM_LiquidFirfiltOne_rrrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  std::vector<float> h = Signal<float>(L, 1), x = Signal<float>(n, 2), y(static_cast<size_t>(n));
  firfilt_rrrf q = firfilt_rrrf_create(h.data(), static_cast<unsigned>(L));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) firfilt_rrrf_execute_one(q, x[static_cast<size_t>(i)], &y[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(y.data());
  }
  firfilt_rrrf_destroy(q);
  Finish<float>(state, n);
}
BENCHMARK(BM_LiquidFirfiltOne_rrrf)->Apply(OneArgs);
#endif

void BM_FIRMR_32f(benchmark::State& state) {
  const int U = static_cast<int>(state.range(0)), D = static_cast<int>(state.range(1));
  // `n` counts blocks of D inputs and U outputs, not samples. With D = 3 the division gives 2730
  // blocks, so 8190 inputs are used and 2730 * U outputs written.
  const int L = MrTaps(U, D, static_cast<int>(state.range(2))), n = 8192 / D;
  const std::vector<float> h = Signal<float>(L, 1), x = Signal<float>(n * D, 2);
  std::vector<float> y(static_cast<size_t>(n) * U);
  FIRState* s = nullptr;
  tulsFIRMRInitAlloc_32f(&s, h.data(), L, U, 0, D, 0, nullptr);
  for (auto _ : state) {
    // The same run entry serves the multi-rate state, but here the length is the number of blocks,
    // which is why x holds n * D samples and y holds n * U.
    tulsFIR_32f(x.data(), y.data(), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsFIRFree_32f(s);
  // The rate counts output samples, and so does the liquid-dsp row, which keeps the two
  // comparable.
  Finish<float>(state, n * U);
}
BENCHMARK(BM_FIRMR_32f)->Apply(MrArgs);

#if defined(QUILLON_HAVE_LIQUID)
// firdecim (up 1), firinterp (down 1) or rresamp.
void BM_LiquidMultiRate_rrrf(benchmark::State& state) {
  const int U = static_cast<int>(state.range(0)), D = static_cast<int>(state.range(1));
  const int L = MrTaps(U, D, static_cast<int>(state.range(2))), n = 8192 / D;
  std::vector<float> h = Signal<float>(L, 1), x = Signal<float>(n * D, 2), y(static_cast<size_t>(n) * U);
  const auto un = static_cast<unsigned>(n);
  // liquid-dsp has a separate object for each kind of rate change. Each block call gets the same
  // count `un`, which stands for outputs when U is 1, inputs when D is 1, and blocks of D inputs
  // and U outputs otherwise.
  if (U == 1) {
    firdecim_rrrf q = firdecim_rrrf_create(static_cast<unsigned>(D), h.data(), static_cast<unsigned>(L));
    for (auto _ : state) {
      firdecim_rrrf_execute_block(q, x.data(), un, y.data());
      benchmark::DoNotOptimize(y.data());
    }
    firdecim_rrrf_destroy(q);
  } else if (D == 1) {
    firinterp_rrrf q = firinterp_rrrf_create(static_cast<unsigned>(U), h.data(), static_cast<unsigned>(L));
    for (auto _ : state) {
      firinterp_rrrf_execute_block(q, x.data(), un, y.data());
      benchmark::DoNotOptimize(y.data());
    }
    firinterp_rrrf_destroy(q);
  } else {
    // rresamp takes a half-length m and reads 2 * U * m taps. U = 2 with L = 64 gives m = 16,
    // which is all 64 taps.
    rresamp_rrrf q = rresamp_rrrf_create(static_cast<unsigned>(U), static_cast<unsigned>(D),
                                         static_cast<unsigned>(L / (2 * U)), h.data());
    for (auto _ : state) {
      rresamp_rrrf_execute_block(q, x.data(), un, y.data());
      benchmark::DoNotOptimize(y.data());
    }
    rresamp_rrrf_destroy(q);
  }
  Finish<float>(state, n * U);
}
BENCHMARK(BM_LiquidMultiRate_rrrf)->Apply(MrArgs);
#endif

#if defined(QUILLON_HAVE_FFTW)
// Overlap-save with FFTW's real (r2c / c2r) or complex single-precision transforms: F points, M = F - L + 1 new
// outputs per transform, the L - 1 samples before each block read from the signal (history in front of it).
template <class T>
void FftwOverlapSave(benchmark::State& state) {
  constexpr bool kReal = std::is_same_v<T, float>;
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // The search ends at the first power of two strictly above L, so L = 8 moves on to order 4.
  int order = 2;
  while ((1 << order) <= L) ++order;
  // Doubling that power leaves more than half of each transform for new output. L = 256 gives
  // order 9, F = 1024, M = 769 and, for real data, 513 bins.
  const int F = 1 << (order + 1), M = F - L + 1, bins = kReal ? F / 2 + 1 : F;
  // The extra F samples at the end let the last block copy a full F samples even when fewer than M
  // outputs remain.
  const std::vector<T> h = Signal<T>(L, 1), x = Signal<T>(n + L - 1 + F, 2);
  std::vector<T> y(static_cast<size_t>(n));
  auto* in = static_cast<T*>(fftwf_malloc(sizeof(T) * F));
  auto* spec = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
  auto* taps = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
  auto* out = static_cast<T*>(fftwf_malloc(sizeof(T) * F));
  fftwf_plan fwd, inv;
  if constexpr (kReal) {
    fwd = fftwf_plan_dft_r2c_1d(F, in, spec, FFTW_MEASURE);
    inv = fftwf_plan_dft_c2r_1d(F, spec, out, FFTW_MEASURE);
  } else {
    fwd = fftwf_plan_dft_1d(F, reinterpret_cast<fftwf_complex*>(in), spec, FFTW_FORWARD, FFTW_MEASURE);
    inv = fftwf_plan_dft_1d(F, spec, reinterpret_cast<fftwf_complex*>(out), FFTW_BACKWARD, FFTW_MEASURE);
  }
  // The taps are loaded only after both plans exist, since FFTW_MEASURE overwrites the arrays it
  // plans on. The zeros behind the L taps pad them to the transform length.
  std::memset(static_cast<void*>(in), 0, sizeof(T) * F);
  std::memcpy(static_cast<void*>(in), h.data(), sizeof(T) * L);
  fftwf_execute(fwd);
  for (int k = 0; k < bins; ++k) {
    // FFTW's inverse transform is unnormalised and returns F times the signal. Folding 1 / F into
    // the tap spectrum once saves a scaling pass in every block.
    taps[k][0] = spec[k][0] / F;
    taps[k][1] = spec[k][1] / F;
  }
  for (auto _ : state) {
    for (int at = 0; at < n; at += M) {
      std::memcpy(static_cast<void*>(in), x.data() + at, sizeof(T) * F);
      fftwf_execute(fwd);
      for (int k = 0; k < bins; ++k) {
        // All four parts are read into locals first because the product overwrites spec in place.
        // The tap spectrum has its own array, since spec is refilled for each block.
        const float a = spec[k][0], b = spec[k][1], c = taps[k][0], d = taps[k][1];
        spec[k][0] = a * c - b * d;
        spec[k][1] = a * d + b * c;
      }
      fftwf_execute(inv);
      // The last block may be short. For n = 1024 and L = 256 the blocks deliver 769 and then 255
      // outputs.
      const int m = n - at < M ? n - at : M;
      // The first L - 1 outputs of a circular convolution mix in samples wrapped around from the
      // block's end, so they are dropped. Output L - 1 is the one that belongs to signal sample
      // `at`.
      std::memcpy(static_cast<void*>(y.data() + at), out + (L - 1), sizeof(T) * m);
    }
    benchmark::DoNotOptimize(y.data());
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(inv);
  fftwf_free(in);
  fftwf_free(spec);
  fftwf_free(taps);
  fftwf_free(out);
  Finish<T>(state, n);
}
void BM_FftwOverlapSave_32f(benchmark::State& state) { FftwOverlapSave<float>(state); }
void BM_FftwOverlapSave_32fc(benchmark::State& state) { FftwOverlapSave<cf>(state); }
BENCHMARK(BM_FftwOverlapSave_32f)->Apply(Args);
BENCHMARK(BM_FftwOverlapSave_32fc)->Apply(Args);
#endif

}  // namespace
