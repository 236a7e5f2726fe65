// The timing loop of the paired rows: two codes timed in turn within one run, so that both see the same load and
// clock. Each iteration times a batch of calls of one side, then a batch of the other, which side goes first
// alternating from one iteration to the next. The counters give each side's median time per call over the batches
// ("ours_ns" and "<peer>_ns") and the median of the batch ratios ("ratio", ours over the peer).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::bench {

// Runs the state's iterations, `batch` calls of each side per iteration, and sets the three counters; `peer` names
// the second side's counter (`peer` + "_ns"). Items processed are left to the caller.
template <class Ours, class Peer>
void TimePaired(benchmark::State& state, int64_t batch, const char* peer, Ours&& ours, Peer&& other) {
  std::vector<double> tOurs, tPeer, ratio;
  auto time = [batch](auto& run) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t r = 0; r < batch; ++r) {
      run();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           static_cast<double>(batch);
  };
  for (auto _ : state) {
    double a, b;
    if (tOurs.size() % 2 == 0) {
      a = time(ours);
      b = time(other);
    } else {
      b = time(other);
      a = time(ours);
    }
    tOurs.push_back(a), tPeer.push_back(b), ratio.push_back(a / b);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ours_ns"] = median(tOurs);
  state.counters[std::string(peer) + "_ns"] = median(tPeer);
  state.counters["ratio"] = median(ratio);
}

}  // namespace quillon::bench
