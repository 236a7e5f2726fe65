// Which error wins in a vector-math call with both a null array and a length below 1, as the guide's table and each
// reference page say it: read from the committed text and held against the contract table (contract_testing.h),
// whose check orders test_vecmath_contract.cpp proves on every kernel slot and exported entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "contract_testing.h"

namespace quillon::test::contract {
namespace {

const char* const kLevels[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};
constexpr int kCode[7] = {0, 1, 2, 2, 3, 4, 5};  // the table code each level's entries read

std::filesystem::path Docs() {
  // This file is tests/vecmath/test_vecmath_check_order_docs.cpp of the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "docs";
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int LevelIndex(const std::string& code) {
  for (int i = 0; i < 7; ++i) {
    if (code == kLevels[i]) return i;
  }
  ADD_FAILURE() << "no level " << code;
  return 0;
}

// "m7", "mx and m7", "mx to y8": the set of levels.
std::set<int> Levels(const std::string& text) {
  std::smatch m;
  if (std::regex_match(text, m, std::regex(R"((\w\w) to (\w\w))"))) {
    std::set<int> s;
    for (int i = LevelIndex(m[1]); i <= LevelIndex(m[2]); ++i) s.insert(i);
    return s;
  }
  if (std::regex_match(text, m, std::regex(R"((\w\w) and (\w\w))"))) return {LevelIndex(m[1]), LevelIndex(m[2])};
  return {LevelIndex(text)};
}

std::vector<std::string> Names(const std::string& text) {
  std::vector<std::string> names;
  const std::regex name("`(tuls\\w+)`");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// The levels at which the exported function tests its arrays first, from the contract table.
std::set<int> ArraysFirst(const Function& fn) {
  std::set<int> s;
  for (int level = 0; level < 7; ++level) {
    if (fn.order(kCode[level], MathHA) == 'P') s.insert(level);
  }
  return s;
}

TEST(CheckOrderDocs, GuideTableIsTheContract) {
  const std::string guide = Read(Docs() / "guide.md");
  const auto start = guide.find("| Levels | Functions |");
  ASSERT_NE(start, std::string::npos);
  std::map<std::string, std::set<int>> stated;
  std::istringstream rows(guide.substr(start));
  std::string line;
  std::getline(rows, line);
  std::getline(rows, line);  // |---|---|
  const std::regex row(R"(\s*\| ([^|]+) \| ([^|]+) \|)");
  while (std::getline(rows, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) break;
    for (const std::string& n : Names(m[2])) EXPECT_TRUE(stated.emplace(n, Levels(m[1])).second) << n << " twice";
  }
  for (const Function& fn : Functions()) {
    const auto it = stated.find(fn.name);
    EXPECT_EQ(it == stated.end() ? std::set<int>{} : it->second, ArraysFirst(fn)) << fn.name;
  }
  for (const auto& [name, levels] : stated) Named(name);  // every listed name is a function of the library
}

TEST(CheckOrderDocs, EveryPageSaysItForItsFunctions) {
  int pages = 0;
  std::set<std::string> described;
  for (const auto& e : std::filesystem::directory_iterator(Docs() / "reference")) {
    const std::string file = e.path().filename();
    if (file.rfind("elemfun-", 0) != 0 || file == "elemfun-frame.md") continue;
    ++pages;
    const std::string page = Read(e.path());
    const auto at = page.find("When a call has both, ");
    ASSERT_NE(at, std::string::npos) << file;
    const std::string sentence = page.substr(at, page.find(". The per-level entry", at) - at);
    std::map<std::string, std::set<int>> stated;
    // "the array wins (-8) for `a`, `b` at LEVELS; `c` at LEVELS, and the length (-6) at the other levels and at
    // every level for `d`" or "the length wins (-6) at every level".
    const auto every = sentence.find("at every level for ");
    const std::string groups = sentence.substr(0, sentence.find(", and the length"));
    const std::regex group("((?:`tuls\\w+`(?:, )?)+) at ((?:\\w\\w)(?: (?:to|and) \\w\\w)?)");
    for (auto it = std::sregex_iterator(groups.begin(), groups.end(), group); it != std::sregex_iterator(); ++it) {
      for (const std::string& n : Names((*it)[1])) stated[n] = Levels((*it)[2]);
    }
    if (every != std::string::npos) {
      for (const std::string& n : Names(sentence.substr(every))) stated[n] = {};
    }
    // The page's functions: the declarations of its families.
    const std::regex declaration("\\nStatusCode (tuls\\w+)\\(");
    for (auto d = std::sregex_iterator(page.begin(), page.end(), declaration); d != std::sregex_iterator(); ++d) {
      const std::string n = (*d)[1];
      described.insert(n);
      const Function& fn = Named(n);
      if (sentence.find("the length wins (-6) at every level") != std::string::npos) {
        EXPECT_EQ(ArraysFirst(fn), std::set<int>{}) << file << ": " << n;
        continue;
      }
      const auto it = stated.find(n);
      ASSERT_NE(it, stated.end()) << file << ": " << n << " is not in the sentence";
      EXPECT_EQ(it->second, ArraysFirst(fn)) << file << ": " << n;
    }
  }
  EXPECT_GT(pages, 8);
  EXPECT_EQ(described.size(), Functions().size());
}

}  // namespace
}  // namespace quillon::test::contract
