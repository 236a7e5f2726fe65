// Internal kernels of the division, absolute-value, square, normalisation and square-root families, declared in
// the level namespace (the list is vector/div/kernels.inc). Other families call them at their own level, e.g. the
// Kaiser windows ownsSqrt_64f and the complex magnitude ownsSqrtTail_32f.
#pragma once

#include <cstdint>

#include "frame/level.h"
#include "quillon/types.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/div/kernels.inc"
}  // namespace quillon::QUILLON_LEVEL_NS
