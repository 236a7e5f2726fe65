// The double-precision fast path of the complex element-loop functions (Sin, Cos, Tan, Sinh, Cosh, Tanh of 32fc
// vectors) against the element loop it stands in for: the same library with the fast path switched off gives the
// reference. At every level (below l9 both runs take the element loop), on random data of three ranges, special
// values, inputs whose results lie near a float midpoint or on a float value (found by search with glibc's
// long-double functions), every tail length and in place: the same bits, status, hook calls (with the MXCSR flags
// and destination each call sees) and MXCSR at exit. Non-default MXCSR controls and a hook that changes them take
// the element loop.
#include <complex>

#include <string>

#include "vecmath_test.h"

namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
}

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);

struct Fn {
  const char* name;
  CFn fn;
};
const Fn kFns[] = {{"Sin", tulsSin_32fc_A24},   {"Cos", tulsCos_32fc_A24},   {"Tan", tulsTan_32fc_A24},
                   {"Sinh", tulsSinh_32fc_A24}, {"Cosh", tulsCosh_32fc_A24}, {"Tanh", tulsTanh_32fc_A24}};

CFn Get(const std::string& name) {
  for (const Fn& f : kFns) {
    if (name == f.name) return f.fn;
  }
  std::abort();
}

// What a call leaves and what each hook call sees.
struct Seen {
  int index;
  uint32_t mxcsr;
  std::vector<Complex32f> dst;  // the destination when the hook ran
};
struct Outcome {
  int status;
  uint32_t mxcsr;
  std::vector<Complex32f> dst;
  std::vector<Seen> hooks;
};

std::vector<Seen>* g_seen;
Complex32f* g_dst;
int g_len;
uint32_t g_hookSetsMxcsr;  // nonzero: the first hook call writes this MXCSR
bool g_noSeam;             // calls run without a hook seam (nothing recorded)

void Seam(int status, int index, const void*, const void*, void* dst1, void*, const char*) {
  EXPECT_EQ(status, 12);
  EXPECT_EQ(dst1, g_dst);
  g_seen->push_back({index, ReadMxcsr(), std::vector<Complex32f>(g_dst, g_dst + g_len)});
  if (g_hookSetsMxcsr) {
    WriteMxcsr(g_hookSetsMxcsr);
    g_hookSetsMxcsr = 0;
  }
}

// One call on a copy of `src` (in place when asked) under MXCSR `mxcsr`, the fast path on or off.
Outcome Call(CFn f, const std::vector<Complex32f>& src, bool fast, uint32_t mxcsr, bool inPlace = false,
            uint32_t hookSetsMxcsr = 0) {
  Outcome o;
  std::vector<Complex32f> in = src;
  o.dst.assign(src.size(), Complex32f{-7.0f, -7.0f});
  Complex32f* dst = inPlace ? in.data() : o.dst.data();
  g_seen = &o.hooks;
  g_dst = dst;
  g_len = static_cast<int>(src.size());
  g_hookSetsMxcsr = hookSetsMxcsr;
  vecmath::SetComplexFastPathForTesting(fast);
  vecmath::SetMathErrorHookForTesting(g_noSeam ? nullptr : &Seam);
  const uint32_t saved = ReadMxcsr();
  WriteMxcsr(mxcsr);
  o.status = f(in.data(), dst, static_cast<int>(src.size()));
  o.mxcsr = ReadMxcsr();
  WriteMxcsr(saved);
  vecmath::SetMathErrorHookForTesting(nullptr);
  vecmath::SetComplexFastPathForTesting(true);
  if (inPlace) o.dst = in;
  return o;
}

bool SameBits(const std::vector<Complex32f>& a, const std::vector<Complex32f>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex32f)) == 0;
}

// The fast path against the element loop on the same data; returns the first differing element or -1.
void ExpectSame(const char* name, const std::vector<Complex32f>& src, uint32_t mxcsr = 0x1F80, bool inPlace = false,
                uint32_t hookSetsMxcsr = 0) {
  const CFn f = Get(name);
  const Outcome fast = Call(f, src, true, mxcsr, inPlace, hookSetsMxcsr);
  const Outcome slow = Call(f, src, false, mxcsr, inPlace, hookSetsMxcsr);
  EXPECT_EQ(fast.status, slow.status) << name;
  EXPECT_EQ(fast.mxcsr, slow.mxcsr) << name << std::hex << " mxcsr " << fast.mxcsr << " vs " << slow.mxcsr;
  if (!SameBits(fast.dst, slow.dst)) {
    for (size_t i = 0; i < src.size(); ++i) {
      if (std::memcmp(&fast.dst[i], &slow.dst[i], sizeof(Complex32f)) != 0) {
        ADD_FAILURE() << name << "(" << std::hexfloat << src[i].re << ", " << src[i].im << ") at " << i << ": "
                      << fast.dst[i].re << ", " << fast.dst[i].im << " against " << slow.dst[i].re << ", "
                      << slow.dst[i].im;
        break;
      }
    }
  }
  ASSERT_EQ(fast.hooks.size(), slow.hooks.size()) << name;
  for (size_t h = 0; h < fast.hooks.size(); ++h) {
    EXPECT_EQ(fast.hooks[h].index, slow.hooks[h].index) << name;
    EXPECT_EQ(fast.hooks[h].mxcsr, slow.hooks[h].mxcsr) << name << " hook " << h;
    EXPECT_TRUE(SameBits(fast.hooks[h].dst, slow.hooks[h].dst)) << name << ": the destination the hook sees";
  }
}

// ExpectSame without a hook seam installed (the hook calls then have no effect).
void ExpectSameWithoutSeam(const char* name, const std::vector<Complex32f>& src, uint32_t mxcsr = 0x1F80) {
  g_noSeam = true;
  ExpectSame(name, src, mxcsr);
  g_noSeam = false;
}

std::vector<Complex32f> Random(uint64_t seed, int n, float lo, float hi) {
  Rng rng(seed);
  std::vector<Complex32f> v(n);
  for (auto& z : v) z = {rng.Uniform(lo, hi), rng.Uniform(lo, hi)};
  return v;
}
std::vector<Complex32f> RandomBits(uint64_t seed, int n) {
  Rng rng(seed);
  std::vector<Complex32f> v(n);
  for (auto& z : v) z = {FromBits(rng.Next() ^ (rng.Next() << 16)), FromBits(rng.Next() ^ (rng.Next() << 16))};
  return v;
}

class ComplexFastTest : public VmLevelTest {};

TEST_P(ComplexFastTest, RandomDataMatchesTheElementLoop) {
  struct Range {
    float lo, hi;
  };
  const Range ranges[] = {{-4, 4}, {-100, 100}, {-1e-3f, 1e-3f}};
  const int n = LightSweep() ? 301 : 3001;
  for (const Fn& f : kFns) {
    for (int r = 0; r < 3; ++r) ExpectSame(f.name, Random(17 + r, n, ranges[r].lo, ranges[r].hi));
    ExpectSame(f.name, RandomBits(23, n));  // every class of float, overflows and hook calls among them
  }
}

// Specials beside regular elements in every lane position: zeros of either sign, infinities, NaNs, subnormals,
// results beyond the float range, arguments beyond the fast reduction, results on float values.
TEST_P(ComplexFastTest, SpecialValuesInEveryLane) {
  const float specials[] = {0.0f,   -0.0f,  INFINITY, -INFINITY, NAN,     1e-40f,  -1e-45f, 1e-30f,  100.0f,
                            -95.0f, 89.0f,  1e6f,     -1048577.0f, 3e38f, 1e-10f,  1.5707964f, 3.1415927f, 0.5f};
  std::vector<Complex32f> src;
  for (float a : specials) {
    for (float b : specials) {
      for (int lane = 0; lane < 4; ++lane) {
        for (int k = 0; k < 4; ++k) src.push_back(k == lane ? Complex32f{a, b} : Complex32f{0.75f, -1.25f});
      }
    }
  }
  for (const Fn& f : kFns) ExpectSame(f.name, src);
}

// Results within the acceptance distance of a float midpoint take the element step (the reference part, from
// glibc's long-double functions, is checked to be there), in each lane of a block of otherwise fast elements.
TEST_P(ComplexFastTest, NearMidpointResultsTakeTheElementStep) {
  struct Near {
    const char* fn;
    float x, y;
  };
  const Near cases[] = {
      {"Sin", 0x1.52f888p+1, 0x1.b57p-1},       {"Sin", 0x1.75e1fcp+2, -0x1.5dd0cp+2},
      {"Sin", -0x1.cdb0f8p+1, 0x1.827ap+0},     {"Sin", -0x1.5b5bfp+1, 0x1.a48dfp-1},
      {"Cos", -0x1.58ec8cp+1, 0x1.6d5558p+2},   {"Cos", 0x1.2194b4p+2, 0x1.2ca54p-2},
      {"Cos", -0x1.760278p+1, 0x1.dada18p+1},   {"Cos", -0x1.9f3818p+0, -0x1.eb1ap-5},
      {"Tan", -0x1.77032cp+1, -0x1.02441p-1},   {"Tan", -0x1.34b652p+2, -0x1.8085fp+0},
      {"Tan", -0x1.58791cp+1, -0x1.62892cp+2},  {"Tan", -0x1.71ec2p-1, 0x1.e6581p+0},
      {"Sinh", -0x1.627442p+2, -0x1.86ccp+1},   {"Sinh", -0x1.ba4aep-1, -0x1.bf9cccp+1},
      {"Sinh", 0x1.76b55p+2, 0x1.586fd8p+1},    {"Sinh", 0x1.e5422p-1, 0x1.9bfa8p-3},
      {"Cosh", 0x1.1c78ap-2, -0x1.86bd94p+1},   {"Cosh", 0x1.963dep-1, -0x1.965538p+0},
      {"Cosh", -0x1.3a4b28p+2, 0x1.5dde6p+2},   {"Cosh", 0x1.c8692p+0, 0x1.25f62p+2},
      {"Tanh", 0x1.47e71p+0, 0x1.e23778p+0},    {"Tanh", -0x1.53c1dap+1, 0x1.18f47cp+2},
      {"Tanh", 0x1.3a4be8p+2, -0x1.00a918p+1},  {"Tanh", -0x1.71697p+2, 0x1.018c78p+2},
      // within 2 double ulps of a midpoint (0: the long-double value rounds to the midpoint itself)
      {"Sin", 0x1.d6d2cp+0, -0x1.5390dcp+2},    {"Sin", 0x1.78a798p+2, 0x1.1d2bc8p+2},
      {"Cos", -0x1.4dd798p+2, 0x1.1e75bp+2},    {"Cos", -0x1.0f0a6ep+2, -0x1.481102p+2},
      {"Tan", 0x1.32e5ap+2, 0x1.b1529p+1},      {"Tan", 0x1.5e26e8p+2, 0x1.df92c8p+1},
      {"Sinh", 0x1.4a21ep+0, -0x1.58253ap+2},   {"Sinh", -0x1.28fdcp-3, -0x1.70adacp+2},
      {"Cosh", 0x1.b17b8p-2, -0x1.059d48p+1},   {"Cosh", 0x1.1672ap-2, 0x1.58da4cp+2},
      {"Tanh", -0x1.ecb81p-1, 0x1.ec46cp+1},    {"Tanh", 0x1.86b8dp+0, 0x1.ab12cp-2},
  };
  for (const Near& c : cases) {
    const std::complex<long double> z(c.x, c.y);
    const std::string n = c.fn;
    const std::complex<long double> r = n == "Sin"    ? std::sin(z)
                                        : n == "Cos"  ? std::cos(z)
                                        : n == "Tan"  ? std::tan(z)
                                        : n == "Sinh" ? std::sinh(z)
                                        : n == "Cosh" ? std::cosh(z)
                                                      : std::tanh(z);
    // The distance of each reference part, rounded to double, from the nearest float midpoint in double ulps.
    auto fromMid = [](long double v) {
      const uint64_t b = Bits(static_cast<double>(v));
      return std::llabs(static_cast<long long>(b & ((1ull << 29) - 1)) - (1ll << 28));
    };
    EXPECT_LT(std::min(fromMid(r.real()), fromMid(r.imag())), 512) << c.fn << "(" << c.x << ", " << c.y << ")";
    for (int lane = 0; lane < 4; ++lane) {
      std::vector<Complex32f> src = Random(5, 8, -2, 2);
      src[lane + 2] = {c.x, c.y};
      ExpectSame(c.fn, src);
    }
  }
}

// Elements whose parts both round to a float value may narrow exactly in the element step (no precision flag):
// alone in a call they leave MXCSR as the element loop does.
TEST_P(ComplexFastTest, ExactNarrowingsKeepThePrecisionFlag) {
  const Complex32f tiny[] = {{1e-10f, 1e-10f}, {-3e-20f, 2e-12f}, {0x1p-60f, -0x1p-70f}};
  for (const Fn& f : kFns) {
    for (const Complex32f& z : tiny) {
      ExpectSame(f.name, {z});
      ExpectSame(f.name, {z, z, z, z, z});
    }
  }
}

TEST_P(ComplexFastTest, EveryTailLengthAndInPlace) {
  const std::vector<Complex32f> all = Random(41, 13, -3, 3);
  for (const Fn& f : kFns) {
    for (int len = 1; len <= 13; ++len) {
      const std::vector<Complex32f> src(all.begin(), all.begin() + len);
      ExpectSame(f.name, src);
      ExpectSame(f.name, src, 0x1F80, true);
    }
  }
}

// Overflowing elements among fast ones: the hook calls come in index order and see the same MXCSR flags and
// destination as in the element loop (the denormal flag of a subnormal operand part of an earlier element
// included); a caller's sticky flags are cleared, the precision flag kept.
TEST_P(ComplexFastTest, HookCallsInOrderWithinBlocks) {
  std::vector<Complex32f> src = Random(9, 16, -2, 2);
  src[0] = {7, 1e-40f};   // results in the normal range from a subnormal part
  src[4] = {1e-40f, 7};
  src[1] = {1, 100};     // Sin, Cos overflow; Sinh, Cosh do not
  src[2] = {100, 1};     // Sinh, Cosh overflow
  src[7] = {-95, 0.5f};  // Sinh, Cosh
  src[12] = {0.5f, -95};  // Sin, Cos
  for (const Fn& f : kFns) {
    ExpectSame(f.name, src);
    ExpectSame(f.name, src, 0x1F80 | 0x3F);  // every flag raised before the call
    ExpectSame(f.name, src, 0x1F80, true);
  }
}

// Finite parts of any exponent (random sign, exponent field and mantissa): most elements of Sin, Cos, Sinh and Cosh
// have infinite parts, reached in each of the element step's ways; with and without a hook seam.
TEST_P(ComplexFastTest, WideRangeMatchesTheElementLoop) {
  Rng rng(77);
  const int n = LightSweep() ? 241 : 1201;
  std::vector<Complex32f> src(n);
  auto part = [&rng] { return FromBits((rng.Next() & 0x807FFFFFu) | ((1 + rng.Next() % 254) << 23)); };
  // beside them, hyperbolic arguments of moderate size (up to 2^12) beyond the float range or near its edges
  auto hyper = [&rng] { return FromBits((rng.Next() & 0x807FFFFFu) | ((128 + rng.Next() % 11) << 23)); };
  for (int i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0: src[i] = {part(), part()}; break;
      case 1: src[i] = {hyper(), rng.Uniform(-4, 4)}; break;
      default: src[i] = {rng.Uniform(-4, 4), hyper()}; break;
    }
  }
  for (const char* name : {"Sin", "Cos", "Sinh", "Cosh"}) {
    ExpectSame(name, src);
    ExpectSameWithoutSeam(name, src);
    ExpectSame(name, src, 0x1F80 | 0x3F);
  }
}

// Infinite parts reached in each way of the element step, alone in a call (fast path on and off): the status, the
// signed infinities, the one hook call and the MXCSR flags it sees, the flags at exit. Expectations from the
// routine's steps: a finite double beyond the float range narrowed raises overflow and precision; an infinite
// double from the x87 store of an extended product raises nothing; |x| >= 2048 (x the hyperbolic argument) forms
// DBL_MAX^2 in SSE arithmetic (overflow, precision); a subnormal operand part raises denormal when widened.
TEST_P(ComplexFastTest, InfiniteResultsOfEveryKind) {
  constexpr uint32_t kOvp = 0x28, kPe = 0x20, kDe = 0x02;
  struct Row {
    const char* fn;
    Complex32f z;
    uint32_t hookFlags;
    int re, im;  // +1 / -1: an infinity of that sign; 0: a finite part
  };
  const Row rows[] = {
      {"Sinh", {100, 1}, kOvp, 1, 1},            // finite doubles beyond the float range
      {"Sinh", {-500, 2.5f}, kOvp, 1, 1},
      {"Sinh", {1000, 1}, 0, 1, 1},              // infinite doubles from the x87 store
      {"Sinh", {-1000, 4}, 0, 1, -1},
      {"Sinh", {711, 1.5707f}, kOvp, 1, 1},      // re a finite double (cos y ~ 1e-4), im an infinite one
      {"Sinh", {3000, 1}, kOvp, 1, 1},           // |x| >= 2048
      {"Sinh", {-1e30f, -0.5f}, kOvp, -1, -1},
      {"Sinh", {1000, 1e-40f}, kDe, 1, 1},       // nothing but the widening of a subnormal
      {"Sinh", {3000, -1e-40f}, kOvp | kDe, 1, -1},
      {"Sinh", {100, 1e-40f}, kOvp | kPe | kDe, 1, 0},
      {"Cosh", {100, 1}, kOvp, 1, 1},
      {"Cosh", {95, 1e-30f}, kOvp | kPe, 1, 0},
      {"Cosh", {-800, 3}, 0, -1, -1},
      {"Cosh", {5000, -1}, kOvp, 1, -1},
      {"Cosh", {-3e38f, 2}, kOvp, -1, -1},
      {"Sin", {1, 100}, kOvp, 1, 1},
      {"Sin", {2, -1000}, 0, 1, 1},
      {"Sin", {-0.5f, 2e20f}, kOvp, -1, 1},
      {"Sin", {1e-40f, -90}, kOvp | kPe | kDe, 0, -1},
      {"Cos", {1, 100}, kOvp, 1, -1},
      {"Cos", {-1, 3000}, kOvp, 1, 1},
      {"Cos", {3, -900}, 0, -1, 1},
  };
  for (const Row& r : rows) {
    for (bool fast : {true, false}) {
      const Outcome o = Call(Get(r.fn), {r.z}, fast, 0x1F80);
      const std::string what = std::string(r.fn) + "(" + std::to_string(r.z.re) + ", " + std::to_string(r.z.im) +
                               (fast ? ") fast" : ") element loop");
      EXPECT_EQ(o.status, 12) << what;
      auto expectPart = [&what](float got, int sign) {
        if (sign == 0) {
          EXPECT_TRUE(std::isfinite(got)) << what << ": " << got;
        } else {
          EXPECT_EQ(got, sign * INFINITY) << what;
        }
      };
      expectPart(o.dst[0].re, r.re);
      expectPart(o.dst[0].im, r.im);
      ASSERT_EQ(o.hooks.size(), 1u) << what;
      EXPECT_EQ(o.hooks[0].index, 0) << what;
      EXPECT_EQ(o.hooks[0].mxcsr & 0x3F, r.hookFlags) << what;
      EXPECT_EQ(o.mxcsr, 0x1F80 | (r.hookFlags & kPe)) << what;
    }
    // In every lane of two blocks beside moderate elements, an overflowing neighbour of each other kind and one the
    // fast path leaves to the element step (a zero part); with flags raised before the call, in place, without a
    // seam, with a hook that switches to rounding toward zero.
    for (int lane = 0; lane < 8; ++lane) {
      std::vector<Complex32f> src = Random(31 + lane, 11, -3, 3);
      src[(lane + 3) % 8] = {0.0f, 100.0f};
      src[(lane + 5) % 8] = std::string(r.fn) == "Sinh" || std::string(r.fn) == "Cosh" ? Complex32f{-2500, 0.3f}
                                                                                        : Complex32f{0.3f, -2500};
      src[lane] = r.z;
      ExpectSame(r.fn, src);
      ExpectSame(r.fn, src, 0x1F80 | 0x20);
      ExpectSame(r.fn, src, 0x1F80, true);
      ExpectSameWithoutSeam(r.fn, src);
      ExpectSame(r.fn, src, 0x1F80, false, 0x1F80 | 0x6000);
    }
  }
}

// Non-default MXCSR controls take the element loop for the whole call: rounding modes, flush-to-zero,
// denormals-are-zero, an unmasked exception that nothing here raises (invalid).
TEST_P(ComplexFastTest, NonDefaultControlsTakeTheElementLoop) {
  std::vector<Complex32f> src = Random(3, 64, -3, 3);
  src[5] = {1e-40f, 0.5f};
  const uint32_t modes[] = {0x1F80 | 0x2000, 0x1F80 | 0x4000, 0x1F80 | 0x6000, 0x1F80 | 0x8000, 0x1F80 | 0x0040,
                            0x1F80 & ~0x0080u};
  for (const Fn& f : kFns) {
    for (uint32_t m : modes) ExpectSame(f.name, src, m);
    // Rounding toward zero really rounds: some element differs from the default mode's result.
    const Outcome nearest = Call(f.fn, src, true, 0x1F80);
    const Outcome towardZero = Call(f.fn, src, true, 0x1F80 | 0x6000);
    EXPECT_FALSE(SameBits(nearest.dst, towardZero.dst)) << f.name;
  }
}

// A hook that switches MXCSR to rounding toward zero mid-call: the elements after it follow the new mode as in the
// element loop, those of the same block included.
TEST_P(ComplexFastTest, HookChangingTheControlsMidCall) {
  std::vector<Complex32f> src = Random(12, 24, -3, 3);
  src[5] = {100, 1};
  src[6] = {1, 100};
  for (const Fn& f : kFns) {
    ExpectSame(f.name, src, 0x1F80, false, 0x1F80 | 0x6000);
    ExpectSame(f.name, src, 0x1F80, false, 0x1F80);  // a hook that rewrites the controls unchanged, flags cleared
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexFastTest);

}  // namespace
}  // namespace quillon::test
