// Direct-form kernels with double-precision taps at every level: taps 1..9, 16, 17 x outputs 1..5, 8, 30 x byte
// offsets of input and destination mod 32, against long double sums; inputs that end at an inaccessible page or
// start right after one; the narrowing store of the single-precision form (as the level's Convert_64f32f).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/fir64_testing.h"
#include "quillon/waveprim.h"
#include "support/guarded_pages.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using namespace fir64t;

using Fir64Kernels = KernelsTest<Direct, DirectAt>;

// All four kernels run on the same sample values, so one set of reference sums per form, real and
// complex, judges both the single and the double input.
TEST_P(Fir64Kernels, SumsAtEveryOffset) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  const std::vector<int> offsets = LightSweep() ? std::vector<int>{0, 3, 8, 12, 20, 31} : SweepOffsets(32);
  for (int L : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17}) {
    std::vector<double> h(static_cast<size_t>(L)), table(static_cast<size_t>(8 * L));
    std::vector<Complex64f> hc(static_cast<size_t>(L));
    for (double& v : h) v = d(g);
    for (Complex64f& v : hc) v = {d(g), d(g)};
    // The level's own routine builds the table, so the test does not depend on its layout. The
    // buffer gives it 8 doubles per tap.
    k.taps(h.data(), L, table.data());
    std::vector<double> tableC(static_cast<size_t>(8 * L));
    k.tapsC(hc.data(), L, tableC.data());
    for (int N : {1, 2, 3, 4, 5, 8, 30}) {
      const int n = N + L - 1;
      std::vector<float> xf(static_cast<size_t>(n));
      std::vector<Complex32f> xc(static_cast<size_t>(n));
      for (float& v : xf) v = static_cast<float>(d(g));
      for (Complex32f& v : xc) v = {static_cast<float>(d(g)), static_cast<float>(d(g))};
      // wantIm is copied from wantRe merely to get the same size; both are filled below.
      std::vector<long double> want(static_cast<size_t>(N)), wantRe(static_cast<size_t>(N)), wantIm(wantRe);
      for (int i = 0; i < N; ++i) {
        long double s = 0, re = 0, im = 0;
        for (int j = 0; j < L; ++j) {
          // The newest sample meets the first tap: with L = 3, output 0 pairs h[0] with xf[2].
          s += static_cast<long double>(h[static_cast<size_t>(j)]) * xf[static_cast<size_t>(i + L - 1 - j)];
          const Complex64f t = hc[static_cast<size_t>(j)];
          const Complex32f x = xc[static_cast<size_t>(i + L - 1 - j)];
          re += static_cast<long double>(t.re) * x.re - static_cast<long double>(t.im) * x.im;
          im += static_cast<long double>(t.re) * x.im + static_cast<long double>(t.im) * x.re;
        }
        want[static_cast<size_t>(i)] = s;
        wantRe[static_cast<size_t>(i)] = re;
        wantIm[static_cast<size_t>(i)] = im;
      }
      // An absolute bound is enough here because taps and samples lie within -1 to 1, so a real
      // sum cannot exceed L in magnitude. The complex checks double it, as each part has two
      // products per tap.
      const long double tol = 4e-15L * (L + 1);
      for (int xo : offsets) {
        // Each input offset is paired with destination offset 0 and one other: 3 gives 26, and 8
        // gives 29. As 7 is odd, different input offsets below 32 give different second offsets,
        // so a full sweep visits them all without a nested loop.
        const int dofs[] = {0, (xo * 7 + 5) % 32};
        for (int dofRaw : dofs) {
          // Both buffers are sized for the widest case, 16-byte complex doubles. The output starts
          // at most 32 + 31 bytes in, which leaves at least 33 guard bytes after 16 * N.
          std::vector<uint8_t> xin(16 * static_cast<size_t>(n) + 64), out(16 * static_cast<size_t>(N) + 96, 0xEE);
          uint8_t* dst = out.data() + 32 + dofRaw;
          // Single-precision input.
          std::memcpy(xin.data() + xo, xf.data(), 4 * static_cast<size_t>(n));
          k.d32(table.data(), reinterpret_cast<const float*>(xin.data() + xo), reinterpret_cast<double*>(dst), N, L);
          for (int i = 0; i < N; ++i)
            ASSERT_LE(std::fabs(Get<double>(dst + 8 * i) - want[static_cast<size_t>(i)]), tol) << L << " " << N;
          // Double history.
          for (int i = 0; i < n; ++i) {
            // Widening float to double is exact, so the sums computed from the floats remain valid
            // for this kernel.
            const double v = xf[static_cast<size_t>(i)];
            std::memcpy(xin.data() + xo + 8 * i, &v, 8);
          }
          k.d64(table.data(), reinterpret_cast<const double*>(xin.data() + xo), reinterpret_cast<double*>(dst), N, L,
                0);
          for (int i = 0; i < N; ++i)
            ASSERT_LE(std::fabs(Get<double>(dst + 8 * i) - want[static_cast<size_t>(i)]), tol) << L << " " << N;
          // Complex, single and double input.
          std::memcpy(xin.data() + xo, xc.data(), 8 * static_cast<size_t>(n));
          k.c32(tableC.data(), reinterpret_cast<const Complex32f*>(xin.data() + xo), reinterpret_cast<Complex64f*>(dst),
                N, L);
          for (int i = 0; i < N; ++i) {
            const Complex64f y = Get<Complex64f>(dst + 16 * i);
            ASSERT_LE(std::fabs(y.re - wantRe[static_cast<size_t>(i)]), 2 * tol);
            ASSERT_LE(std::fabs(y.im - wantIm[static_cast<size_t>(i)]), 2 * tol);
          }
          // The samples are widened from xc, not from xin, because the copy overwrites the
          // single-precision input in place.
          for (int i = 0; i < n; ++i) {
            const Complex64f v{xc[static_cast<size_t>(i)].re, xc[static_cast<size_t>(i)].im};
            std::memcpy(xin.data() + xo + 16 * i, &v, 16);
          }
          k.c64(tableC.data(), reinterpret_cast<const Complex64f*>(xin.data() + xo), reinterpret_cast<Complex64f*>(dst),
                N, L);
          for (int i = 0; i < N; ++i) {
            const Complex64f y = Get<Complex64f>(dst + 16 * i);
            ASSERT_LE(std::fabs(y.re - wantRe[static_cast<size_t>(i)]), 2 * tol);
            ASSERT_LE(std::fabs(y.im - wantIm[static_cast<size_t>(i)]), 2 * tol);
          }
          // Nothing outside the destination.
          for (size_t b = 0; b < out.size(); ++b) {
            // The four kernels share this buffer, so the check allows for the largest output, 16
            // bytes per element, and runs once after all of them.
            if (out.data() + b < dst || out.data() + b >= dst + 16 * N) {
              ASSERT_EQ(out[b], 0xEE);
            }
          }
        }
      }
    }
  }
}

// The input lies right after an inaccessible page and ends right before another: x[-1] and x[N+L-1] are never read.
TEST_P(Fir64Kernels, ReadsOnlyTheWindow) {
  PagesBetweenGuards pages;
  ASSERT_TRUE(pages.ok());
  uint8_t* lo = pages.lo();
  uint8_t* hi = pages.hi();
  const double h[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  double table[8 * 17], tableC[8 * 17];
  // One 17-tap table is used for every L below. The outputs are not compared, so what matters is
  // which samples are read.
  k.taps(h, 17, table);
  std::vector<Complex64f> hc(17, Complex64f{1, 1});
  k.tapsC(hc.data(), 17, tableC);
  std::vector<double> out(64);
  std::vector<Complex64f> outc(64);
  for (int L : {1, 5, 17}) {
    for (int N : {1, 5, 30}) {
      const int n = N + L - 1;
      k.d32(table, reinterpret_cast<const float*>(lo), out.data(), N, L);
      // hi - n places x[N+L-1] at the first inaccessible byte; for N = 5 and L = 5 that is x[9].
      k.d32(table, reinterpret_cast<const float*>(hi) - n, out.data(), N, L);
      k.d64(table, reinterpret_cast<const double*>(lo), out.data(), N, L, 0);
      k.d64(table, reinterpret_cast<const double*>(hi) - n, out.data(), N, L, 0);
      k.c32(tableC, reinterpret_cast<const Complex32f*>(lo), outc.data(), N, L);
      k.c32(tableC, reinterpret_cast<const Complex32f*>(hi) - n, outc.data(), N, L);
      k.c64(tableC, reinterpret_cast<const Complex64f*>(lo), outc.data(), N, L);
      k.c64(tableC, reinterpret_cast<const Complex64f*>(hi) - n, outc.data(), N, L);
    }
  }
}

// The narrowing store: beyond the range clamps to the largest single; a NaN stays NaN at mx, e9 and l9 and becomes
// the bound (3.402823466e38) at m7 to y8, as the level's conversion.
TEST_P(Fir64Kernels, NarrowingAsTheLevelsConversion) {
  const double h[1] = {1.0e10};
  double table[8];
  k.taps(h, 1, table);
  // Times the tap 1.0e10, the first two reach 1.0e39 in magnitude, which a double holds but a
  // float does not. The NaN tests the other path, and 0.5 shows that an ordinary lane next to them
  // is unaffected.
  const float x[4] = {1.0e29f, -1.0e29f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
  float y[4];
  // One double per output, where the sums can stand before they are narrowed.
  double scratch[4];
  k.narrow(table, x, y, scratch, 4, 1);
  const bool nanPasses = GetParam() == 0 || GetParam() >= 5;
  // Both literals denote the same float, so the levels differ only in how they treat the NaN.
  const float bound = nanPasses ? FLT_MAX : 3.402823466e38f;
  EXPECT_EQ(y[0], bound);
  EXPECT_EQ(y[1], -bound);
  if (nanPasses) {
    EXPECT_TRUE(std::isnan(y[2]));
  } else {
    EXPECT_EQ(y[2], bound);
  }
  // Exact comparison is valid, since 5.0e9 is 9765625 * 512 and 9765625 fits in a float's 24-bit
  // significand.
  EXPECT_EQ(y[3], 5.0e9f);
}

QUILLON_AT_EVERY_LEVEL(Fir64Kernels);

}  // namespace
}  // namespace quillon::test
