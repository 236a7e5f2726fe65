// Multi-rate FIR states (up-sampling by U with phase uP, filtering, down-sampling by D with phase dP) and the
// multi-rate road of the block filters. A state describes one period of 4U outputs, which consume 4D inputs:
// where each output's window starts in the sample stream (history, then the call's input) and which taps it
// applies. Output m of a call is y[m] = sum over i of h[mD + dP - (iU + uP)] x[i]; every call starts a period.
// Real taps use one of three table kinds: 1, four outputs share one window; 2 (U = 1) and 3, every output has a
// window of its own. Complex states use per-output windows in the generic layout (mx) or the vector layout.
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/fir/fir.h"
#include "frame/alloc.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

using fir::MrLayout;

inline constexpr int64_t kPositionLimit = 0x7FFFFFFE;  // the last window position a period may start at
inline constexpr int32_t kInPlaceSamples = 4096;

// Tap and sample types of the four multi-rate words.
template <class Tap>
struct Mr;
template <>
struct Mr<float> {
  using Sample = float;
  using Real = float;
  static constexpr int kType = 0;
  static constexpr int32_t kWord = fir::kFI03;
};
template <>
struct Mr<double> {
  using Sample = float;
  using Real = double;
  static constexpr int kType = 1;
  static constexpr int32_t kWord = fir::kFI19;
};
template <>
struct Mr<Complex32f> {
  using Sample = Complex32f;
  using Real = float;
  static constexpr int kType = 2;
  static constexpr int32_t kWord = fir::kFI04;
};
template <>
struct Mr<Complex64f> {
  using Sample = Complex32f;
  using Real = double;
  static constexpr int kType = 3;
  static constexpr int32_t kWord = fir::kFI20;
};

inline constexpr bool kVectorLayout = kLevel != kMX;

int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The stream: position c holds x[c - P] (c < P: the history). Sample c sits at time L - 1 + (c - P)U + uP of the
// up-sampled axis shifted by L - 1; output o of the first period covers times dP + oD .. dP + oD + L - 1, the
// sample at time q applying reversed tap q - dP - oD.
struct Stream {
  int64_t L, U, P, uP;
  int64_t Time(int64_t c) const { return L - 1 + (c - P) * U + uP; }
  // The first stream position at or after time T.
  int64_t First(int64_t T) const { return P + CeilDiv(T - uP - (L - 1), U); }
};

template <class Tap>
Tap Zero() {
  return Tap{};
}

// Per-output starts of one period (kinds 2, 3 and complex): an output that no sample reaches repeats the start
// before it. Entry 4U is the advance per period, 4D.
void OutputStarts(const Stream& s, int64_t D, int64_t dP, int32_t* start) {
  const int64_t outs = 4 * s.U;
  for (int64_t o = 0; o < outs; ++o) {
    const int64_t T = dP + o * D;
    const int64_t c = s.First(T);
    const bool reached = s.Time(c) <= T + s.L - 1;
    start[o] = static_cast<int32_t>(reached || o == 0 ? c : start[o - 1]);
  }
  start[outs] = static_cast<int32_t>(4 * D);
}

// Tap that output o applies to stream position c (zero where no tap reaches it).
template <class Tap>
Tap TapAt(const Tap* h, const Stream& s, int64_t T, int64_t c) {
  const int64_t k = s.Time(c) - T;
  return k >= 0 && k < s.L ? h[s.L - 1 - k] : Zero<Tap>();
}

template <class Tap>
void FillReal(FIRState* st, const Tap* h, const Stream& s, int64_t D, int64_t dP, const MrLayout& o) {
  const int64_t U = s.U, P = s.P;
  Tap* table = static_cast<Tap*>(st->tapTable);
  int32_t* start = static_cast<int32_t*>(st->startTable);
  if (st->kind == 1) {
    const int64_t G = o.G;
    int64_t prev = 0, first = 0;
    for (int64_t j = 0; j < U; ++j) {
      const int64_t T = dP + 4 * D * j;
      const int64_t A = s.First(T);
      const int64_t C = s.Time(A) - T;
      for (int64_t e = 0; e < G; ++e)
        for (int64_t k = 0; k < 4; ++k) {
          const int64_t idx = C + U * e - k * D;
          table[4 * (G * j + e) + k] = idx >= 0 && idx < s.L ? h[s.L - 1 - idx] : Zero<Tap>();
        }
      start[j] = static_cast<int32_t>(j == 0 ? A : A - prev);
      if (j == 0) first = A;
      prev = A;
    }
    const int64_t end = s.First(dP + 4 * D * U);
    start[U] = static_cast<int32_t>(end - first - prev);
    return;
  }
  OutputStarts(s, D, dP, start);
  for (int64_t q = 0; q < 4 * U; ++q) {
    const int64_t T = dP + q * D;
    for (int64_t c = 0; c < P; ++c) {
      const Tap v = TapAt(h, s, T, start[q] + c);
      if constexpr (kLevel == kMX) table[4 * P * (q / 4) + 4 * c + q % 4] = v;
      else table[P * q + c] = v;
    }
  }
}

template <class Tap>
void FillComplex(FIRState* st, const Tap* h, const Stream& s, int64_t D, int64_t dP, const MrLayout& o) {
  const int64_t U = s.U, P = s.P, N = o.N;
  Tap* table = static_cast<Tap*>(st->tapTable);
  int32_t* start = static_cast<int32_t*>(st->startTable);
  OutputStarts(s, D, dP, start);
  for (int64_t q = 0; q < 4 * U; ++q) {
    const int64_t T = dP + q * D;
    for (int64_t c = 0; c < N; ++c) {
      const Tap v = c < P ? TapAt(h, s, T, start[q] + c) : Zero<Tap>();
      if constexpr (!kVectorLayout) {
        table[4 * ((q / 4) * P + c) + q % 4] = v;
      } else {
        table[q * N + c] = {v.re, 0 - v.im};
        table[4 * U * N + q * N + c] = {v.im, v.re};
      }
    }
  }
  if constexpr (kVectorLayout) {
    // Byte steps between consecutive windows (8 bytes a sample); the last entry leads to the next period.
    int32_t prev = 0;
    for (int64_t q = 0; q < 4 * U; ++q) {
      const int32_t cur = start[q];
      start[q] = 8 * (cur - prev);
      prev = cur;
    }
    start[4 * U] = static_cast<int32_t>(8 * (4 * D - prev));
  }
}

template <class Tap>
MrLayout LayoutOf(int kind, int64_t L, int64_t U, int64_t D, bool allocated) {
  return fir::MrLayoutFor(Mr<Tap>::kType, kind, kVectorLayout, L, U, D, allocated);
}

template <class Tap>
int KindOf(int64_t L, int64_t U, int64_t D) {
  if constexpr (fir::MrComplex(Mr<Tap>::kType)) return 0;
  else return fir::MrKind(Mr<Tap>::kType == 1, L, U, D);
}

// Builds a state of checked arguments in pBuffer (aligned up to 16) or, with a null pBuffer, in an allocated block.
// Every refusal (a period beyond the position range, a state beyond 2^31 - 1 bytes, no memory) is decided before
// anything is written and stores null.
template <class Tap>
StatusCode Build(FIRState** ppState, const Tap* h, int L, int U, int uP, int D, int dP,
                 const typename Mr<Tap>::Sample* pDly, uint8_t* pBuffer) {
  using S = typename Mr<Tap>::Sample;
  const bool allocated = pBuffer == nullptr;
  const int64_t U64 = U, D64 = D;
  const int kind = KindOf<Tap>(L, U64, D64);
  const MrLayout o = LayoutOf<Tap>(kind, L, U64, D64, allocated);
  if (dP + 4 * U64 * D64 > kPositionLimit || o.end + (allocated ? 0 : 15) > INT32_MAX) {
    *ppState = nullptr;
    return tulStsMemAllocErr;
  }
  uint8_t* base = allocated ? static_cast<uint8_t*>(frame::ownMalloc(static_cast<int32_t>(o.end)))
                            : static_cast<uint8_t*>(frame::ownAlignPtr(pBuffer, 16));
  if (!base) {
    *ppState = nullptr;
    return tulStsMemAllocErr;
  }
  FIRState* st = reinterpret_cast<FIRState*>(base);
  st->id = Mr<Tap>::kWord;
  st->tapsLen = L;
  st->tapsRev = base + o.taps;
  st->dlyLine = base + o.dly;
  st->fftSpec = nullptr;
  st->fftTaps = nullptr;
  st->fftLen = -1;
  st->dlyPos = 0;
  st->phaseLen = static_cast<int32_t>(o.P);
  st->owned = allocated ? 1 : 0;
  st->tmpBuf = base + o.work;
  st->tmpBytes = static_cast<int32_t>(o.workBytes);
  st->upFactor = U;
  st->downFactor = D;
  st->startTable = base + o.start;
  st->tapTable = base + o.table;
  st->upPhase = uP;
  st->downPhase = dP;
  st->dlyInLen = static_cast<int32_t>(o.inLen);
  st->dlyOutLen = static_cast<int32_t>(o.outLen);
  st->windowLen = static_cast<int32_t>(kind == 1 ? o.G : kind == 0 ? o.N : o.P);
  st->kind = kind;
  Tap* rev = static_cast<Tap*>(st->tapsRev);
  for (int j = 0; j < L; ++j) rev[j] = h[L - 1 - j];
  std::memset(st->tapTable, 0, static_cast<size_t>(o.start - o.table));
  const Stream s{L, U64, o.P, uP};
  if constexpr (fir::MrComplex(Mr<Tap>::kType)) FillComplex(st, h, s, D64, dP, o);
  else FillReal(st, h, s, D64, dP, o);
  std::memset(st->dlyLine, 0, static_cast<size_t>(o.work - o.dly));
  S* dly = static_cast<S*>(st->dlyLine);
  if (pDly)
    for (int64_t j = 0; j < o.P; ++j) dly[j] = pDly[o.P - 1 - j];
  *ppState = st;
  return tulStsNoErr;
}

// Argument checks of every constructor, in order.
StatusCode Check(const void* pp, const void* taps, bool needBuffer, const void* buffer, int L, int U, int uP, int D,
                 int dP) {
  if (!pp || !taps || (needBuffer && !buffer)) return tulStsNullPtrErr;
  if (L <= 0) return tulStsFIRLenErr;
  if (U <= 0 || D <= 0) return tulStsFIRMRFactorErr;
  if (uP < 0 || uP >= U || dP < 0 || dP >= D) return tulStsFIRMRPhaseErr;
  return tulStsNoErr;
}

// ---- Filtering ---------------------------------------------------------------------------------------------

// Products a tap times a sample, in the accumulation precision of the taps.
template <class R>
struct Cx {
  R re, im;
};

// The tables hold zeros where no tap reaches a sample of a window. For finite samples their products are zeros that
// change no sum, but an infinity or NaN would turn them into NaN, so an output that comes out non-finite is formed
// again with every such product taken as the zero 0 * x has for finite x (a zero of the sample's sign): the
// infinity or NaN then reaches only the outputs whose sums hold it, and the others keep their bits.
//
// Which window elements an output's taps reach: element i (stream position `start + i`) meets tap h[first - i U],
// none where that index lies outside 0 .. L-1.
struct Reach {
  int64_t first, U, L;
  bool Holds(int64_t i) const {
    const int64_t k = first - i * U;
    return k >= 0 && k < L;
  }
};
// Output m (from the start of the call) against the window from stream position `start`.
inline Reach ReachOf(const FIRState* st, int64_t m, int64_t start) {
  const int64_t U = st->upFactor, D = st->downFactor;
  return {st->downPhase + m * D - (start - st->phaseLen) * U - st->upPhase, U, st->tapsLen};
}
// The product of tap t and sample v, or, guarded, the zero of v's sign where no tap reaches the sample.
template <bool kGuard, class R>
inline R Product(R t, R v, bool reached) {
  if (kGuard && !reached) return std::copysign(R(0), v);
  return t * v;
}
inline bool Finite(float v) { return std::isfinite(v); }
inline bool Finite(double v) { return std::isfinite(v); }
template <class R>
inline bool Finite(const Cx<R>& v) {
  return std::isfinite(v.re) && std::isfinite(v.im);
}

// One output of a per-output window: four lane sums over positions 4j + q, a last pair into lanes 0 and 1, a last
// single into lane 0; short windows in order.
template <int kStride, bool kGuard, class Tap>
typename Mr<Tap>::Real DotReal(const Tap* t, const float* x, int64_t len, Reach reach) {
  using R = typename Mr<Tap>::Real;
  auto p = [&](int64_t i) {
    return Product<kGuard, R>(t[i * kStride], static_cast<R>(simd::LoadOne(x + i)), reach.Holds(i));
  };
  if (len < 4) {
    R acc = len > 0 ? p(0) : R(0);
    for (int64_t i = 1; i < len; ++i) acc = acc + p(i);
    return acc;
  }
  R S0 = 0, S1 = 0, S2 = 0, S3 = 0;
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    S0 = S0 + p(i);
    S1 = S1 + p(i + 1);
    S2 = S2 + p(i + 2);
    S3 = S3 + p(i + 3);
  }
  if (len - i >= 2) {
    S0 = S0 + p(i);
    S1 = S1 + p(i + 1);
    i += 2;
  }
  if (i < len) S0 = S0 + p(i);
  return (S0 + S2) + (S1 + S3);
}

// Complex output, generic layout (taps (re, im), stride apart): two sums in window order.
template <bool kGuard, class Tap>
Cx<typename Mr<Tap>::Real> DotComplexPlain(const Tap* t, int64_t stride, const Complex32f* x, int64_t len,
                                           Reach reach) {
  using R = typename Mr<Tap>::Real;
  R re = 0, im = 0;
  for (int64_t i = 0; i < len; ++i) {
    const Tap& a = t[i * stride];
    const Complex32f v = simd::LoadOne(x + i);
    const R xr = v.re, xi = v.im;
    const bool h = reach.Holds(i);
    re = re + (Product<kGuard>(a.re, xr, h) - Product<kGuard>(a.im, xi, h));
    im = im + (Product<kGuard>(a.re, xi, h) + Product<kGuard>(a.im, xr, h));
  }
  return {re, im};
}

// Complex output, vector layout: run a holds (re, -im), run b (im, re). Lanes 0, 1 take the even taps and lanes
// 2, 3 the odd ones; an odd last tap goes to lanes 2, 3 of the real sums and lanes 0, 1 of the imaginary sums.
template <bool kGuard, class Tap>
Cx<typename Mr<Tap>::Real> DotComplexSplit(const Tap* a, const Tap* b, const Complex32f* x, int64_t len,
                                           Reach reach) {
  using R = typename Mr<Tap>::Real;
  // Lanes (0, 1) and (2, 3) as pairs: a sample's (re, im) times a tap's two words.
  using R2 = typename simd::VecOf<R, 2 * sizeof(R)>::type;
  using F2 = simd::VecOf<float, 8>::type;
  auto sample = [&](int64_t j) { return __builtin_convertvector(simd::Load<F2>(x + j), R2); };
  // Lane products of a sample pair and a tap's two words.
  auto times = [&](R2 v, const Tap* t, int64_t j) {
    R2 p = v * simd::Load<R2>(t + j);
    if (kGuard && !reach.Holds(j)) p = R2{std::copysign(R(0), v[0]), std::copysign(R(0), v[1])};
    return p;
  };
  R2 A01 = {}, A23 = {}, B01 = {}, B23 = {};
  int64_t i = 0;
  for (; i + 2 <= len; i += 2) {
    const R2 x0 = sample(i), x1 = sample(i + 1);
    A01 = A01 + times(x0, a, i);
    A23 = A23 + times(x1, a, i + 1);
    B01 = B01 + times(x0, b, i);
    B23 = B23 + times(x1, b, i + 1);
  }
  R A[4] = {A01[0], A01[1], A23[0], A23[1]}, B[4] = {B01[0], B01[1], B23[0], B23[1]};
  if (i < len) {
    const Complex32f v = simd::LoadOne(x + i);
    const R xr = v.re, xi = v.im;
    const bool h = reach.Holds(i);
    A[2] = A[2] + Product<kGuard>(a[i].re, xr, h);
    A[3] = A[3] + Product<kGuard>(a[i].im, xi, h);
    B[0] = B[0] + Product<kGuard>(b[i].re, xr, h);
    B[1] = B[1] + Product<kGuard>(b[i].im, xi, h);
  }
  return {(A[0] + A[2]) + (A[1] + A[3]), (B[0] + B[2]) + (B[1] + B[3])};
}

// Kind 1: four outputs over one shared window, rows of four lanes; each lane adds four rows at a time. Lane l is
// output l of the group: its taps reach the window as `reach` moved on by l D.
template <bool kGuard, class Tap>
void DotShared(const Tap* t, const float* x, int64_t len, typename Mr<Tap>::Real* out, Reach reach, int64_t D) {
  using R = typename Mr<Tap>::Real;
  using V = typename simd::VecOf<R, 4 * sizeof(R)>::type;
  auto p = [&](int64_t i) {
    const R v = static_cast<R>(simd::LoadOne(x + i));
    V q = simd::LoadV<V>(t + 4 * i) * (V{} + v);
    if constexpr (kGuard)
      for (int l = 0; l < 4; ++l)
        if (!Reach{reach.first + l * D, reach.U, reach.L}.Holds(i)) q[l] = std::copysign(R(0), v);
    return q;
  };
  V acc = {};
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) acc = acc + ((p(i) + p(i + 1)) + (p(i + 2) + p(i + 3)));
  const int64_t r = len - i;
  if (r == 1) acc = acc + p(i);
  else if (r == 2) acc = acc + (p(i) + p(i + 1));
  else if (r == 3) acc = (acc + p(i)) + (p(i + 1) + p(i + 2));
  for (int l = 0; l < 4; ++l) out[l] = acc[l];
}

inline float Store(float v) { return v; }
inline float Store(double v) { return static_cast<float>(v); }

// One call of n iterations: X is the history (P samples) followed by the n*D input samples. Up to dlyInLen of them
// are staged behind the history; a window that lies inside the staged part is read there, any other window (it
// starts inside the input) from the source. Windows stop at the end of the data, so a short call never reads
// samples of an earlier call or beyond the input.
template <class Tap>
void Road(FIRState* st, const typename Mr<Tap>::Sample* src, typename Mr<Tap>::Sample* dst, int n) {
  using S = typename Mr<Tap>::Sample;
  using R = typename Mr<Tap>::Real;
  const int64_t U = st->upFactor, D = st->downFactor, P = st->phaseLen;
  const int64_t I = int64_t{n} * D, O = int64_t{n} * U, dataEnd = P + I;
  S* dly = static_cast<S*>(st->dlyLine);
  const int64_t staged = I < st->dlyInLen ? I : st->dlyInLen;
  std::memcpy(dly + P, src, sizeof(S) * static_cast<size_t>(staged));
  const int64_t stagedEnd = P + staged;
  const int32_t* tab = static_cast<const int32_t*>(st->startTable);
  const Tap* taps = static_cast<const Tap*>(st->tapTable);
  const int kind = fir::MrComplex(Mr<Tap>::kType) ? 0 : st->kind;
  const int64_t len = kind == 1 ? st->windowLen : P;
  auto window = [&](int64_t start, int64_t& w) -> const S* {
    w = dataEnd - start < len ? dataEnd - start : len;
    if (w < 0) w = 0;
    return start + w <= stagedEnd ? dly + start : src + (start - P);
  };
  const int64_t period = 4 * U;
  int64_t base = 0;
  int64_t q = 0;  // m modulo the period, kept without a division per output
  for (int64_t m = 0; m < O;) {
    int64_t w;
    if constexpr (!fir::MrComplex(Mr<Tap>::kType)) {
      if (kind == 1) {
        const int64_t j = q / 4;
        base += tab[j];
        const S* x = window(base, w);
        const Tap* t = taps + 4 * st->windowLen * j;
        R out[4];
        DotShared<false>(t, x, w, out, Reach{}, D);
        if (!Finite(out[0]) || !Finite(out[1]) || !Finite(out[2]) || !Finite(out[3]))
          DotShared<true>(t, x, w, out, ReachOf(st, m, base), D);
        for (int l = 0; l < 4 && m < O; ++l, ++m) simd::StoreOne(dst + m, Store(out[l]));
        if (j == U - 1) base += tab[U];
        q = q + 4 == period ? 0 : q + 4;
        continue;
      }
      const S* x = window(base + tab[q], w);
      const Tap* t = kLevel == kMX ? taps + 4 * P * (q / 4) + q % 4 : taps + P * q;
      constexpr int kStride = kLevel == kMX ? 4 : 1;
      R y = DotReal<kStride, false>(t, x, w, Reach{});
      if (!Finite(y)) y = DotReal<kStride, true>(t, x, w, ReachOf(st, m, base + tab[q]));
      simd::StoreOne(dst + m, Store(y));
      if (q == period - 1) base += tab[period];
    } else if constexpr (!kVectorLayout) {
      const S* x = window(base + tab[q], w);
      const Tap* t = taps + 4 * P * (q / 4) + q % 4;
      Cx<R> y = DotComplexPlain<false>(t, 4, x, w, Reach{});
      if (!Finite(y)) y = DotComplexPlain<true>(t, 4, x, w, ReachOf(st, m, base + tab[q]));
      simd::StoreOne(dst + m, Complex32f{Store(y.re), Store(y.im)});
      if (q == period - 1) base += tab[period];
    } else {
      base += tab[q] / 8;
      const S* x = window(base, w);
      const int64_t N = st->windowLen;
      const Tap *a = taps + q * N, *b = taps + (period + q) * N;
      Cx<R> y = DotComplexSplit<false>(a, b, x, w, Reach{});
      if (!Finite(y)) y = DotComplexSplit<true>(a, b, x, w, ReachOf(st, m, base));
      simd::StoreOne(dst + m, Complex32f{Store(y.re), Store(y.im)});
      if (q == period - 1) base += tab[period] / 8;
    }
    ++m;
    q = q + 1 == period ? 0 : q + 1;
  }
  if (I >= P) std::memcpy(dly, src + (I - P), sizeof(S) * static_cast<size_t>(P));
  else std::memmove(dly, dly + I, sizeof(S) * static_cast<size_t>(P));
}

// Block filtering of a multi-rate state (pointers and count checked). In place with D >= U (and U within the
// in-place area) the outputs go through the state's area chunk by chunk; otherwise the input is copied first.
template <class Tap>
StatusCode Filter(const typename Mr<Tap>::Sample* src, typename Mr<Tap>::Sample* dst, int n, FIRState* st) {
  using S = typename Mr<Tap>::Sample;
  if (!fir::MrComplex(Mr<Tap>::kType) && (st->kind < 1 || st->kind > 3)) return tulStsContextMatchErr;
  if (src != dst) {
    Road<Tap>(st, src, dst, n);
    return tulStsNoErr;
  }
  const int64_t U = st->upFactor, D = st->downFactor;
  if (U > D || U > kInPlaceSamples) {
    const int64_t bytes = int64_t{n} * D * static_cast<int64_t>(sizeof(S));
    S* copy = bytes <= INT32_MAX ? static_cast<S*>(frame::ownMalloc(static_cast<int32_t>(bytes))) : nullptr;
    if (!copy) return tulStsMemAllocErr;
    std::memcpy(copy, src, static_cast<size_t>(bytes));
    Road<Tap>(st, copy, dst, n);
    frame::ownFree(copy);
    return tulStsNoErr;
  }
  int64_t cap = st->tmpBytes / static_cast<int64_t>(sizeof(S));
  if (cap > kInPlaceSamples) cap = kInPlaceSamples;
  const int chunk = static_cast<int>(cap / U);
  S* tmp = static_cast<S*>(st->tmpBuf);
  int64_t in = 0, out = 0;
  for (int left = n; left > 0;) {
    const int c = left < chunk ? left : chunk;
    Road<Tap>(st, dst + in, tmp, c);
    std::memcpy(dst + out, tmp, sizeof(S) * static_cast<size_t>(int64_t{c} * U));
    in += int64_t{c} * D;
    out += int64_t{c} * U;
    left -= c;
  }
  return tulStsNoErr;
}

template <class Tap>
int64_t Bytes(int L, int U, int D, bool allocated) {
  const int kind = KindOf<Tap>(L, U, D);
  return LayoutOf<Tap>(kind, L, U, D, allocated).end + (allocated ? 0 : 15);
}

}  // namespace

int64_t ownsFIRMRStateBytes(int tapType, int tapsLen, int upFactor, int downFactor, int allocated) {
  if (tapsLen < 1 || upFactor < 1 || downFactor < 1) return -1;
  const bool a = allocated != 0;
  switch (tapType) {
    case 0:
      if (upFactor == 1 && downFactor == 1) return ownsFIRStateBytes(0, tapsLen, allocated);
      return Bytes<float>(tapsLen, upFactor, downFactor, a);
    case 1:
      if (upFactor == 1 && downFactor == 1) return ownsFIRStateBytes64(0, tapsLen);
      return Bytes<double>(tapsLen, upFactor, downFactor, a);
    case 2: return Bytes<Complex32f>(tapsLen, upFactor, downFactor, a);
    case 3: return Bytes<Complex64f>(tapsLen, upFactor, downFactor, a);
    default: return -1;
  }
}

StatusCode ownsFIRMRFilter_32f(const float* pSrc, float* pDst, int numIters, FIRState* pState) {
  return Filter<float>(pSrc, pDst, numIters, pState);
}
StatusCode ownsFIRMRFilter_32fc(const Complex32f* pSrc, Complex32f* pDst, int numIters, FIRState* pState) {
  return Filter<Complex32f>(pSrc, pDst, numIters, pState);
}

StatusCode ownsFIRMRFilter64f_32f(const float* pSrc, float* pDst, int numIters, FIRState* pState) {
  return Filter<double>(pSrc, pDst, numIters, pState);
}
StatusCode ownsFIRMRFilter64fc_32fc(const Complex32f* pSrc, Complex32f* pDst, int numIters, FIRState* pState) {
  return Filter<Complex64f>(pSrc, pDst, numIters, pState);
}

StatusCode tulsFIRMRInit_32f(FIRState** ppState, const float* pTaps, int tapsLen, int upFactor, int upPhase,
                             int downFactor, int downPhase, const float* pDlyLine, uint8_t* pBuffer) {
  if (StatusCode s = Check(ppState, pTaps, true, pBuffer, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  if (upFactor == 1 && downFactor == 1) return tulsFIRInit_32f(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}
StatusCode tulsFIRMRInitAlloc_32f(FIRState** ppState, const float* pTaps, int tapsLen, int upFactor, int upPhase,
                                  int downFactor, int downPhase, const float* pDlyLine) {
  if (StatusCode s = Check(ppState, pTaps, false, nullptr, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  if (upFactor == 1 && downFactor == 1) return tulsFIRInitAlloc_32f(ppState, pTaps, tapsLen, pDlyLine);
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, nullptr);
}
StatusCode tulsFIRMRInit_32fc(FIRState** ppState, const Complex32f* pTaps, int tapsLen, int upFactor, int upPhase,
                              int downFactor, int downPhase, const Complex32f* pDlyLine, uint8_t* pBuffer) {
  if (StatusCode s = Check(ppState, pTaps, true, pBuffer, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}
StatusCode tulsFIRMRInitAlloc_32fc(FIRState** ppState, const Complex32f* pTaps, int tapsLen, int upFactor,
                                   int upPhase, int downFactor, int downPhase, const Complex32f* pDlyLine) {
  if (StatusCode s = Check(ppState, pTaps, false, nullptr, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, nullptr);
}

StatusCode tulsFIRMRInit64f_32f(FIRState** ppState, const double* pTaps, int tapsLen, int upFactor, int upPhase,
                                int downFactor, int downPhase, const float* pDlyLine, uint8_t* pBuffer) {
  if (StatusCode s = Check(ppState, pTaps, true, pBuffer, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  if (upFactor == 1 && downFactor == 1) return tulsFIRInit64f_32f(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}
StatusCode tulsFIRMRInitAlloc64f_32f(FIRState** ppState, const double* pTaps, int tapsLen, int upFactor,
                                     int upPhase, int downFactor, int downPhase, const float* pDlyLine) {
  if (StatusCode s = Check(ppState, pTaps, false, nullptr, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  if (upFactor == 1 && downFactor == 1) return tulsFIRInitAlloc64f_32f(ppState, pTaps, tapsLen, pDlyLine);
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, nullptr);
}
StatusCode tulsFIRMRInit64fc_32fc(FIRState** ppState, const Complex64f* pTaps, int tapsLen, int upFactor,
                                  int upPhase, int downFactor, int downPhase, const Complex32f* pDlyLine,
                                  uint8_t* pBuffer) {
  if (StatusCode s = Check(ppState, pTaps, true, pBuffer, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}
StatusCode tulsFIRMRInitAlloc64fc_32fc(FIRState** ppState, const Complex64f* pTaps, int tapsLen, int upFactor,
                                       int upPhase, int downFactor, int downPhase, const Complex32f* pDlyLine) {
  if (StatusCode s = Check(ppState, pTaps, false, nullptr, tapsLen, upFactor, upPhase, downFactor, downPhase))
    return s;
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, nullptr);
}

StatusCode ownsFIRMRBuild64f(FIRState** ppState, const double* pTaps, int tapsLen, int upFactor, int upPhase,
                             int downFactor, int downPhase, const float* pDlyLine, uint8_t* pBuffer) {
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}
StatusCode ownsFIRMRBuild64fc(FIRState** ppState, const Complex64f* pTaps, int tapsLen, int upFactor, int upPhase,
                              int downFactor, int downPhase, const Complex32f* pDlyLine, uint8_t* pBuffer) {
  return Build(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine, pBuffer);
}

}  // namespace quillon::QUILLON_LEVEL_NS
