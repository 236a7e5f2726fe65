// Hyperbolic sine kernels of every table code. The x87 kernel (EX) forms e^x / 2 - e^-x / 2 from 64 steps of
// 2^(1/64) in extended precision on the signed argument; the hand-written 4-lane kernels (E7) work in single
// precision on |x| with a 64-row table (low accuracy, 11 bits) or in double precision without a table (high
// accuracy), choosing special results inline and reporting overflow only by the status; the compiled kernels (U8,
// Y8, E9, L9) use a per-interval cubic of sinh (high accuracy) or a table-free split by ln 2 (low accuracy,
// 11 bits), hand the elements beyond their range to a double-precision routine and report overflow to the hook
// (the L9 high- and low-accuracy kernels, while no test seam is installed, settle the infinite, NaN and overflowing
// elements in vector form).
#include "vecmath/code.h"

#include "vecmath/hyper/cosh_sinh.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

// ---- EX: x87 -----------------------------------------------------------------------------------------------------

#if QUILLON_CODE == QUILLON_CODE_EX
// sinh x = (S - Y) E + (S + Y) O with S, Y the halves and E, O the even and odd parts of 2^d.
inline float SinhX87(float x) {
  const X87Halves h = X87Split(x);
  const long double d2 = h.f * h.f;
  const long double E = static_cast<long double>(D(0x3FCEBFC2EC2DEDAE)) * d2 +
                        static_cast<long double>(D(0x3FEFFFFFFFFF626B));
  const long double O = (static_cast<long double>(D(0x3FAC6B0CEF9B9F1E)) * d2 +
                         static_cast<long double>(D(0x3FE62E42FEF9E28E))) * h.f;
  return static_cast<float>((h.up - h.down) * E + (h.up + h.down) * O);
}

StatusCode SinhEx(const float* src, float* dst, int len) {
  static const char kTag[] = "vsSinh";
  // an overflow keeps the sign of x; an infinity is its own result, without a report
  auto big = [dst](int k, float x, auto& report) {
    dst[k] = __builtin_copysignf(__builtin_inff(), x);
    if (__builtin_fabsf(x) != __builtin_inff()) report(k);
  };
  return X87Walk(
      src, dst, len, kTag, [](float x) { return SinhX87(x); },
      [dst, big](int k, float x, auto& report) {
        const float a = __builtin_fabsf(x);
        if (a < F(0x399D4952)) {
          std::memcpy(dst + k, &x, sizeof(float));  // the source bits as loaded
        } else if (a >= F(0x42B2D4FD)) {
          big(k, x, report);
        }
      },
      [dst, big](int k, float x, auto& report) {
        const uint32_t m = Bits(x) & 0x7FFFFFFFu;
        if (m >= 0x42B2D4FDu) {
          if (m > 0x7F800000u) {
            dst[k] = Opaque(x) + Opaque(x);
          } else {
            big(k, x, report);
          }
        } else if (m < 0x399D4952u) {
          std::memcpy(dst + k, &x, sizeof x);
        } else {
          dst[k] = SinhX87(x);
        }
      });
}
#endif

// ---- E7: hand-written 4-lane -------------------------------------------------------------------------------------

#if QUILLON_CODE == QUILLON_CODE_E7
inline VF4 WithSign(VF4 r, VF4 x) { return As<VF4>(As<VU4>(r) | (As<VU4>(x) & 0x80000000u)); }

// Low accuracy (kA11 false) and 11 bits, on a = |x|: P = 2^(m-1) 2^(j/64), M = 2^(-m-1) 2^(-j/64) (0 from 16 up),
// R = r (P + M) + (P - M) (1 + 0.500001252 r^2) or (P + M) r + (P - M). Below 0.216 the low-accuracy kernel uses
// an odd polynomial in a; above 89.4105606 the scale is divided by 16 for the multiplication. `force` takes the
// special step whatever the lanes (the other vector of an 8-block had a special lane).
template <bool kA11>
inline VF4 SinhE7Low(VF4 x, int& status, bool force = false) {
  const VU4 abu = As<VU4>(x) & 0x7FFFFFFFu;
  const VI4 ab = As<VI4>(abu);
  const VF4 a = As<VF4>(abu);
  const VF4 s = a * F(0x42B8AA3B) + F(0x4B400000);
  const VF4 nN = F(0x4B400000) - s;
  const VU4 sb = As<VU4>(s);
  const VF4 r = kA11 ? a + nN * F(0x3C317218) : (a + nN * F(0x3C316000)) + nN * F(0x3690BFBF);
  VF4 tp, tm;
  GatherPair(sb & 63u, tp, tm);
  const VI4 large = ab > 0x42B2D235;
  const VI4 small = kA11 ? VI4{0, 0, 0, 0} : ab < 0x3E5D2F1B;
  const bool special = force || LaneBits(large | small) != 0;
  VU4 pb = ScaleBits64(sb, 0x1F80u);
  if (special) pb = pb - (As<VU4>(large) & 0x02000000u);
  const VF4 P = As<VF4>(pb) * tp;
  const VF4 M = As<VF4>((0x7E000000u - pb) & As<VU4>(ab < 0x41800000)) * tm;
  const VF4 sum = P + M, diff = P - M;
  VF4 R;
  if constexpr (kA11) {
    R = sum * r + diff;
  } else {
    const VF4 q = (r * r) * F(0x3F000015);
    R = r * sum + (diff + q * diff);
  }
  if (special) {
    R = R * As<VF4>(large ? As<VI4>(simd::Splat<VF4>(16.0f)) : As<VI4>(simd::Splat<VF4>(1.0f)));
    const VI4 beyond = ab > 0x42B2D4FC;
    const VF4 addend = As<VF4>(abu & As<VU4>(ab > 0x7F7FFFFF));
    R = As<VF4>(beyond ? As<VI4>(addend + __builtin_inff()) : As<VI4>(R));
    if constexpr (!kA11) {
      const VF4 w = a * a;
      VF4 t = F(0x3C088889) * w;
      const VF4 c = w * a;
      t = (t + F(0x3E2AAAAB)) * c;
      R = As<VF4>(small ? As<VI4>(t + a) : As<VI4>(R));
    }
    if (LaneBits(beyond & (ab <= 0x7F7FFFFF))) status = kOverflow;
  }
  return WithSign(R, x);
}

// High accuracy, in double precision on the signed x: x log2 e = N + d, (P - M) cosh(d ln2) + (P + M) sinh(d ln2)
// with P = 2^(N-1), M = 2^(-N-1) and even and odd polynomials in d.
inline VD2 SinhE7Ha2(VD2 x) {
  const VD2 t = x * D(0x3FF71547652B82FE);
  const VD2 s = t + 6755399441055744.0;
  const VD2 N = s - 6755399441055744.0;
  const VD2 d = t - N;
  const VU2 low = As<VU2>(s) & 0xFFFFFFFFull;
  const VD2 P = As<VD2>(((low + 1022u) & 0xFFFFFFFFull) << 52);
  const VD2 M = As<VD2>(((1022u - low) & 0xFFFFFFFFull) << 52);
  const VD2 u = d * d;
  const VD2 E = ((0.00015469291139475809 * u + 0.0096180272536767666) * u + 0.24022651198157519) * u +
                0.99999999996168198;
  const VD2 O = (((1.5201921628137553e-05 * u + 0.0013333922563385006) * u + 0.05550410353448184) * u +
                 0.69314718072844694) * d;
  return (P - M) * E + (P + M) * O;
}

inline VF4 SinhE7Ha(VF4 x, int& status) {
  const VD2 lo = As<VD2>(_mm_cvtps_pd(As<__m128>(x)));
  const VD2 hi = As<VD2>(_mm_cvtps_pd(_mm_movehl_ps(As<__m128>(x), As<__m128>(x))));
  const VD2 rlo = SinhE7Ha2(lo), rhi = SinhE7Ha2(hi);
  VF4 R = As<VF4>(_mm_movelh_ps(_mm_cvtpd_ps(As<__m128d>(rlo)), _mm_cvtpd_ps(As<__m128d>(rhi))));
  R = WithSign(R, x);
  const VI4 ab = As<VI4>(x) & 0x7FFFFFFF;
  if (LaneBits(ab >= 0x42B2D4FD)) {
    const VI4 xb = As<VI4>(x);
    const VI4 big = (ab >= 0x42B2D4FD) & (ab <= 0x7F800000);
    VI4 out = As<VI4>(R);
    out = big ? ((xb & static_cast<int32_t>(0x80000000u)) | 0x7F800000) : out;
    out = ab > 0x7F800000 ? (xb | 0x00400000) : out;  // NaNs: the argument made quiet
    if (LaneBits(big & (ab < 0x7F800000))) status = kOverflow;
    R = As<VF4>(out);
  }
  return R;
}

// Blocks of 8 (both vectors take the special step when either needs it), then one block of 4, then the last 1-3
// elements as one vector of zeros elsewhere.
StatusCode SinhE7A11(const float* src, float* dst, int len) {
  if (const int e = CheckPointersFirst(len, {dst, src})) return e;
  FpGuard guard;
  int status = tulStsNoErr;
  auto needs = [](VF4 x) { return LaneBits((As<VI4>(x) & 0x7FFFFFFF) > 0x42B2D235) != 0; };
  int i = 0;
  for (; len - i >= 8; i += 8) {
    const VF4 x0 = simd::Load<VF4>(src + i), x1 = simd::Load<VF4>(src + i + 4);
    const bool force = needs(x0) || needs(x1);
    const VF4 r0 = SinhE7Low<true>(x0, status, force), r1 = SinhE7Low<true>(x1, status, force);
    simd::Store(dst + i, r0);
    simd::Store(dst + i + 4, r1);
  }
  if (len - i >= 4) {
    simd::Store(dst + i, SinhE7Low<true>(simd::Load<VF4>(src + i), status));
    i += 4;
  }
  if (i < len) {
    VF4 x = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; i + k < len; ++k) x[k] = src[i + k];
    const VF4 r = SinhE7Low<true>(x, status);
    for (int k = 0; i + k < len; ++k) dst[i + k] = r[k];
  }
  return status;
}
#endif

// ---- compiled kernels (U8, Y8, E9, L9) ---------------------------------------------------------------------------

#if QUILLON_CODE >= QUILLON_CODE_U8
template <class V>
inline V WithSignOf(V r, V x) {
  return As<V>(As<UOf<V>>(r) | (As<UOf<V>>(x) & 0x80000000u));
}

// High accuracy: a = n ln2/16 + r, the cubic of row min(n, 240 + n mod 16) (less a on rows below 32, less twice
// its square coefficient above), scaled by 2^(n/16 - 15) beyond row 255 through the exponent field.
template <class V>
inline V SinhCubic(V x) {
  using VU = UOf<V>;
  const V a = Magnitude(x);
  const V s = Shifted<V, 16, kFused>(a);
  const VU n = As<VU>(s) ^ 0x4B400000u;
  const V r = Reduced<V, 16, kFused>(a, Unshifted(s));
  const VU j = CubicRow(n);
  const VU e = n - j;
  V c[4];
  Gather4<V>(kSinhCubic, j, c);
  const V p = MulAdd(MulAdd(MulAdd(c[3], r, c[2]), r, c[1]), r, c[0]);
  const V addend = As<V>(As<IOf<V>>(j) < 32 ? As<IOf<V>>(a) : As<IOf<V>>(c[2] + c[2]));
  const V R = As<V>(As<VU>(p + addend) + (e << 19));
  return WithSignOf(R, x);
}

template <class V>
inline uint32_t SinhCubicSpecial(V x) {
  return LaneBits((As<IOf<V>>(x) & 0x7FFFFFFF) > kCubicLast);
}

// Low accuracy and 11 bits: (P - M) cosh r + (P + M) sinh r with P = 2^(n-1), M = 2^(-n-1), a = n ln 2 + r.
template <class V, bool kA11, bool kFuse>
inline V SinhSplit(V x) {
  const V a = Magnitude(x);
  const V s = Shifted<V, 1, kFuse>(a);
  const V r = Reduced<V, 1, kFuse>(a, Unshifted(s));
  const V w = r * r;
  const V P = HalfScale<true>(s), M = HalfScale<false>(s);
  const V sum = P + M, diff = P - M;
  V R;
  if constexpr (!kA11) {
    const V c3 = Splat<V>(kLowC3), c4 = Splat<V>(kLowC4), c5 = Splat<V>(kLowC5), c6 = Splat<V>(kLowC6);
    if constexpr (kFuse) {
      const V S = Fused(Fused(c5, w, c3) * w, r, r);
      const V C = Fused(Fused(c6, w, c4), w, Splat<V>(0.5f)) * w;
      R = Fused(sum, S, C * diff) + diff;
    } else {
      const V S = ((c5 * w + c3) * w) * r + r;
      const V C = ((c6 * w + c4) * w + 0.5f) * w;
      R = (sum * S + C * diff) + diff;
    }
  } else {
    const V c1 = Splat<V>(kA11C1), c2 = Splat<V>(kA11C2), c3 = Splat<V>(kA11C3), c4 = Splat<V>(kA11C4);
    if constexpr (kFuse) {
      const V O = Fused(c3, w, c1);
      const V E = Fused(w, c4, c2);
      const V X = Fused(E * diff, r, O * sum);
      R = Fused(r, X, diff);
    } else {
      const V O = c3 * w + c1;
      const V E = w * c4 + c2;
      const V X = (E * diff) * r + O * sum;
      R = r * X + diff;
    }
  }
  return WithSignOf(R, x);
}

template <class V>
inline uint32_t SinhSplitSpecial(V x) {
  return LaneBits((As<IOf<V>>(x) & 0x7FFFFFFF) > 0x42AEAC4E);
}

// No NaN pass (kNaNSpecialLanes) in the L9 kernels: it costs more than it saves.
template <class V, int B>
StatusCode SinhCubicKernel(const float* src, float* dst, int len, const char* tag) {
  constexpr bool kQ = vm::kQuietReports;
  return vm::MaskedKernel<V, B, kQ, false>(src, dst, len, tag, vm::Inline<SinhCubic<V>>{},
                                        vm::Inline<SinhCubicSpecial<V>>{}, vm::LaneOf<SinhElem>(), SinhStep{});
}
template <class V, int B, bool kA11>
StatusCode SinhSplitKernel(const float* src, float* dst, int len, const char* tag) {
  constexpr bool kQuiet = vm::kQuietReports && !kA11;
  return vm::MaskedKernel<V, B, kQuiet, false>(src, dst, len, tag, vm::Inline<SinhSplit<V, kA11, kFused>>{},
                                        vm::Inline<SinhSplitSpecial<V>>{}, vm::LaneOf<SinhElem, kQuiet>(),
                                        std::conditional_t<kQuiet, SinhStep, vecmath::NoVectorStep>{});
}
#endif


// The formula of each slot of tulsSinh_32f.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sSinhKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return SinhEx(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kLA)
    return PartialWalk4(pSrc, pDst, len, [](VF4 x, int& status) { return SinhE7Low<false>(x, status); });
  else if constexpr (F == kHA) return PartialWalk4(pSrc, pDst, len, vm::Inline<SinhE7Ha>{});
  else if constexpr (F == kA11) return SinhE7A11(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_U8 || QUILLON_CODE == QUILLON_CODE_Y8
  static const char kTag[4] = {};
  if constexpr (F == kHA && kCode == kU8) return SinhCubicKernel<VF4, 8>(pSrc, pDst, len, kTag);
  else if constexpr (F == kLA) return SinhSplitKernel<VF4, 16, false>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11 && kCode == kU8) return SinhSplitKernel<VF4, 16, true>(pSrc, pDst, len, kTag);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[4] = {};
  if constexpr (F == kHA) return SinhCubicKernel<VF8, 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kLA) return SinhSplitKernel<VF8, kCode == kL9 ? 32 : 16, false>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11) return SinhSplitKernel<VF8, 16, true>(pSrc, pDst, len, kTag);
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sSinh.h"
