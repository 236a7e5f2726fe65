// Decimal-logarithm kernels of every table code: the table kernels of EX and E7, the low-accuracy and 11-bit
// kernels of E7, and the masked-loop kernels of U8, Y8, E9 and L9 with their single-precision lane routine.
#include "vecmath/code.h"

#include <array>
#include <type_traits>

#include "vecmath/explog/explog.h"
#include "vecmath/fp_lanes.h"
#include "vecmath/slot.h"
#include "vecmath/tables.inc"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace explog;


constexpr uint32_t kDefaultNaN = 0xFFC00000;
constexpr uint32_t kMinusInf = 0xFF800000;

inline bool PositiveNormal(uint32_t b) { return b - 0x00800000u < 0x7F000000u; }
inline bool NegativeOrMinusInf(uint32_t b) { return b - 0x80000001u <= 0xFF800000u - 0x80000001u; }

// ---- EX and E7 high accuracy: 129-row table --------------------------------------------------------------------

// {recip, recip, hi, lo} rows
constexpr uint32_t kLog10Recip32Rows[129][4] = {QUILLON_LOG10_RECIP_TABLE32};
alignas(64) constexpr auto kT129 = SplitColumns<float, 4>(kLog10Recip32Rows);

// The formula on positive normal patterns; `correction` (0 or -23 log10 2) joins before the high sum.
inline VF4 Log10HaFormula(VU4 b, float correction) {
  constexpr float c = 0.43359375f, kL2Hi = 0.3125f, kL2Lo = -0.011470003984868526f, a3 = -3.0718326568603516f,
                  a2 = 1.7758978605270386f, a1 = -1.1550167798995972f, a0 = 0.00161610241048038f;
  const VU4 j = (((b & 0x007F8000) + 0x00008000) & 0x00FF0000) >> 16;
  const VI4 ei = As<VI4>(b - 0x3F3F8000u) >> 23;
  const VF4 e = As<VF4>(As<VU4>(ei) + 0x4B400000u) - 12582912.0f;
  const VU4 mb = (b & 0x007FFFFF) | 0x3F800000;
  const VF4 m = As<VF4>(mb);
  const VF4 mHi = As<VF4>(mb & 0xFFFF8000);
  const VF4 mLo = m - mHi;
  const VF4 recip = Gather<VF4>(kT129.col[0], j);
  const VF4 h = mHi * recip - c;
  const VF4 l = mLo * recip;
  const VF4 t = h + l;
  VF4 hi = h + (kL2Hi * e + Gather<VF4>(kT129.col[2], j));
  const VF4 lo = kL2Lo * e + Gather<VF4>(kT129.col[3], j);
  const VI4 loZero = lo == 0.0f;
  hi = hi + As<VF4>(As<VI4>(l) & loZero);
  const VF4 lPrime = As<VF4>(As<VI4>(l) & ~loZero);
  const VF4 p = ((a3 * t + a2) * t + a1) * t + a0;
  const VF4 sum = ((t * p + lo) + lPrime);
  return correction != 0.0f ? (sum + correction) + hi : sum + hi;
}

// One element of the EX and E7 high-accuracy kernels.
inline float Log10HaElement(float x, int& status) {
  const uint32_t b = Bits(x);
  if (PositiveNormal(b)) return Log10HaFormula(Splat<VU4>(b), 0.0f)[0];
  if ((b & 0x7FFFFFFFu) == 0) {
    status = tulStsSingularity;
    return FromBits(kMinusInf);
  }
  if (b < 0x00800000u) {
    // a positive denormal, scaled by 2^23; read as zero under the caller's denormals-are-zero mode
    const float y = x * Opaque(8388608.0f);
    if (y == 0.0f) {
      status = tulStsSingularity;
      return FromBits(kMinusInf);
    }
    return Log10HaFormula(Splat<VU4>(Bits(y)), -6.923689842224121f)[0];
  }
  if (NegativeOrMinusInf(b)) {
    status = tulStsDomain;
    return FromBits(kDefaultNaN);
  }
  return x;  // +inf and NaNs, bits unchanged
}

template <int B>
StatusCode Log10HaBlockKernel(const float* src, float* dst, int len) {
  return BlockKernel<B, false>(
      src, dst, len, [](const float* p) { return AnyNotPositiveNormal<B>(p); },
      [](VF4 x) { return Log10HaFormula(As<VU4>(x), 0.0f); },
      [&](int i, int& status) { dst[i] = Log10HaElement(src[i], status); });
}

// ---- E7 low accuracy and 11 bits ----------------------------------------------------------------------------------

// {hi, lo, recip, 0} rows
constexpr uint32_t kLog10RecipLa32Rows[65][4] = {QUILLON_LOG10_RECIP_TABLE_LA32};
alignas(64) constexpr auto kTLa = SplitColumns<float, 3>(kLog10RecipLa32Rows);

inline VF4 Log10E7LaFormula(VF4 x) {
  constexpr float b1 = 0.4342944920063019f, b2 = -0.2171522080898285f, b3 = 0.1447698026895523f,
                  kL2Hi = 0.301025390625f, kL2Lo = 4.605039066518657e-06f;
  const VU4 b = As<VU4>(x);
  const VF4 e = __builtin_convertvector(As<VI4>(b >> 23) - 127, VF4);
  const VU4 mb = (b & 0x007FFFFF) | 0x3F800000;
  const VF4 m = As<VF4>(mb);
  const VU4 j = ((((b >> 13) & 0x3F8) + 8) & 0x7F0) / 16;
  const VF4 mr = As<VF4>((mb + 0x00010000) & 0xFFFE0000);
  const VF4 u = (m - mr) * Gather<VF4>(kTLa.col[2], j);
  const VF4 p = ((b3 * u + b2) * u) * u;
  const VF4 v = b1 * u;
  const VF4 l = e * kL2Lo + Gather<VF4>(kTLa.col[1], j);
  const VF4 h = e * kL2Hi + Gather<VF4>(kTLa.col[0], j);
  return ((p + l) + v) + h;
}

inline VF4 Log10E7A11Formula(VF4 x) {
  constexpr float d1 = 0.4342779815196991f, d2 = -0.21687212586402893f, d3 = 0.1461581140756607f,
                  d4 = -0.11838517338037491f, d5 = 0.07724829018115997f, kLog2 = 0.3010300099849701f;
  const VU4 b = As<VU4>(x);
  const VU4 k = ((b & 0x007FFFFF) + 0x004AFB0D) & 0x00800000;
  const VF4 m = As<VF4>((b & 0x007FFFFF) | (0x3F800000 ^ k));
  const VF4 e = As<VF4>((((b & 0x7F800000) + k) >> 23) | 0x4B000000) - 8388735.0f;
  const VF4 f = m - 1.0f;
  return ((((d5 * f + d4) * f + d3) * f + d2) * f + d1) * f + e * kLog2;
}

// ---- U8, Y8, E9, L9: masked loops ------------------------------------------------------------------------------

// {111.1796875 r, hi, lo} rows
constexpr uint32_t kLog10ScaledRows[65][3] = {QUILLON_LOG10_SCALED_RECIP_TABLE32};
alignas(64) constexpr auto kScaled = SplitColumns<float, 3>(kLog10ScaledRows);

// A zero or denormal pattern b times 2^40, from its bits: the exact product the multiplier gives (a normal number,
// or a zero of b's sign when b is a zero or the denormals-are-zero mode reads it as one), with no denormal operand
// reaching the multiplier, where it is slow. The product's only flag, the denormal-operand flag, is among those the
// guard clears at exit.
inline float ScaledByTwoTo40(uint32_t b) {
  const uint32_t m = b & 0x007FFFFFu;
  if (m == 0 || (vecmath::ReadMxcsr() & 0x40u)) return FromBits(b & 0x80000000u);
  const int p = 31 - __builtin_clz(m);  // 0 to 22: m * 2^-149 * 2^40 = (m / 2^p) * 2^(p - 109)
  return FromBits((b & 0x80000000u) | (static_cast<uint32_t>(p + 18) << 23) | ((m << (23 - p)) & 0x007FFFFFu));
}

// The lane routine of the masked kernels, single precision; `kFusedSteps` in the L9 low-accuracy and 11-bit forms.
// The L9 form without them, the high-accuracy kernel's, scales zeros and denormals by ScaledByTwoTo40 (the same
// results): on inputs over the whole range its vector step hands it the denormal lanes, about one in 256.
template <bool kFusedSteps>
inline int Log10Lane(const float* px, float* out) {
  constexpr bool kScaleOnBits = kCode == kL9 && !kFusedSteps;
  float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if (b == kMinusInf) {
      *out = DefaultNaNF();
      return tulStsDomain;
    }
    *out = x * x;
    return tulStsNoErr;
  }
  int adjust = 0;
  if ((b & 0x7F800000u) == 0) {
    if constexpr (kScaleOnBits) {
      x = ScaledByTwoTo40(b);
    } else {
      x = x * Opaque(1099511627776.0f);  // 2^40
    }
    adjust = -40;
  }
  if (x <= 0.0f) {
    if (x == 0.0f) {
      *out = MinusInfinityF();
      return tulStsSingularity;
    }
    *out = DefaultNaNF();
    return tulStsDomain;
  }
  constexpr float c1 = -0.99609375f, c2 = -1.7567235772730783e-05f, c3 = 1.0533840111293102e-07f,
                  c4 = -7.105956378872236e-10f, c5 = 5.1131325735920274e-12f, c6 = -3.8324849343336284e-14f,
                  c7 = 2.9552632775589757e-16f, c8 = -2.3224415050503274e-18f;
  const uint32_t xb = Bits(x);
  const float e = static_cast<float>(static_cast<int>(xb >> 23) - 127 + adjust);
  const float m = FromBits((xb & 0x007FFFFFu) | 0x3F800000u);
  const int j = static_cast<int>(Bits(m + 131073.0f) & 0x7F);
  const float mh = (m + 8192.0f) - 8192.0f;
  const float ml = m - mh;
  const float k = kScaled.col[0][j];
  float uh, q, h, l, result;
  const float ul = k * ml;
  if constexpr (kFusedSteps) {
    uh = Fused(mh, k, -111.1796875f);
    const float u = uh + ul;
    q = Fused(u, c8, c7);
    q = Fused(u, q, c6);
    q = Fused(u, q, c5);
    q = Fused(u, q, c4);
    q = Fused(u, q, c3);
    q = Fused(u, q, c2);
    q = Fused(u, q, c1);
    h = (e * 0.30078125f + kScaled.col[1][j]) + uh;
    l = Fused(q, ul, e * 0.000248745666f + kScaled.col[2][j]) + ul;
    result = h + Fused(uh, q, l);
  } else {
    uh = mh * k - 111.1796875f;
    const float u = uh + ul;
    q = c1 + u * (c2 + u * (c3 + u * (c4 + u * (c5 + u * (c6 + u * (c7 + u * c8))))));
    h = (e * 0.30078125f + kScaled.col[1][j]) + uh;
    l = ((e * 0.000248745666f + kScaled.col[2][j]) + q * ul) + ul;
    result = h + (uh * q + l);
  }
  *out = result;
  return tulStsNoErr;
}

// {hi, lo} rows of R = 111..222
constexpr uint32_t kLog10IndexRows[112][2] = {QUILLON_LOG10_INDEX_TABLE32};
alignas(64) constexpr auto kIndex = SplitColumns<float, 2>(kLog10IndexRows);

#if QUILLON_CODE == QUILLON_CODE_L9
// The rows of a table of word pairs as doubles (one 8-byte read each; the first word is the low half).
template <int N>
constexpr std::array<double, N> PairsAsDoubles(const uint32_t (&rows)[N][2]) {
  std::array<double, N> d{};
  for (int j = 0; j < N; ++j) d[j] = __builtin_bit_cast(double, uint64_t{rows[j][0]} | uint64_t{rows[j][1]} << 32);
  return d;
}

// The {hi, lo} rows as pairs.
alignas(64) constexpr auto kIndexPairs = PairsAsDoubles(kLog10IndexRows);

// v | m on the float lanes, in the floating-point domain (vorps; see vm::fp).
inline VF8 OrBits(VF8 v, uint32_t m) {
  return As<VF8>(_mm256_or_ps(As<__m256>(v), As<__m256>(simd::Splat<VF8>(vm::F(m)))));
}
#endif

// High accuracy: the index R from the processor's approximate reciprocal.
template <class V>
inline V Log10HaMasked(V x) {
  using I = vm::IOf<V>;
  using U = vm::UOf<V>;
  constexpr float c = 0.43359375f, kL2Hi = 0.30103302001953125f, kL2Lo = -3.0243536457419395e-06f,
                  a2 = 1.7759097814559937f, a1 = -1.1550259590148926f, a0 = 0.00161610241048038f;
  // L9: the mantissa's bit steps on the float lanes and the row offset in the row reads, so that the value reaching
  // the reciprocal, the reduction and the row reads makes no pass through the integer domain.
  const U b = As<U>(x);
  V mp;
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (sizeof(V) == 32) {
    mp = OrBits(vm::fp::And(x, 0x007FFFFF), 0x3B000000);
  } else
#endif
  {
    mp = As<V>((b & 0x007FFFFF) | 0x3B000000);
  }
  V rcp, rIdx;
  if constexpr (sizeof(V) == 32) {
    rcp = vm::RcpEstimate(mp);
    rIdx = As<V>(_mm256_round_ps(As<__m256>(rcp * c), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  } else {
    rcp = vm::RcpEstimate(mp);
    rIdx = (rcp * c + 12582912.0f) - 12582912.0f;
  }
  V t;
  if constexpr (kFused) {
    t = Fused(mp, rIdx, Splat<V>(-c));
  } else {
    const V mpHi = As<V>(As<U>(mp) & 0xFFFFFF00);
    const V mpLo = mp - mpHi;
    t = (mpHi * rIdx - c) + mpLo * rIdx;
  }
  const V eb = __builtin_convertvector(As<I>(b >> 23), V);
  V hi, lo;
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (sizeof(V) == 32) {
    const I r = __builtin_convertvector(rIdx, I);
    const double* pairs = kIndexPairs.data();
    // the row of index R (111 to 222), read with no sign extension of the lane
    auto rowAt = [pairs](int32_t k) { return pairs + (int64_t{static_cast<uint32_t>(k)} - 111); };
    __m256 first, second;
    vm::PairRows8([&](int j) { return vm::RowPair(rowAt(r[2 * j]), rowAt(r[2 * j + 1])); }, first, second);
    hi = As<V>(first);
    lo = As<V>(second);
  } else
#endif
  {
    const I row = __builtin_convertvector(rIdx, I) - 111;
    hi = Gather<V>(kIndex.col[0], row);
    lo = Gather<V>(kIndex.col[1], row);
  }
  V h, l, q, p;
  if constexpr (kFused) {
    h = Fused(eb, Splat<V>(kL2Hi), hi);
    l = Fused(eb, Splat<V>(kL2Lo), lo);
  } else {
    h = eb * kL2Hi + hi;
    l = eb * kL2Lo + lo;
  }
  const V s = h + t;
  const V err = t - (s - h);
  if constexpr (kFused) {
    q = Fused(Fused(Splat<V>(a2), t, Splat<V>(a1)), t, Splat<V>(a0));
    p = Fused(q, t, l);
  } else {
    q = (a2 * t + a1) * t + a0;
    p = q * t + l;
  }
  return (p + err) + s;
}

// Reduction around 2/3 to 4/3: E as a float and f = m - 1.
template <class V>
inline void Log10Reduce(V x, V& e, V& f) {
  using I = vm::IOf<V>;
  using U = vm::UOf<V>;
  const U d = As<U>(x) - 0x3F2AAAABu;
  e = __builtin_convertvector(As<I>(d) >> 23, V);
  f = As<V>((d & 0x007FFFFF) + 0x3F2AAAAB) - 1.0f;
}

using vm::MulAdd;

template <class V>
inline V Log10LaMasked(V x) {
  constexpr float c1 = 0.4342944920063019f, c2 = -0.21714694797992706f, c3 = 0.1447635442018509f,
                  c4 = -0.10860848426818848f, c5 = 0.08693616092205048f, c6 = -0.07127981632947922f,
                  c7 = 0.06038197502493858f, c8 = -0.06689538806676865f, c9 = 0.06269016861915588f,
                  kL2Hi = 0.30103302001953125f, kL2Lo = -3.0243536457419395e-06f;
  V e, f;
  Log10Reduce(x, e, f);
  const V f2 = f * f;
  const V s1 = MulAdd(Splat<V>(c9), f, Splat<V>(c8)), s2 = MulAdd(Splat<V>(c7), f, Splat<V>(c6)),
          s3 = MulAdd(Splat<V>(c5), f, Splat<V>(c4)), s4 = MulAdd(Splat<V>(c3), f, Splat<V>(c2));
  V q = MulAdd(MulAdd(MulAdd(s1, f2, s2), f2, s3), f2, s4);
  q = MulAdd(q, f, Splat<V>(c1));
  const V r = MulAdd(q, f, e * kL2Lo);
  return MulAdd(e, Splat<V>(kL2Hi), r);
}

template <class V>
inline V Log10A11Masked(V x) {
  constexpr float e1 = 0.43430083990097046f, e2 = -0.21683171391487122f, e3 = 0.14403435587882996f,
                  e4 = -0.11959350854158401f, e5 = 0.10046606510877609f, kLog2 = 0.3010300099849701f;
  V e, f;
  Log10Reduce(x, e, f);
  const V q = MulAdd(MulAdd(MulAdd(MulAdd(Splat<V>(e5), f, Splat<V>(e4)), f, Splat<V>(e3)), f, Splat<V>(e2)), f,
                     Splat<V>(e1));
  return MulAdd(q, f, e * kLog2);
}

// Lanes below the smallest normal number or not at most the largest finite one (NaN included).
template <class V>
inline uint32_t Log10Special(V x) {
  const V tiny = Splat<V>(0x1p-126f), big = Splat<V>(0x1.fffffep127f);
  return LaneBits((x < tiny) | ~(x <= big));
}

// The same lanes told on the bit patterns (not a positive normal number), which no denormal operand slows.
template <class V>
inline uint32_t Log10SpecialBits(V x) {
  using I = vm::IOf<V>;
  return LaneBits(As<I>(As<vm::UOf<V>>(x) + 0x7F800000u) > -16777217);
}

using VM = std::conditional_t<(QUILLON_CODE >= QUILLON_CODE_E9), VF8, VF4>;

#if QUILLON_CODE == QUILLON_CODE_L9
// The vector step: every special lane of a block settled in registers, blocks whose special lanes are all negative
// normal numbers by the sign-bit blend (LogSignBlend); the other blocks of the high-accuracy and 11-bit kernels
// through a call (on inputs over the whole range about one block in eight holds a zero, denormal, infinity or NaN:
// out of the main loop's way, the high-accuracy formula keeps its registers).
using Log10Step = vm::ClassStep<LogSignBlend<>>;
using Log10A11Step = vm::ClassStep<LogSignBlend<true>>;
using Log10HaStep = vm::ClassStep<LogSignBlend<true>>;
template <bool kFusedSteps>
constexpr auto kLog10Lane = KeepingLane<Log10Lane<kFusedSteps>, DefaultNaNF, MinusInfinityF>{};
#else
using Log10Step = vecmath::NoVectorStep;
using Log10A11Step = vecmath::NoVectorStep;
using Log10HaStep = vecmath::NoVectorStep;
template <bool kFusedSteps>
constexpr auto kLog10Lane = vm::LaneOf<Log10Lane<kFusedSteps>>();
#endif

// The L9 kernels run the formula on every lane of a block, special ones included (no quiet-NaN pass), and tell the
// special lanes on their bit patterns: on inputs drawn over the whole range most blocks hold a special lane, and the
// vector step settles all of them, denormals included, in registers.

// The formula of each slot of tulsLog10_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sLog10Kernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) {
    return Log10HaBlockKernel<kCode == kEX ? 4 : 8>(pSrc, pDst, len);
  } else if constexpr (kCode == kE7 && F == kLA) {
    return LogE7Kernel<4>(pSrc, pDst, len, [](VF4 x) { return Log10E7LaFormula(x); }, -37.929779052734375f);
  } else if constexpr (kCode == kE7 && F == kA11) {
    return LogE7Kernel<8>(pSrc, pDst, len, [](VF4 x) { return Log10E7A11Formula(x); }, -37.929779052734375f);
  } else
#else
  // The Y8 table holds the U8 kernels in its HA and A11 slots.
  static const char kTag[4] = {};
  if constexpr (F == kHA) {
    return MaskedKernel<VM, kCode == kL9 ? 32 : 16, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return Log10HaMasked(x); },
        [](VM x) { return kCode == kL9 ? Log10SpecialBits(x) : Log10Special(x); },
        kLog10Lane<false>, Log10HaStep{});
  } else if constexpr (F == kA11) {
    return MaskedKernel<VM, kCode == kL9 ? 8 : 16, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return Log10A11Masked(x); },
        [](VM x) { return kCode == kL9 ? Log10SpecialBits(x) : Log10Special(x); },
        kLog10Lane<kFused>, Log10A11Step{});
  } else if constexpr (F == kLA) {
    return MaskedKernel<VM, kCode == kL9 ? 32 : kCode == kE9 ? 16 : 8, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return Log10LaMasked(x); },
        [](VM x) { return kCode == kL9 ? Log10SpecialBits(x) : Log10Special(x); },
        kLog10Lane<kFused>, Log10Step{});
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sLog10.h"
