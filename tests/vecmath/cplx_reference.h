// Complex references in MPFR (no complex library needed): the principal values of the elementary functions
// from their textbook formulas, evaluated with 512-bit parts and rounded to double at the end.
#pragma once

#include <mpfr.h>

#include <cstdint>

namespace quillon::test::cref {

enum Fn { kExp, kLn, kLog10, kSqrt, kSin, kCos, kTan, kSinh, kCosh, kTanh, kAsin, kAcos, kAtan, kAsinh, kAcosh,
          kAtanh, kPow };

// f(z) for finite z off the branch cuts (for kPow, z^w = exp(w ln z)); parts rounded to double.
void Eval(Fn f, double zr, double zi, double wr, double wi, double* re, double* im);

}  // namespace quillon::test::cref
