// Reversal of element order, out of place or in place, for elements of 1, 2, 4 and 8 bytes. Elements move as
// bit patterns; vector lanes are reversed with shuffles, so floating-point data is never touched by arithmetic.
#include "frame/level.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "frame/simd.h"
#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

template <class V, std::size_t... I>
inline V ReverseLanes(V v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, (sizeof...(I) - 1 - I)...);
}
template <class V>
inline V Reverse(V v) {
#if QUILLON_LEVEL >= QUILLON_L9
  // 32 bytes of 1- or 2-byte lanes: exchange the two 16-byte halves, then reverse within each half.
  if constexpr (sizeof(V) == 32 && sizeof(v[0]) <= 2) {
    const __m256i x = _mm256_permute4x64_epi64(reinterpret_cast<__m256i>(v), 0x4E);
    const __m256i m = sizeof(v[0]) == 1
                          ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                             11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                          : _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13,
                                             10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    return reinterpret_cast<V>(_mm256_shuffle_epi8(x, m));
  }
#endif
#if QUILLON_LEVEL < QUILLON_U8
  // Without a byte shuffle: reverse the 4-byte words, then the 2-byte halves of each, then the bytes of each half.
  if constexpr (sizeof(V) == 16 && sizeof(v[0]) <= 2) {
    __m128i x = _mm_shuffle_epi32(reinterpret_cast<__m128i>(v), 0x1B);
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    if constexpr (sizeof(v[0]) == 1) x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    return reinterpret_cast<V>(x);
  }
#endif
  return ReverseLanes(v, std::make_index_sequence<simd::kLanes<V>>{});
}

// Half of a vector type: the same lanes in 16 bytes (used for vectors of 32 bytes only).
template <class V>
using HalfOf = simd::Vec<std::remove_cvref_t<decltype(V{}[0])>, 16>;

// dst[k] = src[n - 1 - k]; src and dst do not overlap. E is the element's storage type, V the vector used.
// Whatever is not a whole number of vectors is covered by one more vector that overlaps elements already
// written (with the same values), so only vectors shorter than the narrowest one run element by element.
template <class E, class V>
void ownsFlip(const E* src, E* dst, std::size_t n) {
  constexpr std::size_t L = simd::kLanes<V>;
  static_assert(sizeof(V) == L * sizeof(E));
  if (n < L) {
    if constexpr (sizeof(V) == 32) {
      if (n >= L / 2) {
        using H = HalfOf<V>;
        const H a = gen::LoadVec<H>(src + n - L / 2);
        const H b = gen::LoadVec<H>(src);
        gen::StoreVec(dst, Reverse(a));
        gen::StoreVec(dst + n - L / 2, Reverse(b));
        return;
      }
    }
    for (std::size_t i = 0; i < n; ++i) gen::StoreOne(dst + i, gen::LoadOne(src + n - 1 - i));
    return;
  }
  const E* end = src + n;
  if (n <= 4 * L) {
    // Up to four vectors, straight: two from each end of the source when more than two are needed.
    const V a = gen::LoadVec<V>(end - L);
    const V d = gen::LoadVec<V>(src);
    if (n > 2 * L) {
      const V b = gen::LoadVec<V>(end - 2 * L);
      const V c = gen::LoadVec<V>(src + L);
      gen::StoreVec(dst + L, Reverse(b));
      gen::StoreVec(dst + n - 2 * L, Reverse(c));
    }
    gen::StoreVec(dst, Reverse(a));
    gen::StoreVec(dst + n - L, Reverse(d));
    return;
  }
  std::size_t i = 0;
  // One vector at the start, then continue from the destination's next vector boundary.
  if (gen::ElementAligned(dst, sizeof(E))) {
    gen::StoreVec(dst, Reverse(gen::LoadVec<V>(end - L)));
    i = static_cast<std::size_t>(simd::HeadToAlign(dst, sizeof(V)));
  }
  for (; n - i >= 4 * L; i += 4 * L) {
    const V a = gen::LoadVec<V>(end - i - L);
    const V b = gen::LoadVec<V>(end - i - 2 * L);
    const V c = gen::LoadVec<V>(end - i - 3 * L);
    const V d = gen::LoadVec<V>(end - i - 4 * L);
    gen::StoreVec(dst + i, Reverse(a));
    gen::StoreVec(dst + i + L, Reverse(b));
    gen::StoreVec(dst + i + 2 * L, Reverse(c));
    gen::StoreVec(dst + i + 3 * L, Reverse(d));
  }
  for (; n - i >= L; i += L) gen::StoreVec(dst + i, Reverse(gen::LoadVec<V>(end - i - L)));
  if (i < n) gen::StoreVec(dst + n - L, Reverse(gen::LoadVec<V>(src)));
}

// Exchanges p[k] and p[n - 1 - k] for k below n / 2; the middle element of an odd length is not touched.
template <class E, class V>
void ownsFlip_I(E* p, std::size_t n) {
  constexpr std::size_t L = simd::kLanes<V>;
  E* lo = p;
  E* hi = p + n;
  while (static_cast<std::size_t>(hi - lo) >= 4 * L) {
    const V a = gen::LoadVec<V>(lo);
    const V b = gen::LoadVec<V>(lo + L);
    const V c = gen::LoadVec<V>(hi - L);
    const V d = gen::LoadVec<V>(hi - 2 * L);
    gen::StoreVec(lo, Reverse(c));
    gen::StoreVec(lo + L, Reverse(d));
    gen::StoreVec(hi - L, Reverse(a));
    gen::StoreVec(hi - 2 * L, Reverse(b));
    lo += 2 * L;
    hi -= 2 * L;
  }
  // The middle: two vectors, one from each end, overlapping when fewer than 2L elements remain. Both are read
  // before either is written, and an element both cover receives the same value from each.
  std::size_t m = static_cast<std::size_t>(hi - lo);
  if (m >= 2 * L) {
    const V a = gen::LoadVec<V>(lo);
    const V c = gen::LoadVec<V>(hi - L);
    gen::StoreVec(lo, Reverse(c));
    gen::StoreVec(hi - L, Reverse(a));
    lo += L;
    hi -= L;
    m -= 2 * L;
  }
  if (m >= L) {
    const V a = gen::LoadVec<V>(lo);
    const V c = gen::LoadVec<V>(hi - L);
    gen::StoreVec(lo, Reverse(c));
    gen::StoreVec(hi - L, Reverse(a));
    return;
  }
  if constexpr (sizeof(V) == 32) {
    if (m >= L / 2) {
      using H = HalfOf<V>;
      const H a = gen::LoadVec<H>(lo);
      const H c = gen::LoadVec<H>(hi - L / 2);
      gen::StoreVec(lo, Reverse(c));
      gen::StoreVec(hi - L / 2, Reverse(a));
      return;
    }
  }
  while (hi - lo >= 2) {
    --hi;
    const E a = gen::LoadOne(lo);
    gen::StoreOne(lo, gen::LoadOne(hi));
    gen::StoreOne(hi, a);
    ++lo;
  }
}

// Kept out of line: the out-of-place entries reach it by a tail call and so need no stack frame of their own.
template <class E, class V, class T>
[[gnu::noinline]] StatusCode FlipInPlace(T* pSrcDst, int len) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsFlip_I<E, V>(reinterpret_cast<E*>(pSrcDst), static_cast<std::size_t>(len));
  return tulStsNoErr;
}

template <class E, class V, class T>
StatusCode FlipCopy(const T* pSrc, T* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  ownsFlip<E, V>(reinterpret_cast<const E*>(pSrc), reinterpret_cast<E*>(pDst), static_cast<std::size_t>(len));
  return tulStsNoErr;
}

using V8 = simd::Vec<uint8_t>;
using V16 = simd::Vec<uint16_t>;

}  // namespace

StatusCode tulsFlip_8u_I(uint8_t* pSrcDst, int len) { return FlipInPlace<uint8_t, V8>(pSrcDst, len); }
StatusCode tulsFlip_16u_I(uint16_t* pSrcDst, int len) { return FlipInPlace<uint16_t, V16>(pSrcDst, len); }
StatusCode tulsFlip_32f_I(float* pSrcDst, int len) { return FlipInPlace<uint32_t, VF>(pSrcDst, len); }
StatusCode tulsFlip_32fc_I(Complex32f* pSrcDst, int len) { return FlipInPlace<uint64_t, VD>(pSrcDst, len); }

// Source equal to destination (both null included) is the in-place operation.
StatusCode tulsFlip_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  if (pSrc == pDst) return tulsFlip_8u_I(pDst, len);
  return FlipCopy<uint8_t, V8>(pSrc, pDst, len);
}
StatusCode tulsFlip_16u(const uint16_t* pSrc, uint16_t* pDst, int len) {
  if (pSrc == pDst) return tulsFlip_16u_I(pDst, len);
  return FlipCopy<uint16_t, V16>(pSrc, pDst, len);
}
StatusCode tulsFlip_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == pDst) return tulsFlip_32f_I(pDst, len);
  return FlipCopy<uint32_t, VF>(pSrc, pDst, len);
}
StatusCode tulsFlip_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == pDst) return tulsFlip_32fc_I(pDst, len);
  return FlipCopy<uint64_t, VD>(pSrc, pDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
