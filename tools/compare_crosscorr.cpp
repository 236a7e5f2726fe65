// Compares two builds of libQuillon.Waveprim, loaded side by side, on the level entries of the real cross-correlation
// (tulsCrossCorr_32f, namespace quillon::<level>, found in the symbol tables), and times them.
//
// Identity: each level's entry of both builds on the same inputs, bit for bit: random lengths (1-300, and a set of
// long ones), lag windows that cover each region kernel alone and several together (all lags, windows starting
// before, inside and after the overlap), the sources and the destination at every float offset within 32 bytes;
// data random within +-1, random small integers beside 2^25 (where the order of additions shows) and, in every
// eighth case, edge values (infinities, NaNs, signed zeros, denormals, the largest floats). The destination has
// guard elements on both sides. Counts of differing elements (NaN-only ones apart) are printed per level.
//
// Speed (--speed N1 N2 LAGS [LOW [trials [level]]]): the exported entry of the old build (or that level's own entry),
// of the new build and the AVX2 direct loop of the benchmarks (bench/peers), lags LOW .. LOW + LAGS - 1 (LOW 0 by
// default), timed in turn in batches (the order rotating): each
// side's fastest batch (a loaded machine only ever slows a batch down) and the medians of the batch ratios.
//
// Build: tools/common/build.sh build compare_crosscorr
// Run:   build/compare_crosscorr OLD.so NEW.so [cases] [levels...]     (levels: mx m7 u8 n8 y8 e9 l9; default all)
//        build/compare_crosscorr OLD.so NEW.so --speed 4096 4096 64 [LOW [trials [level]]]
// The exit status is 0 when no bit differs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peers/conv_peers.h"
#include "tools/common/loader.h"

namespace {

using Fn = int (*)(const float*, int, const float*, int, float*, int, int);

using quillon::tools::Rng;

float Edge(Rng& r) {
  static const float e[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, -NAN, 1e-40f, -1e-40f, 1.4e-45f,
                            3.4028235e38f, -3.4028235e38f, 1e30f, -1e30f, 1.0f, -1.0f, 33554432.0f};
  return e[r.Next() % (sizeof e / sizeof e[0])];
}

// kind 0: within +-1; 1: small integers with 2^25 in every seventh place; 2: kind 0 with edge values mixed in.
void Fill(Rng& r, float* p, int64_t n, int kind) {
  for (int64_t i = 0; i < n; ++i) {
    if (kind == 1) p[i] = r.Next() % 7 == 0 ? 33554432.0f : float(int(r.Next() % 9) - 4);
    else if (kind == 2 && r.Next() % 16 == 0) p[i] = Edge(r);
    else p[i] = float(int64_t(r.Next() >> 40) - (1 << 23)) * (1.0f / (1 << 23));
  }
}

// 32-byte aligned storage with room for an offset of up to 7 floats and guards on both sides.
struct Buf {
  std::vector<float> v;
  float* p;
  Buf(int64_t n, int off, float guard = 0) : v(size_t(n) + 64, guard) {
    float* a = v.data() + 16;
    a = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(a) + 31) & ~uintptr_t{31});
    p = a + off;
  }
};

struct Counts {
  uint64_t cases = 0, elements = 0, differ = 0, nanOnly = 0, status = 0;
};

void Compare(Fn oldF, Fn newF, Rng& r, int64_t len1, int64_t len2, int64_t lowLag, int64_t dstLen, Counts& c) {
  const int o1 = int(r.Next() % 8), o2 = int(r.Next() % 8), od = int(r.Next() % 8);
  const int kind = r.Next() % 8 == 0 ? 2 : int(r.Next() % 2);
  Buf s1(len1, o1), s2(len2, o2);
  Fill(r, s1.p, len1, kind);
  Fill(r, s2.p, len2, kind);
  Buf d0(dstLen + 16, od, 12345.0f), d1(dstLen + 16, od, 12345.0f);
  float* a = d0.p + 8;
  float* b = d1.p + 8;
  const int sa = oldF(s1.p, int(len1), s2.p, int(len2), a, int(dstLen), int(lowLag));
  const int sb = newF(s1.p, int(len1), s2.p, int(len2), b, int(dstLen), int(lowLag));
  ++c.cases;
  c.status += sa != sb;
  c.elements += uint64_t(dstLen);
  c.differ += quillon::tools::DiffBits(a - 8, b - 8, size_t(dstLen + 16));
  c.nanOnly += quillon::tools::DiffNaNOnly(a - 8, b - 8, size_t(dstLen + 16));
}

// One random case: the window drawn to fall on one region, on several, or on all lags.
void RandomCase(Fn oldF, Fn newF, Rng& r, bool longOnes, Counts& c) {
  static const int64_t kLong[] = {1024, 1500, 4096, 8191};
  int64_t len1 = longOnes ? kLong[r.Next() % 4] : r.Range(1, 300);
  int64_t len2 = longOnes ? kLong[r.Next() % 4] : r.Range(1, 300);
  if (!longOnes && r.Next() % 4 == 0) len2 = len1 + r.Range(-3, 3);
  len2 = std::max<int64_t>(len2, 1);
  const int64_t lo = 1 - len1, hi = len2 - 1;  // lags with overlap
  int64_t lowLag, dstLen;
  switch (r.Next() % 4) {
    case 0: lowLag = lo, dstLen = hi - lo + 1; break;
    case 1: lowLag = r.Range(lo, hi), dstLen = r.Range(1, hi - lowLag + 1); break;
    case 2: lowLag = r.Range(0, std::max<int64_t>(0, hi)), dstLen = r.Range(1, std::min<int64_t>(300, hi - lowLag + 1)); break;
    default: lowLag = r.Range(lo - 20, hi + 5), dstLen = r.Range(1, 400); break;
  }
  if (longOnes) dstLen = std::min<int64_t>(dstLen, 700);
  Compare(oldF, newF, r, len1, len2, lowLag, std::max<int64_t>(dstLen, 1), c);
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Speed(Fn oldF, Fn newF, int n1, int n2, int lags, int low, int trials) {
  std::vector<float> a(static_cast<size_t>(n1)), b(static_cast<size_t>(n2)), y(static_cast<size_t>(lags));
  Rng r{7};
  Fill(r, a.data(), n1, 0);
  Fill(r, b.data(), n2, 0);
  const int64_t batch = std::max<int64_t>(2, (int64_t{1} << 22) / (int64_t{std::min(n1, n2)} * lags));
  auto run = [&](int side) {
    const double t0 = Seconds();
    for (int64_t i = 0; i < batch; ++i) {
      if (side == 0) oldF(a.data(), n1, b.data(), n2, y.data(), lags, low);
      else if (side == 1) newF(a.data(), n1, b.data(), n2, y.data(), lags, low);
      else quillon::peers::CrossCorrDirectAvx2_32f(a.data(), n1, b.data(), n2, y.data(), lags, low);
      asm volatile("" ::: "memory");
    }
    return (Seconds() - t0) / double(batch) * 1e9;
  };
  std::vector<double> t[3], newOld, newLoop, oldLoop;
  for (int k = 0; k < trials; ++k) {
    double v[3];
    for (int i = 0; i < 3; ++i) {
      const int side = (i + k) % 3;
      v[side] = run(side);
    }
    for (int i = 0; i < 3; ++i) t[i].push_back(v[i]);
    newOld.push_back(v[1] / v[0]), newLoop.push_back(v[1] / v[2]), oldLoop.push_back(v[0] / v[2]);
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  auto spread = [&](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair{v[v.size() / 10], v[v.size() - 1 - v.size() / 10]};
  };
  const auto [q0, q1] = spread(newOld);
  auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  const double f0 = fastest(t[0]), f1 = fastest(t[1]), f2 = fastest(t[2]);
  std::printf("%d x %d, %d lags from %d: fastest batch old %.0f ns, new %.0f ns, avx2 loop %.0f ns (new/old %.3f, old/loop "
              "%.3f, new/loop %.3f); medians of the batch ratios new/old %.3f (10-90%%: %.3f-%.3f), old/loop %.3f, "
              "new/loop %.3f\n",
              n1, n2, lags, low, f0, f1, f2, f1 / f0, f0 / f2, f1 / f2, median(newOld), q0, q1, median(oldLoop),
              median(newLoop));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [cases] [levels...] | --speed N1 N2 LAGS [LOW [trials [level]]]\n", argv[0]);
    return 2;
  }
  const quillon::tools::Library oldL(argv[1], "quillon_old", "tulsCopy_8u");
  const quillon::tools::Library newL(argv[2], "quillon_new", "tulsCopy_8u");
  if (argc >= 7 && std::string(argv[3]) == "--speed") {
    // a ninth argument names a level whose own entries are timed in place of the exported ones
    const std::string entry =
        argc > 9 ? quillon::tools::LevelEntryPrefix(argv[9], "tulsCrossCorr_32f") + "P" : std::string();
    Speed(argc > 9 ? oldL.Internal<Fn>(entry) : oldL.Export<Fn>("tulsCrossCorr_32f"),
          argc > 9 ? newL.Internal<Fn>(entry) : newL.Export<Fn>("tulsCrossCorr_32f"), std::atoi(argv[4]),
          std::atoi(argv[5]), std::atoi(argv[6]), argc > 7 ? std::atoi(argv[7]) : 0,
          argc > 8 ? std::atoi(argv[8]) : 201);
    return 0;
  }
  const int64_t cases = argc > 3 ? std::atoll(argv[3]) : 20000;
  std::vector<std::string> levels;
  for (int i = 4; i < argc; ++i) levels.push_back(argv[i]);
  if (levels.empty()) levels.assign(std::begin(quillon::tools::kLevelNames), std::end(quillon::tools::kLevelNames));
  bool same = true;
  for (const std::string& level : levels) {
    const std::string name = quillon::tools::LevelEntryPrefix(level, "tulsCrossCorr_32f") + "P";
    const Fn oldF = oldL.Internal<Fn>(name), newF = newL.Internal<Fn>(name);
    Counts c;
    Rng r{0x9E3779B97F4A7C15ull};
    for (int64_t k = 0; k < cases; ++k) RandomCase(oldF, newF, r, k % 50 == 0, c);
    // The rows of the benchmarks, at every offset pattern drawn.
    for (int k = 0; k < 8; ++k) {
      Compare(oldF, newF, r, 4096, 4096, 0, 64, c);
      Compare(oldF, newF, r, 1024, 65536, 0, 256, c);
      Compare(oldF, newF, r, 65536, 1024, 0, 256, c);
      Compare(oldF, newF, r, 128, 4096, -127, 4223, c);
    }
    std::printf("%s: %llu cases, %llu elements, %llu differ (%llu NaN-only), %llu statuses differ\n", level.c_str(),
                (unsigned long long)c.cases, (unsigned long long)c.elements, (unsigned long long)c.differ,
                (unsigned long long)c.nanOnly, (unsigned long long)c.status);
    same = same && c.differ == 0 && c.status == 0;
  }
  return same ? 0 : 1;
}
