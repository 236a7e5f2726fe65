// The aligned allocator: 64-byte aligned blocks from the C heap.
#pragma once

#include <cstdint>

namespace quillon::frame {

// A block of `bytes` bytes aligned to 64, or null for a count below 1 or a failed allocation.
void* ownMalloc(int32_t bytes);
// Test seam: after this many further successful requests every request fails (-1: back to normal).
void ownSetMallocFailAfter(int successfulCalls);
// Releases a block of ownMalloc; null is ignored.
void ownFree(void* block);
// A typed allocation: null for a count below 1 or a byte count above 2^31 - 1.
void* ownMallocElements(int32_t count, int32_t elementSize);
// The address rounded up to a multiple of `alignment` (a power of two).
void* ownAlignPtr(void* address, int32_t alignment);

}  // namespace quillon::frame
