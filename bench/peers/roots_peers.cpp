// Compiled for Haswell (AVX2, FMA; no AVX-512), the instruction set of the library's top level.
#include "peers/roots_peers.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#ifdef QUILLON_HAVE_SLEEF
#include <sleef.h>

#include "peers/sleef_loop.h"
#endif

namespace quillon::peers {
namespace {

#ifdef QUILLON_HAVE_SLEEF
// The reciprocal is a separate division after SLEEF's root, so its rounding adds to the error
// bound of the root kernel.
inline __m256 InvSqrtU05(__m256 x) { return _mm256_div_ps(_mm256_set1_ps(1.0f), Sleef_sqrtf8_u05avx2(x)); }
inline __m256 InvSqrtU35(__m256 x) { return _mm256_div_ps(_mm256_set1_ps(1.0f), Sleef_sqrtf8_u35avx2(x)); }
// Each line defines a whole array function around the named 8-lane kernel.
QUILLON_SLEEF_LOOP(SleefInvSqrtU05, InvSqrtU05)
QUILLON_SLEEF_LOOP(SleefInvSqrtU35, InvSqrtU35)
QUILLON_SLEEF_LOOP(SleefCbrtU10, Sleef_cbrtf8_u10avx2)
QUILLON_SLEEF_LOOP(SleefCbrtU35, Sleef_cbrtf8_u35avx2)
#undef QUILLON_SLEEF_LOOP
#endif

void PlainInvSqrt(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = 1.0f / sqrtf(a[i]);
}
void PlainInv(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = 1.0f / a[i];
}
void PlainCbrt(const float* a, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = cbrtf(a[i]);
}

}  // namespace

// Starts from all null, so an unknown name returns no loops at all, and callers have to test a
// pointer before using it.
RootPeers RootPeersOf(const char* f) {
  RootPeers p{nullptr, nullptr, nullptr, nullptr, nullptr};
  if (!std::strcmp(f, "invsqrt")) p.plain = PlainInvSqrt;
  if (!std::strcmp(f, "inv")) p.plain = PlainInv;
  if (!std::strcmp(f, "cbrt")) p.plain = PlainCbrt;
#ifdef QUILLON_HAVE_SLEEF
  // This replaces the whole struct, so the plain loop chosen above is passed back in as the last
  // member and must be set first. "inv" has no such line, which leaves its SLEEF pointers and
  // names null even when SLEEF is available.
  if (!std::strcmp(f, "invsqrt")) p = {SleefInvSqrtU05, SleefInvSqrtU35, "Sleef_1/sqrt_u05", "Sleef_1/sqrt_u35", p.plain};
  if (!std::strcmp(f, "cbrt")) p = {SleefCbrtU10, SleefCbrtU35, "Sleef_u10", "Sleef_u35", p.plain};
#endif
  return p;
}

void PlainDivLoop(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] / b[i];
}

}  // namespace quillon::peers
