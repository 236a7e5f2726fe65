// Splitting complex vectors into their parts and joining parts into complex vectors. Every level moves the 32-bit
// patterns unchanged (shuffles and plain copies, no arithmetic): NaN payloads, signalling NaNs, -0 and denormals
// arrive bit for bit and no floating-point flag is raised.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/cplx_simd.h"

#include <cstdint>
#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::V;

inline uint32_t Word(const float* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return u;
}
inline void PutWord(float* p, uint32_t u) { std::memcpy(p, &u, 4); }

// dst[k] = part of src[k]; each source vector pair is loaded before anything is stored, and the destination index
// never passes the source index, so dst may begin at the address of the source.
template <int kOdd>
void ExtractPart(const float* src, float* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    const V a = simd::Load<V>(src + 2 * i), b = simd::Load<V>(src + 2 * i + kL);
    simd::Store(dst + i, __builtin_shuffle(a, b, cx::PartIndex(kOdd)));
  }
  for (; i < len; ++i) PutWord(dst + i, Word(src + 2 * i + kOdd));
}

void ExtractBoth(const float* src, float* re, float* im, int len) {
  int i = 0;
  for (; len - i >= 2 * kL; i += 2 * kL) {
    V r0, m0, r1, m1;
    cx::LoadParts(src + 2 * i, r0, m0);
    cx::LoadParts(src + 2 * i + 2 * kL, r1, m1);
    simd::Store(re + i, r0);
    simd::Store(im + i, m0);
    simd::Store(re + i + kL, r1);
    simd::Store(im + i + kL, m1);
  }
  for (; len - i >= kL; i += kL) {
    V r, m;
    cx::LoadParts(src + 2 * i, r, m);
    simd::Store(re + i, r);
    simd::Store(im + i, m);
  }
  for (; i < len; ++i) {
    PutWord(re + i, Word(src + 2 * i));
    PutWord(im + i, Word(src + 2 * i + 1));
  }
}

// A missing part (null) is written as +0.
void Join(const float* re, const float* im, float* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    const V a = re != nullptr ? simd::Load<V>(re + i) : V{};
    const V b = im != nullptr ? simd::Load<V>(im + i) : V{};
    cx::StorePairs(dst + 2 * i, a, b);
  }
  for (; i < len; ++i) {
    PutWord(dst + 2 * i, re != nullptr ? Word(re + i) : 0u);
    PutWord(dst + 2 * i + 1, im != nullptr ? Word(im + i) : 0u);
  }
}

inline const float* Floats(const Complex32f* p) { return reinterpret_cast<const float*>(p); }
inline float* Floats(Complex32f* p) { return reinterpret_cast<float*>(p); }

}  // namespace

StatusCode tulsReal_32fc(const Complex32f* pSrc, float* pDstRe, int len) {
  if (pSrc == nullptr || pDstRe == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ExtractPart<0>(Floats(pSrc), pDstRe, len);
  return tulStsNoErr;
}

StatusCode tulsImag_32fc(const Complex32f* pSrc, float* pDstIm, int len) {
  if (pSrc == nullptr || pDstIm == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ExtractPart<1>(Floats(pSrc), pDstIm, len);
  return tulStsNoErr;
}

StatusCode tulsCplxToReal_32fc(const Complex32f* pSrc, float* pDstRe, float* pDstIm, int len) {
  if (pSrc == nullptr || pDstRe == nullptr || pDstIm == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ExtractBoth(Floats(pSrc), pDstRe, pDstIm, len);
  return tulStsNoErr;
}

// The destination is tested first, then the length, then whether any part is given.
StatusCode tulsRealToCplx_32f(const float* pSrcRe, const float* pSrcIm, Complex32f* pDst, int len) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (pSrcRe == nullptr && pSrcIm == nullptr) return tulStsNullPtrErr;
  Join(pSrcRe, pSrcIm, Floats(pDst), len);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
