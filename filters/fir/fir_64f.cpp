// Direct-form kernels of the FIR filters with double-precision taps: for i < N, dst[i] = sum over k < L of
// t[L-1-k] * x[i+k] (complex products for complex taps), formed in double precision from double or single
// samples (widened exactly as read), reading x[0 .. N+L-2] only. The taps come from the level's kernel table (each
// tap repeated to the level's vector width; reversed taps at mx).
//
// Every level groups the additions of an output in an order of its own, chosen by the path an output takes (the
// alignment of the destination and of the history, the tap count, where the output falls in its block), and l9
// fuses products into additions only where stated. Below, p(k) = t[L-1-k] * x[i+k] is the product of window offset
// k (p(0) the oldest sample with the last tap), F(k, s) = t[L-1-k] * x[i+k] + s rounded once, and "sequential"
// means s = +0.0, then s = s + p(k) for k = 0 .. L-1. A vector holds neighbouring outputs of one formula, so the
// values do not depend on how many outputs an iteration takes.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "filters/fir/fir.h"
#include "frame/simd.h"
#include "level_entries/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

inline constexpr bool kFused = kLevel == kL9;
inline constexpr bool kWideLevel = fir::IsWide(kLevel);
inline constexpr int kRealRepeat = kLevel == kMX ? 1 : kWideLevel ? 4 : 2;
inline constexpr int kComplexWords = kLevel == kMX ? 2 : kWideLevel ? 8 : 4;

inline constexpr int kW = simd::kLanes<VD>;

using fir::Addr;

// ---- Loads with exact widening ------------------------------------------------------------------------------

inline double Ld1(const double* p) { return simd::LoadOne(p); }
inline double Ld1(const float* p) { return static_cast<double>(simd::LoadOne(p)); }
inline VD2 Ld2(const double* p) { return simd::LoadV<VD2>(p); }
inline VD2 Ld2(const float* p) {
  return reinterpret_cast<VD2>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
}
#if QUILLON_SIMD_AVX
inline VD4 Ld4(const double* p) { return simd::LoadV<VD4>(p); }
inline VD4 Ld4(const float* p) { return reinterpret_cast<VD4>(_mm256_cvtps_pd(_mm_loadu_ps(p))); }
#endif
// Complex samples as interleaved doubles: one (VD2) or two (VD4) samples.
inline VD2 Ld2(const Complex64f* p) { return Ld2(reinterpret_cast<const double*>(p)); }
inline VD2 Ld2(const Complex32f* p) { return Ld2(reinterpret_cast<const float*>(p)); }
#if QUILLON_SIMD_AVX
inline VD4 Ld4(const Complex64f* p) { return Ld4(reinterpret_cast<const double*>(p)); }
inline VD4 Ld4(const Complex32f* p) { return Ld4(reinterpret_cast<const float*>(p)); }
#endif

// ---- Lane-generic arithmetic --------------------------------------------------------------------------------
// A formula is written once over T: double (one output), VD (kW outputs) or Pk (four VD, 4 kW outputs).

template <int K>
struct Pk {
  VD v[K];
};
template <int K>
inline Pk<K> operator+(const Pk<K>& a, const Pk<K>& b) {
  Pk<K> r;
  for (int j = 0; j < K; ++j) r.v[j] = a.v[j] + b.v[j];
  return r;
}
template <int K>
inline Pk<K> operator*(const Pk<K>& a, const Pk<K>& b) {
  Pk<K> r;
  for (int j = 0; j < K; ++j) r.v[j] = a.v[j] * b.v[j];
  return r;
}
using P4 = Pk<4>;

template <class T>
struct Tr;
template <>
struct Tr<double> {
  static constexpr int kN = 1;
  static double Splat(double v) { return v; }
  static double Zero() { return 0.0; }
  template <class X>
  static double Load(const X* p) {
    return Ld1(p);
  }
  static void Store(double* p, double v) { simd::StoreOne(p, v); }
#if QUILLON_SIMD_AVX2
  static double Fma(double a, double b, double c) { return __builtin_fma(a, b, c); }
#endif
};
template <>
struct Tr<VD> {
  static constexpr int kN = kW;
  static VD Splat(double v) { return simd::Splat<VD>(v); }
  static VD Zero() { return VD{}; }
  template <class X>
  static VD Load(const X* p) {
#if QUILLON_SIMD_AVX
    return Ld4(p);
#else
    return Ld2(p);
#endif
  }
  static void Store(double* p, VD v) { simd::StoreV(p, v); }
#if QUILLON_SIMD_AVX2
  static VD Fma(VD a, VD b, VD c) { return simd::Fma(a, b, c); }
#endif
};
template <>
struct Tr<P4> {
  static constexpr int kN = 4 * kW;
  static P4 Splat(double v) {
    const VD s = simd::Splat<VD>(v);
    return P4{{s, s, s, s}};
  }
  static P4 Zero() { return P4{}; }
  template <class X>
  static P4 Load(const X* p) {
    P4 r;
    for (int j = 0; j < 4; ++j) r.v[j] = Tr<VD>::Load(p + j * kW);
    return r;
  }
  static void Store(double* p, const P4& v) {
    for (int j = 0; j < 4; ++j) simd::StoreV(p + j * kW, v.v[j]);
  }
#if QUILLON_SIMD_AVX2
  static P4 Fma(const P4& a, const P4& b, const P4& c) {
    P4 r;
    for (int j = 0; j < 4; ++j) r.v[j] = simd::Fma(a.v[j], b.v[j], c.v[j]);
    return r;
  }
#endif
};

// Runs f<T>(i) over outputs i0 .. i1-1 in blocks of P4, then VD, then single outputs, storing each result.
template <class F>
inline void Each(int i0, int i1, double* dst, F&& f) {
  int i = i0;
  for (; i + Tr<P4>::kN <= i1; i += Tr<P4>::kN) Tr<P4>::Store(dst + i, f.template operator()<P4>(i));
  for (; i + kW <= i1; i += kW) Tr<VD>::Store(dst + i, f.template operator()<VD>(i));
  for (; i < i1; ++i) Tr<double>::Store(dst + i, f.template operator()<double>(i));
}

// The window of the outputs from i on: products and fused steps of offset k, tap t[L-1-k] read from the table.
template <class X>
struct Window {
  const double* taps;
  const X* x;
  int L;
  double Tap(int k) const { return kLevel == kMX ? taps[k] : taps[kRealRepeat * (L - 1 - k)]; }
  template <class T>
  T P(int i, int k) const {
    return Tr<T>::Splat(Tap(k)) * Tr<T>::template Load<X>(x + i + k);
  }
#if QUILLON_SIMD_AVX2
  template <class T>
  T F(int i, int k, T s) const {
    return Tr<T>::Fma(Tr<T>::Splat(Tap(k)), Tr<T>::template Load<X>(x + i + k), s);
  }
#endif
  template <class T>
  T Sequential(int i) const {
    T s = Tr<T>::Zero();
    for (int k = 0; k < L; ++k) s = s + P<T>(i, k);
    return s;
  }
};

// Sequential sums of outputs i0 .. i1-1.
template <class X>
void SequentialRun(const Window<X>& w, double* dst, int i0, int i1) {
  Each(i0, i1, dst, [&]<class T>(int i) { return w.template Sequential<T>(i); });
}

// ---- Real taps at m7, u8/n8 and y8 ------------------------------------------------------------------------

#if QUILLON_LEVEL >= QUILLON_M7 && QUILLON_LEVEL <= QUILLON_Y8
// The two-lane body over one history class: threeInEights selects p(0) + (p(1) + p(2)) in the iterations of eight
// outputs for three taps (class A), firstAccB the grouping of class B for the first accumulator of a group of four.
template <class X>
void RealTwoLane(const Window<X>& w, double* dst, int N, bool threeInEights, bool firstAccB) {
  const int L = w.L;
  auto P = [&](int i, int k) { return w.template P<VD2>(i, k); };
  auto p = [&](int i, int k) { return w.template P<double>(i, k); };
  int i = 0;
  switch (L) {
    case 1:
      for (; i + 2 <= N; i += 2) simd::StoreV(dst + i, P(i, 0));
      if (i < N) simd::StoreOne(dst + i, p(i, 0));
      return;
    case 2:
      for (; i + 2 <= N; i += 2) simd::StoreV(dst + i, P(i, 0) + P(i, 1));
      if (i < N) simd::StoreOne(dst + i, p(i, 0) + p(i, 1));
      return;
    case 3: {
      const int e = threeInEights ? N / 8 * 8 : 0;
      for (; i < e; i += 2) simd::StoreV(dst + i, P(i, 0) + (P(i, 1) + P(i, 2)));
      for (; i + 2 <= N; i += 2) simd::StoreV(dst + i, (P(i, 0) + P(i, 1)) + P(i, 2));
      if (i < N) simd::StoreOne(dst + i, (p(i, 0) + p(i, 1)) + p(i, 2));
      return;
    }
    case 4:
      for (; i + 2 <= N; i += 2) simd::StoreV(dst + i, (P(i, 0) + P(i, 1)) + (P(i, 2) + P(i, 3)));
      if (i < N) simd::StoreOne(dst + i, (p(i, 0) + p(i, 1)) + (p(i, 2) + p(i, 3)));
      return;
    default:
      break;
  }
  // Groups of four outputs: a holds outputs i, i+1 and b outputs i+2, i+3; two groups run side by side.
  const int full = L / 4 * 4, r = L - full;
  auto step = [&](VD2& a, VD2& b, int j, int k) {
    const VD2 q0 = P(j, k), q1 = P(j, k + 1), q2 = P(j, k + 2), q3 = P(j, k + 3);
    const VD2 u0 = P(j + 2, k), u1 = P(j + 2, k + 1), u2 = P(j + 2, k + 2), u3 = P(j + 2, k + 3);
    a = firstAccB ? (a + (q0 + q1)) + (q2 + q3) : ((a + q0) + q1) + (q2 + q3);
    b = b + ((u0 + u1) + (u2 + u3));
  };
  auto rest = [&](VD2& a, int j) {
    if (r == 1) a = a + P(j, full);
    else if (r == 2) a = a + (P(j, full) + P(j, full + 1));
    else if (r == 3) a = a + ((P(j, full) + P(j, full + 1)) + P(j, full + 2));
  };
  for (; i + 8 <= N; i += 8) {
    VD2 a0{}, b0{}, a1{}, b1{};
    for (int k = 0; k < full; k += 4) {
      step(a0, b0, i, k);
      step(a1, b1, i + 4, k);
    }
    rest(a0, i), rest(b0, i + 2), rest(a1, i + 4), rest(b1, i + 6);
    simd::StoreV(dst + i, a0), simd::StoreV(dst + i + 2, b0);
    simd::StoreV(dst + i + 4, a1), simd::StoreV(dst + i + 6, b1);
  }
  if (i + 4 <= N) {
    VD2 a{}, b{};
    for (int k = 0; k < full; k += 4) step(a, b, i, k);
    rest(a, i), rest(b, i + 2);
    simd::StoreV(dst + i, a), simd::StoreV(dst + i + 2, b);
    i += 4;
  }
  for (; i < N; ++i) simd::StoreOne(dst + i, w.template Sequential<double>(i));
}
#endif

#if QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL == QUILLON_Y8
// m7 and y8 on the double history: an output ahead when the destination is 8 bytes past a 16-byte boundary, then
// the body of the history class of x (A: on a 16-byte boundary, B: 8 past one, U: off the 8-byte grid).
void RealHistoryM7(const double* taps, const double* x, double* dst, int N, int L) {
  if (Addr(dst) % 8 == 0 && Addr(dst) % 16 == 8) {
    simd::StoreOne(dst, Window<double>{taps, x, L}.Sequential<double>(0));
    ++x, ++dst;
    if (--N == 0) return;
  }
  const uintptr_t a = Addr(x) % 16;
  RealTwoLane(Window<double>{taps, x, L}, dst, N, a == 0, a == 8);
}
#endif

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
// u8/n8 on the double history: an output ahead when the destination is off a 16-byte boundary; four taps sum as
// ((p0 + p1) + p2) + p3, the odd last output as (p0 + p1) + (p2 + p3); other counts give the sequential sum (one to
// three taps without the leading +0.0).
void RealHistoryU8(const double* taps, const double* x, double* dst, int N, int L) {
  Window<double> w{taps, x, L};
  if (Addr(dst) % 16 != 0) {
    simd::StoreOne(dst, w.Sequential<double>(0));
    ++dst, ++w.x;
    if (--N == 0) return;
  }
  switch (L) {
    case 1:
      Each(0, N, dst, [&]<class T>(int i) { return w.template P<T>(i, 0); });
      return;
    case 2:
      Each(0, N, dst, [&]<class T>(int i) { return w.template P<T>(i, 0) + w.template P<T>(i, 1); });
      return;
    case 3:
      Each(0, N, dst, [&]<class T>(int i) {
        return (w.template P<T>(i, 0) + w.template P<T>(i, 1)) + w.template P<T>(i, 2);
      });
      return;
    case 4: {
      const int even = N / 2 * 2;
      Each(0, even, dst, [&]<class T>(int i) {
        return ((w.template P<T>(i, 0) + w.template P<T>(i, 1)) + w.template P<T>(i, 2)) + w.template P<T>(i, 3);
      });
      if (even < N) {
        const int i = even;
        simd::StoreOne(dst + i, (w.P<double>(i, 0) + w.P<double>(i, 1)) + (w.P<double>(i, 2) + w.P<double>(i, 3)));
      }
      return;
    }
    default:
      SequentialRun(w, dst, 0, N);
  }
}
#endif

// ---- Real taps at e9 and l9 --------------------------------------------------------------------------------

#if QUILLON_SIMD_AVX
// One pass of a tap group of g offsets from k0 over outputs 0 .. n-1: the first group stores its group sum, later
// groups combine with the value D in dst.
//   e9: g1 q0, g2 q0 + q1, g3 (q0 + q1) + q2, g4 (q0 + q1) + (q2 + q3); later groups g + D.
//   l9 first: q0, F(0, q1), F(2, F(0, q1)), F(0, q1) + F(2, q3); later: F(0, D), F(1, F(0, D)),
//   F(0, F(1, F(2, D))), F(0, F(2, D)) + F(1, q3) (offsets relative to k0).
template <class X>
void RealGroupPass(const Window<X>& w, double* dst, int n, int k0, int g, bool first) {
  auto run = [&](auto&& f) { Each(0, n, dst, f); };
#define QP(j) w.template P<T>(i, k0 + (j))
#define QF(j, s) w.template F<T>(i, k0 + (j), s)
#define QD Tr<T>::template Load<double>(dst + i)
  if constexpr (!kFused) {
    if (first) {
      switch (g) {
        case 1: run([&]<class T>(int i) { return QP(0); }); break;
        case 2: run([&]<class T>(int i) { return QP(0) + QP(1); }); break;
        case 3: run([&]<class T>(int i) { return (QP(0) + QP(1)) + QP(2); }); break;
        default: run([&]<class T>(int i) { return (QP(0) + QP(1)) + (QP(2) + QP(3)); }); break;
      }
    } else {
      switch (g) {
        case 1: run([&]<class T>(int i) { return QP(0) + QD; }); break;
        case 2: run([&]<class T>(int i) { return (QP(0) + QP(1)) + QD; }); break;
        case 3: run([&]<class T>(int i) { return ((QP(0) + QP(1)) + QP(2)) + QD; }); break;
        default: run([&]<class T>(int i) { return ((QP(0) + QP(1)) + (QP(2) + QP(3))) + QD; }); break;
      }
    }
  } else {
#if QUILLON_SIMD_AVX2
    if (first) {
      switch (g) {
        case 1: run([&]<class T>(int i) { return QP(0); }); break;
        case 2: run([&]<class T>(int i) { return QF(0, QP(1)); }); break;
        case 3: run([&]<class T>(int i) { return QF(2, QF(0, QP(1))); }); break;
        default: run([&]<class T>(int i) { return QF(0, QP(1)) + QF(2, QP(3)); }); break;
      }
    } else {
      switch (g) {
        case 1: run([&]<class T>(int i) { return QF(0, QD); }); break;
        case 2: run([&]<class T>(int i) { return QF(1, QF(0, QD)); }); break;
        case 3: run([&]<class T>(int i) { return QF(0, QF(1, QF(2, QD))); }); break;
        default: run([&]<class T>(int i) { return QF(0, QF(2, QD)) + QF(1, QP(3)); }); break;
      }
    }
#endif
  }
#undef QP
#undef QF
#undef QD
}

// e9 and l9 on the double history (checkX) and e9 on single samples: sequential sums when the destination (or the
// history) is off the 8-byte grid; otherwise sequential head outputs up to the destination's 32-byte boundary and
// then the tap groups, four offsets each and the remainder last.
template <class X>
void RealWide(const double* taps, const X* x, double* dst, int N, int L, bool checkX) {
  Window<X> w{taps, x, L};
  if (Addr(dst) % 8 != 0 || (checkX && Addr(x) % 8 != 0)) {
    SequentialRun(w, dst, 0, N);
    return;
  }
  if (const uintptr_t m = Addr(dst) % 32; m != 0) {
    int e = static_cast<int>((32 - m) / 8);
    if (e > N) e = N;
    SequentialRun(w, dst, 0, e);
    dst += e, w.x += e, N -= e;
    if (N == 0) return;
  }
  for (int k0 = 0; k0 < L; k0 += 4) RealGroupPass(w, dst, N, k0, L - k0 < 4 ? L - k0 : 4, k0 == 0);
}
#endif

#if QUILLON_SIMD_AVX2
// The l9 narrowing: the sum limited to the finite single range (a NaN passes, as in the level's Convert_64f32f),
// then rounded to single.
inline void StoreNarrow(float* p, double v) {
  const __m128d hi = _mm_set_sd(3.4028234663852886e38), lo = _mm_set_sd(-3.4028234663852886e38);
  const __m128d c = _mm_max_sd(lo, _mm_min_sd(hi, _mm_set_sd(v)));
  simd::StoreOne(p, _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), c)));
}
inline void StoreNarrow(float* p, VD v) {
  const __m256d hi = _mm256_set1_pd(3.4028234663852886e38), lo = _mm256_set1_pd(-3.4028234663852886e38);
  const __m256d c = _mm256_max_pd(lo, _mm256_min_pd(hi, reinterpret_cast<__m256d>(v)));
  _mm_storeu_ps(p, _mm256_cvtpd_ps(c));
}
inline void StoreNarrow(float* p, const P4& v) {
  for (int j = 0; j < 4; ++j) StoreNarrow(p + j * kW, v.v[j]);
}
template <class F>
inline void EachNarrow(int i0, int i1, float* dst, F&& f) {
  int i = i0;
  for (; i + Tr<P4>::kN <= i1; i += Tr<P4>::kN) StoreNarrow(dst + i, f.template operator()<P4>(i));
  for (; i + kW <= i1; i += kW) StoreNarrow(dst + i, f.template operator()<VD>(i));
  for (; i < i1; ++i) StoreNarrow(dst + i, f.template operator()<double>(i));
}

// l9 on single samples, single results: narrowed sequential sums when the destination is off the 8-byte grid, or
// for the head up to its 32-byte boundary; then up to four taps straight into the destination, longer filters
// through running sums in the scratch run.
void RealNarrowL9(const double* taps, const float* x, float* dst, double* scratch, int N, int L) {
  Window<float> w{taps, x, L};
  auto seq = [&]<class T>(int i) { return w.template Sequential<T>(i); };
  if (Addr(dst) % 8 != 0) {
    EachNarrow(0, N, dst, seq);
    return;
  }
  if (const uintptr_t m = Addr(dst) % 32; m != 0) {
    int e = static_cast<int>((32 - m) / 4);
    if (e > N) e = N;
    EachNarrow(0, e, dst, seq);
    dst += e, w.x += e, N -= e;
    if (N == 0) return;
  }
#define QP(j) w.template P<T>(i, k0 + (j))
#define QF(j, s) w.template F<T>(i, k0 + (j), s)
#define QS Tr<T>::template Load<double>(scratch + i)
  int k0 = 0;
  switch (L) {
    case 1: EachNarrow(0, N, dst, [&]<class T>(int i) { return QP(0); }); return;
    case 2: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QP(1)); }); return;
    case 3: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(2, QF(0, QP(1))); }); return;
    case 4: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QP(1)) + QF(2, QP(3)); }); return;
    default: break;
  }
  Each(0, N, scratch, [&]<class T>(int i) { return QF(0, QP(1)) + QF(2, QP(3)); });
  for (k0 = 4; L - k0 > 4; k0 += 4)
    Each(0, N, scratch, [&]<class T>(int i) { return QF(0, QF(2, QS)) + QF(1, QP(3)); });
  switch (L - k0) {
    case 1: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QS); }); break;
    case 2: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QF(1, QS)); }); break;
    case 3: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QF(1, QF(2, QS))); }); break;
    default: EachNarrow(0, N, dst, [&]<class T>(int i) { return QF(0, QF(2, QS)) + QF(1, QP(3)); }); break;
  }
#undef QP
#undef QF
#undef QS
}
#endif

// ---- Complex taps ------------------------------------------------------------------------------------------

// Real and imaginary parts of each complex pair exchanged.
inline VD2 Swap(VD2 v) { return __builtin_shufflevector(v, v, 1, 0); }
#if QUILLON_SIMD_AVX
inline VD4 Swap(VD4 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
#endif

#if QUILLON_LEVEL == QUILLON_M7
// m7: entries (re, im, im, re); a term is (a, a) (re, im) and (b, b) (im, re) joined by an add-subtract. Passes of
// eight terms (destination on a 16-byte boundary) or four; in a pass each output of a pair starts with its first
// term and adds the others one at a time; a later pass joins the stored value after the first two terms of output
// i and the first term of output i+1 (after both terms of a two-term pass); an odd last output starts from zero or
// the stored value and adds every term.
template <class X>
void ComplexM7(const double* taps, const X* x, Complex64f* y, int N, int L) {
  double* out = reinterpret_cast<double*>(y);
  auto term = [&](int i, int k) {
    const double* e = taps + 4 * (L - 1 - k);
    const VD2 s = Ld2(x + i + k);
    const VD2 a = __builtin_shufflevector(s, s, 0, 0), b = __builtin_shufflevector(s, s, 1, 1);
    return reinterpret_cast<VD2>(
        _mm_addsub_pd(reinterpret_cast<__m128d>(a * simd::LoadV<VD2>(e)), reinterpret_cast<__m128d>(b * simd::LoadV<VD2>(e + 2))));
  };
  const int full = Addr(y) % 16 == 0 ? 8 : 4;
  for (int k0 = 0; k0 < L; k0 += full) {
    const int w = L - k0 < full ? L - k0 : full;
    const bool first = k0 == 0;
    int i = 0;
    for (; i + 2 <= N; i += 2) {
      VD2 s0, s1;
      if (first) {
        s0 = term(i, k0), s1 = term(i + 1, k0);
        for (int j = 1; j < w; ++j) s0 = s0 + term(i, k0 + j), s1 = s1 + term(i + 1, k0 + j);
      } else {
        const VD2 d0 = simd::LoadV<VD2>(out + 2 * i), d1 = simd::LoadV<VD2>(out + 2 * i + 2);
        if (w == 1) {
          s0 = term(i, k0) + d0, s1 = term(i + 1, k0) + d1;
        } else {
          s0 = (term(i, k0) + term(i, k0 + 1)) + d0;
          s1 = w == 2 ? (term(i + 1, k0) + term(i + 1, k0 + 1)) + d1 : (term(i + 1, k0) + d1) + term(i + 1, k0 + 1);
          for (int j = 2; j < w; ++j) s0 = s0 + term(i, k0 + j), s1 = s1 + term(i + 1, k0 + j);
        }
      }
      simd::StoreV(out + 2 * i, s0), simd::StoreV(out + 2 * i + 2, s1);
    }
    if (i < N) {
      VD2 s = first ? VD2{} : simd::LoadV<VD2>(out + 2 * i);
      for (int j = 0; j < w; ++j) s = s + term(i, k0 + j);
      simd::StoreV(out + 2 * i, s);
    }
  }
}
#endif

#if QUILLON_LEVEL >= QUILLON_U8 && QUILLON_LEVEL <= QUILLON_Y8
// u8/n8 and y8: entries (re, re, -im, im); h = (a, b) (re, re), g = (b, a) (-im, im), a term formed whole is h + g.
// One to three taps: blocks of four outputs take the sum of the whole terms, (t0 + t1) + t2 for three; the outputs
// after the last block take the same, except three taps: (h0 + h1) + ((h2 + g0) + (g1 + g2)). Four taps and more:
// pairs of outputs add whole terms to running sums from zero; an odd last output adds h and then g of each term.
template <class X>
void ComplexU8(const double* taps, const X* x, Complex64f* y, int N, int L) {
  double* out = reinterpret_cast<double*>(y);
  struct HG {
    VD2 h, g;
  };
  auto hg = [&](int i, int k) {
    const double* e = taps + 4 * (L - 1 - k);
    const VD2 s = Ld2(x + i + k);
    return HG{s * simd::LoadV<VD2>(e), Swap(s) * simd::LoadV<VD2>(e + 2)};
  };
  auto whole = [&](int i, int k) {
    const HG t = hg(i, k);
    return t.h + t.g;
  };
  auto put = [&](int i, VD2 v) { simd::StoreV(out + 2 * i, v); };
  int i = 0;
  if (L <= 3) {
    const int blocks = N / 4 * 4;
    for (; i < blocks; ++i) {
      VD2 s = whole(i, 0);
      if (L >= 2) s = s + whole(i, 1);
      if (L == 3) s = s + whole(i, 2);
      put(i, s);
    }
    for (; i < N; ++i) {
      if (L == 3) {
        const HG t0 = hg(i, 0), t1 = hg(i, 1), t2 = hg(i, 2);
        put(i, (t0.h + t1.h) + ((t2.h + t0.g) + (t1.g + t2.g)));
      } else {
        put(i, L == 2 ? whole(i, 0) + whole(i, 1) : whole(i, 0));
      }
    }
    return;
  }
  for (; i + 4 <= N; i += 4) {
    VD2 s0{}, s1{}, s2{}, s3{};
    for (int k = 0; k < L; ++k) {
      s0 = s0 + whole(i, k), s1 = s1 + whole(i + 1, k);
      s2 = s2 + whole(i + 2, k), s3 = s3 + whole(i + 3, k);
    }
    put(i, s0), put(i + 1, s1), put(i + 2, s2), put(i + 3, s3);
  }
  for (; i + 2 <= N; i += 2) {
    VD2 s0{}, s1{};
    for (int k = 0; k < L; ++k) s0 = s0 + whole(i, k), s1 = s1 + whole(i + 1, k);
    put(i, s0), put(i + 1, s1);
  }
  if (i < N) {
    VD2 s{};
    for (int k = 0; k < L; ++k) {
      const HG t = hg(i, k);
      s = (s + t.h) + t.g;
    }
    put(i, s);
  }
}
#endif

#if QUILLON_SIMD_AVX
// e9 and l9: entries (re, re, re, re, im, -im, im, -im). A vector X holds one or two samples; X times the real
// copies gives (a re, b re), X times the imaginary copies exchanged gives (-b im, a im).
//   Direct form (destination off the 16-byte grid) and head (up to its 64-byte boundary), term by term from zero:
//   e9 s = (s + X R) + swap(X I), l9 s = s + F(X, R, swap(X I)).
//   Passes of four terms and the remainder last; the first pass stores, later passes combine with the stored D.
//   e9: real-copy and imaginary-copy sums each from the first product in order of k, then R + swap(I); the pair and
//   single output of a four-term pass form each sum as (t0 + t1) + (t2 + t3); later passes add D.
//   l9: see CPass.
template <class CV>
inline CV Entry(const double* e);
template <>
inline VD2 Entry<VD2>(const double* e) {
  return simd::LoadV<VD2>(e);
}
template <>
inline VD4 Entry<VD4>(const double* e) {
  return simd::LoadV<VD4>(e);
}
template <class CV, class X>
inline CV LoadC(const X* p) {
  if constexpr (sizeof(CV) == 32) return Ld4(p);
  else return Ld2(p);
}

#if QUILLON_SIMD_AVX2
template <class CV>
inline CV FmaC(CV a, CV b, CV c) {
  return simd::Fma(a, b, c);
}
#endif

// The value of one output (CV = VD2) or a pair (CV = VD4) over the terms k0 .. k0+w-1 of a pass.
template <class CV, class X>
inline CV CPass(const double* taps, const X* x, int L, int k0, int w, bool first, bool block, CV D) {
  CV X_[4], R[4], I[4];
  for (int j = 0; j < w; ++j) {
    const double* e = taps + 8 * (L - 1 - k0 - j);
    X_[j] = LoadC<CV>(x + k0 + j);
    R[j] = Entry<CV>(e);
    I[j] = Entry<CV>(e + 4);
  }
  if constexpr (!kFused) {
    CV rs, is;
    if (w == 4 && !block) {
      rs = (X_[0] * R[0] + X_[1] * R[1]) + (X_[2] * R[2] + X_[3] * R[3]);
      is = (X_[0] * I[0] + X_[1] * I[1]) + (X_[2] * I[2] + X_[3] * I[3]);
    } else {
      rs = X_[0] * R[0], is = X_[0] * I[0];
      for (int j = 1; j < w; ++j) rs = rs + X_[j] * R[j], is = is + X_[j] * I[j];
    }
    const CV v = rs + Swap(is);
    return first ? v : D + v;
  } else {
#if QUILLON_SIMD_AVX2
    if (w < 4) {
      CV is = w >= 2 ? X_[1] * I[1] : X_[0] * I[0];
      if (w >= 2) is = FmaC(X_[0], I[0], is);
      if (w >= 3) is = FmaC(X_[2], I[2], is);
      CV s = Swap(is);
      for (int j = w - 1; j >= 0; --j) s = FmaC(X_[j], R[j], s);
      return first ? s : s + D;
    }
    if (block) {
      CV is = X_[1] * I[1];
      is = FmaC(X_[0], I[0], is);
      is = FmaC(X_[2], I[2], is);
      is = FmaC(X_[3], I[3], is);
      const CV s = Swap(is);
      if (first) {
        CV c = X_[1] * R[1];
        c = FmaC(X_[0], R[0], c);
        c = FmaC(X_[2], R[2], c);
        c = FmaC(X_[3], R[3], c);
        return s + c;
      }
      const CV a = FmaC(X_[0], R[0], FmaC(X_[2], R[2], s));
      const CV b = FmaC(X_[1], R[1], FmaC(X_[3], R[3], D));
      return a + b;
    }
    const CV is = FmaC(X_[0], I[0], X_[1] * I[1]) + FmaC(X_[2], I[2], X_[3] * I[3]);
    const CV a = FmaC(X_[0], R[0], FmaC(X_[2], R[2], Swap(is)));
    const CV b = FmaC(X_[1], R[1], first ? X_[3] * R[3] : FmaC(X_[3], R[3], D));
    return a + b;
#else
    return D;
#endif
  }
}

// All L terms of one output (VD2) or pair (VD4), term by term from zero (direct form and head).
template <class CV, class X>
inline CV CTermwise(const double* taps, const X* x, int L) {
  CV s{};
  for (int k = 0; k < L; ++k) {
    const double* e = taps + 8 * (L - 1 - k);
    const CV X_ = LoadC<CV>(x + k);
    const CV R = Entry<CV>(e), I = Entry<CV>(e + 4);
#if QUILLON_SIMD_AVX2
    s = s + FmaC(X_, R, Swap(X_ * I));
#else
    s = (s + X_ * R) + Swap(X_ * I);
#endif
  }
  return s;
}

template <class X>
void ComplexWide(const double* taps, const X* x, Complex64f* y, int N, int L) {
  double* out = reinterpret_cast<double*>(y);
  auto termwise = [&](int i0, int i1) {
    int i = i0;
    for (; i + 2 <= i1; i += 2) simd::StoreV(out + 2 * i, CTermwise<VD4>(taps, x + i, L));
    if (i < i1) simd::StoreV(out + 2 * i, CTermwise<VD2>(taps, x + i, L));
  };
  if (Addr(y) % 16 != 0) {
    termwise(0, N);
    return;
  }
  int q = static_cast<int>(((64 - Addr(y) % 64) % 64) / 16);
  if (q > N) q = N;
  termwise(0, q);
  x += q, out += 2 * q, N -= q;
  if (N == 0) return;
  const int blocks = N / 4 * 4;
  for (int k0 = 0; k0 < L; k0 += 4) {
    const int w = L - k0 < 4 ? L - k0 : 4;
    const bool first = k0 == 0;
    int i = 0;
    for (; i < blocks; i += 4) {
      const VD4 d0 = first ? VD4{} : simd::LoadV<VD4>(out + 2 * i);
      const VD4 d1 = first ? VD4{} : simd::LoadV<VD4>(out + 2 * i + 4);
      const VD4 a = CPass<VD4>(taps, x + i, L, k0, w, first, true, d0);
      const VD4 b = CPass<VD4>(taps, x + i + 2, L, k0, w, first, true, d1);
      simd::StoreV(out + 2 * i, a), simd::StoreV(out + 2 * i + 4, b);
    }
    const bool block = w < 4;  // passes of one to three terms form the pair and single as their blocks
    if (i + 2 <= N) {
      const VD4 d = first ? VD4{} : simd::LoadV<VD4>(out + 2 * i);
      simd::StoreV(out + 2 * i, CPass<VD4>(taps, x + i, L, k0, w, first, block, d));
      i += 2;
    }
    if (i < N) {
      const VD2 d = first ? VD2{} : simd::LoadV<VD2>(out + 2 * i);
      simd::StoreV(out + 2 * i, CPass<VD2>(taps, x + i, L, k0, w, first, block, d));
    }
  }
}
#endif

// ---- mx: plain sums over the reversed taps in order of k, each complex product formed whole --------------------------------------------------

#if QUILLON_LEVEL == QUILLON_MX
template <class X>
void RealMx(const double* taps, const X* x, double* dst, int N, int L) {
  SequentialRun(Window<X>{taps, x, L}, dst, 0, N);
}
inline Complex64f LdC(const Complex64f* p) { return simd::LoadOne(p); }
inline Complex64f LdC(const Complex32f* p) {
  const Complex32f v = simd::LoadOne(p);
  return {v.re, v.im};
}
template <class X>
void ComplexMx(const double* taps, const X* x, Complex64f* dst, int N, int L) {
  for (int i = 0; i < N; ++i) {
    double re = 0, im = 0;
    for (int k = 0; k < L; ++k) {
      const double c = taps[2 * k], d = taps[2 * k + 1];
      const Complex64f v = LdC(x + i + k);
      re = re + (c * v.re - d * v.im);
      im = im + (c * v.im + d * v.re);
    }
    simd::StoreOne(dst + i, Complex64f{re, im});
  }
}
#endif

}  // namespace

void ownsFIRKernelTaps_64f(const double* h, int L, double* table) {
  for (int j = 0; j < L; ++j)
    for (int r = 0; r < kRealRepeat; ++r) table[kRealRepeat * j + r] = kLevel == kMX ? h[L - 1 - j] : h[j];
}

// The negated imaginary copies are 0 - im: +0 for a zero imaginary part of either sign.
void ownsFIRKernelTaps_64fc(const Complex64f* h, int L, double* table) {
  for (int j = 0; j < L; ++j) {
    const Complex64f t = kLevel == kMX ? h[L - 1 - j] : h[j];
    const double neg = 0.0 - t.im;
    double* e = table + kComplexWords * j;
    if constexpr (kLevel == kMX) {
      e[0] = t.re, e[1] = t.im;
    } else if constexpr (kLevel == kM7) {
      e[0] = t.re, e[1] = t.im, e[2] = t.im, e[3] = t.re;
    } else if constexpr (!kWideLevel) {
      e[0] = t.re, e[1] = t.re, e[2] = neg, e[3] = t.im;
    } else {
      e[0] = e[1] = e[2] = e[3] = t.re;
      e[4] = e[6] = t.im;
      e[5] = e[7] = neg;
    }
  }
}

void ownsFIRDirect_64f(const double* taps, const double* x, double* dst, int N, int L, int mode) {
#if QUILLON_LEVEL >= QUILLON_Y8
  if (mode != 0) return ownsFIRDirectUnrolled_64f(taps, x, dst, N, L, mode);
#else
  (void)mode;  // no unrolled mode below y8
#endif
  if (N < 1) return;
#if QUILLON_LEVEL == QUILLON_MX
  RealMx(taps, x, dst, N, L);
#elif QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL == QUILLON_Y8
  RealHistoryM7(taps, x, dst, N, L);
#elif QUILLON_LEVEL <= QUILLON_N8
  RealHistoryU8(taps, x, dst, N, L);
#else
  RealWide(taps, x, dst, N, L, true);
#endif
}

void ownsFIRDirect_64f32f(const double* taps, const float* x, double* dst, int N, int L) {
  if (N < 1) return;
#if QUILLON_LEVEL == QUILLON_MX
  RealMx(taps, x, dst, N, L);
#elif QUILLON_LEVEL <= QUILLON_Y8
  RealTwoLane(Window<float>{taps, x, L}, dst, N, true, false);
#else
  RealWide(taps, x, dst, N, L, false);
#endif
}

void ownsFIRDirectNarrow_64f32f(const double* taps, const float* x, float* dst, double* scratch, int N, int L) {
  if (N < 1) return;
#if QUILLON_SIMD_AVX2
  RealNarrowL9(taps, x, dst, scratch, N, L);
#else
  ownsFIRDirect_64f32f(taps, x, scratch, N, L);
  tulsConvert_64f32f(scratch, dst, N);
#endif
}

template <class X>
static inline void ComplexKernel(const double* taps, const X* x, Complex64f* dst, int N, int L) {
  if (N < 1) return;
#if QUILLON_LEVEL == QUILLON_MX
  ComplexMx(taps, x, dst, N, L);
#elif QUILLON_LEVEL == QUILLON_M7
  ComplexM7(taps, x, dst, N, L);
#elif QUILLON_LEVEL <= QUILLON_Y8
  ComplexU8(taps, x, dst, N, L);
#else
  ComplexWide(taps, x, dst, N, L);
#endif
}

void ownsFIRDirect_64fc(const double* taps, const Complex64f* x, Complex64f* dst, int N, int L) {
  ComplexKernel(taps, x, dst, N, L);
}
void ownsFIRDirect_64fc32fc(const double* taps, const Complex32f* x, Complex64f* dst, int N, int L) {
  ComplexKernel(taps, x, dst, N, L);
}

}  // namespace quillon::QUILLON_LEVEL_NS
