// Cube-root and reciprocal cube-root kernels of every table code. The SSE kernels (EX, E7, U8; the Y8 and E9 tables
// reuse them for some slots) split the exponent by 3, take the residue factor 2^(k/3) from a three-entry table and
// approximate the root of the mantissa by a polynomial: in double precision (high accuracy, rounded once), or in
// single precision (with one Newton step for the reciprocal's low accuracy). Blocks with zeros, denormals,
// infinities or NaNs go through a form that handles any element. The E9 and L9 kernels split the mantissa into 32
// intervals, take the root at the interval's midpoint from a table and correct it by a short series, in the masked
// loop of 8-lane vectors; their flagged lanes (zeros, denormals, infinities, NaNs) go through a lane routine (the
// L9 cube roots of every flavour settle them in registers by a vector step that does what the lane routine does).
// Cube roots carry no status; a zero gives the reciprocal an infinity of its sign and 18.
#include "vecmath/code.h"

#include <array>
#include <cmath>

#include "vecmath/kernels.h"
#include "vecmath/tables.inc"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using vm::D;
using vm::F;

enum class Flavour { kLA, kHA, kA11 };

#if QUILLON_CODE <= QUILLON_CODE_U8
// ---- SSE kernels: exponent split, residue factors, polynomials ----------------------------------------------------

// 2^(k/3) by e mod 3 (e the biased exponent, or 254 - e for the reciprocal): 2^(2/3), 1, 2^(1/3).
constexpr double kResidue[3] = {D(0x3FF965FEA53D6E3Dull), 1.0, D(0x3FF428A2F98D728Bull)};
constexpr float kResidueF[3] = {F(0x3FCB2FF5u), 1.0f, F(0x3FA14518u)};

// Cube root of m on [1, 2] in double precision (c7 .. c0) and m^(-1/3) (d8 .. d0).
constexpr double kCbrtPoly[8] = {D(0x3F5A10607D4457D4ull), D(0xBF93ED90F77A7B1Eull), D(0x3FBABD8E9D19E871ull),
                                 D(0xBFD4B881FC1AEEB2ull), D(0x3FE4A3F9820694DCull), D(0xBFEC7734539D8F25ull),
                                 D(0x3FF0E47E0EAE9FA1ull), D(0x3FDB42648692AF71ull)};
constexpr double kInvCbrtPoly[9] = {D(0x3F70A2AB3C7B388Full), D(0xBFAC3BF3EA4A9829ull), D(0x3FD5365A036DECD4ull),
                                    D(0xBFF28BA6AC8D2726ull), D(0x4004DA6802F9B5A3ull), D(0xC00F77BD2A84C7A9ull),
                                    D(0x40102F6503F2B5C3ull), D(0xC0072244182A44C4ull), D(0x40006875C4B4938Full)};

// The split of a pattern a (sign cleared) with biased exponent e: n = e (cube root) or 254 - e (reciprocal);
// mantissa m in [1, 2); residue index n mod 3; scale 2^Q with Q = floor((n - 127) / 3) (bits, unsigned).
struct Split {
  VF4 m;
  VI4 rho, scale;
};
template <bool kInv>
inline Split SplitOf(VI4 a) {
  const VI4 e = a >> 23;
  const VI4 n = kInv ? (254 - e) & ~((254 - e) >> 31) : e;  // infinities and NaNs (e = 255): 0, never used
  const VI4 third = As<VI4>((As<VU4>(n) * 43691u) >> 17);
  const VI4 q = As<VI4>((As<VU4>(n + 2) * 43691u) >> 17);  // Q + 43
  return {As<VF4>((a & 0x007FFFFF) | 0x3F800000), n - 3 * third, (q + 84) << 23};
}

// The double-precision polynomial times the residue factor, rounded to single precision.
template <bool kInv>
inline VF4 PolyD(const Split& s) {
  const __m128 m = As<__m128>(s.m);
  VD2 half[2] = {As<VD2>(_mm_cvtps_pd(m)), As<VD2>(_mm_cvtps_pd(_mm_movehl_ps(m, m)))};
  __m128 y[2];
  for (int h = 0; h < 2; ++h) {
    const VD2 x = half[h];
    VD2 p = simd::Splat<VD2>(kInv ? kInvCbrtPoly[0] : kCbrtPoly[0]);
    for (int i = 1; i < (kInv ? 9 : 8); ++i) p = p * x + (kInv ? kInvCbrtPoly[i] : kCbrtPoly[i]);
    const VD2 t = {kResidue[s.rho[2 * h]], kResidue[s.rho[2 * h + 1]]};
    y[h] = _mm_cvtpd_ps(As<__m128d>(p * t));
  }
  return As<VF4>(_mm_movelh_ps(y[0], y[1]));
}

inline VI4 Abs(VF4 x) { return As<VI4>(x) & 0x7FFFFFFF; }
inline VI4 Sign(VF4 x) { return As<VI4>(x) & static_cast<int32_t>(0x80000000u); }
inline VF4 WithSign(VF4 v, VI4 sign) { return As<VF4>(As<VI4>(v) | sign); }
inline VF4 Choose(VI4 mask, VF4 a, VF4 b) { return mask ? a : b; }

// Zeros, denormals, infinities and NaNs.
inline VI4 SpecialLanes(VF4 x) {
  const VI4 a = Abs(x);
  return (a < 0x00800000) | (a > 0x7F7FFFFF);
}
inline bool AnySpecial(VF4 x) { return _mm_movemask_ps(As<__m128>(SpecialLanes(x))) != 0; }

// The high-accuracy value of ordinary lanes.
template <bool kInv>
inline VF4 PlainHA(VF4 x) {
  const Split s = SplitOf<kInv>(Abs(x));
  return PolyD<kInv>(s) * WithSign(As<VF4>(s.scale), Sign(x));
}

// The high-accuracy value of any lane: an argument g and a multiplier w per lane, result y(g) * (2^Q(g) * w).
template <bool kInv>
inline VF4 AnyHA(VF4 x) {
  const VI4 a = Abs(x), sign = Sign(x);
  const VF4 one = WithSign(simd::Splat<VF4>(1.0f), sign);
  const VI4 nanOrInf = a > 0x7F7FFFFF;
  VI4 g = a;
  VF4 w = one;
  if constexpr (kInv) {
    // a zero by value: under the caller's denormals-are-zero mode a denormal is one (an infinity and 18)
    const VI4 zero = As<VF4>(a) == 0.0f, denormal = (a < 0x00800000) & ~zero;
    g = denormal ? As<VI4>(As<VF4>(a) * 0x1p126f) : g;
    w = Choose(denormal, WithSign(simd::Splat<VF4>(0x1p42f), sign), w);
    w = Choose(zero, WithSign(simd::Splat<VF4>(INFINITY), sign), w);
    w = Choose(nanOrInf, (a == 0x7F800000) ? As<VF4>(sign) : x, w);
  } else {
    const VI4 denormal = (a < 0x00800000) & (As<VF4>(a) != 0.0f);
    g = denormal ? As<VI4>(As<VF4>(a) * 0x1p126f) : g;
    w = Choose(denormal, WithSign(simd::Splat<VF4>(0x1p-42f), sign), w);
    w = Choose((a < 0x00800000) & ~denormal, As<VF4>(sign), w);
    w = Choose(nanOrInf, x, w);
  }
  g = nanOrInf ? 0x3F800000 : g;
  const Split s = SplitOf<kInv>(g);
  return PolyD<kInv>(s) * (As<VF4>(s.scale) * w);
}

// Zero lanes of the reciprocal set 18, in lane order (the value is the same).
inline void ZeroStatus(VF4 x, int& status) {
  if (_mm_movemask_ps(As<__m128>(x == 0.0f))) status = tulStsSingularity;
}

// The high-accuracy kernels: ordinary blocks by the plain form, blocks with a special lane by the form for any lane.
template <int B, bool kInv>
StatusCode HighAccuracy(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<B>(
      src, dst, len,
      [](const VF4* x, VF4* r, int& status) {
        bool special = false;
        for (int k = 0; k < B / 4; ++k) special |= AnySpecial(x[k]);
        for (int k = 0; k < B / 4; ++k) {
          r[k] = special ? AnyHA<kInv>(x[k]) : PlainHA<kInv>(x[k]);
          if (kInv && special) ZeroStatus(x[k], status);
        }
      },
      [](VF4 x, int& status) {
        if (kInv) ZeroStatus(x, status);
        return AnySpecial(x) ? AnyHA<kInv>(x) : PlainHA<kInv>(x);
      });
}

#if QUILLON_CODE == QUILLON_CODE_E7
// ---- the single-precision cube roots (E7) -------------------------------------------------------------------------

inline VF4 ResidueF(VI4 rho) { return VF4{kResidueF[rho[0]], kResidueF[rho[1]], kResidueF[rho[2]], kResidueF[rho[3]]}; }

template <Flavour f>
inline VF4 CbrtSingle(VF4 x) {
  const Split s = SplitOf<false>(Abs(x));
  VF4 p;
  if constexpr (f == Flavour::kLA) {
    const VF4 t = s.m - 1.0f;
    p = simd::Splat<VF4>(F(0x3AD27EA7u));
    for (uint32_t c : {0xBC0990E4u, 0x3CADDCF2u, 0xBD1AF70Eu, 0x3D79FAB0u, 0xBDE368D2u, 0x3EAAAA59u, 0x3F800000u}) {
      p = p * t + F(c);
    }
  } else {
    p = simd::Splat<VF4>(F(0x3CBE124Cu));
    for (uint32_t c : {0xBE276FE8u, 0x3F168BB1u, 0x3F0D6308u}) p = p * s.m + F(c);
  }
  return (p * ResidueF(s.rho)) * WithSign(As<VF4>(s.scale), Sign(x));
}

// LA: a block with a special lane gets the high-accuracy form for all of it; A11: per element.
template <Flavour f>
StatusCode CbrtSingleKernel(const float* src, float* dst, int len) {
  auto element = [](VF4 x, int&) { return AnySpecial(x) ? AnyHA<false>(x) : CbrtSingle<f>(x); };
  return vm::WholeBlockKernel<16>(
      src, dst, len,
      [&](const VF4* x, VF4* r, int& status) {
        bool special = false;
        for (int k = 0; k < 4; ++k) special |= AnySpecial(x[k]);
        for (int k = 0; k < 4; ++k) {
          if (!special) {
            r[k] = CbrtSingle<f>(x[k]);
          } else if constexpr (f == Flavour::kLA) {
            r[k] = AnyHA<false>(x[k]);
          } else {
            for (int j = 0; j < 4; ++j) r[k][j] = element(simd::Splat<VF4>(x[k][j]), status)[0];
          }
        }
      },
      element);
}

// ---- the single-precision reciprocal cube roots (E7) --------------------------------------------------------------

// The kernel's method on |x| = ax (LA: P4, scale and residue, one Newton step; A11: P4 alone), sign of x given.
template <Flavour f>
inline VF4 InvCbrtMethod(VF4 ax, VI4 sign) {
  const Split s = SplitOf<true>(As<VI4>(ax));
  VF4 p = simd::Splat<VF4>(F(0x3CEB9D35u));
  for (uint32_t c : {0xBE63D275u, 0x3F32E120u, 0xBF969914u, 0x3FD5F3ABu}) p = p * s.m + F(c);
  if constexpr (f == Flavour::kA11) {
    return p * (WithSign(As<VF4>(s.scale), sign) * ResidueF(s.rho));
  } else {
    const VF4 y0 = p * (As<VF4>(s.scale) * ResidueF(s.rho));
    VF4 t = y0 * y0;
    t = t * ax;
    t = t * y0;
    t = t - 1.0f;
    t = t * (y0 * F(0x3EAAAAABu));
    return WithSign(y0 - t, sign);
  }
}

template <Flavour f>
inline VF4 InvCbrtPlain(VF4 x) {
  return InvCbrtMethod<f>(As<VF4>(Abs(x)), Sign(x));
}

// Every lane: denormals scaled by 2^126 (and the result by 2^42), zeros to infinities, infinities to zeros, NaNs
// as they are.
template <Flavour f>
inline VF4 InvCbrtAny(VF4 x, int& status) {
  const VF4 ax = As<VF4>(Abs(x));
  const VI4 sign = Sign(x);
  const VF4 rn = InvCbrtMethod<f>(ax, sign);
  const VF4 rd = InvCbrtMethod<f>(ax * 0x1p126f, sign) * 0x1p42f;
  VF4 r = Choose(ax < 0x1p-126f, rd, rn);
  const VI4 zero = x == 0.0f;
  r = Choose(zero, WithSign(simd::Splat<VF4>(INFINITY), sign), r);
  r = Choose(As<VI4>(ax) == 0x7F800000, As<VF4>(sign), r);
  r = Choose(As<VI4>(ax) > 0x7F800000, x, r);
  ZeroStatus(x, status);
  return r;
}

template <Flavour f>
StatusCode InvCbrtSingleKernel(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<8>(
      src, dst, len,
      [](const VF4* x, VF4* r, int& status) {
        if (AnySpecial(x[0]) || AnySpecial(x[1])) {
          for (int k = 0; k < 2; ++k) r[k] = InvCbrtAny<f>(x[k], status);
        } else {
          for (int k = 0; k < 2; ++k) r[k] = InvCbrtPlain<f>(x[k]);
        }
      },
      [](VF4 x, int& status) {
        return (SpecialLanes(x)[0] != 0) ? InvCbrtAny<f>(x, status) : InvCbrtPlain<f>(x);
      });
}
#endif
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9
// ---- E9, L9: 32 mantissa intervals, a root table and a series ------------------------------------------------------

struct RootEntry {
  uint32_t hi, lo;
};
alignas(64) constexpr uint32_t kRecip[32] = {QUILLON_CBRT_RECIP_TABLE32};
alignas(64) constexpr RootEntry kCbrtRoots[96] = {QUILLON_CBRT_ROOT_TABLE32};
alignas(64) constexpr RootEntry kInvCbrtRoots[96] = {QUILLON_INV_CBRT_ROOT_TABLE32};

// base[index] per lane: the AVX2 gather at L9, lane by lane elsewhere.
template <class V, class I>
inline V Gather(const uint32_t* base, I index) {
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (sizeof(V) == 32) {
    return As<V>(_mm256_i32gather_ps(reinterpret_cast<const float*>(base), As<__m256i>(index), 4));
  }
#endif
  V v;
  for (int l = 0; l < simd::kLanes<V>; ++l) v[l] = F(base[index[l]]);
  return v;
}

// kRecip[j] per lane (j in 0 .. 31): with kInRegisters at L9, from the table's four vectors by lane permutes (no
// gather; the same entries), else by Gather. The L9 high-accuracy kernels look it up so.
template <class V, bool kInRegisters, class I>
inline V RecipOf(I j) {
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (kInRegisters && sizeof(V) == 32) {
    const float* t = reinterpret_cast<const float*>(kRecip);
    const __m256 rows[4] = {_mm256_load_ps(t), _mm256_load_ps(t + 8), _mm256_load_ps(t + 16), _mm256_load_ps(t + 24)};
    return As<V>(vm::LanesAt<4>(rows, As<__m256i>(j)));
  }
#endif
  return Gather<V>(kRecip, j);
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The rows of a table of word pairs as doubles, one 8-byte read each (the first word the low half): the root table
// itself ({hi, lo}) and, for the low-accuracy and A11 kernels, {hi, kRecip[k % 32]} by row k = j + 32 R.
constexpr std::array<double, 96> PairRows(const RootEntry (&roots)[96], bool withRecip) {
  std::array<double, 96> d{};
  for (int k = 0; k < 96; ++k) {
    const uint64_t second = withRecip ? kRecip[k % 32] : roots[k].lo;
    d[k] = __builtin_bit_cast(double, uint64_t{roots[k].hi} | second << 32);
  }
  return d;
}
alignas(64) constexpr auto kCbrtRootLo = PairRows(kCbrtRoots, false);
alignas(64) constexpr auto kInvCbrtRootLo = PairRows(kInvCbrtRoots, false);
alignas(64) constexpr auto kCbrtRootRecip = PairRows(kCbrtRoots, true);
alignas(64) constexpr auto kInvCbrtRootRecip = PairRows(kInvCbrtRoots, true);

// Rows k[i] of a table of pairs (PairRows) for eight lanes by vm::PairRows8 (the indices taken out of the vector two
// at a time): first[i] and second[i] the two words of row k[i].
inline void PairsAt8(const double* rows, __m256i k, __m256& first, __m256& second) {
  const __m128i lo = _mm256_castsi256_si128(k), hi = _mm256_extracti128_si256(k, 1);
  vm::PairRows8(
      [&](int j) {
        const __m128i half = j < 2 ? lo : hi;
        const uint64_t w = j % 2 ? _mm_extract_epi64(half, 1) : _mm_cvtsi128_si64(half);
        return vm::RowPair(rows + static_cast<uint32_t>(w), rows + (w >> 32));
      },
      first, second);
}
#endif

// The interval method on lanes that are ordinary (negative normal numbers included); `flagged` lanes read entry 0.
// kFusedSeries: the L9 spelling of the kernel (the lane routines keep every product and sum rounded). At L9 the
// eight-lane forms of every flavour read the root rows by PairsAt8 (the low-accuracy and A11 forms the reciprocal
// with them, from the same rows), the high-accuracy form the reciprocal by RecipOf from registers; the other forms
// by Gather.
template <bool kInv, Flavour f, bool kFusedSeries, class V>
inline V Interval(V x, vm::IOf<V> flagged) {
  using I = vm::IOf<V>;
  const I b = As<I>(x);
  const I j = (b >> 18) & 31;
  const V negM = As<V>((b & 0x007FFFFF) | static_cast<int32_t>(0xBF800000u));
  const V negC = As<V>((b & 0x007E0000) | static_cast<int32_t>(0xBF820000u));
  constexpr bool kPairs = QUILLON_CODE == QUILLON_CODE_L9 && sizeof(V) == 32;
  V r{}, hi, second{};
  if constexpr (!kPairs) r = (negM - negC) * RecipOf<V, false>(j);
  const I e = (b >> 23) & 0xFF;
  const I sign = b & static_cast<int32_t>(0x80000000u);
  const I q = (e * 1365) >> 12;
  const I rr = (e - 1) - 3 * q;
  const I k = flagged ? I{} : j + 32 * rr;
  const V scale = As<V>(sign | ((kInv ? 169 - q : q + 85) << 23));
  const RootEntry* table = kInv ? kInvCbrtRoots : kCbrtRoots;
  if constexpr (kPairs) {
#if QUILLON_CODE == QUILLON_CODE_L9
    __m256 h, w;
    if constexpr (f != Flavour::kHA) {
      PairsAt8((kInv ? kInvCbrtRootRecip : kCbrtRootRecip).data(), As<__m256i>(k), h, w);
      r = (negM - negC) * As<V>(w);
    } else {
      PairsAt8((kInv ? kInvCbrtRootLo : kCbrtRootLo).data(), As<__m256i>(k), h, w);
      r = (negM - negC) * RecipOf<V, true>(j);
    }
    hi = As<V>(h);
    second = As<V>(w);
#endif
  } else {
    hi = Gather<V>(&table[0].hi, k + k);
  }
  const V hs = hi * scale;
  const V t = hs * r;
  auto c = [](uint32_t bits) { return simd::Splat<V>(F(bits)); };
  // series coefficients of (1 + r)^(1/3) and (1 + r)^(-1/3): degree 1, 2, 3, 4
  const uint32_t c1 = kInv ? 0xBEAAAAABu : 0x3EAAAAABu, c2 = kInv ? 0x3E638E39u : 0xBDE38E39u;
  const uint32_t c3 = kInv ? 0xBE30FCD7u : 0x3D7CD6EAu, c4 = kInv ? 0x3E137D5Eu : 0xBD288F47u;
  if constexpr (f == Flavour::kHA) {
    const V ls = (kPairs ? second : Gather<V>(&table[0].lo, k + k)) * scale;
    if constexpr (kFusedSeries) {
      const V p = vm::Fused(vm::Fused(vm::Fused(c(c4), r, c(c3)), r, c(c2)), r, c(c1));
      return vm::Fused(p, t, ls) + hs;
    } else {
      const V p = ((c(c4) * r + c(c3)) * r + c(c2)) * r + c(c1);
      return (p * t + ls) + hs;
    }
  } else if constexpr (f == Flavour::kLA) {
    const V p = kInv ? vm::Fused(vm::Fused(c(c3), r, c(c2)), r, c(c1)) : vm::Fused(c(c2), r, c(c1));
    return vm::Fused(p, t, hs);
  } else {
    return vm::Fused(t, c(c1), hs);
  }
}

// The lane routine of the cube root: quiet NaNs, infinities and zeros as they are, denormals scaled into the normal
// range (by 2^126, the root by 2^-42); the high-accuracy interval method with every step rounded.
inline int CbrtLane(const float* px, float* out) {
  const float x = *px * vm::Opaque(1.0f);
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    *out = x + x;
  } else if (x == 0.0f) {
    *out = x;
  } else {
    const bool denormal = (b & 0x7F800000u) == 0;
    const VF4 z = simd::Splat<VF4>(x * (denormal ? 0x1p126f : 1.0f));
    *out = Interval<false, Flavour::kHA, false>(z, simd::Vec<int32_t, 16>{})[0] * (denormal ? 0x1p-42f : 1.0f);
  }
  return tulStsNoErr;
}

// (1 - d)^(-1/3) = 1 + d/3 + d^2 (Q2 + Q3 d + ... + Q8 d^6)
constexpr double kInvCbrtSeries[7] = {D(0x3FB76E1B29541C7Aull), D(0x3FB9B8DCFA1CBB4Bull), D(0x3FBC67D1021ABD48ull),
                                      D(0x3FBFF4C2CAD96DC0ull), D(0x3FC26FABB82A92C1ull), D(0x3FC61F9ADD3D926Eull),
                                      D(0x3FCC71C71C71C7C6ull)};
alignas(64) constexpr uint64_t kInvCbrtSeeds[97] = {QUILLON_INV_CBRT_SEED_TABLE64};

// The lane routine of the reciprocal: in double precision from an 8-bit seed whose cube is exact; a zero gives an
// infinity of its sign and 18.
inline int InvCbrtLane(const float* px, float* out) {
  constexpr bool kF = vm::kFused;
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    *out = (b & 0x007FFFFFu) ? x / vm::Opaque(x) : static_cast<float>(vm::Opaque(0.0) / static_cast<double>(x));
    return tulStsNoErr;
  }
  const double X = x;
  if (X == 0.0) {
    *out = static_cast<float>(1.0 / vm::Opaque(X));
    return tulStsSingularity;
  }
  const uint64_t db = As<uint64_t>(X);
  const int E = static_cast<int>((db >> 52) & 0x7FF) - 1023;
  const int q = (E >= 0 ? E : E - 2) / 3;
  const int rho = E - 3 * q;
  const double M = As<double>((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double w = M * static_cast<double>(1 << rho);
  const int n = static_cast<int>(As<uint64_t>(vm::Opaque(M) + 140737488355329.0) & 63);
  const double T = D(kInvCbrtSeeds[n + 32 * rho]);
  const double T3 = (T * T) * T;
  const double ws = w * 0x1p37;
  const double wh = ws - (ws - w), wl = w - wh;
  const double A = vm::MulAdd(-wh, T3, 1.0);
  const double u = T3 * wl;
  const double d = A - u;
  double P = kInvCbrtSeries[0];
  for (int i = 1; i < 7; ++i) P = vm::MulAdd(P, d, kInvCbrtSeries[i]);
  const double as = A * 0x1p37;
  const double ah = as - (as - A), al = A - ah;
  constexpr double cHi = D(0x3FD5556000000000ull), cLo = D(0xBEC555555556EEB1ull);
  const double pdd = (P * d) * d;
  double L, G;
  if constexpr (kF) {
    L = vm::Fused(al, cHi, vm::Fused(-u, cHi, vm::Fused(d, cLo, pdd)));
    G = (T * ah) * cHi;
  } else {
    L = cHi * (al - u) + (cLo * d + pdd);
    G = T * (cHi * ah);
  }
  const double Z = T + G, zl = (T - Z) + G;
  const double sum = kF ? Z + vm::Fused(L, T, zl) : Z + (zl + T * L);
  const double scale = As<double>((static_cast<uint64_t>(b & 0x80000000u) << 32) |
                                  (static_cast<uint64_t>(1023 - q) << 52));
  *out = static_cast<float>(sum * scale);
  return tulStsNoErr;
}

inline VI8 Flagged8(VF8 x) {
  const VI8 a = As<VI8>(x) & 0x7FFFFFFF;
  return As<VI8>(As<simd::Vec<uint32_t, 32>>(a - 0x00800000) >= 0x7F000000u);
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The vector step of the L9 cube roots, every flavour (see vecmath::MaskedLoop), settling every flagged lane
// from the block's registers as CbrtLane does, told by the bit patterns of CbrtLane's product x * 1 (under
// denormals-are-zero a denormal is a zero by then): infinities and NaNs get that product doubled, zeros the product
// itself, denormals the lane routine's interval method on the product scaled by 2^126, times 2^-42 (the lanes of
// the other classes take 1.0 in those operations, which raises nothing). None carries a status.
struct CbrtBlend {
  template <int kGroups, class Element>
  [[gnu::always_inline]] static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Element&) {
    vecmath::SettledLanes v;
    for (int k = 0; k < kGroups; ++k) {
      const VF8 xk = As<VF8>(x[k]);
      const VI8 flagged = Flagged8(xk);
      const uint32_t lanes = vm::LaneBits(flagged);
      if (!lanes) continue;
      v.done |= lanes << (8 * k);
      const VF8 one = vm::Opaque(simd::Splat<VF8>(1.0f));
      const VF8 y = Choose8(flagged, xk, one) * one;
      const VI8 a = As<VI8>(y) & 0x7FFFFFFF;
      const VI8 nanOrInf = a > 0x7F7FFFFF, denormal = flagged & ~nanOrInf & (a != 0);
      const VF8 twice = Choose8(nanOrInf, y, one);
      VF8 res = Choose8(nanOrInf, twice + twice, y);
      if (vm::LaneBits(denormal)) {
        const VF8 z = Choose8(denormal, y, one) * 0x1p126f;
        const VF8 root = Interval<false, Flavour::kHA, false>(z, VI8{}) * 0x1p-42f;
        res = Choose8(denormal, root, res);
      }
      r[k] = As<__m256>(Choose8(flagged, res, As<VF8>(r[k])));
    }
    return v;
  }
  static VF8 Choose8(VI8 mask, VF8 a, VF8 b) { return mask ? a : b; }
};
#endif

template <bool kInv, Flavour f, int B>
StatusCode Masked(const float* src, float* dst, int len, const char* tag) {
  auto formula = [](VF8 x) { return Interval<kInv, f, vm::kFused>(x, Flagged8(x)); };
  auto special = [](VF8 x) { return vm::LaneBits(Flagged8(x)); };
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (!kInv) {
    return vm::MaskedKernel<VF8, B, vm::kQuietReports>(src, dst, len, tag, formula, special, vm::LaneOf<CbrtLane>(),
                                                        vm::ClassStep<CbrtBlend>{});
  }
#endif
  return vm::MaskedKernel<VF8, B>(src, dst, len, tag, formula, special, kInv ? InvCbrtLane : CbrtLane);
}
#endif


// The formula of each slot of tulsCbrt_32f_A24 (kInv false) and tulsInvCbrt_32f_A24 (kInv true).
template <bool kInv, vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode CbrtKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return HighAccuracy<4, kInv>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kHA) return HighAccuracy<8, kInv>(pSrc, pDst, len);
  else if constexpr (F == kLA && !kInv) return CbrtSingleKernel<Flavour::kLA>(pSrc, pDst, len);
  else if constexpr (F == kA11 && !kInv) return CbrtSingleKernel<Flavour::kA11>(pSrc, pDst, len);
  else if constexpr (F == kLA) return InvCbrtSingleKernel<Flavour::kLA>(pSrc, pDst, len);
  else if constexpr (F == kA11) return InvCbrtSingleKernel<Flavour::kA11>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_U8
  if constexpr (F == kHA && !kInv) return HighAccuracy<16, false>(pSrc, pDst, len);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[1] = {};
  if constexpr (F == kHA) return Masked<kInv, Flavour::kHA, kCode == kL9 ? 32 : 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kLA && kCode == kL9) return Masked<kInv, Flavour::kLA, 32>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11 && kCode == kL9) return Masked<kInv, Flavour::kA11, 32>(pSrc, pDst, len, kTag);
  else
#endif
  return vm::NoKernel<F>();
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sCbrtKernel(const float* pSrc, float* pDst, int len) {
  return CbrtKernel<false, F>(pSrc, pDst, len);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sInvCbrtKernel(const float* pSrc, float* pDst, int len) {
  return CbrtKernel<true, F>(pSrc, pDst, len);
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sCbrt.h"
#include "elemfun/kernel_slots/sInvCbrt.h"
