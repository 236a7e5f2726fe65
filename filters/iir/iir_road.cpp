// Whether a record's block method is sound for its taps, decided once when the record is built (every kind, every
// vector level; the generic level has no blocks).
//
// The block method makes four outputs per step from look-ahead weights formed from the rounded taps. For poles
// near the unit circle those weights can make the four-step recursion unstable, or multiply the rounding error by
// their size, although the filter and its one-sample steps are stable: a direct-form order 4 Butterworth low-pass
// at 0.01 of the Nyquist frequency, say, whose four-step recursion in single precision has a root of modulus 1.0015.
// So the record filters fixed probes, in blocks and in one-sample steps, beside the same recurrence in double
// precision on its own normalised taps. Where the blocks stray more than kRatio times as far as the one-sample
// steps (counting both from a floor of the output's peak), or make an infinity or a NaN where the steps do not,
// every block of the record takes one-sample steps.
//
// Why probes tell: both roads compute the same linear recurrence, and the rounding errors each makes enter that
// stable recurrence and reach the output through its response, so how much further the blocks stray is a property
// of the taps once the probes excite what the blocks get wrong. Two mechanisms matter. Errors that build up over the
// filter's band (and a four-step recursion the rounded weights made unstable, which grows by its root's modulus at
// each of the 512 block steps): noise and a slow wave show them. Errors the four lanes make alike on a held input,
// which land at the poles' frequency and are multiplied most there: tones at the poles' frequency and half a turn
// from it, a constant and an alternating part show them. The decision runs the level's own code in the default
// floating-point environment (round to nearest, no flush to zero; the caller's is restored with its flags), so it
// is a function of the taps and the level alone, the same on every processor. It costs about as much as filtering
// 9000 samples one at a time.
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
constexpr int kHeldLen = iir::kBlock;       // the second probe's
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
inline Cd AsCd(double v) { return {v, 0}; }
inline Cd AsCd(Cd v) { return v; }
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

// e^{i 2 pi / kGrid}, from the series of cos and sin (exact to double precision; no library sine, whose last bits
// may differ between processors): the step of the grid of frequencies at which the feedback is looked at.
constexpr int kGrid = 512;
inline Cd GridStep() {
  const double x = 2 * 3.14159265358979323846 / kGrid, x2 = x * x;
  double c = 1, s = 1, tc = 1, ts = 1;
  for (int k = 1; k <= 8; ++k) {
    tc = -tc * x2 / ((2 * k - 1) * (2 * k)), c = c + tc;
    ts = -ts * x2 / ((2 * k) * (2 * k + 1)), s = s + ts;
  }
  return {c, x * s};
}

// e^{i w} for the point w of the grid (its upper half for real taps) where the feedback's denominator
// 1 + A1 z^-1 + ... + AN z^-N (the product of the sections' for a cascade) is smallest: the frequency of the poles
// nearest the unit circle, where rounded look-ahead weights move the filter most.
template <class Tap>
Cd PoleTone(const Tap* t, int n, bool cascade, bool complex) {
  const Cd step = GridStep();
  Cd w{1, 0}, best{1, 0};
  double least = INFINITY;
  for (int j = 0; j < (complex ? kGrid : kGrid / 2 + 1); ++j, w = w * step) {
    const Cd q{w.re, -w.im};  // z^-1
    double size = 1;
    for (int s = 0; s < (cascade ? n : 1); ++s) {
      const int N = cascade ? 2 : n;
      const Tap* A = cascade ? t + 5 * s + 2 : t + n;  // A[k], k = 1 .. N
      Cd den{1, 0}, p{1, 0};
      for (int k = 1; k <= N; ++k) p = p * q, den = den + AsCd(D(A[k])) * p;
      size = size * (den.re * den.re + den.im * den.im);
    }
    if (size < least) least = size, best = w;  // a NaN never wins
  }
  return best;
}

// The probes. The first (2048 samples): uniform noise in [-0.5, 0.5) plus a slow wave of amplitude 0.5 and period
// 1400 made of alternating parabolas (a sine's shape). The second (1024 samples): noise in [-0.2, 0.2), tones of
// amplitude 0.3 at the poles' frequency w and at w + pi, and a constant and an alternating part of 0.1 each: held
// inputs whose rounding errors the block method's four lanes make alike, so that they land on the poles' frequency,
// where the filter multiplies them most.
struct Probe {
  int kind = 0;
  uint32_t s = 0x9E3779B9u;
  int i = 0;
  Cd tone{1, 0}, step{1, 0};
  double Noise(double half) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return static_cast<double>(s >> 8) * 0x1p-24 * (2 * half) - half;
  }
  static double Wave(int t) {
    const int h = 700, q = t % (2 * h);
    const double p = static_cast<double>(q % h) / h;
    const double v = 2 * p * (1 - p);  // 0 .. 0.5
    return q < h ? v : -v;
  }
  Cd Held() const {  // 0.3 (tone + (-1)^n tone) + 0.1 + 0.1 (-1)^n
    const double sign = (i & 1) ? -1 : 1, steady = 0.1 + 0.1 * sign;
    return {0.3 * (tone.re + sign * tone.re) + steady, 0.3 * (tone.im + sign * tone.im) + steady};
  }
  void Next(float* x) {
    *x = static_cast<float>(kind == 0 ? Noise(0.5) + Wave(i) : Noise(0.2) + Held().re);
    tone = tone * step, ++i;
  }
  void Next(Complex32f* x) {
    if (kind == 0) {
      x->re = static_cast<float>(Noise(0.5) + Wave(i));
      x->im = static_cast<float>(Noise(0.5) + Wave(i + 350));
    } else {
      const Cd h = Held();
      x->re = static_cast<float>(Noise(0.2) + h.re);
      x->im = static_cast<float>(Noise(0.2) + h.im);
    }
    tone = tone * step, ++i;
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

// Filters a probe through the record in blocks and in one-sample steps; true where the blocks are sound for it.
template <class Tap, class V, class X, class Filter>
bool SoundFor(int kind, IIRState* st, Filter filter, double floor) {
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
  probe.kind = kind;
  probe.step = PoleTone(static_cast<const Tap*>(st->taps), n, cascade, sizeof(X) == sizeof(Complex32f));
  X x[iir::kBlock], y[iir::kBlock];
  V r[iir::kBlock];
  double dev[2] = {0, 0}, peak = 0;
  bool blockFinite[iir::kBlock];
  bool strays = false, refFinite = true;  // strays: the blocks make an infinity or a NaN where the steps do not
  const int len = kind == 0 ? kProbeLen : kHeldLen;
  for (int at = 0; at < len; at += iir::kBlock) {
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

// Sound where it is for both probes (the second only tried after the first).
template <class Tap, class V, class X, class Filter>
bool BlocksSound(IIRState* st, Filter filter, double floor) {
  return SoundFor<Tap, V, X>(0, st, filter, floor) && SoundFor<Tap, V, X>(1, st, filter, floor);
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
