// The element-loop kernels of the complex functions without a vector path: each element widened, computed by its
// double-complex routine in extended precision and narrowed; one kernel serves every table slot and level, so the
// results are bit-identical everywhere. The caller's MXCSR masks stay in force (an unmasked exception is delivered
// for what an element really raises); the flags 0-4 are cleared at exit. Sin, Cos, Sinh, Cosh, Pow and Powx
// report an element whose operand parts are all finite and nonzero and whose result has an infinite part
// (status 12 and the error hook, the element not read back).
#include "vecmath/code.h"

#include "vecmath/complex/element.h"
#include "vecmath/complex/fast/fast.h"
#include "vecmath/complex/fast/inverse.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_EX
namespace {

using vecmath::CplxRoutine;

// The overflow report of element i, after its store.
inline void Report(int& status, int i, const void* src1, const void* src2, Complex32f* dst, const char* tag) {
  status = tulStsOverflow;
  vecmath::ownsMathErrorHook(tulStsOverflow, i, src1, src2, dst, dst, tag);
}

// `fast`: the function's double-precision fast loop (fast/fast.h), taken when the call may use it.
template <CplxRoutine f, bool kReport>
StatusCode Unary(const Complex32f* src, Complex32f* dst, int len, L9::cfast::UnaryLoop fast = nullptr) {
  alignas(4) static char tag[4];  // the kernel's name for the hook: always the empty text
  if (len < 1) return tulStsSizeErr;
  if (!src || !dst) return tulStsNullPtrErr;
  int status = tulStsNoErr;
  {
    vecmath::X87Frame x87;
    if (fast && vecmath::ComplexFastPathWanted()) {
      status = fast(src, dst, len, tag);
    } else {
      for (int i = 0; i < len; ++i) {
        const Complex32f a = src[i];
        const bool regular = kReport && cplx::Regular(a);
        const Complex32f r = cplx::Step(f, a);
        dst[i] = r;
        if (regular && (cplx::IsInf(r.re) || cplx::IsInf(r.im))) Report(status, i, src, src, dst, tag);
      }
    }
  }
  cplx::ClearMxcsrFlags();
  return status;
}

}  // namespace

namespace {

// The slots of the functions computed one element at a time (EX only: every table of these functions names EX_HA).
template <vm::Accuracy F, CplxRoutine kElem, bool kB>
QUILLON_KERNEL_SELECTOR StatusCode UnaryKernel(const Complex32f* s, Complex32f* d, int n, L9::cfast::UnaryLoop loop) {
  if constexpr (F == vm::Accuracy::kHA) return Unary<kElem, kB>(s, d, n, loop);
  else return vm::NoKernel<F>();
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cAcosKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCAcos_64fc, false>(s, d, n, L9::cfast::AcosLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cAcoshKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCAcosh_64fc, false>(s, d, n, L9::cfast::AcoshLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cAsinKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCAsin_64fc, false>(s, d, n, L9::cfast::AsinLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cAsinhKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCAsinh_64fc, false>(s, d, n, L9::cfast::AsinhLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cAtanKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCAtan_64fc, false>(s, d, n, L9::cfast::AtanLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cLog10Kernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCLog10_64fc, false>(s, d, n, L9::cfast::Log10Loop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cTanKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCTan_64fc, false>(s, d, n, L9::cfast::TanLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cTanhKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCTanh_64fc, false>(s, d, n, L9::cfast::TanhLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cCosKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCCos_64fc, true>(s, d, n, L9::cfast::CosLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cCoshKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCCosh_64fc, true>(s, d, n, L9::cfast::CoshLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cSinKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCSin_64fc, true>(s, d, n, L9::cfast::SinLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cSinhKernel(const Complex32f* s, Complex32f* d, int n) {
  return UnaryKernel<F, vecmath::ownsCSinh_64fc, true>(s, d, n, L9::cfast::SinhLoop);
}
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cPowKernel(const Complex32f* src1, const Complex32f* src2, Complex32f* dst, int len) {
  if constexpr (F != vm::Accuracy::kHA) {
    return vm::NoKernel<F>();
  } else {
    alignas(4) static char tag[4];
    if (len < 1) return tulStsSizeErr;
    if (!src1 || !src2 || !dst) return tulStsNullPtrErr;
    int status = tulStsNoErr;
    {
      vecmath::X87Frame x87;
      if (vecmath::ComplexFastPathWanted()) {
        status = L9::cfast::PowLoop(src1, src2, Complex32f{}, dst, len, tag);
      } else {
        for (int i = 0; i < len; ++i) {
          const Complex32f a = src1[i], b = src2[i];
          const bool regular = cplx::Regular(a) && cplx::Regular(b);
          const Complex32f r = cplx::StepPow(a, b);
          dst[i] = r;
          if (regular && (cplx::IsInf(r.re) || cplx::IsInf(r.im))) Report(status, i, src1, src2, dst, tag);
        }
      }
    }
    cplx::ClearMxcsrFlags();
    return status;
  }
}

}  // namespace

// Written out by hand (SLOTS_BY_HAND): forwarded from a selector, its frame comes out laid out differently.
StatusCode own_tuls_cPowx_EX_HA(const Complex32f* src, Complex32f value, Complex32f* dst, int len) {
  alignas(4) static char tag[4];
  if (len < 1) return tulStsSizeErr;
  if (!src || !dst) return tulStsNullPtrErr;
  int status = tulStsNoErr;
  const bool regularValue = cplx::Regular(value);
  {
    vecmath::X87Frame x87;
    if (vecmath::ComplexFastPathWanted()) {
      status = L9::cfast::PowLoop(src, nullptr, value, dst, len, tag);
    } else {
      for (int i = 0; i < len; ++i) {
        const Complex32f a = src[i];
        const bool regular = regularValue && cplx::Regular(a);
        const Complex32f r = cplx::StepPow(a, value);
        dst[i] = r;
        if (regular && (cplx::IsInf(r.re) || cplx::IsInf(r.im))) Report(status, i, src, src, dst, tag);
      }
    }
  }
  cplx::ClearMxcsrFlags();
  return status;
}

#endif
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/cAcos.h"
#include "elemfun/kernel_slots/cAcosh.h"
#include "elemfun/kernel_slots/cAsin.h"
#include "elemfun/kernel_slots/cAsinh.h"
#include "elemfun/kernel_slots/cAtan.h"
#include "elemfun/kernel_slots/cLog10.h"
#include "elemfun/kernel_slots/cTan.h"
#include "elemfun/kernel_slots/cTanh.h"
#include "elemfun/kernel_slots/cCos.h"
#include "elemfun/kernel_slots/cCosh.h"
#include "elemfun/kernel_slots/cSin.h"
#include "elemfun/kernel_slots/cSinh.h"
#include "elemfun/kernel_slots/cPow.h"
