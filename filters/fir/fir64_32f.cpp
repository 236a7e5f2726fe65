// FIR filters whose taps are double precision while the signal is single precision: states with real (FI17) and
// complex (FI18) taps built in the caller's buffer or an allocated block (the double-precision FFT of long filters
// always inside the block), their release, one-sample filtering, and block filtering. Samples are widened exactly,
// products and sums are double, and each output is rounded to single precision once: real results through the
// level's Convert_64f32f (clamped to the float range), complex ones part by part (beyond the range: infinities).
// Block calls run in direct form against a double history, or by overlap-save through the double FFT for long
// calls; the block filters also run the multi-rate states of the same tap type.
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fft/fft.h"
#include "filters/fir/fir.h"
#include "filters/fir/fir_overlap.h"
#include "frame/alloc.h"
#include "frame/simd.h"
#include "level_entries/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

inline constexpr bool kWide = fir::IsWide(kLevel);
// Only kL9 calls std::fma, which rounds a product and its sum once instead of twice, so the last
// bits of a result may differ between levels.
inline constexpr bool kFused = kLevel == kL9;

// Tap types: real double taps over float samples, complex double taps over complex float samples.
template <class Tap>
struct K64;
template <>
struct K64<double> {
  using Sample = float;
  static constexpr bool kComplex = false;
  static constexpr int32_t kWord = fir::kFI17;
  static constexpr int32_t kMultiRate = fir::kFI19;
  using Spec = FFTSpecR_64f;
  // The arguments 2 and 0 after the order must stay the same here and in Init, because the sizes
  // returned here lay out the memory that Init later fills.
  static StatusCode GetSize(int o, int* s, int* i, int* w) { return ownsFFTGetSize_R_64f(o, 2, 0, s, i, w); }
  static StatusCode Init(Spec** p, int o, uint8_t* s, uint8_t* i) { return ownsFFTInit_R_64f(p, o, 2, 0, s, i); }
  static StatusCode Free(Spec* p) { return ownsFFTFree_R_64f(p); }
  // A real block of F samples has a packed spectrum of F doubles, so the transform fits in place.
  // Product and Inv must use the same packed order, which a plain element-wise multiply would not
  // respect.
  static StatusCode Fwd(const double* s, double* d, const Spec* p, uint8_t* w) {
    return ownsFFTFwd_RToPerm_64f(s, d, p, w);
  }
  static StatusCode Inv(const double* s, double* d, const Spec* p, uint8_t* w) {
    return ownsFFTInv_PermToR_64f(s, d, p, w);
  }
  static void Product(const double* taps, double* b, int F) { ownsMulPerm_64f_I(taps, b, F); }
  static void KernelTaps(const double* h, int L, double* table) { ownsFIRKernelTaps_64f(h, L, table); }
  static double Widen(float x) { return x; }
  static void Widen(const float* s, double* d, int n) {
    // An empty run is skipped here and never reaches the conversion call.
    if (n > 0) tulsConvert_32f64f(s, d, n);
  }
  static void Round(const double* s, float* d, int n) {
    if (n > 0) tulsConvert_64f32f(s, d, n);
  }
  static StatusCode MultiRate(const float* s, float* d, int n, FIRState* st) {
    return ownsFIRMRFilter64f_32f(s, d, n, st);
  }
};
template <>
struct K64<Complex64f> {
  using Sample = Complex32f;
  static constexpr bool kComplex = true;
  static constexpr int32_t kWord = fir::kFI18;
  static constexpr int32_t kMultiRate = fir::kFI20;
  using Spec = FFTSpecC_64fc;
  static StatusCode GetSize(int o, int* s, int* i, int* w) { return ownsFFTGetSize_C_64fc(o, 2, 0, s, i, w); }
  static StatusCode Init(Spec** p, int o, uint8_t* s, uint8_t* i) { return ownsFFTInit_C_64fc(p, o, 2, 0, s, i); }
  static StatusCode Free(Spec* p) { return ownsFFTFree_C_64fc(p); }
  static StatusCode Fwd(const Complex64f* s, Complex64f* d, const Spec* p, uint8_t* w) {
    return ownsFFTFwd_CToC_64fc(s, d, p, w);
  }
  static StatusCode Inv(const Complex64f* s, Complex64f* d, const Spec* p, uint8_t* w) {
    return ownsFFTInv_CToC_64fc(s, d, p, w);
  }
  // b[k] = taps[k] * b[k]; the AVX2 level fuses one product into each part.
  static void Product(const Complex64f* taps, Complex64f* b, int F) {
    for (int k = 0; k < F; ++k) {
      // All four parts are read before b[k] is written, since b is both factor and result. For
      // taps (1, 2) and b (3, 4) the result is (1*3 - 2*4, 1*4 + 2*3) = (-5, 10).
      const double a = taps[k].re, c = b[k].re, bi = taps[k].im, d = b[k].im;
      if constexpr (kFused) {
        b[k].re = std::fma(a, c, -(bi * d));
        b[k].im = std::fma(a, d, bi * c);
      } else {
        b[k].re = a * c - bi * d;
        b[k].im = a * d + bi * c;
      }
    }
  }
  static void KernelTaps(const Complex64f* h, int L, double* table) { ownsFIRKernelTaps_64fc(h, L, table); }
  static Complex64f Widen(Complex32f x) { return {x.re, x.im}; }
  // The caller's arrays may lie at any byte offset.
  static void Widen(const Complex32f* s, Complex64f* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = Widen(simd::LoadOne(s + i));
  }
  static void Round(const Complex64f* s, Complex32f* d, int n) {
    for (int i = 0; i < n; ++i)
      simd::StoreOne(d + i, Complex32f{static_cast<float>(s[i].re), static_cast<float>(s[i].im)});
  }
  static StatusCode MultiRate(const Complex32f* s, Complex32f* d, int n, FIRState* st) {
    return ownsFIRMRFilter64fc_32fc(s, d, n, st);
  }
};

// ---- Construction -------------------------------------------------------------------------------------------

struct Sizing {
  // F == 0 means that the state gets no FFT; the three byte counts are then zero too, so the
  // layout reserves nothing for it.
  int order = 0, F = 0, spec = 0, init = 0, work = 0;
};

// Bytes and Build both call this, and the block is large enough only if both get the same answer.
// The result must therefore depend on nothing but L, the tap type and the level.
template <class Tap>
Sizing SizeFft(int L) {
  using K = K64<Tap>;
  Sizing z;
  // Filters below the level's threshold keep the zeroed sizing and run in direct form for calls of
  // any length.
  if (L < fir::FftTaps64(K::kComplex, kLevel)) return z;
  z.order = fir::OrderFor(L);
  // F is set only after the sizes are known. If the query fails, partly written sizes are cleared
  // and the filter falls back to direct form.
  if (K::GetSize(z.order, &z.spec, &z.init, &z.work) == 0) z.F = 1 << z.order;
  else z.spec = z.init = z.work = 0;
  return z;
}

// The size is 64-bit so that a very long filter can be compared with INT32_MAX before it is
// narrowed for the allocator.
template <class Tap>
int64_t Bytes(int L) {
  const Sizing z = SizeFft<Tap>(L);
  return fir::StateBytes64For(K64<Tap>::kComplex, kLevel, L, z.F, z.spec, z.init, z.work);
}

// Builds a state in a block that holds Bytes(L) bytes; never fails (an FFT that cannot be prepared is left out).
template <class Tap>
void Build(FIRState** ppState, const Tap* h, int L, const typename K64<Tap>::Sample* pDly, uint8_t* block,
           bool owned) {
  using K = K64<Tap>;
  const Sizing z = SizeFft<Tap>(L);
  const fir::Fir64Layout o = fir::Layout64For(K::kComplex, kLevel, L, z.F, z.spec, z.init, z.work);
  // The offsets in the layout count from the aligned address S and not from block, so the pointers
  // set below must all be derived from S.
  uint8_t* S = static_cast<uint8_t*>(frame::ownAlignPtr(block, fir::kAlign64));
  // The in-place area: for real taps both temporaries, which the FFT road fills.
  FIRState* st = fir::SetRecord(S, o, kLevel != kMX, K::kWord, L, static_cast<int32_t>(o.end - o.tmp), z.work,
                                ((L + 3) & ~3) + (K::kComplex ? 0 : 1), owned);
  *ppState = st;
  // Only real taps get a second temporary. The in-place direct road of Filter copies its input
  // there, while complex taps use the upper half of the first one.
  if constexpr (!K::kComplex) st->tmpBuf2 = S + o.tmp2;
  Tap* rev = static_cast<Tap*>(st->tapsRev);
  if constexpr (!K::kComplex) {
    if (kLevel >= kU8) {
      // A second reversed copy starts at the odd index Q + 1, so it is shifted by one double
      // against the first copy at index 0. For L = 5, Q is 6: twelve doubles are cleared, the
      // first copy fills 0 to 4 and the second 7 to 11. The clearing must come before both copies.
      const int Q = (L + 2) & ~1;
      std::memset(rev, 0, sizeof(double) * 2 * size_t(Q));
      for (int k = 0; k < L; ++k) rev[Q + 1 + k] = h[L - 1 - k];
    }
  }
  // The taps are reversed because the delay line is kept oldest first: a plain walk over rev[i] *
  // w[i] then pairs h[0] with the newest sample.
  for (int k = 0; k < L; ++k) rev[k] = h[L - 1 - k];
  // tapsLanes is null where the layout has no lane table; the kMX kernels read tapsRev instead.
  if (st->tapsLanes) K::KernelTaps(h, L, static_cast<double*>(st->tapsLanes));
  Tap* dly = static_cast<Tap*>(st->dlyLine);
  if (pDly) {
    // The caller passes the newest sample first, while the line holds the oldest first. With L =
    // 3, pDly[0] goes to dly[2] and pDly[2] to dly[0], so new samples continue at dly + L.
    for (int i = 0; i < L; ++i) dly[L - 1 - i] = K::Widen(simd::LoadOne(pDly + i));
  } else {
    std::memset(static_cast<void*>(dly), 0, sizeof(Tap) * size_t(L));
  }
  typename K::Spec* spec = nullptr;
  // The state is already complete for direct form at this point, so leaving early when the FFT is
  // absent or cannot be built still gives a working filter.
  if (z.F == 0 || K::Init(&spec, z.order, S + o.spec, S + o.init) != 0) return;
  fir::SetFftTaps<K>(st, spec, S + o.fftTaps, z.work > 0 ? S + o.work : nullptr, h, L, z.F);
}

template <class Tap>
StatusCode Init(FIRState** ppState, const Tap* pTaps, int L, const typename K64<Tap>::Sample* pDly,
                uint8_t* pBuffer) {
  // pDly is left out of the check because null is a valid request for a history of zeros.
  if (!ppState || !pTaps || !pBuffer) return tulStsNullPtrErr;
  if (L < 1) return tulStsFIRLenErr;
  // The last argument records that the block belongs to the caller; InitAlloc passes true for a
  // block of its own.
  Build(ppState, pTaps, L, pDly, pBuffer, false);
  return tulStsNoErr;
}

template <class Tap>
StatusCode InitAlloc(FIRState** ppState, const Tap* pTaps, int L, const typename K64<Tap>::Sample* pDly) {
  if (!ppState || !pTaps) return tulStsNullPtrErr;
  if (L < 1) return tulStsFIRLenErr;
  const int64_t bytes = Bytes<Tap>(L);
  // The allocator takes a 32-bit size, so a larger request is turned into null instead of being
  // truncated. It then reports the same status as a failed allocation.
  void* block = bytes <= INT32_MAX ? frame::ownMalloc(static_cast<int32_t>(bytes)) : nullptr;
  if (!block) return tulStsMemAllocErr;
  Build(ppState, pTaps, L, pDly, static_cast<uint8_t*>(block), true);
  return tulStsNoErr;
}

// ---- One-sample filtering ----------------------------------------------------------------------------------

// Sum of r[i] * w[i] in double: pairs of lanes, blocks of eight products.
double OneReal(const double* r, const double* w, int L, int p) {
  // Floating-point addition is not associative, so the grouping of the sums below is part of the
  // result. Regrouping them can change the last bits even though the products are the same.
  auto P = [&](int i) { return r[i] * w[i]; };
  auto seq = [&](int from, int to, double s) {
    for (int i = from; i < to; ++i) s += P(i);
    return s;
  };
  if constexpr (kLevel == kMX) {
    if (L < 8) return seq(0, L, 0.0);
    // When the window starts at an odd position, the first product is taken alone and the groups
    // of eight start at index 1.
    const int c = p % 2;
    if (L < c + 8) return seq(0, L, 0.0);
    double A[4][2] = {{c ? P(0) : 0.0, 0.0}, {0, 0}, {0, 0}, {0, 0}};
    // b is the end of the last full group. With L = 12 and c = 1 it is 12 - 11 % 8 = 9, so the
    // groups cover 1 to 8 and the products 9 to 11 are added one by one at the end.
    const int b = L - ((L - c) % 8);
    for (int j = c; j < b; j += 8)
      for (int a = 0; a < 4; ++a)
        for (int l = 0; l < 2; ++l) A[a][l] += P(j + 2 * a + l);
    double T[2];
    for (int l = 0; l < 2; ++l) T[l] = (A[0][l] + A[1][l]) + (A[2][l] + A[3][l]);
    return seq(b, L, T[0] + T[1]);
  } else {
    double Q[2] = {0, 0};
    // The bits of L pick the remaining steps: L = 15 takes one block of eight, then products 8 to
    // 11, then 12 and 13, and last product 14, which goes to lane 0.
    const int nb = L / 8 * 8;
    for (int j = 0; j < nb; j += 8)
      for (int l = 0; l < 2; ++l) Q[l] += (P(j + l) + P(j + 2 + l)) + (P(j + 4 + l) + P(j + 6 + l));
    int j = nb;
    if (L & 4) {
      for (int l = 0; l < 2; ++l) Q[l] += P(j + l) + P(j + 2 + l);
      j += 4;
    }
    if (L & 2) {
      for (int l = 0; l < 2; ++l) Q[l] += P(j + l);
      j += 2;
    }
    if (L & 1) Q[0] += P(j);
    return Q[0] + Q[1];
  }
}

// Double accumulator for one complex output; it is rounded to single precision only by the
// one-sample entry.
struct Cd {
  double re, im;
};
inline Cd operator+(Cd a, Cd b) { return {a.re + b.re, a.im + b.im}; }

// Sum of the complex products h[L-1-i] * w[i] in double, in the order of the level.
Cd OneComplex(const FIRState* st, const Complex64f* w, int L) {
  const Complex64f* r = static_cast<const Complex64f*>(st->tapsRev);
  if constexpr (kLevel == kMX) {
    double re = 0, im = 0;
    // The two products are added to the running sum one after the other, so the sum is rounded
    // twice per part. The loop for pairs instead forms each complex product first and adds it
    // once.
    auto single = [&](int i) {
      re = (re + r[i].re * w[i].re) - r[i].im * w[i].im;
      im = (im + r[i].re * w[i].im) + r[i].im * w[i].re;
    };
    // Init rejects lengths below one, so L is exactly 1 here and index 0 exists.
    if (L < 2) {
      single(0);
      return {re, im};
    }
    double R[2] = {0, 0}, I[2] = {0, 0};
    const int nb = L / 2 * 2;
    // Lane k collects the taps whose index has parity k; the lanes are joined only after the loop,
    // and an odd last tap is added to the joined sum.
    for (int j = 0; j < nb; j += 2)
      for (int k = 0; k < 2; ++k) {
        const Complex64f t = r[j + k], x = w[j + k];
        R[k] += t.re * x.re - t.im * x.im;
        I[k] += t.re * x.im + t.im * x.re;
      }
    re = R[0] + R[1];
    im = I[0] + I[1];
    if (L & 1) single(L - 1);
    return {re, im};
  } else if constexpr (kLevel == kM7) {
    // Lane records (re, im, im, re) of the taps in natural order, walked from the last tap down.
    const double* a = static_cast<const double*>(st->tapsLanes);
    double re = 0, im = 0;
    for (int i = 0; i < L; ++i) {
      // The records are in natural tap order while w is oldest first, so sample i needs record L -
      // 1 - i.
      const double* e = a + 4 * (L - 1 - i);
      re += w[i].re * e[0] - w[i].im * e[2];
      im += w[i].re * e[1] + w[i].im * e[3];
    }
    return {re, im};
  } else if constexpr (!kWide) {
    // Lane records (re, re, -im, im).
    const double* a = static_cast<const double*>(st->tapsLanes);
    // The minus sign is already stored in the record, so both parts are plain sums: w.re * re +
    // w.im * (-im) and w.im * re + w.re * im.
    auto q = [&](int i) -> Cd {
      const double* e = a + 4 * (L - 1 - i);
      return {w[i].re * e[0] + w[i].im * e[2], w[i].im * e[1] + w[i].re * e[3]};
    };
    Cd Q{0, 0};
    // For L = 7 one group of four is summed, then samples 4 and 5 as a pair, then sample 6 alone.
    const int nb = L / 4 * 4;
    for (int j = 0; j < nb; j += 4) Q = Q + ((q(j) + q(j + 1)) + (q(j + 2) + q(j + 3)));
    int j = nb;
    if (L & 2) {
      Q = Q + (q(j) + q(j + 1));
      j += 2;
    }
    if (L & 1) Q = Q + q(j);
    return Q;
  } else {
    auto fma = [](double a, double b, double c) { return std::fma(a, b, c); };
    if (L <= 4) {
      // Four taps at the fused level are kept in separate lanes and joined crosswise, 0 with 2 and
      // 1 with 3; the shorter lengths accumulate in sequence.
      if (kFused && L == 4) {
        double R[4], I[4];
        for (int i = 0; i < 4; ++i) {
          R[i] = fma(r[i].re, w[i].re, -(r[i].im * w[i].im));
          I[i] = fma(r[i].re, w[i].im, r[i].im * w[i].re);
        }
        return {(R[0] + R[2]) + (R[1] + R[3]), (I[0] + I[2]) + (I[1] + I[3])};
      }
      double re = 0, im = 0;
      for (int i = 0; i < L; ++i) {
        if constexpr (kFused) {
          // The product of the imaginary parts is rounded first and only the product of the real
          // parts is fused into the difference, so swapping the two would change the rounding.
          re = re + fma(r[i].re, w[i].re, -(r[i].im * w[i].im));
          im = im + fma(r[i].re, w[i].im, r[i].im * w[i].re);
        } else {
          re = (re + r[i].re * w[i].re) - r[i].im * w[i].im;
          im = (im + r[i].re * w[i].im) + r[i].im * w[i].re;
        }
      }
      return {re, im};
    }
    if (L <= 40) {
      // P sums t.re * (w.re, w.im), Q sums t.im * (w.re, w.im), each in two halves (even and odd taps of a group).
      Cd P[2] = {{0, 0}, {0, 0}}, Q[2] = {{0, 0}, {0, 0}};
      auto add = [&](Cd& p, Cd& q, int i, bool fused) {
        if (fused) {
          p = {fma(r[i].re, w[i].re, p.re), fma(r[i].re, w[i].im, p.im)};
          q = {fma(r[i].im, w[i].re, q.re), fma(r[i].im, w[i].im, q.im)};
        } else {
          p = {p.re + r[i].re * w[i].re, p.im + r[i].re * w[i].im};
          q = {q.re + r[i].im * w[i].re, q.im + r[i].im * w[i].im};
        }
      };
      const int nb = L / 4 * 4;
      // Taps alternate between the two halves by parity. At the fused level only the last two taps
      // of each group of four are fused; the first two are multiplied and added separately.
      for (int j = 0; j < nb; j += 4)
        for (int k = 0; k < 4; ++k) add(P[k & 1], Q[k & 1], j + k, kFused && k >= 2);
      Cd p = P[0] + P[1], q = Q[0] + Q[1];
      int j = nb;
      // Leftover taps go into the joined sums, not back into the halves: a pair is fused where the
      // level allows it, while a single last tap never is.
      if (L - j >= 2) {
        add(p, q, j, kFused);
        add(p, q, j + 1, kFused);
        j += 2;
      }
      if (j < L) add(p, q, j, false);
      // Q was multiplied by the imaginary parts of the taps, so it is turned by i before it is
      // added. For tap (1, 2) and sample (3, 4), p = (3, 4) and q = (6, 8), giving (3 - 8, 4 + 6)
      // = (-5, 10).
      return {p.re - q.im, p.im + q.re};
    }
    // Pairs of taps in four lanes: X (t.re w.re, t.im w.im), Y (t.im w.re, t.re w.im); two sets.
    double X[2][4] = {}, Y[2][4] = {};
    // Tap i + k uses lanes 2k and 2k + 1. No signs are applied here; the subtraction for the real
    // part waits until the final join.
    auto pair = [&](double* x, double* y, int i, bool fused) {
      for (int k = 0; k < 2; ++k) {
        const Complex64f t = r[i + k], v = w[i + k];
        const double px[2][2] = {{t.re, v.re}, {t.im, v.im}}, py[2][2] = {{t.im, v.re}, {t.re, v.im}};
        for (int l = 0; l < 2; ++l) {
          double& xs = x[2 * k + l];
          double& ys = y[2 * k + l];
          xs = fused ? fma(px[l][0], px[l][1], xs) : xs + px[l][0] * px[l][1];
          ys = fused ? fma(py[l][0], py[l][1], ys) : ys + py[l][0] * py[l][1];
        }
      }
    };
    // Eight taps are taken per step, two pairs for each set, with the second visit to a set fused
    // at the fused level. L = 47 runs as 40 taps in eights, then 4, then 2, then 1.
    const int n8 = L / 8 * 8;
    int j = 0;
    for (; j < n8; j += 8) {
      pair(X[0], Y[0], j, false);
      pair(X[1], Y[1], j + 2, false);
      pair(X[0], Y[0], j + 4, kFused);
      pair(X[1], Y[1], j + 6, kFused);
    }
    if (L - j >= 4) {
      pair(X[0], Y[0], j, false);
      pair(X[1], Y[1], j + 2, false);
      j += 4;
    }
    double x[4], y[4];
    // The two sets must be joined before the last pair and the last single tap, which are added to
    // the joined lanes.
    for (int l = 0; l < 4; ++l) x[l] = X[0][l] + X[1][l], y[l] = Y[0][l] + Y[1][l];
    if (L - j >= 2) {
      pair(x, y, j, kFused);
      j += 2;
    }
    if (j < L) {
      x[0] += r[j].re * w[j].re;
      x[1] += r[j].im * w[j].im;
      y[0] += r[j].im * w[j].re;
      y[1] += r[j].re * w[j].im;
    }
    // Odd x lanes hold products of two imaginary parts and are subtracted; the y lanes hold the
    // cross products and are all added.
    return {(x[0] - x[1]) + (x[2] - x[3]), (y[0] + y[1]) + (y[2] + y[3])};
  }
}

// ---- Block filtering ---------------------------------------------------------------------------------------

// Overlap-save through the state's double FFT: samples widened into the block, outputs rounded once.
template <class Tap>
struct Widening {
  using K = K64<Tap>;
  using Sample = typename K::Sample;
  using Elem = Tap;
  // The source is single precision and the transform is double, so a block cannot be transformed
  // straight from the caller's array; Load has to widen it first.
  static constexpr bool kFromSource = false;
  const typename K::Spec* spec;
  const Tap* taps;
  uint8_t* work;
  int F;
  static void Load(const Sample* s, Tap* d, int n) { K::Widen(s, d, n); }
  static void Store(const Tap* s, Sample* d, int n) { K::Round(s, d, n); }
  // The forward transform, the product and the inverse all work in place on the F elements of B.
  // Only a negative status stops the sequence after the forward step; the status of the inverse is
  // passed on as it is.
  StatusCode Transform(Tap* B) const {
    if (StatusCode s = K::Fwd(B, B, spec, work); s < 0) return s;
    K::Product(taps, B, F);
    return K::Inv(B, B, spec, work);
  }
  // Does no work and leaves the block untouched, in line with kFromSource being false; setting
  // that flag would require a real body here.
  StatusCode TransformFrom(const Sample*, Tap*) const { return tulStsNoErr; }
};

template <class Tap>
StatusCode OverlapSave(FIRState* st, const typename K64<Tap>::Sample* src, typename K64<Tap>::Sample* dst, int n) {
  const Widening<Tap> ops{static_cast<const typename K64<Tap>::Spec*>(st->fftSpec),
                          static_cast<const Tap*>(st->fftTaps), static_cast<uint8_t*>(st->fftWork), st->fftLen};
  return fir_road::OverlapSave(st, src, dst, n, ops);
}

// Kernels of the direct road: from the double history, and from the caller's samples (widened as read).
void History(const FIRState* st, const double* x, double* out, int N) {
  // kMX kernels take the reversed taps and the other levels the lane table, so the pointer must
  // match the level. x is the oldest sample of the first window, and output i reads x[i] to x[i +
  // L - 1].
  const double* t = static_cast<const double*>(kLevel == kMX ? st->tapsRev : st->tapsLanes);
  ownsFIRDirect_64f(t, x, out, N, st->tapsLen, 0);
}
void History(const FIRState* st, const Complex64f* x, Complex64f* out, int N) {
  const double* t = static_cast<const double*>(kLevel == kMX ? st->tapsRev : st->tapsLanes);
  ownsFIRDirect_64fc(t, x, out, N, st->tapsLen);
}
// Outputs of the float-input kernel, rounded into dst (the AVX2 level narrows inside its kernel).
void FromSource(const FIRState* st, const float* x, float* dst, double* tmp, int N) {
  const double* t = static_cast<const double*>(kLevel == kMX ? st->tapsRev : st->tapsLanes);
  if constexpr (kLevel == kL9) {
    // tmp is passed even though the results go straight to dst, so the caller must provide it at
    // this level too.
    ownsFIRDirectNarrow_64f32f(t, x, dst, tmp, N, st->tapsLen);
  } else {
    ownsFIRDirect_64f32f(t, x, tmp, N, st->tapsLen);
    K64<double>::Round(tmp, dst, N);
  }
}
void FromSource(const FIRState* st, const Complex32f* x, Complex32f* dst, Complex64f* tmp, int N) {
  const double* t = static_cast<const double*>(kLevel == kMX ? st->tapsRev : st->tapsLanes);
  ownsFIRDirect_64fc32fc(t, x, tmp, N, st->tapsLen);
  K64<Complex64f>::Round(tmp, dst, N);
}

// Direct form in blocks: the first headLen samples of a block are widened behind the history, the rest of the
// block is filtered from the caller's array.
template <class Tap>
void DirectRoad(FIRState* st, const typename K64<Tap>::Sample* src, typename K64<Tap>::Sample* dst, int n) {
  using K = K64<Tap>;
  // d is the number of outputs that come from the staged history and head the number of samples
  // staged. For L = 5, d is 8 and head is 9 with real taps or 8 with complex ones. Since d is at
  // least L, later windows lie wholly inside the source block.
  const int L = st->tapsLen, head = st->stageLen, d = (L + 3) & ~3;
  Tap* dly = static_cast<Tap*>(st->dlyLine);
  Tap* tmp = static_cast<Tap*>(st->tmpBuf);
  const int blockLen = fir::Block64(kLevel);
  for (int done = 0; done < n;) {
    const int B = n - done < blockLen ? n - done : blockLen;
    const auto* s = src + done;
    auto* o = dst + done;
    Tap* H = dly + st->dlyPos;
    // Only the first block may start at an offset left by one-sample calls. Each block leaves its
    // history at the start of the line, so the position is reset once H has been taken.
    st->dlyPos = 0;
    if (B > head) {
      K::Widen(s, H + L, head);
      // The line holds L old samples but a window needs only L - 1 of them plus the new one, so
      // filtering starts at H + 1.
      History(st, H + 1, tmp, d);
      // The last L samples become the next history. They may overwrite the area that H points
      // into, so the staged outputs must be computed first. B > head >= L keeps B - L from going
      // negative.
      K::Widen(s + (B - L), dly, L);
      K::Round(tmp, o, d);
      // Output d needs samples d + 1 - L to d; with L = 5 and d = 8 that is s[4] to s[8]. tmp is
      // reused here, so the staged outputs must already have been rounded into o.
      FromSource(st, s + (d + 1 - L), o + d, tmp, B - d);
    } else {
      K::Widen(s, H + L, B);
      History(st, H + 1, tmp, B);
      K::Round(tmp, o, B);
      // The newest L samples slide to the start of the line. Source and target overlap when the
      // block is short, which is why memmove is used: with L = 5, B = 2 and H at the start,
      // elements 2 to 6 move to 0 to 4.
      std::memmove(static_cast<void*>(dly), H + B, sizeof(Tap) * size_t(L));
    }
    done += B;
  }
}

template <class Tap>
StatusCode Filter(const typename K64<Tap>::Sample* src, typename K64<Tap>::Sample* dst, int n, FIRState* st) {
  using K = K64<Tap>;
  using S = typename K::Sample;
  if (!st || !src || !dst) return tulStsNullPtrErr;
  if (n < 1) return tulStsSizeErr;
  // Multi-rate states are handed over before the identity check, which would otherwise refuse
  // them.
  if (st->id == K::kMultiRate) return K::MultiRate(src, dst, n, st);
  if (st->id != K::kWord) return tulStsContextMatchErr;
  // A long call alone is not enough: fftLen is positive only if construction attached an FFT.
  const bool fft = n >= fir::FftSamples64(K::kComplex) && st->fftLen > 0;
  // Only equal pointers count as in-place, so the two arrays must be either the same or fully
  // separate.
  if (src != dst) {
    if (fft) return OverlapSave<Tap>(st, src, dst, n);
    DirectRoad<Tap>(st, src, dst, n);
    return tulStsNoErr;
  }
  S* io = dst;
  if (fft) {
    // Chunks through the FFT into the temporary (for real taps it runs on into the second temporary).
    S* out = static_cast<S*>(st->tmpBuf);
    const int chunk = fir::FftChunk64(kLevel);
    for (int done = 0; done < n;) {
      // The road was chosen from the whole length n, so a short last chunk still goes through the
      // FFT.
      const int m = n - done < chunk ? n - done : chunk;
      // Any nonzero status ends the call, and by then the earlier chunks have already replaced
      // their input and moved the history on.
      if (StatusCode s = OverlapSave<Tap>(st, io + done, out, m); s != 0) return s;
      std::memcpy(static_cast<void*>(io + done), out, sizeof(S) * size_t(m));
      done += m;
    }
    return tulStsNoErr;
  }
  // Chunks copied aside, then filtered back into the buffer in direct form.
  S* copy = K::kComplex ? reinterpret_cast<S*>(static_cast<uint8_t*>(st->tmpBuf) + st->tmpBytes / 2)
                        : static_cast<S*>(st->tmpBuf2);
  const int chunk = fir::Chunk64(kLevel);
  for (int done = 0; done < n;) {
    const int m = n - done < chunk ? n - done : chunk;
    std::memcpy(static_cast<void*>(copy), io + done, sizeof(S) * size_t(m));
    // Outputs go straight into the caller's buffer, which is possible because the input of this
    // chunk is now read only from the copy.
    DirectRoad<Tap>(st, copy, io + done, m);
    done += m;
  }
  return tulStsNoErr;
}

}  // namespace

int64_t ownsFIRStateBytes64(int complex, int tapsLen) {
  // -1 marks an invalid length, which cannot be confused with a byte count.
  if (tapsLen < 1) return -1;
  return complex ? Bytes<Complex64f>(tapsLen) : Bytes<double>(tapsLen);
}

StatusCode tulsFIRInit64f_32f(FIRState** ppState, const double* pTaps, int tapsLen, const float* pDlyLine,
                              uint8_t* pBuffer) {
  return Init(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
}
StatusCode tulsFIRInit64fc_32fc(FIRState** ppState, const Complex64f* pTaps, int tapsLen,
                                const Complex32f* pDlyLine, uint8_t* pBuffer) {
  return Init(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
}
StatusCode tulsFIRInitAlloc64f_32f(FIRState** ppState, const double* pTaps, int tapsLen, const float* pDlyLine) {
  return InitAlloc(ppState, pTaps, tapsLen, pDlyLine);
}
StatusCode tulsFIRInitAlloc64fc_32fc(FIRState** ppState, const Complex64f* pTaps, int tapsLen,
                                     const Complex32f* pDlyLine) {
  return InitAlloc(ppState, pTaps, tapsLen, pDlyLine);
}
StatusCode tulsFIRFree64f_32f(FIRState* pState) { return fir::Release<K64<double>>(pState); }
StatusCode tulsFIRFree64fc_32fc(FIRState* pState) { return fir::Release<K64<Complex64f>>(pState); }

StatusCode tulsFIROne64f_32f(float src, float* pDstVal, FIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  // One-sample filtering accepts only the single-rate identity; multi-rate states, which the block
  // call takes, are refused.
  if (pState->id != fir::kFI17) return tulStsContextMatchErr;
  // The push has to come first: it stores the sample and yields the window, and dlyPos is read
  // afterwards for the grouping in OneReal.
  const double* w = fir::Push(pState, static_cast<double>(src));
  *pDstVal = static_cast<float>(
      OneReal(static_cast<const double*>(pState->tapsRev), w, pState->tapsLen, pState->dlyPos));
  return tulStsNoErr;
}

StatusCode tulsFIROne64fc_32fc(Complex32f src, Complex32f* pDstVal, FIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  if (pState->id != fir::kFI18) return tulStsContextMatchErr;
  const Complex64f* w = fir::Push(pState, Complex64f{src.re, src.im});
  const Cd y = OneComplex(pState, w, pState->tapsLen);
  *pDstVal = {static_cast<float>(y.re), static_cast<float>(y.im)};
  return tulStsNoErr;
}

StatusCode tulsFIR64f_32f(const float* pSrc, float* pDst, int numIters, FIRState* pState) {
  return Filter<double>(pSrc, pDst, numIters, pState);
}
StatusCode tulsFIR64f_32f_I(float* pSrcDst, int numIters, FIRState* pState) {
  if (!pState || !pSrcDst) return tulStsNullPtrErr;
  if (numIters < 1) return tulStsSizeErr;
  // Passing the same pointer twice is what selects the in-place branch of Filter.
  return tulsFIR64f_32f(pSrcDst, pSrcDst, numIters, pState);
}
StatusCode tulsFIR64fc_32fc(const Complex32f* pSrc, Complex32f* pDst, int numIters, FIRState* pState) {
  return Filter<Complex64f>(pSrc, pDst, numIters, pState);
}
StatusCode tulsFIR64fc_32fc_I(Complex32f* pSrcDst, int numIters, FIRState* pState) {
  if (!pState || !pSrcDst) return tulStsNullPtrErr;
  if (numIters < 1) return tulStsSizeErr;
  return tulsFIR64fc_32fc(pSrcDst, pSrcDst, numIters, pState);
}

}  // namespace quillon::QUILLON_LEVEL_NS
