// The reduction of any single-precision argument modulo 2 pi in turns, shared by the sine, cosine and tangent
// kernels of the large-argument path: 96 bits of 1/(2 pi) per exponent, the first 64 fraction bits of |x|/(2 pi),
// the nearest multiple of 1/256 turn and the rest converted to radians in about two singles. Include after
// vecmath/code.h and vecmath/vocab.h.
#pragma once

#include "frame/simd.h"
#include "vecmath/tables.inc"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::vm {

template <class V>
using UOf = simd::Vec<uint32_t, sizeof(V)>;
template <class V>
using IOf = simd::Vec<int32_t, sizeof(V)>;

inline constexpr uint32_t kInvTwoPi[256][3] = {QUILLON_INV_TWO_PI_BITS32};

// x = j 2 pi / 256 + r + rlo (mod 2 pi), |r + rlo| <= about pi/256, j the step (0..255) and r = r + rlo rounded;
// for |x| <= 2^-20 (and zeros) r = x, rlo = 0, j = 0. `kFusedReduction` fuses the two inner sums of the conversion
// to radians (the L9 block forms).
template <class V>
struct Turns {
  V r, rlo;
  UOf<V> j;
};

template <bool kFusedReduction, class V>
inline Turns<V> ReduceTurns(V x) {
  using U = UOf<V>;
  using I = IOf<V>;
  constexpr int kN = simd::kLanes<V>;
  const U X = As<U>(x);
  const U s = X & 0x80000000u;
  const U e = (X & 0x7F800000u) >> 23;
  const U m = (X & 0x007FFFFFu) + 0x00800000u;
  U w0, w1, w2;
#if QUILLON_CODE == 5
  if constexpr (kN == 8) {
    const __m256i row = As<__m256i>(e * 3u);
    const int* base = reinterpret_cast<const int*>(&kInvTwoPi[0][0]);
    w0 = As<U>(_mm256_i32gather_epi32(base, row, 4));
    w1 = As<U>(_mm256_i32gather_epi32(base + 1, row, 4));
    w2 = As<U>(_mm256_i32gather_epi32(base + 2, row, 4));
  } else
#endif
  {
    for (int i = 0; i < kN; ++i) {
      w0[i] = kInvTwoPi[e[i]][0];
      w1[i] = kInvTwoPi[e[i]][1];
      w2[i] = kInvTwoPi[e[i]][2];
    }
  }
  const U mh = m >> 16, ml = m & 0xFFFF;
  const U w0h = w0 >> 16, w0l = w0 & 0xFFFF, w1h = w1 >> 16, w1l = w1 & 0xFFFF, w2h = w2 >> 16, w2l = w2 & 0xFFFF;
  const U s32 = mh * w2h + ((ml * w2h) >> 16) + ((mh * w2l) >> 16) + ((ml * w1l) & 0xFFFF);
  const U s48 = ((ml * w1l) >> 16) + mh * w1l + ((ml * w1h) & 0xFFFF) + (s32 >> 16);
  const U s64 = ((ml * w1h) >> 16) + mh * w1h + ((ml * w0l) & 0xFFFF) + (s48 >> 16);
  const U s80 = ((ml * w0l) >> 16) + mh * w0l + ((ml * w0h) & 0xFFFF) + (s64 >> 16);
  const U p0 = (s80 << 16) + (s64 & 0xFFFF);
  const U p1 = (s48 << 16) + (s32 & 0xFFFF);
  const V d = As<V>(s | 0x3F800000u | (p0 >> 9));
  const V t = d + 49152.0f;
  const V q = t - 49152.0f;
  const V d1 = d - q;
  const U j = As<U>(t) & 0xFF;
  const V d2 = As<V>(s | 0x34000000u | ((p0 & 0x1FF) << 14) | (p1 >> 18)) - As<V>(s | 0x34000000u);
  const V d3 = As<V>(s | 0x28800000u | ((p1 & 0x3FFFF) << 5)) - As<V>(s | 0x28800000u);
  const V u = d1 + d2;
  const V h = As<V>(As<U>(u) & 0xFFFFF000u);
  const V l = u - h;
  const V t2 = (d2 + (d1 - u)) + d3;
  constexpr float kTwoPiHi = F(0x40C91000), kTwoPiLo = F(0xB795777A), kTwoPi = F(0x40C90FDB);
  const V hi = h * kTwoPiHi;
  V lo;
  if constexpr (kFusedReduction) {
    lo = Fused(l, simd::Splat<V>(kTwoPiHi), h * kTwoPiLo) + Fused(simd::Splat<V>(kTwoPi), t2, l * kTwoPiLo);
  } else {
    lo = (l * kTwoPiHi + h * kTwoPiLo) + (kTwoPi * t2 + l * kTwoPiLo);
  }
  V r = hi + lo;
  V rlo = (hi - r) + lo;
  const I tiny = As<V>(X & 0x7FFFFFFFu) <= F(0x35800000);  // ordered: false for NaN
  r = As<V>((As<I>(x) & tiny) | (As<I>(r) & ~tiny));
  rlo = As<V>(As<I>(rlo) & ~tiny);
  return {r, rlo, As<U>(As<I>(j) & ~tiny)};
}

}  // namespace quillon::QUILLON_CODE_NS::vm
