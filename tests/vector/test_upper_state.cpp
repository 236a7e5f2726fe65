// Entries that run 256-bit instructions must return with the upper halves of the YMM registers unused (as after
// vzeroupper): a caller that then runs SSE code pays a state transition on every call (about 100 ns per call on
// some processors) or a false dependency on every SSE instruction. Checked with the processor's record of the
// register state in use (XGETBV with ECX = 1), after calls that take each road of the entries where the compiler
// left the halves in use: long fills (Set, and the operations that fill through it), the integer constant
// operations with scaling, index sorts, the half-precision conversions and the complex IIR filter with double taps.
// tools/check_upper_state.py checks every entry of the built libraries the same way by reading their code.
#include <gtest/gtest.h>
#include <cpuid.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// Whether the processor reports the state in use (XGETBV with ECX = 1) and has AVX.
bool CanReadStateInUse() {
  unsigned a, b, c, d;
  if (__get_cpuid_max(0, nullptr) < 0xD) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_AVX) == 0 || (c & bit_OSXSAVE) == 0) return false;
  __cpuid_count(0xD, 1, a, b, c, d);
  return (a & 4) != 0;
}

// Bit 2 of the state in use: the upper halves of the YMM registers.
bool UpperHalvesInUse() {
  uint32_t lo, hi;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & 4) != 0;
}

class UpperState : public LevelTest {};

TEST_P(UpperState, EntriesReturnWithTheUpperHalvesUnused) {
  if (!CanReadStateInUse()) GTEST_SKIP() << "the processor does not report the register state in use";
#if defined(__SANITIZE_ADDRESS__)
  // Without the optimiser's inlining, the compiler calls helpers that take 256-bit vectors by value, and those
  // return with the halves in use: the property belongs to the optimised code that hosts run.
  GTEST_SKIP() << "the sanitizer build's code is not optimised";
#endif
  constexpr int kMax = 5000;
  std::vector<float> f(kMax, 0.5f), g(kMax);
  std::vector<int16_t> s(kMax, 7), t(kMax);
  std::vector<int32_t> w(kMax, 7), ix(kMax);
  std::vector<uint8_t> u(kMax);
  std::vector<uint16_t> h(kMax, 0x3C00), hout(kMax);
  std::vector<Complex32s> cs(kMax, Complex32s{3, -4}), cs2(kMax);
  std::vector<Complex32f> cf(kMax, Complex32f{0.25f, -0.5f}), cf2(kMax);

  const Complex64f taps[8] = {{0.5, 0.1}, {0.25, 0}, {0.125, 0}, {0.0625, 0}, {1, 0}, {0.1, 0}, {0, 0.05}, {0.01, 0}};
  IIRState* iir = nullptr;
  ASSERT_EQ(tulsIIRInitAlloc64fc_32fc(&iir, taps, 3, nullptr), tulStsNoErr);

  struct Case {
    const char* name;
    std::function<StatusCode(int)> call;
  };
  const std::vector<Case> cases = {
      {"Set_32f", [&](int n) { return tulsSet_32f(1.5f, f.data(), n); }},
      {"Set_8u", [&](int n) { return tulsSet_8u(3, u.data(), n); }},
      {"Set_16s", [&](int n) { return tulsSet_16s(-2, s.data(), n); }},
      {"Set_32s", [&](int n) { return tulsSet_32s(9, w.data(), n); }},
      {"VectorSlope_8u", [&](int n) { return tulsVectorSlope_8u(u.data(), n, 1.0f, 0.0f); }},
      {"AddC_16s_Sfs", [&](int n) { return tulsAddC_16s_Sfs(s.data(), 3, t.data(), n, 1); }},
      {"AddC_32s_Sfs", [&](int n) { return tulsAddC_32s_Sfs(w.data(), 3, ix.data(), n, -1); }},
      {"SubC_32sc_Sfs", [&](int n) { return tulsSubC_32sc_Sfs(cs.data(), Complex32s{1, 2}, cs2.data(), n, 2); }},
      {"SortIndexAscend_32f_I",
       [&](int n) { return tulsSortIndexAscend_32f_I(f.data(), ix.data(), n); }},
      {"Convert_32f16f", [&](int n) { return tulsConvert_32f16f(f.data(), hout.data(), n, RoundNearestEven); }},
      {"Convert_16f16s_Sfs",
       [&](int n) { return tulsConvert_16f16s_Sfs(h.data(), t.data(), n, RoundNearestEven, 0); }},
      {"IIR64fc_32fc", [&](int n) { return tulsIIR64fc_32fc(cf.data(), cf2.data(), n, iir); }},
      {"Add_32f", [&](int n) { return tulsAdd_32f(f.data(), f.data(), g.data(), n); }},
      {"Copy_32f", [&](int n) { return tulsCopy_32f(f.data(), g.data(), n); }},
      {"Zero_32f", [&](int n) { return tulsZero_32f(g.data(), n); }},
  };
  for (const Case& c : cases) {
    for (int n : {1, 7, 8, 16, 33, 100, 129, 300, 1000, kMax}) {
      asm volatile("vzeroupper");
      const StatusCode st = c.call(n);
      const bool inUse = UpperHalvesInUse();
      EXPECT_EQ(st, tulStsNoErr) << c.name << " len " << n;
      EXPECT_FALSE(inUse) << c.name << " returned with the upper halves in use, len " << n;
    }
  }
  tulsIIRFree64fc_32fc(iir);
}

QUILLON_AT_EVERY_LEVEL(UpperState);

}  // namespace
}  // namespace quillon::test
