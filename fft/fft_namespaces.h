// The namespaces of the FFT engines. Each part has a level-independent half, compiled once (fft/common/), and a
// half compiled per level; both carry the same name, the level half inside the level's namespace:
//
//   quillon::fft                   what both engines share (copies, plan columns, allocator, bit-reversal tables)
//   quillon::fft::f32, ::f64       the spec record, plans, sizes and table builders of each engine
//   quillon::<level>::fft          the same, per level: the kernels written over the element type (kernels)
//   quillon::<level>::fft::f32     the single-precision codelets (codelets)
//   quillon::<level>::fft::f64     the double-precision codelets, pair-split and quad-split medium kernels, the
//                                  block passes both split forms share and the radix-2 combine passes (codelets,
//                                  pair, quad, blocks, combine)
//
// Each level half sees its level-independent half, so level code names both alike: fft::Copy, fft::f64::kLevels.
// Include after frame/level.h.
#pragma once

#include "fft/common/fft_plan.h"

namespace quillon::fft::f32 {}
namespace quillon::fft::f64 {}

namespace quillon::QUILLON_LEVEL_NS::fft {
using namespace quillon::fft;
namespace f32 {
using namespace quillon::fft::f32;
}  // namespace f32
namespace f64 {
using namespace quillon::fft::f64;
}  // namespace f64
}  // namespace quillon::QUILLON_LEVEL_NS::fft
