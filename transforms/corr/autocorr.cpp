// Autocorrelation of real and complex single-precision vectors for the lags 0 .. min(srcLen, dstLen) - 1 (the rest
// of the destination zeroed), plain and normalised by the source length (NormA) or by each lag's number of
// products (NormB). Lag k is the sum of src[j + k] conj(src[j]) over j < srcLen - k.
//
// Below the level's lag threshold the lags are summed directly, each from exactly its own products (a NaN or an
// infinity reaches only the lags whose sums hold it); from the threshold on through the FFT of the source zero-padded
// to at least twice its length, whose power spectrum transformed back gives every lag at once.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transforms/direct_sum.h"
#include "transforms/fft_road.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// Lag counts from which the FFT road is taken.
constexpr int kFftLagsReal = kLevel == 0 ? 600 : kLevel == 6 ? 1200 : 856;
constexpr int kFftLagsComplex = kLevel == 0 ? 96 : kLevel == 6 ? 128 : 152;

// The zero-padded source transformed, its power spectrum transformed back: lags 0 .. lags - 1 to dst.
template <bool kSecond>
StatusCode RealByFft(const float* src, int srcLen, float* dst, int lags) {
  const int order = fftroad::OrderAtLeast(2 * int64_t{srcLen});
  fftroad::Road<float, kSecond> road;
  StatusCode st = road.Open(order, int64_t{1} << order);
  if (st != tulStsNoErr) return st;
  float* buf = road.data();
  const int len = static_cast<int>(road.len());
  std::memcpy(buf, src, sizeof(float) * srcLen);
  std::fill(buf + srcLen, buf + len, 0.0f);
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
  StatusCode st = road.Open(order, int64_t{1} << order);
  if (st != tulStsNoErr) return st;
  Complex32f* buf = road.data();
  const int64_t len = road.len();
  std::memcpy(buf, src, sizeof(Complex32f) * srcLen);
  std::fill(buf + srcLen, buf + len, Complex32f{0.0f, 0.0f});
  st = road.Fwd(buf);
  if (st != tulStsNoErr) return st;
  for (int64_t i = 0; i < len; ++i) buf[i] = Complex32f{buf[i].re * buf[i].re + buf[i].im * buf[i].im, 0.0f};
  st = road.Inv(buf, buf);
  if (st == tulStsNoErr) std::memcpy(dst, buf, sizeof(Complex32f) * lags);
  return st;
}

// kSecond: the FFT road runs on the level's second copy of the real transforms.
template <bool kSecond = false, class T>
StatusCode AutoCorr(const T* src, int srcLen, T* dst, int dstLen) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (srcLen < 1 || dstLen < 1) return tulStsSizeErr;
  constexpr bool kComplex = sizeof(T) == 8;
  const int lags = std::min(srcLen, dstLen);
  if (lags < (kComplex ? kFftLagsComplex : kFftLagsReal)) {
    direct::Sum<+1>(direct::Terms<T>{src, srcLen, src, 0, srcLen, 0}, dst, lags);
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
  constexpr bool kSecond = kByCount && sizeof(T) == 4 && (kLevel == 2 || kLevel == 3);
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
