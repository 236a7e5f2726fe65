// Linear convolution and cross-correlation of 32f vectors (tulsConv_32f, tulsCrossCorr_32f at the level the
// machine gets) against FFTW 3 (fftwf real transforms of the smallest 2^a 3^b 5^c length that holds the result,
// FFTW_MEASURE plans made before timing; the timed loop copies the inputs in, runs two forward and one inverse
// transform and scales) and against a direct loop compiled for AVX2 + FMA at -O3. Arguments: the two lengths, short
// x long and long x long; the cross-correlation computes every lag with a product (lowLag = 1 - n, n + m - 1 lags)
// and, in a second family, 64 lags from lag 0; PairedDirect times the direct sums and the AVX2 loop in turn. The autocorrelation families time the direct lags (below each level's
// threshold) of real and complex sources. The Paired rows time the library and FFTW in turn in one run (long x long).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "paired.h"
#include "peers/conv_peers.h"
#include "quillon/waveprim.h"
#if QUILLON_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<float> Input(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

void Pairs(benchmark::internal::Benchmark* b) {
  for (int m : {8, 32, 128, 512})
    for (int n : {4096, 65536}) b->Args({n, m});
  for (int n : {256, 1024, 4096, 16384, 65536}) b->Args({n, n});
}

void BM_Conv_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(n, 1), b = Input(m, 2);
  std::vector<float> y(n + m - 1);
  for (auto _ : state) {
    tulsConv_32f(a.data(), n, b.data(), m, y.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (n + m - 1));
}
BENCHMARK(BM_Conv_32f)->Apply(Pairs);

void BM_ConvDirectAvx2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(n, 1), b = Input(m, 2);
  std::vector<float> y(n + m - 1);
  for (auto _ : state) {
    quillon::peers::ConvDirectAvx2_32f(a.data(), n, b.data(), m, y.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (n + m - 1));
}
BENCHMARK(BM_ConvDirectAvx2)->Apply(Pairs);

void BM_CrossCorr_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(m, 1), b = Input(n, 2);  // the short one slides along the long one
  const int lags = m + n - 1, low = 1 - m;
  std::vector<float> r(lags);
  for (auto _ : state) {
    tulsCrossCorr_32f(a.data(), m, b.data(), n, r.data(), lags, low);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lags);
}
BENCHMARK(BM_CrossCorr_32f)->Apply(Pairs);

void BM_CrossCorrDirectAvx2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(m, 1), b = Input(n, 2);
  const int lags = m + n - 1, low = 1 - m;
  std::vector<float> r(lags);
  for (auto _ : state) {
    quillon::peers::CrossCorrDirectAvx2_32f(a.data(), m, b.data(), n, r.data(), lags, low);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lags);
}
BENCHMARK(BM_CrossCorrDirectAvx2)->Apply(Pairs);

// 64 lags from 0 of two long vectors: the direct sums' case.
void Lags64(benchmark::internal::Benchmark* b) {
  for (int n : {1024, 16384, 65536}) b->Args({n, n});
}
void BM_CrossCorr64Lags_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = Input(n, 1), b = Input(n, 2);
  std::vector<float> r(64);
  for (auto _ : state) {
    tulsCrossCorr_32f(a.data(), n, b.data(), n, r.data(), 64, 0);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CrossCorr64Lags_32f)->Apply(Lags64);
void BM_CrossCorr64LagsDirectAvx2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = Input(n, 1), b = Input(n, 2);
  std::vector<float> r(64);
  for (auto _ : state) {
    quillon::peers::CrossCorrDirectAvx2_32f(a.data(), n, b.data(), n, r.data(), 64, 0);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CrossCorr64LagsDirectAvx2)->Apply(Lags64);

// The direct sums timed in turn with the AVX2 direct loop in one run (see Paired below): (src1 length, src2 length,
// lags from lag 0). 4096 x 4096 with 64 lags runs the shrinking-overlap kernel, 1024 x 65536 with 256 lags the
// whole-overlap kernel and 65536 x 1024 with 256 lags the shrinking-overlap one with the longer source first.
void PairedDirect(benchmark::State& state) {
  const int n1 = static_cast<int>(state.range(0)), n2 = static_cast<int>(state.range(1));
  const int lags = static_cast<int>(state.range(2));
  const std::vector<float> a = Input(n1, 1), b = Input(n2, 2);
  std::vector<float> y(lags), z(lags);
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 22) / (int64_t{std::min(n1, n2)} * lags));
  auto ours = [&] { tulsCrossCorr_32f(a.data(), n1, b.data(), n2, y.data(), lags, 0); };
  auto loop = [&] { quillon::peers::CrossCorrDirectAvx2_32f(a.data(), n1, b.data(), n2, z.data(), lags, 0); };
  quillon::bench::TimePaired(state, batch, "avx2", ours, loop);
  state.SetItemsProcessed(state.iterations() * batch * 2 * lags);
}
BENCHMARK(PairedDirect)->Args({4096, 4096, 64})->Args({1024, 65536, 256})->Args({65536, 1024, 256});

// Autocorrelation on the direct road: (source length, lags).
void AutoSizes(benchmark::internal::Benchmark* b) {
  for (auto [n, l] : {std::pair{1024, 64}, std::pair{4096, 64}, std::pair{800, 800}, std::pair{65536, 16}})
    b->Args({n, l});
}
void BM_AutoCorr_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), lags = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(n, 1);
  std::vector<float> r(lags);
  for (auto _ : state) {
    tulsAutoCorr_32f(a.data(), n, r.data(), lags);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lags);
}
BENCHMARK(BM_AutoCorr_32f)->Apply(AutoSizes);
void BM_AutoCorr_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), lags = std::min<int>(static_cast<int>(state.range(1)), 90);
  const std::vector<float> a = Input(2 * n, 1);
  std::vector<Complex32f> r(lags);
  for (auto _ : state) {
    tulsAutoCorr_32fc(reinterpret_cast<const Complex32f*>(a.data()), n, r.data(), lags);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lags);
}
BENCHMARK(BM_AutoCorr_32fc)->Apply(AutoSizes);

#if QUILLON_HAVE_FFTW
int FftLength(int need) {
  for (int len = need;; ++len) {
    int r = len;
    for (int p : {2, 3, 5})
      while (r % p == 0) r /= p;
    if (r == 1) return len;
  }
}

// Full linear convolution (correlate = false) or every cross-correlation lag (correlate = true) through FFTW.
struct FftwConv {
  int n, m, len;
  float* x;
  float* h;
  fftwf_complex* X;
  fftwf_complex* H;
  fftwf_plan fx, fh, inv;
  FftwConv(int n_, int m_) : n(n_), m(m_), len(FftLength(n_ + m_ - 1)) {
    x = fftwf_alloc_real(len);
    h = fftwf_alloc_real(len);
    X = fftwf_alloc_complex(len / 2 + 1);
    H = fftwf_alloc_complex(len / 2 + 1);
    fx = fftwf_plan_dft_r2c_1d(len, x, X, FFTW_MEASURE);
    fh = fftwf_plan_dft_r2c_1d(len, h, H, FFTW_MEASURE);
    inv = fftwf_plan_dft_c2r_1d(len, X, x, FFTW_MEASURE);
  }
  ~FftwConv() {
    fftwf_destroy_plan(fx);
    fftwf_destroy_plan(fh);
    fftwf_destroy_plan(inv);
    fftwf_free(x);
    fftwf_free(h);
    fftwf_free(X);
    fftwf_free(H);
  }
  void Run(const float* a, const float* b, float* y, bool correlate) {
    std::copy(a, a + n, x);
    std::fill(x + n, x + len, 0.0f);
    std::copy(b, b + m, h);
    std::fill(h + m, h + len, 0.0f);
    fftwf_execute(fx);
    fftwf_execute(fh);
    const float s = 1.0f / static_cast<float>(len);
    const float sign = correlate ? -1.0f : 1.0f;  // conj(A) B for the correlation
    for (int k = 0; k <= len / 2; ++k) {
      const float ar = X[k][0], ai = sign * X[k][1], br = H[k][0], bi = H[k][1];
      X[k][0] = (ar * br - ai * bi) * s;
      X[k][1] = (ar * bi + ai * br) * s;
    }
    fftwf_execute(inv);
    if (!correlate) {
      std::copy(x, x + n + m - 1, y);
    } else {  // lags 1 - n .. m - 1: the negative ones wrap to the end
      std::copy(x + len - (n - 1), x + len, y);
      std::copy(x, x + m, y + n - 1);
    }
  }
};

void BM_FFTW_Conv(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(n, 1), b = Input(m, 2);
  std::vector<float> y(n + m - 1);
  FftwConv c(n, m);
  for (auto _ : state) {
    c.Run(a.data(), b.data(), y.data(), false);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (n + m - 1));
}
BENCHMARK(BM_FFTW_Conv)->Apply(Pairs);

void BM_FFTW_CrossCorr(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const std::vector<float> a = Input(m, 1), b = Input(n, 2);
  std::vector<float> r(m + n - 1);
  FftwConv c(m, n);
  for (auto _ : state) {
    c.Run(a.data(), b.data(), r.data(), true);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (m + n - 1));
}
BENCHMARK(BM_FFTW_CrossCorr)->Apply(Pairs);

// The library and FFTW timed in turn within one run, long x long: each iteration times a batch of calls of one side,
// then a batch of the other (which side goes first alternating), so that both see the same load and clock. The
// counters give each side's median time per call and the median of the batch ratios (ours over FFTW).
void Paired(benchmark::State& state, bool correlate) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = Input(n, 1), b = Input(n, 2);
  std::vector<float> y(2 * n - 1), z(2 * n - 1);
  FftwConv c(n, n);
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 18) / (int64_t{n} * 16));
  auto ours = [&] {
    if (correlate) tulsCrossCorr_32f(a.data(), n, b.data(), n, y.data(), 2 * n - 1, 1 - n);
    else tulsConv_32f(a.data(), n, b.data(), n, y.data());
  };
  auto fftw = [&] { c.Run(a.data(), b.data(), z.data(), correlate); };
  quillon::bench::TimePaired(state, batch, "fftw", ours, fftw);
  state.SetItemsProcessed(state.iterations() * batch * 2 * (2 * int64_t{n} - 1));
}
void PairedSizes(benchmark::internal::Benchmark* b) {
  for (int n : {1024, 4096, 16384, 65536}) b->Arg(n);
}
BENCHMARK_CAPTURE(Paired, Conv, false)->Apply(PairedSizes);
BENCHMARK_CAPTURE(Paired, CrossCorr, true)->Apply(PairedSizes);
#endif

}  // namespace
