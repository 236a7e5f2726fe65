// Sums, means and standard deviations of single-precision vectors. Every level keeps its own fixed set of partial
// sums, heads and combination order, so each level is reproducible bit for bit. The hint 1 (ComputeHintFast) sums
// in single precision inside blocks whose totals are carried in double precision; any other hint sums every element
// widened to double. The means divide the double-precision sum (never a sum already rounded to single precision),
// and the standard deviation divides and takes the root in double precision at every level.
#include "frame/level.h"

#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using stats::Addr;
using stats::FloatsToBoundary;
using stats::LoadF;
using stats::LoadWide;

// Only 1 selects the fast route. Callers may pass any int (C enums carry any value), so the hint is read as the int
// it is, never loaded as the enum type.
inline bool Fast(ComputeHint hint) {
  int v;
  std::memcpy(&v, &hint, sizeof v);
  return v == 1;
}

double RunningSum(stats::In<float> p, std::ptrdiff_t n) {
  double s = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) s += p[i];
  return s;
}

// ------------------------------------------------------------------------------------------------ level mx
// Default: sixteen double partial sums over whole groups of 16, even and odd sums folded apart, then the rest.
double SumMx(stats::In<float> p, std::ptrdiff_t n) {
  double total = 0;
  std::ptrdiff_t i = 0;
  if (n >= 16) {
    stats::Wide<double, 16> s{};
    for (; i + 16 <= n; i += 16) s += LoadWide<16>(p + i);
    const double e = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[8] + s[10]) + (s[12] + s[14]));
    const double o = ((s[1] + s[3]) + (s[5] + s[7])) + ((s[9] + s[11]) + (s[13] + s[15]));
    total = e + o;
  }
  for (; i < n; ++i) total += p[i];
  return total;
}

// Fast: one block of at most 1024 elements in single precision. `partial` marks the short last block.
float BlockMx(stats::In<float> p, int m, bool partial) {
  const uintptr_t a = Addr(p);
  const int h = FloatsToBoundary(p, 16);
  if (a % 4 != 0 || (partial && (m < 32 || m < h + 32))) {
    float s = 0;
    for (std::ptrdiff_t i = 0; i < m; ++i) s += p[i];
    return s;
  }
  float head = 0;
  for (std::ptrdiff_t i = 0; i < h; ++i) head += p[i];
  stats::Wide<float, 32> t{};
  t[0] = head;
  const int e = m - (m - h) % 32;
  std::ptrdiff_t i = h;
  for (; i < e; i += 32) t += LoadF<32>(p + i);
  float u[4];
  for (int k = 0; k < 4; ++k)
    u[k] = ((t[k] + t[4 + k]) + (t[8 + k] + t[12 + k])) + ((t[16 + k] + t[20 + k]) + (t[24 + k] + t[28 + k]));
  float r = (u[0] + u[2]) + (u[1] + u[3]);
  if (m - i >= 4) {
    stats::Wide<float, 4> v{};
    v[0] = r;
    for (; i + 4 <= m; i += 4) v += LoadF<4>(p + i);
    r = (v[0] + v[2]) + (v[1] + v[3]);
  }
  for (; i < m; ++i) r += p[i];
  return r;
}

double SumFastMx(stats::In<float> p, std::ptrdiff_t n) {
  double total = 0;
  std::ptrdiff_t i = 0;
  for (; n - i >= 1024; i += 1024) total += BlockMx(p + i, 1024, false);
  if (i < n) total += BlockMx(p + i, n - i, true);
  return total;
}

// ------------------------------------------------------------------------------------------------ m7 to y8
// Default: an element to an 8-byte boundary starts s0; eight double partial sums; tail by 4, 2 and 1.
double SumNarrow(stats::In<float> p, std::ptrdiff_t n) {
  stats::Wide<double, 8> s{};
  std::ptrdiff_t i = 0;
  if (Addr(p) & 4) s[0] = p[i++];
  for (; i + 8 <= n; i += 8) s += LoadWide<8>(p + i);
  double t[4] = {s[0] + s[4], s[1] + s[5], s[2] + s[6], s[3] + s[7]};
  if (n - i >= 4) {
    for (int j = 0; j < 4; ++j) t[j] += p[i + j];
    i += 4;
  }
  if (n - i >= 2) {
    t[0] += p[i];
    t[1] += p[i + 1];
    i += 2;
  }
  if (i < n) t[0] += p[i];
  return (t[0] + t[2]) + (t[1] + t[3]);
}

// Fast block of c elements (c <= 32768) in single precision: sixteen partial sums folded to four, then groups of
// 4, a pair and a last element. f0 holds the elements at even positions from p, f1 those at odd ones.
void BlockNarrow(stats::In<float> p, int c, float& f0, float& f1) {
  float b[4] = {0, 0, 0, 0};
  std::ptrdiff_t i = 0;
  if (c >= 16) {
    stats::Wide<float, 16> a{};
    for (; i + 16 <= c; i += 16) a += LoadF<16>(p + i);
    for (int j = 0; j < 4; ++j) b[j] = (a[j] + a[8 + j]) + (a[4 + j] + a[12 + j]);
  }
  for (; c - i >= 4; i += 4)
    for (int j = 0; j < 4; ++j) b[j] += p[i + j];
  if (c - i >= 2) {
    b[0] += p[i];
    b[1] += p[i + 1];
    i += 2;
  }
  if (i < c) b[0] += p[i];
  f0 = b[0] + b[2];
  f1 = b[1] + b[3];
}

// The fast stream sum of m7 to y8: a head in double to a 16-byte boundary, then blocks of `block` floats. sums[0]
// and sums[1] receive the even and odd stream positions (counted from p), for the complex parts.
void StreamFastNarrow(stats::In<float> p, std::ptrdiff_t n, double sums[2]) {
  std::ptrdiff_t i = 0;
  while (i < n && (Addr(p + i) & 12) != 0) {
    sums[i & 1] += p[i];
    ++i;
  }
  if (i == n) return;
  const int even = i & 1;  // which part the block's even positions hold
  for (;;) {
    const int c = n - i >= 32768 ? 32768 : n - i;
    float f0, f1;
    BlockNarrow(p + i, c, f0, f1);
    sums[even] += f0;
    sums[even ^ 1] += f1;
    i += c;
    if (i >= n) break;
  }
}

double SumFastNarrow(stats::In<float> p, std::ptrdiff_t n) {
  double d[2] = {0, 0};
  StreamFastNarrow(p, n, d);
  return d[0] + d[1];
}

// ------------------------------------------------------------------------------------------------ e9, l9
// Default: a running double sum for short or unaligned sources; else a head to 32 bytes, groups of 32 into eight
// double partial sums, and the rest one by one (e9) or by 4 first (l9).
double SumWide(stats::In<float> p, std::ptrdiff_t n) {
  const int h = FloatsToBoundary(p, 32);
  if (Addr(p) % 4 != 0 || n < 32 || n < h + 32) return RunningSum(p, n);
  using W8 = stats::Wide<double, 8>;
  W8 u = W8::Zero();
  u.Set(0, RunningSum(p, h));
  std::ptrdiff_t i = h;
  for (; i + 32 <= n; i += 32) {
    u += W8::LoadWidened(p + i);
    u += W8::LoadWidened(p + i + 8);
    u += W8::LoadWidened(p + i + 16);
    u += W8::LoadWidened(p + i + 24);
  }
  double total = ((u[0] + u[4]) + (u[2] + u[6])) + ((u[1] + u[5]) + (u[3] + u[7]));
  if constexpr (kLevel >= kL9) {
    if (n - i >= 4) {
      stats::Wide<double, 4> w{};
      w[0] = total;
      for (; i + 4 <= n; i += 4) w += LoadWide<4>(p + i);
      total = (w[0] + w[2]) + (w[1] + w[3]);
    }
  }
  for (; i < n; ++i) total += p[i];
  return total;
}

// Single-precision term of an element: itself, or its square (fused into the addition where `kFused`).
struct Plain {
  template <class V>
  V operator()(V x) const { return x; }
  float Add(float acc, float x) const { return acc + x; }
};
struct Square {
  template <class V>
  V operator()(V x) const { return x * x; }
  float Add(float acc, float x) const { return acc + x * x; }
};

// Blocks of 8192 floats and then the remainder, each summed in single precision over 32 partial sums, folded into
// four double sums: d_j += (c_j + c_(j+4)) with both halves widened first. Shared by the e9/l9 fast sums and the
// e9 fast standard deviation.
template <class Term>
void FoldWide(stats::In<float> p, std::ptrdiff_t cnt, stats::Wide<double, 4>& d, Term term) {
  auto fold = [&d](const float* c) {
    for (int j = 0; j < 4; ++j) d[j] += static_cast<double>(c[j]) + static_cast<double>(c[j + 4]);
  };
  std::ptrdiff_t i = 0;
  float c[8];
  for (; cnt - i >= 8192; i += 8192) {
    auto a = stats::Wide<float, 32>::Zero();
    for (int k = 0; k < 8192; k += 32) a += term(stats::Wide<float, 32>::Load(p + i + k));
    for (int j = 0; j < 8; ++j) c[j] = (a[j] + a[16 + j]) + (a[8 + j] + a[24 + j]);
    fold(c);
  }
  auto a = stats::Wide<float, 32>::Zero();
  for (; i + 32 <= cnt; i += 32) a += term(stats::Wide<float, 32>::Load(p + i));
  float x[8], y[8];
  for (int j = 0; j < 8; ++j) {
    x[j] = a[j] + a[16 + j];
    y[j] = a[8 + j] + a[24 + j];
  }
  if (cnt - i >= 16) {
    for (int j = 0; j < 8; ++j) {
      x[j] = term.Add(x[j], p[i + j]);
      y[j] = term.Add(y[j], p[i + 8 + j]);
    }
    i += 16;
  }
  for (int j = 0; j < 8; ++j) c[j] = x[j] + y[j];
  for (int g = 8; g >= 1; g /= 2) {
    if (cnt - i >= g) {
      for (int j = 0; j < g; ++j) c[j] = term.Add(c[j], p[i + j]);
      i += g;
    }
  }
  fold(c);
}

double SumFastWide(stats::In<float> p, std::ptrdiff_t n) {
  if (Addr(p) % 4 != 0) return SumWide(p, n);
  const int h = n < FloatsToBoundary(p, 32) ? n : FloatsToBoundary(p, 32);
  float head = 0;
  for (std::ptrdiff_t i = 0; i < h; ++i) head += p[i];
  stats::Wide<double, 4> d{};
  d[0] = head;
  FoldWide(p + h, n - h, d, Plain{});
  return (d[0] + d[1]) + (d[2] + d[3]);
}

// ------------------------------------------------------------------------------------------------ by level
double SumByHint(stats::In<float> p, std::ptrdiff_t n, ComputeHint hint) {
  if constexpr (kLevel == kMX) return Fast(hint) ? SumFastMx(p, n) : SumMx(p, n);
  else if constexpr (kLevel <= kY8) return Fast(hint) ? SumFastNarrow(p, n) : SumNarrow(p, n);
  else return Fast(hint) ? SumFastWide(p, n) : SumWide(p, n);
}

// ------------------------------------------------------------------------------------------------ complex
// Four parts added in groups of four complex elements (l9 tails and short unaligned sources).
void Groups4(stats::In<float> p, std::ptrdiff_t& i, std::ptrdiff_t n, double& re, double& im) {
  if (n - i < 4) return;
  double wr[4] = {re, 0, 0, 0}, wi[4] = {im, 0, 0, 0};
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) {
      wr[k] += p[2 * (i + k)];
      wi[k] += p[2 * (i + k) + 1];
    }
  re = (wr[0] + wr[2]) + (wr[1] + wr[3]);
  im = (wi[0] + wi[2]) + (wi[1] + wi[3]);
}

// mx: eight double partial sums for the real parts, two for the imaginary parts.
void SumCMx(stats::In<float> p, std::ptrdiff_t n, double out[2]) {
  double re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    double r[8] = {0, 0, 0, 0, 0, 0, 0, 0}, q[2] = {0, 0};
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) {
        r[k] += p[2 * (i + k)];
        q[k & 1] += p[2 * (i + k) + 1];
      }
    re = ((r[0] + r[2]) + (r[4] + r[6])) + ((r[1] + r[3]) + (r[5] + r[7]));
    im = q[0] + q[1];
  }
  for (; i < n; ++i) {
    re += p[2 * i];
    im += p[2 * i + 1];
  }
  out[0] = re;
  out[1] = im;
}

// m7 to y8 default: four complex double partial sums, folded to two, then a pair and a last element.
void SumCNarrow(stats::In<float> p, std::ptrdiff_t n, double out[2]) {
  stats::Wide<double, 8> z{};
  std::ptrdiff_t i = 0;
  for (; i + 4 <= n; i += 4) z += LoadWide<8>(p + 2 * i);
  double w[4] = {z[0] + z[4], z[1] + z[5], z[2] + z[6], z[3] + z[7]};  // w0 (re, im), w1 (re, im)
  if (n - i >= 2) {
    for (int k = 0; k < 4; ++k) w[k] += p[2 * i + k];
    i += 2;
  }
  if (i < n) {
    w[0] += p[2 * i];
    w[1] += p[2 * i + 1];
  }
  out[0] = w[0] + w[2];
  out[1] = w[1] + w[3];
}

// e9/l9 default. A 4-byte aligned source is summed as one stream of floats (head to 32 bytes, sixteen double
// partial sums); any other source by element, eight partial sums per part.
void SumCWide(stats::In<float> p, std::ptrdiff_t n, double out[2]) {
  if (Addr(p) % 4 != 0) {
    double re = 0, im = 0;
    std::ptrdiff_t i = 0;
    if (n >= 16) {
      double r[8] = {0, 0, 0, 0, 0, 0, 0, 0}, q[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 16; ++k) {
          r[k & 7] += p[2 * (i + k)];
          q[k & 7] += p[2 * (i + k) + 1];
        }
      re = ((r[0] + r[4]) + (r[2] + r[6])) + ((r[1] + r[5]) + (r[3] + r[7]));
      im = ((q[0] + q[4]) + (q[2] + q[6])) + ((q[1] + q[5]) + (q[3] + q[7]));
    }
    if constexpr (kLevel >= kL9) Groups4(p, i, n, re, im);
    for (; i < n; ++i) {
      re += p[2 * i];
      im += p[2 * i + 1];
    }
    out[0] = re;
    out[1] = im;
    return;
  }
  const std::ptrdiff_t n2 = 2 * n;
  const int h = n2 < FloatsToBoundary(p, 32) ? n2 : FloatsToBoundary(p, 32);
  const int odd = h & 1;
  double hs[2] = {0, 0};
  for (std::ptrdiff_t i = 0; i < h; ++i) hs[i & 1] += p[i];
  stats::Wide<double, 16> g{};
  g[0] = hs[odd];
  g[1] = hs[odd ^ 1];
  std::ptrdiff_t i = h;
  for (; i + 16 <= n2; i += 16) g += LoadWide<16>(p + i);
  double a[4], b[4], c[4];
  for (int j = 0; j < 4; ++j) {
    a[j] = g[j] + g[8 + j];
    b[j] = g[4 + j] + g[12 + j];
  }
  if (n2 - i >= 8) {
    for (int j = 0; j < 4; ++j) {
      a[j] += p[i + j];
      b[j] += p[i + 4 + j];
    }
    i += 8;
  }
  for (int j = 0; j < 4; ++j) c[j] = a[j] + b[j];
  for (int w = 4; w >= 1; w /= 2) {
    if (n2 - i >= w) {
      for (int j = 0; j < w; ++j) c[j] += p[i + j];
      i += w;
    }
  }
  out[odd] = c[0] + c[2];
  out[odd ^ 1] = c[1] + c[3];
}

void SumCFastWide(stats::In<float> p, std::ptrdiff_t n, double out[2]) {
  if (Addr(p) % 4 != 0) return SumCWide(p, n, out);
  const std::ptrdiff_t n2 = 2 * n;
  const int h = n2 < FloatsToBoundary(p, 32) ? n2 : FloatsToBoundary(p, 32);
  const int odd = h & 1;
  float hs[2] = {0, 0};
  for (std::ptrdiff_t i = 0; i < h; ++i) hs[i & 1] += p[i];
  stats::Wide<double, 4> d{};
  d[0] = hs[odd];
  d[1] = hs[odd ^ 1];
  FoldWide(p + h, n2 - h, d, Plain{});
  out[odd] = d[0] + d[2];
  out[odd ^ 1] = d[1] + d[3];
}

// The two double sums of a complex vector (real, imaginary). The mx level ignores the hint.
void SumCByHint(const Complex32f* src, std::ptrdiff_t n, ComputeHint hint, double out[2]) {
  stats::In<float> p = reinterpret_cast<const float*>(src);
  if constexpr (kLevel == kMX) {
    (void)hint;
    SumCMx(p, n, out);
  } else if constexpr (kLevel <= kY8) {
    if (Fast(hint)) {
      out[0] = out[1] = 0;
      StreamFastNarrow(p, 2 * n, out);
    } else {
      SumCNarrow(p, n, out);
    }
  } else {
    if (Fast(hint)) SumCFastWide(p, n, out);
    else SumCWide(p, n, out);
  }
}

// mx mean: two double partial sums over whole groups of four, then the rest.
double SumMeanMx(stats::In<float> p, std::ptrdiff_t n) {
  double s[2] = {0, 0};
  std::ptrdiff_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s[0] += p[i];
    s[1] += p[i + 1];
    s[0] += p[i + 2];
    s[1] += p[i + 3];
  }
  double total = s[0] + s[1];
  for (; i < n; ++i) total += p[i];
  return total;
}

// ------------------------------------------------------------------------------------------------ deviation
// S1 and S2 side by side.
struct Sums2 {
  double s1 = 0, s2 = 0;
};

// Double-precision sums of m7 to y8 (and of MeanStdDev at every level above mx): an element to an 8-byte boundary
// starts s0, four partial sums, folded to two, then a pair and a last element.
Sums2 DevNarrow(stats::In<float> p, std::ptrdiff_t n) {
  stats::Wide<double, 4> s{}, q{};
  std::ptrdiff_t i = 0;
  if (Addr(p) & 4) {
    const double x = p[i++];
    s[0] = x;
    q[0] = x * x;
  }
  for (; i + 4 <= n; i += 4) {
    const stats::Wide<double, 4> x = LoadWide<4>(p + i);
    s += x;
    q += x * x;
  }
  double t[2] = {s[0] + s[2], s[1] + s[3]}, u[2] = {q[0] + q[2], q[1] + q[3]};
  if (n - i >= 2) {
    for (int k = 0; k < 2; ++k) {
      const double x = p[i + k];
      t[k] += x;
      u[k] += x * x;
    }
    i += 2;
  }
  if (i < n) {
    const double x = p[i];
    t[0] += x;
    u[0] += x * x;
  }
  return {t[0] + t[1], u[0] + u[1]};
}

Sums2 DevRunning(stats::In<float> p, std::ptrdiff_t n) {
  Sums2 r;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double x = p[i];
    r.s1 += x;
    r.s2 += x * x;
  }
  return r;
}

// mx standard deviation: groups of four folded to pair terms, two lanes of groups, then the rest.
Sums2 DevMx(stats::In<float> p, std::ptrdiff_t n) {
  const std::ptrdiff_t groups = n / 4;
  double sa = 0, sb = 0, sc = 0, sd = 0;
  int g = 0;
  auto terms = [p](int k, double t[4]) {
    const double x0 = p[4 * k], x1 = p[4 * k + 1], x2 = p[4 * k + 2], x3 = p[4 * k + 3];
    t[0] = x0 + x2;
    t[1] = x1 + x3;
    t[2] = x0 * x0 + x2 * x2;
    t[3] = x1 * x1 + x3 * x3;
  };
  if (groups >= 2) {
    double lane[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    for (; g + 2 <= groups; g += 2)
      for (int l = 0; l < 2; ++l) {
        double t[4];
        terms(g + l, t);
        for (int k = 0; k < 4; ++k) lane[l][k] += t[k];
      }
    sa = lane[0][0] + lane[1][0];
    sb = lane[0][1] + lane[1][1];
    sc = lane[0][2] + lane[1][2];
    sd = lane[0][3] + lane[1][3];
  }
  if (g < groups) {
    double t[4];
    terms(g, t);
    sa += t[0];
    sb += t[1];
    sc += t[2];
    sd += t[3];
  }
  Sums2 r{sb + sa, sd + sc};
  for (std::ptrdiff_t i = 4 * groups; i < n; ++i) {
    const double x = p[i];
    r.s1 += x;
    r.s2 += x * x;
  }
  return r;
}

// mx mean and deviation: four partial sums of the elements and two of the squares over whole groups of eight.
Sums2 MeanDevMx(stats::In<float> p, std::ptrdiff_t n) {
  Sums2 r;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    double s[4] = {0, 0, 0, 0}, q[2] = {0, 0};
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) {
        const double x = p[i + k];
        s[k & 3] += x;
        q[k & 1] += x * x;
      }
    r.s1 = (s[0] + s[2]) + (s[1] + s[3]);
    r.s2 = q[0] + q[1];
  }
  for (; i < n; ++i) {
    const double x = p[i];
    r.s1 += x;
    r.s2 += x * x;
  }
  return r;
}

// m7 to y8 fast deviation: head in double to 16 bytes, blocks of 1024 over eight single-precision partial sums.
Sums2 DevFastNarrow(stats::In<float> p, std::ptrdiff_t n) {
  double d1[2] = {0, 0}, d2[2] = {0, 0};
  std::ptrdiff_t i = 0;
  while (i < n && (Addr(p + i) & 12) != 0) {
    const double x = p[i++];
    d1[0] += x;
    d2[0] += x * x;
  }
  if (i == n) return {d1[0], d2[0]};
  if (Addr(p + i) % 4 != 0) {
    for (; i < n; ++i) {
      const double x = p[i];
      d1[0] += x;
      d2[0] += x * x;
    }
    return {d1[0] + d1[1], d2[0] + d2[1]};
  }
  while (i < n) {
    const int c = n - i >= 1024 ? 1024 : n - i;
    stats::In<float> b = p + i;
    stats::Wide<float, 8> a{}, q{};
    int k = 0;
    for (; k + 8 <= c; k += 8) {
      const stats::Wide<float, 8> x = LoadF<8>(b + k);
      a += x;
      q += x * x;
    }
    for (int w = 4; w >= 1; w /= 2) {
      if (c - k >= w) {
        for (int j = 0; j < w; ++j) {
          a[j] += b[k + j];
          q[j] += b[k + j] * b[k + j];
        }
        k += w;
      }
    }
    d1[0] += (a[0] + a[1]) + (a[2] + a[3]);
    d1[1] += (a[4] + a[5]) + (a[6] + a[7]);
    d2[0] += (q[0] + q[1]) + (q[2] + q[3]);
    d2[1] += (q[4] + q[5]) + (q[6] + q[7]);
    i += c;
  }
  return {d1[0] + d1[1], d2[0] + d2[1]};
}

// e9 default: head in double to 16 bytes, sixteen double partial sums.
Sums2 DevE9(stats::In<float> p, std::ptrdiff_t n) {
  if (Addr(p) % 4 != 0) return DevRunning(p, n);
  const int h = n < FloatsToBoundary(p, 16) ? n : FloatsToBoundary(p, 16);
  const Sums2 head = DevRunning(p, h);
  stats::Wide<double, 16> s{}, q{};
  s[0] = head.s1;
  q[0] = head.s2;
  std::ptrdiff_t i = h;
  for (; i + 16 <= n; i += 16) {
    const stats::Wide<double, 16> x = LoadWide<16>(p + i);
    s += x;
    q += x * x;
  }
  double a1[4], b1[4], a2[4], b2[4], c1[4], c2[4];
  for (int j = 0; j < 4; ++j) {
    a1[j] = s[j] + s[8 + j];
    b1[j] = s[4 + j] + s[12 + j];
    a2[j] = q[j] + q[8 + j];
    b2[j] = q[4 + j] + q[12 + j];
  }
  if (n - i >= 8) {
    for (int j = 0; j < 4; ++j) {
      const double x = p[i + j], y = p[i + 4 + j];
      a1[j] += x;
      a2[j] += x * x;
      b1[j] += y;
      b2[j] += y * y;
    }
    i += 8;
  }
  for (int j = 0; j < 4; ++j) {
    c1[j] = a1[j] + b1[j];
    c2[j] = a2[j] + b2[j];
  }
  for (int w = 4; w >= 1; w /= 2) {
    if (n - i >= w) {
      for (int j = 0; j < w; ++j) {
        const double x = p[i + j];
        c1[j] += x;
        c2[j] += x * x;
      }
      i += w;
    }
  }
  return {(c1[0] + c1[1]) + (c1[2] + c1[3]), (c2[0] + c2[1]) + (c2[2] + c2[3])};
}

Sums2 DevFastE9(stats::In<float> p, std::ptrdiff_t n) {
  if (Addr(p) % 4 != 0) return DevRunning(p, n);
  const int h = n < FloatsToBoundary(p, 32) ? n : FloatsToBoundary(p, 32);
  float h1 = 0, h2 = 0;
  for (std::ptrdiff_t i = 0; i < h; ++i) {
    h1 += p[i];
    h2 += p[i] * p[i];
  }
  stats::Wide<double, 4> d1{}, d2{};
  d1[0] = h1;
  d2[0] = h2;
  FoldWide(p + h, n - h, d1, Plain{});
  FoldWide(p + h, n - h, d2, Square{});
  return {(d1[0] + d1[1]) + (d1[2] + d1[3]), (d2[0] + d2[1]) + (d2[2] + d2[3])};
}

// l9 default: a head of up to three elements to a 16-byte step, eight double partial sums.
Sums2 DevL9(stats::In<float> p, std::ptrdiff_t n) {
  int h = static_cast<int>((4 - ((Addr(p) >> 2) & 3)) & 3);
  if (h > n) h = n;
  const Sums2 head = DevRunning(p, h);
  stats::Wide<double, 8> s{}, q{};
  s[0] = head.s1;
  q[0] = head.s2;
  std::ptrdiff_t i = h;
  for (; i + 8 <= n; i += 8) {
    const stats::Wide<double, 8> x = LoadWide<8>(p + i);
    s += x;
    q += x * x;
  }
  double c1[4], c2[4];
  for (int j = 0; j < 4; ++j) {
    c1[j] = s[j] + s[4 + j];
    c2[j] = q[j] + q[4 + j];
  }
  for (int w = 4; w >= 1; w /= 2) {
    if (n - i >= w) {
      for (int j = 0; j < w; ++j) {
        const double x = p[i + j];
        c1[j] += x;
        c2[j] += x * x;  // exact in double: fusing would change nothing
      }
      i += w;
    }
  }
  return {(c1[0] + c1[1]) + (c1[2] + c1[3]), (c2[0] + c2[1]) + (c2[2] + c2[3])};
}

#if QUILLON_LEVEL >= QUILLON_L9
inline float SquareAdd(float acc, float x) { return simd::Fma(x, x, acc); }
#else
inline float SquareAdd(float acc, float x) { return acc + x * x; }
#endif

// l9 fast: head of up to seven elements in double to 32 bytes, blocks of 8192 over sixteen single-precision
// partial sums, the squares of a last group of eight fused into their additions.
Sums2 DevFastL9(stats::In<float> p, std::ptrdiff_t n) {
  int h = static_cast<int>((8 - ((Addr(p) >> 2) & 7)) & 7);
  if (h > n) h = n;
  const Sums2 head = DevRunning(p, h);
  double d1[4] = {head.s1, 0, 0, 0}, d2[4] = {head.s2, 0, 0, 0};
  auto fold = [](double* d, const float* g) {
    for (int j = 0; j < 4; ++j) d[j] = (d[j] + static_cast<double>(g[j])) + static_cast<double>(g[4 + j]);
  };
  std::ptrdiff_t i = h;
  float g1[8], g2[8];
  while (n - i >= 8192) {
    stats::Wide<float, 16> a{}, q{};
    for (int k = 0; k < 8192; k += 16) {
      const stats::Wide<float, 16> x = LoadF<16>(p + i + k);
      a += x;
      q += x * x;
    }
    for (int j = 0; j < 8; ++j) {
      g1[j] = a[j] + a[8 + j];
      g2[j] = q[j] + q[8 + j];
    }
    fold(d1, g1);
    fold(d2, g2);
    i += 8192;
  }
  stats::Wide<float, 16> a{}, q{};
  for (; i + 16 <= n; i += 16) {
    const stats::Wide<float, 16> x = LoadF<16>(p + i);
    a += x;
    q += x * x;
  }
  for (int j = 0; j < 8; ++j) {
    g1[j] = a[j] + a[8 + j];
    g2[j] = q[j] + q[8 + j];
  }
  for (int w = 8; w >= 1; w /= 2) {
    if (n - i >= w) {
      for (int j = 0; j < w; ++j) {
        const float x = p[i + j];
        g1[j] += x;
        g2[j] = w == 8 ? SquareAdd(g2[j], x) : g2[j] + x * x;
      }
      i += w;
    }
  }
  fold(d1, g1);
  fold(d2, g2);
  return {(d1[0] + d1[1]) + (d1[2] + d1[3]), (d2[0] + d2[1]) + (d2[2] + d2[3])};
}

Sums2 DevByHint(stats::In<float> p, std::ptrdiff_t n, ComputeHint hint) {
  if constexpr (kLevel == kMX) return DevMx(p, n);
  else if constexpr (kLevel <= kY8) return Fast(hint) ? DevFastNarrow(p, n) : DevNarrow(p, n);
  else if constexpr (kLevel == kE9) return Fast(hint) ? DevFastE9(p, n) : DevE9(p, n);
  else return Fast(hint) ? DevFastL9(p, n) : DevL9(p, n);
}

}  // namespace

StatusCode tulsSum_32f(const float* pSrc, int len, float* pSum, ComputeHint hint) {
  if (pSrc == nullptr || pSum == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *pSum = static_cast<float>(SumByHint(pSrc, len, hint));
  return tulStsNoErr;
}

StatusCode tulsMean_32f(const float* pSrc, int len, float* pMean, ComputeHint hint) {
  if (pSrc == nullptr || pMean == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const double sum = kLevel == kMX ? SumMeanMx(pSrc, len) : SumByHint(pSrc, len, hint);
  *pMean = static_cast<float>(sum / static_cast<double>(len));
  return tulStsNoErr;
}

StatusCode tulsSum_32fc(const Complex32f* pSrc, int len, Complex32f* pSum, ComputeHint hint) {
  if (pSrc == nullptr || pSum == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double s[2];
  SumCByHint(pSrc, len, hint, s);
  pSum->re = static_cast<float>(s[0]);
  pSum->im = static_cast<float>(s[1]);
  return tulStsNoErr;
}

StatusCode tulsMean_32fc(const Complex32f* pSrc, int len, Complex32f* pMean, ComputeHint hint) {
  if (pSrc == nullptr || pMean == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double s[2];
  SumCByHint(pSrc, len, hint, s);
  const double n = static_cast<double>(len);
  pMean->re = static_cast<float>(s[0] / n);
  pMean->im = static_cast<float>(s[1] / n);
  return tulStsNoErr;
}

StatusCode tulsStdDev_32f(const float* pSrc, int len, float* pStdDev, ComputeHint hint) {
  if (pSrc == nullptr || pStdDev == nullptr) return tulStsNullPtrErr;
  if (len < 2) return tulStsSizeErr;
  const Sums2 s = DevByHint(pSrc, len, hint);
  *pStdDev = stats::StdDevFromSums(s.s1, s.s2, len);
  return tulStsNoErr;
}

StatusCode tulsMeanStdDev_32f(const float* pSrc, int len, float* pMean, float* pStdDev, ComputeHint hint) {
  (void)hint;
  if (pSrc == nullptr || pMean == nullptr || pStdDev == nullptr) return tulStsNullPtrErr;
  if (len < 2) return tulStsSizeErr;
  const Sums2 s = kLevel == kMX ? MeanDevMx(pSrc, len) : DevNarrow(pSrc, len);
  *pMean = static_cast<float>(s.s1 / static_cast<double>(len));
  *pStdDev = stats::StdDevFromSums(s.s1, s.s2, len);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
