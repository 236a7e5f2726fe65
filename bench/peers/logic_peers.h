// Plain loops for the logic, shift and threshold benchmarks. Each exists twice: compiled for this processor
// (-O3 -march=native) and limited to the library's top instruction set (suffix Avx2: AVX2 + FMA, no AVX-512).
#pragma once

#include <cstdint>

namespace quillon::peers {

#define QUILLON_LOGIC_PEERS(S)                                                                   \
  void And32u##S(const uint32_t* a, const uint32_t* b, uint32_t* d, int n);                      \
  void Or32u##S(const uint32_t* a, const uint32_t* b, uint32_t* d, int n);                       \
  void Xor8u##S(const uint8_t* a, const uint8_t* b, uint8_t* d, int n);                          \
  void AndC16u##S(const uint16_t* a, uint16_t c, uint16_t* d, int n);                            \
  void LShiftC16s##S(const int16_t* a, int s, int16_t* d, int n);                                \
  void RShiftC32s##S(const int32_t* a, int s, int32_t* d, int n);                                \
  void ThresholdGT16s##S(const int16_t* a, int16_t* d, int n, int16_t level);                    \
  void ThresholdLT32f##S(const float* a, float* d, int n, float level);                          \
  void ThresholdGT32f##S(const float* a, float* d, int n, float level);                          \
  void LTValGTVal32f##S(const float* a, float* d, int n, float lo, float lov, float hi, float hiv); \
  void GTAbs32f##S(const float* a, float* d, int n, float level);                                \
  void ThresholdGT32fc##S(const float* a, float* d, int n, float level);                         \
  void LTInv32f##S(const float* a, float* d, int n, float level);                                \
  void LTInv32fc##S(const float* a, float* d, int n, float level);
QUILLON_LOGIC_PEERS()
QUILLON_LOGIC_PEERS(Avx2)
#undef QUILLON_LOGIC_PEERS

}  // namespace quillon::peers
