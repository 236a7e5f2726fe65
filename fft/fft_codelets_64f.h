// Double-precision complex codelets of 4, 8, 16 and 32 points for the levels mx, u8 and m7: straight-line
// transforms whose associations are fixed, so that each family gives the same bits wherever it runs.
//
// Two families:
// - Scalar (mx, u8): one operation per real value; the scaled forms multiply the values of the first sums and
//   differences by the factor; 8 points pair the odd half before its twiddle, 16 points are 4 x 4.
// - Pair (m7): the operations of a complex value on both parts at once; the odd half of 8 points is multiplied
//   before it is paired, 16 points are two halves (the even half by the 8-point steps), the eighth-turn twiddles of
//   32 points take four products, and the scaled forms multiply the outputs.
// Every codelet reads its whole input before its first store, so src may equal dst. Include after
// fft/fft_kernels.h.
#pragma once

#include "fft/fft_kernels.h"

namespace quillon::QUILLON_LEVEL_NS::fftd {

using C = fftk::Cx<double>;

inline constexpr double kR = 0x1.6a09e667f3bcdp-1;   // cos(pi/4)
inline constexpr double kC8 = 0x1.d906bcf328d46p-1;  // cos(pi/8)
inline constexpr double kS8 = 0x1.87de2a6aea963p-2;  // sin(pi/8)
inline constexpr double kC1 = 0x1.f6297cff75cb0p-1;  // cos(pi/16)
inline constexpr double kS1 = 0x1.8f8b83c69a60ap-3;  // sin(pi/16), the double below the nearest one
inline constexpr double kC2 = kC8;
inline constexpr double kS2 = kS8;
inline constexpr double kC3 = 0x1.a9b66290ea1a3p-1;  // cos(3 pi/16)
inline constexpr double kS3 = 0x1.1c73b39ae68c8p-1;  // sin(3 pi/16)

enum class Family { kScalar, kPair };

// a + (-i b) forward, a + (+i b) inverse; part by part, no product.
template <bool Inv>
inline C AddMinusI(C a, C b) {
  if constexpr (Inv) return {a.re - b.im, a.im + b.re};
  else return {a.re + b.im, a.im - b.re};
}
template <bool Inv>
inline C AddPlusI(C a, C b) {
  return AddMinusI<!Inv>(a, b);
}
inline C Add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
inline C Sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
inline C Mul(double k, C z) { return {k * z.re, k * z.im}; }
inline C Neg(C z) { return {-z.re, -z.im}; }

// z times (C - i S) forward, (C + i S) inverse: four products, then a sum and a difference.
template <bool Inv>
inline C General(C z, double c, double s) {
  const double a = c * z.re, b = s * z.im, d = c * z.im, e = s * z.re;
  if constexpr (Inv) return {a - b, d + e};
  else return {a + b, d - e};
}

// Eighth turns of the scalar family, sums first: z w^1 and z w^3 of w = exp(-i pi/4) (conjugated inverse).
template <bool Inv>
inline C EighthSum(C z) {
  if constexpr (Inv) return {kR * (z.re - z.im), kR * (z.re + z.im)};
  else return {kR * (z.re + z.im), kR * (z.im - z.re)};
}
template <bool Inv>
inline C ThreeEighthsSum(C z) {
  if constexpr (Inv) return {-(kR * (z.re + z.im)), kR * (z.re - z.im)};
  else return {kR * (z.im - z.re), -(kR * (z.re + z.im))};
}

// 4 points: (x0, x1, x2, x3) in, y[0..3] out. Scaled (scalar family): the first sums and differences times f.
template <bool Inv, bool ScaleFirst>
inline void Four(C x0, C x1, C x2, C x3, C* y, double f) {
  C a = Add(x0, x2), b = Sub(x0, x2), c = Add(x1, x3), d = Sub(x1, x3);
  if constexpr (ScaleFirst) a = Mul(f, a), b = Mul(f, b), c = Mul(f, c), d = Mul(f, d);
  y[0] = Add(a, c);
  y[2] = Sub(a, c);
  y[1] = AddMinusI<Inv>(b, d);
  y[3] = AddPlusI<Inv>(b, d);
}

// 8 points of z[0..7] into y[0..7].
template <Family F, bool Inv, bool ScaleFirst>
inline void Eight(const C* z, C* y, double f) {
  C A[4], B[4];
  for (int n = 0; n < 4; ++n) {
    A[n] = Add(z[n], z[n + 4]);
    B[n] = Sub(z[n], z[n + 4]);
    if constexpr (ScaleFirst) A[n] = Mul(f, A[n]), B[n] = Mul(f, B[n]);
  }
  const C E0 = Add(A[0], A[2]), E1 = Add(A[1], A[3]), E2 = Sub(A[0], A[2]), E3 = Sub(A[1], A[3]);
  y[0] = Add(E0, E1);
  y[4] = Sub(E0, E1);
  y[2] = AddMinusI<Inv>(E2, E3);
  y[6] = AddPlusI<Inv>(E2, E3);
  if constexpr (F == Family::kScalar) {
    const C G0 = AddMinusI<Inv>(B[0], B[2]), G1 = AddMinusI<Inv>(B[1], B[3]);
    const C G2 = AddPlusI<Inv>(B[0], B[2]), G3 = AddPlusI<Inv>(B[1], B[3]);
    C T1, T3;
    {
      const double p = kR * G1.re, q = kR * G1.im;
      T1 = Inv ? C{p - q, q + p} : C{p + q, q - p};
    }
    {
      const double p = kR * G3.re, q = kR * G3.im;
      T3 = Inv ? C{-(p + q), p - q} : C{q - p, -(p + q)};
    }
    y[1] = Add(G0, T1);
    y[5] = Sub(G0, T1);
    y[3] = Add(G2, T3);
    y[7] = Sub(G2, T3);
  } else {
    const C r1 = Mul(kR, B[1]), r3 = Mul(kR, B[3]);
    const C P = Sub(r1, r3), Q = Add(r1, r3);
    const C bp = Add(B[0], P), bm = Sub(B[0], P), cp = Add(B[2], Q), cm = Sub(B[2], Q);
    y[1] = AddMinusI<Inv>(bp, cp);
    y[7] = AddPlusI<Inv>(bp, cp);
    y[3] = AddPlusI<Inv>(bm, cm);
    y[5] = AddMinusI<Inv>(bm, cm);
  }
}

// Twiddle of the 4 x 4 form of 16 points (scalar family): T(j, k) = w16^(jk) z.
template <bool Inv>
inline C Twiddle16(C z, int e) {
  switch (e) {
    case 0: return z;
    case 4: return Inv ? C{-z.im, z.re} : C{z.im, -z.re};
    case 2: return EighthSum<Inv>(z);
    case 6: return ThreeEighthsSum<Inv>(z);
    case 1: return General<Inv>(z, kC8, kS8);
    case 3: return General<Inv>(z, kS8, kC8);
    default: return Neg(General<Inv>(z, kC8, kS8));  // 9
  }
}

// 16 points of z[0..15] into y[0..15].
template <Family F, bool Inv, bool ScaleFirst>
inline void Sixteen(const C* x, C* y, double f) {
  if constexpr (F == Family::kScalar) {
    C z[4][4];
    for (int j = 0; j < 4; ++j) Four<Inv, ScaleFirst>(x[j], x[j + 4], x[j + 8], x[j + 12], z[j], f);
    for (int k = 0; k < 4; ++k) {
      C t[4];
      for (int j = 0; j < 4; ++j) t[j] = Twiddle16<Inv>(z[j][k], j * k);
      const C e0 = Add(t[0], t[2]), f0 = Sub(t[0], t[2]), e1 = Add(t[1], t[3]), f1 = Sub(t[1], t[3]);
      y[k] = Add(e0, e1);
      y[k + 8] = Sub(e0, e1);
      y[k + 4] = AddMinusI<Inv>(f0, f1);
      y[k + 12] = AddPlusI<Inv>(f0, f1);
    }
  } else {
    C A[8], D[8], even[8];
    for (int n = 0; n < 8; ++n) A[n] = Add(x[n], x[n + 8]), D[n] = Sub(x[n], x[n + 8]);
    Eight<F, Inv, false>(A, even, 1.0);
    for (int k = 0; k < 8; ++k) y[2 * k] = even[k];
    const C rD2 = Mul(kR, D[2]), rD6 = Mul(kR, D[6]);
    const C c1 = Mul(kC8, D[1]), s1 = Mul(kS8, D[1]), c5 = Mul(kC8, D[5]), s5 = Mul(kS8, D[5]);
    const C s3 = Mul(kS8, D[3]), c3 = Mul(kC8, D[3]), c7 = Mul(kC8, D[7]), s7 = Mul(kS8, D[7]);
    const C P = Sub(rD2, rD6), Q = Add(rD2, rD6);
    const C U = Sub(c1, s5), U2 = Add(s1, c5), V = Sub(s3, c7), V2 = Add(c3, s7);
    const C Gp = Add(D[0], P), Gm = Sub(D[0], P), Hp = Add(D[4], Q), Hm = Sub(D[4], Q);
    const C UV = Add(U, V), UV2 = Add(U2, V2), uv = Sub(U, V), uv2 = Sub(U2, V2);
    const C K1 = Add(Gp, UV), L1 = Add(Hp, UV2);
    y[1] = AddMinusI<Inv>(K1, L1);
    y[15] = AddPlusI<Inv>(K1, L1);
    const C K7 = Sub(Gp, UV), L7 = Sub(Hp, UV2);
    y[7] = AddPlusI<Inv>(K7, L7);
    y[9] = AddMinusI<Inv>(K7, L7);
    const C K3 = Add(Gm, uv2), L3 = Sub(Hm, uv);
    y[3] = AddPlusI<Inv>(K3, L3);
    y[13] = AddMinusI<Inv>(K3, L3);
    const C K5 = Sub(Gm, uv2), L5 = Add(Hm, uv);
    y[5] = AddMinusI<Inv>(K5, L5);
    y[11] = AddPlusI<Inv>(K5, L5);
  }
}

// Twiddle of the 4 x 8 form of 32 points: T(j, k) = w32^e z, e = jk.
template <Family F, bool Inv>
inline C Twiddle32(C z, int e) {
  constexpr bool kScalar = F == Family::kScalar;
  switch (e) {
    case 0: return z;
    case 8:
      if constexpr (kScalar) return Inv ? C{0.0 - z.im, z.re} : C{z.im, 0.0 - z.re};
      else return Inv ? C{-z.im, z.re} : C{z.im, -z.re};
    case 4:
      if constexpr (kScalar) return EighthSum<Inv>(z);
      else return General<Inv>(z, kR, kR);
    case 12:
      if constexpr (kScalar) return ThreeEighthsSum<Inv>(z);
      else return General<Inv>(z, -kR, kR);
    case 1: return General<Inv>(z, kC1, kS1);
    case 2: return General<Inv>(z, kC2, kS2);
    case 3: return General<Inv>(z, kC3, kS3);
    case 5: return General<Inv>(z, kS3, kC3);
    case 6: return General<Inv>(z, kS2, kC2);
    case 7: return General<Inv>(z, kS1, kC1);
    case 9: return General<Inv>(z, -kS1, kC1);
    case 10: return General<Inv>(z, -kS2, kC2);
    case 14: return General<Inv>(z, -kC2, kS2);
    case 15: return General<Inv>(z, -kC1, kS1);
    case 18: return General<Inv>(z, -kC2, -kS2);
    default: return General<Inv>(z, -kS3, -kC3);  // 21
  }
}

template <Family F, bool Inv, bool ScaleFirst>
inline void ThirtyTwo(const C* x, C* y, double f) {
  C z[8][4];
  for (int j = 0; j < 8; ++j) Four<Inv, ScaleFirst>(x[j], x[j + 8], x[j + 16], x[j + 24], z[j], f);
  for (int k = 0; k < 4; ++k) {
    C t[8], o[8];
    for (int j = 0; j < 8; ++j) t[j] = Twiddle32<F, Inv>(z[j][k], j * k);
    Eight<F, Inv, false>(t, o, 1.0);
    for (int m = 0; m < 8; ++m) y[k + 4 * m] = o[m];
  }
}

// The complex codelet of order K (2 to 5) of family F; Scaled: times f where the family puts the factor.
template <Family F, int K, bool Inv, bool Scaled>
inline void Complex(const double* src, double* dst, double f) {
  constexpr int N = 1 << K;
  constexpr bool kFirst = Scaled && F == Family::kScalar;
  C x[N], y[N];
  for (int n = 0; n < N; ++n) x[n] = {src[2 * n], src[2 * n + 1]};
  if constexpr (K == 2) Four<Inv, kFirst>(x[0], x[1], x[2], x[3], y, f);
  else if constexpr (K == 3) Eight<F, Inv, kFirst>(x, y, f);
  else if constexpr (K == 4) Sixteen<F, Inv, kFirst>(x, y, f);
  else ThirtyTwo<F, Inv, kFirst>(x, y, f);
  for (int n = 0; n < N; ++n) {
    if constexpr (Scaled && F == Family::kPair) y[n] = Mul(f, y[n]);
    dst[2 * n] = y[n].re;
    dst[2 * n + 1] = y[n].im;
  }
}
template <Family F, int K, bool Inv>
void ComplexPlain(const double* src, double* dst) {
  Complex<F, K, Inv, false>(src, dst, 1.0);
}
template <Family F, int K, bool Inv>
void ComplexScaled(const double* src, double* dst, double f) {
  Complex<F, K, Inv, true>(src, dst, f);
}

}  // namespace quillon::QUILLON_LEVEL_NS::fftd
