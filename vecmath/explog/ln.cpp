// Natural-logarithm kernels of every table code: the table kernels of EX and E7, the low-accuracy and 11-bit
// kernels of E7, and the masked-loop kernels of U8, Y8, E9 and L9 with their double-precision lane routine.
#include "vecmath/code.h"

#include <type_traits>

#include "vecmath/explog/explog.h"
#include "vecmath/slot.h"
#include "vecmath/tables.inc"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace explog;


constexpr uint32_t kNaN7FFC = 0x7FFC0000;
constexpr uint32_t kDefaultNaN = 0xFFC00000;
constexpr uint32_t kMinusInf = 0xFF800000;

// Whether each lane is not a positive normal number (zeros, denormals, negatives, infinities, NaNs).
template <class I>
inline I NotPositiveNormal(I b) {
  using U = simd::Vec<uint32_t, sizeof(I)>;
  return As<I>(As<U>(b) + 0x00800000u) < 0x01000000;
}

// ---- EX and E7 high accuracy: 65-entry table, single precision ----------------------------------------------------

// {hi, lo, recip, 0} rows
constexpr uint32_t kLnRecip32Rows[65][4] = {QUILLON_LN_RECIP_TABLE32};
alignas(64) constexpr auto kLnHa = SplitColumns<float, 3>(kLnRecip32Rows);

// The formula on positive normal patterns b (e lowered by `eDown` for normalised denormals; `nearB` the pattern
// the near-1 test looks at).
inline VF4 LnHaFormula(VU4 b, VU4 nearB, float eDown) {
  constexpr float kLn2Hi = 0.693115234f, kLn2Lo = 3.19461833e-05f, c2 = -0.5f, c3 = 0.333333343f, c4 = -0.25f;
  const VF4 e = __builtin_convertvector(As<VI4>(b >> 23) - 127, VF4) - eDown;
  const VU4 mb = (b & 0x007FFFFF) | 0x3F800000;
  const VF4 m = As<VF4>(mb);
  const VU4 i = (((b >> 16) & 0x7F) + 1) >> 1;
  const VF4 hi = Gather<VF4>(kLnHa.col[0], i), lo = Gather<VF4>(kLnHa.col[1], i), recip = Gather<VF4>(kLnHa.col[2], i);
  const VF4 mHi = As<VF4>(mb & 0x7FFFC000);
  const VF4 mLo = m - mHi;
  const VF4 rh = mHi * recip - 1.0f;
  const VF4 rl = mLo * recip;
  const VF4 r = rh + rl;
  const VI4 nearM = As<VI4>((nearB - 0x3F7E0001u) <= (0x3F81FFFFu - 0x3F7E0001u));
  const VF4 rlNear = As<VF4>(As<VI4>(rl) & nearM);
  const VF4 rlFar = As<VF4>(As<VI4>(rl) & ~nearM);
  const VF4 h = ((e * kLn2Hi + hi) + rh) + rlNear;
  const VF4 l = e * kLn2Lo + lo;
  const VF4 p = (((c4 * r + c3) * r + c2) * r) * r;
  return ((p + l) + rlFar) + h;
}

// One element of the EX and E7 high-accuracy kernels.
inline float LnHaElement(float x, int& status) {
  const uint32_t b = Bits(x);
  if (b - 0x00800000u < 0x7F000000u) return LnHaFormula(Splat<VU4>(b), Splat<VU4>(b), 0.0f)[0];
  if ((b & 0x7FFFFFFFu) == 0) {
    status = tulStsSingularity;
    return FromBits(kMinusInf);
  }
  if (b < 0x00800000u) {  // positive denormal, normalised with integer operations
    const int p = 31 - __builtin_clz(b);
    const uint32_t nb = ((b << (23 - p)) & ~0x00800000u) | (static_cast<uint32_t>(p + 1) << 23);
    return LnHaFormula(Splat<VU4>(nb), Splat<VU4>(b), 23.0f)[0];
  }
  if (b - 0x80000001u <= 0xFF800000u - 0x80000001u) {
    status = tulStsDomain;
    return FromBits(kNaN7FFC);
  }
  return x;  // +inf and NaNs, bits unchanged
}

template <int B>
StatusCode LnHaBlockKernel(const float* src, float* dst, int len) {
  return BlockKernel<B, true>(
      src, dst, len, [](const float* p) { return AnyNotPositiveNormal<B>(p); },
      [](VF4 x) { return LnHaFormula(As<VU4>(x), As<VU4>(x), 0.0f); },
      [&](int i, int& status) { dst[i] = LnHaElement(src[i], status); });
}

// ---- E7 low accuracy and 11 bits ----------------------------------------------------------------------------------

constexpr uint32_t kLnRecipLa32Rows[65][4] = {QUILLON_LN_RECIP_TABLE_LA32};
alignas(64) constexpr auto kLnLa = SplitColumns<float, 3>(kLnRecipLa32Rows);

inline VF4 LnE7LaFormula(VF4 x) {
  constexpr float kLn2Hi = 0.693145752f, kLn2Lo = 1.42860677e-06f, c2 = -0.500011444f, c3 = 0.333343625f;
  const VU4 b = As<VU4>(x);
  const VF4 e = __builtin_convertvector(As<VI4>(b >> 23) - 127, VF4);
  const VU4 mb = (b & 0x007FFFFF) | 0x3F800000;
  const VF4 m = As<VF4>(mb);
  const VU4 i = (((b >> 16) & 0x7F) + 1) >> 1;
  const VF4 hi = Gather<VF4>(kLnLa.col[0], i), lo = Gather<VF4>(kLnLa.col[1], i), recip = Gather<VF4>(kLnLa.col[2], i);
  const VF4 c = As<VF4>((mb + 0x00010000) & 0xFFFE0000);
  const VF4 r = (m - c) * recip;
  const VF4 p = ((c3 * r + c2) * r) * r;
  return ((p + (e * kLn2Lo + lo)) + r) + (e * kLn2Hi + hi);
}

inline VF4 LnE7A11Formula(VF4 x) {
  constexpr float c1 = 0.999962032f, c2 = -0.499366522f, c3 = 0.336541474f, c4 = -0.272591919f, c5 = 0.17787075f,
                  kLn2 = 0.693147182f;
  const VU4 b = As<VU4>(x);
  const VU4 f = b & 0x007FFFFF;
  const VU4 t = (f + 0x004AFB0D) & 0x00800000;
  const VF4 k = As<VF4>(0x4B000000 | (((b & 0x7F800000) + t) >> 23)) - 8388735.0f;
  const VF4 m = As<VF4>(f | (t ^ 0x3F800000));
  const VF4 g = m - 1.0f;
  const VF4 p = ((((c5 * g + c4) * g + c3) * g + c2) * g + c1) * g;
  return p + k * kLn2;
}

// ---- U8, Y8, E9, L9: masked loops, reduction around 2/3 to 4/3 -------------------------------------------------

// {recip, hi, lo} rows
constexpr uint64_t kLnRecip64Rows[65][3] = {QUILLON_LN_RECIP_TABLE64};
alignas(64) constexpr auto kLn64 = SplitColumns<double, 3>(kLnRecip64Rows);

// The lane routine in double precision: every lane that is not a positive normal number.
inline int LnLane(const float* px, float* out) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if (b == kMinusInf) {
      *out = DefaultNaNF();
      return tulStsDomain;
    }
    *out = x * x;
    return tulStsNoErr;
  }
  const double d = x;
  if (d == 0.0) {
    *out = MinusInfinityF();
    return tulStsSingularity;
  }
  if (d < 0.0) {
    *out = DefaultNaNF();
    return tulStsDomain;
  }
  constexpr double kLn2Hi = 0.69314718055989033, kLn2Lo = 5.4979230187083712e-14, kIndex = 70368744177665.0,
                   kSplit = 2097152.0, c2 = -0.5, c3 = 0.33333333333334386, c4 = -0.25000000000003386,
                   c5 = 0.19999999911565072, c6 = -0.16666666518849779, c7 = 0.14287568838521461,
                   c8 = -0.1250214602960357;
  const uint64_t db = Bits(d);
  const double e = static_cast<double>(static_cast<int>((db >> 52) & 0x7FF) - 1023);
  const double g = FromBits64((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const int j = static_cast<int>(Bits(g + kIndex) & 0x7F);
  const double h = (g + kSplit) - kSplit;
  const double gl = g - h;
  const double recip = kLn64.col[0][j];
  double result;
  if constexpr (kFused) {
    const double hi = Fused(e, kLn2Hi, kLn64.col[1][j]);
    const double lo = Fused(e, kLn2Lo, kLn64.col[2][j]);
    const double rh = Fused(h, recip, -1.0);
    const double rl = recip * gl;
    const double r = rh + rl;
    double p = Fused(r, c8, c7);
    p = Fused(r, p, c6);
    p = Fused(r, p, c5);
    p = Fused(r, p, c4);
    p = Fused(r, p, c3);
    p = Fused(r, p, c2);
    result = (rh + hi) + Fused(p, r * r, rl + lo);
  } else {
    const double rh = h * recip - 1.0;
    const double rl = recip * gl;
    const double r = rh + rl;
    const double hi = e * kLn2Hi + kLn64.col[1][j];
    const double lo = e * kLn2Lo + kLn64.col[2][j];
    const double p = c2 + r * (c3 + r * (c4 + r * (c5 + r * (c6 + r * (c7 + r * c8)))));
    result = ((((p * (r * r)) + hi) + lo) + rh) + rl;
  }
  *out = static_cast<float>(result);
  return tulStsNoErr;
}

// Reduction of x to 2^k * m, 2/3 <= m < 4/3: k as a float, u = m - 1.
template <class V>
inline void LnReduce(V x, V& k, V& u) {
  using I = vm::IOf<V>;
  using U = vm::UOf<V>;
  const U a = As<U>(x) - 0x3F2AAAABu;
  k = __builtin_convertvector(As<I>(a) >> 23, V);
  u = As<V>((a & 0x007FFFFF) + 0x3F2AAAAB) - 1.0f;
}

// q = coefficients[0]; q = q * u + coefficients[i] ...; then (q * u) * u + u.
template <class V, int N>
inline V LnSeries(V u, const float (&c)[N]) {
  V q = Splat<V>(c[0]);
  for (int i = 1; i < N; ++i) q = kFused ? Fused(q, u, Splat<V>(c[i])) : q * u + c[i];
  return kFused ? Fused(q * u, u, u) : (q * u) * u + u;
}

constexpr float kLnHaSeries[9] = {-0.12891686f, 0.139844373f, -0.121842608f, 0.140058696f, -0.16680488f,
                                  0.200104058f, -0.249997973f, 0.333332151f, -0.5f};
constexpr float kLnLaSeries[7] = {-0.151772052f, 0.169648811f, -0.164624572f, 0.198225036f,
                                  -0.250046641f, 0.333365649f, -0.5f};
constexpr float kLnA11Series[3] = {-0.267846942f, 0.352845669f, -0.5f};

template <class V>
inline V LnHaMasked(V x) {
  constexpr float kLn2Hi = 0.693145752f, kLn2Lo = 1.42860677e-06f;
  V k, u;
  LnReduce(x, k, u);
  const V p = LnSeries(u, kLnHaSeries);
  if constexpr (kFused) return Fused(k, Splat<V>(kLn2Hi), Fused(k, Splat<V>(kLn2Lo), p));
  return k * kLn2Hi + (k * kLn2Lo + p);
}

template <class V, int N>
inline V LnShortMasked(V x, const float (&c)[N]) {
  constexpr float kLn2 = 0.693147182f;
  V k, u;
  LnReduce(x, k, u);
  const V p = LnSeries(u, c);
  if constexpr (kFused) return Fused(k, Splat<V>(kLn2), p);
  return k * kLn2 + p;
}

template <class V>
inline uint32_t LnSpecial(V x) {
  return LaneBits(NotPositiveNormal(As<vm::IOf<V>>(x)));
}

// The vector of the masked kernels of this code: 4 lanes for U8 and Y8, 8 for E9 and L9.
using VM = std::conditional_t<(QUILLON_CODE >= QUILLON_CODE_E9), VF8, VF4>;

#if QUILLON_CODE == QUILLON_CODE_L9
using LnStep = vm::ClassStep<LogSignBlend<>>;
constexpr auto kLnLane = KeepingLane<LnLane, DefaultNaNF, MinusInfinityF>{};
#else
using LnStep = vecmath::NoVectorStep;
constexpr auto kLnLane = vm::LaneOf<LnLane>();
#endif

// The L9 high- and low-accuracy kernels run blocks of 32 with the formula on every lane, special ones included (no
// quiet-NaN pass): on inputs drawn over the whole range most blocks hold a special lane, and the vector step settles
// all of them, denormals included, in registers, with a shorter road for the blocks whose special lanes are all
// negative normal numbers (LogSignBlend).

// The formula of each slot of tulsLn_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sLnKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) {
    return LnHaBlockKernel<8>(pSrc, pDst, len);
  } else if constexpr (kCode == kE7 && F == kLA) {
    return LogE7Kernel<4>(pSrc, pDst, len, [](VF4 x) { return LnE7LaFormula(x); }, -87.3365479f);
  } else if constexpr (kCode == kE7 && F == kA11) {
    return LogE7Kernel<8>(pSrc, pDst, len, [](VF4 x) { return LnE7A11Formula(x); }, -87.3365479f);
  } else
#else
  // The Y8 table holds the U8 kernels in its LA and A11 slots.
  static const char kTag[4] = {};
  if constexpr (F == kHA) {
    return MaskedKernel<VM, kCode == kL9 ? 32 : 16, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return LnHaMasked(x); }, [](VM x) { return LnSpecial(x); },
        kLnLane, LnStep{});
  } else if constexpr (F == kLA) {
    return MaskedKernel<VM, kCode == kL9 ? 32 : 16, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return LnShortMasked(x, kLnLaSeries); }, [](VM x) { return LnSpecial(x); },
        kLnLane, LnStep{});
  } else if constexpr (F == kA11) {
    return MaskedKernel<VM, 16, vm::kQuietReports>(
        pSrc, pDst, len, kTag, [](VM x) { return LnShortMasked(x, kLnA11Series); }, [](VM x) { return LnSpecial(x); },
        kLnLane, LnStep{});
  } else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sLn.h"
