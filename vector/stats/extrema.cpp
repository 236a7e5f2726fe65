// Extreme values: largest and smallest elements (16s, 32s, 32f) and magnitudes (32s), alone, with the position of
// their first occurrence, and both extremes together. Comparisons are strict, so among equal extremes the lowest
// position wins. Single-precision NaN: the element-by-element scans (mx, and short vectors everywhere) never let a
// NaN replace the running value; the lane scans of the vector levels keep a lane's value only where it compares
// beyond the element, so a NaN element takes its lane over until the next element in that lane.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/simd.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using stats::Lanes;

// x beats the running value m.
template <bool kMax, class T>
inline bool Beats(T x, T m) {
  return kMax ? x > m : x < m;
}

// Strict one-pass scan from element 0: the value, and its first position when pos is not null.
template <bool kMax, class T>
T ScanOne(stats::In<T> p, std::ptrdiff_t n, int* pos) {
  T m = p[0];
  int at = 0;
  if (pos == nullptr) {
    for (std::ptrdiff_t i = 1; i < n; ++i)
      if (Beats<kMax>(p[i], m)) m = p[i];
    return m;
  }
  for (std::ptrdiff_t i = 1; i < n; ++i)
    if (Beats<kMax>(p[i], m)) {
      m = p[i];
      at = i;
    }
  *pos = at;
  return m;
}

// Lane scan (vector levels): every lane starts as the first element and keeps its value only where it beats the
// element taken into it; lanes are combined by the same rule, then the elements left over. The result is always
// an element of the source.
template <bool kMax, class T>
T ScanLanes(stats::In<T> p, std::ptrdiff_t n) {
  constexpr int kN = 64 / static_cast<int>(sizeof(T)) < 16 ? 16 : 64 / static_cast<int>(sizeof(T));
  using W = stats::Wide<T, kN>;
  using V = typename W::V;
  T r = p[0];
  std::ptrdiff_t i = 0;
  if (n >= kN) {
    W m = W::Splat(p[0]);
    for (; i + kN <= n; i += kN) {
      for (int k = 0; k < kN / W::kW; ++k) {
        const V x = simd::Load<V>(p.get() + i + k * W::kW);
        m.v[k] = (kMax ? m.v[k] > x : m.v[k] < x) ? m.v[k] : x;
      }
    }
    r = m[0];
    for (int k = 1; k < kN; ++k) r = Beats<kMax>(r, T(m[k])) ? r : T(m[k]);
  }
  for (; i < n; ++i) r = Beats<kMax>(r, p[i]) ? r : p[i];
  return r;
}

// Integer value scan: plain strict loop (the compiler vectorizes it); every level gives the same result.
template <bool kMax, class T>
T ScanInt(stats::In<T> p, std::ptrdiff_t n) {
  T m = p[0];
  for (std::ptrdiff_t i = 1; i < n; ++i) m = Beats<kMax>(p[i], m) ? p[i] : m;
  return m;
}

template <class T>
inline bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// First position in p[0..n) holding the bits of v (v is known to occur).
template <class T>
int FindFirst(stats::In<T> p, std::ptrdiff_t n, T v) {
  for (std::ptrdiff_t i = 0; i < n; ++i)
    if (SameBits(p[i], v)) return i;
  return 0;
}

// Value of the level: mx scans element by element, the vector levels by lanes (integers: any order gives the same).
template <bool kMax, class T>
T Extreme(stats::In<T> p, std::ptrdiff_t n) {
  if constexpr (std::numeric_limits<T>::is_integer) return ScanInt<kMax>(p, n);
  else if constexpr (kLevel == 0) return ScanOne<kMax>(p, n, nullptr);
  else return ScanLanes<kMax>(p, n);
}

// Value and first position. Long 16s and 32f vectors at the vector levels go block by block: a block's extreme
// that beats the running one is searched for in that block only.
template <bool kMax, class T>
T ExtremeIndx(stats::In<T> p, std::ptrdiff_t n, int* pos) {
  constexpr bool kBlocks = sizeof(T) != 4 || !std::numeric_limits<T>::is_integer;
  constexpr int kThreshold = sizeof(T) == 2 ? 32 : 34;
  constexpr int kBlock = sizeof(T) == 2 ? 4096 : 2048;
  if (kLevel == 0 || !kBlocks || n < kThreshold) return ScanOne<kMax>(p, n, pos);
  T best = p[0];
  int at = 0;
  for (std::ptrdiff_t s = 0; s < n; s += kBlock) {
    const int c = n - s < kBlock ? n - s : kBlock;
    const T bm = ScanLanes<kMax>(p + s, c);
    if (Beats<kMax>(bm, best)) {
      best = bm;
      at = s + FindFirst(p + s, c, bm);
    }
  }
  *pos = at;
  return best;
}

// Magnitude of a 32-bit element saturated to 2147483647.
inline int32_t SatAbs(int32_t x) {
  const uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  return m > 2147483647u ? INT32_MAX : static_cast<int32_t>(m);
}

template <bool kMax>
int32_t AbsExtreme(stats::In<int32_t> p, std::ptrdiff_t n, int* pos) {
  int32_t m = SatAbs(p[0]);
  int at = 0;
  if (pos == nullptr) {
    for (std::ptrdiff_t i = 1; i < n; ++i) {
      const int32_t a = SatAbs(p[i]);
      m = Beats<kMax>(a, m) ? a : m;
    }
    return m;
  }
  for (std::ptrdiff_t i = 1; i < n; ++i) {
    const int32_t a = SatAbs(p[i]);
    if (Beats<kMax>(a, m)) {
      m = a;
      at = i;
    }
  }
  *pos = at;
  return m;
}

template <bool kMax, class T>
StatusCode ValueOp(const T* src0, int len, T* out) {
  const stats::In<T> src(src0);
  if (src == nullptr || out == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *out = Extreme<kMax>(src, len);
  return tulStsNoErr;
}

template <bool kMax, class T>
StatusCode IndxOp(const T* src0, int len, T* out, int* pIndx) {
  const stats::In<T> src(src0);
  if (src == nullptr || out == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (pIndx == nullptr) {
    *out = Extreme<kMax>(src, len);
    return tulStsNoErr;
  }
  int at = 0;
  const T v = ExtremeIndx<kMax>(src, len, &at);
  *out = v;
  *pIndx = at;
  return tulStsNoErr;
}

template <bool kMax>
StatusCode AbsOp(stats::In<int32_t> src, int len, int32_t* out, int* pIndx, bool indexForm) {
  if (src == nullptr || out == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (!indexForm || pIndx == nullptr) {
    *out = AbsExtreme<kMax>(src, len, nullptr);
    return tulStsNoErr;
  }
  int at = 0;
  *out = AbsExtreme<kMax>(src, len, &at);
  *pIndx = at;
  return tulStsNoErr;
}

template <class T>
StatusCode MinMaxOp(const T* src0, int len, T* pMin, T* pMax) {
  const stats::In<T> src(src0);
  if (src == nullptr || pMin == nullptr || pMax == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const T lo = Extreme<false>(src, len);
  const T hi = Extreme<true>(src, len);
  *pMin = lo;
  *pMax = hi;
  return tulStsNoErr;
}

// Both extremes and their first positions: one strict pass at mx (and for 32s everywhere); the vector levels find
// the two values and then search for the first element with the same bits.
template <class T>
StatusCode MinMaxIndxOp(const T* src0, int len, T* pMin, int* pMinIndx, T* pMax, int* pMaxIndx) {
  const stats::In<T> src(src0);
  if (src == nullptr || pMin == nullptr || pMinIndx == nullptr || pMax == nullptr || pMaxIndx == nullptr)
    return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  T lo, hi;
  int atLo = 0, atHi = 0;
  if (kLevel == 0 || (sizeof(T) == 4 && std::numeric_limits<T>::is_integer)) {
    lo = hi = src[0];
    for (std::ptrdiff_t i = 1; i < len; ++i) {
      if (src[i] < lo) {
        lo = src[i];
        atLo = i;
      }
      if (src[i] > hi) {
        hi = src[i];
        atHi = i;
      }
    }
  } else {
    lo = Extreme<false>(src, len);
    hi = Extreme<true>(src, len);
    atLo = FindFirst(src, len, lo);
    atHi = FindFirst(src, len, hi);
  }
  *pMin = lo;
  *pMinIndx = atLo;
  *pMax = hi;
  *pMaxIndx = atHi;
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsMax_16s(const int16_t* pSrc, int len, int16_t* pMax) { return ValueOp<true>(pSrc, len, pMax); }
StatusCode tulsMax_32s(const int32_t* pSrc, int len, int32_t* pMax) { return ValueOp<true>(pSrc, len, pMax); }
StatusCode tulsMax_32f(const float* pSrc, int len, float* pMax) { return ValueOp<true>(pSrc, len, pMax); }
StatusCode tulsMin_16s(const int16_t* pSrc, int len, int16_t* pMin) { return ValueOp<false>(pSrc, len, pMin); }
StatusCode tulsMin_32s(const int32_t* pSrc, int len, int32_t* pMin) { return ValueOp<false>(pSrc, len, pMin); }
StatusCode tulsMin_32f(const float* pSrc, int len, float* pMin) { return ValueOp<false>(pSrc, len, pMin); }
StatusCode tulsMaxAbs_32s(const int32_t* pSrc, int len, int32_t* pMaxAbs) {
  return AbsOp<true>(pSrc, len, pMaxAbs, nullptr, false);
}
StatusCode tulsMinAbs_32s(const int32_t* pSrc, int len, int32_t* pMinAbs) {
  return AbsOp<false>(pSrc, len, pMinAbs, nullptr, false);
}

StatusCode tulsMaxIndx_16s(const int16_t* pSrc, int len, int16_t* pMax, int* pIndx) {
  return IndxOp<true>(pSrc, len, pMax, pIndx);
}
StatusCode tulsMaxIndx_32s(const int32_t* pSrc, int len, int32_t* pMax, int* pIndx) {
  return IndxOp<true>(pSrc, len, pMax, pIndx);
}
StatusCode tulsMaxIndx_32f(const float* pSrc, int len, float* pMax, int* pIndx) {
  return IndxOp<true>(pSrc, len, pMax, pIndx);
}
StatusCode tulsMinIndx_16s(const int16_t* pSrc, int len, int16_t* pMin, int* pIndx) {
  return IndxOp<false>(pSrc, len, pMin, pIndx);
}
StatusCode tulsMinIndx_32s(const int32_t* pSrc, int len, int32_t* pMin, int* pIndx) {
  return IndxOp<false>(pSrc, len, pMin, pIndx);
}
StatusCode tulsMinIndx_32f(const float* pSrc, int len, float* pMin, int* pIndx) {
  return IndxOp<false>(pSrc, len, pMin, pIndx);
}
StatusCode tulsMaxAbsIndx_32s(const int32_t* pSrc, int len, int32_t* pMaxAbs, int* pIndx) {
  return AbsOp<true>(pSrc, len, pMaxAbs, pIndx, true);
}
StatusCode tulsMinAbsIndx_32s(const int32_t* pSrc, int len, int32_t* pMinAbs, int* pIndx) {
  return AbsOp<false>(pSrc, len, pMinAbs, pIndx, true);
}

StatusCode tulsMinMax_16s(const int16_t* pSrc, int len, int16_t* pMin, int16_t* pMax) {
  return MinMaxOp(pSrc, len, pMin, pMax);
}
StatusCode tulsMinMax_32s(const int32_t* pSrc, int len, int32_t* pMin, int32_t* pMax) {
  return MinMaxOp(pSrc, len, pMin, pMax);
}
StatusCode tulsMinMax_32f(const float* pSrc, int len, float* pMin, float* pMax) {
  return MinMaxOp(pSrc, len, pMin, pMax);
}
StatusCode tulsMinMaxIndx_16s(const int16_t* pSrc, int len, int16_t* pMin, int* pMinIndx, int16_t* pMax,
                              int* pMaxIndx) {
  return MinMaxIndxOp(pSrc, len, pMin, pMinIndx, pMax, pMaxIndx);
}
StatusCode tulsMinMaxIndx_32s(const int32_t* pSrc, int len, int32_t* pMin, int* pMinIndx, int32_t* pMax,
                              int* pMaxIndx) {
  return MinMaxIndxOp(pSrc, len, pMin, pMinIndx, pMax, pMaxIndx);
}
StatusCode tulsMinMaxIndx_32f(const float* pSrc, int len, float* pMin, int* pMinIndx, float* pMax, int* pMaxIndx) {
  return MinMaxIndxOp(pSrc, len, pMin, pMinIndx, pMax, pMaxIndx);
}

}  // namespace quillon::QUILLON_LEVEL_NS
