// Full linear convolution of two real single-precision vectors. Short results and short kernels are summed
// directly; longer problems go through the real FFT of the level, as one transform of the whole problem while the
// longer source is shorter than three times the shorter one, otherwise block by block (overlap-save).
//
// Direct route (x the longer source, n samples; h the shorter, m taps): each output is summed from exactly its own
// products, each product rounded before it is added, no fused multiply-add at any level (a NaN or an infinity in a
// sample reaches only the outputs that contain it). The order of the additions is fixed per level:
// - mx to y8 (the accumulating form): every output starts at +0 and takes its taps in ascending order. Once the
//   longer source has 4096 samples it is taken in chunks of 4096: an output whose samples lie in two chunks first
//   takes the taps of the earlier chunk (in ascending order), then those of the later one.
// - e9 and l9 (the writing form, the same at both levels): the outputs split into a head (dst[0, m - 1)), a body
//   (dst[m - 1, n)) and a tail (dst[n, n + m - 1)). With c = m - 1 and the group order of positions
//   0, 2, 1, 3, 4, 6, 5, 7, ... (each run of four taken as 4g, 4g + 2, 4g + 1, 4g + 3):
//   head output k >= c mod 8 takes the taps i = 0 .. k in group order; k < c mod 8 takes the samples j = 0, 2, 1,
//   3, 4, 5, 6 (j <= k, tap k - j); body output m - 1 + k takes h[m - 1 - t] x[k + t] for t in group order below
//   4 floor(m / 4), then the rest of t ascending, except its last (n - m + 1) mod 4 outputs, which take t ascending;
//   tail output n + j with j < c - c mod 8 takes the taps i = m - 1 - u for u = 0 .. m - 2 - j in group order, the
//   last c mod 8 outputs take the taps i = j + 1 + v for v = 0, 2, 1, 3, 4, 5, 6.
// FFT route: one real spec (inverse scaled by 1/N) and one buffer per call, both released before returning.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transforms/direct_lanes.h"
#include "transforms/fft_road.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// The direct route serves results shorter than kDirectLen or kernels shorter than kDirectTaps.
constexpr int kDirectLen = kLevel == kMX ? 150 : 512;
constexpr int kDirectTaps = kLevel == kMX ? 32 : 64;

// Visits the positions 0 .. last in group order: 0, 2, 1, 3, 4, 6, 5, 7, ...
template <class F>
inline void GroupOrder(int64_t last, F f) {
  int64_t b = 0;
  for (; b + 3 <= last; b += 4) {
    f(b);
    f(b + 2);
    f(b + 1);
    f(b + 3);
  }
  if (b <= last) f(b);
  if (b + 2 <= last) f(b + 2);
  if (b + 1 <= last) f(b + 1);
}

// The accumulating direct form of mx to y8.
constexpr int64_t kChunk = 4096;
void Accumulating(const float* x, int64_t n, const float* h, int64_t m, float* dst) {
  const int64_t len = n + m - 1;
  const lanes::Samples s(x, n);
  // Outputs K0 .. K1 take the taps in ascending order.
  auto ascending = [&](int64_t K0, int64_t K1) {
    const int64_t lo = std::max<int64_t>(0, K0 - (n - 1)), hi = std::min(m - 1, K1);
    return [lo, hi](auto f) {
      for (int64_t i = lo; i <= hi; ++i) f(i);
    };
  };
  // Outputs [a, b) that lie in one chunk.
  auto run = [&](int64_t a, int64_t b) {
    const int64_t e0 = std::clamp(m - 1, a, b), e1 = std::clamp(n, e0, b);
    lanes::Range<true>(s, h, a, e0, dst, ascending);
    lanes::Range<false>(s, h, e0, e1, dst, ascending);
    lanes::Range<true>(s, h, e1, b, dst, ascending);
  };
  int64_t K = 0;
  if (n >= kChunk) {
    for (int64_t b = kChunk; b < n; b += kChunk) {
      // Outputs b .. b + m - 2 have samples on both sides of the chunk boundary b: chunk by chunk, taps ascending.
      run(K, std::max(K, b));
      const int64_t end = std::min(b + m - 1, len);
      for (int64_t k = std::max(K, b); k < end; ++k) {
        dst[k] = lanes::One<-1>(x, n, h, k, [k, m](auto f) {
          for (int64_t c = std::max<int64_t>(k - m + 1, 0) / kChunk; c <= k / kChunk; ++c) {
            const int64_t lo = std::max(k - c * kChunk - kChunk + 1, int64_t{0});
            const int64_t hi = std::min(k - c * kChunk, m - 1);
            for (int64_t i = lo; i <= hi; ++i) f(i);
          }
        });
      }
      K = std::max(K, end);
    }
  }
  run(K, len);
}

// The writing direct form of e9 and l9 (1 <= m <= n).
void Writing(const float* x, int64_t n, const float* h, int64_t m, float* dst) {
  const lanes::Samples s(x, n);
  const int64_t c = m - 1, r = c % 8;
  // Head, blocks: taps 0 .. k in group order.
  lanes::Range<true>(s, h, r, c, dst, [](int64_t, int64_t K1) { return [K1](auto f) { GroupOrder(K1, f); }; });
  // Head, last step: samples j = 0, 2, 1, 3, 4, 5, 6.
  for (int64_t k = 0; k < r; ++k) {
    dst[k] = lanes::One<-1>(x, n, h, k, [k](auto f) {
      GroupOrder(std::min<int64_t>(k, 3), [&](int64_t j) { f(k - j); });
      for (int64_t j = 4; j <= k; ++j) f(k - j);
    });
  }
  // Body: t in group order below 4 floor(m / 4), then ascending; its last (n - m + 1) mod 4 outputs t ascending.
  const int64_t cb = n - m + 1, f4 = m / 4 * 4, b4 = cb / 4 * 4;
  lanes::Range<false>(s, h, c, c + b4, dst, [m, f4](int64_t, int64_t) {
    return [m, f4](auto f) {
      for (int64_t t = 0; t < f4; t += 4) {
        f(m - 1 - t);
        f(m - 3 - t);
        f(m - 2 - t);
        f(m - 4 - t);
      }
      for (int64_t t = f4; t < m; ++t) f(m - 1 - t);
    };
  });
  for (int64_t k = c + b4; k < n; ++k) {
    dst[k] = lanes::One<-1>(x, n, h, k, [m](auto f) {
      for (int64_t i = m - 1; i >= 0; --i) f(i);
    });
  }
  // Tail, blocks: taps i = m - 1 - u, u in group order.
  lanes::Range<true>(s, h, n, n + c - r, dst, [n, m](int64_t K0, int64_t) {
    const int64_t last = m - 2 - (K0 - n);
    return [m, last](auto f) { GroupOrder(last, [&](int64_t u) { f(m - 1 - u); }); };
  });
  // Tail, last step: taps i = j + 1 + v, v = 0, 2, 1, 3, 4, 5, 6.
  for (int64_t j = c - r; j < c; ++j) {
    dst[n + j] = lanes::One<-1>(x, n, h, n + j, [j, m](auto f) {
      const int64_t last = m - 2 - j;
      GroupOrder(std::min<int64_t>(last, 3), [&](int64_t v) { f(j + 1 + v); });
      for (int64_t v = 4; v <= last; ++v) f(j + 1 + v);
    });
  }
}

// The FFT route: x the longer source (n), h the shorter (m), dstLen = n + m - 1.
StatusCode ByFft(const float* x, int n, const float* h, int m, float* dst, int dstLen) {
  const bool single = n < 3 * int64_t{m};
  const int order = single ? fftroad::OrderAtLeast(dstLen) : fftroad::OrderAtLeast(2 * int64_t{m}) + 1;
  fftroad::Road<float> road;
  StatusCode st = road.OpenBlocks(order, 2);
  if (st != tulStsNoErr) return st;
  const int64_t len = road.len();
  float* a = road.block(0);
  float* b = road.block(1);
  if (single) {
    road.Place(a, x, n);
    road.Place(b, h, m);
    st = road.FwdPerm(a);
    if (st == tulStsNoErr) st = road.FwdPerm(b);
    if (st == tulStsNoErr) {
      ownsMulPerm_32f_I(a, b, static_cast<int>(len));
      st = road.InvPerm(b, b);
    }
    if (st == tulStsNoErr) std::memcpy(dst, b, sizeof(float) * dstLen);
    return st;
  }
  road.Place(a, h, m);
  st = road.FwdPerm(a);
  const int64_t u = len - m + 1;
  for (int64_t k = 0; st == tulStsNoErr && k * u < dstLen; ++k) {
    const int64_t t = k == 0 ? 0 : m - 1;
    const int64_t s = k * u - t;
    const int64_t c = std::min<int64_t>(n - s, u + t);
    if (c == len) {  // a whole block of samples: transformed straight from the source
      st = road.FwdPerm(x + s, b);
    } else {
      road.Place(b, x + s, c);
      st = road.FwdPerm(b);
    }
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
    if constexpr (kLevel >= kE9) Writing(x, n, h, m, pDst);
    else Accumulating(x, n, h, m, pDst);
    return tulStsNoErr;
  }
  return ByFft(x, n, h, m, pDst, dstLen);
}

}  // namespace quillon::QUILLON_LEVEL_NS
