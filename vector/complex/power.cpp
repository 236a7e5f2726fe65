// Power spectrum: re*re + im*im per element, in single precision. Every level but l9 rounds both squares and then
// their sum. l9 fuses the sum (im*im rounded, then re*re + that square rounded once) for every element of the
// two-array form; the interleaved form at l9 fuses only the head elements before a 32-byte aligned destination
// (and every element when the destination is not even 4-byte aligned) and rounds separately elsewhere.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/cplx_simd.h"

#include <cstdint>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::V;

template <bool kFused, class T>
inline T Power(T re, T im) {
#if QUILLON_LEVEL >= QUILLON_L9
  if constexpr (kFused) return cx::FusedSumSquares(re, im);
#endif
  return cx::SumSquares(re, im);
}

// Loads precede stores in every step, so dst may equal either source.
template <bool kFused>
void PowerParts(const float* re, const float* im, float* dst, int len) {
  int i = 0;
  for (; len - i >= 2 * kL; i += 2 * kL) {
    const V a0 = simd::Load<V>(re + i), b0 = simd::Load<V>(im + i);
    const V a1 = simd::Load<V>(re + i + kL), b1 = simd::Load<V>(im + i + kL);
    simd::Store(dst + i, Power<kFused>(a0, b0));
    simd::Store(dst + i + kL, Power<kFused>(a1, b1));
  }
  for (; len - i >= kL; i += kL) simd::Store(dst + i, Power<kFused>(simd::Load<V>(re + i), simd::Load<V>(im + i)));
  for (; i < len; ++i) cx::Put(dst, i, Power<kFused>(cx::At(re, i), cx::At(im, i)));
}

// The destination index never passes the source index, so dst may begin at the address of the source.
template <bool kFused>
void PowerInterleaved(const float* src, float* dst, int len) {
  int i = 0;
  if constexpr (!kFused) {
    for (; len - i >= 2 * kL; i += 2 * kL) {
      const V a = cx::LoadSumSquares(src + 2 * i), b = cx::LoadSumSquares(src + 2 * i + 2 * kL);
      simd::Store(dst + i, a);
      simd::Store(dst + i + kL, b);
    }
  }
  for (; len - i >= kL; i += kL) {
    V re, im;
    cx::LoadParts(src + 2 * i, re, im);
    simd::Store(dst + i, Power<kFused>(re, im));
  }
  for (; i < len; ++i) cx::Put(dst, i, Power<kFused>(cx::At(src, 2 * i), cx::At(src, 2 * i + 1)));
}

}  // namespace

StatusCode tulsPowerSpectr_32f(const float* pSrcRe, const float* pSrcIm, float* pDst, int len) {
  if (pSrcRe == nullptr || pSrcIm == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  PowerParts<kLevel == kL9>(pSrcRe, pSrcIm, pDst, len);
  return tulStsNoErr;
}

StatusCode tulsPowerSpectr_32fc(const Complex32f* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const float* src = reinterpret_cast<const float*>(pSrc);
  if constexpr (kLevel == kL9) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(pDst);
    if (a % 4 != 0) {
      PowerInterleaved<true>(src, pDst, len);
      return tulStsNoErr;
    }
    int head = 0;
    if ((a & 0x1c) != 0) {
      head = 8 - static_cast<int>((a / 4) % 8);
      if (head > len) head = len;
      PowerInterleaved<true>(src, pDst, head);
    }
    if (head < len) PowerInterleaved<false>(src + 2 * head, pDst + head, len - head);
  } else {
    PowerInterleaved<false>(src, pDst, len);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
