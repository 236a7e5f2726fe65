// Single-rate FIR filters with single-precision real or complex taps: construction in the caller's buffer or an
// allocated block, release, block filtering (direct form, or overlap-save through the level's FFT for long filters
// and long calls), in-place filtering through the state's temporary, and one-sample filtering. The delay line is
// kept oldest first; a one-sample call writes each sample twice, L apart, so the window never has to be shifted,
// and a block call continues from that window and leaves it at the start of the delay area.
#include "frame/level.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fft/fft.h"
#include "filters/fir/fir.h"
#include "filters/fir/fir_overlap.h"
#include "frame/alloc.h"
#include "frame/simd.h"
#include "level_entries/mul.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

namespace {

using fir::FirLayout;
inline constexpr bool kWide = fir::IsWide(kLevel);
// Sets both the rounding of the staged length for real taps and the number of copies of each tap
// in the lane table, so the two change together.
inline constexpr int kLanes = kWide ? 8 : 4;
// Element traits: real taps and data, or complex.
template <class T>
struct Kind;
template <>
struct Kind<float> {
  static constexpr bool kComplex = false;
  static constexpr int32_t kWord = fir::kFI01;
  static constexpr int32_t kMultiRate = fir::kFI03;
  // kFftTaps is the shortest filter that gets an FFT and kFftSamples the shortest run that uses
  // it; both conditions must hold before overlap-save is taken.
  static constexpr int32_t kFftTaps = fir::kFftTapsReal;
  static constexpr int32_t kFftSamples = fir::kFftSamplesReal;
  using Spec = FFTSpecR_32f;
  static StatusCode GetSize(int o, int* s, int* i, int* w) { return ownsFFTGetSize_R_32f(o, 2, 0, s, i, w); }
  static StatusCode Init(Spec** p, int o, uint8_t* s, uint8_t* i) { return ownsFFTInit_R_32f(p, o, 2, 0, s, i); }
  // Allocated states let the FFT library own its spec, so unlike a spec placed in the caller's
  // block it must be released separately with Free.
  static StatusCode InitAlloc(Spec** p, int o) { return ownsFFTInitAlloc_R_32f(p, o, 2, 0); }
  static StatusCode BufSize(const Spec* p, int* n) { return ownsFFTGetBufSize_R_32f(p, n); }
  static StatusCode Free(Spec* p) { return ownsFFTFree_R_32f(p); }
  static StatusCode Fwd(const float* s, float* d, const Spec* p, uint8_t* w) {
    return ownsFFTFwd_RToPerm_32f(s, d, p, w);
  }
  static StatusCode Inv(const float* s, float* d, const Spec* p, uint8_t* w) {
    return ownsFFTInv_PermToR_32f(s, d, p, w);
  }
  // The real spectrum is packed into F floats, so it needs the product made for that packed order.
  static void Product(const float* taps, float* b, int F) { ownsMulPerm_32f_I(taps, b, F); }
  static void Direct(const FIRState* st, const float* w, float* o, int n) { ownsFIRDirect_32f(st, w, o, n); }
};
template <>
struct Kind<Complex32f> {
  static constexpr bool kComplex = true;
  static constexpr int32_t kWord = fir::kFI02;
  static constexpr int32_t kMultiRate = fir::kFI04;
  static constexpr int32_t kFftTaps = fir::kFftTapsComplex;
  static constexpr int32_t kFftSamples = fir::kFftSamplesComplex;
  using Spec = FFTSpecC_32fc;
  static StatusCode GetSize(int o, int* s, int* i, int* w) { return ownsFFTGetSize_C_32fc(o, 2, 0, s, i, w); }
  static StatusCode Init(Spec** p, int o, uint8_t* s, uint8_t* i) { return ownsFFTInit_C_32fc(p, o, 2, 0, s, i); }
  static StatusCode InitAlloc(Spec** p, int o) { return ownsFFTInitAlloc_C_32fc(p, o, 2, 0); }
  static StatusCode BufSize(const Spec* p, int* n) { return ownsFFTGetBufSize_C_32fc(p, n); }
  static StatusCode Free(Spec* p) { return ownsFFTFree_C_32fc(p); }
  static StatusCode Fwd(const Complex32f* s, Complex32f* d, const Spec* p, uint8_t* w) {
    return ownsFFTFwd_CToC_32fc(s, d, p, w);
  }
  static StatusCode Inv(const Complex32f* s, Complex32f* d, const Spec* p, uint8_t* w) {
    return ownsFFTInv_CToC_32fc(s, d, p, w);
  }
  // The block times the taps' spectrum by the level's element-wise product (the block is its first factor).
  static void Product(const Complex32f* taps, Complex32f* b, int F) { tulsMul_32fc_I(taps, b, F); }
  static void Direct(const FIRState* st, const Complex32f* w, Complex32f* o, int n) {
    ownsFIRDirect_32fc(st, w, o, n);
  }
};

template <class T>
int32_t StageLen(int32_t L) {
  // DirectRoad stages this many samples. For L = 10 complex taps give 12; real taps give 12 + 1 =
  // 13 with four lanes and 16 + 1 = 17 with eight.
  if constexpr (Kind<T>::kComplex) return (L + 3) & ~3;
  else return ((L + kLanes - 1) & ~(kLanes - 1)) + 1;
}

// The level's shifted and broadcast tap tables (the vector kernels read them with aligned loads).
void FillTables(FIRState* st, const float* h, int L, const fir::FirRegions& r) {
  float* rev = static_cast<float*>(st->tapsRev);
  float* lanes = static_cast<float*>(st->tapsLanes);
  // The shifted copies leave gaps between them, and the table must be cleared first so that these
  // read as zero taps.
  if constexpr (kLevel >= kU8) std::memset(rev, 0, static_cast<size_t>(r.T));
  for (int k = 0; k < L; ++k) rev[k] = h[L - 1 - k];
  if constexpr (kLevel >= kU8 && !kWide) {
    // P4 is a multiple of 4, so copy j starts at an index that is j modulo 4. For L = 5, P4 is 8
    // and the copies start at 0, 9, 18 and 27.
    const int P4 = (L + 6) & ~3;
    for (int j = 1; j < 4; ++j)
      for (int k = 0; k < L; ++k) rev[j * (P4 + 1) + k] = h[L - 1 - k];
  }
  if constexpr (kWide) {
    const int P8 = (L + 16) & ~7;
    // Row v holds the taps that sample v of a window meets in eight neighbouring outputs: output j
    // needs reversed tap v - j. With L = 3, row 2 is rev[2], rev[1], rev[0] and five zeros. Eight
    // outputs touch L + 7 samples, hence the row count.
    for (int v = 0; v < L + 7; ++v)
      for (int j = 0; j < 8; ++j)
        if (v - j >= 0 && v - j < L) rev[P8 + 8 * v + j] = h[L - 1 - (v - j)];
  }
  if (lanes)
    for (int k = 0; k < L; ++k)
      for (int q = 0; q < kLanes; ++q) lanes[kLanes * k + q] = h[k];
}

void FillTables(FIRState* st, const Complex32f* h, int L, const fir::FirRegions&) {
  Complex32f* rev = static_cast<Complex32f*>(st->tapsRev);
  for (int k = 0; k < L; ++k) rev[k] = h[L - 1 - k];
  float* lanes = static_cast<float*>(st->tapsLanes);
  if (!lanes) return;
  for (int k = 0; k < L; ++k) {
    const float re = h[k].re, im = h[k].im;
    // The first half scales a sample by the real part. The second half is meant for the sample
    // with its parts swapped: (w.im, w.re) times (-im, im) gives the remaining terms of the
    // complex product.
    const float rec[8] = {re, re, re, re, -im, im, -im, im};
    std::memcpy(lanes + 8 * k, rec, sizeof rec);
  }
  // 4L + 12 floats cover both tables that follow, including the padding between them, which is at
  // most 7 floats.
  std::memset(lanes + 8 * int64_t{L}, 0, (4 * size_t(L) + 12) * sizeof(float));
  // Rounding up to a multiple of 8 gives the second table the same alignment as the first. For L =
  // 3 the first uses floats 0 to 5 and the second starts at 8.
  st->swapOfs = (2 * L + 7) & ~7;
  float* conj = lanes + 8 * int64_t{L};
  float* swapped = conj + st->swapOfs;
  for (int k = 0; k < L; ++k) {
    // Multiplying a window element by element with conj and adding everything up gives the real
    // part of the output; the same with swapped gives the imaginary part.
    conj[2 * k] = rev[k].re;
    conj[2 * k + 1] = -rev[k].im;
    swapped[2 * k] = rev[k].im;
    swapped[2 * k + 1] = rev[k].re;
  }
}

template <class T>
StatusCode Build(FIRState** ppState, const T* pTaps, int L, const T* pDly, uint8_t* pBuffer) {
  using K = Kind<T>;
  // Init refuses a null buffer before it gets here, so null can only come from InitAlloc and
  // stands for a block of the library's own.
  const bool allocated = pBuffer == nullptr;
  typename K::Spec* spec = nullptr;
  int order = 0, F = 0, specBytes = 0, initBytes = 0, workBytes = 0;
  if (L >= K::kFftTaps) {
    order = fir::OrderFor(L);
    if (!allocated) {
      // In the caller's buffer the spec, its setup area and the work area all live in the block,
      // so their sizes go into the layout. A failed query clears them and leaves direct form.
      if (K::GetSize(order, &specBytes, &initBytes, &workBytes) == 0) F = 1 << order;
      else specBytes = initBytes = workBytes = 0;
    } else if (K::InitAlloc(&spec, order) == 0) {
      int w = 0;
      if (const StatusCode st = K::BufSize(spec, &w); st != 0) {
        // The spec is a separate allocation and no state refers to it yet, so it has to be freed
        // here before leaving.
        K::Free(spec);
        return st;
      }
      F = 1 << order;
      workBytes = K::kComplex ? static_cast<int>(fir::R16(w)) : w;
    } else {
      // Failing to build the FFT is not an error: F stays 0 and the filter runs in direct form.
      spec = nullptr;
    }
  }
  const FirLayout o = fir::LayoutFor(K::kComplex, kLevel, L, F, specBytes, initBytes, workBytes, allocated);
  uint8_t* S;
  if (allocated) {
    S = o.end <= INT32_MAX ? static_cast<uint8_t*>(frame::ownMalloc(static_cast<int32_t>(o.end))) : nullptr;
    if (!S) {
      // Without a block there is no state through which the spec could be released later.
      if (spec) K::Free(spec);
      return tulStsMemAllocErr;
    }
  } else {
    // StateBytes adds 15 bytes to the size it reports, which is the most that this alignment can
    // skip.
    S = static_cast<uint8_t*>(frame::ownAlignPtr(pBuffer, 16));
  }
  FIRState* st = fir::SetRecord(S, o, kLevel != kMX, K::kWord, L,
                                fir::TmpSamples(kLevel) * static_cast<int32_t>(sizeof(T)), workBytes, StageLen<T>(L),
                                allocated);
  *ppState = st;
  const fir::FirRegions r = fir::RegionsFor(K::kComplex, kLevel, L);
  FillTables(st, pTaps, L, r);
  T* dly = static_cast<T*>(st->dlyLine);
  if (pDly) {
    // The caller's newest sample, pDly[0], ends up last in the line, directly before the place
    // where new samples are staged.
    for (int k = 0; k < L; ++k) dly[k] = pDly[L - 1 - k];
  } else {
    std::memset(dly, 0, sizeof(T) * size_t(L));
  }
  // The spec can be built in the caller's block only now that the layout has fixed its address. A
  // failure falls back to direct form.
  if (F > 0 && !allocated && K::Init(&spec, order, S + o.spec, S + o.init) != 0) spec = nullptr;
  if (F == 0 || spec == nullptr) return tulStsNoErr;
  const StatusCode ts =
      fir::SetFftTaps<K>(st, spec, S + o.fftTaps, workBytes > 0 || K::kComplex ? S + o.work : nullptr, pTaps, L, F);
  if (ts != 0 && allocated) {
    // Both allocations are given back and the caller's pointer is cleared, as it was already set
    // to the state above.
    K::Free(spec);
    frame::ownFree(S);
    *ppState = nullptr;
    return ts;
  }
  return tulStsNoErr;
}

template <class T>
StatusCode Init(FIRState** ppState, const T* pTaps, int L, const T* pDly, uint8_t* pBuffer) {
  if (!ppState || !pTaps || !pBuffer) return tulStsNullPtrErr;
  if (L < 1) return tulStsFIRLenErr;
  return Build(ppState, pTaps, L, pDly, pBuffer);
}

template <class T>
StatusCode InitAlloc(FIRState** ppState, const T* pTaps, int L, const T* pDly) {
  if (!ppState || !pTaps) return tulStsNullPtrErr;
  if (L < 1) return tulStsFIRLenErr;
  return Build<T>(ppState, pTaps, L, pDly, nullptr);
}

// Overlap-save over n samples of a state that holds an FFT: blocks are copied, or transformed from the source.
template <class T>
struct SameType {
  using Sample = T;
  using Elem = T;
  using K = Kind<T>;
  // Source and transform share one type, so a block may be transformed directly from the caller's
  // array without a copy.
  static constexpr bool kFromSource = true;
  const typename K::Spec* spec;
  const T* taps;
  uint8_t* work;
  int F;
  static void Load(const T* s, T* d, int n) { std::memcpy(static_cast<void*>(d), s, sizeof(T) * size_t(n)); }
  static void Store(const T* s, T* d, int n) { std::memcpy(static_cast<void*>(d), s, sizeof(T) * size_t(n)); }
  // The forward transform reads from and writes B, so the source stays unchanged; the product and
  // the inverse then work in place on B.
  StatusCode TransformFrom(const T* from, T* B) const {
    if (StatusCode s = K::Fwd(from, B, spec, work); s < 0) return s;
    K::Product(taps, B, F);
    return K::Inv(B, B, spec, work);
  }
  StatusCode Transform(T* B) const { return TransformFrom(B, B); }
};

template <class T>
StatusCode OverlapSave(FIRState* st, const T* src, T* dst, int n) {
  const SameType<T> ops{static_cast<const typename Kind<T>::Spec*>(st->fftSpec), static_cast<const T*>(st->fftTaps),
                        static_cast<uint8_t*>(st->fftWork), st->fftLen};
  return fir_road::OverlapSave(st, src, dst, n, ops);
}

// Direct form: the first stageLen samples are staged behind the history, later windows are read from the source.
template <class T>
void DirectRoad(FIRState* st, const T* src, T* dst, int n) {
  const int L = st->tapsLen, N = st->stageLen;
  T* dly = static_cast<T*>(st->dlyLine);
  T* p = dly + st->dlyPos;
  st->dlyPos = 0;
  if (n > N) {
    // b is the number of outputs taken from the staged samples. With L = 5 and four lanes, real
    // taps stage 9 samples for 8 outputs, while complex taps stage 8 for 8.
    const int b = Kind<T>::kComplex ? N : N - 1;
    std::memcpy(p + L, src, sizeof(T) * size_t(N));
    Kind<T>::Direct(st, p + 1, dst, b);
    // Saving the history may overwrite the window at p, so it must follow the first kernel call. n
    // > N >= L guarantees that the source holds L samples.
    std::memcpy(dly, src + (n - L), sizeof(T) * size_t(L));
    // Output b needs the samples b - L + 1 to b. Because b is at least L, the window never reaches
    // before src; for L = 5 and b = 8 it starts at src[4].
    Kind<T>::Direct(st, src + (b - L + 1), dst + b, n - b);
  } else {
    std::memcpy(p + L, src, sizeof(T) * size_t(n));
    Kind<T>::Direct(st, p + 1, dst, n);
    // For short calls the old and new places of the history can overlap, so memmove is required.
    std::memmove(dly, p + n, sizeof(T) * size_t(L));
  }
}

StatusCode MultiRate(const float* src, float* dst, int n, FIRState* st) { return ownsFIRMRFilter_32f(src, dst, n, st); }
StatusCode MultiRate(const Complex32f* src, Complex32f* dst, int n, FIRState* st) {
  return ownsFIRMRFilter_32fc(src, dst, n, st);
}

template <class T>
StatusCode Filter(const T* src, T* dst, int n, FIRState* st) {
  using K = Kind<T>;
  if (!st || !src || !dst) return tulStsNullPtrErr;
  if (n < 1) return tulStsSizeErr;
  if (st->id == K::kMultiRate) return MultiRate(src, dst, n, st);
  if (st->id != K::kWord) return tulStsContextMatchErr;
  if (src != dst) {
    if (n >= K::kFftSamples && st->fftLen > 0) return OverlapSave(st, src, dst, n);
    DirectRoad(st, src, dst, n);
    return tulStsNoErr;
  }
  T* tmp = static_cast<T*>(st->tmpBuf);
  T* io = dst;
  // The capacity is counted in samples of T, and a longer in-place call is cut into chunks of that
  // size.
  const int cap = st->tmpBytes / static_cast<int>(sizeof(T));
  for (int done = 0; done < n;) {
    const int m = n - done < cap ? n - done : cap;
    const int rest = n - done - m;
    // The road is chosen anew for each chunk from the samples that remain after it, so a call may
    // start with overlap-save and finish in direct form. Both roads have to leave the same history
    // in the state for this to work.
    if (rest >= K::kFftSamples && st->fftLen > 0) {
      if (StatusCode s = OverlapSave(st, io + done, tmp, m); s != 0) return s;
    } else {
      DirectRoad(st, io + done, tmp, m);
    }
    // The chunk is the filter's input until the road returns, so the results can replace it only
    // now.
    std::memcpy(io + done, tmp, sizeof(T) * size_t(m));
    done += m;
  }
  return tulStsNoErr;
}

float OneReal(const float* r, const float* w, int L, int p) {
  auto P = [&](int i) { return r[i] * w[i]; };
  auto seq = [&](int from, int to, float s) {
    for (int i = from; i < to; ++i) s += P(i);
    return s;
  };
  if constexpr (kLevel == kMX) {
    if (L < 8) return seq(0, L, 0.0f);
    // c products are taken singly until the window position is a multiple of 4: p = 6 gives c = 2.
    // With L = 20, b is 20 - 18 % 8 = 18, so groups cover 2 to 17 and products 18 and 19 come
    // last.
    const int c = (4 - p % 4) % 4;
    if (L < c + 8) return seq(0, L, 0.0f);
    // The leading products are seeded into lane 0, so they are rounded together with that lane and
    // not added at the end.
    float A[4] = {seq(0, c, 0.0f), 0, 0, 0}, B[4] = {0, 0, 0, 0};
    const int b = L - ((L - c) % 8);
    for (int j = c; j < b; j += 8)
      for (int k = 0; k < 4; ++k) {
        A[k] += P(j + k);
        B[k] += P(j + 4 + k);
      }
    float T[4];
    for (int k = 0; k < 4; ++k) T[k] = A[k] + B[k];
    return seq(b, L, (T[0] + T[2]) + (T[1] + T[3]));
  } else {
    if (L < 12) return seq(0, L, 0.0f);
    float Q[4] = {0, 0, 0, 0};
    const int nb = L / 8 * 8;
    // For these window positions the products of each block move up by one lane. The exact sum is
    // unaffected, but the leftover products then join other lanes, which can alter the rounding.
    const bool rotate = p % 4 == 1;
    for (int j = 0; j < nb; j += 8)
      for (int m = 0; m < 4; ++m) Q[rotate ? (m + 1) % 4 : m] += P(j + 4 + m) + P(j + m);
    int j = nb;
    if (L & 4) {
      for (int k = 0; k < 4; ++k) Q[k] += P(j + k);
      j += 4;
    }
    if (L & 2) {
      Q[0] += P(j);
      Q[1] += P(j + 1);
      j += 2;
    }
    if (L & 1) Q[0] += P(j);
    return (Q[0] + Q[2]) + (Q[1] + Q[3]);
  }
}

Complex32f OneComplex(const Complex32f* r, const Complex32f* w, int L) {
  if constexpr (kLevel == kMX) {
    float re = 0, im = 0;
    // Serves both filters shorter than four taps and the leftovers of longer ones; it continues
    // from re and im, so the lanes must be joined into them first.
    auto tail = [&](int from) {
      for (int i = from; i < L; ++i) {
        re = (re + r[i].re * w[i].re) - r[i].im * w[i].im;
        im = (im + r[i].re * w[i].im) + r[i].im * w[i].re;
      }
    };
    if (L < 4) {
      tail(0);
      return {re, im};
    }
    float R[4] = {0, 0, 0, 0}, I[4] = {0, 0, 0, 0};
    const int nb = L / 4 * 4;
    for (int j = 0; j < nb; j += 4)
      for (int k = 0; k < 4; ++k) {
        const Complex32f t = r[j + k], x = w[j + k];
        R[k] += t.re * x.re - t.im * x.im;
        I[k] += t.re * x.im + t.im * x.re;
      }
    re = (R[0] + R[2]) + (R[1] + R[3]);
    im = (I[0] + I[2]) + (I[1] + I[3]);
    tail(nb);
    return {re, im};
  } else {
    float X[4] = {0, 0, 0, 0}, Y[4] = {0, 0, 0, 0};
    for (int i = 0; i < L; ++i) {
      // Even taps use lanes 0 and 1, odd taps lanes 2 and 3. The sign is put on the tap's
      // imaginary part, so the final join only adds.
      const int o = (i & 1) * 2;
      X[o] += w[i].re * r[i].re;
      X[o + 1] += w[i].im * -r[i].im;
      Y[o] += w[i].re * r[i].im;
      Y[o + 1] += w[i].im * r[i].re;
    }
    return {(X[0] + X[2]) + (X[1] + X[3]), (Y[0] + Y[2]) + (Y[1] + Y[3])};
  }
}

}  // namespace

namespace {

// The sizes must be gathered in the same way as in Build, or the reported count would not match
// the block that Build lays out.
template <class T>
int64_t StateBytes(int L, bool allocated) {
  using K = Kind<T>;
  int64_t F = 0;
  int spec = 0, init = 0, work = 0;
  if (L >= K::kFftTaps) {
    const int order = fir::OrderFor(L);
    if (!allocated) {
      if (K::GetSize(order, &spec, &init, &work) == 0) F = int64_t{1} << order;
      else spec = init = work = 0;
    } else if (typename K::Spec* p = nullptr; K::InitAlloc(&p, order) == 0) {
      // The allocated layout holds the work size of the built spec, as the construction does.
      if (K::BufSize(p, &work) == 0) F = int64_t{1} << order;
      else work = 0;
      K::Free(p);
      if (K::kComplex) work = static_cast<int>(fir::R16(work));
    }
  }
  if (allocated) return fir::LayoutFor(K::kComplex, kLevel, L, F, 0, 0, work, true).end;
  // The 15 extra bytes let Build move the start of the caller's buffer up to a multiple of 16; the
  // allocated size is returned without them.
  return fir::LayoutFor(K::kComplex, kLevel, L, F, spec, init, work, false).end + 15;
}

}  // namespace

int64_t ownsFIRStateBytes(int complex, int tapsLen, int allocated) {
  // Zero and negative lengths give -1, so callers must check the sign before they use the result
  // as a size.
  if (tapsLen < 1) return -1;
  return complex ? StateBytes<Complex32f>(tapsLen, allocated != 0) : StateBytes<float>(tapsLen, allocated != 0);
}

StatusCode tulsFIRInit_32f(FIRState** ppState, const float* pTaps, int tapsLen, const float* pDlyLine,
                           uint8_t* pBuffer) {
  return Init(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
}
StatusCode tulsFIRInit_32fc(FIRState** ppState, const Complex32f* pTaps, int tapsLen, const Complex32f* pDlyLine,
                            uint8_t* pBuffer) {
  return Init(ppState, pTaps, tapsLen, pDlyLine, pBuffer);
}
StatusCode tulsFIRInitAlloc_32f(FIRState** ppState, const float* pTaps, int tapsLen, const float* pDlyLine) {
  return InitAlloc(ppState, pTaps, tapsLen, pDlyLine);
}
StatusCode tulsFIRInitAlloc_32fc(FIRState** ppState, const Complex32f* pTaps, int tapsLen,
                                 const Complex32f* pDlyLine) {
  return InitAlloc(ppState, pTaps, tapsLen, pDlyLine);
}
StatusCode tulsFIRFree_32f(FIRState* pState) { return fir::Release<Kind<float>>(pState); }
StatusCode tulsFIRFree_32fc(FIRState* pState) { return fir::Release<Kind<Complex32f>>(pState); }

StatusCode tulsFIR_32f(const float* pSrc, float* pDst, int numIters, FIRState* pState) {
  return Filter(pSrc, pDst, numIters, pState);
}
StatusCode tulsFIR_32f_I(float* pSrcDst, int numIters, FIRState* pState) {
  if (!pState || !pSrcDst) return tulStsNullPtrErr;
  if (numIters < 1) return tulStsSizeErr;
  // Equal source and destination pointers lead Filter to work through the state's temporary.
  return tulsFIR_32f(pSrcDst, pSrcDst, numIters, pState);
}
StatusCode tulsFIR_32fc(const Complex32f* pSrc, Complex32f* pDst, int numIters, FIRState* pState) {
  return Filter(pSrc, pDst, numIters, pState);
}
StatusCode tulsFIR_32fc_I(Complex32f* pSrcDst, int numIters, FIRState* pState) {
  if (!pState || !pSrcDst) return tulStsNullPtrErr;
  if (numIters < 1) return tulStsSizeErr;
  return tulsFIR_32fc(pSrcDst, pSrcDst, numIters, pState);
}

StatusCode tulsFIROne_32f(float src, float* pDstVal, FIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  // Only single-rate states with real taps pass; the multi-rate identity that Filter accepts is
  // refused here.
  if (pState->id != fir::kFI01) return tulStsContextMatchErr;
  // The push comes before the read of dlyPos below, because OneReal groups its sums by the
  // position that belongs to the returned window.
  const float* w = fir::Push(pState, src);
  *pDstVal = OneReal(static_cast<const float*>(pState->tapsRev), w, pState->tapsLen, pState->dlyPos);
  return tulStsNoErr;
}

StatusCode tulsFIROne_32fc(Complex32f src, Complex32f* pDstVal, FIRState* pState) {
  if (!pState || !pDstVal) return tulStsNullPtrErr;
  if (pState->id != fir::kFI02) return tulStsContextMatchErr;
  // Unlike the real version, the complex sum does not depend on the window position, so only the
  // window and the length are passed on.
  const Complex32f* w = fir::Push(pState, src);
  *pDstVal = OneComplex(static_cast<const Complex32f*>(pState->tapsRev), w, pState->tapsLen);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
