// Headers that every level source includes, compiled once per level and folder (see cmake/QuillonLevels.cmake):
// parsing the instruction-set headers costs more than compiling most kernels.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "frame/level.h"
#include "frame/simd.h"
