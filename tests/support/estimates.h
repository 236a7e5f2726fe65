// The running processor's reciprocal and reciprocal-square-root estimates, for references that follow a kernel's
// steps from the estimate. Their exact values differ between processor makers (and models), so an expected result
// that passes through one is computed with these on the machine that runs the test, never read off one machine.
#pragma once

#include <immintrin.h>

namespace quillon::test {

// the packed instructions the kernels use, lane 0
inline float RcpEstimate(float x) { return _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(x))); }
inline float RsqrtEstimate(float x) { return _mm_cvtss_f32(_mm_rsqrt_ps(_mm_set1_ps(x))); }

}  // namespace quillon::test
