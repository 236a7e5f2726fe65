// IIR filtering of complex single-precision data through states with complex single-precision taps: arbitrary
// order (II03) and biquad cascades (II04), one sample at a time or in blocks. The generic level runs the transposed
// direct form II sample by sample (two samples per pass for order 2 and above); the vector levels filter blocks of
// up to 1024 samples by a feed-forward pass, one-sample steps for the first outputs, a recursive pass that makes
// four outputs per group from the look-ahead table and a rebuild of the delay line. The passes are one 128-bit code
// (m7, u8, n8, y8) and one 256-bit code (e9, l9) whose feed-forward sums follow the 32-byte alignment of the
// source; l9 fuses the scalar steps of the block method. The one-sample steps change their grouping from order 4
// (five sections for a cascade) on, where they read the state's one-sample table; at l9 a run of them keeps the
// delay line in registers.
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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
template <class T>
inline T Prod(T a, T b) {
  return simd::Rounded(a * b);
}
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

// One step of order N over the taps B (A = B + N), the one-sample table aux (read from order 4 at the vector
// levels; null at the generic level) and the delay line d[0..N], d[N] the spare (+0). kSpareFirst (orders up to 3
// at the vector levels): the last position adds the spare to the feed-forward product before the feedback product
// is subtracted, the same value where the control register keeps tiny values (iir::KeepsTinyValues) and one sum
// fewer on the path from y to y for order 1.
template <bool kSpareFirst = false>
[[gnu::always_inline]] inline Cx StepOrderOn(const Cx* B, const float* aux, Cx* d, int N, Cx x) {
  const Cx* A = B + N;  // A[k], k = 1..N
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
      for (int i = 0; i + 1 < N; ++i) d[i] = Add(Sub(Mul(B[i + 1], x), Mul(A[i + 1], y)), d[i + 1]);
      if constexpr (kSpareFirst) d[N - 1] = Sub(Add(Mul(B[N], x), d[N]), Mul(A[N], y));
      else d[N - 1] = Add(Sub(Mul(B[N], x), Mul(A[N], y)), d[N]);
      return y;
    }
    // From order 4: the one-sample table, column form of B0, then per pair of positions the column form of the
    // feed-forward taps and the lane form of the negated feedback taps.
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

inline const float* OneTable(const IIRState* st) {
  return kLevel == kMX ? nullptr : static_cast<const float*>(st->auxTable);
}

inline Cx StepOrder(const IIRState* st, Cx x) {
  return StepOrderOn(static_cast<const Cx*>(st->taps), OneTable(st), static_cast<Cx*>(st->delayLine), st->order, x);
}

// One step of K sections over their taps t (B0, B1, B2, A1, A2 each), their part of the section table aux (20
// floats each; read when `table`, the form of cascades of five sections and more at the vector levels) and their
// delay values z (two each).
[[gnu::always_inline]] inline Cx StepSectionsOn(const Cx* t, const float* aux, Cx* z, int K, bool table, Cx u) {
  if constexpr (kLevel == kMX) {
    for (int s = 0; s < K; ++s, t += 5, z += 2) {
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
    if (!table) {
      for (int s = 0; s < K; ++s, t += 5, z += 2) {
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
    // The per-section table: lane forms of B0, of (B1, B2) and of (c1, c2).
    for (int s = 0; s < K; ++s, aux += 20, z += 2) {
      const Cx v = Add(Lane(aux, aux + 2, u), z[0]);
      const Cx z1 = Add(Add(z[1], Lane(aux + 4, aux + 8, u)), Lane(aux + 12, aux + 16, v));
      z[1] = Add(Lane(aux + 6, aux + 10, u), Lane(aux + 14, aux + 18, v));
      z[0] = z1, u = v;
    }
    return u;
  }
}

// The table form from five sections (the vector levels).
inline bool TableForm(const IIRState* st) { return kLevel != kMX && st->sectionCount > 4; }

inline Cx StepCascade(const IIRState* st, Cx u) {
  return StepSectionsOn(static_cast<const Cx*>(st->taps), OneTable(st), static_cast<Cx*>(st->delayLine),
                        st->sectionCount, TableForm(st), u);
}

// ---- runs of one-sample steps -------------------------------------------------------------------------------------
//
// At l9 a run of steps over a call keeps the taps and the delay line in locals, which the compiler holds in
// registers between samples (the state's delay line, which the outputs may alias, would be stored and loaded again
// at every sample), for orders up to 8 and in chunks of up to 4 sections. Each step makes every value of the step
// above by the same operations on the same operands in the same order (where two NaNs meet, the operand order the
// compiler gives an addition or a product decides which one comes out, here as there); the vector forms put values
// that the step makes one after the other side by side in lanes.

#if QUILLON_SIMD_AVX2
// The first two floats of v to p.
template <class V>
inline void StoreLow(Cx* p, V v) {
  std::memcpy(p, &v, sizeof(Cx));
}

// Lanes 0 and 2 a - b, lanes 1 and 3 a + b.
inline VF4 AddSub(VF4 a, VF4 b) { return reinterpret_cast<VF4>(_mm_addsub_ps(a, b)); }

// Orders 1 and 2: the step above on locals, the real and imaginary parts in scalar registers (the lanes below take
// more operations per sample for so short a delay line than they save).
template <int N, bool kSpareFirst>
[[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] void StepsOrderHeld(const IIRState* st, const Cx* x, Cx* y,
                                                                             int n) {
  const Cx* taps = static_cast<const Cx*>(st->taps);
  Cx* dl = static_cast<Cx*>(st->delayLine);
  Cx B[2 * N + 1], d[N + 1];
  for (int k = 0; k <= 2 * N; ++k) B[k] = taps[k];
  for (int k = 0; k <= N; ++k) d[k] = dl[k];  // d[N]: the spare
  for (int i = 0; i < n; ++i) y[i] = StepOrderOn<kSpareFirst>(B, nullptr, d, N, x[i]);
  for (int k = 0; k < N; ++k) dl[k] = d[k];
}

template <int N, int L>
constexpr int NextLane(int i) {
  return i + 1 < N ? i + 1 : L;
}

// From order 3: the positions across the lanes (four to order 4, eight beyond), the real parts in one vector and
// the imaginary parts in another. Per sample y, in every lane, then the products and sums of every position at
// once; the delay values move down one lane, the spare +0 entering the last position.
template <int N>
[[gnu::noinline]] void StepsOrderLanes(const IIRState* st, const Cx* x, Cx* y, int n) {
  constexpr bool kTable = N >= 4;  // StepOrderOn's form from order 4
  using V = std::conditional_t<(N <= 4), VF4, VF8>;
  constexpr int L = simd::kLanes<V>;
  const Cx* B = static_cast<const Cx*>(st->taps);
  const float* aux = OneTable(st);
  Cx* dl = static_cast<Cx*>(st->delayLine);
  // Lane i: position i's feed-forward tap (B(i+1), or the table's) and feedback tap (A(i+1), or the table's
  // negated one); lanes from N hold zeros.
  alignas(32) float br[L] = {}, bi[L] = {}, fr[L] = {}, fi[L] = {}, dr[L] = {}, di[L] = {};
  const Cx B0 = kTable ? Cx{aux[0], aux[3]} : B[0];
  for (int i = 0; i < N; ++i) {
    Cx b = B[i + 1], f = B[N + i + 1];
    if constexpr (kTable) {
      const float* g = aux + 4 + 16 * (i / 2);
      const int e = i % 2;
      b = {g[2 * e], g[5 + 2 * e]}, f = {g[8 + 2 * e], g[9 + 2 * e]};
    }
    br[i] = b.re, bi[i] = b.im, fr[i] = f.re, fi[i] = f.im, dr[i] = dl[i].re, di[i] = dl[i].im;
  }
  const V Br = simd::Load<V>(br), Bi = simd::Load<V>(bi), Fr = simd::Load<V>(fr), Fi = simd::Load<V>(fi);
  V Dr = simd::Load<V>(dr), Di = simd::Load<V>(di);
  auto splat = [](float v) {
    if constexpr (L == 4) return Splat4(v);
    else return Splat8(v);
  };
  auto lane = [](V v, int k) {  // lane k in every lane
    if constexpr (L == 4) return __builtin_shuffle(v, simd::IntLanes<V>{k, k, k, k});
    else return __builtin_shuffle(v, simd::IntLanes<V>{k, k, k, k, k, k, k, k});
  };
  auto next = [](V d) {  // lane i + 1 to lane i, zeros (the zero vector's lane L) from lane N - 1 on
    constexpr auto f = NextLane<N, L>;
    if constexpr (L == 4) return __builtin_shufflevector(d, V{}, f(0), f(1), f(2), f(3));
    else return __builtin_shufflevector(d, V{}, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
  };
  auto mul = [](V pr, V pi, V qr, V qi, V& re, V& im) {  // Mul(p, q)
    re = Prod(pr, qr) - Prod(pi, qi), im = Prod(pr, qi) + Prod(pi, qr);
  };
  auto update = [](V mb, V mf, V next) {  // a position's new value from Mul(b, x), Mul(f, y), the next position's
    if constexpr (kTable) return (mb + mf) + next;
    else return (mb - mf) + next;
  };
  // Position 0 also in every lane of Hr, Hi (made by the same operations as lane 0 of the delay line): y comes from
  // them in every lane, so that no shuffle lies on the path from y to y.
  const V F0r = lane(Fr, 0), F0i = lane(Fi, 0);
  V Hr = lane(Dr, 0), Hi = lane(Di, 0);
  for (int t = 0; t < n; ++t) {
    const float ur = x[t].re, ui = x[t].im;
    V Yr, Yi;
    if constexpr (kTable) {
      Yr = (Hr + splat(Prod(B0.re, ur))) - splat(Prod(B0.im, ui));
      Yi = (Hi + splat(Prod(B0.re, ui))) + splat(Prod(B0.im, ur));
    } else {
      Yr = splat(Prod(B0.re, ur) - Prod(B0.im, ui)) + Hr, Yi = splat(Prod(B0.re, ui) + Prod(B0.im, ur)) + Hi;
    }
    V mbr, mbi, mfr, mfi, hr, hi;
    mul(Br, Bi, splat(ur), splat(ui), mbr, mbi);
    mul(Fr, Fi, Yr, Yi, mfr, mfi);
    mul(F0r, F0i, Yr, Yi, hr, hi);
    Hr = update(lane(mbr, 0), hr, lane(Dr, 1)), Hi = update(lane(mbi, 0), hi, lane(Di, 1));
    Dr = update(mbr, mfr, next(Dr)), Di = update(mbi, mfi, next(Di));
    StoreLow(y + t, __builtin_shufflevector(Yr, Yi, 0, L, 1, L + 1));
  }
  for (int k = 0; k < N; ++k) dl[k] = {Dr[k], Di[k]};
}

// Order 1 adds the spare first where that gives the same value (its last position is its only one).
template <int N>
void StepsOrderFixed(const IIRState* st, const Cx* x, Cx* y, int n) {
  if constexpr (N == 1) {
    if (iir::KeepsTinyValues(simd::GetCsr())) return StepsOrderHeld<N, true>(st, x, y, n);
  }
  if constexpr (N <= 2) StepsOrderHeld<N, false>(st, x, y, n);
  else StepsOrderLanes<N>(st, x, y, n);
}

template <int... K>
inline bool StepsOrderLocal(int N, const IIRState* st, const Cx* x, Cx* y, int n, std::integer_sequence<int, K...>) {
  return ((N == K + 1 ? (StepsOrderFixed<K + 1>(st, x, y, n), true) : false) || ...);
}

// K sections from section `first` on over n samples from x into y (x may be y). A section's outputs do not depend
// on when they are made, so chunks of sections run one after the other over the call give the cascade's bits.
// One section: the step above on locals, the real and imaginary parts in scalar registers (the vector form below
// would put a shuffle on the path from z1 to z1).
template <int K, bool kTable>
[[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] void StepsSectionsHeld(const IIRState* st, int first,
                                                                                const Cx* x, Cx* y, int n) {
  const Cx* taps = static_cast<const Cx*>(st->taps) + 5 * first;
  Cx* zl = static_cast<Cx*>(st->delayLine) + 2 * first;
  Cx t[5 * K], z[2 * K];
  float aux[kTable ? 20 * K : 1] = {};
  for (int k = 0; k < 5 * K; ++k) t[k] = taps[k];
  if constexpr (kTable) {
    const float* a = OneTable(st) + 20 * first;
    for (int k = 0; k < 20 * K; ++k) aux[k] = a[k];
  }
  for (int k = 0; k < 2 * K; ++k) z[k] = zl[k];
  for (int i = 0; i < n; ++i) y[i] = StepSectionsOn(t, aux, z, K, kTable, x[i]);
  for (int k = 0; k < 2 * K; ++k) zl[k] = z[k];
}

// Two sections and more: each section's two delay values in one vector (z1 in the low half, z2 in the high one) and
// its two delay updates made side by side.
template <int K, bool kTable>
[[gnu::noinline]] void StepsSectionsLanes(const IIRState* st, int first, const Cx* x, Cx* y, int n) {
  const Cx* taps = static_cast<const Cx*>(st->taps) + 5 * first;
  const float* aux = kTable ? OneTable(st) + 20 * first : nullptr;
  Cx* zl = static_cast<Cx*>(st->delayLine) + 2 * first;
  // The per-section vectors: without the table B0.re, B0.im in every lane, then (B1, B2) and (A1, A2) as the real
  // parts and the imaginary parts of each in its half; with the table the lane forms (plain, rotated) of B0 (low
  // half), of (B1, B2) and of (c1, c2).
  VF4 C[K][6], Z[K];
  for (int s = 0; s < K; ++s) {
    const Cx* t = taps + 5 * s;
    if constexpr (kTable) {
      const float* a = aux + 20 * s;
      C[s][0] = VF4{a[0], a[1], 0, 0}, C[s][1] = VF4{a[2], a[3], 0, 0};
      for (int q = 0; q < 4; ++q) C[s][2 + q] = Load4(a + 4 + 4 * q);
    } else {
      C[s][0] = Splat4(t[0].re), C[s][1] = Splat4(t[0].im);
      C[s][2] = VF4{t[1].re, t[1].re, t[2].re, t[2].re}, C[s][3] = VF4{t[1].im, t[1].im, t[2].im, t[2].im};
      C[s][4] = VF4{t[3].re, t[3].re, t[4].re, t[4].re}, C[s][5] = VF4{t[3].im, t[3].im, t[4].im, t[4].im};
    }
    Z[s] = VF4{zl[2 * s].re, zl[2 * s].im, zl[2 * s + 1].re, zl[2 * s + 1].im};
  }
  auto blendLow = [](VF4 low, VF4 high) { return __builtin_shufflevector(low, high, 0, 1, 6, 7); };
  for (int t = 0; t < n; ++t) {
    VF4 U = VF4{x[t].re, x[t].im, x[t].re, x[t].im};  // (u, u); with the table (Re u, ...) and (Im u, ...)
    VF4 W = __builtin_shufflevector(U, U, 1, 0, 1, 0);
    if constexpr (kTable) W = Splat4(x[t].im), U = Splat4(x[t].re);
    for (int s = 0; s < K; ++s) {
      const VF4* c = C[s];
      const VF4 z2 = __builtin_shufflevector(Z[s], Z[s], 2, 3, 2, 3);
      if constexpr (kTable) {
        const VF4 v = (Prod(U, c[0]) + Prod(W, c[1])) + Z[s];  // low half
        const VF4 vr = __builtin_shufflevector(v, v, 0, 0, 0, 0), vi = __builtin_shufflevector(v, v, 1, 1, 1, 1);
        const VF4 lu = Prod(U, c[2]) + Prod(W, c[3]);
        Z[s] = blendLow(z2 + lu, lu) + (Prod(vr, c[4]) + Prod(vi, c[5]));
        U = vr, W = vi;
      } else {
        const VF4 v = AddSub(Prod(c[0], U) + Z[s], Prod(c[1], W));  // low half
        const VF4 vv = __builtin_shufflevector(v, v, 0, 1, 0, 1), vw = __builtin_shufflevector(v, v, 1, 0, 1, 0);
        const VF4 p = Prod(c[2], U);
        const VF4 ff = AddSub(blendLow(p + z2, p), Prod(c[3], W));      // Mul(B1, u) + z2 and Mul(B2, u)
        Z[s] = ff - AddSub(Prod(c[4], vv), Prod(c[5], vw));              // minus Mul(A1, v) and Mul(A2, v)
        U = vv, W = vw;
      }
    }
    StoreLow(y + t, kTable ? __builtin_shufflevector(U, W, 0, 4, 0, 4) : U);
  }
  for (int s = 0; s < K; ++s) zl[2 * s] = {Z[s][0], Z[s][1]}, zl[2 * s + 1] = {Z[s][2], Z[s][3]};
}

template <int K, bool kTable>
void StepsSectionsFixed(const IIRState* st, int first, const Cx* x, Cx* y, int n) {
  if constexpr (K == 1) StepsSectionsHeld<K, kTable>(st, first, x, y, n);
  else StepsSectionsLanes<K, kTable>(st, first, x, y, n);
}

template <int... K>
inline void StepsChunk(int k, bool table, const IIRState* st, int first, const Cx* x, Cx* y, int n,
                       std::integer_sequence<int, K...>) {
  ((k == K + 1 ? (table ? StepsSectionsFixed<K + 1, true>(st, first, x, y, n)
                        : StepsSectionsFixed<K + 1, false>(st, first, x, y, n))
               : void()),
   ...);
}
#endif

// Orders up to this one keep their delay line in registers through a run of steps; cascades run in chunks of up to
// kHeldSections sections, each chunk over the whole call (fewer sections per pass let the processor overlap more
// samples: a section waits for the one before it).
inline constexpr int kHeld = 8, kHeldSections = 4;

// n one-sample steps from x into y (x may be y).
void StepsOrder(const IIRState* st, const Cx* x, Cx* y, int n) {
#if QUILLON_SIMD_AVX2
  if constexpr (kLevel == kL9) {
    if (StepsOrderLocal(st->order, st, x, y, n, std::make_integer_sequence<int, kHeld>{})) return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = StepOrder(st, x[i]);
}

void StepsCascade(const IIRState* st, const Cx* x, Cx* y, int n) {
#if QUILLON_SIMD_AVX2
  if constexpr (kLevel == kL9) {
    const int S = st->sectionCount;
    const bool table = TableForm(st);
    const int chunks = (S + kHeldSections - 1) / kHeldSections;  // of as even sizes as may be
    for (int q = 0, s = 0; q < chunks; ++q) {
      const int k = S / chunks + (q < S % chunks ? 1 : 0);
      StepsChunk(k, table, st, s, x, y, n, std::make_integer_sequence<int, kHeldSections>{});
      s += k;
      x = y;
    }
    return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = StepCascade(st, x[i]);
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
    StepsOrder(st, x, y, n);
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
    StepsCascade(st, x, y, n);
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
