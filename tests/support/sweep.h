// Exhaustive sweeps and their light form.
//
// The plain build runs every sweep in full (every byte pair, every offset, every length up to a bound). With the
// environment variable QUILLON_LIGHT_SWEEP set to anything but "0" (CI sets it for the sanitizer build, whose
// instrumented code runs 10-50 times slower), a sweep keeps only its boundary cases: the first and last few values,
// every threshold crossing, every status and every level, with a coarse stride through the interior. A test decides
// what its boundaries are; these helpers only say whether to thin and how.
#pragma once

#include <initializer_list>
#include <vector>

namespace quillon::test {

// Whether QUILLON_LIGHT_SWEEP asks for the light form (read once).
bool LightSweep();

// The stride through the interior of a sweep: 1 in full, `light` in the light form.
inline int SweepStride(int light) { return LightSweep() ? light : 1; }

// The values lo..hi (inclusive) in full; in the light form lo..lo+edge-1, hi-edge+1..hi, every `stride`-th value
// between them and each of `extra` (threshold crossings) that lies in range, ascending and without repeats.
std::vector<int> SweepValues(int lo, int hi, int edge = 4, int stride = 17, std::initializer_list<int> extra = {});

// Address offsets 0..n-1 (n a power of two: the alignments of one vector or cache line) in full; in the light form
// 0..4, n-2, n-1 and each power of two below n with its neighbours: odd, 2 mod 4, 8 mod 16 ... and the last heads.
std::vector<int> SweepOffsets(int n);

}  // namespace quillon::test
