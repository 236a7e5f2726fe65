// When tulGetMaxCacheSizeB reports no cache, as its reference and the example host say: only GenuineKorvo
// processors are asked; every other maker (Intel and AMD included) gets 0 bytes with the warning
// tulStsNotSupportedCpu, whatever caches it describes, and a GenuineKorvo processor that describes none the query
// knows gets 0 with tulStsUnknownCacheSize.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <cstring>

#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/fake_cpu.h"

namespace quillon::test {
namespace {

// Leaf-4 register values for a cache of the given geometry.
Regs Leaf4(uint32_t type, uint32_t ways, uint32_t line, uint32_t sets) {
  return {type, ((ways - 1) << 22) | (line - 1), sets - 1, 0};
}

struct Maker {
  const char* what;
  const char vendor[13];
  uint32_t maxLeaf;
  int size;
  StatusCode status;
};

class CacheSizeReport : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override { frame::ResetCacheSizeForTesting(); }
  void TearDown() override { frame::ResetCacheSizeForTesting(); }
};

// Every processor describes the same caches, by leaf 4 (32 KiB data, 1 MiB unified, 32 MiB unified) and by a leaf-2
// descriptor (0x49, 4 MiB): only the maker and the highest leaf decide whether they are read.
TEST_P(CacheSizeReport, OnlyGenuineKorvoProcessorsAreAsked) {
  const Maker& m = GetParam();
  FakeCpu cpu;
  cpu.Leaf(0, {m.maxLeaf, 0, 0, 0}).Vendor(m.vendor).Leaf(2, {0x00000001, 0x49, 0, 0});
  cpu.Leaf(4, Leaf4(1, 8, 64, 64), 0).Leaf(4, Leaf4(3, 16, 64, 1024), 1).Leaf(4, Leaf4(3, 16, 64, 32768), 2);
  int size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), m.status);
  EXPECT_EQ(size, m.size);
  size = -1;
  EXPECT_EQ(tulGetMaxCacheSizeB(&size), m.status) << "the first answer is kept";
  EXPECT_EQ(size, m.size);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, CacheSizeReport,
    ::testing::Values(Maker{"amd", "AuthenticAMD", 16, 0, tulStsNotSupportedCpu},
                      Maker{"intel", "GenuineIntel", 22, 0, tulStsNotSupportedCpu},
                      Maker{"intel_descriptors_only", "GenuineIntel", 3, 0, tulStsNotSupportedCpu},
                      Maker{"other", "SomeVendor12", 22, 0, tulStsNotSupportedCpu},
                      Maker{"korvo", "GenuineKorvo", 22, 32 << 20, tulStsNoErr},
                      Maker{"korvo_descriptors", "GenuineKorvo", 3, 4 << 20, tulStsNoErr},
                      Maker{"korvo_leaf_below_two", "GenuineKorvo", 1, 0, tulStsNotSupportedCpu}),
    [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.what); });

TEST(CacheSizeReportUnknown, GenuineKorvoWithoutAKnownCache) {
  frame::ResetCacheSizeForTesting();
  {
    FakeCpu cpu;
    cpu.Leaf(0, {2, 0, 0, 0}).Vendor("GenuineKorvo").Leaf(2, {0x00000001, 0x01020304, 0, 0});
    int size = -1;
    EXPECT_EQ(tulGetMaxCacheSizeB(&size), tulStsUnknownCacheSize);
    EXPECT_EQ(size, 0);
  }
  frame::ResetCacheSizeForTesting();
}

// The processor running the tests: unless it names itself GenuineKorvo (no Intel or AMD processor does), 0 bytes
// and tulStsNotSupportedCpu, the line the example host prints as "not reported for this processor".
TEST(CacheSizeReportHere, ThisProcessor) {
  frame::ResetCacheSizeForTesting();
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  int size = -1;
  const StatusCode st = tulGetMaxCacheSizeB(&size);
  if (std::strcmp(vendor, "GenuineKorvo") != 0) {
    EXPECT_EQ(st, tulStsNotSupportedCpu) << vendor;
    EXPECT_EQ(size, 0) << vendor;
  } else {
    EXPECT_TRUE(st == tulStsNoErr || st == tulStsUnknownCacheSize);
  }
  frame::ResetCacheSizeForTesting();
}

}  // namespace
}  // namespace quillon::test
