// Ramps: element k = k * slope + offset formed in single precision from the element's own index (fused at l9);
// the 32s form rounds each element half away from zero and saturates it by itself.
#include "frame/level.h"

#include "frame/simd.h"
#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using simd::Vec;
using IVec = Vec<int32_t, sizeof(VF)>;
constexpr int kLanes = simd::kLanes<VF>;

// Indices above 2^24 round when converted to float, so neighbouring elements there can share one
// value.
inline VF RampVec(IVec k, VF slope, VF offset) {
  const VF kf = __builtin_convertvector(k, VF);
#if QUILLON_LEVEL >= QUILLON_L9
  return simd::Fma(kf, slope, offset);
#else
  return kf * slope + offset;
#endif
}

// Must round exactly as RampVec does, fused or not, so an element's value doesn't depend on
// whether a vector or the tail produced it.
inline float RampAt(int k, float slope, float offset) {
  return gen::MulAddL9(static_cast<float>(k), slope, offset);
}

inline int32_t RoundSaturate(float t) {
  // Widening to double keeps the half exact: 0.49999997f + 0.5 stays below 1 and truncates to 0,
  // where a float sum would round up to 1. Likewise -2.5 becomes -3.0, giving -3.
  const double w = t;
  const double u = w <= 0.0 ? w - 0.5 : w + 0.5;
  if (u >= 2147483647.0) return INT32_MAX;
  if (u <= -2147483648.0) return INT32_MIN;
  // A NaN fails both limit tests and comes out of the conversion as INT32_MIN.
  return gen::TruncI32(u);
}

template <class T>
StatusCode RampFill(T* pDst, int len, float offset, float slope) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const VF vs = simd::Splat<VF>(slope);
  const VF vo = simd::Splat<VF>(offset);
  IVec iota;
  for (int j = 0; j < kLanes; ++j) iota[j] = j;
  int i = 0;
  // Comparing len - i avoids the overflow that i + kLanes could hit near INT_MAX.
  for (; len - i >= kLanes; i += kLanes) {
    const VF t = RampVec(simd::Splat<IVec>(i) + iota, vs, vo);
    // 0.5 survives the cast only for a floating-point T, which separates float from int32_t at
    // equal size.
    if constexpr (sizeof(T) == 4 && static_cast<T>(0.5) != 0) {
      gen::StoreVec(pDst + i, t);
    } else {
      IVec r;
      for (int j = 0; j < kLanes; ++j) r[j] = RoundSaturate(t[j]);
      gen::StoreVec(pDst + i, r);
    }
  }
  for (; i < len; ++i) {
    const float t = RampAt(i, slope, offset);
    if constexpr (sizeof(T) == 4 && static_cast<T>(0.5) != 0) {
      gen::StoreOne(pDst + i, t);
    } else {
      gen::StoreOne(pDst + i, RoundSaturate(t));
    }
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsVectorRamp_32f(float* pDst, int len, float offset, float slope) {
  return RampFill(pDst, len, offset, slope);
}
StatusCode tulsVectorRamp_32s(int32_t* pDst, int len, float offset, float slope) {
  return RampFill(pDst, len, offset, slope);
}

}  // namespace quillon::QUILLON_LEVEL_NS
