// The double-complex routines behind the 32fc functions: one element of Complex64f, computed in x87 extended
// precision and rounded to double once per part. Compiled once. They need the x87 control word that the loop
// kernels force (all exceptions masked, 64-bit significand, rounding to nearest), leave the x87 flags for the
// caller to clear and report no status; a result part that rounds to a subnormal double raises the underflow
// condition in the SSE status register.
#pragma once

#include <cstdint>

#include "quillon/types.h"
#include "vecmath/contract.h"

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

// The kernels' x87 frame is vecmath::X87Frame (vecmath/contract.h).
}  // namespace quillon::vecmath
