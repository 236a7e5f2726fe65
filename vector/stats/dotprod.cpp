// Dot products: real, complex (no operand conjugated) and real-by-complex single-precision sources with single- or
// double-precision results, and 32-bit integer sources with a scaled, rounded and saturated result. Single-precision
// forms round every product before adding it; the other forms widen every element to double.
#include "frame/level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using stats::Addr;
using stats::FloatsToBoundary;
using stats::Lanes;
using stats::LoadF;
using stats::LoadWide;

// The elements i .. n-1 of a complex product added one by one: the real part takes ar*br, then loses ai*bi; the
// imaginary part takes ar*bi, then ai*br (Acc is the precision of the sums, T the part type of the sources).
template <class Acc, class T>
void ComplexTail(stats::In<T> a, stats::In<T> b, std::ptrdiff_t i, std::ptrdiff_t n, Acc& re, Acc& im) {
  for (; i < n; ++i) {
    const Acc ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    re += ar * br;
    re -= ai * bi;
    im += ar * bi;
    im += ai * br;
  }
}

// ------------------------------------------------------------------------------------------------ 32f result
// mx: a head of products to the second source's 16-byte boundary, eight partial sums, then the rest.
float Dot32fMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  const int h = FloatsToBoundary(b, 16);
  if (n < 8 || Addr(b) % 4 != 0 || n < h + 8) {
    float s = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
  }
  float t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (std::ptrdiff_t i = 0; i < h; ++i) t[0] += a[i] * b[i];
  const std::ptrdiff_t e = n - (n - h) % 8;
  std::ptrdiff_t i = h;
  for (; i < e; i += 8)
    for (int j = 0; j < 8; ++j) t[j] += a[i + j] * b[i + j];
  float s = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The products i .. n-1 added one after another to s.
inline float RunOn(stats::In<float> a, stats::In<float> b, std::ptrdiff_t i, std::ptrdiff_t n, float s) {
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Pairs of products from i on: the first of each pair adds to `first`, the second to `second`, a last single one to
// `last` (one of the two).
inline void Pairs(stats::In<float> a, stats::In<float> b, std::ptrdiff_t i, std::ptrdiff_t n, float& first,
                  float& second, float& last) {
  for (; i + 2 <= n; i += 2) {
    first += a[i] * b[i];
    second += a[i + 1] * b[i + 1];
  }
  if (i < n) last += a[i] * b[i];
}

using F4 = Lanes<float, 4>;
using F8 = Lanes<float, 8>;
using D2 = Lanes<double, 2>;
using D4 = Lanes<double, 4>;

inline F4 Prod4(stats::In<float> a, stats::In<float> b, std::ptrdiff_t i) {
  return simd::LoadV<F4>(a.get() + i) * simd::LoadV<F4>(b.get() + i);
}

// Sixteen partial sums held as four vectors A, B, C, D (lane j is A_j, ...): t_j = (A_j + B_j) + (C_j + D_j), then
// (t0 + t2) + (t1 + t3).
inline float Fold16(F4 A, F4 B, F4 C, F4 D) {
  const F4 t = (A + B) + (C + D);
  return (t[0] + t[2]) + (t[1] + t[3]);
}

// Fewer than 16 elements at m7 to e9: pairs to two sums, an odd last product to the second; second + first.
inline float ShortPairs(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  float e = 0, o = 0;
  Pairs(a, b, 0, n, e, o, o);
  return o + e;
}

// Blocks of 16 from i on into A..D, then the tail in pairs to A0 and A1 (a last single one to A0).
inline float Blocks16(stats::In<float> a, stats::In<float> b, std::ptrdiff_t i, std::ptrdiff_t n, F4 A) {
  F4 B{}, C{}, D{};
  for (; i + 16 <= n; i += 16) {
    A += Prod4(a, b, i);
    B += Prod4(a, b, i + 4);
    C += Prod4(a, b, i + 8);
    D += Prod4(a, b, i + 12);
  }
  float a0 = A[0], a1 = A[1];
  Pairs(a, b, i, n, a0, a1, a0);
  A[0] = a0;
  A[1] = a1;
  return Fold16(A, B, C, D);
}

// m7: a head of single products to the 16-byte boundary of the second source (of the first when only the first is
// 4-byte aligned), then blocks of 16 into sixteen partial sums.
float Dot32fM7(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  if (n <= 15) return ShortPairs(a, b, n);
  const uintptr_t pa = Addr(a), pb = Addr(b);
  std::ptrdiff_t h = 0;
  if (pa % 16 != 0 || pb % 16 != 0) {
    if (pa % 4 != 0 && pb % 4 != 0) h = n;
    else h = std::min<std::ptrdiff_t>(n, FloatsToBoundary(pb % 4 != 0 ? a.get() : b.get(), 16));
  }
  F4 A{};
  A[0] = RunOn(a, b, 0, h, 0.0f);
  return Blocks16(a, b, h, n, A);
}

// u8 to e9: as m7 for sources at one offset within 16 bytes; sources at different offsets take blocks of 12 into
// twelve partial sums after four single lanes; a source off a 4-byte boundary makes the whole call pairs.
float Dot32fU8(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  if (n <= 15) return ShortPairs(a, b, n);
  const uintptr_t pa = Addr(a), pb = Addr(b);
  if (pa % 4 != 0 || pb % 4 != 0) {
    float a0 = 0, a1 = 0;
    Pairs(a, b, 0, n, a0, a1, a0);
    return a0 + a1;
  }
  F4 A{};
  std::ptrdiff_t i = 0;
  bool shifted = false;
  if (pa % 16 == 0 && pb % 16 == 0) {
  } else if (pa % 16 == 0 || pb % 16 == 0) {
    shifted = true;
  } else {
    i = FloatsToBoundary(b.get(), 16);
    A[0] = RunOn(a, b, 0, i, 0.0f);
    shifted = (pa + 4 * i) % 16 != 0;
  }
  if (!shifted) return Blocks16(a, b, i, n, A);
  A += Prod4(a, b, i);
  i += 4;
  F4 B{}, C{};
  for (; n - i >= 16; i += 12) {
    A += Prod4(a, b, i);
    B += Prod4(a, b, i + 4);
    C += Prod4(a, b, i + 8);
  }
  float a0 = A[0], a1 = A[1];
  Pairs(a, b, i, n, a0, a1, a0);
  A[0] = a0;
  A[1] = a1;
  return Fold16(A, B, C, F4{});
}

inline float Fold8(F8 t) { return ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7])); }

// l9: a head to the 32-byte boundary of the second source, blocks of 16 into two 8-lane partial sums, one group of
// eight, then the rest one by one.
float Dot32fL9(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  const uintptr_t pb = Addr(b);
  const std::ptrdiff_t h = FloatsToBoundary(b.get(), 32);
  if (n < 16 || pb % 4 != 0 || n < h + 16) return RunOn(a, b, 0, n, 0.0f);
  F8 A{}, B{};
  A[0] = RunOn(a, b, 0, h, 0.0f);
  std::ptrdiff_t i = h;
  for (; n - i >= 16; i += 16) {
    A += simd::LoadV<F8>(a.get() + i) * simd::LoadV<F8>(b.get() + i);
    B += simd::LoadV<F8>(a.get() + i + 8) * simd::LoadV<F8>(b.get() + i + 8);
  }
  float s = Fold8(A + B);
  if (n - i >= 8) {
    F8 u = simd::LoadV<F8>(a.get() + i) * simd::LoadV<F8>(b.get() + i);
    u[0] = s + u[0];
    s = Fold8(u);
    i += 8;
  }
  return RunOn(a, b, i, n, s);
}

// mx complex: four partial sums per part over whole groups of four elements; terms formed whole, then added.
void Dot32fcMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  float re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 4) {
    float lr[4] = {0, 0, 0, 0}, li[4] = {0, 0, 0, 0};
    for (; i + 4 <= n; i += 4)
      for (int k = 0; k < 4; ++k) {
        const float ar = a[2 * (i + k)], ai = a[2 * (i + k) + 1], br = b[2 * (i + k)], bi = b[2 * (i + k) + 1];
        lr[k] += ar * br - ai * bi;
        li[k] += ar * bi + ai * br;
      }
    re = (lr[0] + lr[2]) + (lr[1] + lr[3]);
    im = (li[0] + li[2]) + (li[1] + li[3]);
  }
  ComplexTail(a, b, i, n, re, im);
  out[0] = re;
  out[1] = im;
}

// m7 to l9 complex: one source d, the other e; the four products of each element (d.re e.re, d.re e.im, d.im e.re,
// d.im e.im) go to X0, X1, Y0, Y1 at even positions and X2, X3, Y2, Y3 at odd ones. With both sources off a 16-byte
// boundary and one of them on an 8-byte boundary, the first element is taken alone (at an even position) and the
// positions start again after it.
void Dot32fcVec(const float* a, const float* b, std::ptrdiff_t n, float out[2]) {
  const uintptr_t pa = Addr(a), pb = Addr(b);
  const float* d = a;
  const float* e = b;
  bool head = false;
  if (pa % 16 == 0) {
  } else if (pb % 16 == 0) {
    d = b, e = a;
  } else if (pa % 8 == 0) {
    head = true;
  } else if (pb % 8 == 0) {
    head = true;
  }
  F4 X{}, Y{};
  std::ptrdiff_t i = 0;
  auto single = [&](const float* dd, const float* ee) {
    const float dr = simd::LoadOne(dd), di = simd::LoadOne(dd + 1), er = simd::LoadOne(ee), ei = simd::LoadOne(ee + 1);
    X[0] += dr * er;
    X[1] += dr * ei;
    Y[0] += di * er;
    Y[1] += di * ei;
  };
  if (head) {
    single(a, b);
    i = 1;
    if (pb % 16 != 0 && pa % 8 != 0) d = b, e = a;
  }
  for (; i + 2 <= n; i += 2) {
    const F4 dv = simd::LoadV<F4>(d + 2 * i), ev = simd::LoadV<F4>(e + 2 * i);
    X += simd::DupRe(dv) * ev;
    Y += simd::DupIm(dv) * ev;
  }
  if (i < n) single(d + 2 * i, e + 2 * i);
  out[0] = (X[0] - Y[1]) + (X[2] - Y[3]);
  out[1] = (X[1] + Y[0]) + (X[3] + Y[2]);
}

// Real by complex, single precision, mx: the alignment rule of the real source, eight real and four imaginary
// partial sums.
void Dot32f32fcMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  float re = 0, im = 0;
  std::ptrdiff_t i = 0;
  const int h = FloatsToBoundary(a, 16);
  if (n >= 8 && Addr(a) % 4 == 0 && n >= h + 8) {
    float t[8] = {0, 0, 0, 0, 0, 0, 0, 0}, l[4] = {0, 0, 0, 0};
    for (; i < h; ++i) {
      t[0] += a[i] * b[2 * i];
      l[0] += a[i] * b[2 * i + 1];
    }
    const std::ptrdiff_t e = n - (n - h) % 8;
    for (; i < e; i += 8)
      for (int j = 0; j < 8; ++j) {
        t[j] += a[i + j] * b[2 * (i + j)];
        l[j & 3] += a[i + j] * b[2 * (i + j) + 1];
      }
    re = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
    im = (l[0] + l[2]) + (l[1] + l[3]);
  }
  for (; i < n; ++i) {
    re += a[i] * b[2 * i];
    im += a[i] * b[2 * i + 1];
  }
  out[0] = re;
  out[1] = im;
}

// m7 to l9: two groups A and B of (re, im, re, im) lanes; a pair of elements fills one group's four lanes. Blocks of
// six pairs alternate A, B, A, B, A, B, blocks of three pairs A, B, A; the block length and a one-element head
// depend on where the complex source lies within 16 bytes.
void Dot32f32fcVec(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  const uintptr_t pa = Addr(a), pb = Addr(b);
  F4 A{}, B{};
  std::ptrdiff_t i = 0;
  bool twelve;
  if (pb % 16 == 8) {
    A[0] += a[0] * b[0];
    A[1] += a[0] * b[1];
    i = 1;
    twelve = (pa + 4) % 4 == 0;
  } else {
    twelve = pb % 16 == 0;
  }
  auto pair = [&](std::ptrdiff_t j) {
    const F4 x = {a[j], a[j], a[j + 1], a[j + 1]};
    return x * simd::LoadV<F4>(b.get() + 2 * j);
  };
  if (twelve) {
    for (; i + 12 <= n; i += 12) {
      A += pair(i);
      B += pair(i + 2);
      A += pair(i + 4);
      B += pair(i + 6);
      A += pair(i + 8);
      B += pair(i + 10);
    }
  } else {
    for (; i + 6 <= n; i += 6) {
      A += pair(i);
      B += pair(i + 2);
      A += pair(i + 4);
    }
  }
  float a0 = A[0], a1 = A[1];
  for (; i < n; ++i) {
    a0 += a[i] * b[2 * i];
    a1 += a[i] * b[2 * i + 1];
  }
  out[0] = (a0 + B[0]) + (A[2] + B[2]);
  out[1] = (a1 + B[1]) + (A[3] + B[3]);
}

// ------------------------------------------------------------------------------------------------ double sums
// mx: the double-precision sums of the real, complex and real-by-complex forms, with their own partial sums.
template <class T>
double DotRealWideMx(const T* pa, const T* pb, std::ptrdiff_t n) {
  const stats::In<T> a(pa), b(pb);
  double sum = 0;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (; i + 8 <= n; i += 8)
      for (int j = 0; j < 8; ++j) s[j] += static_cast<double>(a[i + j]) * static_cast<double>(b[i + j]);
    sum = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
  }
  for (; i < n; ++i) sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
  return sum;
}

template <class T>
void DotComplexWideMx(const T* pa, const T* pb, std::ptrdiff_t n, double out[2]) {
  const stats::In<T> a(pa), b(pb);
  double re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 2) {
    double sr[4] = {0, 0, 0, 0}, si[4] = {0, 0, 0, 0};
    for (; i + 2 <= n; i += 2)
      for (int k = 0; k < 2; ++k) {
        const double ar = a[2 * (i + k)], ai = a[2 * (i + k) + 1], br = b[2 * (i + k)], bi = b[2 * (i + k) + 1];
        sr[k] += ar * br - ai * bi;
        si[k] += ar * bi + ai * br;
      }
    re = (sr[0] + sr[2]) + (sr[1] + sr[3]);
    im = (si[0] + si[2]) + (si[1] + si[3]);
  }
  ComplexTail(a, b, i, n, re, im);
  out[0] = re;
  out[1] = im;
}

template <class T>
void DotMixedWideMx(const T* pa, const T* pb, std::ptrdiff_t n, double out[2]) {
  const stats::In<T> a(pa), b(pb);
  double re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    double sr[4] = {0, 0, 0, 0}, si[2] = {0, 0};
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) {
        const double x = a[i + k];
        sr[k & 3] += x * static_cast<double>(b[2 * (i + k)]);
        si[k & 1] += x * static_cast<double>(b[2 * (i + k) + 1]);
      }
    re = (sr[0] + sr[2]) + (sr[1] + sr[3]);
    im = si[0] + si[1];
  }
  for (; i < n; ++i) {
    re += static_cast<double>(a[i]) * static_cast<double>(b[2 * i]);
    im += static_cast<double>(a[i]) * static_cast<double>(b[2 * i + 1]);
  }
  out[0] = re;
  out[1] = im;
}

// Two consecutive elements widened to double (floats or 32-bit integers, any address).
inline D2 Widen2(const float* p) { return __builtin_convertvector(simd::LoadV<Lanes<float, 2>>(p), D2); }
inline D2 Widen2(const int32_t* p) { return __builtin_convertvector(simd::LoadV<Lanes<int32_t, 2>>(p), D2); }
inline D4 Widen4(const float* p) { return __builtin_convertvector(simd::LoadV<F4>(p), D4); }
template <class T>
inline D2 Prod2(const T* a, const T* b, std::ptrdiff_t i) {
  return Widen2(a + i) * Widen2(b + i);
}
template <class T>
inline double Prod1(const T* a, const T* b, std::ptrdiff_t i) {
  return static_cast<double>(simd::LoadOne(a + i)) * static_cast<double>(simd::LoadOne(b + i));
}

// Real sources, double sums at m7, u8 and y8: P0, P1, Q0, Q1 over blocks of six (P, Q, P by twos) from the first
// element on while `keep` elements remain (6 for floats; 12 for the integer forms); the rest to `rest`, then
// (P0 + Q0) + (P1 + Q1).
template <class T>
double DotSixes(const T* a, const T* b, std::ptrdiff_t n, std::ptrdiff_t keep, bool restToQ) {
  D2 P{}, Q{};
  std::ptrdiff_t i = 0;
  for (; n - i >= keep; i += 6) {
    P += Prod2(a, b, i);
    Q += Prod2(a, b, i + 2);
    P += Prod2(a, b, i + 4);
  }
  double r = restToQ ? Q[0] : P[0];
  for (; i < n; ++i) r += Prod1(a, b, i);
  if (restToQ) Q[0] = r;
  else P[0] = r;
  return (P[0] + Q[0]) + (P[1] + Q[1]);
}

// n8: three scalar partial sums S0, S1, S2 (blocks of eight as S0 S1 S2 S0 S0 S1 S2 S0), then (S0 + S1) + S2.
double Dot32f64fN8(const float* a, const float* b, std::ptrdiff_t n) {
  double s0 = 0, s1 = 0, s2 = 0;
  std::ptrdiff_t i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 += Prod1(a, b, i);
    s1 += Prod1(a, b, i + 1);
    s2 += Prod1(a, b, i + 2);
    s0 += Prod1(a, b, i + 3);
    s0 += Prod1(a, b, i + 4);
    s1 += Prod1(a, b, i + 5);
    s2 += Prod1(a, b, i + 6);
    s0 += Prod1(a, b, i + 7);
  }
  if (n - i >= 4) {
    s0 += Prod1(a, b, i);
    s1 += Prod1(a, b, i + 1);
    s2 += Prod1(a, b, i + 2);
    s0 += Prod1(a, b, i + 3);
    i += 4;
  }
  if (n - i >= 2) {
    s0 += Prod1(a, b, i);
    s1 += Prod1(a, b, i + 1);
    i += 2;
  }
  if (i < n) s0 += Prod1(a, b, i);
  return (s0 + s1) + s2;
}

// e9, l9: A0..A3 and B0..B3 over blocks of eight, a last group of four into A, a running sum of the last 0 to 3
// products added to B0; with T = A + B, (T0 + T1) + (T2 + T3).
double Dot32f64fE9(const float* a, const float* b, std::ptrdiff_t n) {
  D4 A{}, B{};
  std::ptrdiff_t i = 0;
  for (; i + 8 <= n; i += 8) {
    A += Widen4(a + i) * Widen4(b + i);
    B += Widen4(a + i + 4) * Widen4(b + i + 4);
  }
  if (n - i >= 4) {
    A += Widen4(a + i) * Widen4(b + i);
    i += 4;
  }
  double c = 0;
  for (; i < n; ++i) c += Prod1(a, b, i);
  B[0] += c;
  const D4 t = A + B;
  return (t[0] + t[1]) + (t[2] + t[3]);
}

// Real by complex with double sums (m7 to l9 but n8): a one-element head into P when the real source lies 4 or
// more bytes past an 8-byte boundary; blocks of four (P, Q, P, Q) while `keep` elements remain; the rest into
// `rest`; P + Q. (The integer form has no head, keeps 8 and puts the rest into P.)
template <class T>
void DotMixedPairs(const T* a, const T* b, std::ptrdiff_t n, bool head, std::ptrdiff_t keep, bool restToQ,
                   double out[2]) {
  D2 P{}, Q{};
  std::ptrdiff_t i = 0;
  auto term = [&](std::ptrdiff_t j) { return static_cast<double>(simd::LoadOne(a + j)) * Widen2(b + 2 * j); };
  if (head) {
    P += term(0);
    i = 1;
    if (n == 1) {
      out[0] = P[0];
      out[1] = P[1];
      return;
    }
  }
  for (; n - i >= keep; i += 4) {
    P += term(i);
    Q += term(i + 1);
    P += term(i + 2);
    Q += term(i + 3);
  }
  D2& r = restToQ ? Q : P;
  for (; i < n; ++i) r += term(i);
  const D2 t = P + Q;
  out[0] = t[0];
  out[1] = t[1];
}

// Complex by complex with double sums (m7 to l9 but n8, and the integer form): running sums of the four product
// kinds, (Srr - Sii, Sri + Sir).
template <class T>
void DotComplexRunning(const T* a, const T* b, std::ptrdiff_t n, double out[2]) {
  D2 U{}, V{};  // (Srr, Sri), (Sir, Sii)
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const D2 bv = Widen2(b + 2 * i);
    U += static_cast<double>(simd::LoadOne(a + 2 * i)) * bv;
    V += static_cast<double>(simd::LoadOne(a + 2 * i + 1)) * bv;
  }
  out[0] = U[0] - V[1];
  out[1] = U[1] + V[0];
}

// n8 scalar forms: running sums of the real-by-complex terms; complex terms in index order, re taking ar*br then
// losing ai*bi, im taking ai*br then ar*bi.
void DotMixedN8(const float* a, const float* b, std::ptrdiff_t n, double out[2]) {
  double re = 0, im = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double x = simd::LoadOne(a + i);
    re += x * static_cast<double>(simd::LoadOne(b + 2 * i));
    im += x * static_cast<double>(simd::LoadOne(b + 2 * i + 1));
  }
  out[0] = re;
  out[1] = im;
}
void DotComplexN8(const float* a, const float* b, std::ptrdiff_t n, double out[2]) {
  double re = 0, im = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double ar = simd::LoadOne(a + 2 * i), ai = simd::LoadOne(a + 2 * i + 1);
    const double br = simd::LoadOne(b + 2 * i), bi = simd::LoadOne(b + 2 * i + 1);
    re = (re + ar * br) - ai * bi;
    im = (im + ai * br) + ar * bi;
  }
  out[0] = re;
  out[1] = im;
}

// ------------------------------------------------------------------------------------------------ integer result
// 2^-s with s clamped to -31 .. 93.
double ScaleFactor(int s) {
  if (s < -31) s = -31;
  if (s > 93) s = 93;
  return std::ldexp(1.0, -s);
}

// mx: v * f saturated to the 32-bit range, otherwise rounded to nearest with ties to even whatever the caller's
// rounding mode (floor and the difference are exact below 2^52).
int32_t ToInt32(double v, double f) {
  const double x = v * f;
  if (x > 2147483647.0) return INT32_MAX;
  if (x < -2147483648.0) return INT32_MIN;
  if (std::isnan(x)) return 0;
  const double fl = std::floor(x);
  const double diff = x - fl;
  double r = fl;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(fl, 2.0) != 0)) r = fl + 1;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// m7 to l9: the scaled value saturated to the 32-bit range, otherwise converted by the processor under the rounding
// mode in force (round to nearest inside a NearestMode scope).
int32_t Saturate32(double x) {
  if (x > 2147483647.0) return INT32_MAX;
  if (x < -2147483648.0) return INT32_MIN;
  return _mm_cvtsd_si32(_mm_set_sd(x));
}

// Round to nearest for the rest of a call whose caller runs another rounding mode; the caller's control and status
// register comes back exactly as it was (flags raised meanwhile dropped). Under round to nearest nothing is written.
class NearestMode {
 public:
  NearestMode() : csr_(simd::GetCsr()), changed_((csr_ & 0x6000u) != 0) {
    if (changed_) simd::SetCsr(csr_ & ~0x6000u);
  }
  ~NearestMode() {
    if (changed_) simd::SetCsr(csr_);
  }
  NearestMode(const NearestMode&) = delete;
  NearestMode& operator=(const NearestMode&) = delete;

 private:
  uint32_t csr_;
  bool changed_;
};

}  // namespace

StatusCode tulsDotProd_32f(const float* pSrc1, const float* pSrc2, int len, float* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) *pDp = Dot32fMx(pSrc1, pSrc2, len);
  else if constexpr (kLevel == kM7) *pDp = Dot32fM7(pSrc1, pSrc2, len);
  else if constexpr (kLevel == kL9) *pDp = Dot32fL9(pSrc1, pSrc2, len);
  else *pDp = Dot32fU8(pSrc1, pSrc2, len);
  return tulStsNoErr;
}

StatusCode tulsDotProd_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, Complex32f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  float r[2];
  const float* a = reinterpret_cast<const float*>(pSrc1);
  const float* b = reinterpret_cast<const float*>(pSrc2);
  if constexpr (kLevel == kMX) Dot32fcMx(a, b, len, r);
  else Dot32fcVec(a, b, len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f32fc(const float* pSrc1, const Complex32f* pSrc2, int len, Complex32f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  float r[2];
  const float* b = reinterpret_cast<const float*>(pSrc2);
  if constexpr (kLevel == kMX) Dot32f32fcMx(pSrc1, b, len, r);
  else Dot32f32fcVec(pSrc1, b, len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f64f(const float* pSrc1, const float* pSrc2, int len, double* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) *pDp = DotRealWideMx(pSrc1, pSrc2, len);
  else if constexpr (kLevel == kN8) *pDp = Dot32f64fN8(pSrc1, pSrc2, len);
  else if constexpr (kLevel >= kE9) *pDp = Dot32f64fE9(pSrc1, pSrc2, len);
  else *pDp = DotSixes(pSrc1, pSrc2, len, 6, true);
  return tulStsNoErr;
}

StatusCode tulsDotProd_32fc64fc(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, Complex64f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  const float* a = reinterpret_cast<const float*>(pSrc1);
  const float* b = reinterpret_cast<const float*>(pSrc2);
  if constexpr (kLevel == kMX) DotComplexWideMx(a, b, len, r);
  else if constexpr (kLevel == kN8) DotComplexN8(a, b, len, r);
  else DotComplexRunning(a, b, len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f32fc64fc(const float* pSrc1, const Complex32f* pSrc2, int len, Complex64f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  const float* b = reinterpret_cast<const float*>(pSrc2);
  if constexpr (kLevel == kMX) DotMixedWideMx(pSrc1, b, len, r);
  else if constexpr (kLevel == kN8) DotMixedN8(pSrc1, b, len, r);
  else DotMixedPairs(pSrc1, b, len, Addr(pSrc1) % 8 >= 4, 4, true, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int len, int32_t* pDp, int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const double f = ScaleFactor(scaleFactor);
  if constexpr (kLevel == kMX) {
    *pDp = ToInt32(DotRealWideMx(pSrc1, pSrc2, len), f);
  } else {
    NearestMode nearest;
    *pDp = Saturate32(DotSixes(pSrc1, pSrc2, len, 12, false) * f);
  }
  return tulStsNoErr;
}

StatusCode tulsDotProd_32sc_Sfs(const Complex32s* pSrc1, const Complex32s* pSrc2, int len, Complex32s* pDp,
                                int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  const int32_t* a = reinterpret_cast<const int32_t*>(pSrc1);
  const int32_t* b = reinterpret_cast<const int32_t*>(pSrc2);
  const double f = ScaleFactor(scaleFactor);
  if constexpr (kLevel == kMX) {
    DotComplexWideMx(a, b, len, r);
    pDp->re = ToInt32(r[0], f);
    pDp->im = ToInt32(r[1], f);
  } else {
    NearestMode nearest;
    DotComplexRunning(a, b, len, r);
    const int32_t re = Saturate32(r[0] * f), im = Saturate32(r[1] * f);
    pDp->re = re;
    pDp->im = im;
  }
  return tulStsNoErr;
}

StatusCode tulsDotProd_32s32sc_Sfs(const int32_t* pSrc1, const Complex32s* pSrc2, int len, Complex32s* pDp,
                                   int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  const int32_t* b = reinterpret_cast<const int32_t*>(pSrc2);
  const double f = ScaleFactor(scaleFactor);
  if constexpr (kLevel == kMX) {
    DotMixedWideMx(pSrc1, b, len, r);
    pDp->re = ToInt32(r[0], f);
    pDp->im = ToInt32(r[1], f);
  } else {
    NearestMode nearest;
    DotMixedPairs(pSrc1, b, len, false, 8, false, r);
    const int32_t re = Saturate32(r[0] * f), im = Saturate32(r[1] * f);
    pDp->re = re;
    pDp->im = im;
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
