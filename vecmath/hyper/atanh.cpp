// Inverse hyperbolic tangent kernels of every table code: atanh x = ln((1 + |x|) / (1 - |x|)) / 2 with the sign of
// x. The 4-lane kernels (EX, E7, also serving U8, Y8 and the 11-bit slot of E9) compute a polynomial branch and a
// logarithm branch for every lane and keep one; their special elements (|x| >= 1, NaN) are chosen inline and only
// the returned status tells of them. The 8-lane kernels (E9, L9) form 2|x| / (1 - |x|) as a pair of singles from
// a reciprocal estimate with one correction, then the logarithm of 1 plus that pair (from a 129-row table and a
// cubic at high accuracy, a polynomial around 2/3 otherwise); their special elements go through the per-element
// rules and every element with a status is reported to the error hook (the L9 kernels, while no test seam is
// installed, settle the NaNs and the elements beyond 1 in vector form).
#include "vecmath/code.h"

#include <initializer_list>
#include <type_traits>

#include "vecmath/hyper/hyper.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

// ---- the 4-lane kernels ------------------------------------------------------------------------------------------

inline VF4 Splat4(uint32_t bits) { return simd::Splat<VF4>(F(bits)); }

// Horner from the highest coefficient: p = c[0]; p = p * v + c[i] for the rest.
template <class V, int N>
inline V Horner(V v, const uint32_t (&c)[N]) {
  V p = simd::Splat<V>(F(c[0]));
  for (int i = 1; i < N; ++i) p = p * v + F(c[i]);
  return p;
}

// The exponent E of y (>= 1) as a single and the fraction f = significand - 1 in [0, 1).
inline void SplitPlain(VF4 y, VF4& e, VF4& f) {
  const VU4 b = As<VU4>(y);
  e = __builtin_convertvector(As<VI4>((b & 0x7F800000u) - 0x3F800000u) >> 23, VF4);
  f = As<VF4>((b & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

// High accuracy: atanh(c) + atanh((a - c) / (1 - a c)) with c = 0 or 0.6875 below 0.75, half the logarithm of
// (1 + a) / (1 - a) reduced around sqrt 2 from 0.75 up.
inline VF4 AtanhHa4(VF4 a) {
  constexpr uint32_t kP7[7] = {0x3e962d3e, 0xbdbe62c3, 0x3e189a6d, 0x3dce3ed3, 0x3e13480a, 0x3e4cc1aa, 0x3eaaaac0};
  constexpr uint32_t kQ10[10] = {0xbd1e93f2, 0x3d861d15, 0xbd8815f8, 0x3d90f40b, 0xbda9fdac,
                                 0x3dccd4be, 0xbe00028c, 0x3e2aaaa4, 0xbe7ffffb, 0x3f000000};
  const VI4 ab = As<VI4>(a);
  const VI4 centred = ab > 0x3f19999a;
  const VF4 c = As<VF4>(centred & As<VI4>(Splat4(0x3f300000)));
  const VF4 h = As<VF4>(centred & As<VI4>(Splat4(0x3f57dbec)));
  const VF4 l = As<VF4>(centred & As<VI4>(Splat4(0xb27cd082)));
  const VF4 t = (c - a) / (a * c - 1.0f);
  const VF4 t2 = t * t;
  VF4 p = Horner(t2, kP7);
  p = p * t2;
  p = p * t;
  p = p + t;
  p = p + l;
  p = p + h;
  const VF4 twoA = As<VF4>(As<VU4>(ab) + 0x00800000u);
  const VF4 y = twoA / (1.0f - a) + 1.0f;
  const VU4 yb = As<VU4>(y);
  const VU4 m = yb & 0x007FFFFFu;
  const VU4 k = (m + 0x004afb0du) & 0x00800000u;
  const VF4 e = __builtin_convertvector(As<VI4>((yb & 0x7F800000u) - 0x3F800000u + k) >> 23, VF4);
  const VF4 f = As<VF4>(m | (k ^ 0x3F800000u)) - 1.0f;
  VF4 q = Horner(f, kQ10);
  q = q * f;
  q = q + e * F(0x353fbe8e);
  q = q + e * F(0x3eb17200);
  return ab < 0x3f400000 ? p : q;
}

// Low accuracy: an odd polynomial while x^2 < 0.25, else half the logarithm of (1 + a) / (1 - a).
inline VF4 AtanhLa4(VF4 a) {
  constexpr uint32_t kP5[5] = {0x3e3aae01, 0x3da831eb, 0x3e16458a, 0x3e4c9296, 0x3eaaab33};
  constexpr uint32_t kQ8[8] = {0xbb89035d, 0x3cb23945, 0xbd5b04be, 0x3db53c09,
                               0xbdfaae38, 0x3e2a5bdf, 0xbe7ffc6f, 0x3efffffd};
  const VF4 y = (1.0f + a) / (1.0f - a);
  const VF4 x2 = a * a;
  VF4 p = Horner(x2, kP5);
  p = p * x2;
  p = p * a;
  p = p + a;
  VF4 e, f;
  SplitPlain(y, e, f);
  VF4 q = Horner(f, kQ8);
  q = q * f;
  q = q + e * F(0x3eb17218);
  return As<VI4>(x2) < 0x3e800000 ? p : q;
}

// 11 bits: the quotient from the reciprocal estimate, shorter polynomials.
inline VF4 AtanhA11x4(VF4 a) {
  constexpr uint32_t kQ5[5] = {0x3ca74991, 0xbda04a53, 0x3e1c93fd, 0xbe7e6923, 0x3efffc25};
  const VF4 y = (1.0f + a) * As<VF4>(_mm_rcp_ps(As<__m128>(1.0f - a)));
  const VF4 x2 = a * a;
  VF4 p = x2 * F(0x3e87228d) + F(0x3ea7e935);
  p = p * x2;
  p = p * a;
  p = p + a;
  VF4 e, f;
  SplitPlain(y, e, f);
  VF4 q = Horner(f, kQ5);
  q = q * f;
  q = q + e * F(0x3eb17218);
  return As<VI4>(x2) < 0x3e800000 ? p : q;
}

// The special selections of a vector: 1 gives infinity with the sign, above 1 the default NaN, NaN itself.
inline VF4 SelectSpecial4(VF4 x, VF4 r) {
  const VI4 xb = As<VI4>(x);
  const VI4 ab = xb & 0x7FFFFFFF;
  const VI4 sign = xb & static_cast<int32_t>(0x80000000u);
  VI4 out = As<VI4>(r);
  out = ab == 0x3F800000 ? (sign | 0x7F800000) : out;
  out = ab > 0x3F800000 ? simd::Splat<VI4>(static_cast<int32_t>(kDefaultNaN)) : out;
  out = ab > 0x7F800000 ? xb : out;
  return As<VF4>(out);
}

// The status of a block with a special lane: 19 if a lane lies beyond 1 (NaN aside), then 18 if one is +-1.
inline void BlockStatus(std::initializer_list<VF4> xs, int& status) {
  bool domain = false, pole = false;
  for (const VF4& x : xs) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t ab = Bits(x[i]) & 0x7FFFFFFFu;
      domain |= ab > 0x3F800000u && ab <= 0x7F800000u;
      pole |= ab == 0x3F800000u;
    }
  }
  if (domain) status = tulStsDomain;
  if (pole) status = tulStsSingularity;
}

template <class Formula>
inline VF4 Signed4(VF4 x, Formula formula) {
  const VU4 xb = As<VU4>(x);
  return As<VF4>(As<VU4>(formula(As<VF4>(xb & 0x7FFFFFFFu))) | (xb & 0x80000000u));
}

// Blocks of eight as two vectors; the last len mod 8 elements one at a time in lane 0 of a vector of zeros.
template <class Formula>
StatusCode AtanhSse(const float* src, float* dst, int len, Formula formula) {
  if (const int e = CheckPointersFirst(len, {dst, src})) return e;
  FpGuard guard;
  int status = tulStsNoErr;
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const VF4 x0 = simd::Load<VF4>(src + i), x1 = simd::Load<VF4>(src + i + 4);
    VF4 r0 = Signed4(x0, formula), r1 = Signed4(x1, formula);
    const VI4 big = ((As<VI4>(x0) & 0x7FFFFFFF) >= 0x3F800000) | ((As<VI4>(x1) & 0x7FFFFFFF) >= 0x3F800000);
    if (LaneBits(big)) {
      r0 = SelectSpecial4(x0, r0);
      r1 = SelectSpecial4(x1, r1);
      BlockStatus({x0, x1}, status);
    }
    simd::Store(dst + i, r0);
    simd::Store(dst + i + 4, r1);
  }
  for (; i < len; ++i) {
    const VF4 x = {src[i], 0.0f, 0.0f, 0.0f};
    VF4 r = Signed4(x, formula);
    if ((Bits(x[0]) & 0x7FFFFFFFu) >= 0x3F800000u) {
      r = SelectSpecial4(x, r);
      BlockStatus({x}, status);  // lanes 1-3 hold zeros
    }
    dst[i] = r[0];
  }
  return status;
}

// ---- the 8-lane kernels ------------------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9


// The per-element rules of a special element (|x| >= 1 or NaN): its result and status.
int ownsAtanhElem_E9_LA(const float* px, float* pr) {
  const float x = *px;
  const uint32_t b = Bits(x);
  const double d = x;
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if ((b & 0x007FFFFFu) == 0) {
      *pr = static_cast<float>(d * Opaque(0.0));
      return tulStsDomain;
    }
    *pr = x * x;
    return tulStsNoErr;
  }
  const uint64_t db = Bits(d);
  if (static_cast<uint32_t>(db) == 0 && ((db >> 32) & 0x7FFFFFFFu) == 0x3FF00000u) {
    const double inf = Opaque(__builtin_inf());
    *pr = static_cast<float>(d >= 0 ? inf : Opaque(0.0) - inf);
    return tulStsSingularity;
  }
  *pr = static_cast<float>(Opaque(__builtin_inf()) * Opaque(0.0));
  return tulStsDomain;
}

// The tiny result (|x| < 2^-103): x + x * x, a zero itself.
inline VF8 Tiny8(VF8 x) {
  const VF8 t = kFused ? Fused(x, x, x) : x + x * x;
  return As<VF8>(x == 0.0f ? As<VI8>(x) : As<VI8>(t));
}

// The bound below which the high-accuracy L9 kernel takes the tiny result x + x * x when the call rounds to
// nearest: 2^-40. From 2^-103 up to there the logarithm gives that same result to the bit when rounding to nearest
// (flushing or not), but not in the directed roundings; its squares and low parts there are denormal numbers,
// which slow every vector that holds such a lane.
constexpr uint32_t kNearestTiny = 0x2b800000;

// Bit operations on float lanes: a & b, a & ~b, a | b, and the patterns of a less those of b as integers.
inline VF8 And8(VF8 a, VF8 b) { return As<VF8>(As<VU8>(a) & As<VU8>(b)); }
inline VF8 AndNot8(VF8 a, VF8 b) { return As<VF8>(As<VU8>(a) & ~As<VU8>(b)); }
inline VF8 Or8(VF8 a, VF8 b) { return As<VF8>(As<VU8>(a) | As<VU8>(b)); }
inline VU8 Minus8(VF8 a, VF8 b) { return As<VU8>(a) - As<VU8>(b); }

// The constants and bit steps of the high-accuracy formula (AtanhHaLanes) as splats of the literals, made where they
// are used: the E9 kernel's. The L9 kernels pass their own, AtanhHaConstants, with the same accessors.
struct AtanhHaSplats {
  static VF8 One() { return simd::Splat<VF8>(1.0f); }
  static VF8 Abs(VF8 x) { return Keep8(x, 0x7FFFFFFFu); }
  // half with the sign of x
  static VF8 SignedHalf(VF8 x) { return As<VF8>(As<VU8>(simd::Splat<VF8>(0.5f)) | (As<VU8>(x) & 0x80000000u)); }
  // the quotient at least 2^-12: its sum with 1 split after 16 bits
  static VI8 Large(VF8 qs) { return qs >= F(0x39800000); }
  static VF8 KeepYh(VF8 y) { return Keep8(y, 0xFFFFFF00u); }
  // the significand of yh scaled to [2^-8, 2^-7), the power of 2 that takes yh there (times 2^-8), the table row
  // R - 128 from the pattern of the rounded reciprocal estimate R
  static VF8 RowScaled(VF8 yh) { return As<VF8>((As<VU8>(yh) & 0x007FFFFFu) | 0x3b800000u); }
  static VF8 Reduction(VF8 yh) { return As<VF8>(0x7b000000u - (As<VU8>(yh) & 0x7F800000u)); }
  static VU8 Row(VF8 r) { return (As<VU8>(r) - 0x43000000u) >> 16; }
  static VF8 Ln2Hi() { return Lanes8(0x3f317200u); }
  static VF8 Ln2Lo() { return Lanes8(0x35bfbe00u); }
  static VF8 C3() { return Lanes8(0x3eaaab39u); }
  static VF8 C2() { return Lanes8(0xbf000036u); }
  // the lanes below 2^-103, which take the tiny result
  static VI8 Below(VF8 a) { return a < F(0x0c000000); }
};

// The constants of the L9 high-accuracy formula, made once per call as values the compiler cannot see through: the
// loop keeps them in registers or reads them from the stack as operands, where it would otherwise build the
// bit-pattern ones again for every block; the accessors of AtanhHaSplats take the same steps on them, and the sign
// of x is taken as x & ~magnitude. `tiny`: the bound below which a lane takes the tiny result (2^-103, or
// kNearestTiny in calls that round to nearest). calmBias and calmLimit move the bits of |x| so that one signed
// compare tells the normal lanes below kNearestTiny.
struct AtanhHaConstants {
  VF8 one, half, magnitude, split, quotientSmall, keepY, fraction, rowScale, reduce, exponent, rowBias, ln2hi, ln2lo,
      c3, c2, tiny, calmBias, calmLimit;
  static AtanhHaConstants Make(uint32_t tiny) {
    auto c = [](uint32_t bits) { return Opaque(Lanes8(bits)); };
    return {c(0x3F800000u), c(0x3F000000u), c(0x7FFFFFFFu), c(0xFFFFF000u), c(0x39800000u), c(0xFFFFFF00u),
            c(0x007FFFFFu), c(0x3b800000u), c(0x7b000000u), c(0x7F800000u), c(0x43000000u), c(0x3f317200u),
            c(0x35bfbe00u), c(0x3eaaab39u), c(0xbf000036u), c(tiny),        c(0x80000000u - 0x00800000u),
            c(0x80000000u + (kNearestTiny - 0x00800000u))};
  }
  VF8 One() const { return one; }
  VF8 Abs(VF8 x) const { return And8(x, magnitude); }
  VF8 SignedHalf(VF8 x) const { return Or8(half, AndNot8(x, magnitude)); }
  VI8 Large(VF8 qs) const { return qs >= quotientSmall; }
  VF8 KeepYh(VF8 y) const { return And8(y, keepY); }
  VF8 RowScaled(VF8 yh) const { return Or8(And8(yh, fraction), rowScale); }
  VF8 Reduction(VF8 yh) const { return As<VF8>(Minus8(reduce, And8(yh, exponent))); }
  VU8 Row(VF8 r) const { return Minus8(r, rowBias) >> 16; }
  VF8 Ln2Hi() const { return ln2hi; }
  VF8 Ln2Lo() const { return ln2lo; }
  VF8 C3() const { return c3; }
  VF8 C2() const { return c2; }
  VI8 Below(VF8 a) const { return a < tiny; }
  // the quotient's split of a value after 12 bits; the tiny bound, 0.5 and the calm-lane bias and limit as vectors
  VF8 KeepSplit(VF8 v) const { return And8(v, split); }
  VF8 Tiny() const { return tiny; }
  VF8 Half() const { return half; }
  VF8 CalmBias() const { return calmBias; }
  VF8 CalmLimit() const { return calmLimit; }
};

// 2a / (1 - a) as the pair qs + ql.
inline void Quotient8(VF8 a, VF8& qs, VF8& ql) {
  constexpr uint32_t kSplit = 0xFFFFF000u;
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VF8 d = one - a;
  const VF8 e = (one - d) - a;
  VF8 r, g;
  if constexpr (kFused) {
    r = Keep8(RcpEstimate(d), kSplit);
    const VF8 eps = Fused(-e, r, Fused(-d, r, one));
    g = Fused(eps, eps, eps);
  } else {
    const VF8 dh = Keep8(d, kSplit);
    const VF8 dl = (d - dh) + e;
    r = Keep8(RcpEstimate(dh), kSplit);
    const VF8 eps = (one - r * dh) - r * dl;
    g = eps * eps + eps;
  }
  const VF8 n = a + a;
  const VF8 nh = Keep8(n, kSplit);
  const VF8 nl = n - nh;
  const VF8 p1 = r * nh;
  const VF8 p2 = r * nl;
  VF8 qlow;
  if constexpr (kFused) {
    qlow = Fused(g, p1, Fused(p2, g, p2));
  } else {
    qlow = g * p1 + (g * p2 + p2);
  }
  qs = p1 + qlow;
  ql = (p1 - qs) + qlow;
}

// Quotient8's fused steps on the constants of a call (the L9 high-accuracy kernel), inlined where they are used
// (the splats' Quotient8 stays a call for the inliner to place, as the E9 and the low-accuracy kernels need it).
template <class K>
[[gnu::always_inline]] inline void QuotientSteps8(VF8 a, VF8& qs, VF8& ql, const K& k) {
  const VF8 one = k.One();
  const VF8 d = one - a;
  const VF8 e = (one - d) - a;
  const VF8 r = k.KeepSplit(RcpEstimate(d));
  const VF8 eps = Fused(-e, r, Fused(-d, r, one));
  const VF8 g = Fused(eps, eps, eps);
  const VF8 n = a + a;
  const VF8 nh = k.KeepSplit(n);
  const VF8 nl = n - nh;
  const VF8 p1 = r * nh;
  const VF8 p2 = r * nl;
  const VF8 qlow = Fused(g, p1, Fused(p2, g, p2));
  qs = p1 + qlow;
  ql = (p1 - qs) + qlow;
}

// The result from the logarithm L of (1 + a) / (1 - a): L / 2 with the sign of x, tiny lanes (a below `tiny`)
// their own.
inline VF8 Finish8(VF8 x, VF8 a, VF8 logarithm, uint32_t tiny = 0x0c000000) {
  const VF8 h = As<VF8>(As<VU8>(simd::Splat<VF8>(0.5f)) | (As<VU8>(x) & 0x80000000u));
  const VF8 r = h * logarithm;
  return As<VF8>(a < F(tiny) ? As<VI8>(Tiny8(x)) : As<VI8>(r));
}

// High accuracy: the logarithm of the pair from the table row of a rounded reciprocal and a cubic, on the constants
// of k (AtanhHaSplats in the E9 kernel, the call's AtanhHaConstants in the L9 kernels). kClampRow: the row of a lane
// clamped to 128 (the E9 kernel); the L9 kernels leave it, as it is 0 to 128 in every lane, special lanes included
// (m lies in [2^-8, 2^-7) whatever the lane holds, so the estimate of its reciprocal rounds to 128 .. 256).
// kNearest (L9, calls that round to nearest): below kNearestTiny the tiny result, and the normal lanes there feed
// the logarithm 0.5 in place of their own magnitude (its result is not taken; every such lane raises the precision
// flag in the tiny result as in the logarithm); both classes are told by signed compares of the (shifted) pattern
// of |x|. A vector with no lane below kNearestTiny takes the logarithm alone (every lane is fed its own magnitude
// and keeps its result), leaving out the tiny result's x + x * x, whose precision flag the logarithm raises on every
// such lane too.
template <bool kNearest, bool kClampRow, class K = AtanhHaSplats>
inline VF8 AtanhHaLanes(VF8 x, const K& k = {}) {
  const VF8 one = k.One();
  const VF8 magnitude = k.Abs(x);
  auto logarithm = [&k, one](VF8 a) {
    VF8 qs, ql;
    if constexpr (std::is_empty_v<K>) {
      Quotient8(a, qs, ql);  // the splats' quotient, left to the inliner as in the other 8-lane kernels
    } else {
      QuotientSteps8(a, qs, ql, k);
    }
    // the logarithm of 1 + qs + ql
    const VF8 B = Max8(one, qs), S = Min8(one, qs);
    const VF8 Y = B + S;
    const VF8 Yh = As<VF8>(k.Large(qs) ? As<VI8>(k.KeepYh(Y)) : As<VI8>(Y));
    const VF8 Yl = (B - Yh) + S;
    const VU8 yb = As<VU8>(Yh);
    const VF8 m = k.RowScaled(Yh);
    const VF8 R =
        As<VF8>(_mm256_round_ps(As<__m256>(RcpEstimate(m)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    const VF8 Z = k.Reduction(Yh);
    const VF8 Fs = Z * R;
    const VF8 Ef = __builtin_convertvector(As<VI8>(yb >> 23), VF8);
    const VF8 uh = kFused ? Fused(Yh, Fs, -one) : Yh * Fs - one;
    const VF8 t = Yl * Fs;
    const VF8 u = uh + t;
    const VF8 ul = kFused ? Fused(ql, Fs, t - (u - uh)) : ql * Fs + (t - (u - uh));
    // the row of each lane, R - 128 from the pattern of R
    alignas(32) uint32_t row[8];
    simd::Store(row, k.Row(R));
    if constexpr (kClampRow) {
      for (uint32_t& v : row) v = v > 128 ? 128 : v;
    }
    if constexpr (kCode == kL9) asm("" : "+m"(row));  // AVX2: read back by eight scalar loads, not lane extraction
    VF8 thi, tlo;
    LogRows8(row, thi, tlo);
    const VF8 A = kFused ? Fused(Ef, k.Ln2Hi(), thi) : Ef * k.Ln2Hi() + thi;
    const VF8 H = A + u;
    const VF8 w = u - (H - A);
    const VF8 V = (kFused ? Fused(Ef, k.Ln2Lo(), tlo) : Ef * k.Ln2Lo() + tlo) + w;
    const VF8 P = kFused ? Fused(Fused(k.C3(), u, k.C2()), u * u, ul) : (k.C3() * u + k.C2()) * (u * u) + ul;
    return (V + P) + H;
  };
  // half the logarithm with the sign of x, the tiny lanes their own
  const VF8 h = k.SignedHalf(x);
  if constexpr (kNearest) {
    const VI8 tiny = As<VI8>(k.Tiny()) > As<VI8>(magnitude);
    if (!LaneBits(tiny)) return h * logarithm(magnitude);
    const VI8 calm = As<VI8>(k.CalmLimit()) > As<VI8>(As<VU8>(magnitude) + As<VU8>(k.CalmBias()));
    const VF8 a = As<VF8>(calm ? As<VI8>(k.Half()) : As<VI8>(magnitude));
    const VF8 res = h * logarithm(a);
    return As<VF8>(tiny ? As<VI8>(Tiny8(x)) : As<VI8>(res));
  } else {
    const VF8 res = h * logarithm(magnitude);
    return As<VF8>(k.Below(magnitude) ? As<VI8>(Tiny8(x)) : As<VI8>(res));
  }
}

// Low accuracy and 11 bits: the logarithm of the pair reduced around 2/3, a polynomial of degree 9 or 5.
template <int Degree>
inline VF8 AtanhPoly8(VF8 x) {
  constexpr uint32_t kD9[8] = {0x3e0d84ed, 0xbe1ad9e3, 0x3e0fcb12, 0xbe28ad37,
                               0x3e4ce190, 0xbe80058e, 0x3eaaaa94, 0xbf000000};
  constexpr uint32_t kD5[4] = {0x3e612933, 0xbe88e8fe, 0x3eaa7160, 0xbf000000};
  const VF8 a = Keep8(x, 0x7FFFFFFFu);
  VF8 qs, ql;
  Quotient8(a, qs, ql);
  const VF8 one = simd::Splat<VF8>(1.0f);
  const VF8 B = Max8(one, qs), S = Min8(one, qs);
  const VF8 Y = B + S;
  const VF8 Yl = ((B - Y) + S) + ql;
  const VI8 t = As<VI8>(As<VU8>(Y) - 0x3f2aaaabu);
  const VI8 k = t >> 23;
  const VF8 m = As<VF8>((t & 0x007FFFFF) + 0x3f2aaaab);
  const VF8 Z = As<VF8>(0x3F800000u - (As<VU8>(k) << 23));
  const VF8 K = __builtin_convertvector(k, VF8);
  const VF8 f = kFused ? Fused(Yl, Z, m - 1.0f) : (m - 1.0f) + Yl * Z;
  auto poly = [&](const auto& c) {
    VF8 p = Lanes8(c[0]);
    for (size_t i = 1; i < sizeof c / sizeof c[0]; ++i) p = MulAdd(p, f, Lanes8(c[i]));
    const VF8 q = p * f;
    return MulAdd(q, f, f);
  };
  const VF8 q = Degree == 9 ? poly(kD9) : poly(kD5);
  const VF8 L = MulAdd(K, Lanes8(0x3f317218), q);
  return Finish8(x, a, L);
}

// Lanes that are not below 1 in magnitude (NaN included).
inline uint32_t Special8(VF8 x) { return LaneBits(!(Keep8(x, 0x7FFFFFFFu) < 1.0f)); }
// The same lanes told on the bit patterns, one integer compare (a compare raises no precision flag, and the other
// flags do not outlast a call).
inline uint32_t SpecialBits8(VF8 x) { return LaneBits(As<VI8>(Keep8(x, 0x7FFFFFFFu)) > 0x3F7FFFFF); }

#if QUILLON_CODE == QUILLON_CODE_L9
// The element routine's domain-error result: the product inf * 0 in double (the default NaN, with the invalid
// flag), narrowed. An infinite element's own product (+-inf) * 0 gives the same NaN and raises the same flag.
inline float AtanhDomainResult() { return static_cast<float>(Opaque(__builtin_inf()) * Opaque(0.0)); }

// The vector step of the L9 kernels (see vecmath::MaskedLoop): of the special lanes in m, the NaNs (x * x) and the
// lanes beyond 1 in magnitude, infinities included (the domain-error result), told apart on the bit patterns. The
// lanes at +-1 (the poles) are left to the element routine.
struct AtanhVectorStep {
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t m, int count, auto&) const {
    uint32_t nan = 0, domain = 0;
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), inf = _mm256_set1_epi32(0x7F800000);
    for (int o = 0; o < count; o += 8) {
      const __m256i a =
          _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(in + o)), magnitude);
      const uint32_t beyondInf = vm::GreaterBits8(a, inf);
      nan |= beyondInf << o;
      domain |= (vm::GreaterBits8(a, _mm256_set1_epi32(0x3F800000)) & ~beyondInf) << o;
    }
    constexpr auto kDomain = vm::Inline<AtanhDomainResult>{};
    return vm::SettleLanes8(in, out, count, nan & m, 0, 0.0f, domain & m, tulStsDomain, kDomain, 0, tulStsNoErr,
                            kDomain);
  }
};
#endif

// The formula and the lane test reach the loop as lambdas, so that both are inlined into it. kNaNLanes: the NaN
// pass of the L9 kernels (kNaNSpecialLanes), off in the low-accuracy kernel, where it costs more than it saves (the
// special elements, at least 1 in magnitude, do not slow the formula).
template <bool kQuiet = true, bool kNaNLanes = true, class Formula>
StatusCode AtanhAvx(const float* src, float* dst, int len, Formula formula) {
  static const char kTag[4] = {};
  constexpr bool kQ = vm::kQuietReports && kQuiet;
#if QUILLON_CODE == QUILLON_CODE_L9
  using Step = std::conditional_t<kQ, AtanhVectorStep, vecmath::NoVectorStep>;
#else
  using Step = vecmath::NoVectorStep;
#endif
  return vm::MaskedKernel<VF8, 32, kQ, kQ && kNaNLanes>(src, dst, len, kTag, formula,
                                                        [](VF8 x) { return Special8(x); },
                                                        vm::LaneOf<ownsAtanhElem_E9_LA, kQ>(), Step{});
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The classes AtanhVectorStep settles, from a block's registers: the NaNs (x * x) and the lanes beyond 1 in
// magnitude, infinities included (the domain-error result, with its status).
struct AtanhBlend {
  static vm::LaneClasses8 Classes(__m256i b) {
    const __m256i a = _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i nan = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x7F800000));
    const __m256i domain = _mm256_andnot_si256(nan, _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x3F800000)));
    return {_mm256_castsi256_ps(nan), _mm256_setzero_ps(), _mm256_castsi256_ps(domain), _mm256_setzero_ps()};
  }
  template <int kGroups, class Lane>
  static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane&) {
    return vm::BlendClasses8<kGroups>(x, r, Classes, 0.0f, tulStsDomain, [] { return AtanhDomainResult(); },
                                      tulStsNoErr, [] { return 0.0f; });
  }
};

// AtanhAvx of a high-accuracy formula as the plain kernel of vm::FlagGatedBlendKernel (see vm::GuardedPlain): the
// masked loop alone for the head and tail chunks and the flag-down blocks of a call that has made the checks and
// holds the guard.
template <class Formula>
struct AtanhHaPlain : vm::GuardedPlain<AtanhHaPlain<Formula>> {
  Formula formula;
  explicit AtanhHaPlain(Formula f) : formula(f) {}
  [[gnu::noinline]] int Guarded(const float* s, float* d, int n) const {
    static const char kTag[4] = {};
    auto special = [](VF8 x) { return Special8(x); };
    return vm::MaskedKernelLoop<VF8, 32, true, true>(s, d, n, kTag, formula, special,
                                                     vm::LaneOf<ownsAtanhElem_E9_LA, true>(), AtanhVectorStep{});
  }
};

// The high-accuracy kernel of one formula: the blocks with special lanes blended in registers once the precision
// flag is up, AtanhAvx's loop for the rest (see vm::FlagGatedBlendKernel).
template <class Formula>
StatusCode AtanhHaBlend(const float* src, float* dst, int len, Formula formula) {
  return vm::FlagGatedBlendKernel<32, vm::ClassStep<AtanhBlend>>(
      src, dst, len, formula, [](VF8 x) { return SpecialBits8(x); }, vm::LaneOf<ownsAtanhElem_E9_LA, true>(),
      AtanhHaPlain<Formula>{formula});
}

// The L9 low-accuracy kernel: the special lanes of a main-loop block settled in registers straight after the
// formula (vm::ClassStep<AtanhBlend>: the classes AtanhVectorStep settles), the poles through the element routine.
// On a NaN or infinite lane every step of the formula gives a NaN (no integer view of one reaches a finite result
// that is not multiplied into a NaN), so it raises the precision flag there in no compiled copy, and the flags at
// exit do not depend on which copy a block runs.
StatusCode AtanhLaL9(const float* src, float* dst, int len) {
  static const char kTag[4] = {};
  return vm::MaskedKernel<VF8, 32, true, false>(src, dst, len, kTag, [](VF8 x) { return AtanhPoly8<9>(x); },
                                                [](VF8 x) { return SpecialBits8(x); },
                                                vm::LaneOf<ownsAtanhElem_E9_LA, true>(), vm::ClassStep<AtanhBlend>{});
}

// The normal lanes below kNearestTiny in a call that rounds to nearest: AtanhHaLanes<true> gives them the tiny
// result x + x * x (fused, raising the precision flag alone) and computes its logarithm on 0.5 (the precision flag
// alone), so once that flag is up they need no formula.
struct AtanhNearestTiny {
  static VI8 Lanes(VF8 x) {
    return As<VI8>((As<VU8>(x) & 0x7FFFFFFFu) - 0x00800000u < kNearestTiny - 0x00800000u);
  }
  static VF8 Value(VF8 x) { return Tiny8(x); }
};

// The high-accuracy formula of a call that rounds to nearest, on the call's constants, with the lanes it settles
// without the logarithm.
struct AtanhHaNearest {
  using Early = AtanhNearestTiny;
  const AtanhHaConstants* k;
  VF8 operator()(VF8 x) const { return AtanhHaLanes<true, false>(x, *k); }
};

// The L9 high-accuracy kernel: the tiny result up to kNearestTiny in calls that round to nearest (the rounding
// control read at entry: a call does not change it), the plain formula in the others. Rounding to nearest, a block
// with special lanes (once the precision flag is up) settles its tiny lanes in registers and takes the formula on
// the rest of its ordinary lanes alone, packed: on inputs over the whole range that is one formula vector a block.
StatusCode AtanhHaL9(const float* src, float* dst, int len) {
  if ((vecmath::ReadMxcsr() & 0x6000u) == 0) {
    const AtanhHaConstants k = AtanhHaConstants::Make(kNearestTiny);
    const AtanhHaNearest formula{&k};
    return vm::FlagGatedBlendKernel<32, vm::ClassStep<AtanhBlend>, true>(
        src, dst, len, formula, [](VF8 x) { return SpecialBits8(x); }, vm::LaneOf<ownsAtanhElem_E9_LA, true>(),
        AtanhHaPlain<AtanhHaNearest>{formula});
  }
  const AtanhHaConstants k = AtanhHaConstants::Make(0x0c000000);
  return AtanhHaBlend(src, dst, len, [&k](VF8 x) { return AtanhHaLanes<false, false>(x, k); });
}
#endif

#endif  // QUILLON_CODE >= QUILLON_CODE_E9

// The formula of each slot of tulsAtanh_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAtanhKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) return AtanhSse(pSrc, pDst, len, [](VF4 a) { return AtanhHa4(a); });
  else if constexpr (kCode == kE7 && F == kLA) return AtanhSse(pSrc, pDst, len, [](VF4 a) { return AtanhLa4(a); });
  else if constexpr (kCode == kE7 && F == kA11) return AtanhSse(pSrc, pDst, len, [](VF4 a) { return AtanhA11x4(a); });
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (F == kHA) return AtanhHaL9(pSrc, pDst, len);
#else
  if constexpr (F == kHA) return AtanhAvx(pSrc, pDst, len, [](VF8 x) { return AtanhHaLanes<false, true>(x); });
#endif
#if QUILLON_CODE == QUILLON_CODE_L9
  else if constexpr (F == kLA) return AtanhLaL9(pSrc, pDst, len);
#else
  else if constexpr (F == kLA) return AtanhAvx<true, false>(pSrc, pDst, len, [](VF8 x) { return AtanhPoly8<9>(x); });
#endif
  else if constexpr (kCode == kL9 && F == kA11) {
    return AtanhAvx<false>(pSrc, pDst, len, [](VF8 x) { return AtanhPoly8<5>(x); });
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAtanh.h"
