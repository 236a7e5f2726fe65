// Half precision (IEEE binary16): 16s -> 16f and 32f -> 16f with a rounding mode (1 to nearest even, 2 rejected,
// anything else toward zero), 16f -> 32f exactly, and 16f -> 16s with a rounding mode and a scale factor.
//
// Three roads, by level: mx works on bit patterns with integer operations; m7 to l9 use a rebiasing method in single
// precision (for 32f -> 16f under a rounding field set for the call); e9 and l9 use the processor's half-precision
// instructions when it has them (asked on every call). The roads differ only where stated:
// - 32f -> 16f of a NaN: mx 0x7DFF with the sign; rebiasing in mode 1 0x7FFF with the sign; otherwise a quiet NaN
//   with the sign and the top payload bits;
// - 32f -> 16f in mode 1 below the normal half range: rebiasing rounds twice (to a multiple of 2^-149 first), and mx
//   turns a magnitude of exactly 2^-25 into 2^-24;
// - 16f -> 32f of a subnormal half under denormals-are-zero: 0 on the rebiasing road;
// - 16f -> 32f of a signalling NaN: quiet on the vector roads, signalling at mx.
#include "frame/level.h"

#include <cstdint>
#include <cstring>

#include "frame/cpu.h"
#include "vector/convert/convert.h"

#if QUILLON_LEVEL >= QUILLON_E9
// The half-precision instructions are used only on the roads chosen by the feature test; no other code of this file
// uses half-precision types, so the compiler has no reason to emit them elsewhere.
#pragma GCC target("f16c")
#endif

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr uint64_t kF16cBit = 0x4000;

inline bool UseF16c() {
  if constexpr (kLevel >= kE9) return frame::ownHasCpuFeatures(kF16cBit) != 0;
  else return false;
}

// ---- 16s -> 16f (every road gives the same halves) -------------------------------------------------------------------
inline uint16_t IntToHalf(int16_t v, bool nearest) {
  if (v == 0) return 0;
  uint32_t b = Bits(static_cast<float>(v));
  if (nearest) b += 0x0FFF + ((b >> 13) & 1);
  const uint32_t sign = (b >> 16) & 0x8000;
  return static_cast<uint16_t>(sign | ((((b >> 23) & 0xFF) - 112) << 10) | ((b >> 13) & 0x3FF));
}

// ---- 16f -> 32f --------------------------------------------------------------------------------------------------------
// Exact from the bit pattern (no floating-point arithmetic on subnormal values).
inline float HalfToFloatBits(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  const uint32_t e = (h >> 10) & 0x1F;
  const uint32_t f = h & 0x3FF;
  if (e == 0) {
    const float v = static_cast<float>(f) * 5.9604644775390625e-08f;  // 2^-24
    return FromBits(Bits(v) | sign);
  }
  const uint32_t exp = e == 31 ? 255u : e + 112u;
  return FromBits(sign | (exp << 23) | (f << 13));
}

// The rebiasing road: the half moved into the single's fields, then one multiplication by 2^112.
inline float HalfToFloatRebias(uint16_t h) {
  // Sign and magnitude in place, the exponent field forced to all ones for an infinity or NaN, then one product:
  // exact for every finite half, an infinity stays, and a NaN keeps its sign and payload and comes out quiet.
  uint32_t b = (static_cast<uint32_t>(h & 0x8000) << 16) | (static_cast<uint32_t>(h & 0x7FFF) << 13);
  if ((h & 0x7C00) == 0x7C00) b |= 0x7F000000u;
  return FromBits(b) * 5.192296858534828e33f;  // 2^112
}

// ---- 32f -> 16f --------------------------------------------------------------------------------------------------------
inline uint16_t FloatToHalfBits(float x, bool nearest) {
  const uint32_t b = Bits(x);
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000);
  const uint32_t e = (b >> 23) & 0xFF;
  const uint32_t f = b & 0x7FFFFF;
  if (e == 255) return static_cast<uint16_t>(sign | (f != 0 ? 0x7DFF : 0x7C00));
  if (nearest) {
    if (e <= 101) return sign;
    if (e >= 113) {
      const uint32_t r = b + 0x0FFF + ((b >> 13) & 1);
      if (((r >> 23) & 0xFF) >= 143) return static_cast<uint16_t>(sign | 0x7C00);
      return static_cast<uint16_t>(sign | (((r + (1u << 27)) >> 13) & 0x7FFF));
    }
    const uint32_t s = 113 - e;
    uint32_t r = b + (1u << (12 + s)) - 1;
    if (((b >> (13 + s)) & 1) != 0 || s >= 10) r += 1;
    const uint32_t re = (r >> 23) & 0xFF;
    return static_cast<uint16_t>(sign | (((r & 0x7FFFFF) | 0x800000) >> (126 - re)));
  }
  if (e >= 143) return static_cast<uint16_t>(sign | 0x7BFF);
  if (e >= 113) return static_cast<uint16_t>(sign | (((b + (1u << 27)) >> 13) & 0x7FFF));
  if (e >= 103) return static_cast<uint16_t>(sign | ((f + 0x800000) >> (126 - e)));
  return sign;
}

// The rebiasing road; runs under the rounding field of the mode with flush-to-zero off.
inline uint16_t FloatToHalfRebias(float x, bool nearest) {
  const uint32_t b = Bits(x);
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000);
  const float a = FromBits(b & 0x7FFFFFFF);
  const float twoM112 = 1.925929944387236e-34f;  // 2^-112
  if (nearest) {
    const float v = a > 65536.0f ? 65536.0f : a;  // a NaN passes
    const uint32_t p = Bits(v * twoM112);
    const uint32_t q = (p + 0x0FFF + ((p >> 13) & 1)) >> 13;
    return static_cast<uint16_t>(sign | (q > 0x7FFF ? 0x7FFF : q));
  }
  const uint32_t mag = b & 0x7FFFFFFF;
  const float limit = mag >= 0x7F800000u ? 65536.0f : 65535.996f;
  const float v = a > limit ? limit : a;
  return static_cast<uint16_t>(sign | ((Bits(v * twoM112) >> 13) & 0x7FFF));
}

__attribute__((noinline)) void FloatToHalfRebiasKernel(const float* src, uint16_t* dst, int len, bool nearest) {
  for (int i = 0; i < len; ++i) cvt::StoreOne<uint16_t>(dst + i, FloatToHalfRebias(cvt::LoadOne<float>(src + i), nearest));
}

#if QUILLON_LEVEL >= QUILLON_E9
// The processor's conversions, eight lanes at a time; a partial group goes through a padded copy.
template <int kImm>
__attribute__((noinline)) void FloatToHalfF16c(const float* src, uint16_t* dst, int len) {
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_cvtps_ph(_mm256_loadu_ps(src + i), kImm));
  }
  if (i < len) {
    float in[8] = {};
    uint16_t out[8];
    std::memcpy(in, src + i, sizeof(float) * static_cast<size_t>(len - i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvtps_ph(_mm256_loadu_ps(in), kImm));
    std::memcpy(dst + i, out, sizeof(uint16_t) * static_cast<size_t>(len - i));
  }
}
inline float HalfToFloatF16c(uint16_t h) { return _mm_cvtss_f32(_mm_cvtph_ps(_mm_cvtsi32_si128(h))); }
__attribute__((noinline)) void HalfToFloatF16cKernel(const uint16_t* src, float* dst, int len) {
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
  }
  for (; i < len; ++i) cvt::StoreOne<float>(dst + i, HalfToFloatF16c(cvt::LoadOne<uint16_t>(src + i)));
}
#endif

// ---- 16f -> 16s with a scale factor ---------------------------------------------------------------------------------
inline int16_t Bound(bool negative) { return negative ? int16_t{-32768} : int16_t{32767}; }

// Integer rule: the exact value times 2^-sf, rounded (nearest even or toward zero), saturated.
inline int16_t HalfToIntRule(uint16_t h, bool nearest, int sf) {
  const bool neg = (h & 0x8000) != 0;
  const int e = (h >> 10) & 0x1F;
  const int f = h & 0x3FF;
  auto finish = [&](int64_t m) { return static_cast<int16_t>(neg ? -m : m); };
  auto down = [&](int64_t m, int k) {  // m / 2^k, 1 <= k
    if (nearest) return (m + (int64_t{1} << (k - 1)) - 1 + ((m >> k) & 1)) >> k;
    return m >> k;
  };
  if (e == 31) return f != 0 ? int16_t{0} : Bound(neg);
  if (e == 0 && f == 0) return 0;
  int64_t m;
  int64_t t;  // value = m * 2^t
  if (e == 0) {
    m = f;
    t = -24 - static_cast<int64_t>(sf);
  } else {
    m = 1024 + f;
    t = e - 25 - static_cast<int64_t>(sf);
  }
  if (t >= 0) {
    if (t > 15) return Bound(neg);
    const int64_t v = m << t;
    if (v > 32767 + (neg ? 1 : 0)) return Bound(neg);
    return finish(v);
  }
  if (-t > 12) return 0;
  const int64_t v = down(m, static_cast<int>(-t));
  if (v > 32767 + (neg ? 1 : 0)) return Bound(neg);
  return finish(v);
}

// The single-precision road for sf >= -13: the exact single value, the exponent-field factor, the bounds, and the
// conversion (by the rounding field, set to nearest for the call, or truncating).
template <bool kF16c>
__attribute__((noinline)) void HalfToIntKernel(const uint16_t* src, int16_t* dst, int len, bool nearest, int sf) {
  const float m = cvt::ExponentMultiplier32(sf);
  for (int i = 0; i < len; ++i) {
    const uint16_t h = cvt::LoadOne<uint16_t>(src + i);
    int16_t r;
    if ((h & 0x7FFF) > 0x7C00) {
      r = 0;
    } else if ((h & 0x7FFF) == 0x7C00) {
      r = Bound((h & 0x8000) != 0);
    } else {
      float v;
#if QUILLON_LEVEL >= QUILLON_E9
      if constexpr (kF16c) v = HalfToFloatF16c(h);
      else v = HalfToFloatBits(h);
#else
      v = HalfToFloatBits(h);
#endif
      float y = v * m;
      y = y > 32767.0f ? 32767.0f : (y < -32768.0f ? -32768.0f : y);
      r = static_cast<int16_t>(nearest ? _mm_cvtss_si32(_mm_set_ss(y)) : _mm_cvttss_si32(_mm_set_ss(y)));
    }
    cvt::StoreOne<int16_t>(dst + i, r);
  }
}

}  // namespace

StatusCode tulsConvert_16s16f(const int16_t* pSrc, uint16_t* pDst, int len, RoundingMode rndMode) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (rndMode == 2) return tulStsRoundModeNotSupportedErr;
  const bool nearest = rndMode == 1;
  for (int i = 0; i < len; ++i) cvt::StoreOne<uint16_t>(pDst + i, IntToHalf(cvt::LoadOne<int16_t>(pSrc + i), nearest));
  return tulStsNoErr;
}

StatusCode tulsConvert_16f32f(const uint16_t* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) cvt::StoreOne<float>(pDst + i, HalfToFloatBits(cvt::LoadOne<uint16_t>(pSrc + i)));
    return tulStsNoErr;
  }
#if QUILLON_LEVEL >= QUILLON_E9
  if (UseF16c()) {
    HalfToFloatF16cKernel(pSrc, pDst, len);
    return tulStsNoErr;
  }
#endif
  for (int i = 0; i < len; ++i) cvt::StoreOne<float>(pDst + i, HalfToFloatRebias(cvt::LoadOne<uint16_t>(pSrc + i)));
  return tulStsNoErr;
}

StatusCode tulsConvert_32f16f(const float* pSrc, uint16_t* pDst, int len, RoundingMode rndMode) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (rndMode == 2) return tulStsRoundModeNotSupportedErr;
  const bool nearest = rndMode == 1;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) {
      cvt::StoreOne<uint16_t>(pDst + i, FloatToHalfBits(cvt::LoadOne<float>(pSrc + i), nearest));
    }
    return tulStsNoErr;
  }
#if QUILLON_LEVEL >= QUILLON_E9
  if (UseF16c()) {
    cvt::UnderCsr(cvt::kKeepRounding, [&] {
      if (nearest) FloatToHalfF16c<_MM_FROUND_TO_NEAREST_INT>(pSrc, pDst, len);
      else FloatToHalfF16c<_MM_FROUND_TO_ZERO>(pSrc, pDst, len);
    });
    return tulStsNoErr;
  }
#endif
  cvt::UnderCsr(nearest ? cvt::kRcNearest : cvt::kRcTowardZero, cvt::kFlushToZero, [] {},
                [&] { FloatToHalfRebiasKernel(pSrc, pDst, len, nearest); });
  return tulStsNoErr;
}

StatusCode tulsConvert_16f16s_Sfs(const uint16_t* pSrc, int16_t* pDst, int len, RoundingMode rndMode,
                                  int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (rndMode == 2) return tulStsRoundModeNotSupportedErr;
  const bool nearest = rndMode == 1;
  if (kLevel == kMX || scaleFactor <= -14) {
    for (int i = 0; i < len; ++i) {
      cvt::StoreOne<int16_t>(pDst + i, HalfToIntRule(cvt::LoadOne<uint16_t>(pSrc + i), nearest, scaleFactor));
    }
    return tulStsNoErr;
  }
  const bool f16c = UseF16c();
  cvt::UnderCsr(nearest ? cvt::kRcNearest : cvt::kKeepRounding, [&] {
    if (f16c) HalfToIntKernel<true>(pSrc, pDst, len, nearest, scaleFactor);
    else HalfToIntKernel<false>(pSrc, pDst, len, nearest, scaleFactor);
  });
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
