// Polyphase kernels with double-precision taps for sample types that no filter takes: 64f data (kinds 1, 2, 3) and
// 64fc data (complex), and 32s, 16s, 32sc and 16sc data under a scale factor. Each walks the window table and the
// tap table of a multi-rate state with double-precision taps as the state builder lays them out for its kind (the
// complex byte distances scale with the sample size), widens every sample exactly, sums its products in double
// precision and stores the sums as doubles, or scaled by 2^-scaleFactor, rounded in the current rounding mode and
// saturated to the sample type (NaN gives the type's smallest value).
//
// Samples are addressed by position: samples[p] (kinds 1 to 3), or byte distance q from `samples` (complex).
//   kind 1: groups of four outputs sharing a window of g positions; entry j of the table leads to group j, entry
//           U (at tableEnd) to the next cycle; taps element (j g + k) 4 + l weighs position k of output l of group
//           j. Returns the position after the last cycle.
//   kind 2: steps of four outputs, output i reading f positions from p + i stride; the row of f taps is stored four
//           times (outputs of a step read their own copy for f < 4, the first copy otherwise). Returns the offset
//           after the last step.
//   kind 3: one output at a time, output o of a cycle reading f positions from b + entry o with row o of the
//           taps; entry 4U (at tableEnd) advances the base per cycle. Returns the base after the last cycle.
//   complex: two outputs a step; for U > 1, q += entry o before output o and output o + 1 lies entry o + 1
//           further; for U = 1 both use row 0 and the windows step by entry 1. Rows of rowLen complex taps, (re, -im)
//           in the first array and (im, re) in the second, 4 U rows behind. Returns the base in samples.
// Output counts are whole cycles (kinds 1 and 3, complex with U > 1), or multiples of four (kind 2, complex with
// U = 1), and may be 0 (nothing written, the start value returned). Nothing is checked.
#include "frame/level.h"

#include <cstdint>

#include "filters/fir/fir.h"
#include "filters/fir/fir_int.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

#if QUILLON_LEVEL >= QUILLON_M7
namespace {

// Output stages: the double itself, or scaled, rounded and saturated.
struct AsDouble {
  double Put(double s) const { return s; }
};
template <class I>
struct AsInt {
  double m;
  I Put(double s) const { return fir::RoundSaturate<I>(s * m); }
};

inline double Wide(double v) { return v; }
inline double Wide(int32_t v) { return static_cast<double>(v); }
inline double Wide(int16_t v) { return static_cast<double>(v); }

// Running positions: 32-bit arithmetic for the 64f kernels of kinds 1 and 3, 64-bit otherwise.
template <bool k32>
inline int64_t Advance(int64_t p, int32_t entry) {
  if constexpr (k32) return static_cast<int32_t>(static_cast<uint32_t>(p) + static_cast<uint32_t>(entry));
  else return p + entry;
}

template <class X>
inline double Dot(const double* t, const X* x, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s = s + t[k] * Wide(simd::LoadOne(x + k));
  return s;
}

template <bool k32, class X, class Y, class Stage>
int64_t Kind1(const double* taps, const X* samples, Y* dst, uint64_t count, const int32_t* table,
              const int32_t* tableEnd, int64_t start, int g, Stage stage) {
  const int64_t U = tableEnd - table;
  int64_t p = start;
  uint64_t done = 0;
  while (done < count) {
    for (int64_t j = 0; j < U; ++j, done += 4) {
      p = Advance<k32>(p, table[j]);
      const double* t = taps + 4 * g * j;
      const X* x = samples + p;
      double s[4] = {0.0, 0.0, 0.0, 0.0};
      for (int k = 0; k < g; ++k) {
        const double v = Wide(simd::LoadOne(x + k));
        for (int l = 0; l < 4; ++l) s[l] = s[l] + t[4 * k + l] * v;
      }
      for (int l = 0; l < 4; ++l) simd::StoreOne(dst + done + l, stage.Put(s[l]));
    }
    p = Advance<k32>(p, table[U]);
  }
  return p;
}

template <class X, class Y, class Stage>
int64_t Kind2(const double* taps, const X* samples, Y* dst, uint64_t count, int64_t start, int f, int stride,
              Stage stage) {
  int64_t p = start;
  for (uint64_t done = 0; done < count; done += 4) {
    for (int i = 0; i < 4; ++i) {
      const double* row = taps + (f < 4 ? i * f : 0);
      simd::StoreOne(dst + done + i, stage.Put(Dot(row, samples + p + int64_t{i} * stride, f)));
    }
    p += 4 * int64_t{stride};
  }
  return p;
}

template <bool k32, class X, class Y, class Stage>
int64_t Kind3(const double* taps, const X* samples, Y* dst, uint64_t count, const int32_t* table,
              const int32_t* tableEnd, int64_t start, int f, Stage stage) {
  const int64_t outs = tableEnd - table;
  int64_t b = start, o = 0;
  for (uint64_t done = 0; done < count; ++done) {
    simd::StoreOne(dst + done, stage.Put(Dot(taps + o * f, samples + Advance<k32>(b, table[o]), f)));
    if (++o == outs) b = Advance<k32>(b, table[outs]), o = 0;
  }
  return b;
}

template <class X, class Y, class Stage>
inline Y ComplexAt(const Complex64f* first, const Complex64f* second, const uint8_t* at, int f, Stage stage) {
  double re = 0.0, im = 0.0;
  for (int t = 0; t < f; ++t) {
    const X v = simd::LoadOne(reinterpret_cast<const X*>(at) + t);
    const double c = Wide(v.re), d = Wide(v.im);
    re = re + (c * first[t].re + d * first[t].im);
    im = im + (c * second[t].re + d * second[t].im);
  }
  return Y{stage.Put(re), stage.Put(im)};
}

template <class X, class Y, class Stage>
int64_t Cplx(const Complex64f* taps, const X* samples, Y* dst, uint64_t count, const int32_t* table, int U,
             int64_t start, int f, int rowLen, Stage stage) {
  constexpr int64_t kBytes = sizeof(X);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(samples);
  const Complex64f* second = taps + 4 * int64_t{U} * rowLen;
  int64_t q = kBytes * start;
  if (U == 1) {
    q += table[0];
    for (uint64_t done = 0; done < count; done += 2) {
      simd::StoreOne(dst + done, ComplexAt<X, Y>(taps, second, base + q, f, stage));
      simd::StoreOne(dst + done + 1, ComplexAt<X, Y>(taps, second, base + q + table[1], f, stage));
      q += 2 * int64_t{table[1]};
    }
    return (q - table[0]) / kBytes;
  }
  int64_t o = 0;
  for (uint64_t done = 0; done < count; done += 2) {
    q += table[o];
    const int64_t r0 = o * rowLen, r1 = (o + 1) * rowLen;
    simd::StoreOne(dst + done, ComplexAt<X, Y>(taps + r0, second + r0, base + q, f, stage));
    simd::StoreOne(dst + done + 1, ComplexAt<X, Y>(taps + r1, second + r1, base + q + table[o + 1], f, stage));
    q += table[o + 1];
    o += 2;
    if (o == 4 * int64_t{U}) q += table[o], o = 0;
  }
  return q / kBytes;
}

}  // namespace

// 64f and 64fc data.
int64_t ownsFIRMRKind1_64f(const double* taps, const double* samples, double* dst, uint64_t count,
                           const int32_t* table, const int32_t* tableEnd, int64_t start, int g) {
  return Kind1<true>(taps, samples, dst, count, table, tableEnd, start, g, AsDouble{});
}
int64_t ownsFIRMRKind2_64f(const double* taps, const double* samples, double* dst, uint64_t count, int64_t start,
                           int f, int stride) {
  return Kind2(taps, samples, dst, count, start, f, stride, AsDouble{});
}
int64_t ownsFIRMRKind3_64f(const double* taps, const double* samples, double* dst, uint64_t count,
                           const int32_t* table, const int32_t* tableEnd, int64_t start, int f) {
  return Kind3<true>(taps, samples, dst, count, table, tableEnd, start, f, AsDouble{});
}
int64_t ownsFIRMRCplx_64fc(const Complex64f* taps, const Complex64f* samples, Complex64f* dst, uint64_t count,
                           const int32_t* table, int upFactor, int64_t start, int f, int rowLen) {
  return Cplx(taps, samples, dst, count, table, upFactor, start, f, rowLen, AsDouble{});
}

// 32s and 32sc data.
int64_t ownsFIRMRKind1_64f32s_Sfs(const double* taps, const int32_t* samples, int32_t* dst, uint64_t count,
                                  const int32_t* table, const int32_t* tableEnd, int64_t start, int g,
                                  int scaleFactor) {
  return Kind1<false>(taps, samples, dst, count, table, tableEnd, start, g,
                      AsInt<int32_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRKind2_64f32s_Sfs(const double* taps, const int32_t* samples, int32_t* dst, uint64_t count,
                                  int64_t start, int f, int stride, int scaleFactor) {
  return Kind2(taps, samples, dst, count, start, f, stride, AsInt<int32_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRKind3_64f32s_Sfs(const double* taps, const int32_t* samples, int32_t* dst, uint64_t count,
                                  const int32_t* table, const int32_t* tableEnd, int64_t start, int f,
                                  int scaleFactor) {
  return Kind3<false>(taps, samples, dst, count, table, tableEnd, start, f,
                      AsInt<int32_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRCplx_64fc32sc_Sfs(const Complex64f* taps, const Complex32s* samples, Complex32s* dst,
                                   uint64_t count, const int32_t* table, int upFactor, int64_t start, int f,
                                   int rowLen, int scaleFactor) {
  return Cplx(taps, samples, dst, count, table, upFactor, start, f, rowLen,
              AsInt<int32_t>{frame::ScaleMultiplier(scaleFactor)});
}

// 16s and 16sc data.
int64_t ownsFIRMRKind1_64f16s_Sfs(const double* taps, const int16_t* samples, int16_t* dst, uint64_t count,
                                  const int32_t* table, const int32_t* tableEnd, int64_t start, int g,
                                  int scaleFactor) {
  return Kind1<false>(taps, samples, dst, count, table, tableEnd, start, g,
                      AsInt<int16_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRKind2_64f16s_Sfs(const double* taps, const int16_t* samples, int16_t* dst, uint64_t count,
                                  int64_t start, int f, int stride, int scaleFactor) {
  return Kind2(taps, samples, dst, count, start, f, stride, AsInt<int16_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRKind3_64f16s_Sfs(const double* taps, const int16_t* samples, int16_t* dst, uint64_t count,
                                  const int32_t* table, const int32_t* tableEnd, int64_t start, int f,
                                  int scaleFactor) {
  return Kind3<false>(taps, samples, dst, count, table, tableEnd, start, f,
                      AsInt<int16_t>{frame::ScaleMultiplier(scaleFactor)});
}
int64_t ownsFIRMRCplx_64fc16sc_Sfs(const Complex64f* taps, const Complex16s* samples, Complex16s* dst,
                                   uint64_t count, const int32_t* table, int upFactor, int64_t start, int f,
                                   int rowLen, int scaleFactor) {
  return Cplx(taps, samples, dst, count, table, upFactor, start, f, rowLen,
              AsInt<int16_t>{frame::ScaleMultiplier(scaleFactor)});
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
