// The double-precision FFT of one level, first part: which engine copy and constants the level uses, scaling,
// bit reversal (swap list, index table, two-level table) and the in-order radix kernel of the medium orders.
//
// Private to the level source fft/f64/fft_64f.cpp and the large path it includes (fft/f64/fft_large_64f.h): the
// definitions stay in an unnamed namespace, as internal to that one translation unit as when they were written
// there.
#pragma once

#include "frame/level.h"
#include "frame/simd.h"

#include <cstdint>
#include <cstring>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_kernels.h"
#include "fft/f64/fft_plan_64f.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using fft::f64::SpecHeader;
using fft::kernels::Cx;

constexpr fft::Copy kCopy = fft::LevelCopy(kLevel);
constexpr const fft::f64::LevelConst& kConst = fft::f64::kLevels[kCopy];
constexpr bool kSwapList = kCopy == fft::kCopyMX || kCopy == fft::kCopyU8;
// The levels whose medium kernel keeps its points in quad-split blocks (all but the swap-list levels).
constexpr bool kQuadSplit = !kSwapList;
// The levels whose real passes read the pair-grouped real twiddle tables.
constexpr bool kGroupedReal = !kSwapList;

using C64 = Cx<double>;

// ---- Scaling ----

// x[i] *= factor for len doubles; factor 1 leaves the data (and its bits) alone, factor 0 (or -0) stores +0.
void MulC(double factor, double* x, int64_t len) {
  if (factor == 1.0) return;
  if (factor == 0.0) {
    std::memset(static_cast<void*>(x), 0, sizeof(double) * static_cast<size_t>(len));
    return;
  }
  for (int64_t i = 0; i < len; ++i) x[i] *= factor;
}

// ---- Swap-list bit reversal (copy form; the in-place form is the shared fft::kernels::BitReverseSwapList) ----

void BitRevSwapCopy(const double* src, double* dst, int n, const int32_t* list) {
  const int64_t N = int64_t{1} << n, h = N / 2;
  const C64* s = reinterpret_cast<const C64*>(src);
  C64* d = reinterpret_cast<C64*>(dst);
  if (N < 8) {
    d[0] = s[0];
    d[N - 1] = s[N - 1];
    if (N > 2) d[2] = s[1], d[1] = s[2];
    return;
  }
  int w = 0;
  for (; list[w] != 0; w += 2) {
    const int64_t i = list[w] / 2, j = list[w + 1] / 2;
    d[j] = s[i], d[j + 1] = s[h + i], d[i] = s[j], d[i + 1] = s[h + j];
    d[h + j] = s[i + 1], d[h + j + 1] = s[h + i + 1], d[h + i] = s[j + 1], d[h + i + 1] = s[h + j + 1];
  }
  for (int64_t i = 0;;) {
    d[i] = s[i], d[i + 1] = s[h + i], d[h + i] = s[i + 1], d[h + i + 1] = s[h + i + 1];
    i = list[++w] / 2;
    if (i <= 0) break;
  }
}

// In-block form over one block of m points (the tiles of the large path) with the block's swap list (the same
// layout, read the same way): nothing below 4 points.
inline void BitRevBlock(double* data, int64_t m, const int32_t* list) {
  if (m < 4) return;
  fft::kernels::BitReverseSwapList(data, 63 - __builtin_clzll(static_cast<unsigned long long>(m)), list);
}

// ---- Index-table bit reversal in 4 x 4 blocks ----
//
// With n = q (N/4) + 4 m + e (q, e the top and bottom two bits), rev(n) = r2(e) (N/4) + 4 rev(m) + r2(q): block m
// (rows q of four consecutive values, N/4 apart) goes to block rev(m) transposed, the value at (q, e) to
// (r2(e), r2(q)). Table entry m (m < N/16) is 8 rev(m), so entry / 2 is the first index of the partner block.

constexpr int kRev2[4] = {0, 2, 1, 3};
constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

template <class E>
inline void LoadBlock(const E* x, int64_t first, int64_t quarter, E* b) {
  for (int q = 0; q < 4; ++q)
    for (int e = 0; e < 4; ++e) b[4 * q + e] = x[first + q * quarter + e];
}
template <class E>
inline void StoreTransposed(E* x, int64_t first, int64_t quarter, const E* b) {
  for (int q = 0; q < 4; ++q)
    for (int e = 0; e < 4; ++e) x[first + kRev2[e] * quarter + kRev2[q]] = b[4 * q + e];
}

// N = 8 or N >= 16 values, in place.
void BitRevIndexInPlace(double* data, int64_t N, const int32_t* table) {
  C64* x = reinterpret_cast<C64*>(data);
  if (N == 8) {
    std::swap(x[1], x[4]);
    std::swap(x[3], x[6]);
    return;
  }
  const int64_t quarter = N / 4;
  for (int64_t m = N / 16 - 1; m >= 0; --m) {
    const int64_t p = table[m] / 2, c = 4 * m;
    if (p < c) continue;
    C64 a[16], b[16];
    LoadBlock(x, c, quarter, a);
    if (p == c) {
      StoreTransposed(x, c, quarter, a);
    } else {
      LoadBlock(x, p, quarter, b);
      StoreTransposed(x, p, quarter, a);
      StoreTransposed(x, c, quarter, b);
    }
  }
}

// Copy form (src and dst disjoint) of N values of E (a complex double, or one double: the same table, entry / 2
// still the value's index): above 65536 values destination blocks in order, gathering from the source; else source
// blocks in order, scattering into the destination.
template <class E>
void BitRevIndexCopy(const double* src, double* dst, int64_t N, const int32_t* table) {
  const E* s = reinterpret_cast<const E*>(src);
  E* d = reinterpret_cast<E*>(dst);
  if (N == 8) {
    for (int i = 0; i < 8; ++i) d[i] = s[kRev3[i]];
    return;
  }
  const int64_t quarter = N / 4;
  E b[16];
  for (int64_t m = N / 16 - 1; m >= 0; --m) {
    if (N > 65536) {
      LoadBlock(s, table[m] / 2, quarter, b);
      StoreTransposed(d, 4 * m, quarter, b);
    } else {
      LoadBlock(s, 4 * m, quarter, b);
      StoreTransposed(d, table[m] / 2, quarter, b);
    }
  }
}

// Bit reversal of 2^n complex values by the setup's table of that order (src may equal dst).
void BitReverse(const double* src, double* dst, int n, const int32_t* table, double* work) {
  const int kind = fft::f64::BitRevKind(kCopy, n);
  if (kind == 0) {
    if (src == dst) fft::kernels::BitReverseSwapList(dst, n, table);
    else BitRevSwapCopy(src, dst, n, table);
  } else if (kind == 1) {
    const int64_t N = int64_t{1} << n;
    if (src != dst && kCopy == fft::kCopyM7 && n >= 17) {  // large m7 orders: a plain copy, then in place
      std::memcpy(dst, src, static_cast<size_t>(N) * sizeof(C64));
      src = dst;
    }
    if (src == dst) BitRevIndexInPlace(dst, N, table);
    else BitRevIndexCopy<C64>(src, dst, N, table);
  } else {
    fft::kernels::BitReverseTwoLevel(src, dst, n, kind, table, work);
  }
}

// ---- In-order radix kernel: bit-reversed data in, natural order out, in place ----

// Products with the eighth roots: c = cos(pi/4) and s = -cos(pi/4) as stored in the table.
template <bool Inv>
inline C64 ByC(C64 z, double c) {
  if constexpr (Inv) return {c * (z.re - z.im), c * (z.im + z.re)};
  else return {c * (z.re + z.im), c * (z.im - z.re)};
}
template <bool Inv>
inline C64 ByS(C64 z, double s) {
  if constexpr (Inv) return {s * (z.re + z.im), s * (z.im - z.re)};
  else return {s * (z.re - z.im), s * (z.im + z.re)};
}

template <bool Inv>
inline void Store4(C64* x, int64_t q, C64 a, C64 b, C64 c, C64 d) {
  fft::kernels::Butterfly4<Inv>(a, c, b, d);  // (A, C, B, D) in its argument order; outputs land in a, c, b, d
  x[0] = a, x[q] = c, x[2 * q] = b, x[3 * q] = d;
}

// data: N = 2^k points (2 <= k), tw: the radix twiddle table of order k.
template <bool Inv>
void RadixKernel(double* data, int k, const double* tw) {
  const int64_t N = int64_t{1} << k;
  C64* x = reinterpret_cast<C64*>(data);
  if (k < 2) {  // codelet orders only reach this from the large path, which never passes k < 2
    if (k == 1) {
      const C64 a = x[0], b = x[1];
      x[0] = fft::kernels::Add(a, b), x[1] = fft::kernels::Sub(a, b);
    }
    return;
  }
  for (int64_t p = 0; p < N; p += 4) Store4<Inv>(x + p, 1, x[p], x[p + 1], x[p + 2], x[p + 3]);
  int64_t span;
  if (k & 1) {
    if (N < 8) return;
    const double* e = tw + 6 * (N / 8);
    const double c = e[0], s = e[1];
    for (int64_t p = 0; p < N; p += 8) {
      C64* b = x + p;
      const C64 t[4] = {b[4], ByC<Inv>(b[5], c), fft::kernels::RotQ<Inv>(b[6]), ByS<Inv>(b[7], s)};
      for (int m = 0; m < 4; ++m) {
        const C64 a = b[m];
        b[m] = fft::kernels::Add(a, t[m]);
        b[m + 4] = fft::kernels::Sub(a, t[m]);
      }
    }
    span = 32;
  } else {
    if (N < 16) return;
    const double* e = tw + 6 * (N / 16);
    const double w1r = e[0], w1i = e[1], c = e[2], s = e[3], w3r = e[4], w3i = e[5];
    using fft::kernels::MulTw;
    for (int64_t p = 0; p < N; p += 16) {
      C64* b = x + p;
      Store4<Inv>(b, 4, b[0], b[4], b[8], b[12]);
      Store4<Inv>(b + 1, 4, b[1], ByC<Inv>(b[5], c), MulTw<Inv>(b[9], w1r, w1i), MulTw<Inv>(b[13], w3r, w3i));
      Store4<Inv>(b + 2, 4, b[2], fft::kernels::RotQ<Inv>(b[6]), ByC<Inv>(b[10], c), ByS<Inv>(b[14], s));
      Store4<Inv>(b + 3, 4, b[3], ByS<Inv>(b[7], s), MulTw<Inv>(b[11], w3r, w3i), MulTw<Inv>(b[15], w3i, w3r));
    }
    span = 64;
  }
  for (; span <= N; span *= 4) {
    const int64_t Q = span / 4, step = 6 * (N / span);
    for (int64_t p = 0; p < N; p += span) {
      C64* b = x + p;
      Store4<Inv>(b, Q, b[0], b[Q], b[2 * Q], b[3 * Q]);
      const double* w = tw;
      for (int64_t m = 1; m < Q; ++m) {
        w += step;
        using fft::kernels::MulTw;
        Store4<Inv>(b + m, Q, b[m], MulTw<Inv>(b[m + Q], w[2], w[3]), MulTw<Inv>(b[m + 2 * Q], w[0], w[1]),
                    MulTw<Inv>(b[m + 3 * Q], w[4], w[5]));
      }
    }
  }
}

}  // namespace
}  // namespace quillon::QUILLON_LEVEL_NS
