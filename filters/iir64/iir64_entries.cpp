// IIR filtering with double-precision taps: tulsIIR64f_32f, tulsIIR64fc_32fc, their in-place forms and the
// one-sample forms. Checks in this order: a null pointer (-8), then the length (-6), then the state's word (-17:
// nothing written). The generic level filters a whole call in one pass from the taps; the others cut it into blocks
// of at most 1024 samples for the block drivers. Real arbitrary-order filtering in place copies each block to the
// stack first; the other forms filter in place directly.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>

#include "filters/iir64/iir64.h"
#include "filters/iir64/iir64_state.h"
#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir64/iir64_kernels.inc"

namespace {

// Runs `block(done, length)` on consecutive blocks of at most 1024 samples.
template <class F>
inline void Blocks(int len, F block) {
  for (int done = 0; done < len; done += iir64::kBlock) block(done, std::min(iir64::kBlock, len - done));
}

StatusCode Real(const float* src, float* dst, int len, IIRState* state, bool inPlace) {
  if (state == nullptr || src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  iir64::RealView v;
  bool biquad = false;
  if (!iir64::RealViewOf(state, &v, &biquad)) return tulStsContextMatchErr;
  if constexpr (kLevel == kMX) {
    ownsIIRPass_64f32f(src, dst, len, v, biquad);
  } else if (biquad) {
    Blocks(len, [&](int at, int L) { ownsIIRBlockBiQuad_64f32f(src + at, dst + at, L, v); });
  } else if (inPlace) {
    Blocks(len, [&](int at, int L) {
      float copy[iir64::kBlock];
      tulsCopy_32f(dst + at, copy, L);
      ownsIIRBlock_64f32f(copy, dst + at, L, v);
    });
  } else {
    Blocks(len, [&](int at, int L) { ownsIIRBlock_64f32f(src + at, dst + at, L, v); });
  }
  return tulStsNoErr;
}

StatusCode Cplx(const Complex32f* src, Complex32f* dst, int len, IIRState* state) {
  if (state == nullptr || src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  iir64::ComplexView v;
  bool biquad = false;
  if (!iir64::ComplexViewOf(state, &v, &biquad)) return tulStsContextMatchErr;
  if constexpr (kLevel == kMX) {
    ownsIIRPass_64fc32fc(src, dst, len, v, biquad);
  } else if (biquad) {
    Blocks(len, [&](int at, int L) { ownsIIRBlockBiQuad_64fc32fc(src + at, dst + at, L, v); });
  } else {
    Blocks(len, [&](int at, int L) { ownsIIRBlock_64fc32fc(src + at, dst + at, L, v); });
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsIIR64f_32f(const float* pSrc, float* pDst, int len, IIRState* pState) {
  return Real(pSrc, pDst, len, pState, false);
}
StatusCode tulsIIR64f_32f_I(float* pSrcDst, int len, IIRState* pState) {
  return Real(pSrcDst, pSrcDst, len, pState, true);
}
StatusCode tulsIIR64fc_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, IIRState* pState) {
  return Cplx(pSrc, pDst, len, pState);
}
StatusCode tulsIIR64fc_32fc_I(Complex32f* pSrcDst, int len, IIRState* pState) {
  return Cplx(pSrcDst, pSrcDst, len, pState);
}

StatusCode tulsIIROne64f_32f(float src, float* pDstVal, IIRState* pState) {
  if (pState == nullptr || pDstVal == nullptr) return tulStsNullPtrErr;
  iir64::RealView v;
  bool biquad = false;
  if (!iir64::RealViewOf(pState, &v, &biquad)) return tulStsContextMatchErr;
  if constexpr (kLevel == kMX) ownsIIROneInline_64f32f(&src, pDstVal, v, biquad);
  else if (biquad) ownsIIROneBiQuad_64f32f(&src, pDstVal, v.oneTab, v.dly, (v.order + 1) / 2);
  else ownsIIROne_64f32f(&src, pDstVal, v.taps, v.dly, v.order);
  return tulStsNoErr;
}

StatusCode tulsIIROne64fc_32fc(Complex32f src, Complex32f* pDstVal, IIRState* pState) {
  if (pState == nullptr || pDstVal == nullptr) return tulStsNullPtrErr;
  iir64::ComplexView v;
  bool biquad = false;
  if (!iir64::ComplexViewOf(pState, &v, &biquad)) return tulStsContextMatchErr;
  if constexpr (kLevel == kMX) ownsIIROneInline_64fc32fc(&src, pDstVal, v, biquad);
  else if (biquad) ownsIIROneBiQuad_64fc32fc(&src, pDstVal, v.oneTab, v.dly, v.sections);
  else ownsIIROne_64fc32fc(&src, pDstVal, v.oneTab, v.dly, v.order);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
