// Direct-form kernels of the FIR filters with double-precision taps: for i < N, dst[i] = sum over k < L of
// t[L-1-k] * x[i+k] (complex products for complex taps), formed in double precision from double or single
// samples (widened exactly as read), reading x[0 .. N+L-2] only, at any alignment. The taps come from the level's
// kernel table (each tap repeated to the level's vector width; reversed taps at mx). Only l9 fuses multiply and
// add. Four vectors of outputs share one pass over the taps.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/fir/fir.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/fir/fir_entries.inc"

namespace {

inline constexpr bool kFused = kLevel == 6;
inline constexpr int kRealRepeat = kLevel == 0 ? 1 : fir::IsWide(kLevel) ? 4 : 2;
inline constexpr int kComplexWords = kLevel == 0 ? 2 : fir::IsWide(kLevel) ? 8 : 4;

inline double MulAdd(double a, double b, double acc) { return fir::MulAdd<kFused>(a, b, acc); }

// Tap j in natural order from the level's table.
inline double RealTap(const double* t, int L, int j) {
  if constexpr (kLevel == 0) return t[L - 1 - j];
  else return t[kRealRepeat * j];
}
inline Complex64f ComplexTap(const double* t, int L, int j) {
  if constexpr (kLevel == 0) return {t[2 * (L - 1 - j)], t[2 * (L - 1 - j) + 1]};
  else if constexpr (kLevel == 1) return {t[4 * j], t[4 * j + 1]};
  else if constexpr (!fir::IsWide(kLevel)) return {t[4 * j], t[4 * j + 3]};
  else return {t[8 * j], t[8 * j + 4]};
}

inline double Wide(double v) { return v; }
inline double Wide(float v) { return static_cast<double>(v); }
inline Complex64f Wide(Complex64f v) { return v; }
inline Complex64f Wide(Complex32f v) { return {v.re, v.im}; }

// Whole vectors of outputs: lane q of a vector holds output i + q (real) or the part of output i + q / 2 (complex),
// with the same operations in the same order as the one-output loops below, so the results do not depend on where
// an output falls.
using VD = simd::Vec<double>;
inline constexpr int kW = simd::kLanes<VD>;

inline VD VMulAdd(VD a, VD b, VD acc) {
#if QUILLON_SIMD_AVX2
  static_assert(kFused);
  return simd::Fma(a, b, acc);
#else
  static_assert(!kFused);
  return acc + a * b;
#endif
}

// acc - a b, rounded once at l9 (the same value as acc + (-a) b).
inline VD VMulSub(VD a, VD b, VD acc) {
#if QUILLON_SIMD_AVX2
  return reinterpret_cast<VD>(_mm256_fnmadd_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b),
                                               reinterpret_cast<__m256d>(acc)));
#else
  return acc - a * b;
#endif
}

// kW consecutive doubles from x (double or float samples, widened exactly).
inline VD LoadWide(const double* x) { return simd::LoadV<VD>(x); }
inline VD LoadWide(const float* x) {
#if QUILLON_SIMD_AVX
  return reinterpret_cast<VD>(_mm256_cvtps_pd(_mm_loadu_ps(x)));
#else
  return reinterpret_cast<VD>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)))));
#endif
}
// kW / 2 consecutive complex samples as interleaved doubles.
inline VD LoadWide(const Complex64f* x) { return simd::LoadV<VD>(x); }
inline VD LoadWide(const Complex32f* x) { return LoadWide(reinterpret_cast<const float*>(x)); }

// Tap j in natural order on every lane (the table repeats each tap at least to the vector width above mx).
inline VD RealTapV(const double* t, int L, int j) {
  if constexpr (kLevel == 0) return simd::Splat<VD>(t[L - 1 - j]);
  else {
    static_assert(kLevel == 0 || kRealRepeat >= kW);
    return simd::LoadV<VD>(t + kRealRepeat * j);
  }
}

// The parts of each complex lane pair exchanged.
inline VD SwapParts(VD v) {
#if QUILLON_SIMD_AVX
  return __builtin_shufflevector(v, v, 1, 0, 3, 2);
#else
  return __builtin_shufflevector(v, v, 1, 0);
#endif
}

template <class X>
void Real(const double* taps, const X* x, double* dst, int N, int L) {
  constexpr int kVectors = 8, kBlock = kVectors * kW;
  int i = 0;
  for (; i + kBlock <= N; i += kBlock) {
    VD acc[kVectors] = {};
    for (int k = 0; k < L; ++k) {
      const VD t = RealTapV(taps, L, L - 1 - k);
      for (int q = 0; q < kVectors; ++q) acc[q] = VMulAdd(t, LoadWide(x + i + q * kW + k), acc[q]);
    }
    for (int q = 0; q < kVectors; ++q) simd::StoreV(dst + i + q * kW, acc[q]);
  }
  for (; i + kW <= N; i += kW) {
    VD acc = {};
    for (int k = 0; k < L; ++k) acc = VMulAdd(RealTapV(taps, L, L - 1 - k), LoadWide(x + i + k), acc);
    simd::StoreV(dst + i, acc);
  }
  for (; i < N; ++i) {
    double acc = 0;
    for (int k = 0; k < L; ++k) acc = MulAdd(RealTap(taps, L, L - 1 - k), Wide(simd::LoadOne(x + i + k)), acc);
    simd::StoreOne(dst + i, acc);
  }
}

// Per output: re += t.re v.re, re += -t.im v.im, im += t.re v.im, im += t.im v.re. On interleaved lanes the first
// two products of each part are one vector product by (t.re, t.re), the other two one by (-t.im, t.im) of the
// exchanged sample.
template <class X>
void Complex(const double* taps, const X* x, Complex64f* dst, int N, int L) {
  constexpr int kPer = kW / 2;  // outputs per vector
  constexpr int kBlock = 4 * kPer;
  auto step = [](const Complex64f& t, const Complex64f& v, double& re, double& im) {
    fir::ComplexMulAdd<kFused>(t, v, re, im);
  };
  auto cross = [](const Complex64f& t) {
    VD c;
    for (int j = 0; j < kW; j += 2) c[j] = -t.im, c[j + 1] = t.im;
    return c;
  };
  int i = 0;
  for (; i + kBlock <= N; i += kBlock) {
    VD acc[4] = {};
    for (int k = 0; k < L; ++k) {
      const int j = L - 1 - k;
      if constexpr (fir::IsWide(kLevel)) {
        // the table row: t.re four times, then (t.im, -t.im) twice; acc - (t.im, -t.im) v' is acc + (-t.im, t.im) v'
        const VD tr = simd::LoadV<VD>(taps + 8 * j), tn = simd::LoadV<VD>(taps + 8 * j + 4);
        for (int q = 0; q < 4; ++q) {
          const VD v = LoadWide(x + i + q * kPer + k);
          acc[q] = VMulSub(tn, SwapParts(v), VMulAdd(tr, v, acc[q]));
        }
      } else {
        VD tr, ti;
        if constexpr (kLevel >= 2) {  // the table row: t.re, t.re, -t.im, t.im
          tr = simd::LoadV<VD>(taps + 4 * j), ti = simd::LoadV<VD>(taps + 4 * j + 2);
        } else {
          const Complex64f t = ComplexTap(taps, L, j);
          tr = simd::Splat<VD>(t.re), ti = cross(t);
        }
        for (int q = 0; q < 4; ++q) {
          const VD v = LoadWide(x + i + q * kPer + k);
          acc[q] = VMulAdd(ti, SwapParts(v), VMulAdd(tr, v, acc[q]));
        }
      }
    }
    for (int q = 0; q < 4; ++q) simd::StoreV(reinterpret_cast<double*>(dst + i + q * kPer), acc[q]);
  }
  for (; i < N; ++i) {
    double re = 0, im = 0;
    for (int k = 0; k < L; ++k) step(ComplexTap(taps, L, L - 1 - k), Wide(simd::LoadOne(x + i + k)), re, im);
    simd::StoreOne(dst + i, Complex64f{re, im});
  }
}

}  // namespace

void ownsFIRKernelTaps_64f(const double* h, int L, double* table) {
  for (int j = 0; j < L; ++j)
    for (int r = 0; r < kRealRepeat; ++r) table[kRealRepeat * j + r] = kLevel == 0 ? h[L - 1 - j] : h[j];
}

void ownsFIRKernelTaps_64fc(const Complex64f* h, int L, double* table) {
  for (int j = 0; j < L; ++j) {
    const Complex64f t = kLevel == 0 ? h[L - 1 - j] : h[j];
    double* e = table + kComplexWords * j;
    if constexpr (kLevel == 0) {
      e[0] = t.re, e[1] = t.im;
    } else if constexpr (kLevel == 1) {
      e[0] = t.re, e[1] = t.im, e[2] = t.im, e[3] = t.re;
    } else if constexpr (!fir::IsWide(kLevel)) {
      e[0] = t.re, e[1] = t.re, e[2] = -t.im, e[3] = t.im;
    } else {
      e[0] = e[1] = e[2] = e[3] = t.re;
      e[4] = e[6] = t.im;
      e[5] = e[7] = -t.im;
    }
  }
}

void ownsFIRDirect_64f(const double* taps, const double* x, double* dst, int N, int L, int mode) {
#if QUILLON_LEVEL >= 4
  if (mode != 0) return ownsFIRDirectUnrolled_64f(taps, x, dst, N, L, mode);
#else
  (void)mode;  // no unrolled mode below y8
#endif
  Real(taps, x, dst, N, L);
}
void ownsFIRDirect_64f32f(const double* taps, const float* x, double* dst, int N, int L) {
  Real(taps, x, dst, N, L);
}
void ownsFIRDirectNarrow_64f32f(const double* taps, const float* x, float* dst, double* scratch, int N, int L) {
  Real(taps, x, scratch, N, L);
  tulsConvert_64f32f(scratch, dst, N);
}
void ownsFIRDirect_64fc(const double* taps, const Complex64f* x, Complex64f* dst, int N, int L) {
  Complex(taps, x, dst, N, L);
}
void ownsFIRDirect_64fc32fc(const double* taps, const Complex32f* x, Complex64f* dst, int N, int L) {
  Complex(taps, x, dst, N, L);
}

}  // namespace quillon::QUILLON_LEVEL_NS
