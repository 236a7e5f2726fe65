// Block kernels and drivers of the IIR filters with complex double-precision taps: the shape of the real ones
// (iir64_real.cpp) in complex arithmetic, the recursion making two outputs per step with the look-ahead weights
// e_j = c_0 c_j + c_{j+1}. The kernels use separate multiplies and adds (identical bits at m7 .. l9); the l9 drivers
// fuse the products of their delay-line sums and of the biquad driver's first two outputs.
//
// The arbitrary-order driver rebuilds the feedback part of the delay line from the outputs as stored in the
// destination (single precision, widened), so the state after a long block carries their rounding, and an output
// beyond the single-precision range leaves an infinity in the delay line.
#include "frame/level.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/simd.h"
#include "vector/iir64/iir64.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/iir64/iir64_kernels.inc"

namespace {

using iir64::Add;
using iir64::Mul;
using iir64::Widen;

constexpr bool kFused = kLevel == 6;
inline double MA(double p, double q, double c) { return iir64::MulAdd<kFused>(p, q, c); }

// d += t u and d -= t u, part by part: re = (re +- u.re t.re) -+ u.im t.im, im = (im +- u.im t.re) +- t.im u.re.
inline void AddProd(Complex64f& d, Complex64f t, Complex64f u) {
  d.re = MA(-u.im, t.im, MA(u.re, t.re, d.re));
  d.im = MA(t.im, u.re, MA(u.im, t.re, d.im));
}
inline void SubProd(Complex64f& d, Complex64f t, Complex64f u) {
  d.re = MA(u.im, t.im, MA(-u.re, t.re, d.re));
  d.im = MA(-t.im, u.re, MA(-u.im, t.re, d.im));
}

// A complex value as two doubles (re, im), and the product of a table entry (re, im, im, re) with it: the first two
// doubles times the value's real part, the last two times its imaginary part, then the second pair subtracted in the
// first lane and added in the second. The products are kept rounded on their own (no fused form at any level).
typedef double V2 __attribute__((vector_size(16)));
typedef int64_t V2i __attribute__((vector_size(16)));

inline V2 Ld(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline V2 Ld(const Complex64f* p) { return Ld(reinterpret_cast<const double*>(p)); }
template <class In>
inline V2 Ld(const In* p) {
  const Complex64f v = Widen(simd::LoadOne(p));
  return V2{v.re, v.im};
}
inline void St(Complex64f* p, V2 v) { std::memcpy(p, &v, sizeof v); }
inline Complex64f C(V2 v) { return {v[0], v[1]}; }
inline V2 Keep(V2 v) {
  asm("" : "+x"(v));
  return v;
}
inline V2 Prod(const double* t, V2 v) {
  const V2 p = Keep(Ld(t) * V2{v[0], v[0]});
  const V2 q = Keep(Ld(t + 2) * V2{v[1], v[1]});
#if defined(__SSE3__)
  return _mm_addsub_pd(p, q);
#else
  return p + reinterpret_cast<V2>(reinterpret_cast<V2i>(q) ^ V2i{INT64_MIN, 0});
#endif
}

// Numerator pass: w[m] = (((b_N x[m] + b_{N-1} x[m+1]) + ...) + b_0 x[m+N]), oldest sample first, two outputs per
// step. Reads src[0 .. len + N - 1] only.
template <class In>
void Num(const In* x, Complex64f* w, int64_t len, const double* t, int N) {
  int64_t m = 0;
  for (; m + 2 <= len; m += 2) {
    V2 s0 = Prod(t + 4 * N, Ld(x + m)), s1 = Prod(t + 4 * N, Ld(x + m + 1));
    for (int k = N - 1; k >= 0; --k) {
      s0 = s0 + Prod(t + 4 * k, Ld(x + m + N - k));
      s1 = s1 + Prod(t + 4 * k, Ld(x + m + 1 + N - k));
    }
    St(w + m, s0);
    St(w + m + 1, s1);
  }
  if (m < len) {
    V2 s = Prod(t + 4 * N, Ld(x + m));
    for (int k = N - 1; k >= 0; --k) s = s + Prod(t + 4 * k, Ld(x + m + N - k));
    St(w + m, s);
  }
}

struct NoDst {
  using Elem = Complex64f;
};

// Recursive pass, two outputs per step: y[n] = S + w[m] and y[n+1] = (T + w[m+1]) + c_0 w[m], where S and T start
// from zero and take the lags in pairs from the oldest (S += c_j y[n-1-j] + c_{j-1} y[n-j]; T += e_{j-1} y[n-j],
// then T += e_j y[n-1-j]), an odd order's lag 0 last; an odd last output sums c_j y[n-1-j] from the oldest, then w.
template <int kN, class Out>
void Den(const Complex64f* w, Complex64f* y, int64_t len, const double* tab, int order, typename Out::Elem* dst,
         Out out) {
  const int N = kN > 0 ? kN : order;
  auto c = [tab](int j) { return tab + 16 * j; };
  auto e = [tab](int j) { return tab + 16 * j + 4; };
  auto put = [&](int64_t n, V2 v) {
    St(y + n, v);
    if constexpr (!std::is_same_v<Out, NoDst>) simd::StoreOne(dst + n, out(C(v)));
  };
  const int64_t end = N + len;
  int64_t n = N;
  for (; n + 2 <= end; n += 2) {
    const int64_t m = n - N;
    V2 S{0.0, 0.0}, T{0.0, 0.0};
    int j = N - 1;
    for (; j >= 1; j -= 2) {
      const V2 older = Ld(y + n - 1 - j), newer = Ld(y + n - j);
      S = S + (Prod(c(j), older) + Prod(c(j - 1), newer));
      T = T + Prod(e(j - 1), newer);
      T = T + Prod(e(j), older);
    }
    if (j == 0) {
      const V2 last = Ld(y + n - 1);
      S = S + Prod(c(0), last);
      T = T + Prod(e(0), last);
    }
    const V2 w0 = Ld(w + m), w1 = Ld(w + m + 1);
    put(n, S + w0);
    put(n + 1, (T + w1) + Prod(c(0), w0));
  }
  if (n < end) {
    V2 s{0.0, 0.0};
    for (int j = N - 1; j >= 0; --j) s = s + Prod(c(j), Ld(y + n - 1 - j));
    put(n, s + Ld(w + n - N));
  }
}

template <class Out>
void DenAny(const Complex64f* w, Complex64f* y, int64_t len, const double* tab, int order, typename Out::Elem* dst,
            Out out) {
  switch (order) {
    case 1: return Den<1>(w, y, len, tab, 1, dst, out);
    case 2: return Den<2>(w, y, len, tab, 2, dst, out);
    case 4: return Den<4>(w, y, len, tab, 4, dst, out);
    default: return Den<0>(w, y, len, tab, order, dst, out);
  }
}

}  // namespace

void ownsIIRNum_64fc32fc(const Complex32f* src, Complex64f* work, int len, const double* numTab, int order) {
  Num(src, work, len, numTab, order);
}
void ownsIIRNum_64fc(const Complex64f* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  Num(src, work, len, numTab, order);
}
void ownsIIRNum_64fc32sc(const Complex32s* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  Num(src, work, len, numTab, order);
}
void ownsIIRNum_64fc16sc(const Complex16s* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  Num(src, work, len, numTab, order);
}
void ownsIIRDen_64fc32fc(const Complex64f* work, Complex64f* y, int len, const double* denTab, int order,
                         Complex32f* dst) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToComplex32f{});
}
void ownsIIRDen_64fc(const Complex64f* work, Complex64f* y, int64_t len, const double* denTab, int order) {
  DenAny(work, y, len, denTab, order, static_cast<Complex64f*>(nullptr), NoDst{});
}
void ownsIIRDen_64fc32sc_Sfs(const Complex64f* work, Complex64f* y, int64_t len, const double* denTab, int order,
                             Complex32s* dst, int sf) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToComplex32s{iir64::ToInt32(sf)});
}
void ownsIIRDen_64fc16sc_Sfs(const Complex64f* work, Complex64f* y, int64_t len, const double* denTab, int order,
                             Complex16s* dst, int sf) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToComplex16s{iir64::ToInt16(sf)});
}

// Arbitrary-order block driver.
void ownsIIRBlock_64fc32fc(const Complex32f* x, Complex32f* dst, int L, const iir64::ComplexView& v) {
  const int N = v.order;
  Complex64f* d = v.dly;
  if (L <= 4 * N) {
    for (int i = 0; i < L; ++i) ownsIIROne_64fc32fc(x + i, dst + i, v.oneTab, d, N);
    return;
  }
  const Complex64f* B = v.taps;
  const Complex64f* A = v.taps + N;
  ownsIIRNum_64fc32fc(x, v.work1, L - N, v.numTab, N);
  for (int i = 0; i < N; ++i) ownsIIROneHist_64fc32fc(x + i, dst + i, v.work2 + i, v.oneTab, d, N);
  // Numerator part of the new delay line from the last N samples (after the N outputs just written).
  for (int i = 0; i < N; ++i) {
    Complex64f s{0.0, 0.0};
    for (int m = N; m > i; --m) AddProd(s, B[m], Widen(simd::LoadOne(x + L + i - m)));
    d[i] = s;
  }
  ownsIIRDen_64fc32fc(v.work1, v.work2, L - N, v.denTab, N, dst);
  // Feedback part from the outputs as stored.
  for (int i = 0; i < N; ++i) {
    Complex64f s = d[i];
    for (int m = N; m > i; --m) SubProd(s, A[m], Widen(simd::LoadOne(dst + L + i - m)));
    d[i] = s;
  }
}

// Biquad cascade driver.
void ownsIIRBlockBiQuad_64fc32fc(const Complex32f* x, Complex32f* dst, int L, const iir64::ComplexView& v) {
  const int S = v.sections;
  if (L <= 4 * S || S < 1) {
    for (int i = 0; i < L; ++i) ownsIIROneBiQuad_64fc32fc(x + i, dst + i, v.oneTab, v.dly, S);
    return;
  }
  Complex64f* y = v.work2;
  for (int s = 0; s < S; ++s) {
    const Complex64f* t = v.taps + 5 * s;
    const double* ff = v.numTab + 12 * s;
    const double* fb = v.denTab + 32 * s;
    Complex64f* d = v.dly + 2 * s;
    const bool last = s + 1 >= S;
    Complex64f u0, u1, uA, uB;
    if (s == 0) {
      ownsIIRNum_64fc32fc(x, v.work1, L - 2, ff, 2);
      u0 = Widen(simd::LoadOne(x)), u1 = Widen(simd::LoadOne(x + 1));
      uA = Widen(simd::LoadOne(x + L - 2)), uB = Widen(simd::LoadOne(x + L - 1));
    } else {
      ownsIIRNum_64fc(y, v.work1, L - 2, ff, 2);
      u0 = y[0], u1 = y[1], uA = y[L - 2], uB = y[L - 1];
    }
    const Complex64f B0 = t[0], B1 = t[1], B2 = t[2], A1 = t[3], A2 = t[4];
    const Complex64f y0{MA(-B0.im, u0.im, B0.re * u0.re) + d[0].re, MA(B0.im, u0.re, B0.re * u0.im) + d[0].im};
    double re = B1.re * u0.re;
    re = MA(-B1.im, u0.im, re);
    re = MA(B0.re, u1.re, re);
    re = MA(-B0.im, u1.im, re);
    re = re + d[1].re;
    re = MA(-A1.re, y0.re, re);
    re = MA(A1.im, y0.im, re);
    double im = u0.im * B1.re;
    im = MA(u0.re, B1.im, im);
    im = MA(B0.re, u1.im, im);
    im = MA(B0.im, u1.re, im);
    im = im + d[1].im;
    im = MA(-A1.im, y0.re, im);
    im = MA(-A1.re, y0.im, im);
    const Complex64f y1{re, im};
    y[0] = y0;
    y[1] = y1;
    Complex64f d0{0.0, 0.0}, d1{0.0, 0.0};
    AddProd(d0, B2, uA);
    AddProd(d0, B1, uB);
    AddProd(d1, B2, uB);
    if (last) {
      simd::StoreOne(dst, Complex32f{static_cast<float>(y0.re), static_cast<float>(y0.im)});
      simd::StoreOne(dst + 1, Complex32f{static_cast<float>(y1.re), static_cast<float>(y1.im)});
      ownsIIRDen_64fc32fc(v.work1, y, L - 2, fb, 2, dst);
    } else {
      ownsIIRDen_64fc(v.work1, y, L - 2, fb, 2);
    }
    SubProd(d0, A2, y[L - 2]);
    SubProd(d0, A1, y[L - 1]);
    SubProd(d1, A2, y[L - 1]);
    d[0] = d0;
    d[1] = d1;
  }
}

// The generic level's pass over a whole call.
void ownsIIRPass_64fc32fc(const Complex32f* x, Complex32f* dst, int len, const iir64::ComplexView& v, bool biquad) {
  using iir64::Sub;
  auto store = [dst](int n, Complex64f y) {
    simd::StoreOne(dst + n, Complex32f{static_cast<float>(y.re), static_cast<float>(y.im)});
  };
  const Complex64f* B = v.taps;
  Complex64f* d = v.dly;
  if (biquad) {
    for (int n = 0; n < len; ++n) {
      Complex64f u = Widen(simd::LoadOne(x + n));
      const Complex64f* t = B;
      Complex64f* e = d;
      for (int s = 0; 2 * s < v.order; ++s, t += 5, e += 2) {
        const Complex64f yy = Add(Mul(t[0], u), e[0]);
        e[0] = Add(Sub(e[1], Mul(t[3], yy)), Mul(t[1], u));
        e[1] = Sub(Mul(t[2], u), Mul(t[4], yy));
        u = yy;
      }
      store(n, u);
    }
    return;
  }
  const int N = v.order;
  const Complex64f* A = B + N;
  auto one = [&](int n) {
    const Complex64f xx = Widen(simd::LoadOne(x + n));
    const Complex64f yy = Add(Mul(B[0], xx), d[0]);
    for (int k = 0; k < N; ++k) {
      const Complex64f next = k + 1 < N ? d[k + 1] : Complex64f{0.0, 0.0};
      d[k] = Add(Sub(Mul(B[k + 1], xx), Mul(A[k + 1], yy)), next);
    }
    store(n, yy);
  };
  if (N == 1) {
    for (int n = 0; n < len; ++n) one(n);
    return;
  }
  int n = 0;
  for (; n + 2 <= len; n += 2) {
    const Complex64f x0 = Widen(simd::LoadOne(x + n)), x1 = Widen(simd::LoadOne(x + n + 1));
    const Complex64f y0 = Add(Mul(B[0], x0), d[0]);
    const Complex64f y1 = Add(Sub(Add(Mul(B[1], x0), d[1]), Mul(A[1], y0)), Mul(B[0], x1));
    for (int k = 0; k + 1 < N; ++k) {
      const Complex64f next = k + 2 < N ? d[k + 2] : Complex64f{0.0, 0.0};
      d[k] = Add(Sub(Add(Sub(Mul(B[k + 1], x1), Mul(A[k + 1], y1)), Mul(B[k + 2], x0)), Mul(A[k + 2], y0)), next);
    }
    d[N - 1] = Sub(Mul(B[N], x1), Mul(A[N], y1));
    store(n, y0);
    store(n + 1, y1);
  }
  if (n < len) one(n);
}

}  // namespace quillon::QUILLON_LEVEL_NS
