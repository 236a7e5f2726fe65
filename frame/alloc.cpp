#include "frame/alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quillon::frame {

namespace {
std::atomic<int> gFailAfter{-1};  // test seam: allocations left before every request fails; -1 never
}  // namespace

void ownSetMallocFailAfter(int successfulCalls) { gFailAfter.store(successfulCalls); }

void* ownMalloc(int32_t bytes) {
  if (bytes < 1) return nullptr;
  if (const int left = gFailAfter.load(std::memory_order_relaxed); left >= 0) {
    if (left == 0) return nullptr;
    gFailAfter.store(left - 1, std::memory_order_relaxed);
  }
  void* raw = std::malloc(static_cast<size_t>(static_cast<int64_t>(bytes) + 72));
  if (!raw) return nullptr;
  const uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + 71) & ~static_cast<uintptr_t>(63);
  std::memcpy(reinterpret_cast<void*>(block - 8), &raw, sizeof raw);
  return reinterpret_cast<void*>(block);
}

void ownFree(void* block) {
  if (!block) return;
  void* raw;
  std::memcpy(&raw, static_cast<char*>(block) - 8, sizeof raw);
  std::free(raw);
}

void* ownMallocElements(int32_t count, int32_t elementSize) {
  if (count < 1) return nullptr;
  const int64_t bytes = static_cast<int64_t>(count) * elementSize;
  if (bytes > INT32_MAX) return nullptr;
  return ownMalloc(static_cast<int32_t>(bytes));
}

void* ownAlignPtr(void* address, int32_t alignment) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const uintptr_t m = static_cast<uintptr_t>(alignment) - 1;
  return reinterpret_cast<void*>(a + (m & (0 - (a & m))));
}

}  // namespace quillon::frame
