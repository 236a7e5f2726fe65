// IIR filtering with single-precision taps at every level: statuses (nothing written on a refusal), filtering of
// real and complex data by arbitrary-order filters and biquad cascades against a double-precision transposed direct
// form II over orders, section counts and lengths around the block thresholds, calls split at random with
// one-sample calls mixed in, in place against out of place, the one-sample road bit for bit, the spare delay
// element, a cascade section as a three-tap FIR, real cascade blocks bit for bit against the step-by-step block
// method (and a block ending in NaN), the levels whose block kernels agree bit for bit, and records forced onto
// one-sample steps bit for bit against one-sample calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/control_registers.h"
#include "support/sweep.h"
#include "test_iir_support.h"

namespace quillon::test {
namespace {

using cld = std::complex<double>;  // references in double: far below the tolerances

class Iir32 : public LevelTest {
 protected:
  Iir f = IirAt(GetParam());
  int level = GetParam();
};

cld C(float v) { return {v, 0}; }
cld C(Complex32f v) { return {v.re, v.im}; }

template <class T>
T Make(std::mt19937& g, double scale) {
  std::uniform_real_distribution<double> u(-1, 1);
  if constexpr (std::is_same_v<T, float>) return static_cast<float>(scale * u(g));
  else return {static_cast<float>(scale * u(g)), static_cast<float>(scale * u(g))};
}
template <class T>
std::vector<T> Signal(int n, std::mt19937& g) {
  std::vector<T> v(static_cast<size_t>(n));
  for (T& x : v) x = Make<T>(g, 1.0);
  return v;
}

// A well-conditioned stable filter of order N: the feedback taps sum in magnitude to at most 0.8 of a0.
template <class T>
std::vector<T> Taps(int N, std::mt19937& g) {
  std::vector<T> h(static_cast<size_t>(2 * N + 2));
  for (int k = 0; k <= N; ++k) h[size_t(k)] = Make<T>(g, 1.0);
  T a0 = Make<T>(g, 1.0);
  if constexpr (std::is_same_v<T, float>) a0 = a0 < 0 ? a0 - 0.5f : a0 + 0.5f;
  else a0 = {a0.re < 0 ? a0.re - 0.5f : a0.re + 0.5f, a0.im};
  h[size_t(N + 1)] = a0;
  const double m = std::abs(C(a0)) * 0.8 / N / (std::is_same_v<T, float> ? 1 : std::sqrt(2.0));
  for (int k = 1; k <= N; ++k) h[size_t(N + 1 + k)] = Make<T>(g, m);
  return h;
}
// S sections b0 b1 b2 a0 a1 a2 with |a1| + |a2| below 0.9 |a0| and b0 away from zero.
template <class T>
std::vector<T> Sections(int S, std::mt19937& g) {
  std::vector<T> h;
  for (int s = 0; s < S; ++s) {
    const std::vector<T> t = Taps<T>(2, g);
    for (T v : t) h.push_back(v);
    if constexpr (std::is_same_v<T, float>) {
      if (std::fabs(h[size_t(6 * s)]) < 0.1f) h[size_t(6 * s)] = 0.5f;
    } else {
      if (std::abs(C(h[size_t(6 * s)])) < 0.1) h[size_t(6 * s)] = {0.5f, 0.25f};
    }
  }
  return h;
}

// Plain complex product and magnitude bound (|re| + |im|), cheaper than the standard library's checked forms.
cld Mul(cld a, cld b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
double Mag(cld a) { return std::fabs(a.real()) + std::fabs(a.imag()); }

// Transposed direct form II in double over normalised taps; d holds N delay values (updated), bound receives
// the same recurrence over magnitudes (a bound on what rounding can accumulate).
struct Ref {
  std::vector<cld> B, A;  // A[0] unused
  std::vector<cld> d;
  std::vector<double> dAbs;
};
template <class T>
Ref MakeRef(const T* h, int N, const T* init) {
  Ref r;
  const cld a0 = C(h[N + 1]);
  for (int k = 0; k <= N; ++k) r.B.push_back(C(h[k]) / a0);
  r.A.push_back(0);
  for (int k = 1; k <= N; ++k) r.A.push_back(C(h[N + 1 + k]) / a0);
  for (int k = 0; k < N; ++k) r.d.push_back(init ? C(init[k]) : cld(0));
  for (int k = 0; k < N; ++k) r.dAbs.push_back(Mag(r.d[size_t(k)]));
  return r;
}
// One sample; xb bounds the magnitude of what the input carries, *bound receives that of the output.
cld RefStep(Ref& r, cld x, double xb, double* bound) {
  const int N = static_cast<int>(r.d.size());
  const cld y = Mul(r.B[0], x) + r.d[0];
  const double yb = Mag(r.B[0]) * xb + r.dAbs[0];
  for (int i = 0; i < N; ++i) {
    r.d[size_t(i)] = Mul(r.B[size_t(i + 1)], x) - Mul(r.A[size_t(i + 1)], y) + (i + 1 < N ? r.d[size_t(i + 1)] : cld(0));
    r.dAbs[size_t(i)] = Mag(r.B[size_t(i + 1)]) * xb + Mag(r.A[size_t(i + 1)]) * yb + (i + 1 < N ? r.dAbs[size_t(i + 1)] : 0);
  }
  *bound = yb;
  return y;
}

// The kind-specific calls.
template <class T>
struct Ops;
template <>
struct Ops<float> {
  static StatusCode Alloc(const Iir& f, IIRState** s, const float* h, int N, const float* d, bool cascade) {
    return cascade ? f.biquad(s, h, N, d) : f.alloc(s, h, N, d);
  }
  static StatusCode Block(const Iir& f, const float* a, float* b, int n, IIRState* s) { return f.iir(a, b, n, s); }
  static StatusCode InPlace(const Iir& f, float* a, int n, IIRState* s) { return f.iirI(a, n, s); }
  static StatusCode One(const Iir& f, float a, float* b, IIRState* s) { return f.one(a, b, s); }
  static StatusCode Free(const Iir& f, IIRState* s) { return f.free(s); }
};
template <>
struct Ops<Complex32f> {
  static StatusCode Alloc(const Iir& f, IIRState** s, const Complex32f* h, int N, const Complex32f* d, bool cascade) {
    return cascade ? f.biquadC(s, h, N, d) : f.allocC(s, h, N, d);
  }
  static StatusCode Block(const Iir& f, const Complex32f* a, Complex32f* b, int n, IIRState* s) {
    return f.iirC(a, b, n, s);
  }
  static StatusCode InPlace(const Iir& f, Complex32f* a, int n, IIRState* s) { return f.iirCI(a, n, s); }
  static StatusCode One(const Iir& f, Complex32f a, Complex32f* b, IIRState* s) { return f.oneC(a, b, s); }
  static StatusCode Free(const Iir& f, IIRState* s) { return f.freeC(s); }
};

// Reference outputs and bounds of a whole filter (one section for an arbitrary order, S for a cascade), and its
// final delay values.
template <class T>
struct Expected {
  std::vector<cld> y;
  std::vector<double> bound;
  std::vector<cld> delay;
};
template <class T>
Expected<T> Reference(const std::vector<T>& h, int N, const std::vector<T>& init, const std::vector<T>& x,
                      bool cascade) {
  std::vector<Ref> parts;
  if (cascade) {
    for (int s = 0; s < N; ++s) parts.push_back(MakeRef(h.data() + 6 * s, 2, init.data() + 2 * s));
  } else {
    parts.push_back(MakeRef(h.data(), N, init.data()));
  }
  Expected<T> e;
  for (const T& v : x) {
    cld u = C(v);
    double b = Mag(u);
    for (Ref& r : parts) u = RefStep(r, u, b, &b);
    e.y.push_back(u);
    e.bound.push_back(b);
  }
  for (const Ref& r : parts)
    for (const cld& d : r.d) e.delay.push_back(d);
  return e;
}

template <class T>
void ExpectNear(const Expected<T>& e, const T* got, int N, const char* what) {
  const double scale = 2e-6 * (std::min(N, 40) + 8);
  for (size_t i = 0; i < e.y.size(); ++i) {
    const double tol = scale * (1 + e.bound[i]);
    ASSERT_LE(std::abs(C(got[i]) - e.y[i]), tol) << what << " N " << N << " at " << i;
  }
}
template <class T>
void ExpectDelay(const Expected<T>& e, const IIRState* s, int N, bool cascade, const char* what) {
  const T* d = static_cast<const T*>(s->delayLine);
  const size_t count = e.delay.size();
  for (size_t i = 0; i < count; ++i)
    ASSERT_LE(std::abs(C(d[i]) - e.delay[i]), 2e-5 * (std::min(N, 40) + 8)) << what << " delay " << i;
  if (!cascade) {
    const T zero{};
    ASSERT_EQ(std::memcmp(d + N, &zero, sizeof(T)), 0) << what << ": the spare delay element changed";
  }
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}
template <class T>
std::vector<T> DelayOf(const IIRState* s) {
  const T* d = static_cast<const T*>(s->delayLine);
  const int n = s->sectionCount ? s->order : s->order + 1;
  return std::vector<T>(d, d + n);
}

template <class T>
void FilterTable(const Iir& f, bool cascade) {
  std::mt19937 g(cascade ? 21 : 20);
  std::vector<int> orders = cascade ? std::vector<int>{1, 2, 3, 4, 5} : std::vector<int>{1, 2, 3, 4, 5, 10, 255, 256, 300};
  if (LightSweep() && !cascade) orders = {1, 2, 3, 5, 256};
  for (int N : orders) {
    const int edge = 4 * N;
    std::vector<int> lengths = {1, edge, edge + 1, 1024, 1025, 2500};
    if (LightSweep()) lengths = {1, edge, edge + 1, 1025};
    for (int n : lengths) {
      const std::vector<T> h = cascade ? Sections<T>(N, g) : Taps<T>(N, g);
      const std::vector<T> init = Signal<T>(cascade ? 2 * N : N, g);
      const std::vector<T> x = Signal<T>(n, g);
      const Expected<T> want = Reference(h, N, init, x, cascade);
      // One call out of place, then the same source address through the in-place form and with src == dst (the
      // 256-bit complex feed-forward sums follow the source's alignment, so the address is kept).
      IIRState *s = nullptr, *sI = nullptr, *sE = nullptr;
      ASSERT_EQ(Ops<T>::Alloc(f, &s, h.data(), N, init.data(), cascade), 0);
      ASSERT_EQ(Ops<T>::Alloc(f, &sI, h.data(), N, init.data(), cascade), 0);
      ASSERT_EQ(Ops<T>::Alloc(f, &sE, h.data(), N, init.data(), cascade), 0);
      // The destination shares the source's place within 32 bytes (later cascade sections read it).
      std::vector<T> buf(x), store(x.size() + 8);
      T* yp = store.data();
      while ((reinterpret_cast<uintptr_t>(yp) - reinterpret_cast<uintptr_t>(buf.data())) % 32 != 0) ++yp;
      ASSERT_EQ(Ops<T>::Block(f, buf.data(), yp, n, s), 0);
      const std::vector<T> y(yp, yp + n);
      ExpectNear(want, y.data(), N, "one call");
      ExpectDelay(want, s, N, cascade, "one call");
      ASSERT_EQ(Ops<T>::InPlace(f, buf.data(), n, sI), 0);
      const std::vector<T> yI(buf);
      buf = x;
      ASSERT_EQ(Ops<T>::Block(f, buf.data(), buf.data(), n, sE), 0);
      EXPECT_TRUE(SameBits(yI, buf)) << "src == dst, N " << N << " n " << n;
      EXPECT_TRUE(SameBits(yI, y)) << "in place, N " << N << " n " << n;
      EXPECT_TRUE(SameBits(DelayOf<T>(sI), DelayOf<T>(sE)));
      EXPECT_TRUE(SameBits(DelayOf<T>(sI), DelayOf<T>(s)));
      ASSERT_EQ(Ops<T>::Free(f, s), 0);
      ASSERT_EQ(Ops<T>::Free(f, sI), 0);
      ASSERT_EQ(Ops<T>::Free(f, sE), 0);
      // Random splits with one-sample calls and in-place calls mixed in, at odd destination offsets.
      ASSERT_EQ(Ops<T>::Alloc(f, &s, h.data(), N, init.data(), cascade), 0);
      std::vector<T> z(x);
      for (int at = 0; at < n;) {
        const int kind = static_cast<int>(g() % 4);
        if (kind == 0) {
          ASSERT_EQ(Ops<T>::One(f, x[size_t(at)], &z[size_t(at)], s), 0);
          ++at;
          continue;
        }
        const int cap = kind == 3 ? 1500 : 4 * N + 9;
        const int m = std::min(n - at, 1 + static_cast<int>(g() % static_cast<unsigned>(cap)));
        if (kind == 1) {
          ASSERT_EQ(Ops<T>::InPlace(f, z.data() + at, m, s), 0);
        } else {
          std::vector<T> tmp(static_cast<size_t>(m) + 3);
          ASSERT_EQ(Ops<T>::Block(f, x.data() + at, tmp.data() + 3, m, s), 0);
          std::copy(tmp.begin() + 3, tmp.end(), z.begin() + at);
        }
        at += m;
      }
      ExpectNear(want, z.data(), N, "split calls");
      ExpectDelay(want, s, N, cascade, "split calls");
      ASSERT_EQ(Ops<T>::Free(f, s), 0);
    }
  }
}

TEST_P(Iir32, RealOrderMatchesReference) { FilterTable<float>(f, false); }
TEST_P(Iir32, RealCascadeMatchesReference) { FilterTable<float>(f, true); }
TEST_P(Iir32, ComplexOrderMatchesReference) { FilterTable<Complex32f>(f, false); }
TEST_P(Iir32, ComplexCascadeMatchesReference) { FilterTable<Complex32f>(f, true); }

// Calls that take the sample-by-sample road give exactly what one-sample calls give.
template <class T>
void ShortCallsAreOneSampleSteps(const Iir& f, int level, bool cascade) {
  std::mt19937 g(33);
  for (int N : {1, 2, 3, 4, 5, 9}) {
    const std::vector<T> h = cascade ? Sections<T>(N, g) : Taps<T>(N, g);
    const std::vector<T> init = Signal<T>(cascade ? 2 * N : N, g);
    int limit = 4 * N;
    if (!cascade && N == 2 && level >= 5 && std::is_same_v<T, float>) limit = 2;
    for (int n : {1, limit}) {
      const std::vector<T> x = Signal<T>(n, g);
      IIRState *a = nullptr, *b = nullptr;
      ASSERT_EQ(Ops<T>::Alloc(f, &a, h.data(), N, init.data(), cascade), 0);
      ASSERT_EQ(Ops<T>::Alloc(f, &b, h.data(), N, init.data(), cascade), 0);
      std::vector<T> ya(x.size()), yb(x.size());
      ASSERT_EQ(Ops<T>::Block(f, x.data(), ya.data(), n, a), 0);
      for (int i = 0; i < n; ++i) ASSERT_EQ(Ops<T>::One(f, x[size_t(i)], &yb[size_t(i)], b), 0);
      EXPECT_TRUE(SameBits(ya, yb)) << "N " << N << " n " << n;
      EXPECT_TRUE(SameBits(DelayOf<T>(a), DelayOf<T>(b))) << "N " << N << " n " << n;
      ASSERT_EQ(Ops<T>::Free(f, a), 0);
      ASSERT_EQ(Ops<T>::Free(f, b), 0);
    }
  }
}

TEST_P(Iir32, ShortCallsAreOneSampleSteps) {
  if (level == 0) GTEST_SKIP() << "the generic level has a sample loop of its own";
  ShortCallsAreOneSampleSteps<float>(f, level, false);
  ShortCallsAreOneSampleSteps<float>(f, level, true);
  ShortCallsAreOneSampleSteps<Complex32f>(f, level, false);
  ShortCallsAreOneSampleSteps<Complex32f>(f, level, true);
}

TEST_P(Iir32, StatusesLeaveEverythingAsItWas) {
  const float h[6] = {1, 0.5f, 0.25f, 1, -0.5f, 0.25f};
  const float d[2] = {0.75f, -0.5f};
  const Complex32f hc[6] = {{1, 0}, {0.5f, 0}, {0.25f, 0}, {1, 0}, {-0.5f, 0}, {0.25f, 0}};
  const Complex32f dc[2] = {{0.75f, 1}, {-0.5f, 2}};
  IIRState *s = nullptr, *sc = nullptr, *s64 = nullptr;
  ASSERT_EQ(f.alloc(&s, h, 2, d), 0);
  ASSERT_EQ(f.allocC(&sc, hc, 2, dc), 0);
  const double h64[4] = {1, 0.5, 1, 0.25};
  ASSERT_EQ(f.alloc64(&s64, h64, 1, nullptr), 0);
  const std::vector<float> before = DelayOf<float>(s);
  const std::vector<Complex32f> beforeC = DelayOf<Complex32f>(sc);
  float x[4] = {1, 2, 3, 4}, y[4] = {9, 9, 9, 9};
  Complex32f xc[4] = {}, yc[4] = {};
  EXPECT_EQ(f.iir(nullptr, y, 0, s), -8);
  EXPECT_EQ(f.iir(x, nullptr, 4, s), -8);
  EXPECT_EQ(f.iir(x, y, 4, nullptr), -8);
  EXPECT_EQ(f.iirI(nullptr, 0, s), -8);
  EXPECT_EQ(f.iirI(x, 4, nullptr), -8);
  EXPECT_EQ(f.iir(x, y, 0, s), -6);
  EXPECT_EQ(f.iir(x, y, -5, s), -6);
  EXPECT_EQ(f.iirI(x, 0, s), -6);
  EXPECT_EQ(f.iir(x, y, 4, sc), -17);
  EXPECT_EQ(f.iir(x, y, 4, s64), -17);
  EXPECT_EQ(f.iirI(x, 4, sc), -17);
  EXPECT_EQ(f.iirC(xc, yc, 4, s), -17);
  EXPECT_EQ(f.iirC(xc, yc, 4, s64), -17);
  EXPECT_EQ(f.iirCI(xc, 0, sc), -6);
  EXPECT_EQ(f.iirCI(nullptr, 4, sc), -8);
  EXPECT_EQ(f.iirC(xc, nullptr, 0, sc), -8);
  EXPECT_EQ(f.one(1, nullptr, s), -8);
  EXPECT_EQ(f.one(1, y, nullptr), -8);
  EXPECT_EQ(f.one(1, y, sc), -17);
  EXPECT_EQ(f.one(1, y, s64), -17);
  EXPECT_EQ(f.oneC({1, 0}, yc, s), -17);
  EXPECT_EQ(f.oneC({1, 0}, nullptr, sc), -8);
  // A record with a word that nothing builds (direct-form-I cascade) is not filtered.
  const int32_t id = s->id;
  s->id = iir::kII29;
  EXPECT_EQ(f.iir(x, y, 4, s), -17);
  EXPECT_EQ(f.one(1, y, s), -17);
  s->id = id;
  EXPECT_TRUE(SameBits(before, DelayOf<float>(s)));
  EXPECT_TRUE(SameBits(beforeC, DelayOf<Complex32f>(sc)));
  for (float v : y) EXPECT_EQ(v, 9.0f);
  EXPECT_EQ(f.free(s), 0);
  EXPECT_EQ(f.freeC(sc), 0);
  EXPECT_EQ(f.free64(s64), 0);
}

TEST_P(Iir32, SectionWithoutFeedbackIsAThreeTapFir) {
  std::mt19937 g(8);
  const float h[6] = {0.5f, -0.25f, 0.125f, 1, 0, 0};
  const Complex32f hc[6] = {{0.5f, 1}, {-0.25f, 0}, {0.125f, -2}, {1, 0}, {0, 0}, {0, 0}};
  IIRState *s = nullptr, *sc = nullptr;
  ASSERT_EQ(f.biquad(&s, h, 1, nullptr), 0);
  ASSERT_EQ(f.biquadC(&sc, hc, 1, nullptr), 0);
  const std::vector<float> x = Signal<float>(3000, g);
  const std::vector<Complex32f> xc = Signal<Complex32f>(3000, g);
  std::vector<float> y(x.size());
  std::vector<Complex32f> yc(xc.size());
  for (int at = 0, m = 1; at < 3000; at += m, m = 2 * m + 1) {
    m = std::min(m, 3000 - at);
    ASSERT_EQ(f.iir(x.data() + at, y.data() + at, m, s), 0);
    ASSERT_EQ(f.iirC(xc.data() + at, yc.data() + at, m, sc), 0);
  }
  for (int i = 0; i < 3000; ++i) {
    const float x1 = i >= 1 ? x[size_t(i - 1)] : 0, x2 = i >= 2 ? x[size_t(i - 2)] : 0;
    EXPECT_NEAR(y[size_t(i)], 0.5 * x[size_t(i)] - 0.25 * x1 + 0.125 * x2, 1e-6) << i;
    const cld w = cld(0.5, 1) * C(xc[size_t(i)]) + cld(-0.25, 0) * (i >= 1 ? C(xc[size_t(i - 1)]) : cld(0)) +
                  cld(0.125, -2) * (i >= 2 ? C(xc[size_t(i - 2)]) : cld(0));
    EXPECT_LE(std::abs(C(yc[size_t(i)]) - w), 1e-5) << i;
  }
  EXPECT_EQ(f.free(s), 0);
  EXPECT_EQ(f.freeC(sc), 0);
}

TEST_P(Iir32, ImpulseGivesTheLeadingTap) {
  const Complex32f hc[8] = {{0.5f, -1}, {0.25f, 0}, {0, 0.5f}, {1, 0}, {2, 0}, {0.5f, 0}, {0.25f, 0}, {0, 0.125f}};
  IIRState* s = nullptr;
  ASSERT_EQ(f.allocC(&s, hc, 3, nullptr), 0);
  std::vector<Complex32f> x(40), y(40);
  x[0] = {1, 0};
  ASSERT_EQ(f.iirC(x.data(), y.data(), 40, s), 0);
  EXPECT_EQ(y[0].re, 0.25f);
  EXPECT_EQ(y[0].im, -0.5f);
  EXPECT_EQ(f.freeC(s), 0);
  // A cascade: the product of the sections' leading taps.
  const Complex32f bq[12] = {{2, 0}, {1, 0}, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0},
                             {0, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0.25f, 0}};
  ASSERT_EQ(f.biquadC(&s, bq, 2, nullptr), 0);
  ASSERT_EQ(f.iirC(x.data(), y.data(), 40, s), 0);
  EXPECT_EQ(y[0].re, 0.0f);
  EXPECT_EQ(y[0].im, 2.0f);
  EXPECT_EQ(f.freeC(s), 0);
}

TEST_P(Iir32, OrderTwoAroundTheMatrixThreshold) {
  // At the AVX levels three samples already take the eight-output method, two do not; all agree with the
  // recurrence, in place and out of place alike.
  std::mt19937 g(4);
  for (int n : {2, 3, 9, 10, 11, 17, 1024, 1031}) {
    const std::vector<float> h = Taps<float>(2, g), init = Signal<float>(2, g), x = Signal<float>(n, g);
    const Expected<float> want = Reference(h, 2, init, x, false);
    IIRState *a = nullptr, *b = nullptr;
    ASSERT_EQ(f.alloc(&a, h.data(), 2, init.data()), 0);
    ASSERT_EQ(f.alloc(&b, h.data(), 2, init.data()), 0);
    std::vector<float> y(x.size()), yI(x);
    ASSERT_EQ(f.iir(x.data(), y.data(), n, a), 0);
    ASSERT_EQ(f.iirI(yI.data(), n, b), 0);
    ExpectNear(want, y.data(), 2, "order 2");
    EXPECT_TRUE(SameBits(y, yI)) << n;
    EXPECT_TRUE(SameBits(DelayOf<float>(a), DelayOf<float>(b))) << n;
    ExpectDelay(want, a, 2, false, "order 2");
    ASSERT_EQ(f.free(a), 0);
    ASSERT_EQ(f.free(b), 0);
  }
}

QUILLON_AT_EVERY_LEVEL(Iir32);

// The block method of a real cascade, step by step: per section the feed-forward sums, the first two outputs from
// the delay pair, four outputs per group from the look-ahead rows in their fixed tree, the last outputs one at a
// time, and the delay pair rebuilt (l9 fuses the first outputs and the rebuild). Every block must be longer than 4S.
void ModelCascadeBlocks(const IIRState* st, std::vector<float>& z, const float* x, float* y, int len, bool fused) {
  const int S = st->sectionCount;
  const float* taps = static_cast<const float*>(st->taps);
  const float* ff = static_cast<const float*>(st->ffTable);
  const float* fb = static_cast<const float*>(st->fbTable);
  for (int at = 0; at < len; at += 1024) {
    const int n = std::min(1024, len - at);
    ASSERT_GT(n, 4 * S);
    std::vector<float> u(x + at, x + at + n), out(static_cast<size_t>(n)), w(static_cast<size_t>(n));
    for (int s = 0; s < S; ++s) {
      const float* c = taps + 5 * s;
      const float* f = ff + 12 * s;
      const float* g = fb + 20 * s;
      float* p = z.data() + 2 * s;
      for (int j = 0; j + 2 < n; ++j)
        w[size_t(j)] = (u[size_t(j)] * f[8] + u[size_t(j + 1)] * f[4]) + u[size_t(j + 2)] * f[0];
      if (fused) {
        out[0] = std::fma(c[0], u[0], p[0]);
        out[1] = std::fma(c[1], u[0], std::fma(c[0], u[1], std::fma(-c[3], out[0], p[1])));
      } else {
        out[0] = c[0] * u[0] + p[0];
        out[1] = ((p[1] - c[3] * out[0]) + c[0] * u[1]) + c[1] * u[0];
      }
      int t = 2;
      for (; t + 4 <= n; t += 4) {
        const float v0 = w[size_t(t - 2)], v1 = w[size_t(t - 1)], v2 = w[size_t(t)], v3 = w[size_t(t + 1)];
        const float ya = out[size_t(t - 2)], yb = out[size_t(t - 1)];
        for (int i = 0; i < 4; ++i)
          out[size_t(t + i)] = (ya * g[4 + i] + yb * g[i]) +
                               ((v0 * g[8 + i] + v1 * g[12 + i]) + (v2 * g[16 + i] + (i == 3 ? v3 : 0.0f)));
      }
      for (; t < n; ++t) out[size_t(t)] = (w[size_t(t - 2)] + g[4] * out[size_t(t - 2)]) + g[0] * out[size_t(t - 1)];
      const float un2 = u[size_t(n - 2)], un1 = u[size_t(n - 1)], yn2 = out[size_t(n - 2)], yn1 = out[size_t(n - 1)];
      const float d0 = fused ? std::fma(f[4], un1, f[8] * un2) : f[8] * un2 + f[4] * un1;
      const float d1 = f[8] * un1;
      p[0] = fused ? std::fma(g[0], yn1, std::fma(g[4], yn2, d0)) : (g[4] * yn2 + d0) + g[0] * yn1;
      p[1] = fused ? std::fma(g[4], yn1, d1) : g[4] * yn1 + d1;
      u = out;
    }
    std::copy(u.begin(), u.end(), y + at);
  }
}

// Values that show the order of the sums: 2^25 and 1e8 beside small integers, 2^-24 and plain random values.
std::vector<float> OrderRevealing(int n, std::mt19937& g) {
  std::vector<float> v(static_cast<size_t>(n));
  std::uniform_real_distribution<float> u(-1, 1);
  for (float& x : v) {
    const unsigned k = g() % 6;
    x = k == 0 ? 33554432.0f : k == 1 ? -1e8f : k == 2 ? float(int(g() % 7) - 3) : k == 3 ? 0x1p-24f : u(g);
  }
  return v;
}

// Cascades of 1 to 33 sections (the faster levels run up to 4 or 16 sections together and longer cascades in
// several runs over the block), every remainder of the groups of four, whole and split blocks, out of place and in
// place with the delay line carried over: outputs and delay line bit for bit as the step-by-step block method.
TEST_P(Iir32, CascadeBlocksFollowTheBlockMethodBitForBit) {
  if (level == 0) GTEST_SKIP() << "the generic level has a sample loop of its own";
  std::mt19937 g(41);
  const bool fused = level == 6;
  for (int S : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 20, 33}) {
    const std::vector<float> h = Sections<float>(S, g);
    const std::vector<float> init = Signal<float>(2 * S, g);
    for (int n : {4 * S + 1, 4 * S + 2, 4 * S + 3, 4 * S + 4, 1024, 2048 + 4 * S + 7}) {
      IIRState* s = nullptr;
      ASSERT_EQ(f.biquad(&s, h.data(), S, init.data()), 0);
      std::vector<float> z(init);
      for (int call = 0; call < 3; ++call) {
        const int m = call == 1 ? 4 * S + 1 + (n % 5) : n;
        const std::vector<float> x = OrderRevealing(m, g);
        std::vector<float> want(x.size()), got(x.size() + 1);
        ModelCascadeBlocks(s, z, x.data(), want.data(), m, fused);
        if (call == 1) {  // in place, one float off the vector boundary
          std::copy(x.begin(), x.end(), got.begin() + 1);
          ASSERT_EQ(f.iirI(got.data() + 1, m, s), 0);
          got.erase(got.begin());
        } else {
          got.pop_back();
          ASSERT_EQ(f.iir(x.data(), got.data(), m, s), 0);
        }
        EXPECT_TRUE(SameBits(want, got)) << "S " << S << " n " << m << " call " << call;
        EXPECT_TRUE(SameBits(z, DelayOf<float>(s))) << "S " << S << " n " << m << " call " << call;
      }
      ASSERT_EQ(f.free(s), 0);
    }
  }
}

// A block whose last input is a NaN: every output before it and the delay line it started from are those of a
// clean block, in place as out of place, also where the sections run in several passes over the block.
TEST_P(Iir32, CascadeBlockEndingInNaNKeepsItsCleanOutputs) {
  if (level == 0) GTEST_SKIP() << "the generic level has a sample loop of its own";
  std::mt19937 g(43);
  const bool fused = level == 6;
  for (int S : {3, 9, 17}) {
    const std::vector<float> h = Sections<float>(S, g);
    const std::vector<float> init = Signal<float>(2 * S, g);
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
      std::vector<float> x = OrderRevealing(1024, g);
      x.back() = std::numeric_limits<float>::quiet_NaN();
      IIRState* s = nullptr;
      ASSERT_EQ(f.biquad(&s, h.data(), S, init.data()), 0);
      std::vector<float> z(init), want(x.size()), got(x);
      ModelCascadeBlocks(s, z, x.data(), want.data(), 1024, fused);
      if (inPlace) ASSERT_EQ(f.iirI(got.data(), 1024, s), 0);
      else ASSERT_EQ(f.iir(x.data(), got.data(), 1024, s), 0);
      EXPECT_TRUE(std::equal(want.begin(), want.end() - 1, got.begin(),
                             [](float a, float b) { return std::memcmp(&a, &b, 4) == 0; }))
          << "S " << S << " in place " << inPlace;
      EXPECT_TRUE(std::isnan(got.back()));
      for (float d : DelayOf<float>(s)) EXPECT_TRUE(std::isnan(d));
      ASSERT_EQ(f.free(s), 0);
    }
  }
}

// Blocks of signed zeros (zero delay values of both signs too), and blocks with an infinite input (the last one, or
// one inside where the taps keep it one sign) or whose gain runs past the float range, under each rounding
// direction and with denormals flushed: every output and delay value is the block method's, bit for bit where the
// method makes no NaN and a NaN where it does. A record whose block method is unsound for its random taps takes
// one-sample steps instead, and then gives the bits of one-sample calls.
TEST_P(Iir32, CascadeBlocksOfZerosAndInfinitiesFollowTheBlockMethod) {
  if (level == 0) GTEST_SKIP() << "the generic level has a sample loop of its own";
  const bool fused = level == 6;
  auto same = [](float want, float got) {
    return want != want ? got != got : std::memcmp(&want, &got, sizeof want) == 0;
  };
  enum Kind { kZeros, kPlusInfLast, kMinusInfLast, kInfInside, kOverflow };
  // to nearest, down, up, toward zero; flush-to-zero with denormals-are-zero
  for (uint32_t csr : {0x1F80u, 0x3F80u, 0x5F80u, 0x7F80u, 0x9FC0u}) {
    std::mt19937 g(47);
    for (int S : {1, 3, 5, 8, 11, 16, 19}) {
      for (Kind kind : {kZeros, kPlusInfLast, kMinusInfLast, kInfInside, kOverflow}) {
        for (int n : {1022, 1024}) {
          std::vector<float> h = Sections<float>(S, g);
          std::vector<float> init = Signal<float>(2 * S, g);
          std::vector<float> x = Signal<float>(n, g);
          if (kind == kZeros) {  // negative feed-forward taps and feedback coefficients: many sums of -0 and -0
            for (int s = 0; s < S; ++s)
              for (int k = 0; k < 6; ++k) h[size_t(6 * s + k)] = (k < 3 ? -1 : 1) * std::fabs(h[size_t(6 * s + k)]);
            for (float& v : init) v = g() % 2 ? -0.0f : 0.0f;
            for (float& v : x) v = g() % 4 ? 0.0f : -0.0f;
          } else if (kind == kInfInside) {  // positive taps and coefficients: the infinity stays one sign
            for (int s = 0; s < S; ++s)
              for (int k = 0; k < 6; ++k) h[size_t(6 * s + k)] = (k < 4 ? 1 : -1) * std::fabs(h[size_t(6 * s + k)]);
            for (float& v : x) v = std::fabs(v);
            x[size_t(n / 2 + 1)] = INFINITY;
          } else if (kind == kOverflow) {
            for (int s = 0; s < S; ++s) h[size_t(6 * s)] = 1e30f;  // each section's leading tap
            for (float& v : x) v = 1e6f * v;
          } else {
            x.back() = kind == kPlusInfLast ? INFINITY : -INFINITY;
          }
          const test::ScopedMxcsr mode(csr);
          IIRState* st = nullptr;
          ASSERT_EQ(f.biquad(&st, h.data(), S, init.data()), 0);
          std::vector<float> z(init), want(x.size()), got(x.size());
          if (iir::StepsOnly(st)) {
            IIRState* one = nullptr;
            ASSERT_EQ(f.biquad(&one, h.data(), S, init.data()), 0);
            for (int i = 0; i < n; ++i) ASSERT_EQ(f.one(x[size_t(i)], &want[size_t(i)], one), 0);
            z = DelayOf<float>(one);
            ASSERT_EQ(f.free(one), 0);
          } else {
            ModelCascadeBlocks(st, z, x.data(), want.data(), n, fused);
          }
          ASSERT_EQ(f.iir(x.data(), got.data(), n, st), 0);
          const std::vector<float> dly = DelayOf<float>(st);
          int bad = 0;
          for (int i = 0; i < n; ++i) bad += !same(want[size_t(i)], got[size_t(i)]);
          for (int i = 0; i < 2 * S; ++i) bad += !same(z[size_t(i)], dly[size_t(i)]);
          EXPECT_EQ(bad, 0) << "S " << S << " kind " << kind << " n " << n << " mxcsr " << std::hex << csr;
          ASSERT_EQ(f.free(st), 0);
        }
      }
    }
  }
}

// Levels whose block kernels and one-sample steps are one code give the same bits; each state is built and
// filtered at its own level.
template <class T>
std::vector<T> FilterAt(int level, const std::vector<T>& h, int N, bool cascade, const std::vector<T>& x,
                        int offset) {
  const Iir f = IirAt(level);
  IIRState* s = nullptr;
  EXPECT_EQ(Ops<T>::Alloc(f, &s, h.data(), N, nullptr, cascade), 0);
  std::vector<T> src(x.size() + 8), y(x.size());
  std::copy(x.begin(), x.end(), src.begin() + offset);
  EXPECT_EQ(Ops<T>::Block(f, src.data() + offset, y.data(), static_cast<int>(x.size()), s), 0);
  std::vector<T> out = y;
  const std::vector<T> d = DelayOf<T>(s);
  out.insert(out.end(), d.begin(), d.end());
  EXPECT_EQ(Ops<T>::Free(f, s), 0);
  return out;
}

TEST(IirLevels, RealBlockKernelsAgreeBitForBit) {
  std::vector<int> levels;
  for (int l : SupportedLevels())
    if (l >= 1 && l <= 5) levels.push_back(l);
  if (levels.size() < 2) GTEST_SKIP();
  std::mt19937 g(15);
  for (int N : {1, 2, 3, 4, 7, 12}) {
    for (int cascade = 0; cascade < 2; ++cascade) {
      const std::vector<float> h = cascade ? Sections<float>(N, g) : Taps<float>(N, g);
      const std::vector<float> x = Signal<float>(2100, g);
      const std::vector<float> want = FilterAt(levels[0], h, N, cascade, x, 1);
      for (int l : levels) {
        if (l == 5 && N == 2 && !cascade) continue;  // order 2 takes the matrix method there
        EXPECT_TRUE(SameBits(want, FilterAt(l, h, N, cascade, x, 1))) << "level " << l << " N " << N;
      }
    }
  }
}

TEST(IirLevels, ComplexKernelsAgreeAcrossTheSseLevelsAndAlignments) {
  std::vector<int> levels;
  for (int l : SupportedLevels())
    if (l >= 1 && l <= 4) levels.push_back(l);
  if (levels.empty()) GTEST_SKIP();
  std::mt19937 g(16);
  for (int N : {1, 2, 3, 4, 5, 8}) {
    for (int cascade = 0; cascade < 2; ++cascade) {
      const std::vector<Complex32f> h = cascade ? Sections<Complex32f>(N, g) : Taps<Complex32f>(N, g);
      const std::vector<Complex32f> x = Signal<Complex32f>(1500, g);
      const std::vector<Complex32f> want = FilterAt(levels[0], h, N, cascade, x, 0);
      for (int l : levels)
        for (int offset : {0, 1, 2, 3})
          EXPECT_TRUE(SameBits(want, FilterAt(l, h, N, cascade, x, offset))) << l << " " << N << " " << offset;
    }
  }
}

// ---- complex one-sample steps: every product rounded on its own ----------------------------------------------------

uint32_t FloatBits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
using Cx = Complex32f;
// The complex product from four rounded real products (the test code runs without fused multiply-add).
Cx P(Cx p, Cx q) { return {p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re}; }
Cx Plus(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
Cx Minus(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }

// One sample of an arbitrary-order state (a0 = 1, so the prepared taps are the given ones) as the levels group it:
// level 0 its own order of terms; levels 1 to 6 the complex products P, and from order 4 on the output with the
// delay element added first.
Cx OrderStep(int level, const std::vector<Cx>& h, int N, std::vector<Cx>& d, Cx x) {
  const Cx* B = h.data();
  const Cx* A = h.data() + N + 1;
  Cx y;
  if (level == 0) {
    y = {(x.re * B[0].re + d[0].re) - x.im * B[0].im, (B[0].re * x.im + d[0].im) + B[0].im * x.re};
    for (int i = 0; i < N; ++i) {
      const Cx b = B[i + 1], a = A[i + 1];
      d[i] = {(((b.re * x.re - x.im * b.im) - a.re * y.re) + y.im * a.im) + d[i + 1].re,
              (((b.re * x.im + b.im * x.re) - a.re * y.im) - a.im * y.re) + d[i + 1].im};
    }
    return y;
  }
  if (N <= 3) {
    y = Plus(P(B[0], x), d[0]);
  } else {
    y = {(d[0].re + B[0].re * x.re) - B[0].im * x.im, (d[0].im + B[0].re * x.im) + B[0].im * x.re};
  }
  for (int i = 0; i < N; ++i) d[i] = Plus(Minus(P(B[i + 1], x), P(A[i + 1], y)), d[i + 1]);
  return y;
}

// One sample of a cascade of at most four sections (taps b0 b1 b2 1 a1 a2 per section) at levels 1 to 6.
Cx CascadeStep(const std::vector<Cx>& h, int S, std::vector<Cx>& z, Cx u) {
  for (int s = 0; s < S; ++s) {
    const Cx* t = h.data() + 6 * s;
    const Cx B0 = t[0], B1 = t[1], B2 = t[2], A1 = t[4], A2 = t[5];
    Cx& z1 = z[2 * s];
    Cx& z2 = z[2 * s + 1];
    const Cx v{(B0.re * u.re + z1.re) - B0.im * u.im, (B0.re * u.im + z1.im) + B0.im * u.re};
    const Cx a1v = P(A1, v);
    const Cx n1{((B1.re * u.re + z2.re) - B1.im * u.im) - a1v.re, ((B1.re * u.im + z2.im) + B1.im * u.re) - a1v.im};
    z2 = Minus(P(B2, u), P(A2, v));
    z1 = n1;
    u = v;
  }
  return u;
}

// taps (1, 0.5+0.25i, 0.25 | 1, 0.3-0.1i, 0.1+0.2i), order 2, no delay line: the third output's imaginary part is
// 0x3E8B4397 at every level (one fused product in it would give 0x3E8B4398), through one-sample calls and through
// a block call short enough for the one-sample road.
TEST_P(Iir32, ComplexOneSampleStepOfTheWorkedExample) {
  const std::vector<Cx> h = {{1, 0}, {0.5f, 0.25f}, {0.25f, 0}, {1, 0}, {0.3f, -0.1f}, {0.1f, 0.2f}};
  const Cx x[3] = {{0.7f, 0.3f}, {0.1f, -0.9f}, {-0.35f, 0.6f}};
  std::vector<Cx> d(3, Cx{0, 0});
  Cx want[3];
  for (int i = 0; i < 3; ++i) want[i] = OrderStep(level, h, 2, d, x[i]);
  EXPECT_EQ(FloatBits(want[2].im), 0x3E8B4397u);
  IIRState *s = nullptr, *b = nullptr;
  ASSERT_EQ(f.allocC(&s, h.data(), 2, nullptr), 0);
  ASSERT_EQ(f.allocC(&b, h.data(), 2, nullptr), 0);
  Cx y[3], yb[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(f.oneC(x[i], &y[i], s), 0);
  ASSERT_EQ(f.iirC(x, yb, 3, b), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FloatBits(y[i].re), FloatBits(want[i].re)) << i;
    EXPECT_EQ(FloatBits(y[i].im), FloatBits(want[i].im)) << i;
    if (level == 0) continue;  // the generic level's block filter has a two-sample loop of its own
    EXPECT_EQ(FloatBits(yb[i].re), FloatBits(want[i].re)) << i;
    EXPECT_EQ(FloatBits(yb[i].im), FloatBits(want[i].im)) << i;
  }
  EXPECT_EQ(FloatBits(y[2].im), 0x3E8B4397u);
  ASSERT_EQ(f.freeC(s), 0);
  ASSERT_EQ(f.freeC(b), 0);
}

// The one-sample roads (orders up to 3 and from 4; cascades of up to four sections) bit for bit against the
// grouping of their level over many samples, with data of mixed magnitudes: a product fused into its sum shows.
TEST_P(Iir32, ComplexOneSampleStepsRoundEveryProduct) {
  std::mt19937 g(91);
  std::uniform_real_distribution<float> u(-1, 1);
  auto value = [&] { return Cx{u(g) * (g() % 2 ? 1.0f : 1e-3f), u(g)}; };
  for (int N : {1, 2, 3, 4, 5}) {
    std::vector<Cx> h(2 * N + 2);
    for (Cx& t : h) t = Cx{0.4f * u(g), 0.4f * u(g)};
    h[N + 1] = Cx{1, 0};
    IIRState* s = nullptr;
    ASSERT_EQ(f.allocC(&s, h.data(), N, nullptr), 0);
    std::vector<Cx> d(N + 1, Cx{0, 0});
    for (int i = 0; i < 200; ++i) {
      const Cx x = value();
      const Cx want = OrderStep(level, h, N, d, x);
      Cx y;
      ASSERT_EQ(f.oneC(x, &y, s), 0);
      ASSERT_EQ(FloatBits(y.re), FloatBits(want.re)) << "order " << N << " sample " << i;
      ASSERT_EQ(FloatBits(y.im), FloatBits(want.im)) << "order " << N << " sample " << i;
    }
    ASSERT_EQ(f.freeC(s), 0);
  }
  if (level == 0) return;  // the generic level's cascade step has its own order of terms
  for (int S : {1, 2, 4}) {
    std::vector<Cx> h(6 * S);
    for (int k = 0; k < S; ++k) {
      for (int j = 0; j < 6; ++j) h[6 * k + j] = Cx{0.4f * u(g), 0.4f * u(g)};
      h[6 * k] = Cx{0.5f + 0.25f * u(g), 0.25f * u(g)};  // b0 away from zero
      h[6 * k + 3] = Cx{1, 0};
    }
    IIRState* s = nullptr;
    ASSERT_EQ(f.biquadC(&s, h.data(), S, nullptr), 0);
    std::vector<Cx> z(2 * S, Cx{0, 0});
    for (int i = 0; i < 200; ++i) {
      const Cx x = value();
      const Cx want = CascadeStep(h, S, z, x);
      Cx y;
      ASSERT_EQ(f.oneC(x, &y, s), 0);
      ASSERT_EQ(FloatBits(y.re), FloatBits(want.re)) << "sections " << S << " sample " << i;
      ASSERT_EQ(FloatBits(y.im), FloatBits(want.im)) << "sections " << S << " sample " << i;
    }
    ASSERT_EQ(f.freeC(s), 0);
  }
}

// ---- records forced onto one-sample steps ---------------------------------------------------------------------------

// A real value as a sample of type T; v times s; v with both parts made negative.
template <class T>
T Real(float r) {
  if constexpr (std::is_same_v<T, float>) return r;
  else return {r, 0};
}
template <class T>
T Scaled(T v, float s) {
  if constexpr (std::is_same_v<T, float>) return v * s;
  else return {v.re * s, v.im * s};
}
template <class T>
T Negative(T v) {
  if constexpr (std::is_same_v<T, float>) return -std::fabs(v);
  else return {-std::fabs(v.re), -std::fabs(v.im)};
}

// Taps with a0 = 1 (the prepared taps are the given ones): an arbitrary order N whose feedback taps sum in
// magnitude to at most 0.8, or N sections with |a1| + |a2| at most 0.8; b0 at least 0.5 in its real part.
template <class T>
std::vector<T> UnitTaps(int N, bool cascade, std::mt19937& g) {
  const int parts = cascade ? N : 1, order = cascade ? 2 : N;
  const double scale = 0.8 / order / (std::is_same_v<T, float> ? 1 : std::sqrt(2.0));
  std::vector<T> h;
  for (int s = 0; s < parts; ++s) {
    T b0 = Make<T>(g, 0.25);
    if constexpr (std::is_same_v<T, float>) b0 += 0.75f;
    else b0.re += 0.75f;
    h.push_back(b0);
    for (int k = 1; k <= order; ++k) h.push_back(Make<T>(g, 1.0));
    h.push_back(Real<T>(1));
    for (int k = 1; k <= order; ++k) h.push_back(Make<T>(g, scale));
  }
  return h;
}

// Every float of a sample: NaN where the other is NaN (which NaN comes out where two meet is not fixed), else the
// same bits (zeros' signs included).
template <class T>
bool SameOrBothNan(T a, T b) {
  float p[sizeof(T) / 4], q[sizeof(T) / 4];
  std::memcpy(p, &a, sizeof a), std::memcpy(q, &b, sizeof b);
  for (size_t i = 0; i < sizeof(T) / 4; ++i)
    if (p[i] != p[i] ? q[i] == q[i] : std::memcmp(&p[i], &q[i], 4) != 0) return false;
  return true;
}

// Records forced onto one-sample steps (as a record whose block method is unsound for its taps is built) filter one
// long call, out of place and in place, as one-sample calls filter the same data: the same outputs and delay line, bit
// for bit. Orders and section counts 1 to 10 (the top level holds orders up to 8 and chunks of sections in registers,
// each form in its own code), 1100 samples across a block boundary; data of mixed magnitudes with denormals and signed
// zeros, signed zeros alone against negative feed-forward taps, data about the smallest normal float and data with
// infinities and NaNs; rounding to nearest and downward, and flushing tiny values. Complex direct forms of orders up to
// 3 and complex cascades of up to four sections also against the grouping of their level written out above, where the
// data are finite (from order 4 the steps add the products by the one-sample table's negated feedback taps, which
// differ from subtracted products in the sign of some zeros and, rounding downward, in the last bit).
template <class T>
void ForcedStepsAreOneSampleSteps(const Iir& f, int level, bool cascade) {
  constexpr bool kComplex = !std::is_same_v<T, float>;
  enum Data { kMixed, kZeros, kTiny, kSpecials };
  std::mt19937 g(cascade ? 71 : 70);
  const int n = 1100;
  // to nearest, down; flush-to-zero with denormals-are-zero
  for (uint32_t csr : {0x1F80u, 0x3F80u, 0x9FC0u}) {
    for (int N = 1; N <= 10; ++N) {
      // several draws of taps for the tiny values: a difference in the sign of a flushed zero shows only where the
      // next input is a zero of the right sign for those taps
      for (Data data : {kMixed, kZeros, kTiny, kTiny, kTiny, kTiny, kTiny, kTiny, kSpecials}) {
        std::vector<T> h = UnitTaps<T>(N, cascade, g);
        std::vector<T> init = Signal<T>(cascade ? 2 * N : N, g);
        std::vector<T> x = Signal<T>(n, g);
        const float scales[6] = {1, 1e-3f, 1e-20f, 1e-42f, 0.0f, -0.0f};
        if (data == kMixed) {
          for (T& v : x) v = Scaled(v, scales[g() % 6]);
        } else if (data == kZeros) {
          const int order = cascade ? 2 : N;
          for (size_t k = 0; k < h.size(); ++k)
            if (k % size_t(2 * order + 2) <= size_t(order)) h[k] = Negative(h[k]);  // the feed-forward taps
          for (T& v : init) v = Scaled(Real<T>(1), g() % 2 ? -0.0f : 0.0f);
          for (T& v : x) v = Scaled(Real<T>(1), g() % 4 ? 0.0f : -0.0f);
        } else if (data == kTiny) {  // values about the smallest normal float, and signed zeros among them
          for (T& v : init) v = Scaled(v, 1e-37f);
          for (T& v : x) v = g() % 3 ? Scaled(v, 1e-37f) : Scaled(Real<T>(1), g() % 2 ? 0.0f : -0.0f);
        } else {
          const float specials[3] = {INFINITY, -INFINITY, NAN};
          for (int k = 0; k < 3; ++k) x[size_t(200 + 300 * k)] = Real<T>(specials[k]);
        }
        const test::ScopedMxcsr mode(csr);
        IIRState *a = nullptr, *b = nullptr, *one = nullptr;
        ASSERT_EQ(Ops<T>::Alloc(f, &a, h.data(), N, init.data(), cascade), 0);
        ASSERT_EQ(Ops<T>::Alloc(f, &b, h.data(), N, init.data(), cascade), 0);
        ASSERT_EQ(Ops<T>::Alloc(f, &one, h.data(), N, init.data(), cascade), 0);
        a->road = b->road = iir::kStepsOnly;
        std::vector<T> ya(x.size()), yb(x), want(x.size());
        ASSERT_EQ(Ops<T>::Block(f, x.data(), ya.data(), n, a), 0);
        ASSERT_EQ(Ops<T>::InPlace(f, yb.data(), n, b), 0);
        for (int i = 0; i < n; ++i) ASSERT_EQ(Ops<T>::One(f, x[size_t(i)], &want[size_t(i)], one), 0);
        const std::vector<T> da = DelayOf<T>(a), db = DelayOf<T>(b), dw = DelayOf<T>(one);
        int bad = 0;
        for (int i = 0; i < n; ++i)
          bad += !SameOrBothNan(ya[size_t(i)], want[size_t(i)]) + !SameOrBothNan(yb[size_t(i)], want[size_t(i)]);
        for (size_t i = 0; i < dw.size(); ++i) bad += !SameOrBothNan(da[i], dw[i]) + !SameOrBothNan(db[i], dw[i]);
        if constexpr (kComplex) {
          if (data != kSpecials && N <= (cascade ? 4 : 3)) {
            std::vector<Cx> d(init), ref(x.size());
            if (!cascade) d.push_back(Cx{0, 0});
            for (int i = 0; i < n; ++i)
              ref[size_t(i)] = cascade ? CascadeStep(h, N, d, x[size_t(i)]) : OrderStep(level, h, N, d, x[size_t(i)]);
            for (int i = 0; i < n; ++i) bad += !SameOrBothNan(ya[size_t(i)], ref[size_t(i)]);
            for (size_t i = 0; i < dw.size(); ++i) bad += !SameOrBothNan(da[i], d[i]);
          }
        }
        EXPECT_EQ(bad, 0) << (kComplex ? "complex, " : "real, ") << (cascade ? "sections " : "order ") << N
                          << " data " << data << " mxcsr " << std::hex << csr;
        ASSERT_EQ(Ops<T>::Free(f, a), 0);
        ASSERT_EQ(Ops<T>::Free(f, b), 0);
        ASSERT_EQ(Ops<T>::Free(f, one), 0);
      }
    }
  }
}

TEST_P(Iir32, ForcedStepsAreOneSampleSteps) {
  if (level == 0) GTEST_SKIP() << "the generic level's block filter has a sample loop of its own";
  ForcedStepsAreOneSampleSteps<float>(f, level, false);
  ForcedStepsAreOneSampleSteps<float>(f, level, true);
  ForcedStepsAreOneSampleSteps<Complex32f>(f, level, false);
  ForcedStepsAreOneSampleSteps<Complex32f>(f, level, true);
}

// The exported operations through their dispatchers and index forms (at the level serving this process).
TEST(IirExports, IndexFormsOffsetArraysAndKeepANullDelayLine) {
  const float taps[10] = {9, 9, 1, 0.5f, 0.25f, 2, -1, 0.5f, 9, 9};  // order 2 at index 2
  const float dly[4] = {9, 0.5f, -0.25f, 9};
  IIRState *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(tulsIIRInitAlloc_32f_Idx(&a, taps, 2, 2, dly, 1), 0);
  ASSERT_EQ(tulsIIRInitAlloc_32f(&b, taps + 2, 2, dly + 1), 0);
  ASSERT_EQ(tulsIIRInitAlloc_32f_Idx(&c, taps, 2, 2, nullptr, 5), 0);  // stays null: zeros
  const float x[6] = {1, -2, 3, 0.5f, 0, 4};
  float ya[6] = {}, yb[6] = {}, yc[6] = {};
  ASSERT_EQ(tulsIIR_32f_Idx(x, 1, ya, 0, 5, a), 0);
  ASSERT_EQ(tulsIIR_32f(x + 1, yb, 5, b), 0);
  EXPECT_EQ(std::memcmp(ya, yb, sizeof ya), 0);
  float one = 0;
  ASSERT_EQ(tulsIIROne_32f_Idx(1.0f, yc, 3, c), 0);
  ASSERT_EQ(tulsIIROne_32f(1.0f, &one, b), 0);
  EXPECT_EQ(yc[3], 0.5f);  // b0 / a0 with a zero delay line
  EXPECT_EQ(tulsIIRFree_32f(a), 0);
  EXPECT_EQ(tulsIIRFree_32f(b), 0);
  EXPECT_EQ(tulsIIRFree_32f(c), 0);
  // Complex and double-precision forms reach their levels' entries too.
  const Complex32f ct[4] = {{1, 0}, {0, 0}, {2, 0}, {0, 0}};
  ASSERT_EQ(tulsIIRInitAlloc_32fc_Idx(&a, ct, 0, 1, nullptr, 0), 0);
  Complex32f yv{};
  ASSERT_EQ(tulsIIROne_32fc({4, 2}, &yv, a), 0);
  EXPECT_EQ(yv.re, 2.0f);
  EXPECT_EQ(yv.im, 1.0f);
  EXPECT_EQ(tulsIIRFree_32f(a), -17);
  EXPECT_EQ(tulsIIRFree_32fc(a), 0);
  const double t64[4] = {1, 0.5, 2, -1};
  std::vector<uint8_t> mem(40000);
  ASSERT_EQ(tulsIIRInit64f_32f_Idx(&a, t64, 0, 1, nullptr, 0, mem.data()), 0);
  EXPECT_EQ(static_cast<const double*>(a->taps)[0], 0.5);
  EXPECT_EQ(tulsIIRFree64f_32f(a), 0);
  const Complex64f t64c[4] = {{1, 0}, {0.5, 0}, {2, 0}, {-1, 0}};
  ASSERT_EQ(tulsIIRInitAlloc64fc_32fc(&a, t64c, 1, nullptr), 0);
  EXPECT_EQ(tulsIIRFree64fc_32fc(a), 0);
  const Complex32f bq[6] = {{1, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}};
  ASSERT_EQ(tulsIIRInitAlloc_BiQuad_32fc(&a, bq, 1, nullptr), 0);
  Complex32f io[3] = {{1, 2}, {3, 4}, {5, 6}};
  ASSERT_EQ(tulsIIR_32fc_I_Idx(io, 1, 2, a), 0);
  EXPECT_EQ(io[2].re, 5.0f);
  EXPECT_EQ(tulsIIRFree_32fc(a), 0);
  const float pureDelay[6] = {0, 1, 0, 1, 0, 0};  // a valid filter, refused for its zero b0
  a = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
  EXPECT_EQ(tulsIIRInitAlloc_BiQuad_32f(&a, pureDelay, 1, nullptr), -10);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
}  // namespace quillon::test
