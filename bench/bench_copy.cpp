// Copy, Move, Set and Zero against the C library's memcpy, memmove and memset, and SwapBytes against plain loops
// compiled at -O3 -march=native, at 64 B, 4 KiB, 256 KiB, 8 MiB and 64 MiB, at the level this machine gets.
// The typed short-size set (BM_Copy32f_*, BM_Move32fUp_*, BM_Fill32f_* ...) runs at element counts from 1 to 1 Mi,
// against the C library and an AVX2 fill loop: there the dispatch and the argument checks are part of the figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "peers/copy_peers.h"
#include "quillon/waveprim.h"

namespace {

// The moves by 64 bytes at the largest size end at 64 MiB + 64, so the buffers need room past 64
// MiB. A multiple of 64 also keeps the size passed to aligned_alloc a multiple of the alignment.
constexpr size_t kSlack = 4096;

// Two 64-byte aligned buffers of the largest size (plus room for the overlapping moves), touched once.
struct Buffers {
  uint8_t* a;
  uint8_t* b;
  // Runs once, through Bufs. The two blocks are shared by all benchmarks here and stay allocated
  // until the process ends.
  Buffers() {
    const size_t bytes = (size_t{64} << 20) + kSlack;
    a = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    b = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    // Writing every byte makes the system back the pages with memory now instead of during a timed
    // copy.
    for (size_t i = 0; i < bytes; ++i) a[i] = static_cast<uint8_t>(i * 31 + 7);
    std::memset(b, 1, bytes);
  }
};

// The function-local static is built on the first call and the same object is returned afterwards.
// Benchmarks write into b and leave it changed, so none may rely on what b holds at its start.
Buffers& Bufs() {
  static Buffers b;
  return b;
}
// Allocated and touched before the first benchmark starts its clock.
const bool kBuffersReady = (Bufs(), true);

// These arguments are byte counts; the typed benchmarks divide them by their element size. The
// largest, 67108864, still fits the int length the library takes.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {int64_t{64}, int64_t{4} << 10, int64_t{256} << 10, int64_t{8} << 20, int64_t{64} << 20}) b->Arg(n);
}

// Takes a callable without arguments, since the buffers are global and each lambda captures its
// own length and pointers.
template <class Fn>
void Run(benchmark::State& state, int64_t bytesPerCall, Fn fn) {
  for (auto _ : state) {
    fn();
    benchmark::ClobberMemory();
  }
  // A copy of n bytes counts as n, not as n read plus n written. Both sides of a comparison must
  // pass the same figure for their rates to compare.
  state.SetBytesProcessed(state.iterations() * bytesPerCall);
}

// ---- copy ----
void BM_Copy_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The library takes source, destination, length, while memcpy takes the destination first; both
  // benchmarks copy from a to b.
  Run(state, n, [&] { tulsCopy_8u(Bufs().a, Bufs().b, n); });
}
void BM_Copy_memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Run(state, n, [&] { std::memcpy(Bufs().b, Bufs().a, n); });
}

// ---- move: a shift by 64 bytes within one buffer, forward (source above) and backward ----
void BM_MoveDown_quillon(benchmark::State& state) {
  // The source lies 64 bytes above the destination, so both stay 64-byte aligned. At n = 64 the
  // two ranges only touch; from 4 KiB up they overlap, and a copy from low to high addresses reads
  // each byte before it is overwritten.
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] { tulsMove_8u(Bufs().b + 64, Bufs().b, n); });
}
void BM_MoveDown_memmove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Run(state, n, [&] { std::memmove(Bufs().b, Bufs().b + 64, n); });
}
// The destination lies above the source, so with overlap a plain low-to-high copy would overwrite
// source bytes before reading them.
void BM_MoveUp_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] { tulsMove_8u(Bufs().b, Bufs().b + 64, n); });
}
void BM_MoveUp_memmove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Run(state, n, [&] { std::memmove(Bufs().b + 64, Bufs().b, n); });
}

// ---- set and zero ----
void BM_Set_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] { tulsSet_8u(0x5A, Bufs().b, n); });
}
void BM_Set_memset(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Run(state, n, [&] { std::memset(Bufs().b, 0x5A, n); });
}
void BM_Set32f_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // n is in bytes, so n / 4 floats are set: 64 bytes make 16 floats. The four bytes of 1.5f are
  // not all equal, so this fill cannot be reduced to a memset as the 0x5A fill can.
  Run(state, n, [&] { tulsSet_32f(1.5f, reinterpret_cast<float*>(Bufs().b), n / 4); });
}
void BM_Zero_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] { tulsZero_8u(Bufs().b, n); });
}
void BM_Zero32f_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Clears the same n bytes as the 8u form, through the float entry point.
  Run(state, n, [&] { tulsZero_32f(reinterpret_cast<float*>(Bufs().b), n / 4); });
}
void BM_Zero_memset(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Run(state, n, [&] { std::memset(Bufs().b, 0, n); });
}

// ---- typed forms at element counts (the short sizes first) ----
void Elements(benchmark::internal::Benchmark* b) {
  // Element counts, not bytes. Values such as 3, 31, 100 and 1000 leave a remainder after whole
  // vectors, and the largest, 1 Mi doubles, takes 8 MiB of the 64 MiB buffers.
  for (int64_t n : {1, 3, 16, 31, 64, 100, 256, 1000, 4096, 65536, 1048576}) b->Arg(n);
}

// The library function is a template argument, so each instance calls one fixed function of
// matching type. Its status result is ignored.
template <class T, StatusCode (*Copy)(const T*, T*, int)>
void BM_CopyT_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const T* s = reinterpret_cast<const T*>(Bufs().a);
  T* d = reinterpret_cast<T*>(Bufs().b);
  // Widening to 64 bits happens before the product, and the rate is in bytes so that it compares
  // with the memcpy twin.
  Run(state, n * int64_t{sizeof(T)}, [&] { Copy(s, d, n); });
}
// Size is the element size in bytes and must match sizeof(T) of the library benchmark it is paired
// with; the product is formed once, outside the timed loop.
template <size_t Size>
void BM_CopyT_memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * Size;
  Run(state, bytes, [&] { std::memcpy(Bufs().b, Bufs().a, bytes); });
}
// These wrappers give each instance a name of its own for registration and for the report.
void BM_Copy8u_quillon(benchmark::State& state) { BM_CopyT_quillon<uint8_t, tulsCopy_8u>(state); }
void BM_Copy8u_memcpy(benchmark::State& state) { BM_CopyT_memcpy<1>(state); }
void BM_Copy32f_quillon(benchmark::State& state) { BM_CopyT_quillon<float, tulsCopy_32f>(state); }
void BM_Copy32f_memcpy(benchmark::State& state) { BM_CopyT_memcpy<4>(state); }
void BM_Copy64f_quillon(benchmark::State& state) { BM_CopyT_quillon<double, tulsCopy_64f>(state); }
void BM_Copy64f_memcpy(benchmark::State& state) { BM_CopyT_memcpy<8>(state); }

// A shift by 3 elements within one buffer: Up moves to the higher address (the copy runs backward), Down to the
// lower one (forward).
constexpr int kShift = 3;
// With a shift of 3 floats, p is 64-byte aligned and p + 3 is 12 bytes further, so source and
// destination are never both aligned to a vector. The ranges are apart for n = 1, touch at n = 3
// and overlap from n = 16 on.
void BM_Move32fUp_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* p = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * int64_t{4}, [&] { tulsMove_32f(p, p + kShift, n); });
}
void BM_Move32fUp_memmove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  float* p = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * 4, [&] { std::memmove(p + kShift, p, n * 4); });
}
// Source and destination change places against the Up form: reading starts at p + 3 and writing at
// p.
void BM_Move32fDown_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* p = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * int64_t{4}, [&] { tulsMove_32f(p + kShift, p, n); });
}
void BM_Move32fDown_memmove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  float* p = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * 4, [&] { std::memmove(p, p + kShift, n * 4); });
}

void BM_Fill32f_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* d = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * int64_t{4}, [&] { tulsSet_32f(1.5f, d, n); });
}
// The peer takes value, destination and count in the order of tulsSet_32f, so both fill the same
// floats with 1.5.
void BM_Fill32f_avx2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* d = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * int64_t{4}, [&] { quillon::peers::FillLoop_32f(1.5f, d, n); });
}
// Unlike BM_Zero32f_quillon, the argument here is already a count of floats and is not divided by
// 4.
void BM_Zero32fN_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* d = reinterpret_cast<float*>(Bufs().b);
  Run(state, n * int64_t{4}, [&] { tulsZero_32f(d, n); });
}
// A float with all bytes zero is 0.0f, so memset leaves the same contents as tulsZero_32f.
void BM_Zero32fN_memset(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * 4;
  Run(state, bytes, [&] { std::memset(Bufs().b, 0, bytes); });
}

// Each library benchmark is registered next to its peer with the same argument list, so their rows
// stand together in the report. A new pair needs the same Apply function on both sides.
BENCHMARK(BM_Copy8u_quillon)->Apply(Elements);
BENCHMARK(BM_Copy8u_memcpy)->Apply(Elements);
BENCHMARK(BM_Copy32f_quillon)->Apply(Elements);
BENCHMARK(BM_Copy32f_memcpy)->Apply(Elements);
BENCHMARK(BM_Copy64f_quillon)->Apply(Elements);
BENCHMARK(BM_Copy64f_memcpy)->Apply(Elements);
BENCHMARK(BM_Move32fUp_quillon)->Apply(Elements);
BENCHMARK(BM_Move32fUp_memmove)->Apply(Elements);
BENCHMARK(BM_Move32fDown_quillon)->Apply(Elements);
BENCHMARK(BM_Move32fDown_memmove)->Apply(Elements);
BENCHMARK(BM_Fill32f_quillon)->Apply(Elements);
BENCHMARK(BM_Fill32f_avx2)->Apply(Elements);
BENCHMARK(BM_Zero32fN_quillon)->Apply(Elements);
BENCHMARK(BM_Zero32fN_memset)->Apply(Elements);

// ---- byte-order reversal (bytes counted once: the source size) ----
void BM_Swap16_quillon(benchmark::State& state) {
  // n is the size in bytes and n / 2 the number of 16-bit values; every size in Sizes divides
  // evenly by 2, 4 and 8, so no bytes are left over in the 16, 32 and 64-bit forms.
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    tulsSwapBytes_16u(reinterpret_cast<const uint16_t*>(Bufs().a), reinterpret_cast<uint16_t*>(Bufs().b), n / 2);
  });
}
void BM_Swap16_loop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    quillon::peers::SwapLoop_16u(reinterpret_cast<const uint16_t*>(Bufs().a), reinterpret_cast<uint16_t*>(Bufs().b),
                                 n / 2);
  });
}
// Reads a and writes b, so the source keeps its contents and each pass does the same work.
void BM_Swap32_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    tulsSwapBytes_32u(reinterpret_cast<const uint32_t*>(Bufs().a), reinterpret_cast<uint32_t*>(Bufs().b), n / 4);
  });
}
void BM_Swap32_loop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    quillon::peers::SwapLoop_32u(reinterpret_cast<const uint32_t*>(Bufs().a), reinterpret_cast<uint32_t*>(Bufs().b),
                                 n / 4);
  });
}
void BM_Swap64_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    tulsSwapBytes_64u(reinterpret_cast<const uint64_t*>(Bufs().a), reinterpret_cast<uint64_t*>(Bufs().b), n / 8);
  });
}
void BM_Swap64_loop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, n, [&] {
    quillon::peers::SwapLoop_64u(reinterpret_cast<const uint64_t*>(Bufs().a), reinterpret_cast<uint64_t*>(Bufs().b),
                                 n / 8);
  });
}
void BM_Swap24_quillon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // No size in Sizes is a multiple of 3, so the byte count is rounded down to whole elements: 64
  // bytes give 21 elements and 63 bytes. The data is passed as plain bytes because there is no
  // built-in 3-byte integer type.
  Run(state, n / 3 * 3, [&] { tulsSwapBytes_24u(Bufs().a, Bufs().b, n / 3); });
}
void BM_Swap24_loop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Uses the same rounding as the library form, so both rates rest on the same number of bytes.
  Run(state, n / 3 * 3, [&] { quillon::peers::SwapLoop_24u(Bufs().a, Bufs().b, n / 3); });
}

// From here on the arguments are the byte sizes of Sizes, not the element counts used by the typed
// set above.
BENCHMARK(BM_Copy_quillon)->Apply(Sizes);
BENCHMARK(BM_Copy_memcpy)->Apply(Sizes);
BENCHMARK(BM_MoveDown_quillon)->Apply(Sizes);
BENCHMARK(BM_MoveDown_memmove)->Apply(Sizes);
BENCHMARK(BM_MoveUp_quillon)->Apply(Sizes);
BENCHMARK(BM_MoveUp_memmove)->Apply(Sizes);
BENCHMARK(BM_Set_quillon)->Apply(Sizes);
BENCHMARK(BM_Set32f_quillon)->Apply(Sizes);
BENCHMARK(BM_Set_memset)->Apply(Sizes);
BENCHMARK(BM_Zero_quillon)->Apply(Sizes);
BENCHMARK(BM_Zero32f_quillon)->Apply(Sizes);
BENCHMARK(BM_Zero_memset)->Apply(Sizes);
BENCHMARK(BM_Swap16_quillon)->Apply(Sizes);
BENCHMARK(BM_Swap16_loop)->Apply(Sizes);
BENCHMARK(BM_Swap32_quillon)->Apply(Sizes);
BENCHMARK(BM_Swap32_loop)->Apply(Sizes);
BENCHMARK(BM_Swap64_quillon)->Apply(Sizes);
BENCHMARK(BM_Swap64_loop)->Apply(Sizes);
BENCHMARK(BM_Swap24_quillon)->Apply(Sizes);
BENCHMARK(BM_Swap24_loop)->Apply(Sizes);

}  // namespace
