// Internal forms of the complex and polar operations that other operations of the library call at their own level,
// beside the entries that level_entries/complex.h declares (tulsConj_32fc, tulsConj_32fc_I, ...). Include after
// frame/level.h.
#pragma once

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS {

// Private copy of the u8/n8 entry tulsConj_32fc (same checks, statuses and results), for the u8/n8 code of the
// correlation and the DCT set-up. Defined at the u8 and n8 levels only: call it under
// `if constexpr (kLevel == kU8 || kLevel == kN8)`.
StatusCode ownsConj_32fc_U8(const Complex32f* pSrc, Complex32f* pDst, int len);

}  // namespace quillon::QUILLON_LEVEL_NS
