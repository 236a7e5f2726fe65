// IIR filtering with double-precision taps through the entries, at every level, on states built by the level's
// Init: statuses and their order (a refused call writes nothing), signals filtered in calls of 1, 7, 1024 and 1500
// samples with one-sample calls mixed in against long double, the 1024 + 6 split, in place against out of place at
// every length up to 3000, the exact halving impulse response with its delay line, the orders of the first outputs
// (mx's two-sample steps, one-sample steps elsewhere) on data that show them, the figures of the four poles at 0.95,
// and the index-offset forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir64_testing.h"
#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

#define QUILLON_LEVEL_DECLS "level_entries.h"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using namespace iir64t;
using cd = std::complex<double>;

struct Iir {
  decltype(&mx::tulsIIRInitAlloc64f_32f) alloc;
  decltype(&mx::tulsIIRInitAlloc64fc_32fc) allocC;
  decltype(&mx::tulsIIRFree64f_32f) free;
  decltype(&mx::tulsIIRFree64fc_32fc) freeC;
  decltype(&mx::tulsIIR64f_32f) run;
  decltype(&mx::tulsIIR64f_32f_I) runI;
  decltype(&mx::tulsIIR64fc_32fc) runC;
  decltype(&mx::tulsIIR64fc_32fc_I) runCI;
  decltype(&mx::tulsIIROne64f_32f) one;
  decltype(&mx::tulsIIROne64fc_32fc) oneC;
};

Iir At(int level) {
#define QUILLON_IIR_AT(ns)                                                                                  \
  Iir{&ns::tulsIIRInitAlloc64f_32f, &ns::tulsIIRInitAlloc64fc_32fc, &ns::tulsIIRFree64f_32f,                \
      &ns::tulsIIRFree64fc_32fc,    &ns::tulsIIR64f_32f,            &ns::tulsIIR64f_32f_I, &ns::tulsIIR64fc_32fc, \
      &ns::tulsIIR64fc_32fc_I,      &ns::tulsIIROne64f_32f,         &ns::tulsIIROne64fc_32fc}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_IIR_AT);
#undef QUILLON_IIR_AT
}

class Iir64 : public LevelTest {
 protected:
  Iir f = At(GetParam());
  IIRState* Real(const std::vector<double>& b, const std::vector<double>& a, const double* dly = nullptr) {
    std::vector<double> taps(b);
    taps.insert(taps.end(), a.begin(), a.end());
    IIRState* s = nullptr;
    EXPECT_EQ(f.alloc(&s, taps.data(), static_cast<int>(b.size()) - 1, dly), tulStsNoErr);
    return s;
  }
  IIRState* Cplx(const std::vector<cd>& b, const std::vector<cd>& a) {
    std::vector<Complex64f> taps;
    for (const cd& v : b) taps.push_back({v.real(), v.imag()});
    for (const cd& v : a) taps.push_back({v.real(), v.imag()});
    IIRState* s = nullptr;
    EXPECT_EQ(f.allocC(&s, taps.data(), static_cast<int>(b.size()) - 1, nullptr), tulStsNoErr);
    return s;
  }
};

TEST_P(Iir64, Statuses) {
  IIRState* r = Real({0.5, 0.25}, {1.0, -0.5});
  IIRState* c = Cplx({cd(0.5, 0), cd(0, 0.25)}, {cd(1, 0), cd(-0.5, 0)});
  float x[4] = {1, 2, 3, 4}, y[4] = {9, 9, 9, 9};
  Complex32f xc[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, yc[4] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
  // A null pointer is reported before the length.
  EXPECT_EQ(f.run(nullptr, y, 0, r), tulStsNullPtrErr);
  EXPECT_EQ(f.run(x, nullptr, 0, r), tulStsNullPtrErr);
  EXPECT_EQ(f.run(x, y, 0, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(f.runI(nullptr, 0, r), tulStsNullPtrErr);
  EXPECT_EQ(f.runI(y, 0, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(f.runC(nullptr, yc, 0, c), tulStsNullPtrErr);
  EXPECT_EQ(f.runC(xc, nullptr, 0, c), tulStsNullPtrErr);
  EXPECT_EQ(f.runC(xc, yc, 0, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(f.runCI(nullptr, 0, c), tulStsNullPtrErr);
  EXPECT_EQ(f.runCI(yc, 0, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(f.one(1.0f, nullptr, r), tulStsNullPtrErr);
  EXPECT_EQ(f.one(1.0f, y, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(f.oneC(xc[0], nullptr, c), tulStsNullPtrErr);
  EXPECT_EQ(f.oneC(xc[0], yc, nullptr), tulStsNullPtrErr);
  for (int len : {0, -1}) {
    EXPECT_EQ(f.run(x, y, len, r), tulStsSizeErr);
    EXPECT_EQ(f.runI(y, len, r), tulStsSizeErr);
    EXPECT_EQ(f.runC(xc, yc, len, c), tulStsSizeErr);
    EXPECT_EQ(f.runCI(yc, len, c), tulStsSizeErr);
  }
  // A state of the other tap type: nothing written, the delay line as it was (the next output shows it).
  EXPECT_EQ(f.run(x, y, 4, c), tulStsContextMatchErr);
  EXPECT_EQ(f.runI(y, 4, c), tulStsContextMatchErr);
  EXPECT_EQ(f.one(1.0f, y, c), tulStsContextMatchErr);
  for (float v : y) EXPECT_EQ(v, 9.0f);
  EXPECT_EQ(f.runC(xc, yc, 4, r), tulStsContextMatchErr);
  EXPECT_EQ(f.runCI(yc, 4, r), tulStsContextMatchErr);
  EXPECT_EQ(f.oneC(xc[0], yc, r), tulStsContextMatchErr);
  for (Complex32f v : yc) EXPECT_EQ(v.re, 9.0f);
  float o = 0;
  EXPECT_EQ(f.one(2.0f, &o, r), tulStsNoErr);
  EXPECT_EQ(o, 1.0f);  // 0.5 * 2 with an untouched zero delay line
  Complex32f oc{0, 0};
  EXPECT_EQ(f.oneC(Complex32f{2, 0}, &oc, c), tulStsNoErr);
  EXPECT_EQ(oc.re, 1.0f);
  EXPECT_EQ(oc.im, 0.0f);
  f.free(r);
  f.freeC(c);
}

// The halving impulse response, through blocks, in place and one sample at a time (each leaves the same delay line).
TEST_P(Iir64, HalvingImpulse) {
  for (int L : {1, 4, 5, 40, 1030}) {
    IIRState* s = Real({1.0, 0.0}, {1.0, -0.5});
    IIRState* t = Real({1.0, 0.0}, {1.0, -0.5});
    std::vector<float> x(static_cast<size_t>(L), 0.0f), y(x.size()), z(x.size());
    x[0] = 1.0f;
    z = x;
    ASSERT_EQ(f.run(x.data(), y.data(), L, s), tulStsNoErr);
    ASSERT_EQ(f.runI(z.data(), L, t), tulStsNoErr);
    for (int n = 0; n < L; ++n) {
      const float want = n < 150 ? std::ldexp(1.0f, -n) : 0.0f;
      ASSERT_EQ(y[static_cast<size_t>(n)], want) << L << " " << n;
      ASSERT_EQ(z[static_cast<size_t>(n)], want) << L << " " << n;
    }
    // Both carry 2^-L: the next output of a zero input shows it.
    float o1 = -1, o2 = -1;
    f.one(0.0f, &o1, s);
    f.one(0.0f, &o2, t);
    EXPECT_EQ(o1, L < 150 ? std::ldexp(1.0f, -L) : 0.0f);
    EXPECT_EQ(o2, o1);
    f.free(s);
    f.free(t);
  }
}

// Random stable filters in calls of 1, 7, 1024 and 1500 samples with one-sample calls mixed in, against long double.
TEST_P(Iir64, SplitsAndOneSampleCalls) {
  std::mt19937 g(43);
  for (int N : {1, 2, 3, 5, 8, 12}) {
    const std::vector<double> a = StableReal(g, N);
    std::vector<double> b(static_cast<size_t>(N) + 1);
    for (double& v : b) v = std::uniform_real_distribution<double>(-1, 1)(g);
    IIRState* s = Real(b, a);
    Reference<ld> ref(b, a);
    const std::vector<float> x = Noise(g, 3000);
    std::vector<float> y(x.size());
    const int calls[] = {1, 7, 1024, 1500, -1, -1, 3};  // -1: one-sample call
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c) {
      const int n = std::min<int>(calls[c % 7], static_cast<int>(x.size() - at));
      const StatusCode st = n < 0 ? f.one(x[at], &y[at], s) : f.run(x.data() + at, y.data() + at, n, s);
      ASSERT_EQ(st, tulStsNoErr);
      at += n < 0 ? 1 : static_cast<size_t>(n);
    }
    std::vector<ld> want(x.size());
    for (size_t i = 0; i < x.size(); ++i) want[i] = ref.Step(x[i]);
    ExpectClose(y, want, 1e-15L * (N + 4) * Gain(a), "real order " + std::to_string(N), 0);
    f.free(s);
  }
  for (int N : {1, 2, 3, 4, 6, 8}) {
    const std::vector<cd> A = StableComplex(g, N);
    std::vector<cd> B(static_cast<size_t>(N) + 1);
    for (cd& v : B) v = cd(std::uniform_real_distribution<double>(-1, 1)(g), 0.5);
    IIRState* s = Cplx(B, A);
    Reference<cld> ref(B, A);
    const std::vector<Complex32f> x = NoiseC(g, 3000);
    std::vector<Complex32f> y(x.size());
    const int calls[] = {1, 7, 1024, 1500, -1, -1, 3};
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c) {
      const int n = std::min<int>(calls[c % 7], static_cast<int>(x.size() - at));
      const StatusCode st = n < 0 ? f.oneC(x[at], &y[at], s) : f.runC(x.data() + at, y.data() + at, n, s);
      ASSERT_EQ(st, tulStsNoErr);
      at += n < 0 ? 1 : static_cast<size_t>(n);
    }
    ld sumA = 0;
    for (const cd& v : A) sumA += std::abs(v);
    const ld rel = GetParam() == 0 ? 1e-15L * (N + 4) * Gain(A) : 1.5e-7L * Gain(A) * sumA;
    std::vector<cld> want(x.size());
    for (size_t i = 0; i < x.size(); ++i) want[i] = ref.Step(cld(x[i].re, x[i].im));
    ExpectCloseC(y, want, rel, "complex order " + std::to_string(N), 0);
    f.freeC(s);
  }
}

// Order 2: 1030 samples run a block of 1024 and one of 6; the same as calls of 1024 and 6, bit for bit.
TEST_P(Iir64, BlockOf1024ThenSix) {
  std::mt19937 g(47);
  const std::vector<double> a = StableReal(g, 2), b{0.3, -0.2, 0.1};
  IIRState* s = Real(b, a);
  IIRState* t = Real(b, a);
  const std::vector<float> x = Noise(g, 1030);
  std::vector<float> y(x.size()), z(x.size());
  ASSERT_EQ(f.run(x.data(), y.data(), 1030, s), tulStsNoErr);
  ASSERT_EQ(f.run(x.data(), z.data(), 1024, t), tulStsNoErr);
  ASSERT_EQ(f.run(x.data() + 1024, z.data() + 1024, 6, t), tulStsNoErr);
  EXPECT_EQ(0, std::memcmp(y.data(), z.data(), 4 * y.size()));
  f.free(s);
  f.free(t);
}

// In place gives the bits of out of place at every length from 1 to 3000 (a coarser stride under the sanitizers).
TEST_P(Iir64, InPlaceMatches) {
  std::mt19937 g(53);
  const std::vector<double> a = StableReal(g, 3), b{0.3, -0.2, 0.1, 0.05};
  const std::vector<cd> A = StableComplex(g, 2), B{cd(0.3, 0.1), cd(-0.2, 0), cd(0, 0.1)};
  const std::vector<float> x = Noise(g, 3000);
  const std::vector<Complex32f> xc = NoiseC(g, 3000);
  IIRState* s1 = Real(b, a);
  IIRState* s2 = Real(b, a);
  IIRState* c1 = Cplx(B, A);
  IIRState* c2 = Cplx(B, A);
  std::vector<float> y(x.size()), z(x.size());
  std::vector<Complex32f> yc(xc.size()), zc(xc.size());
  for (int len = 1; len <= 3000; len += LightSweep() ? 97 : 1) {
    std::copy(x.begin(), x.begin() + len, z.begin());
    std::copy(xc.begin(), xc.begin() + len, zc.begin());
    ASSERT_EQ(f.run(x.data(), y.data(), len, s1), tulStsNoErr);
    ASSERT_EQ(f.runI(z.data(), len, s2), tulStsNoErr);
    ASSERT_EQ(f.runC(xc.data(), yc.data(), len, c1), tulStsNoErr);
    ASSERT_EQ(f.runCI(zc.data(), len, c2), tulStsNoErr);
    ASSERT_EQ(0, std::memcmp(y.data(), z.data(), 4 * static_cast<size_t>(len))) << len;
    ASSERT_EQ(0, std::memcmp(yc.data(), zc.data(), 8 * static_cast<size_t>(len))) << len;
  }
  f.free(s1);
  f.free(s2);
  f.freeC(c1);
  f.freeC(c2);
}

// Biquad cascades (words II18 and II20, which no Init writes) made by hand: the entries filter them on both paths.
TEST_P(Iir64, HandMadeCascades) {
  std::mt19937 g(59);
  for (int S = 1; S <= 3; ++S) {
    std::vector<double> six;
    std::vector<cd> sixC;
    for (int s = 0; s < S; ++s) {
      const std::vector<double> a = StableReal(g, 2);
      const std::vector<cd> A = StableComplex(g, 2);
      six.insert(six.end(), {0.5, -0.25 * s, 0.125, a[0], a[1], a[2]});
      sixC.insert(sixC.end(), {cd(0.5, 0.1), cd(0, -0.25), cd(0.125, 0), A[0], A[1], A[2]});
    }
    RealFilter rf(six);
    ComplexFilter cf(sixC);
    IIRState rs{}, cs{};
    rs.id = iir::kII18, rs.taps = rf.taps.c(), rs.delayLine = rf.dly.c(), rs.order = 2 * S, rs.sectionCount = S;
    rs.ffTable = rf.num.c(), rs.fbTable = rf.den.c(), rs.auxTable = rf.one.c(), rs.workBuf = rf.w1.c();
    rs.workBuf2 = rf.w2.c();
    cs.id = iir::kII20, cs.taps = cf.taps.c(), cs.delayLine = cf.dly.c(), cs.order = 2 * S, cs.sectionCount = S;
    cs.ffTable = cf.num.c(), cs.fbTable = cf.den.c(), cs.auxTable = cf.one.c(), cs.workBuf = cf.w1.c();
    cs.workBuf2 = cf.w2.c();
    CascadeReference<ld> ref(six);
    CascadeReference<cld> refC(sixC);
    const std::vector<float> x = Noise(g, 1200);
    const std::vector<Complex32f> xc = NoiseC(g, 1200);
    std::vector<float> y(x.size());
    std::vector<Complex32f> yc(xc.size());
    const int calls[] = {4 * S, 4 * S + 1, -1, 1100};  // -1: one-sample call
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c) {
      const int n = std::min<int>(calls[c % 4], static_cast<int>(x.size() - at));
      if (n < 0) {
        ASSERT_EQ(f.one(x[at], &y[at], &rs), tulStsNoErr);
        ASSERT_EQ(f.oneC(xc[at], &yc[at], &cs), tulStsNoErr);
        at += 1;
      } else {
        std::copy(xc.begin() + static_cast<std::ptrdiff_t>(at), xc.begin() + static_cast<std::ptrdiff_t>(at) + n,
                  yc.begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_EQ(f.run(x.data() + at, y.data() + at, n, &rs), tulStsNoErr);
        ASSERT_EQ(f.runCI(yc.data() + at, n, &cs), tulStsNoErr);
        at += static_cast<size_t>(n);
      }
    }
    EXPECT_EQ(f.run(x.data(), y.data(), 1, &cs), tulStsContextMatchErr);
    EXPECT_EQ(f.runC(xc.data(), yc.data(), 1, &rs), tulStsContextMatchErr);
    for (size_t i = 0; i < x.size(); ++i) {
      const ld u = ref.Step(x[i]);
      const cld uc = refC.Step(cld(xc[i].re, xc[i].im));
      ASSERT_NEAR(y[i], static_cast<double>(u), 1.2e-7 * std::fabs(static_cast<double>(u)) + 1e-9) << S << " " << i;
      ASSERT_NEAR(yc[i].re, static_cast<double>(uc.real()), 1.2e-7 * std::abs(uc) + 1e-9) << S << " " << i;
      ASSERT_NEAR(yc[i].im, static_cast<double>(uc.imag()), 1.2e-7 * std::abs(uc) + 1e-9) << S << " " << i;
    }
  }
}

// The equations in the orders a call of a few samples takes: at mx the call's pass, two samples a step from order 2
// on (y0 = B0 x0 + d[0]; y1 = ((B1 x0 + d[1]) + B0 x1) - A1 y0 for 64f and ((B1 x0 + d[1]) - A1 y0) + B0 x1 for
// 64fc; d[k] = (((B(k+1) x1 - A(k+1) y1) + B(k+2) x0) - A(k+2) y0) + d[k+2] for k < N - 1, d[N] being 0, and
// d[N-1] = BN x1 - AN y1; an odd last sample one step), elsewhere one-sample steps (y = B0 x + d[0],
// d[k] = (B(k+1) x - A(k+1) y) + d[k+1]) for calls of at most 4N samples. Real taps, so that each part of a complex
// sample runs these equations on its own; every output is the reference's double rounded once.
struct StepCase {
  const char* what;
  std::vector<double> b, a;  // a[0] = 1
  std::vector<float> x;
  // The outputs where the two orders of y1 give different values (at mx), and where the pair steps and the
  // one-sample steps do: the data were chosen to show them.
  bool y1Orders, pairVsSteps;
};

enum class Road { kPairs64f, kPairs64fc, kSteps };

std::vector<float> StepReference(const StepCase& c, Road road) {
  const size_t N = c.b.size() - 1;
  const std::vector<double>& b = c.b;
  const std::vector<double>& a = c.a;
  std::vector<double> d(N + 1, 0.0);
  std::vector<float> y;
  auto step = [&](double x) {
    const double yy = b[0] * x + d[0];
    for (size_t k = 0; k < N; ++k) d[k] = (b[k + 1] * x - a[k + 1] * yy) + d[k + 1];
    y.push_back(static_cast<float>(yy));
  };
  size_t n = 0;
  if (road != Road::kSteps && N >= 2) {
    for (; n + 2 <= c.x.size(); n += 2) {
      const double x0 = c.x[n], x1 = c.x[n + 1];
      const double y0 = b[0] * x0 + d[0];
      const double y1 = road == Road::kPairs64f ? ((b[1] * x0 + d[1]) + b[0] * x1) - a[1] * y0
                                                : ((b[1] * x0 + d[1]) - a[1] * y0) + b[0] * x1;
      for (size_t k = 0; k + 1 < N; ++k)
        d[k] = (((b[k + 1] * x1 - a[k + 1] * y1) + b[k + 2] * x0) - a[k + 2] * y0) + d[k + 2];
      d[N - 1] = b[N] * x1 - a[N] * y1;
      y.push_back(static_cast<float>(y0));
      y.push_back(static_cast<float>(y1));
    }
  }
  for (; n < c.x.size(); ++n) step(c.x[n]);
  return y;
}

TEST_P(Iir64, FirstOutputsInTheStatedOrders) {
  const double k25 = 0x1p25, k28 = 0x1p28;
  const float tiny = 0x1p-60f, big = 0x1p25f;
  std::vector<StepCase> cases = {
      // The page's example: 1, 0 for 64f at mx, 1, 2^-60 for 64fc at mx and for both at the other levels.
      {"order 2, 2^-60 beside 1", {1, 1, 0}, {1, 1, 0.25}, {1, tiny}, true, false},
      // B1 x0 = A1 y0 = 2^53 beside B0 x1 = 1: 2^53 + 1 rounds to 2^53 before the subtraction in the 64f order.
      {"order 2, 2^25 beside 1", {1, k28, 0}, {1, k28, 0}, {big, 1}, true, false},
      {"order 3, 2^25 beside 3", {1, k28, 0, 0}, {1, k28, 0.5, 0}, {big, 3, 0, 0}, true, false},
      // The second pair's y0 shows d[0] of the first: (((B1 x1 - A1 y1) + B2 x0) - A2 y0) + d[2] loses the 1 of
      // B1 x1 - A1 y1 = 1 beside B2 x0 = A2 y0 = 2^53; one-sample steps keep it.
      {"order 3, d[0] of a pair", {1, 1, k28, 0}, {1, 0, k28, 0}, {big, 1, 0, 0}, false, true},
      {"order 4, d[1] of a pair", {1, 0, 1, k28, 0}, {1, 0, 0, k28, 0}, {big, 1, 0, 0, 0, 0}, false, true},
      // The odd last sample takes one step after the pairs.
      {"order 2, five samples", {1, 1, 0}, {1, 1, 0.25}, {1, tiny, 2, tiny, 3}, true, false},
      // 2^-60 beside the terms of the delay line in an order-5 pass of eight samples.
      {"order 5, eight samples", {1, k28, 0.5, 0.25, 0, 1}, {1, k28, -0.5, 0.25, 0.125, -1},
       {big, tiny, -1, tiny, 3, -tiny, 1, 2}, true, true},
  };
  // Designed data besides: taps of small integers and halves with 2^28 among them, samples 1, 2, 3, 2^25, 2^-60;
  // b0 = 1 and, for a drawn k, b(k) = a(k), so that b(k) x - a(k) y cancels beside the other terms.
  std::mt19937 g(61);
  const double tapPool[] = {1, -1, 2, 0.5, -0.25, 0, 3, k28, -k28, k25};
  const float xPool[] = {1, -1, 2, 3, big, -big, tiny, -tiny, 0};
  const int draws = LightSweep() ? 200 : 2000;
  for (int i = 0; i < draws; ++i) {
    const int N = 2 + static_cast<int>(g() % 4);
    StepCase c{"designed", {1}, {1}, {}, false, false};
    for (int k = 1; k <= N; ++k) c.b.push_back(tapPool[g() % 10]);
    for (int k = 1; k <= N; ++k) c.a.push_back(tapPool[g() % 10]);
    for (int k = 1; k <= N; ++k)
      if (g() % 2 == 0) c.a[k] = c.b[k];
    const int len = 4 + static_cast<int>(g() % (4 * N - 3));  // at most 4N: one-sample steps above mx
    for (int k = 0; k < len; ++k) c.x.push_back(xPool[g() % 9]);
    cases.push_back(c);
  }
  int shownOrders = 0, shownPairs = 0;
  for (const StepCase& c : cases) {
    const int N = static_cast<int>(c.b.size()) - 1, len = static_cast<int>(c.x.size());
    ASSERT_LE(len, 4 * N);
    const std::vector<float> pairs64f = StepReference(c, Road::kPairs64f), pairs64fc = StepReference(c, Road::kPairs64fc),
                             steps = StepReference(c, Road::kSteps);
    bool finite = true;
    for (float v : steps) finite = finite && std::isfinite(v);
    for (float v : pairs64f) finite = finite && std::isfinite(v);
    for (float v : pairs64fc) finite = finite && std::isfinite(v);
    if (!finite) continue;  // the designed draws keep to finite values
    const bool mx = GetParam() == 0;
    const std::vector<float>& want = mx ? pairs64f : steps;
    const std::vector<float>& wantC = mx ? pairs64fc : steps;
    const bool drawn = std::string(c.what) == "designed";
    shownOrders += drawn && pairs64f != pairs64fc;
    shownPairs += drawn && pairs64fc != steps;
    if (c.y1Orders) {
      EXPECT_NE(pairs64f, pairs64fc) << c.what << ": the data must show the order of y1";
    }
    if (c.pairVsSteps) {
      EXPECT_NE(pairs64fc, steps) << c.what << ": the data must show the pair steps";
    }
    IIRState* s = Real(c.b, c.a);
    std::vector<cd> B(c.b.begin(), c.b.end()), A(c.a.begin(), c.a.end());
    IIRState* sc = Cplx(B, A);
    std::vector<float> y(c.x.size());
    ASSERT_EQ(f.run(c.x.data(), y.data(), len, s), tulStsNoErr);
    // Complex: the samples in the real part, and in the imaginary part reversed in sign.
    std::vector<Complex32f> xc, yc(c.x.size());
    for (float v : c.x) xc.push_back({v, -v});
    ASSERT_EQ(f.runC(xc.data(), yc.data(), len, sc), tulStsNoErr);
    for (int n = 0; n < len; ++n) {
      EXPECT_EQ(y[n], want[n]) << c.what << " (64f), output " << n << " of " << len;
      EXPECT_EQ(yc[n].re, wantC[n]) << c.what << " (64fc), output " << n << " of " << len;
      EXPECT_EQ(yc[n].im, -wantC[n]) << c.what << " (64fc, imaginary part), output " << n << " of " << len;
    }
    f.free(s);
    f.freeC(sc);
  }
  // Of the designed draws about one in ten shows the order of y1, one in a hundred that of d[k].
  EXPECT_GT(shownOrders, draws / 20);
  EXPECT_GT(shownPairs, draws / 400);
}

// The page's example of four poles at 0.95, every figure it gives. b0 = 0.05 * 0.05 * 0.05 * 0.05 in double, left
// to right (0x1.a36e2eb1c432fp-18), a = (1 - 0.95 z^-1)^4 as (1, -4p, 6pp, -4ppp, pppp), p = 0.95, each product in
// double; a unit step of 2000 samples in one call and in calls of 1, 16 and 17 samples against the double loop
// y = B0 x + d[0], d[k] = (B(k+1) x - A(k+1) y) + d[k+1], in ulps of the float binade of the loop's value rounded.
// b0 one ulp below (pow(0.05, 4)) gives other figures. The figures print with
//   QUILLON_IIR_REPORT=1 build/tests/test_filters --gtest_filter='Levels/Iir64.FourPolesAt095Figures*'
TEST_P(Iir64, FourPolesAt095Figures) {
  const double p = 0.95;
  const double b0 = 0.05 * 0.05 * 0.05 * 0.05;
  ASSERT_EQ(b0, 0x1.a36e2eb1c432fp-18);
  const std::vector<double> a = {1, -4 * p, 6 * p * p, -4 * p * p * p, p * p * p * p};
  const int len = 2000;
  auto loop = [&](double b0v) {
    const double b[5] = {b0v, 0, 0, 0, 0};
    std::vector<double> y(len), d(5, 0.0);
    for (int n = 0; n < len; ++n) {
      y[n] = b[0] * 1.0 + d[0];
      for (int k = 0; k < 4; ++k) d[k] = (b[k + 1] * 1.0 - a[k + 1] * y[n]) + d[k + 1];
    }
    return y;
  };
  // The outputs of the 64f or 64fc record (real parts) in calls of `cut` samples (0: one call).
  auto run = [&](double b, bool complex, int cut) {
    const std::vector<double> taps = {b, 0, 0, 0, 0};
    IIRState* s = complex ? Cplx(std::vector<cd>(taps.begin(), taps.end()), std::vector<cd>(a.begin(), a.end()))
                          : Real(taps, a);
    std::vector<float> y(len);
    std::vector<Complex32f> yc(len);
    const std::vector<float> x(len, 1.0f);
    const std::vector<Complex32f> xc(len, Complex32f{1, 0});
    for (int at = 0; at < len;) {
      const int m = cut == 0 ? len : std::min(cut, len - at);
      EXPECT_EQ(complex ? f.runC(xc.data() + at, yc.data() + at, m, s) : f.run(x.data() + at, y.data() + at, m, s),
                tulStsNoErr);
      at += m;
    }
    if (complex) {
      for (int n = 0; n < len; ++n) y[n] = yc[n].re;
      f.freeC(s);
    } else {
      f.free(s);
    }
    return y;
  };
  // The largest distance in ulps and its output.
  auto worst = [](const std::vector<float>& y, const std::vector<double>& want, int* at) {
    double w = 0;
    for (size_t n = 0; n < y.size(); ++n) {
      const float r = static_cast<float>(want[n]);
      const double u = std::fabs(y[n] - want[n]) / std::ldexp(1.0, std::ilogb(r) - 23);
      if (u > w) w = u, *at = static_cast<int>(n);
    }
    return w;
  };
  const std::vector<double> want = loop(b0);
  EXPECT_NEAR(want[429], 0.99999949315, 5e-12);
  const int level = GetParam();
  const bool block = level != 0;  // m7 to l9: the block method on calls longer than 16 samples
  for (const bool complex : {false, true}) {
    for (const int cut : {0, 1, 16, 17}) {
      const std::vector<float> y = run(b0, complex, cut);
      int at = -1;
      const double w = worst(y, want, &at);
      const char* kind = complex ? "64fc" : "64f";
      if (std::getenv("QUILLON_IIR_REPORT"))
        std::printf("%s %s calls of %d: %.4f ulp at output %d (%.16g against %.11g)\n", frame::kLevelCode[level], kind,
                    cut, w, at, static_cast<double>(y[at]), want[at]);
      // One-sample steps everywhere, and mx: 0.4988 ulp at output 365. The block method: 0.5059 ulp at output 211
      // for 64f at m7 to e9 (one call, calls of 17) and 64fc at m7 to l9 (one call); 64fc in calls of 17: 0.5035
      // at output 429. l9's 64f block method stays at 0.4988.
      double stated = 0.4988;
      int statedAt = 365;
      if (block && (cut == 0 || cut == 17) && (complex || level != 6)) {
        stated = complex && cut == 17 ? 0.5035 : 0.5059;
        statedAt = complex && cut == 17 ? 429 : 211;
      }
      EXPECT_NEAR(w, stated, 5e-5) << kind << ", calls of " << cut;
      EXPECT_EQ(at, statedAt) << kind << ", calls of " << cut;
      EXPECT_LE(w, 0.51) << kind << ", calls of " << cut;
      if (complex && cut == 17 && block) {
        EXPECT_EQ(y[429], 0.9999995231628418f);
      }
    }
  }
  // One ulp below b0: the block method's figures are others.
  const double below = std::nextafter(b0, 0.0);
  if (block) {
    int at = -1;
    const double w = worst(run(below, true, 0), loop(below), &at);
    EXPECT_GT(std::fabs(w - 0.5059), 1e-3) << at;
  }
}

QUILLON_AT_EVERY_LEVEL(Iir64);

// The exported operations and their index-offset forms at the level this machine gets.
TEST(Iir64Exported, IndexOffsetForms) {
  std::vector<double> taps{0.5, 0.25, 1.0, -0.5};
  IIRState* s = nullptr;
  IIRState* t = nullptr;
  ASSERT_EQ(tulsIIRInitAlloc64f_32f(&s, taps.data(), 1, nullptr), tulStsNoErr);
  ASSERT_EQ(tulsIIRInitAlloc64f_32f(&t, taps.data(), 1, nullptr), tulStsNoErr);
  std::vector<float> x{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, y(10, 0.0f), z(10, 0.0f);
  ASSERT_EQ(tulsIIR64f_32f_Idx(x.data(), 2, y.data(), 2, 8, s), tulStsNoErr);
  ASSERT_EQ(tulsIIR64f_32f(x.data() + 2, z.data() + 2, 8, t), tulStsNoErr);
  EXPECT_EQ(0, std::memcmp(y.data(), z.data(), 40));
  float o1 = 0, o2 = 0;
  ASSERT_EQ(tulsIIROne64f_32f_Idx(1.0f, y.data(), 3, s), tulStsNoErr);
  ASSERT_EQ(tulsIIROne64f_32f(1.0f, &o2, t), tulStsNoErr);
  o1 = y[3];
  EXPECT_EQ(o1, o2);
  ASSERT_EQ(tulsIIR64f_32f_I_Idx(z.data(), 1, 4, s), tulStsNoErr);
  tulsIIRFree64f_32f(s);
  tulsIIRFree64f_32f(t);
  std::vector<Complex64f> tc{{0, 1}, {0, 0}, {1, 0}, {0, 0}};
  IIRState* c = nullptr;
  ASSERT_EQ(tulsIIRInitAlloc64fc_32fc(&c, tc.data(), 1, nullptr), tulStsNoErr);
  std::vector<Complex32f> xc{{9, 9}, {1, 2}, {3, 4}}, yc(3, Complex32f{0, 0});
  ASSERT_EQ(tulsIIR64fc_32fc_Idx(xc.data(), 1, yc.data(), 1, 2, c), tulStsNoErr);
  EXPECT_EQ(yc[1].re, -2.0f);
  EXPECT_EQ(yc[1].im, 1.0f);
  EXPECT_EQ(yc[2].re, -4.0f);
  ASSERT_EQ(tulsIIR64fc_32fc_I_Idx(xc.data(), 1, 2, c), tulStsNoErr);
  EXPECT_EQ(xc[2].im, 3.0f);
  ASSERT_EQ(tulsIIROne64fc_32fc_Idx(Complex32f{5, 6}, yc.data(), 0, c), tulStsNoErr);
  EXPECT_EQ(yc[0].re, -6.0f);
  tulsIIRFree64fc_32fc(c);
}

}  // namespace
}  // namespace quillon::test
