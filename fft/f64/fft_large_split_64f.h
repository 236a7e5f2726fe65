// The large path's leaf kernels, column gather and column scatter on split data: complex points held as two arrays
// of doubles, the real parts in one and the imaginary parts in the other (m7, y8: leaf kernels, gather and
// scatter; e9, l9: leaf kernels). Nothing in the library calls them; they complete a large path on split data.
//
// A split leaf kernel runs the passes of the level's leaf kernel (fft/f64/fft_large_64f.h) unchanged and with the same
// twiddle table, always in the work area: the first pass reads the two arrays and writes split groups to the work
// area, the middle passes (and, at e9 and l9, the chunk passes) run there, and the last pass writes the two arrays
// in natural order. The results equal, bit for bit, those of the level's leaf kernel on the interleaved form of
// the same points. At m7 a last radix-8 pass runs in place in the work area and the area is then copied to the
// arrays; every other last pass writes the arrays directly.
//
// Private to the level source fft/f64/fft_64f.cpp, like the large path it extends (unnamed namespace).
#pragma once

#include "frame/level.h"
#include "frame/simd.h"

#include <cassert>
#include <cstdint>

#include "fft/f64/fft_large_64f.h"
#include "fft/f64/fft_plan_64f.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {
namespace large {

// The two arrays of a split source or destination; a split group of kW points is one vector of each.
struct SplitIn {
  const double* re;
  const double* im;
};
struct SplitOut {
  double* re;
  double* im;
};
inline C64 PointAt(SplitIn s, int64_t i) { return {s.re[i], s.im[i]}; }
inline void St(SplitOut o, int64_t e, Z z) {
  simd::StoreV(o.re + e, z.re);
  simd::StoreV(o.im + e, z.im);
}

// ---- Gather and scatter of a rectangle of split rows (m7, y8) ----
//
// Row r of the rectangle is cols consecutive doubles of each array from r stride on; the block holds the rows one
// after the other as split groups. Only whole runs of four columns are copied; no rows or no columns copy nothing.

inline void GatherSplit(const double* srcRe, const double* srcIm, double* block, int64_t stride, int rows, int cols) {
  assert(rows <= 0 || cols <= 0 || cols % 4 == 0);
  for (int r = 0; r < rows; ++r, srcRe += stride, srcIm += stride, block += 2 * int64_t{cols})
    for (int c = 0; c + 4 <= cols; c += 4)
      for (int h = c; h < c + 4; h += kW) St(block, h, Z{simd::LoadV<V>(srcRe + h), simd::LoadV<V>(srcIm + h)});
}

inline void ScatterSplit(double* dstRe, double* dstIm, const double* block, int64_t stride, int rows, int cols) {
  assert(rows <= 0 || cols <= 0 || cols % 4 == 0);
  for (int r = 0; r < rows; ++r, dstRe += stride, dstIm += stride, block += 2 * int64_t{cols})
    for (int c = 0; c + 4 <= cols; c += 4)
      for (int h = c; h < c + 4; h += kW) St(SplitOut{dstRe, dstIm}, h, Ld(block, h));
}

// ---- Leaf kernels ----

// The transform of 2^k points held in re and im (bit-reversed order in, natural order out, in place), with the
// level's leaf table for 2^k points; work (2^k points) is always the working area.
template <bool Inv>
void SplitLeaf(double* re, double* im, int k, const double* tw, double* work) {
  constexpr Eighth E = kW == 4 ? Eighth::kProductLeaf : Eighth::kSumLeaf;
  const int64_t n = int64_t{1} << k;
  auto first = [&](int64_t c0, int64_t count, int radix) {
    // below e9 in runs of 32 points; y8 reads the arrays 256 bytes ahead
    const int64_t run = kW == 4 || count < 32 ? count : 32;
    for (int64_t p = c0; p < c0 + count; p += run) {
      if constexpr (kCopy == fft::kCopyY8) {
        __builtin_prefetch(re + p + 32);
        __builtin_prefetch(im + p + 32);
      }
      LeafFirstR<Inv>(radix, SplitIn{re + p, im + p}, work + 2 * p, run);
    }
  };
  LeafPasses<Inv>(work, k, tw, first, [&](int radix, int64_t b, const double* t) {
    if (kCopy == fft::kCopyM7 && radix == 8) {  // in place, then the whole area out to the arrays
      Pass<Inv, 8, E>(work, work, n, b, t);
      ScatterSplit(re, im, work, n, 1, static_cast<int>(n));
    } else {
      PassR<Inv, E>(radix, work, SplitOut{re, im}, n, b, t);
    }
  });
}

}  // namespace large
}  // namespace
}  // namespace quillon::QUILLON_LEVEL_NS
