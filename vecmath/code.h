// Included first by every kernel source. A kernel source is compiled once per kernel-table code (EX E7 U8 Y8 E9 L9)
// with that code's instruction-set flags; QUILLON_CODE (0..5) and QUILLON_CODE_NS come from the build. Everything a
// kernel source defines lives in namespace quillon::QUILLON_CODE_NS, the only names the build keeps visible.
#pragma once

#if !defined(QUILLON_CODE) || !defined(QUILLON_CODE_NS)
#error "kernel sources are compiled through quillon_add_code_sources()"
#endif

#include <cstdint>

#include "quillon/status.h"
#include "quillon/types.h"
#include "vecmath/contract.h"

// The name of this code's kernel of a function and flavour: QUILLON_CODE_KERNEL(sLn, HA) is own_tuls_sLn_E9_HA when
// compiled for E9.
#define QUILLON_CODE_KERNEL(fn, flavour) QUILLON_CODE_KERNEL_1(fn, QUILLON_CODE_NS, flavour)
#define QUILLON_CODE_KERNEL_1(fn, code, flavour) QUILLON_CODE_KERNEL_2(fn, code, flavour)
#define QUILLON_CODE_KERNEL_2(fn, code, flavour) own_tuls_##fn##_##code##_##flavour

namespace quillon::QUILLON_CODE_NS {

// 0 EX (SSE2), 1 E7 (SSE3), 2 U8 (SSSE3), 3 Y8 (SSE4.1), 4 E9 (AVX), 5 L9 (AVX2, FMA).
inline constexpr int kCode = QUILLON_CODE;
inline constexpr int kEX = 0, kE7 = 1, kU8 = 2, kY8 = 3, kE9 = 4, kL9 = 5;

}  // namespace quillon::QUILLON_CODE_NS
