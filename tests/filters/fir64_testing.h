// Test support for the direct-form kernels with double-precision taps: the kernels of one level, the fixture that
// runs a test at every level with them, and the unaligned reads of their outputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "filters/fir/fir.h"
#include "support/levels.h"

#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test::fir64t {

// The tap-table builders and the direct-form kernels of a level.
struct Direct {
  decltype(&mx::ownsFIRKernelTaps_64f) taps;
  decltype(&mx::ownsFIRKernelTaps_64fc) tapsC;
  decltype(&mx::ownsFIRDirect_64f) d64;
  decltype(&mx::ownsFIRDirect_64f32f) d32;
  decltype(&mx::ownsFIRDirectNarrow_64f32f) narrow;
  decltype(&mx::ownsFIRDirect_64fc) c64;
  decltype(&mx::ownsFIRDirect_64fc32fc) c32;
};

inline Direct DirectAt(int level) {
#define QUILLON_DIRECT_AT(ns)                                                                                    \
  Direct{&ns::ownsFIRKernelTaps_64f, &ns::ownsFIRKernelTaps_64fc, &ns::ownsFIRDirect_64f, &ns::ownsFIRDirect_64f32f, \
         &ns::ownsFIRDirectNarrow_64f32f, &ns::ownsFIRDirect_64fc, &ns::ownsFIRDirect_64fc32fc}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_DIRECT_AT);
#undef QUILLON_DIRECT_AT
}

// A test at every level (QUILLON_AT_EVERY_LEVEL) with the level's kernels K, built by `at` from the level index:
// k, and the level as lv.
template <class K, K (*at)(int)>
class KernelsTest : public LevelTest {
 protected:
  K k = at(GetParam());
  int lv = GetParam();
};

// A value of type T stored at p, which need not be aligned for T.
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace quillon::test::fir64t
