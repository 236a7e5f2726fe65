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
//   from -128 down, so that every nonzero element saturates; in the caller's rounding direction, but to nearest in
//   mode 2 of the 8- and 16-bit forms at the vector levels) or from the exponent field (0 from 127, +inf from -128
//   down; double: 0 from 1023) at u8/n8 in modes 0 and 1 and for 16s and 32s at l9.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vector/convert/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cvt::V;

enum class Mult { kRepeated, kRepeatedNearest, kExponent };

// How this level forms the multiplier for destination D from source S in mode md (0, 1 or 2).
template <class S, class D>
constexpr Mult MultiplierOf(int md) {
  const bool u8 = kLevel == kU8 || kLevel == kN8;
  if constexpr (kLevel == kMX) return Mult::kRepeated;
  if constexpr (std::is_same_v<S, double>) return (u8 && md < 2) ? Mult::kExponent : Mult::kRepeated;
  if constexpr (std::is_same_v<D, int32_t>) return ((u8 && md < 2) || kLevel == kL9) ? Mult::kExponent : Mult::kRepeated;
  if constexpr (std::is_same_v<D, int16_t>) {
    if (kLevel == kL9 || (u8 && md < 2)) return Mult::kExponent;
  } else if constexpr (std::is_same_v<D, uint16_t>) {
    if (kLevel == kN8 && md < 2) return Mult::kExponent;
  } else {
    if (u8 && md < 2) return Mult::kExponent;
  }
  return md == 2 ? Mult::kRepeatedNearest : Mult::kRepeated;
}

// Lanes per step: a register of the source at the level's float width; doubles four at a time (two registers below
// e9), so that a step gives at least 16 bytes of 32-bit results.
template <class S>
constexpr int Lanes() {
  return std::is_same_v<S, float> ? simd::kFloatBytes / 4 : 4;
}
template <class S, class D, int kMode>
struct ToInt {
  static constexpr int N = Lanes<S>();
  using SV = V<S, N>;
  using IV = V<int32_t, N>;
  using UV = V<uint32_t, N>;
  S m;
  bool scaled;

  static SV Splat(S v) { return SV{} + v; }
  static IV SplatI(int32_t v) { return IV{} + v; }

  SV Scale(SV x) const { return scaled ? x * m : x; }
  IV operator()(SV x) const { return Convert<true>(Scale(x)); }

  // kNaN: y may hold NaNs. For 8- and 16-bit unsigned results the lower limit (0, taken where y is a NaN) already
  // gives the 0 of a NaN.
  template <bool kNaN>
  IV Convert(SV y) const {
    constexpr bool kMask = kNaN && !(sizeof(D) < 4 && std::is_unsigned_v<D>);
    const auto nanS = y != y;
    const IV nan = __builtin_convertvector(nanS, IV);
    IV r;
    if constexpr (sizeof(D) < 4) {
      // Limit first: every value then converts without overflow, and the bounds are integers.
      const SV lo = Splat(static_cast<S>(std::numeric_limits<D>::min()));
      const SV hi = Splat(static_cast<S>(std::numeric_limits<D>::max()));
      y = cvt::Min(cvt::Max(y, lo), hi);  // a NaN becomes lo here; its result is replaced by 0 below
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
      const SV unlimited = y;
      const IV above = __builtin_convertvector(y >= Splat(S{2147483648.0}), IV);
      const IV below = __builtin_convertvector(y <= Splat(S{-2147483648.0}), IV);
      y = cvt::Max(cvt::Min(y, top), bottom);  // a NaN becomes bottom here; its result is replaced by 0 below
      if constexpr (kMode == 0) {
        r = __builtin_convertvector(y, IV);
      } else if constexpr (kMode == 1) {
        r = cvt::ConvertByField<N, S>(y);
      } else {
        // |y| + 1/2 exactly: the truncated magnitude, plus one when the fraction is at least one half; the fraction
        // of the unlimited magnitude decides, so 2147483647.5 reaches 2^31 and saturates.
        const auto negS = y < SV{};
        const SV a = negS ? -y : y;
        const SV full = unlimited;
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
    if constexpr (kMask) r = nan ? IV{} : r;
    return r;
  }
};

// The 16-byte parts of a vector of 32-bit results.
template <int N>
inline void Parts(V<int32_t, N> v, __m128i* p) {
  if constexpr (N == 8) {
#if QUILLON_LEVEL >= QUILLON_E9
    const __m256i w = reinterpret_cast<__m256i>(v);
    p[0] = _mm256_castsi256_si128(w);
    p[1] = _mm256_extractf128_si256(w, 1);
#endif
  } else {
    p[0] = reinterpret_cast<__m128i>(v);
  }
}

// Narrows limited 32-bit results (within the range of D) to 16 bytes of D.
template <class D>
inline __m128i Pack(const __m128i* p) {
  if constexpr (sizeof(D) == 4) {
    return p[0];
  } else if constexpr (std::is_same_v<D, int16_t>) {
    return _mm_packs_epi32(p[0], p[1]);
  } else if constexpr (std::is_same_v<D, uint16_t>) {
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i q = _mm_packs_epi32(_mm_sub_epi32(p[0], bias), _mm_sub_epi32(p[1], bias));
    return _mm_xor_si128(q, _mm_set1_epi16(static_cast<short>(0x8000)));
  } else if constexpr (std::is_same_v<D, int8_t>) {
    return _mm_packs_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3]));
  } else {
    return _mm_packus_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3]));
  }
}

// Runs step(s, d) on whole steps of kStep elements, two per pass, then on the rest through a zero-padded copy.
template <int kStep, class S, class D, class Step>
inline void Steps(const S* src, D* dst, int len, const Step& step) {
  int i = 0;
  for (; i + 2 * kStep <= len; i += 2 * kStep) {
    step(src + i, dst + i);
    step(src + i + kStep, dst + i + kStep);
  }
  for (; i + kStep <= len; i += kStep) step(src + i, dst + i);
  if (i < len) {
    alignas(32) S in[kStep] = {};
    alignas(32) D out[kStep];
    std::memcpy(in, src + i, sizeof(S) * static_cast<size_t>(len - i));
    step(in, out);
    std::memcpy(dst + i, out, sizeof(D) * static_cast<size_t>(len - i));
  }
}

// Blocks of 16 bytes of destination (two at a time), then the rest through a zero-padded copy.
template <class S, class D, int kMode>
__attribute__((noinline)) void ConvertKernel(const S* src, D* dst, int len, const S* mp, int sf) {
  using F = ToInt<S, D, kMode>;
  constexpr int N = F::N;
  constexpr int kBlock = (16 / static_cast<int>(sizeof(D))) > N ? 16 / static_cast<int>(sizeof(D)) : N;
  constexpr int kVecs = kBlock / N;
  const F f{*mp, sf != 0};
  if constexpr (kLevel == kL9 && sizeof(D) < 4 && N == 8) {
    // 32 bytes of destination per step with 256-bit packs (which work within 128-bit halves, hence the permutes).
    constexpr int kWide = 32 / static_cast<int>(sizeof(D));
    auto wide = [&](const S* s, D* d) {
      using SV = typename F::SV;
      constexpr int kV = kWide / 8;
      SV y[4];
      for (int k = 0; k < kV; ++k) y[k] = f.Scale(simd::LoadV<SV>(s + 8 * k));
      // One test for NaNs per step: the lanes are masked only in a step that has one.
      __m256 u = _mm256_cmp_ps(y[0], y[kV - 1], _CMP_UNORD_Q);
      if constexpr (kV == 4) u = _mm256_or_ps(u, _mm256_cmp_ps(y[1], y[2], _CMP_UNORD_Q));
      const bool clean = _mm256_testz_ps(u, u) != 0;
      __m256i r[4];
      for (int k = 0; k < kV; ++k) {
        r[k] = reinterpret_cast<__m256i>(clean ? f.template Convert<false>(y[k]) : f.template Convert<true>(y[k]));
      }
      __m256i out;
      if constexpr (std::is_same_v<D, int16_t>) {
        out = _mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8);
      } else if constexpr (std::is_same_v<D, uint16_t>) {
        out = _mm256_permute4x64_epi64(_mm256_packus_epi32(r[0], r[1]), 0xD8);
      } else {
        const __m256i a = _mm256_packs_epi32(r[0], r[1]), b = _mm256_packs_epi32(r[2], r[3]);
        const __m256i c = std::is_same_v<D, int8_t> ? _mm256_packs_epi16(a, b) : _mm256_packus_epi16(a, b);
        out = _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    };
    Steps<kWide>(src, dst, len, wide);
    return;
  }
  auto block = [&](const S* s, D* d) {
    __m128i p[4 * kVecs];
    for (int k = 0; k < kVecs; ++k) Parts<N>(f(simd::LoadV<typename F::SV>(s + k * N)), p + k * (N / 4));
    for (int b = 0; b < kBlock * static_cast<int>(sizeof(D)) / 16; ++b) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d) + b, Pack<D>(p + b * (16 / static_cast<int>(sizeof(D))) / 4));
    }
  };
  Steps<kBlock>(src, dst, len, block);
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
  const bool callerDirection = kLevel == kMX || (std::is_same_v<S, double> && kLevel >= kE9);
  uint32_t rounding = cvt::kKeepRounding;
  if (md == 1 && !callerDirection) rounding = cvt::kRcNearest;
  // Mode 2 of the 8- and 16-bit forms rounds exactly in any direction; its multiplier is formed to nearest, so that
  // 2^128 overflows to +inf and every nonzero element saturates (formed toward zero it would be the largest finite
  // float, and small elements would convert to a few units).
  if (kind == Mult::kRepeatedNearest) rounding = cvt::kRcNearest;
  S m = S{1};
  cvt::UnderCsr(
      rounding, 0u, [&] { if (kind != Mult::kRepeatedNearest) FormMultiplier<S>(sf, kind, &m); },
      [&] {
        if (kind == Mult::kRepeatedNearest) FormMultiplier<S>(sf, kind, &m);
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
