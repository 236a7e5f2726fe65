// Which error wins when a call has several: every exported function of libQuillon.Waveprim that returns a
// StatusCode and takes a pointer, read from the surface lists (surface/*.list) and called at every level with null
// pointers, lengths below 1, records of no kind and out-of-range values, gets the status the guide's "Statuses and
// warnings" and the reference pages give (the pointers first, then the lengths, then the family's own checks, with
// the exceptions named there); the exceptions' own rows follow. libQuillon.Elemfun's order is held by
// tests/vecmath/test_vecmath_contract.cpp (every kernel slot and exported entry) and its text by
// tests/vecmath/test_vecmath_check_order_docs.cpp.
//
// The operations are found by name in this program's symbol table and called through one prototype that fills the
// x86-64 argument registers as every real signature would read them: integer-class arguments (pointers, integers,
// enumerations, Complex32s) in order in the integer registers and then on the stack, float, double and Complex32f
// arguments in order in the vector registers. No signature of the lists has more than ten integer-class or four
// vector arguments (the parser fails the test if one does).
#include <elf.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// --- The surface lists --------------------------------------------------------------------------------------------

enum class Kind { kPointer, kInteger, kFloat, kDouble, kComplex32f, kComplex32s };

struct Param {
  std::string type, name;
  Kind kind;
  bool array = false;     // marked [] in the list: vector data
  bool optional = false;  // marked [?]: may be null (delay lines)
};

struct Operation {
  std::string name;
  std::vector<Param> params;
};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::filesystem::path SurfaceFolder() {
  // This file is tests/vector/test_check_order.cpp of the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "surface";
}

// The `op` and `query` rows of libQuillon.Waveprim's lists whose result is a StatusCode and that take a pointer (the
// others, tulSetDenormAreZeros and tulSetNumThreads, have no argument error).
std::vector<Operation> StatusOperations() {
  std::vector<std::filesystem::path> lists;
  for (const auto& e : std::filesystem::directory_iterator(SurfaceFolder())) {
    if (e.path().extension() == ".list" && e.path().filename() != "status.list") lists.push_back(e.path());
  }
  std::sort(lists.begin(), lists.end());
  const std::regex row(R"(^(?:op|query)\s+(.*?)\b(tuls?\w+)\((.*)\).*$)");
  std::vector<Operation> ops;
  for (const auto& path : lists) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('#'));
      std::smatch m;
      if (!std::regex_match(line, m, row)) continue;
      const std::string result = Trim(m[1]);
      if (!result.empty() && result != "StatusCode") continue;
      Operation op{m[2], {}};
      std::stringstream params(m[3].str());
      for (std::string p; std::getline(params, p, ',');) {
        p = Trim(p);
        if (p.empty() || p == "void") continue;
        Param q;
        if (p.size() > 3 && p.compare(p.size() - 3, 3, "[?]") == 0) {
          q.array = q.optional = true;
          p = Trim(p.substr(0, p.size() - 3));
        } else if (p.size() > 2 && p.compare(p.size() - 2, 2, "[]") == 0) {
          q.array = true;
          p = Trim(p.substr(0, p.size() - 2));
        }
        const auto cut = p.find_last_of(" *");
        q.name = p.substr(cut + 1);
        q.type = Trim(p.substr(0, cut + 1));
        q.kind = q.type.find('*') != std::string::npos ? Kind::kPointer
                 : q.type == "32f"                     ? Kind::kFloat
                 : q.type == "64f"                     ? Kind::kDouble
                 : q.type == "32fc"                    ? Kind::kComplex32f
                 : q.type == "32sc"                    ? Kind::kComplex32s
                                                       : Kind::kInteger;
        op.params.push_back(q);
      }
      if (std::any_of(op.params.begin(), op.params.end(), [](const Param& q) { return q.kind == Kind::kPointer; })) {
        ops.push_back(op);
      }
    }
  }
  return ops;
}

// --- Finding and calling an operation by name -------------------------------------------------------------------

// The addresses of this program's functions by name, from its ELF symbol table, moved by the load offset.
class Symbols {
 public:
  Symbols() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != SHT_SYMTAB) continue;
      const char* names = file.data() + sh[sh[i].sh_link].sh_offset;
      const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
      for (size_t k = 1; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
        if (ELF64_ST_TYPE(syms[k].st_info) == STT_FUNC && syms[k].st_shndx != SHN_UNDEF) {
          value_[names + syms[k].st_name] = syms[k].st_value;
        }
      }
    }
    const auto known = value_.find("tulsAdd_32f");
    if (known != value_.end()) offset_ = reinterpret_cast<uintptr_t>(&tulsAdd_32f) - known->second;
  }
  void* Find(const std::string& name) const {
    const auto it = value_.find(name);
    return it == value_.end() || offset_ == 0 ? nullptr : reinterpret_cast<void*>(it->second + offset_);
  }

 private:
  std::map<std::string, uint64_t> value_;
  uintptr_t offset_ = 0;
};

const Symbols& ProgramSymbols() {
  static const Symbols symbols;
  return symbols;
}

using Generic = StatusCode (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, __m128, __m128, __m128,
                               __m128, uint64_t, uint64_t, uint64_t, uint64_t);

// One argument: its integer-register value or its vector-register value.
struct Arg {
  uint64_t i = 0;
  __m128 x = _mm_setzero_ps();
};

StatusCode CallGeneric(void* fn, const std::vector<Param>& params, const std::vector<Arg>& args) {
  uint64_t ints[10] = {};
  __m128 vecs[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  int ni = 0, nv = 0;
  for (size_t k = 0; k < params.size(); ++k) {
    const bool vector = params[k].kind == Kind::kFloat || params[k].kind == Kind::kDouble ||
                        params[k].kind == Kind::kComplex32f;
    if (vector) {
      vecs[nv++] = args[k].x;
    } else {
      ints[ni++] = args[k].i;
    }
  }
  return reinterpret_cast<Generic>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], vecs[0], vecs[1],
                                       vecs[2], vecs[3], ints[6], ints[7], ints[8], ints[9]);
}

// --- The rule the guide states, with its exceptions ---------------------------------------------------------------

bool Matches(const std::string& name, std::initializer_list<const char*> patterns) {
  for (const char* p : patterns) {
    if (fnmatch(p, name.c_str(), 0) == 0) return true;
  }
  return false;
}

// Lengths: the element counts whose value below 1 is an error of its own.
bool IsLength(const Param& p) {
  return p.kind == Kind::kInteger && Matches(p.name, {"len", "len1", "len2", "srcLen", "src1Len", "src2Len",
                                                      "dstLen", "numIters", "tapsLen", "order", "sectionCount"});
}

// Families that test a length before the pointers.
bool LengthFirst(const std::string& name) {
  return Matches(name, {"tulsAdd_32fc*", "tulsSub_32fc*", "tulsAdd_32sc_*", "tulsSub_32sc_*", "tulsDCTFwdInit_32f",
                        "tulsDCTInvInit_32f", "tulsWinBlackmanOpt_*"});
}

// The status of a length below 1 once the pointers have passed: -6, or the family's own code for it.
StatusCode ShortStatus(const std::string& name, const Param& p) {
  if (p.name == "tapsLen" && Matches(name, {"tulsFIRInit*", "tulsFIRMRInit*"})) return tulStsFIRLenErr;
  if ((p.name == "order" || p.name == "sectionCount") && Matches(name, {"tulsIIRInit*"})) return tulStsIIROrderErr;
  return tulStsSizeErr;
}

// A null array the function accepts: either part source of RealToCplx (not both); CartToPolar's phase destination
// is checked by its phase half, after the length of the magnitude half.
bool NullArrayMayPassToLength(const std::string& name, const Param& p) {
  return (name == "tulsRealToCplx_32f" && (p.name == "pSrcRe" || p.name == "pSrcIm")) ||
         (Matches(name, {"tulsCartToPolar_*"}) && p.name == "pDstPhase");
}

bool IsRecord(const Param& p) {
  return p.type == "FIRState*" || p.type == "IIRState*" || p.type == "const DCTSpec_32f*" || p.type == "DCTSpec_32f*";
}

// --- The calls ----------------------------------------------------------------------------------------------------

// Arguments for one call: pointers null (those in `nulls`) or to zeroed memory of their own (so a record reads as
// one of no kind), lengths `shortLen` where `isShort` says so and 8 otherwise, every other value one that its
// family accepts.
class Call {
 public:
  explicit Call(const Operation& op) : op_(op), memory_(op.params.size(), std::vector<uint64_t>(512)) {}

  template <class NullIf, class ShortIf>
  StatusCode Run(void* fn, NullIf isNull, ShortIf isShort, int shortLen = 0, const Param* odd = nullptr,
                 const Arg* oddValue = nullptr) {
    std::vector<Arg> args(op_.params.size());
    for (size_t k = 0; k < op_.params.size(); ++k) {
      const Param& p = op_.params[k];
      std::fill(memory_[k].begin(), memory_[k].end(), 0);
      Arg& a = args[k];
      if (&p == odd) {
        a = *oddValue;
        continue;
      }
      switch (p.kind) {
        case Kind::kPointer:
          a.i = isNull(p) ? 0 : reinterpret_cast<uint64_t>(memory_[k].data());
          break;
        case Kind::kInteger: {
          int v = 1;
          if (IsLength(p)) {
            v = isShort(p) ? shortLen : 8;
          } else if (Matches(p.name, {"*Phase", "*Offset", "scaleFactor", "lowLag", "bias", "hint", "relOp"})) {
            v = 0;
          }
          a.i = static_cast<uint64_t>(static_cast<int64_t>(v));
          break;
        }
        case Kind::kFloat: a.x = _mm_set_ss(0.25f); break;
        case Kind::kDouble: a.x = _mm_castpd_ps(_mm_set_sd(0.25)); break;
        case Kind::kComplex32f: a.x = _mm_setr_ps(0.25f, 0.0f, 0.0f, 0.0f); break;
        case Kind::kComplex32s: a.i = 1; break;
      }
    }
    return CallGeneric(fn, op_.params, args);
  }

 private:
  const Operation& op_;
  std::vector<std::vector<uint64_t>> memory_;
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = StatusOperations();
  return ops;
}

TEST(CheckOrderTable, ListsReadAndEveryOperationFound) {
  // The symbol table gives the addresses the compiler gives (naming the queries here also keeps their objects, which
  // nothing else in this program calls, in it).
  const std::pair<const char*, void*> named[] = {
      {"tulsAdd_32f", reinterpret_cast<void*>(&tulsAdd_32f)},
      {"tulsFIR_32f", reinterpret_cast<void*>(&tulsFIR_32f)},
      {"tulGetCpuFeatures", reinterpret_cast<void*>(&tulGetCpuFeatures)},
      {"tulGetCpuFreqMhz", reinterpret_cast<void*>(&tulGetCpuFreqMhz)},
      {"tulGetMaxCacheSizeB", reinterpret_cast<void*>(&tulGetMaxCacheSizeB)},
      {"tulGetNumThreads", reinterpret_cast<void*>(&tulGetNumThreads)}};
  for (const auto& [name, address] : named) EXPECT_EQ(ProgramSymbols().Find(name), address) << name;
  const auto& ops = Operations();
  EXPECT_GT(ops.size(), 500u);
  for (const Operation& op : ops) {
    EXPECT_NE(ProgramSymbols().Find(op.name), nullptr) << op.name;
    int ints = 0, vecs = 0;
    for (const Param& p : op.params) {
      const bool vector = p.kind == Kind::kFloat || p.kind == Kind::kDouble || p.kind == Kind::kComplex32f;
      (vector ? vecs : ints) += 1;
    }
    EXPECT_LE(ints, 10) << op.name;
    EXPECT_LE(vecs, 4) << op.name;
  }
}

class CheckOrder : public LevelTest {};

// Every pointer null and every length 0 (and, for the lengths, INT_MIN): -8, or -6 where the family tests the
// length first.
TEST_P(CheckOrder, NullPointersBeforeLengths) {
  for (const Operation& op : Operations()) {
    void* fn = ProgramSymbols().Find(op.name);
    ASSERT_NE(fn, nullptr) << op.name;
    const StatusCode want = LengthFirst(op.name) ? tulStsSizeErr : tulStsNullPtrErr;
    Call call(op);
    for (int len : {0, -1, INT32_MIN}) {
      EXPECT_EQ(call.Run(fn, [](const Param&) { return true; }, [](const Param&) { return true; }, len), want)
          << op.name << ", every pointer null, lengths " << len;
    }
    // One array null, every other pointer valid.
    for (const Param& null : op.params) {
      if (!null.array || null.optional) continue;
      const StatusCode one = LengthFirst(op.name) || NullArrayMayPassToLength(op.name, null) ? tulStsSizeErr
                                                                                             : tulStsNullPtrErr;
      EXPECT_EQ(call.Run(fn, [&](const Param& p) { return &p == &null; }, [](const Param&) { return true; }), one)
          << op.name << ", " << null.name << " null, lengths 0";
      // With valid lengths the null array is reported whatever the family (a RealToCplx part excepted).
      if (!(op.name == "tulsRealToCplx_32f" && null.name != "pDst")) {
        EXPECT_EQ(call.Run(fn, [&](const Param& p) { return &p == &null; }, [](const Param&) { return false; }),
                  tulStsNullPtrErr)
            << op.name << ", " << null.name << " null, lengths 8";
      }
    }
  }
}

// Every pointer valid: each length below 1 in turn gives -6 (or the family's code for it), before a record is
// looked at; a call without a length checks its record after its pointers (-17 for memory that holds no record).
TEST_P(CheckOrder, LengthsBeforeTheFamilysOwnChecks) {
  for (const Operation& op : Operations()) {
    void* fn = ProgramSymbols().Find(op.name);
    ASSERT_NE(fn, nullptr) << op.name;
    Call call(op);
    bool hasLength = false;
    for (const Param& len : op.params) {
      if (!IsLength(len)) continue;
      hasLength = true;
      EXPECT_EQ(call.Run(fn, [](const Param&) { return false; }, [&](const Param& p) { return &p == &len; }),
                ShortStatus(op.name, len))
          << op.name << ", " << len.name << " 0, every pointer valid";
    }
    const bool takesRecord = std::any_of(op.params.begin(), op.params.end(), IsRecord);
    if (takesRecord) {
      EXPECT_EQ(call.Run(fn, [](const Param&) { return false; }, [](const Param&) { return false; }),
                tulStsContextMatchErr)
          << op.name << ", every pointer valid, a record of no kind";
      if (!hasLength) {
        EXPECT_EQ(call.Run(fn, [](const Param&) { return true; }, [](const Param&) { return false; }),
                  tulStsNullPtrErr)
            << op.name << ", every pointer null";
      }
    }
  }
}

// Values the families check themselves (scale factors, constants, factors, phases, relations, rounding modes,
// hints, bit offsets, shift counts, ...), each set in turn to values that are out of range for some family: they
// never come before a null pointer or a length below 1 (the tone and triangle values excepted, below).
TEST_P(CheckOrder, OwnChecksComeAfterPointersAndLengths) {
  const int64_t ints[] = {-1, 0, 2, 99, -99999, INT32_MIN, INT32_MAX};
  const float floats[] = {-1.0f, 0.0f, 7.0f, 1e30f, -1e30f, INFINITY, NAN};
  for (const Operation& op : Operations()) {
    if (Matches(op.name, {"tulsTone_Direct_*", "tulsTriangle_Direct_*"})) continue;
    void* fn = ProgramSymbols().Find(op.name);
    ASSERT_NE(fn, nullptr) << op.name;
    const bool hasLength = std::any_of(op.params.begin(), op.params.end(), IsLength);
    Call call(op);
    for (const Param& odd : op.params) {
      if (odd.kind == Kind::kPointer || IsLength(odd)) continue;
      std::vector<Arg> values;
      if (odd.kind == Kind::kInteger || odd.kind == Kind::kComplex32s) {
        for (int64_t v : ints) values.push_back(Arg{static_cast<uint64_t>(v), _mm_setzero_ps()});
      } else {
        for (float v : floats) {
          Arg a;
          a.x = odd.kind == Kind::kDouble ? _mm_castpd_ps(_mm_set_sd(v)) : _mm_setr_ps(v, v, 0.0f, 0.0f);
          values.push_back(a);
        }
      }
      for (const Arg& v : values) {
        EXPECT_EQ(call.Run(fn, [](const Param&) { return true; }, [](const Param&) { return false; }, 0, &odd, &v),
                  tulStsNullPtrErr)
            << op.name << ", every pointer null, an odd " << odd.name;
        if (!hasLength) continue;
        for (const Param& len : op.params) {
          if (!IsLength(len)) continue;
          EXPECT_EQ(call.Run(fn, [](const Param&) { return false; }, [&](const Param& p) { return &p == &len; }, 0,
                             &odd, &v),
                    ShortStatus(op.name, len))
              << op.name << ", " << len.name << " 0, an odd " << odd.name;
        }
      }
    }
  }
}

// The tone and triangle generators check their phase pointer, then their values, and only then the destination and
// the length.
TEST_P(CheckOrder, GeneratorsCheckTheirValuesBeforeTheDestination) {
  float phase = 0.0f;
  const float kTwoPi = 6.2831855f;
  struct Row {
    float magn, freq, asym, phase;
    bool dst, phasePtr;
    int len;
    StatusCode tone, triangle;
  };
  const Row rows[] = {
      {0.0f, 0.25f, 0.0f, 0.0f, false, false, 0, tulStsNullPtrErr, tulStsNullPtrErr},  // phase pointer first
      {0.0f, 0.25f, 0.0f, 0.0f, false, true, 0, tulStsToneMagnErr, tulStsTrnglMagnErr},
      {0.0f, 1.0f, 0.0f, kTwoPi, false, true, 0, tulStsToneMagnErr, tulStsTrnglMagnErr},  // magnitude first
      {1.0f, 1.0f, 4.0f, kTwoPi, false, true, 0, tulStsToneFreqErr, tulStsTrnglFreqErr},  // then the frequency
      {1.0f, 1.0f, 0.0f, 0.0f, false, true, 0, tulStsToneFreqErr, tulStsTrnglFreqErr},
      {1.0f, -0.1f, 0.0f, 0.0f, false, true, 0, tulStsToneFreqErr, tulStsTrnglFreqErr},
      {1.0f, 0.25f, 4.0f, kTwoPi, false, true, 0, tulStsTonePhaseErr, tulStsTrnglAsymErr},
      {1.0f, 0.25f, 0.0f, kTwoPi, false, true, 0, tulStsTonePhaseErr, tulStsTrnglPhaseErr},
      {1.0f, 0.25f, 0.0f, 0.0f, false, true, 0, tulStsNullPtrErr, tulStsNullPtrErr},
      {1.0f, 0.25f, 0.0f, 0.0f, true, true, 0, tulStsSizeErr, tulStsSizeErr},
  };
  float dst[16];
  Complex32f cdst[16];
  for (const Row& r : rows) {
    float* p = r.phasePtr ? &phase : nullptr;
    phase = r.phase;
    EXPECT_EQ(tulsTone_Direct_32f(r.dst ? dst : nullptr, r.len, r.magn, r.freq, p, ComputeHintDefault), r.tone);
    phase = r.phase;
    EXPECT_EQ(tulsTone_Direct_32fc(r.dst ? cdst : nullptr, r.len, r.magn, r.freq, p, ComputeHintDefault), r.tone);
    phase = r.phase;
    EXPECT_EQ(tulsTriangle_Direct_32f(r.dst ? dst : nullptr, r.len, r.magn, r.freq, r.asym, p), r.triangle);
    phase = r.phase;
    EXPECT_EQ(tulsTriangle_Direct_32fc(r.dst ? cdst : nullptr, r.len, r.magn, r.freq, r.asym, p), r.triangle);
  }
}

// The worked examples: a null pointer beats a negative length in Add; the complex forms test the length first.
TEST_P(CheckOrder, WorkedExamples) {
  float x[4] = {1, 2, 3, 4}, y[4];
  Complex32f c[4] = {};
  EXPECT_EQ(tulsAdd_32f(nullptr, x, y, -3), tulStsNullPtrErr);
  EXPECT_EQ(tulsAdd_32fc(nullptr, c, c, -3), tulStsSizeErr);
  EXPECT_EQ(tulsAdd_32fc(nullptr, c, c, 3), tulStsNullPtrErr);
  EXPECT_EQ(tulsWinBlackmanOpt_32f(nullptr, y, 3), tulStsSizeErr) << "the optimal form needs 4 elements first";
  EXPECT_EQ(tulsWinBlackmanOpt_32f(nullptr, y, 4), tulStsNullPtrErr);
  EXPECT_EQ(tulsWinBlackmanStd_32f(nullptr, y, 0), tulStsNullPtrErr);
  // Shifts: null pointer, then length, then a negative count.
  uint8_t b[4] = {1, 2, 3, 4}, o[4];
  EXPECT_EQ(tulsRShiftC_8u(nullptr, -1, o, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsRShiftC_8u(b, -1, o, 0), tulStsSizeErr);
  EXPECT_EQ(tulsRShiftC_8u(b, -1, o, 4), tulStsShiftErr);
}

// CartToPolar runs its magnitude and its phase halves one after the other: a null phase destination with a valid
// length is reported after the magnitudes are written.
TEST_P(CheckOrder, CartToPolarWritesTheMagnitudesBeforeAPhaseError) {
  const float re[4] = {3, 0, -1, 0}, im[4] = {4, 2, 0, 0};
  float magn[4] = {-1, -1, -1, -1};
  EXPECT_EQ(tulsCartToPolar_32f(re, im, magn, nullptr, 4), tulStsNullPtrErr);
  const float want[4] = {5, 2, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(magn[i], want[i], 1e-5f) << "magnitude " << i << " is written";
  float phase[4] = {9, 9, 9, 9};
  EXPECT_EQ(tulsCartToPolar_32f(re, im, nullptr, phase, 4), tulStsNullPtrErr);
  EXPECT_NEAR(phase[0], std::atan2(4.0, 3.0), 1e-5) << "the phases are written too";
  EXPECT_EQ(tulsCartToPolar_32f(re, im, magn, nullptr, 0), tulStsSizeErr);
}

QUILLON_AT_EVERY_LEVEL(CheckOrder);

}  // namespace
}  // namespace quillon::test
