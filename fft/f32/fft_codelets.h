// Single-precision FFT codelets: straight-line transforms of 2^k points (k = 0..5, complex also 6 at e9 and l9),
// each with a fixed sequence of rounded (and, at l9, chosen fused) operations, so that every codelet gives the
// same bits wherever it runs. Scalar members here; the vector members of the AVX levels are in
// fft_codelets_avx.h. Include after frame/simd.h and fft/f32/fft_kernels.h.
//
// Every codelet reads its whole input before its first store (the 2-point ones store X1 before they read x0
// again), so the destination may equal the source.
#pragma once

#include "fft/f32/fft_kernels.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets {

using fft::kernels::Cx;

using CodeletFn = void (*)(const float*, float*);
using CodeletScaleFn = void (*)(const float*, float*, float);

inline constexpr float kH = 0x1.6a09e6p-1f;     // 0.70710677, the nearest value of sqrt(1/2)
inline constexpr float kSqrt2 = 0x1.6a09e6p+0f;  // 1.4142135
inline constexpr float kC8 = 0x1.d906bcp-1f;    // cos(pi/8)  0.9238795
inline constexpr float kS8 = 0x1.87de2ap-2f;    // sin(pi/8)  0.38268343
inline constexpr float kC16 = 0x1.f6297cp-1f;   // cos(pi/16) 0.98078525
inline constexpr float kS16 = 0x1.8f8b84p-3f;   // sin(pi/16) 0.19509032
inline constexpr float kC316 = 0x1.a9b662p-1f;  // cos(3pi/16) 0.8314696
inline constexpr float kS316 = 0x1.1c73b4p-1f;  // sin(3pi/16) 0.55557024

// a * b + c rounded once (only the l9 members call it).
inline float Fm(float a, float b, float c) { return __builtin_fmaf(a, b, c); }

// cos and sin of 2 pi e / 64 for e = 0..63, correctly rounded (exact zeros and ones).
inline void CosSin64(int e, float& c, float& s) {
  const std::array<float, 2> w = fft::kernels::Tw64Full(e & 63);
  c = w[0] == 0.0f ? 0.0f : w[0];
  s = w[1] == 0.0f ? 0.0f : -w[1];
}

// ---- Orders 0 and 1, shared by both directions and by both engines (T float or double) ----

inline void Copy1(const float* src, float* dst) { std::memcpy(dst, src, sizeof(float)); }
inline void Copy1(const double* src, double* dst) { std::memcpy(dst, src, sizeof(double)); }
template <class T>
inline void Copy1Complex(const T* src, T* dst) {
  std::memcpy(dst, src, 2 * sizeof(T));
}
template <class T>
inline void Ord0ScaleComplex(const T* src, T* dst, T f) {
  const T re = src[0], im = src[1];
  dst[0] = re * f;
  dst[1] = im * f;
}
template <class T>
inline void Ord0ScaleReal(const T* src, T* dst, T f) {
  dst[0] = src[0] * f;
}

// 2 points: X1 is stored before x0 is read again, and X1 never overlaps x0.
template <class T>
inline void Ord1Complex(const T* src, T* dst) {
  const T r1 = src[2], i1 = src[3];
  dst[2] = src[0] - r1;
  dst[3] = src[1] - i1;
  dst[0] = src[0] + r1;
  dst[1] = src[1] + i1;
}
template <class T>
inline void Ord1ScaleComplex(const T* src, T* dst, T f) {
  const T r1 = src[2], i1 = src[3];
  dst[2] = (src[0] - r1) * f;
  dst[3] = (src[1] - i1) * f;
  dst[0] = (src[0] + r1) * f;
  dst[1] = (src[1] + i1) * f;
}
template <class T>
inline void Ord1Real(const T* src, T* dst) {
  const T y1 = src[1];
  dst[1] = src[0] - y1;
  dst[0] = src[0] + y1;
}
template <class T>
inline void Ord1ScaleReal(const T* src, T* dst, T f) {
  const T y1 = src[1];
  dst[1] = (src[0] - y1) * f;
  dst[0] = (src[0] + y1) * f;
}

// One block of codelets (one copy and direction), in slot order: real plain orders 0-5, real scaled 0-5, complex
// plain 0 to S - 1, complex scaled likewise.
template <class T, int S>
struct CodeletBlock {
  void (*real[6])(const T*, T*);
  void (*realScaled[6])(const T*, T*, T);
  void (*complex[S])(const T*, T*);
  void (*complexScaled[S])(const T*, T*, T);
};

// ---- Generic complex codelets (orders 2 to 5), scalar ----

// -i z forward, +i z inverse.
template <bool Inv>
inline Cx<float> TimesJ(Cx<float> z) {
  if constexpr (Inv) return {-z.im, z.re};
  else return {z.im, -z.re};
}
inline Cx<float> Plus(Cx<float> a, Cx<float> b) { return {a.re + b.re, a.im + b.im}; }
inline Cx<float> Minus(Cx<float> a, Cx<float> b) { return {a.re - b.re, a.im - b.im}; }

// Radix-4 butterfly; with Scaled the four first-level values are multiplied by f.
template <bool Inv, bool Scaled = false>
inline void Butterfly4(Cx<float>& a, Cx<float>& b, Cx<float>& c, Cx<float>& d, float f = 1.0f) {
  Cx<float> A = Plus(a, c), B = Minus(a, c), C = Plus(b, d), D = Minus(b, d);
  if constexpr (Scaled) {
    A = {A.re * f, A.im * f};
    B = {B.re * f, B.im * f};
    C = {C.re * f, C.im * f};
    D = {D.re * f, D.im * f};
  }
  const Cx<float> jD = TimesJ<Inv>(D);
  a = Plus(A, C);
  c = Minus(A, C);
  b = Plus(B, jD);
  d = Minus(B, jD);
}

// z times w_N^e (N = 64 / unit), by the rule of the generic codelets: nothing for e = 0, an exchange for a
// quarter turn, two products for an eighth turn (sums first, or products first when ProductsFirst), four
// products otherwise.
template <bool Inv, bool ProductsFirst>
inline Cx<float> TwiddleGeneric(Cx<float> z, int e64) {
  e64 &= 63;
  if (e64 == 0) return z;
  if (e64 == 16) return TimesJ<Inv>(z);
  if (e64 == 48) return TimesJ<!Inv>(z);
  if (e64 == 8 || e64 == 24) {
    // forward w8 = (1 - i) h, w8^3 = -(1 + i) h; the inverse takes the conjugates
    float p, q;  // h re, h im (products first) or re, im (sums first)
    if constexpr (ProductsFirst) {
      p = z.re * kH;
      q = z.im * kH;
    } else {
      p = z.re;
      q = z.im;
    }
    float re, im;
    if (e64 == 8) {
      if constexpr (Inv) re = p - q, im = q + p;
      else re = p + q, im = q - p;
    } else {
      if constexpr (Inv) re = -(p + q), im = p - q;
      else re = q - p, im = -(p + q);
    }
    if constexpr (!ProductsFirst) {
      re = re * kH;
      im = im * kH;
    }
    return {re, im};
  }
  float c, s;
  CosSin64(e64, c, s);
  if constexpr (Inv) return {z.re * c - z.im * s, z.im * c + z.re * s};
  else return {z.re * c + z.im * s, z.im * c - z.re * s};
}

// The 8-point transform of the generic codelets: radix-4 over values two apart, eighth turns products first.
// With Scaled (the whole order-3 codelet) the first level of the radix-4 butterflies is multiplied by f.
template <bool Inv, bool Scaled = false>
inline void Generic8(Cx<float>* z, float f = 1.0f) {
  Cx<float> y[4][2];
  for (int n = 0; n < 2; ++n) {
    Cx<float> a = z[n], b = z[n + 2], c = z[n + 4], d = z[n + 6];
    Butterfly4<Inv, Scaled>(a, b, c, d, f);
    y[0][n] = a;
    y[1][n] = b;
    y[2][n] = c;
    y[3][n] = d;
  }
  for (int m = 1; m < 4; ++m) y[m][1] = TwiddleGeneric<Inv, true>(y[m][1], 8 * m);
  for (int m = 0; m < 4; ++m) {
    z[m] = Plus(y[m][0], y[m][1]);
    z[m + 4] = Minus(y[m][0], y[m][1]);
  }
}

// The mx members. Not SmallComplex (the SSE and AVX members of 4 and 8 points), whose bits differ: there order 3
// turns its odd column sums first ((re + im) h, not re h + im h), and the scaled forms multiply the outputs by f,
// not the first-level sums and differences.
template <int K, bool Inv, bool Scaled>
void GenericComplex(const float* src, float* dst, float f) {
  constexpr int N = 1 << K, Q = N / 4;
  Cx<float> x[N];
  for (int i = 0; i < N; ++i) x[i] = {src[2 * i], src[2 * i + 1]};
  Cx<float> out[N];
  if constexpr (K == 2) {
    Butterfly4<Inv, Scaled>(x[0], x[1], x[2], x[3], f);
    for (int i = 0; i < 4; ++i) out[i] = x[i];
  } else if constexpr (K == 3) {
    Generic8<Inv, Scaled>(x, f);
    for (int i = 0; i < 8; ++i) out[i] = x[i];
  } else {
    Cx<float> y[4][Q];
    for (int n = 0; n < Q; ++n) {
      Cx<float> a = x[n], b = x[n + Q], c = x[n + 2 * Q], d = x[n + 3 * Q];
      Butterfly4<Inv, Scaled>(a, b, c, d, f);
      y[0][n] = a;
      y[1][n] = b;
      y[2][n] = c;
      y[3][n] = d;
    }
    for (int m = 1; m < 4; ++m)
      for (int n = 1; n < Q; ++n) y[m][n] = TwiddleGeneric<Inv, false>(y[m][n], n * m * (64 / N));
    for (int m = 0; m < 4; ++m) {
      if constexpr (K == 4) Butterfly4<Inv>(y[m][0], y[m][1], y[m][2], y[m][3]);
      else Generic8<Inv>(y[m]);
      for (int q = 0; q < Q; ++q) out[4 * q + m] = y[m][q];
    }
  }
  for (int i = 0; i < N; ++i) {
    dst[2 * i] = out[i].re;
    dst[2 * i + 1] = out[i].im;
  }
}
template <int K, bool Inv>
void GenericComplexPlain(const float* src, float* dst) {
  GenericComplex<K, Inv, false>(src, dst, 1.0f);
}

// ---- Real forward codelets: the recursive real split, spectrum in Perm order ----

// Y = DFT_M(z) (z read with a stride), radix 2 in time, eighth turns products first.
template <int M>
inline void OddDft(const Cx<float>* z, int stride, Cx<float>* y) {
  if constexpr (M == 1) {
    y[0] = z[0];
  } else if constexpr (M == 2) {
    y[0] = Plus(z[0], z[stride]);
    y[1] = Minus(z[0], z[stride]);
  } else {
    Cx<float> e[M / 2], o[M / 2];
    OddDft<M / 2>(z, 2 * stride, e);
    OddDft<M / 2>(z + stride, 2 * stride, o);
    for (int k = 0; k < M / 2; ++k) {
      Cx<float> g = o[k];
      if (k == M / 4) {
        g = {o[k].im, -o[k].re};
      } else if (M == 8 && (k == 1 || k == 3)) {
        const float p = o[k].re * kH, q = o[k].im * kH;
        g = {p + q, q - p};
        if (k == 3) g = {g.im, -g.re};
      }
      y[k] = Plus(e[k], g);
      y[k + M / 2] = Minus(e[k], g);
    }
  }
}

// The spectrum X_0 .. X_(L/2) of the real sequence y (length L) inside a codelet of N points; the top level
// (L = N) applies the factor to its first stage. src is the codelet's source (for the fused scaled rotation).
template <int N, int L, bool Fused, bool Scaled>
inline void RealSplit(const float* y, float f, const float* src, Cx<float>* X) {
  if constexpr (L == 2) {
    X[0] = {y[0] + y[1], 0.0f};
    X[1] = {y[0] - y[1], 0.0f};
  } else {
    constexpr bool top = L == N, scale = Scaled && top;
    constexpr int H = L / 2, Q = L / 4;
    float a[H], u[Q], v[Q];
    for (int m = 0; m < H; ++m) a[m] = y[m] + y[m + H];
    for (int j = 0; j < Q; ++j) {
      u[j] = y[j] - y[j + H];
      v[j] = y[j + 3 * Q] - y[j + Q];
    }
    if constexpr (scale) {
      for (int m = 0; m < H; ++m) a[m] *= f;
      for (int j = 0; j < Q; ++j) {
        u[j] *= f;
        v[j] *= f;
      }
    }
    // The fused general twiddles: the top level of orders 4 and 5 and the length-16 even half of order 5.
    constexpr bool fuseGeneral = Fused && ((top && N >= 16) || (N == 32 && L == 16));
    Cx<float> z[Q];
    z[0] = {u[0], v[0]};
    for (int j = 1; j < Q; ++j) {
      const float uu = u[j], vv = v[j];
      if (L >= 8 && j == L / 8) {
        if constexpr (top) {
          z[j] = {(uu + vv) * kH, (vv - uu) * kH};
        } else if constexpr (Fused && N == 32 && L == 16) {
          z[j] = {Fm(uu, kH, vv * kH), Fm(-kH, uu, vv * kH)};
        } else if constexpr (Fused && N == 16 && L == 8) {
          // From the top-level sums y = a_0 .. a_7: u = a1 - a5, v = a7 - a3.
          const float t = Fm(kH, y[7], (-kH) * y[3]);
          const float d = y[5] - y[1];
          float re;
          if constexpr (Scaled) re = Fm(-kH, y[5], Fm(kH * f, src[1] + src[9], t));
          else re = Fm(-kH, y[5], Fm(kH, y[1], t));
          z[j] = {re, Fm(kH, d, t)};
        } else {
          const float p = uu * kH, q = vv * kH;
          z[j] = {p + q, q - p};
        }
      } else {
        float c, s;
        CosSin64(j * (64 / L), c, s);
        if constexpr (fuseGeneral) {
          if (N == 16 && top && j == 3) z[j] = {Fm(vv, s, uu * c), Fm(vv, c, -(uu * s))};
          else z[j] = {Fm(uu, c, vv * s), Fm(-s, uu, vv * c)};
        } else {
          z[j] = {uu * c + vv * s, vv * c - uu * s};
        }
      }
    }
    Cx<float> Y[Q];
    OddDft<Q>(z, 1, Y);
    for (int k = 0; k < Q; ++k) {
      const int m = 4 * k + 1;
      if (m < H) X[m] = Y[k];
      else X[L - m] = {Y[k].re, -Y[k].im};
    }
    if constexpr (Fused && N == 16 && top) {
      // Im X3 and Im X5 share Re z3 - Re z1, formed as one fused chain.
      const float chain = Fm(kC8, v[3], Fm(kS8, u[3], -z[1].re));
      const float e = z[0].im - z[2].im;
      X[3].im = chain - e;
      X[5].im = chain + e;
    }
    Cx<float> even[Q + 1];
    // The factor goes down for the fused rotation of order 4's even half (its product h a_1 takes round(h f) times
    // the unscaled sum); only the top level scales its first stage.
    RealSplit<N, H, Fused, Scaled>(a, f, src, even);
    for (int m = 0; m <= Q; ++m) X[2 * m] = even[m];
  }
}

template <int K, bool Fused, bool Scaled>
void RealFwd(const float* src, float* dst, float f) {
  constexpr int N = 1 << K;
  float y[N];
  for (int i = 0; i < N; ++i) y[i] = src[i];
  Cx<float> X[N / 2 + 1];
  RealSplit<N, N, Fused, Scaled>(y, f, y, X);
  dst[0] = X[0].re;
  dst[1] = X[N / 2].re;
  for (int k = 1; k < N / 2; ++k) {
    dst[2 * k] = X[k].re;
    dst[2 * k + 1] = X[k].im;
  }
}
template <int K, bool Fused>
void RealFwdPlain(const float* src, float* dst) {
  RealFwd<K, Fused, false>(src, dst, 1.0f);
}

// ---- Real inverse codelets: Perm spectrum in, N real samples out ----

// (u, v) rotated by the angle (c, s): (u c - v s, u s + v c); the fused form keeps the cosine products exact
// (SineFused: the sine product of the second component instead).
template <bool Fused, bool SineFused = false>
inline void Rotate(float u, float v, float c, float s, float& re, float& im) {
  if constexpr (Fused) {
    re = Fm(u, c, -(v * s));
    im = SineFused ? Fm(u, s, v * c) : Fm(v, c, u * s);
  } else {
    re = u * c - v * s;
    im = u * s + v * c;
  }
}

// Order 2 on (R0, R2, R1, I1); outputs to x[0], x[st], x[2 st], x[3 st].
template <bool Scaled = false>
inline void InvRecipe2(float r0, float r2, float r1, float i1, float* x, int st, float f = 1.0f) {
  float s0 = r0 + r2, d0 = r0 - r2, sq = r1 + r1, dq = i1 + i1;
  if constexpr (Scaled) s0 *= f, d0 *= f, sq *= f, dq *= f;
  x[0] = s0 + sq;
  x[2 * st] = s0 - sq;
  x[st] = d0 - dq;
  x[3 * st] = d0 + dq;
}

// Order 3 on the Perm values p[0..7]; outputs to x[m st].
template <bool Scaled = false>
inline void InvRecipe3(const float* p, float* x, int st, float f = 1.0f) {
  float s0 = p[0] + p[1], d0 = p[0] - p[1], sq = p[4] + p[4], dq = p[5] + p[5];
  float ar = p[2] + p[6], br = p[2] - p[6], ai = p[3] + p[7], bi = p[3] - p[7];
  if constexpr (Scaled) s0 *= f, d0 *= f, sq *= f, dq *= f, ar *= f, br *= f, ai *= f, bi *= f;
  const float e0 = s0 + sq, e1 = s0 - sq, e2 = ar + ar, e3 = bi + bi;
  const float A0 = d0 - dq, B0 = d0 + dq, A1 = (br - ai) * kSqrt2, B1 = (br + ai) * (-kSqrt2);
  float out[8];
  out[0] = e0 + e2;
  out[4] = e0 - e2;
  out[2] = e1 - e3;
  out[6] = e1 + e3;
  out[1] = A0 + A1;
  out[5] = A0 - A1;
  out[3] = B0 + B1;
  out[7] = B0 - B1;
  for (int m = 0; m < 8; ++m) x[m * st] = out[m];
}

template <int K, bool Fused, bool Scaled>
void RealInv(const float* src, float* dst, float f) {
  constexpr int N = 1 << K;
  float R[N];
  for (int i = 0; i < N; ++i) R[i] = src[i];
  if constexpr (K == 2) {
    InvRecipe2<Scaled>(R[0], R[1], R[2], R[3], dst, 1, f);
  } else if constexpr (K == 3) {
    InvRecipe3<Scaled>(R, dst, 1, f);
  } else {
    constexpr int h = N / 2, q = N / 4;
    auto re = [&](int k) { return R[2 * k]; };
    auto im = [&](int k) { return R[2 * k + 1]; };
    float s0 = R[0] + R[1], d0 = R[0] - R[1], sq = re(q) + re(q), dq = im(q) + im(q);
    float ar[q], br[q], ai[q], bi[q];
    for (int k = 1; k < q; ++k) {
      const int j = h - k;
      ar[k] = re(k) + re(j);
      br[k] = re(k) - re(j);
      ai[k] = im(k) + im(j);
      bi[k] = im(k) - im(j);
    }
    if constexpr (Scaled) {
      s0 *= f, d0 *= f, sq *= f, dq *= f;
      for (int k = 1; k < q; ++k) ar[k] *= f, br[k] *= f, ai[k] *= f, bi[k] *= f;
    }
    float out[N];
    // Odd-output spectra A (x[4m+1]) and B (x[4m+3]).
    float A[q], B[q];  // Perm order of each
    A[0] = d0 - dq;
    B[0] = d0 + dq;
    A[1] = (br[q / 2] - ai[q / 2]) * kSqrt2;
    if constexpr (Fused && K == 4) B[1] = Fm(br[q / 2], -kSqrt2, ai[q / 2] * (-kSqrt2));
    else B[1] = (br[q / 2] + ai[q / 2]) * (-kSqrt2);
    // Angles of A[k] and B[k] for k = 1 .. q/2 - 1, as (cos, sin).
    constexpr int kAng = K == 4 ? 1 : 3;
    const float cA[3] = {K == 4 ? kC8 : kC16, kC8, kC316}, sA[3] = {K == 4 ? kS8 : kS16, kS8, kS316};
    const float cB[3] = {K == 4 ? kS8 : kC316, kS8, -kS16}, sB[3] = {K == 4 ? kC8 : kS316, kC8, kC16};
    for (int k = 1; k <= kAng; ++k) {
      const int j = q - k;
      Rotate<Fused>(br[k] - ai[j], ai[k] - br[j], cA[k - 1], sA[k - 1], A[2 * k], A[2 * k + 1]);
      if (K == 5 && k == 3) Rotate<Fused, true>(br[k] + ai[j], ai[k] + br[j], cB[k - 1], sB[k - 1], B[2 * k], B[2 * k + 1]);
      else Rotate<Fused>(br[k] + ai[j], ai[k] + br[j], cB[k - 1], sB[k - 1], B[2 * k], B[2 * k + 1]);
    }
    if constexpr (K == 4) {
      const float Y[8] = {s0, sq, ar[1], bi[1], ar[2], bi[2], ar[3], bi[3]};
      InvRecipe3(Y, out, 2);
      InvRecipe2(A[0], A[1], A[2], A[3], out + 1, 4);
      InvRecipe2(B[0], B[1], B[2], B[3], out + 3, 4);
    } else {
      InvRecipe3(A, out + 1, 4);
      InvRecipe3(B, out + 3, 4);
      float W[8], G[8];
      W[0] = s0 + sq;
      W[1] = ar[4] + ar[4];
      G[0] = s0 - sq;
      G[1] = -(bi[4] + bi[4]);
      for (int k = 1; k <= 3; ++k) {
        W[2 * k] = ar[k] + ar[8 - k];
        W[2 * k + 1] = bi[k] - bi[8 - k];
      }
      Rotate<Fused>(ar[1] - ar[7], bi[1] + bi[7], kC8, kS8, G[2], G[3]);
      Rotate<Fused>(ar[3] - ar[5], bi[3] + bi[5], kS8, kC8, G[6], G[7]);
      const float uu = ar[2] - ar[6], vv = bi[2] + bi[6];
      G[4] = (uu - vv) * kH;
      G[5] = (uu + vv) * kH;
      InvRecipe3(W, out, 4);
      InvRecipe3(G, out + 2, 4);
    }
    for (int i = 0; i < N; ++i) dst[i] = out[i];
  }
}
template <int K, bool Fused>
void RealInvPlain(const float* src, float* dst) {
  RealInv<K, Fused, false>(src, dst, 1.0f);
}

// ---- Complex codelets of the SSE levels (m7, u8, y8 and the second slot-2 copy), orders 2 to 5 ----
//
// Column stage of radix-4 columns of stride N/4, a full complex product (two rounded products and a rounded sum
// per component) for every twiddled element, then the row stage; the scaled forms multiply the outputs (orders
// 2, 3, 5) or the four row terms (order 4).

// The full product with the twiddle of exponent e64 out of 64 (the unit product for e64 = 0).
template <bool Inv>
inline Cx<float> FullProduct(Cx<float> z, int e64) {
  float c, s;
  CosSin64(e64, c, s);
  if constexpr (Inv) return {z.re * c - z.im * s, z.im * c - z.re * -s};
  else return {z.re * c + z.im * s, z.im * c + z.re * -s};
}

// The 8-point transform shared by the order-3 codelets of the SSE and AVX levels: radix-4 columns over values
// two apart; the eighth turns of the odd column take one sum and one product per component.
template <bool Inv>
inline void Rows8(const Cx<float>* x, Cx<float>* y) {
  Cx<float> V[2][4];
  for (int m = 0; m < 2; ++m) {
    Cx<float> a = x[m], b = x[m + 2], c = x[m + 4], d = x[m + 6];
    Butterfly4<Inv>(a, b, c, d);
    V[m][0] = a, V[m][1] = b, V[m][2] = c, V[m][3] = d;
  }
  Cx<float> T[4];
  T[0] = V[1][0];
  const Cx<float> v1 = V[1][1], v3 = V[1][3];
  if constexpr (Inv) {
    T[1] = {(v1.re - v1.im) * kH, (v1.im + v1.re) * kH};
    T[3] = {(v3.re + v3.im) * -kH, (v3.im - v3.re) * -kH};
  } else {
    T[1] = {(v1.re + v1.im) * kH, (v1.im - v1.re) * kH};
    T[3] = {(v3.re - v3.im) * -kH, (v3.im + v3.re) * -kH};
  }
  T[2] = TimesJ<Inv>(V[1][2]);
  for (int k = 0; k < 4; ++k) {
    y[k] = Plus(V[0][k], T[k]);
    y[k + 4] = Minus(V[0][k], T[k]);
  }
}

// The complex codelets of 4 and 8 points, one body for the SSE and the AVX levels (the scaled members multiply
// each output by f last), always inlined into each level's member.
template <int K, bool Inv, bool Scaled>
[[gnu::always_inline]] inline void SmallComplex(const float* src, float* dst, float f) {
  static_assert(K == 2 || K == 3);
  constexpr int N = 1 << K;
  Cx<float> x[N], y[N];
  for (int i = 0; i < N; ++i) x[i] = {src[2 * i], src[2 * i + 1]};
  if constexpr (K == 2) {
    Butterfly4<Inv>(x[0], x[1], x[2], x[3]);
    for (int i = 0; i < 4; ++i) y[i] = x[i];
  } else {
    Rows8<Inv>(x, y);
  }
  for (int i = 0; i < N; ++i) {
    dst[2 * i] = Scaled ? y[i].re * f : y[i].re;
    dst[2 * i + 1] = Scaled ? y[i].im * f : y[i].im;
  }
}

// Orders 4 and 5 on 128-bit vectors of two points. After the column stage a vector holds the same output k2 of
// two adjacent columns; 2 x 2 regrouping then gives vectors of one column at k2 and k2 + 1, so that each row-stage
// operation serves two rows and each output vector is two consecutive outputs.
using Pair = simd::Vec<float, 16>;

inline Pair PairJ(Pair v) {  // -i v for both points
  const Pair s = __builtin_shuffle(v, simd::IntLanes<Pair>{1, 0, 3, 2});
  return reinterpret_cast<Pair>(reinterpret_cast<simd::IntLanes<Pair>>(s) ^ simd::IntLanes<Pair>{0, INT32_MIN, 0, INT32_MIN});
}
inline Pair LowHalves(Pair a, Pair b) { return __builtin_shuffle(a, b, simd::IntLanes<Pair>{0, 1, 4, 5}); }
inline Pair HighHalves(Pair a, Pair b) { return __builtin_shuffle(a, b, simd::IntLanes<Pair>{2, 3, 6, 7}); }

// The cosine and sine vectors of a full product with the exponents (e1, e2) out of 64 for the two points:
// (c1, c1, c2, c2) and (s1, -s1, s2, -s2), exact zeros as +0.
struct PairTwiddle {
  float c[4], s[4];
};
constexpr PairTwiddle MakePairTwiddle(int e1, int e2) {
  PairTwiddle t{};
  const int e[2] = {e1, e2};
  for (int j = 0; j < 2; ++j) {
    const std::array<float, 2> w = fft::kernels::Tw64Full(e[j] & 63);  // (cos, -sin)
    const float c = w[0] == 0.0f ? 0.0f : w[0], sn = w[1] == 0.0f ? 0.0f : -w[1];
    t.c[2 * j] = t.c[2 * j + 1] = c;
    t.s[2 * j] = sn;
    t.s[2 * j + 1] = sn == 0.0f ? 0.0f : -sn;
  }
  return t;
}
// Per order: [0] column 1 at k2 = 0, 1; [m] (m >= 1) column m at k2 = 2, 3; [M + m / 2] columns m, m + 1 at k2 = 1.
template <int K>
struct SseTwiddles {
  static constexpr int M = (1 << K) / 4, U = 64 / (1 << K);
  PairTwiddle t[M + M / 2];
  constexpr SseTwiddles() : t{} {
    t[0] = MakePairTwiddle(0, U);
    for (int m = 1; m < M; ++m) t[m] = MakePairTwiddle(2 * m * U, 3 * m * U);
    for (int m = 2; m < M; m += 2) t[M + m / 2] = MakePairTwiddle(m * U, (m + 1) * U);
  }
};
template <int K>
alignas(16) inline constexpr SseTwiddles<K> kSseTwiddles{};

template <bool Inv>
inline Pair PairProduct(Pair y, const PairTwiddle& t) {
  const Pair q = __builtin_shuffle(y, simd::IntLanes<Pair>{1, 0, 3, 2}) * simd::Load<Pair>(t.s);
  const Pair c = simd::Load<Pair>(t.c);
  return Inv ? y * c - q : y * c + q;
}

template <bool Inv>
inline void PairB4(Pair& z0, Pair& z1, Pair& z2, Pair& z3) {
  const Pair a = z0 + z2, b = z1 + z3, c = z0 - z2, d = PairJ(z1 - z3);
  z0 = a + b;
  z2 = a - b;
  z1 = Inv ? c - d : c + d;
  z3 = Inv ? c + d : c - d;
}

template <int K, bool Inv, bool Scaled>
void SsePairs(const float* src, float* dst, float f) {
  constexpr int N = 1 << K, M = N / 4;
  constexpr const SseTwiddles<K>& tw = kSseTwiddles<K>;
  // W[m][h]: column m at k2 = 2h, 2h + 1.
  Pair W[M][2];
#pragma GCC unroll 8
  for (int m = 0; m < M; m += 2) {
    Pair v[4];
    for (int i = 0; i < 4; ++i) v[i] = simd::Load<Pair>(src + 2 * (m + i * M));
    PairB4<Inv>(v[0], v[1], v[2], v[3]);
    if (m >= 2) v[1] = PairProduct<Inv>(v[1], tw.t[M + m / 2]);
    W[m][0] = LowHalves(v[0], v[1]);
    W[m + 1][0] = HighHalves(v[0], v[1]);
    W[m][1] = LowHalves(v[2], v[3]);
    W[m + 1][1] = HighHalves(v[2], v[3]);
  }
  W[1][0] = PairProduct<Inv>(W[1][0], tw.t[0]);
#pragma GCC unroll 8
  for (int m = 1; m < M; ++m) W[m][1] = PairProduct<Inv>(W[m][1], tw.t[m]);
  const Pair fv{f, f, f, f};
#pragma GCC unroll 2
  for (int hk = 0; hk < 2; ++hk) {
    const int k2 = 2 * hk;
    if constexpr (K == 4) {
      const Pair t[4] = {W[0][hk], W[1][hk], W[2][hk], W[3][hk]};
      Pair p = t[0] + t[2], q = t[1] + t[3], r = t[0] - t[2], u = PairJ(t[1] - t[3]);
      if constexpr (Scaled) p *= fv, q *= fv, r *= fv, u *= fv;
      simd::Store(dst + 2 * k2, p + q);
      simd::Store(dst + 2 * (k2 + 8), p - q);
      simd::Store(dst + 2 * (k2 + 4), Inv ? r - u : r + u);
      simd::Store(dst + 2 * (k2 + 12), Inv ? r + u : r - u);
    } else {
      Pair T[8];
      for (int m = 0; m < 8; ++m) T[m] = W[m][hk];
      const Pair E0 = T[0] + T[4], E1 = T[1] + T[5], E2 = T[6] + T[2], E3 = T[7] + T[3];
      const Pair A = T[0] - T[4], B = T[6] - T[2], C = T[7] - T[3], D = T[1] - T[5];
      const Pair p = E0 + E2, q = E3 + E1, r = E0 - E2, u = PairJ(E3 - E1);
      const Pair h{kH, kH, kH, kH};
      const Pair P = h * C, Q = h * D;
      const Pair Us = P + Q, Vs = P - Q;
      const Pair H = A + Us, G = A - Us, Kj = PairJ(B + Vs), L = PairJ(Vs - B);
      Pair Y[8];
      Y[0] = p + q;
      Y[4] = p - q;
      Y[2] = Inv ? r + u : r - u;
      Y[6] = Inv ? r - u : r + u;
      Y[1] = Inv ? H + Kj : H - Kj;
      Y[7] = Inv ? H - Kj : H + Kj;
      Y[3] = Inv ? G + L : G - L;
      Y[5] = Inv ? G - L : G + L;
      for (int k1 = 0; k1 < 8; ++k1) simd::Store(dst + 2 * (k2 + 4 * k1), Scaled ? Y[k1] * fv : Y[k1]);
    }
  }
}

template <int K, bool Inv, bool Scaled>
void SseComplex(const float* src, float* dst, float f) {
  if constexpr (K >= 4) {
    // Every input is read (the column stage) before the first store.
    SsePairs<K, Inv, Scaled>(src, dst, f);
  } else {
    SmallComplex<K, Inv, Scaled>(src, dst, f);
  }
}
template <int K, bool Inv>
void SseComplexPlain(const float* src, float* dst) {
  SseComplex<K, Inv, false>(src, dst, 1.0f);
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets
