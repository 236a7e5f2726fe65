// Long complex 32-bit vectors handed to a 32-bit routine: a vector of n complex elements is 2n integers, which a
// signed 32-bit count holds only up to n = 0x3ffffffe (0x7ffffffc integers). Level-independent, header-only.
#pragma once

#include <cstddef>

#include "quillon/status.h"

namespace quillon::chunking {

inline constexpr int kComplexChunk = 0x3ffffffe;  // complex elements per call of the 32-bit routine

// Runs call(offset, count) over the 2 * len integers of a complex vector: one call for a length up to
// kComplexChunk, otherwise whole chunks of 2 * kComplexChunk integers, then the remainder. offset counts integers
// from the start. A chunk whose status is not tulStsNoErr ends the loop with that status; without a remainder the
// result is tulStsNoErr. A length below 1 returns tulStsSizeErr before any call.
template <class Call>
inline StatusCode ForComplexChunks(int len, Call&& call) {
  if (len < 1) return tulStsSizeErr;
  if (len <= kComplexChunk) return call(std::ptrdiff_t{0}, 2 * len);
  std::ptrdiff_t offset = 0;
  int rest = len;
  while (rest >= kComplexChunk) {
    const StatusCode status = call(offset, 2 * kComplexChunk);
    if (status != tulStsNoErr) return status;
    offset += 2 * std::ptrdiff_t{kComplexChunk};
    rest -= kComplexChunk;
  }
  return rest > 0 ? call(offset, 2 * rest) : tulStsNoErr;
}

}  // namespace quillon::chunking
