// The loop shared by every constant operation (AddC, SubC, SubCRev): one pass over a flat array of parts (the
// elements, or the interleaved real and imaginary parts of complex elements), a vector body that stores to an
// aligned destination once the vector is long enough, and single parts before and after it. Each position is
// read before it is written, so the source may be the destination.
#pragma once

#include <cstddef>
#include <cstring>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::addc {

// Which arithmetic a constant operation does with an element s and the constant c.
enum class Op { Add, Sub, Rev };  // s + c, s - c, c - s

using simd::LoadOne;
using simd::StoreOne;

// Blocks of this many vectors per step in the main loop.
inline constexpr std::size_t kUnroll = 4;

// Runs vf over whole vectors and sf(index, part) over the remaining parts. kGroup is the number of parts that
// form one element (2 for complex data): the alignment step only ever takes whole elements, so a vector always
// starts at a real part and the constant pattern lines up with the data.
// Always inlined: vf carries the constant's vector, and a call that passes it by value would leave the upper
// halves of the 256-bit registers in use when the caller returns.
template <class V, std::size_t kGroup, class T, class VF, class SF>
[[gnu::always_inline]] inline void Walk(const T* src, T* dst, std::size_t n, VF vf, SF sf) {
  constexpr std::size_t L = simd::kLanes<V>;
  std::size_t i = 0;
  if (n >= 2 * kUnroll * L) {
    const std::ptrdiff_t h = simd::HeadToAlign(dst, sizeof(V));
    if (h > 0 && static_cast<std::size_t>(h) % kGroup == 0) {
      for (; i < static_cast<std::size_t>(h); ++i) StoreOne(dst + i, sf(i, LoadOne(src + i)));
    }
    for (; i + kUnroll * L <= n; i += kUnroll * L) {
      const V a = simd::Load<V>(src + i);
      const V b = simd::Load<V>(src + i + L);
      const V c = simd::Load<V>(src + i + 2 * L);
      const V d = simd::Load<V>(src + i + 3 * L);
      simd::Store(dst + i, vf(a));
      simd::Store(dst + i + L, vf(b));
      simd::Store(dst + i + 2 * L, vf(c));
      simd::Store(dst + i + 3 * L, vf(d));
    }
  }
  for (; i + L <= n; i += L) simd::Store(dst + i, vf(simd::Load<V>(src + i)));
  for (; i < n; ++i) StoreOne(dst + i, sf(i, LoadOne(src + i)));
}

// A vector of the constant: every lane c0 (real data) or the pattern c0, c1, c0, c1, ... (complex data).
template <class V, class T>
inline V Pattern(T c0, T c1) {
  V v;
  for (int i = 0; i < simd::kLanes<V>; ++i) v[i] = (i & 1) ? c1 : c0;
  return v;
}

}  // namespace quillon::QUILLON_LEVEL_NS::addc
