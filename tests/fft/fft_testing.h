// FFT test support: the engine entries of every level as one table per copy, a double-precision reference
// transform, guarded buffers and error measures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_plan_32f.h"
#include "quillon/status.h"
#include "quillon/types.h"

#define QUILLON_LEVEL_DECLS "fft/fft_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {

// Specs are handled as untyped pointers here; every entry is called through these shapes.
using GetSizeFn = StatusCode (*)(int, int, int, int*, int*, int*);
using InitFn = StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*);
using InitAllocFn = StatusCode (*)(void**, int, int, int);
using FreeFn = StatusCode (*)(void*);
using BufFn = StatusCode (*)(const void*, int*);
using ComplexFn = StatusCode (*)(const Complex32f*, Complex32f*, const void*, uint8_t*);
using RealFn = StatusCode (*)(const float*, float*, const void*, uint8_t*);
using ProductFn = StatusCode (*)(const float*, float*, int);
using SplitBitRevFn = void (*)(const float*, const float*, float*, float*, int, const float*, const int32_t*, float*);
using SplitInPlaceFn = void (*)(float*, float*, int64_t, const float*, float*);

struct FftCopy {
  const char* name;
  fft::Copy copy;
  GetSizeFn sizeC, sizeR;
  InitFn initC, initR;
  InitAllocFn allocC, allocR;  // allocC is null for the second slot-2 copy
  FreeFn freeC, freeR;
  BufFn bufC, bufR;
  ComplexFn fwdC, invC;
  RealFn fwdPerm, invPerm, fwdPack, invPack;
  ProductFn mulPackConj, mulPerm;
  SplitBitRevFn splitBitRevFwd = nullptr, splitBitRevInv = nullptr;  // SIMD levels only
  SplitInPlaceFn splitFwd = nullptr, splitInv = nullptr;
};

// The copies a level runs: its own, and at u8 and n8 also the second slot-2 copy.
std::vector<FftCopy> CopiesOfLevel(int level);

// Unnormalised DFT in double precision (sign -1 forward, +1 inverse): direct below 2^11 points, else radix 2.
std::vector<std::complex<double>> ReferenceDft(const std::vector<std::complex<double>>& x, int sign);

// Root-mean-square error of got against want, relative to the root-mean-square of want.
double RelativeRms(const float* got, const std::vector<std::complex<double>>& want, double scale);

// Orders to run for one copy and kind: in full every order up to `top`; in the light form every order up to the
// start of the medium range, then the first medium order, order 11, the last medium and the first large order.
std::vector<int> Orders(const fft::f32::CopyPlan& p, bool real, int top);

// Random input and its references, computed once per (kind, order).
struct Case {
  std::vector<float> x;                      // interleaved complex, or real samples
  std::vector<std::complex<double>> fwd, inv;  // DFT of x (complex) or of the real samples; inverse DFT (complex)
};
const Case& RandomCase(bool real, int order);

// Accepted relative RMS error of a transform of order `order`.
inline double Tolerance(int order) { return 2.5e-7 * (order + 2); }

// The Perm spectrum as interleaved complex values 0..N/2 (for comparison with a reference).
std::vector<float> PermAsComplex(const std::vector<float>& perm, int order);

// A spec of one copy, kind, order and flag in memory of its own.
struct Spec {
  std::vector<uint8_t> block;
  void* p = nullptr;
  int work = 0;
  Spec(const FftCopy& c, bool real, int order, int flag);
};

}  // namespace quillon::test
