// Phase (argument) of single-precision complex values, in radians from -pi to pi, and the Cartesian to polar
// conversions built from the magnitude and the phase of the same level.
//   mx:      the double-precision atan2 of each element rounded to single precision; (+-0, +-0) gives +0.
//   m7..l9:  a single-precision rational approximation of the arctangent on reciprocal estimates refined by one
//            Newton step (true divisions for a group of four elements holding a real part of magnitude 1e36 or
//            more, or one that is not finite); elements with a zero, infinite or NaN real part or an infinite or
//            NaN imaginary part take a table of special values; the kernel clears the invalid-operation and
//            underflow flags before it returns.
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/complex.h"
#include "vector/complex/atan.h"
#include "vector/complex/cplx_simd.h"
#include "vector/div/div_simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using cx::kL;
using cx::V;
using M = dv::MaskOf<V>;

// The special-value table of the vector levels, decided on the bit patterns.
float SpecialPhase(float x, float y) {
  const uint32_t ax = Bits(x) & 0x7fffffffu, ay = Bits(y) & 0x7fffffffu;
  const uint32_t sign = Bits(y) & 0x80000000u;
  auto signed_ = [sign](float v) { return FromBits(Bits(v) | sign); };
  if (ax > 0x7f800000u) return FromBits(ax);
  if (ay > 0x7f800000u) return FromBits(ay);
  if (ax == 0) return ay == 0 ? 0.0f : signed_(cx::kHalfPi);
  if (ax == 0x7f800000u) {
    if (Bits(x) >> 31) return signed_(ay == 0x7f800000u ? cx::kThreeQuarterPi : cx::kPi);
    return ay == 0x7f800000u ? signed_(cx::kQuarterPi) : 0.0f;
  }
  return signed_(cx::kHalfPi);  // finite non-zero x, infinite y
}

// Lanes the special table decides: real part zero, infinite or NaN; imaginary part infinite or NaN.
inline int SpecialLanes(V x, V y) {
  const M abs = simd::Splat<M>(0x7fffffff), inf = simd::Splat<M>(0x7f800000);
  const M bx = dv::Bits(x) & abs, by = dv::Bits(y) & abs;
  return dv::MoveMask((bx == M{}) | (bx >= inf) | (by >= inf));
}

// Lanes of the groups of four that hold a lane of m.
inline M GroupsOfFour(int m) {
  M g{};
  for (int i = 0; i < kL; ++i) g[i] = (m >> (i & ~3)) & 0xF ? -1 : 0;
  return g;
}

// The phase of every lane on estimates (special lanes give meaningless values here).
inline V PhaseLanes(V x, V y) {
  const V ax = dv::Abs(x), ay = dv::Abs(y);
  const V axz = dv::Select(ax == V{}, simd::Splat<V>(1.0f), ax);
  const int big = dv::MoveMask(!(axz < simd::Splat<V>(1.0e36f)));
  V t = cx::RcpRefined(ay, axz);
  if (big != 0) t = dv::Select(GroupsOfFour(big), ay / axz, t);
  return cx::Quadrant(cx::AtanRatio(t), x, y);
}

// n results (n <= kL) of the lanes of x and y to dst; special lanes are patched before anything is stored.
inline void PhaseStep(V x, V y, float* dst, int n) {
  V r = PhaseLanes(x, y);
  const int sp = SpecialLanes(x, y);
  if (sp != 0) {
    for (int k = 0; k < kL; ++k)
      if ((sp >> k) & 1) r[k] = SpecialPhase(x[k], y[k]);
  }
  if (n == kL) simd::Store(dst, r);
  else dv::StorePart(dst, r, n);
}

inline void ClearInvalidAndUnderflow() {
  const uint32_t c = dv::GetCsr();
  if ((c & 0x11u) != 0) dv::SetCsr(c & ~0x11u);
}

void PhaseParts(const float* re, const float* im, float* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) PhaseStep(simd::Load<V>(re + i), simd::Load<V>(im + i), dst + i, kL);
  if (i < len) {
    const int n = len - i;
    PhaseStep(dv::LoadPart<V>(re + i, n, 1.0f), dv::LoadPart<V>(im + i, n, 1.0f), dst + i, n);
  }
  ClearInvalidAndUnderflow();
}

void PhaseInterleaved(const float* src, float* dst, int len) {
  int i = 0;
  for (; len - i >= kL; i += kL) {
    V x, y;
    cx::LoadParts(src + 2 * i, x, y);
    PhaseStep(x, y, dst + i, kL);
  }
  if (i < len) {
    const int n = len - i;
    V x = simd::Splat<V>(1.0f), y = x;
    for (int k = 0; k < n; ++k) {
      x[k] = cx::At(src, 2 * (i + k));
      y[k] = cx::At(src, 2 * (i + k) + 1);
    }
    PhaseStep(x, y, dst + i, n);
  }
  ClearInvalidAndUnderflow();
}

inline float GenericPhase(float x, float y) {
  if (x == 0.0f && y == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

}  // namespace

StatusCode tulsPhase_32f(const float* pSrcRe, const float* pSrcIm, float* pDst, int len) {
  if (pSrcRe == nullptr || pSrcIm == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) cx::Put(pDst, i, GenericPhase(cx::At(pSrcRe, i), cx::At(pSrcIm, i)));
  } else {
    PhaseParts(pSrcRe, pSrcIm, pDst, len);
  }
  return tulStsNoErr;
}

StatusCode tulsPhase_32fc(const Complex32f* pSrc, float* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    for (int i = 0; i < len; ++i) {
      const Complex32f z = cx::At(pSrc, i);
      cx::Put(pDst, i, GenericPhase(z.re, z.im));
    }
  } else {
    PhaseInterleaved(reinterpret_cast<const float*>(pSrc), pDst, len);
  }
  return tulStsNoErr;
}

// Magnitudes first, then phases (also after a failed magnitude pass); the first status that is not 0 wins.
StatusCode tulsCartToPolar_32f(const float* pSrcRe, const float* pSrcIm, float* pDstMagn, float* pDstPhase,
                               int len) {
  const StatusCode s1 = tulsMagnitude_32f(pSrcRe, pSrcIm, pDstMagn, len);
  const StatusCode s2 = tulsPhase_32f(pSrcRe, pSrcIm, pDstPhase, len);
  return s1 != tulStsNoErr ? s1 : s2;
}

StatusCode tulsCartToPolar_32fc(const Complex32f* pSrc, float* pDstMagn, float* pDstPhase, int len) {
  const StatusCode s1 = tulsMagnitude_32fc(pSrc, pDstMagn, len);
  const StatusCode s2 = tulsPhase_32fc(pSrc, pDstPhase, len);
  return s1 != tulStsNoErr ? s1 : s2;
}

}  // namespace quillon::QUILLON_LEVEL_NS
