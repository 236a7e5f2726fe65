// Error function kernels of every table code. EX and E7: a degree-6 polynomial per quarter-octave (HA) or a cubic
// per sixteenth-octave (E7 LA) in |x|, in double, or one odd polynomial in single (E7 A11), over blocks of 2, 4 or
// 8 elements. U8 to L9: erf at the nearest multiple of 1/128 (LA, Y8 and E9 A11) or 1/256 (HA, erf kept to about
// 29 bits) from a table, plus a Taylor correction in the offset; L9 A11 one polynomial in |x|. Every method works
// on |x| and gives the result the sign of x; no element has a status.
#include <cstring>

#include "vecmath/code.h"
#include "vecmath/erf/erf_tables.inc"
#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

template <class T, int Bytes>
using VecN = typename simd::VecOf<T, Bytes>::type;

#if QUILLON_CODE <= QUILLON_CODE_E7

// ---- EX and E7: methods 1 to 3, the block frame ------------------------------------------------------------------

constexpr uint64_t kDeg6Bits[22][7] = {QUILLON_ERF_TABLE_DEG6};
constexpr uint64_t kCubicBits[114][4] = {QUILLON_ERF_TABLE_CUBIC};

// Methods 1 (kDegree 6, quarter-octaves) and 2 (kDegree 3, sixteenth-octaves), in double: the row from the bits,
// Horner's rule in |x|, the sign of x; infinities give +-1 and NaNs themselves (quieted).
template <int kDegree, class VF>
inline VF Octaves(VF x) {
  constexpr int kN = simd::kLanes<VF>;
  using VD = VecN<double, 8 * kN>;
  using UD = VecN<uint64_t, 8 * kN>;
  using I = VecN<int32_t, 4 * kN>;
  using U = VecN<uint32_t, 4 * kN>;
  constexpr uint32_t kMask = kDegree == 6 ? 0x7FE00000u : 0x7FF80000u;
  constexpr int32_t kOffset = kDegree == 6 ? 0x3DE00000 : 0x3CF80000, kTop = kDegree == 6 ? 0x2A00000 : 0x3880000;
  constexpr int kShift = kDegree == 6 ? 21 : 19;
  const U xb = As<U>(x);
  I row = As<I>(xb & kMask) - kOffset;
  row = row < 0 ? 0 : row;
  row = row > kTop ? kTop : row;
  row >>= kShift;
  const VF ax = As<VF>(xb & 0x7FFFFFFFu);
  const VD xd = __builtin_convertvector(x, VD);
  VD t = __builtin_convertvector(ax, VD);
  t = As<VD>(As<UD>(t) & ~As<UD>(__builtin_convertvector(4.0f < ax, VecN<int64_t, 8 * kN>)));
  VD c[kDegree + 1];
  for (int i = 0; i < kN; ++i) {
    for (int q = 0; q <= kDegree; ++q) {
      c[q][i] = __builtin_bit_cast(double, kDegree == 6 ? kDeg6Bits[row[i]][q] : kCubicBits[row[i]][q]);
    }
  }
  VD p = c[kDegree];
  for (int q = kDegree - 1; q >= 0; --q) p = c[q] + t * p;
  const UD sign = As<UD>(xd) & 0x8000000000000000ull;
  p = As<VD>(As<UD>(p) | sign);
  // classes: finite p, infinite +-1, NaN x itself
  const UD absBits = As<UD>(xd) & 0x7FFFFFFFFFFFFFFFull;
  const UD inf = As<UD>(absBits == 0x7FF0000000000000ull);
  const UD nan = As<UD>(absBits > 0x7FF0000000000000ull);
  const UD m1 = ~(inf | nan), m2 = inf, m3 = nan | (inf & 0x8000000000000000ull);
  const VD r = As<VD>((As<UD>(p) & m1) | (As<UD>(simd::Splat<VD>(1.0)) & m2) | (As<UD>(xd) & m3));
  return __builtin_convertvector(r, VF);
}

// Method 3: x times an even polynomial in single; +-1 beyond 3.
template <class V>
inline V OddPolynomial(V x) {
  using I = VecN<int32_t, sizeof(V)>;
  using U = VecN<uint32_t, sizeof(V)>;
  const V z = x * x;
  const V P =
      1.12825274f +
      z * (-0.374492258f +
           z * (0.109078117f +
                z * (-0.0233523212f +
                     z * (0.00348945451f + z * (-0.000338306971f + z * (1.8851184e-05f + z * -4.54096636e-07f))))));
  const V r = x * P;
  const I big = As<I>((As<U>(x) & 0x7FFFFFFFu) + 0x007FFFFFu) > 0x40BFFFFF;
  const V one = As<V>((As<U>(x) & 0x80000000u) | 0x3F800000u);
  return As<V>((As<I>(one) & big) | (As<I>(r) & ~big));
}

// The block frame: destination, source, length; blocks of B, then one element at a time.
template <int B, class Formula>
StatusCode ErfBlockKernel(const float* src, float* dst, int len, Formula formula) {
  using VF = VecN<float, 4 * B>;
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  int i = 0;
  for (; i + B <= len; i += B) {
    VF x;
    std::memcpy(&x, src + i, sizeof x);
    const VF y = formula(x);
    std::memcpy(dst + i, &y, sizeof y);
  }
  for (; i < len; ++i) dst[i] = formula(simd::Splat<VF>(src[i]))[0];
  return tulStsNoErr;
}

#else

// ---- U8 to L9: methods 4 to 7, the masked loop -------------------------------------------------------------------

struct PairTable {
  float v[504][2];
};
constexpr PairTable MakePairs() {
  constexpr uint32_t bits[504][2] = {QUILLON_ERF_TABLE_LA};
  PairTable t{};
  for (int k = 0; k < 504; ++k)
    t.v[k][0] = __builtin_bit_cast(float, bits[k][0]), t.v[k][1] = __builtin_bit_cast(float, bits[k][1]);
  return t;
}
alignas(64) constexpr PairTable kErfLA = MakePairs();
alignas(64) constexpr uint32_t kErfHA[1008][2] = {QUILLON_ERF_TABLE_HA};

enum Method { kTable128Cubic, kTable256, kTable128Linear, kPolynomial };

template <Method kM, class V>
inline V Formula(V x) {
  using U = VecN<uint32_t, sizeof(V)>;
  using I = VecN<int32_t, sizeof(V)>;
  constexpr int kN = simd::kLanes<V>;
  const U sign = As<U>(x) & 0x80000000u;
  const V a = As<V>(As<U>(x) & 0x7FFFFFFFu);
  if constexpr (kM == kPolynomial) {
    const float c[9] = {1.12815547f,   0.00100534561f, -0.358566403f,   -0.0945779383f, 0.293643266f,
                        -0.165981308f, 0.0447044484f,  -0.00605165213f, 0.000331744232f};
    V P = simd::Splat<V>(c[8]);
    for (int q = 7; q >= 0; --q) P = Fused(a, P, simd::Splat<V>(c[q]));
    const I big = a >= 3.9296875f;
    const V one = As<V>(sign | 0x3F800000u);
    // a NaN x: P carries its NaN without the sign, x's must come through
    return As<V>((As<I>(one) & big) | (As<I>(MulFirst(x, P)) & ~big));
  } else if constexpr (kM == kTable256) {
    const V t = a < 3.9296875f ? a : simd::Splat<V>(3.9296875f);
    const V u = t + 32768.0f;
    const U k = As<U>(u) - 0x47000000u;
    const V r = u - 32768.0f;
    const V rp = As<V>(As<I>(r) & (t >= 0.013671875f));
    const V d = t - rp;
    const V dp = As<V>(As<I>(d) & (t > F(0x27800000)));  // 2^-48
    const V rd = rp * d;
    V w1, B;
    U m;
    for (int i = 0; i < kN; ++i) {
      const uint32_t* e = kErfHA[k[i]];
      w1[i] = As<float>(e[0] & 0x03FFFFFFu);
      m[i] = e[0] >> 26;
      B[i] = As<float>(e[1]);
    }
    const V lo = (w1 < a ? w1 : a) * 0x1p120f;
    const V factor = As<V>(0x3F800000u | m);
    const V Bd = B * d;
    const V slo = As<V>(As<U>(lo) | sign);
    const V sixtyFourth = As<V>(sign | 0x3C800000u);
    if constexpr (kFused) {
      const V q = Fused(simd::Splat<V>(-0.376126826f), dp * dp, simd::Splat<V>(0.128379166f));
      const V p = Fused(Fused(simd::Splat<V>(0.752252936f), rd, simd::Splat<V>(-1.12837934f)), rd, q);
      const V corr = Fused(lo, factor, -lo);
      const V s = Fused(p, Bd, corr) + Bd;
      // a NaN x: lo and s carry its NaN, signed only in slo; which operand's NaN a fused multiply-add returns
      // differs between processor makers, so the NaN lanes take slo itself
      const V y = Fused(sixtyFourth, s, slo);
      const I nan = a != a;
      return As<V>((As<I>(slo) & nan) | (As<I>(y) & ~nan));
    } else {
      const V q = 0.128379166f + -0.376126826f * (dp * dp);
      const V p = (0.752252936f * rd + -1.12837934f) * rd + q;
      const V corr = lo * factor - lo;
      const V s = ((p * Bd) + corr) + Bd;
      // a NaN x: lo, s and the result carry its NaN, signed only in slo, which must come through
      return AddFirst(slo, sixtyFourth * s);
    }
  } else {
    const V t = a < 3.9296875f ? a : simd::Splat<V>(3.9296875f);
    const V u = t + 65536.0f;
    const U k = As<U>(u) - 0x47800000u;
    const V r = u - 65536.0f;
    const V d = t - r;
    V A, B;
    for (int i = 0; i < kN; ++i) A[i] = kErfLA.v[k[i]][0], B[i] = kErfLA.v[k[i]][1];
    const V d2 = d < a ? d : a;
    V y;
    if constexpr (kM == kTable128Linear) {
      y = A + B * d2;
    } else {
      constexpr float c = -0.333334863f;
      const V dp = As<V>(As<I>(d) & (t > F(0x2F800000)));  // 2^-32
      if constexpr (kFused) {
        const V P = Fused(dp * dp, Fused(simd::Splat<V>(c), d2, -r), d2);
        y = Fused(B, P, A);
      } else {
        const V P = d2 + d2 * (c * (dp * dp) - r * d);
        y = A + B * P;
      }
    }
    return As<V>(As<U>(y) | sign);
  }
}

inline int NoSpecialLane(const float*, float*) { return tulStsNoErr; }

template <Method kM, int B>
StatusCode ErfMaskedKernel(const float* src, float* dst, int len, const char* tag) {
  using V = simd::Vec<float, QUILLON_CODE >= QUILLON_CODE_E9 ? 32 : 16>;
  return MaskedKernel<V, B>(
      src, dst, len, tag, [](V x) { return Formula<kM>(x); }, [](V) { return 0u; }, NoSpecialLane);
}

#endif

// The formula of each slot of tulsErf_32f (main steps of the masked loop: U8 and Y8 8 elements (LA, A11) or 16
// (HA); E9 and L9 16).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sErfKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA)
    return ErfBlockKernel<kCode == kEX ? 2 : 4>(pSrc, pDst, len, [](auto x) { return Octaves<6>(x); });
  else if constexpr (F == kLA && kCode == kE7)
    return ErfBlockKernel<4>(pSrc, pDst, len, [](auto x) { return Octaves<3>(x); });
  else if constexpr (F == kA11 && kCode == kE7)
    return ErfBlockKernel<8>(pSrc, pDst, len, [](auto x) { return OddPolynomial(x); });
  else
#else
  static const char kTag[4] = {};
  if constexpr (F == kLA) return ErfMaskedKernel<kTable128Cubic, kCode >= kE9 ? 16 : 8>(pSrc, pDst, len, kTag);
  else if constexpr (F == kHA) return ErfMaskedKernel<kTable256, 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11 && kCode >= kY8)
    return ErfMaskedKernel<kCode == kL9 ? kPolynomial : kTable128Linear, kCode >= kE9 ? 16 : 8>(pSrc, pDst, len, kTag);
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sErf.h"
