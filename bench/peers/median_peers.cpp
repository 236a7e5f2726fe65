// Plain median loops: what a caller writes without the library.
#include "peers/median_peers.h"

#include <algorithm>

namespace quillon::peers {
namespace {

// Each window is copied out because nth_element reorders its input. The copy has room for 64
// values, which bounds mask. dst must not overlap src, as later windows still read samples before
// t.
template <class T>
void NthElement(const T* src, T* dst, int len, int mask) {
  const int h = mask / 2;
  T w[64];
  for (int t = 0; t < len; ++t) {
    // Clamping the index repeats the end samples: with mask 5 and t = 0 in a long enough signal,
    // the window is samples 0, 0, 0, 1, 2.
    for (int k = -h; k <= h; ++k) w[k + h] = src[std::clamp(t + k, 0, len - 1)];
    // Only position h is guaranteed to hold its sorted value afterwards, which is all the median
    // needs.
    std::nth_element(w, w + h, w + mask);
    dst[t] = w[h];
  }
}

template <int kB, class T>
void NetworkB(const T* __restrict src, T* __restrict dst, int len) {
  constexpr int h = kB / 2;
  for (int t = 0; t < len; ++t) {
    T v[kB];
    for (int k = 0; k < kB; ++k) v[k] = src[std::clamp(t + k - h, 0, len - 1)];
    // kB rounds of neighbour exchanges, starting at even and odd positions in turn, are enough to
    // sort kB values. For 3, 1, 2 the rounds give 1, 3, 2, then 1, 2, 3, then no change, so the
    // median is 2.
    for (int p = 0; p < kB; ++p)
      for (int k = p & 1; k + 1 < kB; k += 2) {
        // Both results are taken before either slot is overwritten; min and max keep the exchange
        // free of data-dependent branches in the source.
        const T a = std::min(v[k], v[k + 1]), b = std::max(v[k], v[k + 1]);
        v[k] = a;
        v[k + 1] = b;
      }
    dst[t] = v[h];
  }
}

template <class T>
void Network(const T* src, T* dst, int len, int mask) {
  // Turns the run-time mask into a template argument, so that the window size and the number of
  // rounds are compile-time constants. Mask 9 is handled by the default case.
  switch (mask) {
    case 3: NetworkB<3>(src, dst, len); break;
    case 5: NetworkB<5>(src, dst, len); break;
    case 7: NetworkB<7>(src, dst, len); break;
    default: NetworkB<9>(src, dst, len); break;
  }
}

}  // namespace

// These names may be macros: median_avx2_peers.cpp renames them and includes this file. The
// templates sit in an unnamed namespace, so each build keeps its own copy instead of the linker
// merging code compiled for different instruction sets.
void MedianNthElement_8u(const uint8_t* s, uint8_t* d, int n, int m) { NthElement(s, d, n, m); }
void MedianNthElement_16s(const int16_t* s, int16_t* d, int n, int m) { NthElement(s, d, n, m); }
void MedianNthElement_32f(const float* s, float* d, int n, int m) { NthElement(s, d, n, m); }
void MedianNetwork_8u(const uint8_t* s, uint8_t* d, int n, int m) { Network(s, d, n, m); }
void MedianNetwork_16s(const int16_t* s, int16_t* d, int n, int m) { Network(s, d, n, m); }
void MedianNetwork_32f(const float* s, float* d, int n, int m) { Network(s, d, n, m); }

}  // namespace quillon::peers
