// Plain loops for the logic, shift and threshold benchmarks: what a caller would write (numpy-style element
// formulas) and let the compiler vectorise, once for this processor and once for AVX2 + FMA.
#include "peers/logic_peers.h"

#include <cmath>

namespace quillon::peers {

// S is pasted onto each name and ATTR goes before each definition. The left shift goes through
// uint16_t so that no negative value is shifted, and the cast back keeps the low 16 bits: 0x4001
// shifted by 2 gives 0x10004, stored as 4. The order of the float comparisons decides what NaN
// becomes: ThresholdLT32f and ThresholdGT32f return level, because the comparison is false, while
// LTValGTVal32f fails both tests and passes NaN through. GTAbs32f clamps to level first and then
// to -level. In LTInv32f, copysign keeps the sign of small inputs, so -0.1 with level 0.5 gives
// -2.
#define QUILLON_LOGIC_PEERS(S, ATTR)                                                                      \
  ATTR void And32u##S(const uint32_t* a, const uint32_t* b, uint32_t* d, int n) {                         \
    for (int i = 0; i < n; ++i) d[i] = a[i] & b[i];                                                       \
  }                                                                                                       \
  ATTR void Or32u##S(const uint32_t* a, const uint32_t* b, uint32_t* d, int n) {                          \
    for (int i = 0; i < n; ++i) d[i] = a[i] | b[i];                                                       \
  }                                                                                                       \
  ATTR void Xor8u##S(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {                             \
    for (int i = 0; i < n; ++i) d[i] = a[i] ^ b[i];                                                       \
  }                                                                                                       \
  ATTR void AndC16u##S(const uint16_t* a, uint16_t c, uint16_t* d, int n) {                               \
    for (int i = 0; i < n; ++i) d[i] = a[i] & c;                                                          \
  }                                                                                                       \
  ATTR void LShiftC16s##S(const int16_t* a, int s, int16_t* d, int n) {                                   \
    for (int i = 0; i < n; ++i) d[i] = static_cast<int16_t>(static_cast<uint16_t>(a[i]) << s);            \
  }                                                                                                       \
  ATTR void RShiftC32s##S(const int32_t* a, int s, int32_t* d, int n) {                                   \
    for (int i = 0; i < n; ++i) d[i] = a[i] >> s;                                                         \
  }                                                                                                       \
  ATTR void ThresholdGT16s##S(const int16_t* a, int16_t* d, int n, int16_t level) {                       \
    for (int i = 0; i < n; ++i) d[i] = a[i] > level ? level : a[i];                                       \
  }                                                                                                       \
  ATTR void ThresholdLT32f##S(const float* a, float* d, int n, float level) {                             \
    for (int i = 0; i < n; ++i) d[i] = a[i] > level ? a[i] : level;                                       \
  }                                                                                                       \
  ATTR void ThresholdGT32f##S(const float* a, float* d, int n, float level) {                             \
    for (int i = 0; i < n; ++i) d[i] = a[i] < level ? a[i] : level;                                       \
  }                                                                                                       \
  ATTR void LTValGTVal32f##S(const float* a, float* d, int n, float lo, float lov, float hi, float hiv) { \
    for (int i = 0; i < n; ++i) d[i] = a[i] < lo ? lov : (a[i] > hi ? hiv : a[i]);                        \
  }                                                                                                       \
  ATTR void GTAbs32f##S(const float* a, float* d, int n, float level) {                                   \
    for (int i = 0; i < n; ++i) {                                                                         \
      const float m = a[i] < level ? a[i] : level;                                                        \
      d[i] = m > -level ? m : -level;                                                                     \
    }                                                                                                     \
  }                                                                                                       \
  ATTR void ThresholdGT32fc##S(const float* a, float* d, int n, float level) {                            \
    const float l2 = level * level;                                                                       \
    for (int i = 0; i < n; ++i) {                                                                         \
      const float re = a[2 * i], im = a[2 * i + 1], m = re * re + im * im;                                \
      const float f = m > l2 ? level / std::sqrt(m) : 1.0f;                                               \
      d[2 * i] = re * f;                                                                                  \
      d[2 * i + 1] = im * f;                                                                              \
    }                                                                                                     \
  }                                                                                                       \
  ATTR void LTInv32f##S(const float* a, float* d, int n, float level) {                                   \
    for (int i = 0; i < n; ++i) {                                                                         \
      const float x = a[i];                                                                               \
      d[i] = 1.0f / (std::fabs(x) > level ? x : std::copysign(level, x));                                 \
    }                                                                                                     \
  }                                                                                                       \
  ATTR void LTInv32fc##S(const float* a, float* d, int n, float level) {                                  \
    const float l2 = level * level;                                                                       \
    for (int i = 0; i < n; ++i) {                                                                         \
      const float re = a[2 * i], im = a[2 * i + 1], m = re * re + im * im;                                \
      const float s = 1.0f / (m < l2 ? std::sqrt(m) * level : m);                                         \
      d[2 * i] = re * s;                                                                                  \
      d[2 * i + 1] = -im * s;                                                                             \
    }                                                                                                     \
  }

// The empty arguments give the unsuffixed functions under the file's own build flags; the second
// expansion sets the target per function. The complex loops compare squared magnitudes, which
// assumes level is not negative, and take a root only for values that need limiting. For (3, 4)
// and level 2.5, ThresholdGT32fc finds m = 25 > 6.25, so f = 2.5 / 5 = 0.5 and the result is (1.5,
// 2). For (3, 4) and level 10, LTInv32fc finds 25 < 100, so s = 1 / (5 * 10) = 0.02 and the result
// is (0.06, -0.08), of magnitude 1 / level.
QUILLON_LOGIC_PEERS(, )
QUILLON_LOGIC_PEERS(Avx2, __attribute__((target("arch=haswell"))))
#undef QUILLON_LOGIC_PEERS

}  // namespace quillon::peers
