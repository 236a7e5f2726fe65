// Complementary error function kernels. EX and E7 (also serving U8, Y8 and E9): exp(-x^2) times a polynomial of
// erfc(|x|) exp(x^2) per quarter-octave (HA) or sixteenth-octave (E7 LA) in double, or one polynomial in single
// (E7 A11), over blocks of 2, 4 or 8 elements; blocks with an element beyond 10.0541945 in magnitude, an infinity
// or a NaN, and the tail, are computed element by element and corrected. L9: erfc at the nearest multiple of 1/64
// (1/32 for A11) from a table scaled by 2^48 or 2^64, plus a Taylor correction, scaled back in one fused step;
// elements from 10.0541945 up and NaNs go to the special-element routine (erfc in double-double from a 14-row
// table, rounded once). Negative x give 2 - erfc(|x|).
#include <cmath>
#include <cstring>

#include "vecmath/code.h"
#include "vecmath/erf/erfc_special.h"
#include "vecmath/erf/erfc_tables.inc"
#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

#if QUILLON_CODE <= QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_L9

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

template <class T, int Bytes>
using VecN = typename simd::VecOf<T, Bytes>::type;

#if QUILLON_CODE <= QUILLON_CODE_E7

// ---- EX and E7: methods A to C, the block frame ------------------------------------------------------------------

constexpr uint64_t kExpBits[128] = {QUILLON_ERFC_EXP_TABLE};
constexpr uint64_t kDeg6Bits[23][8] = {QUILLON_ERFC_TABLE_DEG6};
constexpr uint64_t kCubicBits[150][4] = {QUILLON_ERFC_TABLE_CUBIC};

// The magnitude bound of the fast blocks, as bits: 10.0541945 (method A) or 10.0541954 (B and C).
constexpr uint32_t kBoundA = 0x4120DDFBu, kBoundBC = 0x4120DDFCu;

// Methods A (kDegree 6) and B (kDegree 3) in double: exp(-a^2) (negated for x < 0) times the row's polynomial,
// plus 2 for x < 0. `a` is the magnitude to compute with, `x` gives the sign.
template <int kDegree, class VF>
inline VF Doubles(VF x, VF ax) {
  constexpr int kN = simd::kLanes<VF>;
  using VD = VecN<double, 8 * kN>;
  using UD = VecN<uint64_t, 8 * kN>;
  using I = VecN<int32_t, 4 * kN>;
  using U = VecN<uint32_t, 4 * kN>;
  const VD a = __builtin_convertvector(ax, VD);
  const VD z = -(a * a);
  const VD ns = z * 184.66496523378731 + 6755399441055744.0;
  const VD n = ns - 6755399441055744.0;
  const VD v = z - n * 0.0054152123481245725;
  const VD poly = 1.0 + v * (1.0 + v * (0.5 + v * (1.0 / 6 + v * (1.0 / 24))));
  const VecN<int64_t, 8 * kN> ni = As<VecN<int64_t, 8 * kN>>(As<UD>(ns) - As<UD>(simd::Splat<VD>(6755399441055744.0)));
  const U xb = As<U>(x);
  const UD sign = __builtin_convertvector(xb >> 31, UD) << 63;
  const UD scale = (As<UD>((ni >> 7) + 1023) << 52) | sign;
  VD T;
  for (int i = 0; i < kN; ++i) T[i] = __builtin_bit_cast(double, kExpBits[ni[i] & 127]);
  const VD E = poly * As<VD>(scale) * T;
  VD R;
  if constexpr (kDegree == 6) {
    I row = As<I>(xb & 0x7FE00000u) - 0x3E600000;
    row = (row < 0 ? 0 : row) >> 21;
    VD c[8];
    for (int i = 0; i < kN; ++i) {
      for (int q = 0; q < 8; ++q) c[q][i] = __builtin_bit_cast(double, kDeg6Bits[row[i]][q]);
    }
    const VD t = a - c[7];
    R = c[6];
    for (int q = 5; q >= 0; --q) R = c[q] + t * R;
  } else {
    I row = As<I>(xb & 0x7FF80000u) - 0x3C780000;
    row = (row < 0 ? 0 : row) >> 19;
    VD c[4];
    for (int i = 0; i < kN; ++i) {
      for (int q = 0; q < 4; ++q) c[q][i] = __builtin_bit_cast(double, kCubicBits[row[i]][q]);
    }
    R = c[0] + a * (c[1] + a * (c[2] + a * c[3]));
  }
  const VD two = As<VD>(As<UD>(simd::Splat<VD>(2.0)) & (sign != 0));
  return __builtin_convertvector(two + E * R, VF);
}

// Method C in single: 2^-n e^v times one polynomial in |x| - 5, plus 2 for x < 0.
template <class V>
inline V Singles(V x) {
  using U = VecN<uint32_t, sizeof(V)>;
  using I = VecN<int32_t, sizeof(V)>;
  const U sign = As<U>(x) & 0x80000000u;
  const V a = As<V>(As<U>(x) ^ sign);
  const V z = x * x;
  const V s = z * 1.44269502f + 12582912.0f;
  const V n = s - 12582912.0f;
  const V p2 = As<V>(((147u - As<U>(s)) << 23) | sign) * 9.53674316e-07f;
  const V v = n * 0.693147182f - z;
  const V e = 1.0f + v * (1.0f + v * (0.5f + v * (0.166666672f + v * 0.0416666679f)));
  const V w = a - 5.0f, w2 = w * w;
  const V even =
      0.110725597f +
      w2 * (0.00395224243f +
            w2 * (0.000196862966f +
                  w2 * (-9.63324692e-06f + w2 * (1.66145605e-06f + w2 * (-7.4120905e-08f + w2 * 1.7233911e-09f)))));
  const V odd =
      -0.021310918f +
      w2 * (-0.000770210114f +
            w2 * (-2.32536058e-05f +
                  w2 * (-1.98759651e-07f + w2 * (-1.45156733e-07f + w2 * (7.51881846e-09f + w2 * -2.16610355e-10f)))));
  const V P = odd * w + even;
  const V two = As<V>(As<I>(simd::Splat<V>(2.0f)) & (As<I>(sign) != 0));
  return two + P * (p2 * e);
}

enum Method { kA, kB, kC };

// One element through the element path: the formula (method A on 0 for magnitudes beyond its bound or below
// 2^-27), then the corrections at the ends of the range.
template <Method kM>
inline float Element(float x) {
  using V4 = VecN<float, 16>;
  const uint32_t ab = As<uint32_t>(x) & 0x7FFFFFFFu;
  if constexpr (kM == kC) {
    if (ab > 0x7F800000u) return x;
    if (x < -10.0541954f) return 2.0f;
    if (x > 10.0541954f) return 0.0f;
    return Singles(simd::Splat<V4>(x))[0];
  } else {
    if (ab > 0x7F800000u) return x * 2.0f;
    if (x <= -3.83250666f) return 2.0f;
    if (x >= 10.0541954f) return 0.0f;
    float a = As<float>(ab);
    if (kM == kA && (ab > kBoundA || ab < 0x32000000u)) a = 0.0f;
    return Doubles < kM == kA ? 6 : 3 > (simd::Splat<V4>(x), simd::Splat<V4>(a))[0];
  }
}

// Whether x makes the call return 17: 9.19454956 <= x <= the largest float.
inline bool Underflows(float x) {
  const uint32_t b = As<uint32_t>(x);
  return b >= 0x41131CE0u && b < 0x7F800000u;
}

template <Method kM, int B>
StatusCode ErfcBlockKernel(const float* src, float* dst, int len) {
  using VF = VecN<float, 4 * B>;
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  StatusCode status = tulStsNoErr;
  constexpr uint32_t bound = kM == kA ? kBoundA : kBoundBC;
  int i = 0;
  for (; i + B <= len; i += B) {
    VF x;
    std::memcpy(&x, src + i, sizeof x);
    bool fast = true;
    for (int k = 0; k < B; ++k) {
      fast &= (As<uint32_t>(x[k]) & 0x7FFFFFFFu) <= bound;
      if (Underflows(x[k])) status = tulStsUnderflow;
    }
    VF y;
    if (fast) {
      if constexpr (kM == kC) {
        y = Singles(x);
      } else {
        y = Doubles < kM == kA ? 6 : 3 > (x, As<VF>(As<VecN<uint32_t, 4 * B>>(x) & 0x7FFFFFFFu));
      }
    } else {
      for (int k = 0; k < B; ++k) y[k] = Element<kM>(x[k]);
    }
    std::memcpy(dst + i, &y, sizeof y);
  }
  for (; i < len; ++i) {
    const float x = src[i];
    if (Underflows(x)) status = tulStsUnderflow;
    dst[i] = Element<kM>(x);
  }
  return status;
}

// The formula of each slot of tulsErfc_32f at EX and E7.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sErfcKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
  if constexpr (F == kHA) return ErfcBlockKernel<kA, kCode == kEX ? 2 : 4>(pSrc, pDst, len);
  else if constexpr (F == kLA && kCode == kE7) return ErfcBlockKernel<kB, 4>(pSrc, pDst, len);
  else if constexpr (F == kA11 && kCode == kE7) return ErfcBlockKernel<kC, 8>(pSrc, pDst, len);
  else return vm::NoKernel<F>();
}

}  // namespace

#else  // QUILLON_CODE == QUILLON_CODE_L9

// ---- L9: methods D to F, the masked loop -------------------------------------------------------------------------

using U8v = VecN<uint32_t, 32>;
using I8v = VecN<int32_t, 32>;

constexpr uint32_t kTableLA[645][2] = {QUILLON_ERFC_TABLE_LA};
constexpr uint32_t kTableHA[644][2] = {QUILLON_ERFC_TABLE_HA};
constexpr uint32_t kTableA11[323][2] = {QUILLON_ERFC_TABLE_A11};

enum Method { kD, kE, kF };

inline VF8 S(float v) { return simd::Splat<VF8>(v); }

template <Method kM>
inline VF8 Formula(VF8 x) {
  const U8v sign = As<U8v>(x) & 0x80000000u;
  const VF8 a = As<VF8>(As<U8v>(x) ^ sign);
  constexpr float T = kM == kE ? 10.046875f : 10.0625f, Sh = kM == kF ? 262144.0f : 131072.0f;
  constexpr float eps = kM == kE ? F(0x2F800000) : F(0x27800000);  // 2^-32, 2^-48
  const VF8 t = a < T ? a : S(T);
  const VF8 u = t + Sh;
  const U8v k = As<U8v>(u) - As<uint32_t>(Sh);
  const VF8 r = u - Sh;
  const VF8 d = (t > eps ? t : S(eps)) - r;
  const VF8 rd = r * d;
  VF8 y;
  if constexpr (kM == kE) {
    VF8 A, B, em;
    for (int i = 0; i < 8; ++i) {
      const uint32_t w1 = kTableHA[k[i]][0], w2 = kTableHA[k[i]][1];
      A[i] = As<float>(w1);
      B[i] = As<float>((w2 & 0x03FFFFFFu) + (w1 & 0x7F800000u));
      em[i] = As<float>(0x3C800000u | (w2 >> 26)) - 0.015625f;
    }
    const VF8 p5 =
        Fused(Fused(Fused(S(-0.0444792174f), rd, S(0.133432686f)), rd, S(-0.333333224f)), rd, S(0.666666508f));
    const VF8 q3 = Fused(Fused(S(-0.400745422f), rd, S(0.501043618f)), rd, S(-0.33333239f));
    const VF8 s1 = Fused(-B, d, A);
    const VF8 e1 = Fused(B, d, -(A - s1));
    const VF8 inner = Fused(d, Fused(rd * rd, p5, -rd), Fused((d * d) * d, q3, -em));
    y = s1 - Fused(B, inner, e1);
  } else {
    VF8 A, B;
    for (int i = 0; i < 8; ++i) {
      const uint32_t* e = kM == kD ? kTableLA[k[i]] : kTableA11[k[i]];
      A[i] = As<float>(e[0]);
      B[i] = As<float>(e[1]);
    }
    VF8 q;
    if constexpr (kM == kD) {
      const VF8 h =
          Fused(Fused(Fused(S(0.133452564f), rd, S(-0.333611548f)), rd, S(0.666666389f)), rd, S(-0.999999762f));
      q = Fused(rd, h, Fused(S(0.501391768f), rd, S(-0.334585994f)) * (d * d));
    } else {
      q = Fused(Fused(S(-0.334726542f), rd, S(0.669174373f)), rd, S(-0.999993026f)) * rd;
    }
    y = Fused(-Fused(B, q, B), d, A);
  }
  const VF8 scale = As<VF8>(sign | (kM == kE ? 0x1F800000u : 0x27800000u));
  const VF8 two = As<VF8>(As<I8v>(S(2.0f)) & (As<I8v>(sign) != 0));
  return Fused(scale, y, two);
}

// ---- the element routine ---------------------------------------------------------------------------------------

// A double-double value hi + lo, |lo| at most half an ulp of hi.
struct Pair {
  double hi, lo;
};

inline Pair TwoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// |a| >= |b|
inline Pair FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * a exactly, from Dekker's split of a
inline Pair ExactSquare(double a) {
  const double c = 134217729.0 * a, h = c - (c - a), l = a - h;
  const double p = a * a;
  return {p, ((h * h - p) + 2.0 * h * l) + l * l};
}

// p * t + c, every operand a pair
inline Pair PairMulAdd(Pair p, Pair t, Pair c) {
  const double m = p.hi * t.hi;
  const double ml = Fused(p.hi, t.hi, -m) + (p.hi * t.lo + p.lo * t.hi);
  const Pair s = TwoSum(c.hi, m);
  return FastTwoSum(s.hi, (s.lo + ml) + c.lo);
}

// hi + lo rounded once to single: the sum rounded to odd in double (never a tie for single), then narrowed.
inline float RoundOnce(Pair v) {
  const Pair s = FastTwoSum(v.hi, v.lo);
  uint64_t b = As<uint64_t>(s.hi);
  if (s.lo != 0.0) {
    if ((s.lo < 0.0) != (s.hi < 0.0)) --b;  // the sum lies below |hi|: truncate toward zero first
    b |= 1;
  }
  return static_cast<float>(As<double>(b));
}

// {-c_e, a0 .. a5 as {high, low}, a6 .. a15} for e = floor(log2((1 + |x|)^4)); the coefficients of v^2 .. v^6 of the
// exponential's correction; 2^(j/64) as {high, low}.
struct SpecialTable {
  uint64_t rows[14][23];
  uint64_t poly[5];
  uint64_t exp2[64][2];
};
constexpr SpecialTable kSpecial = QUILLON_ERFC_SPECIAL_TABLE;

// erfc(a) for a finite positive float a below 10.0542 as a pair: the row's polynomial in a - c_e, for the rows from
// 6 up times exp(-a^2).
inline Pair ErfcPair(double a) {
  const double s = 1.0 + a, s2 = s * s, s4 = s2 * s2;
  const int e = static_cast<int>(As<uint64_t>(s4) >> 52) - 1023;
  const uint64_t* row = kSpecial.rows[e];
  const Pair t = TwoSum(a, D(row[0]));
  double q = D(row[22]);
  for (int k = 21; k >= 13; --k) q = Fused(q, t.hi, D(row[k]));  // a15 .. a6
  Pair R = {q, 0.0};
  for (int k = 5; k >= 0; --k) R = PairMulAdd(R, t, {D(row[1 + 2 * k]), D(row[2 + 2 * k])});
  if (e < 6) return R;
  // exp(-a^2) = 2^(n/64) exp(v), v = -a^2 - n ln2/64 with ln2/64 in two parts (n times the first exact)
  const Pair z = ExactSquare(a);
  const double shifter = 6755399441055744.0;  // 1.5 2^52
  const double sh = -z.hi * 92.332482616893657 + shifter;
  const double n = sh - shifter;
  const int64_t ni = static_cast<int64_t>(As<uint64_t>(sh) - As<uint64_t>(shifter));
  const double v = ((-z.hi - n * 0.010830424696223417) - z.lo) - n * 2.5728046223276691e-14;
  double c = D(kSpecial.poly[4]);
  for (int k = 3; k >= 0; --k) c = Fused(c, v, D(kSpecial.poly[k]));
  const double w = Fused(c, v * v, v);  // exp(v) - 1
  const uint64_t* T = kSpecial.exp2[ni & 63];
  const Pair E = {D(T[0]), Fused(D(T[0]), w, D(T[1]))};  // 2^(j/64) exp(v), the low part carrying the correction
  const double scale = D(static_cast<uint64_t>((ni >> 6) + 1023) << 52);
  const double m = R.hi * E.hi;
  const double ml = Fused(R.hi, E.hi, -m) + (R.hi * E.lo + R.lo * E.hi);
  const Pair P = FastTwoSum(m, ml);
  return {P.hi * scale, P.lo * scale};
}

}  // namespace

// The element routine for the top of the range and NaNs: the result and its status (17 from 10.054194928818097).
int ownsErfcSpecial_32f(const float* src, float* result) {
  const float x = *src;
  const uint32_t b = As<uint32_t>(x), ab = b & 0x7FFFFFFFu;
  if (ab > 0x7F800000u) {
    *result = x * x;
  } else if (ab == 0x7F800000u) {
    *result = b >> 31 ? 2.0f : 0.0f;
  } else if (ab < 0x1C800000u) {  // 2^-70
    *result = 1.0f + x;
  } else if (static_cast<double>(x) <= -3.8325068569007108) {
    *result = static_cast<float>(2.0 - Opaque(2.2250738585072019e-308));
  } else if (static_cast<double>(x) >= 10.054194928818097) {
    const double tiny = Opaque(2.2250738585072019e-308);
    *result = static_cast<float>(tiny * tiny);
    return tulStsUnderflow;
  } else {
    const Pair r = ErfcPair(As<float>(ab));
    if (b >> 31) {  // 2 - erfc(|x|)
      const Pair d = FastTwoSum(2.0, -r.hi);
      *result = RoundOnce({d.hi, d.lo - r.lo});
    } else {
      *result = RoundOnce(r);
    }
  }
  return tulStsNoErr;
}

namespace {

template <Method kM>
StatusCode ErfcL9(const float* src, float* dst, int len) {
  static const char kTag[4] = {};
  return MaskedKernel<VF8, 16>(
      src, dst, len, kTag, [](VF8 x) { return Formula<kM>(x); },
      [](VF8 x) { return LaneBits(~As<I8v>(x < 10.0541945f)); }, ownsErfcSpecial_32f);
}

// The formula of each slot of tulsErfc_32f at L9.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sErfcKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
  if constexpr (F == kLA) return ErfcL9<kD>(pSrc, pDst, len);
  else if constexpr (F == kHA) return ErfcL9<kE>(pSrc, pDst, len);
  else if constexpr (F == kA11) return ErfcL9<kF>(pSrc, pDst, len);
  else return vm::NoKernel<F>();
}

}  // namespace

#endif

}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sErfc.h"

#endif
