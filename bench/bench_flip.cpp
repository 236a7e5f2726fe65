// Reversal of element order: the library at the level this machine gets against plain loops compiled at
// -O3 -march=native, from 64 bytes (in the first-level cache) to 64 MiB (far beyond the last-level cache).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "peers/flip_peers.h"
#include "quillon/waveprim.h"

namespace {

// Times each library reversal and its plain loop as two benchmark rows over the same sizes. The
// macro turns one pair of calls into two functions, both of which go through Run. Run allocates
// the buffers outside the timed loop, repeats the call, then reports bytes per second and the
// dispatch level. Sizes must stay multiples of 64, as std::aligned_alloc is given that alignment
// and the wider rows divide by up to 8.
constexpr int64_t kSizes[] = {64, 4 << 10, 256 << 10, 8 << 20, 64 << 20};

// Two 64-byte aligned blocks of the given byte size, filled with data.
struct Buffers {
  explicit Buffers(int64_t bytes) : size(bytes) {
    src = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    dst = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    // Bytes run 7, 138, 13 (269 mod 256) and so on; 131 is odd, so the pattern repeats only after
    // 256 bytes.
    for (int64_t i = 0; i < bytes; ++i) src[i] = static_cast<uint8_t>(i * 131 + 7);
    // Writing dst here also touches its pages before timing starts, and gives the in-place rows
    // defined input.
    std::memset(dst, 0, bytes);
  }
  ~Buffers() {
    std::free(src);
    std::free(dst);
  }
  int64_t size;
  uint8_t* src;
  uint8_t* dst;
};

template <class Call>
void Run(benchmark::State& state, Call call) {
  Buffers b(state.range(0));
  for (auto _ : state) {
    call(b.src, b.dst, b.size);
    // Letting the pointer escape and then clobbering memory keeps the compiler from dropping
    // stores that nothing reads.
    benchmark::DoNotOptimize(b.dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * b.size);
  state.SetLabel(quillon::frame::kLevelCode[quillon::frame::CurrentLevel()]);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t s : kSizes) b->Arg(s);
}

// The call arguments are pasted into lambda bodies, so they must use the names s, d and n. The
// cast to void covers in-place calls, which leave s unused.
#define QUILLON_FLIP_PAIR(Name, LibCall, PeerCall)                                        \
  void BM_Flip##Name(benchmark::State& state) {                                           \
    Run(state, [](uint8_t* s, uint8_t* d, int64_t n) { (void)s; LibCall; });                    \
  }                                                                                       \
  void BM_FlipLoop##Name(benchmark::State& state) {                                       \
    Run(state, [](uint8_t* s, uint8_t* d, int64_t n) { (void)s; PeerCall; });                   \
  }                                                                                       \
  BENCHMARK(BM_Flip##Name)->Apply(Sizes);                                                 \
  BENCHMARK(BM_FlipLoop##Name)->Apply(Sizes)

using namespace quillon::peers;

QUILLON_FLIP_PAIR(_8u, tulsFlip_8u(s, d, static_cast<int>(n)), FlipLoop_8u(s, d, static_cast<int>(n)));
QUILLON_FLIP_PAIR(_16u,
                  tulsFlip_16u(reinterpret_cast<const uint16_t*>(s), reinterpret_cast<uint16_t*>(d), n / 2),
                  FlipLoop_16u(reinterpret_cast<const uint16_t*>(s), reinterpret_cast<uint16_t*>(d), n / 2));
QUILLON_FLIP_PAIR(_32f, tulsFlip_32f(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), n / 4),
                  FlipLoop_32f(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), n / 4));
// A complex value moves as one 8-byte unit, so 64 bytes are 8 elements and each real part stays
// before its imaginary part.
QUILLON_FLIP_PAIR(_32fc,
                  tulsFlip_32fc(reinterpret_cast<const Complex32f*>(s), reinterpret_cast<Complex32f*>(d), n / 8),
                  FlipLoop_64u(reinterpret_cast<const uint64_t*>(s), reinterpret_cast<uint64_t*>(d), n / 8));
// In-place rows reverse d again on each iteration without refilling it.
QUILLON_FLIP_PAIR(_8u_I, tulsFlip_8u_I(d, static_cast<int>(n)), FlipLoopInPlace_8u(d, static_cast<int>(n)));
QUILLON_FLIP_PAIR(_32f_I, tulsFlip_32f_I(reinterpret_cast<float*>(d), n / 4),
                  FlipLoopInPlace_32f(reinterpret_cast<float*>(d), n / 4));

}  // namespace
