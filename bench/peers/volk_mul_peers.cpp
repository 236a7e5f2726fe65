// VOLK's complex-product kernels, compiled here from VOLK's kernel headers for AVX2 + FMA (see the header).
#include "peers/volk_mul_peers.h"

#ifdef QUILLON_HAVE_VOLK_KERNELS
// VOLK's kernel headers compile each kernel only under its LV_HAVE_ macro, so these must stand
// before the includes or the functions called below would be undeclared.
#define LV_HAVE_AVX 1
#define LV_HAVE_AVX2 1
#define LV_HAVE_FMA 1
#include <volk/volk_32fc_s32fc_multiply_32fc.h>
#include <volk/volk_32fc_x2_multiply_32fc.h>

namespace quillon::bench {

// n counts complex elements, not floats. The u_ kernels use unaligned loads and stores.
void VolkMul_32fc_u_avx(Cf* d, const Cf* a, const Cf* b, unsigned n) { volk_32fc_x2_multiply_32fc_u_avx(d, a, b, n); }
void VolkMul_32fc_a_avx(Cf* d, const Cf* a, const Cf* b, unsigned n) { volk_32fc_x2_multiply_32fc_a_avx(d, a, b, n); }
void VolkMul_32fc_u_avx2_fma(Cf* d, const Cf* a, const Cf* b, unsigned n) {
  volk_32fc_x2_multiply_32fc_u_avx2_fma(d, a, b, n);
}
// Aligned loads and stores can fault on an array that is not 32-byte aligned.
void VolkMul_32fc_a_avx2_fma(Cf* d, const Cf* a, const Cf* b, unsigned n) {
  volk_32fc_x2_multiply_32fc_a_avx2_fma(d, a, b, n);
}
void VolkMulC_32fc_a_avx(Cf* d, const Cf* a, Cf v, unsigned n) { volk_32fc_s32fc_multiply_32fc_a_avx(d, a, v, n); }
void VolkMulC_32fc_a_avx_fma(Cf* d, const Cf* a, Cf v, unsigned n) {
  volk_32fc_s32fc_multiply_32fc_a_avx_fma(d, a, v, n);
}

}  // namespace quillon::bench
#endif
