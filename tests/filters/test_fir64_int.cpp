// Direct-form kernels with double-precision taps over integer samples (32s, 16s, 16sc, 32sc), at m7, u8, n8 and
// y8, against long double sums over every tap count 1..17 and output count 0..17 (and 30), source and destination
// at several alignments, guard bytes around the destination; the scaled conversion of doubles to 16-bit integers
// (round to nearest even, saturation, NaN) at every position and source alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/guarded_pages.h"
#include "support/levels.h"
#include "support/sweep.h"

// This macro must stay above the next include, since an included header can see a macro only if it
// is defined before that point.
#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

// One pointer per kernel, so that a test body can run unchanged at several levels. The types are
// taken from the m7 functions, and At() compiles only while the other levels keep the same
// signatures.
struct K {
  decltype(&m7::ownsFIRDirect_64f32s) r32;
  decltype(&m7::ownsFIRDirect_64f16s) r16;
  decltype(&m7::ownsFIRDirect_64fc16sc) c16;
  decltype(&m7::ownsFIRDirect_64fc32sc) c32;
  decltype(&m7::ownsConvert_64f16s_Sfs) conv;
};

// Maps the level number to the namespace whose kernels are tested. A new level needs a case here
// and a wider range check in SetUp().
K At(int level) {
#define QUILLON_K_AT(ns)                                                                                   \
  K{&ns::ownsFIRDirect_64f32s, &ns::ownsFIRDirect_64f16s, &ns::ownsFIRDirect_64fc16sc,                  \
    &ns::ownsFIRDirect_64fc32sc, &ns::ownsConvert_64f16s_Sfs}
  switch (level) {
    case 1: return QUILLON_K_AT(m7);
    case 2: return QUILLON_K_AT(u8);
    case 3: return QUILLON_K_AT(n8);
    case 4: return QUILLON_K_AT(y8);
    // The fixture is built for levels outside 1 to 4 too, so this has to return something: K{}
    // leaves all pointers null.
    default: return K{};
  }
#undef QUILLON_K_AT
}

class Fir64Int : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // A skip raised in SetUp() keeps the test body from running, so the null pointers that At()
    // gives for these levels are not called.
    if (GetParam() < 1 || GetParam() > 4) GTEST_SKIP() << "integer kernels exist at m7 to y8 only";
  }
  // Initialized while the fixture is constructed, which is before SetUp() can skip the level.
  K k = At(GetParam());
};

// Copies the bytes out because the destination may sit at an odd address (offset 3 in
// ComplexSums), where reading through a cast pointer would be undefined.
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Real table: each tap twice. Complex tables: (re, im, im, re) or (re, re, -im, im).
std::vector<double> RealTable(const std::vector<double>& h) {
  // Taps {1, 2} become 1, 1, 2, 2, so the table holds 2 * L doubles in tap order.
  std::vector<double> t;
  for (double v : h) t.insert(t.end(), {v, v});
  return t;
}
// Holds 4 * L doubles. The tap i, (0, 1), becomes 0, 1, 1, 0 in form A and 0, 0, -1, 1 in form B;
// a kernel given the wrong form computes wrong products.
std::vector<double> ComplexTable(const std::vector<Complex64f>& h, bool formA) {
  std::vector<double> t;
  for (const Complex64f& v : h) {
    if (formA) t.insert(t.end(), {v.re, v.im, v.im, v.re});
    else t.insert(t.end(), {v.re, v.re, -v.im, v.im});
  }
  return t;
}

template <class X>
X Pick(std::mt19937& g) {
  // Mostly random values, often the ends of the range.
  const int64_t lo = std::numeric_limits<X>::min(), hi = std::numeric_limits<X>::max();
  // Two of the eight outcomes are the range ends, so about a quarter of the samples sit at an
  // extreme.
  const uint32_t r = g() % 8;
  if (r == 0) return X(lo);
  if (r == 1) return X(hi);
  // The width is computed in 64 bits because for int32_t it is 2^32. One 32-bit draw then covers
  // the whole range, and adding lo in int64_t cannot overflow.
  return X(lo + int64_t(g() % uint64_t(hi - lo + 1)));
}

// y[n] = sum h[j] x[n + L - 1 - j]; tolerance from the magnitude of the products.
template <class X>
void CheckReal(void (*kernel)(const double*, const X*, double*, int64_t, int), std::mt19937& g,
               std::initializer_list<int> dstOffsets, bool nZeroMisaligned) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int L = 1; L <= 17; ++L) {
    std::vector<double> h(static_cast<size_t>(L));
    for (double& v : h) v = d(g);
    const std::vector<double> table = RealTable(h);
    // Steps by one up to 17, then 17 + 13 = 30 is the last count, as 43 ends the loop.
    for (int N = 0; N <= 30; N = N < 17 ? N + 1 : N + 13) {
      // N outputs of L taps touch N + L - 1 samples: 3 outputs of 4 taps need 6. With N = 0 and L
      // = 1 the vector is empty.
      std::vector<X> x(size_t(N + L - 1));
      for (X& v : x) v = Pick<X>(g);
      // Offsets count elements, so 1 and 3 shift the source by 4 and 12 bytes for 32-bit samples
      // but by 2 and 6 bytes for 16-bit ones.
      for (int xo : {0, 1, 3}) {
        std::vector<X> src(x.size() + 4);
        std::copy(x.begin(), x.end(), src.begin() + xo);
        for (int dofs : dstOffsets) {
          // Both callers pass false, so an empty output is tried only with a 16-byte aligned
          // destination.
          if (N == 0 && dofs % 16 != 0 && !nZeroMisaligned) continue;
          std::vector<uint8_t> out(8 * size_t(N) + 64, 0xEE);
          // Rounds up to a 16-byte boundary, leaves 16 guard bytes, then applies the offset. The
          // outer % 16 turns a step of 16 into 0 when the buffer is already aligned. At most 15 +
          // 16 + 8 of the 64 spare bytes precede dst, which leaves at least 25 behind the output.
          uint8_t* dst = out.data() + ((16 - reinterpret_cast<uintptr_t>(out.data()) % 16) % 16) + 16 + dofs;
          kernel(table.data(), src.data() + xo, reinterpret_cast<double*>(dst), N, L);
          for (int n = 0; n < N; ++n) {
            long double s = 0, m = 0;
            for (int j = 0; j < L; ++j) {
              // The taps run against the samples: for L = 3 and n = 0, h[0] meets x[2] and h[2]
              // meets x[0].
              const long double p = static_cast<long double>(h[size_t(j)]) * x[size_t(n + L - 1 - j)];
              s += p;
              m += std::fabs(p);
            }
            // The bound is slightly more than one double epsilon per term, scaled by the sum of
            // absolute products rather than by the result. Terms of opposite sign may cancel to
            // almost nothing, and a bound relative to the sum would then reject correct kernels.
            ASSERT_LE(std::fabs(Get<double>(dst + 8 * n) - s), 2.3e-16L * (L + 1) * m)
                << "L " << L << " N " << N << " n " << n << " dst+" << dofs;
          }
          // With N = 0 the excluded range is empty, so the whole buffer must still hold 0xEE.
          for (size_t b = 0; b < out.size(); ++b) {
            if (out.data() + b < dst || out.data() + b >= dst + 8 * N) {
              ASSERT_EQ(out[b], 0xEE) << L << " " << N;
            }
          }
        }
      }
    }
  }
}

// The same sweep as CheckReal, with real and imaginary parts summed separately. The caller must
// name the table form that the kernel reads.
template <class X>
void CheckComplex(void (*kernel)(const double*, const X*, Complex64f*, int64_t, int), bool formA,
                  std::mt19937& g, std::initializer_list<int> dstOffsets) {
  using Elem = decltype(X{}.re);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int L = 1; L <= 17; ++L) {
    std::vector<Complex64f> h(static_cast<size_t>(L));
    for (Complex64f& v : h) v = {d(g), d(g)};
    const std::vector<double> table = ComplexTable(h, formA);
    for (int N = 0; N <= 30; N = N < 17 ? N + 1 : N + 13) {
      std::vector<X> x(size_t(N + L - 1));
      for (X& v : x) v = {Pick<Elem>(g), Pick<Elem>(g)};
      for (int xo : {0, 1}) {
        std::vector<X> src(x.size() + 2);
        std::copy(x.begin(), x.end(), src.begin() + xo);
        for (int dofs : dstOffsets) {
          std::vector<uint8_t> out(16 * size_t(N) + 64, 0xEE);
          uint8_t* dst = out.data() + ((16 - reinterpret_cast<uintptr_t>(out.data()) % 16) % 16) + 16 + dofs;
          kernel(table.data(), src.data() + xo, reinterpret_cast<Complex64f*>(dst), N, L);
          for (int n = 0; n < N; ++n) {
            long double re = 0, im = 0, m = 0;
            for (int j = 0; j < L; ++j) {
              const Complex64f t = h[size_t(j)];
              const X v = x[size_t(n + L - 1 - j)];
              re += static_cast<long double>(t.re) * v.re - static_cast<long double>(t.im) * v.im;
              im += static_cast<long double>(t.re) * v.im + static_cast<long double>(t.im) * v.re;
              // (|a| + |b|) * (|c| + |d|) contains all four partial products, so one magnitude
              // serves as the bound for both parts.
              m += (std::fabs(t.re) + std::fabs(t.im)) * (std::fabs(static_cast<long double>(v.re)) +
                                                          std::fabs(static_cast<long double>(v.im)));
            }
            const Complex64f y = Get<Complex64f>(dst + 16 * n);
            // Each part adds two products per tap, hence 2 * L where the real check has L.
            const long double tol = 2.3e-16L * (2 * L + 2) * m;
            ASSERT_LE(std::fabs(y.re - re), tol) << "L " << L << " N " << N << " n " << n << " dst+" << dofs;
            ASSERT_LE(std::fabs(y.im - im), tol) << "L " << L << " N " << N << " n " << n << " dst+" << dofs;
          }
          for (size_t b = 0; b < out.size(); ++b) {
            if (out.data() + b < dst || out.data() + b >= dst + 16 * N) {
              ASSERT_EQ(out[b], 0xEE) << L << " " << N;
            }
          }
        }
      }
    }
  }
}

TEST_P(Fir64Int, RealSums) {
  std::mt19937 g(7);
  CheckReal<int32_t>(k.r32, g, {0}, false);
  // The 16s kernel also gets a destination 8 bytes past a 16-byte boundary; the 32s kernel gets
  // aligned ones only.
  CheckReal<int16_t>(k.r16, g, {0, 8}, false);
}

TEST_P(Fir64Int, ComplexSums) {
  std::mt19937 g(8);
  CheckComplex<Complex16s>(k.c16, false, g, {0});
  // The m7 32sc kernel reads form A and takes any destination (its tap groups depend on the alignment).
  if (GetParam() == 1) CheckComplex<Complex32s>(k.c32, true, g, {0, 8, 4, 3});
  else CheckComplex<Complex32s>(k.c32, false, g, {0});
}

// The source starts right after an inaccessible page or ends right before one: only src[0 .. N+L-2] is read.
TEST_P(Fir64Int, ReadsOnlyTheWindows) {
  PagesBetweenGuards pages;
  ASSERT_TRUE(pages.ok());
  uint8_t* lo = pages.lo();
  uint8_t* hi = pages.hi();
  // Equal taps let the 17-tap tables serve every shorter L as a prefix.
  std::vector<double> h(17, 0.5);
  const std::vector<double> real = RealTable(h);
  // The 32sc kernel needs form A at m7 and form B elsewhere, while the 16sc kernel takes form B
  // throughout, so two complex tables are kept.
  const std::vector<double> cplx = ComplexTable(std::vector<Complex64f>(17, Complex64f{0.5, 0.25}), GetParam() == 1);
  const std::vector<double> formB = ComplexTable(std::vector<Complex64f>(17, Complex64f{0.5, 0.25}), false);
  alignas(16) double y[2 * 40];
  for (int L : {1, 2, 3, 4, 5, 8, 9, 17}) {
    for (int N : {1, 2, 3, 5, 8, 9, 31}) {
      const size_t n = size_t(N + L - 1);
      auto* y64 = reinterpret_cast<Complex64f*>(y);
      k.r32(real.data(), reinterpret_cast<const int32_t*>(lo), y, N, L);
      // Starting n elements below hi puts the last permitted sample directly against the
      // inaccessible page, so reading one element more faults.
      k.r32(real.data(), reinterpret_cast<const int32_t*>(hi) - n, y, N, L);
      k.r16(real.data(), reinterpret_cast<const int16_t*>(lo), y, N, L);
      k.r16(real.data(), reinterpret_cast<const int16_t*>(hi) - n, y + 1, N, L);
      k.c16(formB.data(), reinterpret_cast<const Complex16s*>(lo), y64, N, L);
      k.c16(formB.data(), reinterpret_cast<const Complex16s*>(hi) - n, y64, N, L);
      k.c32(cplx.data(), reinterpret_cast<const Complex32s*>(lo), y64, N, L);
      k.c32(cplx.data(), reinterpret_cast<const Complex32s*>(hi) - n, y64, N, L);
      // Only the last call's output is compared, and it is zero because the pages hold zeros. For
      // the other calls the check is that they do not fault.
      for (int i = 0; i < N; ++i) ASSERT_EQ(y64[i].re, 0.0);
    }
  }
}

// The ends of the integer ranges enter the sums exactly.
TEST_P(Fir64Int, RangeEndsExact) {
  // Two unit taps make each output the sum of two neighbouring samples.
  const std::vector<double> one = RealTable({1.0, 1.0});
  alignas(16) double y[3];
  const int32_t x32[4] = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
  k.r32(one.data(), x32, y, 3, 2);
  EXPECT_EQ(y[0], -1.0);
  // 2 * 2147483647 does not fit in 32 bits, so samples have to be widened before they are added.
  EXPECT_EQ(y[1], 4294967294.0);
  EXPECT_EQ(y[2], -1.0);
  const int16_t x16[4] = {-32768, -32768, 32767, 32767};
  k.r16(one.data(), x16, y, 3, 2);
  EXPECT_EQ(y[0], -65536.0);
  EXPECT_EQ(y[1], -1.0);
  EXPECT_EQ(y[2], 65534.0);
  const std::vector<double> j = ComplexTable({{0.0, 1.0}}, GetParam() == 1);
  alignas(16) Complex64f c[1];
  const Complex32s v32[1] = {{INT32_MIN, INT32_MAX}};
  k.c32(j.data(), v32, c, 1, 1);  // i * (re + i im) = -im + i re
  EXPECT_EQ(c[0].re, -2147483647.0);
  EXPECT_EQ(c[0].im, -2147483648.0);
  const std::vector<double> jb = ComplexTable({{0.0, 1.0}}, false);
  const Complex16s v16[1] = {{-32768, 32767}};
  k.c16(jb.data(), v16, c, 1, 1);
  EXPECT_EQ(c[0].re, -32767.0);
  EXPECT_EQ(c[0].im, -32768.0);
}

// Independent rounding: nearest, ties to the even neighbour, then the 16-bit range; NaN gives -32768.
int16_t Expected(double v, int sf) {
  // A positive factor divides: 100 with sf 3 becomes 12.5, and 1000 with sf -2 becomes 4000.
  const long double s = std::ldexp(static_cast<long double>(v), -sf);
  // NaN must be handled first, since it fails both range comparisons and would reach the integer
  // cast.
  if (std::isnan(s)) return -32768;
  if (s >= 32767) return 32767;
  if (s <= -32768) return -32768;
  const long double f = std::floor(s), frac = s - f;
  // For -2.5 the floor is -3 with fraction 0.5; -3 is odd, so the result is -2. For 2.5 the floor
  // 2 is even and stays.
  long double r = frac > 0.5L ? f + 1 : frac < 0.5L ? f : (std::fmod(f, 2.0L) == 0 ? f : f + 1);
  return static_cast<int16_t>(r);
}

TEST_P(Fir64Int, ConvertTo16s) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    int sf;
    int16_t want;
  };
  const Case cases[] = {
      {2.5, 0, 2},          {3.5, 0, 4},           {-2.5, 0, -2},         {40000.0, 0, 32767},
      {-40000.0, 0, -32768}, {3.0e9, 0, 32767},    {inf, 0, 32767},       {-3.0e9, 0, -32768},
      {-inf, 0, -32768},    {nan, 0, -32768},      {32767.5, 0, 32767},   {-32768.5, 0, -32768},
      {1000.0, -2, 4000},   {9000.0, -2, 32767},   {100.0, 3, 12},        {5.0, 1, 2},
      {7.0, 1, 4},          {-1.0e300, -30, -32768}, {0.75, 0, 1},        {-0.0, 0, 0},
  };
  // Each case at every position of a run and every source alignment.
  for (const Case& c : cases) {
    // Checks the reference function against the handwritten results before it is used to judge the
    // kernel.
    ASSERT_EQ(Expected(c.v, c.sf), c.want) << c.v;
    for (int len : {1, 2, 7, 8, 9, 17, 33}) {
      // These are byte offsets, so 1, 4 and 12 leave the doubles off their natural 8-byte
      // alignment.
      for (int xo : {0, 1, 4, 8, 12}) {
        // Longer runs are sampled to save time: length 17 places the case at 0, 5, 10 and 15.
        for (int at = 0; at < len; at += (len > 9 ? 5 : 1)) {
          std::vector<uint8_t> src(8 * size_t(len) + 32);
          uint8_t* s = src.data() + ((16 - reinterpret_cast<uintptr_t>(src.data()) % 16) % 16) + xo;
          for (int i = 0; i < len; ++i) {
            // The neighbours differ from each other, so a result stored in the wrong lane shows
            // up.
            const double v = i == at ? c.v : double(i * 37 - 300);
            std::memcpy(s + 8 * i, &v, 8);
          }
          // One marker element on each side of the output catches a store that is too wide.
          std::vector<int16_t> out(size_t(len) + 2, int16_t(0x5A5A));
          k.conv(reinterpret_cast<const double*>(s), out.data() + 1, len, c.sf);
          ASSERT_EQ(out[0], int16_t(0x5A5A));
          ASSERT_EQ(out[size_t(len) + 1], int16_t(0x5A5A));
          for (int i = 0; i < len; ++i) {
            const int16_t want = i == at ? c.want : Expected(double(i * 37 - 300), c.sf);
            ASSERT_EQ(out[size_t(i) + 1], want) << c.v << " sf " << c.sf << " at " << i << " len " << len;
          }
        }
      }
    }
  }
  // Random values and scale factors against the independent rounding.
  std::mt19937 g(5);
  std::uniform_real_distribution<double> d(-80000.0, 80000.0);
  std::vector<double> v(1000);
  std::vector<int16_t> out(v.size());
  for (int sf : {-3, 0, 1, 4}) {
    // Quarters put many values exactly on a tie: 2.5 at sf 0, or 5 at sf 1. The range of 80000
    // also reaches saturation at sf -3, 0 and 1.
    for (double& x : v) x = std::round(d(g) * 4) / 4;  // many exact halves
    k.conv(v.data(), out.data(), int64_t(v.size()), sf);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(out[i], Expected(v[i], sf)) << v[i] << " sf " << sf;
  }
}

QUILLON_AT_EVERY_LEVEL(Fir64Int);

}  // namespace
}  // namespace quillon::test
