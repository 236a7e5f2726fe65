// Adding a constant to, or subtracting it from, single-precision real and complex vectors.
#include "frame/level.h"
#include "level_entries/init.h"
#include "vector/addc/float_ops.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// A zero constant (either sign) copies the source bit for bit out of place and leaves the array alone in place;
// the complex forms have no such short-cut.
template <addc::Op op>
StatusCode Real(const float* src, float val, float* dst, int len) {
  // Pointers are tested before the length, so a call with both a null pointer and len 0 reports
  // the null pointer.
  if (!src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // The arithmetic would not keep every bit: -0.0f + 0.0f gives +0.0f when rounding to nearest. A
  // NaN constant compares unequal to zero and goes on to the loop.
  if (val == 0.0f) return tulsCopy_32f(src, dst, len);
  addc::RunFloat<op, 1>(src, dst, static_cast<std::size_t>(len), val, val);
  return tulStsNoErr;
}

template <addc::Op op>
StatusCode RealInPlace(float val, float* srcDst, int len) {
  if (!srcDst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Comes after both checks, so a null array or a length below 1 is still reported when the
  // constant is zero.
  if (val == 0.0f) return tulStsNoErr;
  addc::RunFloat<op, 1>(srcDst, srcDst, static_cast<std::size_t>(len), val, val);
  return tulStsNoErr;
}

template <addc::Op op>
StatusCode Cplx(const Complex32f* src, Complex32f val, Complex32f* dst, int len) {
  if (!src || !dst) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Runs over the interleaved re, im floats, hence two constants and twice the length. Widening
  // len before doubling avoids int overflow: 1,500,000,000 elements become 3,000,000,000 floats
  // with a 64-bit size_t.
  addc::RunFloat<op, 2>(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst),
                        2 * static_cast<std::size_t>(len), val.re, val.im);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsAddC_32f(const float* pSrc, float val, float* pDst, int len) {
  return Real<addc::Op::Add>(pSrc, val, pDst, len);
}
StatusCode tulsSubC_32f(const float* pSrc, float val, float* pDst, int len) {
  return Real<addc::Op::Sub>(pSrc, val, pDst, len);
}
StatusCode tulsAddC_32f_I(float val, float* pSrcDst, int len) { return RealInPlace<addc::Op::Add>(val, pSrcDst, len); }
StatusCode tulsSubC_32f_I(float val, float* pSrcDst, int len) { return RealInPlace<addc::Op::Sub>(val, pSrcDst, len); }

StatusCode tulsAddC_32fc(const Complex32f* pSrc, Complex32f val, Complex32f* pDst, int len) {
  return Cplx<addc::Op::Add>(pSrc, val, pDst, len);
}
StatusCode tulsSubC_32fc(const Complex32f* pSrc, Complex32f val, Complex32f* pDst, int len) {
  return Cplx<addc::Op::Sub>(pSrc, val, pDst, len);
}
// In place, the one array is passed as both source and destination, so unlike the real in-place
// form a zero constant still rewrites every element.
StatusCode tulsAddC_32fc_I(Complex32f val, Complex32f* pSrcDst, int len) {
  return Cplx<addc::Op::Add>(pSrcDst, val, pSrcDst, len);
}
StatusCode tulsSubC_32fc_I(Complex32f val, Complex32f* pSrcDst, int len) {
  return Cplx<addc::Op::Sub>(pSrcDst, val, pSrcDst, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
