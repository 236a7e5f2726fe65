// Where an infinity or NaN in the signal reaches on the direct road of every FIR record, at every level: exactly the
// outputs whose sums hold that sample come out non-finite, and every other output keeps the bits it has with a
// finite sample of the same sign in its place (the sign can matter: an output that no tap reaches, a sum of no
// products, is the zero such a sample gives it). Single-rate records of the four tap types (32f, 32fc, 64f over 32f, 64fc over 32fc) with 1 to
// 70 taps and a few long filters, multi-rate records of the four types with up and down factors 1 to 4 and their
// phases; the sample at every position relative to the kernels' groups of outputs (32 neighbouring positions, the
// first and the last ones of a call), NaN and infinities of both signs, out of place, in place and in calls cut
// apart. The oracle is
// the definition alone: output m holds sample k when the tap index m D + dP - (k U + uP) lies in 0 .. L-1 (U = D = 1,
// phases 0 for single-rate records).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using NonFiniteReach = LevelTest;

// One tap type: its entries, its samples (floats a sample) and its taps (stored as doubles, given as the type's).
struct Type {
  const char* name;
  int sf;            // floats a sample: 1 real, 2 complex
  bool doubleTaps;   // taps given as doubles
  int fftSamples;    // the FFT road starts at this call length: the tests stay below it
};
const Type kTypes[4] = {{"32f", 1, false, 512}, {"32fc", 2, false, 256}, {"64f", 1, true, 512}, {"64fc", 2, true, 256}};

FIRState* Single(int type, const std::vector<double>& h, int L) {
  const std::vector<float> hf(h.begin(), h.end());
  FIRState* st = nullptr;
  StatusCode s = tulStsNoErr;
  switch (type) {
    case 0: s = tulsFIRInitAlloc_32f(&st, hf.data(), L, nullptr); break;
    case 1: s = tulsFIRInitAlloc_32fc(&st, reinterpret_cast<const Complex32f*>(hf.data()), L, nullptr); break;
    case 2: s = tulsFIRInitAlloc64f_32f(&st, h.data(), L, nullptr); break;
    default: s = tulsFIRInitAlloc64fc_32fc(&st, reinterpret_cast<const Complex64f*>(h.data()), L, nullptr); break;
  }
  EXPECT_EQ(s, tulStsNoErr);
  return st;
}

FIRState* Multi(int type, const std::vector<double>& h, int L, int U, int uP, int D, int dP) {
  const std::vector<float> hf(h.begin(), h.end());
  FIRMRState* st = nullptr;
  StatusCode s = tulStsNoErr;
  switch (type) {
    case 0: s = tulsFIRMRInitAlloc_32f(&st, hf.data(), L, U, uP, D, dP, nullptr); break;
    case 1:
      s = tulsFIRMRInitAlloc_32fc(&st, reinterpret_cast<const Complex32f*>(hf.data()), L, U, uP, D, dP, nullptr);
      break;
    case 2: s = tulsFIRMRInitAlloc64f_32f(&st, h.data(), L, U, uP, D, dP, nullptr); break;
    default:
      s = tulsFIRMRInitAlloc64fc_32fc(&st, reinterpret_cast<const Complex64f*>(h.data()), L, U, uP, D, dP, nullptr);
      break;
  }
  EXPECT_EQ(s, tulStsNoErr);
  return st;
}

StatusCode Block(int type, const float* x, float* y, int n, FIRState* st) {
  switch (type) {
    case 0: return tulsFIR_32f(x, y, n, st);
    case 1: return tulsFIR_32fc(reinterpret_cast<const Complex32f*>(x), reinterpret_cast<Complex32f*>(y), n, st);
    case 2: return tulsFIR64f_32f(x, y, n, st);
    default: return tulsFIR64fc_32fc(reinterpret_cast<const Complex32f*>(x), reinterpret_cast<Complex32f*>(y), n, st);
  }
}
StatusCode InPlace(int type, float* x, int n, FIRState* st) {
  switch (type) {
    case 0: return tulsFIR_32f_I(x, n, st);
    case 1: return tulsFIR_32fc_I(reinterpret_cast<Complex32f*>(x), n, st);
    case 2: return tulsFIR64f_32f_I(x, n, st);
    default: return tulsFIR64fc_32fc_I(reinterpret_cast<Complex32f*>(x), n, st);
  }
}
void Free(int type, FIRState* st) {
  switch (type) {
    case 0: EXPECT_EQ(tulsFIRFree_32f(st), tulStsNoErr); break;
    case 1: EXPECT_EQ(tulsFIRFree_32fc(st), tulStsNoErr); break;
    case 2: EXPECT_EQ(tulsFIRFree64f_32f(st), tulStsNoErr); break;
    default: EXPECT_EQ(tulsFIRFree64fc_32fc(st), tulStsNoErr); break;
  }
}

// How a stream goes through its record: one call (arrays `src` and `dst` bytes past a 64-byte boundary), one call in
// place, or calls of `cut` iterations.
struct Road {
  const char* name;
  int src, dst;
  bool inPlace;
  int cut;
};
const Road kRoads[3] = {{"one call", 0, 0, false, 0}, {"in place", 4, 4, true, 0}, {"calls of 37", 8, 20, false, 37}};

// Filters `iters` iterations (D samples in, U out) through `st` and returns the outputs' floats.
std::vector<float> Filter(int type, FIRState* st, const std::vector<float>& x, int iters, int U, int D,
                       const Road& road) {
  const int sf = kTypes[type].sf;
  const size_t in = size_t(iters) * D * sf, out = size_t(iters) * U * sf;
  std::vector<unsigned char> sraw(in * 4 + 128), draw(std::max(in, out) * 4 + 128);
  auto at = [](std::vector<unsigned char>& raw, int off) {
    return reinterpret_cast<float*>(
        reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t{63}) + off);
  };
  float* s = at(sraw, road.src);
  float* d = at(draw, road.dst);
  std::memcpy(s, x.data(), in * 4);
  if (road.inPlace) {
    std::memcpy(d, x.data(), in * 4);
    EXPECT_EQ(InPlace(type, d, iters, st), tulStsNoErr);
  } else {
    for (int done = 0; done < iters;) {
      const int m = road.cut ? std::min(road.cut, iters - done) : iters;
      EXPECT_EQ(Block(type, s + size_t(done) * D * sf, d + size_t(done) * U * sf, m, st), tulStsNoErr);
      done += m;
    }
  }
  return std::vector<float>(d, d + out);
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// A reached output part: non-finite, or for real 64f taps the float range's end (their rounding limits a sum to
// +-FLT_MAX, and at some levels takes a NaN to FLT_MAX).
bool Reached(float v, bool clamps) { return !std::isfinite(v) || (clamps && std::fabs(v) == FLT_MAX); }

// Checks one stream with sample k (part k % sf) made an infinity or NaN of its sign against the same stream finite.
void CheckReach(int type, FIRState* st, std::vector<float> x, const std::vector<float>& clean, int iters, int L,
                int U, int uP, int D, int dP, const Road& road, int k, float bad, bool clamps,
                const std::string& what) {
  const int sf = kTypes[type].sf;
  float& v = x[size_t(k) * sf + size_t(k % sf)];
  v = bad = std::copysign(bad, v);
  const std::vector<float> y = Filter(type, st, x, iters, U, D, road);
  for (int m = 0; m < iters * U; ++m) {
    const int64_t idx = int64_t{m} * D + dP - (int64_t{k} * U + uP);
    const bool holds = idx >= 0 && idx < L;
    bool reached = false;
    for (int p = 0; p < sf; ++p) reached = reached || Reached(y[size_t(m) * sf + p], clamps);
    if (holds) {
      ASSERT_TRUE(reached) << what << ", sample " << k << " = " << bad << ": output " << m << " holds it";
    } else {
      for (int p = 0; p < sf; ++p)
        ASSERT_EQ(Bits(y[size_t(m) * sf + p]), Bits(clean[size_t(m) * sf + p]))
            << what << ", sample " << k << " = " << bad << ": output " << m << " (part " << p
            << ") does not hold it, yet changes";
    }
  }
}

std::vector<double> Uniform(size_t n, std::mt19937& g) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = static_cast<float>(d(g));  // single-precision values, also as double taps
  return v;
}

// NaN or infinity (the sign is the sample's own).
const float kBad[2] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};

TEST_P(NonFiniteReach, SingleRateReachesOnlyTheWindowsThatHoldIt) {
  std::vector<int> taps;
  for (int L = 1; L <= 70; L += SweepStride(3)) taps.push_back(L);
  for (int L : {31, 32, 33, 64, 65, 96, 127, 200}) taps.push_back(L);
  std::mt19937 g(88);
  for (int type = 0; type < 4; ++type) {
    const Type& t = kTypes[type];
    const int n = t.fftSamples - 10;  // the direct road on every record
    const bool clamps = type == 2;
    for (int L : taps) {
      const std::vector<double> h = Uniform(size_t(L) * t.sf, g);
      const std::vector<double> xd = Uniform(size_t(n) * t.sf, g);
      const std::vector<float> x(xd.begin(), xd.end());
      // Every position of the sample against groups of up to 32 outputs, and the ends of the call.
      std::vector<int> at;
      for (int k = 0; k < 8; ++k) at.push_back(k);
      for (int k = n / 2; k < n / 2 + 32; k += SweepStride(5)) at.push_back(k);
      for (int k = n - 8; k < n; ++k) at.push_back(k);
      for (const Road& road : kRoads) {
        FIRState* st = Single(type, h, L);
        const std::vector<float> clean = Filter(type, st, x, n, 1, 1, road);
        Free(type, st);
        const std::string what = std::string(t.name) + ", " + std::to_string(L) + " taps, " + road.name;
        for (size_t j = 0; j < at.size(); ++j) {
          st = Single(type, h, L);
          CheckReach(type, st, x, clean, n, L, 1, 0, 1, 0, road, at[j], kBad[j % 2], clamps, what);
          Free(type, st);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(NonFiniteReach, MultiRateReachesOnlyTheSumsThatHoldIt) {
  std::mt19937 g(89);
  const std::vector<int> taps = LightSweep() ? std::vector<int>{3, 8, 33} : std::vector<int>{1, 2, 3, 5, 7, 8, 13, 24, 33, 40};
  for (int type = 0; type < 4; ++type) {
    const Type& t = kTypes[type];
    for (int U = 1; U <= 4; ++U)
      for (int D = 1; D <= 4; ++D)
        for (int L : taps)
          for (int uP = 0; uP < U; ++uP)
            for (int dP : {0, D - 1}) {
              if (U == 1 && D == 1 && t.sf == 1) continue;  // real taps: a single-rate record
              const int iters = 60;
              const std::vector<double> h = Uniform(size_t(L) * t.sf, g);
              const std::vector<double> xd = Uniform(size_t(iters) * D * t.sf, g);
              const std::vector<float> x(xd.begin(), xd.end());
              for (const Road& road : kRoads) {
                if (road.inPlace && U > D) continue;
                FIRState* st = Multi(type, h, L, U, uP, D, dP);
                const std::vector<float> clean = Filter(type, st, x, iters, U, D, road);
                Free(type, st);
                const std::string what = std::string(t.name) + ", " + std::to_string(L) + " taps, U " +
                                         std::to_string(U) + " uP " + std::to_string(uP) + " D " +
                                         std::to_string(D) + " dP " + std::to_string(dP) + ", " + road.name;
                // A whole period of inputs (4D) and a few more, from the middle of the stream, and the first ones.
                std::vector<int> at = {0, 1};
                for (int k = 25; k < 25 + 4 * D + 3; k += SweepStride(3)) at.push_back(k);
                for (size_t j = 0; j < at.size(); ++j) {
                  st = Multi(type, h, L, U, uP, D, dP);
                  CheckReach(type, st, x, clean, iters, L, U, uP, D, dP, road, at[j], kBad[(j + size_t(L)) % 2],
                             false, what);
                  Free(type, st);
                  if (HasFatalFailure()) return;
                }
              }
            }
  }
}

QUILLON_AT_EVERY_LEVEL(NonFiniteReach);

}  // namespace
}  // namespace quillon::test
