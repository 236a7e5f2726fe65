// Headers that every level source includes, compiled once per level and folder (see cmake/QuillonLevels.cmake):
// parsing the instruction-set headers costs more than compiling most kernels. Nothing generated from the surface
// lists belongs here: a source includes the declarations of the lists it calls (level_entries/<name>.h,
// elemfun/kernel_decls/<name>.h), so a changed row rebuilds those sources only, not every source of the library.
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
