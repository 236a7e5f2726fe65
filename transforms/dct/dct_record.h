// The DCT transform record (DCTSpec_32f), the same at every level. Init builds it at the first 64-byte boundary of
// the caller's block: a 96-byte header, then (from 128 bytes on) the tables of the record's road and, on the two
// FFT roads, the embedded FFT spec. Every table pointer points into the record's own block.
#pragma once

#include <cstdint>

#include "quillon/types.h"

namespace quillon::dct {

inline constexpr int32_t kIdForward = 21;
inline constexpr int32_t kIdInverse = 22;
inline constexpr int kHeaderBytes = 96;
inline constexpr int kTableOffset = 128;

struct Record {
  int32_t id;              // 21 forward, 22 inverse; 0 once released
  int32_t len;             // N
  int32_t hint;            // the caller's hint, stored and not used
  int32_t workSize;        // bytes of work buffer one transform call needs (from a 64-byte boundary)
  int32_t isOwned;         // 1 when InitAlloc built it
  float invSqrtLen;        // 1 / sqrt(N) (estimate and one Newton step)
  float sqrtTwoOverLen;    // sqrt(2 / N)
  int32_t isCodelet;       // N = 1, 2, 4, 8
  int32_t isPow2;          // N a power of two from 16
  int32_t isChirp;         // N not a power of two, from the level's threshold on
  int32_t chirpFftLen;     // B, the complex FFT length of the chirp road
  int32_t reserved;
  float* cosTable;              // direct road: cos(2 pi i / 4N), i < 4N
  Complex32f* twiddleTable;     // power-of-two road: N/2 entries; chirp road: M entries
  Complex32f* splitTable;       // chirp road: M entries
  Complex32f* chirpTable;       // chirp road: exp(-i pi m^2 / M), m < M
  Complex32f* chirpSpectrum;    // chirp road: B entries, the scaled spectrum of the chirp filter
  void* fftSpec;                // the embedded real (power of two) or complex (chirp) FFT spec
};
static_assert(sizeof(Record) == kHeaderBytes);

}  // namespace quillon::dct
