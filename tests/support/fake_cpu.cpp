/*
 * Answers processor queries from a test's tables. The port's callbacks are static and have no
 * object, so they reach the tables through g_fake, which allows one live FakeCpu at a time.
 */
#include "support/fake_cpu.h"

#include <cassert>

namespace quillon::test {
namespace {
FakeCpu* g_fake = nullptr;
}

FakeCpu::FakeCpu() : port_{&FakeCpu::Cpuid, &FakeCpu::Xgetbv, &FakeCpu::Rdtsc, &FakeCpu::Fxsave, &FakeCpu::Wall} {
  assert(g_fake == nullptr);
  g_fake = this;
  frame::SetCpuPortForTesting(&port_);
}

FakeCpu::~FakeCpu() {
  frame::SetCpuPortForTesting(nullptr);
  g_fake = nullptr;
}

// Characters 0-3 go to ebx, 4-7 to edx and 8-11 to ecx, as cpuid leaf 0 orders them; a later
// Leaf(0, ...) replaces all of it.
FakeCpu& FakeCpu::Vendor(const char (&twelve)[13]) {
  Regs& r = leaves_[{0, 0}];
  std::memcpy(&r.ebx, twelve + 0, 4);
  std::memcpy(&r.edx, twelve + 4, 4);
  std::memcpy(&r.ecx, twelve + 8, 4);
  return *this;
}

int FakeCpu::CpuidCalls(uint32_t leaf) const {
  auto it = calls_.find(leaf);
  return it == calls_.end() ? 0 : it->second;
}

void FakeCpu::Cpuid(uint32_t regs[4], int32_t leaf, int32_t subleaf) {
  const uint32_t l = static_cast<uint32_t>(leaf);
  g_fake->calls_[l]++;
  Regs r;
  auto it = g_fake->leaves_.find({l, static_cast<uint32_t>(subleaf)});
  if (it != g_fake->leaves_.end()) r = it->second;
  regs[0] = r.eax;
  regs[1] = r.ebx;
  regs[2] = r.ecx;
  regs[3] = r.edx;
}

uint64_t FakeCpu::Xgetbv(uint32_t) { return g_fake->xcr0_; }
uint64_t FakeCpu::Rdtsc() { return g_fake->tsc(); }
int64_t FakeCpu::Wall() { return g_fake->wallSeconds(); }
// FXSAVE keeps the MXCSR mask in bytes 28 to 31.
void FakeCpu::Fxsave(void* area) { std::memcpy(static_cast<char*>(area) + 28, &g_fake->mxcsrMask_, 4); }

}  // namespace quillon::test
