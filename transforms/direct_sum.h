// Direct sums of products over a window of outputs, used by cross-correlation and biased convolution (plain
// convolution and autocorrelation have their own orders: transforms/direct_lanes.h and their level sources).
// Include after frame/level.h in a level source.
//
// Output n of the window is the sum of a[i] * b[base + n + kDir * i] over the taps i < la whose sample index lies
// in [bLo, bHi): kDir = +1 is a correlation (the window of b moves with the tap), kDir = -1 a convolution (it moves
// against it). The complex form conjugates the tap: conj(a[i]) * b[...]. An output takes only its own terms: a NaN
// or an infinity reaches exactly the outputs whose sums contain it, and an output without terms is zero.
//
// Outputs are computed in blocks held in registers: the taps that every output of the block has are added as whole
// vectors, the few taps at the ends of the block's ranges lane by lane, and the last outputs one by one. Each output
// is written once; the destination is never read. The order of the additions is not fixed (the levels agree to
// within rounding); every product is rounded before it is added, at every level.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::direct {

// T is float or Complex32f; a and b have that element type.
template <class T>
struct Terms {
  const T* a;
  int64_t la;
  const T* b;
  int64_t bLo, bHi;  // the readable sample indices of b
  int64_t base;
};

// The taps [lo, hi) of output n (empty when hi <= lo).
template <int kDir, class T>
inline void TapRange(const Terms<T>& t, int64_t n, int64_t& lo, int64_t& hi) {
  int64_t l, h;
  if constexpr (kDir > 0) {
    l = t.bLo - t.base - n;
    h = t.bHi - t.base - n;
  } else {
    l = t.base + n - t.bHi + 1;
    h = t.base + n - t.bLo + 1;
  }
  lo = std::max<int64_t>(l, 0);
  hi = std::min<int64_t>(h, t.la);
}

// The product rounded, then added: no level fuses the two.
template <class V>
inline V MulAdd(V a, V b, V c) {
  return a * b + c;
}

// Adds the taps [lo, hi) of output n to s (real) or to (re, im) (complex), one product at a time.
template <int kDir>
inline void AddTaps(const Terms<float>& t, int64_t n, int64_t lo, int64_t hi, float& s) {
  for (int64_t i = lo; i < hi; ++i) s += simd::Rounded(t.a[i] * t.b[t.base + n + kDir * i]);
}
template <int kDir>
inline void AddTaps(const Terms<Complex32f>& t, int64_t n, int64_t lo, int64_t hi, float& re, float& im) {
  for (int64_t i = lo; i < hi; ++i) {
    const Complex32f x = t.a[i], y = t.b[t.base + n + kDir * i];
    // Each product rounded (simd::Rounded keeps the vectoriser from fusing the complex products at l9).
    re += simd::Rounded(x.re * y.re) + simd::Rounded(x.im * y.im);
    im += simd::Rounded(x.re * y.im) - simd::Rounded(x.im * y.re);
  }
}

// U vectors of outputs starting at n0. kC: complex (each vector holds half as many outputs).
template <int kDir, int U, class T>
inline void Block(const Terms<T>& t, int64_t n0, T* dst) {
  using V = simd::Vec<float>;
  constexpr bool kC = sizeof(T) == 8;
  constexpr int kW = simd::kLanes<V> / (kC ? 2 : 1);  // outputs per vector
  constexpr int kB = U * kW;
  int64_t loF, hiF, loL, hiL;
  TapRange<kDir>(t, n0, loF, hiF);
  TapRange<kDir>(t, n0 + kB - 1, loL, hiL);
  const int64_t cLo = kDir > 0 ? loF : loL, cHi = kDir > 0 ? hiL : hiF;
  V acc[U], acx[kC ? U : 1];
  for (V& v : acc) v = V{};
  for (V& v : acx) v = V{};
  if (cLo < cHi) {
    for (int64_t i = cLo; i < cHi; ++i) {
      const float* p = reinterpret_cast<const float*>(t.b + (t.base + n0 + kDir * i));
      if constexpr (kC) {
        const V re = simd::Splat<V>(t.a[i].re), im = simd::Splat<V>(t.a[i].im);
        for (int u = 0; u < U; ++u) {
          const V y = simd::LoadV<V>(p + u * simd::kLanes<V>);
          acc[u] = MulAdd(re, y, acc[u]);
          acx[u] = MulAdd(im, simd::SwapPairs(y), acx[u]);
        }
      } else {
        const V x = simd::Splat<V>(t.a[i]);
        for (int u = 0; u < U; ++u) acc[u] = MulAdd(x, simd::LoadV<V>(p + u * simd::kLanes<V>), acc[u]);
      }
    }
  }
  // Every output of the block has the same taps (the block lies inside the support): the vectors are the outputs.
  const bool whole = loF == loL && hiF == hiL;
  float lanes[U * simd::kLanes<V>];
  for (int u = 0; u < U; ++u) {
    V v = acc[u];
    if constexpr (kC) {
      // (re re', re im') + (im im', -(im re')): the conjugated tap times the sample.
      V sign;
      for (int l = 0; l < simd::kLanes<V>; ++l) sign[l] = l % 2 == 0 ? 1.0f : -1.0f;
      v = v + acx[u] * sign;
    }
    if (whole)
      simd::StoreV(reinterpret_cast<float*>(dst) + u * simd::kLanes<V>, v);
    else
      simd::Store(lanes + u * simd::kLanes<V>, v);
  }
  if (whole) return;
  for (int l = 0; l < kB; ++l) {
    int64_t lo, hi;
    TapRange<kDir>(t, n0 + l, lo, hi);
    // Taps outside the block's common range (or every tap when the block has none in common).
    const int64_t mLo = cLo < cHi ? cLo : hi, mHi = cLo < cHi ? cHi : hi;
    if constexpr (kC) {
      float re = lanes[2 * l], im = lanes[2 * l + 1];
      AddTaps<kDir>(t, n0 + l, lo, std::min(mLo, hi), re, im);
      AddTaps<kDir>(t, n0 + l, std::max(mHi, lo), hi, re, im);
      dst[l] = Complex32f{re, im};
    } else {
      float s = lanes[l];
      AddTaps<kDir>(t, n0 + l, lo, std::min(mLo, hi), s);
      AddTaps<kDir>(t, n0 + l, std::max(mHi, lo), hi, s);
      dst[l] = s;
    }
  }
}

// dst[n] for n < count.
template <int kDir, class T>
void Sum(const Terms<T>& t, T* dst, int64_t count) {
  constexpr int kW = simd::kLanes<simd::Vec<float>> / (sizeof(T) == 8 ? 2 : 1);
  int64_t n = 0;
  for (; n + 4 * kW <= count; n += 4 * kW) Block<kDir, 4>(t, n, dst + n);
  for (; n + kW <= count; n += kW) Block<kDir, 1>(t, n, dst + n);
  for (; n < count; ++n) {
    int64_t lo, hi;
    TapRange<kDir>(t, n, lo, hi);
    if constexpr (sizeof(T) == 8) {
      float re = 0, im = 0;
      AddTaps<kDir>(t, n, lo, hi, re, im);
      dst[n] = Complex32f{re, im};
    } else {
      float s = 0;
      AddTaps<kDir>(t, n, lo, hi, s);
      dst[n] = s;
    }
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::direct
