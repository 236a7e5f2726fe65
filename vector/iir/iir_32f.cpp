// IIR filtering of real single-precision data through states with single-precision taps: arbitrary order (II01)
// and biquad cascades (II02), one sample at a time or in blocks. The generic level runs the transposed direct
// form II sample by sample (two samples per pass over the delay line for order 2 and above). The vector levels cut
// a call into blocks of 1024; a block longer than four times the order (the section count for a cascade) is
// filtered by a feed-forward pass into the work buffer, one-sample steps for the first outputs, a recursive pass
// that makes four outputs per step from the look-ahead table, and a rebuild of the delay line from the block's last
// inputs and outputs; order 2 at the AVX levels makes eight outputs per step straight from the inputs. The block
// kernels are one 4-lane code at every vector level; l9 fuses its one-sample steps, delay rebuilds and order-2
// products.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/iir/iir_state.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/iir/iir_entries.inc"

namespace {

inline constexpr bool kFused = kLevel == 6;
using V4 = simd::VecOf<float, 16>::type;
using V8 = simd::VecOf<float, 32>::type;

inline V4 Splat4(float x) { return V4{x, x, x, x}; }
inline V4 Load4(const float* p) { return simd::Load<V4>(p); }
inline void Store4(float* p, V4 v) { simd::Store(p, v); }
// a * b + c rounded once where the level fuses (only l9 reaches it).
inline V8 Fma8(V8 a, V8 b, V8 c) {
#if QUILLON_SIMD_AVX2
  return simd::Fma(a, b, c);
#else
  return a * b + c;
#endif
}

// ---- one-sample steps --------------------------------------------------------------------------------------------

// Arbitrary order: y = B0 x + d[0]; d[i] = (B(i+1) x - A(i+1) y) + d[i+1], ascending, reading the spare d[N] = 0.
inline float StepOrder(const float* t, float* d, int N, float x) {
  const float* B = t;
  const float* A = t + N;  // A[k] for k = 1..N
  if constexpr (!kFused) {
    const float y = B[0] * x + d[0];
    for (int i = 0; i < N; ++i) d[i] = (B[i + 1] * x - A[i + 1] * y) + d[i + 1];
    return y;
  } else {
    // Positions four at a time while four remain, then a pair, then a last single one.
    const float y = std::fma(B[0], x, d[0]);
    int i = 0;
    for (const int four = N - N % 4; i < four; ++i) {
      const float r = A[i + 1] * y;
      d[i] = std::fma(B[i + 1], x, -r) + d[i + 1];
    }
    if (N - i >= 2) {
      for (const int two = i + 2; i < two; ++i) d[i] = std::fma(B[i + 1], x, -std::fma(A[i + 1], y, -d[i + 1]));
    }
    if (i < N) d[i] = (B[i + 1] * x - A[i + 1] * y) + d[i + 1];
    return y;
  }
}

// One biquad section: returns v and advances (z1, z2).
inline float StepSection(const float* s, float* z, float u) {
  const float B0 = s[0], B1 = s[1], B2 = s[2], A1 = s[3], A2 = s[4];
  if constexpr (kLevel == 0) {
    const float v = B0 * u + z[0];
    z[0] = (z[1] - A1 * v) + B1 * u;
    z[1] = (-A2) * v + B2 * u;
    return v;
  } else if constexpr (!kFused) {
    const float v = B0 * u + z[0];
    z[0] = (B1 * u + z[1]) - A1 * v;
    z[1] = B2 * u - A2 * v;
    return v;
  } else {
    const float v = std::fma(B0, u, z[0]);
    z[0] = std::fma(-A1, v, std::fma(B1, u, z[1]));
    const float r = B2 * u;
    z[1] = std::fma(-A2, v, r);
    return v;
  }
}

// Cascade: levels 1 to 4 read the section table (B0, B1, B2, 0, c1, c2, 0, 0), whose values are those of the taps.
inline float StepCascade(const IIRState* st, float u) {
  const int S = st->sectionCount;
  float* z = static_cast<float*>(st->delayLine);
  if constexpr (kLevel >= 1 && kLevel <= 4) {
    const float* aux = static_cast<const float*>(st->auxTable);
    for (int s = 0; s < S; ++s, aux += 8, z += 2) {
      const float v = aux[0] * u + z[0];
      z[0] = (aux[1] * u + z[1]) + aux[4] * v;
      z[1] = aux[2] * u + aux[5] * v;
      u = v;
    }
    return u;
  } else {
    const float* t = static_cast<const float*>(st->taps);
    for (int s = 0; s < S; ++s) u = StepSection(t + 5 * s, z + 2 * s, u);
    return u;
  }
}

// ---- generic level ----------------------------------------------------------------------------------------------

void GenericOrder(const IIRState* st, const float* src, float* dst, int len) {
  const int N = st->order;
  const float* B = static_cast<const float*>(st->taps);
  const float* A = B + N;
  float* d = static_cast<float*>(st->delayLine);
  int i = 0;
  if (N >= 2) {
    for (; i + 2 <= len; i += 2) {
      const float x0 = src[i], x1 = src[i + 1];
      const float y0 = B[0] * x0 + d[0];
      const float y1 = ((B[0] * x1 + d[1]) + B[1] * x0) - A[1] * y0;
      for (int j = 0; j <= N - 2; ++j)
        d[j] = (((B[j + 1] * x1 - A[j + 1] * y1) + B[j + 2] * x0) - A[j + 2] * y0) + d[j + 2];
      d[N - 1] = B[N] * x1 - A[N] * y1;
      dst[i] = y0, dst[i + 1] = y1;
    }
  }
  for (; i < len; ++i) dst[i] = StepOrder(B, d, N, src[i]);
}

void GenericCascade(const IIRState* st, const float* src, float* dst, int len) {
  const int S = st->sectionCount;
  const float* t = static_cast<const float*>(st->taps);
  float* z = static_cast<float*>(st->delayLine);
  for (int i = 0; i < len; ++i) {
    float u = src[i];
    for (int s = 0; s < S; ++s) {
      const float* c = t + 5 * s;
      float* p = z + 2 * s;
      const float v = c[0] * u + p[0];
      p[0] = (c[1] * u + p[1]) - c[3] * v;
      p[1] = c[2] * u - c[4] * v;
      u = v;
    }
    dst[i] = u;
  }
}

// ---- block kernels (one 4-lane code at every vector level) ------------------------------------------------------

// work[j] = sum over m = 0..N of B(N-m) x[j+m], j < count: products from the oldest input, four taps per group,
// s = s + ((P0 + P1) + (P3 + P2)); a last one to three products as s + P0, s + (P0 + P1), (s + P2) + (P0 + P1).
template <class Load>
inline V4 FFGroup(const float* ff, int N, Load load) {
  V4 s = Splat4(0);
  int m = 0;
  auto P = [&](int k) { return load(m + k) * Load4(ff + 4 * (N - m - k)); };
  for (; m + 4 <= N + 1; m += 4) s = s + ((P(0) + P(1)) + (P(3) + P(2)));
  const int left = N + 1 - m;
  if (left == 1) s = s + P(0);
  else if (left == 2) s = s + (P(0) + P(1));
  else if (left == 3) s = (s + P(2)) + (P(0) + P(1));
  return s;
}

void BlockFF(const float* x, float* work, int count, const float* ff, int N) {
  int j = 0;
  for (; j + 4 <= count; j += 4) Store4(work + j, FFGroup(ff, N, [&](int m) { return Load4(x + j + m); }));
  if (N <= 3) {  // the short orders apply the group rule to every output
    for (; j < count; ++j) {
      const V4 v = FFGroup(ff, N, [&](int m) { return Splat4(x[j + m]); });
      work[j] = v[0];
    }
  } else {
    for (; j < count; ++j) {
      float s = 0;
      for (int m = 0; m <= N; ++m) s = s + x[j + m] * ff[4 * (N - m)];
      work[j] = s;
    }
  }
}

// y[N+j] = work[j] + sum over k = 1..N of c_k y[N+j-k], four outputs per group from the look-ahead rows.
void BlockFB(const float* work, float* y, int count, const float* fb, int N) {
  const V4 row0 = Load4(fb + 4 * N), row1 = Load4(fb + 4 * N + 4), row2 = Load4(fb + 4 * N + 8);
  auto F = [fb](int k) { return Load4(fb + 4 * (k - 1)); };
  int t = N;
  const int end = N + count;
  for (; t + 4 <= end; t += 4) {
    const float* v = work + (t - N);
    const V4 ffTerms = ((Splat4(v[0]) * row0 + Splat4(v[1]) * row1) + (Splat4(v[2]) * row2 + V4{0, 0, 0, v[3]}));
    V4 s = Splat4(0);
    int k = N;
    for (; k > 4; k -= 4)  // from the oldest past output, four at a time while more than four remain
      s = s + ((Splat4(y[t - k]) * F(k) + Splat4(y[t - k + 1]) * F(k - 1)) +
               (Splat4(y[t - k + 2]) * F(k - 2) + Splat4(y[t - k + 3]) * F(k - 3)));
    V4 last = Splat4(y[t - k]) * F(k);
    for (int r = k - 1; r >= 1; --r) last = last + Splat4(y[t - r]) * F(r);
    Store4(y + t, s + (last + ffTerms));
  }
  for (; t < end; ++t) {
    float s = 0;
    for (int k = N; k >= 1; --k) s = s + fb[4 * (k - 1)] * y[t - k];
    y[t] = s + work[t - N];
  }
}

// One biquad section: work[j] = (u[j] B2 + u[j+1] B1) + u[j+2] B0.
void BiQuadFF(const float* u, float* work, int count, const float* ff) {
  const V4 B0 = Load4(ff), B1 = Load4(ff + 4), B2 = Load4(ff + 8);
  int j = 0;
  for (; j + 4 <= count; j += 4) Store4(work + j, (Load4(u + j) * B2 + Load4(u + j + 1) * B1) + Load4(u + j + 2) * B0);
  for (; j < count; ++j) work[j] = (u[j] * ff[8] + u[j + 1] * ff[4]) + u[j + 2] * ff[0];
}

void BiQuadFB(const float* work, float* y, int count, const float* fb) {
  const V4 F1 = Load4(fb), F2 = Load4(fb + 4), row0 = Load4(fb + 8), row1 = Load4(fb + 12), row2 = Load4(fb + 16);
  const float c1 = fb[0], c2 = fb[4];
  int t = 2;
  const int end = 2 + count;
  for (; t + 4 <= end; t += 4) {
    const float* v = work + (t - 2);
    const V4 Y = (Splat4(y[t - 2]) * F2 + Splat4(y[t - 1]) * F1) +
                 ((Splat4(v[0]) * row0 + Splat4(v[1]) * row1) + (Splat4(v[2]) * row2 + V4{0, 0, 0, v[3]}));
    Store4(y + t, Y);
  }
  for (; t < end; ++t) y[t] = (work[t - 2] + c2 * y[t - 2]) + c1 * y[t - 1];
}

// Order 2 at the AVX levels: y2[0..count) from the inputs x[0..count+1] and y2[-2], y2[-1], eight per step.
void Order2(const float* x, float* y2, int count, const IIRState* st) {
  if constexpr (iir::IsWide(kLevel)) {
    const float* Mt = static_cast<const float*>(st->fbTable);
    V8 M[12];
    for (int q = 0; q < 12; ++q) M[q] = simd::Load<V8>(Mt + 8 * q);
    auto S8 = [](float v) { return V8{v, v, v, v, v, v, v, v}; };
    int t = 0;  // output t is y[t + 2]; its inputs x[t .. t + 9]
    for (; t + 8 <= count; t += 8) {
      const float* xm = x + t;
      const float ya = y2[t - 2], yb = y2[t - 1];
      V8 Y;
      if constexpr (kFused) {
        Y = ((Fma8(S8(xm[8]), M[8], S8(ya) * M[10]) + Fma8(S8(xm[9]), M[9], S8(yb) * M[11])) +
             (Fma8(S8(xm[4]), M[4], S8(xm[6]) * M[6]) + Fma8(S8(xm[5]), M[5], S8(xm[7]) * M[7]))) +
            (Fma8(S8(xm[0]), M[0], S8(xm[2]) * M[2]) + Fma8(S8(xm[1]), M[1], S8(xm[3]) * M[3]));
      } else {
        Y = (((S8(xm[0]) * M[0] + S8(xm[1]) * M[1]) + (S8(xm[2]) * M[2] + S8(xm[3]) * M[3])) +
             ((S8(xm[4]) * M[4] + S8(xm[5]) * M[5]) + (S8(xm[6]) * M[6] + S8(xm[7]) * M[7]))) +
            ((S8(ya) * M[10] + S8(yb) * M[11]) + (S8(xm[8]) * M[8] + S8(xm[9]) * M[9]));
      }
      simd::Store(y2 + t, Y);
    }
    const float* tp = static_cast<const float*>(st->taps);
    const float B0 = tp[0], B1 = tp[1], B2 = tp[2], A1 = tp[3], A2 = tp[4];
    for (; t < count; ++t) {
      const float xa = x[t], xb = x[t + 1], xc = x[t + 2];
      if constexpr (kFused) {
        float p = B1 * xb;
        p = std::fma(B2, xa, p);
        p = std::fma(B0, xc, p);
        p = std::fma(-A1, y2[t - 1], p);
        y2[t] = std::fma(-A2, y2[t - 2], p);
      } else {
        y2[t] = (((B2 * xa + B1 * xb) + B0 * xc) - A1 * y2[t - 1]) - A2 * y2[t - 2];
      }
    }
  }
}

// Delay rebuild from the block's last inputs and outputs: d[i] = sum over k = i+1..N of B_k x[n+i-k] (from the
// oldest), then reduced by A_k y[n+i-k] for k = N down to i+1. At l9 a sum of an odd number of products adds its
// last product fused.
void RebuildFF(float* d, const float* B, const float* x, int n, int N) {
  for (int i = 0; i < N; ++i) {
    float s = 0;
    const int terms = N - i;
    for (int k = N; k >= i + 1; --k) {
      if (kFused && k == i + 1 && (terms & 1)) s = std::fma(B[k], x[n + i - k], s);
      else s = s + B[k] * x[n + i - k];
    }
    d[i] = s;
  }
}
void RebuildFB(float* d, const float* A, const float* y, int n, int N) {
  for (int i = 0; i < N; ++i) {
    float s = d[i];
    const int terms = N - i;
    for (int k = N; k >= i + 1; --k) {
      if (kFused && k == i + 1 && (terms & 1)) s = std::fma(-A[k], y[n + i - k], s);
      else s = s - A[k] * y[n + i - k];
    }
    d[i] = s;
  }
}

void BlockOrder(const IIRState* st, const float* x, float* y, int n) {
  const int N = st->order;
  const float* t = static_cast<const float*>(st->taps);
  float* d = static_cast<float*>(st->delayLine);
  float* work = static_cast<float*>(st->workBuf);
  if (iir::IsWide(kLevel) && N == 2) {
    if (x == y) {  // the outputs go through the work buffer: each step still needs inputs a store would overwrite
      for (int i = 0; i < n && i < 2; ++i) work[i] = StepOrder(t, d, N, x[i]);
      if (n >= 3) {
        RebuildFF(d, t, x, n, N);
        Order2(x, work + 2, n - 2, st);
      }
      tulsCopy_32f(work, y, n);
      if (n >= 3) RebuildFB(d, t + N, y, n, N);
      return;
    }
    if (n < 3) {
      for (int i = 0; i < n; ++i) y[i] = StepOrder(t, d, N, x[i]);
      return;
    }
    y[0] = StepOrder(t, d, N, x[0]);
    y[1] = StepOrder(t, d, N, x[1]);
    RebuildFF(d, t, x, n, N);
    Order2(x, y + 2, n - 2, st);
    RebuildFB(d, t + N, y, n, N);
    return;
  }
  if (int64_t{n} <= 4 * int64_t{N}) {
    for (int i = 0; i < n; ++i) y[i] = StepOrder(t, d, N, x[i]);
    return;
  }
  BlockFF(x, work, n - N, static_cast<const float*>(st->ffTable), N);
  for (int i = 0; i < N; ++i) y[i] = StepOrder(t, d, N, x[i]);
  RebuildFF(d, t, x, n, N);
  BlockFB(work, y, n - N, static_cast<const float*>(st->fbTable), N);
  RebuildFB(d, t + N, y, n, N);
}

void BlockCascade(const IIRState* st, const float* x, float* y, int n) {
  const int S = st->sectionCount;
  if (int64_t{n} <= 4 * int64_t{S}) {
    for (int i = 0; i < n; ++i) y[i] = StepCascade(st, x[i]);
    return;
  }
  const float* taps = static_cast<const float*>(st->taps);
  const float* ff = static_cast<const float*>(st->ffTable);
  const float* fb = static_cast<const float*>(st->fbTable);
  float* z = static_cast<float*>(st->delayLine);
  float* work = static_cast<float*>(st->workBuf);
  const float* u = x;
  for (int s = 0; s < S; ++s, u = y) {
    const float* c = taps + 5 * s;
    const float* f = ff + 12 * s;
    const float* g = fb + 20 * s;
    float* p = z + 2 * s;
    BiQuadFF(u, work, n - 2, f);
    const float u0 = u[0], u1 = u[1];
    const float B0 = c[0], B1 = c[1], A1 = c[3];
    float y0, y1;
    if constexpr (kFused) {
      y0 = std::fma(B0, u0, p[0]);
      y1 = std::fma(B1, u0, std::fma(B0, u1, std::fma(-A1, y0, p[1])));
    } else {
      y0 = B0 * u0 + p[0];
      y1 = ((p[1] - A1 * y0) + B0 * u1) + B1 * u0;
    }
    const float un2 = u[n - 2], un1 = u[n - 1];
    y[0] = y0, y[1] = y1;
    if constexpr (kFused) {
      p[0] = std::fma(f[4], un1, f[8] * un2);
    } else {
      p[0] = f[8] * un2 + f[4] * un1;
    }
    p[1] = f[8] * un1;
    BiQuadFB(work, y, n - 2, g);
    const float c1 = g[0], c2 = g[4];
    if constexpr (kFused) {
      p[0] = std::fma(c1, y[n - 1], std::fma(c2, y[n - 2], p[0]));
      p[1] = std::fma(c2, y[n - 1], p[1]);
    } else {
      p[0] = (c2 * y[n - 2] + p[0]) + c1 * y[n - 1];
      p[1] = c2 * y[n - 1] + p[1];
    }
  }
}

StatusCode Filter(const float* src, float* dst, int len, IIRState* st) {
  if (!st || !src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (st->id != iir::kII01 && st->id != iir::kII02) return tulStsContextMatchErr;
  const bool cascade = st->id == iir::kII02;
  if constexpr (kLevel == 0) {
    if (cascade) GenericCascade(st, src, dst, len);
    else GenericOrder(st, src, dst, len);
  } else {
    for (int at = 0; at < len;) {
      const int n = len - at < iir::kBlock ? len - at : iir::kBlock;
      if (cascade) BlockCascade(st, src + at, dst + at, n);
      else BlockOrder(st, src + at, dst + at, n);
      at += n;
    }
  }
  return tulStsNoErr;
}

float OneOrder(float x, const IIRState* st) {
  return StepOrder(static_cast<const float*>(st->taps), static_cast<float*>(st->delayLine), st->order, x);
}

}  // namespace

StatusCode tulsIIR_32f(const float* pSrc, float* pDst, int len, IIRState* pState) {
  return Filter(pSrc, pDst, len, pState);
}
StatusCode tulsIIR_32f_I(float* pSrcDst, int len, IIRState* pState) { return Filter(pSrcDst, pSrcDst, len, pState); }

StatusCode tulsIIROne_32f(float src, float* pDstVal, IIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  if (pState->id == iir::kII01) {
    *pDstVal = OneOrder(src, pState);
  } else if (pState->id == iir::kII02) {
    *pDstVal = StepCascade(pState, src);
  } else {
    return tulStsContextMatchErr;
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
