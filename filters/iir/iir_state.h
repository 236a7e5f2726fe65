// The IIR state record of every kind (arbitrary order or biquad cascade, single- or double-precision taps, real or
// complex), its identification words and the layout of each kind at each level: where the taps, the delay line, the
// block tables and the work buffers lie behind the 96-byte header, and how many bytes a state needs. Byte counts are
// formed in 64 bits, so that an order too large for a 32-bit byte count is refused instead of wrapping.
// Level-independent: included by the IIR level sources (the filters with single- and double-precision taps) and by
// tests.
#pragma once

#include <cstdint>

#include "quillon/types.h"

// The header. A state starts on a 32-byte boundary; the taps start 96 bytes after it, and the other areas follow as
// iir::LayoutFor gives them. At the generic level (0) only taps and delay line exist: the table and work-buffer
// pointers are neither written nor read there.
struct IIRState {
  int32_t id;            // identification word (iir::kII01 ...)
  void* taps;            // prepared taps: always the state's address + 96
  void* delayLine;       // transposed direct form II delay line (element type of the taps)
  int32_t order;         // N for arbitrary-order kinds; 2 * sectionCount for cascades
  void* ffTable;         // feed-forward block table (levels 1 to 6)
  void* fbTable;         // feedback (look-ahead) block table (levels 1 to 6)
  int32_t sectionCount;  // S for cascades; 0 for arbitrary-order kinds
  void* auxTable;        // third table: II02, II03, II04, II19 at levels 1 to 6; null otherwise
  void* workBuf;         // block work buffer (levels 1 to 6)
  void* workBuf2;        // second work buffer: II17 and II19 at levels 1 to 6; null otherwise
  int32_t owned;         // 1: the state is an allocated block that Free releases; 0: caller memory
  int32_t road;          // iir::kStepsOnly: every block takes one-sample steps (see iir_road.cpp); else blocks
};

namespace quillon::iir {

inline constexpr int32_t Word(char a, char b, char c, char d) {
  return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                              (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}
constexpr int32_t kII01 = Word('I', 'I', '0', '1');  // arbitrary order, 32f taps
constexpr int32_t kII02 = Word('I', 'I', '0', '2');  // biquad cascade, 32f taps
constexpr int32_t kII03 = Word('I', 'I', '0', '3');  // arbitrary order, 32fc taps
constexpr int32_t kII04 = Word('I', 'I', '0', '4');  // biquad cascade, 32fc taps
constexpr int32_t kII17 = Word('I', 'I', '1', '7');  // arbitrary order, 64f taps
constexpr int32_t kII18 = Word('I', 'I', '1', '8');  // biquad cascade, 64f taps (accepted, never built)
constexpr int32_t kII19 = Word('I', 'I', '1', '9');  // arbitrary order, 64fc taps
constexpr int32_t kII20 = Word('I', 'I', '2', '0');  // biquad cascade, 64fc taps (accepted, never built)
constexpr int32_t kII29 = Word('I', 'I', '2', '9');  // direct-form-I cascade, 32f taps (accepted, never built)
static_assert(kII01 == 0x49493031 && kII19 == 0x49493139 && kII29 == 0x49493239);
// `road` of a record whose block method is unsound for its taps (any other value: the block method where a block is
// long enough). A word rather than a flag, so that a record built by hand with the field unset keeps its blocks.
constexpr int32_t kStepsOnly = Word('S', 'T', 'E', 'P');
inline bool StepsOnly(const IIRState* st) { return st->road == kStepsOnly; }

// Whether a control-register word (MXCSR) keeps tiny values: results not flushed to zero, denormal operands not read
// as zero. Then (p - q) + 0 and (p + 0) - q are the same value, zeros' signs included, in every rounding direction;
// flushing makes them differ (a tiny negative p - q becomes -0 there, which the + 0 makes +0).
inline constexpr bool KeepsTinyValues(uint32_t csr) { return (csr & 0x8040u) == 0; }

constexpr int64_t kHeaderBytes = 96;
static_assert(sizeof(IIRState) <= kHeaderBytes);
// Alignment of the state's address inside the memory it is built in.
constexpr int64_t kStateAlign = 32;
// Samples of one block of the block filters (and elements of the work buffers of the single-precision kinds).
constexpr int32_t kBlock = 1024;

inline constexpr int64_t R16(int64_t x) { return (x + 15) & ~int64_t{15}; }
inline constexpr int64_t R32(int64_t x) { return (x + 31) & ~int64_t{31}; }

// Level classes: 0 generic, 1..4 128-bit, 5..6 256-bit.
inline constexpr bool IsWide(int level) { return level >= 5; }

// Whether a word names a cascade; the delay-line element size in bytes of a built kind.
inline constexpr bool IsCascade(int32_t word) { return word == kII02 || word == kII04; }
inline constexpr int64_t ElementBytes(int32_t word) {
  return word == kII01 || word == kII02 ? 4 : word == kII19 ? 16 : 8;
}

// Byte offsets from the state's address of the areas of a state; -1 for an area the kind or level does not have.
// `end` is the end of the last area.
struct IirLayout {
  int64_t taps, dly, ff, fb, aux, work, work2, end;
};

// What each kind holds. Normalised taps B_k = b_k / a0, A_k = a_k / a0, c_k = -A_k (c_k = 0 for k > N); x_{k,i}
// (k = 0..3, i = 0..N-1) is the coefficient of y[n-1-i] in y[n+k] when the feed-forward values are zero:
// x_{0,i} = c_{i+1}, x_{k,i} = sum over j = 1..k of c_j * x_{k-j,i} + c_{i+k+1}; h_1..h_3 = x_{0,0}, x_{1,0},
// x_{2,0}. Delay lines hold z[0..N-1] then a spare z[N] = 0 that nothing writes (cascades: z1, z2 per section).
//   II17 (64f): taps B_0..B_N, A_1..A_N; ffTable N+1 entries (B_j, B_j); fbTable N entries (x_{0,i}, x_{1,i},
//     x_{2,i}, x_{3,i}) then 1, h1, h2, h3, 0, 1, h1, h2, 0, 0, 1, h1; workBuf and workBuf2 1024 doubles each.
//   II19 (64fc): taps B_0..B_N, A_1..A_N; a complex p is stored mirrored as (Re p, Im p, Im p, Re p): ffTable N+1
//     entries mirrored B_j; fbTable N entries of 16 doubles, mirrored x_{0,i}, x_{1,i}, x_{2,i}, x_{3,i};
//     auxTable mirrored B_0, then for j = 1..N mirrored B_j and mirrored c_j; workBuf and workBuf2 N + 1024
//     Complex64f each.
// The single-precision kinds' tables are told with their builders and block kernels.

// Layout of a built kind (kII01, kII02, kII03, kII04, kII17, kII19) at a level for order n (section count for the
// cascades), n >= 1. Real order-2 states at levels 5 and 6 hold a 480-byte matrix as fbTable.
inline constexpr IirLayout LayoutFor(int32_t word, int level, int64_t n) {
  int64_t T = 0, D = 0, F = 0, B = 0, A = -1, W = 0, W2 = -1;
  const bool wide = IsWide(level);
  if (word == kII01) {
    T = R16(4 * (2 * n + 1)), D = R16(4 * (n + 1)), F = 16 * (n + 1);
    B = wide && n == 2 ? 480 : 16 * n + 48;
    W = 4096;
  } else if (word == kII02) {
    T = R16(20 * n), D = R16(8 * n), F = 48 * n, B = 80 * n, A = 32 * n, W = 4096;
  } else if (word == kII03) {
    T = R32(8 * (2 * n + 1)), D = R32(8 * (n + 1)), F = wide ? 64 * (n + 1) : 32 * (n + 1), B = 64 * n + 192;
    A = 32 * n + 64, W = 8192;
  } else if (word == kII04) {
    T = R32(40 * n), D = R32(16 * n), F = wide ? 192 * n : 96 * n, B = wide ? 320 * n : 192 * n, A = 80 * n;
    W = 8192;
  } else if (word == kII17) {
    T = 16 * n + 16, D = R16(8 * (n + 1)), F = 16 * n + 16, B = 32 * n + 96, W = 8192, W2 = 8192;
  } else {  // kII19
    T = 32 * n + 16, D = 16 * n + 16, F = 32 * n + 32, B = 128 * n, A = 64 * n + 128, W = 16 * n + 16384;
    W2 = W;
  }
  IirLayout o{kHeaderBytes, kHeaderBytes + T, -1, -1, -1, -1, -1, kHeaderBytes + T + D};
  if (level == 0) return o;
  int64_t at = o.end;
  o.ff = at, at += F;
  o.fb = at, at += B;
  if (A >= 0) o.aux = at, at += A;
  if (word == kII04 && wide) at = R32(at);
  o.work = at, at += W;
  if (W2 >= 0) o.work2 = at, at += W2;
  o.end = at;
  return o;
}

// Bytes a state of the kind needs at the level (what InitAlloc allocates, and what an Init buffer must hold with
// up to 32 bytes lost to the alignment of its start). Beyond INT32_MAX the state cannot be built.
inline constexpr int64_t StateSize(int32_t word, int level, int64_t n) {
  const IirLayout o = LayoutFor(word, 0, n);
  const int64_t TD = o.end - kHeaderBytes;  // taps and delay areas
  const bool wide = IsWide(level);
  switch (word) {
    case kII01:
      if (level == 0) return 128 + TD;
      return wide && n == 2 ? 128 + TD + 4664 : 128 + TD + 32 * n + 4200;
    case kII02: return level == 0 ? 128 + TD : 128 + TD + 160 * n + 4136;
    case kII03:
      if (level == 0) return 128 + TD;
      return wide ? 128 + TD + 160 * n + 8592 : 128 + TD + 128 * n + 8560;
    case kII04: return level == 0 ? 160 + TD : 160 + TD + 1184 * n + 8192;
    case kII17: return level == 0 ? 128 + TD : 128 + TD + 48 * n + 16496;
    default: return level == 0 ? 48 * n + 160 : 304 * n + 33088;  // kII19
  }
}

// Every area of a state fits the size with the start rounded up to 32 bytes.
inline constexpr bool SizesHold() {
  const int32_t words[] = {kII01, kII02, kII03, kII04, kII17, kII19};
  for (int32_t w : words)
    for (int level = 0; level <= 6; ++level)
      for (int64_t n = 1; n <= 40; ++n)
        if (LayoutFor(w, level, n).end + kStateAlign - 1 > StateSize(w, level, n)) return false;
  return true;
}
static_assert(SizesHold());
static_assert(StateSize(kII01, 0, 4) == 208 && StateSize(kII01, 1, 4) == 4536 && StateSize(kII01, 5, 4) == 4536);
static_assert(StateSize(kII01, 0, 2) == 176 && StateSize(kII01, 5, 2) == StateSize(kII01, 1, 2) + 400);
static_assert(StateSize(kII02, 0, 3) == 224 && StateSize(kII02, 1, 3) == 4840);
static_assert(StateSize(kII03, 0, 2) == 224 && StateSize(kII03, 1, 2) == 9040 && StateSize(kII03, 6, 2) == 9136);
static_assert(StateSize(kII04, 0, 2) == 288 && StateSize(kII04, 1, 2) == 10848);
static_assert(StateSize(kII17, 0, 3) == 224 && StateSize(kII17, 1, 3) == 16864);
static_assert(StateSize(kII19, 0, 1) == 208 && StateSize(kII19, 1, 1) == 33392);

}  // namespace quillon::iir
