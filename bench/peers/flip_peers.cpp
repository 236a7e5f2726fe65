// Plain reversal loops: what a caller writes without the library. The arrays of the out-of-place loops are
// declared not to overlap, so the compiler vectorizes them without a run-time overlap test.
#include "peers/flip_peers.h"

namespace quillon::peers {

namespace {

template <class T>
void FlipLoop(const T* __restrict src, T* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = src[len - 1 - i];
}

template <class T>
void FlipLoopInPlace(T* p, int len) {
  for (int i = 0, j = len - 1; i < j; ++i, --j) {
    const T t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

}  // namespace

void FlipLoop_8u(const uint8_t* src, uint8_t* dst, int len) { FlipLoop(src, dst, len); }
void FlipLoop_16u(const uint16_t* src, uint16_t* dst, int len) { FlipLoop(src, dst, len); }
void FlipLoop_32f(const float* src, float* dst, int len) { FlipLoop(src, dst, len); }
void FlipLoop_64u(const uint64_t* src, uint64_t* dst, int len) { FlipLoop(src, dst, len); }
void FlipLoopInPlace_8u(uint8_t* p, int len) { FlipLoopInPlace(p, len); }
void FlipLoopInPlace_32f(float* p, int len) { FlipLoopInPlace(p, len); }

}  // namespace quillon::peers
