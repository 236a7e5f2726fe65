// Two-argument arc tangent kernels of every table code. Ordinary elements (both magnitudes in [2^-125, 2^123)) take a
// branch-free fast path: five intervals of |y|/|x| around centre angles in high accuracy, one interval of the smaller
// magnitude over the larger with odd polynomials of degree 17 (low accuracy) or 7 (11 bits); the quadrant comes from
// the signs. Every other element gets the double-length routine's result: the hand-written kernels of EX and E7 send
// a whole block holding one to it, the masked-loop kernels only the element. No element carries a status.
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/invtrig/invtrig.h"
#include "vecmath/invtrig/atan_table.inc"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace invtrig;
using vm::MulAdd;

// ---- the routine: double-length arc tangent ---------------------------------------------------------------------------

constexpr uint64_t kAtanRows[114][2] = {QUILLON_ATAN_TABLE64};

struct Pair {
  double hi, lo;
};
inline Pair Split(double a) {
  const double p = a * D(0x41A0000002000000ull);
  const double hi = p - (p - a);
  return {hi, a - hi};
}
inline Pair FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, (a - s) + b};
}
inline Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double t = a - s;
  return {s, (t + b) + (a - (s + t))};
}
// a * b + c: rounded once in the L9 copies of the routine.
inline double Mad(double a, double b, double c) {
#if QUILLON_CODE == QUILLON_CODE_L9
  return __builtin_fma(a, b, c);
#else
  return a * b + c;
#endif
}
inline double Exponent(double v) { return static_cast<double>(static_cast<int>((As<uint64_t>(v) >> 52) & 0x7FF)); }

// atan(T + Tl) = (T + Tl)(1 + Q) as a double-length value.
inline Pair TimesOnePlusQ(double T, double Tl, double s) {
  constexpr double P1 = D(0xBFD5555555555555ull), P2 = D(0x3FC99999999991BBull), P3 = D(0xBFC2492492382A27ull),
                   P4 = D(0x3FBC71C6F9B157D3ull), P5 = D(0xBFB745BE69CCA475ull), P6 = D(0x3FB3AB7C1048AFD1ull),
                   P7 = D(0xBFB029BD34239994ull);
  const double Q = Mad(Mad(Mad(Mad(Mad(Mad(P7, s, P6), s, P5), s, P4), s, P3), s, P2), s, P1) * s;
  const Pair t = Split(T);
  const double Tr = t.lo + Tl;
  const Pair q = Split(Q);
  const double plo = Mad(q.lo, t.hi, Mad(q.hi, Tr, q.lo * Tr));
  const Pair A = TwoSum(q.hi * t.hi, t.hi);
  return {A.hi, (Tr + A.lo) + plo};
}

// atan2(y, x) for any pair of floats.
inline float Atan2Routine(float y, float x) {
  constexpr double kPiHi = D(0x400921FB54442D18ull), kPiLo = D(0x3CA1A62633145C07ull);
  constexpr double kHalfHi = D(0x3FF921FB54442D18ull), kHalfLo = D(0x3C91A62633145C07ull);
  constexpr double kQuarterHi = D(0x3FE921FB54442D18ull), kQuarterLo = D(0x3C81A62633145C07ull);
  constexpr double kThreeQHi = D(0x4002D97C7F3321D2ull), kThreeQLo = D(0x3C9A79394C9E8A0Aull);
  const uint32_t by = Bits(y), bx = Bits(x);
  const uint32_t sy = by & kSign;
  const bool sx = bx >> 31;
  const double Y = y, X = x;
  double R;
  auto named = [](double hi, double lo) { return Opaque(hi) + lo; };
  if ((by & 0x7F800000u) == 0x7F800000u || (bx & 0x7F800000u) == 0x7F800000u) {
    const bool yNaN = (by & kMagnitude) > 0x7F800000u, xNaN = (bx & kMagnitude) > 0x7F800000u;
    if (yNaN) return y + y;  // y quiet (a signalling NaN raises invalid)
    if (xNaN) return x + x;
    const bool yInf = (by & kMagnitude) == 0x7F800000u, xInf = (bx & kMagnitude) == 0x7F800000u;
    if (yInf && !xInf) R = named(kHalfHi, kHalfLo);
    else if (yInf) R = sx ? named(kThreeQHi, kThreeQLo) : named(kQuarterHi, kQuarterLo);
    else R = sx ? named(kPiHi, kPiLo) : 0.0;
  } else if ((by & kMagnitude) == 0) {
    R = sx ? named(kPiHi, kPiLo) : 0.0;
  } else if ((bx & kMagnitude) == 0) {
    R = named(kHalfHi, kHalfLo);
  } else {
    const double aY = std::fabs(Y), aX = std::fabs(X);
    const double k = Exponent(aY) - Exponent(aX);
    if (k <= -54) {
      if (sx) {
        R = named(kPiHi, kPiLo);
      } else {
        const double v = aY / aX;
        const float f = static_cast<float>(v);
        R = (Bits(f) & 0x7F800000u) ? v * (1.0 + v) : static_cast<double>(f * f) + v;
      }
    } else if (k >= 74) {
      R = named(kHalfHi, kHalfLo);
    } else if (k >= 54) {
      R = (kHalfLo - X / aY) + kHalfHi;
    } else {
      const double v = aY / aX;
      const int t = static_cast<int>(Exponent(aY)) - 1023;
      const double scale = As<double>(static_cast<uint64_t>(1023 - t) << 52);
      const double U = aY * scale, W = aX * scale;
      double G, Glo;
      if (v >= 0.125) {
        const uint64_t bv = As<uint64_t>(v);
        const double C = As<double>((bv & 0xFFF8000000000000ull) | 0x0004000000000000ull);
        int i = static_cast<int32_t>(static_cast<uint32_t>(bv >> 32) - 0x3FC00000u) >> 19;
        if (i > 113) i = 113;
        const Pair w = Split(W);
        const Pair s1 = FastTwoSum(-(w.hi * C), -(w.lo * C));
        const Pair n = TwoSum(U, s1.hi);
        const Pair ns = Split(n.hi);
        const double Nr = ns.lo + (n.lo + s1.lo);
        const Pair u = Split(U);
        const Pair q = FastTwoSum(u.hi * C, u.lo * C);
        const Pair d = TwoSum(W, q.hi);
        const Pair ds = Split(d.hi);
        const double Dr = ds.lo + (d.lo + q.lo);
        const double rh = Split(1.0 / ds.hi).hi;
        const double eps = (1.0 - ds.hi * rh) - Dr * rh;
        const double kappa = ((eps + 1.0) * eps) * rh;
        const double qh = rh * ns.hi;
        const double ql = Mad(Nr, rh, Mad(ns.hi, kappa, kappa * Nr));
        const Pair T = FastTwoSum(qh, ql);
        const Pair A = TimesOnePlusQ(T.hi, T.lo, T.hi * T.hi);
        const Pair g = TwoSum(A.hi, D(kAtanRows[i][0]));
        G = g.hi;
        Glo = (A.lo + g.lo) + D(kAtanRows[i][1]);
      } else {
        const Pair u = Split(U), w = Split(W);
        const double rh = Split(1.0 / w.hi).hi;
        const double eps = (1.0 - w.hi * rh) - w.lo * rh;
        const double kappa = ((eps + 1.0) * eps) * rh;
        const double qh = rh * u.hi;
        const double ql = Mad(rh, u.lo, Mad(u.hi, kappa, kappa * u.lo));
        const Pair T = FastTwoSum(qh, ql);
        const Pair A = TimesOnePlusQ(T.hi, T.lo, v * v);
        G = A.hi;
        Glo = A.lo;
      }
      double bh = 0, bl = 0;
      if (sx) {
        G = -G, Glo = -Glo;
        bh = kPiHi, bl = kPiLo;
      }
      const Pair H = TwoSum(G, bh);
      R = H.hi + ((bl + Glo) + H.lo);
    }
  }
  const double signedR = As<double>((As<uint64_t>(R) & 0x7FFFFFFFFFFFFFFFull) | (static_cast<uint64_t>(sy) << 32));
  return static_cast<float>(signedR);
}

#if QUILLON_CODE >= QUILLON_CODE_U8
// The element form of the masked-loop kernels.
int ownsAtan2Elem(const float* py, const float* px, float* pr) {
  *pr = Atan2Routine(*py, *px);
  return tulStsNoErr;
}
#endif

// ---- fast paths ---------------------------------------------------------------------------------------------------------

constexpr float kHalfPi = F(0x3FC90FDB), kPi = F(0x40490FDB);

// Five intervals of ay / ax: numerator, denominator and centre (high, low) by lane masks.
template <class V>
struct Interval {
  V num, den, chi, clo;
};
template <class V>
inline Interval<V> FiveIntervals(V ay, V ax) {
  using S = FiveIntervalSet;
  const IOf<V> g1 = ~(S::kB1 * ax > ay), g2 = ~(S::kB2 * ax > ay), g3 = ~(S::kB3 * ax > ay), g4 = ay > S::kB4 * ax;
  const V k = Select(g3, Splat<V>(2.0f), Select(g2, Splat<V>(1.0f), Splat<V>(0.5f)));
  Interval<V> r;
  r.num = Select(g4, -ax, Select(g1, ay - k * ax, ay));
  r.den = Select(g4, ay, Select(g1, ax + k * ay, ax));
  r.chi = Select(g4, Splat<V>(S::kHalfPiHi),
                 Select(g3, Splat<V>(S::kAtanTwoHi),
                        Select(g2, Splat<V>(S::kQuarterPiHi), Keep(g1, Splat<V>(S::kAtanHalfHi)))));
  r.clo = Select(g4, Splat<V>(S::kHalfPiLo),
                 Select(g3, Splat<V>(S::kAtanTwoLo),
                        Select(g2, Splat<V>(S::kQuarterPiLo), Keep(g1, Splat<V>(S::kAtanHalfLo)))));
  return r;
}

// The high-accuracy fast path of the masked-loop kernels (U8 4-lane, E9 and L9 8-lane).
template <class V>
inline V Atan2HaLanes(V y, V x) {
  const V ay = And(y, kMagnitude), ax = And(x, kMagnitude);
  const Interval<V> iv = FiveIntervals(ay, ax);
  const IOf<V> xneg = x < 0.0f;
  const V q = Keep(xneg, Splat<V>(-FiveIntervalSet::kPiLo));
  const V A = ReducedAngle<true>(iv.num, iv.den, iv.chi, iv.clo, q);
  const V R = Or(A, And(x, kSign)) + Keep(xneg, Splat<V>(FiveIntervalSet::kPiHi));
  return Or(R, And(y, kSign));
}

// The high-accuracy fast path of the hand-written kernels (EX, E7): the quotient by a third-order refinement in
// double, the polynomial times s.
inline VF4 Atan2HandHaLanes(VF4 y, VF4 x) {
  using S = FiveIntervalSet;
  using VL = simd::Vec<uint64_t, 32>;
  const VF4 ay = And(y, kMagnitude), ax = And(x, kMagnitude);
  const Interval<VF4> iv = FiveIntervals(ay, ax);
  const VD4 r0 = __builtin_convertvector(RcpEstimate(iv.den), VD4);
  const VD4 e0 = r0 * __builtin_convertvector(iv.den, VD4);
  const VD4 t = (((e0 * e0 + ((2.0 - e0) - e0)) * (2.0 - e0)) * r0) * __builtin_convertvector(iv.num, VD4);
  const VD4 thd = As<VD4>(As<VL>(t) & 0xFFFFFFFFE0000000ull);
  const VF4 th = __builtin_convertvector(thd, VF4), tl = __builtin_convertvector(t - thd, VF4);
  const IOf<VF4> xneg = As<IOf<VF4>>(x) < 0;
  const VF4 lo = Keep(xneg, Splat<VF4>(-S::kPiLo)) + (tl + iv.clo);
  const VF4 s = th * th, s2 = s * s;
  const VF4 P = (S::kC4 * s2 + S::kC2) * s2 + (S::kC3 * s2 + S::kC1) * s;
  const VF4 A = ((P * th + lo) + th) + iv.chi;
  const VF4 R = Or(A, And(x, kSign)) + Keep(xneg, Splat<VF4>(S::kPiHi));
  return Or(R, And(y, kSign));
}

enum Octant { kByDivision, kByReciprocal };

constexpr float d1 = F(0xBEAAAA49), d2 = F(0x3E4CB79F), d3 = F(0xBE1161F8), d4 = F(0x3DD96474), d5 = F(0xBD987629),
                d6 = F(0x3D2BC384), d7 = F(0xBC7F2631), d8 = F(0x3B322CC0);
constexpr float a0 = F(0x3F7FF145), a1 = F(0xBEA6A8A3), a2 = F(0x3E1E481B), a3 = F(0xBD324820);

// The one-interval fast paths: the smaller magnitude over the larger (ay < ax), else -ax / ay with pi/2.
// `kLow`: the degree-17 polynomial, else the 11-bit one; `kDivide`: a correctly rounded division, else the
// reciprocal estimate and one Newton step.
template <bool kLow, bool kDivide, class V>
inline V Atan2OneIntervalLanes(V y, V x) {
  const V ay = And(y, kMagnitude), ax = And(x, kMagnitude);
  const IOf<V> m = ay < ax;
  const V num = Select(m, ay, -ax), den = Select(m, ax, ay);
  const V base = Select(m, V{}, Splat<V>(kHalfPi));
  V t;
  if constexpr (kDivide) {
    t = num / den;
  } else {
    const V r0 = RcpEstimate(den);
#if QUILLON_CODE == QUILLON_CODE_L9
    t = num * (FusedNegMulAdd(den, r0, Splat<V>(2.0f)) * r0);
#else
    t = num * ((2.0f - den * r0) * r0);
#endif
  }
  const V s = t * t, s2 = s * s;
  V P;
  if constexpr (kLow) {
    const V E = MulAdd(MulAdd(MulAdd(MulAdd(Splat<V>(d8), s2, Splat<V>(d6)), s2, Splat<V>(d4)), s2, Splat<V>(d2)), s2,
                       Splat<V>(1.0f));
    const V O = MulAdd(MulAdd(MulAdd(Splat<V>(d7), s2, Splat<V>(d5)), s2, Splat<V>(d3)), s2, Splat<V>(d1));
    P = MulAdd(O, s, E);
  } else {
    P = MulAdd(MulAdd(Splat<V>(a3), s2, Splat<V>(a1)), s, MulAdd(Splat<V>(a2), s2, Splat<V>(a0)));
  }
  const V R0 = MulAdd(P, t, base);
  const IOf<V> xneg = x < 0.0f;
  const V R = Or(R0, And(x, kSign)) + Keep(xneg, Splat<V>(kPi));
  return Or(R, And(y, kSign));
}

// Elements outside the fast path: a magnitude below 2^-125 or at least 2^123 (zeros, denormals, infinities, NaNs).
template <class V>
inline IOf<V> Atan2Special(V y, V x) {
  return OutsideFastRange(And(y, kMagnitude)) | OutsideFastRange(And(x, kMagnitude));
}

// ---- masked-loop kernels: U8, Y8, E9, L9 ------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_U8

template <class V, int B, class Formula>
StatusCode Atan2MaskedKernel(const float* src1, const float* src2, float* dst, int len, const char* tag,
                             Formula formula) {
  if (const int e = vecmath::CheckLengthFirst(len, {src1, src2, dst})) return e;
  vecmath::FpGuard guard;
  constexpr int W = simd::kLanes<V>;
  return vecmath::MaskedLoop2<W, 4 * W, B>(
      src1, src2, dst, len, tag,
      [&](const float* in1, const float* in2, float* out, int n) {
        V y[B / W], x[B / W];
        for (int o = 0; o < n; o += W) {
          y[o / W] = simd::Load<V>(in1 + o);
          x[o / W] = simd::Load<V>(in2 + o);
        }
        uint32_t mask = 0;
        for (int o = 0; o < n; o += W) {
          simd::Store(out + o, formula(y[o / W], x[o / W]));
          mask |= vm::LaneBits(Atan2Special(y[o / W], x[o / W])) << o;
        }
        return mask;
      },
      ownsAtan2Elem);
}
#endif

// ---- hand-written kernels: EX, E7 --------------------------------------------------------------------------------------

// The pointers (destination, x, y), then the length; blocks of B from element 0 whose fast-path results are stored
// when `blockOk` passes and replaced by the routine's for the whole block otherwise; the remaining elements one at a
// time, each on the fast path (in lane 0) when `elementOk` passes and through the routine otherwise.
template <int B, class Formula, class BlockOk, class ElementOk>
StatusCode Atan2HandKernel(const float* src1, const float* src2, float* dst, int len, Formula formula,
                           BlockOk blockOk, ElementOk elementOk) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src2, src1})) return e;
  vecmath::FpGuard guard;
  int i = 0;
  for (; i + B <= len; i += B) {
    VF4 y[B / 4], x[B / 4], r[B / 4];
    for (int k = 0; k < B / 4; ++k) {
      y[k] = simd::Load<VF4>(src1 + i + 4 * k);
      x[k] = simd::Load<VF4>(src2 + i + 4 * k);
    }
    for (int k = 0; k < B / 4; ++k) r[k] = formula(y[k], x[k]);
    if (blockOk(y, x)) {
      for (int k = 0; k < B / 4; ++k) simd::Store(dst + i + 4 * k, r[k]);
    } else {
      for (int k = 0; k < B; ++k) dst[i + k] = Atan2Routine(src1[i + k], src2[i + k]);
    }
  }
  for (; i < len; ++i) {
    const VF4 y = {src1[i], 0, 0, 0}, x = {src2[i], 0, 0, 0};
    dst[i] = elementOk(y, x) ? formula(y, x)[0] : Atan2Routine(src1[i], src2[i]);
  }
  return tulStsNoErr;
}

// Lanes where a magnitude pattern is at most 0x01000000 or a magnitude is not below 2^123 (NaN included).
inline IOf<VF4> OutsideBlockRange(VF4 y, VF4 x) {
  const VF4 ay = And(y, kMagnitude), ax = And(x, kMagnitude);
  return ~(As<IOf<VF4>>(ay) > 0x01000000) | ~(As<IOf<VF4>>(ax) > 0x01000000) | ~(ay < 0x1p123f) | ~(ax < 0x1p123f);
}
template <int N>
inline bool AllInside(const VF4 (&y)[N], const VF4 (&x)[N]) {
  IOf<VF4> bad{};
  for (int k = 0; k < N; ++k) bad |= OutsideBlockRange(y[k], x[k]);
  return vm::LaneBits(bad) == 0;
}
inline bool Lane0Inside(VF4 y, VF4 x) { return (vm::LaneBits(OutsideBlockRange(y, x)) & 1) == 0; }

// Lane 0 of a remaining element of the high-accuracy kernels: both magnitudes not below 2^-125 and below 2^123.
inline bool Lane0NotBelowAndBelow(VF4 y, VF4 x) {
  const VF4 ay = And(y, kMagnitude), ax = And(x, kMagnitude);
  return !(ay[0] < 0x1p-125f) && !(ax[0] < 0x1p-125f) && ay[0] < 0x1p123f && ax[0] < 0x1p123f;
}

// Whether a product's magnitude pattern lies in 1 .. 0x7F7FFFFF (nonzero, finite, not NaN).
inline bool OrdinaryProduct(float p) { return (Bits(p) & kMagnitude) - 1u < 0x7F7FFFFFu; }

// The product chains of the low-accuracy block test: x0 x1 x2 x3 y0 y1 y2 y3 and x4 .. y7, left to right.
inline bool ProductsOrdinary(const VF4 (&y)[2], const VF4 (&x)[2]) {
  for (int k = 0; k < 2; ++k) {
    float p = x[k][0];
    for (int j = 1; j < 4; ++j) p = Opaque(p * x[k][j]);
    for (int j = 0; j < 4; ++j) p = Opaque(p * y[k][j]);
    if (!OrdinaryProduct(p)) return false;
  }
  return true;
}

inline bool ProductOrdinary(VF4 y, VF4 x) {
  float p = Opaque(x[0] * y[0]);
  p = Opaque(p * p);
  p = Opaque(p * p);
  return OrdinaryProduct(p);
}

// ---- the kernels ------------------------------------------------------------------------------------------------------

// The formula of each slot of tulsAtan2_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAtan2Kernel(const float* src1, const float* src2, float* dst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (kCode == kEX && F == kHA) {
    return Atan2HandKernel<4>(src1, src2, dst, len, Atan2HandHaLanes, AllInside<1>, Lane0NotBelowAndBelow);
  } else if constexpr (kCode == kE7 && F == kHA) {
    return Atan2HandKernel<8>(src1, src2, dst, len, Atan2HandHaLanes, AllInside<2>, Lane0NotBelowAndBelow);
  } else if constexpr (kCode == kE7 && F == kLA) {
    return Atan2HandKernel<8>(src1, src2, dst, len, Atan2OneIntervalLanes<true, true, VF4>, ProductsOrdinary,
                              ProductOrdinary);
  } else if constexpr (kCode == kE7 && F == kA11) {
    return Atan2HandKernel<8>(src1, src2, dst, len, Atan2OneIntervalLanes<false, false, VF4>, AllInside<2>,
                              Lane0Inside);
  } else
#else
  static const char kTag[4] = {};
  if constexpr (kCode == kU8 && F == kHA) {
    return Atan2MaskedKernel<VF4, 8>(src1, src2, dst, len, kTag, vm::Inline<Atan2HaLanes<VF4>>{});
  } else if constexpr (kCode == kU8 && F == kLA) {
    return Atan2MaskedKernel<VF4, 8>(src1, src2, dst, len, kTag, vm::Inline<Atan2OneIntervalLanes<true, true, VF4>>{});
  } else if constexpr (kCode == kY8 && F == kA11) {
    return Atan2MaskedKernel<VF4, 16>(src1, src2, dst, len, kTag,
                                      vm::Inline<Atan2OneIntervalLanes<false, false, VF4>>{});
  } else if constexpr (kCode >= kE9 && F == kHA) {
    return Atan2MaskedKernel<VF8, 16>(src1, src2, dst, len, kTag, vm::Inline<Atan2HaLanes<VF8>>{});
  } else if constexpr (kCode >= kE9 && F == kLA) {
    return Atan2MaskedKernel<VF8, 16>(src1, src2, dst, len, kTag,
                                      vm::Inline<Atan2OneIntervalLanes<true, kCode == kE9, VF8>>{});
  } else if constexpr (kCode >= kE9 && F == kA11) {
    return Atan2MaskedKernel<VF8, 16>(src1, src2, dst, len, kTag,
                                      vm::Inline<Atan2OneIntervalLanes<false, false, VF8>>{});
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAtan2.h"
