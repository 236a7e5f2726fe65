// Processor and environment queries.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>

#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/fake_cpu.h"

namespace quillon::test {
namespace {

constexpr uint32_t kBaseEdx = (1u << 23) | (1u << 25) | (1u << 26);
constexpr uint32_t SSE3 = 1u << 0, SSSE3 = 1u << 9, FMA = 1u << 12, SSE41 = 1u << 19, SSE42 = 1u << 20,
                   MOVBE = 1u << 22, OSXSAVE = 1u << 27, AVX = 1u << 28;

TEST(GetCpuFeatures, NullMaskPointer) { EXPECT_EQ(tulGetCpuFeatures(nullptr, nullptr), tulStsNullPtrErr); }

TEST(GetCpuFeatures, RequestTagRunsTheCallersLeaf) {
  FakeCpu cpu;
  cpu.Leaf(0, {7, 0, 0, 0}).Leaf(1, {0x600, 0x11, SSE3, kBaseEdx}).Leaf(7, {0x70, 0x71, 0x72, 0x73});
  cpu.Leaf(7, {0x1, 0x2, 0x3, 0x4}, 5);
  frame::ResetFeatureMaskCacheForTesting();
  uint64_t mask;
  std::memcpy(&mask, "getinfoa", 8);
  uint32_t block[4] = {7, 99, 0, 98};
  EXPECT_EQ(tulGetCpuFeatures(&mask, block), tulStsNoErr);
  EXPECT_EQ(mask, 0xFu) << "the tag is replaced by the feature mask";
  EXPECT_EQ(block[0], 0x70u);
  EXPECT_EQ(block[3], 0x73u);
  // The sub-leaf comes from the third word.
  std::memcpy(&mask, "getinfoa", 8);
  uint32_t sub[4] = {7, 0, 5, 0};
  EXPECT_EQ(tulGetCpuFeatures(&mask, sub), tulStsNoErr);
  EXPECT_EQ(sub[0], 1u);
  EXPECT_EQ(sub[2], 3u);
  // Any other prior content gives leaf 1.
  mask = 0x616F666E69746566ull;  // "fetinfoa": one letter off
  uint32_t other[4] = {7, 0, 0, 0};
  EXPECT_EQ(tulGetCpuFeatures(&mask, other), tulStsNoErr);
  EXPECT_EQ(other[0], 0x600u);
  EXPECT_EQ(other[1], 0x11u);
  EXPECT_EQ(other[3], kBaseEdx);
  // A null block only writes the mask.
  mask = 0;
  EXPECT_EQ(tulGetCpuFeatures(&mask, nullptr), tulStsNoErr);
  EXPECT_EQ(mask, 0xFu);
  frame::ResetFeatureMaskCacheForTesting();
}

struct CpuTypeCase {
  const char* what;
  const char vendor[13];
  uint32_t maxLeaf;
  uint32_t leaf1Eax;
  uint32_t leaf1Ecx;
  uint32_t leaf1Edx;
  uint32_t leaf4Eax;
  uint32_t leaf7Ebx;
  uint32_t ext1Edx;
  int expected;
};

const CpuTypeCase kCpuTypes[] = {
    {"other vendor with avx", "AuthenticAMD", 13, 0x800F10, SSE3 | SSSE3 | SSE41 | SSE42 | AVX, kBaseEdx, 0, 0, 0,
     CpuClassAvx},
    {"korvo f6 m26 sse4.2 without avx", "GenuineKorvo", 11, 0x106A0, SSE3 | SSSE3 | SSE41 | SSE42, kBaseEdx, 0, 0, 0,
     CpuClassF6M26},
    {"korvo f6 m26 with avx", "GenuineKorvo", 11, 0x106A0, SSE3 | SSSE3 | SSE41 | SSE42 | AVX, kBaseEdx, 0, 0, 0,
     CpuClassAvx},
    {"korvo f6 m15 two cores", "GenuineKorvo", 10, 0x6F0, SSE3 | SSSE3, kBaseEdx, 1u << 26, 0, 0, CpuClassF6M15Dual},
    {"korvo f6 m15 four cores", "GenuineKorvo", 10, 0x6F0, SSE3 | SSSE3, kBaseEdx, 3u << 26, 0, 0,
     CpuClassF6M15Quad},
    {"korvo f6 m15 without ssse3", "GenuineKorvo", 10, 0x6F0, SSE3, kBaseEdx, 3u << 26, 0, 0, CpuClassSse3},
    {"korvo f6 m23 sse4.1", "GenuineKorvo", 10, 0x10670, SSE3 | SSSE3 | SSE41, kBaseEdx, 0, 0, 0, CpuClassF6M23},
    {"korvo f6 m23 without sse4.1", "GenuineKorvo", 10, 0x10670, SSE3 | SSSE3, kBaseEdx, 0, 0, 0, CpuClassSsse3},
    {"korvo wisp", "GenuineKorvo", 10, 0x106C0, SSE3 | SSSE3 | MOVBE, kBaseEdx, 0, 0, 0, CpuClassWisp},
    {"korvo f6 m60 avx2 class", "GenuineKorvo", 13, 0x306C0, SSE3 | SSSE3 | SSE41 | SSE42 | AVX | OSXSAVE | FMA,
     kBaseEdx, 0, (1u << 5) | (1u << 3) | (1u << 8), 0, CpuClassAvx2},
    {"korvo f6 m60 without bmi2", "GenuineKorvo", 13, 0x306C0, SSE3 | SSSE3 | SSE41 | SSE42 | AVX | OSXSAVE | FMA,
     kBaseEdx, 0, (1u << 5) | (1u << 3), 0, CpuClassAvx},
    {"korvo family 15", "GenuineKorvo", 2, 0xF00, 0, kBaseEdx, 0, 0, 0, CpuClassSse3},
    {"korvo family 15 extended", "GenuineKorvo", 2, 0x100F00, 0, kBaseEdx, 0, 0, 0, CpuClassSse2},
    {"other vendor model 15 ssse3", "AuthenticAMD", 10, 0x6F0, SSE3 | SSSE3, kBaseEdx, 3u << 26, 0, 0,
     CpuClassSsse3},
    {"sse only", "SomeVendor12", 1, 0x600, 0, 1u << 25, 0, 0, 0, CpuClassSse},
    {"64-bit mode without sse", "SomeVendor12", 1, 0x600, 0, 0, 0, 0, 1u << 29, CpuClassX8664},
    {"nothing", "SomeVendor12", 1, 0x600, 0, 0, 0, 0, 0, CpuClassUnknown},
};

class CpuType : public ::testing::TestWithParam<CpuTypeCase> {};

TEST_P(CpuType, Class) {
  const CpuTypeCase& c = GetParam();
  FakeCpu cpu;
  cpu.Leaf(0, {c.maxLeaf, 0, 0, 0})
      .Vendor(c.vendor)
      .Leaf(1, {c.leaf1Eax, 0, c.leaf1Ecx, c.leaf1Edx})
      .Leaf(4, {c.leaf4Eax, 0, 0, 0})
      .Leaf(7, {0, c.leaf7Ebx, 0, 0})
      .Leaf(0x80000000u, {0x80000001u, 0, 0, 0})
      .Leaf(0x80000001u, {0, 0, 0, c.ext1Edx});
  EXPECT_EQ(tulGetCpuType(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Processors, CpuType, ::testing::ValuesIn(kCpuTypes),
                         [](const ::testing::TestParamInfo<CpuTypeCase>& info) {
                           std::string s = info.param.what;
                           for (char& ch : s) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return s;
                         });

class MaxCacheSize : public ::testing::Test {
 protected:
  void SetUp() override { frame::ResetCacheSizeForTesting(); }
  void TearDown() override { frame::ResetCacheSizeForTesting(); }
};

TEST_F(MaxCacheSize, NullPointerLeavesTheCacheAlone) {
  FakeCpu cpu;
  cpu.Leaf(0, {1, 0, 0, 0}).Vendor("GenuineKorvo");
  EXPECT_EQ(tulGetMaxCacheSizeB(nullptr), tulStsNullPtrErr);
  EXPECT_EQ(cpu.CpuidCalls(0), 0);
}

TEST_F(MaxCacheSize, OtherVendorIsNotSupportedAndAskedOnce) {
  FakeCpu cpu;
  cpu.Leaf(0, {13, 0, 0, 0}).Vendor("AuthenticAMD");
  int size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNotSupportedCpu);
  EXPECT_EQ(size, 0);
  const int calls = cpu.CpuidCalls(0);
  size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNotSupportedCpu);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(cpu.CpuidCalls(0), calls);
}

TEST_F(MaxCacheSize, MaxLeafBelowTwoIsNotSupported) {
  FakeCpu cpu;
  cpu.Leaf(0, {1, 0, 0, 0}).Vendor("GenuineKorvo");
  int size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNotSupportedCpu);
  EXPECT_EQ(size, 0);
}

TEST_F(MaxCacheSize, DescriptorsGiveTheLargestCache) {
  FakeCpu cpu;
  // AL = 1; descriptors 0x2C (not a large cache), 0x43 (512 KiB), 0x49 (4 MiB), 0x3A (192 KiB).
  cpu.Leaf(0, {3, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(2, {0x43002C01, 0x49, 0x3A000000, 0});
  int size = 0;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNoErr);
  EXPECT_EQ(size, 4 << 20);
}

TEST_F(MaxCacheSize, RegisterWithBit31HoldsNoDescriptors) {
  FakeCpu cpu;
  // EAX has bit 31 set: its 0xEC (24 MiB) is not a descriptor. EDX holds 0x7A (256 KiB).
  cpu.Leaf(0, {2, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(2, {0x80EC0001, 0, 0, 0x7A});
  int size = 0;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNoErr);
  EXPECT_EQ(size, 256 << 10);
}

TEST_F(MaxCacheSize, UnknownDescriptorsAreCachedAsUnknown) {
  FakeCpu cpu;
  cpu.Leaf(0, {2, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(2, {0x00000001, 0x01020304, 0, 0});
  int size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsUnknownCacheSize);
  EXPECT_EQ(size, 0);
  const int leaf2 = cpu.CpuidCalls(2);
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsUnknownCacheSize);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(cpu.CpuidCalls(2), leaf2) << "the processor is asked only once";
}

TEST_F(MaxCacheSize, IterationCountOtherThanOneFindsNothing) {
  FakeCpu cpu;
  cpu.Leaf(2, {0x49000002, 0, 0, 0});
  EXPECT_EQ(frame::ownCacheSizeFromDescriptors(frame::CacheDescriptorTable), -1);
}

// Leaf-4 register values for a cache of the given geometry.
Regs Leaf4(uint32_t type, uint32_t ways, uint32_t partitions, uint32_t line, uint32_t sets) {
  return {type, ((ways - 1) << 22) | ((partitions - 1) << 12) | (line - 1), sets - 1, 0};
}

TEST_F(MaxCacheSize, DeterministicCacheParametersSkipInstructionCaches) {
  FakeCpu cpu;
  cpu.Leaf(0, {11, 0, 0, 0}).Vendor("GenuineKorvo");
  cpu.Leaf(4, Leaf4(1, 8, 1, 64, 64), 0);       // 32 KiB data
  cpu.Leaf(4, Leaf4(2, 16, 1, 64, 65536), 1);   // 64 MiB instruction cache: skipped
  cpu.Leaf(4, Leaf4(3, 16, 1, 64, 1024), 2);    // 1 MiB unified
  cpu.Leaf(4, Leaf4(3, 12, 1, 64, 8192), 3);    // 6 MiB unified
  cpu.Leaf(4, Leaf4(0, 1, 1, 1, 1), 4);         // end
  cpu.Leaf(4, Leaf4(3, 32, 1, 64, 65536), 5);   // after the end: never read
  int size = 0;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsNoErr);
  EXPECT_EQ(size, 6 << 20);
}

TEST_F(MaxCacheSize, NoLeafFourCacheIsUnknown) {
  FakeCpu cpu;
  cpu.Leaf(0, {4, 0, 0, 0}).Vendor("GenuineKorvo");
  cpu.Leaf(4, Leaf4(2, 8, 1, 64, 64), 0);
  int size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsUnknownCacheSize);
  EXPECT_EQ(size, 0);
}

TEST(NumCoresOnDie, KorvoLeafFourAndLeafEleven) {
  {
    FakeCpu cpu;
    cpu.Leaf(0, {3, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(4, {7u << 26, 0, 0, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 1) << "highest leaf below 4";
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {10, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(4, {5u << 26, 0, 0, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 6);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {11, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(11, {0, 2, 0, 0}, 0).Leaf(11, {0, 16, 0, 0}, 1);
    EXPECT_EQ(tulGetNumCoresOnDie(), 8) << "bit 1 of the thread level halves the logical count";
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {11, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(11, {0, 1, 0, 0}, 0).Leaf(11, {0, 0x10010, 0, 0}, 1);
    EXPECT_EQ(tulGetNumCoresOnDie(), 16) << "only bits 0-15 count";
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {11, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(11, {0, 0, 0, 0}, 0).Leaf(4, {3u << 26, 0, 0, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 4) << "an empty leaf 11 falls back to leaf 4";
  }
}

TEST(NumCoresOnDie, OtherVendors) {
  {
    FakeCpu cpu;
    cpu.Leaf(0, {13, 0, 0, 0}).Vendor("AuthenticAMD").Leaf(0x80000000u, {0x80000008u, 0, 0, 0});
    cpu.Leaf(0x80000008u, {0, 0, 0xF0F, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 16);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {13, 0, 0, 0}).Vendor("AuthenticAMD").Leaf(0x80000000u, {0x80000007u, 0, 0, 0});
    cpu.Leaf(0x80000008u, {0, 0, 0xF0F, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 1);
    EXPECT_EQ(cpu.CpuidCalls(0x80000008u), 0);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {13, 0, 0, 0}).Vendor("SomeVendor12").Leaf(4, {7u << 26, 0, 0, 0});
    EXPECT_EQ(tulGetNumCoresOnDie(), 1);
  }
}

TEST(DenormAreZeros, SwitchesOnlyTheDazBit) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x40u) | 0x6000u);  // round toward zero, a bit that must survive
  const unsigned before = _mm_getcsr();
  ASSERT_EQ(tulSetDenormAreZeros(5), tulStsNoErr);
  EXPECT_EQ(_mm_getcsr(), before | 0x40u);
  // A denormal input now reads as zero.
  volatile float tiny = 1e-40f;
  volatile float sum = tiny + 0.0f;
  EXPECT_EQ(sum, 0.0f);
  ASSERT_EQ(tulSetDenormAreZeros(0), tulStsNoErr);
  EXPECT_EQ(_mm_getcsr(), before);
  _mm_setcsr(saved);
}

TEST(DenormAreZeros, UnsupportedProcessorChangesNothing) {
  const unsigned before = _mm_getcsr();
  {
    FakeCpu cpu;
    cpu.Leaf(1, {0x600, 0, 0, kBaseEdx}).MxcsrMask(0);
    EXPECT_EQ(tulSetDenormAreZeros(1), tulStsCpuNotSupportedErr);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(1, {0x600, 0, 0, kBaseEdx}).MxcsrMask(0xFFBF);  // mask without bit 6
    EXPECT_EQ(tulSetDenormAreZeros(1), tulStsCpuNotSupportedErr);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(1, {0x600, 0, 0, 0}).MxcsrMask(0xFFFF);  // no SSE
    EXPECT_EQ(tulSetDenormAreZeros(1), tulStsCpuNotSupportedErr);
  }
  EXPECT_EQ(_mm_getcsr(), before);
}

TEST(Threads, OneThreadAndNoOperation) {
  int n = 0;
  EXPECT_EQ(tulGetNumThreads(nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulGetNumThreads(&n), tulStsNoOperation);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tulSetNumThreads(-3), tulStsNoOperation);
  EXPECT_EQ(tulSetNumThreads(8), tulStsNoOperation);
  EXPECT_EQ(tulGetNumThreads(&n), tulStsNoOperation);
  EXPECT_EQ(n, 1);
}

TEST(CpuFreq, TwoWholeSecondsOfCounts) {
  FakeCpu cpu;
  // A simulated 3 GHz processor: each clock reading moves time by 10 ms.
  int64_t ticks = 0;
  cpu.wallSeconds = [&ticks] { return ++ticks / 100; };
  cpu.tsc = [&ticks] { return static_cast<uint64_t>(ticks) * 30000000ull; };
  int mhz = 0;
  EXPECT_EQ(tulGetCpuFreqMhz(nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulGetCpuFreqMhz(&mhz), tulStsNoErr);
  EXPECT_EQ(mhz, 3000);
}

TEST(CpuClocks, CounterMoves) {
  const uint64_t a = tulGetCpuClocks();
  const uint64_t b = tulGetCpuClocks();
  EXPECT_GT(b, a);
}

// The L2 size from extended leaf 0x80000006 (ECX bits 31-16 in KiB), 0 where the extended leaves stop below it;
// the vendor test compares all twelve characters.
TEST(CacheAndVendor, L2FromExtendedLeafAndGenuineIntel) {
  {
    FakeCpu cpu;
    cpu.Leaf(0, {1, 0, 0, 0}).Vendor("GenuineIntel");
    cpu.Leaf(0x80000000u, {0x80000008u, 0, 0, 0}).Leaf(0x80000006u, {0, 0, (2048u << 16) | 0x7040, 0});
    EXPECT_EQ(frame::ownL2CacheBytes(), int64_t{2} << 20);
    EXPECT_EQ(frame::ownIsGenuineIntel(), 1);
  }
  {
    FakeCpu cpu;
    cpu.Leaf(0, {1, 0, 0, 0}).Vendor("AuthenticAMD");
    cpu.Leaf(0x80000000u, {0x80000005u, 0, 0, 0}).Leaf(0x80000006u, {0, 0, 1024u << 16, 0});
    EXPECT_EQ(frame::ownL2CacheBytes(), 0);
    EXPECT_EQ(frame::ownIsGenuineIntel(), 0);
  }
  FakeCpu cpu;
  cpu.Leaf(0, {1, 0, 0, 0}).Vendor("GenuineIntex");
  EXPECT_EQ(frame::ownIsGenuineIntel(), 0);
}

}  // namespace
}  // namespace quillon::test
