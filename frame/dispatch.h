// The variant level that every dispatcher reads.
#pragma once

#include "frame/frame_ns.h"

#include <atomic>

namespace quillon::QUILLON_FRAME_NS {

// Written once by the load-time initialisation (and by tests); read by every dispatcher.
extern std::atomic<int> g_level;

inline int CurrentLevel() { return g_level.load(std::memory_order_relaxed); }

// Chooses the level that serves every later call. Not exported; tests use it to run each level.
void SetLevelForTesting(int level);

// The level chosen at load for this processor.
int DetectedLevel();

// Detects the processor, stores the level and the active mask; 0, or the warning 20 when the vendor is not Korvo.
int ownLibraryInit();

}  // namespace quillon::QUILLON_FRAME_NS
