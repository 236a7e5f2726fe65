// Power functions: the integer kind of an exponent and the three per-element routines (the double-precision
// routine of the block-loop kernels, which writes, records and reports its element itself; the double-precision
// lane routine of the masked-loop Powx kernels; the compensated single-precision lane routine of the masked-loop Pow
// kernels). Include after vecmath/code.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vecmath/explog/explog.h"
#include "vecmath/pow/pow_tables.inc"
#include "vecmath/tables.inc"

namespace quillon::QUILLON_CODE_NS::pow {

using explog::FromBits64;
using vm::MulAdd;
using vm::Opaque;

// 0: not an integer (|y| < 1, zeros, infinities, NaN); 1: odd integer; 2: even integer (every finite |y| >= 2^24).
inline int ownsPowIntKind_32f(float y) {
  const uint32_t a = Bits(y) & 0x7FFFFFFFu;
  // The unsigned subtraction wraps for patterns below that of 1.0f, so one comparison turns away
  // |y| < 1 as well as infinities and NaNs. The shift count in the last step therefore stays
  // within 0 .. 23.
  if (a - 0x3F800000u >= 0x40000000u) return 0;
  if (a >= 0x4B800000u) return 2;
  // Shifts the fraction bits that belong to the integer part up to bit 23 and beyond: 3.0f
  // (0x40400000) becomes 0x80800000, low 23 bits clear and bit 23 set, so odd; 2.5f leaves
  // 0x400000 below, so not an integer. For 1.0f the shift is 0 and bit 23 is the low exponent bit,
  // which is set there and gives the right answer, odd.
  const uint32_t s = a << ((a >> 23) - 127);
  if (s & 0x7FFFFFu) return 0;
  return (s & 0x800000u) ? 1 : 2;
}

// ---- the routine of the block-loop kernels -------------------------------------------------------------------------

constexpr uint64_t kPowLnRows[257][2] = {QUILLON_POW_LN_TABLE64};
// Read as bare fraction bits: PowBlockElement ORs an entry under an exponent field, so the top 12
// bits of an entry have to be clear.
constexpr uint64_t kPowExpFraction[128] = {QUILLON_POW_EXP_TABLE64};

// ln|x| in double of the block formula and of the routine: X a positive normal double, f the scaling it carries.
inline double BlockLn(double X, double f) {
  const uint64_t bx = Bits(X);
  const double m = FromBits64((bx & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double two44 = 17592186044416.0;
  // Adding and subtracting 2^44 rounds m to a multiple of 1/256. The bits ORed in below the
  // half-way bit break ties upward, as the index j does: for m = 1 + 1/512, j is 1 and c is 1 +
  // 1/256, whereas a plain tie to even would give c = 1 and mismatch the table row.
  const double c = (FromBits64(Bits(m) | 0x000003FF00000000ull) + two44) - two44;
  // Runs from 0 to 256 inclusive, since a mantissa near 2 rounds up to 2; hence 257 rows.
  const int j = static_cast<int>((((bx >> 43) & 0x1FF) + 1) >> 1);
  const double r = (m - c) * FromBits64(kPowLnRows[j][1]);
  // ln(1 + r) as r - r^2/2 + r^3/3; |r| is at most about 1/512, so three terms suffice for a float
  // result.
  const double p = ((0.33333333333238757 * r - 0.4999999999992423) * r) * r + r;
  const int k = static_cast<int>((bx >> 52) & 0x7FF) - 1023;
  // The exponent and table parts are added to the small p, then f is taken off, because ln(x *
  // e^23) - 23 = ln x.
  return (p + (k * 0.6931471805599453 + FromBits64(kPowLnRows[j][0]))) - f;
}

// One element of x^y of the block-loop kernels: the special-value rules, or the double formula; a domain element
// is written, then recorded in *status and reported with `tag`.
inline void PowBlockElement(const float* src1, const float* src2, float y, float* dst, int index, int* status,
                            const char* tag) {
  const float x = src1[index];
  const uint32_t bx = Bits(x), by = Bits(y);
  const uint32_t ax = bx & 0x7FFFFFFFu, ay = by & 0x7FFFFFFFu;
  constexpr double kE23 = 9744803446.248903;  // e^23
  double X = 0, f = 0, sign = 1;
  bool special = ay == 0 || ay >= 0x7F800000u;
  if (!special) {
    // The wrapping subtraction passes positive normal numbers alone; zeros, denormals, infinities,
    // NaNs and negative patterns fall through to the branches below.
    if (bx - 0x00800000u < 0x7F000000u) {
      X = x;
    } else if (ax >= 0x7F800000u || ax == 0) {
      special = true;
    } else if (!(bx >> 31)) {
      X = static_cast<double>(x) * kE23;
      f = 23;
    } else {
      // A negative base has a real power just for an integer y: the formula then works on |x| and
      // the sign is put back at the end, negative for an odd y.
      const int kind = ownsPowIntKind_32f(y);
      if (kind == 0) {
        special = true;
      } else {
        sign = kind == 1 ? -1.0 : 1.0;
        X = -static_cast<double>(x);
        if (ax < 0x00800000u) {
          X *= kE23;
          f = 23;
        }
      }
    }
  }
  if (!special) {
    const double t = static_cast<double>(y) * BlockLn(X, f);
    double R;
    // Compares the high word of |t| with that of about 708.4 (ln 2^1022), which keeps the exponent
    // field built below within the normal doubles. Float overflow and underflow come much earlier
    // (overflow near t = 88.7) and are left to the final conversion.
    if (((Bits(t) >> 32) & 0x7FFFFFFFu) > 0x4086232Bu) {
      // The overflow value is a finite double near 2^1017; the conversion to float makes it an
      // infinity.
      R = t < 0 ? 0.0 : FromBits64(0x7F8000007F800000ull);
    } else {
      constexpr double kShift = 6755399441055744.0;
      // Adding 1.5 * 2^52 rounds t * 128 / ln 2 to an integer, which then sits in two's complement
      // in the low bits of v.
      const double v = t * 184.6649652337873 + kShift;
      const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(Bits(v)));
      const double r = t - (v - kShift) * 0.0054152123481245725;
      const double q = ((0.16666666666666666 * r + 0.5) * r) * r + r;
      // n >> 7 rounds down and n & 127 is the non-negative rest, so n = -1 gives 2^-1 *
      // 2^(127/128), that is 2^(-1/128).
      const double T =
          FromBits64((static_cast<uint64_t>(1023 + (n >> 7)) << 52) | kPowExpFraction[n & 127]);
      R = T + q * T;
    }
    dst[index] = static_cast<float>(R * sign);
    return;
  }
  const int kind = ownsPowIntKind_32f(y);
  const bool yneg = by >> 31, odd = kind == 1;
  float v;
  bool domain = false;
  const float inf = __builtin_inff();
  // Must precede the NaN tests: x^0 and 1^y are 1 even when the other operand is a NaN.
  if (ay == 0 || bx == 0x3F800000u || (bx == 0xBF800000u && ay == 0x7F800000u)) {
    v = 1.0f;
  } else if (ax > 0x7F800000u) {
    v = x;
  } else if (ay > 0x7F800000u) {
    v = y;
  } else if (ax == 0 && yneg) {
    // Also takes a zero base with y = -infinity, so it has to come before the infinite-exponent
    // case, which would not mark the domain.
    v = (bx >> 31) && odd ? -inf : inf;
    domain = true;
  } else if (ay == 0x7F800000u) {
    // |x| = 1 was settled above, so the base is strictly larger or smaller than 1. For
    // 0.5^-infinity the comparison is false and yneg true: they differ, giving infinity.
    v = (ax > 0x3F800000u) != yneg ? inf : 0.0f;
  } else if (bx == 0x7F800000u) {
    v = yneg ? 0.0f : inf;
  } else if (bx == 0xFF800000u) {
    v = yneg ? (odd ? -0.0f : 0.0f) : (odd ? -inf : inf);
  } else if (ax == 0) {
    v = (bx >> 31) && odd ? -0.0f : 0.0f;
  } else {
    // What remains is a finite negative base with a non-integer exponent: a NaN and a domain
    // element.
    v = FromBits(0xFFC00000u);
    domain = true;
  }
  dst[index] = v;
  if (domain) {
    *status = tulStsDomain;
    vecmath::ownsMathErrorHook(tulStsDomain, index, src1, src2, dst, dst, tag);
  }
}

// ---- the double-precision lane routine of the masked-loop Powx kernels ---------------------------------------------

constexpr uint64_t kPowxStage1[33][3] = {QUILLON_POWX_LOG2_STAGE1};
// Columns as PowxLane uses them in the three stages: a factor that multiplies the mantissa, the
// high part of its logarithm term, and the low part, which is kept aside and summed into lambda.
constexpr uint64_t kPowxStage2[33][3] = {QUILLON_POWX_LOG2_STAGE2};
constexpr uint64_t kPowxStage3[129][3] = {QUILLON_POWX_LOG2_STAGE3};
// Head and tail of 2^(j/128): the tail is added to the polynomial term before the head, so its
// bits are not lost.
constexpr uint64_t kPowxExp2[128][2] = {QUILLON_POWX_EXP2_TABLE64};

inline double D(uint64_t b) { return FromBits64(b); }
inline uint32_t High(double v) { return static_cast<uint32_t>(Bits(v) >> 32); }
inline int ExpField(double v) { return static_cast<int>((Bits(v) >> 52) & 0x7FF); }
// The high half of v (the upper half of its significant bits, so that products of two high halves are exact) and
// the rest in `lo`: splitter 2^27 + 1 in double, 2^12 + 1 in single; scalars or vectors.
template <class T>
inline T Split(T v, T& lo) {
  constexpr bool kDouble = [] {
    if constexpr (std::is_floating_point_v<T>) return sizeof(T) == 8;
    else return sizeof(std::declval<T>()[0]) == 8;
  }();
  const T c = v * static_cast<std::conditional_t<kDouble, double, float>>(kDouble ? 134217729.0 : 4097.0);
  // Depends on the subtractions being done as written; algebraic reassociation would reduce h to v
  // and lo to 0. The product in c must not overflow either, or h becomes a NaN.
  const T h = c - (c - v);
  lo = v - h;
  return h;
}

inline int PowxLane(const float* px, const float* py, float* out) {
  const float x = *px, y = *py;
  const uint32_t bx = Bits(x);
  const double X = Opaque(static_cast<double>(x)), Y = Opaque(static_cast<double>(y));
  // Comes before the NaN test so that 1^NaN and NaN^0 give 1.
  if (bx == 0x3F800000u || Y == 0) {
    *out = 1.0f;
    return tulStsNoErr;
  }
  if (x != x || y != y) {
    // x + y with x the first operand: where both are NaNs, x's comes out (quieted)
    *out = vm::AddFirst(simd::Splat<VF4>(x), simd::Splat<VF4>(y))[0];
    return tulStsNoErr;
  }
  const int kind = ownsPowIntKind_32f(y);
  const double s = (bx >> 31) && kind == 1 ? -1.0 : 1.0;
  const bool yinf = std::isinf(Y), xinf = std::isinf(X);
  // X * X is +0 for a zero of either sign, so s alone decides the sign of the infinity. In the
  // other branch s * X * X gives -0 for -0 with an odd exponent and +0 otherwise.
  if (X == 0) {
    if (Y < 0) {
      *out = static_cast<float>(s / (X * X));
      return tulStsDomain;
    }
    *out = static_cast<float>(s * X * X);
    return tulStsNoErr;
  }
  if (X == -1.0 && (kind != 0 || yinf)) {
    *out = kind == 1 ? -1.0f : 1.0f;
    return tulStsNoErr;
  }
  const double ax = std::fabs(X);
  if (ax < 1.0 && yinf) {
    *out = Y < 0 ? __builtin_inff() : 0.0f;
    return tulStsNoErr;
  }
  // Placed before the negative-base test, so (-infinity)^0.5 is +infinity with no status rather
  // than a domain case.
  if ((ax > 1.0 && yinf) || xinf) {
    *out = static_cast<float>(Y < 0 ? s * 0.0 : s * HUGE_VAL);
    return tulStsNoErr;
  }
  if (X < 0 && kind == 0) {
    const double z = Opaque(0.0);
    *out = static_cast<float>(z / z);
    return tulStsDomain;
  }
  // |x|^y: log2|x| as a double-double through three reductions, then 2^(y log2|x|).
  const double huge = Opaque(D(0x7FE0000000000000ull)), tiny = Opaque(D(0x0010000000000000ull));
  const double a = ax;
  const double B = FromBits64((Bits(a) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  // The offset makes k step up at a mantissa of 1.484375 instead of 2, the same point at which i1
  // reaches 16. For a = 1.5, k is 1 and i1 is 16, so rows from 16 on must carry a logarithm lower
  // by one. An argument just below 1 gets k = 0, which avoids cancelling a large table term
  // against -1.
  const int k = static_cast<int32_t>(High(a) - 0x3FE7C000u) >> 20;
  const int i1 = static_cast<int>(((High(B) & 0xFC000u) + 0x4000u) >> 15);
  const double E1 = D(kPowxStage1[i1][0]) * B;
  // Rounds the leading fraction bits of the partly reduced mantissa to an index 0 .. 32; the third
  // stage does the same with finer bits, 0 .. 128. The inclusive upper ends explain the odd row
  // counts.
  const int i2 = static_cast<int>(((High(E1) & 0xFC00u) + 0x400u) >> 11);
  const double E2 = E1 * D(kPowxStage2[i2][0]);
  double P = D(kPowxStage1[i1][0]) * D(kPowxStage2[i2][0]);
  const int i3 = static_cast<int>(((High(E2) & 0xFF0u) + 0x10u) >> 5);
  const double E3 = E2 * D(kPowxStage3[i3][0]);
  P = P * D(kPowxStage3[i3][0]);
  // log2(e) cut to a few bits. The three factors bring E3 close to it, so M = E3 - C0 is already
  // the leading term of log2(E3 / C0), and the polynomial adds just the remainder, which is why c1
  // is tiny.
  const double C0 = D(0x3FF7154740000000ull);
  const double K = ((k + D(kPowxStage1[i1][1])) + D(kPowxStage2[i2][1])) + D(kPowxStage3[i3][1]);
  const double M = E3 - C0;
  double Bl, Pl;
  const double Bh = Split(B, Bl), Ph = Split(P, Pl);
  // Recovers what rounding lost in E3: the product B * P from split halves, minus E3. Bh * Ph is
  // exact, so the terms have to be added in this order.
  const double delta = (((Bh * Ph - E3) + Ph * Bl) + Bh * Pl) + Bl * Pl;
  const double V = K + M;
  // The rounding error of K + M, folded into lambda below.
  const double vv = (K - V) + M;
  const int R = ExpField(Y) + ExpField(V);
  // The exponent fields are each biased by 1023, so a sum of 2057 means |y * log2|x|| >= 2^11,
  // outside the double range. Equal signs of Y and V mean overflow, differing signs underflow.
  if (R >= 2057) {
    *out = static_cast<float>((Y < 0) == (V < 0) ? s * huge * huge : s * tiny * tiny);
    return tulStsNoErr;
  }
  // Here |y * log2|x|| is below 2^-60 and the result rounds to 1 in magnitude. V = 0 lands here
  // too, its exponent field being 0.
  if (R <= 1984) {
    *out = static_cast<float>(s * (1.0 + tiny));
    return tulStsNoErr;
  }
  const double Mp = M + delta;
  double lambda = D(kPowxStage1[i1][2]) + (D(kPowxStage2[i2][2]) + D(kPowxStage3[i3][2]));
  lambda = lambda + (delta + vv);
  constexpr double c1 = 9.5979350332335032e-08, c2 = -0.3465736568077919, c3 = 0.16015105075870564,
                   c4 = -0.08325619496470027;
  const double U = MulAdd(MulAdd(MulAdd(c4, Mp, c3), Mp, c2), Mp, c1) * Mp;
  // W1 + w1 and then W + w2 carry the sum and its rounding errors; ell gathers the errors as the
  // low half of log2|x|.
  const double W1 = V + U;
  const double w1 = (V - W1) + U;
  const double W = W1 + lambda;
  const double w2 = (W1 - W) + lambda;
  const double ell = w2 + w1;
  double Wl, Yl;
  const double Wh = Split(W, Wl), Yh = Split(Y, Yl);
  constexpr double kShifter = 52776558133248.0;
  // The shifter is 1.5 * 2^45, where doubles are 1/128 apart, so S rounds the product to a
  // multiple of 1/128 and holds the count of steps in its low bits.
  const double S = kShifter + Yh * Wh;
  const double N = S - kShifter;
  double cross;
  if constexpr (vm::kFused) {
    cross = vm::Fused(Wh, Yl, vm::Fused(Yh, Wl, Wl * Yl));
  } else {
    // Both spellings sum the three partial products other than Yh * Wh; they differ in the number
    // of roundings, so results may differ in the last bits between them.
    cross = (Yh * Wl + Wl * Yl) + Wh * Yl;
  }
  const double t = (Yh * Wh - N) + (cross + ell * Y);
  // For y * log2|x| = -0.25 the count is -32, so j = 96 and n = -1: 2^-1 * 2^0.75.
  const int32_t sl = static_cast<int32_t>(static_cast<uint32_t>(Bits(S)));
  const int j = sl & 127;
  const int n = sl >> 7;
  constexpr double d1 = 0.69314718055994529, d2 = 0.24022650695910072, d3 = 0.055504108664821583,
                   d4 = 0.0096181291076284769, d5 = 0.0013333558146428443;
  const double q = MulAdd(MulAdd(MulAdd(MulAdd(d5, t, d4), t, d3), t, d2), t, d1) * t;
  const double Z = q * D(kPowxExp2[j][0]) + D(kPowxExp2[j][1]);
  const double rho = D(kPowxExp2[j][0]) + Z;
  // The exponent of the final result, found before scaling so that an out-of-range field is not
  // written into rho.
  const int e = ExpField(rho) + n - 1023;
  double res;
  if (e >= 1024) {
    res = s * huge * huge;
  } else if (e >= -1022) {
    res = s * FromBits64((Bits(rho) & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(e + 1023) << 52));
  } else if (n + 200 + 1023 > 0) {
    // Scales in two steps, by 2^(n + 200) and then 2^-200, because 2^n itself may not be a normal
    // double; the branch condition keeps this exponent field positive.
    const double up = FromBits64(static_cast<uint64_t>(n + 200 + 1023) << 52);
    res = s * ((rho * up) * Opaque(0x1p-200));
  } else {
    res = s * (tiny * tiny);
  }
  *out = static_cast<float>(res);
  return tulStsNoErr;
}

// ---- the compensated single-precision lane routine of the masked-loop Pow kernels ----------------------------------

constexpr uint32_t kPowStage1[9][3] = {QUILLON_POW_LOG2_STAGE1};
constexpr uint32_t kPowStage2[9][3] = {QUILLON_POW_LOG2_STAGE2};
constexpr uint32_t kPowStage3[17][3] = {QUILLON_POW_LOG2_STAGE3};
constexpr uint32_t kPowExp2[128][2] = {QUILLON_POW_EXP2_TABLE32};

inline float Fl(uint32_t b) { return FromBits(b); }
inline int ExpField(float v) { return static_cast<int>((Bits(v) >> 23) & 0xFF); }

inline int PowLane(const float* px, const float* py, float* out) {
  const float x0 = *px, y0 = *py;
  float x = x0, y = y0;
  // With denormals treated as zeros the comparison also holds for a denormal, and the addition
  // turns it into a true zero, so the bit tests below agree with the arithmetic.
  if (x == 0) x = Opaque(x) + x;
  if (y == 0) y = Opaque(y) + y;
  const uint32_t bx = Bits(x), by = Bits(y);
  const uint32_t ax = bx & 0x7FFFFFFFu, ay = by & 0x7FFFFFFFu;
  const int kind = ownsPowIntKind_32f(y);
  const uint32_t sx = bx >> 31;
  const float S[2] = {1.0f, -1.0f}, Zero[2] = {0.0f, -0.0f};
  // kind & sx is 1 just for an odd exponent (1) with a negative base; an even kind (2) has bit 0
  // clear.
  const float sgn = S[static_cast<uint32_t>(kind) & sx];
  if (bx == 0x3F800000u || ay == 0) {
    // The sum lets both operands take part in arithmetic, and squaring removes whatever sign it
    // gave, so the result is 1.
    const float one = std::copysign(1.0f, Opaque(x0) + y0);
    *out = one * one;
    return tulStsNoErr;
  }
  if (x0 != x0 || y0 != y0) {
    // x + y with x the first operand: where both are NaNs, x's comes out (quieted)
    *out = vm::AddFirst(simd::Splat<VF4>(x0), simd::Splat<VF4>(y0))[0];
    return tulStsNoErr;
  }
  if (ax == 0) {
    const float xx = Opaque(x) * x;
    if (by >> 31) {
      *out = sgn / xx;
      return tulStsDomain;
    }
    *out = xx * sgn;
    return tulStsNoErr;
  }
  const bool yinf = ay == 0x7F800000u;
  if (bx == 0xBF800000u && (kind != 0 || yinf)) {
    *out = S[kind & 1];
    return tulStsNoErr;
  }
  if (ax == 0x7F800000u || yinf) {
    // An exponent field below 127 means |x| < 1, so y is the infinite operand here. In the other
    // branch |x| > 1, and the product reaches infinity whether x or y is the infinite one.
    if (ExpField(x) < 127) {
      *out = (by >> 31) ? Opaque(y) * y : 0.0f;
    } else {
      *out = (by >> 31) ? Zero[static_cast<uint32_t>(kind) & sx] : ((Opaque(x) * x) * y) * sgn;
    }
    return tulStsNoErr;
  }
  if (sx && kind == 0) {
    const float z = Opaque(0.0f);
    *out = z / z;
    return tulStsDomain;
  }
  // |x|^y with every rounding error of the reduction and the sums carried in a second float.
  float a = std::fabs(x);
  int adj = 0;
  // A denormal has no leading one for the mantissa extraction below, so it is scaled by 2^64 and
  // the exponent corrected by adj.
  if (ExpField(a) == 0) {
    a = a * 0x1p64f;
    adj = -64;
  }
  const uint32_t ba = Bits(a);
  const float m = FromBits((ba & 0x7FFFFFu) | 0x3F800000u);
  // The same centring as in PowxLane: E steps up at a mantissa of 1.4375, exactly where i1 becomes
  // 4.
  const float E = static_cast<float>((static_cast<int32_t>(ba - 0x3F380000u) >> 23) + adj);
  const int i1 = static_cast<int>(((ba & 0x780000u) + 0x80000u) >> 20);
  const float p1 = Fl(kPowStage1[i1][0]) * m;
  const int i2 = static_cast<int>(((Bits(p1) & 0x1E0000u) + 0x20000u) >> 18);
  const float p2 = p1 * Fl(kPowStage2[i2][0]);
  const int i3 = static_cast<int>(((Bits(p2) & 0x7C000u) + 0x4000u) >> 15);
  const float p3 = p2 * Fl(kPowStage3[i3][0]);
  constexpr float C = 1.44140625f;
  const float rho = p3 - C;
  const float T = (Fl(kPowStage1[i1][0]) * Fl(kPowStage2[i2][0])) * Fl(kPowStage3[i3][0]);
  float ml, Tl;
  const float mh = Split(m, ml), Th = Split(T, Tl);
  const float e = (((mh * Th - p3) + ml * Th) + mh * Tl) + ml * Tl;
  const float L1h = Fl(kPowStage1[i1][1]), L2h = Fl(kPowStage2[i2][1]), L3h = Fl(kPowStage3[i3][1]);
  // s0, s1, s2 and hi add the parts from large to small; each err term keeps what that addition
  // rounded away and re-enters through low.
  const float s0 = E + L1h, err0 = (E - s0) + L1h;
  const float s1 = s0 + L2h, err1 = (s0 - s1) + L2h;
  const float s2 = s1 + L3h, err2 = (s1 - s2) + L3h;
  const float hi = s2 + rho, err3 = (s2 - hi) + rho;
  const int sum = ExpField(y) + ExpField(hi);
  // With both biases of 127 removed, 265 means |y * log2|x|| >= 2^11, well beyond the float range;
  // the bound also keeps the shifted sum sh below within one binade.
  if (sum >= 265) {
    const float Bv = ((by ^ Bits(hi)) >> 31) ? Opaque(0x1p-126f) : Opaque(0x1p127f);
    *out = (Bv * Bv) * sgn;
    return tulStsNoErr;
  }
  if (sum <= 192) {
    *out = sgn * (1.0f + Opaque(0x1p-126f));
    return tulStsNoErr;
  }
  constexpr float a1 = 0.0008941204869188368f, a2 = -0.3471936285495758f, a3 = 0.16058124601840973f,
                  a4 = -0.08355451375246048f;
  const float rp = rho + e;
  const float q = MulAdd(MulAdd(MulAdd(a4, rp, a3), rp, a2), rp, a1) * rp;
  const float low = (Fl(kPowStage3[i3][2]) + (Fl(kPowStage2[i2][2]) + (Fl(kPowStage1[i1][2]) + (err2 + (err0 + err1))))) +
                    (e + err3);
  const float H = hi + q, err4 = (hi - H) + q;
  const float Lam = low + H, err5 = (H - Lam) + low;
  const float tail = err5 + err4;
  float Ll, yl;
  const float Lh = Split(Lam, Ll), yh = Split(y, yl);
  const float sh = yh * Lh + 98304.0f;
  const int32_t kappa = static_cast<int32_t>(Bits(sh));
  const int j = kappa & 127;
  // The low 22 bits of kappa count steps of 1/128 in two's complement. The left shift discards the
  // exponent bits and the shifter's own bit, and the arithmetic right shift drops j and extends
  // the sign: a count of -32 gives n = -1 with j = 96.
  const int n = static_cast<int32_t>(static_cast<uint32_t>(kappa) << 10) >> 17;
  float cross;
  if constexpr (vm::kFused) {
    cross = vm::Fused(Lh, yl, vm::Fused(yh, Ll, Ll * yl));
  } else {
    cross = (yh * Ll + Ll * yl) + Lh * yl;
  }
  const float rho2 = (yh * Lh - (sh - 98304.0f)) + (cross + tail * y);
  constexpr float b1 = 0.6931471824645996f, b2 = 0.24022650718688965f, b3 = 0.05550410971045494f;
  const float p = MulAdd(MulAdd(b3, rho2, b2), rho2, b1) * rho2;
  const float Xh = Fl(kPowExp2[j][0]), Xl = Fl(kPowExp2[j][1]);
  const float w = (p * Xh + Xl) + Xh;
  const int eps = ExpField(w) - 127 + n;
  const float tiny = Opaque(0x1p-126f);
  float res;
  if (eps >= 128) {
    const float big = Opaque(0x1p127f);
    res = sgn * (big * big);
  } else if (eps >= -126) {
    res = sgn * FromBits((Bits(w) & 0x807FFFFFu) | (static_cast<uint32_t>(eps + 127) << 23));
  } else if (eps >= -159) {
    // 2^(n + 64) keeps the intermediate product normal; the later factor 2^-64 moves it into the
    // denormal range.
    const float F = FromBits(static_cast<uint32_t>(n + 64 + 127) << 23);
    // Down to 2^-136 the high half of w, at most 12 bits, still scales exactly into the denormals,
    // so rounding falls on the low part, which includes the tail wl. Below that the plain product
    // is used.
    if (eps >= -136) {
      const float wl = (p * Xh + Xl) + (Xh - w);
      float wr;
      const float wh = Split(w, wr);
      const float wlow = wr + wl;
      res = sgn * ((((wh * F) * 0x1p-64f) + ((wlow * F) * 0x1p-64f)) + tiny * tiny);
    } else {
      res = sgn * ((0x1p-64f * (w * F)) + tiny * tiny);
    }
  } else {
    // Results under 2^-159 are far below half the smallest denormal (2^-149), so tiny * tiny
    // underflows to a zero carrying sgn.
    res = sgn * (tiny * tiny);
  }
  *out = res;
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_CODE_NS::pow
