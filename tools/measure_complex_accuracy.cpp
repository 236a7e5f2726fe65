// Measures the complex vector-math kernels against correctly rounded references and prints, per function, a Markdown
// table of the largest errors found in each of seven named input distributions and over all of them: the complex
// figures of the user guide's accuracy section. Exp, Ln and Sqrt differ by flavour or table code and are measured per
// slot; the other fourteen functions have one kernel in all 18 slots, which is measured once (the program says so if
// a table holds another).
//
// Inputs: `--count N` per distribution and function, drawn from `--seed S` (default 1); the distributions are those
// of tests/vecmath/complex_distributions.h (uniform, polar, box, moderate, axes, cut, circle; `top`, parts of 2^120
// to 2^128, only when named with --dist), whose comment defines them.
// Pow: the base from the distribution, each part of the exponent uniform in [-4, 4]; Powx: the same, one exponent
// for each block of 2^14 inputs. Inputs are drawn per block from the seed and the block's number, so a run gives
// the same figures with any number of threads.
//
// References: Exp, Ln and Sqrt from MPFR (exp and sin/cos; log1p of the exact x^2 + y^2 - 1 and atan2; the square
// root from the exact modulus); the others from MPC (correctly rounded to 64 bits), except Tanh and Tan where the
// hyperbolic argument passes 64 in magnitude (the exact result there is +-1 and a part below 2^-180, taken as +-0).
// Elements whose exact result has a part beyond the float range are left out (counted). Per element: the error of
// each part in units in the last place of that part's exact value (a part whose exact value is 0 or denormal counts
// in units of 2^-149), and the normwise relative error |w - w_exact| / |w_exact| where |w_exact| is at least the
// smallest normal float. Printed: the largest per-part error (ulp) and the largest normwise error (as a power of
// two) of every distinct kernel, per distribution and over all; "=" marks a slot that holds the kernel of an earlier
// slot (named by the first slot that holds it, in table order, an HA slot before the LA and A11 slots of its
// table); the input of each largest error; and the errors of every kernel at the fixed inputs below.
//
// Build (from the worktree):
//   g++ -std=c++20 -O2 -ffp-contract=off -pthread -I. -Iinclude -Ibuild/generated/include
//       -o build/measure_complex_accuracy tools/measure_complex_accuracy.cpp -lmpc -lmpfr -lgmp -ldl
// Run:
//   build/measure_complex_accuracy build/libQuillon.Elemfun.so [threads] [--count N] [--seed S]
//       [--dist NAME]... [FUNCTION...]
// The guide's figures: seeds 1 and 2 (the bounds) and 3 (the check), each with --count 8388608 for Exp Ln Sqrt (and
// --dist top Sqrt) and --count 2097152 for the fourteen others.
#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quillon/elemfun.h"
#include "tests/vecmath/complex_distributions.h"
#include "tools/common/loader.h"

namespace {

using quillon::tools::Bits;
using quillon::tools::FromBits;
using Kernel = StatusCode (*)(const Complex32f*, Complex32f*, int);
using KernelPow = StatusCode (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using KernelPowx = StatusCode (*)(const Complex32f*, Complex32f, Complex32f*, int);

constexpr const char* kCodes[6] = {"EX", "E7", "U8", "Y8", "E9", "L9"};
constexpr const char* kFlavours[3] = {"LA", "HA", "A11"};
using quillon::cdist::Cut;
using quillon::cdist::Rng;
constexpr const char* const* kDists = quillon::cdist::kNames;
constexpr int kNumDists = quillon::cdist::kCount, kDefaultDists = quillon::cdist::kMeasured;
constexpr mpfr_prec_t kWide = 1300;  // holds x^2 + y^2 of any two floats exactly, with room for the cancellations

enum class Arity { kUnary, kPow, kPowx };

struct Function {
  const char* name;
  Arity arity;
  Cut cut;
  int (*mpc)(mpc_ptr, mpc_srcptr, mpc_rnd_t);  // null: MPFR reference of this program (Exp, Ln, Sqrt) or Pow
};

const Function kFunctions[] = {
    {"Exp", Arity::kUnary, Cut::kNegReal, nullptr},       {"Ln", Arity::kUnary, Cut::kNegReal, nullptr},
    {"Sqrt", Arity::kUnary, Cut::kNegReal, nullptr},      {"Log10", Arity::kUnary, Cut::kNegReal, mpc_log10},
    {"Sin", Arity::kUnary, Cut::kNegReal, mpc_sin},       {"Cos", Arity::kUnary, Cut::kNegReal, mpc_cos},
    {"Tan", Arity::kUnary, Cut::kNegReal, mpc_tan},       {"Sinh", Arity::kUnary, Cut::kNegReal, mpc_sinh},
    {"Cosh", Arity::kUnary, Cut::kNegReal, mpc_cosh},     {"Tanh", Arity::kUnary, Cut::kNegReal, mpc_tanh},
    {"Asin", Arity::kUnary, Cut::kRealBeyond1, mpc_asin}, {"Acos", Arity::kUnary, Cut::kRealBeyond1, mpc_acos},
    {"Atan", Arity::kUnary, Cut::kImagBeyond1, mpc_atan}, {"Asinh", Arity::kUnary, Cut::kImagBeyond1, mpc_asinh},
    {"Acosh", Arity::kUnary, Cut::kRealBelow1, mpc_acosh}, {"Pow", Arity::kPow, Cut::kNegReal, nullptr},
    {"Powx", Arity::kPowx, Cut::kNegReal, nullptr},
};

// Inputs users reported, measured in every run: function, z (and w for Pow).
struct Fixed {
  const char* fn;
  float re, im;
};
const Fixed kFixed[] = {
    {"Exp", 0x1.b98522p+2f, 0x1.1ce5b4p+2f},   // 3.1165 ulp in the real part (LA kernel)
    {"Exp", -0x1.0859e4p+1f, -0x1.170dd8p+3f},  // normwise 2^-22.58 (LA kernel): -2.065243 - 8.72044 i
    {"Sqrt", 0x1.bd70a4p+126f, -0x1.ae147ap+126f},  // 1.74 x 2^126 - 1.68 x 2^126 i: |z| + |re z| passes FLT_MAX
};

bool InRange(double re, double im) {
  return std::isfinite(re) && std::isfinite(im) && std::fabs(re) <= FLT_MAX && std::fabs(im) <= FLT_MAX;
}

// The exact result's parts, rounded to double (enough for errors in ulps of a float); false if none is defined or
// a part is beyond the float range.
bool ExactMpfr(const std::string& fn, float x, float y, double& re, double& im) {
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
  return InRange(re, im);
}

// The same from MPC: f(z), or z^w for Pow and Powx.
bool ExactMpc(const Function& f, float x, float y, float wr, float wi, double& re, double& im) {
  const std::string fn = f.name;
  // tanh(x + iy) for |x| >= 64 is +-1 - d + i e with |d|, |e| < 2^-180: below half a unit of the float's last place
  // (2^-149 for e); tan z = -i tanh(iz).
  if (fn == "Tanh" && std::fabs(x) >= 64) {
    re = std::copysign(1.0, x), im = 0;
    return true;
  }
  if (fn == "Tan" && std::fabs(y) >= 64) {
    re = 0, im = std::copysign(1.0, y);
    return true;
  }
  mpc_t z, w, r;
  mpc_init2(z, 24);
  mpc_init2(w, 24);
  mpc_init2(r, 64);
  mpc_set_d_d(z, x, y, MPC_RNDNN);
  if (f.arity == Arity::kUnary) {
    f.mpc(r, z, MPC_RNDNN);
  } else {
    mpc_set_d_d(w, wr, wi, MPC_RNDNN);
    mpc_pow(r, z, w, MPC_RNDNN);
  }
  re = mpfr_get_d(mpc_realref(r), MPFR_RNDN);
  im = mpfr_get_d(mpc_imagref(r), MPFR_RNDN);
  mpc_clear(z);
  mpc_clear(w);
  mpc_clear(r);
  return InRange(re, im);
}

bool Exact(const Function& f, float x, float y, float wr, float wi, double& re, double& im) {
  if (f.mpc || f.arity != Arity::kUnary) return ExactMpc(f, x, y, wr, wi, re, im);
  return ExactMpfr(f.name, x, y, re, im);
}

double Ulp(double e) {
  const double a = std::fabs(e);
  if (a < 0x1p-126) return 0x1p-149;
  int k;
  std::frexp(a, &k);
  return std::ldexp(1.0, k - 24);
}

// Per-part error in ulps (a NaN result gives NaN, which counts as the worst) and normwise error of one result.
void Errors(const Complex32f& w, double er, double ei, double& ulp, double& norm) {
  const double dr = std::fabs(static_cast<double>(w.re) - er);
  const double di = std::fabs(static_cast<double>(w.im) - ei);
  ulp = std::fmax(dr / Ulp(er), di / Ulp(ei));
  if (std::isnan(dr) || std::isnan(di)) ulp = NAN;
  const double mag = std::hypot(er, ei);
  norm = mag < 0x1p-126 ? 0 : std::hypot(dr, di) / mag;
  if (std::isnan(dr) || std::isnan(di)) norm = NAN;
}

struct Worst {
  double ulp = 0, norm = 0;
  float ulpAt[4] = {}, normAt[4] = {};  // z and w of each largest error
  void Take(double u, double n, const float* at) {
    if (!(u <= ulp)) ulp = u, std::copy(at, at + 4, ulpAt);  // a NaN result counts as the worst
    if (!(n <= norm)) norm = n, std::copy(at, at + 4, normAt);
  }
};

struct Slot {
  int code, flavour;
  void* kernel;
  std::mutex m;
  Worst dist[kNumDists];
  Worst all;
};

void Call(const Function& f, void* kernel, const Complex32f* z, const Complex32f* w, Complex32f* out, int n) {
  if (f.arity == Arity::kUnary) (void)reinterpret_cast<Kernel>(kernel)(z, out, n);
  else if (f.arity == Arity::kPow) (void)reinterpret_cast<KernelPow>(kernel)(z, w, out, n);
  else (void)reinterpret_cast<KernelPowx>(kernel)(z, w[0], out, n);
}

struct Counts {
  std::atomic<uint64_t> drawn[kNumDists] = {}, left[kNumDists] = {};
};

void Sweep(const Function& f, std::vector<Slot*>& slots, int threads, uint64_t count, uint64_t seed,
           const std::vector<int>& dists, Counts& counts) {
  constexpr uint32_t kChunk = 1u << 14;
  const uint64_t blocksPerDist = (count + kChunk - 1) / kChunk;
  std::atomic<uint64_t> next{0};
  auto work = [&] {
    std::vector<Complex32f> z(kChunk), w(kChunk), out(kChunk);
    std::vector<double> er(kChunk), ei(kChunk);
    std::vector<char> ok(kChunk);
    for (uint64_t job; (job = next.fetch_add(1)) < blocksPerDist * dists.size();) {
      const int dist = dists[job / blocksPerDist];
      const uint64_t block = job % blocksPerDist;
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, count - block * kChunk));
      Rng g{(seed * 0x9E3779B97F4A7C15ull) ^ (block * 0xD1B54A32D192ED03ull) ^ (uint64_t(dist + 1) << 56) ^ 1};
      for (int i = 0; i < 8; ++i) g.Next();
      const float wr0 = static_cast<float>(8 * g.Unit() - 4), wi0 = static_cast<float>(8 * g.Unit() - 4);
      uint64_t left = 0;
      for (uint32_t i = 0; i < n; ++i) {
        quillon::cdist::Draw(f.cut, dist, g, z[i].re, z[i].im);
        w[i].re = f.arity == Arity::kPowx ? wr0 : static_cast<float>(8 * g.Unit() - 4);
        w[i].im = f.arity == Arity::kPowx ? wi0 : static_cast<float>(8 * g.Unit() - 4);
        ok[i] = Exact(f, z[i].re, z[i].im, w[i].re, w[i].im, er[i], ei[i]);
        left += !ok[i];
      }
      counts.drawn[dist] += n;
      counts.left[dist] += left;
      for (Slot* slot : slots) {
        Call(f, slot->kernel, z.data(), w.data(), out.data(), static_cast<int>(n));
        Worst local;
        for (uint32_t i = 0; i < n; ++i) {
          if (!ok[i]) continue;
          double u, nm;
          Errors(out[i], er[i], ei[i], u, nm);
          const float at[4] = {z[i].re, z[i].im, w[i].re, w[i].im};
          local.Take(u, nm, at);
        }
        std::lock_guard<std::mutex> lock(slot->m);
        slot->dist[dist].Take(local.ulp, 0, local.ulpAt);
        slot->dist[dist].Take(0, local.norm, local.normAt);
        slot->all.Take(local.ulp, 0, local.ulpAt);
        slot->all.Take(0, local.norm, local.normAt);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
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

std::string Figure(const Worst& w) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f, 2^%.2f", w.ulp, w.norm > 0 ? std::log2(w.norm) : -INFINITY);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s libQuillon.Elemfun.so [threads] [--count N] [--seed S] [--dist NAME]... [FUNCTION...]\n",
                 argv[0]);
    return 2;
  }
  void* lib = quillon::tools::Open(argv[1]);
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  uint64_t count = 1ull << 20, seed = 1;
  std::vector<int> dists;
  std::vector<std::string> only;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      count = static_cast<uint64_t>(std::strtod(argv[++i], nullptr));
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--dist") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      int d = 0;
      while (d < kNumDists && std::strcmp(kDists[d], name) != 0) ++d;
      if (d == kNumDists) {
        std::fprintf(stderr, "unknown distribution %s\n", name);
        return 2;
      }
      dists.push_back(d);
    } else if (argv[i][0] < '0' || argv[i][0] > '9') {
      only.emplace_back(argv[i]);
    } else {
      threads = std::atoi(argv[i]);
    }
  }
  if (dists.empty())
    for (int d = 0; d < kDefaultDists; ++d) dists.push_back(d);
  std::printf("%llu inputs per distribution, seed %llu\n", static_cast<unsigned long long>(count),
              static_cast<unsigned long long>(seed));
  for (const Function& f : kFunctions) {
    const std::string fn = f.name;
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
      for (const int fl : {1, 0, 2}) {  // a kernel is named by the HA slot that holds it, where one does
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
    Counts counts;
    const auto start = std::chrono::steady_clock::now();
    Sweep(f, distinct, threads, count, seed, dists, counts);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n### %s: %zu distinct kernel%s (%.0f s)\n\n", fn.c_str(), distinct.size(),
                distinct.size() == 1 ? "" : "s", seconds);
    for (int d : dists)
      std::printf("%s: %llu drawn, %llu left out (no finite float result)\n", kDists[d],
                  static_cast<unsigned long long>(counts.drawn[d].load()),
                  static_cast<unsigned long long>(counts.left[d].load()));
    std::printf("\n| Distribution | Flavour | EX | E7 | U8 | Y8 | E9 | L9 |\n|---|---|---|---|---|---|---|---|\n");
    for (int di = -1; di < static_cast<int>(dists.size()); ++di) {
      for (int fl = 0; fl < 3; ++fl) {
        std::printf("| %s | %s |", di < 0 ? "all" : kDists[dists[di]], kFlavours[fl]);
        for (int c = 0; c < 6; ++c) {
          const Slot* s = grid[c][fl];
          if (!s) {
            std::printf(" |");
            continue;
          }
          const char* own = s->code == c && s->flavour == fl ? "" : "=";
          std::printf(" %s%s_%s %s |", own, kCodes[s->code], kFlavours[s->flavour],
                      Figure(di < 0 ? s->all : s->dist[dists[di]]).c_str());
        }
        std::printf("\n");
      }
    }
    std::printf("\n");
    for (const auto& s : all) {
      std::printf("  largest of %s_%s: per part %.4f at (%a, %a)", kCodes[s->code], kFlavours[s->flavour], s->all.ulp,
                  s->all.ulpAt[0], s->all.ulpAt[1]);
      if (f.arity != Arity::kUnary) std::printf(" ^ (%a, %a)", s->all.ulpAt[2], s->all.ulpAt[3]);
      std::printf("; normwise 2^%.3f at (%a, %a)", std::log2(s->all.norm), s->all.normAt[0], s->all.normAt[1]);
      if (f.arity != Arity::kUnary) std::printf(" ^ (%a, %a)", s->all.normAt[2], s->all.normAt[3]);
      std::printf("\n");
    }
    for (const Fixed& x : kFixed) {
      if (fn != x.fn) continue;
      double er, ei;
      if (!Exact(f, x.re, x.im, 0, 0, er, ei)) continue;
      std::printf("  at (%a, %a):", x.re, x.im);
      for (const auto& s : all) {
        Complex32f z{x.re, x.im}, out;
        Call(f, s->kernel, &z, &z, &out, 1);
        double u, nm;
        Errors(out, er, ei, u, nm);
        std::printf(" %s_%s %.4f, 2^%.3f;", kCodes[s->code], kFlavours[s->flavour], u, std::log2(nm));
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
