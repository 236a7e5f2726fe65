// IIR filtering with single-precision taps: the library at the level this machine gets (IIR_32f, IIR_32fc,
// IIROne_32f and biquad cascades through IIR_32f, one state kept across the iterations) against liquid-dsp's
// iirfilt (direct and second-order-section forms) and plain transposed-direct-form-II and cascade loops compiled
// for AVX2 + FMA. Arguments: samples per call, order (sections for the cascades). The paired rows time the biquad
// cascade and the plain cascade loop in turn in one run; the StepsPaired and StepsFixed rows time records forced
// onto one-sample steps against plain loops (StepsFixed: loops written for one order, orders and section counts 1
// to 8, real and complex).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "paired.h"
#include "peers/iir_peers.h"
#include "quillon/waveprim.h"
#include "tests/filters/iir_designs.h"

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
// Building and freeing a record, the decision on its block method included (compare with filtering a few thousand
// samples above). Argument: order (sections for the cascades).
void BM_IIRInitAlloc_32f(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<float> h = Taps<float>(N);
  {
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc_32f(&s, h.data(), N, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree_32f(s);
  }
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
  {
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc_BiQuad_32f(&s, h.data(), S, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree_32f(s);
  }
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc_BiQuad_32f(&s, h.data(), S, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree_32f(s);
  }
  Finish(state, 1);
}
void BM_IIRInitAlloc_32fc(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<cf> h = Taps<cf>(N);
  {
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc_32fc(&s, reinterpret_cast<const Complex32f*>(h.data()), N, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree_32fc(s);
  }
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc_32fc(&s, reinterpret_cast<const Complex32f*>(h.data()), N, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree_32fc(s);
  }
  Finish(state, 1);
}
// Complex sections: the real ones of Sections, each turned by its own angle.
std::vector<cf> ComplexSections(int S) {
  const std::vector<float> h = Sections(S);
  std::vector<cf> c;
  for (int s = 0; s < S; ++s) {
    const cf w = std::polar(1.0f, 0.3f + 0.1f * static_cast<float>(s));
    for (int k = 0; k < 6; ++k) {
      cf r(1.0f);
      for (int q = 0; q < k % 3; ++q) r *= w;
      c.push_back(h[size_t(6 * s + k)] * r);
    }
  }
  return c;
}
void BM_IIRInitAlloc_BiQuad_32fc(benchmark::State& state) {
  const int S = static_cast<int>(state.range(0));
  const std::vector<cf> h = ComplexSections(S);
  {
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc_BiQuad_32fc(&s, reinterpret_cast<const Complex32f*>(h.data()), S, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree_32fc(s);
  }
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc_BiQuad_32fc(&s, reinterpret_cast<const Complex32f*>(h.data()), S, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree_32fc(s);
  }
  Finish(state, 1);
}
void InitArgs(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1, 2, 3, 4, 5, 6, 7, 8, 16, 64, 100}) b->Arg(n);
}
BENCHMARK(BM_IIRInitAlloc_32f)->Apply(InitArgs);
BENCHMARK(BM_IIRInitAlloc_32fc)->Apply(InitArgs);
BENCHMARK(BM_IIRInitAlloc_BiQuad_32f)->Apply(InitArgs);
BENCHMARK(BM_IIRInitAlloc_BiQuad_32fc)->Apply(InitArgs);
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


// ---- one-sample steps against plain loops ----------------------------------------------------------------------
//
// Records that take one-sample steps (their road word set to iir::kStepsOnly after they are built, whatever the
// decision made of them: "forced" in the rows' names) against plain loops over the same normalised taps, timed in
// turn in one run (ratio: ours / plain). The taps are standard designs made by the bilinear transform as
// scipy.signal makes them (fs = 1, cutoff a fraction of the Nyquist frequency, prewarped), computed once in double
// precision with tests/filters/iir_designs.h (Butterworth, Chebyshev II with 40 dB; its Make and sections) and, for
// the Bessel filter (phase-normalised, the poles of the reverse Bessel polynomial s^4 + 10 s^3 + 45 s^2 + 105 s +
// 105 over 105^(1/4)), the same steps in mpmath; then rounded to float and printed to 9 digits. Per section:
// b0 b1 b2 a0 a1 a2; direct forms: b0..bN, a0..aN.
struct StepsDesign {
  const char* name;
  bool cascade;
  int order;  // N, or the section count
  std::vector<float> taps;
};
const StepsDesign kStepsDesigns[] = {
    {"cheby2_o2_lp_0.02_1section", true, 1,
     {0.0099572856f, -0.0198360533f, 0.0099572856f, 1, -1.98749197f, 0.987570465f}},
    {"butter_o12_lp_0.005_6sections", true, 6,
     {4.60785923e-18f, 9.21571847e-18f, 4.60785923e-18f, 1, -1.99566174f, 0.995907962f,  //
      1, 2, 1, 1, -1.98780465f, 0.988049984f,                                             //
      1, 2, 1, 1, -1.98081267f, 0.981057107f,                                             //
      1, 2, 1, 1, -1.97514009f, 0.975383818f,                                             //
      1, 2, 1, 1, -1.97114861f, 0.971391797f,                                             //
      1, 2, 1, 1, -1.96908879f, 0.969331741f}},
    {"bessel_o4_lp_0.01_direct", false, 4,
     {5.79912367e-08f, 2.31964947e-07f, 3.47947434e-07f, 2.31964947e-07f, 5.79912367e-08f, 1, -3.90234017f,
      5.71129179f, -3.7154665f, 0.906515837f}},
    {"cheby2_o6_hp_0.05_direct", false, 6,
     {0.737912834f, -4.40017986f, 10.9597578f, -14.5949802f, 10.9597578f, -4.40017986f, 0.737912834f, 1,
      -5.35861444f, 12.0250912f, -14.4606581f, 9.82575226f, -3.576051f, 0.544515312f}},
};

// plain: 0 the sample loop (cascades: sections inside it; direct forms: the transposed direct form II loop),
// 1 sections in turn over the buffer (cascades only: the sections one after the other over the whole buffer, each
// with its delay values in locals, compiled as the peers' loops are: AVX2 + FMA, -O3, the compiler free to contract).
void BM_StepsPaired(benchmark::State& state, int design, int plainForm) {
  const StepsDesign& D = kStepsDesigns[design];
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size()), z(x.size());
  IIRState* st = nullptr;
  if (D.cascade) tulsIIRInitAlloc_BiQuad_32f(&st, D.taps.data(), D.order, nullptr);
  else tulsIIRInitAlloc_32f(&st, D.taps.data(), D.order, nullptr);
  if (!st) {
    state.SkipWithError("InitAlloc failed");
    return;
  }
  st->road = quillon::iir::kStepsOnly;
  // Normalised taps (a0 = 1 here already): sections as B0 B1 B2 A1 A2; direct forms as B0..BN, A0..AN.
  std::vector<float> c, d;
  if (D.cascade) {
    for (int s = 0; s < D.order; ++s)
      for (int k : {0, 1, 2, 4, 5}) c.push_back(D.taps[size_t(6 * s + k)]);
    d.assign(size_t(2 * D.order), 0.0f);
  } else {
    c = D.taps;
    d.assign(size_t(D.order + 1), 0.0f);
  }
  auto ours = [&] { tulsIIR_32f(x.data(), y.data(), n, st); };
  auto plain = [&] {
    if (!D.cascade) quillon::peers::IirTdf2Avx2_32f(c.data(), c.data() + D.order + 1, D.order, d.data(), x.data(),
                                                    z.data(), n);
    else if (plainForm == 0) quillon::peers::IirCascadeAvx2_32f(c.data(), D.order, d.data(), x.data(), z.data(), n);
    else quillon::peers::fused::CascadeFixed_32f(c.data(), D.order, true, d.data(), x.data(), z.data(), n);
  };
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 17) / n);
  quillon::bench::TimePaired(state, batch, "plain", ours, plain);
  tulsIIRFree_32f(st);
  state.SetLabel(std::string(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]) + " " + D.name);
  state.SetItemsProcessed(state.iterations() * 2 * batch * n);
}
BENCHMARK_CAPTURE(BM_StepsPaired, cheby2_o2_1section_forced_vs_sample_loop, 0, 0)->Arg(4096);
BENCHMARK_CAPTURE(BM_StepsPaired, cheby2_o2_1section_forced_vs_sections_in_turn, 0, 1)->Arg(4096);
BENCHMARK_CAPTURE(BM_StepsPaired, butter_o12_6sections_forced_vs_sample_loop, 1, 0)->Arg(4096);
BENCHMARK_CAPTURE(BM_StepsPaired, butter_o12_6sections_forced_vs_sections_in_turn, 1, 1)->Arg(4096);
BENCHMARK_CAPTURE(BM_StepsPaired, bessel_o4_direct_forced_vs_tdf2_loop, 2, 0)->Arg(4096);
BENCHMARK_CAPTURE(BM_StepsPaired, cheby2_o6_hp_direct_forced_vs_tdf2_loop, 3, 0)->Arg(4096);

// ---- one-sample steps against loops written for one order ----------------------------------------------------
//
// BM_StepsFixed/<kind>/<samples>/<k>: a record of order k (direct forms) or of k sections (cascades), real or
// complex, forced to one-sample steps as above, against plain loops written for that order or section count
// (bench/peers/iir_fixed.inc: the order a constant, taps and delay line in registers), timed in turn in one run:
// the loop compiled with the compiler's fused multiply-adds ("fused_ns") and without ("separate_ns"), for cascades
// also the sections one after the other over the buffer ("fused_in_turn_ns", "separate_in_turn_ns"). "ratio":
// ours over the fastest plain loop of the same iteration; "ours_ns_sample", "plain_ns_sample": the medians per
// sample (the plain one the fastest loop's). Designs (tests/filters/iir_designs.h, rounded to float): order 1 the
// DC blocker (1 - z^-1) / (1 - 0.995 z^-1), order 2 the resonator with poles at radius 0.9995 and angle 0.1 pi,
// orders 3 to 8 the Butterworth low-pass at 0.1 of the Nyquist frequency; k sections: the Butterworth low-pass of
// order 2k at 0.1. The complex records: the same taps turned by 0.3 radians per delay (tap k times e^{0.3 i k}).
quillon::test::Design FixedDesign(bool cascade, int k) {
  using namespace quillon::test;
  if (cascade) return MakeStandard(Proto::kButter, Band::kLow, 2 * k, 0.1);
  if (k == 1) return MakeDcBlocker(0.995);
  if (k == 2) return MakeResonator(false, 0.9995, 0.1);
  return MakeStandard(Proto::kButter, Band::kLow, k, 0.1);
}

template <class T>
void StepsFixed(benchmark::State& state, bool cascade) {
  constexpr bool kComplex = !std::is_same_v<T, float>;
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  const quillon::test::Design D = FixedDesign(cascade, k);
  // The record's taps: b0..bk, a0..ak, or b0 b1 b2 a0 a1 a2 per section; a0 = 1 in every design.
  quillon::test::Seq taps;
  auto add = [&](const quillon::test::Seq& v, size_t period) {
    const quillon::test::Seq w = kComplex ? quillon::test::Turn(v, period) : v;
    taps.insert(taps.end(), w.begin(), w.end());
  };
  if (cascade) {
    for (const quillon::test::Seq& six : D.sections) {
      add({six[0], six[1], six[2]}, 3);
      add({six[3], six[4], six[5]}, 3);
    }
  } else {
    add(D.b, D.b.size());
    add(D.a, D.a.size());
  }
  std::vector<T> h;
  for (const quillon::test::cd& v : taps) {
    if constexpr (kComplex) h.push_back(T(static_cast<float>(v.real()), static_cast<float>(v.imag())));
    else h.push_back(static_cast<float>(v.real()));
  }
  IIRState* st = nullptr;
  if constexpr (kComplex) {
    const auto* c = reinterpret_cast<const Complex32f*>(h.data());
    if (cascade) tulsIIRInitAlloc_BiQuad_32fc(&st, c, k, nullptr);
    else tulsIIRInitAlloc_32fc(&st, c, k, nullptr);
  } else {
    if (cascade) tulsIIRInitAlloc_BiQuad_32f(&st, h.data(), k, nullptr);
    else tulsIIRInitAlloc_32f(&st, h.data(), k, nullptr);
  }
  if (!st) {
    state.SkipWithError("InitAlloc failed");
    return;
  }
  st->road = quillon::iir::kStepsOnly;
  std::vector<T> c;  // the plain loops' taps: B0 B1 B2 A1 A2 per section; direct forms as the record's
  if (cascade) {
    for (int q = 0; q < k; ++q)
      for (int j : {0, 1, 2, 4, 5}) c.push_back(h[size_t(6 * q + j)]);
  } else {
    c = h;
  }
  const std::vector<T> x = Signal<T>(n, 2);
  std::vector<T> y(x.size());
  std::vector<T> z[4], d[4];
  for (int p = 0; p < 4; ++p) z[p].resize(x.size()), d[p].assign(size_t(2 * k + 1), T(0));
  auto ours = [&] {
    if constexpr (kComplex) {
      tulsIIR_32fc(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), n, st);
    } else {
      tulsIIR_32f(x.data(), y.data(), n, st);
    }
  };
  namespace peers = quillon::peers;
  // Plain side p: 0 fused, 1 separate; 2 and 3 the same with the sections in turn.
  auto plain = [&](int p) {
    const bool fused = p % 2 == 0, inTurn = p >= 2;
    bool ran;
    if constexpr (kComplex) {
      ran = cascade ? (fused ? peers::fused::CascadeFixed_32fc : peers::separate::CascadeFixed_32fc)(
                          c.data(), k, inTurn, d[p].data(), x.data(), z[p].data(), n)
                    : (fused ? peers::fused::Tdf2Fixed_32fc : peers::separate::Tdf2Fixed_32fc)(
                          c.data(), c.data() + k + 1, k, d[p].data(), x.data(), z[p].data(), n);
    } else {
      ran = cascade ? (fused ? peers::fused::CascadeFixed_32f : peers::separate::CascadeFixed_32f)(
                          c.data(), k, inTurn, d[p].data(), x.data(), z[p].data(), n)
                    : (fused ? peers::fused::Tdf2Fixed_32f : peers::separate::Tdf2Fixed_32f)(
                          c.data(), c.data() + k + 1, k, d[p].data(), x.data(), z[p].data(), n);
    }
    if (!ran) state.SkipWithError("no plain loop of this order");
  };
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 17) / n);
  auto p0 = [&] { plain(0); };
  auto p1 = [&] { plain(1); };
  auto p2 = [&] { plain(2); };
  auto p3 = [&] { plain(3); };
  if (cascade)
    quillon::bench::TimeAgainst(state, batch, {"fused", "separate", "fused_in_turn", "separate_in_turn"}, ours, p0,
                                p1, p2, p3);
  else
    quillon::bench::TimeAgainst(state, batch, {"fused", "separate"}, ours, p0, p1);
  if constexpr (kComplex) tulsIIRFree_32fc(st);
  else tulsIIRFree_32f(st);
  double best = state.counters["fused_ns"];
  for (const char* name : {"separate_ns", "fused_in_turn_ns", "separate_in_turn_ns"})
    if (state.counters.count(name)) best = std::min<double>(best, state.counters[name]);
  state.counters["ours_ns_sample"] = state.counters["ours_ns"] / n;
  state.counters["plain_ns_sample"] = best / n;
  state.SetLabel(std::string(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]) + " " + D.name);
  state.SetItemsProcessed(state.iterations() * (cascade ? 5 : 3) * batch * n);
}
void BM_StepsFixed(benchmark::State& state, bool complex, bool cascade) {
  if (complex) StepsFixed<cf>(state, cascade);
  else StepsFixed<float>(state, cascade);
}
void FixedArgs(benchmark::internal::Benchmark* b) {
  for (int64_t n : {4096, 65536})
    for (int64_t k = 1; k <= quillon::peers::kFixedMax; ++k) b->Args({n, k});
}
BENCHMARK_CAPTURE(BM_StepsFixed, direct_32f, false, false)->Apply(FixedArgs);
BENCHMARK_CAPTURE(BM_StepsFixed, cascade_32f, false, true)->Apply(FixedArgs);
BENCHMARK_CAPTURE(BM_StepsFixed, direct_32fc, true, false)->Apply(FixedArgs);
BENCHMARK_CAPTURE(BM_StepsFixed, cascade_32fc, true, true)->Apply(FixedArgs);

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
