// What a dispatched call costs over a direct call of the same level's entry: the version query, and Copy_32f of 16
// floats through the exported function, through the l9 entry directly and through memcpy (the Paired rows time
// two of them in turn in one run, bench/paired.h; counter ratio: the first over the second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/dispatch.h"
#include "paired.h"
#include "quillon/waveprim.h"

namespace quillon::mx {
const VersionRecord* tulsGetLibVersion(void);
}
namespace quillon::l9 {
const VersionRecord* tulsGetLibVersion(void);
StatusCode tulsCopy_32f(const float* pSrc, float* pDst, int len);
}


namespace {

void BM_DirectEntry(benchmark::State& state) {
  const bool l9 = quillon::frame::CurrentLevel() == 6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(l9 ? quillon::l9::tulsGetLibVersion() : quillon::mx::tulsGetLibVersion());
  }
}
BENCHMARK(BM_DirectEntry);

void BM_Dispatcher(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tulsGetLibVersion());
}
BENCHMARK(BM_Dispatcher);

void BM_IndexForm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tulsGetLibVersion_Idx());
}
BENCHMARK(BM_IndexForm);

// Copy_32f of 16 floats between two 64-byte aligned arrays; the length passes through a volatile so that no call
// is specialised to it.
struct Copy16 {
  alignas(64) float a[16];
  alignas(64) float b[16];
  volatile int len = 16;
  Copy16() {
    for (int i = 0; i < 16; ++i) a[i] = static_cast<float>(i);
  }
  void Export() { tulsCopy_32f(a, b, len); }
  void Entry() { quillon::l9::tulsCopy_32f(a, b, len); }  // direct: no level test in the timed loop
  void Memcpy() { std::memcpy(b, a, sizeof(float) * static_cast<size_t>(len)); }
};

void BM_Copy16_Export(benchmark::State& state) {
  Copy16 c;
  for (auto _ : state) {
    c.Export();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy16_Export);

// The l9 entry (on a machine that gets l9 only).
bool NoL9(benchmark::State& state) {
  if (quillon::frame::CurrentLevel() == 6) return false;
  state.SkipWithError("the machine does not get l9");
  return true;
}

void BM_Copy16_L9Entry(benchmark::State& state) {
  if (NoL9(state)) return;
  Copy16 c;
  for (auto _ : state) {
    c.Entry();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy16_L9Entry);

void BM_Copy16_Memcpy(benchmark::State& state) {
  Copy16 c;
  for (auto _ : state) {
    c.Memcpy();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy16_Memcpy);

void Paired_Copy16_ExportVsL9Entry(benchmark::State& state) {
  if (NoL9(state)) return;
  Copy16 c;
  quillon::bench::TimePaired(state, 2000, "entry", [&] { c.Export(); }, [&] { c.Entry(); });
}
BENCHMARK(Paired_Copy16_ExportVsL9Entry);

void Paired_Copy16_ExportVsMemcpy(benchmark::State& state) {
  Copy16 c;
  quillon::bench::TimePaired(state, 2000, "memcpy", [&] { c.Export(); }, [&] { c.Memcpy(); });
}
BENCHMARK(Paired_Copy16_ExportVsMemcpy);

}  // namespace
