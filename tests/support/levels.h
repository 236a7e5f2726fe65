// Runs a test case at every variant level the machine supports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {

// The levels as the fixture's parameter numbers them.
constexpr int kMX = 0, kM7 = 1, kU8 = 2, kN8 = 3, kY8 = 4, kE9 = 5, kL9 = 6;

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

// Returns AT(ns) for the level namespace of `level` (mx, m7, u8, n8, y8, e9; l9 for 6 and above), where AT is a
// macro that names a level's entries in that namespace:
//   #define MY_AT(ns) Entries{&ns::tulsFoo_32f, &ns::tulsFoo_64f}
//   Entries At(int level) { QUILLON_RETURN_AT_LEVEL(level, MY_AT); }
#define QUILLON_RETURN_AT_LEVEL(level, AT) \
  switch (level) {                         \
    case 0: return AT(mx);                 \
    case 1: return AT(m7);                 \
    case 2: return AT(u8);                 \
    case 3: return AT(n8);                 \
    case 4: return AT(y8);                 \
    case 5: return AT(e9);                 \
    default: return AT(l9);                \
  }
