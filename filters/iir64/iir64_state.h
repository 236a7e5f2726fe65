// The fields of an IIR state with double-precision taps as the filters of this folder read them: words II17 and
// II19 (built by the IIRInit64f/64fc operations) and II18 and II20 (biquad cascades, accepted as they are found:
// per section five taps, two delay values, three numerator entries, the order-2 recursion table and the one-sample
// table in the third table). Level-independent.
#pragma once

#include "filters/iir/iir_state.h"
#include "filters/iir64/iir64.h"

namespace quillon::iir64 {

// False when the state's word is not one of the real kinds.
inline bool RealViewOf(IIRState* s, RealView* v, bool* biquad) {
  if (s->id != iir::kII17 && s->id != iir::kII18) return false;
  *biquad = s->id == iir::kII18;
  *v = RealView{static_cast<const double*>(s->taps),     static_cast<double*>(s->delayLine),
                s->order,                                 s->sectionCount,
                static_cast<const double*>(s->ffTable),  static_cast<const double*>(s->fbTable),
                static_cast<const double*>(s->auxTable), static_cast<double*>(s->workBuf),
                static_cast<double*>(s->workBuf2),       iir::StepsOnly(s)};
  return true;
}

inline bool ComplexViewOf(IIRState* s, ComplexView* v, bool* biquad) {
  if (s->id != iir::kII19 && s->id != iir::kII20) return false;
  *biquad = s->id == iir::kII20;
  *v = ComplexView{static_cast<const Complex64f*>(s->taps), static_cast<Complex64f*>(s->delayLine),
                   s->order,                                 s->sectionCount,
                   static_cast<const double*>(s->ffTable),  static_cast<const double*>(s->fbTable),
                   static_cast<const double*>(s->auxTable), static_cast<Complex64f*>(s->workBuf),
                   static_cast<Complex64f*>(s->workBuf2),   iir::StepsOnly(s)};
  return true;
}

}  // namespace quillon::iir64
