// The rules every vector-math function follows, checked from one table (contract_testing.h) at every level: the
// argument checks of each kernel slot and of the exported entry (the statuses, which check comes first, nothing
// written on an error), and the caller's floating-point environment (every function, a child process per level).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "contract_testing.h"
#include "support/fp_guard_inputs.h"
#include "support/fp_guard_testing.h"

namespace quillon::test::contract {

#define QUILLON_TABLES(t)                                                                                    \
  {                                                                                                          \
    &own_tuls_##t##_EX_ttab, &own_tuls_##t##_E7_ttab, &own_tuls_##t##_U8_ttab, &own_tuls_##t##_Y8_ttab,     \
        &own_tuls_##t##_E9_ttab, &own_tuls_##t##_L9_ttab                                                     \
  }
#define REAL(F, suffix, shape, order, codes, ...)                                                             \
  Function {                                                                                                  \
    "tuls" #F "_" #suffix, Shape::shape, reinterpret_cast<void*>(&tuls##F##_##suffix), QUILLON_TABLES(s##F), \
        order, codes, Reports{__VA_ARGS__}                                                                    \
  }
#define CPLX(F, shape, order, codes)                                                                         \
  Function {                                                                                                 \
    "tuls" #F "_32fc_A24", Shape::shape, reinterpret_cast<void*>(&tuls##F##_32fc_A24), QUILLON_TABLES(c##F), \
        order, codes, Reports{}                                                                              \
  }

constexpr float kInf = INFINITY;

const std::vector<Function>& Functions() {
  // check order by code: EX     E7     U8     Y8     E9     L9
  static const std::vector<Function> t = {
      REAL(Sin, 32f_A24, kUnary, "PPP PPP PPP LPL LLL LLL", kAllCodes),
      REAL(Cos, 32f_A24, kUnary, "PPP PPP LPL LPL LLL LLL", kAllCodes),
      REAL(SinCos, 32f_A24, kTwoDst, "PPP PPP PPP PPP LLL LLL", kAllCodes),
      REAL(Tan, 32f_A24, kUnary, "PPP PPP PPP PPP LPL LLL", kAllCodes),
      REAL(Exp, 32f_A24, kUnary, "PPP PPP PPP PPP LLL LLL", kAllCodes,
           0.5f, -87.0f, 87.0f, {{100.0f, tulStsOverflow}, {-200.0f, tulStsUnderflow}, {-kInf, tulStsNoErr}}),
      REAL(Ln, 32f_A24, kUnary, "PPP PPP LLL LLL LLL LLL", kAllCodes,
           0.75f, 1e-30f, 1e30f,
           {{-1.0f, tulStsDomain}, {0.0f, tulStsSingularity}, {-kInf, tulStsDomain}, {kInf, tulStsNoErr}}),
      REAL(Log10, 32f_A24, kUnary, "PPP PPP LLL LLL LLL LLL", kAllCodes,
           3.0f, 1e-30f, 1e30f, {{-2.0f, tulStsDomain}, {-0.0f, tulStsSingularity}, {kInf, tulStsNoErr}}),
      REAL(Pow, 32f_A24, kBinary, "PPP PPP LPL LLL LLL LLL", kAllCodes),
      REAL(Powx, 32f_A24, kConst, "PPP PPP PPL LLL LLL LLL", kAllCodes),
      REAL(Sqrt, 32f_A24, kUnary, "PPP PPP PPP PPP LLL LLL", kAllCodes,
           4.0f, 0.0f, 1e6f, {{-1.0f, tulStsDomain}, {-kInf, tulStsDomain}, {kInf, tulStsNoErr}}),
      REAL(InvSqrt, 32f_A24, kUnary, "PPP PPP PPP PPP LLL LLL", kAllCodes),
      REAL(Cbrt, 32f_A24, kUnary, "PPP PPP PPP PPP PLP LLL", kAllCodes),
      REAL(InvCbrt, 32f_A24, kUnary, "PPP PPP PPP PPP PLP LLL", kAllCodes),
      REAL(Inv, 32f_A24, kUnary, "LLL PPP PPP PPP LLL LLL", kAllCodes),
      REAL(Div, 32f_A24, kBinary, "LLL PPP PLP PLP LLL LLL", kAllCodes),
      REAL(Atan2, 32f_A24, kBinary, "PPP PPP LLP LLL LLL LLL", kAllCodes),
      REAL(Asin, 32f_A24, kUnary, "PPP PPP PPP PLP LLL LLL", kAllCodes,
           -0.25f, -1.0f, 1.0f, {{1.25f, tulStsDomain}, {-kInf, tulStsDomain}, {1.0f, tulStsNoErr}}),
      REAL(Acos, 32f_A24, kUnary, "PPP PPP LLP LLP LLL LLL", kAllCodes,
           0.25f, -1.0f, 1.0f, {{2.0f, tulStsDomain}, {-1.5f, tulStsDomain}, {-1.0f, tulStsNoErr}}),
      REAL(Atan, 32f_A24, kUnary, "PPP PPP PPP PPP LLL LLL", kAllCodes),
      REAL(Cosh, 32f_A24, kUnary, "LLL PPP LPL PPL LLL LLL", kAllCodes,
           2.0f, -80.0f, 80.0f, {{100.0f, tulStsOverflow}, {-95.0f, tulStsOverflow}, {-kInf, tulStsNoErr}}),
      REAL(Sinh, 32f_A24, kUnary, "LLL PPP LLL LLL LLL LLL", kAllCodes,
           -2.0f, -80.0f, 80.0f, {{100.0f, tulStsOverflow}, {-95.0f, tulStsOverflow}, {kInf, tulStsNoErr}}),
      REAL(Tanh, 32f_A24, kUnary, "PPP PPP PPP PPP LLL LLL", kAllCodes),
      REAL(Acosh, 32f_A24, kUnary, "LLL PPP PPP PPP LPL LLL", kAllCodes,
           1.5f, 1.0f, 1e6f, {{0.5f, tulStsDomain}, {-3.0f, tulStsDomain}, {1.0f, tulStsNoErr}}, 1 << MathHA),
      REAL(Asinh, 32f_A24, kUnary, "LLL PPP PPP PPP LPP LLL", kAllCodes),
      REAL(Atanh, 32f_A24, kUnary, "PPP PPP PPP PPP LLP LLL", kAllCodes,
           0.25f, -1.0f, 1.0f,
           {{2.0f, tulStsDomain}, {1.0f, tulStsSingularity}, {-1.0f, tulStsSingularity}, {-kInf, tulStsDomain}},
           1 << MathA11),
      REAL(Erf, 32f_A24, kUnary, "PPP PPP LLP LLL LLL LLL", kAllCodes),
      REAL(Erfc, 32f_A24, kUnary, "PPP PPP PPP PPP PPP LLL", kAllCodes),
      REAL(ErfInv, 32f_A24, kUnary, "LLL LLL LLL LLL LLL LLL", kAllCodes),
      REAL(Ceil, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kFromE7),  // the EX rounding kernels keep the caller's masks
      REAL(Floor, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kFromE7),
      REAL(Trunc, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kFromE7),
      REAL(Round, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kFromE7),
      REAL(Modf, 32f, kTwoDst, "LLL PPP PPP PPP LLL LLL", kFromE7),
      REAL(Rint, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kE9L9),  // also at E7, U8 and Y8
      REAL(NearbyInt, 32f, kUnary, "LLL PPP PPP PPP LLL LLL", kE9L9),
      CPLX(Ln, kCUnary, "LLL LLL LLL LLL LLL LLL", kAllCodes),  // the only complex kernel with an SSE guard
      CPLX(Acos, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Acosh, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Asin, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Asinh, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Atan, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Cos, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Cosh, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Exp, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Log10, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Pow, kCBinary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Powx, kCConst, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Sin, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Sinh, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Sqrt, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Tan, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
      CPLX(Tanh, kCUnary, "LLL LLL LLL LLL LLL LLL", kNoCode),
  };
  return t;
}
#undef CPLX
#undef REAL
#undef QUILLON_TABLES

const Function& Named(const std::string& exportName) {
  for (const Function& fn : Functions()) {
    if (exportName == fn.name) return fn;
  }
  std::fprintf(stderr, "no vector-math function %s\n", exportName.c_str());
  std::abort();
}

StatusCode Call(Shape shape, void* fn, void* const a[3], int len) {
  const auto f = [&](int i) { return static_cast<float*>(a[i]); };
  const auto c = [&](int i) { return static_cast<Complex32f*>(a[i]); };
  switch (shape) {
    case Shape::kUnary: return reinterpret_cast<Unary>(fn)(f(0), f(1), len);
    case Shape::kBinary: return reinterpret_cast<Binary>(fn)(f(0), f(1), f(2), len);
    case Shape::kConst: return reinterpret_cast<WithConst>(fn)(f(0), 0.5f, f(1), len);
    case Shape::kTwoDst: return reinterpret_cast<TwoDst>(fn)(f(0), f(1), f(2), len);
    case Shape::kCUnary: return reinterpret_cast<CUnary>(fn)(c(0), c(1), len);
    case Shape::kCBinary: return reinterpret_cast<CBinary>(fn)(c(0), c(1), c(2), len);
    case Shape::kCConst: return reinterpret_cast<CWithConst>(fn)(c(0), Complex32f{0.5f, 0.0f}, c(1), len);
  }
  return -1;
}

namespace {

// The destination arrays of a shape: the last one, or the last two for two destinations.
bool IsDestination(Shape shape, int pointers, int i) {
  return i == pointers - 1 || (shape == Shape::kTwoDst && i == 1);
}

class ContractTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  // Runs `body(flavour, kernel)` for the kernel of each flavour in this level's table of a unary function, traced
  // with both.
  template <class Body>
  void ForEachFlavour(const Function& fn, Body body) const {
    for (int flavour : {MathLA, MathHA, MathA11}) {
      SCOPED_TRACE(std::string(fn.name) + " flavour " + std::to_string(flavour));
      body(flavour, reinterpret_cast<Unary>(fn.tables[code()]->slot[flavour]));
    }
  }
};

// One function (exported entry or kernel slot) through every argument error: a length below 1 with valid arrays
// (apart and in place) gives tulStsSizeErr; a null array with a positive length tulStsNullPtrErr; a null array
// with a length below 1 the status of the check that comes first (`order`). No call writes a destination or
// touches the control register (a caller's flag and unmasked exception stay as they were).
void ExpectArgumentChecks(const Function& fn, void* f, char order, const std::string& what) {
  SCOPED_TRACE(what);
  constexpr float kMark = 5.0f;  // what a destination holds before each call
  constexpr uint32_t kCallersRegister = 0x1F83;  // every exception masked, the invalid and denormal flags up
  alignas(64) float buf[3][16];
  for (auto& b : buf) std::fill(std::begin(b), std::end(b), 0.25f);
  const int n = fn.pointers();
  void* valid[3] = {buf[0], buf[1], n == 3 ? buf[2] : nullptr};
  const auto expect = [&](void* const a[3], int len, StatusCode want, const std::string& call) {
    for (int i = 0; i < n; ++i) {
      if (IsDestination(fn.shape, n, i)) std::fill(std::begin(buf[i]), std::end(buf[i]), kMark);
    }
    float before[3][16];
    std::memcpy(before, buf, sizeof buf);
    uint32_t after;
    StatusCode got;
    {
      ScopedMxcsr scoped(kCallersRegister);
      got = Call(fn.shape, f, a, len);
      after = ReadMxcsr();
    }
    EXPECT_EQ(got, want) << call << ", length " << len;
    EXPECT_EQ(after, kCallersRegister) << call << ", length " << len;
    EXPECT_EQ(std::memcmp(before, buf, sizeof buf), 0) << call << ", length " << len << ": an array written";
  };
  const int kBadLengths[] = {0, -1, -3, -4, INT_MIN};
  for (int len : kBadLengths) {
    expect(valid, len, tulStsSizeErr, "valid arrays");
    void* inPlace[3] = {buf[0], buf[0], buf[0]};
    expect(inPlace, len, tulStsSizeErr, "in place");
  }
  const StatusCode ordered = order == 'P' ? tulStsNullPtrErr : tulStsSizeErr;
  for (int miss = -1; miss < n; ++miss) {  // -1: every array null
    void* a[3] = {valid[0], valid[1], valid[2]};
    for (int i = 0; i < n; ++i) {
      if (miss < 0 || i == miss) a[i] = nullptr;
    }
    const std::string call = miss < 0 ? "every array null" : "array " + std::to_string(miss) + " null";
    for (int len : {1, 2, 3, 4, 5}) expect(a, len, tulStsNullPtrErr, call);
    for (int len : kBadLengths) expect(a, len, ordered, call);
  }
}

const char* const kFlavourName[3] = {"LA", "HA", "A11"};

// One row for each built function of the library's surface, and every row's check order names a 'P' or an 'L' for
// each slot.
TEST(ContractTable, OneWellFormedRowPerFunction) {
  std::ifstream ops(QUILLON_ELEMFUN_OPERATIONS);
  std::set<std::string> built, rows;
  for (std::string line; std::getline(ops, line);) {
    std::istringstream fields(line);
    std::string kind, block, name;
    std::getline(fields, kind, '\t');
    std::getline(fields, block, '\t');
    std::getline(fields, name, '\t');
    if (kind == "op") built.insert(name);
  }
  for (const Function& fn : Functions()) EXPECT_TRUE(rows.insert(fn.name).second) << fn.name << " twice";
  EXPECT_EQ(rows, built);
  for (const Function& fn : Functions()) {
    const std::string o = fn.checkOrder;
    ASSERT_EQ(o.size(), 23u) << fn.name;
    for (int c = 0; c < 6; ++c) {
      for (int f = 0; f < 3; ++f) EXPECT_TRUE(fn.order(c, f) == 'P' || fn.order(c, f) == 'L') << fn.name;
    }
  }
}

// Every kernel slot of every code this processor runs, and the exported entry (which checks as the high-accuracy
// kernel of the level's table does).
TEST_P(ContractTest, ArgumentChecks) {
  for (const Function& fn : Functions()) {
    for (int f = 0; f < 3; ++f) {
      void* k = reinterpret_cast<void*>(fn.tables[code()]->slot[f]);
      ExpectArgumentChecks(fn, k, fn.order(code(), f),
                           std::string(fn.name) + " " + kCodeName[code()] + " " + kFlavourName[f] + " kernel");
    }
    ExpectArgumentChecks(fn, fn.exported, fn.order(code(), MathHA), std::string(fn.name) + " exported");
  }
}

// The SSE control register a kernel slot that guards it leaves to its caller, over data that raises every flag the
// kernels can raise (overflow, underflow, a signalling NaN, a denormal): with every exception masked the flags 0-4
// cleared and the precision flag at most raised (the caller's own flags cleared too); with some exception unmasked,
// or flush-to-zero and denormals-are-zero set, the caller's register exactly. (The rounding functions set their own
// direction for the call and have their rule tested with them, test_vecmath_round.cpp.)
TEST_P(ContractTest, ControlRegisterAtExit) {
  const float x[6] = {100.0f, -200.0f, FromBits(0x7FA00000), 0.5f, 1e-40f, 3.0f};
  struct Case {
    uint32_t before, after;
  };
  const Case cases[] = {
      {0x1FBF, 0x1FA0},  // all masked, all flags set: flags 0-4 cleared, precision kept
      {0x1F81, 0x1F80},  // the caller's invalid flag is cleared too
      {0x1F00, 0x1F00},  // invalid unmasked: the caller's register comes back, no trap on the way
      {0x6D80, 0x6D80},  // some masks clear, round toward zero: restored as it was
      {0x1F80 | 0x8000 | 0x40, 0x1F80 | 0x8000 | 0x40},  // flush-to-zero and denormals-are-zero kept
  };
  for (const Function& fn : Functions()) {
    if (!(fn.guardedCodes >> code() & 1) || fn.rounding()) continue;
    for (int f = 0; f < 3; ++f) {
      void* k = reinterpret_cast<void*>(fn.tables[code()]->slot[f]);
      alignas(64) float src[2][6], dst[2][6];
      std::copy(std::begin(x), std::end(x), src[0]);
      std::copy(std::rbegin(x), std::rend(x), src[1]);
      void* arrays[3] = {src[0], fn.pointers() == 3 && fn.shape != Shape::kTwoDst ? src[1] : dst[1], dst[0]};
      if (fn.pointers() == 2) arrays[1] = dst[0];
      const int len = fn.complex() ? 3 : 6;
      for (const Case& c : cases) {
        uint32_t after;
        {
          ScopedMxcsr scoped(c.before);
          (void)Call(fn.shape, k, arrays, len);
          after = ReadMxcsr();
        }
        const std::string what =
            std::string(fn.name) + " " + kCodeName[code()] + " " + kFlavourName[f] + " kernel, MXCSR before ";
        EXPECT_EQ(after & ~0x20u, c.after & ~0x20u) << what << std::hex << c.before;
        if ((c.before & 0x1F80) != 0x1F80) {
          EXPECT_EQ(after, c.after) << what << std::hex << c.before;
        }
      }
    }
  }
}

// ---- the error hook ------------------------------------------------------------------------------------------------

// Every kernel of the functions with reports in the table (those whose error path is most used on wide-range data),
// in every flavour: a call without
// a seam gives the same results and status as with the recorder; with it, the calls come in ascending order of
// index, each seeing its element already stored. In the masked-loop kernels (e9, l9) exactly the elements with a
// status are reported, the status returned is that of the last call, and a value the hook writes is what the
// destination keeps.
TEST_P(ContractTest, HookReportsAgreeWithAndWithoutASeam) {
  // 70 elements, the specials spread over a peel chunk, the main blocks and the tail whatever the alignment, two
  // of them side by side and a NaN among them
  const int at[] = {1, 2, 9, 30, 31, 33, 47, 64, 68};
  for (const Function& fn : Functions()) {
    const Reports& rep = fn.reports;
    if (rep.specials.empty()) continue;
    ForEachFlavour(fn, [&](int flavour, Unary k) {
      const bool masked = level() == 6 || (level() == 5 && !(rep.notMaskedAtE9 >> flavour & 1));
      std::vector<float> x(70, rep.regular);
      std::vector<int> want(70, tulStsNoErr);
      for (size_t j = 0; j < std::size(at); ++j) {
        const auto& [v, s] = rep.specials[j % rep.specials.size()];
        x[at[j]] = v;
        want[at[j]] = s;
      }
      x[40] = NAN;
      std::vector<float> quiet(70);
      const int quietStatus = k(x.data(), quiet.data(), 70);
      for (float replace : {NAN, 42.0f}) {
        HookRecorder rec(replace);
        std::vector<float> y(70);
        const int status = k(x.data(), y.data(), 70);
        const auto calls = HookRecorder::calls();
        for (size_t n = 1; n < calls.size(); ++n) EXPECT_LT(calls[n - 1].index, calls[n].index);
        if (masked) {
          EXPECT_EQ(status, calls.empty() ? tulStsNoErr : calls.back().status);
        }
        if (std::isnan(replace)) {
          EXPECT_EQ(status, quietStatus);
          for (int i = 0; i < 70; ++i) EXPECT_EQ(Bits(y[i]), Bits(quiet[i])) << i;
          for (const HookCall& h : calls) EXPECT_EQ(Bits(h.elementAtCall), Bits(quiet[h.index])) << h.index;
        }
        if (!masked) continue;
        std::vector<int> reported;
        for (int i = 0; i < 70; ++i) {
          if (want[i] != tulStsNoErr) reported.push_back(i);
        }
        ASSERT_EQ(calls.size(), reported.size());
        for (size_t n = 0; n < calls.size(); ++n) {
          EXPECT_EQ(calls[n].index, reported[n]);
          EXPECT_EQ(calls[n].status, want[reported[n]]);
          EXPECT_EQ(calls[n].src1, x.data());
          EXPECT_EQ(calls[n].dst1, y.data());
          if (!std::isnan(replace)) {
            EXPECT_EQ(y[calls[n].index], replace);
          }
        }
        EXPECT_EQ(quietStatus, want[reported.back()]);
      }
    });
  }
}

// Blocks that mix ordinary and special elements (denormals, zeros, negatives, huge values, infinities, NaNs, +-1)
// give the same results and status whether the caller's precision flag is already up or not, each element the
// result it gets alone, and the flag is up at exit whenever it was at entry.
TEST_P(ContractTest, MixedBlocksAgreeWhateverThePrecisionFlagAtEntry) {
  const uint32_t specials[] = {0x00000001u, 0x807FFFFFu, 0x00000000u, 0x80000000u, 0xBF800000u, 0x3F800000u,
                               0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC12345u,
                               0x7F812345u, 0xC2C80000u, 0x4E6E6B28u, 0x3F000000u};
  const uint32_t saved = ReadMxcsr();
  for (const Function& fn : Functions()) {
    const Reports& rep = fn.reports;
    if (rep.specials.empty()) continue;
    ForEachFlavour(fn, [&](int, Unary k) {
      Rng rng(7);
      std::vector<float> x(1000);
      for (float& v : x) {
        const uint32_t r = rng.Next();
        v = r % 3 == 0 ? FromBits(specials[(r >> 8) % std::size(specials)]) : rng.Uniform(rep.lo, rep.hi);
      }
      std::vector<float> clear(x.size()), up(x.size());
      WriteMxcsr(0x1F80);
      const int sClear = k(x.data(), clear.data(), static_cast<int>(x.size()));
      WriteMxcsr(0x1F80 | 0x20);
      const int sUp = k(x.data(), up.data(), static_cast<int>(x.size()));
      const uint32_t exitUp = ReadMxcsr();
      WriteMxcsr(saved);
      EXPECT_EQ(sClear, sUp);
      EXPECT_NE(exitUp & 0x20, 0u);
      for (size_t i = 0; i < x.size(); ++i) {
        float alone;
        k(&x[i], &alone, 1);  // one element: never computed in a block with others
        EXPECT_EQ(Bits(clear[i]), Bits(up[i])) << i << " x " << x[i];
        EXPECT_EQ(Bits(alone), Bits(up[i])) << i << " x " << x[i];
      }
    });
  }
}

// ---- the caller's floating-point environment ---------------------------------------------------------------------
// Where a function's kernel of the level's table guards the environment, a caller with exceptions unmasked in the
// SSE register (and in the x87 control word) and sticky flags set gets no trap from NaNs, signalling NaNs,
// infinities, halves, denormals and out-of-range values, and finds both registers exactly as it left them. The
// kernels without an SSE guard (the rounding kernels named in the table and the complex kernels other than the
// logarithm's) run with the caller's masks and are checked with the SSE exceptions masked: the x87 control word
// comes back as it was and the flags 0-4 cleared. Each level's calls run in a child process, so a trap fails the
// case instead of ending the program.

using fpguard::OffsetBuffer;

// The calls of one function over every input set: for two sources the second is the first turned around, for a
// constant a few constants, NaN among them.
std::vector<fpguard::Call> CallsOf(const Function& e) {
  std::vector<fpguard::Call> calls;
  int set = 0;
  for (const std::vector<float>& x : fpguard::FloatInputs()) {
    const int n = static_cast<int>(x.size());
    const std::string note = std::string(e.name) + " input set " + std::to_string(set++);
    auto src = std::make_shared<OffsetBuffer<float>>(x.size());
    auto src2 = std::make_shared<OffsetBuffer<float>>(x.size());
    auto dst = std::make_shared<OffsetBuffer<float>>(x.size());
    auto dst2 = std::make_shared<OffsetBuffer<float>>(x.size());
    std::copy(x.begin(), x.end(), src->data());
    std::copy(x.rbegin(), x.rend(), src2->data());
    // complex views: n / 2 elements from the same values (each call holds its buffers)
    const int cn = n / 2;
    const auto c = [](const std::shared_ptr<OffsetBuffer<float>>& b) {
      return reinterpret_cast<Complex32f*>(b->data());
    };
    switch (e.shape) {
      case Shape::kUnary:
        calls.push_back({note, [=] { reinterpret_cast<Unary>(e.exported)(src->data(), dst->data(), n); }});
        break;
      case Shape::kBinary:
        calls.push_back(
            {note, [=] { reinterpret_cast<Binary>(e.exported)(src->data(), src2->data(), dst->data(), n); }});
        break;
      case Shape::kConst:
        for (float k : {0.5f, -3.0f, fpguard::F(0x7FC00000), fpguard::F(0xFF800000), 2.5f}) {
          char text[32];
          std::snprintf(text, sizeof text, "%g", static_cast<double>(k));
          calls.push_back({note + " constant " + text,
                           [=] { reinterpret_cast<WithConst>(e.exported)(src->data(), k, dst->data(), n); }});
        }
        break;
      case Shape::kTwoDst:
        calls.push_back(
            {note, [=] { reinterpret_cast<TwoDst>(e.exported)(src->data(), dst->data(), dst2->data(), n); }});
        break;
      case Shape::kCUnary:
        calls.push_back({note, [=] { reinterpret_cast<CUnary>(e.exported)(c(src), c(dst), cn); }});
        break;
      case Shape::kCBinary:
        calls.push_back({note, [=] { reinterpret_cast<CBinary>(e.exported)(c(src), c(src2), c(dst), cn); }});
        break;
      case Shape::kCConst:
        for (Complex32f k : {Complex32f{0.5f, 0.0f}, Complex32f{-2.0f, 1.5f}, Complex32f{fpguard::F(0x7FC00000), 0}}) {
          char text[64];
          std::snprintf(text, sizeof text, "(%g, %g)", static_cast<double>(k.re), static_cast<double>(k.im));
          calls.push_back({note + " constant " + text,
                           [=] { reinterpret_cast<CWithConst>(e.exported)(c(src), k, c(dst), cn); }});
        }
        break;
    }
  }
  return calls;
}

class FpGuardTest : public VmLevelTest {
 protected:
  unsigned codeBit() const { return 1u << kCodeOfLevel[level()]; }

  // All functions in one child; when that fails, each in a child of its own, so that every failing function is
  // named.
  static void ExpectInChildren(const std::vector<const Function*>& entries, const std::vector<uint32_t>& states,
                               const fpguard::Rule& rule) {
    std::vector<fpguard::Call> all;
    for (const Function* e : entries) {
      std::vector<fpguard::Call> calls = CallsOf(*e);
      all.insert(all.end(), calls.begin(), calls.end());
    }
    if (fpguard::RunInChild(all, states, fpguard::kUnmaskedX87, rule).empty()) return;
    for (const Function* e : entries) {
      EXPECT_EQ(fpguard::RunInChild(CallsOf(*e), states, fpguard::kUnmaskedX87, rule), "") << e->name;
    }
  }
};

// A guarded function: no trap with any exception unmasked, both control registers back exactly, flags included.
TEST_P(FpGuardTest, GuardedFunctionsNeverTrapAndRestoreTheCallersRegisters) {
  const std::vector<uint32_t> states(std::begin(fpguard::kUnmaskedStates), std::end(fpguard::kUnmaskedStates));
  fpguard::Rule exact;
  exact.x87Kept = true;
  std::vector<const Function*> entries;
  for (const Function& e : Functions()) {
    if (e.guardedCodes & codeBit()) entries.push_back(&e);
  }
  ASSERT_FALSE(entries.empty());
  ExpectInChildren(entries, states, exact);
}

// A function whose kernel at this level has no SSE guard runs under the caller's masks; with them all set it
// clears flags 0-4 on return, keeps every control bit, and gives the x87 control word back (with every x87
// exception unmasked by the caller, the kernels that compute on the x87 unit mask them for the call).
TEST_P(FpGuardTest, UnguardedFunctionsKeepTheControlBitsAndTheX87Word) {
  const std::vector<uint32_t> states = {0x1FBF, 0x5FA1, 0xFFFF};
  fpguard::Rule rule;
  rule.csrKept = ~0x3Fu;
  rule.csrFlagsClear = 0x1F;
  rule.x87Kept = true;
  std::vector<const Function*> entries;
  for (const Function& e : Functions()) {
    if (!(e.guardedCodes & codeBit())) entries.push_back(&e);
  }
  ExpectInChildren(entries, states, rule);
}

QUILLON_AT_EVERY_LEVEL(ContractTest);
QUILLON_AT_EVERY_LEVEL(FpGuardTest);

}  // namespace
}  // namespace quillon::test::contract
