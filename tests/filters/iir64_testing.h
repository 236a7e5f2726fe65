// Test support for the IIR filters with double-precision taps: the tables of a state built here from the taps (real
// and complex, arbitrary order and biquad cascades), random stable filters and signals, long-double references in
// transposed direct form II (one filter or a cascade of sections) and the bound the outputs are checked against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/iir64/iir64.h"
#include "quillon/types.h"

namespace quillon::test::iir64t {

using ld = long double;
using cld = std::complex<long double>;

// 64-byte aligned doubles.
struct Buf {
  std::vector<double> raw;
  double* p = nullptr;
  explicit Buf(size_t n = 0) : raw(n + 8, 0.0) {
    auto a = reinterpret_cast<uintptr_t>(raw.data());
    p = raw.data() + ((64 - a % 64) % 64) / 8;
  }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  double* c() { return p; }
  Complex64f* z() { return reinterpret_cast<Complex64f*>(p); }
};

// Real taps: b[0..N], a[0..N] as a caller gives them.
struct RealFilter {
  int N = 0, S = 0;  // order; sections (biquad cascades), 0 for arbitrary order
  Buf taps, dly, num, den, one, w1, w2;
  iir64::RealView view{};

  // Arbitrary order.
  RealFilter(const std::vector<double>& b, const std::vector<double>& a)
      : N(static_cast<int>(b.size()) - 1), taps(2 * N + 1), dly(N + 1), num(2 * (N + 1)), den(4 * N + 12),
        w1(1024), w2(1024) {
    Section(b.data(), a.data(), N, taps.c(), num.c(), den.c());
    view = {taps.c(), dly.c(), N, 0, num.c(), den.c(), nullptr, w1.c(), w2.c(), false};
  }
  // Biquad cascade: six taps b0, b1, b2, a0, a1, a2 per section.
  explicit RealFilter(const std::vector<double>& six)
      : N(0), S(static_cast<int>(six.size()) / 6), taps(5 * S), dly(2 * S), num(6 * S), den(20 * S), one(6 * S),
        w1(1024), w2(1024) {
    for (int s = 0; s < S; ++s) {
      const double* q = six.data() + 6 * s;
      const double b[3] = {q[0], q[1], q[2]}, a[3] = {q[3], q[4], q[5]};
      double t[5];
      Section(b, a, 2, t, num.c() + 6 * s, den.c() + 20 * s);
      for (int i = 0; i < 5; ++i) taps.c()[5 * s + i] = t[i];
      double* o = one.c() + 6 * s;
      o[0] = o[1] = t[0], o[2] = t[1], o[3] = t[2], o[4] = -t[3], o[5] = -t[4];
    }
    view = {taps.c(), dly.c(), 2 * S, S, num.c(), den.c(), one.c(), w1.c(), w2.c(), false};
  }

  // Normalised taps, numerator table and recursion table of one filter of order n.
  static void Section(const double* b, const double* a, int n, double* taps, double* num, double* den) {
    const double r = 1.0 / a[0];
    std::vector<double> c(static_cast<size_t>(n) + 4, 0.0);  // c[k] = -a_k / a0, k = 1 .. n, 0 beyond
    for (int k = 0; k <= n; ++k) {
      taps[k] = b[k] * r;
      num[2 * k] = num[2 * k + 1] = b[k] * r;
    }
    for (int k = 1; k <= n; ++k) {
      taps[n + k] = a[k] * r;
      c[static_cast<size_t>(k)] = (0.0 - r) * a[k];
    }
    auto C = [&](int k) { return k <= n ? c[static_cast<size_t>(k)] : 0.0; };
    for (int k = 1; k <= n; ++k) {
      double G[4];
      for (int i = 0; i < 4; ++i) {
        double g = C(k + i);
        for (int t = 1; t <= i; ++t) g += C(t) * G[i - t];
        G[i] = g;
        den[4 * (k - 1) + i] = g;
      }
    }
    double h[4] = {1.0, 0, 0, 0};
    for (int i = 1; i < 4; ++i)
      for (int t = 1; t <= i; ++t) h[i] += C(t) * h[i - t];
    const double rows[12] = {1.0, h[1], h[2], h[3], 0.0, 1.0, h[1], h[2], 0.0, 0.0, 1.0, h[1]};
    for (int i = 0; i < 12; ++i) den[4 * n + i] = rows[i];
  }
};

inline void Quad(double* e, std::complex<double> v) { e[0] = v.real(), e[1] = v.imag(), e[2] = v.imag(), e[3] = v.real(); }

struct ComplexFilter {
  int N = 0, S = 0;
  Buf taps, dly, num, den, one, w1, w2;
  iir64::ComplexView view{};
  using cd = std::complex<double>;

  ComplexFilter(const std::vector<cd>& B, const std::vector<cd>& A)
      : N(static_cast<int>(B.size()) - 1), taps(2 * (2 * N + 1)), dly(2 * (N + 1)), num(4 * (N + 1)), den(16 * N),
        one(4 + 8 * N), w1(2 * (1024 + N)), w2(2 * (1024 + N)) {
    Section(B.data(), A.data(), N, taps.z(), num.c(), den.c(), one.c(), false);
    view = {taps.z(), dly.z(), N, 0, num.c(), den.c(), one.c(), w1.z(), w2.z(), false};
  }
  // Biquad cascade: B0, B1, B2, A0, A1, A2 per section.
  explicit ComplexFilter(const std::vector<cd>& six)
      : N(0), S(static_cast<int>(six.size()) / 6), taps(10 * S), dly(4 * S), num(12 * S), den(32 * S), one(20 * S),
        w1(2 * 1026), w2(2 * 1026) {
    for (int s = 0; s < S; ++s) {
      const cd* q = six.data() + 6 * s;
      const cd B[3] = {q[0], q[1], q[2]}, A[3] = {q[3], q[4], q[5]};
      Section(B, A, 2, taps.z() + 5 * s, num.c() + 12 * s, den.c() + 32 * s, one.c() + 20 * s, true);
    }
    view = {taps.z(), dly.z(), 2 * S, S, num.c(), den.c(), one.c(), w1.z(), w2.z(), false};
  }

  static void Section(const cd* B, const cd* A, int n, Complex64f* taps, double* num, double* den, double* one,
                      bool biquad) {
    const double m2 = A[0].real() * A[0].real() + A[0].imag() * A[0].imag();
    const cd r(A[0].real() / m2, -A[0].imag() / m2);
    auto mul = [](cd p, cd q) {
      return cd(p.real() * q.real() - p.imag() * q.imag(), p.imag() * q.real() + p.real() * q.imag());
    };
    std::vector<cd> c(static_cast<size_t>(n) + 4, cd(0, 0));  // c[j] = -(A_{j+1} r)
    for (int k = 0; k <= n; ++k) {
      const cd bk = mul(B[k], r);
      taps[k] = {bk.real(), bk.imag()};
      Quad(num + 4 * k, bk);
    }
    for (int k = 1; k <= n; ++k) {
      const cd ak = mul(A[k], r);
      taps[n + k] = {ak.real(), ak.imag()};
      c[static_cast<size_t>(k - 1)] = -ak;
    }
    auto C = [&](int j) { return c[static_cast<size_t>(j)]; };
    for (int j = 0; j < n; ++j) {
      const cd e = mul(C(0), C(j)) + C(j + 1);
      const cd e2 = mul(C(0), e) + mul(C(1), C(j)) + C(j + 2);
      const cd e3 = mul(C(0), e2) + mul(C(1), e) + mul(C(2), C(j)) + C(j + 3);
      Quad(den + 16 * j, C(j));
      Quad(den + 16 * j + 4, e);
      Quad(den + 16 * j + 8, e2);
      Quad(den + 16 * j + 12, e3);
    }
    if (!biquad) {
      Quad(one, mul(B[0], r));
      for (int k = 1; k <= n; ++k) {
        Quad(one + 4 + 8 * (k - 1), mul(B[k], r));
        Quad(one + 8 + 8 * (k - 1), C(k - 1));
      }
    } else {
      for (int k = 0; k < 3; ++k) Quad(one + 4 * k, mul(B[k], r));
      Quad(one + 12, C(0));
      Quad(one + 16, C(1));
    }
  }
};

// Random filters with poles of radius at most 0.9: the denominator is the product of its pole factors.
inline std::vector<double> StableReal(std::mt19937& g, int n) {
  std::uniform_real_distribution<double> rad(0.2, 0.9), ang(0.1, 3.0);
  std::vector<ld> p{1.0L};
  auto times = [&p](std::vector<ld> f) {
    std::vector<ld> q(p.size() + f.size() - 1, 0.0L);
    for (size_t i = 0; i < p.size(); ++i)
      for (size_t j = 0; j < f.size(); ++j) q[i + j] += p[i] * f[j];
    p = q;
  };
  int left = n;
  while (left >= 2) {
    const ld r = rad(g), t = ang(g);
    times({1.0L, -2 * r * std::cos(t), r * r});
    left -= 2;
  }
  if (left == 1) times({1.0L, -static_cast<ld>(rad(g) * (g() % 2 ? 1 : -1))});
  std::vector<double> a(p.size());
  for (size_t i = 0; i < p.size(); ++i) a[i] = static_cast<double>(p[i]);
  return a;
}
inline std::vector<std::complex<double>> StableComplex(std::mt19937& g, int n) {
  std::uniform_real_distribution<double> rad(0.2, 0.9), ang(-3.1, 3.1);
  std::vector<cld> p{cld(1.0L)};
  for (int k = 0; k < n; ++k) {
    const cld z = std::polar<ld>(rad(g), ang(g));
    std::vector<cld> q(p.size() + 1, cld(0));
    for (size_t i = 0; i < p.size(); ++i) {
      q[i] += p[i];
      q[i + 1] -= p[i] * z;
    }
    p = q;
  }
  std::vector<std::complex<double>> a(p.size());
  for (size_t i = 0; i < p.size(); ++i) a[i] = std::complex<double>(static_cast<double>(p[i].real()), static_cast<double>(p[i].imag()));
  return a;
}

// Sum of the magnitudes of the impulse response of 1 / A(z): how far an error in the recursion can grow.
template <class T>
inline ld Gain(const std::vector<T>& a) {
  const size_t N = a.size() - 1;
  std::vector<cld> h(4000, cld(0));
  ld sum = 0;
  for (size_t n = 0; n < h.size(); ++n) {
    cld v = n == 0 ? cld(1) : cld(0);
    for (size_t k = 1; k <= N && k <= n; ++k) v -= cld(std::real(a[k]), std::imag(a[k])) * h[n - k];
    v /= cld(std::real(a[0]), std::imag(a[0]));
    h[n] = v;
    sum += std::abs(v);
  }
  return sum;
}

// Transposed direct form II in long double, continuing from the delay line d (N + 1 values).
template <class T>
struct Reference {
  std::vector<T> b, a;  // normalised, a[0] = 1
  std::vector<T> d;
  template <class U>
  Reference(const std::vector<U>& bb, const std::vector<U>& aa) : d(bb.size() + 1, T(0)) {
    const T a0 = Cast(aa[0]);
    for (auto v : bb) b.push_back(Cast(v) / a0);
    for (auto v : aa) a.push_back(Cast(v) / a0);
  }
  static ld Cast(double v) { return v; }
  static cld Cast(std::complex<double> v) { return cld(v.real(), v.imag()); }
  T Step(T x) {
    const size_t N = b.size() - 1;
    const T y = b[0] * x + d[0];
    for (size_t k = 0; k < N; ++k) d[k] = b[k + 1] * x - a[k + 1] * y + d[k + 1];
    return y;
  }
};


// The sections of a biquad cascade given as six taps b0, b1, b2, a0, a1, a2 each, in long double, one after the other.
template <class T>
struct CascadeReference {
  std::vector<Reference<T>> sections;
  template <class U>
  explicit CascadeReference(const std::vector<U>& six) {
    for (size_t s = 0; s + 6 <= six.size(); s += 6) {
      sections.emplace_back(std::vector<U>(six.begin() + s, six.begin() + s + 3),
                            std::vector<U>(six.begin() + s + 3, six.begin() + s + 6));
    }
  }
  T Step(T x) {
    for (Reference<T>& r : sections) x = r.Step(x);
    return x;
  }
};

// Signals of uniform samples in [-1, 1) (both parts for complex ones).
inline std::vector<float> Noise(std::mt19937& g, size_t n) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = d(g);
  return x;
}
inline std::vector<Complex32f> NoiseC(std::mt19937& g, size_t n) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<Complex32f> x(n);
  for (Complex32f& v : x) v = {d(g), d(g)};
  return x;
}

// Outputs within single-precision rounding of the reference (1.2e-7 of each real output, 1.8e-7 of each complex
// one's magnitude, on each part), plus `rel` of the signal's peak magnitude and `floor`.
inline void ExpectClose(const std::vector<float>& got, const std::vector<ld>& want, ld rel, const std::string& what,
                        ld floor = 1e-30L) {
  ld peak = 0;
  for (ld v : want) peak = std::max(peak, std::fabs(v));
  for (size_t i = 0; i < got.size(); ++i) {
    const ld tol = 1.2e-7L * std::fabs(want[i]) + rel * peak + floor;
    ASSERT_LE(std::fabs(got[i] - want[i]), tol) << what << " at " << i << " of " << got.size();
  }
}
inline void ExpectCloseC(const std::vector<Complex32f>& got, const std::vector<cld>& want, ld rel,
                         const std::string& what, ld floor = 1e-30L) {
  ld peak = 0;
  for (cld v : want) peak = std::max(peak, std::abs(v));
  for (size_t i = 0; i < got.size(); ++i) {
    const ld tol = 1.8e-7L * std::abs(want[i]) + rel * peak + floor;
    ASSERT_LE(std::fabs(got[i].re - want[i].real()), tol) << what << " at " << i << " of " << got.size();
    ASSERT_LE(std::fabs(got[i].im - want[i].imag()), tol) << what << " at " << i << " of " << got.size();
  }
}

}  // namespace quillon::test::iir64t
