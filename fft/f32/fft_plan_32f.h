// The single-precision FFT engine, level independent (compiled once, fft/common/): the spec record, the per-copy
// plans (order ranges, split and block orders), sizes, spec construction and the table builders. The plans, sizes
// and table builders do not depend on the element type.
#pragma once

#include <cstdint>

#include "fft/common/fft_plan.h"

namespace quillon::fft::f32 {

inline constexpr int32_t kSpecIdComplex = 4;
inline constexpr int32_t kSpecIdReal = 6;
inline constexpr int kHeaderBytes = 144;

// The record header; the tables follow it inside the spec block.
struct SpecHeader {
  int32_t id;
  int32_t order;
  int32_t fwdScaled;
  int32_t invScaled;
  float factor;
  int32_t hint;
  int32_t workBytes;
  int32_t allocated;
  uint8_t reserved[8];
  uint8_t* rawBlock;
  int32_t* bitRev;
  float* radixTwiddles;
  float* blockTwiddles;
  float* crossBlockTwiddles;
  float* splitFwd;
  float* splitInv;
  float* columnTwiddles[3];
  float* stageTwiddles[3];
};
static_assert(sizeof(SpecHeader) == kHeaderBytes);

struct CopyPlan {
  int codeletMax;      // complex orders 0..codeletMax run a straight-line codelet
  int mediumMax;       // complex orders codeletMax+1..mediumMax run one radix kernel
  int separateOrder;   // the top medium order that bit-reverses apart and runs the in-place kernel (0: none)
  int maxComplex;      // largest complex order
  int maxReal;         // largest real order
  int realCodeletMax;  // real orders 0..realCodeletMax run a real codelet
  int splitTwoLevel;   // real order from which the split tables take the two-level form
  int twoLevelBitRev;  // complex order from which the large path uses the two-level bit-reversal table (0: never)
  int tile;            // tile order of the two-level bit-reversal table
  int minWork;         // work floor of the large path with the two-level table
  int group;           // twiddle group width of the radix and column tables (MX: 0)
  int8_t split[31];    // split order m(n) of complex order n (large range only)
  int8_t block[31];    // block order s(n) (SIMD copies, large range only)
};

const CopyPlan& Plan(Copy copy);

// Which algorithm a complex transform of order n runs.
enum class Range { kCodelet, kMedium, kLarge };
inline Range ComplexRange(const CopyPlan& p, int n) {
  return n <= p.codeletMax ? Range::kCodelet : n <= p.mediumMax ? Range::kMedium : Range::kLarge;
}

// Sizes of the spec block, init buffer and work buffer (status 0, -8, -15 or -16; nothing written on error).
int GetSizeComplex(Copy copy, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes);
int GetSizeReal(Copy copy, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes);

// Builds a spec in caller memory. zeroHeader clears the 144 header bytes (the level's zero fill).
int InitSpec(Copy copy, bool real, void** ppSpec, int order, int flag, int hint, uint8_t* specBlock,
             uint8_t* initBuffer);
int InitAllocSpec(Copy copy, bool real, void** ppSpec, int order, int flag, int hint);
int FreeSpec(void* spec, int32_t id);
int GetBufSize(const void* spec, int32_t id, int32_t* size);

// ---- Tables ----

// sin(2 pi k / 1024), k = 0..256.
extern const float kSinTable1024[257];
// The quarter-wave sine table of order T > 10; returns the 64-byte boundary after it.
float* BuildSinTable(int T, float* out);
// The twiddle w_L^e (forward sign) read from S of order T by the octant rule: out[0] = cos, out[1] = -sin.
void Twiddle(const float* S, int T, int64_t L, int64_t e, float* out);

// Split twiddles of a real spec of `order` samples; return the next 64-byte boundary.
float* BuildSplitFwd(Copy copy, int order, const float* S, int T, float* out);
float* BuildSplitInv(Copy copy, int order, const float* S, int T, float* out);
// Entries of one split table.
int SplitEntries(Copy copy, int order);

// Radix twiddle table of order k for the copy; returns the next 64-byte boundary.
uint8_t* BuildRadixTwiddles(Copy copy, int k, const float* S, int T, uint8_t* dst);
// The radices (4 or 8) of the twiddled stages of a SIMD transform of order k, after the first radix-4 pass over
// bits 0 and 1; returns their count.
int StageRadices(Copy copy, int k, int* radix);
constexpr int StageRadicesOf(Copy copy, int k, int* radix) {
  int count = 0;
  for (int b = 2; b < k;) {
    const int left = k - b;
    bool eight;
    switch (copy) {
      case kCopyM7:
        eight = left == 3 || (left > 4 && b > 2) ||
                (b == 2 && (k == 7 || k == 10 || k == 11 || k == 13 || k == 14));
        break;
      case kCopyE9:
      case kCopyL9:
        eight = left == 3 || (left > 4 && b >= 3 && k <= 11) || (b == 4 && (k & 1) != 0);
        break;
      default:
        eight = left % 3 == 0;
        break;
    }
    radix[count++] = eight ? 8 : 4;
    b += eight ? 3 : 2;
  }
  return count;
}
// The radices of the column stages of split order m (large path, SIMD copies).
int ColumnRadices(int m, int* radix);

// Large-order tables of complex order n; sets the header fields and returns the next free 64-byte boundary.
uint8_t* BuildLarge(Copy copy, SpecHeader* spec, int n, const float* S, int T, uint8_t* bitRevArea,
                    uint8_t* scratch);

}  // namespace quillon::fft::f32
