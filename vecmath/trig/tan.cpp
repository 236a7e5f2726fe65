// Tangent kernels. EX and E7 (also serving U8, Y8 and the E9 HA slot): blocks of 2 or 4 elements on a rational
// function of the remainder modulo pi/2 (in double for HA, in single for LA and A11); a block holding an element
// above 10000 in magnitude, an infinity or a NaN goes to the one-element double-precision routine. E9 and L9:
// blocks of 16 or 32 elements on the same rational function up to 8256 in magnitude, any other block on the
// table path, which reduces modulo pi with 64 bits of x/(2 pi), takes the nearest of the 128 angles j pi/128 and
// adds a pole term to a short polynomial; the L9 HA kernel takes the table path for every element. Infinite and
// NaN lanes of the table path go to the special-lane routine.
#include "vecmath/code.h"

#include <cstring>

#include "frame/simd.h"
#include "vecmath/slot.h"
#include "vecmath/trig/trig_elem.h"
#include "vecmath/vocab.h"
#if QUILLON_CODE >= QUILLON_CODE_E9
#include "vecmath/trig/tan_tables.inc"
#include "vecmath/trig/turns.h"
#endif

#if QUILLON_CODE <= QUILLON_CODE_E7 || QUILLON_CODE >= QUILLON_CODE_E9

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

template <class T, int Bytes>
using VecN = typename simd::VecOf<T, Bytes>::type;
template <class V>
using UFor = VecN<uint32_t, sizeof(V)>;

// The rational form tan r ~ r (1 + a r^2) / (1 + b r^2 + c r^4) on |r| <= pi/4, 2/pi and the integer shifter.
constexpr float kA = F(0xBDC433B8), kB = F(0xBEDBB7AF), kC = F(0x3C1F3375), kTwoOverPi = F(0x3F22F983),
                kShift = F(0x4B400000);

enum Flavour { kLA, kHA, kA11 };

#if QUILLON_CODE <= QUILLON_CODE_E7

// ---- EX and E7: the block frame ----------------------------------------------------------------------------------

// tan x for every lane (|x| up to 10000) in double: k = |x| 2/pi rounded, r = |x| - k pi/2 (two parts), q = N/D
// or -D/N, the sign of x applied, rounded to single.
template <class VF>
inline VF FastHa(VF x) {
  constexpr int kN = simd::kLanes<VF>;
  using VD = VecN<double, 8 * kN>;
  using UD = VecN<uint64_t, 8 * kN>;
  constexpr double kA2 = -0.0958017723, kB2 = -0.429135777, kC2 = 0.00971685835, kShift2 = 6755399441055744.0;
  constexpr double P1 = D(0x3FF921FB54440000), P2 = D(0x3D868C234C4C6629);
  const VD xd = __builtin_convertvector(x, VD);
  const UD sign = As<UD>(xd) & 0x8000000000000000ull;
  const VD a = As<VD>(As<UD>(xd) ^ sign);
  const VD ks = a * static_cast<double>(kTwoOverPi) + kShift2;
  const VD k = ks - kShift2;
  const UD flip = As<UD>(ks) << 63;
  const VD r = (a - k * P1) - k * P2;
  const VD r2 = r * r;
  const VD N = r + (kA2 * r) * r2;
  const VD Dn = (kC2 * r2 + kB2) * r2 + 1.0;
  const auto odd = flip != 0;
  const VD q = (odd ? Dn : N) / (odd ? N : Dn);
  return __builtin_convertvector(As<VD>(As<UD>(q) ^ flip ^ sign), VF);
}

// tan x for every lane in single precision: LA reduces |x| with four parts of pi/2 and applies the sign last,
// A11 reduces x itself with three parts; both form N from -r for odd k and divide.
template <Flavour kFl, class V>
inline V FastSingle(V x) {
  using U = UFor<V>;
  const U sign = As<U>(x) & 0x80000000u;
  const V a = kFl == kLA ? As<V>(As<U>(x) ^ sign) : x;
  const V ks = a * kTwoOverPi + kShift;
  const V k = ks - kShift;
  const U flip = As<U>(ks) << 31;
  V r;
  if constexpr (kFl == kLA) {
    r = (((a - k * F(0x3FC90000)) - k * F(0x39FDA000)) - k * F(0x33A22000)) - k * F(0x2C34611A);
  } else {
    r = ((a - k * F(0x3FC90000)) - k * F(0x39FDA000)) - k * F(0x33A22169);
  }
  const V r2 = r * r;
  const V rs = As<V>(As<U>(r) ^ flip);
  const V N = kFl == kLA ? (kA * r2) * rs + rs : (kA * r2 + 1.0f) * rs;
  const V Dn = (kC * r2 + kB) * r2 + 1.0f;
  const auto odd = flip != 0;
  const V q = (odd ? Dn : N) / (odd ? N : Dn);
  return kFl == kLA ? As<V>(As<U>(q) ^ sign) : q;
}

// Whether |x| exceeds 10000 (its bits read as a signed integer), NaNs and infinities included.
inline bool BeyondFast(float x) { return static_cast<int32_t>(As<uint32_t>(x) & 0x7FFFFFFFu) > 0x461C4000; }

// The block frame: pointers, then the length; blocks of B over the length rounded down to a multiple of M, each
// on `fast` unless one of its elements lies beyond the fast path (then all of them through `elem`, in order); the
// rest one at a time, likewise.
template <int B, int M, class Fast>
StatusCode TanBlockKernel(const float* src, float* dst, int len, Fast fast,
                          void (*elem)(int, const float*, float*, StatusCode*)) {
  using VF = VecN<float, 4 * B>;
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  StatusCode status = tulStsNoErr;
  const int nb = len / M * M;
  int i = 0;
  for (; i < nb; i += B) {
    VF x;
    std::memcpy(&x, src + i, sizeof x);
    bool beyond = false;
    for (int k = 0; k < B; ++k) beyond |= BeyondFast(x[k]);
    if (beyond) {
      for (int k = 0; k < B; ++k) elem(i + k, src, dst, &status);
      continue;
    }
    const VF y = fast(x);
    std::memcpy(dst + i, &y, sizeof y);
  }
  for (; i < len; ++i) {
    const float x = src[i];
    if (BeyondFast(x)) {
      elem(i, src, dst, &status);
    } else {
      dst[i] = fast(simd::Splat<VF>(x))[0];
    }
  }
  return status;
}

// The formula of each slot of tulsTan_32f at EX and E7.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sTanKernel(const float* pSrc, float* pDst, int len) {
  using A = vm::Accuracy;
  if constexpr (F == A::kHA)
    return TanBlockKernel<kCode == kEX ? 2 : 4, kCode == kEX ? 2 : 4>(
        pSrc, pDst, len, [](auto x) { return FastHa(x); }, vecmath::ownsTanElem_HA);
  else if constexpr (F == A::kLA && kCode == kE7)
    return TanBlockKernel<4, 4>(pSrc, pDst, len, [](auto x) { return FastSingle<kLA>(x); }, vecmath::ownsTanElem_LA);
  else if constexpr (F == A::kA11 && kCode == kE7)
    return TanBlockKernel<4, 8>(pSrc, pDst, len, [](auto x) { return FastSingle<kA11>(x); },
                                vecmath::ownsTanElem_A11);
  else return vm::NoKernel<F>();
}

}  // namespace

#else  // QUILLON_CODE >= QUILLON_CODE_E9

// ---- E9 and L9: the lane frame -----------------------------------------------------------------------------------

using U8v = UFor<VF8>;
using I8v = VecN<int32_t, 32>;

struct PoleRows {
  float f[128][10];
};
constexpr PoleRows MakePoleRows() {
  constexpr uint32_t bits[128][10] = {QUILLON_TAN_POLE_TABLE32};
  PoleRows t{};
  for (int j = 0; j < 128; ++j) {
    for (int k = 0; k < 10; ++k) t.f[j][k] = __builtin_bit_cast(float, bits[j][k]);
  }
  return t;
}
alignas(64) constexpr PoleRows kPole = MakePoleRows();

// Fields f0..f9 of row j of every lane.
struct Row {
  VF8 f[10];
};
inline Row Fetch(U8v j) {
  Row r;
#if QUILLON_CODE == QUILLON_CODE_L9
  const __m256i at = As<__m256i>(j * 10u);
  for (int k = 0; k < 10; ++k) r.f[k] = As<VF8>(_mm256_i32gather_ps(&kPole.f[0][k], at, 4));
#else
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 10; ++k) r.f[k][i] = kPole.f[j[i]][k];
  }
#endif
  return r;
}

inline VF8 Mask12(VF8 v) { return As<VF8>(As<U8v>(v) & 0xFFFFF000u); }
inline VF8 S8(float v) { return simd::Splat<VF8>(v); }

// ---- the short path ----

// tan x for |x| up to 8256: k = |x| 2/pi rounded, r = |x| - k pi/2 (E9 LA: four parts; E9 A11: three; L9 LA:
// three fused; L9 A11: two fused), N = (a r^2 + 1) r, D = (c r^2 + b) r^2 + 1, q = N/D or -D/N (A11: times the
// reciprocal estimate), the sign of x applied.
template <Flavour kFl>
inline VF8 Short(VF8 x) {
  const U8v sign = As<U8v>(x) & 0x80000000u;
  const VF8 a = As<VF8>(As<U8v>(x) ^ sign);
  VF8 ks, r;
  if constexpr (kFused) {
    ks = Fused(a, S8(kTwoOverPi), S8(kShift));
    const VF8 k = ks - kShift;
    r = Fused(-k, S8(F(0x3FC90FDB)), a);
    r = Fused(-k, S8(F(0xB33BBD2E)), r);
    if constexpr (kFl == kLA) r = Fused(-k, S8(F(0xA6F72CED)), r);
  } else {
    ks = a * kTwoOverPi + kShift;
    const VF8 k = ks - kShift;
    if constexpr (kFl == kLA) {
      r = (((a - k * F(0x3FC90000)) - k * F(0x39FD8000)) - k * F(0x34A88000)) - k * F(0x2E85A309);
    } else {
      r = ((a - k * F(0x3FC90000)) - k * F(0x39FDA000)) - k * F(0x33A22169);
    }
  }
  const U8v flip = As<U8v>(ks) << 31;
  const VF8 r2 = r * r;
  VF8 N, Dn;
  if constexpr (kFused) {
    N = Fused(S8(kA), r2, S8(1.0f)) * r;
    Dn = Fused(Fused(S8(kC), r2, S8(kB)), r2, S8(1.0f));
  } else {
    N = (kA * r2 + 1.0f) * r;
    Dn = (kC * r2 + kB) * r2 + 1.0f;
  }
  const auto odd = flip != 0;
  const VF8 num = odd ? Dn : N, den = odd ? N : Dn;
  const VF8 q = kFl == kA11 ? num * RcpEstimate(den) : num / den;
  return As<VF8>(As<U8v>(q) ^ flip ^ sign);
}

// ---- the table path ----

// The reduced argument about row j: x = j pi/128 + hi + lo (mod pi).
struct Reduced {
  VF8 hi, lo;
  U8v j;
};
template <bool kFusedReduction>
inline Reduced Reduce(VF8 x) {
  const auto t = ReduceTurns<kFusedReduction>(x);
  return {t.r, t.rlo, t.j & 0x7Fu};
}

// The pole term y0 + corr ~ 1/(D + Dlo) with Dt = D cut to 12 bits: the 12-bit estimate refined to about twice
// single precision.
struct Pole {
  VF8 y0, corr;
};
template <bool kHa>
inline Pole PoleTerm(VF8 Dt, VF8 Dlo) {
  const VF8 y0 = Mask12(RcpEstimate(Dt));
  if constexpr (kFused) {
    const VF8 e = Fused(-Dt, y0, S8(1.0f));
    const VF8 y1 = Fused(y0, e, y0);
    const VF8 y2 = kHa ? Fused(e * e, y1, y1) : y1 * Fused(e, e, S8(1.0f));
    const VF8 q = Dlo * y2;
    return {y0, Fused(q, q, -(q - e)) * y2};
  } else {
    const VF8 e = 1.0f - Dt * y0;
    const VF8 y1 = y0 * e + y0;
    const VF8 y2 = y1 * (1.0f + e * e);
    const VF8 q = Dlo * y2;
    return {y0, ((q * q) - (q - e)) * y2};
  }
}

// R (R^2 (f9 R + f8) + f7 R + f6) + v
inline VF8 Poly(const Row& w, VF8 R, VF8 v) {
  const VF8 R2 = R * R;
  if constexpr (kFused) {
    return Fused(R, Fused(R2, Fused(w.f[9], R, w.f[8]), Fused(w.f[7], R, w.f[6])), v);
  } else {
    return ((R2 * (w.f[9] * R + w.f[8]) + w.f[7] * R) + w.f[6]) * R + v;
  }
}

// tan x on the table path, any x (infinite and NaN lanes give meaningless values); zeros keep their sign.
template <Flavour kFl, bool kFusedReduction>
inline VF8 Table(VF8 x) {
  const I8v zero = x == 0.0f;
  VF8 y;
  if constexpr (kFl == kHA) {
    const U8v sign = As<U8v>(x) & 0x80000000u;
    const Reduced rd = Reduce<kFusedReduction>(As<VF8>(As<U8v>(x) ^ sign));
    const Row w = Fetch(rd.j);
    const VF8 Rh = rd.hi, Rl = rd.lo;
    const VF8 Dd = w.f[0] - Rh;
    const VF8 Dt = Mask12(Dd);
    const VF8 Dlo = (((w.f[0] - Dd) - Rh) - Rl) + ((Dd - Dt) + w.f[1]);
    const Pole p = PoleTerm<true>(Dt, Dlo);
    const VF8 A1 = Fused(w.f[5], Rh, w.f[3]);
    const VF8 E1 = Fused(w.f[5], Rh, w.f[3] - A1);
    const VF8 S = Fused(w.f[2], p.y0, A1);
    const VF8 E2 = Fused(w.f[2], p.y0, -S) + A1;
    VF8 v = Fused(w.f[2], p.corr, E1) + E2;
    v = Fused(w.f[5] + w.f[6], Rl, v);
    v = w.f[4] + v;
    y = As<VF8>(As<U8v>(S + Poly(w, Rh, v)) ^ sign);
  } else {
    const Reduced rd = Reduce<kFusedReduction>(x);
    const Row w = Fetch(rd.j);
    const VF8 R = rd.hi + rd.lo;
    if constexpr (kFl == kLA) {
      const VF8 Dd = w.f[0] - R;
      const VF8 Dt = Mask12(Dd);
      const VF8 Dlo = ((w.f[0] - Dd) - R) + ((Dd - Dt) + w.f[1]);
      const Pole p = PoleTerm<false>(Dt, Dlo);
      if constexpr (kFused) {
        const VF8 A1 = Fused(w.f[5], R, w.f[3]);
        const VF8 E1 = Fused(w.f[5], R, w.f[3] - A1);
        const VF8 S = Fused(w.f[2], p.y0, A1);
        const VF8 E2 = Fused(w.f[2], p.y0, -S) + A1;
        const VF8 v = w.f[4] + (Fused(w.f[2], p.corr, E1) + E2);
        y = S + Poly(w, R, v);
      } else {
        const VF8 A1 = w.f[3] + w.f[5] * R;
        const VF8 E1 = (w.f[3] - A1) + w.f[5] * R;
        const VF8 S = A1 + w.f[2] * p.y0;
        const VF8 E2 = (w.f[2] * p.y0 - S) + A1;
        const VF8 v = w.f[4] + ((E1 + w.f[2] * p.corr) + E2);
        y = S + (Poly(w, R, S8(0.0f)) + v);
      }
    } else {
      const VF8 Dd = w.f[0] - R;
      const VF8 y0 = RcpEstimate(Dd);
      const VF8 yy = w.f[2] * y0;
      if constexpr (kFused) {
        const VF8 y1 = Fused(Fused(-Dd, y0, S8(1.0f)), yy, yy);
        y = Poly(w, R, Fused(w.f[5], R, w.f[3])) + y1;
      } else {
        const VF8 y1 = yy * (1.0f - Dd * y0) + yy;
        y = (Poly(w, R, S8(0.0f)) + (w.f[5] * R + w.f[3])) + y1;
      }
    }
  }
  return As<VF8>((As<I8v>(x) & zero) | (As<I8v>(y) & ~zero));
}

// The special-lane routine of the table path: an infinity gives x * 0 (the NaN 0xFFC00000) and 19, a NaN its quiet
// form and 0; any other value is left alone.
int ownsTanSpecial_E9(const float* src, float* result) {
  const uint32_t b = As<uint32_t>(*src);
  if ((b & 0x7F800000u) != 0x7F800000u) return tulStsNoErr;
  const float x = *src;
  if ((b & 0x7FFFFFFFu) == 0x7F800000u) {
    *result = x * Opaque(0.0f);
    return tulStsDomain;
  }
  *result = x * x;
  return tulStsNoErr;
}

inline uint32_t LaneBits(I8v m) { return static_cast<uint32_t>(_mm256_movemask_ps(As<__m256>(m))); }

// The lane frame: the length, then the source and the destination; blocks of B (8-lane vectors) over the length
// rounded down to B, each on the short path unless one of its elements exceeds 8256 in magnitude (HA: always the
// table path); then the elements one at a time, likewise. Infinite and NaN lanes of the table path go through the
// special-lane routine; a nonzero status is stored, reported and read back.
template <Flavour kFl, int B>
StatusCode TanLaneKernel(const float* src, float* dst, int len, const char* tag) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  StatusCode status = tulStsNoErr;
  alignas(64) float in[B];
  alignas(64) float out[B];
  auto specials = [&](int base, uint32_t mask) {
    while (mask) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      const int s = ownsTanSpecial_E9(&in[k], &out[k]);
      if (s != tulStsNoErr) out[k] = vecmath::ReportElement(status, s, base + k, out[k], src, src, dst, tag);
    }
  };
  auto beyond = [](VF8 x) {
    return As<VF8>(As<U8v>(x) & 0x7FFFFFFFu) > 8256.0f;  // ordered: never for a NaN
  };
  auto nonFinite = [](VF8 x) { return (As<U8v>(x) & 0x7F800000u) == 0x7F800000u; };
  const int nb = len / B * B;
  int i = 0;
  for (; i < nb; i += B) {
    VF8 x[B / 8];
    uint32_t large = kFl == kHA ? 1u : 0u;
    for (int k = 0; k < B / 8; ++k) {
      x[k] = simd::Load<VF8>(src + i + 8 * k);
      if constexpr (kFl != kHA) large |= LaneBits(beyond(x[k]));
    }
    if (!large) {
      for (int k = 0; k < B / 8; ++k) simd::Store(dst + i + 8 * k, Short<kFl>(x[k]));
      continue;
    }
    uint32_t special = 0;
    for (int k = 0; k < B / 8; ++k) special |= LaneBits(nonFinite(x[k])) << (8 * k);
    float* o = special ? out : dst + i;
    for (int k = 0; k < B / 8; ++k) simd::Store(o + 8 * k, Table<kFl, kFused>(x[k]));
    if (!special) continue;
    std::memcpy(in, src + i, sizeof in);
    specials(i, special);
    std::memcpy(dst + i, out, sizeof out);
  }
  for (; i < len; ++i) {
    in[0] = src[i];
    const VF8 x = simd::Splat<VF8>(in[0]);
    if (kFl != kHA && !LaneBits(beyond(x))) {
      out[0] = Short<kFl>(x)[0];
    } else {
      out[0] = Table<kFl, kFl == kHA && kFused>(x)[0];
      if (LaneBits(nonFinite(x))) specials(i, 1u);
    }
    dst[i] = out[0];
  }
  return status;
}

// The formula of each slot of tulsTan_32f at E9 and L9.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sTanKernel(const float* pSrc, float* pDst, int len) {
  using A = vm::Accuracy;
  static const char kTag[4] = {};
  if constexpr (F == A::kLA) return TanLaneKernel<kLA, kFused ? 32 : 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == A::kA11) return TanLaneKernel<kA11, kFused ? 32 : 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == A::kHA && kCode == kL9) return TanLaneKernel<kHA, 16>(pSrc, pDst, len, kTag);
  else return vm::NoKernel<F>();
}

}  // namespace

#endif  // QUILLON_CODE >= QUILLON_CODE_E9

}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sTan.h"

#endif
