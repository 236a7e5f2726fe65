// Compares the IIR records of two builds of libQuillon.Waveprim, loaded side by side, over a sweep of standard
// designs (tests/filters/iir_designs.h: Butterworth, Chebyshev I and II, low- and high-pass, orders 2 to 8, cutoffs
// 0.002 to 0.45 of the Nyquist frequency) at every level: each level's own entries build one record per library of
// every kind whose taps are stable (direct form and cascade with single-precision taps, real and complex; direct
// form with double-precision taps, real and complex), filter 6000 samples of noise in one call and then in calls of
// 700, 2100 and 3200, and compare the outputs bit for bit. It counts, per kind, the records of the new build that
// take one-sample steps (their block method being unsound for their taps) and, of the others, those whose outputs
// differ from the old build's, and the records taking one-sample steps by cutoff.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_iir_designs
// Run:
//   build/compare_iir_designs OLD.so NEW.so [levels...]   (levels: mx m7 u8 y8 e9 l9, the default)
// The exit status is 0 when every record that keeps its block method gives the old build's bits, but for the
// complex records with double-precision taps, whose delay line the new build rebuilds from the double outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "tests/filters/iir_designs.h"
#include "tools/common/loader.h"

namespace {

namespace tools = quillon::tools;
using quillon::test::cd;
using quillon::test::Seq;
using quillon::test::Type;

using Lib = tools::Library;

enum Kind { k32f, k32fCascade, k32fc, k32fcCascade, k64f, k64fc, kKinds };
const char* const kNames[kKinds] = {"32f direct", "32f cascade", "32fc direct", "32fc cascade", "64f", "64fc"};
const double kCutoffs[8] = {0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.45};
bool IsComplex(int k) { return k == k32fc || k == k32fcCascade || k == k64fc; }
bool IsCascade(int k) { return k == k32fCascade || k == k32fcCascade; }

// Builds a record of kind k from the taps (six per section for a cascade), filters x in the given calls; returns
// the outputs as floats (two per complex sample) and whether the record takes one-sample steps.
std::vector<float> Run(const Lib& lib, const std::string& lv, int k, const Seq& taps, int order,
                       const std::vector<float>& x, const std::vector<int>& calls, bool* steps) {
  IIRState* st = nullptr;
  int status = -1;
  std::vector<float> t32;
  std::vector<double> t64;
  for (const cd& v : taps) {
    t32.push_back(float(v.real()));
    if (IsComplex(k)) t32.push_back(float(v.imag()));
    t64.push_back(v.real());
    if (IsComplex(k)) t64.push_back(v.imag());
  }
  using Init32 = int (*)(IIRState**, const void*, int, const void*);
  const char* init = k == k32f ? "tulsIIRInitAlloc_32f"
                     : k == k32fCascade ? "tulsIIRInitAlloc_BiQuad_32f"
                     : k == k32fc ? "tulsIIRInitAlloc_32fc"
                     : k == k32fcCascade ? "tulsIIRInitAlloc_BiQuad_32fc"
                     : k == k64f ? "tulsIIRInitAlloc64f_32f"
                                  : "tulsIIRInitAlloc64fc_32fc";
  const void* tp = k >= k64f ? static_cast<const void*>(t64.data()) : static_cast<const void*>(t32.data());
  status = lib.Entry<Init32>(lv, init)(&st, tp, IsCascade(k) ? int(taps.size() / 6) : order, nullptr);
  if (status != 0) {
    std::fprintf(stderr, "%s: init status %d\n", init, status);
    std::exit(2);
  }
  *steps = quillon::iir::StepsOnly(st);
  using Filter = int (*)(const void*, void*, int, IIRState*);
  const char* filter = k >= k64f ? (IsComplex(k) ? "tulsIIR64fc_32fc" : "tulsIIR64f_32f")
                                 : (IsComplex(k) ? "tulsIIR_32fc" : "tulsIIR_32f");
  const Filter f = lib.Entry<Filter>(lv, filter);
  const size_t per = IsComplex(k) ? 2 : 1;
  // Source and destination on 64-byte boundaries in both builds (the complex block method at e9 and l9 groups its
  // feed-forward sums by the alignment of what it reads, and a cascade's later sections read the destination).
  std::vector<float> bx(x.size() + 16), by(x.size() + 16);
  auto aligned = [](std::vector<float>& v) {
    float* p = v.data();
    while (reinterpret_cast<uintptr_t>(p) % 64 != 0) ++p;
    return p;
  };
  float* xs = aligned(bx);
  float* ys = aligned(by);
  std::memcpy(xs, x.data(), x.size() * sizeof(float));
  size_t at = 0;
  for (int c : calls) {
    f(xs + at * per, ys + at * per, c, st);
    at += size_t(c);
  }
  std::vector<float> y(ys, ys + x.size());
  using Free = int (*)(IIRState*);
  const char* free = k >= k64f ? (IsComplex(k) ? "tulsIIRFree64fc_32fc" : "tulsIIRFree64f_32f")
                               : (IsComplex(k) ? "tulsIIRFree_32fc" : "tulsIIRFree_32f");
  lib.Entry<Free>(lv, free)(st);
  return y;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [levels...]\n", argv[0]);
    return 2;
  }
  const Lib oldLib(argv[1], "libQuillon.Waveprim.old.so", "tulsIIR_32f");
  const Lib newLib(argv[2], "libQuillon.Waveprim.new.so", "tulsIIR_32f");
  std::vector<std::string> levels;
  for (int i = 3; i < argc; ++i) levels.push_back(argv[i]);
  if (levels.empty()) levels = {"mx", "m7", "u8", "y8", "e9", "l9"};
  const size_t L = 6000;
  tools::Rng rng{0x2545F4914F6CDD1Dull};
  std::vector<float> noise(2 * L);
  for (float& v : noise) v = rng.Uniform(-1.0f, 1.0f);
  const std::vector<std::vector<int>> cuts = {{int(L)}, {700, 2100, 3200}};
  bool ok = true;
  for (const std::string& lv : levels) {
    int records[kKinds] = {}, steps[kKinds] = {}, differ[kKinds] = {};
    int byCutoff[kKinds][8][2] = {};  // per cutoff: records, of which one-sample steps
    for (Type type : {Type::kButter, Type::kCheby1, Type::kCheby2}) {
      for (bool highPass : {false, true}) {
        for (int n : {2, 3, 4, 6, 8}) {
          for (int ci = 0; ci < 8; ++ci) {
            const double cutoff = kCutoffs[ci];
            const quillon::test::Design d = quillon::test::Make(type, highPass, n, cutoff);
            for (int k = 0; k < kKinds; ++k) {
              const bool complex = IsComplex(k), wide = k >= k64f;
              auto held = [&](const Seq& v) {  // the taps as the record holds them
                Seq out;
                for (const cd& c : v) out.push_back(wide ? c : cd(float(c.real()), float(c.imag())));
                return out;
              };
              std::vector<Seq> filters;
              if (IsCascade(k)) {
                for (const Seq& s : d.sections) filters.push_back(held(complex ? quillon::test::Turn(s, 3) : s));
              } else {
                Seq t = complex ? quillon::test::Turn(d.b, d.b.size()) : d.b;
                const Seq a = complex ? quillon::test::Turn(d.a, d.a.size()) : d.a;
                t.insert(t.end(), a.begin(), a.end());
                filters.push_back(held(t));
              }
              bool stable = true;
              for (const Seq& t : filters)
                stable = stable && quillon::test::Stable(Seq(t.begin() + long(t.size() / 2), t.end()));
              if (!stable) continue;
              Seq flat;
              for (const Seq& t : filters) flat.insert(flat.end(), t.begin(), t.end());
              const std::vector<float> x(noise.begin(), noise.begin() + long(complex ? 2 * L : L));
              ++records[k];
              bool stepsNew = false, stepsOld = false, same = true;
              for (const std::vector<int>& calls : cuts) {
                const std::vector<float> a = Run(oldLib, lv, k, flat, n, x, calls, &stepsOld);
                const std::vector<float> b = Run(newLib, lv, k, flat, n, x, calls, &stepsNew);
                same = same && tools::DiffBits(a.data(), b.data(), a.size()) == 0;
              }
              steps[k] += stepsNew;
              ++byCutoff[k][ci][0];
              byCutoff[k][ci][1] += stepsNew;
              if (!stepsNew && !same) {
                ++differ[k];
                if (k != k64fc || lv == "mx") ok = false;
              }
            }
          }
        }
      }
    }
    std::printf("%s:", lv.c_str());
    for (int k = 0; k < kKinds; ++k)
      std::printf("  %s %d records, %d one-sample steps, %d of the others differ;", kNames[k], records[k], steps[k],
                  differ[k]);
    std::printf("\n");
    for (int k = 0; k < kKinds; ++k) {
      std::printf("  %s, one-sample steps by cutoff:", kNames[k]);
      for (int ci = 0; ci < 8; ++ci)
        std::printf(" %g: %d of %d;", kCutoffs[ci], byCutoff[k][ci][1], byCutoff[k][ci][0]);
      std::printf("\n");
    }
  }
  return ok ? 0 : 1;
}
