// Division of float and complex vectors by a constant: a multiplication by the constant's reciprocal through the
// multiply-by-constant entry of the same level, so each element is rounded twice (5 / 3 gives 0x3fd55556, one unit
// above the correctly rounded quotient).
//
// A zero constant is the error -10; for complex constants only (+-0, +-0) is zero. Where the reciprocal would not
// be a finite normal single-precision number (an infinite, huge or denormal real constant; a complex constant so
// tiny or huge that its reciprocal leaves the range) the elements are divided directly instead (real) or multiplied
// by the double-precision reciprocal (complex), so that every finite quotient comes out right. The complex
// reciprocal is always formed in double precision.
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/mulc.h"
#include "vector/div/div_simd.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

inline bool FiniteNormal(float x) {
  const float a = __builtin_fabsf(x);
  return a >= 0x1p-126f && a < __builtin_inff();
}
inline bool Representable(double x) {
  // Rounded to single precision, x keeps its value's magnitude: zero, or a finite normal number.
  const double a = __builtin_fabs(x);
  return a == 0.0 || (a >= 0x1p-126 && a < 0x1.fffffefffffffp127);
}

}  // namespace

StatusCode tulsDivC_32f(const float* pSrc, float val, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 0.0f) return tulStsDivByZeroErr;
  const float s = 1.0f / val;
  if (FiniteNormal(s) || s != s) return tulsMulC_32f(pSrc, s, pDst, len);
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const float* src[1] = {pSrc};
    return dv::Bounce<float, 1>(src, pDst, len, [=](auto in, float* out, int n) { return tulsDivC_32f(in[0], val, out, n); });
  }

  const VF c = simd::Splat<VF>(val);
  dv::Map<VF>(pSrc, pDst, len, [c](VF x) { return x / c; }, [val](float x) { return x / val; });
  return tulStsNoErr;
}

StatusCode tulsDivC_32f_I(float val, float* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDivC_32f(pSrcDst, val, pSrcDst, len);
}

StatusCode tulsDivC_32fc(const Complex32f* pSrc, Complex32f val, Complex32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val.re == 0.0f && val.im == 0.0f) return tulStsDivByZeroErr;
  const double a = val.re, b = val.im;
  double rr, ri;
  if ((__builtin_isinf(a) || __builtin_isinf(b)) && a == a && b == b) {
    rr = 0.0;  // a finite element over an infinite constant is zero
    ri = 0.0;
  } else {
    const double s = 1.0 / (simd::Rounded(a * a) + simd::Rounded(b * b));
    rr = a * s;
    ri = 0.0 - s * b;
  }
  if ((Representable(rr) && Representable(ri)) || rr != rr || ri != ri)
    return tulsMulC_32fc(pSrc, Complex32f{static_cast<float>(rr), static_cast<float>(ri)}, pDst, len);
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const Complex32f* src[1] = {pSrc};
    return dv::Bounce<Complex32f, 1>(src, pDst, len, [=](auto in, Complex32f* out, int n) { return tulsDivC_32fc(in[0], val, out, n); });
  }

  for (int i = 0; i < len; ++i) {
    // Each product rounded on its own (the vectoriser would otherwise fuse pairs of them at l9).
    using simd::Rounded;
    const double x = pSrc[i].re, y = pSrc[i].im;
    pDst[i] = Complex32f{static_cast<float>(Rounded(x * rr) - Rounded(y * ri)),
                         static_cast<float>(Rounded(x * ri) + Rounded(y * rr))};
  }
  return tulStsNoErr;
}

StatusCode tulsDivC_32fc_I(Complex32f val, Complex32f* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDivC_32fc(pSrcDst, val, pSrcDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
