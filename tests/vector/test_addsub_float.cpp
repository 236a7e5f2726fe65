// Add and subtract of single-precision real and complex vectors: every element against a double-precision
// reference at every length up to 47 and every destination byte offset, long vectors on both sides of the
// streaming-store threshold, in place and with the destination equal to a source; special values; the caller's
// rounding and denormal settings; the argument checks, with the complex forms testing the length first.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/control_registers.h"
#include "support/levels.h"
#include "test_addsub_support.h"

namespace quillon::test {
namespace {

using addsub::Lcg;
using addsub::Placed;

struct FloatOp {
  const char* name;
  bool sub;
  StatusCode (*real)(const float*, const float*, float*, int);
  StatusCode (*realI)(const float*, float*, int);
  StatusCode (*cplx)(const Complex32f*, const Complex32f*, Complex32f*, int);
  StatusCode (*cplxI)(const Complex32f*, Complex32f*, int);
};

const FloatOp kOps[] = {
    {"Add", false, tulsAdd_32f, tulsAdd_32f_I, tulsAdd_32fc, tulsAdd_32fc_I},
    {"Sub", true, tulsSub_32f, tulsSub_32f_I, tulsSub_32fc, tulsSub_32fc_I},
};

// One correctly rounded single-precision sum or difference (round to nearest): double holds the exact result of
// the two floats' sum to more than twice their precision, so the second rounding to float is exact. A NaN
// operand gives that NaN made quiet; with two NaNs either one may come back.
bool Matches(bool sub, float a, float b, float got) {
  const bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) {
    if (!std::isnan(got)) return false;
    const uint32_t g = Bits(got);
    if (nanA && nanB) return g == (Bits(a) | 0x400000u) || g == (Bits(b) | 0x400000u);
    return g == (Bits(nanA ? a : b) | 0x400000u);
  }
  const double exact = sub ? static_cast<double>(b) - static_cast<double>(a)
                           : static_cast<double>(a) + static_cast<double>(b);
  const float want = static_cast<float>(exact);
  if (std::isnan(want)) return Bits(got) == 0xFFC00000u;  // opposite infinities: the default NaN
  return Bits(got) == Bits(want);
}

// Operands: arbitrary bit patterns (NaNs, infinities, denormals included), pairs of similar magnitude (where the
// rounding matters) and pairs of special values.
void MakeOperands(size_t n, std::vector<float>& a, std::vector<float>& b, uint64_t seed) {
  static const float kSpecial[] = {0.0f, -0.0f, 1.0f, -1.0f, INFINITY, -INFINITY, NAN, FromBits(0x7F800001u),
                                   FromBits(0x00000001u), FromBits(0x80400000u), 3.4028235e38f, -3.4028235e38f,
                                   1.17549435e-38f, 5.0f};
  constexpr size_t kCount = sizeof kSpecial / sizeof kSpecial[0];
  Lcg rng(seed);
  a.resize(n);
  b.resize(n);
  for (size_t i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0:
        a[i] = FromBits(rng.next());
        b[i] = FromBits(rng.next());
        break;
      case 1: {
        const uint32_t exp = static_cast<uint32_t>(rng.in(60, 190)) << 23;
        a[i] = FromBits(exp | (rng.next() & 0x807FFFFFu));
        b[i] = FromBits((exp + (static_cast<uint32_t>(rng.in(0, 30)) << 23)) | (rng.next() & 0x807FFFFFu));
        break;
      }
      default:
        a[i] = kSpecial[(i / 3) % kCount];
        b[i] = kSpecial[(i / 3 / kCount) % kCount];
    }
  }
}

class AddSubFloat : public LevelTest {};

// Checks the first len results and that nothing around them changed.
void CheckResult(bool sub, const std::vector<float>& a, const std::vector<float>& b, const Placed<float>& d, int len,
                 const char* form, size_t off) {
  for (int i = 0; i < len; ++i) {
    if (!Matches(sub, a[i], b[i], d.get(i))) {
      ADD_FAILURE() << form << " len=" << len << " offset=" << off << " element " << i << ": a=" << std::hex
                    << Bits(a[i]) << " b=" << Bits(b[i]) << " got " << Bits(d.get(i));
      return;
    }
  }
  EXPECT_TRUE(d.untouchedOutside(len)) << form << " len=" << len << " offset=" << off;
}

// Three arrays placed anew for every call.
struct Buffers {
  explicit Buffers(size_t n) : x(n, 32), y(n, 32), d(n, 32) {}
  Placed<float> x, y, d;
};

void RunReal(Buffers& m, const FloatOp& op, const std::vector<float>& a, const std::vector<float>& b, int len,
             size_t dOff, size_t sOff) {
  m.x.place(len, sOff);
  m.y.place(len, (sOff + 13) % 32);
  m.d.place(len, dOff);
  m.x.assign(a.data(), len);
  m.y.assign(b.data(), len);
  ASSERT_EQ(op.real(m.x.ptr(), m.y.ptr(), m.d.ptr(), len), tulStsNoErr);
  CheckResult(op.sub, a, b, m.d, len, "out of place", dOff);
  m.d.place(len, dOff);
  m.d.assign(b.data(), len);
  ASSERT_EQ(op.realI(m.x.ptr(), m.d.ptr(), len), tulStsNoErr);
  CheckResult(op.sub, a, b, m.d, len, "in place", dOff);
}

void RunAliased(Buffers& m, const FloatOp& op, const std::vector<float>& a, const std::vector<float>& b, int len,
                size_t off) {
  m.x.place(len, (off + 6) % 32);
  m.y.place(len, off);
  m.x.assign(a.data(), len);
  m.y.assign(b.data(), len);
  ASSERT_EQ(op.real(m.x.ptr(), m.y.ptr(), m.y.ptr(), len), tulStsNoErr);
  CheckResult(op.sub, a, b, m.y, len, "destination = second source", off);
  m.x.place(len, off);
  m.y.place(len, (off + 10) % 32);
  m.x.assign(a.data(), len);
  m.y.assign(b.data(), len);
  ASSERT_EQ(op.real(m.x.ptr(), m.y.ptr(), m.x.ptr(), len), tulStsNoErr);
  CheckResult(op.sub, a, b, m.x, len, "destination = first source", off);
}

TEST_P(AddSubFloat, EveryLengthAndDestinationOffset) {
  std::vector<float> a, b;
  MakeOperands(100, a, b, 7);
  Buffers m(64);
  for (const FloatOp& op : kOps) {
    SCOPED_TRACE(op.name);
    for (int len = 1; len <= 64; ++len) {
      for (size_t off = 0; off < 32; ++off) RunReal(m, op, a, b, len, off, (off * 7 + 3) % 32);
      for (size_t off : {0, 2, 4, 12, 20}) RunAliased(m, op, a, b, len, off);
    }
  }
}

// 87,400 floats pass the streaming threshold of the levels that stream; 87,383 and 87,384 floats at an aligned
// destination lie on either side of it.
TEST_P(AddSubFloat, LongVectors) {
  std::vector<float> a, b;
  MakeOperands(87400, a, b, 8);
  Buffers m(87400);
  for (const FloatOp& op : kOps) {
    SCOPED_TRACE(op.name);
    for (size_t off : {0, 1, 4, 8}) RunReal(m, op, a, b, 87400, off, off + 4);
    RunAliased(m, op, a, b, 87400, 4);
    for (int len : {87383, 87384}) RunReal(m, op, a, b, len, 0, 0);
  }
}

// From 1 MiB of destination on the 32-byte levels stream as well: lengths on both sides of that.
TEST_P(AddSubFloat, VeryLongVectors) {
  std::vector<float> a, b;
  MakeOperands(262144 + 37, a, b, 10);
  Buffers m(262144 + 37);
  for (const FloatOp& op : kOps) {
    SCOPED_TRACE(op.name);
    RunReal(m, op, a, b, 262144 + 37, 4, 8);
    RunReal(m, op, a, b, 262144, 0, 0);
    RunReal(m, op, a, b, 262143, 0, 0);
  }
}

TEST_P(AddSubFloat, ComplexFormsWorkOnBothParts) {
  std::vector<float> a, b;
  MakeOperands(2 * 300, a, b, 9);
  for (const FloatOp& op : kOps) {
    SCOPED_TRACE(op.name);
    for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 28, 29, 300}) {
      for (size_t off : {0, 4, 8, 12, 16, 24, 1, 2}) {
        Placed<float> x(2 * len, (off + 8) % 32), y(2 * len, (off + 20) % 32), d(2 * len, off);
        x.assign(a.data(), 2 * len);
        y.assign(b.data(), 2 * len);
        ASSERT_EQ(op.cplx(reinterpret_cast<Complex32f*>(x.ptr()), reinterpret_cast<Complex32f*>(y.ptr()),
                          reinterpret_cast<Complex32f*>(d.ptr()), len),
                  tulStsNoErr);
        CheckResult(op.sub, a, b, d, 2 * len, "complex", off);
        ASSERT_EQ(op.cplxI(reinterpret_cast<Complex32f*>(x.ptr()), reinterpret_cast<Complex32f*>(y.ptr()), len),
                  tulStsNoErr);
        CheckResult(op.sub, a, b, y, 2 * len, "complex in place", off);
      }
    }
  }
}

// first source a, second source b; the result is a + b or b - a.
struct Special {
  bool sub;
  uint32_t a, b, want;
};

TEST_P(AddSubFloat, SpecialValues) {
  const Special kCases[] = {
      {false, 0x3F800000u, 0xBF800000u, 0x00000000u},  // 1 + (-1) = +0
      {false, 0x80000000u, 0x80000000u, 0x80000000u},  // -0 + -0 = -0
      {false, 0x00000000u, 0x80000000u, 0x00000000u},  // +0 + -0 = +0
      {true, 0x40A00000u, 0x40A00000u, 0x00000000u},   // 5 - 5 = +0
      {true, 0x40A00000u, 0x40400000u, 0xC0000000u},   // 3 - 5 = -2
      {true, 0x3F800000u, 0x41200000u, 0x41100000u},   // 10 - 1 = 9
      {false, 0x7F800000u, 0xFF800000u, 0xFFC00000u},  // inf + -inf: default NaN
      {true, 0x7F800000u, 0x7F800000u, 0xFFC00000u},   // inf - inf: default NaN
      {false, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F800000u},  // largest + largest = inf
      {false, 0x7F800001u, 0x3F800000u, 0x7FC00001u},  // signalling NaN made quiet
      {false, 0x3F800000u, 0x7F800001u, 0x7FC00001u},
      {true, 0xFF800123u, 0x40000000u, 0xFFC00123u},
      {true, 0x40000000u, 0xFF800123u, 0xFFC00123u},
      {false, 0x00000001u, 0x00000001u, 0x00000002u},  // denormals are kept
  };
  for (const FloatOp& op : kOps) {
    for (const Special& c : kCases) {
      if (c.sub != op.sub) continue;
      for (int len : {1, 40}) {
        std::vector<float> a(len, 1.0f), b(len, 2.0f), d(len);
        a[len - 1] = FromBits(c.a);
        b[len - 1] = FromBits(c.b);
        a[0] = FromBits(c.a);
        b[0] = FromBits(c.b);
        ASSERT_EQ(op.real(a.data(), b.data(), d.data(), len), tulStsNoErr);
        EXPECT_EQ(Bits(d[0]), c.want) << op.name << std::hex << " a=" << c.a << " b=" << c.b;
        EXPECT_EQ(Bits(d[len - 1]), c.want) << op.name << std::hex << " a=" << c.a << " b=" << c.b;
        ASSERT_EQ(op.realI(a.data(), b.data(), len), tulStsNoErr);
        EXPECT_EQ(Bits(b[0]), c.want) << op.name << " in place";
        EXPECT_EQ(Bits(b[len - 1]), c.want) << op.name << " in place";
      }
    }
  }
}

TEST_P(AddSubFloat, FollowsTheCallersRoundingMode) {
  ScopedMxcsr keep(ReadMxcsr());  // the rounding mode and the denormal controls back when the test ends
  const float tiny = std::ldexp(1.0f, -30);
  struct Mode {
    int mode;
    uint32_t sum, difference;  // 1 + 2^-30 and 1 - 2^-30
  };
  const Mode kModes[] = {{FE_TONEAREST, 0x3F800000u, 0x3F800000u},
                         {FE_UPWARD, 0x3F800001u, 0x3F800000u},
                         {FE_DOWNWARD, 0x3F800000u, 0x3F7FFFFFu},
                         {FE_TOWARDZERO, 0x3F800000u, 0x3F7FFFFFu}};
  for (const Mode& m : kModes) {
    for (int len : {1, 40}) {
      std::vector<float> one(2 * len, 1.0f), small(2 * len, tiny), d(len), dc(2 * len), in(one.begin(), one.begin() + len);
      ASSERT_EQ(std::fesetround(m.mode), 0);
      const StatusCode s1 = tulsAdd_32f(one.data(), small.data(), d.data(), len);
      const StatusCode s2 = tulsSub_32fc(reinterpret_cast<const Complex32f*>(small.data()),
                                         reinterpret_cast<const Complex32f*>(one.data()),
                                         reinterpret_cast<Complex32f*>(dc.data()), len);
      const StatusCode s3 = tulsSub_32f_I(small.data(), in.data(), len);
      std::fesetround(FE_TONEAREST);
      ASSERT_EQ(s1, tulStsNoErr);
      ASSERT_EQ(s2, tulStsNoErr);
      ASSERT_EQ(s3, tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(Bits(d[i]), m.sum) << "mode " << m.mode << " len " << len;
        ASSERT_EQ(Bits(in[i]), m.difference) << "mode " << m.mode << " len " << len;
      }
      for (float x : dc) ASSERT_EQ(Bits(x), m.difference) << "mode " << m.mode << " complex len " << len;
    }
  }
}

TEST_P(AddSubFloat, FollowsTheCallersDenormalControls) {
  ScopedMxcsr keep(ReadMxcsr());  // the rounding mode and the denormal controls back when the test ends
  const float denormal = FromBits(0x00000003u), smallest = FromBits(0x00000001u);
  for (int len : {1, 40}) {
    std::vector<float> a(len, denormal), b(len, 0.0f), c(len, smallest), d(len);
    _mm_setcsr(_mm_getcsr() | 0x0040u);  // denormals are zero
    ASSERT_EQ(tulsAdd_32f(a.data(), b.data(), d.data(), len), tulStsNoErr);
    for (float x : d) EXPECT_EQ(Bits(x), 0u);
    _mm_setcsr(_mm_getcsr() & ~0x0040u);
    _mm_setcsr(_mm_getcsr() | 0x8000u);  // flush to zero: 3 - 1 smallest denormals is a denormal result
    ASSERT_EQ(tulsSub_32f(c.data(), a.data(), d.data(), len), tulStsNoErr);
    for (float x : d) EXPECT_EQ(Bits(x), 0u);
    _mm_setcsr(_mm_getcsr() & ~0x8000u);
    ASSERT_EQ(tulsSub_32f(c.data(), a.data(), d.data(), len), tulStsNoErr);
    for (float x : d) EXPECT_EQ(Bits(x), 2u);
  }
}

TEST_P(AddSubFloat, RealFormsTestPointersFirst) {
  Placed<float> a(8, 0), b(8, 0), d(8, 0);
  for (const FloatOp& op : kOps) {
    for (int len : {0, -1, 5}) {
      EXPECT_EQ(op.real(nullptr, b.ptr(), d.ptr(), len), tulStsNullPtrErr);
      EXPECT_EQ(op.real(a.ptr(), nullptr, d.ptr(), len), tulStsNullPtrErr);
      EXPECT_EQ(op.real(a.ptr(), b.ptr(), nullptr, len), tulStsNullPtrErr);
      EXPECT_EQ(op.realI(nullptr, d.ptr(), len), tulStsNullPtrErr);
      EXPECT_EQ(op.realI(a.ptr(), nullptr, len), tulStsNullPtrErr);
    }
    for (int len : {0, -1, INT_MIN}) {
      EXPECT_EQ(op.real(a.ptr(), b.ptr(), d.ptr(), len), tulStsSizeErr);
      EXPECT_EQ(op.realI(a.ptr(), d.ptr(), len), tulStsSizeErr);
    }
  }
  EXPECT_TRUE(d.untouchedOutside(0));
}

// The complex forms test the length before the pointers and double it in 32-bit arithmetic: from 2^30 complex
// elements on the doubled count is below 1 and the real form rejects it (the pointer check first).
TEST_P(AddSubFloat, ComplexFormsTestLengthFirst) {
  Placed<float> a(8, 0), b(8, 0), d(8, 0);
  const auto* ca = reinterpret_cast<const Complex32f*>(a.ptr());
  const auto* cb = reinterpret_cast<const Complex32f*>(b.ptr());
  auto* cd = reinterpret_cast<Complex32f*>(d.ptr());
  for (const FloatOp& op : kOps) {
    for (int len : {0, -1, INT_MIN}) {
      EXPECT_EQ(op.cplx(nullptr, nullptr, nullptr, len), tulStsSizeErr);
      EXPECT_EQ(op.cplx(ca, cb, cd, len), tulStsSizeErr);
      EXPECT_EQ(op.cplxI(nullptr, nullptr, len), tulStsSizeErr);
      EXPECT_EQ(op.cplxI(ca, cd, len), tulStsSizeErr);
    }
    EXPECT_EQ(op.cplx(nullptr, cb, cd, 1), tulStsNullPtrErr);
    EXPECT_EQ(op.cplx(ca, nullptr, cd, 1), tulStsNullPtrErr);
    EXPECT_EQ(op.cplx(ca, cb, nullptr, 1), tulStsNullPtrErr);
    EXPECT_EQ(op.cplxI(nullptr, cd, 1), tulStsNullPtrErr);
    EXPECT_EQ(op.cplxI(ca, nullptr, 1), tulStsNullPtrErr);
    for (int len : {1 << 30, (1 << 30) + 1, INT_MAX}) {
      EXPECT_EQ(op.cplx(ca, cb, cd, len), tulStsSizeErr) << len;
      EXPECT_EQ(op.cplxI(ca, cd, len), tulStsSizeErr) << len;
      EXPECT_EQ(op.cplx(nullptr, cb, cd, len), tulStsNullPtrErr) << len;
      EXPECT_EQ(op.cplxI(ca, nullptr, len), tulStsNullPtrErr) << len;
    }
  }
  EXPECT_TRUE(d.untouchedOutside(0));
}

TEST_P(AddSubFloat, IndexFormsStepByElement) {
  std::vector<Complex32f> a(8), b(8), d(8, Complex32f{-7.0f, -7.0f});
  for (int i = 0; i < 8; ++i) {
    a[i] = {static_cast<float>(i), static_cast<float>(10 * i)};
    b[i] = {static_cast<float>(100 * i), static_cast<float>(1000 * i)};
  }
  ASSERT_EQ(tulsSub_32fc_Idx(a.data(), 1, b.data(), 2, d.data(), 3, 2), tulStsNoErr);
  EXPECT_EQ(d[2].re, -7.0f);
  EXPECT_EQ(d[3].re, 200.0f - 1.0f);
  EXPECT_EQ(d[3].im, 2000.0f - 10.0f);
  EXPECT_EQ(d[4].re, 300.0f - 2.0f);
  EXPECT_EQ(d[5].re, -7.0f);
  std::vector<float> x = {1, 2, 3, 4}, y = {10, 20, 30, 40};
  ASSERT_EQ(tulsAdd_32f_I_Idx(x.data(), 1, y.data(), 2, 2), tulStsNoErr);
  EXPECT_EQ(y, (std::vector<float>{10, 20, 32, 43}));
}

QUILLON_AT_EVERY_LEVEL(AddSubFloat);

}  // namespace
}  // namespace quillon::test
