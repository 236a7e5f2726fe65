// IIR kernels and block drivers with double-precision taps at every level, on tables built here from the taps: the
// exact cases (halving impulse responses, the rotating complex tap), random stable filters of orders 1-12 (real) and
// 1-8 (complex) against long-double transposed direct form II on both paths of the drivers (4N and 4N + 1 samples),
// hand-made biquad cascades, overflow of one output, the integer output stages, the source window that the numerator
// passes read, and the same bits from the block kernels at m7 .. l9.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/iir64/iir64.h"
#include "filters/iir64_testing.h"
#include "support/guarded_pages.h"
#include "support/levels.h"
#include "support/sweep.h"

// Has to be defined ahead of the include that follows it, since a header can only see macros that
// already exist when it is read.
#define QUILLON_LEVEL_DECLS "filters/iir64/iir64_kernels.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using namespace iir64t;
using cd = std::complex<double>;

// The one list of kernel names. It is expanded twice, into the fields of K and into the
// assignments in At, so a kernel added here reaches both. The name must exist in all seven level
// namespaces, because At takes its address in each.
#define QUILLON_IIR64_KERNELS(X)                                                                                 \
  X(ownsIIROne_64f32f) X(ownsIIROneHist_64f32f) X(ownsIIROneBiQuad_64f32f) X(ownsIIROne_64fc32fc)                 \
  X(ownsIIROneBiQuad_64fc32fc) X(ownsIIROne_64f) X(ownsIIROne_64f16s_Sfs) X(ownsIIROneHist_64f16s_Sfs)             \
  X(ownsIIROne_64f32s_Sfs) X(ownsIIROneBiQuad_64f16s_Sfs) X(ownsIIROne_64fc32sc_Sfs) X(ownsIIROneHist_64fc16sc_Sfs) \
  X(ownsIIROneBiQuad_64f) X(ownsIIROneBiQuad_64fc) X(ownsIIROne_64fc)                                             \
  X(ownsIIRNum_64f32f) X(ownsIIRNum_64f) X(ownsIIRNum_64f32s) X(ownsIIRNum_64f16s) X(ownsIIRDen_64f32f)          \
  X(ownsIIRDen_64f) X(ownsIIRDen_64f32s_Sfs) X(ownsIIRDen_64f16s_Sfs) X(ownsIIRNumOrder2_64f)                     \
  X(ownsIIRNumOrder2_64f32f) X(ownsIIRNumOrder2_64f32s) X(ownsIIRNumOrder2_64f16s) X(ownsIIRDenOrder2_64f)        \
  X(ownsIIRDenOrder2_64f32f) X(ownsIIRDenOrder2_64f32s_Sfs) X(ownsIIRDenOrder2_64f16s_Sfs)                        \
  X(ownsIIRNum_64fc32fc) X(ownsIIRNum_64fc) X(ownsIIRNum_64fc32sc) X(ownsIIRNum_64fc16sc) X(ownsIIRDen_64fc32fc)  \
  X(ownsIIRDen_64fc) X(ownsIIRDen_64fc32sc_Sfs) X(ownsIIRDen_64fc16sc_Sfs)                                        \
  X(ownsIIRBlock_64f32f) X(ownsIIRBlockBiQuad_64f32f) X(ownsIIRBlock_64fc32fc) X(ownsIIRBlockBiQuad_64fc32fc)     \
  X(ownsIIRPass_64f32f) X(ownsIIRPass_64fc32fc) X(ownsIIROneInline_64f32f) X(ownsIIROneInline_64fc32fc)

// One function pointer per kernel, so the tests can call any level through the same expression.
// The pointer types come from the mx declarations; a level whose signature differs fails to
// compile when At assigns it.
struct K {
#define QUILLON_FIELD(name) decltype(&mx::name) name;
  QUILLON_IIR64_KERNELS(QUILLON_FIELD)
#undef QUILLON_FIELD
};

// Maps a level number to the kernels of its namespace: 0 is mx, 1 is m7 and so on. The alias NS
// lets the field macro, which takes only a name, refer to the namespace of the current case; the
// braces around each case let the next one bind NS again.
K At(int level) {
#define QUILLON_FIELD(name) k.name = &NS::name;
#define QUILLON_AT(ns)                            \
  {                                               \
    namespace NS = ns;                            \
    K k;                                          \
    QUILLON_IIR64_KERNELS(QUILLON_FIELD) return k; \
  }
  // Each expansion ends in a return, so no case falls into the next. Every number outside 0 .. 5
  // gets the l9 kernels.
  switch (level) {
    case 0: QUILLON_AT(mx)
    case 1: QUILLON_AT(m7)
    case 2: QUILLON_AT(u8)
    case 3: QUILLON_AT(n8)
    case 4: QUILLON_AT(y8)
    case 5: QUILLON_AT(e9)
    default: QUILLON_AT(l9)
  }
#undef QUILLON_AT
#undef QUILLON_FIELD
}

class Iir64Kernels : public LevelTest {
 protected:
  // Fetched when the fixture is built, so each test instance works with the kernels of its own
  // level only.
  K k = At(GetParam());
  // Filters a signal in calls of the given lengths, the way the entries do: the generic level in one pass per
  // call, the others in blocks of at most 1024 through the drivers.
  void Real(RealFilter& f, const std::vector<float>& x, std::vector<float>& y, const std::vector<int>& calls) {
    // The list of lengths is used cyclically and the last call is cut to what remains. With {1, 7,
    // 1024, 1500} and 2600 samples the calls are 1, 7, 1024, 1500, 1, 7 and 60. The list must not
    // be empty and needs a positive length, or the loop would not advance.
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c) {
      const int n = std::min<int>(calls[c % calls.size()], static_cast<int>(x.size() - at));
      if (GetParam() == 0) {
        k.ownsIIRPass_64f32f(x.data() + at, y.data() + at, n, f.view, f.S > 0);
      } else {
        // A call of 2500 samples reaches the driver as blocks of 1024, 1024 and 452. The delay
        // line in f.view carries the filter from one block to the next.
        for (int done = 0; done < n; done += 1024) {
          const int L = std::min(1024, n - done);
          (f.S > 0 ? k.ownsIIRBlockBiQuad_64f32f : k.ownsIIRBlock_64f32f)(x.data() + at + done, y.data() + at + done,
                                                                          L, f.view);
        }
      }
      at += static_cast<size_t>(n);
    }
  }
  void Complex(ComplexFilter& f, const std::vector<Complex32f>& x, std::vector<Complex32f>& y,
               const std::vector<int>& calls) {
    // The same cyclic splitting as in Real, with the complex pass and drivers; S > 0 again selects
    // the biquad form.
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c) {
      const int n = std::min<int>(calls[c % calls.size()], static_cast<int>(x.size() - at));
      if (GetParam() == 0) {
        k.ownsIIRPass_64fc32fc(x.data() + at, y.data() + at, n, f.view, f.S > 0);
      } else {
        // The test for S sits inside the loop but cannot change between blocks, so one call stays
        // in one form throughout.
        for (int done = 0; done < n; done += 1024) {
          const int L = std::min(1024, n - done);
          (f.S > 0 ? k.ownsIIRBlockBiQuad_64fc32fc : k.ownsIIRBlock_64fc32fc)(x.data() + at + done,
                                                                              y.data() + at + done, L, f.view);
        }
      }
      at += static_cast<size_t>(n);
    }
  }
};

TEST_P(Iir64Kernels, HalvingImpulseResponse) {
  // The taps give y[n] = x[n] + 0.5 y[n-1], so an impulse comes out as 1, 0.5, 0.25 and so on.
  // Every value is a power of two, which is why the checks can ask for equality.
  RealFilter f({1.0, 0.0}, {1.0, -0.5});
  for (int path = 0; path < 2; ++path) {
    // The path before leaves 2^-12 in the first delay slot, which would add to the next impulse
    // response. Slot 1 needs no reset, as it is checked to stay zero.
    f.dly.c()[0] = 0;
    for (int n = 0; n < 12; ++n) {
      const float x = n == 0 ? 1.0f : 0.0f;
      // No correct output is negative, so a kernel that fails to store its result is caught.
      float y = -1;
      if (path == 0) k.ownsIIROne_64f32f(&x, &y, f.view.taps, f.view.dly, 1);
      else k.ownsIIROneInline_64f32f(&x, &y, f.view, false);
      EXPECT_EQ(y, std::ldexp(1.0f, -n));
      // In the transposed form the first slot already holds the feedback for the next sample, half
      // the output just made: after n = 0 it is 0.5, after n = 1 it is 0.25.
      EXPECT_EQ(f.dly.c()[0], std::ldexp(1.0, -n - 1));
      EXPECT_EQ(f.dly.c()[1], 0.0);
    }
  }
  // Through the driver: an impulse at the start of blocks of 1 .. 40 samples.
  for (int L : {1, 4, 5, 9, 40}) {
    // The run before left 2^-L of its own length here. With order 1 the lengths 1 and 4 are within
    // the 4N limit and go sample by sample; 5, 9 and 40 exceed it.
    f.dly.c()[0] = 0;
    std::vector<float> x(static_cast<size_t>(L), 0.0f), y(x.size());
    x[0] = 1.0f;
    Real(f, x, y, {L});
    for (int n = 0; n < L; ++n) ASSERT_EQ(y[static_cast<size_t>(n)], std::ldexp(1.0f, -n)) << L;
    // Half of the last output 2^-(L-1). It shows that the driver leaves the delay line ready for a
    // next call and not only the right samples behind.
    EXPECT_EQ(f.dly.c()[0], std::ldexp(1.0, -L));
  }
}

TEST_P(Iir64Kernels, RotatingComplexTap) {
  // Only b0 = i is nonzero, so y = i x, which turns (re, im) into (-im, re) without rounding. The
  // filter has no memory, so the lengths below can share one filter and the single-sample calls
  // can start from x[0] without a reset.
  ComplexFilter f({cd(0, 1), cd(0, 0)}, {cd(1, 0), cd(0, 0)});
  std::mt19937 g(3);
  for (int L : {1, 4, 5, 33}) {
    const std::vector<Complex32f> x = NoiseC(g, static_cast<size_t>(L));
    std::vector<Complex32f> y(x.size());
    Complex(f, x, y, {L});
    for (int i = 0; i < L; ++i) {
      ASSERT_EQ(y[static_cast<size_t>(i)].re, -x[static_cast<size_t>(i)].im);
      ASSERT_EQ(y[static_cast<size_t>(i)].im, x[static_cast<size_t>(i)].re);
    }
    Complex32f one;
    // The complex one-sample kernel takes its coefficients from view.oneTab, where the real one is
    // given view.taps; the inline form takes the whole view.
    k.ownsIIROne_64fc32fc(&x[0], &one, f.view.oneTab, f.view.dly, 1);
    EXPECT_EQ(one.re, -x[0].im);
    k.ownsIIROneInline_64fc32fc(&x[0], &one, f.view, false);
    EXPECT_EQ(one.im, x[0].re);
  }
}

// Random stable filters on both paths of the drivers (at most 4N samples one by one, more through the block
// kernels), in calls of several lengths, against long double; the delay line left behind matches too.
TEST_P(Iir64Kernels, RealOrdersAgainstLongDouble) {
  std::mt19937 g(17);
  for (int N = 1; N <= 12; ++N) {
    const std::vector<double> a = StableReal(g, N);
    std::vector<double> b(static_cast<size_t>(N) + 1);
    for (double& v : b) v = std::uniform_real_distribution<double>(-1, 1)(g);
    // Runs from 0.75 at order 1 to 3.5 at order 12. Numerator and denominator are both multiplied
    // by it, so the response is unchanged and only a setup that divides by a0 gives the expected
    // output.
    const double a0 = 0.5 + N * 0.25;  // not normalised by the caller
    std::vector<double> bs = b, as = a;
    for (double& v : bs) v *= a0;
    for (double& v : as) v *= a0;
    // 4N is the longest call on the sample-by-sample path and 4N + 1 the shortest that leaves it.
    // The mixed list hands the delay line from one path to the other, and 2500 is split by the
    // 1024-sample limit.
    for (const std::vector<int>& calls :
         {std::vector<int>{4 * N}, std::vector<int>{4 * N + 1}, std::vector<int>{1, 7, 1024, 1500}, std::vector<int>{2500}}) {
      // Filter and reference are built anew for each call pattern, so a deviation in one pattern
      // does not carry into the next.
      RealFilter f(bs, as);
      Reference<ld> ref(bs, as);
      // The short patterns run three calls, so state crosses two call boundaries; at N = 12 the
      // second pattern gives 3 * 49 = 147 samples. The limit of 100 separates them from the single
      // call of 2500, since 4N + 1 is at most 49.
      const size_t total = calls.size() == 1 && calls[0] < 100 ? 3 * static_cast<size_t>(calls[0]) : 2600;
      const std::vector<float> x = Noise(g, total);
      std::vector<float> y(total);
      std::vector<ld> want(total);
      for (size_t i = 0; i < total; ++i) want[i] = ref.Step(x[i]);
      Real(f, x, y, calls);
      // The allowed error grows with the number of products per output and with the gain of the
      // recursion, which amplifies each rounding error. The unscaled taps serve here, as the
      // factor a0 cancels in the filter.
      const double rel = 1e-15 * (N + 4) * static_cast<double>(Gain(a));
      ExpectClose(y, want, rel, "real");
      // Starting from 1 keeps the bound for the delay line from shrinking to nothing when the
      // signal happens to be small.
      ld peak = 1;
      for (ld v : want) peak = std::max(peak, std::fabs(v));
      for (int i = 0; i <= N; ++i)
        ASSERT_NEAR(f.dly.c()[i], static_cast<double>(ref.d[static_cast<size_t>(i)]), rel * static_cast<double>(peak))
            << N << " " << i;
      // The slot after the last delay value must stay exactly zero: it lets slot N - 1 be updated
      // by the same formula as the others, which add the slot above them.
      EXPECT_EQ(f.dly.c()[N], 0.0);
    }
  }
}

TEST_P(Iir64Kernels, ComplexOrdersAgainstLongDouble) {
  std::mt19937 g(19);
  for (int N = 1; N <= 8; ++N) {
    const std::vector<cd> A0 = StableComplex(g, N);
    std::vector<cd> B(static_cast<size_t>(N) + 1), A = A0;
    std::uniform_real_distribution<double> d(-1, 1);
    for (cd& v : B) v = cd(d(g), d(g));
    // A complex a0 that is neither real nor of unit size, so the setup has to do a true complex
    // division of both tap sets.
    const cd s(0.75, -0.5);  // the caller's A0
    for (cd& v : B) v *= s;
    for (cd& v : A) v *= s;
    for (const std::vector<int>& calls :
         {std::vector<int>{4 * N}, std::vector<int>{4 * N + 1}, std::vector<int>{1, 7, 1024, 1500}}) {
      ComplexFilter f(B, A);
      Reference<cld> ref(B, A);
      // Here every single-length pattern is short, at most 33 samples for N = 8, so the number of
      // patterns alone decides the signal length.
      const size_t total = calls.size() == 1 ? 3 * static_cast<size_t>(calls[0]) : 2600;
      const std::vector<Complex32f> x = NoiseC(g, total);
      std::vector<Complex32f> y(total);
      std::vector<cld> want(total);
      for (size_t i = 0; i < total; ++i) want[i] = ref.Step(cld(x[i].re, x[i].im));
      Complex(f, x, y, calls);
      // After a long block the delay line carries the rounding of the stored outputs (to about single precision).
      const bool block = GetParam() > 0 && (calls.size() > 1 || calls[0] > 4 * N);
      // The sum of |a_k / a0| includes k = 0 and so is at least 1. It scales the wider bound by
      // how strongly errors in past outputs feed back. That bound applies only above level 0 and
      // when some call is longer than 4N; 1.5e-7 lies a little over the single-precision epsilon
      // of about 1.19e-7.
      ld sumA = 0;
      for (const cd& v : A) sumA += std::abs(v / A[0]);
      const ld gain = Gain(A);
      ExpectCloseC(y, want, static_cast<double>(block ? 1.5e-7L * gain * sumA : 1e-15L * (N + 4) * gain), "complex");
    }
  }
}

// Biquad cascades of 1 .. 3 sections (words that no state construction writes), both paths.
TEST_P(Iir64Kernels, BiquadCascades) {
  std::mt19937 g(23);
  for (int S = 1; S <= 3; ++S) {
    std::vector<double> six;
    std::vector<cd> sixC;
    for (int s = 0; s < S; ++s) {
      const std::vector<double> a = StableReal(g, 2);
      const std::vector<cd> A = StableComplex(g, 2);
      // Each section has its own a0, 1 then 2 then 3, so sections normalised by the wrong one
      // would show in the output.
      const double a0 = 1.0 + s;
      // Six numbers per section in the order b0, b1, b2, a0, a1, a2. The numerator and the
      // denominator are scaled by the same a0.
      for (int i = 0; i < 3; ++i) six.push_back(std::uniform_real_distribution<double>(-1, 1)(g) * a0);
      for (int i = 0; i < 3; ++i) six.push_back(a[static_cast<size_t>(i)] * a0);
      // For the first section the complex numerator is 0.5, 0.25, 0, a real one with a zero last
      // tap; later sections gain an imaginary part of 0.3 s before scaling.
      for (int i = 0; i < 3; ++i) sixC.push_back(cd(0.5 - 0.25 * i, 0.3 * s) * cd(a0, 0));
      for (int i = 0; i < 3; ++i) sixC.push_back(A[static_cast<size_t>(i)] * cd(a0, 0));
    }
    for (const std::vector<int>& calls :
         {std::vector<int>{4 * S}, std::vector<int>{4 * S + 1}, std::vector<int>{1, 7, 1024, 1500}}) {
      RealFilter f(six);
      ComplexFilter fc(sixC);
      // Errors made in one section pass through the sections after it, so the gains multiply along
      // the cascade.
      ld gain = 1, gainC = 1;
      for (int s = 0; s < S; ++s) {
        // Entries 3 to 5 of a section's six are its denominator.
        gain *= Gain(std::vector<double>(six.begin() + 6 * s + 3, six.begin() + 6 * s + 6));
        gainC *= Gain(std::vector<cd>(sixC.begin() + 6 * s + 3, sixC.begin() + 6 * s + 6));
      }
      CascadeReference<ld> ref(six);
      CascadeReference<cld> refC(sixC);
      const size_t total = calls.size() == 1 ? 3 * static_cast<size_t>(calls[0]) : 2600;
      const std::vector<float> x = Noise(g, total);
      const std::vector<Complex32f> xc = NoiseC(g, total);
      std::vector<float> y(total);
      std::vector<Complex32f> yc(total);
      std::vector<ld> want(total);
      std::vector<cld> wantC(total);
      for (size_t i = 0; i < total; ++i) {
        want[i] = ref.Step(x[i]);
        wantC[i] = refC.Step(cld(xc[i].re, xc[i].im));
      }
      Real(f, x, y, calls);
      Complex(fc, xc, yc, calls);
      ExpectClose(y, want, static_cast<double>(1e-14L * gain), "real biquad");
      ExpectCloseC(yc, wantC, static_cast<double>(1e-14L * gainC), "complex biquad");
      // Section s keeps its two delay values at 2s and 2s + 1. Only the real filter's state is
      // checked, with a bound ten times that of the outputs.
      for (int s = 0; s < S; ++s)
        for (int i = 0; i < 2; ++i)
          ASSERT_NEAR(f.dly.c()[2 * s + i],
                      static_cast<double>(ref.sections[static_cast<size_t>(s)].d[static_cast<size_t>(i)]),
                      static_cast<double>(1e-13L * gain));
    }
  }
}

// Source and destination one array: the same outputs as out of place.
TEST_P(Iir64Kernels, DriversInPlace) {
  // Level 0 filters through the pass kernels, so the drivers called directly below are left to the
  // other levels.
  if (GetParam() == 0) GTEST_SKIP() << "the generic level has no block drivers";
  std::mt19937 g(29);
  const std::vector<double> a = StableReal(g, 3);
  const std::vector<cd> A = StableComplex(g, 3);
  // For the order-3 filter 12 is the last length taken one sample at a time and 13 the first
  // block; 1024 is the longest block that a driver is given in these tests.
  for (int L : {1, 12, 13, 100, 1024}) {
    const std::vector<Complex32f> x = NoiseC(g, static_cast<size_t>(L));
    const std::vector<cd> B{cd(1, 0), cd(0.5, 0.25), cd(0, 1), cd(-0.25, 0)};
    // Two filters from the same taps, because each run changes its delay line and both runs have
    // to start from equal state.
    ComplexFilter f1(B, A), f2(B, A);
    std::vector<Complex32f> y(x.size()), z = x;
    k.ownsIIRBlock_64fc32fc(x.data(), y.data(), L, f1.view);
    k.ownsIIRBlock_64fc32fc(z.data(), z.data(), L, f2.view);
    // Compared as bytes, 8 per complex sample, so even a zero of the other sign would count as a
    // difference.
    ASSERT_EQ(0, std::memcmp(y.data(), z.data(), 8 * y.size())) << L;
    // Order 3 has four delay entries of 16 bytes, the unused last one included.
    ASSERT_EQ(0, std::memcmp(f1.dly.c(), f2.dly.c(), 16 * 4)) << L;
    const std::vector<float> xr = Noise(g, static_cast<size_t>(L));
    const std::vector<double> six{0.5, 0.25, 0.125, 1, -0.5, 0.25, 1, 1, 1, 1, 0.5, 0.125};  // two sections
    RealFilter r1(six), r2(six);
    std::vector<float> yr(xr.size()), zr = xr;
    k.ownsIIRBlockBiQuad_64f32f(xr.data(), yr.data(), L, r1.view);
    k.ownsIIRBlockBiQuad_64f32f(zr.data(), zr.data(), L, r2.view);
    ASSERT_EQ(0, std::memcmp(yr.data(), zr.data(), 4 * yr.size())) << L;
    const std::vector<cd> sixC{cd(1, 1), cd(0.5, 0), cd(0, 0.25), cd(1, 0), cd(0, -0.5), cd(0.25, 0)};
    ComplexFilter c1(sixC), c2(sixC);
    k.ownsIIRBlockBiQuad_64fc32fc(x.data(), y.data(), L, c1.view);
    // z holds the outputs of the first in-place run by now and must be filled with the source
    // again.
    z = x;
    k.ownsIIRBlockBiQuad_64fc32fc(z.data(), z.data(), L, c2.view);
    ASSERT_EQ(0, std::memcmp(y.data(), z.data(), 8 * y.size())) << L;
    (void)a;
  }
}

// An output beyond the single-precision range is stored as an infinity. The real paths go on from the double value;
// the complex block path rebuilds its delay line from the stored outputs and keeps the infinity (by design); the
// complex one-sample path recovers.
TEST_P(Iir64Kernels, OverflowOfOneOutput) {
  // A finite float, but ten times it is 1e39, above the largest float of about 3.4e38, while a
  // double holds it with ease.
  const float big = 1e38f;
  // y[n] = 10 x[n] + 0.5 y[n-1]: a spike at the last sample of a block gives 1e39, then 5e38, then 2.5e38 (finite).
  for (int L : {3, 40}) {
    // With order 1, three samples stay on the one-sample path and forty go through the block
    // kernels, so the overflow happens on each path in turn.
    RealFilter f({10.0, 0.0}, {1.0, -0.5});
    std::vector<float> x(static_cast<size_t>(L), 0.0f), y(x.size());
    x.back() = big;
    Real(f, x, y, {L});
    EXPECT_EQ(y.back(), std::numeric_limits<float>::infinity());
    std::vector<float> x2(4, 0.0f), y2(4);
    // Starts from the state left by the spike. Half of 1e39 is 5e38, still too large for a float,
    // so y2[0] is infinite as well; y2[1] is finite only if the delay line kept the double value.
    Real(f, x2, y2, {4});
    EXPECT_EQ(y2[0], std::numeric_limits<float>::infinity());
    // Floats near 2.5e38 lie about 2e31 apart, so 1e32 allows some five steps of rounding.
    EXPECT_NEAR(y2[1], 2.5e38f, 1e32f) << L;
    EXPECT_NEAR(y2[2], 1.25e38f, 1e32f) << L;
  }
  for (int L : {3, 40}) {
    // The same recursion with complex taps whose imaginary parts are zero, so the real parts
    // follow the numbers of the real case.
    ComplexFilter f({cd(10, 0), cd(0, 0)}, {cd(1, 0), cd(-0.5, 0)});
    std::vector<Complex32f> x(static_cast<size_t>(L), Complex32f{0, 0}), y(x.size());
    x.back() = {big, 0};
    Complex(f, x, y, {L});
    EXPECT_EQ(y.back().re, std::numeric_limits<float>::infinity());
    std::vector<Complex32f> x2(3, Complex32f{0, 0}), y2(3);
    Complex(f, x2, y2, {3});
    // The delay line is rebuilt from the double outputs, so the filter comes back from the overflowed sample as
    // the real one does.
    EXPECT_NEAR(y2[1].re, 2.5e38f, 1e32f) << L;
    // If an infinity had entered the delay line, no later output could be finite again, because
    // half of infinity is still infinite.
    EXPECT_NEAR(y2[2].re, 1.25e38f, 1e32f) << L;
  }
}

// Recursion kernels on their own: the exact halving sequences, in four-output steps and in the tail.
TEST_P(Iir64Kernels, RecursionExact) {
  for (int len : {1, 3, 4, 5, 8, 11}) {
    // Order-1 table for c = 0.5. The first four values weigh y[n-1] in outputs n .. n+3. The next
    // three rows of four weigh w[0], w[1] and w[2] in the same outputs, shifted by one each time;
    // w[3] enters only the last output, with weight 1, and has no row.
    double tab[16] = {0.5, 0.25, 0.125, 0.0625, 1, 0.5, 0.25, 0.125, 0, 1, 0.5, 0.25, 0, 0, 1, 0.5};
    // y has one position of history before the outputs, so output n is at y[n]. The -7 marks
    // positions that nobody has written.
    std::vector<double> w(static_cast<size_t>(len), 0.0), y(static_cast<size_t>(len) + 1, -7.0);
    w[0] = 1.0;
    y[0] = 0.0;
    std::vector<float> dst(y.size(), -7.0f);
    // The outputs in dst use the same offset as those in y, which leaves dst[0] untouched.
    k.ownsIIRDen_64f32f(w.data(), y.data(), len, tab, 1, dst.data());
    EXPECT_EQ(dst[0], -7.0f);
    std::vector<double> yd(y.size(), -7.0);
    yd[0] = 0.0;
    k.ownsIIRDen_64f(w.data(), yd.data(), len, tab, 1);
    for (int n = 1; n <= len; ++n) {
      ASSERT_EQ(dst[static_cast<size_t>(n)], std::ldexp(1.0f, 1 - n)) << len;
      ASSERT_EQ(yd[static_cast<size_t>(n)], std::ldexp(1.0, 1 - n)) << len;
    }
    // Only the last position is checked, since this kernel need not store every double when its
    // destination is single precision.
    EXPECT_EQ(y[static_cast<size_t>(len)], std::ldexp(1.0, 1 - len));
    // Complex: c0 = 0.5i, outputs 1, 0.5i, -0.25, -0.125i, 0.0625, ...
    iir64t::Buf ctab(16);
    // The first four values hold c0, the weight of the previous output in the first output of a
    // pair. The next four hold c0 * c0 = (0.5i)^2 = -0.25, its weight in the second.
    Quad(ctab.c(), cd(0, 0.5));
    Quad(ctab.c() + 4, cd(-0.25, 0));
    std::vector<Complex64f> wc(static_cast<size_t>(len), Complex64f{0, 0}), yc(static_cast<size_t>(len) + 1);
    wc[0] = {1, 0};
    yc[0] = {0, 0};
    std::vector<Complex32f> dc(yc.size());
    // From two samples on each call makes at least one two-output step; the odd lengths add a
    // single last output.
    if (len >= 2) {
      k.ownsIIRDen_64fc32fc(wc.data(), yc.data(), len, ctab.c(), 1, dc.data());
      std::vector<Complex64f> ycd(yc.size(), Complex64f{-7, -7});
      ycd[0] = {0, 0};
      k.ownsIIRDen_64fc(wc.data(), ycd.data(), len, ctab.c(), 1);
      // Multiplying by 0.5i only halves, swaps and negates the parts, so the expected values are
      // exact at every step.
      cd want(1, 0);
      for (int n = 1; n <= len; ++n, want *= cd(0, 0.5)) {
        ASSERT_EQ(dc[static_cast<size_t>(n)].re, static_cast<float>(want.real())) << n;
        ASSERT_EQ(dc[static_cast<size_t>(n)].im, static_cast<float>(want.imag())) << n;
        ASSERT_EQ(ycd[static_cast<size_t>(n)].re, want.real());
        ASSERT_EQ(ycd[static_cast<size_t>(n)].im, want.imag());
      }
      EXPECT_EQ(yc[static_cast<size_t>(len)].re, ycd[static_cast<size_t>(len)].re);
    }
  }
}

// Numerator passes: order 0 and 1 exactly, an impulse at x[N] gives the taps, integer samples at the ends of their
// ranges enter exactly, and the order-2 passes give the general passes' bits.
TEST_P(Iir64Kernels, NumeratorPasses) {
  for (int N : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
    iir64t::Buf num(2 * (N + 1)), numC(4 * (N + 1));
    for (int j = 0; j <= N; ++j) {
      // Each real tap is stored twice, side by side, so that a two-lane load gives the same tap in
      // both lanes. Complex taps take four doubles each.
      num.c()[2 * j] = num.c()[2 * j + 1] = j + 1.0;
      Quad(numC.c() + 4 * j, cd(j + 1.0, -j - 0.5));
    }
    for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17}) {
      // The first N samples are history and x[N] is the first current one. Output m reads x[m + N
      // - j] for tap j, so the impulse meets tap m: for N = 2 the outputs are 1, 2, 3, 0 and so
      // on.
      std::vector<float> x(static_cast<size_t>(len + N), 0.0f);
      x[static_cast<size_t>(N)] = 1.0f;
      iir64t::Buf w(static_cast<size_t>(2 * len + 2 * N));
      k.ownsIIRNum_64f32f(x.data(), w.c(), len, num.c(), N);
      for (int m = 0; m < len; ++m) ASSERT_EQ(w.c()[m], m <= N ? m + 1.0 : 0.0) << N << " " << len;
      std::vector<Complex32f> xc(x.size(), Complex32f{0, 0});
      xc[static_cast<size_t>(N)] = {1, 0};
      k.ownsIIRNum_64fc32fc(xc.data(), w.z(), len, numC.c(), N);
      for (int m = 0; m < len; ++m) {
        ASSERT_EQ(w.z()[m].re, m <= N ? m + 1.0 : 0.0);
        ASSERT_EQ(w.z()[m].im, m <= N ? -m - 0.5 : 0.0);
      }
      const std::vector<int32_t> xi(x.size(), INT32_MIN);
      k.ownsIIRNum_64f32s(xi.data(), w.c(), len, num.c(), N);
      // The constant input is multiplied by the sum of the taps 1 .. N + 1, which is (N + 1)(N +
      // 2) / 2. For N = 9 that is 55 times -2^31, still exact in a double.
      ASSERT_EQ(w.c()[0], -2147483648.0 * (N + 1) * (N + 2) / 2);
      const std::vector<int16_t> xs(x.size(), INT16_MIN);
      k.ownsIIRNum_64f16s(xs.data(), w.c(), len, num.c(), N);
      ASSERT_EQ(w.c()[0], -32768.0 * (N + 1) * (N + 2) / 2);
      const std::vector<Complex16s> xcs(x.size(), Complex16s{INT16_MIN, 3});
      k.ownsIIRNum_64fc16sc(xcs.data(), w.z(), len, numC.c(), N);
      const std::vector<Complex32s> xci(x.size(), Complex32s{INT32_MIN, 3});
      iir64t::Buf w2(static_cast<size_t>(2 * len + 2 * N));
      k.ownsIIRNum_64fc32sc(xci.data(), w2.z(), len, numC.c(), N);
      // Real part of the sum of products, the product of the imaginary parts being subtracted. For
      // N = 0 and 16-bit input it is -32768 + 1.5 = -32766.5. All terms are multiples of one half
      // and far below 2^53, so equality is fair.
      ld re = 0, re2 = 0;
      for (int j = 0; j <= N; ++j) {
        re += (j + 1.0L) * -32768.0L - (-j - 0.5L) * 3.0L;
        re2 += (j + 1.0L) * -2147483648.0L - (-j - 0.5L) * 3.0L;
      }
      ASSERT_EQ(w.z()[0].re, static_cast<double>(re));
      ASSERT_EQ(w2.z()[0].re, static_cast<double>(re2));
    }
  }
  std::mt19937 g(31);
  // The lengths lie around multiples of 8, where the order-2 passes change from eight-output steps
  // to their remaining outputs.
  for (int len : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 33}) {
    const std::vector<float> x = Noise(g, static_cast<size_t>(len) + 2);
    const double num[6] = {0.3, 0.3, -1.1, -1.1, 0.7, 0.7};
    iir64t::Buf w1(static_cast<size_t>(len)), w2(static_cast<size_t>(len));
    k.ownsIIRNum_64f32f(x.data(), w1.c(), len, num, 2);
    k.ownsIIRNumOrder2_64f32f(x.data(), w2.c(), len, num);
    ASSERT_EQ(0, std::memcmp(w1.c(), w2.c(), 8 * static_cast<size_t>(len)));
    std::vector<double> xd(x.begin(), x.end());
    // Widening a float to a double is exact, so the double source must give the same bits. This
    // relies on the vector's storage lying on a 16-byte boundary; off it, this pass groups its
    // additions in another way.
    k.ownsIIRNumOrder2_64f(xd.data(), w2.c(), len, num);
    ASSERT_EQ(0, std::memcmp(w1.c(), w2.c(), 8 * static_cast<size_t>(len)));
    std::vector<int32_t> xi(x.size());
    std::vector<int16_t> xs(x.size());
    // Both integer sources get the same values within the 16-bit range, so the 32-bit result also
    // serves as the reference for the 16-bit pass.
    for (size_t i = 0; i < x.size(); ++i) xi[i] = xs[i] = static_cast<int16_t>(x[i] * 1000);
    k.ownsIIRNum_64f32s(xi.data(), w1.c(), len, num, 2);
    k.ownsIIRNumOrder2_64f32s(xi.data(), w2.c(), len, num);
    ASSERT_EQ(0, std::memcmp(w1.c(), w2.c(), 8 * static_cast<size_t>(len)));
    k.ownsIIRNumOrder2_64f16s(xs.data(), w2.c(), len, num);
    ASSERT_EQ(0, std::memcmp(w1.c(), w2.c(), 8 * static_cast<size_t>(len)));
  }
}

// Integer outputs: scaled by 2^-sf, limited to the type's range (a NaN to the upper bound), rounded to even.
TEST_P(Iir64Kernels, IntegerOutputStages) {
  // Order 1 with c1 = 0 and a zero history: the outputs are the numerator values themselves.
  const double tab[16] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // An output v before scaling, the scale factor, and what the 16-bit and the 32-bit stage have to
  // store for it.
  struct Case {
    double v;
    int sf;
    int16_t s16;
    int32_t s32;
  };
  // 2.5 gives 2 and 3.5 gives 4, ties going to the even number. 40000 with sf = 1 gives 20000 in
  // 16 bits, which shows that scaling comes before limiting: the other order would give 16384. A
  // negative factor multiplies, so 3 with -2 is 12.
  const Case cases[] = {{40000.7, 0, 32767, 40001},       {-40000.2, 0, -32768, -40000},
                        {nan, 0, 32767, INT32_MAX},        {3.0e9, 0, 32767, INT32_MAX},
                        {-3.0e9, 0, -32768, INT32_MIN},    {2.5, 0, 2, 2},
                        {3.5, 0, 4, 4},                    {5.0, 1, 2, 2},
                        {7.0, 1, 4, 4},                    {3.0, -2, 12, 12},
                        {-3.0, 1, -2, -2},                 {0.75, -1, 2, 2},
                        {0.25, -1, 0, 0},                  {inf, 0, 32767, INT32_MAX},
                        {-inf, 3, -32768, INT32_MIN},      {2147483647.6, 0, 32767, INT32_MAX},
                        {40000.0, 1, 20000, 20000},        {-1e12, 0, -32768, INT32_MIN}};
  for (const Case& c : cases) {
    for (int len : {1, 4, 5}) {  // tail step, four-output step (finite values only: 0 * inf is a NaN)
      if (len > 1 && !std::isfinite(c.v)) continue;
      std::vector<double> w(static_cast<size_t>(len), c.v), y(static_cast<size_t>(len) + 1, 0.0),
          y2(y.size(), 0.0);
      std::vector<int16_t> d16(y.size());
      std::vector<int32_t> d32(y.size());
      k.ownsIIRDen_64f16s_Sfs(w.data(), y.data(), len, tab, 1, d16.data(), c.sf);
      k.ownsIIRDen_64f32s_Sfs(w.data(), y2.data(), len, tab, 1, d32.data(), c.sf);
      for (int n = 1; n <= len; ++n) {
        ASSERT_EQ(d16[static_cast<size_t>(n)], c.s16) << c.v << " sf " << c.sf;
        ASSERT_EQ(d32[static_cast<size_t>(n)], c.s32) << c.v << " sf " << c.sf;
      }
      if (!std::isnan(c.v)) {
        ASSERT_EQ(y[static_cast<size_t>(len)], c.v);  // the recursion keeps the double
      }
    }
    // One-sample forms: the history form stores the unscaled double also when the output saturates.
    const double taps[3] = {c.v, 0.0, 0.0};
    double dly[2] = {0, 0}, hist = 0;
    const int16_t one16 = 1;
    int16_t o16 = 0;
    k.ownsIIROneHist_64f16s_Sfs(&one16, &o16, &hist, taps, dly, 1, c.sf);
    EXPECT_EQ(o16, c.s16);
    if (!std::isnan(c.v)) {
      EXPECT_EQ(hist, c.v);
    }
    const int32_t one32 = 1;
    int32_t o32 = 0;
    // Cleared again so that the second kernel does not depend on what the history form left in the
    // delay line.
    dly[0] = dly[1] = 0;
    k.ownsIIROne_64f32s_Sfs(&one32, &o32, taps, dly, 1, c.sf);
    EXPECT_EQ(o32, c.s32);
  }
  // Complex: 3 + 5i with sf = 1 becomes 2 + 2i.
  double ctab[16] = {};
  // With an all-zero table the outputs equal w. Halved, 3 becomes 1.5 and 5 becomes 2.5, and both
  // round to the even 2. Three samples cover one pair and one single output.
  const std::vector<Complex64f> w(3, Complex64f{3, 5});
  std::vector<Complex64f> y(4, Complex64f{0, 0});
  std::vector<Complex16s> d16(4);
  std::vector<Complex32s> d32(4);
  k.ownsIIRDen_64fc16sc_Sfs(w.data(), y.data(), 3, ctab, 1, d16.data(), 1);
  k.ownsIIRDen_64fc32sc_Sfs(w.data(), y.data(), 3, ctab, 1, d32.data(), 1);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(d16[static_cast<size_t>(n)].re, 2);
    EXPECT_EQ(d16[static_cast<size_t>(n)].im, 2);
    EXPECT_EQ(d32[static_cast<size_t>(n)].re, 2);
    EXPECT_EQ(d32[static_cast<size_t>(n)].im, 2);
  }
}

// The integer recursions and the single-precision one compute the bits of the double-output pass (the positions of
// y that they store hold the same values).
TEST_P(Iir64Kernels, RecursionFormsAgree) {
  std::mt19937 g(37);
  for (int N : {1, 2, 3, 4, 5, 6, 9, 12}) {
    const std::vector<double> a = StableReal(g, N);
    std::vector<double> b(static_cast<size_t>(N) + 1, 0.5);
    RealFilter f(b, a);
    for (int len : {1, 2, 3, 4, 5, 8, 11}) {
      std::vector<double> w(static_cast<size_t>(len)), y0(static_cast<size_t>(len + N)), y1, y2, y3;
      for (double& v : w) v = std::uniform_real_distribution<double>(-100, 100)(g);
      for (int i = 0; i < N; ++i) y0[static_cast<size_t>(i)] = std::uniform_real_distribution<double>(-100, 100)(g);
      // The copies share the random history in the first N positions and hold zeros in the output
      // positions.
      y1 = y2 = y3 = y0;
      std::vector<float> df(y0.size());
      std::vector<int32_t> di(y0.size());
      std::vector<int16_t> ds(y0.size());
      k.ownsIIRDen_64f(w.data(), y0.data(), len, f.den.c(), N);
      k.ownsIIRDen_64f32f(w.data(), y1.data(), len, f.den.c(), N, df.data());
      k.ownsIIRDen_64f32s_Sfs(w.data(), y2.data(), len, f.den.c(), N, di.data(), 0);
      k.ownsIIRDen_64f16s_Sfs(w.data(), y3.data(), len, f.den.c(), N, ds.data(), 4);
      for (size_t j = static_cast<size_t>(N); j < y0.size(); ++j) {
        // A zero here means that the kernel did not store this position, so there is nothing to
        // compare. The two checks after it still require the integer kernels to skip the same
        // positions.
        if (y1[j] != 0.0) {
          ASSERT_EQ(y0[j], y1[j]);
        }
        ASSERT_EQ(y1[j], y2[j]);
        ASSERT_EQ(y1[j], y3[j]);
        ASSERT_EQ(df[j], static_cast<float>(y0[j]));
        // Dividing by 16 matches the scale factor 4. Limiting before rounding gives the same
        // result as after, since both bounds are integers.
        ASSERT_EQ(ds[j], static_cast<int16_t>(std::nearbyint(std::clamp(y0[j] / 16, -32768.0, 32767.0))));
        // A double outside the int32 range has no defined conversion, so large outputs are left
        // out of this comparison.
        if (std::fabs(y0[j]) < 2e9) {
          ASSERT_EQ(di[j], static_cast<int32_t>(std::nearbyint(y0[j])));
        }
      }
      // The last N positions of y hold the block's last N outputs whatever the destination.
      for (size_t j = y0.size() - static_cast<size_t>(N); j < y0.size(); ++j) ASSERT_EQ(y1[j], y0[j]);
    }
  }
}

// The numerator passes read src[0 .. len + order - 1] only: a source that ends at an inaccessible page.
TEST_P(Iir64Kernels, NumeratorReadsOnlyTheBlock) {
  // Nothing is compared here. A read on the wrong side of the source hits a page without access
  // and ends the process.
  PagesBetweenGuards pages;
  ASSERT_TRUE(pages.ok());
  uint8_t* lo = pages.lo();
  uint8_t* hi = pages.hi();
  // Sized for the largest case: 13 taps at order 12, two doubles per real and four per complex
  // tap, and more than enough room for 17 complex outputs.
  iir64t::Buf num(2 * 13), numC(4 * 13), w(2 * 64);
  for (int N : {0, 1, 2, 3, 4, 7, 12}) {
    for (int len : {1, 2, 3, 5, 8, 9, 17}) {
      const int n = len + N;
      k.ownsIIRNum_64f32f(reinterpret_cast<const float*>(hi) - n, w.c(), len, num.c(), N);
      k.ownsIIRNum_64f(reinterpret_cast<const double*>(hi) - n, w.c(), len, num.c(), N);
      k.ownsIIRNum_64f32s(reinterpret_cast<const int32_t*>(hi) - n, w.c(), len, num.c(), N);
      k.ownsIIRNum_64f16s(reinterpret_cast<const int16_t*>(hi) - n, w.c(), len, num.c(), N);
      k.ownsIIRNum_64fc32fc(reinterpret_cast<const Complex32f*>(hi) - n, w.z(), len, numC.c(), N);
      k.ownsIIRNum_64fc(reinterpret_cast<const Complex64f*>(hi) - n, w.z(), len, numC.c(), N);
      k.ownsIIRNum_64fc32sc(reinterpret_cast<const Complex32s*>(hi) - n, w.z(), len, numC.c(), N);
      k.ownsIIRNum_64fc16sc(reinterpret_cast<const Complex16s*>(hi) - n, w.z(), len, numC.c(), N);
      // The source now starts at the first accessible byte, so a load that begins before src[0]
      // would fault.
      k.ownsIIRNum_64f32f(reinterpret_cast<const float*>(lo), w.c(), len, num.c(), N);
      k.ownsIIRNum_64fc32fc(reinterpret_cast<const Complex32f*>(lo), w.z(), len, numC.c(), N);
    }
  }
}

// The orders of additions, pinned bit for bit against scalar evaluations of the documented groupings on random data
// (where two groupings of the same sum round differently almost always).
namespace sums {

using P2 = std::pair<double, double>;  // a complex value as (re, im)
// Each product is rounded on its own before the sum. If the two steps were fused into one
// rounding, the result could differ in the last bit and the comparisons against these models would
// fail.
P2 Mul(P2 t, P2 v) { return {t.first * v.first - t.second * v.second, t.second * v.first + t.first * v.second}; }
P2 Add(P2 a, P2 b) { return {a.first + b.first, a.second + b.second}; }
// The positive zero counts: adding a product of -0.0 to it gives +0.0, and Same tells the two
// apart.
P2 Zero() { return {0.0, 0.0}; }
P2 Of(Complex64f v) { return {v.re, v.im}; }
// Compares the stored bits, so +0.0 and -0.0 differ and a NaN matches an identical NaN, unlike
// with ==.
bool Same(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// Real numerator sum of output n of a pass of len outputs (q(k) = C_k x[n + N - k]); plain2: the order-2 grouping of
// the steps after the eight-output steps for every output.
double RealNum(const double* C, const double* x, int N, int64_t n, int64_t len, bool plain2) {
  // x begins with the N history samples, so the oldest tap N of output n meets x[n] and tap 0
  // meets x[n + N].
  auto q = [&](int k) { return C[k] * x[n + N - k]; };
  if (N == 0) return q(0);
  if (N == 1) return q(1) + q(0);
  // For 17 outputs the first 16 come from eight-output steps and add q(1) + q(0) first; the last
  // one adds from the oldest product on. With plain2 all of them use the second grouping.
  if (N == 2) return !plain2 && n < len / 8 * 8 ? q(2) + (q(1) + q(0)) : (q(2) + q(1)) + q(0);
  if (N == 3) return (q(3) + q(2)) + (q(1) + q(0));
  double s = 0.0;
  // Outputs left over after the groups of four are summed one by one from the oldest tap. With len
  // = 6 these are outputs 4 and 5.
  if (n >= len / 4 * 4) {
    for (int k = N; k >= 0; --k) s = s + q(k);
    return s;
  }
  // Within a group of four, outputs 0 and 1 add their products in another order than outputs 2 and
  // 3, so the lane decides the rounding.
  const bool first = n % 4 < 2;
  int k = N;
  // Takes four taps per round from the oldest down. N = 9 uses taps 9 .. 6 and 5 .. 2 and leaves
  // taps 1 and 0 for the lines after the loop; N = 7 leaves none.
  for (; k >= 3; k -= 4) {
    if (first) s = ((s + q(k)) + q(k - 1)) + (q(k - 2) + q(k - 3));
    else s = s + ((q(k - 2) + q(k - 3)) + (q(k) + q(k - 1)));
  }
  if (k == 2) s = s + ((q(2) + q(1)) + q(0));
  if (k == 1) s = s + (q(1) + q(0));
  if (k == 0) s = s + q(0);
  return s;
}

// Real recursion over y[N .. N + len - 1] from the table g (4N + 12 doubles); order2: the order-2 kernels' own
// feed-forward lanes and single-output step.
void RealDen(const double* w, double* y, int64_t len, const double* g, int N, bool order2) {
  // Response of the recursion to one input, one, two and three outputs later. In the order-1
  // halving table these are 0.5, 0.25 and 0.125.
  const double h1 = g[4 * N + 1], h2 = g[4 * N + 2], h3 = g[4 * N + 3];
  // Weight of y[m - k] in output m + i: four values per past output, one for each output of the
  // step.
  auto G = [&](int i, int k) { return g[4 * (k - 1) + i]; };
  int64_t m = N;
  // All four outputs of a step are computed from outputs made before it, so none waits for its
  // neighbour. What the inputs of the step add to one another's outputs comes in separately
  // through F.
  for (; m + 4 <= N + len; m += 4) {
    const double* W = w + (m - N);
    double S[4];
    for (int i = 0; i < 4; ++i) {
      auto p = [&](int k) { return G(i, k) * y[m - k]; };
      if (N == 1) S[i] = p(1);
      else if (N == 2) S[i] = p(1) + p(2);
      else if (N == 3) S[i] = p(2) + (p(1) + p(3));
      else if (N == 4) S[i] = (p(1) + p(2)) + (p(3) + p(4));
      else {
        // From order 5 on, the four oldest products are always taken first, and the loop stops
        // with at most four left because those are grouped differently. N = 8 ends on taps 4 .. 1,
        // summed as ((p(2) + p(3)) + p(4)) and then p(1); N = 9 ends on p(1) alone.
        double s = 0.0;
        int k = N, left = N;
        s = (s + (p(k) + p(k - 1))) + (p(k - 2) + p(k - 3));
        k -= 4, left -= 4;
        while (left > 4) {
          s = (s + (p(k) + p(k - 1))) + (p(k - 2) + p(k - 3));
          k -= 4, left -= 4;
        }
        if (left == 4) s = (s + ((p(k - 2) + p(k - 1)) + p(k))) + p(k - 3);
        if (left == 3) s = s + ((p(k - 2) + p(k - 1)) + p(k));
        if (left == 2) s = s + (p(k) + p(k - 1));
        if (left == 1) s = s + p(k);
        S[i] = s;
      }
    }
    double F[4];
    if (order2) {
      // The added zeros and the products with g[8] copy the lanes of this kernel and must stay:
      // 0.0 + x turns -0.0 into +0.0, which the bitwise comparison sees. g[0] and g[1] stand where
      // the other branch uses h1 and h2.
      F[0] = 0.0 + W[0] * g[8];
      F[1] = W[1] + W[0] * g[9];
      F[2] = (W[1] * g[0] + W[0] * g[10]) + (W[2] * g[8] + 0.0);
      F[3] = (W[1] * g[1] + W[0] * g[11]) + (W[2] * g[9] + W[3]);
    } else {
      F[0] = W[0];
      F[1] = W[1] + h1 * W[0];
      F[2] = (h1 * W[1] + h2 * W[0]) + W[2];
      F[3] = (h2 * W[1] + h3 * W[0]) + (h1 * W[2] + W[3]);
    }
    for (int i = 0; i < 4; ++i) y[m + i] = S[i] + F[i];
  }
  // Fewer than four outputs are left. Each uses the first weight of every tap only, and may read
  // the output made just before it.
  for (; m < N + len; ++m) {
    const double W = w[m - N];
    auto p = [&](int k) { return g[4 * (k - 1)] * y[m - k]; };
    if (order2) y[m] = (W + p(2)) + p(1);
    else if (N == 1) y[m] = p(1) + W;
    else if (N == 2) y[m] = (p(1) + W) + p(2);
    else if (N == 3) y[m] = (p(1) + p(2)) + (W + p(3));
    else if (N == 4) y[m] = (p(1) + p(2)) + ((p(3) + p(4)) + W);
    else {
      // The new input joins last here, after all products from the oldest on, while the small
      // orders place it in the middle of the sum.
      double s = 0.0;
      for (int k = N; k >= 1; --k) s = s + p(k);
      y[m] = s + W;
    }
  }
}

// Complex numerator sums from a double source; chunk: 0 for the sums oldest first, else the chunk width.
void ComplexNum(const P2* b, const P2* x, int64_t len, int N, int chunk, P2* w) {
  auto q = [&](int64_t m, int k) { return Mul(b[k], x[m + N - k]); };
  auto serial = [&](int64_t m, int from, int to) {  // taps from .. to (from >= to), the first product first
    P2 s = q(m, from);
    for (int k = from - 1; k >= to; --k) s = Add(s, q(m, k));
    return s;
  };
  // With fewer taps than one chunk there is nothing to split, so the sum is the plain one from the
  // oldest tap on.
  if (chunk == 0 || N + 1 < chunk) {
    for (int64_t m = 0; m < len; ++m) w[m] = serial(m, N, 0);
    return;
  }
  // The first chunk writes w and each later one adds to it. Order 9 in chunks of 4 takes taps 9 ..
  // 6, then 5 .. 2, then the last two.
  for (int64_t m = 0; m < len; ++m) w[m] = serial(m, N, N - chunk + 1);
  for (int k0 = N - chunk; k0 >= 0; k0 -= chunk) {
    const int t = std::min(chunk, k0 + 1);
    for (int64_t m = 0; m < len; ++m) {
      // Outputs are made in pairs, so the last one of an odd length stands alone and adds its
      // products in sequence.
      const bool odd = len % 2 == 1 && m == len - 1;
      P2 s = w[m];
      if (odd) {
        for (int i = 0; i < t; ++i) s = Add(s, q(m, k0 - i));
      } else if (t == 1) {
        s = Add(q(m, k0), s);
      } else if (t == 2 || m % 2 == 0) {
        s = Add(Add(q(m, k0), q(m, k0 - 1)), s);
        for (int i = 2; i < t; ++i) s = Add(s, q(m, k0 - i));
      } else {
        // The second output of a pair adds the running sum between its first two products, while
        // the first output joins those two products before adding the sum. The values agree but
        // not the rounding.
        s = Add(Add(q(m, k0), s), q(m, k0 - 1));
        for (int i = 2; i < t; ++i) s = Add(s, q(m, k0 - i));
      }
      w[m] = s;
    }
  }
}

// Complex recursion over y[N .. N + len - 1]: c_j and e_j; plain2: order 2's second output ((e0 y1 + e1 y2) + w1) +
// c0 w0; general4: order 4 by the general scheme.
void ComplexDen(const P2* w, P2* y, int64_t len, const P2* c, const P2* e, int N, bool plain2, bool general4) {
  int64_t n = N;
  // Captures n by reference, so Y(1) is the output just before the current position in every round
  // and in the last single step too.
  auto Y = [&](int k) { return y[n - k]; };
  const bool general = !(N == 1 || N == 2 || (N == 4 && !general4));
  for (; n + 2 <= N + len; n += 2) {
    // Two outputs per step. The second would need the first, so a is substituted into it. For
    // order 1, b = c0 (c0 y1 + w0) + w1, hence e0 = c0 * c0 and the extra term c0 w0. For order 2,
    // e0 = c0 * c0 + c1 and e1 = c0 c1.
    const P2 w0 = w[n - N], w1 = w[n - N + 1];
    P2 a, b;
    if (N == 1) {
      a = Add(Mul(c[0], Y(1)), w0);
      b = Add(Add(Mul(e[0], Y(1)), w1), Mul(c[0], w0));
    } else if (N == 2) {
      a = Add(Add(Mul(c[1], Y(2)), Mul(c[0], Y(1))), w0);
      b = plain2 ? Add(Add(Add(Mul(e[0], Y(1)), Mul(e[1], Y(2))), w1), Mul(c[0], w0))
                 : Add(Add(Add(Mul(e[0], Y(1)), Mul(c[0], w0)), Mul(e[1], Y(2))), w1);
    } else if (!general) {
      a = Add(Mul(c[0], Y(1)), Add(Add(Add(Mul(c[3], Y(4)), w0), Mul(c[2], Y(3))), Mul(c[1], Y(2))));
      b = Add(Mul(e[0], Y(1)), Add(Add(Add(Add(Mul(e[3], Y(4)), w1), Mul(e[2], Y(3))), Mul(e[1], Y(2))), Mul(c[0], w0)));
    } else {
      P2 S = Zero(), T = Zero();
      int j = N - 1;
      // Goes from the oldest pair of taps down. S adds each pair as one sum, while T takes the two
      // products one after the other. An odd order leaves tap 0 for the lines below: order 5 uses
      // j = 4 and 2 and then 0.
      for (; j >= 1; j -= 2) {
        S = Add(S, Add(Mul(c[j], Y(j + 1)), Mul(c[j - 1], Y(j))));
        T = Add(T, Mul(e[j - 1], Y(j)));
        T = Add(T, Mul(e[j], Y(j + 1)));
      }
      if (j == 0) {
        S = Add(S, Mul(c[0], Y(1)));
        T = Add(T, Mul(e[0], Y(1)));
      }
      a = Add(S, w0);
      b = Add(Add(T, w1), Mul(c[0], w0));
    }
    y[n] = a;
    y[n + 1] = b;
  }
  // An odd length leaves one output. It needs no e terms, because no second output depends on it.
  if (n < N + len) {
    const P2 W = w[n - N];
    if (N == 1) y[n] = Add(Mul(c[0], Y(1)), W);
    else if (N == 2) y[n] = Add(Add(Mul(c[0], Y(1)), Mul(c[1], Y(2))), W);
    else if (!general) y[n] = Add(Add(Add(Add(Mul(c[3], Y(4)), Mul(c[2], Y(3))), W), Mul(c[1], Y(2))), Mul(c[0], Y(1)));
    else {
      P2 s = Zero();
      for (int j = N - 1; j >= 0; --j) s = Add(s, Mul(c[j], Y(j + 1)));
      y[n] = Add(s, W);
    }
  }
}

}  // namespace sums

TEST_P(Iir64Kernels, RealNumeratorGroupings) {
  std::mt19937 g(43);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int N = 0; N <= 13; ++N) {
    iir64t::Buf num(2 * (N + 1));
    std::vector<double> C(static_cast<size_t>(N) + 1);
    for (int k = 0; k <= N; ++k) num.c()[2 * k] = num.c()[2 * k + 1] = C[static_cast<size_t>(k)] = d(g);
    for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 23, 30, 64}) {
      const size_t n = static_cast<size_t>(len + N);
      std::vector<float> xf(n);
      for (float& v : xf) v = static_cast<float>(d(g));
      // One double more than the samples need, so that the same source can be stored again shifted
      // by 8 bytes for the order-2 case below.
      iir64t::Buf xd(n + 1), w(static_cast<size_t>(len)), wd(static_cast<size_t>(len)), wu(static_cast<size_t>(len));
      std::copy(xf.begin(), xf.end(), xd.c());
      std::vector<int32_t> xi(n);
      std::vector<double> xiw(n);
      // The integers reach up to a million in size and a double holds them exactly, so xiw is
      // precisely what the model of the integer pass has to read.
      for (size_t i = 0; i < n; ++i) xiw[i] = xi[i] = static_cast<int32_t>(xf[i] * 1e6f);
      k.ownsIIRNum_64f32f(xf.data(), w.c(), len, num.c(), N);
      k.ownsIIRNum_64f(xd.c(), wd.c(), len, num.c(), N);
      for (int m = 0; m < len; ++m) {
        // One expected value serves both sources, as xd holds the widened floats.
        const double want = sums::RealNum(C.data(), xd.c(), N, m, len, false);
        ASSERT_TRUE(sums::Same(w.c()[m], want)) << "order " << N << " len " << len << " output " << m;
        ASSERT_TRUE(sums::Same(wd.c()[m], want)) << "order " << N << " len " << len << " output " << m;
      }
      k.ownsIIRNum_64f32s(xi.data(), w.c(), len, num.c(), N);
      for (int m = 0; m < len; ++m)
        ASSERT_TRUE(sums::Same(w.c()[m], sums::RealNum(C.data(), xiw.data(), N, m, len, false))) << N << " " << len;
      if (N == 2) {
        // The order-2 pass of a double source off a 16-byte boundary groups every output as its tail steps do.
        std::copy(xf.begin(), xf.end(), xd.c() + 1);
        k.ownsIIRNumOrder2_64f(xd.c() + 1, wu.c(), len, num.c());
        for (int m = 0; m < len; ++m)
          ASSERT_TRUE(sums::Same(wu.c()[m], sums::RealNum(C.data(), xd.c() + 1, 2, m, len, true))) << len << " " << m;
        // Run with the single-precision source, this pass keeps the grouping of the eight-output
        // steps, so the model gets plain2 = false although xd is read at its shifted place.
        k.ownsIIRNumOrder2_64f32f(xf.data(), wu.c(), len, num.c());
        for (int m = 0; m < len; ++m)
          ASSERT_TRUE(sums::Same(wu.c()[m], sums::RealNum(C.data(), xd.c() + 1, 2, m, len, false))) << len << " " << m;
      }
    }
  }
}

TEST_P(Iir64Kernels, RealRecursionGroupings) {
  std::mt19937 g(47);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int N : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}) {
    const std::vector<double> a = StableReal(g, N);
    // Only the recursion table of the filter is used here; the numerator taps merely have to match
    // in number.
    RealFilter f(std::vector<double>(static_cast<size_t>(N) + 1, 0.5), a);
    for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 40}) {
      const size_t n = static_cast<size_t>(N + len);
      std::vector<double> w(static_cast<size_t>(len)), want(n);
      for (double& v : w) v = d(g);
      for (int i = 0; i < N; ++i) want[static_cast<size_t>(i)] = d(g);
      // Copied before the model fills in its outputs, so all three runs start from the same random
      // history.
      std::vector<double> y0 = want, y1 = want;
      sums::RealDen(w.data(), want.data(), len, f.den.c(), N, false);
      std::vector<float> df(n);
      k.ownsIIRDen_64f(w.data(), y0.data(), len, f.den.c(), N);
      k.ownsIIRDen_64f32f(w.data(), y1.data(), len, f.den.c(), N, df.data());
      for (size_t j = static_cast<size_t>(N); j < n; ++j) {
        ASSERT_TRUE(sums::Same(y0[j], want[j])) << "order " << N << " len " << len << " at " << j;
        ASSERT_EQ(df[j], static_cast<float>(want[j])) << "order " << N << " len " << len << " at " << j;
      }
      if (N == 2) {
        std::vector<double> z = y0, r = y0;
        // Clears the earlier results, so every value compared below was written by the order-2
        // model.
        for (size_t j = 2; j < n; ++j) r[j] = 0;
        sums::RealDen(w.data(), r.data(), len, f.den.c(), 2, true);
        k.ownsIIRDenOrder2_64f(w.data(), z.data(), len, f.den.c());
        std::vector<int32_t> di(n);
        std::vector<double> zi = y0;
        // A factor of -20 multiplies by 2^20, so 20 binary places of each output survive the
        // rounding to an integer. Outputs must stay below 2048 in size to fit the 32-bit range.
        k.ownsIIRDenOrder2_64f32s_Sfs(w.data(), zi.data(), len, f.den.c(), di.data(), -20);
        for (size_t j = 2; j < n; ++j) {
          ASSERT_TRUE(sums::Same(z[j], r[j])) << "order-2 kernel, len " << len << " at " << j;
          ASSERT_EQ(di[j], static_cast<int32_t>(std::nearbyint(std::ldexp(r[j], 20)))) << len << " at " << j;
        }
      }
    }
  }
}

// With a single-precision or integer destination, y receives only what the later steps and the driver read: orders
// 1 and 2 the last two outputs of the last four-output step, orders 3 and 4 its four outputs, and every
// single-output result; order 5 on, every output. The double-output passes store every output.
TEST_P(Iir64Kernels, RecursionStoresWhatIsRead) {
  // A value that these small inputs do not produce, so finding it after a call means that the
  // position was not written.
  const double mark = -12345.0;
  std::mt19937 g(53);
  for (int N = 1; N <= 6; ++N) {
    RealFilter f(std::vector<double>(static_cast<size_t>(N) + 1, 0.5), StableReal(g, N));
    for (int len : {1, 3, 4, 5, 8, 11}) {
      const size_t n = static_cast<size_t>(N + len);
      std::vector<double> w(static_cast<size_t>(len), 0.25), y(n, mark), all(n, mark);
      for (int i = 0; i < N; ++i) y[static_cast<size_t>(i)] = all[static_cast<size_t>(i)] = 0.125 * (i + 1);
      std::vector<float> df(n);
      std::vector<int16_t> ds(n);
      std::vector<double> y16 = y;
      k.ownsIIRDen_64f(w.data(), all.data(), len, f.den.c(), N);
      k.ownsIIRDen_64f32f(w.data(), y.data(), len, f.den.c(), N, df.data());
      k.ownsIIRDen_64f16s_Sfs(w.data(), y16.data(), len, f.den.c(), N, ds.data(), -8);
      // For N = 2 and 11 samples there are two steps of four and groupEnd is 10: positions 8 and 9
      // are kept from the last step, 10 to 12 are single outputs, and 2 to 7 must still hold the
      // mark.
      const int64_t steps = len / 4;
      const int64_t groupEnd = N + 4 * steps;  // first position after the four-output steps
      const int64_t kept = N <= 2 ? 2 : 4;
      for (size_t j = static_cast<size_t>(N); j < n; ++j) {
        ASSERT_NE(all[j], mark);
        const auto at = static_cast<int64_t>(j);
        const bool stored = N >= 5 || at >= groupEnd || at >= groupEnd - kept;
        ASSERT_EQ(y[j], stored ? all[j] : mark) << "order " << N << " len " << len << " at " << j;
        ASSERT_EQ(y16[j], stored ? all[j] : mark) << "order " << N << " len " << len << " at " << j;
      }
      // The separate order-2 kernel has to follow the same rule: everything before the last two
      // outputs of its four-output steps stays unwritten.
      if (N == 2) {
        std::vector<double> z(n, mark);
        z[0] = y[0], z[1] = y[1];
        std::vector<float> zf(n);
        k.ownsIIRDenOrder2_64f32f(w.data(), z.data(), len, f.den.c(), zf.data());
        for (int64_t j = 2; j < N + len; ++j)
          ASSERT_EQ(z[static_cast<size_t>(j)] == mark, j < groupEnd - 2) << "len " << len << " at " << j;
      }
    }
  }
  // Complex, single-precision destination: order 1 keeps the second output of the last pair, order 2 the last pair,
  // both an odd last output; order 3 on, every output.
  for (int N = 1; N <= 4; ++N) {
    std::vector<cd> A = StableComplex(g, N), B(A.size(), cd(0.5, 0.25));
    ComplexFilter f(B, A);
    for (int len : {3, 4, 7, 10}) {
      const size_t n = static_cast<size_t>(N + len);
      iir64t::Buf w(2 * n), y(2 * n), all(2 * n);
      for (size_t i = 0; i < 2 * n; ++i) {
        w.c()[i] = 0.25 - 0.0625 * static_cast<double>(i % 5);
        y.c()[i] = all.c()[i] = i < 2 * static_cast<size_t>(N) ? 0.5 : mark;
      }
      std::vector<Complex32f> dst(n);
      k.ownsIIRDen_64fc(w.z(), all.z(), len, f.den.c(), N);
      k.ownsIIRDen_64fc32fc(w.z(), y.z(), len, f.den.c(), N, dst.data());
      // Position after the last whole pair. For N = 1 and seven samples it is 7, so positions 6
      // and 7 are stored and 1 to 5 keep the mark.
      const int64_t pairsEnd = N + len / 2 * 2;
      for (int64_t j = N; j < N + len; ++j) {
        const bool stored = N >= 3 || j >= pairsEnd || j >= pairsEnd - (N == 1 ? 1 : 2);
        ASSERT_EQ(y.z()[j].re, stored ? all.z()[j].re : mark) << "order " << N << " len " << len << " at " << j;
        ASSERT_EQ(dst[static_cast<size_t>(j)].re, static_cast<float>(all.z()[j].re));
      }
    }
  }
}

TEST_P(Iir64Kernels, ComplexGroupings) {
  std::mt19937 g(59);
  std::uniform_real_distribution<double> d(-1, 1);
  using sums::P2;
  // Recursion: orders with their own code (1, 2, 4) and the general scheme (3, 5 on); even and odd lengths.
  for (int N : {1, 2, 3, 4, 5, 6, 7, 8, 11}) {
    std::vector<cd> A = StableComplex(g, N), B(A.size(), cd(0.5, 0.25));
    ComplexFilter f(B, A);
    std::vector<P2> c(static_cast<size_t>(N)), e(static_cast<size_t>(N));
    for (int j = 0; j < N; ++j) {
      // The table has 16 doubles per tap: c_j starts at 16 j and e_j at 16 j + 4. Taking both from
      // the table keeps rounding in the table's own construction out of the comparison.
      c[static_cast<size_t>(j)] = {f.den.c()[16 * j], f.den.c()[16 * j + 1]};
      e[static_cast<size_t>(j)] = {f.den.c()[16 * j + 4], f.den.c()[16 * j + 5]};
    }
    for (int len : {3, 4, 5, 6, 9, 40, 41}) {
      const size_t n = static_cast<size_t>(N + len);
      iir64t::Buf w(2 * n), y(2 * n + 2), yd(2 * n + 2), yu(2 * n + 2);
      std::vector<P2> rw(n), want(n), wantU(n);
      for (size_t i = 0; i < n; ++i) {
        w.c()[2 * i] = d(g), w.c()[2 * i + 1] = d(g);
        rw[i] = sums::Of(w.z()[i]);
      }
      for (int i = 0; i < N; ++i) {
        y.z()[i] = yd.z()[i] = {d(g), d(g)};
        want[static_cast<size_t>(i)] = wantU[static_cast<size_t>(i)] = sums::Of(y.z()[i]);
      }
      // A double-output buffer off a 16-byte boundary (order 2's and order 4's other groupings).
      Complex64f* const u = reinterpret_cast<Complex64f*>(yu.c() + 1);
      // The shifted buffer gets the same history as the aligned ones, so differences can come only
      // from the grouping.
      for (int i = 0; i < N; ++i) u[i] = y.z()[i];
      sums::ComplexDen(rw.data(), want.data(), len, c.data(), e.data(), N, false, false);
      // The two flags affect orders 2 and 4 alone; for the other orders both models give the same
      // bits.
      sums::ComplexDen(rw.data(), wantU.data(), len, c.data(), e.data(), N, true, true);
      std::vector<Complex32f> dst(n);
      k.ownsIIRDen_64fc32fc(w.z(), y.z(), len, f.den.c(), N, dst.data());
      k.ownsIIRDen_64fc(w.z(), yd.z(), len, f.den.c(), N);
      k.ownsIIRDen_64fc(w.z(), u, len, f.den.c(), N);
      for (size_t j = static_cast<size_t>(N); j < n; ++j) {
        const P2 r = want[j];
        ASSERT_TRUE(sums::Same(yd.z()[j].re, r.first) && sums::Same(yd.z()[j].im, r.second))
            << "order " << N << " len " << len << " at " << j;
        ASSERT_EQ(dst[j].re, static_cast<float>(r.first)) << "order " << N << " len " << len << " at " << j;
        ASSERT_EQ(dst[j].im, static_cast<float>(r.second)) << "order " << N << " len " << len << " at " << j;
        ASSERT_TRUE(sums::Same(u[j].re, wantU[j].first) && sums::Same(u[j].im, wantU[j].second))
            << "unaligned outputs, order " << N << " len " << len << " at " << j;
      }
    }
  }
  // Numerator passes: oldest first from a single-precision source; chunks of 8 (work on a 16-byte boundary) or 4
  // taps from a double source.
  for (int N : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17}) {
    iir64t::Buf num(4 * (N + 1));
    std::vector<P2> b(static_cast<size_t>(N) + 1);
    for (int k2 = 0; k2 <= N; ++k2) {
      b[static_cast<size_t>(k2)] = {d(g), d(g)};
      Quad(num.c() + 4 * k2, cd(b[static_cast<size_t>(k2)].first, b[static_cast<size_t>(k2)].second));
    }
    for (int len : {1, 2, 3, 4, 7, 10}) {
      const size_t n = static_cast<size_t>(N + len);
      std::vector<Complex32f> xf(n);
      iir64t::Buf xd(2 * n), w(2 * n + 2), wu(2 * n + 2);
      std::vector<P2> x(n), want(n), want8(n), want4(n);
      for (size_t i = 0; i < n; ++i) {
        xf[i] = {static_cast<float>(d(g)), static_cast<float>(d(g))};
        xd.z()[i] = {xf[i].re, xf[i].im};
        x[i] = sums::Of(xd.z()[i]);
      }
      // Three models of the same sums: in one run, in chunks of 8 and in chunks of 4. Below order
      // 3 they coincide, as there are fewer than four taps.
      sums::ComplexNum(b.data(), x.data(), len, N, 0, want.data());
      sums::ComplexNum(b.data(), x.data(), len, N, 8, want8.data());
      sums::ComplexNum(b.data(), x.data(), len, N, 4, want4.data());
      k.ownsIIRNum_64fc32fc(xf.data(), w.z(), len, num.c(), N);
      for (int m = 0; m < len; ++m)
        ASSERT_TRUE(sums::Same(w.z()[m].re, want[static_cast<size_t>(m)].first) &&
                    sums::Same(w.z()[m].im, want[static_cast<size_t>(m)].second))
            << "single-precision source, order " << N << " len " << len << " at " << m;
      Complex64f* const unaligned = reinterpret_cast<Complex64f*>(wu.c() + 1);
      // The same source goes to two destinations. The alignment of the work buffer, not that of
      // the source, selects the chunk width.
      k.ownsIIRNum_64fc(xd.z(), w.z(), len, num.c(), N);
      k.ownsIIRNum_64fc(xd.z(), unaligned, len, num.c(), N);
      for (int m = 0; m < len; ++m) {
        const size_t i = static_cast<size_t>(m);
        ASSERT_TRUE(sums::Same(w.z()[m].re, want8[i].first) && sums::Same(w.z()[m].im, want8[i].second))
            << "chunks of 8, order " << N << " len " << len << " at " << m;
        ASSERT_TRUE(sums::Same(unaligned[m].re, want4[i].first) && sums::Same(unaligned[m].im, want4[i].second))
            << "chunks of 4, order " << N << " len " << len << " at " << m;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Iir64Kernels);

// Given the same tables, the kernels and the real drivers give the same bits at m7 .. l9 (the complex drivers fuse
// at l9, so their kernels are compared on their own).
TEST(Iir64KernelLevels, SameBitsFromM7Up) {
  const std::vector<int> levels = SupportedLevels();
  std::mt19937 g(41);
  for (int N = 1; N <= 12; ++N) {
    const std::vector<double> a = StableReal(g, N);
    std::vector<double> b(static_cast<size_t>(N) + 1);
    for (double& v : b) v = std::uniform_real_distribution<double>(-1, 1)(g);
    const std::vector<cd> A = StableComplex(g, N);
    std::vector<cd> B(A.size(), cd(0.25, -0.5));
    const std::vector<float> x = Noise(g, 2100);
    const std::vector<Complex32f> xc = NoiseC(g, 1024);
    std::vector<float> first;
    std::vector<Complex32f> firstC;
    std::vector<Complex64f> firstY;
    for (int level : levels) {
      // Level 0 is left out, since it has no block drivers and takes no part in the promise of
      // equal bits.
      if (level == 0) continue;
      const K k = At(level);
      RealFilter f(b, a);
      ComplexFilter fc(B, A);
      std::vector<float> y(x.size());
      for (size_t at = 0; at < x.size();) {
        // Mixes long and short blocks, the same at each level because the length depends on the
        // position alone: 1024, 29, 18, 1024, and a last one of 20 that is cut to 5. Both paths of
        // the driver and the change between them are covered.
        const int L = std::min<int>(static_cast<int>(at % 7 == 0 ? 1024 : 5 + at % 40), static_cast<int>(x.size() - at));
        k.ownsIIRBlock_64f32f(x.data() + at, y.data() + at, L, f.view);
        at += static_cast<size_t>(L);
      }
      // History and outputs together fill exactly the 1000 positions that are copied and compared
      // below.
      const int L = 1000 - N;
      std::vector<Complex32f> yc(1000);
      // The recursion reads its N past outputs from the front of its output buffer, so they must
      // be set before the call.
      for (int i = 0; i < N; ++i) fc.w2.z()[i] = {0.5 * i, -0.25 * i};
      k.ownsIIRNum_64fc32fc(xc.data(), fc.w1.z(), L, fc.num.c(), N);
      k.ownsIIRDen_64fc32fc(fc.w1.z(), fc.w2.z(), L, fc.den.c(), N, yc.data());
      // Takes all 1000 positions, also those that the single-precision form leaves unwritten for
      // orders 1 and 2. They agree only because each level works on a filter built anew.
      std::vector<Complex64f> yd(fc.w2.z(), fc.w2.z() + 1000);
      // The first level that runs supplies the reference for the others, so a machine with only
      // one level above 0 compares nothing.
      if (first.empty()) {
        first = y;
        firstC = yc;
        firstY = yd;
      } else {
        ASSERT_EQ(0, std::memcmp(first.data(), y.data(), 4 * y.size())) << "level " << level << " order " << N;
        // Skips the first N positions, as the recursion starts to write its destination at index
        // N.
        ASSERT_EQ(0, std::memcmp(firstC.data() + N, yc.data() + N, 8 * static_cast<size_t>(L)))
            << "level " << level << " order " << N;
        ASSERT_EQ(0, std::memcmp(firstY.data(), yd.data(), 16 * yd.size())) << "level " << level << " order " << N;
      }
    }
  }
}

}  // namespace
}  // namespace quillon::test
