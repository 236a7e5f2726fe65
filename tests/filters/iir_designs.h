// Standard IIR designs made by the bilinear transform of the analog prototypes, as scipy.signal.butter, cheby1 and
// cheby2 make them (fs = 1, the cutoff a fraction of the Nyquist frequency, prewarped), as direct-form taps and as
// biquad sections; a Schur-Cohn stability test; the taps turned in frequency for complex filters. Shared by the
// design sweep test and the old-against-new comparison of the IIR records (tools/compare_iir_designs.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <mpfr.h>

namespace quillon::test {

using cd = std::complex<double>;
using Seq = std::vector<cd>;

// The transcendental values the designs need, correctly rounded by MPFR: the same designs on every processor and
// with every libm.
inline double Mpfr(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  mpfr_t a;
  mpfr_init2(a, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  f(a, a, MPFR_RNDN);
  const double r = mpfr_get_d(a, MPFR_RNDN);
  mpfr_clear(a);
  return r;
}
inline cd Polar(double t) { return cd(Mpfr(mpfr_cos, t), Mpfr(mpfr_sin, t)); }  // e^{i t}
constexpr double kPi = 3.14159265358979323846;
using cl = std::complex<long double>;

enum class Type { kButter, kCheby1, kCheby2 };
inline const char* TypeName(Type t) {
  return t == Type::kButter ? "butter" : t == Type::kCheby1 ? "cheby1" : "cheby2";
}

struct Design {
  std::string name;
  Seq b, a;                   // direct form, a[0] = 1
  std::vector<Seq> sections;  // b0, b1, b2, a0, a1, a2 each
};

// Coefficients of prod (z - r) in powers of z^-1 (leading 1).
inline Seq Poly(const Seq& roots) {
  Seq p = {1.0};
  for (const cd& r : roots) {
    p.push_back(0.0);
    for (size_t i = p.size() - 1; i > 0; --i) p[i] -= r * p[i - 1];
  }
  return p;
}
inline cd Eval(const Seq& p, cd z) {  // sum p[k] z^-k
  cd s = 0, w = 1;
  for (const cd& c : p) s += c * w, w /= z;
  return s;
}

// The design's zeros and poles in the z plane: analog prototype, cutoff, bilinear transform (fs = 1).
inline Design Make(Type type, bool highPass, int n, double cutoff) {
  Seq p, z;
  for (int k = 0; k < n; ++k) {
    const double th = kPi * (2 * k + 1) / (2.0 * n);
    if (type == Type::kButter) {
      p.push_back(Polar(kPi * (2 * k + 1 + n) / (2.0 * n)));
    } else {
      const double eps = type == Type::kCheby1 ? std::sqrt(Mpfr(mpfr_exp10, 0.1) - 1) : 1 / std::sqrt(1e4 - 1);
      const double mu = Mpfr(mpfr_asinh, 1 / eps) / n;
      const double sn = Mpfr(mpfr_sin, th), cs = Mpfr(mpfr_cos, th);
      const cd q(-Mpfr(mpfr_sinh, mu) * sn, Mpfr(mpfr_cosh, mu) * cs);
      p.push_back(type == Type::kCheby1 ? q : 1.0 / q);
      if (type == Type::kCheby2 && std::fabs(cs) > 1e-9) z.push_back(cd(0, 1 / cs));
    }
  }
  const double w = 2 * Mpfr(mpfr_tan, kPi * cutoff / 2);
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
inline bool Stable(const Seq& taps) {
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
inline Seq Turn(const Seq& v, size_t period) {
  Seq out;
  for (size_t k = 0; k < v.size(); ++k) out.push_back(v[k] * Polar(0.3 * double(k % period)));
  return out;
}

}  // namespace quillon::test
