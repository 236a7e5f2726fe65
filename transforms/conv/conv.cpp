// Full linear convolution of two real single-precision vectors. Short results and short kernels are summed
// directly; longer problems go through the real FFT of the level, as one transform of the whole problem while the
// longer source is shorter than three times the shorter one, otherwise block by block (overlap-save).
//
// Direct route: each output is summed in registers from exactly its own products and written once (a NaN or an
// infinity in a sample reaches only the outputs that contain it); the order of the additions is not fixed, so the
// levels agree to within rounding.
// FFT route: one real spec (inverse scaled by 1/N) and one buffer per call, both released before returning.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transforms/direct_sum.h"
#include "transforms/fft_road.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// The direct route serves results shorter than kDirectLen or kernels shorter than kDirectTaps.
constexpr int kDirectLen = kLevel == 0 ? 150 : 512;
constexpr int kDirectTaps = kLevel == 0 ? 32 : 64;

// The FFT route: x the longer source (n), h the shorter (m), dstLen = n + m - 1.
StatusCode ByFft(const float* x, int n, const float* h, int m, float* dst, int dstLen) {
  const bool single = n < 3 * int64_t{m};
  const int order = single ? fftroad::OrderAtLeast(dstLen) : fftroad::OrderAtLeast(2 * int64_t{m}) + 1;
  fftroad::Road<float> road;
  const int64_t len = int64_t{1} << order;
  StatusCode st = road.Open(order, 2 * len);
  if (st != tulStsNoErr) return st;
  float* a = road.data();
  float* b = a + len;
  if (single) {
    std::memcpy(a, x, sizeof(float) * n);
    std::fill(a + n, a + len, 0.0f);
    std::memcpy(b, h, sizeof(float) * m);
    std::fill(b + m, b + len, 0.0f);
    st = road.FwdPerm(a);
    if (st == tulStsNoErr) st = road.FwdPerm(b);
    if (st == tulStsNoErr) {
      ownsMulPerm_32f_I(a, b, static_cast<int>(len));
      st = road.InvPerm(b, b);
    }
    if (st == tulStsNoErr) std::memcpy(dst, b, sizeof(float) * dstLen);
    return st;
  }
  std::memcpy(a, h, sizeof(float) * m);
  std::fill(a + m, a + len, 0.0f);
  st = road.FwdPerm(a);
  const int64_t u = len - m + 1;
  for (int64_t k = 0; st == tulStsNoErr && k * u < dstLen; ++k) {
    const int64_t t = k == 0 ? 0 : m - 1;
    const int64_t s = k * u - t;
    const int64_t c = std::min<int64_t>(n - s, u + t);
    std::memcpy(b, x + s, sizeof(float) * c);
    std::fill(b + c, b + len, 0.0f);
    st = road.FwdPerm(b);
    if (st != tulStsNoErr) break;
    ownsMulPerm_32f_I(a, b, static_cast<int>(len));
    st = road.InvPerm(b, b);
    if (st != tulStsNoErr) break;
    const int64_t q = std::min<int64_t>(u, dstLen - k * u);
    std::memcpy(dst + k * u, b + t, sizeof(float) * q);
  }
  return st;
}

}  // namespace

StatusCode tulsConv_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len, float* pDst) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (src1Len < 1 || src2Len < 1) return tulStsSizeErr;
  const bool swap = src1Len < src2Len;
  const float* x = swap ? pSrc2 : pSrc1;
  const float* h = swap ? pSrc1 : pSrc2;
  const int n = swap ? src2Len : src1Len;
  const int m = swap ? src1Len : src2Len;
  // The result length is formed in 64 bits: a result longer than the 32-bit range is a size error.
  const int64_t dstLen64 = int64_t{n} + m - 1;
  if (dstLen64 > INT32_MAX) return tulStsSizeErr;
  const int dstLen = static_cast<int>(dstLen64);
  if (dstLen < kDirectLen || m < kDirectTaps) {
    direct::Sum<-1>(direct::Terms<float>{h, m, x, 0, n, 0}, pDst, dstLen);
    return tulStsNoErr;
  }
  return ByFft(x, n, h, m, pDst, dstLen);
}

}  // namespace quillon::QUILLON_LEVEL_NS
