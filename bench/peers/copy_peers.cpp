#include "peers/copy_peers.h"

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

}  // namespace quillon::peers
