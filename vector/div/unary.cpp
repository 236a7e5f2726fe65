// Absolute value, square and normalisation of vectors.
//
// Abs: integers saturate the one input whose magnitude does not fit (-32768 gives 32767); floats clear the sign bit
// and do no arithmetic. Sqr: x*x. The complex square differs by level:
//   mx, m7, y8, e9:  re*re - im*im (both squares rounded), 2*(re*im);
//   u8, n8:          (re + im)*(re - im); in vector steps re*(im + im), for a head or last single element 2*(re*im);
//   l9:              fused re*re - (im*im) and re*im + (re*im).
// At mx, e9 and l9 a destination that overlaps the source other than exactly runs a forward element loop.
// Normalize: (x - vSub) * (1 / vDiv), the reciprocal rounded once per call; the complex form at mx takes the
// reciprocal and the product in double precision. A divisor below the smallest normal number is refused (-10).
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using V16 = simd::Vec<int16_t>;
using V32 = simd::Vec<int32_t>;
using VL = simd::Vec<int64_t, sizeof(VD)>;

template <class V>
using IL = simd::IntLanes<V>;
using simd::DupIm;
using simd::DupRe;
using simd::EvenLanes;

// Compares the two byte ranges as half-open intervals on integer addresses, since ordering
// pointers into different arrays is not defined by the language. Arrays that merely touch do not
// count: with len 4 and 8-byte elements, b at a + 32 bytes gives false, at a + 24 bytes true.
// Identical pointers give true, so a caller that treats exact in-place use differently must test
// for it first.
template <class T>
inline bool Overlap(const T* a, const T* b, int len) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t n = sizeof(T) * static_cast<uintptr_t>(len);
  return x < y + n && y < x + n;
}

// ---- complex square formulas ------------------------------------------------------------------------------------
inline Complex32f SqrOne(Complex32f z) {
  const float a = z.re, b = z.im;
  if constexpr (kLevel == kL9) {
#if QUILLON_LEVEL >= QUILLON_L9
    // The plain product is rounded first, then added to the exact a * b inside Fma; doubling p
    // instead could give a different last bit.
    const float p = a * b;
    return Complex32f{simd::Fma(a, a, -(b * b)), simd::Fma(a, b, p)};
#endif
  } else if constexpr (kLevel == kU8 || kLevel == kN8) {
    // For 3 + 4i this is 7 * -1 = -7 and 12 + 12 = 24. The factored form also avoids squaring
    // large parts: 1e20 + 1e20i gives 0 here, while a * a - b * b would be infinity minus
    // infinity, a NaN.
    const float p = a * b;
    return Complex32f{(a + b) * (a - b), p + p};
  } else {
    const float p = a * b;
    return Complex32f{a * a - b * b, p + p};
  }
}

// Squares interleaved (re, im) pairs. Each branch computes both parts across whole vectors, then
// Select takes the real part in even lanes and the imaginary part in odd lanes.
template <class V>
inline V SqrVec(V v) {
  if constexpr (kLevel == kL9) {
#if QUILLON_LEVEL >= QUILLON_L9
    const V a = DupRe(v), b = DupIm(v);
    return dv::Select(EvenLanes<V>(), simd::Fma(a, a, -(b * b)), simd::Fma(a, b, a * b));
#endif
  } else if constexpr (kLevel == kU8 || kLevel == kN8) {
    const V a = DupRe(v), b = DupIm(v);
    // Doubling b before the product is not interchangeable with SqrOne's p + p at the ends of the
    // float range: re = 2^-100, im = 2^127 overflows to infinity here, but gives 2^28 there.
    return dv::Select(EvenLanes<V>(), (a + b) * (a - b), a * (b + b));
  } else {
    // For the pair (3, 4), t is (9, 16) and t minus its swap is (-7, 7), of which the even lane -7
    // is kept. The cross product p is (12, 12), and its double supplies 24 to the odd lane.
    const V t = v * v;
    const V p = v * simd::SwapPairs(v);
    return dv::Select(EvenLanes<V>(), t - simd::SwapPairs(t), p + p);
  }
}

// ---- normalisation -------------------------------------------------------------------------------------------
inline bool TinyDivisor(float vDiv) { return __builtin_fabsf(vDiv) < 0x1p-126f; }

}  // namespace

// ---- Abs -----------------------------------------------------------------------------------------------------
StatusCode tulsAbs_16s(const int16_t* pSrc, int16_t* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // The lambda re-enters this function and meets this test again, so the pointers Bounce passes to
  // it must be element-aligned or the call would recurse once more.
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const int16_t* src[1] = {pSrc};
    return dv::Bounce<int16_t, 1>(src, pDst, len, [=](auto in, int16_t* out, int n) { return tulsAbs_16s(in[0], out, n); });
  }
  dv::Map<V16>(
      pSrc, pDst, len,
      [](V16 x) {
        // The clamp has to come before the negation, because 32768 has no 16-bit form and the lane
        // would end up at -32768 again.
        const V16 c = x < -32767 ? simd::Splat<V16>(-32767) : x;
        // The shift gives 0 for non-negative lanes and -1 for negative ones, so the next line
        // either leaves c alone or inverts its bits and adds 1: -5 becomes 4, then 5.
        const V16 s = c >> 15;
        return (c ^ s) - s;
      },
      [](int16_t x) { return static_cast<int16_t>(x == -32768 ? 32767 : (x < 0 ? -x : x)); });
  return tulStsNoErr;
}
StatusCode tulsAbs_16s_I(int16_t* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Source and destination are the same here, so the kernel must load each element before storing
  // over it.
  return tulsAbs_16s(pSrcDst, pSrcDst, len);
}

StatusCode tulsAbs_32s(const int32_t* pSrc, int32_t* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const int32_t* src[1] = {pSrc};
    return dv::Bounce<int32_t, 1>(src, pDst, len, [=](auto in, int32_t* out, int n) { return tulsAbs_32s(in[0], out, n); });
  }
  dv::Map<V32>(
      pSrc, pDst, len,
      [](V32 x) {
        // Same scheme as the 16-bit form. In the scalar lambda below, the INT32_MIN test must
        // precede -x, which would overflow int; the 16-bit lambda negates in int and needs its
        // test only for the narrowing.
        const V32 c = x < -INT32_MAX ? simd::Splat<V32>(-INT32_MAX) : x;
        const V32 s = c >> 31;
        return (c ^ s) - s;
      },
      [](int32_t x) { return x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x); });
  return tulStsNoErr;
}
StatusCode tulsAbs_32s_I(int32_t* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsAbs_32s(pSrcDst, pSrcDst, len);
}

StatusCode tulsAbs_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const float* src[1] = {pSrc};
    return dv::Bounce<float, 1>(src, pDst, len, [=](auto in, float* out, int n) { return tulsAbs_32f(in[0], out, n); });
  }
  // Masking the sign bit turns -0.0 into +0.0 and keeps a NaN's payload; a comparison such as x <
  // 0 ? -x : x would leave -0.0 as it is.
  dv::Map<VF>(pSrc, pDst, len, [](VF x) { return dv::Abs(x); },
              [](float x) { return FromBits(Bits(x) & 0x7fffffffu); });
  return tulStsNoErr;
}
StatusCode tulsAbs_32f_I(float* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsAbs_32f(pSrcDst, pSrcDst, len);
}

// Makes no null, length or alignment check and returns no status, so the caller answers for its
// arguments.
void ownsAbs_64f(const double* pSrc, double* pDst, int len) {
  dv::Map<VD>(pSrc, pDst, len, [](VD x) { return dv::Abs(x); },
              [](double x) { return FromBits(Bits(x) & uint64_t{0x7fffffffffffffff}); });
}

// ---- Sqr -----------------------------------------------------------------------------------------------------
StatusCode tulsSqr_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const float* src[1] = {pSrc};
    return dv::Bounce<float, 1>(src, pDst, len, [=](auto in, float* out, int n) { return tulsSqr_32f(in[0], out, n); });
  }
  // Results outside the float range follow ordinary arithmetic: 2e19 squares to infinity and 1e-23
  // to 0 in the default rounding mode.
  dv::Map<VF>(pSrc, pDst, len, [](VF x) { return x * x; }, [](float x) { return x * x; });
  return tulStsNoErr;
}
StatusCode tulsSqr_32f_I(float* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsSqr_32f(pSrcDst, pSrcDst, len);
}

StatusCode tulsSqr_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX || kLevel == kE9 || kLevel == kL9) {
    // This test stays ahead of the alignment test so that overlapping arrays do not reach Bounce
    // or Map at these levels. Exact in-place calls are excluded because Overlap is true for them
    // as well.
    if (pSrc != pDst && Overlap(pSrc, pDst, len)) {
      // Each element read just before it is written (the arrays need not be element-aligned here).
      for (int i = 0; i < len; ++i) {
        // The forward order is visible in the result: with pDst = pSrc + 1 and pSrc[0] = 2, the
        // outputs are 4, 16, 256 and so on, each the square of the one before.
        Complex32f z;
        // The size_t cast keeps the byte offset from overflowing int once i reaches 2^28.
        std::memcpy(&z, reinterpret_cast<const unsigned char*>(pSrc) + 8 * static_cast<size_t>(i), 8);
        z = SqrOne(z);
        std::memcpy(reinterpret_cast<unsigned char*>(pDst) + 8 * static_cast<size_t>(i), &z, 8);
      }
      return tulStsNoErr;
    }
  }
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const Complex32f* src[1] = {pSrc};
    return dv::Bounce<Complex32f, 1>(src, pDst, len, [=](auto in, Complex32f* out, int n) { return tulsSqr_32fc(in[0], out, n); });
  }
  if constexpr (kLevel == kU8 || kLevel == kN8) {
    // Single elements (a head one to reach 16-byte alignment, a last odd one) take 2*(re*im).
    int i = 0;
    // An address of 8 modulo 16 needs exactly one 8-byte element to reach the boundary. With len 1
    // that element is the whole job and the loops below do nothing.
    if ((reinterpret_cast<uintptr_t>(pDst) & 8) != 0) {
      pDst[0] = SqrOne(pSrc[0]);
      i = 1;
    }
    // All four results are formed before the first store. With len 12 and a head element, i goes
    // 1, 9, 11 and the last element is single; with len 13 it ends at 13 and none is left.
    for (; len - i >= 8; i += 8) {
      VF4 v[4];
      for (int j = 0; j < 4; ++j) v[j] = SqrVec(simd::Load<VF4>(pSrc + i + 2 * j));
      for (int j = 0; j < 4; ++j) simd::Store(pDst + i + 2 * j, v[j]);
    }
    for (; len - i >= 2; i += 2) simd::Store(pDst + i, SqrVec(simd::Load<VF4>(pSrc + i)));
    if (i < len) pDst[i] = SqrOne(pSrc[i]);
  } else {
    dv::Map<VF>(pSrc, pDst, len, [](VF v) { return SqrVec(v); }, [](Complex32f z) { return SqrOne(z); });
  }
  return tulStsNoErr;
}
StatusCode tulsSqr_32fc_I(Complex32f* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsSqr_32fc(pSrcDst, pSrcDst, len);
}

void ownsSqr_64f(const double* pSrc, double* pDst, int len) {
  dv::Map<VD>(pSrc, pDst, len, [](VD x) { return x * x; }, [](double x) { return x * x; });
}

void ownsSqr_64fc(const Complex64f* pSrc, Complex64f* pDst, int len) {
  // One element at a time at every level. l9 shares the last form and has no Fma branch here. Both
  // parts are read into locals before the store, so pDst may equal pSrc.
  for (int i = 0; i < len; ++i) {
    const double a = pSrc[i].re, b = pSrc[i].im;
    const double p = a * b;
    if constexpr (kLevel == kU8 || kLevel == kN8) pDst[i] = Complex64f{(a + b) * (a - b), p + p};
    else pDst[i] = Complex64f{a * a - b * b, p + p};
  }
}

// ---- Normalize -----------------------------------------------------------------------------------------------
StatusCode tulsNormalize_32f(const float* pSrc, float* pDst, int len, float vSub, float vDiv) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Refuses zero of either sign and subnormals, whatever the sign. The smallest accepted divisor,
  // 2^-126, still has a finite reciprocal, 2^126. A NaN compares false, passes, and makes the
  // outputs NaN.
  if (TinyDivisor(vDiv)) return tulStsDivByZeroErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const float* src[1] = {pSrc};
    return dv::Bounce<float, 1>(src, pDst, len, [=](auto in, float* out, int n) { return tulsNormalize_32f(in[0], out, n, vSub, vDiv); });
  }
  // Multiplying by a rounded reciprocal is not the same as dividing: with vSub 0, x = 41 and vDiv
  // = 41 give 1 - 2^-24, not 1, in round-to-nearest.
  const float r = 1.0f / vDiv;
  const VF sv = simd::Splat<VF>(vSub), rv = simd::Splat<VF>(r);
  dv::Map<VF>(pSrc, pDst, len, [sv, rv](VF x) { return (x - sv) * rv; }, [vSub, r](float x) { return (x - vSub) * r; });
  return tulStsNoErr;
}

StatusCode tulsNormalize_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, Complex32f vSub, float vDiv) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (TinyDivisor(vDiv)) return tulStsDivByZeroErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const Complex32f* src[1] = {pSrc};
    return dv::Bounce<Complex32f, 1>(src, pDst, len, [=](auto in, Complex32f* out, int n) { return tulsNormalize_32fc(in[0], out, n, vSub, vDiv); });
  }
  if constexpr (kLevel == kMX) {
    // The wider reciprocal gives 1 for 41 / 41 where the float form falls just short. The
    // subtraction below is still rounded to float before it is widened.
    const double r = 1.0 / static_cast<double>(vDiv);
    for (int i = 0; i < len; ++i) {
      const float a = pSrc[i].re - vSub.re, b = pSrc[i].im - vSub.im;
      pDst[i] = Complex32f{static_cast<float>(static_cast<double>(a) * r), static_cast<float>(static_cast<double>(b) * r)};
    }
  } else {
    const float r = 1.0f / vDiv;
    // Lanes alternate vSub.re and vSub.im to match the interleaved data, so each vector must start
    // at a real part. The divisor is real, which lets rv hold one value in all lanes.
    VF sv;
    for (int i = 0; i < simd::kLanes<VF>; i += 2) {
      sv[i] = vSub.re;
      sv[i + 1] = vSub.im;
    }
    const VF rv = simd::Splat<VF>(r);
    dv::Map<VF>(pSrc, pDst, len, [sv, rv](VF x) { return (x - sv) * rv; },
                [vSub, r](Complex32f z) { return Complex32f{(z.re - vSub.re) * r, (z.im - vSub.im) * r}; });
  }
  return tulStsNoErr;
}

namespace {
// x converted to a 32-bit integer in the current rounding mode after limiting it from above to 2147483520 (a NaN
// too), then saturated to 16 bits.
inline int16_t NormTo16(float v) {
  // 2147483520 is 2^31 - 128, the largest float below 2^31; the next one would not fit int32_t.
  // The comparison is false for a NaN, which therefore ends as 32767. There is no lower limit, so
  // hugely negative values depend on what the conversion returns.
  const float c = v < 2147483520.0f ? v : 2147483520.0f;
  const int32_t k = dv::CvtRoundScalar(c);
  return static_cast<int16_t>(k > 32767 ? 32767 : (k < -32768 ? -32768 : k));
}
// Restores the caller's control register with the invalid flag cleared.
struct CsrInvalidCleared {
  // Reads the register when the guard is constructed, so the guard must be declared before any
  // float work. Writing the saved value back also drops the other flags raised in between.
  uint32_t saved = dv::GetCsr();
  ~CsrInvalidCleared() { dv::SetCsr(saved & ~1u); }
};
}  // namespace

void ownsNormalize_16s_Sfs(int32_t vSub, int32_t vDiv, const int16_t* pSrc, int16_t* pDst, int len,
                           const float* pScale) {
  CsrInvalidCleared guard;
  // There is no zero test here: vDiv = 0 makes r infinite, an element equal to vSub then becomes 0
  // * infinity, a NaN, and is stored as 32767.
  const float r = 1.0f / static_cast<float>(vDiv);
  const float m = *pScale;
  for (int i = 0; i < len; ++i) {
    // vSub spans the full 32-bit range, so the difference is taken unsigned, where it wraps
    // instead of overflowing: -32768 minus 2147483647 becomes 2147450881.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(pSrc[i]) - static_cast<uint32_t>(vSub));
    // Two separate roundings, in this order; folding r * m into one factor could change results.
    // With source 400, vSub 100, vDiv 4 and scale 0.5, the steps are 300, 75, 37.5, stored as 38
    // under round-to-nearest-even.
    pDst[i] = NormTo16((static_cast<float>(d) * r) * m);
  }
}

void ownsNormalize_16sc_Sfs(const Complex16s* pSub, int32_t vDiv, const Complex16s* pSrc, Complex16s* pDst, int len,
                            const float* pScale) {
  CsrInvalidCleared guard;
  const float r = 1.0f / static_cast<float>(vDiv);
  const float m = *pScale;
  const int32_t sr = pSub->re, si = pSub->im;
  for (int i = 0; i < len; ++i) {
    // The difference of two 16-bit parts lies within 65535 of zero, so it needs no wrapping and
    // converts to float exactly.
    const float a = static_cast<float>(pSrc[i].re - sr), b = static_cast<float>(pSrc[i].im - si);
    pDst[i] = Complex16s{NormTo16((a * r) * m), NormTo16((b * r) * m)};
  }
}

void ownsNormalize_64f(const double* pSub, const double* pMul, const double* pSrc, double* pDst, int len) {
  // Both parameters are copied before anything is written, so an output that covers them cannot
  // change them midway. The factor arrives ready to multiply; no divisor is seen or refused here.
  const double s = *pSub, m = *pMul;
  const VD sv = simd::Splat<VD>(s), mv = simd::Splat<VD>(m);
  dv::Map<VD>(pSrc, pDst, len, [sv, mv](VD x) { return (x - sv) * mv; }, [s, m](double x) { return (x - s) * m; });
}

void ownsNormalize_64fc(const Complex64f* pSub, const double* pMul, const Complex64f* pSrc, Complex64f* pDst,
                        int len) {
  const Complex64f s = *pSub;
  const double m = *pMul;
  // The right-hand side is complete before the store, so exact in-place use works.
  for (int i = 0; i < len; ++i) pDst[i] = Complex64f{(pSrc[i].re - s.re) * m, (pSrc[i].im - s.im) * m};
}

}  // namespace quillon::QUILLON_LEVEL_NS
