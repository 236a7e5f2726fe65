// Included first by every level source. A level source is compiled once per variant level with that level's
// instruction-set flags; QUILLON_LEVEL (0..6) and QUILLON_LEVEL_NS (mx, m7, u8, n8, y8, e9, l9) come from the build.
// Everything a level source defines lives in namespace quillon::QUILLON_LEVEL_NS; the build keeps only those
// names visible outside the level, so no code compiled for one level can be reached from another.
#pragma once

#if !defined(QUILLON_LEVEL) || !defined(QUILLON_LEVEL_NS)
#error "level sources are compiled through quillon_add_level_sources()"
#endif

#include <cstdint>

#include "quillon/status.h"
#include "quillon/types.h"

// The levels by name for the preprocessor (`#if QUILLON_LEVEL >= QUILLON_E9`): the numbers of VariantLevel.
#define QUILLON_MX 0
#define QUILLON_M7 1
#define QUILLON_U8 2
#define QUILLON_N8 3
#define QUILLON_Y8 4
#define QUILLON_E9 5
#define QUILLON_L9 6

// What frame/simd.h builds on (vecmath/code.h sets the same for the kernel-table codes): the namespace of the
// variant and whether it has AVX and AVX2.
#define QUILLON_SIMD_NS QUILLON_LEVEL_NS
#define QUILLON_SIMD_AVX (QUILLON_LEVEL >= QUILLON_E9)
#define QUILLON_SIMD_AVX2 (QUILLON_LEVEL >= QUILLON_L9)

namespace quillon::QUILLON_LEVEL_NS {

inline constexpr int kLevel = QUILLON_LEVEL;

// The levels by name (`if constexpr (kLevel >= kE9)`).
inline constexpr int kMX = VariantMx, kM7 = VariantM7, kU8 = VariantU8, kN8 = VariantN8, kY8 = VariantY8,
                     kE9 = VariantE9, kL9 = VariantL9;
static_assert(kMX == QUILLON_MX && kM7 == QUILLON_M7 && kU8 == QUILLON_U8 && kN8 == QUILLON_N8 &&
              kY8 == QUILLON_Y8 && kE9 == QUILLON_E9 && kL9 == QUILLON_L9);

// Byte allocator for records and work buffers (a 64-byte aligned block or null); release with tulsFree.
uint8_t* ownsMalloc_8u(int len);

}  // namespace quillon::QUILLON_LEVEL_NS
