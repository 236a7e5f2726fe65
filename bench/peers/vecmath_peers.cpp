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

#define QUILLON_AVX2 __attribute__((target("arch=haswell")))

#ifdef QUILLON_HAVE_SLEEF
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
#undef QUILLON_SLEEF_LOOP

void PowU10(const float* a, const float* b, float* d, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(d + i, Sleef_powf8_u10avx2(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
  }
  if (i < n) {
    float x[8] = {1, 1, 1, 1, 1, 1, 1, 1}, y[8] = {1, 1, 1, 1, 1, 1, 1, 1}, out[8];
    std::memcpy(x, a + i, (n - i) * 4);
    std::memcpy(y, b + i, (n - i) * 4);
    _mm256_storeu_ps(out, Sleef_powf8_u10avx2(_mm256_loadu_ps(x), _mm256_loadu_ps(y)));
    std::memcpy(d + i, out, (n - i) * 4);
  }
}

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

QUILLON_AVX2 void LibmSin(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = sinf(a[i]);
}
QUILLON_AVX2 void LibmCos(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = cosf(a[i]);
}
QUILLON_AVX2 void LibmExp(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = expf(a[i]);
}
QUILLON_AVX2 void LibmLog(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = logf(a[i]);
}
QUILLON_AVX2 void LibmLog10(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = log10f(a[i]);
}
QUILLON_AVX2 void LibmCosh(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = coshf(a[i]);
}
QUILLON_AVX2 void LibmSinh(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = sinhf(a[i]);
}

}  // namespace

MathPeers PeersOf(const char* f) {
  MathPeers p{nullptr, nullptr, nullptr};
  const bool sin = !std::strcmp(f, "sin"), cos = !std::strcmp(f, "cos"), exp = !std::strcmp(f, "exp"),
             ln = !std::strcmp(f, "ln"), log10 = !std::strcmp(f, "log10"), cosh = !std::strcmp(f, "cosh"),
             sinh = !std::strcmp(f, "sinh");
  p.libm = sin     ? LibmSin
           : cos   ? LibmCos
           : exp   ? LibmExp
           : ln    ? LibmLog
           : log10 ? LibmLog10
           : cosh  ? LibmCosh
           : sinh  ? LibmSinh
                   : nullptr;
#ifdef QUILLON_HAVE_SLEEF
  if (sin) p.sleefU10 = SinU10, p.sleefU35 = SinU35;
  if (cos) p.sleefU10 = CosU10, p.sleefU35 = CosU35;
  if (exp) p.sleefU10 = ExpU10;
  if (ln) p.sleefU10 = LogU10, p.sleefU35 = LogU35;
  if (log10) p.sleefU10 = Log10U10;
  if (cosh) p.sleefU10 = CoshU10, p.sleefU35 = CoshU35;
  if (sinh) p.sleefU10 = SinhU10, p.sleefU35 = SinhU35;
#endif
  return p;
}

SinCosPeers SinCosPeersOf() {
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
