// Width changes of signed integers: sign extension (8s -> 16s, 16s -> 32s), saturation (32s -> 16s) and scaled
// narrowing (32s -> 16s with the scale-factor rule, 64s -> 32s with a rounding mode). Integer arithmetic only,
// exact at every level; no control register is involved.
#include "frame/level.h"

#include <cstdint>

#include "frame/simd.h"
#include "vector/convert/convert.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cvt::V;

// Non-temporal stores of the 16s <-> 32s conversions: about 2 MiB of traffic at m7 and y8, 4 MiB at u8, e9, l9.
constexpr std::ptrdiff_t WidthStream() {
  if constexpr (kLevel == kMX) return 0;
  else if constexpr (kLevel == kM7 || kLevel == kY8) return 349541;
  else return 699066;
}

template <class S, class D>
constexpr int Fit() {
  return cvt::Fit<S, D, simd::kIntBytes>();
}
constexpr int kI = Fit<int32_t, int16_t>();  // 32-bit lanes that fit a register of the level

template <class S, class D, int N>
struct Extend {
  V<D, N> operator()(V<S, N> x) const { return __builtin_convertvector(x, V<D, N>); }
};

template <int N>
struct Clamp16 {
  V<int16_t, N> operator()(V<int32_t, N> x) const {
    using IV = V<int32_t, N>;
    x = x < IV{} - 32768 ? IV{} - 32768 : x;
    x = x > IV{} + 32767 ? IV{} + 32767 : x;
    return __builtin_convertvector(x, V<int16_t, N>);
  }
};

// x / 2^s rounded to nearest even (1 <= s <= 31), saturated; the sum is formed in 64-bit lanes.
template <int N>
struct Down16 {
  int s;
  V<int16_t, N> operator()(V<int32_t, N> x) const {
    using LV = V<int64_t, N>;
    const LV w = __builtin_convertvector(x, LV);
    LV r = (w + ((int64_t{1} << (s - 1)) - 1) + ((w >> s) & 1)) >> s;
    r = r < LV{} - 32768 ? LV{} - 32768 : r;
    r = r > LV{} + 32767 ? LV{} + 32767 : r;
    return __builtin_convertvector(r, V<int16_t, N>);
  }
};

// x * 2^k saturated (1 <= k <= 15): compared with the bounds shifted right first.
template <int N>
struct Up16 {
  int k;
  V<int16_t, N> operator()(V<int32_t, N> x) const {
    using IV = V<int32_t, N>;
    const IV hi = IV{} + (32767 >> k), lo = IV{} + (-32768 >> k);
    IV r = x << k;
    r = x > hi ? IV{} + 32767 : r;
    r = x < lo ? IV{} - 32768 : r;
    return __builtin_convertvector(r, V<int16_t, N>);
  }
};

template <int N, class S, class D, class F>
StatusCode Run(const S* src, D* dst, int len, const F& f, std::ptrdiff_t streamAbove = 0) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  cvt::Map<N>(src, dst, len, f, streamAbove);
  return tulStsNoErr;
}

// One element of the 64s -> 32s conversion for a positive shift s (1..63).
inline int32_t Down64(int64_t x, int s, int md) {
  const int64_t q = x >> s;
  const uint64_t f = static_cast<uint64_t>(x) & ((uint64_t{1} << s) - 1);
  const uint64_t h = uint64_t{1} << (s - 1);
  int64_t r = q;
  if (md == 0) r += (x < 0 && f != 0) ? 1 : 0;
  else if (md == 1) r += (f > h || (f == h && (q & 1) != 0)) ? 1 : 0;
  else r += (x >= 0 ? f >= h : f > h) ? 1 : 0;
  return scale::Saturate<int32_t>(r);
}

}  // namespace

StatusCode tulsConvert_8s16s(const int8_t* pSrc, int16_t* pDst, int len) {
  return Run<Fit<int8_t, int16_t>()>(pSrc, pDst, len, Extend<int8_t, int16_t, Fit<int8_t, int16_t>()>{});
}
StatusCode tulsConvert_16s32s(const int16_t* pSrc, int32_t* pDst, int len) {
  return Run<kI>(pSrc, pDst, len, Extend<int16_t, int32_t, kI>{}, WidthStream());
}
StatusCode tulsConvert_32s16s(const int32_t* pSrc, int16_t* pDst, int len) {
  return Run<kI>(pSrc, pDst, len, Clamp16<kI>{}, WidthStream());
}

StatusCode tulsConvert_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  if (scaleFactor == 0) return Run<kI>(pSrc, pDst, len, Clamp16<kI>{});
  if (scaleFactor > 0) return Run<kI>(pSrc, pDst, len, Down16<kI>{scaleFactor > 31 ? 31 : scaleFactor});
  return Run<kI>(pSrc, pDst, len, Up16<kI>{scaleFactor < -15 ? 15 : -scaleFactor});
}

StatusCode tulsConvert_64s32s_Sfs(const int64_t* pSrc, int32_t* pDst, int len, RoundingMode rndMode,
                                  int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const int md = rndMode == 1 ? 1 : (rndMode == 0 ? 0 : 2);
  if (scaleFactor == 0) {
    for (int i = 0; i < len; ++i) pDst[i] = scale::Saturate<int32_t>(pSrc[i]);
  } else if (scaleFactor > 0) {
    const int s = scaleFactor > 63 ? 63 : scaleFactor;
    for (int i = 0; i < len; ++i) pDst[i] = Down64(pSrc[i], s, md);
  } else {
    const int k = scaleFactor < -31 ? 31 : -scaleFactor;
    for (int i = 0; i < len; ++i) pDst[i] = scale::Up<int32_t>(pSrc[i], k);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
