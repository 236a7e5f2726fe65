// The FFT spec record, the per-copy plans (order ranges, split and block orders) and the table builders.
//
// Level independent: compiled once (fft/common/) and included by the level sources. A "copy" is one set of
// thresholds and table layouts; every level uses the copy of its own name, the u8 and n8 levels also carry the
// second slot-2 copy U8B. The plans, sizes and table builders do not depend on the element type; the bit-reversal
// tables serve the single- and the double-precision engine alike.
#pragma once

#include <cstdint>

#include "quillon/status.h"

namespace quillon::fft {

enum Copy : int { kCopyMX = 0, kCopyM7, kCopyU8, kCopyY8, kCopyE9, kCopyL9, kCopyU8B, kCopyCount };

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

inline constexpr int32_t Round64(int64_t x) { return static_cast<int32_t>((x + 63) & ~int64_t{63}); }
template <class P>
inline P* Align64(P* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<P*>(a + ((0 - a) & 63));
}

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

// The allocator of specs and work buffers; a test may make it fail (countdown of successful calls, -1: never).
uint8_t* Malloc(int32_t bytes);
void Release(void* block);
void SetAllocFailAfter(int successfulCalls);

// The allocating constructor and the release of a spec record H (fields id, allocated, rawBlock), for both
// engines: sizes(specBytes, initBytes, workBytes) and init(ppSpec, block, initBuffer) are the kind's GetSize and
// Init bound to their arguments.
template <class H, class Sizes, class Init>
int InitAllocWith(void** ppSpec, Sizes sizes, Init init) {
  if (!ppSpec) return tulStsNullPtrErr;
  int32_t specBytes, initBytes, workBytes;
  if (const int st = sizes(&specBytes, &initBytes, &workBytes)) return st;
  uint8_t* block = Malloc(specBytes);
  if (!block) return tulStsMemAllocErr;
  uint8_t* initBuffer = nullptr;
  if (initBytes > 0 && !(initBuffer = Malloc(initBytes))) {
    Release(block);
    return tulStsMemAllocErr;
  }
  void* local = nullptr;
  const int st = init(&local, block, initBuffer);
  Release(initBuffer);
  if (st != tulStsNoErr) {
    Release(block);
    return st;
  }
  H* spec = static_cast<H*>(local);
  spec->allocated = 1;
  spec->rawBlock = block;
  *ppSpec = spec;
  return tulStsNoErr;
}
template <class H>
int FreeWith(void* p, int32_t id) {
  if (!p) return tulStsNullPtrErr;
  H* spec = static_cast<H*>(p);
  if (spec->id != id) return tulStsContextMatchErr;
  spec->id = 0;
  if (spec->allocated == 1) Release(spec->rawBlock);
  return tulStsNoErr;
}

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

// Bit-reversal tables of complex order n; return the next 64-byte boundary (out unchanged for n < 2).
int32_t* BuildBitRevSwapList(int n, int32_t* out);
int32_t* BuildBitRevIndexTable(int n, int32_t* out);
int32_t* BuildBitRevTwoLevel(int n, int t, int32_t* out);
uint32_t ReverseBits(uint32_t x, int bits);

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

}  // namespace quillon::fft
