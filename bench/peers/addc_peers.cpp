// Plain loops for the constant add and subtract benchmarks: what a user writes without the library.
#include "peers/addc_peers.h"

namespace quillon::peers {

void AddC32f(const float* s, float c, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i] + c;
}

__attribute__((target("no-avx512f"))) void AddC32fAvx2(const float* s, float c, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i] + c;
}

namespace {

inline int16_t Clamp16(int32_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x)); }

// One loop per scale factor class, so that each one vectorises.
template <class Exact>
void Scaled16s(const int16_t* s, int16_t* d, int n, int sf, Exact exact) {
  if (sf == 0) {
    for (int i = 0; i < n; ++i) d[i] = Clamp16(exact(s[i]));
  } else {
    const int32_t bias = (1 << (sf - 1)) - 1;
    for (int i = 0; i < n; ++i) {
      const int32_t x = exact(s[i]);
      d[i] = Clamp16((x + bias + ((x >> sf) & 1)) >> sf);
    }
  }
}

}  // namespace

void AddC16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf) {
  Scaled16s(s, d, n, sf, [c](int32_t x) { return x + c; });
}
void SubC16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf) {
  Scaled16s(s, d, n, sf, [c](int32_t x) { return x - c; });
}
void SubCRev16sSfs(const int16_t* s, int16_t c, int16_t* d, int n, int sf) {
  Scaled16s(s, d, n, sf, [c](int32_t x) { return c - x; });
}

}  // namespace quillon::peers
