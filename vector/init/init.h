// Internal forms of the initialisation and copy operations that other operations of the library call at their own
// level, beside the entries that level_entries/init.h declares (tulsZero_32f, tulsCopy_8u, tulsMove_32fc, ...).
// Include after frame/level.h.
#pragma once

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS {

// Clears len 16-byte elements (double-precision complex), with the checks and statuses of the Zero entries.
StatusCode ownsZero_64fc(Complex64f* pDst, int len);

// Private copies of u8/n8 entries that some u8/n8 code calls in their place. They take the arguments, make the
// checks and give the statuses and bytes of the entry named beside them; only the kernel differs where noted.
// They are defined at the u8 and n8 levels only: call them under `if constexpr (kLevel == kU8 || kLevel == kN8)`
// (a discarded branch needs only this declaration).
StatusCode ownsCopy_8u_U8(const uint8_t* pSrc, uint8_t* pDst, int len);    // tulsCopy_8u, y8 copy kernel
StatusCode ownsCopy_16s_U8(const int16_t* pSrc, int16_t* pDst, int len);   // tulsCopy_16s, y8 copy kernel
StatusCode ownsCopy_32s_U8(const int32_t* pSrc, int32_t* pDst, int len);   // tulsCopy_32s, y8 copy kernel
StatusCode ownsZero_8u_U8(uint8_t* pDst, int len);                         // tulsZero_8u
StatusCode ownsZero_16s_U8(int16_t* pDst, int len);                        // tulsZero_16s
StatusCode ownsZero_32fc_U8(Complex32f* pDst, int len);                    // tulsZero_32fc
StatusCode ownsSet_8u_U8(uint8_t val, uint8_t* pDst, int len);             // tulsSet_8u
StatusCode ownsSet_32s_U8(int32_t val, int32_t* pDst, int len);            // tulsSet_32s

}  // namespace quillon::QUILLON_LEVEL_NS
