// Bartlett (triangular) window: weight 2k/(N-1) for the pair (k, N-1-k). mx forms the weights as a double running
// sum; the vector levels take the single-precision step s and form every weight as k * s with one rounding, so
// long windows do not drift. m7 to y8 multiply the end samples by +0.0; e9 and l9 store +0.0 at the ends.
#include "frame/level.h"
#include "frame/simd.h"

#include <cstddef>
#include <cstdint>

#include "vector/win/win.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using win::Elems;

// The weight k * s rounded once to single (k * s is exact in double while k < 2^29); k < 2^30 fits 32 bits.
inline float Ramp(std::size_t k, float s) {
  return static_cast<float>(static_cast<double>(static_cast<int32_t>(k)) * static_cast<double>(s));
}

// Weights k * s in single precision: a float product of two floats is the exact product rounded once, which is
// what Ramp gives, as long as k itself is a float (k < 2^24). Parts [from, to) of the elements whose weight index
// runs up from k0 (front half) or down from k0 (back half), whole vectors first, the rest one element at a time.
constexpr std::size_t kExactK = std::size_t{1} << 24;

template <int kParts, bool kDown>
void RampBlock(const Elems<kParts>& v, std::size_t first, std::size_t count, std::size_t k0, float s) {
  constexpr int L = simd::kLanes<VF>;
  constexpr int kPer = L / kParts;  // elements per vector
  std::size_t e = 0;
  if (k0 + (kDown ? 0 : count) < kExactK && count >= static_cast<std::size_t>(kPer)) {
    VF lanes{};  // the element number of each lane: 0, 1, 2, ... (0, 0, 1, 1, ... for complex data)
    for (int i = 0; i < L; ++i) lanes[i] = static_cast<float>(i / kParts);
    const VF base = simd::Splat<VF>(static_cast<float>(k0));
    VF k = kDown ? base - lanes : base + lanes;
    const VF step = simd::Splat<VF>(kDown ? -static_cast<float>(kPer) : static_cast<float>(kPer));
    const VF sv = simd::Splat<VF>(s);
    const float* src = v.s + first * kParts;
    float* dst = v.d + first * kParts;
    // Four vectors a step, each with its own index vector, so the index additions do not form one chain.
    if (count >= 4 * static_cast<std::size_t>(kPer)) {
      VF k1 = k + step, k2 = k1 + step, k3 = k2 + step;
      const VF step4 = step * simd::Splat<VF>(4.0f);
      for (; e + 4 * kPer <= count; e += 4 * kPer) {
        const float* a = src + e * kParts;
        float* b = dst + e * kParts;
        const VF x0 = simd::LoadV<VF>(a), x1 = simd::LoadV<VF>(a + L), x2 = simd::LoadV<VF>(a + 2 * L),
                x3 = simd::LoadV<VF>(a + 3 * L);
        simd::StoreV(b, x0 * (k * sv));
        simd::StoreV(b + L, x1 * (k1 * sv));
        simd::StoreV(b + 2 * L, x2 * (k2 * sv));
        simd::StoreV(b + 3 * L, x3 * (k3 * sv));
        k += step4;
        k1 += step4;
        k2 += step4;
        k3 += step4;
      }
    }
    for (; e + kPer <= count; e += kPer) {
      const VF x = simd::LoadV<VF>(src + e * kParts);
      simd::StoreV(dst + e * kParts, x * (k * sv));
      k += step;
    }
  }
  for (; e < count; ++e) v.MulF(first + e, Ramp(kDown ? k0 - e : k0 + e, s));
}

template <int kParts>
void Bartlett(const float* src, float* dst, int len) {
  const Elems<kParts> v{src, dst};
  const std::size_t n = static_cast<std::size_t>(len);
  const std::size_t pairs = n / 2;
  if constexpr (kLevel == kMX) {
    const double s = 2.0 / static_cast<double>(len - 1);
    v.Zero(n - 1);
    v.Zero(0);
    double w = 0.0;
    for (std::size_t k = 1; k < pairs; ++k) {
      w = w + s;
      v.MulD(k, w);
      v.MulD(n - 1 - k, w);
    }
  } else {
    if (len == 3) {
      v.Three();
      return;
    }
    // m7 to y8 take the step in double and multiply the ends by +0.0; e9 and l9 take it in single and store +0.0.
    const float s = kLevel <= kY8 ? static_cast<float>(2.0 / static_cast<double>(len - 1))
                                : 2.0f / static_cast<float>(len - 1);
    RampBlock<kParts, false>(v, 0, pairs, 0, s);
    RampBlock<kParts, true>(v, n - pairs, pairs, pairs - 1, s);
    if constexpr (kLevel > kY8) {
      v.Zero(0);
      v.Zero(n - 1);
    }
  }
  if (n & 1) v.Copy(pairs);
}

template <int kParts>
StatusCode BartlettIn(float* v, int len) {
  if (v == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Bartlett<kParts>(v, v, len);
  return tulStsNoErr;
}
template <int kParts>
StatusCode BartlettOut(const float* src, float* dst, int len) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Bartlett<kParts>(src, dst, len);
  return tulStsNoErr;
}

using win::Parts;

}  // namespace

StatusCode tulsWinBartlett_32f_I(float* pSrcDst, int len) { return BartlettIn<1>(pSrcDst, len); }
StatusCode tulsWinBartlett_32f(const float* pSrc, float* pDst, int len) {
  if (pSrc == pDst) return tulsWinBartlett_32f_I(pDst, len);
  return BartlettOut<1>(pSrc, pDst, len);
}
StatusCode tulsWinBartlett_32fc_I(Complex32f* pSrcDst, int len) { return BartlettIn<2>(Parts(pSrcDst), len); }
StatusCode tulsWinBartlett_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (pSrc == pDst) return tulsWinBartlett_32fc_I(pDst, len);
  return BartlettOut<2>(Parts(pSrc), Parts(pDst), len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
