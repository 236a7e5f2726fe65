// Copy, Move, Set and Zero against memcpy, memmove, memset and an AVX2 fill loop, measured for a loaded machine:
// each trial times a loop of calls of ours, then the same loop of the peer (the order alternating from trial to
// trial), and the figure of each side is the fastest trial, per call. Run it pinned to one core:
//   taskset -c 3 build/bench/bench_copy_min [trials [case-prefix [elements [level [dst-offset [src-offset]]]]]]
// Prints one line per case: elements, ours ns, peer ns, ratio. The level is the one this machine gets, or the one
// given (0 to 6, mx to l9; only a level the processor supports; -1 for the machine's). Elements 0 means every count.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/dispatch.h"
#include "peers/copy_peers.h"
#include "quillon/waveprim.h"

namespace {

constexpr size_t kMaxBytes = (size_t{1} << 20) * 8 + 8192;

uint8_t* gA;
uint8_t* gB;

inline void Barrier() { asm volatile("" : : : "memory"); }

// Nanoseconds per call of the fastest of `trials` timed loops, for ours and the peer.
const char* gOnly = nullptr;  // when set, only the cases whose name starts with it
long gCount = 0;              // when set, only this element count

template <class Ours, class Peer>
void Measure(const char* name, long elems, size_t bytes, int trials, Ours ours, Peer peer) {
  if (gOnly != nullptr && std::strncmp(name, gOnly, std::strlen(gOnly)) != 0) return;
  if (gCount != 0 && elems != gCount) return;
  const int calls = static_cast<int>(std::clamp<size_t>(400000 / (bytes + 64), 8, 4000));
  double best[2] = {1e30, 1e30};
  ours(), peer();
  for (int t = 0; t < trials; ++t) {
    for (int k = 0; k < 2; ++k) {
      const int side = (t + k) & 1;
      const auto t0 = std::chrono::steady_clock::now();
      if (side == 0) {
        for (int i = 0; i < calls; ++i) ours(), Barrier();
      } else {
        for (int i = 0; i < calls; ++i) peer(), Barrier();
      }
      const auto t1 = std::chrono::steady_clock::now();
      const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
      best[side] = std::min(best[side], ns);
    }
  }
  std::printf("%-14s %8ld %10.2f %10.2f %6.3f\n", name, elems, best[0], best[1], best[0] / best[1]);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Many trials: on a shared machine a kernel with more branches than the peer's can run for a millisecond or more
  // well above its floor before it reaches it (101 trials left some cells 15-35% above their floor).
  const int trials = argc > 1 ? std::atoi(argv[1]) : 1001;
  if (argc > 2) gOnly = argv[2];
  if (argc > 3) gCount = std::atol(argv[3]);
  if (argc > 4 && std::atoi(argv[4]) >= 0) quillon::frame::SetLevelForTesting(std::atoi(argv[4]));
  gA = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes));
  gB = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes));
  for (size_t i = 0; i < kMaxBytes; ++i) gA[i] = static_cast<uint8_t>(i * 31 + 7), gB[i] = 1;
  // The two blocks start at the same offset within a page, so by default every copy runs between addresses 4 KiB
  // apart modulo the page (the case that stalls loads behind older stores to the same page offset); a sixth and a
  // seventh argument move the destination and the source of the copies that many bytes further (0 to 4096).
  uint8_t* const aBlock = gA;
  uint8_t* const bBlock = gB;
  if (argc > 5) gB += std::clamp(std::atoi(argv[5]), 0, 4096);
  if (argc > 6) gA += std::clamp(std::atoi(argv[6]), 0, 4096);
  // Sizes pass through a volatile so that the compiler cannot specialise the C library calls.
  volatile size_t sink = 0;
  const long counts[] = {1, 3, 16, 31, 64, 100, 256, 1000, 4096, 65536, 1048576};
  std::printf("%-14s %8s %10s %10s %6s\n", "case", "elems", "ours_ns", "peer_ns", "ratio");
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Copy_8u", n, n, trials, [&] { tulsCopy_8u(gA, gB, len); },
            [&] { std::memcpy(gB, gA, static_cast<size_t>(len)); });
  }
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Copy_32f", n, 4 * n, trials,
            [&] { tulsCopy_32f(reinterpret_cast<const float*>(gA), reinterpret_cast<float*>(gB), len); },
            [&] { std::memcpy(gB, gA, 4 * static_cast<size_t>(len)); });
  }
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Copy_64f", n, 8 * n, trials,
            [&] { tulsCopy_64f(reinterpret_cast<const double*>(gA), reinterpret_cast<double*>(gB), len); },
            [&] { std::memcpy(gB, gA, 8 * static_cast<size_t>(len)); });
  }
  // Copies of 257 bytes to 32 KiB, where the e9/l9 kernel picks its direction by the distance of the arrays (the
  // offsets above place them); the elements are bytes.
  for (long n : {257, 512, 800, 2048, 4096, 8192, 16384, 24576, 32767}) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("CopyMid_8u", n, n, trials, [&] { tulsCopy_8u(gA, gB, len); },
            [&] { std::memcpy(gB, gA, static_cast<size_t>(len)); });
  }
  // A shift down by 5 elements (the destination 20 bytes below the source) of long vectors.
  float* q = reinterpret_cast<float*>(gB);
  for (long n : {8192, 65536, 262143}) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Move_32f_down20", n, 4 * n, trials, [&] { tulsMove_32f(q + 5, q, len); },
            [&] { std::memmove(q, q + 5, 4 * static_cast<size_t>(len)); });
  }
  // A shift by 3 elements within one buffer: up (backward copy) and down (forward).
  float* p = reinterpret_cast<float*>(gB);
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Move_32f_up", n, 4 * n, trials, [&] { tulsMove_32f(p, p + 3, len); },
            [&] { std::memmove(p + 3, p, 4 * static_cast<size_t>(len)); });
  }
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Move_32f_down", n, 4 * n, trials, [&] { tulsMove_32f(p + 3, p, len); },
            [&] { std::memmove(p, p + 3, 4 * static_cast<size_t>(len)); });
  }
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Set_32f", n, 4 * n, trials, [&] { tulsSet_32f(1.5f, p, len); },
            [&] { quillon::peers::FillLoop_32f(1.5f, p, len); });
  }
  for (long n : counts) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Zero_32f", n, 4 * n, trials, [&] { tulsZero_32f(p, len); },
            [&] { std::memset(p, 0, 4 * static_cast<size_t>(len)); });
  }
  for (long n : {128, 200}) {
    sink = n;
    const int len = static_cast<int>(sink);
    Measure("Zero_32f", n, 4 * n, trials, [&] { tulsZero_32f(p, len); },
            [&] { std::memset(p, 0, 4 * static_cast<size_t>(len)); });
  }
  std::free(aBlock);
  std::free(bBlock);
  return 0;
}
