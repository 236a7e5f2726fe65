// IIR filtering of complex single-precision data through states with complex single-precision taps: arbitrary
// order (II03) and biquad cascades (II04), one sample at a time or in blocks. The generic level runs the transposed
// direct form II sample by sample (two samples per pass for order 2 and above); the vector levels filter blocks of
// up to 1024 samples by a feed-forward pass, one-sample steps for the first outputs, a recursive pass that makes
// four outputs per group from the look-ahead table and a rebuild of the delay line. The passes are one 128-bit code
// (m7, u8, n8, y8) and one 256-bit code (e9, l9) whose feed-forward sums follow the 32-byte alignment of the
// source; l9 fuses the scalar steps of the block method. The one-sample steps change their grouping from order 4
// (five sections for a cascade) on, where they read the state's one-sample table.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "filters/iir/iir_state.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

namespace {

using Cx = Complex32f;
inline constexpr bool kFused = kLevel == kL9;
inline constexpr bool kWide = iir::IsWide(kLevel);
inline constexpr int kWidth = kWide ? 8 : 4;  // floats per half of a broadcast form

// VF4 holds two interleaved samples, VF8 four.
inline VF4 Splat4(float x) { return VF4{x, x, x, x}; }
inline VF8 Splat8(float x) { return VF8{x, x, x, x, x, x, x, x}; }
inline VF4 Load4(const float* p) { return simd::Load<VF4>(p); }
inline VF8 Load8(const float* p) { return simd::Load<VF8>(p); }
inline VF4 Swap(VF4 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }

inline Cx Add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx Sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
// A rounded real product. Every product of the scalar steps goes through it: at l9 the vectoriser would otherwise
// pair the real and imaginary parts of complex arithmetic into fused multiply-add-subtract instructions, which keep
// the products unrounded (-ffp-contract=off notwithstanding).
inline float Prod(float a, float b) { return simd::Rounded(a * b); }
// p q from rounded real products.
inline Cx Mul(Cx p, Cx q) { return {Prod(p.re, q.re) - Prod(p.im, q.im), Prod(p.re, q.im) + Prod(p.im, q.re)}; }
// acc + p q and acc - p q: fused at l9, else the product rounded first.
inline Cx MulAdd(Cx p, Cx q, Cx acc) {
  if constexpr (kFused) {
    return {std::fma(p.re, q.re, std::fma(-p.im, q.im, acc.re)), std::fma(p.re, q.im, std::fma(p.im, q.re, acc.im))};
  } else {
    return Add(acc, Mul(p, q));
  }
}
inline Cx MulSub(Cx p, Cx q, Cx acc) {
  if constexpr (kFused) {
    return {std::fma(-p.re, q.re, std::fma(p.im, q.im, acc.re)), std::fma(-p.re, q.im, std::fma(-p.im, q.re, acc.im))};
  } else {
    return Sub(acc, Mul(p, q));
  }
}
// The contribution of a sample y through a lane of a lane form (Re p, Im p | -Im p, Re p): Re y times the plain
// half plus Im y times the rotated half.
inline Cx Lane(const float* plain, const float* rotated, Cx y) {
  return {Prod(y.re, plain[0]) + Prod(y.im, rotated[0]), Prod(y.re, plain[1]) + Prod(y.im, rotated[1])};
}

// ---- one-sample steps --------------------------------------------------------------------------------------------

inline Cx StepOrder(const IIRState* st, Cx x) {
  const int N = st->order;
  const Cx* B = static_cast<const Cx*>(st->taps);
  const Cx* A = B + N;  // A[k], k = 1..N
  Cx* d = static_cast<Cx*>(st->delayLine);
  Cx y;
  if constexpr (kLevel == kMX) {
    y = {(Prod(x.re, B[0].re) + d[0].re) - Prod(x.im, B[0].im), (Prod(B[0].re, x.im) + d[0].im) + Prod(B[0].im, x.re)};
    for (int i = 0; i < N; ++i) {
      const Cx b = B[i + 1], a = A[i + 1];
      d[i] = {(((Prod(b.re, x.re) - Prod(x.im, b.im)) - Prod(a.re, y.re)) + Prod(y.im, a.im)) + d[i + 1].re,
              (((Prod(b.re, x.im) + Prod(b.im, x.re)) - Prod(a.re, y.im)) - Prod(a.im, y.re)) + d[i + 1].im};
    }
    return y;
  } else {
    if (N <= 3) {
      y = Add(Mul(B[0], x), d[0]);
      for (int i = 0; i < N; ++i) d[i] = Add(Sub(Mul(B[i + 1], x), Mul(A[i + 1], y)), d[i + 1]);
      return y;
    }
    // From order 4: the one-sample table, column form of B0, then per pair of positions the column form of the
    // feed-forward taps and the lane form of the negated feedback taps.
    const float* aux = static_cast<const float*>(st->auxTable);
    const Cx B0{aux[0], aux[3]};
    y = {(d[0].re + Prod(B0.re, x.re)) - Prod(B0.im, x.im), (d[0].im + Prod(B0.re, x.im)) + Prod(B0.im, x.re)};
    const float* g = aux + 4;
    for (int i = 0; i < N; i += 2, g += 16) {
      for (int e = 0; e < 2 && i + e < N; ++e) {
        const Cx b{g[2 * e], g[5 + 2 * e]};
        const Cx c{g[8 + 2 * e], g[9 + 2 * e]};
        d[i + e] = Add(Add(Mul(b, x), Mul(c, y)), d[i + e + 1]);
      }
    }
    return y;
  }
}

inline Cx StepCascade(const IIRState* st, Cx u) {
  const int S = st->sectionCount;
  const Cx* t = static_cast<const Cx*>(st->taps);
  Cx* z = static_cast<Cx*>(st->delayLine);
  if constexpr (kLevel == kMX) {
    for (int s = 0; s < S; ++s, t += 5, z += 2) {
      const Cx B0 = t[0], B1 = t[1], B2 = t[2], A1 = t[3], A2 = t[4];
      const Cx v{(Prod(u.re, B0.re) + z[0].re) - Prod(u.im, B0.im), (Prod(B0.re, u.im) + z[0].im) + Prod(B0.im, u.re)};
      const Cx z1{(((z[1].re - Prod(A1.re, v.re)) + Prod(A1.im, v.im)) + Prod(B1.re, u.re)) - Prod(u.im, B1.im),
                  (((z[1].im - Prod(A1.re, v.im)) - Prod(A1.im, v.re)) + Prod(B1.re, u.im)) + Prod(B1.im, u.re)};
      const Cx z2{((Prod(B2.re, u.re) - Prod(A2.re, v.re)) + Prod(A2.im, v.im)) - Prod(u.im, B2.im),
                  ((Prod(u.im, B2.re) - Prod(A2.re, v.im)) - Prod(A2.im, v.re)) + Prod(u.re, B2.im)};
      z[0] = z1, z[1] = z2, u = v;
    }
    return u;
  } else {
    if (S <= 4) {
      for (int s = 0; s < S; ++s, t += 5, z += 2) {
        const Cx B0 = t[0], B1 = t[1], B2 = t[2], A1 = t[3], A2 = t[4];
        const Cx v{(Prod(B0.re, u.re) + z[0].re) - Prod(B0.im, u.im), (Prod(B0.re, u.im) + z[0].im) + Prod(B0.im, u.re)};
        const Cx a1v = Mul(A1, v);
        const Cx z1{((Prod(B1.re, u.re) + z[1].re) - Prod(B1.im, u.im)) - a1v.re,
                    ((Prod(B1.re, u.im) + z[1].im) + Prod(B1.im, u.re)) - a1v.im};
        z[1] = Sub(Mul(B2, u), Mul(A2, v));
        z[0] = z1, u = v;
      }
      return u;
    }
    // From five sections: the per-section table (lane forms of B0, of (B1, B2) and of (c1, c2)).
    const float* aux = static_cast<const float*>(st->auxTable);
    for (int s = 0; s < S; ++s, aux += 20, z += 2) {
      const Cx v = Add(Lane(aux, aux + 2, u), z[0]);
      const Cx z1 = Add(Add(z[1], Lane(aux + 4, aux + 8, u)), Lane(aux + 12, aux + 16, v));
      z[1] = Add(Lane(aux + 6, aux + 10, u), Lane(aux + 14, aux + 18, v));
      z[0] = z1, u = v;
    }
    return u;
  }
}

// ---- generic level ----------------------------------------------------------------------------------------------

// The complex arithmetic of the shared recurrence, products from rounded real products.
inline Cx operator*(Cx p, Cx q) { return Mul(p, q); }
inline Cx operator+(Cx a, Cx b) { return Add(a, b); }
inline Cx operator-(Cx a, Cx b) { return Sub(a, b); }
#include "filters/iir/iir_generic.inc"

void GenericOrder(const IIRState* st, const Cx* src, Cx* dst, int len) {
  TwoSampleOrder(st, src, dst, len, [st](Cx x) { return StepOrder(st, x); });
}

// ---- block kernels -------------------------------------------------------------------------------------------------

// Feed-forward: work[j] = sum over m = 0..N of B[N-m] x[j+m]. P is the plain product (Re B Re x, Re B Im x), Q the
// swapped one (-Im B Im x, Im B Re x); the grouping depends on the code and, at the 256-bit code, on whether the
// source lies on a 32-byte boundary.
struct PQ {
  Cx p, q;
};
inline PQ Products(const float* entry, Cx x) {
  const float re = entry[0], im = entry[kWidth + 1];
  return {{Prod(re, x.re), Prod(re, x.im)}, {-Prod(im, x.im), Prod(im, x.re)}};
}
inline Cx Sum(Cx a, Cx b) { return Add(a, b); }

void BlockFF(const Cx* x, Cx* work, int count, const float* ff, int N) {
  const bool aligned = kWide && reinterpret_cast<uintptr_t>(x) % 32 == 0;
  const bool paired = kWide && aligned;  // (P + Q) pairs first
  // Outputs taken by the vector steps; the rest are made one at a time.
  int mod;
  if (N == 1) mod = kWide ? 16 : 8;
  else if (N == 2) mod = kWide ? 8 : 4;
  else if (N == 3) mod = 4;
  else mod = kWide ? 4 : 2;
  const int vec = count - count % mod;
  auto at = [&](int j, int m) { return Products(ff + 2 * kWidth * (N - m), x[j + m]); };
  // Two outputs per vector: P = X (Re B, ...), Q = swapped X (-Im B, Im B, ...), each lane with the tree below.
  const float* xf = reinterpret_cast<const float*>(x);
  struct VPQ {
    VF4 p, q;
  };
  auto vat = [&](int j, int m) {
    const float* e = ff + 2 * kWidth * (N - m);
    const VF4 X = Load4(xf + 2 * (j + m));
    return VPQ{X * Load4(e), Swap(X) * Load4(e + kWidth)};
  };
  for (int j = 0; j < vec; j += 2) {
    VF4 s = Splat4(0);
    if (N <= 3) {
      VPQ r[4] = {};
      for (int m = 0; m <= N; ++m) r[m] = vat(j, m);
      if (N == 1) {
        s = (r[0].p + r[1].p) + (r[0].q + r[1].q);
      } else if (!paired) {
        const VF4 P = N == 2 ? (r[0].p + r[1].p) + r[2].p : (r[0].p + r[1].p) + (r[2].p + r[3].p);
        const VF4 Q = N == 2 ? (r[0].q + r[1].q) + r[2].q : (r[0].q + r[1].q) + (r[2].q + r[3].q);
        s = P + Q;
      } else {
        const VF4 a = (r[0].p + r[0].q) + (r[1].p + r[1].q);
        s = N == 2 ? a + (r[2].p + r[2].q) : a + ((r[2].p + r[2].q) + (r[3].p + r[3].q));
      }
    } else {
      int m = 0;
      for (; m + 4 <= N + 1; m += 4) {
        const VPQ r0 = vat(j, m), r1 = vat(j, m + 1), r2 = vat(j, m + 2), r3 = vat(j, m + 3);
        if (paired) s = (((r0.p + r0.q) + (r1.p + r1.q)) + ((r2.p + r2.q) + (r3.p + r3.q))) + s;
        else s = (s + ((r0.p + r1.p) + (r2.p + r3.p))) + ((r0.q + r1.q) + (r2.q + r3.q));
      }
      const int left = N + 1 - m;
      if (left > 0) {
        const VPQ r0 = vat(j, m), r1 = left > 1 ? vat(j, m + 1) : VPQ{}, r2 = left > 2 ? vat(j, m + 2) : VPQ{};
        if (paired) {
          VF4 a = r0.p + r0.q;
          if (left > 1) a = a + (r1.p + r1.q);
          if (left > 2) a = a + (r2.p + r2.q);
          s = a + s;
        } else if (left == 3) {
          s = (s + (r1.q + r2.q)) + ((r0.p + r1.p) + (r2.p + r0.q));
        } else if (left == 2) {
          s = s + ((r0.p + r1.p) + (r0.q + r1.q));
        } else {
          s = s + (r0.p + r0.q);
        }
      }
    }
    simd::Store(reinterpret_cast<float*>(work + j), s);
  }
  for (int j = vec; j < count; ++j) {
    Cx s{0, 0};
    for (int m = 0; m <= N; ++m) {
      const PQ r = at(j, m);
      s = Add(Add(s, r.p), r.q);
    }
    work[j] = s;
  }
}

// Recursive pass: y[N+j] = work[j] + sum over k = 1..N of c[k] y[N+j-k], four outputs per group.
void BlockFB(const Cx* work, Cx* y, int count, const float* fb, int N) {
  const int end = N + count;
  int t = N;
  for (; t + 4 <= end; t += 4) {
    const Cx* w = work + (t - N);
    float* out = reinterpret_cast<float*>(y + t);
    if constexpr (!kWide) {
      // Two running pairs: SA for y[t], y[t+1] (first lane form of each entry), SB for y[t+2], y[t+3] (second).
      auto CA = [fb](int e, Cx v) { return Splat4(v.re) * Load4(fb + 16 * e) + Splat4(v.im) * Load4(fb + 16 * e + 4); };
      auto CB = [fb](int e, Cx v) {
        return Splat4(v.re) * Load4(fb + 16 * e + 8) + Splat4(v.im) * Load4(fb + 16 * e + 12);
      };
      VF4 SA = Splat4(0), SB = Splat4(0);
      int k = N;
      for (; k >= 2; k -= 2) {
        const Cx ya = y[t - k], yb = y[t - k + 1];
        SA = SA + (CA(k - 1, ya) + CA(k - 2, yb));
        SB = SB + (CB(k - 2, yb) + CB(k - 1, ya));
      }
      if (k == 1) SA = SA + CA(0, y[t - 1]), SB = SB + CB(0, y[t - 1]);
      SA = SA + CA(N, w[0]);
      SB = ((SB + CB(N, w[0])) + CA(0, w[1])) + CA(N, w[2]);
      SA = SA + VF4{0, 0, w[1].re, w[1].im};
      SB = SB + VF4{0, 0, w[3].re, w[3].im};
      simd::Store(out, SA);
      simd::Store(out + 4, SB);
    } else {
      auto C = [fb](int e, Cx v) { return Splat8(v.re) * Load8(fb + 16 * e) + Splat8(v.im) * Load8(fb + 16 * e + 8); };
      VF8 S = Splat8(0);
      int k = N;
      for (; k >= 2; k -= 2) S = C(k - 1, y[t - k]) + (C(k - 2, y[t - k + 1]) + S);
      if (k == 1) S = C(0, y[t - 1]) + S;
      simd::Store(out, (S + Load8(reinterpret_cast<const float*>(w))) + ((C(N + 1, w[1]) + C(N, w[0])) + C(N + 2, w[2])));
    }
  }
  for (; t < end; ++t) {
    Cx s{0, 0};
    for (int k = N; k >= 1; --k) s = Add(s, Lane(fb + 16 * (k - 1), fb + 16 * (k - 1) + (kWide ? 8 : 4), y[t - k]));
    y[t] = Add(s, work[t - N]);
  }
}

// ---- block method ----------------------------------------------------------------------------------------------

void BlockOrder(const IIRState* st, const Cx* x, Cx* y, int n) {
  const int N = st->order;
  if (int64_t{n} <= 4 * int64_t{N} || iir::StepsOnly(st)) {
    for (int i = 0; i < n; ++i) y[i] = StepOrder(st, x[i]);
    return;
  }
  const Cx* B = static_cast<const Cx*>(st->taps);
  const Cx* A = B + N;
  Cx* z = static_cast<Cx*>(st->delayLine);
  Cx* work = static_cast<Cx*>(st->workBuf);
  BlockFF(x, work, n - N, static_cast<const float*>(st->ffTable), N);
  for (int i = 0; i < N; ++i) y[i] = StepOrder(st, x[i]);
  for (int i = 0; i < N; ++i) {
    Cx s{0, 0};
    for (int k = N; k >= i + 1; --k) s = MulAdd(B[k], x[n + i - k], s);
    z[i] = s;
  }
  BlockFB(work, y, n - N, static_cast<const float*>(st->fbTable), N);
  for (int i = 0; i < N; ++i) {
    Cx s = z[i];
    for (int k = N; k >= i + 1; --k) s = MulSub(A[k], y[n + i - k], s);
    z[i] = s;
  }
}

void BlockCascade(const IIRState* st, const Cx* x, Cx* y, int n) {
  const int S = st->sectionCount;
  if (int64_t{n} <= 4 * int64_t{S} || iir::StepsOnly(st)) {
    for (int i = 0; i < n; ++i) y[i] = StepCascade(st, x[i]);
    return;
  }
  const Cx* taps = static_cast<const Cx*>(st->taps);
  const float* ff = static_cast<const float*>(st->ffTable);
  const float* fb = static_cast<const float*>(st->fbTable);
  Cx* zl = static_cast<Cx*>(st->delayLine);
  Cx* work = static_cast<Cx*>(st->workBuf);
  const int ffSlice = 6 * kWidth, fbSlice = kWide ? 80 : 48;
  const Cx* u = x;
  for (int s = 0; s < S; ++s, u = y) {
    const Cx* c = taps + 5 * s;
    const Cx B0 = c[0], B1 = c[1], B2 = c[2], A1 = c[3], A2 = c[4];
    Cx* z = zl + 2 * s;
    BlockFF(u, work, n - 2, ff + ffSlice * s, 2);
    const Cx u0 = u[0], u1 = u[1], un2 = u[n - 2], un1 = u[n - 1];
    const Cx y0 = MulAdd(B0, u0, z[0]);
    const Cx y1 = MulAdd(B1, u0, MulAdd(B0, u1, MulSub(A1, y0, z[1])));
    y[0] = y0, y[1] = y1;
    z[0] = MulAdd(B1, un1, MulAdd(B2, un2, Cx{0, 0}));
    z[1] = MulAdd(B2, un1, Cx{0, 0});
    BlockFB(work, y, n - 2, fb + fbSlice * s, 2);
    z[0] = MulSub(A1, y[n - 1], MulSub(A2, y[n - 2], z[0]));
    z[1] = MulSub(A2, y[n - 1], z[1]);
  }
}

StatusCode Filter(const Cx* src, Cx* dst, int len, IIRState* st) {
  if (!st || !src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (st->id != iir::kII03 && st->id != iir::kII04) return tulStsContextMatchErr;
  const bool cascade = st->id == iir::kII04;
  if constexpr (kLevel == kMX) {
    if (cascade) {
      for (int i = 0; i < len; ++i) dst[i] = StepCascade(st, src[i]);
    } else {
      GenericOrder(st, src, dst, len);
    }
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

}  // namespace

StatusCode tulsIIR_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, IIRState* pState) {
  return Filter(pSrc, pDst, len, pState);
}
StatusCode tulsIIR_32fc_I(Complex32f* pSrcDst, int len, IIRState* pState) {
  return Filter(pSrcDst, pSrcDst, len, pState);
}

StatusCode tulsIIROne_32fc(Complex32f src, Complex32f* pDstVal, IIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  if (pState->id == iir::kII03) {
    *pDstVal = StepOrder(pState, src);
  } else if (pState->id == iir::kII04) {
    *pDstVal = StepCascade(pState, src);
  } else {
    return tulStsContextMatchErr;
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
