// Conversion of single- and double-precision vectors to 8-, 16- and 32-bit integers with a rounding mode and a scale
// factor. Each element: y = x * 2^-sf (no multiplication for sf = 0), rounded (mode 0 toward zero, 1 to nearest
// even, any other value half away from zero) and saturated to the destination type; a NaN source or a NaN product
// (0 * inf, inf * 0) gives 0. No call raises a floating-point exception and every call leaves the caller's control
// register exactly as it found it.
//
// Where the levels differ:
// - mode 1 at mx (and for double sources at e9 and l9) rounds in the caller's rounding direction; the other levels
//   round to nearest for the call;
// - the multiplier outside -126..126: by repeated halving or doubling (subnormal down to 2^-149, 0 from 150, +inf
//   from -128 down; formed toward zero, hence the largest finite value, in mode 2 of the 8- and 16-bit forms at
//   the vector levels) or from the exponent field (0 from 127, +inf from -128 down; double: 0 from 1023) at u8/n8
//   in modes 0 and 1 and for 16s and 32s at l9.
#include "frame/level.h"

#include <cstdint>
#include <limits>
#include <type_traits>

#include "vector/convert/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cvt::V;

enum class Mult { kRepeated, kRepeatedTowardZero, kExponent };

// How this level forms the multiplier for destination D from source S in mode md (0, 1 or 2).
template <class S, class D>
constexpr Mult MultiplierOf(int md) {
  const bool u8 = kLevel == 2 || kLevel == 3;
  if constexpr (kLevel == 0) return Mult::kRepeated;
  if constexpr (std::is_same_v<S, double>) return (u8 && md < 2) ? Mult::kExponent : Mult::kRepeated;
  if constexpr (std::is_same_v<D, int32_t>) return ((u8 && md < 2) || kLevel == 6) ? Mult::kExponent : Mult::kRepeated;
  if constexpr (std::is_same_v<D, int16_t>) {
    if (kLevel == 6 || (u8 && md < 2)) return Mult::kExponent;
  } else if constexpr (std::is_same_v<D, uint16_t>) {
    if (kLevel == 3 && md < 2) return Mult::kExponent;
  } else {
    if (u8 && md < 2) return Mult::kExponent;
  }
  return md == 2 ? Mult::kRepeatedTowardZero : Mult::kRepeated;
}

// Lanes per step: a whole vector of the source at the level's float width, and at least 16 bytes of destination.
template <class S, class D>
constexpr int Lanes() {
  const int bySource = simd::kFloatBytes / static_cast<int>(sizeof(S));
  const int byDest = 16 / static_cast<int>(sizeof(D));
  const int n = bySource > byDest ? bySource : byDest;
  return n < 4 ? 4 : n;
}

template <class S, class D, int kMode>
struct ToInt {
  static constexpr int N = Lanes<S, D>();
  using SV = V<S, N>;
  using IV = V<int32_t, N>;
  using UV = V<uint32_t, N>;
  S m;
  bool scaled;

  static SV Splat(S v) { return SV{} + v; }
  static IV SplatI(int32_t v) { return IV{} + v; }

  V<D, N> operator()(SV x) const {
    SV y = scaled ? x * m : x;
    const auto nanS = y != y;
    const IV nan = __builtin_convertvector(nanS, IV);
    IV r;
    if constexpr (sizeof(D) < 4) {
      // Limit first: every value then converts without overflow, and the bounds are integers.
      const SV lo = Splat(static_cast<S>(std::numeric_limits<D>::min()));
      const SV hi = Splat(static_cast<S>(std::numeric_limits<D>::max()));
      y = y < lo ? lo : y;
      y = y > hi ? hi : y;
      y = nanS ? SV{} : y;
      if constexpr (kMode == 0) {
        r = __builtin_convertvector(y, IV);
      } else if constexpr (kMode == 1) {
        r = cvt::ConvertByField<N, S>(y);
      } else {
        // Half away from zero, exactly: the truncated magnitude, plus one when the fraction is at least one half.
        const auto negS = y < SV{};
        const SV a = negS ? -y : y;
        IV t = __builtin_convertvector(a, IV);
        t -= __builtin_convertvector(a - __builtin_convertvector(t, SV) >= Splat(S{0.5}), IV);
        r = __builtin_convertvector(negS, IV) ? -t : t;
      }
    } else {
      // 32-bit destination: the ends of the range by masks, the rest converted within it (a double just above
      // -2^31 still rounds to -2^31 by itself).
      constexpr bool kFloat = std::is_same_v<S, float>;
      const SV top = Splat(kFloat ? S{2147483520.0f} : S{2147483647.0});
      const SV bottom = Splat(kFloat ? S{-2147483520.0f} : S{-2147483648.0});
      const IV above = __builtin_convertvector(y >= Splat(S{2147483648.0}), IV);
      const IV below = __builtin_convertvector(y <= Splat(S{-2147483648.0}), IV);
      y = y > top ? top : y;
      y = y < bottom ? bottom : y;
      y = nanS ? SV{} : y;
      if constexpr (kMode == 0) {
        r = __builtin_convertvector(y, IV);
      } else if constexpr (kMode == 1) {
        r = cvt::ConvertByField<N, S>(y);
      } else {
        // |y| + 1/2 exactly: the truncated magnitude, plus one when the fraction is at least one half; the fraction
        // of the unlimited magnitude decides, so 2147483647.5 reaches 2^31 and saturates.
        const auto negS = y < SV{};
        const SV a = negS ? -y : y;
        const SV full = scaled ? x * m : x;
        const SV fa = full < SV{} ? -full : full;
        const IV t = __builtin_convertvector(a, IV);
        const UV u = reinterpret_cast<UV>(t) -
                     reinterpret_cast<UV>(__builtin_convertvector(fa - __builtin_convertvector(t, SV) >= Splat(S{0.5}), IV));
        const IV pos = reinterpret_cast<IV>(u);
        r = __builtin_convertvector(negS, IV) ? reinterpret_cast<IV>(UV{} - u)
                                              : (pos < IV{} ? SplatI(std::numeric_limits<int32_t>::max()) : pos);
      }
      r = above ? SplatI(std::numeric_limits<int32_t>::max()) : r;
      r = below ? SplatI(std::numeric_limits<int32_t>::min()) : r;
    }
    r = nan ? IV{} : r;
    return __builtin_convertvector(r, V<D, N>);
  }
};

template <class S, class D, int kMode>
__attribute__((noinline)) void ConvertKernel(const S* src, D* dst, int len, const S* m, int sf) {
  cvt::Map<ToInt<S, D, kMode>::N>(src, dst, len, ToInt<S, D, kMode>{*m, sf != 0});
}

template <class S>
__attribute__((noinline)) void FormMultiplier(int sf, Mult kind, S* m) {
  if (sf == 0) {
    *m = S{1};
  } else if (kind == Mult::kExponent) {
    if constexpr (std::is_same_v<S, double>) *m = cvt::ExponentMultiplier64(sf);
    else *m = cvt::ExponentMultiplier32(sf);
  } else {
    float f;
    cvt::ownsScaleMultiplier_32f(sf, &f);
    *m = static_cast<S>(f);
  }
}

template <class S, class D>
StatusCode FloatToInt(const S* src, D* dst, int len, int rndMode, int sf) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const int md = rndMode == 1 ? 1 : (rndMode == 0 ? 0 : 2);
  const Mult kind = MultiplierOf<S, D>(md);
  // Mode 1 takes the caller's direction at mx and, for double sources, at e9 and l9.
  const bool callerDirection = kLevel == 0 || (std::is_same_v<S, double> && kLevel >= 5);
  uint32_t rounding = cvt::kKeepRounding;
  if (md == 1 && !callerDirection) rounding = cvt::kRcNearest;
  if (kind == Mult::kRepeatedTowardZero) rounding = cvt::kRcTowardZero;
  S m = S{1};
  cvt::UnderCsr(
      rounding, 0u, [&] { if (kind != Mult::kRepeatedTowardZero) FormMultiplier<S>(sf, kind, &m); },
      [&] {
        if (kind == Mult::kRepeatedTowardZero) FormMultiplier<S>(sf, kind, &m);
        if (md == 0) ConvertKernel<S, D, 0>(src, dst, len, &m, sf);
        else if (md == 1) ConvertKernel<S, D, 1>(src, dst, len, &m, sf);
        else ConvertKernel<S, D, 2>(src, dst, len, &m, sf);
      });
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsConvert_32f8s_Sfs(const float* pSrc, int8_t* pDst, int len, RoundingMode rndMode, int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}
StatusCode tulsConvert_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int len, RoundingMode rndMode, int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}
StatusCode tulsConvert_32f16s_Sfs(const float* pSrc, int16_t* pDst, int len, RoundingMode rndMode, int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}
StatusCode tulsConvert_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int len, RoundingMode rndMode,
                                  int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}
StatusCode tulsConvert_32f32s_Sfs(const float* pSrc, int32_t* pDst, int len, RoundingMode rndMode, int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}
StatusCode tulsConvert_64f32s_Sfs(const double* pSrc, int32_t* pDst, int len, RoundingMode rndMode,
                                  int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, static_cast<int>(rndMode), scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
