// The bit views of the vector-math sources compiled once at the baseline (the files below the common/ folders, which
// live outside the kernel-code namespaces that frame/simd.h serves): the same Bits, FromBits and As.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillon::vecmath {
#include "frame/bit_views.inc"
}  // namespace quillon::vecmath
