// A processor that answers cpuid, xgetbv, rdtsc, fxsave and the wall clock from tables, installed through the
// frame's processor port for the life of the object.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "frame/cpu.h"

namespace quillon::test {

struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class FakeCpu {
 public:
  FakeCpu();
  ~FakeCpu();
  FakeCpu(const FakeCpu&) = delete;
  FakeCpu& operator=(const FakeCpu&) = delete;

  // Sets the answer of a leaf (sub-leaf 0 unless given). Leaves not set answer zeros.
  FakeCpu& Leaf(uint32_t leaf, Regs r, uint32_t subleaf = 0) {
    leaves_[{leaf, subleaf}] = r;
    return *this;
  }
  FakeCpu& Vendor(const char (&twelve)[13]);
  FakeCpu& Xcr0(uint64_t v) {
    xcr0_ = v;
    return *this;
  }
  FakeCpu& MxcsrMask(uint32_t v) {
    mxcsrMask_ = v;
    return *this;
  }

  int CpuidCalls(uint32_t leaf) const;
  std::function<uint64_t()> tsc = [] { return 0; };
  std::function<int64_t()> wallSeconds = [] { return 0; };

 private:
  static void Cpuid(uint32_t regs[4], int32_t leaf, int32_t subleaf);
  static uint64_t Xgetbv(uint32_t index);
  static uint64_t Rdtsc();
  static void Fxsave(void* area);
  static int64_t Wall();

  std::map<std::pair<uint32_t, uint32_t>, Regs> leaves_;
  std::map<uint32_t, int> calls_;
  uint64_t xcr0_ = 0;
  uint32_t mxcsrMask_ = 0;
  frame::CpuPort port_;
};

}  // namespace quillon::test
