// Load-time initialisation: detect the processor once and choose the variant level.
#include <atomic>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "quillon/status.h"

namespace quillon::QUILLON_FRAME_NS {

std::atomic<int> g_level{0};

namespace {
std::atomic<int> g_detectedLevel{0};
}

int ownLibraryInit() {
  uint64_t mask = 0;
  ownGetFeatureMask(&mask);
  const int level = ChooseLevel(mask);
  g_level.store(level, std::memory_order_relaxed);
  g_detectedLevel.store(level, std::memory_order_relaxed);
  ownSetActiveFeatures(mask & kLevelMask[level]);
  return ownIsKorvoCpu() ? tulStsNoErr : tulStsNonKorvoCpu;
}

void SetLevelForTesting(int level) {
  g_level.store(level, std::memory_order_relaxed);
  uint64_t mask = 0;
  ownGetFeatureMask(&mask);
  ownSetActiveFeatures(mask & kLevelMask[level]);
}

int DetectedLevel() { return g_detectedLevel.load(std::memory_order_relaxed); }

namespace {
// Runs when the loader attaches the library (or, for a program linking the static library, before main). The
// status (a warning on processors of other vendors) goes nowhere: loading never fails.
__attribute__((constructor)) void OnProcessAttach() { (void)ownLibraryInit(); }
}  // namespace

}  // namespace quillon::QUILLON_FRAME_NS
