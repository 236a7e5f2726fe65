// Extreme values: largest and smallest elements (16s, 32s, 32f) and magnitudes (32s), alone, with the position of
// their first occurrence, and both extremes together. Comparisons are strict, so among equal extremes the lowest
// position wins. Single-precision NaN: the element-by-element scans (mx, and short vectors everywhere) never let a
// NaN replace the running value; the lane scans of the vector levels keep a lane's value only where it compares
// beyond the element, so a NaN element takes its lane over until the next element in that lane.
#include "frame/level.h"

#include <algorithm>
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

// ------------------------------------------------------------------------------------------------ 32f kernels
// The step of the packed minimum (maximum): the running value r stays where it compares below (above) x, else x
// takes its place, so an equal zero of the other sign and a NaN element replace r, and a NaN r is replaced.
template <bool kMax>
inline float Step(float r, float x) {
  return (kMax ? r > x : r < x) ? r : x;
}
template <bool kMax, class V>
inline V StepV(V r, V x) {
  return (kMax ? r > x : r < x) ? r : x;
}

using F4 = Lanes<float, 4>;
using F8 = Lanes<float, 8>;
using I8 = Lanes<int32_t, 8>;

inline F4 Load4(const float* p) { return simd::LoadV<F4>(p); }
inline F8 Load8(const float* p) { return simd::LoadV<F8>(p); }

// Four lanes (m7 to e9): lane 0 takes a head to the 16-byte boundary, one group of four reaches the 32-byte
// boundary, blocks of 16 go to four partials, then groups of four; the lanes fold as f(f(R0, R2), f(R1, R3)) and
// the last 0 to 3 elements follow one by one. A source off a 4-byte boundary takes groups of four from element 0.
template <bool kMax>
float Extreme4(const float* p, std::ptrdiff_t n) {
  const float x0 = simd::LoadOne(p);
  F4 R = {x0, x0, x0, x0};
  std::ptrdiff_t i = 0;
  if (stats::Addr(p) % 4 != 0) {
    for (; n - i >= 4; i += 4) R = StepV<kMax>(R, Load4(p + i));
  } else {
    float r0 = R[0];
    for (; i < n && stats::Addr(p + i) % 16 != 0; ++i) r0 = Step<kMax>(r0, simd::LoadOne(p + i));
    R[0] = r0;
    if (i == n) return r0;
    bool grouped = true;
    if (stats::Addr(p + i) % 32 != 0) {
      if (n - i < 4) {
        for (; i < n; ++i) r0 = Step<kMax>(r0, simd::LoadOne(p + i));
        return r0;
      }
      R = StepV<kMax>(R, Load4(p + i));
      i += 4;
      grouped = i < n;
    }
    if (grouped) {
      if (n - i >= 16) {
        F4 P0 = R, P1 = R, P2 = R, P3 = R;
        for (; n - i >= 16; i += 16) {
          P0 = StepV<kMax>(P0, Load4(p + i));
          P1 = StepV<kMax>(P1, Load4(p + i + 4));
          P2 = StepV<kMax>(P2, Load4(p + i + 8));
          P3 = StepV<kMax>(P3, Load4(p + i + 12));
        }
        R = StepV<kMax>(StepV<kMax>(P0, P2), StepV<kMax>(P1, P3));
      }
      for (; n - i >= 4; i += 4) R = StepV<kMax>(R, Load4(p + i));
    }
  }
  float r = Step<kMax>(Step<kMax>(R[0], R[2]), Step<kMax>(R[1], R[3]));
  for (; i < n; ++i) r = Step<kMax>(r, simd::LoadOne(p + i));
  return r;
}

#if QUILLON_SIMD_AVX
// The first k lanes (0 to 8) from p; the others read nothing and hold zero.
inline F8 LoadFirst(const float* p, int k) {
  const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const I8 m = lane < simd::Splat<I8>(k);
  return reinterpret_cast<F8>(_mm256_maskload_ps(p, reinterpret_cast<__m256i>(m)));
}
inline I8 FirstLanes(int k) {
  const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
  return lane < simd::Splat<I8>(k);
}

// Eight lanes down to one: f(T_i, T_(i+4)), then f(U0, U2) and f(U1, U3), then f(V0, V1).
template <bool kMax>
inline float Reduce8(F8 t) {
  const float u0 = Step<kMax>(t[0], t[4]), u1 = Step<kMax>(t[1], t[5]);
  const float u2 = Step<kMax>(t[2], t[6]), u3 = Step<kMax>(t[3], t[7]);
  return Step<kMax>(Step<kMax>(u0, u2), Step<kMax>(u1, u3));
}

// Eight lanes (value alone at l9; both extremes at e9 and l9): one masked head to the 32-byte boundary of a 4-byte
// aligned source, blocks of 16 into two vectors per extreme, their lane-wise merge, a group of eight, one masked
// tail, then the eight-lane reduction. kBoth also runs the maximum (lo gets the minimum, hi the maximum).
template <bool kMax, bool kBoth>
void Extreme8(const float* p, std::ptrdiff_t n, float* lo, float* hi) {
  const F8 x0 = simd::Splat<F8>(simd::LoadOne(p));
  F8 A = x0, B = x0, C = x0, D = x0;  // A, B: the kMax extreme; C, D: the maximum when kBoth
  std::ptrdiff_t i = 0;
  const uintptr_t a = stats::Addr(p);
  if (a % 4 == 0 && a % 32 != 0) {
    const int k = static_cast<int>((32 - a % 32) / 4);
    if (n >= k) {
      const F8 x = LoadFirst(p, k);
      const I8 m = FirstLanes(k);
      A = m ? StepV<kMax>(A, x) : A;
      if constexpr (kBoth) C = m ? StepV<true>(C, x) : C;
      i = k;
    }
  }
  for (; n - i >= 16; i += 16) {
    const F8 x = Load8(p + i), y = Load8(p + i + 8);
    A = StepV<kMax>(A, x);
    B = StepV<kMax>(B, y);
    if constexpr (kBoth) {
      C = StepV<true>(C, x);
      D = StepV<true>(D, y);
    }
  }
  F8 T = StepV<kMax>(A, B), U = StepV<true>(C, D);
  if (n - i >= 8) {
    const F8 x = Load8(p + i);
    T = StepV<kMax>(T, x);
    if constexpr (kBoth) U = StepV<true>(U, x);
    i += 8;
  }
  if (i < n) {
    const int m = static_cast<int>(n - i);
    const F8 x = LoadFirst(p + i, m);
    const I8 sel = FirstLanes(m);
    T = sel ? StepV<kMax>(T, x) : T;
    if constexpr (kBoth) U = sel ? StepV<true>(U, x) : U;
  }
  *lo = Reduce8<kMax>(T);
  if constexpr (kBoth) *hi = Reduce8<true>(U);
}

// Value and first position in one pass over eight lanes (e9, l9; 4-byte aligned source): a lane takes a position
// only where the element compares strictly beyond its running value, and its value by the packed step; then a
// tournament of lane pairs (j, j+4), (j, j+2), (0, 1) keeps the upper lane's position where its value is beyond
// the lower one's, or equal to it with a smaller position.
template <bool kMax>
float ExtremeIndx8(const float* p, std::ptrdiff_t n, int* pos) {
  F8 R = simd::Splat<F8>(simd::LoadOne(p));
  I8 I = {0, 0, 0, 0, 0, 0, 0, 0};
  I8 P = {0, 1, 2, 3, 4, 5, 6, 7};
  auto update = [&](F8 x, I8 at, I8 live) {
    const I8 take = (kMax ? x > R : x < R) & live;
    I = take ? at : I;
    R = live ? StepV<kMax>(R, x) : R;
  };
  const I8 all = simd::Splat<I8>(-1);
  std::ptrdiff_t i = 0;
  const uintptr_t a = stats::Addr(p);
  if (a % 32 != 0) {
    const int k = static_cast<int>((32 - a % 32) / 4);
    update(LoadFirst(p, k), P, FirstLanes(k));
    P += k;
    i = k;
  }
  const I8 eight = simd::Splat<I8>(8);
  for (; n - i >= 16; i += 16) {
    update(Load8(p + i), P, all);
    update(Load8(p + i + 8), P + eight, all);
    P += simd::Splat<I8>(16);
  }
  if (n - i >= 8) {
    update(Load8(p + i), P, all);
    P += eight;
    i += 8;
  }
  if (i < n) {
    const int m = static_cast<int>(n - i);
    update(LoadFirst(p + i, m), P, FirstLanes(m));
  }
  float v[8];
  int at[8];
  for (int j = 0; j < 8; ++j) {
    v[j] = R[j];
    at[j] = I[j];
  }
  for (int half = 4; half >= 1; half /= 2)
    for (int j = 0; j < half; ++j) {
      const float x = v[j], y = v[j + half];
      const bool upper = (kMax ? y > x : y < x) || (y == x && at[j + half] < at[j]);
      v[j] = Step<kMax>(x, y);
      if (upper) at[j] = at[j + half];
    }
  *pos = at[0];
  return v[0];
}
#endif

// Smallest or largest of a block (16-byte aligned, a positive multiple of 8 long): two four-lane partials, merged
// lane by lane, then f(f(l0, l2), f(l1, l3)).
template <bool kMax>
float BlockExtreme(const float* p, std::ptrdiff_t n) {
  F4 A = Load4(p), B = Load4(p + 4);
  for (std::ptrdiff_t i = 8; i < n; i += 8) {
    A = StepV<kMax>(A, Load4(p + i));
    B = StepV<kMax>(B, Load4(p + i + 4));
  }
  A = StepV<kMax>(A, B);
  return Step<kMax>(Step<kMax>(A[0], A[2]), Step<kMax>(A[1], A[3]));
}

// Value and first position by blocks (m7 to y8, 34 elements or more): strict single steps to the 16-byte boundary,
// blocks of 2048 (the last 8 to 2048) whose extreme, when strictly beyond the running one, is looked for by its bit
// pattern in that block, then the last 0 to 7 elements with strict steps.
template <bool kMax>
float ExtremeIndxBlocks(const float* p, std::ptrdiff_t n, int* pos) {
  float best = simd::LoadOne(p);
  std::ptrdiff_t at = 0, i = 1;
  auto strict = [&](std::ptrdiff_t e) {
    for (; i < e; ++i) {
      const float x = simd::LoadOne(p + i);
      if (Beats<kMax>(x, best)) best = x, at = i;
    }
  };
  if (stats::Addr(p) % 4 != 0) {
    strict(n);
  } else {
    std::ptrdiff_t h = stats::FloatsToBoundary(p, 16);
    if (h == 0) i = 0;  // element 0 is the starting value; the blocks read it again
    strict(std::min<std::ptrdiff_t>(h, n));
    if (i < n) {
      const std::ptrdiff_t end = i + (n - i) / 8 * 8;
      for (std::ptrdiff_t s = i; s < end; s += 2048) {
        const std::ptrdiff_t c = std::min<std::ptrdiff_t>(2048, end - s);
        const float bm = BlockExtreme<kMax>(p + s, c);
        if (Beats<kMax>(bm, best)) {
          best = bm;
          std::ptrdiff_t k = 0;
          while (!SameBits(simd::LoadOne(p + s + k), bm)) ++k;
          at = s + k;
        }
      }
      i = end;
      strict(n);
    }
  }
  *pos = static_cast<int>(at);
  return best;
}

// Both extremes over four lanes (m7 to y8 for MinMax, every vector level for MinMaxIndx): groups of eight as two
// groups of four into both running vectors, the rest into lane 0, then f(f(R3, R1), f(R2, R0)).
inline void MinMax4(const float* p, std::ptrdiff_t n, float* lo, float* hi) {
  const float x0 = simd::LoadOne(p);
  F4 mn = {x0, x0, x0, x0}, mx = mn;
  std::ptrdiff_t i = 0;
  for (; n - i >= 8; i += 8) {
    const F4 x = Load4(p + i), y = Load4(p + i + 4);
    mn = StepV<false>(mn, x);
    mx = StepV<true>(mx, x);
    mn = StepV<false>(mn, y);
    mx = StepV<true>(mx, y);
  }
  float m0 = mn[0], M0 = mx[0];
  for (; i < n; ++i) {
    const float x = simd::LoadOne(p + i);
    m0 = Step<false>(m0, x);
    M0 = Step<true>(M0, x);
  }
  *lo = Step<false>(Step<false>(mn[3], mn[1]), Step<false>(mn[2], m0));
  *hi = Step<true>(Step<true>(mx[3], mx[1]), Step<true>(mx[2], M0));
}

// Value of the level: mx scans element by element; 32f takes four lanes at m7 to e9 and eight at l9; integers
// give the same result in any order.
template <bool kMax, class T>
T Extreme(stats::In<T> p, std::ptrdiff_t n) {
  if constexpr (std::numeric_limits<T>::is_integer) return ScanInt<kMax>(p, n);
  else if constexpr (kLevel == kMX) return ScanOne<kMax>(p, n, nullptr);
#if QUILLON_SIMD_AVX2
  else if constexpr (kLevel == kL9) {
    float r;
    Extreme8<kMax, false>(p.get(), n, &r, nullptr);
    return r;
  }
#endif
  else return Extreme4<kMax>(p.get(), n);
}

// Value and first position. 32f from 34 elements on: one eight-lane pass at e9 and l9 (for a 4-byte aligned
// source), blocks at m7 to y8. 16s from 32 elements on: blocks of 4096, whose extreme, when it beats the running
// one, is searched for in that block only.
template <bool kMax, class T>
T ExtremeIndx(stats::In<T> p, std::ptrdiff_t n, int* pos) {
  constexpr bool kBlocks = sizeof(T) != 4 || !std::numeric_limits<T>::is_integer;
  constexpr int kThreshold = sizeof(T) == 2 ? 32 : 34;
  constexpr int kBlock = sizeof(T) == 2 ? 4096 : 2048;
  if (kLevel == kMX || !kBlocks || n < kThreshold) return ScanOne<kMax>(p, n, pos);
  if constexpr (!std::numeric_limits<T>::is_integer) {
#if QUILLON_SIMD_AVX
    if (stats::Addr(p.get()) % 4 == 0) return ExtremeIndx8<kMax>(p.get(), n, pos);
    return ScanOne<kMax>(p, n, pos);
#else
    return ExtremeIndxBlocks<kMax>(p.get(), n, pos);
#endif
  } else {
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

// Both extremes. The vector levels write the maximum first and then the minimum (so one pointer for both keeps the
// minimum), except the eight-lane 32f pass of e9 and l9, which writes the minimum first.
template <class T>
StatusCode MinMaxOp(const T* src0, int len, T* pMin, T* pMax) {
  const stats::In<T> src(src0);
  if (src == nullptr || pMin == nullptr || pMax == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    const T lo = Extreme<false>(src, len);
    const T hi = Extreme<true>(src, len);
    *pMin = lo;
    *pMax = hi;
  } else if constexpr (std::numeric_limits<T>::is_integer) {
    const T lo = ScanInt<false>(src, len);
    const T hi = ScanInt<true>(src, len);
    *pMax = hi;
    *pMin = lo;
  } else {
    float lo, hi;
#if QUILLON_SIMD_AVX
    Extreme8<false, true>(src.get(), len, &lo, &hi);
    *pMin = lo;
    *pMax = hi;
#else
    MinMax4(src.get(), len, &lo, &hi);
    *pMax = hi;
    *pMin = lo;
#endif
  }
  return tulStsNoErr;
}

// First position whose element compares equal to v (0 when none does, as for a NaN).
inline int FirstEqual(stats::In<float> p, std::ptrdiff_t n, float v) {
  const F4 s = {v, v, v, v};
  std::ptrdiff_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const auto hit = (Load4(p.get() + i) == s) | (Load4(p.get() + i + 4) == s);
    if (_mm_movemask_ps(reinterpret_cast<__m128>(hit)) != 0) break;
  }
  for (; i < n; ++i)
    if (p[i] == v) return static_cast<int>(i);
  return 0;
}

// Both extremes and their first positions: one strict pass at mx (and for 32s everywhere); the vector levels find
// the two values and then search for the first element equal to each (16s: the same; 32f: an ordered comparison,
// so either zero matches a zero).
template <class T>
StatusCode MinMaxIndxOp(const T* src0, int len, T* pMin, int* pMinIndx, T* pMax, int* pMaxIndx) {
  const stats::In<T> src(src0);
  if (src == nullptr || pMin == nullptr || pMinIndx == nullptr || pMax == nullptr || pMaxIndx == nullptr)
    return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  T lo, hi;
  int atLo = 0, atHi = 0;
  if (kLevel == kMX || (sizeof(T) == 4 && std::numeric_limits<T>::is_integer)) {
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
  } else if constexpr (std::numeric_limits<T>::is_integer) {
    lo = Extreme<false>(src, len);
    hi = Extreme<true>(src, len);
    atLo = FindFirst(src, len, lo);
    atHi = FindFirst(src, len, hi);
  } else {
    MinMax4(src.get(), len, &lo, &hi);
    atLo = FirstEqual(src, len, lo);
    atHi = FirstEqual(src, len, hi);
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
