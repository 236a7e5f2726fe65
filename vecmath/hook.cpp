// The per-element error hook. Compiled once.
#include <atomic>

#include "vecmath/contract.h"

namespace quillon::vecmath {
// Forwards element errors to a callback held in an atomic pointer, and drops them while it is
// null, as at start.
std::atomic<MathErrorHookSeam> g_mathErrorHookSeam{nullptr};

void ownsMathErrorHook(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2,
                       const char* tag) {
  // Loaded once, so a concurrent reset to null cannot fall between test and call.
  if (MathErrorHookSeam seam = g_mathErrorHookSeam.load(std::memory_order_acquire)) {
    seam(status, index, src1, src2, dst1, dst2, tag);
  }
}

void SetMathErrorHookForTesting(MathErrorHookSeam seam) { g_mathErrorHookSeam.store(seam, std::memory_order_release); }

}  // namespace quillon::vecmath
