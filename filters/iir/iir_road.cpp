// Whether a record's block method is sound for its taps, decided once when the record is built (every kind, every
// vector level; the generic level has no blocks).
//
// The block method makes four outputs per step from look-ahead weights formed from the rounded taps. For poles
// near the unit circle those weights can make the four-step recursion unstable, or multiply the rounding error by
// their size, although the filter and its one-sample steps are stable: a direct-form order 4 Butterworth low-pass
// at 0.01 of the Nyquist frequency, say, whose four-step recursion in single precision has a root of modulus 1.0015.
// So the record filters a fixed probe twice, in blocks and in one-sample steps, beside the same recurrence in
// double precision on its own normalised taps. Where the blocks stray more than kRatio times as far as the
// one-sample steps (counting both from a floor of the output's peak), or make an infinity or a NaN where the steps
// do not, every block of the record takes one-sample steps.
//
// Why a probe tells: both roads compute the same linear recurrence, and the rounding errors each makes enter that
// stable recurrence step by step and reach the output through its response, so the ratio of their errors is a
// property of the taps, not of the data, once the probe has excited the filter across its band (noise and a slow
// wave) for several of its time constants. A four-step recursion the rounded weights made unstable grows by its
// root's modulus each step; over the probe's 512 block steps that shows as an error far beyond the one-sample
// steps' (1.0015 gives a factor of 2.2 on top of the weights' own error). The decision runs the level's own code
// in the default floating-point environment (round to nearest, no flush to zero; the caller's is restored with its
// flags), so it is a function of the taps and the level alone, the same on every processor. It costs about four
// times filtering the probe's 2048 samples one sample at a time.
#include "frame/level.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/iir/iir_state.h"
#include "filters/iir64/iir64.h"
#include "frame/simd.h"
#include "level_entries/iir.h"
#include "level_entries/iir64.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

namespace {

constexpr int kProbeLen = 2 * iir::kBlock;  // two blocks, so that a block starts from a rebuilt delay line
constexpr double kRatio = 2;                // tests hold long calls to 8 times the one-sample error
constexpr int kMaxDelay = 510;              // delay elements of a record that can take blocks (order or 2S)

// Values of the double-precision recurrence: real, or complex with each product rounded on its own (never fused).
using Cd = Complex64f;
inline double D(float v) { return v; }
inline double D(double v) { return v; }
inline Cd D(Complex32f v) { return {v.re, v.im}; }
inline Cd D(Complex64f v) { return v; }
inline Cd operator+(Cd a, Cd b) { return iir64::Add(a, b); }
inline Cd operator-(Cd a, Cd b) { return iir64::Sub(a, b); }
inline Cd operator*(Cd a, Cd b) { return iir64::Mul(a, b); }
// The larger of two values; a NaN in b is passed over (comparisons with it are false).
inline double Max(double a, double b) { return b > a ? b : a; }
inline double Dev(float y, double r) { return std::fabs(static_cast<double>(y) - r); }
inline double Dev(Complex32f y, Cd r) {
  return Max(std::fabs(static_cast<double>(y.re) - r.re), std::fabs(static_cast<double>(y.im) - r.im));
}
inline double Size(double r) { return std::fabs(r); }
inline double Size(Cd r) { return Max(std::fabs(r.re), std::fabs(r.im)); }
inline bool Finite(float y) { return std::isfinite(y); }
inline bool Finite(Complex32f y) { return std::isfinite(y.re) && std::isfinite(y.im); }

// The probe: uniform noise in [-0.5, 0.5) plus a slow wave of amplitude 0.5 and period 1400 made of alternating
// parabolas (a sine's shape without a library's sine), so that low-pass and high-pass filters both see their band.
struct Probe {
  uint32_t s = 0x9E3779B9u;
  int i = 0;
  float Noise() {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return static_cast<float>(s >> 8) * 0x1p-24f - 0.5f;
  }
  static float Wave(int t) {
    const int h = 700, q = t % (2 * h);
    const double p = static_cast<double>(q % h) / h;
    const double v = 2 * p * (1 - p);  // 0 .. 0.5
    return static_cast<float>(q < h ? v : -v);
  }
  void Next(float* x) { *x = Noise() + Wave(i++); }
  void Next(Complex32f* x) {
    x->re = Noise() + Wave(i);
    x->im = Noise() + Wave(i + 350);
    ++i;
  }
};

// The recurrence in double precision: transposed direct form II over the record's normalised taps (B0..BN,
// A1..AN), or per section (B0, B1, B2, A1, A2) for a cascade.
template <class Tap, class V>
struct Reference {
  const Tap* t;
  int n;  // order, or section count
  bool cascade;
  V d[kMaxDelay + 1] = {};
  V Step(V x) {
    if (cascade) {
      for (int s = 0; s < n; ++s) {
        const Tap* c = t + 5 * s;
        V* z = d + 2 * s;
        const V y = D(c[0]) * x + z[0];
        z[0] = (D(c[1]) * x - D(c[3]) * y) + z[1];
        z[1] = D(c[2]) * x - D(c[4]) * y;
        x = y;
      }
      return x;
    }
    const Tap* A = t + n;
    const V y = D(t[0]) * x + d[0];
    for (int i = 0; i < n; ++i) d[i] = (D(t[i + 1]) * x - D(A[i + 1]) * y) + d[i + 1];
    return y;
  }
};

// Filters the probe through the record in blocks and in one-sample steps; true where the blocks are sound.
template <class Tap, class V, class X, class Filter>
bool BlocksSound(IIRState* st, Filter filter, double floor) {
  const bool cascade = iir::IsCascade(st->id);
  const int n = cascade ? st->sectionCount : st->order;
  const int count = cascade ? 2 * n : n;  // delay elements
  const size_t bytes = static_cast<size_t>(count) * sizeof(Tap);  // the delay line holds the taps' type
  uint8_t given[kMaxDelay * sizeof(Tap)], road[2][kMaxDelay * sizeof(Tap)];
  std::memcpy(given, st->delayLine, bytes);
  std::memset(road[0], 0, bytes);
  std::memset(road[1], 0, bytes);
  Reference<Tap, V> ref{static_cast<const Tap*>(st->taps), n, cascade};
  Probe probe;
  X x[iir::kBlock], y[iir::kBlock];
  V r[iir::kBlock];
  double dev[2] = {0, 0}, peak = 0;
  bool blockFinite[iir::kBlock];
  bool strays = false, refFinite = true;  // strays: the blocks make an infinity or a NaN where the steps do not
  for (int at = 0; at < kProbeLen; at += iir::kBlock) {
    for (int i = 0; i < iir::kBlock; ++i) {
      probe.Next(&x[i]);
      r[i] = ref.Step(D(x[i]));
      peak = Max(peak, Size(r[i]));
      refFinite = refFinite && Size(r[i]) <= FLT_MAX;
    }
    for (int k = 0; k < 2; ++k) {  // 0: blocks, 1: one-sample steps
      st->road = k == 0 ? 0 : iir::kStepsOnly;
      std::memcpy(st->delayLine, road[k], bytes);
      filter(x, y, iir::kBlock, st);
      std::memcpy(road[k], st->delayLine, bytes);
      for (int i = 0; i < iir::kBlock; ++i) {
        dev[k] = Max(dev[k], Dev(y[i], r[i]));
        if (k == 0) blockFinite[i] = Finite(y[i]);
        else strays = strays || (!blockFinite[i] && Finite(y[i]));
      }
    }
  }
  std::memcpy(st->delayLine, given, bytes);
  // Taps whose own recurrence leaves the float range (or makes a NaN) have nothing the steps would keep.
  if (!refFinite) return true;
  return !strays && dev[0] <= kRatio * std::fmax(dev[1], floor * peak);
}

}  // namespace

void ownsIIRChooseRoad(IIRState* st) {
  st->road = 0;
  if constexpr (kLevel != kMX) {
    const bool cascade = iir::IsCascade(st->id);
    const int n = cascade ? st->sectionCount : st->order;
    if (4 * int64_t{n} >= iir::kBlock) return;  // no block is ever long enough
    const uint32_t csr = simd::GetCsr();
    simd::SetCsr(0x1F80u);  // every exception masked, round to nearest, no flush to zero
    bool sound = true;
    switch (st->id) {
      case iir::kII01:
      case iir::kII02: sound = BlocksSound<float, double, float>(st, tulsIIR_32f, 0x1p-20); break;
      case iir::kII03:
      case iir::kII04: sound = BlocksSound<Complex32f, Cd, Complex32f>(st, tulsIIR_32fc, 0x1p-20); break;
      case iir::kII17: sound = BlocksSound<double, double, float>(st, tulsIIR64f_32f, 0x1p-22); break;
      case iir::kII19: sound = BlocksSound<Complex64f, Cd, Complex32f>(st, tulsIIR64fc_32fc, 0x1p-22); break;
      default: break;
    }
    simd::SetCsr(csr);
    st->road = sound ? 0 : iir::kStepsOnly;
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
