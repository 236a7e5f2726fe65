// Medium-order double-precision transforms of the 128-bit levels m7 and y8: bit reversal folded into the first
// butterflies, then twiddled radix-8 and radix-4 passes over pair-split data, the last pass writing the spectrum in
// natural order. Each level has its own plan (fft::f64::PairPlan) and reads a twiddle table built for that plan
// (fft::f64::BuildPairTwiddles), so the two levels give their own last bits.
//
// Pair-split layout: points 2q and 2q + 1 take 32 bytes as re(2q), re(2q+1), im(2q), im(2q+1), so one 128-bit vector
// holds one part of two neighbouring points and every twiddle product and butterfly of a pass is lane-wise.
//
// Also here: the split-format kernels (separate real and imaginary arrays) built on the same passes, the two-sequence
// stride-8 kernels of y8 and its stand-alone final radix-8 passes. Include after frame/simd.h.
#pragma once

#include <cstdint>

#include "fft/f32/fft_kernels.h"
#include "fft/f64/fft_blocks_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "frame/simd.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f64::pair {

using V2 = simd::Vec<double, 16>;
using I2 = simd::VecOf<int64_t, 16>::type;
using P2 = fft::kernels::VCx<V2>;  // two points: their real parts, then their imaginary parts
using fft::kernels::Add;
using fft::kernels::Sub;

using blocks::kC;

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// ---- The first-stage butterflies ----
//
// Written once for whole points (re, im) in one vector (V2) and for the split form (P2: lanes of two butterflies).

// -i z: the parts exchanged and the new imaginary part negated (the sign mask {+0, -0}).
inline V2 MinusI(V2 z) { return V2{z[1], -z[0]}; }
inline P2 MinusI(P2 z) { return fft::kernels::RotQ<false>(z); }
inline V2 Plus(V2 a, V2 b) { return a + b; }
inline V2 Minus(V2 a, V2 b) { return a - b; }
inline V2 Neg(V2 a) { return -a; }
inline V2 Times(V2 c, V2 a) { return c * a; }
inline P2 Plus(P2 a, P2 b) { return Add(a, b); }
inline P2 Minus(P2 a, P2 b) { return Sub(a, b); }
inline P2 Neg(P2 a) { return {-a.re, -a.im}; }
inline P2 Times(V2 c, P2 a) { return {c * a.re, c * a.im}; }

// Radix-4 DFT of (x0, x1, x2, x3) into p[0..3]; the inverse exchanges the sums that carry -i.
template <bool Inv, class T>
inline void First4Dft(T x0, T x1, T x2, T x3, T* p) {
  const T s = Plus(x0, x2), d = Minus(x0, x2), u = Plus(x1, x3), v = MinusI(Minus(x1, x3));
  p[0] = Plus(s, u);
  p[2] = Minus(s, u);
  if constexpr (Inv) p[1] = Minus(d, v), p[3] = Plus(d, v);
  else p[1] = Plus(d, v), p[3] = Minus(d, v);
}

// Radix-8 DFT of x[0..7] into p[0..7]: two radix-4 halves, the odd one turned by the eighth roots
// c (O1 - i O1), -i O2 and -c (O3 + i O3) (conjugates for the inverse).
template <bool Inv, class T>
inline void First8Dft(const T* x, T* p) {
  T e[4], o[4];
  First4Dft<Inv>(x[0], x[2], x[4], x[6], e);
  First4Dft<Inv>(x[1], x[3], x[5], x[7], o);
  const V2 c = simd::Splat<V2>(kC), nc = simd::Splat<V2>(-kC);
  if constexpr (Inv) {
    o[1] = Times(c, Minus(o[1], MinusI(o[1])));
    o[2] = Neg(MinusI(o[2]));
    o[3] = Times(nc, Plus(o[3], MinusI(o[3])));
  } else {
    o[1] = Times(c, Plus(o[1], MinusI(o[1])));
    o[2] = MinusI(o[2]);
    o[3] = Times(nc, Minus(o[3], MinusI(o[3])));
  }
  for (int q = 0; q < 4; ++q) {
    p[q] = Plus(e[q], o[q]);
    p[q + 4] = Minus(e[q], o[q]);
  }
}

// Points p[0], p[1] as one pair-split pair at w (32 bytes).
inline void PutPair(double* w, V2 a, V2 b) {
  simd::Store(w, __builtin_shuffle(a, b, I2{0, 2}));
  simd::Store(w + 2, __builtin_shuffle(a, b, I2{1, 3}));
}
inline V2 Point(const double* x, int64_t p) { return simd::Load<V2>(x + 2 * p); }

// N = 8: one straight-line butterfly from src to dst; every load comes before the first store.
template <bool Inv>
void Straight8(const double* src, double* dst) {
  V2 x[8], p[8];
  for (int m = 0; m < 8; ++m) x[m] = Point(src, m);
  First8Dft<Inv>(x, p);
  for (int q = 0; q < 8; ++q) simd::Store(dst + 2 * q, p[q]);
}

// ---- First stage: butterfly t takes the points r + m N/R1 (r = rev(t)) and leaves its R1 outputs at R1 t ----
//
// The index table holds 2 rev_(k-2)(i) at entry i: for R1 = 4 entry t is the start of butterfly t in doubles; for
// R1 = 8 entry 2t is the start of the even half and entry 2t + 1 the start of the odd half, N/8 points further.

template <bool Inv>
void First4(const double* src, double* x, int64_t N, const int32_t* table) {
  const int64_t q4 = N / 4;
  for (int64_t t = 0; t < N / 4; ++t) {
    const int64_t r = table[t] / 2;  // entry 0 is 0
    V2 p[4];
    First4Dft<Inv>(Point(src, r), Point(src, r + q4), Point(src, r + 2 * q4), Point(src, r + 3 * q4), p);
    double* w = x + 8 * t;
    PutPair(w, p[0], p[1]);
    PutPair(w + 4, p[2], p[3]);
  }
}

// OddFromTable: the odd half's start read from entry 2t + 1 (m7); otherwise computed as r + N/8 (y8).
template <bool Inv, bool OddFromTable>
void First8(const double* src, double* x, int64_t N, const int32_t* table) {
  const int64_t q4 = N / 4, q8 = N / 8;
  for (int64_t t = 0; t < N / 8; ++t) {
    const int64_t r = table[2 * t] / 2, ro = OddFromTable ? table[2 * t + 1] / 2 : r + q8;
    V2 u[8], p[8];
    for (int h = 0; h < 4; ++h) {
      u[2 * h] = Point(src, r + h * q4);
      u[2 * h + 1] = Point(src, ro + h * q4);
    }
    First8Dft<Inv>(u, p);
    double* w = x + 16 * t;
    for (int q = 0; q < 8; q += 2) PutPair(w + 2 * q, p[q], p[q + 1]);
  }
}

// The wide walks of y8 for a 16-byte aligned source: entry 4m read as a point index r = 2 rev_(k-4)(m) gives the
// starts of several butterflies at once (r, r + 1, and for radix 4 also r + N/8, r + 1 + N/8), which then read
// neighbouring points. The same butterflies as the walks above.
template <bool Inv>
void First4Wide(const double* src, double* x, int64_t N, const int32_t* table) {
  const int64_t q4 = N / 4, q8 = N / 8;
  for (int64_t m = 0; m < N / 16; ++m) {
    const int64_t r = table[4 * m];
    const int64_t start[4] = {r, r + q8, r + 1, r + 1 + q8};
    const int64_t pos[4] = {8 * m, 8 * m + 4, 8 * m + N / 2, 8 * m + 4 + N / 2};
    for (int b = 0; b < 4; ++b) {
      V2 p[4];
      const int64_t s0 = start[b];
      First4Dft<Inv>(Point(src, s0), Point(src, s0 + q4), Point(src, s0 + 2 * q4), Point(src, s0 + 3 * q4), p);
      double* w = x + 2 * pos[b];
      PutPair(w, p[0], p[1]);
      PutPair(w + 4, p[2], p[3]);
    }
  }
}
// N >= 512: butterflies t and t + N/16 (starts r and r + 1) per step.
template <bool Inv>
void First8Wide(const double* src, double* x, int64_t N, const int32_t* table) {
  const int64_t q4 = N / 4, q8 = N / 8;
  for (int64_t t = 0; t < N / 16; ++t) {
    const int64_t r = table[4 * t];
    for (int b = 0; b < 2; ++b) {
      V2 u[8], p[8];
      for (int h = 0; h < 4; ++h) {
        u[2 * h] = Point(src, r + b + h * q4);
        u[2 * h + 1] = Point(src, r + b + q8 + h * q4);
      }
      First8Dft<Inv>(u, p);
      double* w = x + 2 * (8 * t + b * (N / 2));
      for (int q = 0; q < 8; q += 2) PutPair(w + 2 * q, p[q], p[q + 1]);
    }
  }
}

// ---- Twiddled passes over pair-split data ----

inline P2 LoadPair(const double* x, int64_t p) { return blocks::Load<V2>(x, p); }
// Two points back to interleaved form at dst.
inline void StoreInterleaved(double* dst, P2 z) {
  simd::Store(dst, __builtin_shuffle(z.re, z.im, I2{0, 2}));
  simd::Store(dst + 2, __builtin_shuffle(z.re, z.im, I2{1, 3}));
}
// Where a pass puts its outputs: pair-split into an array (in place or not), interleaved points, or separate arrays
// of real and imaginary parts (position p counted in points).
using ToPairs = blocks::ToBlocks<V2>;
struct ToInterleaved {
  double* x;
  void Put(int64_t p, P2 z) const { StoreInterleaved(x + 2 * p, z); }
};
using ToSplit = blocks::ToSplit<V2>;

// The twiddled passes after the first stage (radix[1..count-1]) in place on x, the final one into out.
template <bool Inv, class Sink>
void Passes(const int* radix, int count, double* x, int64_t N, const double* tw, Sink out) {
  blocks::Passes<Inv, V2, false>(radix, count, x, N, tw, out);
}

inline int Log2(int64_t n) { return 63 - __builtin_clzll(static_cast<unsigned long long>(n)); }

// ---- The medium kernel ----
//
// src: N points (N = 8 or N >= 16) in natural order, any alignment; dst: the transform in natural order, in place
// or disjoint. tw, table: the setup's radix table of the level's plan and index table of order log2 N. work: N
// points, 16-byte aligned, used when src == dst or dst is not 16-byte aligned (dst serves otherwise).
template <bool Inv, fft::Copy C>
void Kernel(const double* src, double* dst, int64_t N, const double* tw, const int32_t* table, double* work) {
  static_assert(C == fft::kCopyM7 || C == fft::kCopyY8);
  if (N == 8) {
    Straight8<Inv>(src, dst);
    return;
  }
  double* x = src != dst && Aligned16(dst) ? dst : work;
  int radix[24];
  const int count = fft::f64::PairPlan(C, Log2(N), radix);
  const bool wide = C == fft::kCopyY8 && Aligned16(src);
  if (radix[0] == 4) {
    if (wide) First4Wide<Inv>(src, x, N, table);
    else First4<Inv>(src, x, N, table);
  } else {
    if (wide && N >= 512) First8Wide<Inv>(src, x, N, table);
    else First8<Inv, C == fft::kCopyM7>(src, x, N, table);
  }
  Passes<Inv>(radix, count, x, N, tw, ToInterleaved{dst});
}

// ---- Split format: the same transform of n values held as an array of real parts and one of imaginary parts ----

// Two lanes of the split first stage: lane l of the R outputs p goes to group g + l half, work position R g + q.
template <int R>
inline void PutLanes(double* x, int64_t g, int64_t half, const P2* p) {
  for (int q = 0; q < R; q += 2) {
    double* w0 = x + 2 * (R * g + q);
    double* w1 = x + 2 * (R * (g + half) + q);
    simd::Store(w0, __builtin_shuffle(p[q].re, p[q + 1].re, I2{0, 2}));
    simd::Store(w0 + 2, __builtin_shuffle(p[q].im, p[q + 1].im, I2{0, 2}));
    simd::Store(w1, __builtin_shuffle(p[q].re, p[q + 1].re, I2{1, 3}));
    simd::Store(w1 + 2, __builtin_shuffle(p[q].im, p[q + 1].im, I2{1, 3}));
  }
}
inline P2 LoadSplit(const double* re, const double* im, int64_t p) {
  return {simd::Load<V2>(re + p), simd::Load<V2>(im + p)};
}

// Step s takes the residues rho and rho + 1 (rho = rev(s), even), which belong to the groups s and s + n/(2R); the
// radix-8 butterfly is that of the twiddled passes with unit twiddles.
template <bool Inv, int R, bool OddFromTable>
void SplitFirst(const double* re, const double* im, double* x, int64_t n, const int32_t* table) {
  const int64_t half = n / (2 * R), q4 = n / 4;
  for (int64_t s = 0; s < half; ++s) {
    P2 z[R];
    if constexpr (R == 4) {
      const int64_t rho = table[2 * s];  // 2 rev_(k-2)(2s) = rev_(k-2)(s) for s < n/8
      for (int m = 0; m < 4; ++m) z[m] = LoadSplit(re, im, rho + m * q4);
      fft::kernels::Dft4<Inv>(z);
    } else {
      const int64_t rho = table[2 * s] / 2, odd = OddFromTable ? table[2 * s + 1] / 2 : rho + n / 8;
      for (int h = 0; h < 4; ++h) {
        z[2 * h] = LoadSplit(re, im, rho + h * q4);
        z[2 * h + 1] = LoadSplit(re, im, odd + h * q4);
      }
      blocks::Radix8<Inv>(z, z);
    }
    PutLanes<R>(x, s, half, z);
  }
}

// n = 8 or n >= 16 values; work: 16 n bytes, 16-byte aligned (unused for n = 8); the destination never serves as the
// work area. m7 runs a final radix-8 pass in the work area and then copies it out; y8 writes every final pass
// straight to the destination.
template <bool Inv, fft::Copy C>
void SplitKernel(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm, int64_t n, const double* tw,
                 const int32_t* table, double* work) {
  static_assert(C == fft::kCopyM7 || C == fft::kCopyY8);
  if (n == 8) {
    V2 x[8], p[8];
    for (int m = 0; m < 8; ++m) x[m] = V2{srcRe[m], srcIm[m]};
    First8Dft<Inv>(x, p);
    for (int q = 0; q < 8; ++q) dstRe[q] = p[q][0], dstIm[q] = p[q][1];
    return;
  }
  int radix[24];
  const int count = fft::f64::PairPlan(C, Log2(n), radix);
  if (radix[0] == 4) SplitFirst<Inv, 4, false>(srcRe, srcIm, work, n, table);
  else SplitFirst<Inv, 8, C == fft::kCopyM7>(srcRe, srcIm, work, n, table);
  if (C == fft::kCopyM7 && radix[count - 1] == 8) {
    Passes<Inv>(radix, count, work, n, tw, ToPairs{work});
    for (int64_t p = 0; p < n; p += 2) ToSplit{dstRe, dstIm}.Put(p, LoadPair(work, p));
  } else {
    Passes<Inv>(radix, count, work, n, tw, ToSplit{dstRe, dstIm});
  }
}

// ---- y8: two stride-8 sequences at once, and the final radix-8 pass that joins eight such spectra ----

// Sequences c = 0, 1 of src: the points 8 i + c (i < N). First stage of both with one table walk; sequence c goes
// to slots c N onwards of x.
template <bool Inv>
void Stride8First(const double* src, double* x, int64_t N, int R1, const int32_t* table) {
  const int64_t q4 = N / 4;
  if (R1 == 4) {
    for (int64_t t = 0; t < N / 4; ++t) {
      const int64_t r = table[t] / 2;
      for (int c = 0; c < 2; ++c) {
        V2 p[4];
        First4Dft<Inv>(Point(src, 8 * r + c), Point(src, 8 * (r + q4) + c), Point(src, 8 * (r + 2 * q4) + c),
                       Point(src, 8 * (r + 3 * q4) + c), p);
        double* w = x + 2 * (c * N + 4 * t);
        PutPair(w, p[0], p[1]);
        PutPair(w + 4, p[2], p[3]);
      }
    }
    return;
  }
  for (int64_t t = 0; t < N / 8; ++t) {
    const int64_t r = table[2 * t] / 2, ro = r + N / 8;
    for (int c = 0; c < 2; ++c) {
      V2 u[8], p[8];
      for (int h = 0; h < 4; ++h) {
        u[2 * h] = Point(src, 8 * (r + h * q4) + c);
        u[2 * h + 1] = Point(src, 8 * (ro + h * q4) + c);
      }
      First8Dft<Inv>(u, p);
      double* w = x + 2 * (c * N + 8 * t);
      for (int q = 0; q < 8; q += 2) PutPair(w + 2 * q, p[q], p[q + 1]);
    }
  }
}

// Split source: one load takes a part of both sequences (lanes = sequences); the radix-8 walk reads the odd half's
// start from entry 2t + 1 and runs N/8 steps.
template <bool Inv>
void SplitStride8First(const double* re, const double* im, double* x, int64_t N, int R1, const int32_t* table) {
  const int64_t q4 = N / 4;
  auto put = [&](int64_t first, const P2* p, int R) {  // lane c to slots c N + first
    for (int q = 0; q < R; q += 2)
      for (int c = 0; c < 2; ++c) {
        double* w = x + 2 * (c * N + first + q);
        simd::Store(w, V2{p[q].re[c], p[q + 1].re[c]});
        simd::Store(w + 2, V2{p[q].im[c], p[q + 1].im[c]});
      }
  };
  if (R1 == 4) {
    for (int64_t t = 0; t < N / 4; ++t) {
      const int64_t r = table[t] / 2;
      P2 p[4];
      First4Dft<Inv>(LoadSplit(re, im, 8 * r), LoadSplit(re, im, 8 * (r + q4)), LoadSplit(re, im, 8 * (r + 2 * q4)),
                     LoadSplit(re, im, 8 * (r + 3 * q4)), p);
      put(4 * t, p, 4);
    }
    return;
  }
  for (int64_t t = 0; t < N / 8; ++t) {
    const int64_t r = table[2 * t] / 2, ro = table[2 * t + 1] / 2;
    P2 u[8], p[8];
    for (int h = 0; h < 4; ++h) {
      u[2 * h] = LoadSplit(re, im, 8 * (r + h * q4));
      u[2 * h + 1] = LoadSplit(re, im, 8 * (ro + h * q4));
    }
    First8Dft<Inv>(u, p);
    put(8 * t, p, 8);
  }
}

// The spectra of the sequences 8 i and 8 i + 1 of src (N >= 16 points each) into slots 0..N-1 and N..2N-1 of dst,
// pair-split, with the y8 tables of order log2 N. Pass area: dst when it differs from src and is 16-byte aligned,
// else work (2N points, 16-byte aligned).
template <bool Inv>
void Stride8(const double* src, double* dst, int64_t N, const double* tw, const int32_t* table, double* work) {
  double* x = src != dst && Aligned16(dst) ? dst : work;
  int radix[24];
  const int count = fft::f64::PairPlan(fft::kCopyY8, Log2(N), radix);
  Stride8First<Inv>(src, x, N, radix[0], table);
  Passes<Inv>(radix, count, x, 2 * N, tw, ToPairs{dst});
}
// The same from split arrays; dst (16-byte aligned) is always the pass area.
template <bool Inv>
void SplitStride8(const double* re, const double* im, double* dst, int64_t N, const double* tw,
                  const int32_t* table) {
  int radix[24];
  const int count = fft::f64::PairPlan(fft::kCopyY8, Log2(N), radix);
  SplitStride8First<Inv>(re, im, dst, N, radix[0], table);
  Passes<Inv>(radix, count, dst, 2 * N, tw, ToPairs{dst});
}

// Eight pair-split rows of a points (row stride a, natural order, 16-byte aligned) joined by one twiddled radix-8
// pass, columns 0..n-1 rounded up to pairs (nothing for n <= 0); rec: one 224-byte record per pair of columns.
template <bool Inv, class Sink>
void FinalRadix8(const double* block, int64_t a, int64_t n, const double* rec, Sink out) {
  for (int64_t j = 0; n > 0; j += 2, n -= 2, rec += 28) {
    P2 z[8];
    z[0] = LoadPair(block, j);
    for (int s = 1; s < 8; ++s) z[s] = blocks::Turn<Inv>(LoadPair(block, s * a + j), rec + 4 * (s - 1));
    blocks::Radix8<Inv>(z, z);
    for (int q = 0; q < 8; ++q) out.Put(q * a + j, z[q]);
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f64::pair
