// Level-independent FFT tables: those of the single-precision engine (sine table, twiddles by the octant rule,
// split twiddles, radix and large-order twiddle tables) and the bit-reversal tables both engines read.
#include <algorithm>
#include <cmath>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_plan_32f.h"

namespace quillon::fft {
namespace f32 {

// Quarter wave of a 1024-point circle including both ends, so it can stand in for BuildSinTable's
// output wherever T is 10.
const float kSinTable1024[257] = {
#include "fft/common/sine_table.inc"
};

// Angles are computed in double and rounded once on storing. From one eighth of the circle on, the
// cosine of the complement is used, so the argument stays within pi / 4 and the last entry is
// exactly 1.
float* BuildSinTable(int T, float* out) {
  const int64_t n = int64_t{1} << T;
  const double x = 6.283185307179586 / static_cast<double>(n);
  for (int64_t i = 0; i <= n / 8; ++i) out[i] = static_cast<float>(std::sin(static_cast<double>(i) * x));
  for (int64_t i = n / 8 + 1; i <= n / 4; ++i) out[i] = static_cast<float>(std::cos(static_cast<double>(n / 4 - i) * x));
  return Align64(out + n / 4 + 1);
}

// Writes cos and -sin of 2 * pi * e / L using only the quarter table, by folding e into the first
// quadrant. L must divide 2^T, and e must lie in 0 to L. With T = 10, L = 64, e = 20, the stride u
// is 16 and the result is -S[64], -S[192], about -0.3827 and -0.9239.
void Twiddle(const float* S, int T, int64_t L, int64_t e, float* out) {
  const int64_t u = (int64_t{1} << T) / L, q = L / 4;
  if (e <= q) {
    out[0] = S[(q - e) * u];
    // Subtraction from zero gives +0 where the table holds 0; a unary minus would give -0.
    out[1] = 0.0f - S[e * u];
  } else if (e <= 2 * q) {
    out[0] = 0.0f - S[(e - q) * u];
    out[1] = 0.0f - S[(2 * q - e) * u];
  } else if (e <= 3 * q) {
    out[0] = 0.0f - S[(3 * q - e) * u];
    out[1] = S[(e - 2 * q) * u];
  } else {
    out[0] = S[(e - 3 * q) * u];
    out[1] = S[(4 * q - e) * u];
  }
}

// ---- Split twiddles ----

namespace {

enum class SplitLayout { kNatural, kQuads, kSwappedPairs };

SplitLayout LayoutOf(Copy copy) {
  if (copy == kCopyMX) return SplitLayout::kNatural;
  if (copy == kCopyM7 || copy == kCopyU8) return SplitLayout::kQuads;
  return SplitLayout::kSwappedPairs;
}

// Writes `count` entries for k = first.. in the copy's layout; entry(k, pair) fills one (re, im) pair.
template <class Entry>
float* WriteEntries(SplitLayout layout, int64_t first, int64_t count, float* out, Entry entry) {
  float pair[2];
  switch (layout) {
    case SplitLayout::kNatural:
      for (int64_t i = 0; i < count; ++i, out += 2) entry(first + i, out);
      break;
    case SplitLayout::kQuads:
      for (int64_t g = 0; g < count / 4; ++g, out += 8) {
        // With first = 1 the opening quad holds k = 2, 1, 4, 3: four real parts, then the four
        // imaginary parts in the same order. count must be a multiple of 4, or the remainder would
        // be dropped.
        static constexpr int kOrder[4] = {1, 0, 3, 2};
        for (int i = 0; i < 4; ++i) {
          entry(first + 4 * g + kOrder[i], pair);
          out[i] = pair[0];
          out[4 + i] = pair[1];
        }
      }
      break;
    case SplitLayout::kSwappedPairs:
      for (int64_t p = 0; p < count / 2; ++p, out += 4) {
        // The higher k of each pair goes first, so the entries run 2, 1, 4, 3 as interleaved (re,
        // im) values.
        entry(first + 2 * p + 1, out);
        entry(first + 2 * p, out + 2);
      }
      break;
  }
  return out;
}

// Below splitTwoLevel there is one entry for each of n / 4 bins, and the forward table has the
// factor one half folded in. From splitTwoLevel on both directions store the same plain values, as
// 1024 fine entries and coarse steps of 1024.
template <bool Fwd>
float* BuildSplit(Copy copy, int order, const float* S, int T, float* out) {
  const int64_t n = int64_t{1} << order, q = n / 4, e = int64_t{1} << (T - order);
  const SplitLayout layout = LayoutOf(copy);
  // MX starts at k = 0, the other layouts at k = 1, so their last entry is k = q, where the cosine
  // index reaches 0.
  const int64_t first = copy == kCopyMX ? 0 : 1;
  auto plain = [&](int64_t k, float* p) {
    p[0] = S[e * (q - k)];
    p[1] = 0.0f - S[e * k];
  };
  if (order < Plan(copy).splitTwoLevel) {
    float* end;
    if constexpr (Fwd) {
      end = WriteEntries(layout, first, q, out, [&](int64_t k, float* p) {
        p[0] = 0.5f * S[e * (q - k)];
        p[1] = static_cast<float>(0.5 - 0.5 * static_cast<double>(S[e * k]));
      });
    } else {
      end = WriteEntries(layout, first, q, out, plain);
    }
    return Align64(end);
  }
  float* end = WriteEntries(layout, first, 1024, out, plain);
  // Coarse values are stored as plain (re, im) pairs in rising order whatever the layout. There
  // are n / 4096 of them, because the quarter range n / 4 is covered in steps of 1024.
  for (int64_t j = 0; j < n / 4096; ++j, end += 2) plain(1024 * j, end);
  return Align64(end);
}

}  // namespace

// Counts complex entries of one table: 1024 at order 12 in the single-level form, 1024 + 256 =
// 1280 at order 20 in the two-level one.
int SplitEntries(Copy copy, int order) {
  return order < Plan(copy).splitTwoLevel ? (1 << order) / 4 : 1024 + (1 << order) / 4096;
}
float* BuildSplitFwd(Copy copy, int order, const float* S, int T, float* out) {
  return BuildSplit<true>(copy, order, S, T, out);
}
float* BuildSplitInv(Copy copy, int order, const float* S, int T, float* out) {
  return BuildSplit<false>(copy, order, S, T, out);
}

}  // namespace f32

// ---- Bit reversal (both engines) ----

uint32_t ReverseBits(uint32_t x, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i, x >>= 1) r = (r << 1) | (x & 1);
  return r;
}

// Lists the exchanges for a bit reversal in groups of four points. Pairs grow from the front and
// self-reversed groups from the back, each part ended by a 0. For n = 6 the six pairs fill slots 0
// to 11, out[12] is 0, and slots 13 to 15 hold 60, 36 and 24.
int32_t* BuildBitRevSwapList(int n, int32_t* out) {
  if (n < 2) return out;
  const int32_t b = int32_t{1} << (n - 2);
  int32_t front = 0, back = b - 1;
  // Starting at 1 keeps offset 0 out of the list, which is what lets 0 serve as the end mark.
  for (int32_t k = 1; k < b; ++k) {
    const int32_t r = static_cast<int32_t>(ReverseBits(static_cast<uint32_t>(k), n - 2));
    // Taking a pair only from its smaller member lists it once; a second exchange would undo the
    // first.
    if (k < r) {
      out[front++] = 4 * k;
      out[front++] = 4 * r;
    } else if (k == r) {
      out[back--] = 4 * k;
    }
  }
  // The b - 1 groups leave exactly one of the first b slots free, between the two parts, and this
  // mark fills it.
  out[front] = 0;
  out[b] = 0;
  return Align64(out + b + 1);
}

// Gives a position for every group instead of a list of exchanges: for n = 6, entry 1 is 2 * 8 =
// 16. For n below 2 nothing is written and the pointer comes back unaligned.
int32_t* BuildBitRevIndexTable(int n, int32_t* out) {
  if (n < 2) return out;
  const int32_t b = int32_t{1} << (n - 2);
  out[0] = 0;
  for (int32_t i = 1; i < b; ++i) out[i] = 2 * static_cast<int32_t>(ReverseBits(static_cast<uint32_t>(i), n - 2));
  out[b] = 0;
  return Align64(out + b + 1);
}

// Reverses the middle n - 2t bits in a table of their own, shifted left by t, and leaves the outer
// 2t bits to a swap list placed right after it. For n = 18 and t = 6 there are 64 entries, and
// entry 1 is 32 << 6 = 2048. n must be at least 2t.
int32_t* BuildBitRevTwoLevel(int n, int t, int32_t* out) {
  const int32_t c = int32_t{1} << (n - 2 * t);
  out[0] = 0;
  for (int32_t i = 1; i < c; ++i)
    out[i] = static_cast<int32_t>(ReverseBits(static_cast<uint32_t>(i), n - 2 * t)) << t;
  return BuildBitRevSwapList(2 * t, out + c);
}

namespace f32 {

// ---- Radix twiddles ----

int StageRadices(Copy copy, int k, int* radix) { return StageRadicesOf(copy, k, radix); }

// Splits m into radix 8 and radix 4 steps, choosing 4 when 2, 4 or 6 bits are left so that the
// bits come out even: 8 gives 8, 8, 4; 6 gives 4, 4, 4; 5 gives 8, 4.
int ColumnRadices(int m, int* radix) {
  int count = 0;
  for (int left = m; left > 0;) {
    const bool four = left == 2 || left == 4 || left == 6;
    radix[count++] = four ? 4 : 8;
    left -= four ? 2 : 3;
  }
  return count;
}

uint8_t* BuildRadixTwiddles(Copy copy, int k, const float* S, int T, uint8_t* dst) {
  const int64_t kk = int64_t{1} << k;
  float* out = reinterpret_cast<float*>(dst);
  if (copy == kCopyMX) {
    for (int64_t j = 0; j <= kk / 4; ++j, out += 6) {
      Twiddle(S, T, kk, j, out);
      Twiddle(S, T, kk, 2 * j, out + 2);
      Twiddle(S, T, kk, 3 * j, out + 4);
    }
    return reinterpret_cast<uint8_t*>(Align64(out));
  }
  int radix[16];
  const int stages = StageRadices(copy, k, radix);
  const int group = Plan(copy).group;
  // The first radix-4 step needs no twiddles, so the tables start with four points combined.
  int64_t span = 4;  // points already combined
  for (int st = 0; st < stages; ++st) {
    const int rho = radix[st];
    const int64_t j = span, l = span * rho;
    // With only four positions in this stage, a group of eight would run past its end, so the
    // width drops to four.
    const int g = (group == 8 && j == 4) ? 4 : group;
    for (int64_t p0 = 0; p0 < j; p0 += g) {
      for (int q = 1; q < rho; ++q, out += 2 * g) {
        for (int i = 0; i < g; ++i) {
          float w[2];
          Twiddle(S, T, l, q * (p0 + i), w);
          out[i] = w[0];
          out[g + i] = w[1];
        }
      }
    }
    span = l;
  }
  // The stages fill 2 * (kk - 4) floats; radices 8, 8 for kk = 256 use 2016 of 2048 bytes.
  // Returning the fixed 8 * kk keeps the layout in step with the size query.
  return Align64(dst + 8 * kk);
}

// ---- Large-order tables ----

namespace {

// The radix twiddles are for order 10 whatever b is, and the block twiddles add w^k for the first
// quarter of the full length 2^b.
uint8_t* BlockPathTables(SpecHeader* spec, int b, const float* S, int T, uint8_t* cur) {
  spec->radixTwiddles = reinterpret_cast<float*>(cur);
  cur = BuildRadixTwiddles(kCopyMX, 10, S, T, cur);
  spec->blockTwiddles = reinterpret_cast<float*>(cur);
  float* out = spec->blockTwiddles;
  const int64_t l = int64_t{1} << b;
  for (int64_t k = 0; k < l / 4; ++k, out += 2) Twiddle(S, T, l, k, out);
  spec->workBytes = 0;
  return reinterpret_cast<uint8_t*>(Align64(out));
}

// Builds the inner transform's tables first, then its own column and stage tables, so the deepest
// level lies lowest in memory. depth selects the slot for each level, 0 being the outermost.
uint8_t* StepMX(SpecHeader* spec, int n, const float* S, int T, int depth, uint8_t* cur) {
  const CopyPlan& plan = Plan(kCopyMX);
  const int m = plan.split[n], r = n - m;
  if (r < 11) {
    spec->radixTwiddles = reinterpret_cast<float*>(cur);
    cur = BuildRadixTwiddles(kCopyMX, r, S, T, cur);
    spec->workBytes = 0;
  } else if (plan.split[r] != 0) {
    cur = StepMX(spec, r, S, T, depth + 1, cur);
  } else {
    cur = BlockPathTables(spec, r, S, T, cur);
  }
  spec->columnTwiddles[depth] = reinterpret_cast<float*>(cur);
  cur = BuildRadixTwiddles(kCopyMX, m, S, T, cur);
  float* stage = reinterpret_cast<float*>(cur);
  spec->stageTwiddles[depth] = stage;
  // Records of four columns per row, rows in bit-reversed order.
  const int64_t nn = int64_t{1} << n, rows = int64_t{1} << m, cols = int64_t{1} << r;
  for (int64_t g = 0; g < cols / 4; ++g)
    for (int64_t p = 0; p < rows; ++p)
      for (int i = 0; i < 4; ++i, stage += 2)
        Twiddle(S, T, nn, static_cast<int64_t>(ReverseBits(static_cast<uint32_t>(p), m)) * (4 * g + i), stage);
  // Must follow the recursion, because the innermost case assigns workBytes outright and would
  // overwrite a maximum taken earlier.
  spec->workBytes = std::max<int32_t>(spec->workBytes, static_cast<int32_t>(32 * rows));
  return cur + 8 * nn;
}

uint8_t* StepSimd(Copy copy, SpecHeader* spec, int n, const float* S, int T, int depth, uint8_t* cur) {
  const CopyPlan& plan = Plan(copy);
  const int m = plan.split[n], r = n - m, s = plan.block[n];
  if (r <= plan.mediumMax) {
    spec->radixTwiddles = reinterpret_cast<float*>(cur);
    cur = BuildRadixTwiddles(copy, r, S, T, cur);
    spec->workBytes = Round64(8 * (int64_t{1} << r));
  } else {
    cur = StepSimd(copy, spec, r, S, T, depth + 1, cur);
  }
  float* out = reinterpret_cast<float*>(cur);
  spec->stageTwiddles[depth] = out;
  const int g = plan.group;
  // Columns are handled in blocks of b, chosen so that b columns of 2^m rows make 2^s points. For
  // M7 at order 17 this is 8192 columns in 256 blocks of 32.
  const int64_t cols = int64_t{1} << r, b = int64_t{1} << (s - m);
  int radix[8];
  const int stages = ColumnRadices(m, radix);
  for (int64_t beta = 0; beta < cols / b; ++beta) {
    int j = r;
    for (int st = 0; st < stages; ++st) {
      const int rho = radix[st];
      const bool last = st == stages - 1;
      // The last stage stores half of the k range and only the first two factors. With radices 4,
      // 4 that makes 3 + 2 * 2 = 7 complex factors per column, 56 bytes, within the 64 per column
      // that the return value sets aside.
      const int64_t kCount = (int64_t{1} << (j - r)) / (last ? 2 : 1), l = (int64_t{1} << j) * rho;
      const int qTop = last ? 2 : rho - 1;
      for (int64_t k = 0; k < kCount; ++k)
        for (int64_t c0 = 0; c0 < b; c0 += g)
          for (int q = 1; q <= qTop; ++q, out += 2 * g)
            for (int i = 0; i < g; ++i) {
              float w[2];
              // The exponent is q times the column number plus cols * k. It stays below l, as
              // Twiddle requires.
              Twiddle(S, T, l, q * (beta * b + c0 + i + cols * k), w);
              out[i] = w[0];
              out[g + i] = w[1];
            }
      j += rho == 8 ? 3 : 2;
    }
  }
  spec->workBytes = std::max<int32_t>(spec->workBytes, static_cast<int32_t>(8 * (int64_t{1} << s)));
  return cur + 4 * (int64_t{1} << n);
}

}  // namespace

uint8_t* BuildLarge(Copy copy, SpecHeader* spec, int n, const float* S, int T, uint8_t* bitRevArea,
                    uint8_t* /*scratch*/) {
  const CopyPlan& plan = Plan(copy);
  int32_t* br = reinterpret_cast<int32_t*>(bitRevArea);
  if (copy == kCopyMX) {
    uint8_t* cur = reinterpret_cast<uint8_t*>(BuildBitRevSwapList(n, br));
    if (plan.split[n] == 0) return BlockPathTables(spec, n, S, T, cur);
    return StepMX(spec, n, S, T, 0, cur);
  }
  // The same threshold decides the table size in LargeSizes; if the two disagreed, the twiddles
  // would run past the reserved space.
  const bool twoLevel = n >= plan.twoLevelBitRev;
  uint8_t* cur = reinterpret_cast<uint8_t*>(twoLevel ? BuildBitRevTwoLevel(n, plan.tile, br)
                                                     : BuildBitRevIndexTable(n, br));
  cur = StepSimd(copy, spec, n, S, T, 0, cur);
  // Raised only now because StepSimd sets workBytes from scratch.
  if (twoLevel) spec->workBytes = std::max(spec->workBytes, plan.minWork);
  return cur;
}

}  // namespace f32
}  // namespace quillon::fft
