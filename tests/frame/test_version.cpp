// Version records and the routing of a dispatched call to the entry of the chosen level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

const char* const kNames[7] = {"tulSP PX (mx)",  "tulSP SSE3 (m7)", "tulSP SSSE3 (u8)", "tulSP Wisp (n8)",
                               "tulSP SSE4.1/4.2 (y8)", "tulSP AVX (e9)", "tulSP AVX2 (l9)"};

class Version : public LevelTest {};

TEST_P(Version, EachLevelReportsItself) {
  const VersionRecord* v = tulsGetLibVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, tulsGetLibVersion()) << "two calls return the same record";
  EXPECT_EQ(v, tulsGetLibVersion_Idx());
  EXPECT_EQ(v->major, 8);
  EXPECT_EQ(v->minor, 0);
  EXPECT_EQ(v->majorBuild, 1);
  EXPECT_EQ(v->build, 40318);
  EXPECT_STREQ(v->version, "8.0.1 (r40318)");
  EXPECT_STREQ(v->buildDate, "Jul 11 2013");
  EXPECT_EQ(std::string(v->targetCpu, 4), std::string(frame::kLevelCode[level()]) + std::string(2, '\0'));
  std::string expected = kNames[level()];
  if (level() == 4 && frame::ownHasCpuFeatures(QUILLON_CPU_SSE42)) expected += "+";
  EXPECT_EQ(v->name, expected);
}

QUILLON_AT_EVERY_LEVEL(Version);

TEST(VersionY8, PlusSignFollowsSse42InTheActiveMask) {
  const auto levels = SupportedLevels();
  if (std::find(levels.begin(), levels.end(), 4) == levels.end()) GTEST_SKIP() << "no SSE4.1 here";
  frame::SetLevelForTesting(4);
  const uint64_t active = frame::ActiveFeatures();
  frame::ownSetActiveFeatures(0x5F);  // SSE4.1 without SSE4.2
  EXPECT_STREQ(tulsGetLibVersion()->name, "tulSP SSE4.1/4.2 (y8)");
  frame::ownSetActiveFeatures(0xDF);  // with SSE4.2
  EXPECT_STREQ(tulsGetLibVersion()->name, "tulSP SSE4.1/4.2 (y8)+");
  frame::ownSetActiveFeatures(active);
  frame::SetLevelForTesting(frame::DetectedLevel());
}

TEST(Dispatch, LoadTimeLevelServesCalls) {
  // Without any test override the library runs the level chosen at load.
  EXPECT_EQ(frame::CurrentLevel(), frame::DetectedLevel());
  EXPECT_EQ(std::string(tulsGetLibVersion()->targetCpu), frame::kLevelCode[frame::DetectedLevel()]);
}

}  // namespace
}  // namespace quillon::test
