// FIR filtering of single-precision samples through states with double-precision taps: the library at the level
// this machine gets (FIR64f_32f, FIR64fc_32fc, one state kept across the iterations) against a plain direct-form
// loop accumulating in double (AVX2 + FMA), liquid-dsp's firfilt and fftfilt (single-precision taps), and an FFTW
// double-precision overlap-save (FFTW_MEASURE, transform length 2^(floor(log2 L) + 2)). Multi-rate filtering
// through the multi-rate states with double taps against liquid-dsp's firdecim, firinterp and rresamp and a plain
// double polyphase loop. Arguments: samples per call and taps; up, down and taps.
//
// The counter "err" is max |y - reference| over one call from a fresh state (zero history), the reference summed
// in long double with the double taps; it is given at 4096 samples for single-rate filtering and at every
// multi-rate case. The library's label names the road it takes: "direct" or "fft".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_signal.h"
#include "filters/fir/fir.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "peers/fir64_peers.h"
#include "quillon/waveprim.h"

#if defined(QUILLON_HAVE_LIQUID)
#include "liquid_filters.h"
#endif
#if defined(QUILLON_HAVE_FFTW64)
#include <fftw3.h>
#endif

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;
using cld = std::complex<long double>;

// The runners that measure single-rate error compare `n` with this value, so it has to be one of
// the block lengths in Args, or no case would report "err".
constexpr int kErrSamples = 4096;

// Registers {samples, taps} pairs, in the order the runners read them through range(0) and
// range(1).
void Args(benchmark::internal::Benchmark* b) {
  for (int64_t taps : {8, 32, 128, 1024})
    for (int64_t n : {256, 4096, 65536}) b->Args({n, taps});
}

// Taps with all 53 bits used, in [-1, 1).
template <class Tap>
std::vector<Tap> Taps(int L, uint64_t seed) {
  // The values depend only on L and the seed, so CachedReference can rebuild the taps a runner
  // used by asking with the same two arguments.
  std::vector<Tap> v(static_cast<size_t>(L));
  uint64_t r = seed;
  // Each call advances a 64-bit counter by a fixed odd step and scrambles a copy of it, so the
  // counter is the only state. Unsigned arithmetic wraps by definition, so the overflow is
  // intended.
  auto next = [&r]() {
    r += 0x9E3779B97F4A7C15ull;
    uint64_t z = r;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift leaves 54 bits, and subtracting 2^53 centres them on zero: 0 becomes -1, 2^53
    // becomes 0, and 2^54 - 1 becomes 1 - 2^-53. The integer's magnitude never exceeds 2^53, so
    // its conversion to double is exact.
    return static_cast<double>(static_cast<int64_t>(z >> 10) - (int64_t{1} << 53)) * 0x1p-53;
  };
  for (Tap& t : v) {
    if constexpr (std::is_same_v<Tap, double>) t = next();
    else t = Tap(next(), next());
  }
  return v;
}

// The sample type's companions: taps, the long double reference type, the library's entries.
template <class T>
struct Kind;
// Real samples with double taps. E and ETap are the element types of the C interface, while Tap
// and Ref are what the benchmark computes with. kComplex is passed to the library's threshold
// queries in LibFir.
template <>
struct Kind<float> {
  using Tap = double;
  using Ref = long double;
  using E = float;
  using ETap = double;
  static constexpr bool kComplex = false;
  static constexpr auto kAlloc = tulsFIRInitAlloc64f_32f;
  static constexpr auto kMrAlloc = tulsFIRMRInitAlloc64f_32f;
  static constexpr auto kRun = tulsFIR64f_32f;
  static constexpr auto kFree = tulsFIRFree64f_32f;
};
// The complex case reinterprets std::complex arrays as Complex32f and Complex64f, which relies on
// each being a real part followed by an imaginary part.
template <>
struct Kind<cf> {
  using Tap = cd;
  using Ref = cld;
  using E = Complex32f;
  using ETap = Complex64f;
  static constexpr bool kComplex = true;
  static constexpr auto kAlloc = tulsFIRInitAlloc64fc_32fc;
  static constexpr auto kMrAlloc = tulsFIRMRInitAlloc64fc_32fc;
  static constexpr auto kRun = tulsFIR64fc_32fc;
  static constexpr auto kFree = tulsFIRFree64fc_32fc;
};

// Widening a float is exact, so the reference and the error calculation add no rounding of their
// own at this step.
template <class T>
typename Kind<T>::Ref Wide(T v) {
  if constexpr (std::is_same_v<T, float>) return static_cast<long double>(v);
  else return {static_cast<long double>(v.real()), static_cast<long double>(v.imag())};
}
// The taps go straight from double to long double and keep all their bits. Passing them through
// float would hide the very precision these filters are meant to offer.
template <class Tap>
auto WideTap(Tap v) {
  if constexpr (std::is_same_v<Tap, double>) return static_cast<long double>(v);
  else return cld(static_cast<long double>(v.real()), static_cast<long double>(v.imag()));
}

// The filter on the up-sampled time line from a zero history: input sample i sits at time i * U, and
// z[t] = sum over k < L of h[k] * x[(t - k) / U] over the k with t - k a non-negative multiple of U, t < T.
template <class T>
std::vector<typename Kind<T>::Ref> Reference(const std::vector<typename Kind<T>::Tap>& h, int U,
                                             const std::vector<T>& x, int T_) {
  using R = typename Kind<T>::Ref;
  const int L = static_cast<int>(h.size());
  std::vector<R> z(static_cast<size_t>(T_));
  for (int t = 0; t < T_; ++t) {
    R acc = 0;
    // Starting at t % U and stepping by U visits exactly the taps whose up-sampled position holds
    // an input sample rather than an inserted zero. With U = 2 and t = 5, k runs over 1, 3, 5 and
    // picks inputs 2, 1, 0. The k <= t bound is the zero history.
    for (int k = t % U; k < L && k <= t; k += U) {
      const int i = (t - k) / U;
      // Times beyond the last input treat the missing samples as zeros, so z can be longer than
      // the input and run on into the filter's tail.
      if (i < static_cast<int>(x.size())) acc += WideTap(h[static_cast<size_t>(k)]) * Wide(x[static_cast<size_t>(i)]);
    }
    z[static_cast<size_t>(t)] = acc;
  }
  return z;
}

// max |y[j] - z[j * D + s]| at the best alignment s in [-smax, smax] (outputs before time 0 left out): single-rate
// filters are measured at s = 0, multi-rate ones at the alignment that fits their phase convention best.
template <class T>
double MaxErr(const std::vector<T>& y, const std::vector<typename Kind<T>::Ref>& z, int D, int smax) {
  // Starts at infinity so that the first alignment tried always replaces it. For single-rate
  // filters smax is 0, and the result is the plain maximum error at s = 0.
  double best = INFINITY;
  for (int s = -smax; s <= smax; ++s) {
    long double e = 0;
    for (size_t j = 0; j < y.size(); ++j) {
      // Output j is compared with time j * D + s. With D = 2 and s = -1, output 0 would fall at
      // time -1 and is skipped, while output 1 is compared with z[1].
      const long t = static_cast<long>(j) * D + s;
      if (t < 0) continue;
      if (t >= static_cast<long>(z.size())) break;
      e = std::max(e, std::abs(Wide(y[j]) - z[static_cast<size_t>(t)]));
    }
    // `e` is the worst deviation at one alignment and `best` the smallest of these, so a filter is
    // not charged for a constant delay but still answers for its worst sample.
    best = std::min(best, static_cast<double>(e));
  }
  return best;
}

// The references of the cases measured, computed once.
template <class T>
const std::vector<typename Kind<T>::Ref>& CachedReference(int U, int D, int L, int inputs) {
  // The static map exists once per sample type, so the type need not be part of the key.
  // References returned earlier stay valid, since std::map does not relocate elements on
  // insertion.
  static std::map<std::vector<int>, std::vector<typename Kind<T>::Ref>> cache;
  const std::vector<int> key{U, D, L, inputs};
  auto it = cache.find(key);
  if (it == cache.end()) {
    // The 1 and 2 here must match the arguments the runners give to Taps and Signal; otherwise the
    // error would compare two different filters.
    const auto h = Taps<typename Kind<T>::Tap>(L, 1);
    const auto x = Signal<T>(inputs, 2);
    // The length reaches past the largest time MaxErr can ask for. With n blocks, inputs * U is n
    // * U * D, the last output sits at n * U * D - D, and the shift adds at most 2 * U * D + 2.
    it = cache.emplace(key, Reference<T>(h, U, x, inputs * U + 2 * U * D + 2)).first;
  }
  return it->second;
}

// Sets only the rate. Unlike its namesake in bench_fir.cpp it adds no label; the library's runners
// set their own.
template <class T>
void Finish(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
}
void Err(benchmark::State& state, double e) { state.counters["err"] = e; }

// Taps rounded to single precision, for liquid-dsp.
template <class T, class Tap>
std::vector<T> Narrow(const std::vector<Tap>& h) {
  // The error of the liquid-dsp rows includes this rounding, because their output is compared with
  // a reference built from the unrounded double taps.
  std::vector<T> v(h.size());
  for (size_t i = 0; i < h.size(); ++i) {
    if constexpr (std::is_same_v<T, float>) v[i] = static_cast<float>(h[i]);
    else v[i] = T(static_cast<float>(h[i].real()), static_cast<float>(h[i].imag()));
  }
  return v;
}

// ---- single rate -------------------------------------------------------------------------------------------------

template <class T>
void LibFir(benchmark::State& state) {
  using K = Kind<T>;
  using E = typename K::E;
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  const auto h = Taps<typename K::Tap>(L, 1);
  const std::vector<T> x = Signal<T>(n, 2);
  std::vector<T> y(x.size());
  FIRState* s = nullptr;
  K::kAlloc(&s, reinterpret_cast<const typename K::ETap*>(h.data()), L, nullptr);
  // The error has to be taken on the first call after allocation, while the history is still zero,
  // as Reference assumes. Any later call would start with the end of the previous block in its
  // delay line. The timed loop then carries on with the same state.
  if (n == kErrSamples) {
    K::kRun(reinterpret_cast<const E*>(x.data()), reinterpret_cast<E*>(y.data()), n, s);
    Err(state, MaxErr(y, CachedReference<T>(1, 1, L, n), 1, 0));
  }
  for (auto _ : state) {
    K::kRun(reinterpret_cast<const E*>(x.data()), reinterpret_cast<E*>(y.data()), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  K::kFree(s);
  Finish<T>(state, n);
  const int level = quillon::frame::CurrentLevel();
  // The label is worked out afterwards from the library's own thresholds and does not influence
  // the run. Both conditions must hold: a long block with few taps, or many taps with a short
  // block, is labelled direct.
  const bool fft = n >= quillon::fir::FftSamples64(K::kComplex) && L >= quillon::fir::FftTaps64(K::kComplex, level);
  state.SetLabel(std::string(quillon::frame::kLevelCode[level]) + (fft ? " fft" : " direct"));
}
void BM_FIR64f_32f(benchmark::State& state) { LibFir<float>(state); }
void BM_FIR64fc_32fc(benchmark::State& state) { LibFir<cf>(state); }
BENCHMARK(BM_FIR64f_32f)->Apply(Args);
BENCHMARK(BM_FIR64fc_32fc)->Apply(Args);

// The plain loop over a buffer holding L - 1 history samples (zero) in front of the call's samples.
template <class T, class Loop>
void PlainLoop(benchmark::State& state, Loop loop) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  const auto h = Taps<typename Kind<T>::Tap>(L, 1);
  const std::vector<T> sig = Signal<T>(n, 2);
  // The vector starts out as zeros, and copying the signal to offset L - 1 leaves exactly the zero
  // history in front. For n = 256 and L = 8 that is 263 samples with the signal starting at index
  // 7.
  std::vector<T> x(static_cast<size_t>(n + L - 1));
  std::copy(sig.begin(), sig.end(), x.begin() + (L - 1));
  std::vector<T> y(static_cast<size_t>(n));
  // The loop keeps no state, so this run gives the same output as any timed iteration. It is done
  // separately to keep the comparison with the reference out of the measured time.
  if (n == kErrSamples) {
    loop(h.data(), L, x.data() + (L - 1), y.data(), n);
    Err(state, MaxErr(y, CachedReference<T>(1, 1, L, n), 1, 0));
  }
  for (auto _ : state) {
    loop(h.data(), L, x.data() + (L - 1), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish<T>(state, n);
}
void BM_PlainAvx2_64f_32f(benchmark::State& state) { PlainLoop<float>(state, quillon::peers::FirDirect64Avx2_32f); }
void BM_PlainAvx2_64fc_32fc(benchmark::State& state) {
  PlainLoop<cf>(state, quillon::peers::FirDirect64Avx2_32fc);
}
BENCHMARK(BM_PlainAvx2_64f_32f)->Apply(Args);
BENCHMARK(BM_PlainAvx2_64fc_32fc)->Apply(Args);

#if defined(QUILLON_HAVE_LIQUID)
template <class T>
struct Liquid;
// Adds the decimator, interpolator and resampler functions to what LiquidFilters supplies, so
// LiquidMultiRate can select them by sample type. The constants hold function pointers, not
// objects; each run creates and destroys its own.
template <>
struct Liquid<float> : LiquidFilters<float> {
  static constexpr auto kDecimCreate = firdecim_rrrf_create;
  static constexpr auto kDecimRun = firdecim_rrrf_execute_block;
  static constexpr auto kDecimDestroy = firdecim_rrrf_destroy;
  static constexpr auto kInterpCreate = firinterp_rrrf_create;
  static constexpr auto kInterpRun = firinterp_rrrf_execute_block;
  static constexpr auto kInterpDestroy = firinterp_rrrf_destroy;
  static constexpr auto kResampCreate = rresamp_rrrf_create;
  static constexpr auto kResampRun = rresamp_rrrf_execute_block;
  static constexpr auto kResampDestroy = rresamp_rrrf_destroy;
};
// The cccf functions take complex taps as well as complex samples, matching the complex taps that
// Kind<cf> defines.
template <>
struct Liquid<cf> : LiquidFilters<cf> {
  static constexpr auto kDecimCreate = firdecim_cccf_create;
  static constexpr auto kDecimRun = firdecim_cccf_execute_block;
  static constexpr auto kDecimDestroy = firdecim_cccf_destroy;
  static constexpr auto kInterpCreate = firinterp_cccf_create;
  static constexpr auto kInterpRun = firinterp_cccf_execute_block;
  static constexpr auto kInterpDestroy = firinterp_cccf_destroy;
  static constexpr auto kResampCreate = rresamp_cccf_create;
  static constexpr auto kResampRun = rresamp_cccf_execute_block;
  static constexpr auto kResampDestroy = rresamp_cccf_destroy;
};

template <class T, bool Fft>
void LiquidFilter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // Handed to RunLiquidFilter, which supplies the output vector. For block lengths other than
  // kErrSamples it does nothing, so those rows carry no "err" counter.
  auto check = [&](const std::vector<T>& y) {
    if (n == kErrSamples) Err(state, MaxErr(y, CachedReference<T>(1, 1, L, n), 1, 0));
  };
  // The taps are generated in double and then rounded, rather than drawn as floats, so that all
  // the filters approximate the same response.
  if (RunLiquidFilter<Fft>(state, Narrow<T>(Taps<typename Kind<T>::Tap>(L, 1)), Signal<T>(n, 2), check))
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
#endif

#if defined(QUILLON_HAVE_FFTW64)
// Overlap-save with FFTW's double-precision real (r2c / c2r) or complex transforms: F points, M = F - L + 1 new
// outputs per transform, the samples widened into the transform's input and the outputs rounded to float; the
// L - 1 samples before each block are read from the signal (zero history in front of it).
template <class T>
void FftwOverlapSave(benchmark::State& state) {
  constexpr bool kReal = std::is_same_v<T, float>;
  using W = std::conditional_t<kReal, double, cd>;
  const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
  // Ends at the first power of two strictly above L, and F below is twice that.
  int order = 2;
  while ((1 << order) <= L) ++order;
  // For L = 1024 the order is 11, F = 4096 and M = 3073, with 2049 bins for real data and 4096 for
  // complex.
  const int F = 1 << (order + 1), M = F - L + 1, bins = kReal ? F / 2 + 1 : F;
  const auto h = Taps<typename Kind<T>::Tap>(L, 1);
  const std::vector<T> sig = Signal<T>(n, 2);
  // The zeros in front are the history. The F extra ones at the end let the last block read a full
  // transform's worth of samples.
  std::vector<T> x(static_cast<size_t>(n + L - 1 + F));
  std::copy(sig.begin(), sig.end(), x.begin() + (L - 1));
  std::vector<T> y(static_cast<size_t>(n));
  auto* in = static_cast<W*>(fftw_malloc(sizeof(W) * F));
  auto* spec = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  auto* taps = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  auto* out = static_cast<W*>(fftw_malloc(sizeof(W) * F));
  fftw_plan fwd, inv;
  if constexpr (kReal) {
    fwd = fftw_plan_dft_r2c_1d(F, in, spec, FFTW_MEASURE);
    inv = fftw_plan_dft_c2r_1d(F, spec, out, FFTW_MEASURE);
  } else {
    fwd = fftw_plan_dft_1d(F, reinterpret_cast<fftw_complex*>(in), spec, FFTW_FORWARD, FFTW_MEASURE);
    inv = fftw_plan_dft_1d(F, spec, reinterpret_cast<fftw_complex*>(out), FFTW_BACKWARD, FFTW_MEASURE);
  }
  // This must follow planning, because FFTW_MEASURE destroys the contents of `in` and `spec`.
  // Positions from L on are zero padding.
  for (int i = 0; i < F; ++i) in[i] = i < L ? W(h[static_cast<size_t>(i)]) : W(0);
  fftw_execute(fwd);
  // The division by F makes up for FFTW's unnormalised inverse. It is done once here, so the block
  // loop needs no scaling.
  for (int k = 0; k < bins; ++k) {
    taps[k][0] = spec[k][0] / F;
    taps[k][1] = spec[k][1] / F;
  }
  // One complete pass over the signal, shared by the error measurement and the timed loop so that
  // both run the same code. It restarts from the zero history each time, so its result does not
  // depend on earlier calls.
  auto run = [&]() {
    // Blocks advance by M, the number of valid outputs each yields. For n = 4096 and L = 1024 they
    // start at 0 and 3073 and deliver 3073 and 1023 samples.
    for (int at = 0; at < n; at += M) {
      const T* src = x.data() + at;
      for (int i = 0; i < F; ++i) {
        if constexpr (kReal) in[i] = src[i];
        else in[i] = W(src[i].real(), src[i].imag());
      }
      fftw_execute(fwd);
      for (int k = 0; k < bins; ++k) {
        // Copies of both factors are taken first because the product replaces spec in place.
        const double a = spec[k][0], b = spec[k][1], c = taps[k][0], d = taps[k][1];
        spec[k][0] = a * c - b * d;
        spec[k][1] = a * d + b * c;
      }
      fftw_execute(inv);
      const int m = n - at < M ? n - at : M;
      for (int i = 0; i < m; ++i) {
        // The first L - 1 results are spoiled by circular wrap-around and skipped. Since the
        // signal starts L - 1 samples into x, result L - 1 + i belongs to signal sample at + i.
        const W v = out[L - 1 + i];
        if constexpr (kReal) y[static_cast<size_t>(at + i)] = static_cast<float>(v);
        else y[static_cast<size_t>(at + i)] = T(static_cast<float>(v.real()), static_cast<float>(v.imag()));
      }
    }
  };
  if (n == kErrSamples) {
    run();
    Err(state, MaxErr(y, CachedReference<T>(1, 1, L, n), 1, 0));
  }
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(y.data());
  }
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(inv);
  fftw_free(in);
  fftw_free(spec);
  fftw_free(taps);
  fftw_free(out);
  Finish<T>(state, n);
}
void BM_FftwOverlapSave_64f(benchmark::State& state) { FftwOverlapSave<float>(state); }
void BM_FftwOverlapSave_64fc(benchmark::State& state) { FftwOverlapSave<cf>(state); }
BENCHMARK(BM_FftwOverlapSave_64f)->Apply(Args);
BENCHMARK(BM_FftwOverlapSave_64fc)->Apply(Args);
#endif

// ---- multi-rate --------------------------------------------------------------------------------------------------

// The alignments searched for each output against the reference.
int Shifts(int U, int D) { return 2 * U * D + 2; }

template <class T>
void LibFirMr(benchmark::State& state) {
  using K = Kind<T>;
  using E = typename K::E;
  const int U = static_cast<int>(state.range(0)), D = static_cast<int>(state.range(1));
  // `n` counts blocks of D inputs and U outputs. D = 4 gives 2048 blocks, 8192 inputs and 2048 * U
  // outputs. Where D does not divide 8192, the input is a little shorter.
  const int L = MrTaps(U, D, static_cast<int>(state.range(2))), n = 8192 / D;
  const auto h = Taps<typename K::Tap>(L, 1);
  const std::vector<T> x = Signal<T>(n * D, 2);
  std::vector<T> y(static_cast<size_t>(n) * U);
  const auto* th = reinterpret_cast<const typename K::ETap*>(h.data());
  FIRState* s = nullptr;
  K::kMrAlloc(&s, th, L, U, 0, D, 0, nullptr);
  // The first call starts from a fresh state, as the zero-history reference requires, so it must
  // come before the timed loop, which leaves history behind.
  K::kRun(reinterpret_cast<const E*>(x.data()), reinterpret_cast<E*>(y.data()), n, s);
  // Successive outputs lie D apart on the up-sampled time line, hence D as the stride. The search
  // over shifts absorbs whatever fixed phase offset the filter has.
  Err(state, MaxErr(y, CachedReference<T>(U, D, L, n * D), D, Shifts(U, D)));
  for (auto _ : state) {
    K::kRun(reinterpret_cast<const E*>(x.data()), reinterpret_cast<E*>(y.data()), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  K::kFree(s);
  Finish<T>(state, n * U);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}
void BM_FIRMR64f_32f(benchmark::State& state) { LibFirMr<float>(state); }
void BM_FIRMR64fc_32fc(benchmark::State& state) { LibFirMr<cf>(state); }
BENCHMARK(BM_FIRMR64f_32f)->Apply(MrArgs);
BENCHMARK(BM_FIRMR64fc_32fc)->Apply(MrArgs);

template <class T, class Loop>
void PlainPoly(benchmark::State& state, Loop loop) {
  using Tap = typename Kind<T>::Tap;
  const int U = static_cast<int>(state.range(0)), D = static_cast<int>(state.range(1));
  const int L = MrTaps(U, D, static_cast<int>(state.range(2))), n = 8192 / D;
  const auto h = Taps<Tap>(L, 1);
  // Taps per phase, rounded up so that a tap count that is not a multiple of U still fits. L = 8
  // with U = 3 gives K = 3.
  const int K = (L + U - 1) / U;
  std::vector<Tap> poly(static_cast<size_t>(U) * K);
  // Tap k belongs to phase k % U, and each phase is stored reversed so the loop can walk taps and
  // samples both upwards. With U = 3, L = 8 and K = 3, h[7] goes to row 1, column 0, which is
  // index 3. Slots without a tap, here index 6, keep their initial zero.
  for (int k = 0; k < L; ++k) poly[static_cast<size_t>((k % U) * K + K - 1 - k / U)] = h[static_cast<size_t>(k)];
  const std::vector<T> sig = Signal<T>(n * D, 2);
  // K zeros stand in front of the signal as history, and the loop is given the address just behind
  // them.
  std::vector<T> x(static_cast<size_t>(K + n * D));
  std::copy(sig.begin(), sig.end(), x.begin() + K);
  std::vector<T> y(static_cast<size_t>(n) * U);
  loop(poly.data(), K, U, D, x.data() + K, y.data(), n);
  Err(state, MaxErr(y, CachedReference<T>(U, D, L, n * D), D, Shifts(U, D)));
  for (auto _ : state) {
    loop(poly.data(), K, U, D, x.data() + K, y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish<T>(state, n * U);
}
void BM_PlainPoly_64f_32f(benchmark::State& state) { PlainPoly<float>(state, quillon::peers::FirPoly64Avx2_32f); }
void BM_PlainPoly_64fc_32fc(benchmark::State& state) { PlainPoly<cf>(state, quillon::peers::FirPoly64Avx2_32fc); }
BENCHMARK(BM_PlainPoly_64f_32f)->Apply(MrArgs);
BENCHMARK(BM_PlainPoly_64fc_32fc)->Apply(MrArgs);

#if defined(QUILLON_HAVE_LIQUID)
// firdecim (up 1), firinterp (down 1) or rresamp; "err" at the alignment that fits liquid-dsp's convention best.
template <class T>
void LiquidMultiRate(benchmark::State& state) {
  using Q = Liquid<T>;
  const int U = static_cast<int>(state.range(0)), D = static_cast<int>(state.range(1));
  const int L = MrTaps(U, D, static_cast<int>(state.range(2))), n = 8192 / D;
  std::vector<T> h = Narrow<T>(Taps<typename Kind<T>::Tap>(L, 1)), x = Signal<T>(n * D, 2);
  std::vector<T> y(static_cast<size_t>(n) * U);
  const auto un = static_cast<unsigned>(n);
  // A generic lambda, since the three liquid-dsp objects have unrelated types. It runs the new
  // object once for the error, while its history is still empty, and then times further calls on
  // the same object.
  auto measure = [&](auto q, auto runner) {
    runner(q);
    Err(state, MaxErr(y, CachedReference<T>(U, D, L, n * D), D, Shifts(U, D)));
    for (auto _ : state) {
      runner(q);
      benchmark::DoNotOptimize(y.data());
    }
  };
  // Picks the object by rate: decimator when nothing is inserted, interpolator when nothing is
  // dropped, resampler otherwise. A case with both factors 1 would go to the decimator.
  if (U == 1) {
    auto q = Q::kDecimCreate(static_cast<unsigned>(D), h.data(), static_cast<unsigned>(L));
    measure(q, [&](auto p) { Q::kDecimRun(p, x.data(), un, y.data()); });
    Q::kDecimDestroy(q);
  } else if (D == 1) {
    auto q = Q::kInterpCreate(static_cast<unsigned>(U), h.data(), static_cast<unsigned>(L));
    measure(q, [&](auto p) { Q::kInterpRun(p, x.data(), un, y.data()); });
    Q::kInterpDestroy(q);
  } else {
    // The third argument is half the number of taps per phase, and the resampler reads 2 * U * m
    // of them. U = 3 with L = 48 gives m = 8 and uses all 48.
    auto q = Q::kResampCreate(static_cast<unsigned>(U), static_cast<unsigned>(D), static_cast<unsigned>(L / (2 * U)),
                              h.data());
    measure(q, [&](auto p) { Q::kResampRun(p, x.data(), un, y.data()); });
    Q::kResampDestroy(q);
  }
  // Counts outputs, as the library and plain polyphase rows do, so the three rates can be compared
  // directly.
  Finish<T>(state, n * U);
}
void BM_LiquidMultiRate_rrrf(benchmark::State& state) { LiquidMultiRate<float>(state); }
void BM_LiquidMultiRate_cccf(benchmark::State& state) { LiquidMultiRate<cf>(state); }
BENCHMARK(BM_LiquidMultiRate_rrrf)->Apply(MrArgs);
BENCHMARK(BM_LiquidMultiRate_cccf)->Apply(MrArgs);
#endif

}  // namespace
