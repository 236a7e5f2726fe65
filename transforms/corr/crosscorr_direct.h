// Direct cross-correlation in the order each level fixes. Include after frame/level.h in the level source.
//
// The lags with overlap split into at most three regions, each served by one kernel (x: the source whose window
// slides with the lag, y: the fixed one, m: the terms of the region's longest sum, n: its lags):
//   TriBwd   lags where src1's overlap shrinks as the lag falls; written downward from the region's highest lag;
//   FullBwd  lags below 0 that overlap all of src2 (src1 longer);
//   FullFwd  lags from 0 that overlap all of src1 (src2 longer);
//   TriFwd   the lags where the overlap shrinks as the lag rises.
// Fwd kernels sum y[k] x[k + i], Bwd kernels x[k - i] y[k] (Full) or x[k + i] y[k] (Tri); the complex ones conjugate
// y (Fwd) or x (Bwd). A lag takes the products of its own terms only.
//
// Orders. mx sums each lag in ascending terms. Real data at m7-y8: the destination is the accumulator and the terms
// arrive in groups of four in the forms A-G below; the result depends on the destination address modulo 16 (the
// lags summed on their own before the aligned part). Real data at e9/l9: the Full kernels sum blocks of 16 or 8 lags
// in registers, four terms per step, the Tri kernels in four lane sums chosen by the x index modulo 4; l9 fuses the
// multiply-add only where noted. Complex data: one order at m7-l9, y consumed two elements per pass.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <cstdint>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::xcorr {

inline bool At(const void* p, uintptr_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// ---------------------------------------------------------------------------------------------------------------
// Real data, m7-y8. p0..p3 are the rounded products of one group of four terms in increasing k.
namespace sse {

inline float StepA(float d, float p0, float p1, float p2, float p3) { return ((p0 + p1) + (p2 + p3)) + d; }
inline float StepB(float d, float p0, float p1, float p2, float p3) { return ((p1 + p2) + (p0 + d)) + p3; }
inline float StepC(float d, float p0, float p1, float p2, float p3) { return (((p0 + p1) + p2) + p3) + d; }
inline float StepD(float d, float p0, float p1, float p2, float p3) { return ((p1 + p2) + p3) + (p0 + d); }

// One lag summed on its own: four partial sums by k mod 4 (the last term to c0 when t mod 4 = 3).
template <class P>
inline float StepG(P p, int64_t t) {
  float c[4] = {0, 0, 0, 0};
  for (int64_t k = 0; k < t; ++k) {
    const int l = (t % 4 == 3 && k == t - 1) ? 0 : static_cast<int>(k % 4);
    c[l] += p(k);
  }
  return (c[0] + c[2]) + (c[1] + c[3]);
}

// Full kernels. kBwd: lag i pairs x[k - i] with y[k]; dst[0, n).
template <bool kBwd>
void Full(const float* x, const float* y, int64_t m, float* dst, int64_t n) {
  auto prod = [&](int64_t i, int64_t k) { return kBwd ? x[k - i] * y[k] : y[k] * x[k + i]; };
  // Lags summed on their own until the region's aligned end (Fwd: its start; Bwd: just past it) is 16-byte aligned.
  int64_t lo = 0, hi = n;  // lags left: [lo, hi)
  if (!kBwd) {
    while (lo < hi && !At(dst + lo, 16)) {
      dst[lo] = StepG([&](int64_t k) { return prod(lo, k); }, m);
      ++lo;
    }
  } else {
    while (lo < hi && !At(dst + hi, 16)) {
      --hi;
      dst[hi] = StepG([&](int64_t k) { return prod(hi, k); }, m);
    }
  }
  const int64_t e = hi - lo, q = e / 4 * 4, t = e % 4;
  // [qLo, qHi): quad lags; pair at pr (two lags) when t >= 2; single at sg when t is odd.
  int64_t qLo, pr = -1, sg = -1;
  if (!kBwd) {
    qLo = lo;
    if (t >= 2) pr = lo + q;
    if (t % 2) sg = hi - 1;
  } else {
    int64_t a = lo;
    if (t % 2) sg = a++;
    if (t >= 2) { pr = a; a += 2; }
    qLo = a;
  }
  const int64_t qHi = qLo + q;
  for (int64_t i = lo; i < hi; ++i) dst[i] = 0.0f;
  const int64_t groups = m / 4;
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t k = 4 * g;
    for (int64_t i = qLo; i < qHi; ++i)
      dst[i] = StepB(dst[i], prod(i, k), prod(i, k + 1), prod(i, k + 2), prod(i, k + 3));
    if (pr >= 0)
      for (int64_t i = pr; i < pr + 2; ++i)
        dst[i] = StepC(dst[i], prod(i, k), prod(i, k + 1), prod(i, k + 2), prod(i, k + 3));
    if (sg >= 0) dst[sg] = StepD(dst[sg], prod(sg, k), prod(sg, k + 1), prod(sg, k + 2), prod(sg, k + 3));
  }
  const int64_t r = m % 4, k = 4 * groups;
  if (r == 0) return;
  for (int64_t i = lo; i < hi; ++i) {
    const float p0 = prod(i, k), p1 = r > 1 ? prod(i, k + 1) : 0.0f, p2 = r > 2 ? prod(i, k + 2) : 0.0f;
    float& d = dst[i];
    const bool quad = i >= qLo && i < qHi, pair = pr >= 0 && i >= pr && i < pr + 2;
    if (r == 1) d = p0 + d;
    else if (r == 2) d = (kBwd && pair) ? (p0 + p1) + d : (p0 + d) + p1;
    else if (quad) d = ((p0 + p2) + d) + p1;
    else if (kBwd && pair) d = ((p0 + p1) + p2) + d;
    else d = ((p0 + d) + p1) + p2;
  }
}

// Tri kernels: lag i has the terms k < m - i, product x[i + k] y[k]; lag i lives at dst[i] (Fwd) or dst[-i] (Bwd,
// dst the region's last element).
template <bool kBwd>
void Tri(const float* x, const float* y, int64_t m, float* dst, int64_t n) {
  auto D = [&](int64_t i) -> float& { return kBwd ? dst[-i] : dst[i]; };
  auto end = [&]() { return kBwd ? static_cast<const void*>(dst + 1) : static_cast<const void*>(dst); };
  for (int64_t i = 0; i < n; ++i) D(i) = 0.0f;
  while (m >= 7 && n >= 6 && !At(end(), 16)) {
    D(0) = StepG([&](int64_t k) { return x[k] * y[k]; }, m);
    ++x, --m, --n;
    dst += kBwd ? -1 : 1;
  }
  auto prod = [&](int64_t i, int64_t k) { return x[i + k] * y[k]; };
  if (m < 7 || n < 6) {
    for (int64_t i = 0; i < n; ++i) {
      float d = 0.0f;
      for (int64_t k = 0; k + i < m; ++k) d += prod(i, k);
      D(i) = d;
    }
    return;
  }
  const int64_t T = 3 + (m - 3) % 4, c = m - T, rows = c / 4;
  const bool xWord = At(x, 4);
  int64_t R = 0, h = 0;
  if (m > n) {
    R = m - n >= 4 ? n / 4 * 4 : c;
    h = (c - R) / 4;
  }
  for (int64_t g = 0; g < rows; ++g) {
    const int64_t k = 4 * g;
    enum { kFull, kTransition, kCorner } kind;
    int64_t q;
    if (m == n) {
      q = c - k;
      kind = kCorner;
    } else {
      q = g <= h ? R : c - k;
      kind = g + 2 <= h ? kFull : g <= h + 1 ? kTransition : kCorner;
    }
    const bool a = q >= 8 && xWord;
    for (int64_t i = 0; i < q; ++i) {
      const float p0 = prod(i, k), p1 = prod(i, k + 1), p2 = prod(i, k + 2), p3 = prod(i, k + 3);
      D(i) = a ? StepA(D(i), p0, p1, p2, p3) : StepB(D(i), p0, p1, p2, p3);
    }
    if (kind == kFull) {
      const int64_t e = n - R;
      if (e >= 2)
        for (int64_t i = R; i < R + 2; ++i)
          D(i) = StepC(D(i), prod(i, k), prod(i, k + 1), prod(i, k + 2), prod(i, k + 3));
      if (e % 2) D(n - 1) = StepD(D(n - 1), prod(n - 1, k), prod(n - 1, k + 1), prod(n - 1, k + 2), prod(n - 1, k + 3));
    } else if (kind == kTransition) {
      for (int64_t i = q; i < n && i + k <= m - 1; ++i)
        for (int64_t j = k; j < k + 4 && i + j <= m - 1; ++j) D(i) = D(i) + prod(i, j);
    } else {
      for (int64_t l = 0; l < T; ++l) {
        const int64_t i = q + l, s = std::min<int64_t>(4, T - l);
        if (T >= 5 && l < 2) {
          D(i) = StepC(D(i), prod(i, k), prod(i, k + 1), prod(i, k + 2), prod(i, k + 3));
        } else {
          float u = prod(i, k);
          for (int64_t j = 1; j < s; ++j) u += prod(i, k + j);
          D(i) = u + D(i);
        }
      }
    }
  }
  // The last row: lag l has the T - l terms k = c .. m - 1 - l.
  for (int64_t l = 0; l < T; ++l) {
    float t[6] = {0, 0, 0, 0, 0, 0};
    for (int64_t j = 0; j < T - l; ++j) t[j] = prod(l, c + j);
    float& d = D(l);
    auto stepE = [&]() {
      float u = t[0];
      for (int64_t j = 1; j < T - l; ++j) u += t[j];
      d = u + d;
    };
    if (kBwd) {
      if (T == 6 && l < 4) {
        const float w = l == 3 ? (t[1] + t[2]) + t[0] : ((t[1] + t[2]) + t[0]) + t[3];
        d = l == 0 ? ((t[4] + t[5]) + w) + d : l == 1 ? (t[4] + w) + d : w + d;
      } else {
        stepE();
      }
      continue;
    }
    if (T == 3) {
      for (int64_t j = 0; j < T - l; ++j) d = d + t[j];
    } else if (T == 4) {
      if (l == 0) d = (((t[0] + t[1]) + t[2]) + d) + t[3];
      else stepE();
    } else if (T == 5) {
      if (l == 0) d = (((((t[0] + t[1]) + t[2]) + d) + t[3]) + t[4]);
      else if (l == 1) d = ((((t[0] + t[1]) + t[2]) + d) + t[3]);
      else stepE();
    } else {
      if (l < 4) {
        const float v = l == 3 ? (t[1] + t[2]) + (t[0] + d) : ((t[1] + t[2]) + (t[0] + d)) + t[3];
        d = l == 0 ? (t[4] + t[5]) + v : l == 1 ? t[4] + v : v;
      } else if (l == 4) {
        d = (d + t[1]) + t[0];
      } else {
        d = d + t[0];
      }
    }
  }
}

}  // namespace sse

// ---------------------------------------------------------------------------------------------------------------
// Real data, e9 and l9.
namespace avx {

inline constexpr bool kFuse = kLevel == kL9;

inline float FusedMulAdd(float a, float b, float c) {
#if QUILLON_SIMD_AVX2
  return simd::Fma(a, b, c);
#else
  return std::fma(a, b, c);
#endif
}

// All lanes x[0]. The frame's element-by-element Splat becomes four inserts and a lane copy in these loops; a
// broadcast from memory is one load.
inline VF8 Broadcast(const float* p) {
#if QUILLON_SIMD_AVX
  return _mm256_broadcast_ss(p);
#else
  return simd::Splat<VF8>(*p);
#endif
}

// p[0 .. 3] in both halves: one load (the compiler's own form of it is a 16-byte load and a lane-crossing shuffle,
// which Intel cores issue on a single port).
inline VF8 BothHalves(const float* p) {
#if QUILLON_SIMD_AVX
  return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p));
#else
  const VF4 v = simd::LoadV<VF4>(p);
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
#endif
}

// The pointer as a value the compiler cannot relate to earlier ones. The Full blocks load x at k + 8v + c, which
// group k + 8 loads again as k + 8(v + 1) + c; left to itself the compiler carries those loads across groups in
// stack slots (more than the sixteen registers hold), and the copies cost more than the loads they save.
inline const float* Opaque(const float* p) {
  asm("" : "+r"(p));
  return p;
}

// Full kernels: lag i pairs x[k + i] (Fwd) or x[k - i] (Bwd) with y[k]; dst[0, n).
template <bool kBwd>
void Full(const float* x, const float* y, int64_t m, float* dst, int64_t n) {
  const int64_t sx = kBwd ? -1 : 1;
  auto sequential = [&](int64_t i) {
    float a = 0.0f;
    for (int64_t k = 0; k < m; ++k) a += x[k + sx * i] * y[k];
    dst[i] = a;
  };
  int64_t p = 0;
  if (At(dst, 4) && !At(dst, 16))
    p = std::min<int64_t>((16 - reinterpret_cast<uintptr_t>(dst) % 16) / 4, n - 1);
  for (int64_t i = 0; i < p; ++i) sequential(i);
  int64_t i0 = p, e = n - 1 - p;
  // A block of B lags in B / 8 vectors. Fwd: lane l of vector v is lag i0 + 8v + l. Bwd: the lanes run down the
  // lags (lane l of vector v is lag i0 + B - 1 - 8v - l), so that every load is ascending in x.
  auto block = [&]<int B>(std::integral_constant<int, B>) {
    constexpr int NV = B / 8;
    const float* xq = kBwd ? x - i0 - (B - 1) : x + i0;
    VF8 a[NV];
    for (VF8& v : a) v = VF8{};
    const int64_t groups = m / 4;
    for (int64_t g = 0; g < groups; ++g) {
      const int64_t k = 4 * g;
      const VF8 y0 = Broadcast(y + k), y1 = Broadcast(y + k + 1), y2 = Broadcast(y + k + 2), y3 = Broadcast(y + k + 3);
      const float* xk = Opaque(xq + k);
      for (int v = 0; v < NV; ++v) {
        const float* px = xk + 8 * v;
        const VF8 x0 = simd::LoadV<VF8>(px), x1 = simd::LoadV<VF8>(px + 1), x2 = simd::LoadV<VF8>(px + 2),
                x3 = simd::LoadV<VF8>(px + 3);
        if constexpr (kFuse) {
#if QUILLON_SIMD_AVX2
          VF8 u = simd::Fma(x1, y1, x3 * y3);
          u = simd::Fma(x2, y2, u);
          u = simd::Fma(x0, y0, u);
          a[v] = u + a[v];
#endif
        } else {
          a[v] = (a[v] + (x0 * y0 + x2 * y2)) + (x1 * y1 + x3 * y3);
        }
      }
    }
    for (int64_t k = 4 * groups; k < m; ++k) {
      const VF8 yk = Broadcast(y + k);
      for (int v = 0; v < NV; ++v) a[v] = a[v] + simd::LoadV<VF8>(xq + k + 8 * v) * yk;
    }
    for (int v = 0; v < NV; ++v)
      for (int l = 0; l < 8; ++l) {
        if (kBwd) dst[i0 + B - 1 - 8 * v - l] = a[v][l];
        else dst[i0 + 8 * v + l] = a[v][l];
      }
    i0 += B;
    e -= B;
  };
  // Two 16-lag blocks at once where they follow each other (each lag's sum is the same in either form).
  while (e >= 32) block(std::integral_constant<int, 32>{});
  while (e >= 16) block(std::integral_constant<int, 16>{});
  while (e >= 8) block(std::integral_constant<int, 8>{});
  for (int64_t i = i0; i < n; ++i) sequential(i);
}

// Tri kernels: lag i is the sum of x[i + k] y[k] over k < m - i, in four lane sums by the x index modulo 4. In the
// 8-lag blocks of l9, the first four lags fuse the terms from x[b + 4 floor((m - b) / 4)] on. Lag i is stored at
// dst[i] (Fwd) or dst[-i] (Bwd).
template <bool kBwd>
void Tri(const float* x, const float* y, int64_t m, float* dst, int64_t n) {
  auto store = [&](int64_t i, float v) {
    if (kBwd) dst[-i] = v;
    else dst[i] = v;
  };
  auto finish = [](const float* s) { return (s[0] + s[1]) + (s[2] + s[3]); };
  int64_t b = 0;
  if (kFuse && !kBwd && (m == 20 || m == 40) && n >= 8) {
    // The first eight lags of l9 TriFwd: lane r of lag j takes H_t = x[4t + r] (j < 4) or x[4t + 4 + r] (j >= 4).
    for (int64_t j = 0; j < 8; ++j) {
      float s[4];
      for (int r = 0; r < 4; ++r) {
        auto idx = [&](int t) { return (j < 4 ? 4 * t : 4 * t + 4) + r; };
        auto has = [&](int t) { return idx(t) >= j && idx(t) < m; };
        auto p = [&](int t) { return x[idx(t)] * y[idx(t) - j]; };
        auto fm = [&](int t, float acc) { return FusedMulAdd(x[idx(t)], y[idx(t) - j], acc); };
        if (m == 20) {
          float v = p(1);
          for (int t : {0, 2, 3, 4})
            if (has(t)) v = fm(t, v);
          s[r] = v;
        } else {
          auto F = [&](int a2, int b2) {
            if (!has(a2)) return p(b2);
            if (!has(b2)) return p(a2);
            return fm(a2, p(b2));
          };
          s[r] = ((F(6, 8) + F(7, 9)) + (F(2, 4) + F(3, 5))) + F(0, 1);
        }
      }
      store(j, finish(s));
    }
    b = 8;
  }
  // Lags b .. b + L - 1 together: the x index j ascending, four at a time from a multiple of 4 once every lag of the
  // group has begun, so that lane r of a 4-lane accumulator is the lane sum r of its lag.
  auto group = [&]<int L>(std::integral_constant<int, L>, int64_t fuseFrom) {
    float s[4][L] = {};
    const int64_t j0 = (b + L - 1 + 3) / 4 * 4;
    int64_t j = b;
    for (; j < j0 && j < m; ++j)
      for (int l = 0; l < L && b + l <= j; ++l) s[j % 4][l] = s[j % 4][l] + x[j] * y[j - b - l];
    VF4 acc[L];
    for (int l = 0; l < L; ++l) acc[l] = VF4{s[0][l], s[1][l], s[2][l], s[3][l]};
    for (; j + 4 <= fuseFrom; j += 4) {
      const VF4 xv = simd::LoadV<VF4>(x + j);
      for (int l = 0; l < L; ++l) acc[l] = acc[l] + xv * simd::LoadV<VF4>(y + j - b - l);
    }
    for (int l = 0; l < L; ++l)
      for (int r = 0; r < 4; ++r) s[r][l] = acc[l][r];
    for (; j < m; ++j)
      for (int l = 0; l < L; ++l) {
        if (j >= fuseFrom && l < 4) s[j % 4][l] = FusedMulAdd(x[j], y[j - b - l], s[j % 4][l]);
        else s[j % 4][l] = s[j % 4][l] + x[j] * y[j - b - l];
      }
    for (int l = 0; l < L; ++l) {
      const float v[4] = {s[0][l], s[1][l], s[2][l], s[3][l]};
      store(b + l, finish(v));
    }
    b += L;
  };
  // The 8-lag block from b (b a multiple of 4) in four 8-lane vectors, one for each offset o: the low half holds the
  // lane sums of lag b + o, the high half those of lag b + 4 + o. Lag b + 4 + o meets x[j + 4 + r] with the same
  // y[j + r - b - o] as lag b + o meets x[j + r], so one load of eight x and four loads of four y serve 32 products
  // (eight lags of 4-lane vectors took nine loads, eight multiplies and eight adds for them). K = 2 runs the blocks
  // from b and b + 8 side by side: they share the x loads from x[b + 12] on, and eight independent sums keep the
  // adds from waiting on each other (four leave each step waiting on the one before). Each lane's terms still arrive
  // in increasing k: a block's low half from x[its b + 4], its high half from x[its b + 8], the ends one by one.
  auto blocks = [&]<int K>(std::integral_constant<int, K>) {
    float s[K][4][8] = {};
    int64_t fuseFrom[K];
    for (int q = 0; q < K; ++q) fuseFrom[q] = kFuse ? b + 8 * q + 4 * ((m - b - 8 * q) / 4) : m;
    auto terms = [&](int q, int l, int64_t from, int64_t to) {
      const int64_t bq = b + 8 * q;
      for (int64_t j = from; j < to; ++j) {
        if (j >= fuseFrom[q] && l < 4) s[q][j % 4][l] = FusedMulAdd(x[j], y[j - bq - l], s[q][j % 4][l]);
        else s[q][j % 4][l] = s[q][j % 4][l] + x[j] * y[j - bq - l];
      }
    };
    for (int q = 0; q < K; ++q)
      for (int l = 0; l < 8; ++l) terms(q, l, b + 8 * q + l, std::min(m, b + 8 * q + (l < 4 ? 4 : 8)));
    // j: the first block's next low-half x index. While j + 8 <= m, x[j .. j + 3] lies below fuseFrom (a multiple
    // of 4 above m - 4).
    int64_t j = b + 4;
    {
      VF8 acc[K][4];
      for (int q = 0; q < K; ++q)
        for (int o = 0; o < 4; ++o)
          acc[q][o] = VF8{s[q][0][o],     s[q][1][o],     s[q][2][o],     s[q][3][o],
                          s[q][0][o + 4], s[q][1][o + 4], s[q][2][o + 4], s[q][3][o + 4]};
      // locals: the broadcast builtin would otherwise have the captured pointers reloaded at every step
      const float* const xs = x;
      const float* const yb = y - b;
      const int64_t end = m;
      for (; j < b + 4 + 8 * (K - 1) && j + 8 <= end; j += 4) {
        const VF8 xv = simd::LoadV<VF8>(xs + j);
        for (int o = 0; o < 4; ++o) acc[0][o] = acc[0][o] + xv * BothHalves(yb + j - o);
      }
      for (; j + 8 <= end; j += 4) {
        const VF8 xv = simd::LoadV<VF8>(xs + j);
        for (int q = 0; q < K; ++q)
          for (int o = 0; o < 4; ++o) acc[q][o] = acc[q][o] + xv * BothHalves(yb - 8 * q + j - o);
      }
      for (int q = 0; q < K; ++q)
        for (int o = 0; o < 4; ++o)
          for (int r = 0; r < 4; ++r) s[q][r][o] = acc[q][o][r], s[q][r][o + 4] = acc[q][o][r + 4];
    }
    for (int q = 0; q < K; ++q) {
      const int64_t lo = std::max(j, b + 8 * q + 4);
      for (int l = 0; l < 8; ++l) terms(q, l, l < 4 ? lo : lo + 4, m);
      for (int l = 0; l < 8; ++l) {
        const float v[4] = {s[q][0][l], s[q][1][l], s[q][2][l], s[q][3][l]};
        store(b + 8 * q + l, finish(v));
      }
    }
    b += 8 * K;
  };
  // 8-lag blocks from lag 0, two at a time while two remain (l9 fuses the terms from x[b + 4 floor((m - b) / 4)] on
  // in the first four lags of each), then four lags, then one at a time.
  while (b + 16 <= n) blocks(std::integral_constant<int, 2>{});
  while (b + 8 <= n) blocks(std::integral_constant<int, 1>{});
  while (b + 4 <= n) group(std::integral_constant<int, 4>{}, m);
  while (b < n) group(std::integral_constant<int, 1>{}, m);
}

}  // namespace avx

// ---------------------------------------------------------------------------------------------------------------
// Complex data, m7-l9. For one term with a the x element and b the y element, each part is u + v.
namespace cx {

struct UV {
  float ur, vr, ui, vi;
};
// kBwd: conj(x) y; else conj(y) x.
template <bool kBwd>
inline UV Terms(Complex32f a, Complex32f b) {
  const float rr = simd::Rounded(a.re * b.re), ii = simd::Rounded(a.im * b.im);
  const float ir = simd::Rounded(a.im * b.re), ri = simd::Rounded(a.re * b.im);
  if (kBwd) return UV{rr, ii, -ir, ri};
  return UV{rr, ii, ir, -ri};
}
inline float PA(float d, float u0, float v0, float u1, float v1) { return (d + (u0 + v0)) + (u1 + v1); }
inline float PB(float d, float u0, float v0, float u1, float v1) { return d + (((u0 + u1) + v0) + v1); }
inline float PC(float d, float u0, float v0, float u1, float v1) { return ((u1 + v0) + v1) + (u0 + d); }
inline float PD(float d, float u0, float v0) { return (d + u0) + v0; }

enum Step { kA, kB, kC };
template <bool kBwd>
inline void Two(Complex32f& d, Step s, Complex32f a0, Complex32f b0, Complex32f a1, Complex32f b1) {
  const UV t0 = Terms<kBwd>(a0, b0), t1 = Terms<kBwd>(a1, b1);
  auto f = s == kA ? PA : s == kB ? PB : PC;
  d.re = f(d.re, t0.ur, t0.vr, t1.ur, t1.vr);
  d.im = f(d.im, t0.ui, t0.vi, t1.ui, t1.vi);
}
template <bool kBwd>
inline void One(Complex32f& d, Complex32f a, Complex32f b) {
  const UV t = Terms<kBwd>(a, b);
  d.re = PD(d.re, t.ur, t.vr);
  d.im = PD(d.im, t.ui, t.vi);
}
// d + P, P = u + v for each part.
template <bool kBwd>
inline void AddP(Complex32f& d, Complex32f a, Complex32f b) {
  const UV t = Terms<kBwd>(a, b);
  d.re = d.re + (t.ur + t.vr);
  d.im = d.im + (t.ui + t.vi);
}

template <bool kBwd>
void Full(const Complex32f* x, const Complex32f* y, int64_t m, Complex32f* dst, int64_t n) {
  const int64_t sx = kBwd ? -1 : 1;
  for (int64_t i = 0; i < n; ++i) dst[i] = Complex32f{0, 0};
  const bool paired = kBwd ? At(x - (n - 1), 16) && At(dst + n, 16) : At(x, 16) && At(dst, 16);
  // Paired lags (step C): Fwd from lag 0 up, Bwd from the top down (the odd lag left is n - 1 or 0).
  const int64_t pLo = kBwd ? n % 2 : 0, pHi = kBwd ? n : n / 2 * 2;
  for (int64_t k = 0; k + 1 <= m - 1; k += 2)
    for (int64_t i = 0; i < n; ++i) {
      const Step s = paired && i >= pLo && i < pHi ? kC : kB;
      Two<kBwd>(dst[i], s, x[k + sx * i], y[k], x[k + 1 + sx * i], y[k + 1]);
    }
  if (m % 2)
    for (int64_t i = 0; i < n; ++i) One<kBwd>(dst[i], x[m - 1 + sx * i], y[m - 1]);
}

template <bool kBwd>
void Tri(const Complex32f* x, const Complex32f* y, int64_t m, Complex32f* dst, int64_t n) {
  auto D = [&](int64_t i) -> Complex32f& { return kBwd ? dst[-i] : dst[i]; };
  auto end = [&]() { return kBwd ? static_cast<const void*>(dst + 1) : static_cast<const void*>(dst); };
  for (int64_t i = 0; i < n; ++i) D(i) = Complex32f{0, 0};
  if (m < 4 || n < 4) {
    for (int64_t i = 0; i < n; ++i) {
      Complex32f d{0, 0};
      for (int64_t k = 0; k + i < m; ++k) One<kBwd>(d, x[k + i], y[k]);
      D(i) = d;
    }
    return;
  }
  if (reinterpret_cast<uintptr_t>(end()) & 8) {
    Complex32f d{0, 0};
    for (int64_t k = 0; k < m; ++k) AddP<kBwd>(d, x[k], y[k]);
    D(0) = d;
    ++x, --m, --n;
    dst += kBwd ? -1 : 1;
  }
  const int64_t t = m % 2 ? 1 : 2;
  const Step s = At(x, 8) && At(end(), 8) ? kA : kB;
  for (int64_t k = 0; k < m - t; k += 2) {
    const int64_t both = std::min(n / 2 * 2, m - t - k);
    for (int64_t i = 0; i < both; ++i) Two<kBwd>(D(i), s, x[k + i], y[k], x[k + 1 + i], y[k + 1]);
    for (int64_t i = std::max<int64_t>(both, 0); i < n && k + i <= m - 1; ++i) {
      AddP<kBwd>(D(i), x[k + i], y[k]);
      if (k + 1 + i <= m - 1) AddP<kBwd>(D(i), x[k + 1 + i], y[k + 1]);
    }
  }
  if (t == 2) {
    Two<kBwd>(D(0), kB, x[m - 2], y[m - 2], x[m - 1], y[m - 1]);
    if (n > 1) AddP<kBwd>(D(1), x[m - 1], y[m - 2]);
  } else {
    One<kBwd>(D(0), x[m - 1], y[m - 1]);
  }
}

}  // namespace cx

// ---------------------------------------------------------------------------------------------------------------
// mx: each lag in ascending terms.
inline void Plain(const float* s1, int64_t len1, const float* s2, int64_t len2, float* dst, int64_t d, int64_t lag) {
  for (int64_t o = 0; o < d; ++o) {
    const int64_t L = lag + o, j0 = std::max<int64_t>(0, -L), j1 = std::min<int64_t>(len1, len2 - L);
    float s = 0.0f;
    for (int64_t j = j0; j < j1; ++j) s = s + s1[j] * s2[j + L];
    dst[o] = s;
  }
}
inline void Plain(const Complex32f* s1, int64_t len1, const Complex32f* s2, int64_t len2, Complex32f* dst, int64_t d,
                  int64_t lag) {
  for (int64_t o = 0; o < d; ++o) {
    const int64_t L = lag + o, j0 = std::max<int64_t>(0, -L), j1 = std::min<int64_t>(len1, len2 - L);
    Complex32f s{0, 0};
    for (int64_t j = j0; j < j1; ++j) cx::AddP<true>(s, s1[j], s2[j + L]);
    dst[o] = s;
  }
}

template <bool kBwd, bool kTri>
inline void Kernel(const float* x, const float* y, int64_t m, float* dst, int64_t n) {
  if constexpr (kLevel >= kE9) {
    if constexpr (kTri) avx::Tri<kBwd>(x, y, m, dst, n);
    else avx::Full<kBwd>(x, y, m, dst, n);
  } else {
    if constexpr (kTri) sse::Tri<kBwd>(x, y, m, dst, n);
    else sse::Full<kBwd>(x, y, m, dst, n);
  }
}
template <bool kBwd, bool kTri>
inline void Kernel(const Complex32f* x, const Complex32f* y, int64_t m, Complex32f* dst, int64_t n) {
  if constexpr (kTri) cx::Tri<kBwd>(x, y, m, dst, n);
  else cx::Full<kBwd>(x, y, m, dst, n);
}

// dst[o] = r[lag + o] for o < d; every lag of the window has overlap (1 - len1 <= lag, lag + d - 1 <= len2 - 1).
template <class T>
void Direct(const T* s1, int64_t len1, const T* s2, int64_t len2, T* dst, int64_t d, int64_t lag) {
  if constexpr (kLevel == kMX) {
    Plain(s1, len1, s2, len2, dst, d, lag);
  } else {
    const int64_t hi = lag + d - 1;
    auto cut = [&](int64_t a, int64_t b, auto&& run) {
      a = std::max(a, lag);
      b = std::min(b, hi);
      if (a <= b) run(a, b);
    };
    auto out = [&](int64_t L) { return dst + (L - lag); };
    const int64_t F = len1 > len2 ? len1 - len2 : 0;
    // Rising: the overlap shrinks as the lag falls.
    cut(INT64_MIN, -F - 1, [&](int64_t a, int64_t b) { Kernel<true, true>(s1 - b, s2, len1 + b, out(b), b - a + 1); });
    if (len1 > len2)
      cut(-F, -1, [&](int64_t a, int64_t b) { Kernel<true, false>(s1 - a, s2, len2, out(a), b - a + 1); });
    if (len2 > len1)
      cut(0, len2 - len1 - 1, [&](int64_t a, int64_t b) { Kernel<false, false>(s2 + a, s1, len1, out(a), b - a + 1); });
    cut(std::max<int64_t>(0, len2 - len1), INT64_MAX,
        [&](int64_t a, int64_t b) { Kernel<false, true>(s2 + a, s1, len2 - a, out(a), b - a + 1); });
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::xcorr
