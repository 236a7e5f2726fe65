// Magnitude of single-precision complex values: the square root of the single-precision sum of squares, without
// scaling (a sum that overflows gives +Inf, one that underflows to zero gives +0). How the root is formed by level:
//   mx (both forms), e9 and l9 (two-array form): the correctly rounded square root;
//   m7..e9 (interleaved form): the reciprocal-square-root estimate with one Newton step; a group of 8 results
//     (or the partial last group) holding a sum that is not above 2^-126, +Inf or NaN is computed exactly as a whole;
//   m7..y8 (two-array form): the one-step estimate lane by lane, with exact results for zero, subnormal, infinite
//     and NaN sums;
//   l9 (interleaved form): a second-order correction of the estimate over blocks of 16 (a block holding a zero,
//     subnormal, infinite or NaN sum is computed exactly), head and tail through the short-tail root routine, and
//     the control register guarded around the call.
// l9 fuses the sum of squares of the two-array form, and of the head and tail of the interleaved form.
#include "frame/level.h"
#include "frame/simd.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"

#include <cstdint>
#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::V;

constexpr float kTiny = 0x1p-126f;
constexpr float kInf = __builtin_inff();

template <class T>
inline T Sum(T re, T im) {
  return cx::SumSquares(re, im);
}

// ---- one-step estimates ----------------------------------------------------------------------------------------
// (t * -0.5) * (u - 3), y the estimate of 1/sqrt(s), t = s*y, u = y*t.
template <class T>
inline T OneStep(T s, T y) {
  const T t = cx::Rounded(s * y);
  const T u = cx::Rounded(y * t);
  return cx::Rounded(t * T(-0.5f)) * (u - T(3.0f));
}
template <class VV>
inline VV OneStepV(VV s) {
  const VV y = dv::Rsqrt(s);
  const VV t = cx::Rounded(s * y);
  const VV u = cx::Rounded(y * t);
  return cx::Rounded(t * simd::Splat<VV>(-0.5f)) * (u - simd::Splat<VV>(3.0f));
}

// ---- interleaved form, m7..e9 ----------------------------------------------------------------------------------
inline float HeadRoot(float s) {
  if (!(s >= kTiny) || s == kInf) return dv::SqrtScalar(s);
  return OneStep(s, dv::RsqrtScalar(s));
}

// Sums of 8 elements (n of them valid; the other lanes repeat valid ones) in NV vectors of the level's width.
constexpr int kNV = 8 / kL > 0 ? 8 / kL : 1;
inline void GroupRoots(V (&s)[kNV]) {
  bool special = false;
  for (int j = 0; j < kNV; ++j) special |= dv::Any(!((s[j] > simd::Splat<V>(kTiny)) & (s[j] < simd::Splat<V>(kInf))));
  for (int j = 0; j < kNV; ++j) s[j] = special ? dv::Sqrt(s[j]) : OneStepV(s[j]);
}

void MagnitudeGroups(const float* src, float* dst, int len) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(dst);
  int i = static_cast<int>(((16 - (a & 0xC)) & 0xC) / 4);
  if (i > len) i = len;
  for (int k = 0; k < i; ++k) cx::Put(dst, k, HeadRoot(Sum(cx::At(src, 2 * k), cx::At(src, 2 * k + 1))));
  for (; len - i >= 8; i += 8) {
    V s[kNV];
    for (int j = 0; j < kNV; ++j) {
      s[j] = cx::LoadSumSquares(src + 2 * (i + j * kL));
    }
    GroupRoots(s);
    for (int j = 0; j < kNV; ++j) simd::Store(dst + i + j * kL, s[j]);
  }
  if (i < len) {
    const int n = len - i;
    alignas(32) float sums[8];
    for (int k = 0; k < 8; ++k) {
      const int e = i + (k < n ? k : n - 1);
      sums[k] = Sum(cx::At(src, 2 * e), cx::At(src, 2 * e + 1));
    }
    V s[kNV];
    for (int j = 0; j < kNV; ++j) s[j] = simd::Load<V>(sums + j * kL);
    GroupRoots(s);
    for (int j = 0; j < kNV; ++j) simd::Store(sums + j * kL, s[j]);
    for (int k = 0; k < n; ++k) cx::Put(dst, i + k, sums[k]);
  }
}

// ---- interleaved form, l9 --------------------------------------------------------------------------------------
#if QUILLON_LEVEL >= QUILLON_L9

// Masks every exception for the call when the caller has unmasked one; gives back the caller's masks, controls and
// invalid and divide-by-zero flags, leaving the denormal, overflow, underflow and precision flags raised meanwhile.
struct MagnitudeCsrGuard {
  uint32_t saved;
  MagnitudeCsrGuard() : saved(dv::GetCsr()) {
    if ((saved & 0x1F80u) != 0x1F80u) dv::SetCsr((saved | 0x1F80u) & ~0x1Fu);
  }
  ~MagnitudeCsrGuard() {
    const uint32_t now = dv::GetCsr();
    if ((now & ~0x20u) != (saved & ~0x20u)) dv::SetCsr((saved & ~0x3Au) | (now & 0x3Au));
  }
};

inline VF8 SecondOrder(VF8 s) {
  const VF8 y = dv::Rsqrt(s);
  const VF8 t = s * y;
  const VF8 e = simd::Fma(-t, y, simd::Splat<VF8>(1.0f));
  const VF8 p = simd::Fma(simd::Splat<VF8>(0.375f), e, simd::Splat<VF8>(0.5f));
  const VF8 q = e * y;
  return simd::Fma(p, q, y) * s;
}

// Roots of the fused sums of n elements (n <= 15) by the short-tail routine (in an aligned block, since dst may be
// at any address).
inline void ShortRun(const float* src, float* dst, int n) {
  alignas(32) float sums[16];
  for (int k = 0; k < n; ++k) sums[k] = cx::FusedSumSquares(cx::At(src, 2 * k), cx::At(src, 2 * k + 1));
  ownsSqrtTail_32f(sums, sums, n);
  std::memcpy(dst, sums, sizeof(float) * static_cast<size_t>(n));
}

inline auto Normal(VF8 s) { return (s >= simd::Splat<VF8>(kTiny)) & (s < simd::Splat<VF8>(kInf)); }

// A destination that is not 4-byte aligned: each element by itself, or for 16 to 56 elements blocks of 16 and 8
// in the one-step form with fused sums (a block holding a special sum computed exactly).
void MisalignedRun(const float* src, float* dst, int len) {
  int i = 0;
  if (len >= 16 && len <= 56) {
    auto block = [&](int nv) {
      VF8 s[2];
      bool special = false;
      for (int j = 0; j < nv; ++j) {
        VF8 re, im;
        cx::LoadParts(src + 2 * (i + 8 * j), re, im);
        s[j] = cx::FusedSumSquares(re, im);
        special |= dv::MoveMask(Normal(s[j])) != 0xFF;
      }
      for (int j = 0; j < nv; ++j) {
        VF8 r;
        if (special) {
          r = dv::Sqrt(s[j]);
        } else {
          const VF8 y = dv::Rsqrt(s[j]);
          const VF8 t = cx::Rounded(s[j] * y);
          const VF8 u = cx::Rounded(y * t);
          r = cx::Rounded(t * (u - simd::Splat<VF8>(3.0f))) * simd::Splat<VF8>(-0.5f);
        }
        simd::Store(dst + i + 8 * j, r);
      }
    };
    for (; len - i >= 16; i += 16) block(2);
    if (len - i >= 8) {
      block(1);
      i += 8;
    }
  }
  for (; i < len; ++i) cx::Put(dst, i, dv::SqrtScalar(cx::FusedSumSquares(cx::At(src, 2 * i), cx::At(src, 2 * i + 1))));
}

// Both halves' estimates, or both halves' exact roots when an estimate is not finite (see below).
inline void Block16(const float* src, float* dst) {
  const VF8 s0 = cx::LoadSumSquares<VF8>(src), s1 = cx::LoadSumSquares<VF8>(src + 16);
  const VF8 r0 = SecondOrder(s0), r1 = SecondOrder(s1);
  // Any lane of the larger bit pattern (unsigned) is NaN or +Inf exactly when some lane of r0 or r1 is.
  const __m256i top = _mm256_max_epu32(reinterpret_cast<__m256i>(r0), reinterpret_cast<__m256i>(r1));
  const __m256 bad = _mm256_cmp_ps(_mm256_castsi256_ps(top), _mm256_set1_ps(kInf), _CMP_NLT_UQ);
  if (_mm256_movemask_ps(bad) == 0) {
    simd::Store(dst, r0);
    simd::Store(dst + 8, r1);
  } else {
    simd::Store(dst, dv::Sqrt(s0));
    simd::Store(dst + 8, dv::Sqrt(s1));
  }
}

void MagnitudeL9(const float* src, float* dst, int len) {
  MagnitudeCsrGuard guard;
  const uintptr_t a = reinterpret_cast<uintptr_t>(dst);
  int i = 0;
  if ((a & 0x1c) != 0) {
    i = 8 - static_cast<int>((a % 32) / 4);
    if (i > len) i = len;
    ShortRun(src, dst, i);
  }
  if (a % 4 != 0) {
    if (i < len) MisalignedRun(src + 2 * i, dst + i, len - i);
    return;
  }
  // A zero, +Inf or NaN sum makes its estimate NaN and a subnormal sum makes it +Inf (the reciprocal-square-root
  // estimate of a subnormal is infinite), while every normal sum gives a finite estimate: a block whose estimates
  // are not all finite holds a special sum and is computed exactly.
  for (; len - i >= 32; i += 32) {
    Block16(src + 2 * i, dst + i);
    Block16(src + 2 * i + 32, dst + i + 16);
  }
  if (len - i >= 16) {
    Block16(src + 2 * i, dst + i);
    i += 16;
  }
  if (i < len) ShortRun(src + 2 * i, dst + i, len - i);
}
#endif

// ---- two-array form --------------------------------------------------------------------------------------------
// ((3 - u) * 0.5) * t lane by lane; a zero sum takes its estimate of 3.0 (giving +0), subnormal, infinite and NaN
// sums take the exact root.
inline V OneStepParts(V s) {
  const auto zero = s == V{};
  const V y = dv::Rsqrt(dv::Select(zero, simd::Splat<V>(3.0f), s));
  const V t = cx::Rounded(s * y);
  const V u = cx::Rounded(y * t);
  const V r = cx::Rounded((simd::Splat<V>(3.0f) - u) * simd::Splat<V>(0.5f)) * t;
  const auto exact = ~zero & ~((s >= simd::Splat<V>(kTiny)) & (s < simd::Splat<V>(kInf)));
  if (!dv::Any(exact)) return r;
  return dv::Select(exact, dv::Sqrt(s), r);
}

template <class RootV>
void MagnitudeParts(const float* re, const float* im, float* dst, int len, RootV root) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    const V a = simd::Load<V>(re + i), b = simd::Load<V>(im + i);
#if QUILLON_LEVEL >= QUILLON_L9
    simd::Store(dst + i, root(cx::FusedSumSquares(a, b)));
#else
    simd::Store(dst + i, root(Sum(a, b)));
#endif
  }
  if (i < len) {
    const int n = len - i;
    V a = dv::LoadPart<V>(re + i, n, 1.0f), b = dv::LoadPart<V>(im + i, n, 1.0f);
#if QUILLON_LEVEL >= QUILLON_L9
    dv::StorePart(dst + i, root(cx::FusedSumSquares(a, b)), n);
#else
    dv::StorePart(dst + i, root(Sum(a, b)), n);
#endif
  }
}

void MagnitudeExact(const float* src, float* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    simd::Store(dst + i, dv::Sqrt(cx::LoadSumSquares(src + 2 * i)));
  }
  for (; i < len; ++i) cx::Put(dst, i, dv::SqrtScalar(Sum(cx::At(src, 2 * i), cx::At(src, 2 * i + 1))));
}

}  // namespace

StatusCode tulsMagnitude_32fc(const Complex32f* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const float* src = reinterpret_cast<const float*>(pSrc);
  if constexpr (kLevel == kMX) {
    MagnitudeExact(src, pDst, len);
  } else if constexpr (kLevel <= kE9) {
    MagnitudeGroups(src, pDst, len);
  } else {
#if QUILLON_LEVEL >= QUILLON_L9
    MagnitudeL9(src, pDst, len);
#endif
  }
  return tulStsNoErr;
}

StatusCode tulsMagnitude_32f(const float* pSrcRe, const float* pSrcIm, float* pDst, int len) {
  if (pSrcRe == nullptr || pSrcIm == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel >= kM7 && kLevel <= kY8) {
    MagnitudeParts(pSrcRe, pSrcIm, pDst, len, [](V s) { return OneStepParts(s); });
  } else {
    MagnitudeParts(pSrcRe, pSrcIm, pDst, len, [](V s) { return dv::Sqrt(s); });
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
