// The l9 forward real codelet of 16 points (Perm out), plain form: the arithmetic of RealFwd<4, true, false> of
// fft_codelets.h step for step, each operation with the operand order that member has always had (so the same NaN
// comes out where two NaNs meet), reading the source and writing the destination directly (the general member
// copies the points to the stack and reads them back in wider pieces, which stalls on store forwarding). Defined in
// its own level source, so that its code does not change how the compiler builds the codelets of fft_32f.cpp.
#pragma once

namespace quillon::QUILLON_LEVEL_NS::fftc {

#if QUILLON_LEVEL >= 6
void RealFwd16L9(const float* src, float* dst);
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::fftc
