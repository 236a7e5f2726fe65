// IIR filtering with double-precision taps: what the one-sample kernels, the block kernels and the block drivers
// read of a state, and the output stages that turn a double result into the destination's element type.
// Level-independent: included by the level sources of this folder and by tests.
//
// Notation of the tables (order N; for a biquad cascade N = 2 per section, the sections' tables back to back):
// - numerator table: real: N + 1 entries of two equal doubles C_k = b_k / a_0; complex: N + 1 entries of four
//   doubles (re, im, im, re) of B_k / A_0;
// - recursion table, real (4N + 12 doubles): G_0(k) .. G_3(k) for k = 1 .. N (the weights of y[m-k] in
//   y[m] .. y[m+3]; position 4(k-1) is c_k = -a_k / a_0), then 1, h1, h2, h3, then 0, 1, h1, h2, then 0, 0, 1, h1;
// - recursion table, complex (16 doubles per lag j = 0 .. N-1): c_j, e_j and two further look-ahead coefficients,
//   each as (re, im, im, re), c_j = -A_{j+1} / A_0 and e_j = c_0 c_j + c_{j+1};
// - one-sample tables: real biquad: b0, b0, b1, b2, -a1, -a2 per section; complex: B0, then B_k and -A_k for
//   k = 1 .. N, each as (re, im, im, re); complex biquad: B0, B1, B2, -A1, -A2 per section (20 doubles).
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/scale.h"
#include "quillon/types.h"

namespace quillon::iir64 {

// Samples of one block of the block drivers (the work buffers hold this many values, plus the order for complex).
constexpr int kBlock = 1024;  // internal linkage: each level keeps its own (never a shared symbol)

// The fields of a state with real double-precision taps that the filters read and write.
struct RealView {
  const double* taps;    // b0 .. bN, a1 .. aN (normalised); biquads: b0, b1, b2, a1, a2 per section
  double* dly;           // N + 1 doubles, the last 0; biquads: two per section
  int order;             // N; biquads: twice the number of sections
  int sections;          // biquads: the number of sections
  const double* numTab;  // numerator table
  const double* denTab;  // recursion table
  const double* oneTab;  // biquads: one-sample table
  double* work1;         // numerator sums (1024 doubles, 16-byte aligned)
  double* work2;         // double outputs of a block (1024 doubles)
  bool stepsOnly;        // every block takes one-sample steps (the record's block method is unsound)
};

// The same for complex double-precision taps.
struct ComplexView {
  const Complex64f* taps;  // B0 .. BN, A1 .. AN (normalised); biquads: B0, B1, B2, A1, A2 per section
  Complex64f* dly;         // N + 1 values, the last 0; biquads: two per section
  int order;
  int sections;
  const double* numTab;
  const double* denTab;
  const double* oneTab;  // one-sample table (arbitrary order and biquads)
  Complex64f* work1;     // 1024 + N values
  Complex64f* work2;     // 1024 + N values
  bool stepsOnly;        // as for RealView
};

// a * b + c, rounded once where the caller fuses, else the product rounded and then the sum.
template <bool kFused>
inline double MulAdd(double a, double b, double c) {
  if constexpr (kFused) return std::fma(a, b, c);
  else return a * b + c;
}

// A product kept rounded on its own: where the level has fused multiply-add, GCC may otherwise fuse the products of
// complex arithmetic into fmaddsub instructions when it vectorises them, -ffp-contract=off notwithstanding.
inline double Kept(double x) {
#if defined(__FMA__)
  asm("" : "+x"(x));
#endif
  return x;
}

// Complex product of a table entry (re, im, im, re) and a value: (t.re v.re - t.im v.im, t.im v.re + t.re v.im).
inline Complex64f Mul(const double* t, Complex64f v) {
  return {Kept(t[0] * v.re) - Kept(t[1] * v.im), Kept(t[2] * v.re) + Kept(t[3] * v.im)};
}
inline Complex64f Mul(Complex64f t, Complex64f v) {
  return {Kept(t.re * v.re) - Kept(t.im * v.im), Kept(t.im * v.re) + Kept(t.re * v.im)};
}
// A complex value as two doubles (re, im) in one 128-bit vector.
typedef double V2 __attribute__((vector_size(16)));
typedef int64_t I2 __attribute__((vector_size(16)));
inline V2 Keep(V2 v) {  // a product kept rounded on its own (as Kept)
  asm("" : "+x"(v));
  return v;
}
inline V2 SwapParts(V2 v) { return __builtin_shuffle(v, I2{1, 0}); }
// p - q in the real lane, p + q in the imaginary one.
inline V2 AddSub(V2 p, V2 q) {
#if defined(__SSE3__)
  return _mm_addsub_pd(p, q);
#else
  return p + reinterpret_cast<V2>(reinterpret_cast<I2>(q) ^ I2{INT64_MIN, 0});
#endif
}
// The product of a table entry (re, im, im, re) with a value v: re v.re - im v.im and re v.im + im v.re, each real
// product rounded on its own; the same bits as Mul (the imaginary part is Mul's sum in the other order).
inline V2 Prod(const double* t, V2 v) { return AddSub(Keep(V2{t[0], t[0]} * v), Keep(V2{t[1], t[1]} * SwapParts(v))); }
inline V2 ToV2(Complex64f v) { return V2{v.re, v.im}; }
inline Complex64f OfV2(V2 v) { return {v[0], v[1]}; }

inline Complex64f Add(Complex64f a, Complex64f b) { return {a.re + b.re, a.im + b.im}; }
inline Complex64f Sub(Complex64f a, Complex64f b) { return {a.re - b.re, a.im - b.im}; }

// Samples widened to double exactly.
inline double Widen(float v) { return v; }
inline double Widen(double v) { return v; }
inline double Widen(int32_t v) { return v; }
inline double Widen(int16_t v) { return v; }
inline Complex64f Widen(Complex32f v) { return {v.re, v.im}; }
inline Complex64f Widen(Complex64f v) { return v; }
inline Complex64f Widen(Complex32s v) { return {static_cast<double>(v.re), static_cast<double>(v.im)}; }
inline Complex64f Widen(Complex16s v) { return {static_cast<double>(v.re), static_cast<double>(v.im)}; }

// Output stages. Each takes the double result and stores the destination element; the recursion keeps the double.
struct ToFloat {  // rounded once, in the caller's rounding mode; beyond the range: an infinity of its sign
  using Elem = float;
  float operator()(double y) const { return static_cast<float>(y); }
};
struct ToDouble {
  using Elem = double;
  double operator()(double y) const { return y; }
};
// Scaled by 2^-sf, limited to the upper bound (a NaN becomes it), then to the lower bound, then converted in the
// current rounding mode.
template <class T>
struct ToInt {
  using Elem = T;
  double scale;
  explicit ToInt(int sf) : scale(frame::ScaleMultiplier(sf)) {}
  T operator()(double y) const {
    constexpr double kHi = sizeof(T) == 2 ? 32767.0 : 2147483647.0;
    constexpr double kLo = sizeof(T) == 2 ? -32768.0 : -2147483648.0;
    double v = y * scale;
    v = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(v), _mm_set_sd(kHi)));  // second operand when either is a NaN
    v = _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(kLo)));
    return static_cast<T>(_mm_cvtsd_si32(_mm_set_sd(v)));
  }
};
using ToInt32 = ToInt<int32_t>;
using ToInt16 = ToInt<int16_t>;

// Complex output stages apply the real stage part by part.
template <class Real, class C>
struct Parts {
  using Elem = C;
  Real part;
  C operator()(Complex64f y) const { return C{part(y.re), part(y.im)}; }
};
using ToComplex32f = Parts<ToFloat, Complex32f>;
struct ToComplex64f {
  using Elem = Complex64f;
  Complex64f operator()(Complex64f y) const { return y; }
};
using ToComplex32s = Parts<ToInt32, Complex32s>;
using ToComplex16s = Parts<ToInt16, Complex16s>;

}  // namespace quillon::iir64
