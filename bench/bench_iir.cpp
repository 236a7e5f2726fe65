// IIR filtering with single-precision taps: the library at the level this machine gets (IIR_32f, IIR_32fc,
// IIROne_32f and biquad cascades through IIR_32f, one state kept across the iterations) against liquid-dsp's
// iirfilt (direct and second-order-section forms) and plain transposed-direct-form-II and cascade loops compiled
// for AVX2 + FMA. Arguments: samples per call, order (sections for the cascades). The paired rows time the biquad
// cascade and the plain cascade loop in turn in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "paired.h"
#include "peers/iir_peers.h"
#include "quillon/waveprim.h"

#if defined(QUILLON_HAVE_LIQUID)
#include <liquid/liquid.h>
#endif

namespace {

using cf = std::complex<float>;

void Args(benchmark::internal::Benchmark* b) {
  for (int64_t order : {1, 2, 4, 8, 16})
    for (int64_t n : {64, 1024, 65536}) b->Args({n, order});
}
void OneArgs(benchmark::internal::Benchmark* b) {
  for (int64_t order : {1, 2, 4, 8, 16}) b->Args({1024, order});
}

float Next(uint32_t& r) {
  r = r * 1664525u + 1013904223u;
  return static_cast<float>(static_cast<int32_t>(r >> 8) - (1 << 23)) * (1.0f / (1 << 23));
}
template <class T>
T Value(uint32_t& r, float scale) {
  if constexpr (std::is_same_v<T, float>) return scale * Next(r);
  else return T(scale * Next(r), scale * Next(r));
}
template <class T>
std::vector<T> Signal(int n, uint32_t seed) {
  std::vector<T> v(static_cast<size_t>(n));
  for (T& x : v) x = Value<T>(seed, 1.0f);
  return v;
}
// b0..bN, a0..aN of a stable filter (feedback taps small against a0 = 1).
template <class T>
std::vector<T> Taps(int N) {
  uint32_t r = 7;
  std::vector<T> h(static_cast<size_t>(2 * N + 2));
  for (int k = 0; k <= N; ++k) h[size_t(k)] = Value<T>(r, 1.0f);
  h[size_t(N + 1)] = T(1);
  for (int k = 1; k <= N; ++k) h[size_t(N + 1 + k)] = Value<T>(r, 0.5f / static_cast<float>(N));
  return h;
}
// S sections b0 b1 b2 a0 a1 a2.
std::vector<float> Sections(int S) {
  uint32_t r = 9;
  std::vector<float> h;
  for (int s = 0; s < S; ++s) {
    const float t[6] = {0.5f + 0.25f * Next(r), Next(r), Next(r), 1, 0.5f * Next(r), 0.3f * Next(r)};
    h.insert(h.end(), t, t + 6);
  }
  return h;
}

void Finish(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

void BM_IIR_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<float> h = Taps<float>(N), x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  IIRState* s = nullptr;
  tulsIIRInitAlloc_32f(&s, h.data(), N, nullptr);
  for (auto _ : state) {
    tulsIIR_32f(x.data(), y.data(), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree_32f(s);
  Finish(state, n);
}
void BM_IIR_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<cf> h = Taps<cf>(N), x = Signal<cf>(n, 2);
  std::vector<cf> y(x.size());
  IIRState* s = nullptr;
  tulsIIRInitAlloc_32fc(&s, reinterpret_cast<const Complex32f*>(h.data()), N, nullptr);
  for (auto _ : state) {
    tulsIIR_32fc(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree_32fc(s);
  Finish(state, n);
}
void BM_IIROne_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<float> h = Taps<float>(N), x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  IIRState* s = nullptr;
  tulsIIRInitAlloc_32f(&s, h.data(), N, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) tulsIIROne_32f(x[size_t(i)], &y[size_t(i)], s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree_32f(s);
  Finish(state, n);
}
void BM_IIRBiQuad_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), S = static_cast<int>(state.range(1));
  const std::vector<float> h = Sections(S), x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  IIRState* s = nullptr;
  tulsIIRInitAlloc_BiQuad_32f(&s, h.data(), S, nullptr);
  for (auto _ : state) {
    tulsIIR_32f(x.data(), y.data(), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree_32f(s);
  Finish(state, n);
}
// Building a record, the check of its block method against one-sample steps included (compare with filtering a
// few thousand samples above). Argument: order (sections for the cascade).
void BM_IIRInitAlloc_32f(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<float> h = Taps<float>(N);
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc_32f(&s, h.data(), N, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree_32f(s);
  }
  Finish(state, 1);
}
void BM_IIRInitAlloc_BiQuad_32f(benchmark::State& state) {
  const int S = static_cast<int>(state.range(0));
  const std::vector<float> h = Sections(S);
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc_BiQuad_32f(&s, h.data(), S, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree_32f(s);
  }
  Finish(state, 1);
}
BENCHMARK(BM_IIRInitAlloc_32f)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(100);
BENCHMARK(BM_IIRInitAlloc_BiQuad_32f)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_IIR_32f)->Apply(Args);
BENCHMARK(BM_IIR_32fc)->Apply(Args);
BENCHMARK(BM_IIROne_32f)->Apply(OneArgs);
BENCHMARK(BM_IIRBiQuad_32f)->Apply(Args);

// The plain loops on normalised taps (a0 = 1).
void BM_PlainTdf2_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<float> h = Taps<float>(N), x = Signal<float>(n, 2);
  std::vector<float> y(x.size()), d(static_cast<size_t>(N + 1), 0.0f);
  for (auto _ : state) {
    quillon::peers::IirTdf2Avx2_32f(h.data(), h.data() + N + 1, N, d.data(), x.data(), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish(state, n);
}
void BM_PlainTdf2_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<cf> h = Taps<cf>(N), x = Signal<cf>(n, 2);
  std::vector<cf> y(x.size()), d(static_cast<size_t>(N + 1), 0.0f);
  for (auto _ : state) {
    quillon::peers::IirTdf2Avx2_32fc(h.data(), h.data() + N + 1, N, d.data(), x.data(), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish(state, n);
}
void BM_PlainCascade_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), S = static_cast<int>(state.range(1));
  const std::vector<float> h = Sections(S), x = Signal<float>(n, 2);
  std::vector<float> c, y(x.size()), d(static_cast<size_t>(2 * S), 0.0f);
  for (int s = 0; s < S; ++s)
    for (int k : {0, 1, 2, 4, 5}) c.push_back(h[size_t(6 * s + k)]);
  for (auto _ : state) {
    quillon::peers::IirCascadeAvx2_32f(c.data(), S, d.data(), x.data(), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish(state, n);
}
BENCHMARK(BM_PlainTdf2_32f)->Apply(Args);
BENCHMARK(BM_PlainTdf2_32fc)->Apply(Args);
BENCHMARK(BM_PlainCascade_32f)->Apply(Args);

// The biquad cascade through IIR_32f and a plain loop timed in turn within one run: each iteration times a batch of
// calls of one side, then a batch of the other (which side goes first alternating), so that both see the same load
// and clock. The plain side: the cascade loop of the same sections (tdf2 false), or the transposed-direct-form-II
// loop of order S, the PlainTdf2 row of the same arguments (tdf2 true; a filter of half the cascade's order).
// Counters: each side's median time per call and the median of the batch ratios (ours / plain).
void BM_PairedBiQuad_32f(benchmark::State& state, bool tdf2) {
  const int n = static_cast<int>(state.range(0)), S = static_cast<int>(state.range(1));
  const std::vector<float> h = Sections(S), x = Signal<float>(n, 2);
  std::vector<float> c, y(x.size()), z(x.size()), d(static_cast<size_t>(2 * S), 0.0f);
  for (int s = 0; s < S; ++s)
    for (int k : {0, 1, 2, 4, 5}) c.push_back(h[size_t(6 * s + k)]);
  IIRState* st = nullptr;
  tulsIIRInitAlloc_BiQuad_32f(&st, h.data(), S, nullptr);
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 18) / (int64_t{n} * S));
  auto ours = [&] { tulsIIR_32f(x.data(), y.data(), n, st); };
  const std::vector<float> t = Taps<float>(S);
  std::vector<float> e(static_cast<size_t>(S + 1), 0.0f);
  auto plain = [&] {
    if (tdf2) quillon::peers::IirTdf2Avx2_32f(t.data(), t.data() + S + 1, S, e.data(), x.data(), z.data(), n);
    else quillon::peers::IirCascadeAvx2_32f(c.data(), S, d.data(), x.data(), z.data(), n);
  };
  quillon::bench::TimePaired(state, batch, "plain", ours, plain);
  tulsIIRFree_32f(st);
  Finish(state, static_cast<int>(2 * batch * n));
}
BENCHMARK_CAPTURE(BM_PairedBiQuad_32f, cascade, false)->Args({1024, 16})->Args({65536, 16});
BENCHMARK_CAPTURE(BM_PairedBiQuad_32f, tdf2, true)->Args({1024, 16})->Args({65536, 16});

#if defined(QUILLON_HAVE_LIQUID)
void BM_Liquid_rrrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  std::vector<float> h = Taps<float>(N), x = Signal<float>(n, 2), y(x.size());
  iirfilt_rrrf q = iirfilt_rrrf_create(h.data(), unsigned(N + 1), h.data() + N + 1, unsigned(N + 1));
  for (auto _ : state) {
    iirfilt_rrrf_execute_block(q, x.data(), unsigned(n), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_rrrf_destroy(q);
  Finish(state, n);
}
void BM_Liquid_cccf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  std::vector<cf> h = Taps<cf>(N), x = Signal<cf>(n, 2), y(x.size());
  iirfilt_cccf q = iirfilt_cccf_create(reinterpret_cast<liquid_float_complex*>(h.data()), unsigned(N + 1),
                                       reinterpret_cast<liquid_float_complex*>(h.data() + N + 1), unsigned(N + 1));
  for (auto _ : state) {
    iirfilt_cccf_execute_block(q, reinterpret_cast<liquid_float_complex*>(x.data()), unsigned(n),
                               reinterpret_cast<liquid_float_complex*>(y.data()));
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_cccf_destroy(q);
  Finish(state, n);
}
void BM_LiquidSos_rrrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), S = static_cast<int>(state.range(1));
  const std::vector<float> h = Sections(S), x0 = Signal<float>(n, 2);
  std::vector<float> b, a, x(x0), y(x.size());
  for (int s = 0; s < S; ++s) {
    b.insert(b.end(), h.begin() + 6 * s, h.begin() + 6 * s + 3);
    a.insert(a.end(), h.begin() + 6 * s + 3, h.begin() + 6 * s + 6);
  }
  iirfilt_rrrf q = iirfilt_rrrf_create_sos(b.data(), a.data(), unsigned(S));
  for (auto _ : state) {
    iirfilt_rrrf_execute_block(q, x.data(), unsigned(n), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_rrrf_destroy(q);
  Finish(state, n);
}
BENCHMARK(BM_Liquid_rrrf)->Apply(Args);
BENCHMARK(BM_Liquid_cccf)->Apply(Args);
BENCHMARK(BM_LiquidSos_rrrf)->Apply(Args);
#endif

}  // namespace
