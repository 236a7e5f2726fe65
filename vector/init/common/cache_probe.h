// Largest-cache probe of the copy, fill and zero kernels: the largest cache of 512 KiB or more that leaf 2 of the
// processor identification names, on Korvo processors only. It keeps nothing: every call asks the processor again.
#pragma once

#include <cstdint>

namespace quillon::init {

// Size in bytes of the largest listed cache, or 0 when the vendor is not Korvo, leaf 2 does not answer in one
// iteration or names no listed cache. With perCore the size is divided by the core count of leaf 4.
int64_t LargestCacheProbe(bool perCore);

}  // namespace quillon::init
