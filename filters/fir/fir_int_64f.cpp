// Direct-form kernels with double-precision taps over integer samples, and the scaled conversion of doubles to
// 16-bit integers. For n < N: y[n] = sum over j < L of h[j] * x[n + L - 1 - j] (complex products for complex
// taps), in double precision from samples widened exactly; the sums are stored unscaled. Kept at the SSE levels
// m7, u8 (also serving n8) and y8; no filter calls them.
//
// Tap tables (16-byte aligned), entry j for tap h[j]:
//   real:            h[j], h[j]                   (16 bytes)
//   complex, form A: re, im, im, re               (32 bytes; the m7 32sc kernel)
//   complex, form B: re, re, -im, im              (32 bytes; every other complex kernel)
// Each output sums its products from h[L-1] (the oldest sample) down to h[0]; the m7 32sc kernel sums its taps in
// groups of 8 from h[L-1] down (4 when the destination is not on a 16-byte boundary), each group in its own pass
// over all outputs, the first pass storing and every later one adding to the destination.
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/fir/fir.h"
#include "filters/fir/fir_int.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

#if QUILLON_LEVEL >= QUILLON_M7 && QUILLON_LEVEL <= QUILLON_Y8
namespace {

inline double Wide(int32_t v) { return static_cast<double>(v); }
inline double Wide(int16_t v) { return static_cast<double>(v); }

template <class X>
void Real(const double* t, const X* x, double* y, int64_t N, int L) {
  int64_t n = 0;
  for (; n + 2 <= N; n += 2) {
    double s0 = 0.0, s1 = 0.0;
    for (int j = L - 1; j >= 0; --j) {
      const double h = t[2 * j];
      s0 = s0 + h * Wide(simd::LoadOne(x + n + L - 1 - j));
      s1 = s1 + h * Wide(simd::LoadOne(x + n + L - j));
    }
    simd::StoreOne(y + n, s0);
    simd::StoreOne(y + n + 1, s1);
  }
  for (; n < N; ++n) {
    double s = 0.0;
    for (int j = L - 1; j >= 0; --j) s = s + t[2 * j] * Wide(simd::LoadOne(x + n + L - 1 - j));
    simd::StoreOne(y + n, s);
  }
}

// One complex product added to (re, im), the entry in form A or form B.
template <bool kFormA>
inline void Term(const double* e, double xr, double xi, double& re, double& im) {
  if constexpr (kFormA) {  // xr (re, im) - xi (im) + xi (re)
    re = re + xr * e[0];
    re = re - xi * e[2];
    im = im + xr * e[1];
    im = im + xi * e[3];
  } else {  // (xr, xi) (re, re) + (xi, xr) (-im, im)
    re = re + xr * e[0];
    re = re + xi * e[2];
    im = im + xi * e[1];
    im = im + xr * e[3];
  }
}

template <bool kFormA, class X>
void Complex(const double* t, const X* x, Complex64f* y, int64_t N, int jHi, int jLo, int L, bool add) {
  for (int64_t n = 0; n < N; ++n) {
    double re = 0.0, im = 0.0;
    for (int j = jHi; j >= jLo; --j) {
      const X v = simd::LoadOne(x + n + L - 1 - j);
      Term<kFormA>(t + 4 * j, Wide(v.re), Wide(v.im), re, im);
    }
    Complex64f o{re, im};
    if (add) {
      const Complex64f p = simd::LoadOne(y + n);
      o = {p.re + re, p.im + im};
    }
    simd::StoreOne(y + n, o);
  }
}

}  // namespace

void ownsFIRDirect_64f32s(const double* taps, const int32_t* src, double* dst, int64_t N, int L) {
  Real(taps, src, dst, N, L);
}
void ownsFIRDirect_64f16s(const double* taps, const int16_t* src, double* dst, int64_t N, int L) {
  Real(taps, src, dst, N, L);
}
void ownsFIRDirect_64fc16sc(const double* taps, const Complex16s* src, Complex64f* dst, int64_t N, int L) {
  Complex<false>(taps, src, dst, N, L - 1, 0, L, false);
}
void ownsFIRDirect_64fc32sc(const double* taps, const Complex32s* src, Complex64f* dst, int64_t N, int L) {
  if constexpr (kLevel == kM7) {
    // Blocked by taps: groups from h[L-1] down, one pass over all outputs each.
    const int group = reinterpret_cast<uintptr_t>(dst) % 16 == 0 ? 8 : 4;
    for (int hi = L - 1; hi >= 0; hi -= group) {
      const int lo = hi - group + 1 > 0 ? hi - group + 1 : 0;
      Complex<true>(taps, src, dst, N, hi, lo, L, hi != L - 1);
    }
  } else {
    Complex<false>(taps, src, dst, N, L - 1, 0, L, false);
  }
}

void ownsConvert_64f16s_Sfs(const double* src, int16_t* dst, int64_t len, int scaleFactor) {
  const double m = frame::ScaleMultiplier(scaleFactor);
  for (int64_t i = 0; i < len; ++i) simd::StoreOne(dst + i, fir::RoundSaturate<int16_t>(simd::LoadOne(src + i) * m));
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
