// Processor identification, the feature mask, the variant-level rule and the processor routines.
// Compiled once (baseline instruction set); both libraries link it.
#pragma once

#include "frame/frame_ns.h"

#include <cstdint>

#include "quillon/types.h"

namespace quillon::QUILLON_FRAME_NS {

// The seam between the library and the processor. The real port runs cpuid, xgetbv, rdtsc and fxsave and reads
// the wall clock; tests install a port that answers from a table.
struct CpuPort {
  void (*cpuid)(uint32_t regs[4], int32_t leaf, int32_t subleaf);  // EAX, EBX, ECX, EDX
  uint64_t (*xgetbv)(uint32_t index);
  uint64_t (*rdtsc)();
  void (*fxsave)(void* area512);  // 512 bytes, 16-byte aligned
  int64_t (*wallSeconds)();
};

const CpuPort& RealCpuPort();
const CpuPort& ActiveCpuPort();
// Installs a port (null restores the real one). For tests only.
void SetCpuPortForTesting(const CpuPort* port);

// Level masks: the feature-mask bits the variants of each level may rely on.
inline constexpr uint64_t kLevelMask[7] = {0x7, 0xF, 0x1F, 0x3F, 0xCDF, 0x6FDF, 0x7EFFF};

// The feature bits a level's code is compiled for (what must be present to run it).
inline constexpr uint64_t kLevelRequires[7] = {
    0x7,                       // mx: MMX, SSE, SSE2
    0x7 | 0x8,                 // m7: + SSE3
    0x7 | 0x8 | 0x10,          // u8: + SSSE3
    0x7 | 0x8 | 0x10 | 0x20,   // n8: + MOVBE
    0x7 | 0x8 | 0x10 | 0x40,   // y8: + SSE4.1
    0x7 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200,           // e9: + SSE4.2, AVX and its OS state
    0x7 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x8000,  // l9: + AVX2 class
};

inline constexpr const char* kLevelCode[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};

// Builds the feature mask from the active port, without touching the cache.
uint64_t ComputeFeatureMask();
// The level rule: the first that holds of AVX+OS (l9 with the AVX2 class, else e9), SSE4.1, SSSE3+MOVBE, SSSE3,
// SSE3; otherwise mx.
int ChooseLevel(uint64_t featureMask);

// Cached feature mask: computed by the first call, then returned. Always returns 1.
int ownGetFeatureMask(uint64_t* mask);
// Forgets the cached mask. For tests only.
void ResetFeatureMaskCacheForTesting();

void ownCpuid(uint32_t regs[4], int32_t leaf, int32_t subleaf);
int ownSetActiveFeatures(uint64_t mask);
int ownHasCpuFeatures(uint64_t mask);
uint64_t ActiveFeatures();

// Information about the processor for the class query.
struct CpuInfoRecord {
  int32_t family, stepping, model, typeBits;
  int32_t leaf1Edx, leaf2Eax, leaf2Edx;
  int32_t mmx, unused, sse, sse2, hyperThreading, sse3, mode64, ssse3, coreCount, sse41, sse42;
  int32_t extFamily, extModel, movbe, avx, osxsave;
};

int64_t ownMaxCpuidLeaf();
int64_t ownHasSse();
int64_t ownHasOsAvx();
void ownGetCpuInfo(CpuInfoRecord* info);
uint64_t ownReadTsc();
int64_t ownIsKorvoCpu();
// 1 on a processor that names itself GenuineIntel, else 0.
int64_t ownIsGenuineIntel();
int64_t ownHasDaz();

struct CacheDescriptor {
  uint32_t descriptor;
  uint32_t bytes;
};
// Cache descriptors of the processor-identification leaf 2, largest first, ended by {0, 0}.
extern const CacheDescriptor CacheDescriptorTable[56];
// Number of leading rows of the table that describe caches of 512 KiB and more.
inline constexpr int kCacheDescriptorsFrom512K = 43;
// Looks the leaf-2 descriptors up in the table; the size of the first row present, or -1.
int32_t ownCacheSizeFromDescriptors(const CacheDescriptor* table);

// Bytes of one core's level-2 cache (extended leaf 0x80000006, which both makers fill), or 0 where the processor
// does not tell.
int64_t ownL2CacheBytes();

// Forgets the largest-cache answer of tulGetMaxCacheSizeB. For tests only.
void ResetCacheSizeForTesting();

uint32_t ownSetMxcsrBits(uint32_t value, uint32_t mask);
uint32_t ownSetMxcsrRounding(uint32_t roundingBits);
void ownRestoreMxcsr(uint32_t value);

}  // namespace quillon::QUILLON_FRAME_NS
