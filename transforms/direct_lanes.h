// Lane blocks for direct convolution and correlation sums whose order of additions is fixed tap by tap. Include
// after frame/level.h in a level source.
//
// Output K of a convolution (kDir = -1) of the samples x[0, n) with the taps h[0, m) is the sum of h[i] * x[K - i]
// over the taps whose sample exists; of a correlation (kDir = +1), the sum of h[i] * x[K + i]. A kernel names, for each range of outputs, the order in which an output takes its taps
// (a `TapOrder`: a callable that visits tap indices in that order); every output of the range receives its products
// in exactly that order, leaving out the taps whose sample lies outside x. Each sum starts at +0, each product is
// rounded before it is added (no fused multiply-add at any level) and the sum is rounded after each addition, so a
// result is fixed to the bit by the kernel's order, whatever the block or lane an output falls in.
//
// A block holds U vectors of consecutive outputs, one output per lane, and is stored once. Windows that reach
// before x[0] or past x[n - 1] are read from zero-padded copies of the ends of x and the products of those lanes are
// left out by a blend (a NaN or an infinity in a tap or a sample reaches only the outputs that hold its products).
// Nothing outside x[0, n), h[0, m) and the outputs asked for is read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::lanes {

using V = simd::Vec<float>;
using IV = simd::IntLanes<V>;
inline constexpr int kW = simd::kLanes<V>;
// The widest block: outputs per block of four vectors.
inline constexpr int kMaxBlock = 4 * kW;

// The samples with zero-padded copies of both ends, so that a window of up to kMaxBlock lanes starting anywhere in
// [-kMaxBlock, n) can be loaded whole.
class Samples {
 public:
  Samples(const float* x, int64_t n) : x_(x), n_(n) {
    std::fill(std::begin(front_), std::end(front_), 0.0f);
    std::fill(std::begin(back_), std::end(back_), 0.0f);
    const int64_t f = std::min<int64_t>(n, kPad - kMaxBlock);
    std::memcpy(front_ + kMaxBlock, x, sizeof(float) * f);
    if (n > kPad - kMaxBlock) {
      backStart_ = n - (kPad - kMaxBlock);
      std::memcpy(back_, x + backStart_, sizeof(float) * (kPad - kMaxBlock));
    }
  }
  int64_t n() const { return n_; }
  const float* x() const { return x_; }
  // True when the window [s, s + lanes) lies inside x.
  bool Inside(int64_t s, int lanes) const { return s >= 0 && s + lanes <= n_; }
  // The window [s, s + lanes), samples outside x read as zeros (s >= -kMaxBlock, s < n, lanes <= kMaxBlock).
  const float* Window(int64_t s, int lanes) const {
    if (Inside(s, lanes)) return x_ + s;
    if (s < 0 || n_ <= kPad - kMaxBlock) return front_ + kMaxBlock + s;
    return back_ + (s - backStart_);
  }

 private:
  static constexpr int kPad = 3 * kMaxBlock;
  const float* x_;
  int64_t n_;
  int64_t backStart_ = 0;
  float front_[kPad + kMaxBlock];  // kMaxBlock zeros, x[0, min(n, 2 kMaxBlock)), zeros
  float back_[kPad];               // x[n - 2 kMaxBlock, n), kMaxBlock zeros (when n > 2 kMaxBlock)
};

// The outputs K0 .. K0 + U kW - 1 into d[0 ..], each output taking the taps of `order` in its order. kEdges: some
// windows of the block may reach outside x (the head and tail of a convolution).
template <int U, bool kEdges, int kDir, class TapOrder>
inline void Block(const Samples& s, const float* h, int64_t K0, float* d, TapOrder order) {
  V acc[U];
  for (V& v : acc) v = V{};
  IV iota;
  for (int l = 0; l < kW; ++l) iota[l] = l;
  order([&](int64_t i) {
    const V t = simd::Splat<V>(h[i]);
    const int64_t w = K0 + kDir * i;
    if (!kEdges || s.Inside(w, U * kW)) {
      const float* p = s.x() + w;
      for (int u = 0; u < U; ++u) acc[u] = acc[u] + t * simd::LoadV<V>(p + u * kW);
    } else {
      if (w + U * kW <= 0 || w >= s.n()) return;  // no lane has this tap's sample
      const float* p = s.Window(w, U * kW);
      // Lane l of vector u takes the product when its sample index w + u kW + l lies in [0, n).
      const int lo = static_cast<int>(std::max<int64_t>(-w, -1));
      const int hi = static_cast<int>(std::min<int64_t>(s.n() - w, U * kW + 1));
      for (int u = 0; u < U; ++u) {
        const IV idx = iota + u * kW;
        const IV in = (idx >= lo) & (idx < hi);
        const V sum = acc[u] + t * simd::LoadV<V>(p + u * kW);
        acc[u] = in ? sum : acc[u];
      }
    }
  });
  for (int u = 0; u < U; ++u) simd::StoreV(d + u * kW, acc[u]);
}

// One output K, taking the taps of `order` whose sample exists.
template <int kDir, class TapOrder>
inline float One(const float* x, int64_t n, const float* h, int64_t K, TapOrder order) {
  float acc = 0.0f;
  order([&](int64_t i) {
    const int64_t j = K + kDir * i;
    if (j >= 0 && j < n) acc = acc + h[i] * x[j];
  });
  return acc;
}

// Outputs [K0, K1) in blocks of four vectors, then of one vector, then one by one, every output in `order(first,
// last)`'s order (order may widen its visit with the block's outputs: it receives the first and last output).
template <bool kEdges, int kDir = -1, class OrderFor>
inline void Range(const Samples& s, const float* h, int64_t K0, int64_t K1, float* dst, OrderFor orderFor) {
  int64_t K = K0;
  for (; K + 4 * kW <= K1; K += 4 * kW) Block<4, kEdges, kDir>(s, h, K, dst + K, orderFor(K, K + 4 * kW - 1));
  for (; K + kW <= K1; K += kW) Block<1, kEdges, kDir>(s, h, K, dst + K, orderFor(K, K + kW - 1));
  for (; K < K1; ++K) dst[K] = One<kDir>(s.x(), s.n(), h, K, orderFor(K, K));
}

}  // namespace quillon::QUILLON_LEVEL_NS::lanes
