// Bartlett (triangular) window: weight 2k/(N-1) for the pair (k, N-1-k). mx forms the weights as a double running
// sum; the vector levels take the single-precision step s and form every weight as k * s with one rounding, so
// long windows do not drift. m7 to y8 multiply the end samples by +0.0; e9 and l9 store +0.0 at the ends.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>

#include "vector/win/win.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using win::Elems;

// The weight k * s rounded once to single (k * s is exact in double while k < 2^29); k < 2^30 fits 32 bits.
inline float Ramp(std::size_t k, float s) {
  return static_cast<float>(static_cast<double>(static_cast<int32_t>(k)) * static_cast<double>(s));
}

template <int kParts>
void Bartlett(const float* src, float* dst, int len) {
  const Elems<kParts> v{src, dst};
  const std::size_t n = static_cast<std::size_t>(len);
  const std::size_t pairs = n / 2;
  if constexpr (kLevel == 0) {
    const double s = 2.0 / static_cast<double>(len - 1);
    v.Zero(n - 1);
    v.Zero(0);
    double w = 0.0;
    for (std::size_t k = 1; k < pairs; ++k) {
      w = w + s;
      v.MulD(k, w);
      v.MulD(n - 1 - k, w);
    }
  } else if constexpr (kLevel <= 4) {
    if (len == 3) {
      v.Three();
      return;
    }
    const float s = static_cast<float>(2.0 / static_cast<double>(len - 1));
    for (std::size_t k = 0; k < pairs; ++k) {
      const float w = Ramp(k, s);
      v.MulF(k, w);
      v.MulF(n - 1 - k, w);
    }
  } else {
    const float s = 2.0f / static_cast<float>(len - 1);
    if (len == 3) {
      v.Three();
      return;
    }
    v.Zero(0);
    v.Zero(n - 1);
    for (std::size_t k = 1; k < pairs; ++k) {
      const float w = Ramp(k, s);
      v.MulF(k, w);
      v.MulF(n - 1 - k, w);
    }
  }
  if (n & 1) v.Copy(pairs);
}

template <int kParts>
StatusCode BartlettIn(float* v, int len) {
  if (v == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Bartlett<kParts>(v, v, len);
  return tulStsNoErr;
}
template <int kParts>
StatusCode BartlettOut(const float* src, float* dst, int len) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Bartlett<kParts>(src, dst, len);
  return tulStsNoErr;
}

using win::Parts;

}  // namespace

StatusCode tulsWinBartlett_32f_I(float* pSrcDst, int len) { return BartlettIn<1>(pSrcDst, len); }
StatusCode tulsWinBartlett_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == pDst) return tulsWinBartlett_32f_I(pDst, len);
  return BartlettOut<1>(pSrc, pDst, len);
}
StatusCode tulsWinBartlett_32fc_I(Complex32f* pSrcDst, int len) { return BartlettIn<2>(Parts(pSrcDst), len); }
StatusCode tulsWinBartlett_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == pDst) return tulsWinBartlett_32fc_I(pDst, len);
  return BartlettOut<2>(Parts(pSrc), Parts(pDst), len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
