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
// fft/f32/fft_kernels.h.
#pragma once

#include "fft/f32/fft_kernels.h"
#include "fft/fft_namespaces.h"

#include <immintrin.h>

namespace quillon::QUILLON_LEVEL_NS::fft::f64::codelets {

using C = fft::kernels::Cx<double>;

inline constexpr double kR = 0x1.6a09e667f3bcdp-1;   // cos(pi/4)
inline constexpr double kC8 = 0x1.d906bcf328d46p-1;  // cos(pi/8)
inline constexpr double kS8 = 0x1.87de2a6aea963p-2;  // sin(pi/8)
inline constexpr double kC1 = 0x1.f6297cff75cb0p-1;  // cos(pi/16)
inline constexpr double kS1 = 0x1.8f8b83c69a60ap-3;  // sin(pi/16), the double below the nearest one
inline constexpr double kC3 = 0x1.a9b66290ea1a3p-1;  // cos(3 pi/16)
inline constexpr double kS3 = 0x1.1c73b39ae68c8p-1;  // sin(3 pi/16)

// cos(j pi / 32), j = 0..16; sin(pi/16) and sin(3 pi/32) are held one unit in the last place below the nearest
// doubles.
inline constexpr double kCos32[17] = {
    0x1.0p+0,           0x1.fd88da3d12526p-1, 0x1.f6297cff75cb0p-1, 0x1.e9f4156c62ddap-1, 0x1.d906bcf328d46p-1,
    0x1.c38b2f180bdb1p-1, 0x1.a9b66290ea1a3p-1, 0x1.8bc806b151741p-1, 0x1.6a09e667f3bcdp-1, 0x1.44cf325091dd6p-1,
    0x1.1c73b39ae68c8p-1, 0x1.e2b5d3806f63bp-2, 0x1.87de2a6aea963p-2, 0x1.294062ed59f05p-2, 0x1.8f8b83c69a60ap-3,
    0x1.917a6bc29b42cp-4, 0x0.0p+0};

// cos and sin of 2 pi m / N (N = 4 .. 64), the angles of every codelet below.
template <int N>
constexpr void CosSin(int m, double& c, double& s) {
  const int t = (m * (64 / N)) & 63, q = t / 16, r = t % 16;
  c = kCos32[r];
  s = kCos32[16 - r];
  for (int i = 0; i < q; ++i) {
    const double u = c;
    c = -s;
    s = u;
  }
}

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
#pragma GCC unroll 64
  for (int n = 0; n < 4; ++n) {
    A[n] = Add(z[n], z[n + 4]);
    B[n] = Sub(z[n], z[n + 4]);
    if constexpr (ScaleFirst) A[n] = Mul(f, A[n]), B[n] = Mul(f, B[n]);
  }
  C even[4];
  Four<Inv, false>(A[0], A[1], A[2], A[3], even, 1.0);
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) y[2 * k] = even[k];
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
#pragma GCC unroll 64
    for (int j = 0; j < 4; ++j) Four<Inv, ScaleFirst>(x[j], x[j + 4], x[j + 8], x[j + 12], z[j], f);
#pragma GCC unroll 64
    for (int k = 0; k < 4; ++k) {
      C t[4], o[4];
#pragma GCC unroll 64
      for (int j = 0; j < 4; ++j) t[j] = Twiddle16<Inv>(z[j][k], j * k);
      Four<Inv, false>(t[0], t[1], t[2], t[3], o, 1.0);
#pragma GCC unroll 64
      for (int m = 0; m < 4; ++m) y[k + 4 * m] = o[m];
    }
  } else {
    C A[8], D[8], even[8];
#pragma GCC unroll 64
    for (int n = 0; n < 8; ++n) A[n] = Add(x[n], x[n + 8]), D[n] = Sub(x[n], x[n + 8]);
    Eight<F, Inv, false>(A, even, 1.0);
#pragma GCC unroll 64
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
    default: {
      double c, s;
      CosSin<32>(e, c, s);
      return General<Inv>(z, c, s);
    }
  }
}

template <Family F, bool Inv, bool ScaleFirst>
inline void ThirtyTwo(const C* x, C* y, double f) {
  C z[8][4];
#pragma GCC unroll 64
  for (int j = 0; j < 8; ++j) Four<Inv, ScaleFirst>(x[j], x[j + 8], x[j + 16], x[j + 24], z[j], f);
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) {
    C t[8], o[8];
#pragma GCC unroll 64
    for (int j = 0; j < 8; ++j) t[j] = Twiddle32<F, Inv>(z[j][k], j * k);
    Eight<F, Inv, false>(t, o, 1.0);
#pragma GCC unroll 64
    for (int m = 0; m < 8; ++m) y[k + 4 * m] = o[m];
  }
}

// The complex codelet of order K (2 to 5) of family F; Scaled: times f where the family puts the factor.
template <Family F, int K, bool Inv, bool Scaled>
inline void Complex(const double* src, double* dst, double f) {
  constexpr int N = 1 << K;
  constexpr bool kFirst = Scaled && F == Family::kScalar;
  C x[N], y[N];
#pragma GCC unroll 64
  for (int n = 0; n < N; ++n) x[n] = {src[2 * n], src[2 * n + 1]};
  if constexpr (K == 2) Four<Inv, kFirst>(x[0], x[1], x[2], x[3], y, f);
  else if constexpr (K == 3) Eight<F, Inv, kFirst>(x, y, f);
  else if constexpr (K == 4) Sixteen<F, Inv, kFirst>(x, y, f);
  else ThirtyTwo<F, Inv, kFirst>(x, y, f);
#pragma GCC unroll 64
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

// The first sums and differences of a real transform of 2 H points: s_j = x_j + x_(j+H) and d_j = x_j - x_(j+H),
// times f when Scaled (the real codelets of every level).
template <int H, bool Scaled>
inline void FirstSums(const double* x, double* s, double* d, double f) {
#pragma GCC unroll 64
  for (int j = 0; j < H; ++j) {
    s[j] = x[j] + x[j + H];
    d[j] = x[j] - x[j + H];
    if constexpr (Scaled) s[j] *= f, d[j] *= f;
  }
}

// ---- Real codelets of 4 to 32 points (mx, m7, u8, and the real order-2 entries of y8): one computation ----
//
// Forward: split radix in frequency; the first sums and differences (times the factor in the scaled forms), the
// even half by the same steps, the odd half rotated by w^j and transformed by a radix-2 DFT of N/4 points.
// Inverse: the transpose; every first-stage value (times the factor) is formed once at the top and the even half
// reads those of even index.
namespace real {

inline constexpr double kR2 = 0x1.6a09e667f3bcdp+0;  // 2 cos(pi/4)

// The DFT of Q points z (Q = 4 or 8; the odd half of the forward and the inverse transforms) from its first stage
// a_l = z_l + z_(l+Q/2), b_l = z_l - z_(l+Q/2), radix 2 in frequency, natural order out; b is turned in place.
template <int Q, bool Inv>
inline void HalfDft(const C* a, C* b, C* Z) {
  if constexpr (Q == 4) {
    Z[0] = Add(a[0], a[1]);
    Z[2] = Sub(a[0], a[1]);
    Z[1] = AddMinusI<Inv>(b[0], b[1]);
    Z[3] = AddPlusI<Inv>(b[0], b[1]);
  } else {
    b[1] = EighthSum<Inv>(b[1]);
    b[2] = Inv ? C{-b[2].im, b[2].re} : C{b[2].im, -b[2].re};
    b[3] = ThreeEighthsSum<Inv>(b[3]);
#pragma GCC unroll 64
    for (int h = 0; h < 2; ++h) {
      const C* v = h ? b : a;
      C o[4];
      Four<Inv, false>(v[0], v[1], v[2], v[3], o, 1.0);
#pragma GCC unroll 64
      for (int m = 0; m < 4; ++m) Z[h + 2 * m] = o[m];
    }
  }
}

// Forward transform of N points of x (N >= 4; already scaled when the caller scaled its first stage) into the Perm
// layout p; Scaled: the first stage of this call times f.
template <int N, bool Scaled>
inline void Fwd(const double* x, double* p, double f) {
  if constexpr (N == 4) {
    double a = x[0] + x[2], b = x[1] + x[3], c = x[0] - x[2], e = x[3] - x[1];
    if constexpr (Scaled) a *= f, b *= f, c *= f, e *= f;
    p[0] = a + b;
    p[1] = a - b;
    p[2] = c;
    p[3] = e;
  } else {
    constexpr int H = N / 2, Q = N / 4;
    double s[H], d[H];
    FirstSums<H, Scaled>(x, s, d, f);
    if constexpr (N == 8) {
      const double a = s[0] + s[2], b = s[1] + s[3];
      p[0] = a + b;
      p[1] = a - b;
      p[4] = s[0] - s[2];
      p[5] = s[3] - s[1];
      const double pp = kR * (d[1] - d[3]), q = (-kR) * (d[1] + d[3]);
      p[2] = d[0] + pp;
      p[3] = q - d[2];
      p[6] = d[0] - pp;
      p[7] = d[2] + q;
      return;
    } else {
      double e[H];
      Fwd<H, false>(s, e, 1.0);
      p[0] = e[0];
      p[1] = e[1];
#pragma GCC unroll 64
      for (int m = 1; m < Q; ++m) p[4 * m] = e[2 * m], p[4 * m + 1] = e[2 * m + 1];
      // The odd half: z_j = (d_j - i d_(j+Q)) w^j.
      C z[Q];
      z[0] = {d[0], -d[Q]};
#pragma GCC unroll 64
      for (int j = 1; j < Q; ++j) {
        if (j == N / 8) {
          z[j] = {kR * (d[j] - d[j + Q]), (-kR) * (d[j] + d[j + Q])};
        } else {
          double c, sn;
          CosSin<N>(j, c, sn);
          z[j] = {c * d[j] - sn * d[j + Q], -(sn * d[j] + c * d[j + Q])};
        }
      }
      // Z = the forward DFT of Q points of z.
      C a[Q / 2], b[Q / 2], Z[Q];
#pragma GCC unroll 64
      for (int j = 0; j < Q / 2; ++j) a[j] = Add(z[j], z[j + Q / 2]), b[j] = Sub(z[j], z[j + Q / 2]);
      HalfDft<Q, false>(a, b, Z);
#pragma GCC unroll 64
      for (int l = 0; l < Q; ++l) {
        if (4 * l + 1 < H) {
          p[2 * (4 * l + 1)] = Z[l].re;
          p[2 * (4 * l + 1) + 1] = Z[l].im;
        } else {
          const int k = N - 4 * l - 1;
          p[2 * k] = Z[l].re;
          p[2 * k + 1] = -Z[l].im;
        }
      }
    }
  }
}

// First-stage values of an inverse transform of N points, by Perm index k (0 < k < N/4): R_k + R_(N/2-k),
// R_k - R_(N/2-k), I_k + I_(N/2-k), I_k - I_(N/2-k); and R_0 + R_(N/2), R_0 - R_(N/2), 2 R_(N/4), 2 I_(N/4).
struct InvStage {
  double a, b, r2, i2;
  double sp[8], sm[8], ip[8], im[8];
};

// The N outputs of the inverse transform whose first stage is st read at indices k * stride.
template <int N>
inline void InvFromStage(const InvStage& st, int stride, double* y) {
  if constexpr (N == 4) {
    y[0] = st.a + st.r2;
    y[1] = st.b - st.i2;
    y[2] = st.a - st.r2;
    y[3] = st.b + st.i2;
  } else if constexpr (N == 8) {
    const double a = st.a, b = st.r2, e = st.b, f = st.i2;
    const double c = st.sp[stride], g = st.sm[stride], h = st.ip[stride], k = st.im[stride];
    const double ab = a + b, amb = a - b, cc = c + c, kk = k + k;
    y[0] = ab + cc;
    y[4] = ab - cc;
    y[2] = amb - kk;
    y[6] = amb + kk;
    const double P = kR2 * (g - h), Q = (-kR2) * (g + h), ef = e - f, eF = e + f;
    y[1] = ef + P;
    y[5] = ef - P;
    y[3] = eF + Q;
    y[7] = eF - Q;
  } else {
    constexpr int H = N / 2, Q = N / 4;
    double E[H];
    InvFromStage<H>(st, 2 * stride, E);
    // First stage of the odd half: Z_l + Z_(l+Q/2) and Z_l - Z_(l+Q/2), Z_l = X_(4l+1).
    C a[Q / 2], b[Q / 2];
#pragma GCC unroll 64
    for (int l = 0; l < Q / 2; ++l) {
      const int k = 4 * l + 1;
      if (k < Q) {
        a[l] = {st.sp[k * stride], st.im[k * stride]};
        b[l] = {st.sm[k * stride], st.ip[k * stride]};
      } else {
        const int k2 = H - k;
        a[l] = {st.sp[k2 * stride], -st.im[k2 * stride]};
        b[l] = {-st.sm[k2 * stride], st.ip[k2 * stride]};
      }
    }
    C u[Q];
    HalfDft<Q, true>(a, b, u);
    // v_j = u_j conj(w^j); O_j = 2 Re v_j, O_(j+Q) = -2 Im v_j; then x_j = E_j + O_j, x_(j+H) = E_j - O_j.
#pragma GCC unroll 64
    for (int j = 0; j < Q; ++j) {
      double o1, o2;
      if (j == 0) {
        o1 = u[0].re + u[0].re;
        o2 = -(u[0].im + u[0].im);
      } else if (j == N / 8) {
        o1 = kR2 * (u[j].re - u[j].im);
        o2 = (-kR2) * (u[j].re + u[j].im);
      } else {
        double c, s;
        CosSin<N>(j, c, s);
        const double t1 = c * u[j].re - s * u[j].im, t2 = s * u[j].re + c * u[j].im;
        o1 = t1 + t1;
        o2 = -(t2 + t2);
      }
      y[j] = E[j] + o1;
      y[j + H] = E[j] - o1;
      y[j + Q] = E[j + Q] + o2;
      y[j + Q + H] = E[j + Q] - o2;
    }
  }
}

template <int N, bool Scaled>
inline void Inv(const double* p, double* y, double f) {
  InvStage st;
  st.a = p[0] + p[1];
  st.b = p[0] - p[1];
  st.r2 = p[N / 2] + p[N / 2];
  st.i2 = p[N / 2 + 1] + p[N / 2 + 1];
  if constexpr (Scaled) st.a *= f, st.b *= f, st.r2 *= f, st.i2 *= f;
#pragma GCC unroll 64
  for (int k = 1; k < N / 4; ++k) {
    const int m = N / 2 - k;
    st.sp[k] = p[2 * k] + p[2 * m];
    st.sm[k] = p[2 * k] - p[2 * m];
    st.ip[k] = p[2 * k + 1] + p[2 * m + 1];
    st.im[k] = p[2 * k + 1] - p[2 * m + 1];
    if constexpr (Scaled) st.sp[k] *= f, st.sm[k] *= f, st.ip[k] *= f, st.im[k] *= f;
  }
  InvFromStage<N>(st, 1, y);
}

}  // namespace real

// Real codelet of order K (2 to 5): forward samples to Perm, or inverse Perm to samples (N times the signal).
template <int K, bool Inv, bool Scaled>
inline void Real(const double* src, double* dst, double f) {
  constexpr int N = 1 << K;
  double out[N];
  if constexpr (Inv) real::Inv<N, Scaled>(src, out, f);
  else real::Fwd<N, Scaled>(src, out, f);
#pragma GCC unroll 64
  for (int i = 0; i < N; ++i) dst[i] = out[i];
}
template <int K, bool Inv>
void RealPlain(const double* src, double* dst) {
  Real<K, Inv, false>(src, dst, 1.0);
}
template <int K, bool Inv>
void RealScaled(const double* src, double* dst, double f) {
  Real<K, Inv, true>(src, dst, f);
}

// ---- Vectors of complex values ----
//
// Lane by lane on vectors of complex values: __m128d holds one, __m256d two (real part, imaginary part each).
// Sums, differences and products are those of the parts; the multiplications by +-i and the twiddles below keep
// the part-by-part operations of e +- i o and z (c -+ i s).

inline __m128d Splat(__m128d, double f) { return _mm_set1_pd(f); }
inline __m256d Splat(__m256d, double f) { return _mm256_set1_pd(f); }
inline __m128d SwapParts(__m128d v) { return _mm_shuffle_pd(v, v, 1); }
inline __m256d SwapParts(__m256d v) { return _mm256_permute_pd(v, 0b0101); }

// e + i o and e - i o: (e.re - o.im, e.im + o.re) and (e.re + o.im, e.im - o.re).
template <bool Fma>
inline void PlusMinusI(__m128d e, __m128d o, __m128d& plus, __m128d& minus) {
  const __m128d so = SwapParts(o);
  if constexpr (Fma) {
    plus = _mm_addsub_pd(e, so);
    minus = _mm_fmsubadd_pd(e, _mm_set1_pd(1.0), so);  // e times 1 is exact: one rounding of the sum
  } else {
    const __m128d a = e + so, d = e - so;
    plus = _mm_blend_pd(d, a, 0b10);
    minus = _mm_blend_pd(a, d, 0b10);
  }
}
template <bool Fma>
inline void PlusMinusI(__m256d e, __m256d o, __m256d& plus, __m256d& minus) {
  const __m256d so = SwapParts(o);
  if constexpr (Fma) {
    plus = _mm256_addsub_pd(e, so);
    minus = _mm256_fmsubadd_pd(e, _mm256_set1_pd(1.0), so);
  } else {
    const __m256d a = e + so, d = e - so;
    plus = _mm256_blend_pd(d, a, 0b1010);
    minus = _mm256_blend_pd(a, d, 0b1010);
  }
}

inline __m128d FmaV(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
inline __m256d FmaV(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline __m128d FmsV(__m128d a, __m128d b, __m128d c) { return _mm_fmsub_pd(a, b, c); }
inline __m256d FmsV(__m256d a, __m256d b, __m256d c) { return _mm256_fmsub_pd(a, b, c); }

// The first sums and differences x + y and x - y; with ScaleFused, fma(f, x, +-RN(f y)).
template <bool ScaleFused, class V>
inline void SumDiff(V x, V y, V f, V& sum, V& diff) {
  if constexpr (ScaleFused) {
    const V t = f * y;
    sum = FmaV(f, x, t);
    diff = FmsV(f, x, t);
  } else {
    sum = x + y;
    diff = x - y;
  }
}

// The 4- and 8-point butterflies of the y8 codelets (Inv, Fma and ScaleFused false) and of the two passes of the
// e9 and l9 ones: z[0..3] (a[0..7]) into b in natural order.
template <bool Inv, bool Fma, bool ScaleFused, class V>
inline void B4(const V* z, V* b, V f) {
  V p, q, r, t;
  SumDiff<ScaleFused>(z[0], z[2], f, p, q);
  SumDiff<ScaleFused>(z[1], z[3], f, r, t);
  b[0] = p + r;
  b[2] = p - r;
  if constexpr (Inv) PlusMinusI<Fma>(q, t, b[1], b[3]);
  else PlusMinusI<Fma>(q, t, b[3], b[1]);
}

template <bool Inv, bool Fused, bool ScaleFused, class V>
inline void B8(const V* a, V* b, V f) {
  V s04, d04, s62, d62, s15, d15, s73, d73;
  SumDiff<ScaleFused>(a[0], a[4], f, s04, d04);
  SumDiff<ScaleFused>(a[6], a[2], f, s62, d62);
  SumDiff<ScaleFused>(a[1], a[5], f, s15, d15);
  SumDiff<ScaleFused>(a[7], a[3], f, s73, d73);
  const V e0 = s04 + s62, e2 = s04 - s62, o0 = s73 + s15, o2 = s73 - s15;
  const V r = Splat(V{}, kR);
  const V p = r * d15;
  V qm, qp;
  if constexpr (Fused) {
    qp = FmaV(r, d73, p);
    qm = FmsV(r, d73, p);
  } else {
    const V t = r * d73;
    qm = t - p;
    qp = t + p;
  }
  const V u = d62 + qm, v = d04 + qp, w = qm - d62, y = d04 - qp;
  b[0] = e0 + o0;
  b[4] = e0 - o0;
  if constexpr (Inv) {
    PlusMinusI<Fused>(e2, o2, b[6], b[2]);
    PlusMinusI<Fused>(v, u, b[7], b[1]);
    PlusMinusI<Fused>(y, w, b[5], b[3]);
  } else {
    PlusMinusI<Fused>(e2, o2, b[2], b[6]);
    PlusMinusI<Fused>(v, u, b[1], b[7]);
    PlusMinusI<Fused>(y, w, b[3], b[5]);
  }
}

// ---- Complex codelets of the y8 level (4 to 32 points): split radix for 8 and 16 points, 4 x 8 for 32 ----
//
// Forward networks; the inverse runs them on the conjugated input and conjugates the result, the scaled forms
// multiply each output part by the factor.
namespace y8 {

using V = __m128d;  // one complex value

inline V Load(const double* p) { return _mm_loadu_pd(p); }
inline V Scale(double k, V v) { return _mm_set1_pd(k) * v; }
inline V NegIm(V v) { return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0)); }  // (re, -im)

// 4 points of z[0..3] into b[0..3].
inline void Fwd4(const V* z, V* b) { B4<false, false, false>(z, b, V{}); }

inline void Fwd8(const V* x, V* X) {
  V s[4], d[4];
#pragma GCC unroll 64
  for (int n = 0; n < 4; ++n) s[n] = x[n] + x[n + 4], d[n] = x[n] - x[n + 4];
  V e[4];
  Fwd4(s, e);
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) X[2 * k] = e[k];
  const V m3 = Scale(kR, -d[3]), t1 = Scale(kR, d[1]);
  const V alde = m3 + t1, gabe = m3 - t1;  // (al, de), (ga, be)
  // (r1, i1) = d0 + (al, de), (r2, i2) = (be - d2.im, ga - d2.re); X1 = (r1 - r2, i1 + i2), X7 = (r1 + r2, i1 - i2).
  PlusMinusI<false>(d[0] + alde, gabe - d[2], X[1], X[7]);
  PlusMinusI<false>(d[0] - alde, gabe + d[2], X[3], X[5]);
}

inline void Fwd16(const V* x, V* X) {
  V s[8], d[8], e[8];
#pragma GCC unroll 64
  for (int n = 0; n < 8; ++n) s[n] = x[n] + x[n + 8], d[n] = x[n] - x[n + 8];
  Fwd8(s, e);
#pragma GCC unroll 64
  for (int k = 0; k < 8; ++k) X[2 * k] = e[k];
  const V a2 = Scale(kR, d[2]), a6 = Scale(kR, -d[6]);
  const V p = a6 + a2, q = a6 - a2;                            // (pr, pi), (qr, qi)
  const V AG1 = Scale(kC8, d[1]) + Scale(kS8, -d[5]);          // (A1, G1)
  const V AG3 = Scale(kS8, d[3]) + Scale(kC8, -d[7]);          // (A3, G3)
  const V DB1 = Scale(kC8, -d[5]) - Scale(kS8, d[1]);          // (D1, B1)
  const V DB3 = Scale(kS8, -d[7]) - Scale(kC8, d[3]);          // (D3, B3)
  {
    const V EF = d[0] + p, FE = q - d[4];  // (ER, FI), (FR, EI)
    PlusMinusI<false>(EF + (AG1 + AG3), FE + (DB1 + DB3), X[1], X[15]);
    PlusMinusI<false>(EF - (AG1 + AG3), (DB1 + DB3) - FE, X[7], X[9]);
  }
  {
    const V EF = d[0] - p, FE = -(d[4] + q);  // (ER, FI), (FR, EI)
    PlusMinusI<false>(EF - (DB1 - DB3), (AG3 - AG1) - FE, X[3], X[13]);
    PlusMinusI<false>(EF + (DB1 - DB3), FE + (AG3 - AG1), X[5], X[11]);
  }
}

inline void Fwd32(const V* x, V* X) {
  V Y[8][4];
#pragma GCC unroll 64
  for (int j = 0; j < 8; ++j) {
    const V col[4] = {x[j], x[j + 8], x[j + 16], x[j + 24]};
    Fwd4(col, Y[j]);
  }
#pragma GCC unroll 64
  for (int k = 0; k < 4; ++k) {
    V z[8], o[8];
#pragma GCC unroll 64
    for (int j = 0; j < 8; ++j) {
      const V a = Y[j][k];
      const int m = j * k;
      if (m == 0) {
        z[j] = a;
      } else if (m == 8) {
        z[j] = NegIm(SwapParts(a));  // (im, -re)
      } else {
        double c, s;
        CosSin<32>(m, c, s);
        z[j] = a * _mm_set1_pd(c) + SwapParts(a) * _mm_set_pd(-s, s);
      }
    }
    B8<false, false, false>(z, o, V{});
#pragma GCC unroll 64
    for (int m = 0; m < 8; ++m) X[k + 4 * m] = o[m];
  }
}

template <int K, bool Inv, bool Scaled>
inline void Complex(const double* src, double* dst, double f) {
  constexpr int N = 1 << K;
  V x[N], y[N];
#pragma GCC unroll 64
  for (int n = 0; n < N; ++n) x[n] = Inv ? NegIm(Load(src + 2 * n)) : Load(src + 2 * n);
  if constexpr (K == 2) Fwd4(x, y);
  else if constexpr (K == 3) Fwd8(x, y);
  else if constexpr (K == 4) Fwd16(x, y);
  else Fwd32(x, y);
#pragma GCC unroll 64
  for (int n = 0; n < N; ++n) {
    V v = Inv ? NegIm(y[n]) : y[n];
    if constexpr (Scaled) v = Scale(f, v);
    _mm_storeu_pd(dst + 2 * n, v);
  }
}
template <int K, bool Inv>
void ComplexPlain(const double* src, double* dst) {
  Complex<K, Inv, false>(src, dst, 1.0);
}
template <int K, bool Inv>
void ComplexScaled(const double* src, double* dst, double f) {
  Complex<K, Inv, true>(src, dst, f);
}

}  // namespace y8

// ---- Real codelets of 16 and 32 points of the y8, e9 and l9 levels ----
//
// Pruned split-radix networks; l9 (Fused) forms some products inside a fused multiply-add with the following sum.
namespace yreal {

inline constexpr double kSq2 = 0x1.6a09e667f3bcdp+0;

// a x + p (p a rounded product): one rounding when Fused, else two.
template <bool Fused>
inline double Mad(double a, double x, double p) {
  if constexpr (Fused) return __builtin_fma(a, x, p);
  else return a * x + p;
}

template <bool Fused, bool Scaled>
inline void Fwd16(const double* x, double* X, double fac) {
  double a[8], b[8], e[4], f[4];
  FirstSums<8, Scaled>(x, a, b, fac);
  FirstSums<4, false>(a, e, f, 1.0);
  X[0] = (e[0] + e[2]) + (e[1] + e[3]);
  X[1] = (e[0] + e[2]) - (e[1] + e[3]);
  X[8] = e[0] - e[2];
  X[9] = e[3] - e[1];
  double u, v;
  if constexpr (Fused) {
    const double t = __builtin_fma(kR, a[7], (-kR) * a[3]);
    double inner;
    if constexpr (Scaled) inner = __builtin_fma(kR * fac, x[1] + x[9], t);
    else inner = __builtin_fma(kR, a[1], t);
    u = __builtin_fma(-kR, a[5], inner);
    v = __builtin_fma(kR, a[5] - a[1], t);
  } else {
    u = kR * f[1] + (-kR) * f[3];
    v = (-kR) * f[3] - kR * f[1];
  }
  X[4] = f[0] + u, X[5] = v - f[2];
  X[12] = f[0] - u, X[13] = v + f[2];
  double P, Q, R, S;
  if constexpr (Fused) {
    P = __builtin_fma(kC8, b[1], -(kS8 * b[5]));
    Q = __builtin_fma(-kC8, b[7], kS8 * b[3]);
    R = __builtin_fma(-kS8, b[1], (-kC8) * b[5]);
    S = __builtin_fma(-kS8, b[7], (-kC8) * b[3]);
  } else {
    P = kC8 * b[1] - kS8 * b[5];
    Q = kS8 * b[3] - kC8 * b[7];
    R = (-kS8) * b[1] - kC8 * b[5];
    S = (-kC8) * b[3] - kS8 * b[7];
  }
  const double g = (b[2] - b[6]) * kR, h = (b[2] + b[6]) * (-kR);
  const double QP = Fused ? __builtin_fma(-kC8, b[7], __builtin_fma(kS8, b[3], -P)) : Q - P;
  X[2] = (b[0] + g) + (P + Q), X[3] = (h - b[4]) + (R + S);
  X[14] = (b[0] + g) - (P + Q), X[15] = (R + S) - (h - b[4]);
  X[6] = (b[0] - g) - (R - S), X[7] = QP + (b[4] + h);
  X[10] = (b[0] - g) + (R - S), X[11] = QP - (b[4] + h);
}

template <bool Fused, bool Scaled>
inline void Fwd32(const double* x, double* X, double fac) {
  double a[16], b[16], e[8], f[8];
  FirstSums<16, Scaled>(x, a, b, fac);
  FirstSums<8, false>(a, e, f, 1.0);
  const double E04 = e[0] + e[4], E26 = e[2] + e[6], E15 = e[1] + e[5], E37 = e[3] + e[7];
  X[0] = (E04 + E26) + (E15 + E37);
  X[1] = (E04 + E26) - (E15 + E37);
  X[16] = E04 - E26, X[17] = -(E15 - E37);
  double g[4];
#pragma GCC unroll 64
  for (int n = 0; n < 4; ++n) g[n] = e[n] - e[n + 4];
  const double u = kR * g[1] + kR * (-g[3]), v = kR * (-g[3]) - kR * g[1];
  X[8] = g[0] + u, X[9] = v - g[2];
  X[24] = g[0] - u, X[25] = v + g[2];
  C z1, z3, z2;
  if constexpr (Fused) {
    z1 = {__builtin_fma(kC8, f[1], (-kS8) * f[5]), __builtin_fma(-kS8, f[1], -(kC8 * f[5]))};
    z3 = {__builtin_fma(kS8, f[3], (-kC8) * f[7]), __builtin_fma(-kC8, f[3], -(kS8 * f[7]))};
    z2 = {__builtin_fma(kR, f[2], (-kR) * f[6]), __builtin_fma(-kR, f[2], (-kR) * f[6])};
  } else {
    z1 = {kC8 * f[1] + (-kS8) * f[5], (-kS8) * f[1] - kC8 * f[5]};
    z3 = {kS8 * f[3] + (-kC8) * f[7], (-kC8) * f[3] - kS8 * f[7]};
    z2 = {kR * f[2] + (-kR) * f[6], (-kR) * f[6] - kR * f[2]};
  }
  {
    const C A0 = {z2.re + f[0], z2.im - f[4]}, B0 = Add(z1, z3);
    X[4] = A0.re + B0.re, X[5] = A0.im + B0.im;
    X[28] = A0.re - B0.re, X[29] = B0.im - A0.im;
    const C A1 = {f[0] - z2.re, -(f[4] + z2.im)}, D1 = {z1.im - z3.im, -(z1.re - z3.re)};
    X[12] = A1.re - D1.re, X[13] = D1.im - A1.im;
    X[20] = A1.re + D1.re, X[21] = D1.im + A1.im;
  }
  C z[8];
  z[0] = {b[0], -b[8]};
  z[4] = {(b[4] - b[12]) * kR, (b[4] + b[12]) * (-kR)};
#pragma GCC unroll 64
  for (int n : {1, 2, 3, 5, 6, 7}) {
    double c, sn;
    CosSin<32>(n, c, sn);
    if constexpr (Fused)
      z[n] = {__builtin_fma(c, b[n], -(sn * b[n + 8])), __builtin_fma(-sn, b[n], -(c * b[n + 8]))};
    else
      z[n] = {c * b[n] - sn * b[n + 8], (-sn) * b[n] - c * b[n + 8]};
  }
  const C p04 = Add(z[0], z[4]), m04 = Sub(z[0], z[4]), p26 = Add(z[2], z[6]), m26 = Sub(z[2], z[6]);
  const C p15 = Add(z[1], z[5]), m15 = Sub(z[1], z[5]), p37 = Add(z[3], z[7]), m37 = Sub(z[3], z[7]);
  const C E0 = Add(p04, p26), E2 = Sub(p04, p26), E1 = {m04.re + m26.im, m04.im - m26.re},
          E3 = {m04.re - m26.im, m04.im + m26.re};
  const C O0 = Add(p15, p37), O2 = Sub(p15, p37), O1 = {m15.re + m37.im, m15.im - m37.re},
          O3 = {m15.re - m37.im, m15.im + m37.re};
  const C w1 = {O1.re * kR + O1.im * kR, O1.im * kR - O1.re * kR};
  const C w3 = {O3.re * (-kR) - O3.im * (-kR), O3.re * (-kR) + O3.im * (-kR)};
  X[2] = E0.re + O0.re, X[3] = E0.im + O0.im;
  X[30] = E0.re - O0.re, X[31] = O0.im - E0.im;
  X[10] = E1.re + w1.re, X[11] = E1.im + w1.im;
  X[22] = E1.re - w1.re, X[23] = w1.im - E1.im;
  X[26] = E3.re + w3.re, X[27] = E3.im + w3.im;
  X[6] = E3.re - w3.re, X[7] = w3.im - E3.im;
  X[18] = E2.re + O2.im, X[19] = E2.im - O2.re;
  X[14] = E2.re - O2.im, X[15] = (-O2.re) - E2.im;
}

// p q + (a b) style pairs of the inverse networks: the first product fused when Fused, the second always rounded.
template <bool Fused>
inline double Pair(double a, double x, double second) {
  return Mad<Fused>(a, x, second);
}

template <bool Fused, bool Scaled>
inline void Inv16(const double* p, double* x, double fac) {
  auto pre = [&](double v) { return Scaled ? v * fac : v; };
  const double A = pre(p[0] + p[1]), B = pre(p[0] - p[1]), R4 = pre(p[8] + p[8]), I4 = pre(p[9] + p[9]);
  auto re = [&](int k) { return p[2 * k]; };
  auto im = [&](int k) { return p[2 * k + 1]; };
  const double r26p = pre(re(2) + re(6)), r26m = pre(re(2) - re(6)), i26p = pre(im(2) + im(6)),
               i26m = pre(im(2) - im(6));
  const double r17p = pre(re(1) + re(7)), r17m = pre(re(1) - re(7)), i17p = pre(im(1) + im(7)),
               i17m = pre(im(1) - im(7));
  const double r53p = pre(re(5) + re(3)), r53m = pre(re(5) - re(3)), i53p = pre(im(5) + im(3)),
               i53m = pre(im(5) - im(3));
  const double D = (A + R4) + (r26p + r26p), T = (r17p + r53p) + (r17p + r53p);
  x[0] = D + T, x[8] = D - T;
  const double D2 = (A + R4) - (r26p + r26p), T2 = (i17m + i53m) + (i17m + i53m);
  x[4] = D2 - T2, x[12] = D2 + T2;
  const double K = ((r17p - r53p) - (i17m - i53m)) * kR, L = ((r17p - r53p) + (i17m - i53m)) * kR;
  const double x2 = (A - R4) - (i26m + i26m), x6 = (A - R4) + (i26m + i26m);
  x[2] = x2 + (K + K), x[10] = x2 - (K + K);
  x[6] = x6 - (L + L), x[14] = x6 + (L + L);
  const double G = (r26m - i26p) * kSq2;
  const double H = Fused ? __builtin_fma(r26m, -kSq2, (-kSq2) * i26p) : (r26m + i26p) * (-kSq2);
  const double M1 = Pair<Fused>(kC8, r17m - i53p, (-kS8) * (i17p + r53m));
  const double M5 = Pair<Fused>(i17p + r53m, kC8, -((r17m - i53p) * (-kS8)));
  const double M3 = Pair<Fused>(kS8, r17m + i53p, (-kC8) * (i17p - r53m));
  const double M7 = Pair<Fused>(i17p - r53m, kS8, -((r17m + i53p) * (-kC8)));
  const double b1 = (B - I4) + G, b5 = (B - I4) - G, b3 = (B + I4) + H, b7 = (B + I4) - H;
  x[1] = b1 + (M1 + M1), x[9] = b1 - (M1 + M1);
  x[5] = b5 - (M5 + M5), x[13] = b5 + (M5 + M5);
  x[3] = b3 + (M3 + M3), x[11] = b3 - (M3 + M3);
  x[7] = b7 - (M7 + M7), x[15] = b7 + (M7 + M7);
}

template <bool Fused, bool Scaled>
inline void Inv32(const double* p, double* x, double fac) {
  auto pre = [&](double v) { return Scaled ? v * fac : v; };
  const double A = pre(p[0] + p[1]), B = pre(p[0] - p[1]), R8 = pre(p[16] + p[16]), I8 = pre(p[17] + p[17]);
  double rp[8], ip[8], rm[8], im[8];
#pragma GCC unroll 64
  for (int k = 1; k <= 7; ++k) {
    const int m = 16 - k;
    rp[k] = pre(p[2 * k] + p[2 * m]);
    ip[k] = pre(p[2 * k + 1] + p[2 * m + 1]);
    rm[k] = pre(k <= 4 ? p[2 * k] - p[2 * m] : p[2 * m] - p[2 * k]);
    im[k] = pre(k <= 3 ? p[2 * k + 1] - p[2 * m + 1] : p[2 * m + 1] - p[2 * k + 1]);
  }
  double U[16], V[16];
  {
    const double ap = (A + R8) + (rp[4] + rp[4]), am = (A + R8) - (rp[4] + rp[4]), s26 = rp[2] + rp[6];
    U[0] = ap + (s26 + s26), U[8] = ap - (s26 + s26);
    const double T = (im[2] + im[6]) + (im[2] + im[6]);
    U[4] = am - T, U[12] = am + T;
    const double K = ((rp[2] - rp[6]) - (im[2] - im[6])) * kR, L = ((rp[2] - rp[6]) + (im[2] - im[6])) * kR;
    const double bp = (A - R8) + (im[4] + im[4]), bm = (A - R8) - (im[4] + im[4]);
    U[2] = bp + (K + K), U[10] = bp - (K + K);
    U[6] = bm - (L + L), U[14] = bm + (L + L);
    const double M1 = Pair<Fused>(kC8, rm[2] - ip[6], (-kS8) * (ip[2] + rm[6]));
    const double M5 = Pair<Fused>(ip[2] + rm[6], kC8, -((rm[2] - ip[6]) * (-kS8)));
    const double M3 = Pair<Fused>(kS8, rm[2] + ip[6], (-kC8) * (ip[2] - rm[6]));
    const double M7 = Pair<Fused>(ip[2] - rm[6], kS8, -((rm[2] + ip[6]) * (-kC8)));
    const double c1 = (B - I8) + (rm[4] - ip[4]) * kSq2, c5 = (B - I8) - (rm[4] - ip[4]) * kSq2;
    const double c3 = (B + I8) + (rm[4] + ip[4]) * (-kSq2), c7 = (B + I8) - (rm[4] + ip[4]) * (-kSq2);
    U[1] = c1 + (M1 + M1), U[9] = c1 - (M1 + M1);
    U[5] = c5 - (M5 + M5), U[13] = c5 + (M5 + M5);
    U[3] = c3 + (M3 + M3), U[11] = c3 - (M3 + M3);
    U[7] = c7 - (M7 + M7), U[15] = c7 + (M7 + M7);
  }
  {
    const double s17 = rp[1] + rp[7], s35 = rp[3] + rp[5], t17 = im[1] + im[7], t35 = im[3] + im[5];
    const double v0 = s17 + s35, v8 = t17 - t35;
    V[0] = v0 + v0, V[8] = v8 + v8;
    V[4] = ((s17 - s35) - (t17 + t35)) * kSq2;
    V[12] = ((s17 - s35) + (t17 + t35)) * (-kSq2);
    const double al = Pair<Fused>(kC8, rp[1] - rp[7], (-kS8) * (im[1] - im[7]));
    const double be = Pair<Fused>(kS8, rp[3] - rp[5], (-kC8) * (im[3] - im[5]));
    const double ga = Pair<Fused>(im[1] - im[7], kC8, -((rp[1] - rp[7]) * (-kS8)));
    const double de = Pair<Fused>(im[3] - im[5], kS8, -((rp[3] - rp[5]) * (-kC8)));
    const double v2 = al + be, v10 = ga - de;
    V[2] = v2 + v2, V[10] = v10 + v10;
    V[6] = ((al - be) - (ga + de)) * kSq2;
    V[14] = ((al - be) + (ga + de)) * (-kSq2);
    const double ka = Pair<Fused>(kC1, rm[1] - ip[7], (-kS1) * (ip[1] + rm[7]));
    const double la = Pair<Fused>(kC3, rm[3] - ip[5], (-kS3) * (ip[3] + rm[5]));
    const double mu = Pair<Fused>(ip[1] + rm[7], kC1, -((rm[1] - ip[7]) * (-kS1)));
    const double nu = Pair<Fused>(ip[3] + rm[5], kC3, -((rm[3] - ip[5]) * (-kS3)));
    const double v1 = ka + la, v9 = mu - nu;
    V[1] = v1 + v1, V[9] = v9 + v9;
    V[5] = ((ka - la) - (mu + nu)) * kSq2;
    V[13] = ((ka - la) + (mu + nu)) * (-kSq2);
    const double rh = Pair<Fused>(kC3, rm[1] + ip[7], (-kS3) * (ip[1] - rm[7]));
    const double si = Pair<Fused>(-kS1, rm[3] + ip[5], -(kC1 * (ip[3] - rm[5])));
    const double ta = Pair<Fused>(ip[1] - rm[7], kC3, -((rm[1] + ip[7]) * (-kS3)));
    const double ph = Pair<Fused>(rm[3] + ip[5], kC1, (ip[3] - rm[5]) * (-kS1));
    const double v3 = rh + si, v11 = ta - ph;
    V[3] = v3 + v3, V[11] = v11 + v11;
    V[7] = ((rh - si) - (ta + ph)) * kSq2;
    V[15] = ((rh - si) + (ta + ph)) * (-kSq2);
  }
#pragma GCC unroll 64
  for (int n = 0; n < 16; ++n) {
    if (n >= 8 && n <= 11) x[n] = U[n] - V[n], x[n + 16] = U[n] + V[n];
    else x[n] = U[n] + V[n], x[n + 16] = U[n] - V[n];
  }
}

template <int K, bool Inv, bool Fused, bool Scaled>
inline void Real(const double* src, double* dst, double f) {
  constexpr int N = 1 << K;
  double out[N];
  if constexpr (K == 4) {
    if constexpr (Inv) Inv16<Fused, Scaled>(src, out, f);
    else Fwd16<Fused, Scaled>(src, out, f);
  } else {
    if constexpr (Inv) Inv32<Fused, Scaled>(src, out, f);
    else Fwd32<Fused, Scaled>(src, out, f);
  }
#pragma GCC unroll 64
  for (int i = 0; i < N; ++i) dst[i] = out[i];
}
template <int K, bool Inv, bool Fused>
void RealPlain(const double* src, double* dst) {
  Real<K, Inv, Fused, false>(src, dst, 1.0);
}
template <int K, bool Inv, bool Fused>
void RealScaled(const double* src, double* dst, double f) {
  Real<K, Inv, Fused, true>(src, dst, f);
}

}  // namespace yreal

// ---- Complex codelets of the e9 and l9 levels (4 to 64 points): two-pass decimation in time ----
//
// A matrix of R rows (4, or 8 for 64 points) and M = N / R columns: butterflies down the columns, the twiddles
// W^(jk) (also the unit twiddle at j = 1, k = 0), butterflies across. l9 (Fused) fuses the cosine products of the
// twiddles and the products by cos(pi/4) of the eight-point butterfly with their sums. Scaled forms: 4 points
// scale the outputs; from 8 points on e9 scales the inputs as it loads them and l9 fuses the factor into the
// first sums and differences.
namespace avx {

// Twiddles of a vector of two complex values (columns j and j + 1 of one row k of the matrix): the cosines
// (c, c) per value and the sines (s, -s), so that z W^m is z C + swap(z) S forward and z C - swap(z) S inverse
// (W = exp(-2 pi i / N) forward, its conjugate inverse), the first product fused at l9.
struct TwiddlePair {
  double c[4], s[4];
};
template <int N>
constexpr TwiddlePair MakeTwiddlePair(int m0, int m1) {
  TwiddlePair t{};
  const int m[2] = {m0, m1};
  for (int l = 0; l < 2; ++l) {
    double c = 0, s = 0;
    CosSin<N>(m[l], c, s);
    t.c[2 * l] = c, t.c[2 * l + 1] = c;
    t.s[2 * l] = s, t.s[2 * l + 1] = -s;
  }
  return t;
}
// Entry (jp, k): the twiddles of columns 2 jp and 2 jp + 1 at row k.
template <int N, int R>
struct TwiddleTable {
  static constexpr int kPairs = N / R / 2;
  TwiddlePair e[kPairs][R];
  constexpr TwiddleTable() : e{} {
    for (int jp = 0; jp < kPairs; ++jp)
      for (int k = 0; k < R; ++k) e[jp][k] = MakeTwiddlePair<N>(2 * jp * k, (2 * jp + 1) * k);
  }
};
template <int N, int R>
alignas(32) inline constexpr TwiddleTable<N, R> kTwiddles{};

template <bool Inv, bool Fused>
inline __m256d Twiddle(__m256d z, const TwiddlePair& t) {
  const __m256d c = _mm256_load_pd(t.c), q = SwapParts(z) * _mm256_load_pd(t.s);
  if constexpr (Fused) return Inv ? FmsV(z, c, q) : FmaV(z, c, q);
  else return Inv ? z * c - q : z * c + q;
}

// 4 points, one complex value per vector; the scaled forms multiply the outputs.
template <bool Inv, bool Fused, bool Scaled>
[[gnu::always_inline]] inline void Complex4(const double* src, double* dst, double f) {
  const __m128d fv = _mm_set1_pd(f);
  __m128d x[4], X[4];
  for (int n = 0; n < 4; ++n) x[n] = _mm_loadu_pd(src + 2 * n);
  B4<Inv, Fused, false>(x, X, fv);
  for (int n = 0; n < 4; ++n) {
    if constexpr (Scaled) X[n] = X[n] * fv;
    _mm_storeu_pd(dst + 2 * n, X[n]);
  }
}

// 8 to 64 points: a matrix of R rows and M columns held as vectors of the column pairs (2 jp, 2 jp + 1). The
// first pass transforms the columns, the twiddles W^(jk) follow (column 0 and, but for column 1, row 0 untouched),
// 2 x 2 blocks are transposed into vectors of the row pairs (2 kp, 2 kp + 1), and the second pass transforms the
// rows. Every source value is loaded before the first store.
template <int K, bool Inv, bool Fused, bool Scaled>
[[gnu::always_inline]] inline void ComplexMatrix(const double* src, double* dst, double f) {
  constexpr int N = 1 << K, R = K == 6 ? 8 : 4, M = N / R, P = M / 2;
  constexpr bool kScaleIn = Scaled && !Fused, kScaleFused = Scaled && Fused;
  const __m256d fv = _mm256_set1_pd(f);
  const auto& tw = kTwiddles<N, R>;
  __m256d A[P][R];
#pragma GCC unroll 8
  for (int jp = 0; jp < P; ++jp) {
    __m256d in[R];
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
      in[i] = _mm256_loadu_pd(src + 2 * (2 * jp + M * i));
      if constexpr (kScaleIn) in[i] = in[i] * fv;
    }
    if constexpr (R == 8) B8<Inv, Fused, kScaleFused>(in, A[jp], fv);
    else B4<Inv, Fused, kScaleFused>(in, A[jp], fv);
  }
#pragma GCC unroll 8
  for (int jp = 0; jp < P; ++jp) {
#pragma GCC unroll 8
    for (int k = 0; k < R; ++k) {
      if (jp == 0) A[0][k] = _mm256_blend_pd(A[0][k], Twiddle<Inv, Fused>(A[0][k], tw.e[0][k]), 0b1100);
      else if (k > 0) A[jp][k] = Twiddle<Inv, Fused>(A[jp][k], tw.e[jp][k]);
    }
  }
#pragma GCC unroll 8
  for (int kp = 0; kp < R / 2; ++kp) {
    __m256d row[M], out[M];
#pragma GCC unroll 8
    for (int jp = 0; jp < P; ++jp) {
      row[2 * jp] = _mm256_permute2f128_pd(A[jp][2 * kp], A[jp][2 * kp + 1], 0x20);
      row[2 * jp + 1] = _mm256_permute2f128_pd(A[jp][2 * kp], A[jp][2 * kp + 1], 0x31);
    }
    if constexpr (M == 2) out[0] = row[0] + row[1], out[1] = row[0] - row[1];
    else if constexpr (M == 4) B4<Inv, Fused, false>(row, out, fv);
    else B8<Inv, Fused, false>(row, out, fv);
#pragma GCC unroll 8
    for (int q = 0; q < M; ++q) _mm256_storeu_pd(dst + 2 * (2 * kp + R * q), out[q]);
  }
}

template <int K, bool Inv, bool Fused, bool Scaled>
[[gnu::always_inline]] inline void Complex(const double* src, double* dst, double f) {
  if constexpr (K == 2) Complex4<Inv, Fused, Scaled>(src, dst, f);
  else ComplexMatrix<K, Inv, Fused, Scaled>(src, dst, f);
}
template <int K, bool Inv, bool Fused>
void ComplexPlain(const double* src, double* dst) {
  Complex<K, Inv, Fused, false>(src, dst, 1.0);
}
template <int K, bool Inv, bool Fused>
void ComplexScaled(const double* src, double* dst, double f) {
  Complex<K, Inv, Fused, true>(src, dst, f);
}

}  // namespace avx

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f64::codelets
