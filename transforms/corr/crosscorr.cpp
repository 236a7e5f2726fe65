// Cross-correlation of two real or two complex single-precision vectors over a window of lags:
// dst[n] = r[lowLag + n], r[k] = sum of conj(src1[m]) src2[m + k] over the m where both samples exist.
//
// Lags where the vectors do not overlap are written as zeros first (lag arithmetic in 64 bits, so any lowLag is
// safe). The remaining lags are summed directly (transforms/corr/crosscorr_direct.h: region kernels in the order of
// each level), each from exactly its own products, when the work is small against
// the longer length; otherwise through the FFT: one transform pair over the whole support, or, for a long vector
// against one at least three times shorter with the window starting early, overlap-save blocks that reuse the short
// vector's spectrum.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transforms/corr/crosscorr_direct.h"
#include "transforms/fft_road.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// y[i] = conj(x[i]) y[i], each product rounded before it is added (the products pass through simd::Rounded, so the
// compiler cannot fuse them into the sums when it vectorises the loop at l9).
void ConjMul(const Complex32f* x, Complex32f* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const Complex32f a = x[i], b = y[i];
    const float rr = simd::Rounded(a.re * b.re), ii = simd::Rounded(a.im * b.im);
    const float ri = simd::Rounded(a.re * b.im), ir = simd::Rounded(a.im * b.re);
    y[i] = Complex32f{rr + ii, ri - ir};
  }
}

// Spectrum product of the road and its inverse transform, the product's positions left in *out. Real data:
// a = b conj(a), then the inverse in place in a (a spectrum that must be kept is handed over as a copy in
// `scratch`); complex data: b = conj(a) b, then the inverse in place in b. The inverses run in place: taking the
// Pack spectrum from one block into the next costs a copy that runs several times slower (the two blocks lie a
// whole number of pages apart) than the in-place shift of the same values.
template <class T>
StatusCode Forward(const fftroad::Road<T>& road, T* p) {
  if constexpr (sizeof(T) == 8) return road.Fwd(p);
  else return road.FwdPack(p);
}
// Out of place: the same operations as in place.
template <class T>
StatusCode Forward(const fftroad::Road<T>& road, const T* src, T* dst) {
  if constexpr (sizeof(T) == 8) return road.Fwd(src, dst);
  else return road.FwdPack(src, dst);
}
inline StatusCode ProductInverse(const fftroad::Road<float>& road, float* a, float* b, int64_t len,
                                 float** out) {
  ownsMulPackConj_32f_I(b, a, static_cast<int>(len));
  *out = a;
  return road.InvPack(a, a);
}
inline StatusCode ProductInverse(const fftroad::Road<Complex32f>& road, Complex32f* a, Complex32f* b, int64_t len,
                                 Complex32f** out) {
  ConjMul(a, b, len);
  *out = b;
  return road.Inv(b, b);
}
// The same with a spectrum a that later blocks read again.
inline StatusCode KeptProductInverse(const fftroad::Road<float>& road, const float* a, float* b, float* scratch,
                                     int64_t len, float** out) {
  std::memcpy(scratch, a, sizeof(float) * len);
  return ProductInverse(road, scratch, b, len, out);
}
inline StatusCode KeptProductInverse(const fftroad::Road<Complex32f>& road, Complex32f* a, Complex32f* b,
                                     Complex32f*, int64_t len, Complex32f** out) {
  return ProductInverse(road, a, b, len, out);
}

inline float Conj(float x) { return x; }
inline Complex32f Conj(Complex32f x) { return Complex32f{x.re, -x.im}; }

// Positions w .. w + d - 1 of the full correlation (position p is lag p - (len1 - 1)) by one transform pair.
template <class T>
StatusCode ByOnePair(const T* s1, int len1, const T* s2, int len2, T* dst, int64_t d, int64_t w) {
  const int64_t m = int64_t{len1} + len2 - 1;
  const int order = fftroad::OrderAtLeast(m);
  fftroad::Road<T> road;
  StatusCode st = road.OpenBlocks(order, 2);
  if (st != tulStsNoErr) return st;
  const int64_t len = road.len();
  T* a = road.block(0);
  T* b = road.block(1);
  road.Place(a, s1, len1);
  road.Place(b, len1 - 1, s2, len2);
  st = Forward(road, a);
  if (st == tulStsNoErr) st = Forward(road, b);
  if (st != tulStsNoErr) return st;
  T* r = nullptr;
  st = ProductInverse(road, a, b, len, &r);
  if (st == tulStsNoErr) std::memcpy(dst, r + w, sizeof(T) * d);
  return st;
}

// Overlap-save blocks over the longer vector against the stored spectrum of the shorter one. The blocks compute the
// correlation with the shorter vector first; when that is src2, the lags run the other way (and are conjugated).
template <class T>
StatusCode ByBlocks(const T* s1, int len1, const T* s2, int len2, T* dst, int64_t d, int64_t w) {
  const bool exchanged = len1 >= len2;
  const T* shortV = exchanged ? s2 : s1;
  const T* longV = exchanged ? s1 : s2;
  const int64_t sLen = exchanged ? len2 : len1, gLen = exchanged ? len1 : len2;
  const int64_t m = sLen + gLen - 1;
  const int order = fftroad::OrderAtLeast(2 * sLen) + 1;
  fftroad::Road<T> road;
  StatusCode st = road.OpenBlocks(order, 3);
  if (st != tulStsNoErr) return st;
  const int64_t len = road.len();
  T* x = road.block(0);
  T* y = road.block(1);
  T* scratch = road.block(2);
  road.Place(x, shortV, sLen);
  st = Forward(road, x);
  const int64_t h = len - sLen + 1;  // new positions per block
  const int64_t w0 = exchanged ? m - w - d : w;
  for (int64_t b = w0 / h; st == tulStsNoErr && b * h < w0 + d && b * h < m; ++b) {
    // y = the longer vector from index b h - (sLen - 1), zero outside it.
    const int64_t first = b * h - (sLen - 1);
    const int64_t from = std::max<int64_t>(first, 0), to = std::min<int64_t>(first + len, gLen);
    if (from == first && to == first + len) {  // a whole block of samples: transformed straight from the source
      st = Forward(road, longV + first, y);
    } else {
      road.Place(y, from - first, longV + from, to - from);
      st = Forward(road, y);
    }
    if (st != tulStsNoErr) break;
    T* r = nullptr;
    st = KeptProductInverse(road, x, y, scratch, len, &r);
    if (st != tulStsNoErr) break;
    const int64_t p0 = std::max(b * h, w0), p1 = std::min(b * h + h, w0 + d);
    for (int64_t p = p0; p < p1; ++p) {
      const T v = r[p - b * h];
      if (exchanged) dst[d - 1 - (p - w0)] = Conj(v);
      else dst[p - w0] = v;
    }
  }
  return st;
}

template <class T>
StatusCode CrossCorr(const T* s1, int len1, const T* s2, int len2, T* dst, int dstLen, int lowLag) {
  if (s1 == nullptr || s2 == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len1 < 1 || len2 < 1 || dstLen < 1) return tulStsSizeErr;
  int64_t lag = lowLag, d = dstLen;
  // Lags below 1 - len1 and above len2 - 1 have no products.
  if (lag <= -int64_t{len1}) {
    const int64_t z = std::min<int64_t>(1 - int64_t{len1} - lag, d);
    std::fill(dst, dst + z, T{});
    if (z == d) return tulStsNoErr;
    dst += z;
    d -= z;
    lag = 1 - int64_t{len1};
  }
  const int64_t t = std::max<int64_t>(len2 - lag, 0);
  if (d > t) {
    std::fill(dst + t, dst + d, T{});
    if (t == 0) return tulStsNoErr;
    d = t;
  }
  const int64_t s = std::min(len1, len2), g = std::max(len1, len2);
  constexpr int64_t kDirectWork = sizeof(T) == 8 ? 255 : 383;
  const float work = static_cast<float>(s) * static_cast<float>(d) / static_cast<float>(g);
  if (static_cast<int64_t>(work) <= kDirectWork) {
    xcorr::Direct(s1, int64_t{len1}, s2, int64_t{len2}, dst, d, lag);
    return tulStsNoErr;
  }
  const int64_t w = len1 + lag - 1;
  if (g < 3 * s || s < w) return ByOnePair(s1, len1, s2, len2, dst, d, w);
  return ByBlocks(s1, len1, s2, len2, dst, d, w);
}

}  // namespace

StatusCode tulsCrossCorr_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len, float* pDst,
                             int dstLen, int lowLag) {
  return CrossCorr(pSrc1, src1Len, pSrc2, src2Len, pDst, dstLen, lowLag);
}
StatusCode tulsCrossCorr_32fc(const Complex32f* pSrc1, int src1Len, const Complex32f* pSrc2, int src2Len,
                              Complex32f* pDst, int dstLen, int lowLag) {
  return CrossCorr(pSrc1, src1Len, pSrc2, src2Len, pDst, dstLen, lowLag);
}

}  // namespace quillon::QUILLON_LEVEL_NS
