// Internal forms of the initialisation and copy operations that other operations of the library call at their own
// level, beside the entries that level_entries.h declares (tulsZero_32f, tulsCopy_8u, tulsMove_32fc, ...).
// Include after frame/level.h.
#pragma once

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS {

// Clears len 16-byte elements (double-precision complex), with the checks and statuses of the Zero entries.
StatusCode ownsZero_64fc(Complex64f* pDst, int len);

}  // namespace quillon::QUILLON_LEVEL_NS
