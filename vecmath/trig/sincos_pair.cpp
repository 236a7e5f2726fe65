// Sine-cosine kernels of the EX and E7 tables (the E7 kernels serve the U8 and Y8 tables too): blocks on SSE
// vectors reduced by the nearest multiple of pi/2 (in double for the high-accuracy kernels, in single otherwise)
// with a sine and a cosine polynomial and the quadrant rule; every element of a block with an element above 10000
// in magnitude, an infinity or a NaN goes through the one-element routine.
#include "vecmath/code.h"

#include "frame/simd.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"
#include "vecmath/trig/trig_elem.h"

#if QUILLON_CODE <= QUILLON_CODE_E7

namespace quillon::QUILLON_CODE_NS {
namespace {

using ElemFn = void (*)(int, const float*, float*, float*, StatusCode*);

using namespace vm;

enum Flavour { kLA, kHA, kA11 };

// Lanes above 10000 in magnitude, infinities and NaNs.
inline bool AnyLarge(VF4 x) {
  const VI4 a = As<VI4>(x) & 0x7FFFFFFF;
  return _mm_movemask_ps(As<__m128>(a > 0x461C4000)) != 0;
}

// The sines and cosines of four lanes. `kElement`: the element loop's order of the high-accuracy sine.
template <Flavour kFl, bool kElement>
inline void SinCos4(VF4 xs, VF4& sine, VF4& cosine) {
  // the element loops of the high-accuracy and low-accuracy kernels take |x| and give the sine the sign of x
  constexpr bool kAbs = kElement && kFl != kA11;
  const VU4 sx = kAbs ? As<VU4>(xs) & 0x80000000u : VU4{};
  const VF4 x = kAbs ? As<VF4>(As<VU4>(xs) & 0x7FFFFFFFu) : xs;
  const VF4 t = x * F(0x3F22F983) + F(0x4B400000);
  const VF4 n = t - F(0x4B400000);
  const VU4 m = As<VU4>(t) & 0x7FFFFF;
  VF4 s, c;
  if constexpr (kFl == kHA) {
    const VD4 xd = __builtin_convertvector(x, VD4), nd = __builtin_convertvector(n, VD4);
    const VD4 r = (xd + nd * D(0xBFF921FB54440000)) - nd * D(0x3D868C234C4C6629);
    const VD4 z = r * r;
    constexpr double S1 = D(0xBFC55554527AF340), S2 = D(0x3F811073AFCE563F), S3 = D(0xBF29943E0FBEA90A),
                     C2 = D(0x3FA55554A115B568), C3 = D(0xBF56C0C33A81BD97), C4 = D(0x3EF99EB9C49F772E);
    VD4 p = S3 * z + S2;
    p = p * z + S1;
    VD4 sd;
    if constexpr (kElement) {
      p = p * z;
      p = p * r;
      sd = p + r;
    } else {
      p = p * z + 1.0;
      sd = p * r;
    }
    VD4 q = C4 * z + C3;
    q = q * z + C2;
    q = q * z - 0.5;
    q = q * z + 1.0;
    s = __builtin_convertvector(sd, VF4);
    c = __builtin_convertvector(q, VF4);
  } else {
    VF4 r = (x - n * F(0x3FC90000)) - n * F(0x39FDA000);
    if constexpr (kFl == kLA) {
      r = (r - n * F(0x33A22000)) - n * F(0x2C34611A);
    } else {
      r = r - n * F(0x33A22169);
    }
    const VF4 z = r * r;
    VF4 p, q;
    if constexpr (kFl == kLA) {
      p = F(0xB94CA1F0) * z + F(0x3C08839D);
      p = p * z + F(0xBE2AAAA3);
      q = F(0x37CCF5CE) * z + F(0xBAB6061A);
      q = q * z + F(0x3D2AAAA5);
      q = q * z - 0.5f;
    } else {
      p = F(0x3C05BF49) * z + F(0xBE2AA214);
      q = F(0x3D25B7C3) * z + F(0xBEFFE09E);
    }
    p = p * z + 1.0f;
    s = p * r;
    c = q * z + 1.0f;
  }
  const VU4 odd = m & 1;
  const VU4 sinSign = ((m - odd) & 2) << 30, cosSign = ((m + odd) & 2) << 30;
  const VI4 swap = odd == 1;
  sine = As<VF4>(As<VU4>(swap ? c : s) ^ sinSign ^ sx);
  cosine = As<VF4>(As<VU4>(swap ? s : c) ^ cosSign);
}

template <Flavour kFl, int B>
StatusCode SinCosPairKernel(const float* src, float* dsin, float* dcos, int len, ElemFn element) {
  if (const int e = vecmath::CheckPointersFirst(len, {dcos, dsin, src})) return e;
  vecmath::FpGuard guard;
  StatusCode status = tulStsNoErr;
  const int blocks = len / B * B;
  int i = 0;
  for (; i < blocks; i += B) {
    VF4 x[B / 4];
    bool large = false;
    for (int k = 0; k < B / 4; ++k) {
      x[k] = simd::Load<VF4>(src + i + 4 * k);
      large |= AnyLarge(x[k]);
    }
    if (large) {
      for (int k = 0; k < B; ++k) element(i + k, src, dsin, dcos, &status);
      continue;
    }
    VF4 s[B / 4], c[B / 4];
    for (int k = 0; k < B / 4; ++k) SinCos4<kFl, false>(x[k], s[k], c[k]);
    for (int k = 0; k < B / 4; ++k) simd::Store(dsin + i + 4 * k, s[k]);
    for (int k = 0; k < B / 4; ++k) simd::Store(dcos + i + 4 * k, c[k]);
  }
  for (; i < len; ++i) {
    const VF4 x = simd::Splat<VF4>(src[i]);
    if (AnyLarge(x)) {
      element(i, src, dsin, dcos, &status);
      continue;
    }
    VF4 s, c;
    SinCos4<kFl, true>(x, s, c);
    dsin[i] = s[0];
    dcos[i] = c[0];
  }
  return status;
}

// The formula of each slot of tulsSinCos_32f at EX and E7 (E9 and L9: sincos_blocks.cpp).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSinCosKernel(const float* pSrc, float* pSin, float* pCos, int len) {
  using A = vm::Accuracy;
  if constexpr (F == A::kHA)
    return SinCosPairKernel<kHA, kCode == kEX ? 4 : 8>(pSrc, pSin, pCos, len, vecmath::ownsSinCosElem_HA);
  else if constexpr (F == A::kLA && kCode == kE7)
    return SinCosPairKernel<kLA, 8>(pSrc, pSin, pCos, len, vecmath::ownsSinCosElem_LA);
  else if constexpr (F == A::kA11 && kCode == kE7)
    return SinCosPairKernel<kA11, 8>(pSrc, pSin, pCos, len, vecmath::ownsSinCosElem_A11);
  else return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sSinCos.h"

#endif  // QUILLON_CODE <= QUILLON_CODE_E7
