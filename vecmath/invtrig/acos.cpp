// Arc cosine kernels of every table code: pi/2 - asin(x) below |x| = 0.5, 2 asin(sqrt((1 - |x|) / 2)) (or pi minus
// it for negative x) from 0.5 on. The hand-written 4-lane kernels (EX, E7, and the E7 11-bit kernel the U8 and Y8
// tables reuse) fix up blocks holding |x| >= 1 or NaN inline (NaN unchanged, +0 and pi at +-1, the default NaN and
// 19 beyond); the masked-loop kernels (U8, Y8, E9, L9) send |x| >= 1 to their routine and report domain errors (the
// L9 high- and low-accuracy kernels, while no test seam is installed, settle the elements beyond 1 in vector form).
#include "vecmath/code.h"

#include "vecmath/invtrig/invtrig.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace invtrig;
using vm::MulAdd;

constexpr float kHalfPi = F(0x3FC90FDB), kPi = F(0x40490FDB);

// ---- hand-written kernels: EX, E7 ---------------------------------------------------------------------------------
#if QUILLON_CODE <= QUILLON_CODE_E7

enum Flavour { kHa, kLa, kA11 };

template <Flavour f>
inline VF4 AcosHandLanes(VF4 x) {
  using I = IOf<VF4>;
  const VF4 a = And(x, kMagnitude);
  const I neg = As<I>(x) < 0;
  const I big = a >= 0.5f;
  const VF4 w = Keep(big, As<VF4>(As<UOf<VF4>>(1.0f - a) - 0x00800000u));
  const VF4 z = Select(big, w, a * a);
  // +-1 below 0.5, +-2 from 0.5 on (negative for x >= 0 below 0.5 and for x < 0 from 0.5 on)
  const VF4 k = Select(big, Select(neg, Splat<VF4>(-2.0f), Splat<VF4>(2.0f)),
                       Select(neg, Splat<VF4>(1.0f), Splat<VF4>(-1.0f)));
  if constexpr (f == kHa) {
    constexpr float c1 = F(0x3E2AAAE6), c2 = F(0x3D998079), c3 = F(0x3D3A4C23), c4 = F(0x3CC589DB),
                    c5 = F(0x3D2D33ED);
    const VF4 pio2hi = SplatBits<VF4>(0x3FC90FDA), pio2lo = SplatBits<VF4>(0x33A22168);
    const VF4 v = Select(big, SqrtLanes(w), a);
    const VF4 vh = Select(big, And(v, 0xFFFF0000u), a);
    const VF4 d = (-vh) - v;
    const VF4 n = vh * vh - w;
    const VF4 q = RcpEstimate(d);
    const VF4 vl = Keep(big, (n * q) * (2.0f - d * q));
    const VF4 z2 = z * z;
    const VF4 p = ((c5 * z2 + c3) * z2 + c1) * z + (c4 * z2 + c2) * z2;
    // pio2 lo: +lo (small, x >= 0; big, x < 0), -lo (small, x < 0), 0 (big, x >= 0)
    const VF4 clo = Select(big, Keep(neg, pio2lo), Select(neg, -pio2lo, pio2lo));
    const VF4 Bh = Select(big, Keep(neg, SplatBits<VF4>(0x40490FDA)), pio2hi);
    return (((p * v + (vl - clo)) + vh) * k) + Bh;
  } else {
    const VF4 B = Select(big, Keep(neg, Splat<VF4>(kPi)), Splat<VF4>(kHalfPi));
    if constexpr (f == kLa) {
      constexpr float l1 = F(0x3E2AA7C4), l2 = F(0x3D9A712E), l3 = F(0x3D23CA80), l4 = F(0x3D4D100E);
      const VF4 v = Select(big, SqrtLanes(w), a);
      const VF4 z2 = z * z;
      const VF4 p = (l3 * z2 + l1) * z + (l4 * z2 + l2) * z2;
      return (p * v + v) * k + B;
    } else {
      constexpr float d1 = F(0x3E2900F6), d2 = F(0x3DC15217);
      const VF4 y1 = 1.0f - a;
      const VF4 r = RsqrtEstimate(y1);
      const VF4 t = y1 * r;
      const VF4 g = (r * t - 3.0f) * (t * F(0xBF3504F3));
      const VF4 u = Select(big, Or(g, And(x, kSign)), Xor(x, SplatBits<VF4>(kSign)));
      const VF4 p = (d2 * z + d1) * z;
      return B + (p * u + u);
    }
  }
}

template <Flavour f>
inline IOf<VF4> AcosHandSpecial(VF4 x) {
  const VF4 a = And(x, kMagnitude);
  if constexpr (f == kLa) return ~(a < 1.0f);
  return ~(a * a < 1.0f);
}

// The inline special values of a block that holds a special lane (+0 at 1, pi at -1; NaN and beyond 1 as usual).
inline VF4 AcosInline(VF4 x, VF4 r, int& status) {
  return DomainInline(x, r, Keep(x < 0.0f, Splat<VF4>(kPi)), status);
}

template <int B, Flavour f>
StatusCode AcosHandKernel(const float* src, float* dst, int len) {
  return HandBlockKernel<B>(src, dst, len, [](VF4 x) { return AcosHandLanes<f>(x); },
                            [](VF4 x) { return AcosHandSpecial<f>(x); }, AcosInline);
}

#endif

// ---- masked-loop kernels: U8, Y8, E9, L9 ------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_U8

constexpr float e1 = F(0x3E2AAAFF), e2 = F(0x3D997C12), e3 = F(0x3D3A9AB4), e4 = F(0x3CC32A6B), e5 = F(0x3D2EDC07);
constexpr float k1 = F(0x3E800001), k2 = F(0xBDC00004);
constexpr uint32_t kSplit = 0xFFFFE000u;

// The routine of the lanes with |x| >= 1 (never a NaN): +0 at 1, pi at -1, else the default NaN and 19.
int ownsAcosElem_U8_LA(const float* px, float* pr) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    const float inf = Opaque(x);
    *pr = inf / inf;
    return tulStsDomain;
  }
  if (b == 0x3F800000u) {
    *pr = 0.0f;
    return tulStsNoErr;
  }
  if (b == 0xBF800000u) {
    *pr = static_cast<float>(Opaque(D(0x400921FB54442D18ull)) + D(0x3CA1A62633145C07ull));
    return tulStsNoErr;
  }
  const float zero = Opaque(0.0f);
  *pr = zero / zero;
  return tulStsDomain;
}

template <class V>
inline uint32_t AcosSpecial(V x) {
  return vm::LaneBits(Or(x, SplatBits<V>(kSign)) <= -1.0f);
}

// Steps shared by every masked flavour: xn = -|x|, w = (1 - |x|) / 2, z = x^2 below 0.5 and w above, big (|x| >= 0.5
// or NaN).
template <class V>
struct AcosPrep {
  V xn, sgn, w, z;
  IOf<V> big;
  explicit AcosPrep(V x) {
    xn = Or(x, SplatBits<V>(kSign));
    sgn = And(x, kSign);
#if QUILLON_CODE == QUILLON_CODE_L9
    w = vm::Fused(Splat<V>(0.5f), xn, Splat<V>(0.5f));
#else
    w = 0.5f * xn + 0.5f;
#endif
    const V xx = xn * xn;
    z = Select(xx < w, xx, w);
    big = ~(z < w);
  }
};

// The constants of the masked formulas' series and bases as splats of the literals, made where they are used (the
// L9 low-accuracy kernel passes its own, AcosLaConstants, with the same accessors).
template <class V>
struct AcosConstants {
  static V MinusTwo() { return Splat<V>(-2.0f); }
  static V C1() { return Splat<V>(k1); }
  static V C2() { return Splat<V>(k2); }
  static V P1() { return Splat<V>(e1); }
  static V P2() { return Splat<V>(e2); }
  static V P3() { return Splat<V>(e3); }
  static V P4() { return Splat<V>(e4); }
  static V P5() { return Splat<V>(e5); }
  static V HalfPi() { return Splat<V>(kHalfPi); }
  static V Pi() { return Splat<V>(kPi); }
};

template <class V, class K = AcosConstants<V>>
inline V Horner5(V z, const K& k = {}) {
#if QUILLON_CODE == QUILLON_CODE_L9
  const V Q = vm::Fused(vm::Fused(k.P5(), z, k.P4()), z * z, vm::Fused(k.P3(), z, k.P2()));
  return vm::Fused(Q, z, k.P1()) * z;
#else
  (void)k;
  return ((((e5 * z + e4) * (z * z)) + (e3 * z + e2)) * z + e1) * z;
#endif
}

template <class V>
inline V AcosHaLanes(V x) {
  constexpr float kHalfPiLo = F(0xB33BBD2E), kPiLo = F(0xB3BBBD2E);
  const AcosPrep<V> s(x);
  const IOf<V> negbig = s.big & ~(s.z < x);
  const V r = RsqrtEstimate(s.w);
  const V y = s.w + s.w;
  const V yh = And(y, kSplit), yl = y - yh;
  const V t = yh * r, tl = yl * r;
#if QUILLON_CODE == QUILLON_CODE_L9
  const V e = vm::Fused(r, tl, vm::Fused(r, t, Splat<V>(-2.0f)));
  V corr = vm::Fused(vm::Fused(Splat<V>(k2), e, Splat<V>(k1)), (t + tl) * e, -tl);
#else
  const V th = And(t, kSplit);
  const V e = ((th * r - 2.0f) + r * tl) + (t - th) * r;
  V corr = (k2 * e + k1) * ((t + tl) * e) - tl;
#endif
  corr = Keep(s.big, corr);
  const V uh = Select(s.big, t, s.xn);
  const V u = uh - corr;
  const V p = Horner5(s.z);
  const V lo = Select(s.big, Keep(negbig, Splat<V>(kPiLo)), Splat<V>(kHalfPiLo));
  const V B = Select(s.big, Keep(negbig, Splat<V>(kPi)), Splat<V>(kHalfPi));
  const V c = Xor(lo, s.sgn) - corr;
  const V v = Xor(MulAdd(p, u, c) + uh, s.sgn) + B;
  // a NaN comes back quiet with its payload and its sign inverted
  return Select(x != x, Xor(Or(x, SplatBits<V>(0x00400000u)), SplatBits<V>(kSign)), v);
}

enum LowFlavour { kLowLa, kLowSqrt, kLowA11 };

// The lane selections of AcosLowLanes made from compares: AcosPrep's steps and negbig (the negative lanes from 0.5
// on); u takes twoS from 0.5 on and xn below; a NaN comes back quiet with its payload and the sign bit set.
template <class V>
struct AcosLowPrep : AcosPrep<V> {
  IOf<V> negbig;
  template <class K>
  AcosLowPrep(V x, const K&) : AcosPrep<V>(x), negbig(this->big & (x < this->z)) {}
  V Pick(V twoS) const { return Select(this->big, twoS, this->xn); }
  template <class K>
  V Base(V, const K& k) const {
    return Keep(~this->big, k.HalfPi()) + Keep(negbig, k.Pi());
  }
  V NaN(V x, V v) const { return Select(x != x, Or(x, SplatBits<V>(0x80400000u)), v); }
};

// The low formulas of the masked kernels: pi/2 - (x + x p(x^2)) below 0.5, from 0.5 on 2s + 2s p(w) with 2s the
// root of 2w (the estimate refined; the correctly rounded root with kLowSqrt) and the sign of x, plus pi for
// negative x. Prep makes the steps before the root and the lane selections (AcosLowPrep, or the L9 low-accuracy
// kernel's AcosBitPrep); K the constants.
template <LowFlavour f, class V, class Prep = AcosLowPrep<V>, class K = AcosConstants<V>>
inline V AcosLowLanes(V x, const K& k = {}) {
  const Prep s(x, k);
  const V y = s.w + s.w;
  V twoS, p;
  if constexpr (f == kLowSqrt) {
    const V root = SqrtLanes(s.w);
    twoS = root + root;
  } else {
    const V r = RsqrtEstimate(s.w);
    const V t = y * r;
#if QUILLON_CODE == QUILLON_CODE_L9
    if constexpr (f == kLowLa) {
      const V e = vm::Fused(y, r * r, k.MinusTwo());
      twoS = FusedNegMulAdd(vm::Fused(k.C2(), e, k.C1()), t * e, t);
    } else {
      const V e = vm::Fused(r, t, k.MinusTwo());
      twoS = FusedNegMulAdd(k.C1(), t * e, t);
    }
#else
    if constexpr (f == kLowLa) {
      const V e = y * (r * r) - 2.0f;
      twoS = t - (k2 * e + k1) * (t * e);
    } else {
      const V e = t * r - 2.0f;
      twoS = t - k1 * (t * e);
    }
#endif
  }
  if constexpr (f == kLowA11) {
    constexpr float g0 = F(0x380561A3), g1 = F(0x3E2876B2), g2 = F(0x3DC4C6AE);
    p = MulAdd(MulAdd(Splat<V>(g2), s.z, Splat<V>(g1)), s.z, Splat<V>(g0));
  } else {
    p = Horner5(s.z, k);
  }
  const V u = Xor(s.Pick(twoS), s.sgn);
  const V B = s.Base(x, k);
  const V v = B + MulAdd(p, u, u);
  return s.NaN(x, v);
}

// No NaN pass (kNaNSpecialLanes) in the L9 kernels: their special elements, at least 1 in magnitude, do not slow the
// formula, and the pass costs more than it saves.
template <class V, int B, bool kQuiet = true, class Formula>
StatusCode AcosMaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula) {
  constexpr bool kQ = vm::kQuietReports && kQuiet;
  return vm::MaskedKernel<V, B, kQ, false>(src, dst, len, tag, formula, [](V x) { return AcosSpecial<V>(x); },
                                        vm::LaneOf<ownsAcosElem_U8_LA, kQ>(), ArcVectorStep<kQ>{});
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The constants of the L9 low-accuracy formula, made once per call as values the compiler cannot see through: the
// loop keeps them in registers or takes them from the stack as operands, where it would otherwise build the
// bit-pattern ones again for every vector. `below` and `nan` move the bits of -|x| so that the sign bit tells
// |x| < 0.5 and a NaN.
struct AcosLaConstants {
  VF8 sign, half, minusTwo, c1, c2, p1, p2, p3, p4, p5, halfPi, pi, below, nan;
  static AcosLaConstants Make() {
    return {Opaque(SplatBits<VF8>(kSign)),       Opaque(Splat<VF8>(0.5f)), Opaque(Splat<VF8>(-2.0f)),
            Opaque(Splat<VF8>(k1)),              Opaque(Splat<VF8>(k2)),   Opaque(Splat<VF8>(e1)),
            Opaque(Splat<VF8>(e2)),              Opaque(Splat<VF8>(e3)),   Opaque(Splat<VF8>(e4)),
            Opaque(Splat<VF8>(e5)),              Opaque(Splat<VF8>(kHalfPi)), Opaque(Splat<VF8>(kPi)),
            Opaque(SplatBits<VF8>(0x41000000u)), Opaque(SplatBits<VF8>(0xFF800000u))};
  }
  VF8 MinusTwo() const { return minusTwo; }
  VF8 C1() const { return c1; }
  VF8 C2() const { return c2; }
  VF8 P1() const { return p1; }
  VF8 P2() const { return p2; }
  VF8 P3() const { return p3; }
  VF8 P4() const { return p4; }
  VF8 P5() const { return p5; }
};

// The lanes of `a` where the sign bit of m is set, those of `b` elsewhere: one blend instruction, written out so
// that the compiler neither turns the sign test into a compare nor shares one between blends.
inline VF8 Blend(IOf<VF8> m, VF8 a, VF8 b) {
  VF8 r;
  asm("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(b), "x"(a), "x"(m));
  return r;
}

// The lane selections of AcosLowLanes<kLowLa> in the L9 low-accuracy kernel, made on the bit patterns of
// xn = -|x| (as 32-bit integers, -2^31 + |x|): the lanes below 0.5 (where x^2 < w, the compare of z with w) have the
// sign bit of xn - (-2^31 + 0.5), the NaN lanes that of (-2^31 + infinity) - xn, and the negative lanes from 0.5 on
// (x < z there) are told by the sign bit of x. A NaN lane takes w, which is that NaN quiet with the sign set. The
// compares left out raise no flag that the lane test's ordered compare of every element does not raise already (the
// invalid flag for a NaN, the denormal flag for a denormal x), and a denormal x^2 goes on into the polynomial.
struct AcosBitPrep {
  using I = IOf<VF8>;
  VF8 xn, sgn;
  I bn, belowSign, below;
  VF8 w, z;
  const AcosLaConstants& c;
  AcosBitPrep(VF8 x, const AcosLaConstants& k) : c(k) {
    xn = Or(x, c.sign);
    sgn = As<VF8>(As<I>(x) & As<I>(c.sign));
    bn = As<I>(xn);
    belowSign = As<I>(As<UOf<VF8>>(bn) + As<UOf<VF8>>(c.below));  // the sign bit: |x| < 0.5
    below = belowSign >> 31;
    w = vm::Fused(c.half, xn, c.half);
    const VF8 xx = xn * xn;
    z = Blend(belowSign, xx, w);
  }
  VF8 Pick(VF8 twoS) const { return Blend(belowSign, xn, twoS); }
  VF8 Base(VF8 x, const AcosLaConstants& k) const {
    const I negbig = ~below & (As<I>(x) >> 31);
    return Keep(below, k.halfPi) + Keep(negbig, k.pi);
  }
  VF8 NaN(VF8, VF8 v) const {
    const I nan = As<I>(As<UOf<VF8>>(c.nan) - As<UOf<VF8>>(bn));  // sign bit: a NaN
    return Blend(nan, w, v);
  }
};

// The L9 low-accuracy kernel: in calls that round to nearest, the lanes below 2^-40 in magnitude through
// WithSmallLanes (pi/2 - x, which rounds to pi/2 there as the formula does), the formula alone in the others (and
// straight away in the blocks from 2^-40 up to below 1 in magnitude). A function of its own, so that the selector
// stays small enough to fold into its slot.
[[gnu::noinline]] StatusCode AcosLaL9(const float* src, float* dst, int len, const char* tag) {
  auto formula = [c = AcosLaConstants::Make()](VF8 x) { return AcosLowLanes<kLowLa, VF8, AcosBitPrep>(x, c); };
  if (RoundsToNearest()) {
    return AcosMaskedKernel<VF8, 16>(src, dst, len, tag,
                                     SmallLanesFormula{formula, [](VF8 y) { return Splat<VF8>(kHalfPi) - y; }});
  }
  return AcosMaskedKernel<VF8, 16>(src, dst, len, tag, formula);
}
#endif

#endif

// ---- the kernels ------------------------------------------------------------------------------------------------------

// The formula of each slot of tulsAcos_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAcosKernel(const float* src, float* dst, int len) {
  using A = vm::Accuracy;  // kHa, kLa and kA11 name the file's own flavours
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == A::kHA) return AcosHandKernel<kCode == kEX ? 4 : 8, kHa>(src, dst, len);
  else if constexpr (kCode == kE7 && F == A::kLA) return AcosHandKernel<8, kLa>(src, dst, len);
  else if constexpr (kCode == kE7 && F == A::kA11) return AcosHandKernel<8, kA11>(src, dst, len);
  else
#else
  static const char kTag[4] = {};
  if constexpr (kCode == kU8 && F == A::kHA) {
    return AcosMaskedKernel<VF4, 8>(src, dst, len, kTag, [](VF4 x) { return AcosHaLanes<VF4>(x); });
  } else if constexpr (kCode == kU8 && F == A::kLA) {
    return AcosMaskedKernel<VF4, 8>(src, dst, len, kTag, [](VF4 x) { return AcosLowLanes<kLowLa, VF4>(x); });
  } else if constexpr (kCode == kY8 && F == A::kLA) {
    return AcosMaskedKernel<VF4, 8>(src, dst, len, kTag, [](VF4 x) { return AcosLowLanes<kLowSqrt, VF4>(x); });
  } else if constexpr (kCode >= kE9 && F == A::kHA) {
    return AcosMaskedKernel<VF8, 16>(src, dst, len, kTag, [](VF8 x) { return AcosHaLanes<VF8>(x); });
  } else if constexpr (kCode >= kE9 && F == A::kLA) {
#if QUILLON_CODE == QUILLON_CODE_L9
    return AcosLaL9(src, dst, len, kTag);
#else
    return AcosMaskedKernel<VF8, 16>(src, dst, len, kTag, [](VF8 x) { return AcosLowLanes<kLowLa, VF8>(x); });
#endif
  } else if constexpr (kCode >= kE9 && F == A::kA11) {
    return AcosMaskedKernel<VF8, 16, false>(src, dst, len, kTag,
                                            [](VF8 x) { return AcosLowLanes<kLowA11, VF8>(x); });
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAcos.h"
