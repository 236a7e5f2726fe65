// The single-precision complex transforms of orders 7-18 at l9: one function per order and
// direction with every span, count and table offset a constant. A level source of its own, apart from the drivers
// and codelets of fft_32f.cpp, so that its code does not change how the compiler builds theirs.
#include "frame/level.h"
#include "frame/simd.h"

#include <array>
#include <cstdint>
#include <utility>

#include "fft/f32/fft_kernels.h"

namespace quillon::QUILLON_LEVEL_NS::fft::kernels {

#if QUILLON_LEVEL >= QUILLON_L9
namespace {

constexpr Copy kCopy = fft::kCopyL9;
static_assert(simd::kLanes<VF> == 8);
using Fn = void (*)(const float*, float*, float*, const int32_t*, const float*);

template <bool Inv, int K>
constexpr Fn Entry() {
  if constexpr (K <= kFixedPairedMax) return &MediumFixed<Inv, kCopy, K, VF, float>;
  else return &MediumFixedBlocked<Inv, kCopy, K, VF, float>;
}
template <bool Inv, int... K>
constexpr std::array<Fn, sizeof...(K)> Table(std::integer_sequence<int, K...>) {
  return {Entry<Inv, kFixedMin + K>()...};
}
template <bool Inv>
constexpr auto kTable = Table<Inv>(std::make_integer_sequence<int, kFixedMax - kFixedMin + 1>());

}  // namespace

template <bool Inv>
void MediumFixedOrder(int k, const float* src, float* mid, float* dst, const int32_t* idx, const float* tw) {
  kTable<Inv>[k - kFixedMin](src, mid, dst, idx, tw);
}
template void MediumFixedOrder<false>(int, const float*, float*, float*, const int32_t*, const float*);
template void MediumFixedOrder<true>(int, const float*, float*, float*, const int32_t*, const float*);
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::fft::kernels
