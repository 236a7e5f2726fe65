// Conversions at the level the machine gets, against VOLK (its default and its AVX/AVX2 kernels) and plain loops
// (-O3 -march=native and AVX2 + FMA): Convert_32f16s_Sfs, Convert_16s32f, Convert_32f64f, Convert_64f32f and
// Convert_32f8u_Sfs at 256, 4 Ki, 64 Ki and 1 Mi elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "peers/convert_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// Sources of n floats, doubles and 16-bit integers with values in range, and a destination of n elements of up to
// 8 bytes, all 64-byte aligned.
struct Buffers {
  explicit Buffers(int n) : n(n) {
    // Each block has room for n doubles, the widest element used, whatever type it holds.
    // aligned_alloc wants a size that is a multiple of the alignment, which holds for n divisible
    // by 8: n = 256 gives 2112 = 33 * 64.
    const size_t bytes = 8 * static_cast<size_t>(n) + 64;
    src = static_cast<unsigned char*>(std::aligned_alloc(64, bytes));
    src64 = static_cast<unsigned char*>(std::aligned_alloc(64, bytes));
    src16 = static_cast<unsigned char*>(std::aligned_alloc(64, bytes));
    dst = static_cast<unsigned char*>(std::aligned_alloc(64, bytes));
    for (int i = 0; i < n; ++i) {
      // A ramp that repeats every 2000 elements, from -300 to about 439.6. Times 16 it spans -4800
      // to about 7034, inside the 16-bit range; halved it spans -150 to about 219.8, so the
      // unsigned 8-bit conversion also meets negative inputs.
      const float v = static_cast<float>(i % 2000) * 0.37f - 300.0f;
      f()[i] = v;
      // The double is widened from a float, so narrowing it back to 32f is exact and no input
      // overflows.
      reinterpret_cast<double*>(src64)[i] = v;
      // The cast keeps the low 16 bits, so the ramp wraps through both signs: i = 885 gives 32745
      // and i = 886 gives 32782, stored as -32754.
      reinterpret_cast<int16_t*>(src16)[i] = static_cast<int16_t>(i * 37);
    }
    // Touches the destination so that its first page accesses fall outside the timed loop.
    std::memset(dst, 0, bytes);
  }
  ~Buffers() {
    std::free(src);
    std::free(src64);
    std::free(src16);
    std::free(dst);
  }
  // Used by the constructor to fill src and by F32 to read it.
  float* f() { return reinterpret_cast<float*>(src); }
  int n;
  unsigned char *src, *src64, *src16, *dst;
};

// bytes is the source size plus the destination size of one element: 4 + 2 = 6 for 32f to 16s, 4 +
// 8 = 12 for 32f to 64f, 4 + 1 = 5 for 32f to 8u.
template <class F>
void Run(benchmark::State& st, int bytes, F&& f) {
  Buffers b(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    f(b);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * b.n);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.n * bytes);
}
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {256, 4096, 65536, 1 << 20}) b->Arg(n);
}

// The parameter of the lambda must be called b, because the shorthand macros below expand to
// expressions on b.
#define QUILLON_BENCH(Name, bytes, body)                                            \
  void BM_##Name(benchmark::State& st) { Run(st, bytes, [](Buffers& b) { body; }); } \
  BENCHMARK(BM_##Name)->Apply(Sizes);

using namespace quillon::peers;
// These shorthands work only where a Buffers named b is in scope, as in a QUILLON_BENCH body. F32,
// S16 and D64 are the three sources, each in its own block.
#define F32 (b.f())
#define S16 reinterpret_cast<int16_t*>(b.src16)
#define D64 reinterpret_cast<double*>(b.src64)
// The four output shorthands view the one dst block as different types. A benchmark uses one of
// them and its results are not read back, so what an earlier pass left there does not matter.
#define O16 reinterpret_cast<int16_t*>(b.dst)
#define O8 reinterpret_cast<uint8_t*>(b.dst)
#define OF reinterpret_cast<float*>(b.dst)
#define OD reinterpret_cast<double*>(b.dst)

// ---- 32f -> 16s, scaled by 16, to nearest ----
QUILLON_BENCH(Convert_32f16s_Sfs_Quillon, 6, tulsConvert_32f16s_Sfs(F32, O16, b.n, RoundNearestEven, -4))
QUILLON_BENCH(Convert_32f16s_Sfs_Loop, 6, Float16s(F32, O16, 16.0f, b.n))
QUILLON_BENCH(Convert_32f16s_Sfs_LoopAvx2, 6, Float16sAvx2(F32, O16, 16.0f, b.n))
// ---- 16s -> 32f ----
QUILLON_BENCH(Convert_16s32f_Quillon, 6, tulsConvert_16s32f(S16, OF, b.n))
QUILLON_BENCH(Convert_16s32f_Loop, 6, Short32f(S16, OF, b.n))
QUILLON_BENCH(Convert_16s32f_LoopAvx2, 6, Short32fAvx2(S16, OF, b.n))
// ---- 32f -> 64f ----
QUILLON_BENCH(Convert_32f64f_Quillon, 12, tulsConvert_32f64f(F32, OD, b.n))
QUILLON_BENCH(Convert_32f64f_Loop, 12, Float64f(F32, OD, b.n))
QUILLON_BENCH(Convert_32f64f_LoopAvx2, 12, Float64fAvx2(F32, OD, b.n))
// ---- 64f -> 32f ----
QUILLON_BENCH(Convert_64f32f_Quillon, 12, tulsConvert_64f32f(D64, OF, b.n))
QUILLON_BENCH(Convert_64f32f_Loop, 12, Double32f(D64, OF, b.n))
QUILLON_BENCH(Convert_64f32f_LoopAvx2, 12, Double32fAvx2(D64, OF, b.n))
// ---- 32f -> 8u, scaled by 1/2, to nearest ----
QUILLON_BENCH(Convert_32f8u_Sfs_Quillon, 5, tulsConvert_32f8u_Sfs(F32, O8, b.n, RoundNearestEven, 1))
QUILLON_BENCH(Convert_32f8u_Sfs_Loop, 5, Float8u(F32, O8, 0.5f, b.n))
QUILLON_BENCH(Convert_32f8u_Sfs_LoopAvx2, 5, Float8uAvx2(F32, O8, 0.5f, b.n))

#ifdef QUILLON_HAVE_VOLK
#define N static_cast<unsigned>(b.n)
QUILLON_BENCH(Convert_32f16s_Sfs_Volk, 6, volk_32f_s32f_convert_16i(O16, F32, 16.0f, N))
QUILLON_BENCH(Convert_32f16s_Sfs_VolkAvx2, 6, volk_32f_s32f_convert_16i_manual(O16, F32, 16.0f, N, "a_avx2"))
QUILLON_BENCH(Convert_16s32f_Volk, 6, volk_16i_s32f_convert_32f(OF, S16, 1.0f, N))
QUILLON_BENCH(Convert_16s32f_VolkAvx2, 6, volk_16i_s32f_convert_32f_manual(OF, S16, 1.0f, N, "a_avx2"))
QUILLON_BENCH(Convert_32f64f_Volk, 12, volk_32f_convert_64f(OD, F32, N))
QUILLON_BENCH(Convert_32f64f_VolkAvx, 12, volk_32f_convert_64f_manual(OD, F32, N, "a_avx"))
QUILLON_BENCH(Convert_64f32f_Volk, 12, volk_64f_convert_32f(OF, D64, N))
QUILLON_BENCH(Convert_64f32f_VolkAvx, 12, volk_64f_convert_32f_manual(OF, D64, N, "a_avx"))
QUILLON_BENCH(Convert_32f8u_Sfs_Volk, 5,
              volk_32f_s32f_convert_8i(reinterpret_cast<int8_t*>(b.dst), F32, 0.5f, N))
QUILLON_BENCH(Convert_32f8u_Sfs_VolkAvx2, 5,
              volk_32f_s32f_convert_8i_manual(reinterpret_cast<int8_t*>(b.dst), F32, 0.5f, N, "a_avx2"))
#undef N
#endif

}  // namespace
