// Plain loops for the conversion benchmarks: what a user would write (limits, then rint).
#include "peers/convert_peers.h"

#include <cmath>

namespace quillon::peers {

// The order inside the two saturating loops matters: scale, clamp, round, then cast. Converting a
// float outside the integer type's range is undefined, so the limits come first, and both are
// whole numbers that rounding cannot push out again. With scale 0.5, an input of 600 becomes 300
// and is stored as 255 in the 8-bit loop. __builtin_rintf follows the current rounding mode, by
// default half to even, so 2.5 gives 2 and 3.5 gives 4. The widening loops are exact, since a
// float holds every int16_t and a double every float; Double32f rounds.
#define QUILLON_LOOPS(Suffix, Attr)                                                          \
  Attr void Float16s##Suffix(const float* s, int16_t* d, float scale, int n) {               \
    for (int i = 0; i < n; ++i) {                                                           \
      float y = s[i] * scale;                                                               \
      y = y < -32768.0f ? -32768.0f : (y > 32767.0f ? 32767.0f : y);                        \
      d[i] = static_cast<int16_t>(__builtin_rintf(y));                                      \
    }                                                                                       \
  }                                                                                         \
  Attr void Float8u##Suffix(const float* s, uint8_t* d, float scale, int n) {                \
    for (int i = 0; i < n; ++i) {                                                           \
      float y = s[i] * scale;                                                               \
      y = y < 0.0f ? 0.0f : (y > 255.0f ? 255.0f : y);                                      \
      d[i] = static_cast<uint8_t>(__builtin_rintf(y));                                      \
    }                                                                                       \
  }                                                                                         \
  Attr void Short32f##Suffix(const int16_t* s, float* d, int n) {                            \
    for (int i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);                             \
  }                                                                                         \
  Attr void Float64f##Suffix(const float* s, double* d, int n) {                             \
    for (int i = 0; i < n; ++i) d[i] = static_cast<double>(s[i]);                            \
  }                                                                                         \
  Attr void Double32f##Suffix(const double* s, float* d, int n) {                            \
    for (int i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);                            \
  }

// Both expansions share one body, so a change to the clamping or rounding reaches the native and
// the AVX2 variants together.
QUILLON_LOOPS(, )
QUILLON_LOOPS(Avx2, __attribute__((target("arch=haswell"))))
#undef QUILLON_LOOPS

}  // namespace quillon::peers
