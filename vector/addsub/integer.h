// Integer add and subtract with a scale factor, for 8u, 16s and 32s: the per-class element operation, the loop
// design of each level and the body every entry shares. Level-namespace content.
//
// Operands: a is the first source (in place: the source), b the second source (in place: the
// source-and-destination). The exact value is a + b, or b - a for subtraction; for 8u subtraction it is clamped at
// 0 first (max(b - a, 0)), which gives the same scaled and saturated result as the signed difference.
#pragma once

#include <cstdint>
#include <limits>

#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/addsub/stream.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS::addsub {

using scale::Class;

// One element operation per type, operation and scale-factor class. kFixed, when not 0, is the shift of kHalf
// (1) or a kDown shift known at compile time (2); otherwise `param` holds the shift of kDown (sf) or kUp (-sf).
template <class T, bool kSub, Class C, int kFixed = 0>
struct IntOp {
  int param = kFixed;

  T One(T a, T b) const {
    const int64_t v = kSub ? int64_t{b} - int64_t{a} : int64_t{a} + int64_t{b};
    if constexpr (C == Class::kNoScale) return scale::Saturate<T>(v);
    else if constexpr (C == Class::kHalf) return scale::Down<T>(v, 1);
    else if constexpr (C == Class::kDown) return scale::Down<T>(v, kFixed ? kFixed : param);
    else if constexpr (C == Class::kUp) return scale::Up<T>(v, param);
    else return scale::Sign<T>(v);
  }

  template <class V>
  V Vec(V a, V b) const {
    if constexpr (sizeof(T) == 1) {
      if constexpr (C == Class::kNoScale) {
        return Saturated(a, b);
      } else if constexpr (C == Class::kHalf) {
        return kSub ? scale::HalfEvenU8(simd::SubSat(b, a), V{}) : scale::HalfEvenU8(a, b);
      } else if constexpr (C == Class::kDown) {
        // The exact value (at most 510) in 16-bit lanes, rounded, narrowed with saturation.
        const int sf = kFixed ? kFixed : param;
        return scale::Narrow(scale::RoundShiftLanes(ExactLo(a, b), sf), scale::RoundShiftLanes(ExactHi(a, b), sf));
      } else if constexpr (C == Class::kUp) {
        // A value saturated to 0..255 before the shift saturates to the same bound after it (shift >= 1).
        const V s = Saturated(a, b);
        return scale::Narrow(scale::WidenLo(s) << param, scale::WidenHi(s) << param);
      } else {
        return scale::SignBounds(Saturated(a, b));
      }
    } else {
      // 16s and 32s: lanes of the element width; the exact result would need one bit more.
      using L = scale::NarrowLanes<kSub>;
      const V x = kSub ? b : a, y = kSub ? a : b;
      if constexpr (C == Class::kNoScale && sizeof(T) == 2) return Saturated(a, b);
      else if constexpr (C == Class::kNoScale) return L::NoScale(x, y);
      else if constexpr (C == Class::kHalf) return L::Half(x, y);
      else if constexpr (C == Class::kDown && kFixed == 2) return L::Down2(x, y);
      else if constexpr (C == Class::kDown) return L::Down(x, y, param);
      else if constexpr (C == Class::kUp) return L::Up(x, y, param);
      else if constexpr (sizeof(T) == 2) return scale::SignBounds(Saturated(a, b));
      else return L::Sign(x, y);
    }
  }

 private:
  template <class V>
  static V Saturated(V a, V b) {
    return kSub ? simd::SubSat(b, a) : simd::AddSat(a, b);
  }
  template <class V>
  static auto ExactLo(V a, V b) {
    if constexpr (kSub) return scale::WidenLo(simd::SubSat(b, a));
    else return scale::WidenLo(a) + scale::WidenLo(b);
  }
  template <class V>
  static auto ExactHi(V a, V b) {
    if constexpr (kSub) return scale::WidenHi(simd::SubSat(b, a));
    else return scale::WidenHi(a) + scale::WidenHi(b);
  }
};

// Scale-factor classes of each type and operation. At l9 the 8u subtraction runs scale factor 9 through its
// kDown kernel (every result is 0 there as well) and zero-fills from 10 on.
template <class T, bool kSub>
constexpr scale::Limits LimitsOf() {
  if constexpr (sizeof(T) == 1) return kSub && kLevel != kL9 ? scale::kSub8u : scale::kAdd8u;
  else if constexpr (sizeof(T) == 2) return scale::k16s;
  else return scale::k32s;
}

// Loop design by level, type and class. The levels up to e9 use 16-byte vectors and align the destination to
// 16 bytes (from a length where at least one block follows); l9 uses 32-byte vectors without an alignment step.
// The generic level computes 32-bit data element by element in 64-bit arithmetic.
template <class T, bool kSub>
constexpr Shape ShapeOf(Class c) {
  const bool wide = c == Class::kHalf || c == Class::kDown;
  if constexpr (kLevel == kL9) {
    const bool widened = sizeof(T) == 1 && (c == Class::kDown || c == Class::kUp);  // 16-bit lanes in the block
    return Shape{32, widened ? 1 : 2, 0, 0, 0, 0};
  } else if constexpr (sizeof(T) == 4) {
    if constexpr (kLevel == kMX) return Shape{16, 1, std::numeric_limits<int>::max(), 0, 0, 0};
    return Shape{16, 2, 11, 16, 0, 0};
  } else if constexpr (sizeof(T) == 2) {
    return wide ? Shape{16, 1, 15, 16, 0, 0} : Shape{16, 2, 23, 16, 0, 0};
  } else {
    const bool narrowBlock = wide || (c == Class::kUp && !kSub);
    return narrowBlock ? Shape{16, 1, 31, 16, 0, 0} : Shape{16, 2, 47, 16, 0, 0};
  }
}

template <class T>
inline StatusCode ZeroFill(T* d, int len) {
  if constexpr (sizeof(T) == 1) return tulsZero_8u(d, len);
  else if constexpr (sizeof(T) == 2) return tulsZero_16s(d, len);
  else return tulsZero_32s(d, len);
}

// Everything after the argument checks: choose the class, run its kernel or zero-fill.
template <class T, bool kSub>
inline StatusCode Scaled(const T* a, const T* b, T* d, int len, int sf) {
  constexpr scale::Limits kLim = LimitsOf<T, kSub>();
  switch (scale::Classify(sf, kLim)) {
    case Class::kNoScale:
      Run<ShapeOf<T, kSub>(Class::kNoScale)>(a, b, d, len, IntOp<T, kSub, Class::kNoScale>{});
      break;
    case Class::kHalf:
      Run<ShapeOf<T, kSub>(Class::kHalf)>(a, b, d, len, IntOp<T, kSub, Class::kHalf, 1>{});
      break;
    case Class::kDown:
      if (sf == 2) Run<ShapeOf<T, kSub>(Class::kDown)>(a, b, d, len, IntOp<T, kSub, Class::kDown, 2>{});
      else Run<ShapeOf<T, kSub>(Class::kDown)>(a, b, d, len, IntOp<T, kSub, Class::kDown>{sf});
      break;
    case Class::kUp:
      Run<ShapeOf<T, kSub>(Class::kUp)>(a, b, d, len, IntOp<T, kSub, Class::kUp>{-sf});
      break;
    case Class::kSign:
      Run<ShapeOf<T, kSub>(Class::kSign)>(a, b, d, len, IntOp<T, kSub, Class::kSign>{});
      break;
    case Class::kZero:
      return ZeroFill(d, len);
  }
  return tulStsNoErr;
}

// Out of place: d = S(a + b) or S(b - a).
template <class T, bool kSub>
inline StatusCode Sfs(const T* a, const T* b, T* d, int len, int sf) {
  if (a == nullptr || b == nullptr || d == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return Scaled<T, kSub>(a, b, d, len, sf);
}

// In place: srcDst = S(srcDst + src) or S(srcDst - src).
template <class T, bool kSub>
inline StatusCode ISfs(const T* src, T* srcDst, int len, int sf) {
  if (src == nullptr || srcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return Scaled<T, kSub>(src, srcDst, srcDst, len, sf);
}

}  // namespace quillon::QUILLON_LEVEL_NS::addsub
