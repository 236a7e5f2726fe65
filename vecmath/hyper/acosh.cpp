// Inverse hyperbolic cosine kernels of every table code: acosh x = ln(x + sqrt(x^2 - 1)), defined for x >= 1.
// EX computes one element at a time in double precision with a table reciprocal root and a table logarithm, both
// carrying low parts, and reports each domain error to the error hook as "vsAcosh". The 4-lane E7 kernels compute
// a square-root series below 1.5 and a logarithm above in single precision (low accuracy and 11 bits), or, at high
// accuracy, a vector formula for blocks of eight that are all at least 4 and a double-precision element routine
// (cubic logarithm table) for everything else. The 8-lane E9 and L9 kernels take the square root from a split
// reciprocal-root estimate and the logarithm from a polynomial around 2/3, or at high accuracy from a 129-row table
// with every sum carried in two parts; their special elements go through one routine and the error hook (the L9
// kernels, while no test seam is installed, settle the NaNs, +inf and most domain errors in vector form: the
// low-accuracy one everywhere, the high-accuracy one in its main-loop blocks).
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/hyper/arc.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

// ---- one element at a time, in double precision --------------------------------------------------------------------
#if QUILLON_CODE == QUILLON_CODE_EX

// acosh of a finite x > 1.
double AcoshEx(double X) {
  if (X >= 1.0625) {
    if (X < 268435456.0) {
      const double cx = 134217729.0 * X;
      const double xhi = cx - (cx - X);
      const double xlo = X - xhi;
      const double sq = xhi * xhi - 1.0;
      const double cross = xlo * (X + xhi);
      const double y = sq + cross;
      const double ylo = cross - (y - sq);
      double shi, slo;
      ArcRecipRoot(y, ylo, shi, slo);
      const double s = shi + slo;
      const double z = X + s;
      const double zlo = (s - ((s - z) + z)) + (X + (s - z)) + (slo - (s - shi));
      return ArcTableLog(z, zlo);
    }
    // ln 2x: the exponent one up, the significand's logarithm with no low part
    double m;
    int e;
    SplitDouble(X, m, e);
    return ArcTableLogParts(m, 0.0, e + 1);
  }
  const double t = X - 1.0;
  double shi, slo;
  ArcRecipRoot(t + t, 0.0, shi, slo);
  const double s = shi + slo;
  const double q =
      t * (-0.083333333333333329 +
           t * (0.018749999999998292 +
                t * (-0.0055803571425533235 +
                     t * (0.0018988715016353228 +
                          t * (-0.00069912872558608766 +
                               t * (0.00027110225892521564 +
                                    t * (-0.00010853766920052042 + t * 4.0159277693510412e-05)))))));
  return shi + (slo + s * q);
}

StatusCode AcoshOneByOne(const float* src, float* dst, int len) {
  if (const int e = CheckLengthFirst(len, {src, dst})) return e;
  // The 53-bit x87 word for the call, and every SSE exception masked: the caller's masks would trap on the
  // inexact results and on the invalid operation of a domain error.
  vecmath::X87FpGuard guard(0x023F);
  int status = tulStsNoErr;
  for (int i = 0; i < len; ++i) {
    const float x = src[i];
    const uint32_t b = Bits(x);
    bool domain = false;
    if ((b & 0x7F800000u) == 0x7F800000u) {
      if (b == 0xFF800000u) {
        domain = true;
      } else {
        dst[i] = x + x;
      }
    } else {
      const double X = x;
      if (X > 1.0) {
        dst[i] = static_cast<float>(AcoshEx(X));
      } else if (X == 1.0) {
        dst[i] = 0.0f;
      } else {
        domain = true;
      }
    }
    if (domain) {
      dst[i] = static_cast<float>(Opaque(0.0) / Opaque(0.0));
      status = tulStsDomain;
      vecmath::ownsMathErrorHook(tulStsDomain, i, src, src, dst, dst, "vsAcosh");
    }
  }
  return status;
}

#endif  // QUILLON_CODE == QUILLON_CODE_EX

// ---- the 4-lane kernels ----------------------------------------------------------------------------------------------
#if QUILLON_CODE == QUILLON_CODE_E7

template <bool kA11>
inline VF4 SquareRoot4(VF4 u) {
  if constexpr (kA11) {
    const VF4 r = Rsqrt4(u);
    const VF4 a = u * r;
    return a * (3.0f - a * r) * 0.5f;
  } else {
    return Sqrt4(u);
  }
}

constexpr float kSLa[5] = {1.41421354f, -0.11784739f, 0.0264545865f, -0.0075260927f, 0.00175831781f};
constexpr float kSA11[3] = {1.41419041f, -0.116985172f, 0.0215848032f};
constexpr float kLLa[8] = {0.999999821f,  -0.49997279f, 0.332732171f,  -0.244805217f,
                           0.176986828f, -0.106942639f, 0.0435116477f, -0.00836261827f};
constexpr float kLA11[4] = {0.999595404f, -0.486143112f, 0.253136694f, -0.0736413747f};

// e ln 2 + f L(f) for z = (1 + f) 2^e; `up` adds one to e.
template <bool kA11>
inline VF4 LogOf4(VF4 z, int up) {
  const VI4 zb = As<VI4>(z);
  const VF4 e = __builtin_convertvector(((zb & 0x7F800000) - 0x3F800000) >> 23, VF4) + static_cast<float>(up);
  const VF4 f = As<VF4>((zb & 0x007FFFFF) | 0x3F800000) - 1.0f;
  const VF4 L = kA11 ? HornerFromConstant(f, kLA11) : HornerFromConstant(f, kLLa);
  return e * 0.693147182f + f * L;
}

// Every lane by the ordinary formula, then, when a lane is not ordinary, the corrections of the special lanes.
template <bool kA11>
inline VF4 AcoshLanes4(VF4 x, int& status) {
  const VI4 xb = As<VI4>(x);
  const VF4 u1 = x - 1.0f;
  const VF4 near = SquareRoot4<kA11>(u1) * (kA11 ? HornerFromConstant(u1, kSA11) : HornerFromConstant(u1, kSLa));
  const VF4 z = x + SquareRoot4<kA11>(x * x - 1.0f);
  const VF4 far = LogOf4<kA11>(z, 0);
  VI4 r = xb < 0x3FC00000 ? As<VI4>(near) : As<VI4>(far);
  const VI4 ordinary = (xb >= (kA11 ? 0x3F800001 : 0x3F800000)) & (xb <= 0x5F7FFFFF);
  if (LaneBits(ordinary) == 0xF) return As<VF4>(r);
  r = xb > 0x5F7FFFFF ? As<VI4>(LogOf4<kA11>(x, 1)) : r;
  r = xb > 0x7F7FFFFF ? xb : r;
  if constexpr (kA11) r = xb == 0x3F800000 ? simd::Splat<VI4>(0) : r;
  const VI4 domain = (xb < -8388607) | (As<VU4>(xb) < 0x3F800000u);
  if (LaneBits(domain)) status = tulStsDomain;
  return As<VF4>(r);
}

// Blocks of eight as two vectors, the rest one element at a time in a vector of that element.
template <bool kA11>
StatusCode AcoshPoly(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<8>(
      src, dst, len,
      [](const VF4* x, VF4* r, int& status) {
        int s0 = tulStsNoErr, s1 = tulStsNoErr;
        r[0] = AcoshLanes4<kA11>(x[0], s0);
        r[1] = AcoshLanes4<kA11>(x[1], s1);
        if (s0 | s1) status = tulStsDomain;
      },
      [](VF4 x, int& status) { return AcoshLanes4<kA11>(x, status); });
}

// The high-accuracy vector formula, for 4 <= x <= the largest float.
inline VF4 AcoshBig4(VF4 x) {
  const VI4 huge = As<VI4>(x) > 0x5F0AC723;
  const VF4 z = As<VF4>(huge ? As<VI4>(x) : As<VI4>(x + Sqrt4(x * x - 1.0f)));
  return ArcLog4(z) + As<VF4>(huge & As<VI4>(simd::Splat<VF4>(0.693147182f)));
}

inline bool Big(uint32_t b) { return static_cast<int32_t>(b) >= 0x40800000 && b <= 0x7F7FFFFFu; }

// One element of the high-accuracy kernel that the vector formula does not take.
void ownsAcoshElem_32f(const float* src, float* dst, int index, int& status) {
  const float x = src[index];
  const uint32_t b = Bits(x);
  if (static_cast<int32_t>(b) < 0x3F800000) {
    if (b > 0xFF800000u) {
      std::memcpy(dst + index, &b, 4);
    } else {
      const uint32_t nan = 0x7FFFFFFFu;
      std::memcpy(dst + index, &nan, 4);
      status = tulStsDomain;
    }
  } else if (b >= 0x7F800000u) {
    std::memcpy(dst + index, &b, 4);
  } else if (static_cast<int32_t>(b) > 0x40800000) {
    dst[index] = AcoshBig4(simd::Splat<VF4>(x))[0];
  } else {
    const double X = x;
    dst[index] = static_cast<float>(ArcCubicLog(std::sqrt(X * X - 1.0) + X));
  }
}

StatusCode AcoshHa4(const float* src, float* dst, int len) {
  return BigBlocks8<Big, AcoshBig4>(
      src, dst, len, [src, dst](uint32_t, int i, int& status) { ownsAcoshElem_32f(src, dst, i, status); });
}

#endif  // QUILLON_CODE == QUILLON_CODE_E7

// ---- the 8-lane kernels ----------------------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9

// The result and status of an input that is not above 1 and finite.
int ownsAcoshSpecial_32f(const float* px, float* pr) {
  const float x = *px;
  const double X = x;
  if (X != X) {
    *pr = static_cast<float>(X * X);
    return tulStsNoErr;
  }
  if (X == 1.0 || Bits(x) == 0x7F800000u) {
    *pr = X == 1.0 ? 0.0f : x;
    return tulStsNoErr;
  }
  *pr = static_cast<float>(Opaque(__builtin_inf()) * Opaque(0.0));
  return tulStsDomain;
}

inline uint32_t Special8(VF8 x) { return LaneBits(!((x > 1.0f) & (x <= F(0x7F7FFFFF)))); }

#if QUILLON_CODE == QUILLON_CODE_L9
// The routine's domain-error result: the product inf * 0 in double (the default NaN, with the invalid flag), narrowed.
inline float AcoshDomainResult() { return static_cast<float>(Opaque(__builtin_inf()) * Opaque(0.0)); }

// The vector step of the L9 low-accuracy kernel (see vecmath::MaskedLoop), on the bit patterns of the special lanes in m: the
// NaNs x * x (the routine's square in double of the widened NaN gives the same bits and flags), +inf itself, and
// the domain errors: the zeros, the positive normal numbers below 1, the negative normal numbers and -inf, none of
// which raises a flag on widening. The denormals (whose widening raises the denormal flag, or not under
// denormals-are-zero) and 1 are left to the routine.
struct AcoshVectorStep {
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t m, int count, auto&) const {
    uint32_t nan = 0, inf = 0, domain = 0;
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), plusInf = _mm256_set1_epi32(0x7F800000);
    for (int o = 0; o < count; o += 8) {
      const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + o));
      const __m256i a = _mm256_and_si256(b, magnitude);
      const uint32_t negative = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(b)));
      const uint32_t notNaN = vm::GreaterBits8(_mm256_set1_epi32(0x7F800001), a);
      const uint32_t normal = vm::GreaterBits8(a, _mm256_set1_epi32(0x007FFFFF));
      const uint32_t zero = static_cast<uint32_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()))));
      const uint32_t belowOne = vm::GreaterBits8(_mm256_set1_epi32(0x3F800000), a);
      nan |= (~notNaN & 0xFFu) << o;
      inf |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(b, plusInf)))) << o;
      domain |= (zero | (normal & notNaN & (negative | belowOne))) << o;
    }
    constexpr auto kDomain = vm::Inline<AcoshDomainResult>{};
    return vm::SettleLanes8(in, out, count, nan & m, inf & m, __builtin_inff(), domain & m, tulStsDomain, kDomain, 0,
                            tulStsNoErr, kDomain);
  }
};
using AcoshStep = AcoshVectorStep;

// The vector step of the L9 high-accuracy kernel: AcoshVectorStep on the main loop's blocks only; head and tail
// chunks leave every special lane to the routine. In a chunk made only of special elements (and the filler) the
// precision flag comes from the formula alone: the exponent field of a NaN intermediate enters the product
// e * ln2 (low part) of the logarithm, exact for 255 and inexact for 511, so the flag follows the sign bit of the
// NaN a lane carries, and that sign follows the operand order the compiler picks in each inlined copy of the
// formula. With the step in the chunks their copy was laid out anew and a chunk could end without the flag.
struct AcoshBlockStep {
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t m, int count, auto& element) const {
    if (count < 32) return {};
    return AcoshVectorStep{}(in, out, m, count, element);
  }
};
#else
using AcoshStep = vecmath::NoVectorStep;
#endif

// Low accuracy (degree 7 in P) and 11 bits (degree 3).
template <bool kA11>
inline VF8 AcoshPoly8(VF8 x) {
  const VF8 y = kFused ? Fused(x, x, simd::Splat<VF8>(-1.0f)) : (x - 1.0f) * (x + 1.0f);
  const VF8 t = (x - 1.0f) + ArcSplitRoot8<kA11 ? 1 : 3>(y);
  return ArcLogPoly8<kA11, false>(t, simd::Splat<VF8>(0.0f), x);
}

template <bool kA11>
StatusCode AcoshPolyAvx(const float* src, float* dst, int len) {
  static const char kTag[4] = {};
  constexpr bool kQuiet = vm::kQuietReports && !kA11;
  return vm::MaskedKernel<VF8, 32, kQuiet, kQuiet>(src, dst, len, kTag, vm::Inline<AcoshPoly8<kA11>>{},
                                           vm::Inline<Special8>{}, vm::LaneOf<ownsAcoshSpecial_32f, kQuiet>(),
                                           std::conditional_t<kQuiet, AcoshStep, vecmath::NoVectorStep>{});
}

#endif  // QUILLON_CODE >= QUILLON_CODE_E9

#if QUILLON_CODE == QUILLON_CODE_L9

// High accuracy: x^2 - 1 and its root carried in two parts, the logarithm of the pair from the table row of a
// rounded reciprocal and a cubic in the remainder.
inline VF8 AcoshHa8(VF8 x) {
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VF8 q = x * x;
  const VF8 qlo = Fused(x, x, -q);
  const VF8 y = q - 1.0f;
  const VF8 yhi = Keep8(y, 0xFFFF0000u);
  const VF8 ylo = (y - yhi) + (qlo - ((y - q) + 1.0f));
  const VF8 r = Keep8(RsqrtEstimate(yhi), 0xFFFF0000u);
  const VF8 A = yhi * r, B = ylo * r;
  const VF8 h = Fused(-r, B, Fused(-r, A, one));
  const VF8 series = h * Fused(Fused(h, simd::Splat<VF8>(0.3125f), simd::Splat<VF8>(0.375f)), h,
                               simd::Splat<VF8>(0.5f));
  const VF8 c = Fused(A + B, series, B);
  const VF8 thi = (x - 1.0f) + A;
  const VF8 t = c + thi;
  return ArcLogHa8(t, (thi - t) + c, x);
}

// The classes AcoshVectorStep settles, from a block's registers: the NaNs (x * x), +inf itself, and the zeros, the
// positive normal numbers below 1, the negative normal numbers and -inf (the domain-error result, with its status).
struct AcoshBlend {
  static vm::LaneClasses8 Classes(__m256i b) {
    const __m256i a = _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i nan = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x7F800000));
    const __m256i inf = _mm256_cmpeq_epi32(b, _mm256_set1_epi32(0x7F800000));
    const __m256i zero = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    const __m256i normal = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x007FFFFF));
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), b),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(0x3F800000), a));
    const __m256i domain = _mm256_or_si256(zero, _mm256_andnot_si256(nan, _mm256_and_si256(normal, outside)));
    return {_mm256_castsi256_ps(nan), _mm256_castsi256_ps(inf), _mm256_castsi256_ps(domain), _mm256_setzero_ps()};
  }
  template <int kGroups, class Lane>
  static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane&) {
    return vm::BlendClasses8<kGroups>(x, r, Classes, __builtin_inff(), tulStsDomain,
                                      [] { return AcoshDomainResult(); }, tulStsNoErr, [] { return 0.0f; });
  }
};

// The L9 high-accuracy kernel: the blocks with special lanes blended in registers once the precision flag is up,
// `plain` (its masked loop, with the vector step in the main-loop blocks only) for the rest (see
// vm::FlagGatedBlendKernel); the formula then takes 2 in the lanes outside (1, largest float], whose tiny squares
// would slow it.
template <class Plain>
StatusCode AcoshHaL9(const float* src, float* dst, int len, Plain plain) {
  return vm::FlagGatedBlendKernel<32, vm::ClassStep<AcoshBlend>, true>(
      src, dst, len, vm::Inline<AcoshHa8>{}, vm::Inline<Special8>{}, vm::LaneOf<ownsAcoshSpecial_32f>(), plain,
      [](VF8 x) { return Select8((x > 1.0f) & (x <= F(0x7F7FFFFF)), x, simd::Splat<VF8>(2.0f)); });
}

// The masked loop of the L9 high-accuracy kernel (the vector step in the main-loop blocks only) as the plain kernel
// of AcoshHaL9 (see vm::GuardedPlain): the loop alone for the head and tail chunks and the flag-down blocks of a
// call that has made the checks and holds the guard.
struct AcoshHaPlain : vm::GuardedPlain<AcoshHaPlain> {
  [[gnu::noinline]] int Guarded(const float* s, float* d, int n) const {
    static const char kTag[4] = {};
    vm::Inline<AcoshHa8> formula;
    vm::Inline<Special8> special;
    return vm::MaskedKernelLoop<VF8, 32, true, true>(s, d, n, kTag, formula, special,
                                                     vm::LaneOf<ownsAcoshSpecial_32f>(), AcoshBlockStep{});
  }
};

#endif  // QUILLON_CODE == QUILLON_CODE_L9

// The formula of each slot of tulsAcosh_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAcoshKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return AcoshOneByOne(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kLA) return AcoshPoly<false>(pSrc, pDst, len);
  else if constexpr (F == kHA) return AcoshHa4(pSrc, pDst, len);
  else if constexpr (F == kA11) return AcoshPoly<true>(pSrc, pDst, len);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  if constexpr (F == kLA) return AcoshPolyAvx<false>(pSrc, pDst, len);
  else if constexpr (F == kA11) return AcoshPolyAvx<true>(pSrc, pDst, len);
#if QUILLON_CODE == QUILLON_CODE_L9
  else if constexpr (F == kHA) return AcoshHaL9(pSrc, pDst, len, AcoshHaPlain{});
#endif
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAcosh.h"
