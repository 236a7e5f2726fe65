// Compares two builds of libQuillon.Waveprim, loaded side by side, on the level entries of initialisation and of the
// FIR and IIR filters whose code lives in shared helpers: Copy (8u, 16s, 32s, 32f, 64f) and Set (8u, 16s, 32s, 32f,
// 32sc, 32fc) at lengths 0-400 and across the streaming thresholds (up to 40 MiB), at many source and destination
// offsets, guard bytes included; IIR filters of arbitrary order 1-14 with real and complex taps (block and
// one-sample calls carrying the delay line from call to call); FIR filters with single- and double-precision real
// taps of 1-70 taps (one-sample and block calls), their release (and the context error of the other tap type's
// release). Data: random, large values beside small integers, and edge values (signed zeros, infinities, NaNs,
// denormals). Each level's own entries (namespace quillon::<level>, found in the symbol tables) are called; the
// filters at n8 are left out (the dispatcher serves n8 with the u8 entries). Outputs go to 64-byte aligned buffers
// in both libraries, since some block filters choose their grouping by alignment. Every output bit and status is
// compared; the counts are printed per entry and level.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_init_filters
// Run:
//   build/compare_init_filters OLD.so NEW.so [levels...]        (levels: mx m7 u8 n8 y8 e9 l9; default all)
// The two libraries are copied to temporary files of their own names first, so that both load. The exit status is
// 0 when no bit differs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <map>

#include "tools/common/loader.h"

struct IIRState;
struct FIRState;
namespace {
// A build of the library and its level entries (quillon::<level>::<fn>, found in its symbol table).
struct Lib {
  quillon::tools::Library lib;
  Lib(const char* path, const char* as) : lib(path, as, "tulsCopy_8u") {}
  template <class F>
  F Entry(const std::string& level, const std::string& fn) const {
    return lib.template Internal<F>(quillon::tools::LevelEntryPrefix(level, fn));
  }
};

struct Rng {
  uint64_t s;
  uint64_t Next() { s ^= s << 13, s ^= s >> 7, s ^= s << 17; return s; }
  float Unit() { return float(int32_t(Next() >> 40) - (1 << 23)) * (1.0f / (1 << 23)); }
};
// Output buffers on 64-byte boundaries, so that the two libraries see the same alignments.
struct AVec {
  float* p;
  size_t n;
  explicit AVec(size_t k) : p(static_cast<float*>(std::aligned_alloc(64, (k * 4 + 127) / 64 * 64))), n(k) {}
  ~AVec() { std::free(p); }
  float* data() { return p; }
  float& operator[](size_t i) { return p[i]; }
};
long long compared = 0, differ = 0;
std::map<std::string, std::pair<long long, long long>> tally;
void Check(bool same, const char* what, const std::string& lv, long a, long b) {
  ++compared;
  auto& t = tally[std::string(what) + " " + lv];
  ++t.first;
  if (!same) ++t.second;
  if (!same && differ++ < 10) std::printf("DIFF %s %s %ld %ld\n", what, lv.c_str(), a, b);
}
float Edge(Rng& r) {
  static const float e[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, -NAN, 1e-40f, -1e-40f, 33554432.0f, 1.0f,
                            5.9604645e-8f, 3e38f, -3e38f, 1e-30f};
  return e[r.Next() % (sizeof e / sizeof e[0])];
}
float Data(Rng& r, int mode) {
  if (mode == 1 && r.Next() % 8 == 0) return Edge(r);
  if (mode == 2) return (r.Next() % 2) ? 33554432.0f * r.Unit() : float(int(r.Next() % 7));
  return r.Unit();
}
}  // namespace

int main(int argc, char** argv) {
  Lib A(argv[1], "old_pairs"), B(argv[2], "new_pairs");
  std::vector<std::string> levels = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};
  if (argc > 3) levels.assign(argv + 3, argv + argc);
  Rng rng{0x9e3779b97f4a7c15ull};
  for (const auto& lv : levels) {
    // ---- copy
    {
      using F = int (*)(const void*, void*, int);
      const char* names[] = {"tulsCopy_8u", "tulsCopy_16s", "tulsCopy_32s", "tulsCopy_32f", "tulsCopy_64f"};
      const int sz[] = {1, 2, 4, 4, 8};
      std::vector<uint8_t> src(48 << 20), da((48 << 20) + 128), db((48 << 20) + 128);
      for (auto& b : src) b = uint8_t(rng.Next());
      for (int k = 0; k < 5; ++k) {
        F fa = A.Entry<F>(lv, names[k]), fb = B.Entry<F>(lv, names[k]);
        std::vector<long> lens;
        for (long n = 0; n <= 400; ++n) lens.push_back(n);
        for (long n : {1000L, 4095L, 65536L, 131073L, 300001L, 600000L, 1100000L, 5000000L, 40000000L / sz[k]}) lens.push_back(n);
        for (long n : lens) {
          const int offs = n > 100000 ? 3 : 32;
          for (int so = 0; so < offs; so += (n > 100000 ? 1 : 1)) {
            const int dof = (so * 7 + int(n)) % 32;
            std::memset(da.data(), 0xA5, size_t(n) * sz[k] + 64 + 32);
            std::memset(db.data(), 0xA5, size_t(n) * sz[k] + 64 + 32);
            const int ra = fa(src.data() + so * sz[k], da.data() + dof * sz[k] % 64, int(n));
            const int rb = fb(src.data() + so * sz[k], db.data() + dof * sz[k] % 64, int(n));
            Check(ra == rb && std::memcmp(da.data(), db.data(), size_t(n) * sz[k] + 64 + 32) == 0, names[k], lv, n, so);
          }
        }
      }
    }
    // ---- set
    {
      const long big = 48L << 20;
      std::vector<uint8_t> da(big + 256), db(big + 256);
      using F8 = int (*)(uint8_t, uint8_t*, int);
      using F16 = int (*)(int16_t, int16_t*, int);
      using F32 = int (*)(int32_t, int32_t*, int);
      using F64 = int (*)(uint64_t, uint64_t*, int);  // 32sc / 32fc by value: 8 bytes in one register
      struct Case { const char* name; int sz; int kind; };
      const Case cases[] = {{"tulsSet_8u", 1, 0}, {"tulsSet_16s", 2, 1}, {"tulsSet_32s", 4, 2}, {"tulsSet_32f", 4, 3},
                            {"tulsSet_32sc", 8, 4}, {"tulsSet_32fc", 8, 5}};
      for (const Case& c : cases) {
        std::vector<long> lens;
        for (long n = 0; n <= 300; ++n) lens.push_back(n);
        for (long n : {1000L, 4097L, 131073L, 262145L, 524289L, 600000L, 1100000L, 3000000L}) lens.push_back(n);
        lens.push_back((40L << 20) / c.sz);
        for (long n : lens) {
          for (int off = 0; off < (n > 100000 ? 3 : 17); ++off) {
            const size_t bytes = size_t(n) * c.sz + 64;
            std::memset(da.data(), 0x5A, bytes + 32);
            std::memset(db.data(), 0x5A, bytes + 32);
            const uint64_t v = rng.Next();
            int ra = 0, rb = 0;
            uint8_t* pa = da.data() + off;
            uint8_t* pb = db.data() + off;
            switch (c.kind) {
              case 0: ra = A.Entry<F8>(lv, c.name)(uint8_t(v), pa, int(n)); rb = B.Entry<F8>(lv, c.name)(uint8_t(v), pb, int(n)); break;
              case 1: ra = A.Entry<F16>(lv, c.name)(int16_t(v), (int16_t*)pa, int(n)); rb = B.Entry<F16>(lv, c.name)(int16_t(v), (int16_t*)pb, int(n)); break;
              case 2: ra = A.Entry<F32>(lv, c.name)(int32_t(v), (int32_t*)pa, int(n)); rb = B.Entry<F32>(lv, c.name)(int32_t(v), (int32_t*)pb, int(n)); break;
              case 3: { using G = int (*)(float, float*, int); float f; uint32_t u = uint32_t(v); std::memcpy(&f, &u, 4);
                ra = A.Entry<G>(lv, c.name)(f, (float*)pa, int(n)); rb = B.Entry<G>(lv, c.name)(f, (float*)pb, int(n)); break; }
              case 4: ra = A.Entry<F64>(lv, c.name)(v, (uint64_t*)pa, int(n)); rb = B.Entry<F64>(lv, c.name)(v, (uint64_t*)pb, int(n)); break;
              case 5: { struct C2 { float re, im; }; using G = int (*)(C2, C2*, int); C2 x; std::memcpy(&x, &v, 8);
                ra = A.Entry<G>(lv, c.name)(x, (C2*)pa, int(n)); rb = B.Entry<G>(lv, c.name)(x, (C2*)pb, int(n)); break; }
            }
            Check(ra == rb && std::memcmp(da.data(), db.data(), bytes + 32) == 0, c.name, lv, n, off);
          }
        }
      }
    }
    if (lv == "n8") { std::printf("n8 copy/set done: %lld compared, %lld differ\n", compared, differ); continue; }  // filters: n8 is served by u8
    // ---- IIR arbitrary order, 32f and 32fc
    for (int cx = 0; cx < 2; ++cx) {
      using Init = int (*)(IIRState**, const float*, int, const float*);
      using Filt = int (*)(const float*, float*, int, IIRState*);
      using Free = int (*)(IIRState*);
      const char* sfx = cx ? "_32fc" : "_32f";
      auto E = [&](const Lib& L, const char* base) { return L.Entry<void*>(lv, std::string(base) + sfx); };
      Init ia = (Init)E(A, "tulsIIRInitAlloc"), ib = (Init)E(B, "tulsIIRInitAlloc");
      Filt fa = (Filt)E(A, "tulsIIR"), fb = (Filt)E(B, "tulsIIR");
      Free xa = (Free)E(A, "tulsIIRFree"), xb = (Free)E(B, "tulsIIRFree");
      using OneR = int (*)(float, float*, IIRState*);
      struct C2 { float re, im; };
      using OneC = int (*)(C2, C2*, IIRState*);
      void* oa = (void*)E(A, "tulsIIROne"); void* ob = (void*)E(B, "tulsIIROne");
      const int w = cx ? 2 : 1;
      for (int order = 1; order <= 14; ++order) {
        for (int mode = 0; mode < 3; ++mode) {
          std::vector<float> taps(w * (2 * order + 2)), dly(w * order);
          for (auto& t : taps) t = rng.Unit() * (mode == 2 ? 1.0f : 0.3f);
          for (int q = 0; q < w; ++q) taps[w * (order + 1) + q] = q == 0 ? 1.0f + std::fabs(rng.Unit()) : rng.Unit() * 0.1f;  // a0
          for (auto& d : dly) d = rng.Unit();
          IIRState *sa = nullptr, *sb = nullptr;
          int ra = ia(&sa, taps.data(), order, dly.data()), rb = ib(&sb, taps.data(), order, dly.data());
          Check(ra == rb, "IIRInitAlloc", lv, order, mode);
          if (ra != 0 || rb != 0) continue;
          for (int call = 0; call < 40; ++call) {
            const int n = call % 5 == 4 ? 1 + int(rng.Next() % 3000) : 1 + int(rng.Next() % 70);
            std::vector<float> x(w * n);
            AVec ya(w * n), yb(w * n);
            for (auto& v : x) v = Data(rng, mode);
            if (call % 3 == 2) {
              for (int i = 0; i < n; ++i) {
                if (cx) { C2 s{x[2 * i], x[2 * i + 1]}; ra = ((OneC)oa)(s, (C2*)&ya[2 * i], sa); rb = ((OneC)ob)(s, (C2*)&yb[2 * i], sb); }
                else { ra = ((OneR)oa)(x[i], &ya[i], sa); rb = ((OneR)ob)(x[i], &yb[i], sb); }
              }
            } else {
              ra = fa(x.data(), ya.data(), n, sa); rb = fb(x.data(), yb.data(), n, sb);
            }
            Check(ra == rb && std::memcmp(ya.data(), yb.data(), sizeof(float) * w * n) == 0, cx ? "IIR_32fc" : "IIR_32f", lv, order, call);
          }
          xa(sa), xb(sb);
        }
      }
    }
    // ---- FIR one-sample and release, 32f and 64f taps
    for (int k = 0; k < 2; ++k) {
      using InitF = int (*)(FIRState**, const void*, int, const float*);
      using One = int (*)(float, float*, FIRState*);
      using Free = int (*)(FIRState*);
      using Filt = int (*)(const float*, float*, int, FIRState*);
      const char* init = k ? "tulsFIRInitAlloc64f_32f" : "tulsFIRInitAlloc_32f";
      const char* one = k ? "tulsFIROne64f_32f" : "tulsFIROne_32f";
      const char* filt = k ? "tulsFIR64f_32f" : "tulsFIR_32f";
      const char* fr = k ? "tulsFIRFree64f_32f" : "tulsFIRFree_32f";
      const char* frOther = k ? "tulsFIRFree_32f" : "tulsFIRFree64f_32f";
      for (int L = 1; L <= 70; ++L) {
        for (int mode = 0; mode < 3; ++mode) {
          std::vector<float> tf(L), dl(L);
          std::vector<double> td(L);
          for (int i = 0; i < L; ++i) { tf[i] = Data(rng, mode); td[i] = double(tf[i]) * (1.0 + 1e-9 * rng.Unit()); }
          for (auto& d : dl) d = Data(rng, mode);
          const void* taps = k ? (const void*)td.data() : (const void*)tf.data();
          FIRState *sa = nullptr, *sb = nullptr;
          int ra = A.Entry<InitF>(lv, init)(&sa, taps, L, dl.data()), rb = B.Entry<InitF>(lv, init)(&sb, taps, L, dl.data());
          Check(ra == rb, init, lv, L, mode);
          if (ra || rb) continue;
          for (int i = 0; i < 3 * L + 50; ++i) {
            const float x = Data(rng, mode);
            float ya = 0, yb = 0;
            ra = A.Entry<One>(lv, one)(x, &ya, sa), rb = B.Entry<One>(lv, one)(x, &yb, sb);
            Check(ra == rb && std::memcmp(&ya, &yb, 4) == 0, one, lv, L, i);
            if (i % 37 == 36) {
              const int n = 1 + int(rng.Next() % 40);
              std::vector<float> xs(n);
              AVec oa(n), ob(n);
              for (auto& v : xs) v = Data(rng, mode);
              ra = A.Entry<Filt>(lv, filt)(xs.data(), oa.data(), n, sa), rb = B.Entry<Filt>(lv, filt)(xs.data(), ob.data(), n, sb);
              Check(ra == rb && std::memcmp(oa.data(), ob.data(), 4 * n) == 0, filt, lv, L, i);
            }
          }
          ra = A.Entry<Free>(lv, frOther)(sa), rb = B.Entry<Free>(lv, frOther)(sb);  // wrong kind: context error
          Check(ra == rb && ra != 0, frOther, lv, L, 0);
          ra = A.Entry<Free>(lv, fr)(sa), rb = B.Entry<Free>(lv, fr)(sb);
          Check(ra == rb && ra == 0, fr, lv, L, 1);
        }
      }
      int ra = A.Entry<Free>(lv, fr)(nullptr), rb = B.Entry<Free>(lv, fr)(nullptr);
      Check(ra == rb && ra != 0, fr, lv, 0, 2);
    }
    std::printf("%s done: %lld compared, %lld differ\n", lv.c_str(), compared, differ);
    std::fflush(stdout);
  }
  for (const auto& [k, v] : tally) std::printf("  %-28s %lld compared, %lld differ\n", k.c_str(), v.first, v.second);
  std::printf("total %lld compared, %lld differ\n", compared, differ);
  return differ != 0;
}
