// Old-against-new speed of the single-precision FFT engine in one process: loads two shims (shim.cpp linked against
// two builds' core archives, as compare.cpp does) and times the same transform of each in turn, batch against
// batch, the side that goes first alternating. Both sides see the same load and clock, so the median of the batch
// ratios holds still on a machine whose speed drifts between processes (where separate runs, and ratios to a peer
// whose plan is measured anew in each process, do not). Prints per row the median time per call of each side and
// the median ratio new / old. Where the data, the spec's tables and the work buffer fall within a page moves a row
// by itself, both builds alike (up to 1.5x at order 8 on an AMD EPYC) but not always by the same amount: each row
// runs at four placements and gives the geometric means over them, the lowest and the highest placement's ratio
// beside. Which of the two libraries is loaded first can also move a row (up to 20% at orders 17-19 with one build
// on both sides): run it both ways, OLD NEW and NEW OLD, and take the geometric mean of a row's ratio and the
// inverse of its swapped one (speed.sh does that).
//
//   speed <old shim.so> <new shim.so> [kind [min order [max order]]]
// kind: the engine copy as in shim.cpp (6: l9, the default; 16 + level: the double-precision engine of that
// level, 22: l9). Rows: complex and real (Perm), forward and inverse,
// out of place and in place, orders 4..22 by default, unscaled. Pin it to one core (taskset -c N).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "tools/common/loader.h"

namespace {

struct Side {
  void* (*setup)(int, int, int, int, int);
  int (*run)(void*, const float*, float*);
  void (*release)(void*);
};
Side Load(const char* path) {
  using quillon::tools::Symbol;
  void* h = quillon::tools::OpenInNewNamespace(path);
  Side s;
  s.setup = reinterpret_cast<decltype(s.setup)>(Symbol(h, "shim_fft_setup"));
  s.run = reinterpret_cast<decltype(s.run)>(Symbol(h, "shim_fft_run"));
  s.release = reinterpret_cast<decltype(s.release)>(Symbol(h, "shim_fft_release"));
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Placements within a page, in bytes: of the data (source, the destination right after it) and of the spec block
// (the work buffer half a page after it, shim.cpp). They put the tables 0, 1024, 2048 and 3072 bytes after the data.
struct Placement {
  int data, spec;
};
constexpr Placement kPlacements[] = {{0, 0}, {0, 1024}, {1024, 3072}, {3072, 2048}};

// The buffers both sides run on, pageOffset bytes after a page boundary: the source (left as it is between calls out
// of place) and the destination (the source itself in place, refilled before each batch so that every batch starts
// from the same data). One set for both: where each side had its own, the placement of the arrays alone made one
// side up to 10% slower at some orders (an old-against-old run showed it).
struct Buffers {
  std::vector<float> store;
  float* src;
  float* dst;
  Buffers(size_t floats, bool inPlace, const std::vector<float>& data, int pageOffset) : store(2 * floats + 2048) {
    src = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 4095) & ~uintptr_t{4095}) +
          pageOffset / 4;
    dst = inPlace ? src : src + floats;
    std::copy(data.begin(), data.end(), src);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD_SHIM NEW_SHIM [kind [min order [max order]]]\n", argv[0]);
    return 2;
  }
  const Side sides[2] = {Load(argv[1]), Load(argv[2])};
  const int kind = argc > 3 ? std::atoi(argv[3]) : 6;
  const bool f64 = kind >= 16;  // the double-precision engine of level kind - 16
  const int minOrder = argc > 4 ? std::atoi(argv[4]) : 4, maxOrder = argc > 5 ? std::atoi(argv[5]) : 22;
  const char* opNames[4] = {"complex", "complex_inv", "real", "real_inv"};
  const int ops[4] = {0, 1, 2, 3};
  std::printf("%-22s %5s %14s %14s %9s %9s %9s\n", "row", "order", "old ns/call", "new ns/call", "new/old", "lowest",
              "highest");
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    for (int o = 0; o < 4; ++o) {
      for (int order = minOrder; order <= maxOrder; ++order) {
        const size_t n = size_t{1} << order, values = ops[o] < 2 ? 2 * n : n, floats = f64 ? 2 * values : values;
        std::mt19937 rng(order);
        std::uniform_real_distribution<float> d(-1, 1);
        std::vector<float> data(floats + 2);
        if (f64) {  // doubles in the float storage
          std::uniform_real_distribution<double> dd(-1, 1);
          for (size_t i = 0; i < values + 1; ++i) {
            const double v = dd(rng);
            std::memcpy(data.data() + 2 * i, &v, sizeof v);
          }
        } else {
          for (float& x : data) x = d(rng);
        }
        // Batches of about 2^20 butterfly points (at least 4 calls), 21 of each side per placement.
        const int64_t batch = std::max<int64_t>(4, (int64_t{1} << 20) / (static_cast<int64_t>(n) * (order + 1)));
        double logT[2] = {0, 0}, logRatio = 0, lowest = 1e300, highest = 0;
        bool setupFailed = false;
        for (const Placement& at : kPlacements) {
          void* h[2];
          for (int s = 0; s < 2; ++s) h[s] = sides[s].setup(kind, ops[o], order, 8, at.spec);
          if (!h[0] || !h[1]) {
            for (int s = 0; s < 2; ++s) {
              if (h[s]) sides[s].release(h[s]);
            }
            setupFailed = true;
            break;
          }
          Buffers buf(floats + 2, inPlace, data, at.data);
          std::vector<double> t[2], ratio;
          for (int round = -2; round < 21; ++round) {
            double ns[2];
            for (int k = 0; k < 2; ++k) {
              const int s = (round & 1) ? 1 - k : k;
              if (inPlace) std::copy(data.begin(), data.end(), buf.src);
              const auto t0 = std::chrono::steady_clock::now();
              for (int64_t i = 0; i < batch; ++i) sides[s].run(h[s], buf.src, buf.dst);
              const auto t1 = std::chrono::steady_clock::now();
              ns[s] = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(batch);
            }
            if (round < 0) continue;  // warm-up
            t[0].push_back(ns[0]);
            t[1].push_back(ns[1]);
            ratio.push_back(ns[1] / ns[0]);
          }
          for (int s = 0; s < 2; ++s) {
            logT[s] += std::log(Median(t[s]));
            sides[s].release(h[s]);
          }
          const double r = Median(ratio);
          logRatio += std::log(r);
          lowest = std::min(lowest, r);
          highest = std::max(highest, r);
        }
        if (setupFailed) {
          std::printf("%-22s %5d  (no setup)\n", opNames[o], order);
          continue;
        }
        const double places = std::size(kPlacements);
        char row[32];
        std::snprintf(row, sizeof row, "%s%s", opNames[o], inPlace ? "_inplace" : "");
        std::printf("%-22s %5d %14.1f %14.1f %9.3f %9.3f %9.3f\n", row, order, std::exp(logT[0] / places),
                    std::exp(logT[1] / places), std::exp(logRatio / places), lowest, highest);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
