// Division and reciprocal at every level and through every slot of the level's tables: zero divisors with their
// statuses and hook calls per kernel, divisors beyond the estimate's reach, the control registers, accuracy against
// MPFR, block and alignment independence.
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

using DivFn = StatusCode (*)(const float*, const float*, float*, int);

// Indexed by code(): 0 EX, 1 E7, 2 U8, 3 Y8, 4 E9, 5 L9. The inverse tables below keep the same
// order, and kind() compares these numbers, so a reordering has to reach all three.
MathKernelTable* const kDivTables[6] = {&own_tuls_sDiv_EX_ttab, &own_tuls_sDiv_E7_ttab, &own_tuls_sDiv_U8_ttab,
                                        &own_tuls_sDiv_Y8_ttab, &own_tuls_sDiv_E9_ttab, &own_tuls_sDiv_L9_ttab};
MathKernelTable* const kInvTables[6] = {&own_tuls_sInv_EX_ttab, &own_tuls_sInv_E7_ttab, &own_tuls_sInv_U8_ttab,
                                        &own_tuls_sInv_Y8_ttab, &own_tuls_sInv_E9_ttab, &own_tuls_sInv_L9_ttab};

// The values index ZeroRow::status, so their order is fixed. kEx and kLane return 18 and call the
// hook, kBlock returns 18 without calling it, kBare does neither. They also differ in which
// dividends count: for inf/0 kEx has no status, and for NaN/0 only kLane has one.
enum Kind { kEx, kBlock, kLane, kBare };  // how a kernel treats a zero divisor

// Picks the kernel under test from the level of the running case and a flavour: 0 to 2 are the
// slots of that level's table, -1 the exported function. kind() then says what the same pair has
// to do with a zero divisor.
class DivTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  // flavour -1: the exported function of the level
  DivFn div(int flavour) const {
    // The cast gives the slot its two-source signature back; it is right only for slots of the
    // division tables. inv() goes through Slot() because its kernels have the ordinary one-source
    // signature.
    return flavour < 0 ? tulsDiv_32f_A24 : reinterpret_cast<DivFn>(kDivTables[code()]->slot[flavour]);
  }
  UnaryFn inv(int flavour) const { return flavour < 0 ? tulsInv_32f_A24 : Slot(*kInvTables[code()], flavour); }
  // The exported functions are expected to behave like slot 1, hence the mapping of -1. Div and
  // Inv can differ at one level: at code 3, flavour -1 is kLane for Div but kBlock for Inv.
  Kind kind(bool isInv, int flavour) const {
    if (flavour < 0) flavour = 1;
    if (code() == 0) return kEx;
    if (code() >= 4) return flavour == 2 ? kBare : kLane;
    if (!isInv && flavour == 1 && code() >= 2) return kLane;  // the SSE2 division of the U8 table
    return kBlock;
  }
};

// One dividend over +0: `want` is the exact bit pattern of the result, so the sign and payload of
// a NaN count too.
struct ZeroRow {
  float a;
  uint32_t want;
  int status[4];  // by Kind
};

TEST_P(DivTest, ZeroDivisorsGiveTheirStatusAndHookPerKernel) {
  // 1/0 gives +inf and 0/0 the processor's default NaN, 0xFFC00000. inf/0 is an exact infinity for
  // which IEEE 754 raises no divide-by-zero, and a NaN dividend passes through with its payload.
  // The value is the same for all kinds; only the status varies.
  const ZeroRow rows[] = {
      {1.0f, 0x7F800000u, {18, 18, 18, 0}},
      {0.0f, 0xFFC00000u, {18, 18, 18, 0}},
      {INFINITY, 0x7F800000u, {0, 18, 18, 0}},
      {FromBits(0x7FC00123), 0x7FC00123u, {0, 0, 18, 0}},
  };
  for (int flavour = -1; flavour < 3; ++flavour) {
    const Kind k = kind(false, flavour);
    for (const ZeroRow& r : rows) {
      for (int len : {1, 9, 40}) {  // the zero divisor in a block and in the elements after the last block
        std::vector<float> a(len, 3.0f), d(len, 2.0f), y(len);
        // Which part of a kernel meets the zero depends on its block width. With blocks of 8,
        // index 5 of 9 lies in the first block; with blocks of 16, index 37 of 40 lies behind two
        // whole blocks (32 elements).
        const int at = len == 40 ? 37 : len == 9 ? 5 : 0;
        a[at] = r.a;
        d[at] = 0.0f;
        HookRecorder hook;
        EXPECT_EQ(div(flavour)(a.data(), d.data(), y.data(), len), r.status[k])
            << kCodeName[code()] << " flavour " << flavour << " a " << r.a << " len " << len;
        EXPECT_EQ(Bits(y[at]), r.want) << r.a;
        for (int i = 0; i < len; ++i) {
          if (i != at) {
            // The neighbours of the zero divisor must come out as ordinary quotients, 3/2. The
            // tolerance is wide enough for the estimate slots, since all flavours share this
            // check.
            ASSERT_NEAR(y[i], 1.5f, 0x1p-11f) << i;
          }
        }
        // A status alone does not imply a hook call: kBlock returns 18 silently. Nor does a kind
        // alone: kEx stays silent for inf/0 because there is no status to report.
        const bool reported = r.status[k] != 0 && (k == kEx || k == kLane);
        ASSERT_EQ(HookRecorder::calls().size(), reported ? 1u : 0u) << kCodeName[code()] << " " << flavour;
        if (reported) {
          const HookCall& c = HookRecorder::calls()[0];
          EXPECT_EQ(c.status, tulStsSingularity);
          // The index counts from the start of the caller's array, not of the block: 37 for length
          // 40. The pointers are likewise the array starts, not the element's address.
          EXPECT_EQ(c.index, at);
          EXPECT_EQ(c.src1, a.data());
          EXPECT_EQ(c.src2, d.data());
          EXPECT_EQ(c.dst1, y.data());
          EXPECT_EQ(c.dst2, y.data());
          EXPECT_STREQ(c.tag, k == kEx ? "vsDiv" : "");
          // The result is already stored when the hook runs, so the hook can see it and replace
          // it.
          EXPECT_EQ(Bits(c.elementAtCall), r.want);
        }
      }
    }
    // Inv of -0: -inf, 18 (the bare estimates at e9 and l9: no status)
    for (int len : {1, 8, 19}) {
      std::vector<float> x(len, 4.0f), y(len);
      x[len - 1] = -0.0f;
      HookRecorder hook(7.0f);  // a hook that rewrites the element decides its value
      const Kind ki = kind(true, flavour);
      EXPECT_EQ(inv(flavour)(x.data(), y.data(), len), ki == kBare ? 0 : 18) << kCodeName[code()] << flavour;
      const bool reported = ki == kEx || ki == kLane;
      EXPECT_EQ(HookRecorder::calls().size(), reported ? 1u : 0u);
      // The 7 has to survive the call: a kernel that stored the element again after the hook, for
      // instance with a late block store, would bring -inf back.
      EXPECT_EQ(y[len - 1], reported ? 7.0f : -INFINITY);
      if (reported) {
        EXPECT_EQ(HookRecorder::calls()[0].src1, x.data());
        EXPECT_EQ(HookRecorder::calls()[0].src2, x.data());
        EXPECT_STREQ(HookRecorder::calls()[0].tag, ki == kEx ? "vsInv" : "");
      }
      for (int i = 0; i + 1 < len; ++i) EXPECT_NEAR(y[i], 0.25f, 0x1p-12f);
    }
  }
}

// Divisors the estimate cannot reach are divided exactly by every kernel, the bare estimates included.
TEST_P(DivTest, DivisorsBeyondTheEstimatesReachAreDividedExactly) {
  struct Row {
    float a, d;
  };
  // Each row fails if the quotient is formed as a times a flushed or overflowed reciprocal.
  // 2^127/2^127 would give 0 instead of 1; 2^-140 over the denormal 2^-127 (0x00400000) has to be
  // 2^-13, not infinity. No divisor here is zero, so the status stays clear even for denormals.
  const Row rows[] = {{0x1p127f, 0x1p127f}, {3.0f, 0x1p127f}, {0.0f, FromBits(1)}, {0x1p-140f, FromBits(0x00400000)},
                      {1.0f, INFINITY},     {-2.0f, -INFINITY}, {1.0f, FromBits(0x7FC00001)}, {5.0f, -3.0e38f},
                      {1.0f, FromBits(0x807FFFFF)},
                      // 2^126 itself, whose reciprocal estimate flushes to zero
                      {1.0f, 0x1p126f}, {-3.0f, 0x1p126f}, {1.0f, -0x1p126f}, {0x1p127f, -0x1p126f},
                      {33554432.0f, 0x1p126f}, {0x1.fffffep127f, 0x1p126f}};
  for (int flavour = -1; flavour < 3; ++flavour) {
    for (int len : {1, 8, 16, 33}) {
      for (const Row& r : rows) {
        std::vector<float> a(len, 1.0f), d(len, 4.0f), y(len);
        a[len / 2] = r.a;
        d[len / 2] = r.d;
        ASSERT_EQ(div(flavour)(a.data(), d.data(), y.data(), len), tulStsNoErr);
        // A plain float division supplies the correctly rounded quotient, and the kernels must
        // match it bit for bit. Only NaN results are compared by class.
        const float want = r.a / r.d;
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(y[len / 2]));
        } else {
          EXPECT_EQ(Bits(y[len / 2]), Bits(want)) << kCodeName[code()] << " " << flavour << " " << r.a << "/" << r.d;
        }
      }
    }
    // 1/3e38 is the denormal nearest the reciprocal; 1/+-2^126 is +-2^-126 (0x00800000)
    for (const float big : {3.0e38f, 0x1p126f, -0x1p126f}) {
      for (int at : {0, 3, 8}) {  // in a block and after the last one
        float x[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2}, y[9];
        x[at] = big;
        ASSERT_EQ(inv(flavour)(x, y, 9), tulStsNoErr);
        EXPECT_EQ(Bits(y[at]), Bits(1.0f / big)) << kCodeName[code()] << " " << flavour << " " << big << " at " << at;
      }
    }
    // 8.505e37, just below 2^126: exact where the refined reciprocal's bound is lower (e9, l9), refined at E7
    const float big = 8.505e37f;
    float r;
    ASSERT_EQ(inv(flavour)(&big, &r, 1), tulStsNoErr);
    const float exact = 1.0f / big;
    // The reciprocal, about 1.17578e-38, lies just above 2^-126 and is still normal, so a relative
    // bound makes sense. For slot 0 the tolerance of 2^-21 is about 2^-147, four steps of 2^-149.
    if (flavour == 1 || flavour == -1 || code() == 0 || (code() >= 4 && flavour == 0)) {
      EXPECT_EQ(Bits(r), Bits(exact)) << kCodeName[code()] << " " << flavour;
    } else {
      EXPECT_NEAR(r, exact, exact * (flavour == 0 ? 0x1p-21f : 0x1p-11f));
    }
  }
}

TEST_P(DivTest, BlockWithAZeroDivisorEqualsElementByElementAndMayRunInPlace) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    Rng rng(11);
    float a[8], d[8];
    for (int i = 0; i < 8; ++i) a[i] = rng.Uniform(-100.0f, 100.0f), d[i] = rng.Uniform(0.5f, 50.0f);
    d[5] = 0.0f;
    float want[8];
    // Calls of length 1 supply the expected bits. Their statuses are dropped, as only the block
    // call's status is checked.
    for (int i = 0; i < 8; ++i) (void)div(flavour)(a + i, d + i, want + i, 1);
    // Copies of the sources, to show that a call with a separate destination leaves them
    // untouched, and to restore the dividends after the first in-place call.
    const float a0[8] = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
    const float d0[8] = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
    float y[8];
    const int s = div(flavour)(a, d, y, 8);
    EXPECT_EQ(s, kind(false, flavour) == kBare ? 0 : 18);
    EXPECT_EQ(std::memcmp(a, a0, sizeof a), 0);
    EXPECT_EQ(std::memcmp(d, d0, sizeof d), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Bits(y[i]), Bits(want[i])) << kCodeName[code()] << flavour << " " << i;
    EXPECT_EQ(div(flavour)(a, d, a, 8), s);  // destination = dividends
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Bits(a[i]), Bits(want[i])) << i;
    std::memcpy(a, a0, sizeof a);
    // This call comes last because it overwrites the divisors, which the earlier calls still need.
    EXPECT_EQ(div(flavour)(a, d, d, 8), s);  // destination = divisors
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Bits(d[i]), Bits(want[i])) << i;
  }
}

// The full guard everywhere (the element loop of mx included: a caller who unmasked divide-by-zero is not trapped),
// and at mx the x87 control word set for the hook and put back.
TEST_P(DivTest, ControlRegistersAfterACall) {
  for (int flavour = -1; flavour < 3; ++flavour) {
    // 0x1F80 masks all exceptions; 0x1D80 clears bit 9 and so unmasks divide-by-zero. A trailing 1
    // is an invalid flag already raised on entry, and 0x9D80 adds flush-to-zero (bit 15).
    for (uint32_t before : {0x1D80u, 0x1F80u, 0x1F81u, 0x1D81u, 0x9D80u}) {
      // The elements would raise different flags: 1/0 and 0/0 first, then FLT_MAX/0.5 overflows,
      // 1/7 is inexact and 2^-140/1e10 underflows. The last three follow the first eight elements,
      // so they also reach the code behind a block of 8.
      float a[11] = {1, 0, 1, 2, 3, 4, 5, 6, FLT_MAX, 1, 0x1p-140f}, d[11] = {0, 0, 3, 3, 3, 3, 3, 3, 0.5f, 7, 1e10f};
      float y[11], z[11];
      uint32_t afterDiv, afterInv;
      int s1, s2;
      {
        // The registers are read inside this scope and checked outside it, so the test framework
        // does not run with divide-by-zero unmasked.
        ScopedMxcsr mode(before);
        s1 = div(flavour)(a, d, y, 11);
        afterDiv = ReadMxcsr();
        s2 = inv(flavour)(d, z, 11);
        afterInv = ReadMxcsr();
      }
      const int want = kind(false, flavour) == kBare ? 0 : 18;
      EXPECT_EQ(s1, want);
      EXPECT_EQ(s2, kind(true, flavour) == kBare ? 0 : 18);
      EXPECT_EQ(y[0], INFINITY);
      EXPECT_EQ(z[0], INFINITY);
      for (uint32_t after : {afterDiv, afterInv}) {
        // With some exception unmasked on entry, the register must come back exactly, flags
        // included. With all masked, the flags come back cleared, except that precision (0x20) may
        // be set: 0x1F81 has to return as 0x1F80 or 0x1FA0.
        if ((before & 0x1F80) != 0x1F80) {
          EXPECT_EQ(after, before) << kCodeName[code()] << " " << flavour;
        } else {
          EXPECT_EQ(after & ~0x20u, before & ~0x3Fu) << kCodeName[code()] << " " << flavour;
        }
      }
    }
  }
}

// The hook is a plain function pointer and cannot capture, so the word it sees travels through
// this global.
uint16_t g_wordInHook;
void ReadWord(int, int, const void*, const void*, void*, void*, const char*) {
  g_wordInHook = ReadX87Word();
}

TEST_P(DivTest, ElementLoopSetsTheX87WordForTheHook) {
  if (code() != 0) GTEST_SKIP() << "the x87 word is set by the element loop only";
  const uint16_t saved = ReadX87Word();
  for (uint16_t word : {0x037Fu, 0x027Fu, 0x0C7Eu, 0x1372u}) {
    const float one = 1.0f, zero = 0.0f;
    float y;
    // Zero can never equal the expected word, which has the bits of 0x023F set, so a hook that did
    // not run is noticed.
    g_wordInHook = 0;
    WriteX87Word(word);
    vecmath::SetMathErrorHookForTesting(&ReadWord);
    const int s1 = tulsDiv_32f_A24(&one, &zero, &y, 1);
    const uint16_t inDiv = g_wordInHook, afterDiv = ReadX87Word();
    const int s2 = tulsInv_32f_A24(&zero, &y, 1);
    const uint16_t inInv = g_wordInHook, afterInv = ReadX87Word();
    // Hook and control word are put back before the checks, so that a failure is reported under
    // the test's own settings.
    vecmath::SetMathErrorHookForTesting(nullptr);
    WriteX87Word(saved);
    EXPECT_EQ(s1, 18);
    EXPECT_EQ(s2, 18);
    // Bits 12 to 15, 6 and 7 are kept; the rest becomes double precision, round to nearest and all
    // six exceptions masked. 0x0C7E (round toward zero, invalid unmasked) gives 0x027F, and 0x1372
    // gives 0x127F.
    const uint16_t set = static_cast<uint16_t>((word & 0xF0C0) | 0x023F);
    EXPECT_EQ(inDiv, set) << std::hex << word;
    EXPECT_EQ(inInv, set) << std::hex << word;
    EXPECT_EQ(afterDiv, word);
    EXPECT_EQ(afterInv, word);
  }
}

// Fixes the numerator at 1, which gives Reference() the function of one operand it calls.
int MpfrInv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }

// Floats enter the 200-bit variables exactly, so the quotient is rounded there and once more to
// double, both far below a float's last place.
double ExactQuotient(float a, float d) {
  mpfr_t x, y;
  mpfr_init2(x, 200);
  mpfr_init2(y, 200);
  mpfr_set_flt(x, a, MPFR_RNDN);
  mpfr_set_flt(y, d, MPFR_RNDN);
  mpfr_div(x, x, y, MPFR_RNDN);
  const double q = mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  mpfr_clear(y);
  return q;
}

TEST_P(DivTest, AccuracyAgainstMpfr) {
  Rng rng(17);
  const int n = LightSweep() ? 3000 : 40000;
  std::vector<float> a, d = {1.0f, 3.0f, 0x1p-126f, 1.5e-38f, 0x1.fffffep125f, 8.5e37f, -7.0f, 1.0f + 0x1p-23f};
  // The mask keeps random sign and mantissa bits, and the exponent field is 1 to 252, so |d| runs
  // from 2^-126 to just below 2^126. With |a| between 1 and 2 the quotients neither overflow nor
  // become denormal.
  while (static_cast<int>(d.size()) < n) {
    // divisors of every normal exponent below 2^126, quotients inside the normal range
    const float v = FromBits((rng.Next() & 0x807FFFFFu) | ((1 + rng.Next() % 252) << 23));
    d.push_back(v);
  }
  for (size_t i = 0; i < d.size(); ++i) a.push_back(rng.Uniform(1.0f, 2.0f) * (i % 3 == 0 ? -1.0f : 1.0f));
  std::vector<double> exactInv(d.size()), exactDiv(d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    exactInv[i] = Reference(d[i], MpfrInv);
    exactDiv[i] = ExactQuotient(a[i], d[i]);
  }
  for (int flavour = 0; flavour < 3; ++flavour) {
    const Accuracy ai = Measure(inv(flavour), d, exactInv);
    std::vector<float> y(d.size());
    (void)div(flavour)(a.data(), d.data(), y.data(), static_cast<int>(d.size()));
    Accuracy ad;
    for (size_t i = 0; i < d.size(); ++i) {
      ad.ulps = std::max(ad.ulps, UlpError(y[i], exactDiv[i]));
      if (std::fabs(exactDiv[i]) >= 0x1p-126) ad.rel = std::max(ad.rel, RelError(y[i], exactDiv[i]));
    }
    // Half an ulp means correctly rounded. Slot 2 outside code 0 has no ulp limit and is held to
    // the relative bound alone: 1.5 * 2^-12, the error bound of the SSE reciprocal estimate, plus
    // 2^-23 for rounding.
    const double ulps = flavour == 1 || code() == 0 ? 0.5 : flavour == 0 ? 4.0 : INFINITY;
    const double rel = flavour == 2 && code() != 0 ? 1.5 * 0x1p-12 + 0x1p-23 : 4 * 0x1p-23;
    for (const Accuracy& acc : {ai, ad}) {
      EXPECT_LE(acc.ulps, ulps) << kCodeName[code()] << " flavour " << flavour;
      EXPECT_LE(acc.rel, rel) << kCodeName[code()] << " flavour " << flavour;
    }
    std::printf("Inv %s flavour %d: %.3f ulp, rel %.3g; Div: %.3f ulp, rel %.3g\n", kCodeName[code()], flavour, ai.ulps,
                ai.rel, ad.ulps, ad.rel);
  }
}

// Every result is the same at every position, length (1 to 70) and 4-byte offset of the arrays within 32 bytes,
// beside a divisor beyond the estimate's reach or not, and against an inaccessible page; nothing past the end is
// written.
TEST_P(DivTest, ResultsDoNotDependOnPositionOrAlignment) {
  constexpr int kMax = 70;
  Rng rng(23);
  std::vector<float> a(kMax), d(kMax);
  for (int i = 0; i < kMax; ++i) a[i] = rng.Uniform(-10.0f, 10.0f), d[i] = rng.Uniform(0.01f, 100.0f);
  const long page = sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  // The second page is made inaccessible, so a read or write that strays past an array ending at
  // the boundary faults at once.
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  for (int flavour = 0; flavour < 3; ++flavour) {
    const DivFn k = div(flavour);
    const UnaryFn ki = inv(flavour);
    // For 0x00000123 the reciprocal is about 2^140 and overflows to infinity, yet the status stays
    // 0: only a true zero divisor is reported.
    for (float special : {FromBits(0x00000123), INFINITY, 3.0e38f}) {
      std::vector<float> ref(kMax), refInv(kMax);
      for (int i = 0; i < kMax; ++i) {
        ASSERT_EQ(k(&a[i], &d[i], &ref[i], 1), 0);
        ASSERT_EQ(ki(&d[i], &refInv[i], 1), 0);
      }
      float refSpecial, refSpecialInv;
      ASSERT_EQ(k(&a[0], &special, &refSpecial, 1), 0);
      ASSERT_EQ(ki(&special, &refSpecialInv, 1), 0);
      for (int len : SweepValues(1, kMax, 20, 7)) {
        for (int off = 0; off < 8; ++off) {
          // Offsets 0 to 7 from a 32-byte boundary cover every 4-byte position. The outputs have
          // one element more than the inputs, for the 99 behind the last result: at most index 7 +
          // 70 = 77.
          alignas(32) float sa[kMax + 8], sd[kMax + 8], y[kMax + 9], z[kMax + 9];
          std::memcpy(sa + off, a.data(), len * 4);
          std::memcpy(sd + off, d.data(), len * 4);
          const int at = len / 2;
          // The reference for the special divisor was computed with a[0], so that dividend has to
          // stand beside it here too.
          sa[off + at] = a[0];
          sd[off + at] = special;
          y[off + len] = z[off + len] = 99.0f;
          ASSERT_EQ(k(sa + off, sd + off, y + off, len), 0);
          ASSERT_EQ(ki(sd + off, z + off, len), 0);
          for (int i = 0; i < len; ++i) {
            ASSERT_EQ(Bits(y[off + i]), Bits(i == at ? refSpecial : ref[i])) << len << " " << off << " " << i;
            ASSERT_EQ(Bits(z[off + i]), Bits(i == at ? refSpecialInv : refInv[i])) << len << " " << off << " " << i;
          }
          ASSERT_EQ(y[off + len], 99.0f);
          ASSERT_EQ(z[off + len], 99.0f);
        }
        // every array ending at the inaccessible page (in place: the divisors)
        float* g = reinterpret_cast<float*>(mem + page) - len;
        // Lengths stop at 70, so 80 elements of distance keep the dividends clear of the divisors,
        // which the call overwrites.
        float* h = g - 80;
        std::memcpy(g, d.data(), len * 4);
        std::memcpy(h, a.data(), len * 4);
        ASSERT_EQ(k(h, g, g, len), 0);
        for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(g[i]), Bits(ref[i]));
        // The division has just replaced the divisors by quotients, so they are loaded again for
        // the reciprocal.
        std::memcpy(g, d.data(), len * 4);
        ASSERT_EQ(ki(g, g, len), 0);
        for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(g[i]), Bits(refInv[i]));
      }
    }
  }
  munmap(mem, 2 * page);
}

QUILLON_AT_EVERY_LEVEL(DivTest);

}  // namespace
}  // namespace quillon::test
