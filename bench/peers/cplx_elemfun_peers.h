// Peers of the complex elementary-function benchmark: glibc's <complex.h> single-precision functions in plain loops,
// and for the exponential, logarithm and square root loops built from SLEEF's AVX2 u10 real kernels (8 elements at a
// time, the tail through a block padded with ones). Data are interleaved (re, im) floats.
#pragma once

namespace quillon::peers {

using CplxLoop = void (*)(const float* z, float* d, int n);
using CplxPowLoop = void (*)(const float* a, const float* b, float* d, int n);
using CplxPowxLoop = void (*)(const float* a, float re, float im, float* d, int n);

// By the library's function name ("Exp", "Ln", ...): the glibc loop (cexpf, clogf, ...; Ln is clogf, Log10 clog10f)
// and the SLEEF-built loop (null for the other functions or without SLEEF).
struct CplxPeers {
  CplxLoop glibc, sleefU10;
};
CplxPeers CplxPeersOf(const char* function);
CplxPowLoop CplxPowGlibc();    // cpowf element by element
CplxPowxLoop CplxPowxGlibc();  // cpowf with one exponent

// Long-double references from glibc (cexpl, ...) for one element; Pow and Powx through cpowl.
void CplxReference(const char* function, long double re, long double im, long double wre, long double wim,
                   long double* outRe, long double* outIm);

}  // namespace quillon::peers
