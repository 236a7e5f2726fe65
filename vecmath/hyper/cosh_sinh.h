// What the hyperbolic cosine and sine kernels share: their tables, the double-precision routine of e^|x| / 2 for
// the elements beyond the vector ranges and the L9 kernels' vector steps for the infinite, NaN and overflowing
// ones, the compiled kernels' reductions by ln 2 and ln2 / 16, scales and coefficients, the x87 scheme of the lowest
// table, the 4-lane walk with a partial last vector, row gathers and the powers of two built on bit patterns.
// Include after vecmath/code.h.
#pragma once

#include <cfloat>
#include <cstring>

#include "vecmath/hyper/hyper.h"

namespace quillon::QUILLON_CODE_NS::hyper {
namespace {

#include "vecmath/hyper/cosh_sinh_tables.inc"

// 2^(j/64) as {hi, lo} doubles.
constexpr uint64_t kExpHiLoBits[64][2] = {QUILLON_EXP64_HILO};
alignas(64) constexpr auto kExpHiLo = AsRecords(kExpHiLoBits);

// The x87 table: 2^(i/64) for i = 0..63 (the hi column above) and 1.0 at 64.
struct ExtTable {
  double t[65];
};
constexpr ExtTable MakeExt() {
  ExtTable e{};
  for (int i = 0; i < 64; ++i) e.t[i] = __builtin_bit_cast(double, kExpHiLoBits[i][0]);
  e.t[64] = 1.0;
  return e;
}
alignas(64) constexpr ExtTable kExpExt = MakeExt();

// Rows {lo(2^-j/64), lo(2^j/64), hi(2^-j/64), hi(2^j/64)} and {2^(j/64), 2^(-j/64)} as singles.
alignas(64) constexpr uint32_t kExpSplit[64][4] = {QUILLON_EXP64_SPLIT};
alignas(64) constexpr uint32_t kExpPair[64][2] = {QUILLON_EXP64_PAIR};
// The per-interval cubics of cosh and sinh around j ln2/16.
alignas(64) constexpr uint32_t kCoshCubic[256][4] = {QUILLON_COSH_CUBIC};
alignas(64) constexpr uint32_t kSinhCubic[256][4] = {QUILLON_SINH_CUBIC};

constexpr int kOverflow = tulStsOverflow;

// ---- e^|x| / 2 in double precision (the routine of the compiled kernels' special elements) ----------------------

// e^a / 2 for 87 < a < 89.5 from 64 steps of 2^(1/64) and a degree-6 polynomial, rounded to single with the sign
// bit `sign`. With `kSineFusing` the L9 build also fuses the first reduction step and the table step.
template <bool kSineFusing>
inline float HalfExp(double a, uint64_t sign) {
  const double t = a * D(0x40571547652B82FE) + D(0x4338000000000000);
  const uint32_t k = static_cast<uint32_t>(Bits(t));
  const double kd = t - D(0x4338000000000000);
  const int j = static_cast<int>(k & 63);
  const uint32_t m = k >> 6;
  const double hi = D(0x3F862E42FEFA0000), lo = D(0x3D1CF79ABC9E3B3A);
  const double r = ((kFused && kSineFusing) ? Fused(-kd, hi, a) : a - kd * hi) - kd * lo;
  double w = D(0x3F56C16A1C2A3FFD);
  w = MulAdd(w, r, D(0x3F8111123AAF20D3));
  w = MulAdd(w, r, D(0x3FA5555555558FCC));
  w = MulAdd(w, r, D(0x3FC55555555548F8));
  w = MulAdd(w, r, 0.5);
  w = w * r;
  const double p = MulAdd(w, r, r);
  const double hj = kExpHiLo.c[j][0], lj = kExpHiLo.c[j][1];
  const double v = ((kFused && kSineFusing) ? Fused(p, hj, lj) : p * hj + lj) + hj;
  const double y = v * As<double>(static_cast<uint64_t>(m + 1022) << 52);
  return static_cast<float>(As<double>(Bits(y) | sign));
}

// The routine of the compiled cosh kernels (own copy per table code; fused at L9).
inline int ownsCoshElem_U8_LA(const float* px, float* py) {
  const float x = *px;
  if ((Bits(x) & 0x7F800000u) == 0x7F800000u) {
    *py = Opaque(x) * Opaque(x);
    return tulStsNoErr;
  }
  const double a = As<double>(Bits(static_cast<double>(x)) & 0x7FFFFFFFFFFFFFFFull);
  if (a >= D(0x40565A9FA0000000)) {
    *py = static_cast<float>(Opaque(DBL_MAX) * Opaque(DBL_MAX));
    return kOverflow;
  }
  *py = HalfExp<false>(a, 0);
  return tulStsNoErr;
}

// The routine of the compiled sinh kernels: e^|x| / 2 with the sign of x.
inline int SinhElem(const float* px, float* py) {
  const float x = *px;
  if ((Bits(x) & 0x7F800000u) == 0x7F800000u) {
    *py = Opaque(x) + Opaque(x);
    return tulStsNoErr;
  }
  const double d = x;
  const uint64_t sign = Bits(d) & 0x8000000000000000ull;
  const double a = As<double>(Bits(d) ^ sign);
  if (a >= D(0x40565A9FA0000000)) {
    *py = static_cast<float>(Opaque(DBL_MAX) * d);
    return kOverflow;
  }
  *py = HalfExp<true>(a, sign);
  return tulStsNoErr;
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The overflow results of the routines above, run-time products in double narrowed (an overflowing product's result
// depends only on the rounding mode and the signs of its operands, so one product stands for every lane of a sign).
inline float CoshOverflowResult() { return static_cast<float>(Opaque(DBL_MAX) * Opaque(DBL_MAX)); }
inline float SinhOverflowUp() { return static_cast<float>(Opaque(DBL_MAX) * Opaque(90.0)); }
inline float SinhOverflowDown() { return static_cast<float>(Opaque(DBL_MAX) * Opaque(-90.0)); }

// Of the special lanes m among the `count` lanes at `in`, told apart on the bit patterns: the infinite and NaN ones
// and those that overflow (at least 89.4159851 in magnitude and finite), by sign.
struct CoshSinhClasses {
  uint32_t nonFinite = 0, overUp = 0, overDown = 0;
  CoshSinhClasses(const float* in, uint32_t m, int count) {
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    for (int o = 0; o < count; o += 8) {
      const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + o));
      const __m256i a = _mm256_and_si256(b, magnitude);
      const uint32_t nf = vm::GreaterBits8(a, _mm256_set1_epi32(0x7F7FFFFF));
      const uint32_t over = vm::GreaterBits8(a, _mm256_set1_epi32(0x42B2D4FC)) & ~nf;
      const uint32_t negative = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(b)));
      nonFinite |= nf << o;
      overUp |= (over & ~negative) << o;
      overDown |= (over & negative) << o;
    }
    nonFinite &= m;
    overUp &= m;
    overDown &= m;
  }
};

// The vector step of the L9 cosh kernels (see vecmath::MaskedLoop): infinities and NaNs x * x, the overflowing
// lanes the overflow result; the lanes between the kernel's range and the overflow threshold are left to the
// routine.
struct CoshVectorStep {
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t m, int count, auto&) const {
    const CoshSinhClasses c(in, m, count);
    constexpr auto kOver = vm::Inline<CoshOverflowResult>{};
    return vm::SettleLanes8(in, out, count, c.nonFinite, 0, 0.0f, c.overUp | c.overDown, kOverflow, kOver, 0,
                            tulStsNoErr, kOver);
  }
};

// The vector step of the L9 sinh kernels: infinities and NaNs x + x, the overflowing lanes the overflow result of
// their sign; the lanes between are left to the routine.
struct SinhVectorStep {
  vecmath::SettledLanes operator()(const float* in, float* out, uint32_t m, int count, auto&) const {
    const CoshSinhClasses c(in, m, count);
    vecmath::SettledLanes v = vm::SettleLanes8(in, out, count, 0, 0, 0.0f, c.overUp, kOverflow,
                                               vm::Inline<SinhOverflowUp>{}, c.overDown, kOverflow,
                                               vm::Inline<SinhOverflowDown>{});
    for (int o = 0; o < count && c.nonFinite; o += 8) {
      const uint32_t g = (c.nonFinite >> o) & 0xFF;
      if (!g) continue;
      const __m256 lanes = _mm256_castsi256_ps(vm::LaneMask8(g));
      const __m256 x = _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_load_ps(in + o), lanes);  // 1 + 1 raises nothing
      _mm256_store_ps(out + o, _mm256_blendv_ps(_mm256_load_ps(out + o), _mm256_add_ps(x, x), lanes));
    }
    v.done |= c.nonFinite;
    return v;
  }
};
#endif

// ---- the compiled kernels' shared steps (U8, Y8, E9, L9) --------------------------------------------------------

// The vector step of each function's masked loops: the L9 kernels' own, none below.
#if QUILLON_CODE == QUILLON_CODE_L9
using CoshStep = CoshVectorStep;
using SinhStep = SinhVectorStep;
#else
using CoshStep = vecmath::NoVectorStep;
using SinhStep = vecmath::NoVectorStep;
#endif

#if QUILLON_CODE >= QUILLON_CODE_U8
template <class V>
inline V Splat(float v) {
  return simd::Splat<V>(v);
}

// |x| on the bit pattern.
template <class V>
inline V Magnitude(V x) {
  return As<V>(As<UOf<V>>(x) & 0x7FFFFFFFu);
}

// The nearest integer n of t = a log2(e) + 1.5 * 2^23 (kPerLn2 1) or a 16 log2(e) + 1.5 * 2^23 (16) is in the
// pattern of t, n itself is t - 1.5 * 2^23, and the reduced argument is r = a - n ln2 / kPerLn2 with the step split
// in two parts.
template <class V, int kPerLn2, bool kFuse>
inline V Shifted(V a) {
  constexpr float kLog2e = kPerLn2 == 1 ? F(0x3FB8AA3B) : F(0x41B8AA3B);
  return kFuse ? Fused(a, Splat<V>(kLog2e), Splat<V>(F(0x4B400000))) : a * kLog2e + F(0x4B400000);
}
template <class V>
inline V Unshifted(V t) {
  return t - F(0x4B400000);
}
template <class V, int kPerLn2, bool kFuse>
inline V Reduced(V a, V n) {
  const V hi = Splat<V>(kPerLn2 == 1 ? F(0x3F317200) : F(0x3D317000));
  const V lo = Splat<V>(kPerLn2 == 1 ? F(0x35BFBE8E) : F(0x3605FDF4));
  return kFuse ? Fused(-n, lo, Fused(-n, hi, a)) : (a - n * hi) - n * lo;
}

// The scales of the low-accuracy and 11-bit kernels from the pattern of t: 2^(n-1) (kUp) or 2^(-n-1).
template <bool kUp, class V>
inline V HalfScale(V t) {
  const UOf<V> sh = As<UOf<V>>(t) << 23;
  return As<V>(kUp ? 0x3F000000u + sh : 0x3F000000u - sh);
}

// The coefficients of cosh r and sinh r in the low-accuracy kernels (c3 to c6) and the 11-bit ones (c1 to c4).
inline constexpr float kLowC3 = F(0x3E2AAA57), kLowC4 = F(0x3D2AAA72), kLowC5 = F(0x3C091461),
                       kLowC6 = F(0x3AB6A8A3);
inline constexpr float kA11C1 = F(0x3F7FFBC9), kA11C2 = F(0x3EFFFB2F), kA11C3 = F(0x3E2CCD2E),
                       kA11C4 = F(0x3D2CA395);

// The row of the high-accuracy kernels' 256-row cubic tables for k = round(16 a / ln 2): min(k, 240 + k mod 16)
// (beyond row 255 the result is scaled by 2^((k - j)/16) through the exponent field).
template <class VU>
inline VU CubicRow(VU k) {
  return (k | (((255u - k) >> 28) << 4)) & 255u;
}

// The high-accuracy kernels hand the lanes above 88.7011719 in magnitude (infinities and NaNs included) to the
// routine.
inline constexpr int32_t kCubicLast = 0x42B16700;
#endif

// ---- the x87 scheme of the EX table ------------------------------------------------------------------------------

// x log2(e) = k/64 + f: the single-precision rounding of x log2(e) + 1.5 * 2^17 gives k in its pattern, the
// difference f exactly; then the scales 2^(floor(k/64) - 1) and 2^(floor(-k/64) - 1) and the table indices j and
// 64 - j of the halves e^x / 2 and e^-x / 2 (`half` = scale * T[index], so that half = 2^(+-k/64) / 2).
struct X87Halves {
  long double f, up, down;
};
inline X87Halves X87Split(float x) {
  const long double X = static_cast<long double>(x) * static_cast<long double>(D(0x3FF71547652B82FE));
  const long double U = X + 196608.0L;
  float u = static_cast<float>(U);
  asm volatile("" : "+m"(u));
  const uint32_t b = Bits(u);
  const uint32_t j = b & 63;
  const double p = As<double>(static_cast<uint64_t>(((b + 0xFF80u) & 0x1FFC0u) << 14) << 32);
  const double q = As<double>(static_cast<uint64_t>(((0u - b + 0xFF80u) & 0x1FFC0u) << 14) << 32);
  X87Halves h;
  h.f = U - static_cast<long double>(u);
  h.up = static_cast<long double>(p) * static_cast<long double>(kExpExt.t[j]);
  h.down = static_cast<long double>(q) * static_cast<long double>(kExpExt.t[64 - j]);
  return h;
}

// The walk of the x87 kernels: the length checked first, the x87 guard, blocks of four computed through `step(x)`
// from a copy of the block and stored together, then each element of the block settled by `settle(k, x, report)`
// on the copy; the last len mod 4 elements one at a time through `single(k, x, report)`. `report(k)` hands an
// overflow at k to the error hook with `tag` (after the element is stored) and records the status.
template <class Step, class Settle, class Single>
inline StatusCode X87Walk(const float* src, float* dst, int len, const char* tag, Step step, Settle settle,
                          Single single) {
  if (const int e = CheckLengthFirst(len, {src, dst})) return e;
  vecmath::X87FpGuard guard;
  int status = tulStsNoErr;
  auto report = [&](int k) {
    vecmath::ownsMathErrorHook(kOverflow, k, src, src, dst, dst, tag);
    status = kOverflow;
  };
  const int n = len & ~3;
  for (int i = 0; i < n; i += 4) {
    float x[4], r[4];
    std::memcpy(x, src + i, sizeof x);
    for (int l = 0; l < 4; ++l) r[l] = step(x[l]);
    std::memcpy(dst + i, r, sizeof r);
    for (int l = 0; l < 4; ++l) settle(i + l, x[l], report);
  }
  for (int i = n; i < len; ++i) single(i, src[i], report);
  return status;
}

// ---- the 4-lane walk with a partial last vector ------------------------------------------------------------------

// The destination and then the source tested for null before the length, the plain guard, blocks of 4 while 4
// remain, then the last 1-3 elements as one vector whose other lanes are 0.0 (only those elements stored).
// `formula(x, status)` computes a vector and records its status.
template <class Formula>
StatusCode PartialWalk4(const float* src, float* dst, int len, Formula formula) {
  if (const int e = CheckPointersFirst(len, {dst, src})) return e;
  FpGuard guard;
  int status = tulStsNoErr;
  vecmath::BlockLoopPartialTail<4>(
      len, [&](int i) { simd::Store(dst + i, formula(simd::Load<VF4>(src + i), status)); },
      [&](int i, int n) {
        VF4 x = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < n; ++k) x[k] = src[i + k];
        const VF4 r = formula(x, status);
        for (int k = 0; k < n; ++k) dst[i + k] = r[k];
      });
  return status;
}

// ---- gathers and powers of two -----------------------------------------------------------------------------------

// The rows idx[i] of a 4-column single table as four column vectors (4 or 8 lanes).
template <class V>
inline void Gather4(const uint32_t (*rows)[4], UOf<V> idx, V (&col)[4]) {
  constexpr int W = simd::kLanes<V>;
  __m128 c[W / 4][4];
  for (int h = 0; h < W / 4; ++h) {
    __m128 r0 = _mm_load_ps(reinterpret_cast<const float*>(rows[idx[4 * h]]));
    __m128 r1 = _mm_load_ps(reinterpret_cast<const float*>(rows[idx[4 * h + 1]]));
    __m128 r2 = _mm_load_ps(reinterpret_cast<const float*>(rows[idx[4 * h + 2]]));
    __m128 r3 = _mm_load_ps(reinterpret_cast<const float*>(rows[idx[4 * h + 3]]));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    c[h][0] = r0, c[h][1] = r1, c[h][2] = r2, c[h][3] = r3;
  }
  for (int k = 0; k < 4; ++k) {
    if constexpr (W == 8) {
      col[k] = As<V>(_mm256_set_m128(c[1][k], c[0][k]));  // lanes 0-3 from the first four rows
    } else {
      col[k] = As<V>(c[0][k]);
    }
  }
}

// The two columns of the pair table for 4 lanes.
inline void GatherPair(VU4 idx, VF4& plus, VF4& minus) {
  for (int i = 0; i < 4; ++i) {
    plus[i] = F(kExpPair[idx[i]][0]);
    minus[i] = F(kExpPair[idx[i]][1]);
  }
}

// 2^(m-1) from the pattern of t = 1.5 * 2^23 + 64 m + j (the exponent field is m + 126, modulo 256).
inline VU4 ScaleBits64(VU4 tb, uint32_t offset) { return ((tb + offset) << 17) & 0x7F800000u; }

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS::hyper
