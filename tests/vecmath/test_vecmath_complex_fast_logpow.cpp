// The fast path of the complex decimal logarithm and the powers (Log10, Pow, Powx of 32fc vectors) against the
// element loop on the same inputs, at every level: dst bits, status, error-hook calls (index, arrays) and MXCSR after
// the call, on random data of moderate and full range, special values mixed into blocks, inputs found by search
// whose results lie next to a float rounding boundary or a float value, overflowing results, in-place calls, and
// non-default MXCSR controls (which must leave the call to the element loop).
#include <random>
#include <vector>

#include "vecmath_test.h"

namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
}

namespace quillon::test {
namespace {

struct HookCall {
  int index;
  const void* src1;
  const void* src2;
  bool operator==(const HookCall&) const = default;
};
std::vector<HookCall> g_hooks;
void RecordHook(int status, int index, const void* s1, const void* s2, void*, void*, const char*) {
  EXPECT_EQ(status, tulStsOverflow);
  g_hooks.push_back({index, s1, s2});
}

enum Fn { kLog10, kPow, kPowx };
constexpr const char* kFnName[] = {"Log10", "Pow", "Powx"};

struct Outcome {
  std::vector<Complex32f> dst;
  int status;
  uint32_t mxcsr;
  std::vector<HookCall> hooks;
};

// One call on z (and w, or w[0] as Powx's constant), with the fast path on or off, MXCSR `csr` at entry.
// inPlace: dst is the array of z.
Outcome RunCall(Fn fn, std::vector<Complex32f> z, const std::vector<Complex32f>& w, bool fast, uint32_t csr,
            bool inPlace = false) {
  vecmath::SetComplexFastPathForTesting(fast);
  vecmath::SetMathErrorHookForTesting(&RecordHook);
  g_hooks.clear();
  const int n = static_cast<int>(z.size());
  std::vector<Complex32f> out(z.size(), Complex32f{-7.0f, -7.0f});
  Complex32f* dst = inPlace ? z.data() : out.data();
  Outcome o;
  {
    ScopedMxcsr scope(csr);
    switch (fn) {
      case kLog10: o.status = tulsLog10_32fc_A24(z.data(), dst, n); break;
      case kPow: o.status = tulsPow_32fc_A24(z.data(), w.data(), dst, n); break;
      case kPowx: o.status = tulsPowx_32fc_A24(z.data(), w[0], dst, n); break;
    }
    o.mxcsr = ReadMxcsr();
  }
  vecmath::SetMathErrorHookForTesting(nullptr);
  vecmath::SetComplexFastPathForTesting(true);
  o.dst = inPlace ? z : out;
  // The arrays the hook named, as offsets from the caller's arrays (the in-place run's dst is z).
  o.hooks = g_hooks;
  for (HookCall& h : o.hooks) {
    auto rel = [&](const void* p) -> const void* {
      if (p == z.data()) return reinterpret_cast<const void*>(1);
      if (!w.empty() && p == w.data()) return reinterpret_cast<const void*>(2);
      return p;
    };
    h.src1 = rel(h.src1);
    h.src2 = rel(h.src2);
  }
  return o;
}

// Fast path against the element loop: every bit of the outcome.
void ExpectSame(Fn fn, const std::vector<Complex32f>& z, const std::vector<Complex32f>& w, const char* what,
                uint32_t csr = 0x1F80) {
  const Outcome slow = RunCall(fn, z, w, false, csr), fast = RunCall(fn, z, w, true, csr);
  ASSERT_EQ(slow.dst.size(), fast.dst.size());
  int diffs = 0;
  for (size_t i = 0; i < z.size() && diffs < 5; ++i) {
    if (Bits(slow.dst[i].re) != Bits(fast.dst[i].re) || Bits(slow.dst[i].im) != Bits(fast.dst[i].im)) {
      ++diffs;
      const Complex32f wi = fn == kPow ? w[i] : (fn == kPowx ? w[0] : Complex32f{0, 0});
      ADD_FAILURE() << kFnName[fn] << " " << what << " element " << i << " z=(" << std::hexfloat << z[i].re << ", "
                    << z[i].im << ") w=(" << wi.re << ", " << wi.im << "): element loop (" << slow.dst[i].re << ", "
                    << slow.dst[i].im << "), fast (" << fast.dst[i].re << ", " << fast.dst[i].im << ")";
    }
  }
  EXPECT_EQ(slow.status, fast.status) << kFnName[fn] << " " << what;
  EXPECT_EQ(slow.mxcsr, fast.mxcsr) << kFnName[fn] << " " << what;
  EXPECT_TRUE(slow.hooks == fast.hooks) << kFnName[fn] << " " << what << ": " << slow.hooks.size() << " hook calls, "
                                        << fast.hooks.size() << " on the fast path";
  // In place gives the same as separate arrays.
  const Outcome inPlace = RunCall(fn, z, w, true, csr, true);
  for (size_t i = 0; i < z.size(); ++i) {
    ASSERT_EQ(Bits(inPlace.dst[i].re), Bits(slow.dst[i].re)) << kFnName[fn] << " " << what << " in place, " << i;
    ASSERT_EQ(Bits(inPlace.dst[i].im), Bits(slow.dst[i].im)) << kFnName[fn] << " " << what << " in place, " << i;
  }
}

void ExpectSameAll(const std::vector<Complex32f>& z, const std::vector<Complex32f>& w, const char* what) {
  ExpectSame(kLog10, z, w, what);
  ExpectSame(kPow, z, w, what);
  for (const Complex32f c : {w[0], Complex32f{2.0f, 0.0f}, Complex32f{0.5f, -1.5f}, Complex32f{-3.0f, 0.25f},
                             Complex32f{0.0f, 1.0f}, Complex32f{1e-3f, 7.0f}}) {
    ExpectSame(kPowx, z, {c}, what);
  }
}

float FullRange(std::mt19937& g) {
  for (;;) {
    const float v = FromBits(static_cast<uint32_t>(g()));
    if (std::isfinite(v)) return v;
  }
}

class ComplexFastLogPowTest : public VmLevelTest {};

TEST_P(ComplexFastLogPowTest, RandomModerateAndFullRange) {
  std::mt19937 g(4242);
  std::uniform_real_distribution<float> moderate(-10.0f, 10.0f), small(-3.0f, 3.0f);
  const int n = LightSweep() ? 301 : 4099;  // not a multiple of 4: a partial last block
  std::vector<Complex32f> z(n), w(n);
  for (int i = 0; i < n; ++i) {
    z[i] = {moderate(g), moderate(g)};
    w[i] = {small(g), small(g)};
  }
  ExpectSameAll(z, w, "moderate");
  for (int i = 0; i < n; ++i) {
    z[i] = {FullRange(g), FullRange(g)};
    w[i] = i % 2 ? Complex32f{FullRange(g), FullRange(g)} : Complex32f{small(g), small(g)};
  }
  ExpectSameAll(z, w, "full range");
  // Bases near the unit circle (|z| - 1 tiny: the logarithm's real part small, pow's modulus near 1).
  for (int i = 0; i < n; ++i) {
    const float a = moderate(g);
    z[i] = {std::cos(a), std::sin(a)};
    if (i % 3 == 1) z[i].re = std::nextafter(z[i].re, 2.0f);
  }
  ExpectSameAll(z, w, "unit circle");
}

TEST_P(ComplexFastLogPowTest, SpecialValuesInsideBlocks) {
  const float inf = INFINITY, nan = NAN;
  const float parts[] = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p-149f, -0x1p-140f, 0x1.fffffep127f, -3.5f, inf, -inf, nan,
                         -nan, 0.75f, 1e-20f, 1e20f};
  std::vector<Complex32f> z, w;
  std::mt19937 g(99);
  std::uniform_real_distribution<float> moderate(-2.0f, 2.0f);
  for (float a : parts) {
    for (float b : parts) {
      // Each special element between two ordinary ones, so the blocks mix fast and element-loop lanes.
      z.push_back({moderate(g), moderate(g)});
      w.push_back({moderate(g), moderate(g)});
      z.push_back({a, b});
      w.push_back({moderate(g), moderate(g)});
      z.push_back({moderate(g), moderate(g)});
      w.push_back({b, a});
    }
  }
  ExpectSameAll(z, w, "special values");
}

// Inputs whose element-loop results (before narrowing) lie within a few hundred double ulps of a float midpoint or
// a float value, found by searching random inputs with the element step's routine: the fast path must hand them to
// the element step.
TEST_P(ComplexFastLogPowTest, NearRoundingBoundaries) {
  const std::vector<Complex32f> log10 = {
      {0x1.3d4d2p+1f, -0x1.a39b3p+0f},    {-0x1.884c54p-1f, -0x1.4902p-1f}, {-0x1.cc5c86p-1f, -0x1.c02866p-2f},
      {-0x1.2b3dacp-1f, 0x1.9f734p-1f},   {-0x1.f308e8p+1f, -0x1.a530ap+0f}, {0x1.f6cfccp-1f, 0x1.82405cp-3f},
      {-0x1.2ece68p+3f, -0x1.247a1cp+2f}, {-0x1.9f734p-1f, 0x1.2b3dacp-1f}, {0x1.5843cep-2f, -0x1.e2329p-1f},
      {0x1.93badp+1f, 0x1.139d1p+1f},    {0x1.0937cp+0f, 0x1.d9818p+1f},
  };
  ExpectSame(kLog10, log10, {}, "near boundaries");
  const std::vector<Complex32f> base = {
      {0x1.dd2234p+1f, 0x1.4fdc3ap+0f},  {0x1.4e1fbap+1f, 0x1.a85806p+1f},  {0x1.834b34p+1f, -0x1.ea0366p+0f},
      {-0x1.9e1aap-1f, -0x1.a19156p+1f}, {0x1.c8d99ap-4f, -0x1.7f40cep-2f}, {0x1.42927ap+0f, 0x1.15b34p+0f},
      {-0x1.561f9ap-2f, 0x1.59c986p+1f}, {-0x1.976f66p+0f, 0x1.116f2p+0f},  {-0x1.53245ap+1f, -0x1.d4b01ep+0f},
      {0x1.22ddfap+0f, 0x1.a07a4ep+1f},  {-0x1.652ed4p+0f, -0x1.6f9a06p+0f}, {0x1.27eeep+1f, -0x1.bbfa96p+1f},
  };
  const std::vector<Complex32f> exponent = {
      {-0x1.59a982p+1f, 0x1.6b0b0ep+0f}, {0x1.bccccp-1f, -0x1.fc6ac6p+1f},  {0x1.03fc3ap+1f, 0x1.be787ap+1f},
      {0x1.32fc3ap+1f, -0x1.805ae2p+1f}, {-0x1.007eb4p-1f, 0x1.6f67b4p+0f}, {0x1.b1f70ep+1f, 0x1.8c1306p+0f},
      {0x1.c4dfp-1f, 0x1.305a34p-1f},    {-0x1.aa0c3ep+0f, 0x1.be2bap+1f},  {-0x1.f2b36ep+0f, 0x1.b8b346p+1f},
      {-0x1.1de73ep+1f, -0x1.8020f4p+0f}, {-0x1.d02526p+0f, 0x1.178bf4p-1f}, {0x1.388766p+1f, -0x1.07b5e6p-1f},
  };
  ExpectSame(kPow, base, exponent, "near boundaries");
  for (size_t i = 0; i < base.size(); ++i) ExpectSame(kPowx, base, {exponent[i]}, "near boundaries");
}

// Results beyond the float range (status 12 and one hook call per element whose operand parts are all finite and
// nonzero), in the middle of blocks, and the ones that are not reported (a zero exponent part).
TEST_P(ComplexFastLogPowTest, OverflowReportsInIndexOrder) {
  std::vector<Complex32f> z, w;
  for (int i = 0; i < 23; ++i) {
    z.push_back({1.5f + 0.01f * i, 0.5f});
    w.push_back({2.0f, 0.25f});
  }
  z[5] = {1e10f, 1e10f};
  w[5] = {5.0f, 0.5f};  // |z^w| about 1e51: both parts infinite
  z[6] = {1e10f, 1e10f};
  w[6] = {5.0f, 0.0f};  // beyond the range but the exponent has a zero part: not reported
  z[13] = {-8.0f, 3.0f};
  w[13] = {60.0f, 1.0f};
  z[21] = {3.0f, 0.0f};
  w[21] = {100.0f, 1.0f};  // a zero base part: not reported
  const Outcome slow = RunCall(kPow, z, w, false, 0x1F80);
  EXPECT_EQ(slow.status, tulStsOverflow);
  ASSERT_EQ(slow.hooks.size(), 2u);
  EXPECT_EQ(slow.hooks[0].index, 5);
  EXPECT_EQ(slow.hooks[1].index, 13);
  ExpectSame(kPow, z, w, "overflow");
  ExpectSame(kPowx, z, {{60.0f, 1.0f}}, "overflow");  // several reports, the hook naming src twice
  ExpectSame(kPowx, z, {{60.0f, 0.0f}}, "overflow");  // none
}

// MXCSR: the caller's flags in, the precision flag exactly as the element loop leaves it (including calls where every
// element is exact), and calls under non-default controls (rounding mode, flush-to-zero, denormals-are-zero, an
// unmasked exception) take the element loop: their results equal the element loop's under the same controls.
TEST_P(ComplexFastLogPowTest, MxcsrFlagsAndNonDefaultControls) {
  std::mt19937 g(5);
  std::uniform_real_distribution<float> moderate(-4.0f, 4.0f);
  std::vector<Complex32f> z(41), w(41);
  for (size_t i = 0; i < z.size(); ++i) {
    z[i] = {moderate(g), moderate(g)};
    w[i] = {moderate(g) * 0.5f, moderate(g) * 0.5f};
  }
  z[3] = {1e-30f, 1e-30f};  // a subnormal result part for pow (underflow raised by the element step)
  w[3] = {1.3f, 0.2f};
  const std::vector<Complex32f> exact(9, Complex32f{1.0f, 0.0f});  // log10(1) = (+0, +0): no inexact anywhere
  for (uint32_t flags : {0u, 0x01u, 0x20u, 0x3Fu}) {
    ExpectSame(kLog10, z, w, "flags in", 0x1F80 | flags);
    ExpectSame(kPow, z, w, "flags in", 0x1F80 | flags);
    ExpectSame(kLog10, exact, w, "exact elements", 0x1F80 | flags);
    ExpectSame(kPowx, exact, {{2.0f, 0.0f}}, "exact elements", 0x1F80 | flags);
  }
  const uint32_t controls[] = {
      0x1F80 | 0x2000,  // round down
      0x1F80 | 0x4000,  // round up
      0x1F80 | 0x6000,  // round toward zero
      0x1F80 | 0x8000,  // flush to zero
      0x1F80 | 0x0040,  // denormals are zero
      0x1F80 & ~0x0200u,  // divide-by-zero unmasked (log10 of 0 is not among these elements)
  };
  for (uint32_t c : controls) {
    ExpectSame(kLog10, z, w, "non-default controls", c);
    ExpectSame(kPow, z, w, "non-default controls", c);
    ExpectSame(kPowx, z, {{0.75f, -1.25f}}, "non-default controls", c);
  }
  // The directed roundings change results: the comparison above would show a fast path that ignored them.
  const Outcome nearest = RunCall(kLog10, z, w, true, 0x1F80), up = RunCall(kLog10, z, w, true, 0x1F80 | 0x4000);
  int differ = 0;
  for (size_t i = 0; i < z.size(); ++i) differ += Bits(nearest.dst[i].re) != Bits(up.dst[i].re);
  EXPECT_GT(differ, 5);
}

QUILLON_AT_EVERY_LEVEL(ComplexFastLogPowTest);

}  // namespace
}  // namespace quillon::test
