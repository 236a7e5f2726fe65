// Support of the vector-math tests (compiled once for the whole program).
#include "vecmath_test.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quillon::test {

// A float's 24-bit significand fits exactly in 200 bits, so the input enters without error. `f`
// then works in place on `v`, and the result is rounded once more, to double.
double Reference(float x, MpfrFn f) {
  mpfr_t v;
  mpfr_init2(v, 200);
  mpfr_set_flt(v, x, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

double Atan2Exact(float y, float x) {
  mpfr_t a, b;
  // The variadic list ends at a null of type `mpfr_ptr`, which is why the terminator is cast;
  // `mpfr_clears` needs the same ending.
  mpfr_inits2(200, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(a, y, MPFR_RNDN);
  mpfr_set_flt(b, x, MPFR_RNDN);
  mpfr_atan2(a, a, b, MPFR_RNDN);
  const double d = mpfr_get_d(a, MPFR_RNDN);
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
  return d;
}

double UlpError(float got, double exact) {
  if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
  if (std::isnan(got)) return INFINITY;
  if (std::isinf(got) || std::fabs(exact) > 0x1.fffffep127) {
    // exact beyond the largest float: a result of +-FLT_MAX or infinity is within rounding
    if (std::isinf(got) && std::fabs(exact) >= 0x1.ffffffp127 && std::signbit(got) == std::signbit(exact)) return 0;
    // What is left here is an infinity of the wrong sign, or one where the exact value is below
    // the midpoint between the largest float and 2^128. A finite `got` goes on to the division:
    // FLT_MAX against an exact 2^128 is 2^104 off with an ulp of 2^105, so 0.5.
    if (std::isinf(got)) return INFINITY;
  }
  const double a = std::fabs(exact);
  int e;
  std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
  // For an exact 1.0, frexp gives e = 1 and the ulp is 2^-23; for 0.75, e = 0 and it is 2^-24. The
  // fixed spacing below 2^-126 also covers an exact zero, so the divisor is never zero there.
  const double ulp = a < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, e - 24);
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

double RelError(float got, double exact) {
  // Either signed zero matches an exact zero, and returning here keeps the division from seeing a
  // zero divisor.
  if (exact == 0) return got == 0 ? 0.0 : INFINITY;
  if (std::isnan(got) || std::isinf(got)) return INFINITY;
  return std::fabs((static_cast<double>(got) - exact) / exact);
}

double MpfrRelError(double got, mpfr_srcptr exact, mpfr_prec_t precision) {
  mpfr_t d;
  mpfr_init2(d, precision);
  // `got` is itself rounded to `precision` bits, so it enters exactly only if its significand
  // fits; a double may need 53.
  mpfr_set_d(d, got, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  mpfr_div(d, d, exact, MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(d);
  return r;
}

namespace {
// NaN means that the hook leaves the element alone, so a NaN cannot itself be asked for as a
// replacement.
float g_replacement = NAN;
void Seam(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2, const char* tag) {
  float* d = static_cast<float*>(dst1);
  // The element is copied before it is replaced, so the record holds what the destination had when
  // the hook was entered. `dst1` is taken as the start of the array and `index` counts from it.
  HookRecorder::calls().push_back({status, index, src1, src2, dst1, dst2, tag, d[index]});
  if (!std::isnan(g_replacement)) d[index] = g_replacement;
}
}  // namespace

// The call list and the replacement are shared by the whole program, so use one recorder at a
// time: a new one drops the earlier records and takes over the replacement.
HookRecorder::HookRecorder(float replace) {
  calls().clear();
  g_replacement = replace;
  vecmath::SetMathErrorHookForTesting(&Seam);
}
// The records outlive the recorder and can be read until the next one is constructed.
HookRecorder::~HookRecorder() { vecmath::SetMathErrorHookForTesting(nullptr); }
std::vector<HookCall>& HookRecorder::calls() {
  static std::vector<HookCall> c;
  return c;
}

void ExpectEdgeAtEveryPosition(UnaryFn k, const std::vector<float>& base, float edge, uint32_t want, int status) {
  constexpr int kLen = 100, kPositions = 96;
  ASSERT_GE(base.size(), static_cast<size_t>(kLen));
  for (int off : {0, 1}) {
    // The extra element makes room for the run that starts at index 1, four bytes past the 32-byte
    // boundary.
    alignas(32) float src[kLen + 1], ref[kLen + 1], dst[kLen + 1];
    std::memcpy(src + off, base.data(), kLen * 4);
    ASSERT_EQ(k(src + off, ref + off, kLen), tulStsNoErr);
    for (int p = 0; p < kPositions; ++p) {
      src[off + p] = edge;
      ASSERT_EQ(k(src + off, dst + off, kLen), status) << "position " << p << " offset " << off;
      // Putting the ordinary value back leaves just one edge element in each call.
      src[off + p] = base[p];
      for (int i = 0; i < kLen; ++i) {
        // Comparing bits tells -0 from +0 and lets a NaN result match its expected pattern.
        ASSERT_EQ(Bits(dst[off + i]), i == p ? want : Bits(ref[off + i]))
            << std::hex << "edge " << Bits(edge) << std::dec << " position " << p << " offset " << off << " i " << i;
      }
    }
  }
}

void ExpectPositionIndependent(UnaryFn k, const std::vector<float>& x, float special) {
  constexpr int kMax = 70;
  ASSERT_GE(x.size(), static_cast<size_t>(kMax));
  std::vector<float> ref(kMax);
  // One-element calls give the reference results, against which every longer call is compared.
  for (int i = 0; i < kMax; ++i) ASSERT_EQ(k(&x[i], &ref[i], 1), tulStsNoErr) << i;
  float refSpecial;
  ASSERT_EQ(k(&special, &refSpecial, 1), tulStsNoErr);
  const long page = sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  // With the second page inaccessible, touching even one byte past the end of the first one
  // faults.
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  for (int len : SweepValues(1, kMax, 20, 7)) {
    for (int off = 0; off < 8; ++off) {
      alignas(32) float src[kMax + 8];
      alignas(32) float dst[kMax + 9];
      std::memcpy(src + off, x.data(), len * 4);
      // A marker just past the output: a kernel that stores whole vectors over the tail would
      // overwrite it.
      dst[off + len] = 99.0f;
      // For length 1 the middle is index 0, so the special element is then the whole input.
      src[off + len / 2] = special;
      ASSERT_EQ(k(src + off, dst + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        const float want = i == len / 2 ? refSpecial : ref[i];
        ASSERT_EQ(Bits(dst[off + i]), Bits(want)) << "len " << len << " off " << off << " i " << i;
      }
      ASSERT_EQ(dst[off + len], 99.0f);
    }
    // The array ends exactly at the page boundary; with length 5 it starts 20 bytes before it.
    // Source and destination are the same here, so this checks in-place use as well.
    float* g = reinterpret_cast<float*>(mem + page) - len;
    std::memcpy(g, x.data(), len * 4);
    ASSERT_EQ(k(g, g, len), tulStsNoErr);
    for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(g[i]), Bits(ref[i]));
  }
  munmap(mem, 2 * page);
}

Accuracy Measure(UnaryFn k, const std::vector<float>& x, const std::vector<double>& exact) {
  std::vector<float> y(x.size());
  (void)k(x.data(), y.data(), static_cast<int>(x.size()));
  Accuracy a;
  for (size_t i = 0; i < x.size(); ++i) {
    const double u = UlpError(y[i], exact[i]);
    // The strict comparison keeps the first input that reaches the largest error.
    if (u > a.ulps) a.ulps = u, a.ulpsAt = x[i];
    const double ax = std::fabs(exact[i]);
    // Relative error means little among subnormals: one ulp at 2^-140 is already 2^-9. Outside the
    // normal range, an error up to 2 ulps therefore counts as 0 and a larger one as infinite.
    const double r = ax >= 0x1p-126 && ax < 0x1p128 ? RelError(y[i], exact[i]) : (u > 2 ? INFINITY : 0);
    if (r > a.rel) a.rel = r, a.relAt = x[i];
  }
  return a;
}

void ExpectUnaryHookCall(const HookCall& c, int index, int status, uint32_t elementAtCall, const float* src,
                         const float* dst, const char* tag) {
  EXPECT_EQ(c.index, index);
  EXPECT_EQ(c.status, status) << index;
  EXPECT_EQ(Bits(c.elementAtCall), elementAtCall) << index;
  EXPECT_EQ(c.src1, src) << index;
  EXPECT_EQ(c.src2, src) << index;
  EXPECT_EQ(c.dst1, dst) << index;
  EXPECT_EQ(c.dst2, dst) << index;
  // Tags are compared as text, not by address.
  EXPECT_STREQ(c.tag, tag) << index;
}

void ExpectUnaryCases(UnaryFn k, const UnaryCase* cases, size_t n, int flavour) {
  for (size_t i = 0; i < n; ++i) {
    const UnaryCase& c = cases[i];
    // The -7 stays in place if the kernel stores nothing, so the bit comparison then sees
    // 0xC0E00000.
    float x = FromBits(c.x), y = -7.0f;
    const int s = k(&x, &y, 1);
    EXPECT_EQ(Bits(y), c.y) << "flavour " << flavour << " x " << std::hex << c.x;
    EXPECT_EQ(s, c.status) << "flavour " << flavour << " x " << std::hex << c.x;
  }
}

void ExpectCallerFlagsClearedAndNoTrap(UnaryFn k, const float* x, int n, int status, int flavour) {
  std::vector<float> y(n);
  {
    ScopedMxcsr flags(0x1FBF);
    EXPECT_EQ(k(x, y.data(), n), status) << flavour;
    // The mask 0x1F leaves out the precision flag (0x20), which may be up after an inexact result.
    EXPECT_EQ(ReadMxcsr() & 0x1F, 0u) << flavour;
  }
  {
    // 0x1900 masks denormal, underflow and precision, and leaves invalid, zero-divide and overflow
    // unmasked. The whole register is compared afterwards, so a precision flag left up would fail
    // too.
    ScopedMxcsr unmasked(0x1900);
    EXPECT_EQ(k(x, y.data(), n), status) << flavour;
    EXPECT_EQ(ReadMxcsr(), 0x1900u) << flavour;
  }
}

void ExpectRegisterKeptWithFlagsRaised(UnaryFn k, const float* x, int n, int status, int flavour) {
  std::vector<float> y(n);
  {
    ScopedMxcsr s(0x1900 | 0x3F);
    EXPECT_EQ(k(x, y.data(), n), status) << flavour;
    EXPECT_EQ(ReadMxcsr(), 0x1900u | 0x3Fu) << flavour;
  }
  {
    ScopedMxcsr s(0x1FBF);
    EXPECT_EQ(k(x, y.data(), n), status) << flavour;
    // 0x1FA0 is the six mask bits, 0x1F80, plus the precision flag, 0x20.
    EXPECT_EQ(ReadMxcsr(), 0x1FA0u) << flavour;
  }
}

void ExpectTowardZeroNotAboveNearest(UnaryFn k, const std::vector<float>& x, float slack, bool magnitude,
                                     bool ownUnit, int flavour) {
  const int n = static_cast<int>(x.size());
  std::vector<float> nearest(n), down(n);
  k(x.data(), nearest.data(), n);
  {
    ScopedMxcsr towardZero(0x7F80);
    EXPECT_EQ(k(x.data(), down.data(), n), tulStsNoErr) << flavour;
  }
  int differ = 0;
  for (int i = 0; i < n; ++i) {
    if (magnitude) {
      // Rounding toward zero moves a negative result up, so a signed comparison would reject a
      // correct one; magnitudes shrink for both signs.
      ASSERT_LE(std::fabs(down[i]), std::fabs(nearest[i]) * slack) << flavour << " " << x[i];
    } else {
      ASSERT_LE(down[i], nearest[i] * slack) << flavour << " " << x[i];
    }
    differ += Bits(down[i]) != Bits(nearest[i]);
  }
  if (ownUnit) {
    EXPECT_EQ(differ, 0) << flavour;
  } else {
    EXPECT_GT(differ, 0) << flavour;
  }
}

void ExpectLongCallAgreesWithSingleElements(UnaryFn k, const std::vector<float>& x, int flavour) {
  // 0x20 is the precision flag and 0x4000 selects upward rounding, so the four values pair each
  // flag state with each rounding mode.
  for (const uint32_t entry : {0x1F80u, 0x1FA0u, 0x5F80u, 0x5FA0u}) {
    for (const int off : {0, 5}) {
      const int n = static_cast<int>(x.size()) - off;
      std::vector<float> alone(n), y(n);
      int want = tulStsNoErr;
      for (int i = 0; i < n; ++i) {
        // The register is set afresh for each element, so flags raised by one call do not reach
        // the next.
        ScopedMxcsr start(entry);
        float one = -7.0f;
        const int s = k(&x[off + i], &one, 1);
        alone[i] = one;
        // Elements are visited in ascending order, so the last one with a status decides the
        // expected value.
        if (s != tulStsNoErr) want = s;
      }
      ScopedMxcsr start(entry);
      EXPECT_EQ(k(x.data() + off, y.data(), n), want) << flavour << " " << entry << " " << off;
      // The flag must be up even when it was down at entry, so `x` needs inputs that make the
      // kernel raise it.
      EXPECT_EQ(ReadMxcsr(), entry | 0x20u) << flavour << " " << entry << " " << off;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(Bits(y[i]), Bits(alone[i])) << flavour << " " << entry << " " << off << " " << x[off + i];
      }
    }
  }
}

void ExpectX87PrecisionIgnored(UnaryFn k, const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  const uint16_t saved = ReadX87Word();
  std::vector<float> a(n), b(n);
  WriteX87Word(0x037F);
  EXPECT_EQ(k(x.data(), a.data(), n), tulStsNoErr);
  EXPECT_EQ(ReadX87Word(), 0x037F);
  WriteX87Word(0x027F);
  EXPECT_EQ(k(x.data(), b.data(), n), tulStsNoErr);
  EXPECT_EQ(ReadX87Word(), 0x027F);
  // The word is restored before the comparisons, because a failing ASSERT returns from the
  // function at once.
  WriteX87Word(saved);
  for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << x[i];
}

double ExhaustiveMaxUlp(UnaryFn k, MpfrFn reference, bool (*inDomain)(float)) {
  constexpr int kChunk = 1 << 16;
  std::vector<float> x(kChunk), y(kChunk);
  double worst = 0;
  // The counter is 64 bits wide because a 32-bit one would wrap to 0 before reaching 2^32. The
  // sweep makes 65536 calls of 65536 patterns each.
  for (uint64_t base = 0; base < (1ull << 32); base += kChunk) {
    for (int i = 0; i < kChunk; ++i) x[i] = FromBits(static_cast<uint32_t>(base + i));
    (void)k(x.data(), y.data(), kChunk);
    for (int i = 0; i < kChunk; ++i) {
      // The kernel is given every pattern, NaNs and infinities included; the domain test only
      // picks which results are measured, and spares the slow reference for the rest.
      if (inDomain(x[i])) worst = std::max(worst, UlpError(y[i], Reference(x[i], reference)));
    }
  }
  return worst;
}

}  // namespace quillon::test
