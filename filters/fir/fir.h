// The FIR state record shared by the single-rate and multi-rate FIR filters, its identification words and the
// block layout of each kind at each level (byte counts in 64 bits, so that oversized filters are refused instead
// of wrapping), the setting up of a new single-rate record and of its FFT taps, and the release of a state.
// Level-independent: included by the FIR level sources and by tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/alloc.h"
#include "quillon/status.h"
#include "quillon/types.h"

// One record for single-rate and multi-rate states (FIRMRState is the same type): the words that every operation
// and Free read come first, then the fields of the rate the identification word names.
struct FIRState {
  int32_t id;          // identification word
  int32_t tapsLen;     // L >= 1
  void* tapsRev;       // taps reversed (element k = tap L-1-k), then the level's shifted copies
  void* dlyLine;       // single-rate: elements dlyPos .. dlyPos+L-1 hold the last L inputs, oldest first;
                       // multi-rate: phaseLen history samples, oldest first, then room for dlyInLen + 1 more
  void* fftSpec;       // prepared FFT or null (always null in a multi-rate state)
  void* fftTaps;       // transformed taps or null
  int32_t fftLen;      // FFT length, or -1 for direct form only
  int32_t dlyPos;      // start of the history window (0 in a multi-rate state)
  int32_t phaseLen;    // taps per polyphase branch; equals tapsLen in single-rate states
  int32_t owned;       // 1: allocated block released by Free
  void* tmpBuf;        // output area of the in-place road
  int32_t tmpBytes;    // bytes of that area: in-place calls never write more into it
  union {
    struct {                // single-rate words FI01, FI02, FI17, FI18
      int32_t stageLen;     // samples staged behind the history by a block call
      int32_t swapOfs;      // complex kinds, vector levels: float offset of the swapped taps in the lane table
      void* tapsLanes;      // lane table of the vector kernels, or null
      void* fftBlock;       // block buffer of fftLen elements
      void* fftWork;        // FFT work buffer or null
      void* fftArea;        // start of the FFT region
      void* tmpBuf2;        // double-precision real taps only
      int32_t fftWorkSize;  // byte size of the work buffer
    };
    struct {                // multi-rate words FI03, FI04, FI19, FI20
      int32_t upFactor;     // U
      int32_t downFactor;   // D
      void* startTable;     // where the windows of a period start (by kind and level)
      void* tapTable;       // the taps of every output of a period, zero-padded
      int32_t upPhase;      // uP
      int32_t downPhase;    // dP
      int32_t dlyInLen;     // samples a long call stages behind the history
      int32_t dlyOutLen;    // outputs computed from the staged samples (a multiple of 4U)
      int32_t windowLen;    // kind 1: window of a group; complex: tap slots per output
      int32_t kind;         // real taps: 1 shared window, 2 strided (U = 1), 3 indexed
    };
  };
};

namespace quillon::fir {

inline constexpr int32_t Word(char a, char b, char c, char d) {
  return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                              (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}
inline constexpr int32_t kFI01 = Word('F', 'I', '0', '1');  // real taps, real data
inline constexpr int32_t kFI02 = Word('F', 'I', '0', '2');  // complex taps, complex data
inline constexpr int32_t kFI03 = Word('F', 'I', '0', '3');  // multi-rate, real
inline constexpr int32_t kFI04 = Word('F', 'I', '0', '4');  // multi-rate, complex
inline constexpr int32_t kFI17 = Word('F', 'I', '1', '7');  // double-precision real taps
inline constexpr int32_t kFI18 = Word('F', 'I', '1', '8');  // double-precision complex taps
inline constexpr int32_t kFI19 = Word('F', 'I', '1', '9');
inline constexpr int32_t kFI20 = Word('F', 'I', '2', '0');
static_assert(kFI01 == 0x46493031 && kFI20 == 0x46493230);

inline constexpr int64_t kRecordBytes = 160;
static_assert(sizeof(FIRState) <= kRecordBytes);

// Taps count from which a state prepares an FFT; samples from which a block call (out of place) uses it.
inline constexpr int32_t kFftTapsReal = 64;
inline constexpr int32_t kFftTapsComplex = 16;
inline constexpr int32_t kFftSamplesReal = 512;
inline constexpr int32_t kFftSamplesComplex = 256;

// One multiply-add of the direct kernels, fused where the level's kernels fuse.
template <bool kFused, class R>
inline R MulAdd(R a, R b, R acc) {
  if constexpr (kFused) return std::fma(a, b, acc);
  else return acc + a * b;
}
// acc += t * v for complex values (any element types with re and im), in four multiply-adds.
template <bool kFused, class T, class V, class R>
inline void ComplexMulAdd(const T& t, const V& v, R& re, R& im) {
  re = MulAdd<kFused, R>(t.re, v.re, re);
  re = MulAdd<kFused, R>(-t.im, v.im, re);
  im = MulAdd<kFused, R>(t.re, v.im, im);
  im = MulAdd<kFused, R>(t.im, v.re, im);
}

// One-sample filtering: stores the sample (of the delay line's element type) twice, L apart, so that the window of
// the next output is always contiguous, advances the position modulo L and returns the window start.
template <class T>
inline const T* Push(FIRState* st, T x) {
  const int L = st->tapsLen;
  T* dly = static_cast<T*>(st->dlyLine);
  int p = st->dlyPos;
  dly[p] = x;
  dly[p + L] = x;
  if (++p >= L) p = 0;
  st->dlyPos = p;
  return dly + p;
}

// A pointer's address, for the kernels' alignment tests.
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline constexpr int64_t R16(int64_t x) { return (x + 15) & ~int64_t{15}; }
inline constexpr int64_t R32(int64_t x) { return (x + 31) & ~int64_t{31}; }

// Level classes: 0 mx, 1 m7, 2..4 u8 n8 y8, 5..6 e9 l9.
inline constexpr bool IsWide(int level) { return level >= 5; }

// Samples of the in-place temporary.
inline constexpr int32_t TmpSamples(int level) { return IsWide(level) ? 4224 : 4096; }

// FFT order of an L-tap filter: floor(log2 L) + 2.
inline constexpr int OrderFor(int64_t L) {
  int k = 2;
  while ((int64_t{1} << k) <= L) ++k;
  return k + 1;
}

// Lays regions out one after the other: each Take returns the offset of a region and moves past its bytes.
struct LayoutCursor {
  int64_t at;
  constexpr int64_t Take(int64_t bytes) {
    const int64_t p = at;
    at += bytes;
    return p;
  }
};

// The record of a single-rate state built at S from a layout o (FirLayout or Fir64Layout): the regions, the words
// of an L-tap filter of the given identification word with the window at position 0, and no FFT yet.
template <class Layout>
inline FIRState* SetRecord(uint8_t* S, const Layout& o, bool lanes, int32_t word, int32_t L, int32_t tmpBytes,
                           int32_t workBytes, int32_t stageLen, bool owned) {
  FIRState* st = reinterpret_cast<FIRState*>(S);
  st->tapsRev = S + o.taps;
  st->dlyLine = S + o.dly;
  st->tapsLanes = lanes ? S + o.lanes : nullptr;
  st->fftArea = S + o.fftArea;
  st->fftBlock = S + o.block;
  st->tmpBuf = S + o.tmp;
  st->tmpBytes = tmpBytes;
  st->fftSpec = nullptr;
  st->id = word;
  st->tapsLen = L;
  st->fftWorkSize = workBytes;
  st->phaseLen = L;
  st->dlyPos = 0;
  st->owned = owned ? 1 : 0;
  st->stageLen = stageLen;
  st->fftWork = nullptr;
  st->fftTaps = nullptr;
  st->fftLen = -1;
  return st;
}

// Gives a state its prepared FFT (K: the tap type's traits, Spec and Fwd): the spec, the work buffer (or none), and
// the L taps h zero-padded to F points and transformed forward into the FFT-taps region; fftLen becomes F when the
// transform succeeds. Returns the transform's status.
template <class K, class T>
inline StatusCode SetFftTaps(FIRState* st, typename K::Spec* spec, uint8_t* taps, uint8_t* work, const T* h, int L,
                             int F) {
  st->fftSpec = spec;
  st->fftTaps = taps;
  st->fftWork = work;
  T* ft = reinterpret_cast<T*>(taps);
  std::memcpy(static_cast<void*>(ft), h, sizeof(T) * size_t(L));
  std::memset(static_cast<void*>(ft + L), 0, sizeof(T) * size_t(F - L));
  const StatusCode s = K::Fwd(ft, ft, spec, work);
  if (s == 0) st->fftLen = F;
  return s;
}

// Byte offsets of the regions inside a block that starts at the record (S).
struct FirLayout {
  int64_t taps, dly, lanes, fftArea, spec, init, fftTaps, work, block, tmp, end;
};

// Taps table (T), delay region (D) and lane region (X) in bytes.
struct FirRegions {
  int64_t T, D, X;
};

inline constexpr FirRegions RegionsFor(bool complex, int level, int64_t L) {
  if (!complex) {
    const int64_t A = R16(4 * L);
    if (IsWide(level)) return {36 * ((L + 16) & ~int64_t{7}), 32 * L + 32, 8 * A};
    const int64_t D = R16(12 * L + 16);
    if (level == 0) return {A, D, 0};
    if (level == 1) return {A, D, 4 * A};
    return {16 * ((L + 6) & ~int64_t{3}), D, 4 * A};
  }
  const int64_t A = R16(8 * L);
  const int64_t D = R16(24 * L + 32);
  return {A, D, level == 0 ? 0 : 12 * A + 96};
}

// Layout of a single-precision state (real or complex) with an FFT of F points (0: none) whose spec, init and work
// sizes are given (the allocated layouts hold no spec: pass 0 for spec and init, and the work query's size).
inline constexpr FirLayout LayoutFor(bool complex, int level, int64_t L, int64_t F, int64_t spec, int64_t init,
                                     int64_t work, bool allocated) {
  const FirRegions r = RegionsFor(complex, level, L);
  const int64_t G = complex ? R16(8 * F) : R16(4 * F);
  const int64_t tmpBytes = int64_t{TmpSamples(level)} * (complex ? 8 : 4);
  FirLayout o{};
  LayoutCursor c{kRecordBytes};
  o.taps = c.Take(r.T);
  o.dly = c.Take(r.D);
  if (allocated) {
    o.fftArea = c.Take((!complex && IsWide(level)) ? 32 : 16);
    o.lanes = c.Take(r.X);
    o.spec = o.init = c.at;
  } else {
    o.lanes = c.Take(r.X);
    o.fftArea = c.Take(16);
    o.spec = c.Take(spec);
    o.init = c.Take(init);
  }
  o.fftTaps = c.Take(G);
  o.work = c.Take(work);
  o.block = c.Take(G);
  o.tmp = c.Take(tmpBytes);
  o.end = c.at;
  return o;
}

// States with double-precision taps (FI17 real, FI18 complex): samples of the direct block, the in-place chunks of
// the direct and FFT roads, and the FFT thresholds in taps (they depend on the level) and in samples.
inline constexpr int32_t Block64(int level) { return IsWide(level) ? 2112 : 2048; }
inline constexpr int32_t Chunk64(int level) { return IsWide(level) ? 4224 : 4096; }
inline constexpr int32_t FftChunk64(int level) { return IsWide(level) ? 8448 : 8192; }
inline constexpr int32_t FftTaps64(bool complex, int level) {
  return complex ? (level <= 1 ? 16 : 32) : (level <= 1 ? 32 : 64);
}
inline constexpr int32_t FftSamples64(bool complex) { return complex ? 256 : 512; }
// Record bytes in front of the first region, and the alignment of the record.
inline constexpr int64_t Record64(bool complex) { return complex ? 160 : 192; }
inline constexpr int64_t kAlign64 = 32;

// Layout of a double-precision-tap state in caller memory (also used inside the allocated block), with an FFT of F
// points (0: none) whose spec, construction and work sizes are given. The temporary holds one direct block of
// (complex) doubles and 16 spare bytes (real) or, in its upper half, the in-place copy (complex); real states keep
// their in-place copy in a second temporary right after it.
struct Fir64Layout {
  int64_t taps, dly, lanes, fftArea, spec, init, fftTaps, work, block, tmp, tmp2, end;
};
inline constexpr Fir64Layout Layout64For(bool complex, int level, int64_t L, int64_t F, int64_t spec, int64_t init,
                                         int64_t work) {
  const int64_t A = complex ? R32(16 * L) : R16(8 * L);
  const int64_t Q = (L + 2) & ~int64_t{1};
  const int64_t T = (!complex && level >= 2) ? 16 * Q : A;
  const int64_t D = complex ? R32(48 * L + 64) : R32(24 * L + 32);
  const int64_t X = level == 0 ? 0 : IsWide(level) ? 4 * A : 2 * A;
  const int64_t G = complex ? 16 * F : R16(8 * F);
  Fir64Layout o{};
  LayoutCursor c{Record64(complex)};
  o.taps = c.Take(T);
  o.dly = c.Take(D);
  o.lanes = c.Take(X);
  o.fftArea = c.Take(16);
  o.spec = c.Take(spec);
  o.init = c.Take(init);
  o.fftTaps = c.Take(G);
  o.work = c.Take(work);
  o.block = c.Take(G);
  o.tmp = c.Take(complex ? (IsWide(level) ? 67584 : 65536) : (IsWide(level) ? 16912 : 16400));
  o.tmp2 = c.Take(complex ? 0 : IsWide(level) ? 16896 : 16384);
  o.end = c.at;
  return o;
}

// Byte count of a double-precision-tap state (caller buffer or allocated block, 32 bytes of alignment included):
// the FFT terms F, spec, init and work are those of the level's FFT sizing (all 0 without FFT).
inline constexpr int64_t StateBytes64For(bool complex, int level, int64_t L, int64_t F, int64_t spec, int64_t init,
                                         int64_t work) {
  int64_t taps;
  if (complex) taps = (level == 0 ? 1 : IsWide(level) ? 5 : 3) * R32(16 * L);
  else if (level == 0) taps = R32(8 * L);
  else if (level == 1) taps = 3 * R32(8 * L);
  else taps = (IsWide(level) ? 96 : 64) * (L / 2 + 1);
  const int64_t fft = (complex ? 32 * F : 2 * R16(8 * F)) + spec + init + work;
  const int64_t constant = complex ? (IsWide(level) ? 67792 : 65744) : (IsWide(level) ? 34048 : 33024);
  return taps + (complex ? R32(48 * L + 64) : R32(24 * L + 32)) + fft + constant;
}

// Multi-rate states. Tap types: 0 real 32f (FI03), 1 real 64f (FI19), 2 complex 32fc (FI04), 3 complex 64fc (FI20).
inline constexpr bool MrComplex(int tapType) { return tapType >= 2; }
inline constexpr int64_t MrTapBytes(int tapType) { return tapType == 0 ? 4 : tapType == 3 ? 16 : 8; }
inline constexpr int64_t MrSampleBytes(int tapType) { return tapType >= 2 ? 8 : 4; }

// Real taps: 1 when the filter is long against the down factor (the taps' share L / (L + 3D) above 0.5 for U = 1,
// above 0.3 otherwise), else 2 (U = 1) or 3. The share is formed in the precision of the taps.
inline int MrKind(bool doubleTaps, int64_t L, int64_t U, int64_t D) {
  bool shared;
  if (doubleTaps) {
    const double x = static_cast<double>(L) / static_cast<double>(L + 3 * D);
    shared = U == 1 ? x > 0.5 : x > 0.3;
  } else {
    const float x = static_cast<float>(L) / static_cast<float>(L + 3 * D);
    shared = U == 1 ? x > 0.5f : static_cast<double>(x) > 0.3;
  }
  return shared ? 1 : (U == 1 ? 2 : 3);
}

// Quantities and byte offsets (from the record) of a multi-rate state, in 64 bits.
struct MrLayout {
  int64_t P;      // taps per phase, history length
  int64_t M;      // least multiple of U at least L + 3D
  int64_t G;      // kind 1 window: M / U
  int64_t N;      // complex: tap slots per output (P, rounded up to even in the vector layout)
  int64_t W;      // complex vector layout: the larger of U*N and M
  int64_t inLen;  // dlyInLen
  int64_t outLen; // dlyOutLen
  int64_t taps, table, start, dly, work, workBytes, end;
};

// kind: 1..3 for real taps, 0 for complex; vector: complex tables in the vector layout (every level but mx).
// Caller-memory states reserve behind the delay line the construction tables of the layout or the in-place output
// area (4096 samples), whichever is larger; allocated states reserve the in-place area of their type.
inline constexpr MrLayout MrLayoutFor(int tapType, int kind, bool vector, int64_t L, int64_t U, int64_t D,
                                      bool allocated) {
  MrLayout o{};
  const int64_t tb = MrTapBytes(tapType);
  o.P = (L + U - 1) / U;
  o.M = (L + 3 * D + U - 1) / U * U;
  o.G = o.M / U;
  const int64_t Q = (o.P + D - 1) / D, Q4 = (Q + 3) & ~int64_t{3};
  const int64_t B = kind == 1 ? o.G : o.P;
  o.inLen = 4 * D * (B / (4 * D) + 1) + 1 + D * (Q4 - Q);
  o.outLen = U * Q4;
  int64_t tableBytes, startBytes, dlyBytes, buildBytes, areaBytes;
  if (!MrComplex(tapType)) {
    o.N = o.P;
    o.W = o.M;
    tableBytes = 4 * tb * o.M;
    startBytes = kind == 1 ? R16(4 * (U + 1)) : 16 * U + 16;
    dlyBytes = R16(tb * (o.P + o.inLen + 1));
    buildBytes = kind == 1 ? 4 * tb * o.M : 32 * o.M;
    areaBytes = tapType == 1 ? 32768 : 16384;
  } else {
    o.N = vector ? (o.P + 1) & ~int64_t{1} : o.P;
    o.W = vector && U * o.N > o.M ? U * o.N : o.M;
    tableBytes = vector ? 8 * tb * o.W : 4 * tb * o.M;
    startBytes = 16 * U + 16;
    dlyBytes = R16(tb * (o.inLen + o.P + 1));
    buildBytes = 32 * o.W;
    areaBytes = tapType == 3 ? 65536 : 32768;
  }
  const int64_t inPlace = 4096 * MrSampleBytes(tapType);
  o.taps = kRecordBytes;
  o.table = o.taps + R16(tb * L);
  o.start = o.table + tableBytes;
  o.dly = o.start + startBytes;
  o.work = o.dly + dlyBytes;
  o.workBytes = allocated ? areaBytes : (buildBytes > inPlace ? buildBytes : inPlace);
  o.end = o.work + o.workBytes;
  return o;
}

// Release of a single-rate or multi-rate state of one tap type, K the level's traits of that type (kWord,
// kMultiRate, Spec and its Free): an allocated block releases its FFT spec, then itself; a state built in caller
// memory is only checked.
template <class K>
StatusCode Release(FIRState* st) {
  if (!st) return tulStsNullPtrErr;
  if (st->id != K::kWord && st->id != K::kMultiRate) return tulStsContextMatchErr;
  if (st->owned) {
    if (st->fftSpec) K::Free(static_cast<typename K::Spec*>(st->fftSpec));
    frame::ownFree(st);
  }
  return tulStsNoErr;
}

}  // namespace quillon::fir
