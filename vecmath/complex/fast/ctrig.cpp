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
// A lane is evaluated when both parts are nonzero and finite and SinCosAny holds its bounds for y (every finite
// float); zeros, infinities and NaNs take the element step. Tanh and tan take every finite nonzero x and y (see
// TanhParts); sinh, cosh, sin and cos take every finite x, their infinite parts included (see HyperProducts). The
// bounds, u = 2^-53, with sinh x 41 u, cosh x 31 u, sin y and cos y 10 u (dexp.h, dsincos.h):
//   sinh/cosh/sin/cos parts: one product of a hyperbolic and a circular term, <= 41 + 10 + 1 = 52 u. With the
//     element step's 8 u: 60 u, so K = 1024 ulps (a margin of 17).
//   tanh/tan: sinh x cosh x (73 u), sin y cos y (21 u), D = sinh^2 x + cos^2 y (<= 83 u + 1 u: squares of 41 u
//     and 10 u plus a sum of positive terms), each quotient one more rounding: <= 73 + 84 + 1 = 158 u. With the
//     element step's 8 u: 166 u, so K = 2048 ulps (a margin of 12).
#include "vecmath/code.h"

#if QUILLON_CODE == QUILLON_CODE_L9
#include "vecmath/complex/fast/dexp.h"
#include "vecmath/complex/fast/dsincos.h"
#include "vecmath/complex/fast/frame.h"
#endif

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_L9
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

// Sinh, Cosh, Sin, Cos on the whole range of x: each part is a hyperbolic factor H (sinh x or cosh x) times a
// circular one C (sin y or cos y), negated for Cos's imaginary part. Template arguments: for the real and the
// imaginary part, whether H is sinh (else cosh) and C sin (else cos). The element step (ownsCSinh_64fc,
// ownsCCosh_64fc; sin and cos rotate into them with the same x and y) has two ways for finite nonzero x and y:
// |x| < 2048 forms H C in extended precision and rounds it to double with an x87 store (an infinity there raises
// nothing in MXCSR), and the kernel narrows that double (a finite one beyond the float range raises overflow and
// precision); |x| >= 2048 multiplies the extended sin y or cos y (and x) by M = DBL_MAX^2 formed in SSE arithmetic
// (overflow and precision in MXCSR): both parts are infinities of the signs of the products and nothing finite
// narrows. A lane needs SinCosAny's mask for y (every finite nonzero y), where C has relative error <= 10 u (so its
// sign is that of the true factor, and |C| >= 2^-150: |sin y| >= 0.9 |y| >= 2^-150 unreduced, >= 2^-41 from a
// reduced argument of at least 2^-40), and one of:
// - direct, 0 < |x| <= 700: H and C as for the moderate range (a part within 52 u, K = 1024 as above). A part of
//   at least 2^128 is infinite: the true value is >= 2^128 (1 - 52 u), the element step's double >= 2^128 (1 - 60 u)
//   lies beyond the float overflow threshold 2^128 - 2^103 (FLT_MAX and half its ulp) and below cosh 700 (1 + 8 u)
//   < 2^1011, a finite double: narrowed to an infinity with overflow and precision. A part below 2^127 passes
//   Accept; one in between takes the element step.
// - scaled, 700 < |x| < 2048: |H| = e^|x| / 2 to within e^-1400 (relative), and G = e^|x| 2^-1025 (ExpParts: 29 u,
//   an exact scale), so t = G |C| (29 + 10 + 1 u < 2^-47) is the part's magnitude over 2^1024. The element step's
//   extended product lies within 2^-50 of the true one. t >= 1 + 2^-30: it is beyond 2^1024 (1 - 2^-54) and rounds
//   to an infinite double (no flag). t <= 1 - 2^-30: a finite double, and at least 2^1008 2^-150 > 2^128, narrowed
//   to an infinity with overflow and precision. In between: the element step.
// - beyond, |x| >= 2048 and finite: both parts infinite, overflow and precision (from M).
// The outputs carry the signs of the products (H computed from +-1 outside the direct range: only signs count).
// Tiny parts (kTinyResults): the relative bounds hold however small a direct part is, since nothing underflows in
// double: |x| >= 2^-149 and |C| >= 2^-150, so the terms of the series (x^3, r^3 at 2^-447 and above) and the
// products (>= 2^-299) stay normal doubles, and so does the element step's double result.
template <bool ShRe, bool SinRe, bool ShIm, bool SinIm, bool NegIm>
inline __m256d HyperProducts(__m256d x, __m256d y, __m256d& outRe, __m256d& outIm, Huge& h) {
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d ax = _mm256_and_pd(x, absMask);
  __m256d sh, ch, s, c;
  // Blocks of moderate arguments (0 < |x| <= 88, |y| <= 2^30: every part below cosh 88 (1 + 11 u) < 2^127, never
  // infinite) take the direct way alone, h left clear.
  const __m256d moderate =
      _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(88.0), _CMP_LE_OQ),
                                  _mm256_cmp_pd(ax, _mm256_setzero_pd(), _CMP_GT_OQ)),
                    _mm256_cmp_pd(_mm256_and_pd(y, absMask), _mm256_set1_pd(0x1p30), _CMP_LE_OQ));
  if (_mm256_movemask_pd(moderate) == 15) {
    SinhCosh(x, sh, ch);
    const __m256d okY = SinCos(y, s, c);
    outRe = _mm256_mul_pd(ShRe ? sh : ch, SinRe ? s : c);
    outIm = _mm256_mul_pd(ShIm ? sh : ch, SinIm ? s : c);
    if (NegIm) outIm = _mm256_xor_pd(outIm, _mm256_set1_pd(-0.0));
    return okY;
  }
  const __m256d direct = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(700.0), _CMP_LE_OQ),
                                       _mm256_cmp_pd(ax, _mm256_setzero_pd(), _CMP_GT_OQ));
  const __m256d belowStep = _mm256_cmp_pd(ax, _mm256_set1_pd(2048.0), _CMP_LT_OQ);
  const __m256d scaled = _mm256_andnot_pd(direct, _mm256_and_pd(belowStep, _mm256_cmp_pd(ax, _mm256_setzero_pd(),
                                                                                         _CMP_GT_OQ)));
  const __m256d beyond = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(2048.0), _CMP_GE_OQ),
                                       _mm256_cmp_pd(ax, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ));
  // Outside the direct range the hyperbolic factors enter as sinh(+-1), cosh 1: only their signs count there.
  const __m256d xs = _mm256_blendv_pd(_mm256_or_pd(one, _mm256_andnot_pd(absMask, x)), x, direct);
  SinhCosh(xs, sh, ch);
  const __m256d okY = SinCosAny(y, s, c);
  const __m256d cRe = SinRe ? s : c, cIm = SinIm ? s : c;
  outRe = _mm256_mul_pd(ShRe ? sh : ch, cRe);
  outIm = _mm256_mul_pd(ShIm ? sh : ch, cIm);
  if (NegIm) outIm = _mm256_xor_pd(outIm, _mm256_set1_pd(-0.0));
  // Direct lanes: a part of 2^128 or more is a finite double beyond the float range in the element step too.
  const __m256d floatTop = _mm256_set1_pd(0x1p128);
  const __m256d overRe = _mm256_and_pd(direct, _mm256_cmp_pd(_mm256_and_pd(outRe, absMask), floatTop, _CMP_GE_OQ));
  const __m256d overIm = _mm256_and_pd(direct, _mm256_cmp_pd(_mm256_and_pd(outIm, absMask), floatTop, _CMP_GE_OQ));
  // Scaled lanes: G = e^|x| 2^-1025 (2^k clamped at 2^2000, far beyond every threshold below), so a part's
  // magnitude is G |circular factor| 2^1024. (Blocks without one skip it.)
  __m256d scaledOk = _mm256_setzero_pd(), finite = _mm256_setzero_pd();
  if (_mm256_movemask_pd(scaled)) {
    __m256d k;
    const __m256d p = ExpParts(_mm256_blendv_pd(_mm256_set1_pd(701.0), ax, scaled), k);
    const __m256i e = _mm256_slli_epi64(
        _mm256_sub_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(_mm256_min_pd(k, _mm256_set1_pd(2000.0)))),
                         _mm256_set1_epi64x(2)),
        52);  // 2^(k - 1025): biased exponent k - 2
    const __m256d g = _mm256_mul_pd(p, _mm256_castsi256_pd(e));
    const __m256d tRe = _mm256_mul_pd(g, _mm256_and_pd(cRe, absMask));
    const __m256d tIm = _mm256_mul_pd(g, _mm256_and_pd(cIm, absMask));
    const __m256d above = _mm256_set1_pd(1.0 + 0x1p-30), below = _mm256_set1_pd(1.0 - 0x1p-30);
    const __m256d infRe = _mm256_cmp_pd(tRe, above, _CMP_GE_OQ), infIm = _mm256_cmp_pd(tIm, above, _CMP_GE_OQ);
    const __m256d finRe = _mm256_cmp_pd(tRe, below, _CMP_LE_OQ), finIm = _mm256_cmp_pd(tIm, below, _CMP_LE_OQ);
    scaledOk = _mm256_and_pd(scaled, _mm256_and_pd(_mm256_or_pd(infRe, finRe), _mm256_or_pd(infIm, finIm)));
    finite = _mm256_and_pd(scaled, _mm256_or_pd(finRe, finIm));
  }
  const __m256d allInf = _mm256_or_pd(scaledOk, beyond);
  h.re = _mm256_or_pd(overRe, allInf);
  h.im = _mm256_or_pd(overIm, allInf);
  // Overflow and precision: a finite double beyond the float range narrowed (direct lanes, scaled lanes with a
  // part below 2^1024), or the routine's own SSE overflow (|x| >= 2048).
  const __m256d ovp = _mm256_or_pd(_mm256_or_pd(overRe, overIm), _mm256_or_pd(beyond, finite));
  h.flags = _mm256_and_si256(_mm256_castpd_si256(ovp), _mm256_set1_epi64x(kOverflowFlag | kPrecisionFlag));
  return _mm256_and_pd(okY, _mm256_or_pd(direct, allInf));
}

struct Sinh {
  static constexpr int64_t kUlps = 1024;
  static constexpr bool kHuge = true, kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm, Huge& h) {
    return HyperProducts<true, false, false, true, false>(re, im, outRe, outIm, h);
  }
};
struct Cosh {
  static constexpr int64_t kUlps = 1024;
  static constexpr bool kHuge = true, kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm, Huge& h) {
    return HyperProducts<false, false, true, true, false>(re, im, outRe, outIm, h);
  }
};
struct Sin {
  static constexpr int64_t kUlps = 1024;
  static constexpr bool kHuge = true, kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm, Huge& h) {
    return HyperProducts<false, true, true, false, false>(im, re, outRe, outIm, h);
  }
};
struct Cos {
  static constexpr int64_t kUlps = 1024;
  static constexpr bool kHuge = true, kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm, Huge& h) {
    return HyperProducts<false, false, true, true, true>(im, re, outRe, outIm, h);
  }
};
// Tanh and Tan: (sinh x cosh x, sin y cos y) / (sinh^2 x + cos^2 y) in `hyper` and `circ` (the element step's
// general formula, bound above), and two more kinds of lanes. y may have any magnitude: SinCosAny's bounds hold for
// every nonzero finite float (so |sin y| and |cos y| are certainly nonzero and have the signs of s and c), with a
// reduced argument r = y when unreduced and |r| >= 2^-30 otherwise.
// - Results of any size (kTinyResults). For 0 < |x| <= 100 every intermediate is a normal double: |sinh x| >= |x|
//   >= 2^-149, |sin y cos y| = |sin 2r| / 2 >= 2 |r| / pi >= 2^-150, D <= sinh^2 100 + 1 < 2^287 and D >= c^2 >=
//   2^-84 (or sinh^2 x when larger). So both quotients lie in [2^-437, 2^287] and keep their relative bounds however
//   small they are: parts that narrow to subnormals or zeros (the circular part beyond |x| ~ 44, a tiny x or y) are
//   decided by the frame as any other. The element step's double result is normal there too, so it raises nothing
//   before its narrowing.
// - 100 < |x| < 2^128 (every finite widened float). The element step gives the sign of x times 1 and a zero with
//   the sign of sin y cos y:
//   * |x| >= 512: exactly that, (+-1 - 2^-1022 rounded, a zero signed by the extended sin y cos y), raising precision
//     and underflow (the subtraction, the underflow step);
//   * 100 < |x| < 512: the general formula; the hyperbolic part lies within 2^-280 of +-1 and the element step's
//     double within kOldBound of that: it narrows to +-1 (exactly or not). The circular part t = sin y cos y / D,
//     of the sign of sin y cos y and |t| <= 2 e^-200 < 2^-150, narrows to a signed zero; when the element step's
//     double of it is nonzero (certainly so when |t| >= 2^-1071: its extended value is within a few extended ulps
//     of t) that narrowing raises underflow and precision, whatever the hyperbolic part's narrowing raises. |t| >=
//     2^-150 4 e^-2|x| >= 2^-1071.3 for |x| <= 320; for 320 < |x| < 512 the lane is taken when
//     q = ((|s c| 2^900) / e^|x|) / e^|x| >= 2^-172 (every step normal, q >= 2^-728; q 2^-898 is within 2^-40 of
//     4 |s c| e^-2|x|, which is within 2^-900 of |t|), that is |t| >= 2^-1070.
//   So such a lane holds the same float result (+-1, +-0) and raises underflow and precision either way: it is
//   given to the frame as +-1 and +-2^-200 (a tiny part the frame decides as a zero of its sign with those flags).
// Zeros, infinities and NaNs in either part take the element step.
inline __m256d TanhParts(__m256d x, __m256d y, __m256d& hyper, __m256d& circ) {
  const __m256d signMask = _mm256_set1_pd(-0.0);
  const __m256d ax = _mm256_andnot_pd(signMask, x);
  const __m256d general = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(100.0), _CMP_LE_OQ),
                                        _mm256_cmp_pd(ax, _mm256_setzero_pd(), _CMP_GT_OQ));
  const __m256d large = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(100.0), _CMP_GT_OQ),
                                      _mm256_cmp_pd(ax, _mm256_set1_pd(0x1p128), _CMP_LT_OQ));
  // Lanes outside the general domain enter the hyperbolic steps as 1 (their results are replaced or not used).
  __m256d sh, ch, s, c;
  SinhCosh(_mm256_blendv_pd(_mm256_set1_pd(1.0), x, general), sh, ch);
  const __m256d okY = SinCosAny(y, s, c);
  const __m256d d = _mm256_add_pd(_mm256_mul_pd(sh, sh), _mm256_mul_pd(c, c));
  hyper = _mm256_div_pd(_mm256_mul_pd(sh, ch), d);
  circ = _mm256_div_pd(_mm256_mul_pd(s, c), d);
  if (_mm256_movemask_pd(_mm256_and_pd(large, okY)) == 0) return _mm256_and_pd(general, okY);
  hyper = _mm256_blendv_pd(hyper, _mm256_or_pd(_mm256_set1_pd(1.0), _mm256_and_pd(x, signMask)), large);
  circ = _mm256_blendv_pd(circ, _mm256_or_pd(_mm256_set1_pd(0x1p-200), _mm256_and_pd(_mm256_xor_pd(s, c), signMask)),
                          large);
  __m256d sure = _mm256_or_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(320.0), _CMP_LE_OQ),
                              _mm256_cmp_pd(ax, _mm256_set1_pd(512.0), _CMP_GE_OQ));
  const __m256d band = _mm256_andnot_pd(sure, _mm256_and_pd(large, okY));
  if (_mm256_movemask_pd(band)) {
    const __m256d e = Exp(_mm256_blendv_pd(_mm256_set1_pd(1.0), ax, band));
    const __m256d sc = _mm256_andnot_pd(signMask, _mm256_mul_pd(s, c));
    const __m256d q = _mm256_div_pd(_mm256_div_pd(_mm256_mul_pd(sc, _mm256_set1_pd(0x1p900)), e), e);
    sure = _mm256_or_pd(sure, _mm256_cmp_pd(q, _mm256_set1_pd(0x1p-172), _CMP_GE_OQ));
  }
  return _mm256_and_pd(_mm256_or_pd(general, _mm256_and_pd(large, sure)), okY);
}
struct Tanh {
  static constexpr int64_t kUlps = 2048;
  static constexpr bool kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    return TanhParts(re, im, outRe, outIm);
  }
};
// tan(re + i im) = -i tanh(-im + i re): the hyperbolic argument im (its sign carried to the imaginary part), the
// circular one re; the element step's rotation moves only signs.
struct Tan {
  static constexpr int64_t kUlps = 2048;
  static constexpr bool kTinyResults = true;
  static __m256d Eval(__m256d re, __m256d im, __m256d& outRe, __m256d& outIm) {
    return TanhParts(im, re, outIm, outRe);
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
