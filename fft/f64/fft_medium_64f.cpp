// Entries of the double-precision medium kernels that no transform front end calls: the pair-split kernels of m7 and
// y8 and the quad-split kernels of e9 and l9 by themselves, their split-format forms, and the y8 stride-8 and final
// radix-8 kernels.
#include "frame/level.h"
#include "frame/simd.h"

#include "fft/fft.h"
#include "fft/f64/fft_medium_64f.h"
#include "fft/f64/fft_quad_64f.h"

namespace quillon::QUILLON_LEVEL_NS {

#if QUILLON_LEVEL == QUILLON_M7 || QUILLON_LEVEL == QUILLON_Y8
namespace {
// The pair kernels take the level as a template argument, so the choice between m7 and y8 is made
// at compile time. The enclosing #if admits only these two levels, which is why everything that is
// not m7 can be taken as y8 here.
constexpr fft::Copy kPairCopy = QUILLON_LEVEL == QUILLON_M7 ? fft::kCopyM7 : fft::kCopyY8;
}  // namespace

// The direction is the kernel's first template argument, false for forward and true for inverse.
// It is fixed per entry, so no direction flag is passed at run time.
void ownsRadix4BitRevFwd_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                              double* work) {
  fft::f64::pair::Kernel<false, kPairCopy>(src, dst, n, tw, br, work);
}
void ownsRadix4BitRevInv_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                              double* work) {
  fft::f64::pair::Kernel<true, kPairCopy>(src, dst, n, tw, br, work);
}
// Real and imaginary parts travel in separate arrays, sources before destinations. The length is a
// plain int here, while the interleaved entries take int64_t.
void ownsRadix4BitRevFwd_64fc_Split(const double* sr, const double* si, double* dr, double* di, int n,
                                    const double* tw, const int32_t* br, double* work) {
  fft::f64::pair::SplitKernel<false, kPairCopy>(sr, si, dr, di, n, tw, br, work);
}
void ownsRadix4BitRevInv_64fc_Split(const double* sr, const double* si, double* dr, double* di, int n,
                                    const double* tw, const int32_t* br, double* work) {
  fft::f64::pair::SplitKernel<true, kPairCopy>(sr, si, dr, di, n, tw, br, work);
}
#endif

// e9 and l9: one quad-split source; l9 forms every twiddle product with fused multiply-adds.
#if QUILLON_LEVEL == QUILLON_E9 || QUILLON_LEVEL == QUILLON_L9
namespace {
// Turns the run-time switches into what the quad kernel expects: halfMoves picks one of two
// instantiations, while fused stays a run-time argument. Any nonzero value counts as on for either
// switch.
template <bool Inv>
void QuadRoads(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br, double* work,
               int fused, int halfMoves) {
  // The kernel wants the order k, not the length. For n = 1024 the 64-bit value has 53 leading
  // zeros, so k = 63 - 53 = 10. A length that is no power of two rounds down (1500 also gives 10),
  // and n must be positive because the builtin is undefined for zero.
  const int k = 63 - __builtin_clzll(static_cast<unsigned long long>(n));
  if (halfMoves) fft::f64::quad::Kernel<Inv, true>(src, dst, k, tw, br, work, fused != 0);
  else fft::f64::quad::Kernel<Inv, false>(src, dst, k, tw, br, work, fused != 0);
}
}  // namespace
// Fixes fused at 1 and halfMoves at 0, so a call equals ownsQuadRoadsFwd_64fc with those two
// values.
void ownsRadix4BitRevFwd_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                              double* work) {
  QuadRoads<false>(src, dst, n, tw, br, work, 1, 0);
}
void ownsRadix4BitRevInv_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                              double* work) {
  QuadRoads<true>(src, dst, n, tw, br, work, 1, 0);
}
// Leaves both switches to the caller, so each of the four combinations can be run on the same data
// and tables.
void ownsQuadRoadsFwd_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                           double* work, int fused, int halfMoves) {
  QuadRoads<false>(src, dst, n, tw, br, work, fused, halfMoves);
}
void ownsQuadRoadsInv_64fc(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                           double* work, int fused, int halfMoves) {
  QuadRoads<true>(src, dst, n, tw, br, work, fused, halfMoves);
}
// The split kernel receives the length n itself, not the order k that QuadRoads derives, and has
// neither of the two switches.
void ownsRadix4BitRevFwd_64fc_Split(const double* sr, const double* si, double* dr, double* di, int n,
                                    const double* tw, const int32_t* br, double* work) {
  fft::f64::quad::SplitKernel<false>(sr, si, dr, di, n, tw, br, work);
}
void ownsRadix4BitRevInv_64fc_Split(const double* sr, const double* si, double* dr, double* di, int n,
                                    const double* tw, const int32_t* br, double* work) {
  fft::f64::quad::SplitKernel<true>(sr, si, dr, di, n, tw, br, work);
}
#endif

#if QUILLON_LEVEL == QUILLON_Y8
// Takes the same argument list as ownsRadix4BitRevFwd_64fc but runs the stride-8 kernel, which is
// instantiated for y8 alone.
void ownsRadix4BitRevFwd_64fc_Stride8(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                                      double* work) {
  fft::f64::pair::Stride8<false>(src, dst, n, tw, br, work);
}
void ownsRadix4BitRevInv_64fc_Stride8(const double* src, double* dst, int64_t n, const double* tw, const int32_t* br,
                                      double* work) {
  fft::f64::pair::Stride8<true>(src, dst, n, tw, br, work);
}
// Reads two split arrays but writes through a single dst pointer, and needs no work area from the
// caller.
void ownsRadix4BitRevFwd_64fc_SplitStride8(const double* sr, const double* si, double* dst, int64_t n,
                                           const double* tw, const int32_t* br) {
  fft::f64::pair::SplitStride8<false>(sr, si, dst, n, tw, br);
}
void ownsRadix4BitRevInv_64fc_SplitStride8(const double* sr, const double* si, double* dst, int64_t n,
                                           const double* tw, const int32_t* br) {
  fft::f64::pair::SplitStride8<true>(sr, si, dst, n, tw, br);
}
// Runs only the final pass, from block to dst, so it takes neither a bit-reversal table nor a work
// area. Both a and n are int64_t and a comes first; swapping them would still compile.
void ownsRadix8FinalFwd_64fc(const double* block, double* dst, int64_t a, int64_t n, const double* rec) {
  fft::f64::pair::FinalRadix8<false>(block, a, n, rec, fft::f64::pair::ToInterleaved{dst});
}
void ownsRadix8FinalInv_64fc(const double* block, double* dst, int64_t a, int64_t n, const double* rec) {
  fft::f64::pair::FinalRadix8<true>(block, a, n, rec, fft::f64::pair::ToInterleaved{dst});
}
// The same final pass as the interleaved entry: only the output object passed last differs, and it
// decides how the results are stored.
void ownsRadix8FinalFwd_64fc_Split(const double* block, double* dr, double* di, int64_t a, int64_t n,
                                   const double* rec) {
  fft::f64::pair::FinalRadix8<false>(block, a, n, rec, fft::f64::pair::ToSplit{dr, di});
}
void ownsRadix8FinalInv_64fc_Split(const double* block, double* dr, double* di, int64_t a, int64_t n,
                                   const double* rec) {
  fft::f64::pair::FinalRadix8<true>(block, a, n, rec, fft::f64::pair::ToSplit{dr, di});
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
