// Tone generators at every level: argument checks, the phase carried across calls, both computing roads against
// a long double reference, and the block anchors of the fast road.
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
using gen::kTwoPi;
using gen::PhaseAt;

struct ToneCall {
  bool complex;
  float magn, freq, phase;
  int hint;
};

// Runs one form into a guarded buffer; returns interleaved values (re, im) for the complex form.
std::vector<float> RunTone(const ToneCall& c, int len, std::size_t misalign, float* phaseOut) {
  float phase = c.phase;
  const std::vector<float> out = gen::RunIntoGuarded(c.complex, len, misalign, [&](float* r, Complex32f* z) {
    const auto hint = static_cast<ComputeHint>(c.hint);
    return c.complex ? tulsTone_Direct_32fc(z, len, c.magn, c.freq, &phase, hint)
                     : tulsTone_Direct_32f(r, len, c.magn, c.freq, &phase, hint);
  });
  if (phaseOut) *phaseOut = phase;
  return out;
}

class Tone : public LevelTest {};

TEST_P(Tone, ChecksInOrder) {
  float buf[8];
  float phase = 1.0f;
  Complex32f cbuf[4];
  struct Case {
    float* dst;
    int len;
    float magn, freq;
    float* pPhase;
    float phaseValue;
    StatusCode want;
  } cases[] = {
      {buf, 4, -1.0f, 0.7f, nullptr, 0.0f, tulStsNullPtrErr},   // the phase pointer first
      {nullptr, 0, 0.0f, 0.1f, &phase, 1.0f, tulStsToneMagnErr},  // magnitude before the destination
      {nullptr, 4, -2.0f, -1.0f, &phase, -1.0f, tulStsToneMagnErr},
      {nullptr, 4, 1.0f, -0.1f, &phase, -1.0f, tulStsToneFreqErr},
      {nullptr, 4, 1.0f, 1.0f, &phase, 1.0f, tulStsToneFreqErr},
      {nullptr, 4, 1.0f, 0.1f, &phase, 7.0f, tulStsTonePhaseErr},
      {nullptr, 0, 1.0f, 0.1f, &phase, -0.5f, tulStsTonePhaseErr},
      {buf, 4, 1.0f, 0.1f, &phase, 6.2831855f, tulStsTonePhaseErr},  // above the double 2pi
      {nullptr, 0, 1.0f, 0.1f, &phase, 1.0f, tulStsNullPtrErr},
      {buf, 0, 1.0f, 0.1f, &phase, 1.0f, tulStsSizeErr},
      {buf, -3, 1.0f, 0.1f, &phase, 1.0f, tulStsSizeErr},
  };
  for (const Case& c : cases) {
    for (int hint : {0, 1}) {
      for (int i = 0; i < 8; ++i) buf[i] = 42.0f;
      phase = c.phaseValue;
      EXPECT_EQ(tulsTone_Direct_32f(c.dst, c.len, c.magn, c.freq, c.pPhase, static_cast<ComputeHint>(hint)), c.want)
          << c.magn << " " << c.freq << " " << c.phaseValue;
      EXPECT_EQ(tulsTone_Direct_32fc(c.dst ? cbuf : nullptr, c.len, c.magn, c.freq, c.pPhase,
                                     static_cast<ComputeHint>(hint)),
                c.want);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 42.0f);
      EXPECT_EQ(phase, c.phaseValue);
    }
  }
  // The frequency limit is 0.5 for the real form and 1.0 for the complex form.
  phase = 0.0f;
  EXPECT_EQ(tulsTone_Direct_32f(buf, 4, 1.0f, 0.5f, &phase, ComputeHintDefault), tulStsToneFreqErr);
  EXPECT_EQ(tulsTone_Direct_32fc(cbuf, 4, 1.0f, 0.5f, &phase, ComputeHintDefault), tulStsNoErr);
  phase = 0.0f;
  EXPECT_EQ(tulsTone_Direct_32fc(cbuf, 4, 1.0f, 1.0f, &phase, ComputeHintDefault), tulStsToneFreqErr);
  // -0.0 and the single-precision value just below 2pi are valid phases.
  phase = -0.0f;
  EXPECT_EQ(tulsTone_Direct_32f(buf, 4, 1.0f, 0.1f, &phase, ComputeHintDefault), tulStsNoErr);
  phase = 6.283185f;
  EXPECT_EQ(tulsTone_Direct_32f(buf, 4, 1.0f, 0.1f, &phase, ComputeHintDefault), tulStsNoErr);
}

TEST_P(Tone, QuarterFrequencyExample) {
  for (int hint : {0, 1}) {
    float v[4];
    float phase = 0.0f;
    ASSERT_EQ(tulsTone_Direct_32f(v, 4, 2.0f, 0.25f, &phase, static_cast<ComputeHint>(hint)), tulStsNoErr);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_NEAR(v[1], 0.0f, 1e-6f);
    EXPECT_NEAR(v[2], -2.0f, 1e-6f);
    EXPECT_NEAR(v[3], 0.0f, 1e-6f);
    EXPECT_EQ(phase, 0.0f);
  }
}

TEST_P(Tone, LengthOneAndFrequencyZero) {
  for (bool complex : {false, true}) {
    float phase;
    const std::vector<float> one = RunTone({complex, 3.0f, 0.1f, 1.0f, 0}, 1, 0, &phase);
    EXPECT_EQ(one[0], static_cast<float>(3.0 * std::cos(1.0)));
    if (complex) {
      EXPECT_EQ(one[1], static_cast<float>(3.0 * std::sin(1.0)));
    }
    EXPECT_EQ(phase, static_cast<float>(1.0 + kTwoPi * static_cast<double>(0.1f)));
    for (int hint : {0, 1}) {
      const std::vector<float> flat = RunTone({complex, 3.0f, 0.0f, 2.5f, hint}, 2100, 0, &phase);
      EXPECT_EQ(phase, 2.5f);
      const int per = complex ? 2 : 1;
      for (std::size_t n = 0; n < flat.size(); n += per) {
        ASSERT_NEAR(flat[n], 3.0 * std::cos(2.5), 1e-6) << n;
        if (complex) {
          ASSERT_NEAR(flat[n + 1], 3.0 * std::sin(2.5), 1e-6) << n;
        }
      }
    }
  }
}

// Both roads against the exact tone. The fast road runs a single-precision recurrence over up to 126 steps of
// eight samples from each anchor, so it is held to a looser bound than the double-precision road.
TEST_P(Tone, FollowsTheReference) {
  struct Case {
    bool complex;
    float freq, phase;
  } cases[] = {{false, 0.01f, 0.0f}, {false, 0.2f, 4.0f},    {false, 0.0371f, 6.283185f},
               {true, 0.01f, 1.0f},  {true, 0.7f, 0.25f},    {true, 0.2f, 5.5f}};
  const float magn = 1.5f;
  for (const Case& c : cases) {
    for (int hint : {0, 1}) {
      for (int len : {2, 3, 5, 17, 300, 1023, 1025, 3000}) {
        float phase;
        const std::vector<float> v = RunTone({c.complex, magn, c.freq, c.phase, hint}, len, 0, &phase);
        const bool fast = hint == 1 && level() > 0;
        const double tol = fast ? 2e-4 * magn : 2e-7 * magn;
        for (int n = 0; n < len; ++n) {
          const long double p = PhaseAt(n, c.freq, c.phase);
          if (c.complex) {
            ASSERT_NEAR(v[2 * n], magn * std::cos(p), tol) << c.freq << " hint " << hint << " len " << len << " n " << n;
            ASSERT_NEAR(v[2 * n + 1], magn * std::sin(p), tol) << c.freq << " hint " << hint << " n " << n;
          } else {
            ASSERT_NEAR(v[n], magn * std::cos(p), tol) << c.freq << " hint " << hint << " len " << len << " n " << n;
          }
        }
        EXPECT_LE(AngleGap(phase, PhaseAt(len, c.freq, c.phase)), 1e-6L) << c.freq << " len " << len;
        EXPECT_GE(phase, 0.0f);
        EXPECT_LT(static_cast<double>(phase), kTwoPi);
      }
    }
  }
}

// The fast road anchors every block of 1024 samples at its absolute index; the generic level ignores the hint.
TEST_P(Tone, FastRoadAnchorsEveryBlock) {
  const float magn = 2.0f, freq = 0.0123f, phi = 0.75f;
  const double w = kTwoPi * static_cast<double>(freq);
  for (bool complex : {false, true}) {
    for (int len : {16, 17, 8, 9, 1023, 1024, 1025, 2048, 2049}) {
      const std::vector<float> slow = RunTone({complex, magn, freq, phi, 0}, len, 0, nullptr);
      const std::vector<float> fast = RunTone({complex, magn, freq, phi, 1}, len, 0, nullptr);
      if (level() == 0) {
        ASSERT_EQ(slow, fast) << "the generic level ignores the hint, len " << len;
        continue;
      }
      for (int l = 0; l < len; l += 1024) {
        for (int n = l; n < l + 2 && n < len; ++n) {
          const double arg = static_cast<double>(n) * w + static_cast<double>(phi);
          if (complex) {
            EXPECT_EQ(fast[2 * n], static_cast<float>(magn * std::cos(arg))) << len << " " << n;
            EXPECT_EQ(fast[2 * n + 1], static_cast<float>(magn * std::sin(arg))) << len << " " << n;
          } else {
            EXPECT_EQ(fast[n], static_cast<float>(magn * std::cos(arg))) << len << " " << n;
          }
        }
      }
      // Up to 8 complex elements both roads run the same double-precision recurrence.
      if (complex && len <= 8) {
        EXPECT_EQ(slow, fast) << len;
      } else if (len > 1024) {
        EXPECT_NE(slow, fast) << len;
      }
    }
  }
}

TEST_P(Tone, AnyAlignmentGivesTheSameSamples) {
  for (bool complex : {false, true}) {
    for (int hint : {0, 1}) {
      for (int len : {20, 37, 1100}) {
        const ToneCall c{complex, 1.0f, 0.0917f, 2.0f, hint};
        const std::vector<float> ref = RunTone(c, len, 0, nullptr);
        for (std::size_t off : {4, 8, 12, 1, 2, 3}) {
          EXPECT_EQ(RunTone(c, len, off, nullptr), ref) << complex << " hint " << hint << " len " << len << " off " << off;
        }
      }
    }
  }
}

// Calls that feed the returned phase back continue the tone: they differ from one longer call only through the
// phase carried in single precision.
TEST_P(Tone, PhaseCarriesAcrossCalls) {
  for (bool complex : {false, true}) {
    for (int hint : {0, 1}) {
      const float freq = 0.0417f, magn = 1.0f;
      const int a = 700, b = 900;
      float phase;
      const std::vector<float> whole = RunTone({complex, magn, freq, 0.3f, hint}, a + b, 0, nullptr);
      const std::vector<float> first = RunTone({complex, magn, freq, 0.3f, hint}, a, 0, &phase);
      const std::vector<float> second = RunTone({complex, magn, freq, phase, hint}, b, 0, nullptr);
      const int per = complex ? 2 : 1;
      for (int i = 0; i < a * per; ++i) ASSERT_EQ(first[i], whole[i]) << i;
      const double tol = (hint == 1 && level() > 0) ? 4e-4 : 2e-6;
      for (int i = 0; i < b * per; ++i) ASSERT_NEAR(second[i], whole[a * per + i], tol) << complex << " " << i;
    }
  }
}

TEST_P(Tone, RemainderRoundingUpToTwoPiReturnsZero) {
  // 6.283185 plus about 2.7e-7 radians lies above the midpoint between 6.283185 and 6.2831855.
  float phase = 6.283185f;
  float v[1];
  ASSERT_EQ(tulsTone_Direct_32f(v, 1, 1.0f, 4.3e-8f, &phase, ComputeHintDefault), tulStsNoErr);
  EXPECT_EQ(phase, 0.0f);
  phase = 6.283185f;
  Complex32f c[1];
  ASSERT_EQ(tulsTone_Direct_32fc(c, 1, 1.0f, 4.3e-8f, &phase, ComputeHintFast), tulStsNoErr);
  EXPECT_EQ(phase, 0.0f);
}

QUILLON_AT_EVERY_LEVEL(Tone);

}  // namespace
}  // namespace quillon::test
