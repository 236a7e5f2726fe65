// Runs a test case at every variant level the machine supports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {

// Levels whose instruction sets this processor has, in ascending order.
std::vector<int> SupportedLevels();
// Test-name suffix for a level parameter ("mx", "m7", ...).
std::string LevelName(const ::testing::TestParamInfo<int>& info);

// Fixture base: sets the level for the case and restores the detected level afterwards.
class LevelTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override;
  void TearDown() override;
  int level() const { return GetParam(); }
};

}  // namespace quillon::test

// Instantiates a TEST_P suite derived from LevelTest at every supported level.
#define QUILLON_AT_EVERY_LEVEL(Suite) \
  INSTANTIATE_TEST_SUITE_P(Levels, Suite, ::testing::ValuesIn(::quillon::test::SupportedLevels()), \
                           ::quillon::test::LevelName)
