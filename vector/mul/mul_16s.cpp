// Signed 16-bit products with scale factor: two vectors (Mul) and a vector by a constant (MulC).
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/mul/mul_int.h"
#include "vector/mul/mul_simd.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using scale::Class;
using V16 = simd::Vec<int16_t>;
constexpr int kE = simd::kLanes<V16>;

// One scale-factor class of the product p = a*b (exact in 32 bits): n is the right shift of kHalf/kDown or the
// left shift of kUp.
template <Class C>
inline int16_t One(int32_t p, int n) {
  if constexpr (C == Class::kNoScale) return scale::Saturate<int16_t>(p);
  else if constexpr (C == Class::kHalf || C == Class::kDown) return scale::Down<int16_t>(p, n);
  else if constexpr (C == Class::kUp) return scale::Up<int16_t>(p, n);
  else return scale::Sign<int16_t>(p);
}

template <Class C, class V>
inline V Lanes(V a, V b, int n) {
  decltype(scale::WidenLo(a)) lo, hi;
  mul::MulWide(a, b, lo, hi);
  if constexpr (C == Class::kNoScale) {
    return scale::Narrow(lo, hi);
  } else if constexpr (C == Class::kHalf || C == Class::kDown) {
    return scale::Narrow(scale::RoundShiftLanes(lo, n), scale::RoundShiftLanes(hi, n));
  } else if constexpr (C == Class::kUp) {
    const V s = scale::Narrow(lo, hi);  // the product saturated first, then shifted (at most 2^30)
    return scale::Narrow(scale::WidenLo(s) << n, scale::WidenHi(s) << n);
  } else {
    return scale::Narrow(scale::SignBounds(lo), scale::SignBounds(hi));
  }
}

// d[i] = class(a[i] * b[i]), or a[i] * val when b is null. d may equal a or b.
template <Class C>
void Run(const int16_t* a, const int16_t* b, int16_t val, int16_t* d, std::ptrdiff_t len, int n) {
  if (b) {
    mul::Walk<kE, 2, sizeof(V16)>(
        d, len, 2 * kE, [&](std::ptrdiff_t i) { d[i] = One<C>(int32_t{a[i]} * b[i], n); },
        [&](std::ptrdiff_t i) { return Lanes<C>(simd::Load<V16>(a + i), simd::Load<V16>(b + i), n); },
        [&](std::ptrdiff_t i, V16 r) { simd::Store(d + i, r); });
  } else {
    const V16 v = simd::Splat<V16>(val);
    mul::Walk<kE, 2, sizeof(V16)>(
        d, len, 2 * kE, [&](std::ptrdiff_t i) { d[i] = One<C>(int32_t{a[i]} * val, n); },
        [&](std::ptrdiff_t i) { return Lanes<C>(simd::Load<V16>(a + i), v, n); },
        [&](std::ptrdiff_t i, V16 r) { simd::Store(d + i, r); });
  }
}

// Every class but the zero fill, which the entries settle themselves.
void ownsMul_16s(const int16_t* a, const int16_t* b, int16_t val, int16_t* d, std::ptrdiff_t len, int sf) {
  scale::ByClass(scale::Classify(sf, mul::kMul16s), sf, [&](auto cls, int n) {
    Run<decltype(cls)::value>(a, b, val, d, len, n);
  });
}

bool ZeroClass(int sf) { return scale::Classify(sf, mul::kMul16s) == Class::kZero; }

}  // namespace

StatusCode tulsMul_16s_Sfs(const int16_t* pSrc1, const int16_t* pSrc2, int16_t* pDst, int len, int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor)) return tulsZero_16s(pDst, len);
  ownsMul_16s(pSrc1, pSrc2, 0, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMul_16s_ISfs(const int16_t* pSrc, int16_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (ZeroClass(scaleFactor)) return tulsZero_16s(pSrcDst, len);
  ownsMul_16s(pSrc, pSrcDst, 0, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_16s_Sfs(const int16_t* pSrc, int16_t val, int16_t* pDst, int len, int scaleFactor) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 0 || ZeroClass(scaleFactor)) return tulsZero_16s(pDst, len);
  if (scaleFactor == 0 && val == 1) return tulsCopy_16s(pSrc, pDst, len);
  ownsMul_16s(pSrc, nullptr, val, pDst, len, scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMulC_16s_ISfs(int16_t val, int16_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 0 || ZeroClass(scaleFactor)) return tulsZero_16s(pSrcDst, len);
  if (scaleFactor == 0 && val == 1) return tulStsNoErr;
  ownsMul_16s(pSrcDst, nullptr, val, pSrcDst, len, scaleFactor);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
