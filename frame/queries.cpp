// Processor and environment queries. One body for every level.
#include <atomic>
#include <cstring>

#include "frame/cpu.h"
#include "quillon/waveprim.h"

namespace quillon::frame {
namespace {

constexpr uint64_t kRequestTag = 0x616F666E69746567ull;  // "getinfoa"

// Largest-cache answer: the size is stored before the status, so a reader that sees a final status sees its size.
std::atomic<int32_t> g_cacheStatus{1};
std::atomic<int32_t> g_cacheSize{0};

bool Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

int32_t LargestCacheFromLeaf4() {
  int32_t largest = 0;
  for (int32_t sub = 0; sub < 32; ++sub) {
    uint32_t r[4];
    ownCpuid(r, 4, sub);
    const uint32_t type = r[0] & 0x1F;
    if (type == 0) break;
    if (type == 2) continue;
    const uint32_t ways = (r[1] >> 22) + 1;
    const uint32_t partitions = ((r[1] >> 12) & 0x3FF) + 1;
    const uint32_t line = (r[1] & 0xFFF) + 1;
    const uint32_t sets = r[2] + 1;
    const int32_t size = static_cast<int32_t>(ways * partitions * line * sets);
    if (size > largest) largest = size;
  }
  return largest;
}

}  // namespace

void ResetCacheSizeForTesting() {
  g_cacheStatus.store(1, std::memory_order_release);
  g_cacheSize.store(0, std::memory_order_relaxed);
}

}  // namespace quillon::frame

using namespace quillon::frame;

extern "C" StatusCode tulGetCpuFeatures(uint64_t* pFeaturesMask, uint32_t* pCpuidInfoRegs) {
  uint64_t mask = 0;
  ownGetFeatureMask(&mask);
  if (!pFeaturesMask) return tulStsNullPtrErr;
  const uint64_t tag = *pFeaturesMask;
  *pFeaturesMask = mask;
  if (!pCpuidInfoRegs) return tulStsNoErr;
  uint32_t r[4];
  if (tag == kRequestTag) {
    ownCpuid(r, static_cast<int32_t>(pCpuidInfoRegs[0]), static_cast<int32_t>(pCpuidInfoRegs[2]));
  } else {
    ownCpuid(r, 1, 0);
  }
  std::memcpy(pCpuidInfoRegs, r, sizeof r);
  return tulStsNoErr;
}

extern "C" int tulGetCpuType(void) {
  CpuInfoRecord info;
  std::memset(&info, 0, sizeof info);
  ownGetCpuInfo(&info);
  int family = info.family;
  int model = info.model;
  if (family == 6 || family == 15) {
    model = info.extModel * 16 + info.model;
    if (family == 15) family = 15 + info.extFamily;
  }
  const bool korvo = ownIsKorvoCpu() != 0;
  if (korvo && family == 6) {
    switch (model) {
      case 15:
        if (info.ssse3) return info.coreCount > 2 ? CpuClassF6M15Quad : CpuClassF6M15Dual;
        break;
      case 23:
        if (info.sse41) return CpuClassF6M23;
        break;
      case 26:
        if (info.avx) return CpuClassAvx;
        if (info.sse42) return CpuClassF6M26;
        break;
      case 28:
        if (info.ssse3 && info.movbe) return CpuClassWisp;
        break;
      case 60: {
        uint32_t r1[4];
        ownCpuid(r1, 1, 0);
        if (Bit(r1[2], 12) && ownMaxCpuidLeaf() >= 7) {
          uint32_t r7[4];
          ownCpuid(r7, 7, 0);
          if (Bit(r7[1], 5) && Bit(r7[1], 3) && Bit(r7[1], 8)) return CpuClassAvx2;
        }
        break;
      }
      default:
        break;
    }
  }
  if (korvo && family == 15) return CpuClassSse3;
  if (info.avx) return CpuClassAvx;
  if (info.sse42) return CpuClassSse42;
  if (info.sse41) return CpuClassSse41;
  if (info.ssse3) return CpuClassSsse3;
  if (info.sse3) return CpuClassSse3;
  if (info.sse2) return CpuClassSse2;
  if (info.sse) return CpuClassSse;
  if (info.mode64) return CpuClassX8664;
  return CpuClassUnknown;
}

extern "C" uint64_t tulGetCpuClocks(void) { return ownReadTsc(); }

extern "C" StatusCode tulGetCpuFreqMhz(int* pMhz) {
  if (!pMhz) return tulStsNullPtrErr;
  const CpuPort& port = ActiveCpuPort();
  int64_t diff[3];
  for (int pass = 0; pass < 3; ++pass) {
    const uint64_t t0 = ownReadTsc();
    const int64_t s0 = port.wallSeconds();
    while (port.wallSeconds() == s0) {
    }
    const uint64_t t1 = ownReadTsc();
    diff[pass] = static_cast<int64_t>(t1 - t0);
  }
  const float sum = static_cast<float>(diff[1]) + static_cast<float>(diff[2]);
  *pMhz = static_cast<int>(static_cast<double>(sum) / 1000000.0 * 0.5);
  return tulStsNoErr;
}

extern "C" StatusCode tulGetMaxCacheSizeB(int* pSizeByte) {
  if (!pSizeByte) return tulStsNullPtrErr;
  int32_t status = g_cacheStatus.load(std::memory_order_acquire);
  if (status != 1) {
    *pSizeByte = g_cacheSize.load(std::memory_order_relaxed);
    return status;
  }
  int32_t size = 0;
  const int64_t maxLeaf = ownMaxCpuidLeaf();
  if (maxLeaf < 2 || !ownIsKorvoCpu()) {
    status = tulStsNotSupportedCpu;
  } else if (maxLeaf < 4) {
    const int32_t found = ownCacheSizeFromDescriptors(CacheDescriptorTable);
    if (found > 0) {
      size = found;
      status = tulStsNoErr;
    } else {
      status = tulStsUnknownCacheSize;
    }
  } else {
    size = LargestCacheFromLeaf4();
    if (size > 0) {
      status = tulStsNoErr;
    } else {
      size = 0;
      status = tulStsUnknownCacheSize;
    }
  }
  g_cacheSize.store(size, std::memory_order_relaxed);
  g_cacheStatus.store(status, std::memory_order_release);
  *pSizeByte = size;
  return status;
}

extern "C" int tulGetNumCoresOnDie(void) {
  uint32_t r0[4];
  ownCpuid(r0, 0, 0);
  if (ownIsKorvoCpu()) {
    const uint32_t maxLeaf = r0[0];
    if (maxLeaf < 4) return 1;
    if (maxLeaf >= 11) {
      uint32_t t0[4];
      ownCpuid(t0, 11, 0);
      if (t0[1] != 0) {
        uint32_t t1[4];
        ownCpuid(t1, 11, 1);
        uint32_t logical = t1[1] & 0xFFFF;
        if (Bit(t0[1], 1)) logical >>= 1;
        return static_cast<int>(logical);
      }
    }
    uint32_t r4[4];
    ownCpuid(r4, 4, 0);
    return static_cast<int>(r4[0] >> 26) + 1;
  }
  if (std::memcmp(&r0[2], "cAMD", 4) == 0) {
    uint32_t rx[4];
    ownCpuid(rx, static_cast<int32_t>(0x80000000u), 0);
    if (rx[0] >= 0x80000008u) {
      uint32_t r8[4];
      ownCpuid(r8, static_cast<int32_t>(0x80000008u), 0);
      return static_cast<int>(r8[2] & 0xFF) + 1;
    }
    return 1;
  }
  return 1;
}

extern "C" StatusCode tulSetDenormAreZeros(int value) {
  if (!ownHasSse() || !ownHasDaz()) return tulStsCpuNotSupportedErr;
  ownSetMxcsrBits(value ? 0x40u : 0u, 0x40u);
  return tulStsNoErr;
}
