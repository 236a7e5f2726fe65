// Reductions and sorts against VOLK (its AVX kernels through the _manual calls, and its default dispatch), plain
// loops (-O3 -march=native, and for AVX2 + FMA at most), std::sort and std::stable_sort on (value, position) pairs,
// at 256, 4 Ki, 64 Ki and 1 Mi elements, at the level the machine gets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "peers/stats_peers.h"
#include "quillon/waveprim.h"

#ifdef QUILLON_HAVE_VOLK
#include <volk/volk.h>
#endif

namespace {

// Each buffer holds 2 * n floats so that the same memory serves as n real or n complex elements;
// real rows read only the first half.
struct Data {
  explicit Data(int n) : n(n) {
    a = tulsMalloc_32f(2 * n);
    b = tulsMalloc_32f(2 * n);
    // The fixed seed gives all contenders equal data. Draws alternate between a and b, so element
    // i has the same value at every size.
    std::mt19937 g(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 2 * n; ++i) {
      a[i] = u(g);
      b[i] = u(g);
    }
  }
  // Data owns both buffers through raw pointers; pass it by reference, as Reduce does, because a
  // copy would free them a second time.
  ~Data() {
    tulsFree(a);
    tulsFree(b);
  }
  // Number of elements handed to the kernels, half the number of floats in each buffer.
  int n;
  float *a, *b;
};

// Shared by the reductions and the sorts, so every row in this file runs at the same four lengths.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {256, 4096, 65536, 1 << 20}) b->Arg(n);
}

// Allocation and filling happen before the loop, so only `fn` is timed. A reduction's result is
// its return value, and DoNotOptimize on it keeps the work from being removed.
template <class Fn>
void Reduce(benchmark::State& state, Fn fn) {
  Data d(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fn(d));
  // An item is one element of the row's own type: a complex value counts once although it is two
  // floats.
  state.SetItemsProcessed(state.iterations() * d.n);
}

// `expr` is a braced block that becomes the lambda's body. Braces don't shield commas from the
// preprocessor, so a block must declare its variables one by one: `float lo; float hi;` works,
// `float lo, hi;` would split the argument. The macro ends in a semicolon, so its uses need none.
#define QUILLON_BENCH(name, expr) \
  void BM_##name(benchmark::State& s) { Reduce(s, [](Data& d) expr); } \
  BENCHMARK(BM_##name)->Apply(Sizes);

using namespace quillon::peers;

// Kernels that write through pointers get a local variable, and the block returns it to Reduce.
// Complex rows return just the real part, and rows with two results return their sum, so that one
// value stands for the whole call.
QUILLON_BENCH(Sum32f_Quillon, { float r; tulsSum_32f(d.a, d.n, &r, ComputeHintDefault); return r; })
QUILLON_BENCH(Sum32f_QuillonFast, { float r; tulsSum_32f(d.a, d.n, &r, ComputeHintFast); return r; })
QUILLON_BENCH(Sum32f_Loop, { return Sum32f(d.a, d.n); })
QUILLON_BENCH(Sum32f_LoopAvx2, { return Sum32fAvx2(d.a, d.n); })
QUILLON_BENCH(Dot32f_Quillon, { float r; tulsDotProd_32f(d.a, d.b, d.n, &r); return r; })
QUILLON_BENCH(Dot32f_Loop, { return Dot32f(d.a, d.b, d.n); })
QUILLON_BENCH(Dot32f_LoopAvx2, { return Dot32fAvx2(d.a, d.b, d.n); })
QUILLON_BENCH(Dot32fc_Quillon, {
  Complex32f r;
  tulsDotProd_32fc(reinterpret_cast<Complex32f*>(d.a), reinterpret_cast<Complex32f*>(d.b), d.n, &r);
  return r.re;
})
QUILLON_BENCH(Dot32fc_Loop, { float r[2]; Dot32fc(d.a, d.b, d.n, r); return r[0]; })
QUILLON_BENCH(Dot32fc_LoopAvx2, { float r[2]; Dot32fcAvx2(d.a, d.b, d.n, r); return r[0]; })
QUILLON_BENCH(Dot32f32fc_Quillon, {
  Complex32f r;
  tulsDotProd_32f32fc(d.a, reinterpret_cast<Complex32f*>(d.b), d.n, &r);
  return r.re;
})
QUILLON_BENCH(Dot32f64f_Quillon, { double r; tulsDotProd_32f64f(d.a, d.b, d.n, &r); return r; })
QUILLON_BENCH(Dot32fc64fc_Quillon, {
  Complex64f r;
  tulsDotProd_32fc64fc(reinterpret_cast<Complex32f*>(d.a), reinterpret_cast<Complex32f*>(d.b), d.n, &r);
  return r.re;
})
QUILLON_BENCH(Dot32f32fc64fc_Quillon, {
  Complex64f r;
  tulsDotProd_32f32fc64fc(d.a, reinterpret_cast<Complex32f*>(d.b), d.n, &r);
  return r.re;
})
QUILLON_BENCH(Dot32s_Sfs_Quillon, {
  int32_t r;
  tulsDotProd_32s_Sfs(reinterpret_cast<int32_t*>(d.a), reinterpret_cast<int32_t*>(d.b), d.n, &r, 40);
  return r;
})
QUILLON_BENCH(Dot32sc_Sfs_Quillon, {
  Complex32s r;
  tulsDotProd_32sc_Sfs(reinterpret_cast<Complex32s*>(d.a), reinterpret_cast<Complex32s*>(d.b), d.n, &r, 40);
  return r.re;
})
QUILLON_BENCH(Min32f_Quillon, { float v; tulsMin_32f(d.a, d.n, &v); return v; })
QUILLON_BENCH(Max32f_Quillon, { float v; tulsMax_32f(d.a, d.n, &v); return v; })
QUILLON_BENCH(MinIndx32f_Quillon, { float v; int i; tulsMinIndx_32f(d.a, d.n, &v, &i); return i; })
QUILLON_BENCH(MinMax32f_Quillon, { float lo; float hi; tulsMinMax_32f(d.a, d.n, &lo, &hi); return lo + hi; })
QUILLON_BENCH(MinMaxIndx32f_Quillon, {
  float lo;
  float hi;
  int il;
  int ih;
  tulsMinMaxIndx_32f(d.a, d.n, &lo, &il, &hi, &ih);
  return il + ih;
})
QUILLON_BENCH(MaxIndx32f_Quillon, { float v; int i; tulsMaxIndx_32f(d.a, d.n, &v, &i); return i; })
QUILLON_BENCH(MaxIndx32f_Loop, { float v; return MaxIndx32f(d.a, d.n, &v); })
QUILLON_BENCH(MaxIndx32f_LoopAvx2, { float v; return MaxIndx32fAvx2(d.a, d.n, &v); })
QUILLON_BENCH(NormL2_32f_Quillon, { float r; tulsNorm_L2_32f(d.a, d.n, &r); return r; })
QUILLON_BENCH(NormL2_32f_Loop, { return NormL2_32f(d.a, d.n); })
QUILLON_BENCH(NormL2_32f_LoopAvx2, { return NormL2_32fAvx2(d.a, d.n); })
QUILLON_BENCH(StdDev32f_Quillon, { float r; tulsStdDev_32f(d.a, d.n, &r, ComputeHintDefault); return r; })
QUILLON_BENCH(StdDev32f_QuillonFast, { float r; tulsStdDev_32f(d.a, d.n, &r, ComputeHintFast); return r; })
QUILLON_BENCH(StdDev32f_Loop, { return StdDev32f(d.a, d.n); })
QUILLON_BENCH(StdDev32f_LoopAvx2, { return StdDev32fAvx2(d.a, d.n); })

#ifdef QUILLON_HAVE_VOLK
QUILLON_BENCH(Sum32f_Volk, { float r; volk_32f_accumulator_s32f(&r, d.a, d.n); return r; })
QUILLON_BENCH(Sum32f_VolkAvx, { float r; volk_32f_accumulator_s32f_manual(&r, d.a, d.n, "a_avx"); return r; })
QUILLON_BENCH(Dot32f_Volk, { float r; volk_32f_x2_dot_prod_32f(&r, d.a, d.b, d.n); return r; })
QUILLON_BENCH(Dot32f_VolkAvx2, { float r; volk_32f_x2_dot_prod_32f_manual(&r, d.a, d.b, d.n, "a_avx2_fma"); return r; })
QUILLON_BENCH(Dot32fc_Volk, {
  lv_32fc_t r;
  volk_32fc_x2_dot_prod_32fc(&r, reinterpret_cast<lv_32fc_t*>(d.a), reinterpret_cast<lv_32fc_t*>(d.b), d.n);
  return lv_creal(r);
})
QUILLON_BENCH(Dot32fc_VolkAvx, {
  lv_32fc_t r;
  volk_32fc_x2_dot_prod_32fc_manual(&r, reinterpret_cast<lv_32fc_t*>(d.a), reinterpret_cast<lv_32fc_t*>(d.b), d.n,
                                    "a_avx_fma");
  return lv_creal(r);
})
QUILLON_BENCH(MaxIndx32f_Volk, { uint32_t i; volk_32f_index_max_32u(&i, d.a, d.n); return i; })
QUILLON_BENCH(MaxIndx32f_VolkAvx, { uint32_t i; volk_32f_index_max_32u_manual(&i, d.a, d.n, "a_avx"); return i; })
QUILLON_BENCH(StdDev32f_Volk, { float r; volk_32f_s32f_stddev_32f(&r, d.a, 0.0f, d.n); return r; })
QUILLON_BENCH(StdDev32f_VolkAvx, { float r; volk_32f_s32f_stddev_32f_manual(&r, d.a, 0.0f, d.n, "a_avx"); return r; })
#endif

// ---- sorts: a fresh copy of the same random input every iteration (the copy is timed for every contender) ----
template <class T, class Fn>
void SortBench(benchmark::State& state, Fn fn) {
  // src keeps the unsorted input for the whole run; work is the array each iteration sorts.
  const int n = static_cast<int>(state.range(0));
  std::vector<T> src(n), work(n);
  // A new generator with a fixed seed in each run gives every contender the same input for a given
  // type and length.
  std::mt19937 g(2);
  for (auto& x : src) {
    // Floats are spread over -1e6 to 1e6 without NaNs, so `<` orders them consistently, as
    // std::sort requires. Integers take all 32 random bits, so negative values occur as well.
    if constexpr (std::is_same_v<T, float>) x = std::uniform_real_distribution<float>(-1e6f, 1e6f)(g);
    else x = static_cast<T>(g());
  }
  for (auto _ : state) {
    // Restores the random order; without it every iteration after the first would sort data that
    // is already sorted.
    std::memcpy(work.data(), src.data(), n * sizeof(T));
    fn(work.data(), n);
    // Makes the sorted array count as used, so a sort inlined from the standard library can't be
    // discarded.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SortAscend32f_Quillon(benchmark::State& s) {
  SortBench<float>(s, [](float* v, int n) { tulsSortAscend_32f_I(v, n); });
}
void BM_SortAscend32f_StdSort(benchmark::State& s) {
  SortBench<float>(s, [](float* v, int n) { std::sort(v, v + n); });
}
void BM_SortAscend32s_Quillon(benchmark::State& s) {
  SortBench<int32_t>(s, [](int32_t* v, int n) { tulsSortAscend_32s_I(v, n); });
}
void BM_SortAscend32s_StdSort(benchmark::State& s) {
  SortBench<int32_t>(s, [](int32_t* v, int n) { std::sort(v, v + n); });
}
void BM_SortIndexAscend32f_Quillon(benchmark::State& s) {
  // Allocated once, outside the timed loop. Its length comes from the same range(0) that SortBench
  // reads as n, so the lambda always has room for n positions.
  std::vector<int32_t> idx(s.range(0));
  SortBench<float>(s, [&idx](float* v, int n) { tulsSortIndexAscend_32f_I(v, idx.data(), n); });
}
// The usual way to get positions: sort (value, position) pairs, stably or not, and split them again.
template <bool kStable>
void PairSort(benchmark::State& s) {
  // Both vectors are reused by all iterations, so their allocation isn't timed, while filling and
  // splitting the pairs is.
  std::vector<std::pair<float, int32_t>> pairs(s.range(0));
  std::vector<int32_t> idx(s.range(0));
  SortBench<float>(s, [&](float* v, int n) {
    for (int i = 0; i < n; ++i) pairs[i] = {v[i], i};
    // Compares values only, so ties are left to the algorithm. For 2, 1, 2 the stable sort gives
    // positions 1, 0, 2; std::sort may also give 1, 2, 0.
    auto byValue = [](const auto& x, const auto& y) { return x.first < y.first; };
    // The choice is made at compile time, so the timed code has no branch on kStable.
    if constexpr (kStable) std::stable_sort(pairs.begin(), pairs.end(), byValue);
    else std::sort(pairs.begin(), pairs.end(), byValue);
    // Writes the sorted values back over the input and puts the original position of each in idx,
    // in matching order.
    for (int i = 0; i < n; ++i) {
      v[i] = pairs[i].first;
      idx[i] = pairs[i].second;
    }
  });
}
// Named wrappers around the two instantiations, so that the rows get plain names when registered.
void BM_SortIndexAscend32f_StableSortPairs(benchmark::State& s) { PairSort<true>(s); }
void BM_SortIndexAscend32f_StdSortPairs(benchmark::State& s) { PairSort<false>(s); }
// Rows for the same task are registered next to each other, the library's first.
BENCHMARK(BM_SortAscend32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_SortAscend32f_StdSort)->Apply(Sizes);
BENCHMARK(BM_SortAscend32s_Quillon)->Apply(Sizes);
BENCHMARK(BM_SortAscend32s_StdSort)->Apply(Sizes);
BENCHMARK(BM_SortIndexAscend32f_Quillon)->Apply(Sizes);
BENCHMARK(BM_SortIndexAscend32f_StableSortPairs)->Apply(Sizes);
BENCHMARK(BM_SortIndexAscend32f_StdSortPairs)->Apply(Sizes);

}  // namespace
