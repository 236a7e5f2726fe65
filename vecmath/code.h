// Included first by every kernel source. A kernel source is compiled once per kernel-table code (EX E7 U8 Y8 E9 L9)
// with that code's instruction-set flags; QUILLON_CODE (0..5) and QUILLON_CODE_NS come from the build. Everything a
// kernel source defines lives in namespace quillon::QUILLON_CODE_NS, the only names the build keeps visible.
#pragma once

#if !defined(QUILLON_CODE) || !defined(QUILLON_CODE_NS)
#error "kernel sources are compiled through quillon_add_code_sources()"
#endif

// The codes by name for the preprocessor (`#if QUILLON_CODE >= QUILLON_CODE_E9`).
#define QUILLON_CODE_EX 0
#define QUILLON_CODE_E7 1
#define QUILLON_CODE_U8 2
#define QUILLON_CODE_Y8 3
#define QUILLON_CODE_E9 4
#define QUILLON_CODE_L9 5

// What frame/simd.h builds on (frame/level.h sets the same for the levels): the namespace of the variant and
// whether it has AVX and AVX2.
#define QUILLON_SIMD_NS QUILLON_CODE_NS
#define QUILLON_SIMD_AVX (QUILLON_CODE >= QUILLON_CODE_E9)
#define QUILLON_SIMD_AVX2 (QUILLON_CODE >= QUILLON_CODE_L9)

#include <cstdint>

#include "quillon/status.h"
#include "quillon/types.h"
#include "vecmath/contract.h"

namespace quillon::QUILLON_CODE_NS {

// 0 EX (SSE2), 1 E7 (SSE3), 2 U8 (SSSE3), 3 Y8 (SSE4.1), 4 E9 (AVX), 5 L9 (AVX2, FMA).
inline constexpr int kCode = QUILLON_CODE;
inline constexpr int kEX = QUILLON_CODE_EX, kE7 = QUILLON_CODE_E7, kU8 = QUILLON_CODE_U8, kY8 = QUILLON_CODE_Y8,
                     kE9 = QUILLON_CODE_E9, kL9 = QUILLON_CODE_L9;

}  // namespace quillon::QUILLON_CODE_NS
