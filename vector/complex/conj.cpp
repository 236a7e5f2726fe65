// Complex conjugation: out of place, in place and in reversed order. The real part is copied bit for bit. The
// imaginary part is negated by level:
//   mx:      the single-precision difference 0 - im under the caller's control register (a zero imaginary part
//            gives +0 in the default rounding mode, a signalling NaN is made quiet and raises the invalid flag);
//   m7..l9:  the sign bit inverted (+0 and -0 exchange, NaNs keep payload and signalling state, no flag raised).
// The correlation and the DCT set-up call these entries at their own level.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/complex.h"

#include <cstdint>
#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr int kL = simd::kLanes<VF>;
constexpr int kC = kL / 2;  // complex elements per vector
using IL = simd::IntLanes<VF>;

inline IL OddSignBits() {
  IL m{};
  for (int i = 1; i < kL; i += 2) m[i] = INT32_MIN;
  return m;
}

// Conjugates the interleaved pairs of one vector by the level's rule.
inline VF ConjV(VF x) {
  if constexpr (kLevel == kMX) {
    const IL odd = ~simd::EvenLanes<VF>();
    const IL bits = reinterpret_cast<IL>(x);
    // The real lanes enter the subtraction as +0, so they raise no flag; only the imaginary lanes are subtracted.
    const VF neg = VF{} - reinterpret_cast<VF>(bits & odd);
    return reinterpret_cast<VF>((bits & ~odd) | (reinterpret_cast<IL>(neg) & odd));
  } else {
    return reinterpret_cast<VF>(reinterpret_cast<IL>(x) ^ OddSignBits());
  }
}

// *to = conj(*from) for one element.
inline void ConjOne(const Complex32f* from, Complex32f* to) {
  uint32_t w[2];
  std::memcpy(w, from, sizeof w);
  if constexpr (kLevel == kMX) {
    volatile float zero = 0.0f;  // keeps the subtraction at run time, under the caller's rounding mode
    float im;
    std::memcpy(&im, &w[1], 4);
    im = zero - im;
    std::memcpy(&w[1], &im, 4);
  } else {
    w[1] ^= 0x80000000u;
  }
  std::memcpy(to, w, sizeof w);
}

// Every vector is loaded before it is stored at the same place, so dst may equal src.
void ConjRun(const Complex32f* src, Complex32f* dst, int len) {
  const float* s = reinterpret_cast<const float*>(src);
  float* d = reinterpret_cast<float*>(dst);
  int i = 0;
  for (; len - i >= 4 * kC; i += 4 * kC) {
    const VF a = simd::Load<VF>(s + 2 * i), b = simd::Load<VF>(s + 2 * i + kL);
    const VF c = simd::Load<VF>(s + 2 * i + 2 * kL), e = simd::Load<VF>(s + 2 * i + 3 * kL);
    simd::Store(d + 2 * i, ConjV(a));
    simd::Store(d + 2 * i + kL, ConjV(b));
    simd::Store(d + 2 * i + 2 * kL, ConjV(c));
    simd::Store(d + 2 * i + 3 * kL, ConjV(e));
  }
  for (; len - i >= kC; i += kC) simd::Store(d + 2 * i, ConjV(simd::Load<VF>(s + 2 * i)));
  for (; i < len; ++i) ConjOne(src + i, dst + i);
}

constexpr IL ReversePairs() {
  IL m{};
  for (int i = 0; i < kC; ++i) {
    m[2 * i] = 2 * (kC - 1 - i);
    m[2 * i + 1] = 2 * (kC - 1 - i) + 1;
  }
  return m;
}

// dst[k] = conj(src[len - 1 - k]); source and destination must not overlap.
void ConjFlipRun(const Complex32f* src, Complex32f* dst, int len) {
  const float* s = reinterpret_cast<const float*>(src);
  float* d = reinterpret_cast<float*>(dst);
  int i = 0;
  for (; len - i >= 2 * kC; i += 2 * kC) {
    const VF a = simd::Load<VF>(s + 2 * (len - i - kC)), b = simd::Load<VF>(s + 2 * (len - i - 2 * kC));
    simd::Store(d + 2 * i, ConjV(__builtin_shuffle(a, ReversePairs())));
    simd::Store(d + 2 * i + kL, ConjV(__builtin_shuffle(b, ReversePairs())));
  }
  for (; i < len; ++i) ConjOne(src + (len - 1 - i), dst + i);
}

inline StatusCode Conj(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ConjRun(pSrc, pDst, len);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsConj_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) { return Conj(pSrc, pDst, len); }

StatusCode tulsConj_32fc_I(Complex32f* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ConjRun(pSrcDst, pSrcDst, len);
  return tulStsNoErr;
}

StatusCode tulsConjFlip_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ConjFlipRun(pSrc, pDst, len);
  return tulStsNoErr;
}

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
StatusCode ownsConj_32fc_U8(const Complex32f* pSrc, Complex32f* pDst, int len) { return Conj(pSrc, pDst, len); }
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
