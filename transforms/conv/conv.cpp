// Full linear convolution of two real single-precision vectors. Short results and short kernels are summed
// directly; longer problems go through the real FFT of the level, as one transform of the whole problem while the
// longer source is shorter than three times the shorter one, otherwise block by block (overlap-save).
//
// Direct route: the destination is cleared and the products h[i] x[j] are added into dst[i + j], walking the
// longer source in chunks of 4096 samples so that each pass works on about 4096 + m destination values. Each
// output receives exactly its own products (a NaN or an infinity in a sample reaches only the outputs that
// contain it); the order of the additions is not fixed, so the levels agree to within rounding.
// FFT route: one real spec (inverse scaled by 1/N) and one buffer per call, both released before returning.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fft/fft.h"
#include "frame/alloc.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// The direct route serves results shorter than kDirectLen or kernels shorter than kDirectTaps.
constexpr int kDirectLen = kLevel == 0 ? 150 : 512;
constexpr int kDirectTaps = kLevel == 0 ? 32 : 64;
constexpr int kChunk = 4096;

// dst[i + j] += h[i] x[j] for i < m, j < n.
void Accumulate(const float* __restrict x, int n, const float* __restrict h, int m, float* __restrict dst) {
  for (int i = 0; i < m; ++i) {
    const float t = h[i];
    float* __restrict d = dst + i;
    for (int j = 0; j < n; ++j) d[j] += t * x[j];
  }
}

void Direct(const float* x, int n, const float* h, int m, float* dst) {
  if (n < kChunk) {
    std::fill(dst, dst + (n + m - 1), 0.0f);
    Accumulate(x, n, h, m, dst);
    return;
  }
  std::fill(dst, dst + (m - 1), 0.0f);
  for (int s = 0; s < n; s += kChunk) {
    const int c = std::min(n - s, kChunk);
    std::fill(dst + s + m - 1, dst + s + m - 1 + c, 0.0f);
    Accumulate(x + s, c, h, m, dst + s);
  }
}

int OrderAtLeast(int64_t len) {
  int e = 0;
  while ((int64_t{1} << e) < len) ++e;
  return e;
}

// The FFT route: x the longer source (n), h the shorter (m), dstLen = n + m - 1.
StatusCode ByFft(const float* x, int n, const float* h, int m, float* dst, int dstLen) {
  const bool single = n < 3 * int64_t{m};
  const int order = single ? OrderAtLeast(dstLen) : OrderAtLeast(2 * int64_t{m}) + 1;
  FFTSpecR_32f* spec = nullptr;
  StatusCode st = ownsFFTInitAlloc_R_32f(&spec, order, 2, 0);
  if (st != tulStsNoErr) return st;
  int workBytes = 0;
  st = ownsFFTGetBufSize_R_32f(spec, &workBytes);
  if (st != tulStsNoErr) {
    ownsFFTFree_R_32f(spec);
    return st;
  }
  const int64_t len = int64_t{1} << order;
  const int64_t workFloats = (int64_t{workBytes} + 3) / 4;
  const int64_t count = 2 * len + workFloats;
  float* buf = count > INT32_MAX ? nullptr : static_cast<float*>(frame::ownMallocElements(static_cast<int32_t>(count), 4));
  if (buf == nullptr) {
    ownsFFTFree_R_32f(spec);
    return tulStsMemAllocErr;
  }
  uint8_t* work = workFloats > 0 ? reinterpret_cast<uint8_t*>(buf + 2 * len) : nullptr;
  float* a = buf;
  float* b = buf + len;
  if (single) {
    std::memcpy(a, x, sizeof(float) * n);
    std::fill(a + n, a + len, 0.0f);
    std::memcpy(b, h, sizeof(float) * m);
    std::fill(b + m, b + len, 0.0f);
    st = ownsFFTFwd_RToPerm_32f(a, a, spec, work);
    if (st == tulStsNoErr) st = ownsFFTFwd_RToPerm_32f(b, b, spec, work);
    if (st == tulStsNoErr) {
      ownsMulPerm_32f_I(a, b, static_cast<int>(len));
      st = ownsFFTInv_PermToR_32f(b, b, spec, work);
    }
    if (st == tulStsNoErr) std::memcpy(dst, b, sizeof(float) * dstLen);
  } else {
    std::memcpy(a, h, sizeof(float) * m);
    std::fill(a + m, a + len, 0.0f);
    st = ownsFFTFwd_RToPerm_32f(a, a, spec, work);
    const int64_t u = len - m + 1;
    for (int64_t k = 0; st == tulStsNoErr && k * u < dstLen; ++k) {
      const int64_t t = k == 0 ? 0 : m - 1;
      const int64_t s = k * u - t;
      const int64_t c = std::min<int64_t>(n - s, u + t);
      std::memcpy(b, x + s, sizeof(float) * c);
      std::fill(b + c, b + len, 0.0f);
      st = ownsFFTFwd_RToPerm_32f(b, b, spec, work);
      if (st != tulStsNoErr) break;
      ownsMulPerm_32f_I(a, b, static_cast<int>(len));
      st = ownsFFTInv_PermToR_32f(b, b, spec, work);
      if (st != tulStsNoErr) break;
      const int64_t q = std::min<int64_t>(u, dstLen - k * u);
      std::memcpy(dst + k * u, b + t, sizeof(float) * q);
    }
  }
  frame::ownFree(buf);
  ownsFFTFree_R_32f(spec);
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
    Direct(x, n, h, m, pDst);
    return tulStsNoErr;
  }
  return ByFft(x, n, h, m, pDst, dstLen);
}

}  // namespace quillon::QUILLON_LEVEL_NS
