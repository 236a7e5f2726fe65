// The fast loops of the complex decimal logarithm and the powers (L9 code: AVX2 + FMA), on the frame of frame.h.
//
// Bounds are relative, in units of u = 2^-53; the element step's own error (before narrowing) is kOldBound = 8 u.
//
// Log10 z = (ln|z| log10(e), atan2(y, x) log10(e)), the element step's formulas:
//   real part: LogModulus (dlog.h, <= 8 u), times log10(e)/2 rounded to double (<= u) with one more rounding (u):
//     <= 10 u;
//   imaginary part: Atan2 (datan.h, <= 16 u), times log10(e) rounded (<= u) with one rounding (u): <= 18 u.
//   With the element step's 8 u: <= 26 u; K = 256 ulps (a margin of 9).
//   Lanes: both parts finite and not both zero (a zero z is the element step's own case). A zero part is fine: the
//   angle is then 0 (a zero result part, never used), +-pi or +-pi/2, as in the element step.
//   Tiny results: the bounds are relative and hold below the float range too (the angle of float values is at least
//   2^-277, far inside the double range, and the element step's angle there is the extended quotient y/x times
//   log10(e), rounded to double), so a part that narrows to a subnormal or zero may be used (kTinyResults).
//
// Pow z^w = exp(w ln z), the element step's three steps: L = ln z (each part rounded to double), u = w L with
// separately rounded products and sums, then e^u.re (cos u.im, sin u.im). The fast loop forms L and u the same way
// (with its own roundings) and e^u by Exp and SinCos (dexp.h, dsincos.h). Where the two paths differ:
//   L: ours within 8 u |L.re| and 16 u |L.im|, the element step's rounded parts within u (+ its extended error),
//     so the parts of L differ by at most 9 u |L.re| and 17 u |L.im|;
//   u = w L: each path's two products and one sum add at most 2 u (|w.re L.re| + |w.im L.im|) to u.re (the same for
//     u.im with the cross products); the two u therefore differ by at most 21 u T in each part, where
//     T = (|w.re| + |w.im|)(|L.re| + |L.im|) bounds both sums of product magnitudes;
//   e^u: moving u by (dr, di) moves e^u by at most |e^u| (|dr| + |di|) (to first order; |dr| + |di| <= 2^-36 here,
//     so the second-order part is below 2^-36 of the first), i.e. 42 u T |e^u| in either part; against a part p
//     that is 42 u T |e^u| / |p| of p;
//   our e^u.re (cos, sin) of our u: Exp <= 29 u, SinCos <= 10 u, the product one rounding: <= 40 u of the part;
//     the element step's CExp of its u: kOldBound 8 u of the part.
//   A lane is used only when 2048 |p| >= T |e^u| for both parts p (checked on our values, which lie within 2^-36 of
//   the element step's): then the bound is at most 42 u 2048 (1 + 2^-34) + 48 u < 86100 u; K = 2^18 ulps (a margin
//   of 3; the fallback rate it costs is about 2K / 2^29 per part, 2^-10, and the test on T about T / 2048 per part
//   for a uniformly spread angle).
//   SinCos's reduction (y - k P1 exact) holds for any double y with |y| >= 1/2 (a multiple of 2^-53 at least, as k P1
//   is, with a difference below 1), not only for float values: u.im is a double here.
//   Lanes: z finite and not zero, w finite; |u.re| <= 100 (Exp's domain; results beyond the float range are the
//   element step's in any case); SinCos's lanes (0 < |u.im| <= 2^20, reduced argument not tiny).
//   Tiny results: every quantity above stays inside the normal double range (e^u.re >= e^-100 > 2^-145, and the
//   element step forms E C and E S in extended before rounding to double), so the relative bounds hold for parts
//   that narrow to subnormals or zero too (kTinyResults).
#include "vecmath/code.h"

#if QUILLON_CODE == QUILLON_CODE_L9
#include "vecmath/complex/fast/datan.h"
#include "vecmath/complex/fast/dexp.h"
#include "vecmath/complex/fast/dlog.h"
#include "vecmath/complex/fast/dsincos.h"
#include "vecmath/complex/fast/frame.h"
#endif

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_L9
namespace cfast {
namespace {

namespace vf = vecmath::fast;

// Lanes whose parts are both finite and not both zero.
inline __m256d FiniteNonzero(__m256d re, __m256d im) {
  const __m256d inf = _mm256_set1_pd(INFINITY);
  const __m256d finite = _mm256_and_pd(_mm256_cmp_pd(vf::AbsD(re), inf, _CMP_LT_OQ),
                                       _mm256_cmp_pd(vf::AbsD(im), inf, _CMP_LT_OQ));
  const __m256d zero = _mm256_and_pd(_mm256_cmp_pd(re, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                     _mm256_cmp_pd(im, _mm256_setzero_pd(), _CMP_EQ_OQ));
  return _mm256_andnot_pd(zero, finite);
}
inline __m256d Finite(__m256d re, __m256d im) {
  const __m256d inf = _mm256_set1_pd(INFINITY);
  return _mm256_and_pd(_mm256_cmp_pd(vf::AbsD(re), inf, _CMP_LT_OQ), _mm256_cmp_pd(vf::AbsD(im), inf, _CMP_LT_OQ));
}

struct Log10 {
  static constexpr int64_t kUlps = 256;
  static constexpr bool kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    const __m256d ok = FiniteNonzero(re, im);
    // Lanes outside the domain enter as 1 + 1i (their results are not used).
    const __m256d x = _mm256_blendv_pd(_mm256_set1_pd(1.0), re, ok);
    const __m256d y = _mm256_blendv_pd(_mm256_set1_pd(1.0), im, ok);
    constexpr double kLog10E = 0x1.bcb7b1526e50ep-2;  // log10(e), the double nearest
    outRe = _mm256_mul_pd(vf::LogDd(vf::SumSquares(x, y)), _mm256_set1_pd(0.5 * kLog10E));
    outIm = _mm256_mul_pd(vf::Atan2(y, x), _mm256_set1_pd(kLog10E));
    return ok;
  }
};

struct Pow {
  static constexpr int64_t kUlps = 1 << 18;
  static constexpr bool kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d wre, __m256d wim, __m256d& outRe, __m256d& outIm) {
    const __m256d okZ = FiniteNonzero(re, im), okW = Finite(wre, wim);
    const __m256d x = _mm256_blendv_pd(_mm256_set1_pd(1.0), re, okZ);
    const __m256d y = _mm256_blendv_pd(_mm256_set1_pd(1.0), im, okZ);
    const __m256d a = _mm256_blendv_pd(_mm256_set1_pd(1.0), wre, okW);
    const __m256d b = _mm256_blendv_pd(_mm256_set1_pd(1.0), wim, okW);
    const __m256d lr = vf::LogModulus(x, y), li = vf::Atan2(y, x);
    const __m256d ur = _mm256_fmsub_pd(a, lr, _mm256_mul_pd(b, li));
    const __m256d ui = _mm256_fmadd_pd(a, li, _mm256_mul_pd(b, lr));
    const __m256d okU = _mm256_cmp_pd(vf::AbsD(ur), _mm256_set1_pd(100.0), _CMP_LE_OQ);
    const __m256d e = Exp(_mm256_blendv_pd(_mm256_setzero_pd(), ur, okU));
    __m256d s, c;
    const __m256d okSc = SinCos(ui, s, c);
    outRe = _mm256_mul_pd(e, c);
    outIm = _mm256_mul_pd(e, s);
    // 2048 |part| >= T e^u.re for both parts.
    const __m256d t = _mm256_mul_pd(_mm256_add_pd(vf::AbsD(a), vf::AbsD(b)), _mm256_add_pd(vf::AbsD(lr), vf::AbsD(li)));
    const __m256d te = _mm256_mul_pd(t, e);
    const __m256d okRe = _mm256_cmp_pd(_mm256_mul_pd(vf::AbsD(outRe), _mm256_set1_pd(2048.0)), te, _CMP_GE_OQ);
    const __m256d okIm = _mm256_cmp_pd(_mm256_mul_pd(vf::AbsD(outIm), _mm256_set1_pd(2048.0)), te, _CMP_GE_OQ);
    return _mm256_and_pd(_mm256_and_pd(_mm256_and_pd(okZ, okW), _mm256_and_pd(okU, okSc)),
                         _mm256_and_pd(okRe, okIm));
  }
};

}  // namespace

int Log10Loop(const Complex32f* src, Complex32f* dst, int len, const char* tag) {
  const int s = RunUnary<Log10>(src, dst, len, vecmath::ownsCLog10_64fc, false, tag);
  simd::EndWide();
  return s;
}
int PowLoop(const Complex32f* src1, const Complex32f* src2, Complex32f value, Complex32f* dst, int len,
            const char* tag) {
  const int s = RunPow<Pow>(src1, src2, value, dst, len, tag);
  simd::EndWide();
  return s;
}

}  // namespace cfast
#endif
}  // namespace quillon::QUILLON_CODE_NS
