// Times tulsSinCos_32f_A24 (the high-accuracy kernel of the level the machine gets) of two builds of
// libQuillon.Elemfun and SLEEF's u10 sincos (eight lanes, AVX2) in turn in one process, on the inputs of
// bench_vecmath's sine-cosine rows: uniform in +-10000 with, unless LARGE is 0, every hundredth element (from 37)
// drawn from 10^4 .. 10^6. Each round times a batch of each side, the order rotating; the figures are each side's
// fastest batch (a loaded machine only ever slows a batch down) and the medians of the batch ratios.
//
// Build: tools/common/build.sh build time_sincos
// Run:   taskset -c 8 build/time_sincos OLD.so NEW.so N [LARGE [rounds]]
#include <immintrin.h>
#include <sleef.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tools/common/loader.h"

namespace {

using Fn = int (*)(const float*, float*, float*, int);

void SleefLoop(const float* x, float* s, float* c, int n) {
  for (int i = 0; i + 8 <= n; i += 8) {
    const Sleef___m256_2 v = Sleef_sincosf8_u10avx2(_mm256_loadu_ps(x + i));
    _mm256_storeu_ps(s + i, v.x);
    _mm256_storeu_ps(c + i, v.y);
  }
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so N [LARGE [rounds]]\n", argv[0]);
    return 2;
  }
  const quillon::tools::Library oldL(argv[1], "quillon_old", "tulsSinCos_32f_A24");
  const quillon::tools::Library newL(argv[2], "quillon_new", "tulsSinCos_32f_A24");
  const int n = std::max(8, std::atoi(argv[3]) / 8 * 8);
  const bool large = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 301;
  std::mt19937 g(5);
  std::uniform_real_distribution<float> u(-10000.0f, 10000.0f), big(1e4f, 1e6f);
  std::vector<float> x(static_cast<size_t>(n)), s(x.size()), c(x.size());
  for (float& v : x) v = u(g);
  if (large)
    for (int i = 37; i < n; i += 100) x[static_cast<size_t>(i)] = big(g);
  const Fn f[2] = {oldL.Export<Fn>("tulsSinCos_32f_A24"), newL.Export<Fn>("tulsSinCos_32f_A24")};
  const int batch = std::max(2, 131072 / n);
  auto run = [&](int side) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < batch; ++b) {
      if (side < 2) f[side](x.data(), s.data(), c.data(), n);
      else SleefLoop(x.data(), s.data(), c.data(), n);
      asm volatile("" ::: "memory");
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / batch;
  };
  std::vector<double> t[3], newOld, oldSleef, newSleef;
  for (int k = 0; k < rounds; ++k) {
    double v[3];
    for (int i = 0; i < 3; ++i) {
      const int side = (i + k) % 3;
      v[side] = run(side);
    }
    for (int i = 0; i < 3; ++i) t[i].push_back(v[i]);
    newOld.push_back(v[1] / v[0]), oldSleef.push_back(v[0] / v[2]), newSleef.push_back(v[1] / v[2]);
  }
  const double f0 = *std::min_element(t[0].begin(), t[0].end()), f1 = *std::min_element(t[1].begin(), t[1].end()),
               f2 = *std::min_element(t[2].begin(), t[2].end());
  std::printf("%d elements%s: fastest batch old %.0f ns, new %.0f ns, SLEEF u10 %.0f ns (new/old %.3f, old/SLEEF "
              "%.3f, new/SLEEF %.3f); medians of the batch ratios %.3f, %.3f, %.3f\n",
              n, large ? ", one in 100 large" : "", f0, f1, f2, f1 / f0, f0 / f2, f1 / f2, Median(newOld),
              Median(oldSleef), Median(newSleef));
  return 0;
}
