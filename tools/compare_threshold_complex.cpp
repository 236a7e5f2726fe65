// Compares two builds of libQuillon.Waveprim, loaded side by side, element by element on the level entries of the
// complex clamps (Threshold_32fc with CompareLess, CompareGreater and an invalid relation, Threshold_LT_32fc,
// Threshold_GT_32fc, each out of place and in place) and of the complex inverse threshold (Threshold_LTInv_32fc and
// its in-place form). Each differing element is put in one of two classes and the rest are reported:
//   mx-square   a clamp at mx, the element's single-precision square zero, denormal or infinite, and the new result
//               that of the element judged on its double-precision square against the exact square of the level
//               and scaled by sqrt(L2 / m) in double precision
//   nan-level   the inverse threshold at a vector level with a NaN level, the element nonzero with a single-precision
//               square zero, denormal or infinite, and the new result (NaN, NaN)
//   nan-pick    old and new parts both NaN where two NaNs meet (two of the element's parts and the level are NaN):
//               which of them comes out is not a result
// Statuses and the control and status register after each call are compared too: a difference there counts as
// explained (st/csr+) only in a call that also holds an element of the first two classes.
// Data: any bit pattern, edge values, values within +-4, and magnitudes whose squares leave the single-precision
// range (around 1e19-1e20 and 1e-40-1e-19); levels from the same mix plus NaNs of both signs, zeros, infinities and
// levels whose squares leave the range. Lengths 1-70 and 4096 at element offsets 0-15.
//
// Build: tools/common/build.sh build compare_threshold_complex
// Run:   build/compare_threshold_complex OLD.so NEW.so [calls per length] [levels...]   (default 400, all levels)
// The exit status is 0 when every difference is in a class above.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

struct C32f {
  float re, im;
};

using quillon::tools::Bits;
using quillon::tools::FromBits;

using quillon::tools::Rng;

float Edge(Rng& r) {
  static const float e[] = {0.0f,     -0.0f,   INFINITY, -INFINITY, NAN,    -NAN,    1e-40f,           -1e-40f,
                            1.4e-45f, 1e-30f,  1e-25f,   -3e-25f,   1e-19f, 5e19f,   1e20f,            -1e20f,
                            2e20f,    3e38f,   1.0f,     -1.0f,     0.5f,   2.0f,    1.17549435e-38f, 1.8446744e19f,
                            5.4210109e-20f};
  return e[r.Next() % (sizeof e / sizeof e[0])];
}
float Part(Rng& r) {
  switch (r.Next() % 6) {
    case 0: return Edge(r);
    case 1: return FromBits(uint32_t(r.Next()));
    case 2: return (r.Next() & 1 ? 1.0f : -1.0f) * std::ldexp(r.Uniform(1.0f, 2.0f), 60 + int(r.Next() % 8));
    case 3: return (r.Next() & 1 ? 1.0f : -1.0f) * std::ldexp(r.Uniform(1.0f, 2.0f), -140 + int(r.Next() % 80));
    default: return r.Uniform(-4.0f, 4.0f);
  }
}
float Level(Rng& r) {
  static const float e[] = {NAN, -NAN, 0.0f, -0.0f, INFINITY, 1e20f, 2e20f, 1.8446744e19f, 1e-30f, 1e-21f,
                            5.4210109e-20f, 1e-19f, 5.0f, 1.0f, 3e38f};
  switch (r.Next() % 4) {
    case 0: return e[r.Next() % (sizeof e / sizeof e[0])];
    case 1: return std::fabs(Part(r));
    case 2: return Part(r);  // negative levels: the error
    default: return r.Uniform(0.0f, 5.0f);
  }
}

bool OutOfRange(float x) {
  const uint32_t u = Bits(x);
  return (u & 0x7F800000u) == 0 || (u & 0x7FFFFFFFu) == 0x7F800000u;
}
bool SameBits(C32f a, C32f b) { return Bits(a.re) == Bits(b.re) && Bits(a.im) == Bits(b.im); }

bool SameOrBothNaN(C32f a, C32f b) {
  const auto same = [](float x, float y) { return Bits(x) == Bits(y) || (std::isnan(x) && std::isnan(y)); };
  return same(a.re, b.re) && same(a.im, b.im);
}

// The clamp at mx of an element whose single-precision square is out of range: judged on the double-precision
// square against the exact square of the level and scaled by sqrt(L2 / m) in double precision. `greater`: relation 4.
C32f MxRule(C32f z, float level, int rel, bool inPlace) {
  const bool greater = rel == 4;
  const double m = double(z.re) * z.re + double(z.im) * z.im, l2 = double(level) * level;
  const bool zero = z.re == 0.0f && z.im == 0.0f;
  const double f = std::sqrt(l2 / m);
  const C32f scaled{float(z.re * f), float(z.im * f)};
  if (inPlace) {
    if (greater ? !(m > l2) : !(l2 > m)) return z;
    if (!greater && zero) return C32f{level, z.im};
    return scaled;
  }
  if (greater ? l2 >= m : m >= l2) return z;
  if (!greater && zero) return C32f{level, 0.0f};
  return scaled;
}

struct Tally {
  long long calls = 0, elements = 0, squareClass = 0, nanClass = 0, nanPick = 0, other = 0, statusOrCsr = 0,
            statusOrCsrExplained = 0;
};
std::map<std::string, Tally> tally;
long long unexplained = 0;

constexpr unsigned kCsr = 0x1F80;

enum class Kind { kClamp, kInverse };

// One entry (out of place and in place) at one level: `call(src, dst, n, level)` and `callI(srcDst, n, level)`.
template <class F, class FI>
void Run(const std::string& name, const std::string& lv, Kind kind, int rel, F fa, F fb, FI ia, FI ib, int reps,
         Rng& r) {
  std::vector<long> lengths;
  for (long n = 1; n <= 70; ++n) lengths.push_back(n);
  lengths.push_back(4096);
  const size_t cap = 4096 + 16;
  std::vector<C32f> src(cap), da(cap), db(cap);
  for (long n : lengths) {
    const int k = n > 100 ? reps / 20 + 1 : reps;
    for (int rep = 0; rep < k; ++rep) {
      const size_t off = r.Next() % 16;
      for (size_t i = 0; i < off + n; ++i) src[i] = C32f{Part(r), Part(r)};
      const float level = Level(r);
      for (int inPlace = 0; inPlace < 2; ++inPlace) {
        std::memset(da.data(), 0xA5, cap * sizeof(C32f));
        std::memset(db.data(), 0xA5, cap * sizeof(C32f));
        int sa, sb;
        unsigned ca, cb;
        if (inPlace) {
          std::memcpy(da.data(), src.data(), (off + n) * sizeof(C32f));
          std::memcpy(db.data(), src.data(), (off + n) * sizeof(C32f));
          _mm_setcsr(kCsr), sa = ia(da.data() + off, int(n), level), ca = _mm_getcsr();
          _mm_setcsr(kCsr), sb = ib(db.data() + off, int(n), level), cb = _mm_getcsr();
        } else {
          _mm_setcsr(kCsr), sa = fa(src.data() + off, da.data() + off, int(n), level), ca = _mm_getcsr();
          _mm_setcsr(kCsr), sb = fb(src.data() + off, db.data() + off, int(n), level), cb = _mm_getcsr();
        }
        _mm_setcsr(kCsr);
        Tally& t = tally[name + (inPlace ? "_I " : " ") + lv];
        ++t.calls;
        t.elements += n;
        const long long intendedBefore = t.squareClass + t.nanClass;
        for (size_t i = 0; i < cap; ++i) {
          if (SameBits(da[i], db[i])) continue;
          const bool inside = i >= off && i < off + size_t(n);
          const C32f z = src[i];
          const float mf = z.re * z.re + z.im * z.im;
          const bool zero = z.re == 0.0f && z.im == 0.0f;
          if (inside && kind == Kind::kClamp && lv == "mx" && OutOfRange(mf) &&
              SameOrBothNaN(db[i], MxRule(z, level, rel, inPlace != 0))) {
            ++t.squareClass;
          } else if (inside && kind == Kind::kInverse && lv != "mx" && std::isnan(level) && !zero && OutOfRange(mf) &&
                     std::isnan(db[i].re) && std::isnan(db[i].im)) {
            ++t.nanClass;
          } else if (inside && std::isnan(da[i].re) == std::isnan(db[i].re) &&
                     std::isnan(da[i].im) == std::isnan(db[i].im) &&
                     (Bits(da[i].re) == Bits(db[i].re) || std::isnan(db[i].re)) &&
                     (Bits(da[i].im) == Bits(db[i].im) || std::isnan(db[i].im)) &&
                     int(std::isnan(z.re)) + int(std::isnan(z.im)) + int(std::isnan(level)) >= 2) {
            ++t.nanPick;
          } else {
            ++t.other;
            if (unexplained++ < 20) {
              std::printf("ELEMENT %s%s %s len %ld [%zu] level %a z (%a, %a): old (%a, %a) new (%a, %a)\n",
                          name.c_str(), inPlace ? "_I" : "", lv.c_str(), n, i - off, level, z.re, z.im, da[i].re,
                          da[i].im, db[i].re, db[i].im);
            }
          }
        }
        if (sa != sb || ca != cb) {
          if (t.squareClass + t.nanClass > intendedBefore) {
            ++t.statusOrCsrExplained;
          } else {
            ++t.statusOrCsr;
            if (unexplained++ < 20) {
              std::printf("STATUS/CSR %s%s %s len %ld level %a: %d %x / %d %x\n", name.c_str(), inPlace ? "_I" : "",
                          lv.c_str(), n, level, sa, ca, sb, cb);
            }
          }
        }
      }
    }
  }
}

struct Lib {
  quillon::tools::Library lib;
  Lib(const char* path, const char* as) : lib(path, as, "tulsCopy_8u") {}
  template <class F>
  F Entry(const std::string& level, const std::string& fn) const {
    return lib.template Internal<F>(quillon::tools::LevelEntryPrefix(level, fn) + "P");
  }
};

// The relation forms as level-only calls (the relation fixed per wrapper through a global: the entries are plain
// function pointers).
using Rel = int (*)(const C32f*, C32f*, int, float, int);
using RelI = int (*)(C32f*, int, float, int);
using Fix = int (*)(const C32f*, C32f*, int, float);
using FixI = int (*)(C32f*, int, float);
Rel gRelA, gRelB;
RelI gRelIA, gRelIB;
int gRel;
int RelA(const C32f* s, C32f* d, int n, float l) { return gRelA(s, d, n, l, gRel); }
int RelB(const C32f* s, C32f* d, int n, float l) { return gRelB(s, d, n, l, gRel); }
int RelIA(C32f* s, int n, float l) { return gRelIA(s, n, l, gRel); }
int RelIB(C32f* s, int n, float l) { return gRelIB(s, n, l, gRel); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [calls per length] [levels...]\n", argv[0]);
    return 2;
  }
  Lib A(argv[1], "old_thresh_c"), B(argv[2], "new_thresh_c");
  const int reps = argc > 3 ? std::atoi(argv[3]) : 400;
  std::vector<std::string> levels(quillon::tools::kLevelNames, quillon::tools::kLevelNames + 7);
  if (argc > 4) levels.assign(argv + 4, argv + argc);
  Rng rng{0x2545F4914F6CDD1Dull};
  for (const auto& lv : levels) {
    gRelA = A.Entry<Rel>(lv, "tulsThreshold_32fc"), gRelB = B.Entry<Rel>(lv, "tulsThreshold_32fc");
    gRelIA = A.Entry<RelI>(lv, "tulsThreshold_32fc_I"), gRelIB = B.Entry<RelI>(lv, "tulsThreshold_32fc_I");
    for (int rel : {0, 4, 2}) {
      gRel = rel;
      Run("tulsThreshold_32fc(rel " + std::to_string(rel) + ")", lv, Kind::kClamp, rel, RelA, RelB, RelIA, RelIB,
          reps, rng);
    }
    for (const char* fn : {"tulsThreshold_LT_32fc", "tulsThreshold_GT_32fc", "tulsThreshold_LTInv_32fc"}) {
      const std::string f = fn;
      const Kind kind = f.find("Inv") != std::string::npos ? Kind::kInverse : Kind::kClamp;
      const int rel = f.find("GT") != std::string::npos ? 4 : 0;
      Run(f, lv, kind, rel, A.Entry<Fix>(lv, f), B.Entry<Fix>(lv, f), A.Entry<FixI>(lv, f + "_I"),
          B.Entry<FixI>(lv, f + "_I"), reps, rng);
    }
    std::printf("%s done\n", lv.c_str());
    std::fflush(stdout);
  }
  Tally all;
  std::printf("%-40s %9s %11s %10s %10s %9s %8s %8s %8s\n", "entry level", "calls", "elements", "mx-square",
              "nan-level", "nan-pick", "st/csr+", "other", "st/csr");
  const auto row = [](const std::string& k, const Tally& t) {
    std::printf("%-40s %9lld %11lld %10lld %10lld %9lld %8lld %8lld %8lld\n", k.c_str(), t.calls, t.elements,
                t.squareClass, t.nanClass, t.nanPick, t.statusOrCsrExplained, t.other, t.statusOrCsr);
  };
  for (const auto& [k, t] : tally) {
    row(k, t);
    all.calls += t.calls, all.elements += t.elements, all.squareClass += t.squareClass, all.nanClass += t.nanClass;
    all.nanPick += t.nanPick, all.statusOrCsrExplained += t.statusOrCsrExplained, all.other += t.other;
    all.statusOrCsr += t.statusOrCsr;
  }
  row("total", all);
  return all.other || all.statusOrCsr ? 1 : 0;
}
