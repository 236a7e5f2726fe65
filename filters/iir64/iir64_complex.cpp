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

#include "filters/iir64/iir64.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir64/iir64_kernels.inc"

namespace {

using iir64::Add;
using iir64::Mul;
using iir64::Widen;

constexpr bool kFused = kLevel == kL9;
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

using iir64::Prod;
using iir64::SwapParts;
using iir64::V2;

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
typedef int64_t I4 __attribute__((vector_size(32)));

inline VD4 SwapParts(VD4 v) { return __builtin_shuffle(v, I4{1, 0, 3, 2}); }
// p - q in the real lanes, p + q in the imaginary ones.
inline VD4 AddSubV(VD4 p, VD4 q) {
#if defined(__AVX__)
  return _mm256_addsub_pd(p, q);
#else
  return p + reinterpret_cast<VD4>(reinterpret_cast<I4>(q) ^ I4{INT64_MIN, 0, INT64_MIN, 0});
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

// The level's widest double vector over complex values: kC values (re, im) side by side. The same lane arithmetic as
// the two-double code above, so the sums keep their bits at every level.
constexpr int kC = simd::kLanes<VD> / 2;

inline VD LdV(const Complex64f* p) { return simd::LoadV<VD>(p); }
inline void StV(Complex64f* p, VD v) { simd::StoreV(p, v); }
inline VD KeepV(VD v) {
  asm("" : "+x"(v));
  return v;
}
inline V2 AddSubV(V2 p, V2 q) { return iir64::AddSub(p, q); }
// The product of a coefficient with each value: re v.re - im v.im and re v.im + im v.re (the same two products and
// the same sum as t.im v.re + t.re v.im, addition being commutative).
inline VD ProdV(VD re, VD im, VD v) { return AddSubV(KeepV(re * v), KeepV(im * SwapParts(v))); }

// The sums of Num over samples already widened to Complex64f (x may be w: output m is written after the samples
// m .. m + N it reads, and no later output reads position m), eight outputs per step with one running sum each, the
// rest by Num.
template <int kN>
void NumWide(const Complex64f* x, Complex64f* w, int64_t len, const double* t, int order) {
  const int N = kN >= 0 ? kN : order;
  constexpr int kR = 8 / kC;
  int64_t m = 0;
  for (; m + 8 <= len; m += 8) {
    VD acc[kR];
    {
      const VD re = simd::Splat<VD>(t[4 * N]), im = simd::Splat<VD>(t[4 * N + 1]);
      for (int r = 0; r < kR; ++r) acc[r] = ProdV(re, im, LdV(x + m + r * kC));
    }
    for (int k = N - 1; k >= 0; --k) {
      const VD re = simd::Splat<VD>(t[4 * k]), im = simd::Splat<VD>(t[4 * k + 1]);
      for (int r = 0; r < kR; ++r) acc[r] = acc[r] + ProdV(re, im, LdV(x + m + r * kC + N - k));
    }
    for (int r = 0; r < kR; ++r) StV(w + m + r * kC, acc[r]);
  }
  // The compiler leaves the upper halves in use here (its view of the loop stops at the KeepV barriers).
  simd::EndWide();
  Num(x + m, w + m, len - m, t, N);
}

// Widens the samples into the work buffer, then sums there in place.
template <class In>
void NumWidened(const In* x, Complex64f* w, int64_t len, const double* t, int N) {
  if (N < 2) return Num(x, w, len, t, N);
  const int64_t n = len + N;
  int64_t i = 0;
  if constexpr (std::is_same_v<In, Complex32f>) {
    typedef float VF __attribute__((vector_size(sizeof(VD) / 2)));
    for (; i + kC <= n; i += kC) StV(w + i, __builtin_convertvector(simd::LoadV<VF>(x + i), VD));
  }
  for (; i < n; ++i) w[i] = Widen(simd::LoadOne(x + i));
  switch (N) {
    case 2: return NumWide<2>(w, w, len, t, 2);
    case 3: return NumWide<3>(w, w, len, t, 3);
    case 4: return NumWide<4>(w, w, len, t, 4);
    case 5: return NumWide<5>(w, w, len, t, 5);
    case 6: return NumWide<6>(w, w, len, t, 6);
    case 7: return NumWide<7>(w, w, len, t, 7);
    case 8: return NumWide<8>(w, w, len, t, 8);
    default: return NumWide<-1>(w, w, len, t, N);
  }
}

// Numerator pass from a double source into a separate work buffer, the taps in chunks of C = 8 (work on a 16-byte
// boundary) or 4. Fewer than C + 1 taps: the sums above. Otherwise the first chunk (taps N .. N - C + 1 on the C
// oldest samples) is summed as above and stored; each further chunk of t taps is added to the stored sums, with p and
// q its products for the first and the second output of a pair (oldest sample first): p0 + s for t = 1,
// (p0 + p1) + s for t = 2, else (p0 + p1) + s and (q0 + s') + q1, the remaining products then one at a time; an odd
// last output adds the chunk's products one at a time to its stored sum.
void NumChunks(const Complex64f* x, Complex64f* w, int64_t len, const double* t, int N) {
  const int C = reinterpret_cast<uintptr_t>(w) % 16 == 0 ? 8 : 4;
  if (N + 1 < C) return Num(x, w, len, t, N);
  for (int64_t m = 0; m < len; ++m) {
    V2 s = Prod(t + 4 * N, Ld(x + m));
    for (int i = 1; i < C; ++i) s = s + Prod(t + 4 * (N - i), Ld(x + m + i));
    St(w + m, s);
  }
  for (int k0 = N - C; k0 >= 0; k0 -= C) {  // taps k0, k0 - 1, ...; tap k0 - i meets sample m + N - k0 + i
    const int cnt = k0 + 1 < C ? k0 + 1 : C;
    auto P = [&](int64_t m, int i) { return Prod(t + 4 * (k0 - i), Ld(x + m + N - k0 + i)); };
    int64_t m = 0;
    for (; m + 2 <= len; m += 2) {
      V2 s = Ld(w + m), r = Ld(w + m + 1);
      if (cnt == 1) {
        s = P(m, 0) + s;
        r = P(m + 1, 0) + r;
      } else if (cnt == 2) {
        s = (P(m, 0) + P(m, 1)) + s;
        r = (P(m + 1, 0) + P(m + 1, 1)) + r;
      } else {
        s = (P(m, 0) + P(m, 1)) + s;
        r = (P(m + 1, 0) + r) + P(m + 1, 1);
        for (int i = 2; i < cnt; ++i) {
          s = s + P(m, i);
          r = r + P(m + 1, i);
        }
      }
      St(w + m, s);
      St(w + m + 1, r);
    }
    if (m < len) {
      V2 s = Ld(w + m);
      for (int i = 0; i < cnt; ++i) s = s + P(m, i);
      St(w + m, s);
    }
  }
}

struct NoDst {
  using Elem = Complex64f;
};

// Recursive pass, two outputs per step (the first y[n], the second y[n+1] from the look-ahead weights e_j; both from
// the outputs before the pair), an odd last output alone. Groupings, with yk = y[n-k] and products written as their
// factors:
// - order 1: c0 y1 + w0 | (e0 y1 + w1) + c0 w0 | odd: c0 y1 + w;
// - order 2: (c1 y2 + c0 y1) + w0 | ((e0 y1 + c0 w0) + e1 y2) + w1, or with kPlain2 ((e0 y1 + e1 y2) + w1) + c0 w0 |
//   odd: (c0 y1 + c1 y2) + w;
// - order 4: c0 y1 + (((c3 y4 + w0) + c2 y3) + c1 y2) | e0 y1 + ((((e3 y4 + w1) + e2 y3) + e1 y2) + c0 w0) |
//   odd: (((c3 y4 + c2 y3) + w) + c1 y2) + c0 y1;
// - other orders: S + w0 | (T + w1) + c0 w0, S and T from zero taking the lags in pairs from the oldest
//   (S += c_j y[n-1-j] + c_{j-1} y[n-j]; T += e_{j-1} y[n-j], then T += e_j y[n-1-j]), an odd order's lag 0 last |
//   odd: from zero c_j y[n-1-j] one at a time from the oldest, then + w.
// With NoDst every output is stored in y; with a destination orders 1 and 2 store only what the driver needs (order
// 1 the second output of the last pair, order 2 the last pair) and an odd last output.
template <int kN, class Out, bool kPlain2 = false>
void Den(const Complex64f* w, Complex64f* y, int64_t len, const double* tab, int order, typename Out::Elem* dst,
         Out out) {
  const int N = kN > 0 ? kN : order;
  auto c = [tab](int j) { return tab + 16 * j; };
  auto e = [tab](int j) { return tab + 16 * j + 4; };
  constexpr bool kAll = std::is_same_v<Out, NoDst> || (kN != 1 && kN != 2);
  auto put = [&](int64_t n, V2 v) {
    if constexpr (kAll) St(y + n, v);
    if constexpr (!std::is_same_v<Out, NoDst>) simd::StoreOne(dst + n, out(C(v)));
  };
  auto last = [&](int64_t n, V2 v) {  // an odd last output: always stored in y
    St(y + n, v);
    if constexpr (!std::is_same_v<Out, NoDst>) simd::StoreOne(dst + n, out(C(v)));
  };
  const int64_t end = N + len;
  int64_t n = N;
  if constexpr (kN == 1) {
    V2 y1 = Ld(y);
    for (; n + 2 <= end; n += 2) {
      const V2 w0 = Ld(w + n - 1), w1 = Ld(w + n);
      const V2 a = Prod(c(0), y1) + w0;
      const V2 b = (Prod(e(0), y1) + w1) + Prod(c(0), w0);
      put(n, a);
      put(n + 1, b);
      y1 = b;
    }
    if constexpr (!kAll)
      if (n > N) St(y + n - 1, y1);
    if (n < end) last(n, Prod(c(0), y1) + Ld(w + n - 1));
  } else if constexpr (kN == 2) {
    V2 y2 = Ld(y), y1 = Ld(y + 1), a{};
    for (; n + 2 <= end; n += 2) {
      const V2 w0 = Ld(w + n - 2), w1 = Ld(w + n - 1);
      a = (Prod(c(1), y2) + Prod(c(0), y1)) + w0;
      V2 b;
      if constexpr (kPlain2) b = ((Prod(e(0), y1) + Prod(e(1), y2)) + w1) + Prod(c(0), w0);
      else b = ((Prod(e(0), y1) + Prod(c(0), w0)) + Prod(e(1), y2)) + w1;
      put(n, a);
      put(n + 1, b);
      y2 = a;
      y1 = b;
    }
    if constexpr (!kAll) {
      if (n > N) {
        St(y + n - 2, y2);
        St(y + n - 1, y1);
      }
    }
    if (n < end) last(n, (Prod(c(0), y1) + Prod(c(1), y2)) + Ld(w + n - 2));
  } else if constexpr (kN == 4) {
    V2 y4 = Ld(y), y3 = Ld(y + 1), y2 = Ld(y + 2), y1 = Ld(y + 3);
    for (; n + 2 <= end; n += 2) {
      const V2 w0 = Ld(w + n - 4), w1 = Ld(w + n - 3);
      const V2 a = Prod(c(0), y1) + (((Prod(c(3), y4) + w0) + Prod(c(2), y3)) + Prod(c(1), y2));
      const V2 b = Prod(e(0), y1) + ((((Prod(e(3), y4) + w1) + Prod(e(2), y3)) + Prod(e(1), y2)) + Prod(c(0), w0));
      put(n, a);
      put(n + 1, b);
      y4 = y2, y3 = y1, y2 = a, y1 = b;
    }
    if (n < end) last(n, (((Prod(c(3), y4) + Prod(c(2), y3)) + Ld(w + n - 4)) + Prod(c(1), y2)) + Prod(c(0), y1));
  } else if constexpr (kN > 0) {
    // The general scheme with the last kN outputs carried from pair to pair: h[k - 1] = y[n - k].
    V2 h[kN];
    for (int k = 1; k <= kN; ++k) h[k - 1] = Ld(y + N - k);
    for (; n + 2 <= end; n += 2) {
      const int64_t m = n - N;
      V2 S{0.0, 0.0}, T{0.0, 0.0};
      int j = kN - 1;
      for (; j >= 1; j -= 2) {
        const V2 older = h[j], newer = h[j - 1];
        S = S + (Prod(c(j), older) + Prod(c(j - 1), newer));
        T = T + Prod(e(j - 1), newer);
        T = T + Prod(e(j), older);
      }
      if (j == 0) {
        S = S + Prod(c(0), h[0]);
        T = T + Prod(e(0), h[0]);
      }
      const V2 w0 = Ld(w + m), w1 = Ld(w + m + 1);
      const V2 a = S + w0, b = (T + w1) + Prod(c(0), w0);
      put(n, a);
      put(n + 1, b);
      for (int k = kN - 1; k >= 2; --k) h[k] = h[k - 2];
      h[1] = a;
      h[0] = b;
    }
    if (n < end) {
      V2 s{0.0, 0.0};
      for (int j = N - 1; j >= 0; --j) s = s + Prod(c(j), h[j]);
      last(n, s + Ld(w + n - N));
    }
  } else {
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
        const V2 latest = Ld(y + n - 1);
        S = S + Prod(c(0), latest);
        T = T + Prod(e(0), latest);
      }
      const V2 w0 = Ld(w + m), w1 = Ld(w + m + 1);
      put(n, S + w0);
      put(n + 1, (T + w1) + Prod(c(0), w0));
    }
    if (n < end) {
      V2 s{0.0, 0.0};
      for (int j = N - 1; j >= 0; --j) s = s + Prod(c(j), Ld(y + n - 1 - j));
      last(n, s + Ld(w + n - N));
    }
  }
}

template <class Out>
void DenAny(const Complex64f* w, Complex64f* y, int64_t len, const double* tab, int order, typename Out::Elem* dst,
            Out out) {
  switch (order) {
    case 1: return Den<1>(w, y, len, tab, 1, dst, out);
    case 2: return Den<2>(w, y, len, tab, 2, dst, out);
    case 3: return Den<3>(w, y, len, tab, 3, dst, out);
    case 4: return Den<4>(w, y, len, tab, 4, dst, out);
    case 5: return Den<5>(w, y, len, tab, 5, dst, out);
    case 6: return Den<6>(w, y, len, tab, 6, dst, out);
    case 7: return Den<7>(w, y, len, tab, 7, dst, out);
    case 8: return Den<8>(w, y, len, tab, 8, dst, out);
    default: return Den<0>(w, y, len, tab, order, dst, out);
  }
}

}  // namespace

void ownsIIRNum_64fc32fc(const Complex32f* src, Complex64f* work, int len, const double* numTab, int order) {
  NumWidened(src, work, len, numTab, order);
}
void ownsIIRNum_64fc(const Complex64f* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  NumChunks(src, work, len, numTab, order);
}
void ownsIIRNum_64fc32sc(const Complex32s* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  NumWidened(src, work, len, numTab, order);
}
void ownsIIRNum_64fc16sc(const Complex16s* src, Complex64f* work, int64_t len, const double* numTab, int order) {
  NumWidened(src, work, len, numTab, order);
}
void ownsIIRDen_64fc32fc(const Complex64f* work, Complex64f* y, int len, const double* denTab, int order,
                         Complex32f* dst) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToComplex32f{});
}
void ownsIIRDen_64fc(const Complex64f* work, Complex64f* y, int64_t len, const double* denTab, int order) {
  Complex64f* const none = nullptr;
  if (reinterpret_cast<uintptr_t>(y) % 16 == 0) return DenAny(work, y, len, denTab, order, none, NoDst{});
  // Outputs off a 16-byte boundary: order 2 forms its second output ((e0 y1 + e1 y2) + w1) + c0 w0, and order 4
  // runs the general scheme.
  if (order == 2) return Den<2, NoDst, true>(work, y, len, denTab, 2, none, NoDst{});
  if (order == 4) return Den<0>(work, y, len, denTab, 4, none, NoDst{});
  DenAny(work, y, len, denTab, order, none, NoDst{});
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
  if (L <= 4 * N || v.stepsOnly) {
    if constexpr (kLevel == kL9) ownsIIRSteps_64fc32fc(x, dst, L, v.oneTab, d, N);
    else for (int i = 0; i < L; ++i) ownsIIROne_64fc32fc(x + i, dst + i, v.oneTab, d, N);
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
  // Feedback part from the block's outputs in double precision, as the real driver does: the stored outputs'
  // rounding to single precision, fed back block after block, would stray from the filter by far more than the
  // one-sample steps do where the poles lie near the unit circle.
  for (int i = 0; i < N; ++i) {
    Complex64f s = d[i];
    for (int m = N; m > i; --m) SubProd(s, A[m], v.work2[L + i - m]);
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
