// Unsigned 8-bit products with scale factor: two vectors (Mul) and a vector by a constant (MulC).
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/addc/addc_kernels.h"
#include "vector/mul/mul_int.h"
#include "vector/mul/mul_simd.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using scale::Class;
using VB = simd::Vec<uint8_t>;
using VW = decltype(scale::WidenLo(VB{}));  // int16_t lanes holding one byte each
using VU = simd::Vec<uint16_t, sizeof(VW)>;
constexpr int kE = simd::kLanes<VB>;

inline VU SubSatU16(VU a, VU b) {
#if QUILLON_LEVEL >= QUILLON_L9
  return reinterpret_cast<VU>(_mm256_subs_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#else
  return reinterpret_cast<VU>(_mm_subs_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#endif
}

// One class on the exact product p (0..65025) held in unsigned 16-bit lanes; the result fits signed 16-bit lanes
// for the narrowing to bytes.
template <Class C>
inline VW Scaled(VU p, int n) {
  if constexpr (C == Class::kNoScale) {
    // Lanes of 32768 and more would read as negative: their complement (still above 255) keeps them saturating.
    const VW w = reinterpret_cast<VW>(p);
    return w ^ (w >> 15);
  } else if constexpr (C == Class::kHalf) {
    return reinterpret_cast<VW>(scale::RoundShiftLanes(p, 1));
  } else if constexpr (C == Class::kDown) {
    if (n == 2) return reinterpret_cast<VW>(scale::RoundShiftLanes(p, 2));
    // p + 2^(n-1) would leave 16 bits: halve p first, keeping its lost bit in the lowest bit (rounding to odd),
    // which does not change the final rounding with two or more bits still to shift off.
    const VU half = (p >> 1) | (p & 1);
    return reinterpret_cast<VW>(scale::RoundShiftLanes(half, n - 1));
  } else {
    // kUp: every product of 128 or more saturates, so clamp there before shifting.
    const VU m = p - SubSatU16(p, simd::Splat<VU>(128));
    return reinterpret_cast<VW>(m << n);
  }
}

template <Class C>
inline uint8_t One(int p, int n) {
  if constexpr (C == Class::kNoScale) return scale::Saturate<uint8_t>(p);
  else if constexpr (C == Class::kHalf || C == Class::kDown) return scale::Down<uint8_t>(p, n);
  else if constexpr (C == Class::kUp) return scale::Up<uint8_t>(p, n);
  else return scale::Sign<uint8_t>(p);
}

template <Class C>
inline VB Lanes(VB a, VB b, int n) {
  if constexpr (C == Class::kSign) {
    // Non-zero exactly where both bytes are.
    const VB m = reinterpret_cast<VB>(a < b ? a : b);
    return scale::SignBounds(m);
  } else {
    // The low 16 bits of the product of two bytes are the whole product.
    const VU lo = reinterpret_cast<VU>(scale::WidenLo(a)) * reinterpret_cast<VU>(scale::WidenLo(b));
    const VU hi = reinterpret_cast<VU>(scale::WidenHi(a)) * reinterpret_cast<VU>(scale::WidenHi(b));
    return scale::Narrow(Scaled<C>(lo, n), Scaled<C>(hi, n));
  }
}

// d[i] = class(a[i] * b[i]), or a[i] * val when b is null. d may equal a or b.
template <Class C>
void Run(const uint8_t* a, const uint8_t* b, uint8_t val, uint8_t* d, std::ptrdiff_t len, int n) {
  if (b) {
    mul::Walk<kE, 1, sizeof(VB)>(
        d, len, 2 * kE, [&](std::ptrdiff_t i) { d[i] = One<C>(a[i] * b[i], n); },
        [&](std::ptrdiff_t i) { return Lanes<C>(simd::Load<VB>(a + i), simd::Load<VB>(b + i), n); },
        [&](std::ptrdiff_t i, VB r) { simd::Store(d + i, r); });
  } else {
    const VB v = simd::Splat<VB>(val);
    mul::Walk<kE, 1, sizeof(VB)>(
        d, len, 2 * kE, [&](std::ptrdiff_t i) { d[i] = One<C>(a[i] * val, n); },
        [&](std::ptrdiff_t i) { return Lanes<C>(simd::Load<VB>(a + i), v, n); },
        [&](std::ptrdiff_t i, VB r) { simd::Store(d + i, r); });
  }
}

// Every class but the zero fill (and, for a constant, the saturating class, which needs no multiplication).
void ownsMul_8u(const uint8_t* a, const uint8_t* b, uint8_t val, uint8_t* d, std::ptrdiff_t len, int sf) {
  scale::ByClass(scale::Classify(sf, mul::kMul8u), sf, [&](auto cls, int n) {
    Run<decltype(cls)::value>(a, b, val, d, len, n);
  });
}

Class ClassOf(int sf) { return scale::Classify(sf, mul::kMul8u); }

}  // namespace

StatusCode tulsMul_8u_Sfs(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, int len, int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ClassOf(scaleFactor) == Class::kZero) return tulsZero_8u(pDst, len);
  ownsMul_8u(pSrc1, pSrc2, 0, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMul_8u_ISfs(const uint8_t* pSrc, uint8_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ClassOf(scaleFactor) == Class::kZero) return tulsZero_8u(pSrcDst, len);
  ownsMul_8u(pSrc, pSrcDst, 0, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_8u_Sfs(const uint8_t* pSrc, uint8_t val, uint8_t* pDst, int len, int scaleFactor) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = ClassOf(scaleFactor);
  if (val == 0 || cls == Class::kZero) return tulsZero_8u(pDst, len);
  if (cls == Class::kNoScale && val == 1) return tulsCopy_8u(pSrc, pDst, len);
  if (cls == Class::kSign) ownsSatNonZero_8u(pSrc, pDst, len);
  else ownsMul_8u(pSrc, nullptr, val, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_8u_ISfs(uint8_t val, uint8_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = ClassOf(scaleFactor);
  if (val == 0 || cls == Class::kZero) return tulsZero_8u(pSrcDst, len);
  if (cls == Class::kNoScale && val == 1) return tulStsNoErr;
  if (cls == Class::kSign) ownsSatNonZero_8u_I(pSrcDst, len);
  else ownsMul_8u(pSrcDst, nullptr, val, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
