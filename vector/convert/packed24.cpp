// Packed 24-bit samples (three bytes, least significant first, no gaps, any address): widening to 32-bit integers
// and single precision (exact), and narrowing of 32-bit integers and singles with a scale factor, rounding to
// nearest even and saturation to 0..16777215 or -8388608..8388607. A narrowing call writes exactly 3 * len bytes.
#include "frame/level.h"

#include <cstdint>
#include <cstring>

#include "vector/convert/convert.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr int32_t kMax24u = 16777215;
constexpr int32_t kMax24s = 8388607;
constexpr int32_t kMin24s = -8388608;

inline uint32_t Read24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
inline int32_t Read24s(const uint8_t* p) { return static_cast<int32_t>(Read24(p) << 8) >> 8; }
inline void Write24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

template <class D, class F>
StatusCode Widen(const uint8_t* src, D* dst, int len, F one) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  for (int i = 0; i < len; ++i) cvt::StoreOne<D>(dst + i, one(src + 3 * static_cast<size_t>(i)));
  return tulStsNoErr;
}

template <class S, class F>
StatusCode Narrow(const S* src, uint8_t* dst, int len, F one) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  for (int i = 0; i < len; ++i) Write24(dst + 3 * static_cast<size_t>(i), one(cvt::LoadOne<S>(src + i)));
  return tulStsNoErr;
}

// x * 2^-sf for a 32-bit integer: a shift of at most 31 either way, rounding to nearest even, then the bounds.
inline uint32_t ScaleU(uint32_t x, int sf) {
  if (sf == 0) return x > kMax24u ? kMax24u : x;
  if (sf > 0) {
    const int s = sf > 31 ? 31 : sf;
    const uint64_t w = x;
    const uint64_t r = (w + ((uint64_t{1} << (s - 1)) - 1) + ((w >> s) & 1)) >> s;
    return r > kMax24u ? kMax24u : static_cast<uint32_t>(r);
  }
  const int s = sf < -31 ? 31 : -sf;
  return x > (static_cast<uint32_t>(kMax24u) >> s) ? kMax24u : x << s;
}
inline int32_t Clamp24s(int64_t v) { return static_cast<int32_t>(v < kMin24s ? kMin24s : (v > kMax24s ? kMax24s : v)); }
inline int32_t ScaleS(int32_t x, int sf) {
  if (sf == 0) return Clamp24s(x);
  if (sf > 0) return Clamp24s(scale::RoundShift(x, sf > 31 ? 31 : sf));
  const int s = sf < -31 ? 31 : -sf;
  if (x >= 0) return x > (kMax24s >> s) ? kMax24s : static_cast<int32_t>(static_cast<uint32_t>(x) << s);
  return x <= (kMin24s >> s) ? kMin24s : static_cast<int32_t>(static_cast<uint32_t>(x) << s);
}

// Single precision to 24 bits: the factor from the exponent field of the limited scale factor (0 from 127 on),
// then limits, a NaN to 0, and rounding to nearest even whatever the caller's rounding field.
template <bool kSigned>
__attribute__((noinline)) void FloatTo24(const float* src, uint8_t* dst, int len, int sf) {
  const int s = sf < -127 ? -127 : (sf > 127 ? 127 : sf);
  const float f = cvt::ExponentMultiplier32(s);
  constexpr float hi = kSigned ? 8388607.0f : 16777215.0f;
  constexpr float lo = kSigned ? -8388608.0f : 0.0f;
  for (int i = 0; i < len; ++i) {
    const float x = cvt::LoadOne<float>(src + i);
    const float v = sf == 0 ? x : x * f;
    int32_t r;
    if (v != v) r = 0;
    else if (v >= hi) r = static_cast<int32_t>(hi);
    else if (v <= lo) r = static_cast<int32_t>(lo);
    else r = _mm_cvtss_si32(_mm_set_ss(v));
    Write24(dst + 3 * static_cast<size_t>(i), static_cast<uint32_t>(r));
  }
}

template <bool kSigned>
StatusCode FloatNarrow(const float* src, uint8_t* dst, int len, int sf) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  cvt::UnderCsr(cvt::kRcNearest, [&] { FloatTo24<kSigned>(src, dst, len, sf); });
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsConvert_24u32u(const uint8_t* pSrc, uint32_t* pDst, int len) {
  return Widen(pSrc, pDst, len, [](const uint8_t* p) { return Read24(p); });
}
StatusCode tulsConvert_24s32s(const uint8_t* pSrc, int32_t* pDst, int len) {
  return Widen(pSrc, pDst, len, [](const uint8_t* p) { return Read24s(p); });
}
StatusCode tulsConvert_24u32f(const uint8_t* pSrc, float* pDst, int len) {
  return Widen(pSrc, pDst, len, [](const uint8_t* p) { return static_cast<float>(Read24(p)); });
}
StatusCode tulsConvert_24s32f(const uint8_t* pSrc, float* pDst, int len) {
  return Widen(pSrc, pDst, len, [](const uint8_t* p) { return static_cast<float>(Read24s(p)); });
}
StatusCode tulsConvert_32u24u_Sfs(const uint32_t* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  return Narrow(pSrc, pDst, len, [scaleFactor](uint32_t x) { return ScaleU(x, scaleFactor); });
}
StatusCode tulsConvert_32s24s_Sfs(const int32_t* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  return Narrow(pSrc, pDst, len,
                [scaleFactor](int32_t x) { return static_cast<uint32_t>(ScaleS(x, scaleFactor)); });
}
StatusCode tulsConvert_32f24u_Sfs(const float* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  return FloatNarrow<false>(pSrc, pDst, len, scaleFactor);
}
StatusCode tulsConvert_32f24s_Sfs(const float* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  return FloatNarrow<true>(pSrc, pDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
