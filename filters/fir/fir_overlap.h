// Overlap-save filtering of one call through a single-rate state that holds an FFT, for every tap type: each
// transform block holds the L - 1 samples before it and M = F - L + 1 new ones, and yields M outputs. The history
// comes from the state's window (dlyPos onward) and is left at the start of the delay area (dlyPos 0).
// Include inside a level namespace (after frame/level.h): the operations object names the level's transforms.
//
// Ops supplies:
//   Sample, Elem                     caller samples and block elements (equal, or float widened to double)
//   Load(const Sample*, Elem*, n)    samples into block elements (copy or exact widening)
//   Store(const Elem*, Sample*, n)   block elements into samples (copy or the tap type's rounding)
//   Transform(Elem* block)           forward transform, product with the taps' spectrum, inverse, in place
//   kFromSource, TransformFrom(const Sample* w, Elem* block)
//                                    a block of F samples transformed straight from the caller's array when it is
//                                    aligned for the block type (no staging copy); only where Sample is Elem
#pragma once

#include <cstdint>
#include <cstring>

#include "filters/fir/fir.h"

namespace quillon::QUILLON_LEVEL_NS::fir_road {

template <class Ops>
StatusCode OverlapSave(FIRState* st, const typename Ops::Sample* src, typename Ops::Sample* dst, int n,
                       const Ops& ops) {
  using E = typename Ops::Elem;
  const int L = st->tapsLen, F = st->fftLen, M = F - L + 1;
  E* dly = static_cast<E*>(st->dlyLine);
  E* B = static_cast<E*>(st->fftBlock);
  E* S = B + (L - 1);
  const E* p = dly + st->dlyPos;
  st->dlyPos = 0;
  std::memmove(static_cast<void*>(B), p + 1, sizeof(E) * size_t(L - 1));
  if (n <= M) {
    ops.Load(src, S, n);
    std::memcpy(static_cast<void*>(dly), B + (n - 1), sizeof(E) * size_t(L));
    std::memset(static_cast<void*>(S + n), 0, sizeof(E) * size_t(M - n));
    if (StatusCode s = ops.Transform(B); s < 0) return s;
    ops.Store(S, dst, n);
    return tulStsNoErr;
  }
  ops.Load(src, S, M);
  if (StatusCode s = ops.Transform(B); s < 0) return s;
  ops.Store(S, dst, M);
  ops.Load(src + (n - L), dly, L);
  for (int64_t k = 1; k * M < n; ++k) {
    const int64_t e = n - k * M;
    const auto* w = src + (k * M - (L - 1));
    StatusCode s;
    bool done = false;
    if constexpr (Ops::kFromSource) {
      if (e >= F && reinterpret_cast<uintptr_t>(w) % alignof(E) == 0) {
        s = ops.TransformFrom(w, B);
        done = true;
      }
    }
    if (!done) {
      const int64_t c = e + L - 1 < F ? e + L - 1 : F;
      ops.Load(w, B, static_cast<int>(c));
      std::memset(static_cast<void*>(B + c), 0, sizeof(E) * size_t(F - c));
      s = ops.Transform(B);
    }
    if (s < 0) return s;
    ops.Store(S, dst + k * M, static_cast<int>(e < M ? e : M));
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS::fir_road
