// The in-place product of two Perm spectra (one template for both element types): srcDst = src * srcDst bin by bin,
// real bins X0 (and X(N/2) when len is even) as reals, the others complex.
#pragma once

#include <immintrin.h>

#include "frame/simd.h"
#include "quillon/status.h"

namespace quillon::fft {

// Complex bins, src (a, b) times srcDst (c, d): (a*c - b*d, b*c + a*d), written on whole vectors so that the
// compiler's vectoriser, which would merge products and sums into fused multiply-add(-subtract) instructions at l9,
// has nothing to merge: the products (a*c, b*c) and (b*d, a*d) by two separate multiplies, then one subtract-add
// (SSE3 and up; SSE2 forms the difference and the sum separately and takes the lanes of each). The last odd bin of
// the float form runs the same instructions on the low half of a register, so every bin takes the same steps at
// every level.
namespace perm_detail {

#if QUILLON_LEVEL >= QUILLON_E9
inline void Bins8(const float* s, float* d) {  // four bins
  const __m256 x = _mm256_loadu_ps(s), y = _mm256_loadu_ps(d);
  const __m256 p = x * _mm256_moveldup_ps(y);
  const __m256 q = _mm256_permute_ps(x, 0xB1) * _mm256_movehdup_ps(y);
  _mm256_storeu_ps(d, _mm256_addsub_ps(p, q));
}
inline void Bins8(const double* s, double* d) {  // two bins
  const __m256d x = _mm256_loadu_pd(s), y = _mm256_loadu_pd(d);
  const __m256d p = x * _mm256_movedup_pd(y);
  const __m256d q = _mm256_permute_pd(x, 0x5) * _mm256_permute_pd(y, 0xF);
  _mm256_storeu_pd(d, _mm256_addsub_pd(p, q));
}
#endif

inline __m128 Bins(__m128 x, __m128 y) {
  const __m128 xs = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
#if QUILLON_LEVEL >= QUILLON_M7
  const __m128 p = x * _mm_moveldup_ps(y);
  const __m128 q = xs * _mm_movehdup_ps(y);
  return _mm_addsub_ps(p, q);
#else
  const __m128 p = x * _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 q = xs * _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 3, 1, 1));
  const __m128 lo = p - q, hi = p + q;
  const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 2, 0));  // (lo0, lo2, hi1, hi3)
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
#endif
}
inline void Bins4(const float* s, float* d) {  // two bins
  _mm_storeu_ps(d, Bins(_mm_loadu_ps(s), _mm_loadu_ps(d)));
}
inline void Bins2(const float* s, float* d) {  // one bin
  const __m128 x = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s));
  const __m128 y = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(d));
  _mm_storel_pi(reinterpret_cast<__m64*>(d), Bins(x, y));
}
inline void Bins4(const double* s, double* d) {  // one bin
  const __m128d x = _mm_loadu_pd(s), y = _mm_loadu_pd(d);
  const __m128d p = x * _mm_unpacklo_pd(y, y);
  const __m128d q = _mm_shuffle_pd(x, x, 1) * _mm_unpackhi_pd(y, y);
#if QUILLON_LEVEL >= QUILLON_M7
  _mm_storeu_pd(d, _mm_addsub_pd(p, q));
#else
  _mm_storeu_pd(d, _mm_move_sd(p + q, p - q));
#endif
}

#if QUILLON_LEVEL == QUILLON_MX
// Two double bins without a subtract-add: the parts split into vectors of real and of imaginary parts, the same
// products, one difference and one sum.
inline void BinsSplit(const double* s, double* d) {
  const __m128d x0 = _mm_loadu_pd(s), x1 = _mm_loadu_pd(s + 2), y0 = _mm_loadu_pd(d), y1 = _mm_loadu_pd(d + 2);
  const __m128d a = _mm_unpacklo_pd(x0, x1), b = _mm_unpackhi_pd(x0, x1);
  const __m128d c = _mm_unpacklo_pd(y0, y1), e = _mm_unpackhi_pd(y0, y1);
  const __m128d re = a * c - b * e, im = b * c + a * e;
  _mm_storeu_pd(d, _mm_unpacklo_pd(re, im));
  _mm_storeu_pd(d + 2, _mm_unpackhi_pd(re, im));
}
#endif

}  // namespace perm_detail

template <class T>
StatusCode MulPermInPlace(const T* src, T* sd, int len) {
  if (!src || !sd) return tulStsNullPtrErr;
  if (len <= 0) return tulStsSizeErr;
  sd[0] = src[0] * sd[0];
  int first = 1, pairs = (len - 1) / 2;
  if (len % 2 == 0) {
    sd[1] = src[1] * sd[1];
    first = 2;
    pairs = (len - 2) / 2;
  }
  const T* s = src + first;
  T* d = sd + first;
  const int n = 2 * pairs;  // elements in the complex bins
  int i = 0;
  constexpr int kPer = 16 / sizeof(T);
#if QUILLON_LEVEL >= QUILLON_E9
  for (; i + 2 * kPer <= n; i += 2 * kPer) perm_detail::Bins8(s + i, d + i);
#elif QUILLON_LEVEL == QUILLON_MX
  if constexpr (kPer == 2) {
    for (; i + 4 <= n; i += 4) perm_detail::BinsSplit(s + i, d + i);
  }
#endif
  for (; i + kPer <= n; i += kPer) perm_detail::Bins4(s + i, d + i);
  if constexpr (kPer == 4) {
    if (i < n) perm_detail::Bins2(s + i, d + i);
  }
  return tulStsNoErr;
}

}  // namespace quillon::fft
