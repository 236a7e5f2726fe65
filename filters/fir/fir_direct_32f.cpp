// Direct-form FIR kernels with single-precision taps over real data, one per level. Every kernel forms the same
// products r[m] * s[i + m] (r: the taps reversed, s: a window of n + L - 1 samples, oldest first); the levels differ
// in how they associate the additions and in fusing (l9):
//  - mx: one running sum per output, taps in window order (the reference order).
//  - m7, and u8, n8, y8 below 32 taps: the reference order, except that with a destination off its 4-byte grid
//    and five taps or more the groups of four outputs add quads of products pairwise to their sums,
//    sum + ((p0 + p1) + (p2 + p3)), then the last one to three products in order (the outputs after the last whole
//    group of four take the reference order).
//  - u8, n8, y8 from 32 taps: after single outputs until the window is on a 16-byte boundary (all of them when the
//    window is off its 4-byte grid, or when fewer than eight would remain), groups of four outputs
//    read four shifted rows of the taps against aligned runs of four samples; each output keeps four lane sums
//    (lane l takes the products whose sample sits in lane l of its run) and ends as (A0 + A2) + (A1 + A3). Rows
//    are taken 17 vectors (68 positions) at a time, each later chunk adding its result to the first's. The last
//    4 + (count mod 4) outputs are computed singly.
//  - e9: the reference order everywhere; from 32 taps in groups of eight outputs over a skewed table of L + 7
//    eight-lane rows.
//  - l9, fewer than 32 taps: the reference order when the window or the destination is off its 4-byte grid and
//    for the outputs before the destination reaches a 32-byte boundary; elsewhere the first product is rounded and
//    every further one added by a fused multiply-add.
//  - l9 from 32 taps: groups of eight outputs, separate multiply and add, when the window is off its 4-byte grid;
//    otherwise runs of four outputs, separate multiply and add, up to a 32-byte boundary of the destination
//    (16 - x outputs, x its offset in values), then groups of 16 outputs whose sums are two fused chains, over the
//    even and the odd rows of the run, added at the end, then at most one group of eight with one fused chain.
//    In both chains the one to three rows left after the last whole four are multiplied and added separately.
//    Outputs outside whole groups or runs take the reference order.
// The grouped kernels from 32 taps multiply zero table entries by samples outside an output's window (finite
// samples give zeros there, which change no sum). A call that gives a non-finite output is formed again in their
// guarded form, in which a sample meets a zero entry as a zero of its own sign, the product 0 * x has for finite x:
// an infinity or NaN reaches only the outputs whose windows hold it, and every other output keeps the bits it has
// with a finite sample of the same sign in its place.
// A kernel reads s[0 .. n + L - 2] and the state's tables and writes y[0 .. n - 1] only; s and y may have any
// address. y must not overlap s.
#include "frame/level.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "filters/fir/fir.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

inline constexpr bool kWide = fir::IsWide(kLevel);

using fir::Addr;

template <class V>
inline V Splat(float x) {
  if constexpr (std::is_same_v<V, float>) return x;
  else return V{} + x;
}
template <class V>
inline V Load(const float* p) {
  if constexpr (std::is_same_v<V, float>) return simd::LoadOne(p);
  else return simd::LoadV<V>(p);
}
template <class V>
inline void Store(float* p, V v) {
  if constexpr (std::is_same_v<V, float>) simd::StoreOne(p, v);
  else simd::StoreV(p, v);
}
// A product that stays rounded on its own (never merged into the addition that consumes it).
template <class V>
inline V Mul(V a, V b) {
  return simd::Rounded(a * b);
}
template <class V>
inline V Fused(V a, V b, V c) {
#if QUILLON_SIMD_AVX2
  return simd::Fma(a, b, c);
#else
  return c + a * b;
#endif
}

// Per-output sums over the taps for B vectors of consecutive outputs (lanes = outputs), w = window of the first.
enum class Order { Reference, PairedQuads, FusedChain };

template <Order kOrder, class V, int B>
inline void Sums(const float* r, const float* w, int L, V (&acc)[B]) {
  constexpr int K = sizeof(V) / sizeof(float);
  if constexpr (kOrder == Order::Reference) {
    for (int b = 0; b < B; ++b) acc[b] = V{};
    for (int m = 0; m < L; ++m) {
      const V h = Splat<V>(r[m]);
      for (int b = 0; b < B; ++b) acc[b] = acc[b] + Mul(h, Load<V>(w + b * K + m));
    }
  } else if constexpr (kOrder == Order::FusedChain) {
    const V h0 = Splat<V>(r[0]);
    for (int b = 0; b < B; ++b) acc[b] = Mul(h0, Load<V>(w + b * K));
    for (int m = 1; m < L; ++m) {
      const V h = Splat<V>(r[m]);
      for (int b = 0; b < B; ++b) acc[b] = Fused(h, Load<V>(w + b * K + m), acc[b]);
    }
  } else {
    for (int b = 0; b < B; ++b) acc[b] = V{};
    int m = 0;
    for (; m + 4 <= L; m += 4) {
      const V h0 = Splat<V>(r[m]), h1 = Splat<V>(r[m + 1]), h2 = Splat<V>(r[m + 2]), h3 = Splat<V>(r[m + 3]);
      for (int b = 0; b < B; ++b) {
        const float* x = w + b * K + m;
        const V q = (Mul(h0, Load<V>(x)) + Mul(h1, Load<V>(x + 1))) + (Mul(h2, Load<V>(x + 2)) + Mul(h3, Load<V>(x + 3)));
        acc[b] = acc[b] + q;
      }
    }
    for (; m < L; ++m) {
      const V h = Splat<V>(r[m]);
      for (int b = 0; b < B; ++b) acc[b] = acc[b] + Mul(h, Load<V>(w + b * K + m));
    }
  }
}

// Outputs a .. b - 1 in the given order: four vectors at a time, then one, then single outputs.
template <Order kOrder>
void Slide(const float* r, const float* s, float* y, int a, int b, int L) {
  constexpr int K = simd::kLanes<VF>;
  int i = a;
  for (; i + 4 * K <= b; i += 4 * K) {
    VF acc[4];
    Sums<kOrder>(r, s + i, L, acc);
    for (int k = 0; k < 4; ++k) Store(y + i + k * K, acc[k]);
  }
  for (; i + K <= b; i += K) {
    VF acc[1];
    Sums<kOrder>(r, s + i, L, acc);
    Store(y + i, acc[0]);
  }
  for (; i < b; ++i) {
    float acc[1];
    Sums<kOrder>(r, s + i, L, acc);
    Store(y + i, acc[0]);
  }
}

inline int Min(int a, int b) { return a < b ? a : b; }

// ---- Non-finite samples: the guarded form of the grouped kernels ----------------------------------------------

// Whether the n values from v are all finite: no exponent field all ones. The exponent fields are compared as
// floats (a power of two, zero or infinity each), in the level's widest float vectors.
bool AllFinite(const float* v, int n) {
#if QUILLON_SIMD_AVX
  constexpr int K = 8;
  const __m256 e = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  auto hits = [&](int i) { return _mm256_cmp_ps(_mm256_and_ps(_mm256_loadu_ps(v + i), e), e, _CMP_EQ_OQ); };
  auto none = [](__m256 h) { return _mm256_movemask_ps(h) == 0; };
  auto join = [](__m256 a, __m256 b) { return _mm256_or_ps(a, b); };
#else
  constexpr int K = 4;
  const __m128 e = _mm_set1_ps(std::numeric_limits<float>::infinity());
  auto hits = [&](int i) { return _mm_cmpeq_ps(_mm_and_ps(_mm_loadu_ps(v + i), e), e); };
  auto none = [](__m128 h) { return _mm_movemask_ps(h) == 0; };
  auto join = [](__m128 a, __m128 b) { return _mm_or_ps(a, b); };
#endif
  if (n < K) {
    uint32_t any = 0;
    for (int i = 0; i < n; ++i) any |= (std::bit_cast<uint32_t>(simd::LoadOne(v + i)) & 0x7F800000u) == 0x7F800000u;
    return any == 0;
  }
  auto hit = hits(n - K);  // the last K values, overlapping the others
  for (int i = 0; i + K <= n; i += K) hit = join(hit, hits(i));
  return none(hit);
}

// The mask a sample takes in each lane of a table row whose lanes hold reversed-tap index k (any index outside
// 0 .. L-1 marks a zero entry): all ones where the lane holds a tap, the sign bit alone where it holds a zero.
template <class VI>
inline VI Meets(VI k, int L) {
  const VI inside = (k >= VI{}) & (k < VI{} + L);
  return inside | (VI{} + INT32_MIN);
}
template <class V, class VI>
inline V Masked(V v, VI m) {
  return reinterpret_cast<V>(reinterpret_cast<VI>(v) & m);
}
// Row t of the skewed table holds index t - j in lane j.
template <class VI>
inline VI SkewedMeets(int t, int L) {
  VI k;
  for (int j = 0; j < simd::kLanes<VI>; ++j) k[j] = t - j;
  return Meets(k, L);
}

// ---- u8, n8, y8 from 32 taps: four shifted rows against aligned sample runs ------------------------------------

// (a0 + a2) + (a1 + a3) of each of the four lane sums, as the four lanes of one vector.
inline VF4 Fold(const VF4 (&A)[4]) {
  const VF4 t01lo = __builtin_shufflevector(A[0], A[1], 0, 4, 1, 5);  // a0[0] a1[0] a0[1] a1[1]
  const VF4 t23lo = __builtin_shufflevector(A[2], A[3], 0, 4, 1, 5);
  const VF4 t01hi = __builtin_shufflevector(A[0], A[1], 2, 6, 3, 7);
  const VF4 t23hi = __builtin_shufflevector(A[2], A[3], 2, 6, 3, 7);
  const VF4 l0 = __builtin_shufflevector(t01lo, t23lo, 0, 1, 4, 5);  // lane 0 of every sum
  const VF4 l1 = __builtin_shufflevector(t01lo, t23lo, 2, 3, 6, 7);
  const VF4 l2 = __builtin_shufflevector(t01hi, t23hi, 0, 1, 4, 5);
  const VF4 l3 = __builtin_shufflevector(t01hi, t23hi, 2, 3, 6, 7);
  return (l0 + l2) + (l1 + l3);
}

// G groups of four outputs from g (s + g on a 16-byte boundary), rows of P values; row q holds reversed tap m at
// position q + m, zeros elsewhere.
template <int G, bool kGuard>
void RowGroups(const float* rows, int P, int L, const float* s, float* y, int g) {
  const int V = P / 4;
  for (int c = 0; c < V; c += 17) {
    const int e = Min(V, c + 17);
    VF4 A[G][4] = {};
    for (int v = c; v < e; ++v) {
      VF4 S[G];
      for (int k = 0; k < G; ++k) S[k] = simd::Load<VF4>(s + g + 4 * k + 4 * v);
      for (int q = 0; q < 4; ++q) {
        const VF4 R = simd::Load<VF4>(rows + q * P + 4 * v);
        if constexpr (kGuard) {
          const VI4 m = Meets(VI4{0, 1, 2, 3} + (4 * v - q), L);
          for (int k = 0; k < G; ++k) A[k][q] = A[k][q] + Mul(Masked(S[k], m), R);
        } else {
          for (int k = 0; k < G; ++k) A[k][q] = A[k][q] + Mul(S[k], R);
        }
      }
    }
    for (int k = 0; k < G; ++k) {
      VF4 out = Fold(A[k]);
      if (c > 0) out = simd::LoadV<VF4>(y + g + 4 * k) + out;
      simd::StoreV(y + g + 4 * k, out);
    }
  }
}

template <bool kGuard>
void ShiftedRows(const float* r, const float* s, float* y, int n, int L) {
  const int P = (L + 6) & ~3;
  const std::ptrdiff_t head = simd::HeadToAlign(s, 16);
  const int k = head < 0 ? n : Min(n, static_cast<int>(head));
  Slide<Order::Reference>(r, s, y, 0, k, L);
  const int rest = n - k;
  if (rest < 8) {
    Slide<Order::Reference>(r, s, y, k, n, L);
    return;
  }
  const int end = k + rest - (4 + rest % 4);
  int g = k;
  for (; g + 8 <= end; g += 8) RowGroups<2, kGuard>(r, P, L, s, y, g);
  for (; g < end; g += 4) RowGroups<1, kGuard>(r, P, L, s, y, g);
  Slide<Order::Reference>(r, s, y, end, n, L);
}

// ---- e9, l9 from 32 taps: the skewed table of eight-lane rows ---------------------------------------------------

// Groups of eight outputs from i, B at a time: row t (t = 0 .. L + 6) times the broadcast sample s[i + t], separate
// multiply and add.
template <int B, bool kGuard>
void DiagGroups(const float* diag, const float* s, float* y, int i, int L) {
  VF8 acc[B] = {};
  for (int t = 0; t < L + 7; ++t) {
    const VF8 row = simd::Load<VF8>(diag + 8 * t);
    if constexpr (kGuard) {
      const VI8 m = SkewedMeets<VI8>(t, L);
      for (int b = 0; b < B; ++b)
        acc[b] = acc[b] + Mul(row, Masked(Splat<VF8>(simd::LoadOne(s + i + 8 * b + t)), m));
    } else {
      for (int b = 0; b < B; ++b) acc[b] = acc[b] + Mul(row, Splat<VF8>(simd::LoadOne(s + i + 8 * b + t)));
    }
  }
  for (int b = 0; b < B; ++b) simd::StoreV(y + i + 8 * b, acc[b]);
}

template <bool kGuard>
void DiagRange(const float* diag, const float* s, float* y, int a, int b, int L) {
  int i = a;
  for (; i + 32 <= b; i += 32) DiagGroups<4, kGuard>(diag, s, y, i, L);
  for (; i + 8 <= b; i += 8) DiagGroups<1, kGuard>(diag, s, y, i, L);
}

#if QUILLON_SIMD_AVX2
// l9: runs of four outputs over lanes 0..3 of rows 0 .. L + 2, separate multiply and add.
template <bool kGuard>
void Runs4(const float* diag, const float* s, float* y, int a, int b, int L) {
  for (int i = a; i + 4 <= b; i += 4) {
    VF4 acc = {};
    for (int t = 0; t < L + 3; ++t) {
      VF4 x = Splat<VF4>(simd::LoadOne(s + i + t));
      if constexpr (kGuard) x = Masked(x, SkewedMeets<VI4>(t, L));
      acc = acc + Mul(simd::Load<VF4>(diag + 8 * t), x);
    }
    simd::StoreV(y + i, acc);
  }
}

// l9: B vectors of eight outputs from i, each vector two runs of four (lanes 0..3 and 4..7); with kTwo each output
// sums its even and its odd rows in separate chains. The eight-lane row t serves the second run as its row t - 4,
// so its samples are masked off where a run has no row: lanes 4..7 below t = 4, lanes 0..3 from t = L + 3.
// The guarded form masks every sample further by the zero entries of its row.
template <int B, bool kTwo, bool kGuard>
void ChainGroups(const float* diag, const float* s, float* y, int i, int L) {
  const int G4 = (L + 3) & ~3;  // rows a run takes four at a time, fused
  const VI8 lowOnly = {-1, -1, -1, -1, 0, 0, 0, 0};
  const VI8 highOnly = ~lowOnly;
  VF8 E[B] = {}, O[B] = {};
  auto sample = [&](int b, int t) {
    const VF8 x = Splat<VF8>(simd::LoadOne(s + i + 8 * b + t));
    if constexpr (kGuard) return Masked(x, SkewedMeets<VI8>(t, L));
    else return x;
  };
  auto chain = [&](int b, int t) -> VF8& { return kTwo && (t & 1) ? O[b] : E[b]; };
  int t = 0;
  for (; t < 4; t += 2) {
    const VF8 r0 = simd::Load<VF8>(diag + 8 * t), r1 = simd::Load<VF8>(diag + 8 * t + 8);
    for (int b = 0; b < B; ++b) {
      E[b] = Fused(r0, Masked(sample(b, t), lowOnly), E[b]);
      VF8& c = kTwo ? O[b] : E[b];
      c = Fused(r1, Masked(sample(b, t + 1), lowOnly), c);
    }
  }
  for (; t < G4; t += 2) {
    const VF8 r0 = simd::Load<VF8>(diag + 8 * t), r1 = simd::Load<VF8>(diag + 8 * t + 8);
    for (int b = 0; b < B; ++b) {
      E[b] = Fused(r0, sample(b, t), E[b]);
      VF8& c = kTwo ? O[b] : E[b];
      c = Fused(r1, sample(b, t + 1), c);
    }
  }
  for (; t < G4 + 4; ++t) {
    const VF8 row = simd::Load<VF8>(diag + 8 * t);
    for (int b = 0; b < B; ++b) {
      const VF8 x = t < L + 3 ? sample(b, t) : Masked(sample(b, t), highOnly);
      VF8& c = chain(b, t);
      const VF8 fused = Fused(row, x, c), apart = c + Mul(row, x);
      c = reinterpret_cast<VF8>((reinterpret_cast<VI8>(apart) & lowOnly) | (reinterpret_cast<VI8>(fused) & highOnly));
    }
  }
  for (; t < L + 7; ++t) {
    const VF8 row = simd::Load<VF8>(diag + 8 * t);
    for (int b = 0; b < B; ++b) chain(b, t) = chain(b, t) + Mul(row, Masked(sample(b, t), highOnly));
  }
  for (int b = 0; b < B; ++b) simd::StoreV(y + i + 8 * b, kTwo ? E[b] + O[b] : E[b]);
}
#endif

template <bool kGuard>
void Long(const float* r, const float* s, float* y, int n, int L) {
  const float* diag = r + ((L + 16) & ~7);
  const uintptr_t ya = Addr(y);
  if constexpr (kLevel == kE9) {
    int k = 0;
    if (ya % 4 == 0 && ya % 32 != 0) {
      k = Min(n, 16 - static_cast<int>(ya % 32) / 4);
      const int g = k >= 8 ? 8 : 0;
      DiagRange<kGuard>(diag, s, y, 0, g, L);
      Slide<Order::Reference>(r, s, y, g, k, L);
    }
    const int end = k + (n - k) / 8 * 8;
    DiagRange<kGuard>(diag, s, y, k, end, L);
    Slide<Order::Reference>(r, s, y, end, n, L);
  } else {
#if QUILLON_SIMD_AVX2
    if (Addr(s) % 4 != 0) {
      DiagRange<kGuard>(diag, s, y, 0, n / 8 * 8, L);
      Slide<Order::Reference>(r, s, y, n / 8 * 8, n, L);
      return;
    }
    int k = 0;
    if (ya % 32 != 0) {
      k = Min(n, 16 - static_cast<int>(ya % 32) / 4);
      Runs4<kGuard>(diag, s, y, 0, k / 4 * 4, L);
      Slide<Order::Reference>(r, s, y, k / 4 * 4, k, L);
    }
    int i = k;
    for (; i + 32 <= n; i += 32) ChainGroups<4, true, kGuard>(diag, s, y, i, L);
    for (; i + 16 <= n; i += 16) ChainGroups<2, true, kGuard>(diag, s, y, i, L);
    if (i + 8 <= n) {
      ChainGroups<1, false, kGuard>(diag, s, y, i, L);
      i += 8;
    }
    Slide<Order::Reference>(r, s, y, i, n, L);
#endif
  }
}

// A call whose outputs are all finite met no infinity or NaN through a zero entry (such a product would have left
// its output non-finite); one with a non-finite output is formed again in the guarded form, which gives finite
// samples the same bits. The guarded form is kept out of line, so that the usual form compiles as it did, and is
// the kernel's own overload with every step inlined into it: its fused steps are those of the kernel.
struct Guarded {};
[[gnu::noinline, gnu::cold, gnu::flatten]] void ownsFIRDirect_32f(const FIRState* st, const float* s, float* y, int n,
                                                                   Guarded) {
  const int L = st->tapsLen;
  const float* r = static_cast<const float*>(st->tapsRev);
  if constexpr (kWide) Long<true>(r, s, y, n, L);
  else ShiftedRows<true>(r, s, y, n, L);
}

}  // namespace

void ownsFIRDirect_32f(const FIRState* st, const float* s, float* y, int n) {
  const int L = st->tapsLen;
  const float* r = static_cast<const float*>(st->tapsRev);
  if (n < 1) return;
  if constexpr (kLevel == kMX) {
    Slide<Order::Reference>(r, s, y, 0, n, L);
  } else if constexpr (!kWide) {
    if (kLevel >= kU8 && L >= 32) {
      ShiftedRows<false>(r, s, y, n, L);
      if (!AllFinite(y, n)) ownsFIRDirect_32f(st, s, y, n, Guarded{});
      return;
    }
    if (Addr(y) % 4 != 0 && L >= 5) {
      const int g = n / 4 * 4;
      Slide<Order::PairedQuads>(r, s, y, 0, g, L);
      Slide<Order::Reference>(r, s, y, g, n, L);
      return;
    }
    Slide<Order::Reference>(r, s, y, 0, n, L);
  } else {
    if (L >= 32) {
      Long<false>(r, s, y, n, L);
      if (!AllFinite(y, n)) ownsFIRDirect_32f(st, s, y, n, Guarded{});
    } else if (kLevel == kE9 || Addr(y) % 4 != 0 || Addr(s) % 4 != 0) {
      Slide<Order::Reference>(r, s, y, 0, n, L);
    } else {
      const int k = Min(n, static_cast<int>(simd::HeadToAlign(y, 32)));
      Slide<Order::Reference>(r, s, y, 0, k, L);
      Slide<Order::FusedChain>(r, s, y, k, n, L);
    }
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
