// IIR filtering with double-precision taps through the entries, at every level, on states built by the level's
// Init: statuses and their order (a refused call writes nothing), signals filtered in calls of 1, 7, 1024 and 1500
// samples with one-sample calls mixed in against long double, the 1024 + 6 split, in place against out of place at
// every length up to 3000, the exact halving impulse response with its delay line, and the index-offset forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir64_testing.h"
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
