// Pieces of the l9 real transforms built in their own level source (fft_real_l9.cpp), so that their code does not
// weigh on the compiler's inlining of the codelets and drivers of fft_32f.cpp. Each runs the arithmetic of the code
// it stands in for step for step.
#pragma once

#include <cstdint>

#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets {

#if QUILLON_LEVEL >= QUILLON_L9
// The forward real codelet of 16 points (Perm out), plain form: RealFwd<4, true, false> of fft_codelets.h reading
// the source and writing the destination directly (the general member copies the points to the stack and reads
// them back in wider pieces, which stalls on store forwarding).
void RealFwd16L9(const float* src, float* dst);

// The inverse real codelet of 16 points (Perm in), plain form: RealInv<4, true, false> of fft_codelets.h, likewise
// reading the source and writing the destination directly (src may equal dst).
void RealInv16L9(const float* src, float* dst);

// The forward split pass with the single table, eight pairs (k, M - k) at a time from k = 1 while k + 7 <= M/2: the
// vector steps of the driver's pass (the pair's sum and difference, the rotation by W^k, the two results), the
// table read in whole vectors. Returns the first k
// it left to the scalar loop.
int64_t SplitSingleFwdL9(const float* src, float* dst, int64_t m, const float* table);

// The inverse pre-pass with the single table, the same groups of eight pairs and the same steps as the driver's
// pass. Returns the first k it left to the scalar loop. src may equal dst.
int64_t SplitSingleInvL9(const float* src, float* dst, int64_t m, const float* table);

// The forward split pass with the two-level table, eight pairs (k, M - k) at a time from k = 1 while k + 7 <= M/2:
// the scalar steps of the driver's pass (W^k = C * F from the coarse and the fine table, then the half sums and
// differences and the rotation) on vectors. Returns the first k it left to the scalar loop.
int64_t SplitTwoLevelFwdL9(const float* src, float* dst, int64_t m, const float* table);

// The inverse pre-pass with the two-level table, the same groups of eight pairs: W^k = C * F as in the scalar
// loop, then the pair's sums, differences and rotation. Returns the first k it left to the scalar loop. src may equal dst.
int64_t SplitTwoLevelInvL9(const float* src, float* dst, int64_t m, const float* table);
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets
