// The drawn sets of IIR designs: every parameter of every family drawn from std::mt19937 with a set's seed, one set
// to fit the records' road decision on and another, from a seed the fitting never uses, to judge it on. The families:
// - standard designs (iir_designs.h): Butterworth, Chebyshev I (ripple drawn), Chebyshev II (attenuation drawn),
//   elliptic (both), Bessel; low-, high-, band-pass and band-stop; orders, cutoffs and band edges drawn; the
//   sections paired and ordered every way of Pairing;
// - sections: resonators and notches with poles to 1e-4 from the unit circle (single and in cascades), the audio
//   equaliser's peaking biquads and low and high shelves at 48 kHz (20 Hz to 20 kHz, Q 0.1 to 50, gain +-24 dB, the
//   shelves by Q or by slope S), DC blockers (1 - z^-1) / (1 - p z^-1) with p from 0.9 to 0.9999, one-pole
//   smoothers, scipy's iirpeak and iirnotch sections, random stable sections and cascades of them;
// - the designs real programs run: A- and C-weighting (the analog poles 20.6, 107.7, 737.9 and 12194 Hz, bilinear
//   at 44.1, 48 and 96 kHz), K-weighting (the loudness pre-filter's high shelf, +4 dB near 1.7 kHz, and its RLB
//   high-pass near 38 Hz, from their analog forms), Linkwitz-Riley crossovers (LR2, LR4, LR8, low and high halves),
//   pre- and de-emphasis (coefficient 0.9 to 0.98; FM de-emphasis of 50 and 75 us), fourth-order gammatones (four
//   identical sections, centre 100 Hz to 8 kHz at 16 to 96 kHz), allpass chains (phasers: 4 to 12 first- or
//   second-order sections, poles 0.1 to 0.95), parametric equalisers (3 to 8 peaking and shelving sections), tone
//   detectors (the DTMF frequencies at 8 kHz), anti-alias low-passes (elliptic and Chebyshev I, orders 6 to 12 at
//   0.4 to 0.47 of the Nyquist frequency) and complex shifters (complex taps: a real design turned by an angle,
//   complex one- and two-pole band-passes at any angle).
// Each family draws from its own generator (the set's seed and the family's place), so that a family's count does
// not move the others' draws; each design draws a seed for its inputs (Design::seed). Every transcendental value is
// MPFR's. The sets are stored as data (tools/gen_iir_design_sets.cpp writes tests/filters/data/, iir_design_data.h
// reads it): the designs' arithmetic may differ in the last bits between compilers and processors, the stored
// taps do not.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filters/iir_designs.h"

namespace quillon::test {

// A family's draws.
struct Draws {
  std::mt19937 g;
  double Uniform(double lo, double hi) { return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(g); }
  double LogUniform(double lo, double hi) {
    const double t = Uniform(0, 1);
    return lo * Mpfr(mpfr_exp, t * Mpfr(mpfr_log, hi / lo));
  }
  int Int(int lo, int hi) { return lo + int(g() % unsigned(hi - lo + 1)); }  // lo..hi
  bool Coin() { return g() % 2 == 1; }
  template <typename T>
  T Pick(const std::vector<T>& v) { return v[g() % v.size()]; }
  Pairing AnyPairing() { return Pairing(g() % 4); }
};

inline std::string Format(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// ---- Families beyond iir_designs.h's -------------------------------------------------------------------------------

// scipy's iirnotch and iirpeak: w0 a fraction of the Nyquist frequency, bandwidth w0 / Q at -3 dB.
inline Design MakeIirNotchPeak(bool peak, double w0, double q) {
  const double bw = w0 / q * kPi, w = w0 * kPi;
  const double gain = 1 / (1 + Mpfr(mpfr_tan, bw / 2)), cs = Mpfr(mpfr_cos, w);
  double t[6] = {gain, -2 * gain * cs, gain, 1, -2 * gain * cs, 2 * gain - 1};
  if (peak) t[0] = 1 - gain, t[1] = 0, t[2] = -(1 - gain);
  return FromBiquad(Format("iir%s %.5g Q %.5g", peak ? "peak" : "notch", w0, q), t, {w});
}

// The one-pole smoother y[n] = (1 - a) x[n] + a y[n-1].
inline Design MakeSmoother(double a) {
  return FromSections(Format("smoother %.6g", a), {{1 - a, 0.0, 0.0, 1.0, -a, 0.0}}, {1 - a});
}

// A- and C-weighting: the analog poles (Hz) of the weighting curves, zeros at 0 (four and two), bilinear at fs
// (unwarped, as the standard's digital forms are made), the gain 1 at 1 kHz.
inline Design MakeWeighting(bool a, double fs, Pairing pairing, unsigned shuffle) {
  const double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
  std::vector<double> hz = a ? std::vector<double>{f1, f1, f2, f3, f4, f4} : std::vector<double>{f1, f1, f4, f4};
  Seq zd, pd;
  for (double f : hz) {
    const double v = -2 * kPi * f / fs;
    pd.push_back((2 + v) / (2 - v));
  }
  for (int i = 0; i < (a ? 4 : 2); ++i) zd.push_back(1.0);
  while (zd.size() < pd.size()) zd.push_back(-1.0);
  return FromZeros(Format("%s-weighting at %g Hz, %s", a ? "a" : "c", fs, PairingName(pairing)), zd, pd,
                   2 * kPi * 1000 / fs, {2 * kPi * f1 / fs, 2 * kPi * f4 / fs}, pairing, shuffle, true);
}

// K-weighting, the loudness measurement's pre-filter: the high shelf (+4 dB, 1682 Hz) and the RLB high-pass
// (38.1 Hz) from their analog forms by the bilinear transform at fs, as two sections in either order.
inline Design MakeKWeighting(double fs, bool highPassFirst) {
  const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
  const double k = Mpfr(mpfr_tan, kPi * f0 / fs);
  const double vh = Mpfr(mpfr_exp10, g / 20), vb = MpfrPow(vh, 0.4996667741545416);
  const double a0 = 1 + k / q + k * k;
  const Seq shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 1.0,
                     2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  const double f1 = 38.13547087602444, q1 = 0.5003270373238773;
  const double k1 = Mpfr(mpfr_tan, kPi * f1 / fs), c0 = 1 + k1 / q1 + k1 * k1;
  const Seq high = {1.0, -2.0, 1.0, 1.0, 2 * (k1 * k1 - 1) / c0, (1 - k1 / q1 + k1 * k1) / c0};
  return FromSections(Format("k-weighting at %g Hz, %s first", fs, highPassFirst ? "high-pass" : "shelf"),
                      highPassFirst ? std::vector<Seq>{high, shelf} : std::vector<Seq>{shelf, high},
                      {2 * kPi * f1 / fs, 2 * kPi * f0 / fs});
}

// Linkwitz-Riley crossover halves: a Butterworth design of order m squared (LR2m), the cutoff hz at fs.
inline Design MakeLinkwitzRiley(int m, bool high, double hz, double fs, Pairing pairing, unsigned shuffle) {
  Roots r = StandardRoots(Proto::kButter, high ? Band::kHigh : Band::kLow, m, hz / (fs / 2));
  const Seq z = r.z, p = r.p;
  r.z.insert(r.z.end(), z.begin(), z.end()), r.p.insert(r.p.end(), p.begin(), p.end());
  return FromZeros(Format("linkwitz-riley LR%d %s %.5g Hz at %g Hz, %s", 2 * m, high ? "high" : "low", hz, fs,
                          PairingName(pairing)),
                   r.z, r.p, r.ref, r.edges, pairing, shuffle, true);
}

// First-order FM de-emphasis 1 / (1 + s tau) at fs: by the bilinear transform (a zero at -1) or impulse invariance.
inline Design MakeFmDeemphasis(double tau, double fs, bool bilinear) {
  const std::string name = Format("fm de-emphasis %g us at %g Hz, %s", tau * 1e6, fs, bilinear ? "bilinear" : "exp");
  if (bilinear) {
    const double v = -1 / (tau * fs);
    return FromZeros(name, {-1.0}, {(2 + v) / (2 - v)}, 0, {1 / (tau * fs)}, Pairing::kNearest, 0, true);
  }
  const double a = Mpfr(mpfr_exp, -1 / (tau * fs));
  return FromSections(name, {{1 - a, 0.0, 0.0, 1.0, -a, 0.0}}, {1 / (tau * fs)});
}

// A fourth-order gammatone: four identical sections, each the z-transform of r^n cos(theta n) (poles r e^{+-i
// theta}, a zero at r cos theta), r = e^{-2 pi 1.019 ERB(fc) / fs}, ERB(fc) = 24.7 + 0.108 fc, theta = 2 pi fc / fs;
// each section's gain 1 at theta.
inline Design MakeGammatone(double fc, double fs) {
  const double erb = 24.7 + 0.108 * fc, r = Mpfr(mpfr_exp, -2 * kPi * 1.019 * erb / fs), th = 2 * kPi * fc / fs;
  const double cs = Mpfr(mpfr_cos, th);
  const Seq b = {1.0, -r * cs, 0.0}, a = {1.0, -2 * r * cs, r * r};
  const double g = Mag(Eval(a, Polar(th))) / Mag(Eval(b, Polar(th)));
  const Seq s = {g, -g * r * cs, 0.0, 1.0, -2 * r * cs, r * r};
  return FromSections(Format("gammatone %.5g Hz at %g Hz", fc, fs), {s, s, s, s}, {th});
}

// The parametric equaliser: peaking and shelving sections at 48 kHz in one cascade.
inline Design MakeParametric(Draws& r) {
  const int n = r.Int(3, 8);
  const bool lowShelf = r.Coin(), highShelf = r.Coin();
  std::vector<Seq> sections;
  std::vector<double> edges;
  std::string name = Format("parametric eq of %d", n);
  for (int i = 0; i < n; ++i) {
    const Eq type = i == 0 && lowShelf ? Eq::kLowShelf : i == n - 1 && highShelf ? Eq::kHighShelf : Eq::kPeak;
    const double hz = r.LogUniform(20, 20000), db = r.Uniform(-24, 24);
    const double q = type == Eq::kPeak ? r.LogUniform(0.3, 10) : r.LogUniform(0.4, 1.5);
    const Design d = MakeEq(type, hz, q, db);
    sections.push_back(d.sections[0]), edges.push_back(d.edges[0]);
    name += ", " + d.name;
  }
  return FromSections(name, sections, edges);
}

// Allpass chains (phasers): n first-order sections (c + z^-1) / (1 + c z^-1) (a pole at -c), one or two to a
// section, or n second-order ones (poles r e^{+-i theta}); the coefficients the same in every stage or drawn for each.
inline Design MakeAllpassChain(Draws& r) {
  const int n = r.Int(4, 12);
  const bool second = r.Coin(), same = r.Coin(), paired = !second && r.Coin();
  std::vector<Seq> sections;
  std::vector<double> edges;
  double c = 0, rad = 0, th = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || !same) {
      c = r.Uniform(0.1, 0.95);
      if (r.Coin()) c = -c;
      rad = r.Uniform(0.1, 0.95), th = r.Uniform(0.02, kPi - 0.02);
    }
    if (second) {
      const double a1 = -2 * rad * Mpfr(mpfr_cos, th), a2 = rad * rad;
      sections.push_back({a2, a1, 1.0, 1.0, a1, a2});
      edges.push_back(th);
    } else if (paired && i % 2 == 1) {
      Seq& s = sections.back();  // (c' + z^-1)(c + z^-1) over (1 + c' z^-1)(1 + c z^-1)
      const double c0 = s[0].real();
      s = {c0 * c, c0 + c, 1.0, 1.0, c0 + c, c0 * c};
    } else {
      sections.push_back({c, 1.0, 0.0, 1.0, c, 0.0});
    }
  }
  return FromSections(Format("allpass chain of %d %s-order stages%s%s", n, second ? "second" : "first",
                             same ? ", all alike" : "", paired ? ", two to a section" : ""),
                      sections, edges);
}

// A tone detector: a narrow resonator at one of the DTMF frequencies at 8 kHz (bandwidth bw Hz), as a two-pole
// resonator (zeros at +-1) or an iirpeak section.
inline Design MakeToneDetector(double hz, double bw, bool peak) {
  Design d = peak ? MakeIirNotchPeak(true, hz / 4000, hz / bw)
                  : MakeResonator(false, Mpfr(mpfr_exp, -kPi * bw / 8000), hz / 4000);
  d.name = Format("dtmf %g Hz bw %.4g Hz, %s", hz, bw, peak ? "iirpeak" : "resonator");
  return d;
}

// A real design turned by phi: taps b_k e^{i phi k}, a_k e^{i phi k}, the response moved by phi.
inline Design TurnDesign(const Design& d, double phi) {
  Design t = d;
  t.complex = true;
  t.name = Format("%s turned by %.5g", d.name.c_str(), phi);
  for (size_t k = 0; k < t.b.size(); ++k) t.b[k] *= Polar(phi * double(k));
  for (size_t k = 0; k < t.a.size(); ++k) t.a[k] *= Polar(phi * double(k));
  for (Seq& s : t.sections)
    for (size_t k = 0; k < 6; ++k) s[k] *= Polar(phi * double(k % 3));
  for (cd& p : t.poles) p *= Polar(phi);
  for (double& e : t.edges) e += phi;
  return t;
}

// Complex band-passes at angle theta: one pole r e^{i theta} ((1 - r) / (1 - r e^{i theta} z^-1)), or two poles
// r e^{i (theta +- delta)}, gain 1 at theta.
inline Design MakeComplexBandPass(double r, double theta, bool two, double delta) {
  if (!two) {
    const cd p = r * Polar(theta);
    Design d = FromSections(Format("complex one-pole r=%.6g at %.5g", r, theta), {{1 - r, 0.0, 0.0, 1.0, -p, 0.0}},
                            {theta}, true);
    return d;
  }
  const cd p1 = r * Polar(theta - delta), p2 = r * Polar(theta + delta);
  const Seq a = {1.0, -(p1 + p2), p1 * p2};
  const double g = Mag(Eval(a, Polar(theta)));
  return FromSections(Format("complex two-pole r=%.6g at %.5g +- %.4g", r, theta, delta),
                      {{g, 0.0, 0.0, 1.0, a[1], a[2]}}, {theta}, true);
}

// A random stable section: a conjugate pole pair (radius 1 - 10^-U(0, 4)) or two real poles in (-1, 1); a conjugate
// zero pair or two real zeros anywhere within 1.5; a gain 0.01 to 10.
inline Seq RandomSection(Draws& r) {
  Seq a, b;
  if (r.Coin()) {
    const double rad = 1 - r.LogUniform(1e-4, 1), th = r.Uniform(0, kPi);
    a = {1.0, -2 * rad * Mpfr(mpfr_cos, th), rad * rad};
  } else {
    const double p1 = r.Uniform(-0.9999, 0.9999), p2 = r.Uniform(-0.9999, 0.9999);
    a = {1.0, -(p1 + p2), p1 * p2};
  }
  if (r.Coin()) {
    const double rad = r.Uniform(0, 1.5), th = r.Uniform(0, kPi);
    b = {1.0, -2 * rad * Mpfr(mpfr_cos, th), rad * rad};
  } else {
    const double z1 = r.Uniform(-1.5, 1.5), z2 = r.Uniform(-1.5, 1.5);
    b = {1.0, -(z1 + z2), z1 * z2};
  }
  const double g = r.LogUniform(0.01, 10);
  return {g * b[0], g * b[1], g * b[2], a[0], a[1], a[2]};
}

// ---- The sets ------------------------------------------------------------------------------------------------------

// A family of the sets: its name, its share of a set of 812 designs, and how one is drawn.
struct DesignFamily {
  const char* name;
  int count;
  std::function<Design(Draws&)> draw;
};

inline std::vector<DesignFamily> DesignFamilies() {
  const std::vector<Proto> protos = {Proto::kButter, Proto::kCheby1, Proto::kCheby2, Proto::kEllip, Proto::kBessel};
  auto standard = [protos](Draws& r, bool band) {
    const Proto t = r.Pick(protos);
    const Band b = band ? (r.Coin() ? Band::kPass : Band::kStop) : (r.Coin() ? Band::kLow : Band::kHigh);
    // orders from 1 (elliptic from 2), more of the low ones: 1/n-ish up to 16 (Bessel 10; band designs' prototypes 8)
    int n = int(r.LogUniform(1.5, band ? 9 : 17));
    if (t == Proto::kEllip) n = std::max(n, 2);
    if (t == Proto::kBessel) n = std::min(n, 10);
    const double rp = r.LogUniform(0.01, 3), rs = r.Uniform(20, 100);
    double f1, f2 = 0;
    if (band) {
      f1 = r.LogUniform(0.002, 0.8);
      f2 = std::min(0.95, f1 * (1 + r.LogUniform(0.05, 4)));
    } else {
      f1 = r.LogUniform(0.002, 0.9);
    }
    const Pairing p = r.AnyPairing();
    const unsigned shuffle = r.g();
    Design d = MakeStandard(t, b, n, f1, f2, rp, rs, p, shuffle, true);
    d.name += ", " + std::string(PairingName(p));
    return d;
  };
  const std::vector<double> audio = {44100, 48000, 96000};
  std::vector<DesignFamily> f = {
      // Standard designs (45%).
      {"standard low and high", 230, [standard](Draws& r) { return standard(r, false); }},
      {"standard band", 130, [standard](Draws& r) { return standard(r, true); }},
      // Sections, equalisers, DC blockers, resonators (30%).
      {"resonator", 35,
       [](Draws& r) {
         const double rad = 1 - r.LogUniform(1e-4, 0.1);
         return MakeResonator(false, rad, r.LogUniform(0.001, 0.99));
       }},
      {"notch", 25,
       [](Draws& r) {
         const double rad = 1 - r.LogUniform(1e-4, 0.1);
         return MakeResonator(true, rad, r.LogUniform(0.001, 0.99));
       }},
      {"resonator cascade", 10,
       [](Draws& r) {
         const int s = r.Int(2, 4);
         const double rad = 1 - r.LogUniform(1e-4, 0.1);
         return MakeResonator(false, rad, r.LogUniform(0.001, 0.99 / (1 + 0.3 * (s - 1))), s);
       }},
      {"peak", 30,
       [](Draws& r) {
         const double hz = r.LogUniform(20, 20000), q = r.LogUniform(0.1, 50);
         return MakeEq(Eq::kPeak, hz, q, r.Uniform(-24, 24));
       }},
      {"shelf", 44,
       [](Draws& r) {
         const Eq e = r.Coin() ? Eq::kLowShelf : Eq::kHighShelf;
         const double hz = r.LogUniform(20, 20000), db = r.Uniform(-24, 24);
         if (r.Coin()) return MakeEq(e, hz, 0, db, r.Uniform(0.1, 1));
         return MakeEq(e, hz, r.LogUniform(0.2, 5), db);
       }},
      {"dc blocker", 25, [](Draws& r) { return MakeDcBlocker(1 - r.LogUniform(1e-4, 0.1)); }},
      {"smoother", 15, [](Draws& r) { return MakeSmoother(1 - r.LogUniform(1e-4, 0.5)); }},
      {"iirpeak and iirnotch", 30,
       [](Draws& r) {
         const bool peak = r.Coin();
         const double w0 = r.LogUniform(0.002, 0.98);
         return MakeIirNotchPeak(peak, w0, std::max(w0 / 0.9, r.LogUniform(1, 200)));
       }},
      {"random section", 20,
       [](Draws& r) {
         const Seq s = RandomSection(r);
         return FromSections(Format("random section %.4g %.4g %.4g / 1 %.4g %.4g", s[0].real(), s[1].real(),
                                    s[2].real(), s[4].real(), s[5].real()),
                             {s}, {});
       }},
      {"random cascade", 10,
       [](Draws& r) {
         const int n = r.Int(2, 4);
         std::vector<Seq> s;
         for (int i = 0; i < n; ++i) s.push_back(RandomSection(r));
         return FromSections(Format("random cascade of %d, a2 %.4g", n, s[0][5].real()), s, {});
       }},
      // The designs real programs run (25%).
      {"a-weighting", 10,
       [audio](Draws& r) {
         const double fs = r.Pick(audio);
         const Pairing p = r.AnyPairing();
         return MakeWeighting(true, fs, p, r.g());
       }},
      {"c-weighting", 8,
       [audio](Draws& r) {
         const double fs = r.Pick(audio);
         const Pairing p = r.AnyPairing();
         return MakeWeighting(false, fs, p, r.g());
       }},
      {"k-weighting", 8,
       [audio](Draws& r) {
         const double fs = r.Pick(audio);
         return MakeKWeighting(fs, r.Coin());
       }},
      {"linkwitz-riley", 24,
       [audio](Draws& r) {
         const int m = r.Pick(std::vector<int>{1, 2, 4});
         const bool high = r.Coin();
         const double fs = r.Pick(audio), hz = r.LogUniform(40, 10000);
         const Pairing p = r.AnyPairing();
         return MakeLinkwitzRiley(m, high, hz, fs, p, r.g());
       }},
      {"emphasis", 20,
       [](Draws& r) {
         const int kind = r.Int(0, 3);
         if (kind < 2) {
           const double c = r.Uniform(0.9, 0.98);
           Design d = FromSections(Format("%s-emphasis %.5g", kind == 0 ? "pre" : "de", c),
                                   {kind == 0 ? Seq{1.0, -c, 0.0, 1.0, 0.0, 0.0} : Seq{1.0, 0.0, 0.0, 1.0, -c, 0.0}},
                                   {});
           return d;
         }
         const double tau = r.Coin() ? 50e-6 : 75e-6;
         const double fs = r.Pick(std::vector<double>{32000, 44100, 48000, 96000, 192000, 240000});
         return MakeFmDeemphasis(tau, fs, r.Coin());
       }},
      {"gammatone", 25,
       [](Draws& r) {
         const double fs = r.Pick(std::vector<double>{16000, 22050, 32000, 44100, 48000, 96000});
         return MakeGammatone(r.LogUniform(100, std::min(8000.0, 0.4 * fs)), fs);
       }},
      {"allpass chain", 25, [](Draws& r) { return MakeAllpassChain(r); }},
      {"parametric eq", 25, [](Draws& r) { return MakeParametric(r); }},
      {"tone detector", 15,
       [](Draws& r) {
         const double hz = r.Pick(std::vector<double>{697, 770, 852, 941, 1209, 1336, 1477, 1633});
         const double bw = r.LogUniform(5, 80);
         return MakeToneDetector(hz, bw, r.Coin());
       }},
      {"anti-alias", 25,
       [](Draws& r) {
         const Proto t = r.Coin() ? Proto::kEllip : Proto::kCheby1;
         const int n = r.Int(6, 12);
         const double f = r.Uniform(0.4, 0.47), rp = r.LogUniform(0.01, 1), rs = r.Uniform(60, 100);
         const Pairing p = r.AnyPairing();
         Design d = MakeStandard(t, Band::kLow, n, f, 0, rp, rs, p, r.g(), true);
         d.name = "anti-alias " + d.name + ", " + PairingName(p);
         return d;
       }},
      {"complex shifter", 25,
       [protos](Draws& r) {
         const int kind = r.Int(0, 2);
         if (kind == 0) {
           const Proto t = r.Pick(protos);
           const int n = r.Int(t == Proto::kEllip ? 2 : 1, 8);
           const double f = r.LogUniform(0.01, 0.4), rp = r.LogUniform(0.01, 3), rs = r.Uniform(20, 100);
           const Design base = MakeStandard(t, Band::kLow, n, f, 0, rp, rs, Pairing::kNearest, 0, true);
           return TurnDesign(base, r.Uniform(-kPi, kPi));
         }
         const double rad = 1 - r.LogUniform(1e-4, 0.3), th = r.Uniform(-kPi, kPi);
         return MakeComplexBandPass(rad, th, kind == 2, kind == 2 ? r.Uniform(0, 0.05) : 0.0);
       }},
  };
  return f;
}

// A set of designs drawn from seed: each family's share of 812 scaled to about `count` designs in all (each family
// at least one), in the families' order.
inline std::vector<Design> DesignSet(unsigned seed, size_t count = 812) {
  const std::vector<DesignFamily> families = DesignFamilies();
  int total = 0;
  for (const DesignFamily& f : families) total += f.count;
  std::vector<Design> out;
  for (size_t i = 0; i < families.size(); ++i) {
    std::seed_seq seq = {seed, unsigned(i)};
    Draws r{std::mt19937(seq)};
    const long n = std::max(1L, std::lround(double(families[i].count) * double(count) / total));
    for (long k = 0; k < n; ++k) {
      const unsigned own = r.g();
      Design d = families[i].draw(r);
      d.seed = own;
      out.push_back(std::move(d));
    }
  }
  return out;
}

}  // namespace quillon::test
