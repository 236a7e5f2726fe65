// What a dispatched call costs over a direct call of the same level's entry.
#include <benchmark/benchmark.h>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"

namespace quillon::mx {
const VersionRecord* tulsGetLibVersion(void);
}
namespace quillon::l9 {
const VersionRecord* tulsGetLibVersion(void);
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

}  // namespace
