// Element-wise products at the level the machine gets, against VOLK and plain -O3 -march=native loops:
// Mul_32f, Mul_32fc, Mul_32f32fc, MulC_32f and MulC_32fc at 256, 4 Ki, 64 Ki and 1 Mi elements; and the complex
// products paired in one run with VOLK's AVX and AVX2 + FMA kernels (called directly) at 256, 1024 and 4096
// elements, with separate arrays and used in place.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>

#include "paired.h"
#include "peers/mul_peers.h"
#include "peers/volk_mul_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

using cf = std::complex<float>;

// Three 64-byte aligned arrays of n elements of 8 bytes (used as floats or complex values), filled with data.
struct Arrays {
  // The destination is filled like the sources, so its memory has been written before the timing
  // starts.
  explicit Arrays(int n) : n(n) {
    for (auto& p : raw) {
      // n complex values are 2 * n floats, so a real kernel run on n elements touches only the
      // first half of an array.
      p = reinterpret_cast<float*>(tulsMalloc_32fc(n));
      // The values cycle from 1.0 (i = 0) to 1.996 (i = 996) and start again at i = 997, so no
      // zero, denormal or NaN enters a product.
      for (int i = 0; i < 2 * n; ++i) p[i] = 1.0f + 0.001f * static_cast<float>(i % 997);
    }
  }
  // The struct owns the three blocks through raw pointers, so keep each Arrays as one local
  // object: a copy would hold the same pointers and free them again.
  ~Arrays() {
    for (auto* p : raw) tulsFree(p);
  }
  // f, c and s are views of the same memory for the three argument types in use: floats, the
  // library's complex type and std::complex. The index runs from 0 to 2 and isn't checked.
  float* f(int k) { return raw[k]; }
  Complex32f* c(int k) { return reinterpret_cast<Complex32f*>(raw[k]); }
  cf* s(int k) { return reinterpret_cast<cf*>(raw[k]); }
  int n;
  float* raw[3];
};

// bytesPerElement counts what is read plus what is written for one element. The iteration count is
// widened first because the product outgrows int: 1 Mi elements of 24 bytes pass 2^31 after 86
// iterations.
void Finish(benchmark::State& state, int n, int bytesPerElement) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * bytesPerElement);
}

// Library
void BM_Mul_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  // The returned status is the value kept alive here; the products themselves go to array 2, and
  // the sources stay unchanged between iterations.
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32f(a.f(0), a.f(1), a.f(2), n));
  // 12 bytes: two floats read and one written.
  Finish(st, n, 12);
}
void BM_Mul_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32fc(a.c(0), a.c(1), a.c(2), n));
  // 24 bytes: two complex values read and one written, 8 bytes each.
  Finish(st, n, 24);
}
void BM_Mul_32f32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMul_32f32fc(a.f(0), a.c(1), a.c(2), n));
  // 20 bytes: a 4-byte real factor, an 8-byte complex factor and an 8-byte result.
  Finish(st, n, 20);
}
void BM_MulC_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  // The result goes to array 2, not back to array 0, so the factor 1.0001 doesn't build up over
  // the iterations.
  for (auto _ : st) benchmark::DoNotOptimize(tulsMulC_32f(a.f(0), 1.0001f, a.f(2), n));
  Finish(st, n, 8);
}
void BM_MulC_32fc(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) benchmark::DoNotOptimize(tulsMulC_32fc(a.c(0), Complex32f{0.6f, 0.8f}, a.c(2), n));
  // 16 bytes: the constant isn't counted, as it is not read from an array for each element.
  Finish(st, n, 16);
}

// Plain loops
void BM_Loop_Mul_32f(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  for (auto _ : st) {
    // No result is taken from the call, so ClobberMemory does the work that DoNotOptimize does in
    // the library rows: it makes the stores to array 2 count as used.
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
    // The same constant and arrays as in BM_MulC_32fc, so the two rows do the same arithmetic.
    quillon::bench::PeerMulC_32fc(a.s(0), cf(0.6f, 0.8f), a.s(2), n);
    benchmark::ClobberMemory();
  }
  Finish(st, n, 16);
}

// Starts with an arrow so that it can follow BENCHMARK(...) directly; the VOLK rows use it too,
// which keeps all sizes comparable.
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
    // VOLK takes the destination first, the library last. All three arguments have the same type,
    // so a wrong order would still compile and would overwrite a source.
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
    // Here the complex factor precedes the real one, the reverse of tulsMul_32f32fc, yet arrays 0
    // and 1 keep the roles they have in the library's row.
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

#ifdef QUILLON_HAVE_VOLK_KERNELS
// Ours and one VOLK kernel timed in turn (bench/paired.h). Three 64-byte aligned arrays: x, y of unit magnitude
// (so that products used in place stay in range) and d. `form`: 0 d = x*y; 1 the out-of-place form with d equal to
// x (VOLK alike); 2 the in-place form Mul_32fc_I(y, x) (VOLK: x = x*y).
enum VolkKernel { kAvx, kAvx2Fma };
void PairedMul(benchmark::State& st, int form, VolkKernel k) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  // |0.6 + 0.8i| is 1 (0.36 + 0.64), so forms 1 and 2, which feed x back into itself, only rotate
  // it. With the values from Arrays, of magnitude 1.41 or more, x would pass the float range after
  // some 256 products.
  for (int i = 0; i < n; ++i) a.c(1)[i] = Complex32f{0.6f, 0.8f};
  auto volk = k == kAvx ? quillon::bench::VolkMul_32fc_a_avx : quillon::bench::VolkMul_32fc_a_avx2_fma;
  const unsigned un = static_cast<unsigned>(n);
  // Keeps a batch near 200000 elements at each size: 782 calls for n = 256, 196 for 1024 and 49
  // for 4096. The + 1 keeps the batch from reaching zero for a large n.
  const int64_t batch = 200000 / n + 1;
  const char* peer = k == kAvx ? "volk_avx" : "volk_avx2_fma";
  if (form == 0) {
    quillon::bench::TimePaired(
        st, batch, peer, [&] { tulsMul_32fc(a.c(0), a.c(1), a.c(2), n); },
        [&] { volk(a.s(2), a.s(0), a.s(1), un); });
  } else if (form == 1) {
    // Both contenders write array 0, so each goes on from the products the other left there.
    quillon::bench::TimePaired(
        st, batch, peer, [&] { tulsMul_32fc(a.c(0), a.c(1), a.c(0), n); },
        [&] { volk(a.s(0), a.s(0), a.s(1), un); });
  } else {
    // The in-place call takes the unchanged factor first and the array it updates second; VOLK has
    // no separate in-place call here and gets the same arguments as in form 1.
    quillon::bench::TimePaired(
        st, batch, peer, [&] { tulsMul_32fc_I(a.c(1), a.c(0), n); }, [&] { volk(a.s(0), a.s(0), a.s(1), un); });
  }
  // The factor 2 counts the batches of both contenders: 2 * 782 * 256 = 400384 elements for n =
  // 256.
  Finish(st, static_cast<int>(2 * batch * n), 24);
}
// MulC_32fc with separate arrays (form 0) and with dst equal to src (form 1), against VOLK's AVX + FMA kernel.
void PairedMulC(benchmark::State& st, int form) {
  const int n = static_cast<int>(st.range(0));
  Arrays a(n);
  const unsigned un = static_cast<unsigned>(n);
  const int64_t batch = 200000 / n + 1;
  // d and dv must name the same array, once in each side's complex type, or the two sides would
  // run with different memory layouts.
  Complex32f* d = form == 0 ? a.c(2) : a.c(0);
  cf* dv = form == 0 ? a.s(2) : a.s(0);
  quillon::bench::TimePaired(
      st, batch, "volk_avx_fma", [&] { tulsMulC_32fc(a.c(0), Complex32f{0.6f, 0.8f}, d, n); },
      [&] { quillon::bench::VolkMulC_32fc_a_avx_fma(dv, a.s(0), cf(0.6f, 0.8f), un); });
  Finish(st, static_cast<int>(2 * batch * n), 16);
}
// The fixed count of 400 replaces the framework's own choice of iterations, so every paired row
// takes the same number.
#define QUILLON_PAIRED_SIZES ->Arg(256)->Arg(1024)->Arg(4096)->Iterations(400)
// The arguments after the row name are passed on to PairedMul as form and kernel.
BENCHMARK_CAPTURE(PairedMul, separate_avx, 0, kAvx) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMul, separate_avx2_fma, 0, kAvx2Fma) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMul, dst_is_src1_avx, 1, kAvx) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMul, dst_is_src1_avx2_fma, 1, kAvx2Fma) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMul, in_place_avx2_fma, 2, kAvx2Fma) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMulC, separate, 0) QUILLON_PAIRED_SIZES;
BENCHMARK_CAPTURE(PairedMulC, dst_is_src, 1) QUILLON_PAIRED_SIZES;
#endif

}  // namespace
