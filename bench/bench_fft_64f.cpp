// Double-precision FFT engine (internal entries, every level the machine runs) against FFTW 3 double
// (FFTW_MEASURE, out of place): complex and real forward transforms of orders 4..22. Each run also reports the
// relative RMS error against a long-double reference (a direct DFT up to 2^12 points, above that FFTW's long-double
// transform) as the counter `err`, for the engine and for FFTW alike.
// The Paired rows time the l9 engine and FFTW in turn within one run (counter "ratio": ours over FFTW), both on
// 64-byte-aligned buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fft/common/fft_plan.h"
#include "frame/cpu.h"
#include "paired.h"
#include "quillon/status.h"
#include "quillon/types.h"
#if QUILLON_HAVE_FFTW64
#include <fftw3.h>
#endif

namespace quillon::mx {
#include "fft/fft_entries.inc"
}
namespace quillon::m7 {
#include "fft/fft_entries.inc"
}
namespace quillon::u8 {
#include "fft/fft_entries.inc"
}
namespace quillon::y8 {
#include "fft/fft_entries.inc"
}
namespace quillon::e9 {
#include "fft/fft_entries.inc"
}
namespace quillon::l9 {
#include "fft/fft_entries.inc"
}

namespace {



using LD = long double;

// One row of the level table. The complex and real entries share a signature for sizing and for
// init, so the runners pick one with a conditional expression on `real`. The forward entries take
// different sample types and need an if/else instead. The spec is held as void*, which lets one
// table serve every level namespace.
struct Engine {
  const char* name;
  int level;  // frame level index
  StatusCode (*sizeC)(int, int, int, int*, int*, int*);
  StatusCode (*sizeR)(int, int, int, int*, int*, int*);
  StatusCode (*initC)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*initR)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*fwdC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
  StatusCode (*fwdR)(const double*, double*, const void*, uint8_t*);
};
// `#ns` turns the namespace token into the row's name, so QUILLON_ENGINE(l9, 6) shows up as
// Quillon_l9 in the results. The casts bring each namespace's init and forward entries to the
// table's void* signatures.
#define QUILLON_ENGINE(ns, lv)                                                                                     \
  Engine {                                                                                                         \
    #ns, lv, quillon::ns::ownsFFTGetSize_C_64fc, quillon::ns::ownsFFTGetSize_R_64f,                                \
        reinterpret_cast<StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*)>(quillon::ns::ownsFFTInit_C_64fc), \
        reinterpret_cast<StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*)>(quillon::ns::ownsFFTInit_R_64f),  \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                    \
            quillon::ns::ownsFFTFwd_CToC_64fc),                                                                    \
        reinterpret_cast<StatusCode (*)(const double*, double*, const void*, uint8_t*)>(                           \
            quillon::ns::ownsFFTFwd_RToPerm_64f)                                                                   \
  }
// The number in each row indexes kLevelRequires and is not the row's position: the indices go 0,
// 1, 2, 4, 5, 6. l9 has to stay the last row, because Register takes the last element for the
// Paired benchmarks.
const Engine kEngines[] = {QUILLON_ENGINE(mx, 0), QUILLON_ENGINE(m7, 1), QUILLON_ENGINE(u8, 2),
                           QUILLON_ENGINE(y8, 4), QUILLON_ENGINE(e9, 5), QUILLON_ENGINE(l9, 6)};

// The generator is reseeded on every call, so equal counts give equal data. Reference depends on
// this: it rebuilds the signal that the engine and FFTW transformed instead of being handed it.
// Complex callers ask for 2 * n values and read them as interleaved re, im pairs.
std::vector<double> Input(size_t count) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(count);
  for (double& v : x) v = u(gen);
  return x;
}

// The long-double spectrum of the bench input: N complex bins (complex) or bins 0..N/2 (real).
const std::vector<std::complex<LD>>& Reference(bool real, int order) {
  // One spectrum serves every engine row and the FFTW row of the same kind and order. Handing out
  // a reference is sound because std::map does not move its elements when later entries are
  // inserted.
  static std::map<std::pair<bool, int>, std::vector<std::complex<LD>>> cache;
  auto it = cache.find({real, order});
  if (it != cache.end()) return it->second;
  // For order 4, n is 16: a real transform keeps bins 0..8, which is 9 of them, and a complex one
  // keeps all 16.
  const size_t n = size_t{1} << order, bins = real ? n / 2 + 1 : n;
  const std::vector<double> x = Input(real ? n : 2 * n);
  std::vector<std::complex<LD>> out(bins);
#if QUILLON_HAVE_FFTWL
  // The direct sum below costs bins * n terms, about 16.8 million for a complex transform of order
  // 12 and 2^44 for order 22. Without the long-double FFTW this branch is compiled out and the
  // direct sum handles every order.
  if (order > 12) {
    fftwl_complex* a = fftwl_alloc_complex(n);
    fftwl_complex* b = fftwl_alloc_complex(n);
    // FFTW_ESTIMATE picks a plan without timing trial transforms, which suits a plan that is
    // executed once. Real input goes through the same complex transform with zero imaginary parts,
    // and the copy below keeps only the first n / 2 + 1 bins.
    fftwl_plan p = fftwl_plan_dft_1d(static_cast<int>(n), a, b, FFTW_FORWARD, FFTW_ESTIMATE);
    for (size_t i = 0; i < n; ++i) {
      a[i][0] = real ? x[i] : x[2 * i];
      a[i][1] = real ? 0 : x[2 * i + 1];
    }
    fftwl_execute(p);
    for (size_t k = 0; k < bins; ++k) out[k] = {b[k][0], b[k][1]};
    fftwl_destroy_plan(p);
    fftwl_free(a);
    fftwl_free(b);
    return cache.emplace(std::make_pair(real, order), std::move(out)).first->second;
  }
#endif
  const LD pi = 3.141592653589793238462643383279502884L;
  for (size_t k = 0; k < bins; ++k) {
    std::complex<LD> s = 0;
    for (size_t j = 0; j < n; ++j) {
      const std::complex<LD> v = real ? std::complex<LD>(x[j], 0) : std::complex<LD>(x[2 * j], x[2 * j + 1]);
      // The twiddle repeats with period n, so the product is reduced before it becomes an angle.
      // With n = 16, j = 5 and k = 7, 35 % 16 = 3 gives -2 * pi * 3 / 16. The angle stays within
      // one turn, so cos and sin lose no accuracy to a large argument.
      const LD a = -2 * pi * static_cast<LD>((j * k) % n) / static_cast<LD>(n);
      s += v * std::complex<LD>(std::cos(a), std::sin(a));
    }
    out[k] = s;
  }
  return cache.emplace(std::make_pair(real, order), std::move(out)).first->second;
}

// Relative RMS error of bins given as (re, im) pairs; a Perm spectrum is unpacked first.
double Error(bool real, int order, const double* y, bool perm) {
  const auto& ref = Reference(real, order);
  const size_t n = size_t{1} << order;
  LD num = 0, den = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    LD re, im;
    if (real && perm) {
      // Perm packs the two purely real bins into the first two slots. For n = 16, y[0] is bin 0,
      // y[1] is bin 8, and bin 3 sits in y[6] and y[7]. The imaginary parts of bins 0 and n / 2
      // are not stored and are taken as 0.
      re = k == 0 ? y[0] : k == n / 2 ? y[1] : y[2 * k];
      im = k == 0 || k == n / 2 ? 0 : y[2 * k + 1];
    } else {
      re = y[2 * k];
      im = y[2 * k + 1];
    }
    num += (re - ref[k].real()) * (re - ref[k].real()) + (im - ref[k].imag()) * (im - ref[k].imag());
    den += std::norm(ref[k]);
  }
  // Dividing by the reference energy makes the figure independent of the transform's size and
  // scale, so orders can be compared with each other. The sums are kept in long double up to this
  // point.
  return static_cast<double>(std::sqrt(num / den));
}

// Sizes the buffers, builds the spec, measures the error once, then times repeated transforms of
// the same input into the same output.
void RunEngine(benchmark::State& state, const Engine& e, bool real) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  // The size query and the init call below must receive the same order and the same 8 and 0, since
  // the buffers are sized for exactly the spec that init builds.
  int specBytes, initBytes, workBytes;
  (real ? e.sizeR : e.sizeC)(order, 8, 0, &specBytes, &initBytes, &workBytes);
  // The extra byte keeps init and work non-empty, so data() has an element to point at even when
  // the engine reports a size of 0.
  std::vector<uint8_t> block(specBytes), init(initBytes + 1), work(workBytes + 1);
  const std::vector<double> x = Input(real ? n : 2 * n);
  std::vector<double> y(real ? n : 2 * n);
  void* s = nullptr;
  (real ? e.initR : e.initC)(&s, order, 8, 0, block.data(), init.data());
  auto run = [&] {
    if (real) e.fwdR(x.data(), y.data(), s, work.data());
    else e.fwdC(reinterpret_cast<const Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(y.data()), s,
                work.data());
  };
  // This call and the error computation come before the timing loop, so the costly long-double
  // reference never enters the measured time. `perm` can be passed as true for complex data as
  // well, because Error looks at it only when `real` is set.
  run();
  state.counters["err"] = Error(real, order, y.data(), true);
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(y.data());
  }
}

#if QUILLON_HAVE_FFTW64
void Fftw(benchmark::State& state, bool real) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  double* in = fftw_alloc_real(2 * n);
  // A real transform writes n / 2 + 1 complex bins, n + 2 doubles, and a complex one writes 2 * n.
  // The allocation of 2 * n + 2 covers both.
  double* out = fftw_alloc_real(2 * n + 2);
  fftw_plan plan = real ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, reinterpret_cast<fftw_complex*>(out),
                                               FFTW_MEASURE)
                        : fftw_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(in),
                                           reinterpret_cast<fftw_complex*>(out), FFTW_FORWARD, FFTW_MEASURE);
  // The input is filled after planning because FFTW_MEASURE runs trial transforms in these very
  // arrays and overwrites them. The plan is bound to `in` and `out`, so later executions need no
  // pointers.
  const std::vector<double> x = Input(real ? n : 2 * n);
  std::copy(x.begin(), x.end(), in);
  fftw_execute(plan);
  // FFTW stores bin n / 2 as an ordinary pair at the end, for n = 16 in out[16] and out[17], so no
  // Perm unpacking is asked for.
  state.counters["err"] = Error(real, order, out, false);
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}
#endif

// The l9 engine and FFTW timed in turn within one run (bench/paired.h): each iteration times a batch of calls of
// one side, then a batch of the other, which side goes first alternating, so that both see the same load and clock.
// Both sides get 64-byte-aligned source and destination buffers (a std::vector of the large orders sits 16 bytes
// into a page, where the engine's source and destination are 4K-aliased and not 32-byte aligned).
struct OursCase {
  // `in` and `out` point into inBuf and outBuf, so those vectors must not be resized once the
  // constructor has set the pointers.
  std::vector<uint8_t> block, init, work;
  std::vector<double> inBuf, outBuf;
  void* spec = nullptr;
  double* in = nullptr;
  double* out = nullptr;
  const Engine& e;
  bool real;
  OursCase(const Engine& eng, bool r, int order) : e(eng), real(r) {
    // Counted in doubles: order 4 gives 16 for real data and 32 for complex data.
    const size_t count = real ? size_t{1} << order : size_t{2} << order;
    int specBytes, initBytes, workBytes;
    (real ? e.sizeR : e.sizeC)(order, 8, 0, &specBytes, &initBytes, &workBytes);
    block.resize(specBytes), init.resize(initBytes + 1), work.resize(workBytes + 64);
    (real ? e.initR : e.initC)(&spec, order, 8, 0, block.data(), init.data());
    // The 8 spare doubles are 64 bytes, enough for the start to move up to the next 64-byte
    // boundary with `count` values still fitting behind it.
    inBuf.resize(count + 8), outBuf.resize(count + 8);
    in = quillon::fft::Align64(inBuf.data());
    out = quillon::fft::Align64(outBuf.data());
    const std::vector<double> x = Input(count);
    std::copy(x.begin(), x.end(), in);
  }
  void Run() {
    if (real) e.fwdR(in, out, spec, work.data());
    else e.fwdC(reinterpret_cast<const Complex64f*>(in), reinterpret_cast<Complex64f*>(out), spec, work.data());
  }
};

#if QUILLON_HAVE_FFTW64
// FFTW's side of a pair. It owns its plan and both arrays from construction to destruction, and
// FFTW's allocator provides the alignment.
struct FftwCase {
  double* in = nullptr;
  double* out = nullptr;
  fftw_plan plan = nullptr;
  FftwCase(bool real, int order) {
    const size_t n = size_t{1} << order;
    in = fftw_alloc_real(2 * n);
    out = fftw_alloc_real(2 * n + 2);
    plan = real ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, reinterpret_cast<fftw_complex*>(out), FFTW_MEASURE)
                : fftw_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(in),
                                   reinterpret_cast<fftw_complex*>(out), FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<double> x = Input(real ? n : 2 * n);  // planning may overwrite the input
    std::copy(x.begin(), x.end(), in);
  }
  // A copy would hold the same plan and arrays, and both destructors would release them.
  FftwCase(const FftwCase&) = delete;
  FftwCase& operator=(const FftwCase&) = delete;
  ~FftwCase() {
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  void Run() { fftw_execute(plan); }
};

void Paired(benchmark::State& state, const Engine& e, bool real) {
  const int order = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << order;
  OursCase ours(e, real, order);
  FftwCase fftw(real, order);
  // Small transforms are repeated so that a batch lasts long enough to time, with n * (order + 1)
  // as the rough cost of one call. Order 4 gives 131072 / (16 * 5) = 1638 calls and order 10 gives
  // 11. From order 12 on the quotient falls below 4 and the minimum applies.
  const int64_t batch = std::max<int64_t>(4, (int64_t{1} << 17) / (static_cast<int64_t>(n) * (order + 1)));
  quillon::bench::TimePaired(state, batch, "fftw", [&] { ours.Run(); }, [&] { fftw.Run(); });
  // The factor 2 stands for the two sides, each transforming `batch` blocks of n points per
  // iteration.
  state.SetItemsProcessed(state.iterations() * batch * 2 * static_cast<int64_t>(n));
}
#endif

// Registration at start-up: FFTW first, then every level the processor runs.
int Register() {
  uint64_t mask = 0;
  quillon::frame::ownGetFeatureMask(&mask);
  for (bool real : {false, true}) {
    const std::string kind = real ? "real" : "complex";
#if QUILLON_HAVE_FFTW64
    benchmark::RegisterBenchmark(("Fftw/" + kind).c_str(), Fftw, real)->DenseRange(4, 22, 1);
#endif
    for (const Engine& e : kEngines) {
      // Every required feature bit has to be present; a partial overlap is not enough. With need =
      // 0b110 and mask = 0b010 the level is skipped, since its code could execute instructions
      // this processor lacks.
      const uint64_t need = quillon::frame::kLevelRequires[e.level];
      if ((mask & need) != need) continue;
      // The lambda runs long after this function has returned. Capturing `e` by reference works
      // because it names an element of the static kEngines array, while `real` is a loop variable
      // and must be captured by value.
      benchmark::RegisterBenchmark(("Quillon_" + std::string(e.name) + "/" + kind).c_str(),
                                   [&e, real](benchmark::State& st) { RunEngine(st, e, real); })
          ->DenseRange(4, 22, 1);
    }
  }
#if QUILLON_HAVE_FFTW64
  const Engine& l9 = kEngines[std::size(kEngines) - 1];
  if ((mask & quillon::frame::kLevelRequires[l9.level]) == quillon::frame::kLevelRequires[l9.level])
    for (bool real : {false, true})
      benchmark::RegisterBenchmark((std::string("Paired/") + (real ? "real" : "complex")).c_str(),
                                   [&l9, real](benchmark::State& st) { Paired(st, l9, real); })
          ->DenseRange(4, 22, 1);
#endif
  return 0;
}
// Initialising this constant is what runs the registration, before main starts. It has to stay
// below kEngines, which Register reads.
const int kRegistered = Register();

}  // namespace
