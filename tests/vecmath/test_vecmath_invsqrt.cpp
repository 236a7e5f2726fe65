// The reciprocal square root at every level and through every slot of the level's table: special values with
// their statuses and hook calls, the status order of recomputed blocks, denormals, the control register after a
// call, accuracy against MPFR, block and alignment independence.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

MathKernelTable* const kTables[6] = {&own_tuls_sInvSqrt_EX_ttab, &own_tuls_sInvSqrt_E7_ttab,
                                     &own_tuls_sInvSqrt_U8_ttab, &own_tuls_sInvSqrt_Y8_ttab,
                                     &own_tuls_sInvSqrt_E9_ttab, &own_tuls_sInvSqrt_L9_ttab};

class InvSqrtTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  bool laneFrame() const { return code() >= 4; }
  // flavour -1: the exported function of the level
  UnaryFn kernel(int flavour) const { return flavour < 0 ? tulsInvSqrt_32f_A24 : Slot(*kTables[code()], flavour); }
  // The high-accuracy kernels of the SSE tables recompute a block with a special element in double precision.
  bool wideBlock(int flavour) const { return code() <= 3 && ((flavour != 0 && flavour != 2) || code() == 0); }
};

TEST_P(InvSqrtTest, SpecialValuesStatusesAndTheHook) {
  struct Row {
    float x;
    uint32_t want;  // 0: within the flavour's accuracy of 1/sqrt(x)
    int status;
  };
  const Row rows[] = {
      {4.0f, 0, 0},
      {0.25f, 0, 0},
      {INFINITY, 0x00000000u, 0},
      {0.0f, 0x7F800000u, tulStsSingularity},
      {-0.0f, 0xFF800000u, tulStsSingularity},
      {-4.0f, 0xFFC00000u, tulStsDomain},
      {-INFINITY, 0xFFC00000u, tulStsDomain},
      {FromBits(0x80000001), 0xFFC00000u, tulStsDomain},
      {FromBits(0x7F800001), 0x7FC00001u, 0},
      {FromBits(0xFFC00123), 0xFFC00123u, 0},
      {FLT_MAX, 0, 0},
      {FromBits(0x7F7FF002), 0, 0},
      {FromBits(1), 0, 0},
      {FromBits(0x007FFFFF), 0, 0},
  };
  for (int flavour = -1; flavour < 3; ++flavour) {
    const UnaryFn k = kernel(flavour);
    for (const Row& r : rows) {
      for (int len : {1, 3, 8, 16, 35}) {  // alone, in a partial vector, in blocks and after the last block
        std::vector<float> x(len, 16.0f), y(len);
        const int at = len == 35 ? 33 : len / 2;
        x[at] = r.x;
        HookRecorder hook;
        ASSERT_EQ(k(x.data(), y.data(), len), r.status) << kCodeName[code()] << " flavour " << flavour << " " << r.x;
        if (r.want != 0 || r.x == INFINITY) {
          EXPECT_EQ(Bits(y[at]), r.want) << kCodeName[code()] << " flavour " << flavour << " " << r.x;
        } else {
          const double exact = Reference(r.x, mpfr_rec_sqrt);
          EXPECT_NEAR(y[at], exact, exact * 0x1p-11) << kCodeName[code()] << " flavour " << flavour << " " << r.x;
        }
        for (int i = 0; i < len; ++i) {
          if (i != at) {
            ASSERT_NEAR(y[i], 0.25f, 0x1p-12f);
          }
        }
        if (laneFrame() && r.status != 0) {
          ASSERT_EQ(HookRecorder::calls().size(), 1u);
          EXPECT_EQ(HookRecorder::calls()[0].status, r.status);
          EXPECT_EQ(HookRecorder::calls()[0].index, at);
          EXPECT_EQ(HookRecorder::calls()[0].src1, x.data());
          EXPECT_EQ(HookRecorder::calls()[0].dst1, y.data());
          EXPECT_STREQ(HookRecorder::calls()[0].tag, "");
          EXPECT_EQ(Bits(HookRecorder::calls()[0].elementAtCall), r.want);
        } else {
          EXPECT_TRUE(HookRecorder::calls().empty());
        }
      }
    }
    // the smallest denormal: 2^74.5 within an ulp in the high-accuracy kernels
    if (flavour == 1 || flavour < 0 || code() == 0) {
      const float tiny = FromBits(1);
      float y;
      ASSERT_EQ(k(&tiny, &y, 1), 0);
      EXPECT_LE(UlpError(y, Reference(tiny, mpfr_rec_sqrt)), 1.0);
    }
  }
}

// A zero and a negative element in one block: the recomputed blocks of the SSE high-accuracy kernels set the
// zeros' 18 before the negatives' 19; every other kernel leaves the status of the last one.
TEST_P(InvSqrtTest, StatusOfAZeroAndANegativeInOneBlock) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    const float a[8] = {0, 1, 1, 1, 1, 1, 1, -1}, b[8] = {-1, 1, 1, 1, 1, 1, 1, 0};
    float y[8];
    HookRecorder hook;
    ASSERT_EQ(kernel(flavour)(a, y, 8), tulStsDomain);
    EXPECT_EQ(y[0], INFINITY);
    EXPECT_EQ(Bits(y[7]), 0xFFC00000u);
    for (int i = 1; i < 7; ++i) EXPECT_NEAR(y[i], 1.0f, 0x1p-11f);
    const bool wide = wideBlock(flavour) && code() != 0;  // one block of 8 (blocks of 4 at EX)
    EXPECT_EQ(kernel(flavour)(b, y, 8), wide ? tulStsDomain : tulStsSingularity) << kCodeName[code()] << flavour;
    EXPECT_EQ(Bits(y[0]), 0xFFC00000u);
    EXPECT_EQ(y[7], INFINITY);
    EXPECT_EQ(HookRecorder::calls().size(), laneFrame() ? 4u : 0u);
  }
}

// Blocks whose only special elements are negative numbers beside blocks that also hold a zero, a denormal, an
// infinity or a NaN, before and after them in one block or in the next, from a 64-byte boundary and one element
// past it, in place and not, denormals read as they are and as zeros: every element gets the result and the call the
// status (that of the last element that has one) the single-element calls give.
TEST_P(InvSqrtTest, StatusOfTheLastSpecialElementAcrossBlocks) {
  struct Row {
    int at[3];
    uint32_t bits[3];
  };
  const Row rows[] = {
      {{40, 70, 100}, {0x00000000u, 0xBF800000u, 0xC2000000u}},  // a zero, then negatives in later blocks
      {{10, 45, 120}, {0xBF800000u, 0xC0000000u, 0x80000000u}},  // negatives, then -0 in the last block
      {{45, 50, 51}, {0x00000000u, 0xC0400000u, 0x3F800000u}},   // a zero before a negative in one block
      {{45, 50, 51}, {0xC0400000u, 0x00000000u, 0x3F800000u}},   // a negative before a zero in one block
      {{63, 64, 66}, {0xBF800000u, 0x00000123u, 0x3F800000u}},   // a negative, then a denormal in the next block
      {{64, 65, 95}, {0x00400000u, 0xBF000000u, 0x807FFFFFu}},   // denormals of both signs around a negative
      {{20, 96, 97}, {0xC1000000u, 0x7FC00001u, 0xFF800000u}},   // a NaN, then -inf
      {{31, 32, 33}, {0x7F800000u, 0xC1000000u, 0x3F800000u}},   // +inf at a block's end, a negative after it
  };
  alignas(64) float x[136], y[136];
  for (int flavour = -1; flavour < 3; ++flavour) {
    if (wideBlock(flavour)) continue;
    const UnaryFn k = kernel(flavour);
    for (const Row& r : rows) {
      for (int i = 0; i < 136; ++i) x[i] = 1.0f + static_cast<float>(i) / 64.0f;
      for (int i = 5; i < 136; i += 17) x[i] = -x[i];  // a negative in every block
      for (int j = 0; j < 3; ++j) x[r.at[j]] = FromBits(r.bits[j]);
      for (const uint32_t entry : {0x1F80u, 0x9FC0u}) {
        for (const int off : {0, 1}) {
          for (const int n : {128, 125}) {
            for (const bool inPlace : {false, true}) {
              std::vector<float> alone(n);
              int want = tulStsNoErr;
              {
                ScopedMxcsr mode(entry);
                for (int i = 0; i < n; ++i) {
                  if (const int s = k(&x[off + i], &alone[i], 1)) want = s;
                }
              }
              alignas(64) float z[136];
              std::copy(std::begin(x), std::end(x), z);
              float* out = inPlace ? z + off : y;
              int got;
              {
                ScopedMxcsr mode(entry);
                got = k(z + off, out, n);
              }
              const std::string where = std::string(kCodeName[code()]) + " flavour " + std::to_string(flavour) +
                                        " row " + std::to_string(&r - rows) + " mode " + std::to_string(entry) +
                                        " offset " + std::to_string(off) + " n " + std::to_string(n) +
                                        (inPlace ? " in place" : "");
              EXPECT_EQ(got, want) << where;
              for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(out[i]), Bits(alone[i])) << where << " at " << i;
            }
          }
        }
      }
    }
  }
}

TEST_P(InvSqrtTest, ControlRegisterAfterACall) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    for (uint32_t before : {0x1D80u, 0x1F80u, 0x1F81u, 0x1C00u, 0x9FC0u}) {
      float x[19] = {0, 1, 2, 3, -1, FromBits(5), INFINITY, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -0.0f, 3};
      float y[19];
      uint32_t after;
      int s;
      {
        ScopedMxcsr mode(before);
        s = kernel(flavour)(x, y, 19);
        after = ReadMxcsr();
      }
      EXPECT_NE(s, 0);
      if ((before & 0x1F80) != 0x1F80) {
        EXPECT_EQ(after, before) << kCodeName[code()] << " " << flavour;
      } else {
        EXPECT_EQ(after & ~0x20u, before & ~0x3Fu) << kCodeName[code()] << " " << flavour;
      }
      EXPECT_EQ(y[0], INFINITY);
      EXPECT_EQ(Bits(y[17]), 0xFF800000u);
      EXPECT_EQ(Bits(y[6]), 0u);
      // flush-to-zero and denormals-are-zero: the denormal counts as a zero
      if (before & 0x8000) {
        EXPECT_EQ(y[5], INFINITY) << kCodeName[code()] << " " << flavour;
      }
    }
  }
}

TEST_P(InvSqrtTest, AccuracyAgainstMpfr) {
  Rng rng(7);
  std::vector<float> x = {FromBits(1), FromBits(2), FromBits(0x007FFFFF), FLT_MIN, FLT_MAX, 1.0f, 2.0f, 3.0f, 0.5f,
                          FromBits(0x7F7FF001), FromBits(0x7F7FF002), 1e-30f, 1e30f};
  const int n = LightSweep() ? 3000 : 40000;
  for (int i = 0; i < n; ++i) x.push_back(FromBits(rng.Next() & 0x7FFFFFFF) * 1.0f);
  for (auto& v : x) {
    if (!std::isfinite(v) || v == 0.0f) v = 2.0f;
  }
  std::vector<double> exact(x.size());
  for (size_t i = 0; i < x.size(); ++i) exact[i] = Reference(x[i], mpfr_rec_sqrt);
  for (int flavour = 0; flavour < 3; ++flavour) {
    const Accuracy a = Measure(kernel(flavour), x, exact);
    const bool ha = flavour == 1 || code() == 0;
    EXPECT_LE(a.ulps, ha ? 1.0 : flavour == 0 ? 4.0 : INFINITY) << kCodeName[code()] << " " << flavour << " at "
                                                                << a.ulpsAt;
    EXPECT_LE(a.rel, flavour == 2 && !ha ? 1.5 * 0x1p-12 + 0x1p-23 : 4 * 0x1p-23) << kCodeName[code()] << " "
                                                                                  << flavour << " at " << a.relAt;
    std::printf("InvSqrt %s flavour %d: %.3f ulp, rel %.3g\n", kCodeName[code()], flavour, a.ulps, a.rel);
  }
}

TEST_P(InvSqrtTest, ResultsDoNotDependOnPositionOrAlignment) {
  Rng rng(9);
  std::vector<float> x;
  for (int i = 0; i < 70; ++i) x.push_back(rng.Uniform(0.001f, 1000.0f));
  for (int flavour = 0; flavour < 3; ++flavour) {
    // a block of the high-accuracy SSE kernels with a special element is recomputed in double precision, which may
    // change its ordinary elements' last bit: there the neighbour is ordinary
    const bool wide = wideBlock(flavour);
    ExpectPositionIndependent(kernel(flavour), x, wide ? 5.0f : FromBits(0x00000123));
    ExpectPositionIndependent(kernel(flavour), x, wide ? 6.0f : INFINITY);
  }
}

// Random bit patterns over the whole float range, with the edges of every class of input among them and a block
// holding zeros of both signs between negatives.
std::vector<float> FullRangeInputs(int seed) {
  Rng rng(31 + seed);
  std::vector<float> x(1000);
  for (float& v : x) v = FromBits(rng.Next());
  const uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x80800000u,
                            0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7F800001u, 0xFF800001u,
                            0x7FBFFFFFu, 0x7FC00000u, 0xFFC00000u, 0x7FFFFFFFu, 0x3F800000u, 0x00400000u};
  for (size_t j = 0; j < std::size(edges); ++j) x[300 + 3 * j] = FromBits(edges[j]);
  for (int i = 640; i < 672; ++i) x[i] = i % 3 ? -static_cast<float>(i) : (i % 2 ? -0.0f : 0.0f);
  return x;
}

// The result bits and status of an input that is not a positive number, its denormals read as they are: a quiet NaN
// for a NaN, +0 for +inf, the infinity of its sign for a zero, the NaN 0xFFC00000 for the rest.
struct SpecialResult {
  bool special;
  uint32_t bits;
  int status;
};
SpecialResult SpecialResultOf(uint32_t b) {
  if ((b & 0x7FFFFFFFu) > 0x7F800000u) return {true, b | 0x00400000u, tulStsNoErr};
  if (b == 0x7F800000u) return {true, 0u, tulStsNoErr};
  if ((b & 0x7FFFFFFFu) == 0) return {true, b | 0x7F800000u, tulStsSingularity};
  if (b > 0x80000000u) return {true, 0xFFC00000u, tulStsDomain};
  return {false, 0u, tulStsNoErr};
}

// A long call gives every element the result and the status a call of that element alone gives (the status of the
// last element that has one), the precision flag up or down at entry, rounding to nearest or upward; the inputs that
// are not positive numbers get their own results in both roundings.
TEST_P(InvSqrtTest, FullRangeCallsAgreeWithSingleElements) {
  const std::vector<float> x = FullRangeInputs(level());
  const int n = static_cast<int>(x.size());
  for (int flavour = -1; flavour < 3; ++flavour) {
    if (wideBlock(flavour)) continue;  // its recomputed blocks may move an ordinary element's last bit
    ASSERT_NO_FATAL_FAILURE(ExpectLongCallAgreesWithSingleElements(kernel(flavour), x, flavour));
    for (const uint32_t entry : {0x1F80u, 0x5F80u}) {
      std::vector<float> y(n);
      int want = tulStsNoErr, got;
      {
        ScopedMxcsr mode(entry);
        got = kernel(flavour)(x.data(), y.data(), n);
      }
      for (int i = 0; i < n; ++i) {
        const SpecialResult e = SpecialResultOf(Bits(x[i]));
        if (e.status != tulStsNoErr) want = e.status;
        if (e.special) {
          ASSERT_EQ(Bits(y[i]), e.bits) << kCodeName[code()] << " flavour " << flavour << " at " << i << " "
                                        << std::hex << Bits(x[i]) << " " << entry;
        }
      }
      EXPECT_EQ(got, want) << kCodeName[code()] << " flavour " << flavour << " " << std::hex << entry;
    }
  }
}

// The same long calls with the hook installed: the results, the status and the control register at exit are those
// of the call without it, in every mode (denormals read as zeros too), and the lane-frame kernels call the hook once
// for each element whose call alone has a status, in element order, with the element's result in place (the SSE
// kernels never call it).
TEST_P(InvSqrtTest, FullRangeCallsReportEachStatusToTheHook) {
  const std::vector<float> x = FullRangeInputs(level() + 100);
  const int n = static_cast<int>(x.size());
  for (int flavour = -1; flavour < 3; ++flavour) {
    if (wideBlock(flavour)) continue;
    const UnaryFn k = kernel(flavour);
    for (const uint32_t entry : {0x1F80u, 0x1FA0u, 0x5F80u, 0x9FC0u, 0x3F80u}) {
      std::vector<int> single(n);
      for (int i = 0; i < n; ++i) {
        ScopedMxcsr mode(entry);
        float one;
        single[i] = k(&x[i], &one, 1);
      }
      std::vector<float> quiet(n), hooked(n);
      int quietStatus, hookedStatus;
      uint32_t quietExit, hookedExit;
      {
        ScopedMxcsr mode(entry);
        quietStatus = k(x.data(), quiet.data(), n);
        quietExit = ReadMxcsr();
      }
      HookRecorder hook;
      {
        ScopedMxcsr mode(entry);
        hookedStatus = k(x.data(), hooked.data(), n);
        hookedExit = ReadMxcsr();
      }
      const std::string where = std::string(kCodeName[code()]) + " flavour " + std::to_string(flavour) + " mode " +
                                std::to_string(entry);
      EXPECT_EQ(hookedStatus, quietStatus) << where;
      EXPECT_EQ(hookedExit, quietExit) << where;
      for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(hooked[i]), Bits(quiet[i])) << where << " at " << i;
      const std::vector<HookCall>& calls = HookRecorder::calls();
      if (!laneFrame()) {
        EXPECT_TRUE(calls.empty()) << where;
        continue;
      }
      size_t c = 0;
      for (int i = 0; i < n; ++i) {
        if (single[i] == tulStsNoErr) continue;
        ASSERT_LT(c, calls.size()) << where << " at " << i;
        ExpectUnaryHookCall(calls[c++], i, single[i], Bits(hooked[i]), x.data(), hooked.data(), "");
      }
      EXPECT_EQ(c, calls.size()) << where;
    }
  }
}

// Denormals in every lane of a block and of the head and tail chunks, alone and in runs (up to a whole block), with
// zeros and negatives beside them, called from every offset of a vector: every element gets the result and the
// status its call alone gets in the same mode, and the control register at exit is the entry's with the precision
// flag of the single calls (or the entry's exactly when it leaves an exception unmasked), with denormals read as
// they are and as zeros, results flushed or not, rounding to nearest or upward, the precision flag up or down at
// entry; with the hook installed the same results, status and register, and one call for each element whose call
// alone has a status, in element order.
TEST_P(InvSqrtTest, DenormalsInEveryLaneAgreeWithSingleElements) {
  Rng rng(77);
  const uint32_t denormals[] = {0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00400000u, 0x00000010u, 0x80000001u,
                                0x807FFFFFu, 0x80000004u, 0x00123457u, 0x80654321u};
  std::vector<float> x(1260);
  for (float& v : x) v = rng.Uniform(0.01f, 100.0f);
  for (int i = 1; i < 72; i += 2) x[i] = FromBits(denormals[i % std::size(denormals)]);  // every other lane
  for (int i = 96; i < 101; ++i) x[i] = FromBits(denormals[i % 5]);  // runs of five, nine and a whole block
  for (int i = 112; i < 121; ++i) x[i] = FromBits(denormals[i % 10]);
  for (int i = 128; i < 160; ++i) x[i] = FromBits(i % 3 ? rng.Next() % 0x00800000u : 0x80000000u | rng.Next());
  x[168] = 0.0f, x[170] = FromBits(0x00000123u), x[171] = -1.0f, x[175] = FromBits(0x80000123u), x[176] = -0.0f;
  x[185] = FromBits(0x80000005u), x[186] = FromBits(0x00000005u), x[199] = FromBits(0x00700000u);
  for (int j = 0; j < 32; ++j) x[200 + 33 * j] = FromBits(denormals[j % std::size(denormals)]);  // alone, every lane
  for (int flavour = -1; flavour < 3; ++flavour) {
    if (wideBlock(flavour)) continue;
    const UnaryFn k = kernel(flavour);
    for (const uint32_t entry : {0x1F80u, 0x1FC0u, 0x9F80u, 0x9FC0u, 0x5F80u, 0x5FC0u, 0x1FA0u, 0x9FE0u, 0x1E80u,
                                 0x1EC0u}) {
      for (int off = 0; off < 8; ++off) {
        const int n = static_cast<int>(x.size()) - off;
        const std::string where = std::string(kCodeName[code()]) + " flavour " + std::to_string(flavour) + " mode " +
                                  std::to_string(entry) + " offset " + std::to_string(off);
        std::vector<float> alone(n);
        std::vector<int> single(n);
        int want = tulStsNoErr;
        uint32_t flags = 0;
        for (int i = 0; i < n; ++i) {
          ScopedMxcsr mode(entry);
          single[i] = k(&x[off + i], &alone[i], 1);
          flags |= ReadMxcsr() & 0x3Fu;
          if (single[i] != tulStsNoErr) want = single[i];
        }
        const uint32_t wantExit = (entry & 0x1F80u) != 0x1F80u ? entry : entry | flags;
        for (const bool hooked : {false, true}) {
          std::vector<float> y(n);
          int got;
          uint32_t exit;
          std::optional<HookRecorder> hook;
          if (hooked) hook.emplace();
          {
            ScopedMxcsr mode(entry);
            got = k(x.data() + off, y.data(), n);
            exit = ReadMxcsr();
          }
          const std::string how = where + (hooked ? " hooked" : "");
          EXPECT_EQ(got, want) << how;
          EXPECT_EQ(exit, wantExit) << how;
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(Bits(y[i]), Bits(alone[i])) << how << " at " << i << " " << std::hex << Bits(x[off + i]);
          }
          if (hooked && laneFrame()) {
            const std::vector<HookCall>& calls = HookRecorder::calls();
            size_t c = 0;
            for (int i = 0; i < n; ++i) {
              if (single[i] == tulStsNoErr) continue;
              ASSERT_LT(c, calls.size()) << how << " at " << i;
              ExpectUnaryHookCall(calls[c++], i, single[i], Bits(y[i]), x.data() + off, y.data(), "");
            }
            EXPECT_EQ(c, calls.size()) << how;
          }
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(InvSqrtTest);

}  // namespace
}  // namespace quillon::test
