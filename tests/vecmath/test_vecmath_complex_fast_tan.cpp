// The fast path of the complex tangent and hyperbolic tangent (Tan, Tanh of 32fc vectors) on inputs of every
// magnitude against the element loop it stands in for (the same library with the fast path switched off), at every
// level: dst bits and MXCSR after the call, each element alone in a call (so its own flags show) and in every lane
// of a block of ordinary elements. The classes: a hyperbolic part beyond 100 (a result of +-1 and a signed zero,
// whose sign comes from sin y cos y of the circular part y, near the multiples of pi/2 too), the band where the
// element step's double of the circular part may itself be zero, results that narrow to subnormals or zeros, and
// random data of every exponent. The large-argument results are also checked against an independent long-double
// evaluation of the sign.
#include <cmath>
#include <cstring>
#include <vector>

#include "vecmath_test.h"

namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
}

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);

struct Outcome {
  int status;
  uint32_t mxcsr;
  std::vector<Complex32f> dst;
};

Outcome Call(CFn f, const std::vector<Complex32f>& src, bool fast, uint32_t mxcsr) {
  Outcome o;
  o.dst.assign(src.size(), Complex32f{-7.0f, -7.0f});
  vecmath::SetComplexFastPathForTesting(fast);
  {
    ScopedMxcsr scope(mxcsr);
    o.status = f(src.data(), o.dst.data(), static_cast<int>(src.size()));
    o.mxcsr = ReadMxcsr();
  }
  vecmath::SetComplexFastPathForTesting(true);
  return o;
}

// The fast path against the element loop: status, MXCSR at exit, every bit of dst. Returns the fast outcome.
Outcome ExpectSame(const char* name, CFn f, const std::vector<Complex32f>& src, uint32_t mxcsr = 0x1F80) {
  const Outcome fast = Call(f, src, true, mxcsr), slow = Call(f, src, false, mxcsr);
  EXPECT_EQ(fast.status, slow.status) << name;
  EXPECT_EQ(fast.mxcsr, slow.mxcsr) << name << std::hex << " mxcsr " << fast.mxcsr << " vs " << slow.mxcsr
                                    << std::hexfloat << " at (" << src[0].re << ", " << src[0].im << ")";
  for (size_t i = 0; i < src.size(); ++i) {
    if (std::memcmp(&fast.dst[i], &slow.dst[i], sizeof(Complex32f)) != 0) {
      ADD_FAILURE() << name << std::hexfloat << "(" << src[i].re << ", " << src[i].im << ") at " << i << ": "
                    << fast.dst[i].re << ", " << fast.dst[i].im << " against " << slow.dst[i].re << ", "
                    << slow.dst[i].im;
      break;
    }
  }
  return fast;
}

// Each element alone (the precision flag clear before the call, then raised) and in each lane of a block of
// moderate elements.
void ExpectSameEverywhere(const char* name, CFn f, Complex32f z) {
  ExpectSame(name, f, {z});
  ExpectSame(name, f, {z}, 0x1F80 | 0x20);
  ExpectSame(name, f, {z, z, z, z, z});
  for (int lane = 0; lane < 4; ++lane) {
    std::vector<Complex32f> block = {{0.75f, -1.25f}, {-0.5f, 2.0f}, {1.5f, 0.25f}, {-3.0f, -0.5f}, {2.5f, 1.0f}};
    block[lane] = z;
    ExpectSame(name, f, block);
  }
}

// The sign bit of sin y cos y in long double (an independent reference for the sign of the zero part).
bool SinCosNegative(float y) {
  const long double v = std::sin(static_cast<long double>(y)) * std::cos(static_cast<long double>(y));
  return std::signbit(v);
}

class ComplexFastTanTest : public VmLevelTest {};

// |x| > 100 (x the hyperbolic part): +-1 and a zero with the sign of sin y cos y, with y close to the multiples of
// pi/2 (the sign changes there), tiny and subnormal, and from moderate to 2^30. Both Tanh (x real) and Tan (x
// imaginary).
TEST_P(ComplexFastTanTest, LargeHyperbolicPart) {
  const float xs[] = {100.5f, -101.0f, 250.0f, -319.5f, 320.0f, 511.9f, -512.0f, 1e4f, -3e38f, 0x1.fffffep127f};
  const float ys[] = {1.0f,        -2.0f,       1.5707963f,  1.5707964f,    -3.1415925f, 3.1415927f, 4.712389f,
                      -4.7123890f, 1e-20f,      -1e-40f,     0x1p-149f,     0.5f,        1e6f,       -1048577.0f,
                      0x1p30f,     -0x1.fffffep29f, 12345.678f, 7.0f,
                      // beyond 2^30, the two closest to a multiple of pi/2 among them
                      0x1.000002p30f, -3e9f, 1e20f, -0x1.fffffep127f, 0x1.f37c8ap+95f, -0x1.47d0fep+34f};
  for (float x : xs) {
    for (float y : ys) {
      const Outcome th = ExpectSame("Tanh", tulsTanh_32fc_A24, {{x, y}});
      EXPECT_EQ(Bits(th.dst[0].re), Bits(std::copysign(1.0f, x))) << x << ", " << y;
      EXPECT_EQ(Bits(th.dst[0].im), SinCosNegative(y) ? 0x80000000u : 0u) << x << ", " << y;
      const Outcome t = ExpectSame("Tan", tulsTan_32fc_A24, {{y, x}});
      EXPECT_EQ(Bits(t.dst[0].re), SinCosNegative(y) ? 0x80000000u : 0u) << y << ", " << x;
      EXPECT_EQ(Bits(t.dst[0].im), Bits(std::copysign(1.0f, x))) << y << ", " << x;
      ExpectSameEverywhere("Tanh", tulsTanh_32fc_A24, {x, y});
      ExpectSameEverywhere("Tan", tulsTan_32fc_A24, {y, x});
    }
  }
}

// 320 < |x| < 512: the element step's double of the circular part is zero when sin y cos y is small enough (then
// the element may raise no flag at all), nonzero otherwise; either way the element loop's flags.
TEST_P(ComplexFastTanTest, CircularPartNearTheDoubleUnderflow) {
  const float xs[] = {320.5f, 330.0f, -372.0f, 380.0f, 400.0f, -450.0f, 500.0f, 511.5f};
  const float ys[] = {0x1p-149f, -1e-42f, 1e-38f, 1e-30f, -1e-10f, 1e-3f, 0.5f, -1.0f, 3.1415927f};
  for (float x : xs) {
    for (float y : ys) {
      ExpectSameEverywhere("Tanh", tulsTanh_32fc_A24, {x, y});
      ExpectSameEverywhere("Tan", tulsTan_32fc_A24, {y, x});
    }
  }
}

// Parts that narrow to subnormals or zeros: a tiny argument part, or the circular part beyond |x| ~ 44; also the
// binade just above the smallest normal.
TEST_P(ComplexFastTanTest, TinyResultParts) {
  const Complex32f cases[] = {
      {1e-40f, 0.5f},   {-0x1p-149f, 2.0f},  {0x1.8p-126f, -1.0f}, {3e-39f, 1e-39f},  {1e-45f, -1e-45f},
      {50.0f, 1.0f},    {-60.0f, -2.5f},     {44.0f, 0.3f},        {80.0f, 1e-20f},   {99.5f, -7.0f},
      {0.5f, 1e-41f},   {-2.0f, 0x1p-130f},  {30.0f, 1e-30f},      {1e-30f, 1e-30f},  {0x1p-126f, 0x1p-126f},
      {20.0f, 1e-36f},  {46.0f, 1.5707964f}, {1e-39f, 1.5707964f}, {-5e-39f, 3.0f},   {0x1.2p-126f, 1.0f},
  };
  for (const Complex32f& z : cases) {
    ExpectSameEverywhere("Tanh", tulsTanh_32fc_A24, z);
    ExpectSameEverywhere("Tan", tulsTan_32fc_A24, {z.im, z.re});
  }
}

// Circular parts beyond 2^30 beside hyperbolic parts of every size (the general formula below 100), the floats
// closest to a multiple of pi/2 among them.
TEST_P(ComplexFastTanTest, LargeCircularPart) {
  const float xs[] = {1e-40f, -0x1p-126f, 1e-20f, -0.5f, 1.0f, 3.0f, -20.0f, 45.0f, 99.0f, -150.0f, 600.0f};
  const float ys[] = {0x1.000002p30f, -0x1.2p31f, 3e9f, -1e15f, 1e20f, 0x1.f37c8ap+95f, -0x1.47d0fep+34f,
                      0x1.921fb6p+100f, -0x1.fffffep127f, 0x1p127f};
  for (float x : xs) {
    for (float y : ys) {
      ExpectSameEverywhere("Tanh", tulsTanh_32fc_A24, {x, y});
      ExpectSameEverywhere("Tan", tulsTan_32fc_A24, {y, x});
    }
  }
}

// Random parts of every exponent and sign (no zeros, infinities or NaNs), and random hyperbolic parts in
// [100, 2^128) or below 2^-120, in long calls, with the precision flag clear and raised before the call.
TEST_P(ComplexFastTanTest, RandomDataOfEveryExponent) {
  const int n = LightSweep() ? 400 : 4000;
  Rng rng(71);
  auto finite = [&rng](int lo, int hi) {  // biased exponent field in [lo, hi]
    const uint32_t e = static_cast<uint32_t>(lo) + rng.Next() % static_cast<uint32_t>(hi - lo + 1);
    return FromBits((rng.Next() & 0x807FFFFFu) | (e << 23) | (e == 0 ? 1u : 0u));
  };
  std::vector<Complex32f> any(n), large(n), tiny(n);
  for (int i = 0; i < n; ++i) {
    any[i] = {finite(0, 254), finite(0, 254)};
    large[i] = {finite(133, 254), finite(0, 254)};
    tiny[i] = {finite(0, 7), finite(0, 140)};
  }
  for (uint32_t csr : {0x1F80u, 0x1F80u | 0x20u}) {
    for (const auto* v : {&any, &large, &tiny}) {
      ExpectSame("Tanh", tulsTanh_32fc_A24, *v, csr);
      std::vector<Complex32f> swapped(*v);
      for (Complex32f& z : swapped) z = {z.im, z.re};
      ExpectSame("Tan", tulsTan_32fc_A24, swapped, csr);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexFastTanTest);

}  // namespace
}  // namespace quillon::test
