// The entries of the two FFT engines of one level, the single-precision one (fft/f32/) and the double-precision
// one (fft/f64/), for the transforms and filters of the same level.
// Include after frame/level.h (inside a level source) or inside a level namespace (tests, through fft_entries.inc).
#pragma once

#include "frame/level.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "fft/fft_entries.inc"
}  // namespace quillon::QUILLON_LEVEL_NS
