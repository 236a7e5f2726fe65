// Scale-factor machinery of the integer operations (`..._Sfs`, `..._ISfs`): one rounding and saturation rule for
// every element type, level and scale factor. Level-namespace content, header-only; include after frame/simd.h.
//
// The rule. An operation forms the exact integer result v of an element (a sum, a difference, a product ...) and
// stores v * 2^-sf rounded to nearest with ties to even and saturated to the destination type T. Every signed
// 32-bit sf is accepted, INT_MIN and INT_MAX included (no code here ever negates an sf below `lower`). For sf > 0
// the rounding is (v + 2^(sf-1) - 1 + ((v >> sf) & 1)) >> sf with an arithmetic shift.
//
// Interface, in three layers:
//
// 1. Classes. Classify(sf, limits) puts sf into one of six classes, so that a kernel is chosen once per call and
//    no inner loop tests the scale factor:
//       kNoScale  sf = 0                      saturate(v)
//       kHalf     sf = 1                      round(v / 2), saturated
//       kDown     2 <= sf <= limits.upper     round(v / 2^sf), saturated; the kernel gets sf
//       kZero     sf > limits.upper           every result is 0: the caller zero-fills the destination
//       kUp       limits.lower <= sf <= -1    saturate(v * 2^k) with k = -sf; the kernel gets k
//       kSign     sf < limits.lower           the largest value of T for v > 0, the smallest for v < 0, 0 for 0
//    `upper` is the last sf at which some v of the operation can still round to a non-zero value and `lower` the
//    last sf at which some non-zero v does not saturate, so the split never changes a result. The limits of the
//    element-wise add and subtract are kAdd8u, kSub8u, k16s and k32s below; an operation with another range of v
//    (a product, say) states its own Limits.
//
// 2. Scalar rule, exact in 64 bits, for |v| < 2^62 and any sf:
//       Saturate<T>(v), RoundShift(v, sf) (1 <= sf <= 62), Down<T>(v, sf), Up<T>(v, k) (k >= 1), Sign<T>(v),
//       Scale<T>(v, sf) (the whole rule in one call). Element loops and vector tails use these.
//
// 3. Vector lanes, for GCC vectors of 16 bytes (every level) or 32 bytes (l9):
//    - RoundShiftLanes(w, sf): the rounding formula on lanes that hold v exactly (signed lanes shift
//      arithmetically, unsigned lanes logically; v + 2^(sf-1) must fit the lane).
//    - Widening and saturating narrowing pairs whose lane order matches at both widths:
//      WidenLo/WidenHi of uint8_t lanes give int16_t lanes (zero-extended), of int16_t lanes give int32_t lanes
//      (sign-extended); Narrow(lo, hi) packs int16_t lanes to uint8_t with unsigned saturation and int32_t lanes
//      to int16_t with signed saturation. Narrow(WidenLo(x), WidenHi(x)) == x.
//    - SignBounds(s): per lane MAX where s > 0, MIN where s < 0, 0 where s == 0 (for unsigned T: MAX where s != 0).
//    - HalfEvenU8(a, b): (a + b) / 2 with ties to even on unsigned bytes, without widening.
//    - NarrowLanes<kSub>: the class rules for operands of a signed lane type (int16_t, int32_t) whose exact result
//      x + y (kSub: x - y) needs one bit more than the lane, computed without widening: NoScale, Half, Down2,
//      Down (3 <= sf <= bits), Up (1 <= k <= bits - 1) and Sign. Sums and differences wrap; the results equal
//      Scale<L>(x +/- y, sf) exactly.
//
// Use (as vector/addsub/integer.h does): check the arguments, Classify the scale factor once, zero-fill through the
// Zero entry of the level for kZero, otherwise run one kernel for the class whose single elements take the scalar
// rule and whose vectors take a lane rule; a constant operand is a splat vector. `upper` must be at least 1.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::scale {

// ---------------------------------------------------------------------------------------------------------------
// 1. Classes

enum class Class : int { kNoScale, kHalf, kDown, kZero, kUp, kSign };

struct Limits {
  int upper;  // last sf of kDown; above it kZero
  int lower;  // last sf of kUp (negative); below it kSign
};

// Element-wise add and subtract (and anything whose exact value has the same range).
inline constexpr Limits kAdd8u{9, -7};   // v = a + b in 0..510
inline constexpr Limits kSub8u{8, -7};   // v = b - a in -255..255, clamped at 0
inline constexpr Limits k16s{16, -15};   // v in -65536..65535
inline constexpr Limits k32s{32, -30};   // v in -(2^32)..2^32 - 1

constexpr Class Classify(int sf, Limits lim) {
  if (sf == 0) return Class::kNoScale;
  if (sf > 0) return sf == 1 ? Class::kHalf : (sf <= lim.upper ? Class::kDown : Class::kZero);
  return sf >= lim.lower ? Class::kUp : Class::kSign;
}

// Runs body(std::integral_constant<Class, C>{}, n) for a class chosen at run time, so that a kernel is compiled per
// class: n is 1 for kHalf, sf for kDown, -sf for kUp and 0 otherwise. The zero class runs nothing (callers fill).
template <class Body>
inline void ByClass(Class cls, int sf, Body&& body) {
  switch (cls) {
    case Class::kNoScale: body(std::integral_constant<Class, Class::kNoScale>{}, 0); break;
    case Class::kHalf: body(std::integral_constant<Class, Class::kHalf>{}, 1); break;
    case Class::kDown: body(std::integral_constant<Class, Class::kDown>{}, sf); break;
    case Class::kUp: body(std::integral_constant<Class, Class::kUp>{}, -sf); break;
    case Class::kSign: body(std::integral_constant<Class, Class::kSign>{}, 0); break;
    case Class::kZero: break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// 2. Scalar rule

template <class T>
constexpr T Saturate(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<T>::min();
  constexpr int64_t hi = std::numeric_limits<T>::max();
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// v / 2^sf rounded to nearest, ties to even; 1 <= sf <= 62, |v| < 2^62.
constexpr int64_t RoundShift(int64_t v, int sf) {
  return (v + ((int64_t{1} << (sf - 1)) - 1) + ((v >> sf) & 1)) >> sf;
}

template <class T>
constexpr T Down(int64_t v, int sf) {
  return Saturate<T>(RoundShift(v, sf));
}

template <class T>
constexpr T Sign(int64_t v) {
  return v > 0 ? std::numeric_limits<T>::max() : (v < 0 ? std::numeric_limits<T>::min() : T{0});
}

// saturate(v * 2^k), k >= 1 (any size).
template <class T>
constexpr T Up(int64_t v, int k) {
  if (k >= 62) return Sign<T>(v);
  if (v > (std::numeric_limits<int64_t>::max() >> k) || v < (std::numeric_limits<int64_t>::min() >> k)) {
    return Sign<T>(v);
  }
  return Saturate<T>(v * (int64_t{1} << k));
}

// The whole rule: v * 2^-sf rounded half to even and saturated to T, for every int sf and |v| < 2^62.
template <class T>
constexpr T Scale(int64_t v, int sf) {
  if (sf == 0) return Saturate<T>(v);
  if (sf > 0) return sf > 62 ? T{0} : Down<T>(v, sf);
  if (sf < -62) return Sign<T>(v);
  return Up<T>(v, -sf);
}

// ---------------------------------------------------------------------------------------------------------------
// 3. Vector lanes

template <class W>
inline W RoundShiftLanes(W w, int sf) {
  using L = decltype(w[0] + 0);
  const W bias = simd::Splat<W>(static_cast<decltype(W{}[0])>((L{1} << (sf - 1)) - 1));
  return (w + bias + ((w >> sf) & 1)) >> sf;
}

template <class V>
inline V SignBounds(V s) {
  using T = std::remove_cv_t<std::remove_reference_t<decltype(s[0])>>;
  const V hi = simd::Splat<V>(std::numeric_limits<T>::max());
  if constexpr (std::numeric_limits<T>::is_signed) {
    const V lo = simd::Splat<V>(std::numeric_limits<T>::min());
    return reinterpret_cast<V>((s > 0) & reinterpret_cast<decltype(s > 0)>(hi)) |
           reinterpret_cast<V>((s < 0) & reinterpret_cast<decltype(s > 0)>(lo));
  } else {
    return reinterpret_cast<V>(s != 0) & hi;
  }
}

// Widening and narrowing. Names of the 16- and 32-byte forms are the same; the 32-byte forms work within each
// 128-bit half (as the AVX2 unpack and pack instructions do), so a widen/narrow pair keeps the element order.
inline simd::Vec<int16_t, 16> WidenLo(simd::Vec<uint8_t, 16> x) {
  return reinterpret_cast<simd::Vec<int16_t, 16>>(
      _mm_unpacklo_epi8(reinterpret_cast<__m128i>(x), _mm_setzero_si128()));
}
inline simd::Vec<int16_t, 16> WidenHi(simd::Vec<uint8_t, 16> x) {
  return reinterpret_cast<simd::Vec<int16_t, 16>>(
      _mm_unpackhi_epi8(reinterpret_cast<__m128i>(x), _mm_setzero_si128()));
}
inline simd::Vec<int32_t, 16> WidenLo(simd::Vec<int16_t, 16> x) {
  const __m128i v = reinterpret_cast<__m128i>(x);
  return reinterpret_cast<simd::Vec<int32_t, 16>>(_mm_unpacklo_epi16(v, v)) >> 16;
}
inline simd::Vec<int32_t, 16> WidenHi(simd::Vec<int16_t, 16> x) {
  const __m128i v = reinterpret_cast<__m128i>(x);
  return reinterpret_cast<simd::Vec<int32_t, 16>>(_mm_unpackhi_epi16(v, v)) >> 16;
}
inline simd::Vec<uint8_t, 16> Narrow(simd::Vec<int16_t, 16> lo, simd::Vec<int16_t, 16> hi) {
  return reinterpret_cast<simd::Vec<uint8_t, 16>>(
      _mm_packus_epi16(reinterpret_cast<__m128i>(lo), reinterpret_cast<__m128i>(hi)));
}
inline simd::Vec<int16_t, 16> Narrow(simd::Vec<int32_t, 16> lo, simd::Vec<int32_t, 16> hi) {
  return reinterpret_cast<simd::Vec<int16_t, 16>>(
      _mm_packs_epi32(reinterpret_cast<__m128i>(lo), reinterpret_cast<__m128i>(hi)));
}

#if QUILLON_LEVEL >= QUILLON_L9
inline simd::Vec<int16_t, 32> WidenLo(simd::Vec<uint8_t, 32> x) {
  return reinterpret_cast<simd::Vec<int16_t, 32>>(
      _mm256_unpacklo_epi8(reinterpret_cast<__m256i>(x), _mm256_setzero_si256()));
}
inline simd::Vec<int16_t, 32> WidenHi(simd::Vec<uint8_t, 32> x) {
  return reinterpret_cast<simd::Vec<int16_t, 32>>(
      _mm256_unpackhi_epi8(reinterpret_cast<__m256i>(x), _mm256_setzero_si256()));
}
inline simd::Vec<int32_t, 32> WidenLo(simd::Vec<int16_t, 32> x) {
  const __m256i v = reinterpret_cast<__m256i>(x);
  return reinterpret_cast<simd::Vec<int32_t, 32>>(_mm256_unpacklo_epi16(v, v)) >> 16;
}
inline simd::Vec<int32_t, 32> WidenHi(simd::Vec<int16_t, 32> x) {
  const __m256i v = reinterpret_cast<__m256i>(x);
  return reinterpret_cast<simd::Vec<int32_t, 32>>(_mm256_unpackhi_epi16(v, v)) >> 16;
}
inline simd::Vec<uint8_t, 32> Narrow(simd::Vec<int16_t, 32> lo, simd::Vec<int16_t, 32> hi) {
  return reinterpret_cast<simd::Vec<uint8_t, 32>>(
      _mm256_packus_epi16(reinterpret_cast<__m256i>(lo), reinterpret_cast<__m256i>(hi)));
}
inline simd::Vec<int16_t, 32> Narrow(simd::Vec<int32_t, 32> lo, simd::Vec<int32_t, 32> hi) {
  return reinterpret_cast<simd::Vec<int16_t, 32>>(
      _mm256_packs_epi32(reinterpret_cast<__m256i>(lo), reinterpret_cast<__m256i>(hi)));
}
#endif

// (a + b) / 2 rounded to nearest with ties to even, for unsigned bytes, without widening: the byte average
// rounds ties up, and a tie that went up to an odd value comes back down by one.
template <class V>
inline V HalfEvenU8(V a, V b) {
  V r;
  if constexpr (sizeof(V) == 16) {
    r = reinterpret_cast<V>(_mm_avg_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
  } else {
#if QUILLON_LEVEL >= QUILLON_L9
    r = reinterpret_cast<V>(_mm256_avg_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#endif
  }
  return r - ((a ^ b) & r & 1);
}

// Operands of a signed lane type L (int16_t or int32_t) whose exact sum or difference needs one bit more than L,
// scaled without widening a lane. x is the first addend or the minuend, y the other operand; sums and
// differences wrap modulo 2^bits. Every result equals Scale<L>(x +/- y, sf) exactly.
template <bool kSub>
struct NarrowLanes {
  template <class V>
  using Lane = std::remove_cv_t<std::remove_reference_t<decltype(V{}[0])>>;
  template <class V>
  using U = simd::Vec<std::make_unsigned_t<Lane<V>>, sizeof(V)>;
  template <class V>
  static constexpr int kBits = 8 * sizeof(Lane<V>);
  template <class V>
  static constexpr Lane<V> kMax = std::numeric_limits<Lane<V>>::max();

  template <class V>
  static V Wrap(V x, V y) {
    const U<V> ux = reinterpret_cast<U<V>>(x), uy = reinterpret_cast<U<V>>(y);
    return reinterpret_cast<V>(kSub ? U<V>(ux - uy) : U<V>(ux + uy));
  }
  // All ones where the exact result is negative, else zero.
  template <class V>
  static V NegMask(V x, V y, V w) {
    if constexpr (kSub) return ((x & ~y) | (w & ~(x ^ y))) >> (kBits<V> - 1);
    else return ((x & y) | (w & (x ^ y))) >> (kBits<V> - 1);
  }
  template <class V>
  static V Bound(V neg) {  // the largest value where neg is zero, the smallest where it is all ones
    return neg ^ simd::Splat<V>(kMax<V>);
  }

  // sf = 0: the wrapped result, or the bound of the exact result's sign where the wrap changed the sign.
  template <class V>
  static V NoScale(V x, V y) {
    const V w = Wrap(x, y);
    const V s = NegMask(x, y, w);
    const V overflow = (s ^ w) >> (kBits<V> - 1);
    return (overflow & Bound(s)) | (~overflow & w);
  }

  // sf = 1: the halves of the operands combined, then the dropped low bits and the tie rule.
  template <class V>
  static V Half(V x, V y) {
    const V h = Wrap(V(x >> 1), V(y >> 1));
    const V one = simd::Splat<V>(1);
    if constexpr (!kSub) {
      return h + V((V(h & one) + V(x & one) + V(y & one)) >> 1);
    } else {
      // h + 1 where x is odd, y even, h odd and below the largest value; h - 1 where x is even, y odd, h odd.
      const V p = x & one, q = y & one, odd = h & one;
      const V notMax = reinterpret_cast<V>(h != simd::Splat<V>(kMax<V>)) & one;
      return h + V(p & (q ^ one) & odd & notMax) - V((p ^ one) & q & odd);
    }
  }

  // sf = 2: quarters of the operands, the low two bits of each kept apart.
  template <class V>
  static V Down2(V x, V y) {
    const V three = simd::Splat<V>(3);
    const V q = Wrap(V(x >> 2), V(y >> 2));
    const V l = Wrap(V(x & three), V(y & three));
    // Parity of the floor quotient: that of q for l >= 0 and of q - 1 for l < 0 (l >>> 2 is then odd); only the
    // low bit counts, so the sum is formed on unsigned lanes.
    const U<V> parity = U<V>(reinterpret_cast<U<V>>(q) + U<V>(reinterpret_cast<U<V>>(l) >> 2)) & 1u;
    return q + V(V(l + 1 + reinterpret_cast<V>(parity)) >> 2);
  }

  // 3 <= sf <= bits: the rounding constant and the kept bits are added to the quarters as an unsigned value.
  template <class V>
  static V Down(V x, V y, int sf) {
    using UL = std::make_unsigned_t<Lane<V>>;
    const V three = simd::Splat<V>(3);
    const V q = Wrap(V(x >> 2), V(y >> 2));
    const V l = Wrap(V(x & three), V(y & three));
    const int n = sf - 2;
    const U<V> bias = simd::Splat<U<V>>(static_cast<UL>((uint64_t{1} << (sf - 1)) - 1));
    const U<V> t = bias + reinterpret_cast<U<V>>(l) + U<V>(U<V>(reinterpret_cast<U<V>>(q) >> n) & 1u);
    return V(q + reinterpret_cast<V>(U<V>(t >> 2))) >> n;
  }

  // 1 <= k <= bits - 1: the wrapped result shifted left, or the bound where its top k + 1 bits are not all the
  // exact result's sign.
  template <class V>
  static V Up(V x, V y, int k) {
    const V w = Wrap(x, y);
    const V s = NegMask(x, y, w);
    const V top = simd::Splat<V>(std::numeric_limits<Lane<V>>::min()) >> k;
    const V overflow = reinterpret_cast<V>(V(w & top) != V(s & top));
    const V shifted = reinterpret_cast<V>(U<V>(reinterpret_cast<U<V>>(w) << k));
    return (overflow & Bound(s)) | (~overflow & shifted);
  }

  // sf below the ScaleUp range: the bound of the exact result's sign, 0 for a zero result (the wrapped result is
  // 0 with a non-negative sign only then).
  template <class V>
  static V Sign(V x, V y) {
    const V w = Wrap(x, y);
    const V s = NegMask(x, y, w);
    const V nonzero = reinterpret_cast<V>(w != 0);
    return (s | nonzero) & Bound(s);
  }
};

}  // namespace quillon::QUILLON_LEVEL_NS::scale
