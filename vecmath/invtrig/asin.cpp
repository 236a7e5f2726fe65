// Arc sine kernels of every table code. Below |x| = 0.5 the odd polynomial at x; from 0.5 on pi/2 - 2 asin(s) with
// s = sqrt((1 - |x|) / 2). The hand-written 4-lane kernels (EX, E7, and the E7 kernels the U8 and Y8 tables reuse)
// fix up blocks holding |x| >= 1 or NaN inline (NaN unchanged, the default NaN and 19 beyond 1); the masked-loop
// kernels (Y8 high accuracy, E9, L9) send |x| >= 1 to their routine and report domain errors to the hook (the L9
// high- and low-accuracy kernels, while no test seam is installed, settle the elements beyond 1 in vector form).
#include "vecmath/code.h"

#include "vecmath/invtrig/invtrig.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace invtrig;
using vm::MulAdd;

constexpr float kHalfPi = F(0x3FC90FDB);

// ---- hand-written kernels: EX, E7 ---------------------------------------------------------------------------------
#if QUILLON_CODE <= QUILLON_CODE_E7

enum Flavour { kHa, kLa, kA11 };

constexpr float c1 = F(0x3E2AAAE6), c2 = F(0x3D998079), c3 = F(0x3D3A4C23), c4 = F(0x3CC589DB), c5 = F(0x3D2D33ED);

// (1 - a) / 2 by lowering the exponent of the difference (exact from 0.5 to 1).
inline VF4 HalfOfOneMinus(VF4 a) { return As<VF4>(As<UOf<VF4>>(1.0f - a) - 0x00800000u); }

template <Flavour f>
inline VF4 AsinHandLanes(VF4 x) {
  using I = IOf<VF4>;
  const VF4 sigma = And(x, kSign);
  const VF4 a = And(x, kMagnitude);
  const I M = f == kA11 ? As<I>(a) > 0x3F000000 : ~(a < 0.5f);
  const VF4 W = Keep(M, HalfOfOneMinus(a));
  const VF4 z = Select(M, W, a * a);
  const VF4 F2 = Select(M, Splat<VF4>(-2.0f), Splat<VF4>(1.0f));
  VF4 v;
  if constexpr (f == kHa) {
    const VF4 r = RsqrtEstimate(W);
    const VF4 s0 = W * r;
    const VF4 s = (r * s0 - 3.0f) * (s0 * -0.5f);
    const VF4 t = Select(M, s, a);
    const VF4 th = Select(M, And(t, 0xFFFF0000u), a);
    VF4 tl;
    if constexpr (QUILLON_CODE == QUILLON_CODE_EX) {
      tl = (W - th * th) / (t + th);
    } else {
      const VF4 q = RcpEstimate(t + th);
      tl = (th * th - W) * (((t + th) * q - 2.0f) * q);
    }
    tl = Keep(M, tl);
    const VF4 z2 = z * z;
    const VF4 P = ((c5 * z2 + c3) * z2 + c1) * z + (c4 * z2 + c2) * z2;
    const VF4 chi = Keep(M, SplatBits<VF4>(0x3F490FDA)), clo = Keep(M, SplatBits<VF4>(0x33222168));
    v = ((P * t + (tl - clo)) - (chi * 0.5f - th)) * F2 + chi;
  } else {
    VF4 s;
    VF4 P;
    if constexpr (f == kLa) {
      s = SqrtLanes(W);
      const VF4 z2 = z * z;
      P = ((c5 * z2 + c3) * z2 + c1) * z + (c4 * z2 + c2) * z2;
    } else {
      constexpr float d1 = F(0x3E2900F6), d2 = F(0x3DC15217);
      const VF4 r = RsqrtEstimate(W);
      const VF4 s0 = W * r;
      s = (r * s0 - 3.0f) * (s0 * -0.5f);
      P = (d2 * z + d1) * z;
    }
    const VF4 t = Select(M, s, a);
    v = (P * t + t) * F2 + Keep(M, Splat<VF4>(kHalfPi));
  }
  return Or(v, sigma);
}

// Lanes with |x| >= 1 or NaN, by each flavour's own test.
template <Flavour f>
inline IOf<VF4> AsinHandSpecial(VF4 x) {
  const VF4 a = And(x, kMagnitude);
  if constexpr (f == kHa) return ~(a * a < 1.0f);
  if constexpr (f == kLa) return ~(a < 1.0f);
  return As<IOf<VF4>>(a) >= 0x3F800000;
}

// The inline special values of a block that holds a special lane (pi/2 with the sign at |x| = 1; NaN and beyond 1
// as usual).
inline VF4 AsinInline(VF4 x, VF4 r, int& status) {
  return DomainInline(x, r, Or(Splat<VF4>(kHalfPi), And(x, kSign)), status);
}

template <int B, Flavour f>
StatusCode AsinHandKernel(const float* src, float* dst, int len) {
  return HandBlockKernel<B>(src, dst, len, [](VF4 x) { return AsinHandLanes<f>(x); },
                            [](VF4 x) { return AsinHandSpecial<f>(x); }, AsinInline);
}

#endif

// ---- masked-loop kernels: Y8 high accuracy, E9, L9 --------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_Y8

constexpr float e1 = F(0x3E2AAAFF), e2 = F(0x3D997C12), e3 = F(0x3D3A9AB4), e4 = F(0x3CC32A6B), e5 = F(0x3D2EDC07);
constexpr float k1 = F(0x3E800001), k2 = F(0xBDC00004);
constexpr float kHalfPiLo = F(0xB33BBD2E);
constexpr uint32_t kSplit = 0xFFFFE000u;

// The routine of the lanes with |x| >= 1 (never a NaN): pi/2 with the sign at 1, else the default NaN and 19.
int ownsAsinElem_Y8_HA(const float* px, float* pr) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    const float inf = Opaque(x);
    *pr = inf / inf;
    return tulStsDomain;
  }
  if ((b & kMagnitude) != 0x3F800000u) {
    const float zero = Opaque(0.0f);
    *pr = zero / zero;
    return tulStsDomain;
  }
  *pr = FromBits(Bits(kHalfPi) | (b & kSign));
  return tulStsNoErr;
}

// kFp: as AsinPrep's (the same magnitude for the lane test and the formula).
template <class V, bool kFp = false>
inline uint32_t AsinSpecial(V x) {
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kFp) return vm::LaneBits(fp::AtLeast(fp::And(x, kMagnitude), 1.0f));
#endif
  return vm::LaneBits(1.0f <= And(x, kMagnitude));
}

// Steps shared by every masked flavour: w = (1 - a) / 2, z = a^2 below 0.5 and w above, M = (a >= 0.5 or NaN).
// kFp (eight lanes, L9): the bit operations and selects in the floating-point domain (invtrig::fp).
template <class V, bool kFp = false>
struct AsinPrep {
  V a, sigma, w, z, r, u;
  IOf<V> M;
  explicit AsinPrep(V x) {
#if QUILLON_CODE == QUILLON_CODE_L9
    if constexpr (kFp) {
      sigma = fp::And(x, kSign);
      a = fp::And(x, kMagnitude);
    } else
#endif
    {
      sigma = And(x, kSign);
      a = And(x, kMagnitude);
    }
#if QUILLON_CODE == QUILLON_CODE_L9
    w = FusedNegMulAdd(Splat<V>(0.5f), a, Splat<V>(0.5f));
#else
    w = 0.5f - a * 0.5f;
#endif
    const V aa = a * a;
#if QUILLON_CODE == QUILLON_CODE_L9
    if constexpr (kFp) {
      z = fp::Min(aa, w);
      M = fp::NotLess(a, 0.5f);
    } else
#endif
    {
      z = Select(aa < w, aa, w);
      M = ~(a < 0.5f);
    }
    r = RsqrtEstimate(w);
    u = w + w;
  }
};

// A NaN comes back quiet with its sign and its 13 lowest fraction bits cleared.
template <class V>
inline V AsinNaN(V x, V v) {
  return Select(x != x, And(Or(x, SplatBits<V>(0x00400000u)), 0xFFFFE000u), v);
}

template <class V>
inline V AsinHaLanes(V x) {
  const AsinPrep<V> s(x);
  const V uh = And(s.u, kSplit), ul = s.u - uh;
  const V p = uh * s.r, q = ul * s.r;
#if QUILLON_CODE == QUILLON_CODE_L9
  V e = vm::Fused(s.r, p, Splat<V>(-2.0f));
  e = vm::Fused(s.r, q, e);
#else
  const V ph = And(p, kSplit);
  const V e = ((ph * s.r - 2.0f) + q * s.r) + (p - ph) * s.r;
#endif
  const V g = p + q;
#if QUILLON_CODE == QUILLON_CODE_L9
  const V kk = vm::Fused(e, Splat<V>(k2), Splat<V>(k1));
  const V c = FusedMulSub(kk, g * e, q);
  const V z = s.z;
  const V Q = vm::Fused(vm::Fused(Splat<V>(e5), z, Splat<V>(e4)), z * z, vm::Fused(Splat<V>(e3), z, Splat<V>(e2)));
  const V P = vm::Fused(Q, z, Splat<V>(e1)) * z;
#else
  const V c = ((e * k2 + k1) * (g * e)) - q;
  const V z = s.z;
  const V Q = (e5 * z + e4) * (z * z) + (e3 * z + e2);
  const V P = (Q * z + e1) * z;
#endif
  const V m = c - p;
  const V B = kHalfPi - p;
  const V eps = p - (kHalfPi - B);
  const V L = (kHalfPiLo + c) - eps;
  const V t = Select(s.M, m, s.a), Lm = Keep(s.M, L), base = Select(s.M, B, s.a);
  const V v = base + MulAdd(P, t, Lm);
  return AsinNaN(x, Xor(v, s.sigma));
}

#if QUILLON_CODE >= QUILLON_CODE_E9
// kFp: as AsinPrep's.
template <class V, bool kFp = false>
inline V AsinLaLanes(V x) {
  const AsinPrep<V, kFp> s(x);
  const V g = s.u * s.r;
  const V z = s.z;
#if QUILLON_CODE == QUILLON_CODE_L9
  const V e = vm::Fused(s.u, s.r * s.r, Splat<V>(-2.0f));
  const V kk = vm::Fused(e, Splat<V>(k2), Splat<V>(k1));
  const V m = FusedMulSub(kk, g * e, g);
  const V Q = vm::Fused(vm::Fused(Splat<V>(e5), z, Splat<V>(e4)), z * z, vm::Fused(Splat<V>(e3), z, Splat<V>(e2)));
  const V P = vm::Fused(Q, z, Splat<V>(e1)) * z;
#else
  const V e = s.u * (s.r * s.r) - 2.0f;
  const V m = ((e * k2 + k1) * (g * e)) - g;
  const V P = (((e5 * z + e4) * (z * z) + (e3 * z + e2)) * z + e1) * z;
#endif
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kFp) {
    const V t = fp::Select(s.M, m, s.a);
    const V v = MulAdd(P, t, t) + fp::Keep(s.M, Splat<V>(kHalfPi));
    return fp::Xor(v, s.sigma);
  }
#endif
  const V t = Select(s.M, m, s.a);
  const V v = MulAdd(P, t, t) + Keep(s.M, Splat<V>(kHalfPi));
  return Xor(v, s.sigma);
}
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
template <class V>
inline V AsinA11Lanes(V x) {
  constexpr float g0 = F(0x380561A3), g1 = F(0x3E2876B2), g2 = F(0x3DC4C6AE);
  const AsinPrep<V> s(x);
  const V g = s.u * s.r;
  const V e = vm::Fused(s.r, g, Splat<V>(-2.0f));
  const V m = FusedMulSub(g * e, Splat<V>(k1), g);
  const V P = vm::Fused(vm::Fused(Splat<V>(g2), s.z, Splat<V>(g1)), s.z, Splat<V>(g0));
  const V t = Select(s.M, m, s.a);
  const V v = vm::Fused(P, t, t) + Keep(s.M, Splat<V>(kHalfPi));
  return Xor(v, s.sigma);
}
#endif

// No NaN pass (kNaNSpecialLanes) in the L9 kernels: their special elements, at least 1 in magnitude, do not slow the
// formula, and the pass costs more than it saves.
template <class V, int B, bool kQuiet = true, bool kFp = false, class Formula>
StatusCode AsinMaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula) {
  constexpr bool kQ = vm::kQuietReports && kQuiet;
  return vm::MaskedKernel<V, B, kQ, false>(src, dst, len, tag, formula, [](V x) { return AsinSpecial<V, kFp>(x); },
                                          vm::Inline<ownsAsinElem_Y8_HA>{}, ArcVectorStep<kQ>{});
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The L9 high- and low-accuracy kernels: in calls that round to nearest, the lanes below 2^-40 in magnitude through
// WithSmallLanes (the arc sine of such a lane is the lane itself there), the formula alone in the others.
// kFp: a formula on the floating-point-domain steps (AsinPrep), with the lane test and WithSmallLanesFp to match.
template <int B, bool kFp = false, class Formula>
StatusCode AsinL9(const float* src, float* dst, int len, const char* tag, Formula formula) {
  if (RoundsToNearest()) {
    return AsinMaskedKernel<VF8, B, true, kFp>(src, dst, len, tag, [formula](VF8 x) {
      const auto small = [](VF8 y) { return vm::Fused(y, y, y); };
      if constexpr (kFp) return WithSmallLanesFp(x, formula, small);
      else return WithSmallLanes(x, formula, small);
    });
  }
  return AsinMaskedKernel<VF8, B, true, kFp>(src, dst, len, tag, formula);
}
#endif

#endif

// ---- the kernels ------------------------------------------------------------------------------------------------------

// The formula of each slot of tulsAsin_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAsinKernel(const float* src, float* dst, int len) {
#if QUILLON_CODE <= QUILLON_CODE_E7 || QUILLON_CODE >= QUILLON_CODE_Y8  // the U8 table has no formula here
  using A = vm::Accuracy;  // kHa, kLa and kA11 name the file's own flavours
#endif
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == A::kHA) return AsinHandKernel<kCode == kEX ? 4 : 8, kHa>(src, dst, len);
  else if constexpr (kCode == kE7 && F == A::kLA) return AsinHandKernel<8, kLa>(src, dst, len);
  else if constexpr (kCode == kE7 && F == A::kA11) return AsinHandKernel<8, kA11>(src, dst, len);
  else
#elif QUILLON_CODE >= QUILLON_CODE_Y8
  static const char kTag[4] = {};
  if constexpr (kCode == kY8 && F == A::kHA) {
    return AsinMaskedKernel<VF4, 8>(src, dst, len, kTag, [](VF4 x) { return AsinHaLanes<VF4>(x); });
#if QUILLON_CODE == QUILLON_CODE_L9
  } else if constexpr (F == A::kHA) {
    return AsinL9<16>(src, dst, len, kTag, [](VF8 x) { return AsinHaLanes<VF8>(x); });
  } else if constexpr (F == A::kLA) {
    return AsinL9<32, true>(src, dst, len, kTag, [](VF8 x) { return AsinLaLanes<VF8, true>(x); });
  } else if constexpr (F == A::kA11) {
    return AsinMaskedKernel<VF8, 16, false>(src, dst, len, kTag, [](VF8 x) { return AsinA11Lanes<VF8>(x); });
#elif QUILLON_CODE == QUILLON_CODE_E9
  } else if constexpr (F == A::kHA) {
    return AsinMaskedKernel<VF8, 16>(src, dst, len, kTag, [](VF8 x) { return AsinHaLanes<VF8>(x); });
  } else if constexpr (F == A::kLA) {
    return AsinMaskedKernel<VF8, 16>(src, dst, len, kTag, [](VF8 x) { return AsinLaLanes<VF8>(x); });
#endif
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAsin.h"
