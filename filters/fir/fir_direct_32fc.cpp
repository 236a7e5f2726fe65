// Direct-form FIR kernels with single-precision complex taps over complex data, one per level. Output k of a call
// is the sum over the taps h[j] (j = 0 .. L-1) of h[j] * w[k + L - 1 - j]; every level forms each complex product
// from the same two pairs of rounded products of a sample s and a tap,
//   P(j) = (s.re * h.re, s.im * h.re),   Q(j) = (s.im * -h.im, s.re * h.im),
// and the levels differ in how they add them (taps always walked from L - 1 down to 0):
//  - m7, u8, n8, y8: one to four taps have a formula each ((P1 + Q1) + (P0 + Q0) for two, ...); from five taps
//    outputs go in pairs that add the taps four at a time, sum + pairwise P quad + pairwise Q quad, then a
//    remainder of one to three taps; an odd last output adds (sum + P(j)) + Q(j) tap by tap. A destination at 8
//    mod 16 bytes has its first output computed alone as sum + (P(j) + Q(j)) tap by tap.
//  - e9: with window or destination off the 8-byte grid, and for the outputs before the destination reaches a
//    32-byte boundary, (sum + P(j)) + Q(j) tap by tap; otherwise the taps in chunks of four from the top, each
//    chunk summed pairwise (P and Q apart) and added to the sum of the chunks before it.
//  - l9: the same paths with fused multiply-adds: tap by tap, sum + P(j) then Q(j) fused into it; in the chunks,
//    fused chains that start from one rounded product or from the sum of the chunks before (see ChunkFused).
//  - mx: (sum + P(j)) + Q(j) tap by tap.
// A kernel reads w[0 .. count + L - 2] and the state's reversed taps and writes d[0 .. count - 1] only.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filters/fir/fir.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

using V2 = simd::VecOf<float, 8>::type;
inline constexpr bool kWide = fir::IsWide(kLevel);

using fir::Addr;

template <class V>
inline V SwapRI(V v) {
  if constexpr (sizeof(V) == 32) return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  else if constexpr (sizeof(V) == 16) return __builtin_shufflevector(v, v, 1, 0, 3, 2);
  else return __builtin_shufflevector(v, v, 1, 0);
}
template <class V>
inline V Mul(V a, V b) {
  return simd::Rounded(a * b);
}
template <class V>
inline V Fused(V a, V b, V c) {
#if QUILLON_SIMD_AVX2
  if constexpr (sizeof(V) >= 16) return simd::Fma(a, b, c);
  else {
    V r;
    r[0] = __builtin_fmaf(a[0], b[0], c[0]);
    r[1] = __builtin_fmaf(a[1], b[1], c[1]);
    return r;
  }
#else
  return c + a * b;
#endif
}

// One tap as the factors of its two products: (h.re, h.re, ...) and (-h.im, h.im, ...).
template <class V>
struct Tap {
  V re, sgn;
};
template <class V>
inline Tap<V> TapOf(Complex32f h) {
  V alt;
  for (int i = 0; i < static_cast<int>(sizeof(V) / 4); ++i) alt[i] = i % 2 ? 1.0f : -1.0f;
  return {V{} + h.re, alt * h.im};
}

// B vectors of consecutive outputs (K complex lanes each); sample of tap j for vector b: x + b*K + L - 1 - j.
template <class V, int B>
struct Block {
  static constexpr int K = sizeof(V) / 8;
  const Complex32f* rev;  // the taps reversed: tap j at rev[L - 1 - j]
  const Complex32f* x;
  int L;
  V W(int b, int j) const { return simd::LoadV<V>(x + b * K + (L - 1 - j)); }
  Tap<V> T(int j) const { return TapOf<V>(rev[L - 1 - j]); }
  V P(int b, int j, const Tap<V>& t) const { return Mul(W(b, j), t.re); }
  V Q(int b, int j, const Tap<V>& t) const { return Mul(SwapRI(W(b, j)), t.sgn); }
  V FP(int b, int j, const Tap<V>& t, V c) const { return Fused(W(b, j), t.re, c); }
  V FQ(int b, int j, const Tap<V>& t, V c) const { return Fused(SwapRI(W(b, j)), t.sgn, c); }
};

enum class Form {
  TapPQ,     // sum = (sum + P(j)) + Q(j)
  TapC,      // sum = sum + (P(j) + Q(j))
  TapPFQ,    // sum = sum + P(j), then Q(j) fused
  Short,     // the formulas of one to four taps
  Pairs,     // quads from the top, then the remainder
  Chunks,    // chunks of four from the top, each summed pairwise
  ChunkFused // the fused chains of the chunks
};

template <Form kForm, class V, int B>
inline void Sums(const Block<V, B>& k, V (&acc)[B]) {
  const int L = k.L;
  for (int b = 0; b < B; ++b) acc[b] = V{};
  if constexpr (kForm == Form::TapPQ || kForm == Form::TapC || kForm == Form::TapPFQ) {
    for (int j = L - 1; j >= 0; --j) {
      const Tap<V> t = k.T(j);
      for (int b = 0; b < B; ++b) {
        if constexpr (kForm == Form::TapPQ) acc[b] = (acc[b] + k.P(b, j, t)) + k.Q(b, j, t);
        else if constexpr (kForm == Form::TapC) acc[b] = acc[b] + (k.P(b, j, t) + k.Q(b, j, t));
        else acc[b] = k.FQ(b, j, t, acc[b] + k.P(b, j, t));
      }
    }
  } else if constexpr (kForm == Form::Short) {
    const Tap<V> t0 = k.T(0);
    if (L == 1) {
      for (int b = 0; b < B; ++b) acc[b] = k.P(b, 0, t0) + k.Q(b, 0, t0);
    } else if (L == 2) {
      const Tap<V> t1 = k.T(1);
      for (int b = 0; b < B; ++b) acc[b] = (k.P(b, 1, t1) + k.Q(b, 1, t1)) + (k.P(b, 0, t0) + k.Q(b, 0, t0));
    } else if (L == 3) {
      const Tap<V> t1 = k.T(1), t2 = k.T(2);
      for (int b = 0; b < B; ++b)
        acc[b] = (k.P(b, 2, t2) + k.P(b, 1, t1)) + ((k.P(b, 0, t0) + k.Q(b, 2, t2)) + (k.Q(b, 1, t1) + k.Q(b, 0, t0)));
    } else {
      const Tap<V> t1 = k.T(1), t2 = k.T(2), t3 = k.T(3);
      for (int b = 0; b < B; ++b)
        acc[b] = ((k.P(b, 3, t3) + k.P(b, 2, t2)) + (k.P(b, 1, t1) + k.P(b, 0, t0))) +
                 ((k.Q(b, 3, t3) + k.Q(b, 2, t2)) + (k.Q(b, 1, t1) + k.Q(b, 0, t0)));
    }
  } else if constexpr (kForm == Form::Pairs) {
    int j = L - 1;
    for (; j >= 3; j -= 4) {
      const Tap<V> a = k.T(j), b1 = k.T(j - 1), c = k.T(j - 2), d = k.T(j - 3);
      for (int b = 0; b < B; ++b) {
        const V p = (k.P(b, j, a) + k.P(b, j - 1, b1)) + (k.P(b, j - 2, c) + k.P(b, j - 3, d));
        const V q = (k.Q(b, j, a) + k.Q(b, j - 1, b1)) + (k.Q(b, j - 2, c) + k.Q(b, j - 3, d));
        acc[b] = (acc[b] + p) + q;
      }
    }
    const Tap<V> t0 = k.T(0);
    if (j == 2) {
      const Tap<V> t1 = k.T(1), t2 = k.T(2);
      for (int b = 0; b < B; ++b)
        acc[b] = (acc[b] + (k.Q(b, 1, t1) + k.Q(b, 0, t0))) +
                 ((k.P(b, 2, t2) + k.P(b, 1, t1)) + (k.P(b, 0, t0) + k.Q(b, 2, t2)));
    } else if (j == 1) {
      const Tap<V> t1 = k.T(1);
      for (int b = 0; b < B; ++b)
        acc[b] = acc[b] + ((k.P(b, 1, t1) + k.P(b, 0, t0)) + (k.Q(b, 1, t1) + k.Q(b, 0, t0)));
    } else if (j == 0) {
      for (int b = 0; b < B; ++b) acc[b] = acc[b] + (k.P(b, 0, t0) + k.Q(b, 0, t0));
    }
  } else if constexpr (kForm == Form::Chunks) {
    for (int a = L - 1; a >= 0; a -= 4) {
      const bool first = a == L - 1;
      const Tap<V> t0 = k.T(a);
      V S[B];
      if (a >= 3) {
        const Tap<V> t1 = k.T(a - 1), t2 = k.T(a - 2), t3 = k.T(a - 3);
        for (int b = 0; b < B; ++b) {
          const V p = (k.P(b, a, t0) + k.P(b, a - 1, t1)) + (k.P(b, a - 2, t2) + k.P(b, a - 3, t3));
          const V q = (k.Q(b, a, t0) + k.Q(b, a - 1, t1)) + (k.Q(b, a - 2, t2) + k.Q(b, a - 3, t3));
          S[b] = p + q;
        }
      } else if (a == 2) {
        const Tap<V> t1 = k.T(1), t2 = k.T(0);
        for (int b = 0; b < B; ++b)
          S[b] = ((k.P(b, 2, t0) + k.P(b, 1, t1)) + k.P(b, 0, t2)) + ((k.Q(b, 2, t0) + k.Q(b, 1, t1)) + k.Q(b, 0, t2));
      } else if (a == 1) {
        const Tap<V> t1 = k.T(0);
        for (int b = 0; b < B; ++b) S[b] = (k.P(b, 1, t0) + k.P(b, 0, t1)) + (k.Q(b, 1, t0) + k.Q(b, 0, t1));
      } else {
        for (int b = 0; b < B; ++b) S[b] = k.P(b, 0, t0) + k.Q(b, 0, t0);
      }
      if (first) {
        for (int b = 0; b < B; ++b) acc[b] = S[b];
      } else {
        for (int b = 0; b < B; ++b) acc[b] = acc[b] + S[b];
      }
    }
  } else {
    // Fused chains of a chunk starting at tap a: the first chunk starts from a rounded product, a later one adds
    // the sum D of the chunks before it (for one tap as the chain's start, for four taps inside the P chain).
    for (int a = L - 1; a >= 0; a -= 4) {
      const int c = a + 1 < 4 ? a + 1 : 4;
      const bool first = a == L - 1;
      const Tap<V> t0 = k.T(a);
      if (c == 1) {
        for (int b = 0; b < B; ++b)
          acc[b] = first ? k.FP(b, a, t0, k.Q(b, a, t0)) : k.FP(b, a, t0, k.FQ(b, a, t0, acc[b]));
      } else if (c < 4) {
        const Tap<V> t1 = k.T(a - 1);
        for (int b = 0; b < B; ++b) {
          V s = k.FQ(b, a, t0, k.Q(b, a - 1, t1));
          if (c == 3) {
            const Tap<V> t2 = k.T(a - 2);
            s = k.FQ(b, a - 2, t2, s);
            s = k.FP(b, a - 2, t2, s);
          }
          s = k.FP(b, a, t0, k.FP(b, a - 1, t1, s));
          acc[b] = first ? s : s + acc[b];
        }
      } else {
        const Tap<V> t1 = k.T(a - 1), t2 = k.T(a - 2), t3 = k.T(a - 3);
        for (int b = 0; b < B; ++b) {
          const V q = k.FQ(b, a - 3, t3, k.FQ(b, a - 2, t2, k.FQ(b, a - 1, t1, k.Q(b, a, t0))));
          if (first) {
            const V p = k.FP(b, a - 3, t3, k.FP(b, a - 2, t2, k.FP(b, a - 1, t1, k.P(b, a, t0))));
            acc[b] = p + q;
          } else {
            const V c1 = k.FP(b, a - 1, t1, k.FP(b, a - 3, t3, acc[b]));
            const V c2 = k.FP(b, a, t0, k.FP(b, a - 2, t2, q));
            acc[b] = c2 + c1;
          }
        }
      }
    }
  }
}

// Outputs a .. b - 1 of window x into d: vectors of the level's width (several at a time, then one), then pairs
// and single outputs, all with the same form.
template <Form kForm>
void Run(const Complex32f* rev, const Complex32f* x, Complex32f* d, int a, int b, int L) {
  constexpr int K = sizeof(VF) / 8;
  int i = a;
  // l9's fused chains are long: six vectors in flight keep its two multiply-add units busy.
  constexpr int kB = kLevel == kL9 ? 6 : 4;
  for (; i + kB * K <= b; i += kB * K) {
    VF acc[kB];
    Sums<kForm>(Block<VF, kB>{rev, x + i, L}, acc);
    for (int k = 0; k < kB; ++k) simd::StoreV(d + i + k * K, acc[k]);
  }
  for (; i + K <= b; i += K) {
    VF acc[1];
    Sums<kForm>(Block<VF, 1>{rev, x + i, L}, acc);
    simd::StoreV(d + i, acc[0]);
  }
  if constexpr (kWide) {
    for (; i + 2 <= b; i += 2) {
      VF4 acc[1];
      Sums<kForm>(Block<VF4, 1>{rev, x + i, L}, acc);
      simd::StoreV(d + i, acc[0]);
    }
  }
  for (; i < b; ++i) {
    V2 acc[1];
    Sums<kForm>(Block<V2, 1>{rev, x + i, L}, acc);
    simd::StoreV(d + i, acc[0]);
  }
}

}  // namespace

void ownsFIRDirect_32fc(const FIRState* st, const Complex32f* w, Complex32f* d, int count) {
  if (count < 1) return;
  const int L = st->tapsLen;
  const Complex32f* rev = static_cast<const Complex32f*>(st->tapsRev);
  const uintptr_t da = Addr(d), wa = Addr(w);
  if constexpr (kLevel == kMX) {
    Run<Form::TapPQ>(rev, w, d, 0, count, L);
  } else if constexpr (!kWide) {
    int k = 0;
    if (da % 8 == 0 && da % 16 == 8) {
      Run<Form::TapC>(rev, w, d, 0, 1, L);
      k = 1;
    }
    if (L <= 4) {
      Run<Form::Short>(rev, w, d, k, count, L);
    } else {
      const int end = count - (count - k) % 2;
      Run<Form::Pairs>(rev, w, d, k, end, L);
      Run<Form::TapPQ>(rev, w, d, end, count, L);
    }
  } else {
    constexpr Form kTap = kLevel == kL9 ? Form::TapPFQ : Form::TapPQ;
    constexpr Form kChunk = kLevel == kL9 ? Form::ChunkFused : Form::Chunks;
    if (da % 8 != 0 || wa % 8 != 0) {
      Run<kTap>(rev, w, d, 0, count, L);
      return;
    }
    const int m = static_cast<int>((32 - da % 32) / 8 % 4);
    const int k = m < count ? m : count;
    Run<kTap>(rev, w, d, 0, k, L);
    Run<kChunk>(rev, w, d, k, count, L);
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
