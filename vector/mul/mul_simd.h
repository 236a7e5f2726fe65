// Lane helpers of the multiplication kernels: interleaved complex arithmetic on the level's float vectors, the
// element walk shared by the float loops, and the scalar complex product of the level. Include after
// frame/simd.h; everything sits in the level namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/level.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::mul {

using simd::Vec;
inline constexpr int kF = simd::kLanes<VF>;    // floats per vector
inline constexpr bool kFma = simd::kHasFma;

using simd::DupIm;
using simd::DupRe;
using simd::IntLanes;
using simd::SwapPairs;

// Even lanes a - b, odd lanes a + b, each rounded once. Where the level has fused multiply-add the compiler would
// merge a product feeding this into one fused operation despite -ffp-contract=off; the empty asm keeps the
// operands as the rounded values they are.
template <class V>
inline V AddSub(V a, V b) {
#if QUILLON_LEVEL >= QUILLON_L9
  asm("" : "+x"(a), "+x"(b));
#endif
  if constexpr (kLevel >= kM7 && sizeof(V) == 32) {
    return reinterpret_cast<V>(_mm256_addsub_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
  } else if constexpr (kLevel >= kM7) {
    return reinterpret_cast<V>(_mm_addsub_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
  } else {
    // a - b and a + (-b) are the same IEEE operation.
    IntLanes<V> m{};
    for (int i = 0; i < simd::kLanes<V>; i += 2) m[i] = INT32_MIN;
    return a + reinterpret_cast<V>(reinterpret_cast<IntLanes<V>>(b) ^ m);
  }
}

// A rounded product as an opaque value (see simd::Rounded).
using simd::Rounded;

#if QUILLON_LEVEL >= QUILLON_L9
// Even lanes a*b - c, odd lanes a*b + c, each rounded once (fused).
template <class V>
inline V FmaddSub(V a, V b, V c) {
  if constexpr (sizeof(V) == 32) {
    return reinterpret_cast<V>(_mm256_fmaddsub_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b),
                                                  reinterpret_cast<__m256>(c)));
  } else {
    return reinterpret_cast<V>(
        _mm_fmaddsub_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b), reinterpret_cast<__m128>(c)));
  }
}
#endif

// Complex product x*y of interleaved pairs with this level's rounding: every level but l9 rounds both products of
// a part and then their sum or difference; l9 keeps x.re*y.re (real part) and x.im*y.re (imaginary part) exact
// inside one fused operation.
template <class V>
inline V CMulV(V x, V y) {
  const V t = SwapPairs(x) * DupIm(y);  // (x.im*y.im, x.re*y.im), rounded
#if QUILLON_LEVEL >= QUILLON_L9
  return FmaddSub(x, DupRe(y), t);
#else
  return AddSub(x * DupRe(y), t);
#endif
}

inline Complex32f CMul(Complex32f x, Complex32f y) {
#if QUILLON_LEVEL >= QUILLON_L9
  const float t = x.im * y.im;
  const float u = x.re * y.im;
  return Complex32f{simd::Fma(x.re, y.re, -t), simd::Fma(x.im, y.re, u)};
#else
  return Complex32f{x.re * y.re - x.im * y.im, x.im * y.re + x.re * y.im};
#endif
}

// Float stores through the float instructions (the generic byte copy may pick an integer-domain store).
template <class V>
inline void StoreF(float* p, V v) {
  if constexpr (sizeof(V) == 32) {
#if QUILLON_LEVEL >= QUILLON_E9
    _mm256_storeu_ps(p, reinterpret_cast<__m256>(v));
#endif
  } else {
    _mm_storeu_ps(p, reinterpret_cast<__m128>(v));
  }
}

template <class V>
inline V LoadC(const Complex32f* p) {
  return simd::Load<V>(reinterpret_cast<const float*>(p));
}
template <class V>
inline void StoreC(Complex32f* p, V v) {
  StoreF(reinterpret_cast<float*>(p), v);
}

// Elements of `Elem` bytes to handle singly before p reaches an `Align`-byte boundary; 0 when p is not a multiple
// of the element size (the vector loop then runs unaligned from the start).
template <std::size_t Align, std::size_t Elem>
inline std::ptrdiff_t AlignHead(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a % Elem != 0) return 0;
  return static_cast<std::ptrdiff_t>(((0 - a) & (Align - 1)) / Elem);
}

// The common element walk. From `minLen` elements on: single elements until `dst` is aligned to AlignBytes, then
// steps of E elements, four per pass, then single steps, then the rest singly; below `minLen` every element
// singly. `one(i)` computes and stores element i; `calc(i)` reads and computes the E elements from i and returns
// them; `put(i, r)` stores what calc returned. Every element's inputs are read before its result is stored.
template <int E, std::size_t ElemBytes, std::size_t AlignBytes = sizeof(VF), class One, class Calc, class Put>
inline void Walk(const void* dst, std::ptrdiff_t len, std::ptrdiff_t minLen, One&& one, Calc&& calc, Put&& put) {
  std::ptrdiff_t i = 0;
  if (len >= minLen) {
    std::ptrdiff_t head = AlignHead<AlignBytes, ElemBytes>(dst);
    if (head > len) head = len;
    for (; i < head; ++i) {
      asm volatile("");  // a handful of elements: kept as a plain loop
      one(i);
    }
    for (; i + 4 * E <= len; i += 4 * E) {
      put(i, calc(i));
      put(i + E, calc(i + E));
      put(i + 2 * E, calc(i + 2 * E));
      put(i + 3 * E, calc(i + 3 * E));
    }
    for (; i + E <= len; i += E) put(i, calc(i));
  }
  for (; i < len; ++i) {
    asm volatile("");
    one(i);
  }
}

// A loaded vector kept in a register: the compiler would otherwise read memory again for a second use.
template <class V>
inline V Held(V v) {
  asm("" : "+x"(v));
  return v;
}

#if QUILLON_LEVEL >= QUILLON_L9
// DupRe and DupIm of the 8 floats at p (any address), each as one duplicating load (vmovsldup / vmovshdup with a
// memory operand), for a factor that is needed only duplicated: no shuffle at all. Intel cores run these on the
// load ports alone; on AMD Zen 5 they took 0.95x of the time of a load and two shuffles in the MulC_32fc overlap
// loop (but 1.1x where the same factor's other use keeps a load anyway, as in Mul_32fc). The compiler would load
// once and shuffle twice.
typedef float MemF8 __attribute__((vector_size(32), may_alias, aligned(1)));
inline VF LoadDupRe(const void* p) {
  VF r;
  asm("vmovsldup %1, %0" : "=x"(r) : "m"(*static_cast<const MemF8*>(p)));
  return r;
}
inline VF LoadDupIm(const void* p) {
  VF r;
  asm("vmovshdup %1, %0" : "=x"(r) : "m"(*static_cast<const MemF8*>(p)));
  return r;
}
#endif

// Whether the byte ranges [a, a + bytes) and [b, b + bytes) come closer than `bytes` (equal addresses included).
inline bool Near(const void* a, const void* b, std::ptrdiff_t bytes) {
  const std::ptrdiff_t d =
      static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b));
  return d < bytes && -d < bytes;
}

// Whether the vector steps of Walk (E = kF / 2 complex elements, one vector a step) give the element-by-element
// result for a destination `d` that overlaps the source `s`. A step reads all its inputs before it stores, and the
// steps go in ascending order, so a store can reach a later element's input of its own step only when d lies above
// s by less than one vector. Elsewhere (d equal to s, d below s, d a vector or more above) the overlapping forms
// take the vector steps too: the element loop as the compiler vectorises it de-interleaves the parts with
// lane-crossing shuffles (about 12 per 8 elements), which issue on one port on Intel cores and bound that loop.
inline bool StepsKeepOrder(const void* d, const void* s) {
  const std::ptrdiff_t dist =
      static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s));
  return dist <= 0 || dist >= static_cast<std::ptrdiff_t>(sizeof(VF));
}

}  // namespace quillon::QUILLON_LEVEL_NS::mul
