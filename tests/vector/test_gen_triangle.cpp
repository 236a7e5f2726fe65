// Triangle generators at every level: argument checks, exact examples, a closed-form reference, strongly
// asymmetric (sawtooth) waves and the phase carried across calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_gen_support.h"

namespace quillon::test {
namespace {

using gen::AngleGap;
using gen::kPiL;
using gen::kTwoPi;
using gen::kTwoPiL;
using gen::PhaseAt;

// The wave at phase theta: M at 0, -M at pi + a, M again at 2 pi, straight lines in between.
long double TriangleAt(long double theta, long double m, long double a) {
  // The fall lasts pi + a and the rise pi - a, so together they fill 2 pi. Both lengths must be
  // positive, which needs |a| < pi, since each is a divisor below. With a = pi/2 the fall is 1.5
  // pi long and crosses zero at theta = 0.75 pi.
  const long double lf = kPiL + a, lr = kPiL - a;
  if (theta < lf) return m * (1 - 2 * theta / lf);
  // At theta = lf this gives -m, the value the falling line reaches there, so the two branches
  // join without a jump.
  return m * (2 * (theta - lf) / lr - 1);
}

// The tests fill this by position, so reordering the four floats would still compile and silently
// swap arguments.
struct TriCall {
  bool complex;
  float magn, freq, asym, phase;
};

// Complex output comes back as interleaved re, im floats, so len samples give 2 * len values and
// sample n sits at 2n and 2n + 1.
std::vector<float> RunTriangle(const TriCall& c, int len, std::size_t misalign, float* phaseOut) {
  // The generator writes the phase back through its pointer; a local copy lets one TriCall be run
  // repeatedly from the same start.
  float phase = c.phase;
  const std::vector<float> out = gen::RunIntoGuarded(c.complex, len, misalign, [&](float* r, Complex32f* z) {
    return c.complex ? tulsTriangle_Direct_32fc(z, len, c.magn, c.freq, c.asym, &phase)
                     : tulsTriangle_Direct_32f(r, len, c.magn, c.freq, c.asym, &phase);
  });
  if (phaseOut) *phaseOut = phase;
  return out;
}

class Triangle : public LevelTest {};

TEST_P(Triangle, ChecksInOrder) {
  float buf[8];
  float phase;
  Complex32f cbuf[4];
  // Rows with several bad arguments fix the order of the checks: phase pointer, magnitude,
  // frequency, asymmetry, phase value, and only then destination and length. The second row, for
  // example, has a null destination, zero length and four bad values, yet must report the
  // magnitude.
  struct Case {
    bool dst;
    int len;
    float magn, freq, asym, phaseValue;
    bool phasePtr;
    StatusCode want;
  } cases[] = {
      {true, 4, -1.0f, 0.7f, 9.0f, 9.0f, false, tulStsNullPtrErr},
      {false, 0, 0.0f, 0.7f, 9.0f, 9.0f, true, tulStsTrnglMagnErr},
      {false, 0, 1.0f, -0.1f, 9.0f, 9.0f, true, tulStsTrnglFreqErr},
      {true, 4, 1.0f, 0.5f, 0.0f, 0.0f, true, tulStsTrnglFreqErr},
      {false, 0, 1.0f, 0.1f, 3.1415927f, 9.0f, true, tulStsTrnglAsymErr},  // asymmetry wins over the phase
      {true, 4, 1.0f, 0.1f, -3.1415927f, 0.0f, true, tulStsTrnglAsymErr},
      {false, 0, 1.0f, 0.1f, 0.0f, 6.2831855f, true, tulStsTrnglPhaseErr},
      {true, 4, 1.0f, 0.1f, 0.0f, -1e-30f, true, tulStsTrnglPhaseErr},
      {false, 4, 1.0f, 0.1f, 0.0f, 1.0f, true, tulStsNullPtrErr},
      {true, 0, 1.0f, 0.1f, 0.0f, 1.0f, true, tulStsSizeErr},
      {true, -9, 1.0f, 0.1f, 0.0f, 1.0f, true, tulStsSizeErr},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 8; ++i) buf[i] = 42.0f;
    phase = c.phaseValue;
    float* pp = c.phasePtr ? &phase : nullptr;
    EXPECT_EQ(tulsTriangle_Direct_32f(c.dst ? buf : nullptr, c.len, c.magn, c.freq, c.asym, pp), c.want)
        << c.magn << " " << c.freq << " " << c.asym << " " << c.phaseValue;
    EXPECT_EQ(tulsTriangle_Direct_32fc(c.dst ? cbuf : nullptr, c.len, c.magn, c.freq, c.asym, pp), c.want);
    // A rejected call must leave the real buffer and the caller's phase as they were.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 42.0f);
    EXPECT_EQ(phase, c.phaseValue);
  }
  // The single-precision values just inside +-pi and 2pi are accepted.
  for (float a : {3.1415925f, -3.1415925f}) {
    phase = 6.283185f;
    EXPECT_EQ(tulsTriangle_Direct_32f(buf, 8, 1.0f, 0.1f, a, &phase), tulStsNoErr) << a;
    // Negative zero compares equal to zero, so it passes the range check that turns away -1e-30f
    // above.
    phase = -0.0f;
    EXPECT_EQ(tulsTriangle_Direct_32fc(cbuf, 4, 1.0f, 0.1f, a, &phase), tulStsNoErr) << a;
  }
}

TEST_P(Triangle, QuarterFrequencyExample) {
  float v[8];
  float phase = 0.0f;
  ASSERT_EQ(tulsTriangle_Direct_32f(v, 8, 1.0f, 0.25f, 0.0f, &phase), tulStsNoErr);
  // Each sample advances the phase by pi/2, so the wave is read at 0, pi/2, pi and 3 pi/2, giving
  // 1, 0, -1, 0. Eight samples make two whole turns, hence the returned phase of exactly 0.
  const float want[8] = {1, 0, -1, 0, 1, 0, -1, 0};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(v[n], want[n]) << n;
  EXPECT_EQ(phase, 0.0f);
  Complex32f c[8];
  phase = 0.0f;
  ASSERT_EQ(tulsTriangle_Direct_32fc(c, 8, 1.0f, 0.25f, 0.0f, &phase), tulStsNoErr);
  const float re[4] = {1, 0, -1, 0}, im[4] = {0, 1, 0, -1};
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(c[n].re, re[n % 4]) << n;
    EXPECT_EQ(c[n].im, im[n % 4]) << n;
  }
  EXPECT_EQ(phase, 0.0f);
}

TEST_P(Triangle, FrequencyZeroHoldsTheStartingValue) {
  for (bool complex : {false, true}) {
    // With asymmetry 0.3 the fall ends near 3.44, so 0.5 starts on the falling line and 4.0 on the
    // rising one.
    for (float phi : {0.5f, 4.0f}) {
      float phase;
      const std::vector<float> v = RunTriangle({complex, 2.0f, 0.0f, 0.3f, phi}, 50, 0, &phase);
      EXPECT_EQ(phase, phi);
      // The stride of 2 compares real parts with real parts and imaginary with imaginary, which
      // hold different constants.
      for (std::size_t i = complex ? 2 : 1; i < v.size(); ++i) ASSERT_EQ(v[i], v[i - (complex ? 2 : 1)]) << i;
      EXPECT_NEAR(v[0], TriangleAt(phi, 2.0L, 0.3f), 1e-6);
    }
  }
}

TEST_P(Triangle, FollowsTheClosedForm) {
  struct Case {
    float freq, asym, phase;
  } cases[] = {{0.01f, 0.0f, 0.0f},   {0.0371f, 0.9f, 2.0f}, {0.123f, -1.2f, 6.0f},
               {0.45f, 0.3f, 3.5f},   {0.2f, 2.5f, 1.0f},    {0.3f, -2.8f, 0.2f}};
  for (const Case& c : cases) {
    for (bool complex : {false, true}) {
      const float magn = 1.75f;
      const int len = 2500;
      float phase;
      const std::vector<float> v = RunTriangle({complex, magn, c.freq, c.asym, c.phase}, len, 0, &phase);
      // The imaginary parts start a quarter period plus half the asymmetry later.
      long double psi = static_cast<long double>(c.phase) + (kTwoPiL + kPiL + c.asym) / 2;
      // One subtraction is enough: the phase is below 2 pi and (3 pi + a) / 2 is too, so the sum
      // stays under 4 pi. Phase 6 with asymmetry -1.2 gives about 10.11, which folds to 3.83.
      if (psi >= kTwoPiL) psi -= kTwoPiL;
      // Folding at the peaks scales earlier rounding by the ratio of the two slopes.
      const long double ratio = (kPiL + std::fabs(c.asym)) / (kPiL - std::fabs(c.asym));
      // The first term allows for rounding to float, the second for error that grows with length.
      // For asymmetry -2.8 the ratio is about 17.4, so the second term is only 4.3e-9 over 2500
      // samples.
      const long double tol = magn * (1.2e-7L + len * 1e-13L * ratio);
      for (int n = 0; n < len; ++n) {
        const long double re = TriangleAt(PhaseAt(n, c.freq, c.phase), magn, c.asym);
        if (complex) {
          ASSERT_NEAR(v[2 * n], re, tol) << c.freq << " " << c.asym << " n " << n;
          ASSERT_NEAR(v[2 * n + 1], TriangleAt(PhaseAt(n, c.freq, psi), magn, c.asym), tol)
              << c.freq << " " << c.asym << " n " << n;
        } else {
          ASSERT_NEAR(v[n], re, tol) << c.freq << " " << c.asym << " n " << n;
        }
      }
      // The expected phase is that of index len, one past the last sample, so a following call
      // neither repeats nor skips a sample.
      EXPECT_LE(AngleGap(phase, PhaseAt(len, c.freq, c.phase)), 1e-6L);
    }
  }
}

// With a very short falling part and a high frequency, rising steps run past the whole fall and the wave wraps
// (a rising sawtooth); with a very short rising part the falling wave wraps the same way.
TEST_P(Triangle, StrongAsymmetryWrapsAndStaysInRange) {
  for (float asym : {-3.1415925f, -3.14f, 3.14f, 3.1415925f}) {
    for (float freq : {0.49f, 0.3f}) {
      for (bool complex : {false, true}) {
        const float magn = 1.0f;
        const int len = 2000;
        const std::vector<float> v = RunTriangle({complex, magn, freq, asym, 1.0f}, len, 0, nullptr);
        int checked = 0;
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
          ASSERT_LE(std::fabs(v[i]), magn * (1 + 1e-6f)) << asym << " " << freq << " " << i;
          // Where the sample lies on the long line of the wave, it matches the closed form.
          if (!complex) {
            const long double theta = PhaseAt(i, freq, 1.0f);
            const long double lf = kPiL + asym;
            // The short line can be about 1.5e-7 wide, so a tiny phase error there moves the
            // sample across the whole range. Samples within 1e-3 of the corner at lf, or on the
            // short line, are therefore only checked for range.
            const bool longLine = asym < 0 ? theta > lf + 1e-3L : theta < lf - 1e-3L;
            if (longLine) {
              ASSERT_NEAR(v[i], TriangleAt(theta, magn, asym), 1e-5) << asym << " " << freq << " " << i;
              ++checked;
            }
          }
        }
        if (!complex) {
          // This keeps the comparison above from passing merely because few samples qualified.
          EXPECT_GT(checked, len / 2);
        }
      }
    }
  }
}

TEST_P(Triangle, AnyAlignmentGivesTheSameSamples) {
  for (bool complex : {false, true}) {
    const TriCall c{complex, 1.0f, 0.0917f, 0.4f, 2.0f};
    const std::vector<float> ref = RunTriangle(c, 333, 0, nullptr);
    for (std::size_t off : {4, 1, 2, 3}) EXPECT_EQ(RunTriangle(c, 333, off, nullptr), ref) << off;
  }
}

// A following call restarts the generator from the returned phase.
TEST_P(Triangle, PhaseCarriesAcrossCalls) {
  for (bool complex : {false, true}) {
    const float freq = 0.0417f, asym = 0.6f;
    const int a = 700, b = 900;
    const int per = complex ? 2 : 1;
    float phase;
    const std::vector<float> whole = RunTriangle({complex, 1.0f, freq, asym, 0.3f}, a + b, 0, nullptr);
    const std::vector<float> first = RunTriangle({complex, 1.0f, freq, asym, 0.3f}, a, 0, &phase);
    const std::vector<float> second = RunTriangle({complex, 1.0f, freq, asym, phase}, b, 0, nullptr);
    for (int i = 0; i < a * per; ++i) ASSERT_EQ(first[i], whole[i]) << i;
    // The first part must match exactly, but the second restarts from a phase rounded to float and
    // so gets a tolerance. Index a * per is the first float of sample a in the unbroken run.
    for (int i = 0; i < b * per; ++i) ASSERT_NEAR(second[i], whole[a * per + i], 2e-6) << i;
  }
}

TEST_P(Triangle, RemainderRoundingUpToTwoPiReturnsZero) {
  // The step of 2 pi * 4.3e-8 is about 2.7e-7, taking the phase to 6.283185275, still below 2 pi.
  // The nearest float is 6.2831855f, which lies above 2 pi and would be refused as a starting
  // phase, so 0 must be returned instead.
  float phase = 6.283185f;
  float v[1];
  ASSERT_EQ(tulsTriangle_Direct_32f(v, 1, 1.0f, 4.3e-8f, 0.0f, &phase), tulStsNoErr);
  EXPECT_EQ(phase, 0.0f);
  // Confirms the premise: the starting phase itself is below 2 pi, so the zero comes from rounding
  // the advanced phase.
  EXPECT_LT(static_cast<double>(6.283185f), kTwoPi);
}

QUILLON_AT_EVERY_LEVEL(Triangle);

}  // namespace
}  // namespace quillon::test
