// Dense-NaN comparison of two builds' single-precision FFT engines at every level (the shims of run.sh): inputs in
// which many elements are NaN of distinct payloads and signs (and some infinities), so that two NaN meet in most
// butterflies and every choice of which NaN an operation passes on shows in the output. Same alignment on both
// sides. Prints the (kind, order, op) triples that differ and the totals.
// Usage: nan_mix <old shim> <new shim> [min order] [max order] [seeds] (complex order; the real transforms run one
// order above)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tools/common/loader.h"

namespace {

using FftFn = int (*)(int, int, int, int, const float*, float*, int);

using quillon::tools::FromBits;

FftFn Load(const char* path) {
  return reinterpret_cast<FftFn>(quillon::tools::Symbol(quillon::tools::Open(path), "shim_fft"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const FftFn fo = Load(argv[1]), fn = Load(argv[2]);
  const int lo = argc > 3 ? std::atoi(argv[3]) : 4, hi = argc > 4 ? std::atoi(argv[4]) : 14;
  const int seeds = argc > 5 ? std::atoi(argv[5]) : 16;
  const char* names[] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9", "u8/U8B", "n8/U8B"};  // the shim's kinds
  long total = 0, differing = 0, notNan = 0, status = 0;
  for (int ki = 0; ki < 9; ++ki) {
    for (int k = lo; k <= hi; ++k) {
      for (int op = 0; op < 6; ++op) {  // complex fwd, inv; real fwd/inv Perm, Pack (real order k + 1)
        const int order = op >= 2 ? k + 1 : k;
        const size_t n = op >= 2 ? size_t{1} << order : size_t{2} << order;
        long diffs = 0;
        for (int seed = 0; seed < seeds; ++seed) {
          std::mt19937 rng(seed * 131 + k);
          const double density[4] = {1.0 / 64, 1.0 / 8, 0.5, 0.02};
          std::uniform_real_distribution<float> u(-1, 1);
          std::uniform_real_distribution<double> p(0, 1);
          std::vector<float> src(n);
          for (float& x : src) {
            x = u(rng);
            if (p(rng) < density[seed % 4]) {
              uint32_t payload = (rng() & 0x3fffff) | ((rng() & 1) ? 0x400000u : 0u);
              if (payload == 0) payload = 1;
              x = FromBits(((rng() & 1) ? 0xff800000u : 0x7f800000u) | payload);
              if (rng() % 8 == 0) x = (rng() & 1) ? INFINITY : -INFINITY;
            }
          }
          for (int inPlace = 0; inPlace < 2; ++inPlace) {
            const int shift = (seed >> 2) & 3;
            std::vector<float*> bufs;
            for (int b = 0; b < 4; ++b) bufs.push_back(static_cast<float*>(std::aligned_alloc(64, 4 * (n + 64))));
            float *a = bufs[0] + shift, *b = bufs[1] + shift, *da = bufs[2] + shift, *db = bufs[3] + shift;
            std::memcpy(a, src.data(), 4 * n);
            std::memcpy(b, src.data(), 4 * n);
            for (size_t i = 0; i < n; ++i) da[i] = db[i] = 7.0f;
            float* oa = inPlace ? a : da;
            float* ob = inPlace ? b : db;
            const int sa = fo(ki, op, order, 8, a, oa, seed & 1), sb = fn(ki, op, order, 8, b, ob, seed & 1);
            if (sa != sb) ++status;
            for (size_t i = 0; i < n; ++i) {
              ++total;
              if (std::memcmp(&oa[i], &ob[i], 4) == 0) continue;
              ++diffs;
              if (!(std::isnan(oa[i]) && std::isnan(ob[i]))) ++notNan;
            }
            for (float* q : bufs) std::free(q);
          }
        }
        if (diffs) std::printf("DIFF %s order %d op %d: %ld\n", names[ki], order, op, diffs);
        differing += diffs;
      }
    }
  }
  std::printf("values %ld  differing %ld  (not both NaN %ld)  status differences %ld\n", total, differing, notNan,
              status);
  // Which NaN an FFT passes on where two NaN meet is not fixed: only values that are not NaN in both builds, or a
  // status, fail the comparison (the NaN-only differences are printed, for whoever wants to know which NaN moved).
  return notNan || status ? 1 : 0;
}
