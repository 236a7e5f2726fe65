// The element-wise loop of the add and subtract kernels: single elements until the destination is aligned, blocks
// of vectors, then a shorter vector and single elements for the tail. An operation is a functor with
//   template <class V> V Vec(V a, V b) const   for a vector of the kernel's width (and of 16 bytes at l9),
//   T One(T a, T b) const                       for one element,
// called with a = first source (in place: source) and b = second source (in place: source-and-destination).
// Every block is read before it is written, so the destination may be the very array of either source.
// Level-namespace content.
#pragma once

#include <cstddef>
#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::addsub {

// Loop design of one kernel at one level.
struct Shape {
  int bytes = 16;              // vector width
  int unroll = 1;              // vectors per block
  int minVector = 0;           // shorter lengths run element by element
  int align = 0;               // destination alignment reached before the blocks (0: none)
  int alignFrom = 0;           // ... only from this length on
  long streamBlocks = 0;       // more blocks than this after the alignment step: non-temporal stores (0: never)
};

// Single elements at any address: the arrays need not be aligned even to their element size.
using simd::LoadOne;
using simd::StoreOne;

// Whole vectors at any address, typed as the vector (float data stays in float registers).
template <class V>
struct Unaligned {
  typedef V type __attribute__((aligned(1), may_alias));
};
template <class V, class T>
inline V LoadV(const T* p) {
  return *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}
template <class V, class T>
inline void StoreV(T* p, V v) {
  *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}

// Keeps the compiler from vectorising a loop of single elements (short by design), which would only add code.
inline void NotVectorised(std::ptrdiff_t& i) { __asm__("" : "+r"(i)); }

template <Shape S, class T, class F>
inline void Run(const T* a, const T* b, T* d, std::ptrdiff_t n, const F& f) {
  using V = simd::Vec<T, S.bytes>;
  constexpr std::ptrdiff_t kLanes = simd::kLanes<V>;
  constexpr std::ptrdiff_t kBlock = kLanes * S.unroll;
  std::ptrdiff_t i = 0;
  if (n >= S.minVector && n >= kLanes) {
    bool stream = false;
    if constexpr (S.align > 0) {
      if (n >= S.alignFrom) {
        const std::ptrdiff_t head = simd::HeadToAlign(d, S.align);
        if (head >= 0 && n - head >= kBlock) {
          for (; i < head; ++i) {
            StoreOne(d + i, f.One(LoadOne(a + i), LoadOne(b + i)));
            NotVectorised(i);
          }
          if constexpr (S.streamBlocks > 0) stream = (n - i) / kBlock > S.streamBlocks;
        }
      }
    }
    const std::ptrdiff_t end = i + (n - i) / kBlock * kBlock;
    if (stream) {
      for (; i < end; i += kBlock) {
        for (int u = 0; u < S.unroll; ++u) {
          const std::ptrdiff_t k = i + u * kLanes;
          simd::StoreStream<V>(d + k, f.Vec(LoadV<V>(a + k), LoadV<V>(b + k)));
        }
      }
      simd::StoreFence();
    } else {
      for (; i < end; i += kBlock) {
        for (int u = 0; u < S.unroll; ++u) {
          const std::ptrdiff_t k = i + u * kLanes;
          StoreV(d + k, f.Vec(LoadV<V>(a + k), LoadV<V>(b + k)));
        }
      }
    }
    for (; i + kLanes <= n; i += kLanes) StoreV(d + i, f.Vec(LoadV<V>(a + i), LoadV<V>(b + i)));
    if constexpr (S.bytes == 32) {
      using H = simd::Vec<T, 16>;
      if (n - i >= simd::kLanes<H>) {
        StoreV(d + i, f.Vec(LoadV<H>(a + i), LoadV<H>(b + i)));
        i += simd::kLanes<H>;
      }
    }
  }
  for (; i < n; ++i) {
    StoreOne(d + i, f.One(LoadOne(a + i), LoadOne(b + i)));
    NotVectorised(i);
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::addsub
