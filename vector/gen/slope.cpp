// Arithmetic progressions offset + k * slope, rounded and saturated to the destination type. The integer forms
// work out where the progression leaves the range of the type and write those runs with the level's Set entry.
// The generic level forms every element from its index and rounds halves away from zero; the other levels share
// one 16-byte kernel that builds the progression by running sums and converts under the caller's rounding mode.
#include "frame/level.h"

#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using gen::MulAddL9;

// Rounding to the destination under the current rounding mode, saturated to [lo, hi]; a NaN gives lo.
template <class D>
struct SlopeStore;

template <>
struct SlopeStore<float> {
  using W = float;
  using V = simd::Vec<float, 16>;
  static void One(float* p, float x) { gen::StoreOne(p, x); }
  static void Block(float* p, V a, V b, V c, V d) {
    simd::Store(p, a);
    simd::Store(p + 4, b);
    simd::Store(p + 8, c);
    simd::Store(p + 12, d);
  }
};

template <class D, int Lo, int Hi>
struct SlopeStoreNarrow {
  using W = float;
  using V = simd::Vec<float, 16>;
  static __m128i Convert(V x) {
    const __m128 lo = _mm_set1_ps(static_cast<float>(Lo));
    const __m128 hi = _mm_set1_ps(static_cast<float>(Hi));
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(x), lo), hi));
  }
  static void One(D* p, float x) {
    x = x > static_cast<float>(Lo) ? x : static_cast<float>(Lo);
    x = x < static_cast<float>(Hi) ? x : static_cast<float>(Hi);
    gen::StoreOne(p, static_cast<D>(_mm_cvtss_si32(_mm_set_ss(x))));
  }
  static void Block(D* p, V a, V b, V c, V d) {
    const __m128i ab = _mm_packs_epi32(Convert(a), Convert(b));
    const __m128i cd = _mm_packs_epi32(Convert(c), Convert(d));
    if constexpr (sizeof(D) == 1) {
      simd::Store(p, _mm_packus_epi16(ab, cd));
    } else {
      simd::Store(p, ab);
      simd::Store(p + 8, cd);
    }
  }
};
template <>
struct SlopeStore<uint8_t> : SlopeStoreNarrow<uint8_t, 0, 255> {};
template <>
struct SlopeStore<int16_t> : SlopeStoreNarrow<int16_t, -32768, 32767> {};

template <>
struct SlopeStore<int32_t> {
  using W = double;
  using V = simd::Vec<double, 16>;
  static __m128i Convert(V x) {
    const __m128d lo = _mm_set1_pd(-2147483648.0);
    const __m128d hi = _mm_set1_pd(2147483647.0);
    return _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(x), lo), hi));
  }
  static void One(int32_t* p, double x) {
    x = x > -2147483648.0 ? x : -2147483648.0;
    x = x < 2147483647.0 ? x : 2147483647.0;
    gen::StoreOne(p, _mm_cvtsd_si32(_mm_set_sd(x)));
  }
  static void Block(int32_t* p, V a, V b, V c, V d) {
    simd::Store(p, _mm_unpacklo_epi64(Convert(a), Convert(b)));
    simd::Store(p + 4, _mm_unpacklo_epi64(Convert(c), Convert(d)));
  }
};

// The running-sum kernel of the levels above mx: n >= 1 elements from *pOffset in steps of *pSlope.
template <class D>
void ownsVectorSlope(D* pDst, int n, const typename SlopeStore<D>::W* pOffset,
                     const typename SlopeStore<D>::W* pSlope) {
  using S = SlopeStore<D>;
  using W = typename S::W;
  using V = typename S::V;
  constexpr int kL = simd::kLanes<V>;
  const W off = *pOffset, s = *pSlope;
  V lanes;
  for (int i = 0; i < kL; ++i) lanes[i] = static_cast<W>(i) * s;
  const V vs = simd::Splat<V>(s);
  const uintptr_t addr = reinterpret_cast<uintptr_t>(pDst);
  int head = n;
  if (gen::ElementAligned(pDst, sizeof(D))) {
    const int toAlign = static_cast<int>(((0 - addr) & 15) / sizeof(D));
    if (toAlign < head) head = toAlign;
  }
  int k = 0;
  for (; k < head; ++k) {
    S::One(pDst + k, lanes[0] + off);
    lanes += vs;
  }
  // Multiples of the slope formed by doubling (exact).
  const W s2 = s + s;
  const W sL = kL == 4 ? s2 + s2 : s2;
  const W sB2 = sL + sL;
  const V vL = simd::Splat<V>(sL);
  const V vB = simd::Splat<V>(sB2 + sB2);
  const V vo = simd::Splat<V>(off);
  V v0 = lanes;
  V v1 = v0 + vL;
  V v2 = v1 + vL;
  V v3 = v2 + vL;
  v0 += vo, v1 += vo, v2 += vo, v3 += vo;
  for (; n - k >= 4 * kL; k += 4 * kL) {
    S::Block(pDst + k, v0, v1, v2, v3);
    v0 += vB, v1 += vB, v2 += vB, v3 += vB;
  }
  W x = v0[0];
  for (; k < n; ++k) {
    S::One(pDst + k, x);
    x += s;
  }
}

// Element from its index at the generic level, rounded half away from zero and saturated.
inline uint8_t SlopeAt8u(float g, int j, float slope) {
  return static_cast<uint8_t>(gen::TruncClamp(g + static_cast<float>(j) * slope, 0, 255));
}
template <class W>
inline int32_t SlopeAtSigned(W offset, int j, W slope, int32_t lo, int32_t hi) {
  const W v = offset + static_cast<W>(j) * slope;
  return gen::TruncClamp(v > 0 ? v + static_cast<W>(0.5) : v - static_cast<W>(0.5), lo, hi);
}

// Index at which a boundary value says the progression crosses a limit. A NaN (possible only when 1 / slope
// overflows and the offset sits on a limit, or for a NaN argument) counts as 0: no run from there.
inline int BoundaryIndex(float b) {
  if (!(b >= 0.0f)) return 0;
  if (b >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(b);
}

inline StatusCode Fill(uint8_t v, uint8_t* p, int n) { return tulsSet_8u(v, p, n); }
inline StatusCode Fill(int16_t v, int16_t* p, int n) { return tulsSet_16s(v, p, n); }
inline StatusCode Fill(int32_t v, int32_t* p, int n) { return tulsSet_32s(v, p, n); }

template <class D, class W>
StatusCode SlopeInteger(D* pDst, int len, W offset, W slope, int32_t lo, int32_t hi) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (slope == 0) {
    W v = offset;
    if (v > 0) v += static_cast<W>(0.5);
    if (v < 0) v -= static_cast<W>(0.5);
    return Fill(static_cast<D>(gen::TruncClamp(v, lo, hi)), pDst, len);
  }
  W r;
  if constexpr (sizeof(W) == 8) {
    r = static_cast<float>(1.0 / slope);
  } else {
    r = 1.0f / slope;
  }
  const int iLow = BoundaryIndex(static_cast<float>(MulAddL9(static_cast<W>(lo) - offset, r, W(1))));
  const int iHigh = BoundaryIndex(static_cast<float>(MulAddL9(static_cast<W>(hi) - offset, r, W(1))));
  // Runs beyond the range: the far end first, then the near end, which moves the start.
  const bool rising = slope > 0;
  const int iFar = rising ? iHigh : iLow;
  const int iNear = rising ? iLow : iHigh;
  const D vFar = static_cast<D>(rising ? hi : lo);
  const D vNear = static_cast<D>(rising ? lo : hi);
  if (iFar < len) {
    Fill(vFar, pDst + iFar, len - iFar);
    len = iFar;
  }
  if (iNear >= 1 && len > 0) {
    const int m = iNear < len ? iNear : len;
    Fill(vNear, pDst, m);
    pDst += m;
    len -= m;
    offset = offset + static_cast<W>(m) * slope;
  }
  if (len == 0) return tulStsNoErr;
  if constexpr (kLevel == kMX) {
    if constexpr (sizeof(D) == 1) {
      const float g = offset + 0.5f;
      for (int j = 0; j < len; ++j) gen::StoreOne(pDst + j, SlopeAt8u(g, j, slope));
    } else {
      for (int j = 0; j < len; ++j) gen::StoreOne(pDst + j, static_cast<D>(SlopeAtSigned(offset, j, slope, lo, hi)));
    }
  } else if constexpr (sizeof(D) == 4) {
    // The conversions may raise status flags; the caller's control and status register is given back as found.
    const unsigned csr = _mm_getcsr();
    ownsVectorSlope<D>(pDst, len, &offset, &slope);
    _mm_setcsr(csr);
  } else {
    ownsVectorSlope<D>(pDst, len, &offset, &slope);
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsVectorSlope_8u(uint8_t* pDst, int len, float offset, float slope) {
  return SlopeInteger(pDst, len, offset, slope, 0, 255);
}
StatusCode tulsVectorSlope_16s(int16_t* pDst, int len, float offset, float slope) {
  return SlopeInteger(pDst, len, offset, slope, -32768, 32767);
}
StatusCode tulsVectorSlope_32s(int32_t* pDst, int len, double offset, double slope) {
  return SlopeInteger(pDst, len, offset, slope, INT32_MIN, INT32_MAX);
}

StatusCode tulsVectorSlope_32f(float* pDst, int len, float offset, float slope) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    for (int k = 0; k < len; ++k) gen::StoreOne(pDst + k, offset + static_cast<float>(k) * slope);
  } else {
    ownsVectorSlope<float>(pDst, len, &offset, &slope);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
