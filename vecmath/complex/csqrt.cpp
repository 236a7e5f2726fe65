// Complex square root kernels. The HA kernels work in double precision two elements at a time: r = |z| by the
// double square root, t = (r + |a|)/2, and 1/sqrt(t) from the processor's single-precision estimate refined once
// in double, with no division. The LA kernels work in single precision on eight elements, scaling each element by
// an even power of two so every intermediate but the final unscaling stays in range, with two refined estimates.
// Elements the vector path does not classify as ordinary (HA: a zero, subnormal, smallest-normal, infinite or NaN
// part; LA: a subnormal, smallest-normal, infinite or NaN part or one of magnitude 2^127 or more), and LA elements
// whose unscaling overflows, are computed in double-complex precision. No element has a status; the caller's MXCSR
// masks and rounding stay in force.
#include "vecmath/code.h"

#include "vecmath/complex/element.h"
#include "vecmath/vocab.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_EX || QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_E9
namespace {

using vm::D;
using vm::F;

inline uint32_t Mag(float v) { return Bits(v) & 0x7FFFFFFFu; }

inline Complex32f Element(Complex32f a) { return cplx::Step(vecmath::ownsCSqrt_64fc, a); }

// ---- double precision ----------------------------------------------------------------------------------------------
inline bool PassHA(float v) {
  const uint32_t m = Mag(v);
  return m > 0x00800000u && m < 0x7F800000u;
}

// The steps on two elements held as (re0, im0, re1, im1), both classified ordinary: the two results in the same
// layout.
inline __m128 StepsHA(__m128 z) {
  const __m128 p = _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 1, 2, 0));  // re0 re1 im0 im1
  const VD2 a = As<VD2>(_mm_cvtps_pd(p)), b = As<VD2>(_mm_cvtps_pd(_mm_movehl_ps(p, p)));
  const VD2 aa = As<VD2>(As<VU2>(a) & 0x7FFFFFFFFFFFFFFFull), bb = As<VD2>(As<VU2>(b) & 0x7FFFFFFFFFFFFFFFull);
  const VD2 r = As<VD2>(_mm_sqrt_pd(As<__m128d>(a * a + b * b)));
  const VD2 t = As<VD2>(As<VU2>(r + aa) - (1ull << 52));  // (r + |a|) / 2
  const VU2 tb = As<VU2>(t);
  // the leading fraction bits of t as a float in [0.5, 2) in the low half of each lane; its estimate back there
  const VU2 f = ((tb & 0x001FFFFFFFFFFFFFull) + (126ull << 52)) >> 29;
  const __m128 est = _mm_rsqrt_ps(_mm_castsi128_ps(_mm_shuffle_epi32(As<__m128i>(f), _MM_SHUFFLE(2, 0, 2, 0))));
  const VU2 est64 = As<VU2>(_mm_unpacklo_epi32(_mm_castps_si128(est), _mm_setzero_si128()));
  const VU2 E = (tb >> 52) & 0x7FFu;
  const VD2 q0 = As<VD2>((est64 << 29) + ((1407u - (E >> 1)) << 52));
  const VD2 e = t * q0 * q0 - 1.0;
  const VD2 q = q0 + ((0.37500417237765832 * e + -0.500002384207477) * e) * q0;
  const __m128 u = _mm_cvtpd_ps(As<__m128d>(t * q));
  const __m128 v = _mm_cvtpd_ps(As<__m128d>(q * (bb * 0.5)));
  // a < 0 swaps the parts; the imaginary part takes the sign of b (both results are positive or +0)
  const __m128d negD = _mm_cmplt_pd(As<__m128d>(a), _mm_setzero_pd());
  const __m128 neg = _mm_shuffle_ps(_mm_castpd_ps(negD), _mm_castpd_ps(negD), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 re = _mm_or_ps(_mm_and_ps(neg, v), _mm_andnot_ps(neg, u));
  __m128 im = _mm_or_ps(_mm_and_ps(neg, u), _mm_andnot_ps(neg, v));
  im = _mm_or_ps(im, _mm_and_ps(_mm_movehl_ps(p, p), _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))));
  return _mm_unpacklo_ps(re, im);
}

// The classification of two elements held as (re0, im0, re1, im1), one bit a part: a part passes when
// 0x00800000 < m < 0x7F800000, m its magnitude bits, tested as (m + 0x00800000) > 0x01000000 (signed).
inline int Ordinary(__m128 z) {
  const __m128i m = _mm_and_si128(_mm_castps_si128(z), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i ok = _mm_cmpgt_epi32(_mm_add_epi32(m, _mm_set1_epi32(0x00800000)), _mm_set1_epi32(0x01000000));
  return _mm_movemask_ps(_mm_castsi128_ps(ok));
}

// One pair step: ordinary elements from the vector steps, the others through the element step, then both stored
// (only the first when `n` is 1: a lone last element travels as a pair holding it twice). A lane whose element is
// not ordinary takes the other lane's values, so the steps raise only what an ordinary element raises.
inline void PairHA(const Complex32f* src, Complex32f* dst, int n) {
  // a lone element read twice through an 8-byte load of no alignment (the arrays need only a float's)
  const __m128 lone = n > 1 ? __m128{} : _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(src)));
  const __m128 z = n > 1 ? _mm_loadu_ps(&src->re) : _mm_movelh_ps(lone, lone);
  const int mask = Ordinary(z);
  if (mask == 15) {
    const __m128 out = StepsHA(z);
    if (n > 1) {
      _mm_storeu_ps(&dst->re, out);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i_u*>(dst), _mm_castps_si128(out));
    }
    return;
  }
  const bool pass0 = (mask & 3) == 3, pass1 = (mask & 12) == 12;
  alignas(16) Complex32f in[2], out[2];
  _mm_store_ps(&in[0].re, z);
  if (pass0 || pass1) _mm_store_ps(&out[0].re, StepsHA(pass0 ? _mm_movelh_ps(z, z) : _mm_movehl_ps(z, z)));
  for (int k = 0; k < 2; ++k) {
    if (!(k == 0 ? pass0 : pass1)) out[k] = Element(in[k]);
  }
  for (int k = 0; k < n; ++k) dst[k] = out[k];
}

#if QUILLON_CODE == QUILLON_CODE_E9
// The steps on four ordinary elements held as z0 = (re0, im0, re1, im1) and z1 = (re2, im2, re3, im3), in 256-bit
// registers (the integer steps in 128-bit halves); the results in the same layout.
inline __m256d Join(__m128i lo, __m128i hi) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_castsi128_pd(lo)), _mm_castsi128_pd(hi), 1);
}
inline __m128i LowHalf(__m256d v) { return _mm_castpd_si128(_mm256_castpd256_pd128(v)); }
inline __m128i HighHalf(__m256d v) { return _mm_castpd_si128(_mm256_extractf128_pd(v, 1)); }
inline void StepsHA4(__m128 z0, __m128 z1, __m128& o0, __m128& o1) {
  const __m128 ps = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0)), qs = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
  const VD4 a = As<VD4>(_mm256_cvtps_pd(ps)), b = As<VD4>(_mm256_cvtps_pd(qs));
  const __m256d abs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const VD4 aa = As<VD4>(_mm256_and_pd(As<__m256d>(a), abs)), bb = As<VD4>(_mm256_and_pd(As<__m256d>(b), abs));
  const VD4 r = As<VD4>(_mm256_sqrt_pd(As<__m256d>(a * a + b * b)));
  const __m256d s = As<__m256d>(r + aa);
  const __m128i one52 = _mm_set1_epi64x(1ll << 52);
  const __m128i tb0 = _mm_sub_epi64(LowHalf(s), one52), tb1 = _mm_sub_epi64(HighHalf(s), one52);  // (r + |a|) / 2
  const VD4 t = As<VD4>(Join(tb0, tb1));
  const __m128i fm = _mm_set1_epi64x(0x001FFFFFFFFFFFFFll), fb = _mm_set1_epi64x(126ll << 52);
  const __m128i f0 = _mm_srli_epi64(_mm_add_epi64(_mm_and_si128(tb0, fm), fb), 29);
  const __m128i f1 = _mm_srli_epi64(_mm_add_epi64(_mm_and_si128(tb1, fm), fb), 29);
  const __m128i est = _mm_castps_si128(
      _mm_rsqrt_ps(_mm_shuffle_ps(_mm_castsi128_ps(f0), _mm_castsi128_ps(f1), _MM_SHUFFLE(2, 0, 2, 0))));
  auto q0of = [](__m128i est64, __m128i tb) {
    const __m128i E = _mm_and_si128(_mm_srli_epi64(tb, 52), _mm_set1_epi64x(0x7FF));
    const __m128i ex = _mm_slli_epi64(_mm_sub_epi64(_mm_set1_epi64x(1407), _mm_srli_epi64(E, 1)), 52);
    return _mm_add_epi64(_mm_slli_epi64(est64, 29), ex);
  };
  const VD4 q0 = As<VD4>(Join(q0of(_mm_unpacklo_epi32(est, _mm_setzero_si128()), tb0),
                              q0of(_mm_unpackhi_epi32(est, _mm_setzero_si128()), tb1)));
  const VD4 e = t * q0 * q0 - 1.0;
  const VD4 q = q0 + ((0.37500417237765832 * e + -0.500002384207477) * e) * q0;
  const __m128 u = _mm256_cvtpd_ps(As<__m256d>(t * q));
  const __m128 v = _mm256_cvtpd_ps(As<__m256d>(q * (bb * 0.5)));
  const __m256d negD = _mm256_cmp_pd(As<__m256d>(a), _mm256_setzero_pd(), _CMP_LT_OS);
  const __m128 neg = _mm_shuffle_ps(_mm_castsi128_ps(LowHalf(negD)), _mm_castsi128_ps(HighHalf(negD)),
                                    _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 re = _mm_or_ps(_mm_and_ps(neg, v), _mm_andnot_ps(neg, u));
  __m128 im = _mm_or_ps(_mm_and_ps(neg, u), _mm_andnot_ps(neg, v));
  im = _mm_or_ps(im, _mm_and_ps(qs, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))));
  o0 = _mm_unpacklo_ps(re, im);
  o1 = _mm_unpackhi_ps(re, im);
}

// Two pair steps at once when all four elements are ordinary, else the two pair steps.
inline void QuadHA(const Complex32f* src, Complex32f* dst) {
  const __m128 z0 = _mm_loadu_ps(&src[0].re), z1 = _mm_loadu_ps(&src[2].re);
  if ((Ordinary(z0) & Ordinary(z1)) == 15) {
    __m128 o0, o1;
    StepsHA4(z0, z1, o0, o1);
    _mm_storeu_ps(&dst[0].re, o0);
    _mm_storeu_ps(&dst[2].re, o1);
  } else {
    PairHA(src, dst, 2);
    PairHA(src + 2, dst + 2, 2);
  }
}
#endif

// ---- single precision, scaled --------------------------------------------------------------------------------------
inline VF4 Rsqrt(VF4 x) { return As<VF4>(_mm_rsqrt_ps(As<__m128>(x))); }

inline bool PassLA(float v) {
  const uint32_t m = Mag(v);
  return m == 0 || (m > 0x00800000u && m < 0x7F000000u);
}

// overflow: the lanes whose unscaling product B * 2^(2m) exceeds the largest float (2m = 126 and B of 4 or more: a
// dominant part in [2^126, 2^127) with the other part not far below). Read off the exponent fields, so that it holds
// under every rounding direction (rounding toward zero or down turns the overflow into the largest float, not an
// infinity); those elements are recomputed.
inline void StepsLA(VF4 re, VF4 im, VF4& outRe, VF4& outIm, VI4& overflow) {
  const VU4 signR = As<VU4>(re) & 0x80000000u, signI = As<VU4>(im) & 0x80000000u;
  const VF4 ar = As<VF4>(As<VU4>(re) & 0x7FFFFFFFu), ai = As<VF4>(As<VU4>(im) & 0x7FFFFFFFu);
  const VI4 Er = (As<VI4>(ar) - 0x3F800000) >> 23, Ei = (As<VI4>(ai) - 0x3F800000) >> 23;
  const VI4 negR = (ar == 0.0f) | (Ei > Er + 30);
  const VI4 negI = Er > Ei + 30;
  const VI4 bothZero = (ar == 0.0f) & (ai == 0.0f);
  const VU4 dom = As<VU4>(negR ? As<VI4>(ai) : As<VI4>(ar));
  const VU4 k = As<VU4>(As<VI4>((dom - 0x3F800000u) & 0xFF000000u) & ~bothZero);
  const VF4 s = As<VF4>(0x3F800000u - k);
  const VF4 rr = As<VF4>(As<VI4>(ar) & ~negR), ii = As<VF4>(As<VI4>(ai) & ~negI);
  const VF4 rs = rr * s, is = ii * s;
  const VF4 A = rs * rs + is * is;
  auto p = [](VF4 e) { return ((0.3125f * e + 0.375f) * e + 0.5f) * e; };
  const VF4 y0 = As<VF4>(As<VI4>(Rsqrt(A)) & ~bothZero);
  const VF4 e0 = 1.0f - (y0 * y0) * A;
  const VF4 M = (p(e0) * y0) * A + y0 * A;
  const VF4 B = M + rs;
  const VF4 y1 = As<VF4>(As<VI4>(Rsqrt(B)) & ~bothZero);
  const VF4 e2 = 1.0f - (y1 * y1) * B;
  const VF4 w = p(e2) * y1 + y1;
  const VF4 f = As<VF4>(As<VU4>(0x3F3504F3 - (As<VI4>(k) >> 1)));
  const VF4 g = w * f;
  const VF4 u = (B * As<VF4>(0x3F800000u + k)) * g;
  overflow = (As<VI4>(B) + As<VI4>(k)) >= 0x7F800000;  // B is positive and normal, or zero
  const VF4 v = g * ai;
  const VI4 neg = As<VI4>(signR) != 0;
  const VF4 a = neg ? v : u, b = neg ? u : v;
  outRe = a;
  outIm = As<VF4>(As<VU4>(b) | signI);
}

// A group of 8 elements: all eight through the vector steps, then each failing element, and each ordinary one
// whose unscaling overflowed, recomputed from its saved source value, then the group stored.
inline void GroupLA(const Complex32f* src, Complex32f* dst) {
  Complex32f in[8];
  for (int k = 0; k < 8; ++k) in[k] = src[k];
  Complex32f out[8];
  int redo = 0;  // one bit an element: failed the classification, or its unscaling overflowed
  for (int h = 0; h < 2; ++h) {
    VF4 re, im;
    for (int k = 0; k < 4; ++k) {
      re[k] = in[4 * h + k].re;
      im[k] = in[4 * h + k].im;
    }
    // lanes that fail enter as zeros: they raise nothing and their results are replaced
    for (int k = 0; k < 4; ++k) {
      if (!(PassLA(re[k]) && PassLA(im[k]))) {
        re[k] = im[k] = 0.0f;
        redo |= 1 << (4 * h + k);
      }
    }
    VF4 ore, oim;
    VI4 overflow;
    StepsLA(re, im, ore, oim, overflow);
    redo |= _mm_movemask_ps(As<__m128>(overflow)) << (4 * h);
    for (int k = 0; k < 4; ++k) out[4 * h + k] = Complex32f{ore[k], oim[k]};
  }
  if (redo) {
    for (int k = 0; k < 8; ++k) {
      if (redo >> k & 1) out[k] = Element(in[k]);
    }
  }
  for (int k = 0; k < 8; ++k) dst[k] = out[k];
}

// A tail of n elements (fewer than the scratch holds) through an aligned scratch block whose other slots hold copies
// of the first tail element; `steps` runs on the whole block and only the tail's results are copied back.
template <int S, class Steps>
inline void ThroughScratch(const Complex32f* src, Complex32f* dst, int n, Steps steps) {
  alignas(32) Complex32f in[S], out[S];
  for (int k = 0; k < S; ++k) in[k] = src[k < n ? k : 0];
  steps(in, out);
  for (int k = 0; k < n; ++k) dst[k] = out[k];
}

// Blocks and tails of each kernel.
inline void LoopHA(const Complex32f* src, Complex32f* dst, int len) {
  int i = 0;
  if constexpr (QUILLON_CODE == QUILLON_CODE_EX) {  // blocks of 8 as four pairs; a tail of 1 to 7 through the 8-element scratch
    auto block = [](const Complex32f* s, Complex32f* d) {
      for (int p = 0; p < 8; p += 2) PairHA(s + p, d + p, 2);
    };
    for (; len - i >= 8; i += 8) block(src + i, dst + i);
    if (i < len) ThroughScratch<8>(src + i, dst + i, len - i, block);
  } else {  // blocks of 16 as eight pairs, then pairs, then a lone element as a pair
    for (; len - i >= 16; i += 16) {
#if QUILLON_CODE == QUILLON_CODE_E9
      for (int p = 0; p < 16; p += 4) QuadHA(src + i + p, dst + i + p);
#else
      for (int p = 0; p < 16; p += 2) PairHA(src + i + p, dst + i + p, 2);
#endif
    }
    for (; len - i >= 2; i += 2) PairHA(src + i, dst + i, 2);
    if (i < len) PairHA(src + i, dst + i, 1);
  }
}
inline void LoopLA(const Complex32f* src, Complex32f* dst, int len) {
  int i = 0;
  for (; len - i >= 16; i += 16) {
    GroupLA(src + i, dst + i);
    GroupLA(src + i + 8, dst + i + 8);
  }
  if constexpr (QUILLON_CODE == QUILLON_CODE_E9) {  // a tail of 1 to 15 through the 16-element scratch, as two groups
    if (i < len) {
      ThroughScratch<16>(src + i, dst + i, len - i, [](const Complex32f* s, Complex32f* d) {
        GroupLA(s, d);
        GroupLA(s + 8, d + 8);
      });
    }
  } else {  // one more group of 8, then a tail of 1 to 7 through the 8-element scratch
    if (len - i >= 8) {
      GroupLA(src + i, dst + i);
      i += 8;
    }
    if (i < len) ThroughScratch<8>(src + i, dst + i, len - i, GroupLA);
  }
}

template <class Loop>
StatusCode Kernel(const Complex32f* src, Complex32f* dst, int len, Loop loop) {
  if (len < 1) return tulStsSizeErr;
  if (!src || !dst) return tulStsNullPtrErr;
  {
    vecmath::X87Frame x87;
    loop(src, dst, len);
  }
  cplx::ClearMxcsrFlags();
  return tulStsNoErr;
}

// The formula of each slot of tulsSqrt_32fc.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cSqrtKernel(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if constexpr (F == vm::Accuracy::kHA) return Kernel(pSrc, pDst, len, LoopHA);
#if QUILLON_CODE != QUILLON_CODE_EX
  else if constexpr (F == vm::Accuracy::kLA) return Kernel(pSrc, pDst, len, LoopLA);
#endif
  else return vm::NoKernel<F>();
}

}  // namespace

#endif
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/cSqrt.h"
