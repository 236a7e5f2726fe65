// Integer constant arithmetic with a scale factor: one template for AddC (s + c), SubC (s - c) and SubCRev (c - s)
// over 8u, 16s and 32s parts (32sc is 32s over the interleaved parts with the constant's parts alternating).
// The scale factor is put into its class once per call (vector/scale.h) and each class runs its own vector
// arithmetic; the parts before and after the vector blocks take the scalar rule of vector/scale.h on the exact
// 64-bit value, so every path gives exactly v * 2^-sf rounded half to even and saturated.
#pragma once

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/addc/walk.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS::addc {

// The exact value of one part.
template <Op op>
constexpr int64_t Exact(int64_t s, int64_t c) {
  if constexpr (op == Op::Add)
    return s + c;
  else if constexpr (op == Op::Sub)
    return s - c;
  else
    return c - s;
}

// Class boundaries: the byte forms that subtract have one rounding step less than the byte addition.
template <class T, Op op>
inline constexpr scale::Limits kLimits = sizeof(T) == 1 ? (op == Op::Add ? scale::kAdd8u : scale::kSub8u)
                                                        : (sizeof(T) == 2 ? scale::k16s : scale::k32s);

template <class T, Op op>
struct Arith;

// Bytes: saturating byte arithmetic for the plain, halving and sign cases; the other scaled cases widen to
// 16-bit lanes, where the exact value (a sum up to 510, or a difference already clamped at 0, which gives the
// same bytes as the negative difference would) and its rounding terms fit.
template <Op op>
struct Arith<uint8_t, op> {
  using V = simd::Vec<uint8_t>;
  static V NoScale(V s, V c) {
    if constexpr (op == Op::Add)
      return simd::AddSat(s, c);
    else if constexpr (op == Op::Sub)
      return simd::SubSat(s, c);
    else
      return simd::SubSat(c, s);
  }
  static V Half(V s, V c) {
    if constexpr (op == Op::Add)
      return scale::HalfEvenU8(s, c);
    else
      return scale::HalfEvenU8(NoScale(s, c), V{});
  }
  static V Down(V s, V c, int sf) {
    if constexpr (op == Op::Add) {
      return scale::Narrow(scale::RoundShiftLanes(scale::WidenLo(s) + scale::WidenLo(c), sf),
                           scale::RoundShiftLanes(scale::WidenHi(s) + scale::WidenHi(c), sf));
    } else {
      const V d = NoScale(s, c);
      return scale::Narrow(scale::RoundShiftLanes(scale::WidenLo(d), sf),
                           scale::RoundShiftLanes(scale::WidenHi(d), sf));
    }
  }
  // The byte-saturated value still saturates after a shift of 1 or more, so it may stand for the exact one.
  static V Up(V s, V c, int k) {
    const V d = NoScale(s, c);
    return scale::Narrow(scale::WidenLo(d) << k, scale::WidenHi(d) << k);
  }
  static V Sign(V s, V c) { return scale::SignBounds(NoScale(s, c)); }
};

// 16- and 32-bit parts: the exact value needs one bit more than the lane, and nothing widens; the split
// arithmetic of scale::NarrowLanes keeps a whole register of parts and gives the exact rounded and saturated
// value. The plain 16-bit case is the processor's saturating arithmetic.
template <class T, Op op>
struct Arith {
  using V = simd::Vec<T>;
  using L = scale::NarrowLanes<op != Op::Add>;
  // NarrowLanes takes the first addend or the minuend first.
  static V X(V s, V c) { return op == Op::Rev ? c : s; }
  static V Y(V s, V c) { return op == Op::Rev ? s : c; }
  static V NoScale(V s, V c) {
    if constexpr (sizeof(T) == 2) {
      if constexpr (op == Op::Add)
        return simd::AddSat(s, c);
      else
        return simd::SubSat(X(s, c), Y(s, c));
    } else {
      return L::NoScale(X(s, c), Y(s, c));
    }
  }
  static V Half(V s, V c) { return L::Half(X(s, c), Y(s, c)); }
  static V Down2(V s, V c) { return L::Down2(X(s, c), Y(s, c)); }
  static V Down(V s, V c, int sf) { return L::Down(X(s, c), Y(s, c), sf); }
  static V Up(V s, V c, int k) { return L::Up(X(s, c), Y(s, c), k); }
  static V Sign(V s, V c) { return L::Sign(X(s, c), Y(s, c)); }
};

// n parts (kGroup 2: complex data, constant c0 + i c1; kGroup 1: constant c0) of one computing class. The
// classes kZero, and for bytes the fill and non-zero short-cuts, are the caller's.
template <class T, Op op, std::size_t kGroup>
void RunClass(scale::Class cls, const T* src, T* dst, std::size_t n, T c0, T c1, int sf) {
  using A = Arith<T, op>;
  using V = typename A::V;
  if constexpr (kGroup == 1) c1 = c0;
  const V c = Pattern<V>(c0, c1);
  // The exact value of part i, for the single parts before and after the vector blocks.
  const auto v = [c0, c1](std::size_t i, T s) -> int64_t { return Exact<op>(s, (i & 1) ? c1 : c0); };
  switch (cls) {
    case scale::Class::kNoScale:
      Walk<V, kGroup>(
          src, dst, n, [c](V s) { return A::NoScale(s, c); },
          [v](std::size_t i, T s) { return scale::Saturate<T>(v(i, s)); });
      break;
    case scale::Class::kHalf:
      Walk<V, kGroup>(
          src, dst, n, [c](V s) { return A::Half(s, c); },
          [v](std::size_t i, T s) { return scale::Down<T>(v(i, s), 1); });
      break;
    case scale::Class::kDown:
      if constexpr (sizeof(T) > 1) {
        if (sf == 2) {
          Walk<V, kGroup>(
              src, dst, n, [c](V s) { return A::Down2(s, c); },
              [v](std::size_t i, T s) { return scale::Down<T>(v(i, s), 2); });
          break;
        }
      }
      Walk<V, kGroup>(
          src, dst, n, [c, sf](V s) { return A::Down(s, c, sf); },
          [v, sf](std::size_t i, T s) { return scale::Down<T>(v(i, s), sf); });
      break;
    case scale::Class::kUp:
      Walk<V, kGroup>(
          src, dst, n, [c, k = -sf](V s) { return A::Up(s, c, k); },
          [v, k = -sf](std::size_t i, T s) { return scale::Up<T>(v(i, s), k); });
      break;
    case scale::Class::kSign:
      Walk<V, kGroup>(
          src, dst, n, [c](V s) { return A::Sign(s, c); }, [v](std::size_t i, T s) { return scale::Sign<T>(v(i, s)); });
      break;
    case scale::Class::kZero:
      break;
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::addc
