// Standard filter designs through every IIR record kind at every level: Butterworth, Chebyshev I (1 dB ripple) and
// Chebyshev II (40 dB stopband), low- and high-pass, orders 2 to 8, cutoffs from 0.002 to 0.45 of the Nyquist
// frequency, made by the bilinear transform of the analog prototypes with the cutoff prewarped (what
// scipy.signal.butter, cheby1 and cheby2 compute; the gain is set to 1 at the passband's edge of the axis: z = 1
// for low-pass, z = -1 for high-pass). Each design is taken as a direct-form record (order N) and as a biquad
// cascade, with single-precision taps rounded from the design and with double-precision taps straight from it,
// real and complex (the complex taps turn the response by 0.3 rad per sample), and only where the taps the record
// holds are stable, and fed noise, slow sines, sines at the band's edge and steady inputs. A long call, and the same
// signal cut across the 1024-sample blocks, must be sound: finite, and within 16 times the error of the same record
// fed two samples a call (one-sample steps at every level) or within 2^-20 of the larger of the input's and the
// output's peak, against the recurrence in long double on the record's taps: a record whose block method would
// stray takes one-sample steps. The sanitizer
// build's light form keeps orders 2, 4, 8 and cutoffs 0.002, 0.01, 0.1, 0.45.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_designs.h"
#include "filters/iir_records.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class IirDesigns : public LevelTest {};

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
            // Inputs (turned with the taps for complex data): noise; a slow sine inside the band; a sine just
            // inside the band's edge, where the poles are; a steady input of the passband (a constant for
            // low-pass, alternating signs for high-pass), in step with the block method's groups of four.
            // A tone e^{i w n} made by multiplying by e^{i w} (from MPFR), sample after sample.
            auto tone = [&](double w, double scale, Seq& v) {
              const cd step = Polar(w);
              cd p = 1.0;
              for (size_t i = 0; i < L; ++i, p *= step) v[i] = scale * p;
            };
            auto sine = [&](double f) {
              Seq v(L);
              tone(kPi * f + (complex ? 0.3 : 0.0), 1.0, v);
              for (cd& s : v) s = complex ? cd(float(s.real()), float(s.imag())) : cd(float(s.imag()), 0.0);
              return v;
            };
            const Seq slow = sine(highPass ? 0.25 * (cutoff + 1) : 0.25 * cutoff);
            const Seq edge = sine(highPass ? 1.05 * cutoff : 0.95 * cutoff);
            Seq steady(L);
            tone(complex ? 0.3 : 0.0, 0.7, steady);
            for (size_t i = 0; i < L; ++i) {
              const double sign = highPass && (i & 1) ? -1.0 : 1.0;
              steady[i] = cd(float(sign * steady[i].real()), float(sign * steady[i].imag()));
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
              const char* const inputs[] = {"noise", "slow sine", "sine at the edge", "steady input"};
              for (int input = 0; input < 4; ++input) {
                const Seq x = input == 0 ? Signal(L, 7u + unsigned(n), complex)
                              : input == 1 ? slow
                              : input == 2 ? edge
                                           : steady;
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
                double in = 0;
                for (const cd& v : x) in = std::max(in, std::abs(v));
                const double floor = std::ldexp(std::max(in, one.peak), -20);
                ++tried;
                for (const std::vector<int>* calls : {&whole, &cut}) {
                  const Errors e = Measure(run(*calls), want);
                  const bool ok = e.finite && (e.err <= 16 * one.err || e.err <= floor);
                  failed += !ok;
                  EXPECT_TRUE(ok) << d.name << ", " << Name(k) << (cascade ? " cascade" : " direct") << ", "
                                  << inputs[input] << (calls == &cut ? ", cut" : "")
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
