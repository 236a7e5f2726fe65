// Complex square root kernels. The HA kernels work in double precision two elements at a time: r = |z| by the
// double square root, t = (r + |a|)/2, and 1/sqrt(t) from the processor's single-precision estimate refined once
// in double, with no division. The LA kernels work in single precision on eight elements, scaling each element by
// an even power of two so every intermediate stays in range, with two refined estimates. Elements the vector path
// does not classify as ordinary (HA: a zero, subnormal, smallest-normal, infinite or NaN part; LA: a subnormal,
// smallest-normal, infinite or NaN part or one of magnitude 2^127 or more) are computed in double-complex
// precision. No element has a status; the caller's MXCSR masks and rounding stay in force.
#include "vecmath/code.h"

#include "vecmath/complex/element.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == 0 || QUILLON_CODE == 1 || QUILLON_CODE == 4
namespace {

using vm::As;
using vm::D;
using vm::F;
using VF4 = simd::Vec<float, 16>;
using VU4 = simd::Vec<uint32_t, 16>;
using VI4 = simd::Vec<int32_t, 16>;

inline uint32_t Mag(float v) { return cplx::Bits(v) & 0x7FFFFFFFu; }
inline uint64_t Bits64(double v) { return As<uint64_t>(v); }

inline Complex32f Element(Complex32f a) { return cplx::Step(vecmath::ownsCSqrt_64fc, a); }

// ---- double precision ----------------------------------------------------------------------------------------------
inline bool PassHA(float v) {
  const uint32_t m = Mag(v);
  return m > 0x00800000u && m < 0x7F800000u;
}

inline Complex32f OneHA(Complex32f z) {
  const double a = z.re, b = z.im;
  const double aa = vm::Opaque(std::fabs(a)), bb = vm::Opaque(std::fabs(b));
  const double r = __builtin_sqrt(a * a + b * b);
  const double t = As<double>(Bits64(r + aa) - (1ull << 52));  // (r + |a|) / 2
  const uint64_t tb = Bits64(t);
  const uint32_t f = static_cast<uint32_t>(((tb & 0x001FFFFFFFFFFFFFull) + (126ull << 52)) >> 29);
  const float est = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(As<float>(f))));
  const uint64_t E = (tb >> 52) & 0x7FF;
  const double q0 = As<double>((static_cast<uint64_t>(As<uint32_t>(est)) << 29) + ((1407ull - (E >> 1)) << 52));
  const double e = t * q0 * q0 - 1.0;
  const double q = q0 + ((0.37500417237765832 * e + -0.500002384207477) * e) * q0;
  const float u = static_cast<float>(t * q);
  const float v = static_cast<float>(q * (bb * 0.5));
  Complex32f out = std::signbit(a) && a != 0 ? Complex32f{v, u} : Complex32f{u, v};
  out.im = As<float>((As<uint32_t>(out.im) & 0x7FFFFFFFu) | (cplx::Bits(z.im) & 0x80000000u));
  return out;
}

// One pair step: ordinary elements from the vector steps, the others through the element step, then both stored
// (only the first when `n` is 1: a lone last element travels as a pair holding it twice).
inline void PairHA(const Complex32f* src, Complex32f* dst, int n) {
  const Complex32f in[2] = {src[0], n > 1 ? src[1] : src[0]};
  Complex32f out[2];
  for (int k = 0; k < 2; ++k) {
    out[k] = PassHA(in[k].re) && PassHA(in[k].im) ? OneHA(in[k]) : Element(in[k]);
  }
  for (int k = 0; k < n; ++k) dst[k] = out[k];
}

// ---- single precision, scaled --------------------------------------------------------------------------------------
inline VF4 Rsqrt(VF4 x) { return As<VF4>(_mm_rsqrt_ps(As<__m128>(x))); }

inline bool PassLA(float v) {
  const uint32_t m = Mag(v);
  return m == 0 || (m > 0x00800000u && m < 0x7F000000u);
}

inline void StepsLA(VF4 re, VF4 im, VF4& outRe, VF4& outIm) {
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
  const VF4 v = g * ai;
  const VI4 neg = As<VI4>(signR) != 0;
  const VF4 a = neg ? v : u, b = neg ? u : v;
  outRe = a;
  outIm = As<VF4>(As<VU4>(b) | signI);
}

// A group of 8 elements: all eight through the vector steps, then each failing element recomputed from its saved
// source value, then the group stored.
inline void GroupLA(const Complex32f* src, Complex32f* dst) {
  Complex32f in[8];
  for (int k = 0; k < 8; ++k) in[k] = src[k];
  Complex32f out[8];
  for (int h = 0; h < 2; ++h) {
    VF4 re, im;
    for (int k = 0; k < 4; ++k) {
      re[k] = in[4 * h + k].re;
      im[k] = in[4 * h + k].im;
    }
    // lanes that fail enter as zeros: they raise nothing and their results are replaced
    for (int k = 0; k < 4; ++k) {
      if (!(PassLA(re[k]) && PassLA(im[k]))) re[k] = im[k] = 0.0f;
    }
    VF4 ore, oim;
    StepsLA(re, im, ore, oim);
    for (int k = 0; k < 4; ++k) out[4 * h + k] = Complex32f{ore[k], oim[k]};
  }
  for (int k = 0; k < 8; ++k) {
    if (!(PassLA(in[k].re) && PassLA(in[k].im))) out[k] = Element(in[k]);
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
  if constexpr (QUILLON_CODE == 0) {  // blocks of 8 as four pairs; a tail of 1 to 7 through the 8-element scratch
    auto block = [](const Complex32f* s, Complex32f* d) {
      for (int p = 0; p < 8; p += 2) PairHA(s + p, d + p, 2);
    };
    for (; len - i >= 8; i += 8) block(src + i, dst + i);
    if (i < len) ThroughScratch<8>(src + i, dst + i, len - i, block);
  } else {  // blocks of 16 as eight pairs, then pairs, then a lone element as a pair
    for (; len - i >= 16; i += 16) {
      for (int p = 0; p < 16; p += 2) PairHA(src + i + p, dst + i + p, 2);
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
  if constexpr (QUILLON_CODE == 4) {  // a tail of 1 to 15 through the 16-element scratch, as two groups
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

}  // namespace

StatusCode QUILLON_CODE_KERNEL(cSqrt, HA)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel(pSrc, pDst, len, LoopHA);
}
#if QUILLON_CODE != 0
StatusCode QUILLON_CODE_KERNEL(cSqrt, LA)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel(pSrc, pDst, len, LoopLA);
}
#endif

#endif
}  // namespace quillon::QUILLON_CODE_NS
