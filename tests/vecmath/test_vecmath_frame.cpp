// The frame of libQuillon.Elemfun: exported names, kernel and cost tables, entries and dispatchers, index-offset
// forms, the floating-point guard and the error hook (the argument checks of every function are in
// test_vecmath_contract.cpp).
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "contract_testing.h"
#include "vecmath/contract.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

// Empty lines are dropped, and a file that cannot be opened gives an empty vector rather than an
// error, so a wrong path shows up in the callers as a failed count or a failed ASSERT.
std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// One line of the operations file. The kernel names and costs are flat lists of 18, six table
// codes times three flavours, so flavour f of code t is at 3 * t + f; the L9 figures are therefore
// 15 to 17.
struct Row {
  std::string kind, name, tab, shape;
  int block;
  std::vector<std::string> kernels, costs;
};

// An empty field between two separators is kept, but one after the last separator is not: "a,,b"
// gives three items, "a,b," gives two, and an empty string gives none.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string item; std::getline(ss, item, sep);) out.push_back(item);
  return out;
}

// The columns are picked by position and reordered to fit Row: column 4 is the block number and
// comes after the shape in column 5, while column 1 is not read. Each line needs at least eight
// columns and a number in column 4, as std::stoi throws on anything else.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const std::string& line : ReadLines(QUILLON_ELEMFUN_OPERATIONS)) {
    const auto f = Split(line, '\t');
    rows.push_back({f[0], f[2], f[3], f[5], std::stoi(f[4]), Split(f[6], ','), Split(f[7], ',')});
  }
  return rows;
}

// Indexed by level number and used as the prefix of the entry names. There are seven levels but
// six table codes, so a level goes through kCodeOfLevel before it picks a table.
const char* const kLevels[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};

// The library is opened once for the whole suite and looked up by name, so these tests see its
// dynamic symbols and not what the test program is linked with.
class ElemfunLibrary : public ::testing::Test {
 protected:
  // RTLD_NOW resolves every function reference at load, so an unresolved one gives a null handle
  // here instead of ending a later test. RTLD_LOCAL keeps this load from adding the symbols to the
  // global scope.
  static void SetUpTestSuite() { handle_ = dlopen(QUILLON_ELEMFUN_SO, RTLD_NOW | RTLD_LOCAL); }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // Gives null for a name that is not found, which the export test uses as its sign of absence.
  // With glibc a null handle means RTLD_DEFAULT and searches the program's own global scope, so a
  // test must assert handle_ before it trusts an answer.
  static void* Sym(const std::string& name) { return dlsym(handle_, name.c_str()); }
  static void* handle_;
};
void* ElemfunLibrary::handle_ = nullptr;

// Each row stands for 21 names: the function, its _Idx form, seven level entries, and a kernel and
// a cost table for each of six codes. With the two thread calls that makes 2 + 52 * 21 = 1094.
TEST_F(ElemfunLibrary, EveryRowExpandsToTheNamesOfTheLibrary) {
  const auto names = ReadLines(QUILLON_ELEMFUN_NAMES);
  EXPECT_EQ(names.size(), 1094u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 52u);
  std::set<std::string> expected = {"tulGetNumThreads", "tulSetNumThreads"};
  std::set<int> blocks;
  for (const Row& r : rows) {
    blocks.insert(r.block);
    EXPECT_EQ(r.kernels.size(), 18u) << r.name;
    EXPECT_EQ(r.costs.size(), 18u) << r.name;
    expected.insert(r.name);
    expected.insert(r.name + "_Idx");
    for (const char* lv : kLevels) expected.insert(std::string(lv) + "_" + r.name);
    for (const char* code : kCodeName) {
      expected.insert("own_tuls_" + r.tab + "_" + code + "_ttab");
      expected.insert("own_tuls_" + r.tab + "_" + code + "_ctab");
    }
    // every real function's L9 costs are 2, 3, 1; every complex function's 1111 three times
    const bool complex = r.tab[0] == 'c';
    EXPECT_EQ(r.costs[15], complex ? "1111" : "2") << r.name;
    EXPECT_EQ(r.costs[16], complex ? "1111" : "3") << r.name;
    EXPECT_EQ(r.costs[17], complex ? "1111" : "1") << r.name;
  }
  // 52 different numbers with 51 as the largest are exactly 0 to 51, as long as none is negative;
  // the address test below multiplies these numbers by the block size.
  EXPECT_EQ(blocks.size(), 52u);
  EXPECT_EQ(*blocks.rbegin(), 51);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

TEST_F(ElemfunLibrary, ExportsExactlyTheBuiltFunctionsAndTheThreadCalls) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  std::set<std::string> built;
  for (const Row& r : Rows()) {
    if (r.kind == "op") built.insert(r.name);
  }
  ASSERT_FALSE(built.empty());
  const auto exported = ReadLines(QUILLON_ELEMFUN_EXPORTS);
  const std::set<std::string> exportedSet(exported.begin(), exported.end());
  EXPECT_EQ(exported.size(), 2 + 21 * built.size());
  // Runs over the full list of names, not just the exported ones, so it catches a name that should
  // be absent but resolves as well as one that is missing.
  for (const std::string& name : ReadLines(QUILLON_ELEMFUN_NAMES)) {
    const bool shouldExist = exportedSet.count(name) != 0;
    EXPECT_EQ(Sym(name) != nullptr, shouldExist) << name;
  }
  // the library's own copies of the thread calls
  auto get = reinterpret_cast<StatusCode (*)(int*)>(Sym("tulGetNumThreads"));
  auto set = reinterpret_cast<StatusCode (*)(int)>(Sym("tulSetNumThreads"));
  ASSERT_TRUE(get && set);
  // Starts at a value other than 1, so that the 1 expected below must have been written by the
  // call.
  int n = 7;
  EXPECT_EQ(get(nullptr), tulStsNullPtrErr);
  EXPECT_EQ(get(&n), tulStsNoOperation);
  EXPECT_EQ(n, 1);
  // The request for 4 threads is answered with the same status and changes nothing: the next query
  // still gives 1.
  EXPECT_EQ(set(4), tulStsNoOperation);
  EXPECT_EQ(get(&n), tulStsNoOperation);
  EXPECT_EQ(n, 1);
}

// A block is six tables of 40 bytes, one per code. Each starts with three 8-byte kernel slots, so
// its cost table follows at 24 and has 16 bytes up to the next code. For code 2 the kernels are at
// base + 80 and the costs at base + 104.
TEST_F(ElemfunLibrary, TablesHoldTheCostFiguresInBlocksOf240Bytes) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  const Row* first = nullptr;
  uintptr_t firstAt = 0;
  for (const Row& r : Rows()) {
    if (r.kind != "op") continue;
    const auto base = reinterpret_cast<uintptr_t>(Sym("own_tuls_" + r.tab + "_EX_ttab"));
    ASSERT_NE(base, 0u) << r.name;
    // The first built row anchors the address check, and later rows are measured from it by the
    // difference of their block numbers, so rows that are not built may leave gaps. The pointer
    // refers into the temporary vector of the loop and must not be used after it.
    if (!first) first = &r, firstAt = base;
    // blocks lie one after the other in the function order
    EXPECT_EQ(static_cast<intptr_t>(base - firstAt), static_cast<intptr_t>(240) * (r.block - first->block));
    // Maps kernel names to addresses for one function. emplace keeps the first address seen for a
    // name, so a later slot with the same name is compared with that one.
    std::map<std::string, uintptr_t> kernelAt;
    for (int t = 0; t < 6; ++t) {
      const std::string prefix = "own_tuls_" + r.tab + "_" + kCodeName[t];
      const auto* tab = static_cast<const MathKernelTable*>(Sym(prefix + "_ttab"));
      const auto* cost = static_cast<const MathCostTable*>(Sym(prefix + "_ctab"));
      ASSERT_TRUE(tab && cost) << prefix;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(tab), base + 40 * t);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(cost), base + 40 * t + 24);
      for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(Bits(cost->cost[f]), Bits(std::stof(r.costs[3 * t + f]))) << prefix << " " << f;
        const auto at = reinterpret_cast<uintptr_t>(tab->slot[f]);
        ASSERT_NE(at, 0u);
        // a kernel named once is one address; different kernels are different addresses
        const auto [it, fresh] = kernelAt.emplace(r.kernels[3 * t + f], at);
        EXPECT_EQ(it->second, at) << prefix << " " << f;
        (void)fresh;
      }
      EXPECT_EQ(cost->zero, 0u);
    }
    // The opposite check: if two kernel names shared an address, the set would come out smaller
    // than the map.
    std::set<uintptr_t> distinct;
    for (const auto& [name, at] : kernelAt) distinct.insert(at);
    EXPECT_EQ(distinct.size(), kernelAt.size()) << r.name;
  }
}

// The figures of the exponential's cost tables, bit for bit.
TEST(ElemfunTables, ExponentialCostBits) {
  const MathCostTable* tabs[6] = {&own_tuls_sExp_EX_ctab, &own_tuls_sExp_E7_ctab, &own_tuls_sExp_U8_ctab,
                                  &own_tuls_sExp_Y8_ctab, &own_tuls_sExp_E9_ctab, &own_tuls_sExp_L9_ctab};
  // Rows follow the table codes and columns the slots LA, HA, A11. The EX row is 9.25 three times
  // and the L9 row 2, 3, 1. A cost belongs to the table and not to the kernel: the HA kernel
  // shared by E7 and U8 is 10.65 in one and 6.92 in the other.
  const uint32_t bits[6][3] = {{0x41140000, 0x41140000, 0x41140000}, {0x412A6666, 0x412A6666, 0x40E70A3D},
                               {0x40D6147B, 0x40DD70A4, 0x408D1EB8}, {0x40C2E148, 0x40C33333, 0x408B3333},
                               {0x407AE148, 0x4088A3D7, 0x3FF5C28F}, {0x40000000, 0x40400000, 0x3F800000}};
  for (int t = 0; t < 6; ++t) {
    for (int f = 0; f < 3; ++f) EXPECT_EQ(Bits(tabs[t]->cost[f]), bits[t][f]) << kCodeName[t] << f;
  }
  // one kernel fills all three EX slots and the E7 LA and HA slots; U8 and Y8 share the E7 HA and A11 kernels
  EXPECT_EQ(own_tuls_sExp_EX_ttab.slot[0], own_tuls_sExp_EX_ttab.slot[1]);
  EXPECT_EQ(own_tuls_sExp_EX_ttab.slot[2], own_tuls_sExp_EX_ttab.slot[1]);
  EXPECT_EQ(own_tuls_sExp_E7_ttab.slot[0], own_tuls_sExp_E7_ttab.slot[1]);
  EXPECT_EQ(own_tuls_sExp_U8_ttab.slot[1], own_tuls_sExp_E7_ttab.slot[1]);
  EXPECT_EQ(own_tuls_sExp_Y8_ttab.slot[1], own_tuls_sExp_E7_ttab.slot[1]);
  EXPECT_EQ(own_tuls_sExp_Y8_ttab.slot[0], own_tuls_sExp_U8_ttab.slot[0]);
  EXPECT_EQ(own_tuls_sExp_Y8_ttab.slot[2], own_tuls_sExp_E7_ttab.slot[2]);
}

// ---- the road of a call ------------------------------------------------------------------------------------------

// One built unary function: dispatcher, index-offset form and entries (its kernel tables and check order are in the
// table of every function, contract_testing.h).
struct UnaryFunction {
  // Only the middle of the function's name: row() puts "tuls" before it and "_32f_A24" after it to
  // find the contract entry.
  const char* name;
  UnaryFn dispatcher;
  // The arguments are source, source index, destination, destination index and length.
  StatusCode (*idx)(const float*, int, float*, int, int);
  // In level order, mx to l9, because the entry test picks by level number; a swapped pair would
  // be compared with the wrong table.
  UnaryFn entries[7];
  float sample;  // an ordinary argument
  const contract::Function& row() const { return contract::Named(std::string("tuls") + name + "_32f_A24"); }
  // Whether the kernel of table `code` tests the pointers before the length.
  bool pointersFirst(int code) const { return row().order(code, MathHA) == 'P'; }
};

const UnaryFunction kFunctions[] = {
    {"Exp",
     tulsExp_32f_A24,
     tulsExp_32f_A24_Idx,
     {mx_tulsExp_32f_A24, m7_tulsExp_32f_A24, u8_tulsExp_32f_A24, n8_tulsExp_32f_A24, y8_tulsExp_32f_A24,
      e9_tulsExp_32f_A24, l9_tulsExp_32f_A24},
     0.3f},
    {"Ln",
     tulsLn_32f_A24,
     tulsLn_32f_A24_Idx,
     {mx_tulsLn_32f_A24, m7_tulsLn_32f_A24, u8_tulsLn_32f_A24, n8_tulsLn_32f_A24, y8_tulsLn_32f_A24,
      e9_tulsLn_32f_A24, l9_tulsLn_32f_A24},
     2.5f},
    {"Sin",
     tulsSin_32f_A24,
     tulsSin_32f_A24_Idx,
     {mx_tulsSin_32f_A24, m7_tulsSin_32f_A24, u8_tulsSin_32f_A24, n8_tulsSin_32f_A24, y8_tulsSin_32f_A24,
      e9_tulsSin_32f_A24, l9_tulsSin_32f_A24},
     0.7f},
    {"Cos",
     tulsCos_32f_A24,
     tulsCos_32f_A24_Idx,
     {mx_tulsCos_32f_A24, m7_tulsCos_32f_A24, u8_tulsCos_32f_A24, n8_tulsCos_32f_A24, y8_tulsCos_32f_A24,
      e9_tulsCos_32f_A24, l9_tulsCos_32f_A24},
     0.7f},
    {"Log10",
     tulsLog10_32f_A24,
     tulsLog10_32f_A24_Idx,
     {mx_tulsLog10_32f_A24, m7_tulsLog10_32f_A24, u8_tulsLog10_32f_A24, n8_tulsLog10_32f_A24,
      y8_tulsLog10_32f_A24, e9_tulsLog10_32f_A24, l9_tulsLog10_32f_A24},
     7.5f},
    {"Atan",
     tulsAtan_32f_A24,
     tulsAtan_32f_A24_Idx,
     {mx_tulsAtan_32f_A24, m7_tulsAtan_32f_A24, u8_tulsAtan_32f_A24, n8_tulsAtan_32f_A24, y8_tulsAtan_32f_A24,
      e9_tulsAtan_32f_A24, l9_tulsAtan_32f_A24},
     0.7f},
    {"Asin",
     tulsAsin_32f_A24,
     tulsAsin_32f_A24_Idx,
     {mx_tulsAsin_32f_A24, m7_tulsAsin_32f_A24, u8_tulsAsin_32f_A24, n8_tulsAsin_32f_A24, y8_tulsAsin_32f_A24,
      e9_tulsAsin_32f_A24, l9_tulsAsin_32f_A24},
     0.2f},
    {"Acos",
     tulsAcos_32f_A24,
     tulsAcos_32f_A24_Idx,
     {mx_tulsAcos_32f_A24, m7_tulsAcos_32f_A24, u8_tulsAcos_32f_A24, n8_tulsAcos_32f_A24, y8_tulsAcos_32f_A24,
      e9_tulsAcos_32f_A24, l9_tulsAcos_32f_A24},
     0.2f},
    {"Tan",
     tulsTan_32f_A24,
     tulsTan_32f_A24_Idx,
     {mx_tulsTan_32f_A24, m7_tulsTan_32f_A24, u8_tulsTan_32f_A24, n8_tulsTan_32f_A24, y8_tulsTan_32f_A24,
      e9_tulsTan_32f_A24, l9_tulsTan_32f_A24},
     0.7f},
};

std::vector<float> Inputs(float sample, int n) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = sample * (1.0f + 0.37f * static_cast<float>(i % 11)) - 0.5f * (i % 3);
  return v;
}

std::vector<float> Apply(UnaryFn f, const std::vector<float>& x, int* status = nullptr) {
  std::vector<float> y(x.size(), -7.0f);
  const int s = f(x.data(), y.data(), static_cast<int>(x.size()));
  if (status) *status = s;
  return y;
}

class ElemfunRoad : public VmLevelTest {};

// Compares bytes, not values, so a zero of the other sign counts as a difference. 45 elements is
// no multiple of 8 or 16, which leaves a remainder after whole blocks of either size.
TEST_P(ElemfunRoad, DispatcherRunsTheHighAccuracySlotOfTheLevelsTable) {
  for (const UnaryFunction& fn : kFunctions) {
    const auto x = Inputs(fn.sample, 45);
    const int code = kCodeOfLevel[level()];
    const auto viaDispatcher = Apply(fn.dispatcher, x);
    const auto viaKernel = Apply(Slot(*fn.row().tables[code], MathHA), x);
    EXPECT_EQ(0, std::memcmp(viaDispatcher.data(), viaKernel.data(), x.size() * 4)) << fn.name;
  }
}

TEST_P(ElemfunRoad, RewrittenHighAccuracySlotRunsAtTheNextCall) {
  for (const UnaryFunction& fn : kFunctions) {
    const int code = kCodeOfLevel[level()];
    MathKernelTable& tab = *fn.row().tables[code];
    // The table is shared by the whole program, so the slot has to be put back before the next
    // function or test. The checks up to that point are EXPECTs, because a failing ASSERT would
    // return with the slot still changed.
    const MathKernel saved = tab.slot[MathHA];
    // a kernel that only marks the destination
    static constexpr UnaryFn kMarker = [](const float*, float* d, int) -> StatusCode {
      // Writes one element whatever the length, which is why the call below passes a length of 1.
      // The status 77 must come back through the dispatcher unchanged.
      d[0] = 12345.0f;
      return 77;
    };
    __atomic_store_n(&tab.slot[MathHA], reinterpret_cast<MathKernel>(kMarker), __ATOMIC_RELAXED);
    float y = 0;
    const float x = fn.sample;
    EXPECT_EQ(fn.dispatcher(&x, &y, 1), 77) << fn.name;
    EXPECT_EQ(y, 12345.0f);
    // the LA slot written into HA
    __atomic_store_n(&tab.slot[MathHA], tab.slot[MathA11], __ATOMIC_RELAXED);
    const auto xs = Inputs(fn.sample, 40);
    // HA holds the A11 kernel at this point, so the dispatcher has to agree with a direct call of
    // that slot. Where both slots hold one kernel anyway, as for the exponential at EX, the marker
    // above is what carries the test.
    const auto got = Apply(fn.dispatcher, xs);
    const auto want = Apply(Slot(tab, MathA11), xs);
    __atomic_store_n(&tab.slot[MathHA], saved, __ATOMIC_RELAXED);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), xs.size() * 4)) << fn.name;
  }
}

TEST_P(ElemfunRoad, IndexOffsetFormsMoveEachArrayByItsIndex) {
  for (const UnaryFunction& fn : kFunctions) {
    const auto x = Inputs(fn.sample, 12);
    const auto whole = Apply(fn.dispatcher, x);
    // source index 2, destination index 5, count 3
    std::vector<float> y(12, -1.0f);
    // Element 5 of the destination comes from element 2 of the source, hence the i - 3 below; the
    // -1 around the three results shows that nothing else was written.
    EXPECT_EQ(fn.idx(x.data(), 2, y.data(), 5, 3), tulStsNoErr);
    for (int i = 0; i < 12; ++i) {
      if (i >= 5 && i < 8) EXPECT_EQ(Bits(y[i]), Bits(whole[i - 3])) << i;
      else EXPECT_EQ(y[i], -1.0f) << i;
    }
    // a negative index moves backwards: element 4 with index -4 reads elements 0 to 3
    std::vector<float> z(4, -1.0f);
    EXPECT_EQ(fn.idx(x.data() + 4, -4, z.data(), 0, 4), tulStsNoErr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(z[i]), Bits(whole[i]));
    // a null array stays null whatever its index
    EXPECT_EQ(fn.idx(nullptr, 5, z.data(), 0, 4), tulStsNullPtrErr);
    // A plain addition would turn null with index -4 into a non-null address 16 bytes below zero,
    // and the kernel's null test would miss it.
    EXPECT_EQ(fn.idx(x.data(), 0, nullptr, -4, 4), tulStsNullPtrErr);
    // Both errors are present, null arrays and length 0, so the status tells which check the
    // kernel of this level makes first.
    EXPECT_EQ(fn.idx(nullptr, 1, nullptr, 1, 0), fn.pointersFirst(kCodeOfLevel[level()]) ? tulStsNullPtrErr
                                                                                         : tulStsSizeErr);
  }
}

QUILLON_AT_EVERY_LEVEL(ElemfunRoad);

// An entry runs its own table code's kernel whatever level the library chose.
TEST(ElemfunEntries, RunTheirCodesKernelAtAnyLevel) {
  for (const UnaryFunction& fn : kFunctions) {
    const auto x = Inputs(fn.sample, 37);
    // The lowest and the highest level number. Level 6 may be set even on a processor without it,
    // since nothing goes through a dispatcher here and the entries called are limited to the
    // supported levels.
    for (int chosen : {0, 6}) {
      vmframe::SetLevelForTesting(chosen);
      for (int lv = 0; lv < 7; ++lv) {
        if (!LevelSupported(lv)) continue;
        const auto got = Apply(fn.entries[lv], x);
        const auto want = Apply(Slot(*fn.row().tables[kCodeOfLevel[lv]], MathHA), x);
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), x.size() * 4)) << fn.name << " " << kLevels[lv];
      }
    }
    // The chosen level is a global that outlives the test, so the detected one is put back.
    vmframe::SetLevelForTesting(vmframe::DetectedLevel());
  }
}

// ---- the floating-point guard (the SSE register at exit of every function: test_vecmath_contract.cpp) --------------

// The x87 guard: the kernel's control word inside, the caller's back after, with the SSE register's rule.
TEST(ElemfunGuardX87, ControlWordForTheCallAndBackAfter) {
  struct Case {
    uint16_t before, inside;
  };
  // Inside the guard all six exception masks are set, precision is extended and rounding is to
  // nearest, while bit 12 is kept. 0x1372 leaves exceptions 0, 2 and 3 unmasked and becomes
  // 0x137F; 0x0F7F asks for truncation and becomes 0x037F.
  const Case cases[] = {{0x027F, 0x037F}, {0x037F, 0x037F}, {0x0F7F, 0x037F}, {0x1372, 0x137F}, {0x0C40, 0x037F}};
  for (const Case& c : cases) {
    uint16_t inside, after;
    uint32_t mxInside, mxAfter;
    {
      // 0x1900 leaves invalid operation, divide by zero and overflow unmasked, so the guard has
      // masks to set in the SSE register and to take back afterwards.
      ScopedMxcsr scoped(0x1900);
      vecmath::WriteX87Word(c.before);
      {
        // The guard needs a scope of its own: its destructor restores both registers at the
        // closing brace, and the second pair of reads must come after that.
        vecmath::X87FpGuard guard;
        inside = vecmath::ReadX87Word();
        mxInside = ReadMxcsr();
      }
      after = vecmath::ReadX87Word();
      mxAfter = ReadMxcsr();
      // Put back before the expectations run; a word such as 0x0C40 would leave every x87
      // exception unmasked for the code that follows.
      vecmath::WriteX87Word(0x037F);
    }
    EXPECT_EQ(inside, c.inside) << std::hex << c.before;
    EXPECT_EQ(after, c.before);
    EXPECT_EQ(mxInside & 0x1F80u, 0x1F80u);
    EXPECT_EQ(mxAfter, 0x1900u);
  }
}

// Blocks from element 0 and one partial block for the rest.
TEST(ElemfunLoops, BlocksThenOnePartialBlock) {
  for (int len = 0; len <= 17; ++len) {
    std::vector<int> blocks;
    // These values stay if the partial step is not called, which is required for a multiple of 8:
    // length 16 gives blocks at 0 and 8 and partialAt -1, while length 13 gives a block at 0 and a
    // partial one at 8 with 5 elements.
    int partialAt = -1, partialN = 0;
    vecmath::BlockLoopPartialTail<8>(
        len, [&](int i) { blocks.push_back(i); }, [&](int i, int n) { partialAt = i, partialN = n; });
    EXPECT_EQ(static_cast<int>(blocks.size()), len / 8) << len;
    for (size_t b = 0; b < blocks.size(); ++b) EXPECT_EQ(blocks[b], static_cast<int>(8 * b));
    EXPECT_EQ(partialN, len % 8);
    EXPECT_EQ(partialAt, len % 8 ? len / 8 * 8 : -1);
  }
}

// ---- the error hook ----------------------------------------------------------------------------------------------

class ElemfunHook : public VmLevelTest {};

TEST_P(ElemfunHook, ExponentialReportsAfterTheStoreAndKeepsWhatTheHookLeft) {
  // 70 elements: the specials in a peel chunk, a main block and the tail, whatever the alignment
  std::vector<float> x(70, 0.5f);
  // Pairs of index and expected status, in ascending order because the recorded calls are compared
  // one by one. The last special element overflows, so the whole call returns tulStsOverflow
  // although underflows come before it.
  const std::vector<std::pair<int, int>> special = {{1, 12}, {2, 17}, {30, 17}, {33, 12}, {68, 12}};
  for (auto [i, s] : special) x[i] = s == 12 ? 100.0f : -200.0f;
  x[40] = NAN;  // special lane without status: not reported
  const bool reports = level() >= 5;  // the masked-loop kernels of e9 and l9
  // With 42 the recorder's value must be found in the result array after the call; with NaN that
  // check is skipped.
  for (float replace : {NAN, 42.0f}) {
    HookRecorder rec(replace);
    std::vector<float> y(70);
    EXPECT_EQ(tulsExp_32f_A24(x.data(), y.data(), 70), tulStsOverflow);
    const auto& calls = HookRecorder::calls();
    if (!reports) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    // An ASSERT, because the loop uses the same index for the recorded calls and the expected
    // list.
    ASSERT_EQ(calls.size(), special.size());
    for (size_t c = 0; c < calls.size(); ++c) {
      EXPECT_EQ(calls[c].index, special[c].first);
      EXPECT_EQ(calls[c].status, special[c].second);
      // The hook gets the start of the arrays, not the address of the element, and a function with
      // one source and one destination passes each of them twice.
      EXPECT_EQ(calls[c].src1, x.data());
      EXPECT_EQ(calls[c].src2, x.data());
      EXPECT_EQ(calls[c].dst1, y.data());
      EXPECT_EQ(calls[c].dst2, y.data());
      ASSERT_NE(calls[c].tag, nullptr);
      EXPECT_EQ(calls[c].tag[0], '\0');
      EXPECT_EQ(calls[c].elementAtCall, special[c].second == 12 ? INFINITY : 0.0f);  // stored before the call
      if (!std::isnan(replace)) {
        EXPECT_EQ(y[calls[c].index], replace);  // read back after it
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ElemfunHook);

// ---- two libraries, two levels --------------------------------------------------------------------------------

TEST(ElemfunLevel, OwnVariableChosenByTheSameRule) {
  // both libraries' load-time initialisations chose by one rule; each keeps its own variable
  EXPECT_EQ(vmframe::DetectedLevel(), frame::DetectedLevel());
  // Each variable is changed in turn while the other is watched: first the vector-math level goes
  // to 0 and this one must stay, then this one goes to 0 and must stay there when the other
  // returns to the detected level.
  const int waveprim = frame::CurrentLevel();
  vmframe::SetLevelForTesting(0);
  EXPECT_EQ(frame::CurrentLevel(), waveprim);
  EXPECT_EQ(vmframe::g_level.load(), 0);
  frame::SetLevelForTesting(0);
  vmframe::SetLevelForTesting(vmframe::DetectedLevel());
  EXPECT_EQ(vmframe::g_level.load(), vmframe::DetectedLevel());
  EXPECT_EQ(frame::CurrentLevel(), 0);
  frame::SetLevelForTesting(frame::DetectedLevel());
}

// ---- the index-offset forms of Waveprim keep a null array null as well -------------------------------------------

TEST(WaveprimIndexOffset, NullArrayWithAnIndexReportsNull) {
  float a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {1, 1, 1, 1, 1, 1, 1, 1}, d[8] = {};
  EXPECT_EQ(tulsAdd_32f_Idx(nullptr, 3, b, 0, d, 0, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsAdd_32f_Idx(a, 0, nullptr, -2, d, 0, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsAdd_32f_Idx(a, 0, b, 0, nullptr, 100, 4), tulStsNullPtrErr);
  // The three refused calls must not have written anything; the successful call below also relies
  // on d starting at zero only in the elements it does not check.
  for (float v : d) EXPECT_EQ(v, 0.0f);
  // Adds a[2..5] and b[1..4] into d[3..6], so the ends are 3 + 1 = 4 and 6 + 1 = 7.
  EXPECT_EQ(tulsAdd_32f_Idx(a, 2, b, 1, d, 3, 4), tulStsNoErr);
  EXPECT_EQ(d[3], 4.0f);
  EXPECT_EQ(d[6], 7.0f);
}

}  // namespace
}  // namespace quillon::test
