// Times tulsSinCos_32f_A24 (the high-accuracy kernel of the level the machine gets; with --fn Sin or --fn Cos,
// tulsSin_32f_A24 or tulsCos_32f_A24) of two builds of libQuillon.Elemfun and SLEEF's u10 sincos (sinf,
// cosf; eight lanes, AVX2) in turn in one process, on the inputs of bench_vecmath's sine-cosine rows: uniform in
// +-10000 with, if LARGE is 1 (the default), every hundredth element (from 37) drawn from 10^4 .. 10^6; LARGE 2
// takes random bit patterns in their place (every block on the large-argument path). Each round times a batch of
// each side, the order rotating; the figures are each side's fastest batch (a loaded machine only ever slows a
// batch down) and the medians of the batch ratios.
//
// Build: tools/common/build.sh build time_sincos
// --code E9 (or L9) times that table's high-accuracy kernel itself in place of the exported function.
// Run:   taskset -c 8 build/time_sincos [--fn Sin|Cos|SinCos] [--code E9|L9] OLD.so NEW.so N [LARGE [rounds]]
#include <immintrin.h>
#include <sleef.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

using Fn = int (*)(const float*, float*, float*, int);
using UnaryFn = int (*)(const float*, float*, int);

enum class Which { kSinCos, kSin, kCos };

void SleefLoop(Which w, const float* x, float* s, float* c, int n) {
  for (int i = 0; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(x + i);
    if (w == Which::kSin) {
      _mm256_storeu_ps(s + i, Sleef_sinf8_u10avx2(v));
    } else if (w == Which::kCos) {
      _mm256_storeu_ps(s + i, Sleef_cosf8_u10avx2(v));
    } else {
      const Sleef___m256_2 p = Sleef_sincosf8_u10avx2(v);
      _mm256_storeu_ps(s + i, p.x);
      _mm256_storeu_ps(c + i, p.y);
    }
  }
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Which which = Which::kSinCos;
  std::string name = "SinCos", code;
  while (argc > 2 && (std::string(argv[1]) == "--fn" || std::string(argv[1]) == "--code")) {
    if (std::string(argv[1]) == "--code") {
      code = argv[2];
      if (code != "E9" && code != "L9") argc = 0;
    } else {
      name = argv[2];
      if (name == "Sin") which = Which::kSin;
      else if (name == "Cos") which = Which::kCos;
      else if (name != "SinCos") argc = 0;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: time_sincos [--fn Sin|Cos|SinCos] [--code E9|L9] OLD.so NEW.so N [LARGE [rounds]]\n");
    return 2;
  }
  const std::string exported = "tuls" + name + "_32f_A24";
  const quillon::tools::Library oldL(argv[1], "quillon_old", exported.c_str());
  const quillon::tools::Library newL(argv[2], "quillon_new", exported.c_str());
  const int n = std::max(8, std::atoi(argv[3]) / 8 * 8);
  const int mix = argc > 4 ? std::atoi(argv[4]) : 1;
  const bool large = mix == 1;
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 301;
  std::mt19937 g(5);
  std::uniform_real_distribution<float> u(-10000.0f, 10000.0f), big(1e4f, 1e6f);
  std::vector<float> x(static_cast<size_t>(n)), s(x.size()), c(x.size());
  for (float& v : x) v = u(g);
  if (mix == 2) {
    std::uniform_int_distribution<uint32_t> bits;
    for (float& v : x) v = std::bit_cast<float>(bits(g));
  }
  if (large)
    for (int i = 37; i < n; i += 100) x[static_cast<size_t>(i)] = big(g);
  const bool pair = which == Which::kSinCos;
  // the level kernel quillon::<code>::own_tuls_s<name>_<code>_HA, or the export
  const std::string kernel = "own_tuls_s" + name + "_" + code + "_HA";
  const std::string mangled = "_ZN7quillon2" + code + std::to_string(kernel.size()) + kernel + "E";
  auto pick = [&](const quillon::tools::Library& l) {
    return code.empty() ? l.Export<void*>(exported.c_str()) : l.Internal<void*>(mangled);
  };
  void* const k[2] = {pick(oldL), pick(newL)};
  const Fn f[2] = {reinterpret_cast<Fn>(k[0]), reinterpret_cast<Fn>(k[1])};
  const UnaryFn g1[2] = {reinterpret_cast<UnaryFn>(k[0]), reinterpret_cast<UnaryFn>(k[1])};
  const int batch = std::max(2, 131072 / n);
  auto run = [&](int side) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < batch; ++b) {
      if (side < 2 && pair) f[side](x.data(), s.data(), c.data(), n);
      else if (side < 2) g1[side](x.data(), s.data(), n);
      else SleefLoop(which, x.data(), s.data(), c.data(), n);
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
  const char* const mixName[3] = {"", ", one in 100 large", ", random bit patterns"};
  std::printf("%s%s%s, %d elements%s: fastest batch old %.0f ns, new %.0f ns, SLEEF u10 %.0f ns (new/old %.3f, "
              "old/SLEEF %.3f, new/SLEEF %.3f); medians of the batch ratios %.3f, %.3f, %.3f\n",
              name.c_str(), code.empty() ? "" : " HA ", code.c_str(), n, mixName[mix == 1 ? 1 : mix == 2 ? 2 : 0],
              f0, f1, f2, f1 / f0, f0 / f2, f1 / f2, Median(newOld), Median(oldSleef), Median(newSleef));
  return 0;
}
