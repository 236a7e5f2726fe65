// Float-domain bit operations of eight float lanes. Include after vecmath/code.h.
#pragma once

#include "frame/simd.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::vm {

#ifdef __AVX__
// Bit operations, selects and a minimum of eight float lanes that stay in the floating-point domain (vandps, vxorps,
// vblendvps, vminps, vcmpps). Bit operations on the integer lanes of a float vector compile to vpand, vpxor and
// vpblendvb, and on the processors measured a value that passes from a floating-point operation through such an
// instruction and back arrives two cycles later: a formula whose dependent steps run through them several times pays
// that each time.
namespace fp {
inline VF8 And(VF8 v, uint32_t m) { return As<VF8>(_mm256_and_ps(As<__m256>(v), As<__m256>(simd::Splat<VF8>(F(m))))); }
inline VF8 Xor(VF8 v, VF8 w) { return As<VF8>(_mm256_xor_ps(As<__m256>(v), As<__m256>(w))); }
// Lanes of `v` where the lane mask `m` is all ones, +0 elsewhere.
inline VF8 Keep(IOf<VF8> m, VF8 v) { return As<VF8>(_mm256_and_ps(As<__m256>(m), As<__m256>(v))); }
// `a` where the lane mask `m` is all ones, `b` elsewhere.
inline VF8 Select(IOf<VF8> m, VF8 a, VF8 b) {
  return As<VF8>(_mm256_blendv_ps(As<__m256>(b), As<__m256>(a), As<__m256>(m)));
}
// a < b ? a : b, lane by lane (b where either is a NaN): Select(a < b, a, b) in one instruction.
inline VF8 Min(VF8 a, VF8 b) { return As<VF8>(_mm256_min_ps(As<__m256>(a), As<__m256>(b))); }
// ~(a < b): the lanes not below b, NaNs included.
inline IOf<VF8> NotLess(VF8 a, float b) {
  return As<IOf<VF8>>(_mm256_cmp_ps(As<__m256>(a), _mm256_set1_ps(b), _CMP_NLT_UQ));
}
// b <= a: the lanes at least b, NaNs excluded.
inline IOf<VF8> AtLeast(VF8 a, float b) {
  return As<IOf<VF8>>(_mm256_cmp_ps(_mm256_set1_ps(b), As<__m256>(a), _CMP_LE_OQ));
}
}  // namespace fp
#endif

}  // namespace quillon::QUILLON_CODE_NS::vm
