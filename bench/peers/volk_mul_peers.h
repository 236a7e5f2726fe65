// VOLK's own complex-product kernels called directly (not through VOLK's dispatcher): its AVX and AVX2 + FMA
// kernels of x * y and x * constant, built for AVX2 + FMA without AVX-512 (the library's top level). Present when
// VOLK's kernel headers are installed (QUILLON_HAVE_VOLK_KERNELS).
#pragma once

#include <complex>

#if __has_include(<volk/volk_32fc_x2_multiply_32fc.h>) && __has_include(<volk/volk_32fc_s32fc_multiply_32fc.h>)
#define QUILLON_HAVE_VOLK_KERNELS 1

namespace quillon::bench {

using Cf = std::complex<float>;
// d = a * b, n elements; the a_ forms want 32-byte aligned arrays.
void VolkMul_32fc_u_avx(Cf* d, const Cf* a, const Cf* b, unsigned n);
void VolkMul_32fc_a_avx(Cf* d, const Cf* a, const Cf* b, unsigned n);
void VolkMul_32fc_u_avx2_fma(Cf* d, const Cf* a, const Cf* b, unsigned n);
void VolkMul_32fc_a_avx2_fma(Cf* d, const Cf* a, const Cf* b, unsigned n);
// d = a * v.
void VolkMulC_32fc_a_avx(Cf* d, const Cf* a, Cf v, unsigned n);
void VolkMulC_32fc_a_avx_fma(Cf* d, const Cf* a, Cf v, unsigned n);

}  // namespace quillon::bench
#endif
