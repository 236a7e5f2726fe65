// The reduction of any single-precision argument modulo 2 pi in turns, shared by the sine, cosine and tangent
// kernels of the large-argument path: 96 bits of 1/(2 pi) per exponent, the first 64 fraction bits of |x|/(2 pi),
// the nearest multiple of 1/256 turn and the rest converted to radians in about two singles. Include after
// vecmath/code.h and vecmath/vocab.h.
#pragma once

#include <cstring>

#include "frame/simd.h"
#include "vecmath/tables.inc"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::vm {

inline constexpr uint32_t kInvTwoPi[256][3] = {QUILLON_INV_TWO_PI_BITS32};

#if QUILLON_CODE == QUILLON_CODE_L9

// The rows of kInvTwoPi padded to 16 bytes (the fourth word 0), so that one 16-byte load fetches a row.
struct InvTwoPiRows {
  uint32_t row[256][4];
};
constexpr InvTwoPiRows MakeInvTwoPiRows() {
  InvTwoPiRows t{};
  for (int e = 0; e < 256; ++e) {
    for (int k = 0; k < 3; ++k) t.row[e][k] = kInvTwoPi[e][k];
  }
  return t;
}
alignas(64) inline constexpr InvTwoPiRows kInvTwoPiRowsTable = MakeInvTwoPiRows();
inline constexpr const uint32_t (&kInvTwoPiRows)[256][4] = kInvTwoPiRowsTable.row;

// The four 32-bit words of a 16-byte record per lane: r[k] lane i = word k of the record at byte offset offset[i]
// from `base`. One 16-byte load per lane and an in-register transposition; at this level that is much cheaper than
// the gather instructions.
struct RecordWords {
  VU8 r[4];
};
inline RecordWords FetchRows(const void* base, VU8 offset) {
  const __m256i off = As<__m256i>(offset);
  const __m128i lo = _mm256_castsi256_si128(off), hi = _mm256_extracti128_si256(off, 1);
  const uint64_t q[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
  const char* b = static_cast<const char*>(base);
  auto row = [&](int i) {
    const uint32_t o = static_cast<uint32_t>(q[i >> 1] >> (32 * (i & 1)));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + o));
  };
  const __m256i r0 = _mm256_inserti128_si256(_mm256_castsi128_si256(row(0)), row(4), 1);
  const __m256i r1 = _mm256_inserti128_si256(_mm256_castsi128_si256(row(1)), row(5), 1);
  const __m256i r2 = _mm256_inserti128_si256(_mm256_castsi128_si256(row(2)), row(6), 1);
  const __m256i r3 = _mm256_inserti128_si256(_mm256_castsi128_si256(row(3)), row(7), 1);
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  return {{As<VU8>(_mm256_unpacklo_epi64(t0, t2)), As<VU8>(_mm256_unpackhi_epi64(t0, t2)),
           As<VU8>(_mm256_unpacklo_epi64(t1, t3)), As<VU8>(_mm256_unpackhi_epi64(t1, t3))}};
}

// Bits 32 to 95 of m * (w0:w1:w2) as the reduction forms them from 16-bit halves (the partial product of the two
// lowest halves and the lower halves of the two products at bit 16 never formed; everything from bit 96 dropped),
// in high word p0 and low word p1. That sum equals, modulo 2^64,
//   c + m w1 + 2^32 (m w0),   c = mh w2h + hi16(ml w2h) + hi16(mh w2l),
// with mh, ml the upper and lower 16 bits of m and w2h, w2l those of w2; c < 2^25, so the low word carries at most
// one into the high word. The two 16-bit high halves of c come from one unsigned 16-bit multiply of m by w2 with
// its halves exchanged.
inline void TurnBits(VU8 m, VU8 w0, VU8 w1, VU8 w2, VU8& p0, VU8& p1) {
  const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4,
                                        5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i mi = As<__m256i>(m), w1i = As<__m256i>(w1);
  const VU8 halves = As<VU8>(_mm256_mulhi_epu16(mi, _mm256_shuffle_epi8(As<__m256i>(w2), swap)));
  const VU8 c = (m >> 16) * (w2 >> 16) + (halves & 0xFFFFu) + (halves >> 16);
  const VU8 lo = m * w1;
  const __m256i even = _mm256_mul_epu32(mi, w1i);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(mi, 32), _mm256_srli_epi64(w1i, 32));
  const VU8 hi = As<VU8>(_mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA));
  p1 = lo + c;
  // the carry out of the low word: p1 < lo as unsigned numbers
  const VU8 carry = As<VU8>(_mm256_cmpeq_epi32(_mm256_max_epu32(As<__m256i>(p1), As<__m256i>(lo)), As<__m256i>(p1)));
  p0 = m * w0 + hi + 1u + carry;  // carry: all ones (no carry) or 0
}
#endif

// x = j 2 pi / 256 + r + rlo (mod 2 pi), |r + rlo| <= about pi/256, j the step (0..255) and r = r + rlo rounded;
// for |x| <= 2^-20 (and zeros) r = x, rlo = 0, j = 0. `kFusedReduction` fuses the two inner sums of the conversion
// to radians (the L9 block forms).
template <class V>
struct Turns {
  V r, rlo;
  UOf<V> j;
};

// The same for K vectors side by side: each step runs on all K before the next starts, so that the K independent
// chains overlap (the path is long and mostly serial within a vector).
template <bool kFusedReduction, int K, class V>
inline void ReduceTurns(const V (&x)[K], Turns<V> (&out)[K]) {
  using U = UOf<V>;
  using I = IOf<V>;
  constexpr int kN = simd::kLanes<V>;
  U p0[K], p1[K];
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kN == 8) {
    RecordWords w[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) w[k] = FetchRows(&kInvTwoPiRows[0][0], (As<U>(x[k]) & 0x7F800000u) >> 19);
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const U m = (As<U>(x[k]) & 0x007FFFFFu) + 0x00800000u;
      TurnBits(m, w[k].r[0], w[k].r[1], w[k].r[2], p0[k], p1[k]);
    }
  } else
#endif
  {
    for (int k = 0; k < K; ++k) {
      const U X = As<U>(x[k]);
      const U e = (X & 0x7F800000u) >> 23;
      const U m = (X & 0x007FFFFFu) + 0x00800000u;
      U w0, w1, w2;
      for (int i = 0; i < kN; ++i) {
        w0[i] = kInvTwoPi[e[i]][0];
        w1[i] = kInvTwoPi[e[i]][1];
        w2[i] = kInvTwoPi[e[i]][2];
      }
      const U mh = m >> 16, ml = m & 0xFFFF;
      const U w0h = w0 >> 16, w0l = w0 & 0xFFFF, w1h = w1 >> 16, w1l = w1 & 0xFFFF, w2h = w2 >> 16,
              w2l = w2 & 0xFFFF;
      const U s32 = mh * w2h + ((ml * w2h) >> 16) + ((mh * w2l) >> 16) + ((ml * w1l) & 0xFFFF);
      const U s48 = ((ml * w1l) >> 16) + mh * w1l + ((ml * w1h) & 0xFFFF) + (s32 >> 16);
      const U s64 = ((ml * w1h) >> 16) + mh * w1h + ((ml * w0l) & 0xFFFF) + (s48 >> 16);
      const U s80 = ((ml * w0l) >> 16) + mh * w0l + ((ml * w0h) & 0xFFFF) + (s64 >> 16);
      p0[k] = (s80 << 16) + (s64 & 0xFFFF);
      p1[k] = (s48 << 16) + (s32 & 0xFFFF);
    }
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    const U X = As<U>(x[k]);
    const U s = X & 0x80000000u;
    const V d = As<V>(s | 0x3F800000u | (p0[k] >> 9));
    const V t = d + 49152.0f;
    const V q = t - 49152.0f;
    const V d1 = d - q;
    const U j = As<U>(t) & 0xFF;
    const V d2 = As<V>(s | 0x34000000u | ((p0[k] & 0x1FF) << 14) | (p1[k] >> 18)) - As<V>(s | 0x34000000u);
    const V d3 = As<V>(s | 0x28800000u | ((p1[k] & 0x3FFFF) << 5)) - As<V>(s | 0x28800000u);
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
    r = As<V>((As<I>(x[k]) & tiny) | (As<I>(r) & ~tiny));
    rlo = As<V>(As<I>(rlo) & ~tiny);
    out[k] = {r, rlo, As<U>(As<I>(j) & ~tiny)};
  }
}

template <bool kFusedReduction, class V>
inline Turns<V> ReduceTurns(V x) {
  const V xs[1] = {x};
  Turns<V> t[1];
  ReduceTurns<kFusedReduction>(xs, t);
  return t[0];
}

}  // namespace quillon::QUILLON_CODE_NS::vm
