// Element-wise division of float vectors: destination = dividends / divisors (the divisor vector comes first).
//
// mx divides exactly element by element. The vector levels divide most elements through the reciprocal estimate
// refined by fixed correction steps and keep exact division for the cases their designs single out:
//   m7, y8 and the second u8 form: groups of 1, 2 and 4 and main-loop passes of 8; a group or pass holding a zero
//            divisor is divided exactly lane by lane (NaN 0x7fc00000 for 0/0);
//   u8, n8:  exact head and tail, blocks of 16 on the estimate only when every divisor of the block exceeds 2^-126
//            in magnitude (NaN 0x7fbfffff for 0/0); puts back the invalid and divide-by-zero flags the call changed;
//   e9, l9:  every element on the estimate in groups of 8 (l9 with fused steps), zero lanes patched (0x7fbfffff).
// On every estimate path a lane whose divisor is not a normal number in [2^-126, 2^126), or whose refined quotient
// came out infinite or NaN, is divided exactly instead, so the estimate never turns an ordinary quotient into 0,
// NaN or infinity.
// The arrays need not be aligned even to 4 bytes: every level walks the addresses it is given (which elements take
// the estimate depends on them), with unaligned loads and stores; at m7 and y8 an array off a 4-byte boundary
// sends the whole vector through groups of 4.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using dv::Any;

constexpr uint32_t kNaNMx = 0xffc00000u;
constexpr uint32_t kNaNQuiet = 0x7fc00000u;
constexpr uint32_t kNaNU8 = 0x7fbfffffu;

enum class Form { kSeries, kSeriesNeg, kFused };

// Value for a zero divisor: an infinity with the dividend's sign, the given NaN for a zero or NaN dividend.
inline float ZeroDivisorValue(float n, uint32_t nan) {
  if (n > 0.0f) return FromBits(0x7f800000u);
  if (n < 0.0f) return FromBits(0xff800000u);
  return FromBits(nan);
}

// The estimate r of 1/d refined by fixed correction steps; e receives the residual 1 - d*r of the form (a vector of
// ones where the form has none).
template <Form F, class V>
inline V Refined(V n, V d, V& e) {
  const V one = simd::Splat<V>(1.0f);
  const V r = dv::Rcp(d);
  const V q0 = n * r;
  if constexpr (F == Form::kFused) {
#if QUILLON_LEVEL >= QUILLON_L9
    e = simd::Fma(-r, d, one);
    const V t = simd::Fma(e, q0, q0);
    return simd::Fma(e, t, q0);
#else
    e = one;
    return q0;
#endif
  } else if constexpr (F == Form::kSeriesNeg) {
    const V f = d * r - one;
    e = f;
    const V g = ((f * q0) - q0) * f;
    return g + q0;
  } else {
    e = one - d * r;
    V t = (e * q0) + q0;
    t = t * e;
    return q0 + t;
  }
}
template <Form F, class V>
inline V Refined(V n, V d) {
  V e;
  return Refined<F>(n, d, e);
}

// Lanes the estimate cannot serve: a divisor whose reciprocal estimate flushed to zero (|d| from about 2^126) or a
// refined quotient that came out infinite or NaN (zero, denormal or infinite divisors, overflowing quotients,
// infinite or NaN dividends).
template <Form F, class V>
inline auto EstimateMisses(V d, V q) {
  return (dv::Rcp(d) == simd::Splat<V>(0.0f)) | ~(dv::Abs(q) < simd::Splat<V>(__builtin_inff()));
}

// The refined quotient, with lanes outside the estimate's reach divided exactly.
template <Form F, class V>
inline V Quotient(V n, V d) {
  V q = Refined<F>(n, d);
  const auto bad = EstimateMisses<F>(d, q);
  if (Any(bad)) q = dv::Select(bad, n / d, q);
  return q;
}

// ---- mx ------------------------------------------------------------------------------------------------------
int DivReference(const float* d, const float* n, float* dst, int len) {
  int flag = 0;
  for (int i = 0; i < len; ++i) {
    const float di = simd::LoadOne(d + i), ni = simd::LoadOne(n + i);
    if (di == 0.0f) {
      flag = 1;
      simd::StoreOne(dst + i, ZeroDivisorValue(ni, kNaNMx));
    } else {
      simd::StoreOne(dst + i, ni / di);
    }
  }
  return flag;
}

// ---- m7, y8, second u8 form ------------------------------------------------------------------------------------
using V4 = dv::VF<16>;

// A group of up to 4 * NV elements: estimate when no divisor is zero, else every lane exactly.
template <int NV, Form F>
inline void SeriesGroup(const float* d, const float* n, float* dst, int k, int& flag) {
  V4 dv4[NV], nv4[NV];
  if (k == 4 * NV) {
    for (int j = 0; j < NV; ++j) {
      dv4[j] = simd::Load<V4>(d + 4 * j);
      nv4[j] = simd::Load<V4>(n + 4 * j);
    }
  } else {
    for (int j = 0; j < NV; ++j) {
      const int c = k - 4 * j < 0 ? 0 : (k - 4 * j > 4 ? 4 : k - 4 * j);
      dv4[j] = dv::LoadPart<V4>(d + 4 * j, c, 1.0f);
      nv4[j] = dv::LoadPart<V4>(n + 4 * j, c, 1.0f);
    }
  }
  auto zero = dv4[0] == simd::Splat<V4>(0.0f);
  for (int j = 1; j < NV; ++j) zero |= dv4[j] == simd::Splat<V4>(0.0f);
  if (!Any(zero)) {
    V4 q[NV];
    for (int j = 0; j < NV; ++j) q[j] = Quotient<F>(nv4[j], dv4[j]);
    if (k == 4 * NV) {
      for (int j = 0; j < NV; ++j) simd::Store(dst + 4 * j, q[j]);
    } else {
      float buf[4 * NV];
      for (int j = 0; j < NV; ++j) simd::Store(buf + 4 * j, q[j]);
      std::memcpy(dst, buf, sizeof(float) * static_cast<size_t>(k));
    }
    return;
  }
  flag = 1;
  float di[4 * NV], ni[4 * NV];
  for (int j = 0; j < NV; ++j) {
    simd::Store(di + 4 * j, dv4[j]);
    simd::Store(ni + 4 * j, nv4[j]);
  }
  for (int i = 0; i < k; ++i) {
    if (di[i] == 0.0f) simd::StoreOne(dst + i, ZeroDivisorValue(ni[i], kNaNQuiet));
    else if (di[i] != di[i]) simd::StoreOne(dst + i, FromBits(kNaNQuiet));
    else simd::StoreOne(dst + i, ni[i] / di[i]);
  }
}

template <Form F>
int DivSeriesKernel(const float* d, const float* n, float* dst, int len) {
  int flag = 0;
  const uintptr_t any = reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(n) |
                        reinterpret_cast<uintptr_t>(dst);
  int i = 0;
  if ((any & 3) != 0) {
    for (; len - i >= 4; i += 4) SeriesGroup<1, F>(d + i, n + i, dst + i, 4, flag);
  } else {
    if ((reinterpret_cast<uintptr_t>(dst) & 4) != 0) {
      SeriesGroup<1, F>(d, n, dst, 1, flag);
      i = 1;
    }
    if (i < len && (reinterpret_cast<uintptr_t>(dst + i) & 8) != 0) {
      const int k = len - i >= 2 ? 2 : 1;
      SeriesGroup<1, F>(d + i, n + i, dst + i, k, flag);
      i += k;
    }
    for (; len - i >= 8; i += 8) SeriesGroup<2, F>(d + i, n + i, dst + i, 8, flag);
    if (len - i >= 4) {
      SeriesGroup<1, F>(d + i, n + i, dst + i, 4, flag);
      i += 4;
    }
  }
  if (len - i >= 2) {
    SeriesGroup<1, F>(d + i, n + i, dst + i, 2, flag);
    i += 2;
  }
  if (len - i >= 1) SeriesGroup<1, F>(d + i, n + i, dst + i, 1, flag);
  return flag;
}

// ---- u8, n8 --------------------------------------------------------------------------------------------------
inline float U8Exact(float d, float n, int& flag) {
  if (d == 0.0f) {
    flag = 1;
    if (n == 0.0f || n != n) return FromBits(kNaNU8);
    return FromBits((Bits(n) & 0x80000000u) | 0x7f800000u);
  }
  return n / d;
}

// Exact group of up to 4 lanes: packed division, or lane by lane when a divisor is zero.
inline void U8Group(const float* d, const float* n, float* dst, int k, int& flag) {
  const V4 dv4 = k == 4 ? simd::Load<V4>(d) : dv::LoadPart<V4>(d, k, 1.0f);
  const V4 nv4 = k == 4 ? simd::Load<V4>(n) : dv::LoadPart<V4>(n, k, 1.0f);
  if (!Any(dv4 == simd::Splat<V4>(0.0f))) {
    const V4 q = nv4 / dv4;
    if (k == 4) simd::Store(dst, q);
    else dv::StorePart(dst, q, k);
    return;
  }
  for (int i = 0; i < k; ++i) simd::StoreOne(dst + i, U8Exact(dv4[i], nv4[i], flag));
}

int DivU8Kernel(const float* d, const float* n, float* dst, int len) {
  const uint32_t csr = dv::GetCsr();
  int flag = 0;
  int i = 0;
  while (i < len && (reinterpret_cast<uintptr_t>(dst + i) & 12) != 0) {
    simd::StoreOne(dst + i, U8Exact(simd::LoadOne(d + i), simd::LoadOne(n + i), flag));
    ++i;
  }
  using VI4 = dv::VI<16>;
  for (; len - i >= 16; i += 16) {
    // The block takes the estimate when every divisor's magnitude bits exceed those of 2^-126: a zero, subnormal
    // or +-2^-126 divisor sends it to exact division. Infinite, NaN and huge divisors pass; Quotient divides those
    // lanes exactly on their own.
    V4 dd[4], nn[4];
    VI4 low = simd::Splat<VI4>(0);
    for (int j = 0; j < 4; ++j) {
      dd[j] = simd::Load<V4>(d + i + 4 * j);
      nn[j] = simd::Load<V4>(n + i + 4 * j);
      const VI4 mag = dv::Bits(dd[j]) & 0x7fffffff;
      low |= mag <= 0x00800000;
    }
    if (!Any(low)) {
      for (int j = 0; j < 4; ++j) simd::Store(dst + i + 4 * j, Quotient<Form::kSeriesNeg>(nn[j], dd[j]));
    } else {
      for (int j = 0; j < 4; ++j) U8Group(d + i + 4 * j, n + i + 4 * j, dst + i + 4 * j, 4, flag);
    }
  }
  while (len - i >= 4) {
    U8Group(d + i, n + i, dst + i, 4, flag);
    i += 4;
  }
  if (len - i >= 2) {
    U8Group(d + i, n + i, dst + i, 2, flag);
    i += 2;
  }
  if (len - i >= 1) U8Group(d + i, n + i, dst + i, 1, flag);
  const uint32_t now = dv::GetCsr();
  if (((now ^ csr) & 0x5u) != 0) dv::SetCsr((now & ~0x5u) | (csr & 0x5u));
  return flag;
}

// ---- e9, l9 ----------------------------------------------------------------------------------------------------
using V8 = dv::VF<32>;

// Zero lanes get 0x7fbfffff (zero or NaN dividend) or an infinity with the dividend's sign; lanes the estimate
// cannot serve are divided exactly.
template <Form F>
inline V8 WidePatch(V8 nv, V8 dvv, V8 q, int& flag) {
  const auto zero = dvv == simd::Splat<V8>(0.0f);
  const auto bad = EstimateMisses<F>(dvv, q);
  q = dv::Select(bad, nv / dv::Select(zero, simd::Splat<V8>(1.0f), dvv), q);
  if (!Any(zero)) return q;
  flag = 1;
  const auto nb = dv::Bits(nv);
  const auto mag = nb & 0x7fffffff;
  const auto nanish = (mag == 0) | (mag > 0x7f800000);
  const auto special = dv::Select(nanish, simd::Splat<dv::MaskOf<V8>>(static_cast<int32_t>(kNaNU8)),
                                  (nb & static_cast<int32_t>(0x80000000u)) | 0x7f800000);
  return dv::Select(zero, dv::FromBits<V8>(special), q);
}

// |e| + (q - q) per lane, from the residual e and refined quotient q of the form. A lane the estimate serves has
// |e| <= 2^-11 and a finite q, so the value is below 2^-11. A lane EstimateMisses flags has a NaN or infinite q
// (q - q is NaN) or a reciprocal estimate of zero for a finite or infinite divisor (e is 1 or NaN), so the value is
// NaN or at least 1; a sum of such values over a few groups, all terms non-negative or NaN, tells the two apart.
inline V8 Probe(V8 e, V8 q) { return dv::Abs(e) + (q - q); }

template <Form F>
inline V8 WideGroup(V8 nv, V8 dvv, int& flag) {
  const V8 q = Refined<F>(nv, dvv);
  if (!Any(EstimateMisses<F>(dvv, q))) return q;
  return WidePatch<F>(nv, dvv, q, flag);
}

// A pass with a miss, computed again group by group (out of line, so that the fast pass keeps nothing but its
// quotients in registers).
template <Form F>
__attribute__((noinline)) void PatchPass(const float* d, const float* n, float* dst, int& flag) {
  V8 q[4];
  for (int j = 0; j < 4; ++j) {
    const V8 nv = simd::Load<V8>(n + 8 * j), dvv = simd::Load<V8>(d + 8 * j);
    q[j] = WidePatch<F>(nv, dvv, Refined<F>(nv, dvv), flag);
  }
  for (int j = 0; j < 4; ++j) simd::Store(dst + 8 * j, q[j]);
}

template <Form F>
int DivWideKernel(const float* d, const float* n, float* dst, int len) {
  int flag = 0;
  int i = 0;
  const uintptr_t a = reinterpret_cast<uintptr_t>(dst);
  if ((a & 0x1c) != 0) {
    int p = 8 - static_cast<int>((a & 0x1c) / 4);
    if (p > len) p = len;
    const V8 q = WideGroup<F>(dv::LoadPart<V8>(n, p, 1.0f), dv::LoadPart<V8>(d, p, 1.0f), flag);
    dv::StorePart(dst, q, p);
    i = p;
  }
  // Passes of four groups: the residuals and quotients of all 32 lanes fold into one sum whose lanes stay below
  // 1/2 exactly when no lane is a miss (see Probe), so a pass costs one comparison; a pass with a miss patches
  // its groups one by one.
  for (; len - i >= 32; i += 32) {
    V8 q[4], e[4];
    for (int j = 0; j < 4; ++j) q[j] = Refined<F>(simd::Load<V8>(n + i + 8 * j), simd::Load<V8>(d + i + 8 * j), e[j]);
    const V8 w = (Probe(e[0], q[0]) + Probe(e[1], q[1])) + (Probe(e[2], q[2]) + Probe(e[3], q[3]));
    if (__builtin_expect(dv::MoveMask(w < simd::Splat<V8>(0.5f)) != 0xff, 0)) {
      PatchPass<F>(d + i, n + i, dst + i, flag);
      continue;
    }
    for (int j = 0; j < 4; ++j) simd::Store(dst + i + 8 * j, q[j]);
  }
  while (len - i >= 8) {
    simd::Store(dst + i, WideGroup<F>(simd::Load<V8>(n + i), simd::Load<V8>(d + i), flag));
    i += 8;
  }
  if (i < len) {
    const int p = len - i;
    dv::StorePart(dst + i, WideGroup<F>(dv::LoadPart<V8>(n + i, p, 1.0f), dv::LoadPart<V8>(d + i, p, 1.0f), flag), p);
  }
  return flag;
}

// ---- reverse division by a constant: the m7 design with a broadcast dividend, groups of four --------------------
inline void RevGroup(const float* d, float v, float* dst, int k, int& flag) {
  const V4 dv4 = k == 4 ? simd::Load<V4>(d) : dv::LoadPart<V4>(d, k, 1.0f);
  const V4 nv = simd::Splat<V4>(v);
  if (!Any(dv4 == simd::Splat<V4>(0.0f))) {
    const V4 q = Quotient<Form::kSeries>(nv, dv4);
    if (k == 4) simd::Store(dst, q);
    else dv::StorePart(dst, q, k);
    return;
  }
  flag = 1;
  for (int i = 0; i < k; ++i) {
    const float di = dv4[i];
    if (di == 0.0f) simd::StoreOne(dst + i, ZeroDivisorValue(v, kNaNQuiet));
    else if (di != di) simd::StoreOne(dst + i, FromBits(kNaNQuiet));
    else simd::StoreOne(dst + i, v / di);
  }
}

int DivKernel(const float* d, const float* n, float* dst, int len) {
  if constexpr (kLevel == kMX) return DivReference(d, n, dst, len);
  else if constexpr (kLevel == kM7 || kLevel == kY8) return DivSeriesKernel<Form::kSeries>(d, n, dst, len);
  else if constexpr (kLevel == kU8 || kLevel == kN8) return DivU8Kernel(d, n, dst, len);
  else if constexpr (kLevel == kE9) return DivWideKernel<Form::kSeries>(d, n, dst, len);
  else return DivWideKernel<Form::kFused>(d, n, dst, len);
}

}  // namespace

StatusCode tulsDiv_32f(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return DivKernel(pSrc1, pSrc2, pDst, len) ? tulStsDivByZero : tulStsNoErr;
}

StatusCode tulsDiv_32f_I(const float* pSrc, float* pSrcDst, int len) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDiv_32f(pSrc, pSrcDst, pSrcDst, len);
}

int ownsDivCRev_32f(const float* pSrc, const float* pVal, float* pDst, int len) {
  const float v = *pVal;
  int flag = 0;
  int i = 0;
  const uintptr_t any = reinterpret_cast<uintptr_t>(pSrc) | reinterpret_cast<uintptr_t>(pDst);
  if ((any & 3) != 0) {
    for (; len - i >= 4; i += 4) RevGroup(pSrc + i, v, pDst + i, 4, flag);
  } else {
    if ((reinterpret_cast<uintptr_t>(pDst) & 4) != 0) {
      RevGroup(pSrc, v, pDst, 1, flag);
      i = 1;
    }
    if (i < len && (reinterpret_cast<uintptr_t>(pDst + i) & 8) != 0) {
      const int k = len - i >= 2 ? 2 : 1;
      RevGroup(pSrc + i, v, pDst + i, k, flag);
      i += k;
    }
    for (; len - i >= 8; i += 8) {
      const V4 d0 = simd::Load<V4>(pSrc + i), d1 = simd::Load<V4>(pSrc + i + 4);
      if (!Any((d0 == simd::Splat<V4>(0.0f)) | (d1 == simd::Splat<V4>(0.0f)))) {
        const V4 nv = simd::Splat<V4>(v);
        const V4 q0 = Quotient<Form::kSeries>(nv, d0), q1 = Quotient<Form::kSeries>(nv, d1);
        simd::Store(pDst + i, q0);
        simd::Store(pDst + i + 4, q1);
      } else {
        RevGroup(pSrc + i, v, pDst + i, 4, flag);
        RevGroup(pSrc + i + 4, v, pDst + i + 4, 4, flag);
      }
    }
    if (len - i >= 4) {
      RevGroup(pSrc + i, v, pDst + i, 4, flag);
      i += 4;
    }
  }
  if (len - i >= 2) {
    RevGroup(pSrc + i, v, pDst + i, 2, flag);
    i += 2;
  }
  if (len - i >= 1) RevGroup(pSrc + i, v, pDst + i, 1, flag);
  return flag;
}

StatusCode ownsDiv2_32f(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return DivSeriesKernel<Form::kSeries>(pSrc1, pSrc2, pDst, len) ? tulStsDivByZero : tulStsNoErr;
}

StatusCode ownsDiv2_32f_I(const float* pSrc, float* pSrcDst, int len) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return ownsDiv2_32f(pSrc, pSrcDst, pSrcDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
