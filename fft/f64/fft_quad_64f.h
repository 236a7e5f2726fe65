// Quad-split medium-order double-precision transforms (e9, l9): bit reversal folded into the first butterflies, then
// twiddled radix-4 and radix-8 passes four butterflies wide, the last pass writing the spectrum in natural order.
//
// Quad-split layout: between the first stage and the final pass the points live in the work area in blocks of four
// (64 bytes: four real parts, then four imaginary parts), so every pass acts on four butterflies per vector operation.
// Above 1024 points the passes that fit a 1024-point block run block by block before the full-length passes.
//
// Two forms share the passes: the interleaved kernel (complex points re, im side by side) and the split-format kernel
// (one array of real parts, one of imaginary parts), whose first stage puts four consecutive residues in the lanes.
// Include after frame/level.h and frame/simd.h.
#pragma once

#include <cstdint>

#include "fft/f32/fft_kernels.h"
#include "fft/f64/fft_blocks_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "frame/simd.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f64::quad {

using V4 = simd::Vec<double, 32>;
using I4 = simd::VecOf<int64_t, 32>::type;
using Q4 = fft::kernels::VCx<V4>;
using C64 = fft::kernels::Cx<double>;
using fft::kernels::kRev4;
using fft::kernels::kRev8;

using blocks::kC;

// Without AVX the 256-bit shuffles have no single instruction: lane by lane there.
inline constexpr bool kWide = kLevel >= kE9;

// ---- Lane helpers ----

// vshufpd a, b with the immediate I, kept as that instruction: the compiler turns immediates 0 and 15 into vunpcklpd
// and vunpckhpd, which some Intel cores issue on one shuffle port where vshufpd issues on two. The same lanes either
// way.
template <int I>
inline __m256d ShufPd(__m256d a, __m256d b) {
  __m256d r;
  asm("vshufpd %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "i"(I));
  return r;
}
// Two 16-byte halves from p (low) and q (high), and back: a 128-bit load and an insert from memory, a 128-bit store
// and an extract to memory, none of which takes a shuffle port (a lane-crossing shuffle issues on one on some Intel
// cores).
inline V4 PairOf(const double* p, const double* q) {
  return V4(_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(q), 1));
}
inline void PutPair(double* p, double* q, V4 v) {
  _mm_storeu_pd(p, _mm256_castpd256_pd128(__m256d(v)));
  _mm_storeu_pd(q, _mm256_extractf128_pd(__m256d(v), 1));
}

// ---- First stage of the interleaved kernel ----

template <bool Inv>
inline C64 TimesI(C64 z) {  // +i z forward, -i z inverse (the sign the first stage writes as +i)
  return fft::kernels::RotQ<!Inv>(z);
}
inline C64 Scale(double c, C64 z) { return {c * z.re, c * z.im}; }
inline void PutQuad(double* work, int64_t pos, const C64* x) {  // four points as one quad-split block
  double* q = work + 2 * pos;
  for (int l = 0; l < 4; ++l) q[l] = x[l].re, q[4 + l] = x[l].im;
}

// Lanes a of the four vectors r[0..3] as four vectors: out[a][q] = r[q][a].
inline void Transpose(const V4* r, V4* out) {
  const V4 t0 = __builtin_shuffle(r[0], r[1], I4{0, 4, 2, 6}), t1 = __builtin_shuffle(r[0], r[1], I4{1, 5, 3, 7});
  const V4 t2 = __builtin_shuffle(r[2], r[3], I4{0, 4, 2, 6}), t3 = __builtin_shuffle(r[2], r[3], I4{1, 5, 3, 7});
  out[0] = __builtin_shuffle(t0, t2, I4{0, 1, 4, 5});
  out[1] = __builtin_shuffle(t1, t3, I4{0, 1, 4, 5});
  out[2] = __builtin_shuffle(t0, t2, I4{2, 3, 6, 7});
  out[3] = __builtin_shuffle(t1, t3, I4{2, 3, 6, 7});
}
// Two neighbouring points as one vector (re, im, re, im): the first-stage arithmetic of both at once, lane by lane
// the same operations as on one point.
inline V4 PLoad(const C64* x) { return simd::Load<V4>(reinterpret_cast<const double*>(x)); }
template <bool Inv>
inline V4 PTimesI(V4 z) {  // TimesI of both points: the swap with one component negated
  if constexpr (Inv) return __builtin_shuffle(z, -z, I4{1, 4, 3, 6});
  else return __builtin_shuffle(z, -z, I4{5, 0, 7, 2});
}
// Outputs X[0..3] of the two points: those of the first point as the quad-split block at pos0, of the second at pos1.
// With half moves, in-lane pairs of outputs (X0 X1 of both points, real parts, then imaginary; likewise X2 X3) with
// each half stored in its block, in place of the transpose's lane-crossing shuffles.
template <bool HalfMoves>
inline void PutQuadPair(double* work, int64_t pos0, int64_t pos1, const V4* X) {
  double* b0 = work + 2 * pos0;
  double* b1 = work + 2 * pos1;
  if constexpr (HalfMoves) {
    PutPair(b0, b1, ShufPd<0>(X[0], X[1]));
    PutPair(b0 + 4, b1 + 4, ShufPd<15>(X[0], X[1]));
    PutPair(b0 + 2, b1 + 2, ShufPd<0>(X[2], X[3]));
    PutPair(b0 + 6, b1 + 6, ShufPd<15>(X[2], X[3]));
  } else {
    V4 t[4];
    Transpose(X, t);
    simd::Store(b0, t[0]);
    simd::Store(b0 + 4, t[1]);
    simd::Store(b1, t[2]);
    simd::Store(b1 + 4, t[3]);
  }
}

// Radix 4: step t takes the residues r .. r + 3 (r = 2 t[4t]); residue r + h is butterfly t + rev(h) N/16.
// Steps [from, to) of the wide form (the fused kernel runs a range at a time); with prefetch, the four source lines
// of step t + 16 are asked for ahead (the gather in bit-reversed order defeats the processor's own prefetching once
// the source no longer stays in the L2).
template <bool Inv, bool HalfMoves>
void FirstStage4Steps(const double* src, double* work, int64_t N, const int32_t* table, int64_t from, int64_t to,
                      bool prefetch) {
  const C64* x = reinterpret_cast<const C64*>(src);
  const int64_t q4 = N / 4;
  const int64_t lines = (reinterpret_cast<uintptr_t>(src) & 63) == 0 ? 64 : 128;  // four points span two if unaligned
  for (int64_t t = from; t < to; ++t) {
    if (prefetch && t + 16 < N / 16)
      for (int q = 0; q < 4; ++q) simd::Prefetch(x + 2 * int64_t{table[4 * (t + 16)]} + q * q4, lines);
    const int64_t r = t == 0 ? 0 : 2 * int64_t{table[4 * t]};
    for (int h = 0; h < 4; h += 2) {  // residues r + h and r + h + 1
      V4 u[4];
      for (int q = 0; q < 4; ++q) u[q] = PLoad(x + r + h + q * q4);
      const V4 s02 = u[0] + u[2], d02 = u[0] - u[2];
      const V4 s13 = u[1] + u[3], d13 = PTimesI<Inv>(u[1] - u[3]);
      const V4 X[4] = {s02 + s13, d02 - d13, s02 - s13, d02 + d13};
      PutQuadPair<HalfMoves>(work, 4 * t + kRev4[h] * q4, 4 * t + kRev4[h + 1] * q4, X);
    }
  }
}
template <bool Inv, bool HalfMoves>
void FirstStage4(const double* src, double* work, int64_t N, const int32_t* table) {
  const C64* x = reinterpret_cast<const C64*>(src);
  const int64_t q4 = N / 4;
  if constexpr (kWide) {
    FirstStage4Steps<Inv, HalfMoves>(src, work, N, table, 0, N / 16, false);
    return;
  }
  for (int64_t t = 0; t < N / 16; ++t) {
    const int64_t r = t == 0 ? 0 : 2 * int64_t{table[4 * t]};
    for (int h = 0; h < 4; ++h) {
      C64 u[4];
      for (int q = 0; q < 4; ++q) u[q] = x[r + h + q * q4];
      const C64 s02 = fft::kernels::Add(u[0], u[2]), d02 = fft::kernels::Sub(u[0], u[2]);
      const C64 s13 = fft::kernels::Add(u[1], u[3]), d13 = TimesI<Inv>(fft::kernels::Sub(u[1], u[3]));
      const C64 X[4] = {fft::kernels::Add(s02, s13), fft::kernels::Sub(d02, d13), fft::kernels::Sub(s02, s13), fft::kernels::Add(d02, d13)};
      PutQuad(work, 4 * t + kRev4[h] * q4, X);
    }
  }
}

// Radix 8: step t takes the residues s and s + 1 (s = t[4t]), butterflies t and t + N/16.
template <bool Inv, bool HalfMoves>
void FirstStage8(const double* src, double* work, int64_t N, const int32_t* table) {
  const C64* x = reinterpret_cast<const C64*>(src);
  const int64_t q8 = N / 8;
  if constexpr (kWide) {  // residues s and s + 1 side by side
    const V4 c = simd::Splat<V4>(kC);
    for (int64_t t = 0; t < N / 16; ++t) {
      const int64_t s = t == 0 ? 0 : int64_t{table[4 * t]};
      V4 u[8];
      for (int m = 0; m < 8; ++m) u[m] = PLoad(x + s + m * q8);
      const V4 A = u[0] + u[4], B = u[0] - u[4], P = u[2] + u[6], Qp = u[6] - u[2];
      const V4 U = u[1] + u[5], Y = u[3] + u[7];
      const V4 a = c * (u[7] - u[3]), b = c * (u[1] - u[5]);
      const V4 G = a + b, H = a - b;
      V4 X[8];
      const V4 AP = A + P, YU = Y + U, Am = A - P, iYU = PTimesI<Inv>(Y - U);
      X[0] = AP + YU, X[4] = AP - YU, X[2] = Am + iYU, X[6] = Am - iYU;
      const V4 BG = B + G, Bg = B - G, iHQ = PTimesI<Inv>(H + Qp), iHq = PTimesI<Inv>(H - Qp);
      X[1] = BG + iHQ, X[7] = BG - iHQ, X[3] = Bg + iHq, X[5] = Bg - iHq;
      PutQuadPair<HalfMoves>(work, 8 * t, 8 * t + N / 2, X);
      PutQuadPair<HalfMoves>(work, 8 * t + 4, 8 * t + N / 2 + 4, X + 4);
    }
    return;
  }
  for (int64_t t = 0; t < N / 16; ++t) {
    const int64_t s = t == 0 ? 0 : int64_t{table[4 * t]};
    for (int h = 0; h < 2; ++h) {
      C64 u[8];
      for (int m = 0; m < 8; ++m) u[m] = x[s + h + m * q8];
      using fft::kernels::Add;
      using fft::kernels::Sub;
      const C64 A = Add(u[0], u[4]), B = Sub(u[0], u[4]), P = Add(u[2], u[6]), Qp = Sub(u[6], u[2]);
      const C64 U = Add(u[1], u[5]), Y = Add(u[3], u[7]);
      const C64 a = Scale(kC, Sub(u[7], u[3])), b = Scale(kC, Sub(u[1], u[5]));
      const C64 G = Add(a, b), H = Sub(a, b);
      C64 X[8];
      const C64 AP = Add(A, P), YU = Add(Y, U), Am = Sub(A, P), iYU = TimesI<Inv>(Sub(Y, U));
      X[0] = Add(AP, YU), X[4] = Sub(AP, YU), X[2] = Add(Am, iYU), X[6] = Sub(Am, iYU);
      const C64 BG = Add(B, G), Bg = Sub(B, G), iHQ = TimesI<Inv>(Add(H, Qp)), iHq = TimesI<Inv>(Sub(H, Qp));
      X[1] = Add(BG, iHQ), X[7] = Sub(BG, iHQ), X[3] = Add(Bg, iHq), X[5] = Sub(Bg, iHq);
      PutQuad(work, 8 * t + h * (N / 2), X);
      PutQuad(work, 8 * t + h * (N / 2) + 4, X + 4);
    }
  }
}

// ---- Twiddled passes ----

inline void QStore(double* x, int64_t p, Q4 z) { blocks::Store(x, p, z); }
// Four points from their quad-split registers back to (re, im) pairs at dst, in-lane pairs first (re0 im0 | re2 im2
// and re1 im1 | re3 im3). Then either one 128-bit lane swap and two blends, which use no shuffle port (3 shuffles a
// block where lane-crossing permutes took 6), or with half moves each half stored where its point goes (2 shuffles,
// none across the halves): the final pass of the small orders is bound by the shuffle ports.
template <bool HalfMoves>
inline void QStoreInterleaved(double* dst, Q4 z) {
  if constexpr (kWide) {
    const __m256d even = ShufPd<0>(z.re, z.im), odd = ShufPd<15>(z.re, z.im);
    if constexpr (HalfMoves) {
      PutPair(dst, dst + 4, even);
      PutPair(dst + 2, dst + 6, odd);
    } else {
      const __m256d cross = _mm256_permute2f128_pd(even, odd, 0x21);  // re2 im2 | re1 im1
      simd::Store(dst, V4(_mm256_blend_pd(even, cross, 12)));
      simd::Store(dst + 4, V4(_mm256_blend_pd(cross, odd, 12)));
    }
  } else {
    for (int l = 0; l < 4; ++l) dst[2 * l] = z.re[l], dst[2 * l + 1] = z.im[l];
  }
}

// Where the final pass puts its outputs: interleaved points, or separate arrays of real and imaginary parts.
template <bool HalfMoves>
struct ToInterleaved {
  double* x;
  void Put(int64_t p, Q4 z) const { QStoreInterleaved<HalfMoves>(x + 2 * p, z); }
};
using ToSplit = blocks::ToSplit<V4>;

// The twiddled passes after the first stage (radix[1..count-1]) in place on x, the final one into out. Above 1024
// points the passes up to length 1024 run block by block first.
template <bool Inv, class Sink>
void Passes(const int* radix, int count, double* x, int64_t N, const double* tw, Sink out) {
  blocks::Passes<Inv, V4, true>(radix, count, x, N, tw, out);
}

// ---- The interleaved kernel ----
//
// N = 2^k points (4 <= k <= 17) from src (natural order) to dst in natural order; src may equal dst. work: 16 N
// bytes, 32-byte aligned, used unless dst can serve.
// From 2^15 points, fused: the first stage runs 256 steps at a time, which fills one 1024-point block in each
// quarter of the points, and the block phase's passes follow on those four blocks while they are in the cache (one
// sweep of the array fewer); l2Bytes, one core's L2 (0: unknown), turns on the first stage's prefetches where source,
// pass area and tables exceed it (below that they only cost). HalfMoves: the first stage and the final pass move
// their points 128 bits at a time in place of lane-crossing shuffles (PutQuadPair, QStoreInterleaved). Fused or
// not, prefetching or not, half moves or not: the same bytes.
template <bool Inv, bool HalfMoves>
void Kernel(const double* src, double* dst, int k, const double* tw, const int32_t* table, double* work,
            bool fused = true, int64_t l2Bytes = 0) {
  const int64_t N = int64_t{1} << k;
  double* x = src != dst && (reinterpret_cast<uintptr_t>(dst) & 31) == 0 ? dst : work;
  int radix[20];
  const int count = fft::f64::QuadPlan(k, radix);
  if (kWide && fused && k >= 15) {  // radix[0] is 4 from 2^11 points
    int64_t len, skip;
    const int last = blocks::BlockPhase(radix, count, N, &len, &skip);
    // source and pass area 16 N bytes each, the twiddles about as much, the index table N
    const bool prefetch = l2Bytes > 0 && 49 * N > l2Bytes;
    for (int64_t t0 = 0; t0 < N / 16; t0 += 256) {
      FirstStage4Steps<Inv, HalfMoves>(src, x, N, table, t0, t0 + 256, prefetch);
      if (last > 1)
        for (int q = 0; q < 4; ++q) blocks::BlockPasses<Inv, V4>(radix, last, x, q * (N / 4) + 4 * t0, tw);
    }
    blocks::FullPasses<Inv, V4>(radix, count, last, len, x, N, tw + skip, ToInterleaved<HalfMoves>{dst});
    return;
  }
  if (radix[0] == 4) FirstStage4<Inv, HalfMoves>(src, x, N, table);
  else FirstStage8<Inv, HalfMoves>(src, x, N, table);
  Passes<Inv>(radix, count, x, N, tw, ToInterleaved<HalfMoves>{dst});
}

// ---- Split format: the same transform of n values held as an array of real parts and one of imaginary parts ----

// Four points X[0..3] of four butterflies (one per lane) as quad-split blocks: lane a to point position
// pos + a_step rev(a), the four outputs of a butterfly consecutive.
inline void PutLanes(double* work, int64_t pos, int64_t step, const Q4* X) {
  const V4 re[4] = {X[0].re, X[1].re, X[2].re, X[3].re}, im[4] = {X[0].im, X[1].im, X[2].im, X[3].im};
  V4 r[4], i[4];
  Transpose(re, r);
  Transpose(im, i);
  for (int a = 0; a < 4; ++a) QStore(work, pos + kRev4[a] * step, Q4{r[a], i[a]});
}
// Four consecutive values of each array, whatever their alignment.
inline Q4 LoadSplit(const double* re, const double* im, int64_t p) {
  return {simd::Load<V4>(re + p), simd::Load<V4>(im + p)};
}

// Radix 4: step s takes the residues rho .. rho + 3 (rho = 2 t[4s]); residue rho + a is butterfly s + rev(a) n/16.
// The butterfly is that of the interleaved first stage, so both give the same bits.
template <bool Inv>
void SplitFirst4(const double* re, const double* im, double* work, int64_t n, const int32_t* table) {
  const int64_t q4 = n / 4;
  for (int64_t s = 0; s < n / 16; ++s) {
    const int64_t rho = s == 0 ? 0 : 2 * int64_t{table[4 * s]};
    Q4 u[4];
    for (int m = 0; m < 4; ++m) u[m] = LoadSplit(re, im, rho + m * q4);
    using fft::kernels::Add;
    using fft::kernels::Sub;
    const Q4 s02 = Add(u[0], u[2]), d02 = Sub(u[0], u[2]);
    const Q4 s13 = Add(u[1], u[3]), d13 = fft::kernels::RotQ<!Inv>(Sub(u[1], u[3]));
    const Q4 X[4] = {Add(s02, s13), Sub(d02, d13), Sub(s02, s13), Add(d02, d13)};
    PutLanes(work, 4 * s, n / 4, X);
  }
}

// Radix 8: step s takes the residues rho .. rho + 3 (rho = t[2s] / 2); residue rho + a is butterfly s + rev(a) n/32.
// The butterfly is that of the twiddled radix-8 passes with unit twiddles.
template <bool Inv>
void SplitFirst8(const double* re, const double* im, double* work, int64_t n, const int32_t* table) {
  const int64_t q8 = n / 8;
  for (int64_t s = 0; s < n / 32; ++s) {
    const int64_t rho = s == 0 ? 0 : int64_t{table[2 * s]} / 2;
    Q4 S[8], X[8];
    for (int m = 0; m < 8; ++m) S[m] = LoadSplit(re, im, rho + m * q8);
    blocks::Radix8<Inv>(S, X);
    PutLanes(work, 8 * s, n / 4, X);
    PutLanes(work, 8 * s + 4, n / 4, X + 4);
  }
}

// n = 2^k values (4 <= k <= 17) from srcRe/srcIm to dstRe/dstIm, natural order, any alignment, in place or disjoint.
// work: 16 n bytes, 32-byte aligned, always used (the destination never serves as the pass area).
template <bool Inv>
void SplitKernel(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm, int64_t n, const double* tw,
                 const int32_t* table, double* work) {
  int radix[20];
  const int count = fft::f64::QuadPlan(63 - __builtin_clzll(static_cast<unsigned long long>(n)), radix);
  if (radix[0] == 4) SplitFirst4<Inv>(srcRe, srcIm, work, n, table);
  else SplitFirst8<Inv>(srcRe, srcIm, work, n, table);
  Passes<Inv>(radix, count, work, n, tw, ToSplit{dstRe, dstIm});
}
}  // namespace quillon::QUILLON_LEVEL_NS::fft::f64::quad
