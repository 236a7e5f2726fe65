// Vector math of libQuillon.Elemfun against SLEEF's AVX2 kernels and glibc libm loops, at 256, 4 Ki, 64 Ki and
// 1 Mi elements, at the level the machine gets: the exported (HA) functions against SLEEF u10, the LA and A11
// kernels of the level's table against SLEEF u35 where it exists (else u10). Each run reports the largest error in
// ulps over the first 4096 elements (MPFR reference) as the counter max_ulp. Every function runs twice: on its own
// input range ("<function>/...") and on random bit patterns over the whole float range, NaNs left out
// ("<function>_full/..."; SinCos as "sincos_full/..."). SinCos also runs on the sine's own range split by the
// kernels' blocks of 32: with no element above 10^4 ("sincos_small/...", every block on the small-argument path)
// and with one such element in every 32 ("sincos_large/...", every block on the large-argument path). The
// "sincos_paired/" and "sincos_small_paired/" rows time SinCos HA and SLEEF u10 in turn (counter ratio: ours / SLEEF).
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "paired.h"
#include "peers/roots_peers.h"
#include "peers/vecmath_peers.h"
#include "quillon/elemfun.h"

namespace quillon::vmframe {
int DetectedLevel();
}

namespace {

using Fn = StatusCode (*)(const float*, float*, int);
using Loop = void (*)(const float*, float*, int);

struct Function {
  const char* name;
  Fn exported;
  MathKernelTable* tables[6];
  int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  float lo, hi;  // input range (logarithms: exponents drawn uniformly instead)
  bool logarithmic;
  bool largeMix;  // one element in a hundred (largeEvery) drawn from 10^4 .. 10^6
  bool fullRange = false;  // every finite float and the infinities equally likely (random bit patterns, NaNs redrawn)
  int largeEvery = 100;  // the spacing of the large elements of largeMix, the first at 37 modulo the spacing
};

// Random bit patterns: every float but the NaNs equally likely.
std::vector<float> FullRange(std::mt19937& g, int n) {
  std::vector<float> x(n);
  for (float& v : x) {
    do {
      const uint32_t b = static_cast<uint32_t>(g());
      std::memcpy(&v, &b, 4);
    } while (v != v);
  }
  return x;
}

std::vector<float> Inputs(const Function& f, int n) {
  std::mt19937 g(5);
  if (f.fullRange) return FullRange(g, n);
  std::uniform_real_distribution<float> u(f.lo, f.hi);
  std::vector<float> x(n);
  for (float& v : x) v = f.logarithmic ? std::ldexp(std::uniform_real_distribution<float>(1, 2)(g), int(u(g))) : u(g);
  if (f.largeMix) {
    std::uniform_real_distribution<float> big(1e4f, 1e6f);
    for (int i = 37 % f.largeEvery; i < n; i += f.largeEvery) x[i] = big(g);
  }
  return x;
}

double MaxUlp(const Function& f, const std::vector<float>& x, const std::vector<float>& y) {
  double worst = 0;
  mpfr_t v;
  mpfr_init2(v, 128);
  const size_t n = std::min<size_t>(x.size(), 4096);
  for (size_t i = 0; i < n; ++i) {
    mpfr_set_flt(v, x[i], MPFR_RNDN);
    f.reference(v, v, MPFR_RNDN);
    const double e = mpfr_get_d(v, MPFR_RNDN);
    int ex;
    std::frexp(std::fabs(e), &ex);
    const double ulp = std::fabs(e) < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, ex - 24);
    worst = std::max(worst, std::fabs(y[i] - e) / ulp);
  }
  mpfr_clear(v);
  return worst;
}

template <class Call>
void Run(benchmark::State& state, const Function& f, Call call) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> x = Inputs(f, n);
  std::vector<float> y(n);
  for (auto _ : state) {
    call(x.data(), y.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["max_ulp"] = MaxUlp(f, x, y);
}

// The kernel of a flavour in the table of the level chosen at load (read when the benchmark runs, after the
// library's initialisation).
Fn KernelOf(const Function& f, int flavour) {
  static const int kCode[7] = {0, 1, 2, 2, 3, 4, 5};
  return reinterpret_cast<Fn>(f.tables[kCode[quillon::vmframe::DetectedLevel()]]->slot[flavour]);
}

// Registers `call` on f's inputs at the four sizes as "<function>/<what>".
template <class Call>
void Add(const Function& f, const std::string& what, Call call) {
  benchmark::RegisterBenchmark((std::string(f.name) + "/" + what).c_str(),
                               [&f, call](benchmark::State& s) { Run(s, f, call); })
      ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
}

// The exported function and the LA and A11 kernels of the level's table.
void AddQuillon(const Function& f) {
  Add(f, "Quillon_HA", [&f](const float* a, float* d, int n) { f.exported(a, d, n); });
  Add(f, "Quillon_LA", [&f](const float* a, float* d, int n) { KernelOf(f, MathLA)(a, d, n); });
  Add(f, "Quillon_A11", [&f](const float* a, float* d, int n) { KernelOf(f, MathA11)(a, d, n); });
}

// The runs of f on its own range as "<function>/..." and again on full-range inputs as "<function>_full/..." (the
// peers looked up by the plain name).
void Register(const Function& f) {
  static std::deque<Function> fullCopies;
  static std::deque<std::string> names;
  const quillon::peers::MathPeers peers = quillon::peers::PeersOf(f.name);
  Function& full = fullCopies.emplace_back(f);
  full.name = names.emplace_back(std::string(f.name) + "_full").c_str();
  full.fullRange = true;
  for (const Function* g : {&f, static_cast<const Function*>(&full)}) {
    AddQuillon(*g);
    if (peers.sleefU10) Add(*g, "Sleef_u10", peers.sleefU10);
    if (peers.sleefU35) Add(*g, "Sleef_u35", peers.sleefU35);
    if (peers.libm) Add(*g, "Libm_loop", peers.libm);
  }
}

const Function kFunctions[] = {
    {"sin", tulsSin_32f_A24,
     {&own_tuls_sSin_EX_ttab, &own_tuls_sSin_E7_ttab, &own_tuls_sSin_U8_ttab, &own_tuls_sSin_Y8_ttab,
      &own_tuls_sSin_E9_ttab, &own_tuls_sSin_L9_ttab},
     mpfr_sin, -10000.0f, 10000.0f, false, true},
    {"cos", tulsCos_32f_A24,
     {&own_tuls_sCos_EX_ttab, &own_tuls_sCos_E7_ttab, &own_tuls_sCos_U8_ttab, &own_tuls_sCos_Y8_ttab,
      &own_tuls_sCos_E9_ttab, &own_tuls_sCos_L9_ttab},
     mpfr_cos, -10000.0f, 10000.0f, false, true},
    {"exp", tulsExp_32f_A24,
     {&own_tuls_sExp_EX_ttab, &own_tuls_sExp_E7_ttab, &own_tuls_sExp_U8_ttab, &own_tuls_sExp_Y8_ttab,
      &own_tuls_sExp_E9_ttab, &own_tuls_sExp_L9_ttab},
     mpfr_exp, -87.0f, 88.0f, false, false},
    {"ln", tulsLn_32f_A24,
     {&own_tuls_sLn_EX_ttab, &own_tuls_sLn_E7_ttab, &own_tuls_sLn_U8_ttab, &own_tuls_sLn_Y8_ttab,
      &own_tuls_sLn_E9_ttab, &own_tuls_sLn_L9_ttab},
     mpfr_log, -100.0f, 100.0f, true, false},
    {"log10", tulsLog10_32f_A24,
     {&own_tuls_sLog10_EX_ttab, &own_tuls_sLog10_E7_ttab, &own_tuls_sLog10_U8_ttab, &own_tuls_sLog10_Y8_ttab,
      &own_tuls_sLog10_E9_ttab, &own_tuls_sLog10_L9_ttab},
     mpfr_log10, -100.0f, 100.0f, true, false},
    {"cosh", tulsCosh_32f_A24,
     {&own_tuls_sCosh_EX_ttab, &own_tuls_sCosh_E7_ttab, &own_tuls_sCosh_U8_ttab, &own_tuls_sCosh_Y8_ttab,
      &own_tuls_sCosh_E9_ttab, &own_tuls_sCosh_L9_ttab},
     mpfr_cosh, -88.0f, 88.0f, false, false},
    {"sinh", tulsSinh_32f_A24,
     {&own_tuls_sSinh_EX_ttab, &own_tuls_sSinh_E7_ttab, &own_tuls_sSinh_U8_ttab, &own_tuls_sSinh_Y8_ttab,
      &own_tuls_sSinh_E9_ttab, &own_tuls_sSinh_L9_ttab},
     mpfr_sinh, -88.0f, 88.0f, false, false},
    {"tanh", tulsTanh_32f_A24,
     {&own_tuls_sTanh_EX_ttab, &own_tuls_sTanh_E7_ttab, &own_tuls_sTanh_U8_ttab, &own_tuls_sTanh_Y8_ttab,
      &own_tuls_sTanh_E9_ttab, &own_tuls_sTanh_L9_ttab},
     mpfr_tanh, -9.0f, 9.0f, false, false},
    {"atanh", tulsAtanh_32f_A24,
     {&own_tuls_sAtanh_EX_ttab, &own_tuls_sAtanh_E7_ttab, &own_tuls_sAtanh_U8_ttab, &own_tuls_sAtanh_Y8_ttab,
      &own_tuls_sAtanh_E9_ttab, &own_tuls_sAtanh_L9_ttab},
     mpfr_atanh, -0.999f, 0.999f, false, false},
    {"acosh", tulsAcosh_32f_A24,
     {&own_tuls_sAcosh_EX_ttab, &own_tuls_sAcosh_E7_ttab, &own_tuls_sAcosh_U8_ttab, &own_tuls_sAcosh_Y8_ttab,
      &own_tuls_sAcosh_E9_ttab, &own_tuls_sAcosh_L9_ttab},
     mpfr_acosh, 0.0f, 60.0f, true, false},
    {"asinh", tulsAsinh_32f_A24,
     {&own_tuls_sAsinh_EX_ttab, &own_tuls_sAsinh_E7_ttab, &own_tuls_sAsinh_U8_ttab, &own_tuls_sAsinh_Y8_ttab,
      &own_tuls_sAsinh_E9_ttab, &own_tuls_sAsinh_L9_ttab},
     mpfr_asinh, -100.0f, 100.0f, false, false},
    {"asin", tulsAsin_32f_A24,
     {&own_tuls_sAsin_EX_ttab, &own_tuls_sAsin_E7_ttab, &own_tuls_sAsin_U8_ttab, &own_tuls_sAsin_Y8_ttab,
      &own_tuls_sAsin_E9_ttab, &own_tuls_sAsin_L9_ttab},
     mpfr_asin, -1.0f, 1.0f, false, false},
    {"acos", tulsAcos_32f_A24,
     {&own_tuls_sAcos_EX_ttab, &own_tuls_sAcos_E7_ttab, &own_tuls_sAcos_U8_ttab, &own_tuls_sAcos_Y8_ttab,
      &own_tuls_sAcos_E9_ttab, &own_tuls_sAcos_L9_ttab},
     mpfr_acos, -1.0f, 1.0f, false, false},
    {"atan", tulsAtan_32f_A24,
     {&own_tuls_sAtan_EX_ttab, &own_tuls_sAtan_E7_ttab, &own_tuls_sAtan_U8_ttab, &own_tuls_sAtan_Y8_ttab,
      &own_tuls_sAtan_E9_ttab, &own_tuls_sAtan_L9_ttab},
     mpfr_atan, -100.0f, 100.0f, false, false},
    {"erf", tulsErf_32f_A24,
     {&own_tuls_sErf_EX_ttab, &own_tuls_sErf_E7_ttab, &own_tuls_sErf_U8_ttab, &own_tuls_sErf_Y8_ttab,
      &own_tuls_sErf_E9_ttab, &own_tuls_sErf_L9_ttab},
     mpfr_erf, -4.0f, 4.0f, false, false},
    {"erfc", tulsErfc_32f_A24,
     {&own_tuls_sErfc_EX_ttab, &own_tuls_sErfc_E7_ttab, &own_tuls_sErfc_U8_ttab, &own_tuls_sErfc_Y8_ttab,
      &own_tuls_sErfc_E9_ttab, &own_tuls_sErfc_L9_ttab},
     mpfr_erfc, -2.0f, 9.0f, false, false},
};

// ---- the power functions: bases from 0.05 to 40, exponents from -8 to 8; Powx with the constant 1.7 (its peers
// read an array of 1.7). The "_full" runs draw bases and exponents (Powx: bases) over the whole float range ----

using PowFn = StatusCode (*)(const float*, const float*, float*, int);
using PowxFn = StatusCode (*)(const float*, float, float*, int);
constexpr float kPowxConstant = 1.7f;

void PowInputs(int n, std::vector<float>& x, std::vector<float>& y, bool constant, bool fullRange) {
  std::mt19937 g(9);
  if (fullRange) {
    x = FullRange(g, n);
    y = constant ? std::vector<float>(n, kPowxConstant) : FullRange(g, n);
    return;
  }
  std::uniform_real_distribution<float> ux(0.05f, 40.0f), uy(-8.0f, 8.0f);
  x.resize(n);
  y.resize(n);
  for (int i = 0; i < n; ++i) x[i] = ux(g), y[i] = constant ? kPowxConstant : uy(g);
}

double PowMaxUlp(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& out) {
  double worst = 0;
  mpfr_t a, b;
  mpfr_inits2(128, a, b, (mpfr_ptr)0);
  const size_t n = std::min<size_t>(x.size(), 4096);
  for (size_t i = 0; i < n; ++i) {
    mpfr_set_flt(a, x[i], MPFR_RNDN);
    mpfr_set_flt(b, y[i], MPFR_RNDN);
    mpfr_pow(a, a, b, MPFR_RNDN);
    const double e = mpfr_get_d(a, MPFR_RNDN);
    int ex;
    std::frexp(std::fabs(e), &ex);
    const double ulp = std::fabs(e) < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, ex - 24);
    worst = std::max(worst, std::fabs(out[i] - e) / ulp);
  }
  mpfr_clears(a, b, (mpfr_ptr)0);
  return worst;
}

void RegisterPow() {
  static MathKernelTable* const pow[6] = {&own_tuls_sPow_EX_ttab, &own_tuls_sPow_E7_ttab, &own_tuls_sPow_U8_ttab,
                                          &own_tuls_sPow_Y8_ttab, &own_tuls_sPow_E9_ttab, &own_tuls_sPow_L9_ttab};
  static MathKernelTable* const powx[6] = {&own_tuls_sPowx_EX_ttab, &own_tuls_sPowx_E7_ttab,
                                           &own_tuls_sPowx_U8_ttab, &own_tuls_sPowx_Y8_ttab,
                                           &own_tuls_sPowx_E9_ttab, &own_tuls_sPowx_L9_ttab};
  static const int kCode[7] = {0, 1, 2, 2, 3, 4, 5};
  auto add = [](const std::string& name, bool constant, auto call) {
    for (const bool fullRange : {false, true}) {
      const size_t slash = name.find('/');
      const std::string runName = fullRange ? name.substr(0, slash) + "_full" + name.substr(slash) : name;
      benchmark::RegisterBenchmark(runName.c_str(), [constant, fullRange, call](benchmark::State& state) {
        const int n = static_cast<int>(state.range(0));
        std::vector<float> x, y, out(n);
        PowInputs(n, x, y, constant, fullRange);
        for (auto _ : state) {
          call(x.data(), y.data(), out.data(), n);
          benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["max_ulp"] = PowMaxUlp(x, y, out);
      })->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
    }
  };
  const char* const flavours[3] = {"Quillon_LA", "Quillon_HA", "Quillon_A11"};
  for (int fl : {MathHA, MathLA, MathA11}) {
    add(std::string("pow/") + flavours[fl], false, [fl](const float* a, const float* b, float* d, int n) {
      reinterpret_cast<PowFn>(pow[kCode[quillon::vmframe::DetectedLevel()]]->slot[fl])(a, b, d, n);
    });
    add(std::string("powx/") + flavours[fl], true, [fl](const float* a, const float*, float* d, int n) {
      reinterpret_cast<PowxFn>(powx[kCode[quillon::vmframe::DetectedLevel()]]->slot[fl])(a, kPowxConstant, d, n);
    });
  }
  const quillon::peers::PowPeers peers = quillon::peers::PowPeersOf();
  for (const char* fn : {"pow/", "powx/"}) {
    const bool constant = fn[3] == 'x';
    if (peers.sleefU10) add(std::string(fn) + "Sleef_u10", constant, peers.sleefU10);
    add(std::string(fn) + "Libm_loop", constant, peers.libm);
  }
}

// ---- sine and cosine together, over the inputs of the sine and cosine runs ----

void RegisterSinCos(const char* prefix, bool fullRange, bool largeMix = true, int largeEvery = 100) {
  using SinCosFn = StatusCode (*)(const float*, float*, float*, int);
  static MathKernelTable* const tables[6] = {&own_tuls_sSinCos_EX_ttab, &own_tuls_sSinCos_E7_ttab,
                                             &own_tuls_sSinCos_U8_ttab, &own_tuls_sSinCos_Y8_ttab,
                                             &own_tuls_sSinCos_E9_ttab, &own_tuls_sSinCos_L9_ttab};
  static const int kCode[7] = {0, 1, 2, 2, 3, 4, 5};
  auto add = [fullRange, largeMix, largeEvery](const std::string& name, auto call) {
    benchmark::RegisterBenchmark(name.c_str(), [fullRange, largeMix, largeEvery, call](benchmark::State& state) {
      const int n = static_cast<int>(state.range(0));
      Function in = kFunctions[0];
      in.fullRange = fullRange;
      in.largeMix = largeMix;
      in.largeEvery = largeEvery;
      const std::vector<float> x = Inputs(in, n);
      std::vector<float> s(n), c(n);
      for (auto _ : state) {
        call(x.data(), s.data(), c.data(), n);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * n);
      state.counters["max_ulp"] = std::max(MaxUlp(kFunctions[0], x, s), MaxUlp(kFunctions[1], x, c));
    })->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
  };
  const char* const flavours[3] = {"Quillon_LA", "Quillon_HA", "Quillon_A11"};
  for (int fl : {MathHA, MathLA, MathA11}) {
    add(std::string(prefix) + flavours[fl], [fl](const float* a, float* s, float* c, int n) {
      reinterpret_cast<SinCosFn>(tables[kCode[quillon::vmframe::DetectedLevel()]]->slot[fl])(a, s, c, n);
    });
  }
  const quillon::peers::SinCosPeers peers = quillon::peers::SinCosPeersOf();
  if (peers.sleefU10) add(std::string(prefix) + "Sleef_u10", peers.sleefU10);
  if (peers.sleefU35) add(std::string(prefix) + "Sleef_u35", peers.sleefU35);
  add(std::string(prefix) + "Libm_loop", peers.libm);
}

// SinCos HA (the exported function) and SLEEF's u10 sincos timed in turn in one run (bench/paired.h), on the inputs
// of the "sincos/" rows and of the "sincos_small/" rows: the median ratio stays put where separate rows swing with
// the machine's load.
void RegisterSinCosPaired() {
  const quillon::peers::SinCosPeers peers = quillon::peers::SinCosPeersOf();
  if (!peers.sleefU10) return;
  for (const bool largeMix : {true, false}) {
    const char* name = largeMix ? "sincos_paired/HA_vs_Sleef_u10" : "sincos_small_paired/HA_vs_Sleef_u10";
    benchmark::RegisterBenchmark(name, [largeMix, peers](benchmark::State& state) {
      const int n = static_cast<int>(state.range(0));
      Function in = kFunctions[0];
      in.largeMix = largeMix;
      const std::vector<float> x = Inputs(in, n);
      std::vector<float> s(n), c(n), s2(n), c2(n);
      const int64_t batch = std::max<int64_t>(2, 65536 / n);
      quillon::bench::TimePaired(
          state, batch, "sleef_u10", [&] { tulsSinCos_32f_A24(x.data(), s.data(), c.data(), n); },
          [&] { peers.sleefU10(x.data(), s2.data(), c2.data(), n); });
      state.SetItemsProcessed(state.iterations() * batch * 2 * n);
    })->Arg(256)->Arg(4096)->Arg(65536);
  }
}

const bool kRegistered = [] {
  for (const Function& f : kFunctions) Register(f);
  RegisterPow();
  RegisterSinCos("sincos/", false);
  RegisterSinCos("sincos_full/", true);
  RegisterSinCos("sincos_small/", false, false);
  RegisterSinCos("sincos_large/", false, true, 32);
  RegisterSinCosPaired();
  return true;
}();

// ---- roots, reciprocal and division: against SLEEF where it has the function and the plain AVX2 loop ---------

int MpfrInv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }
// 1 / cbrt(x), the root taken with 20 bits to spare
int MpfrInvCbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t c;
  mpfr_init2(c, mpfr_get_prec(r) + 20);
  mpfr_cbrt(c, x, MPFR_RNDN);
  const int t = mpfr_ui_div(r, 1, c, rnd);
  mpfr_clear(c);
  return t;
}

const Function kRootFunctions[] = {
    {"invsqrt", tulsInvSqrt_32f_A24,
     {&own_tuls_sInvSqrt_EX_ttab, &own_tuls_sInvSqrt_E7_ttab, &own_tuls_sInvSqrt_U8_ttab, &own_tuls_sInvSqrt_Y8_ttab,
      &own_tuls_sInvSqrt_E9_ttab, &own_tuls_sInvSqrt_L9_ttab},
     mpfr_rec_sqrt, -100.0f, 100.0f, true, false},
    {"inv", tulsInv_32f_A24,
     {&own_tuls_sInv_EX_ttab, &own_tuls_sInv_E7_ttab, &own_tuls_sInv_U8_ttab, &own_tuls_sInv_Y8_ttab,
      &own_tuls_sInv_E9_ttab, &own_tuls_sInv_L9_ttab},
     MpfrInv, -100.0f, 100.0f, true, false},
    {"cbrt", tulsCbrt_32f_A24,
     {&own_tuls_sCbrt_EX_ttab, &own_tuls_sCbrt_E7_ttab, &own_tuls_sCbrt_U8_ttab, &own_tuls_sCbrt_Y8_ttab,
      &own_tuls_sCbrt_E9_ttab, &own_tuls_sCbrt_L9_ttab},
     mpfr_cbrt, -100.0f, 100.0f, true, false},
    {"invcbrt", tulsInvCbrt_32f_A24,
     {&own_tuls_sInvCbrt_EX_ttab, &own_tuls_sInvCbrt_E7_ttab, &own_tuls_sInvCbrt_U8_ttab, &own_tuls_sInvCbrt_Y8_ttab,
      &own_tuls_sInvCbrt_E9_ttab, &own_tuls_sInvCbrt_L9_ttab},
     MpfrInvCbrt, -100.0f, 100.0f, true, false},
};

// The runs of f on its own range as "<function>/..." and on full-range inputs as "<function>_full/...".
void RegisterRoot(const Function& f) {
  static std::deque<Function> fullCopies;
  static std::deque<std::string> names;
  const quillon::peers::RootPeers peers = quillon::peers::RootPeersOf(f.name);
  Function& full = fullCopies.emplace_back(f);
  full.name = names.emplace_back(std::string(f.name) + "_full").c_str();
  full.fullRange = true;
  for (const Function* g : {&f, static_cast<const Function*>(&full)}) {
    AddQuillon(*g);
    if (peers.sleefFine) Add(*g, peers.fineName, peers.sleefFine);
    if (peers.sleefCoarse) Add(*g, peers.coarseName, peers.sleefCoarse);
    if (peers.plain) Add(*g, "Plain_loop", peers.plain);
  }
}

// Division: dividends in [-2, 2], divisors of exponents -100 .. 100 ("div/..."), or both over the whole float range
// ("div_full/...", as FullRange draws them); the error counter over the first 4096.
using DivFn = StatusCode (*)(const float*, const float*, float*, int);
template <class Call>
void RunDiv(benchmark::State& state, Call call, bool fullRange) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 g(9);
  std::uniform_real_distribution<float> u(-2, 2), m(1, 2), e(-100, 100);
  std::vector<float> a(n), b(n), y(n);
  for (int i = 0; i < n; ++i) a[i] = u(g), b[i] = std::ldexp(m(g), int(e(g)));
  if (fullRange) a = FullRange(g, n), b = FullRange(g, n);
  for (auto _ : state) {
    call(a.data(), b.data(), y.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  double worst = 0;
  for (int i = 0; i < std::min(n, 4096); ++i) {
    const double q = static_cast<double>(a[i]) / b[i];
    if (!std::isfinite(static_cast<float>(q))) continue;  // full range: quotients beyond the float range, NaNs
    int ex;
    std::frexp(std::fabs(q), &ex);
    const double ulp = std::fabs(q) < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, ex - 24);
    worst = std::max(worst, std::fabs(y[i] - q) / ulp);
  }
  state.counters["max_ulp"] = worst;
}

const bool kRootsRegistered = [] {
  for (const Function& f : kRootFunctions) RegisterRoot(f);
  static MathKernelTable* const kDiv[6] = {&own_tuls_sDiv_EX_ttab, &own_tuls_sDiv_E7_ttab, &own_tuls_sDiv_U8_ttab,
                                           &own_tuls_sDiv_Y8_ttab, &own_tuls_sDiv_E9_ttab, &own_tuls_sDiv_L9_ttab};
  auto add = [](const std::string& what, auto call) {
    for (const bool fullRange : {false, true}) {
      benchmark::RegisterBenchmark(((fullRange ? "div_full/" : "div/") + what).c_str(),
                                   [call, fullRange](benchmark::State& s) { RunDiv(s, call, fullRange); })
          ->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
    }
  };
  auto slot = [](int flavour) {
    static const int kCode[7] = {0, 1, 2, 2, 3, 4, 5};
    return reinterpret_cast<DivFn>(kDiv[kCode[quillon::vmframe::DetectedLevel()]]->slot[flavour]);
  };
  add("Quillon_HA", [](const float* a, const float* b, float* d, int n) { tulsDiv_32f_A24(a, b, d, n); });
  add("Quillon_LA", [slot](const float* a, const float* b, float* d, int n) { slot(MathLA)(a, b, d, n); });
  add("Quillon_A11", [slot](const float* a, const float* b, float* d, int n) { slot(MathA11)(a, b, d, n); });
  add("Plain_loop", quillon::peers::PlainDivLoop);
  return true;
}();

}  // namespace
