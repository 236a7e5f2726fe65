// Loads the built shared library the way a host does and checks what it exports.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "quillon/waveprim.h"

namespace {

std::set<std::string> ReadLines(const char* path) {
  std::ifstream in(path);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Names of the defined global and weak symbols in the dynamic symbol table of an ELF64 file.
std::set<std::string> DynamicExports(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const char* strtab = file.data() + sh[sh[i].sh_link].sh_offset;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
    const size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 1; k < n; ++k) {
      const int bind = ELF64_ST_BIND(syms[k].st_info);
      if ((bind == STB_GLOBAL || bind == STB_WEAK) && syms[k].st_shndx != SHN_UNDEF) {
        names.insert(strtab + syms[k].st_name);
      }
    }
  }
  return names;
}

class Host : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { handle_ = dlopen(QUILLON_WAVEPRIM_SO, RTLD_NOW | RTLD_LOCAL); }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
  }
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  static void* handle_;
};
void* Host::handle_ = nullptr;

TEST_F(Host, LoadsWithoutHelp) { ASSERT_NE(handle_, nullptr) << dlerror(); }

TEST_F(Host, ExportsExactlyTheSurfaceTable) {
  const std::set<std::string> expected = ReadLines(QUILLON_EXPORTS_TXT);
  const std::set<std::string> actual = DynamicExports(QUILLON_WAVEPRIM_SO);
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "not exported: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "exported but not in the table: " << ::testing::PrintToString(extra);
  for (const std::string& name : expected) {
    EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
  }
}

TEST_F(Host, EveryOperationHasItsIndexForm) {
  // operations.txt: kind, subsystem, name, slot levels.
  std::ifstream in(QUILLON_OPERATIONS_TXT);
  int dispatched = 0;
  for (std::string kind, sub, name, slots; in >> kind >> sub >> name >> slots;) {
    if (kind == "op") {
      ++dispatched;
      EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
      EXPECT_NE(dlsym(handle_, (name + "_Idx").c_str()), nullptr) << name << "_Idx";
    } else if (kind == "todo") {
      EXPECT_EQ(dlsym(handle_, name.c_str()), nullptr) << name << " is not built yet but exported";
    }
  }
  EXPECT_GT(dispatched, 0);
}

TEST_F(Host, VersionNamesTheLevelThatTheFeaturesImply) {
  auto features = Get<StatusCode (*)(uint64_t*, uint32_t*)>("tulGetCpuFeatures");
  auto version = Get<const VersionRecord* (*)()>("tulsGetLibVersion");
  auto status = Get<const char* (*)(StatusCode)>("tulGetStatusString");
  ASSERT_TRUE(features && version && status);
  uint64_t m = 0;
  ASSERT_EQ(features(&m, nullptr), tulStsNoErr);
  const auto has = [m](int bit) { return (m >> bit) & 1u; };
  const char* code = (has(8) && has(9)) ? (has(15) ? "l9" : "e9")
                     : has(6)           ? "y8"
                     : has(4) && has(5) ? "n8"
                     : has(4)           ? "u8"
                     : has(3)           ? "m7"
                                        : "mx";
  EXPECT_STREQ(version()->targetCpu, code);
  EXPECT_STREQ(status(-8), "tulStsNullPtrErr: Null pointer error.");
}

}  // namespace
