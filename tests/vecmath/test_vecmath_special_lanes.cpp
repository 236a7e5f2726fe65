// Special elements of the masked-loop kernels (exp, ln, log10, atanh, asin, acos, cosh, sinh, acosh in every
// flavour) at every level: with no test seam
// installed the kernels may settle special lanes in vector form, and must give exactly what the element-by-element
// path gives (the path every kernel takes with a seam installed): the same result bits, the same status (that of the
// last element in index order that carries one) and the same control register at exit, under every rounding mode
// and under flush-to-zero with denormals-are-zero. With the seam, the hook's calls come in ascending index with the
// element's result in the destination, and a value the hook writes stays.
#include <cmath>
#include <cstring>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

struct Function {
  const char* name;
  MathKernelTable* tables[6];
  // Per flavour (LA, HA, A11), bit c set when the kernel in that slot of table code c passes each element that
  // carries a status to the hook (the others only return the status).
  uint8_t reporting[3];
  // Whether every table code's kernels return the status of the last element that carries one (else only those
  // that report are held to it).
  bool lastStatusEverywhere;
};

const Function kFunctions[] = {
    {"exp",
     {&own_tuls_sExp_EX_ttab, &own_tuls_sExp_E7_ttab, &own_tuls_sExp_U8_ttab, &own_tuls_sExp_Y8_ttab,
      &own_tuls_sExp_E9_ttab, &own_tuls_sExp_L9_ttab},
     {0x30, 0x30, 0x30},
     true},
    {"ln",
     {&own_tuls_sLn_EX_ttab, &own_tuls_sLn_E7_ttab, &own_tuls_sLn_U8_ttab, &own_tuls_sLn_Y8_ttab,
      &own_tuls_sLn_E9_ttab, &own_tuls_sLn_L9_ttab},
     {0x3C, 0x3C, 0x3C},
     true},
    {"log10",
     {&own_tuls_sLog10_EX_ttab, &own_tuls_sLog10_E7_ttab, &own_tuls_sLog10_U8_ttab, &own_tuls_sLog10_Y8_ttab,
      &own_tuls_sLog10_E9_ttab, &own_tuls_sLog10_L9_ttab},
     {0x3C, 0x3C, 0x3C},
     true},
    {"atanh",
     {&own_tuls_sAtanh_EX_ttab, &own_tuls_sAtanh_E7_ttab, &own_tuls_sAtanh_U8_ttab, &own_tuls_sAtanh_Y8_ttab,
      &own_tuls_sAtanh_E9_ttab, &own_tuls_sAtanh_L9_ttab},
     {0x30, 0x30, 0x20},
     false},
    {"asin",
     {&own_tuls_sAsin_EX_ttab, &own_tuls_sAsin_E7_ttab, &own_tuls_sAsin_U8_ttab, &own_tuls_sAsin_Y8_ttab,
      &own_tuls_sAsin_E9_ttab, &own_tuls_sAsin_L9_ttab},
     {0x30, 0x38, 0x30},
     false},
    {"acos",
     {&own_tuls_sAcos_EX_ttab, &own_tuls_sAcos_E7_ttab, &own_tuls_sAcos_U8_ttab, &own_tuls_sAcos_Y8_ttab,
      &own_tuls_sAcos_E9_ttab, &own_tuls_sAcos_L9_ttab},
     {0x3C, 0x3C, 0x30},
     false},
    {"cosh",
     {&own_tuls_sCosh_EX_ttab, &own_tuls_sCosh_E7_ttab, &own_tuls_sCosh_U8_ttab, &own_tuls_sCosh_Y8_ttab,
      &own_tuls_sCosh_E9_ttab, &own_tuls_sCosh_L9_ttab},
     {0x35, 0x31, 0x3D},
     false},
    {"sinh",
     {&own_tuls_sSinh_EX_ttab, &own_tuls_sSinh_E7_ttab, &own_tuls_sSinh_U8_ttab, &own_tuls_sSinh_Y8_ttab,
      &own_tuls_sSinh_E9_ttab, &own_tuls_sSinh_L9_ttab},
     {0x3D, 0x3D, 0x3D},
     false},
    {"acosh",
     {&own_tuls_sAcosh_EX_ttab, &own_tuls_sAcosh_E7_ttab, &own_tuls_sAcosh_U8_ttab, &own_tuls_sAcosh_Y8_ttab,
      &own_tuls_sAcosh_E9_ttab, &own_tuls_sAcosh_L9_ttab},
     {0x31, 0x21, 0x31},
     false},
};
enum { kExp, kLn, kLog10, kAtanh, kAsin, kAcos, kCosh, kSinh, kAcosh };

constexpr uint32_t kModes[] = {0x1F80, 0x3F80, 0x5F80, 0x7F80, 0x9FC0};  // nearest, down, up, zero, FTZ+DAZ
constexpr uint32_t kFlags = 0x3F;

// Inputs of every class the kernels tell apart: ordinary values, the edges of exp's overflow and underflow ranges
// and its subnormal band, zeros, denormals and negative numbers for the logarithms, the neighbours of +-1 (the
// poles and domain edges of atanh, asin, acos, acosh), the edges of the cosh and sinh vector ranges and of their
// overflow, infinities, quiet and signalling NaNs of both signs.
const std::vector<uint32_t>& Classes() {
  static const std::vector<uint32_t> c = {
      0x3F400000, 0x40490FDB, 0xC0490FDB, 0x42B17217, 0x42B17218, 0x42B20000, 0x7F7FFFFF, 0x42AEAC50, 0x42AEAC4F,
      0xC2AEAC50, 0xC2C00000, 0xC2CFF1B4, 0xC2CFF1B5, 0xC2D00000, 0xFF7FFFFF, 0x00000000, 0x80000000, 0x00000001,
      0x007FFFFF, 0x80000001, 0x807FFFFF, 0x00800000, 0x80800000, 0xBF800000, 0x3F800000, 0x7F800000, 0xFF800000,
      0x7FC00000, 0xFFC00001, 0x7FA00000, 0xFF812345, 0x3A000000, 0x1E000000, 0x3F7FFFFF, 0xBF7FFFFF, 0x3F800001,
      0xBF800001, 0x40000000, 0xC1200000, 0x3F000000, 0xBF000000, 0x42AEAC4E, 0xC2AEAC4D, 0x42B16700, 0xC2B16701,
      0x42B2D4FC, 0x42B2D4FD, 0xC2B2D4FC, 0xC2B2D4FD, 0x42B40000, 0xC2B40000, 0x50000000, 0xD0000000, 0x5F800000};
  return c;
}

// Arrays of random picks from the classes (runs of special elements and lone ones), and random bit patterns.
std::vector<float> Inputs(int n, uint64_t seed, bool anyBits) {
  Rng rng(seed);
  const auto& c = Classes();
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t pick = rng.Next();
    x[i] = FromBits(anyBits ? pick : (pick % 4 == 0 ? 0x3F400000u : c[pick % c.size()]));
  }
  return x;
}

struct Outcome {
  std::vector<float> y;
  int status;
  uint32_t mxcsr;
};

Outcome Call(UnaryFn k, const std::vector<float>& x, int offset, int len, uint32_t mode) {
  Outcome r{std::vector<float>(x.size(), -7.0f), 0, 0};
  {
    ScopedMxcsr m(mode);
    r.status = k(x.data() + offset, r.y.data() + offset, len);
    r.mxcsr = ReadMxcsr();
  }
  return r;
}

class SpecialLanesTest : public VmLevelTest {
 protected:
  UnaryFn kernel(const Function& f, int flavour) const { return Slot(*f.tables[kCodeOfLevel[level()]], flavour); }
  // Whether the level's kernel of the flavour passes reported elements to the hook (the masked loops: exp from the
  // E9 table, the logarithms from U8, ...; most block kernels below only return the status).
  bool reports(const Function& f, int flavour) const { return (f.reporting[flavour] >> kCodeOfLevel[level()]) & 1; }
};

// The calls with no seam against the calls with a seam that leaves the elements alone, over every flavour, mode
// and length (head and tail chunks alone, blocks of every size with chunks around them, unaligned starts).
TEST_P(SpecialLanesTest, SameAsElementByElement) {
  const struct {
    int len, offset;
    bool anyBits;
  } shapes[] = {{1, 0, false}, {7, 1, false}, {13, 3, false}, {100, 0, false}, {333, 5, false}, {4096, 0, true},
                {1000, 2, true}};
  for (const Function& f : kFunctions) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      const UnaryFn k = kernel(f, flavour);
      for (uint32_t mode : kModes) {
        uint64_t seed = 1;
        for (const auto& s : shapes) {
          const std::vector<float> x = Inputs(s.len + s.offset + 8, seed++, s.anyBits);
          const Outcome quiet = Call(k, x, s.offset, s.len, mode);
          std::vector<HookCall> calls;
          Outcome hooked;
          {
            HookRecorder rec;
            hooked = Call(k, x, s.offset, s.len, mode);
            calls = HookRecorder::calls();
          }
          SCOPED_TRACE(testing::Message() << f.name << " flavour " << flavour << " mode " << std::hex << mode
                                          << std::dec << " len " << s.len);
          for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(Bits(quiet.y[i]), Bits(hooked.y[i])) << "element " << i << " x " << std::hex << Bits(x[i]);
          }
          EXPECT_EQ(quiet.status, hooked.status);
          EXPECT_EQ(quiet.mxcsr, hooked.mxcsr);
          EXPECT_EQ(quiet.mxcsr & ~kFlags, mode);
          // The status is the last reported element's; the calls come in ascending order, the result in place.
          if (!reports(f, flavour)) continue;
          EXPECT_EQ(hooked.status, calls.empty() ? tulStsNoErr : calls.back().status);
          for (size_t i = 0; i < calls.size(); ++i) {
            if (i > 0) {
              EXPECT_LT(calls[i - 1].index, calls[i].index);
            }
            ASSERT_GE(calls[i].index, 0);
            ASSERT_LT(calls[i].index, s.len);
            EXPECT_EQ(calls[i].dst1, hooked.y.data() + s.offset);
            EXPECT_EQ(Bits(calls[i].elementAtCall), Bits(hooked.y[s.offset + calls[i].index]));
          }
        }
      }
    }
  }
}

// Calls made only of special elements of one class (no ordinary element to raise the precision flag), in head and
// tail chunks and in blocks: with no seam the same results, status and control register at exit as with one.
TEST_P(SpecialLanesTest, CallsOfSpecialElementsOnly) {
  const uint32_t kPatterns[] = {0x7FC00000, 0x7F850031, 0xFF850031, 0x7F800000, 0xFF800000, 0x40000000, 0xC0000000,
                                0x3F000000, 0x00000000, 0x80000000, 0x00000001, 0x3F800000, 0xBF800000, 0x42C80000,
                                0xC2C80000, 0x7F7FFFFF, 0xFF7FFFFF, 0x42B00000};
  const struct {
    int len, offset;
  } shapes[] = {{1, 0}, {1, 1}, {7, 0}, {7, 1}, {7, 4}, {13, 3}, {40, 0}, {71, 5}};
  for (const Function& f : kFunctions) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      const UnaryFn k = kernel(f, flavour);
      for (uint32_t mode : kModes) {
        for (uint32_t pattern : kPatterns) {
          for (const auto& s : shapes) {
            const std::vector<float> x(s.len + s.offset + 8, FromBits(pattern));
            const Outcome quiet = Call(k, x, s.offset, s.len, mode);
            Outcome hooked;
            {
              HookRecorder rec;
              hooked = Call(k, x, s.offset, s.len, mode);
            }
            SCOPED_TRACE(testing::Message() << f.name << " flavour " << flavour << " mode " << std::hex << mode
                                            << " x " << pattern << std::dec << " len " << s.len << " offset "
                                            << s.offset);
            for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(quiet.y[i]), Bits(hooked.y[i])) << "element " << i;
            EXPECT_EQ(quiet.status, hooked.status);
            EXPECT_EQ(quiet.mxcsr, hooked.mxcsr);
          }
        }
      }
    }
  }
}

// Blocks whose reported elements are settled in vector form and one at a time, in either order: the call's status
// is that of the highest-index one. Expected statuses from the definitions: exp overflows above 88.72283172607422
// and underflows below -87.33654022216797 (the subnormal band -103.97... to -87.33... computed one at a time,
// beyond it a vector form); the logarithms give a domain error for negative numbers and -inf, a singularity for
// zeros; atanh a singularity at +-1 and a domain error beyond; asin and acos a domain error beyond +-1 (none at
// +-1); cosh and sinh overflow from 89.4159851 on (none below it, in the band their routine computes, nor for the
// infinities); acosh a domain error below 1 (none at 1 nor for +inf). NaNs carry no status.
TEST_P(SpecialLanesTest, StatusOfTheLastReportedElement) {
  const float kOver = 100.0f, kBand = -95.0f, kBeyond = -200.0f, kNearTop = 88.5f;
  const struct {
    int fn;
    std::vector<std::pair<int, float>> put;  // index, value, in an array of `ordinary`
    int status;
    float ordinary = 1.0f;
  } cases[] = {
      {0, {{3, kOver}, {10, kBand}}, tulStsUnderflow},
      {0, {{3, kBand}, {10, kOver}}, tulStsOverflow},
      {0, {{3, kBeyond}, {30, kOver}}, tulStsOverflow},
      {0, {{3, kOver}, {30, kBeyond}}, tulStsUnderflow},
      {0, {{5, kOver}, {6, kNearTop}}, tulStsOverflow},          // the element after carries no status
      {0, {{5, kOver}, {17, kBand}, {40, kBeyond}, {41, kNearTop}}, tulStsUnderflow},
      {0, {{0, INFINITY}, {1, -INFINITY}, {2, NAN}}, tulStsNoErr},
      {1, {{2, 0.0f}, {9, -1.0f}}, tulStsDomain},
      {1, {{2, -1.0f}, {9, -0.0f}}, tulStsSingularity},
      {1, {{2, -INFINITY}, {33, 0x1p-140f}}, tulStsDomain},        // a denormal after, one at a time, no status
      {1, {{2, 0x1p-140f}, {33, 0.0f}}, tulStsSingularity},
      {2, {{7, -0x1p-140f}, {8, -3.0f}}, tulStsDomain},
      {2, {{7, -2.0f}, {31, 0.0f}}, tulStsSingularity},
      {2, {{1, INFINITY}, {2, NAN}}, tulStsNoErr},
      {kAtanh, {{3, 2.0f}, {10, 1.0f}}, tulStsSingularity, 0.5f},
      {kAtanh, {{3, 1.0f}, {10, -INFINITY}}, tulStsDomain, 0.5f},
      {kAtanh, {{5, -1.0f}, {40, 3.0f}}, tulStsDomain, 0.5f},
      {kAtanh, {{5, NAN}, {6, INFINITY}, {7, -1.0f}}, tulStsSingularity, 0.5f},
      {kAtanh, {{30, 5.0f}, {31, -1.0f}, {33, -2.0f}, {34, NAN}}, tulStsDomain, 0.5f},
      {kAtanh, {{0, NAN}, {17, -NAN}}, tulStsNoErr, 0.5f},
      {kAsin, {{3, 2.0f}, {10, 1.0f}}, tulStsDomain, 0.5f},  // the element after carries no status
      {kAsin, {{3, -1.0f}, {9, -INFINITY}, {12, NAN}}, tulStsDomain, 0.5f},
      {kAsin, {{2, 1.0f}, {3, -1.0f}, {4, NAN}, {40, 0x1p-140f}}, tulStsNoErr, 0.5f},
      {kAcos, {{3, 2.0f}, {10, -1.0f}}, tulStsDomain, 0.5f},
      {kAcos, {{3, 1.0f}, {33, INFINITY}, {34, -1.0f}}, tulStsDomain, 0.5f},
      {kAcos, {{2, 1.0f}, {3, -1.0f}, {4, NAN}}, tulStsNoErr, 0.5f},
      {kCosh, {{3, 100.0f}, {10, 88.0f}}, tulStsOverflow},  // 88: the routine's band, no status
      {kCosh, {{3, -100.0f}, {4, INFINITY}, {5, NAN}}, tulStsOverflow},
      {kCosh, {{0, INFINITY}, {1, -INFINITY}, {2, NAN}, {3, 89.0f}, {20, -88.5f}}, tulStsNoErr},
      {kSinh, {{3, -100.0f}, {10, 89.0f}}, tulStsOverflow},
      {kSinh, {{3, 3e38f}, {31, -INFINITY}, {32, -1e20f}}, tulStsOverflow},
      {kSinh, {{0, -INFINITY}, {1, NAN}, {2, -89.0f}, {3, INFINITY}}, tulStsNoErr},
      {kAcosh, {{3, 0.5f}, {10, 1.0f}, {12, INFINITY}}, tulStsDomain, 2.0f},
      {kAcosh, {{3, -0x1p-140f}, {40, 0.0f}}, tulStsDomain, 2.0f},  // a denormal, then a zero
      {kAcosh, {{3, -INFINITY}, {40, 0x1p-140f}, {41, 1.0f}}, tulStsDomain, 2.0f},
      {kAcosh, {{2, 1.0f}, {3, NAN}, {4, INFINITY}}, tulStsNoErr, 2.0f},
  };
  for (const auto& c : cases) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      if (!kFunctions[c.fn].lastStatusEverywhere && !reports(kFunctions[c.fn], flavour)) continue;
      for (int len : {48, 64, 7 + 64}) {
        std::vector<float> x(len, c.ordinary);
        for (const auto& [i, v] : c.put) x[i] = v;
        std::vector<float> y(len);
        const int s = kernel(kFunctions[c.fn], flavour)(x.data(), y.data(), len);
        EXPECT_EQ(s, c.status) << kFunctions[c.fn].name << " flavour " << flavour << " len " << len << " case at "
                               << c.put.front().first;
      }
    }
  }
}

// One reported element alone in a call of ordinary ones, in the head chunk, in a main-loop block or in the tail chunk
// (every start offset of an aligned buffer, so the head chunk takes 0 to 7 elements): the call's status is that
// element's, whichever part of the call held it and whatever the other parts returned. And calls in place (the
// destination over the source) give what calls into another array give, for arrays of every class.
TEST_P(SpecialLanesTest, StatusFromEachPartAndInPlace) {
  const struct {
    int fn;
    float value;
    int status;
  } cases[] = {{kExp, 100.0f, tulStsOverflow},   {kExp, -95.0f, tulStsUnderflow}, {kExp, -200.0f, tulStsUnderflow},
               {kLn, -1.0f, tulStsDomain},       {kLn, 0.0f, tulStsSingularity},  {kLog10, -INFINITY, tulStsDomain},
               {kLog10, -0.0f, tulStsSingularity}, {kAsin, 2.0f, tulStsDomain},      {kAsin, -INFINITY, tulStsDomain},
               {kAcos, -1.5f, tulStsDomain},     {kAcos, INFINITY, tulStsDomain}};
  const int len = 5 + 64 + 7;
  alignas(64) float buffer[len + 8], out[len + 8];
  for (const auto& c : cases) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      const UnaryFn k = kernel(kFunctions[c.fn], flavour);
      for (int offset = 0; offset < 8; ++offset) {
        for (int at : {0, 2, 12, 40, len - 6, len - 1}) {
          for (float& v : buffer) v = 0.5f;
          buffer[offset + at] = c.value;
          EXPECT_EQ(k(buffer + offset, out + offset, len), c.status)
              << kFunctions[c.fn].name << " flavour " << flavour << " offset " << offset << " at " << at;
        }
      }
    }
  }
  for (const int fn : {kExp, kLn, kLog10, kAsin, kAcos}) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      const UnaryFn k = kernel(kFunctions[fn], flavour);
      for (uint32_t mode : kModes) {
        for (int offset : {0, 3}) {
          const std::vector<float> x = Inputs(333 + offset, 7 + offset, false);
          const Outcome apart = Call(k, x, offset, 333, mode);
          Outcome inPlace{x, 0, 0};
          {
            ScopedMxcsr m(mode);
            inPlace.status = k(inPlace.y.data() + offset, inPlace.y.data() + offset, 333);
            inPlace.mxcsr = ReadMxcsr();
          }
          SCOPED_TRACE(testing::Message() << kFunctions[fn].name << " flavour " << flavour << " mode " << std::hex
                                          << mode << std::dec << " offset " << offset);
          for (int i = 0; i < 333; ++i) {
            ASSERT_EQ(Bits(inPlace.y[offset + i]), Bits(apart.y[offset + i])) << "element " << i;
          }
          EXPECT_EQ(inPlace.status, apart.status);
          EXPECT_EQ(inPlace.mxcsr, apart.mxcsr);
        }
      }
    }
  }
}

// A value the hook writes into a reported element stays there, in vector-settled blocks too; elements that carry
// no status are never passed to the hook.
TEST_P(SpecialLanesTest, HookReplacementStays) {
  const struct {
    int fn;
    float value;
    int status;
    float ordinary = 0.5f;
  } cases[] = {{0, 100.0f, tulStsOverflow}, {0, -200.0f, tulStsUnderflow}, {0, -95.0f, tulStsUnderflow},
               {1, -1.0f, tulStsDomain},    {1, 0.0f, tulStsSingularity},  {2, -INFINITY, tulStsDomain},
               {2, -0.0f, tulStsSingularity},
               {kAtanh, 2.0f, tulStsDomain},        {kAtanh, -INFINITY, tulStsDomain},
               {kAtanh, -1.0f, tulStsSingularity},  {kAsin, 3.0f, tulStsDomain},
               {kAsin, -INFINITY, tulStsDomain},    {kAcos, -2.0f, tulStsDomain},
               {kAcos, INFINITY, tulStsDomain},     {kCosh, 100.0f, tulStsOverflow},
               {kCosh, -1e30f, tulStsOverflow},     {kSinh, -100.0f, tulStsOverflow},
               {kSinh, 1e30f, tulStsOverflow},      {kAcosh, 0.5f, tulStsDomain, 2.0f},
               {kAcosh, -0.0f, tulStsDomain, 2.0f}, {kAcosh, -INFINITY, tulStsDomain, 2.0f},
               {kAcosh, -0x1p-140f, tulStsDomain, 2.0f}};
  for (const auto& c : cases) {
    for (int flavour = 0; flavour < 3; ++flavour) {
      if (!reports(kFunctions[c.fn], flavour)) continue;
      std::vector<float> x(64, c.ordinary), y(64);
      for (int i : {3, 20, 21, 50}) x[i] = c.value;
      x[40] = NAN;
      HookRecorder rec(42.0f);
      EXPECT_EQ(kernel(kFunctions[c.fn], flavour)(x.data(), y.data(), 64), c.status);
      const auto& calls = HookRecorder::calls();
      ASSERT_EQ(calls.size(), 4u) << kFunctions[c.fn].name << " flavour " << flavour;
      const int want[4] = {3, 20, 21, 50};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(calls[k].index, want[k]);
        EXPECT_EQ(calls[k].status, c.status);
        EXPECT_EQ(y[want[k]], 42.0f);
      }
    }
  }
}

// exp beyond its overflow and underflow edges in call after call under changing modes: every such element is the
// correctly rounded result of its mode (an overflow is +inf rounding to nearest or up and the largest finite number
// rounding down or toward zero; exp(-200) is the smallest denormal rounding up and +0 otherwise, and +0 under
// flush-to-zero), in every block of a long call, whatever mode the call before ran in.
TEST_P(SpecialLanesTest, ExpEdgesFollowEachCallsMode) {
  const uint32_t modes[] = {0x1F80, 0x5F80, 0x3F80, 0x9FC0, 0x5F80, 0x7F80, 0x1F80, 0xDFC0, 0x5F80};
  const int len = 203;
  std::vector<float> x(len);
  for (int i = 0; i < len; ++i) x[i] = i % 5 == 1 ? 100.0f : i % 5 == 3 ? -200.0f : 0.5f;
  x[len - 1] = -200.0f;
  for (int flavour = 0; flavour < 3; ++flavour) {
    if (flavour == MathA11 && kCodeOfLevel[level()] < 4) continue;  // 11 bits below E9: the edges need no rounding
    const UnaryFn k = kernel(kFunctions[0], flavour);
    for (uint32_t mode : modes) {
      const bool up = (mode & 0x6000) == 0x4000, down = (mode & 0x6000) == 0x2000 || (mode & 0x6000) == 0x6000;
      const uint32_t over = down ? 0x7F7FFFFFu : 0x7F800000u;
      const uint32_t under = up && !(mode & 0x8000) ? 0x00000001u : 0x00000000u;
      std::vector<float> y(len);
      int status;
      {
        ScopedMxcsr m(mode);
        status = k(x.data(), y.data(), len);
      }
      EXPECT_EQ(status, tulStsUnderflow) << "flavour " << flavour << " mode " << std::hex << mode;
      for (int i = 0; i < len; ++i) {
        if (x[i] == 0.5f) continue;
        ASSERT_EQ(Bits(y[i]), x[i] > 0 ? over : under)
            << "flavour " << flavour << " mode " << std::hex << mode << std::dec << " element " << i;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(SpecialLanesTest);

}  // namespace
}  // namespace quillon::test
