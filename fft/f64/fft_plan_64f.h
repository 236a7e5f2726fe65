// The double-precision FFT engine: level constants, large-order plans, spec record, sizes and spec construction.
//
// The constants below are read by the sizes, by spec construction and by the transform drivers alike. Levels are
// indexed by the engine copy of fft/common/fft_plan.h (LevelCopy): MX, M7, U8 (serving n8 too), Y8, E9, L9; the
// double engine has no second slot-2 copy.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "fft/common/fft_plan.h"

namespace quillon::fft::f64 {

constexpr int32_t kSpecIdComplex = 7;
constexpr int32_t kSpecIdReal = 9;
constexpr int kHeaderBytes = 144;

struct LevelConst {
  int maxComplex;      // largest complex order
  int maxReal;         // largest real order
  int codeletMax;      // complex orders 0..codeletMax run a codelet
  int realBareMax;     // real orders 0..realBareMax need no tables
  int mediumMax;       // complex orders codeletMax+1..mediumMax run one medium kernel; above: the large path
  bool mediumWork;     // the medium kernel needs 16 N bytes of work
  int realTwoLevel;    // real order from which the real split tables take the two-level form
  int8_t P[31];        // outer (column) order of the large path by complex order; 0: blocked path
  int8_t Q[31];        // log2 of the work block in complex values (not MX)
};

constexpr LevelConst MakeLevel(LevelConst c, std::initializer_list<PlanRow> p, std::initializer_list<PlanRow> q) {
  FillColumn(c.P, p);
  FillColumn(c.Q, q);
  return c;
}

constexpr LevelConst kLevels[kLevelCopyCount] = {
    MakeLevel({26, 27, 5, 5, 10, false, 18, {}, {}},
              {{12, 12, 4}, {13, 13, 5}, {14, 14, 6}, {15, 16, 7}, {17, 17, 8}, {18, 20, 9}, {21, 22, 8},
                  {23, 30, 9}},
              {}),
    MakeLevel({27, 28, 5, 5, 14, true, 18, {}, {}}, {{15, 18, 4}, {19, 20, 6}, {21, 30, 8}},
              {{15, 15, 8}, {16, 18, 10}, {19, 20, 13}, {21, 30, 14}}),
    MakeLevel({26, 27, 5, 5, 12, false, 18, {}, {}}, {{14, 14, 4}, {15, 18, 6}, {19, 19, 4}, {20, 30, 6}},
              {{14, 21, 10}, {22, 30, 12}}),
    MakeLevel({27, 28, 5, 5, 16, true, 19, {}, {}}, {{17, 18, 6}, {19, 30, 8}}, {{17, 18, 10}, {19, 30, 13}}),
    MakeLevel({27, 28, 6, 4, 17, true, 17, {}, {}}, {{18, 21, 4}, {22, 30, 8}}, {{18, 21, 9}, {22, 30, 13}}),
    MakeLevel({27, 28, 6, 4, 17, true, 17, {}, {}}, {{18, 21, 4}, {22, 30, 8}}, {{18, 21, 9}, {22, 30, 13}}),
};

// Large-path constants of the levels with pair- or quad-split column records (M7, Y8, E9, L9).
struct SplitLarge {
  int lim;     // largest leaf order
  int blk;     // work bytes of the blocked path
  int two;     // complex order from which the bit reversal takes the two-level table
  int sh;      // the two-level table holds 2^(n - sh) entries
  int fine;    // bytes of its fine part
  int brWork;  // work bytes of the two-level bit reversal
};
constexpr SplitLarge kSplitLarge[kLevelCopyCount] = {
    {},
    {14, 262144, 19, 12, 4096, 131072},
    {},
    {16, 1048576, 18, 10, 1024, 32768},
    {17, 2097152, 18, 10, 1024, 32768},
    {17, 2097152, 18, 10, 1024, 32768},
};

// The record header; the tables follow it inside the setup record block.
struct SpecHeader {
  int32_t id;
  int32_t order;
  int32_t fwdScaled;
  int32_t invScaled;
  double normFactor;
  int32_t hint;
  int32_t workBytes;
  int32_t allocated;
  int32_t reserved;
  uint8_t* rawBlock;
  int32_t* bitRevTable;
  double* radixTwiddles;
  double* blockTwiddles;
  double* crossBlockTwiddles;
  double* realTwiddlesFwd;
  double* realTwiddlesInv;
  double* columnRadixTwiddles[3];
  double* columnTwiddles[3];
};
static_assert(sizeof(SpecHeader) == kHeaderBytes);

// sin(2 pi k / 1024), k = 0..256.
extern const double kSinTable1024[257];

// w_C^e (forward sign) for C = 2^logC <= 2^b, read by quadrant from the quarter-wave table S of base order b
// (S[j] = sin(2 pi j / 2^b), j = 0..2^b/4): out = (cos, -sin); a negative is formed as 0 - v, so zeros are +0.
inline void Twiddle(const double* S, int b, int logC, int64_t e, double* re, double* im) {
  const int64_t C = int64_t{1} << logC, q = C >> 2;
  e &= C - 1;
  if (logC < 2) {  // C = 1 or 2: the values 1 and -1
    *re = e == 0 ? 1.0 : -1.0;
    *im = 0.0;
    return;
  }
  const int shift = b - logC;
  if (e <= q) {
    *re = S[(q - e) << shift];
    *im = 0.0 - S[e << shift];
  } else if (e <= 2 * q) {
    *re = 0.0 - S[(e - q) << shift];
    *im = 0.0 - S[(2 * q - e) << shift];
  } else if (e <= 3 * q) {
    *re = 0.0 - S[(3 * q - e) << shift];
    *im = S[(e - 2 * q) << shift];
  } else {
    *re = S[(e - 3 * q) << shift];
    *im = S[(C - e) << shift];
  }
}

// The order of the leaf transforms of the large path of complex order n (the innermost inner order of the plan,
// or the fixed leaf order of the blocked path).
inline int LeafOrder(Copy c, int n) {
  const LevelConst& L = kLevels[c];
  const int leafMax = c == kCopyMX ? 10 : c == kCopyU8 ? 12 : kSplitLarge[c].lim;
  while (n > leafMax) {
    if (L.P[n] == 0) return leafMax;
    n -= L.P[n];
  }
  return n;
}

// Kind of the bit-reversal table of complex order n: 0 swap list, 1 index table, else the two-level table of that
// tile order.
inline int BitRevKind(Copy c, int n) {
  if (c == kCopyMX) return 0;
  if (c == kCopyU8) return n >= 14 ? 5 : 0;
  if (c == kCopyM7) return n >= 19 ? 6 : 1;
  return n >= 18 ? 5 : 1;
}

// Out of place at and above this complex order the tiled bit reversal first copies src to dst in chunks of
// CopyFirstChunk bytes through the level's byte copy, then permutes in place (m7: every tiled order).
constexpr int CopyFirstOrder(Copy c) { return c == kCopyM7 ? 19 : c == kCopyU8 ? 21 : c == kCopyMX ? 64 : 23; }
constexpr int64_t CopyFirstChunk(Copy c) { return int64_t{1} << (c == kCopyM7 ? 23 : c == kCopyU8 ? 25 : 27); }

// Radices of the quad-split kernels (m7, y8, e9, l9) for 2^k points, 4 <= k <= 17: the first stage, then every pass, the
// last being the final pass. Returns the number of stages.
inline int QuadPlan(int k, int* radix) {
  int count = 0, u = k == 4 || k >= 11 ? 2 : 3;
  radix[count++] = 1 << u;
  while (k - u > 0) {
    const int b = k - u;
    int r;
    if (b == 2 || b == 4) r = 2;
    else if (k <= 10) r = 3;
    else if (k % 2 == 0) r = 2;
    else if (k == 11) r = u < 5 ? 3 : 2;
    else if (k == 13) r = 3;
    else r = u == 8 ? 2 : 3;
    radix[count++] = 1 << r;
    u += r;
  }
  return count;
}

// Radices of the pair-split medium kernels of m7 and y8 for 2^k points, k >= 4: the first stage, then every twiddled
// pass, the last being the final pass. Returns the number of stages. m7 opens with radix 4 for k = 4 and 6, y8 for
// k = 4, 5, 7, 8 and 10; with b bits left a pass is radix 4 for b = 2 or 4 (y8 also 5 and 7), else radix 8.
constexpr int PairPlan(Copy c, int k, int* radix) {
  const bool y8 = c == kCopyY8;
  const bool open4 = y8 ? k == 4 || k == 5 || k == 7 || k == 8 || k == 10 : k == 4 || k == 6;
  int count = 0;
  radix[count++] = open4 ? 4 : 8;
  for (int b = k - (open4 ? 2 : 3); b > 0;) {
    const bool four = b == 2 || b == 4 || (y8 && (b == 5 || b == 7));
    radix[count++] = four ? 4 : 8;
    b -= four ? 2 : 3;
  }
  return count;
}

// Table builders; each returns the first 64-byte boundary after what it wrote.
// The computed quarter-wave table of order n > 10.
double* BuildBaseTwiddles(int n, double* dst);
// Radix twiddle table of order k in the layout of the copy's medium kernel. In-order kernel (mx, u8): entries
// j = 0..2^k/4 of (W^j, W^2j, W^3j), W = exp(-2 pi i / 2^k), 48 bytes each. Quad-split kernel (e9, l9, and the
// large-path leaves of m7 and y8): one segment per twiddled pass, per four butterflies and power s the four cosines,
// then the four negated sines.
uint8_t* BuildRadixTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst);
// Radix twiddle table of order k for the pair-split medium kernels of m7 and y8 (c kCopyM7 or kCopyY8), following the
// level's plan: per pass after the first (radix R over incoming length a) one record per pair of positions
// j, j + 1, each record R - 1 blocks s = 1..R-1 of cos(s j), cos(s (j+1)), -sin(s j), -sin(s (j+1)) of the angle
// 2 pi / (R a). Writes 16 (N - R1) bytes, reserves 16 N; nothing for N <= 8.
uint8_t* BuildPairTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst);
// Split twiddles of the real passes of a real setup of `order` samples in the layout of the copy.
double* BuildRealTwiddles(Copy c, bool fwd, int order, const double* S, int b, double* dst);

constexpr int64_t A64(int64_t x) { return (x + 63) & ~int64_t{63}; }

// Sizes (status 0, -8, -15 or -16; nothing written on failure).
int GetSizeComplex(Copy c, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes);
int GetSizeReal(Copy c, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes);
// Builds a spec at the first 64-byte boundary of specBlock; the identification word is written last.
int InitSpec(Copy c, bool real, void** ppSpec, int order, int flag, int hint, uint8_t* specBlock,
             uint8_t* initBuffer);
int InitAllocSpec(Copy c, bool real, void** ppSpec, int order, int flag, int hint);
int FreeSpec(void* spec, int32_t id);

}  // namespace quillon::fft::f64
