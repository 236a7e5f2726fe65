// Double-precision FFT entries of one level: sizes, spec construction and release, complex and real (Perm)
// transforms.
#include "frame/level.h"

#include <cstring>

#include "fft/fft.h"
#include "fft/fft_plan.h"
#include "fft/fft_perm.h"
#include "fft/fft_plan_64f.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using fft64::SineTable;
using fft64::SpecHeader;

constexpr fft64::Copy kCopy = kLevel == 0   ? fft64::kMX
                              : kLevel == 1 ? fft64::kM7
                              : kLevel <= 3 ? fft64::kU8
                              : kLevel == 4 ? fft64::kY8
                              : kLevel == 5 ? fft64::kE9
                                            : fft64::kL9;
constexpr const fft64::LevelConst& kConst = fft64::kLevels[kCopy];

// Moves the n = 2^m complex values of src into dst in bit-reversed index order (in place when src == dst).
void BitReverse(const double* src, double* dst, int m) {
  const int64_t n = int64_t{1} << m;
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (src == dst) {
      if (i < j) {
        std::swap(dst[2 * i], dst[2 * j]);
        std::swap(dst[2 * i + 1], dst[2 * j + 1]);
      }
    } else {
      dst[2 * j] = src[2 * i];
      dst[2 * j + 1] = src[2 * i + 1];
    }
    int64_t bit = n >> 1;
    while (bit > 0 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j ^= bit;
  }
}

// Unnormalised complex transform of 2^m points from src to dst (which may be the same array); the twiddles are
// sampled from the transform record's quarter-wave table t (base order at least m).
template <bool Inv>
void ComplexTransform(const double* src, double* dst, int m, SineTable t) {
  BitReverse(src, dst, m);
  const int64_t n = int64_t{1} << m;
  for (int s = 1; s <= m; ++s) {
    const int64_t half = int64_t{1} << (s - 1), len = half << 1;
    for (int64_t j = 0; j < half; ++j) {
      double wr, wi;
      fft64::Twiddle(t, s, j, &wr, &wi);
      if constexpr (Inv) wi = -wi;
      for (int64_t i = j; i < n; i += len) {
        double* a = dst + 2 * i;
        double* b = a + 2 * half;
        const double br = b[0] * wr - b[1] * wi, bi = b[0] * wi + b[1] * wr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

void Scale(double* x, int64_t count, double factor) {
  for (int64_t i = 0; i < count; ++i) x[i] *= factor;
}

// The work buffer of one call: none when the spec needs none; else the caller's from its first 64-byte
// boundary; else one allocated for the call (null on failure).
struct Work {
  uint8_t* owned = nullptr;
  bool ok = true;
  Work(const SpecHeader* spec, uint8_t* given) {
    if (spec->workBytes <= 0 || given) return;
    owned = fft::Malloc(spec->workBytes);
    ok = owned != nullptr;
  }
  ~Work() { fft::Release(owned); }
};

template <bool Inv>
StatusCode ComplexFront(const Complex64f* src, Complex64f* dst, const void* p, uint8_t* work) {
  if (!p) return tulStsNullPtrErr;
  const SpecHeader* spec = static_cast<const SpecHeader*>(p);
  if (spec->id != fft64::kSpecIdComplex) return tulStsContextMatchErr;
  if (!src || !dst) return tulStsNullPtrErr;
  const int order = spec->order;
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  const double* in = reinterpret_cast<const double*>(src);
  double* out = reinterpret_cast<double*>(dst);
  if (order > kConst.codeletMax) {
    Work w(spec, work);
    if (!w.ok) return tulStsMemAllocErr;
  }
  ComplexTransform<Inv>(in, out, order, fft64::SpecSine(spec));
  if (scaled) Scale(out, int64_t{2} << order, spec->normFactor);
  return tulStsNoErr;
}

// Forward real post-pass: Z (the transform of the M = N/2 complex values x[2n] + i x[2n+1]) into the Perm
// spectrum, in place.
void RealPostFwd(double* d, int order, SineTable t) {
  const int64_t M = int64_t{1} << (order - 1);
  const double z0r = d[0], z0i = d[1];
  d[0] = z0r + z0i;
  d[1] = z0r - z0i;
  for (int64_t k = 1; 2 * k <= M; ++k) {
    double* a = d + 2 * k;
    double* b = d + 2 * (M - k);
    const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);  // (A + conj B) / 2
    const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);  // (A - conj B) / 2i
    double wr, wi;
    fft64::Twiddle(t, order, k, &wr, &wi);
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    b[0] = er - tr;  // X[M-k] = conj(E - w O)
    b[1] = -(ei - ti);
    a[0] = er + tr;
    a[1] = ei + ti;
  }
}

// Inverse real pre-pass: the Perm spectrum src into 2 Z in dst (src may equal dst).
void RealPreInv(const double* s, double* d, int order, SineTable t) {
  const int64_t M = int64_t{1} << (order - 1);
  const double x0 = s[0], xm = s[1];
  for (int64_t k = 1; 2 * k <= M; ++k) {
    const double ar = s[2 * k], ai = s[2 * k + 1], br = s[2 * (M - k)], bi = s[2 * (M - k) + 1];
    double wr, wi;
    fft64::Twiddle(t, order, k, &wr, &wi);
    // Z[k] = (A + conj B) + i (A - conj B) conj(w); Z[M-k] = conj((A + conj B) - i (A - conj B) conj(w)).
    const double er = ar + br, ei = ai - bi;
    const double dr = ar - br, di = ai + bi;
    const double pr = dr * wr + di * wi, pi = di * wr - dr * wi;  // (A - conj B) conj(w)
    d[2 * k] = er - pi;
    d[2 * k + 1] = ei + pr;
    d[2 * (M - k)] = er + pi;
    d[2 * (M - k) + 1] = -(ei - pr);
  }
  d[0] = x0 + xm;
  d[1] = x0 - xm;
}

template <bool Inv>
StatusCode RealFront(const double* src, double* dst, const void* p, uint8_t* work) {
  if (!p) return tulStsNullPtrErr;
  const SpecHeader* spec = static_cast<const SpecHeader*>(p);
  if (spec->id != fft64::kSpecIdReal) return tulStsContextMatchErr;
  if (!src || !dst) return tulStsNullPtrErr;
  const int order = spec->order;
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  const double factor = scaled ? spec->normFactor : 1.0;
  if (order == 0) {
    dst[0] = scaled ? src[0] * factor : src[0];
    return tulStsNoErr;
  }
  if (order > kConst.realBareMax) {
    Work w(spec, work);
    if (!w.ok) return tulStsMemAllocErr;
  }
  const SineTable t = fft64::SpecSine(spec);
  if constexpr (Inv) {
    RealPreInv(src, dst, order, t);
    ComplexTransform<true>(dst, dst, order - 1, t);
  } else {
    ComplexTransform<false>(src, dst, order - 1, t);
    RealPostFwd(dst, order, t);
  }
  if (scaled) Scale(dst, int64_t{1} << order, factor);
  return tulStsNoErr;
}

}  // namespace

StatusCode ownsFFTGetSize_C_64fc(int order, int flag, int, int* s, int* i, int* w) {
  return fft64::GetSizeComplex(kCopy, order, flag, s, i, w);
}
StatusCode ownsFFTGetSize_R_64f(int order, int flag, int, int* s, int* i, int* w) {
  return fft64::GetSizeReal(kCopy, order, flag, s, i, w);
}
StatusCode ownsFFTInit_C_64fc(FFTSpecC_64fc** pp, int order, int flag, int hint, uint8_t* block, uint8_t* init) {
  return fft64::InitSpec(kCopy, false, reinterpret_cast<void**>(pp), order, flag, hint, block, init);
}
StatusCode ownsFFTInit_R_64f(FFTSpecR_64f** pp, int order, int flag, int hint, uint8_t* block, uint8_t* init) {
  return fft64::InitSpec(kCopy, true, reinterpret_cast<void**>(pp), order, flag, hint, block, init);
}
StatusCode ownsFFTInitAlloc_C_64fc(FFTSpecC_64fc** pp, int order, int flag, int hint) {
  return fft64::InitAllocSpec(kCopy, false, reinterpret_cast<void**>(pp), order, flag, hint);
}
StatusCode ownsFFTInitAlloc_R_64f(FFTSpecR_64f** pp, int order, int flag, int hint) {
  return fft64::InitAllocSpec(kCopy, true, reinterpret_cast<void**>(pp), order, flag, hint);
}
StatusCode ownsFFTFree_C_64fc(FFTSpecC_64fc* spec) { return fft64::FreeSpec(spec, fft64::kSpecIdComplex); }
StatusCode ownsFFTFree_R_64f(FFTSpecR_64f* spec) { return fft64::FreeSpec(spec, fft64::kSpecIdReal); }

StatusCode ownsFFTFwd_CToC_64fc(const Complex64f* src, Complex64f* dst, const FFTSpecC_64fc* spec, uint8_t* work) {
  return ComplexFront<false>(src, dst, spec, work);
}
StatusCode ownsFFTInv_CToC_64fc(const Complex64f* src, Complex64f* dst, const FFTSpecC_64fc* spec, uint8_t* work) {
  return ComplexFront<true>(src, dst, spec, work);
}
StatusCode ownsFFTFwd_RToPerm_64f(const double* src, double* dst, const FFTSpecR_64f* spec, uint8_t* work) {
  return RealFront<false>(src, dst, spec, work);
}
StatusCode ownsFFTInv_PermToR_64f(const double* src, double* dst, const FFTSpecR_64f* spec, uint8_t* work) {
  return RealFront<true>(src, dst, spec, work);
}

StatusCode ownsMulPerm_64f_I(const double* src, double* sd, int len) { return fft::MulPermInPlace(src, sd, len); }

}  // namespace quillon::QUILLON_LEVEL_NS
