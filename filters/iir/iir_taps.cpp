// Tap normalisation and block tables of the IIR states. Every kind stores its taps times the reciprocal of a0; the
// vector levels add tables from which the block filters form four outputs at a time (eight for real order 2 at the
// AVX levels): feed-forward coefficients repeated across a vector, the look-ahead coefficients of past outputs and
// the first terms of the feedback impulse response, complex values in both sign patterns. Only l9 fuses multiply
// and add, and only where its tables say so; the other vector levels build the same values in their own layouts.
#include "frame/level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/iir/iir_state.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

namespace {

inline constexpr bool kFused = kLevel == kL9;
inline constexpr bool kWide = iir::IsWide(kLevel);

// ---- complex helpers --------------------------------------------------------------------------------------------

template <class C>
inline C Neg(C p) {
  return {-p.re, -p.im};
}
template <class C>
inline C Add(C p, C q) {
  return {p.re + q.re, p.im + q.im};
}
// A rounded product. The unfused complex products go through it: at l9 the vectoriser would otherwise pair their
// real and imaginary parts into fused multiply-add-subtract instructions (-ffp-contract=off notwithstanding).
template <class T>
inline T Prod(T a, T b) {
  return simd::Rounded(a * b);
}
// p * q, each product rounded (or, fused, one product fused into the other's sum).
template <bool F, class C>
inline C Mul(C p, C q) {
  if constexpr (F) return {std::fma(p.re, q.re, -(p.im * q.im)), std::fma(p.re, q.im, p.im * q.re)};
  else return {Prod(p.re, q.re) - Prod(p.im, q.im), Prod(p.re, q.im) + Prod(p.im, q.re)};
}
// acc + p * q: fused into the accumulator, or the product rounded and then added.
template <bool F, class C>
inline C MulAdd(C p, C q, C acc) {
  if constexpr (F) {
    return {std::fma(p.re, q.re, std::fma(-p.im, q.im, acc.re)), std::fma(p.re, q.im, std::fma(p.im, q.re, acc.im))};
  } else {
    return Add(acc, Mul<false>(p, q));
  }
}

// Float forms of a complex coefficient.
inline void Broadcast(float* d, Complex32f p, int width) {
  for (int k = 0; k < width; ++k) d[k] = p.re;
  for (int k = 0; k < width; k += 2) d[width + k] = -p.im, d[width + k + 1] = p.im;
}
// Lane form of p0..p{n-1} (n = 1, 2 or 4): the values, then (-Im, Re) of each.
inline void Lanes(float* d, const Complex32f* p, int n) {
  for (int k = 0; k < n; ++k) {
    d[2 * k] = p[k].re, d[2 * k + 1] = p[k].im;
    d[2 * n + 2 * k] = -p[k].im, d[2 * n + 2 * k + 1] = p[k].re;
  }
}
inline void Lanes2(float* d, Complex32f p, Complex32f q) {
  const Complex32f v[2] = {p, q};
  Lanes(d, v, 2);
}
inline void Lanes4(float* d, Complex32f p0, Complex32f p1, Complex32f p2, Complex32f p3) {
  const Complex32f v[4] = {p0, p1, p2, p3};
  Lanes(d, v, 4);
}
// Mirrored form of a double-precision complex value.
inline void Mirror(double* d, Complex64f p) { d[0] = p.re, d[1] = p.im, d[2] = p.im, d[3] = p.re; }

// The reciprocal of a complex a0 in double precision, from m = |a0|^2. An a0 whose square would leave the normal
// range of doubles is first scaled by a power of two (exactly), so its reciprocal is right wherever it is
// representable; other values give the bits of the plain formula.
template <bool F>
inline Complex64f Reciprocal(double re, double im) {
  const double big = std::max(std::fabs(re), std::fabs(im));
  int e = 0;
  if (std::isfinite(big) && big != 0 && (big < 0x1p-480 || big > 0x1p480)) {
    e = std::ilogb(big);
    re = std::ldexp(re, -e), im = std::ldexp(im, -e);
  }
  const double m = F ? std::fma(re, re, im * im) : re * re + im * im;
  Complex64f r{re / m, -im / m};
  if (e != 0) r = {std::ldexp(r.re, -e), std::ldexp(r.im, -e)};
  return r;
}
// v * R for the normalised taps: double products, one rounding at the store.
template <bool F>
inline Complex64f Scale(Complex64f v, Complex64f r) {
  if constexpr (F) return {std::fma(r.re, v.re, -(r.im * v.im)), std::fma(r.im, v.re, r.re * v.im)};
  else return {Prod(v.re, r.re) - Prod(v.im, r.im), Prod(v.re, r.im) + Prod(v.im, r.re)};
}
inline Complex32f Narrow(Complex64f v) { return {static_cast<float>(v.re), static_cast<float>(v.im)}; }
inline Complex64f Widen(Complex32f v) { return {v.re, v.im}; }

inline bool IsZero(Complex32f v) { return v.re == 0 && v.im == 0; }
inline bool IsZero(Complex64f v) { return v.re == 0 && v.im == 0; }

// ---- look-ahead coefficients of an arbitrary-order filter --------------------------------------------------------
// x_{0..3,i} from c[1..N] (c_k = 0 beyond N): the c1 term first, the added c(i+k+1) last and only where it exists.
template <class C>
struct Ahead {
  C x0, x1, x2, x3;
};
template <bool F, class C, class Get>
Ahead<C> LookAhead(Get c, int N, int i) {
  const C zero{};
  const C c1 = c(1), c2 = N >= 2 ? c(2) : zero, c3 = N >= 3 ? c(3) : zero;
  Ahead<C> x;
  x.x0 = c(i + 1);
  x.x1 = Mul<F>(c1, x.x0);
  if (i + 2 <= N) x.x1 = Add(x.x1, c(i + 2));
  x.x2 = MulAdd<F>(c2, x.x0, Mul<F>(c1, x.x1));
  if (i + 3 <= N) x.x2 = Add(x.x2, c(i + 3));
  x.x3 = MulAdd<F>(c3, x.x0, MulAdd<F>(c2, x.x1, Mul<F>(c1, x.x2)));
  if (i + 4 <= N) x.x3 = Add(x.x3, c(i + 4));
  return x;
}

// ---- II01: real taps, arbitrary order ---------------------------------------------------------------------------

// Matrix of eight outputs y[n..n+7] over x[n-2..n+7], y[n-2], y[n-1] for order 2 (12 rows of 8, then 24 zeros).
void SetTabOrder2(const float* t, float* M) {
  std::fill(M, M + 120, 0.0f);
  const float B0 = t[0], B1 = t[1], B2 = t[2], A2 = t[4], c1 = -t[3];
  for (int j = 0; j < 8; ++j) M[8 * j + j] = B2, M[8 * (j + 1) + j] = B1, M[8 * (j + 2) + j] = B0;
  M[8 * 10] = -A2;
  M[8 * 11] = c1;
  M[8 * 11 + 1] = -A2;
  for (int q = 0; q < 12; ++q) {
    float* row = M + 8 * q;
    if constexpr (kFused) {
      row[1] = std::fma(c1, row[0], row[1]);
      for (int j = 2; j < 8; ++j) row[j] = std::fma(c1, row[j - 1], -std::fma(A2, row[j - 2], -row[j]));
    } else {
      row[1] = row[1] + c1 * row[0];
      for (int j = 2; j < 8; ++j) row[j] = row[j] + ((c1 * row[j - 1]) - (A2 * row[j - 2]));
    }
  }
}

}  // namespace

StatusCode ownsIIRSetTaps_32f(const float* pTaps, IIRState* st) {
  const int N = st->order;
  const float* b = pTaps;
  const float* a = pTaps + N + 1;
  if (a[0] == 0) return tulStsDivByZeroErr;
  const float r = 1.0f / a[0];
  float* t = static_cast<float*>(st->taps);
  t[0] = b[0] * r;
  for (int k = 1; k <= N; ++k) t[k] = b[k] * r, t[N + k] = a[k] * r;
  if constexpr (kLevel == kMX) return tulStsNoErr;
  float* fb = static_cast<float*>(st->fbTable);
  if (kWide && N == 2) {
    SetTabOrder2(t, fb);
    return tulStsNoErr;
  }
  float* ff = static_cast<float*>(st->ffTable);
  for (int k = 0; k <= N; ++k) std::fill(ff + 4 * k, ff + 4 * k + 4, b[k] * r);
  auto F = [fb](int m, int j) -> float& { return fb[4 * (m - 1) + j]; };
  for (int m = 1; m <= N; ++m) F(m, 0) = (-r) * a[m];
  const float c1 = F(1, 0), c2 = N >= 2 ? F(2, 0) : 0.0f, c3 = N >= 3 ? F(3, 0) : 0.0f;
  for (int m = 1; m <= N; ++m) F(m, 1) = c1 * F(m, 0);
  for (int m = 1; m <= N - 1; ++m) F(m, 1) = F(m, 1) + F(m + 1, 0);
  for (int m = 1; m <= N; ++m) {
    if constexpr (kFused) F(m, 2) = std::fma(F(m, 1), c1, F(m, 0) * c2);
    else F(m, 2) = (F(m, 1) * c1) + (F(m, 0) * c2);
  }
  for (int m = 1; m <= N - 2; ++m) F(m, 2) = F(m, 2) + F(m + 2, 0);
  for (int m = 1; m <= N; ++m) {
    if constexpr (kFused) F(m, 3) = std::fma(F(m, 0), c3, std::fma(F(m, 2), c1, F(m, 1) * c2));
    else F(m, 3) = ((F(m, 2) * c1) + (F(m, 1) * c2)) + (F(m, 0) * c3);
  }
  for (int m = 1; m <= N - 3; ++m) F(m, 3) = F(m, 3) + F(m + 3, 0);
  const float rows[12] = {1, F(1, 0), F(1, 1), F(1, 2), 0, 1, F(1, 0), F(1, 1), 0, 0, 1, F(1, 0)};
  std::copy(rows, rows + 12, fb + 4 * N);
  return tulStsNoErr;
}

// ---- II02: real biquad cascade -----------------------------------------------------------------------------------

StatusCode ownsIIRSetTaps_BiQuad_32f(const float* pTaps, IIRState* st) {
  const int S = st->sectionCount;
  float* t = static_cast<float*>(st->taps);
  for (int s = 0; s < S; ++s) {
    const float* q = pTaps + 6 * s;
    if (q[3] == 0 || q[0] == 0) return tulStsDivByZeroErr;
    const float R = 1.0f / q[3];
    float* d = t + 5 * s;
    d[0] = q[0] * R, d[1] = q[1] * R, d[2] = q[2] * R, d[3] = q[4] * R, d[4] = q[5] * R;
  }
  if constexpr (kLevel == kMX) return tulStsNoErr;
  float* ff = static_cast<float*>(st->ffTable);
  float* fb = static_cast<float*>(st->fbTable);
  float* aux = static_cast<float*>(st->auxTable);
  for (int s = 0; s < S; ++s) {
    const float* q = pTaps + 6 * s;
    const float R = 1.0f / q[3];
    const float B0 = q[0] * R, B1 = q[1] * R, B2 = q[2] * R;
    const float c1 = (-R) * q[4], c2 = (-R) * q[5];
    const float h1 = c1, c2h1 = c1 * c2;
    float h2, h3, h4, c2h2, c2h3;
    if constexpr (kFused) {
      h2 = std::fma(c1, c1, c2);
      h3 = (h2 + c2) * c1;
      h4 = std::fma(h2, c2, c1 * h3);
      c2h2 = h2 * c2;
      c2h3 = std::fma(c2, c2, h2 * c2) * c1;
    } else {
      h2 = c1 * c1 + c2;
      h3 = (h2 + c2) * c1;
      h4 = h2 * c2 + c1 * h3;
      c2h2 = c2 * c2 + c1 * (c1 * c2);
      c2h3 = c2 * (c1 * c2) + c1 * c2h2;
    }
    const float f[12] = {B0, B0, B0, B0, B1, B1, B1, B1, B2, B2, B2, B2};
    const float g[20] = {h1, h2, h3, h4, c2, c2h1, c2h2, c2h3, 1, h1, h2, h3, 0, 1, h1, h2, 0, 0, 1, h1};
    const float x[8] = {B0, B1, B2, 0, c1, c2, 0, 0};
    std::copy(f, f + 12, ff + 12 * s);
    std::copy(g, g + 20, fb + 20 * s);
    std::copy(x, x + 8, aux + 8 * s);
  }
  return tulStsNoErr;
}

// ---- II03: complex taps, arbitrary order -------------------------------------------------------------------------

StatusCode ownsIIRSetTaps_32fc(const Complex32f* pTaps, IIRState* st) {
  const int N = st->order;
  const Complex32f* b = pTaps;
  const Complex32f* a = pTaps + N + 1;
  if (IsZero(a[0])) return tulStsDivByZeroErr;
  const Complex64f R = Reciprocal<false>(a[0].re, a[0].im);
  Complex32f* t = static_cast<Complex32f*>(st->taps);
  for (int k = 0; k <= N; ++k) t[k] = Narrow(Scale<false>(Widen(b[k]), R));
  for (int k = 1; k <= N; ++k) t[N + k] = Narrow(Scale<false>(Widen(a[k]), R));
  if constexpr (kLevel == kMX) return tulStsNoErr;
  float* ff = static_cast<float*>(st->ffTable);
  float* fb = static_cast<float*>(st->fbTable);
  float* aux = static_cast<float*>(st->auxTable);
  const int w = kWide ? 8 : 4;
  for (int j = 0; j <= N; ++j) Broadcast(ff + 2 * w * j, t[j], w);
  auto negA = [t, N](int i) { return Neg(t[N + i]); };  // c_i, i = 1..N
  const Complex32f one{1, 0}, zero{0, 0};
  Complex32f h1{}, h2{}, h3{};
  for (int i = 0; i < N; ++i) {
    const Ahead<Complex32f> x = LookAhead<false, Complex32f>(negA, N, i);
    if (i == 0) h1 = x.x0, h2 = x.x1, h3 = x.x2;
    if constexpr (kWide) {
      Lanes4(fb + 16 * i, x.x0, x.x1, x.x2, x.x3);
    } else {
      Lanes2(fb + 16 * i, x.x0, x.x1);
      Lanes2(fb + 16 * i + 8, x.x2, x.x3);
    }
  }
  if constexpr (kWide) {
    Lanes4(fb + 16 * N, zero, h1, h2, h3);
    Lanes4(fb + 16 * (N + 1), zero, zero, h1, h2);
    Lanes4(fb + 16 * (N + 2), zero, zero, zero, h1);
  } else {
    Lanes2(fb + 16 * N, one, h1);
    Lanes2(fb + 16 * N + 8, h2, h3);
  }
  aux[0] = t[0].re, aux[1] = t[0].re, aux[2] = -t[0].im, aux[3] = t[0].im;
  float* g = aux + 4;
  for (int i = 1; i <= N; i += 2, g += 16) {
    if (i + 1 <= N) {
      const Complex32f p = t[i], q = t[i + 1];
      const float col[8] = {p.re, p.re, q.re, q.re, -p.im, p.im, -q.im, q.im};
      std::copy(col, col + 8, g);
      Lanes2(g + 8, negA(i), negA(i + 1));
    } else {
      const Complex32f p = t[i], q = negA(i);
      g[0] = p.re, g[1] = p.re, g[4] = -p.im, g[5] = p.im;
      g[8] = q.re, g[9] = q.im, g[12] = -q.im, g[13] = q.re;
    }
  }
  return tulStsNoErr;
}

// ---- II04: complex biquad cascade --------------------------------------------------------------------------------

StatusCode ownsIIRSetTaps_BiQuad_32fc(const Complex32f* pTaps, IIRState* st) {
  const int S = st->sectionCount;
  Complex32f* t = static_cast<Complex32f*>(st->taps);
  for (int s = 0; s < S; ++s) {
    const Complex32f* q = pTaps + 6 * s;
    if (IsZero(q[3]) || IsZero(q[0])) return tulStsDivByZeroErr;
    const Complex64f R = Reciprocal<kFused>(q[3].re, q[3].im);
    Complex32f* d = t + 5 * s;
    const int from[5] = {0, 1, 2, 4, 5};
    for (int k = 0; k < 5; ++k) d[k] = Narrow(Scale<kFused>(Widen(q[from[k]]), R));
  }
  if constexpr (kLevel == kMX) return tulStsNoErr;
  float* ff = static_cast<float*>(st->ffTable);
  float* fb = static_cast<float*>(st->fbTable);
  float* aux = static_cast<float*>(st->auxTable);
  const int w = kWide ? 8 : 4;
  for (int s = 0; s < S; ++s) {
    const Complex32f* q = pTaps + 6 * s;
    const Complex32f* d = t + 5 * s;
    const Complex32f B0 = d[0], B1 = d[1], B2 = d[2];
    Complex32f c1, c2;
    if constexpr (kFused) {
      const Complex64f R = Reciprocal<kFused>(q[3].re, q[3].im);
      auto negScaled = [&R](Complex32f v) {
        return Narrow({std::fma(R.im, double(v.im), -(R.re * v.re)), std::fma(-R.im, double(v.re), -(R.re * v.im))});
      };
      c1 = negScaled(q[4]), c2 = negScaled(q[5]);
    } else {
      c1 = Neg(d[3]), c2 = Neg(d[4]);
    }
    // Grouped as the real cascade: h3 = c1 (h2 + c2), c2 h2 = c2 c2 + c1 (c1 c2), c2 h3 = c2 (c1 c2) + c1 (c2 h2).
    const Complex32f h1 = c1;
    const Complex32f h2 = MulAdd<kFused>(c1, c1, c2);
    const Complex32f h3 = Mul<kFused>(c1, Add(h2, c2));
    const Complex32f h4 = MulAdd<kFused>(c1, h3, Mul<kFused>(h2, c2));
    const Complex32f c2h1 = Mul<kFused>(c1, c2);
    const Complex32f c2h2 = MulAdd<kFused>(c1, c2h1, Mul<kFused>(c2, c2));
    const Complex32f c2h3 = MulAdd<kFused>(c1, c2h2, Mul<kFused>(c2, c2h1));
    const Complex32f one{1, 0}, zero{0, 0};
    float* f = ff + 6 * w * s;
    Broadcast(f, B0, w);
    Broadcast(f + 2 * w, B1, w);
    Broadcast(f + 4 * w, B2, w);
    if constexpr (kWide) {
      float* g = fb + 80 * s;
      Lanes4(g, h1, h2, h3, h4);
      Lanes4(g + 16, c2, c2h1, c2h2, c2h3);
      Lanes4(g + 32, zero, h1, h2, h3);
      Lanes4(g + 48, zero, zero, h1, h2);
      Lanes4(g + 64, zero, zero, zero, h1);
    } else {
      float* g = fb + 48 * s;
      Lanes2(g, h1, h2);
      Lanes2(g + 8, h3, h4);
      Lanes2(g + 16, c2, c2h1);
      Lanes2(g + 24, c2h2, c2h3);
      Lanes2(g + 32, one, h1);
      Lanes2(g + 40, h2, h3);
    }
    float* x = aux + 20 * s;
    Lanes(x, &B0, 1);
    Lanes2(x + 4, B1, B2);
    Lanes2(x + 12, c1, c2);
  }
  return tulStsNoErr;
}

// ---- II17: double-precision real taps ----------------------------------------------------------------------------

StatusCode ownsIIRSetTaps64f_32f(const double* pTaps, IIRState* st) {
  const int N = st->order;
  const double* b = pTaps;
  const double* a = pTaps + N + 1;
  if (a[0] == 0) return tulStsDivByZeroErr;
  const double R = 1.0 / a[0];
  double* t = static_cast<double*>(st->taps);
  for (int k = 0; k <= N; ++k) t[k] = b[k] * R;
  for (int k = 1; k <= N; ++k) t[N + k] = a[k] * R;
  if constexpr (kLevel == kMX) return tulStsNoErr;
  double* ff = static_cast<double*>(st->ffTable);
  double* fb = static_cast<double*>(st->fbTable);
  for (int k = 0; k <= N; ++k) ff[2 * k] = ff[2 * k + 1] = b[k] * R;
  // c[i] = (-R) * a[i], addressed as c(i); x_{k,i} at fb[4i + k].
  auto c = [&](int i) { return (-R) * a[i]; };
  const double c1 = c(1), c2 = N >= 2 ? c(2) : 0.0, c3 = N >= 3 ? c(3) : 0.0;
  for (int i = 0; i < N; ++i) {
    double* x = fb + 4 * i;
    x[0] = c(i + 1);
    x[1] = c1 * x[0];
    if (i + 2 <= N) x[1] = x[1] + c(i + 2);
    if constexpr (kFused) x[2] = std::fma(c1, x[1], c2 * x[0]);
    else x[2] = (c1 * x[1]) + (c2 * x[0]);
    if (i + 3 <= N) x[2] = x[2] + c(i + 3);
    if constexpr (kFused) x[3] = std::fma(c3, x[0], std::fma(c1, x[2], c2 * x[1]));
    else x[3] = ((c1 * x[2]) + (c2 * x[1])) + (c3 * x[0]);
    if (i + 4 <= N) x[3] = x[3] + c(i + 4);
  }
  const double rows[12] = {1, fb[0], fb[1], fb[2], 0, 1, fb[0], fb[1], 0, 0, 1, fb[0]};
  std::copy(rows, rows + 12, fb + 4 * N);
  return tulStsNoErr;
}

// ---- II19: double-precision complex taps -------------------------------------------------------------------------

StatusCode ownsIIRSetTaps64fc_32fc(const Complex64f* pTaps, IIRState* st) {
  const int N = st->order;
  const Complex64f* b = pTaps;
  const Complex64f* a = pTaps + N + 1;
  if (IsZero(a[0])) return tulStsDivByZeroErr;
  const Complex64f R = Reciprocal<kFused>(a[0].re, a[0].im);
  Complex64f* t = static_cast<Complex64f*>(st->taps);
  t[0] = Scale<kFused>(b[0], R);
  if constexpr (kFused) t[0].im = std::fma(R.re, b[0].im, R.im * b[0].re);
  for (int k = 1; k <= N; ++k) t[k] = Scale<kFused>(b[k], R);
  for (int k = 1; k <= N; ++k) t[N + k] = Scale<kFused>(a[k], R);
  if constexpr (kLevel == kMX) return tulStsNoErr;
  double* ff = static_cast<double*>(st->ffTable);
  double* fb = static_cast<double*>(st->fbTable);
  double* aux = static_cast<double*>(st->auxTable);
  for (int j = 0; j <= N; ++j) Mirror(ff + 4 * j, t[j]);
  auto negA = [t, N](int i) { return Neg(t[N + i]); };  // c_i, i = 1..N
  for (int i = 0; i < N; ++i) {
    const Ahead<Complex64f> x = LookAhead<kFused, Complex64f>(negA, N, i);
    Mirror(fb + 16 * i, x.x0), Mirror(fb + 16 * i + 4, x.x1);
    Mirror(fb + 16 * i + 8, x.x2), Mirror(fb + 16 * i + 12, x.x3);
  }
  Mirror(aux, t[0]);
  for (int j = 1; j <= N; ++j) Mirror(aux + 8 * j - 4, t[j]), Mirror(aux + 8 * j, negA(j));
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
