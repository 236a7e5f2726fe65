// The caller's floating-point environment across every vector-math function, at every level: where a function's
// kernel of the level's table guards the environment, a caller with exceptions unmasked in the SSE register (and in
// the x87 control word) and sticky flags set gets no trap from NaNs, signalling NaNs, infinities, halves, denormals
// and out-of-range values, and finds both registers exactly as it left them. The kernels without an SSE guard (the
// rounding kernels named below and the complex kernels other than the logarithm's) run with the caller's masks and
// are checked with the SSE exceptions masked: the x87 control word comes back as it was and the flags 0-4 cleared.
// Each level's calls run in a child process, so a trap fails the case instead of ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quillon/elemfun.h"
#include "support/fp_guard_inputs.h"
#include "support/fp_guard_testing.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

using fpguard::Call;
using fpguard::OffsetBuffer;

using Unary = StatusCode (*)(const float*, float*, int);
using Binary = StatusCode (*)(const float*, const float*, float*, int);
using WithConst = StatusCode (*)(const float*, float, float*, int);
using TwoDst = StatusCode (*)(const float*, float*, float*, int);
using CUnary = StatusCode (*)(const Complex32f*, Complex32f*, int);
using CBinary = StatusCode (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using CWithConst = StatusCode (*)(const Complex32f*, Complex32f, Complex32f*, int);

// Table codes by bit (EX = bit 0 ... L9 = bit 5) whose kernel of the exported function keeps the SSE guard.
constexpr unsigned kAllCodes = 0x3F;
constexpr unsigned kFromE7 = 0x3E;       // the EX rounding kernels run with the caller's masks
constexpr unsigned kE9L9 = 0x30;         // Rint and NearbyInt also at E7, U8 and Y8
constexpr unsigned kNoSseGuard = 0;      // complex kernels other than the logarithm's

struct Entry {
  const char* name;
  enum Shape { kUnary, kBinary, kConst, kTwoDst, kCUnary, kCBinary, kCConst } shape;
  void* fn;
  unsigned guardedCodes;
};

#define E(fn, shape, codes) Entry{#fn, Entry::shape, reinterpret_cast<void*>(&fn), codes}
const std::vector<Entry>& Table() {
  static const std::vector<Entry> t = {
      E(tulsSin_32f_A24, kUnary, kAllCodes),       E(tulsCos_32f_A24, kUnary, kAllCodes),
      E(tulsSinCos_32f_A24, kTwoDst, kAllCodes),   E(tulsTan_32f_A24, kUnary, kAllCodes),
      E(tulsExp_32f_A24, kUnary, kAllCodes),       E(tulsLn_32f_A24, kUnary, kAllCodes),
      E(tulsLog10_32f_A24, kUnary, kAllCodes),     E(tulsPow_32f_A24, kBinary, kAllCodes),
      E(tulsPowx_32f_A24, kConst, kAllCodes),      E(tulsSqrt_32f_A24, kUnary, kAllCodes),
      E(tulsInvSqrt_32f_A24, kUnary, kAllCodes),   E(tulsCbrt_32f_A24, kUnary, kAllCodes),
      E(tulsInvCbrt_32f_A24, kUnary, kAllCodes),   E(tulsInv_32f_A24, kUnary, kAllCodes),
      E(tulsDiv_32f_A24, kBinary, kAllCodes),      E(tulsAtan2_32f_A24, kBinary, kAllCodes),
      E(tulsAsin_32f_A24, kUnary, kAllCodes),      E(tulsAcos_32f_A24, kUnary, kAllCodes),
      E(tulsAtan_32f_A24, kUnary, kAllCodes),      E(tulsCosh_32f_A24, kUnary, kAllCodes),
      E(tulsSinh_32f_A24, kUnary, kAllCodes),      E(tulsTanh_32f_A24, kUnary, kAllCodes),
      E(tulsAcosh_32f_A24, kUnary, kAllCodes),     E(tulsAsinh_32f_A24, kUnary, kAllCodes),
      E(tulsAtanh_32f_A24, kUnary, kAllCodes),     E(tulsErf_32f_A24, kUnary, kAllCodes),
      E(tulsErfc_32f_A24, kUnary, kAllCodes),      E(tulsErfInv_32f_A24, kUnary, kAllCodes),
      E(tulsCeil_32f, kUnary, kFromE7),            E(tulsFloor_32f, kUnary, kFromE7),
      E(tulsTrunc_32f, kUnary, kFromE7),           E(tulsRound_32f, kUnary, kFromE7),
      E(tulsModf_32f, kTwoDst, kFromE7),           E(tulsRint_32f, kUnary, kE9L9),
      E(tulsNearbyInt_32f, kUnary, kE9L9),         E(tulsLn_32fc_A24, kCUnary, kAllCodes),
      E(tulsAcos_32fc_A24, kCUnary, kNoSseGuard),  E(tulsAcosh_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsAsin_32fc_A24, kCUnary, kNoSseGuard),  E(tulsAsinh_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsAtan_32fc_A24, kCUnary, kNoSseGuard),  E(tulsCos_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsCosh_32fc_A24, kCUnary, kNoSseGuard),  E(tulsExp_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsLog10_32fc_A24, kCUnary, kNoSseGuard), E(tulsPow_32fc_A24, kCBinary, kNoSseGuard),
      E(tulsPowx_32fc_A24, kCConst, kNoSseGuard),  E(tulsSin_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsSinh_32fc_A24, kCUnary, kNoSseGuard),  E(tulsSqrt_32fc_A24, kCUnary, kNoSseGuard),
      E(tulsTan_32fc_A24, kCUnary, kNoSseGuard),   E(tulsTanh_32fc_A24, kCUnary, kNoSseGuard),
  };
  return t;
}
#undef E

// The calls of one function over every input set: for two sources the second is the first turned around, for a
// constant a few constants, NaN among them.
std::vector<Call> CallsOf(const Entry& e) {
  std::vector<Call> calls;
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
      case Entry::kUnary:
        calls.push_back({note, [=] { reinterpret_cast<Unary>(e.fn)(src->data(), dst->data(), n); }});
        break;
      case Entry::kBinary:
        calls.push_back({note, [=] { reinterpret_cast<Binary>(e.fn)(src->data(), src2->data(), dst->data(), n); }});
        break;
      case Entry::kConst:
        for (float c : {0.5f, -3.0f, fpguard::F(0x7FC00000), fpguard::F(0xFF800000), 2.5f}) {
          char text[32];
          std::snprintf(text, sizeof text, "%g", static_cast<double>(c));
          calls.push_back({note + " constant " + text,
                           [=] { reinterpret_cast<WithConst>(e.fn)(src->data(), c, dst->data(), n); }});
        }
        break;
      case Entry::kTwoDst:
        calls.push_back({note, [=] { reinterpret_cast<TwoDst>(e.fn)(src->data(), dst->data(), dst2->data(), n); }});
        break;
      case Entry::kCUnary:
        calls.push_back({note, [=] { reinterpret_cast<CUnary>(e.fn)(c(src), c(dst), cn); }});
        break;
      case Entry::kCBinary:
        calls.push_back({note, [=] { reinterpret_cast<CBinary>(e.fn)(c(src), c(src2), c(dst), cn); }});
        break;
      case Entry::kCConst:
        for (Complex32f k : {Complex32f{0.5f, 0.0f}, Complex32f{-2.0f, 1.5f}, Complex32f{fpguard::F(0x7FC00000), 0}}) {
          char text[64];
          std::snprintf(text, sizeof text, "(%g, %g)", static_cast<double>(k.re), static_cast<double>(k.im));
          calls.push_back({note + " constant " + text,
                           [=] { reinterpret_cast<CWithConst>(e.fn)(c(src), k, c(dst), cn); }});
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
  static void ExpectInChildren(const std::vector<const Entry*>& entries, const std::vector<uint32_t>& states,
                               const fpguard::Rule& rule) {
    std::vector<Call> all;
    for (const Entry* e : entries) {
      std::vector<Call> calls = CallsOf(*e);
      all.insert(all.end(), calls.begin(), calls.end());
    }
    if (fpguard::RunInChild(all, states, fpguard::kUnmaskedX87, rule).empty()) return;
    for (const Entry* e : entries) {
      EXPECT_EQ(fpguard::RunInChild(CallsOf(*e), states, fpguard::kUnmaskedX87, rule), "") << e->name;
    }
  }
};

// A guarded function: no trap with any exception unmasked, both control registers back exactly, flags included.
TEST_P(FpGuardTest, GuardedFunctionsNeverTrapAndRestoreTheCallersRegisters) {
  const std::vector<uint32_t> states(std::begin(fpguard::kUnmaskedStates), std::end(fpguard::kUnmaskedStates));
  fpguard::Rule exact;
  exact.x87Kept = true;
  std::vector<const Entry*> entries;
  for (const Entry& e : Table()) {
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
  std::vector<const Entry*> entries;
  for (const Entry& e : Table()) {
    if (!(e.guardedCodes & codeBit())) entries.push_back(&e);
  }
  ExpectInChildren(entries, states, rule);
}

QUILLON_AT_EVERY_LEVEL(FpGuardTest);

}  // namespace
}  // namespace quillon::test
