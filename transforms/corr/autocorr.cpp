// Autocorrelation of real and complex single-precision vectors for the lags 0 .. min(srcLen, dstLen) - 1 (the rest
// of the destination zeroed), plain and normalised by the source length (NormA) or by each lag's number of
// products (NormB). Lag k is the sum of src[j + k] conj(src[j]) over j < srcLen - k.
//
// Below the level's lag threshold the lags are summed directly, each from exactly its own products (a NaN or an
// infinity reaches only the lags whose sums hold it), every product rounded before it is added, in the level's
// order:
// - mx to y8: one running sum per lag (per part of a complex lag) from +0, the terms in ascending j; a complex term
//   adds re re' then im im' to the real part, re im' then subtracts im re' from the imaginary part.
// - e9 and l9, real: four partial sums per lag, sum m taking the terms whose later factor src[j + k] has an index
//   congruent to m modulo 4, in ascending j; the lag is (S0 + S1) + (S2 + S3). At l9 the lags of the groups of eight
//   (lags below 8 floor(L / 8), L the lag count) fuse each product with its addition in two places: over the chunks
//   of four earlier factors before the last, the first 2 floor((b - 5) / 8) chunks when the source lies on a
//   16-byte boundary and b > 12 (b = srcLen - k0 rounded down to a multiple of 4, k0 the group's first lag); and the
//   last full chunk with the leftover terms when srcLen - k0 is not a multiple of 4.
// - e9 and l9, complex: eight partial sums per lag, one per product kind (re re', im im', re im', im re') and parity
//   of j, in ascending j; then the kinds' even and odd sums are added, real part rr + ii, imaginary part ri - ir. At
//   l9 the lags of the blocks of four (lags below 4 floor(L / 4)) with E = srcLen - kb rounded down to even at least
//   8 (kb the block's first lag) fuse the terms j < 4 floor((E - 3) / 4) (lags kb, kb + 2) or j < 4 floor((E - 3) /
//   4) - 1 (lags kb + 1, kb + 3).
// From the threshold on, through the FFT of the source zero-padded to at least twice its length, whose power
// spectrum transformed back gives every lag at once.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "transforms/direct_lanes.h"
#include "transforms/fft_road.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// Lag counts from which the FFT road is taken.
constexpr int kFftLagsReal = kLevel == kMX ? 600 : kLevel == kL9 ? 1200 : 856;
constexpr int kFftLagsComplex = kLevel == kMX ? 96 : kLevel == kL9 ? 128 : 152;

// The zero-padded source transformed, its power spectrum transformed back: lags 0 .. lags - 1 to dst.
template <bool kSecond>
StatusCode RealByFft(const float* src, int srcLen, float* dst, int lags) {
  const int order = fftroad::OrderAtLeast(2 * int64_t{srcLen});
  fftroad::Road<float, kSecond> road;
  StatusCode st = road.OpenBlocks(order, 1);
  if (st != tulStsNoErr) return st;
  float* buf = road.data();
  const int len = static_cast<int>(road.len());
  road.Place(buf, src, srcLen);
  st = road.FwdPack(buf);
  if (st != tulStsNoErr) return st;
  ownsMulPackConj_32f_I(buf, buf, len);
  st = road.InvPack(buf, buf);
  if (st == tulStsNoErr) std::memcpy(dst, buf, sizeof(float) * lags);
  return st;
}

StatusCode ComplexByFft(const Complex32f* src, int srcLen, Complex32f* dst, int lags) {
  const int order = fftroad::OrderAtLeast(2 * int64_t{srcLen});
  fftroad::Road<Complex32f> road;
  StatusCode st = road.OpenBlocks(order, 1);
  if (st != tulStsNoErr) return st;
  Complex32f* buf = road.data();
  const int64_t len = road.len();
  road.Place(buf, src, srcLen);
  st = road.Fwd(buf);
  if (st != tulStsNoErr) return st;
  for (int64_t i = 0; i < len; ++i) buf[i] = Complex32f{buf[i].re * buf[i].re + buf[i].im * buf[i].im, 0.0f};
  st = road.Inv(buf, buf);
  if (st == tulStsNoErr) std::memcpy(dst, buf, sizeof(Complex32f) * lags);
  return st;
}

// x * y + s, rounded once (kFused, l9 only) or the product rounded, then added.
template <bool kFused, class T>
inline T MulAdd(T x, T y, T s) {
#if QUILLON_SIMD_AVX2
  if constexpr (kFused) return simd::Fma(x, y, s);
#endif
  return s + x * y;
}

// mx to y8, real: lag k sums src[j] src[j + k] in ascending j from +0 (lanes of consecutive lags).
void RealAscending(const float* x, int64_t n, float* dst, int64_t lags) {
  const lanes::Samples s(x, n);
  auto ascending = [n](int64_t K0, int64_t) {
    return [n, K0](auto f) {
      for (int64_t j = 0; j < n - K0; ++j) f(j);
    };
  };
  lanes::Range<true, +1>(s, x, 0, lags, dst, ascending);
}

// mx to y8, complex: one running sum per part of each lag, the terms in ascending j.
void ComplexAscending(const Complex32f* x, int64_t n, Complex32f* dst, int64_t lags) {
  for (int64_t k = 0; k < lags; ++k) {
    float re = 0.0f, im = 0.0f;
    for (int64_t j = 0; j + k < n; ++j) {
      const Complex32f a = x[j], b = x[j + k];
      re = re + a.re * b.re;
      re = re + a.im * b.im;
      im = im + a.re * b.im;
      im = im - a.im * b.re;
    }
    dst[k] = Complex32f{re, im};
  }
}

// e9 and l9, real. Lag k = q + d (q a multiple of 4, d < 4) takes in chunk c the terms with earlier factor
// x[4c + m - d] and later factor x[q + 4c + m] into partial sum m (m = 0 .. 3), leaving out the lanes whose factors
// lie outside x.
struct RealLag {
  int64_t q, d;
  VF4 s;
};

// Chunk c of one lag, lane by lane (the chunks at the ends of the source).
template <bool kFused>
inline void RealChunkLanes(const float* x, int64_t n, RealLag& g, int64_t c) {
  for (int m = 0; m < 4; ++m) {
    const int64_t e = 4 * c + m - g.d, l = g.q + 4 * c + m;
    if (e >= 0 && l < n) g.s[m] = MulAdd<kFused>(x[e], x[l], g.s[m]);
  }
}

// Chunks [c0, c1) of G lags, every lane of them inside the source. In a group of eight (k0 a multiple of 4) a
// 256-bit vector holds lag k0 + d in its low half and k0 + 4 + d in its high half: both take the same earlier
// factors x[4c - d ..], and their later factors are the eight samples from x[k0 + 4c].
template <bool kFused>
inline VF8 MulAddV(VF8 e, VF8 l, VF8 s) {
#if QUILLON_SIMD_AVX2
  if constexpr (kFused) return simd::Fma(e, l, s);
#endif
  return s + e * l;
}
template <bool kFused, int G>
inline void RealChunks(const float* x, RealLag* g, int64_t c0, int64_t c1) {
  if constexpr (G == 8) {
    const float* later = x + g[0].q;
    VF8 s[4];
    for (int d = 0; d < 4; ++d) s[d] = __builtin_shufflevector(g[d].s, g[d + 4].s, 0, 1, 2, 3, 4, 5, 6, 7);
    for (int64_t c = c0; c < c1; ++c) {
      const VF8 l = simd::LoadV<VF8>(later + 4 * c);
      for (int d = 0; d < 4; ++d) {
        const VF4 e4 = simd::LoadV<VF4>(x + 4 * c - d);
        s[d] = MulAddV<kFused>(__builtin_shufflevector(e4, e4, 0, 1, 2, 3, 0, 1, 2, 3), l, s[d]);
      }
    }
    for (int d = 0; d < 4; ++d) {
      g[d].s = __builtin_shufflevector(s[d], s[d], 0, 1, 2, 3);
      g[d + 4].s = __builtin_shufflevector(s[d], s[d], 4, 5, 6, 7);
    }
  } else {
    VF4 s[G];
    for (int t = 0; t < G; ++t) s[t] = g[t].s;
    for (int64_t c = c0; c < c1; ++c) {
      for (int t = 0; t < G; ++t) {
        const VF4 e = simd::LoadV<VF4>(x + 4 * c - g[t].d), l = simd::LoadV<VF4>(x + g[t].q + 4 * c);
        s[t] = s[t] + e * l;  // only the groups of eight fuse
      }
    }
    for (int t = 0; t < G; ++t) g[t].s = s[t];
  }
}

// The lags k0 .. k0 + G - 1 (k0 a multiple of 4). fusedBelow / fusedFrom: at l9 the chunks c < fusedBelow and
// c >= fusedFrom fuse (ignored elsewhere).
template <int G>
void RealGroup(const float* x, int64_t n, int64_t k0, float* dst, int64_t fusedBelow, int64_t fusedFrom) {
  RealLag g[G];
  for (int t = 0; t < G; ++t) g[t] = RealLag{(k0 + t) / 4 * 4, (k0 + t) % 4, VF4{}};
  // Chunks whose every lane, for every lag of the group, lies inside: earlier factor index >= 0 from c = 1 (c = 0
  // when the group is one lag of d = 0), later factor q + 4c + 3 <= n - 1 for the highest q.
  const int64_t qMax = g[G - 1].q;
  const int64_t cFirst = G == 1 && g[0].d == 0 ? 0 : 1;
  const int64_t cEnd = std::max<int64_t>((n - qMax) / 4, cFirst);  // one past the last whole chunk
  const int64_t cLast = (n - 1 - g[0].q) / 4;                       // the last chunk with a product (lowest q)
  auto fused = [&](int64_t c) { return kLevel == kL9 && (c < fusedBelow || c >= fusedFrom); };
  auto lanesStep = [&](int64_t c) {
    for (int t = 0; t < G; ++t) {
      if (fused(c)) RealChunkLanes<true>(x, n, g[t], c);
      else RealChunkLanes<false>(x, n, g[t], c);
    }
  };
  for (int64_t c = 0; c < std::min(cFirst, cLast + 1); ++c) lanesStep(c);
  // Whole chunks, split where the fusing changes.
  int64_t c = cFirst;
  while (c < cEnd) {
    int64_t e = cEnd;
    if (c < fusedBelow) e = std::min(e, fusedBelow);
    else if (c < fusedFrom) e = std::min(e, fusedFrom);
    if (fused(c)) RealChunks<true, G>(x, g, c, e);
    else RealChunks<false, G>(x, g, c, e);
    c = e;
  }
  for (; c <= cLast; ++c) lanesStep(c);
  for (int t = 0; t < G; ++t) dst[k0 + t] = (g[t].s[0] + g[t].s[1]) + (g[t].s[2] + g[t].s[3]);
}

void RealPartialSums(const float* x, int64_t n, float* dst, int64_t lags) {
  const bool aligned = reinterpret_cast<uintptr_t>(x) % 16 == 0;
  constexpr int64_t kNever = INT64_MAX;
  int64_t k = 0;
  for (; k + 8 <= lags; k += 8) {
    // A group of eight: the chunks fused at l9.
    const int64_t M = n - k, b = M / 4 * 4, H = M % 4;
    const int64_t below = aligned && b > 12 ? 2 * ((b - 5) / 8) : 0;
    RealGroup<8>(x, n, k, dst, below, H != 0 ? b / 4 - 1 : kNever);
  }
  for (; k + 4 <= lags; k += 4) RealGroup<4>(x, n, k, dst, 0, kNever);
  for (; k < lags; ++k) RealGroup<1>(x, n, k, dst, 0, kNever);
}

// e9 and l9, complex: lanes (rr, ii, ri, ir) of an even term, then of an odd one (VF8).
// Terms j in [j0, j1) of lag k into the eight partial sums.
template <bool kFused>
inline void ComplexTerms(const Complex32f* x, int64_t k, int64_t j0, int64_t j1, float* s) {
  for (int64_t j = j0; j < j1; ++j) {
    const Complex32f a = x[j], b = x[j + k];
    float* p = s + 4 * (j & 1);
    p[0] = MulAdd<kFused>(a.re, b.re, p[0]);
    p[1] = MulAdd<kFused>(a.im, b.im, p[1]);
    p[2] = MulAdd<kFused>(a.re, b.im, p[2]);
    p[3] = MulAdd<kFused>(a.im, b.re, p[3]);
  }
}
// The pairs of terms (j, j + 1), j even, for j in [j0, j1) (both even) of lag k.
template <bool kFused>
inline VF8 ComplexPairs(const Complex32f* x, int64_t k, int64_t j0, int64_t j1, VF8 s) {
  for (int64_t j = j0; j < j1; j += 2) {
    const VF4 w = simd::LoadV<VF4>(x + j), y = simd::LoadV<VF4>(x + j + k);  // re0 im0 re1 im1
    const VF8 av = __builtin_shufflevector(w, w, 0, 1, 0, 1, 2, 3, 2, 3);
    const VF8 bv = __builtin_shufflevector(y, y, 0, 1, 1, 0, 2, 3, 3, 2);
#if QUILLON_SIMD_AVX2
    if constexpr (kFused) {
      s = simd::Fma(av, bv, s);
      continue;
    }
#endif
    s = s + av * bv;
  }
  return s;
}

// Pairs (j, j + 1), j even in [j0, j1), of the lags k .. k + 3 at once (four running vectors sharing the earlier
// factors).
template <bool kFused>
inline void ComplexPairs4(const Complex32f* x, int64_t k, int64_t j0, int64_t j1, float (*s)[8]) {
  VF8 v[4];
  for (int t = 0; t < 4; ++t) v[t] = simd::Load<VF8>(s[t]);
  for (int64_t j = j0; j < j1; j += 2) {
    const VF4 w = simd::LoadV<VF4>(x + j);
    const VF8 av = __builtin_shufflevector(w, w, 0, 1, 0, 1, 2, 3, 2, 3);
    for (int t = 0; t < 4; ++t) {
      const VF4 y = simd::LoadV<VF4>(x + j + k + t);
      v[t] = MulAddV<kFused>(av, __builtin_shufflevector(y, y, 0, 1, 1, 0, 2, 3, 3, 2), v[t]);
    }
  }
  for (int t = 0; t < 4; ++t) simd::Store(s[t], v[t]);
}

void ComplexPartialSums(const Complex32f* x, int64_t n, Complex32f* dst, int64_t lags) {
  const int64_t blocked = lags / 4 * 4;
  // Terms [j0, j1) of lag k, fused or not, in ascending j: a lone odd term, pairs, a lone last term.
  auto run = [&](auto fusedTag, int64_t k, int64_t j0, int64_t j1, float* s) {
    constexpr bool kF = decltype(fusedTag)::value;
    int64_t j = j0;
    if (j % 2 == 1 && j < j1) {
      ComplexTerms<kF>(x, k, j, j + 1, s);
      ++j;
    }
    const int64_t pairEnd = std::max(j, j1 / 2 * 2);
    if (j < pairEnd) {
      VF8 v = simd::Load<VF8>(s);
      v = ComplexPairs<kF>(x, k, j, pairEnd, v);
      simd::Store(s, v);
      j = pairEnd;
    }
    ComplexTerms<kF>(x, k, j, j1, s);
  };
  for (int64_t k0 = 0; k0 < lags; k0 += 4) {
    const int64_t G = std::min<int64_t>(4, lags - k0);
    float s[4][8] = {};
    int64_t fuseEnd[4] = {0, 0, 0, 0}, terms[4];
    const int64_t E = (n - k0) / 2 * 2;
    for (int t = 0; t < G; ++t) {
      // Terms j < fuseEnd fuse (l9, blocks of four lags).
      if (kLevel == kL9 && k0 < blocked && E >= 8) fuseEnd[t] = 4 * ((E - 3) / 4) - (t % 2);
      terms[t] = n - k0 - t;
      fuseEnd[t] = std::min(fuseEnd[t], terms[t]);
    }
    if (G == 4) {
      // Common runs of the four lags: fused pairs below every lag's fuseEnd, separate pairs from the highest
      // fuseEnd to the shortest lag's end; each lag's own terms around them keep its ascending order.
      const int64_t A = std::min(fuseEnd[1], fuseEnd[3]) / 2 * 2;
      const int64_t B = (std::max(fuseEnd[0], fuseEnd[2]) + 1) / 2 * 2;
      const int64_t C = std::max(B, terms[3] / 2 * 2);
      if (A > 0) ComplexPairs4<true>(x, k0, 0, A, s);
      for (int t = 0; t < 4; ++t) {
        run(std::true_type{}, k0 + t, A, fuseEnd[t], s[t]);
        run(std::false_type{}, k0 + t, fuseEnd[t], std::min(B, terms[t]), s[t]);
      }
      if (B < C) ComplexPairs4<false>(x, k0, B, C, s);
      for (int t = 0; t < 4; ++t) run(std::false_type{}, k0 + t, C, terms[t], s[t]);
    } else {
      for (int t = 0; t < G; ++t) {
        run(std::true_type{}, k0 + t, 0, fuseEnd[t], s[t]);
        run(std::false_type{}, k0 + t, fuseEnd[t], terms[t], s[t]);
      }
    }
    for (int t = 0; t < G; ++t) {
      const float* q = s[t];
      const float rr = q[0] + q[4], ii = q[1] + q[5], ri = q[2] + q[6], ir = q[3] + q[7];
      dst[k0 + t] = Complex32f{rr + ii, ri - ir};
    }
  }
}

// The direct lags of the level.
void Direct(const float* x, int64_t n, float* dst, int64_t lags) {
  if constexpr (kLevel >= kE9) RealPartialSums(x, n, dst, lags);
  else RealAscending(x, n, dst, lags);
}
void Direct(const Complex32f* x, int64_t n, Complex32f* dst, int64_t lags) {
  if constexpr (kLevel >= kE9) ComplexPartialSums(x, n, dst, lags);
  else ComplexAscending(x, n, dst, lags);
}

// kSecond: the FFT road runs on the level's second copy of the real transforms.
template <bool kSecond = false, class T>
StatusCode AutoCorr(const T* src, int srcLen, T* dst, int dstLen) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (srcLen < 1 || dstLen < 1) return tulStsSizeErr;
  constexpr bool kComplex = sizeof(T) == 8;
  const int lags = std::min(srcLen, dstLen);
  if (lags < (kComplex ? kFftLagsComplex : kFftLagsReal)) {
    Direct(src, srcLen, dst, lags);
  } else {
    StatusCode st;
    if constexpr (kComplex) st = ComplexByFft(src, srcLen, dst, lags);
    else st = RealByFft<kSecond>(src, srcLen, dst, lags);
    if (st != tulStsNoErr) return st;
  }
  std::fill(dst + lags, dst + dstLen, T{});
  return tulStsNoErr;
}

// Lag k (both parts of a complex lag) multiplied by 1 / srcLen, or divided by srcLen - k; the single-precision
// factor and divisors are those of the source length and of the product counts converted to float.
template <bool kByCount, class T>
void Normalise(int srcLen, T* dst, int lags) {
  float* d = reinterpret_cast<float*>(dst);
  constexpr int kParts = sizeof(T) / sizeof(float);
  if constexpr (kByCount) {
    for (int64_t i = 0; i < int64_t{lags} * kParts; ++i) d[i] = d[i] / static_cast<float>(srcLen - i / kParts);
  } else {
    const float c = 1.0f / static_cast<float>(srcLen);
    for (int64_t i = 0; i < int64_t{lags} * kParts; ++i) d[i] = d[i] * c;
  }
}

template <bool kByCount, class T>
StatusCode AutoCorrNorm(const T* src, int srcLen, T* dst, int dstLen) {
  constexpr bool kSecond = kByCount && sizeof(T) == 4 && (kLevel == kU8 || kLevel == kN8);
  const StatusCode st = AutoCorr<kSecond>(src, srcLen, dst, dstLen);
  if (st < tulStsNoErr) return st;
  Normalise<kByCount>(srcLen, dst, std::min(srcLen, dstLen));
  return st;
}

}  // namespace

StatusCode tulsAutoCorr_32f(const float* pSrc, int srcLen, float* pDst, int dstLen) {
  return AutoCorr(pSrc, srcLen, pDst, dstLen);
}
StatusCode tulsAutoCorr_32fc(const Complex32f* pSrc, int srcLen, Complex32f* pDst, int dstLen) {
  return AutoCorr(pSrc, srcLen, pDst, dstLen);
}
StatusCode tulsAutoCorr_NormA_32f(const float* pSrc, int srcLen, float* pDst, int dstLen) {
  return AutoCorrNorm<false>(pSrc, srcLen, pDst, dstLen);
}
StatusCode tulsAutoCorr_NormA_32fc(const Complex32f* pSrc, int srcLen, Complex32f* pDst, int dstLen) {
  return AutoCorrNorm<false>(pSrc, srcLen, pDst, dstLen);
}
StatusCode tulsAutoCorr_NormB_32f(const float* pSrc, int srcLen, float* pDst, int dstLen) {
  return AutoCorrNorm<true>(pSrc, srcLen, pDst, dstLen);
}
StatusCode tulsAutoCorr_NormB_32fc(const Complex32f* pSrc, int srcLen, Complex32f* pDst, int dstLen) {
  return AutoCorrNorm<true>(pSrc, srcLen, pDst, dstLen);
}

}  // namespace quillon::QUILLON_LEVEL_NS
