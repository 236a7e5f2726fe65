// Standard IIR designs made by the bilinear transform of the analog prototypes, as scipy.signal.butter, cheby1,
// cheby2, ellip and bessel make them (fs = 1, the cutoff a fraction of the Nyquist frequency, prewarped; low-,
// high-, band-pass and band-stop), and the common digital sections (resonators, notches, the audio equaliser's
// peaking and shelving biquads, DC blockers), as direct-form taps and as biquad sections; a Schur-Cohn stability
// test; the taps turned in frequency for complex filters; the signals the design sweeps feed them and the
// recurrence in long double they are measured against. Shared by the design sweep test, the old-against-new
// comparison of the IIR records (tools/compare_iir_designs.cpp) and the road sweep (tools/iir_road_sweep.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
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
  Seq poles;                  // in the z plane
  std::vector<double> edges;  // band edges (or centre frequencies), radians per sample
  bool complex = false;       // complex taps of its own (records of the complex kinds only)
  unsigned seed = 0;          // the drawn sets' (iir_design_sets.h): the draws of the design's inputs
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

// A real filter's roots as sections: conjugate pairs (the one above the axis first), then the real roots two by two
// in increasing order.
inline std::vector<Seq> PolePairs(const Seq& r) {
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
  d.poles = pd;
  d.edges = {kPi * cutoff};
  for (cd& v : d.a) v = v.real();
  for (cd& v : d.b) v = v.real();
  const cd edge = highPass ? -1.0 : 1.0;
  const double gain = 1 / std::abs(Eval(d.b, edge) / Eval(d.a, edge));
  for (cd& v : d.b) v *= gain;
  // Sections: conjugate pole pairs (real poles two by two), each with the zero pair nearest to it; the gain in the
  // first section.
  std::vector<Seq> pp = PolePairs(pd), zp = PolePairs(zd);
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

// Schur-Cohn: every root of sum a[k] z^-k (a[0] != 0) inside the unit circle, in long double. The complex
// arithmetic is written out (no library complex division, whose rounding the compiler may trade for a real
// division where it sees a zero imaginary part): the same verdict in every program that includes this.
inline bool Stable(const Seq& taps) {
  const long double r0 = taps[0].real(), i0 = taps[0].imag(), d0 = r0 * r0 + i0 * i0;
  std::vector<long double> re, im;
  for (const cd& v : taps) {
    const long double x = v.real(), y = v.imag();
    re.push_back((x * r0 + y * i0) / d0), im.push_back((y * r0 - x * i0) / d0);
  }
  while (re.size() > 1 && re.back() == 0 && im.back() == 0) re.pop_back(), im.pop_back();
  for (size_t m = re.size() - 1; m >= 1; --m) {
    const long double kr = re[m], ki = im[m], nk = kr * kr + ki * ki;
    if (nk >= 1) return false;
    const long double den = 1 - nk;
    std::vector<long double> nr(m), ni(m);
    for (size_t i = 0; i < m; ++i) {  // (a[i] - k conj(a[m - i])) / (1 - |k|^2)
      const long double br = re[m - i], bi = im[m - i];
      nr[i] = (re[i] - (kr * br + ki * bi)) / den;
      ni[i] = (im[i] - (ki * br - kr * bi)) / den;
    }
    re = nr, im = ni;
  }
  return true;
}

// The taps turned by phi per sample: b_k e^{i phi k}, the response shifted by phi.
inline Seq Turn(const Seq& v, size_t period) {
  Seq out;
  for (size_t k = 0; k < v.size(); ++k) out.push_back(v[k] * Polar(0.3 * double(k % period)));
  return out;
}

// ---- The wider design sweep ----------------------------------------------------------------------------------------

// Long-double values of MPFR functions (64-bit significands, correctly rounded).
inline long double MpfrL(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), long double x) {
  mpfr_t a;
  mpfr_init2(a, 64);
  mpfr_set_ld(a, x, MPFR_RNDN);
  f(a, a, MPFR_RNDN);
  const long double r = mpfr_get_ld(a, MPFR_RNDN);
  mpfr_clear(a);
  return r;
}
inline long double RootN(long double x, unsigned n) {  // x^(1/n)
  mpfr_t a;
  mpfr_init2(a, 64);
  mpfr_set_ld(a, x, MPFR_RNDN);
  mpfr_rootn_ui(a, a, n, MPFR_RNDN);
  const long double r = mpfr_get_ld(a, MPFR_RNDN);
  mpfr_clear(a);
  return r;
}
inline double Mpfr2Atan(double y, double x) {  // atan2(y, x)
  mpfr_t a, b;
  mpfr_init2(a, 53), mpfr_init2(b, 53);
  mpfr_set_d(a, y, MPFR_RNDN), mpfr_set_d(b, x, MPFR_RNDN);
  mpfr_atan2(a, a, b, MPFR_RNDN);
  const double r = mpfr_get_d(a, MPFR_RNDN);
  mpfr_clear(a), mpfr_clear(b);
  return r;
}
inline double MpfrPow(double x, double y) {  // x^y
  mpfr_t a, b;
  mpfr_init2(a, 53), mpfr_init2(b, 53);
  mpfr_set_d(a, x, MPFR_RNDN), mpfr_set_d(b, y, MPFR_RNDN);
  mpfr_pow(a, a, b, MPFR_RNDN);
  const double r = mpfr_get_d(a, MPFR_RNDN);
  mpfr_clear(a), mpfr_clear(b);
  return r;
}
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// x rounded to single precision, through a volatile: at -O2 GCC 12's basic-block vectorizer drops the rounding of
// a pair of double(float(x)) conversions (a complex value's two parts), and the road sweep tool is built at -O2.
inline double F32(double x) {
  volatile float f = static_cast<float>(x);
  return f;
}

// |v| and the principal square root from the correctly rounded sqrt alone (no libm hypot or csqrt).
inline double Mag(cd v) { return std::sqrt(v.real() * v.real() + v.imag() * v.imag()); }
inline cd Sqrt(cd v) {
  const double m = Mag(v);
  if (m == 0) return 0.0;
  const double t = std::sqrt((m + std::fabs(v.real())) / 2);
  if (v.real() >= 0) return cd(t, v.imag() / (2 * t));
  return cd(std::fabs(v.imag()) / (2 * t), std::copysign(t, v.imag()));
}

// Complete elliptic integral K(m) (parameter m = k^2) by the arithmetic-geometric mean.
inline long double Agm(long double a, long double b) {
  for (int i = 0; i < 60 && a != b; ++i) {
    const long double an = (a + b) / 2;
    b = std::sqrt(a * b), a = an;
  }
  return a;
}
inline long double EllipK(long double m) { return kPiL / (2 * Agm(1, std::sqrt(1 - m))); }
inline long double EllipKm1(long double m) { return kPiL / (2 * Agm(1, std::sqrt(m))); }  // K(1 - m)

// Jacobi sn, cn, dn of u at parameter m by the descending Landen (AGM) scheme.
struct Jacobi {
  long double sn, cn, dn;
};
inline Jacobi EllipJ(long double u, long double m) {
  long double a[40], c[40];
  long double b = std::sqrt(1 - m);
  a[0] = 1, c[0] = std::sqrt(m);
  int n = 0;
  while (n < 38 && std::fabs(c[n]) > 1e-19L) {
    a[n + 1] = (a[n] + b) / 2;
    c[n + 1] = (a[n] - b) / 2;
    b = std::sqrt(a[n] * b);
    ++n;
  }
  long double phi = std::ldexp(a[n] * u, n);
  for (int i = n; i >= 1; --i) phi = (phi + MpfrL(mpfr_asin, c[i] / a[i] * MpfrL(mpfr_sin, phi))) / 2;
  const long double sn = MpfrL(mpfr_sin, phi);
  return {sn, MpfrL(mpfr_cos, phi), std::sqrt(1 - m * sn * sn)};
}

// The elliptic modulus m of an order-n filter of discrimination m1 (the degree equation, through the nome).
inline long double EllipDeg(int n, long double m1) {
  const long double q = MpfrL(mpfr_exp, -kPiL * EllipKm1(m1) / (n * EllipK(m1)));
  long double num = 0, den = 1;
  for (int k = 0; k <= 6; ++k) {
    long double t = 1;
    for (int i = 0; i < k * (k + 1); ++i) t *= q;
    num += t;
  }
  for (int k = 1; k <= 7; ++k) {
    long double t = 1;
    for (int i = 0; i < k * k; ++i) t *= q;
    den += 2 * t;
  }
  const long double r = num / den;
  return 16 * q * r * r * r * r;
}

// The real u with sc(u, m) = w: the inverse sn of i w by Landen's ascending sequence (purely imaginary throughout).
inline long double ArcJacSc1(long double w, long double m) {
  std::vector<long double> ks = {std::sqrt(m)};
  while (ks.back() != 0 && ks.size() < 60) {
    const long double k = ks.back(), kp = std::sqrt((1 - k) * (1 + k));
    ks.push_back((1 - kp) / (1 + kp));
  }
  long double K = kPiL / 2, y = w;
  for (size_t i = 1; i < ks.size(); ++i) K *= 1 + ks[i];
  for (size_t i = 0; i + 1 < ks.size(); ++i)
    y = 2 * y / ((1 + ks[i + 1]) * (1 + std::sqrt(1 + ks[i] * ks[i] * y * y)));
  return K * 2 / kPiL * MpfrL(mpfr_asinh, y);
}

enum class Proto { kButter, kCheby1, kCheby2, kEllip, kBessel };
inline const char* ProtoName(Proto p) {
  const char* const names[] = {"butter", "cheby1", "cheby2", "ellip", "bessel"};
  return names[int(p)];
}

// Analog prototype zeros and poles, cutoff 1 rad/s (Chebyshev I and elliptic: rp dB ripple, 1 by default;
// Chebyshev II and elliptic: rs dB stopband, 40 by default; Bessel: phase-normalised, as scipy's norm='phase').
// Elliptic orders from 2.
inline void Prototype(Proto type, int n, Seq& z, Seq& p, double rp = 1, double rs = 40) {
  z.clear(), p.clear();
  if (type == Proto::kButter) {
    for (int k = 0; k < n; ++k) p.push_back(Polar(kPi * (2 * k + 1 + n) / (2.0 * n)));
  } else if (type == Proto::kCheby1 || type == Proto::kCheby2) {
    const double eps = type == Proto::kCheby1 ? std::sqrt(Mpfr(mpfr_exp10, rp / 10) - 1)
                                              : 1 / std::sqrt(Mpfr(mpfr_exp10, rs / 10) - 1);
    const double mu = Mpfr(mpfr_asinh, 1 / eps) / n;
    for (int k = 0; k < n; ++k) {
      const double th = kPi * (2 * k + 1) / (2.0 * n);
      const double sn = Mpfr(mpfr_sin, th), cs = Mpfr(mpfr_cos, th);
      const cd q(-Mpfr(mpfr_sinh, mu) * sn, Mpfr(mpfr_cosh, mu) * cs);
      p.push_back(type == Proto::kCheby1 ? q : 1.0 / q);
      if (type == Proto::kCheby2 && std::fabs(cs) > 1e-9) z.push_back(cd(0, 1 / cs));
    }
  } else if (type == Proto::kEllip) {
    const long double eps = std::sqrt(MpfrL(mpfr_exp10, rp / 10.0L) - 1);
    const long double ck1 = eps / std::sqrt(MpfrL(mpfr_exp10, rs / 10.0L) - 1);
    const long double m = EllipDeg(n, ck1 * ck1), capk = EllipK(m);
    const long double v0 = capk * ArcJacSc1(1 / eps, ck1 * ck1) / (n * EllipK(ck1 * ck1));
    const Jacobi v = EllipJ(v0, 1 - m);
    for (int j = 1 - n % 2; j < n; j += 2) {
      const Jacobi u = EllipJ(j * capk / n, m);
      if (std::fabs(u.sn) > 1e-12L) {
        const double im = double(1 / (std::sqrt(m) * u.sn));
        z.push_back(cd(0, im)), z.push_back(cd(0, -im));
      }
      const long double den = 1 - (u.dn * v.sn) * (u.dn * v.sn);
      const cd pole(double(-(u.cn * u.dn * v.sn * v.cn) / den), double(-(u.sn * v.dn) / den));
      p.push_back(pole);
      if (std::fabs(pole.imag()) > 1e-12) p.push_back(std::conj(pole));
    }
  } else {  // Bessel: roots of the reverse Bessel polynomial (Aberth's iteration in long double), scaled
    std::vector<long double> c(size_t(n) + 1);  // c[k] s^k
    for (int k = 0; k <= n; ++k) {
      long double v = 1;  // (2n - k)! / (2^(n - k) k! (n - k)!)
      for (int i = n + 1; i <= 2 * n - k; ++i) v *= i;
      for (int i = n - k + 1; i <= n; ++i) v *= i;
      for (int i = 2; i <= k; ++i) v /= i;
      for (int i = 0; i < n - k; ++i) v /= 2;
      c[size_t(k)] = v;
    }
    const long double scale = RootN(c[0], unsigned(n));
    std::vector<cl> r;
    for (int k = 0; k < n; ++k) {
      const cd e = Polar(2 * kPi * k / n + 0.4);
      r.push_back(scale * cl(e.real(), e.imag()));
    }
    for (int it = 0; it < 200; ++it) {
      for (int k = 0; k < n; ++k) {
        cl f = 0, df = 0;
        for (int i = n; i >= 0; --i) df = df * r[size_t(k)] + f, f = f * r[size_t(k)] + c[size_t(i)];
        if (f == cl(0)) continue;
        const cl w = f / df;
        cl s = 0;
        for (int j = 0; j < n; ++j)
          if (j != k) s += 1.0L / (r[size_t(k)] - r[size_t(j)]);
        r[size_t(k)] -= w / (1.0L - w * s);
      }
    }
    for (const cl& v : r) {
      const cl q = v / scale;
      if (std::fabs(q.imag()) < 1e-12L) p.push_back(cd(double(q.real()), 0));
      else if (q.imag() > 0) p.push_back(cd(double(q.real()), double(q.imag()))), p.push_back(cd(double(q.real()), -double(q.imag())));
    }
  }
}

enum class Band { kLow, kHigh, kPass, kStop };
inline const char* BandName(Band b) {
  const char* const names[] = {"low", "high", "band-pass", "band-stop"};
  return names[int(b)];
}

inline Seq RealPoly(const Seq& roots) {
  Seq v = Poly(roots);
  for (cd& c : v) c = c.real();
  return v;
}

// How a design's zeros and poles go into biquad sections (its direct form is the same in each):
// - kNearest: the poles nearest the unit circle first, each group (a conjugate pair, or real poles two by two in
//   increasing order, an odd one alone) with the nearest unused zero group;
// - kReversed: those sections in the opposite order (the poles nearest the circle last, the order of scipy's
//   zpk2sos);
// - kKeepOdd: of an odd number of real poles the one nearest the circle alone in the first section, with the real
//   zero nearest it alone (a first-order section); the other real roots two by two; then the poles nearest the
//   circle first, each group with the nearest unused zero group of its size;
// - kShuffled: kNearest's sections in an order drawn from a seed.
// The gain is in the first section of every order.
enum class Pairing { kNearest, kReversed, kKeepOdd, kShuffled };
inline const char* PairingName(Pairing p) {
  const char* const names[] = {"nearest", "reversed", "keep-odd", "shuffled"};
  return names[int(p)];
}

// A real filter's roots in groups with an odd real root alone, first: the one nearest `near`, or without it the
// one nearest the unit circle; the conjugate pairs (the one above the axis first), then the other real roots two by
// two in increasing order.
inline std::vector<Seq> OddAlone(const Seq& r, const cd* near) {
  std::vector<Seq> out;
  Seq real;
  for (const cd& v : r) {
    if (std::fabs(v.imag()) < 1e-12) real.push_back(v.real());
    else if (v.imag() > 0) out.push_back({v, std::conj(v)});
  }
  std::sort(real.begin(), real.end(), [](cd x, cd y) { return x.real() < y.real(); });
  if (real.size() % 2 == 1) {
    size_t at = 0;
    for (size_t i = 1; i < real.size(); ++i)
      if (near ? Mag(real[i] - *near) < Mag(real[at] - *near) : Mag(real[i]) > Mag(real[at])) at = i;
    out.insert(out.begin(), Seq{real[at]});
    real.erase(real.begin() + long(at));
  }
  for (size_t i = 0; i + 1 < real.size(); i += 2) out.push_back({real[i], real[i + 1]});
  return out;
}

// Direct form and biquad sections from z-plane zeros and poles (conjugate pairs or real), the gain set to 1 at
// e^{i ref}, the sections paired and ordered as `pairing` says (`shuffle`: the seed of kShuffled's order). rootGain:
// the gain from the roots' distances to e^{i ref} (|A| / |B| = prod |e^{i ref} - p| / prod |e^{i ref} - z|, as
// close at every order), else from the direct form's polynomials at e^{i ref} (as the road sweeps' designs are
// made: of high orders whose poles crowd near e^{i ref}, those sums cancel, and the gain is off, at times by
// orders of magnitude).
inline Design FromZeros(const std::string& name, const Seq& zd, const Seq& pd, double ref,
                        const std::vector<double>& edges, Pairing pairing = Pairing::kNearest, unsigned shuffle = 0,
                        bool rootGain = false) {
  Design d;
  d.name = name, d.poles = pd, d.edges = edges;
  d.a = RealPoly(pd), d.b = RealPoly(zd);
  const cd at = Polar(ref);
  double gain = Mag(Eval(d.a, at)) / Mag(Eval(d.b, at));
  if (rootGain) {
    gain = 1;
    for (const cd& p : pd) gain *= Mag(at - p);
    for (const cd& z : zd) gain /= Mag(at - z);
  }
  for (cd& v : d.b) v *= gain;
  const bool keepOdd = pairing == Pairing::kKeepOdd;
  std::vector<Seq> pp = keepOdd ? OddAlone(pd, nullptr) : PolePairs(pd);
  const bool lone = keepOdd && !pp.empty() && pp[0].size() == 1;
  std::vector<Seq> zp = lone ? OddAlone(zd, &pp[0][0]) : PolePairs(zd);
  std::stable_sort(pp.begin() + long(lone), pp.end(), [](const Seq& x, const Seq& y) { return Mag(x[0]) > Mag(y[0]); });
  std::vector<bool> used(zp.size(), false);
  std::vector<std::pair<Seq, Seq>> made;  // each section's b and a
  for (size_t s = 0; s < pp.size(); ++s) {
    size_t best = zp.size();
    for (int sized = keepOdd; sized >= 0 && best == zp.size(); --sized) {
      double dist = INFINITY;
      for (size_t j = 0; j < zp.size(); ++j) {
        if (sized && zp[j].size() != pp[s].size()) continue;
        if (!used[j] && Mag(zp[j][0] - pp[s][0]) < dist) dist = Mag(zp[j][0] - pp[s][0]), best = j;
      }
    }
    Seq bs = {1.0};
    if (best < zp.size()) used[best] = true, bs = RealPoly(zp[best]);
    Seq as = RealPoly(pp[s]);
    bs.resize(3, 0.0), as.resize(3, 0.0);
    made.emplace_back(bs, as);
  }
  if (pairing == Pairing::kReversed) std::reverse(made.begin(), made.end());
  if (pairing == Pairing::kShuffled) {
    std::mt19937 g(shuffle);
    for (size_t i = made.size(); i > 1; --i) std::swap(made[i - 1], made[g() % i]);
  }
  for (size_t s = 0; s < made.size(); ++s) {
    Seq six;
    for (int k = 0; k < 3; ++k) six.push_back(made[s].first[size_t(k)] * (s == 0 ? gain : 1.0));
    for (int k = 0; k < 3; ++k) six.push_back(made[s].second[size_t(k)]);
    d.sections.push_back(six);
  }
  // Zero pairs left over (more zeros than poles do not occur in these designs) would be lost: none are.
  return d;
}

// A standard design's zeros and poles in the z plane, the frequency its gain is 1 at, its band edges and its name:
// prototype (rp dB ripple, rs dB stopband where the type has them), frequency transform (cutoffs f1 < f2 as fractions
// of the Nyquist frequency, prewarped), bilinear transform z = (2 + s) / (2 - s).
struct Roots {
  Seq z, p;
  double ref = 0;
  std::vector<double> edges;
  std::string name;
};
inline Roots StandardRoots(Proto type, Band band, int n, double f1, double f2 = 0, double rp = 1, double rs = 40) {
  Seq z, p;
  Prototype(type, n, z, p, rp, rs);
  const double w1 = 2 * Mpfr(mpfr_tan, kPi * f1 / 2);
  Seq za, pa;
  size_t atZero = 0;  // analog zeros at s = 0
  Roots out;
  out.edges = {kPi * f1};
  if (band == Band::kLow || band == Band::kHigh) {
    for (const cd& v : z) za.push_back(band == Band::kLow ? w1 * v : w1 / v);
    for (const cd& v : p) pa.push_back(band == Band::kLow ? w1 * v : w1 / v);
    if (band == Band::kHigh) atZero = p.size() - z.size(), out.ref = kPi;
  } else {
    const double w2 = 2 * Mpfr(mpfr_tan, kPi * f2 / 2);
    const double w0 = std::sqrt(w1 * w2), bw = w2 - w1;
    out.edges.push_back(kPi * f2);
    auto split = [&](const cd& r, Seq& o) {  // the two roots of s^2 - r s + w0^2
      const cd disc = Sqrt(r * r - 4 * w0 * w0);
      o.push_back((r + disc) / 2.0), o.push_back((r - disc) / 2.0);
    };
    if (band == Band::kPass) {
      for (const cd& v : z) split(v * bw, za);
      for (const cd& v : p) split(v * bw, pa);
      atZero = p.size() - z.size();
      out.ref = 2 * Mpfr(mpfr_atan, w0 / 2);
    } else {
      for (const cd& v : z) split(bw / v, za);
      for (const cd& v : p) split(bw / v, pa);
      for (size_t i = z.size(); i < p.size(); ++i) za.push_back(cd(0, w0)), za.push_back(cd(0, -w0));
    }
  }
  for (const cd& v : pa) out.p.push_back((2.0 + v) / (2.0 - v));
  for (const cd& v : za) out.z.push_back((2.0 + v) / (2.0 - v));
  for (size_t i = 0; i < atZero; ++i) out.z.push_back(1.0);
  while (out.z.size() < out.p.size()) out.z.push_back(-1.0);
  char name[160];
  if (band == Band::kLow || band == Band::kHigh)
    std::snprintf(name, sizeof name, "%s %s order %d at %g", ProtoName(type), BandName(band), n, f1);
  else
    std::snprintf(name, sizeof name, "%s %s order %d at %g..%g", ProtoName(type), BandName(band), 2 * n, f1, f2);
  out.name = name;
  const bool ripple = type == Proto::kCheby1 || type == Proto::kEllip;
  const bool stop = type == Proto::kCheby2 || type == Proto::kEllip;
  if (ripple && rp != 1) std::snprintf(name, sizeof name, " rp %g dB", rp), out.name += name;
  if (stop && rs != 40) std::snprintf(name, sizeof name, " rs %g dB", rs), out.name += name;
  return out;
}
inline Design MakeStandard(Proto type, Band band, int n, double f1, double f2 = 0, double rp = 1, double rs = 40,
                           Pairing pairing = Pairing::kNearest, unsigned shuffle = 0, bool rootGain = false) {
  const Roots r = StandardRoots(type, band, n, f1, f2, rp, rs);
  return FromZeros(r.name, r.z, r.p, r.ref, r.edges, pairing, shuffle, rootGain);
}

// A biquad b0, b1, b2, 1, a1, a2 (already divided by a0) as a design of one section.
inline Design FromBiquad(const std::string& name, const double t[6], std::vector<double> edges) {
  Design d;
  d.name = name;
  d.b = {t[0], t[1], t[2]}, d.a = {1.0, t[4], t[5]};
  d.sections = {{t[0], t[1], t[2], 1.0, t[4], t[5]}};
  const cd disc = Sqrt(cd(t[4] * t[4] - 4 * t[5]));
  d.poles = {(-t[4] + disc) / 2.0, (-t[4] - disc) / 2.0};
  d.edges = std::move(edges);
  return d;
}

// A cascade of biquad sections b0, b1, b2, 1, a1, a2 (real, or complex for a design with complex taps of its own)
// as a design: the direct form the product of the sections (to the order of the longer of b and a, the trailing
// taps both have 0 left out), the poles each section's roots (none for a section's a1 = a2 = 0, one for a2 = 0).
inline Seq Times(const Seq& x, const Seq& y) {
  Seq out(x.size() + y.size() - 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j) out[i + j] += x[i] * y[j];
  return out;
}
inline Design FromSections(const std::string& name, const std::vector<Seq>& sections, std::vector<double> edges,
                           bool complex = false) {
  Design d;
  d.name = name, d.sections = sections, d.edges = std::move(edges), d.complex = complex;
  d.b = {1.0}, d.a = {1.0};
  for (const Seq& s : sections) {
    d.b = Times(d.b, {s[0], s[1], s[2]}), d.a = Times(d.a, {s[3], s[4], s[5]});
    if (s[5] != 0.0) {
      const cd disc = Sqrt(s[4] * s[4] - 4.0 * s[5]);
      d.poles.push_back((-s[4] + disc) / 2.0), d.poles.push_back((-s[4] - disc) / 2.0);
    } else if (s[4] != 0.0) {
      d.poles.push_back(-s[4]);
    }
  }
  while (d.a.size() > 1 && d.a.back() == 0.0 && d.b.back() == 0.0) d.a.pop_back(), d.b.pop_back();
  return d;
}

// Two-pole resonator (poles r e^{+-i theta}, zeros at +-1, unit gain at theta) and notch (zeros on the unit circle
// at the poles' angle, unit gain half the band away), theta = turn * pi; S resonators in cascade at angles theta,
// 1.3 theta, 1.6 theta ... when sections > 1.
inline Design MakeResonator(bool notch, double r, double turn, int sections = 1) {
  Seq z, p;
  for (int s = 0; s < sections; ++s) {
    const cd e = Polar(kPi * turn * (1 + 0.3 * s));
    p.push_back(r * e), p.push_back(r * std::conj(e));
    if (notch) z.push_back(e), z.push_back(std::conj(e));
    else z.push_back(1.0), z.push_back(-1.0);
  }
  char name[128];
  std::snprintf(name, sizeof name, "%s r=%.6g at %g turn%s", notch ? "notch" : "resonator", r, turn / 2,
                sections > 1 ? (" x" + std::to_string(sections)).c_str() : "");
  const double ref = notch ? (turn < 0.5 ? kPi : 0.0) : kPi * turn;
  return FromZeros(name, z, p, ref, {kPi * turn});
}

// The audio equaliser's biquads at 48 kHz (the usual cookbook formulas): peaking, low shelf, high shelf; a shelf
// with slope S > 0 takes its alpha from S (sin w0 / 2 sqrt((A + 1/A) (1/S - 1) + 2)) instead of from q.
enum class Eq { kPeak, kLowShelf, kHighShelf };
inline Design MakeEq(Eq type, double hz, double q, double db, double slope = 0) {
  const bool sloped = slope > 0 && type != Eq::kPeak;
  const double A = Mpfr(mpfr_exp10, db / 40), w0 = 2 * kPi * hz / 48000;
  const double cs = Mpfr(mpfr_cos, w0);
  const double alpha = sloped ? Mpfr(mpfr_sin, w0) / 2 * std::sqrt((A + 1 / A) * (1 / slope - 1) + 2)
                              : Mpfr(mpfr_sin, w0) / (2 * q);
  const double sa = 2 * std::sqrt(A) * alpha;
  double b0, b1, b2, a0, a1, a2;
  if (type == Eq::kPeak) {
    b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
  } else if (type == Eq::kLowShelf) {
    b0 = A * ((A + 1) - (A - 1) * cs + sa), b1 = 2 * A * ((A - 1) - (A + 1) * cs);
    b2 = A * ((A + 1) - (A - 1) * cs - sa);
    a0 = (A + 1) + (A - 1) * cs + sa, a1 = -2 * ((A - 1) + (A + 1) * cs), a2 = (A + 1) + (A - 1) * cs - sa;
  } else {
    b0 = A * ((A + 1) + (A - 1) * cs + sa), b1 = -2 * A * ((A - 1) + (A + 1) * cs);
    b2 = A * ((A + 1) + (A - 1) * cs - sa);
    a0 = (A + 1) - (A - 1) * cs + sa, a1 = 2 * ((A - 1) - (A + 1) * cs), a2 = (A + 1) - (A - 1) * cs - sa;
  }
  const double t[6] = {b0 / a0, b1 / a0, b2 / a0, 1, a1 / a0, a2 / a0};
  char name[128];
  const char* const kind[] = {"peak", "low shelf", "high shelf"};
  if (sloped) std::snprintf(name, sizeof name, "%s %g Hz S %g %+g dB", kind[int(type)], hz, slope, db);
  else std::snprintf(name, sizeof name, "%s %g Hz Q %g %+g dB", kind[int(type)], hz, q, db);
  return FromBiquad(name, t, {w0});
}

// DC blocker y[n] = x[n] - x[n-1] + p y[n-1].
inline Design MakeDcBlocker(double pole) {
  Design d;
  char name[64];
  std::snprintf(name, sizeof name, "dc blocker %g", pole);
  d.name = name;
  d.b = {1.0, -1.0}, d.a = {1.0, -pole};
  d.sections = {{1.0, -1.0, 0.0, 1.0, -pole, 0.0}};
  d.poles = {pole};
  d.edges = {1 - pole};
  return d;
}

// The designs of the road sweeps: `kFull` the road sweep tool's many; `kTest` the plain build's test (the standard
// Butterworth and Chebyshev grid of orders 2 to 8 and cutoffs 0.002 to 0.45 in full, a few higher orders, and
// fewer of the other families); `kLight` the sanitizer build's few of each family.
enum class Sweep { kLight, kTest, kFull };
inline std::vector<Design> SweepDesigns(Sweep size) {
  using V = std::vector<double>;
  using N = std::vector<int>;
  const bool full = size == Sweep::kFull, light = size == Sweep::kLight;
  auto pick = [size](const auto& l, const auto& t, const auto& f) {
    return size == Sweep::kLight ? l : size == Sweep::kTest ? t : f;
  };
  std::vector<Design> out;
  const V grid = {0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.45};
  // Butterworth and Chebyshev I and II, low- and high-pass.
  for (Proto t : {Proto::kButter, Proto::kCheby1, Proto::kCheby2})
    for (Band b : {Band::kLow, Band::kHigh}) {
      for (int n : pick(N{2, 4, 8}, N{2, 3, 4, 6, 8}, N{2, 3, 4, 5, 6, 8}))
        for (double f : pick(V{0.002, 0.1, 0.45}, grid, V{0.002, 0.005, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.45}))
          out.push_back(MakeStandard(t, b, n, f));
      for (int n : pick(N{12}, N{12, 16}, N{11, 12, 16}))
        for (double f : pick(V{0.01}, V{0.01, 0.1}, V{0.002, 0.005, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.45}))
          out.push_back(MakeStandard(t, b, n, f));
    }
  // Elliptic and Bessel, low- and high-pass.
  for (Proto t : {Proto::kEllip, Proto::kBessel})
    for (Band b : {Band::kLow, Band::kHigh})
      for (int n : pick(N{4}, N{2, 4, 8}, N{2, 3, 4, 5, 6, 8, 11, 12, 16}))
        for (double f : pick(V{0.01}, V{0.002, 0.03, 0.45}, V{0.002, 0.005, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.45})) {
          if (t == Proto::kBessel && n > 10) continue;  // the Bessel polynomial's roots: orders to 10
          out.push_back(MakeStandard(t, b, n, f));
        }
  if (!full) out.push_back(MakeStandard(Proto::kEllip, Band::kLow, 11, 0.03));
  // An odd order whose sections' held rounding at 0 passes the later sections where the alternating input does not.
  if (size == Sweep::kTest) out.push_back(MakeStandard(Proto::kEllip, Band::kLow, 3, 0.05));
  // Band-pass and band-stop (digital order twice the prototype's).
  using Bands = std::vector<std::pair<double, double>>;
  for (Proto t : {Proto::kButter, Proto::kCheby1, Proto::kCheby2, Proto::kEllip, Proto::kBessel})
    for (Band b : {Band::kPass, Band::kStop})
      for (int n : pick(N{2}, N{2, 4}, N{2, 3, 4}))
        for (const auto& f : pick(Bands{{0.2, 0.3}}, n == 2 ? Bands{{0.01, 0.02}, {0.2, 0.3}} : Bands{{0.05, 0.1}},
                                  Bands{{0.01, 0.02}, {0.05, 0.1}, {0.2, 0.3}, {0.1, 0.5}, {0.4, 0.45}}))
          out.push_back(MakeStandard(t, b, n, f.first, f.second));
  // Resonators and notches, poles to 1e-4 from the unit circle, angles to a quarter turn and beyond.
  for (bool notch : {false, true})
    for (double r : pick(V{1 - 1e-4, 0.9}, V{1 - 1e-4, 0.9995, 0.999, 0.99, 0.9},
                         V{1 - 1e-4, 1 - 3e-4, 0.9995, 0.999, 0.995, 0.99, 0.95, 0.9}))
      for (double t : pick(V{0.01, 0.5}, V{0.002, 0.05, 0.5, 0.9}, V{0.002, 0.01, 0.1, 0.25, 0.5, 0.75, 0.95}))
        out.push_back(MakeResonator(notch, r, t));
  for (int sections : {2, 4})
    for (double r : {0.9, 0.99})
      for (double t : pick(V{0.25}, V{0.25}, V{0.05, 0.25})) out.push_back(MakeResonator(false, r, t, sections));
  // The audio equaliser's sections at 48 kHz.
  const V gains = pick(V{-18, 6}, V{-18, -3, 6, 18}, V{-18, -6, -3, 3, 6, 18});
  for (double f : pick(V{20, 1000}, V{20, 1000, 20000}, V{20, 100, 1000, 5000, 20000}))
    for (double q : pick(V{1.4, 30}, V{0.5, 1.4, 30}, V{0.5, 1.4, 5, 30}))
      for (double g : light ? V{-18, 6} : size == Sweep::kTest ? V{-18, 6} : gains) out.push_back(MakeEq(Eq::kPeak, f, q, g));
  if (size == Sweep::kTest)
    for (double g : {-3.0, 3.0}) out.push_back(MakeEq(Eq::kPeak, 1000, 5, g));
  for (Eq e : {Eq::kLowShelf, Eq::kHighShelf})
    for (double f : pick(V{20, 20000}, V{20, 2000, 20000}, V{20, 200, 2000, 20000}))
      for (double q : pick(V{0.707}, V{0.707}, V{0.5, 0.707}))
        for (double g : pick(V{6}, V{-18, 3, 18}, gains)) out.push_back(MakeEq(e, f, q, g));
  // DC blockers.
  for (double p : pick(V{0.995, 0.9999}, V{0.995, 0.999, 0.9995, 0.9999}, V{0.995, 0.999, 0.9995, 0.9999}))
    out.push_back(MakeDcBlocker(p));
  return out;
}

// The angle of the pole nearest the unit circle (upper half plane; anywhere for complex taps of the design's own).
inline double PoleAngle(const Design& d) {
  double best = -1, angle = 0;
  for (const cd& p : d.poles) {
    if (p.imag() < 0 && !d.complex) continue;
    const double m = Mag(p);
    if (m > best) best = m, angle = Mpfr2Atan(p.imag(), p.real());
  }
  return angle;
}

// ---- Signals -------------------------------------------------------------------------------------------------------

// The sweeps' inputs, every sample held exactly in single precision. Complex data are the real inputs' analogues
// turned by 0.3 rad per sample with the complex taps (a tone of frequency w at w + 0.3; noise complex).
struct Input {
  std::string name;
  Seq x;
  bool draw = false;  // one of Inputs' more draws, beyond the test's own inputs
};
// e^{i w n}, n = 0..L-1, by multiplying by e^{i w} (from MPFR) sample after sample.
inline Seq Tone(double w, size_t L) {
  Seq v(L);
  const cd step = Polar(w);
  cd p = 1.0;
  for (size_t i = 0; i < L; ++i, p *= step) v[i] = p;
  return v;
}
inline Seq RoundTo32(Seq v, bool complex) {
  for (cd& s : v) s = cd(F32(s.real()), complex ? F32(s.imag()) : 0.0);
  return v;
}
// A chirp sweeping 0 to the Nyquist frequency: phase pi n^2 / (2L); its values from MPFR, made once per kind.
inline const Seq& Chirp(bool complex, size_t L) {
  static const Seq made[2] = {
      [L] {
        Seq v(L);
        for (size_t i = 0; i < L; ++i) v[i] = Mpfr(mpfr_sin, kPi * double(i) * double(i) / (2.0 * double(L)));
        return RoundTo32(v, false);
      }(),
      [L] {
        Seq v(L);
        for (size_t i = 0; i < L; ++i) v[i] = Polar(kPi * double(i) * double(i) / (2.0 * double(L)) + 0.3 * double(i));
        return RoundTo32(v, true);
      }()};
  return made[complex];
}
// draws: that many more sizes of each held input (spread over [0.05, 1)) and as many more noises, each one more draw
// of the roads' rounding (the sweep tool's --draws; the tests take none).
inline std::vector<Input> Inputs(const Design& d, bool complex, size_t L, unsigned seed, int draws = 0) {
  std::vector<Input> in;
  const Seq turn = complex ? Tone(0.3, L) : Seq(L, 1.0);
  auto tone = [&](double w, double scale) {  // real: scale sin(w n); complex: scale e^{i (w + 0.3) n}
    Seq v = Tone(w + (complex ? 0.3 : 0.0), L);
    for (cd& s : v) s = complex ? scale * s : cd(scale * s.imag(), 0);
    return RoundTo32(v, complex);
  };
  auto shaped = [&](auto f) {  // f(n) turned
    Seq v(L);
    for (size_t i = 0; i < L; ++i) v[i] = f(i) * turn[i];
    return RoundTo32(v, complex);
  };
  char name[64];
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Seq noise(L);
  for (cd& v : noise) v = cd(u(g), complex ? u(g) : 0.0f);
  in.push_back({"noise", noise});
  Seq high = shaped([](size_t) { return 100.0; });
  for (size_t i = 0; i < L; ++i) high[i] += noise[i];
  in.push_back({"100 + noise", RoundTo32(high, complex)});
  in.push_back({"slow sine 0.003", tone(0.003, 1.0)});
  in.push_back({"slow sine 0.03", tone(0.03, 1.0)});
  in.push_back({"steps", shaped([](size_t i) { return i < 1000 ? 0.0 : i < 3500 ? 1.0 : -0.5; })});
  in.push_back({"impulses", shaped([](size_t i) { return i == 0 || i == 3001 ? 1.0 : 0.0; })});
  // The held inputs: a constant, the alternating input and cos(pi n / 2), held with the four-sample period of the
  // block method's steps.
  auto constant = [&](double a) { return shaped([a](size_t) { return a; }); };
  auto alternating = [&](double a) { return shaped([a](size_t i) { return i & 1 ? -a : a; }); };
  auto quarterTurn = [&](double a) { return shaped([a](size_t i) { return i % 4 == 0 ? a : i % 4 == 2 ? -a : 0.0; }); };
  in.push_back({"alternating", alternating(0.7)});
  in.push_back({"quarter turn", quarterTurn(1.0)});
  // A held input's rounding repeats exactly, so each size of it is one fixed draw of that rounding: two more sizes.
  auto heldAt = [&](double a, bool draw) {
    std::snprintf(name, sizeof name, " %g", a);
    in.push_back({"constant" + std::string(name), constant(a), draw});
    in.push_back({"alternating" + std::string(name), alternating(a), draw});
    in.push_back({"quarter turn" + std::string(name), quarterTurn(a), draw});
  };
  for (double a : {0.3, 0.9}) heldAt(a, false);
  for (int k = 1; k <= draws; ++k) {
    heldAt(double(float(0.05 + 0.95 * k / (draws + 1.0))), true);
    Seq more(L);
    for (cd& v : more) v = cd(u(g), complex ? u(g) : 0.0f);
    in.push_back({"noise " + std::to_string(k + 1), more, true});
  }
  const double pole = PoleAngle(d);
  std::snprintf(name, sizeof name, "tone at the poles %.6g", pole);
  in.push_back({name, pole == 0 ? shaped([](size_t) { return 1.0; }) : tone(pole, 1.0)});
  for (double e : d.edges) {
    std::snprintf(name, sizeof name, "tone at the edge %.6g", e);
    in.push_back({name, tone(e, 1.0)});
  }
  in.push_back({"chirp", Chirp(complex, L)});
  return in;
}

// The held-out judging's inputs (tools/iir_road_sweep.cpp --judge issue and the held-out test): noise; noise over a
// constant of 1000; a chirp; an impulse; a step (0, then 1 from sample 1000); a square wave of +-1 (half-period drawn
// from 4 to 256 samples); a tone at the pole nearest the unit circle; silence, then a burst of noise (samples 3000
// to 3999), then silence; noise at 1e-20; and the held inputs (a constant, the alternating input, cos(pi n / 2)) at
// the sizes 0.3, 0.7, 0.9 and one drawn from [0.05, 1). The noises, the square wave's period and the drawn size come
// from the design's seed. Complex data turned by 0.3 rad per sample, as Inputs' are.
inline std::vector<Input> HeldOutInputs(const Design& d, bool complex, size_t L) {
  std::vector<Input> in;
  const Seq turn = complex ? Tone(0.3, L) : Seq(L, 1.0);
  auto shaped = [&](auto f) {  // f(n) turned
    Seq v(L);
    for (size_t i = 0; i < L; ++i) v[i] = f(i) * turn[i];
    return RoundTo32(v, complex);
  };
  std::mt19937 g(d.seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto noise = [&] {
    Seq v(L);
    for (cd& x : v) {
      const float re = u(g);  // the real part drawn first
      x = cd(re, complex ? u(g) : 0.0f);
    }
    return v;
  };
  const Seq n1 = noise(), n2 = noise(), n3 = noise(), n4 = noise();
  const size_t half = 4 + g() % 253;
  const double size = double(float(0.05 + 0.95 * std::uniform_real_distribution<double>(0, 1)(g)));
  in.push_back({"noise", n1});
  Seq high = shaped([](size_t) { return 1000.0; });
  for (size_t i = 0; i < L; ++i) high[i] += n2[i];
  in.push_back({"1000 + noise", RoundTo32(high, complex)});
  in.push_back({"chirp", Chirp(complex, L)});
  in.push_back({"impulse", shaped([](size_t i) { return i == 0 ? 1.0 : 0.0; })});
  in.push_back({"step", shaped([](size_t i) { return i < 1000 ? 0.0 : 1.0; })});
  char name[64];
  std::snprintf(name, sizeof name, "square wave %zu", 2 * half);
  in.push_back({name, shaped([half](size_t i) { return (i / half) % 2 ? -1.0 : 1.0; })});
  const double pole = PoleAngle(d);
  std::snprintf(name, sizeof name, "tone at the pole %.6g", pole);
  if (pole == 0) {
    in.push_back({name, shaped([](size_t) { return 1.0; })});
  } else {
    Seq v = Tone(pole + (complex ? 0.3 : 0.0), L);
    for (cd& x : v) x = complex ? x : cd(x.imag(), 0);
    in.push_back({name, RoundTo32(v, complex)});
  }
  Seq burst(L, 0.0);
  for (size_t i = 3000; i < 4000 && i < L; ++i) burst[i] = n3[i];
  in.push_back({"silence, a burst", burst});
  Seq tiny(L);
  for (size_t i = 0; i < L; ++i) tiny[i] = 1e-20 * n4[i];
  in.push_back({"noise at 1e-20", RoundTo32(tiny, complex)});
  for (double a : {0.3, 0.7, 0.9, size}) {
    std::snprintf(name, sizeof name, " %.6g", a);
    in.push_back({"constant" + std::string(name), shaped([a](size_t) { return a; })});
    in.push_back({"alternating" + std::string(name), shaped([a](size_t i) { return i & 1 ? -a : a; })});
    in.push_back({"quarter turn" + std::string(name),
                  shaped([a](size_t i) { return i % 4 == 0 ? a : i % 4 == 2 ? -a : 0.0; })});
  }
  return in;
}

// ---- Records of the sweeps -----------------------------------------------------------------------------------------

// The taps a record holds (each filter's b0..bN, a0..aN: the direct form, or each section), turned for complex
// data, rounded to the tap type; empty where a filter the record holds is unstable.
inline std::vector<Seq> HeldTaps(const Design& d, bool cascade, bool complex, bool wide) {
  auto held = [&](const Seq& v) {
    Seq out;
    for (const cd& x : v) {
      const double im = complex ? x.imag() : 0.0;
      out.push_back(wide ? cd(x.real(), im) : cd(F32(x.real()), F32(im)));
    }
    return out;
  };
  std::vector<Seq> filters;
  if (cascade) {
    for (const Seq& s : d.sections) filters.push_back(held(complex ? Turn(s, 3) : s));
  } else {
    Seq taps = complex ? Turn(d.b, d.b.size()) : d.b;
    Seq a = complex ? Turn(d.a, d.a.size()) : d.a;
    taps.resize(a.size(), 0.0);  // b to the order of a
    taps.insert(taps.end(), a.begin(), a.end());
    filters.push_back(held(taps));
  }
  for (const Seq& t : filters)
    if (!Stable(Seq(t.begin() + long(t.size() / 2), t.end()))) return {};
  return filters;
}

// The recurrence in long double on the held taps (a0 = 1), each filter in turn at every sample (transposed direct
// form II).
inline Seq Recurrence(const std::vector<Seq>& filters, const Seq& x) {
  struct Filter {
    size_t N;
    std::vector<double> br, bi, ar, ai;  // the held taps, exact in double
    std::vector<long double> dr, di;
  };
  bool complex = false;
  for (const cd& v : x) complex = complex || v.imag() != 0;
  std::vector<Filter> fs;
  for (const Seq& t : filters) {
    Filter f;
    f.N = t.size() / 2 - 1;
    for (size_t k = 0; k <= f.N; ++k) {
      f.br.push_back(t[k].real()), f.bi.push_back(t[k].imag());
      f.ar.push_back(t[f.N + 1 + k].real()), f.ai.push_back(t[f.N + 1 + k].imag());
      complex = complex || t[k].imag() != 0 || t[f.N + 1 + k].imag() != 0;
    }
    f.dr.assign(f.N + 1, 0.0L), f.di.assign(f.N + 1, 0.0L);
    fs.push_back(std::move(f));
  }
  Seq y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    long double ur = x[n].real(), ui = x[n].imag();
    for (Filter& f : fs) {
      const double* const br = f.br.data();
      const double* const ar = f.ar.data();
      long double* const dr = f.dr.data();
      if (!complex) {
        const long double o = br[0] * ur + dr[0];
        for (size_t i = 0; i < f.N; ++i) dr[i] = br[i + 1] * ur - ar[i + 1] * o + dr[i + 1];
        ur = o;
        continue;
      }
      const double* const bi = f.bi.data();
      const double* const ai = f.ai.data();
      long double* const di = f.di.data();
      const long double orr = br[0] * ur - bi[0] * ui + dr[0], oi = br[0] * ui + bi[0] * ur + di[0];
      for (size_t i = 0; i < f.N; ++i) {
        dr[i] = br[i + 1] * ur - bi[i + 1] * ui - (ar[i + 1] * orr - ai[i + 1] * oi) + dr[i + 1];
        di[i] = br[i + 1] * ui + bi[i + 1] * ur - (ar[i + 1] * oi + ai[i + 1] * orr) + di[i + 1];
      }
      ur = orr, ui = oi;
    }
    y[n] = cd(double(ur), double(ui));
  }
  return y;
}

// A long call's error against the recurrence, and the sound rule: finite, and within 16 times the error of
// one-sample steps or within 2^-20 of the larger of the input's and the output's peak.
struct Error {
  double err = 0;
  bool finite = true;
};
inline Error Deviates(const Seq& got, const Seq& want) {
  Error e;
  double sq = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const double dr = got[i].real() - want[i].real(), di = got[i].imag() - want[i].imag();
    sq = std::max(sq, dr * dr + di * di);
  }
  for (const cd& v : got) e.finite = e.finite && std::isfinite(v.real()) && std::isfinite(v.imag());
  e.err = e.finite ? std::sqrt(sq) : INFINITY;
  return e;
}
inline double SoundFloor(const Seq& x, const Seq& y) {
  double peak = 0;
  for (const cd& v : x) peak = std::max(peak, Mag(v));
  for (const cd& v : y) peak = std::max(peak, Mag(v));
  return std::ldexp(peak, -20);
}
inline bool Sound(const Error& call, const Error& steps, double floor) {
  return call.finite && (call.err <= 16 * steps.err || call.err <= floor);
}

}  // namespace quillon::test
