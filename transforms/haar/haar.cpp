// One level of the Haar wavelet transform: pair k = (x[2k], x[2k+1]) gives one low and one high value, an odd last
// sample is the last low value. Every level computes the same values in the same order, so all levels agree bit
// for bit (NaN payloads aside).
//
// 32f: high = (x1 - x0) * 0.5 and low = x0 + high, each step rounded to single; the inverse gives L - H and L + H.
// 32s: the average and the half-difference rounded to nearest even, formed without widening from the halves
//      x >> 1 and a correction by the two lowest bits of each sample; the inverse saturates L - H and L + H.
//      The single pair whose halves differ by INT32_MAX gives low 0 and high INT32_MAX (four input pairs reach it).
// 32s_Sfs: every result scaled by 2^-sf, rounded to nearest even and saturated; sf = 0 is the unscaled form.
//      At sf = 1 the inverse rounds (L - H) / 2 and (L + H) / 2 with the forward pair rule on (H, L), and so
//      shares its guard pair.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/simd.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The last sample copied as bits (a signalling NaN keeps its payload).
template <class T>
inline void CopyBits(const T* src, T* dst) {
  std::memcpy(dst, src, sizeof(T));
}

// ---- single precision

void FwdFloat(const float* x, int len, float* lo, float* hi) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    const float x0 = x[2 * k], x1 = x[2 * k + 1];
    const float h = (x1 - x0) * 0.5f;
    hi[k] = h;
    lo[k] = x0 + h;
  }
  if (len & 1) CopyBits(x + len - 1, lo + pairs);
}

void InvFloat(const float* lo, const float* hi, float* y, int len) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    const float l = lo[k], h = hi[k];
    y[2 * k] = l - h;
    y[2 * k + 1] = l + h;
  }
  if (len & 1) CopyBits(lo + pairs, y + len - 1);
}

// ---- integers

// Corrections of the rounded average (kSum) and half-difference (kDiff), by row x0 & 3 and column x1 & 3.
constexpr int8_t kSum[4][4] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 0}, {1, 1, 0, 1}};
constexpr int8_t kDiff[4][4] = {{0, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};

struct Pair {
  int32_t low, high;
};

// Rounded (x0 + x1) / 2 and (x1 - x0) / 2 in 32-bit arithmetic.
inline Pair IntPair(int32_t x0, int32_t x1) {
  const int32_t a = x0 >> 1, b = x1 >> 1;
  const int32_t d = b - a;
  if (d == kMax) return {0, kMax};
  const int r = x0 & 3, c = x1 & 3;
  return {a + b + kSum[r][c], d + kDiff[r][c]};
}

inline int32_t SatSum(int32_t a, int32_t b) {
  return scale::Saturate<int32_t>(int64_t{a} + b);
}

void FwdInt(const int32_t* x, int len, int32_t* lo, int32_t* hi) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    const Pair p = IntPair(x[2 * k], x[2 * k + 1]);
    lo[k] = p.low;
    hi[k] = p.high;
  }
  if (len & 1) lo[pairs] = x[len - 1];
}

void InvInt(const int32_t* lo, const int32_t* hi, int32_t* y, int len) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    const int64_t l = lo[k], h = hi[k];
    y[2 * k] = scale::Saturate<int32_t>(l - h);
    y[2 * k + 1] = scale::Saturate<int32_t>(l + h);
  }
  if (len & 1) y[len - 1] = lo[pairs];
}

// Scale factors from this one on give 0 for every sum or difference of two samples.
constexpr int kAllZero = 62;

void FwdIntScaled(const int32_t* x, int len, int32_t* lo, int32_t* hi, int sf) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    const int64_t a = x[2 * k], b = x[2 * k + 1];
    lo[k] = sf >= kAllZero ? 0 : scale::Scale<int32_t>(a + b, sf + 1);
    hi[k] = sf >= kAllZero ? 0 : scale::Scale<int32_t>(b - a, sf + 1);
  }
  if (len & 1) lo[pairs] = scale::Scale<int32_t>(x[len - 1], sf);
}

void InvIntScaled(const int32_t* lo, const int32_t* hi, int32_t* y, int len, int sf) {
  const int pairs = len / 2;
  for (int k = 0; k < pairs; ++k) {
    if (sf == 1) {
      const Pair p = IntPair(hi[k], lo[k]);
      y[2 * k] = p.high;
      y[2 * k + 1] = p.low;
    } else {
      const int64_t l = lo[k], h = hi[k];
      y[2 * k] = scale::Scale<int32_t>(l - h, sf);
      y[2 * k + 1] = scale::Scale<int32_t>(l + h, sf);
    }
  }
  if (len & 1) y[len - 1] = scale::Scale<int32_t>(lo[pairs], sf);
}

template <class A, class B, class C>
inline StatusCode Check(const A* a, const B* b, const C* c, int len) {
  if (a == nullptr || b == nullptr || c == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsWTHaarFwd_32f(const float* pSrc, int len, float* pDstLow, float* pDstHigh) {
  const StatusCode st = Check(pSrc, pDstLow, pDstHigh, len);
  if (st == tulStsNoErr) FwdFloat(pSrc, len, pDstLow, pDstHigh);
  return st;
}

StatusCode tulsWTHaarInv_32f(const float* pSrcLow, const float* pSrcHigh, float* pDst, int len) {
  const StatusCode st = Check(pSrcLow, pSrcHigh, pDst, len);
  if (st == tulStsNoErr) InvFloat(pSrcLow, pSrcHigh, pDst, len);
  return st;
}

StatusCode tulsWTHaarFwd_32s(const int32_t* pSrc, int len, int32_t* pDstLow, int32_t* pDstHigh) {
  const StatusCode st = Check(pSrc, pDstLow, pDstHigh, len);
  if (st == tulStsNoErr) FwdInt(pSrc, len, pDstLow, pDstHigh);
  return st;
}

StatusCode tulsWTHaarInv_32s(const int32_t* pSrcLow, const int32_t* pSrcHigh, int32_t* pDst, int len) {
  const StatusCode st = Check(pSrcLow, pSrcHigh, pDst, len);
  if (st == tulStsNoErr) InvInt(pSrcLow, pSrcHigh, pDst, len);
  return st;
}

StatusCode tulsWTHaarFwd_32s_Sfs(const int32_t* pSrc, int len, int32_t* pDstLow, int32_t* pDstHigh,
                                 int scaleFactor) {
  if (scaleFactor == 0) return tulsWTHaarFwd_32s(pSrc, len, pDstLow, pDstHigh);
  const StatusCode st = Check(pSrc, pDstLow, pDstHigh, len);
  if (st == tulStsNoErr) FwdIntScaled(pSrc, len, pDstLow, pDstHigh, scaleFactor);
  return st;
}

StatusCode tulsWTHaarInv_32s_Sfs(const int32_t* pSrcLow, const int32_t* pSrcHigh, int32_t* pDst, int len,
                                 int scaleFactor) {
  if (scaleFactor == 0) return tulsWTHaarInv_32s(pSrcLow, pSrcHigh, pDst, len);
  const StatusCode st = Check(pSrcLow, pSrcHigh, pDst, len);
  if (st == tulStsNoErr) InvIntScaled(pSrcLow, pSrcHigh, pDst, len, scaleFactor);
  return st;
}

}  // namespace quillon::QUILLON_LEVEL_NS
