// The timing loop of the paired rows: two or more codes timed in turn within one run, so that all see the same load
// and clock. Each iteration times a batch of calls of each side, one side after the other, the side that goes first
// moving on by one from one iteration to the next (with two sides: alternating). The counters give each side's
// median time per call over the batches ("ours_ns" and "<peer>_ns") and the median of the batch ratios ("ratio",
// ours over the fastest peer of the same iteration).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quillon::bench {

// Runs the state's iterations, `batch` calls of each side per iteration, and sets the counters; `peers` names the
// other sides' counters (`peers[i]` + "_ns"). Items processed are left to the caller.
template <class Ours, class... Peers>
void TimeAgainst(benchmark::State& state, int64_t batch, const std::array<const char*, sizeof...(Peers)>& peers,
                 Ours&& ours, Peers&&... other) {
  constexpr size_t K = 1 + sizeof...(Peers);
  auto sides = std::forward_as_tuple(ours, other...);
  auto time = [batch](auto& run) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t r = 0; r < batch; ++r) {
      run();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           static_cast<double>(batch);
  };
  auto timeSide = [&](size_t side, double& out) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((side == I ? (out = time(std::get<I>(sides)), 0) : 0), ...);
    }(std::make_index_sequence<K>{});
  };
  std::vector<double> t[K], ratio;
  for (auto _ : state) {
    std::array<double, K> r{};
    const size_t first = t[0].size() % K;
    for (size_t j = 0; j < K; ++j) timeSide((first + j) % K, r[(first + j) % K]);
    double best = r[1];
    for (size_t i = 1; i < K; ++i) t[i].push_back(r[i]), best = std::min(best, r[i]);
    t[0].push_back(r[0]), ratio.push_back(r[0] / best);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ours_ns"] = median(t[0]);
  for (size_t i = 1; i < K; ++i) state.counters[std::string(peers[i - 1]) + "_ns"] = median(t[i]);
  state.counters["ratio"] = median(ratio);
}

// Two sides: ours and one peer named `peer`.
template <class Ours, class Peer>
void TimePaired(benchmark::State& state, int64_t batch, const char* peer, Ours&& ours, Peer&& other) {
  TimeAgainst(state, batch, {peer}, ours, other);
}

}  // namespace quillon::bench
