// Adding and subtracting a constant against VOLK and plain loops compiled for this processor, at 256, 4 Ki,
// 64 Ki and 1 Mi elements. The library runs at the level the machine gets; all arrays are 64-byte aligned.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "peers/addc_peers.h"
#include "quillon/waveprim.h"
#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// A source and a destination of n elements of `bytes` each; the source holds small varied values.
class Arrays {
 public:
  // Runs before the timed loop, so allocation and the first touch of both arrays stay out of the
  // measured time.
  Arrays(int n, int bytes) {
    for (auto*& p : p_) {
      // The byte count is rounded up to whole floats and 16 more floats are added, which are the
      // 64 extra bytes the memset below clears. With n = 256 and bytes = 2 this gives 128 + 16 =
      // 144 floats, or 576 bytes, and the memset covers 512 + 64 = 576.
      p = tulsMalloc_32f((n * bytes + 3) / 4 + 16);
      std::memset(p, 0, static_cast<size_t>(n) * bytes + 64);
    }
    auto* a = reinterpret_cast<unsigned char*>(p_[0]);
    // Each byte is at most 0x3F, so a float read from this pattern is finite, non-negative and
    // below 1, and a 16-bit value is at most 0x3F3F = 16191. Wider masks could let NaNs or
    // infinities into the float runs.
    for (size_t i = 0; i < static_cast<size_t>(n) * bytes; ++i) a[i] = static_cast<unsigned char>(i * 7 + 1) & 0x3F;
  }
  ~Arrays() {
    for (auto* p : p_) tulsFree(p);
  }
  // Typed view of the same storage: index 0 is the source, index 1 the destination. The index is
  // not checked.
  template <class T>
  T* get(int k) {
    return reinterpret_cast<T*>(p_[k]);
  }

 private:
  float* p_[2];
};

// f is called as f(m, n) and gets the arrays by reference, so the destructor of m stays the one
// place that frees them.
template <class F>
void Loop(benchmark::State& state, int bytes, F f) {
  const int n = static_cast<int>(state.range(0));
  Arrays m(n, bytes);
  for (auto _ : state) {
    f(m, n);
    // Makes the compiler assume that memory is read here, so the stores of a pass cannot be
    // dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The factor 2 counts one array read and one written: 256 floats make 256 * 4 * 2 = 2048 bytes
  // per pass.
  state.SetBytesProcessed(state.iterations() * int64_t{n} * bytes * 2);
}

#define SIZES ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)

void BM_AddC_32f_Quillon(benchmark::State& s) {
  Loop(s, 4, [](Arrays& m, int n) { tulsAddC_32f(m.get<float>(0), 1.25f, m.get<float>(1), n); });
}
void BM_AddC_32f_Plain(benchmark::State& s) {
  Loop(s, 4, [](Arrays& m, int n) { quillon::peers::AddC32f(m.get<float>(0), 1.25f, m.get<float>(1), n); });
}
void BM_AddC_32f_PlainAvx2(benchmark::State& s) {
  Loop(s, 4, [](Arrays& m, int n) { quillon::peers::AddC32fAvx2(m.get<float>(0), 1.25f, m.get<float>(1), n); });
}
BENCHMARK(BM_AddC_32f_Quillon) SIZES;
BENCHMARK(BM_AddC_32f_Plain) SIZES;
BENCHMARK(BM_AddC_32f_PlainAvx2) SIZES;
#ifdef QUILLON_HAVE_VOLK
void BM_AddC_32f_Volk(benchmark::State& s) {
  Loop(s, 4, [](Arrays& m, int n) {
    // VOLK takes the destination first and an unsigned count, hence the swapped indices.
    volk_32f_s32f_add_32f(m.get<float>(1), m.get<float>(0), 1.25f, static_cast<unsigned>(n));
  });
}
BENCHMARK(BM_AddC_32f_Volk) SIZES;
#endif

// The 16-bit scaled forms at scale factor 0 (saturation only) and 2 (rounding, ties to even).
#define SFS_PAIR(Name, Quillon, Peer)                                                                   \
  void BM_##Name##_Quillon(benchmark::State& s) {                                                       \
    const int sf = static_cast<int>(s.range(1));                                                        \
    Loop(s, 2, [sf](Arrays& m, int n) { Quillon(m.get<int16_t>(0), 1000, m.get<int16_t>(1), n, sf); }); \
  }                                                                                                     \
  void BM_##Name##_Plain(benchmark::State& s) {                                                         \
    const int sf = static_cast<int>(s.range(1));                                                        \
    Loop(s, 2, [sf](Arrays& m, int n) { Peer(m.get<int16_t>(0), 1000, m.get<int16_t>(1), n, sf); });    \
  }                                                                                                     \
  BENCHMARK(BM_##Name##_Quillon)->ArgsProduct({{256, 4096, 65536, 1 << 20}, {0, 2}});                   \
  BENCHMARK(BM_##Name##_Plain)->ArgsProduct({{256, 4096, 65536, 1 << 20}, {0, 2}});

SFS_PAIR(AddC_16s_Sfs, tulsAddC_16s_Sfs, quillon::peers::AddC16sSfs)
SFS_PAIR(SubC_16s_Sfs, tulsSubC_16s_Sfs, quillon::peers::SubC16sSfs)
SFS_PAIR(SubCRev_16s_Sfs, tulsSubCRev_16s_Sfs, quillon::peers::SubCRev16sSfs)

}  // namespace
