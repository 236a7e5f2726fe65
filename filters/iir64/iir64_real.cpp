// Block kernels and drivers of the IIR filters with real double-precision taps.
//
// A block of L samples with order N > L / 4 goes sample by sample. A longer one is filtered in two passes: the
// numerator pass forms w[n] = sum C_k x[n + N - k] for the outputs N .. L-1; the first N samples go through the
// one-sample kernel (the only ones that see the delay line) and leave their double outputs as the history; the
// recursion then makes four outputs per step from the last N outputs with the look-ahead weights G_i(k) and h_i of the
// recursion table, so that the four are independent of each other. The delay line is rebuilt at the end of the block
// from the last N samples and outputs. Separate multiplies and adds throughout (identical bits at m7 .. l9), except
// that the l9 biquad driver fuses the products of its first two outputs and of its delay line.
#include "frame/level.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filters/iir64/iir64.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir64/iir64_kernels.inc"

namespace {

using iir64::V2;
using iir64::Widen;

// VD4, four doubles side by side: four neighbouring numerator sums, or the four outputs of a recursion step.
// Lane-wise the same operations at every level (two 128-bit halves below e9).
inline VD4 Splat(double v) { return VD4{v, v, v, v}; }
inline VD4 Load4(const double* p) {
  VD4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline VD4 Load4(const float* p) {
  typedef float F4 __attribute__((vector_size(16)));
  F4 f;
  std::memcpy(&f, p, sizeof f);
  return __builtin_convertvector(f, VD4);
}
template <class In>
inline VD4 Load4(const In* p) {
  return VD4{Widen(p[0]), Widen(p[1]), Widen(p[2]), Widen(p[3])};
}
inline void Store4(double* p, VD4 v) { std::memcpy(p, &v, sizeof v); }

// V2, two doubles side by side: the first or the last two sums of a four-output numerator step.
inline V2 Load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class In>
inline V2 Load2(const In* p) {
  return V2{Widen(p[0]), Widen(p[1])};
}

// The numerator pass: w[n] = sum C_k x[n + N - k]. The table holds C_k twice, so Load2(t + 2k) is C_k in both lanes.
// Groupings by order (products named by their tap, oldest sample = tap N first):
// - 0 and 1: C0 x, C1 x + C0 x; eight outputs per step, then steps of 4, 2 and 1;
// - 2: C2 x + (C1 x + C0 x) in the eight-output steps, (C2 x + C1 x) + C0 x in the steps of 4, 2 and 1 after them;
// - 3: (C3 x + C2 x) + (C1 x + C0 x);
// - 4 and more: four outputs per step, the products in groups of four from the oldest, s starting at zero: for the
//   first two outputs each full group makes s = ((s + q1) + q2) + (q3 + q4), for the last two s = s + ((q3 + q4) +
//   (q1 + q2)); a last group of one to three products adds q1, (q1 + q2) or ((q1 + q2) + q3). The last len mod 4
//   outputs add the products one at a time to a sum from zero, oldest first.
// Reads src[0 .. len + order - 1] only.
template <class T, class Get>
inline T NumSmall(Get X, const double* t, int N, bool tail) {
  auto P = [&](int k) { return t[2 * k] * X(N - k); };  // the product of tap k
  if (N == 0) return P(0);
  if (N == 1) return P(1) + P(0);
  if (N == 2) return tail ? (P(2) + P(1)) + P(0) : P(2) + (P(1) + P(0));
  return (P(3) + P(2)) + (P(1) + P(0));
}

template <int kO, class In>
void Num(const In* x, double* w, int64_t len, const double* t, int order) {
  const int N = kO >= 0 ? kO : order;
  int64_t n = 0;
  if constexpr (kO >= 0 && kO <= 3) {
    auto V = [x, &n](int64_t off) { return [p = x + n + off](int i) { return Load4(p + i); }; };
    if constexpr (kO <= 2) {
      for (; n + 8 <= len; n += 8) {
        Store4(w + n, NumSmall<VD4>(V(0), t, N, false));
        Store4(w + n + 4, NumSmall<VD4>(V(4), t, N, false));
      }
    }
    for (; n + 4 <= len; n += 4) Store4(w + n, NumSmall<VD4>(V(0), t, N, true));
    for (; n < len; ++n) {
      const In* p = x + n;
      w[n] = NumSmall<double>([p](int i) { return Widen(p[i]); }, t, N, true);
    }
    return;
  }
  for (; n + 4 <= len; n += 4) {
    const In* p = x + n;
    auto Lo = [&](int k) { return Load2(t + 2 * k) * Load2(p + N - k); };      // outputs n, n + 1
    auto Hi = [&](int k) { return Load2(t + 2 * k) * Load2(p + N - k + 2); };  // outputs n + 2, n + 3
    V2 lo{0.0, 0.0}, hi{0.0, 0.0};
    int k = N;
    for (; k >= 3; k -= 4) {
      lo = ((lo + Lo(k)) + Lo(k - 1)) + (Lo(k - 2) + Lo(k - 3));
      hi = hi + ((Hi(k - 2) + Hi(k - 3)) + (Hi(k) + Hi(k - 1)));
    }
    if (k == 2) {
      lo = lo + ((Lo(2) + Lo(1)) + Lo(0));
      hi = hi + ((Hi(2) + Hi(1)) + Hi(0));
    } else if (k == 1) {
      lo = lo + (Lo(1) + Lo(0));
      hi = hi + (Hi(1) + Hi(0));
    } else if (k == 0) {
      lo = lo + Lo(0);
      hi = hi + Hi(0);
    }
    std::memcpy(w + n, &lo, sizeof lo);
    std::memcpy(w + n + 2, &hi, sizeof hi);
  }
  for (; n < len; ++n) {
    const In* p = x + n;
    double s = 0.0;
    for (int k = N; k >= 0; --k) s = s + t[2 * k] * Widen(p[N - k]);
    w[n] = s;
  }
}

// The order-2 pass of a double source off a 16-byte boundary: every output (C2 x + C1 x) + C0 x.
inline void NumOrder2Unaligned(const double* x, double* w, int64_t len, const double* t) {
  int64_t n = 0;
  for (; n + 4 <= len; n += 4) Store4(w + n, NumSmall<VD4>([p = x + n](int i) { return Load4(p + i); }, t, 2, true));
  for (; n < len; ++n) w[n] = NumSmall<double>([p = x + n](int i) { return p[i]; }, t, 2, true);
}

struct NoDst {
  using Elem = double;
};

// History part S = (S_0 .. S_3), S_i = sum over k of G_i(k) Y_k, of the four outputs of a step; Y(k) gives y[m - k]
// and row k of the table holds G_0(k) .. G_3(k).
template <int kO, class Hist>
inline VD4 History(const double* g, Hist Y, int N) {
  auto P = [&](int k) { return Load4(g + 4 * (k - 1)) * Splat(Y(k)); };
  if constexpr (kO == 1) {
    return P(1);
  } else if constexpr (kO == 2) {
    return P(1) + P(2);
  } else if constexpr (kO == 3) {
    return P(2) + (P(1) + P(3));
  } else if constexpr (kO == 4) {
    return (P(1) + P(2)) + (P(3) + P(4));
  } else {
    // Oldest first in groups of four: the first group is full, further full groups while more than four remain;
    // a full group of products q1 .. q4 (oldest first) adds (q1 + q2), then (q3 + q4); the last group of r products
    // adds ((q3 + q2) + q1) and then q4, ((q3 + q2) + q1), (q1 + q2) or q1.
    VD4 s = Splat(0.0);
    int k = N, left = N;
    do {
      s = (s + (P(k) + P(k - 1))) + (P(k - 2) + P(k - 3));
      k -= 4;
      left -= 4;
    } while (left > 4);
    if (left == 4) s = (s + ((P(k - 2) + P(k - 1)) + P(k))) + P(k - 3);
    else if (left == 3) s = s + ((P(k - 2) + P(k - 1)) + P(k));
    else if (left == 2) s = s + (P(k) + P(k - 1));
    else s = s + P(k);
    return s;
  }
}

// One output by the one-step recursion; Y(k) gives y[j - k].
template <int kO, class Hist>
inline double Single(const double* g, Hist Y, int N, double W) {
  auto P = [g, &Y](int k) { return g[4 * (k - 1)] * Y(k); };
  if constexpr (kO == 1) {
    return P(1) + W;
  } else if constexpr (kO == 2) {
    return (P(1) + W) + P(2);
  } else if constexpr (kO == 3) {
    return (P(1) + P(2)) + (W + P(3));
  } else if constexpr (kO == 4) {
    return (P(1) + P(2)) + ((P(3) + P(4)) + W);
  } else {
    double s = 0.0;
    for (int k = N; k >= 1; --k) s = s + P(k);
    return s + W;
  }
}

// The recursive pass: y[j] for j = N .. N + len - 1, converted into dst unless the stage is NoDst. Orders 1 to 4
// carry the last outputs from step to step; larger orders, and the single-output steps of orders 2 to 4, read them
// back from y. With NoDst every output is stored in y; with a destination only what is read back and what the driver
// needs: for orders 1 and 2 the last two outputs of the last four-output step, for orders 3 and 4 its four outputs,
// for larger orders every output, and every single-output result (the other positions of y keep what they held).
// kOrder2: the order-2 kernels' own groupings: the feed-forward part of a four-output step taken lane by lane from
// the table, (0, W1) + W0 (1, h1) and (W1 (h1, h2) + W0 (h2, h3)) + (W2 (1, h1) + (0, W3)), and the single-output
// step (W + c2 Y2) + c1 Y1.
template <int kO, class Out, bool kOrder2 = false>
void Den(const double* w, double* y, int64_t len, const double* g, int order, typename Out::Elem* dst, Out out) {
  const int N = kO > 0 ? kO : order;
  const double h1 = g[4 * N + 1], h2 = g[4 * N + 2], h3 = g[4 * N + 3];
  constexpr bool kAll = std::is_same_v<Out, NoDst> || kO == 0;  // every output stored in y
  auto put = [&](int64_t j, double v) {
    simd::StoreOne(y + j, v);
    if constexpr (!std::is_same_v<Out, NoDst>) simd::StoreOne(dst + j, out(v));
  };
  constexpr bool kCarried = kO >= 1 && kO <= 4;
  double carry[4] = {0.0, 0.0, 0.0, 0.0};  // Y_1 .. Y_kO for orders 1 to 4
  if constexpr (kCarried)
    for (int k = 1; k <= kO; ++k) carry[k - 1] = simd::LoadOne(y + N - k);
  int64_t j = N;
  VD4 o{};
  for (int64_t steps = len / 4; steps > 0; --steps, j += 4) {
    const double* W = w + (j - N);
    VD4 S;
    if constexpr (kCarried) S = History<kO>(g, [&carry](int k) { return carry[k - 1]; }, N);
    else S = History<0>(g, [y, j](int k) { return simd::LoadOne(y + j - k); }, N);
    const double W0 = W[0], W1 = W[1], W2 = W[2], W3 = W[3];
    VD4 F;
    if constexpr (kOrder2)
      F = VD4{0.0 + W0 * g[8], W1 + W0 * g[9], (W1 * g[0] + W0 * g[10]) + (W2 * g[8] + 0.0),
             (W1 * g[1] + W0 * g[11]) + (W2 * g[9] + W3)};
    else
      F = VD4{W0, W1 + h1 * W0, (h1 * W1 + h2 * W0) + W2, (h2 * W1 + h3 * W0) + (h1 * W2 + W3)};
    o = S + F;
    if constexpr (kAll) Store4(y + j, o);
    if constexpr (std::is_same_v<Out, iir64::ToFloat>) {
      typedef float F4 __attribute__((vector_size(16)));
      const F4 f = __builtin_convertvector(o, F4);
      std::memcpy(dst + j, &f, sizeof f);
    } else if constexpr (!std::is_same_v<Out, NoDst>) {
      for (int q = 0; q < 4; ++q) simd::StoreOne(dst + j + q, out(o[q]));
    }
    if constexpr (kCarried)
      for (int k = 1; k <= kO; ++k) carry[k - 1] = o[4 - k];
  }
  if constexpr (!kAll) {
    if (j > N) {
      if constexpr (kO <= 2) {
        simd::StoreOne(y + j - 2, o[2]);
        simd::StoreOne(y + j - 1, o[3]);
      } else {
        Store4(y + j - 4, o);
      }
    }
  }
  for (; j < N + len; ++j) {
    const double W = w[j - N];
    double v;
    if constexpr (kOrder2) {
      v = (W + g[4] * simd::LoadOne(y + j - 2)) + g[0] * simd::LoadOne(y + j - 1);
    } else if constexpr (kO == 1) {
      v = Single<1>(g, [&carry](int) { return carry[0]; }, N, W);
      carry[0] = v;
    } else {
      v = Single<kO>(g, [y, j](int k) { return simd::LoadOne(y + j - k); }, N, W);
    }
    put(j, v);
  }
}

// Dispatch by order to the unrolled forms.
template <class In>
void NumAny(const In* x, double* w, int64_t len, const double* t, int order) {
  switch (order) {
    case 0: return Num<0>(x, w, len, t, 0);
    case 1: return Num<1>(x, w, len, t, 1);
    case 2: return Num<2>(x, w, len, t, 2);
    case 3: return Num<3>(x, w, len, t, 3);
    default: return Num<-1>(x, w, len, t, order);
  }
}
template <class Out>
void DenAny(const double* w, double* y, int64_t len, const double* g, int order, typename Out::Elem* dst, Out out) {
  switch (order) {
    case 1: return Den<1>(w, y, len, g, 1, dst, out);
    case 2: return Den<2>(w, y, len, g, 2, dst, out);
    case 3: return Den<3>(w, y, len, g, 3, dst, out);
    case 4: return Den<4>(w, y, len, g, 4, dst, out);
    default: return Den<0>(w, y, len, g, order, dst, out);
  }
}

}  // namespace

void ownsIIRNum_64f32f(const float* src, double* work, int64_t len, const double* numTab, int order) {
  NumAny(src, work, len, numTab, order);
}
void ownsIIRNum_64f(const double* src, double* work, int64_t len, const double* numTab, int order) {
  NumAny(src, work, len, numTab, order);
}
void ownsIIRNum_64f32s(const int32_t* src, double* work, int64_t len, const double* numTab, int order) {
  NumAny(src, work, len, numTab, order);
}
void ownsIIRNum_64f16s(const int16_t* src, double* work, int len, const double* numTab, int order) {
  NumAny(src, work, len, numTab, order);
}
void ownsIIRDen_64f32f(const double* work, double* y, int64_t len, const double* denTab, int order, float* dst) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToFloat{});
}
void ownsIIRDen_64f(const double* work, double* y, int64_t len, const double* denTab, int order) {
  DenAny(work, y, len, denTab, order, static_cast<double*>(nullptr), NoDst{});
}
void ownsIIRDen_64f32s_Sfs(const double* work, double* y, int64_t len, const double* denTab, int order, int32_t* dst,
                           int sf) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToInt32(sf));
}
void ownsIIRDen_64f16s_Sfs(const double* work, double* y, int64_t len, const double* denTab, int order, int16_t* dst,
                           int sf) {
  DenAny(work, y, len, denTab, order, dst, iir64::ToInt16(sf));
}

void ownsIIRNumOrder2_64f(const double* src, double* work, int64_t len, const double* numTab) {
  if (reinterpret_cast<uintptr_t>(src) % 16 == 0) Num<2>(src, work, len, numTab, 2);
  else NumOrder2Unaligned(src, work, len, numTab);
}
void ownsIIRNumOrder2_64f32f(const float* src, double* work, int64_t len, const double* numTab) {
  Num<2>(src, work, len, numTab, 2);
}
void ownsIIRNumOrder2_64f32s(const int32_t* src, double* work, int64_t len, const double* numTab) {
  Num<2>(src, work, len, numTab, 2);
}
void ownsIIRNumOrder2_64f16s(const int16_t* src, double* work, int64_t len, const double* numTab) {
  Num<2>(src, work, len, numTab, 2);
}
void ownsIIRDenOrder2_64f(const double* work, double* y, int64_t len, const double* denTab) {
  Den<2, NoDst, true>(work, y, len, denTab, 2, static_cast<double*>(nullptr), NoDst{});
}
void ownsIIRDenOrder2_64f32f(const double* work, double* y, int64_t len, const double* denTab, float* dst) {
  Den<2, iir64::ToFloat, true>(work, y, len, denTab, 2, dst, iir64::ToFloat{});
}
void ownsIIRDenOrder2_64f32s_Sfs(const double* work, double* y, int64_t len, const double* denTab, int32_t* dst,
                                 int sf) {
  Den<2, iir64::ToInt32, true>(work, y, len, denTab, 2, dst, iir64::ToInt32(sf));
}
void ownsIIRDenOrder2_64f16s_Sfs(const double* work, double* y, int64_t len, const double* denTab, int16_t* dst,
                                 int sf) {
  Den<2, iir64::ToInt16, true>(work, y, len, denTab, 2, dst, iir64::ToInt16(sf));
}

// Arbitrary-order block driver.
void ownsIIRBlock_64f32f(const float* x, float* dst, int L, const iir64::RealView& v) {
  const int N = v.order;
  double* d = v.dly;
  if (L <= 4 * N || v.stepsOnly) {
    if constexpr (kLevel == kL9) ownsIIRSteps_64f32f(x, dst, L, v.taps, d, N);
    else for (int i = 0; i < L; ++i) ownsIIROne_64f32f(x + i, dst + i, v.taps, d, N);
    return;
  }
  const double* b = v.taps;
  const double* a = v.taps + N;
  double* y = v.work2;
  ownsIIRNum_64f32f(x, v.work1, L - N, v.numTab, N);
  for (int i = 0; i < N; ++i) ownsIIROneHist_64f32f(x + i, dst + i, y + i, b, d, N);
  // The new delay line: its numerator part from the last N samples (oldest first; they lie after the N outputs
  // just written, so source and destination may be one array), then, after the recursion, its feedback part.
  for (int i = 0; i < N; ++i) {
    double s = 0.0;
    for (int m = N; m > i; --m) s = s + b[m] * static_cast<double>(x[L + i - m]);
    d[i] = s;
  }
  ownsIIRDen_64f32f(v.work1, y, L - N, v.denTab, N, dst);
  for (int i = 0; i < N; ++i) {
    double s = d[i];
    for (int m = N; m > i; --m) s = s - a[m] * y[L + i - m];
    d[i] = s;
  }
}

// Biquad cascade driver: each section filters the whole block, the first from the source, the others from the
// previous section's double outputs in the second work buffer; the last one writes the destination.
void ownsIIRBlockBiQuad_64f32f(const float* x, float* dst, int L, const iir64::RealView& v) {
  constexpr bool kFused = kLevel == kL9;
  auto MA = [](double p, double q, double c) { return iir64::MulAdd<kFused>(p, q, c); };
  const int S = v.sections;
  if (L <= 4 * S || S < 1) {
    const int n = (v.order + 1) / 2;
    for (int i = 0; i < L; ++i) ownsIIROneBiQuad_64f32f(x + i, dst + i, v.oneTab, v.dly, n);
    return;
  }
  double* y = v.work2;
  for (int s = 0; s < S; ++s) {
    const double* t = v.taps + 5 * s;
    const double* ff = v.numTab + 6 * s;
    const double* f = v.denTab + 20 * s;
    double* d = v.dly + 2 * s;
    const bool last = s + 1 >= S;
    double u0, u1, uA, uB;  // the first two and the last two inputs of the section
    if (s == 0) {
      ownsIIRNum_64f32f(x, v.work1, L - 2, ff, 2);
      u0 = x[0], u1 = x[1], uA = x[L - 2], uB = x[L - 1];
    } else {
      ownsIIRNum_64f(y, v.work1, L - 2, ff, 2);
      u0 = y[0], u1 = y[1], uA = y[L - 2], uB = y[L - 1];
    }
    const double y0 = MA(t[0], u0, d[0]);
    const double y1 = MA(-t[3], y0, MA(t[0], u1, t[1] * u0) + d[1]);
    y[0] = y0;
    y[1] = y1;
    double d0 = MA(ff[2], uB, ff[4] * uA);
    double d1 = ff[4] * uB;
    if (last) {
      dst[0] = static_cast<float>(y0);
      dst[1] = static_cast<float>(y1);
      ownsIIRDen_64f32f(v.work1, y, L - 2, f, 2, dst);
    } else {
      ownsIIRDen_64f(v.work1, y, L - 2, f, 2);
    }
    if (s == 0) d0 = MA(f[0], y[L - 1], f[4] * y[L - 2]) + d0;
    else d0 = MA(f[0], y[L - 1], MA(f[4], y[L - 2], d0));
    d1 = MA(f[4], y[L - 1], d1);
    d[0] = d0;
    d[1] = d1;
  }
}

// The generic level's pass over a whole call: N = 1 one step per sample; larger orders two samples per step
// (both inputs read before either output is written, so source and destination may be one array).
void ownsIIRPass_64f32f(const float* x, float* dst, int len, const iir64::RealView& v, bool biquad) {
  const double* b = v.taps;
  double* d = v.dly;
  if (biquad) {
    for (int n = 0; n < len; ++n) {
      double u = x[n];
      const double* t = b;
      double* e = d;
      for (int s = 0; 2 * s < v.order; ++s, t += 5, e += 2) {
        const double yy = t[0] * u + e[0];
        e[0] = (t[1] * u + e[1]) - t[3] * yy;
        e[1] = t[2] * u + (-t[4]) * yy;
        u = yy;
      }
      dst[n] = static_cast<float>(u);
    }
    return;
  }
  const int N = v.order;
  const double* a = b + N;
  if (N == 1) {
    for (int n = 0; n < len; ++n) {
      const double xx = x[n];
      const double yy = b[0] * xx + d[0];
      d[0] = b[1] * xx - a[1] * yy;
      dst[n] = static_cast<float>(yy);
    }
    return;
  }
  int n = 0;
  for (; n + 2 <= len; n += 2) {
    const double x0 = x[n], x1 = x[n + 1];
    const double y0 = b[0] * x0 + d[0];
    const double y1 = ((b[1] * x0 + d[1]) + b[0] * x1) - a[1] * y0;
    for (int k = 0; k + 1 < N; ++k) {
      const double next = k + 2 < N ? d[k + 2] : 0.0;
      d[k] = (((b[k + 1] * x1 - a[k + 1] * y1) + b[k + 2] * x0) - a[k + 2] * y0) + next;
    }
    d[N - 1] = b[N] * x1 - a[N] * y1;
    dst[n] = static_cast<float>(y0);
    dst[n + 1] = static_cast<float>(y1);
  }
  if (n < len) {
    const double xx = x[n];
    const double yy = b[0] * xx + d[0];
    for (int k = 0; k < N; ++k) d[k] = (b[k + 1] * xx - a[k + 1] * yy) + (k + 1 < N ? d[k + 1] : 0.0);
    dst[n] = static_cast<float>(yy);
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
