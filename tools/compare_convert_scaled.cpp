// Compares two builds of libQuillon.Waveprim, loaded side by side, element by element on the level entries of the
// float-to-integer conversions with a rounding mode and a scale factor (Convert_32f8s_Sfs, 32f8u, 32f16s, 32f16u,
// 32f32s and 64f32s), at every level, for the rounding-mode values 0, 1, 2, 3 and -1 and every scale factor from
// -200 to 200, under five caller control registers (the default; rounding toward zero, up and down; flush-to-zero
// with denormals-are-zero). Each differing element is put in one class or reported:
//   saturated   the scale factor is -128 or below, the new result is the element times +inf converted by the rule
//               (the type's bound by the element's sign, 0 for a zero or NaN element) and the old one is not: the
//               old mode-2 multiplier of the 8- and 16-bit forms at the vector levels was formed toward zero, the
//               largest finite float in place of +inf, so small elements converted to a few units
// Statuses and the control and status register after each call are compared too.
// Data: any bit pattern, edge values (zeros, infinities, NaNs of both signs, subnormals, the smallest normal,
// FLT_MAX), values on and beside the rounding halves and the saturation bounds of the scale factor, and uniform
// values over twice the destination range. Lengths 1-40 and 300 at element offsets 0-15.
//
// Build: g++ -std=c++20 -O2 -ffp-contract=off -I. -Iinclude -Ibuild/generated/include \
//          -o build/compare_convert_scaled tools/compare_convert_scaled.cpp -ldl
// Run:   build/compare_convert_scaled OLD.so NEW.so [calls per scale factor] [levels...]   (default 3, all levels)
// The exit status is 0 when every difference is in the class above.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

using quillon::tools::FromBits;
using quillon::tools::Rng;

enum Op { k8s, k8u, k16s, k16u, k32s, k64f32s };
const char* const kName[] = {"32f8s", "32f8u", "32f16s", "32f16u", "32f32s", "64f32s"};
const char* const kEntry[] = {"tulsConvert_32f8s_Sfs", "tulsConvert_32f8u_Sfs", "tulsConvert_32f16s_Sfs",
                              "tulsConvert_32f16u_Sfs", "tulsConvert_32f32s_Sfs", "tulsConvert_64f32s_Sfs"};
const int kSize[] = {1, 1, 2, 2, 4, 4};
const int64_t kLo[] = {-128, 0, -32768, 0, INT32_MIN, INT32_MIN};
const int64_t kHi[] = {127, 255, 32767, 65535, INT32_MAX, INT32_MAX};

double Edge(Rng& r, bool dbl) {
  static const double e[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN, 0x1p-126, -0x1p-126, 0x1p-149, -0x1p-149,
                             1e-40, 1e-38, 1e-30, 3.4028234663852886e38, -3.4028234663852886e38, 1.0, -1.0, 0.5,
                             -0.5, 0.49999997, 2.5, -2.5, 1e-300, 4.9e-324, -1e-310, 1e300};
  const int n = dbl ? sizeof e / sizeof e[0] : sizeof e / sizeof e[0] - 4;
  return e[r.Next() % n];
}

double Element(Rng& r, Op op, int sf) {
  const bool dbl = op == k64f32s;
  const double scale = std::ldexp(1.0, sf);
  switch (r.Next() % 6) {
    case 0: return Edge(r, dbl);
    case 1: {
      if (!dbl) return FromBits(uint32_t(r.Next()));
      const uint64_t b = r.Next();
      double d;
      std::memcpy(&d, &b, 8);
      return d;
    }
    case 2: return double(r.Range(-2 * kHi[op] - 4, 2 * kHi[op] + 4)) * 0.5 * scale;  // on and beside halves
    case 3: return (r.Next() & 1 ? 1 : -1) * (double(kHi[op]) + r.Uniform(-2.0f, 2.0f)) * scale;  // the bounds
    default: return r.Uniform(-2.0f, 2.0f) * double(kHi[op]) * scale;
  }
}

struct Tally {
  long long calls = 0, elements = 0, saturated = 0, other = 0, statusOrCsr = 0;
};
std::map<std::string, Tally> tally;
long long reported = 0;

// The rule's result for an element times +inf.
int64_t TimesInfinity(Op op, double x) {
  if (std::isnan(x) || x == 0.0) return 0;
  return x > 0 ? kHi[op] : kLo[op];
}

int64_t Read(Op op, const unsigned char* p) {
  switch (op) {
    case k8s: return int8_t(*p);
    case k8u: return *p;
    case k16s: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case k16u: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { int32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

using Fn = int (*)(const void*, void*, int, int, int);

void Run(Op op, const std::string& lv, Fn fa, Fn fb, int reps, Rng& r) {
  const unsigned csrs[] = {0x1F80u, 0x1F80u | 0x6000u, 0x1F80u | 0x4000u, 0x1F80u | 0x2000u, 0x1F80u | 0x8040u};
  const char* const csrName[] = {"default", "toward zero", "up", "down", "ftz+daz"};
  const int modes[] = {0, 1, 2, 3, -1};
  const size_t cap = 300 + 16;
  std::vector<double> src(cap);
  std::vector<float> f(cap);
  std::vector<unsigned char> da(4 * cap), db(4 * cap);
  for (int c = 0; c < 5; ++c)
    for (int mode : modes)
      for (int sf = -200; sf <= 200; ++sf)
        for (int rep = 0; rep < reps; ++rep) {
          const int n = rep == 0 ? 300 : int(r.Range(1, 40));
          const size_t off = r.Next() % 16;
          for (size_t i = 0; i < off + size_t(n); ++i) {
            src[i] = Element(r, op, sf);
            f[i] = float(src[i]);
          }
          const void* in = op == k64f32s ? static_cast<const void*>(src.data() + off) : f.data() + off;
          std::memset(da.data(), 0xA5, da.size());
          std::memset(db.data(), 0xA5, db.size());
          _mm_setcsr(csrs[c]);
          const int sa = fa(in, da.data() + off * kSize[op], n, mode, sf);
          const unsigned ca = _mm_getcsr();
          _mm_setcsr(csrs[c]);
          const int sb = fb(in, db.data() + off * kSize[op], n, mode, sf);
          const unsigned cb = _mm_getcsr();
          _mm_setcsr(0x1F80u);
          Tally& t = tally[std::string(kName[op]) + " " + lv + " " + csrName[c]];
          ++t.calls;
          t.elements += n;
          if (sa != sb || ca != cb) {
            ++t.statusOrCsr;
            if (reported++ < 20)
              std::printf("STATUS/CSR %s %s mode %d sf %d: %d %x / %d %x\n", kName[op], lv.c_str(), mode, sf, sa, ca,
                          sb, cb);
          }
          if (std::memcmp(da.data(), db.data(), da.size()) == 0) continue;
          for (size_t i = 0; i < cap; ++i) {
            const unsigned char* pa = da.data() + i * kSize[op];
            const unsigned char* pb = db.data() + i * kSize[op];
            if (std::memcmp(pa, pb, kSize[op]) == 0) continue;
            const bool inside = i >= off && i < off + size_t(n);
            const double x = op == k64f32s ? src[i] : double(f[i]);
            const int64_t a = Read(op, pa), b = Read(op, pb);
            if (inside && sf <= -128 && b == TimesInfinity(op, x) && a != b) {
              ++t.saturated;
            } else {
              ++t.other;
              if (reported++ < 20)
                std::printf("ELEMENT %s %s %s mode %d sf %d len %d [%zu] x %a: old %lld new %lld\n", kName[op],
                            lv.c_str(), csrName[c], mode, sf, n, i - off, x, (long long)a, (long long)b);
            }
          }
        }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [calls per scale factor] [levels...]\n", argv[0]);
    return 2;
  }
  quillon::tools::Library A(argv[1], "old_convert", "tulsCopy_8u"), B(argv[2], "new_convert", "tulsCopy_8u");
  const int reps = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<std::string> levels(quillon::tools::kLevelNames, quillon::tools::kLevelNames + 7);
  if (argc > 4) levels.assign(argv + 4, argv + argc);
  Rng rng{0x9E3779B97F4A7C15ull};
  for (const auto& lv : levels) {
    for (int op = 0; op < 6; ++op) {
      Run(Op(op), lv, A.Entry<Fn>(lv, kEntry[op]), B.Entry<Fn>(lv, kEntry[op]), reps, rng);
    }
    std::printf("%s done\n", lv.c_str());
    std::fflush(stdout);
  }
  Tally all;
  std::printf("%-28s %9s %11s %10s %8s %8s\n", "form level caller", "calls", "elements", "saturated", "other",
              "st/csr");
  const auto row = [](const std::string& k, const Tally& t) {
    std::printf("%-28s %9lld %11lld %10lld %8lld %8lld\n", k.c_str(), t.calls, t.elements, t.saturated, t.other,
                t.statusOrCsr);
  };
  for (const auto& [k, t] : tally) {
    if (t.saturated || t.other || t.statusOrCsr) row(k, t);
    all.calls += t.calls, all.elements += t.elements, all.saturated += t.saturated, all.other += t.other;
    all.statusOrCsr += t.statusOrCsr;
  }
  row("total", all);
  return all.other || all.statusOrCsr ? 1 : 0;
}
