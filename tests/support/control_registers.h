// The SSE control and status register and the x87 control and status words, read and written from a test (the
// library's own helpers, frame/control_registers.h), and a scope that sets the SSE register and puts the previous
// value back.
#pragma once

#include <cstdint>

#include "frame/control_registers.h"

namespace quillon::test {

using ::quillon::frame::ClearX87Flags;
using ::quillon::frame::ReadMxcsr;
using ::quillon::frame::ReadX87Status;
using ::quillon::frame::ReadX87Word;
using ::quillon::frame::WriteMxcsr;
using ::quillon::frame::WriteX87Word;

// Sets the control register for a scope and puts the previous value back.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t v) : saved_(ReadMxcsr()) { WriteMxcsr(v); }
  ~ScopedMxcsr() { WriteMxcsr(saved_); }

 private:
  uint32_t saved_;
};

}  // namespace quillon::test
