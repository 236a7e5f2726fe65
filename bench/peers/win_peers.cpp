// Plain loops: what a caller writes without the library.
#include "peers/win_peers.h"

#include <cmath>
#include <cstring>

namespace quillon::peers {

void HannLoop_32f(const float* __restrict src, float* __restrict dst, int len) {
  // Dividing by len - 1 puts zero weights at both ends and needs len of at least 2. For len = 5
  // the weights are 0, 0.5, 1, 0.5, 0.
  const float step = 6.2831853f / static_cast<float>(len - 1);
  for (int i = 0; i < len; ++i) dst[i] = src[i] * (0.5f - 0.5f * std::cos(step * static_cast<float>(i)));
}

void BartlettLoop_32f(const float* __restrict src, float* __restrict dst, int len) {
  const float s = 2.0f / static_cast<float>(len - 1);
  const int half = (len - 1) / 2;
  for (int i = 0; i < len; ++i) {
    // Mirrors the index past the middle: len = 5 gives k = 0, 1, 2, 1, 0, and len = 4 gives 0, 1,
    // 1, 0.
    const int k = i <= half ? i : len - 1 - i;
    dst[i] = src[i] * (static_cast<float>(k) * s);
  }
}

template <class T>
std::complex<T> Goertzel(const float* src, int len, float relFreq) {
  const T w = static_cast<T>(6.283185307179586) * static_cast<T>(relFreq);
  const T c = std::cos(w), s = std::sin(w), coeff = 2 * c;
  T s1 = 0, s2 = 0;
  for (int n = 0; n < len; ++n) {
    const T s0 = static_cast<T>(src[n]) + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Equals the DFT sum when relFreq * len is whole; otherwise a phase factor remains. For samples
  // 0, 1, 0, 0 at 0.25, s1 = -1 and s2 = 0 give about -i.
  return {s1 * c - s2, s1 * s};
}
std::complex<float> GoertzelLoopFloat(const float* src, int len, float relFreq) {
  return Goertzel<float>(src, len, relFreq);
}
std::complex<double> GoertzelLoopDouble(const float* src, int len, float relFreq) {
  return Goertzel<double>(src, len, relFreq);
}

void SampleUpLoop_32f(const float* __restrict src, int len, float* __restrict dst, int factor, int phase) {
  // dst must hold len * factor floats, and phase must lie in 0..factor - 1.
  std::memset(dst, 0, sizeof(float) * static_cast<std::size_t>(len) * factor);
  for (int i = 0; i < len; ++i) dst[static_cast<std::size_t>(i) * factor + phase] = src[i];
}
int SampleDownLoop_32f(const float* __restrict src, int len, float* __restrict dst, int factor, int phase) {
  int k = 0;
  // len = 10, factor = 3, phase = 1 takes samples 1, 4, 7 and returns 3.
  for (int i = phase; i < len; i += factor) dst[k++] = src[i];
  return k;
}

}  // namespace quillon::peers
