// Element-wise add and subtract against VOLK and plain loops compiled for this processor, at 256, 4 Ki, 64 Ki
// and 1 Mi elements. The library runs at the level the machine gets; all arrays are 64-byte aligned.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "peers/addsub_peers.h"
#include "quillon/waveprim.h"
#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// Three arrays of n elements of `bytes` each, filled with small values.
class Arrays {
 public:
  // Arrays 0 and 1 are the sources and get a pattern; array 2 is the destination and keeps the
  // zeros of the memset, which also touches its pages before timing starts.
  Arrays(int n, int bytes) {
    for (auto*& p : p_) {
      // Rounds up to whole floats and adds 16 floats for the 64 bytes that the memset clears past
      // the data. For 256 one-byte elements that is 64 + 16 = 80 floats, or 320 bytes, equal to
      // 256 + 64.
      p = tulsMalloc_32f((n * bytes + 3) / 4 + 16);
      std::memset(p, 0, static_cast<size_t>(n) * bytes + 64);
    }
    auto* a = reinterpret_cast<unsigned char*>(p_[0]);
    auto* b = reinterpret_cast<unsigned char*>(p_[1]);
    // The two sources differ: the first starts 1, 8, 15 and the second 5, 18, 31. With every byte
    // at most 0x3F, floats are finite and below 1, two 8-bit values sum to at most 126 and two
    // 16-bit values to at most 32382, so the integer sums fit their types before scaling.
    for (size_t i = 0; i < static_cast<size_t>(n) * bytes; ++i) {
      a[i] = static_cast<unsigned char>(i * 7 + 1) & 0x3F;
      b[i] = static_cast<unsigned char>(i * 13 + 5) & 0x3F;
    }
  }
  ~Arrays() {
    for (auto* p : p_) tulsFree(p);
  }
  // Reinterprets the float storage as the element type of the kernel. T must be no wider than the
  // `bytes` given to the constructor, or n elements would run past the block.
  template <class T>
  T* get(int k) {
    return reinterpret_cast<T*>(p_[k]);
  }

 private:
  float* p_[3];
};

// arrays is the number of arrays a pass reads or writes and enters only the byte rate. With 3
// arrays of 256 floats a pass counts 256 * 4 * 3 = 3072 bytes.
template <class F>
void Loop(benchmark::State& state, int bytes, int arrays, F f) {
  const int n = static_cast<int>(state.range(0));
  Arrays m(n, bytes);
  for (auto _ : state) {
    f(m, n);
    // Keeps the compiler from treating the repeated writes to the destination as dead stores.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * int64_t{n} * bytes * arrays);
}

// Starts with an arrow because it continues the expression that BENCHMARK(...) opens; each Arg
// becomes state.range(0).
#define SIZES ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)

// 32f add
void BM_Add_32f_Quillon(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) { tulsAdd_32f(m.get<float>(0), m.get<float>(1), m.get<float>(2), n); });
}
void BM_Add_32f_Plain(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) { quillon::peers::Add32f(m.get<float>(0), m.get<float>(1), m.get<float>(2), n); });
}
void BM_Add_32f_PlainAvx2(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) {
    quillon::peers::Add32fAvx2(m.get<float>(0), m.get<float>(1), m.get<float>(2), n);
  });
}
BENCHMARK(BM_Add_32f_Quillon) SIZES;
BENCHMARK(BM_Add_32f_Plain) SIZES;
BENCHMARK(BM_Add_32f_PlainAvx2) SIZES;

// 32f subtract (second - first)
void BM_Sub_32f_Quillon(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) { tulsSub_32f(m.get<float>(0), m.get<float>(1), m.get<float>(2), n); });
}
void BM_Sub_32f_Plain(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) { quillon::peers::Sub32f(m.get<float>(0), m.get<float>(1), m.get<float>(2), n); });
}
BENCHMARK(BM_Sub_32f_Quillon) SIZES;
BENCHMARK(BM_Sub_32f_Plain) SIZES;

// 32fc add
void BM_Add_32fc_Quillon(benchmark::State& s) {
  Loop(s, 8, 3, [](Arrays& m, int n) {
    tulsAdd_32fc(m.get<Complex32f>(0), m.get<Complex32f>(1), m.get<Complex32f>(2), n);
  });
}
void BM_Add_32fc_Plain(benchmark::State& s) {
  // The plain loop takes the complex data as float pointers, but n still counts complex elements,
  // so the arrays hold 2n floats each.
  Loop(s, 8, 3, [](Arrays& m, int n) { quillon::peers::Add32fc(m.get<float>(0), m.get<float>(1), m.get<float>(2), n); });
}
BENCHMARK(BM_Add_32fc_Quillon) SIZES;
BENCHMARK(BM_Add_32fc_Plain) SIZES;

#ifdef QUILLON_HAVE_VOLK
void BM_Add_32f_Volk(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) {
    volk_32f_x2_add_32f(m.get<float>(2), m.get<float>(0), m.get<float>(1), static_cast<unsigned>(n));
  });
}
void BM_Sub_32f_Volk(benchmark::State& s) {
  Loop(s, 4, 3, [](Arrays& m, int n) {
    // VOLK subtracts its second input from its first, so array 1 is passed ahead of array 0 to get
    // the same second - first as tulsSub_32f.
    volk_32f_x2_subtract_32f(m.get<float>(2), m.get<float>(1), m.get<float>(0), static_cast<unsigned>(n));
  });
}
void BM_Add_32fc_Volk(benchmark::State& s) {
  Loop(s, 8, 3, [](Arrays& m, int n) {
    volk_32fc_x2_add_32fc(m.get<lv_32fc_t>(2), m.get<lv_32fc_t>(0), m.get<lv_32fc_t>(1), static_cast<unsigned>(n));
  });
}
BENCHMARK(BM_Add_32f_Volk) SIZES;
BENCHMARK(BM_Sub_32f_Volk) SIZES;
BENCHMARK(BM_Add_32fc_Volk) SIZES;
#endif

// 16s and 8u with scale factor 0 (saturation) and 1 (halving with ties to even)
void BM_Add_16s_Sfs_Quillon(benchmark::State& s) {
  // range(1) is the scale factor and range(0) the length, which Loop reads itself. The lambda
  // captures sf by value because Loop passes only the arrays and n.
  const int sf = static_cast<int>(s.range(1));
  Loop(s, 2, 3, [sf](Arrays& m, int n) {
    tulsAdd_16s_Sfs(m.get<int16_t>(0), m.get<int16_t>(1), m.get<int16_t>(2), n, sf);
  });
}
void BM_Add_16s_Sfs_Plain(benchmark::State& s) {
  const int sf = static_cast<int>(s.range(1));
  Loop(s, 2, 3, [sf](Arrays& m, int n) {
    quillon::peers::Add16sSfs(m.get<int16_t>(0), m.get<int16_t>(1), m.get<int16_t>(2), n, sf);
  });
}
void BM_Add_8u_Sfs_Quillon(benchmark::State& s) {
  const int sf = static_cast<int>(s.range(1));
  Loop(s, 1, 3, [sf](Arrays& m, int n) {
    tulsAdd_8u_Sfs(m.get<uint8_t>(0), m.get<uint8_t>(1), m.get<uint8_t>(2), n, sf);
  });
}
void BM_Add_8u_Sfs_Plain(benchmark::State& s) {
  const int sf = static_cast<int>(s.range(1));
  Loop(s, 1, 3, [sf](Arrays& m, int n) {
    quillon::peers::Add8uSfs(m.get<uint8_t>(0), m.get<uint8_t>(1), m.get<uint8_t>(2), n, sf);
  });
}
// Four lengths by two scale factors give eight runs per benchmark. At factor 1 the first 8-bit
// pair, 1 + 5 = 6, becomes 3.
#define SIZES_SF ->ArgsProduct({{256, 4096, 65536, 1 << 20}, {0, 1}})
BENCHMARK(BM_Add_16s_Sfs_Quillon) SIZES_SF;
BENCHMARK(BM_Add_16s_Sfs_Plain) SIZES_SF;
BENCHMARK(BM_Add_8u_Sfs_Quillon) SIZES_SF;
BENCHMARK(BM_Add_8u_Sfs_Plain) SIZES_SF;

}  // namespace
