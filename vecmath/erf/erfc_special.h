// The element routine of the AVX2 complementary error function kernels: erfc of one float, correctly rounded but
// for inputs within a hair of a rounding boundary, and its element status. The kernels reach it for the elements
// from 10.0541945 up and for NaNs; it is declared here for the tests, which call it over its whole input range.
#pragma once

namespace quillon::L9 {

// Writes erfc(*src) to *result and returns 17 (underflow) from 10.054194928818097 up, else 0.
int ownsErfcSpecial_32f(const float* src, float* result);

}  // namespace quillon::L9
