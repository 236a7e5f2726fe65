// Plain loops for the add and subtract benchmarks: what a caller would write and let the compiler vectorise.
#include "peers/addsub_peers.h"

namespace quillon::peers {

void Add32f(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}

// The compiler's loop for the instruction set of the library's top level (AVX2, no AVX-512).
__attribute__((target("arch=haswell"))) void Add32fAvx2(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}

void Sub32f(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = b[i] - a[i];
}

void Add32fc(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    d[2 * i] = a[2 * i] + b[2 * i];
    d[2 * i + 1] = a[2 * i + 1] + b[2 * i + 1];
  }
}

namespace {
template <class T>
inline T Clamp(int v, int lo, int hi) {
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}
}  // namespace

void Add16sSfs(const int16_t* a, const int16_t* b, int16_t* d, int n, int sf) {
  if (sf == 0) {
    for (int i = 0; i < n; ++i) d[i] = Clamp<int16_t>(a[i] + b[i], -32768, 32767);
    return;
  }
  const int bias = (1 << (sf - 1)) - 1;
  for (int i = 0; i < n; ++i) {
    const int v = a[i] + b[i];
    d[i] = Clamp<int16_t>((v + bias + ((v >> sf) & 1)) >> sf, -32768, 32767);
  }
}

void Add8uSfs(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, int sf) {
  if (sf == 0) {
    for (int i = 0; i < n; ++i) d[i] = Clamp<uint8_t>(a[i] + b[i], 0, 255);
    return;
  }
  const int bias = (1 << (sf - 1)) - 1;
  for (int i = 0; i < n; ++i) {
    const int v = a[i] + b[i];
    d[i] = Clamp<uint8_t>((v + bias + ((v >> sf) & 1)) >> sf, 0, 255);
  }
}

}  // namespace quillon::peers
