// Thresholds of single-precision complex vectors on the magnitude: clamping to a level with the phase kept (LT
// raises, GT lowers), and replacement by a value beyond a level. The squared magnitude m = re*re + im*im and the
// squared level are single-precision values compared in single precision at the vector levels (double precision
// at mx); where either is zero, denormal or infinite in single precision it no longer says anything about the
// magnitude, and both are formed again in double precision (for the selection and for the factor). The vector levels scale a clamped element by the
// reciprocal-square-root estimate refined by one Newton step; elements that are not clamped keep their bits.
#include "frame/level.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "vector/threshold/lanes.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using thresh::FC;
using thresh::IC;
using thresh::kGroup;
using thresh::OutOfRange;

inline float SquaredMagnitude(Complex32f z) { return z.re * z.re + z.im * z.im; }
inline double SquaredMagnitudeD(Complex32f z) { return thresh::SquaredMagnitudeD(z.re, z.im); }

inline Complex32f Load(const Complex32f* p) {
  Complex32f z;
  std::memcpy(&z, p, sizeof z);
  return z;
}
inline void Store(Complex32f* p, Complex32f z) { std::memcpy(p, &z, sizeof z); }

// An element scaled by a double-precision factor, each part rounded once.
inline Complex32f Scaled(Complex32f z, double f) {
  return Complex32f{static_cast<float>(z.re * f), static_cast<float>(z.im * f)};
}

// --- Clamping the magnitude -------------------------------------------------------------------------------------

// mx: the comparison of the single-precision m, widened, with the exact square of the level; where m is zero,
// denormal or infinite the element is judged and scaled on its double-precision square instead, as at the vector
// levels. The factor sqrt(L2 / m) in double precision.
template <bool kInPlace>
void ClampMx(const Complex32f* src, Complex32f* dst, std::size_t n, float level, bool greater) {
  const double l2 = static_cast<double>(level) * level;
  for (std::size_t i = 0; i < n; ++i) {
    const Complex32f z = Load(src + i);
    const float mf = SquaredMagnitude(z);
    const double m = thresh::DecisionSquare(z.re, z.im, mf, false);
    const bool zero = z.re == 0.0f && z.im == 0.0f;
    if constexpr (kInPlace) {
      if (greater ? !(m > l2) : !(l2 > m)) continue;
      if (!greater && zero) {
        Store(dst + i, Complex32f{level, z.im});
        continue;
      }
      if (OutOfRange(mf)) {
        Store(dst + i, Scaled(z, std::sqrt(l2 / m)));
      } else {
        const float f = static_cast<float>(std::sqrt(l2 / m));
        Store(dst + i, Complex32f{z.re * f, z.im * f});
      }
    } else {
      if (greater ? l2 >= m : m >= l2) {
        Store(dst + i, z);
      } else if (!greater && zero) {
        Store(dst + i, Complex32f{level, 0.0f});
      } else {
        Store(dst + i, Scaled(z, std::sqrt(l2 / m)));
      }
    }
  }
}

// Vector levels: groups of four elements (eight from e9 on; the estimate gives the same lane at either width). Selected: GT where L2 < m, LT where not L2 <= m (NaN included). An LT element with both parts zero
// becomes (L, im); a selected element whose m, or a level whose L2, is out of range takes the factor
// sqrt(L2 / m) from double-precision squares; every other selected element the factor (r * h) * (3 - (m * r) * r)
// with r the estimate of 1 / sqrt(m) and h = L / 2. Returns whether any element of the group was selected.
struct ClampConsts {
  float level, l2, h;
  bool l2OutOfRange, greater;
};

inline bool ClampGroup(const Complex32f* in, Complex32f* out, const ClampConsts& c) {
  FC re, im;
  thresh::Split(in, re, im);
  const FC m = re * re + im * im;
  const FC l2 = thresh::Splat<FC>(c.l2);
  IC sel = c.greater ? IC(l2 < m) : ~IC(l2 <= m);
  // Lanes whose single-precision square (or the level's) is zero, denormal or infinite are decided on the
  // double-precision squares.
  IC range = thresh::OutOfRangeLanes(m);
  if (c.l2OutOfRange) range = IC{} - 1;
  if (thresh::Any(range)) {
    const double l2d = static_cast<double>(c.level) * c.level;
    for (int k = 0; k < kGroup; ++k) {
      if (!range[k]) continue;
      const double md = thresh::DecisionSquare(re[k], im[k], m[k], c.l2OutOfRange);
      sel[k] = (c.greater ? l2d < md : !(l2d <= md)) ? -1 : 0;
    }
  }
  if (!thresh::Any(sel)) return false;
  const FC r = thresh::Rsqrt(m);
  const FC f = (r * thresh::Splat<FC>(c.h)) * (thresh::Splat<FC>(3.0f) - (m * r) * r);
  FC outRe = sel ? re * f : re;
  FC outIm = sel ? im * f : im;
  IC special = range & sel;
  const IC zero = (re == 0.0f) & (im == 0.0f);
  if (!c.greater) special |= sel & zero;
  if (thresh::Any(special)) {
    for (int k = 0; k < kGroup; ++k) {
      if (!special[k]) continue;
      if (!c.greater && zero[k]) {
        outRe[k] = c.level;
        outIm[k] = im[k];
      } else {
        const Complex32f e = Scaled(Complex32f{re[k], im[k]},
                                    std::sqrt(static_cast<double>(c.level) * c.level /
                                              thresh::DecisionSquare(re[k], im[k], m[k], c.l2OutOfRange)));
        outRe[k] = e.re;
        outIm[k] = e.im;
      }
    }
  }
  thresh::Join(out, outRe, outIm);
  return true;
}

template <bool kInPlace>
void ClampVector(const Complex32f* src, Complex32f* dst, std::size_t n, float level, bool greater) {
  const float l2 = level * level;
  const ClampConsts c{level, l2, 0.5f * level, OutOfRange(l2), greater};
  std::size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    if (!ClampGroup(src + i, dst + i, c) && !kInPlace) std::memcpy(dst + i, src + i, kGroup * sizeof(Complex32f));
  }
  if (i < n) {  // the last elements, with pad lanes repeating the first
    const std::size_t k = n - i;
    Complex32f g[kGroup];
    std::memcpy(g, src + i, k * sizeof(Complex32f));
    for (std::size_t j = k; j < kGroup; ++j) g[j] = g[0];
    if (ClampGroup(g, g, c) || !kInPlace) std::memcpy(dst + i, g, k * sizeof(Complex32f));
  }
}

template <bool kInPlace>
StatusCode Clamp(const Complex32f* src, Complex32f* dst, int len, float level, int relOp, bool checkRelation) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (checkRelation && relOp != CompareLess && relOp != CompareGreater) return tulStsBadArgErr;
  if (level < 0.0f) return tulStsThreshNegLevelErr;
  const bool greater = relOp == CompareGreater;
  const std::size_t n = static_cast<std::size_t>(len);
  if constexpr (kLevel == kMX) {
    ClampMx<kInPlace>(src, dst, n, level, greater);
  } else if (level == 0.0f) {  // a zero level: GT clears, LT changes nothing
    if (greater) {
      for (std::size_t i = 0; i < n; ++i) Store(dst + i, Complex32f{0.0f, 0.0f});
    } else if (!kInPlace) {
      std::memcpy(dst, src, n * sizeof(Complex32f));
    }
  } else {
    ClampVector<kInPlace>(src, dst, n, level, greater);
  }
  return tulStsNoErr;
}

// --- Replacement beyond a level ---------------------------------------------------------------------------------

// Keep-test: LT keeps m >= L2, GT keeps m <= L2, everything else (NaN) takes the value. Replace-test: LT replaces
// m < L2, GT m > L2, everything else stays. mx compares double-precision squares (exact products, one rounded
// sum); the vector levels single-precision ones, in double precision where either is out of range.
template <bool kGreater, bool kInPlace>
void ReplaceBeyond(const Complex32f* src, Complex32f* dst, std::size_t n, float level, Complex32f value) {
  constexpr bool kKeepTest = kLevel == kMX ? !kInPlace : kGreater;
  const double l2d = static_cast<double>(level) * level;
  const float l2f = level * level;
  const bool l2Out = OutOfRange(l2f);
  for (std::size_t i = 0; i < n; ++i) {
    const Complex32f z = Load(src + i);
    bool replace;
    const auto judge = [&](auto m, auto l2) {
      if constexpr (kKeepTest) return kGreater ? !(m <= l2) : !(m >= l2);
      else return kGreater ? m > l2 : m < l2;
    };
    if constexpr (kLevel == kMX) {
      replace = judge(SquaredMagnitudeD(z), l2d);
    } else {
      const float mf = SquaredMagnitude(z);
      replace = (l2Out || OutOfRange(mf)) ? judge(SquaredMagnitudeD(z), l2d) : judge(mf, l2f);
    }
    if (replace) Store(dst + i, value);
    else if (!kInPlace) Store(dst + i, z);
  }
}

template <bool kGreater, bool kInPlace>
StatusCode Value(const Complex32f* src, Complex32f* dst, int len, float level, Complex32f value) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (level < 0.0f) return tulStsThreshNegLevelErr;
  ReplaceBeyond<kGreater, kInPlace>(src, dst, static_cast<std::size_t>(len), level, value);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsThreshold_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level, CompareOp relOp) {
  return Clamp<false>(pSrc, pDst, len, level, relOp, true);
}
StatusCode tulsThreshold_32fc_I(Complex32f* pSrcDst, int len, float level, CompareOp relOp) {
  return Clamp<true>(pSrcDst, pSrcDst, len, level, relOp, true);
}
StatusCode tulsThreshold_LT_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level) {
  return Clamp<false>(pSrc, pDst, len, level, CompareLess, false);
}
StatusCode tulsThreshold_LT_32fc_I(Complex32f* pSrcDst, int len, float level) {
  return Clamp<true>(pSrcDst, pSrcDst, len, level, CompareLess, false);
}
StatusCode tulsThreshold_GT_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level) {
  return Clamp<false>(pSrc, pDst, len, level, CompareGreater, false);
}
StatusCode tulsThreshold_GT_32fc_I(Complex32f* pSrcDst, int len, float level) {
  return Clamp<true>(pSrcDst, pSrcDst, len, level, CompareGreater, false);
}

StatusCode tulsThreshold_LTVal_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level,
                                    Complex32f value) {
  return Value<false, false>(pSrc, pDst, len, level, value);
}
StatusCode tulsThreshold_LTVal_32fc_I(Complex32f* pSrcDst, int len, float level, Complex32f value) {
  return Value<false, true>(pSrcDst, pSrcDst, len, level, value);
}
StatusCode tulsThreshold_GTVal_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float level,
                                    Complex32f value) {
  return Value<true, false>(pSrc, pDst, len, level, value);
}
StatusCode tulsThreshold_GTVal_32fc_I(Complex32f* pSrcDst, int len, float level, Complex32f value) {
  return Value<true, true>(pSrcDst, pSrcDst, len, level, value);
}

}  // namespace quillon::QUILLON_LEVEL_NS
