// Element-wise products of single-precision vectors: real by real, complex by complex, real by complex.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/mul/mul_simd.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using mul::kF;

// Real products. Every level gives fl(a*b); the loops differ in width only.
void ownsMul_32f(const float* a, const float* b, float* d, std::ptrdiff_t len) {
  mul::Walk<kF, 4>(
      d, len, 2 * kF, [&](std::ptrdiff_t i) { d[i] = a[i] * b[i]; },
      [&](std::ptrdiff_t i) { return simd::Load<VF>(a + i) * simd::Load<VF>(b + i); },
      [&](std::ptrdiff_t i, VF r) { mul::StoreF(d + i, r); });
}

// Complex products, walked in steps of four elements whose inputs are all read before any result is stored (the
// 128-bit levels m7 to y8): one element first when dst is 8 but not 16 bytes past a boundary; no step below 5.
void ownsMul_32fc_Steps4(const Complex32f* x, const Complex32f* y, Complex32f* d, std::ptrdiff_t len,
                         bool mayStream) {
  std::ptrdiff_t i = 0;
  if (len >= 5) {
    if (reinterpret_cast<uintptr_t>(d) % 16 == 8) {
      d[0] = mul::CMul(x[0], y[0]);
      i = 1;
    }
    const std::ptrdiff_t steps = (len - i) / 4;
    const bool stream = mayStream && steps > 10922 && reinterpret_cast<uintptr_t>(d + i) % 16 == 0 &&
                        reinterpret_cast<uintptr_t>(x + i) % 16 == 0 && reinterpret_cast<uintptr_t>(y + i) % 16 == 0;
    if (stream) {
      for (std::ptrdiff_t s = 0; s < steps; ++s, i += 4) {
        const VF4 r0 = mul::CMulV(mul::LoadC<VF4>(x + i), mul::LoadC<VF4>(y + i));
        const VF4 r1 = mul::CMulV(mul::LoadC<VF4>(x + i + 2), mul::LoadC<VF4>(y + i + 2));
        simd::StoreStream<VF4>(d + i, r0);
        simd::StoreStream<VF4>(d + i + 2, r1);
      }
      simd::StoreFence();
    } else {
      for (std::ptrdiff_t s = 0; s < steps; ++s, i += 4) {
        const VF4 x0 = mul::LoadC<VF4>(x + i), x1 = mul::LoadC<VF4>(x + i + 2);
        const VF4 y0 = mul::LoadC<VF4>(y + i), y1 = mul::LoadC<VF4>(y + i + 2);
        const VF4 r0 = mul::CMulV(x0, y0), r1 = mul::CMulV(x1, y1);
        mul::StoreC(d + i, r0);
        mul::StoreC(d + i + 2, r1);
      }
    }
  }
  for (; i < len; ++i) d[i] = mul::CMul(x[i], y[i]);
}

// Complex products d = x*y at the levels that test for overlap (mx, e9, l9). Arrays that overlap get the
// element-by-element result: through the vector steps where those give it (d equal to a source, below it, or a
// vector or more above), else strictly one element after another.
void ownsMul_32fc_Checked(const Complex32f* x, const Complex32f* y, Complex32f* d, std::ptrdiff_t len) {
  if (!mul::StepsKeepOrder(d, x) || !mul::StepsKeepOrder(d, y)) {
    // Each element read whole after the previous store (byte copies: the arrays may overlap at any byte distance),
    // not a vectorised copy of this loop.
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      asm volatile("");
      const Complex32f a = simd::LoadOne(x + i), b = simd::LoadOne(y + i);
      simd::StoreOne(d + i, mul::CMul(a, b));
    }
    return;
  }
  mul::Walk<kF / 2, 8>(
      d, len, 8, [&](std::ptrdiff_t i) { d[i] = mul::CMul(x[i], y[i]); },
      [&](std::ptrdiff_t i) {
        return mul::CMulV(mul::Held(mul::LoadC<VF>(x + i)), mul::Held(mul::LoadC<VF>(y + i)));
      },
      [&](std::ptrdiff_t i, VF r) { mul::StoreC(d + i, r); });
}

void ownsMul_32fc(const Complex32f* x, const Complex32f* y, Complex32f* d, std::ptrdiff_t len, bool inPlace) {
  if constexpr (kLevel >= kM7 && kLevel <= kY8) ownsMul_32fc_Steps4(x, y, d, len, kLevel == kM7 && !inPlace);
  else ownsMul_32fc_Checked(x, y, d, len);
}

// The real factors r[i .. i+kF) spread over two complex vectors: (r0, r0, r1, r1, ...) and the upper half.
inline void SpreadReal(VF r, VF& lo, VF& hi) {
#if QUILLON_LEVEL >= QUILLON_E9
  lo = __builtin_shuffle(r, mul::IntLanes<VF>{0, 0, 1, 1, 2, 2, 3, 3});
  hi = __builtin_shuffle(r, mul::IntLanes<VF>{4, 4, 5, 5, 6, 6, 7, 7});
#else
  lo = __builtin_shuffle(r, mul::IntLanes<VF>{0, 0, 1, 1});
  hi = __builtin_shuffle(r, mul::IntLanes<VF>{2, 2, 3, 3});
#endif
}

struct Pair {
  VF lo, hi;
};

// Real by complex: both parts of c[i] times r[i], each product rounded once.
void ownsMul_32f32fc(const float* r, const Complex32f* c, Complex32f* d, std::ptrdiff_t len) {
  if constexpr (kLevel == kMX) {
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      d[i].re = r[i] * c[i].re;
      d[i].im = r[i] * c[i].im;
    }
  } else {
    mul::Walk<kF, 8>(
        d, len, 0,
        [&](std::ptrdiff_t i) {
          const Complex32f v = c[i];
          const float f = r[i];
          d[i] = Complex32f{f * v.re, f * v.im};
        },
        [&](std::ptrdiff_t i) {
          VF lo, hi;
          SpreadReal(mul::Held(simd::Load<VF>(r + i)), lo, hi);
          return Pair{mul::LoadC<VF>(c + i) * lo, mul::LoadC<VF>(c + i + kF / 2) * hi};
        },
        [&](std::ptrdiff_t i, Pair p) {
          mul::StoreC(d + i, p.lo);
          mul::StoreC(d + i + kF / 2, p.hi);
        });
  }
}

}  // namespace

StatusCode tulsMul_32f(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32f(pSrc1, pSrc2, pDst, len);
  return tulStsNoErr;
}

StatusCode tulsMul_32f_I(const float* pSrc, float* pSrcDst, int len) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32f(pSrc, pSrcDst, pSrcDst, len);
  return tulStsNoErr;
}

StatusCode tulsMul_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, Complex32f* pDst, int len) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32fc(pSrc1, pSrc2, pDst, len, false);
  return tulStsNoErr;
}

// srcDst[n] = srcDst[n] * src[n]: the accumulator is the first factor.
StatusCode tulsMul_32fc_I(const Complex32f* pSrc, Complex32f* pSrcDst, int len) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32fc(pSrcDst, pSrc, pSrcDst, len, true);
  return tulStsNoErr;
}

StatusCode tulsMul_32f32fc(const float* pSrc1, const Complex32f* pSrc2, Complex32f* pDst, int len) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32f32fc(pSrc1, pSrc2, pDst, len);
  return tulStsNoErr;
}

StatusCode tulsMul_32f32fc_I(const float* pSrc, Complex32f* pSrcDst, int len) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsMul_32f32fc(pSrc, pSrcDst, pSrcDst, len);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
