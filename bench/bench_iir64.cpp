// IIR filtering with double-precision taps: the library at the level this machine gets (IIR64f_32f, IIR64fc_32fc,
// one state kept across the iterations) against liquid-dsp's iirfilt_rrrf / iirfilt_cccf (single precision; direct
// form and second-order sections) and plain transposed-direct-form-II loops in double and in float compiled for
// AVX2 + FMA. Filters of orders 1, 2, 4 and 8 with poles of radius 0.9 (order 8 as liquid's cascade of 4 sections
// too). Arguments: samples per call, order. IIR64f_32f_Calls runs calls of 4N samples (sample by sample) and 4N + 1
// (block kernels) over 4096 samples: arguments call length, order. StepsPaired64f_32f and StepsPaired64fc_32fc time
// records forced to one-sample steps against the plain loop in double, in turn: arguments samples, order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "filters/iir/iir_state.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "paired.h"
#include "peers/iir_peers.h"
#include "quillon/waveprim.h"
#include "bench_signal.h"

#if defined(QUILLON_HAVE_LIQUID)
#include <liquid/liquid.h>
#endif

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;

// Pairs each order with each length, order in the outer loop, so 12 runs are registered. The pair
// is {samples, order}, and the benchmarks read it back in that order as range(0) and range(1).
void Args(benchmark::internal::Benchmark* b) {
  for (int64_t order : {1, 2, 4, 8})
    for (int64_t n : {64, 1024, 65536}) b->Args({n, order});
}
// Order 1 is left out because the cascade builds N / 2 sections, which would be none.
void SosArgs(benchmark::internal::Benchmark* b) {
  for (int64_t order : {2, 4, 8})
    for (int64_t n : {64, 1024, 65536}) b->Args({n, order});
}
void CallArgs(benchmark::internal::Benchmark* b) {
  for (int64_t order : {1, 2, 4, 8}) {
    // For order 4 this pair gives calls of 16 and 17 samples, one on each side of the 4N boundary.
    b->Args({4 * order, order});
    b->Args({4 * order + 1, order});
  }
}

// Polynomial product of (1 - p z^-1) factors.
std::vector<cd> Poly(const std::vector<cd>& roots) {
  // Starts from the constant 1, so an empty root list yields {1}. The leading coefficient stays 1
  // through each product, which is why a0 is 1 in the designs below.
  std::vector<cd> p{cd(1, 0)};
  for (const cd& r : roots) {
    // Each factor raises the degree by one. Coefficients are in rising powers of z^-1, and q is
    // separate because p is still being read. Roots {-1, -1} take {1} to {1, 1} and then to {1, 2,
    // 1}.
    std::vector<cd> q(p.size() + 1, cd(0, 0));
    for (size_t i = 0; i < p.size(); ++i) {
      q[i] += p[i];
      q[i + 1] -= p[i] * r;
    }
    p = q;
  }
  return p;
}
// Poles of a real filter: conjugate pairs of radius 0.9 (and 0.5 for an odd order); zeros at -1.
std::vector<cd> RealPoles(int N) {
  std::vector<cd> p;
  for (int k = 0; k + 1 < N; k += 2) {
    // For N = 4 the angles are pi/6 and pi/2. k + 1 stays below N + 2, so the angles lie strictly
    // between 0 and pi and no pair collapses onto the real axis.
    const double t = 3.14159265358979 * (k + 1) / (N + 2);
    // The two conjugates are pushed next to each other. The second-order-section benchmark depends
    // on this, taking entries 2s and 2s + 1 as one pair.
    p.push_back(std::polar(0.9, t));
    p.push_back(std::polar(0.9, -t));
  }
  if (N % 2) p.push_back(cd(0.5, 0));
  return p;
}
// Both vectors hold N + 1 values, with a[0] equal to 1.
struct RealTaps {
  std::vector<double> b, a;  // b0 .. bN, a0 .. aN
};
RealTaps Design(int N) {
  // With all N zeros at -1 the numerator is (1 + z^-1)^N, before scaling.
  const std::vector<cd> a = Poly(RealPoles(N)), b = Poly(std::vector<cd>(static_cast<size_t>(N), cd(-1, 0)));
  RealTaps t;
  // The binomial coefficients sum to 2^N, so the scaled numerator sums to 1. Order 2 gives 0.25,
  // 0.5, 0.25.
  for (const cd& v : b) t.b.push_back(v.real() / std::pow(2.0, N));
  // Conjugate pairs make the product real apart from rounding, so dropping the imaginary part
  // loses nothing of the filter.
  for (const cd& v : a) t.a.push_back(v.real());
  return t;
}
struct ComplexTaps {
  std::vector<cd> b, a;
};
ComplexTaps DesignC(int N) {
  std::vector<cd> poles, zeros;
  for (int k = 0; k < N; ++k) {
    // Pole angles run from 0.3 up to but not including 2.3 radians, without conjugate partners, so
    // the taps are truly complex. The zeros sit on the unit circle at angles from 2.5 to below
    // 4.2, apart from the poles.
    poles.push_back(std::polar(0.9, 0.3 + 2.0 * k / N));
    zeros.push_back(std::polar(1.0, 2.5 + 1.7 * k / N));
  }
  ComplexTaps t{Poly(zeros), Poly(poles)};
  // Only the numerator is scaled; a0 must remain 1.
  for (cd& v : t.b) v *= 0.1;
  return t;
}

// n is the number of items handled in one iteration, not in the whole run. The label is the
// library's current level, and the plain and liquid runs carry it too although it does not
// describe their own code.
void Finish(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

// Passes the taps as one array, b0 .. bN followed by a0 .. aN, so order 2 hands over 6 doubles.
// The caller owns the returned record and releases it with tulsIIRFree64f_32f.
IIRState* RealState(int N) {
  const RealTaps t = Design(N);
  std::vector<double> taps(t.b);
  taps.insert(taps.end(), t.a.begin(), t.a.end());
  IIRState* s = nullptr;
  tulsIIRInitAlloc64f_32f(&s, taps.data(), N, nullptr);
  return s;
}
// Complex counterpart with the same b-then-a layout; its records go back through
// tulsIIRFree64fc_32fc.
IIRState* ComplexState(int N) {
  const ComplexTaps t = DesignC(N);
  std::vector<Complex64f> taps;
  for (const cd& v : t.b) taps.push_back({v.real(), v.imag()});
  for (const cd& v : t.a) taps.push_back({v.real(), v.imag()});
  IIRState* s = nullptr;
  tulsIIRInitAlloc64fc_32fc(&s, taps.data(), N, nullptr);
  return s;
}

// Building and freeing a record, the decision on its block method included. Argument: order.
void BM_IIRInitAlloc64f_32f(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const RealTaps t = Design(N);
  std::vector<double> taps(t.b);
  taps.insert(taps.end(), t.a.begin(), t.a.end());
  {
    // One trial build before timing reports a failing order through SkipWithError, so the timed
    // loop carries no status check.
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc64f_32f(&s, taps.data(), N, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree64f_32f(s);
  }
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc64f_32f(&s, taps.data(), N, nullptr);
    // Makes the pointer count as used, so the build and free cannot be discarded as having no
    // effect.
    benchmark::DoNotOptimize(s);
    tulsIIRFree64f_32f(s);
  }
  // One item is one record built and freed, so the item rate reads as records per second.
  Finish(state, 1);
}
void BM_IIRInitAlloc64fc_32fc(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const ComplexTaps t = DesignC(N);
  std::vector<Complex64f> taps;
  for (const cd& v : t.b) taps.push_back({v.real(), v.imag()});
  for (const cd& v : t.a) taps.push_back({v.real(), v.imag()});
  {
    IIRState* s = nullptr;
    if (tulsIIRInitAlloc64fc_32fc(&s, taps.data(), N, nullptr) != 0) {
      state.SkipWithError("InitAlloc failed");
      return;
    }
    tulsIIRFree64fc_32fc(s);
  }
  // Each iteration frees what it built, so the time covers both halves and memory does not grow
  // with the iteration count.
  for (auto _ : state) {
    IIRState* s = nullptr;
    tulsIIRInitAlloc64fc_32fc(&s, taps.data(), N, nullptr);
    benchmark::DoNotOptimize(s);
    tulsIIRFree64fc_32fc(s);
  }
  Finish(state, 1);
}
// The single argument is the order, unlike the {samples, order} pairs used elsewhere.
void InitArgs(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1, 2, 3, 4, 5, 6, 7, 8, 16, 64, 100}) b->Arg(n);
}
BENCHMARK(BM_IIRInitAlloc64f_32f)->Apply(InitArgs);
BENCHMARK(BM_IIRInitAlloc64fc_32fc)->Apply(InitArgs);

void BM_IIR64f_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  // Built outside the timed loop and reused, so only filtering is measured.
  IIRState* s = RealState(N);
  for (auto _ : state) {
    tulsIIR64f_32f(x.data(), y.data(), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree64f_32f(s);
  Finish(state, n);
}
BENCHMARK(BM_IIR64f_32f)->Apply(Args);

void BM_IIR64fc_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<cf> x = Signal<cf>(n, 2);
  std::vector<cf> y(x.size());
  IIRState* s = ComplexState(N);
  for (auto _ : state) {
    // The casts rest on std::complex<float> being stored as a real part followed by an imaginary
    // part, which the standard guarantees, and on Complex32f having the same layout.
    tulsIIR64fc_32fc(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree64fc_32fc(s);
  Finish(state, n);
}
BENCHMARK(BM_IIR64fc_32fc)->Apply(Args);

// Calls of 4N samples go sample by sample, calls of 4N + 1 through the block kernels.
void BM_IIR64f_32f_Calls(benchmark::State& state) {
  const int L = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  // Rounds 4096 down to a whole number of calls: L = 17 gives 240 calls and 4080 samples, L = 16
  // gives the full 4096. Without it the last call would run past the arrays.
  const int n = 4096 / L * L;
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  IIRState* s = RealState(N);
  for (auto _ : state) {
    // Successive pieces go through the same record, so the output is that of one continuous signal
    // cut into calls of L samples.
    for (int at = 0; at < n; at += L) tulsIIR64f_32f(x.data() + at, y.data() + at, L, s);
    benchmark::DoNotOptimize(y.data());
  }
  tulsIIRFree64f_32f(s);
  // Counts the n samples really processed rather than 4096, which keeps the rates for different
  // call lengths comparable.
  Finish(state, n);
}
BENCHMARK(BM_IIR64f_32f_Calls)->Apply(CallArgs);

// One-sample steps against the plain loop over the same taps, timed in turn in one run (ratio: ours / plain): the
// record's road word is set to iir::kStepsOnly after it is built ("forced"), whatever the decision made of it.
// Arguments: samples, order.
void BM_StepsPaired64f_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const RealTaps t = Design(N);
  // The plain loop's delay line starts at zero and is captured by reference, so it carries over
  // between calls just as the record's state does.
  std::vector<double> d(static_cast<size_t>(N) + 1, 0.0);
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size()), z(x.size());
  IIRState* s = RealState(N);
  // Has to follow RealState and precede the first filter call, or some steps would be timed on
  // another road.
  s->road = quillon::iir::kStepsOnly;
  auto ours = [&] { tulsIIR64f_32f(x.data(), y.data(), n, s); };
  auto plain = [&] { quillon::peers::IirTdf2Avx2_64f32f(t.b.data(), t.a.data(), N, d.data(), x.data(), z.data(), n); };
  // Passes per batch shrink as n grows, for about 131072 samples each: n = 4096 gives 32. The
  // lower bound of 2 takes over once n exceeds 65536.
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 17) / n);
  quillon::bench::TimePaired(state, batch, "plain", ours, plain);
  tulsIIRFree64f_32f(s);
  // The factor 2 counts the samples of both sides: 2 * 32 * 4096 = 262144 for n = 4096.
  Finish(state, static_cast<int>(2 * batch * n));
}
void BM_StepsPaired64fc_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const ComplexTaps t = DesignC(N);
  std::vector<cd> d(static_cast<size_t>(N) + 1, cd(0));
  const std::vector<cf> x = Signal<cf>(n, 2);
  std::vector<cf> y(x.size()), z(x.size());
  IIRState* s = ComplexState(N);
  // Same forcing as in the real case, again before any call.
  s->road = quillon::iir::kStepsOnly;
  auto ours = [&] {
    tulsIIR64fc_32fc(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), n, s);
  };
  auto plain = [&] {
    quillon::peers::IirTdf2Avx2_64fc32fc(t.b.data(), t.a.data(), N, d.data(), x.data(), z.data(), n);
  };
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 17) / n);
  quillon::bench::TimePaired(state, batch, "plain", ours, plain);
  tulsIIRFree64fc_32fc(s);
  Finish(state, static_cast<int>(2 * batch * n));
}
void StepsArgs(benchmark::internal::Benchmark* b) {
  for (int64_t order = 1; order <= 8; ++order) b->Args({4096, order});
}
BENCHMARK(BM_StepsPaired64f_32f)->Apply(StepsArgs);
BENCHMARK(BM_StepsPaired64fc_32fc)->Apply(StepsArgs);

// Plain loops, in double and in float.
template <class T, class Loop>
void PlainReal(benchmark::State& state, Loop loop) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const RealTaps t = Design(N);
  // T sets the precision of taps and delay line only; input and output stay float in both
  // variants. The constructor arguments belong to d alone, while b and a start empty and are
  // filled below.
  std::vector<T> b, a, d(static_cast<size_t>(N) + 1, T(0));
  // The design is computed in double and narrowed here, so the float variant gets rounded copies
  // of the same taps.
  for (double v : t.b) b.push_back(static_cast<T>(v));
  for (double v : t.a) a.push_back(static_cast<T>(v));
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    loop(b.data(), a.data(), N, d.data(), x.data(), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish(state, n);
}
// Complex twin of PlainReal: the delay line again lives outside the timed loop and keeps its
// contents between iterations.
template <class T, class Loop>
void PlainComplex(benchmark::State& state, Loop loop) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const ComplexTaps t = DesignC(N);
  std::vector<std::complex<T>> b, a, d(static_cast<size_t>(N) + 1, std::complex<T>(0));
  for (const cd& v : t.b) b.push_back(std::complex<T>(v));
  for (const cd& v : t.a) a.push_back(std::complex<T>(v));
  const std::vector<cf> x = Signal<cf>(n, 2);
  std::vector<cf> y(x.size());
  for (auto _ : state) {
    loop(b.data(), a.data(), N, d.data(), x.data(), y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
  Finish(state, n);
}
void BM_PlainAvx2_64f32f(benchmark::State& state) { PlainReal<double>(state, quillon::peers::IirTdf2Avx2_64f32f); }
void BM_PlainAvx2_32f(benchmark::State& state) { PlainReal<float>(state, quillon::peers::IirTdf2Avx2_32f); }
void BM_PlainAvx2_64fc32fc(benchmark::State& state) {
  PlainComplex<double>(state, quillon::peers::IirTdf2Avx2_64fc32fc);
}
void BM_PlainAvx2_32fc(benchmark::State& state) { PlainComplex<float>(state, quillon::peers::IirTdf2Avx2_32fc); }
BENCHMARK(BM_PlainAvx2_64f32f)->Apply(Args);
BENCHMARK(BM_PlainAvx2_32f)->Apply(Args);
BENCHMARK(BM_PlainAvx2_64fc32fc)->Apply(Args);
BENCHMARK(BM_PlainAvx2_32fc)->Apply(Args);

#if defined(QUILLON_HAVE_LIQUID)
void BM_Liquid_rrrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const RealTaps t = Design(N);
  // The range constructors convert each double tap to float.
  std::vector<float> b(t.b.begin(), t.b.end()), a(t.a.begin(), t.a.end());
  iirfilt_rrrf q = iirfilt_rrrf_create(b.data(), b.size(), a.data(), a.size());
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    // The cast only satisfies the parameter type. x is a const vector, so the call must not write
    // through this pointer.
    iirfilt_rrrf_execute_block(q, const_cast<float*>(x.data()), static_cast<unsigned>(n), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_rrrf_destroy(q);
  Finish(state, n);
}
BENCHMARK(BM_Liquid_rrrf)->Apply(Args);

// Second-order sections: one per conjugate pole pair, zeros at -1.
void BM_Liquid_rrrf_sos(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const std::vector<cd> poles = RealPoles(N);
  std::vector<float> B, A;
  for (int s = 0; s < N / 2; ++s) {
    // Each conjugate pair multiplies out to the real denominator 1, -1.8 cos t, 0.81. Order 2 has
    // t = pi/4, giving 1, -1.2728, 0.81.
    const std::vector<cd> a = Poly({poles[static_cast<size_t>(2 * s)], poles[static_cast<size_t>(2 * s + 1)]});
    // This is (1 + z^-1)^2 / 4. Over N / 2 sections the divisors multiply to 2^N, so the cascade
    // has the same numerator as Design(N).
    B.insert(B.end(), {0.25f, 0.5f, 0.25f});
    for (const cd& v : a) A.push_back(static_cast<float>(v.real()));
  }
  // B and A hold three values per section, 12 each for order 8. N must be even, since a lone real
  // pole has no section here.
  iirfilt_rrrf q = iirfilt_rrrf_create_sos(B.data(), A.data(), static_cast<unsigned>(N / 2));
  const std::vector<float> x = Signal<float>(n, 2);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    iirfilt_rrrf_execute_block(q, const_cast<float*>(x.data()), static_cast<unsigned>(n), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_rrrf_destroy(q);
  Finish(state, n);
}
BENCHMARK(BM_Liquid_rrrf_sos)->Apply(SosArgs);

void BM_Liquid_cccf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), N = static_cast<int>(state.range(1));
  const ComplexTaps t = DesignC(N);
  std::vector<liquid_float_complex> b, a;
  for (const cd& v : t.b) b.push_back(liquid_float_complex(static_cast<float>(v.real()), static_cast<float>(v.imag())));
  for (const cd& v : t.a) a.push_back(liquid_float_complex(static_cast<float>(v.real()), static_cast<float>(v.imag())));
  iirfilt_cccf q = iirfilt_cccf_create(b.data(), b.size(), a.data(), a.size());
  std::vector<liquid_float_complex> x, y(static_cast<size_t>(n));
  // The input is copied into liquid's own type before timing, so the conversion costs nothing in
  // the measured loop.
  for (const cf& v : Signal<cf>(n, 2)) x.push_back(liquid_float_complex(v.real(), v.imag()));
  for (auto _ : state) {
    iirfilt_cccf_execute_block(q, x.data(), static_cast<unsigned>(n), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  iirfilt_cccf_destroy(q);
  Finish(state, n);
}
BENCHMARK(BM_Liquid_cccf)->Apply(Args);
#endif

}  // namespace
