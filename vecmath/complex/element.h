// The element step of the 32fc kernels and their exit rule: an element widened to Complex64f, handed to its
// double-complex routine under the x87 frame, narrowed back under the caller's MXCSR (rounding mode and masks),
// with the underflow condition raised for a part that narrows to a subnormal float. Include after
// vecmath/code.h.
#pragma once

#include <cmath>
#include <cstring>

#include "vecmath/complex/complex.h"
#include "vecmath/contract.h"

namespace quillon::QUILLON_CODE_NS::cplx {

// Finite and nonzero (a subnormal counts): the parts whose overflow is reported.
inline bool Regular(float part) {
  const uint32_t m = Bits(part) & 0x7FFFFFFFu;
  return m != 0 && m < 0x7F800000u;
}
inline bool Regular(Complex32f z) { return Regular(z.re) && Regular(z.im); }
inline bool IsInf(float part) { return (Bits(part) & 0x7FFFFFFFu) == 0x7F800000u; }
inline bool IsSubnormal(float part) {
  const uint32_t m = Bits(part) & 0x7FFFFFFFu;
  return m != 0 && m < 0x00800000u;
}

inline Complex64f Widen(Complex32f a) {
  volatile float re = a.re, im = a.im;  // converted at run time, under the caller's MXCSR
  return Complex64f{static_cast<double>(re), static_cast<double>(im)};
}

inline Complex32f Narrow(const Complex64f& r) {
  volatile double re = r.re, im = r.im;
  Complex32f out{static_cast<float>(re), static_cast<float>(im)};
  if (IsSubnormal(out.re) || IsSubnormal(out.im)) {
    volatile float m = 0x1p-126f;
    volatile float p = m * m;  // underflow and inexact under the caller's masks
    (void)p;
  }
  asm volatile("" : : : "memory");
  return out;
}

inline Complex32f Step(vecmath::CplxRoutine f, Complex32f a) {
  const Complex64f z = Widen(a);
  Complex64f r;
  f(&r, &z);
  return Narrow(r);
}

inline Complex32f StepPow(Complex32f base, Complex32f exponent) {
  const Complex64f z = Widen(base), w = Widen(exponent);
  Complex64f r;
  vecmath::ownsCPow_64fc(&r, &z, &w);
  return Narrow(r);
}

// The exit rule on MXCSR: flags 0-4 cleared when any is set (the caller's too), the precision flag kept.
inline void ClearMxcsrFlags() {
  const uint32_t now = vecmath::ReadMxcsr();
  if (now & vecmath::kFlagsCleared) vecmath::WriteMxcsr(now & ~vecmath::kFlagsCleared);
}

}  // namespace quillon::QUILLON_CODE_NS::cplx
