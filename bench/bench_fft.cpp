// Single-precision FFT engine (internal entries, l9 and mx) against FFTW 3 (fftwf, FFTW_MEASURE): complex and real
// transforms of orders 4..22, forward and inverse, out of place and in place (FFTW planned for the same placement).
// The forward out-of-place cases also report the relative RMS error against a long-double DFT (counter "err"),
// for the engine and for FFTW. In-place cases transform the same buffer call after call; they start from zeros,
// which stay zeros (values of any other kind would grow by up to sqrt(N) a call into infinities and NaNs).
// The Paired rows time the l9 engine and FFTW in turn within one run (counter "ratio": ours over FFTW).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fft/common/fft_plan.h"
#include "paired.h"
#include "quillon/status.h"
#include "quillon/types.h"
#if QUILLON_HAVE_FFTW
#include <fftw3.h>
#endif

namespace quillon::l9 {
#include "fft/fft_entries.inc"
}
namespace quillon::mx {  // the two levels measured
#include "fft/fft_entries.inc"
}

namespace {

using Cl = std::complex<long double>;

// Long-double radix-2 DFT of x (forward).
std::vector<Cl> ReferenceDft(const std::vector<Cl>& x) {
  const size_t n = x.size();
  std::vector<Cl> y(n);
  int bits = 0;
  while ((size_t{1} << bits) < n) ++bits;
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    y[r] = x[i];
  }
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<Cl> w(n / 2 + 1);
  for (size_t k = 0; k < n / 2; ++k) w[k] = std::polar(1.0L, -2 * pi * static_cast<long double>(k) / n);
  for (size_t len = 2; len <= n; len *= 2)
    for (size_t base = 0; base < n; base += len)
      for (size_t j = 0; j < len / 2; ++j) {
        const Cl a = y[base + j], b = y[base + j + len / 2];
        const Cl t(b.real() * w[j * (n / len)].real() - b.imag() * w[j * (n / len)].imag(),
                   b.real() * w[j * (n / len)].imag() + b.imag() * w[j * (n / len)].real());
        y[base + j] = a + t;
        y[base + j + len / 2] = a - t;
      }
  return y;
}

struct Data {
  std::vector<float> x;  // complex: 2N floats; real: N floats
  std::vector<Cl> ref;   // N (complex) or N/2 + 1 (real) values
};

const Data& Input(bool real, int order) {
  static std::map<std::pair<bool, int>, Data> cache;
  auto it = cache.find({real, order});
  if (it != cache.end()) return it->second;
  Data d;
  const size_t n = size_t{1} << order;
  std::mt19937 rng(order);
  std::uniform_real_distribution<float> u(-1, 1);
  d.x.resize(real ? n : 2 * n);
  for (float& v : d.x) v = u(rng);
  std::vector<Cl> xc(n);
  for (size_t i = 0; i < n; ++i) xc[i] = real ? Cl(d.x[i], 0) : Cl(d.x[2 * i], d.x[2 * i + 1]);
  d.ref = ReferenceDft(xc);
  if (real) d.ref.resize(n / 2 + 1);
  return cache.emplace(std::make_pair(real, order), std::move(d)).first->second;
}

// Relative RMS error of interleaved complex values against the reference.
double Error(const float* got, const std::vector<Cl>& ref) {
  long double err = 0, norm = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    const long double er = got[2 * k] - ref[k].real(), ei = got[2 * k + 1] - ref[k].imag();
    err += er * er + ei * ei;
    norm += std::norm(ref[k]);
  }
  return static_cast<double>(std::sqrt(err / norm));
}

struct Level {
  StatusCode (*sizeC)(int, int, int, int*, int*, int*);
  StatusCode (*sizeR)(int, int, int, int*, int*, int*);
  StatusCode (*initC)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*initR)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*fwdC)(const float*, float*, const void*, uint8_t*);
  StatusCode (*fwdR)(const float*, float*, const void*, uint8_t*);
  StatusCode (*invC)(const float*, float*, const void*, uint8_t*);
  StatusCode (*invR)(const float*, float*, const void*, uint8_t*);
};
template <class F, class G>
F As(G g) {
  return reinterpret_cast<F>(g);
}
#define QUILLON_BENCH_LEVEL(ns)                                                                                   \
  Level {                                                                                                        \
    ns::ownsFFTGetSize_C_32fc, ns::ownsFFTGetSize_R_32f,                                                         \
        As<decltype(Level::initC)>(ns::ownsFFTInit_C_32fc), As<decltype(Level::initR)>(ns::ownsFFTInit_R_32f),   \
        As<decltype(Level::fwdC)>(ns::ownsFFTFwd_CToC_32fc), As<decltype(Level::fwdR)>(ns::ownsFFTFwd_RToPerm_32f), \
        As<decltype(Level::invC)>(ns::ownsFFTInv_CToC_32fc), As<decltype(Level::invR)>(ns::ownsFFTInv_PermToR_32f) \
  }
const Level kL9 = QUILLON_BENCH_LEVEL(quillon::l9);
const Level kMX = QUILLON_BENCH_LEVEL(quillon::mx);

enum Way { kFwdOut, kInvOut, kFwdIn, kInvIn };
constexpr bool Inverse(Way w) { return w == kInvOut || w == kInvIn; }
constexpr bool InPlace(Way w) { return w == kFwdIn || w == kInvIn; }

// The library's side of one case: spec, buffers (64-byte aligned, out apart from in unless in place) and entry.
struct OursCase {
  std::vector<uint8_t> block, init, work;
  std::vector<float> inBuf, outBuf;
  void* spec = nullptr;
  float* in = nullptr;
  float* out = nullptr;
  StatusCode (*fn)(const float*, float*, const void*, uint8_t*) = nullptr;
  OursCase(const Level& lv, bool real, Way way, int order) {
    const Data& d = Input(real, order);
    int s, i, w;
    (real ? lv.sizeR : lv.sizeC)(order, 8, 0, &s, &i, &w);
    block.resize(s), init.resize(i), work.resize(w + 64);
    (real ? lv.initR : lv.initC)(&spec, order, 8, 0, block.data(), init.data());
    inBuf.resize(d.x.size() + 16), outBuf.resize(d.x.size() + 18);
    in = quillon::fft::Align64(inBuf.data());
    out = InPlace(way) ? in : quillon::fft::Align64(outBuf.data());
    if (!InPlace(way)) std::memcpy(in, d.x.data(), sizeof(float) * d.x.size());
    fn = Inverse(way) ? (real ? lv.invR : lv.invC) : (real ? lv.fwdR : lv.fwdC);
  }
  void Run() { fn(in, out, spec, work.data()); }
};

void Engine(benchmark::State& state, const Level& lv, bool real, Way way = kFwdOut) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  const Data& d = Input(real, order);
  OursCase c(lv, real, way, order);
  for (auto _ : state) {
    c.Run();
    benchmark::DoNotOptimize(c.out);
  }
  const float* out = c.out;
  if (way == kFwdOut && real) {  // Perm to interleaved 0..N/2
    std::vector<float> v(n + 2, 0.0f);
    v[0] = out[0];
    v[n] = out[1];
    std::memcpy(v.data() + 2, out + 2, sizeof(float) * (n - 2));
    state.counters["err"] = Error(v.data(), d.ref);
  } else if (way == kFwdOut) {
    state.counters["err"] = Error(out, d.ref);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

#if QUILLON_HAVE_FFTW
// FFTW_MEASURE plans of the large orders take long to make: with QUILLON_FFTW_WISDOM naming a file, the plans are
// read from it when it exists and the file is (re)written after each plan, so that later runs plan at once.
const char* WisdomFile() {
  static const char* const file = [] {
    const char* f = std::getenv("QUILLON_FFTW_WISDOM");
    if (f) fftwf_import_wisdom_from_filename(f);
    return f;
  }();
  return file;
}

// FFTW's side of one case. The real inverse reads the N/2 + 1 bins that the forward transform writes (the first
// N + 2 floats, from the complex input values); it may overwrite its input (FFTW's default for that transform).
struct FftwCase {
  float* in = nullptr;
  float* out = nullptr;
  fftwf_plan plan = nullptr;
  FftwCase(bool real, Way way, int order) {
    const size_t n = size_t{1} << order;
    const Data& d = Input(real, order);
    const Data& spectrum = Input(false, order);  // N complex values, enough for the real inverse's input
    const Data& src = real && Inverse(way) ? spectrum : d;
    const size_t count = real && Inverse(way) ? n + 2 : d.x.size();
    in = static_cast<float*>(fftwf_malloc(sizeof(float) * (2 * n + 2)));
    out = InPlace(way) ? in : static_cast<float*>(fftwf_malloc(sizeof(float) * (2 * n + 2)));
    const int ni = static_cast<int>(n);
    fftwf_complex* cin = reinterpret_cast<fftwf_complex*>(in);
    fftwf_complex* cout = reinterpret_cast<fftwf_complex*>(out);
    const char* wisdom = WisdomFile();
    plan = !real            ? fftwf_plan_dft_1d(ni, cin, cout, Inverse(way) ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE)
           : !Inverse(way) ? fftwf_plan_dft_r2c_1d(ni, in, cout, FFTW_MEASURE)
                           : fftwf_plan_dft_c2r_1d(ni, cin, out, FFTW_MEASURE);
    if (wisdom) fftwf_export_wisdom_to_filename(wisdom);
    // Planning may overwrite the input.
    if (InPlace(way)) std::memset(in, 0, sizeof(float) * (2 * n + 2));
    else std::memcpy(in, src.x.data(), sizeof(float) * count);
  }
  FftwCase(const FftwCase&) = delete;
  FftwCase& operator=(const FftwCase&) = delete;
  ~FftwCase() {
    fftwf_destroy_plan(plan);
    if (out != in) fftwf_free(out);
    fftwf_free(in);
  }
  void Run() { fftwf_execute(plan); }
};

void Fftw(benchmark::State& state, bool real, Way way = kFwdOut) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  FftwCase c(real, way, order);
  for (auto _ : state) {
    c.Run();
    benchmark::DoNotOptimize(c.out);
  }
  if (way == kFwdOut) state.counters["err"] = Error(c.out, Input(real, order).ref);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK_CAPTURE(Fftw, complex, false)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, real, true)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, complex_inv, false, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, real_inv, true, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, complex_inplace, false, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, real_inplace, true, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, complex_inv_inplace, false, kInvIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Fftw, real_inv_inplace, true, kInvIn)->DenseRange(4, 22);

// The l9 engine and FFTW timed in turn within one run: each iteration times a batch of calls of one side, then a
// batch of the other (which side goes first alternating), so that both see the same load and clock. The counters
// give each side's median time per call over the batches and the median of the batch ratios (ours over FFTW), the
// figure that the separate Engine and Fftw rows only give when the machine holds still between them.
void Paired(benchmark::State& state, bool real, Way way = kFwdOut) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  OursCase ours(kL9, real, way, order);
  FftwCase fftw(real, way, order);
  const int64_t batch = std::max<int64_t>(4, (int64_t{1} << 17) / (static_cast<int64_t>(n) * (order + 1)));
  quillon::bench::TimePaired(state, batch, "fftw", [&] { ours.Run(); }, [&] { fftw.Run(); });
  state.SetItemsProcessed(state.iterations() * batch * 2 * static_cast<int64_t>(n));
}
BENCHMARK_CAPTURE(Paired, complex, false)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, real, true)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, complex_inv, false, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, real_inv, true, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, complex_inplace, false, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, real_inplace, true, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, complex_inv_inplace, false, kInvIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Paired, real_inv_inplace, true, kInvIn)->DenseRange(4, 22);
#endif

// The in-place Perm spectrum product of the convolution, correlation and FIR roads (n elements).
template <class T>
void MulPerm(benchmark::State& state, StatusCode (*fn)(const T*, T*, int)) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(5);
  std::uniform_real_distribution<T> dist(-1, 1);
  std::vector<T> src(n), sd(n);
  for (int i = 0; i < n; ++i) sd[i] = dist(rng);
  // src of magnitude one in every bin keeps srcDst's magnitudes (no overflow, no denormals) however often it runs.
  src[0] = 1, src[1] = -1;
  for (int i = 2; i + 1 < n; i += 2) {
    const T t = 3 * dist(rng);
    src[i] = std::cos(t), src[i + 1] = std::sin(t);
  }
  for (auto _ : state) {
    fn(src.data(), sd.data(), n);
    benchmark::DoNotOptimize(sd.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK_CAPTURE(MulPerm, f32_l9, quillon::l9::ownsMulPerm_32f_I)->RangeMultiplier(8)->Range(64, 1 << 18);
BENCHMARK_CAPTURE(MulPerm, f32_mx, quillon::mx::ownsMulPerm_32f_I)->RangeMultiplier(8)->Range(64, 1 << 18);
BENCHMARK_CAPTURE(MulPerm, f64_l9, quillon::l9::ownsMulPerm_64f_I)->RangeMultiplier(8)->Range(64, 1 << 18);
BENCHMARK_CAPTURE(MulPerm, f64_mx, quillon::mx::ownsMulPerm_64f_I)->RangeMultiplier(8)->Range(64, 1 << 18);

BENCHMARK_CAPTURE(Engine, complex_l9, kL9, false)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, real_l9, kL9, true)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, complex_inv_l9, kL9, false, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, real_inv_l9, kL9, true, kInvOut)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, complex_inplace_l9, kL9, false, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, real_inplace_l9, kL9, true, kFwdIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, complex_inv_inplace_l9, kL9, false, kInvIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, real_inv_inplace_l9, kL9, true, kInvIn)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, complex_mx, kMX, false)->DenseRange(4, 22);
BENCHMARK_CAPTURE(Engine, real_mx, kMX, true)->DenseRange(4, 22);

}  // namespace
