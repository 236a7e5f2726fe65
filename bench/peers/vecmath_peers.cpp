/*
 * Supplies the reference loops the vector-math benchmarks run against: array loops over SLEEF's
 * AVX2 functions and scalar loops over libm. Macros stamp out one loop per function, kRows ties
 * the one-input loops to benchmark names, and the three lookup functions at the end hand loops out
 * as plain function pointers. Without QUILLON_HAVE_SLEEF the SLEEF loops are not compiled and
 * their pointers are null, so a caller must test a pointer before calling through it.
 */
#include "peers/vecmath_peers.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#ifdef QUILLON_HAVE_SLEEF
#include <sleef.h>

#include "peers/sleef_loop.h"
#endif

namespace quillon::peers {
namespace {

// Caps the instruction set of the loop that carries it at Haswell's, which has AVX2 and FMA but no
// AVX-512. It governs the loop only, not the code inside the libm function called.
#define QUILLON_AVX2 __attribute__((target("arch=haswell")))

#ifdef QUILLON_HAVE_SLEEF
// The suffix is SLEEF's error bound in tenths of an ULP: u10 means 1.0, u15 means 1.5 and u35
// means 3.5.
QUILLON_SLEEF_LOOP(SinU10, Sleef_sinf8_u10avx2)
QUILLON_SLEEF_LOOP(SinU35, Sleef_sinf8_u35avx2)
QUILLON_SLEEF_LOOP(CosU10, Sleef_cosf8_u10avx2)
QUILLON_SLEEF_LOOP(CosU35, Sleef_cosf8_u35avx2)
QUILLON_SLEEF_LOOP(ExpU10, Sleef_expf8_u10avx2)
QUILLON_SLEEF_LOOP(LogU10, Sleef_logf8_u10avx2)
QUILLON_SLEEF_LOOP(LogU35, Sleef_logf8_u35avx2)
QUILLON_SLEEF_LOOP(Log10U10, Sleef_log10f8_u10avx2)
QUILLON_SLEEF_LOOP(CoshU10, Sleef_coshf8_u10avx2)
QUILLON_SLEEF_LOOP(CoshU35, Sleef_coshf8_u35avx2)
QUILLON_SLEEF_LOOP(SinhU10, Sleef_sinhf8_u10avx2)
QUILLON_SLEEF_LOOP(SinhU35, Sleef_sinhf8_u35avx2)
QUILLON_SLEEF_LOOP(TanhU10, Sleef_tanhf8_u10avx2)
QUILLON_SLEEF_LOOP(TanhU35, Sleef_tanhf8_u35avx2)
QUILLON_SLEEF_LOOP(AtanhU10, Sleef_atanhf8_u10avx2)
QUILLON_SLEEF_LOOP(AcoshU10, Sleef_acoshf8_u10avx2)
QUILLON_SLEEF_LOOP(AsinhU10, Sleef_asinhf8_u10avx2)
QUILLON_SLEEF_LOOP(AsinU10, Sleef_asinf8_u10avx2)
QUILLON_SLEEF_LOOP(AsinU35, Sleef_asinf8_u35avx2)
QUILLON_SLEEF_LOOP(AcosU10, Sleef_acosf8_u10avx2)
QUILLON_SLEEF_LOOP(AcosU35, Sleef_acosf8_u35avx2)
QUILLON_SLEEF_LOOP(AtanU10, Sleef_atanf8_u10avx2)
QUILLON_SLEEF_LOOP(AtanU35, Sleef_atanf8_u35avx2)
QUILLON_SLEEF_LOOP(ErfU10, Sleef_erff8_u10avx2)
QUILLON_SLEEF_LOOP(ErfcU15, Sleef_erfcf8_u15avx2)
#undef QUILLON_SLEEF_LOOP

void PowU10(const float* a, const float* b, float* d, int n) {
  // Whole vectors first: n = 19 takes two passes and leaves i = 16 with three elements for the
  // padded block. Each block is loaded before its result is stored, so d may be the same array as
  // a or b.
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(d + i, Sleef_powf8_u10avx2(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
  }
  // Loading eight floats at a + i here would read past the end of the arrays, so the tail goes
  // through local blocks.
  if (i < n) {
    // Unused lanes compute pow(1, 1), an ordinary case, instead of running the kernel on
    // uninitialised values.
    float x[8] = {1, 1, 1, 1, 1, 1, 1, 1}, y[8] = {1, 1, 1, 1, 1, 1, 1, 1}, out[8];
    std::memcpy(x, a + i, (n - i) * 4);
    std::memcpy(y, b + i, (n - i) * 4);
    _mm256_storeu_ps(out, Sleef_powf8_u10avx2(_mm256_loadu_ps(x), _mm256_loadu_ps(y)));
    // Copies back only the n - i real results, so nothing beyond d[n - 1] is written.
    std::memcpy(d + i, out, (n - i) * 4);
  }
}

// The two-output form of the same scheme: r.x holds the sines and r.y the cosines. The input block
// is read before either store, so s or c may be the array a, but s and c must be different arrays.
#define QUILLON_SLEEF_SINCOS_LOOP(Name, F)                             \
  void Name(const float* a, float* s, float* c, int n) {              \
    int i = 0;                                                        \
    for (; i + 8 <= n; i += 8) {                                      \
      const Sleef___m256_2 r = F(_mm256_loadu_ps(a + i));             \
      _mm256_storeu_ps(s + i, r.x);                                   \
      _mm256_storeu_ps(c + i, r.y);                                   \
    }                                                                 \
    if (i < n) {                                                      \
      float in[8] = {1, 1, 1, 1, 1, 1, 1, 1}, os[8], oc[8];           \
      std::memcpy(in, a + i, (n - i) * 4);                            \
      const Sleef___m256_2 r = F(_mm256_loadu_ps(in));                \
      _mm256_storeu_ps(os, r.x);                                      \
      _mm256_storeu_ps(oc, r.y);                                      \
      std::memcpy(s + i, os, (n - i) * 4);                            \
      std::memcpy(c + i, oc, (n - i) * 4);                            \
    }                                                                 \
  }
QUILLON_SLEEF_SINCOS_LOOP(SinCosU10, Sleef_sincosf8_u10avx2)
QUILLON_SLEEF_SINCOS_LOOP(SinCosU35, Sleef_sincosf8_u35avx2)
#undef QUILLON_SLEEF_SINCOS_LOOP
#endif

QUILLON_AVX2 void LibmSinCos(const float* a, float* s, float* c, int n) {
  for (int i = 0; i < n; ++i) sincosf(a[i], s + i, c + i);
}

QUILLON_AVX2 void LibmPow(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = powf(a[i], b[i]);
}

// Each expansion is a real function with its own address and the MathLoop signature, which is what
// lets kRows store it.
#define QUILLON_LIBM_LOOP(Name, F)                                  \
  QUILLON_AVX2 void Name(const float* a, float* d, int n) {        \
    for (int i = 0; i < n; ++i) d[i] = F(a[i]);                    \
  }
QUILLON_LIBM_LOOP(LibmSin, sinf)
QUILLON_LIBM_LOOP(LibmCos, cosf)
QUILLON_LIBM_LOOP(LibmExp, expf)
QUILLON_LIBM_LOOP(LibmLog, logf)
QUILLON_LIBM_LOOP(LibmLog10, log10f)
QUILLON_LIBM_LOOP(LibmCosh, coshf)
QUILLON_LIBM_LOOP(LibmSinh, sinhf)
QUILLON_LIBM_LOOP(LibmTanh, tanhf)
QUILLON_LIBM_LOOP(LibmAtanh, atanhf)
QUILLON_LIBM_LOOP(LibmAcosh, acoshf)
QUILLON_LIBM_LOOP(LibmAsinh, asinhf)
QUILLON_LIBM_LOOP(LibmAsin, asinf)
QUILLON_LIBM_LOOP(LibmAcos, acosf)
QUILLON_LIBM_LOOP(LibmAtan, atanf)
QUILLON_LIBM_LOOP(LibmErf, erff)
QUILLON_LIBM_LOOP(LibmErfc, erfcf)
#undef QUILLON_LIBM_LOOP

#ifdef QUILLON_HAVE_SLEEF
#define QUILLON_SLEEF(u10, u35) u10, u35
#else
#define QUILLON_SLEEF(u10, u35) nullptr, nullptr
#endif
struct Row {
  const char* name;
  // libm comes first here but last in MathPeers, so a Row cannot be copied across by position.
  MathLoop libm, sleefU10, sleefU35;
};
// QUILLON_SLEEF expands to two initialisers, so a row has the same shape in both builds. Without
// SLEEF it discards its arguments, and names such as SinU10, which do not exist then, never reach
// the compiler. A nullptr second argument marks a function with no u35 loop here.
const Row kRows[] = {
    {"sin", LibmSin, QUILLON_SLEEF(SinU10, SinU35)},       {"cos", LibmCos, QUILLON_SLEEF(CosU10, CosU35)},
    {"exp", LibmExp, QUILLON_SLEEF(ExpU10, nullptr)},      {"ln", LibmLog, QUILLON_SLEEF(LogU10, LogU35)},
    {"log10", LibmLog10, QUILLON_SLEEF(Log10U10, nullptr)}, {"cosh", LibmCosh, QUILLON_SLEEF(CoshU10, CoshU35)},
    {"sinh", LibmSinh, QUILLON_SLEEF(SinhU10, SinhU35)},   {"tanh", LibmTanh, QUILLON_SLEEF(TanhU10, TanhU35)},
    {"atanh", LibmAtanh, QUILLON_SLEEF(AtanhU10, nullptr)}, {"acosh", LibmAcosh, QUILLON_SLEEF(AcoshU10, nullptr)},
    {"asinh", LibmAsinh, QUILLON_SLEEF(AsinhU10, nullptr)}, {"asin", LibmAsin, QUILLON_SLEEF(AsinU10, AsinU35)},
    {"acos", LibmAcos, QUILLON_SLEEF(AcosU10, AcosU35)},   {"atan", LibmAtan, QUILLON_SLEEF(AtanU10, AtanU35)},
    {"erf", LibmErf, QUILLON_SLEEF(ErfU10, nullptr)},      {"erfc", LibmErfc, QUILLON_SLEEF(ErfcU15, nullptr)},
};
#undef QUILLON_SLEEF

}  // namespace

// Exact, case-sensitive search; f must not be null, because strcmp reads it. The natural logarithm
// is found as "ln", not "log".
MathPeers PeersOf(const char* f) {
  for (const Row& r : kRows) {
    if (!std::strcmp(f, r.name)) return {r.sleefU10, r.sleefU35, r.libm};
  }
  // An unknown name gives a null libm entry too, unlike a build without SLEEF, where libm is still
  // set.
  return {nullptr, nullptr, nullptr};
}

SinCosPeers SinCosPeersOf() {
  // Starts from the result that holds without SLEEF; the block below only fills in the pointers
  // that exist with it.
  SinCosPeers p{nullptr, nullptr, LibmSinCos};
#ifdef QUILLON_HAVE_SLEEF
  p.sleefU10 = SinCosU10, p.sleefU35 = SinCosU35;
#endif
  return p;
}

PowPeers PowPeersOf() {
  PowPeers p{nullptr, LibmPow};
#ifdef QUILLON_HAVE_SLEEF
  p.sleefU10 = PowU10;
#endif
  return p;
}

}  // namespace quillon::peers
