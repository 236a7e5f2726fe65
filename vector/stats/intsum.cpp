// Scaled sums and means of integer vectors and range counts. Sums are exact (64-bit integers; the vector levels
// of the 16-bit sum carry block totals in double precision, which holds them exactly); rounding happens only in the
// scaling step.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/scale.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// Exact sum of 16-bit elements: 32-bit sums over blocks of 65536 (which cannot overflow), widened once per block.
template <class Total>
Total Sum16(stats::In<int16_t> p, std::ptrdiff_t n) {
  Total total = 0;
  for (std::ptrdiff_t s = 0; s < n; s += 65536) {
    const int c = n - s < 65536 ? n - s : 65536;
    int32_t block = 0;
    for (std::ptrdiff_t i = 0; i < c; ++i) block += p[s + i];
    total += static_cast<Total>(block);
  }
  return total;
}

int64_t Sum32(stats::In<int32_t> p, std::ptrdiff_t n) {
  int64_t total = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) total += p[i];
  return total;
}

// v / n rounded to nearest with ties to even (n >= 1).
int64_t DivEven(int64_t v, int64_t n) {
  const uint64_t mag = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t q = mag / static_cast<uint64_t>(n);
  const uint64_t r = mag % static_cast<uint64_t>(n);
  if (2 * r > static_cast<uint64_t>(n) || (2 * r == static_cast<uint64_t>(n) && (q & 1))) ++q;
  return v < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

}  // namespace

StatusCode tulsSum_16s32s_Sfs(const int16_t* pSrc, int len, int32_t* pSum, int scaleFactor) {
  if (pSrc == nullptr || pSum == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    *pSum = scale::Scale<int32_t>(Sum16<int64_t>(pSrc, len), scaleFactor);
  } else {
    // The vector levels scale in double precision and convert in the caller's rounding mode.
    const double sum = Sum16<double>(pSrc, len);
    if (sum == 0) {
      *pSum = 0;
      return tulStsNoErr;
    }
    int e = -scaleFactor;
    if (e > 1024) e = 1024;
    if (e < -1100) e = -1100;
    double x = std::ldexp(sum, e);
    if (x > 2147483647.0) x = 2147483647.0;
    if (x < -2147483648.0) x = -2147483648.0;
    *pSum = static_cast<int32_t>(std::nearbyint(x));
  }
  return tulStsNoErr;
}

StatusCode tulsSum_32s_Sfs(const int32_t* pSrc, int len, int32_t* pSum, int scaleFactor) {
  if (pSrc == nullptr || pSum == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *pSum = scale::Scale<int32_t>(Sum32(pSrc, len), scaleFactor);
  return tulStsNoErr;
}

StatusCode tulsMean_32s_Sfs(const int32_t* pSrc, int len, int32_t* pMean, int scaleFactor) {
  if (pSrc == nullptr || pMean == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const int64_t v = Sum32(pSrc, len);
  const int s = scaleFactor;
  int32_t r;
  if (s == 0) {
    r = static_cast<int32_t>(DivEven(v, len));
  } else if (s > 0) {
    r = s >= 32 ? 0 : static_cast<int32_t>(scale::RoundShift(DivEven(v, len), s));
  } else if (s < -31) {
    r = scale::Sign<int32_t>(DivEven(v, len));
  } else {
    const int k = -s;
    if (v >= INT32_MIN && v <= INT32_MAX) r = scale::Saturate<int32_t>(DivEven(v * (int64_t{1} << k), len));
    else r = scale::Scale<int32_t>(DivEven(v, len), s);
  }
  *pMean = r;
  return tulStsNoErr;
}

StatusCode tulsCountInRange_32s(const int32_t* pSrc, int len, int* pCounts, int lowerBound, int upperBound) {
  if (pSrc == nullptr || pCounts == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // The count is stored before the scan and after every increase (a count that lies inside the source is seen).
  int count = 0;
  *pCounts = 0;
  for (std::ptrdiff_t i = 0; i < len; ++i) {
    const int32_t x = pSrc[i];
    if (lowerBound < x && x < upperBound) *pCounts = ++count;
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
