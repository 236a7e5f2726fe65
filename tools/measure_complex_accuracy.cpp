// Measures the complex vector-math kernels that differ by flavour or table code (Exp, Ln, Sqrt: every other complex
// function has one kernel in all 18 slots) against MPFR, and prints a Markdown table per flavour: the complex figures
// of the user guide's accuracy section.
//
// Inputs: random pairs (re, im), half uniform bit patterns of finite floats, half of moderate magnitude (each part
// +-[2^-10, 2^10)). Elements whose exact result has a part beyond the float range are left out. Per element: the
// error of each part in units in the last place of that part's exact value (a part whose exact value is 0 or
// denormal counts in units of 2^-149), and the normwise relative error |w - w_exact| / |w_exact| where |w_exact| is
// at least the smallest normal float. Printed: the largest per-part error (ulp) and the largest normwise error (as
// a power of two) of every distinct kernel; "=" marks a slot that holds the kernel of an earlier slot (named by the
// first slot, in table order, that holds it).
//
// Build (from the worktree):
//   g++ -std=c++20 -O2 -ffp-contract=off -pthread -I. -Iinclude -Ibuild/generated/include
//       -o build/measure_complex_accuracy tools/measure_complex_accuracy.cpp -lmpfr -lgmp -ldl
// Run:
//   build/measure_complex_accuracy build/libQuillon.Elemfun.so [threads] [--count N] [--moderate] [FUNCTION...]
// (--moderate: every input of moderate magnitude)
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <memory>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quillon/elemfun.h"
#include "tools/common/loader.h"

namespace {

using quillon::tools::Bits;
using quillon::tools::FromBits;
using Kernel = StatusCode (*)(const Complex32f*, Complex32f*, int);

constexpr const char* kCodes[6] = {"EX", "E7", "U8", "Y8", "E9", "L9"};
constexpr const char* kFlavours[3] = {"LA", "HA", "A11"};
constexpr mpfr_prec_t kWide = 1300;  // holds x^2 + y^2 of any two floats exactly, with room for the cancellations

// The exact result's parts, rounded to double (enough for errors in ulps of a float); false if none is defined.
bool Exact(const std::string& fn, float x, float y, double& re, double& im) {
  mpfr_t a, b, t, u, v;
  mpfr_inits2(kWide, a, b, t, u, v, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(a, x, MPFR_RNDN);
  mpfr_set_flt(b, y, MPFR_RNDN);
  if (fn == "Exp") {  // e^x cos y, e^x sin y
    mpfr_set_prec(t, 200);
    mpfr_set_prec(u, 200);
    mpfr_set_prec(v, 200);
    mpfr_exp(t, a, MPFR_RNDN);
    mpfr_sin_cos(u, v, b, MPFR_RNDN);
    mpfr_mul(v, v, t, MPFR_RNDN);
    mpfr_mul(u, u, t, MPFR_RNDN);
    re = mpfr_get_d(v, MPFR_RNDN);
    im = mpfr_get_d(u, MPFR_RNDN);
  } else if (fn == "Ln") {  // log|z| = log1p(x^2 + y^2 - 1) / 2, atan2(y, x)
    mpfr_sqr(t, a, MPFR_RNDN);
    mpfr_sqr(u, b, MPFR_RNDN);
    mpfr_add(t, t, u, MPFR_RNDN);
    mpfr_sub_ui(t, t, 1, MPFR_RNDN);
    mpfr_log1p(t, t, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    mpfr_atan2(u, b, a, MPFR_RNDN);
    re = mpfr_get_d(t, MPFR_RNDN);
    im = mpfr_get_d(u, MPFR_RNDN);
  } else {  // sqrt: re = sqrt((|z| + x) / 2), im = y / (2 re); for x < 0 the other way round
    mpfr_hypot(t, a, b, MPFR_RNDN);
    if (x >= 0) {
      mpfr_add(t, t, a, MPFR_RNDN);
      mpfr_div_2ui(t, t, 1, MPFR_RNDN);
      mpfr_sqrt(u, t, MPFR_RNDN);
      if (mpfr_zero_p(u)) {
        mpfr_set(v, b, MPFR_RNDN);
      } else {
        mpfr_div(v, b, u, MPFR_RNDN);
        mpfr_div_2ui(v, v, 1, MPFR_RNDN);
      }
    } else {
      mpfr_sub(t, t, a, MPFR_RNDN);
      mpfr_div_2ui(t, t, 1, MPFR_RNDN);
      mpfr_sqrt(v, t, MPFR_RNDN);
      if (std::signbit(y)) mpfr_neg(v, v, MPFR_RNDN);
      mpfr_div(u, b, v, MPFR_RNDN);
      mpfr_div_2ui(u, u, 1, MPFR_RNDN);
    }
    re = mpfr_get_d(u, MPFR_RNDN);
    im = mpfr_get_d(v, MPFR_RNDN);
  }
  mpfr_clears(a, b, t, u, v, static_cast<mpfr_ptr>(nullptr));
  return std::isfinite(re) && std::isfinite(im) && std::fabs(re) <= FLT_MAX && std::fabs(im) <= FLT_MAX;
}

double Ulp(double e) {
  const double a = std::fabs(e);
  if (a < 0x1p-126) return 0x1p-149;
  int k;
  std::frexp(a, &k);
  return std::ldexp(1.0, k - 24);
}

struct Slot {
  int code, flavour;
  void* kernel;
  std::mutex m;
  double ulp = 0, norm = 0;
  float worstRe = 0, worstIm = 0;
};

void Sweep(const std::string& fn, std::vector<Slot*>& slots, int threads, uint64_t count, bool moderateOnly) {
  constexpr uint32_t kChunk = 1u << 14;
  std::atomic<uint64_t> next{0};
  auto work = [&](uint64_t seed) {
    std::vector<Complex32f> z(kChunk), w(kChunk);
    std::vector<double> er(kChunk), ei(kChunk);
    std::vector<char> ok(kChunk);
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    auto rnd = [&s] {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return static_cast<uint32_t>(s >> 16);
    };
    auto finite = [&rnd] {
      for (;;) {
        const uint32_t b = rnd();
        if ((b & 0x7F800000u) != 0x7F800000u) return FromBits(b);
      }
    };
    for (uint64_t base; (base = next.fetch_add(kChunk)) < count;) {
      for (uint32_t i = 0; i < kChunk; ++i) {
        if ((i & 1) || moderateOnly) {
          z[i].re = FromBits((rnd() & 0x80FFFFFFu) | ((117 + rnd() % 20) << 23));
          z[i].im = FromBits((rnd() & 0x80FFFFFFu) | ((117 + rnd() % 20) << 23));
        } else {
          z[i].re = finite();
          z[i].im = finite();
        }
        ok[i] = Exact(fn, z[i].re, z[i].im, er[i], ei[i]);
      }
      for (Slot* slot : slots) {
        (void)reinterpret_cast<Kernel>(slot->kernel)(z.data(), w.data(), static_cast<int>(kChunk));
        double worstUlp = 0, worstNorm = 0;
        uint32_t at = 0;
        for (uint32_t i = 0; i < kChunk; ++i) {
          if (!ok[i]) continue;
          const double dr = std::fabs(static_cast<double>(w[i].re) - er[i]);
          const double di = std::fabs(static_cast<double>(w[i].im) - ei[i]);
          const double u = std::fmax(dr / Ulp(er[i]), di / Ulp(ei[i]));
          const double mag = std::hypot(er[i], ei[i]);
          const double n = mag < 0x1p-126 ? 0 : std::hypot(dr, di) / mag;
          if (!(u <= worstUlp)) worstUlp = u, at = i;  // a NaN result counts as the worst
          if (!(n <= worstNorm)) worstNorm = n;
        }
        std::lock_guard<std::mutex> lock(slot->m);
        if (!(worstUlp <= slot->ulp)) slot->ulp = worstUlp, slot->worstRe = z[at].re, slot->worstIm = z[at].im;
        if (!(worstNorm <= slot->norm)) slot->norm = worstNorm;
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work, static_cast<uint64_t>(t + 1));
  for (auto& t : pool) t.join();
}

bool CodeRuns(int c) {
  switch (c) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse3");
    case 2: return __builtin_cpu_supports("ssse3");
    case 3: return __builtin_cpu_supports("sse4.1");
    case 4: return __builtin_cpu_supports("avx");
    default: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s libQuillon.Elemfun.so [threads] [--count N] [--moderate] [FUNCTION...]\n", argv[0]);
    return 2;
  }
  void* lib = quillon::tools::Open(argv[1]);
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  uint64_t count = 1ull << 22;
  bool moderateOnly = false;
  std::vector<std::string> only;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      count = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--moderate") == 0) {
      moderateOnly = true;
    } else if (argv[i][0] < '0' || argv[i][0] > '9') {
      only.emplace_back(argv[i]);
    } else {
      threads = std::atoi(argv[i]);
    }
  }
  std::printf("| Function | Flavour | EX | E7 | U8 | Y8 | E9 | L9 |\n|---|---|---|---|---|---|---|---|\n");
  for (const std::string fn : {"Exp", "Ln", "Sqrt"}) {
    if (!only.empty() && std::find(only.begin(), only.end(), fn) == only.end()) continue;
    std::vector<std::unique_ptr<Slot>> all;
    std::vector<Slot*> distinct;
    Slot* grid[6][3] = {};
    for (int c = 0; c < 6; ++c) {
      if (!CodeRuns(c)) continue;
      const std::string table = "own_tuls_c" + fn + "_" + kCodes[c] + "_ttab";
      const auto* t = static_cast<const MathKernelTable*>(dlsym(lib, table.c_str()));
      if (!t) {
        std::fprintf(stderr, "no %s\n", table.c_str());
        return 2;
      }
      for (int fl = 0; fl < 3; ++fl) {
        void* k = reinterpret_cast<void*>(t->slot[fl]);
        Slot* same = nullptr;
        for (Slot* s : distinct)
          if (s->kernel == k) same = s;
        if (!same) {
          all.push_back(std::make_unique<Slot>());
          same = all.back().get();
          same->code = c;
          same->flavour = fl;
          same->kernel = k;
          distinct.push_back(same);
        }
        grid[c][fl] = same;
      }
    }
    Sweep(fn, distinct, threads, count, moderateOnly);
    for (int fl = 0; fl < 3; ++fl) {
      std::printf("| %s | %s |", fn.c_str(), kFlavours[fl]);
      for (int c = 0; c < 6; ++c) {
        const Slot* s = grid[c][fl];
        if (!s) {
          std::printf(" |");
          continue;
        }
        const char* own = s->code == c && s->flavour == fl ? "" : "=";
        std::printf(" %s%s_%s %.3f, 2^%.2f |", own, kCodes[s->code], kFlavours[s->flavour], s->ulp,
                    s->norm > 0 ? std::log2(s->norm) : -INFINITY);
      }
      std::printf("\n");
    }
    for (const auto& s : all)
      std::printf("  worst per part of %s_%s: (%a, %a)\n", kCodes[s->code], kFlavours[s->flavour], s->worstRe,
                  s->worstIm);
    std::fflush(stdout);
  }
  return 0;
}
