// IIR filtering of real single-precision data through states with single-precision taps: arbitrary order (II01)
// and biquad cascades (II02), one sample at a time or in blocks. The generic level runs the transposed direct
// form II sample by sample (two samples per pass over the delay line for order 2 and above). The vector levels cut
// a call into blocks of 1024; a block longer than four times the order (the section count for a cascade) is
// filtered by a feed-forward pass into the work buffer, one-sample steps for the first outputs, a recursive pass
// that makes four outputs per step from the look-ahead table, and a rebuild of the delay line from the block's last
// inputs and outputs; order 2 at the AVX levels makes eight outputs per step straight from the inputs. The block
// kernels are one 4-lane code at every vector level; l9 fuses its one-sample steps, delay rebuilds and order-2
// products. A cascade's block runs its sections as a wavefront over the same arithmetic, keeping each section's
// last groups in registers (at the AVX levels, from 5 sections, with the sections across the lanes); a block that
// ends with an infinity or a NaN is filtered again section by section (see BlockCascade).
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "filters/iir/iir_state.h"
#include "frame/simd.h"
#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

namespace {

inline constexpr bool kFused = kLevel == kL9;

inline VF4 Splat4(float x) { return VF4{x, x, x, x}; }
inline VF8 Splat8(float x) { return VF8{x, x, x, x, x, x, x, x}; }
inline VF4 Load4(const float* p) { return simd::Load<VF4>(p); }
inline void Store4(float* p, VF4 v) { simd::Store(p, v); }
// a * b + c rounded once where the level fuses (only l9 reaches it).
inline VF8 Fma8(VF8 a, VF8 b, VF8 c) {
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
  if constexpr (kLevel == kMX) {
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
  if constexpr (kLevel >= kM7 && kLevel <= kY8) {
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

// ---- runs of one-sample steps -------------------------------------------------------------------------------------
//
// A run of steps over a call keeps the delay line in registers between samples (at l9; the other levels step
// through the state as above). Every step is StepOrder's or StepSection's fused form: the same operations in the
// same order, the same products fused and the same ones rounded on their own (order 1, where the control register
// keeps tiny values, adds its spare first: the same value, see StepOrderFixed).

#if QUILLON_SIMD_AVX2
// StepOrder at l9 for a fixed order, the delay line d[0..N] (d[N] the spare, 0) in the caller's locals. kSpareFirst:
// the last position of an odd order adds the spare to the feed-forward product before the feedback product is
// subtracted, the same value where the control register keeps tiny values (iir::KeepsTinyValues) and one sum fewer
// on the path from y to y for order 1.
template <int N, bool kSpareFirst>
[[gnu::always_inline]] inline float StepOrderFixed(const float* B, const float* A, float* d, float x) {
  const float y = std::fma(B[0], x, d[0]);
  constexpr int four = N - N % 4;
  int i = 0;
#pragma GCC unroll 8
  for (; i < four; ++i) {
    const float r = A[i + 1] * y;
    d[i] = std::fma(B[i + 1], x, -r) + d[i + 1];
  }
  if constexpr (N - four >= 2) {
#pragma GCC unroll 2
    for (; i < four + 2; ++i) d[i] = std::fma(B[i + 1], x, -std::fma(A[i + 1], y, -d[i + 1]));
  }
  if constexpr (N % 2 && kSpareFirst) d[N - 1] = (B[N] * x + d[N]) - A[N] * y;
  else if constexpr (N % 2) d[N - 1] = (B[N] * x - A[N] * y) + d[N];
  return y;
}

template <int N, bool kSpareFirst>
[[gnu::noinline]] void StepsOrderFixed(const float* t, float* dl, const float* x, float* y, int n) {
  float B[N + 1], A[N + 1], d[N + 1];
  for (int k = 0; k <= N; ++k) B[k] = t[k], A[k] = k ? t[N + k] : 0.0f, d[k] = dl[k];  // d[N]: the spare
  for (int i = 0; i < n; ++i) y[i] = StepOrderFixed<N, kSpareFirst>(B, A, d, x[i]);
  for (int k = 0; k < N; ++k) dl[k] = d[k];
}

// Order 1 adds the spare first where that gives the same value (its last position is its only one).
template <int N>
void StepsOrderRun(const float* t, float* d, const float* x, float* y, int n) {
  if constexpr (N == 1) {
    if (iir::KeepsTinyValues(simd::GetCsr())) return StepsOrderFixed<N, true>(t, d, x, y, n);
  }
  StepsOrderFixed<N, false>(t, d, x, y, n);
}

template <int... K>
inline bool StepsOrderLocal(int N, const float* t, float* d, const float* x, float* y, int n,
                            std::integer_sequence<int, K...>) {
  return ((N == K + 1 ? (StepsOrderRun<K + 1>(t, d, x, y, n), true) : false) || ...);
}

// StepSection at l9 with (z1, z2) in the caller's locals.
[[gnu::always_inline]] inline float StepSectionHeld(const float* c, float& z1, float& z2, float u) {
  const float v = std::fma(c[0], u, z1);
  z1 = std::fma(-c[3], v, std::fma(c[1], u, z2));
  const float r = c[2] * u;
  z2 = std::fma(-c[4], v, r);
  return v;
}

// K sections over n samples from x into y (x may be y), inside the sample loop, their delay values in locals. A
// section's outputs do not depend on when they are made, so chunks of sections run one after the other over the call
// give the bits of the cascade's one-sample steps, the delay line left behind included. Not vectorised across
// sections: packing the delay updates of several sections makes each section's next sample wait for the later ones.
template <int K>
[[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] void StepsSections(const float* c, float* z, const float* x,
                                                                            float* y, int n) {
  float a[K], b[K];
  for (int j = 0; j < K; ++j) a[j] = z[2 * j], b[j] = z[2 * j + 1];
  for (int i = 0; i < n; ++i) {
    float u = x[i];
#pragma GCC unroll 8
    for (int j = 0; j < K; ++j) u = StepSectionHeld(c + 5 * j, a[j], b[j], u);
    y[i] = u;
  }
  for (int j = 0; j < K; ++j) z[2 * j] = a[j], z[2 * j + 1] = b[j];
}

template <int... K>
inline void StepsChunk(int k, const float* c, float* z, const float* x, float* y, int n,
                       std::integer_sequence<int, K...>) {
  ((k == K + 1 ? StepsSections<K + 1>(c, z, x, y, n) : void()), ...);
}
#endif

// Orders up to this one keep their delay line in registers through a run of steps.
inline constexpr int kHeldOrder = 8;
// Sections one pass of a run of steps takes inside its sample loop: enough to keep the multiply-add units busy while
// each section waits for its own last result.
#ifndef QUILLON_STEP_CHUNK
#define QUILLON_STEP_CHUNK 8
#endif
inline constexpr int kStepChunk = QUILLON_STEP_CHUNK;

// n one-sample steps of order N from x into y (x may be y).
void StepsOrder(const float* t, float* d, int N, const float* x, float* y, int n) {
#if QUILLON_SIMD_AVX2
  if constexpr (kFused) {
    if (StepsOrderLocal(N, t, d, x, y, n, std::make_integer_sequence<int, kHeldOrder>{})) return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = StepOrder(t, d, N, x[i]);
}

// n one-sample steps of the cascade from x into y (x may be y).
void StepsCascade(const IIRState* st, const float* x, float* y, int n) {
#if QUILLON_SIMD_AVX2
  if constexpr (kFused) {
    const int S = st->sectionCount;
    const float* c = static_cast<const float*>(st->taps);
    float* z = static_cast<float*>(st->delayLine);
    const int chunks = (S + kStepChunk - 1) / kStepChunk;  // of as even sizes as may be
    for (int q = 0, s = 0; q < chunks; ++q) {
      const int k = S / chunks + (q < S % chunks ? 1 : 0);
      StepsChunk(k, c + 5 * s, z + 2 * s, x, y, n, std::make_integer_sequence<int, kStepChunk>{});
      s += k;
      x = y;
    }
    return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = StepCascade(st, x[i]);
}

// ---- generic level ----------------------------------------------------------------------------------------------

#include "filters/iir/iir_generic.inc"

void GenericOrder(const IIRState* st, const float* src, float* dst, int len) {
  const float* B = static_cast<const float*>(st->taps);
  float* d = static_cast<float*>(st->delayLine);
  const int N = st->order;
  TwoSampleOrder(st, src, dst, len, [=](float x) { return StepOrder(B, d, N, x); });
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
inline VF4 FFGroup(const float* ff, int N, Load load) {
  VF4 s = Splat4(0);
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
      const VF4 v = FFGroup(ff, N, [&](int m) { return Splat4(x[j + m]); });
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
  const VF4 row0 = Load4(fb + 4 * N), row1 = Load4(fb + 4 * N + 4), row2 = Load4(fb + 4 * N + 8);
  auto F = [fb](int k) { return Load4(fb + 4 * (k - 1)); };
  int t = N;
  const int end = N + count;
  for (; t + 4 <= end; t += 4) {
    const float* v = work + (t - N);
    const VF4 ffTerms = ((Splat4(v[0]) * row0 + Splat4(v[1]) * row1) + (Splat4(v[2]) * row2 + VF4{0, 0, 0, v[3]}));
    VF4 s = Splat4(0);
    int k = N;
    for (; k > 4; k -= 4)  // from the oldest past output, four at a time while more than four remain
      s = s + ((Splat4(y[t - k]) * F(k) + Splat4(y[t - k + 1]) * F(k - 1)) +
               (Splat4(y[t - k + 2]) * F(k - 2) + Splat4(y[t - k + 3]) * F(k - 3)));
    VF4 last = Splat4(y[t - k]) * F(k);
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
  const VF4 B0 = Load4(ff), B1 = Load4(ff + 4), B2 = Load4(ff + 8);
  int j = 0;
  for (; j + 4 <= count; j += 4) Store4(work + j, (Load4(u + j) * B2 + Load4(u + j + 1) * B1) + Load4(u + j + 2) * B0);
  for (; j < count; ++j) work[j] = (u[j] * ff[8] + u[j + 1] * ff[4]) + u[j + 2] * ff[0];
}

void BiQuadFB(const float* work, float* y, int count, const float* fb) {
  const VF4 F1 = Load4(fb), F2 = Load4(fb + 4), row0 = Load4(fb + 8), row1 = Load4(fb + 12), row2 = Load4(fb + 16);
  const float c1 = fb[0], c2 = fb[4];
  int t = 2;
  const int end = 2 + count;
  for (; t + 4 <= end; t += 4) {
    const float* v = work + (t - 2);
    const VF4 Y = (Splat4(y[t - 2]) * F2 + Splat4(y[t - 1]) * F1) +
                 ((Splat4(v[0]) * row0 + Splat4(v[1]) * row1) + (Splat4(v[2]) * row2 + VF4{0, 0, 0, v[3]}));
    Store4(y + t, Y);
  }
  for (; t < end; ++t) y[t] = (work[t - 2] + c2 * y[t - 2]) + c1 * y[t - 1];
}

// Order 2 at the AVX levels: y2[0..count) from the inputs x[0..count+1] and y2[-2], y2[-1], eight per step.
void Order2(const float* x, float* y2, int count, const IIRState* st) {
  if constexpr (iir::IsWide(kLevel)) {
    const float* Mt = static_cast<const float*>(st->fbTable);
    VF8 M[12];
    for (int q = 0; q < 12; ++q) M[q] = simd::Load<VF8>(Mt + 8 * q);
    auto S8 = [](float v) { return VF8{v, v, v, v, v, v, v, v}; };
    int t = 0;  // output t is y[t + 2]; its inputs x[t .. t + 9]
    for (; t + 8 <= count; t += 8) {
      const float* xm = x + t;
      const float ya = y2[t - 2], yb = y2[t - 1];
      VF8 Y;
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
  if (iir::StepsOnly(st)) {
    StepsOrder(t, d, N, x, y, n);
    return;
  }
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
      StepsOrder(t, d, N, x, y, n);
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
    StepsOrder(t, d, N, x, y, n);
    return;
  }
  BlockFF(x, work, n - N, static_cast<const float*>(st->ffTable), N);
  for (int i = 0; i < N; ++i) y[i] = StepOrder(t, d, N, x[i]);
  RebuildFF(d, t, x, n, N);
  BlockFB(work, y, n - N, static_cast<const float*>(st->fbTable), N);
  RebuildFB(d, t + N, y, n, N);
}

// ---- biquad cascade blocks: the sections as a wavefront --------------------------------------------------------
//
// A block of n > 4S samples is filtered section by section in the transposed direct form II's block method: for
// section s with input u and output y (the previous section's output, or the call's source for the first),
//   y[0] = B0 u[0] + z1, y[1] = ((z2 - A1 y[0]) + B0 u[1]) + B1 u[0]   (l9: fma(B1, u[0], fma(B0, u[1],
//                                                                          fma(-A1, y[0], z2))), y[0] fused too),
//   then for each group of four outputs t = 2, 6, ... while t + 3 < n, with the feed-forward sums
//   w[t+i] = (u[t-2+i] B2 + u[t-1+i] B1) + u[t+i] B0 and the section's look-ahead rows F1, F2, R0, R1, R2:
//   y[t..t+3] = (y[t-2] F2 + y[t-1] F1) + ((w[t] R0 + w[t+1] R1) + (w[t+2] R2 + (0, 0, 0, w[t+3]))),
//   the last (n - 2) mod 4 outputs one at a time as y[t] = (w[t] + c2 y[t-2]) + c1 y[t-1],
//   and the delay line rebuilt from u[n-2], u[n-1], y[n-2], y[n-1].
// Every value is the same whatever order the groups are made in, so the sections of a chunk run as a wavefront:
// at step k each section of the chunk makes one group from a group its predecessor made at an earlier step, and
// every section keeps its last input and output groups in registers; only the chunk's last section writes its
// outputs. The lanes of the four-output groups are independent, so at the AVX levels two sections share one 256-bit
// vector (section 2i in the low half, section 2i + 1 in the high half, two groups behind). Chunks hold up to 4
// sections (16 at the AVX levels, full chunks first); a longer cascade runs as several chunks, each after the one
// before over the block.

// Per-half lane patterns of a vector of one or two four-lane groups.
template <class V>
inline constexpr bool kPair = sizeof(V) == 32;

template <int a, int b, int c, int d, class V>
[[gnu::always_inline]] inline V Lanes(V x) {
  if constexpr (kPair<V>) return __builtin_shufflevector(x, x, a, b, c, d, a + 4, b + 4, c + 4, d + 4);
  else return __builtin_shufflevector(x, x, a, b, c, d);
}
// Lanes 0-3 of each half from x, 4-7 from y.
template <int a, int b, int c, int d, class V>
[[gnu::always_inline]] inline V Lanes2(V x, V y) {
  constexpr auto at = [](int i, int h) { return i < 4 ? i + 4 * h : (kPair<V> ? 8 : 4) + i - 4 + 4 * h; };
  if constexpr (kPair<V>)
    return __builtin_shufflevector(x, y, at(a, 0), at(b, 0), at(c, 0), at(d, 0), at(a, 1), at(b, 1), at(c, 1),
                                   at(d, 1));
  else return __builtin_shufflevector(x, y, at(a, 0), at(b, 0), at(c, 0), at(d, 0));
}
template <class V>
[[gnu::always_inline]] inline VF4 Half(V x, int h) {
  if constexpr (kPair<V>) {
    return h == 0 ? __builtin_shufflevector(x, x, 0, 1, 2, 3) : __builtin_shufflevector(x, x, 4, 5, 6, 7);
  } else {
    return x;
  }
}
template <class V>
[[gnu::always_inline]] inline V Join(VF4 lo, VF4 hi) {
  if constexpr (kPair<V>) return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  else return lo;
}

template <class F, int... I>
[[gnu::always_inline]] inline void UnrollDown(F&& f, std::integer_sequence<int, I...>) {
  (f(std::integral_constant<int, int(sizeof...(I)) - 1 - I>{}), ...);
}

// The first two outputs of each of the K sections of a chunk over a block, from its delay values: keep(j, a, b, y0,
// y1) takes section j's first two inputs and outputs; y[0], y[1] get the last section's.
template <int K, class Keep>
inline void ChunkHead(const float* u, float* y, const float* taps, const float* z, Keep keep) {
  float a = u[0], b = u[1];
  for (int j = 0; j < K; ++j) {
    const float* c = taps + 5 * j;
    const float* p = z + 2 * j;
    const float B0 = c[0], B1 = c[1], A1 = c[3];
    float y0, y1;
    if constexpr (kFused) {
      y0 = std::fma(B0, a, p[0]);
      y1 = std::fma(B1, a, std::fma(B0, b, std::fma(-A1, y0, p[1])));
    } else {
      y0 = B0 * a + p[0];
      y1 = ((p[1] - A1 * y0) + B0 * b) + B1 * a;
    }
    keep(j, a, b, y0, y1);
    a = y0, b = y1;
  }
  y[0] = a, y[1] = b;
}

// The last (n - 2) mod 4 outputs of a chunk of K sections over a block of n, one at a time, section by section, and
// the delay values; G whole groups were made per section, and last(j, uu, yy) gives section j's last two inputs
// (uu[0], uu[1]) and outputs (yy[0], yy[1]) of them.
template <int K, class Last>
inline void ChunkTail(const float* u, float* y, int n, int G, const float* ff, const float* fb, float* z, Last last) {
  const int r = n - 2 - 4 * G;
  float uu[6], yy[6];
  for (int q = 0; q < r; ++q) uu[2 + q] = u[4 * G + 2 + q];
  for (int j = 0; j < K; ++j) {
    last(j, uu, yy);
    const float* f = ff + 12 * j;
    const float* g = fb + 20 * j;
    const float c1 = g[0], c2 = g[4];
    for (int q = 0; q < r; ++q) {
      const float w = (uu[q] * f[8] + uu[q + 1] * f[4]) + uu[q + 2] * f[0];
      yy[q + 2] = (w + c2 * yy[q]) + c1 * yy[q + 1];
    }
    const float un2 = uu[r], un1 = uu[r + 1], yn2 = yy[r], yn1 = yy[r + 1];
    float* p = z + 2 * j;
    float p0;
    if constexpr (kFused) p0 = std::fma(f[4], un1, f[8] * un2);
    else p0 = f[8] * un2 + f[4] * un1;
    const float p1 = f[8] * un1;
    if constexpr (kFused) {
      p[0] = std::fma(c1, yn1, std::fma(c2, yn2, p0));
      p[1] = std::fma(c2, yn1, p1);
    } else {
      p[0] = (c2 * yn2 + p0) + c1 * yn1;
      p[1] = c2 * yn1 + p1;
    }
    for (int q = 0; q < r; ++q) uu[2 + q] = yy[2 + q];
  }
  for (int q = 0; q < r; ++q) y[4 * G + 2 + q] = yy[2 + q];
}

// One chunk of K sections (taps, tables and delay values of its first section given) over one block: u -> y.
template <class V, int K>
void CascadeChunk(const float* u, float* y, int n, const float* taps, const float* ff, const float* fb, float* z) {
  constexpr int L = kPair<V> ? 2 : 1;  // sections per vector
  constexpr int NV = (K + L - 1) / L;
  constexpr int kLast = (K - 1) / L, kLastHalf = (K - 1) % L;
  using IV = simd::IntLanes<V>;

  // The coefficient vectors of each chunk vector: B0, B1, B2, F1, F2, R0, R1, R2 (zeros in an unused half).
  V coef[NV][8];
  for (int i = 0; i < NV; ++i) {
    for (int q = 0; q < 8; ++q) {
      VF4 half[2] = {VF4{}, VF4{}};
      for (int h = 0; h < L; ++h) {
        const int j = L * i + h;
        if (j < K) half[h] = Load4(q < 3 ? ff + 12 * j + 4 * q : fb + 20 * j + 4 * (q - 3));
      }
      coef[i][q] = Join<V>(half[0], half[1]);
    }
  }

  // Each section's first two outputs, from its delay values.
  float iu[K][2], iy[K][2];
  ChunkHead<K>(u, y, taps, z, [&](int j, float a, float b, float y0, float y1) {
    iu[j][0] = a, iu[j][1] = b, iy[j][0] = y0, iy[j][1] = y1;
  });
  // The groups before the first (lanes 2 and 3 of each half: the inputs and outputs at t = 0, 1).
  V up[NV], yp[NV];
  for (int i = 0; i < NV; ++i) {
    VF4 hu[2] = {VF4{}, VF4{}}, hy[2] = {VF4{}, VF4{}};
    for (int h = 0; h < L; ++h) {
      const int j = L * i + h;
      if (j < K) hu[h] = VF4{0, 0, iu[j][0], iu[j][1]}, hy[h] = VF4{0, 0, iy[j][0], iy[j][1]};
    }
    up[i] = Join<V>(hu[0], hu[1]);
    yp[i] = Join<V>(hy[0], hy[1]);
  }

  const int G = (n - 2) / 4;  // whole groups per section
  // Section j makes its group k - Lag(j) at step k. A section in the high half of a vector reads its predecessor's
  // group of two steps before, so that a vector's step does not wait for the feed-forward sums of its own last
  // step; the low half reads the group the vector before made at the step before. The vectors run from the last,
  // so that each reads its predecessor's outputs before they change.
  constexpr auto Lag = [](int j) { return L == 2 ? j + (j + 1) / 2 : j; };
  constexpr int kLastLag = Lag(K - 1);
  V ypp[NV];  // each vector's outputs of two steps before
  for (int i = 0; i < NV; ++i) ypp[i] = yp[i];
  auto step = [&](int k, auto allActive) {
    constexpr bool all = decltype(allActive)::value;
    UnrollDown(
        [&](auto iv) {
          constexpr int i = decltype(iv)::value;
          bool act[2] = {true, true};
          if constexpr (!all) {
            for (int h = 0; h < L; ++h) {
              const int j = L * i + h;
              act[h] = j < K && k >= Lag(j) && k - Lag(j) < G;
            }
            if (!act[0] && !(L == 2 && act[1])) {
              ypp[i] = yp[i];
              return;
            }
          }
          VF4 in0;
          if constexpr (i == 0) in0 = act[0] ? Load4(u + 2 + 4 * k) : VF4{};
          else in0 = Half(yp[i - 1], L - 1);
          const V uc = L == 1 ? Join<V>(in0, in0) : Join<V>(in0, Half(ypp[i], 0));
          const V u0 = Lanes2<2, 3, 4, 5>(up[i], uc), u1 = Lanes2<3, 4, 5, 6>(up[i], uc);
          const V* c = coef[i];
          const V w = (u0 * c[2] + u1 * c[1]) + uc * c[0];
          const V Y = (Lanes<2, 2, 2, 2>(yp[i]) * c[4] + Lanes<3, 3, 3, 3>(yp[i]) * c[3]) +
                      ((Lanes<0, 0, 0, 0>(w) * c[5] + Lanes<1, 1, 1, 1>(w) * c[6]) +
                       (Lanes<2, 2, 2, 2>(w) * c[7] + Lanes2<4, 5, 6, 3>(w, V{})));
          ypp[i] = yp[i];
          if constexpr (all) {
            up[i] = uc, yp[i] = Y;
          } else if (L == 1 || (act[0] && act[1])) {
            up[i] = uc, yp[i] = Y;
          } else {
            IV m{};
            for (int q = 0; q < 4 * L; ++q) m[q] = act[q / 4] ? -1 : 0;
            up[i] = m ? uc : up[i];
            yp[i] = m ? Y : yp[i];
          }
          if constexpr (i == kLast) {
            if (all || act[kLastHalf]) simd::Store(y + 2 + 4 * (k - kLastLag), Half(Y, kLastHalf));
          }
        },
        std::make_integer_sequence<int, NV>{});
  };
  for (int k = 0; k < G + kLastLag; ++k) {
    if (k >= kLastLag && k < G) step(k, std::true_type{});
    else step(k, std::false_type{});
  }

  ChunkTail<K>(u, y, n, G, ff, fb, z, [&](int j, float* uu, float* yy) {
    const VF4 hu = Half(up[j / L], j % L), hy = Half(yp[j / L], j % L);
    uu[0] = hu[2], uu[1] = hu[3], yy[0] = hy[2], yy[1] = hy[3];
  });
}

// The lane form of a chunk (AVX levels, 5 to 16 sections): lane l of vector v holds section 8v + l, and a step
// makes one group of every section as four vectors, output i of the group in vector i, from the section's previous
// group (outputs t-2, t-1 and inputs t-2, t-1) and its inputs: the previous section's outputs of D steps before
// moved up one lane (the chunk's input in lane 0 of the first vector). Section j makes its group k - D j at step k;
// D = 2 for one vector, so that a step does not wait for the feed-forward sums of the step before. The products
// and sums of every value are those above but for the products by the look-ahead rows' fixed ones and zeros, which
// change no finite value (BlockCascade filters a block that meets an infinity or a NaN again); the lanes take the
// place of the broadcasts.
template <int K, int D>
[[gnu::noinline]] void CascadeChunk(const float* u, float* y, int n, const float* taps, const float* ff,
                                    const float* fb, float* z) {
  static_assert(K >= 1 && K <= 16);
  constexpr int NV = (K + 7) / 8;
  constexpr int kLastV = (K - 1) / 8, kLastL = (K - 1) % 8;
  using IV = simd::IntLanes<VF8>;

  // Coefficients by lane: B0, B1, B2, then for outputs i = 0..3: F1[i], F2[i], R0[i], R1[i], R2[i].
  enum { kB0, kB1, kB2, kRows };
  alignas(32) float cf[NV][kRows + 20][8] = {};
  for (int j = 0; j < K; ++j) {
    const float* f = ff + 12 * j;
    const float* g = fb + 20 * j;
    float(*c)[8] = cf[j / 8];
    const int l = j % 8;
    c[kB0][l] = f[0], c[kB1][l] = f[4], c[kB2][l] = f[8];
    for (int i = 0; i < 4; ++i)
      for (int q = 0; q < 5; ++q) c[kRows + 5 * i + q][l] = g[4 * q + i];
  }
  auto C = [&](int v, int row) { return simd::Load<VF8>(cf[v][row]); };

  // Each section's first two outputs, from its delay values.
  alignas(32) float iu[2][NV * 8] = {}, iy[2][NV * 8] = {};
  ChunkHead<K>(u, y, taps, z, [&](int j, float a, float b, float y0, float y1) {
    iu[0][j] = a, iu[1][j] = b, iy[0][j] = y0, iy[1][j] = y1;
  });
  // The state of each vector: the outputs of its last D groups (H[0] the last) and the last group's last two
  // inputs U2, U3.
  VF8 H[D][NV][4], U2[NV], U3[NV];
  for (int v = 0; v < NV; ++v) {
    for (int d = 0; d < D; ++d) {
      H[d][v][0] = H[d][v][1] = VF8{};
      H[d][v][2] = simd::Load<VF8>(iy[0] + 8 * v), H[d][v][3] = simd::Load<VF8>(iy[1] + 8 * v);
    }
    U2[v] = simd::Load<VF8>(iu[0] + 8 * v), U3[v] = simd::Load<VF8>(iu[1] + 8 * v);
  }

  const int G = (n - 2) / 4;  // whole groups per section
  constexpr int kLastLag = D * (K - 1);
  const IV lane{0, 1, 2, 3, 4, 5, 6, 7};
  auto step = [&](int k, auto allActive) {
    constexpr bool all = decltype(allActive)::value;
    VF8 nY[NV][4], nU2[NV], nU3[NV];
    for (int v = 0; v < NV; ++v) {
      VF8 in[4];
      for (int i = 0; i < 4; ++i) {
        VF8 from;  // lane 7: the input of lane 0
        if (v > 0) from = H[D - 1][v - 1][i];
        else if (all || k < G) from = Splat8(u[2 + 4 * k + i]);
        else from = VF8{};
        in[i] = __builtin_shufflevector(from, H[D - 1][v][i], 7, 8, 9, 10, 11, 12, 13, 14);
      }
      const VF8 b0 = C(v, kB0), b1 = C(v, kB1), b2 = C(v, kB2);
      const VF8 w0 = (U2[v] * b2 + U3[v] * b1) + in[0] * b0;
      const VF8 w1 = (U3[v] * b2 + in[0] * b1) + in[1] * b0;
      const VF8 w2 = (in[0] * b2 + in[1] * b1) + in[2] * b0;
      const VF8 w3 = (in[1] * b2 + in[2] * b1) + in[3] * b0;
      // Output i's past-output terms, then its feed-forward terms with the look-ahead rows' fixed ones and zeros
      // (R0 = (1, ., ., .), R1 = (0, 1, ., .), R2 = (0, 0, 1, .)) applied: for finite w, w 1 = w, (w2 0 + 0) = +0
      // and (w0 + w1 0) + 0 = w0 + 0.
      auto past = [&](int i) {
        const int r = kRows + 5 * i;
        return H[0][v][2] * C(v, r + 1) + H[0][v][3] * C(v, r);
      };
      auto row = [&](int i, int q) { return C(v, kRows + 5 * i + 2 + q); };
      const VF8 zero{};
      nY[v][0] = past(0) + (w0 + zero);
      nY[v][1] = past(1) + ((w0 * row(1, 0) + w1) + zero);
      nY[v][2] = past(2) + ((w0 * row(2, 0) + w1 * row(2, 1)) + (w2 + zero));
      nY[v][3] = past(3) + ((w0 * row(3, 0) + w1 * row(3, 1)) + (w2 * row(3, 2) + w3));
      nU2[v] = in[2], nU3[v] = in[3];
    }
    for (int v = 0; v < NV; ++v) {
      for (int d = D - 1; d > 0; --d)
        for (int i = 0; i < 4; ++i) H[d][v][i] = H[d - 1][v][i];
      if constexpr (all) {
        for (int i = 0; i < 4; ++i) H[0][v][i] = nY[v][i];
        U2[v] = nU2[v], U3[v] = nU3[v];
      } else {
        const IV j = lane + 8 * v;
        const IV m = (j < K) & (D * j <= k) & (D * j > k - G);
        for (int i = 0; i < 4; ++i) H[0][v][i] = m ? nY[v][i] : H[0][v][i];
        U2[v] = m ? nU2[v] : U2[v];
        U3[v] = m ? nU3[v] : U3[v];
      }
    }
    if (all || (k >= kLastLag && k - kLastLag < G)) {  // lane kLastL of the four outputs, in-half steps first
      const VF8* o = nY[kLastV];
      constexpr int p = kLastL % 4 / 2 * 2, q = kLastL % 2 * 2;
      const VF8 a = __builtin_shufflevector(o[0], o[1], p, 8 + p, p + 1, 9 + p, p + 4, 12 + p, p + 5, 13 + p);
      const VF8 b = __builtin_shufflevector(o[2], o[3], p, 8 + p, p + 1, 9 + p, p + 4, 12 + p, p + 5, 13 + p);
      const VF8 c = __builtin_shufflevector(a, b, q, q + 1, 8 + q, 9 + q, q + 4, q + 5, 12 + q, 13 + q);
      Store4(y + 2 + 4 * (k - kLastLag), Half(c, kLastL / 4));
    }
  };
  for (int k = 0; k < G + kLastLag; ++k) {
    if (k >= kLastLag && k < G) step(k, std::true_type{});
    else step(k, std::false_type{});
  }

  ChunkTail<K>(u, y, n, G, ff, fb, z, [&](int j, float* uu, float* yy) {
    const int v = j / 8, l = j % 8;
    uu[0] = U2[v][l], uu[1] = U3[v][l], yy[0] = H[0][v][2][l], yy[1] = H[0][v][3][l];
  });
}

// The cascade's block method section by section: each section's feed-forward pass over the block into the work
// buffer, then its recursive pass.
void BlockCascadeSections(const IIRState* st, const float* x, float* y, int n) {
  const int S = st->sectionCount;
  if (int64_t{n} <= 4 * int64_t{S} || iir::StepsOnly(st)) {
    StepsCascade(st, x, y, n);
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

// Block filtering with the section-by-section method for cascades.
[[gnu::noinline]] StatusCode FilterSections(const float* src, float* dst, int len, IIRState* st) {
  if (!st || !src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (st->id != iir::kII01 && st->id != iir::kII02) return tulStsContextMatchErr;
  const bool cascade = st->id == iir::kII02;
  if constexpr (kLevel == kMX) {
    if (cascade) GenericCascade(st, src, dst, len);
    else GenericOrder(st, src, dst, len);
  } else {
    for (int at = 0; at < len;) {
      const int n = len - at < iir::kBlock ? len - at : iir::kBlock;
      if (cascade) BlockCascadeSections(st, src + at, dst + at, n);
      else BlockOrder(st, src + at, dst + at, n);
      at += n;
    }
  }
  return tulStsNoErr;
}

template <class V, int... K>
void RunChunk(int k, const float* u, float* y, int n, const float* taps, const float* ff, const float* fb, float* z,
              std::integer_sequence<int, K...>) {
  ((k == K + 1 ? CascadeChunk<V, K + 1>(u, y, n, taps, ff, fb, z) : void()), ...);
}

// Chunks of at least this many sections run with the sections across the lanes.
inline constexpr int kLanesFrom = 5;
template <int... K>
void RunLanes(int k, const float* u, float* y, int n, const float* taps, const float* ff, const float* fb, float* z,
              std::integer_sequence<int, K...>) {
  ((k == K + kLanesFrom ? CascadeChunk<K + kLanesFrom, (K + kLanesFrom <= 8 ? 2 : 1)>(u, y, n, taps, ff, fb, z)
                        : void()),
   ...);
}

// Whether every one of v[0..n) is finite.
bool AllFinite(const float* v, int n) {
  int i = 0;
  VF4 acc[4] = {};  // 0 for finite lanes, NaN where an infinity or a NaN was met
  for (; i + 16 <= n; i += 16) {
    for (int q = 0; q < 4; ++q) {
      const VF4 a = simd::LoadV<VF4>(v + i + 4 * q);
      acc[q] = acc[q] + (a - a);
    }
  }
  for (; i + 4 <= n; i += 4) {
    const VF4 a = simd::LoadV<VF4>(v + i);
    acc[0] = acc[0] + (a - a);
  }
  acc[0] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  float tail = 0;
  for (; i < n; ++i) tail = tail + (v[i] - v[i]);
  bool finite = tail == tail;
  for (int q = 0; q < 4; ++q) finite = finite && acc[0][q] == acc[0][q];
  return finite;
}

// A block of n > 4S samples. The wavefront computes every value of the section-by-section method in the same
// order, so where every value is finite its outputs and delay line are those of that method bit for bit (the lane
// form drops products by the look-ahead rows' fixed ones and zeros, which change no finite value). Which of two
// NaN operands an addition or product passes on depends on the instruction's operand order, which the two codes
// do not share, and an infinity times one of those zeros is a NaN; an infinity or a NaN cannot vanish from a
// filter's outputs or delay line once made, so a block that ends with one there is filtered again, from the saved
// input and delay line, section by section.
void BlockCascade(IIRState* st, const float* x, float* y, int n, bool roundsDown) {
  const int S = st->sectionCount;
  if (int64_t{n} <= 4 * int64_t{S} || iir::StepsOnly(st)) {
    FilterSections(x, y, n, st);
    return;
  }
  const float* taps = static_cast<const float*>(st->taps);
  const float* ff = static_cast<const float*>(st->ffTable);
  const float* fb = static_cast<const float*>(st->fbTable);
  float* z = static_cast<float*>(st->delayLine);
  float* work = static_cast<float*>(st->workBuf);
  float saved[2 * (iir::kBlock / 4)];  // n > 4S, n <= 1024: S < 256
  for (int i = 0; i < 2 * S; ++i) saved[i] = z[i];
  if (x == y) tulsCopy_32f(x, work, n);
  const float* u = x;
#if QUILLON_SIMD_AVX
  // Chunks of up to 16 sections, full chunks first (the lane form's cost goes by vectors). The lane form leaves out
  // the look-ahead rows' products by their fixed zeros, whose sums with zeros make +0 in every rounding direction but
  // downward: a call that rounds down runs chunks of up to four sections in the form that keeps them.
  constexpr int kMaxChunk = 16;
  const int maxChunk = roundsDown ? kLanesFrom - 1 : kMaxChunk;
  for (int s = 0; s < S;) {
    const int k = S - s < maxChunk ? S - s : maxChunk;
    if (k >= kLanesFrom) {
      RunLanes(k, u, y, n, taps + 5 * s, ff + 12 * s, fb + 20 * s, z + 2 * s,
               std::make_integer_sequence<int, kMaxChunk + 1 - kLanesFrom>{});
    } else if (k >= 2) {
      RunChunk<VF8>(k, u, y, n, taps + 5 * s, ff + 12 * s, fb + 20 * s, z + 2 * s,
                   std::make_integer_sequence<int, kLanesFrom - 1>{});
    } else {
      CascadeChunk<VF4, 1>(u, y, n, taps + 5 * s, ff + 12 * s, fb + 20 * s, z + 2 * s);
    }
    s += k;
    u = y;
  }
#else
  (void)roundsDown;
  constexpr int kMaxChunk = 4;
  const int chunks = (S + kMaxChunk - 1) / kMaxChunk;
  for (int c = 0, s = 0; c < chunks; ++c) {
    const int k = S / chunks + (c < S % chunks ? 1 : 0);
    RunChunk<VF4>(k, u, y, n, taps + 5 * s, ff + 12 * s, fb + 20 * s, z + 2 * s, std::make_integer_sequence<int, 4>{});
    s += k;
    u = y;
  }
#endif
  if (AllFinite(y, n) && AllFinite(z, 2 * S)) return;
  for (int i = 0; i < 2 * S; ++i) z[i] = saved[i];
  if (x == y) tulsCopy_32f(work, y, n);
  FilterSections(x, y, n, st);
}

StatusCode Filter(const float* src, float* dst, int len, IIRState* st) {
  if constexpr (kLevel != kMX) {
    if (st && src && dst && len >= 1 && st->id == iir::kII02) {
      const bool roundsDown = (simd::GetCsr() & 0x6000u) == 0x2000u;
      for (int at = 0; at < len;) {
        const int n = len - at < iir::kBlock ? len - at : iir::kBlock;
        BlockCascade(st, src + at, dst + at, n, roundsDown);
        at += n;
      }
      simd::EndWide();
      return tulStsNoErr;
    }
  }
  return FilterSections(src, dst, len, st);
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
