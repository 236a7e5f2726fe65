// Feature mask and level rule, fed with made-up processors.
#include <gtest/gtest.h>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/fake_cpu.h"

namespace quillon::test {
namespace {

constexpr uint32_t kBaseEdx = (1u << 23) | (1u << 25) | (1u << 26);  // MMX, SSE, SSE2
constexpr uint32_t SSE3 = 1u << 0, PCLMUL = 1u << 1, SSSE3 = 1u << 9, FMA = 1u << 12, SSE41 = 1u << 19,
                   SSE42 = 1u << 20, MOVBE = 1u << 22, AES = 1u << 25, OSXSAVE = 1u << 27, AVX = 1u << 28,
                   F16C = 1u << 29, RDRAND = 1u << 30;
constexpr uint32_t BMI1 = 1u << 3, AVX2 = 1u << 5, BMI2 = 1u << 8, RDSEED = 1u << 18, ADX = 1u << 19;

struct Processor {
  const char* what;
  uint32_t maxLeaf;
  uint32_t leaf1Eax;
  uint32_t leaf1Ecx;
  uint32_t leaf7Ebx;
  uint64_t xcr0;
  uint32_t maxExt;
  uint32_t ext1Ecx;
  uint64_t mask;    // expected feature mask
  int level;        // expected level
  uint64_t active;  // expected active mask
};

const Processor kProcessors[] = {
    {"sse2 only", 1, 0x600, 0, 0, 0, 0, 0, 0x7, 0, 0x7},
    {"sse3", 1, 0x600, SSE3, 0, 0, 0, 0, 0xF, 1, 0xF},
    {"movbe without ssse3 but sse3", 1, 0x600, SSE3 | MOVBE, 0, 0, 0, 0, 0x2F, 1, 0xF},
    {"movbe alone", 1, 0x600, MOVBE, 0, 0, 0, 0, 0x27, 0, 0x7},
    {"ssse3", 1, 0x600, SSE3 | SSSE3, 0, 0, 0, 0, 0x1F, 2, 0x1F},
    {"ssse3 and movbe", 1, 0x600, SSE3 | SSSE3 | MOVBE, 0, 0, 0, 0, 0x3F, 3, 0x3F},
    {"sse4.1 and movbe drops movbe", 1, 0x600, SSE3 | SSSE3 | MOVBE | SSE41, 0, 0, 0, 0, 0x7F, 4, 0x5F},
    {"sse4.2, aes, pclmul kept at y8", 1, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | AES | PCLMUL, 0, 0, 0, 0, 0xCDF, 4,
     0xCDF},
    {"avx without os state", 1, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX, 0, 0x0, 0, 0, 0x1DF, 4, 0xDF},
    {"avx with xcr0 missing ymm", 1, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX, 0, 0x3, 0, 0, 0x1DF, 4,
     0xDF},
    {"avx without osxsave", 1, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | AVX, 0, 0x7, 0, 0, 0x1DF, 4, 0xDF},
    {"avx", 1, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX | F16C | RDRAND, 0, 0x7, 0, 0, 0x63DF, 5, 0x63DF},
    {"avx2 class", 7, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX | FMA, BMI1 | AVX2 | BMI2, 0x7, 0, 0,
     0x83DF, 6, 0x83DF},
    {"avx2 without bmi2 is e9", 7, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX | FMA, BMI1 | AVX2, 0x7, 0, 0,
     0x3DF, 5, 0x3DF},
    {"avx2 without fma is e9", 7, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX, BMI1 | AVX2 | BMI2, 0x7, 0, 0,
     0x3DF, 5, 0x3DF},
    {"leaf 7 ignored below max leaf 7", 6, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX | FMA,
     BMI1 | AVX2 | BMI2 | ADX | RDSEED, 0x7, 0, 0, 0x3DF, 5, 0x3DF},
    {"adx and rdseed", 7, 0x600, SSE3 | SSSE3 | SSE41 | SSE42 | OSXSAVE | AVX | FMA,
     BMI1 | AVX2 | BMI2 | ADX | RDSEED, 0x7, 0, 0, 0x383DF, 6, 0x383DF},
    {"prefetchw", 1, 0x600, SSE3, 0, 0, 0x80000001u, 1u << 8, 0x4000F, 1, 0xF},
    {"prefetchw needs the extended leaf", 1, 0x600, SSE3, 0, 0, 0x80000000u, 1u << 8, 0xF, 1, 0xF},
    {"family 0xB model 1", 1, 0xB10, SSE3 | SSSE3 | SSE41, 0, 0, 0, 0, 0x8000105Full, 4, 0x5F},
};

class LevelRule : public ::testing::TestWithParam<Processor> {
 protected:
  void TearDown() override {
    // Back to the real processor.
    frame::ResetFeatureMaskCacheForTesting();
    frame::ownLibraryInit();
  }
};

TEST_P(LevelRule, MaskLevelAndActiveMask) {
  const Processor& p = GetParam();
  FakeCpu cpu;
  cpu.Leaf(0, {p.maxLeaf, 0, 0, 0})
      .Vendor("GenuineKorvo")
      .Leaf(0x80000000u, {p.maxExt, 0, 0, 0})
      .Leaf(0x80000001u, {0, 0, p.ext1Ecx, 0})
      .Leaf(1, {p.leaf1Eax, 0, p.leaf1Ecx, kBaseEdx})
      .Leaf(7, {0, p.leaf7Ebx, 0, 0})
      .Leaf(0x20000001u, {0, 0, 0, 1u << 1})
      .Xcr0(p.xcr0);
  frame::ResetFeatureMaskCacheForTesting();
  EXPECT_EQ(frame::ComputeFeatureMask(), p.mask);
  EXPECT_EQ(frame::ChooseLevel(p.mask), p.level);
  EXPECT_EQ(frame::ownLibraryInit(), tulStsNoErr);
  EXPECT_EQ(frame::CurrentLevel(), p.level);
  EXPECT_EQ(frame::ActiveFeatures(), p.active);
  uint64_t reported = 0;
  EXPECT_EQ(tulGetCpuFeatures(&reported, nullptr), tulStsNoErr);
  EXPECT_EQ(reported, p.mask);
}

INSTANTIATE_TEST_SUITE_P(Processors, LevelRule, ::testing::ValuesIn(kProcessors),
                         [](const ::testing::TestParamInfo<Processor>& info) {
                           std::string s = info.param.what;
                           for (char& c : s) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return s;
                         });

TEST(LevelRuleVendor, OtherVendorsGetTheirLevelWithAWarning) {
  {
    FakeCpu cpu;
    cpu.Leaf(0, {1, 0, 0, 0}).Vendor("AuthenticAMD").Leaf(1, {0x600, 0, SSE3 | SSSE3, kBaseEdx});
    frame::ResetFeatureMaskCacheForTesting();
    EXPECT_EQ(frame::ownLibraryInit(), tulStsNonKorvoCpu);
    EXPECT_EQ(frame::CurrentLevel(), 2);
  }
  {
    FakeCpu cpu;
    // One character off.
    cpu.Leaf(0, {1, 0, 0, 0}).Vendor("GenuineKorvO").Leaf(1, {0x600, 0, SSE3, kBaseEdx});
    frame::ResetFeatureMaskCacheForTesting();
    EXPECT_EQ(frame::ownLibraryInit(), tulStsNonKorvoCpu);
  }
  frame::ResetFeatureMaskCacheForTesting();
  frame::ownLibraryInit();
}

TEST(LevelRuleCache, FeatureMaskIsComputedOnce) {
  FakeCpu cpu;
  cpu.Leaf(0, {1, 0, 0, 0}).Leaf(1, {0x600, 0, SSE3, kBaseEdx});
  frame::ResetFeatureMaskCacheForTesting();
  uint64_t a = 0, b = 0;
  EXPECT_EQ(frame::ownGetFeatureMask(&a), 1);
  const int calls = cpu.CpuidCalls(1);
  EXPECT_EQ(frame::ownGetFeatureMask(&b), 1);
  EXPECT_EQ(a, 0xFu);
  EXPECT_EQ(b, a);
  EXPECT_EQ(cpu.CpuidCalls(1), calls);
  frame::ResetFeatureMaskCacheForTesting();
}

TEST(ActiveFeatures, HasCpuFeaturesTestsTheActiveMask) {
  const uint64_t saved = frame::ActiveFeatures();
  frame::ownSetActiveFeatures(0xCDF);  // level 4 with SSE4.2
  EXPECT_EQ(frame::ownHasCpuFeatures(0), 1);
  EXPECT_EQ(frame::ownHasCpuFeatures(0x80), 1);
  EXPECT_EQ(frame::ownHasCpuFeatures(0x80 | 0x100), 0);
  frame::ownSetActiveFeatures(0x3F & 0xFF);  // level 3: no SSE4.2 whatever was detected
  EXPECT_EQ(frame::ownHasCpuFeatures(0x80), 0);
  frame::ownSetActiveFeatures(saved);
}

TEST(RealProcessor, DetectedLevelMatchesTheRule) {
  uint64_t mask = 0;
  ASSERT_EQ(tulGetCpuFeatures(&mask, nullptr), tulStsNoErr);
  EXPECT_EQ(frame::DetectedLevel(), frame::ChooseLevel(mask));
  EXPECT_EQ(mask & 0x7, 0x7u) << "every x86-64 processor has MMX, SSE and SSE2";
}

}  // namespace
}  // namespace quillon::test
