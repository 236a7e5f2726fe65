// Standard filter designs through every IIR record kind at every level: Butterworth, Chebyshev I (1 dB ripple) and
// Chebyshev II (40 dB stopband), low- and high-pass, orders 2 to 8, cutoffs from 0.002 to 0.45 of the Nyquist
// frequency, made here by the bilinear transform of the analog prototypes with the cutoff prewarped (what
// scipy.signal.butter, cheby1 and cheby2 compute; the gain is set to 1 at the passband's edge of the axis: z = 1
// for low-pass, z = -1 for high-pass). Each design is taken as a direct-form record (order N) and as a biquad
// cascade, with single-precision taps rounded from the design and with double-precision taps straight from it,
// real and complex (the complex taps turn the response by 0.3 rad per sample), and only where the taps the record
// holds are stable. A long call, and the same signal cut across the 1024-sample blocks, must stay within 8 times the
// error of the same record fed two samples a call (one-sample steps at every level), from a floor of 2^-20 of the
// output's peak (2^-22 for double-precision taps), against the recurrence in long double on the record's taps, and
// never make an infinity or a NaN: a record whose block method would stray takes one-sample steps. The sanitizer
// build's light form keeps orders 2, 4, 8 and cutoffs 0.002, 0.01, 0.1, 0.45.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_records.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class IirDesigns : public LevelTest {};

using cl = std::complex<long double>;

enum class Type { kButter, kCheby1, kCheby2 };
const char* TypeName(Type t) { return t == Type::kButter ? "butter" : t == Type::kCheby1 ? "cheby1" : "cheby2"; }

struct Design {
  std::string name;
  Seq b, a;                   // direct form, a[0] = 1
  std::vector<Seq> sections;  // b0, b1, b2, a0, a1, a2 each
};

// Coefficients of prod (z - r) in powers of z^-1 (leading 1).
Seq Poly(const Seq& roots) {
  Seq p = {1.0};
  for (const cd& r : roots) {
    p.push_back(0.0);
    for (size_t i = p.size() - 1; i > 0; --i) p[i] -= r * p[i - 1];
  }
  return p;
}
cd Eval(const Seq& p, cd z) {  // sum p[k] z^-k
  cd s = 0, w = 1;
  for (const cd& c : p) s += c * w, w /= z;
  return s;
}

// The design's zeros and poles in the z plane: analog prototype, cutoff, bilinear transform (fs = 1).
Design Make(Type type, bool highPass, int n, double cutoff) {
  const double pi = std::acos(-1.0);
  Seq p, z;
  for (int k = 0; k < n; ++k) {
    const double th = pi * (2 * k + 1) / (2.0 * n);
    if (type == Type::kButter) {
      p.push_back(std::polar(1.0, pi * (2 * k + 1 + n) / (2.0 * n)));
    } else {
      const double eps = type == Type::kCheby1 ? std::sqrt(std::pow(10.0, 0.1) - 1) : 1 / std::sqrt(1e4 - 1);
      const double mu = std::asinh(1 / eps) / n;
      const cd q(-std::sinh(mu) * std::sin(th), std::cosh(mu) * std::cos(th));
      p.push_back(type == Type::kCheby1 ? q : 1.0 / q);
      if (type == Type::kCheby2 && std::fabs(std::cos(th)) > 1e-9) z.push_back(cd(0, 1 / std::cos(th)));
    }
  }
  const double w = 2 * std::tan(pi * cutoff / 2);
  for (cd& v : p) v = highPass ? w / v : w * v;
  for (cd& v : z) v = highPass ? w / v : w * v;
  const size_t extra = p.size() - z.size();
  Seq zd, pd;
  for (const cd& v : p) pd.push_back((2.0 + v) / (2.0 - v));
  for (const cd& v : z) zd.push_back((2.0 + v) / (2.0 - v));
  for (size_t i = 0; i < extra; ++i) zd.push_back(highPass ? 1.0 : -1.0);
  Design d;
  char name[96];
  std::snprintf(name, sizeof name, "%s %s order %d at %g", TypeName(type), highPass ? "high" : "low", n, cutoff);
  d.name = name;
  d.a = Poly(pd);
  d.b = Poly(zd);
  for (cd& v : d.a) v = v.real();
  for (cd& v : d.b) v = v.real();
  const cd edge = highPass ? -1.0 : 1.0;
  const double gain = 1 / std::abs(Eval(d.b, edge) / Eval(d.a, edge));
  for (cd& v : d.b) v *= gain;
  // Sections: conjugate pole pairs (real poles two by two), each with the zero pair nearest to it; the gain in the
  // first section.
  auto pairs = [](Seq r) {
    std::vector<Seq> out;
    Seq real;
    for (const cd& v : r) {
      if (std::fabs(v.imag()) < 1e-12) real.push_back(v.real());
      else if (v.imag() > 0) out.push_back({v, std::conj(v)});
    }
    std::sort(real.begin(), real.end(), [](cd x, cd y) { return x.real() < y.real(); });
    for (size_t i = 0; i < real.size(); i += 2) {
      if (i + 1 < real.size()) out.push_back({real[i], real[i + 1]});
      else out.push_back({real[i]});
    }
    return out;
  };
  std::vector<Seq> pp = pairs(pd), zp = pairs(zd);
  std::vector<bool> used(zp.size(), false);
  for (size_t s = 0; s < pp.size(); ++s) {
    size_t best = 0;
    double dist = INFINITY;
    for (size_t j = 0; j < zp.size(); ++j) {
      if (used[j] || zp[j].size() != pp[s].size()) continue;
      if (std::abs(zp[j][0] - pp[s][0]) < dist) dist = std::abs(zp[j][0] - pp[s][0]), best = j;
    }
    used[best] = true;
    Seq bs = Poly(zp[best]), as = Poly(pp[s]);
    bs.resize(3, 0.0), as.resize(3, 0.0);
    Seq six;
    for (int k = 0; k < 3; ++k) six.push_back(bs[size_t(k)].real() * (s == 0 ? gain : 1.0));
    for (int k = 0; k < 3; ++k) six.push_back(as[size_t(k)].real());
    d.sections.push_back(six);
  }
  return d;
}

// Schur-Cohn: every root of sum a[k] z^-k (a[0] != 0) inside the unit circle, in long double.
bool Stable(const Seq& taps) {
  std::vector<cl> a;
  for (const cd& v : taps) a.push_back(cl(v.real(), v.imag()) / cl(taps[0].real(), taps[0].imag()));
  while (a.size() > 1 && a.back() == cl(0)) a.pop_back();
  for (size_t m = a.size() - 1; m >= 1; --m) {
    const cl k = a[m];
    if (std::abs(k) >= 1) return false;
    std::vector<cl> next(m);
    for (size_t i = 0; i < m; ++i) next[i] = (a[i] - k * std::conj(a[m - i])) / (1.0L - std::norm(k));
    a = next;
  }
  return true;
}

// The taps turned by phi per sample: b_k e^{i phi k}, the response shifted by phi.
Seq Turn(const Seq& v, size_t period) {
  Seq out;
  for (size_t k = 0; k < v.size(); ++k) out.push_back(v[k] * std::polar(1.0, 0.3 * double(k % period)));
  return out;
}

// The recurrence in long double on the taps as the record holds them: order N, or each section in turn.
Seq Reference(const std::vector<Seq>& filters, const Seq& x) {
  Seq y = x;
  for (const Seq& t : filters) {
    const int N = int(t.size() / 2) - 1;
    const cl a0(t[size_t(N + 1)].real(), t[size_t(N + 1)].imag());
    std::vector<cl> B, A, d(size_t(N) + 1);
    for (int k = 0; k <= N; ++k) {
      B.push_back(cl(t[size_t(k)].real(), t[size_t(k)].imag()) / a0);
      A.push_back(cl(t[size_t(N + 1 + k)].real(), t[size_t(N + 1 + k)].imag()) / a0);
    }
    for (cd& v : y) {
      const cl u(v.real(), v.imag());
      const cl o = B[0] * u + d[0];
      for (int i = 0; i < N; ++i) d[size_t(i)] = B[size_t(i + 1)] * u - A[size_t(i + 1)] * o + d[size_t(i + 1)];
      v = cd(double(o.real()), double(o.imag()));
    }
  }
  return y;
}

struct Errors {
  double err = 0, peak = 0;
  bool finite = true;
};
Errors Measure(const Seq& got, const Seq& want) {
  Errors e;
  for (size_t i = 0; i < want.size(); ++i) {
    e.finite = e.finite && std::isfinite(got[i].real()) && std::isfinite(got[i].imag());
    e.err = std::max(e.err, std::abs(got[i] - want[i]));
    e.peak = std::max(e.peak, std::abs(want[i]));
  }
  return e;
}

TEST_P(IirDesigns, LongCallsStayWithinTheOneSampleError) {
  const double pi = std::acos(-1.0);
  const size_t L = 6000;
  const std::vector<int> whole = {int(L)}, cut = {700, 2100, 3200}, steps(L / 2, 2);
  int tried = 0, failed = 0, stepping[4][2] = {};
  for (Type type : {Type::kButter, Type::kCheby1, Type::kCheby2}) {
    for (bool highPass : {false, true}) {
      for (int n : LightSweep() ? std::vector<int>{2, 4, 8} : std::vector<int>{2, 3, 4, 6, 8}) {
        for (double cutoff : LightSweep() ? std::vector<double>{0.002, 0.01, 0.1, 0.45}
                                          : std::vector<double>{0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.45}) {
          const Design d = Make(type, highPass, n, cutoff);
          for (Kind k : kKinds) {
            const bool complex = IsComplex(k);
            // Inputs: noise, and a slow sine inside the band (turned with the taps for complex data).
            const double f = highPass ? 0.25 * (cutoff + 1) : 0.25 * cutoff;
            Seq sine(L);
            for (size_t i = 0; i < L; ++i) {
              const double ph = pi * f * double(i) + (complex ? 0.3 * double(i) : 0.0);
              sine[i] = complex ? cd(float(std::cos(ph)), float(std::sin(ph))) : cd(float(std::sin(ph)), 0.0);
            }
            for (bool cascade : {false, true}) {
              if (cascade && IsWide(k)) continue;  // cascades hold single-precision taps only
              std::vector<Seq> held;  // the taps as the record holds them
              if (cascade) {
                for (const Seq& s : d.sections) held.push_back(AsTaps(k, complex ? Turn(s, 3) : s));
              } else {
                Seq taps = complex ? Turn(d.b, d.b.size()) : d.b;
                const Seq a = complex ? Turn(d.a, d.a.size()) : d.a;
                taps.insert(taps.end(), a.begin(), a.end());
                held.push_back(AsTaps(k, taps));
              }
              bool stable = true;
              for (const Seq& t : held) stable = stable && Stable(Seq(t.begin() + long(t.size() / 2), t.end()));
              if (!stable) continue;
              Seq flat;
              for (const Seq& t : held) flat.insert(flat.end(), t.begin(), t.end());
              for (int input = 0; input < 2; ++input) {
                const Seq x = input == 0 ? Signal(L, 7u + unsigned(n), complex) : sine;
                const Seq want = Reference(held, x);
                auto run = [&](const std::vector<int>& calls) {
                  IirRecord r = cascade ? IirRecord(k, flat, nullptr) : IirRecord(k, flat, n, nullptr);
                  EXPECT_EQ(r.status, tulStsNoErr);
                  return r.Filter(x, calls);
                };
                const Errors one = Measure(run(steps), want);
                if (input == 0) {
                  IirRecord r = cascade ? IirRecord(k, flat, nullptr) : IirRecord(k, flat, n, nullptr);
                  stepping[int(k)][cascade] += iir::StepsOnly(r.state());
                }
                const double floor = std::ldexp(one.peak, IsWide(k) ? -22 : -20);
                const double bound = 8 * std::max(one.err, floor);
                ++tried;
                for (const std::vector<int>* calls : {&whole, &cut}) {
                  const Errors e = Measure(run(*calls), want);
                  const bool ok = e.finite && e.err <= bound;
                  failed += !ok;
                  EXPECT_TRUE(ok) << d.name << ", " << Name(k) << (cascade ? " cascade" : " direct") << ", "
                                  << (input ? "slow sine" : "noise") << (calls == &cut ? ", cut" : "")
                                  << ": error " << e.err / one.peak << " of the peak against "
                                  << one.err / one.peak << " in one-sample steps";
                }
              }
            }
          }
        }
      }
    }
  }
  std::printf("%d records and inputs tried, %d failed; records taking one-sample steps: 32f %d direct, %d cascade; "
              "32fc %d direct, %d cascade; 64f %d; 64fc %d\n",
              tried, failed, stepping[0][0], stepping[0][1], stepping[1][0], stepping[1][1], stepping[2][0],
              stepping[3][0]);
}

QUILLON_AT_EVERY_LEVEL(IirDesigns);

}  // namespace
}  // namespace quillon::test
