// Reciprocal-square-root kernels of every table code: the estimate refined in single precision in blocks of 4 or 8
// (EX and E7; the U8 and Y8 tables reuse E7), whose special blocks are recomputed in double precision (high
// accuracy) or by a scaled vector routine (the refined and bare estimates), and the masked loop of 8-lane vectors
// (E9, L9) whose flagged lanes (everything but positive normal numbers) go through a double-precision lane routine
// (at L9 most of them settled in registers first by a vector step). Zeros give infinities of their sign and 18;
// negative inputs and -inf give the NaN 0xFFC00000 and 19.
#include "vecmath/code.h"

#include <cmath>

#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using vm::RsqrtEstimate;

enum class Method { kH, kL, kA };

// Method H: a 9-bit estimate and a third-order correction; L: one Newton step; A: the bare estimate.
template <Method m, class V>
inline V Formula(V x) {
  using U = vm::UOf<V>;
  V y = RsqrtEstimate(x);
  if constexpr (m == Method::kH) {
    y = As<V>(As<U>(y) & 0xFFFF8000u);
    if constexpr (vm::kFused) {
      const V e = vm::Fused(y * y, x, simd::Splat<V>(-1.0f));
      const V q = vm::Fused(simd::Splat<V>(-0.3125f), e, simd::Splat<V>(0.375f));
      const V p = vm::Fused(q, e, simd::Splat<V>(-0.5f)) * e;
      return vm::Fused(p, y, y);
    } else {
      const V e = x * (y * y) - 1.0f;
      return ((((-0.3125f * e + 0.375f) * e - 0.5f) * e) * y) + y;
    }
  } else if constexpr (m == Method::kL) {
    if constexpr (vm::kFused) return (y * -0.5f) * vm::Fused(x * y, y, simd::Splat<V>(-3.0f));
    return (y * -0.5f) * ((x * y) * y - 3.0f);
  } else {
    return y;
  }
}

#if QUILLON_CODE <= QUILLON_CODE_E7
// ---- block frame: EX, E7 -----------------------------------------------------------------------------------------

// Lanes that are not positive normal numbers.
inline VI4 NotPositiveNormal(VF4 x) { return As<VI4>((As<VU4>(x) - 0x00800000u) >= 0x7F000000u); }

// The wide block of the high-accuracy kernels: every element in double precision (square root over x), zeros to
// infinities of their sign, +inf to +0; then the statuses: 18 for each zero, after them 19 for each negative.
template <int n>
inline void WideBlock(const float* in, float* out, int& status) {
  float x[n];
  for (int j = 0; j < n; ++j) x[j] = in[j];
  for (int j = 0; j < n; ++j) {
    const double d = x[j];
    float r = static_cast<float>(std::sqrt(vm::Opaque(d)) / d);
    if (x[j] == 0.0f) r = std::copysign(INFINITY, x[j]);
    if (Bits(x[j]) == 0x7F800000u) r = 0.0f;
    out[j] = r;
  }
  for (int j = 0; j < n; ++j) {
    if (x[j] == 0.0f) status = tulStsSingularity;
  }
  for (int j = 0; j < n; ++j) {
    if (x[j] < 0.0f) status = tulStsDomain;
  }
}

template <int B>
StatusCode BlockH(const float* src, float* dst, int len) {
  return vm::WholeBlockKernel<B>(
      src, dst, len,
      [](const VF4* x, VF4* r, int& status) {
        VI4 special{};
        for (int k = 0; k < B / 4; ++k) special |= NotPositiveNormal(x[k]);
        if (!_mm_movemask_ps(As<__m128>(special))) {
          for (int k = 0; k < B / 4; ++k) r[k] = Formula<Method::kH>(x[k]);
          return;
        }
        float in[B], out[B];
        std::memcpy(in, x, sizeof in);
        WideBlock<B>(in, out, status);
        std::memcpy(r, out, sizeof out);
      },
      [](VF4 x, int& status) {
        if (Bits(x[0]) - 0x00800000u < 0x7F000000u) return Formula<Method::kH>(x);
        const float in = x[0];
        float out;
        WideBlock<1>(&in, &out, status);
        return simd::Splat<VF4>(out);
      });
}

#if QUILLON_CODE == QUILLON_CODE_E7
// The refined and bare estimates in vectors of 4: lanes outside 0x00800000..0x7F7FF001 send their vector to a
// routine that scales zeros, negatives and denormals by 2^126 (and the result by 2^63).
inline uint32_t OutsideLimit(VF4 x) {
  const VI4 t = As<VI4>(As<VU4>(x) + 0x7F800000u);
  return static_cast<uint32_t>(_mm_movemask_ps(As<__m128>(t > static_cast<int32_t>(0xFEFFF001u))));
}

template <Method m>
inline VF4 ScaledVector(VF4 x, int& status) {
  const VI4 small = As<VI4>(x) <= 0x007FFFFF;
  const VF4 xs = small ? x * 0x1p126f : x;
  const VF4 scale = small ? simd::Splat<VF4>(0x1p63f) : simd::Splat<VF4>(1.0f);
  VF4 r = Formula<m>(xs) * scale;
  const VI4 inf = As<VI4>(xs) == static_cast<int32_t>(0x7F800000u);
  const VI4 zero = xs == 0.0f;
  r = inf ? simd::Splat<VF4>(0.0f) : r;
  r = zero ? As<VF4>(As<VU4>(simd::Splat<VF4>(INFINITY)) | (As<VU4>(x) & 0x80000000u)) : r;
  const VI4 negative = xs < 0.0f;
  for (int j = 0; j < 4; ++j) {
    if (negative[j]) {
      status = tulStsDomain;
    } else if (zero[j]) {
      status = tulStsSingularity;
    }
  }
  return r;
}

template <Method m>
StatusCode BlockEstimate(const float* src, float* dst, int len) {
  if (const int e = vecmath::CheckPointersFirst(len, {dst, src})) return e;
  vecmath::FpGuard guard;
  int status = tulStsNoErr;
  auto vector = [&](VF4 x) { return OutsideLimit(x) ? ScaledVector<m>(x, status) : Formula<m>(x); };
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const VF4 a = simd::Load<VF4>(src + i), b = simd::Load<VF4>(src + i + 4);
    if (OutsideLimit(a) | OutsideLimit(b)) {
      simd::Store(dst + i, ScaledVector<m>(a, status));
      simd::Store(dst + i + 4, ScaledVector<m>(b, status));
    } else {
      simd::Store(dst + i, Formula<m>(a));
      simd::Store(dst + i + 4, Formula<m>(b));
    }
  }
  if (len - i >= 4) {
    simd::Store(dst + i, vector(simd::Load<VF4>(src + i)));
    i += 4;
  }
  if (const int n = len - i) {
    VF4 x = simd::Splat<VF4>(3.0f);
    for (int j = 0; j < n; ++j) x[j] = src[i + j];
    const VF4 r = vector(x);
    for (int j = 0; j < n; ++j) dst[i + j] = r[j];
  }
  return status;
}
#endif
#endif

#if QUILLON_CODE >= QUILLON_CODE_E9
// ---- lane frame: E9, L9 -------------------------------------------------------------------------------------------

// round(8192 / sqrt(v)) / 8192 for v = 1 + j / 32 (j <= 32), 2 (1 + (j - 32) / 32) beyond.
struct SeedTable {
  double t[65];
};
constexpr SeedTable MakeSeeds() {
  SeedTable s{};
  for (int j = 0; j <= 64; ++j) {
    const double v = j <= 32 ? 1.0 + j / 32.0 : 2.0 * (1.0 + (j - 32) / 32.0);
    s.t[j] = static_cast<double>(static_cast<long long>(8192.0 / vm::ConstSqrt(v) + 0.5)) / 8192.0;
  }
  return s;
}
alignas(64) constexpr SeedTable kSeeds = MakeSeeds();

// The double-precision series of Lane on xm (the significand in [1, 2), doubled for an odd exponent) from its seed t:
// 1 / sqrt(xm) before the exponent's scale, for a double (Lane) or for four lanes (the L9 vector step).
template <class D>
inline D SeedSeries(D xm, D t) {
  auto k = [](double c) {
    if constexpr (std::is_same_v<D, double>) {
      return c;
    } else {
      return simd::Splat<D>(c);
    }
  };
  D p = xm * 134217728.0;
  const D xh = p - (p - xm), xl = xm - xh;
  const D s = t * t;
  const D a = vm::MulAdd(-s, xh, k(1.0));
  const D bl = s * xl;
  const D en = a - bl;
  D q = k(0.19612130511003417);
  for (double coef : {0.20955021595391707, 0.2255860271293048, 0.24609374072343038, 0.273437499993323,
                      0.3125000000002777, 0.37500000000000006}) {
    q = vm::MulAdd(en, q, k(coef));
  }
  const D pp = (q * en) * en;
  p = a * 134217728.0;
  const D ah = p - (p - a), al = a - ah;
  const D u = (0.5 * t) * ah;
  const D sum = t + u;
  const D w = vm::MulAdd(k(-0.5), bl - al, pp);
  const D err = (t - sum) + u;
  return sum + vm::MulAdd(t, w, err);
}

// The constant whose sum with a significand m in [1, 2) rounds m to a multiple of 1/32 into the sum's low bits.
inline constexpr double kSeedShift = 140737488355329.0;

// One flagged lane in double precision: a seed, a series in the seed's residual, rounded once.
inline int Lane(const float* px, float* out) {
  const float x = *px;
  const uint32_t b = Bits(x);
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if (b & 0x007FFFFFu) {
      *out = x / vm::Opaque(x);
      return tulStsNoErr;
    }
    if (b == 0x7F800000u) {
      *out = static_cast<float>(vm::Opaque(0.0) / static_cast<double>(x));
      return tulStsNoErr;
    }
    *out = x / vm::Opaque(x);
    return tulStsDomain;
  }
  const double d = x;
  if (!(d > 0.0)) {
    if (d < 0.0) {
      const double z = vm::Opaque(0.0);
      *out = static_cast<float>(z / z);
      return tulStsDomain;
    }
    *out = static_cast<float>(1.0 / vm::Opaque(d));
    return tulStsSingularity;
  }
  const uint64_t db = As<uint64_t>(d);
  const int e = static_cast<int>((db >> 52) & 0x7FF) - 1023;
  const int c = e & 1;
  const double m = As<double>((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double xm = c ? 2.0 * m : m;
  const double shifted = vm::Opaque(m) + kSeedShift;
  const int j = static_cast<int>(As<uint64_t>(shifted) & 63) + 32 * c;
  double r = SeedSeries(xm, kSeeds.t[j]);
  r *= As<double>(static_cast<uint64_t>(1023 - (e - c) / 2) << 52);
  *out = static_cast<float>(r);
  return tulStsNoErr;
}

inline uint32_t NotPositiveNormal8(VF8 x) {
  return vm::LaneBits((As<simd::Vec<uint32_t, 32>>(x) - 0x00800000u) >= 0x7F000000u);
}

#if QUILLON_CODE == QUILLON_CODE_L9
// Lane's run-time infinity of +0 (1 / +0 in double precision, narrowed).
inline float InfinityOfPlusZero() { return static_cast<float>(1.0 / vm::Opaque(0.0)); }

// Lane on four positive denormals x read as they are (the denormals-are-zero mode off), each step the operation Lane
// performs on the lane: the widening (which raises the denormal-operand flag), the exponent and significand from the
// double's bits, the seed, the series, the scale 2^(1023 - (e - c) / 2) (e - c even, so (3069 - (E - c)) / 2 for
// the biased exponent E) and the narrowing.
inline __m128 PositiveDenormals4(__m128 x) {
  using U = simd::Vec<uint64_t, 32>;
  const VD4 d = As<VD4>(_mm256_cvtps_pd(x));
  const U db = As<U>(d);
  const U biased = (db >> 52) & 0x7FF;
  const U c = ~biased & 1;  // (E - 1023) & 1
  const VD4 m = As<VD4>((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const VD4 xm = c != 0 ? 2.0 * m : m;
  const VD4 shifted = vm::Opaque(m) + kSeedShift;
  const U j = (As<U>(shifted) & 63) + 32 * c;
  const VD4 t = As<VD4>(_mm256_i64gather_pd(kSeeds.t, As<__m256i>(j), 8));
  VD4 r = SeedSeries(xm, t);
  r *= As<VD4>(((3069 - (biased - c)) >> 1) << 52);
  return _mm256_cvtpd_ps(As<__m256d>(r));
}

// Lane's element object for the call: its two run-time values kept for the vector step (see vm::KeepingLane), and
// the denormals-are-zero mode, read from the control register when the step first meets a denormal.
struct InvSqrtLane {
  vm::KeptValue<vm::DefaultNaNF> value0;
  vm::KeptValue<InfinityOfPlusZero> value1;
  int denormalsAreZero = -1;
  bool DenormalsAreZero() {
    if (denormalsAreZero < 0) denormalsAreZero = (vecmath::ReadMxcsr() & 0x0040u) ? 1 : 0;
    return denormalsAreZero != 0;
  }
  int operator()(const float* x, float* out) const { return Lane(x, out); }
};

// The vector step of the L9 kernels (see vecmath::MaskedLoop) for Lane, on classes told on the bit patterns (which
// raises no flag): the NaNs (x * x: the quiet NaN of x that Lane's x / x gives, raising the same invalid flag for a
// signalling one), +inf (+0, raising nothing), the negative normal numbers and -inf (19 with the default NaN of
// Lane's 0 / 0, kept as value0; -inf's x / x gives the same NaN and raises the same invalid flag), and the zeros
// (18 with Lane's 1 / +0, kept as value1, the sign of -0 then put on it: 1 / -0 is -inf and raises the same
// divide-by-zero flag). The denormals take the class Lane's widening gives them: with denormals read as zeros they
// are zeros (the widening raises nothing then); otherwise the negative ones join the negative numbers (their
// widening's denormal-operand flag raised by a widening of those lanes) and the positive ones take Lane's series in
// double precision. A block whose special lanes are all negative normal numbers (most blocks of inputs drawn over
// the whole range) is told by the sign alone; one that also holds denormals but no NaN, infinity or zero takes a
// shorter road than the full classes.
struct InvSqrtBlend {
  static __m256i Magnitude(__m256i b) { return _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF)); }
  template <bool kDaz>
  static __m256i Zero(__m256i b) {
    if constexpr (kDaz) return _mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), Magnitude(b));
    return _mm256_cmpeq_epi32(Magnitude(b), _mm256_setzero_si256());
  }
  // The positive denormals (those of both signs when given the magnitude).
  static __m256i Denormal(__m256i b) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(b, _mm256_setzero_si256()),
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), b));
  }
  template <bool kDaz>
  static vm::LaneClasses8 Classes(__m256i b) {
    const __m256i nan = _mm256_cmpgt_epi32(Magnitude(b), _mm256_set1_epi32(0x7F800000));
    const __m256i inf = _mm256_cmpeq_epi32(b, _mm256_set1_epi32(0x7F800000));
    const int below = kDaz ? static_cast<int>(0x807FFFFFu) : static_cast<int>(0x80000000u);
    const __m256i negative = _mm256_and_si256(_mm256_cmpgt_epi32(b, _mm256_set1_epi32(below)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(0xFF800001u)), b));
    return {_mm256_castsi256_ps(nan), _mm256_castsi256_ps(inf), _mm256_castsi256_ps(negative),
            _mm256_castsi256_ps(Zero<kDaz>(b))};
  }
  // The denormals read as they are: the lanes `negative` (negative denormals) widened as Lane widens them, for its
  // flag; Lane's series on the lanes `positive` (positive denormals) into r, one lane alone or packed four or eight
  // to a vector (the filler lanes copies of the first).
  template <int kGroups>
  static void Denormals(const __m256* x, __m256* r, uint32_t positive, uint32_t negative) {
    for (int k = 0; k < kGroups; ++k) {
      if (!((negative >> (8 * k)) & 0xFF)) continue;
      const __m256 w = _mm256_blendv_ps(_mm256_set1_ps(1.0f), x[k], As<__m256>(vm::LaneMask8(negative >> (8 * k))));
      const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(w)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(w, 1));
      asm volatile("" : : "x"(lo), "x"(hi));
    }
    if (!positive) return;
    if (!(positive & (positive - 1))) {
      const int i = __builtin_ctz(positive), k = i / 8;
      const __m256 one = _mm256_permutevar8x32_ps(x[k], _mm256_set1_epi32(i % 8));
      const __m256 d = _mm256_broadcastss_ps(PositiveDenormals4(_mm256_castps256_ps128(one)));
      r[k] = _mm256_blendv_ps(r[k], d, As<__m256>(vm::LaneMask8(positive >> (8 * k))));
      return;
    }
    const int n = __builtin_popcount(positive);
    auto series = [n](VF8 p) {
      const __m128 lo = PositiveDenormals4(_mm256_castps256_ps128(As<__m256>(p)));
      const __m128 hi = n > 4 ? PositiveDenormals4(_mm256_extractf128_ps(As<__m256>(p), 1)) : lo;
      return As<VF8>(_mm256_set_m128(hi, lo));
    };
    __m256 d[kGroups];
    if constexpr (kGroups == 4) {
      if (!vm::FewLanesFormula(x, d, ~positive, series)) vm::PackedFormula<kGroups>(x, d, ~positive, series);
    } else {
      vm::PackedFormula<kGroups>(x, d, ~positive, series);
    }
    for (int k = 0; k < kGroups; ++k) {
      if (!((positive >> (8 * k)) & 0xFF)) continue;
      r[k] = _mm256_blendv_ps(r[k], d[k], As<__m256>(vm::LaneMask8(positive >> (8 * k))));
    }
  }
  // Every class.
  template <int kGroups, bool kDaz, class Element>
  static vecmath::SettledLanes AllClasses(const __m256* x, __m256* r, Element& lane) {
    vecmath::SettledLanes v = vm::BlendClasses8<kGroups>(
        x, r, Classes<kDaz>, 0.0f, tulStsDomain, [&] { return lane.value0(); }, tulStsSingularity,
        [&] { return lane.value1(); });
    if (v.report[1]) {
      const __m256 sign = _mm256_set1_ps(-0.0f);
      for (int k = 0; k < kGroups; ++k) {
        const __m256 zero = As<__m256>(Zero<kDaz>(As<__m256i>(x[k])));
        r[k] = _mm256_or_ps(r[k], _mm256_and_ps(_mm256_and_ps(x[k], sign), zero));
      }
    }
    if constexpr (!kDaz) {
      uint32_t positive = 0, negative = 0;
      for (int k = 0; k < kGroups; ++k) {
        const __m256i b = As<__m256i>(x[k]);
        positive |= vm::LaneBits(Denormal(b)) << (8 * k);
        negative |= vm::LaneBits(Denormal(Magnitude(b))) << (8 * k);
      }
      Denormals<kGroups>(x, r, positive, negative & ~positive);
      v.done |= positive;
    }
    return v;
  }
  // The lanes with a NaN, an infinity, a zero or a denormal, out of the way of the others (the mode read where a
  // lane is a denormal). With denormals but none of the others: the negative lanes by their sign, as in Settle,
  // except the denormals read as zeros, which take value1 with their sign.
  template <int kGroups, class Element>
  [[gnu::noinline]] static vecmath::SettledLanes SettleRare(const __m256* x, __m256* r, Element& lane) {
    __m256i other = _mm256_setzero_si256();
    uint32_t denormal = 0, positive = 0, sign = 0;
    for (int k = 0; k < kGroups; ++k) {
      const __m256i b = As<__m256i>(x[k]), a = Magnitude(b);
      other = _mm256_or_si256(other, _mm256_or_si256(_mm256_cmpgt_epi32(a, _mm256_set1_epi32(0x7F7FFFFF)),
                                                     _mm256_cmpeq_epi32(a, _mm256_setzero_si256())));
      denormal |= vm::LaneBits(Denormal(a)) << (8 * k);
      positive |= vm::LaneBits(Denormal(b)) << (8 * k);
      sign |= vm::LaneBits(x[k]) << (8 * k);
    }
    const bool daz = denormal && lane.DenormalsAreZero();
    if (!_mm256_testz_si256(other, other)) {
      if (daz) return AllClasses<kGroups, true>(x, r, lane);
      return AllClasses<kGroups, false>(x, r, lane);
    }
    vecmath::SettledLanes v;
    if (daz) {
      v.done = sign | denormal;
      v.report[0] = sign & ~denormal;
      v.report[1] = denormal;
      v.status[0] = tulStsDomain;
      v.status[1] = tulStsSingularity;
      const __m256 nan = _mm256_set1_ps(v.report[0] ? lane.value0() : 0.0f);
      const __m256 inf = _mm256_set1_ps(lane.value1()), signBit = _mm256_set1_ps(-0.0f);
      for (int k = 0; k < kGroups; ++k) {
        const __m256 tiny = As<__m256>(vm::LaneMask8(denormal >> (8 * k)));
        const __m256 res = _mm256_blendv_ps(r[k], nan, x[k]);
        r[k] = _mm256_blendv_ps(res, _mm256_or_ps(inf, _mm256_and_ps(x[k], signBit)), tiny);
      }
      return v;
    }
    v.done = sign | positive;
    if (sign) {
      v.report[0] = sign;
      v.status[0] = tulStsDomain;
      const __m256 nan = _mm256_set1_ps(lane.value0());
      for (int k = 0; k < kGroups; ++k) r[k] = _mm256_blendv_ps(r[k], nan, x[k]);
    }
    Denormals<kGroups>(x, r, positive, denormal & ~positive);
    return v;
  }
  // Where no lane is rare, the special lanes are the negative normal numbers, told by their sign alone.
  template <int kGroups, class Element>
  [[gnu::always_inline]] static vecmath::SettledLanes Settle(const __m256* x, __m256* r, Element& lane) {
    __m256i rare = _mm256_setzero_si256();
    uint32_t negative = 0;
    for (int k = 0; k < kGroups; ++k) {
      // magnitude + 2^23 below 2^24 as a signed integer: under 2^23 or (wrapping) from 0x7F800000 on
      const __m256i shifted = _mm256_add_epi32(Magnitude(As<__m256i>(x[k])), _mm256_set1_epi32(0x00800000));
      rare = _mm256_or_si256(rare, _mm256_cmpgt_epi32(_mm256_set1_epi32(0x01000000), shifted));
      negative |= vm::LaneBits(x[k]) << (8 * k);
    }
    if (!_mm256_testz_si256(rare, rare)) [[unlikely]] {
      return SettleRare<kGroups>(x, r, lane);
    }
    vecmath::SettledLanes v;
    v.done = negative;
    if (!negative) return v;
    v.report[0] = negative;
    v.status[0] = tulStsDomain;
    const __m256 nan = _mm256_set1_ps(lane.value0());
    for (int k = 0; k < kGroups; ++k) r[k] = _mm256_blendv_ps(r[k], nan, x[k]);
    return v;
  }
};
using InvSqrtStep = vm::ClassStep<InvSqrtBlend>;
constexpr auto kLane = InvSqrtLane{};
#else
using InvSqrtStep = vecmath::NoVectorStep;
constexpr auto kLane = Lane;
#endif

// L9: the statuses recorded without the hook's call while no test seam is installed, and the special lanes of a
// block settled by the vector step (from the block's registers) before any goes through Lane.
template <Method m, int B>
StatusCode Masked(const float* src, float* dst, int len, const char* tag) {
  return vm::MaskedKernel<VF8, B, vm::kQuietReports>(
      src, dst, len, tag, [](VF8 x) { return Formula<m>(x); }, [](VF8 x) { return NotPositiveNormal8(x); }, kLane,
      InvSqrtStep{});
}

#if QUILLON_CODE == QUILLON_CODE_L9
// The L9 refined and bare estimates: Masked<m, 32> with a test seam installed; otherwise its checks, guard, segments
// and head and tail chunks (the masked loop with the vector step), and main-loop blocks told by one test of the
// magnitude (a rare lane: NaN, infinity, zero or denormal) and the signs, the formula taken on every lane first. A
// block with neither is stored as it is; one whose special lanes are all negative normal numbers takes value0 with 19
// there, as the class blend settles them; one with a rare lane goes through the class blend of Masked's main loop
// (vm::BlendBlock on the formula's results). The same results, flags and statuses as Masked.
template <Method m>
StatusCode MaskedL9(const float* src, float* dst, int len, const char* tag) {
  constexpr int B = 32;
  auto formula = [](VF8 x) { return Formula<m>(x); };
  auto special = [](VF8 x) { return NotPositiveNormal8(x); };
  if (vecmath::MathErrorHookSeamInstalled()) return Masked<m, B>(src, dst, len, tag);
  if (const int e = vecmath::CheckLengthFirst(len, {src, dst})) return e;
  vecmath::FpGuard guard;
  InvSqrtLane lane = kLane;
  int status = tulStsNoErr;
  alignas(64) float in[B];
  alignas(64) float out[B];
  auto mask = vm::SpecialLanesOf<VF8>(special);
  auto compute = vm::FormulaLanesOf<VF8>(formula);
  auto tryBlock = vm::PlainBlockOf<VF8, B>(formula, special);
  // the rare lanes: magnitude + 2^23 below 2^24 as a signed integer (under 2^23, or from 0x7F800000 on by wrapping);
  // the constants kept in registers for the loop
  __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), bias = _mm256_set1_epi32(0x00800000),
          limit = _mm256_set1_epi32(0x01000000);
  asm("" : "+x"(magnitude), "+x"(bias), "+x"(limit));
  vecmath::MaskedSegments<8, 32, B>(
      src, len,
      [&](int base, int n) {
        if (const int s = vecmath::MaskedLoop<8, 32, B, true, false>(src + base, dst + base, n, tag, mask, compute,
                                                                      tryBlock, lane, InvSqrtStep{})) {
          status = s;
        }
      },
      [&](int base) {
        const float* s = src + base;
        float* d = dst + base;
        VF8 x[B / 8];
        __m256i rare = _mm256_setzero_si256(), signs = _mm256_setzero_si256();
        for (int k = 0; k < B / 8; ++k) {
          x[k] = simd::Load<VF8>(s + 8 * k);
          const __m256i b = As<__m256i>(x[k]);
          const __m256i shifted = _mm256_add_epi32(_mm256_and_si256(b, magnitude), bias);
          rare = _mm256_or_si256(rare, _mm256_cmpgt_epi32(limit, shifted));
          signs = _mm256_or_si256(signs, b);
        }
        VF8 r[B / 8];
        for (int k = 0; k < B / 8; ++k) r[k] = formula(x[k]);
        const __m256 any = As<__m256>(_mm256_or_si256(rare, signs));  // a rare lane's mask has its sign bit set
        if (!_mm256_testz_ps(any, any)) {
          if (!_mm256_testz_si256(rare, rare)) [[unlikely]] {
            uint32_t specialLanes = 0;
            for (int k = 0; k < B / 8; ++k) specialLanes |= NotPositiveNormal8(x[k]) << (8 * k);
            auto computed = [&r, k = 0](VF8) mutable { return r[k++]; };
            vm::BlendBlock<B, InvSqrtStep>(x, s, d, specialLanes, in, out, computed, lane, status);
            return;
          }
          const __m256 nan = _mm256_set1_ps(lane.value0());
          for (int k = 0; k < B / 8; ++k) r[k] = As<VF8>(_mm256_blendv_ps(As<__m256>(r[k]), nan, As<__m256>(x[k])));
          status = tulStsDomain;
        }
        for (int k = 0; k < B / 8; ++k) _mm256_storeu_ps(d + 8 * k, As<__m256>(r[k]));
      });
  return status;
}
#endif
#endif


// The formula of each slot of tulsInvSqrt_32f_A24.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sInvSqrtKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE == QUILLON_CODE_EX
  if constexpr (F == kHA) return BlockH<4>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E7
  if constexpr (F == kLA) return BlockEstimate<Method::kL>(pSrc, pDst, len);
  else if constexpr (F == kHA) return BlockH<8>(pSrc, pDst, len);
  else if constexpr (F == kA11) return BlockEstimate<Method::kA>(pSrc, pDst, len);
  else
#elif QUILLON_CODE >= QUILLON_CODE_E9
  static const char kTag[1] = {};
#if QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (F == kLA) return MaskedL9<Method::kL>(pSrc, pDst, len, kTag);
  else if constexpr (F == kHA) return Masked<Method::kH, 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11) return MaskedL9<Method::kA>(pSrc, pDst, len, kTag);
  else
#else
  if constexpr (F == kLA) return Masked<Method::kL, 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kHA) return Masked<Method::kH, 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == kA11) return Masked<Method::kA, 16>(pSrc, pDst, len, kTag);
  else
#endif
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sInvSqrt.h"
