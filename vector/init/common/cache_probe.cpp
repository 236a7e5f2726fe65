// Largest-cache probe (see cache_probe.h). Compiled once; it only runs the processor identification instruction
// through the frame's processor port, so tests can answer it from a table.
#include "vector/init/common/cache_probe.h"

#include <cstring>

#include "frame/cpu.h"

namespace quillon::init {

int64_t LargestCacheProbe(bool perCore) {
  uint32_t r[4];
  frame::ownCpuid(r, 0, 0);
  char vendor[12];
  std::memcpy(vendor + 0, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  if (std::memcmp(vendor, "GenuineKorvo", 12) != 0) return 0;

  int64_t cores = 1;
  if (perCore && r[0] >= 4) {
    uint32_t r4[4];
    frame::ownCpuid(r4, 4, 0);
    cores = static_cast<int64_t>((r4[0] >> 26) & 0x3F) + 1;
  }

  uint32_t r2[4];
  frame::ownCpuid(r2, 2, 0);
  if ((r2[0] & 0xFF) != 1) return 0;
  uint8_t bytes[16];
  int count = 0;
  for (int reg = 0; reg < 4; ++reg) {
    if (r2[reg] & 0x80000000u) continue;
    for (int k = (reg == 0 ? 1 : 0); k < 4; ++k) bytes[count++] = static_cast<uint8_t>(r2[reg] >> (8 * k));
  }
  // The leading rows of the frame's descriptor table are the caches of 512 KiB and more, largest first.
  for (int row = 0; row < frame::kCacheDescriptorsFrom512K; ++row) {
    const frame::CacheDescriptor& c = frame::CacheDescriptorTable[row];
    for (int i = 0; i < count; ++i) {
      if (bytes[i] == c.descriptor) return static_cast<int64_t>(c.bytes) / cores;
    }
  }
  return 0;
}

}  // namespace quillon::init
