// The switch of the complex fast path (on unless a test turns it off). Compiled once.
#include <atomic>

#include "vecmath/complex/fast/fast.h"

namespace quillon::vecmath {
namespace {
std::atomic<bool> g_fastOn{true};
}

void SetComplexFastPathForTesting(bool enabled) { g_fastOn.store(enabled, std::memory_order_relaxed); }
bool ComplexFastPathEnabled() { return g_fastOn.load(std::memory_order_relaxed); }

}  // namespace quillon::vecmath
