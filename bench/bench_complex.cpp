// Magnitude, power spectrum, phase, conjugation and splitting of complex vectors against VOLK (its default choice
// and its AVX or SSE4.1 kernel by name) and plain loops (-O3 -march=native, and the same loops for AVX2), at 256,
// 4 Ki, 64 Ki and 1 Mi elements, at the level the machine gets.
#include <benchmark/benchmark.h>

#include <random>

#include "peers/complex_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// 64-byte aligned blocks: n complex sources, two float destinations of n, one complex destination of n.
struct Buffers {
  // In n(n) the member is outside the parentheses and the parameter inside; in the body, n means
  // the parameter. Complex blocks take 2 * n floats because real and imaginary parts alternate.
  explicit Buffers(int n) : n(n) {
    z = tulsMalloc_32f(2 * n);
    d = tulsMalloc_32f(n);
    e = tulsMalloc_32f(n);
    w = tulsMalloc_32f(2 * n);
    // The fixed seed gives every benchmark of the same length the same input, so the library, VOLK
    // and the loops work on equal data.
    std::mt19937 g(1);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    // w receives the same values as z. It is a destination, and writing it here, like d and e
    // below, touches its memory before the clock starts.
    for (int i = 0; i < 2 * n; ++i) z[i] = w[i] = u(g);
    for (int i = 0; i < n; ++i) d[i] = e[i] = 0.0f;
  }
  ~Buffers() {
    tulsFree(z);
    tulsFree(d);
    tulsFree(e);
    tulsFree(w);
  }
  // The casts rely on Complex32f being a pair of floats, real part first, so that z[2 * i] and z[2
  // * i + 1] form element i. The plain loops read the same block through z directly.
  Complex32f* zc() const { return reinterpret_cast<Complex32f*>(z); }
  Complex32f* wc() const { return reinterpret_cast<Complex32f*>(w); }
#ifdef QUILLON_HAVE_VOLK
  // The same blocks once more under VOLK's complex type; no data is copied or converted.
  lv_32fc_t* zv() const { return reinterpret_cast<lv_32fc_t*>(z); }
  lv_32fc_t* wv() const { return reinterpret_cast<lv_32fc_t*>(w); }
#endif
  // Counts complex elements, not floats; d and e hold n floats, z and w hold 2 * n.
  int n;
  float *z, *d, *e, *w;
};

// Passed to Apply by the macro below, so each benchmark gets the same four lengths.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {256, 4096, 65536, 1 << 20}) b->Arg(n);
}

// bytes: bytes read and written per element.
template <class Fn>
void Run(benchmark::State& state, int bytes, Fn fn) {
  // Built before the loop and destroyed after the rates are set, so neither allocation nor the
  // random fill is timed.
  Buffers buf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fn(buf);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * buf.n);
  // The caller supplies bytes: 12 is one 8-byte complex value read and one float written, 16 is 8
  // read and 8 written, either as a complex value or as two floats.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.n) * bytes);
}

// The body is pasted into a lambda without captures, so it can use only the parameter b and names
// visible at namespace scope. Commas in the body are allowed as long as they sit inside the
// parentheses of a call.
#define QUILLON_BENCH(Name, bytes, body)                                 \
  void BM_##Name(benchmark::State& s) { Run(s, bytes, [](Buffers& b) { body; }); } \
  BENCHMARK(BM_##Name)->Apply(Sizes);

using namespace quillon::peers;

// Calls without a tuls or volk prefix are the plain loops, found through the using directive
// above.
QUILLON_BENCH(Magnitude32fc_Quillon, 12, tulsMagnitude_32fc(b.zc(), b.d, b.n))
QUILLON_BENCH(Magnitude32fc_LoopHypotf, 12, Magnitude32fc(b.z, b.d, b.n))
QUILLON_BENCH(Magnitude32fc_LoopHypotfAvx2, 12, Magnitude32fcAvx2(b.z, b.d, b.n))
QUILLON_BENCH(PowerSpectr32fc_Quillon, 12, tulsPowerSpectr_32fc(b.zc(), b.d, b.n))
QUILLON_BENCH(PowerSpectr32fc_Loop, 12, PowerSpectr32fc(b.z, b.d, b.n))
QUILLON_BENCH(PowerSpectr32fc_LoopAvx2, 12, PowerSpectr32fcAvx2(b.z, b.d, b.n))
QUILLON_BENCH(Phase32fc_Quillon, 12, tulsPhase_32fc(b.zc(), b.d, b.n))
QUILLON_BENCH(Phase32fc_LoopAtan2f, 12, Phase32fc(b.z, b.d, b.n))
QUILLON_BENCH(Phase32fc_LoopAtan2fAvx2, 12, Phase32fcAvx2(b.z, b.d, b.n))
QUILLON_BENCH(Conj32fc_Quillon, 16, tulsConj_32fc(b.zc(), b.wc(), b.n))
QUILLON_BENCH(Conj32fc_Loop, 16, Conj32fc(b.z, b.w, b.n))
QUILLON_BENCH(Conj32fc_LoopAvx2, 16, Conj32fcAvx2(b.z, b.w, b.n))
QUILLON_BENCH(CplxToReal32fc_Quillon, 16, tulsCplxToReal_32fc(b.zc(), b.d, b.e, b.n))
QUILLON_BENCH(CplxToReal32fc_Loop, 16, CplxToReal32fc(b.z, b.d, b.e, b.n))
QUILLON_BENCH(CplxToReal32fc_LoopAvx2, 16, CplxToReal32fcAvx2(b.z, b.d, b.e, b.n))

#ifdef QUILLON_HAVE_VOLK

QUILLON_BENCH(Magnitude32fc_Volk, 12, volk_32fc_magnitude_32f(b.d, b.zv(), b.n))
QUILLON_BENCH(Magnitude32fc_VolkAvx, 12, volk_32fc_magnitude_32f_manual(b.d, b.zv(), b.n, "a_avx"))
QUILLON_BENCH(PowerSpectr32fc_Volk, 12, volk_32fc_magnitude_squared_32f(b.d, b.zv(), b.n))
QUILLON_BENCH(PowerSpectr32fc_VolkAvx, 12, volk_32fc_magnitude_squared_32f_manual(b.d, b.zv(), b.n, "a_avx"))
QUILLON_BENCH(Phase32fc_Volk, 12, volk_32fc_s32f_atan2_32f(b.d, b.zv(), 1.0f, b.n))
QUILLON_BENCH(Phase32fc_VolkSse41, 12, volk_32fc_s32f_atan2_32f_manual(b.d, b.zv(), 1.0f, b.n, "a_sse4_1"))
QUILLON_BENCH(Conj32fc_Volk, 16, volk_32fc_conjugate_32fc(b.wv(), b.zv(), b.n))
QUILLON_BENCH(Conj32fc_VolkAvx, 16, volk_32fc_conjugate_32fc_manual(b.wv(), b.zv(), b.n, "a_avx"))
QUILLON_BENCH(CplxToReal32fc_Volk, 16, volk_32fc_deinterleave_32f_x2(b.d, b.e, b.zv(), b.n))
QUILLON_BENCH(CplxToReal32fc_VolkAvx, 16, volk_32fc_deinterleave_32f_x2_manual(b.d, b.e, b.zv(), b.n, "a_avx"))
#endif

}  // namespace
