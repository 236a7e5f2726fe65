// The FIR state record shared by the single-rate and multi-rate FIR filters, its identification words and the
// block layout of each kind at each level (byte counts in 64 bits, so that oversized filters are refused instead
// of wrapping). Level-independent: included by the FIR level sources and by tests.
#pragma once

#include <cstdint>

#include "quillon/types.h"

struct FIRState {
  int32_t id;          // identification word
  void* tapsRev;       // taps reversed (element k = tap L-1-k), then the level's shifted copies
  void* dlyLine;       // delay-line area: elements dlyPos .. dlyPos+L-1 hold the last L inputs, oldest first
  int32_t tapsLen;     // L >= 1
  int32_t stageLen;    // samples staged behind the history by a block call
  int32_t swapOfs;     // complex kinds, vector levels: float offset of the swapped taps in the lane table
  void* fftSpec;       // prepared FFT or null
  void* fftTaps;       // transformed taps or null
  int32_t fftLen;      // FFT length, or -1 for direct form only
  int32_t dlyPos;      // start of the history window
  void* mrData;        // null in single-rate states
  void* tapsLanes;     // lane table of the vector kernels, or null
  int32_t phaseLen;    // equals tapsLen in single-rate states
  void* fftBlock;      // block buffer of fftLen elements
  void* fftWork;       // FFT work buffer or null
  int32_t fftWorkSize; // byte size of the work buffer
  void* tmpBuf;        // output area of the in-place road
  void* fftArea;       // start of the FFT region
  int32_t owned;       // 1: allocated block released by Free
  void* tmpBuf2;       // double-precision real taps only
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
  int64_t at = kRecordBytes;
  o.taps = at;
  at += r.T;
  o.dly = at;
  at += r.D;
  if (allocated) {
    o.fftArea = at;
    at += (!complex && IsWide(level)) ? 32 : 16;
    o.lanes = at;
    at += r.X;
    o.spec = o.init = at;
  } else {
    o.lanes = at;
    at += r.X;
    o.fftArea = at;
    at += 16;
    o.spec = at;
    at += spec;
    o.init = at;
    at += init;
  }
  o.fftTaps = at;
  at += G;
  o.work = at;
  at += work;
  o.block = at;
  at += G;
  o.tmp = at;
  at += tmpBytes;
  o.end = at;
  return o;
}

}  // namespace quillon::fir
