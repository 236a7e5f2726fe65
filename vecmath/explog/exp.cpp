// Exponential kernels of every table code: the high-accuracy, low-accuracy and 11-bit kernels.
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/explog/explog.h"
#include "vecmath/slot.h"
#include "vecmath/tables.inc"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace explog;
using vecmath::CheckLengthFirst;
using vecmath::CheckPointersFirst;
using vecmath::FpGuard;

// 2^(j/128): {hi rounded toward zero, relative remainder}; the fraction fields of 2^(j/128) rounded to nearest;
// 2^(j/64) in double: {hi, relative remainder}.
constexpr uint32_t kExpTable128Rows[128][2] = {QUILLON_EXP_TABLE128};
alignas(64) constexpr uint32_t kExpMantissa128[128] = {QUILLON_EXP_MANTISSA128};
constexpr uint64_t kExpTable64Rows[64][2] = {QUILLON_EXP_TABLE64};
alignas(64) constexpr auto kExp128 = SplitColumns<float, 2>(kExpTable128Rows);
alignas(64) constexpr auto kExp64 = SplitColumns<double, 2>(kExpTable64Rows);

// Run-time products that overflow to +infinity or underflow to +0 (or to the directed-rounding neighbours).
inline float OverflowF() {
  const float big = Opaque(0x1p127f);
  return big * big;
}
inline float UnderflowF() {
  const float tiny = Opaque(0x1p-126f);
  return tiny * tiny;
}

// ---- the 128-entry table formula (EX, E7 high accuracy) ---------------------------------------------------------

constexpr float kK = 184.6649627685547f;      // 128 / ln 2
constexpr float kS = 11534336.0f;             // 1.375 * 2^23
constexpr float kL1 = 0.0054168701171875f;    // ln 2 / 128, high part
constexpr float kL2 = -1.6577690757912933e-06f;
constexpr uint32_t kFastBound = 0x42AEAC50;   // 87.3365478515625
constexpr uint32_t kOverBound = 0x42B17218;   // 88.72283935546875

struct HaParts {
  VF4 y;
  VU4 scale;
};

inline HaParts ExpHaParts(VF4 x) {
  const VF4 t = x * kK + kS;
  const VU4 tb = As<VU4>(t);
  const VU4 j = tb & 0x7F;
  const VU4 scale = ((tb >> 7) + 127) << 23;
  const VF4 nf = t - kS;
  const VF4 r = (x - nf * kL1) - nf * kL2;
  const VF4 thi = Gather<VF4>(kExp128.col[0], j);
  const VF4 tlo = Gather<VF4>(kExp128.col[1], j);
  const VF4 a = tlo + r;
  const VF4 b = (r * r) * 0.5f + a;
  return {b * thi + thi, scale};
}

inline VF4 ExpHa4(VF4 x) {
  const HaParts p = ExpHaParts(x);
  return p.y * As<VF4>(p.scale);
}

// The underflow path in double precision: a subnormal result, rounded once to single.
inline float ExpUnderflowDouble(float x) {
  constexpr double kLog2e = 1.4426950408889634, kD = 6755399441055744.0;
  constexpr double c0 = 1.0000000005541663, c1 = 0.6931472057372665, c2 = 0.24022646890634758,
                   c3 = 0.05550328776967639, c4 = 0.009618488957047724, c5 = 0.0013399931218481776,
                   c6 = 0.00015345812020122585;
  const double u = static_cast<double>(x) * kLog2e;
  const double t = u + kD;
  const int32_t m = static_cast<int32_t>(static_cast<uint32_t>(Bits(t)));
  const double f = u - (t - kD);
  const double f2 = f * f;
  const double q = (c0 + f * (c1 + f2 * (c3 + f2 * c5))) + f2 * (c2 + f2 * (c4 + f2 * c6));
  const double scale = FromBits64(static_cast<uint64_t>(static_cast<int64_t>(m) + 1023) << 52);
  return static_cast<float>(q * scale);
}

// One element of the EX and E7 high-accuracy kernels.
inline float ExpHaElement(float x, int& status) {
  const uint32_t b = Bits(x);
  const uint32_t a = b & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return x + x;
  if (a == 0x7F800000u) return (b >> 31) ? 0.0f : x;
  if (a < kFastBound) return ExpHa4(Splat<VF4>(x))[0];
  if (!(b >> 31)) {
    if (b >= kOverBound) {
      status = tulStsOverflow;
      return OverflowF();
    }
    const HaParts p = ExpHaParts(Splat<VF4>(x));
    if (p.scale[0] > 0x7F000000u) return (p.y[0] * 0x1p127f) * 2.0f;
    return p.y[0] * FromBits(p.scale[0]);
  }
  status = tulStsUnderflow;
  if (b >= 0xC2CE8ED1u) return UnderflowF();
  return ExpUnderflowDouble(x);
}

template <int B>
StatusCode ExpHaBlockKernel(const float* src, float* dst, int len) {
  return BlockKernel<B, false>(
      src, dst, len, [](const float* p) { return AnyMagnitudeAtOrAbove<B>(p, kFastBound); },
      [](VF4 x) { return ExpHa4(x); }, [&](int i, int& status) { dst[i] = ExpHaElement(src[i], status); });
}

// ---- low accuracy of the U8 and Y8 tables ------------------------------------------------------------------------

inline VF4 ExpU8LaPoly(VF4 x, VU4& e, VU4& j) {
  const VF4 t = x * kK + kS;
  const VU4 tb = As<VU4>(t);
  j = tb & 0x7F;
  e = ((tb >> 7) + 127) << 23;
  const VF4 nf = t - kS;
  const VF4 r = (x - nf * kL1) - nf * kL2;
  return (0.5f * r + 1.0f) * r + 1.0f;
}

inline VF4 ExpU8La4(VF4 x) {
  VU4 e, j;
  const VF4 p = ExpU8LaPoly(x, e, j);
  return p * As<VF4>(e | Gather<VU4>(kExpMantissa128, j));
}

inline float ExpU8LaElement(float x, int& status) {
  const uint32_t b = Bits(x);
  const uint32_t a = b & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return x + x;
  if (a == 0x7F800000u) return (b >> 31) ? 0.0f : x;
  if (a < kFastBound) return ExpU8La4(Splat<VF4>(x))[0];
  if (!(b >> 31)) {
    if (b >= kOverBound) {
      status = tulStsOverflow;
      return OverflowF();
    }
    VU4 e, j;
    const VF4 p = ExpU8LaPoly(Splat<VF4>(x), e, j);
    const uint32_t m = kExpMantissa128[j[0]];
    if (e[0] > 0x7F000000u) return (p[0] * 0x1p127f) * FromBits(0x40000000u | m);
    return p[0] * FromBits(e[0] | m);
  }
  status = tulStsUnderflow;
  if (b >= 0xC2CFF1B5u) return UnderflowF();
  return ExpUnderflowDouble(x);
}

// ---- 11 bits, E7 table: special elements computed inline in double precision --------------------------------------

constexpr float kLog2e = 1.4426950216293335f;
constexpr float kS1 = 12582912.0f;  // 1.5 * 2^23
constexpr float kLn2 = 0.6931471824645996f;

inline VF4 ExpA11Ordinary(VF4 x) {
  constexpr float q0 = 1.0f, q1 = 1.0000450611114502f, q2 = 0.5037588477134705f, q3 = 0.16666622459888458f;
  const VF4 t = x * kLog2e + kS1;
  const VF4 scale = As<VF4>((As<VU4>(t) + 127) << 23);
  const VF4 nf = t - kS1;
  const VF4 r = x - nf * kLn2;
  return (((q3 * r + q2) * r + q1) * r + q0) * scale;
}

inline float ExpA11Double(float x) {
  constexpr double kLog2eD = 1.4426950408889634, kD = 6755399441055744.0, kLn2D = 0.6931471805599453;
  constexpr double e0 = 1.0000000005585943, e1 = 1.0000000365391162, e2 = 0.49999992032320767,
                   e3 = 0.16666419190347548, e4 = 0.04166823180102744, e5 = 0.008374898363057623,
                   e6 = 0.0013836742051737468;
  const double xd = x;
  const double u = xd * kLog2eD;
  const double t = u + kD;
  const double nd = t - kD;
  const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(Bits(t)))));
  const double scale = FromBits64(((n + 1023) & 0x7FF) << 52);
  const double r = xd - nd * kLn2D;
  return static_cast<float>(((((((e6 * r + e5) * r + e4) * r + e3) * r + e2) * r + e1) * r + e0) * scale);
}

// The special formula of one element, with its status.
inline float ExpA11Special(float x, float ordinary, int& status) {
  const uint32_t b = Bits(x);
  float v = (b & 0x7FFFFFFFu) < 0x42AE8000u ? ordinary : ExpA11Double(x);
  if (static_cast<int32_t>(b) >= 0x43200000) v = __builtin_inff();
  if (x < -160.0f) v = 0.0f;
  if (x != x) v = x;
  if (b - 0x42B17218u < 0x3CCE8DE8u) {
    status = tulStsOverflow;
  } else if (b - 0xC2AEAC50u < 0x3CD153B0u) {
    status = tulStsUnderflow;
  }
  return v;
}

// ---- the masked-loop kernels of the E9 and L9 tables ---------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9

// Lanes whose magnitude exceeds 87.33654022216797, NaN included: one bit per lane.
inline uint32_t SpecialLanes(VF8 x) {
  const VI8 a = As<VI8>(x) & 0x7FFFFFFF;
  const VI8 m = a > 0x42AEAC4F;
  return LaneBits(m);
}

// The bound below which the L9 high-accuracy kernel, in calls that round to nearest and read denormals as they are,
// feeds the formula 2^-40 in place of a nonzero lane: 2^-40. From the smallest denormal up to there the formula gives
// 1 and raises the precision flag when rounding to nearest (flushing or not), as it does on 2^-40; its squares there
// are denormal numbers or underflow, which slows every vector that holds such a lane. A zero stays a zero (+0): the
// formula gives 1 on it exactly, raising nothing.
constexpr uint32_t kNearestTiny = 0x2B800000;

// High accuracy: a four-entry table in single precision. kNearest (L9, rounding to nearest, denormals read as they
// are): the lanes below kNearestTiny in magnitude, zeros aside, computed on kNearestTiny.
template <bool kNearest = false>
inline VF8 ExpHa8(VF8 x) {
  if constexpr (kNearest) {
    const __m256i magnitude = As<__m256i>(As<VI8>(x) & 0x7FFFFFFF);
    const VI8 calm = As<VI8>(magnitude) < static_cast<int32_t>(kNearestTiny);
    // kNearestTiny where the magnitude is nonzero, +0 where it is zero
    const __m256i tiny = _mm256_sign_epi32(_mm256_set1_epi32(kNearestTiny), magnitude);
    x = As<VF8>(calm ? As<VI8>(tiny) : As<VI8>(x));
  }
  constexpr float kK4 = 5.770780086517334f, kS4 = 12583420.0f, kL1q = 0.17327880859375f,
                  kL2q = 7.986545824678615e-06f, c2 = 0.4999999701976776f, c3 = 0.16672924160957336f,
                  c4 = 0.04168231040239334f;
  const __m256 thiTab = _mm256_setr_ps(1.0f, 1.1892070770263672f, 1.4142135381698608f, 1.6817928552627563f, 1.0f,
                                       1.1892070770263672f, 1.4142135381698608f, 1.6817928552627563f);
  const __m256 tloTab = _mm256_setr_ps(0.0f, 3.1934181521364735e-08f, 1.7114270889351246e-08f,
                                       -1.4719605090363075e-08f, 0.0f, 3.1934181521364735e-08f,
                                       1.7114270889351246e-08f, -1.4719605090363075e-08f);
  const VF8 k4 = Splat<VF8>(kK4), s4 = Splat<VF8>(kS4);
  VF8 t, nf, r;
  if constexpr (kFused) {
    t = Fused(x, k4, s4);
    nf = t - kS4;
    r = Fused(-nf, Splat<VF8>(kL1q), x);
    r = Fused(-nf, Splat<VF8>(kL2q), r);
  } else {
    nf = As<VF8>(_mm256_round_ps(As<__m256>(x * kK4), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    t = nf + kS4;
    r = (x - nf * kL1q) - nf * kL2q;
  }
  const VU8 tb = As<VU8>(t);
  const __m256i j = As<__m256i>(tb);
  const VF8 thi = As<VF8>(_mm256_permutevar_ps(thiTab, j));
  const VF8 tlo = As<VF8>(_mm256_permutevar_ps(tloTab, j));
  const VF8 scale = As<VF8>((tb << 21) & 0x7F800000);
  if constexpr (kFused) {
    const VF8 a = Fused(Splat<VF8>(c4), r, Splat<VF8>(c3));
    const VF8 b = Fused(a, r, Splat<VF8>(c2));
    const VF8 p = Fused(b, r * r, tlo) + r;
    const VF8 tt = thi * scale;
    return Fused(p, tt, tt);
  } else {
    const VF8 a = r * c4 + c3;
    const VF8 b = a * r + c2;
    const VF8 p = (b * (r * r) + tlo) + r;
    return (p * thi + thi) * scale;
  }
}

// The high-accuracy lane routine's overflow and underflow results: run-time products in double, narrowed.
inline float ExpHaOverflow() {
  const double big = Opaque(0x1.fffffffffffffp1023);
  return static_cast<float>(big * big);
}
inline float ExpHaUnderflow() {
  const double tiny = Opaque(0x1p-1074);
  return static_cast<float>(tiny * tiny);
}

// One special lane of the high-accuracy kernels, in double precision.
inline int ExpHaLane(const float* px, float* out) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    *out = b == 0xFF800000u ? 0.0f : x * x;
    return tulStsNoErr;
  }
  const double xd = x;
  if (xd > 88.72283172607422) {
    *out = ExpHaOverflow();
    return tulStsOverflow;
  }
  if (xd < -103.97207641601562) {
    *out = ExpHaUnderflow();
    return tulStsUnderflow;
  }
  constexpr double kK64 = 92.33248261689366, kD = 6755399441055744.0, kHi = 0.010830424696223417,
                   kLo = 2.572804622327669e-14, c2 = 0.5, c3 = 0.1666666666665788, c4 = 0.04166666666677052,
                   c5 = 0.008333341995140497, c6 = 0.0013888870459233254;
  const double t = xd * kK64 + kD;
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(Bits(t)));
  const int j = n & 63;
  const int32_t k = n >> 6;
  const double nd = t - kD;
  double r, p;
  if constexpr (kFused) {
    r = Fused(-nd, kHi, xd);
    r = Fused(-nd, kLo, r);
    double q = Fused(c6, r, c5);
    q = Fused(q, r, c4);
    q = Fused(q, r, c3);
    q = Fused(q, r, c2);
    p = Fused(q * r, r, r);
  } else {
    r = (xd - nd * kLo) - nd * kHi;
    p = ((((c6 * r + c5) * r + c4) * r + c3) * r + c2) * r * r + r;
  }
  const double thi = kExp64.col[0][j];
  const double v = (p + kExp64.col[1][j]) * thi;
  if (!(xd < -87.33654022216797)) {
    *out = static_cast<float>((v + thi) * FromBits64(static_cast<uint64_t>(k + 1023) << 52));
    return tulStsNoErr;
  }
  constexpr double kSplit = 6442450944.0, kM60 = 0x1p-60;
  const double pw = FromBits64(static_cast<uint64_t>(k + 1083) << 52);
  const double A = v * pw;
  const double B = pw * thi;
  const double s = A + B;
  const double e = (B - s) + A;
  const double hi = (s + s * kSplit) - s * kSplit;
  const double lo = (s - hi) + e;
  *out = static_cast<float>(hi * kM60 + lo * kM60);
  return tulStsUnderflow;
}

constexpr float kLaL1 = 0.693145751953125f, kLaL2 = 1.428606765330187e-06f;

// Low accuracy.
inline VF8 ExpLa8(VF8 x) {
  constexpr float a0 = 1.0f, a1 = 0.9999998807907104f, a2 = 0.4999939203262329f, a3 = 0.16667431592941284f,
                  a4 = 0.041873522102832794f, a5 = 0.008291719481348991f;
  if constexpr (kFused) {
    const VF8 t = Fused(x, Splat<VF8>(kLog2e), Splat<VF8>(kS1));
    const VF8 nf = t - kS1;
    VF8 r = Fused(-nf, Splat<VF8>(kLaL1), x);
    r = Fused(-nf, Splat<VF8>(kLaL2), r);
    VF8 p = Fused(Splat<VF8>(a5), r, Splat<VF8>(a4));
    p = Fused(p, r, Splat<VF8>(a3));
    p = Fused(p, r, Splat<VF8>(a2));
    p = Fused(p, r, Splat<VF8>(a1));
    p = Fused(p, r, Splat<VF8>(a0));
    return As<VF8>(As<VU8>(p) + (As<VU8>(t) << 23));
  } else {
    const VF8 t = x * kLog2e + kS1;
    const VF8 nf = t - kS1;
    const VF8 r = (x - nf * kLaL1) - nf * kLaL2;
    const VF8 p = ((((a5 * r + a4) * r + a3) * r + a2) * r + a1) * r + a0;
    return p * As<VF8>((As<VU8>(t) + 127) << 23);
  }
}

// The low-accuracy lane routine's overflow and underflow results: run-time products in single precision.
inline float ExpLaOverflow() {
  const float big = Opaque(0x1.fffffep127f);
  return big * big;
}
inline float ExpLaUnderflow() {
  const float tiny = Opaque(0x1p-149f);
  return tiny * tiny;
}

// One special lane of the low-accuracy and 11-bit kernels, in single precision.
inline int ExpLaLane(const float* px, float* out) {
  const float x = *px;
  const uint32_t bx = Bits(x);
  if ((bx & 0x7F800000u) == 0x7F800000u) {
    *out = bx == 0xFF800000u ? 0.0f : x * x;
    return tulStsNoErr;
  }
  if (x > 88.72283172607422f) {
    *out = ExpLaOverflow();
    return tulStsOverflow;
  }
  if (x < -103.97207641601562f) {
    *out = ExpLaUnderflow();
    return tulStsUnderflow;
  }
  constexpr float b0 = 1.0000001192092896f, b1 = 1.0000001192092896f, b2 = 0.49998870491981506f,
                  b3 = 0.166663259267807f, b4 = 0.041917525231838226f, b5 = 0.008381112478673458f;
  const float t = x * kLog2e + kS1;
  const float nf = t - kS1;
  const int32_t n = static_cast<int16_t>(Bits(t) & 0xFFFF);
  const float r = (x - nf * kLaL1) - nf * kLaL2;
  float p;
  if constexpr (kFused) {
    p = Fused(r, Fused(r, Fused(r, Fused(r, Fused(r, b5, b4), b3), b2), b1), b0);
  } else {
    p = b0 + r * (b1 + r * (b2 + r * (b3 + r * (b4 + r * b5))));
  }
  if (x < -87.33654022216797f) {
    *out = (p * FromBits((static_cast<uint32_t>(n - 69) & 0xFF) << 23)) * 0x1p-60f;
    return tulStsUnderflow;
  }
  if (n + 127 <= 254) {
    *out = p * FromBits(static_cast<uint32_t>(n + 127) << 23);
  } else {
    *out = (p * 0x1p127f) * 2.0f;
  }
  return tulStsNoErr;
}

// 11 bits.
inline VF8 ExpA11x8(VF8 x) {
  if constexpr (kFused) {
    constexpr float h1 = 1.0001180171966553f, h2 = 0.5037053823471069f, h3 = 0.16541928052902222f;
    const VF8 t = Fused(x, Splat<VF8>(kLog2e), Splat<VF8>(kS1));
    const VF8 nf = t - kS1;
    const VF8 r = Fused(-nf, Splat<VF8>(kLn2), x);
    const VF8 p = Fused(Fused(Fused(Splat<VF8>(h3), r, Splat<VF8>(h2)), r, Splat<VF8>(h1)), r, Splat<VF8>(1.0f));
    return As<VF8>(As<VU8>(p) + (As<VU8>(t) << 23));
  } else {
    constexpr float g1 = 0.6931782960891724f, g2 = 0.2420288622379303f, g3 = 0.055504005402326584f;
    const VF8 v = x * kLog2e;
    const VF8 t = v + kS1;
    const VF8 nf = t - kS1;
    const VF8 f = v - nf;
    return (((g3 * f + g2) * f + g1) * f + 1.0f) * As<VF8>((As<VU8>(t) + 127) << 23);
  }
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The vector step of the L9 kernels (see vecmath::MaskedLoop) for the lane routines above: of the special lanes in m,
// +inf and NaNs (x * x), -inf (0), the lanes above 88.72283172607422 (overflow, the run-time product `lane` keeps as
// value0) and those below -103.97207641601562 (underflow, value1), the lane routines' own tests made on the bit
// patterns (which raise no flag). The lanes between, whose results are near the largest number or in the subnormal
// band, are left to the lane routine.
struct ExpBlend {
  static vm::LaneClasses8 Classes(__m256i b) {
    const __m256i negInf = _mm256_set1_epi32(static_cast<int>(0xFF800000u));
    const __m256i a = _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i minusInf = _mm256_cmpeq_epi32(b, negInf);
    const __m256i square = _mm256_andnot_si256(minusInf, _mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x7F7FFFFF)));
    const __m256i overflow = _mm256_and_si256(_mm256_cmpgt_epi32(b, _mm256_set1_epi32(0x42B17217)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800000), b));
    const __m256i underflow = _mm256_and_si256(_mm256_cmpgt_epi32(b, _mm256_set1_epi32(static_cast<int>(0xC2CFF1B4u))),
                                               _mm256_cmpgt_epi32(negInf, b));
    return {_mm256_castsi256_ps(square), _mm256_castsi256_ps(minusInf), _mm256_castsi256_ps(overflow),
            _mm256_castsi256_ps(underflow)};
  }
  template <int kGroups, class Lane>
  static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Lane& lane) {
    return vm::BlendClasses8<kGroups>(x, r, Classes, 0.0f, tulStsOverflow, [&] { return lane.value0(); },
                                      tulStsUnderflow, [&] { return lane.value1(); });
  }
};
using ExpStep = vm::ClassStep<ExpBlend>;
constexpr auto kExpHaLane = KeepingLane<ExpHaLane, ExpHaOverflow, ExpHaUnderflow>{};
constexpr auto kExpLaLane = KeepingLane<ExpLaLane, ExpLaOverflow, ExpLaUnderflow>{};
#else
using ExpStep = vecmath::NoVectorStep;
constexpr auto kExpHaLane = vm::LaneOf<ExpHaLane>();
constexpr auto kExpLaLane = vm::LaneOf<ExpLaLane>();
#endif

// The special lanes of a block are computed by the formula as they are (no quiet-NaN pass: with the vector step
// settling most of them, the pass cost more than the formula on those lanes).
template <int B, bool kQuiet, class Step, class Formula, class Lane>
StatusCode ExpMaskedKernel(const float* src, float* dst, int len, const char* tag, Formula formula, Lane lane) {
  constexpr bool kQ = vm::kQuietReports && kQuiet;
  return MaskedKernel<VF8, B, kQ>(src, dst, len, tag, formula, vm::Inline<SpecialLanes>{}, lane, Step{});
}

// Blocks of the L9 kernels: 32 elements, so that the blocks with special lanes (most of them on inputs drawn over the
// whole range) share one pass of the vector step among more elements.
constexpr int kBlockL9 = 32;

#endif  // QUILLON_CODE >= QUILLON_CODE_E9

#if QUILLON_CODE == QUILLON_CODE_E7
// The E7 11-bit kernel: blocks of eight with the ordinary formula, the special one for a block holding a magnitude
// of 87.25 or more (near and past the overflow and underflow bounds).
inline StatusCode ExpA11Kernel(const float* pSrc, float* pDst, int len) {
  int status = tulStsNoErr;
  if (const int e = CheckPointersFirst(len, {pDst, pSrc})) return e;
  FpGuard guard;
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const VF4 x0 = Load4(pSrc + i), x1 = Load4(pSrc + i + 4);
    const VF4 f0 = ExpA11Ordinary(x0), f1 = ExpA11Ordinary(x1);
    if (!AnyMagnitudeAtOrAbove<8>(pSrc + i, 0x42AE8000)) {
      Store4(pDst + i, f0);
      Store4(pDst + i + 4, f1);
      continue;
    }
    // The special formula for all eight, the statuses applied in element order.
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = ExpA11Special(k < 4 ? x0[k] : x1[k - 4], k < 4 ? f0[k] : f1[k - 4], status);
    std::memcpy(pDst + i, v, sizeof v);
  }
  for (; i < len; ++i) {
    const float x = pSrc[i];
    const float f = ExpA11Ordinary(Splat<VF4>(x))[0];
    pDst[i] = (Bits(x) & 0x7FFFFFFFu) < 0x42AE8000u ? f : ExpA11Special(x, f, status);
  }
  return status;
}
#endif

// The formula of each slot of tulsExp_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sExpKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return ExpHaBlockKernel<8>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kHA) {
    return ExpHaBlockKernel<16>(pSrc, pDst, len);
  } else if constexpr (F == kA11) {
    return ExpA11Kernel(pSrc, pDst, len);
  } else
#elif QUILLON_CODE == QUILLON_CODE_U8
  if constexpr (F == kLA) {
    return BlockKernel<8, false>(
        pSrc, pDst, len, [](const float* p) { return AnyMagnitudeAtOrAbove<8>(p, kFastBound); },
        [](VF4 x) { return ExpU8La4(x); }, [&](int i, int& status) { pDst[i] = ExpU8LaElement(pSrc[i], status); });
  } else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[4] = {};
  if constexpr (F == kHA) {
    // L9: the tiny lanes on kNearestTiny in calls that round to nearest with denormals read as they are (the control
    // register read at entry: a call does not change it), the plain formula in the others.
    if constexpr (kCode == kL9) {
      if ((vecmath::ReadMxcsr() & 0x6040u) == 0) {
        return ExpMaskedKernel<kBlockL9, true, ExpStep>(
            pSrc, pDst, len, kTag, [](VF8 x) { return ExpHa8<true>(x); }, kExpHaLane);
      }
    }
    return ExpMaskedKernel<kCode == kL9 ? kBlockL9 : 16, true, ExpStep>(
        pSrc, pDst, len, kTag, [](VF8 x) { return ExpHa8(x); }, kExpHaLane);
  } else if constexpr (F == kLA) {
    return ExpMaskedKernel<kCode == kL9 ? kBlockL9 : 16, true, ExpStep>(
        pSrc, pDst, len, kTag, [](VF8 x) { return ExpLa8(x); }, kExpLaLane);
  } else if constexpr (F == kA11) {
    return ExpMaskedKernel<16, true, ExpStep>(pSrc, pDst, len, kTag, [](VF8 x) { return ExpA11x8(x); },
                                                kExpLaLane);
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sExp.h"
