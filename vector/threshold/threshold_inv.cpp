// Inverse threshold: the reciprocal of every element, its magnitude bounded by 1 / level (an element of smaller
// magnitude than the level takes the reciprocal of the level with the element's sign or phase). A zero level gives
// plain reciprocals; a zero element then gives an infinity and the warning tulStsInvZero.
//
// mx divides exactly. The vector levels use the reciprocal (and reciprocal-square-root) estimate refined by one
// Newton step, on 128-bit vectors at every level so that all of them give the same bits. Real data runs in steps
// (one and two elements to align the destination, eight at a time, then four, two, one; unused lanes hold 2), and
// a step whose divisors the estimate cannot serve is divided exactly as a whole. The real forms mask every
// floating-point exception for the call and give the caller's control and status register back unchanged; zero
// divisors are found by comparison, so denormals count as zeros when the caller has denormals-are-zero in force.
#include "frame/level.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/threshold/lanes.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using thresh::Any;
using thresh::F4;
using thresh::FC;
using thresh::I4;
using thresh::IC;
using thresh::kGroup;

// Lane masks by the exponent field: zero or denormal; infinite or NaN.
inline I4 Tiny(F4 x) { return (As<I4>(x) & 0x7F800000) == 0; }
inline I4 Huge(F4 x) { return (As<I4>(x) & 0x7F800000) == 0x7F800000; }

// Every exception masked for the call; the caller's register (flags included) written back afterwards. The
// barriers keep the arithmetic between the two writes.
class MaskedExceptions {
 public:
  MaskedExceptions() : saved_(dv::GetCsr()) {
    if ((saved_ & 0x1F80u) != 0x1F80u) dv::SetCsr(saved_ | 0x1F80u);
    asm volatile("" ::: "memory");
  }
  ~MaskedExceptions() {
    asm volatile("" ::: "memory");
    if (dv::GetCsr() != saved_) dv::SetCsr(saved_);
  }
  MaskedExceptions(const MaskedExceptions&) = delete;
  MaskedExceptions& operator=(const MaskedExceptions&) = delete;

 private:
  uint32_t saved_;
};

// --- Real data ---------------------------------------------------------------------------------------------------

// mx: exact single-precision division. Returns whether a zero element met a zero level.
bool RealMx(const float* src, float* dst, std::size_t n, float level) {
  bool zeroMet = false;
  if (level == 0.0f) {
    for (std::size_t i = 0; i < n; ++i) {
      float x;
      std::memcpy(&x, src + i, 4);
      float r;
      if (x == 0.0f) {
        r = INFINITY;
        zeroMet = true;
      } else {
        r = 1.0f / x;
      }
      std::memcpy(dst + i, &r, 4);
    }
    return zeroMet;
  }
  const float inv = 1.0f / level;
  for (std::size_t i = 0; i < n; ++i) {
    float x;
    std::memcpy(&x, src + i, 4);
    const float r = static_cast<double>(std::fabs(x)) > static_cast<double>(level) ? 1.0f / x
                    : x >= 0.0f                                                     ? inv
                                                                                    : 0.0f - inv;
    std::memcpy(dst + i, &r, 4);
  }
  return false;
}

enum class Step { Main, Edge };  // a main-loop step of eight, or a peeling or tail step

// One step of k elements (1, 2, 4 or 8) in two four-lane vectors. Returns whether a zero divisor was met.
template <bool kZeroLevel, int k, Step kind>
bool RealStep(const float* src, float* dst, float level) {
  float in[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  std::memcpy(in, src, sizeof(float) * static_cast<std::size_t>(k));
  F4 d[2];
  std::memcpy(d, in, sizeof in);
  const F4 one = thresh::Splat<F4>(1.0f), two = thresh::Splat<F4>(2.0f);
  bool zero = false, exact = false;
  for (F4& v : d) {
    if constexpr (kZeroLevel) {
      zero |= Any(v == 0.0f);
      exact |= Any(Tiny(v) | Huge(v));
    } else {
      const I4 sign = As<I4>(v) & static_cast<int32_t>(0x80000000u);
      const F4 mag = As<F4>(As<I4>(v) & 0x7FFFFFFF), l = thresh::Splat<F4>(level);
      v = As<F4>(As<I4>(mag > l ? mag : l) | sign);
      exact |= kind == Step::Main ? Any(Tiny(v) | Huge(v)) : Any(Tiny(v));
    }
  }
  F4 r[2];
  for (int j = 0; j < 2; ++j) {
    if (exact) {
      r[j] = one / d[j];
    } else {
      const F4 e = thresh::Rcp(d[j]);
      r[j] = e * (two - d[j] * e);
      if (!kZeroLevel && kind == Step::Edge) r[j] = e == 0.0f ? e : r[j];
    }
  }
  float out[8];
  std::memcpy(out, r, sizeof out);
  std::memcpy(dst, out, sizeof(float) * static_cast<std::size_t>(k));
  return zero;
}

template <bool kZeroLevel>
bool RealVector(const float* src, float* dst, std::size_t n, float level) {
  bool zero = false;
  std::size_t i = 0;
  const uintptr_t a = reinterpret_cast<uintptr_t>(dst);
  if (a & 4) {
    zero |= RealStep<kZeroLevel, 1, Step::Edge>(src, dst, level);
    i = 1;
  }
  if (n - i >= 2 && ((a + 4 * i) & 8)) {
    zero |= RealStep<kZeroLevel, 2, Step::Edge>(src + i, dst + i, level);
    i += 2;
  }
  for (; n - i >= 8; i += 8) zero |= RealStep<kZeroLevel, 8, Step::Main>(src + i, dst + i, level);
  if (n - i >= 4) {
    zero |= RealStep<kZeroLevel, 4, Step::Edge>(src + i, dst + i, level);
    i += 4;
  }
  if (n - i >= 2) {
    zero |= RealStep<kZeroLevel, 2, Step::Edge>(src + i, dst + i, level);
    i += 2;
  }
  if (n - i >= 1) zero |= RealStep<kZeroLevel, 1, Step::Edge>(src + i, dst + i, level);
  return zero;
}

StatusCode Real(const float* src, float* dst, int len, float level) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (level < 0.0f) return tulStsThreshNegLevelErr;
  const std::size_t n = static_cast<std::size_t>(len);
  bool zero;
  {
    MaskedExceptions guard;
    if constexpr (kLevel == kMX) zero = RealMx(src, dst, n, level);
    else if (level == 0.0f) zero = RealVector<true>(src, dst, n, level);
    else zero = RealVector<false>(src, dst, n, level);
  }
  return zero ? tulStsInvZero : tulStsNoErr;
}

// --- Complex data ------------------------------------------------------------------------------------------------

// (re * s, -im * s): mx negates by subtraction from zero after the product, the vector levels before it.
inline Complex32f Result(float re, float im, double s) {
  if constexpr (kLevel == kMX) return Complex32f{static_cast<float>(re * s), static_cast<float>(0.0 - im * s)};
  else return Complex32f{static_cast<float>(re * s), static_cast<float>((0.0 - im) * s)};
}

// An element whose single-precision m, or a level whose single-precision square, is zero, denormal or infinite:
// the rule on double-precision squares. A zero element at a zero level sets *zero. Small as in the group step: at
// mx where m < L2, at the vector levels where not m >= L2, so that a NaN level gives NaN parts as in every other lane.
inline Complex32f ComplexEdge(float re, float im, float level, bool* zero) {
  const double m = thresh::SquaredMagnitudeD(re, im);
  const double l2 = static_cast<double>(level) * level;
  if (level == 0.0f) {
    if (m == 0.0) {
      *zero = true;
      return Complex32f{kLevel == kMX || !std::signbit(re) ? INFINITY : -INFINITY, 0.0f};
    }
    return Result(re, im, 1.0 / m);
  }
  if (m == 0.0) {
    const float inv = 1.0f / level;
    if constexpr (kLevel == kMX) return Complex32f{inv, 0.0f};
    else return Complex32f{std::signbit(re) ? -inv : inv, (0.0f - im) * inv};
  }
  const bool small = kLevel == kMX ? m < l2 : !(m >= l2);
  return Result(re, im, small ? 1.0 / (std::sqrt(m) * level) : 1.0 / m);
}

// mx, an element whose m and L2 are in range: divisor sqrtf(m) * L where L2 > m, else m.
inline Complex32f ComplexMx(float re, float im, float level, float l2) {
  const float m = re * re + im * im;
  const float s = 1.0f / (l2 > m ? std::sqrt(m) * level : m);
  return Complex32f{re * s, 0.0f - im * s};
}

// Vector levels, groups of four elements (eight from e9 on): not small (m >= L2), the refined reciprocal of m; small, the refined reciprocal
// square root of a = m * L2. Lanes with m, L2 or a (of a small lane) out of range are done one by one.
inline bool ComplexGroup(const Complex32f* in, Complex32f* out, float level, float l2, bool l2Edge) {
  FC re, im;
  thresh::Split(in, re, im);
  const FC m = re * re + im * im;
  const FC L2 = thresh::Splat<FC>(l2);
  const IC small = ~IC(m >= L2);
  const FC r = thresh::Rcp(m);
  const FC big = r * (thresh::Splat<FC>(2.0f) - m * r);
  const FC prod = m * L2;
  const FC y = thresh::Rsqrt(prod);
  const FC little = (y * thresh::Splat<FC>(0.5f)) * (thresh::Splat<FC>(3.0f) - (prod * y) * y);
  const FC s = small ? little : big;
  FC outRe = re * s;
  FC outIm = (thresh::Splat<FC>(0.0f) - im) * s;
  const IC mEdge = thresh::OutOfRangeLanes(m) | (IC{} - (l2Edge ? 1 : 0));
  const IC aEdge = small & thresh::OutOfRangeLanes(prod);
  bool zero = false;
  if (Any(mEdge | aEdge)) {
    for (int k = 0; k < kGroup; ++k) {
      if (mEdge[k]) {
        const Complex32f e = ComplexEdge(re[k], im[k], level, &zero);
        outRe[k] = e.re;
        outIm[k] = e.im;
      } else if (aEdge[k]) {
        const float sk = 1.0f / (std::sqrt(m[k]) * level);
        outRe[k] = re[k] * sk;
        outIm[k] = 0.0f - im[k] * sk;
      }
    }
  }
  thresh::Join(out, outRe, outIm);
  return zero;
}

StatusCode Complex(const Complex32f* src, Complex32f* dst, int len, float level) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (level < 0.0f) return tulStsThreshNegLevelErr;
  const std::size_t n = static_cast<std::size_t>(len);
  const float l2 = level * level;
  const bool l2Edge = thresh::OutOfRange(l2) || level == 0.0f;
  bool zero = false;
  if constexpr (kLevel == kMX) {
    for (std::size_t i = 0; i < n; ++i) {
      Complex32f z;
      std::memcpy(&z, src + i, sizeof z);
      const float m = z.re * z.re + z.im * z.im;
      const Complex32f r = (l2Edge || thresh::OutOfRange(m)) ? ComplexEdge(z.re, z.im, level, &zero)
                                                              : ComplexMx(z.re, z.im, level, l2);
      std::memcpy(dst + i, &r, sizeof r);
    }
  } else {
    std::size_t i = 0;
    for (; i + kGroup <= n; i += kGroup) zero |= ComplexGroup(src + i, dst + i, level, l2, l2Edge);
    if (i < n) {  // the last elements, their lanes repeated
      const std::size_t k = n - i;
      Complex32f g[kGroup];
      std::memcpy(g, src + i, k * sizeof(Complex32f));
      for (std::size_t j = k; j < kGroup; ++j) g[j] = g[j - k];
      zero |= ComplexGroup(g, g, level, l2, l2Edge);
      std::memcpy(dst + i, g, k * sizeof(Complex32f));
    }
  }
  return zero ? tulStsInvZero : tulStsNoErr;
}

}  // namespace

StatusCode tulsThreshold_LTInv_32f(const float* pSrc, float* pDst, int len, float level) {
  return Real(pSrc, pDst, len, level);
}
StatusCode tulsThreshold_LTInv_32f_I(float* pSrcDst, int len, float level) {
  return Real(pSrcDst, pSrcDst, len, level);
}
StatusCode tulsThreshold_LTInv_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level) {
  return Complex(pSrc, pDst, len, level);
}
StatusCode tulsThreshold_LTInv_32fc_I(Complex32f* pSrcDst, int len, float level) {
  return Complex(pSrcDst, pSrcDst, len, level);
}

}  // namespace quillon::QUILLON_LEVEL_NS
