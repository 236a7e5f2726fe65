// Double-precision FFT entries of one level: sizes, spec construction and release, complex and real (Perm)
// transforms, the scaling pass and the Perm product.
//
// Roads by complex order: straight-line codelets, then bit reversal by the setup's table followed by the in-order
// radix kernel (medium orders), then the large path (fft/f64/fft_large_64f.h): bit reversal of the full order and the
// four-step recursion of the level's plan.
#include "frame/level.h"
#include "frame/simd.h"
#include "frame/cpu.h"

#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "fft/fft.h"
#include "fft/f32/fft_codelets.h"
#include "fft/f64/fft_codelets_64f.h"
#include "fft/f64/fft_combine_64f.h"
#include "fft/f32/fft_kernels.h"
#include "fft/f64/fft_large_64f.h"
#include "fft/f64/fft_large_plan_64f.h"
#include "fft/f64/fft_large_split_64f.h"
#include "fft/f64/fft_medium_64f.h"
#include "fft/common/fft_perm.h"
#include "fft/f64/fft_quad_64f.h"
#include "fft/f64/fft_radix_64f.h"
#include "fft/common/fft_plan.h"
#include "fft/f64/fft_plan_64f.h"
#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// ---- Large path ----

template <bool Inv>
void Large(const SpecHeader* spec, const double* src, double* dst, int n, double* work) {
  large::Driver<Inv>(spec, src, dst, n, work);
}

// ---- Real-data bin pairs: bins k and m = M - k, read before either is written ----

// Forward, direct table entry (e, f) = (cos / 2, (1 - sin) / 2) of bin k; x in place.
// The products of the scalar bin pairs are rounded on their own (R): at l9 the vectoriser would otherwise pair them
// with the sums into fused multiply-add-subtract instructions.
inline double R(double p) { return simd::Rounded(p); }
inline void PostPair(double* x, int64_t k, int64_t m, double e, double f) {
  const double a = x[2 * k], b = x[2 * k + 1], c = x[2 * m], d = x[2 * m + 1];
  const double g = R(e * (b + d)) + R(f * (a - c)), h = R(f * (b + d)) - R(e * (a - c));
  x[2 * k] = c + g, x[2 * k + 1] = h - d;
  x[2 * m] = a - g, x[2 * m + 1] = h - b;
}
// Inverse with the twiddle (wr, wi) = (cos, -sin) of bin k: 2 Z from the Perm bins (src may equal dst).
inline void PrePair(const double* src, double* dst, int64_t k, int64_t m, double wr, double wi) {
  const double a = src[2 * k], b = src[2 * k + 1], c = src[2 * m], d = src[2 * m + 1];
  const double P = R(wi * (a - c)) - R(wr * (b + d)), Q = R(wr * (a - c)) + R(wi * (b + d));
  dst[2 * k] = (a + c) + P, dst[2 * k + 1] = (b - d) + Q;
  dst[2 * m] = (a + c) - P, dst[2 * m + 1] = Q - (b - d);
}

// ---- Codelets ----
//
// One block per direction, in slot order (real plain orders 0-5, real scaled 0-5, complex plain 0 to codeletMax,
// complex scaled likewise). Orders 0 and 1 are the shared members of both directions. Complex orders 2 to 5 run
// the scalar family at mx and u8 (identical bits), the pair family at m7 and the split-radix networks at y8
// (factor on the outputs), and the two-pass networks of 4 to 64 points at e9 and l9 (l9 fusing products, e9
// scaling its inputs, l9 its first sums). Real orders 2 to 5 of mx, m7 and u8, and real orders 2 and 3 everywhere,
// run one computation with the same bits at every level; real orders 4 and 5 of y8, e9 and l9 run the pruned
// networks (l9 with fused products, so its bits differ).

constexpr int kComplexSlots = kConst.codeletMax + 1;
using CodeletBlock = fft::f32::codelets::CodeletBlock<double, kComplexSlots>;
using PlainFn = void (*)(const double*, double*);
using ScaledFn = void (*)(const double*, double*, double);

constexpr bool kFamilyLevel = kCopy == fft::kCopyMX || kCopy == fft::kCopyM7 || kCopy == fft::kCopyU8;
constexpr fft::f64::codelets::Family kFamily = kCopy == fft::kCopyM7 ? fft::f64::codelets::Family::kPair : fft::f64::codelets::Family::kScalar;

template <bool Inv, int K>
constexpr PlainFn ComplexSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Copy1Complex<double>;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1Complex<double>;
  else if constexpr (kFamilyLevel) return &fft::f64::codelets::ComplexPlain<kFamily, K, Inv>;
  else if constexpr (kCopy == fft::kCopyY8) return &fft::f64::codelets::y8::ComplexPlain<K, Inv>;
  else return &fft::f64::codelets::avx::ComplexPlain<K, Inv, kCopy == fft::kCopyL9>;
}
template <bool Inv, int K>
constexpr ScaledFn ComplexScaledSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Ord0ScaleComplex<double>;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1ScaleComplex<double>;
  else if constexpr (kFamilyLevel) return &fft::f64::codelets::ComplexScaled<kFamily, K, Inv>;
  else if constexpr (kCopy == fft::kCopyY8) return &fft::f64::codelets::y8::ComplexScaled<K, Inv>;
  else return &fft::f64::codelets::avx::ComplexScaled<K, Inv, kCopy == fft::kCopyL9>;
}

template <bool Inv, int K>
constexpr PlainFn RealSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Copy1;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1Real<double>;
  else if constexpr (kFamilyLevel || K <= 3) return &fft::f64::codelets::RealPlain<K, Inv>;
  else return &fft::f64::codelets::yreal::RealPlain<K, Inv, kCopy == fft::kCopyL9>;
}
template <bool Inv, int K>
constexpr ScaledFn RealScaledSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Ord0ScaleReal<double>;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1ScaleReal<double>;
  else if constexpr (kFamilyLevel || K <= 3) return &fft::f64::codelets::RealScaled<K, Inv>;
  else return &fft::f64::codelets::yreal::RealScaled<K, Inv, kCopy == fft::kCopyL9>;
}

template <bool Inv, int... R, int... X>
constexpr CodeletBlock MakeBlock(std::integer_sequence<int, R...>, std::integer_sequence<int, X...>) {
  return {{RealSlot<Inv, R>()...}, {RealScaledSlot<Inv, R>()...}, {ComplexSlot<Inv, X>()...},
          {ComplexScaledSlot<Inv, X>()...}};
}
template <bool Inv>
constexpr CodeletBlock kBlock =
    MakeBlock<Inv>(std::make_integer_sequence<int, 6>(), std::make_integer_sequence<int, kComplexSlots>());

template <bool Inv>
inline void RunCodelet(int order, const double* src, double* dst, bool scaled, double factor) {
  const CodeletBlock& b = kBlock<Inv>;
  if (scaled) b.complexScaled[order](src, dst, factor);
  else b.complex[order](src, dst);
}

constexpr int kRealCodeletMax = kConst.realBareMax;

// ---- Real-data passes ----

// Twiddle of bin k from a two-level table: coarse(k / 512) * fine(k % 512) (fine entries in the level's layout).
inline void TwoLevelTwiddle(const double* t, int64_t k, double* wr, double* wi) {
  double fr, fi;
  int64_t q;
  const double* coarse = t + 1024;
  if constexpr (kGroupedReal) {
    // Bin k = 1 + 512 q + j takes coarse q and the fine entry of offset j + 1 (groups of two bins from bin 1).
    q = (k - 1) >> 9;
    const int64_t j = (k - 1) & 511;
    const double* g = t + 4 * (j >> 1);
    fr = g[j & 1], fi = g[2 + (j & 1)];
  } else {
    q = k >> 9;
    const int64_t f = k & 511;
    fr = t[2 * f], fi = t[2 * f + 1];
  }
  const double cr = coarse[2 * q], ci = coarse[2 * q + 1];
  *wr = R(cr * fr) - R(ci * fi);
  *wi = R(ci * fr) + R(cr * fi);
}

// Entry k (1 <= k <= N/4) of a single-level table in the level's layout.
inline void DirectEntry(const double* t, int64_t k, double* re, double* im) {
  if constexpr (kGroupedReal) {
    const double* g = t + 4 * ((k - 1) >> 1);
    const int l = static_cast<int>((k - 1) & 1);
    *re = g[l], *im = g[2 + l];
  } else {
    *re = t[2 * k], *im = t[2 * k + 1];
  }
}

// Four bins k..k+3 (k odd, so their twiddles fill two groups of a pair-grouped table) against their mirrors
// M-k-3..M-k, 256 bits at a time (e9, l9); every lane runs the arithmetic of one bin pair exactly as the scalar form
// does, so the two ways of filling the lanes give the same bytes:
// - shuffles (HalfMoves false): whole vectors loaded and stored, the mirrors' halves swapped and the table's lanes
//   permuted across the 128-bit halves; lanes hold the bins in the order k, k+2, k+1, k+3, which the in-lane unpacks
//   give;
// - half moves (HalfMoves true): every vector assembled from, and returned to, 16-byte pieces (PairOf, PutPair), lane
//   j holding bin k+j; the only shuffles left are the in-lane ones between points and parts, half as many and none
//   across the halves, for cores where the pass is bound by the shuffle ports.
using V4 = fft::f64::quad::V4;
using I4 = fft::f64::quad::I4;
using fft::f64::quad::PairOf;
using fft::f64::quad::PutPair;
using fft::f64::quad::ShufPd;
constexpr bool kWideReal = kGroupedReal && fft::f64::quad::kWide;
// l9 fuses the products of its forward post-pass (the twiddle product of the two-level table included); its inverse
// pre-pass does not.
constexpr bool kFusedReal = kCopy == fft::kCopyL9;
using large::Fused;
inline V4 SwapHalves(V4 v) { return __builtin_shuffle(v, I4{2, 3, 0, 1}); }
struct Bins4 {
  V4 a, b, c, d;  // a bin: (a, b); its mirror: (c, d)
};
template <bool HalfMoves>
inline Bins4 LoadBins4(const double* x, int64_t k, int64_t M) {
  if constexpr (HalfMoves) {
    const double* m = x + 2 * (M - k);  // bin M-k-j at m - 2 j
    const V4 p02 = PairOf(x + 2 * k, x + 2 * k + 4), p13 = PairOf(x + 2 * k + 2, x + 2 * k + 6);
    const V4 m02 = PairOf(m, m - 4), m13 = PairOf(m - 2, m - 6);
    return {ShufPd<0>(p02, p13), ShufPd<15>(p02, p13), ShufPd<0>(m02, m13), ShufPd<15>(m02, m13)};
  } else {
    const V4 lo = simd::Load<V4>(x + 2 * k), hi = simd::Load<V4>(x + 2 * k + 4);
    const V4 mlo = SwapHalves(simd::Load<V4>(x + 2 * (M - k - 3)));
    const V4 mhi = SwapHalves(simd::Load<V4>(x + 2 * (M - k - 1)));
    return {__builtin_shuffle(lo, hi, I4{0, 4, 2, 6}), __builtin_shuffle(lo, hi, I4{1, 5, 3, 7}),
            __builtin_shuffle(mhi, mlo, I4{0, 4, 2, 6}), __builtin_shuffle(mhi, mlo, I4{1, 5, 3, 7})};
  }
}
// The bins get (re, im), their mirrors (mre, mim), lanes as LoadBins4 fills them.
template <bool HalfMoves>
inline void StoreBins4(double* x, int64_t k, int64_t M, V4 re, V4 im, V4 mre, V4 mim) {
  if constexpr (HalfMoves) {
    double* m = x + 2 * (M - k);
    PutPair(x + 2 * k, x + 2 * k + 4, ShufPd<0>(re, im));
    PutPair(x + 2 * k + 2, x + 2 * k + 6, ShufPd<15>(re, im));
    PutPair(m, m - 4, ShufPd<0>(mre, mim));
    PutPair(m - 2, m - 6, ShufPd<15>(mre, mim));
  } else {
    simd::Store(x + 2 * k, __builtin_shuffle(re, im, I4{0, 4, 2, 6}));
    simd::Store(x + 2 * k + 4, __builtin_shuffle(re, im, I4{1, 5, 3, 7}));
    simd::Store(x + 2 * (M - k - 1), SwapHalves(__builtin_shuffle(mre, mim, I4{0, 4, 2, 6})));
    simd::Store(x + 2 * (M - k - 3), SwapHalves(__builtin_shuffle(mre, mim, I4{1, 5, 3, 7})));
  }
}
// The two groups of a pair-grouped table at g (bins k..k+3; a group holds the first components of two bins, then
// their second components): first and second components, lanes as LoadBins4 fills them.
template <bool HalfMoves>
inline void LoadGroups4(const double* g, V4* first, V4* second) {
  if constexpr (HalfMoves) {
    *first = PairOf(g, g + 4);
    *second = PairOf(g + 2, g + 6);
  } else {
    const V4 g0 = __builtin_shuffle(simd::Load<V4>(g), I4{0, 2, 1, 3});
    const V4 g1 = __builtin_shuffle(simd::Load<V4>(g + 4), I4{0, 2, 1, 3});
    *first = __builtin_shuffle(g0, g1, I4{0, 4, 2, 6});
    *second = __builtin_shuffle(g0, g1, I4{1, 5, 3, 7});
  }
}
// Twiddles of bins k..k+3 from a two-level table (the four share their coarse entry).
template <bool Fuse, bool HalfMoves>
inline void TwoLevelTwiddles4(const double* t, int64_t k, V4* wr, V4* wi) {
  const int64_t q = (k - 1) >> 9, j = (k - 1) & 511;
  V4 fr, fi;
  LoadGroups4<HalfMoves>(t + 2 * j, &fr, &fi);
  const V4 cr = simd::Splat<V4>(t[1024 + 2 * q]), ci = simd::Splat<V4>(t[1024 + 2 * q + 1]);
  if constexpr (Fuse) {
    *wr = Fused(cr, fr, -(ci * fi));
    *wi = Fused(ci, fr, cr * fi);
  } else {
    *wr = cr * fr - ci * fi;
    *wi = ci * fr + cr * fi;
  }
}
// Forward post-pass on the half-length spectrum Z (M values) into the Perm bins 1..N/2-1, in place.
template <bool HalfMoves>
[[gnu::always_inline]] inline void RealPostFwd(double* x, int order, const double* tw) {
  const int64_t M = int64_t{1} << (order - 1);
  const bool twoLevel = order >= kConst.realTwoLevel;
  const int64_t last = kGroupedReal ? M / 2 : M / 2 - 1;
  int64_t k = 1;
  if constexpr (kWideReal) {
    for (; 2 * k + 6 < M; k += 4) {
      const Bins4 v = LoadBins4<HalfMoves>(x, k, M);
      if (!twoLevel) {
        V4 e, f;
        LoadGroups4<HalfMoves>(tw + 2 * (k - 1), &e, &f);
        const V4 bd = v.b + v.d, ac = v.a - v.c;
        V4 g, h;
        if constexpr (kFusedReal) g = Fused(e, bd, f * ac), h = Fused(f, bd, -(e * ac));
        else g = e * bd + f * ac, h = f * bd - e * ac;
        StoreBins4<HalfMoves>(x, k, M, v.c + g, h - v.d, v.a - g, h - v.b);
      } else {
        V4 wr, wi;
        TwoLevelTwiddles4<kFusedReal, HalfMoves>(tw, k, &wr, &wi);
        const V4 half = simd::Splat<V4>(0.5);
        const V4 A = (v.a + v.c) * half, B = (v.b - v.d) * half, C = (v.a - v.c) * half, D = (v.b + v.d) * half;
        V4 P, Q;
        if constexpr (kFusedReal) P = Fused(D, wr, C * wi), Q = Fused(D, wi, -(C * wr));
        else P = wr * D + wi * C, Q = wi * D - wr * C;
        StoreBins4<HalfMoves>(x, k, M, A + P, Q + B, A - P, Q - B);
      }
    }
  }
  for (; k <= last; ++k) {
    const int64_t m = M - k;
    if (!twoLevel) {
      double e, f;
      DirectEntry(tw, k, &e, &f);
      PostPair(x, k, m, e, f);
    } else {
      const double a = x[2 * k], b = x[2 * k + 1], c = x[2 * m], d = x[2 * m + 1];
      double wr, wi;
      TwoLevelTwiddle(tw, k, &wr, &wi);
      const double A = (a + c) * 0.5, B = (b - d) * 0.5, C = (a - c) * 0.5, D = (b + d) * 0.5;
      const double P = R(wr * D) + R(wi * C), Q = R(wi * D) - R(wr * C);
      x[2 * k] = A + P, x[2 * k + 1] = Q + B;
      x[2 * m] = A - P, x[2 * m + 1] = Q - B;
    }
  }
  if constexpr (!kGroupedReal) {
    if (M >= 2) x[M + 1] = -x[M + 1];
  }
}

// Inverse pre-pass: the Perm bins 1..N/2-1 of src into 2 Z in dst (src may equal dst); doubles 0 and 1 are left.
template <bool HalfMoves>
[[gnu::always_inline]] inline void RealPreInv(const double* src, double* dst, int order, const double* tw) {
  const int64_t M = int64_t{1} << (order - 1);
  const bool twoLevel = order >= kConst.realTwoLevel;
  const int64_t last = kGroupedReal ? M / 2 : M / 2 - 1;
  int64_t k = 1;
  if constexpr (kWideReal) {
    for (; 2 * k + 6 < M; k += 4) {
      const Bins4 v = LoadBins4<HalfMoves>(src, k, M);
      V4 wr, wi;
      if (twoLevel) TwoLevelTwiddles4<false, HalfMoves>(tw, k, &wr, &wi);
      else LoadGroups4<HalfMoves>(tw + 2 * (k - 1), &wr, &wi);
      const V4 ac = v.a - v.c, bd = v.b + v.d, s = v.a + v.c, dd = v.b - v.d;
      const V4 P = wi * ac - wr * bd, Q = wr * ac + wi * bd;
      StoreBins4<HalfMoves>(dst, k, M, s + P, dd + Q, s - P, Q - dd);
    }
  }
  for (; k <= last; ++k) {
    double wr, wi;
    if (twoLevel) TwoLevelTwiddle(tw, k, &wr, &wi);
    else DirectEntry(tw, k, &wr, &wi);
    PrePair(src, dst, k, M - k, wr, wi);
  }
  if constexpr (!kGroupedReal) {
    if (M >= 2) dst[M] = 2.0 * src[M], dst[M + 1] = -2.0 * src[M + 1];
  }
}

// ---- Front ends ----

// The work buffer of one call: none when the setup record needs none; else the caller's from its first 64-byte
// boundary; else one allocated for the call (null on failure).
struct Work {
  uint8_t* owned = nullptr;
  double* ptr = nullptr;
  bool ok = true;
  Work(const SpecHeader* spec, uint8_t* given) {
    if (spec->workBytes <= 0) return;
    if (given) {
      ptr = reinterpret_cast<double*>(fft::Align64(given));
      return;
    }
    owned = fft::Malloc(spec->workBytes);
    ok = owned != nullptr;
    ptr = reinterpret_cast<double*>(owned);
  }
  ~Work() { fft::Release(owned); }
};

// The maker's choices of road at e9 and l9, made once at load (every road gives the same bytes). On Intel cores the
// quad-split kernel runs its first stage fused with the block phase from 2^15 points and prefetches its source by
// the size of one core's L2 (measured there 1.5-10% faster at orders 15-18), and the first stage, the final pass and
// the real post- and pre-passes move their points 128 bits at a time in place of lane-crossing shuffles (those
// conversions were measured there at the bound of the shuffle ports, where vpermpd and vunpck issue on one port).
// On AMD Zen 5, whose shuffles are cheap, the first two cost 1-5% at complex orders 15-17 and the half moves 2-5%
// at complex orders 7-12 and 3-9% at real orders 6-17, so it keeps the separate first stage and the shuffles.
const bool kIntelRoads = fft::f64::quad::kWide && frame::ownIsGenuineIntel();
const bool kFusedFirstStage = kIntelRoads;
const bool kHalfMoves = kIntelRoads;
const int64_t kL2Bytes = kFusedFirstStage ? frame::ownL2CacheBytes() : 0;

// The complex transform of 2^m values from src to dst (medium or large order), scaled when asked.
template <bool Inv>
void ComplexTables(const SpecHeader* spec, const double* src, double* dst, int m, double* work) {
  if (m > kConst.mediumMax) {
    Large<Inv>(spec, src, dst, m, work);
    return;
  }
  if constexpr (kCopy == fft::kCopyM7 || kCopy == fft::kCopyY8) {  // pair-split kernels, a plan per level
    fft::f64::pair::Kernel<Inv, kCopy>(src, dst, int64_t{1} << m, spec->radixTwiddles, spec->bitRevTable, work);
  } else if constexpr (kQuadSplit) {
    if (kHalfMoves)
      fft::f64::quad::Kernel<Inv, true>(src, dst, m, spec->radixTwiddles, spec->bitRevTable, work, kFusedFirstStage,
                                        kL2Bytes);
    else
      fft::f64::quad::Kernel<Inv, false>(src, dst, m, spec->radixTwiddles, spec->bitRevTable, work, kFusedFirstStage,
                                         kL2Bytes);
  } else {
    BitReverse(src, dst, m, spec->bitRevTable, work);
    RadixKernel<Inv>(dst, m, spec->radixTwiddles);
  }
  if (Inv ? spec->invScaled : spec->fwdScaled) MulC(spec->normFactor, dst, int64_t{2} << m);
}

// The orders past the codelets, kept out of line so that the codelet road of the front ends saves no registers.
template <bool Inv>
[[gnu::noinline]] StatusCode ComplexPastCodelets(const SpecHeader* spec, const double* in, double* out, int order,
                                                 uint8_t* work) {
  Work w(spec, work);
  if (!w.ok) return tulStsMemAllocErr;
  ComplexTables<Inv>(spec, in, out, order, w.ptr);
  return tulStsNoErr;
}

template <bool Inv>
StatusCode ComplexFront(const Complex64f* src, Complex64f* dst, const void* p, uint8_t* work) {
  if (!p) return tulStsNullPtrErr;
  const SpecHeader* spec = static_cast<const SpecHeader*>(p);
  if (spec->id != fft::f64::kSpecIdComplex) return tulStsContextMatchErr;
  if (!src || !dst) return tulStsNullPtrErr;
  const int order = spec->order;
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  const double* in = reinterpret_cast<const double*>(src);
  double* out = reinterpret_cast<double*>(dst);
  if (order <= kConst.codeletMax) {
    RunCodelet<Inv>(order, in, out, scaled, spec->normFactor);
    return tulStsNoErr;
  }
  return ComplexPastCodelets<Inv>(spec, in, out, order, work);
}

template <bool Inv>
[[gnu::noinline]] StatusCode RealPastCodelets(const SpecHeader* spec, const double* src, double* dst, int order,
                                              uint8_t* work) {
  const bool scaled = Inv ? spec->invScaled != 0 : spec->fwdScaled != 0;
  Work w(spec, work);
  if (!w.ok) return tulStsMemAllocErr;
  const int m = order - 1;
  if constexpr (Inv) {
    const double s0 = src[0], s1 = src[1];
    if (kHalfMoves) RealPreInv<true>(src, dst, order, spec->realTwiddlesInv);
    else RealPreInv<false>(src, dst, order, spec->realTwiddlesInv);
    dst[0] = s0 + s1;
    dst[1] = s0 - s1;
    if (m <= kConst.codeletMax) RunCodelet<true>(m, dst, dst, scaled, spec->normFactor);
    else ComplexTables<true>(spec, dst, dst, m, w.ptr);
  } else {
    if (m <= kConst.codeletMax) RunCodelet<false>(m, src, dst, scaled, spec->normFactor);
    else ComplexTables<false>(spec, src, dst, m, w.ptr);
    const double t0 = dst[0], t1 = dst[1];
    dst[0] = t0 + t1;
    dst[1] = t0 - t1;
    if (kHalfMoves) RealPostFwd<true>(dst, order, spec->realTwiddlesFwd);
    else RealPostFwd<false>(dst, order, spec->realTwiddlesFwd);
  }
  return tulStsNoErr;
}

template <bool Inv>
StatusCode RealFront(const double* src, double* dst, const void* p, uint8_t* work) {
  if (!p) return tulStsNullPtrErr;
  const SpecHeader* spec = static_cast<const SpecHeader*>(p);
  if (spec->id != fft::f64::kSpecIdReal) return tulStsContextMatchErr;
  if (!src || !dst) return tulStsNullPtrErr;
  const int order = spec->order;
  if (order <= kRealCodeletMax) {
    const CodeletBlock& b = kBlock<Inv>;
    if (Inv ? spec->invScaled != 0 : spec->fwdScaled != 0) b.realScaled[order](src, dst, spec->normFactor);
    else b.real[order](src, dst);
    return tulStsNoErr;
  }
  return RealPastCodelets<Inv>(spec, src, dst, order, work);
}

}  // namespace

StatusCode ownsFFTGetSize_C_64fc(int order, int flag, int, int* s, int* i, int* w) {
  return fft::f64::GetSizeComplex(kCopy, order, flag, s, i, w);
}
StatusCode ownsFFTGetSize_R_64f(int order, int flag, int, int* s, int* i, int* w) {
  return fft::f64::GetSizeReal(kCopy, order, flag, s, i, w);
}
StatusCode ownsFFTInit_C_64fc(FFTSpecC_64fc** pp, int order, int flag, int hint, uint8_t* block, uint8_t* init) {
  return fft::f64::InitSpec(kCopy, false, reinterpret_cast<void**>(pp), order, flag, hint, block, init);
}
StatusCode ownsFFTInit_R_64f(FFTSpecR_64f** pp, int order, int flag, int hint, uint8_t* block, uint8_t* init) {
  return fft::f64::InitSpec(kCopy, true, reinterpret_cast<void**>(pp), order, flag, hint, block, init);
}
StatusCode ownsFFTInitAlloc_C_64fc(FFTSpecC_64fc** pp, int order, int flag, int hint) {
  return fft::f64::InitAllocSpec(kCopy, false, reinterpret_cast<void**>(pp), order, flag, hint);
}
StatusCode ownsFFTInitAlloc_R_64f(FFTSpecR_64f** pp, int order, int flag, int hint) {
  return fft::f64::InitAllocSpec(kCopy, true, reinterpret_cast<void**>(pp), order, flag, hint);
}
StatusCode ownsFFTFree_C_64fc(FFTSpecC_64fc* spec) { return fft::f64::FreeSpec(spec, fft::f64::kSpecIdComplex); }
StatusCode ownsFFTFree_R_64f(FFTSpecR_64f* spec) { return fft::f64::FreeSpec(spec, fft::f64::kSpecIdReal); }

StatusCode ownsFFTFwd_CToC_64fc(const Complex64f* src, Complex64f* dst, const FFTSpecC_64fc* spec, uint8_t* work) {
  return ComplexFront<false>(src, dst, spec, work);
}
StatusCode ownsFFTInv_CToC_64fc(const Complex64f* src, Complex64f* dst, const FFTSpecC_64fc* spec, uint8_t* work) {
  return ComplexFront<true>(src, dst, spec, work);
}
StatusCode ownsFFTFwd_RToPerm_64f(const double* src, double* dst, const FFTSpecR_64f* spec, uint8_t* work) {
  return RealFront<false>(src, dst, spec, work);
}
StatusCode ownsFFTInv_PermToR_64f(const double* src, double* dst, const FFTSpecR_64f* spec, uint8_t* work) {
  return RealFront<true>(src, dst, spec, work);
}

void ownsBitRevIndex_64fc(const double* src, double* dst, int64_t n, const int32_t* table) {
  if (src == dst) BitRevIndexInPlace(dst, n, table);
  else BitRevIndexCopy<C64>(src, dst, n, table);
}

void ownsBitRevIndex_64f(const double* src, double* dst, int64_t n, const int32_t* table) {
  BitRevIndexCopy<double>(src, dst, n, table);
}

void ownsBitRevBlockInPlace_64fc(double* data, int64_t m, const int32_t* list) { BitRevBlock(data, m, list); }

#if QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL >= QUILLON_Y8
void ownsRadix4Fwd_64fc(double* block, int64_t n, const double* twiddles, double* work, int interleave) {
  large::Leaf<false>(block, 63 - __builtin_clzll(static_cast<unsigned long long>(n)), twiddles, work,
                     interleave == 1);
}
void ownsRadix4Inv_64fc(double* block, int64_t n, const double* twiddles, double* work, int interleave) {
  large::Leaf<true>(block, 63 - __builtin_clzll(static_cast<unsigned long long>(n)), twiddles, work,
                    interleave == 1);
}
#endif

void ownsRealPostFwd_64f(double* x, int order, const double* tw, int halfMoves) {
  if (halfMoves) RealPostFwd<true>(x, order, tw);
  else RealPostFwd<false>(x, order, tw);
}
void ownsRealPreInv_64f(const double* src, double* dst, int order, const double* tw, int halfMoves) {
  if (halfMoves) RealPreInv<true>(src, dst, order, tw);
  else RealPreInv<false>(src, dst, order, tw);
}

int ownsFFTCodeletComplexSlots_64f() { return kComplexSlots; }
void ownsFFTCodelet_64f(int block, int slot, const double* src, double* dst, double factor) {
  const CodeletBlock& b = block & 1 ? kBlock<true> : kBlock<false>;
  if (slot < 6) b.real[slot](src, dst);
  else if (slot < 12) b.realScaled[slot - 6](src, dst, factor);
  else if (slot < 12 + kComplexSlots) b.complex[slot - 12](src, dst);
  else b.complexScaled[slot - 12 - kComplexSlots](src, dst, factor);
}

StatusCode ownsMulPerm_64f_I(const double* src, double* sd, int len) { return fft::MulPermInPlace(src, sd, len); }

StatusCode ownsMulC_64f_I(double factor, double* srcDst, int len) {
  if (!srcDst) return tulStsNullPtrErr;
  if (len <= 0) return tulStsSizeErr;
  MulC(factor, srcDst, len);
  return tulStsNoErr;
}

// ---- The large path on split arrays (leaf kernels; gather and scatter at m7 and y8): no front end calls them ----

#if QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL >= QUILLON_Y8
void ownsRadix4Fwd_64fc_Split(double* re, double* im, int64_t n, const double* tw, Complex64f* work) {
  large::SplitLeaf<false>(re, im, fft::f64::pair::Log2(n), tw, reinterpret_cast<double*>(work));
}
void ownsRadix4Inv_64fc_Split(double* re, double* im, int64_t n, const double* tw, Complex64f* work) {
  large::SplitLeaf<true>(re, im, fft::f64::pair::Log2(n), tw, reinterpret_cast<double*>(work));
}
#endif
#if QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL == QUILLON_Y8
void ownsGatherCols_64fc_Split(const double* sr, const double* si, Complex64f* work, int64_t stride, int rows,
                               int cols) {
  large::GatherSplit(sr, si, reinterpret_cast<double*>(work), stride, rows, cols);
}
void ownsScatterCols_64fc_Split(double* dr, double* di, const Complex64f* work, int64_t stride, int rows, int cols) {
  large::ScatterSplit(dr, di, reinterpret_cast<const double*>(work), stride, rows, cols);
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
