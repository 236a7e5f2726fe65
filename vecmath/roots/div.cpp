// Reciprocal and division kernels of every table code. Three quotient forms: the IEEE quotient, the reciprocal
// estimate refined by one Newton step and multiplied by the dividend, and the bare estimate times the dividend.
// EX divides element by element under all exception masks and a known x87 control word, reporting a finite
// dividend over a zero; E7 (also in the U8 and Y8 tables) runs blocks of 8 whose divisors outside the estimate's
// range send the block through an exact per-element routine; U8, E9 and L9 run blocks whose flagged lanes are
// divided exactly and a zero divisor is reported to the hook (the E9 and L9 bare estimates report nothing).
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using vm::RcpEstimate;

enum class Form { kIeee, kRefined, kEstimate };

// Flagged divisors: ((bits - 0x00800000) & 0x7FFFFFFF) above a bound. 0x7DFFFFFF flags every divisor that is not a
// finite normal number below 2^126 (zeros, denormals, 2^126 and above, infinities and NaNs), 0x7DFFE800 magnitudes
// above 0x7E7FE800 too.
inline constexpr int32_t kShortReach = 0x7DFFE800, kBelow2To126 = 0x7DFFFFFF;

// 1 / d in the given form; one Newton step spelt per table code.
template <Form f, class V>
inline V Reciprocal(V d) {
  if constexpr (f == Form::kIeee) {
    return simd::Splat<V>(1.0f) / d;
  } else {
    const V y = RcpEstimate(d);
    if constexpr (f == Form::kEstimate) {
      return y;
    } else if constexpr (kCode == kL9) {
      return vm::Fused(vm::Fused(-y, d, simd::Splat<V>(1.0f)), y, y);
    } else if constexpr (kCode == kE9) {
      return (y + y) - (d * y) * y;
    } else {
      return y * (2.0f - d * y);
    }
  }
}

// a / d in the given form (kInv: the reciprocal itself, a is not used).
template <Form f, bool kInv, class V>
inline V Quotient(V a, V d) {
  if constexpr (f == Form::kIeee && !kInv) return a / d;
  if constexpr (kInv) return Reciprocal<f>(d);
  return a * Reciprocal<f>(d);
}

template <class V>
inline auto Flagged(V d, int32_t bound) {
  using I = vm::IOf<V>;
  using U = vm::UOf<V>;
  return As<I>((As<U>(d) - 0x00800000u) & 0x7FFFFFFFu) > bound;
}

// An exact quotient of one element at run time, under the caller's rounding.
inline float Divide(float a, float d) { return vm::Opaque(a) / vm::Opaque(d); }

#if QUILLON_CODE == QUILLON_CODE_EX
// ---- EX: element by element ---------------------------------------------------------------------------------------

inline bool InfOrNaN(float v) { return (Bits(v) & 0x7F800000u) == 0x7F800000u; }

template <bool kInv>
StatusCode Ex(const float* a, const float* d, float* dst, int len) {
  if (const int e = kInv ? vecmath::CheckLengthFirst(len, {d, dst}) : vecmath::CheckLengthFirst(len, {a, d, dst})) {
    return e;
  }
  // All exception masks for the call, and the x87 control word set to all masks, 53-bit precision and rounding to
  // nearest while the kernel and the hook run.
  vecmath::X87FpGuard guard(0x023F);
  int status = tulStsNoErr;
  for (int i = 0; i < len; ++i) {
    const float x = kInv ? 1.0f : a[i], y = d[i];
    const float q = Divide(x, y);
    const bool special = (!kInv && InfOrNaN(x)) || InfOrNaN(y) || (Bits(y) & 0x7FFFFFFFu) != 0;
    if (special) {
      dst[i] = q;
    } else {
      (void)vecmath::ReportElement(status, tulStsSingularity, i, q, kInv ? d : a, d, dst, kInv ? "vsInv" : "vsDiv");
    }
  }
  return status;
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7
// ---- E7: blocks of 8 with an exact element routine, blocks of 4 of IEEE quotients ---------------------------------

// One element: the vector's value for a divisor in range, else the IEEE quotient; a zero divisor under a dividend
// that is not a NaN stores its quotient and sets 18.
template <Form f, bool kInv>
inline float Companion(float x, float y, float* dst, int i, int& status) {
  const uint32_t b = Bits(y) & 0x7FFFFFFFu;
  if (b - 0x00800000u < 0x7E000000u) return Quotient<f, kInv>(simd::Splat<VF4>(x), simd::Splat<VF4>(y))[0];
  const float q = Divide(x, y);
  if (b != 0 || std::isnan(x)) return q;
  dst[i] = q;
  status = tulStsSingularity;
  return dst[i];
}

template <Form f, bool kInv>
StatusCode E7Estimate(const float* a, const float* d, float* dst, int len) {
  if (const int e = kInv ? vecmath::CheckPointersFirst(len, {dst, d})
                         : vecmath::CheckPointersFirst(len, {dst, d, a})) {
    return e;
  }
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  auto dividend = [&](int i) { return kInv ? 1.0f : a[i]; };
  auto one = [&](int i, float x, float y) { dst[i] = Companion<f, kInv>(x, y, dst, i, status); };
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    VF4 x[2], y[2];
    for (int k = 0; k < 2; ++k) {
      x[k] = kInv ? simd::Splat<VF4>(1.0f) : simd::Load<VF4>(a + i + 4 * k);
      y[k] = simd::Load<VF4>(d + i + 4 * k);
    }
    // 2^126 too goes to the companion, which divides it exactly: the estimate of 2^-126 flushes to zero
    if (_mm_movemask_ps(As<__m128>(Flagged(y[0], kBelow2To126) | Flagged(y[1], kBelow2To126)))) {
      for (int j = 0; j < 8; ++j) one(i + j, x[j / 4][j % 4], y[j / 4][j % 4]);
    } else {
      for (int k = 0; k < 2; ++k) simd::Store(dst + i + 4 * k, Quotient<f, kInv>(x[k], y[k]));
    }
  }
  for (; i < len; ++i) one(i, dividend(i), d[i]);
  return status;
}

template <bool kInv>
StatusCode E7Ieee(const float* a, const float* d, float* dst, int len) {
  if (const int e = kInv ? vecmath::CheckPointersFirst(len, {dst, d})
                         : vecmath::CheckPointersFirst(len, {dst, d, a})) {
    return e;
  }
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const VF4 x = kInv ? simd::Splat<VF4>(1.0f) : simd::Load<VF4>(a + i), y = simd::Load<VF4>(d + i);
    simd::Store(dst + i, Quotient<Form::kIeee, kInv>(x, y));
    if (_mm_movemask_ps(As<__m128>((y == 0.0f) & (x == x)))) status = tulStsSingularity;
  }
  for (; i < len; ++i) {
    const float x = kInv ? 1.0f : a[i], y = d[i];
    dst[i] = Divide(x, y);
    if ((Bits(y) & 0x7FFFFFFFu) == 0 && !std::isnan(x)) status = tulStsSingularity;
  }
  return status;
}
#endif

#if QUILLON_CODE == QUILLON_CODE_U8 || QUILLON_CODE >= QUILLON_CODE_E9
// ---- lane frame: U8 (IEEE division), E9, L9 ------------------------------------------------------------------------

// Blocks of B elements in vectors V: the quotients in form f for every lane; the lanes `flagged` marks are divided
// exactly in ascending order and, when `warn` and the divisor is zero, stored, reported with 18 and read back.
// The last len % B elements one at a time by the same rules.
template <class V, int B, Form f, bool kInv, bool warn, class Flag>
StatusCode LaneKernel(const float* a, const float* d, float* dst, int len, const char* tag, Flag flagged) {
  if (const int e = kInv ? vecmath::CheckLengthFirst(len, {d, dst}) : vecmath::CheckLengthFirst(len, {a, d, dst})) {
    return e;
  }
  vecmath::FpGuard guard;
  constexpr int W = simd::kLanes<V>;
  int status = tulStsNoErr;
  alignas(64) float sa[B], sd[B], out[B];
  auto lane = [&](int index, float x, float y) {
    float q = Divide(x, y);
    if (warn && y == 0.0f) q = vecmath::ReportElement(status, tulStsSingularity, index, q, kInv ? d : a, d, dst, tag);
    return q;
  };
  int i = 0;
  for (; i + B <= len; i += B) {
    V x[B / W], y[B / W], r[B / W];
    uint32_t mask = 0;
    for (int k = 0; k < B / W; ++k) {
      x[k] = kInv ? simd::Splat<V>(1.0f) : simd::Load<V>(a + i + k * W);
      y[k] = simd::Load<V>(d + i + k * W);
      r[k] = Quotient<f, kInv>(x[k], y[k]);
      mask |= vm::LaneBits(flagged(y[k])) << (k * W);
    }
    if (!mask) {
      for (int k = 0; k < B / W; ++k) simd::Store(dst + i + k * W, r[k]);
      continue;
    }
    for (int k = 0; k < B / W; ++k) {
      simd::Store(sa + k * W, x[k]);
      simd::Store(sd + k * W, y[k]);
      simd::Store(out + k * W, r[k]);
    }
    for (uint32_t m = mask; m; m &= m - 1) {
      const int j = __builtin_ctz(m);
      out[j] = lane(i + j, sa[j], sd[j]);
    }
    std::memcpy(dst + i, out, sizeof out);
  }
  for (; i < len; ++i) {
    const float x = kInv ? 1.0f : a[i], y = d[i];
    const V yv = simd::Splat<V>(y);
    if (vm::LaneBits(flagged(yv)) & 1) {
      dst[i] = lane(i, x, y);
    } else {
      dst[i] = Quotient<f, kInv>(simd::Splat<V>(x), yv)[0];
    }
  }
  return status;
}

template <class V>
inline auto Zero(V d) {
  return d == 0.0f;
}
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9

// Div divides 2^126 exactly too (the estimate of 2^-126 flushes to zero), Inv every divisor above 0x7E7FE800.
template <int B, bool kInv>
StatusCode Refined(const float* a, const float* d, float* dst, int len, const char* tag) {
  constexpr int32_t bound = kInv ? kShortReach : kBelow2To126;
  return LaneKernel<VF8, B, Form::kRefined, kInv, true>(a, d, dst, len, tag,
                                                        [](VF8 y) { return Flagged(y, bound); });
}
template <int B, bool kInv>
StatusCode Ieee(const float* a, const float* d, float* dst, int len, const char* tag) {
  return LaneKernel<VF8, B, Form::kIeee, kInv, true>(a, d, dst, len, tag, [](VF8 y) { return Zero(y); });
}
// The bare estimate, except for divisors beyond its reach (not a finite normal below 2^126), divided exactly.
template <int B, bool kInv>
StatusCode Bare(const float* a, const float* d, float* dst, int len) {
  return LaneKernel<VF8, B, Form::kEstimate, kInv, false>(a, d, dst, len, nullptr,
                                                          [](VF8 y) { return Flagged(y, kBelow2To126); });
}
#endif


// The formula of each slot of tulsDiv_32f_A24 (kInv false: pSrc1 / pSrc2) and tulsInv_32f_A24 (kInv true: 1 / pSrc).
template <bool kInv, vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode DivKernel(const float* a, const float* d, float* dst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return Ex<kInv>(a, d, dst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kLA) return E7Estimate<Form::kRefined, kInv>(a, d, dst, len);
  else if constexpr (F == kHA) return E7Ieee<kInv>(a, d, dst, len);
  else if constexpr (F == kA11) return E7Estimate<Form::kEstimate, kInv>(a, d, dst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_U8
  static const char kTag[1] = {};
  if constexpr (F == kHA && !kInv)
    return LaneKernel<VF4, 8, Form::kIeee, false, true>(a, d, dst, len, kTag, [](VF4 y) { return Zero(y); });
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[1] = {};
  if constexpr (F == kLA) return Refined<kCode == kL9 && !kInv ? 16 : 8, kInv>(a, d, dst, len, kTag);
  else if constexpr (F == kHA) return Ieee<kCode == kL9 && !kInv ? 32 : 8, kInv>(a, d, dst, len, kTag);
  else if constexpr (F == kA11) return Bare<kCode == kL9 && !kInv ? 16 : 8, kInv>(a, d, dst, len);
  else
#endif
  return vm::NoKernel<F>();
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sDivKernel(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  return DivKernel<false, F>(pSrc1, pSrc2, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sInvKernel(const float* pSrc, float* pDst, int len) {
  return DivKernel<true, F>(nullptr, pSrc, pDst, len);
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sDiv.h"
#include "elemfun/kernel_slots/sInv.h"
