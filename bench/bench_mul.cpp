// Element-wise products at the level the machine gets, against VOLK and plain -O3 -march=native loops:
// Mul_32f, Mul_32fc, Mul_32f32fc, MulC_32f and MulC_32fc at 256, 4 Ki, 64 Ki and 1 Mi elements.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>

#include "peers/mul_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

using cf = std::complex<float>;

// Three 64-byte aligned arrays of n elements of 8 bytes (used as floats or complex values), filled with data.
struct Arrays {
  explicit Arrays(int n) : n(n) {
    for (auto& p : raw) {
      p = reinterpret_cast<float*>(tulsMalloc_32fc(n));
      for (int i = 0; i < 2 * n; ++i) p[i] = 1.0f + 0.001f * static_cast<float>(i % 997);
    }
  }
  ~Arrays() {
    for (auto* p : raw) tulsFree(p);
  }
  float* f(int k) { return raw[k]; }
  Complex32f* c(int k) { return reinterpret_cast<Complex32f*>(raw[k]); }
  cf* s(int k) { return reinterpret_cast<cf*>(raw[k]); }
  int n;
  float* raw[3];
};

void Finish(benchmark::State& state, int n, int bytesPerElement) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * bytesPerElement);
}

// Library
void BM_Mul_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32f(a.f(0), a.f(1), a.f(2), n));
  Finish(st, n, 12);
}
void BM_Mul_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32fc(a.c(0), a.c(1), a.c(2), n));
  Finish(st, n, 24);
}
void BM_Mul_32f32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32f32fc(a.f(0), a.c(1), a.c(2), n));
  Finish(st, n, 20);
}
void BM_MulC_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMulC_32f(a.f(0), 1.0001f, a.f(2), n));
  Finish(st, n, 8);
}
void BM_MulC_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMulC_32fc(a.c(0), Complex32f{0.6f, 0.8f}, a.c(2), n));
  Finish(st, n, 16);
}

// Plain loops
void BM_Loop_Mul_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    quillon::bench::PeerMul_32f(a.f(0), a.f(1), a.f(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 12);
}
void BM_Loop_Mul_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    quillon::bench::PeerMul_32fc(a.s(0), a.s(1), a.s(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 24);
}
void BM_Loop_Mul_32f32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    quillon::bench::PeerMul_32f32fc(a.f(0), a.s(1), a.s(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 20);
}
void BM_Loop_MulC_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    quillon::bench::PeerMulC_32f(a.f(0), 1.0001f, a.f(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 8);
}
void BM_Loop_MulC_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    quillon::bench::PeerMulC_32fc(a.s(0), cf(0.6f, 0.8f), a.s(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 16);
}

#define QUILLON_MUL_SIZES ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)
BENCHMARK(BM_Mul_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_Loop_Mul_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_Mul_32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Loop_Mul_32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Mul_32f32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Loop_Mul_32f32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_MulC_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_Loop_MulC_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_MulC_32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Loop_MulC_32fc) QUILLON_MUL_SIZES;

#ifdef QUILLON_HAVE_VOLK
void BM_Volk_Mul_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    volk_32f_x2_multiply_32f(a.f(2), a.f(0), a.f(1), static_cast<unsigned>(n));
    benchmark::ClobberMemory();
  }
  Finish(st, n, 12);
}
void BM_Volk_Mul_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    volk_32fc_x2_multiply_32fc(a.s(2), a.s(0), a.s(1), static_cast<unsigned>(n));
    benchmark::ClobberMemory();
  }
  Finish(st, n, 24);
}
void BM_Volk_Mul_32f32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    volk_32fc_32f_multiply_32fc(a.s(2), a.s(1), a.f(0), static_cast<unsigned>(n));
    benchmark::ClobberMemory();
  }
  Finish(st, n, 20);
}
void BM_Volk_MulC_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    volk_32f_s32f_multiply_32f(a.f(2), a.f(0), 1.0001f, static_cast<unsigned>(n));
    benchmark::ClobberMemory();
  }
  Finish(st, n, 8);
}
void BM_Volk_MulC_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    volk_32fc_s32fc_multiply_32fc(a.s(2), a.s(0), cf(0.6f, 0.8f), static_cast<unsigned>(n));
    benchmark::ClobberMemory();
  }
  Finish(st, n, 16);
}
BENCHMARK(BM_Volk_Mul_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_Volk_Mul_32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Volk_Mul_32f32fc) QUILLON_MUL_SIZES;
BENCHMARK(BM_Volk_MulC_32f) QUILLON_MUL_SIZES;
BENCHMARK(BM_Volk_MulC_32fc) QUILLON_MUL_SIZES;
#endif

}  // namespace
