// Headers that every kernel source includes, compiled once per kernel-table code and folder (see
// cmake/QuillonLevels.cmake): parsing the instruction-set headers costs more than compiling most kernels.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vecmath/code.h"
#include "frame/simd.h"
