// IIR records of every kind built through the exported functions and filtered in calls of given lengths, with the
// conversions, signals and comparisons the filter tests share. Values travel as complex doubles (imaginary parts 0
// for the real kinds).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"

namespace quillon::test {

using cd = std::complex<double>;
using Seq = std::vector<cd>;

// Tap and delay-line types of the records; data are 32f for the real kinds and 32fc for the complex ones.
enum class Kind { k32f, k32fc, k64f, k64fc };
inline const Kind kKinds[] = {Kind::k32f, Kind::k32fc, Kind::k64f, Kind::k64fc};
inline bool IsComplex(Kind k) { return k == Kind::k32fc || k == Kind::k64fc; }
inline bool IsWide(Kind k) { return k == Kind::k64f || k == Kind::k64fc; }
inline const char* Name(Kind k) {
  switch (k) {
    case Kind::k32f: return "32f";
    case Kind::k32fc: return "32fc";
    case Kind::k64f: return "64f";
    default: return "64fc";
  }
}

// A value as a record of kind k holds it (a tap or a delay-line value): rounded to single precision for the 32f
// kinds, the imaginary part dropped for the real ones.
inline cd AsTap(Kind k, cd v) {
  const double im = IsComplex(k) ? v.imag() : 0.0;
  if (IsWide(k)) return cd(v.real(), im);
  return cd(static_cast<float>(v.real()), static_cast<float>(im));
}
inline Seq AsTaps(Kind k, const Seq& v) {
  Seq out;
  for (const cd& x : v) out.push_back(AsTap(k, x));
  return out;
}

// Samples a single-precision signal holds exactly: uniform in [-1, 1), imaginary parts 0 for real data.
inline Seq Signal(size_t n, unsigned seed, bool complex, double scale = 1.0) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Seq x(n);
  for (cd& v : x) {
    const float re = static_cast<float>(scale * u(g));
    const float im = complex ? static_cast<float>(scale * u(g)) : 0.0f;
    v = cd(re, im);
  }
  return x;
}

inline std::vector<float> Re32(const Seq& v) {
  std::vector<float> out;
  for (const cd& x : v) out.push_back(static_cast<float>(x.real()));
  return out;
}
inline std::vector<Complex32f> C32(const Seq& v) {
  std::vector<Complex32f> out;
  for (const cd& x : v) out.push_back({static_cast<float>(x.real()), static_cast<float>(x.imag())});
  return out;
}
inline std::vector<double> Re64(const Seq& v) {
  std::vector<double> out;
  for (const cd& x : v) out.push_back(x.real());
  return out;
}
inline std::vector<Complex64f> C64(const Seq& v) {
  std::vector<Complex64f> out;
  for (const cd& x : v) out.push_back({x.real(), x.imag()});
  return out;
}
inline cd Of(float v) { return cd(v, 0.0); }
inline cd Of(Complex32f v) { return cd(v.re, v.im); }

// The spacing of single-precision values at |v|.
inline double Ulp32(double v) {
  const float f = static_cast<float>(std::fabs(v));
  if (f == 0.0f) return std::ldexp(1.0, -149);
  return static_cast<double>(std::nextafter(f, INFINITY)) - f;
}

// Call lengths covering a signal: 0 stands for one sample through the One function.
inline size_t Total(const std::vector<int>& calls) {
  size_t n = 0;
  for (int c : calls) n += c == 0 ? 1 : static_cast<size_t>(c);
  return n;
}

// Largest |got - want| and largest |want| over a run.
struct Deviation {
  double err = 0, peak = 0;
  size_t at = 0;
};
inline Deviation Compare(const Seq& got, const Seq& want) {
  Deviation d;
  for (size_t i = 0; i < want.size(); ++i) {
    const double e = std::abs(got[i] - want[i]);
    if (e > d.err) d.err = e, d.at = i;
    d.peak = std::max(d.peak, std::abs(want[i]));
  }
  return d;
}

// Outputs rounded once from double: each part within half an ulp of the double value, plus what the different order
// of the double-precision sums can move it.
inline void ExpectRoundedOnce(const Seq& got, const Seq& want, double peak, const std::string& what,
                              double rel = 1e-12) {
  for (size_t i = 0; i < want.size(); ++i) {
    const double slack = rel * (peak + 1.0);
    ASSERT_LE(std::fabs(got[i].real() - want[i].real()), 0.5 * Ulp32(want[i].real()) + slack) << what << " at " << i;
    ASSERT_LE(std::fabs(got[i].imag() - want[i].imag()), 0.5 * Ulp32(want[i].imag()) + slack) << what << " at " << i;
  }
}

// ---- IIR records --------------------------------------------------------------------------------------------------

// An IIR record of one kind built by InitAlloc, filtered through the exported functions.
class IirRecord {
 public:
  // Order N: taps b0..bN, a0..aN; dly: N values or null.
  IirRecord(Kind k, const Seq& taps, int order, const Seq* dly) : k_(k) {
    switch (k) {
      case Kind::k32f: {
        const std::vector<float> t = Re32(taps), d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsIIRInitAlloc_32f(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k32fc: {
        const std::vector<Complex32f> t = C32(taps), d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsIIRInitAlloc_32fc(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64f: {
        const std::vector<double> t = Re64(taps), d = dly ? Re64(*dly) : std::vector<double>();
        status = tulsIIRInitAlloc64f_32f(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64fc: {
        const std::vector<Complex64f> t = C64(taps), d = dly ? C64(*dly) : std::vector<Complex64f>();
        status = tulsIIRInitAlloc64fc_32fc(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
    }
  }
  // Biquad cascade (32f or 32fc): six taps per section; dly: 2 values per section or null.
  IirRecord(Kind k, const Seq& six, const Seq* dly) : k_(k) {
    const int sections = static_cast<int>(six.size() / 6);
    if (k == Kind::k32f) {
      const std::vector<float> t = Re32(six), d = dly ? Re32(*dly) : std::vector<float>();
      status = tulsIIRInitAlloc_BiQuad_32f(&s_, t.data(), sections, dly ? d.data() : nullptr);
    } else {
      const std::vector<Complex32f> t = C32(six), d = dly ? C32(*dly) : std::vector<Complex32f>();
      status = tulsIIRInitAlloc_BiQuad_32fc(&s_, t.data(), sections, dly ? d.data() : nullptr);
    }
  }
  IirRecord(const IirRecord&) = delete;
  IirRecord& operator=(const IirRecord&) = delete;
  ~IirRecord() {
    if (status != tulStsNoErr) return;
    switch (k_) {
      case Kind::k32f: tulsIIRFree_32f(s_); break;
      case Kind::k32fc: tulsIIRFree_32fc(s_); break;
      case Kind::k64f: tulsIIRFree64f_32f(s_); break;
      case Kind::k64fc: tulsIIRFree64fc_32fc(s_); break;
    }
  }

  // Filters x in calls of the given lengths (0: one sample through the One function).
  Seq Filter(const Seq& x, const std::vector<int>& calls) {
    Seq y;
    size_t at = 0;
    for (int c : calls) {
      const int len = c == 0 ? 1 : c;
      const Seq part(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at + len));
      at += static_cast<size_t>(len);
      StatusCode st = tulStsNoErr;
      if (IsComplex(k_)) {
        const std::vector<Complex32f> in = C32(part);
        std::vector<Complex32f> out(static_cast<size_t>(len));
        const bool wide = IsWide(k_);
        if (c == 0) {
          st = wide ? tulsIIROne64fc_32fc(in[0], out.data(), s_) : tulsIIROne_32fc(in[0], out.data(), s_);
        } else if (inPlace) {
          out = in;
          st = wide ? tulsIIR64fc_32fc_I(out.data(), len, s_) : tulsIIR_32fc_I(out.data(), len, s_);
        } else {
          st = wide ? tulsIIR64fc_32fc(in.data(), out.data(), len, s_) : tulsIIR_32fc(in.data(), out.data(), len, s_);
        }
        for (const Complex32f& v : out) y.push_back(Of(v));
      } else {
        const std::vector<float> in = Re32(part);
        std::vector<float> out(static_cast<size_t>(len));
        const bool wide = IsWide(k_);
        if (c == 0) {
          st = wide ? tulsIIROne64f_32f(in[0], out.data(), s_) : tulsIIROne_32f(in[0], out.data(), s_);
        } else if (inPlace) {
          out = in;
          st = wide ? tulsIIR64f_32f_I(out.data(), len, s_) : tulsIIR_32f_I(out.data(), len, s_);
        } else {
          st = wide ? tulsIIR64f_32f(in.data(), out.data(), len, s_) : tulsIIR_32f(in.data(), out.data(), len, s_);
        }
        for (float v : out) y.push_back(Of(v));
      }
      EXPECT_EQ(st, tulStsNoErr);
    }
    return y;
  }

  const IIRState* state() const { return s_; }

  StatusCode status = tulStsNoErr;
  bool inPlace = false;  // block calls through the _I forms

 private:
  Kind k_;
  IIRState* s_ = nullptr;
};

}  // namespace quillon::test
