// What the IIR filters' bits depend on, held over every kind of record (single-precision taps of order N and biquad
// cascades, real and complex; double-precision taps, real and complex) at every level: the addresses of source and
// destination (every 4-byte offset within 64 bytes, out of place and in place, against offset 0), one-sample calls
// against block calls of one sample, the normalisation of the taps, and the distance of the double-precision
// records' outputs from a double-precision loop of their equations where the reference pages give one. The records
// of the address test have poles well inside the unit circle (radius 0.8 at most), so their block method is sound
// and taken wherever a block is long enough; the test checks that each record keeps its blocks. With QUILLON_IIR_REPORT set, the address test prints what differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_designs.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/placed.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr unsigned Lv(std::initializer_list<int> ls) {
  unsigned m = 0;
  for (int l : ls) m |= 1u << l;
  return m;
}

// A fixed linear congruential sequence (the same on every platform): values in [0, 1).
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double Next() {
    s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s_ >> 11) * 0x1p-53;
  }
  double In(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t s_;
};

// Uniform floats in [-1, 1), two per complex sample.
std::vector<float> Signal(int values, uint64_t seed) {
  Lcg g(seed);
  std::vector<float> v(values);
  for (float& x : v) x = static_cast<float>(g.In(-1, 1));
  return v;
}

// ---- the kinds of record --------------------------------------------------------------------------------------

enum class Kind { k32f, k32fBiQuad, k32fc, k32fcBiQuad, k64f, k64fc };
bool IsComplex(Kind k) { return k == Kind::k32fc || k == Kind::k32fcBiQuad || k == Kind::k64fc; }
bool IsCascade(Kind k) { return k == Kind::k32fBiQuad || k == Kind::k32fcBiQuad; }
const char* KindName(Kind k) {
  switch (k) {
    case Kind::k32f: return "32f order";
    case Kind::k32fBiQuad: return "32f biquads";
    case Kind::k32fc: return "32fc order";
    case Kind::k32fcBiQuad: return "32fc biquads";
    case Kind::k64f: return "64f order";
    default: return "64fc order";
  }
}

// A pole of radius 0.2 to 0.8 at a random angle.
cd Pole(Lcg& g) { return std::polar(g.In(0.2, 0.8), g.In(0.0, kPi)); }

// Taps as the constructors take them (as doubles; the single-precision kinds round them): order N, or n sections
// of six (b0 b1 b2 a0 a1 a2), a0 = 1. Real kinds: conjugate pole pairs (and one real pole for an odd order);
// complex kinds: complex poles and feed-forward taps.
std::vector<cd> Taps(Kind k, int n, uint64_t seed) {
  Lcg g(seed);
  const bool complex = IsComplex(k);
  auto b = [&] { return complex ? cd(g.In(-1, 1), g.In(-1, 1)) : cd(g.In(-1, 1), 0); };
  std::vector<cd> t;
  if (IsCascade(k)) {
    for (int s = 0; s < n; ++s) {
      const cd p = Pole(g), q = complex ? Pole(g) * std::polar(1.0, g.In(0.0, kPi)) : std::conj(p);
      const Seq a = Poly({p, q});
      const cd b0 = complex ? cd(g.In(0.5, 1), g.In(-0.5, 0.5)) : cd(g.In(0.5, 1), 0);
      const cd b1 = b(), b2 = b();
      t.insert(t.end(), {b0, b1, b2, 1.0, complex ? a[1] : a[1].real(), complex ? a[2] : a[2].real()});
    }
    return t;
  }
  Seq poles;
  if (complex) {
    for (int i = 0; i < n; ++i) poles.push_back(Pole(g) * std::polar(1.0, g.In(0.0, kPi)));
  } else {
    for (int i = 0; i + 1 < n; i += 2) {
      const cd p = Pole(g) * 0.75;  // a direct form of order 4 with poles near 0.8 can stray in blocks
      poles.push_back(p), poles.push_back(std::conj(p));
    }
    if (n % 2) poles.push_back(g.In(-0.8, 0.8));
  }
  const Seq a = Poly(poles);
  for (int i = 0; i <= n; ++i) t.push_back(b());
  for (int i = 0; i <= n; ++i) t.push_back(complex ? a[i] : cd(a[i].real(), 0));
  return t;
}

// One record, built at the level in force, and its calls.
class Record {
 public:
  Record(Kind k, const std::vector<cd>& taps, int n) : k_(k) {
    std::vector<float> f;
    std::vector<double> d;
    for (const cd& c : taps) {
      f.push_back(static_cast<float>(c.real())), f.push_back(static_cast<float>(c.imag()));
      d.push_back(c.real()), d.push_back(c.imag());
    }
    std::vector<float> fr;
    std::vector<double> d64;
    for (const cd& c : taps) fr.push_back(static_cast<float>(c.real())), d64.push_back(c.real());
    auto fc = reinterpret_cast<const Complex32f*>(f.data());
    auto dc = reinterpret_cast<const Complex64f*>(d.data());
    StatusCode s = tulStsNoErr;
    switch (k) {
      case Kind::k32f: s = tulsIIRInitAlloc_32f(&st_, fr.data(), n, nullptr); break;
      case Kind::k32fBiQuad: s = tulsIIRInitAlloc_BiQuad_32f(&st_, fr.data(), n, nullptr); break;
      case Kind::k32fc: s = tulsIIRInitAlloc_32fc(&st_, fc, n, nullptr); break;
      case Kind::k32fcBiQuad: s = tulsIIRInitAlloc_BiQuad_32fc(&st_, fc, n, nullptr); break;
      case Kind::k64f: s = tulsIIRInitAlloc64f_32f(&st_, d64.data(), n, nullptr); break;
      case Kind::k64fc: s = tulsIIRInitAlloc64fc_32fc(&st_, dc, n, nullptr); break;
    }
    EXPECT_EQ(s, tulStsNoErr);
  }
  ~Record() {
    if (!st_) return;
    if (k_ == Kind::k64f) tulsIIRFree64f_32f(st_);
    else if (k_ == Kind::k64fc) tulsIIRFree64fc_32fc(st_);
    else if (IsComplex(k_)) tulsIIRFree_32fc(st_);
    else tulsIIRFree_32f(st_);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  bool StepsOnly() const { return st_ && iir::StepsOnly(st_); }
  // len samples from src to dst (the same array: the in-place form).
  StatusCode Filter(const float* src, float* dst, int len) {
    auto sc = reinterpret_cast<const Complex32f*>(src);
    auto dc = reinterpret_cast<Complex32f*>(dst);
    const bool inPlace = src == dst;
    switch (k_) {
      case Kind::k32f:
      case Kind::k32fBiQuad: return inPlace ? tulsIIR_32f_I(dst, len, st_) : tulsIIR_32f(src, dst, len, st_);
      case Kind::k32fc:
      case Kind::k32fcBiQuad: return inPlace ? tulsIIR_32fc_I(dc, len, st_) : tulsIIR_32fc(sc, dc, len, st_);
      case Kind::k64f: return inPlace ? tulsIIR64f_32f_I(dst, len, st_) : tulsIIR64f_32f(src, dst, len, st_);
      default: return inPlace ? tulsIIR64fc_32fc_I(dc, len, st_) : tulsIIR64fc_32fc(sc, dc, len, st_);
    }
  }
  StatusCode One(const float* src, float* dst) {
    const Complex32f c{src[0], IsComplex(k_) ? src[1] : 0.0f};
    Complex32f* dc = reinterpret_cast<Complex32f*>(dst);
    switch (k_) {
      case Kind::k32f:
      case Kind::k32fBiQuad: return tulsIIROne_32f(src[0], dst, st_);
      case Kind::k32fc:
      case Kind::k32fcBiQuad: return tulsIIROne_32fc(c, dc, st_);
      case Kind::k64f: return tulsIIROne64f_32f(src[0], dst, st_);
      default: return tulsIIROne64fc_32fc(c, dc, st_);
    }
  }

 private:
  Kind k_;
  IIRState* st_ = nullptr;
};

struct Case {
  Kind kind;
  int n;  // order, or sections of a cascade
};
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (Kind k : {Kind::k32f, Kind::k32fBiQuad, Kind::k32fc, Kind::k32fcBiQuad, Kind::k64f, Kind::k64fc})
    for (int n : {1, 2, 3, k == Kind::k32f ? 4 : 5}) cases.push_back({k, n});
  return cases;
}
std::string Name(const Case& c) { return std::string(KindName(c.kind)) + " " + std::to_string(c.n); }

double Peak(const std::vector<float>& v) {
  double p = 0;
  for (float x : v) p = std::max(p, double(std::fabs(x)));
  return p;
}

// ---- addresses ------------------------------------------------------------------------------------------------

// The dependences on the arrays' addresses the IIR pages state: the levels, the kinds, and the alignment that
// keeps the bits (an array that many bytes past a 64-byte boundary gives the bits of one on it), with the bound
// relative to the output's peak.
constexpr double kAddressBound = 0x1p-19;
struct Dependence {
  unsigned levels;
  bool src;      // on the source's address (else the destination's)
  int keptMod;   // offsets that are multiples of this give the bits of offset 0
  double bound;  // relative to the output's peak
};
std::vector<Dependence> Stated(const Case& c) {
  // The complex block method at e9 and l9 groups its feed-forward sums by the source's 32-byte alignment (from
  // order 2 on, and in every cascade); a cascade of two or more sections depends on the destination's 32-byte
  // alignment too.
  const unsigned wide = Lv({kE9, kL9});
  if (c.kind == Kind::k32fc && c.n >= 2) return {{wide, true, 32, kAddressBound}};
  if (c.kind != Kind::k32fcBiQuad) return {};
  std::vector<Dependence> deps = {{wide, true, 32, kAddressBound}};
  if (c.n >= 2) deps.push_back({wide, false, 32, kAddressBound});
  return deps;
}

struct Placement {
  int src, dst;
  bool inPlace;
};

using IirAddresses = LevelTest;

TEST_P(IirAddresses, EveryOffsetWithin64Bytes) {
  const bool report = std::getenv("QUILLON_IIR_REPORT") != nullptr;
  const unsigned bit = 1u << level();
  constexpr int kLen = 300;
  for (const Case& c : Cases()) {
    const int per = IsComplex(c.kind) ? 2 : 1;
    const std::vector<cd> taps = Taps(c.kind, c.n, 40 + 7 * c.n + 100 * static_cast<int>(c.kind));
    const std::vector<float> x = Signal(per * kLen, 3 + c.n);
    auto run = [&](const Placement& p) {
      Record r(c.kind, taps, c.n);
      EXPECT_FALSE(r.StepsOnly()) << Name(c) << ": the record should keep its block method";
      Placed<float> s(x, p.src), d(std::vector<float>(x.size()), p.dst);
      Placed<float> io(x, p.dst);
      float* out = const_cast<float*>(p.inPlace ? io.get() : d.get());
      EXPECT_EQ(r.Filter(p.inPlace ? out : s.get(), out, kLen), tulStsNoErr);
      return std::vector<float>(out, out + x.size());
    };
    const std::vector<float> want = run({0, 0, false});
    const double peak = Peak(want);
    const std::vector<Dependence> deps = Stated(c);
    // Every 4-byte offset; the light form keeps the 16- and 32-byte boundaries, their neighbours and the last.
    std::vector<int> offsets = {0, 4, 8, 12, 16, 28, 32, 36, 48, 60};
    if (!LightSweep()) {
      offsets.clear();
      for (int off = 0; off < 64; off += 4) offsets.push_back(off);
    }
    for (int off : offsets) {
      for (const Placement& p : {Placement{off, 0, false}, Placement{0, off, false}, Placement{off, off, false},
                                 Placement{off, off, true}}) {
        if (!p.inPlace && off == 0) continue;
        // Whether a stated dependence lets this placement change the bits, and its bound.
        double bound = -1;
        for (const Dependence& dep : deps) {
          if (!(dep.levels & bit)) continue;
          const int at = dep.src ? p.src : p.dst;
          if (at % dep.keptMod != 0) bound = std::max(bound, dep.bound);
        }
        const std::vector<float> got = run(p);
        int differ = 0, first = -1;
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
          if (std::memcmp(&got[i], &want[i], sizeof(float)) == 0) continue;
          if (first < 0) first = static_cast<int>(i);
          ++differ;
          worst = std::max(worst, std::fabs(double(got[i]) - want[i]) / peak);
        }
        if (report && differ) {
          std::printf("L%d %s: src %d dst %d%s: %d differ from %d, largest %.3g of the peak\n", level(),
                      Name(c).c_str(), p.src, p.dst, p.inPlace ? " in place" : "", differ, first / per, worst);
        }
        if (bound < 0) {
          EXPECT_EQ(differ, 0) << Name(c) << ", source " << p.src << ", destination " << p.dst
                               << (p.inPlace ? " (in place)" : "") << ": first at value " << first;
        } else {
          EXPECT_LE(worst, bound) << Name(c) << ", source " << p.src << ", destination " << p.dst;
          EXPECT_GT(differ, 0) << Name(c) << ", source " << p.src << ", destination " << p.dst
                               << ": the page names a dependence here";
        }
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(IirAddresses);

// ---- one-sample calls -----------------------------------------------------------------------------------------

// tulsIIROne_* gives the bits of a block call of that one sample, for every kind at every level, but for a 32f
// cascade at mx, whose one-sample call adds each section's first delay value in another order: there the two
// differ in last bits, within the bound.
constexpr double kOneSampleBound = 0x1p-19;  // relative to the output's peak
using IirOneSample = LevelTest;

TEST_P(IirOneSample, AgainstBlockCallsOfOneSample) {
  constexpr int kLen = 400;
  for (const Case& c : Cases()) {
    const int per = IsComplex(c.kind) ? 2 : 1;
    const std::vector<cd> taps = Taps(c.kind, c.n, 900 + 7 * c.n + 100 * static_cast<int>(c.kind));
    const std::vector<float> x = Signal(per * kLen, 11 + c.n);
    std::vector<float> one(x.size()), block(x.size());
    Record a(c.kind, taps, c.n), b(c.kind, taps, c.n);
    for (int i = 0; i < kLen; ++i) {
      ASSERT_EQ(a.One(&x[per * i], &one[per * i]), tulStsNoErr);
      ASSERT_EQ(b.Filter(&x[per * i], &block[per * i], 1), tulStsNoErr);
    }
    const double peak = Peak(block);
    int differ = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::memcmp(&one[i], &block[i], sizeof(float)) == 0) continue;
      ++differ;
      EXPECT_LE(std::fabs(double(one[i]) - block[i]), kOneSampleBound * peak) << Name(c) << ", value " << i;
    }
    if (c.kind == Kind::k32fBiQuad && level() == kMX) {
      EXPECT_GT(differ, 0) << Name(c) << ": the page names a dependence here";
    } else {
      EXPECT_EQ(differ, 0) << Name(c);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(IirOneSample);

// ---- tap normalisation ------------------------------------------------------------------------------------------

// The first output of a unit impulse is B0 = b0 / a0 as the record stores it: 32f taps times the single-precision
// reciprocal; 32fc taps (order records and biquad sections) times the double reciprocal R = (Re a0 / m,
// -Im a0 / m), m = |a0|^2, the products rounded to double and summed, then rounded once to float (at l9 the biquad
// sections fuse m and each part of the product).
Complex32f ComplexB0(Complex32f b, Complex32f a, bool fused) {
  const double re = a.re, im = a.im, br = b.re, bi = b.im;
  const double m = fused ? std::fma(re, re, im * im) : re * re + im * im;
  const double rr = re / m, ri = -im / m;
  if (fused) return {static_cast<float>(std::fma(rr, br, -(ri * bi))), static_cast<float>(std::fma(ri, br, rr * bi))};
  const double pr = br * rr, pi = bi * ri, qr = br * ri, qi = bi * rr;
  return {static_cast<float>(pr - pi), static_cast<float>(qr + qi)};
}

using IirTapNormalisation = LevelTest;

TEST_P(IirTapNormalisation, ReciprocalOfA0) {
  const float taps[4] = {5, 0, 3, 0};
  IIRState* st = nullptr;
  ASSERT_EQ(tulsIIRInitAlloc_32f(&st, taps, 1, nullptr), tulStsNoErr);
  float y = 0;
  ASSERT_EQ(tulsIIROne_32f(1.0f, &y, st), tulStsNoErr);
  EXPECT_EQ(y, 5.0f * (1.0f / 3.0f));
  EXPECT_EQ(y, 1.66666674613952637f);
  tulsIIRFree_32f(st);
  const Complex32f pairs[][2] = {{{5, 0}, {3, 0}}, {{5, 2}, {3, 1}}, {{-0.7f, 0.3f}, {0.9f, -1.3f}},
                                 {{1, 1}, {0.1f, 0.2f}}};
  for (const auto& p : pairs) {
    const Complex32f order[4] = {p[0], {0, 0}, p[1], {0, 0}};
    const Complex32f six[6] = {p[0], {0, 0}, {0, 0}, p[1], {0, 0}, {0, 0}};
    for (bool biquad : {false, true}) {
      ASSERT_EQ(biquad ? tulsIIRInitAlloc_BiQuad_32fc(&st, six, 1, nullptr) : tulsIIRInitAlloc_32fc(&st, order, 1, nullptr),
                tulStsNoErr);
      Complex32f out{};
      ASSERT_EQ(tulsIIROne_32fc({1, 0}, &out, st), tulStsNoErr);
      const Complex32f want = ComplexB0(p[0], p[1], biquad && level() == kL9);
      EXPECT_EQ(out.re, want.re) << (biquad ? "biquad " : "order 1 ") << p[0].re << " " << p[1].re;
      EXPECT_EQ(out.im, want.im) << (biquad ? "biquad " : "order 1 ") << p[0].re << " " << p[1].re;
      tulsIIRFree_32fc(st);
    }
  }
  // The page's example: fl(5/3).
  const Complex32f order[4] = {{5, 0}, {0, 0}, {3, 0}, {0, 0}};
  ASSERT_EQ(tulsIIRInitAlloc_32fc(&st, order, 1, nullptr), tulStsNoErr);
  Complex32f out{};
  ASSERT_EQ(tulsIIROne_32fc({1, 0}, &out, st), tulStsNoErr);
  EXPECT_EQ(out.re, 1.66666662693023682f);
  tulsIIRFree_32fc(st);
}

QUILLON_AT_EVERY_LEVEL(IirTapNormalisation);

// ---- double-precision taps against their equations ---------------------------------------------------------------

// The double-precision loop of the equations on the record's taps (a0 = 1: the taps as given), in their order:
// y = B0 x + d[0], d[k] = (B(k+1) x - A(k+1) y) + d[k+1].
template <class T>
std::vector<T> Loop(const std::vector<T>& b, const std::vector<T>& a, const std::vector<T>& x) {
  const size_t N = b.size() - 1;
  std::vector<T> d(N + 1, T(0)), y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    const T yn = b[0] * x[n] + d[0];
    for (size_t k = 0; k < N; ++k) d[k] = (b[k + 1] * x[n] - a[k + 1] * yn) + d[k + 1];
    y[n] = yn;
  }
  return y;
}

// Distance of a float from a double value in ulps of the float's binade (the binade of the value's rounding).
double Ulps(float got, double want) {
  const float r = static_cast<float>(want);
  const double ulp = std::ldexp(1.0, std::ilogb(r == 0 ? FLT_MIN : r) - 23);
  return std::fabs(got - want) / ulp;
}

// Runs the 64f or 64fc record of the taps over x (complex: x as real parts, imaginary parts 0) in calls of `cut`
// samples (0: one call), and returns the real parts of the outputs.
std::vector<float> Run64(bool complex, const std::vector<double>& b, const std::vector<double>& a,
                         const std::vector<float>& x, int cut, bool* stepsOnly) {
  std::vector<double> taps(b);
  taps.insert(taps.end(), a.begin(), a.end());
  const int N = static_cast<int>(b.size()) - 1;
  std::vector<cd> t(taps.begin(), taps.end());
  Record r(complex ? Kind::k64fc : Kind::k64f, t, N);
  *stepsOnly = r.StepsOnly();
  const int per = complex ? 2 : 1, len = static_cast<int>(x.size());
  std::vector<float> in(per * len, 0.0f), out(per * len);
  for (int i = 0; i < len; ++i) in[per * i] = x[i];
  for (int at = 0; at < len;) {
    const int m = cut == 0 ? len : std::min(cut, len - at);
    EXPECT_EQ(r.Filter(&in[per * at], &out[per * at], m), tulStsNoErr);
    at += m;
  }
  std::vector<float> re(len);
  for (int i = 0; i < len; ++i) re[i] = out[per * i];
  return re;
}

using Iir64Equations = LevelTest;

// Four poles at 0.95 (b0 = 0.05^4, a = (1 - 0.95 z^-1)^4), a unit step of 2000 samples in one call and in calls of
// 1, 16 and 17 samples, real and complex: every output within 0.51 ulp of the double loop (the block method adds
// the double sums in other orders, so an output whose value lies near a rounding boundary can round the other way),
// within half an ulp where the record takes one-sample steps.
TEST_P(Iir64Equations, FourPolesAt095WithinTheStatedUlps) {
  const double p = 0.95;
  const std::vector<double> b = {0.05 * 0.05 * 0.05 * 0.05, 0, 0, 0, 0};
  const std::vector<double> a = {1, -4 * p, 6 * p * p, -4 * p * p * p, p * p * p * p};
  const std::vector<float> x(2000, 1.0f);
  const std::vector<double> want = Loop(b, a, std::vector<double>(x.begin(), x.end()));
  for (bool complex : {false, true}) {
    for (int cut : {0, 1, 16, 17}) {
      bool stepsOnly = false;
      const std::vector<float> got = Run64(complex, b, a, x, cut, &stepsOnly);
      double worst = 0;
      int at = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const double u = Ulps(got[i], want[i]);
        if (u > worst) worst = u, at = static_cast<int>(i);
      }
      if (std::getenv("QUILLON_IIR_REPORT"))
        std::printf("L%d 0.95^4 %s calls of %d: %.5f ulp at %d\n", level(), complex ? "64fc" : "64f", cut, worst, at);
      const char* what = complex ? "64fc" : "64f";
      EXPECT_LE(worst, 0.51) << what << ", calls of " << cut << ", output " << at;
      // One-sample steps (calls of one sample; every call of a record that keeps to them) and mx round the double
      // loop's value.
      if (cut == 1 || stepsOnly || level() == kMX) {
        EXPECT_LE(worst, 0.5) << what << ", calls of " << cut;
      } else if (cut == 17) {
        // The block method goes past half an ulp at m7 to e9 (64f) and m7 to l9 (64fc).
        EXPECT_EQ(worst > 0.5, complex || level() != kL9) << what << ", calls of 17: " << worst << " ulp";
      }
    }
  }
}

// The page's Butterworth low-pass of order 6 at 0.002 of the Nyquist frequency, direct form, on 6000 samples
// uniform in [-1, 1). At mx a call of two or more samples takes two samples a step and strays from the long-double
// loop by up to 5e-3 of the output's peak; calls of one sample (one-sample steps) stay within 1e-7 of it.
TEST_P(Iir64Equations, TwoSampleStepsAtMx) {
  const Design d = Make(Type::kButter, false, 6, 0.002);
  std::vector<double> b, a;
  for (const cd& v : d.b) b.push_back(v.real());
  for (const cd& v : d.a) a.push_back(v.real());
  const std::vector<float> x = Signal(6000, 77);
  const std::vector<double> want = Loop(b, a, std::vector<double>(x.begin(), x.end()));
  double peak = 0;
  for (double v : want) peak = std::max(peak, std::fabs(v));
  for (bool complex : {false, true}) {
    for (int cut : {0, 1}) {
      bool stepsOnly = false;
      const std::vector<float> got = Run64(complex, b, a, x, cut, &stepsOnly);
      double worst = 0;
      for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]) / peak);
      if (std::getenv("QUILLON_IIR_REPORT"))
        std::printf("L%d butter 6 at 0.002 %s calls of %d: %.3g of the peak%s\n", level(), complex ? "64fc" : "64f",
                    cut, worst, stepsOnly ? " (steps)" : "");
      const char* what = complex ? "64fc" : "64f";
      if (cut == 1 || (level() != kMX && stepsOnly)) {
        EXPECT_LE(worst, 1e-7) << what << ", calls of " << cut;
      } else if (level() == kMX) {
        EXPECT_LE(worst, 5e-3) << what;
        EXPECT_GT(worst, 1e-5) << what << ": the page says mx's two-sample steps stray here";
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Iir64Equations);

}  // namespace
}  // namespace quillon::test
