// Signed 32-bit products with scale factor: Mul, the in-place Mul, AddProduct, the low-half Mul_Low and MulC.
//
// Level mx, the sign class at every level, Mul_Low and MulC compute exactly in 64-bit integers. The other levels
// run Mul and AddProduct in double precision: a product (and for AddProduct the sum with the accumulator) is
// rounded to double, clamped to the 32-bit range and rounded to an integer under round-to-nearest. That is exact
// while the values stay within 2^53 and can move a scaled result by one unit beyond.
#include <immintrin.h>

#include "frame/level.h"
#include "frame/scale.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/mul/mul_int.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using scale::Class;

// ---------------------------------------------------------------------------------------------------------------
// Exact rule

inline int32_t Exact(Class c, int64_t v, int sf) {
  switch (c) {
    case Class::kNoScale: return scale::Saturate<int32_t>(v);
    case Class::kHalf:
    case Class::kDown: return scale::Down<int32_t>(v, sf);
    case Class::kUp: return scale::Up<int32_t>(v, -sf);
    default: return scale::Sign<int32_t>(v);
  }
}

// d[i] = rule(a[i] * b[i] (+ c[i])); c may be null. In ascending order, each element read before it is written.
void ExactLoop(Class cls, const int32_t* a, const int32_t* b, const int32_t* c, int32_t* d, std::ptrdiff_t len,
               int sf) {
  scale::ByClass(cls, sf, [&](auto fixed, int) {
    constexpr Class k = decltype(fixed)::value;
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      const int64_t v = mul::Prod(a[i], b[i]) + (c ? c[i] : 0);
      d[i] = Exact(k, v, sf);
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Double-precision rule (levels m7 to l9)

inline double Clamp32(double t) {
  t = t < 2147483647.0 ? t : 2147483647.0;
  return t > -2147483648.0 ? t : -2147483648.0;
}

// What the double kernels compute: Mul (kAcc false) or AddProduct (kAcc true), unscaled (truncating the whole
// number) or scaled (rounding to nearest under the round-to-nearest mode set by the caller of the kernel).
template <bool kAcc, bool kScaled>
struct DoubleRule {
  double s;  // 2^-sf for the scaled forms

  int32_t One(int32_t a, int32_t b, int32_t c) const {
    double t;
    if constexpr (kAcc) {
      t = static_cast<double>(a) * static_cast<double>(b);
      t = t + static_cast<double>(c);
      if constexpr (kScaled) t = t * s;
    } else if constexpr (kScaled) {
      t = (static_cast<double>(a) * s) * static_cast<double>(b);
    } else {
      t = static_cast<double>(a) * static_cast<double>(b);
    }
    t = Clamp32(t);
    if constexpr (kScaled) return _mm_cvtsd_si32(_mm_set_sd(t));
    else return static_cast<int32_t>(t);
  }

#if QUILLON_LEVEL < QUILLON_E9
  // The low two elements of a4, b4 (and c4) as two 32-bit results in the low half.
  __m128i Pair(__m128i a4, __m128i b4, __m128i c4) const {
    const __m128d A = _mm_cvtepi32_pd(a4), B = _mm_cvtepi32_pd(b4);
    __m128d t;
    if constexpr (kAcc) {
      t = _mm_add_pd(_mm_mul_pd(A, B), _mm_cvtepi32_pd(c4));
      if constexpr (kScaled) t = _mm_mul_pd(t, _mm_set1_pd(s));
    } else if constexpr (kScaled) {
      t = _mm_mul_pd(_mm_mul_pd(A, _mm_set1_pd(s)), B);
    } else {
      t = _mm_mul_pd(A, B);
    }
    t = _mm_max_pd(_mm_min_pd(t, _mm_set1_pd(2147483647.0)), _mm_set1_pd(-2147483648.0));
    return kScaled ? _mm_cvtpd_epi32(t) : _mm_cvttpd_epi32(t);
  }
#endif

  // Four elements at once; at l9 the accumulation is one fused multiply-add.
  void Four(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* d) const {
#if QUILLON_LEVEL >= QUILLON_E9
    const __m256d A = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256d B = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    __m256d t;
    if constexpr (kAcc) {
      const __m256d C = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
#if QUILLON_LEVEL >= QUILLON_L9
      t = _mm256_fmadd_pd(A, B, C);
#else
      t = _mm256_add_pd(_mm256_mul_pd(A, B), C);
#endif
      if constexpr (kScaled) t = _mm256_mul_pd(t, _mm256_set1_pd(s));
    } else if constexpr (kScaled) {
      t = _mm256_mul_pd(_mm256_mul_pd(A, _mm256_set1_pd(s)), B);
    } else {
      t = _mm256_mul_pd(A, B);
    }
    t = _mm256_max_pd(_mm256_min_pd(t, _mm256_set1_pd(2147483647.0)), _mm256_set1_pd(-2147483648.0));
    const __m128i r = kScaled ? _mm256_cvtpd_epi32(t) : _mm256_cvttpd_epi32(t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
#else
    const __m128i a4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i c4 = kAcc ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)) : _mm_setzero_si128();
    const __m128i lo = Pair(a4, b4, c4);
    const __m128i hi = Pair(_mm_srli_si128(a4, 8), _mm_srli_si128(b4, 8), _mm_srli_si128(c4, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(lo, hi));
#endif
  }
};

// The walk of the double kernels: below 7 elements singly; otherwise single elements up to the 16-byte boundary
// of the destination (none when it is not 4-byte aligned), blocks of four, then the rest singly. At l9 the
// accumulating blocks round once and the single elements twice, so the walk decides results there.
template <class Rule>
void DoubleWalk(const Rule& rule, const int32_t* a, const int32_t* b, const int32_t* c, int32_t* d,
                std::ptrdiff_t len) {
  std::ptrdiff_t i = 0;
  auto one = [&](std::ptrdiff_t k) { d[k] = rule.One(a[k], b[k], c ? c[k] : 0); };
  if (len >= 7) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(d);
    if (addr % 4 == 0) {
      const std::ptrdiff_t head = static_cast<std::ptrdiff_t>(((0 - addr) & 15) / 4);
      for (; i < head; ++i) one(i);
    }
    const std::ptrdiff_t end = i + (len - i) / 4 * 4;
    for (; i < end; i += 4) rule.Four(a + i, b + i, c ? c + i : nullptr, d + i);
  }
  for (; i < len; ++i) one(i);
}

template <bool kAcc>
void DoubleKernel(bool scaled, int sf, const int32_t* a, const int32_t* b, const int32_t* c, int32_t* d,
                  std::ptrdiff_t len) {
  if (!scaled) {
    DoubleWalk(DoubleRule<kAcc, false>{1.0}, a, b, c, d, len);
  } else {
    mul::WithNearestRounding([&]() __attribute__((noinline)) {
      DoubleWalk(DoubleRule<kAcc, true>{frame::ScaleMultiplier(sf)}, a, b, c, d, len);
    });
  }
}

// Mul (c null) and AddProduct (c the accumulator) for every class but the zero fill.
template <bool kAcc>
void ownsMul_32s(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* d, std::ptrdiff_t len, int sf,
                 Class cls) {
  if (kLevel == kMX || cls == Class::kSign) {
    ExactLoop(cls, a, b, c, d, len, sf);
  } else {
    DoubleKernel<kAcc>(cls != Class::kNoScale, sf, a, b, c, d, len);
  }
}

}  // namespace

StatusCode tulsMul_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pDst, int len, int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = scale::Classify(scaleFactor, mul::kMul32s);
  if (cls == Class::kZero) return tulsZero_32s(pDst, len);
  ownsMul_32s<false>(pSrc1, pSrc2, nullptr, pDst, len, scaleFactor, cls);
  return tulStsNoErr;
}

StatusCode tulsMul_32s_ISfs(const int32_t* pSrc, int32_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrc || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = scale::Classify(scaleFactor, mul::kMul32s);
  if (cls == Class::kZero) return tulsZero_32s(pSrcDst, len);
  ownsMul_32s<false>(pSrc, pSrcDst, nullptr, pSrcDst, len, scaleFactor, cls);
  return tulStsNoErr;
}

StatusCode tulsAddProduct_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pSrcDst, int len,
                                  int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = scale::Classify(scaleFactor, mul::kAddProd32s);
  if (cls == Class::kZero) return tulsZero_32s(pSrcDst, len);
  ownsMul_32s<true>(pSrc1, pSrc2, pSrcDst, pSrcDst, len, scaleFactor, cls);
  return tulStsNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Low half: the low 32 bits of p, p >> n (toward minus infinity) or p << m; saturation only below -31.

namespace {

inline int32_t Low(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool Apart(const void* s, const void* d, std::ptrdiff_t bytes) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(s), b = reinterpret_cast<uintptr_t>(d);
  return a + static_cast<uintptr_t>(bytes) <= b || b + static_cast<uintptr_t>(bytes) <= a;
}

}  // namespace

StatusCode tulsMul_Low_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pDst, int len, int scaleFactor) {
  if (!pSrc1 || !pSrc2 || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const int sf = scaleFactor;
  if (sf > 62) return tulsZero_32s(pDst, len);
  const std::ptrdiff_t n = len;
  if (sf < -31) {
    for (std::ptrdiff_t i = 0; i < n; ++i) pDst[i] = scale::Sign<int32_t>(mul::Prod(pSrc1[i], pSrc2[i]));
    return tulStsNoErr;
  }
  if (sf > 0) {
    for (std::ptrdiff_t i = 0; i < n; ++i) pDst[i] = Low(static_cast<uint64_t>(mul::Prod(pSrc1[i], pSrc2[i]) >> sf));
    return tulStsNoErr;
  }
  // Plain and left shift: the low half of p * 2^m is the low half of p shifted within 32 bits.
  const int m = -sf;
  std::ptrdiff_t i = 0;
  if (n > 6 && Apart(pSrc1, pDst, 4 * n) && Apart(pSrc2, pDst, 4 * n)) {
    using VU = simd::Vec<uint32_t>;
    constexpr int kE = simd::kLanes<VU>;
    for (; i + kE <= n; i += kE) {
      const VU p = simd::Load<VU>(pSrc1 + i) * simd::Load<VU>(pSrc2 + i);
      simd::Store(pDst + i, p << m);
    }
  }
  for (; i < n; ++i) pDst[i] = Low(static_cast<uint64_t>(mul::Prod(pSrc1[i], pSrc2[i])) << m);
  return tulStsNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Constant factor: exact at every level.

namespace {

void ownsMulC_32s(const int32_t* s, int32_t val, int32_t* d, std::ptrdiff_t len, int sf, Class cls) {
  const int64_t v = val;
  scale::ByClass(cls, sf, [&](auto fixed, int) {
    constexpr Class k = decltype(fixed)::value;
    for (std::ptrdiff_t i = 0; i < len; ++i) d[i] = Exact(k, s[i] * v, sf);
  });
}

}  // namespace

StatusCode tulsMulC_32s_Sfs(const int32_t* pSrc, int32_t val, int32_t* pDst, int len, int scaleFactor) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = scale::Classify(scaleFactor, mul::kMul32s);
  if (val == 0 || cls == Class::kZero) return tulsZero_32s(pDst, len);
  if (scaleFactor == 0 && val == 1) return tulsCopy_32s(pSrc, pDst, len);
  ownsMulC_32s(pSrc, val, pDst, len, scaleFactor, cls);
  return tulStsNoErr;
}

StatusCode tulsMulC_32s_ISfs(int32_t val, int32_t* pSrcDst, int len, int scaleFactor) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const Class cls = scale::Classify(scaleFactor, mul::kMul32s);
  if (val == 0 || cls == Class::kZero) return tulsZero_32s(pSrcDst, len);
  if (scaleFactor == 0 && val == 1) return tulStsNoErr;
  ownsMulC_32s(pSrcDst, val, pSrcDst, len, scaleFactor, cls);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
