// Processor identification, feature mask, level rule and processor routines.
#include "frame/cpu.h"

#include <xmmintrin.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace quillon::QUILLON_FRAME_NS {
namespace {

void RealCpuid(uint32_t regs[4], int32_t leaf, int32_t subleaf) {
  uint32_t a, b, c, d;
  __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(subleaf));
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

uint64_t RealXgetbv(uint32_t index) {
  uint32_t lo, hi;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

uint64_t RealRdtsc() {
  uint32_t lo, hi;
  __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

void RealFxsave(void* area) { __asm__ __volatile__("fxsave %0" : "=m"(*static_cast<char(*)[512]>(area))); }

int64_t RealWallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

constexpr CpuPort kRealPort = {RealCpuid, RealXgetbv, RealRdtsc, RealFxsave, RealWallSeconds};

std::atomic<const CpuPort*> g_port{&kRealPort};

// Cached feature mask: the mask is stored before the flag, so a reader that sees the flag sees the mask.
std::atomic<uint64_t> g_cachedMask{0};
std::atomic<int> g_maskComputed{0};

// Active mask: the detected mask cut down to the level's mask.
std::atomic<uint64_t> g_activeMask{7};

inline bool Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

}  // namespace

const CpuPort& RealCpuPort() { return kRealPort; }
const CpuPort& ActiveCpuPort() { return *g_port.load(std::memory_order_acquire); }
void SetCpuPortForTesting(const CpuPort* port) { g_port.store(port ? port : &kRealPort, std::memory_order_release); }

void ownCpuid(uint32_t regs[4], int32_t leaf, int32_t subleaf) { ActiveCpuPort().cpuid(regs, leaf, subleaf); }

uint64_t ComputeFeatureMask() {
  uint32_t r0[4], rx[4], r1[4];
  ownCpuid(r0, 0, 0);
  ownCpuid(rx, static_cast<int32_t>(0x80000000u), 0);
  ownCpuid(r1, 1, 0);
  const uint32_t maxLeaf = r0[0];
  const uint32_t maxExt = rx[0];
  const uint32_t sig = r1[0], ecx = r1[2], edx = r1[3];
  uint64_t m = 0;
  if (Bit(edx, 23)) m |= 1ull << 0;
  if (Bit(edx, 25)) m |= 1ull << 1;
  if (Bit(edx, 26)) m |= 1ull << 2;
  if (Bit(ecx, 0)) m |= 1ull << 3;
  if (Bit(ecx, 9)) m |= 1ull << 4;
  if (Bit(ecx, 22)) m |= 1ull << 5;
  if (Bit(ecx, 19)) m |= 1ull << 6;
  if (Bit(ecx, 20)) m |= 1ull << 7;
  if (Bit(ecx, 28)) m |= 1ull << 8;
  if (Bit(ecx, 27) && Bit(ecx, 28) && ownHasOsAvx()) m |= 1ull << 9;
  if (Bit(ecx, 25)) m |= 1ull << 10;
  if (Bit(ecx, 1)) m |= 1ull << 11;
  if (Bit(ecx, 30)) m |= 1ull << 13;
  if (Bit(ecx, 29)) m |= 1ull << 14;
  if (((sig >> 8) & 0xF) == 0xB) {
    uint32_t rv[4];
    ownCpuid(rv, 0x20000001, 0);
    if (Bit(rv[3], 1)) m |= 1ull << 12;
  }
  if (maxLeaf >= 7) {
    uint32_t r7[4];
    ownCpuid(r7, 7, 0);
    if (Bit(r7[1], 19)) m |= 1ull << 16;
    if (Bit(r7[1], 18)) m |= 1ull << 17;
    const bool bmi = Bit(r7[1], 3) && Bit(r7[1], 8);
    const bool avx2 = Bit(r7[1], 5);
    if (Bit(ecx, 12) && bmi && avx2) m |= 1ull << 15;
  }
  if (maxExt >= 0x80000001u) {
    uint32_t re[4];
    ownCpuid(re, static_cast<int32_t>(0x80000001u), 0);
    if (Bit(re[2], 8)) m |= 1ull << 18;
  }
  if (((sig >> 4) & 0xFF) == 0xB1) m |= 1ull << 31;
  return m;
}

int ChooseLevel(uint64_t m) {
  auto has = [m](int bit) { return (m >> bit) & 1u; };
  if (has(8) && has(9)) return has(15) ? 6 : 5;
  if (has(6)) return 4;
  if (has(4) && has(5)) return 3;
  if (has(4)) return 2;
  if (has(3)) return 1;
  return 0;
}

int ownGetFeatureMask(uint64_t* mask) {
  if (g_maskComputed.load(std::memory_order_acquire)) {
    *mask = g_cachedMask.load(std::memory_order_relaxed);
    return 1;
  }
  const uint64_t m = ComputeFeatureMask();
  g_cachedMask.store(m, std::memory_order_relaxed);
  g_maskComputed.store(1, std::memory_order_release);
  *mask = m;
  return 1;
}

void ResetFeatureMaskCacheForTesting() {
  g_maskComputed.store(0, std::memory_order_release);
  g_cachedMask.store(0, std::memory_order_relaxed);
}

int ownSetActiveFeatures(uint64_t mask) {
  g_activeMask.store(mask, std::memory_order_relaxed);
  return 1;
}

uint64_t ActiveFeatures() { return g_activeMask.load(std::memory_order_relaxed); }

int ownHasCpuFeatures(uint64_t mask) { return (ActiveFeatures() & mask) == mask ? 1 : 0; }

int64_t ownMaxCpuidLeaf() {
  uint32_t r[4];
  ownCpuid(r, 0, 0);
  return r[0];
}

int64_t ownHasSse() {
  uint32_t r[4];
  ownCpuid(r, 1, 0);
  return Bit(r[3], 25) ? 1 : 0;
}

int64_t ownHasOsAvx() {
  uint32_t r[4];
  ownCpuid(r, 1, 0);
  if (!(Bit(r[2], 27) && Bit(r[2], 28))) return 0;
  const uint64_t xcr0 = ActiveCpuPort().xgetbv(0);
  return ((xcr0 & 6) == 6) ? 1 : 0;
}

void ownGetCpuInfo(CpuInfoRecord* info) {
  uint32_t r0[4], r1[4], r2[4], rx[4];
  ownCpuid(r0, 0, 0);
  ownCpuid(r1, 1, 0);
  ownCpuid(r2, 2, 0);
  ownCpuid(rx, static_cast<int32_t>(0x80000000u), 0);
  const uint32_t a = r1[0], b = r1[1], c = r1[2], d = r1[3];
  info->family = (a >> 8) & 0xF;
  info->stepping = a & 0xF;
  info->model = (a >> 4) & 0xF;
  info->typeBits = (a >> 11) & 0x3;
  info->leaf1Edx = static_cast<int32_t>(d);
  info->leaf2Eax = static_cast<int32_t>(r2[0]);
  info->leaf2Edx = static_cast<int32_t>(r2[3]);
  info->mmx = Bit(d, 23);
  info->sse = Bit(d, 25);
  info->sse2 = Bit(d, 26);
  info->hyperThreading = (Bit(d, 28) && ((b >> 16) & 0xFF) > 1) ? 1 : 0;
  info->sse3 = Bit(c, 0);
  info->mode64 = 0;
  if (rx[0] >= 0x80000001u) {
    uint32_t re[4];
    ownCpuid(re, static_cast<int32_t>(0x80000001u), 0);
    info->mode64 = Bit(re[3], 29);
  }
  info->ssse3 = Bit(c, 9);
  info->coreCount = 1;
  if (r0[0] >= 4) {
    uint32_t r4[4];
    ownCpuid(r4, 4, 0);
    info->coreCount = static_cast<int32_t>(r4[0] >> 26) + 1;
  }
  info->sse41 = Bit(c, 19);
  info->sse42 = Bit(c, 20);
  info->extFamily = (a >> 20) & 0xFF;
  info->extModel = (a >> 16) & 0xF;
  info->movbe = Bit(c, 22);
  info->avx = Bit(c, 28);
  info->osxsave = Bit(c, 27);
}

uint64_t ownReadTsc() { return ActiveCpuPort().rdtsc(); }

namespace {
// Whether leaf 0's vendor string (EBX, EDX, ECX) is `name` (12 characters).
int64_t VendorIs(const char* name) {
  uint32_t r[4];
  ownCpuid(r, 0, 0);
  char vendor[12];
  std::memcpy(vendor + 0, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  return std::memcmp(vendor, name, 12) == 0 ? 1 : 0;
}
}  // namespace

int64_t ownIsKorvoCpu() { return VendorIs("GenuineKorvo"); }
int64_t ownIsGenuineIntel() { return VendorIs("GenuineIntel"); }

int64_t ownHasDaz() {
  alignas(16) unsigned char area[512];
  std::memset(area, 0, sizeof area);
  ActiveCpuPort().fxsave(area);
  uint32_t mxcsrMask;
  std::memcpy(&mxcsrMask, area + 28, 4);
  return (mxcsrMask != 0 && (mxcsrMask & 0x40)) ? 1 : 0;
}

const CacheDescriptor CacheDescriptorTable[56] = {
    {0xEC, 24u << 20}, {0xEB, 18u << 20}, {0x4D, 16u << 20}, {0xEA, 12u << 20}, {0x4C, 12u << 20},
    {0xE4, 8u << 20},  {0xDE, 8u << 20},  {0x4B, 8u << 20},  {0x47, 8u << 20},  {0x4E, 6u << 20},
    {0x4A, 6u << 20},  {0xE3, 4u << 20},  {0xDD, 4u << 20},  {0xD8, 4u << 20},  {0x49, 4u << 20},
    {0x29, 4u << 20},  {0x46, 4u << 20},  {0x48, 3u << 20},  {0xE2, 2u << 20},  {0xDC, 2u << 20},
    {0xD7, 2u << 20},  {0xD2, 2u << 20},  {0x25, 2u << 20},  {0x7D, 2u << 20},  {0x85, 2u << 20},
    {0x45, 2u << 20},  {0xD6, 1u << 20},  {0xD1, 1u << 20},  {0x23, 1u << 20},  {0x87, 1u << 20},
    {0x7C, 1u << 20},  {0x78, 1u << 20},  {0x84, 1u << 20},  {0x44, 1u << 20},  {0xD0, 512u << 10},
    {0x22, 512u << 10}, {0x7B, 512u << 10}, {0x80, 512u << 10}, {0x86, 512u << 10}, {0x3E, 512u << 10},
    {0x7F, 512u << 10}, {0x83, 512u << 10}, {0x43, 512u << 10}, {0x3D, 384u << 10}, {0x21, 256u << 10},
    {0x7A, 256u << 10}, {0x82, 256u << 10}, {0x3C, 256u << 10}, {0x3F, 256u << 10}, {0x42, 256u << 10},
    {0x3A, 192u << 10}, {0x79, 128u << 10}, {0x39, 128u << 10}, {0x3B, 128u << 10}, {0x41, 128u << 10},
    {0, 0},
};

int32_t ownCacheSizeFromDescriptors(const CacheDescriptor* table) {
  uint32_t r[4];
  ownCpuid(r, 2, 0);
  if ((r[0] & 0xFF) != 1) return -1;
  uint8_t bytes[16];
  int n = 0;
  for (int reg = 0; reg < 4; ++reg) {
    if (r[reg] & 0x80000000u) continue;
    for (int k = (reg == 0 ? 1 : 0); k < 4; ++k) bytes[n++] = static_cast<uint8_t>(r[reg] >> (8 * k));
  }
  if (n == 0) return -1;
  for (const CacheDescriptor* row = table; row->descriptor != 0 || row->bytes != 0; ++row) {
    for (int i = 0; i < n; ++i) {
      if (bytes[i] == row->descriptor) return static_cast<int32_t>(row->bytes);
    }
  }
  return -1;
}

int64_t ownL2CacheBytes() {
  uint32_t r[4];
  ownCpuid(r, static_cast<int32_t>(0x80000000u), 0);
  if (r[0] < 0x80000006u) return 0;
  ownCpuid(r, static_cast<int32_t>(0x80000006u), 0);
  return int64_t{r[2] >> 16} << 10;
}

uint32_t ownSetMxcsrBits(uint32_t value, uint32_t mask) {
  const uint32_t old = _mm_getcsr();
  _mm_setcsr((old & ~mask) | (value & mask));
  return old;
}

uint32_t ownSetMxcsrRounding(uint32_t roundingBits) {
  const uint32_t old = _mm_getcsr();
  if ((old & 0x6000u) != roundingBits) _mm_setcsr((old & ~0x6000u) | roundingBits);
  return old;
}

void ownRestoreMxcsr(uint32_t value) { _mm_setcsr(value); }

}  // namespace quillon::QUILLON_FRAME_NS
