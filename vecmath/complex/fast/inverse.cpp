// The fast loops of the complex arc sine, arc cosine, arc tangent, inverse hyperbolic sine and inverse hyperbolic
// cosine (32fc): four elements at a time in double precision (vecmath/complex/fast/dinverse.h), each lane used only
// when the frame can tell that its narrowing is the element step's (vecmath/complex/fast/frame.h); every other lane
// runs the element step. L9 objects only.
#include "vecmath/code.h"

#if QUILLON_CODE == QUILLON_CODE_L9

#include "vecmath/complex/fast/dinverse.h"
#include "vecmath/complex/fast/frame.h"

namespace quillon::QUILLON_CODE_NS::cfast {
namespace {

namespace fd = vecmath::fast;

// Lanes whose parts are both finite and nonzero (subnormal floats widen to normal doubles and are taken): the
// domain of dinverse.h. Zeros, infinities and NaNs go to the element step, which holds their special rules.
inline __m256d Regular(__m256d re, __m256d im) {
  const __m256d inf = _mm256_set1_pd(__builtin_inf()), zero = _mm256_setzero_pd();
  const __m256d ar = fd::AbsD(re), ai = fd::AbsD(im);
  return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(ar, inf, _CMP_LT_OQ), _mm256_cmp_pd(ar, zero, _CMP_GT_OQ)),
                       _mm256_and_pd(_mm256_cmp_pd(ai, inf, _CMP_LT_OQ), _mm256_cmp_pd(ai, zero, _CMP_GT_OQ)));
}

// The acceptance distance, in double ulps of each part. The fast parts are within 2^-48 (relative, dinverse.h:
// kAcosFamilyRelBound and kAtanRelBound) of the true values and the element step's double result within kOldBound
// = 2^-50; together 5 * 2^-50 relative, at most 40 double ulps of the part's binade. The loops ask for 2^13 ulps
// (more than 2^-40 of the part): a margin of 200 over the proof, at a cost of about one lane in 2^14 sent to the
// element step.
inline constexpr int64_t kInverseUlps = int64_t{1} << 13;
static_assert(static_cast<double>(kInverseUlps) * 0x1p-53 >= fd::kAcosFamilyRelBound + kOldBound);
static_assert(static_cast<double>(kInverseUlps) * 0x1p-53 >= fd::kAtanRelBound + kOldBound);

// The bounds of dinverse.h are relative all the way down: no intermediate leaves the normal double range for float
// operands (see there), so results that narrow to subnormal floats or zero are taken too.
template <fd::Parts (*G)(__m256d, __m256d)>
struct Evaluator {
  static constexpr int64_t kUlps = kInverseUlps;
  static constexpr bool kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    // Lanes outside the domain are evaluated at 1 + i instead (their results are not used): no NaN or infinity
    // reaches a table index or a conversion.
    const __m256d ok = Regular(re, im), one = _mm256_set1_pd(1.0);
    const fd::Parts p = G(_mm256_blendv_pd(one, re, ok), _mm256_blendv_pd(one, im, ok));
    outRe = p.re;
    outIm = p.im;
    return ok;
  }
};

}  // namespace

int AsinLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Evaluator<fd::Asin>>(src, dst, len, vecmath::ownsCAsin_64fc, false, tag);
  simd::EndWide();
  return s;
}
int AcosLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Evaluator<fd::Acos>>(src, dst, len, vecmath::ownsCAcos_64fc, false, tag);
  simd::EndWide();
  return s;
}
int AtanLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Evaluator<fd::Atan>>(src, dst, len, vecmath::ownsCAtan_64fc, false, tag);
  simd::EndWide();
  return s;
}
int AsinhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Evaluator<fd::Asinh>>(src, dst, len, vecmath::ownsCAsinh_64fc, false, tag);
  simd::EndWide();
  return s;
}
int AcoshLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Evaluator<fd::Acosh>>(src, dst, len, vecmath::ownsCAcosh_64fc, false, tag);
  simd::EndWide();
  return s;
}

// The double-precision evaluation alone, four elements (0 Asin, 1 Acos, 2 Atan, 3 Asinh, 4 Acosh): for the tests
// of the error bounds.
void InverseEvalForTesting(int which, const double* x, const double* y, double* re, double* im) {
  const __m256d a = _mm256_loadu_pd(x), b = _mm256_loadu_pd(y);
  fd::Parts p;
  switch (which) {
    case 0:
      p = fd::Asin(a, b);
      break;
    case 1:
      p = fd::Acos(a, b);
      break;
    case 2:
      p = fd::Atan(a, b);
      break;
    case 3:
      p = fd::Asinh(a, b);
      break;
    default:
      p = fd::Acosh(a, b);
  }
  _mm256_storeu_pd(re, p.re);
  _mm256_storeu_pd(im, p.im);
  simd::EndWide();
}

// The frame's decision on four (re, im) pairs of double results under these loops' acceptance distance: the usable
// lanes (bit mask), those of them that raise underflow, and the lanes left for a raised precision flag.
int InverseDecideForTesting(const double* re, const double* im, int* tiny, int* maybeExact) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const int use = UsableLanesTiny(all, _mm256_loadu_pd(re), _mm256_loadu_pd(im), kInverseUlps, *tiny, *maybeExact);
  simd::EndWide();
  return use;
}

}  // namespace quillon::QUILLON_CODE_NS::cfast

#endif
