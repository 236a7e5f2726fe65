// Tables of the double-precision FFT's large-order path, built once at Init: the bit-reversal table of the full
// order, the leaf radix table, the blocked pair (mx 11 and the rows of mx 20, u8 13) and per recursion depth the
// column tables. Every value is read from the quarter-wave table S of base order b by quadrant.
#include "fft/f64/fft_large_plan_64f.h"
#include "fft/common/fft_plan.h"

namespace quillon::fft::f64 {
namespace {

int Log2(int64_t v) {
  int l = 0;
  while ((int64_t{1} << l) < v) ++l;
  return l;
}

// N/4 twiddles w_N^j, j < N/4 (N = 2^n), interleaved; returns the next 64-byte boundary.
uint8_t* BlockTwiddles(int n, const double* S, int b, double* dst) {
  const int64_t q = (int64_t{1} << n) / 4;
  for (int64_t j = 0; j < q; ++j) Twiddle(S, b, n, j, dst + 2 * j, dst + 2 * j + 1);
  return fft::Align64(reinterpret_cast<uint8_t*>(dst + 2 * q));
}

// The blocked pair of order n: the leaf radix table of order L, then the block twiddles.
uint8_t* BlockedPair(Copy c, SpecHeader* spec, int n, int L, const double* S, int b, uint8_t* x) {
  spec->radixTwiddles = reinterpret_cast<double*>(x);
  double* tw = reinterpret_cast<double*>(BuildRadixTwiddles(c, L, S, b, x));
  spec->blockTwiddles = tw;
  return BlockTwiddles(n, S, b, tw);
}

// mx, depth d, block order n (rows R = 2^r, row length M = 2^i): inner tables, the R-point radix table of the
// column transforms, then per group of four columns and row k the four values w_N^((4g + q) rev_r(k)).
uint8_t* StepMX(SpecHeader* spec, int n, const double* S, int b, int depth, uint8_t* x) {
  const LevelConst& L = kLevels[kCopyMX];
  const int r = L.P[n], i = n - r;
  const int64_t N = int64_t{1} << n, M = int64_t{1} << i, R = int64_t{1} << r;
  uint8_t* y;
  if (i <= 10) {
    spec->radixTwiddles = reinterpret_cast<double*>(x);
    y = BuildRadixTwiddles(kCopyMX, i, S, b, x);
  } else if (L.P[i] != 0) {
    y = StepMX(spec, i, S, b, depth + 1, x);
  } else {
    y = BlockedPair(kCopyMX, spec, i, 10, S, b, x);
  }
  spec->columnRadixTwiddles[depth] = reinterpret_cast<double*>(y);
  uint8_t* z = BuildRadixTwiddles(kCopyMX, r, S, b, y);
  double* t = reinterpret_cast<double*>(z);
  spec->columnTwiddles[depth] = t;
  for (int64_t g = 0; g < M / 4; ++g)
    for (int64_t k = 0; k < R; ++k) {
      const int64_t rk = fft::ReverseBits(static_cast<uint32_t>(k), r);
      for (int64_t q = 0; q < 4; ++q, t += 2) Twiddle(S, b, n, (4 * g + q) * rk, t, t + 1);
    }
  return z + 16 * N;
}

// u8: per batch of C columns, per radix-4 pass p (positions q = k C + l, k < 4^(p-1)), the three values
// w_L^g, w_L^2g, w_L^3g with L = 4^p M and g = k M + c0 + l.
uint8_t* StepU8(SpecHeader* spec, int n, const double* S, int b, int depth, uint8_t* x) {
  const LevelConst& L = kLevels[kCopyU8];
  const int r = L.P[n], i = n - r;
  const int64_t N = int64_t{1} << n, M = int64_t{1} << i, C = BatchColumns(kCopyU8, n);
  uint8_t* y;
  if (i <= 12) {
    spec->radixTwiddles = reinterpret_cast<double*>(x);
    y = BuildRadixTwiddles(kCopyU8, i, S, b, x);
  } else {
    y = StepU8(spec, i, S, b, depth + 1, x);
  }
  double* t = reinterpret_cast<double*>(y);
  spec->columnTwiddles[depth] = t;
  for (int64_t c0 = 0; c0 < M; c0 += C)
    for (int p = 1; 2 * p <= r; ++p) {
      const int64_t runs = int64_t{1} << (2 * p - 2);
      for (int64_t k = 0; k < runs; ++k)
        for (int64_t l = 0; l < C; ++l) {
          const int64_t g = k * M + c0 + l;
          for (int m = 1; m <= 3; ++m, t += 2) Twiddle(S, b, 2 * p + i, m * g, t, t + 1);
        }
    }
  return y + 16 * N;
}

// m7, y8, e9, l9: per batch of C columns, per column pass (rows done b_r, radix R), per position group of W
// (position j: row j / C of the run, column c0 + j % C, global position p = row M + column), per multiplier, W
// real parts then W imaginary parts of w_(R b_r M)^(m p); the last pass only for the first half of its positions
// and the multipliers 1 and 2.
uint8_t* StepSplit(Copy c, SpecHeader* spec, int n, const double* S, int b, int depth, uint8_t* x) {
  const LevelConst& L = kLevels[c];
  const int W = SplitLanes(c);
  const int r = L.P[n], i = n - r;
  const int64_t N = int64_t{1} << n, M = int64_t{1} << i, C = BatchColumns(c, n);
  uint8_t* y;
  if (i <= LeafLimit(c)) {
    spec->radixTwiddles = reinterpret_cast<double*>(x);
    y = BuildLeafTwiddles(c, i, S, b, x);
  } else {
    y = StepSplit(c, spec, i, S, b, depth + 1, x);
  }
  double* t = reinterpret_cast<double*>(y);
  spec->columnTwiddles[depth] = t;
  for (int64_t c0 = 0; c0 < M; c0 += C) {
    int64_t done = 1;
    for (int d = 0; d < r;) {
      const int R = ColumnRadix(r - d), lr = R == 8 ? 3 : 2;
      const bool last = d + lr == r;
      const int64_t stride = done * C, upto = last ? stride / 2 : stride;
      const int logC = d + lr + i;
      for (int64_t j = 0; j < upto; j += W)
        for (int m = 1; m <= (last ? 2 : R - 1); ++m, t += 2 * W)
          for (int l = 0; l < W; ++l) {
            const int64_t pos = j + l, p = (pos / C) * M + c0 + pos % C;
            Twiddle(S, b, logC, m * p, t + l, t + W + l);
          }
      done *= R;
      d += lr;
    }
  }
  return y + 8 * N;
}

}  // namespace

uint8_t* BuildLeafTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst) {
  if (k < 4) return dst;
  const int W = SplitLanes(c);
  LeafPass pass[24];
  int first;
  const int count = LeafPlan(c, k, &first, pass);
  double* t = reinterpret_cast<double*>(dst);
  for (int s = 0; s < count; ++s) {
    const int R = pass[s].radix;
    const int64_t bb = pass[s].b;
    const int logC = Log2(R * bb);
    for (int64_t j = 0; j < bb; j += W)
      for (int m = 1; m < R; ++m, t += 2 * W)
        for (int l = 0; l < W; ++l) Twiddle(S, b, logC, m * (j + l), t + l, t + W + l);
  }
  return fft::Align64(dst + (int64_t{16} << k));
}

uint8_t* BuildLargeTables(Copy c, SpecHeader* spec, int n, const double* S, int b, uint8_t* dst) {
  const int kind = BitRevKind(c, n);
  int32_t* br = reinterpret_cast<int32_t*>(dst);
  spec->bitRevTable = br;
  uint8_t* x = reinterpret_cast<uint8_t*>(kind == 0   ? fft::BuildBitRevSwapList(n, br)
                                          : kind == 1 ? fft::BuildBitRevIndexTable(n, br)
                                                      : fft::BuildBitRevTwoLevel(n, kind, br));
  if (kLevels[c].P[n] == 0) return BlockedPair(c, spec, n, LeafLimit(c), S, b, x);
  if (c == kCopyMX) return StepMX(spec, n, S, b, 0, x);
  if (c == kCopyU8) return StepU8(spec, n, S, b, 0, x);
  return StepSplit(c, spec, n, S, b, 0, x);
}

}  // namespace quillon::fft::f64
