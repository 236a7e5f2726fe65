// Extended-precision scalar helpers of the double-complex routines and the classification of double parts.
// The real functions come from the C library's long double functions, with the special values these routines
// rely on made explicit: an infinite argument of a sine, cosine or tangent, and every invalid argument, gives the
// x87 default NaN (sign bit set, payload zero, as +inf * 0 produces it); a NaN argument passes its own payload.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon::vecmath::ext {

using LD = long double;

inline uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}
inline double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, 8);
  return x;
}

// ---- classes of a double part --------------------------------------------------------------------------------------
inline uint32_t ExpField(double x) { return static_cast<uint32_t>(Bits(x) >> 52) & 0x7FF; }
inline bool IsZero(double x) { return (Bits(x) << 1) == 0; }
inline bool IsSub(double x) { return ExpField(x) == 0 && !IsZero(x); }
inline bool IsNormal(double x) { return ExpField(x) != 0 && ExpField(x) != 0x7FF; }
inline bool IsInf(double x) { return (Bits(x) << 1) == (0x7FFull << 53); }
inline bool IsNaN(double x) { return (Bits(x) << 1) > (0x7FFull << 53); }
inline bool IsFiniteNonzero(double x) { return ExpField(x) != 0x7FF && !IsZero(x); }
inline bool NonFinite(double x) { return ExpField(x) == 0x7FF; }
inline bool SignBit(double x) { return (Bits(x) >> 63) != 0; }
// x with its sign bit inverted, a NaN unchanged (the rotations never flip a NaN).
inline double Neg(double x) { return IsNaN(x) ? x : FromBits(Bits(x) ^ (1ull << 63)); }
inline double WithSign(double mag, bool negative) {
  return FromBits((Bits(mag) & ~(1ull << 63)) | (negative ? 1ull << 63 : 0));
}
inline double Zero(bool negative) { return negative ? -0.0 : 0.0; }
inline double Inf(bool negative) { return negative ? -HUGE_VAL : HUGE_VAL; }
inline double Abs(double x) { return FromBits(Bits(x) & ~(1ull << 63)); }

// ---- signals that survive optimisation ----------------------------------------------------------------------------
// 2^-1022 squared in SSE double arithmetic: underflow and inexact.
inline void SignalUnderflow() {
  volatile double m = 0x1p-1022;
  volatile double r = m * m;
  (void)r;
}
// A constant plus 2^-1022: inexact.
inline void SignalInexact(double c) {
  volatile double a = c, b = 0x1p-1022;
  volatile double r = a + b;
  (void)r;
}
// The final step of every routine: a nonzero subnormal part raises underflow.
inline void UnderflowStep(double re, double im) {
  if (IsSub(re) || IsSub(im)) SignalUnderflow();
}
// A double product at run time (its flags land in the SSE status register).
inline double MulSse(double a, double b) {
  volatile double x = a, y = b;
  return x * y;
}

// ---- extended values ------------------------------------------------------------------------------------------------
inline LD DefaultNaN() {
  volatile LD inf = HUGE_VALL, zero = 0.0L;
  return inf * zero;
}
inline LD Quiet(LD x) {
  volatile LD one = 1.0L;
  return x * one;
}

inline LD SinL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (std::isinf(x)) return DefaultNaN();
  return sinl(x);
}
inline LD CosL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (std::isinf(x)) return DefaultNaN();
  return cosl(x);
}
inline LD TanL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (std::isinf(x)) return DefaultNaN();
  return tanl(x);
}
// Both sin x and cos x of a finite x from one reduction.
inline void SinCosL(LD x, LD& s, LD& c) { sincosl(x, &s, &c); }
// sinh x and cosh x of a finite x with |x| < 2048 from one exponential: e^|x| - 1 keeps small arguments exact.
inline void SinhCoshL(LD x, LD& sh, LD& ch) {
  const LD a = fabsl(x);
  const LD em1 = expm1l(a), e = em1 + 1.0L;
  sh = 0.5L * (em1 + em1 / e);
  ch = 0.5L * (e + 1.0L / e);
  if (std::signbit(x)) sh = -sh;
}
inline LD ExpL(LD x) { return std::isnan(x) ? Quiet(x) : expl(x); }
inline LD SinhL(LD x) { return std::isnan(x) ? Quiet(x) : sinhl(x); }
inline LD CoshL(LD x) { return std::isnan(x) ? Quiet(x) : coshl(x); }
inline LD LnL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (x == 0.0L) return -HUGE_VALL;
  if (x < 0.0L) return DefaultNaN();
  return logl(x);
}
inline LD Log1pL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (x == -1.0L) return -HUGE_VALL;
  if (x < -1.0L) return DefaultNaN();
  return log1pl(x);
}
inline LD SqrtL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (x < 0.0L) return DefaultNaN();
  return sqrtl(x);
}
// The angle of (x, y) in [-pi, pi] with the sign of y; y first.
inline LD Atan2L(LD y, LD x) {
  if (std::isnan(x) || std::isnan(y)) return x * y;
  return atan2l(y, x);
}
inline LD AtanL(LD x) { return std::isnan(x) ? Quiet(x) : atanl(x); }
inline LD AsinL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (!(fabsl(x) <= 1.0L)) return DefaultNaN();
  return asinl(x);
}
inline LD AcosL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (!(fabsl(x) <= 1.0L)) return DefaultNaN();
  return acosl(x);
}
inline LD AsinhL(LD x) { return std::isnan(x) || std::isinf(x) ? x : asinhl(x); }
inline LD AcoshL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (!(x >= 1.0L)) return DefaultNaN();
  return acoshl(x);
}
inline LD AtanhL(LD x) {
  if (std::isnan(x)) return Quiet(x);
  if (fabsl(x) == 1.0L) return x > 0 ? HUGE_VALL : -HUGE_VALL;
  if (!(fabsl(x) < 1.0L)) return DefaultNaN();
  return atanhl(x);
}

// Extended constants from their bit patterns (64-bit significand, sign and biased exponent).
inline LD Ext(uint64_t significand, uint16_t signExp) {
  unsigned char b[16] = {};
  std::memcpy(b, &significand, 8);
  std::memcpy(b + 8, &signExp, 2);
  LD v;
  std::memcpy(&v, b, sizeof v < 16 ? sizeof v : 16);
  return v;
}
inline const LD kPi = Ext(0xc90fdaa22168c235ull, 0x4000);
inline const LD kPiHalf = Ext(0xc90fdaa22168c235ull, 0x3fff);
inline const LD kPiQuarter = Ext(0xc90fdaa22168c235ull, 0x3ffe);
inline const LD kThreePiQuarter = Ext(0x96cbe3f9990e91a8ull, 0x4000);
inline const LD kLog10E = Ext(0xde5bd8a937287195ull, 0x3ffd);
inline const LD kPiHalfLog10E = Ext(0xaea3e26597dd0587ull, 0x3ffe);
inline const LD kNearOne = static_cast<LD>(0.03);  // the double nearest 0.03, widened

}  // namespace quillon::vecmath::ext
