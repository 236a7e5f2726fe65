// Complex elementary functions of libQuillon.Elemfun (32fc) against glibc's <complex.h> single-precision functions
// in plain loops and, for Exp, Ln and Sqrt, loops built from SLEEF's AVX2 u10 real kernels, at 16 to 2^20 elements.
// Each function runs through its dispatcher (the level the machine gets, named in the label); Exp, Ln and Sqrt also
// through their e9 entries and the LA (and Ln's A11) slots of the e9 kernel tables. Parts are drawn uniformly from
// [-4, 4] (Pow's exponent from [-2, 2], Powx's exponent 0.75 - 1.25i). Every run reports the largest error in ulps
// per part over the first 4096 elements (counters ulp_re, ulp_im) against glibc's long-double functions; a part
// below 2^-48 of the other is measured in ulps of the larger one.
// With QUILLON_BENCH_CPLX_RANGE=full in the environment every part (Pow's exponent too; not Powx's constant) is a
// random finite float of any exponent instead. Quillon_element_loop runs the dispatcher with the complex fast path
// switched off (the element loop alone, as before the fast path existed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "peers/cplx_elemfun_peers.h"
#include "quillon/elemfun.h"

namespace quillon::vmframe {
int DetectedLevel();
}
namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
}

namespace {

using Unary = StatusCode (*)(const Complex32f*, Complex32f*, int);
using CplxLoop = quillon::peers::CplxLoop;

enum class Shape { kUnary, kPow, kPowx };

struct Function {
  const char* name;
  Shape shape;
  Unary exported;       // unary functions
  Unary e9;             // the e9 entry where the e9 table has kernels of its own, else null
  MathKernelTable* e9Table;
  bool a11;             // the e9 table's A11 slot holds a kernel of its own
};

constexpr float kPowxRe = 0.75f, kPowxIm = -1.25f;

struct Data {
  std::vector<float> a, b, d;
};
Data Inputs(const Function& f, int n) {
  std::mt19937 g(11);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f), w(-2.0f, 2.0f);
  Data x{std::vector<float>(2 * n), std::vector<float>(2 * n), std::vector<float>(2 * n)};
  const char* range = std::getenv("QUILLON_BENCH_CPLX_RANGE");
  if (range && std::string(range) == "full") {
    auto any = [&g] {
      for (;;) {
        const uint32_t b = static_cast<uint32_t>(g());
        float v;
        std::memcpy(&v, &b, 4);
        if (std::isfinite(v)) return v;
      }
    };
    for (float& v : x.a) v = any();
    for (float& v : x.b) v = any();
    return x;
  }
  for (float& v : x.a) v = u(g);
  for (float& v : x.b) v = w(g);
  (void)f;
  return x;
}

// Ulps of one float part against its long-double reference (the larger part's scale below 2^-48 of it).
double PartUlp(float got, long double ref, long double other) {
  if (!std::isfinite(static_cast<double>(ref))) return std::isnan(got) == std::isnan(static_cast<double>(ref)) ? 0 : 1e9;
  long double scale = std::fabs(ref);
  if (scale < std::ldexp(std::fabs(other), -48)) scale = std::fabs(other);
  int e;
  std::frexp(static_cast<double>(scale), &e);
  const long double ulp = scale < 0x1p-126L ? 0x1p-149L : std::ldexp(1.0L, e - 24);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

void Errors(benchmark::State& state, const Function& f, const Data& x, int n) {
  double re = 0, im = 0;
  for (int i = 0; i < std::min(n, 4096); ++i) {
    long double rr, ri;
    const bool two = f.shape == Shape::kPow;
    quillon::peers::CplxReference(f.name, x.a[2 * i], x.a[2 * i + 1], two ? x.b[2 * i] : kPowxRe,
                                  two ? x.b[2 * i + 1] : kPowxIm, &rr, &ri);
    re = std::max(re, PartUlp(x.d[2 * i], rr, ri));
    im = std::max(im, PartUlp(x.d[2 * i + 1], ri, rr));
  }
  state.counters["ulp_re"] = re;
  state.counters["ulp_im"] = im;
}

template <class Call>
void Run(benchmark::State& state, const Function& f, Call call) {
  const int n = static_cast<int>(state.range(0));
  Data x = Inputs(f, n);
  for (auto _ : state) {
    call(x, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  Errors(state, f, x, n);
}

const char* const kLevelNames[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};

// Registers `call` at the five sizes as "<function>/<what>"; a dispatched run is labelled with the level the library
// chose (read when the benchmark runs, after the library's initialisation).
template <class Call>
void AddOne(const Function& f, const std::string& what, Call call, bool dispatched);
// A dispatched call of an element-loop function (those without e9 kernels of their own) is registered twice: as is,
// and as Quillon_element_loop with the fast path off.
template <class Call>
void Add(const Function& f, const std::string& what, Call call, bool dispatched = false) {
  AddOne(f, what, call, dispatched);
  if (dispatched && !f.e9) {
    AddOne(f, what + "_element_loop", [call](Data& x, int n) {
      quillon::vecmath::SetComplexFastPathForTesting(false);
      call(x, n);
      quillon::vecmath::SetComplexFastPathForTesting(true);
    }, true);
  }
}
template <class Call>
void AddOne(const Function& f, const std::string& what, Call call, bool dispatched) {
  auto* b = benchmark::RegisterBenchmark((std::string(f.name) + "/" + what).c_str(),
                                         [&f, call, dispatched](benchmark::State& s) {
                                           Run(s, f, call);
                                           if (dispatched) s.SetLabel(kLevelNames[quillon::vmframe::DetectedLevel()]);
                                         });
  b->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
}

Complex32f* C(std::vector<float>& v) { return reinterpret_cast<Complex32f*>(v.data()); }

void Register(const Function& f) {
  switch (f.shape) {
    case Shape::kPow:
      Add(f, "Quillon", [](Data& x, int n) { tulsPow_32fc_A24(C(x.a), C(x.b), C(x.d), n); }, true);
      Add(f, "Glibc_loop", [](Data& x, int n) { quillon::peers::CplxPowGlibc()(x.a.data(), x.b.data(), x.d.data(), n); });
      return;
    case Shape::kPowx:
      Add(f, "Quillon", [](Data& x, int n) { tulsPowx_32fc_A24(C(x.a), Complex32f{kPowxRe, kPowxIm}, C(x.d), n); },
          true);
      Add(f, "Glibc_loop",
          [](Data& x, int n) { quillon::peers::CplxPowxGlibc()(x.a.data(), kPowxRe, kPowxIm, x.d.data(), n); });
      return;
    case Shape::kUnary:
      break;
  }
  const Unary exported = f.exported;
  Add(f, "Quillon", [exported](Data& x, int n) { exported(C(x.a), C(x.d), n); }, true);
  if (f.e9) {
    const Unary e9 = f.e9;
    MathKernelTable* t = f.e9Table;
    Add(f, "Quillon_e9", [e9](Data& x, int n) { e9(C(x.a), C(x.d), n); });
    Add(f, "Quillon_e9_LA",
        [t](Data& x, int n) { reinterpret_cast<Unary>(t->slot[MathLA])(C(x.a), C(x.d), n); });
    if (f.a11)
      Add(f, "Quillon_e9_A11",
          [t](Data& x, int n) { reinterpret_cast<Unary>(t->slot[MathA11])(C(x.a), C(x.d), n); });
  }
  const quillon::peers::CplxPeers peers = quillon::peers::CplxPeersOf(f.name);
  if (peers.glibc) {
    const CplxLoop loop = peers.glibc;
    Add(f, "Glibc_loop", [loop](Data& x, int n) { loop(x.a.data(), x.d.data(), n); });
  }
  if (peers.sleefU10) {
    const CplxLoop loop = peers.sleefU10;
    Add(f, "Sleef_u10_loop", [loop](Data& x, int n) { loop(x.a.data(), x.d.data(), n); });
  }
}

const Function kFunctions[] = {
    {"Exp", Shape::kUnary, tulsExp_32fc_A24, e9_tulsExp_32fc_A24, &own_tuls_cExp_E9_ttab, false},
    {"Ln", Shape::kUnary, tulsLn_32fc_A24, e9_tulsLn_32fc_A24, &own_tuls_cLn_E9_ttab, true},
    {"Sqrt", Shape::kUnary, tulsSqrt_32fc_A24, e9_tulsSqrt_32fc_A24, &own_tuls_cSqrt_E9_ttab, false},
    {"Log10", Shape::kUnary, tulsLog10_32fc_A24, nullptr, nullptr, false},
    {"Pow", Shape::kPow, nullptr, nullptr, nullptr, false},
    {"Powx", Shape::kPowx, nullptr, nullptr, nullptr, false},
    {"Sin", Shape::kUnary, tulsSin_32fc_A24, nullptr, nullptr, false},
    {"Cos", Shape::kUnary, tulsCos_32fc_A24, nullptr, nullptr, false},
    {"Tan", Shape::kUnary, tulsTan_32fc_A24, nullptr, nullptr, false},
    {"Sinh", Shape::kUnary, tulsSinh_32fc_A24, nullptr, nullptr, false},
    {"Cosh", Shape::kUnary, tulsCosh_32fc_A24, nullptr, nullptr, false},
    {"Tanh", Shape::kUnary, tulsTanh_32fc_A24, nullptr, nullptr, false},
    {"Asin", Shape::kUnary, tulsAsin_32fc_A24, nullptr, nullptr, false},
    {"Acos", Shape::kUnary, tulsAcos_32fc_A24, nullptr, nullptr, false},
    {"Atan", Shape::kUnary, tulsAtan_32fc_A24, nullptr, nullptr, false},
    {"Asinh", Shape::kUnary, tulsAsinh_32fc_A24, nullptr, nullptr, false},
    {"Acosh", Shape::kUnary, tulsAcosh_32fc_A24, nullptr, nullptr, false},
};

const bool kRegistered = [] {
  for (const Function& f : kFunctions) Register(f);
  return true;
}();

}  // namespace
