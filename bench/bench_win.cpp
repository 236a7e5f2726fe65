// Window functions, Goertzel evaluation and sample-rate change: the library at the level this machine gets against
// liquid-dsp's window weights, VOLK dot products on a ready twiddle table and plain loops, 256 to 1 Mi elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "peers/win_peers.h"
#include "quillon/waveprim.h"

#if defined(QUILLON_HAVE_LIQUID)
#include <complex.h>
#undef I
#include <liquid/liquid.h>
#endif
#if defined(QUILLON_HAVE_VOLK)
#include <volk/volk.h>
#endif

namespace {

using quillon::peers::BartlettLoop_32f;
using quillon::peers::HannLoop_32f;

// All sizes are multiples of 4, so the rate changes by 2 and 4 work on whole groups, and all
// exceed 1, which KaiserAlpha needs for its divisor.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t s : {256, 4096, 65536, 1 << 20}) b->Arg(s);
}

// Holds 2n source floats so that the same buffer can also be read as n complex values, and 8n
// destination floats, twice what up-sampling by 4 fills (4n).
struct Data {
  explicit Data(int n) : src(static_cast<std::size_t>(n) * 2), dst(static_cast<std::size_t>(n) * 8) {
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::sin(0.01f * static_cast<float>(i)) + 0.5f;
  }
  std::vector<float> src, dst;
};

// Buffers are built before the timed loop. The label is the library's level on every row that goes
// through here, the peer loops included, and items count input elements even where the output is
// longer or shorter.
template <class Call>
void Run(benchmark::State& state, Call call) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  for (auto _ : state) {
    call(d.src.data(), d.dst.data(), n);
    benchmark::DoNotOptimize(d.dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

// Scales with length so that alpha * (n - 1) / 2 stays at 30: n = 256 gives 60 / 255, about 0.235.
float KaiserAlpha(int n) { return 60.0f / static_cast<float>(n - 1); }

// Body is pasted into a captureless lambda, so it can use only s, d, n and namespace-scope names.
// A comma outside parentheses would split it into extra macro arguments.
#define QUILLON_BENCH(Name, Body)                                           \
  void BM_##Name(benchmark::State& state) {                               \
    Run(state, [](const float* s, float* d, int n) { Body; });             \
  }                                                                         \
  BENCHMARK(BM_##Name)->Apply(Sizes)

QUILLON_BENCH(WinHann_32f, tulsWinHann_32f(s, d, n));
QUILLON_BENCH(WinHamming_32f, tulsWinHamming_32f(s, d, n));
QUILLON_BENCH(WinBartlett_32f, tulsWinBartlett_32f(s, d, n));
QUILLON_BENCH(WinKaiser_32f, tulsWinKaiser_32f(s, d, n, KaiserAlpha(n)));
QUILLON_BENCH(WinHannLoop, HannLoop_32f(s, d, n));
QUILLON_BENCH(WinBartlettLoop, BartlettLoop_32f(s, d, n));
#if defined(QUILLON_HAVE_LIQUID)
QUILLON_BENCH(LiquidHann, for (int i = 0; i < n; ++i) d[i] = s[i] * liquid_hann(i, n));
QUILLON_BENCH(LiquidHamming, for (int i = 0; i < n; ++i) d[i] = s[i] * liquid_hamming(i, n));
// With n - 1 as the last argument the triangle reaches zero on the first and last samples.
QUILLON_BENCH(LiquidTriangular, for (int i = 0; i < n; ++i) d[i] = s[i] * liquid_triangular(i, n, n - 1));
// Turns the per-sample alpha into liquid's beta, about 30 at each size.
QUILLON_BENCH(LiquidKaiser, const float beta = KaiserAlpha(n) * (n - 1) / 2;
              for (int i = 0; i < n; ++i) d[i] = s[i] * liquid_kaiser(i, n, beta));
#endif

// Storing the real part in d[0] makes the result reach the buffer that Run keeps alive.
QUILLON_BENCH(Goertz_32f, Complex32f v; tulsGoertz_32f(s, n, &v, 0.1f); d[0] = v.re);
QUILLON_BENCH(Goertz_32fc, Complex32f v; tulsGoertz_32fc(reinterpret_cast<const Complex32f*>(s), n, &v, 0.1f);
              d[0] = v.re);
QUILLON_BENCH(GoertzLoopFloat, d[0] = quillon::peers::GoertzelLoopFloat(s, n, 0.1f).real());
QUILLON_BENCH(GoertzLoopDouble, d[0] = static_cast<float>(quillon::peers::GoertzelLoopDouble(s, n, 0.1f).real()));

#if defined(QUILLON_HAVE_VOLK)
// The DFT value as a dot product with a twiddle table made once beforehand (not timed).
template <bool kComplex>
void VolkDot(benchmark::State& state, const char* impl) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  std::vector<lv_32fc_t> table(static_cast<std::size_t>(n));
  // Same relative frequency, 0.1 cycles per sample, as the Goertzel rows: i = 5 gives a phase of
  // -pi, an entry near -1.
  for (int i = 0; i < n; ++i) table[static_cast<std::size_t>(i)] = std::polar(1.0f, -6.2831853f * 0.1f * i);
  lv_32fc_t r;
  for (auto _ : state) {
    // The real variant takes its complex operand first, so table and source swap places.
    if constexpr (kComplex)
      volk_32fc_x2_dot_prod_32fc_manual(&r, reinterpret_cast<const lv_32fc_t*>(d.src.data()), table.data(), n, impl);
    else
      volk_32fc_32f_dot_prod_32fc_manual(&r, table.data(), d.src.data(), n, impl);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(impl);
}
// The unaligned kernel is named because std::vector does not promise VOLK's preferred alignment.
void BM_VolkDotReal(benchmark::State& state) { VolkDot<false>(state, "u_avx"); }
void BM_VolkDotComplex(benchmark::State& state) { VolkDot<true>(state, "u_avx"); }
BENCHMARK(BM_VolkDotReal)->Apply(Sizes);
BENCHMARK(BM_VolkDotComplex)->Apply(Sizes);
#endif

QUILLON_BENCH(SampleUp2_32f, int len; const int p = 0; tulsSampleUp_32f(s, n, d, &len, 2, &p));
// Phase 1 of 4 puts each input second in its group: 0, x0, 0, 0, 0, x1, 0, 0.
QUILLON_BENCH(SampleUp4_32f, int len; const int p = 1; tulsSampleUp_32f(s, n, d, &len, 4, &p));
QUILLON_BENCH(SampleUpLoop2, quillon::peers::SampleUpLoop_32f(s, n, d, 2, 0));
QUILLON_BENCH(SampleUpLoop4, quillon::peers::SampleUpLoop_32f(s, n, d, 4, 1));
// The phase goes in through a non-const pointer, so it is set afresh on every call and nothing
// carries over.
QUILLON_BENCH(SampleDown2_32f, int len; int p = 0; tulsSampleDown_32f(s, n, d, &len, 2, &p));
// Keeps samples 1, 5, 9 and so on: 64 outputs from 256 inputs.
QUILLON_BENCH(SampleDown4_32f, int len; int p = 1; tulsSampleDown_32f(s, n, d, &len, 4, &p));
QUILLON_BENCH(SampleDownLoop2, quillon::peers::SampleDownLoop_32f(s, n, d, 2, 0));
QUILLON_BENCH(SampleDownLoop4, quillon::peers::SampleDownLoop_32f(s, n, d, 4, 1));

}  // namespace
