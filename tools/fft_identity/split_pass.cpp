// Old-against-new bit comparison of the l9 real split passes (forward and inverse) with the two-level table, called directly in two
// shims (see shim.cpp; the pass is a local function, found through the shims' symbol tables relative to shim_fft).
// Through the whole transform the NaNs of a call's input spread into one NaN everywhere before the pass sees them,
// so the engine comparison cannot show which NaN the pass gives where two meet; here the pass gets dense NaN data
// of distinct payloads and signs directly (the two-level form at every half length 2^4 .. 2^18, random tables), in
// place and out of place. Prints the counts; exit status 1 on any difference but NaN sign or payload (which NaN the
// pass gives where two meet is not fixed; those are counted apart).
//
//   split_pass <old shim.so> <new shim.so>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/common/loader.h"

using Fn = void (*)(const float*, float*, long, const float*, bool);
static Fn Load(const char* so, bool forward) {
  const quillon::tools::Library lib(so, nullptr, "shim_fft");
  return lib.Internal<Fn>(forward ? "_ZN7quillon2l912_GLOBAL__N_16EngineILNS_3fft4CopyE5EE9SplitPassILb1EEEvPKfPflS8_b"
                                  : "_ZN7quillon2l912_GLOBAL__N_16EngineILNS_3fft4CopyE5EE9SplitPassILb0EEEvPKfPflS8_b",
                          true);
}
using quillon::tools::FromBits;
// Compares one direction's pass; returns the number of values that differ other than in NaN sign or payload.
static long Compare(const char* oldSo, const char* newSo, bool forward) {
  Fn fa = Load(oldSo, forward), fb = Load(newSo, forward);
  long calls = 0, values = 0, diffs = 0, nanOnly = 0;
  for (int order = 5; order <= 19; ++order) {
    const long m = 1L << (order - 1);
    const int seeds = order >= 17 ? 6 : 40;
    for (int seed = 0; seed < seeds; ++seed) {
      std::mt19937 rng(1000 * order + seed);
      std::uniform_real_distribution<float> u(-1, 1);
      std::vector<float> x(2 * m + 16), table(2 * (1024 + 1024) + 64);
      for (float& t : table) t = u(rng);
      for (float& v : x) {
        const uint32_t r = rng(), pay = 1 + (rng() & 0x3fffff);
        switch (r % 8) {
          case 0: case 1: case 2: case 3: v = FromBits((r & 8 ? 0xff800000u : 0x7f800000u) | (r & 16 ? 0x400000u : 0) | pay); break;
          case 4: v = r & 8 ? -INFINITY : INFINITY; break;
          case 5: v = r & 8 ? -0.0f : 0.0f; break;
          default: v = seed % 2 ? u(rng) : u(rng) * 1e30f; break;
        }
      }
      for (int inPlace = 0; inPlace < 2; ++inPlace) {
        std::vector<float> sa = x, sb = x, da(2 * m + 16, 3.0f), db(2 * m + 16, 3.0f);
        if (inPlace) { fa(sa.data(), sa.data(), m, table.data(), true); fb(sb.data(), sb.data(), m, table.data(), true); da = sa; db = sb; }
        else { fa(sa.data(), da.data(), m, table.data(), true); fb(sb.data(), db.data(), m, table.data(), true); }
        long d = 0, nd = 0;
        for (size_t i = 0; i < da.size(); ++i) {
          if (memcmp(&da[i], &db[i], 4) == 0) continue;
          if (std::isnan(da[i]) && std::isnan(db[i])) ++nd;
          else ++d;
        }
        ++calls; values += da.size(); diffs += d; nanOnly += nd;
        if (d) printf("DIFF %s order %d seed %d inPlace %d: %ld (NaN sign/payload only %ld)\n",
                      forward ? "forward" : "inverse", order, seed, inPlace, d, nd);
      }
    }
  }
  printf("split pass two-level %s l9: calls %ld values %ld differing %ld  NaN sign/payload only %ld\n",
         forward ? "forward" : "inverse", calls, values, diffs, nanOnly);
  return diffs;
}
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long forward = Compare(argv[1], argv[2], true), inverse = Compare(argv[1], argv[2], false);
  return forward + inverse != 0;
}
