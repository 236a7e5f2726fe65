// Thresholds of real and integer vectors: clamping against one level (LT raises, GT lowers), replacement by a
// value beyond a level or beyond two levels, and magnitude thresholds that keep the sign. Each element rule is one
// generic expression used for single elements and for vectors alike, so every step of a call (head, vectors,
// tail) applies the same rule; where levels treat NaN, equal zeros or signed zeros differently, the level's own
// rule is chosen at compile time. Minimum and maximum take their operands in a fixed order: max(a, b) is a when
// a > b and b otherwise (the second operand on equality or NaN), as the processor's instructions do.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/simd.h"
#include "vector/addc/walk.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

template <class X>
inline X Max(X a, X b) {
  return a > b ? a : b;
}
template <class X>
inline X Min(X a, X b) {
  return a < b ? a : b;
}

// A constant in the shape of x: the scalar itself, or every lane of a vector (a plain broadcast, which the compiler
// keeps out of the loop; floats go through their bit pattern so that -0.0 stays -0.0).
template <class X, class T>
inline X Bc(T c) {
  if constexpr (std::is_arithmetic_v<X>) {
    return c;
  } else if constexpr (std::is_floating_point_v<T>) {
    using IV = simd::Vec<int32_t, sizeof(X)>;
    return reinterpret_cast<X>(IV{} + static_cast<int32_t>(Bits(c)));
  } else {
    return X{} + c;
  }
}

// Selection by a comparison result, for scalars (bool) and vectors (lane masks) alike.
template <class M, class X>
inline X Pick(M m, X a, X b) {
  return m ? a : b;
}

// Float bit patterns as integers and back, for scalars and vectors alike (the frame's bit views).
template <class X>
inline auto AsBits(X x) {
  if constexpr (std::is_arithmetic_v<X>) return Bits(x);
  else return As<simd::Vec<uint32_t, sizeof(X)>>(x);
}
template <class U>
inline auto AsFloats(U u) {
  if constexpr (std::is_arithmetic_v<U>) return FromBits(u);
  else return As<simd::Vec<float, sizeof(U)>>(u);
}

// Runs rule(x) over n elements of src into dst (src may be dst): vectors of the level's width and single elements.
template <class T, class Rule>
inline void Each(const T* src, T* dst, std::size_t n, const Rule& rule) {
  using V = simd::Vec<T>;
  addc::Walk<V, 1>(
      src, dst, n, [&](V v) { return rule(v); }, [&](std::size_t, T x) { return rule(x); });
}

// --- Clamping against one level -------------------------------------------------------------------------------

// Out of place the element is the first operand of max/min (the level wins ties, NaN and opposite zeros); in place
// mx, e9 and l9 put the level first (the element wins), m7 to y8 keep the element first.
template <bool kGreater, bool kLevelFirst, class T>
void Clamp(const T* src, T* dst, std::size_t n, T level) {
  Each(src, dst, n, [level](auto x) {
    using X = decltype(x);
    const X l = Bc<X>(level);
    if constexpr (kLevelFirst) return kGreater ? Min(l, x) : Max(l, x);
    else return kGreater ? Min(x, l) : Max(x, l);
  });
}

inline constexpr bool kInPlaceLevelFirst = kLevel == kMX || kLevel >= kE9;

template <class T, bool kGreater>
StatusCode ClampOut(const T* src, T* dst, int len, T level) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  Clamp<kGreater, false>(src, dst, static_cast<std::size_t>(len), level);
  return tulStsNoErr;
}

template <class T, bool kGreater>
StatusCode ClampIn(T* p, int len, T level) {
  if (p == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Integers have no NaN and no signed zero: both orders give the same result.
  Clamp<kGreater, std::is_floating_point_v<T> && kInPlaceLevelFirst>(p, p, static_cast<std::size_t>(len), level);
  return tulStsNoErr;
}

inline bool BadRelation(CompareOp op) { return op != CompareLess && op != CompareGreater; }

// --- Replacement by a value beyond one level ----------------------------------------------------------------------

// Keep-test: LT keeps x >= L, GT keeps x <= L, everything else (NaN included) becomes the value. Replace-test: LT
// replaces x < L, GT replaces x > L, everything else (NaN included) stays.
template <bool kGreater, bool kKeepTest>
void ReplaceBeyond(const float* src, float* dst, std::size_t n, float level, float value) {
  Each(src, dst, n, [level, value](auto x) {
    using X = decltype(x);
    const X l = Bc<X>(level), v = Bc<X>(value);
    if constexpr (kKeepTest) return kGreater ? Pick(x <= l, x, v) : Pick(x >= l, x, v);
    else return kGreater ? Pick(x > l, v, x) : Pick(x < l, v, x);
  });
}

// Which rule each level applies to each form.
template <bool kGreater, bool kInPlace>
inline constexpr bool kKeepTest = kGreater ? (!kInPlace && (kLevel == kMX || kLevel >= kE9))
                                           : (!kInPlace || kLevel != kMX);

template <bool kGreater, bool kInPlace>
StatusCode ValueBeyond(const float* src, float* dst, int len, float level, float value) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ReplaceBeyond<kGreater, kKeepTest<kGreater, kInPlace>>(src, dst, static_cast<std::size_t>(len), level, value);
  return tulStsNoErr;
}

// --- Two levels, two values -------------------------------------------------------------------------------------

// x < low gives lowValue, x > high gives highValue, else x. A NaN element: mx out of place gives highValue, mx in
// place keeps it, the vector levels give lowValue.
template <bool kInPlace, class T>
void TwoSided(const T* src, T* dst, std::size_t n, T lo, T loV, T hi, T hiV) {
  Each(src, dst, n, [=](auto x) {
    using X = decltype(x);
    const X l = Bc<X>(lo), lv = Bc<X>(loV), h = Bc<X>(hi), hv = Bc<X>(hiV);
    if constexpr (kLevel == kMX && !kInPlace) return Pick(x < l, lv, Pick(x <= h, x, hv));
    else if constexpr (kLevel == kMX) return Pick(x < l, lv, Pick(x > h, hv, x));
    else return Pick(l <= x, Pick(x > h, hv, x), lv);
  });
}

template <bool kInPlace, class T>
StatusCode TwoLevels(const T* src, T* dst, int len, T lo, T loV, T hi, T hiV) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (lo > hi) return tulStsThresholdErr;  // ordered: a NaN level passes
  TwoSided<kInPlace>(src, dst, static_cast<std::size_t>(len), lo, loV, hi, hiV);
  return tulStsNoErr;
}

// --- Magnitude thresholds -----------------------------------------------------------------------------------------

// Magnitude above the level: max(min(x, L), -L), with -L = 0 - L.
template <class T>
void AbsAbove(const T* src, T* dst, std::size_t n, T level) {
  const T neg = static_cast<T>(T{0} - level);
  Each(src, dst, n, [level, neg](auto x) {
    using X = decltype(x);
    return Max(Min(x, Bc<X>(level)), Bc<X>(neg));
  });
}

// Integer magnitude below the level: x >= 0 becomes max(x, L), a negative x min(x, -L).
void AbsBelow(const int32_t* src, int32_t* dst, std::size_t n, int32_t level) {
  const int32_t neg = -level;  // level >= 0
  Each(src, dst, n, [level, neg](auto x) {
    using X = decltype(x);
    return Pick(x > Bc<X>(-1), Max(x, Bc<X>(level)), Min(x, Bc<X>(neg)));
  });
}

// Float magnitude below the level. mx, e9, l9 compare and select: L > |x| gives L for x >= 0 and -L otherwise,
// anything else stays bit for bit. m7 to y8 keep x's sign bit over max(|x|, L).
void AbsBelow(const float* src, float* dst, std::size_t n, float level) {
  const float neg = 0.0f - level;
  Each(src, dst, n, [level, neg](auto x) {
    using X = decltype(x);
    const auto sign = AsBits(x) & Bc<decltype(AsBits(x))>(0x80000000u);
    const X mag = AsFloats(AsBits(x) & Bc<decltype(AsBits(x))>(0x7FFFFFFFu));
    const X l = Bc<X>(level);
    if constexpr (kLevel == kMX || kLevel >= kE9) {
      return Pick(l > mag, Pick(x >= Bc<X>(0.0f), l, Bc<X>(neg)), x);
    } else {
      return AsFloats(AsBits(Max(mag, l)) | sign);
    }
  });
}

template <bool kBelow, class T>
StatusCode Magnitude(const T* src, T* dst, int len, T level) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (level < 0) return tulStsThreshNegLevelErr;  // ordered: -0 and NaN pass
  if constexpr (kBelow) AbsBelow(src, dst, static_cast<std::size_t>(len), level);
  else AbsAbove(src, dst, static_cast<std::size_t>(len), level);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsThreshold_32f(const float* pSrc, float* pDst, int len, float level, CompareOp relOp) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (BadRelation(relOp)) return tulStsBadArgErr;
  return relOp == CompareGreater ? ClampOut<float, true>(pSrc, pDst, len, level)
                                 : ClampOut<float, false>(pSrc, pDst, len, level);
}
StatusCode tulsThreshold_32f_I(float* pSrcDst, int len, float level, CompareOp relOp) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (BadRelation(relOp)) return tulStsBadArgErr;
  return relOp == CompareGreater ? ClampIn<float, true>(pSrcDst, len, level)
                                 : ClampIn<float, false>(pSrcDst, len, level);
}

#define QUILLON_CLAMP(code, T)                                                                                 \
  StatusCode tulsThreshold_LT_##code(const T* pSrc, T* pDst, int len, T level) {                              \
    return ClampOut<T, false>(pSrc, pDst, len, level);                                                         \
  }                                                                                                            \
  StatusCode tulsThreshold_GT_##code(const T* pSrc, T* pDst, int len, T level) {                              \
    return ClampOut<T, true>(pSrc, pDst, len, level);                                                          \
  }                                                                                                            \
  StatusCode tulsThreshold_LT_##code##_I(T* pSrcDst, int len, T level) { return ClampIn<T, false>(pSrcDst, len, level); } \
  StatusCode tulsThreshold_GT_##code##_I(T* pSrcDst, int len, T level) { return ClampIn<T, true>(pSrcDst, len, level); }

QUILLON_CLAMP(16s, int16_t)
QUILLON_CLAMP(32s, int32_t)
QUILLON_CLAMP(32f, float)
#undef QUILLON_CLAMP

StatusCode tulsThreshold_LTVal_32f(const float* pSrc, float* pDst, int len, float level, float value) {
  return ValueBeyond<false, false>(pSrc, pDst, len, level, value);
}
StatusCode tulsThreshold_LTVal_32f_I(float* pSrcDst, int len, float level, float value) {
  return ValueBeyond<false, true>(pSrcDst, pSrcDst, len, level, value);
}
StatusCode tulsThreshold_GTVal_32f(const float* pSrc, float* pDst, int len, float level, float value) {
  return ValueBeyond<true, false>(pSrc, pDst, len, level, value);
}
StatusCode tulsThreshold_GTVal_32f_I(float* pSrcDst, int len, float level, float value) {
  return ValueBeyond<true, true>(pSrcDst, pSrcDst, len, level, value);
}

StatusCode tulsThreshold_LTValGTVal_32f(const float* pSrc, float* pDst, int len, float lowLevel, float lowValue,
                                        float highLevel, float highValue) {
  return TwoLevels<false>(pSrc, pDst, len, lowLevel, lowValue, highLevel, highValue);
}
StatusCode tulsThreshold_LTValGTVal_32f_I(float* pSrcDst, int len, float lowLevel, float lowValue, float highLevel,
                                          float highValue) {
  return TwoLevels<true, float>(pSrcDst, pSrcDst, len, lowLevel, lowValue, highLevel, highValue);
}
StatusCode tulsThreshold_LTValGTVal_32s(const int32_t* pSrc, int32_t* pDst, int len, int32_t lowLevel,
                                        int32_t lowValue, int32_t highLevel, int32_t highValue) {
  return TwoLevels<false>(pSrc, pDst, len, lowLevel, lowValue, highLevel, highValue);
}
StatusCode tulsThreshold_LTValGTVal_32s_I(int32_t* pSrcDst, int len, int32_t lowLevel, int32_t lowValue,
                                          int32_t highLevel, int32_t highValue) {
  return TwoLevels<true, int32_t>(pSrcDst, pSrcDst, len, lowLevel, lowValue, highLevel, highValue);
}

#define QUILLON_ABS(code, T)                                                                                   \
  StatusCode tulsThreshold_LTAbs_##code(const T* pSrc, T* pDst, int len, T level) {                           \
    return Magnitude<true>(pSrc, pDst, len, level);                                                            \
  }                                                                                                            \
  StatusCode tulsThreshold_LTAbs_##code##_I(T* pSrcDst, int len, T level) {                                   \
    return Magnitude<true, T>(pSrcDst, pSrcDst, len, level);                                                   \
  }                                                                                                            \
  StatusCode tulsThreshold_GTAbs_##code(const T* pSrc, T* pDst, int len, T level) {                           \
    return Magnitude<false>(pSrc, pDst, len, level);                                                           \
  }                                                                                                            \
  StatusCode tulsThreshold_GTAbs_##code##_I(T* pSrcDst, int len, T level) {                                   \
    return Magnitude<false, T>(pSrcDst, pSrcDst, len, level);                                                  \
  }

QUILLON_ABS(32f, float)
QUILLON_ABS(32s, int32_t)
#undef QUILLON_ABS

}  // namespace quillon::QUILLON_LEVEL_NS
