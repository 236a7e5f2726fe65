// One-sample IIR filtering with double-precision taps, in transposed direct form II: y = b0 x + d[0], then
// d[k] = (b(k+1) x - a(k+1) y) + d[k+1] for k < N, d[N] being 0. The kernels (read by the block drivers and the
// one-sample entries from m7 on) compute the same bits at every level; the generic level's forms, read from the taps
// alone, order some additions their own way.
#include "frame/level.h"

#include <cstdint>
#include <utility>

#include "filters/iir64/iir64.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir64/iir64_kernels.inc"

namespace {

using iir64::Add;
using iir64::Mul;
using iir64::Widen;

// Real taps, arbitrary order. Returns the double output.
template <class In, class Out>
inline double OneReal(const In* src, typename Out::Elem* dst, const double* taps, double* d, int N, Out out) {
  // The taps lie as b0 .. bN, a1 .. aN, 2N + 1 doubles. N must be at least 1, because d[N - 1] is
  // written whatever N is. The sample is read before dst is stored, so src and dst may be the same
  // element.
  const double x = Widen(simd::LoadOne(src));
  const double* a = taps + N;  // a[k] = a_k, k = 1 .. N
  // With N = 1, taps {1, 1, -0.5} and d[0] = 0, the input 1 gives y = 1 and leaves d[0] = (1 +
  // 0.5) + 0 = 1.5; an input of 0 then gives y = 1.5 and leaves 0.75.
  const double y = taps[0] * x + d[0];
  // Ascending k matters: d[k] takes the old d[k + 1], which the next turn overwrites.
  for (int k = 0; k + 1 < N; ++k) d[k] = (taps[k + 1] * x - a[k + 1] * y) + d[k + 1];
  // The added 0.0 stands for d[N]. It also turns a sum of -0.0 into +0.0, so it has to stay in
  // step with the same term in StepsReal for both to leave equal bits.
  d[N - 1] = (taps[N] * x - a[N] * y) + 0.0;
  simd::StoreOne(dst, out(y));
  // The feedback above used y in double precision; the conversion by out touches only the stored
  // sample. The Hist forms hand this unrounded value on to their caller.
  return y;
}

// Real biquad sections from the one-sample table (b0, b0, b1, b2, -a1, -a2 per section).
template <class In, class Out>
inline void OneRealBiQuad(const In* src, typename Out::Elem* dst, const double* t, double* d, int sections, Out out) {
  double u = Widen(simd::LoadOne(src));
  // At least one section runs, even when the count passed in is 0.
  const int n = sections > 1 ? sections : 1;
  for (int s = 0; s < n; ++s, t += 6, d += 2) {
    const double c = u * t[0] + d[0];
    // c2 repeats c through the second copy of b0. It must be formed here, while d[0] still holds
    // the value from the previous sample.
    const double c2 = u * t[1] + d[0];
    // The table holds the feedback taps negated, so they are added. For b0, b1, b2 = 1, 2, 3 and
    // -a1, -a2 = 0.5, 0.25, an input of 1 on a zero delay line gives c = 1, d[0] = 2 + 0.5 = 2.5
    // and d[1] = 3 + 0.25 = 3.25. d[1] is read here before the next line replaces it.
    d[0] = u * t[2] + (t[4] * c + d[1]);
    d[1] = u * t[3] + t[5] * c2;
    // The next section takes the double output of this one; rounding to the destination type
    // happens once, after the last section.
    u = c;
  }
  simd::StoreOne(dst, out(u));
}

// Complex taps, arbitrary order, from the one-sample table: p = B0 x; y = d[0] + p; d[k] = d[k+1] + (B(k+1) x +
// C(k+1) y), C = -A.
template <class In, class Out>
inline Complex64f OneComplex(const In* src, typename Out::Elem* dst, const double* t, Complex64f* d, int N, Out out) {
  using iir64::Prod;
  using iir64::V2;
  const V2 x = iir64::ToV2(Widen(simd::LoadOne(src)));
  const V2 y = iir64::ToV2(d[0]) + Prod(t, x);
  // Each tap takes four doubles: B0 fills t[0 .. 3], then every k has eight, B(k+1) at e and
  // C(k+1) at e + 4. The table for order N is therefore 4 + 8N doubles long.
  const double* e = t + 4;
  for (int k = 0; k < N; ++k, e += 8) {
    // The old d[k + 1] is fetched before the next turn overwrites it; the last element has no
    // successor and takes zero.
    const V2 next = k + 1 < N ? iir64::ToV2(d[k + 1]) : V2{0.0, 0.0};
    d[k] = iir64::OfV2(next + (Prod(e, x) + Prod(e + 4, y)));
  }
  const Complex64f yc = iir64::OfV2(y);
  simd::StoreOne(dst, out(yc));
  return yc;
}

// Complex biquad sections (B0, B1, B2, C1, C2 per section, 20 doubles).
template <class In, class Out>
inline void OneComplexBiQuad(const In* src, typename Out::Elem* dst, const double* t, Complex64f* d, int sections,
                             Out out) {
  Complex64f u = Widen(simd::LoadOne(src));
  const int n = sections > 1 ? sections : 1;
  for (int s = 0; s < n; ++s, t += 20, d += 2) {
    using iir64::Kept;
    // This is B0 u + d[0] written out by parts, with the delay value added between the two partial
    // products. The grouping decides the rounding, so reordering the terms can change the last
    // bits.
    const Complex64f y{(Kept(t[0] * u.re) + d[0].re) - Kept(t[1] * u.im),
                       (Kept(t[2] * u.re) + d[0].im) + Kept(t[3] * u.im)};
    // d[0] needs the old d[1], so it is updated first. C1 and C2 are stored negated, which is why
    // both lines only add.
    d[0] = Add(Mul(t + 12, y), Add(d[1], Mul(t + 4, u)));
    d[1] = Add(Mul(t + 16, y), Mul(t + 8, u));
    u = y;
  }
  simd::StoreOne(dst, out(u));
}

}  // namespace

namespace {

#if QUILLON_SIMD_AVX2
// A run of steps at l9 keeps the delay line in registers between samples; each step is OneReal's (OneComplex's)
// arithmetic, the same operations in the same order.
template <int N>
[[gnu::noinline]] void StepsReal(const float* src, float* dst, int n, const double* taps, double* dly) {
  // Local arrays of a size fixed by N cannot overlap dst or dly, so a store to dst does not force
  // the delay line to be reloaded for every sample.
  double b[N + 1], a[N + 1], d[N];
  // a[0] is only a filler: taps[N + 0] is bN, not a feedback tap, and the loops below start at
  // a[1].
  for (int k = 0; k <= N; ++k) b[k] = taps[k], a[k] = k ? taps[N + k] : 0.0;
  for (int k = 0; k < N; ++k) d[k] = dly[k];
  for (int i = 0; i < n; ++i) {
    // The input is read before dst[i] is written, which is what lets src and dst be one array.
    const double x = src[i];
    const double y = b[0] * x + d[0];
#pragma GCC unroll 8
    for (int k = 0; k + 1 < N; ++k) d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
    d[N - 1] = (b[N] * x - a[N] * y) + 0.0;
    dst[i] = iir64::ToFloat{}(y);
  }
  // dly is stale while the loop runs and becomes valid again only here. With n = 0 it gets back
  // the values it had.
  for (int k = 0; k < N; ++k) dly[k] = d[k];
}

// Turns the run-time order into a template argument. The fold tests N against 1, 2, .. in turn and
// stops at the first match: for N = 3 the first two tests give false, the third runs StepsReal<3>
// and gives true. Without a match nothing has been filtered and the result is false, so the caller
// must do the work itself.
template <int... K>
inline bool StepsRealHeld(int N, const float* src, float* dst, int n, const double* taps, double* dly,
                          std::integer_sequence<int, K...>) {
  return ((N == K + 1 ? (StepsReal<K + 1>(src, dst, n, taps, dly), true) : false) || ...);
}

template <int N>
[[gnu::noinline]] void StepsComplex(const Complex32f* src, Complex32f* dst, int n, const double* t, Complex64f* dly) {
  using iir64::Prod;
  using iir64::V2;
  // Same scheme as StepsReal: the delay line is loaded once, updated locally for all n samples and
  // stored back after the loop.
  V2 d[N];
  for (int k = 0; k < N; ++k) d[k] = iir64::ToV2(dly[k]);
  for (int i = 0; i < n; ++i) {
    const V2 x = iir64::ToV2(Widen(simd::LoadOne(src + i)));
    const V2 y = d[0] + Prod(t, x);
    const double* e = t + 4;
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k, e += 8) {
      const V2 next = k + 1 < N ? d[k + 1] : V2{0.0, 0.0};
      d[k] = next + (Prod(e, x) + Prod(e + 4, y));
    }
    simd::StoreOne(dst + i, iir64::ToComplex32f{}(iir64::OfV2(y)));
  }
  for (int k = 0; k < N; ++k) dly[k] = iir64::OfV2(d[k]);
}

// The complex twin of StepsRealHeld. t is the one-sample table here, not the plain taps.
template <int... K>
inline bool StepsComplexHeld(int N, const Complex32f* src, Complex32f* dst, int n, const double* t, Complex64f* dly,
                             std::integer_sequence<int, K...>) {
  return ((N == K + 1 ? (StepsComplex<K + 1>(src, dst, n, t, dly), true) : false) || ...);
}
#endif

}  // namespace

// n one-sample steps (src may be dst): orders up to 8 keep their delay line in registers at l9; otherwise one
// ownsIIROne_64f32f (ownsIIROne_64fc32fc) per sample.
void ownsIIRSteps_64f32f(const float* src, float* dst, int n, const double* taps, double* dly, int order) {
#if QUILLON_SIMD_AVX2
  if constexpr (kLevel == kL9) {
    // A true result means that all n samples are done and dly is up to date. Running the loop
    // below as well would filter them twice and advance the delay line again.
    if (StepsRealHeld(order, src, dst, n, taps, dly, std::make_integer_sequence<int, 8>{})) return;
  }
#endif
  for (int i = 0; i < n; ++i) ownsIIROne_64f32f(src + i, dst + i, taps, dly, order);
}
void ownsIIRSteps_64fc32fc(const Complex32f* src, Complex32f* dst, int n, const double* oneTab, Complex64f* dly,
                           int order) {
#if QUILLON_SIMD_AVX2
  if constexpr (kLevel == kL9) {
    if (StepsComplexHeld(order, src, dst, n, oneTab, dly, std::make_integer_sequence<int, 8>{})) return;
  }
#endif
  for (int i = 0; i < n; ++i) ownsIIROne_64fc32fc(src + i, dst + i, oneTab, dly, order);
}

// Single-precision data (the exported filters).
void ownsIIROne_64f32f(const float* src, float* dst, const double* taps, double* dly, int order) {
  OneReal(src, dst, taps, dly, order, iir64::ToFloat{});
}
void ownsIIROneHist_64f32f(const float* src, float* dst, double* y, const double* taps, double* dly, int order) {
  // y receives the output before its rounding to float. The block driver collects these values as
  // the history of its recursion, which works on double outputs.
  simd::StoreOne(y, OneReal(src, dst, taps, dly, order, iir64::ToFloat{}));
}
// sections counts second-order sections, not the filter order: the one-sample entry passes (order
// + 1) / 2, so order 3 gives 2. Every section uses six doubles of oneTab and two of dly.
void ownsIIROneBiQuad_64f32f(const float* src, float* dst, const double* oneTab, double* dly, int sections) {
  OneRealBiQuad(src, dst, oneTab, dly, sections, iir64::ToFloat{});
}
void ownsIIROne_64fc32fc(const Complex32f* src, Complex32f* dst, const double* oneTab, Complex64f* dly, int order) {
  OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex32f{});
}
void ownsIIROneHist_64fc32fc(const Complex32f* src, Complex32f* dst, Complex64f* y, const double* oneTab,
                             Complex64f* dly, int order) {
  simd::StoreOne(y, OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex32f{}));
}
void ownsIIROneBiQuad_64fc32fc(const Complex32f* src, Complex32f* dst, const double* oneTab, Complex64f* dly,
                               int sections) {
  OneComplexBiQuad(src, dst, oneTab, dly, sections, iir64::ToComplex32f{});
}

// Other data types (no exported operation filters them).
void ownsIIROne_64f(const double* src, double* dst, const double* taps, double* dly, int order) {
  OneReal(src, dst, taps, dly, order, iir64::ToDouble{});
}
void ownsIIROneBiQuad_64f(const double* src, double* dst, const double* oneTab, double* dly, int sections) {
  OneRealBiQuad(src, dst, oneTab, dly, sections, iir64::ToDouble{});
}
void ownsIIROne_64f32s_Sfs(const int32_t* src, int32_t* dst, const double* taps, double* dly, int order, int sf) {
  // sf goes only into the output converter. The delay line is built from the unscaled y, so a call
  // with another sf changes the stored samples but not the filter's state.
  OneReal(src, dst, taps, dly, order, iir64::ToInt32(sf));
}
void ownsIIROneHist_64f32s_Sfs(const int32_t* src, int32_t* dst, double* y, const double* taps, double* dly,
                               int order, int sf) {
  // The value stored in y is the double output without the sf scaling; only dst gets the converted
  // integer.
  simd::StoreOne(y, OneReal(src, dst, taps, dly, order, iir64::ToInt32(sf)));
}
void ownsIIROneBiQuad_64f32s_Sfs(const int32_t* src, int32_t* dst, const double* oneTab, double* dly, int sections,
                                 int sf) {
  OneRealBiQuad(src, dst, oneTab, dly, sections, iir64::ToInt32(sf));
}
void ownsIIROne_64f16s_Sfs(const int16_t* src, int16_t* dst, const double* taps, double* dly, int order, int sf) {
  OneReal(src, dst, taps, dly, order, iir64::ToInt16(sf));
}
void ownsIIROneHist_64f16s_Sfs(const int16_t* src, int16_t* dst, double* y, const double* taps, double* dly,
                               int order, int sf) {
  simd::StoreOne(y, OneReal(src, dst, taps, dly, order, iir64::ToInt16(sf)));
}
void ownsIIROneBiQuad_64f16s_Sfs(const int16_t* src, int16_t* dst, const double* oneTab, double* dly, int sections,
                                 int sf) {
  OneRealBiQuad(src, dst, oneTab, dly, sections, iir64::ToInt16(sf));
}
void ownsIIROne_64fc(const Complex64f* src, Complex64f* dst, const double* oneTab, Complex64f* dly, int order) {
  OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex64f{});
}
void ownsIIROneBiQuad_64fc(const Complex64f* src, Complex64f* dst, const double* oneTab, Complex64f* dly,
                           int sections) {
  OneComplexBiQuad(src, dst, oneTab, dly, sections, iir64::ToComplex64f{});
}
void ownsIIROne_64fc32sc_Sfs(const Complex32s* src, Complex32s* dst, const double* oneTab, Complex64f* dly, int order,
                             int sf) {
  OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex32s{iir64::ToInt32(sf)});
}
void ownsIIROneHist_64fc32sc_Sfs(const Complex32s* src, Complex32s* dst, Complex64f* y, const double* oneTab,
                                 Complex64f* dly, int order, int sf) {
  simd::StoreOne(y, OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex32s{iir64::ToInt32(sf)}));
}
void ownsIIROneBiQuad_64fc32sc_Sfs(const Complex32s* src, Complex32s* dst, const double* oneTab, Complex64f* dly,
                                   int sections, int sf) {
  // The sections pass unscaled doubles to each other, and the converter with sf is applied once,
  // to the output of the last one.
  OneComplexBiQuad(src, dst, oneTab, dly, sections, iir64::ToComplex32s{iir64::ToInt32(sf)});
}
void ownsIIROne_64fc16sc_Sfs(const Complex16s* src, Complex16s* dst, const double* oneTab, Complex64f* dly, int order,
                             int sf) {
  OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex16s{iir64::ToInt16(sf)});
}
void ownsIIROneHist_64fc16sc_Sfs(const Complex16s* src, Complex16s* dst, Complex64f* y, const double* oneTab,
                                 Complex64f* dly, int order, int sf) {
  simd::StoreOne(y, OneComplex(src, dst, oneTab, dly, order, iir64::ToComplex16s{iir64::ToInt16(sf)}));
}
void ownsIIROneBiQuad_64fc16sc_Sfs(const Complex16s* src, Complex16s* dst, const double* oneTab, Complex64f* dly,
                                   int sections, int sf) {
  OneComplexBiQuad(src, dst, oneTab, dly, sections, iir64::ToComplex16s{iir64::ToInt16(sf)});
}

// The generic level's one-sample forms, from the taps alone.
void ownsIIROneInline_64f32f(const float* src, float* dst, const iir64::RealView& v, bool biquad) {
  double u = *src;
  if (!biquad) {
    const int N = v.order;
    const double* b = v.taps;
    const double* a = v.taps + N;
    double* d = v.dly;
    const double y = b[0] * u + d[0];
    // With i + 1 == N the conditional supplies zero instead of reading past the delay line.
    for (int i = 0; i < N; ++i) d[i] = (b[i + 1] * u - a[i + 1] * y) + (i + 1 < N ? d[i + 1] : 0.0);
    *dst = static_cast<float>(y);
    return;
  }
  // The taps themselves have five values per section, b0, b1, b2, a1, a2, with a1 and a2 not
  // negated, unlike the six-value one-sample table.
  const double* t = v.taps;
  double* d = v.dly;
  // The bound 2s < order rounds an odd order up: order 3 runs s = 0 and s = 1, and so uses four
  // delay values.
  for (int s = 0; 2 * s < v.order; ++s, t += 5, d += 2) {
    const double y = t[0] * u + d[0];
    // ownsIIRPass_64f32f sums the same three terms as (b1 u + d[1]) - a1 y, so the two may differ
    // in the last bit.
    d[0] = (d[1] - t[3] * y) + t[1] * u;
    d[1] = (-t[4]) * y + t[2] * u;
    u = y;
  }
  *dst = static_cast<float>(u);
}

void ownsIIROneInline_64fc32fc(const Complex32f* src, Complex32f* dst, const iir64::ComplexView& v, bool biquad) {
  // The sample is copied before *dst is written, so src and dst may be the same element.
  Complex64f u = Widen(*src);
  if (!biquad) {
    const int N = v.order;
    const Complex64f* b = v.taps;
    const Complex64f* a = v.taps + N;
    Complex64f* d = v.dly;
    // Works on the plain complex taps B0 .. BN, A1 .. AN, so the feedback products below are
    // subtracted, where OneComplex adds its negated C.
    const Complex64f y = Add(Mul(b[0], u), d[0]);
    for (int i = 0; i < N; ++i) {
      const Complex64f next = i + 1 < N ? d[i + 1] : Complex64f{0.0, 0.0};
      d[i] = Add(iir64::Sub(Mul(b[i + 1], u), Mul(a[i + 1], y)), next);
    }
    *dst = Complex32f{static_cast<float>(y.re), static_cast<float>(y.im)};
    return;
  }
  const Complex64f* t = v.taps;
  Complex64f* d = v.dly;
  for (int s = 0; 2 * s < v.order; ++s, t += 5, d += 2) {
    const Complex64f y = Add(Mul(t[0], u), d[0]);
    // Reads the old d[1] and must come before the line that replaces it.
    d[0] = Add(iir64::Sub(d[1], Mul(t[3], y)), Mul(t[1], u));
    d[1] = iir64::Sub(Mul(t[2], u), Mul(t[4], y));
    u = y;
  }
  *dst = Complex32f{static_cast<float>(u.re), static_cast<float>(u.im)};
}

}  // namespace quillon::QUILLON_LEVEL_NS
