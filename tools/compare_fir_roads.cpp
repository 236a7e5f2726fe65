// Compares the FIR filters of two builds of libQuillon.Waveprim, loaded side by side, at every level: each level's
// own entries (namespace quillon::<level>) of the four single-rate tap types (32f, 32fc, 64f over 32f, 64fc over
// 32fc) and of their multi-rate records filter the same streams, and every output is compared bit for bit.
//
// Finite data (the comparison that must find nothing): uniform values in [-1, 1), and edge data drawn from zeros of
// both signs, subnormals, powers of two near the ends of the range, +-FLT_MAX and uniform values (sums that
// overflow, and infinities meeting infinities, included), as taps and as samples, with and without an initial
// delay line. Single-rate records: 1-70 taps and 80, 96, 127, 128, 129, 200, 257; calls of 1 to 1200 samples (both
// roads), source and destination 0 to 60 bytes past a 64-byte boundary, in place, streams cut into several calls
// and one-sample calls mixed in. Multi-rate records: up and down factors 1-5 with every phase, 1-64 taps, several
// call patterns, in place.
//
// Non-finite data (counted, not failed): one NaN or infinity in a stream on the direct road (calls shorter than the
// FFT road's), in the real or complex part; an output "reached" is non-finite although its sum does not hold that
// sample. The new build should reach none.
//
// Build (from the worktree):
//   g++ -std=c++20 -O2 -I. -Iinclude -Ibuild/generated/include -o build/compare_fir_roads tools/compare_fir_roads.cpp -ldl
// Run:
//   build/compare_fir_roads OLD.so NEW.so
// The exit status is 0 when no finite output differs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quillon/types.h"
#include "tools/common/loader.h"

namespace {

using namespace quillon;

struct Lib {
  tools::Library lib;
  Lib(const char* p, const char* as) : lib(p, as, "tulsCopy_8u") {}
  template <class F>
  F E(const std::string& lv, const std::string& fn) const {
    const uint64_t a = lib.symbols.Lookup(tools::LevelEntryPrefix(lv, fn));
    return a ? reinterpret_cast<F>(lib.bias + intptr_t(a)) : nullptr;
  }
};

// The entries of one tap type at one level.
typedef int (*AllocF)(FIRState**, const void*, int, const void*);
typedef int (*MrAllocF)(FIRState**, const void*, int, int, int, int, int, const void*);
typedef int (*FiltF)(const void*, void*, int, FIRState*);
typedef int (*FiltIF)(void*, int, FIRState*);
typedef int (*OneRF)(float, float*, FIRState*);
typedef int (*OneCF)(Complex32f, Complex32f*, FIRState*);
typedef int (*FreeF)(FIRState*);

struct Type {
  const char *alloc, *mrAlloc, *filt, *filtI, *one, *free;
  int sampleFloats;  // 1 real, 2 complex
  bool doubleTaps;
};
const Type kTypes[4] = {
    {"tulsFIRInitAlloc_32f", "tulsFIRMRInitAlloc_32f", "tulsFIR_32f", "tulsFIR_32f_I", "tulsFIROne_32f",
     "tulsFIRFree_32f", 1, false},
    {"tulsFIRInitAlloc_32fc", "tulsFIRMRInitAlloc_32fc", "tulsFIR_32fc", "tulsFIR_32fc_I", "tulsFIROne_32fc",
     "tulsFIRFree_32fc", 2, false},
    {"tulsFIRInitAlloc64f_32f", "tulsFIRMRInitAlloc64f_32f", "tulsFIR64f_32f", "tulsFIR64f_32f_I",
     "tulsFIROne64f_32f", "tulsFIRFree64f_32f", 1, true},
    {"tulsFIRInitAlloc64fc_32fc", "tulsFIRMRInitAlloc64fc_32fc", "tulsFIR64fc_32fc", "tulsFIR64fc_32fc_I",
     "tulsFIROne64fc_32fc", "tulsFIRFree64fc_32fc", 2, true},
};
const char* kTypeNames[4] = {"32f", "32fc", "64f", "64fc"};

struct Entries {
  AllocF alloc;
  MrAllocF mrAlloc;
  FiltF filt;
  FiltIF filtI;
  void* one;
  FreeF free;
  bool ok() const { return alloc && mrAlloc && filt && filtI && one && free; }
};
Entries EntriesOf(const Lib& L, const std::string& lv, const Type& t) {
  Entries e{L.E<AllocF>(lv, t.alloc), L.E<MrAllocF>(lv, t.mrAlloc), L.E<FiltF>(lv, t.filt),
            L.E<FiltIF>(lv, t.filtI),  L.E<void*>(lv, t.one),       L.E<FreeF>(lv, t.free)};
  if (!e.free) e.free = L.E<FreeF>("mx", t.free);  // Free is shared between levels
  if (!e.mrAlloc) e.mrAlloc = L.E<MrAllocF>("mx", t.mrAlloc);
  return e;
}

// ---- data -----------------------------------------------------------------------------------------------------------

tools::Rng rng{0x9E3779B97F4A7C15ull};

double Edge() {
  static const double pool[] = {0.0,     -0.0,    1.0,      -1.0,     0x1p-149, -0x1p-149, 0x1p-130, -0x1p-127,
                                0x1p-126, 1e-30,  0x1p100,  -0x1p120, 3e38,     -3e38,     FLT_MAX,  -FLT_MAX,
                                0.5,     -0.25,   1e-45,    1e20};
  const uint64_t r = rng.Next() % 28;
  if (r < sizeof pool / sizeof pool[0]) return pool[r];
  return rng.Uniform(-1, 1);
}
// Numbers of a stream or taps: kind 0 uniform, 1 edge.
std::vector<double> Numbers(size_t n, int kind) {
  std::vector<double> v(n);
  for (double& x : v) x = kind == 0 ? rng.Uniform(-1, 1) : Edge();
  return v;
}
std::vector<float> Floats(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// Taps as the entries take them: floats or doubles, real or complex (parts interleaved).
struct Taps {
  std::vector<float> f;
  std::vector<double> d;
  const void* p(bool doubleTaps) const { return doubleTaps ? (const void*)d.data() : (const void*)f.data(); }
};
Taps MakeTaps(int L, int parts, int kind) {
  Taps t;
  t.d = Numbers(size_t(L) * parts, kind);
  t.f = Floats(t.d);
  return t;
}

// A buffer whose array starts `off` bytes past a 64-byte boundary.
struct Buf {
  std::vector<unsigned char> raw;
  unsigned char* p;
  Buf(size_t bytes, int off) : raw(bytes + 192) {
    p = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t(63)) + off;
  }
};

// ---- runs -----------------------------------------------------------------------------------------------------------

// A call pattern: piece m > 0 a block call of m iterations, m < 0 that many one-sample calls (single-rate only); the
// last piece repeats until the stream ends.
struct Run {
  int srcOff, dstOff;
  bool inPlace;
  std::vector<int> pieces;
};

// Filters `iters` iterations of x (D samples of `sf` floats each) through the record and returns every output word.
std::vector<uint32_t> Filter(const Entries& e, FIRState* st, const std::vector<float>& x, int iters, int U, int D,
                             int sf, const Run& run) {
  const size_t inFloats = size_t(iters) * D * sf, outFloats = size_t(iters) * U * sf;
  Buf s(inFloats * 4, run.srcOff), d(std::max(inFloats, outFloats) * 4, run.dstOff);
  float* ps = reinterpret_cast<float*>(s.p);
  float* pd = reinterpret_cast<float*>(d.p);
  std::memcpy(ps, x.data(), inFloats * 4);
  if (run.inPlace) std::memcpy(pd, x.data(), inFloats * 4);
  std::vector<float> outs;
  outs.reserve(outFloats);
  int done = 0;
  size_t k = 0;
  while (done < iters) {
    const int piece = run.pieces[std::min(k++, run.pieces.size() - 1)];
    const int m = std::min(std::abs(piece), iters - done);
    if (piece < 0) {
      for (int i = 0; i < m; ++i) {
        const float* in = ps + size_t(done + i) * sf;
        if (sf == 1) {
          float y;
          reinterpret_cast<OneRF>(e.one)(*in, &y, st);
          outs.push_back(y);
        } else {
          Complex32f y;
          reinterpret_cast<OneCF>(e.one)(Complex32f{in[0], in[1]}, &y, st);
          outs.push_back(y.re), outs.push_back(y.im);
        }
      }
    } else if (run.inPlace) {
      // In place the outputs overwrite the inputs of their own call (up factor 1 or U <= D keeps them apart).
      float* io = pd + size_t(done) * D * sf;
      std::vector<float> keep(io, io + size_t(m) * D * sf);
      e.filtI(io, m, st);
      outs.insert(outs.end(), io, io + size_t(m) * U * sf);
      std::memcpy(io, keep.data(), keep.size() * 4);  // the next call's inputs stay where they were
    } else {
      e.filt(ps + size_t(done) * D * sf, pd + size_t(done) * U * sf, m, st);
      outs.insert(outs.end(), pd + size_t(done) * U * sf, pd + size_t(done + m) * U * sf);
    }
    done += m;
  }
  std::vector<uint32_t> w(outs.size());
  std::memcpy(w.data(), outs.data(), outs.size() * 4);
  return w;
}

long long compared = 0, differ = 0, nanOnly = 0, calls = 0;
void Count(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what, const std::string& lv,
           int type, int L, int extra) {
  compared += static_cast<long long>(a.size());
  ++calls;
  if (a.size() != b.size()) {
    ++differ;
    std::printf("DIFF size %s %s %s L %d (%d)\n", what, lv.c_str(), kTypeNames[type], L, extra);
    return;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const bool na = (a[i] & 0x7fffffffu) > 0x7f800000u, nb = (b[i] & 0x7fffffffu) > 0x7f800000u;
    if (na && nb) {
      ++nanOnly;
      continue;
    }
    if (differ++ < 30)
      std::printf("DIFF %s %s %s L %d (%d) output word %zu: %08x against %08x\n", what, lv.c_str(), kTypeNames[type],
                  L, extra, i, a[i], b[i]);
  }
}

FIRState* Single(const Entries& e, const Type& t, const Taps& taps, int L, const std::vector<float>* dly) {
  FIRState* st = nullptr;
  if (e.alloc(&st, taps.p(t.doubleTaps), L, dly ? dly->data() : nullptr) != 0) return nullptr;
  return st;
}

void SingleRate(const Lib& A, const Lib& B, const std::string& lv, int type) {
  const Type& t = kTypes[type];
  const Entries ea = EntriesOf(A, lv, t), eb = EntriesOf(B, lv, t);
  if (!ea.ok() || !eb.ok()) return;
  const int sf = t.sampleFloats;
  std::vector<int> taps;
  for (int L = 1; L <= 70; ++L) taps.push_back(L);
  for (int L : {80, 96, 127, 128, 129, 200, 257}) taps.push_back(L);
  const std::vector<Run> runs = {
      {0, 0, false, {100000}}, {4, 0, false, {100000}}, {0, 4, false, {100000}},  {8, 12, false, {100000}},
      {20, 36, false, {100000}}, {60, 60, false, {100000}}, {12, 28, false, {100000}}, {0, 0, true, {100000}},
      {4, 4, true, {100000}},    {0, 0, false, {1}},        {0, 0, false, {5, 500}},   {4, 8, false, {37, 100}},
      {0, 0, false, {-3, 64, -1, 63}}, {0, 4, true, {511, 9}}, {0, 0, false, {-7, 200}},
  };
  for (int L : taps)
    for (int kind = 0; kind < 2; ++kind) {
      const Taps h = MakeTaps(L, sf == 2 ? 2 : 1, kind);
      const std::vector<float> dly = Floats(Numbers(size_t(L) * sf, kind));
      for (int n : {1, 3, 7, 16, 33, 100, 300, 511, 600, 1200}) {
        if (L > 100 && (n == 3 || n == 16)) continue;
        const std::vector<float> x = Floats(Numbers(size_t(n) * sf, kind));
        for (size_t r = 0; r < runs.size(); ++r) {
          if (runs[r].pieces.size() > 1 && n < 33) continue;
          const std::vector<float>* d = (r + L) % 3 == 0 ? &dly : nullptr;
          FIRState* sa = Single(ea, t, h, L, d);
          FIRState* sb = Single(eb, t, h, L, d);
          if (!sa || !sb) {
            std::printf("DIFF init %s %s L %d\n", lv.c_str(), kTypeNames[type], L);
            ++differ;
            continue;
          }
          Count(Filter(ea, sa, x, n, 1, 1, sf, runs[r]), Filter(eb, sb, x, n, 1, 1, sf, runs[r]), "single-rate", lv,
                type, L, int(r) * 10000 + n);
          ea.free(sa), eb.free(sb);
        }
      }
    }
}

void MultiRate(const Lib& A, const Lib& B, const std::string& lv, int type) {
  const Type& t = kTypes[type];
  const Entries ea = EntriesOf(A, lv, t), eb = EntriesOf(B, lv, t);
  if (!ea.ok() || !eb.ok()) return;
  const int sf = t.sampleFloats;
  const std::vector<Run> runs = {{0, 0, false, {100000}}, {4, 8, false, {100000}}, {0, 0, false, {1}},
                                 {0, 0, false, {3, 17}},  {0, 0, true, {100000}},  {4, 4, true, {5, 9}}};
  for (int U = 1; U <= 5; ++U)
    for (int D = 1; D <= 5; ++D)
      for (int L : {1, 2, 3, 5, 7, 8, 13, 24, 33, 40, 64})
        for (int kind = 0; kind < 2; ++kind) {
          const Taps h = MakeTaps(L, sf, kind);
          const int P = (L + U - 1) / U;
          const std::vector<float> dly = Floats(Numbers(size_t(P) * sf, kind));
          for (int uP = 0; uP < U; ++uP)
            for (int dP = 0; dP < D; ++dP) {
              const int iters = 40 + (L + U + D) % 23;
              const std::vector<float> x = Floats(Numbers(size_t(iters) * D * sf, kind));
              for (size_t r = 0; r < runs.size(); ++r) {
                if (runs[r].inPlace && U > D) continue;
                const float* dl = (r + L + uP) % 2 ? dly.data() : nullptr;
                FIRState *sa = nullptr, *sb = nullptr;
                const int qa = ea.mrAlloc(&sa, h.p(t.doubleTaps), L, U, uP, D, dP, dl);
                const int qb = eb.mrAlloc(&sb, h.p(t.doubleTaps), L, U, uP, D, dP, dl);
                if (qa != 0 || qb != 0) {
                  std::printf("DIFF mr init %s %s L %d\n", lv.c_str(), kTypeNames[type], L);
                  ++differ;
                  continue;
                }
                Count(Filter(ea, sa, x, iters, U, D, sf, runs[r]), Filter(eb, sb, x, iters, U, D, sf, runs[r]),
                      "multi-rate", lv, type, L, ((U * 10 + D) * 10 + uP) * 10 + dP);
                ea.free(sa), eb.free(sb);
              }
            }
        }
}

// ---- non-finite reach -------------------------------------------------------------------------------------------

bool NonFinite(const uint32_t* w, int sf) {
  for (int i = 0; i < sf; ++i)
    if ((w[i] & 0x7f800000u) == 0x7f800000u) return true;
  return false;
}

// Outputs of a stream of n samples (a NaN or infinity at k) that are non-finite though their sum does not hold x[k].
long long Reached(const Entries& e, const Type& t, int L, int U, int uP, int D, int dP, int iters, int k,
                  float bad) {
  const int sf = t.sampleFloats;
  tools::Rng keep = rng;
  const Taps h = MakeTaps(L, sf, 0);
  std::vector<float> x = Floats(Numbers(size_t(iters) * D * sf, 0));
  rng = keep;
  x[size_t(k) * sf + size_t(k % sf)] = bad;
  FIRState* st = nullptr;
  if (U == 1 && D == 1 && uP == 0 && dP == 0) e.alloc(&st, h.p(t.doubleTaps), L, nullptr);
  else e.mrAlloc(&st, h.p(t.doubleTaps), L, U, uP, D, dP, nullptr);
  const std::vector<uint32_t> y = Filter(e, st, x, iters, U, D, sf, Run{0, 0, false, {100000}});
  e.free(st);
  long long reached = 0;
  for (int m = 0; m < iters * U; ++m) {
    const long long idx = (long long)m * D + dP - ((long long)k * U + uP);  // the tap x[k] meets in output m
    const bool holds = idx >= 0 && idx < L;
    reached += !holds && NonFinite(y.data() + size_t(m) * sf, sf);
  }
  return reached;
}

void NonFiniteReach(const Lib& A, const Lib& B, const std::string& lv) {
  for (int type = 0; type < 4; ++type) {
    const Entries ea = EntriesOf(A, lv, kTypes[type]), eb = EntriesOf(B, lv, kTypes[type]);
    if (!ea.ok() || !eb.ok()) continue;
    long long ra = 0, rb = 0;
    const float bads[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    const int n = kTypes[type].sampleFloats == 2 ? 250 : 300;  // below the FFT road's call length
    for (int L : {5, 16, 31, 32, 33, 40, 63, 64, 65, 70, 100})
      for (int k = 120; k < 140; ++k)
        for (float bad : bads) {
          ra += Reached(ea, kTypes[type], L, 1, 0, 1, 0, n, k, bad);
          rb += Reached(eb, kTypes[type], L, 1, 0, 1, 0, n, k, bad);
        }
    long long ma = 0, mb = 0;
    for (int U = 1; U <= 4; ++U)
      for (int D = 1; D <= 4; ++D)
        for (int L : {7, 24, 33})
          for (int uP = 0; uP < U; ++uP)
            for (int k = 60; k < 68; ++k) {
              if (U == 1 && D == 1) continue;
              ma += Reached(ea, kTypes[type], L, U, uP, D, D - 1, 150, k, bads[k % 3]);
              mb += Reached(eb, kTypes[type], L, U, uP, D, D - 1, 150, k, bads[k % 3]);
            }
    std::printf("%s %s non-finite reach: single-rate old %lld new %lld, multi-rate old %lld new %lld\n", lv.c_str(),
                kTypeNames[type], ra, rb, ma, mb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so\n", argv[0]);
    return 2;
  }
  Lib A(argv[1], "old_fir_roads"), B(argv[2], "new_fir_roads");
  for (const char* lv : tools::kLevelNames) {
    const long long c0 = compared, d0 = differ, n0 = nanOnly, k0 = calls;
    for (int type = 0; type < 4; ++type) {
      SingleRate(A, B, lv, type);
      MultiRate(A, B, lv, type);
    }
    if (calls == k0) continue;  // served by another level's entries
    std::printf("%s: %lld calls, %lld output words compared, %lld differ, %lld NaN-only\n", lv, calls - k0,
                compared - c0, differ - d0, nanOnly - n0);
    NonFiniteReach(A, B, lv);
    std::fflush(stdout);
  }
  std::printf("total: %lld calls, %lld output words compared, %lld differ, %lld NaN-only\n", calls, compared, differ,
              nanOnly);
  return differ != 0;
}
