// Vocabulary of the exponential and logarithm kernels: vector types, bit views, lane-wise table reads and the
// run-time constants whose products must overflow or underflow when the kernel runs (never folded at build time).
#pragma once

#include <cstring>
#include <type_traits>

#include "vecmath/contract.h"

#include "frame/simd.h"
#include "vecmath/kernels.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::explog {

using vm::Fused;
using vm::kFused;
using vm::Opaque;
using vm::LaneBits;
using vm::MaskedKernel;
using vm::BlockKernel;
using vm::DefaultNaN;
using vm::DefaultNaNF;
using vm::KeepingLane;
using vm::KeptValue;
using vm::MinusInfinity;
using vm::MinusInfinityF;

inline double FromBits64(uint64_t b) { return As<double>(b); }

// Lane-wise read of a table: out[i] = table[idx[i]].
template <class V, class I, class T>
inline V Gather(const T* table, I idx) {
  V out;
  for (int i = 0; i < simd::kLanes<V>; ++i) out[i] = table[idx[i]];
  return out;
}

// Whether one of the B elements at p has magnitude bits at or above `bound` (a test on the bit patterns).
template <int B>
inline bool AnyMagnitudeAtOrAbove(const float* p, int32_t bound) {
  VI4 acc{};
  for (int o = 0; o < B; o += 4) {
    const VI4 b = As<VI4>(simd::Load<VF4>(p + o)) & 0x7FFFFFFF;
    acc |= b >= bound;
  }
  return _mm_movemask_ps(As<__m128>(acc)) != 0;
}

// Whether one of the B elements at p is not a positive normal number (zeros, denormals, negatives, infinities,
// NaNs), tested on the bit patterns.
template <int B>
inline bool AnyNotPositiveNormal(const float* p) {
  VU4 acc{};
  for (int o = 0; o < B; o += 4) acc |= As<VU4>((As<VU4>(simd::Load<VF4>(p + o)) - 0x00800000u) >= 0x7F000000u);
  return _mm_movemask_ps(As<__m128>(acc)) != 0;
}

// The columns of a table generated as rows of bit patterns: col[k][j] is word k of row j, read as T.
template <class T, int N, int K>
struct Columns {
  T col[K][N];
};
template <class T, int K, class W, int N, int RowWords>
constexpr Columns<T, N, K> SplitColumns(const W (&rows)[N][RowWords]) {
  static_assert(K <= RowWords && sizeof(T) == sizeof(W));
  Columns<T, N, K> c{};
  for (int j = 0; j < N; ++j) {
    for (int k = 0; k < K; ++k) c.col[k][j] = __builtin_bit_cast(T, rows[j][k]);
  }
  return c;
}

// Unaligned loads and stores of 4- and 8-lane float vectors.
inline VF4 Load4(const float* p) { return simd::Load<VF4>(p); }
inline void Store4(float* p, VF4 v) { simd::Store(p, v); }
inline VF8 Load8(const float* p) { return simd::Load<VF8>(p); }
inline void Store8(float* p, VF8 v) { simd::Store(p, v); }

template <class V, class T>
inline V Splat(T x) {
  return simd::Splat<V>(static_cast<std::remove_cvref_t<decltype(V{}[0])>>(x));
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The vector step of the logarithms' L9 masked kernels (see vecmath::MaskedLoop), for lane routines that give x * x
// for +inf and NaNs (either sign), the default NaN (its run-time quotient, kept by `lane` as value0) with a domain
// error for -inf and negative normal numbers, and -inf (value1) with a singularity for the zeros (a routine that
// first scales a zero by a power of two gets a zero, and raises nothing, there): `lane` is a KeepingLane<routine,
// DefaultNaNF, MinusInfinityF>. Every special lane of a block is settled in the step, denormals included, in a few
// passes told on the bit patterns (which raise no flag): the sign bit takes the default NaN in every negative lane,
// then the zeros and denormals (told by one compare on the magnitude) take -inf, then +inf and the NaNs their square
// (taken of 0.0 in the other lanes, which raises nothing); each later pass overrides the earlier ones where its class
// holds. The denormal lanes, whose class depends on the denormals-are-zero mode, then take the lane routine itself,
// one after the other (lanes in a block are rarely denormal), and its result and status. The lanes told are those of
// the special-lane test of the logarithms (every lane that is not a positive normal number), so that a block with
// special lanes never goes through the scratch block.
struct LogLaneBlend {
  // The lane routine on the denormal lanes `lanes` of x (r: their results so far), the lanes that then carry a
  // domain error or a singularity added to `domain` and `singular` (bits of these eight lanes).
  template <class Lane>
  [[gnu::always_inline]] static __m256 DenormalLanes(__m256 x, __m256 r, uint32_t lanes, Lane& lane, uint32_t& domain,
                                                uint32_t& singular) {
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, x);
    _mm256_store_ps(out, r);
    for (; lanes; lanes &= lanes - 1) {
      const int i = __builtin_ctz(lanes);
      const int s = lane(&in[i], &out[i]);
      if (s == tulStsDomain) domain |= 1u << i;
      if (s == tulStsSingularity) singular |= 1u << i;
    }
    return _mm256_load_ps(out);
  }
  template <int kGroups, class Lane>
  [[gnu::always_inline]] static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane& lane) {
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), inf = _mm256_set1_epi32(0x7F800000);
    const __m256i normal = _mm256_set1_epi32(0x00800000);
    __m256 square[kGroups], low[kGroups];
    uint32_t sign = 0, squareBits = 0, lowBits = 0;
    for (int k = 0; k < kGroups; ++k) {
      const __m256i b = _mm256_castps_si256(x[k]);
      const __m256i a = _mm256_and_si256(b, magnitude);
      square[k] = _mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(a, inf), _mm256_cmpeq_epi32(b, inf)));
      low[k] = _mm256_castsi256_ps(_mm256_cmpgt_epi32(normal, a));
      sign |= static_cast<uint32_t>(_mm256_movemask_ps(x[k])) << (8 * k);
      squareBits |= static_cast<uint32_t>(_mm256_movemask_ps(square[k])) << (8 * k);
      lowBits |= static_cast<uint32_t>(_mm256_movemask_ps(low[k])) << (8 * k);
    }
    vecmath::SettledLanes v;
    v.done = sign | squareBits | lowBits;
    if (!v.done) return v;
    // the denormals among the zeros and denormals
    uint32_t tiny = 0;
    if (lowBits) {
      for (int k = 0; k < kGroups; ++k) {
        const __m256i a = _mm256_and_si256(_mm256_castps_si256(x[k]), magnitude);
        const __m256 zero = _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
        tiny |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_andnot_ps(zero, low[k]))) << (8 * k);
      }
    }
    uint32_t domain = sign & ~(squareBits | lowBits);  // -inf and the negative normal numbers
    uint32_t singular = lowBits & ~tiny;               // the zeros
    const __m256 r0 = _mm256_set1_ps(domain ? lane.value0() : 0.0f);
    const __m256 r1 = _mm256_set1_ps(singular ? lane.value1() : 0.0f);
    for (int k = 0; k < kGroups; ++k) {
      const __m256 s = _mm256_and_ps(x[k], square[k]);
      __m256 res = _mm256_blendv_ps(r[k], r0, x[k]);
      res = _mm256_blendv_ps(res, r1, low[k]);
      r[k] = _mm256_blendv_ps(res, _mm256_mul_ps(s, s), square[k]);
    }
    if (tiny) {
#pragma GCC unroll 4
      for (int k = 0; k < kGroups; ++k) {
        if (const uint32_t t = (tiny >> (8 * k)) & 0xFF) {
          uint32_t d = 0, s = 0;
          r[k] = DenormalLanes(x[k], r[k], t, lane, d, s);
          domain |= d << (8 * k);
          singular |= s << (8 * k);
        }
      }
    }
    v.report[0] = domain;
    v.report[1] = singular;
    v.status[0] = tulStsDomain;
    v.status[1] = tulStsSingularity;
    return v;
  }
};

// LogLaneBlend with a shorter road for the blocks whose special lanes are all negative normal numbers (most blocks
// on inputs drawn over the whole range, zeros, denormals, infinities and NaNs being rare): each takes the default NaN
// (value0) with a domain error, blended on its sign bit, exactly as LogLaneBlend gives them (its other classes are
// then empty, and its square would be taken of 0.0). The other blocks go through LogLaneBlend; kOutOfLine: through a
// call, out of the main loop's way (the faster form for kernels with blocks of eight).
template <bool kOutOfLine = false>
struct LogSignBlend {
  template <int kGroups, class Lane>
  [[gnu::noinline]] static vecmath::SettledLanes Others(const __m256* x, __m256* r, Lane& lane) {
    return LogLaneBlend::Settle<kGroups>(x, r, lane);
  }
  template <int kGroups, class Lane>
  [[gnu::always_inline]] static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane& lane) {
    uint32_t sign = 0, other = 0;
    for (int k = 0; k < kGroups; ++k) {
      const __m256i a = _mm256_and_si256(_mm256_castps_si256(x[k]), _mm256_set1_epi32(0x7FFFFFFF));
      // magnitudes that are not those of a normal number: zeros, denormals, infinities and NaNs of either sign
      const __m256i o = _mm256_cmpgt_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(0x7F800000)),
                                           _mm256_set1_epi32(-16777217));
      sign |= static_cast<uint32_t>(_mm256_movemask_ps(x[k])) << (8 * k);
      other |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(o))) << (8 * k);
    }
    if (other) {
      if constexpr (kOutOfLine) return Others<kGroups>(x, r, lane);
      return LogLaneBlend::Settle<kGroups>(x, r, lane);
    }
    vecmath::SettledLanes v;
    if (!sign) return v;
    v.done = sign;
    v.report[0] = sign;
    v.status[0] = tulStsDomain;
    v.status[1] = tulStsSingularity;
    const __m256 nan = _mm256_set1_ps(lane.value0());
    for (int k = 0; k < kGroups; ++k) r[k] = _mm256_blendv_ps(r[k], nan, x[k]);
    return v;
  }
};
#endif

// The block-loop low-accuracy and 11-bit logarithm kernels of the E7 table (blocks of B that move after a special
// element) and their element routine: `formula` for a positive normal element; -inf and 18 for a zero; the NaN
// 0xFFC00000 and 19 for a negative element or -inf; x * 2^126 for +inf and NaNs (a NaN comes back quiet); a
// positive denormal scaled by 2^126 through the formula, plus `correction` (-126 times the logarithm of 2) last.
// A denormal that the caller's denormals-are-zero mode reads as zero is a zero: -inf and 18.
template <class Formula>
inline void LogE7Element(const float* src, float* dst, int n, int& status, Formula formula, float correction) {
  const float x = src[n];
  const uint32_t b = Bits(x);
  if (b - 0x00800000u < 0x7F000000u) {
    dst[n] = formula(Splat<VF4>(x))[0];
  } else if ((b & 0x7FFFFFFFu) == 0) {
    dst[n] = FromBits(0xFF800000u);
    status = tulStsSingularity;
  } else if (b - 0x80000001u <= 0xFF800000u - 0x80000001u) {
    dst[n] = FromBits(0xFFC00000u);
    status = tulStsDomain;
  } else if (b & 0x7F800000u) {
    dst[n] = x * 0x1p126f;
  } else {
    const float y = x * Opaque(0x1p126f);
    if (y == 0.0f) {
      dst[n] = FromBits(0xFF800000u);
      status = tulStsSingularity;
    } else {
      dst[n] = formula(Splat<VF4>(y))[0] + correction;
    }
  }
}

template <int B, class Formula>
StatusCode LogE7Kernel(const float* src, float* dst, int len, Formula formula, float correction) {
  return BlockKernel<B, true>(
      src, dst, len, [](const float* p) { return AnyNotPositiveNormal<B>(p); }, formula,
      [&](int i, int& status) { LogE7Element(src, dst, i, status, formula, correction); });
}

}  // namespace quillon::QUILLON_CODE_NS::explog
