// Pow and Powx kernels of every table code: the block-loop kernels of the EX, E7 and U8 tables (double logarithm
// from a 257-row table, single exponential from ExpTable128), and the masked-loop high-accuracy (double, 513- and
// 2049-entry tables), low-accuracy (single, 65-row reciprocal table) and 11-bit (single, no table) kernels.
#include "vecmath/code.h"

#include <cstring>
#include <type_traits>

#include "vecmath/pow/pow.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace pow;
using explog::Gather;
using explog::SplitColumns;
using vm::kFused;
using vm::LaneBits;
using vm::RcpEstimate;
using vecmath::CheckLengthFirst;
using vecmath::CheckPointersFirst;
using vecmath::FpGuard;

constexpr bool kPowxKernel = true, kPowKernel = false;

template <class VF>
struct Lanes {
  static constexpr int W = simd::kLanes<VF>;
  using VI = simd::Vec<int32_t, 4 * W>;
  using VU = simd::Vec<uint32_t, 4 * W>;
  using VD = simd::Vec<double, 8 * W>;
  using VL = simd::Vec<int64_t, 8 * W>;
  using VQ = simd::Vec<uint64_t, 8 * W>;
};

// a * b + c rounded once (L9 only), also for vectors of two registers.
template <class V>
inline V Fused(V a, V b, V c) {
  if constexpr (sizeof(V) == 64) {
    VD4 a2[2], b2[2], c2[2];
    std::memcpy(a2, &a, 64);
    std::memcpy(b2, &b, 64);
    std::memcpy(c2, &c, 64);
    for (int h = 0; h < 2; ++h) a2[h] = vm::Fused(a2[h], b2[h], c2[h]);
    V out;
    std::memcpy(&out, a2, 64);
    return out;
  } else {
    return vm::Fused(a, b, c);
  }
}

template <class To, class From>
inline To Cvt(From v) {
  return __builtin_convertvector(v, To);
}

// Lane masks of 64-bit lanes as 32-bit lane masks.
template <class VI, class VL>
inline VI Narrow(VL m) {
  return __builtin_convertvector(m, VI);
}

// x is not a positive normal below the largest finite value (every zero, denormal, negative, infinity and NaN, and
// 0x7F7FFFFF itself).
template <class VI>
inline VI BaseSpecial(VI bx) {
  using VU = simd::Vec<uint32_t, sizeof(VI)>;
  return As<VI>(As<VU>(bx) - 0x80800000u) >= static_cast<int32_t>(0xFEFFFFFFu);
}

// ---- Powx constant shortcuts ---------------------------------------------------------------------------------------

template <class VF, int kPower>
inline VF PowerOf(VF x) {
  if constexpr (kPower == 2) return x * x;
  if constexpr (kPower == 3) return (x * x) * x;
  if constexpr (kPower == 4) return ((x * x) * x) * x;
  if constexpr (kPower == 44) {  // the block kernels' fourth power: the square of the square
    const VF s = x * x;
    return s * s;
  }
}

template <class VF, int kPower>
inline void PowerLoop(const float* src, float* dst, int len) {
  constexpr int W = simd::kLanes<VF>;
  int i = 0;
  for (; i + W <= len; i += W) simd::Store(dst + i, PowerOf<VF, kPower>(simd::Load<VF>(src + i)));
  for (; i < len; ++i) dst[i] = PowerOf<float, kPower>(src[i]);
}

// The shortcuts named in `list` (1: copy; 2, 3, 4: products; 44: the block kernels' fourth power): true when the
// constant is one of them and the destination is written.
template <class VF, int... list>
inline bool Shortcut(const float* src, float c, float* dst, int len) {
  const uint32_t b = Bits(c);
  bool done = false;
  auto one = [&](int p) {
    if (done) return;
    const uint32_t want = p == 1 ? 0x3F800000u : p == 2 ? 0x40000000u : p == 3 ? 0x40400000u : 0x40800000u;
    if (b != want) return;
    done = true;
    switch (p) {
      case 1: std::memmove(dst, src, sizeof(float) * static_cast<size_t>(len)); break;
      case 2: PowerLoop<VF, 2>(src, dst, len); break;
      case 3: PowerLoop<VF, 3>(src, dst, len); break;
      case 4: PowerLoop<VF, 4>(src, dst, len); break;
      case 44: PowerLoop<VF, 44>(src, dst, len); break;
    }
  };
  (one(list), ...);
  return done;
}

// ---- block-loop kernels (EX, E7, U8) -------------------------------------------------------------------------------
#if QUILLON_CODE <= QUILLON_CODE_U8

using L4 = Lanes<VF4>;
constexpr uint32_t kExpTable128Rows[128][2] = {QUILLON_EXP_TABLE128};
constexpr auto kExp128 = SplitColumns<float, 2>(kExpTable128Rows);

// y ln x of four lanes in double; `special` gets the lanes the formula does not cover.
inline L4::VD BlockT(VF4 x, VF4 y, bool checkY, uint32_t& special) {
  const L4::VI bx = As<L4::VI>(x);
  L4::VI sp = As<L4::VI>(As<L4::VU>(bx) - 0x80800000u) > static_cast<int32_t>(0xFEFFFFFFu);
  if (checkY) sp |= ((As<L4::VI>(y) & 0x7FFFFFFF) - 1) > 0x7F7FFFFF;
  const L4::VD X = Cvt<L4::VD>(x);
  const L4::VQ bX = As<L4::VQ>(X);
  const L4::VD m = As<L4::VD>((bX & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double two44 = 17592186044416.0;
  const L4::VD c = (As<L4::VD>(As<L4::VQ>(m) | 0x000003FF00000000ull) + two44) - two44;
  const L4::VU j = ((As<L4::VU>(x) >> 14 & 0x1FF) + 1) >> 1;
  L4::VD recip, lnj;
  for (int i = 0; i < 4; ++i) {
    recip[i] = FromBits64(kPowLnRows[j[i]][1]);
    lnj[i] = FromBits64(kPowLnRows[j[i]][0]);
  }
  const L4::VD r = (m - c) * recip;
  const L4::VD p = ((0.33333333333238757 * r - 0.4999999999992423) * r) * r + r;
  const L4::VD k = Cvt<L4::VD>(Cvt<L4::VI>(bX >> 52) - 1023);
  const L4::VD t = Cvt<L4::VD>(y) * (p + (k * 0.6931471805599453 + lnj));
  const L4::VL big = As<L4::VL>(As<L4::VQ>(t) >> 32 & 0x7FFFFFFF) > 0x4055D55C;
  sp |= Narrow<L4::VI>(big);
  special = LaneBits(sp);
  return t;
}

inline VF4 BlockExp(L4::VD t) {
  constexpr double kShift = 6755399441055744.0;
  const L4::VD v = t * 184.6649652337873 + kShift;
  const L4::VI n = Cvt<L4::VI>(As<L4::VL>(v));
  const VF4 r = Cvt<VF4>(t - (v - kShift) * 0.0054152123481245725);
  const L4::VI j = n & 127;
  const VF4 thi = Gather<VF4>(kExp128.col[0], j), tlo = Gather<VF4>(kExp128.col[1], j);
  const VF4 a = tlo + r;
  const VF4 s = (r * r) * 0.5f + a;
  const VF4 z = s * thi + thi;
  return z * As<VF4>(((As<L4::VU>(n) << 16) + 0x3F800000u) & 0x7F800000u);
}

template <int B, bool kPowx, int... kShortcuts>
StatusCode PowBlockKernel(const float* src1, const float* src2, float c, float* dst, int len) {
  if (const int e = kPowx ? CheckPointersFirst(len, {dst, src1}) : CheckPointersFirst(len, {dst, src2, src1})) return e;
  FpGuard guard;
  if constexpr (kPowx) {
    if (Shortcut<VF4, kShortcuts...>(src1, c, dst, len)) return tulStsNoErr;
  }
  const char* tag = kPowx ? "vsPowx" : "vsPow";
  int status = tulStsNoErr;
  auto yAt = [&](int i) { return kPowx ? c : src2[i]; };
  auto yv = [&](int i) { return kPowx ? simd::Splat<VF4>(c) : simd::Load<VF4>(src2 + i); };
  const int n8 = len & ~7;
  for (int i = 0; i < n8; i += B) {
    L4::VD t[B / 4];
    uint32_t special = 0;
    for (int h = 0; h < B / 4; ++h) {
      uint32_t s;
      t[h] = BlockT(simd::Load<VF4>(src1 + i + 4 * h), yv(i + 4 * h), !kPowx, s);
      special |= s;
    }
    if (special) {
      for (int k = 0; k < B; ++k) PowBlockElement(src1, kPowx ? src1 : src2, yAt(i + k), dst, i + k, &status, tag);
      continue;
    }
    for (int h = 0; h < B / 4; ++h) simd::Store(dst + i + 4 * h, BlockExp(t[h]));
  }
  for (int i = n8; i < len; ++i) {
    uint32_t s;
    const float y = yAt(i);
    const L4::VD t = BlockT(simd::Splat<VF4>(src1[i]), simd::Splat<VF4>(y), !kPowx, s);
    if (s & 1) {
      PowBlockElement(src1, kPowx ? src1 : src2, y, dst, i, &status, tag);
    } else {
      dst[i] = BlockExp(t)[0];
    }
  }
  return status;
}

#endif  // QUILLON_CODE <= QUILLON_CODE_U8

// ---- masked-loop kernels (U8 to L9) ----------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_U8

// A formula whose special lanes `settle` may settle as vectors: settle->Apply(x, y, r, bits, block) may take lanes out
// of `bits` (the special lanes of the W lanes; `block` is set in main-loop blocks, where every lane is an element) and
// give their results in r; settle->Finish(status) runs after the loop, inside the guard.
template <class F, class S>
struct Settled {
  F formula;
  S* settle;
  template <class... A>
  auto operator()(A&&... a) const -> decltype(formula(std::forward<A>(a)...)) {
    return formula(std::forward<A>(a)...);
  }
};
template <class F>
inline constexpr bool kSettles = requires(F f) { f.settle; };

// No lane settled outside the per-element routine (every table code but L9).
struct NoSettle {};
template <class F>
inline F Settling(F formula, NoSettle*) {
  return formula;
}
#if QUILLON_CODE != QUILLON_CODE_L9
inline NoSettle LaneSettle(bool) { return {}; }
inline NoSettle PowxLaneSettle(float) { return {}; }
#endif

// Nothing to prepare before the loop.
struct NoPreparation {
  void operator()() const {}
};

// The masked-loop frame of the power kernels: checks (length, sources, destination), the guard, the Powx
// shortcuts, `prepare` (what the formula computes once per call, under the guard), then the masked loop over
// W-lane vectors with blocks of B. `formula(x, y, mask)` gives W results and ORs the special lanes into `mask` (a
// lane mask, or sets them as lane bits when `mask` is a uint32_t); special lanes go to `lane` (the kernel's
// per-element routine), unless a Settled formula settles them.
template <class VF, int B, bool kPowx, int... kShortcuts, class Formula, class Lane, class Prepare = NoPreparation>
StatusCode PowMaskedKernel(const float* src1, const float* src2, float c, float* dst, int len, const char* tag,
                           Formula formula, Lane lane, Prepare prepare = {}) {
  using VI = typename Lanes<VF>::VI;
  constexpr int W = simd::kLanes<VF>;
  if (const int e = kPowx ? CheckLengthFirst(len, {src1, dst}) : CheckLengthFirst(len, {src1, src2, dst})) return e;
  FpGuard guard;
  if constexpr (kPowx) {
    if (Shortcut<VF, kShortcuts...>(src1, c, dst, len)) return tulStsNoErr;
  }
  prepare();
  const VF cv = simd::Splat<VF>(c);
  int status = vecmath::MaskedLoop2<W, 4 * W, B>(
      src1, kPowx ? nullptr : src2, dst, len, tag,
      [&](const float* in1, const float* in2, float* out, int n) {
        VF x[B / W], y[B / W];
        for (int o = 0; o < n; o += W) {
          x[o / W] = simd::Load<VF>(in1 + o);
          y[o / W] = in2 ? simd::Load<VF>(in2 + o) : cv;
        }
        uint32_t mask = 0;
        for (int o = 0; o < n; o += W) {
          if constexpr (std::is_invocable_v<Formula, VF, VF, uint32_t&>) {
            uint32_t bits;
            simd::Store(out + o, formula(x[o / W], y[o / W], bits));
            mask |= bits << o;
          } else {
            VI m{};
            simd::Store(out + o, formula(x[o / W], y[o / W], m));
            mask |= LaneBits(m) << o;
          }
        }
        if constexpr (kSettles<Formula>) {
          if (mask) {
            uint32_t kept = 0;
            for (int o = 0; o < n; o += W) {
              uint32_t bits = (mask >> o) & ((1u << W) - 1);
              if (bits) {
                // the sources read again (not kept in registers across the formula)
                const VF xv = simd::Load<VF>(in1 + o), yv = in2 ? simd::Load<VF>(in2 + o) : cv;
                simd::Store(out + o, formula.settle->Apply(xv, yv, simd::Load<VF>(out + o), bits, n == B));
              }
              kept |= bits << o;
            }
            mask = formula.settle->ApplyPacked(in1, out, kept, n);
          }
        }
        return mask;
      },
      [&](const float* px, const float* py, float* out) { return kPowx ? lane(px, &c, out) : lane(px, py, out); });
  if constexpr (kSettles<Formula>) formula.settle->Finish(status);
  return status;
}

// ---- the high-accuracy formula (double, tables) ---------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_Y8

constexpr uint64_t kHaLn[513] = {QUILLON_POW_HA_LN_TABLE64};
constexpr uint64_t kHaExp2[2049] = {QUILLON_POW_HA_EXP2_TABLE64};

// Integers nearest to v, ties to even, whatever the rounding mode (the E9 and L9 kernels round by instruction; the
// Y8 kernels add and subtract 1.5 2^52).
template <class VD>
inline VD NearestInteger(VD v) {
#if QUILLON_CODE >= QUILLON_CODE_E9
  VD out;
  for (int h = 0; h < static_cast<int>(sizeof(VD) / 32); ++h) {
    __m256d a;
    std::memcpy(&a, reinterpret_cast<const char*>(&v) + 32 * h, 32);
    a = _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    std::memcpy(reinterpret_cast<char*>(&out) + 32 * h, &a, 32);
  }
  return out;
#else
  constexpr double kS = 6755399441055744.0;
  return (v + kS) - kS;
#endif
}

template <class VF>
inline VF PowHa(VF x, VF y, typename Lanes<VF>::VI& special) {
  using L = Lanes<VF>;
  constexpr int W = L::W;
  const typename L::VI bx = As<typename L::VI>(x);
  special |= BaseSpecial(bx) | ((As<typename L::VI>(y) & 0x7FFFFFFF) >= 0x7F800000);
  const typename L::VD xd = Cvt<typename L::VD>(x);
  const typename L::VD m = As<typename L::VD>((As<typename L::VQ>(xd) & 0x000FFFFFFFFFFFFFull) | 0x3F50000000000000ull);
  const typename L::VD R = NearestInteger(Cvt<typename L::VD>(RcpEstimate(Cvt<VF>(m))));
  const typename L::VD r = kFused ? Fused(m, R, simd::Splat<typename L::VD>(-1.0)) : m * R - 1.0;
  const typename L::VI Ri = Cvt<typename L::VI>(R);
  const typename L::VI k = ((bx >> 23) - 127) - (Ri <= 724);  // e + 1 where R <= 724
  typename L::VD Ln, yd = Cvt<typename L::VD>(y);
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (W == 8) {
    // R lies in 512..1024 by the reciprocal estimate's bound: the gather reads the table row by row
    const __m256i idx = As<__m256i>(Ri - 512);
    const double* base = reinterpret_cast<const double*>(kHaLn);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), zero = _mm256_setzero_pd();
    const __m256d lo = _mm256_mask_i32gather_pd(zero, base, _mm256_castsi256_si128(idx), all, 8);
    const __m256d hi = _mm256_mask_i32gather_pd(zero, base, _mm256_extracti128_si256(idx, 1), all, 8);
    std::memcpy(&Ln, &lo, 32);
    std::memcpy(reinterpret_cast<char*>(&Ln) + 32, &hi, 32);
  } else
#endif
  {
    for (int i = 0; i < W; ++i) Ln[i] = FromBits64(kHaLn[Ri[i] < 512 ? 0 : Ri[i] > 1024 ? 512 : Ri[i] - 512]);
  }
  constexpr double c1 = 0.00033850805268231294, c2 = -0.49999999999988803, c3 = 0.33333333333308374,
                   ln2 = 0.6931471805599453, k2048 = 2954.639443740597, kS = 6755399441055744.0;
  const typename L::VD kd = Cvt<typename L::VD>(k);
  typename L::VD lnx;
  if constexpr (kFused) {
    const typename L::VD u = Fused(simd::Splat<typename L::VD>(c3), r, simd::Splat<typename L::VD>(c2));
    const typename L::VD p = Fused(u, r * r, r);
    lnx = Fused(kd, simd::Splat<typename L::VD>(ln2), p + Ln);
  } else {
    const typename L::VD u = c3 * r + c2;
    const typename L::VD p = u * (r * r) + r;
    lnx = (p + Ln) + kd * ln2;
  }
  const typename L::VD t = lnx * yd;
  special |= Narrow<typename L::VI>(As<typename L::VL>(As<typename L::VQ>(t) >> 32 & 0x7FFFFFFF) > 0x4059FE36);
  const typename L::VD v = t * k2048;
  const typename L::VD s = (v - 0.5) + kS;
  const typename L::VD n = s - kS;
  const typename L::VD g = v - n;
  const typename L::VQ bs = As<typename L::VQ>(s);
  typename L::VD Tj;
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (W == 8) {
    const typename L::VQ j = bs & 2047;
    const double* base = reinterpret_cast<const double*>(kHaExp2);
    __m256i j2[2];
    std::memcpy(j2, &j, 64);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), zero = _mm256_setzero_pd();
    const __m256d lo = _mm256_mask_i64gather_pd(zero, base, j2[0], all, 8);
    const __m256d hi = _mm256_mask_i64gather_pd(zero, base, j2[1], all, 8);
    std::memcpy(&Tj, &lo, 32);
    std::memcpy(reinterpret_cast<char*>(&Tj) + 32, &hi, 32);
  } else
#endif
  {
    for (int i = 0; i < W; ++i) Tj[i] = FromBits64(kHaExp2[bs[i] & 2047]);
  }
  const typename L::VD w = kFused ? Fused(Tj, c1 * g, Tj) : Tj * (c1 * g) + Tj;
  return Cvt<VF>(As<typename L::VD>(As<typename L::VQ>(w) + ((bs >> 11) << 52)));
}

#endif  // QUILLON_CODE >= QUILLON_CODE_Y8

#if QUILLON_CODE == QUILLON_CODE_L9
// The high-accuracy formula of eight lanes in AVX2 instructions: PowHa's operations in PowHa's order, with the base
// magnitude's exponent in k (the same for positive bases), the lane test as lane bits (the range test of t on the
// doubles: hi(|t|) > 0x4059FE36 is |t| >= 0x4059FE37'00000000), and, when `settle` is set, the lanes whose result is
// certain without the routine settled here: a normal base (either sign; negative only with an integer exponent) and
// a finite exponent with |y ln|x|| > 105 give +-inf (t > 0) or +-0 (t < 0), the sign negative for a negative base
// and an odd exponent, as the routines give them when rounding to nearest (x^y beyond 2^128.4 or below 2^-151.4).
// `route` gets the lanes for the routine.
inline __m256 PowHaL9(__m256 x, __m256 y, bool settle, uint32_t& route) {
  const __m256i bx = _mm256_castps_si256(x), by = _mm256_castps_si256(y);
  const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256i ax = _mm256_and_si256(bx, magnitude), ay = _mm256_and_si256(by, magnitude);
  const __m256i edge = _mm256_set1_epi32(static_cast<int32_t>(0x80800000u));
  const __m256i top = _mm256_set1_epi32(static_cast<int32_t>(0xFEFFFFFEu));
  const __m256i yBad = _mm256_cmpgt_epi32(ay, _mm256_set1_epi32(0x7F7FFFFF));
  const __m256i special = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(bx, edge), top), yBad);
  const __m128 xl = _mm256_castps256_ps128(x), xh = _mm256_extractf128_ps(x, 1);
  const __m256d fraction = _mm256_castsi256_pd(_mm256_set1_epi64x(0x000FFFFFFFFFFFFFll));
  const __m256d scale = _mm256_castsi256_pd(_mm256_set1_epi64x(0x3F50000000000000ll));
  const __m256d ml = _mm256_or_pd(_mm256_and_pd(_mm256_cvtps_pd(xl), fraction), scale);
  const __m256d mh = _mm256_or_pd(_mm256_and_pd(_mm256_cvtps_pd(xh), fraction), scale);
  const __m256 rc =
      _mm256_rcp_ps(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(ml)), _mm256_cvtpd_ps(mh), 1));
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m256d Rl = _mm256_round_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(rc)), kNearest);
  const __m256d Rh = _mm256_round_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(rc, 1)), kNearest);
  const __m256d minusOne = _mm256_set1_pd(-1.0);
  const __m256d rl = _mm256_fmadd_pd(ml, Rl, minusOne), rh = _mm256_fmadd_pd(mh, Rh, minusOne);
  const __m128i Ril = _mm256_cvttpd_epi32(Rl), Rih = _mm256_cvttpd_epi32(Rh);
  const __m256i Ri = _mm256_inserti128_si256(_mm256_castsi128_si256(Ril), Rih, 1);
  const __m256i k = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_srai_epi32(ax, 23), _mm256_set1_epi32(127)),
                                     _mm256_cmpgt_epi32(_mm256_set1_epi32(725), Ri));
  // R lies in 512..1024 by the reciprocal estimate's bound: the gather reads the table row by row
  const double* lnBase = reinterpret_cast<const double*>(kHaLn);
  const __m128i off = _mm_set1_epi32(512);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), none = _mm256_setzero_pd();
  const __m256d Lnl = _mm256_mask_i32gather_pd(none, lnBase, _mm_sub_epi32(Ril, off), all, 8);
  const __m256d Lnh = _mm256_mask_i32gather_pd(none, lnBase, _mm_sub_epi32(Rih, off), all, 8);
  constexpr double c1 = 0.00033850805268231294, c2 = -0.49999999999988803, c3 = 0.33333333333308374,
                   ln2 = 0.6931471805599453, k2048 = 2954.639443740597, kS = 6755399441055744.0;
  const __m256d C3 = _mm256_set1_pd(c3), C2 = _mm256_set1_pd(c2), Ln2 = _mm256_set1_pd(ln2);
  const __m256d kdl = _mm256_cvtepi32_pd(_mm256_castsi256_si128(k)), kdh = _mm256_cvtepi32_pd(_mm256_extracti128_si256(k, 1));
  const __m256d pl = _mm256_fmadd_pd(_mm256_fmadd_pd(C3, rl, C2), _mm256_mul_pd(rl, rl), rl);
  const __m256d ph = _mm256_fmadd_pd(_mm256_fmadd_pd(C3, rh, C2), _mm256_mul_pd(rh, rh), rh);
  const __m256d lnl = _mm256_fmadd_pd(kdl, Ln2, _mm256_add_pd(pl, Lnl));
  const __m256d lnh = _mm256_fmadd_pd(kdh, Ln2, _mm256_add_pd(ph, Lnh));
  const __m256d tl = _mm256_mul_pd(lnl, _mm256_cvtps_pd(_mm256_castps256_ps128(y)));
  const __m256d th = _mm256_mul_pd(lnh, _mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)));
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d atl = _mm256_and_pd(tl, absMask), ath = _mm256_and_pd(th, absMask);
  const __m256d range = _mm256_castsi256_pd(_mm256_set1_epi64x(0x4059FE3700000000ll));
  const uint32_t tBits = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(atl, range, _CMP_NLT_UQ))) |
                         static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(ath, range, _CMP_NLT_UQ))) << 4;
  const __m256d K2048 = _mm256_set1_pd(k2048), half = _mm256_set1_pd(0.5), S = _mm256_set1_pd(kS);
  const __m256d vl = _mm256_mul_pd(tl, K2048), vh = _mm256_mul_pd(th, K2048);
  const __m256d sl = _mm256_add_pd(_mm256_sub_pd(vl, half), S), sh = _mm256_add_pd(_mm256_sub_pd(vh, half), S);
  const __m256d gl = _mm256_sub_pd(vl, _mm256_sub_pd(sl, S)), gh = _mm256_sub_pd(vh, _mm256_sub_pd(sh, S));
  const __m256i bsl = _mm256_castpd_si256(sl), bsh = _mm256_castpd_si256(sh);
  const __m256i row = _mm256_set1_epi64x(2047);
  const double* expBase = reinterpret_cast<const double*>(kHaExp2);
  const __m256d Tl = _mm256_mask_i64gather_pd(none, expBase, _mm256_and_si256(bsl, row), all, 8);
  const __m256d Th = _mm256_mask_i64gather_pd(none, expBase, _mm256_and_si256(bsh, row), all, 8);
  const __m256d C1 = _mm256_set1_pd(c1);
  const __m256d wl = _mm256_fmadd_pd(Tl, _mm256_mul_pd(C1, gl), Tl), wh = _mm256_fmadd_pd(Th, _mm256_mul_pd(C1, gh), Th);
  __m256d ol = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(wl), _mm256_slli_epi64(_mm256_srli_epi64(bsl, 11), 52)));
  __m256d oh = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(wh), _mm256_slli_epi64(_mm256_srli_epi64(bsh, 11), 52)));
  uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(special))) | tBits;
  if (!settle || !bits) {
    route = bits;
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(ol)), _mm256_cvtpd_ps(oh), 1);
  }
  // the lanes settled here: |x| normal below the largest finite value, y finite, and x positive or y an integer
  const __m256i absSpecial = _mm256_cmpgt_epi32(_mm256_sub_epi32(ax, edge), top);
  const __m256 yInt = _mm256_cmp_ps(_mm256_round_ps(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), y, _CMP_EQ_OQ);
  const __m256i negative = _mm256_srai_epi32(bx, 31);
  const __m256i allowed = _mm256_andnot_si256(
      _mm256_or_si256(absSpecial, yBad), _mm256_or_si256(_mm256_xor_si256(negative, _mm256_set1_epi32(-1)),
                                                         _mm256_castps_si256(yInt)));
  const __m256d beyond = _mm256_set1_pd(105.0);
  const __m256d settledl = _mm256_and_pd(_mm256_cmp_pd(atl, beyond, _CMP_GT_OQ),
                                         _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(allowed))));
  const __m256d settledh = _mm256_and_pd(_mm256_cmp_pd(ath, beyond, _CMP_GT_OQ),
                                         _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(allowed, 1))));
  const uint32_t settledBits = static_cast<uint32_t>(_mm256_movemask_pd(settledl)) |
                               static_cast<uint32_t>(_mm256_movemask_pd(settledh)) << 4;
  route = bits & ~settledBits;
  if (!settledBits) return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(ol)), _mm256_cvtpd_ps(oh), 1);
  const __m256d inf = _mm256_set1_pd(HUGE_VAL), zero = _mm256_setzero_pd();
  ol = _mm256_blendv_pd(ol, _mm256_blendv_pd(zero, inf, _mm256_cmp_pd(tl, zero, _CMP_GT_OQ)), settledl);
  oh = _mm256_blendv_pd(oh, _mm256_blendv_pd(zero, inf, _mm256_cmp_pd(th, zero, _CMP_GT_OQ)), settledh);
  const __m256 out = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(ol)), _mm256_cvtpd_ps(oh), 1);
  // negative bases with odd exponents (below 2^24 in magnitude, so that the truncated integer holds the parity)
  const __m256i odd = _mm256_slli_epi32(_mm256_cvttps_epi32(y), 31);
  const __m256i flip = _mm256_and_si256(_mm256_and_si256(odd, negative), _mm256_castps_si256(yInt));
  return _mm256_xor_ps(out, _mm256_castsi256_ps(flip));
}
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// PowxLane's ordinary road (a finite base other than zero and 1, a negative one only with an integer exponent, an
// exponent that is neither zero nor infinite) on four lanes: X the bases widened, s their signs (+-1), y the
// exponent. Each step is the operation PowxLane performs on the lane, on the same operands and in its order, so
// that each lane's double result (returned before the narrowing) has the routine's bits in every mode; the routine's
// ends (beyond the range before the series, the overflow, the scaled and the vanishing results) are taken from the
// same expressions, each one evaluated only when a lane ends there (the values of a sign are the same in every
// lane; every such end raises the precision flag on its own).
// The gathers, tests and exponent fields of PowxOrdinary on vectors of doubles VD.
template <class VD>
struct OrdinaryLanes {
  static constexpr int kBytes = sizeof(VD);
  using VQ = simd::Vec<uint64_t, kBytes>;
  using VL = simd::Vec<int64_t, kBytes>;
  static VD Gather(const uint64_t* table, VL row, int columns, int column) {
    const VL idx = row * columns + column;
    VD out;
    for (int h = 0; h < kBytes / 32; ++h) {
      __m256i i4;
      std::memcpy(&i4, reinterpret_cast<const char*>(&idx) + 32 * h, 32);
      const __m256d v = _mm256_i64gather_pd(reinterpret_cast<const double*>(table), i4, 8);
      std::memcpy(reinterpret_cast<char*>(&out) + 32 * h, &v, 32);
    }
    return out;
  }
  static bool Any(VL m) {
    __m256i a[kBytes / 32];
    std::memcpy(a, &m, kBytes);
    __m256i o = a[0];
    for (int h = 1; h < kBytes / 32; ++h) o = _mm256_or_si256(o, a[h]);
    return !_mm256_testz_si256(o, o);
  }
  static VL ExpField(VD v) { return As<VL>((As<VQ>(v) >> 52) & 0x7FF); }
};

template <class VD>
inline VD PowxOrdinary(VD X, VD s, double y) {
  using O = OrdinaryLanes<VD>;
  using VQ4 = typename O::VQ;
  using VL4 = typename O::VL;
  using VD4 = VD;
  auto GatherColumn = O::Gather;
  auto ExpField4 = O::ExpField;
  const VD4 Y = simd::Splat<VD4>(y);
  const double huge = Opaque(D(0x7FE0000000000000ull)), tiny = Opaque(D(0x0010000000000000ull));
  const VQ4 bX = As<VQ4>(X);
  const VD4 B = As<VD4>((bX & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  // the high word of |X| less 0x3FE7C000 lies within the int32 range, so the 64-bit shift gives the routine's k
  const VL4 k = (As<VL4>((bX >> 32) & 0x7FFFFFFFu) - 0x3FE7C000) >> 20;
  const VL4 i1 = As<VL4>((((As<VQ4>(B) >> 32) & 0xFC000u) + 0x4000u) >> 15);
  const VD4 a1 = GatherColumn(&kPowxStage1[0][0], i1, 3, 0);
  const VD4 E1 = a1 * B;
  const VL4 i2 = As<VL4>((((As<VQ4>(E1) >> 32) & 0xFC00u) + 0x400u) >> 11);
  const VD4 a2 = GatherColumn(&kPowxStage2[0][0], i2, 3, 0);
  const VD4 E2 = E1 * a2;
  VD4 P = a1 * a2;
  const VL4 i3 = As<VL4>((((As<VQ4>(E2) >> 32) & 0xFF0u) + 0x10u) >> 5);
  const VD4 a3 = GatherColumn(&kPowxStage3[0][0], i3, 3, 0);
  const VD4 E3 = E2 * a3;
  P = P * a3;
  const VD4 C0 = simd::Splat<VD4>(D(0x3FF7154740000000ull));
  // k as a double, exactly: through the bits of 1.5 2^52
  const VD4 shift = simd::Splat<VD4>(6755399441055744.0);
  const VD4 kd = As<VD4>(As<VL4>(shift) + k) - shift;
  const VD4 K = ((kd + GatherColumn(&kPowxStage1[0][0], i1, 3, 1)) + GatherColumn(&kPowxStage2[0][0], i2, 3, 1)) +
                GatherColumn(&kPowxStage3[0][0], i3, 3, 1);
  const VD4 M = E3 - C0;
  VD4 Bl, Pl;
  const VD4 Bh = Split(B, Bl), Ph = Split(P, Pl);
  const VD4 delta = (((Bh * Ph - E3) + Ph * Bl) + Bh * Pl) + Bl * Pl;
  const VD4 V = K + M;
  const VD4 vv = (K - V) + M;
  const VL4 R = ExpField4(Y) + ExpField4(V);
  const VD4 Mp = M + delta;
  VD4 lambda = GatherColumn(&kPowxStage1[0][0], i1, 3, 2) +
               (GatherColumn(&kPowxStage2[0][0], i2, 3, 2) + GatherColumn(&kPowxStage3[0][0], i3, 3, 2));
  lambda = lambda + (delta + vv);
  auto k4 = [](double c) { return simd::Splat<VD4>(c); };
  constexpr double c1 = 9.5979350332335032e-08, c2 = -0.3465736568077919, c3 = 0.16015105075870564,
                   c4 = -0.08325619496470027;
  const VD4 U = Fused(Fused(Fused(k4(c4), Mp, k4(c3)), Mp, k4(c2)), Mp, k4(c1)) * Mp;
  const VD4 W1 = V + U;
  const VD4 w1 = (V - W1) + U;
  const VD4 W = W1 + lambda;
  const VD4 w2 = (W1 - W) + lambda;
  const VD4 ell = w2 + w1;
  VD4 Wl, Yl;
  const VD4 Wh = Split(W, Wl), Yh = Split(Y, Yl);
  constexpr double kShifter = 52776558133248.0;
  const VD4 S = k4(kShifter) + Yh * Wh;
  const VD4 N = S - kShifter;
  const VD4 cross = Fused(Wh, Yl, Fused(Yh, Wl, Wl * Yl));
  const VD4 t = (Yh * Wh - N) + (cross + ell * Y);
  const VL4 sl = As<VL4>(As<VQ4>(S) << 32) >> 32;
  const VL4 j = sl & 127, n = sl >> 7;
  constexpr double d1 = 0.69314718055994529, d2 = 0.24022650695910072, d3 = 0.055504108664821583,
                   d4 = 0.0096181291076284769, d5 = 0.0013333558146428443;
  const VD4 q = Fused(Fused(Fused(Fused(k4(d5), t, k4(d4)), t, k4(d3)), t, k4(d2)), t, k4(d1)) * t;
  const VD4 T0 = GatherColumn(&kPowxExp2[0][0], j, 2, 0);
  const VD4 Z = q * T0 + GatherColumn(&kPowxExp2[0][0], j, 2, 1);
  const VD4 rho = T0 + Z;
  const VL4 e = ExpField4(rho) + n - 1023;
  // the ends, in the routine's order of tests
  const VL4 beyond = R >= 2057;
  const VL4 flat = ~beyond & (R <= 1984);
  const VL4 series = ~(beyond | flat);
  const VL4 over = series & (e >= 1024);
  const VL4 normal = series & ~over & (e >= -1022);
  const VL4 scaled = series & ~(over | normal) & (n + (200 + 1023) > 0);
  const VL4 vanish = series & ~(over | normal | scaled);
  const VL4 grows = (Y < 0.0) == (V < 0.0);
  const VD4 one = k4(1.0);
  VD4 res = s * As<VD4>(normal ? ((As<VQ4>(rho) & 0x800FFFFFFFFFFFFFull) | (As<VQ4>(e + 1023) << 52))
                               : As<VQ4>(one));
  auto any = O::Any;
  if (any(scaled)) {
    const VD4 up = As<VD4>(As<VQ4>(n + (200 + 1023)) << 52);
    const VD4 r2 = s * (((scaled ? rho : one) * (scaled ? up : one)) * Opaque(0x1p-200));
    res = scaled ? r2 : res;
  }
  if (const VL4 m = (beyond & grows) | over; any(m)) res = m ? (s * huge) * huge : res;
  if (const VL4 m = beyond & ~grows; any(m)) res = m ? (s * tiny) * tiny : res;
  if (any(flat)) res = flat ? s * (1.0 + tiny) : res;
  if (any(vanish)) res = vanish ? s * (tiny * tiny) : res;
  return res;
}

#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// Special lanes of eight whose per-element result is certain, settled as vectors (the lane routines of every L9
// kernel give exactly these):
// - domain lanes, when no test seam is installed: a negative normal base with a normal exponent that is not an
//   integer gives the quiet NaN 0xFFC00000 and the status tulStsDomain (the routines raise nothing but the invalid
//   flag there, which the exit step clears or the guard puts back);
// - range lanes, when `range` is set (rounding to nearest, main-loop blocks only): a normal base below the largest
//   finite value, either sign (negative only with an integer exponent), and a normal exponent with
//   |y log2|x|| > 152 (|y ln|x|| > 105.3) give +-inf or +-0, the sign negative for a negative base and an odd
//   exponent, as the routines give them when rounding to nearest; the routines raise the precision flag there,
//   which Finish raises once for them all.
// The range test is flag-free: |log2|x|| has the lower bound B 2^-21 with B an integer below 2^28 (from the bits of
// |x|: log2(1 + f) >= f, and log2(1 + f) - f < 0.0861), so that |y| B in double is exact, and every operand here is
// an integer, a masked normal or zero.
struct SettleL9 {
  bool domain, range;
  bool sawDomain = false, sawRange = false;

  template <class VF>
  VF Apply(VF xv, VF yv, VF rv, uint32_t& route, bool block) {
    const bool doRange = range && block;
    if (!domain && !doRange) return rv;
    const __m256i bx = As<__m256i>(xv), by = As<__m256i>(yv);
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), zero = _mm256_setzero_si256();
    const __m256i ax = _mm256_and_si256(bx, magnitude), ay = _mm256_and_si256(by, magnitude);
    const __m256i below = _mm256_set1_epi32(0x007FFFFF);
    const __m256i xNormal =
        _mm256_and_si256(_mm256_cmpgt_epi32(ax, below), _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F7FFFFF), ax));
    const __m256i yNormal =
        _mm256_and_si256(_mm256_cmpgt_epi32(ay, below), _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800000), ay));
    // y an integer: biased exponent 127 or more and no fraction bit below the units; odd: the units bit
    const __m256i ey = _mm256_srli_epi32(ay, 23), fraction = _mm256_and_si256(ay, _mm256_set1_epi32(0x7FFFFF));
    const __m256i below1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(127), ey);
    const __m256i fractionBits = _mm256_sllv_epi32(fraction, _mm256_sub_epi32(ey, _mm256_set1_epi32(118)));
    const __m256i yInt = _mm256_andnot_si256(below1, _mm256_cmpeq_epi32(fractionBits, zero));
    const __m256i negative = _mm256_srai_epi32(bx, 31);
    const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i routed =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(route)), lanes), lanes);
    const __m256i both = _mm256_and_si256(_mm256_and_si256(xNormal, yNormal), routed);
    __m256 r = As<__m256>(rv);
    uint32_t settled = 0;
    if (domain) {
      const __m256i domainLanes = _mm256_andnot_si256(yInt, _mm256_and_si256(both, negative));
      const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(domainLanes)));
      if (bits) {
        r = _mm256_blendv_ps(r, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0xFFC00000u))),
                             _mm256_castsi256_ps(domainLanes));
        settled |= bits;
        sawDomain = true;
      }
    }
    if (doRange) {
      const __m256i positive = _mm256_xor_si256(negative, _mm256_set1_epi32(-1));
      const __m256i allowed = _mm256_and_si256(both, _mm256_or_si256(positive, yInt));
      const __m256i Li = _mm256_sub_epi32(ax, _mm256_set1_epi32(0x3F800000));
      const __m256i above = _mm256_srai_epi32(Li, 2);
      const __m256i under =
          _mm256_sub_epi32(_mm256_srai_epi32(_mm256_sub_epi32(zero, Li), 2), _mm256_set1_epi32(181000));
      const __m256i bound = _mm256_blendv_epi8(above, under, _mm256_srai_epi32(Li, 31));
      const __m256 ayMasked = _mm256_and_ps(_mm256_castsi256_ps(ay), _mm256_castsi256_ps(allowed));
      const __m256d limit = _mm256_set1_pd(152.0 * 2097152.0);
      const __m256d pl = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(ayMasked)),
                                       _mm256_cvtepi32_pd(_mm256_castsi256_si128(bound)));
      const __m256d ph = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(ayMasked, 1)),
                                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(bound, 1)));
      const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(pl, limit, _CMP_GT_OQ))) |
                            static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(ph, limit, _CMP_GT_OQ))) << 4;
      if (bits) {
        // +inf where y and log|x| have one sign, else +0; negative for a negative base and an odd exponent
        const __m256i grows = _mm256_xor_si256(_mm256_srai_epi32(by, 31), _mm256_srai_epi32(Li, 31));
        const __m256i big = _mm256_andnot_si256(grows, _mm256_set1_epi32(0x7F800000));
        const __m256i odd = _mm256_slli_epi32(
            _mm256_srlv_epi32(_mm256_or_si256(fraction, _mm256_set1_epi32(0x800000)),
                              _mm256_sub_epi32(_mm256_set1_epi32(150), ey)),
            31);
        const __m256i sign = _mm256_and_si256(odd, _mm256_and_si256(negative, yInt));
        const __m256i pick = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i rangeLanes =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), pick), pick);
        r = _mm256_blendv_ps(r, _mm256_castsi256_ps(_mm256_or_si256(big, sign)), _mm256_castsi256_ps(rangeLanes));
        settled |= bits;
        sawRange = true;
      }
    }
    route &= ~settled;
    return As<VF>(r);
  }

  // The lanes left after Apply that are settled from the whole block or chunk: none here (see SettlePowxL9).
  uint32_t ApplyPacked(const float*, float*, uint32_t route, int) const { return route; }

  void Finish(int& status) {
    if (sawRange) {
      // the precision flag the routines raise on every overflowing or vanishing element
      const float v = vm::Opaque(1.0f) + vm::Opaque(0x1p-30f);
      asm volatile("" : : "x"(v));
    }
    if (sawDomain) status = tulStsDomain;
  }
};

// The Powx settle: SettleL9's lanes, then every lane left that takes PowxLane's ordinary road (which records no
// status), packed four to a vector.
struct SettlePowxL9 : SettleL9 {
  // the lanes of PowxLane's ordinary road (see PowxOrdinary) for the constant y, of integer kind
  // `integer` and `odd`, denormal bases read as zeros when `daz`.
  bool ordinary = false, integer = false, odd = false, daz = false;
  float y = 0;

  // The lanes `route` of a main-loop block of 32 at `in` (after Apply) that take PowxLane's ordinary road, packed
  // four to a vector in ascending order (the last one filled up with copies of its first lane, so that the filler
  // raises only what that lane raises) and their results written to `out`; returns the lanes left. Head and tail
  // chunks (n = 8, lanes beyond the elements holding a filler that the routine never sees) keep the routine.
  uint32_t ApplyPacked(const float* in, float* out, uint32_t route, int n) const {
    if (!ordinary || !route || n != 32) return route;
    uint32_t road = 0;
    for (int o = 0; o < n; o += 8) {
      const __m256i bx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + o));
      const __m256i ax = _mm256_and_si256(bx, _mm256_set1_epi32(0x7FFFFFFF));
      // finite bases other than zero (a denormal read as zero is one) and 1; negative ones with an integer
      // exponent only, and not -1
      __m256i ok = _mm256_and_si256(_mm256_cmpgt_epi32(ax, _mm256_set1_epi32(daz ? 0x007FFFFF : 0)),
                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800000), ax));
      ok = _mm256_andnot_si256(_mm256_cmpeq_epi32(bx, _mm256_set1_epi32(0x3F800000)), ok);
      ok = integer ? _mm256_andnot_si256(_mm256_cmpeq_epi32(bx, _mm256_set1_epi32(static_cast<int>(0xBF800000u))), ok)
                   : _mm256_andnot_si256(_mm256_srai_epi32(bx, 31), ok);
      road |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(ok))) << o;
    }
    road &= route;
    const double yd = y;
    for (uint32_t left = road; left; left &= ~_pdep_u32(0xFu, left)) {
      // the first four lanes left (their positions without a branch on the count), the missing ones copies of the
      // first, whose results are then the first one's bits, stored again
      int at[4];
      const int first = static_cast<int>(_tzcnt_u32(left));
      for (int k = 0; k < 4; ++k) {
        const uint32_t bit = _pdep_u32(1u << k, left);
        at[k] = bit ? static_cast<int>(_tzcnt_u32(bit)) : first;
      }
      const __m128 x4 = _mm_setr_ps(in[at[0]], in[at[1]], in[at[2]], in[at[3]]);
      const __m128 sign = odd ? _mm_and_ps(x4, _mm_set1_ps(-0.0f)) : _mm_setzero_ps();
      const VD4 X = As<VD4>(_mm256_cvtps_pd(x4));
      const VD4 S = As<VD4>(_mm256_cvtps_pd(_mm_or_ps(sign, _mm_set1_ps(1.0f))));
      alignas(16) float r[4];
      _mm_store_ps(r, _mm256_cvtpd_ps(As<__m256d>(PowxOrdinary(X, S, yd))));
      for (int k = 0; k < 4; ++k) out[at[k]] = r[k];
    }
    return route & ~road;
  }
};

template <class F>
inline Settled<F, SettleL9> Settling(F formula, SettleL9* settle) {
  return {formula, settle};
}
template <class F>
inline Settled<F, SettlePowxL9> Settling(F formula, SettlePowxL9* settle) {
  return {formula, settle};
}

// Rounding to nearest: the results of overflowing and vanishing lanes are then certain (+-inf, +-0).
inline bool RoundingToNearest() { return (vecmath::ReadMxcsr() & 0x6000u) == 0; }
// The lanes the L9 kernels settle as vectors: domain lanes unless a test seam is installed (then every reported
// element goes through the hook in index order), overflowing and vanishing lanes when `range` is set and rounding
// is to nearest.
inline SettleL9 LaneSettle(bool range) {
  return SettleL9{!vecmath::MathErrorHookSeamInstalled(), range && RoundingToNearest()};
}
// The lanes the L9 Powx LA kernel with the constant c settles as vectors: the domain and range lanes as
// LaneSettle(true)'s, and in main-loop blocks every lane left that takes PowxLane's ordinary road (which records no
// status) when c is a finite exponent other than zero (a denormal read as zero is one).
inline SettlePowxL9 PowxLaneSettle(float c) {
  SettlePowxL9 s{LaneSettle(true)};
  const uint32_t ay = Bits(c) & 0x7FFFFFFFu;
  s.daz = (vecmath::ReadMxcsr() & 0x0040u) != 0;
  s.ordinary = ay < 0x7F800000u && ay >= (s.daz ? 0x00800000u : 1u);
  const int kind = ownsPowIntKind_32f(c);
  s.integer = kind != 0;
  s.odd = kind == 1;
  s.y = c;
  return s;
}
#endif

// ---- the low-accuracy formula (single, 65-row table) ----------------------------------------------------------------

constexpr uint32_t kLnRecipRows[65][4] = {QUILLON_LN_RECIP_TABLE32};
constexpr auto kLnRecip = SplitColumns<float, 3>(kLnRecipRows);

// ln x as two singles (Lh, Ll) for positive normal x.
template <class VF>
inline VF LaLog(VF x, VF& Llo) {
  using L = Lanes<VF>;
  using VI = typename L::VI;
  const VI bx = As<VI>(x);
  const VF E = Cvt<VF>(As<VI>(As<typename L::VU>(bx) >> 23) - 127);
  const VI j = ((bx & 0x007F0000) + 0x00010000) >> 17;
  const VF A = Gather<VF>(kLnRecip.col[0], j), Bj = Gather<VF>(kLnRecip.col[1], j), R = Gather<VF>(kLnRecip.col[2], j);
  const VF m = As<VF>((bx & 0x007FFFFF) | 0x3F800000);
  const VF mh = As<VF>(As<VI>(m) & 0x7FFFC000);
  const VF ml = m - mh;
  constexpr float ln2hl = 0.693115234375f, ln2ll = 3.19461833e-05f;
  VF rh, H, G;
  const VF rl = ml * R;
  if constexpr (kFused) {
    rh = Fused(mh, R, simd::Splat<VF>(-1.0f));
    const VF r = rh + rl;
    VF u = Fused(simd::Splat<VF>(-0.25f), r, simd::Splat<VF>(0.333333343f));
    u = Fused(u, r, simd::Splat<VF>(-0.5f));
    const VF w = r * r;
    H = Fused(E, simd::Splat<VF>(ln2hl), A + rh);
    G = Fused(u, w, Fused(E, simd::Splat<VF>(ln2ll), Bj));
  } else {
    rh = mh * R - 1.0f;
    const VF r = rh + rl;
    VF u = -0.25f * r;
    u = u + 0.333333343f;
    u = u * r;
    const VF w = r * r;
    u = u + -0.5f;
    const VF p = u * w;
    H = E * ln2hl + (A + rh);
    G = p + (E * ln2ll + Bj);
  }
  const VI near = As<VI>(As<typename L::VU>(bx) + 0x407E0000u) > 0x7FFC0000;
  H = near ? H + rl : H;
  G = near ? G : G + rl;
  const VF Lv = H + G;
  const VF s = 4097.0f * Lv;
  const VF Lh = (Lv + s) - s;
  Llo = G + (H - Lh);
  return Lh;
}

struct LaCoefficients {
  float c0, c1, c2, c3, c4, c5;
  int32_t guard;
};
constexpr LaCoefficients kPowxLa = {1.00000012f, 1.00000012f, 0.499988705f, 0.166663259f, 0.0419175252f,
                                    0.00838111248f, 0x42AE9A00};
constexpr LaCoefficients kPowLa = {1.0f, 0.999999881f, 0.49999392f, 0.166674316f, 0.0418735221f, 0.00829171948f,
                                   0x42819F00};

// e^(y ln x) from the two-single logarithm and the split exponent (yh, yl).
template <class VF>
inline VF LaExp(VF Lh, VF Ll, VF yh, VF yl, const LaCoefficients& k, typename Lanes<VF>::VI& special) {
  using VI = typename Lanes<VF>::VI;
  constexpr float inv = 1.44269502f, sh = 12582912.0f, l2h = 0.693145752f, l2l = 1.42860677e-06f;
  const VF Ph = yh * Lh;
  special |= (As<VI>(Ph) & 0x7FFFFFFF) > k.guard;
  VF Pl, v, t, q;
  if constexpr (kFused) {
    Pl = Fused(Ll, yh, Fused(Lh, yl, yl * Ll));
    v = Fused(Ph, simd::Splat<VF>(inv), simd::Splat<VF>(sh));
    const VF n = v - sh;
    t = Fused(-n, simd::Splat<VF>(l2l), Fused(-n, simd::Splat<VF>(l2h), Ph)) + Pl;
    q = Fused(simd::Splat<VF>(k.c5), t, simd::Splat<VF>(k.c4));
    q = Fused(q, t, simd::Splat<VF>(k.c3));
    q = Fused(q, t, simd::Splat<VF>(k.c2));
    q = Fused(q, t, simd::Splat<VF>(k.c1));
    q = Fused(q, t, simd::Splat<VF>(k.c0));
  } else {
    Pl = Ll * yh + (Lh * yl + yl * Ll);
    v = Ph * inv + sh;
    const VF n = v - sh;
    t = ((Ph - n * l2h) - n * l2l) + Pl;
    q = ((((k.c5 * t + k.c4) * t + k.c3) * t + k.c2) * t + k.c1) * t + k.c0;
  }
  using VU = typename Lanes<VF>::VU;
  return As<VF>(As<VU>(q) + (As<VU>(v) << 23));
}

// ---- the 11-bit formula (single, no table) ---------------------------------------------------------------------------

struct A11Coefficients {
  float b3, b2, b1, b0;
};
constexpr A11Coefficients kPowxA11 = {0.168173298f, 0.505023301f, 0.99993962f, 0.999924481f};
constexpr A11Coefficients kPowA11 = {0.165419281f, 0.503705382f, 1.00011802f, 1.0f};

template <class VF>
inline VF PowA11(VF x, VF y, const A11Coefficients& k, typename Lanes<VF>::VI& special) {
  using VI = typename Lanes<VF>::VI;
  const VI bx = As<VI>(x);
  special |= BaseSpecial(bx) | ((As<VI>(y) & 0x7FFFFFFF) >= 0x7F800000);
  const VI u = As<VI>(As<typename Lanes<VF>::VU>(bx) - 0x3F2AAAABu);
  const VI kk = u >> 23;
  const VF m = As<VF>((u & 0x007FFFFF) + 0x3F2AAAAB);
  const VF r = m - 1.0f;
  constexpr float a7 = 0.167194545f, a6 = -0.18974027f, a5 = 0.198618889f, a4 = -0.249080881f, a3 = 0.333351225f,
                  a2 = -0.5f, l2h = 0.693145752f, l2l = 1.42860677e-06f, inv = 1.44269502f, sh = 12582912.0f,
                  l2 = 0.693147182f;
  const VF K = Cvt<VF>(kk);
  VF q, L, s, f, e;
  if constexpr (kFused) {
    VF p = simd::Splat<VF>(a7);
    for (float a : {a6, a5, a4, a3, a2}) p = Fused(p, r, simd::Splat<VF>(a));
    q = Fused(simd::Rounded(p * r), r, r);
    L = Fused(K, simd::Splat<VF>(l2h), Fused(K, simd::Splat<VF>(l2l), q));
  } else {
    VF p = simd::Splat<VF>(a7);
    for (float a : {a6, a5, a4, a3, a2}) p = p * r + a;
    q = (p * r) * r + r;
    L = K * l2h + (K * l2l + q);
  }
  const VF t = L * y;
  special |= (As<VI>(t) & 0x7FFFFFFF) > 0x42AE9A00;
  if constexpr (kFused) {
    s = Fused(t, simd::Splat<VF>(inv), simd::Splat<VF>(sh));
    const VF n = s - sh;
    f = Fused(-n, simd::Splat<VF>(l2), t);
    e = Fused(Fused(Fused(simd::Splat<VF>(k.b3), f, simd::Splat<VF>(k.b2)), f, simd::Splat<VF>(k.b1)), f,
              simd::Splat<VF>(k.b0));
  } else {
    s = t * inv + sh;
    const VF n = s - sh;
    f = t - n * l2;
    e = ((k.b3 * f + k.b2) * f + k.b1) * f + k.b0;
  }
  using VU = typename Lanes<VF>::VU;
  return As<VF>(As<VU>(e) + (As<VU>(s) << 23));
}

template <class VF>
inline VF PowxLa(VF x, VF ch, VF cl, typename Lanes<VF>::VI& special) {
  using VI = typename Lanes<VF>::VI;
  special |= BaseSpecial(As<VI>(x));
  VF Ll;
  const VF Lh = LaLog(x, Ll);
  return LaExp(Lh, Ll, ch, cl, kPowxLa, special);
}

template <class VF>
inline VF PowLa(VF x, VF y, typename Lanes<VF>::VI& special) {
  using VI = typename Lanes<VF>::VI;
  special |= BaseSpecial(As<VI>(x)) | ((As<VI>(y) & 0x7FFFFFFF) >= 0x7F800000);
  VF Ll, yl;
  const VF Lh = LaLog(x, Ll);
  const VF yh = Split(y, yl);
  return LaExp(Lh, Ll, yh, yl, kPowLa, special);
}

template <class VF, int B>
StatusCode PowxLaKernel(const float* src, float c, float* dst, int len, const char* tag) {
  // The constant's halves once per call, after the checks and the shortcuts, under the guard (the split rounds and
  // may overflow or meet a signalling NaN); a constant too large to split leaves a NaN that sends every lane away.
  VF ch{}, cl{};
  auto split = [&] {
    float cls;
    const float chs = Split(Opaque(c), cls);  // opaque: not computed ahead of the guard
    ch = simd::Splat<VF>(chs);
    cl = simd::Splat<VF>(cls);
  };
  const bool nonFinite = (Bits(c) & 0x7FFFFFFFu) >= 0x7F800000u;
  auto settle = PowxLaneSettle(c);
  return PowMaskedKernel<VF, B, kPowxKernel, 1, 2, 3, 4>(src, nullptr, c, dst, len, tag,
                                                         Settling(
                                                             [&](VF x, VF, typename Lanes<VF>::VI& m) {
                                                               if (nonFinite) m |= -1;
                                                               return PowxLa(x, ch, cl, m);
                                                             },
                                                             &settle),
                                                         PowxLane, split);
}

#endif  // QUILLON_CODE >= QUILLON_CODE_U8

}  // namespace

// ---- the kernels ------------------------------------------------------------------------------------------------------

#if QUILLON_CODE >= QUILLON_CODE_U8
namespace {
using VFW = simd::Vec<float, QUILLON_CODE >= QUILLON_CODE_E9 ? 32 : 16>;
constexpr int kWide = simd::kLanes<VFW>;
}  // namespace

#endif

namespace {

// The formula of each slot of tulsPow_32f_A24 and tulsPowx_32f_A24: low accuracy of Pow at U8 too, 11 bits of both
// at U8 and from E9 (U8 and Y8 share the U8 kernels).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sPowKernel(const float* a, const float* b, float* d, int n) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) return PowBlockKernel<kCode == kEX ? 4 : 8, kPowKernel>(a, b, 0, d, n);
  else
#else
  if constexpr (F == kA11 && kCode != kY8) {
    static const char kTag[4] = {};
    auto settle = LaneSettle(true);
    return PowMaskedKernel<VFW, 4 * kWide, kPowKernel>(
        a, b, 0, d, n, kTag,
        Settling([](VFW x, VFW y, typename Lanes<VFW>::VI& m) { return PowA11(x, y, kPowA11, m); }, &settle), PowLane);
  } else if constexpr (F == kLA) {
    static const char kTag[4] = {};
    constexpr int B = kCode == kU8 ? 8 : kCode == kY8 ? 16 : kCode == kE9 ? 16 : 32;
    auto settle = LaneSettle(true);
    return PowMaskedKernel<VFW, B, kPowKernel>(
        a, b, 0, d, n, kTag,
        Settling([](VFW x, VFW y, typename Lanes<VFW>::VI& m) { return PowLa(x, y, m); }, &settle), PowLane);
  }
#if QUILLON_CODE == QUILLON_CODE_L9
  else if constexpr (F == kHA) {
    static const char kTag[4] = {};
    const bool settle = RoundingToNearest();
    SettleL9 lanes = LaneSettle(false);
    return PowMaskedKernel<VFW, 2 * kWide, kPowKernel>(
        a, b, 0, d, n, kTag,
        Settling(
            [settle](VFW x, VFW y, uint32_t& route) {
              return As<VFW>(PowHaL9(As<__m256>(x), As<__m256>(y), settle, route));
            },
            &lanes),
        PowLane);
  }
#elif QUILLON_CODE >= QUILLON_CODE_Y8
  else if constexpr (F == kHA) {
    static const char kTag[4] = {};
    return PowMaskedKernel<VFW, 2 * kWide, kPowKernel>(
        a, b, 0, d, n, kTag, [](VFW x, VFW y, typename Lanes<VFW>::VI& m) { return PowHa(x, y, m); }, PowLane);
  }
#endif
  else
#endif
  return vm::NoKernel<F>();
}

template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sPowxKernel(const float* a, float c, float* d, int n) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) return PowBlockKernel<kCode == kEX ? 4 : 8, kPowxKernel, 2>(a, nullptr, c, d, n);
  else
#else
#if QUILLON_CODE == QUILLON_CODE_U8
  if constexpr (F == kLA) return PowBlockKernel<8, kPowxKernel, 2, 3, 44>(a, nullptr, c, d, n);
  else
#endif
  if constexpr (F == kA11 && kCode != kY8) {
    static const char kTag[4] = {};
    auto settle = LaneSettle(true);
    return PowMaskedKernel<VFW, 4 * kWide, kPowxKernel, 1, 2, 3, 4>(
        a, nullptr, c, d, n, kTag,
        Settling([](VFW x, VFW y, typename Lanes<VFW>::VI& m) { return PowA11(x, y, kPowxA11, m); }, &settle),
        PowxLane);
  }
#if QUILLON_CODE >= QUILLON_CODE_Y8
  else if constexpr (F == kLA) {
    static const char kTag[4] = {};
    return PowxLaKernel<VFW, kCode == kL9 ? 32 : 16>(a, c, d, n, kTag);
  }
#endif
#if QUILLON_CODE == QUILLON_CODE_L9
  else if constexpr (F == kHA) {
    static const char kTag[4] = {};
    const bool settle = RoundingToNearest();
    SettleL9 lanes = LaneSettle(false);
    return PowMaskedKernel<VFW, 32, kPowxKernel, 1, 2>(
        a, nullptr, c, d, n, kTag,
        Settling(
            [settle](VFW x, VFW y, uint32_t& route) {
              return As<VFW>(PowHaL9(As<__m256>(x), As<__m256>(y), settle, route));
            },
            &lanes),
        PowxLane);
  }
#elif QUILLON_CODE >= QUILLON_CODE_Y8
  else if constexpr (F == kHA) {
    static const char kTag[4] = {};
    return PowMaskedKernel<VFW, 2 * kWide, kPowxKernel, 1, 2>(
        a, nullptr, c, d, n, kTag, [](VFW x, VFW y, typename Lanes<VFW>::VI& m) { return PowHa(x, y, m); }, PowxLane);
  }
#endif
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sPow.h"
#include "elemfun/kernel_slots/sPowx.h"
