#include "peers/copy_peers.h"

#include <immintrin.h>

namespace quillon::peers {

void SwapLoop_16u(const uint16_t* src, uint16_t* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = __builtin_bswap16(src[i]);
}
void SwapLoop_32u(const uint32_t* src, uint32_t* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = __builtin_bswap32(src[i]);
}
void SwapLoop_64u(const uint64_t* src, uint64_t* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = __builtin_bswap64(src[i]);
}
void SwapLoop_24u(const uint8_t* src, uint8_t* dst, int len) {
  for (int i = 0; i < len; ++i) {
    const uint8_t a = src[3 * i], b = src[3 * i + 1], c = src[3 * i + 2];
    dst[3 * i] = c;
    dst[3 * i + 1] = b;
    dst[3 * i + 2] = a;
  }
}

// AVX2 only (no wider stores even where the compiler could use them): four unaligned 32-byte stores a pass, then
// single 32-byte stores, then one element at a time.
__attribute__((target("avx2"))) void FillLoop_32f(float val, float* dst, int len) {
  const __m256 v = _mm256_set1_ps(val);
  int i = 0;
  for (; i + 32 <= len; i += 32) {
    _mm256_storeu_ps(dst + i, v);
    _mm256_storeu_ps(dst + i + 8, v);
    _mm256_storeu_ps(dst + i + 16, v);
    _mm256_storeu_ps(dst + i + 24, v);
  }
  for (; i + 8 <= len; i += 8) _mm256_storeu_ps(dst + i, v);
  for (; i < len; ++i) dst[i] = val;
}

}  // namespace quillon::peers
