// Element-wise division of complex float vectors: destination = dividends / divisors (divisor vector first).
//
// Per element, with divisor (a, b) and dividend (p, q): m = a*a + b*b, x = a*p + b*q, y = a*q - b*p, each product
// rounded and then the sum; the quotient is (x*s, y*s) with s the level's reciprocal of m:
//   mx:          s = 1 / m;
//   m7 to l9:    s from the reciprocal estimate and one Newton step, (2 - m*r)*r;
//   u8, n8:      the estimate in passes of 8 whose m are all at least 2^-126, exact 1 / m elsewhere (head, tail,
//                the other passes); the invalid flag a zero divisor raises is put back.
// Only a divisor of (+-0, +-0) is a zero divisor: both parts NaN with the level's pattern, warning +6. An element
// whose m, numerators or quotient would leave the single-precision range (tiny or huge divisors, huge dividends)
// is computed in double precision instead, so every finite quotient comes out right.
// The arrays need not be aligned even to 4 bytes: the walk follows the destination address it is given (at u8 and n8
// a destination address with bit 3 set starts with one exact element), with unaligned loads and stores.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using dv::Any;

constexpr uint32_t kNaNMx = 0xffc00000u;
constexpr uint32_t kNaNQuiet = 0x7fc00000u;
constexpr uint32_t kNaNU8One = 0x7fbfffffu;
constexpr uint32_t kNaNU8Group = 0x7fffffffu;

// Double-precision quotient of one element (the divisor is not (0, 0)).
inline Complex32f WideQuotient(Complex32f d, Complex32f n) {
  const double a = d.re, b = d.im, p = n.re, q = n.im;
  // Each product rounded on its own (the vectoriser would otherwise fuse pairs of them at l9).
  using simd::Rounded;
  const double s = 1.0 / (Rounded(a * a) + Rounded(b * b));
  return Complex32f{static_cast<float>((Rounded(a * p) + Rounded(b * q)) * s),
                    static_cast<float>((Rounded(a * q) - Rounded(b * p)) * s)};
}

// Whether single precision keeps m, the numerators and the quotient in range.
inline bool InRange(float m, float x, float y) {
  auto ok = [](float v) { const float a = __builtin_fabsf(v); return a == 0.0f || (a >= 0x1p-126f && a < __builtin_inff()); };
  return m >= 0x1p-126f && m < 0x1p126f && ok(x) && ok(y);
}

// One element with exact single-precision division; a zero divisor gives `nan` in both parts.
inline Complex32f ExactElement(Complex32f d, Complex32f n, uint32_t nan, int& flag) {
  if (d.re == 0.0f && d.im == 0.0f) {
    flag = 1;
    return Complex32f{FromBits(nan), FromBits(nan)};
  }
  const float m = d.re * d.re + d.im * d.im;
  const float x = d.re * n.re + d.im * n.im;
  const float y = d.re * n.im - d.im * n.re;
  if (!InRange(m, x, y) && d.re == d.re && d.im == d.im && n.re == n.re && n.im == n.im) return WideQuotient(d, n);
  const float s = 1.0f / m;
  const Complex32f r{x * s, s * y};
  if (!(__builtin_fabsf(r.re) < __builtin_inff() && __builtin_fabsf(r.im) < __builtin_inff()) &&
      __builtin_fabsf(x) < __builtin_inff() && __builtin_fabsf(y) < __builtin_inff())
    return WideQuotient(d, n);
  return r;
}

// ---- interleaved lane arithmetic -------------------------------------------------------------------------------
template <class V>
using IL = simd::IntLanes<V>;
using simd::DupIm;
using simd::DupRe;
using simd::EvenLanes;

// m in both lanes of each element, and (x, y) in the lanes of each element.
template <class V>
inline void Parts(V d, V n, V& m, V& xy) {
  const V sq = d * d;
  m = sq + simd::SwapPairs(sq);  // a*a + b*b in both lanes
  const V t1 = DupRe(d) * n;           // (a*p, a*q)
  const V t2 = DupIm(d) * simd::SwapPairs(n);     // (b*q, b*p)
  xy = dv::Select(EvenLanes<V>(), t1 + t2, t1 - t2);
}

// Lanes whose quotient single precision cannot be trusted: m outside [2^-126, 2^126) (a zero, tiny or huge divisor,
// where the reciprocal or its estimate leaves the normal range), a quotient that came out infinite or NaN
// (overflowing numerators, special inputs), or a numerator that fell below the normal range.
template <class V>
inline IL<V> Misses(V m, V xy, V r, V nv) {
  (void)nv;
  const V tiny = simd::Splat<V>(0x1p-126f);
  const V axy = dv::Abs(xy);
  const auto good = (m >= tiny) & (m < simd::Splat<V>(0x1p126f)) & (dv::Abs(r) < simd::Splat<V>(__builtin_inff()));
  return ~good | ((axy < tiny) & (xy != 0.0f));
}

// Redoes the elements of `miss` (a lane mask): a zero divisor gets `nan` in both parts, a finite element the
// double-precision quotient; elements with infinite or NaN parts keep what single precision gave.
template <class V>
inline void PatchMisses(int miss, const Complex32f* d, const Complex32f* n, V& r, uint32_t nan, int& flag) {
  constexpr int kE = sizeof(V) / 8;
  Complex32f out[kE];
  simd::Store(out, r);
  for (int e = 0; e < kE; ++e) {
    if (((miss >> (2 * e)) & 3) == 0) continue;
    const Complex32f de = simd::LoadOne(d + e), ne = simd::LoadOne(n + e);
    if (de.re == 0.0f && de.im == 0.0f) {
      flag = 1;
      out[e] = Complex32f{FromBits(nan), FromBits(nan)};
    } else if (de.re == de.re && de.im == de.im && ne.re == ne.re && ne.im == ne.im &&
               __builtin_fabsf(de.re) < __builtin_inff() && __builtin_fabsf(de.im) < __builtin_inff() &&
               __builtin_fabsf(ne.re) < __builtin_inff() && __builtin_fabsf(ne.im) < __builtin_inff()) {
      out[e] = WideQuotient(de, ne);
    }
  }
  r = simd::Load<V>(out);
}

// The estimate over one vector of elements: (2 - m*r)*r refines the reciprocal estimate r of m.
template <class V>
inline V EstimateVec(V dv_, V nv, V& m, V& xy) {
  Parts(dv_, nv, m, xy);
  const V rc = dv::Rcp(m);
  const V s = (simd::Splat<V>(2.0f) - m * rc) * rc;
  return xy * s;
}

// Estimate step over k elements (k < a vector's worth: the other lanes hold 2.0).
template <class V>
inline void EstimateStep(const Complex32f* d, const Complex32f* n, Complex32f* dst, int k, int& flag) {
  constexpr int kE = sizeof(V) / 8;
  Complex32f db[kE], nb[kE];
  const V dv_ = dv::LoadPart<V>(d, k, 2.0f), nv = dv::LoadPart<V>(n, k, 2.0f);
  simd::Store(db, dv_);
  simd::Store(nb, nv);
  V m, xy;
  V r = EstimateVec(dv_, nv, m, xy);
  const int miss = dv::MoveMask(Misses(m, xy, r, nv));
  if (miss) PatchMisses(miss, db, nb, r, kNaNQuiet, flag);
  dv::StorePart(dst, r, k);
}

// Parts of two vectors of elements separated into real and imaginary lanes (in a lane order that Join undoes).
template <class V>
inline void Split(V v0, V v1, V& re, V& im) {
  if constexpr (sizeof(V) == 32) {
    re = __builtin_shuffle(v0, v1, IL<V>{0, 2, 8, 10, 4, 6, 12, 14});
    im = __builtin_shuffle(v0, v1, IL<V>{1, 3, 9, 11, 5, 7, 13, 15});
  } else {
    re = __builtin_shuffle(v0, v1, IL<V>{0, 2, 4, 6});
    im = __builtin_shuffle(v0, v1, IL<V>{1, 3, 5, 7});
  }
}
template <class V>
inline void Join(V re, V im, V& v0, V& v1) {
  if constexpr (sizeof(V) == 32) {
    v0 = __builtin_shuffle(re, im, IL<V>{0, 8, 1, 9, 4, 12, 5, 13});
    v1 = __builtin_shuffle(re, im, IL<V>{2, 10, 3, 11, 6, 14, 7, 15});
  } else {
    v0 = __builtin_shuffle(re, im, IL<V>{0, 4, 1, 5});
    v1 = __builtin_shuffle(re, im, IL<V>{2, 6, 3, 7});
  }
}

// Two vectors of elements on the estimate, with the parts separated; false when some lane needs a second look.
template <class V>
inline bool EstimateSplit(const Complex32f* d, const Complex32f* n, Complex32f* dst) {
  constexpr int kE = sizeof(V) / 8;
  V a, b, p, q;
  Split(simd::Load<V>(d), simd::Load<V>(d + kE), a, b);
  Split(simd::Load<V>(n), simd::Load<V>(n + kE), p, q);
  const V m = a * a + b * b;
  const V x = a * p + b * q;
  const V y = a * q - b * p;
  const V rc = dv::Rcp(m);
  const V s = (simd::Splat<V>(2.0f) - m * rc) * rc;
  const V re = x * s, im = y * s;
  // m in [2^-126, 2^126) with finite parts: re - re and im - im are zero for finite parts and NaN otherwise, so mf
  // is m or NaN. A numerator below the normal range but not zero has magnitude bits in [1, 2^23): less 1, taken
  // without sign, those are the values below 2^23 - 1, and the smaller of the two numerators answers for both.
  using U = simd::Vec<uint32_t, sizeof(V)>;
  const V mf = m + ((re - re) + (im - im));
  const U ux = (reinterpret_cast<U>(x) & 0x7fffffffu) - 1u, uy = (reinterpret_cast<U>(y) & 0x7fffffffu) - 1u;
  const U low = ux < uy ? ux : uy;
  const auto bad = (mf < simd::Splat<V>(0x1p-126f)) | ~(mf < simd::Splat<V>(0x1p126f)) |
                   reinterpret_cast<IL<V>>(low < 0x007fffffu);
  if (dv::MoveMask(bad) != 0) return false;
  V o0, o1;
  Join(re, im, o0, o1);
  simd::Store(dst, o0);
  simd::Store(dst + kE, o1);
  return true;
}

int DivSeriesKernel(const Complex32f* d, const Complex32f* n, Complex32f* dst, int len) {
  constexpr int kE = sizeof(VF) / 8;
  int flag = 0;
  int i = 0;
  if ((reinterpret_cast<uintptr_t>(dst) & 8) != 0) {
    EstimateStep<VF>(d, n, dst, 1, flag);
    i = 1;
  }
  for (; len - i >= 2 * kE; i += 2 * kE) {
    if (EstimateSplit<VF>(d + i, n + i, dst + i)) continue;
    const VF d0 = simd::Load<VF>(d + i), n0 = simd::Load<VF>(n + i);
    const VF d1 = simd::Load<VF>(d + i + kE), n1 = simd::Load<VF>(n + i + kE);
    VF m0, xy0, m1, xy1;
    VF r0 = EstimateVec(d0, n0, m0, xy0), r1 = EstimateVec(d1, n1, m1, xy1);
    const auto miss0 = Misses(m0, xy0, r0, n0), miss1 = Misses(m1, xy1, r1, n1);
    if (Any(miss0 | miss1)) {
      PatchMisses(dv::MoveMask(miss0), d + i, n + i, r0, kNaNQuiet, flag);
      PatchMisses(dv::MoveMask(miss1), d + i + kE, n + i + kE, r1, kNaNQuiet, flag);
    }
    simd::Store(dst + i, r0);
    simd::Store(dst + i + kE, r1);
  }
  while (i < len) {
    const int k = len - i < kE ? len - i : kE;
    EstimateStep<VF>(d + i, n + i, dst + i, k, flag);
    i += k;
  }
  return flag;
}

// ---- u8, n8 --------------------------------------------------------------------------------------------------
using V4 = dv::VF<16>;

// Exact step over one 4-float vector (two elements): lanes of a zero divisor carry 0x7fffffff.
inline V4 ExactPair(V4 dv_, V4 nv, const Complex32f* d, const Complex32f* n, int& flag) {
  const IL<V4> dz = dv_ == simd::Splat<V4>(0.0f);
  const IL<V4> zero = dz & simd::SwapPairs(dz);
  V4 m, xy;
  Parts(dv_, nv, m, xy);
  if (Any(zero)) {
    flag = 1;
    m = dv::Select(zero, simd::Splat<V4>(FromBits(kNaNU8Group)), m);
  }
  V4 r = xy * (simd::Splat<V4>(1.0f) / m);
  const int miss = dv::MoveMask(~zero & Misses(m, xy, r, nv));
  if (miss) PatchMisses(miss, d, n, r, kNaNU8Group, flag);
  return r;
}

inline V4 EstimatePair(V4 dv_, V4 nv, const Complex32f* d, const Complex32f* n, int& flag) {
  V4 m, xy;
  Parts(dv_, nv, m, xy);
  const V4 rc = dv::Rcp(m);
  // The same step as m7 written with the opposite sign: ((m*r) - 2) * (-r).
  const V4 s = ((m * rc) - simd::Splat<V4>(2.0f)) * dv::FromBits<V4>(dv::Bits(rc) ^ static_cast<int32_t>(0x80000000u));
  V4 r = xy * s;
  const int miss = dv::MoveMask(Misses(m, xy, r, nv));
  if (miss) PatchMisses(miss, d, n, r, kNaNU8Group, flag);
  return r;
}

int DivU8Kernel(const Complex32f* d, const Complex32f* n, Complex32f* dst, int len) {
  const uint32_t csr = dv::GetCsr();
  int flag = 0;
  int i = 0;
  if ((reinterpret_cast<uintptr_t>(dst) & 8) != 0) {
    simd::StoreOne(dst, ExactElement(simd::LoadOne(d), simd::LoadOne(n), kNaNU8One, flag));
    i = 1;
  }
  for (; len - i >= 8; i += 8) {
    V4 dd[4], nn[4], m[4], xy;
    bool estimate = true;
    for (int j = 0; j < 4; ++j) {
      dd[j] = simd::Load<V4>(d + i + 2 * j);
      nn[j] = simd::Load<V4>(n + i + 2 * j);
      Parts(dd[j], nn[j], m[j], xy);
      // m's bits taken unsigned: only an m below 2^-126 sends the pass to exact division (a NaN of either sign
      // passes; its element comes out NaN either way).
      estimate = estimate && !Any(reinterpret_cast<simd::Vec<uint32_t, 16>>(m[j]) < 0x00800000u);
    }
    for (int j = 0; j < 4; ++j) {
      const V4 r = estimate ? EstimatePair(dd[j], nn[j], d + i + 2 * j, n + i + 2 * j, flag)
                            : ExactPair(dd[j], nn[j], d + i + 2 * j, n + i + 2 * j, flag);
      simd::Store(dst + i + 2 * j, r);
    }
  }
  if (len - i >= 4) {
    for (int j = 0; j < 2; ++j, i += 2)
      simd::Store(dst + i, ExactPair(simd::Load<V4>(d + i), simd::Load<V4>(n + i), d + i, n + i, flag));
  }
  if (len - i >= 2) {
    simd::Store(dst + i, ExactPair(simd::Load<V4>(d + i), simd::Load<V4>(n + i), d + i, n + i, flag));
    i += 2;
  }
  if (i < len) simd::StoreOne(dst + i, ExactElement(simd::LoadOne(d + i), simd::LoadOne(n + i), kNaNU8One, flag));
  if (flag) {
    const uint32_t now = dv::GetCsr();
    if ((csr & 1u) == 0 && (now & 1u) != 0) dv::SetCsr(now & ~1u);
  }
  return flag;
}

int DivKernel(const Complex32f* d, const Complex32f* n, Complex32f* dst, int len) {
  if constexpr (kLevel == kMX) {
    int flag = 0;
    for (int i = 0; i < len; ++i)
      simd::StoreOne(dst + i, ExactElement(simd::LoadOne(d + i), simd::LoadOne(n + i), kNaNMx, flag));
    return flag;
  } else if constexpr (kLevel == kU8 || kLevel == kN8) {
    return DivU8Kernel(d, n, dst, len);
  } else {
    return DivSeriesKernel(d, n, dst, len);
  }
}

}  // namespace

StatusCode tulsDiv_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, Complex32f* pDst, int len) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return DivKernel(pSrc1, pSrc2, pDst, len) ? tulStsDivByZero : tulStsNoErr;
}

StatusCode tulsDiv_32fc_I(const Complex32f* pSrc, Complex32f* pSrcDst, int len) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDiv_32fc(pSrc, pSrcDst, pSrcDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
