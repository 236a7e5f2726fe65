// Single-precision constant arithmetic: one IEEE addition or subtraction per part, under the caller's rounding
// and denormal settings, the same bits at every level.
#pragma once

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/addc/walk.h"

namespace quillon::QUILLON_LEVEL_NS::addc {

template <Op op, class X>
inline X ApplyFloat(X s, X c) {
  if constexpr (op == Op::Add)
    return s + c;
  else if constexpr (op == Op::Sub)
    return s - c;
  else
    return c - s;
}

// n parts of real data (kGroup 1, constant c0) or of complex data (kGroup 2, constant c0 + i c1).
template <Op op, std::size_t kGroup>
inline void RunFloat(const float* src, float* dst, std::size_t n, float c0, float c1) {
  if constexpr (kGroup == 1) c1 = c0;
  const VF cv = Pattern<VF>(c0, c1);
  Walk<VF, kGroup>(
      src, dst, n, [cv](VF s) { return ApplyFloat<op>(s, cv); },
      [c0, c1](std::size_t i, float s) { return ApplyFloat<op>(s, (i & 1) ? c1 : c0); });
}

}  // namespace quillon::QUILLON_LEVEL_NS::addc
