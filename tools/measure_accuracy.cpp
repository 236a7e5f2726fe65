// Measures the worst error of every real one-input vector-math kernel over all 2^32 float inputs (and of the
// two-input ones over random pairs), for every table code the processor can run and every flavour, and prints a
// Markdown table: the figures of the user guide's accuracy section.
//
// Each kernel is reached through its exported table own_tuls_s<Fn>_<code>_ttab. The exact value comes from the C
// library's double-precision function (or a long double Newton step for the inverse error function); wherever that
// shows a new worst error (of at least 0.25 ulp, and above the worst so far by more than the double-precision
// value's own uncertainty of about 1e-8 ulp), MPFR recomputes it, so the worst figure printed is MPFR's to about
// 1e-6 ulp. LA and HA: the largest error in units in the last place of the result. A11: the largest relative error of
// a result whose exact value is a normal float (printed as log2; the flavour's bound is -11).
//
// Build (from the worktree):
//   g++ -std=c++20 -O2 -ffp-contract=off -pthread -I. -Iinclude -Ibuild/generated/include -o build/measure_accuracy \
//       tools/measure_accuracy.cpp -lmpfr -lgmp -ldl
// Run:
//   build/measure_accuracy build/libQuillon.Elemfun.so [threads] [--pairs N] [--seed S] [FUNCTION...]
// The two-input functions (Atan2, Div, Pow) are sampled: N random pairs (default 2^28), half uniform bit patterns,
// half with both inputs of magnitude 2^-8 to 2^9 (sign, exponent and significand bits uniform; Pow: a positive base
// there), drawn from --seed S (default 1): the same pairs with any number of threads. The guide's figures of these:
// --pairs 536870912 with seeds 1 and 2 (the bounds) and 3 (the check).
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "quillon/elemfun.h"
#include "tools/common/loader.h"

namespace {

using quillon::tools::Bits;
using quillon::tools::FromBits;

using Unary = StatusCode (*)(const float*, float*, int);
using Binary = StatusCode (*)(const float*, const float*, float*, int);
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

int MpfrInv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, x, m); }
int MpfrInvCbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) {
  mpfr_cbrt(r, x, m);
  return mpfr_ui_div(r, 1, r, m);
}
int MpfrInvSqrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_rec_sqrt(r, x, m); }
int MpfrAtan2(mpfr_ptr r, mpfr_srcptr y, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_atan2(r, y, x, m); }

// erfinv by Newton steps in long double from a double start; for |x| near 1 on erfc, where 1 - |x| is exact.
double ErfInvExact(float xf) {
  const long double x = std::fabs(static_cast<long double>(xf));
  if (x == 0) return xf;
  if (x >= 1) return x == 1 ? std::copysign(INFINITY, xf) : NAN;
  long double y = x < 0.5L ? x * 0.886226925452758L : std::sqrt(-std::log((1 - x) / 2));
  const long double k = 1.1283791670955125738961589031215452L;  // 2 / sqrt(pi)
  for (int i = 0; i < 60; ++i) {
    const long double f = x < 0.5L ? std::erf(y) - x : (1 - x) - std::erfc(y);
    const long double step = f / (k * std::exp(-y * y));
    y -= step;
    if (std::fabs(step) <= std::fabs(y) * 0x1p-62L) break;
  }
  return static_cast<double>(std::copysign(y, static_cast<long double>(xf)));
}

struct Function {
  const char* name;            // the name in own_tuls_s<name>_<code>_ttab
  double (*fast)(double);      // double-precision reference (unary)
  MpfrUnary exact;             // MPFR reference (unary; null: `fast` is taken as exact)
  double (*fast2)(double, double);
  MpfrBinary exact2;
};

double Inv(double x) { return 1.0 / x; }
double InvCbrt(double x) { return 1.0 / std::cbrt(x); }
double InvSqrt(double x) { return 1.0 / std::sqrt(x); }
double ErfInv(double x) { return ErfInvExact(static_cast<float>(x)); }
double Div(double x, double y) { return x / y; }

const Function kFunctions[] = {
    {"Acos", ::acos, mpfr_acos, nullptr, nullptr},      {"Acosh", ::acosh, mpfr_acosh, nullptr, nullptr},
    {"Asin", ::asin, mpfr_asin, nullptr, nullptr},      {"Asinh", ::asinh, mpfr_asinh, nullptr, nullptr},
    {"Atan", ::atan, mpfr_atan, nullptr, nullptr},      {"Atanh", ::atanh, mpfr_atanh, nullptr, nullptr},
    {"Cbrt", ::cbrt, mpfr_cbrt, nullptr, nullptr},      {"Cos", ::cos, mpfr_cos, nullptr, nullptr},
    {"Cosh", ::cosh, mpfr_cosh, nullptr, nullptr},      {"Erf", ::erf, mpfr_erf, nullptr, nullptr},
    {"Erfc", ::erfc, mpfr_erfc, nullptr, nullptr},      {"ErfInv", ErfInv, nullptr, nullptr, nullptr},
    {"Exp", ::exp, mpfr_exp, nullptr, nullptr},         {"Inv", Inv, MpfrInv, nullptr, nullptr},
    {"InvCbrt", InvCbrt, MpfrInvCbrt, nullptr, nullptr}, {"InvSqrt", InvSqrt, MpfrInvSqrt, nullptr, nullptr},
    {"Ln", ::log, mpfr_log, nullptr, nullptr},          {"Log10", ::log10, mpfr_log10, nullptr, nullptr},
    {"Sin", ::sin, mpfr_sin, nullptr, nullptr},         {"Sinh", ::sinh, mpfr_sinh, nullptr, nullptr},
    {"Sqrt", ::sqrt, mpfr_sqrt, nullptr, nullptr},      {"Tan", ::tan, mpfr_tan, nullptr, nullptr},
    {"Tanh", ::tanh, mpfr_tanh, nullptr, nullptr},
    {"Atan2", nullptr, nullptr, ::atan2, MpfrAtan2},    {"Div", nullptr, nullptr, Div, mpfr_div},
    {"Pow", nullptr, nullptr, ::pow, mpfr_pow},
};

const char* const kCodes[] = {"EX", "E7", "U8", "Y8", "E9", "L9"};
const char* const kFlavours[] = {"LA", "HA", "A11"};

bool CodeRuns(int code) {
  switch (code) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse3");
    case 2: return __builtin_cpu_supports("ssse3");
    case 3: return __builtin_cpu_supports("sse4.1");
    case 4: return __builtin_cpu_supports("avx");
    default: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi");
  }
}

double MpfrValue1(float x, MpfrUnary f) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_set_flt(v, x, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

double MpfrValue2(float x, float y, MpfrBinary f) {
  mpfr_t a, b;
  mpfr_init2(a, 128);
  mpfr_init2(b, 128);
  mpfr_set_flt(a, x, MPFR_RNDN);
  mpfr_set_flt(b, y, MPFR_RNDN);
  f(a, a, b, MPFR_RNDN);
  const double d = mpfr_get_d(a, MPFR_RNDN);
  mpfr_clear(a);
  mpfr_clear(b);
  return d;
}

// The error in ulps of the result (a NaN for both counts as exact; beyond the float range a rounding to infinity
// or to the largest float is within rounding).
double UlpError(float got, double exact) {
  if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
  if (std::isnan(got)) return INFINITY;
  if (std::fabs(exact) > 0x1.fffffep127) {
    if (std::signbit(got) == std::signbit(exact) && (std::isinf(got) || std::fabs(got) == 0x1.fffffep127f)) return 0;
    return INFINITY;
  }
  if (std::isinf(got)) return INFINITY;
  const double a = std::fabs(exact);
  int e;
  std::frexp(a, &e);
  const double ulp = a < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, e - 24);
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

double RelError(float got, double exact) {
  if (std::isnan(exact) || std::fabs(exact) < 0x1p-126 || std::fabs(exact) > 0x1.fffffep127) return 0;
  if (std::isnan(got) || std::isinf(got)) return INFINITY;
  return std::fabs((static_cast<double>(got) - exact) / exact);
}

// One kernel slot being measured: its worst error and the input that gave it.
struct Slot {
  int code, flavour;
  void* kernel;
  std::mutex lock;
  double worst = 0;
  uint32_t worstX = 0, worstY = 0;
};

void Offer(Slot& s, double err, uint32_t x, uint32_t y) {
  std::lock_guard<std::mutex> g(s.lock);
  if (err > s.worst) {
    s.worst = err;
    s.worstX = x;
    s.worstY = y;
  }
}

double Current(Slot& s) {
  std::lock_guard<std::mutex> g(s.lock);
  return s.worst;
}

// Every float input in chunks of `kChunk`, split among the threads.
void SweepUnary(const Function& f, std::vector<Slot*>& slots, int threads) {
  constexpr uint32_t kChunk = 1u << 16;
  std::atomic<uint64_t> next{0};
  auto work = [&] {
    std::vector<float> x(kChunk), y(kChunk);
    std::vector<double> exact(kChunk);
    std::vector<double> local(slots.size(), 0);
    for (uint64_t base; (base = next.fetch_add(kChunk)) < (1ull << 32);) {
      for (uint32_t i = 0; i < kChunk; ++i) {
        x[i] = FromBits(static_cast<uint32_t>(base + i));
        exact[i] = f.fast(static_cast<double>(x[i]));
      }
      for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = *slots[s];
        (void)reinterpret_cast<Unary>(slot.kernel)(x.data(), y.data(), static_cast<int>(kChunk));
        for (uint32_t i = 0; i < kChunk; ++i) {
          if (slot.flavour == MathA11) {
            const double r = RelError(y[i], exact[i]);
            if (r > local[s]) Offer(slot, local[s] = r, Bits(x[i]), 0);
            continue;
          }
          double u = UlpError(y[i], exact[i]);
          if (u <= local[s] + 1e-6 || u < 0.25) continue;
          if (f.exact) u = UlpError(y[i], MpfrValue1(x[i], f.exact));
          if (u > local[s]) {
            Offer(slot, u, Bits(x[i]), 0);
            local[s] = Current(slot);
          }
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
}

// Random pairs of finite floats: uniform bit patterns, and pairs drawn from moderate magnitudes.
void SweepBinary(const Function& f, std::vector<Slot*>& slots, int threads, uint64_t pairs, uint64_t seed) {
  constexpr uint32_t kChunk = 1u << 16;
  std::atomic<uint64_t> next{0};
  auto work = [&] {
    std::vector<float> a(kChunk), b(kChunk), y(kChunk);
    std::vector<double> exact(kChunk);
    std::vector<double> local(slots.size(), 0);
    uint64_t s = 0;
    auto rnd = [&s] {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return static_cast<uint32_t>(s >> 16);
    };
    for (uint64_t base; (base = next.fetch_add(kChunk)) < pairs;) {
      // each chunk's pairs follow from the seed and the chunk's place alone, whatever the number of threads
      s = (seed * 0x9E3779B97F4A7C15ull) ^ ((base / kChunk + 1) * 0xD1B54A32D192ED03ull) ^ 1;
      for (int i = 0; i < 8; ++i) (void)rnd();
      for (uint32_t i = 0; i < kChunk; ++i) {
        if (i & 1) {  // both in [2^-8, 2^9), either sign
          a[i] = FromBits((rnd() & 0x807fffffu) | ((119 + rnd() % 17) << 23));
          b[i] = FromBits((rnd() & 0x807fffffu) | ((119 + rnd() % 17) << 23));
          if (std::strcmp(f.name, "Pow") == 0) a[i] = std::fabs(a[i]);
        } else {
          a[i] = FromBits(rnd());
          b[i] = FromBits(rnd());
        }
        exact[i] = f.fast2(static_cast<double>(a[i]), static_cast<double>(b[i]));
      }
      for (size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = *slots[k];
        (void)reinterpret_cast<Binary>(slot.kernel)(a.data(), b.data(), y.data(), static_cast<int>(kChunk));
        for (uint32_t i = 0; i < kChunk; ++i) {
          if (slot.flavour == MathA11) {
            const double r = RelError(y[i], exact[i]);
            if (r > local[k]) Offer(slot, local[k] = r, Bits(a[i]), Bits(b[i]));
            continue;
          }
          double u = UlpError(y[i], exact[i]);
          if (u <= local[k] + 1e-6 || u < 0.25) continue;
          u = UlpError(y[i], MpfrValue2(a[i], b[i], f.exact2));
          if (u > local[k]) {
            Offer(slot, u, Bits(a[i]), Bits(b[i]));
            local[k] = Current(slot);
          }
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
}

std::string Figure(const Slot& s) {
  char buf[64];
  if (s.flavour == MathA11) {
    if (s.worst == 0) return "0";
    std::snprintf(buf, sizeof buf, "2^%.2f", std::log2(s.worst));
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", s.worst);
  }
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s libQuillon.Elemfun.so [threads] [--pairs N] [--seed S] [FUNCTION...]\n", argv[0]);
    return 2;
  }
  void* lib = quillon::tools::Open(argv[1]);
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  uint64_t pairs = 1ull << 28, seed = 1;
  std::vector<std::string> only;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 0);
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
      threads = std::atoi(argv[i]);
    } else {
      only.emplace_back(argv[i]);
    }
  }
  std::printf("| Function | Flavour |");
  for (int c = 0; c < 6; ++c) std::printf(" %s |", CodeRuns(c) ? kCodes[c] : "");
  std::printf(" worst input (L9) |\n|---|---|---|---|---|---|---|---|---|\n");
  for (const Function& f : kFunctions) {
    if (!only.empty() && std::find(only.begin(), only.end(), f.name) == only.end()) continue;
    // One slot per distinct kernel: a table code whose flavour shares another's kernel is measured once.
    std::vector<std::unique_ptr<Slot>> all;
    std::vector<Slot*> distinct;
    Slot* grid[6][3] = {};
    for (int c = 0; c < 6; ++c) {
      if (!CodeRuns(c)) continue;
      const std::string table = std::string("own_tuls_s") + f.name + "_" + kCodes[c] + "_ttab";
      const auto* t = static_cast<const MathKernelTable*>(dlsym(lib, table.c_str()));
      if (!t) {
        std::fprintf(stderr, "no %s\n", table.c_str());
        return 2;
      }
      for (int fl = 0; fl < 3; ++fl) {
        void* k = reinterpret_cast<void*>(t->slot[fl]);
        Slot* same = nullptr;
        for (Slot* s : distinct)
          if (s->kernel == k && (s->flavour == MathA11) == (fl == MathA11)) same = s;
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
    if (f.fast) {
      SweepUnary(f, distinct, threads);
    } else {
      SweepBinary(f, distinct, threads, pairs, seed);
    }
    for (int fl = 0; fl < 3; ++fl) {
      std::printf("| %s | %s |", f.name, kFlavours[fl]);
      for (int c = 0; c < 6; ++c) std::printf(" %s |", grid[c][fl] ? Figure(*grid[c][fl]).c_str() : "");
      const Slot* l9 = grid[5][fl];
      if (l9 && f.fast) {
        std::printf(" 0x%08X |\n", l9->worstX);
      } else if (l9) {
        std::printf(" 0x%08X, 0x%08X |\n", l9->worstX, l9->worstY);
      } else {
        std::printf(" |\n");
      }
    }
    std::fflush(stdout);
  }
  return 0;
}
