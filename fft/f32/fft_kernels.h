// FFT kernels of one level, written over the element type T (float here; double for the double-precision engine)
// and, for the SIMD copies, the vector type: straight-line codelets of the double-precision engine (the
// single-precision ones are in fft_codelets.h), the generic radix-4 passes, the block path and
// large path of the generic copy, bit reversal, and the split-block radix passes of the SIMD copies (medium
// transforms, leaves and column stages of the large path). Include after frame/simd.h.
#pragma once

#include <array>
#include <cstring>
#include <utility>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_plan_32f.h"
#include "frame/simd.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::kernels {

using fft::Copy;
using fft::f32::SpecHeader;

template <class T>
struct Cx {
  T re, im;
};

// Product with a stored twiddle (forward sign), conjugated for the inverse.
template <bool Inv, class T>
inline Cx<T> MulTw(Cx<T> z, T wr, T wi) {
  if constexpr (Inv) wi = -wi;
  return {z.re * wr - z.im * wi, z.re * wi + z.im * wr};
}
// z * (-i) forward, z * (+i) inverse.
template <bool Inv, class T>
inline Cx<T> RotQ(Cx<T> z) {
  if constexpr (Inv) return {-z.im, z.re};
  else return {z.im, -z.re};
}
template <class T>
inline Cx<T> Add(Cx<T> a, Cx<T> b) { return {a.re + b.re, a.im + b.im}; }
template <class T>
inline Cx<T> Sub(Cx<T> a, Cx<T> b) { return {a.re - b.re, a.im - b.im}; }

// ---- Codelets: twiddles of the 64-point circle and the entry type ----

// cos and sin of 2 pi k / 64, k = 0..16.
inline constexpr float kQuarter64[17] = {
    0x0p+0f,          0x1.917a6cp-4f, 0x1.8f8b84p-3f, 0x1.294062p-2f, 0x1.87de2ap-2f, 0x1.e2b5d4p-2f,
    0x1.1c73b4p-1f,   0x1.44cf32p-1f, 0x1.6a09e6p-1f, 0x1.8bc806p-1f, 0x1.a9b662p-1f, 0x1.c38b3p-1f,
    0x1.d906bcp-1f,   0x1.e9f416p-1f, 0x1.f6297cp-1f, 0x1.fd88dap-1f, 0x1p+0f};

// w_64^e for e = 0..63 (forward sign).
constexpr std::array<float, 2> Tw64Full(int e) {
  const int r = e % 16, quadrant = e / 16;
  float re = kQuarter64[16 - r], im = r == 0 ? 0.0f : -kQuarter64[r];
  for (int i = 0; i < quadrant; ++i) {  // times -i
    const float t = re;
    re = im;
    im = 0.0f - t;
  }
  return {re, im};
}

template <class T>
using CodeletFn = void (*)(const T*, T*, T);

// ---- Bit reversal ----

// Steps r to the bit reversal of its successor (n bits, top = 2^(n-1)).
inline void NextReversed(uint32_t& r, uint32_t top) {
  uint32_t d = top;
  while (d && (r & d)) {
    r ^= d;
    d >>= 1;
  }
  r |= d;
}

// dst[rev(j)] = src[j] for N = 2^n points (src != dst), or in place when src == dst.
template <class T>
void BitReverse(const T* src, T* dst, int n) {
  const uint32_t count = uint32_t{1} << n, top = count >> 1;
  const Cx<T>* s = reinterpret_cast<const Cx<T>*>(src);
  Cx<T>* d = reinterpret_cast<Cx<T>*>(dst);
  if (src == dst) {
    for (uint32_t i = 0, r = 0; i < count; ++i, NextReversed(r, top))
      if (i < r) std::swap(d[i], d[r]);
    return;
  }
  for (uint32_t i = 0, r = 0; i < count; ++i, NextReversed(r, top)) d[r] = s[i];
}

// In-place permutation of 2^n points by the swap list: the four points (t1, k, t0) with middle bits k exchange
// with (t0, rev k, t1). Each pair entry moves two neighbouring points of each half at once, whole points.
template <class T>
void BitReverseSwapList(T* data, int n, const int32_t* list) {
  if (n < 2) return;
  Cx<T>* x = reinterpret_cast<Cx<T>*>(data);
  Cx<T>* h = x + (int64_t{1} << (n - 1));  // the points whose top bit is set
  int w = 0;
  for (; list[w] != 0; w += 2) {
    const int64_t a = list[w] / 2, b = list[w + 1] / 2;  // points 2k and 2 rev(k)
    const Cx<T> a0 = x[a], a1 = x[a + 1], b0 = x[b], b1 = x[b + 1];
    const Cx<T> c0 = h[a], c1 = h[a + 1], d0 = h[b], d1 = h[b + 1];
    x[a] = b0, x[a + 1] = d0, x[b] = a0, x[b + 1] = c0;
    h[a] = b1, h[a + 1] = d1, h[b] = a1, h[b + 1] = c1;
  }
  // Fixed points of the middle bits, then the always-fixed middle value 0.
  const int64_t quarter = int64_t{1} << (n - 2);
  for (++w; w < quarter && list[w] != 0; ++w) std::swap(x[list[w] / 2 + 1], h[list[w] / 2]);
  std::swap(x[1], h[0]);
}

// Out-of-place bit reversal by the index table (word i = 2 rev_{n-2}(i)).
template <class T>
void BitReverseIndex(const T* src, T* dst, int n, const int32_t* idx) {
  const int64_t b = int64_t{1} << (n - 2);
  for (int64_t i = 0; i < b; ++i) {
    const T* s = src + idx[i];
    for (int q = 0; q < 4; ++q) {
      const int64_t from = static_cast<int64_t>(fft::ReverseBits(q, 2)) * b;
      dst[8 * i + 2 * q] = s[2 * from];
      dst[8 * i + 2 * q + 1] = s[2 * from + 1];
    }
  }
}

// Bit reversal by the two-level table of tile order t: outer words (rev of the middle bits, shifted by t) and a
// tile permutation. src may equal dst. Compiled in its own level source (fft/fft_bitrev.cpp, float and double) so
// that the translation units of the codelets do not carry it.
template <class T>
void BitReverseTwoLevel(const T* src, T* dst, int n, int t, const int32_t* table, T* work);

// ---- Generic copy: radix-4 passes over bit-reversed data with the plain radix-4 table ----

template <bool Inv, class T>
inline void Butterfly4(Cx<T>& a0, Cx<T>& a1, Cx<T>& a2, Cx<T>& a3) {
  const Cx<T> s02 = Add(a0, a2), d02 = Sub(a0, a2), s13 = Add(a1, a3), d13 = RotQ<Inv>(Sub(a1, a3));
  a0 = Add(s02, s13);
  a2 = Sub(s02, s13);
  a1 = Add(d02, d13);
  a3 = Sub(d02, d13);
}

// x times the eighth turn w8 (Odd: w8^3), with the real part r (Odd: the imaginary part s) of the stored w8: two
// products of sums, conjugated for the inverse.
template <bool Inv, bool Odd, class T>
inline Cx<T> MulEighth(Cx<T> x, T f) {
  if constexpr (Odd == Inv) return {(x.re + x.im) * f, (x.im - x.re) * f};
  else return {(x.re - x.im) * f, (x.re + x.im) * f};
}

// x: 2^k points in bit-reversed order (k >= 2); tw: the generic radix-4 table of order k (entry e: w^e, w^2e, w^3e).
// A first radix-4 pass over groups of four, at odd orders a radix-2 pass over groups of eight, then radix-4 passes
// of span 4 (even orders), 16, 64, ... or 8, 32, ...
template <bool Inv, class T>
void Radix4Passes(T* x, int k, const float* tw) {
  const int64_t n = int64_t{1} << k;
  Cx<T>* z = reinterpret_cast<Cx<T>*>(x);
  for (int64_t i = 0; i < n; i += 4) {
    Cx<T> a0 = z[i], a1 = z[i + 2], a2 = z[i + 1], a3 = z[i + 3];
    Butterfly4<Inv>(a0, a1, a2, a3);
    z[i] = a0, z[i + 1] = a1, z[i + 2] = a2, z[i + 3] = a3;
  }
  int64_t span = 4;
  if (k & 1) {
    // The w8^m of m = 1 and 3 from the first twiddle of entry n/8 alone, m = 2 a rotation.
    const float* w = tw + 6 * (n / 8);
    const T r = T(w[0]), s = T(w[1]);
    for (int64_t g = 0; g < n; g += 8) {
      const Cx<T> t[4] = {z[g + 4], MulEighth<Inv, false>(z[g + 5], r), RotQ<Inv>(z[g + 6]),
                          MulEighth<Inv, true>(z[g + 7], s)};
      for (int m = 0; m < 4; ++m) {
        const Cx<T> u = z[g + m];
        z[g + m] = Add(u, t[m]);
        z[g + m + 4] = Sub(u, t[m]);
      }
    }
    span = 8;
  } else if (n >= 16) {
    // Span 4 reads entry n/16 alone: w16^4 is a rotation, w16^2 and w16^6 eighth turns from its second twiddle,
    // w16^9 its third twiddle with the parts exchanged.
    const float* w = tw + 6 * (n / 16);
    const T w1r = T(w[0]), w1i = T(w[1]), r = T(w[2]), s = T(w[3]), w3r = T(w[4]), w3i = T(w[5]);
    for (int64_t g = 0; g < n; g += 16) {
      Cx<T> a[4][4];
      for (int b = 0; b < 4; ++b)
        for (int q = 0; q < 4; ++q) a[b][q] = z[g + b + 4 * q];
      a[1][2] = MulTw<Inv>(a[1][2], w1r, w1i);
      a[1][1] = MulTw<Inv>(a[1][1], r, s);
      a[1][3] = MulTw<Inv>(a[1][3], w3r, w3i);
      a[2][2] = MulEighth<Inv, false>(a[2][2], r);
      a[2][1] = RotQ<Inv>(a[2][1]);
      a[2][3] = MulEighth<Inv, true>(a[2][3], s);
      a[3][2] = MulTw<Inv>(a[3][2], w3r, w3i);
      a[3][1] = MulEighth<Inv, true>(a[3][1], s);
      a[3][3] = MulTw<Inv>(a[3][3], w3i, w3r);
      for (int b = 0; b < 4; ++b) {  // the twiddle of q = 2 is the first, that of q = 1 the second
        Cx<T> a0 = a[b][0], a1 = a[b][2], a2 = a[b][1], a3 = a[b][3];
        Butterfly4<Inv>(a0, a1, a2, a3);
        z[g + b] = a0, z[g + b + 4] = a1, z[g + b + 8] = a2, z[g + b + 12] = a3;
      }
    }
    span = 16;
  }
  for (; span < n; span *= 4) {
    const int64_t l = 4 * span, stride = n / l;
    for (int64_t base = 0; base < n; base += l) {
      for (int64_t j = 0; j < span; ++j) {
        const float* w = tw + 6 * j * stride;
        Cx<T> a0 = z[base + j];
        Cx<T> a1 = j ? MulTw<Inv>(z[base + j + 2 * span], T(w[0]), T(w[1])) : z[base + j + 2 * span];
        Cx<T> a2 = j ? MulTw<Inv>(z[base + j + span], T(w[2]), T(w[3])) : z[base + j + span];
        Cx<T> a3 = j ? MulTw<Inv>(z[base + j + 3 * span], T(w[4]), T(w[5])) : z[base + j + 3 * span];
        Butterfly4<Inv>(a0, a1, a2, a3);
        z[base + j] = a0;
        z[base + j + span] = a1;
        z[base + j + 2 * span] = a2;
        z[base + j + 3 * span] = a3;
      }
    }
  }
}

// The radix-2 merge passes of the block path over the 2^b points at x, made of transformed sub-blocks of 1024:
// each pass joins neighbouring sub-blocks of F points with w_{2F}^j taken from the block twiddles w_{2^b}^e
// (e < 2^(b-2)) at the stride q/2, the second half of the j as the first half times -i (+i inverse).
template <bool Inv, class T>
void MergePasses(T* x, int b, const float* blockTw) {
  Cx<T>* z = reinterpret_cast<Cx<T>*>(x);
  const int64_t total = int64_t{1} << b;
  for (int64_t f = 1024; f < total; f *= 2) {
    const int64_t step = total / f / 2;
    for (int64_t base = 0; base < total; base += 2 * f)
      for (int64_t j = 0; j < f; ++j) {
        Cx<T> t = z[base + f + j];
        int64_t e = j;
        if (e >= f / 2) {
          t = RotQ<Inv>(t);
          e -= f / 2;
        }
        if (e) t = MulTw<Inv>(t, T(blockTw[2 * e * step]), T(blockTw[2 * e * step + 1]));
        const Cx<T> x0 = z[base + j];
        z[base + j] = Add(x0, t);  // the merge uses the old value of the first point on both sides
        z[base + f + j] = Sub(x0, t);
      }
  }
}

// x[0..count) times factor: the scaling of a leaf of the large orders right after its transform.
template <class T>
inline void ScaleLeaf(T* x, int64_t count, float factor) {
  for (int64_t i = 0; i < count; ++i) x[i] = x[i] * T(factor);
}

// Block path of order b (11 or 12): 2^(b-10) transforms of 1024 points, each scaled by factor unless it is 1, then
// the radix-2 merge passes.
template <bool Inv, class T>
void BlockPath(T* x, int b, const float* tw10, const float* blockTw, float factor) {
  for (int64_t r = (int64_t{1} << (b - 10)) - 1; r >= 0; --r) {
    Radix4Passes<Inv>(x + 2048 * r, 10, tw10);
    if (factor != 1.0f) ScaleLeaf(x + 2048 * r, 2048, factor);
  }
  MergePasses<Inv>(x, b, blockTw);
}

// Large path of the generic copy on bit-reversed data of order n at recursion depth d; the leaves are scaled by
// factor unless it is 1.
template <bool Inv, class T>
[[gnu::noinline]] void LargeMX(const SpecHeader* spec, T* x, int n, int depth, T* work, float factor) {
  const fft::f32::CopyPlan& plan = fft::f32::Plan(fft::kCopyMX);
  const int m = plan.split[n];
  if (m == 0) {
    BlockPath<Inv>(x, n, spec->radixTwiddles, spec->blockTwiddles, factor);
    return;
  }
  const int r = n - m;
  const int64_t rows = int64_t{1} << m, cols = int64_t{1} << r;
  for (int64_t p = 0; p < rows; ++p) {
    T* row = x + 2 * p * cols;
    if (r < 11) {
      Radix4Passes<Inv>(row, r, spec->radixTwiddles);
      if (factor != 1.0f) ScaleLeaf(row, 2 * cols, factor);
    } else if (depth < 2) {
      LargeMX<Inv>(spec, row, r, depth + 1, work, factor);  // plans recurse at most once
    }
  }
  const float* rec = spec->stageTwiddles[depth];
  const float* colTw = spec->columnTwiddles[depth];
  Cx<T>* z = reinterpret_cast<Cx<T>*>(x);
  Cx<T>* wk = reinterpret_cast<Cx<T>*>(work);
  for (int64_t g = 0; g < cols / 4; ++g) {
    for (int64_t p = 0; p < rows; ++p, rec += 8)
      for (int i = 0; i < 4; ++i) wk[i * rows + p] = MulTw<Inv>(z[p * cols + 4 * g + i], T(rec[2 * i]), T(rec[2 * i + 1]));
    for (int i = 0; i < 4; ++i) Radix4Passes<Inv>(work + 2 * i * rows, m, colTw);
    for (int64_t p = 0; p < rows; ++p)
      for (int i = 0; i < 4; ++i) z[p * cols + 4 * g + i] = wk[i * rows + p];
  }
}


// ---- SIMD copies: split-block radix passes ----
//
// A stage of radix rho combines rho neighbouring blocks of J points (each the transform of its bit-reversed
// sub-sequence) into one of rho*J points. Positions j of a block are taken G at a time (G = lanes of V) and held
// as one vector of real parts and one of imaginary parts; the table gives, per group of G positions and
// multiplier q = 1..rho-1, G real parts and then G imaginary parts of w_L^(q j).

template <class V>
struct VCx {
  V re, im;
};
template <class V>
inline VCx<V> Add(VCx<V> a, VCx<V> b) { return {a.re + b.re, a.im + b.im}; }
template <class V>
inline VCx<V> Sub(VCx<V> a, VCx<V> b) { return {a.re - b.re, a.im - b.im}; }
template <bool Inv, class V>
inline VCx<V> RotQ(VCx<V> z) {
  if constexpr (Inv) return {-z.im, z.re};
  else return {z.im, -z.re};
}

// z times the stored twiddle (wr, wi) (forward sign), conjugated for the inverse; fused at the levels with FMA.
template <bool Inv, class V>
inline VCx<V> MulTw(VCx<V> z, V wr, V wi) {
#if QUILLON_LEVEL >= QUILLON_L9
  if constexpr (Inv) return {simd::Fma(wi, z.im, wr * z.re), simd::Fma(-wi, z.re, wr * z.im)};
  else return {simd::Fma(-wi, z.im, wr * z.re), simd::Fma(wi, z.re, wr * z.im)};
#else
  if constexpr (Inv) return {z.re * wr + z.im * wi, z.im * wr - z.re * wi};
  else return {z.re * wr - z.im * wi, z.re * wi + z.im * wr};
#endif
}

template <class V, class T>
inline VCx<V> LoadCx(const T* p) {
  constexpr int g = simd::kLanes<V>;
  using I = simd::IntLanes<V>;
  const V a = simd::Load<V>(p), b = simd::Load<V>(p + g);
  if constexpr (g == 4) return {__builtin_shuffle(a, b, I{0, 2, 4, 6}), __builtin_shuffle(a, b, I{1, 3, 5, 7})};
  else
    return {__builtin_shuffle(a, b, I{0, 2, 4, 6, 8, 10, 12, 14}), __builtin_shuffle(a, b, I{1, 3, 5, 7, 9, 11, 13, 15})};
}
template <class V, class T>
inline void StoreCx(T* p, VCx<V> z) {
  constexpr int g = simd::kLanes<V>;
  using I = simd::IntLanes<V>;
  if constexpr (g == 4) {
    simd::Store(p, __builtin_shuffle(z.re, z.im, I{0, 4, 1, 5}));
    simd::Store(p + 4, __builtin_shuffle(z.re, z.im, I{2, 6, 3, 7}));
  } else {
    simd::Store(p, __builtin_shuffle(z.re, z.im, I{0, 8, 1, 9, 2, 10, 3, 11}));
    simd::Store(p + 8, __builtin_shuffle(z.re, z.im, I{4, 12, 5, 13, 6, 14, 7, 15}));
  }
}

// Dft4 always inlined, for loops where the compiler would otherwise call it and pass the points through memory.
template <bool Inv, class C>
[[gnu::always_inline]] inline void Dft4Inlined(C* a) {
  const C s02 = Add(a[0], a[2]), d02 = Sub(a[0], a[2]), s13 = Add(a[1], a[3]), d13 = RotQ<Inv>(Sub(a[1], a[3]));
  a[0] = Add(s02, s13);
  a[2] = Sub(s02, s13);
  a[1] = Add(d02, d13);
  a[3] = Sub(d02, d13);
}
template <bool Inv, class C>
inline void Dft4(C* a) {
  Dft4Inlined<Inv>(a);
}

inline constexpr float kHalfSqrt2 = 0x1.6a09e6p-1f;
// The radix-8 butterflies of the radix stages use the value one unit in the last place above (the codelets the
// nearest one).
inline constexpr float kRadixHalfSqrt2 = 0x1.6a09e8p-1f;

// The radix-8 butterflies of the radix stages (medium transforms, the leaves of the large orders, the split-format
// transforms) rotate by the eighth turns products first: both parts times the constant, then the sum and the
// difference of the products. e9 and the column stages of the large orders take the sum and difference first.
inline constexpr bool kEighthProducts = QUILLON_LEVEL != QUILLON_E9;

// u times e^(-i pi/4) and v times e^(-3i pi/4) (the conjugates for the inverse), the constant c = h.
template <bool Inv, bool Products, class V>
inline void RotateEighths(VCx<V>& u, VCx<V>& v, float h) {
  const V c = simd::Splat<V>(h);
  if constexpr (Products) {
    const V nc = -c;
    const V p = c * u.re, q = c * u.im, pv = nc * v.re, qv = nc * v.im;
    if constexpr (Inv) {
      u = {p - q, q + p};
      v = {pv + qv, qv - pv};
    } else {
      u = {p + q, q - p};
      v = {pv - qv, qv + pv};
    }
  } else if constexpr (Inv) {
    u = {(u.re - u.im) * c, (u.im + u.re) * c};
    v = RotQ<Inv>(VCx<V>{(v.re - v.im) * c, (v.im + v.re) * c});
  } else {
    u = {(u.re + u.im) * c, (u.im - u.re) * c};
    v = RotQ<Inv>(VCx<V>{(v.re + v.im) * c, (v.im - v.re) * c});
  }
}

// a[0..7] in natural order of residues; result X[p] in a[p].
template <bool Inv, bool Products, class V>
inline void Dft8(VCx<V>* a, float h) {
  VCx<V> e[4] = {a[0], a[2], a[4], a[6]}, o[4] = {a[1], a[3], a[5], a[7]};
  Dft4<Inv>(e);
  Dft4<Inv>(o);
  // o[1] * w8, o[2] * w8^2, o[3] * w8^3 (conjugates for the inverse).
  RotateEighths<Inv, Products>(o[1], o[3], h);
  o[2] = RotQ<Inv>(o[2]);
  for (int p = 0; p < 4; ++p) {
    a[p] = Add(e[p], o[p]);
    a[p + 4] = Sub(e[p], o[p]);
  }
}

inline constexpr int kRev4[4] = {0, 2, 1, 3};
inline constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Between the first and the last twiddled stage the points are kept in split blocks: each run of Fmt points
// (Fmt = lanes of the level's widest vector) as Fmt real parts followed by Fmt imaginary parts, in the same memory
// the interleaved points occupied, so the stages load and store whole vectors without shuffles. The first stage
// reads interleaved points and the last writes them back interleaved; a block is always read whole before it is
// written, which makes each change of format safe in place.
template <int Fmt>
inline int64_t SplitPos(int64_t p) {
  return p + (p & -int64_t{Fmt});
}
template <bool Split, int Fmt, class V, class T>
inline VCx<V> LoadPoints(const T* x, int64_t p) {
  if constexpr (Split) {
    const T* q = x + SplitPos<Fmt>(p);
    return {simd::Load<V>(q), simd::Load<V>(q + Fmt)};
  } else {
    return LoadCx<V>(x + 2 * p);
  }
}
template <bool Split, int Fmt, class V, class T>
inline void StorePoints(T* x, int64_t p, VCx<V> z) {
  if constexpr (Split) {
    T* q = x + SplitPos<Fmt>(p);
    simd::Store(q, z.re);
    simd::Store(q + Fmt, z.im);
  } else {
    StoreCx(x + 2 * p, z);
  }
}

// The same at a point index that is a multiple of Fmt, given its address x + 2p.
template <bool Split, int Fmt, class V, class T>
inline VCx<V> LoadBlock(const T* q) {
  if constexpr (Split) return {simd::Load<V>(q), simd::Load<V>(q + Fmt)};
  else return LoadCx<V>(q);
}
template <bool Split, int Fmt, class V, class T>
inline void StoreBlock(T* q, VCx<V> z) {
  if constexpr (Split) {
    simd::Store(q, z.re);
    simd::Store(q + Fmt, z.im);
  } else {
    StoreCx(q, z);
  }
}

// A stage whose block width equals the vector width (every point index taken is then a multiple of it, and its
// block, split or interleaved, starts at x + 2p): one pointer per group of positions and fixed strides. Inlined
// into the drivers of fixed order, where the span and the point count are constants. The stage reads x and writes
// its results to out, which is x itself or an area of the same size apart from it (a group's points are all read
// before any of its results is stored; the radix-8 groups park their even half in out).
//
// With Hold (the fixed-order drivers at l9, HeldStageLoads) each point and twiddle is loaded once into a register:
// the compiler otherwise takes it as a memory operand of both operations that use it, and these loops then run out
// of load slots before arithmetic ones.
#if QUILLON_LEVEL >= QUILLON_L9
// v held in a register, so that a loaded point or twiddle is read once, not once per operation that uses it.
template <class V>
[[gnu::always_inline]] inline V Held(V v) {
  asm("" : "+x"(v));
  return v;
}
#endif

// The point block at p times the twiddle at w (real parts, then imaginary parts), each loaded once (Held).
template <bool Inv, bool InSplit, int Fmt, class V, class T>
[[gnu::always_inline]] inline VCx<V> HeldProduct(const T* p, const float* w) {
#if QUILLON_LEVEL >= QUILLON_L9
  constexpr int g = simd::kLanes<V>;
  const VCx<V> z = LoadBlock<InSplit, Fmt, V>(p);
  return MulTw<Inv>(VCx<V>{Held(z.re), Held(z.im)}, Held(simd::Load<V>(w)), Held(simd::Load<V>(w + g)));
#else
  static_assert(sizeof(T) == 0, "held loads are l9 code");
  return {};
#endif
}

template <bool Inv, int Rho, bool InSplit, bool OutSplit, int Fmt, class V, bool Hold = false,
          class T>
[[gnu::always_inline]] inline void StageBlocks(T* x, T* out, int64_t total, int64_t span, const float* tw, float h) {
  constexpr int g = simd::kLanes<V>;
  static_assert(g == Fmt);
  const int* rev = Rho == 4 ? kRev4 : kRev8;
  const int64_t stride = 2 * span;
  for (int64_t base = 0; base < total; base += Rho * span) {
    const float* w = tw;
    T* xb = x + 2 * base;
    T* ob = out + 2 * base;
    for (int64_t j = 0; j < span; j += g, xb += 2 * g, ob += 2 * g) {
      if constexpr (Rho == 8) {
        // The operations of Dft8 in two halves: the even residues (positions 0-3) are transformed and parked in
        // their own positions as split blocks, then the odd ones (positions 4-7) are transformed and combined
        // with them, so that the registers never hold more than one half and its partner.
        VCx<V> e[4], o[4];
        e[0] = LoadBlock<InSplit, Fmt, V>(xb);
        for (int q = 1; q < 4; ++q) {
          if constexpr (Hold) e[q] = HeldProduct<Inv, InSplit, Fmt, V>(xb + rev[2 * q] * stride, w + 4 * g * q - 2 * g);
          else
            e[q] = MulTw<Inv>(LoadBlock<InSplit, Fmt, V>(xb + rev[2 * q] * stride), simd::Load<V>(w + 4 * g * q - 2 * g),
                              simd::Load<V>(w + 4 * g * q - g));
        }
        Dft4<Inv>(e);
        for (int p = 0; p < 4; ++p) StoreBlock<true, Fmt>(ob + p * stride, e[p]);
        asm volatile("" ::: "memory");  // the parked half leaves the registers before the odd half is loaded
        for (int q = 0; q < 4; ++q) {
          if constexpr (Hold) o[q] = HeldProduct<Inv, InSplit, Fmt, V>(xb + rev[2 * q + 1] * stride, w + 4 * g * q);
          else
            o[q] = MulTw<Inv>(LoadBlock<InSplit, Fmt, V>(xb + rev[2 * q + 1] * stride), simd::Load<V>(w + 4 * g * q),
                              simd::Load<V>(w + 4 * g * q + g));
        }
        w += 14 * g;
        Dft4<Inv>(o);
        // The eighth turns products first.
        RotateEighths<Inv, kEighthProducts>(o[1], o[3], h);
        o[2] = RotQ<Inv>(o[2]);
        for (int p = 0; p < 4; ++p) {
          const VCx<V> ep = LoadBlock<true, Fmt, V>(ob + p * stride);
          StoreBlock<OutSplit, Fmt>(ob + p * stride, Add(ep, o[p]));
          StoreBlock<OutSplit, Fmt>(ob + (p + 4) * stride, Sub(ep, o[p]));
        }
        continue;
      }
      VCx<V> a[Rho];
      a[0] = LoadBlock<InSplit, Fmt, V>(xb);
      for (int q = 1; q < Rho; ++q, w += 2 * g) {
        if constexpr (Hold) a[q] = HeldProduct<Inv, InSplit, Fmt, V>(xb + rev[q] * stride, w);
        else a[q] = MulTw<Inv>(LoadBlock<InSplit, Fmt, V>(xb + rev[q] * stride), simd::Load<V>(w), simd::Load<V>(w + g));
      }
      if constexpr (Rho == 4) Dft4<Inv>(a);
      else Dft8<Inv, kEighthProducts>(a, h);
      for (int p = 0; p < Rho; ++p) StoreBlock<OutSplit, Fmt>(ob + p * stride, a[p]);
    }
  }
}

// One full stage over `total` points: blocks of rho*J points, J a multiple of the lanes of V. Products: the radix-8
// eighth turns products first (RotateEighths).
template <bool Inv, int Rho, bool InSplit, bool OutSplit, int Fmt, class V, bool Products = kEighthProducts, class T>
void StageRun(T* x, int64_t total, int64_t span, const float* tw, float h = kRadixHalfSqrt2) {
  constexpr int g = simd::kLanes<V>;
  const int* rev = Rho == 4 ? kRev4 : kRev8;
  for (int64_t base = 0; base < total; base += Rho * span) {
    const float* w = tw;
    for (int64_t j = 0; j < span; j += g) {
      VCx<V> a[Rho];
      a[0] = LoadPoints<InSplit, Fmt, V>(x, base + j + rev[0] * span);
      for (int q = 1; q < Rho; ++q, w += 2 * g)
        a[q] = MulTw<Inv>(LoadPoints<InSplit, Fmt, V>(x, base + j + rev[q] * span), simd::Load<V>(w),
                          simd::Load<V>(w + g));
      if constexpr (Rho == 4) Dft4<Inv>(a);
      else Dft8<Inv, Products>(a, h);
      for (int p = 0; p < Rho; ++p) StorePoints<OutSplit, Fmt>(x, base + j + p * span, a[p]);
    }
  }
}

template <bool Inv, bool InSplit, bool OutSplit, int Fmt, class V, bool Products = kEighthProducts, class T>
inline void StageAny(int rho, T* x, int64_t total, int64_t span, const float* tw, float h = kRadixHalfSqrt2) {
  if (rho == 4) StageRun<Inv, 4, InSplit, OutSplit, Fmt, V, Products>(x, total, span, tw);
  else StageRun<Inv, 8, InSplit, OutSplit, Fmt, V, Products>(x, total, span, tw, h);
}
// Stage st of count: interleaved in for the first, split between, interleaved out for the last.
template <bool Inv, int Fmt, class V, class T>
inline void StageAt(int st, int count, int rho, T* x, int64_t total, int64_t span, const float* tw,
                    float h = kRadixHalfSqrt2) {
  const bool first = st == 0, last = st == count - 1;
  if (first && last) StageAny<Inv, false, false, Fmt, V>(rho, x, total, span, tw, h);
  else if (first) StageAny<Inv, false, true, Fmt, V>(rho, x, total, span, tw, h);
  else if (last) StageAny<Inv, true, false, Fmt, V>(rho, x, total, span, tw, h);
  else StageAny<Inv, true, true, Fmt, V>(rho, x, total, span, tw, h);
}

#if QUILLON_LEVEL >= QUILLON_E9
// The stage of span 4 on 8-lane vectors: two neighbouring butterfly blocks at once, the first block's four
// positions in the low lanes and the second's in the high lanes; the four-wide twiddles serve both halves.
// Interleaved points in (PairedIn: the paired quads of FirstPassPaired, radix 4 only); split blocks (or
// interleaved points) out. With UnitSkip (radix 4 only), the operations of the second step of Dft16: position 0
// takes its points unmultiplied and position 2 rotates the point of multiplier 2 by -i (+i inverse) instead of
// multiplying it. With HeldLoads (PairedIn at l9: the fixed-order drivers from order 8), each point and twiddle
// is loaded once (Held), which halves the loads of the loop. Aligned to a cache line, like the other out-of-line pieces of the
// fixed-order drivers, so that where the linker happens to place it does not change how fast its loop runs.
template <bool Inv, int Rho, bool OutSplit, int Fmt, class V, bool WholeStores = false, bool PairedIn = false,
          bool UnitSkip = false, bool HeldLoads = false, class T>
[[gnu::aligned(64)]] void StageSpan4Pair(T* x, int64_t total, const float* tw, float h) {
  static_assert(simd::kLanes<V> == 8 && Fmt == 8);
  static_assert(!HeldLoads || (PairedIn && kLevel >= kL9));
  static_assert(!PairedIn || Rho == 4);
  static_assert(!UnitSkip || Rho == 4);
  using I = simd::IntLanes<V>;
  const int* rev = Rho == 4 ? kRev4 : kRev8;
  constexpr int64_t block = 4 * Rho;
  auto both = [](const float* p) {  // four floats in both halves
    return reinterpret_cast<V>(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)));
  };
  for (int64_t base = 0; base < total; base += 2 * block) {
    VCx<V> a[Rho];
    for (int q = 0; q < Rho; ++q) {
      VCx<V> z;
      if constexpr (PairedIn) {  // position s of both blocks: 64 bytes at 16 s floats
        const T* c = x + 2 * base + 16 * rev[q];
        z = {simd::Load<V>(c), simd::Load<V>(c + 8)};
      } else {
        const V lo = simd::Load<V>(x + 2 * (base + 4 * rev[q])), hi = simd::Load<V>(x + 2 * (base + block + 4 * rev[q]));
        z = {__builtin_shuffle(lo, hi, I{0, 2, 4, 6, 8, 10, 12, 14}), __builtin_shuffle(lo, hi, I{1, 3, 5, 7, 9, 11, 13, 15})};
      }
      if constexpr (HeldLoads) {  // each point and twiddle loaded once
        a[q] = q == 0 ? z
                      : MulTw<Inv>(VCx<V>{Held(z.re), Held(z.im)}, Held(both(tw + 8 * (q - 1))),
                                   Held(both(tw + 8 * (q - 1) + 4)));
      } else {
        a[q] = q == 0 ? z : MulTw<Inv>(z, both(tw + 8 * (q - 1)), both(tw + 8 * (q - 1) + 4));
      }
      if constexpr (UnitSkip) {
        auto blend = [](VCx<V> m, VCx<V> u, auto lanes) -> VCx<V> {
          constexpr int sel = decltype(lanes)::value;
          return {reinterpret_cast<V>(_mm256_blend_ps(reinterpret_cast<__m256>(m.re), reinterpret_cast<__m256>(u.re), sel)),
                  reinterpret_cast<V>(_mm256_blend_ps(reinterpret_cast<__m256>(m.im), reinterpret_cast<__m256>(u.im), sel))};
        };
        if (q != 0) a[q] = blend(a[q], z, std::integral_constant<int, 0x11>());            // position 0 of both blocks
        if (q == 2) a[q] = blend(a[q], RotQ<Inv>(z), std::integral_constant<int, 0x44>());  // position 2
      }
    }
    if constexpr (Rho == 4) Dft4Inlined<Inv>(a);
    else Dft8<Inv, kEighthProducts>(a, h);
    if constexpr (OutSplit && WholeStores) {  // outputs p and p + 1 of each block fill one run of eight
      for (int p = 0; p < Rho; p += 2) {
        T* lo = x + 2 * (base + 4 * p);
        T* hi = x + 2 * (base + block + 4 * p);
        const __m256 r0 = reinterpret_cast<__m256>(a[p].re), i0 = reinterpret_cast<__m256>(a[p].im);
        const __m256 r1 = reinterpret_cast<__m256>(a[p + 1].re), i1 = reinterpret_cast<__m256>(a[p + 1].im);
        _mm256_storeu_ps(lo, _mm256_permute2f128_ps(r0, r1, 0x20));
        _mm256_storeu_ps(lo + Fmt, _mm256_permute2f128_ps(i0, i1, 0x20));
        _mm256_storeu_ps(hi, _mm256_permute2f128_ps(r0, r1, 0x31));
        _mm256_storeu_ps(hi + Fmt, _mm256_permute2f128_ps(i0, i1, 0x31));
      }
    } else if constexpr (OutSplit) {
      for (int p = 0; p < Rho; ++p) {
        T* lo = x + SplitPos<Fmt>(base + 4 * p);
        T* hi = x + SplitPos<Fmt>(base + block + 4 * p);
        const __m256 re = reinterpret_cast<__m256>(a[p].re), im = reinterpret_cast<__m256>(a[p].im);
        _mm_storeu_ps(lo, _mm256_castps256_ps128(re));
        _mm_storeu_ps(lo + Fmt, _mm256_castps256_ps128(im));
        _mm_storeu_ps(hi, _mm256_extractf128_ps(re, 1));
        _mm_storeu_ps(hi + Fmt, _mm256_extractf128_ps(im, 1));
      }
    } else {
      for (int p = 0; p < Rho; ++p) {
        const V il = __builtin_shuffle(a[p].re, a[p].im, I{0, 8, 1, 9, 2, 10, 3, 11});
        const V ih = __builtin_shuffle(a[p].re, a[p].im, I{4, 12, 5, 13, 6, 14, 7, 15});
        simd::Store(x + 2 * (base + 4 * p), il);
        simd::Store(x + 2 * (base + block + 4 * p), ih);
      }
    }
  }
}

#endif

// The first stage when its span (4) is below the block width: pairs of butterfly blocks on the wide vectors.
template <bool Inv, int Fmt, class V, class V4, class T>
inline void StageSpan4(int rho, bool last, T* x, int64_t total, const float* tw, float h = kRadixHalfSqrt2) {
#if QUILLON_LEVEL >= QUILLON_E9
  if constexpr (simd::kLanes<V> == 8) {
    if (total < 8 * rho) {  // a single butterfly block
      if (last) StageAny<Inv, false, false, Fmt, V4>(rho, x, total, 4, tw, h);
      else StageAny<Inv, false, true, Fmt, V4>(rho, x, total, 4, tw, h);
    } else if (rho == 4) {
      if (last) StageSpan4Pair<Inv, 4, false, Fmt, V>(x, total, tw, h);
      else StageSpan4Pair<Inv, 4, true, Fmt, V>(x, total, tw, h);
    } else {
      if (last) StageSpan4Pair<Inv, 8, false, Fmt, V>(x, total, tw, h);
      else StageSpan4Pair<Inv, 8, true, Fmt, V>(x, total, tw, h);
    }
    return;
  }
#endif
  if (last) StageAny<Inv, false, false, Fmt, V4>(rho, x, total, 4, tw, h);
  else StageAny<Inv, false, true, Fmt, V4>(rho, x, total, 4, tw, h);
}

// The last radix-4 column stage: the table holds q = 1, 2 for the first half of the positions; the second half
// takes them times w_8 and -i, and q = 3 is the product of q = 1 and q = 2. Split points in, interleaved out.
template <bool Inv, int Fmt, class V, class T>
void StageLast4(T* x, int64_t total, int64_t span, const float* tw) {
  constexpr int g = simd::kLanes<V>;
  const V c = simd::Splat<V>(kHalfSqrt2);
  for (int64_t base = 0; base < total; base += 4 * span) {
    for (int64_t j = 0; j < span; j += g) {
      const int64_t jj = j < span / 2 ? j : j - span / 2;
      const float* w = tw + 4 * jj;
      VCx<V> w1{simd::Load<V>(w), simd::Load<V>(w + g)}, w2{simd::Load<V>(w + 2 * g), simd::Load<V>(w + 3 * g)};
      if (j >= span / 2) {
        w1 = {(w1.re + w1.im) * c, (w1.im - w1.re) * c};
        w2 = RotQ<false>(w2);
      }
      const VCx<V> w3 = MulTw<false>(w1, w2.re, w2.im);
      VCx<V> a[4];
      a[0] = LoadPoints<true, Fmt, V>(x, base + j);
      a[1] = MulTw<Inv>(LoadPoints<true, Fmt, V>(x, base + j + 2 * span), w1.re, w1.im);
      a[2] = MulTw<Inv>(LoadPoints<true, Fmt, V>(x, base + j + span), w2.re, w2.im);
      a[3] = MulTw<Inv>(LoadPoints<true, Fmt, V>(x, base + j + 3 * span), w3.re, w3.im);
      Dft4<Inv>(a);
      for (int p = 0; p < 4; ++p) StorePoints<false, Fmt>(x, base + j + p * span, a[p]);
    }
  }
}

// First radix-4 pass over bits 0 and 1. Fused: reads src in bit-reversed order through the index table;
// otherwise the data are already in bit-reversed order (src == dst allowed).
template <bool Inv, bool Fused, class T>
void FirstPass(const T* src, T* dst, int k, const int32_t* idx) {
  const int64_t b = int64_t{1} << (k - 2);
  for (int64_t i = 0; i < b; ++i) {
    Cx<T> a[4];
    if constexpr (Fused) {
      const Cx<T>* s = reinterpret_cast<const Cx<T>*>(src + idx[i]);
      for (int q = 0; q < 4; ++q) a[q] = s[q * b];
    } else {
      const Cx<T>* s = reinterpret_cast<const Cx<T>*>(src) + 4 * i;
      for (int q = 0; q < 4; ++q) a[q] = s[kRev4[q]];
    }
    Dft4<Inv>(a);
    Cx<T>* d = reinterpret_cast<Cx<T>*>(dst) + 4 * i;
    for (int p = 0; p < 4; ++p) d[p] = a[p];
  }
}

// The fused first pass on whole vectors: CW = lanes/2 consecutive sub-sequence starts r are loaded at once from
// src[r + q B] (q = 0..3), transformed, transposed, and each start's four outputs stored at dst[4 rev(r)].
template <bool Inv, class V, class T>
void FirstPassFusedVec(const T* src, T* dst, int k, const int32_t* idx) {
  constexpr int cw = simd::kLanes<V> / 2;
  using D = typename simd::VecOf<double, sizeof(V)>::type;
  using I = typename simd::VecOf<int64_t, sizeof(V)>::type;
  V sign;  // multiplies the swapped pair to rotate by -i (forward) or +i (inverse)
  for (int i = 0; i < simd::kLanes<V>; ++i) sign[i] = ((i & 1) != 0) != Inv ? -1.0f : 1.0f;
  const int64_t b = int64_t{1} << (k - 2);
  for (int64_t r0 = 0; r0 < b; r0 += cw) {
    V a[4];
    for (int q = 0; q < 4; ++q) a[q] = simd::Load<V>(src + 2 * (r0 + q * b));
    const V s02 = a[0] + a[2], d02 = a[0] - a[2], s13 = a[1] + a[3], d13 = simd::SwapPairs(a[1] - a[3]) * sign;
    const D x0 = reinterpret_cast<D>(s02 + s13), x2 = reinterpret_cast<D>(s02 - s13);
    const D x1 = reinterpret_cast<D>(d02 + d13), x3 = reinterpret_cast<D>(d02 - d13);
    if constexpr (cw == 4) {
      const D t0 = __builtin_shuffle(x0, x1, I{0, 4, 2, 6}), t1 = __builtin_shuffle(x0, x1, I{1, 5, 3, 7});
      const D t2 = __builtin_shuffle(x2, x3, I{0, 4, 2, 6}), t3 = __builtin_shuffle(x2, x3, I{1, 5, 3, 7});
      simd::Store(dst + 4 * idx[r0], __builtin_shuffle(t0, t2, I{0, 1, 4, 5}));
      simd::Store(dst + 4 * idx[r0 + 1], __builtin_shuffle(t1, t3, I{0, 1, 4, 5}));
      simd::Store(dst + 4 * idx[r0 + 2], __builtin_shuffle(t0, t2, I{2, 3, 6, 7}));
      simd::Store(dst + 4 * idx[r0 + 3], __builtin_shuffle(t1, t3, I{2, 3, 6, 7}));
    } else {
      T* d0 = dst + 4 * idx[r0];
      T* d1 = dst + 4 * idx[r0 + 1];
      simd::Store(d0, __builtin_shuffle(x0, x1, I{0, 2}));
      simd::Store(d0 + 4, __builtin_shuffle(x2, x3, I{0, 2}));
      simd::Store(d1, __builtin_shuffle(x0, x1, I{1, 3}));
      simd::Store(d1 + 4, __builtin_shuffle(x2, x3, I{1, 3}));
    }
  }
}

// The twiddled stages of a transform of order k (after the first pass), in place. With sixteenDone, the first
// twiddled stage (radix 4, span 4) has already run fused with the first pass and left split blocks.
template <bool Inv, class V, class V4, class T>
void Stages(Copy copy, T* x, int k, const float* tw, bool sixteenDone = false) {
  constexpr int fmt = simd::kLanes<V>;
  int radix[16];
  const int count = fft::f32::StageRadices(copy, k, radix);
  const int64_t total = int64_t{1} << k;
  int64_t span = 4;
  for (int st = 0; st < count; ++st) {
    const int rho = radix[st];
    if (sixteenDone && st == 0) {
      // nothing: done with the first pass
    } else if (span < fmt) {  // only the first stage, whose groups of four positions still cover whole blocks
      StageSpan4<Inv, fmt, V, V4>(rho, st == count - 1, x, total, tw);
    } else if (sixteenDone) {
      if (st == count - 1) StageAny<Inv, true, false, fmt, V>(rho, x, total, span, tw);
      else StageAny<Inv, true, true, fmt, V>(rho, x, total, span, tw);
    } else {
      StageAt<Inv, fmt, V>(st, count, rho, x, total, span, tw);
    }
    tw += 2 * (rho - 1) * span;
    span *= rho;
  }
}

#if QUILLON_LEVEL >= QUILLON_E9
// The radices of the twiddled stages of order K as a constant.
template <Copy C, int K>
struct FixedPlan {
  int radix[16] = {};
  int count = 0;
  constexpr FixedPlan() { count = fft::f32::StageRadicesOf(C, K, radix); }
  constexpr int64_t Span(int st) const {  // points combined before stage st
    int64_t span = 4;
    for (int i = 0; i < st; ++i) span *= radix[i];
    return span;
  }
  constexpr int64_t TableOffset(int st) const {  // floats of the table read by the stages before st
    int64_t off = 0;
    for (int i = 0; i < st; ++i) off += 2 * (radix[i] - 1) * Span(i);
    return off;
  }
};

// The first pass of the fixed-order drivers: the operations of FirstPassFusedVec, on the starts r, r + 1 (low
// lanes) and r + N/32, r + 1 + N/32 (high lanes) for every even r whose bit of N/32 is clear. The quads of r and
// r + N/32 are quads g and g + 4 of the output, g = rev(r): the output is written as paired quads, which the span-4
// stage then loads whole. For quads g and g + 4 (g mod 8 = s < 4) the 64 bytes at 8 (g + s) floats hold the four
// real parts of quad g, those of quad g + 4, the four imaginary parts of quad g, those of quad g + 4. One function
// for every order that calls it (the order an argument, never a constant of a copy), whichever orders those are.
template <bool Inv, class V, class T>
[[gnu::noinline, gnu::noclone, gnu::aligned(64)]] void FirstPassPaired(const T* src, T* dst, int k, const int32_t* idx) {
  static_assert(simd::kLanes<V> == 8);
  V sign;  // multiplies the swapped pair to rotate by -i (forward) or +i (inverse)
  for (int i = 0; i < 8; ++i) sign[i] = ((i & 1) != 0) != Inv ? -1.0f : 1.0f;
  const int64_t b = int64_t{1} << (k - 2), half = int64_t{1} << (k - 5);
  auto load = [&](int64_t p) {  // points p, p + 1, p + N/32, p + 1 + N/32
    const __m256 lo = _mm256_castps128_ps256(_mm_loadu_ps(src + 2 * p));
    return reinterpret_cast<V>(_mm256_insertf128_ps(lo, _mm_loadu_ps(src + 2 * (p + half)), 1));
  };
  for (int64_t hi = 0; hi < b; hi += 2 * half) {
    for (int64_t r = hi; r < hi + half; r += 2) {
      V a[4];
      for (int q = 0; q < 4; ++q) a[q] = load(r + q * b);
      const V s02 = a[0] + a[2], d02 = a[0] - a[2], s13 = a[1] + a[3], d13 = simd::SwapPairs(a[1] - a[3]) * sign;
      const __m256 x0 = reinterpret_cast<__m256>(s02 + s13), x2 = reinterpret_cast<__m256>(s02 - s13);
      const __m256 x1 = reinterpret_cast<__m256>(d02 + d13), x3 = reinterpret_cast<__m256>(d02 - d13);
      const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(x0, x1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(x0, x1));
      const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(x2, x3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(x2, x3));
      const int64_t g = idx[r] >> 1;  // entries are 2 rev(r) >= 0
      T* d0 = dst + 8 * (g + (g & 3));
      T* d1 = d0 + 8 * (b / 2);  // rev(r + 1) = rev(r) + N/8, the same mod 8
      _mm256_storeu_ps(d0, _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)));
      _mm256_storeu_ps(d0 + 8, _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)));
      _mm256_storeu_ps(d1, _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3)));
      _mm256_storeu_ps(d1 + 8, _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)));
    }
  }
}

// The operations of FirstPassPaired at a constant order K up to kPairedUnrolledMax, inlined into its driver: the
// starts r run in the same order, laid out in full, with the bit reversal of each start as a constant (the index
// table's word over two) and every address a constant offset.
inline constexpr int kPairedUnrolledMax = 8;
constexpr int64_t ReverseConst(int64_t x, int bits) {
  int64_t r = 0;
  for (int i = 0; i < bits; ++i, x >>= 1) r = (r << 1) | (x & 1);
  return r;
}
// The orders whose fixed-order driver runs the first pass and the span-4 stage in one sweep (FirstPassSpan4Fixed).
template <int K>
inline constexpr bool kFusedFirstStage = QUILLON_LEVEL >= QUILLON_L9 && K >= 8 && K <= 11;
// The points p, p + 1, p + half and p + 1 + half of src as one vector (the loads of FirstPassPairedFixed).
template <class V, class T>
[[gnu::always_inline]] inline V LoadPairedQuad(const T* src, int64_t p, int64_t half) {
  const __m256 lo = _mm256_castps128_ps256(_mm_loadu_ps(src + 2 * p));
  return reinterpret_cast<V>(_mm256_insertf128_ps(lo, _mm_loadu_ps(src + 2 * (p + half)), 1));
}
// The four results x0..x3 of the start r (g = rev(r)) of FirstPassPairedFixed, transposed into place at dst.
template <class T>
[[gnu::always_inline]] inline void StorePairedQuads(T* dst, int64_t g, int64_t b, __m256 x0, __m256 x1, __m256 x2,
                                                    __m256 x3) {
  const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(x0, x1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(x0, x1));
  const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(x2, x3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(x2, x3));
  T* d0 = dst + 8 * (g + (g & 3));
  T* d1 = d0 + 8 * (b / 2);  // rev(r + 1) = rev(r) + N/8, the same mod 8
  _mm256_storeu_ps(d0, _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)));
  _mm256_storeu_ps(d0 + 8, _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)));
  _mm256_storeu_ps(d1, _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3)));
  _mm256_storeu_ps(d1 + 8, _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)));
}

template <bool Inv, int K, class V, class T>
[[gnu::always_inline]] inline void FirstPassPairedFixed(const T* src, T* dst) {
  static_assert(simd::kLanes<V> == 8 && K >= 7 && K <= kPairedUnrolledMax);
  constexpr int64_t b = int64_t{1} << (K - 2), half = int64_t{1} << (K - 5);
  V sign;  // multiplies the swapped pair to rotate by -i (forward) or +i (inverse)
  for (int i = 0; i < 8; ++i) sign[i] = ((i & 1) != 0) != Inv ? -1.0f : 1.0f;
  // points p, p + 1, p + N/32, p + 1 + N/32
  auto load = [&](int64_t p) { return LoadPairedQuad<V>(src, p, half); };
  auto step = [&](int64_t r, int64_t g) {  // g = rev(r)
    V a[4];
    for (int q = 0; q < 4; ++q) a[q] = load(r + q * b);
    const V s02 = a[0] + a[2], d02 = a[0] - a[2], s13 = a[1] + a[3], d13 = simd::SwapPairs(a[1] - a[3]) * sign;
    const __m256 x0 = reinterpret_cast<__m256>(s02 + s13), x2 = reinterpret_cast<__m256>(s02 - s13);
    const __m256 x1 = reinterpret_cast<__m256>(d02 + d13), x3 = reinterpret_cast<__m256>(d02 - d13);
    StorePairedQuads(dst, g, b, x0, x1, x2, x3);
  };
  constexpr int64_t perHi = half / 2;  // starts r of one value of hi (r = hi .. hi + N/32, step 2)
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (step(I / perHi * 2 * half + 2 * (I % perHi), ReverseConst(I / perHi * 2 * half + 2 * (I % perHi), K - 2)), ...);
  }(std::make_integer_sequence<int, static_cast<int>(b / 4)>());
}

#if QUILLON_LEVEL >= QUILLON_L9
// The start r of the first pass: the quads of r and r + N/32 (re, then im: what StorePairedQuads writes at d0)
// in lo, those of r + 1 and r + 1 + N/32 in hi.
template <bool Inv, int K, class V, class T>
[[gnu::always_inline]] inline void FirstStepQuads(const T* src, int64_t r, VCx<V>& lo, VCx<V>& hi) {
  constexpr int64_t b = int64_t{1} << (K - 2), half = int64_t{1} << (K - 5);
  V sign;  // multiplies the swapped pair to rotate by -i (forward) or +i (inverse)
  for (int i = 0; i < 8; ++i) sign[i] = ((i & 1) != 0) != Inv ? -1.0f : 1.0f;
  V a[4];
  for (int q = 0; q < 4; ++q) a[q] = LoadPairedQuad<V>(src, r + q * b, half);
  const V s02 = a[0] + a[2], d02 = a[0] - a[2], s13 = a[1] + a[3], d13 = simd::SwapPairs(a[1] - a[3]) * sign;
  const __m256 x0 = reinterpret_cast<__m256>(s02 + s13), x2 = reinterpret_cast<__m256>(s02 - s13);
  const __m256 x1 = reinterpret_cast<__m256>(d02 + d13), x3 = reinterpret_cast<__m256>(d02 - d13);
  const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(x0, x1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(x0, x1));
  const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(x2, x3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(x2, x3));
  lo = {reinterpret_cast<V>(_mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2))),
        reinterpret_cast<V>(_mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)))};
  hi = {reinterpret_cast<V>(_mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3))),
        reinterpret_cast<V>(_mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)))};
}

// The span-4 stage (radix 4, whole stores) on the pair of groups at `base` (32 points), given the paired quads of
// its positions s = 0..3 in z.
template <bool Inv, class V, class T>
[[gnu::always_inline]] inline void Span4PairQuads(const VCx<V>* z, T* x, int64_t base, const float* tw) {
  auto both = [](const float* p) {  // four floats in both halves
    return reinterpret_cast<V>(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)));
  };
  VCx<V> a[4];
  a[0] = z[0];
  for (int q = 1; q < 4; ++q) a[q] = MulTw<Inv>(z[kRev4[q]], both(tw + 8 * (q - 1)), both(tw + 8 * (q - 1) + 4));
  Dft4<Inv>(a);
  for (int p = 0; p < 4; p += 2) {  // outputs p and p + 1 of each group fill one run of eight
    T* lo = x + 2 * (base + 4 * p);
    T* hi = x + 2 * (base + 16 + 4 * p);
    const __m256 r0 = reinterpret_cast<__m256>(a[p].re), i0 = reinterpret_cast<__m256>(a[p].im);
    const __m256 r1 = reinterpret_cast<__m256>(a[p + 1].re), i1 = reinterpret_cast<__m256>(a[p + 1].im);
    _mm256_storeu_ps(lo, _mm256_permute2f128_ps(r0, r1, 0x20));
    _mm256_storeu_ps(lo + 8, _mm256_permute2f128_ps(i0, i1, 0x20));
    _mm256_storeu_ps(hi, _mm256_permute2f128_ps(r0, r1, 0x31));
    _mm256_storeu_ps(hi + 8, _mm256_permute2f128_ps(i0, i1, 0x31));
  }
}

// The first pass and the span-4 stage of order K in one sweep, without the store and reload between them: the
// starts r0 + j N/16 (j = 0..3, r0 even and below N/32) of the first pass hold, with their partners, the quads
// of the groups at 4 rev(r0) and 4 (rev(r0) + N/8) (start j at position rev2(j)). The same operations on the same
// values as the first pass (FirstPassPairedFixed or FirstPassPaired) followed by the span-4 stage.
template <bool Inv, int K, class V, class T>
[[gnu::always_inline]] inline void FirstPassSpan4Fixed(const T* src, T* dst, const float* tw) {
  static_assert(simd::kLanes<V> == 8 && kFusedFirstStage<K>);
  constexpr int64_t b = int64_t{1} << (K - 2), half = int64_t{1} << (K - 5), quarter = b / 4;
  // One instance per unit U when laid out in full, each called once (and so inlined, every address a constant).
  auto unit = [&]<int U>(std::integral_constant<int, U>, int64_t r0, int64_t g0) {  // g0 = rev(r0)
    VCx<V> lo[4], hi[4];
    [&]<int... J>(std::integer_sequence<int, J...>) {
      (FirstStepQuads<Inv, K, V>(src, r0 + J * quarter, lo[kRev4[J]], hi[kRev4[J]]), ...);
    }(std::make_integer_sequence<int, 4>());
    Span4PairQuads<Inv, V>(lo, dst, 4 * g0, tw);
    Span4PairQuads<Inv, V>(hi, dst, 4 * (g0 + b / 2), tw);
  };
  if constexpr (K <= kPairedUnrolledMax) {  // laid out in full
    [&]<int... U>(std::integer_sequence<int, U...>) {
      (unit(std::integral_constant<int, U>{}, 2 * U, ReverseConst(2 * U, K - 2)), ...);
    }(std::make_integer_sequence<int, static_cast<int>(half / 2)>());
  } else {  // a loop
    for (int64_t r0 = 0; r0 < half; r0 += 2) unit(std::integral_constant<int, 0>{}, r0, ReverseConst(r0, K - 2));
  }
}
#endif

// From this order on the span-4 stage has the operations of the 16-point first pass (FirstPass16), which leaves
// the unit multipliers out; below it those of the plain stage.
inline constexpr int kSixteenFrom = 13;

// The orders that run MediumFixed (up to kFixedPairedMax) or MediumFixedBlocked.
inline constexpr int kFixedMin = 7, kFixedPairedMax = 12, kFixedMax = 18;

// The orders whose stages of whole blocks load each point and twiddle once (StageBlocks' Hold): at l9, orders 8-11
// and the odd orders above (the even orders from 12 leave the loads to the compiler).
template <int K>
inline constexpr bool kHeldStageLoads = QUILLON_LEVEL >= QUILLON_L9 && K >= 8 && (K <= 11 || K % 2 != 0);

// The span-4 stage with held loads of order 12 at l9 (which does not run it with the first pass), kept out of line:
// that driver runs faster calling it than with it inlined.
template <bool Inv, int Rho, bool OutSplit, int Fmt, class V, class T>
[[gnu::noinline]] void StageSpan4PairCall(T* x, int64_t total, const float* tw, float h) {
  StageSpan4Pair<Inv, Rho, OutSplit, Fmt, V, true, true, false, true>(x, total, tw, h);
}

// Stage St of the fixed plan of order K over the first `total` points at x (the whole transform, or one block
// whose groups all lie inside it).
template <bool Inv, Copy C, int K, int St, int64_t Total, class V, class T>
[[gnu::always_inline]] inline void FixedStage(T* x, const float* tw) {
  constexpr FixedPlan<C, K> plan;
  constexpr int rho = plan.radix[St], fmt = simd::kLanes<V>;
  constexpr int64_t span = plan.Span(St);
  constexpr bool last = St == plan.count - 1;
  static_assert(fmt == 8 && Total >= 16 * rho && Total % (rho * span) == 0);
  if constexpr (span < fmt && kLevel >= kL9 && K == 12)
    StageSpan4PairCall<Inv, rho, !last, fmt, V>(x, Total, tw + plan.TableOffset(St), kRadixHalfSqrt2);
  else if constexpr (span < fmt)
    StageSpan4Pair<Inv, rho, !last, fmt, V, true, true, (K >= kSixteenFrom), (kLevel >= kL9 && K >= 8)>(
        x, Total, tw + plan.TableOffset(St), kRadixHalfSqrt2);
  else
    StageBlocks<Inv, rho, St != 0, !last, fmt, V, kHeldStageLoads<K>>(x, x, Total, span, tw + plan.TableOffset(St),
                                                                       kRadixHalfSqrt2);
}
// The last stage of the fixed plan of order K over all its points, from x into out (x itself or apart from it).
template <bool Inv, Copy C, int K, class V, class T>
[[gnu::always_inline]] inline void FixedLastStage(T* x, T* out, const float* tw) {
  constexpr FixedPlan<C, K> plan;
  constexpr int st = plan.count - 1;
  static_assert(simd::kLanes<V> == 8 && plan.Span(st) >= 8);
  StageBlocks<Inv, plan.radix[st], st != 0, false, 8, V, kHeldStageLoads<K>>(x, out, int64_t{1} << K, plan.Span(st),
                                                                              tw + plan.TableOffset(st), kRadixHalfSqrt2);
}
// Stages From + St of the fixed plan.
template <bool Inv, Copy C, int K, int64_t Total, class V, int From = 0, class T, int... St>
[[gnu::always_inline]] inline void FixedStages(T* x, const float* tw, std::integer_sequence<int, St...>) {
  (FixedStage<Inv, C, K, From + St, Total, V>(x, tw), ...);
}

// Points per block of the fixed-order drivers: above it, the stages up to the last one run block by block, each
// block carried through all of them before the next, so that a block and the tables of those stages stay in the
// first-level cache.
template <int K>
inline constexpr int64_t kFixedBlock = K == 12 ? 1024 : int64_t{1} << K;

// The whole transform of order K on 8-lane vectors: the first pass with the bit reversal, then the twiddled stages
// (the same operations as FirstPassFusedVec and Stages), with every span, count and table offset a constant. The
// first pass and the stages before the last run in mid (apart from src), the last stage from mid into dst, which is
// mid itself or apart from it (then it may be src: an in-place transform through mid without a copy).
template <bool Inv, Copy C, int K, class V, class T>
[[gnu::noinline, gnu::aligned(64)]] void MediumFixed(const T* src, T* mid, T* dst, const int32_t* idx,
                                                     const float* tw) {
  constexpr int count = FixedPlan<C, K>().count;
  constexpr int64_t total = int64_t{1} << K;
  constexpr int64_t block = kFixedBlock<K>;
#if QUILLON_LEVEL >= QUILLON_L9
  if constexpr (kFusedFirstStage<K>) {
    FirstPassSpan4Fixed<Inv, K, V>(src, mid, tw);
    if constexpr (total > block) {
      for (int64_t b = 0; b < total; b += block)
        FixedStages<Inv, C, K, block, V, 1>(mid + 2 * b, tw, std::make_integer_sequence<int, count - 2>());
    } else {
      FixedStages<Inv, C, K, total, V, 1>(mid, tw, std::make_integer_sequence<int, count - 2>());
    }
    FixedLastStage<Inv, C, K, V>(mid, dst, tw);
    return;
  }
#endif
  if constexpr (K <= kPairedUnrolledMax) FirstPassPairedFixed<Inv, K, V>(src, mid);
  else FirstPassPaired<Inv, V>(src, mid, K, idx);
  if constexpr (total > block) {
    for (int64_t b = 0; b < total; b += block)
      FixedStages<Inv, C, K, block, V>(mid + 2 * b, tw, std::make_integer_sequence<int, count - 1>());
  } else {
    FixedStages<Inv, C, K, total, V>(mid, tw, std::make_integer_sequence<int, count - 1>());
  }
  FixedLastStage<Inv, C, K, V>(mid, dst, tw);
}

// Points per block of the blocked stage schedule of MediumFixedBlocked: a block of the first size and the tables of
// its stages stay in the first-level cache, one of the second size in the second-level cache.
inline constexpr int64_t kStageBlock1 = 2048, kStageBlock2 = 32768;

// The first stage (from st) of the fixed plan that does not fit in blocks of `points` (the last stage never does).
template <Copy C, int K>
constexpr int FixedBlockEnd(int st, int64_t points) {
  constexpr FixedPlan<C, K> plan;
  while (st < plan.count - 1 && plan.Span(st) * plan.radix[st] <= points) ++st;
  return st;
}
template <bool Inv, Copy C, int K, int64_t Total, class V, int From, int To, class T>
[[gnu::always_inline]] inline void FixedRange(T* x, const float* tw) {
  if constexpr (To > From) FixedStages<Inv, C, K, Total, V, From>(x, tw, std::make_integer_sequence<int, To - From>());
}

// The transform of order K above 2048 points: the paired first pass of MediumFixed, then the twiddled stages with
// every span, count and table offset a constant; those whose groups fit in kStageBlock1 points run block by block,
// each block carried through all of them in the first-level cache, then those whose groups fit in kStageBlock2
// points likewise, and the rest (at least the last, interleaved out) over the whole array. The same operations on
// the same values as FirstPassFusedVec and Stages. mid and dst as for MediumFixed.
template <bool Inv, Copy C, int K, class V, class T>
[[gnu::noinline, gnu::aligned(64)]] void MediumFixedBlocked(const T* src, T* mid, T* dst, const int32_t* idx,
                                                            const float* tw) {
  constexpr FixedPlan<C, K> plan;
  constexpr int count = plan.count;
  constexpr int64_t total = int64_t{1} << K;
  constexpr int64_t block2 = total < kStageBlock2 ? total : kStageBlock2;
  constexpr int end1 = FixedBlockEnd<C, K>(0, kStageBlock1), end2 = FixedBlockEnd<C, K>(end1, block2);
  static_assert(total > kStageBlock1);
  FirstPassPaired<Inv, V>(src, mid, K, idx);
  for (int64_t b2 = 0; b2 < total; b2 += block2) {
    for (int64_t b1 = b2; b1 < b2 + block2; b1 += kStageBlock1)
      FixedRange<Inv, C, K, kStageBlock1, V, 0, end1>(mid + 2 * b1, tw);
    FixedRange<Inv, C, K, block2, V, end1, end2>(mid + 2 * b2, tw);
  }
  FixedRange<Inv, C, K, total, V, end2, count - 1>(mid, tw);
  FixedLastStage<Inv, C, K, V>(mid, dst, tw);
}

// The entry of the orders kFixedMin..kFixedMax for the level's copy (fft/f32/fft_medium_32f.cpp, a level source of its
// own so that its code does not change how the compiler builds the drivers and codelets of fft_32f.cpp).
// src is read by the first pass only; mid is dst, or a work area of 2^k points apart from src and dst (src may then
// be dst).
template <bool Inv>
void MediumFixedOrder(int k, const float* src, float* mid, float* dst, const int32_t* idx, const float* tw);

// 16-point transform of a[0..15] (natural order in and out) as two radix-4 steps.
template <bool Inv, class V>
inline void Dft16(VCx<V>* a) {
  VCx<V> y[4][4];
  for (int m2 = 0; m2 < 4; ++m2) {
    VCx<V> b[4] = {a[m2], a[4 + m2], a[8 + m2], a[12 + m2]};
    Dft4<Inv>(b);
    for (int p1 = 0; p1 < 4; ++p1) y[m2][p1] = b[p1];
  }
  for (int p1 = 0; p1 < 4; ++p1) {
    VCx<V> c[4];
    for (int m2 = 0; m2 < 4; ++m2) {
      const int e = m2 * p1;
      if (e == 0) {
        c[m2] = y[m2][p1];
      } else if (e == 4) {
        c[m2] = RotQ<Inv>(y[m2][p1]);
      } else {
        const std::array<float, 2> w = Tw64Full(4 * e);
        c[m2] = MulTw<Inv>(y[m2][p1], simd::Splat<V>(w[0]), simd::Splat<V>(w[1]));
      }
    }
    Dft4<Inv>(c);
    for (int p2 = 0; p2 < 4; ++p2) a[p1 + 4 * p2] = c[p2];
  }
}

inline void Transpose8(__m256* r) {
  __m256 t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
  }
  for (int h = 0; h < 2; ++h) {
    u[4 * h + 0] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0x44);
    u[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0xEE);
    u[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0x44);
    u[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0xEE);
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x20);
    r[4 + i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x31);
  }
}

// The first pass and the first twiddled stage (radix 4, span 4) in one: for eight consecutive s at once, the
// 16-point transform of the points s + m N/16 (m = 0..15) is the block of 16 points at 16 rev(s) (rev over
// k - 4 bits, read from the index table as idx[s] / 8), stored as two split blocks of eight.
template <bool Inv, class V, class T>
void FirstPass16(const T* src, T* dst, int k, const int32_t* idx) {
  static_assert(simd::kLanes<V> == 8);
  const int64_t stride = int64_t{1} << (k - 4);
  for (int64_t s0 = 0; s0 < stride; s0 += 8) {
    VCx<V> a[16];
    for (int m = 0; m < 16; ++m) a[m] = LoadCx<V>(src + 2 * (s0 + m * stride));
    Dft16<Inv>(a);
    __m256 rl[8], il[8], rh[8], ih[8];
    for (int p = 0; p < 8; ++p) {
      rl[p] = reinterpret_cast<__m256>(a[p].re);
      il[p] = reinterpret_cast<__m256>(a[p].im);
      rh[p] = reinterpret_cast<__m256>(a[8 + p].re);
      ih[p] = reinterpret_cast<__m256>(a[8 + p].im);
    }
    Transpose8(rl);
    Transpose8(il);
    Transpose8(rh);
    Transpose8(ih);
    for (int j = 0; j < 8; ++j) {
      T* d = dst + 4 * idx[s0 + j];  // 32 floats per block of 16 points: idx / 8 * 32
      _mm256_storeu_ps(d, rl[j]);
      _mm256_storeu_ps(d + 8, il[j]);
      _mm256_storeu_ps(d + 16, rh[j]);
      _mm256_storeu_ps(d + 24, ih[j]);
    }
  }
}
#endif

// In-place bit reversal by the index table.
template <class T>
void BitReverseIndexInPlace(T* x, int n, const int32_t* idx) {
  const int64_t b = int64_t{1} << (n - 2);
  Cx<T>* z = reinterpret_cast<Cx<T>*>(x);
  for (int64_t i = 0; i < b; ++i)
    for (int q = 0; q < 4; ++q) {
      const int64_t j = 4 * i + q, r = static_cast<int64_t>(kRev4[q]) * b + idx[i] / 2;
      if (j < r) {
        const Cx<T> t = z[j];
        z[j] = z[r];
        z[r] = t;
      }
    }
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::kernels
