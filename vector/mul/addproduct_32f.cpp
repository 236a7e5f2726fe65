// Product accumulation into single-precision vectors: srcDst += src1 * src2 (real and complex) and
// srcDst += src * val.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/mul/mul_simd.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using mul::kF;

// d + a*b: l9 rounds once (fused), every other level rounds the product and then the sum.
inline float Acc(float a, float b, float d) {
#if QUILLON_LEVEL >= QUILLON_L9
  return simd::Fma(a, b, d);
#else
  return a * b + d;
#endif
}
inline VF AccV(VF a, VF b, VF d) {
#if QUILLON_LEVEL >= QUILLON_L9
  return simd::Fma(a, b, d);
#else
  return a * b + d;
#endif
}

void ownsAddProduct_32f(const float* a, const float* b, float* d, std::ptrdiff_t len) {
  mul::Walk<kF, 4>(
      d, len, 2 * kF, [&](std::ptrdiff_t i) { d[i] = Acc(a[i], b[i], d[i]); },
      [&](std::ptrdiff_t i) { return AccV(simd::Load<VF>(a + i), simd::Load<VF>(b + i), simd::Load<VF>(d + i)); },
      [&](std::ptrdiff_t i, VF r) { mul::StoreF(d + i, r); });
}

void ownsAddProductC_32f(const float* a, float val, float* d, std::ptrdiff_t len) {
  const VF v = simd::Splat<VF>(val);
  mul::Walk<kF, 4>(
      d, len, 2 * kF, [&](std::ptrdiff_t i) { d[i] = Acc(a[i], val, d[i]); },
      [&](std::ptrdiff_t i) { return AccV(simd::Load<VF>(a + i), v, simd::Load<VF>(d + i)); },
      [&](std::ptrdiff_t i, VF r) { mul::StoreF(d + i, r); });
}

// Complex accumulation, a = src1[n], b = src2[n], d = srcDst[n]; every operation rounded on its own. Three orders:
//   A: re ((a.re b.re + d.re) - a.im b.im),  im ((a.re b.im + d.im) + a.im b.re)
//   B: re as A,                              im ((a.im b.re + d.im) + a.re b.im)   (accumulator first)
//   C: re ((a.re b.re - a.im b.im) + d.re),  im ((a.im b.re + a.re b.im) + d.im)   (product first)
struct Products {
  float rr, ii, ri, ir;  // a.re*b.re, a.im*b.im, a.re*b.im, a.im*b.re, each rounded
};
inline Products Prods(Complex32f a, Complex32f b) {
  return Products{mul::Rounded(a.re * b.re), mul::Rounded(a.im * b.im), mul::Rounded(a.re * b.im),
                  mul::Rounded(a.im * b.re)};
}
inline Complex32f AccA(Complex32f a, Complex32f b, Complex32f d) {
  const Products p = Prods(a, b);
  return Complex32f{(p.rr + d.re) - p.ii, (p.ri + d.im) + p.ir};
}
inline Complex32f AccB(Complex32f a, Complex32f b, Complex32f d) {
  const Products p = Prods(a, b);
  return Complex32f{(p.rr + d.re) - p.ii, (p.ir + d.im) + p.ri};
}
inline Complex32f AccC(Complex32f a, Complex32f b, Complex32f d) {
  const Products p = Prods(a, b);
  return Complex32f{(p.rr - p.ii) + d.re, (p.ir + p.ri) + d.im};
}
template <class V>
inline V AccBV(V a, V b, V d) {
  return mul::AddSub(a * mul::DupRe(b) + d, mul::SwapPairs(a) * mul::DupIm(b));
}
template <class V>
inline V AccCV(V a, V b, V d) {
  return mul::AddSub(a * mul::DupRe(b), mul::SwapPairs(a) * mul::DupIm(b)) + d;
}

// Levels m7 to y8: steps of four elements in order B when both sources are 16-byte aligned once srcDst is, in
// order C otherwise; single elements in order B.
void ownsAddProduct_32fc_Steps4(const Complex32f* a, const Complex32f* b, Complex32f* d, std::ptrdiff_t len) {
  std::ptrdiff_t i = 0;
  if (len >= 5) {
    const uintptr_t dAddr = reinterpret_cast<uintptr_t>(d);
    bool orderB = false;
    if (dAddr % 8 == 0) {
      if (dAddr % 16 == 8) {
        d[0] = AccB(a[0], b[0], d[0]);
        i = 1;
      }
      orderB = reinterpret_cast<uintptr_t>(a + i) % 16 == 0 && reinterpret_cast<uintptr_t>(b + i) % 16 == 0;
    }
    const std::ptrdiff_t end = i + (len - i) / 4 * 4;
    if (orderB) {
      for (; i < end; i += 4) {
        const VF4 r0 = AccBV(mul::LoadC<VF4>(a + i), mul::LoadC<VF4>(b + i), mul::LoadC<VF4>(d + i));
        const VF4 r1 = AccBV(mul::LoadC<VF4>(a + i + 2), mul::LoadC<VF4>(b + i + 2), mul::LoadC<VF4>(d + i + 2));
        mul::StoreC(d + i, r0);
        mul::StoreC(d + i + 2, r1);
      }
    } else {
      for (; i < end; i += 4) {
        const VF4 r0 = AccCV(mul::LoadC<VF4>(a + i), mul::LoadC<VF4>(b + i), mul::LoadC<VF4>(d + i));
        const VF4 r1 = AccCV(mul::LoadC<VF4>(a + i + 2), mul::LoadC<VF4>(b + i + 2), mul::LoadC<VF4>(d + i + 2));
        mul::StoreC(d + i, r0);
        mul::StoreC(d + i + 2, r1);
      }
    }
  }
  for (; i < len; ++i) d[i] = AccB(a[i], b[i], d[i]);
}

void ownsAddProduct_32fc(const Complex32f* a, const Complex32f* b, Complex32f* d, std::ptrdiff_t len) {
  if constexpr (kLevel == kMX) {
    for (std::ptrdiff_t i = 0; i < len; ++i) d[i] = AccA(a[i], b[i], d[i]);
  } else if constexpr (kLevel <= kY8) {
    ownsAddProduct_32fc_Steps4(a, b, d, len);
  } else {
    // e9 and l9: order C everywhere (no fused operation).
    mul::Walk<kF / 2, 8>(
        d, len, 0, [&](std::ptrdiff_t i) { d[i] = AccC(a[i], b[i], d[i]); },
        [&](std::ptrdiff_t i) { return AccCV(mul::LoadC<VF>(a + i), mul::LoadC<VF>(b + i), mul::LoadC<VF>(d + i)); },
        [&](std::ptrdiff_t i, VF r) { mul::StoreC(d + i, r); });
  }
}

}  // namespace

StatusCode tulsAddProduct_32f(const float* pSrc1, const float* pSrc2, float* pSrcDst, int len) {
  if (!pSrc1 || !pSrc2 || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsAddProduct_32f(pSrc1, pSrc2, pSrcDst, len);
  return tulStsNoErr;
}

StatusCode tulsAddProduct_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, Complex32f* pSrcDst, int len) {
  if (!pSrc1 || !pSrc2 || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsAddProduct_32fc(pSrc1, pSrc2, pSrcDst, len);
  return tulStsNoErr;
}

StatusCode tulsAddProductC_32f(const float* pSrc, float val, float* pSrcDst, int len) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsAddProductC_32f(pSrc, val, pSrcDst, len);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
