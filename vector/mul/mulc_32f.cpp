// Single-precision vectors times a constant: real and complex, out of place and in place.
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/mul/mul_simd.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using mul::kF;

// 128-bit levels (m7 to y8): blocks of 8 after aligning dst to 16 bytes; streaming stores for outputs beyond
// 16384 blocks when both arrays are aligned.
void ownsMulC_32f_Sse(const float* s, float val, float* d, std::ptrdiff_t len) {
  std::ptrdiff_t i = 0;
  const VF4 v = simd::Splat<VF4>(val);
  if (len > 10) {
    if (reinterpret_cast<uintptr_t>(d) % 4 == 0) {
      const std::ptrdiff_t head = mul::AlignHead<16, 4>(d);
      for (; i < head; ++i) d[i] = s[i] * val;
    }
    const std::ptrdiff_t blocks = (len - i) / 8;
    const bool stream = blocks > 16384 && reinterpret_cast<uintptr_t>(d + i) % 16 == 0 &&
                        reinterpret_cast<uintptr_t>(s + i) % 16 == 0 && s != d;
    if (stream) {
      for (std::ptrdiff_t b = 0; b < blocks; ++b, i += 8) {
        simd::StoreStream<VF4>(d + i, simd::Load<VF4>(s + i) * v);
        simd::StoreStream<VF4>(d + i + 4, simd::Load<VF4>(s + i + 4) * v);
      }
      simd::StoreFence();
    } else {
      for (std::ptrdiff_t b = 0; b < blocks; ++b, i += 8) {
        const VF4 r0 = simd::Load<VF4>(s + i) * v, r1 = simd::Load<VF4>(s + i + 4) * v;
        simd::Store(d + i, r0);
        simd::Store(d + i + 4, r1);
      }
    }
  }
  for (; i < len; ++i) d[i] = s[i] * val;
}

void ownsMulC_32f(const float* s, float val, float* d, std::ptrdiff_t len) {
  if constexpr (kLevel >= kM7 && kLevel <= kY8) {
    ownsMulC_32f_Sse(s, val, d, len);
  } else {
    const VF v = simd::Splat<VF>(val);
    mul::Walk<kF, 4>(
        d, len, 2 * kF, [&](std::ptrdiff_t i) { d[i] = s[i] * val; },
        [&](std::ptrdiff_t i) { return simd::Load<VF>(s + i) * v; },
        [&](std::ptrdiff_t i, VF r) { mul::StoreF(d + i, r); });
  }
}

// x*y for the element-by-element path of the out-of-place form when the arrays overlap: at l9 its imaginary part
// keeps x.re*y.im exact where the other paths keep x.im*y.re; the other levels have one formula.
inline Complex32f CMulSwapped(Complex32f x, Complex32f y) {
#if QUILLON_LEVEL >= QUILLON_L9
  const float t = x.im * y.im;
  const float u = x.im * y.re;
  return Complex32f{simd::Fma(x.re, y.re, -t), simd::Fma(x.re, y.im, u)};
#else
  return mul::CMul(x, y);
#endif
}

// The same for the kF / 2 elements at px, with the constant as pairs yv = (y.re, y.im, ...) and ys = (y.im, y.re,
// ...). At l9 both duplicated parts of x come straight from memory (no shuffle; see mul::LoadDupRe).
inline VF CMulSwappedAt(const Complex32f* px, VF yv, VF ys) {
#if QUILLON_LEVEL >= QUILLON_L9
  // (x.re*y.re - x.im*y.im, x.re*y.im + x.im*y.re)
  return mul::FmaddSub(mul::LoadDupRe(px), yv, mul::LoadDupIm(px) * ys);
#else
  (void)ys;
  return mul::CMulV(mul::Held(mul::LoadC<VF>(px)), yv);
#endif
}

// The out-of-place form for overlapping arrays, kept out of line: the element-by-element result, through the
// vector steps where those give it (see mul::StepsKeepOrder), else one element after another.
[[gnu::noinline]] void ownsMulC_32fc_Overlap(const Complex32f* s, Complex32f y, Complex32f* d, std::ptrdiff_t len) {
  if (!mul::StepsKeepOrder(d, s)) {
    // Each element read whole after the previous store (byte copies: the arrays may overlap at any byte distance),
    // not a vectorised copy of this loop.
    for (std::ptrdiff_t i = 0; i < len; ++i) {
      asm volatile("");
      simd::StoreOne(d + i, CMulSwapped(simd::LoadOne(s + i), y));
    }
    return;
  }
  VF yv, ys;
  for (int k = 0; k < kF; k += 2) yv[k] = y.re, yv[k + 1] = y.im, ys[k] = y.im, ys[k + 1] = y.re;
  mul::Walk<kF / 2, 8>(
      d, len, 8, [&](std::ptrdiff_t i) { d[i] = CMulSwapped(s[i], y); },
      [&](std::ptrdiff_t i) { return CMulSwappedAt(s + i, yv, ys); },
      [&](std::ptrdiff_t i, VF r) { mul::StoreC(d + i, r); });
}

// Vector form with the constant's lanes prepared once: yre = (y.re, y.re, ...), yim = (y.im, y.im, ...).
template <class V>
inline V CMulC(V x, V yre, V yim) {
  const V t = mul::SwapPairs(x) * yim;
#if QUILLON_LEVEL >= QUILLON_L9
  return mul::FmaddSub(x, yre, t);
#else
  return mul::AddSub(x * yre, t);
#endif
}

// The constant as the levels mx, e9 and l9 use it: (val.re + 0*val.im, +0 + val.im) in single precision, which
// turns a -0 part into +0 (the real part only when val.im is not negative) and a non-finite val.im into a NaN real
// part.
inline Complex32f AdjustConstant(Complex32f val) {
  float z = 0.0f;
  asm("" : "+x"(z));  // an opaque zero, so the sums and the product are kept (in registers, not through memory)
  return Complex32f{val.re + mul::Rounded(z * val.im), z + val.im};
}

// 128-bit levels: steps of four elements (all inputs read first), one element first when dst is 8 bytes past a
// 16-byte boundary; streaming stores beyond 16384 steps with both arrays aligned.
void ownsMulC_32fc_Sse(const Complex32f* s, Complex32f y, Complex32f* d, std::ptrdiff_t len) {
  const VF4 yre = simd::Splat<VF4>(y.re), yim = simd::Splat<VF4>(y.im);
  std::ptrdiff_t i = 0;
  if (len > 4) {
    const uintptr_t dAddr = reinterpret_cast<uintptr_t>(d);
    if (dAddr % 16 == 8) {
      d[0] = mul::CMul(s[0], y);
      i = 1;
    }
    const std::ptrdiff_t steps = (len - i) / 4;
    const bool stream = steps > 16384 && reinterpret_cast<uintptr_t>(d + i) % 16 == 0 &&
                        reinterpret_cast<uintptr_t>(s + i) % 16 == 0 && s != d;
    if (stream) {
      for (std::ptrdiff_t k = 0; k < steps; ++k, i += 4) {
        simd::StoreStream<VF4>(d + i, CMulC(mul::LoadC<VF4>(s + i), yre, yim));
        simd::StoreStream<VF4>(d + i + 2, CMulC(mul::LoadC<VF4>(s + i + 2), yre, yim));
      }
      simd::StoreFence();
    } else {
      for (std::ptrdiff_t k = 0; k < steps; ++k, i += 4) {
        const VF4 x0 = mul::LoadC<VF4>(s + i), x1 = mul::LoadC<VF4>(s + i + 2);
        mul::StoreC(d + i, CMulC(x0, yre, yim));
        mul::StoreC(d + i + 2, CMulC(x1, yre, yim));
      }
    }
  }
  for (; i < len; ++i) d[i] = mul::CMul(s[i], y);
}

// In place at the 128-bit levels: steps of two elements, streaming beyond 65536 steps when aligned.
void ownsMulC_32fc_I_Sse(Complex32f y, Complex32f* d, std::ptrdiff_t len) {
  const VF4 yre = simd::Splat<VF4>(y.re), yim = simd::Splat<VF4>(y.im);
  std::ptrdiff_t i = 0;
  if (len > 2) {
    if (reinterpret_cast<uintptr_t>(d) % 16 == 8) {
      d[0] = mul::CMul(d[0], y);
      i = 1;
    }
    const std::ptrdiff_t steps = (len - i) / 2;
    if (steps > 65536 && reinterpret_cast<uintptr_t>(d + i) % 16 == 0) {
      for (std::ptrdiff_t k = 0; k < steps; ++k, i += 2)
        simd::StoreStream<VF4>(d + i, CMulC(mul::LoadC<VF4>(d + i), yre, yim));
      simd::StoreFence();
    } else {
      for (std::ptrdiff_t k = 0; k < steps; ++k, i += 2) mul::StoreC(d + i, CMulC(mul::LoadC<VF4>(d + i), yre, yim));
    }
  }
  for (; i < len; ++i) d[i] = mul::CMul(d[i], y);
}

// Levels mx, e9 and l9, with the constant already adjusted. Inlined into the entries: the constant then goes
// straight from the argument register into the vectors, which short vectors feel.
[[gnu::always_inline]] inline void ownsMulC_32fc_Wide(const Complex32f* s, Complex32f y, Complex32f* d,
                                                     std::ptrdiff_t len) {
  const VF yre = simd::Splat<VF>(y.re), yim = simd::Splat<VF>(y.im);
  mul::Walk<kF / 2, 8>(
      d, len, 8, [&](std::ptrdiff_t i) { d[i] = mul::CMul(s[i], y); },
      [&](std::ptrdiff_t i) { return CMulC(mul::Held(mul::LoadC<VF>(s + i)), yre, yim); },
      [&](std::ptrdiff_t i, VF r) { mul::StoreC(d + i, r); });
}

}  // namespace

StatusCode tulsMulC_32f(const float* pSrc, float val, float* pDst, int len) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 1.0f) return tulsCopy_32f(pSrc, pDst, len);
  if (val == 0.0f) return tulsZero_32f(pDst, len);
  ownsMulC_32f(pSrc, val, pDst, len);
  return tulStsNoErr;
}

StatusCode tulsMulC_32f_I(float val, float* pSrcDst, int len) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 1.0f) return tulStsNoErr;
  if (val == 0.0f) return tulsZero_32f(pSrcDst, len);
  ownsMulC_32f(pSrcDst, val, pSrcDst, len);
  return tulStsNoErr;
}

StatusCode tulsMulC_32fc(const Complex32f* pSrc, Complex32f val, Complex32f* pDst, int len) {
  if (!pSrc || !pDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel >= kM7 && kLevel <= kY8) {
    ownsMulC_32fc_Sse(pSrc, val, pDst, len);
  } else {
    const Complex32f y = AdjustConstant(val);
    if (mul::Near(pDst, pSrc, std::ptrdiff_t{8} * len)) {
      ownsMulC_32fc_Overlap(pSrc, y, pDst, len);
    } else {
      ownsMulC_32fc_Wide(pSrc, y, pDst, len);
    }
  }
  return tulStsNoErr;
}

StatusCode tulsMulC_32fc_I(Complex32f val, Complex32f* pSrcDst, int len) {
  if (!pSrcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel >= kM7 && kLevel <= kY8) ownsMulC_32fc_I_Sse(val, pSrcDst, len);
  else ownsMulC_32fc_Wide(pSrcDst, AdjustConstant(val), pSrcDst, len);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
