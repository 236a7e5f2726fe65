// Complex codelets of the AVX levels for 16, 32 and 64 points: rows of four complex points in one 256-bit vector,
// twiddles applied to whole rows (the unit and quarter-turn lanes included), and at l9 the fused multiply-adds
// named beside each operation. Include after fft/f32/fft_codelets.h, at the AVX levels only.
#pragma once

#include <immintrin.h>

#include "fft/f32/fft_codelets.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets {

using Row = simd::Vec<float, 32>;
using Row4 = simd::Vec<double, 32>;  // the same row seen as four complex points
using RowI = simd::IntLanes<Row>;

inline constexpr bool kFusedLevel = kLevel >= kL9;

// a * b + c rounded once (called only at l9).
inline Row FmaRow(Row a, Row b, Row c) {
#if QUILLON_LEVEL >= QUILLON_L9
  return simd::Fma(a, b, c);
#else
  Row r;
  for (int i = 0; i < 8; ++i) r[i] = __builtin_fmaf(a[i], b[i], c[i]);
  return r;
#endif
}

// -i v on whole rows: the two floats of every point exchanged, then the odd floats negated.
inline Row Rot(Row v) {
  const Row s = simd::SwapPairs(v);
  return reinterpret_cast<Row>(reinterpret_cast<RowI>(s) ^ RowI{0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN});
}

// Radix-4 butterfly lane by lane.
template <bool Inv>
inline void B4(Row& u0, Row& u1, Row& u2, Row& u3) {
  const Row a = u0 + u2, b = u0 - u2, c = u1 + u3, rd = Rot(u1 - u3);
  u0 = a + c;
  u2 = a - c;
  u1 = Inv ? b - rd : b + rd;
  u3 = Inv ? b + rd : b - rd;
}

// The cosine and sine rows of four exponents out of 64: (c, c) and (s, -s) per point, exact zeros as +0.
struct TwiddleRow {
  float c[8], s[8];
};
constexpr TwiddleRow MakeTwiddleRow(int e0, int e1, int e2, int e3) {
  const int e[4] = {e0, e1, e2, e3};
  TwiddleRow t{};
  for (int j = 0; j < 4; ++j) {
    const std::array<float, 2> w = fft::kernels::Tw64Full(e[j] & 63);  // (cos, -sin)
    const float c = w[0] == 0.0f ? 0.0f : w[0], s = w[1] == 0.0f ? 0.0f : -w[1];
    t.c[2 * j] = c;
    t.c[2 * j + 1] = c;
    t.s[2 * j] = s;
    t.s[2 * j + 1] = s == 0.0f ? 0.0f : -s;
  }
  return t;
}

// y times the row's twiddles (forward e^(-i theta), inverse e^(+i theta)): y C + swap(y) S, the first product
// fused at l9.
template <bool Inv>
inline Row Twiddle(Row y, const TwiddleRow& t) {
  const Row c = simd::Load<Row>(t.c), q = simd::SwapPairs(y) * simd::Load<Row>(t.s);
  if constexpr (kFusedLevel) return FmaRow(y, c, Inv ? -q : q);
  else return Inv ? y * c - q : y * c + q;
}

// 4 x 4 transpose of complex points.
inline void Transpose4(Row& r0, Row& r1, Row& r2, Row& r3) {
  using L = simd::VecOf<int64_t, 32>::type;
  const Row4 a = reinterpret_cast<Row4>(r0), b = reinterpret_cast<Row4>(r1), c = reinterpret_cast<Row4>(r2),
             d = reinterpret_cast<Row4>(r3);
  const Row4 t0 = __builtin_shuffle(a, b, L{0, 4, 2, 6}), t1 = __builtin_shuffle(a, b, L{1, 5, 3, 7});
  const Row4 t2 = __builtin_shuffle(c, d, L{0, 4, 2, 6}), t3 = __builtin_shuffle(c, d, L{1, 5, 3, 7});
  r0 = reinterpret_cast<Row>(__builtin_shuffle(t0, t2, L{0, 1, 4, 5}));
  r1 = reinterpret_cast<Row>(__builtin_shuffle(t1, t3, L{0, 1, 4, 5}));
  r2 = reinterpret_cast<Row>(__builtin_shuffle(t0, t2, L{2, 3, 6, 7}));
  r3 = reinterpret_cast<Row>(__builtin_shuffle(t1, t3, L{2, 3, 6, 7}));
}

template <bool Aligned>
inline Row LoadRow(const float* p) {
  if constexpr (Aligned) return reinterpret_cast<Row>(_mm256_load_ps(p));
  else return reinterpret_cast<Row>(_mm256_set_m128(_mm_loadu_ps(p + 4), _mm_loadu_ps(p)));
}
template <bool Aligned>
inline void StoreRow(float* p, Row v) {
  if constexpr (Aligned) {
    _mm256_store_ps(p, reinterpret_cast<__m256>(v));
  } else {
    _mm_storeu_ps(p, _mm256_castps256_ps128(reinterpret_cast<__m256>(v)));
    _mm_storeu_ps(p + 4, _mm256_extractf128_ps(reinterpret_cast<__m256>(v), 1));
  }
}
inline bool BothAligned32(const float* a, const float* b) {
  return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & 31) == 0;
}

// Twiddle rows, exponents out of 64: 16 points (rows 1-3), 32 points (E1-E3, O1-O3), 64 points (pairs 1-10).
alignas(32) inline constexpr TwiddleRow kTw16[3] = {MakeTwiddleRow(0, 4, 8, 12), MakeTwiddleRow(0, 8, 16, 24),
                                                    MakeTwiddleRow(0, 12, 24, 36)};
alignas(32) inline constexpr TwiddleRow kTw32[6] = {MakeTwiddleRow(0, 2, 4, 6),     MakeTwiddleRow(0, 4, 8, 12),
                                                    MakeTwiddleRow(0, 6, 12, 18),   MakeTwiddleRow(8, 10, 12, 14),
                                                    MakeTwiddleRow(16, 20, 24, 28), MakeTwiddleRow(24, 30, 36, 42)};
alignas(32) inline constexpr TwiddleRow kTw64[11] = {
    MakeTwiddleRow(0, 0, 0, 0),     MakeTwiddleRow(0, 1, 2, 3),     MakeTwiddleRow(0, 2, 4, 6),
    MakeTwiddleRow(0, 3, 6, 9),     MakeTwiddleRow(4, 5, 6, 7),     MakeTwiddleRow(8, 10, 12, 14),
    MakeTwiddleRow(12, 15, 18, 21), MakeTwiddleRow(16, 20, 24, 28), MakeTwiddleRow(20, 25, 30, 35),
    MakeTwiddleRow(24, 30, 36, 42), MakeTwiddleRow(28, 35, 42, 49)};

// ---- 16 points: 4 x 4 ----

template <bool Inv, bool Scaled, bool Aligned>
inline void Avx16Body(const float* src, float* dst, float f) {
  Row r0 = LoadRow<Aligned>(src), r1 = LoadRow<Aligned>(src + 8), r2 = LoadRow<Aligned>(src + 16),
      r3 = LoadRow<Aligned>(src + 24);
  B4<Inv>(r0, r1, r2, r3);
  r1 = Twiddle<Inv>(r1, kTw16[0]);
  r2 = Twiddle<Inv>(r2, kTw16[1]);
  r3 = Twiddle<Inv>(r3, kTw16[2]);
  Transpose4(r0, r1, r2, r3);
  B4<Inv>(r0, r1, r2, r3);
  if constexpr (Scaled) {
    const Row fv = simd::Splat<Row>(f);
    r0 *= fv, r1 *= fv, r2 *= fv, r3 *= fv;
  }
  StoreRow<Aligned>(dst, r0);
  StoreRow<Aligned>(dst + 8, r1);
  StoreRow<Aligned>(dst + 16, r2);
  StoreRow<Aligned>(dst + 24, r3);
}

// ---- 32 points: 4 x 8 ----

// The first sums and differences of the scaled l9 member of 32 points: x times f fused, y times f rounded.
inline void FirstScaledFused(Row x, Row y, Row f, Row& s, Row& d) {
  const Row t = y * f;
  s = FmaRow(x, f, t);
  d = FmaRow(x, f, -t);
}
// The radix-4 butterfly from its first sums and differences.
template <bool Inv>
inline void B4Tail(Row a, Row b, Row c, Row d, Row& w0, Row& w1, Row& w2, Row& w3) {
  const Row rd = Rot(d);
  w0 = a + c;
  w2 = a - c;
  w1 = Inv ? b - rd : b + rd;
  w3 = Inv ? b + rd : b - rd;
}

template <bool Inv, bool Scaled, bool Aligned>
inline void Avx32Body(const float* src, float* dst, float f) {
  Row r0 = LoadRow<Aligned>(src), r1 = LoadRow<Aligned>(src + 8), r2 = LoadRow<Aligned>(src + 16),
      r3 = LoadRow<Aligned>(src + 24), r4 = LoadRow<Aligned>(src + 32), r5 = LoadRow<Aligned>(src + 40),
      r6 = LoadRow<Aligned>(src + 48), r7 = LoadRow<Aligned>(src + 56);
  Row e0, e1, e2, e3, o0, o1, o2, o3;
  if constexpr (Scaled && kFusedLevel) {
    // The first sums and differences take the samples 0..15 times f fused, the samples 16..31 rounded.
    const Row fv = simd::Splat<Row>(f);
    Row a, b, c, d;
    FirstScaledFused(r0, r4, fv, a, b);
    FirstScaledFused(r2, r6, fv, c, d);
    B4Tail<Inv>(a, b, c, d, e0, e1, e2, e3);
    FirstScaledFused(r1, r5, fv, a, b);
    FirstScaledFused(r3, r7, fv, c, d);
    B4Tail<Inv>(a, b, c, d, o0, o1, o2, o3);
  } else {
    if constexpr (Scaled) {
      const Row fv = simd::Splat<Row>(f);
      r0 *= fv, r1 *= fv, r2 *= fv, r3 *= fv, r4 *= fv, r5 *= fv, r6 *= fv, r7 *= fv;
    }
    B4Tail<Inv>(r0 + r4, r0 - r4, r2 + r6, r2 - r6, e0, e1, e2, e3);
    B4Tail<Inv>(r1 + r5, r1 - r5, r3 + r7, r3 - r7, o0, o1, o2, o3);
  }
  e1 = Twiddle<Inv>(e1, kTw32[0]);
  e2 = Twiddle<Inv>(e2, kTw32[1]);
  e3 = Twiddle<Inv>(e3, kTw32[2]);
  o1 = Twiddle<Inv>(o1, kTw32[3]);
  o2 = Twiddle<Inv>(o2, kTw32[4]);
  o3 = Twiddle<Inv>(o3, kTw32[5]);
  Transpose4(e0, e1, e2, e3);
  Transpose4(o0, o1, o2, o3);
  const Row h = simd::Splat<Row>(kH);
  const Row A0 = e0 + o0, A1 = e1 + o1, A2 = o2 + e2, A3 = o3 + e3;
  const Row B0 = e0 - o0, D2 = o2 - e2, Bp = (e1 - o1) * h;
  Row P, M;
  if constexpr (kFusedLevel) {
    const Row w = o3 - e3;
    P = FmaRow(w, h, Bp);
    M = FmaRow(w, h, -Bp);
  } else {
    const Row Bq = (o3 - e3) * h;
    P = Bq + Bp;
    M = Bq - Bp;
  }
  const Row a = A0 + A2, b = A0 - A2, c = A3 + A1, rd = Rot(A3 - A1);
  const Row u = Rot(D2 + M), v = Rot(M - D2), g = B0 + P, hh = B0 - P;
  // Row r of the output holds X[4 r + k].
  StoreRow<Aligned>(dst, a + c);
  StoreRow<Aligned>(dst + 32, a - c);
  StoreRow<Aligned>(dst + 16, Inv ? b + rd : b - rd);
  StoreRow<Aligned>(dst + 48, Inv ? b - rd : b + rd);
  StoreRow<Aligned>(dst + 8, Inv ? g + u : g - u);
  StoreRow<Aligned>(dst + 56, Inv ? g - u : g + u);
  StoreRow<Aligned>(dst + 24, Inv ? hh + v : hh - v);
  StoreRow<Aligned>(dst + 40, Inv ? hh - v : hh + v);
}

// ---- 64 points: 8 x 8 ----

// The 8-point kernel on four lanes from its first sums s[0..3] and differences d[0..3]; X[k] out in a[k].
template <bool Inv>
inline void Kernel8Tail(const Row* s, const Row* d, Row* a) {
  const Row r = simd::Splat<Row>(kH);
  const Row t0 = s[0] + s[2], t1 = s[0] - s[2], u0 = s[1] + s[3], ru1 = Rot(s[1] - s[3]);
  const Row P1 = r * d[1];
  Row g, h;
  if constexpr (kFusedLevel) {
    g = FmaRow(-r, d[3], P1);
    h = FmaRow(r, d[3], P1);
  } else {
    const Row P3 = r * d[3];
    g = P1 - P3;
    h = P1 + P3;
  }
  const Row e0 = d[0] + g, e1 = d[0] - g, re2 = Rot(d[2] + h), re3 = Rot(d[2] - h);
  a[0] = t0 + u0;
  a[4] = t0 - u0;
  a[2] = Inv ? t1 - ru1 : t1 + ru1;
  a[6] = Inv ? t1 + ru1 : t1 - ru1;
  a[1] = Inv ? e0 - re2 : e0 + re2;
  a[7] = Inv ? e0 + re2 : e0 - re2;
  a[3] = Inv ? e1 + re3 : e1 - re3;
  a[5] = Inv ? e1 - re3 : e1 + re3;
}

// The 8-point kernel of a[0..7] in place. Always inlined: left to itself the compiler keeps some of the 64-point
// members' calls of it out of line (which of them changes with unrelated code) and spills their rows around them.
template <bool Inv>
[[gnu::always_inline]] inline void Kernel8(Row* a) {
  Row s[4], d[4];
  for (int m = 0; m < 4; ++m) {
    s[m] = a[m] + a[m + 4];
    d[m] = a[m] - a[m + 4];
  }
  Kernel8Tail<Inv>(s, d, a);
}

// The first kernel of the scaled l9 member: the first sums and differences take the factor fused for the inputs
// a[0], a[1], a[6], a[7] and rounded for a[2] .. a[5].
template <bool Inv>
inline void Kernel8ScaledFused(Row* a, float f) {
  const Row fv = simd::Splat<Row>(f);
  Row s[4], d[4];
  for (int m = 0; m < 2; ++m) {
    const Row t = a[m + 4] * fv;
    s[m] = FmaRow(a[m], fv, t);
    d[m] = FmaRow(a[m], fv, -t);
  }
  for (int m = 2; m < 4; ++m) {
    const Row t = a[m] * fv;
    s[m] = FmaRow(a[m + 4], fv, t);
    d[m] = FmaRow(-a[m + 4], fv, t);
  }
  Kernel8Tail<Inv>(s, d, a);
}

// The same kernel as a call of its own: the l9 64-point aligned plain members run their second kernel so. Inlined
// as well, its rows and the first kernel's results outgrow the registers, and the spills cost more than the call
// (the 64-point transforms ran 1.1-1.4x as long).
template <bool Inv>
[[gnu::noinline]] void Kernel8Call(Row* a) {
  Kernel8<Inv>(a);
}

template <bool Inv, bool Scaled, bool Aligned>
inline void Avx64Body(const float* src, float* dst, float f) {
  Row lo[8], hi[8];  // lo[m]: x[8m .. 8m+3] (p = 0..3), hi[m]: x[8m+4 .. 8m+7] (p = 4..7)
  for (int m = 0; m < 8; ++m) {
    lo[m] = LoadRow<Aligned>(src + 16 * m);
    hi[m] = LoadRow<Aligned>(src + 16 * m + 8);
  }
  if constexpr (Scaled && kFusedLevel) {
    Kernel8ScaledFused<Inv>(lo, f);
    Kernel8ScaledFused<Inv>(hi, f);
  } else {
    if constexpr (Scaled) {
      const Row fv = simd::Splat<Row>(f);
      for (int m = 0; m < 8; ++m) lo[m] *= fv, hi[m] *= fv;
    }
    Kernel8<Inv>(lo);
    if constexpr (kFusedLevel && !Scaled && Aligned) Kernel8Call<Inv>(hi);
    else Kernel8<Inv>(hi);
  }
  // lo[k1] lane p = Y[p][k1] (p < 4); hi[k1] lane p = Y[4 + p][k1]. Rows 4..7 are twiddled before the transpose.
  for (int k1 = 1; k1 < 8; ++k1) hi[k1] = Twiddle<Inv>(hi[k1], kTw64[k1 + 3]);
  Transpose4(lo[0], lo[1], lo[2], lo[3]);  // lo[p] = Y[p][0..3]
  Transpose4(lo[4], lo[5], lo[6], lo[7]);  // lo[4 + p] = Y[p][4..7]
  Transpose4(hi[0], hi[1], hi[2], hi[3]);  // hi[p] = Y[4 + p][0..3]
  Transpose4(hi[4], hi[5], hi[6], hi[7]);  // hi[4 + p] = Y[4 + p][4..7]
  for (int p = 1; p < 4; ++p) {
    lo[p] = Twiddle<Inv>(lo[p], kTw64[p]);
    lo[4 + p] = Twiddle<Inv>(lo[4 + p], kTw64[p + 3]);
  }
  Row a0[8], a1[8];  // k1 = 0..3 and k1 = 4..7
  for (int m = 0; m < 4; ++m) {
    a0[m] = lo[m];
    a0[m + 4] = hi[m];
    a1[m] = lo[4 + m];
    a1[m + 4] = hi[4 + m];
  }
  Kernel8<Inv>(a0);
  Kernel8<Inv>(a1);
  for (int k2 = 0; k2 < 8; ++k2) {
    StoreRow<Aligned>(dst + 16 * k2, a0[k2]);
    StoreRow<Aligned>(dst + 16 * k2 + 8, a1[k2]);
  }
}

template <int K, bool Inv, bool Scaled>
void AvxComplex(const float* src, float* dst, float f) {
  if constexpr (K <= 3) {
    SmallComplex<K, Inv, Scaled>(src, dst, f);
  } else {
    const bool aligned = BothAligned32(src, dst);
    if constexpr (K == 4) {
      if (aligned) Avx16Body<Inv, Scaled, true>(src, dst, f);
      else Avx16Body<Inv, Scaled, false>(src, dst, f);
    } else if constexpr (K == 5) {
      if (aligned) Avx32Body<Inv, Scaled, true>(src, dst, f);
      else Avx32Body<Inv, Scaled, false>(src, dst, f);
    } else {
      if (aligned) Avx64Body<Inv, Scaled, true>(src, dst, f);
      else Avx64Body<Inv, Scaled, false>(src, dst, f);
    }
    _mm256_zeroupper();
  }
}
template <int K, bool Inv>
void AvxComplexPlain(const float* src, float* dst) {
  AvxComplex<K, Inv, false>(src, dst, 1.0f);
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets
