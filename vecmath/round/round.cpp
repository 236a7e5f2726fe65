// Rounding kernels of every table code (Ceil, Floor, Trunc, Round, Rint, NearbyInt): on the bit pattern one element
// at a time (EX), by adding and subtracting 2^23 under a rounding direction loaded for the call (E7, also the U8
// table), with the SSE4.1 rounding instruction in blocks of 8 (Y8) and in the masked loop of 8-lane vectors (E9, L9).
// No element carries a status; the destination may be the source.
#include "vecmath/code.h"

#include <immintrin.h>

#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using vm::Opaque;

enum class Op { kCeil, kFloor, kTrunc, kRound, kRint, kNearbyInt };

// Rint and NearbyInt round in the caller's direction: their E7 and Y8 kernels keep the caller's register (reduced
// guard), their E9 and L9 kernels mask the exceptions for the call like every E9/L9 kernel (full guard); the others
// load their own direction with all exceptions masked at E7 and Y8.
template <Op op>
inline constexpr bool kCallersDirection = op == Op::kRint || op == Op::kNearbyInt;
template <Op op>
inline constexpr uint32_t kControl = op == Op::kCeil    ? vecmath::kRoundUp
                                     : op == Op::kFloor ? vecmath::kRoundDown
                                     : op == Op::kTrunc ? vecmath::kRoundTowardZero
                                                        : vecmath::kRoundNearest;

inline float Signed(float one, uint32_t b) { return FromBits(Bits(one) | (b & 0x80000000u)); }

constexpr uint32_t kSign = 0x80000000u, kTwo23 = 0x4B000000u;

#if QUILLON_CODE == QUILLON_CODE_EX
// ---- EX: one element at a time on the bit pattern, under the caller's masks -------------------------------------

// The caller's rounding direction as the control field numbers it (0 nearest, 1 down, 2 up, 3 toward zero), from
// three sums whose rounding differs per direction (run-time operands: the compiler would fold them otherwise).
inline int ProbeDirection() {
  volatile double big = 4503599627370496.0, a = 1.25, b = -0.5, c = -0.75;
  const double r1 = (a + big) - big, r2 = (b - big) + big, r3 = (c - big) + big;
  const double s = (r1 + r2) + r3;
  return (-static_cast<int>(s)) & 3;
}

template <Op op>
inline float ExElement(float x, int direction) {
  const uint32_t b = Bits(x), a = b & 0x7FFFFFFFu, e = a >> 23, c = a - 0x3F800000u;
  const bool negative = b & kSign;
  if constexpr (op == Op::kCeil || op == Op::kFloor) {
    if (e >= 150) return e == 255 ? x + x : x;
    if (e == 149) {
      if (!(b & 1)) return x;
      return op == Op::kCeil ? x + 0.5f : x - 0.5f;
    }
    if (e >= 127) {
      const float t = (Opaque(x) + 12582912.0f) - 12582912.0f;
      if constexpr (op == Op::kCeil) return x > t ? t + 1.0f : t;
      return t > x ? t - 1.0f : t;
    }
    if (a == 0) return x;
    if constexpr (op == Op::kCeil) return negative ? -0.0f : 1.0f;
    return negative ? -1.0f : 0.0f;
  } else {
    if (c < 0x0B800000u) {  // 1 <= |x| < 2^23: clear the fraction bits
      const uint32_t shift = 150 - e, fraction = (1u << shift) - 1, f = b & fraction, half = 1u << (shift - 1);
      const float t = FromBits(b & ~fraction);
      bool up = false;  // one more in magnitude
      if constexpr (op == Op::kRound) {
        up = f & half;
      } else if constexpr (op != Op::kTrunc) {
        switch (direction) {
          case 0: up = f > half || (f == half && (static_cast<int32_t>(t) & 1)); break;
          case 1: up = negative && f; break;
          case 2: up = !negative && f; break;
          default: break;
        }
      }
      return up ? (negative ? t - 1.0f : t + 1.0f) : t;
    }
    if (static_cast<int32_t>(c) < 0) {  // |x| < 1
      if constexpr (op == Op::kTrunc) return FromBits(b & kSign);
      bool one;
      if constexpr (op == Op::kRound) {
        one = a >= 0x3F000000u;
      } else {
        if (a == 0) return x;
        switch (direction) {
          case 0: one = e == 126 && (b & 0x007FFFFFu); break;
          case 1: one = negative; break;
          case 2: one = !negative; break;
          default: one = false; break;
        }
      }
      return Signed(one ? 1.0f : 0.0f, b);
    }
    return e == 255 ? x + x : x;
  }
}

template <Op op>
StatusCode Kernel(const float* src, float* dst, int len) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::ReducedFpGuard guard;
  const int direction = kCallersDirection<op> ? ProbeDirection() : 0;
  for (int i = 0; i < len; ++i) dst[i] = ExElement<op>(src[i], direction);
  return tulStsNoErr;
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE >= QUILLON_CODE_Y8
// ---- the vector rules ---------------------------------------------------------------------------------------------

// Rounds to an integral value in the direction of `op`: the SSE4.1 instruction from Y8 on; at E7 by adding and
// subtracting 2^23 (with the sign of x) under the direction the guard loaded, or the caller's for Rint.
template <Op op, class V>
inline V Integral(V x) {
#if QUILLON_CODE >= QUILLON_CODE_Y8
  constexpr int imm = op == Op::kCeil    ? 2
                      : op == Op::kFloor ? 1
                      : op == Op::kTrunc ? 3
                      : op == Op::kRint  ? 4
                      : op == Op::kNearbyInt ? 12
                                             : 0;
  if constexpr (sizeof(V) == 32) {
    return As<V>(_mm256_round_ps(As<__m256>(x), imm));
  } else {
    return As<V>(_mm_round_ps(As<__m128>(x), imm));
  }
#else
  using U = vm::UOf<V>;
  const U s = As<U>(x) & kSign;
  if constexpr (op == Op::kFloor) {  // (x + d) - d with d = 2^23 signed as x; the zero's minus sign cleared
    const U k = s | 0x7FFFFFFFu;
    const V d = As<V>(k & 0xCB000000u);
    return As<V>(As<U>((x + d) - d) & k);
  } else {
    const V c = As<V>(s | kTwo23);
    return As<V>((As<U>((x + c) - c) & 0x7FFFFFFFu) | s);
  }
#endif
}

template <Op op, class V>
inline V Rule(V x) {
  if constexpr (op != Op::kRound) {
    return Integral<op>(x);
  } else {  // nearest on |x|, halves away from zero, then the sign of x
    using U = vm::UOf<V>;
    using I = vm::IOf<V>;
    const U s = As<U>(x) & kSign;
    const V a = As<V>(As<U>(x) & 0x7FFFFFFFu);
    const V r = Integral<Op::kRound>(a);
    // one more on the ties only: r + 1.0 elsewhere would be inexact from 2^24 on, r + 0.0 is exact everywhere
    const U tie = As<U>(As<I>((a - r) == 0.5f));
    const V up = r + As<V>(tie & Bits(1.0f));
    return As<V>(As<U>(up) | s);
  }
}

// E9 and L9: the full guard for all six (no trap, the caller's rounding kept). E7 and Y8: the reduced guard for
// Rint and NearbyInt, the mode guard with the function's direction for the others.
template <Op op, class Body>
inline StatusCode Guarded(Body body) {
  if constexpr (QUILLON_CODE >= QUILLON_CODE_E9) {
    vecmath::FpGuard guard;
    return body();
  } else if constexpr (kCallersDirection<op>) {
    vecmath::ReducedFpGuard guard;
    return body();
  } else {
    vecmath::ModeFpGuard guard(kControl<op>);
    return body();
  }
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_Y8
// ---- E7 and Y8: blocks of 8 from element 0 ------------------------------------------------------------------------

template <Op op>
inline float One(float x) {
  return Rule<op>(simd::Splat<VF4>(x))[0];
}

template <Op op>
StatusCode Kernel(const float* src, float* dst, int len) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  return Guarded<op>([&] {
    vecmath::BlockLoop<8>(
        src, dst, len,
        [](const float* p) {
          if constexpr (QUILLON_CODE == QUILLON_CODE_Y8) return false;  // the instruction takes every input
          const VI4 big = ((As<VI4>(simd::Load<VF4>(p)) & 0x7FFFFFFF) > 0x4B000000) |
                          ((As<VI4>(simd::Load<VF4>(p + 4)) & 0x7FFFFFFF) > 0x4B000000);
          return _mm_movemask_ps(As<__m128>(big)) != 0;
        },
        [](const float* in, float* out) {
          const VF4 x0 = simd::Load<VF4>(in), x1 = simd::Load<VF4>(in + 4);
          simd::Store(out, Rule<op>(x0));
          simd::Store(out + 4, Rule<op>(x1));
        },
        [&](int i) {
          const float x = src[i];
          const uint32_t e = (Bits(x) >> 23) & 0xFF;
          if (QUILLON_CODE == QUILLON_CODE_E7 && e >= 150) {
            dst[i] = e == 255 ? x + x : x;
          } else {
            dst[i] = One<op>(x);
          }
        });
    return StatusCode{tulStsNoErr};
  });
}
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9
// ---- E9 and L9: the masked loop of 8-lane vectors, no lane flagged ----------------------------------------------

template <Op op, int B>
StatusCode Kernel(const float* src, float* dst, int len) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  static const char kTag[1] = {};
  return Guarded<op>([&] {
    return static_cast<StatusCode>(vecmath::MaskedLoop<8, 32, B>(
        src, dst, len, kTag, [](const float*, int) { return 0u; },
        [](const float* in, float* out, int n) {
          for (int o = 0; o < n; o += 8) simd::Store(out + o, Rule<op>(simd::Load<VF8>(in + o)));
        },
        [](const float* in, float* out) {
          VF8 x[B / 8];
          for (int k = 0; k < B / 8; ++k) x[k] = simd::Load<VF8>(in + 8 * k);
          for (int k = 0; k < B / 8; ++k) simd::Store(out + 8 * k, Rule<op>(x[k]));
          return 0u;
        },
        [](const float*, float*) { return int{tulStsNoErr}; }));
  });
}
#endif

// ---- Modf: the integral part toward zero and the fraction, signed as x ------------------------------------------

#if QUILLON_CODE == QUILLON_CODE_EX
// One element on the bit pattern; the integral part is stored first.
inline void ModfElement(const float* src, float* whole, float* fraction, int i) {
  const float x = src[i];
  const uint32_t b = Bits(x), a = b & 0x7FFFFFFFu, c = a - 0x3F800000u;
  const float zero = FromBits(b & kSign);
  if (c < 0x0B800000u) {
    const uint32_t bits = (1u << (150 - (a >> 23))) - 1;
    const float t = FromBits(b & ~bits);
    whole[i] = t;
    fraction[i] = b & bits ? x - t : zero;
  } else if (a > 0x7F800000u) {
    whole[i] = fraction[i] = x + x;
  } else if (a > 0x3F800000u) {
    whole[i] = x;
    fraction[i] = zero;
  } else {
    whole[i] = zero;
    fraction[i] = x;
  }
}

StatusCode Modf(const float* src, float* whole, float* fraction, int len) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, whole, fraction})) return e;
  vecmath::ReducedFpGuard guard;
  for (int i = 0; i < len; ++i) ModfElement(src, whole, fraction, i);
  return tulStsNoErr;
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE >= QUILLON_CODE_E9
// The integral part of x toward zero and x minus it, both signed as x (infinities: a zero of their sign; NaNs:
// both quiet).
template <class V>
inline void ModfRule(V x, V& whole, V& fraction) {
  using U = vm::UOf<V>;
  using I = vm::IOf<V>;
  const U s = As<U>(x) & kSign;
  const V a = As<V>(As<U>(x) & 0x7FFFFFFFu);
  if constexpr (QUILLON_CODE == QUILLON_CODE_E7) {  // under rounding toward zero, finite |x| <= 2^23 only
    const V i = Integral<Op::kTrunc>(a);
    whole = As<V>(As<U>(i) | s);
    fraction = As<V>(As<U>(a - i) | s);
  } else {
    whole = Integral<Op::kTrunc>(x);
    const U infinite = As<U>(As<I>(As<U>(a) == 0x7F800000u));
    fraction = As<V>(((As<U>(x - whole) & 0x7FFFFFFFu & ~infinite) | s));
  }
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7
StatusCode Modf(const float* src, float* whole, float* fraction, int len) {
  if (const int e = vecmath::CheckPointersFirst(len, {fraction, whole, src})) return e;
  vecmath::ModeFpGuard guard(vecmath::kRoundTowardZero);
  // blocks of 8 (the integral parts stored before the fractions); a block holding a large or special element, and
  // the last len % 8 elements, element by element
  vecmath::BlockLoop<8>(
      src, whole, len,
      [](const float* p) {
        const VI4 big = ((As<VI4>(simd::Load<VF4>(p)) & 0x7FFFFFFF) > 0x4B000000) |
                        ((As<VI4>(simd::Load<VF4>(p + 4)) & 0x7FFFFFFF) > 0x4B000000);
        return _mm_movemask_ps(As<__m128>(big)) != 0;
      },
      [&](const float* in, float*) {
        const int i = static_cast<int>(in - src);
        const VF4 x0 = simd::Load<VF4>(in), x1 = simd::Load<VF4>(in + 4);
        VF4 w0, f0, w1, f1;
        ModfRule(x0, w0, f0);
        ModfRule(x1, w1, f1);
        simd::Store(whole + i, w0);
        simd::Store(whole + i + 4, w1);
        simd::Store(fraction + i, f0);
        simd::Store(fraction + i + 4, f1);
      },
      [&](int n) {
        const float x = src[n];
        const uint32_t b = Bits(x);
        if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu)) {
          whole[n] = fraction[n] = x + x;
        } else if ((b & 0x7FFFFFFFu) >= 0x4B000000u) {
          whole[n] = x;
          fraction[n] = FromBits(b & kSign);
        } else {
          VF4 w, f;
          ModfRule(simd::Splat<VF4>(x), w, f);
          whole[n] = w[0];
          fraction[n] = f[0];
        }
      });
  return tulStsNoErr;
}
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9
template <int B>
StatusCode Modf(const float* src, float* whole, float* fraction, int len) {
  if (const int e = vecmath::CheckLengthFirst(len, {src, whole, fraction})) return e;
  vecmath::FpGuard guard;
  vecmath::MaskedSegments<8, 32, B>(
      src, len,
      [&](int base, int n) {
        VF8 w, f;
        ModfRule(As<VF8>(vecmath::LoadLanes8(src + base, n)), w, f);
        vecmath::StoreLanes8(whole + base, As<__m256>(w), n);
        vecmath::StoreLanes8(fraction + base, As<__m256>(f), n);
      },
      [&](int base) {
        VF8 x[B / 8], w[B / 8], f[B / 8];
        for (int k = 0; k < B / 8; ++k) x[k] = simd::Load<VF8>(src + base + 8 * k);
        for (int k = 0; k < B / 8; ++k) ModfRule(x[k], w[k], f[k]);
        for (int k = 0; k < B / 8; ++k) simd::Store(whole + base + 8 * k, w[k]);
        for (int k = 0; k < B / 8; ++k) simd::Store(fraction + base + 8 * k, f[k]);
      });
  return tulStsNoErr;
}
#endif

// The block of each kernel: one call's unit of work.
template <Op op>
StatusCode Run(const float* src, float* dst, int len) {
#if QUILLON_CODE == QUILLON_CODE_E9
  return Kernel<op, kCallersDirection<op> ? 8 : 16>(src, dst, len);
#elif QUILLON_CODE == QUILLON_CODE_L9
  return Kernel<op, 32>(src, dst, len);
#elif QUILLON_CODE == QUILLON_CODE_EX
  // NearbyInt's kernel is Rint's: they differ only in the precision flag of the vector levels
  return Kernel<op == Op::kNearbyInt ? Op::kRint : op>(src, dst, len);
#else
  return Kernel<op>(src, dst, len);
#endif
}

// The formula of each slot of the six rounding functions and of tulsModf_32f: the HA slot of every table code but
// those that hold the E7 kernels (U8, and Y8 for Modf), all three flavours at L9, where they are one code.
template <Op op, vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode RoundingKernel(const float* pSrc, float* pDst, int len) {
#if QUILLON_CODE != QUILLON_CODE_U8
  if constexpr (F == vm::Accuracy::kHA || kCode == kL9) return Run<op>(pSrc, pDst, len);
  else
#endif
  return vm::NoKernel<F>();
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sCeilKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kCeil, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sFloorKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kFloor, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sTruncKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kTrunc, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sRoundKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kRound, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sRintKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kRint, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sNearbyIntKernel(const float* pSrc, float* pDst, int len) {
  return RoundingKernel<Op::kNearbyInt, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sModfKernel(const float* pSrc, float* pDst1, float* pDst2, int len) {
#if QUILLON_CODE >= QUILLON_CODE_E9
  if constexpr (F == vm::Accuracy::kHA || kCode == kL9) return Modf<kCode == kL9 ? 32 : 8>(pSrc, pDst1, pDst2, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_EX || QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == vm::Accuracy::kHA) return Modf(pSrc, pDst1, pDst2, len);
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sCeil.h"
#include "elemfun/kernel_slots/sFloor.h"
#include "elemfun/kernel_slots/sTrunc.h"
#include "elemfun/kernel_slots/sRound.h"
#include "elemfun/kernel_slots/sRint.h"
#include "elemfun/kernel_slots/sNearbyInt.h"
#include "elemfun/kernel_slots/sModf.h"
