// Sine and cosine kernels of the EX and E7 tables: blocks on SSE vectors (the n-and-reduction in double for the
// high-accuracy kernels, everything in single precision for the low-accuracy and 11-bit kernels), and every element
// of a block with a large, infinite or NaN element through the one-element routines.
#include "vecmath/code.h"

#include "frame/simd.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"
#include "vecmath/trig/trig_elem.h"

#if QUILLON_CODE <= QUILLON_CODE_E7

namespace quillon::QUILLON_CODE_NS {
namespace {

using ElemFn = void (*)(int, const float*, float*, StatusCode*);

using namespace vm;

constexpr float kInvPi = F(0x3EA2F983);
constexpr float kHalfPi = F(0x3FC90FDB);
constexpr int32_t k10000 = 0x461C4000;
constexpr int32_t k4000 = 0x457A0000;

// Lanes above the threshold in magnitude (bit patterns compared as signed integers): large, infinite or NaN.
inline uint32_t Above(VF4 x, int32_t threshold) {
  const VI4 a = As<VI4>(x) & 0x7FFFFFFF;
  return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(a > threshold)));
}

// ---- double design: EX and E7 high accuracy ------------------------------------------------------------------

template <bool kCosine>
inline VF4 DoubleDesign(VF4 x) {
  constexpr double kMinusPiHigh = D(0xC00921FB54440000), kPiLow = D(0x3D968C234C4C6629),
                   c1 = D(0x3FF000000089705F), c3 = D(0xBFC55554AE8BA1BD), c5 = D(0x3F8110EE64CD0933),
                   c7 = D(0xBF29F75E2C166F94), c9 = D(0x3EC5E0A329A17541);
  const VF4 q = kCosine ? (x + kHalfPi) * kInvPi : x * kInvPi;
  const VI4 n = As<VI4>(_mm_cvtps_epi32(As<__m128>(q)));  // the caller's rounding mode
  VF4 out;
  for (int h = 0; h < 4; h += 2) {
    VD2 xd = {x[h], x[h + 1]};
    VD2 m = {static_cast<double>(n[h]), static_cast<double>(n[h + 1])};
    if (kCosine) m = m - 0.5;
    const VD2 r = (xd + m * kMinusPiHigh) - m * kPiLow;
    const VD2 r2 = r * r;
    const VD2 p = ((((c9 * r2 + c7) * r2 + c5) * r2 + c3) * r2 + c1) * r;
    out[h] = static_cast<float>(p[0]);
    out[h + 1] = static_cast<float>(p[1]);
  }
  return As<VF4>(As<VU4>(out) ^ (As<VU4>(n) << 31));
}

// ---- single design: E7 low accuracy and 11 bits --------------------------------------------------------------

enum Flavour { kLA, kA11 };

template <bool kCosine, Flavour kFlavour>
inline VF4 SingleDesign(VF4 x) {
  constexpr float kShift = 12582912.0f;
  const VU4 sign = As<VU4>(x) & 0x80000000u;
  const VF4 a = kCosine ? x : As<VF4>(As<VU4>(x) & 0x7FFFFFFFu);
  const VF4 t = kCosine ? (x + kHalfPi) * kInvPi + kShift : a * kInvPi + kShift;
  VF4 m = t - kShift;
  if (kCosine) m = m - 0.5f;
  const VU4 odd = As<VU4>(t) << 31;
  VF4 r;
  if constexpr (kFlavour == kLA) {
    r = (((a - m * F(0x40490000)) - m * F(0x3A7DA000)) - m * F(0x34222000)) - m * F(0x2CB4611A);
  } else if constexpr (!kCosine) {
    r = (a - m * F(0x40490000)) - m * F(0x3A7DAA22);
  } else {
    r = ((a - m * F(0x40490000)) - m * F(0x3A7DA000)) - m * F(0x34222169);
  }
  const VF4 rs = As<VF4>(As<VU4>(r) ^ odd);
  const VF4 r2 = r * r;
  VF4 result;
  if constexpr (kFlavour == kLA) {
    constexpr float s3 = F(0xBE2AAAA5), s5 = F(0x3C088773), s7 = F(0xB94FBAF1), s9 = F(0x362F0519);
    result = ((((s9 * r2 + s7) * r2 + s5) * r2 + s3) * r2) * rs + rs;
  } else {
    constexpr float t3 = F(0xBE2AAAA6), t5 = F(0x3C08876A), t7 = F(0xB94FB7FF);
    if constexpr (!kCosine) {
      result = ((t7 * r2 + t5) * r2 + t3) * (rs * r2) + rs;
    } else {
      result = (((t7 * r2 + t5) * r2 + t3) * r2 + 1.0f) * rs;
    }
  }
  return kCosine ? result : As<VF4>(As<VU4>(result) ^ sign);
}

// The loop: blocks of B from index 0 while `more(i)`; a block with an element above the threshold goes element by
// element through `elem`; the tail element by element, each by the vector arithmetic on one lane or by `elem`.
template <int B, bool kStrictBlocks, class Arith>
StatusCode Kernel(const float* src, float* dst, int len, int32_t threshold, Arith arith, ElemFn elem) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  StatusCode status = tulStsNoErr;
  // EX and E7 HA leave the last 1 to B elements to the tail; LA and A11 only len % B
  const int blocks = kStrictBlocks ? len - B : len / B * B;
  int i = 0;
  for (; kStrictBlocks ? i < blocks : i + B <= blocks; i += B) {
    VF4 x[B / 4];
    uint32_t above = 0;
    for (int k = 0; k < B / 4; ++k) {
      x[k] = simd::Load<VF4>(src + i + 4 * k);
      above |= Above(x[k], threshold);
    }
    if (above) {
      for (int k = 0; k < B; ++k) elem(i + k, src, dst, &status);
      continue;
    }
    for (int k = 0; k < B / 4; ++k) simd::Store(dst + i + 4 * k, arith(x[k]));
  }
  for (; i < len; ++i) {
    const VF4 x = simd::Splat<VF4>(src[i]);
    if (Above(x, threshold) & 1) {
      elem(i, src, dst, &status);
    } else {
      dst[i] = arith(x)[0];
    }
  }
  return status;
}

// The formula of each slot of tulsSin_32f and tulsCos_32f at EX and E7 (the other codes: sincos_blocks.cpp).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSinKernel(const float* pSrc, float* pDst, int len) {
  using A = vm::Accuracy;
  if constexpr (F == A::kHA)
    return Kernel<kCode == kEX ? 4 : 16, true>(pSrc, pDst, len, k10000, DoubleDesign<false>, vecmath::ownsSinElem_HA);
  else if constexpr (F == A::kLA && kCode == kE7)
    return Kernel<8, false>(pSrc, pDst, len, k10000, SingleDesign<false, kLA>, vecmath::ownsSinElem_LA);
  else if constexpr (F == A::kA11 && kCode == kE7)
    return Kernel<8, false>(pSrc, pDst, len, k4000, SingleDesign<false, kA11>, vecmath::ownsSinElem_A11);
  else return vm::NoKernel<F>();
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sCosKernel(const float* pSrc, float* pDst, int len) {
  using A = vm::Accuracy;
  if constexpr (F == A::kHA)
    return Kernel<kCode == kEX ? 4 : 16, true>(pSrc, pDst, len, k10000, DoubleDesign<true>, vecmath::ownsCosElem_HA);
  else if constexpr (F == A::kLA && kCode == kE7)
    return Kernel<8, false>(pSrc, pDst, len, k10000, SingleDesign<true, kLA>, vecmath::ownsCosElem_LA);
  else if constexpr (F == A::kA11 && kCode == kE7)
    return Kernel<8, false>(pSrc, pDst, len, k10000, SingleDesign<true, kA11>, vecmath::ownsCosElem_A11);
  else return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sSin.h"
#include "elemfun/kernel_slots/sCos.h"

#endif  // QUILLON_CODE <= QUILLON_CODE_E7
