// What the two split-block medium kernels share (fft/f64/fft_medium_64f.h, two points a block, m7 and y8;
// fft/f64/fft_quad_64f.h, four points a block, e9 and l9): a block of W points holds their W real parts, then their
// W imaginary parts, so one vector of W doubles holds one part of the block and every twiddle product and butterfly
// of a pass works lane by lane. Written once over the vector type V of one part (W = simd::kLanes<V>): the block
// loads and stores, the radix-8 butterfly, where a pass puts its outputs, and the twiddled passes.
// Include after frame/simd.h.
#pragma once

#include <cstdint>

#include "fft/f32/fft_kernels.h"
#include "frame/simd.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f64::blocks {

using fft::kernels::VCx;

// The eighth-turn factor of the medium kernels: one unit in the last place below the double nearest to sqrt(1/2).
inline constexpr double kC = 0x1.6a09e667f3bccp-1;

// The block that starts at point p (p a multiple of W).
template <class V>
inline VCx<V> Load(const double* x, int64_t p) {
  return {simd::Load<V>(x + 2 * p), simd::Load<V>(x + 2 * p + simd::kLanes<V>)};
}
template <class V>
inline void Store(double* x, int64_t p, VCx<V> z) {
  simd::Store(x + 2 * p, z.re);
  simd::Store(x + 2 * p + simd::kLanes<V>, z.im);
}
// z times the twiddles of a table entry (the W cosines, then the W negated sines), conjugated for the inverse.
template <bool Inv, class V>
inline VCx<V> Turn(VCx<V> z, const double* w) {
  return fft::kernels::MulTw<Inv>(z, simd::Load<V>(w), simd::Load<V>(w + simd::kLanes<V>));
}

// Radix-8 butterfly on S[0..7] indexed by residue, outputs X[q] (X may be S). The odd terms are (1 - i) c (u - i v)
// and (1 + i) (-c) (u + i v) with u = S1 - S5, v = S3 - S7, each component product one multiplication by c or -c.
template <bool Inv, class V>
inline void Radix8(const VCx<V>* S, VCx<V>* X) {
  using fft::kernels::Add;
  using fft::kernels::Sub;
  using Z = VCx<V>;
  const V c = simd::Splat<V>(kC), nc = simd::Splat<V>(-kC);
  const Z A = Add(S[0], S[4]), B = Sub(S[0], S[4]), P = Add(S[2], S[6]), Q = Sub(S[2], S[6]);
  const Z U = Add(S[1], S[5]), u = Sub(S[1], S[5]), Y = Add(S[3], S[7]), v = Sub(S[3], S[7]);
  const Z AP = Add(A, P), UY = Add(U, Y), Am = Sub(A, P), mUY = fft::kernels::RotQ<Inv>(Sub(U, Y));
  X[0] = Add(AP, UY), X[4] = Sub(AP, UY), X[2] = Add(Am, mUY), X[6] = Sub(Am, mUY);
  Z E, G1, F, G3;
  if constexpr (Inv) {
    E = {c * (u.re - v.im), c * (u.im + v.re)};
    G1 = {E.re - E.im, E.im + E.re};
    F = {nc * (u.re + v.im), nc * (u.im - v.re)};
    G3 = {F.re + F.im, F.im - F.re};
  } else {
    E = {c * (u.re + v.im), c * (u.im - v.re)};
    G1 = {E.re + E.im, E.im - E.re};
    F = {nc * (u.re - v.im), nc * (u.im + v.re)};
    G3 = {F.re - F.im, F.im + F.re};
  }
  const Z mQ = fft::kernels::RotQ<Inv>(Q);
  const Z Bp = Add(B, mQ), Bm = Sub(B, mQ);
  X[1] = Add(Bp, G1), X[5] = Sub(Bp, G1), X[3] = Add(Bm, G3), X[7] = Sub(Bm, G3);
}

// Where a pass puts its outputs (position p counted in points): blocks of an array (in place or not), or separate
// arrays of real and imaginary parts. Each kernel adds its own sink of interleaved points.
template <class V>
struct ToBlocks {
  double* x;
  void Put(int64_t p, VCx<V> z) const { Store(x, p, z); }
};
template <class V>
struct ToSplit {
  double* re;
  double* im;
  void Put(int64_t p, VCx<V> z) const {
    simd::Store(re + p, z.re);
    simd::Store(im + p, z.im);
  }
};

// One twiddled pass of radix R over the groups in [from, to) of x, incoming transforms of length L (a multiple of
// W): position j of a group reads the blocks j + m L (block m holds residue rev(m)) and writes output q to j + q L.
// The table holds one record of R - 1 entries per W positions and restarts for every group.
template <bool Inv, int R, class V, class Sink>
void Pass(const double* x, int64_t from, int64_t to, int64_t L, const double* tw, Sink out) {
  constexpr int W = simd::kLanes<V>;
  constexpr const int* rev = R == 4 ? fft::kernels::kRev4 : fft::kernels::kRev8;
  for (int64_t g = from; g < to; g += R * L) {
    const double* rec = tw;
    for (int64_t j = 0; j < L; j += W, rec += 2 * W * (R - 1)) {
      VCx<V> z[R];
      z[0] = Load<V>(x, g + j);
      for (int m = 1; m < R; ++m) z[rev[m]] = Turn<Inv>(Load<V>(x, g + j + m * L), rec + 2 * W * (rev[m] - 1));
      if constexpr (R == 4) fft::kernels::Dft4<Inv>(z);
      else Radix8<Inv>(z, z);
      for (int q = 0; q < R; ++q) out.Put(g + j + q * L, z[q]);
    }
  }
}

template <bool Inv, class V, class Sink>
inline void PassR(int R, const double* x, int64_t from, int64_t to, int64_t L, const double* tw, Sink out) {
  if (R == 4) Pass<Inv, 4, V>(x, from, to, L, tw, out);
  else Pass<Inv, 8, V>(x, from, to, L, tw, out);
}

// The block phase of the chunked kernels: above 1024 points the passes up to length 1024 (radix[1..last-1]) run
// 1024 points at a time. Returns last (1: no block phase) and sets *len to the transform length after it and *skip to
// the doubles of the table its passes take.
inline int BlockPhase(const int* radix, int count, int64_t N, int64_t* len, int64_t* skip) {
  int last = 1;
  int64_t l = radix[0], w = 0;
  if (N > 1024)
    while (last < count - 1 && l * radix[last] <= 1024) w += 2 * (radix[last] - 1) * l, l *= radix[last++];
  *len = l, *skip = w;
  return last;
}
// The block phase's passes on the 1024 points from blk.
template <bool Inv, class V>
void BlockPasses(const int* radix, int last, double* x, int64_t blk, const double* tw) {
  int64_t l = radix[0];
  for (int i = 1; i < last; ++i) {
    PassR<Inv, V>(radix[i], x, blk, blk + 1024, l, tw, ToBlocks<V>{x});
    tw += 2 * (radix[i] - 1) * l;
    l *= radix[i];
  }
}
// The full-length passes radix[st..count-1] on transforms of length L in place on x, the final one into out; w is
// the table of pass st.
template <bool Inv, class V, class Sink>
void FullPasses(const int* radix, int count, int st, int64_t L, double* x, int64_t N, const double* w, Sink out) {
  for (; st < count - 1; ++st) {
    PassR<Inv, V>(radix[st], x, 0, N, L, w, ToBlocks<V>{x});
    w += 2 * (radix[st] - 1) * L;
    L *= radix[st];
  }
  PassR<Inv, V>(radix[count - 1], x, 0, N, L, w, out);
}

// The twiddled passes after the first stage (radix[1..count-1]) in place on x, the final one into out; the table
// holds the sections of the passes one after the other. Chunked (the quad-split kernels): the block phase first.
template <bool Inv, class V, bool Chunked, class Sink>
void Passes(const int* radix, int count, double* x, int64_t N, const double* tw, Sink out) {
  int64_t L = radix[0], skip = 0;
  int st = 1;
  if (Chunked) {
    st = BlockPhase(radix, count, N, &L, &skip);
    if (st > 1)
      for (int64_t blk = 0; blk < N; blk += 1024) BlockPasses<Inv, V>(radix, st, x, blk, tw);
  }
  FullPasses<Inv, V>(radix, count, st, L, x, N, tw + skip, out);
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f64::blocks
