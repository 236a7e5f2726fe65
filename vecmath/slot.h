// What a kernel file gives the kernel slots generated from its functions' rows (the kernels= column of
// surface/elemfun/*.list, written to elemfun/kernel_slots/<table name>.h): one selector per function,
//
//   template <vm::Accuracy F>
//   QUILLON_KERNEL_SELECTOR StatusCode sSqrtKernel(const float* pSrc, float* pDst, int len) {
//     if constexpr (kCode == kEX && F == kHA) return ...;   // one line per slot the row names
//     ...
//     else return vm::NoKernel<F>();
//   }
//
// with the parameters of the function (a table code whose helpers are compiled only there keeps its lines in the
// same `#if` as the helpers, each group ending in `else`), then `#include "elemfun/kernel_slots/sSqrt.h"` after
// its namespace.
#pragma once

namespace quillon::QUILLON_CODE_NS::vm {

// The flavour of a kernel slot, as the rows name them (LA, HA, A11).
enum class Accuracy { kLA, kHA, kA11 };

// What a selector returns for a flavour it has no formula for; instantiated only when a row names such a slot,
// where it stops the build.
template <Accuracy>
inline constexpr bool kNoKernel = false;
template <Accuracy F>
StatusCode NoKernel() {
  static_assert(kNoKernel<F>,
                "the function's row (kernels= column) names a slot of this table code and flavour that the selector "
                "has no formula for");
  return 0;
}

}  // namespace quillon::QUILLON_CODE_NS::vm

// A selector is a plain inline function: the compiler folds it into each slot (an always_inline one would take
// another inlining path and allocate registers differently), so that the slot's code is that of its formula;
// tools/compare_disasm.py --follow-renames shows it.
#define QUILLON_KERNEL_SELECTOR inline
