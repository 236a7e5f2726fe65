// Compares the single-precision biquad cascades of two builds of libQuillon.Waveprim, loaded side by side, at every
// level: each level's own entries (tulsIIRInitAlloc_BiQuad_32f, tulsIIR_32f, tulsIIR_32f_I, tulsIIROne_32f,
// tulsIIRFree_32f of namespace quillon::<level>, found in the libraries' symbol tables) build one state per library
// from the same taps and initial delay line and filter the same data through a run of calls, so that the delay
// line carries over from call to call; after every call the outputs and the whole delay line of the two states are
// compared bit for bit, values NaN in both builds as NaN (a difference in a NaN's sign or payload only is counted
// apart: which NaN comes out where several meet is not a result of the filter). Sections 1 to 20; call lengths 1 to 70, across the 1024-sample blocks and 65536; the calls
// of a run alternate between the out-of-place, in-place and one-sample forms. Data: random, large values beside
// small ones (2^25 beside small integers and 2^-24), denormals, signed zeros (alone too), NaN and infinities; taps:
// stable random, large-gain, denormal and non-finite coefficients. A run whose record in the new build takes one-sample steps
// (its block method unsound for its taps) is counted and left out; with --steps every record of both builds is set
// to take one-sample steps (its road word set to iir::kStepsOnly after it is built), and every run is compared.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_iir_biquad
// Run:
//   build/compare_iir_biquad [--mxcsr HEX] [--steps] OLD.so NEW.so [levels...]
//                                                             (levels: mx m7 u8 y8 e9 l9, the default; the
//                                                              dispatcher serves n8 with the u8 entries; --mxcsr:
//                                                              the control register the comparison runs under,
//                                                              1F80 by default, e.g. 3F80 rounds down, 9FC0
//                                                              flushes denormals)
//   build/compare_iir_biquad [--steps] --time OLD.so NEW.so [levels...] (median time per call of each library's level
//                                                              entry, sections 1, 2, 4, 8, 16 on 1024 and 65536
//                                                              samples; pin it to one core with taskset)
// The two libraries are copied to temporary files of their own names first, so that both load. The exit status is
// 0 when no value differs but as a NaN.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "tools/common/loader.h"
#include "filters/iir/iir_state.h"

namespace {

namespace tools = quillon::tools;

using InitFn = int (*)(IIRState**, const float*, int, const float*);
using FilterFn = int (*)(const float*, float*, int, IIRState*);
using FilterIFn = int (*)(float*, int, IIRState*);
using OneFn = int (*)(float, float*, IIRState*);
using FreeFn = int (*)(IIRState*);

using tools::Bits;
using tools::FromBits;

// Each level's own entries, found in the library's symbol table.
using Lib = tools::Library;

struct Entries {
  InitFn init;
  FilterFn filter;
  FilterIFn filterI;
  OneFn one;
  FreeFn free;
  Entries(const Lib& lib, const std::string& lv)
      : init(lib.Entry<InitFn>(lv, "tulsIIRInitAlloc_BiQuad_32f")),
        filter(lib.Entry<FilterFn>(lv, "tulsIIR_32f")),
        filterI(lib.Entry<FilterIFn>(lv, "tulsIIR_32f_I")),
        one(lib.Entry<OneFn>(lv, "tulsIIROne_32f")),
        free(lib.Entry<FreeFn>(lv, "tulsIIRFree_32f")) {}
};

struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return uint32_t(s >> 32);
  }
  float Unit() { return float(int32_t(Next() >> 8) - (1 << 23)) * (1.0f / (1 << 23)); }  // [-1, 1)
};


// Data kinds: 0 random, 1 large beside small, 2 denormals and signed zeros, 3 NaN and infinities among random values,
// 4 impulses and steps (long runs of equal values, zeros of both signs), 5 zeros of both signs only (with a zero
// delay line every sum in the filter is a sum of zeros, whose sign the rounding direction picks).
float Sample(Rng& r, int kind, int i) {
  switch (kind) {
    case 0: return r.Unit();
    case 1: {
      const uint32_t k = r.Next() % 6;
      return k == 0 ? 33554432.0f * (r.Next() & 1 ? 1 : -1)
             : k == 1 ? float(int(r.Next() % 7) - 3)
             : k == 2 ? 0x1p-24f * float(int(r.Next() % 5) - 2)
             : k == 3 ? 1e8f * r.Unit()
                      : r.Unit();
    }
    case 2: {
      const uint32_t k = r.Next() % 5;
      return k == 0 ? FromBits(r.Next() & 0x807fffffu)  // denormal (or zero) of either sign
             : k == 1 ? (r.Next() & 1 ? -0.0f : 0.0f)
             : k == 2 ? 1e-38f * r.Unit()
                      : 1e-30f * r.Unit();
    }
    case 3: {
      const uint32_t k = r.Next() % 40;
      return k == 0 ? FromBits(0x7fc00000u | (r.Next() & 0x803fffffu))  // quiet NaN with a payload
             : k == 1 ? INFINITY
             : k == 2 ? -INFINITY
                      : r.Unit();
    }
    case 4: return (i / 37) % 3 == 0 ? 1.0f : ((i / 37) % 3 == 1 ? -0.0f : 0.0f);
    default: return r.Next() & 1 ? -0.0f : 0.0f;
  }
}

// Tap kinds: 0 stable random, 1 large gain and poles near the unit circle, 2 denormal and tiny coefficients,
// 3 one section with an infinite or NaN coefficient among stable ones, 4 unstable (outputs overflow).
std::vector<float> Taps(Rng& r, int kind, int S) {
  std::vector<float> h;
  for (int s = 0; s < S; ++s) {
    float t[6] = {0.5f + 0.25f * r.Unit(), r.Unit(), r.Unit(), 1.0f + 0.5f * r.Unit(), 0.5f * r.Unit(),
                  0.3f * r.Unit()};
    if (kind == 1) {
      const float rad = 0.999f, th = 3.0f * std::fabs(r.Unit());
      t[0] = 1000.0f * r.Unit() + 0.5f, t[3] = 1.0f, t[4] = -2.0f * rad * std::cos(th), t[5] = rad * rad;
    } else if (kind == 2) {
      t[1] = FromBits(r.Next() & 0x807fffffu), t[2] = 1e-38f * r.Unit(), t[5] = FromBits(r.Next() & 0x801fffffu);
    } else if (kind == 3 && s == S / 2) {
      const float bad[3] = {INFINITY, -INFINITY, NAN};
      t[1 + r.Next() % 5] = bad[r.Next() % 3];
      if (t[0] != t[0]) t[0] = 1;
    } else if (kind == 4) {
      t[4] = 2.5f + r.Unit(), t[5] = 1.5f;
    }
    h.insert(h.end(), t, t + 6);
  }
  return h;
}

struct Count {
  uint64_t outputs = 0, delays = 0, runs = 0, calls = 0, diffOut = 0, diffDelay = 0, diffStatus = 0;
  uint64_t nanOut = 0, nanDelay = 0;  // values NaN in both builds, differing in sign or payload only
  uint64_t stepping = 0;  // runs left out: the new build's record takes one-sample steps (its block method unsound)
};

// One run: both libraries' states of one level from the same taps, the same calls.
bool forceSteps = false;  // --steps

void Run(const Entries& a, const Entries& b, const std::vector<float>& taps, int S, const float* dly,
         const std::vector<int>& lens, int dataKind, uint64_t seed, Count& c, const char* what) {
  IIRState *sa = nullptr, *sb = nullptr;
  const int ra = a.init(&sa, taps.data(), S, dly), rb = b.init(&sb, taps.data(), S, dly);
  if (ra != rb) ++c.diffStatus;
  if (ra != 0 || rb != 0) {
    if (sa) a.free(sa);
    if (sb) b.free(sb);
    return;
  }
  if (forceSteps) sa->road = sb->road = quillon::iir::kStepsOnly;
  if (quillon::iir::StepsOnly(sb) && !forceSteps) {
    ++c.stepping;
    a.free(sa);
    b.free(sb);
    return;
  }
  ++c.runs;
  Rng r{seed};
  int at = 0;
  for (size_t q = 0; q < lens.size(); ++q) {
    const int n = lens[q];
    std::vector<float> x(size_t(n) + 2), ya(size_t(n) + 2, 7.0f), yb(size_t(n) + 2, 7.0f);
    for (int i = 0; i < n; ++i) x[size_t(i)] = Sample(r, dataKind, at + i);
    // Odd runs start the arrays one float in (the caller's arrays need only float alignment).
    const size_t off = (q + seed) % 2;
    int sta = 0, stb = 0;
    switch ((q + seed / 3) % 3) {
      case 0:
        sta = a.filter(x.data() + off, ya.data() + off, n, sa);
        stb = b.filter(x.data() + off, yb.data() + off, n, sb);
        break;
      case 1:
        std::memcpy(ya.data() + off, x.data() + off, sizeof(float) * size_t(n));
        std::memcpy(yb.data() + off, x.data() + off, sizeof(float) * size_t(n));
        sta = a.filterI(ya.data() + off, n, sa);
        stb = b.filterI(yb.data() + off, n, sb);
        break;
      default:
        for (int i = 0; i < n && i < 200; ++i) {
          sta |= a.one(x[off + size_t(i)], &ya[off + size_t(i)], sa);
          stb |= b.one(x[off + size_t(i)], &yb[off + size_t(i)], sb);
        }
        for (int i = 200; i < n; ++i) ya[off + size_t(i)] = yb[off + size_t(i)] = 0;
        break;
    }
    ++c.calls;
    if (sta != stb) ++c.diffStatus;
    for (int i = 0; i < n; ++i) {
      ++c.outputs;
      if (Bits(ya[off + size_t(i)]) != Bits(yb[off + size_t(i)])) {
        if (std::isnan(ya[off + size_t(i)]) && std::isnan(yb[off + size_t(i)])) {
          ++c.nanOut;
          continue;
        }
        if (c.diffOut < 10)
          std::fprintf(stderr, "%s S=%d call %zu n=%d: y[%d] %a against %a\n", what, S, q, n, i, ya[off + size_t(i)],
                       yb[off + size_t(i)]);
        ++c.diffOut;
      }
    }
    const float* da = static_cast<const float*>(sa->delayLine);
    const float* db = static_cast<const float*>(sb->delayLine);
    for (int i = 0; i < 2 * S; ++i) {
      ++c.delays;
      if (Bits(da[i]) != Bits(db[i])) {
        if (std::isnan(da[i]) && std::isnan(db[i])) {
          ++c.nanDelay;
          continue;
        }
        if (c.diffDelay < 10)
          std::fprintf(stderr, "%s S=%d call %zu n=%d: delay[%d] %a against %a\n", what, S, q, n, i, da[i], db[i]);
        ++c.diffDelay;
      }
    }
    at += n;
  }
  a.free(sa);
  b.free(sb);
}


// The thread's processor time: on a loaded machine, wall time counts the waits for a core.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Median over five rounds of the processor time per call, each round at least 5 ms of calls of one library, the
// libraries alternating.
void Time(const Entries& a, const Entries& b, const std::string& lv) {
  for (int n : {1024, 65536}) {
    for (int S : {1, 2, 4, 8, 16}) {
      Rng tr{uint64_t(S) * 77 + 5};
      const std::vector<float> taps = Taps(tr, 0, S);
      std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
      for (float& v : x) v = tr.Unit();
      IIRState *sa = nullptr, *sb = nullptr;
      if (a.init(&sa, taps.data(), S, nullptr) != 0 || b.init(&sb, taps.data(), S, nullptr) != 0) std::exit(2);
      if (forceSteps) sa->road = sb->road = quillon::iir::kStepsOnly;
      std::vector<double> ta, tb;
      for (int round = 0; round < 5; ++round) {
        for (int which = 0; which < 2; ++which) {
          const Entries& e = which ? b : a;
          IIRState* st = which ? sb : sa;
          e.filter(x.data(), y.data(), n, st);
          const double t0 = CpuSeconds();
          long calls = 0;
          double el = 0;
          do {  // the clock is read every 64 Ki samples: reading it is a system call
            for (int q = 0; q < 65536 / n; ++q, ++calls) e.filter(x.data(), y.data(), n, st);
            el = CpuSeconds() - t0;
          } while (el < 0.005);
          (which ? tb : ta).push_back(el / double(calls) * 1e9);
        }
      }
      std::sort(ta.begin(), ta.end());
      std::sort(tb.begin(), tb.end());
      std::printf("%s  S=%2d  n=%5d  old %10.0f ns  new %10.0f ns  new/old %.2f\n", lv.c_str(), S, n, ta[2], tb[2],
                  tb[2] / ta[2]);
      std::fflush(stdout);
      a.free(sa);
      b.free(sb);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --mxcsr HEX: the control register both libraries run under (rounding, flush-to-zero, denormals-are-zero).
  uint32_t csr = 0x1F80;
  if (argc > 2 && std::strcmp(argv[1], "--mxcsr") == 0) {
    csr = uint32_t(std::strtoul(argv[2], nullptr, 16));
    argv += 2, argc -= 2;
  }
  if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) forceSteps = true, ++argv, --argc;
  const bool timing = argc > 1 && std::strcmp(argv[1], "--time") == 0;
  if (argc < 3 + timing) {
    std::fprintf(stderr, "usage: %s [--mxcsr HEX] [--steps] [--time] OLD.so NEW.so [levels...]\n", argv[0]);
    return 2;
  }
  const Lib oldLib(argv[1 + timing], "old_waveprim", "tulsIIR_32f");
  const Lib newLib(argv[2 + timing], "new_waveprim", "tulsIIR_32f");
  std::vector<std::string> levels;
  for (int i = 3 + timing; i < argc; ++i) levels.emplace_back(argv[i]);
  if (levels.empty()) levels = {"mx", "m7", "u8", "y8", "e9", "l9"};  // n8 is served by the u8 entries
  if (timing) {
    for (const std::string& lv : levels) Time(Entries(oldLib, lv), Entries(newLib, lv), lv);
    return 0;
  }
  Count total;
  for (const std::string& lv : levels) {
    const Entries a(oldLib, lv), b(newLib, lv);
    Count c;
    _mm_setcsr(csr);
    for (int S = 1; S <= 20; ++S) {
      for (int tapKind = 0; tapKind < 5; ++tapKind) {
        Rng tr{uint64_t(1000 * S + tapKind + 1) * 0x9e3779b97f4a7c15ull};
        const std::vector<float> taps = Taps(tr, tapKind, S);
        std::vector<float> dly(size_t(2 * S));
        for (float& d : dly) d = tr.Unit();
        for (int dataKind = 0; dataKind < 6; ++dataKind) {
          const uint64_t seed = uint64_t(S) * 131 + uint64_t(tapKind) * 17 + uint64_t(dataKind) * 3 + 1;
          const std::string what = lv + " taps " + std::to_string(tapKind) + " data " + std::to_string(dataKind);
          // Each length 1..70 in a run of calls that carries the delay line over, across a block boundary too.
          for (int len = 1; len <= 70; ++len) {
            const std::vector<int> lens = {len, len, (len * 7) % 71 + 1, len + 1024, 1, 4 * S + (len % 3), len};
            Run(a, b, taps, S, (len % 2) ? dly.data() : nullptr, lens, dataKind, seed * 977 + uint64_t(len), c,
                what.c_str());
          }
          // Long calls: 65536 samples, then lengths around the blocks.
          Run(a, b, taps, S, dly.data(), {65536, 1023, 1025, 2048 + 5, 3 * 1024 + 2}, dataKind, seed, c, what.c_str());
        }
      }
    }
    std::printf("%s: %llu runs (%llu more whose new record takes one-sample steps), %llu calls, %llu outputs, %llu "
                "delay values compared; %llu outputs, %llu delay values, %llu statuses differ; %llu outputs, %llu "
                "delay values differ in a NaN's sign or payload only\n",
                lv.c_str(), (unsigned long long)c.runs, (unsigned long long)c.stepping, (unsigned long long)c.calls,
                (unsigned long long)c.outputs, (unsigned long long)c.delays, (unsigned long long)c.diffOut,
                (unsigned long long)c.diffDelay, (unsigned long long)c.diffStatus, (unsigned long long)c.nanOut,
                (unsigned long long)c.nanDelay);
    _mm_setcsr(0x1F80);
    total.runs += c.runs, total.calls += c.calls, total.outputs += c.outputs, total.delays += c.delays;
    total.stepping += c.stepping;
    total.diffOut += c.diffOut, total.diffDelay += c.diffDelay, total.diffStatus += c.diffStatus;
    total.nanOut += c.nanOut, total.nanDelay += c.nanDelay;
  }
  std::printf("total: %llu runs (%llu left out: one-sample steps), %llu calls, %llu outputs, %llu delay values; %llu "
              "differences, %llu more in a NaN's sign or payload only\n",
              (unsigned long long)total.runs, (unsigned long long)total.stepping, (unsigned long long)total.calls,
              (unsigned long long)total.outputs, (unsigned long long)total.delays,
              (unsigned long long)(total.diffOut + total.diffDelay + total.diffStatus),
              (unsigned long long)(total.nanOut + total.nanDelay));
  return total.diffOut + total.diffDelay + total.diffStatus ? 1 : 0;
}
