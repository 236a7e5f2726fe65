/*
 * Compares the machine's feature mask with each level's requirements to list the usable levels,
 * and switches the dispatch level around each parameterised case.
 */
#include "support/levels.h"

#include "frame/cpu.h"
#include "frame/dispatch.h"

namespace quillon::test {

std::vector<int> SupportedLevels() {
  uint64_t mask = 0;
  frame::ownGetFeatureMask(&mask);
  std::vector<int> levels;
  for (int level = 0; level < 7; ++level) {
    // A level with even one required bit missing is skipped.
    if ((mask & frame::kLevelRequires[level]) == frame::kLevelRequires[level]) levels.push_back(level);
  }
  return levels;
}

std::string LevelName(const ::testing::TestParamInfo<int>& info) { return frame::kLevelCode[info.param]; }

void LevelTest::SetUp() { frame::SetLevelForTesting(GetParam()); }
void LevelTest::TearDown() { frame::SetLevelForTesting(frame::DetectedLevel()); }

}  // namespace quillon::test
