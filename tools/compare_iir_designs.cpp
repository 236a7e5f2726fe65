// Compares the IIR records of two builds of libQuillon.Waveprim, loaded side by side, over a sweep of standard
// designs (tests/filters/iir_designs.h: Butterworth, Chebyshev I and II, low- and high-pass, orders 2 to 8, cutoffs
// 0.002 to 0.45 of the Nyquist frequency) at every level: each level's own entries build one record per library of
// every kind whose taps are stable (direct form and cascade with single-precision taps, real and complex; direct
// form with double-precision taps, real and complex), filter 6000 samples of noise in one call and then in calls of
// 700, 2100 and 3200, and compare the outputs bit for bit. It counts, per kind, the records of the new build that
// take one-sample steps (their block method being unsound for their taps) and, of the others, those whose outputs
// differ from the old build's (where the old build took one-sample steps, from its block method, the record's road
// word cleared: they are counted too), and the records taking one-sample steps by cutoff. With --steps every record
// of both builds is set to take one-sample steps (its road word set to iir::kStepsOnly after it is built), orders 1
// to 12 and 16 are swept, a third run of calls filters in place, a fourth mixes calls with one-sample calls
// (tulsIIROne_32f and its kin), and the outputs and the delay line left after each run are compared for every
// record, over the noise and over the noise with NaNs, infinities and signed zeros among it. Values that differ
// only as NaNs (NaN in both builds, of another sign or payload) are counted apart and do not make a record differ:
// which NaN comes out where several meet is not a result of these filters.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_iir_designs
// Run:
//   build/compare_iir_designs [--steps] OLD.so NEW.so [levels...]   (levels: mx m7 u8 y8 e9 l9, the default)
// The exit status is 0 when every record that keeps its block method gives the old build's values, but for the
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
bool forceSteps = false;  // --steps
constexpr int kOne = 1 << 20;

// Builds a record of kind k from the taps (six per section for a cascade), filters x in the given calls; returns
// the outputs as floats (two per complex sample), then the delay line left behind (as floats, *delayFloats of them),
// and whether the record takes one-sample steps. Negative call lengths filter in place; kOne + m makes m calls of the
// one-sample form. blocks: the record is set to its block method (its road word cleared after it is built).
std::vector<float> Run(const Lib& lib, const std::string& lv, int k, const Seq& taps, int order,
                       const std::vector<float>& x, const std::vector<int>& calls, bool* steps, size_t* delayFloats,
                       bool blocks = false) {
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
  if (status != 0) {  // with --steps' wider sweep of orders: a record the library refuses, left out by the caller
    if (!forceSteps) {
      std::fprintf(stderr, "%s: init status %d\n", init, status);
      std::exit(2);
    }
    *delayFloats = 0;
    return {};
  }
  if (forceSteps) st->road = quillon::iir::kStepsOnly;
  *steps = quillon::iir::StepsOnly(st);
  if (blocks) st->road = 0;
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
  using One32f = int (*)(float, float*, IIRState*);
  using One32fc = int (*)(Complex32f, Complex32f*, IIRState*);
  const char* one = k >= k64f ? (IsComplex(k) ? "tulsIIROne64fc_32fc" : "tulsIIROne64f_32f")
                              : (IsComplex(k) ? "tulsIIROne_32fc" : "tulsIIROne_32f");
  const One32f one32f = IsComplex(k) ? nullptr : lib.Entry<One32f>(lv, one);
  const One32fc one32fc = IsComplex(k) ? lib.Entry<One32fc>(lv, one) : nullptr;
  size_t at = 0;
  for (int c : calls) {
    if (c >= kOne) {
      c -= kOne;
      for (int i = 0; i < c; ++i) {
        if (IsComplex(k)) {
          Complex32f v;
          std::memcpy(&v, xs + 2 * (at + size_t(i)), sizeof v);
          one32fc(v, reinterpret_cast<Complex32f*>(ys) + at + size_t(i), st);
        } else {
          one32f(xs[at + size_t(i)], ys + at + size_t(i), st);
        }
      }
    } else if (c < 0) {
      c = -c;
      std::memcpy(ys + at * per, xs + at * per, size_t(c) * per * sizeof(float));
      f(ys + at * per, ys + at * per, c, st);
    } else {
      f(xs + at * per, ys + at * per, c, st);
    }
    at += size_t(c);
  }
  std::vector<float> y(ys, ys + x.size());
  const int64_t elems = IsCascade(k) ? 2 * int64_t(st->sectionCount) : int64_t(st->order);
  const float* dl = static_cast<const float*>(st->delayLine);
  *delayFloats = size_t(elems * quillon::iir::ElementBytes(st->id) / 4);
  y.insert(y.end(), dl, dl + *delayFloats);
  using Free = int (*)(IIRState*);
  const char* free = k >= k64f ? (IsComplex(k) ? "tulsIIRFree64fc_32fc" : "tulsIIRFree64f_32f")
                               : (IsComplex(k) ? "tulsIIRFree_32fc" : "tulsIIRFree_32f");
  lib.Entry<Free>(lv, free)(st);
  return y;
}

// Of two arrays of n doubles (as floats, two words each): the values that differ, and of those the ones that are
// NaN in both (sign or payload only).
void DiffDoubles(const float* a, const float* b, size_t n, uint64_t* differ, uint64_t* nanOnly) {
  for (size_t i = 0; i < n; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + 2 * i, 8);
    std::memcpy(&y, b + 2 * i, 8);
    if (x == y) continue;
    ++*differ;
    constexpr uint64_t kInf = 0x7ff0000000000000ull, kMag = ~(uint64_t{1} << 63);
    *nanOnly += (x & kMag) > kInf && (y & kMag) > kInf;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) forceSteps = true, ++argv, --argc;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--steps] OLD.so NEW.so [levels...]\n", argv[0]);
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
  // With --steps, a second signal: the noise with quiet NaNs of both signs and several payloads, infinities and
  // signed zeros among it.
  std::vector<float> specials = noise;
  for (size_t i = 0; i < specials.size(); ++i) {
    const uint32_t k = uint32_t(rng.Uniform(0.0f, 400.0f));
    uint32_t bits = 0;
    if (k == 0) bits = 0x7fc00000u | (uint32_t(i) & 0x803fffffu);
    else if (k == 1) bits = 0xffc00000u | uint32_t(i * 77u & 0x3fffffu);
    else if (k == 2) bits = 0x7f800000u | (uint32_t(i) & 0x80000000u);
    else if (k == 3) bits = uint32_t(i) << 31;
    if (k <= 3) std::memcpy(&specials[i], &bits, 4);
  }
  const std::vector<const std::vector<float>*> signals =
      forceSteps ? std::vector<const std::vector<float>*>{&noise, &specials}
                 : std::vector<const std::vector<float>*>{&noise};
  std::vector<std::vector<int>> cuts = {{int(L)}, {700, 2100, 3200}};
  if (forceSteps) cuts.push_back({-1, -5, -700, 3, -2000, -1291, -2000});
  if (forceSteps) cuts.push_back({kOne + 3, 40, kOne + 500, 2000, kOne + 1457, 2000});
  std::vector<int> orders = {2, 3, 4, 6, 8};
  if (forceSteps) orders = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};
  // Values compared, those that differ, and of those the ones NaN in both builds (which NaN comes out where NaNs
  // meet is left open: compared as NaN, counted apart); delay values in the record's own precision.
  uint64_t outputs = 0, delays = 0, diffOutputs = 0, diffDelays = 0, nanOutputs = 0, nanDelays = 0, refused = 0;
  bool ok = true;
  for (const std::string& lv : levels) {
    int records[kKinds] = {}, steps[kKinds] = {}, differ[kKinds] = {}, toBlocks[kKinds] = {};
    int byCutoff[kKinds][8][2] = {};  // per cutoff: records, of which one-sample steps
    for (Type type : {Type::kButter, Type::kCheby1, Type::kCheby2}) {
      for (bool highPass : {false, true}) {
        for (int n : orders) {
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
              ++records[k];
              bool stepsNew = false, stepsOld = false, same = true;
              for (const std::vector<float>* sig : signals)
              for (const std::vector<int>& calls : cuts) {
                const std::vector<float> x(sig->begin(), sig->begin() + long(complex ? 2 * L : L));
                size_t da = 0, db = 0;
                const std::vector<float> b = Run(newLib, lv, k, flat, n, x, calls, &stepsNew, &db);
                // A record that took one-sample steps in the old build and keeps its blocks in the new one is
                // compared with the old build's block method.
                std::vector<float> a = Run(oldLib, lv, k, flat, n, x, calls, &stepsOld, &da);
                if (stepsOld && !stepsNew) a = Run(oldLib, lv, k, flat, n, x, calls, &stepsOld, &da, true);
                if (a.empty() || b.empty()) {
                  same = same && a.size() == b.size();
                  ++refused;
                  continue;
                }
                const size_t ny = x.size();
                const uint64_t dy = tools::DiffBits(a.data(), b.data(), ny);
                const uint64_t ny0 = tools::DiffNaNOnly(a.data(), b.data(), ny);
                uint64_t dd = 0, nd = 0;
                const size_t values = wide ? da / 2 : da;
                if (da != db) dd = values + (wide ? db / 2 : db);
                else if (wide) DiffDoubles(a.data() + ny, b.data() + ny, values, &dd, &nd);
                else
                  dd = tools::DiffBits(a.data() + ny, b.data() + ny, da),
                  nd = tools::DiffNaNOnly(a.data() + ny, b.data() + ny, da);
                outputs += ny, delays += values;
                diffOutputs += dy - ny0, diffDelays += dd - nd, nanOutputs += ny0, nanDelays += nd;
                same = same && dy == ny0 && (dd == nd || !forceSteps);
              }
              steps[k] += stepsNew;
              toBlocks[k] += stepsOld && !stepsNew;
              ++byCutoff[k][ci][0];
              byCutoff[k][ci][1] += stepsNew;
              if (!stepsNew && !same) {
                ++differ[k];
                if (k != k64fc || lv == "mx" || forceSteps) ok = false;
              }
            }
          }
        }
      }
    }
    std::printf("%s:", lv.c_str());
    if (forceSteps)
      std::printf(" (every record set to one-sample steps) %llu output and %llu delay values compared, %llu and "
                  "%llu differ, %llu and %llu more differ in a NaN's sign or payload only (%llu runs refused by both "
                  "builds' InitAlloc);",
                  (unsigned long long)outputs, (unsigned long long)delays, (unsigned long long)diffOutputs,
                  (unsigned long long)diffDelays, (unsigned long long)nanOutputs, (unsigned long long)nanDelays,
                  (unsigned long long)refused);
    outputs = delays = diffOutputs = diffDelays = nanOutputs = nanDelays = refused = 0;
    for (int k = 0; k < kKinds; ++k)
      std::printf("  %s %d records, %d one-sample steps, %d of the others differ (%d took steps in the old build);",
                  kNames[k], records[k], steps[k], differ[k], toBlocks[k]);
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
