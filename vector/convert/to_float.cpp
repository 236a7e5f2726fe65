// Conversions into floating point: single <-> double precision, integers to single or double precision, and
// signed integers scaled by 2^-sf. Every conversion is exact except 32s -> 32f (and 32s32f_Sfs), which rounds once
// by the caller's rounding field, and double -> single, which limits to a bound first and then rounds by the
// caller's field. Only double -> single touches the control register: its limit compares NaNs, so it runs with every
// exception masked (no trap in a host that unmasked one) and puts the caller's register back exactly, flags included.
//
// Level differences of the narrowing 64f -> 32f: mx, e9 and l9 limit to the largest single exactly and pass a NaN
// through; m7 to y8 limit to 3.402823466e38 (a little below) and turn a NaN into that bound.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/scale.h"
#include "vector/convert/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cvt::V;

template <class S, class D>
constexpr int Fit() {
  return cvt::Fit<S, D, simd::kFloatBytes>();
}

template <class S, class D>
struct Widen {
  template <int N>
  V<D, N> operator()(V<S, N> x) const {
#if QUILLON_LEVEL >= QUILLON_E9
    // One widening and one 256-bit conversion (the generic forms split them into 128-bit halves).
    if constexpr (std::is_same_v<S, float> && std::is_same_v<D, double> && N == 4) {
      return reinterpret_cast<V<D, N>>(_mm256_cvtps_pd(reinterpret_cast<__m128>(x)));
    }
#endif
#if QUILLON_LEVEL >= QUILLON_L9
    if constexpr (std::is_same_v<D, float> && N == 8 && sizeof(S) <= 2) {
      __m128i w = _mm_setzero_si128();
      std::memcpy(&w, &x, sizeof x);
      __m256i i;
      if constexpr (std::is_same_v<S, int16_t>) i = _mm256_cvtepi16_epi32(w);
      else if constexpr (std::is_same_v<S, uint16_t>) i = _mm256_cvtepu16_epi32(w);
      else if constexpr (std::is_same_v<S, int8_t>) i = _mm256_cvtepi8_epi32(w);
      else i = _mm256_cvtepu8_epi32(w);
      return reinterpret_cast<V<D, N>>(_mm256_cvtepi32_ps(i));
    }
    if constexpr (std::is_same_v<S, int32_t> && std::is_same_v<D, double> && N == 4) {
      return reinterpret_cast<V<D, N>>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(x)));
    }
#endif
    return __builtin_convertvector(x, V<D, N>);
  }
};

template <class S, class D, int N>
struct Scaled {
  D m;
  V<D, N> operator()(V<S, N> x) const { return Widen<S, D>{}.template operator()<N>(x) * m; }
};

template <int N, class S, class D>
StatusCode Plain(const S* src, D* dst, int len, std::ptrdiff_t streamAbove = 0) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  cvt::Map<N>(src, dst, len, [](V<S, N> x) { return Widen<S, D>{}.template operator()<N>(x); }, streamAbove);
  return tulStsNoErr;
}

// Non-temporal stores of the widening 32f -> 64f (about 2 MiB of traffic at m7, 4 MiB at u8 to y8).
constexpr std::ptrdiff_t Widen32f64fStream() {
  if constexpr (kLevel == kM7) return 174770;
  else if constexpr (kLevel >= kU8 && kLevel <= kY8) return 349533;
  else return 0;
}

// Non-temporal stores of the scaled 16s -> 64f kernels.
constexpr std::ptrdiff_t Scaled16s64fStream() {
  if constexpr (kLevel == kMX) return 0;
  else if constexpr (kLevel == kM7) return 209723;
  else return 419438;
}

inline int Limit(int sf, int lo, int hi) { return sf < lo ? lo : (sf > hi ? hi : sf); }

template <int N, class S, class D>
StatusCode WithScale(const S* src, D* dst, int len, int sf, int lo, int hi, std::ptrdiff_t streamAbove = 0) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (sf == 0) {
    cvt::Map<N>(src, dst, len, [](V<S, N> x) { return Widen<S, D>{}.template operator()<N>(x); }, streamAbove);
  } else {
    const int s = Limit(sf, lo, hi);
    const D m = static_cast<D>(frame::ScaleMultiplier(s));  // a power of two in the range of D: exact
    cvt::Map<N>(src, dst, len, Scaled<S, D, N>{m}, streamAbove);
  }
  return tulStsNoErr;
}

// The narrowing bound of the level.
constexpr double NarrowBound() {
  return (kLevel >= kM7 && kLevel <= kY8) ? 3.402823466e38 : 3.4028234663852886e38;
}

// Four doubles at a time. The operand order of the processor's minimum and maximum (the second operand where
// either is a NaN) carries the NaN rule of the level.
struct Narrow {
  static V<double, 4> Limit(V<double, 4> x) {
    using DV = V<double, 4>;
    const DV hi = DV{} + NarrowBound(), lo = -hi;
    if constexpr (kLevel >= kM7 && kLevel <= kY8) return cvt::Max(cvt::Min(x, hi), lo);  // a NaN gives the bound
    else return cvt::Max(lo, cvt::Min(hi, x));                                          // a NaN passes
  }
  V<float, 4> operator()(V<double, 4> x) const { return __builtin_convertvector(Limit(x), V<float, 4>); }
};

// The narrowing loop; out of line, so that none of its floating-point work moves across the control register
// writes around it.
__attribute__((noinline)) void Narrow64f32f(const double* pSrc, float* pDst, int len) {
  int i = 0;
#if QUILLON_LEVEL >= QUILLON_E9
  // Eight at a time with one 32-byte store.
  using DV = V<double, 4>;
  for (; i + 8 <= len; i += 8) {
    const __m128 a = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(Narrow::Limit(simd::LoadV<DV>(pSrc + i))));
    const __m128 b = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(Narrow::Limit(simd::LoadV<DV>(pSrc + i + 4))));
    _mm256_storeu_ps(pDst + i, _mm256_insertf128_ps(_mm256_castps128_ps256(a), b, 1));
  }
#endif
  if (i < len) cvt::Map<4>(pSrc + i, pDst + i, len - i, Narrow{});
}

}  // namespace

StatusCode tulsConvert_32f64f(const float* pSrc, double* pDst, int len) {
  return Plain<Fit<float, double>()>(pSrc, pDst, len, Widen32f64fStream());
}

StatusCode tulsConvert_64f32f(const double* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  cvt::UnderCsr(cvt::kKeepRounding, [&] { Narrow64f32f(pSrc, pDst, len); });
  return tulStsNoErr;
}

StatusCode tulsConvert_8u32f(const uint8_t* pSrc, float* pDst, int len) { return Plain<Fit<uint8_t, float>()>(pSrc, pDst, len); }
StatusCode tulsConvert_8s32f(const int8_t* pSrc, float* pDst, int len) { return Plain<Fit<int8_t, float>()>(pSrc, pDst, len); }
StatusCode tulsConvert_16s32f(const int16_t* pSrc, float* pDst, int len) { return Plain<Fit<int16_t, float>()>(pSrc, pDst, len); }
StatusCode tulsConvert_16u32f(const uint16_t* pSrc, float* pDst, int len) { return Plain<Fit<uint16_t, float>()>(pSrc, pDst, len); }
StatusCode tulsConvert_32s32f(const int32_t* pSrc, float* pDst, int len) { return Plain<Fit<int32_t, float>()>(pSrc, pDst, len); }
StatusCode tulsConvert_32s64f(const int32_t* pSrc, double* pDst, int len) { return Plain<Fit<int32_t, double>()>(pSrc, pDst, len); }

StatusCode tulsConvert_16s32f_Sfs(const int16_t* pSrc, float* pDst, int len, int scaleFactor) {
  return WithScale<Fit<int16_t, float>()>(pSrc, pDst, len, scaleFactor, -112, 126);
}
StatusCode tulsConvert_32s32f_Sfs(const int32_t* pSrc, float* pDst, int len, int scaleFactor) {
  return WithScale<Fit<int32_t, float>()>(pSrc, pDst, len, scaleFactor, -96, 126);
}
StatusCode tulsConvert_16s64f_Sfs(const int16_t* pSrc, double* pDst, int len, int scaleFactor) {
  return WithScale<Fit<int16_t, double>()>(pSrc, pDst, len, scaleFactor, -1008, 1022, Scaled16s64fStream());
}
StatusCode tulsConvert_32s64f_Sfs(const int32_t* pSrc, double* pDst, int len, int scaleFactor) {
  return WithScale<Fit<int32_t, double>()>(pSrc, pDst, len, scaleFactor, -992, 1022);
}

}  // namespace quillon::QUILLON_LEVEL_NS
