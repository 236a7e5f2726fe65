// Square roots of float, complex and double vectors, and the short-tail routine.
//
// Real float: mx takes the correctly rounded root of every x >= 0 and writes 0xffc00000 (warning +3) for anything
// else, NaN included. The vector levels take the reciprocal-square-root estimate refined by Newton-Raphson steps
// in blocks (16 elements at m7, u8, n8 and y8, 32 at e9, 16 with a fused second-order step at l9) and the exact
// instruction for the head, the tail and any block holding an input that is not a positive normal number (l9 runs
// its head and tail through ownsSqrtTail_32f). A negative input gives 0xffc00000 and the warning; a NaN passes
// through quietly. Around the work they mask every exception and put back the caller's controls and the invalid
// and divide-by-zero flags.
//
// Complex float: the principal root from the halved parts a = re/2, b = im/2 and n = a*a + b*b:
//   mx:            single precision with exact roots;
//   m7, u8, n8:    an element rule for a head element, blocks of 8 on the estimate (all 8 exact when some n is
//                  below 2^-126), the sign of the imaginary part taken from the sign bit of b;
//   y8, e9, l9:    a lane rule: zero n gives zeros, the rest on the estimate.
// Where single precision would lose n (it underflows or overflows although the input is finite and not zero) the
// element is computed in double precision, so every finite input gets its principal root.
//
// The arrays need not be aligned even to 4 bytes: every level walks the addresses it is given (the head, which the
// destination address decides, takes exact roots or the element rule), with unaligned loads and stores.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using dv::Any;

constexpr uint32_t kNegNaN = 0xffc00000u;

// ---- control register guard of the real kernels ----------------------------------------------------------------
struct SqrtCsrGuard {
  uint32_t saved;
  SqrtCsrGuard() : saved(dv::GetCsr()) {
    if ((saved & 0x1F80u) != 0x1F80u) dv::SetCsr((saved | 0x1F80u) & 0xFFE0u);
  }
  ~SqrtCsrGuard() {
    const uint32_t now = dv::GetCsr();
    if ((saved & 0xFFDFu) != (now & 0xFFDFu)) dv::SetCsr((saved & 0xFFC5u) | (now & 0x003Au));
  }
};

// ---- real float lanes ------------------------------------------------------------------------------------------
template <class V>
inline auto PositiveNormal(V x) {
  const auto b = dv::Bits(x);
  return (b >= 0x00800000) & (b < 0x7f800000);
}
template <class V>
inline int NegativeLanes(V x) { return dv::MoveMask(x < simd::Splat<V>(0.0f)); }

template <class V>
inline V EstimateRoot(V x) {
  const V y = dv::Rsqrt(x);
  const V s = x * y;
  const V h = s * simd::Splat<V>(-0.5f);
  return (y * s - simd::Splat<V>(3.0f)) * h;
}

#if QUILLON_LEVEL >= QUILLON_L9
template <class V>
inline V FusedRoot(V x) {
  const V y = dv::Rsqrt(x);
  const V e = simd::Fma(-(x * y), y, simd::Splat<V>(1.0f));
  const V t = simd::Fma(simd::Splat<V>(0.375f), e, simd::Splat<V>(0.5f));
  return x * simd::Fma(t, e * y, y);
}
#endif

inline float FusedRootScalar(float x) {
  const float y = dv::RsqrtScalar(x);
  const float e = __builtin_fmaf(-(x * y), y, 1.0f);
  const float t = __builtin_fmaf(0.375f, e, 0.5f);
  return x * __builtin_fmaf(t, e * y, y);
}

inline float ExactOne(float x, int& flag) {
  if (x < 0.0f) flag = 1;
  return dv::SqrtScalar(x);
}

// A block of NV vectors: the estimate when every input is a positive normal number, else exact roots.
template <int NV, class V>
inline void RootBlock(const float* src, float* dst, int& flag) {
  constexpr int kL = simd::kLanes<V>;
  V x[NV];
  auto ok = PositiveNormal(x[0] = simd::Load<V>(src));
  for (int j = 1; j < NV; ++j) ok &= PositiveNormal(x[j] = simd::Load<V>(src + j * kL));
  if (dv::MoveMask(ok) == (1 << kL) - 1) {
    for (int j = 0; j < NV; ++j) {
#if QUILLON_LEVEL >= QUILLON_L9
      simd::Store(dst + j * kL, FusedRoot(x[j]));
#else
      simd::Store(dst + j * kL, EstimateRoot(x[j]));
#endif
    }
  } else {
    for (int j = 0; j < NV; ++j) {
      flag |= NegativeLanes(x[j]);
      simd::Store(dst + j * kL, dv::Sqrt(x[j]));
    }
  }
}

int RealKernel(const float* src, float* dst, int len) {
  SqrtCsrGuard guard;
  int flag = 0;
  int i = 0;
  if constexpr (kLevel == kL9) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(dst);
    if ((a & 0x1c) != 0) {
      int k = 8 - static_cast<int>((a & 0x1c) / 4);
      if (k > len) k = len;
      flag |= ownsSqrtTail_32f(src, dst, k);
      i = k;
    }
    for (; len - i >= 16; i += 16) RootBlock<2, simd::Vec<float, 32>>(src + i, dst + i, flag);
    if (i < len) flag |= ownsSqrtTail_32f(src + i, dst + i, len - i);
    return flag;
  } else {
    constexpr int kBlock = 4 * simd::kLanes<VF>;
    // A destination off a 4-byte boundary leaves the head after at most 3 (7 at e9) elements, unaligned.
    while (i < len && (reinterpret_cast<uintptr_t>(dst + i) & (sizeof(VF) - 4)) != 0) {
      simd::StoreOne(dst + i, ExactOne(simd::LoadOne(src + i), flag));
      ++i;
    }
    for (; len - i >= kBlock; i += kBlock) RootBlock<4, VF>(src + i, dst + i, flag);
    for (; i < len; ++i) simd::StoreOne(dst + i, ExactOne(simd::LoadOne(src + i), flag));
    return flag;
  }
}

// ---- complex float ---------------------------------------------------------------------------------------------
// The principal root in double precision (finite input, not zero).
inline Complex32f WideRoot(float re, float im) {
  const double a = 0.5 * static_cast<double>(re), b = 0.5 * static_cast<double>(im);
  const double t = dv::SqrtScalar(dv::SqrtScalar(a * a + b * b) + __builtin_fabs(a));
  const double q = __builtin_fabs(b) / t;
  const double r = a >= 0 ? t : q;
  double i = a >= 0 ? q : t;
  if (b < 0) i = -i;
  return Complex32f{static_cast<float>(r), static_cast<float>(i)};
}

// Whether single precision loses this element: finite parts, not both zero, a*a + b*b out of the normal range.
inline bool NeedsWide(float re, float im) {
  const float a = 0.5f * re, b = 0.5f * im;
  const float n = a * a + b * b;
  const bool finite = __builtin_fabsf(re) < __builtin_inff() && __builtin_fabsf(im) < __builtin_inff();
  return finite && !(re == 0.0f && im == 0.0f) && !(n >= 0x1p-126f && n < __builtin_inff());
}

Complex32f GenericRoot(Complex32f z) {
  if (NeedsWide(z.re, z.im)) return WideRoot(z.re, z.im);
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  if (a == 0.0f) {
    const float r = dv::SqrtScalar(__builtin_fabsf(b));
    return b >= 0.0f ? Complex32f{r, r} : Complex32f{r, 0.0f - r};
  }
  float t = dv::SqrtScalar(dv::SqrtScalar(a * a + b * b) + __builtin_fabsf(a));
  if (a < 0.0f && b < 0.0f) t = 0.0f - t;
  const float q = (t != 0.0f || t != t) ? b / t : t;
  return a > 0.0f ? Complex32f{t, q} : Complex32f{q, t};
}

// Element rule of the 4-lane design (its head element).
Complex32f ElementRoot(Complex32f z) {
  if (NeedsWide(z.re, z.im)) return WideRoot(z.re, z.im);
  const float a = 0.5f * z.re, b = 0.5f * z.im;
  const float n = a * a + b * b;
  if (n == 0.0f || n != n) return Complex32f{n, n};
  const float t = dv::SqrtScalar(dv::SqrtScalar(n) + __builtin_fabsf(a));
  const float q = __builtin_fabsf(b) / t;
  Complex32f r = a >= 0.0f ? Complex32f{t, q} : Complex32f{q, t};
  if (b < 0.0f) r.im = 0.0f - r.im;
  return r;
}

template <class V>
using IL = simd::IntLanes<V>;
using simd::DupIm;
using simd::DupRe;
using simd::EvenLanes;

// Lanes whose n = a*a + b*b is out of the normal range (candidates for the double-precision root).
template <class V>
inline int WideLanes(V n) {
  return dv::MoveMask(~(n >= simd::Splat<V>(0x1p-126f)) | ~(n < simd::Splat<V>(__builtin_inff())));
}

template <class V>
inline void PatchWide(int lanes, const Complex32f* src, V& r) {
  if (lanes == 0) return;
  constexpr int kE = sizeof(V) / 8;
  Complex32f out[kE];
  simd::Store(out, r);
  for (int e = 0; e < kE; ++e)
    if (((lanes >> (2 * e)) & 3) != 0) {
      const Complex32f z = simd::LoadOne(src + e);
      if (NeedsWide(z.re, z.im)) out[e] = WideRoot(z.re, z.im);
    }
  r = simd::Load<V>(out);
}

// Scheme of m7, u8 and n8: a block of 8 elements in four 4-float vectors.

inline void BlockA(const VF4 (&z)[4], VF4 (&out)[4]) {
  const VF4 half = simd::Splat<VF4>(0.5f), three = simd::Splat<VF4>(3.0f);
  VF4 a[4], b[4], n[4];
  bool exact = false;
  for (int j = 0; j < 4; ++j) {
    a[j] = DupRe(z[j]) * half;
    b[j] = DupIm(z[j]) * half;
    n[j] = a[j] * a[j] + b[j] * b[j];
    exact = exact || Any(n[j] < simd::Splat<VF4>(0x1p-126f));
  }
  for (int j = 0; j < 4; ++j) {
    const VF4 aa = dv::Abs(a[j]), ab = dv::Abs(b[j]);
    VF4 t, q;
    if (exact) {
      const VF4 m = dv::Sqrt(n[j]);
      t = dv::Sqrt(m + aa);
      const VF4 d = dv::Select(t == simd::Splat<VF4>(0.0f), half, t);
      q = ab / d;
    } else {
      const VF4 y1 = dv::Rsqrt(n[j]);
      const VF4 s = n[j] * y1;
      const VF4 m = (s * simd::Splat<VF4>(-0.5f)) * (y1 * s - three);
      const VF4 w = m + aa;
      const VF4 y2 = dv::Rsqrt(w);
      const VF4 r = ((y2 * y2) * w - three) * (y2 * simd::Splat<VF4>(-0.5f));
      t = w * r;
      q = r * ab;
    }
    const auto aneg = dv::Bits(a[j]) < 0;
    const VF4 re = dv::Select(aneg, q, t);
    VF4 im = dv::Select(aneg, t, q);
    im = dv::Select(dv::Bits(b[j]) < 0, (im - im) - im, im);
    out[j] = dv::Select(EvenLanes<VF4>(), re, im);
  }
}

void ComplexKernelA(const Complex32f* src, Complex32f* dst, int len) {
  int i = 0;
  if ((reinterpret_cast<uintptr_t>(dst) & 8) != 0) {
    simd::StoreOne(dst, ElementRoot(simd::LoadOne(src)));
    i = 1;
  }
  while (i < len) {
    const int k = len - i < 8 ? len - i : 8;
    VF4 z[4], r[4];
    Complex32f in[8];
    if (k == 8) {
      std::memcpy(in, src + i, sizeof in);
    } else {
      for (int e = 0; e < 8; ++e) in[e] = simd::LoadOne(src + i + e % k);  // repeat loaded elements
    }
    for (int j = 0; j < 4; ++j) z[j] = simd::Load<VF4>(in + 2 * j);
    BlockA(z, r);
    for (int j = 0; j < 4; ++j) {
      const VF4 a = DupRe(z[j]) * 0.5f, b = DupIm(z[j]) * 0.5f;
      PatchWide(WideLanes(a * a + b * b), in + 2 * j, r[j]);
    }
    Complex32f out[8];
    for (int j = 0; j < 4; ++j) simd::Store(out + 2 * j, r[j]);
    std::memcpy(dst + i, out, sizeof(Complex32f) * static_cast<size_t>(k));
    i += k;
  }
}

// Scheme of y8, e9 and l9: every lane by the lane rule.
template <class V>
inline V LaneRoot(V z, const Complex32f* src) {
  const V half = simd::Splat<V>(0.5f), three = simd::Splat<V>(3.0f);
  const V a = DupRe(z) * half, b = DupIm(z) * half;
  const V n = a * a + b * b;
  const auto zero = n == simd::Splat<V>(0.0f);
  const bool anyZero = Any(zero);
  const V nn = anyZero ? dv::Select(zero, three, n) : n;
  const V y1 = dv::Rsqrt(nn);
  const V s = nn * y1;
  const V m = (half * s) * (three - y1 * s);
  const V w = dv::Abs(a) + m;
  const V y2 = dv::Rsqrt(w);
  V r = (half * y2) * (three - (w * y2) * y2);
  if (anyZero) r = dv::Select(zero, simd::Splat<V>(0.0f), r);
  const V t = w * r, q = dv::Abs(b) * r;
  const auto apos = simd::Splat<V>(0.0f) <= a;
  const V re = dv::Select(apos, t, q);
  V im = dv::Select(apos, q, t);
  const auto bneg = (b < simd::Splat<V>(0.0f)) | (b != b);
  im = im * dv::Select(bneg, simd::Splat<V>(-1.0f), simd::Splat<V>(1.0f));
  V out = dv::Select(EvenLanes<V>(), re, im);
  PatchWide(WideLanes(n), src, out);
  return out;
}

void ComplexKernelB(const Complex32f* src, Complex32f* dst, int len) {
  constexpr int kE = sizeof(VF) / 8;
  int i = 0;
  for (; len - i >= kE; i += kE) simd::Store(dst + i, LaneRoot(simd::Load<VF>(src + i), src + i));
  if (i < len) {
    Complex32f in[kE];
    for (int e = 0; e < kE; ++e) in[e] = e < len - i ? simd::LoadOne(src + i + e) : Complex32f{3.0f, 3.0f};
    const VF r = LaneRoot(simd::Load<VF>(in), in);
    dv::StorePart(dst + i, r, len - i);
  }
}

}  // namespace

// ---- exported ------------------------------------------------------------------------------------------------
StatusCode tulsSqrt_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  int flag = 0;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) {
      const float x = simd::LoadOne(pSrc + i);
      if (x >= 0.0f) {
        simd::StoreOne(pDst + i, dv::SqrtScalar(x));
      } else {
        simd::StoreOne(pDst + i, FromBits(kNegNaN));
        flag = 1;
      }
    }
  } else {
    flag = RealKernel(pSrc, pDst, len);
  }
  return flag ? tulStsSqrtNegArg : tulStsNoErr;
}
StatusCode tulsSqrt_32f_I(float* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsSqrt_32f(pSrcDst, pSrcDst, len);
}

StatusCode tulsSqrt_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) simd::StoreOne(pDst + i, GenericRoot(simd::LoadOne(pSrc + i)));
  } else if constexpr (kLevel <= kN8) {
    ComplexKernelA(pSrc, pDst, len);
  } else {
    ComplexKernelB(pSrc, pDst, len);
  }
  return tulStsNoErr;
}
StatusCode tulsSqrt_32fc_I(Complex32f* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsSqrt_32fc(pSrcDst, pSrcDst, len);
}

// ---- short tail and doubles ----------------------------------------------------------------------------------
int ownsSqrtTail_32f(const float* pSrc, float* pDst, int count) {
  const int n = count & 15;
  alignas(64) float x[16];
  for (int i = 0; i < 16; ++i) x[i] = i < n ? simd::LoadOne(pSrc + i) : 1.0f;
  int flag = 0;
  bool special = false;
  for (int i = 0; i < 16; ++i) {
    const uint32_t b = Bits(x[i]);
    special = special || !(b >= 0x00800000u && b < 0x7f800000u);
  }
  if (special) {
    for (int i = 0; i < 16; ++i) {
      if (x[i] < 0.0f) flag |= 1 << i;
      x[i] = dv::SqrtScalar(x[i]);
    }
  } else {
#if QUILLON_LEVEL >= QUILLON_L9
    simd::Store(x, FusedRoot(simd::Load<VF8>(x)));
    simd::Store(x + 8, FusedRoot(simd::Load<VF8>(x + 8)));
#else
    for (int i = 0; i < 16; ++i) x[i] = FusedRootScalar(x[i]);
#endif
  }
  for (int i = 0; i < n; ++i) simd::StoreOne(pDst + i, x[i]);
  return flag;
}

namespace {
inline double ExactOne64(double x, int& flag) {
  if (x < 0.0) flag = 1;
  return dv::SqrtScalar(x);
}
inline double EstimateRoot64(double x) {
  const uint64_t bx = Bits(x);
  const uint64_t bm = (bx & 0x001FFFFFFFFFFFFFull) | 0x3FE0000000000000ull;
  const double m = FromBits(bm);
  const int32_t k20 = (static_cast<int32_t>(bx >> 32) - static_cast<int32_t>(bm >> 32)) >> 1;
  const float mf = static_cast<float>(m);
  const float y0 = dv::RsqrtScalar(mf);
  const float y1 = ((y0 * y0) * mf - 3.0f) * (y0 * -0.5f);
  const double y = y1;
  const double y2 = ((y * y) * m - 3.0) * (y * -0.5);
  const double s = m * y2;
  const double r = (y2 * s - 3.0) * (s * -0.5);
  return FromBits(Bits(r) + static_cast<uint64_t>(static_cast<int64_t>(k20) * (int64_t{1} << 32)));
}
inline bool NormalAbove(double x) { return x > 0x1p-1022 && x < __builtin_inf(); }
}  // namespace

int ownsSqrt_64f(const double* pSrc, double* pDst, int len) {
  const uint32_t saved = dv::GetCsr();
  int flag = 0;
  int i = 0;
  if ((reinterpret_cast<uintptr_t>(pDst) & 8) != 0) {
    pDst[0] = ExactOne64(pSrc[0], flag);
    i = 1;
  }
  for (; len - i >= 4; i += 4) {
    const double x0 = pSrc[i], x1 = pSrc[i + 1], x2 = pSrc[i + 2], x3 = pSrc[i + 3];
    if (NormalAbove(x0) && NormalAbove(x1) && NormalAbove(x2) && NormalAbove(x3)) {
      const double r0 = EstimateRoot64(x0), r1 = EstimateRoot64(x1), r2 = EstimateRoot64(x2), r3 = EstimateRoot64(x3);
      pDst[i] = r0;
      pDst[i + 1] = r1;
      pDst[i + 2] = r2;
      pDst[i + 3] = r3;
    } else {
      const double r0 = ExactOne64(x0, flag), r1 = ExactOne64(x1, flag), r2 = ExactOne64(x2, flag),
                   r3 = ExactOne64(x3, flag);
      pDst[i] = r0;
      pDst[i + 1] = r1;
      pDst[i + 2] = r2;
      pDst[i + 3] = r3;
    }
  }
  for (; i < len; ++i) pDst[i] = ExactOne64(pSrc[i], flag);
  const uint32_t now = dv::GetCsr();
  if (((now ^ saved) & 1u) != 0) dv::SetCsr(now & ~1u);
  return flag;
}

}  // namespace quillon::QUILLON_LEVEL_NS
