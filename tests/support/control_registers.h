// The SSE control and status register and the x87 control and status words, read and written from a test, and a
// scope that sets the SSE register and puts the previous value back.
#pragma once

#include <cstdint>

namespace quillon::test {

inline uint32_t ReadMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void WriteMxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }

// Sets the control register for a scope and puts the previous value back.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t v) : saved_(ReadMxcsr()) { WriteMxcsr(v); }
  ~ScopedMxcsr() { WriteMxcsr(saved_); }

 private:
  uint32_t saved_;
};

// The x87 control word, status word and exception flags.
inline uint16_t ReadX87Word() {
  uint16_t w;
  asm volatile("fnstcw %0" : "=m"(w) : : "memory");
  return w;
}
inline void WriteX87Word(uint16_t w) { asm volatile("fldcw %0" : : "m"(w) : "memory"); }
inline uint16_t ReadX87Status() {
  uint16_t s;
  asm volatile("fnstsw %0" : "=m"(s) : : "memory");
  return s;
}
inline void ClearX87Flags() { asm volatile("fnclex" : : : "memory"); }

}  // namespace quillon::test
