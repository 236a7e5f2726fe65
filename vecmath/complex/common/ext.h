// Extended-precision scalar helpers of the double-complex routines and the classification of double parts.
// The real functions are this library's own x87 helpers (ext_trig.cpp, ext_log.cpp): an infinite argument of a sine,
// cosine or tangent, and every invalid argument, gives the x87 default NaN (sign bit set, payload zero, as +inf * 0
// produces it); a NaN argument passes its own payload.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vecmath/bits.h"
#include "vecmath/complex/common/ext_bits.h"

namespace quillon::vecmath::ext {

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
inline double Neg(double x) { return IsNaN(x) ? x : FromBits(Bits(x) ^ (uint64_t{1} << 63)); }
inline double WithSign(double mag, bool negative) {
  return FromBits((Bits(mag) & ~(uint64_t{1} << 63)) | (negative ? uint64_t{1} << 63 : 0));
}
inline double Zero(bool negative) { return negative ? -0.0 : 0.0; }
inline double Inf(bool negative) { return negative ? -HUGE_VAL : HUGE_VAL; }
inline double Abs(double x) { return FromBits(Bits(x) & ~(uint64_t{1} << 63)); }

// ---- signals that survive optimisation ----------------------------------------------------------------------------
// Operations formed at run time in SSE double arithmetic for their flags alone and discarded; the volatile operands
// and result keep the compiler from folding them or dropping them.
// 2^-1022 squared: underflow and inexact.
inline void SignalUnderflow() {
  volatile double m = 0x1p-1022;
  volatile double r = m * m;
  (void)r;
}
// a + b: inexact where the sum rounds (a rounded constant plus 2^-1022; 0.5 plus a subnormal part, which also raises
// the denormal-operand flag).
inline void SignalInexactSum(double a, double b) {
  volatile double x = a, y = b;
  volatile double r = x + y;
  (void)r;
}
// The largest double minus 2^-1022: inexact alone. The difference rounds to the largest double or its lower
// neighbour in every rounding mode, where a sum would overflow when rounding upward.
inline void SignalInexactBelowMax() {
  volatile double x = 1.7976931348623157e308, y = 0x1p-1022;
  volatile double r = x - y;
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

// ---- extended helpers ----------------------------------------------------------------------------------------------
// Pointer interfaces: result first, argument after it (the two-result helpers and the reduction take the argument
// first). Helpers marked "scratch" may overwrite their argument slots: callers pass copies.
int ownsTrigReduce_80f(LD* x, int mode, double* pair);  // x >= 2^30 finite; scratch
LD* ownsSin_80f(LD* r, const LD* x);
LD* ownsCos_80f(LD* r, const LD* x);
void ownsSinCos_80f(const LD* x, LD* sine, LD* cosine);
LD* ownsExp_80f(LD* r, const LD* x);
LD* ownsSinh_80f(LD* r, LD* x);                  // scratch
LD* ownsCosh_80f(LD* r, LD* x);                  // scratch
void ownsSinhCosh_80f(LD* x, LD* sh, LD* ch);    // scratch
LD* ownsLn_80f(LD* r, LD* x);                    // scratch
LD* ownsLog1p_80f(LD* r, LD* x);                 // scratch
// ln(h + t) for a positive finite head h and a tail t small beside it, without rounding h + t first: the exponent
// and the table entry come from h, t enters the reduced argument at full precision.
LD LnHeadTail(LD h, LD t);
LD* ownsSqrt_80f(LD* r, const LD* x);
LD* ownsAtan2_80f(LD* r, LD* y, LD* x);          // angle of (x, y), y first; scratch
LD* ownsAbs_80f(LD* r, const LD* x);
double ownsAbsScalar_64f(double x);

// By-value forms for the routines.
inline LD SinL(LD x) {
  LD r;
  return *ownsSin_80f(&r, &x);
}
inline LD CosL(LD x) {
  LD r;
  return *ownsCos_80f(&r, &x);
}
// Both sin x and cos x from one reduction.
inline void SinCosL(LD x, LD& s, LD& c) { ownsSinCos_80f(&x, &s, &c); }
inline void SinhCoshL(LD x, LD& sh, LD& ch) { ownsSinhCosh_80f(&x, &sh, &ch); }
inline LD ExpL(LD x) {
  LD r;
  return *ownsExp_80f(&r, &x);
}
inline LD SinhL(LD x) {
  LD r;
  return *ownsSinh_80f(&r, &x);
}
inline LD CoshL(LD x) {
  LD r;
  return *ownsCosh_80f(&r, &x);
}
inline LD LnL(LD x) {
  LD r;
  return *ownsLn_80f(&r, &x);
}
inline LD Log1pL(LD x) {
  LD r;
  return *ownsLog1p_80f(&r, &x);
}
inline LD SqrtL(LD x) {
  LD r;
  return *ownsSqrt_80f(&r, &x);
}
inline LD Atan2L(LD y, LD x) {
  LD r;
  return *ownsAtan2_80f(&r, &y, &x);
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
