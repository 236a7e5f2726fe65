// The double-complex routines behind the 32fc functions: one element of Complex64f, computed in x87 extended
// precision and rounded to double once per part. Compiled once. They need the x87 control word that the loop
// kernels force (all exceptions masked, 64-bit significand, rounding to nearest), leave the x87 flags for the
// caller to clear and report no status; a result part that rounds to a subnormal double raises the underflow
// condition in the SSE status register.
#pragma once

#include <cstdint>

#include "quillon/types.h"

namespace quillon::vecmath {

using CplxRoutine = Complex64f* (*)(Complex64f* r, const Complex64f* z);

Complex64f* ownsCExp_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCSinh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCCosh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCSin_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCCos_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCTanh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCTan_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCLn_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCLog10_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCSqrt_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAcos_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAcosh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAsin_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAsinh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAtan_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAtanh_64fc(Complex64f* r, const Complex64f* z);
// base ^ exponent = exp(exponent * ln(base)), the product in double with separately rounded terms.
Complex64f* ownsCPow_64fc(Complex64f* r, const Complex64f* base, const Complex64f* exponent);

// ---- the x87 frame of the 32fc kernels ----------------------------------------------------------------------------

inline uint16_t ReadX87Control() {
  uint16_t w;
  asm volatile("fnstcw %0" : "=m"(w) : : "memory");
  return w;
}
inline void WriteX87Control(uint16_t w) { asm volatile("fldcw %0" : : "m"(w) : "memory"); }

inline constexpr uint16_t kX87Forced = 0x033F;  // all six exceptions masked, 64-bit significand, to nearest

// Forces the x87 word for the call unless (word & 0x0F3F) already is 0x033F (the caller's bits 6-7 and 12-15
// kept); at exit the x87 exception flags are cleared and the caller's word put back.
class X87Frame {
 public:
  X87Frame() : saved_(ReadX87Control()), changed_((saved_ & 0x0F3F) != kX87Forced) {
    if (changed_) WriteX87Control(static_cast<uint16_t>((saved_ & 0xF0C0) | kX87Forced));
  }
  ~X87Frame() {
    asm volatile("fnclex" : : : "memory");
    if (changed_) WriteX87Control(saved_);
  }
  X87Frame(const X87Frame&) = delete;
  X87Frame& operator=(const X87Frame&) = delete;

 private:
  uint16_t saved_;
  bool changed_;
};

}  // namespace quillon::vecmath
