// Complex 32-bit integer products with scale factor: complex by complex (Mul_32sc), real by complex (Mul_32s32sc)
// and complex by a complex constant (MulC_32sc). Every part is formed exactly in 64 bits and scaled, rounded and
// saturated on its own; every level gives the same results.
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/mul/mul_int.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using scale::Class;

// The exact parts of a*b. The imaginary sum can reach 2^63 (all four inputs -2^31); it is formed with wrap-around
// and its one impossible value -2^63 stands for 2^63, which every class treats like 2^63 - 1.
struct Parts {
  int64_t re, im;
};
inline Parts CProd(Complex32s a, Complex32s b) {
  const int64_t re = mul::Prod(a.re, b.re) - mul::Prod(a.im, b.im);
  const uint64_t im = static_cast<uint64_t>(mul::Prod(a.re, b.im)) + static_cast<uint64_t>(mul::Prod(a.im, b.re));
  const int64_t w = static_cast<int64_t>(im);
  return Parts{re, w == INT64_MIN ? INT64_MAX : w};
}

// One class applied to a part; n is the right shift (1..63) or the left shift (1..31).
template <Class C>
inline int32_t Apply(int64_t x, int n) {
  if constexpr (C == Class::kNoScale) return scale::Saturate<int32_t>(x);
  else if constexpr (C == Class::kHalf || C == Class::kDown) return scale::Saturate<int32_t>(mul::RoundShift64(x, n));
  else if constexpr (C == Class::kUp) return scale::Up<int32_t>(x, n);
  else return scale::Sign<int32_t>(x);
}

// Runs `body(std::integral_constant<Class, C>, n)` for the class of sf (never the zero class).
template <class Body>
inline void ByClass(int sf, Body&& body) {
  scale::ByClass(scale::Classify(sf, mul::kMul32sc), sf, body);
}

// d[i] = a[i] * b[i] (b null: a[i] * val). Each element is read before it is written.
void ownsMul_32sc(const Complex32s* a, const Complex32s* b, Complex32s val, Complex32s* d, std::ptrdiff_t len,
                  int sf) {
  ByClass(sf, [&](auto cls, int n) {
    constexpr Class C = decltype(cls)::value;
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      const Parts p = CProd(a[i], b ? b[i] : val);
      d[i] = Complex32s{Apply<C>(p.re, n), Apply<C>(p.im, n)};
    }
  });
}

// d[i] = r[i] * c[i], both parts scaled separately (|r*c| <= 2^62).
void ownsMul_32s32sc(const int32_t* r, const Complex32s* c, Complex32s* d, std::ptrdiff_t len, int sf) {
  ByClass(sf, [&](auto cls, int n) {
    constexpr Class C = decltype(cls)::value;
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      const int32_t f = r[i];
      const Complex32s v = c[i];
      d[i] = Complex32s{Apply<C>(mul::Prod(f, v.re), n), Apply<C>(mul::Prod(f, v.im), n)};
    }
  });
}

bool ZeroClass(int sf, scale::Limits lim) { return scale::Classify(sf, lim) == Class::kZero; }

// Complex32s arrays are zero-filled through the complex Zero entry, which takes the element count (2 * len parts
// would not fit its length argument from 2^30 elements on).
StatusCode ZeroFill(Complex32s* d, int len) { return tulsZero_32sc(d, len); }

}  // namespace

StatusCode tulsMul_32sc_ISfs(const Complex32s* pSrc, Complex32s* pSrcDst, int len, int scaleFactor) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32sc)) return ZeroFill(pSrcDst, len);
  ownsMul_32sc(pSrcDst, pSrc, Complex32s{}, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMul_32sc_Sfs(const Complex32s* pSrc1, const Complex32s* pSrc2, Complex32s* pDst, int len,
                            int scaleFactor) {
  // A destination equal to a source is the in-place operation (the exact product does not depend on the order).
  if (pDst == pSrc2) return tulsMul_32sc_ISfs(pSrc1, pDst, len, scaleFactor);
  if (pDst == pSrc1) return tulsMul_32sc_ISfs(pSrc2, pDst, len, scaleFactor);
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32sc)) return ZeroFill(pDst, len);
  ownsMul_32sc(pSrc1, pSrc2, Complex32s{}, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMul_32s32sc_Sfs(const int32_t* pSrc1, const Complex32s* pSrc2, Complex32s* pDst, int len,
                               int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32s)) return ZeroFill(pDst, len);
  ownsMul_32s32sc(pSrc1, pSrc2, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMul_32s32sc_ISfs(const int32_t* pSrc, Complex32s* pSrcDst, int len, int scaleFactor) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32s)) return ZeroFill(pSrcDst, len);
  ownsMul_32s32sc(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_32sc_ISfs(Complex32s val, Complex32s* pSrcDst, int len, int scaleFactor) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32sc)) return ZeroFill(pSrcDst, len);
  ownsMul_32sc(pSrcDst, nullptr, val, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_32sc_Sfs(const Complex32s* pSrc, Complex32s val, Complex32s* pDst, int len, int scaleFactor) {
  if (pSrc == pDst) return tulsMulC_32sc_ISfs(val, pDst, len, scaleFactor);
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor, mul::kMul32sc)) return ZeroFill(pDst, len);
  ownsMul_32sc(pSrc, nullptr, val, pDst, len, scaleFactor);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
