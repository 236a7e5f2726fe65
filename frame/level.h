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

namespace quillon::QUILLON_LEVEL_NS {

inline constexpr int kLevel = QUILLON_LEVEL;

// Byte allocator for records and work buffers (a 64-byte aligned block or null); release with tulsFree.
uint8_t* ownsMalloc_8u(int len);

}  // namespace quillon::QUILLON_LEVEL_NS
