// The double-precision fast path of the complex element-loop kernels: what the kernels (compiled for every code)
// see of it. The fast loops themselves are compiled for AVX2 + FMA (the L9 code, vecmath/complex/fast/*.cpp) and
// run only when the library serves the l9 level, the caller's MXCSR holds its default controls and no test has
// switched the fast path off. A fast loop gives dst, the status, the hook calls and the MXCSR flags exactly as the
// element loop does (see frame.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "quillon/status.h"
#include "quillon/types.h"
#include "vecmath/contract.h"

namespace quillon::vmframe {
extern std::atomic<int> g_level;
}

namespace quillon::vecmath {

// Off: every call runs the element loop (tests compare the two paths on the same data).
void SetComplexFastPathForTesting(bool enabled);
bool ComplexFastPathEnabled();

// The fast path's precondition on MXCSR: all six exceptions masked, rounding to nearest, FTZ and DAZ off (the
// flags, bits 0-5, may hold anything).
inline constexpr uint32_t kFastControlMask = 0xFFC0, kFastControl = 0x1F80;

}  // namespace quillon::vecmath

// The fast loops (defined in the L9 objects). Each runs the element loop of its function from element 0 to len - 1
// inside the kernel's x87 frame and returns the status; the caller clears the MXCSR flags 0-4 afterwards as the
// element loop's exit does. `tag` is the kernel's name object for the hook.
namespace quillon::L9::cfast {
using UnaryLoop = int (*)(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int SinLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int CosLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int TanLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int SinhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int CoshLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int TanhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int Log10Loop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
// Pow (src2 given) and Powx (src2 null, `value` the exponent).
int PowLoop(const Complex32f* src1, const Complex32f* src2, Complex32f value, Complex32f* dst, int len,
            const char* tag);
}  // namespace quillon::L9::cfast

namespace quillon::vecmath {
// True when this call may take a fast loop: l9 served, the fast path on, MXCSR's controls the default.
inline bool ComplexFastPathWanted() {
  return vmframe::g_level.load(std::memory_order_relaxed) == 6 && ComplexFastPathEnabled() &&
         (ReadMxcsr() & kFastControlMask) == kFastControl;
}
}  // namespace quillon::vecmath
