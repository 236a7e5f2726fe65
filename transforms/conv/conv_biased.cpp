// A run of consecutive values of the linear convolution of a short real vector (the taps) with a signal buffer of
// len2 samples, bias of which lie in front of the signal pointer: dst[n] = sum of a[k] x[n - k] over the taps k
// whose sample x[n - k] lies in the buffer (x[-bias] .. x[len2 - 1 - bias]). Only buffer samples are read; an
// output without terms is zero, and each output takes only its own products. bias may be any value: the indices
// are formed in 64 bits, so a bias far beyond the buffer gives zeros.
//
// Paths, in this order: seven fixed shapes; the triangular shape (len1 = len2 = dstLen, bias 0), through the
// level's triangular kernel when L is a multiple of 4 up to 160 (from m7 on); calls whose every term lies in the
// buffer (the in-range kernel from u8 on); every other call one running sum per output over the taps in turn. The
// order of the additions is fixed per path and level (below); l9 fuses multiply-adds only in its triangular kernel
// and in the in-range kernel's fixed tap counts.
#include "frame/level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

inline float Fused(float a, float b, float c) {
#if QUILLON_SIMD_AVX2
  return simd::Fma(a, b, c);
#else
  return std::fma(a, b, c);
#endif
}

// Outputs [0, count) with t(n) terms a[k] x[n - k], k < t(n): eight partial sums over the whole groups of eight
// taps, chained s0 .. s7, then the rest from the highest tap down.
template <class Terms>
void Inline(const float* a, const float* x, float* dst, int64_t count, Terms terms) {
  for (int64_t n = 0; n < count; ++n) {
    const int64_t t = terms(n), g = t / 8;
    float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int64_t j = 0; j < g; ++j)
      for (int i = 0; i < 8; ++i) s[i] = s[i] + a[8 * j + i] * x[n - 8 * j - i];
    float S = s[0];
    for (int i = 1; i < 8; ++i) S = S + s[i];
    for (int64_t k = t - 1; k >= 8 * g; --k) S = S + a[k] * x[n - k];
    dst[n] = S;
  }
}

// The product of tap a with x[i], zero-filled before x[0] (the lanes of the triangular kernels' windows that lie
// before the signal): there the product is a zero with the tap's sign, as a finite tap times +0 gives, so that a
// non-finite tap reaches only the outputs that hold it. ZFma is the fused form.
inline float Zero(float a) { return std::signbit(a) ? -0.0f : 0.0f; }
inline float ZMul(float a, const float* x, int64_t i) { return i < 0 ? Zero(a) : a * x[i]; }
inline float ZFma(float a, const float* x, int64_t i, float c) { return i < 0 ? c + Zero(a) : Fused(a, x[i], c); }

// Triangular kernel of m7-y8: blocks of four outputs p .. p + 3; newest taps against the zero-padded head, then the
// middle taps from the highest down in fours, then taps 3 .. 0.
void TriangleSse(const float* a, const float* x, float* dst, int64_t L) {
  for (int64_t p = 0; p < L; p += 4)
    for (int l = 0; l < 4; ++l) {
      float acc = (ZMul(a[p + 3], x, l - 3) + ZMul(a[p + 2], x, l - 2)) + (ZMul(a[p + 1], x, l - 1) + x[l] * a[p]);
      for (int64_t r = 0; r + 8 <= p; r += 4)
        acc = (acc + (x[r + 1 + l] * a[p - 1 - r] + x[r + 2 + l] * a[p - 2 - r])) +
              (x[r + 3 + l] * a[p - 3 - r] + x[r + 4 + l] * a[p - 4 - r]);
      if (p >= 4)
        acc = (acc + (x[p - 3 + l] * a[3] + x[p - 2 + l] * a[2])) + (x[p - 1 + l] * a[1] + x[p + l] * a[0]);
      dst[p + l] = acc;
    }
}

// Triangular kernel of e9 and l9: a four-output head when L mod 8 = 4, then blocks of eight outputs: the diagonal
// group, the middle tap blocks nearest the diagonal first, the first tap block, then taps 0 .. 3 after a head.
void TriangleAvx(const float* a, const float* x, float* dst, int64_t L) {
  constexpr bool kFma = kLevel == kL9;
  const int64_t s = L % 8 == 4 ? 4 : 0;
  if (s == 4) {
    for (int l = 0; l < 4; ++l) {
      float u[4];
      for (int k = 0; k < 4; ++k) u[k] = ZMul(a[k], x, l - k);
      dst[l] = kFma ? ZFma(a[3], x, l - 3, u[2]) + ZFma(a[1], x, l - 1, u[0]) : (u[3] + u[2]) + (u[1] + u[0]);
    }
    if (L == 4) return;
  }
  for (int64_t j = 0; j < (L - s) / 8; ++j)
    for (int l = 0; l < 8; ++l) {
      const int64_t o = s + 8 * j + l, t0 = s + 8 * j;
      // Diagonal: tap t0 + k against x[l - k] (zero below x[0]).
      float p[8];
      for (int k = 0; k < 8; ++k) p[k] = ZMul(a[t0 + k], x, l - k);
      float acc;
      if (kFma)
        acc = (ZFma(a[t0 + 3], x, l - 3, p[1]) + ZFma(a[t0 + 2], x, l - 2, p[0])) +
              (ZFma(a[t0 + 7], x, l - 7, p[5]) + ZFma(a[t0 + 6], x, l - 6, p[4]));
      else
        acc = ((p[7] + p[6]) + (p[5] + p[4])) + ((p[3] + p[2]) + (p[1] + p[0]));
      // A tap block: taps c - m against x[o - c + m], m = 0 .. 7.
      auto group = [&](int64_t c) {
        auto xs = [&](int m) { return x[o - c + m]; };
        float q[8];
        for (int m = 0; m < 8; ++m) q[m] = a[c - m] * xs(m);
        if (kFma)
          acc = (((acc + q[6]) + q[4]) + Fused(a[c - 5], xs(5), q[7])) +
                (Fused(a[c], xs(0), q[2]) + Fused(a[c - 1], xs(1), q[3]));
        else
          acc = (acc + ((q[0] + q[1]) + (q[2] + q[3]))) + ((q[4] + q[5]) + (q[6] + q[7]));
      };
      for (int64_t g = 0; g + 2 <= j; ++g) group(s + 8 * (j - g) - 1);
      if (j >= 1) group(s + 7);
      if (s == 4) {
        float u[4];
        for (int m = 0; m < 4; ++m) u[m] = a[3 - m] * x[o - 3 + m];
        if (kFma)
          acc = Fused(a[3], x[o - 3], Fused(a[2], x[o - 2], Fused(a[1], x[o - 1], u[3]))) + acc;
        else
          acc = acc + ((u[0] + u[1]) + (u[3] + u[2]));
      }
      dst[o] = acc;
    }
}

// In-range kernel of u8-y8: dst[n] = sum over k < lenA of a[k] x[n - k], every sample in the buffer.
void ValidSse(const float* a, int64_t lenA, const float* x, float* dst, int64_t count) {
  auto t = [&](int64_t n, int64_t k) { return x[n - k] * a[k]; };
  if ((lenA == 5 || lenA == 7 || lenA == 11 || lenA == 17) && count % 4 == 0) {
    for (int64_t n = 0; n < count; ++n) {
      auto T = [&](int64_t k) { return t(n, k); };
      float v;
      if (lenA == 5) v = (T(4) + (T(0) + T(1))) + (T(2) + T(3));
      else if (lenA == 7) v = (T(6) + (T(0) + T(1))) + ((T(4) + T(5)) + (T(2) + T(3)));
      else if (lenA == 11)
        v = ((T(10) + (T(0) + T(1))) + ((T(2) + T(3)) + (T(4) + T(5)))) + ((T(6) + T(7)) + (T(8) + T(9)));
      else
        v = (((T(16) + (T(0) + T(1))) + (T(14) + T(15))) + ((T(10) + T(11)) + (T(12) + T(13)))) +
            (((T(6) + T(7)) + (T(8) + T(9))) + ((T(2) + T(3)) + (T(4) + T(5))));
      dst[n] = v;
    }
    return;
  }
  const int64_t m = lenA % 4 == 0 && count % 4 == 0 ? count - 1 : count, B = m - m % 4, r = lenA % 4;
  for (int64_t n = 0; n < B; ++n) {
    float S[4] = {0, 0, 0, 0};
    for (int64_t i = 0; i < lenA - r; i += 4)
      for (int j = 0; j < 4; ++j) S[j] = S[j] + t(n, lenA - 1 - i - j);
    for (int64_t k = r - 1; k >= 0; --k) S[0] = S[0] + t(n, k);
    dst[n] = (S[3] + S[2]) + (S[1] + S[0]);
  }
  for (int64_t n = B; n < count; ++n) {
    float v = 0;
    for (int64_t k = lenA - 1; k >= 0; --k) v = v + t(n, k);
    dst[n] = v;
  }
}

// In-range kernel of e9 and l9 (w = x - (lenA - 1), tap lenA - 1 - t against w[n + t]).
void ValidAvx(const float* a, int64_t lenA, const float* x, float* dst, int64_t count) {
  const float* w = x - (lenA - 1);
  auto ta = [&](int64_t t) { return a[lenA - 1 - t]; };
  if ((lenA == 5 || lenA == 7 || lenA == 11 || lenA == 17) && count % 4 == 0) {
    for (int64_t n = 0; n < count; ++n) {
      float v = ta(0) * w[n];
      for (int64_t t = 1; t < lenA; ++t) v = kLevel == kL9 ? Fused(ta(t), w[n + t], v) : v + ta(t) * w[n + t];
      dst[n] = v;
    }
    return;
  }
  const int64_t r = lenA % 4;
  const int64_t N = count % 4 == 0 && lenA % 4 == 0 ? count - 4 : count - count % 4;
  for (int64_t n = 0; n < N; ++n) {
    float S[4] = {0, 0, 0, 0};
    for (int64_t t = 0; t < lenA - r; t += 4)
      for (int i = 0; i < 4; ++i) S[i] = S[i] + ta(t + i) * w[n + t + i];
    float acc = (S[0] + S[1]) + (S[2] + S[3]);
    for (int64_t k = r - 1; k >= 0; --k) acc = acc + a[k] * w[n + lenA - 1 - k];
    dst[n] = acc;
  }
  for (int64_t n = std::max<int64_t>(N, 0); n < count; ++n) {
    float v = 0;
    for (int64_t t = 0; t < lenA; ++t) v = v + ta(t) * w[n + t];
    dst[n] = v;
  }
}

bool FixedShape(const float* a, int len1, const float* x, int len2, float* dst, int dstLen, int bias) {
  struct Shape { int len2, len1, dstLen, bias; };
  static constexpr Shape kShapes[] = {{45, 4, 41, 4}, {50, 11, 40, 10}, {56, 16, 40, 16}, {70, 31, 40, 30},
                                      {110, 31, 80, 30}, {40, 40, 40, 0}, {60, 60, 60, 0}};
  for (const Shape& s : kShapes) {
    if (len2 != s.len2) continue;
    if (len1 != s.len1 || dstLen != s.dstLen || bias != s.bias) return false;
    if (s.len1 == 40 || s.len1 == 60) {
      if (kLevel >= kE9 && s.len1 == 40) TriangleAvx(a, x, dst, 40);
      else Inline(a, x, dst, dstLen, [](int64_t n) { return n + 1; });
    } else if (kLevel >= kE9 && s.len1 == 11) {
      ValidAvx(a, 11, x, dst, 40);
    } else if (s.len1 == 31) {
      for (int64_t n = 0; n < dstLen; ++n) {
        float even = 0, odd = 0;
        for (int k = 0; k < 30; k += 2) {
          even = even + a[k] * x[n - k];
          odd = odd + a[k + 1] * x[n - k - 1];
        }
        dst[n] = (even + odd) + a[30] * x[n - 30];
      }
    } else {
      for (int64_t n = 0; n < dstLen; ++n) {
        float v = 0;
        for (int k = 0; k < len1; ++k) v = v + a[k] * x[n - k];
        dst[n] = v;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

StatusCode tulsConvBiased_32f(const float* pSrc1, int len1, const float* pSrc2, int len2, float* pDst, int dstLen,
                              int bias) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (FixedShape(pSrc1, len1, pSrc2, len2, pDst, dstLen, bias)) return tulStsNoErr;
  if (len1 < 1 || len2 < 1 || dstLen < 1) return tulStsSizeErr;
  if (len1 == len2 && len2 == dstLen && bias == 0) {
    const int64_t L = len1;
    if (kLevel >= kM7 && L % 4 == 0 && L <= 160) {
      if (kLevel >= kE9) TriangleAvx(pSrc1, pSrc2, pDst, L);
      else TriangleSse(pSrc1, pSrc2, pDst, L);
    } else {
      Inline(pSrc1, pSrc2, pDst, L, [](int64_t n) { return n + 1; });
    }
    return tulStsNoErr;
  }
  if (int64_t{len2} >= int64_t{dstLen} + bias && int64_t{bias} >= int64_t{len1} - 1) {
    if (kLevel >= kE9) ValidAvx(pSrc1, len1, pSrc2, pDst, dstLen);
    else if (kLevel >= kU8) ValidSse(pSrc1, len1, pSrc2, pDst, dstLen);
    else Inline(pSrc1, pSrc2, pDst, dstLen, [&](int64_t) { return int64_t{len1}; });
    return tulStsNoErr;
  }
  // One running sum per output over its taps in turn, only those whose sample lies in the buffer.
  const int64_t b = bias;
  for (int64_t n = 0; n < dstLen; ++n) {
    const int64_t kLo = std::max<int64_t>(0, n + b - len2 + 1), kHi = std::min<int64_t>(len1, n + b + 1);
    float v = 0;
    for (int64_t k = kLo; k < kHi; ++k) v = v + pSrc1[k] * pSrc2[n - k];
    pDst[n] = v;
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
