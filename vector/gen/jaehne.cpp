// Jaehne test signal: magn * sin((pi/2) * k^2 / len), one double-precision sine per element, the same scalar
// computation at every level.
#include "frame/level.h"

#include <cmath>

#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

template <class T, class M>
StatusCode JaehneFill(T* pDst, int len, M magn) {
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (magn < 0) return tulStsJaehneErr;
  if (len == 1) {
    gen::StoreOne(pDst, static_cast<T>(0));
    return tulStsNoErr;
  }
  const double c = kHalfPi / static_cast<double>(len);
  const double m = static_cast<double>(magn);
  for (int k = 0; k < len; ++k) {
    const double dk = static_cast<double>(k);
    const double v = std::sin(c * dk * dk) * m;
    if constexpr (sizeof(T) == 4 && static_cast<T>(0.5) != 0) {
      gen::StoreOne(pDst + k, static_cast<float>(v));
    } else {
      // |v| never exceeds the magnitude, so the rounded value always fits.
      gen::StoreOne(pDst + k, gen::TruncI32(v < 0.0 ? v - 0.5 : v + 0.5));
    }
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsVectorJaehne_32f(float* pDst, int len, float magn) { return JaehneFill(pDst, len, magn); }
StatusCode tulsVectorJaehne_32s(int32_t* pDst, int len, int32_t magn) { return JaehneFill(pDst, len, magn); }

}  // namespace quillon::QUILLON_LEVEL_NS
