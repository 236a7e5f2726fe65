// Direct-form kernels of the FIR filters with double-precision taps: for i < N, dst[i] = sum over k < L of
// t[L-1-k] * x[i+k] (complex products for complex taps), formed in double precision from double or single
// samples (widened exactly as read), reading x[0 .. N+L-2] only, at any alignment. The taps come from the level's
// kernel table (each tap repeated to the level's vector width; reversed taps at mx). Only l9 fuses multiply and
// add. Four outputs share one pass over the taps.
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

template <class X>
void Real(const double* taps, const X* x, double* dst, int N, int L) {
  int i = 0;
  for (; i + 4 <= N; i += 4) {
    double acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < L; ++k) {
      const double t = RealTap(taps, L, L - 1 - k);
      for (int q = 0; q < 4; ++q) acc[q] = MulAdd(t, Wide(simd::LoadOne(x + i + q + k)), acc[q]);
    }
    for (int q = 0; q < 4; ++q) simd::StoreOne(dst + i + q, acc[q]);
  }
  for (; i < N; ++i) {
    double acc = 0;
    for (int k = 0; k < L; ++k) acc = MulAdd(RealTap(taps, L, L - 1 - k), Wide(simd::LoadOne(x + i + k)), acc);
    simd::StoreOne(dst + i, acc);
  }
}

template <class X>
void Complex(const double* taps, const X* x, Complex64f* dst, int N, int L) {
  auto step = [](const Complex64f& t, const Complex64f& v, double& re, double& im) {
    fir::ComplexMulAdd<kFused>(t, v, re, im);
  };
  int i = 0;
  for (; i + 2 <= N; i += 2) {
    double re[2] = {0, 0}, im[2] = {0, 0};
    for (int k = 0; k < L; ++k) {
      const Complex64f t = ComplexTap(taps, L, L - 1 - k);
      for (int q = 0; q < 2; ++q) step(t, Wide(simd::LoadOne(x + i + q + k)), re[q], im[q]);
    }
    for (int q = 0; q < 2; ++q) simd::StoreOne(dst + i + q, Complex64f{re[q], im[q]});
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
