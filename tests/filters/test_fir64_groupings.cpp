// Groupings of the direct-form kernels with double-precision taps, bit for bit at every level: each kernel against a
// reference written out step by step (paths chosen by the destination and history addresses, the tap groups, the
// blocks of outputs, which products are fused), on data mixing 2^27 and 2^-30 beside ordinary values so that any
// other grouping shows in the last bits; the worked examples of the kernels and of the filters that use them.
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
#include "support/sweep.h"

namespace quillon::test {
namespace {

using namespace fir64t;

// ---- Kernels of a level ----------------------------------------------------------------------------------

// The direct-form kernels and the filter entries that use them.
struct K : Direct {
  decltype(&mx::tulsFIRInit64f_32f) init;
  decltype(&mx::tulsFIRInit64fc_32fc) initC;
  decltype(&mx::ownsFIRStateBytes64) bytes;
  decltype(&mx::tulsFIR64f_32f) fir;
  decltype(&mx::tulsFIR64fc_32fc) firC;
};

K At(int level) {
#define QUILLON_K_AT(ns)                                                                                          \
  K{DirectAt(level), &ns::tulsFIRInit64f_32f, &ns::tulsFIRInit64fc_32fc, &ns::ownsFIRStateBytes64, &ns::tulsFIR64f_32f, \
    &ns::tulsFIR64fc_32fc}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_K_AT);
#undef QUILLON_K_AT
}

enum Level { MX = 0, M7 = 1, U8 = 2, N8 = 3, Y8 = 4, E9 = 5, L9 = 6 };
bool IsSse(int level) { return level >= M7 && level <= Y8; }
bool IsU8(int level) { return level == U8 || level == N8; }

// ---- References, real taps ------------------------------------------------------------------------------
// t: taps in natural order (t[0] weights the newest sample); x: the samples as doubles (widened exactly); output
// i of a kernel call is over x[i .. i+L-1]; p(k) = t[L-1-k] x[i+k].

struct Real {
  const std::vector<double>& t;
  const std::vector<double>& x;
  int L() const { return static_cast<int>(t.size()); }
  double p(int i, int k) const { return t[static_cast<size_t>(L() - 1 - k)] * x[static_cast<size_t>(i + k)]; }
  double F(int i, int k, double s) const {
    return std::fma(t[static_cast<size_t>(L() - 1 - k)], x[static_cast<size_t>(i + k)], s);
  }
  double Seq(int i) const {
    double s = +0.0;
    for (int k = 0; k < L(); ++k) s = s + p(i, k);
    return s;
  }
};

// The two-lane body for M outputs from output b on, in history class cls ('A', 'B' or 'U').
void TwoLaneBody(const Real& r, int b, int M, char cls, std::vector<double>& y) {
  const int L = r.L();
  for (int j = 0; j < M; ++j) {
    const int i = b + j;
    auto p = [&](int k) { return r.p(i, k); };
    double v;
    if (L == 1) {
      v = p(0);
    } else if (L == 2) {
      v = p(0) + p(1);
    } else if (L == 3) {
      v = (cls == 'A' && j < M / 8 * 8) ? p(0) + (p(1) + p(2)) : (p(0) + p(1)) + p(2);
    } else if (L == 4) {
      v = (p(0) + p(1)) + (p(2) + p(3));
    } else if (j < M / 4 * 4) {
      const bool firstAcc = j % 4 < 2;
      double a = +0.0;
      int s = 0;
      for (; 4 * s + 3 < L; ++s) {
        const double q0 = p(4 * s), q1 = p(4 * s + 1), q2 = p(4 * s + 2), q3 = p(4 * s + 3);
        if (!firstAcc) a = a + ((q0 + q1) + (q2 + q3));
        else if (cls == 'B') a = (a + (q0 + q1)) + (q2 + q3);
        else a = ((a + q0) + q1) + (q2 + q3);
      }
      const int k = 4 * s, rest = L - k;
      if (rest == 1) a = a + p(k);
      if (rest == 2) a = a + (p(k) + p(k + 1));
      if (rest == 3) a = a + ((p(k) + p(k + 1)) + p(k + 2));
      v = a;
    } else {
      v = r.Seq(i);
    }
    y[static_cast<size_t>(i)] = v;
  }
}

// Double history kernel of a level; dst and x are the addresses the kernel is given.
std::vector<double> RefHistory(int level, const Real& r, int N, uintptr_t dst, uintptr_t x) {
  const int L = r.L();
  std::vector<double> y(static_cast<size_t>(N));
  if (level == MX) {
    for (int i = 0; i < N; ++i) y[static_cast<size_t>(i)] = r.Seq(i);
    return y;
  }
  if (level == M7 || level == Y8) {
    int b = 0;
    if (dst % 8 == 0 && dst % 16 == 8) {
      y[0] = r.Seq(0);
      b = 1;
      x += 8;
    }
    const char cls = x % 16 == 0 ? 'A' : x % 8 == 0 ? 'B' : 'U';
    TwoLaneBody(r, b, N - b, cls, y);
    return y;
  }
  if (IsU8(level)) {
    int b = 0;
    if (dst % 16 != 0) {
      y[0] = r.Seq(0);
      b = 1;
    }
    const int M = N - b;
    for (int j = 0; j < M; ++j) {
      const int i = b + j;
      auto p = [&](int k) { return r.p(i, k); };
      double v;
      if (L == 1) v = p(0);
      else if (L == 2) v = p(0) + p(1);
      else if (L == 3) v = (p(0) + p(1)) + p(2);
      else if (L == 4) v = (M % 2 == 1 && j == M - 1) ? (p(0) + p(1)) + (p(2) + p(3)) : ((p(0) + p(1)) + p(2)) + p(3);
      else v = r.Seq(i);
      y[static_cast<size_t>(i)] = v;
    }
    return y;
  }
  // e9, l9: sequential off the 8-byte grid, then the head, then tap groups.
  if (dst % 8 != 0 || x % 8 != 0) {
    for (int i = 0; i < N; ++i) y[static_cast<size_t>(i)] = r.Seq(i);
    return y;
  }
  int e = dst % 32 == 0 ? 0 : static_cast<int>((32 - dst % 32) / 8);
  if (e > N) e = N;
  for (int i = 0; i < e; ++i) y[static_cast<size_t>(i)] = r.Seq(i);
  for (int i = e; i < N; ++i) {
    double D = 0;
    for (int o = 0; o < L; o += 4) {
      const int g = L - o < 4 ? L - o : 4;
      const bool first = o == 0;
      auto q = [&](int j) { return r.p(i, o + j); };
      auto f = [&](int j, double s) { return r.F(i, o + j, s); };
      double v;
      if (level == E9) {
        double gs = g == 1 ? q(0) : g == 2 ? q(0) + q(1) : g == 3 ? (q(0) + q(1)) + q(2) : (q(0) + q(1)) + (q(2) + q(3));
        v = first ? gs : gs + D;
      } else if (first) {
        v = g == 1 ? q(0) : g == 2 ? f(0, q(1)) : g == 3 ? f(2, f(0, q(1))) : f(0, q(1)) + f(2, q(3));
      } else {
        v = g == 1 ? f(0, D) : g == 2 ? f(1, f(0, D)) : g == 3 ? f(0, f(1, f(2, D))) : f(0, f(2, D)) + f(1, q(3));
      }
      D = v;
    }
    y[static_cast<size_t>(i)] = D;
  }
  return y;
}

// Single-precision-input kernel (double results) of mx to e9.
std::vector<double> RefFromSingle(int level, const Real& r, int N, uintptr_t dst) {
  std::vector<double> y(static_cast<size_t>(N));
  if (level == MX) return RefHistory(MX, r, N, dst, 0);
  if (IsSse(level)) {
    TwoLaneBody(r, 0, N, 'A', y);
    return y;
  }
  return RefHistory(level, r, N, dst, 0);  // the plain path, head and groups of the history (x is not tested)
}

// The l9 narrowing: beyond the single range the largest finite value (with its sign), a NaN stays a NaN.
float Narrow(double v) {
  if (std::isnan(v)) return static_cast<float>(v);
  if (v > 3.4028234663852886e38) return FLT_MAX;
  if (v < -3.4028234663852886e38) return -FLT_MAX;
  return static_cast<float>(v);
}

// The l9 kernel with single-precision results; dst is the address of the single-precision destination.
std::vector<float> RefNarrowL9(const Real& r, int N, uintptr_t dst) {
  const int L = r.L();
  std::vector<float> y(static_cast<size_t>(N));
  int e = 0;
  if (dst % 8 != 0) {
    e = N;
  } else if (dst % 32 != 0) {
    e = static_cast<int>((32 - dst % 32) / 4);
    if (e > N) e = N;
  }
  for (int i = 0; i < e; ++i) y[static_cast<size_t>(i)] = Narrow(r.Seq(i));
  for (int i = e; i < N; ++i) {
    auto q = [&](int k) { return r.p(i, k); };
    auto f = [&](int k, double s) { return r.F(i, k, s); };
    double v;
    if (L == 1) v = q(0);
    else if (L == 2) v = f(0, q(1));
    else if (L == 3) v = f(2, f(0, q(1)));
    else if (L == 4) v = f(0, q(1)) + f(2, q(3));
    else {
      double s = f(0, q(1)) + f(2, q(3));
      int k0 = 4;
      for (; L - k0 > 4; k0 += 4) s = f(k0, f(k0 + 2, s)) + f(k0 + 1, q(k0 + 3));
      const int g = L - k0;
      if (g == 1) v = f(k0, s);
      else if (g == 2) v = f(k0, f(k0 + 1, s));
      else if (g == 3) v = f(k0, f(k0 + 1, f(k0 + 2, s)));
      else v = f(k0, f(k0 + 2, s)) + f(k0 + 1, q(k0 + 3));
    }
    y[static_cast<size_t>(i)] = Narrow(v);
  }
  return y;
}

// ---- References, complex taps ---------------------------------------------------------------------------

struct Cx {
  double re, im;
};
Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }

struct Cplx {
  const std::vector<Cx>& t;
  const std::vector<Cx>& x;
  int L() const { return static_cast<int>(t.size()); }
  Cx tap(int k) const { return t[static_cast<size_t>(L() - 1 - k)]; }
  Cx s(int i, int k) const { return x[static_cast<size_t>(i + k)]; }
  // m7: (a re - b im, a im + b re), each part one subtraction or addition of two rounded products.
  Cx TermM7(int i, int k) const {
    const Cx t = tap(k), v = s(i, k);
    return {v.re * t.re - v.im * t.im, v.re * t.im + v.im * t.re};
  }
  // u8/y8: h = (a re, b re), g = (b (0 - im), a im).
  Cx H(int i, int k) const { return {s(i, k).re * tap(k).re, s(i, k).im * tap(k).re}; }
  Cx G(int i, int k) const { return {s(i, k).im * (0.0 - tap(k).im), s(i, k).re * tap(k).im}; }
  // e9/l9 per part c (0 real, 1 imaginary): the sample and tap factors of the real-copy product and of the
  // imaginary-copy product after the exchange.
  double XR(int i, int k, int c) const { return c == 0 ? s(i, k).re : s(i, k).im; }
  double TR(int k) const { return tap(k).re; }
  double XI(int i, int k, int c) const { return c == 0 ? s(i, k).im : s(i, k).re; }
  double TI(int k, int c) const { return c == 0 ? 0.0 - tap(k).im : tap(k).im; }
};

std::vector<Cx> RefComplex(int level, const Cplx& c, int N, uintptr_t y) {
  const int L = c.L();
  std::vector<Cx> out(static_cast<size_t>(N));
  if (level == MX) {
    for (int i = 0; i < N; ++i) {
      Cx s{0, 0};
      for (int k = 0; k < L; ++k) s = s + c.TermM7(i, k);
      out[static_cast<size_t>(i)] = s;
    }
    return out;
  }
  if (level == M7) {
    const int full = y % 16 == 0 ? 8 : 4, pairs = N / 2 * 2;
    for (int i = 0; i < N; ++i) {
      Cx D{0, 0};
      for (int k0 = 0; k0 < L; k0 += full) {
        const int w = L - k0 < full ? L - k0 : full;
        auto T = [&](int j) { return c.TermM7(i, k0 + j); };
        Cx v;
        if (i >= pairs) {
          v = k0 == 0 ? Cx{0, 0} : D;
          for (int j = 0; j < w; ++j) v = v + T(j);
        } else if (k0 == 0) {
          v = T(0);
          for (int j = 1; j < w; ++j) v = v + T(j);
        } else if (w == 1) {
          v = T(0) + D;
        } else if (w == 2 || i % 2 == 0) {
          v = (T(0) + T(1)) + D;
          for (int j = 2; j < w; ++j) v = v + T(j);
        } else {
          v = (T(0) + D) + T(1);
          for (int j = 2; j < w; ++j) v = v + T(j);
        }
        D = v;
      }
      out[static_cast<size_t>(i)] = D;
    }
    return out;
  }
  if (level >= U8 && level <= Y8) {
    for (int i = 0; i < N; ++i) {
      auto W = [&](int k) { return c.H(i, k) + c.G(i, k); };
      Cx v;
      if (L <= 3) {
        if (L == 1) v = W(0);
        else if (L == 2) v = W(0) + W(1);
        else if (i < N / 4 * 4) v = (W(0) + W(1)) + W(2);
        else v = (c.H(i, 0) + c.H(i, 1)) + ((c.H(i, 2) + c.G(i, 0)) + (c.G(i, 1) + c.G(i, 2)));
      } else if (i < N / 2 * 2) {
        v = {0, 0};
        for (int k = 0; k < L; ++k) v = v + W(k);
      } else {
        v = {0, 0};
        for (int k = 0; k < L; ++k) v = (v + c.H(i, k)) + c.G(i, k);
      }
      out[static_cast<size_t>(i)] = v;
    }
    return out;
  }
  // e9 and l9, part by part.
  const bool l9 = level == L9;
  int q = 0;
  if (y % 16 != 0) q = N;
  else q = static_cast<int>(((64 - y % 64) % 64) / 16);
  if (q > N) q = N;
  const int M = N - q, blocks = M / 4 * 4;
  for (int i = 0; i < N; ++i) {
    double part[2];
    for (int p = 0; p < 2; ++p) {
      auto r = [&](int k) { return c.XR(i, k, p) * c.TR(k); };
      auto m = [&](int k) { return c.XI(i, k, p) * c.TI(k, p); };
      auto fr = [&](int k, double s) { return std::fma(c.XR(i, k, p), c.TR(k), s); };
      auto fi = [&](int k, double s) { return std::fma(c.XI(i, k, p), c.TI(k, p), s); };
      if (i < q) {
        double s = +0.0;
        for (int k = 0; k < L; ++k) s = l9 ? s + fr(k, m(k)) : (s + r(k)) + m(k);
        part[p] = s;
        continue;
      }
      const bool inBlock = i - q < blocks;
      double D = 0;
      for (int k0 = 0; k0 < L; k0 += 4) {
        const int w = L - k0 < 4 ? L - k0 : 4;
        const bool first = k0 == 0;
        double v;
        if (!l9) {
          double rs, is;
          if (w == 4 && !inBlock) {
            rs = (r(k0) + r(k0 + 1)) + (r(k0 + 2) + r(k0 + 3));
            is = (m(k0) + m(k0 + 1)) + (m(k0 + 2) + m(k0 + 3));
          } else {
            rs = r(k0), is = m(k0);
            for (int j = 1; j < w; ++j) rs = rs + r(k0 + j), is = is + m(k0 + j);
          }
          v = first ? rs + is : (rs + is) + D;
        } else if (w < 4) {
          double is = w == 1 ? m(k0) : m(k0 + 1);
          if (w >= 2) is = fi(k0, is);
          if (w >= 3) is = fi(k0 + 2, is);
          for (int j = w - 1; j >= 0; --j) is = fr(k0 + j, is);
          v = first ? is : is + D;
        } else if (inBlock) {
          const double is = fi(k0 + 3, fi(k0 + 2, fi(k0, m(k0 + 1))));
          if (first) {
            v = is + fr(k0 + 3, fr(k0 + 2, fr(k0, r(k0 + 1))));
          } else {
            v = fr(k0, fr(k0 + 2, is)) + fr(k0 + 1, fr(k0 + 3, D));
          }
        } else {
          const double is = fi(k0, m(k0 + 1)) + fi(k0 + 2, m(k0 + 3));
          const double b = fr(k0 + 1, first ? r(k0 + 3) : fr(k0 + 3, D));
          v = fr(k0, fr(k0 + 2, is)) + b;
        }
        D = v;
      }
      part[p] = D;
    }
    out[static_cast<size_t>(i)] = {part[0], part[1]};
  }
  return out;
}

// ---- Data --------------------------------------------------------------------------------------------------

// Values of three magnitudes (2^27, 1, 2^-30) and both signs, single precision, so that sums of their products
// depend on the grouping.
double Mixed(std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  static const double scale[3] = {134217728.0, 1.0, 9.313225746154785e-10};
  return static_cast<float>(u(g) * scale[g() % 3]);
}

bool Same(double a, double b) {
  return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b));
}
bool Same(float a, float b) { return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b)); }

using Fir64Groupings = KernelsTest<K, At>;

std::vector<int> TapCounts() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17}; }
std::vector<int> OutputCounts() {
  return LightSweep() ? std::vector<int>{1, 2, 3, 5, 8, 13, 33} : std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 17, 31, 33, 40};
}

// A 64-byte aligned area; p(ofs) is the address ofs bytes into it.
struct Area {
  std::vector<uint8_t> bytes;
  uint8_t* base;
  explicit Area(size_t n) : bytes(n + 128) {
    base = bytes.data() + ((64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64);
  }
};

TEST_P(Fir64Groupings, RealKernelsAgainstTheirSteps) {
  std::mt19937 g(2024);
  const int dofs[] = {0, 8, 16, 24, 32, 40, 48, 56, 4};
  for (int L : TapCounts()) {
    std::vector<double> t(static_cast<size_t>(L));
    for (double& v : t) v = Mixed(g);
    std::vector<double> table(static_cast<size_t>(8 * L));
    k.taps(t.data(), L, table.data());
    for (int N : OutputCounts()) {
      const int n = N + L - 1;
      std::vector<double> x(static_cast<size_t>(n));
      for (double& v : x) v = Mixed(g);
      const Real r{t, x};
      Area xin(8 * static_cast<size_t>(n) + 64), out(8 * static_cast<size_t>(N) + 64);
      for (int xo : {0, 4, 8, 12, 16, 20, 24, 28}) {
        for (int d : dofs) {
          uint8_t* dst = out.base + d;
          // Single-precision input.
          for (int i = 0; i < n; ++i) {
            const float f = static_cast<float>(x[static_cast<size_t>(i)]);
            std::memcpy(xin.base + xo + 4 * i, &f, 4);
          }
          {
            k.d32(table.data(), reinterpret_cast<const float*>(xin.base + xo), reinterpret_cast<double*>(dst), N, L);
            const std::vector<double> want = RefFromSingle(lv, r, N, reinterpret_cast<uintptr_t>(dst));
            for (int i = 0; i < N; ++i)
              ASSERT_TRUE(Same(Get<double>(dst + 8 * i), want[static_cast<size_t>(i)]))
                  << "single input L=" << L << " N=" << N << " x+" << xo << " dst+" << d << " i=" << i;
          }
          if (lv == L9) {
            std::vector<double> scratch(static_cast<size_t>(N));
            k.narrow(table.data(), reinterpret_cast<const float*>(xin.base + xo), reinterpret_cast<float*>(dst),
                     scratch.data(), N, L);
            const std::vector<float> want = RefNarrowL9(r, N, reinterpret_cast<uintptr_t>(dst));
            for (int i = 0; i < N; ++i)
              ASSERT_TRUE(Same(Get<float>(dst + 4 * i), want[static_cast<size_t>(i)]))
                  << "narrowing L=" << L << " N=" << N << " dst+" << d << " i=" << i;
          }
          // Double history at every 8-byte position and one off the grid.
          if (xo % 8 == 0 || xo == 4) {
            for (int i = 0; i < n; ++i) std::memcpy(xin.base + xo + 8 * i, &x[static_cast<size_t>(i)], 8);
            k.d64(table.data(), reinterpret_cast<const double*>(xin.base + xo), reinterpret_cast<double*>(dst), N, L,
                  0);
            const std::vector<double> want =
                RefHistory(lv, r, N, reinterpret_cast<uintptr_t>(dst), reinterpret_cast<uintptr_t>(xin.base + xo));
            for (int i = 0; i < N; ++i)
              ASSERT_TRUE(Same(Get<double>(dst + 8 * i), want[static_cast<size_t>(i)]))
                  << "history L=" << L << " N=" << N << " x+" << xo << " dst+" << d << " i=" << i;
          }
        }
      }
    }
  }
}

TEST_P(Fir64Groupings, ComplexKernelsAgainstTheirSteps) {
  std::mt19937 g(77);
  for (int L : TapCounts()) {
    std::vector<Cx> t(static_cast<size_t>(L));
    for (Cx& v : t) v = {Mixed(g), Mixed(g)};
    t[0].im = 0.0;  // a zero imaginary part: its negated copy is +0
    std::vector<double> table(static_cast<size_t>(8 * L));
    k.tapsC(reinterpret_cast<const Complex64f*>(t.data()), L, table.data());
    for (int N : OutputCounts()) {
      const int n = N + L - 1;
      std::vector<Cx> x(static_cast<size_t>(n));
      for (Cx& v : x) v = {Mixed(g), Mixed(g)};
      const Cplx c{t, x};
      Area xin(16 * static_cast<size_t>(n) + 64), out(16 * static_cast<size_t>(N) + 64);
      for (int xo : {0, 8, 16, 24}) {
        for (int d : {0, 8, 16, 24, 32, 40, 48, 56}) {
          uint8_t* dst = out.base + d;
          const std::vector<Cx> want = RefComplex(lv, c, N, reinterpret_cast<uintptr_t>(dst));
          for (int form = 0; form < 2; ++form) {
            if (form == 0) {
              for (int i = 0; i < n; ++i) {
                const float v[2] = {static_cast<float>(x[static_cast<size_t>(i)].re),
                                    static_cast<float>(x[static_cast<size_t>(i)].im)};
                std::memcpy(xin.base + xo + 8 * i, v, 8);
              }
              k.c32(table.data(), reinterpret_cast<const Complex32f*>(xin.base + xo),
                    reinterpret_cast<Complex64f*>(dst), N, L);
            } else {
              std::memcpy(xin.base + xo, x.data(), 16 * static_cast<size_t>(n));
              k.c64(table.data(), reinterpret_cast<const Complex64f*>(xin.base + xo),
                    reinterpret_cast<Complex64f*>(dst), N, L);
            }
            for (int i = 0; i < N; ++i) {
              ASSERT_TRUE(Same(Get<double>(dst + 16 * i), want[static_cast<size_t>(i)].re))
                  << (form ? "history" : "single") << " L=" << L << " N=" << N << " x+" << xo << " dst+" << d
                  << " i=" << i;
              ASSERT_TRUE(Same(Get<double>(dst + 16 * i + 8), want[static_cast<size_t>(i)].im))
                  << (form ? "history" : "single") << " L=" << L << " N=" << N << " x+" << xo << " dst+" << d
                  << " i=" << i;
            }
          }
        }
      }
    }
  }
}

// ---- Worked examples -------------------------------------------------------------------------------------

// Taps (-1e16, 1e16, 1), every sample 1.0, 12 outputs from single-precision input: at the two-lane levels the
// iterations of eight group p(0) + (p(1) + p(2)) = 1, the rest (p(0) + p(1)) + p(2) = 0.
TEST_P(Fir64Groupings, ThreeTapsInIterationsOfEight) {
  const double t[3] = {-1e16, 1e16, 1};
  double table[32];
  k.taps(t, 3, table);
  const std::vector<float> x(14, 1.0f);
  alignas(64) double y[12];
  k.d32(table, x.data(), y, 12, 3);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(y[i], IsSse(lv) && i < 8 ? 1.0 : 0.0) << i;
}

// Taps (0, 0, 1, -1e16, 0, 0, 0, 1e16), every sample 1.0, six outputs: two-lane levels 1, 1, 0, 0, 1, 1; e9 on a
// 32-byte boundary all 0; l9 on a 32-byte boundary all 1; the outputs of the plain path and the head are 1.
TEST_P(Fir64Groupings, EightTapsByLevelAndAlignment) {
  const double t[8] = {0, 0, 1, -1e16, 0, 0, 0, 1e16};
  double table[64];
  k.taps(t, 8, table);
  const std::vector<float> x(13, 1.0f);
  alignas(64) uint8_t area[128];
  for (int d : {0, 8, 4}) {
    double* y = reinterpret_cast<double*>(area + d);
    if (lv != L9) {
      k.d32(table, x.data(), y, 6, 8);
      for (int i = 0; i < 6; ++i) {
        double want = 1.0;
        if (IsSse(lv)) want = (i == 2 || i == 3) ? 0.0 : 1.0;
        if (lv == E9 && d == 0) want = 0.0;
        if (lv == E9 && d == 8 && i >= 3) want = 0.0;
        EXPECT_EQ(Get<double>(reinterpret_cast<uint8_t*>(y) + 8 * i), want) << d << " " << i;
      }
    } else {
      std::vector<double> scratch(6);
      float* yf = reinterpret_cast<float*>(area + d);
      k.narrow(table, x.data(), yf, scratch.data(), 6, 8);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Get<float>(reinterpret_cast<uint8_t*>(yf) + 4 * i), 1.0f) << d << " " << i;
    }
  }
}

// Signed zeros: one tap of -1 over +0 gives -0 wherever the product is stored as it is, +0 from a sum that starts
// from +0.0 (the outputs computed ahead, the head, the plain path).
TEST_P(Fir64Groupings, OneTapKeepsANegativeZeroProduct) {
  const double t[1] = {-1.0};
  double table[8];
  k.taps(t, 1, table);
  const std::vector<double> x(8, 0.0);
  alignas(64) double y[16];
  k.d64(table, x.data(), y, 8, 1, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::signbit(y[i]), lv != MX) << i;
  k.d64(table, x.data(), y + 1, 7, 1, 0);
  // A destination 8 bytes past a 16-byte boundary: m7/y8 and u8 compute the first output ahead (+0), e9/l9 put it
  // into the head.
  EXPECT_FALSE(std::signbit(y[1]));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(std::signbit(y[i]), lv != MX && !(lv >= E9 && i < 4)) << i;
}

// The l9 narrowing of the single-precision results.
TEST_P(Fir64Groupings, NarrowingAtL9) {
  if (lv != L9) GTEST_SKIP() << "the l9 kernel only";
  const double t[1] = {1.0e10};
  double table[8];
  k.taps(t, 1, table);
  const float x[8] = {1.0e29f, -1.0e29f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0e29f, 0.25f, -1.0e29f, 3.0f};
  for (int d : {0, 4, 8}) {
    alignas(64) uint8_t area[64];
    float* y = reinterpret_cast<float*>(area + d);
    double scratch[8];
    k.narrow(table, x, y, scratch, 8, 1);
    const float want[8] = {FLT_MAX, -FLT_MAX, 0, 5.0e9f, FLT_MAX, 2.5e9f, -FLT_MAX, 3.0e10f};
    for (int i = 0; i < 8; ++i) {
      if (i == 2) EXPECT_TRUE(std::isnan(y[i]));
      else EXPECT_EQ(y[i], want[i]) << d << " " << i;
    }
  }
}

// ---- The filters -----------------------------------------------------------------------------------------

// Filters a block through a state built in a 64-byte aligned buffer; the expected values of the e9 and l9 levels
// come from the references at the state's block buffer address.
struct RealFilter {
  std::vector<uint8_t> mem;
  FIRState* st = nullptr;
  RealFilter(const K& k, const std::vector<double>& t, const std::vector<float>& dly) {
    mem.resize(static_cast<size_t>(k.bytes(0, static_cast<int>(t.size()))) + 64);
    EXPECT_EQ(k.init(&st, t.data(), static_cast<int>(t.size()), dly.data(), mem.data()), tulStsNoErr);
  }
};

// Reference of one block call of C samples (C > G) on a fresh state whose delay line is `dly` (oldest last).
std::vector<float> RefRealBlock(int level, const std::vector<double>& t, const std::vector<float>& dly,
                                const std::vector<float>& src, uintptr_t tmp, uintptr_t hist, uintptr_t dst) {
  const int L = static_cast<int>(t.size()), C = static_cast<int>(src.size()), D = (L + 3) & ~3;
  std::vector<double> h;  // b[0 .. L-1] the saved samples oldest first, then the chunk
  for (int i = L - 1; i >= 0; --i) h.push_back(dly[static_cast<size_t>(i)]);
  for (float v : src) h.push_back(v);
  const std::vector<double> win(h.begin() + 1, h.end());
  std::vector<float> out(static_cast<size_t>(C));
  auto narrow = [&](double v) { return level == L9 || level == E9 || level == MX ? Narrow(v) : static_cast<float>(
      v > 3.402823466e38 ? 3.402823466e38 : v < -3.402823466e38 ? -3.402823466e38 : v); };
  const std::vector<double> a = RefHistory(level, Real{t, win}, D, tmp, hist);
  for (int i = 0; i < D; ++i) out[static_cast<size_t>(i)] = narrow(a[static_cast<size_t>(i)]);
  const std::vector<double> rest(src.begin() + (D + 1 - L), src.end());
  if (level == L9) {
    const std::vector<float> b = RefNarrowL9(Real{t, rest}, C - D, dst + 4 * D);
    for (int i = D; i < C; ++i) out[static_cast<size_t>(i)] = b[static_cast<size_t>(i - D)];
  } else {
    const std::vector<double> b = RefFromSingle(level, Real{t, rest}, C - D, tmp);
    for (int i = D; i < C; ++i) out[static_cast<size_t>(i)] = narrow(b[static_cast<size_t>(i - D)]);
  }
  return out;
}

// Taps (-1e16, 1e16, 1), delay line and input all 1.0, 16 samples into a 32-byte aligned destination: outputs 4 to
// 11 are 1.0 at the two-lane levels (from single-precision input in iterations of eight), the rest 0.0.
TEST_P(Fir64Groupings, FilterThreeTaps) {
  const std::vector<double> t = {-1e16, 1e16, 1};
  const std::vector<float> dly(3, 1.0f), src(16, 1.0f);
  RealFilter f(k, t, dly);
  alignas(32) float y[16];
  ASSERT_EQ(k.fir(src.data(), y, 16, f.st), tulStsNoErr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(y[i], IsSse(lv) && i >= 4 && i < 12 ? 1.0f : 0.0f) << i;
}

// Taps (0, 0, 1, -1e16, 0, 0, 0, 1e16), delay line and input all 1.0, 14 samples: m7 and y8 give 0 x 8 then
// 1, 1, 0, 0, 1, 1; u8 and n8 1 x 8 then the same; e9 and l9 as their references at the state's buffers.
TEST_P(Fir64Groupings, FilterEightTaps) {
  const std::vector<double> t = {0, 0, 1, -1e16, 0, 0, 0, 1e16};
  const std::vector<float> dly(8, 1.0f), src(14, 1.0f);
  RealFilter f(k, t, dly);
  alignas(32) float y[14];
  const uintptr_t tmp = reinterpret_cast<uintptr_t>(f.st->tmpBuf);
  const uintptr_t hist = reinterpret_cast<uintptr_t>(f.st->dlyLine) + 8;
  const std::vector<float> ref = RefRealBlock(lv, t, dly, src, tmp, hist, reinterpret_cast<uintptr_t>(y));
  ASSERT_EQ(k.fir(src.data(), y, 14, f.st), tulStsNoErr);
  const float tail[6] = {1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 14; ++i) {
    float want = ref[static_cast<size_t>(i)];
    if (lv == M7 || lv == Y8) want = i < 8 ? 0.0f : tail[i - 8];
    if (IsU8(lv)) want = i < 8 ? 1.0f : tail[i - 8];
    if (lv == MX) want = 1.0f;
    if (IsSse(lv) || lv == MX) {
      EXPECT_EQ(ref[static_cast<size_t>(i)], want) << "reference " << i;
    }
    EXPECT_EQ(y[i], want) << i;
  }
}

// Random filters through the block road (C > G, so both kernels run), at every level against the references.
TEST_P(Fir64Groupings, FilterRealBlocksAgainstTheReferences) {
  std::mt19937 g(5);
  for (int L : {1, 3, 4, 5, 8, 9, 13}) {
    std::vector<double> t(static_cast<size_t>(L));
    for (double& v : t) v = Mixed(g);
    std::vector<float> dly(static_cast<size_t>(L));
    for (float& v : dly) v = static_cast<float>(Mixed(g));
    for (int C : {L + 6, 40, 101}) {
      if (C <= ((L + 3) & ~3) + 1) continue;
      std::vector<float> src(static_cast<size_t>(C));
      for (float& v : src) v = static_cast<float>(Mixed(g));
      for (int d : {0, 8, 4}) {
        RealFilter f(k, t, dly);
        std::vector<uint8_t> area(4 * static_cast<size_t>(C) + 128);
        uint8_t* base = area.data() + ((64 - reinterpret_cast<uintptr_t>(area.data()) % 64) % 64);
        float* y = reinterpret_cast<float*>(base + d);
        const std::vector<float> ref =
            RefRealBlock(lv, t, dly, src, reinterpret_cast<uintptr_t>(f.st->tmpBuf),
                         reinterpret_cast<uintptr_t>(f.st->dlyLine) + 8, reinterpret_cast<uintptr_t>(y));
        ASSERT_EQ(k.fir(src.data(), y, C, f.st), tulStsNoErr);
        for (int i = 0; i < C; ++i)
          ASSERT_TRUE(Same(Get<float>(base + d + 4 * i), ref[static_cast<size_t>(i)]))
              << "L=" << L << " C=" << C << " dst+" << d << " i=" << i;
      }
    }
  }
}

// Complex taps (0, -1e16, 1-1i, 1e16), samples and delay line 1+1i, 12 samples: each term formed whole before it
// joins its output's sum gives real parts 2.0 at m7 to y8 (and mx); e9 and l9 as their references.
TEST_P(Fir64Groupings, FilterComplexWholeTerms) {
  const std::vector<Cx> t = {{0, 0}, {-1e16, 0}, {1, -1}, {1e16, 0}};
  const int L = 4, C = 12, G = 4;
  std::vector<Complex32f> dly(4, Complex32f{1, 1}), src(12, Complex32f{1, 1});
  std::vector<uint8_t> mem(static_cast<size_t>(k.bytes(1, L)) + 64);
  FIRState* st = nullptr;
  ASSERT_EQ(k.initC(&st, reinterpret_cast<const Complex64f*>(t.data()), L, dly.data(), mem.data()), tulStsNoErr);
  const uintptr_t tmp = reinterpret_cast<uintptr_t>(st->tmpBuf);
  std::vector<Complex32f> y(12);
  ASSERT_EQ(k.firC(src.data(), y.data(), C, st), tulStsNoErr);
  const std::vector<Cx> ones(16, Cx{1, 1});
  const std::vector<Cx> a = RefComplex(lv, Cplx{t, ones}, G, tmp), b = RefComplex(lv, Cplx{t, ones}, C - G, tmp);
  for (int i = 0; i < C; ++i) {
    const Cx want = i < G ? a[static_cast<size_t>(i)] : b[static_cast<size_t>(i - G)];
    if (lv <= Y8) {
      EXPECT_EQ(want.re, 2.0) << "reference " << i;
    }
    EXPECT_EQ(y[static_cast<size_t>(i)].re, static_cast<float>(want.re)) << i;
    EXPECT_EQ(y[static_cast<size_t>(i)].im, static_cast<float>(want.im)) << i;
  }
}

QUILLON_AT_EVERY_LEVEL(Fir64Groupings);

}  // namespace
}  // namespace quillon::test
