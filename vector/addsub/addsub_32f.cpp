// Add and subtract of single-precision real and complex vectors. Each element is one IEEE single-precision
// addition or subtraction under the caller's control register (rounding mode, flush-to-zero, denormals-are-zero);
// no level widens, fuses or reassociates, so every level gives the same bits.
#include "frame/level.h"

#include <cstdint>

#include "vector/addsub/stream.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

template <bool kSub>
struct FloatOp {
  float One(float a, float b) const { return kSub ? b - a : a + b; }
  template <class V>
  V Vec(V a, V b) const {
    return kSub ? b - a : a + b;
  }
};

// Loop design by level. m7 to y8 write long out-of-place results (more than 10,922 blocks of 8 after the
// alignment step) with non-temporal stores; e9 and l9 do so from 1 MiB of destination on (8,192 blocks of 32
// floats at l9, 16,384 blocks of 16 at e9), where the result no longer stays in the caches anyway and the
// streaming stores save reading the destination lines first. l9 aligns the destination only for longer vectors.
// In place the destination lines are read anyway: ordinary stores at every level.
template <bool kInPlace>
constexpr addsub::Shape FloatShape() {
  if constexpr (kLevel == kMX) return addsub::Shape{16, 2, 8, 16, 0, 0};
  else if constexpr (kLevel <= kY8) return addsub::Shape{16, 2, 11, 16, 0, kInPlace ? 0 : 10922};
  else if constexpr (kLevel == kE9) return addsub::Shape{32, 2, 16, 32, 0, kInPlace ? 0 : 16383};
  else return addsub::Shape{32, 4, 16, 32, kInPlace ? 33 : 57, kInPlace ? 0 : 8191};
}

template <bool kSub>
inline StatusCode Real(const float* a, const float* b, float* d, int len) {
  if (a == nullptr || b == nullptr || d == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  addsub::Run<FloatShape<false>()>(a, b, d, len, FloatOp<kSub>{});
  return tulStsNoErr;
}

template <bool kSub>
inline StatusCode RealInPlace(const float* src, float* srcDst, int len) {
  if (src == nullptr || srcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  addsub::Run<FloatShape<true>()>(src, srcDst, srcDst, len, FloatOp<kSub>{});
  return tulStsNoErr;
}

// The complex forms test the length first, then hand 2 * len floats to the real entry of the level. The count is
// doubled in 32-bit arithmetic: from 2^30 complex elements on it wraps below 1, and the real entry rejects it.
inline int Floats(int len) { return static_cast<int>(static_cast<uint32_t>(len) * 2u); }
inline const float* Parts(const Complex32f* p) { return reinterpret_cast<const float*>(p); }
inline float* Parts(Complex32f* p) { return reinterpret_cast<float*>(p); }

}  // namespace

StatusCode tulsAdd_32f(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  return Real<false>(pSrc1, pSrc2, pDst, len);
}
StatusCode tulsSub_32f(const float* pSrc1, const float* pSrc2, float* pDst, int len) {
  return Real<true>(pSrc1, pSrc2, pDst, len);
}
StatusCode tulsAdd_32f_I(const float* pSrc, float* pSrcDst, int len) { return RealInPlace<false>(pSrc, pSrcDst, len); }
StatusCode tulsSub_32f_I(const float* pSrc, float* pSrcDst, int len) { return RealInPlace<true>(pSrc, pSrcDst, len); }

StatusCode tulsAdd_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, Complex32f* pDst, int len) {
  if (len < 1) return tulStsSizeErr;
  return tulsAdd_32f(Parts(pSrc1), Parts(pSrc2), Parts(pDst), Floats(len));
}
StatusCode tulsSub_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, Complex32f* pDst, int len) {
  if (len < 1) return tulStsSizeErr;
  return tulsSub_32f(Parts(pSrc1), Parts(pSrc2), Parts(pDst), Floats(len));
}
StatusCode tulsAdd_32fc_I(const Complex32f* pSrc, Complex32f* pSrcDst, int len) {
  if (len < 1) return tulStsSizeErr;
  return tulsAdd_32f_I(Parts(pSrc), Parts(pSrcDst), Floats(len));
}
StatusCode tulsSub_32fc_I(const Complex32f* pSrc, Complex32f* pSrcDst, int len) {
  if (len < 1) return tulStsSizeErr;
  return tulsSub_32f_I(Parts(pSrc), Parts(pSrcDst), Floats(len));
}

}  // namespace quillon::QUILLON_LEVEL_NS
