// The double-precision FFT's large-order path: the pass sequences of the leaf kernels and the column passes of the
// split-format levels (m7, y8: pairs; e9, l9: fours), read alike by the table builders at Init and by the kernels.
#pragma once

#include <cstdint>

#include "fft/f64/fft_plan_64f.h"

namespace quillon::fft::f64 {

// Points held together in one split group at the level (two at m7 and y8, four at e9 and l9; 0 at mx and u8).
constexpr int SplitLanes(Copy c) { return c == kCopyE9 || c == kCopyL9 ? 4 : c == kCopyM7 || c == kCopyY8 ? 2 : 0; }

// Largest order a leaf kernel runs on directly; above it a row is a recursive step (mx 11: the inner blocked path).
constexpr int LeafLimit(Copy c) { return c == kCopyMX ? 10 : c == kCopyU8 ? 12 : kSplitLarge[c].lim; }

// One twiddled pass of a leaf kernel: radix, the transform length b it starts from, and whether it runs chunk by
// chunk (four-lane kernels: chunks of 1024 points, the table section re-read for every chunk).
struct LeafPass {
  int radix;
  int64_t b;
  bool chunk;
};

// The passes of the split-format leaf kernel of 2^k points at level c (m7: 16, 32 and 128 points up; y8: 16 points
// up; e9, l9: 2^11 to 2^18); *first receives the radix of the first pass (no twiddles). Returns the count of the
// twiddled passes (the last one is the last pass).
inline int LeafPlan(Copy c, int k, int* first, LeafPass* out) {
  const int64_t n = int64_t{1} << k;
  int count = 0;
  int64_t b;
  if (c == kCopyE9 || c == kCopyL9) {
    *first = 4;
    b = 4;
    for (int64_t g = 1024 / b; g >= 4; g = 1024 / b) {
      int r;
      if (k % 2 == 0) r = 4;
      else if (b == 4) r = 8;
      else if (n == 2048) r = 4;
      else if (g >= 8) r = 8;
      else if (n == 8192) break;
      else r = 4;
      out[count++] = {r, b, true};
      b *= r;
    }
    for (int64_t R = n / b; R != 4; R = n / b) {
      const int r = k % 2 == 0 || R == 16 ? 4 : 8;
      out[count++] = {r, b, false};
      b *= r;
    }
    out[count++] = {4, b, false};
    return count;
  }
  if (c == kCopyM7) *first = n >= 128 || n == 32 ? 8 : 4;
  else *first = n == 16 || n == 32 || n == 128 || n == 256 || n == 1024 ? 4 : 8;
  b = *first;
  for (int64_t R = n / b; R != 8 && R != 4; R = n / b) {
    const int r = c == kCopyM7 ? (R == 16 ? 4 : 8) : (R == 16 || R == 32 || R == 128 ? 4 : 8);
    out[count++] = {r, b, false};
    b *= r;
  }
  out[count++] = {static_cast<int>(n / b), b, false};
  return count;
}

// Radix of the next column pass with u row bits still to do (the last pass is always radix 4).
constexpr int ColumnRadix(int u) { return u == 2 || u == 4 || u == 6 ? 4 : 8; }

// Columns per gathered batch of complex order n (split levels and u8).
inline int64_t BatchColumns(Copy c, int n) { return int64_t{1} << (kLevels[c].Q[n] - kLevels[c].P[n]); }

// Builds every table of the large path of complex order n from dst (the first byte after the header): the
// bit-reversal table, the leaf radix table (or the blocked pair), and the column tables of each recursion depth,
// deepest first. Sets the header's table pointers; returns the next free 64-byte boundary.
uint8_t* BuildLargeTables(Copy c, SpecHeader* spec, int n, const double* S, int b, uint8_t* dst);

// The leaf radix table of the split-format kernels of 2^k points; returns the 64-byte boundary after 16 * 2^k
// bytes (nothing written below 16 points).
uint8_t* BuildLeafTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst);

}  // namespace quillon::fft::f64
