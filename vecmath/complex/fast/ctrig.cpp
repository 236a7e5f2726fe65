// The fast loops of the complex sine, cosine, tangent and their hyperbolic forms (L9 code: AVX2 + FMA).
//
// With x the hyperbolic argument and y the circular one (sinh, cosh, tanh: z = x + iy; sin, cos, tan: z = y + ix):
//   sinh z = sinh x cos y + i cosh x sin y        sin z = sin y cosh x + i cos y sinh x
//   cosh z = cosh x cos y + i sinh x sin y        cos z = cos y cosh x - i sin y sinh x
//   tanh z = (sinh x cosh x + i sin y cos y) / (sinh^2 x + cos^2 y)
//   tan z  = (sin y cos y + i sinh x cosh x) / (sinh^2 x + cos^2 y)
// the formulas of the element step's routines (sin, cos and tan by rotation through sinh, cosh and tanh), each a
// product or quotient of terms of one sign, so relative errors add.
//
// A lane is evaluated when both parts are nonzero and finite, 0 < |x| <= 100 and SinCos holds its bounds for y;
// zeros, infinities, NaNs, larger x (results beyond the float range) and y above 2^30 take the element step. The
// bounds, u = 2^-53, with sinh x 41 u, cosh x 31 u, sin y and cos y 10 u (dexp.h, dsincos.h):
//   sinh/cosh/sin/cos parts: one product of a hyperbolic and a circular term, <= 41 + 10 + 1 = 52 u. With the
//     element step's 8 u: 60 u, so K = 1024 ulps (a margin of 17).
//   tanh/tan: sinh x cosh x (73 u), sin y cos y (21 u), D = sinh^2 x + cos^2 y (<= 83 u + 1 u: squares of 41 u
//     and 10 u plus a sum of positive terms), each quotient one more rounding: <= 73 + 84 + 1 = 158 u. With the
//     element step's 8 u: 166 u, so K = 2048 ulps (a margin of 12).
#include "vecmath/code.h"

#if QUILLON_CODE == 5
#include "vecmath/complex/fast/dexp.h"
#include "vecmath/complex/fast/dsincos.h"
#include "vecmath/complex/fast/frame.h"
#endif

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == 5
namespace cfast {
namespace {

// sinh x, cosh x, sin y, cos y and the lanes where their bounds hold.
inline __m256d Terms(__m256d x, __m256d y, __m256d& sh, __m256d& ch, __m256d& s, __m256d& c) {
  const __m256d ax = _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
  const __m256d okX = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(100.0), _CMP_LE_OQ),
                                    _mm256_cmp_pd(ax, _mm256_setzero_pd(), _CMP_GT_OQ));
  // Lanes outside the domain enter the steps as 1 (their results are not used; this keeps them in range).
  const __m256d xs = _mm256_blendv_pd(_mm256_set1_pd(1.0), x, okX);
  SinhCosh(xs, sh, ch);
  const __m256d okY = SinCos(y, s, c);
  return _mm256_and_pd(okX, okY);
}

struct Sinh {
  static constexpr int64_t kUlps = 1024;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    __m256d sh, ch, s, c;
    const __m256d ok = Terms(re, im, sh, ch, s, c);
    outRe = _mm256_mul_pd(sh, c);
    outIm = _mm256_mul_pd(ch, s);
    return ok;
  }
};
struct Cosh {
  static constexpr int64_t kUlps = 1024;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    __m256d sh, ch, s, c;
    const __m256d ok = Terms(re, im, sh, ch, s, c);
    outRe = _mm256_mul_pd(ch, c);
    outIm = _mm256_mul_pd(sh, s);
    return ok;
  }
};
struct Sin {
  static constexpr int64_t kUlps = 1024;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    __m256d sh, ch, s, c;
    const __m256d ok = Terms(im, re, sh, ch, s, c);
    outRe = _mm256_mul_pd(s, ch);
    outIm = _mm256_mul_pd(c, sh);
    return ok;
  }
};
struct Cos {
  static constexpr int64_t kUlps = 1024;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    __m256d sh, ch, s, c;
    const __m256d ok = Terms(im, re, sh, ch, s, c);
    outRe = _mm256_mul_pd(c, ch);
    outIm = _mm256_xor_pd(_mm256_mul_pd(s, sh), _mm256_set1_pd(-0.0));
    return ok;
  }
};
// (sinh x cosh x, sin y cos y) / (sinh^2 x + cos^2 y)
inline __m256d TanhTerms(__m256d x, __m256d y, __m256d& hyper, __m256d& circ) {
  __m256d sh, ch, s, c;
  const __m256d ok = Terms(x, y, sh, ch, s, c);
  const __m256d d = _mm256_add_pd(_mm256_mul_pd(sh, sh), _mm256_mul_pd(c, c));
  hyper = _mm256_div_pd(_mm256_mul_pd(sh, ch), d);
  circ = _mm256_div_pd(_mm256_mul_pd(s, c), d);
  return ok;
}
struct Tanh {
  static constexpr int64_t kUlps = 2048;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    return TanhTerms(re, im, outRe, outIm);
  }
};
struct Tan {
  static constexpr int64_t kUlps = 2048;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    return TanhTerms(im, re, outIm, outRe);
  }
};

}  // namespace

int SinLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Sin>(src, dst, len, vecmath::ownsCSin_64fc, true, tag);
  simd::EndWide();
  return s;
}
int CosLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Cos>(src, dst, len, vecmath::ownsCCos_64fc, true, tag);
  simd::EndWide();
  return s;
}
int TanLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Tan>(src, dst, len, vecmath::ownsCTan_64fc, false, tag);
  simd::EndWide();
  return s;
}
int SinhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Sinh>(src, dst, len, vecmath::ownsCSinh_64fc, true, tag);
  simd::EndWide();
  return s;
}
int CoshLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Cosh>(src, dst, len, vecmath::ownsCCosh_64fc, true, tag);
  simd::EndWide();
  return s;
}
int TanhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Tanh>(src, dst, len, vecmath::ownsCTanh_64fc, false, tag);
  simd::EndWide();
  return s;
}

}  // namespace cfast
#endif
}  // namespace quillon::QUILLON_CODE_NS
