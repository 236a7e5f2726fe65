// Bit-level access to x87 extended values and the exact splitting steps the extended helpers share. Every step
// here relies on the x87 state the complex kernels force: 64-bit significand, rounding to nearest, exceptions masked.
#pragma once

#include <cstdint>
#include <cstring>

namespace quillon::vecmath::ext {

using LD = long double;

// An extended constant from its significand and biased exponent (negate for a negative one): folded at compile time.
constexpr LD Pow2(int k) {
  LD r = 1.0L, b = k < 0 ? 0.5L : 2.0L;
  for (unsigned n = static_cast<unsigned>(k < 0 ? -k : k); n != 0; n >>= 1) {
    if (n & 1) r *= b;
    if (n > 1) b *= b;
  }
  return r;
}
constexpr LD XC(uint64_t significand, int biasedExp) {
  return static_cast<LD>(significand) * Pow2(biasedExp - 16383 - 63);
}

// ---- register-side tests ---------------------------------------------------------------------------------------------
// Reading the words of a value that the x87 unit has just computed stalls until its store completes (about as long
// as a whole short polynomial). The words of an argument slot are read where that is cheap; computed values are
// tested by comparison, taken apart with fxtract and converted with fistp instead. The tests here are quiet (no
// invalid flag for a quiet NaN operand).
// A value the compiler must treat as an x87 one: a test on a widened double is otherwise narrowed into an SSE
// comparison, which flags (and, unmasked, traps on) a denormal operand that the x87 test does not.
inline LD KeepX87(LD v) {
  asm("" : "+t"(v));
  return v;
}
inline LD AbsX(LD v) { return __builtin_fabsl(v); }
// Neither infinite nor NaN.
inline bool FiniteX(LD v) { return __builtin_isless(__builtin_fabsl(v), __builtin_huge_vall()); }
inline bool NaNX(LD v) { return __builtin_isunordered(v, v); }
// v = m * 2^E for a finite nonzero v: m keeps the sign of v, |m| in [1, 2), E an integral value; a denormal v is
// normalised (E below -16382).
inline void Extract(LD v, LD& m, LD& E) { asm("fxtract" : "=t"(m), "=u"(E) : "0"(v)); }
// v * 2^k for an integral k, exact while the result stays in range.
inline LD ScaleX(LD v, LD k) {
  LD r;
  asm("fscale" : "=t"(r) : "0"(v), "u"(k));
  return r;
}
// The integer nearest to v (ties to even) for |v| < 2^63.
inline int64_t NearestInt(LD v) {
  int64_t r;
  asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
}
// The first eight fraction bits of m in [1, 2) as 0..255: (m - 1) * 256 - (1/2 - 2^-56) is exact and never a tie.
inline int FractionByte(LD m) {
  constexpr LD kBelowHalf = 0.5L - 1.0L / 72057594037927936.0L;  // 1/2 - 2^-56
  return static_cast<int>(NearestInt((m - 1.0L) * 256.0L - kBelowHalf));
}

struct ExtWords {
  uint64_t sig;
  uint16_t se;
};
inline ExtWords Words(LD v) {
  ExtWords w;
  std::memcpy(&w.sig, &v, 8);
  std::memcpy(&w.se, reinterpret_cast<const char*>(&v) + 8, 2);
  return w;
}
inline LD FromWords(uint64_t sig, uint16_t se) {
  LD v = 0.0L;
  std::memcpy(&v, &sig, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &se, 2);
  return v;
}
// The biased exponent field (sign removed).
inline int ExpOf(LD v) { return Words(v).se & 0x7fff; }
inline bool SignOf(LD v) { return (Words(v).se & 0x8000) != 0; }
// Sign-exponent word joined with the top 16 significand bits.
inline uint32_t KeyOf(LD v) {
  const ExtWords w = Words(v);
  return (static_cast<uint32_t>(w.se) << 16) | static_cast<uint32_t>(w.sig >> 48);
}
// 2^k as an extended value built from its exponent field (k within the normal range).
inline LD Pow2Ext(int k) { return FromWords(0x8000000000000000ull, static_cast<uint16_t>((k + 16383) & 0x7fff)); }
// 2^k as a single-precision value (k in -126..127).
inline float Pow2F(int k) {
  const uint32_t b = static_cast<uint32_t>(k + 127) << 23;
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// The high part of v by splitting with C: (v + C v) - C v.
inline LD SplitBy(LD v, LD C) {
  const LD cv = C * v;
  return (v + cv) - cv;
}
// v rounded to a multiple of the unit that C (3 * 2^k) leaves: (v + C) - C.
inline LD RoundBy(LD v, LD C) { return (v + C) - C; }

constexpr LD kSplit31 = 6442450944.0L;         // 3 * 2^31
constexpr LD kSplit47 = 422212465065984.0L;    // 3 * 2^47
constexpr LD kSplit51 = 6755399441055744.0L;   // 3 * 2^51
constexpr LD kSplit52 = 13510798882111488.0L;  // 3 * 2^52
constexpr LD kSplit11 = 6144.0L;               // 3 * 2^11
constexpr LD kSplit23 = 25165824.0L;           // 3 * 2^23
constexpr LD kShift62 = 13835058055282163712.0L;  // 3 * 2^62

// a + b = s + err exactly.
inline LD TwoSumErr(LD a, LD b, LD s) {
  const LD bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// ---- arc tangent steps (the two-argument helper and the one-argument table path) ----------------------------------
// The odd polynomial beyond the leading term: atan(v) = v + v PolyQ(v^2) for small v.
constexpr LD kAtanQ3 = -0.333333333333333332611L, kAtanQ5 = 0.199999999999956354658L,
             kAtanQ7 = -0.142857141593942056805L, kAtanQ9 = 0.111093773327547280224L;
inline LD PolyQ(LD w) { return w * (kAtanQ3 + w * (kAtanQ5 + w * (kAtanQ7 + w * kAtanQ9))); }

// How the residual eps = (D0 + D1) K - 1 of the reciprocal K = K_hi + K_lo is grouped; its last bit reaches the
// angle, so each user keeps its own.
enum class Residual {
  kTwoArgument,  // D0 (K_hi + K_lo) + (K D1 - 1): the two-argument arc tangent
  kOneArgument,  // ((D0 K_hi - 1) + D0 K_lo) + D1 K: the one-argument table path
};

// v = (n - c d) / (d + c n) for c = k / 128 as vh + vl: the numerator and denominator split with 3 * 2^47, the
// reciprocal of the denominator split with 3 * 2^31 and corrected once.
template <Residual kResidual>
inline void TableQuotient(LD n, LD d, LD c, LD& vh, LD& vl) {
  const LD nh = SplitBy(n, kSplit47), nl = n - nh;
  const LD dh = SplitBy(d, kSplit47), dl = d - dh;
  const LD N0 = nh - c * dh, N1 = nl - c * dl;
  const LD D0 = dh + c * nh, D1 = dl + c * nl;
  const LD K = 1.0L / (D0 + D1);
  const LD Kh = SplitBy(K, kSplit31), Kl = K - Kh;
  LD eps;
  if constexpr (kResidual == Residual::kTwoArgument) {
    eps = D0 * (Kh + Kl) + (K * D1 - 1.0L);
  } else {
    eps = ((D0 * Kh - 1.0L) + D0 * Kl) + D1 * K;
  }
  vh = N0 * Kh;
  vl = Kh * N1 + (N0 + N1) * (Kl - K * eps);
}

// The index k of the nearest multiple k / 128 of q (0 <= q <= 1).
inline int RoundIndex128(LD q) { return static_cast<int>(static_cast<uint32_t>(Words(q * 128.0L + kShift62).sig)); }

// Runtime operations whose flags are the point (kept from constant folding).
inline LD RunMul(LD a, LD b) {
  volatile LD x = a, y = b;
  volatile LD r = x * y;
  return r;
}
inline LD RunAdd(LD a, LD b) {
  volatile LD x = a, y = b;
  volatile LD r = x + y;
  return r;
}

}  // namespace quillon::vecmath::ext
