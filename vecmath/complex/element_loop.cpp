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

StatusCode own_tuls_cAcos_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCAcos_64fc, false>(s, d, n, L9::cfast::AcosLoop);
}
StatusCode own_tuls_cAcosh_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCAcosh_64fc, false>(s, d, n, L9::cfast::AcoshLoop);
}
StatusCode own_tuls_cAsin_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCAsin_64fc, false>(s, d, n, L9::cfast::AsinLoop);
}
StatusCode own_tuls_cAsinh_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCAsinh_64fc, false>(s, d, n, L9::cfast::AsinhLoop);
}
StatusCode own_tuls_cAtan_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCAtan_64fc, false>(s, d, n, L9::cfast::AtanLoop);
}
StatusCode own_tuls_cLog10_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCLog10_64fc, false>(s, d, n, L9::cfast::Log10Loop);
}
StatusCode own_tuls_cTan_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCTan_64fc, false>(s, d, n, L9::cfast::TanLoop);
}
StatusCode own_tuls_cTanh_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCTanh_64fc, false>(s, d, n, L9::cfast::TanhLoop);
}
StatusCode own_tuls_cCos_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCCos_64fc, true>(s, d, n, L9::cfast::CosLoop);
}
StatusCode own_tuls_cCosh_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCCosh_64fc, true>(s, d, n, L9::cfast::CoshLoop);
}
StatusCode own_tuls_cSin_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCSin_64fc, true>(s, d, n, L9::cfast::SinLoop);
}
StatusCode own_tuls_cSinh_EX_HA(const Complex32f* s, Complex32f* d, int n) {
  return Unary<vecmath::ownsCSinh_64fc, true>(s, d, n, L9::cfast::SinhLoop);
}

StatusCode own_tuls_cPow_EX_HA(const Complex32f* src1, const Complex32f* src2, Complex32f* dst, int len) {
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
