// Arc tangent kernels of every table code: the four-interval kernels with one division per element (EX, and the E7
// kernel the U8 and Y8 tables reuse), the E7 low-accuracy kernel (blocks holding an infinity go element by element
// through its routine) and 11-bit kernel, and the masked-loop kernels of E9 and L9: five intervals around centre
// angles in high accuracy, two intervals (|x| up to 1, and -1/x above) in low accuracy and 11 bits. No element
// carries a status.
#include "vecmath/code.h"

#include "vecmath/invtrig/invtrig.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace invtrig;
using vm::MulAdd;

constexpr float kHalfPi = F(0x3FC90FDB);

// ---- EX and E7 high accuracy: four intervals, one division ----------------------------------------------------------
#if QUILLON_CODE <= QUILLON_CODE_E7

inline VF4 AtanFourIntervals(VF4 x) {
  using I = IOf<VF4>;
  constexpr float kK1 = 0.53125f;
  constexpr float kC1Hi = 0.484375f, kC1Lo = F(0x3B81BA17), kC2Hi = 0.75f, kC2Lo = F(0x3D10FDAA), kC3Hi = 1.5625f,
                  kC3Lo = F(0x3C07ED51);
  constexpr float w3 = F(0xBEAAAAA1), w5 = F(0x3E4CC6DC), w7 = F(0xBE11B5D2), w9 = F(0x3DD6D79A),
                  w11 = F(0xBD6E4E11);
  const VF4 s = And(x, kSign);
  const VF4 a = And(x, kMagnitude);
  const I A = As<I>(a);
  const I j3 = A > static_cast<int32_t>(0x40128F5C), j2 = A > static_cast<int32_t>(0x3F3851EC),
          j1 = A > static_cast<int32_t>(0x3EE00000);
  const VF4 one = Splat<VF4>(1.0f);
  const VF4 n = Select(j3, Splat<VF4>(-1.0f), Select(j2, a - 1.0f, Select(j1, a - kK1, a)));
  const VF4 d = Select(j3, a, Select(j2, a + 1.0f, Select(j1, kK1 * a + 1.0f, one)));
  const VF4 chi = Select(j3, Splat<VF4>(kC3Hi), Select(j2, Splat<VF4>(kC2Hi), Keep(j1, Splat<VF4>(kC1Hi))));
  const VF4 clo = Select(j3, Splat<VF4>(kC3Lo), Select(j2, Splat<VF4>(kC2Lo), Keep(j1, Splat<VF4>(kC1Lo))));
  const VF4 t = n / d;
  const VF4 p = t * t;
  const VF4 P = ((((w11 * p + w9) * p + w7) * p + w5) * p + w3) * p;
  const VF4 R = ((P * t + clo) + t) + chi;
  return Or(R, s);
}

template <int B>
StatusCode AtanFourIntervalKernel(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<B>(
      src, dst, len,
      [](const VF4* x, VF4* r, int&) {
        for (int k = 0; k < B / 4; ++k) r[k] = AtanFourIntervals(x[k]);
      },
      [](VF4 x, int&) { return AtanFourIntervals(x); });
}

#endif

// ---- E7 low accuracy and 11 bits: |x| below 1 directly, -1/x and pi/2 above -------------------------------------------
#if QUILLON_CODE == QUILLON_CODE_E7

constexpr float b3 = F(0xBEAAAA53), b5 = F(0x3E4CB974), b7 = F(0xBE117200), b9 = F(0x3DD9ED24), b11 = F(0xBD99B01E),
                b13 = F(0x3D2EDD4E), b15 = F(0xBC83A25C), b17 = F(0x3B3AC537);

// The low-accuracy formula on every lane (an infinity gives NaN: 0 times infinity in the refinement).
inline VF4 AtanE7LaLanes(VF4 x) {
  const VF4 s = And(x, kSign);
  const VF4 a = And(x, kMagnitude);
  const VF4 r0 = RcpEstimate(a);
  const VF4 r = (r0 * a - 2.0f) * r0;
  const auto big = 1.0f <= a;
  const VF4 t = Select(big, r, a);
  const VF4 base = Keep(big, Splat<VF4>(kHalfPi));
  const VF4 p = t * t, q = p * p;
  const VF4 P1 = (((b17 * q + b13) * q + b9) * q + b5) * q + 1.0f;
  const VF4 P2 = (((b15 * q + b11) * q + b7) * q + b3) * p;
  const VF4 R = (P1 + P2) * t + base;
  return Or(R, s);
}

// The routine of the low-accuracy kernel: the same formula for one value, pi/2 with the sign for an infinity.
inline float ownsAtanElem_E7_LA(float x) {
  VF4 R = AtanE7LaLanes(simd::Splat<VF4>(x));
  if ((Bits(x) & kMagnitude) == 0x7F800000u) R = Or(Splat<VF4>(kHalfPi), And(simd::Splat<VF4>(x), kSign));
  return R[0];
}

inline VF4 AtanE7A11Lanes(VF4 x) {
  constexpr float f1 = F(0x3F7FFDE4), f3 = F(0xBEA9C8F7), f5 = F(0x3E3D1CD1), f7 = F(0xBDBA3A94), f9 = F(0x3CBEDCD4);
  const VF4 s = And(x, kSign);
  const VF4 a = And(x, kMagnitude);
  const VF4 r = RcpEstimate(Or(a, SplatBits<VF4>(kSign)));
  const auto big = 1.0f <= a;
  const VF4 t = Select(big, r, a);
  const VF4 base = Keep(big, Splat<VF4>(kHalfPi));
  const VF4 p = t * t, q = p * p;
  const VF4 P = ((f9 * q + f5) * q + f1) + (f7 * q + f3) * p;
  return Or(P * t + base, s);
}

#endif

// ---- E9 and L9: masked loops --------------------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9

// The routine of the special elements (zeros, denormals, |x| below 2^-125 or at least 2^123, infinities, NaNs).
int ownsAtanElem_E9_HA(const float* px, float* pr) {
  const float x = *px;
  const uint32_t b = Bits(x);
  const uint32_t sign = b & kSign;
  const double hi = D(0x3FF921FB54442D18ull), lo = D(0x3C91A62633145C07ull);
  if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) {
    *pr = x + x;
    return tulStsNoErr;
  }
  const double A = static_cast<double>(FromBits(b & kMagnitude));
  float v;
  if ((b & 0x7F800000u) != 0x7F800000u && A < D(0x3CA0000000000000ull)) {
    const double w = (b & 0x7F800000u) ? A * (1.0 + A) : static_cast<double>(x * x) + A;
    v = static_cast<float>(w);
  } else {  // infinities and |x| of 2^54 and above
    v = static_cast<float>(Opaque(hi) + lo);
  }
  *pr = FromBits(Bits(v) | sign);
  return tulStsNoErr;
}

inline VF8 AtanHaLanes(VF8 x) {
  using S = FiveIntervalSet;
  using I = IOf<VF8>;
  const VF8 s = And(x, kSign);
  const VF8 a = And(x, kMagnitude);
  const I A = As<I>(a);
  const I j1 = A >= static_cast<int32_t>(Bits(S::kB1)), j2 = A >= static_cast<int32_t>(Bits(S::kB2)),
          j3 = A >= static_cast<int32_t>(Bits(S::kB3)), j4 = A > static_cast<int32_t>(Bits(S::kB4));
  const VF8 k = Select(j3, Splat<VF8>(2.0f), Select(j2, Splat<VF8>(1.0f), Splat<VF8>(0.5f)));
  const VF8 num = Select(j4, Splat<VF8>(-1.0f), Select(j1, a - k, a));
  const VF8 den = Select(j4, a, Select(j1, MulAdd(k, a, Splat<VF8>(1.0f)), Splat<VF8>(1.0f)));
  const VF8 chi = Select(j4, Splat<VF8>(S::kHalfPiHi),
                         Select(j3, Splat<VF8>(S::kAtanTwoHi),
                                Select(j2, Splat<VF8>(S::kQuarterPiHi), Keep(j1, Splat<VF8>(S::kAtanHalfHi)))));
  const VF8 clo = Select(j4, Splat<VF8>(S::kHalfPiLo),
                         Select(j3, Splat<VF8>(S::kAtanTwoLo),
                                Select(j2, Splat<VF8>(S::kQuarterPiLo), Keep(j1, Splat<VF8>(S::kAtanHalfLo)))));
  return Or(ReducedAngle<false>(num, den, chi, clo, VF8{}), s);
}

uint32_t HaSpecial(VF8 x) { return vm::LaneBits(OutsideFastRange(And(x, kMagnitude))); }

constexpr float d1 = F(0xBEAAAA49), d2 = F(0x3E4CB79F), d3 = F(0xBE1161F8), d4 = F(0x3DD96474), d5 = F(0xBD987629),
                d6 = F(0x3D2BC384), d7 = F(0xBC7F2631), d8 = F(0x3B322CC0);
constexpr float a0 = F(0x3F7FF145), a1 = F(0xBEA6A8A3), a2 = F(0x3E1E481B), a3 = F(0xBD324820);

// Signed forms: t = x for |x| up to 1, else -1/x with pi/2 carrying the sign of x.
inline VF8 AtanLaLanes(VF8 x) {
  const VF8 a = And(x, kMagnitude);
  const auto m = a <= 1.0f;
  const VF8 t = Select(m, x, -Opaque(1.0f / x));  // a NaN's sign inverted by the negation
  const VF8 base = Xor(Select(m, VF8{}, Splat<VF8>(kHalfPi)), And(x, kSign));
  const VF8 p = t * t, q = p * p;
  const VF8 E = MulAdd(MulAdd(MulAdd(Splat<VF8>(d8), q, Splat<VF8>(d6)), q, Splat<VF8>(d4)), q, Splat<VF8>(d2));
  const VF8 O = MulAdd(MulAdd(MulAdd(Splat<VF8>(d7), q, Splat<VF8>(d5)), q, Splat<VF8>(d3)), q, Splat<VF8>(d1));
  const VF8 S = MulAdd(E, p, O);
  return MulAdd(MulAdd(S, p, Splat<VF8>(1.0f)), t, base);
}

inline VF8 AtanA11Lanes(VF8 x) {
  const VF8 a = And(x, kMagnitude);
  const auto m = a <= 1.0f;
  const VF8 base = Xor(Select(m, VF8{}, Splat<VF8>(kHalfPi)), And(x, kSign));
  const VF8 r0 = RcpEstimate(x);
#if QUILLON_CODE == QUILLON_CODE_L9
  const VF8 r1 = FusedNegMulAdd(r0, x, Splat<VF8>(2.0f)) * r0;
#else
  const VF8 r1 = (2.0f - x * r0) * r0;
#endif
  const VF8 t = Select(m, x, -Opaque(r1));
  const VF8 p = t * t, q = p * p;
  const VF8 P = MulAdd(MulAdd(Splat<VF8>(a3), q, Splat<VF8>(a1)), p, MulAdd(q, Splat<VF8>(a2), Splat<VF8>(a0)));
  return MulAdd(P, t, base);
}

#endif

// ---- the kernels ------------------------------------------------------------------------------------------------------

// The formula of each slot of tulsAtan_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sAtanKernel(const float* src, float* dst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) return AtanFourIntervalKernel<8>(src, dst, len);
#if QUILLON_CODE == QUILLON_CODE_E7
  else if constexpr (F == kLA) {
    return vm::BlockKernel<8, false>(
        src, dst, len,
        [](const float* p) {
          IOf<VF4> inf{};
          for (int o = 0; o < 8; o += 4) inf |= As<IOf<VF4>>(And(simd::Load<VF4>(p + o), kMagnitude)) == 0x7F800000;
          return vm::LaneBits(inf) != 0;
        },
        AtanE7LaLanes, [&](int i, int&) { dst[i] = ownsAtanElem_E7_LA(src[i]); });
  } else if constexpr (F == kA11) {
    return vm::WholeBlockKernel<8>(
        src, dst, len,
        [](const VF4* x, VF4* r, int&) {
          for (int k = 0; k < 2; ++k) r[k] = AtanE7A11Lanes(x[k]);
        },
        [](VF4 x, int&) { return AtanE7A11Lanes(x); });
  }
#endif
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[4] = {};
  if constexpr (F == kHA) {
    return vm::MaskedKernel<VF8, 16>(
        src, dst, len, kTag, [](VF8 x) { return AtanHaLanes(x); }, [](VF8 x) { return HaSpecial(x); },
        ownsAtanElem_E9_HA);
  } else if constexpr (F == kLA) {
    return vm::MaskedKernel<VF8, 16>(
        src, dst, len, kTag, [](VF8 x) { return AtanLaLanes(x); }, [](VF8) { return 0u; }, ownsAtanElem_E9_HA);
  } else if constexpr (F == kA11) {
    return vm::MaskedKernel<VF8, 16>(
        src, dst, len, kTag, [](VF8 x) { return AtanA11Lanes(x); },
        [](VF8 x) { return vm::LaneBits(As<IOf<VF8>>(And(x, kMagnitude)) == 0x7F800000); }, ownsAtanElem_E9_HA);
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sAtan.h"
