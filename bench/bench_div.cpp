// Division, square root, absolute value and square of float vectors against VOLK and plain -O3 -march=native loops,
// at 256, 4 Ki, 64 Ki and 1 Mi elements, at the level the machine gets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "peers/div_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// Three 64-byte aligned blocks of n elements (complex: 2n floats): divisors, dividends or sources, destination.
struct Buffers {
  // Holds raw pointers that the destructor frees, so pass it by reference: a copy would free the
  // same three blocks twice. In complex mode n stays the element count while floats doubles, e.g.
  // n = 256 gives 512 floats per block.
  explicit Buffers(int n, bool complex = false) : n(n), floats(complex ? 2 * n : n) {
    // The 16 spare floats are 64 bytes; the largest shift in RunOff is 9 bytes, so shifted data
    // still ends inside the block.
    a = tulsMalloc_32f(floats + 16);  // room for the byte offsets of the misaligned runs
    b = tulsMalloc_32f(floats + 16);
    d = tulsMalloc_32f(floats + 16);
    // The fixed seed gives runs of the same size and kind identical data, so timings differ by the
    // code and not by the values.
    std::mt19937 g(1);
    std::uniform_real_distribution<float> u(0.5f, 4.0f);
    for (int i = 0; i < floats; ++i) {
      // Divisors and square-root inputs start at 0.5: no division by zero and no NaN. A complex
      // divisor has both parts at least 0.5, so its squared magnitude is at least 0.5.
      a[i] = u(g);
      // Dividends run from -1.5 to about 2, so the absolute value and square cases see both signs.
      b[i] = u(g) - 2.0f;
      // Writing the destination here also maps its pages before the timed loop starts.
      d[i] = 0.0f;
    }
  }
  ~Buffers() {
    tulsFree(a);
    tulsFree(b);
    tulsFree(d);
  }
  int n, floats;
  float *a, *b, *d;
};

// One real array spans 1 KiB to 4 MiB over these counts, a complex one twice that, which moves the
// load from the inner caches outwards.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {256, 4096, 65536, 1 << 20}) b->Arg(n);
}

// touched is the number of arrays a call reads or writes, and scales the byte rate: 256 complex
// elements with touched = 3 count as 512 * 4 * 3 = 6144 bytes per iteration.
template <class Fn>
void Run(benchmark::State& state, bool complex, int touched, Fn fn) {
  Buffers buf(static_cast<int>(state.range(0)), complex);
  for (auto _ : state) {
    fn(buf);
    // Makes the compiler treat the stores to d as observed, so it can't drop or merge repeated
    // calls on unchanged inputs.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * buf.n);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.floats) * 4 * touched);
}

// ---- Div_32f ----
void BM_Div32f_Quillon(benchmark::State& s) {
  // The divisor comes first: this computes d = b / a, and the peer loops take the same order.
  Run(s, false, 3, [](Buffers& b) { tulsDiv_32f(b.a, b.b, b.d, b.n); });
}
void BM_Div32f_Loop(benchmark::State& s) {
  Run(s, false, 3, [](Buffers& b) { quillon::peers::Div32f(b.a, b.b, b.d, b.n); });
}
BENCHMARK(BM_Div32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_Div32f_Loop)->Apply(Sizes);
void BM_Div32f_LoopAvx2(benchmark::State& s) {
  Run(s, false, 3, [](Buffers& b) { quillon::peers::Div32fAvx2(b.a, b.b, b.d, b.n); });
}
BENCHMARK(BM_Div32f_LoopAvx2)->Apply(Sizes);

// ---- Div_32fc ----
void BM_Div32fc_Quillon(benchmark::State& s) {
  Run(s, true, 3, [](Buffers& b) {
    tulsDiv_32fc(reinterpret_cast<Complex32f*>(b.a), reinterpret_cast<Complex32f*>(b.b),
                 reinterpret_cast<Complex32f*>(b.d), b.n);
  });
}
void BM_Div32fc_Loop(benchmark::State& s) {
  // The peer takes plain float pointers, but the length is still the number of complex elements.
  Run(s, true, 3, [](Buffers& b) { quillon::peers::Div32fc(b.a, b.b, b.d, b.n); });
}
BENCHMARK(BM_Div32fc_Quillon)->Apply(Sizes);
BENCHMARK(BM_Div32fc_Loop)->Apply(Sizes);
void BM_Div32fc_LoopAvx2(benchmark::State& s) {
  Run(s, true, 3, [](Buffers& b) { quillon::peers::Div32fcAvx2(b.a, b.b, b.d, b.n); });
}
BENCHMARK(BM_Div32fc_LoopAvx2)->Apply(Sizes);

// ---- Sqrt_32f ----
void BM_Sqrt32f_Quillon(benchmark::State& s) {
  // Reads a and not b, whose negative values would give NaN.
  Run(s, false, 2, [](Buffers& b) { tulsSqrt_32f(b.a, b.d, b.n); });
}
void BM_Sqrt32f_Loop(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Sqrt32f(b.a, b.d, b.n); });
}
BENCHMARK(BM_Sqrt32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_Sqrt32f_Loop)->Apply(Sizes);
void BM_Sqrt32f_LoopAvx2(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Sqrt32fAvx2(b.a, b.d, b.n); });
}
BENCHMARK(BM_Sqrt32f_LoopAvx2)->Apply(Sizes);

// ---- arrays off their element size: divisors 2 bytes off (Div_32f), destination 9 bytes off (Div_32fc), source
// and destination 5 bytes off (Sqrt_32f); the values are those of the aligned runs ----
template <class Fn>
void RunOff(benchmark::State& state, bool complex, int touched, int offA, int offB, int offD, Fn fn) {
  Buffers buf(static_cast<int>(state.range(0)), complex);
  // Moves the values up by off bytes and returns the new start; memmove is needed because the two
  // ranges overlap. The pointers in buf stay as allocated, since the destructor must free those.
  auto shift = [&](float* p, int off) {
    unsigned char* q = reinterpret_cast<unsigned char*>(p);
    std::memmove(q + off, q, 4 * static_cast<size_t>(buf.floats));
    return reinterpret_cast<float*>(q + off);
  };
  float* a = shift(buf.a, offA);
  float* b = shift(buf.b, offB);
  float* d = shift(buf.d, offD);
  for (auto _ : state) {
    fn(a, b, d, buf.n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * buf.n);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.floats) * 4 * touched);
}
Complex32f* Cx(float* p) { return reinterpret_cast<Complex32f*>(p); }
// An offset of 2 bytes is no multiple of 4, so stepping by whole floats never reaches an aligned
// address; the same holds for 5 and 9 below.
void BM_Div32f_Quillon_Misaligned(benchmark::State& s) {
  RunOff(s, false, 3, 2, 0, 0, [](float* a, float* b, float* d, int n) { tulsDiv_32f(a, b, d, n); });
}
BENCHMARK(BM_Div32f_Quillon_Misaligned)->Apply(Sizes);
void BM_Div32fc_Quillon_Misaligned(benchmark::State& s) {
  RunOff(s, true, 3, 0, 0, 9, [](float* a, float* b, float* d, int n) { tulsDiv_32fc(Cx(a), Cx(b), Cx(d), n); });
}
BENCHMARK(BM_Div32fc_Quillon_Misaligned)->Apply(Sizes);
void BM_Sqrt32f_Quillon_Misaligned(benchmark::State& s) {
  // The square root has one source, so b stays unshifted and its parameter unnamed, present just
  // to fit the call in RunOff.
  RunOff(s, false, 2, 5, 0, 5, [](float* a, float*, float* d, int n) { tulsSqrt_32f(a, d, n); });
}
BENCHMARK(BM_Sqrt32f_Quillon_Misaligned)->Apply(Sizes);

// ---- Abs_32f ----
void BM_Abs32f_Quillon(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { tulsAbs_32f(b.b, b.d, b.n); });
}
void BM_Abs32f_Loop(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Abs32f(b.b, b.d, b.n); });
}
BENCHMARK(BM_Abs32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_Abs32f_Loop)->Apply(Sizes);
void BM_Abs32f_LoopAvx2(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Abs32fAvx2(b.b, b.d, b.n); });
}
BENCHMARK(BM_Abs32f_LoopAvx2)->Apply(Sizes);

// ---- Sqr_32f ----
void BM_Sqr32f_Quillon(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { tulsSqr_32f(b.b, b.d, b.n); });
}
void BM_Sqr32f_Loop(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Sqr32f(b.b, b.d, b.n); });
}
BENCHMARK(BM_Sqr32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_Sqr32f_Loop)->Apply(Sizes);
void BM_Sqr32f_LoopAvx2(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { quillon::peers::Sqr32fAvx2(b.b, b.d, b.n); });
}
BENCHMARK(BM_Sqr32f_LoopAvx2)->Apply(Sizes);

#ifdef QUILLON_HAVE_VOLK
void BM_Div32f_Volk(benchmark::State& s) {
  // VOLK takes the destination first, then dividend and divisor, hence b.b before b.a; swapping
  // them would time the inverse quotient, with divisors near zero.
  Run(s, false, 3, [](Buffers& b) { volk_32f_x2_divide_32f(b.d, b.b, b.a, static_cast<unsigned>(b.n)); });
}
void BM_Div32fc_Volk(benchmark::State& s) {
  Run(s, true, 3, [](Buffers& b) {
    volk_32fc_x2_divide_32fc(reinterpret_cast<lv_32fc_t*>(b.d), reinterpret_cast<const lv_32fc_t*>(b.b),
                             reinterpret_cast<const lv_32fc_t*>(b.a), static_cast<unsigned>(b.n));
  });
}
void BM_Sqrt32f_Volk(benchmark::State& s) {
  Run(s, false, 2, [](Buffers& b) { volk_32f_sqrt_32f(b.d, b.a, static_cast<unsigned>(b.n)); });
}
BENCHMARK(BM_Div32f_Volk)->Apply(Sizes);
BENCHMARK(BM_Div32fc_Volk)->Apply(Sizes);
BENCHMARK(BM_Sqrt32f_Volk)->Apply(Sizes);
#endif

}  // namespace
