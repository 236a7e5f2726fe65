// The double-precision FFT's large-order path of one level: bit reversal of the whole array, then the four-step
// recursion of the level's plan (rows transformed while contiguous, by a leaf kernel or a deeper step, each leaf
// scaled when the direction is; then the column phase, batch by batch through the work buffer), or, where the plan
// says so (mx 11 and the rows of mx 20, u8 13), leaf blocks merged by radix-2 combine passes.
//
// At m7 and y8 the leaf kernels leave their rows with each pair of points split (two real parts, then two
// imaginary parts), at e9 and l9 each four (four real parts, then four imaginary parts); the column passes work on
// that order and only the scatter of the top level turns it back into interleaved points. mx and u8 stay
// interleaved throughout.
//
// Built on the scaling, bit reversal and radix kernel of fft/f64/fft_radix_64f.h and, like them, private to the
// level source fft/f64/fft_64f.cpp (unnamed namespace). The ranges the passes are made for are checked by
// assertions in debug builds only.
#pragma once

#include "frame/level.h"
#include "frame/simd.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "fft/f32/fft_kernels.h"
#include "fft/f64/fft_combine_64f.h"
#include "fft/f64/fft_large_plan_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "fft/f64/fft_radix_64f.h"
#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {
namespace large {

constexpr int kW = fft::f64::SplitLanes(kCopy);  // points per split group (0: interleaved levels)
constexpr bool kSplit = kW != 0;
constexpr bool kFused = kCopy == fft::kCopyL9;
constexpr int kLeafMax = fft::f64::LeafLimit(kCopy);
// The eighth-turn factor: the correctly rounded cos(pi/4) in the column passes, the double below it in the leaves.
constexpr double kS8 = 0x1.6a09e667f3bcdp-1;
constexpr double kH = 0x1.6a09e667f3bccp-1;

using V = simd::Vec<double, kSplit ? 8 * kW : 16>;
using Z = fft::kernels::VCx<V>;

// a b + c rounded once (only l9 fuses); also the fused products of the real passes (fft/f64/fft_64f.cpp).
template <class T>
inline T Fused(T a, T b, T c) {
#if QUILLON_LEVEL >= QUILLON_L9
  return simd::Fma(a, b, c);
#else
  return a * b + c;
#endif
}

// ---- Split groups: point e (e a multiple of kW) of an area holds its kW real parts at 2e, imaginary at 2e + kW ----

inline Z Ld(const double* x, int64_t e) { return {simd::LoadV<V>(x + 2 * e), simd::LoadV<V>(x + 2 * e + kW)}; }
inline void St(double* x, int64_t e, Z z) {
  simd::StoreV(x + 2 * e, z.re);
  simd::StoreV(x + 2 * e + kW, z.im);
}
// The kW points of a split group written as interleaved points from x (the same 8 kW doubles, reordered).
inline void StInterleaved(double* x, Z z) {
#if QUILLON_LEVEL >= QUILLON_E9
  using I = simd::VecOf<int64_t, 32>::type;
  simd::StoreV(x, __builtin_shuffle(z.re, z.im, I{0, 4, 1, 5}));
  simd::StoreV(x + 4, __builtin_shuffle(z.re, z.im, I{2, 6, 3, 7}));
#else
  using I = simd::VecOf<int64_t, 16>::type;
  simd::StoreV(x, __builtin_shuffle(z.re, z.im, I{0, 2}));
  simd::StoreV(x + 2, __builtin_shuffle(z.re, z.im, I{1, 3}));
#endif
}
inline Z Tw(const double* rec, int m) {  // twiddle m (1 ..) of a record of kW-wide entries
  return {simd::LoadV<V>(rec + 2 * kW * (m - 1)), simd::LoadV<V>(rec + 2 * kW * (m - 1) + kW)};
}

// Twiddle products, forward factor w = (c, d) stored, conjugated for the inverse. Leaves: l9 rounds the cosine
// product first and fuses the sine product. Column passes: l9 rounds the sine product first and fuses the cosine one.
template <bool Inv>
inline Z MulLeaf(Z z, Z w) {
  return fft::kernels::MulTw<Inv>(z, w.re, w.im);
}
template <bool Inv>
inline Z MulCol(Z z, Z w) {
  if constexpr (kFused) {
    if constexpr (Inv) return {Fused(z.re, w.re, z.im * w.im), Fused(z.im, w.re, -(z.re * w.im))};
    else return {Fused(z.re, w.re, -(z.im * w.im)), Fused(z.im, w.re, z.re * w.im)};
  } else {
    if constexpr (Inv) return {z.re * w.re + z.im * w.im, z.im * w.re - z.re * w.im};
    else return {z.re * w.re - z.im * w.im, z.im * w.re + z.re * w.im};
  }
}

// How a radix-8 butterfly forms its eighth-turn terms: the two-lane leaves and every column pass add first and
// then scale (the columns with the correctly rounded factor, l9 fusing the scaling into the final sums); the
// four-lane leaves scale each part first.
enum class Eighth { kSumLeaf, kProductLeaf, kColumn };

template <bool Inv, Eighth E>
inline void Butterfly8(Z* z, Z* X) {
  using fft::kernels::Add;
  using fft::kernels::RotQ;
  using fft::kernels::Sub;
  const Z s04 = Add(z[0], z[4]), d04 = Sub(z[0], z[4]), s26 = Add(z[2], z[6]), d26 = RotQ<Inv>(Sub(z[2], z[6]));
  const Z E0 = Add(s04, s26), E2 = Sub(s04, s26), E1 = Add(d04, d26), E3 = Sub(d04, d26);
  const Z s15 = Add(z[1], z[5]), d15 = Sub(z[1], z[5]), s37 = Add(z[3], z[7]), d37 = RotQ<Inv>(Sub(z[3], z[7]));
  const Z O0 = Add(s15, s37), O2 = Sub(s15, s37), O1 = Add(d15, d37), O3 = Sub(d15, d37);
  const Z T2 = RotQ<Inv>(O2);
  X[0] = Add(E0, O0), X[4] = Sub(E0, O0), X[2] = Add(E2, T2), X[6] = Sub(E2, T2);
  const V a = O1.re, b = O1.im, c = O3.re, d = O3.im;
  if constexpr (E == Eighth::kProductLeaf) {
    const V h = simd::Splat<V>(kH);
    Z T1, T3;
    if constexpr (Inv) {
      T1 = {h * a - h * b, h * b + h * a};
      T3 = {-(h * c + h * d), h * c - h * d};
    } else {
      T1 = {h * a + h * b, h * b - h * a};
      T3 = {h * d - h * c, -(h * c + h * d)};
    }
    X[1] = Add(E1, T1), X[5] = Sub(E1, T1), X[3] = Add(E3, T3), X[7] = Sub(E3, T3);
  } else {
    const V h = simd::Splat<V>(E == Eighth::kColumn ? kS8 : kH), nh = -h;
    // T1 = u1 h, T3 = u3 (-h)
    const Z u1 = Inv ? Z{a - b, a + b} : Z{a + b, b - a};
    const Z u3 = Inv ? Z{c + d, d - c} : Z{c - d, c + d};
    if constexpr (E == Eighth::kColumn && kFused) {
      X[1] = {Fused(u1.re, h, E1.re), Fused(u1.im, h, E1.im)};
      X[5] = {Fused(u1.re, nh, E1.re), Fused(u1.im, nh, E1.im)};
      X[3] = {Fused(u3.re, nh, E3.re), Fused(u3.im, nh, E3.im)};
      X[7] = {Fused(u3.re, h, E3.re), Fused(u3.im, h, E3.im)};
    } else {
      const Z T1 = {u1.re * h, u1.im * h}, T3 = {u3.re * nh, u3.im * nh};
      X[1] = Add(E1, T1), X[5] = Sub(E1, T1), X[3] = Add(E3, T3), X[7] = Sub(E3, T3);
    }
  }
}

// One pass with twiddles over `total` points of split groups: groups of R b points; position j (kW at a time,
// record j / kW of the section, the section re-read for every group) reads slot p at j + p b, whose run has
// residue rev(p), and writes output q at j + q b (as split groups, or interleaved points when Il). in may equal out;
// out is an area of split groups (double*) or any destination with an St overload of its own.
template <bool Inv, int R, Eighth E, bool Il = false, class Out>
void Pass(const double* in, Out out, int64_t total, int64_t b, const double* tw) {
  assert(b % (kSplit ? kW : 1) == 0 && total % (R * b) == 0);
  constexpr int kRev[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  constexpr int kRev4[4] = {0, 2, 1, 3};
  for (int64_t g = 0; g < total; g += R * b) {
    const double* rec = tw;
    for (int64_t j = 0; j < b; j += kW, rec += 2 * kW * (R - 1)) {
      Z z[R], X[R];
      for (int m = 0; m < R; ++m) {
        const Z y = Ld(in, g + (R == 8 ? kRev[m] : kRev4[m]) * b + j);
        z[m] = m == 0                 ? y
               : E == Eighth::kColumn ? MulCol<Inv>(y, Tw(rec, m))
                                      : MulLeaf<Inv>(y, Tw(rec, m));
      }
      if constexpr (R == 4) {
        for (int m = 0; m < 4; ++m) X[m] = z[m];
        fft::kernels::Dft4<Inv>(X);
      } else {
        Butterfly8<Inv, E>(z, X);
      }
      for (int q = 0; q < R; ++q) {
        if constexpr (Il) StInterleaved(out + 2 * (g + q * b + j), X[q]);
        else St(out, g + q * b + j, X[q]);
      }
    }
  }
}

// The last radix-4 column pass: the section holds w and w^2 for the first half of the positions only; the second
// half takes w exp(-i pi/4) and w^2 turned by -i (the positions C/8 further on).
template <bool Inv>
void ColumnLast4(double* x, int64_t stride, const double* tw) {
  assert(stride % (kSplit ? 2 * kW : 1) == 0);  // each sweep covers whole groups of positions
  const int64_t half = stride / 2;
  const V s8 = simd::Splat<V>(kS8);
  for (int sweep = 0; sweep < 2; ++sweep) {
    const double* rec = tw;
    for (int64_t j = 0; j < half; j += kW, rec += 4 * kW) {
      Z X = Tw(rec, 1), Y = Tw(rec, 2);
      if (sweep) {
        X = {(X.re + X.im) * s8, (X.im - X.re) * s8};
        Y = {Y.im, -Y.re};
      }
      const int64_t e = sweep * half + j;
      const Z y0 = Ld(x, e), y1 = Ld(x, e + stride), y2 = Ld(x, e + 2 * stride), y3 = Ld(x, e + 3 * stride);
      const Z t1 = MulCol<Inv>(y1, Y), t3 = MulCol<Inv>(y3, Y);
      const Z u = MulCol<Inv>(fft::kernels::Add(y2, t3), X), v = fft::kernels::RotQ<Inv>(MulCol<Inv>(fft::kernels::Sub(y2, t3), X));
      const Z a = fft::kernels::Add(y0, t1), c = fft::kernels::Sub(y0, t1);
      St(x, e, fft::kernels::Add(a, u));
      St(x, e + 2 * stride, fft::kernels::Sub(a, u));
      St(x, e + stride, fft::kernels::Add(c, v));
      St(x, e + 3 * stride, fft::kernels::Sub(c, v));
    }
  }
}

// ---- Leaf kernels of the split levels ----

// Point i of an interleaved source; other sources of a first pass bring a PointAt of their own.
inline C64 PointAt(const double* x, int64_t i) { return {x[2 * i], x[2 * i + 1]}; }
template <class In>
constexpr bool kInterleavedIn = false;
template <>
constexpr bool kInterleavedIn<double*> = true;
template <>
constexpr bool kInterleavedIn<const double*> = true;

inline void PutSplit(double* x, int64_t e, C64 v) {
  constexpr int w = kSplit ? kW : 1;
  const int64_t g = e - e % w, l = e % w;
  x[2 * g + l] = v.re;
  x[2 * g + w + l] = v.im;
}

#if QUILLON_LEVEL >= QUILLON_E9
// The 4-point transform of the interleaved points a = [x0 | x1], b = [x2 | x3], stored as one split group at out.
template <bool Inv>
inline void First4(V a, V b, double* out) {
  using I = simd::VecOf<int64_t, 32>::type;
  const V as = __builtin_shuffle(a, I{2, 3, 0, 1}), bs = __builtin_shuffle(b, I{2, 3, 0, 1});
  const V sd = __builtin_shuffle(a + as, a - as, I{0, 1, 4, 5});
  const V bd = b - bs, bn = -bd;
  const V u = Inv ? __builtin_shuffle(bn, bd, I{1, 4, 1, 4}) : __builtin_shuffle(bd, bn, I{1, 4, 1, 4});
  const V tu = __builtin_shuffle(b + bs, u, I{0, 1, 4, 5});
  const V y = sd + tu, z = sd - tu;
  simd::StoreV(out, __builtin_shuffle(y, z, I{0, 2, 4, 6}));
  simd::StoreV(out + 4, __builtin_shuffle(y, z, I{1, 3, 5, 7}));
}
#endif

// First pass: each run of F (4 or 8) points of src (interleaved, or a source read by its PointAt), in bit-reversed
// order, replaced by its transform in natural order, written as split groups to dst.
template <bool Inv, int F, class In>
void LeafFirst(In src, double* dst, int64_t count) {
  using fft::kernels::Add;
  using fft::kernels::RotQ;
  using fft::kernels::Sub;
#if QUILLON_LEVEL >= QUILLON_E9
  // Interleaved points: one group per step on whole vectors, [x0 | x1] and [x2 | x3], the same sums.
  if constexpr (F == 4 && kInterleavedIn<In>) {
    for (int64_t p = 0; p < count; p += 4)
      First4<Inv>(simd::LoadV<V>(src + 2 * p), simd::LoadV<V>(src + 2 * p + 4), dst + 2 * p);
    return;
  }
#endif
  for (int64_t p = 0; p < count; p += F) {
    C64 X[8];
    for (int h = 0; h < F; h += 4) {
      const C64 a = PointAt(src, p + h), b = PointAt(src, p + h + 1), c = PointAt(src, p + h + 2),
                d = PointAt(src, p + h + 3);
      const C64 s = Add(a, b), t = Add(c, d), df = Sub(a, b), u = RotQ<Inv>(Sub(c, d));
      X[h] = Add(s, t), X[h + 1] = Add(df, u), X[h + 2] = Sub(s, t), X[h + 3] = Sub(df, u);
    }
    if constexpr (F == 8) {
      const double hh = kH;
      const C64 o1 = X[5], o3 = X[7];
      const C64 T1 = Inv ? C64{(o1.re - o1.im) * hh, (o1.im + o1.re) * hh} : C64{(o1.re + o1.im) * hh, (o1.im - o1.re) * hh};
      const C64 T3 = Inv ? C64{(o3.re + o3.im) * -hh, (o3.im - o3.re) * -hh}
                         : C64{(o3.re - o3.im) * -hh, (o3.re + o3.im) * -hh};
      const C64 T[4] = {X[4], T1, RotQ<Inv>(X[6]), T3};
      for (int q = 0; q < 4; ++q) {
        const C64 e = X[q];
        X[q] = Add(e, T[q]);
        X[q + 4] = Sub(e, T[q]);
      }
    }
    for (int q = 0; q < F; ++q) PutSplit(dst, p + q, X[q]);
  }
}

template <bool Inv, Eighth E, bool Il = false, class Out>
inline void PassR(int R, const double* in, Out out, int64_t total, int64_t b, const double* tw) {
  if (R == 8) Pass<Inv, 8, E, Il>(in, out, total, b, tw);
  else Pass<Inv, 4, E, Il>(in, out, total, b, tw);
}

// The passes of a leaf of 2^k points in the working area x (bit-reversed order in, natural order out): first(c0,
// count) runs the first pass on points c0 .. c0 + count - 1 into x (e9, l9: chunks of 1024 points, each followed by
// the chunk passes; below: once for all points), then the whole-block passes in x, and last(radix, b, twiddles)
// the last pass, which writes the output.
template <bool Inv, class First, class Last>
void LeafPasses(double* x, int k, const double* tw, First first, Last last) {
  constexpr Eighth E = kW == 4 ? Eighth::kProductLeaf : Eighth::kSumLeaf;
  assert(kW == 2 ? k >= 4 : k >= 11 && k <= 18);  // the sizes the pass rules are made for
  const int64_t n = int64_t{1} << k;
  fft::f64::LeafPass pass[24];
  int firstRadix;
  const int count = fft::f64::LeafPlan(kCopy, k, &firstRadix, pass);
  int s = 0;
  const double* t = tw;
  if constexpr (kW == 4) {  // chunks of 1024 points from the first pass to the last chunk pass
    for (int64_t c0 = 0; c0 < n; c0 += 1024) {
      first(c0, int64_t{1024}, 4);
      t = tw;
      for (s = 0; pass[s].chunk; ++s) {
        PassR<Inv, E>(pass[s].radix, x + 2 * c0, x + 2 * c0, 1024, pass[s].b, t);
        t += 2 * (pass[s].radix - 1) * pass[s].b;
      }
    }
  } else {
    first(int64_t{0}, n, firstRadix);
  }
  for (; s < count - 1; ++s) {
    PassR<Inv, E>(pass[s].radix, x, x, n, pass[s].b, t);
    t += 2 * (pass[s].radix - 1) * pass[s].b;
  }
  last(pass[s].radix, pass[s].b, t);
}

// The first pass of a leaf (radix 8 or 4) on `count` points of src from c0 on into x.
template <bool Inv, class In>
inline void LeafFirstR(int radix, In src, double* x, int64_t count) {
  if (radix == 8) LeafFirst<Inv, 8>(src, x, count);
  else LeafFirst<Inv, 4>(src, x, count);
}

// Transform of 2^k points of block (bit-reversed order in, natural order out as split groups, or as interleaved
// points when `interleave`: the last pass stores each group's points in their own 8 kW doubles). The block itself
// is the working area when aligned to a split group's vector, else work (room for 2^k points, aligned); then the
// block is written by the last pass only.
template <bool Inv>
void Leaf(double* block, int k, const double* tw, double* work, bool interleave = false) {
  constexpr Eighth E = kW == 4 ? Eighth::kProductLeaf : Eighth::kSumLeaf;
  const int64_t n = int64_t{1} << k;
  double* x = (reinterpret_cast<uintptr_t>(block) & (8 * kW - 1)) == 0 ? block : work;
  LeafPasses<Inv>(
      x, k, tw, [&](int64_t c0, int64_t count, int radix) { LeafFirstR<Inv>(radix, block + 2 * c0, x + 2 * c0, count); },
      [&](int radix, int64_t b, const double* t) {
        if (interleave) PassR<Inv, E, true>(radix, x, block, n, b, t);
        else PassR<Inv, E>(radix, x, block, n, b, t);
      });
}

#if QUILLON_LEVEL >= QUILLON_E9
// ---- Leaves read straight from the source (four-lane levels, out of place) ----
//
// After the bit reversal of the whole array, row k of M = 2^i points holds the stride-R subsequence rev(k) of the
// source in bit-reversed order: its point p is src[rev(p) R + rev(k)]. Rather than reverse the array into dst and
// read it back (the tiled reversal cost as much as the leaves' first passes and chunk passes together), the leaves'
// first pass reads the source itself, in sweeps that fill G rows (consecutive rev(k)) times K chunks of 1024
// points (consecutive reversed chunk numbers), G K = 32: each group of four points of these chunks comes from four
// runs of 32 consecutive source points, 512 bytes (runs of 64 or 256 bytes, fewer rows at a time, cost more in page
// walks and open memory rows than the reversal saved), and the 32 chunks (512 KB) wait in the second-level cache
// for their chunk passes. The groups of a sweep run in order, so that every chunk is written front to back; their
// runs are visited in bit-reversed order, which the processor's prefetchers cannot follow, so the loads ask for
// them kAhead groups ahead. The whole-block passes and the last pass follow row by row, then the scaling: every
// pass computes what the leaf computes, on the same values.
constexpr int kAhead = 4;

constexpr auto kRev8 = [] {
  std::array<int16_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<int16_t>(fft::kernels::ReverseConst(v, 8));
  return t;
}();

// The first pass of one sweep: runs q[h] (a step apart from group to group), chunk kappa of row j written at
// out[kappa G + j]. Groups go in blocks of U: with U > 1 a block is run piece by piece (four rows' pieces of all its
// groups, then the next four rows'), so that each chunk receives U 64-byte pieces in a row while the block's runs
// wait in the cache. At 2^18 the source (4 MB) stays in the last-level cache and blocks of 8 save about a sixth of
// the time; above it the source comes from memory and revisiting the runs cost more than that saved (U = 1).
template <bool Inv, int U>
inline void FirstSweep(const double* const* q, int64_t step, double* const* out, int64_t R, int64_t G, int64_t K) {
  using I = simd::VecOf<int64_t, 32>::type;
  for (int u0 = 0; u0 < 256; u0 += U) {
    for (int u = u0; u < u0 + U; ++u) {
      if (u + kAhead < 256) {
        for (int h = 0; h < 4; ++h) simd::Prefetch(q[h] + kRev8[u + kAhead] * step, 512);
      }
    }
    for (int64_t kappa = 0; kappa < K; ++kappa) {
      for (int64_t l = 0; l < G; l += 4) {
        for (int u = u0; u < u0 + U; ++u) {
          const int v = kRev8[u];
          const int64_t o = 8 * u;
          V lo[4], hi[4];
          for (int h = 0; h < 4; ++h) {
            const double* x = q[h] + v * step + 2 * (kappa * R + l);
            lo[h] = simd::LoadV<V>(x);      // points l, l + 1 of the run's piece
            hi[h] = simd::LoadV<V>(x + 4);  // points l + 2, l + 3
          }
          const I first{0, 1, 4, 5}, second{2, 3, 6, 7};
          double* const* w = out + kappa * G + l;
          First4<Inv>(__builtin_shuffle(lo[0], lo[1], first), __builtin_shuffle(lo[2], lo[3], first), w[0] + o);
          First4<Inv>(__builtin_shuffle(lo[0], lo[1], second), __builtin_shuffle(lo[2], lo[3], second), w[1] + o);
          First4<Inv>(__builtin_shuffle(hi[0], hi[1], first), __builtin_shuffle(hi[2], hi[3], first), w[2] + o);
          First4<Inv>(__builtin_shuffle(hi[0], hi[1], second), __builtin_shuffle(hi[2], hi[3], second), w[3] + o);
        }
      }
    }
  }
}

template <bool Inv>
void LeavesFromSource(const SpecHeader* spec, const double* src, double* dst, int n) {
  using fft::kernels::ReverseConst;
  constexpr Eighth E = Eighth::kProductLeaf;
  const int r = kConst.P[n], i = n - r;
  const int64_t R = int64_t{1} << r, M = int64_t{1} << i, chunks = M / 1024;
  const int64_t G = R < 32 ? R : 32, K = 32 / G;
  assert(R >= 16 && chunks >= K);
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  fft::f64::LeafPass pass[24];
  int firstRadix;
  const int count = fft::f64::LeafPlan(kCopy, i, &firstRadix, pass);
  int chunkPasses = 0;
  const double* tail = spec->radixTwiddles;  // the sections after the chunk passes'
  for (; pass[chunkPasses].chunk; ++chunkPasses) tail += 2 * (pass[chunkPasses].radix - 1) * pass[chunkPasses].b;
  // Group u = rev8(v) of chunk C takes its point h from m = (rev2(h) 256 + v) M / 1024 + rev(C): run h starts
  // rev2(h) 256 steps on, a step (v to v + 1) being M / 1024 source points R apart.
  const int64_t step = 2 * chunks * R;
  for (int64_t g = 0; g < R; g += G) {
    for (int64_t c = 0; c < chunks; c += K) {
      double* out[32];  // chunk kappa of row g + j at out[kappa G + j]
      for (int64_t kappa = 0; kappa < K; ++kappa)
        for (int64_t j = 0; j < G; ++j)
          out[kappa * G + j] = dst + 2 * M * ReverseConst(g + j, r) + 2048 * ReverseConst(c + kappa, i - 10);
      const double* base = src + 2 * (c * R + g);
      const double* q[4] = {base, base + 512 * step, base + 256 * step, base + 768 * step};
      if (n <= 18) FirstSweep<Inv, 8>(q, step, out, R, G, K);
      else FirstSweep<Inv, 1>(q, step, out, R, G, K);
      for (int x = 0; x < 32; ++x) {
        const double* t = spec->radixTwiddles;
        for (int s = 0; s < chunkPasses; ++s) {
          PassR<Inv, E>(pass[s].radix, out[x], out[x], 1024, pass[s].b, t);
          t += 2 * (pass[s].radix - 1) * pass[s].b;
        }
      }
    }
    for (int64_t j = 0; j < G; ++j) {
      double* row = dst + 2 * M * ReverseConst(g + j, r);
      const double* t = tail;
      for (int s = chunkPasses; s < count; ++s) {
        PassR<Inv, E>(pass[s].radix, row, row, M, pass[s].b, t);
        t += 2 * (pass[s].radix - 1) * pass[s].b;
      }
      if (scaled) MulC(spec->normFactor, row, 2 * M);
    }
  }
}
#endif

// ---- Gather and scatter of a rectangle (rows of cols points, `stride` points apart in the array) ----

inline void Gather(const double* src, double* work, int64_t stride, int64_t rows, int64_t cols) {
  for (int64_t r = 0; r < rows; ++r)
    std::memcpy(work + 2 * r * cols, src + 2 * r * stride, static_cast<size_t>(cols) * 16);
}

// convert: split groups back to interleaved points on the way out.
inline void Scatter(double* dst, const double* work, int64_t stride, int64_t rows, int64_t cols, bool convert) {
  for (int64_t r = 0; r < rows; ++r) {
    double* d = dst + 2 * r * stride;
    const double* w = work + 2 * r * cols;
    if (!convert || !kSplit) {
      std::memcpy(d, w, static_cast<size_t>(cols) * 16);
      continue;
    }
    for (int64_t e = 0; e < cols; e += kW) StInterleaved(d + 2 * e, Ld(w, e));
  }
}

// ---- Radix-2 combine passes of the blocked path (fft/f64/fft_combine_64f.h), runs of 64 twiddle positions ----

template <bool Inv>
void Radix2Combine(double* data, int64_t N, int64_t L, const double* tw) {
  fft::f64::combine::Combine<Inv>(data, N, L, tw, 64);
}

// ---- Column phases (rows R = 2^r of M points each already transformed; natural order out) ----

// mx: four columns at a time into work, each point times its stored factor, then the R-point in-order kernel.
template <bool Inv>
void ColumnsMX(double* block, int r, int64_t M, const double* tw, const double* kt, double* work) {
  const int64_t R = int64_t{1} << r;
  C64* x = reinterpret_cast<C64*>(block);
  C64* w = reinterpret_cast<C64*>(work);
  const C64* rec = reinterpret_cast<const C64*>(tw);
  for (int64_t g = 0; g < M / 4; ++g) {
    for (int64_t k = 0; k < R; ++k, rec += 4)
      for (int q = 0; q < 4; ++q) w[q * R + k] = fft::kernels::MulTw<Inv>(x[k * M + 4 * g + q], rec[q].re, rec[q].im);
    for (int q = 0; q < 4; ++q) RadixKernel<Inv>(work + 2 * q * R, r, kt);
    for (int64_t k = 0; k < R; ++k)
      for (int q = 0; q < 4; ++q) x[k * M + 4 * g + q] = w[q * R + k];
  }
}

// u8: batches of C columns, radix-4 passes with three stored factors per position (shared by the groups).
template <bool Inv>
void ColumnsU8(double* block, int r, int64_t M, int64_t C, const double* tw, double* work) {
  const int64_t R = int64_t{1} << r;
  C64* e = reinterpret_cast<C64*>(work);
  for (int64_t c0 = 0; c0 < M; c0 += C) {
    Gather(block + 2 * c0, work, M, R, C);
    for (int64_t s = C; s < R * C; s *= 4) {
      for (int64_t base = 0; base < R * C; base += 4 * s) {
        const double* w = tw;
        for (int64_t q = 0; q < s; ++q, w += 6) {
          C64* p = e + base + q;
          const C64 t1 = fft::kernels::MulTw<Inv>(p[s], w[2], w[3]), t2 = fft::kernels::MulTw<Inv>(p[2 * s], w[0], w[1]),
                    t3 = fft::kernels::MulTw<Inv>(p[3 * s], w[4], w[5]);
          const C64 a = fft::kernels::Add(p[0], t1), b = fft::kernels::Sub(p[0], t1), c = fft::kernels::Add(t2, t3),
                    d = fft::kernels::RotQ<Inv>(fft::kernels::Sub(t2, t3));
          p[0] = fft::kernels::Add(a, c), p[2 * s] = fft::kernels::Sub(a, c), p[s] = fft::kernels::Add(b, d), p[3 * s] = fft::kernels::Sub(b, d);
        }
      }
      tw += 6 * s;
    }
    Scatter(block + 2 * c0, work, M, R, C, false);
  }
}

// m7, y8, e9, l9: batches of C columns gathered as they stand (split groups), the column passes (radix 8 while
// more than 6 or an odd count of row bits remain, else radix 4; the last one radix 4 with half a section), and
// the scatter, which restores interleaved points at the top level only.
template <bool Inv>
void ColumnsSplit(double* block, int r, int64_t M, int64_t C, const double* tw, double* work, bool convert) {
  const int64_t R = int64_t{1} << r, total = R * C;
  for (int64_t c0 = 0; c0 < M; c0 += C) {
    Gather(block + 2 * c0, work, M, R, C);
    int64_t stride = C;
    for (int d = 0; d < r;) {
      const int radix = fft::f64::ColumnRadix(r - d);
      if (radix == 8) {
        Pass<Inv, 8, Eighth::kColumn>(work, work, total, stride, tw);
        tw += 14 * stride;
        d += 3;
      } else if (d + 2 == r) {
        ColumnLast4<Inv>(work, stride, tw);
        tw += 2 * stride;
        d += 2;
      } else {
        Pass<Inv, 4, Eighth::kColumn>(work, work, total, stride, tw);
        tw += 6 * stride;
        d += 2;
      }
      stride *= radix;
    }
    Scatter(block + 2 * c0, work, M, R, C, convert);
  }
}

// ---- Tiled bit reversal (the orders whose table is the two-level form) ----
//
// The array as T = 2^t rows of N / T points cut into T x T tiles: point (row a, tile k, column c) goes to
// (rev c, rev k, rev a), so tile k lands in its partner tile rev k (table entry k: T rev k, the partner's first
// point), and inside a tile held as a T + c the move is one bit reversal of its T^2 points. Each tile is gathered
// into a tile area of the work buffer in runs of T points, permuted there by the in-block form with the swap list
// that follows the N / T^2 tile entries of the table, and scattered in runs to its partner: the scattered accesses
// stay inside the 16 KB (t = 5) or 64 KB (t = 6) area. Out of place from the level's copy-first order on, src is
// first copied to dst in whole chunks by the level's byte copy and the tiles are then permuted in place.

inline void TiledBitReverse(const double* src, double* dst, int n, int t, const int32_t* table, double* work) {
  const int64_t T = int64_t{1} << t, tiles = int64_t{1} << (n - 2 * t), rowStride = int64_t{1} << (n - t);
  const int32_t* list = table + tiles;
  double* a1 = work;
  double* a2 = work + 2 * T * T;
  if (src != dst && n >= fft::f64::CopyFirstOrder(kCopy)) {
    const int64_t bytes = int64_t{16} << n, chunk = fft::f64::CopyFirstChunk(kCopy);
    assert(bytes % chunk == 0);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    for (int64_t o = 0; o < bytes; o += chunk) tulsCopy_8u(s + o, d + o, static_cast<int>(chunk));
    src = dst;
  }
  for (int64_t k = 0; k < tiles; ++k) {
    const int64_t q = k * T, p = table[k];
    if (src != dst) {
      Gather(src + 2 * p, a1, rowStride, T, T);
      BitRevBlock(a1, T * T, list);
      Scatter(dst + 2 * q, a1, rowStride, T, T, false);
    } else if (q < p) {
      Gather(dst + 2 * q, a1, rowStride, T, T);
      BitRevBlock(a1, T * T, list);
      Gather(dst + 2 * p, a2, rowStride, T, T);
      BitRevBlock(a2, T * T, list);
      Scatter(dst + 2 * p, a1, rowStride, T, T, false);
      Scatter(dst + 2 * q, a2, rowStride, T, T, false);
    } else if (q == p) {
      Gather(dst + 2 * q, a1, rowStride, T, T);
      BitRevBlock(a1, T * T, list);
      Scatter(dst + 2 * q, a1, rowStride, T, T, false);
    }
  }
}

// ---- Recursive step and driver ----

template <bool Inv>
void Step(const SpecHeader* spec, double* block, int n, int depth, double* work) {
  if (depth > 2) __builtin_unreachable();  // the plans recurse at most twice
  const int r = kConst.P[n], i = n - r;
  const int64_t M = int64_t{1} << i, R = int64_t{1} << r;
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  for (int64_t k = 0; k < R; ++k) {
    double* row = block + 2 * k * M;
    if (i <= kLeafMax) {
      if constexpr (kSplit) Leaf<Inv>(row, i, spec->radixTwiddles, work);
      else RadixKernel<Inv>(row, i, spec->radixTwiddles);
      if (scaled) MulC(spec->normFactor, row, 2 * M);
    } else if (kCopy == fft::kCopyMX && kConst.P[i] == 0) {  // the inner blocked path (2048 points)
      for (int h = 1; h >= 0; --h) {
        RadixKernel<Inv>(row + 2 * 1024 * h, 10, spec->radixTwiddles);
        if (scaled) MulC(spec->normFactor, row + 2 * 1024 * h, 2 * 1024);
      }
      Radix2Combine<Inv>(row, M, 1024, spec->blockTwiddles);
    } else {
      Step<Inv>(spec, row, i, depth + 1, work);
    }
  }
  const double* tw = spec->columnTwiddles[depth];
  if constexpr (kCopy == fft::kCopyMX) ColumnsMX<Inv>(block, r, M, tw, spec->columnRadixTwiddles[depth], work);
  else if constexpr (kCopy == fft::kCopyU8) ColumnsU8<Inv>(block, r, M, fft::f64::BatchColumns(kCopy, n), tw, work);
  else ColumnsSplit<Inv>(block, r, M, fft::f64::BatchColumns(kCopy, n), tw, work, depth == 0);
}

// The transform of 2^n points from src to dst (src may equal dst), scaled when the setup asks.
template <bool Inv>
void Driver(const SpecHeader* spec, const double* src, double* dst, int n, double* work) {
#if QUILLON_LEVEL >= QUILLON_E9
  // Out of place into an aligned dst whose rows are leaves: the leaves read the source in reversed order
  // themselves (LeavesFromSource), then the column phase as the step runs it.
  if (src != dst && n - kConst.P[n] <= kLeafMax && (reinterpret_cast<uintptr_t>(dst) & 31) == 0) {
    const int r = kConst.P[n];
    LeavesFromSource<Inv>(spec, src, dst, n);
    ColumnsSplit<Inv>(dst, r, int64_t{1} << (n - r), fft::f64::BatchColumns(kCopy, n), spec->columnTwiddles[0], work,
                      true);
    return;
  }
#endif
  const int kind = fft::f64::BitRevKind(kCopy, n);
  if (kind >= 5) TiledBitReverse(src, dst, n, kind, spec->bitRevTable, work);
  else BitReverse(src, dst, n, spec->bitRevTable, work);
  if (kConst.P[n] != 0) {
    Step<Inv>(spec, dst, n, 0, work);
    return;
  }
  if constexpr (!kSplit) {  // blocked path: leaf blocks from the last to the first, then the combine passes
    const int64_t N = int64_t{1} << n, F = int64_t{1} << kLeafMax;
    const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
    for (int64_t p = N - F; p >= 0; p -= F) {
      RadixKernel<Inv>(dst + 2 * p, kLeafMax, spec->radixTwiddles);
      if (scaled) MulC(spec->normFactor, dst + 2 * p, 2 * F);
    }
    Radix2Combine<Inv>(dst, N, F, spec->blockTwiddles);
  }
}

}  // namespace large
}  // namespace
}  // namespace quillon::QUILLON_LEVEL_NS
