// Double-precision FFT engine (internal entries, l9) against FFTW 3 double (FFTW_MEASURE, out of place):
// complex and real forward transforms of orders 4..20.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quillon/status.h"
#include "quillon/types.h"
#if QUILLON_HAVE_FFTW64
#include <fftw3.h>
#endif

namespace quillon::l9 {  // the level measured
#include "fft/fft_entries.inc"
}

namespace {

std::vector<double> Input(size_t count) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(count);
  for (double& v : x) v = u(gen);
  return x;
}

void Engine(benchmark::State& state, bool real) {
  using namespace quillon;
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  int specBytes, initBytes, workBytes;
  (real ? l9::ownsFFTGetSize_R_64f : l9::ownsFFTGetSize_C_64fc)(order, 8, 0, &specBytes, &initBytes, &workBytes);
  std::vector<uint8_t> block(specBytes), init(initBytes + 1), work(workBytes + 1);
  const std::vector<double> x = Input(real ? n : 2 * n);
  std::vector<double> y(real ? n : 2 * n);
  if (real) {
    l9::FFTSpecR_64f* s = nullptr;
    l9::ownsFFTInit_R_64f(&s, order, 8, 0, block.data(), init.data());
    for (auto _ : state) {
      l9::ownsFFTFwd_RToPerm_64f(x.data(), y.data(), s, work.data());
      benchmark::DoNotOptimize(y.data());
    }
  } else {
    l9::FFTSpecC_64fc* s = nullptr;
    l9::ownsFFTInit_C_64fc(&s, order, 8, 0, block.data(), init.data());
    for (auto _ : state) {
      l9::ownsFFTFwd_CToC_64fc(reinterpret_cast<const Complex64f*>(x.data()),
                               reinterpret_cast<Complex64f*>(y.data()), s, work.data());
      benchmark::DoNotOptimize(y.data());
    }
  }
}

#if QUILLON_HAVE_FFTW64
void Fftw(benchmark::State& state, bool real) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  double* in = fftw_alloc_real(2 * n);
  double* out = fftw_alloc_real(2 * n + 2);
  fftw_plan plan = real ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, reinterpret_cast<fftw_complex*>(out),
                                               FFTW_MEASURE)
                        : fftw_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(in),
                                           reinterpret_cast<fftw_complex*>(out), FFTW_FORWARD, FFTW_MEASURE);
  const std::vector<double> x = Input(real ? n : 2 * n);
  std::copy(x.begin(), x.end(), in);
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK_CAPTURE(Fftw, complex, false)->DenseRange(4, 20, 2);
BENCHMARK_CAPTURE(Fftw, real, true)->DenseRange(4, 20, 2);
#endif
BENCHMARK_CAPTURE(Engine, complex_l9, false)->DenseRange(4, 20, 2);
BENCHMARK_CAPTURE(Engine, real_l9, true)->DenseRange(4, 20, 2);

}  // namespace
