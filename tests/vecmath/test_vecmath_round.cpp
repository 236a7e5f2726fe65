// The rounding functions at every level and through every slot of the level's table: results in the four
// directions against MPFR, signed zeros, NaNs and infinities, the control register after a call,
// block and alignment independence.
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

enum Fn { kCeil, kFloor, kTrunc, kRound, kRint, kNearbyInt, kFns };
constexpr const char* kFnName[kFns] = {"Ceil", "Floor", "Trunc", "Round", "Rint", "NearbyInt"};
const UnaryFn kExported[kFns] = {tulsCeil_32f, tulsFloor_32f, tulsTrunc_32f,
                                 tulsRound_32f, tulsRint_32f, tulsNearbyInt_32f};
MathKernelTable* const kTables[kFns][6] = {
    {&own_tuls_sCeil_EX_ttab, &own_tuls_sCeil_E7_ttab, &own_tuls_sCeil_U8_ttab, &own_tuls_sCeil_Y8_ttab,
     &own_tuls_sCeil_E9_ttab, &own_tuls_sCeil_L9_ttab},
    {&own_tuls_sFloor_EX_ttab, &own_tuls_sFloor_E7_ttab, &own_tuls_sFloor_U8_ttab, &own_tuls_sFloor_Y8_ttab,
     &own_tuls_sFloor_E9_ttab, &own_tuls_sFloor_L9_ttab},
    {&own_tuls_sTrunc_EX_ttab, &own_tuls_sTrunc_E7_ttab, &own_tuls_sTrunc_U8_ttab, &own_tuls_sTrunc_Y8_ttab,
     &own_tuls_sTrunc_E9_ttab, &own_tuls_sTrunc_L9_ttab},
    {&own_tuls_sRound_EX_ttab, &own_tuls_sRound_E7_ttab, &own_tuls_sRound_U8_ttab, &own_tuls_sRound_Y8_ttab,
     &own_tuls_sRound_E9_ttab, &own_tuls_sRound_L9_ttab},
    {&own_tuls_sRint_EX_ttab, &own_tuls_sRint_E7_ttab, &own_tuls_sRint_U8_ttab, &own_tuls_sRint_Y8_ttab,
     &own_tuls_sRint_E9_ttab, &own_tuls_sRint_L9_ttab},
    {&own_tuls_sNearbyInt_EX_ttab, &own_tuls_sNearbyInt_E7_ttab, &own_tuls_sNearbyInt_U8_ttab,
     &own_tuls_sNearbyInt_Y8_ttab, &own_tuls_sNearbyInt_E9_ttab, &own_tuls_sNearbyInt_L9_ttab},
};

// The control-register rounding field: 0 nearest, 1 down, 2 up, 3 toward zero.
constexpr mpfr_rnd_t kMpfrDirection[4] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};

// The exact result: NaNs come back quiet, everything else as MPFR rounds it (zeros keep the sign of x).
float Expected(int fn, float x, int direction) {
  if (std::isnan(x)) return FromBits(Bits(x) | 0x00400000u);
  mpfr_t m;
  mpfr_init2(m, 32);
  mpfr_set_flt(m, x, MPFR_RNDN);
  switch (fn) {
    case kCeil: mpfr_ceil(m, m); break;
    case kFloor: mpfr_floor(m, m); break;
    case kTrunc: mpfr_trunc(m, m); break;
    case kRound: mpfr_round(m, m); break;
    default: mpfr_rint(m, m, kMpfrDirection[direction]); break;
  }
  const float r = mpfr_get_flt(m, MPFR_RNDN);
  mpfr_clear(m);
  return r;
}

class RoundTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  UnaryFn slot(int fn, int flavour) const { return Slot(*kTables[fn][code()], flavour); }
  // Whether a call with the caller's register `before` puts it back exactly (the guard loaded its own value);
  // otherwise flags 0-4 are cleared and the rest kept.
  bool restoresExactly(int fn, uint32_t before) const {
    if (code() == 0 || (fn >= kRint && code() <= 3)) return false;  // the caller's masks and direction stay
    if (code() >= 4) return (before & 0x1F80) != 0x1F80;           // masks set for the call
    static constexpr uint32_t kControl[4] = {0x5F80, 0x3F80, 0x7F80, 0x1F80};
    return ((before ^ kControl[fn]) & 0x7F80) != 0;  // masks and the function's own direction
  }
  void expectRegisterAfter(int fn, uint32_t before, uint32_t after) const {
    if (restoresExactly(fn, before)) {
      EXPECT_EQ(after, before) << kFnName[fn];
    } else {
      EXPECT_EQ(after & ~0x3Fu, before & ~0x3Fu) << kFnName[fn];
      EXPECT_EQ(after & 0x1Fu, 0u) << kFnName[fn];
    }
  }
};

const std::vector<float>& Edges() {
  static const std::vector<float> v = {
      8388607.5f, -8388607.5f, 4194304.5f, -4194304.5f, 4194303.5f, 0.5f, -0.5f, 2.5f, -2.5f, 3.5f, -3.5f, 1.5f,
      -1.5f, 0.3f, -0.3f, 0.7f, -0.7f, 0.49999997f, -0.49999997f, 0.50000006f, 1.0f, -1.0f, 2.2f, -2.2f, 1.25f,
      1.75f, -1.75f, 123456.789f, -98765.4321f, 8388608.0f, -8388608.0f, 8388609.0f, 16777216.0f, 3.0e9f,
      -1.0e30f, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, 0.0f, -0.0f, FromBits(0x00000001), FromBits(0x80000001),
      FromBits(0x007FFFFF), FromBits(0x807FFFFF), INFINITY, -INFINITY, FromBits(0x7F800001), FromBits(0xFF800001),
      FromBits(0x7FC00000), FromBits(0xFFC00000), FromBits(0x7FBFFFFF), FromBits(0x3F7FFFFF), FromBits(0xBF7FFFFF),
      FromBits(0x4AFFFFFF), FromBits(0xCAFFFFFF), FromBits(0x4A800001), FromBits(0x4A7FFFFF)};
  return v;
}

// Random patterns over every magnitude (exponents around the integral range more often) with the edges in front.
std::vector<float> Inputs() {
  std::vector<float> x = Edges();
  Rng rng(25);
  const int n = LightSweep() ? 1500 : 20000;
  for (int i = 0; i < n; ++i) {
    uint32_t b = rng.Next();
    if (i % 2) b = (b & 0x807FFFFFu) | ((118u + rng.Next() % 36) << 23);  // 2^-9 .. 2^26
    x.push_back(FromBits(b));
  }
  return x;
}

TEST_P(RoundTest, EveryDirectionEverySlotMatchesMpfrAndTheRegisterIsKept) {
  const std::vector<float> x = Inputs();
  std::vector<float> y(x.size());
  for (int fn = 0; fn < kFns; ++fn) {
    for (int dir = 0; dir < 4; ++dir) {
      // all masked, the invalid flag already raised: it must be clear afterwards
      const uint32_t before = 0x1F80u | static_cast<uint32_t>(dir) << 13 | 0x01u;
      for (int flavour = -1; flavour < 3; ++flavour) {
        const UnaryFn k = flavour < 0 ? kExported[fn] : slot(fn, flavour);
        uint32_t after;
        {
          ScopedMxcsr mode(before);
          ASSERT_EQ(k(x.data(), y.data(), static_cast<int>(x.size())), tulStsNoErr);
          after = ReadMxcsr();
        }
        expectRegisterAfter(fn, before, after);
        for (size_t i = 0; i < x.size(); ++i) {
          const float want = Expected(fn, x[i], dir);
          ASSERT_EQ(Bits(y[i]), Bits(want)) << kFnName[fn] << " dir " << dir << " flavour " << flavour << " x "
                                            << std::hexfloat << x[i] << " (" << std::hex << Bits(x[i]) << ")";
        }
      }
    }
  }
}

// Values written out, independent of MPFR: {x, ceil, floor, trunc, round, rint to nearest, down, up, toward zero}.
TEST_P(RoundTest, WrittenOutRows) {
  struct Row {
    float x, ceil, floor, trunc, round, rint[4];
  };
  const Row rows[] = {
      {8388607.5f, 8388608.0f, 8388607.0f, 8388607.0f, 8388608.0f, {8388608.0f, 8388607.0f, 8388608.0f, 8388607.0f}},
      {4194304.5f, 4194305.0f, 4194304.0f, 4194304.0f, 4194305.0f, {4194304.0f, 4194304.0f, 4194305.0f, 4194304.0f}},
      {-0.5f, -0.0f, -1.0f, -0.0f, -1.0f, {-0.0f, -1.0f, -0.0f, -0.0f}},
      {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
      {2.5f, 3.0f, 2.0f, 2.0f, 3.0f, {2.0f, 2.0f, 3.0f, 2.0f}},
      {-2.5f, -2.0f, -3.0f, -2.0f, -3.0f, {-2.0f, -3.0f, -2.0f, -2.0f}},
      {0.3f, 1.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
      {2.2f, 3.0f, 2.0f, 2.0f, 2.0f, {2.0f, 2.0f, 3.0f, 2.0f}},
      {FromBits(1), 1.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
      {FromBits(0x80000001), -0.0f, -1.0f, -0.0f, -0.0f, {-0.0f, -1.0f, -0.0f, -0.0f}},
  };
  for (const Row& r : rows) {
    const float want[kFns][4] = {{r.ceil, r.ceil, r.ceil, r.ceil},
                                 {r.floor, r.floor, r.floor, r.floor},
                                 {r.trunc, r.trunc, r.trunc, r.trunc},
                                 {r.round, r.round, r.round, r.round},
                                 {r.rint[0], r.rint[1], r.rint[2], r.rint[3]},
                                 {r.rint[0], r.rint[1], r.rint[2], r.rint[3]}};
    for (int fn = 0; fn < kFns; ++fn) {
      for (int dir = 0; dir < 4; ++dir) {
        ScopedMxcsr mode(0x1F80u | static_cast<uint32_t>(dir) << 13);
        float y = 7.0f;
        ASSERT_EQ(kExported[fn](&r.x, &y, 1), tulStsNoErr);
        EXPECT_EQ(Bits(y), Bits(want[fn][dir])) << kFnName[fn] << " dir " << dir << " x " << r.x;
      }
    }
  }
  // NaNs come back quiet with sign and payload, infinities unchanged
  const uint32_t specials[][2] = {
      {0x7F800001, 0x7FC00001}, {0xFFC00000, 0xFFC00000}, {0x7F800000, 0x7F800000}, {0xFF800000, 0xFF800000}};
  for (const auto& s : specials) {
    for (int fn = 0; fn < kFns; ++fn) {
      const float x = FromBits(s[0]);
      float y = 7.0f;
      ASSERT_EQ(kExported[fn](&x, &y, 1), tulStsNoErr);
      EXPECT_EQ(Bits(y), s[1]) << kFnName[fn] << std::hex << " x " << s[0];
    }
  }
}

// A caller with an exception unmasked and another direction: Ceil, Floor, Trunc and Round still round their own
// way, and the register, flags included, is as it was (Round(2.2) stays 2 when the caller rounds upward).
TEST_P(RoundTest, UnmaskedCallerInAnyDirection) {
  const float x[9] = {2.2f, -2.2f, 2.5f, -2.5f, 0.7f, -0.7f, 1e6f + 0.5f, 3.0e9f, -0.0f};
  float y[9];
  for (uint32_t base : {0x1D80u, 0x1F80u}) {
    for (uint32_t dir = 0; dir < 4; ++dir) {
      const uint32_t before = base | dir << 13 | 0x20u;  // the precision flag already raised
      for (int fn = 0; fn < kRint; ++fn) {
        uint32_t after;
        {
          ScopedMxcsr mode(before);
          ASSERT_EQ(kExported[fn](x, y, 9), tulStsNoErr);
          after = ReadMxcsr();
        }
        expectRegisterAfter(fn, before, after);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits(y[i]), Bits(Expected(fn, x[i], 0))) << kFnName[fn] << " " << i;
      }
    }
  }
}

// Integral elements raise no flag: a call of whole blocks (32 elements from a 32-byte boundary, so no head or tail
// vector with fillers) of integral values, 2^24 and beyond among them, leaves the caller's register 0x1F80 as it
// was, in every slot (the EX Rint and NearbyInt kernel aside: its direction probe is always inexact).
TEST_P(RoundTest, IntegralElementsLeaveThePrecisionFlagClear) {
  const uint32_t integral[] = {0x4B800000u, 0x4F32D05Eu, 0xF149F2CAu, 0x4B000000u, 0xCB000001u, 0x4B7FFFFFu,
                               0x7F7FFFFFu, 0xFF7FFFFFu, 0x40000000u, 0xC0A00000u, 0x3F800000u, 0x00000000u,
                               0x80000000u, 0x4CBEBC20u, 0x5A0E1BCAu, 0xCB800001u};
  alignas(32) float x[32], y[32];
  for (int i = 0; i < 32; ++i) x[i] = FromBits(integral[i % 16]);
  for (int fn = 0; fn < kFns; ++fn) {
    if (code() == 0 && fn >= kRint) continue;
    for (int flavour = -1; flavour < 3; ++flavour) {
      const UnaryFn k = flavour < 0 ? kExported[fn] : slot(fn, flavour);
      uint32_t after;
      {
        ScopedMxcsr mode(0x1F80u);
        ASSERT_EQ(k(x, y, 32), tulStsNoErr);
        after = ReadMxcsr();
      }
      EXPECT_EQ(after, 0x1F80u) << kFnName[fn] << " flavour " << flavour;
      for (int i = 0; i < 32; ++i) EXPECT_EQ(Bits(y[i]), Bits(x[i])) << kFnName[fn] << " " << i;
    }
  }
}

TEST_P(RoundTest, ResultsDoNotDependOnPositionOrAlignment) {
  Rng rng(7);
  std::vector<float> x;
  for (int i = 0; i < 70; ++i) x.push_back(rng.Uniform(-40.0f, 40.0f));
  for (int fn = 0; fn < kFns; ++fn) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      ExpectPositionIndependent(slot(fn, flavour), x, FromBits(0x7F800001));
      ExpectPositionIndependent(slot(fn, flavour), x, 3.0e9f);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(RoundTest);

// ---- Modf ------------------------------------------------------------------------------------------------------

using ModfFn = StatusCode (*)(const float*, float*, float*, int);
MathKernelTable* const kModfTables[6] = {&own_tuls_sModf_EX_ttab, &own_tuls_sModf_E7_ttab, &own_tuls_sModf_U8_ttab,
                                         &own_tuls_sModf_Y8_ttab, &own_tuls_sModf_E9_ttab, &own_tuls_sModf_L9_ttab};

// The integral part toward zero and the fraction, both signed as x; NaNs quiet in both.
void ExpectedModf(float x, float* whole, float* fraction) {
  if (std::isnan(x)) {
    *whole = *fraction = FromBits(Bits(x) | 0x00400000u);
    return;
  }
  *fraction = std::modf(x, whole);
}

class ModfTest : public RoundTest {
 protected:
  ModfFn slot(int flavour) const { return reinterpret_cast<ModfFn>(kModfTables[code()]->slot[flavour]); }
  bool restoresExactly(uint32_t before) const {
    if (code() == 0) return false;
    if (code() >= 4) return (before & 0x1F80) != 0x1F80;
    return ((before ^ 0x7F80u) & 0x7F80) != 0;
  }
};

TEST_P(ModfTest, EveryDirectionEverySlotAndTheRegisterIsKept) {
  const std::vector<float> x = Inputs();
  const size_t n = x.size();
  std::vector<float> w(n), f(n);
  for (uint32_t dir = 0; dir < 4; ++dir) {
    for (uint32_t base : {0x1F81u, 0x1D80u, 0x7F80u}) {  // divide-by-zero unmasked: nothing here raises it
      const uint32_t before = (base & ~0x6000u) | dir << 13;
      for (int flavour = -1; flavour < 3; ++flavour) {
        const ModfFn k = flavour < 0 ? tulsModf_32f : slot(flavour);
        uint32_t after;
        {
          ScopedMxcsr mode(before);
          ASSERT_EQ(k(x.data(), w.data(), f.data(), static_cast<int>(n)), tulStsNoErr);
          after = ReadMxcsr();
        }
        if (restoresExactly(before)) {
          EXPECT_EQ(after, before);
        } else {
          EXPECT_EQ(after & ~0x3Fu, before & ~0x3Fu);
          EXPECT_EQ(after & 0x1Fu, 0u);
        }
        for (size_t i = 0; i < n; ++i) {
          float ww, ff;
          ExpectedModf(x[i], &ww, &ff);
          ASSERT_EQ(Bits(w[i]), Bits(ww)) << "dir " << dir << " x " << std::hexfloat << x[i];
          ASSERT_EQ(Bits(f[i]), Bits(ff)) << "dir " << dir << " x " << std::hexfloat << x[i];
        }
      }
    }
  }
}

TEST_P(ModfTest, WrittenOutRows) {
  const float rows[][3] = {{-2.5f, -2.0f, -0.5f},          {2.75f, 2.0f, 0.75f},   {-3.0f, -3.0f, -0.0f},
                           {3.0f, 3.0f, 0.0f},             {-0.0f, -0.0f, -0.0f},  {0.1f, 0.0f, 0.1f},
                           {8388607.5f, 8388607.0f, 0.5f}, {16777216.0f, 16777216.0f, 0.0f},
                           {-1.0e30f, -1.0e30f, -0.0f},    {INFINITY, INFINITY, 0.0f},
                           {-INFINITY, -INFINITY, -0.0f},  {FromBits(0x80000001), -0.0f, FromBits(0x80000001)}};
  for (const auto& r : rows) {
    float w = 7, f = 7;
    ScopedMxcsr down(0x3F80);
    ASSERT_EQ(tulsModf_32f(&r[0], &w, &f, 1), tulStsNoErr);
    EXPECT_EQ(Bits(w), Bits(r[1])) << r[0];
    EXPECT_EQ(Bits(f), Bits(r[2])) << r[0];
  }
  const float snan = FromBits(0x7F800001);
  float w, f;
  ASSERT_EQ(tulsModf_32f(&snan, &w, &f, 1), tulStsNoErr);
  EXPECT_EQ(Bits(w), 0x7FC00001u);
  EXPECT_EQ(Bits(f), 0x7FC00001u);
}

// Every length 1 to 70 at each 4-byte source offset within 32 bytes, an infinity or a NaN in the middle, nothing
// written past the end; in place into either destination, the source ending at an inaccessible page.
TEST_P(ModfTest, ResultsDoNotDependOnPositionOrAlignment) {
  constexpr int kMax = 70;
  Rng rng(11);
  std::vector<float> x;
  for (int i = 0; i < kMax; ++i) x.push_back(rng.Uniform(-40.0f, 40.0f));
  const long page = sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  for (int flavour = 0; flavour < 3; ++flavour) {
    const ModfFn k = slot(flavour);
    for (float special : {INFINITY, FromBits(0xFF800001)}) {
      for (int len : SweepValues(1, kMax, 20, 7)) {
        for (int off = 0; off < 8; ++off) {
          alignas(32) float src[kMax + 8], w[kMax + 9], f[kMax + 9];
          std::memcpy(src + off, x.data(), len * 4);
          src[off + len / 2] = special;
          w[off + len] = f[off + len] = 99.0f;
          ASSERT_EQ(k(src + off, w + off, f + off, len), tulStsNoErr);
          for (int i = 0; i < len; ++i) {
            float ww, ff;
            ExpectedModf(src[off + i], &ww, &ff);
            ASSERT_EQ(Bits(w[off + i]), Bits(ww)) << len << " " << off << " " << i;
            ASSERT_EQ(Bits(f[off + i]), Bits(ff)) << len << " " << off << " " << i;
          }
          ASSERT_EQ(w[off + len], 99.0f);
          ASSERT_EQ(f[off + len], 99.0f);
        }
        for (int into = 0; into < 2; ++into) {
          float* g = reinterpret_cast<float*>(mem + page) - len;
          std::vector<float> other(len);
          std::memcpy(g, x.data(), len * 4);
          ASSERT_EQ(into ? k(g, other.data(), g, len) : k(g, g, other.data(), len), tulStsNoErr);
          for (int i = 0; i < len; ++i) {
            float ww, ff;
            ExpectedModf(x[i], &ww, &ff);
            ASSERT_EQ(Bits(into ? other[i] : g[i]), Bits(ww));
            ASSERT_EQ(Bits(into ? g[i] : other[i]), Bits(ff));
          }
        }
      }
    }
  }
  munmap(mem, 2 * page);
}

QUILLON_AT_EVERY_LEVEL(ModfTest);

}  // namespace
}  // namespace quillon::test
