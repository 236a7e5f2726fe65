// Compares two builds of libQuillon.Waveprim, loaded side by side, on the single-precision real FFT and on the
// exported operations that run it: every level the processor runs, every real order 0..maxOrder (default 22) in
// both directions, Perm and Pack, plain and scaled (flags 1, 2, 4, 8), in place and out of place, with and without a
// caller's work buffer (the u8 and n8 levels also through their second copy of the real transforms); then
// tulsConv_32f, tulsCrossCorr_32f/_32fc and tulsAutoCorr_32f/_32fc (and the normalised forms) at many lengths on
// their FFT roads and next to them, and the roads' in-place spectrum products called directly. Inputs are random and edge data (zeros of both signs, infinities, NaNs,
// denormals, huge and tiny values). Every output value is compared bit for bit; the counts are printed. The verdict:
// every value that is not NaN in both builds equal bit for bit, every status equal (NaN positions therefore equal
// too); values NaN in both that differ only in sign or payload are counted and printed, not failed, since nowhere
// in the FFT and its users (convolution, correlation, the spectrum products) is it fixed which NaN comes out where
// two NaNs meet.
//
// The internal entries are found through each library's symbol table, relative to an exported symbol.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_fft_users
// Run:
//   build/compare_fft_users OLD.so NEW.so [maxOrder [minOrder [fft-only [edge-everywhere]]]]
// The two libraries are copied to temporary files of their own names first, so that both load.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

bool edgeEverywhere = false;  // edge data at every order (slow at the large orders)
using Status = int;
struct Cx {
  float re, im;
};

namespace tools = quillon::tools;
using tools::DiffBits;
using tools::DiffNaNOnly;

// A build with its internal entries by demangled name (without the argument list).
struct Lib {
  std::unique_ptr<tools::Library> lib;
  std::map<std::string, uint64_t> sym;

  void Open(const char* path, const char* as) {
    lib = std::make_unique<tools::Library>(path, as, "tulsConv_32f");
    sym = lib->symbols.ByDemangledName();
  }
  template <class F>
  F Get(const std::string& name) const {
    auto it = sym.find(name);
    if (it == sym.end()) return nullptr;
    return reinterpret_cast<F>(lib->bias + static_cast<intptr_t>(it->second));
  }
  template <class F>
  F Export(const char* name) const {
    return lib->Export<F>(name);
  }
};

using InitAllocR = Status (*)(void**, int, int, int);
using FreeR = Status (*)(void*);
using BufSize = Status (*)(const void*, int*);
using Driver = Status (*)(const float*, float*, const void*, uint8_t*);
using SetLevel = void (*)(int);
using Detected = int (*)();

struct Counts {
  // edgeDiffs: of diffs, on edge data; nanDiffs: of diffs, NaN in both (sign or payload only)
  uint64_t calls = 0, values = 0, diffs = 0, statusDiffs = 0, edgeDiffs = 0, nanDiffs = 0;
  void Add(const Counts& o) {
    calls += o.calls, values += o.values, diffs += o.diffs, statusDiffs += o.statusDiffs, edgeDiffs += o.edgeDiffs;
    nanDiffs += o.nanDiffs;
  }
};

// Data of n floats: kind 0 random in [-1, 1]; 1 random with mixed magnitudes (2^25 beside small integers, 2^-24
// beside 1); 2 edge values (zeros of both signs, infinities, NaNs, denormals, huge and tiny) sprinkled over random.
std::vector<float> Data(size_t n, int kind, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  if (kind == 1) {
    for (size_t i = 0; i < n; ++i) {
      const int r = static_cast<int>(rng() % 5);
      if (r == 0) x[i] = 33554432.0f * u(rng);
      else if (r == 1) x[i] = std::round(8 * u(rng));
      else if (r == 2) x[i] = 5.9604645e-8f * u(rng);
    }
  } else if (kind == 2) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float special[] = {0.0f, -0.0f, inf, -inf, nan, -nan, 1e-40f, -1e-45f, 3e38f, -3e38f, 1e-30f, 1.0f};
    const size_t every = n < 64 ? 3 : n / 16;
    for (size_t i = rng() % 3; i < n; i += 1 + rng() % every) x[i] = special[rng() % 12];
  }
  return x;
}

const char* kLevelName[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};

// The real FFT of one level and copy (suffix "" or "_U8B").
Counts RealFft(const Lib& a, const Lib& b, int level, const std::string& suffix, int minOrder, int maxOrder) {
  const std::string ns = std::string("quillon::") + kLevelName[level] + "::";
  auto get = [&](const Lib& l, const char* base, bool own) {
    return l.Get<void*>(ns + base + (own ? suffix : std::string()));
  };
  Counts c;
  const char* drivers[4] = {"ownsFFTFwd_RToPerm_32f", "ownsFFTFwd_RToPack_32f", "ownsFFTInv_PermToR_32f",
                            "ownsFFTInv_PackToR_32f"};
  for (int order = minOrder; order <= maxOrder; ++order) {
    const size_t n = size_t{1} << order;
    for (int flag : {8, 1, 2, 4}) {
      void* spec[2] = {nullptr, nullptr};
      const Lib* lib[2] = {&a, &b};
      int work[2] = {0, 0};
      bool ok = true;
      for (int i = 0; i < 2; ++i) {
        auto init = reinterpret_cast<InitAllocR>(get(*lib[i], "ownsFFTInitAlloc_R_32f", true));
        auto size = reinterpret_cast<BufSize>(get(*lib[i], "ownsFFTGetBufSize_R_32f", false));
        if (!init || !size) {
          std::fprintf(stderr, "missing entries at %s%s\n", kLevelName[level], suffix.c_str());
          std::exit(2);
        }
        if (init(&spec[i], order, flag, 0) != 0 || size(spec[i], &work[i]) != 0) ok = false;
      }
      if (!ok) {
        ++c.statusDiffs;
        continue;
      }
      // Edge data up to order 16 (at the small orders, where a call holds few edge values, with 40 seeds).
      const int kinds = order <= 8 ? 42 : order <= 16 || edgeEverywhere ? 3 : 2;
      for (int run = 0; run < kinds; ++run) {
        const int kind = run < 2 ? run : 2;
        const std::vector<float> in = Data(n, kind, 1000u * order + 10u * flag + kind + 100000u * run);
        for (int d = 0; d < 4; ++d) {
          for (int mode = 0; mode < 3; ++mode) {  // 0 out of place + work, 1 in place + work, 2 in place, no work
            std::vector<float> out[2];
            Status st[2];
            for (int i = 0; i < 2; ++i) {
              auto fn = reinterpret_cast<Driver>(get(*lib[i], drivers[d], true));
              std::vector<uint8_t> wbuf(static_cast<size_t>(work[i]) + 128);
              uint8_t* w = mode == 2 ? nullptr : wbuf.data() + 4 * (order % 5);  // off-boundary work pointers too
              std::vector<float> buf(n + 8);
              float* p = buf.data() + (order % 3);  // data off a 32-byte boundary too
              std::memcpy(p, in.data(), sizeof(float) * n);
              if (mode == 0) {
                std::vector<float> dst(n + 8, 7.0f);
                float* q = dst.data() + ((order + 1) % 4);
                st[i] = fn(p, q, spec[i], w);
                out[i].assign(q, q + n);
                if (std::memcmp(p, in.data(), sizeof(float) * n) != 0) ++c.statusDiffs;  // source changed
              } else {
                st[i] = fn(p, p, spec[i], w);
                out[i].assign(p, p + n);
              }
            }
            ++c.calls;
            c.values += n;
            c.statusDiffs += st[0] != st[1];
            const uint64_t d = DiffBits(out[0].data(), out[1].data(), n);
            c.diffs += d;
            // Order 0 copies (or scales) the one element, so its NaN is fixed: a NaN-only difference there fails.
            if (order != 0) c.nanDiffs += DiffNaNOnly(out[0].data(), out[1].data(), n);
            if (kind == 2) c.edgeDiffs += d;
          }
        }
      }
      for (int i = 0; i < 2; ++i) reinterpret_cast<FreeR>(get(*lib[i], "ownsFFTFree_R_32f", false))(spec[i]);
    }
  }
  return c;
}

template <class T>
size_t Floats(size_t count) {
  return count * sizeof(T) / sizeof(float);
}

// The exported users at the current level of both libraries.
Counts Users(const Lib& a, const Lib& b) {
  Counts c;
  const Lib* lib[2] = {&a, &b};
  using Conv = Status (*)(const float*, int, const float*, int, float*);
  using Xr = Status (*)(const float*, int, const float*, int, float*, int, int);
  using Xc = Status (*)(const Cx*, int, const Cx*, int, Cx*, int, int);
  using Ar = Status (*)(const float*, int, float*, int);
  using Ac = Status (*)(const Cx*, int, Cx*, int);
  auto run = [&](auto call, size_t floats, int kind) {
    std::vector<float> out[2];
    Status st[2];
    for (int i = 0; i < 2; ++i) {
      out[i].assign(floats + 1, 3.0f);
      st[i] = call(*lib[i], out[i].data());
    }
    ++c.calls;
    c.values += floats;
    c.statusDiffs += st[0] != st[1];
    const uint64_t d = DiffBits(out[0].data(), out[1].data(), floats + 1);
    c.diffs += d;
    c.nanDiffs += DiffNaNOnly(out[0].data(), out[1].data(), floats + 1);
    if (kind == 2) c.edgeDiffs += d;
  };
  // Convolution: single transform (n < 3m) and overlap-save (n >= 3m), around the route thresholds.
  const int convPairs[][2] = {{256, 256},   {449, 64},    {511, 64},     {600, 100},   {1000, 333},
                              {1024, 1024}, {1500, 700},  {3000, 1000},  {4096, 64},   {4096, 512},
                              {5000, 1667}, {7777, 3000}, {16384, 16384}, {65536, 128}, {65536, 512},
                              {65536, 65536}, {100000, 4000}, {200000, 70000}, {64, 4096}, {1023, 1025}};
  for (auto& p : convPairs) {
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<float> x = Data(p[0], kind, 7 + p[0] + kind), h = Data(p[1], kind, 11 + p[1] + kind);
      const size_t len = p[0] + p[1] - 1;
      run([&](const Lib& l, float* d) {
        return l.Export<Conv>("tulsConv_32f")(x.data(), p[0], h.data(), p[1], d);
      }, len, kind);
    }
  }
  // Cross-correlation: full windows, partial windows, blockwise and one-pair roads, both orientations.
  struct XCase {
    int len1, len2, dstLen, lowLag;
  };
  const XCase xcases[] = {{1024, 1024, 2047, -1023}, {1024, 1024, 700, -100}, {2000, 100, 2099, -1999},
                          {100, 2000, 2099, -99},    {100000, 1000, 40000, -99999}, {1000, 100000, 40000, 0},
                          {1000, 100000, 100999, -999}, {65536, 65536, 131071, -65535}, {4096, 128, 4223, -4095},
                          {5000, 1200, 3000, 500},   {1200, 5000, 3000, 1000}, {3000, 3000, 5999, -2999},
                          {777, 20000, 15000, -300}, {20000, 777, 15000, -15000}, {4096, 4096, 64, 0},
                          {1500, 1500, 2999, -1499}};
  for (const XCase& q : xcases) {
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<float> s1 = Data(q.len1, kind, 3 + q.len1 + kind), s2 = Data(q.len2, kind, 5 + q.len2 + kind);
      run([&](const Lib& l, float* d) {
        return l.Export<Xr>("tulsCrossCorr_32f")(s1.data(), q.len1, s2.data(), q.len2, d, q.dstLen, q.lowLag);
      }, q.dstLen, kind);
      if (q.len1 + q.len2 > 140000) continue;
      const std::vector<float> c1 = Data(2 * q.len1, kind, 13 + q.len1 + kind);
      const std::vector<float> c2 = Data(2 * q.len2, kind, 17 + q.len2 + kind);
      run([&](const Lib& l, float* d) {
        return l.Export<Xc>("tulsCrossCorr_32fc")(reinterpret_cast<const Cx*>(c1.data()), q.len1,
                                                   reinterpret_cast<const Cx*>(c2.data()), q.len2,
                                                   reinterpret_cast<Cx*>(d), q.dstLen, q.lowLag);
      }, Floats<Cx>(q.dstLen), kind);
    }
  }
  // Autocorrelation and its normalised forms, lags on both sides of the road thresholds.
  const int autoCases[][2] = {{600, 600},   {2000, 1199}, {2000, 1200}, {3000, 900},  {1024, 1024},
                              {1025, 1100}, {5000, 4000}, {65536, 65536}, {40000, 1300}, {300, 200}};
  const char* realAuto[] = {"tulsAutoCorr_32f", "tulsAutoCorr_NormA_32f", "tulsAutoCorr_NormB_32f"};
  const char* cxAuto[] = {"tulsAutoCorr_32fc", "tulsAutoCorr_NormA_32fc", "tulsAutoCorr_NormB_32fc"};
  for (auto& p : autoCases) {
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<float> x = Data(p[0], kind, 19 + p[0] + kind), z = Data(2 * p[0], kind, 23 + p[0] + kind);
      for (const char* name : realAuto)
        run([&](const Lib& l, float* d) { return l.Export<Ar>(name)(x.data(), p[0], d, p[1]); }, p[1], kind);
      for (const char* name : cxAuto)
        run([&](const Lib& l, float* d) {
          return l.Export<Ac>(name)(reinterpret_cast<const Cx*>(z.data()), p[0], reinterpret_cast<Cx*>(d), p[1]);
        }, Floats<Cx>(p[1]), kind);
    }
  }
  return c;
}

// The in-place spectrum products of the roads (Pack conjugate and Perm) at one level, called directly: every length
// 1..300 and some long ones, on random data, on edge data and on data thick with NaNs of distinct payloads and both
// signs (so that which NaN comes out where two meet shows), with srcDst in a separate block before or after src
// (close, a whole number of pages apart, a few bytes off a page), equal to src, or overlapping it either way.
Counts Products(const Lib& a, const Lib& b, int level) {
  using Product = Status (*)(const float*, float*, int);
  const std::string ns = std::string("quillon::") + kLevelName[level] + "::";
  Counts c;
  for (const char* name : {"ownsMulPackConj_32f_I", "ownsMulPerm_32f_I"}) {
    Product f[2] = {a.Get<Product>(ns + name), b.Get<Product>(ns + name)};
    if (!f[0] || !f[1]) {
      std::fprintf(stderr, "missing %s at %s\n", name, kLevelName[level]);
      std::exit(2);
    }
    std::vector<int> lens;
    for (int n = 1; n <= 300; ++n) lens.push_back(n);
    for (int n : {1023, 1024, 1025, 2048, 4095, 4096, 8192, 65536, 65537}) lens.push_back(n);
    // srcDst's start relative to src's, in floats (0: the same block); kSeparate: a block of its own.
    constexpr long kSeparate = 1L << 40;
    const long gaps[] = {kSeparate, 0, 1, 2, 3, 7, 8, 15, 16, 17, -1, -2, -5, -8, -15, -16, -17};
    std::mt19937 rng(77);
    for (int n : lens) {
      for (int kind = 0; kind < 4; ++kind) {
        std::vector<float> x = Data(2 * size_t(n), kind < 3 ? kind : 2, 31 + 7u * n + kind);
        if (kind == 3) {  // NaNs of random payload and sign in about a third of the places
          for (float& v : x) {
            if (rng() % 3) continue;
            const uint32_t bits = (rng() & 0x80000000u) | 0x7f800000u | (1u + rng() % 0x7fffffu);
            std::memcpy(&v, &bits, 4);
          }
        }
        for (long gap : gaps) {
          if (n > 4096 && gap != kSeparate && gap != 0) continue;
          // Separate blocks: srcDst before src, after it, a whole number of pages apart and a little more.
          const int placements = gap == kSeparate ? 4 : 1;
          for (int pl = 0; pl < placements; ++pl) {
            const size_t pageFloats = 1024;
            const size_t span = 2 * size_t(n) + 4 * pageFloats + 64;
            std::vector<float> mem[2];
            float* base[2];
            Status st[2];
            size_t srcAt = 0, sdAt = 0;
            if (gap == kSeparate) {
              const size_t apart = (size_t(n) + pageFloats - 1) / pageFloats * pageFloats;  // whole pages
              const size_t extra[4] = {0, 0, 16, 1};
              srcAt = pl == 0 ? 32 + apart + extra[pl] : 32;
              sdAt = pl == 0 ? 32 : 32 + apart + extra[pl];
            } else {
              srcAt = 32 + (gap < 0 ? size_t(-gap) : 0);
              sdAt = srcAt + gap;
            }
            for (int i = 0; i < 2; ++i) {
              // 64-byte aligned storage; src's values at srcAt, srcDst's at sdAt (where they overlap, srcDst's win).
              mem[i].assign(span + 16, 5.0f);
              base[i] = mem[i].data() + ((16 - (reinterpret_cast<uintptr_t>(mem[i].data()) / 4) % 16) % 16);
              std::memcpy(base[i] + srcAt, x.data(), sizeof(float) * n);
              std::memcpy(base[i] + sdAt, x.data() + n, sizeof(float) * n);
              st[i] = f[i](base[i] + srcAt, base[i] + sdAt, n);
            }
            ++c.calls;
            c.values += span;
            c.statusDiffs += st[0] != st[1];
            const uint64_t d = DiffBits(base[0], base[1], span);
            c.diffs += d;
            c.nanDiffs += DiffNaNOnly(base[0], base[1], span);
            if (kind >= 2) c.edgeDiffs += d;
          }
        }
      }
    }
  }
  return c;
}

void Print(const char* what, const char* level, const Counts& c) {
  std::printf("%-10s %-6s calls %8llu  values %12llu  differing values %llu (on edge data %llu, NaN sign/payload "
              "only %llu)  status/source differences %llu\n", what, level, static_cast<unsigned long long>(c.calls),
              static_cast<unsigned long long>(c.values), static_cast<unsigned long long>(c.diffs),
              static_cast<unsigned long long>(c.edgeDiffs), static_cast<unsigned long long>(c.nanDiffs),
              static_cast<unsigned long long>(c.statusDiffs));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [maxOrder]\n", argv[0]);
    return 2;
  }
  Lib a, b;
  a.Open(argv[1], "quillon_waveprim_old");
  b.Open(argv[2], "quillon_waveprim_new");
  const int maxOrder = argc > 3 ? std::atoi(argv[3]) : 22;
  const int minOrder = argc > 4 ? std::atoi(argv[4]) : 0;
  const bool fftOnly = argc > 5;
  edgeEverywhere = argc > 6;
  auto setA = a.Get<SetLevel>("quillon::frame::SetLevelForTesting");
  auto setB = b.Get<SetLevel>("quillon::frame::SetLevelForTesting");
  auto detected = a.Get<Detected>("quillon::frame::DetectedLevel");
  if (!setA || !setB || !detected) {
    std::fprintf(stderr, "no level switch\n");
    return 2;
  }
  const int top = detected();
  Counts total;
  for (int level = 0; level <= top; ++level) {
    Counts fft = RealFft(a, b, level, "", minOrder, maxOrder);
    if (level == 2 || level == 3) fft.Add(RealFft(a, b, level, "_U8B", minOrder, maxOrder));
    Print("real FFT", kLevelName[level], fft);
    setA(level);
    setB(level);
    const Counts users = fftOnly ? Counts{} : Users(a, b);
    Print("users", kLevelName[level], users);
    const Counts products = Products(a, b, level);
    Print("products", kLevelName[level], products);
    total.Add(products);
    total.Add(fft);
    total.Add(users);
  }
  Print("total", "", total);
  // Which NaN an FFT passes on where two NaN meet is not fixed: values that are NaN in both builds and differ only
  // in sign or payload are counted apart and do not fail the comparison.
  return total.diffs == total.nanDiffs && total.statusDiffs == 0 ? 0 : 1;
}
