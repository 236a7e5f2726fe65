// What the single- and the double-precision FFT engine share, level independent (compiled once, fft/common/): the
// engine copies and the copy of each level, the per-order plan columns, 64-byte rounding, the allocator of specs
// and work buffers with the allocating constructor and release of a spec record, and the bit-reversal tables.
//
// A "copy" is one set of thresholds and table layouts; every level uses the copy of its own name (n8 that of u8),
// the u8 and n8 levels of the single-precision engine also carry the second slot-2 copy U8B. The plans and spec
// records of each engine: fft/f32/fft_plan_32f.h, fft/f64/fft_plan_64f.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "quillon/status.h"
#include "quillon/types.h"

namespace quillon::fft {

// The engine copies of both engines. The first kLevelCopyCount are the copies of the levels (LevelCopy); U8B, the
// second slot-2 copy of the u8 and n8 levels, belongs to the single-precision engine only.
enum Copy : int { kCopyMX = 0, kCopyM7, kCopyU8, kCopyY8, kCopyE9, kCopyL9, kCopyU8B, kCopyCount };
inline constexpr int kLevelCopyCount = kCopyU8B;

// The copy a level runs (n8 runs the copy of u8).
constexpr Copy LevelCopy(int level) {
  return level == VariantMx   ? kCopyMX
         : level == VariantM7 ? kCopyM7
         : level <= VariantN8 ? kCopyU8
         : level == VariantY8 ? kCopyY8
         : level == VariantE9 ? kCopyE9
                              : kCopyL9;
}

// One row of a per-order plan column: complex orders from..to take value.
struct PlanRow {
  int from, to, value;
};
// A per-order plan column (orders 0..30) from its rows; orders no row names hold 0.
constexpr void FillColumn(int8_t (&column)[31], std::initializer_list<PlanRow> rows) {
  for (int8_t& v : column) v = 0;
  for (const PlanRow& r : rows)
    for (int n = r.from; n <= r.to; ++n) column[n] = static_cast<int8_t>(r.value);
}

inline constexpr int32_t Round64(int64_t x) { return static_cast<int32_t>((x + 63) & ~int64_t{63}); }
template <class P>
inline P* Align64(P* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<P*>(a + ((0 - a) & 63));
}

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

// Bit-reversal tables of complex order n (both engines); return the next 64-byte boundary (out unchanged for n < 2).
int32_t* BuildBitRevSwapList(int n, int32_t* out);
int32_t* BuildBitRevIndexTable(int n, int32_t* out);
int32_t* BuildBitRevTwoLevel(int n, int t, int32_t* out);
uint32_t ReverseBits(uint32_t x, int bits);

}  // namespace quillon::fft
