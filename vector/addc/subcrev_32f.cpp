// Subtracting single-precision real and complex vectors from a constant.
#include "frame/level.h"
#include "vector/addc/float_ops.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using addc::Op;

// The generic, AVX and AVX2 levels run an out-of-place complex call whose arrays overlap element by element in
// ascending order, each element read after the previous one was written; the other levels do not test.
inline constexpr bool kOrderedOverlap = kLevel == kMX || kLevel >= kE9;

bool Overlap(const void* a, const void* b, std::size_t bytes) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  return (x > y ? x - y : y - x) < bytes;
}

}  // namespace

StatusCode tulsSubCRev_32f(const float* pSrc, float val, float* pDst, int len) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  addc::RunFloat<Op::Rev, 1>(pSrc, pDst, static_cast<std::size_t>(len), val, val);
  return tulStsNoErr;
}

StatusCode tulsSubCRev_32f_I(float val, float* pSrcDst, int len) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  addc::RunFloat<Op::Rev, 1>(pSrcDst, pSrcDst, static_cast<std::size_t>(len), val, val);
  return tulStsNoErr;
}

StatusCode tulsSubCRev_32fc(const Complex32f* pSrc, Complex32f val, Complex32f* pDst, int len) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const std::size_t n = static_cast<std::size_t>(len);
  if (kOrderedOverlap && pSrc != pDst && Overlap(pSrc, pDst, 8 * n)) {
    // Both arrays are float data that may alias, so every load stays after the stores before it.
    const float* s = reinterpret_cast<const float*>(pSrc);
    float* d = reinterpret_cast<float*>(pDst);
    for (std::size_t i = 0; i < 2 * n; i += 2) {
      const float re = addc::LoadOne(s + i);
      const float im = addc::LoadOne(s + i + 1);
      addc::StoreOne(d + i, val.re - re);
      addc::StoreOne(d + i + 1, val.im - im);
    }
    return tulStsNoErr;
  }
  addc::RunFloat<Op::Rev, 2>(reinterpret_cast<const float*>(pSrc), reinterpret_cast<float*>(pDst), 2 * n, val.re,
                             val.im);
  return tulStsNoErr;
}

StatusCode tulsSubCRev_32fc_I(Complex32f val, Complex32f* pSrcDst, int len) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  addc::RunFloat<Op::Rev, 2>(reinterpret_cast<const float*>(pSrcDst), reinterpret_cast<float*>(pSrcDst),
                             2 * static_cast<std::size_t>(len), val.re, val.im);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
