// Square-root kernels of every table code: the reciprocal-square-root estimate refined in single precision
// (EX, E7 and the E7 kernels the U8 and Y8 tables reuse), the exact instruction (Y8 high accuracy), and the masked
// loop of 8-lane vectors (E9, L9) whose flagged lanes (zeros, negatives, denormals, infinities, NaNs) go through a
// double-precision lane routine. Negative inputs and -inf give the NaN 0xFFC00000 and 19.
#include "vecmath/code.h"

#include <type_traits>

#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {


constexpr uint32_t kDomainNaN = 0xFFC00000u;

#if QUILLON_CODE <= QUILLON_CODE_Y8
// ---- block frame: EX, E7, Y8 --------------------------------------------------------------------------------------

enum class Method { kH, kL, kA, kS };

// The reciprocal-square-root estimate, 0 for zeros.
inline VF4 Estimate(VF4 x) {
  const VF4 y = As<VF4>(_mm_rsqrt_ps(As<__m128>(x)));
  return As<VF4>(As<VI4>(y) & ~(x == 0.0f));
}

template <Method m>
inline VF4 Formula(VF4 x) {
  if constexpr (m == Method::kH) {  // split product: 9-bit estimate and x, a third-order correction
    const VF4 y = As<VF4>(As<VU4>(Estimate(x)) & 0xFFFF8000u);
    const VF4 xh = As<VF4>(As<VU4>(x) & 0xFFFF8000u);
    const VF4 xl = x - xh;
    const VF4 h = xh * y, s = y * y;
    const VF4 e = (xh * s - 1.0f) + s * xl;
    const VF4 p = ((-0.3125f * e + 0.375f) * e - 0.5f) * e;
    const VF4 r = ((p * y) * x + xl * y) + h;
    return As<VF4>(As<VU4>(r) | (As<VU4>(x) & 0x80000000u));
  } else if constexpr (m == Method::kL) {  // one Newton step
    const VF4 y = Estimate(x);
    const VF4 t = x * y;
    return (y * t - 3.0f) * (t * -0.5f);
  } else if constexpr (m == Method::kA) {
    return Estimate(x) * x;
  } else {
#if QUILLON_CODE >= QUILLON_CODE_Y8
    return As<VF4>(_mm_sqrt_ps(As<__m128>(x)));
#else
    return x;
#endif
  }
}

// Whether one of the B elements at p is special: for the refined methods negatives, infinities, NaNs and
// denormals (zeros go through the vector path); for the instruction every element but a positive normal number.
template <Method m, int B>
inline bool AnySpecial(const float* p) {
  VU4 acc{};
  for (int o = 0; o < B; o += 4) {
    const VU4 b = As<VU4>(simd::Load<VF4>(p + o));
    VU4 special = As<VU4>((b - 0x00800000u) >= 0x7F000000u);
    if constexpr (m != Method::kS) special &= As<VU4>((b & 0x7FFFFFFFu) != 0u);
    acc |= special;
  }
  return _mm_movemask_ps(As<__m128>(acc)) != 0;
}

template <Method m>
inline float Element(float x, int& status) {
  const uint32_t b = Bits(x);
  if (b - 0x00800000u < 0x7F000000u) return Formula<m>(simd::Splat<VF4>(x))[0] * 1.0f;
  if ((b & 0x7FFFFFFFu) == 0 || b == 0x7F800000u) return x;
  if (b == 0xFF800000u) {
    status = tulStsDomain;
    return FromBits(kDomainNaN);
  }
  if ((b & 0x7F800000u) == 0x7F800000u) return x * vm::Opaque(1.0f);  // a NaN comes back quiet
  if (b & 0x80000000u) {
    status = tulStsDomain;
    return FromBits(kDomainNaN);
  }
  if constexpr (m == Method::kS) return Formula<m>(simd::Splat<VF4>(x))[0];
  return Formula<m>(simd::Splat<VF4>(x * 0x1p26f))[0] * 0x1p-13f;
}

template <Method m, int B>
StatusCode Block(const float* src, float* dst, int len) {
  return vm::BlockKernel<B, false>(
      src, dst, len, [](const float* p) { return AnySpecial<m, B>(p); }, [](VF4 x) { return Formula<m>(x); },
      [&](int i, int& status) { dst[i] = Element<m>(src[i], status); });
}
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9
// ---- lane frame: E9, L9 -------------------------------------------------------------------------------------------

using vm::kFused;

// round(2048 / sqrt(v)) / 2048 for v = 1 + (j mod 256) / 256, times 2 from entry 256 on.
struct SeedTable {
  double t[512];
};
constexpr SeedTable MakeSeeds() {
  SeedTable s{};
  for (int j = 0; j < 512; ++j) {
    const double v = (1.0 + (j % 256) / 256.0) * (j < 256 ? 1.0 : 2.0);
    const double q = 2048.0 / vm::ConstSqrt(v);
    s.t[j] = static_cast<double>(static_cast<long long>(q + 0.5)) / 2048.0;
  }
  return s;
}
alignas(64) constexpr SeedTable kSeeds = MakeSeeds();

inline double DoubleMulAdd(double a, double b, double c) {
  if constexpr (kFused) return vm::Fused(a, b, c);
  return a * b + c;
}

// The lane routine: every lane that is not a positive normal number, in double precision, rounded once.
inline int Lane(const float* px, float* out) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if (b == 0xFF800000u) {
      const double z = vm::Opaque(0.0);
      *out = static_cast<float>(z / z);
      return tulStsDomain;
    }
    *out = x + x;
    return tulStsNoErr;
  }
  double d = x;
  if (d == 0.0) {
    *out = x;
    return tulStsNoErr;
  }
  if (d < 0.0) {
    const double z = vm::Opaque(0.0);
    *out = static_cast<float>(z / z);
    return tulStsDomain;
  }
  int k = 0;
  if ((b & 0x7F800000u) == 0) {
    d *= 0x1p200;
    k = 100;
  }
  const uint64_t db = As<uint64_t>(d);
  const int e = static_cast<int>((db >> 52) & 0x7FF) - 1023;
  const int c = e & 1;
  const double mant = As<double>((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double xm = mant * (c ? 2.0 : 1.0);
  const int j = 256 * c + static_cast<int>((db >> 44) & 0xFF);
  const double t = kSeeds.t[j];
  double h = 0.5 * t, g = xm * t;
  for (int i = 0; i < 3; ++i) {
    const double q = DoubleMulAdd(-g, h, 0.5);
    h = h + h * q;
    g = g + g * q;
  }
  const double p = g * 134217729.0;
  const double gh = p - (p - g), gl = g - gh;
  double r;
  if constexpr (kFused) {
    r = vm::Fused(-gl, gl, (vm::Fused(-gh, gh, xm) - 2.0 * gh * gl));
  } else {
    r = (xm - gl * gl) + (-gh - 2.0 * gl) * gh;
  }
  r = g + r * h;
  const double scale = As<double>(static_cast<uint64_t>((e - c) / 2 - k + 1023) << 52);
  *out = static_cast<float>(r * scale);
  return tulStsNoErr;
}

inline VF8 Estimate8(VF8 x) { return As<VF8>(_mm256_rsqrt_ps(As<__m256>(x))); }

inline VF8 G1(VF8 x) {
  const VF8 y = Estimate8(x);
  const VF8 g = x * y, h = 0.5f * y;
  if constexpr (kFused) return vm::Fused(g, vm::Fused(-h, g, simd::Splat<VF8>(0.5f)), g);
  return g * (0.5f - g * h) + g;
}

inline VF8 G2(VF8 x) {
  const VF8 y = Estimate8(x);
  const VF8 g = x * y, h = 0.5f * y;
  if constexpr (kFused) {
    const VF8 c = vm::Fused(-g, h, simd::Splat<VF8>(0.5f));
    const VF8 g1 = vm::Fused(g, c, g), h1 = vm::Fused(h, c, h);
    const VF8 d = vm::Fused(-g1, g1, x);
    return vm::Fused(h1, d, g1);
  }
  const VF8 c = 0.5f - g * h;
  const VF8 g1 = g * c + g, h1 = h * c + h;
  const VF8 d = x - g1 * g1;
  return h1 * d + g1;
}

inline VF8 A(VF8 x) { return Estimate8(x) * x; }

inline uint32_t NotPositiveNormal(VF8 x) {
  return vm::LaneBits((As<simd::Vec<uint32_t, 32>>(x) - 0x00800000u) >= 0x7F000000u);
}

template <int B, class Formula>
StatusCode Masked(const float* src, float* dst, int len, const char* tag, Formula formula) {
  return vm::MaskedKernel<VF8, B>(src, dst, len, tag, formula, [](VF8 x) { return NotPositiveNormal(x); }, Lane);
}
#endif

// The formula of each slot of tulsSqrt_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSqrtKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_Y8
  if constexpr (kCode == kEX && F == kHA) return Block<Method::kH, 4>(pSrc, pDst, len);
  else if constexpr (kCode == kE7 && F == kLA) return Block<Method::kL, 16>(pSrc, pDst, len);
  else if constexpr (kCode == kE7 && F == kHA) return Block<Method::kH, 8>(pSrc, pDst, len);
  else if constexpr (kCode == kE7 && F == kA11) return Block<Method::kA, 8>(pSrc, pDst, len);
  else if constexpr (kCode == kY8 && F == kHA) return Block<Method::kS, 4>(pSrc, pDst, len);
#else
  static const char kTag[1] = {};
  if constexpr (F == kLA) return Masked<kCode == kL9 ? 32 : 16>(pSrc, pDst, len, kTag, [](VF8 x) { return G1(x); });
  else if constexpr (F == kHA) return Masked<16>(pSrc, pDst, len, kTag, [](VF8 x) { return G2(x); });
  else if constexpr (F == kA11) return Masked<16>(pSrc, pDst, len, kTag, [](VF8 x) { return A(x); });
#endif
  else return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sSqrt.h"
