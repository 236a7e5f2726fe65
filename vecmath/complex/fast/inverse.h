// The fast loops of the complex inverse functions (defined in the L9 objects, vecmath/complex/fast/inverse.cpp), in
// the form of vecmath/complex/fast/fast.h.
#pragma once

#include "quillon/status.h"
#include "quillon/types.h"

namespace quillon::L9::cfast {
int AsinLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int AcosLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int AtanLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int AsinhLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
int AcoshLoop(const Complex32f* src, Complex32f* dst, int len, const char* tag);
// The double-precision evaluation of four elements (0 Asin, 1 Acos, 2 Atan, 3 Asinh, 4 Acosh; both parts of each
// finite and nonzero); for tests.
void InverseEvalForTesting(int which, const double* x, const double* y, double* re, double* im);
// The fast loops' acceptance of four pairs of double results (the usable lanes as a bit mask; `tiny`: those that
// narrow to subnormals or zero; `maybeExact`: lanes usable once the precision flag is raised); for tests.
int InverseDecideForTesting(const double* re, const double* im, int* tiny, int* maybeExact);
}  // namespace quillon::L9::cfast
