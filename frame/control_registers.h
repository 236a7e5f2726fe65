// The floating-point control registers: the SSE control and status register (MXCSR) and the x87 control word,
// status word and exception flags. Every read and write is a compiler barrier: no memory access moves across it.
// Plain inline assembly of the baseline instruction set, so that the library (level and kernel sources and the
// sources compiled once), the tests and the comparison programs in tools/ all use these same few lines.
#pragma once

#include <cstdint>

namespace quillon::frame {

inline uint32_t ReadMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void WriteMxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }

// The x87 control word (exception masks, precision and rounding control).
inline uint16_t ReadX87Word() {
  uint16_t w;
  asm volatile("fnstcw %0" : "=m"(w) : : "memory");
  return w;
}
inline void WriteX87Word(uint16_t w) { asm volatile("fldcw %0" : : "m"(w) : "memory"); }
// The x87 status word (its exception flags are bits 0-5).
inline uint16_t ReadX87Status() {
  uint16_t s;
  asm volatile("fnstsw %0" : "=m"(s) : : "memory");
  return s;
}
// Clears the x87 exception flags (without waiting for a pending exception).
inline void ClearX87Flags() { asm volatile("fnclex" : : : "memory"); }

}  // namespace quillon::frame
