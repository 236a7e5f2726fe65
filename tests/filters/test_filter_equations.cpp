// The equations the reference gives for the FIR and IIR records, checked at every level through the exported
// functions against plain double-precision loops written the way the reference writes them: the order-N IIR record
// (taps divided by a0, the sign of a1..aN, the transposed direct form II and what each delay-line value holds), the
// biquad cascade (each section, the chain, the delay pairs), the FIR sum (x[-1-k] = pDlyLine[k]), the multi-rate
// formula (written as upfirdn computes it: up-sample, convolve, pick) and the IIR records with double-precision taps,
// whose delay line is rebuilt from the double outputs after each long block. Signals are cut into several calls
// (and one-sample calls), so the state carried from call to call is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/iir_records.h"
#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

class FilterEquations : public LevelTest {};

// ---- values and conversions ---------------------------------------------------------------------------------------


// Taps as the reference writes them: B_k = b_k / a0, A_k = a_k / a0 (A_0 = 1).
void Normalise(const Seq& taps, int N, Seq& B, Seq& A) {
  B.assign(taps.begin(), taps.begin() + N + 1);
  A.assign(taps.begin() + N + 1, taps.end());
  const cd a0 = A[0];
  for (cd& v : B) v /= a0;
  for (cd& v : A) v /= a0;
}

// The order-N record as the reference writes it, one sample at a time in double precision:
//   y[n] = B0 x[n] + d[0];  d[k] = B(k+1) x[n] - A(k+1) y[n] + d[k+1], k = 0 .. N-1, d[N] = 0.
Seq TransposedForm(const Seq& taps, int N, Seq d, const Seq& x) {
  Seq B, A;
  Normalise(taps, N, B, A);
  d.resize(static_cast<size_t>(N) + 1, 0.0);
  d[static_cast<size_t>(N)] = 0.0;
  Seq y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    y[n] = B[0] * x[n] + d[0];
    for (int k = 0; k < N; ++k) d[k] = B[k + 1] * x[n] - A[k + 1] * y[n] + d[k + 1];
  }
  return y;
}

// The difference equation, a0 y[n] = b0 x[n] + ... + bN x[n-N] - a1 y[n-1] - ... - aN y[n-N], with the past
// x[-1-k] = xPast[k] and y[-1-k] = yPast[k] (k = 0 .. N-1).
Seq DifferenceEquation(const Seq& taps, int N, const Seq& xPast, const Seq& yPast, const Seq& x) {
  const cd* b = taps.data();
  const cd* a = taps.data() + N + 1;
  Seq y(x.size());
  auto X = [&](std::ptrdiff_t i) { return i >= 0 ? x[static_cast<size_t>(i)] : xPast[static_cast<size_t>(-1 - i)]; };
  auto Y = [&](std::ptrdiff_t i) { return i >= 0 ? y[static_cast<size_t>(i)] : yPast[static_cast<size_t>(-1 - i)]; };
  for (std::ptrdiff_t n = 0; n < static_cast<std::ptrdiff_t>(x.size()); ++n) {
    cd s = 0;
    for (int k = 0; k <= N; ++k) s += b[k] * X(n - k);
    for (int k = 1; k <= N; ++k) s -= a[k] * Y(n - k);
    y[static_cast<size_t>(n)] = s / a[0];
  }
  return y;
}

// The delay line before sample 0 as the reference defines it:
//   d[k] = sum over i = k+1 .. N of B_i x[k-i] - A_i y[k-i].
Seq DelayFromPast(const Seq& taps, int N, const Seq& xPast, const Seq& yPast) {
  Seq B, A;
  Normalise(taps, N, B, A);
  Seq d(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k)
    for (int i = k + 1; i <= N; ++i) d[k] += B[i] * xPast[i - k - 1] - A[i] * yPast[i - k - 1];
  return d;
}

// Monic polynomial with the given roots, scaled by `lead`: the a0..aN (or b0..bN) of a filter.
Seq FromRoots(const Seq& roots, cd lead) {
  Seq p{lead};
  for (const cd& r : roots) {
    Seq q(p.size() + 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i) q[i] += p[i], q[i + 1] -= r * p[i];
    p = q;
  }
  return p;
}

// Order-N filters: poles inside 0.8, a0 not 1 (complex for the complex kinds), b0 = 0 in one of them.
struct OrderCase {
  int N;
  Seq taps;
};
std::vector<OrderCase> OrderCases(bool complex) {
  const cd w = complex ? std::polar(1.0, 0.7) : cd(1.0);  // rotates the poles off the conjugate pairs
  const cd lead = complex ? cd(0.6, -0.8) : cd(1.0);
  auto make = [&](const Seq& num, const Seq& poles, cd a0) {
    Seq rot;
    for (const cd& p : poles) rot.push_back(p * w);
    Seq a = FromRoots(rot, a0 * lead), taps;
    for (const cd& v : num) taps.push_back(v * (complex ? cd(0.8, 0.3) : cd(1.0)));
    taps.insert(taps.end(), a.begin(), a.end());
    return OrderCase{static_cast<int>(poles.size()), taps};
  };
  const cd j(0, 1);
  return {
      make({0.5, 0.25}, {0.48}, 1.25),
      make({0.3, -0.2, 0.1}, {0.6 * std::exp(j), 0.6 * std::exp(-j)}, -2.0),
      make({0.0, 0.4, -0.3, 0.2}, {0.5, 0.7 * std::exp(0.9 * j), 0.7 * std::exp(-0.9 * j)}, 0.75),
      make({0.2, -0.1, 0.3, 0.05, -0.2, 0.1},
           {0.6, 0.5 * std::exp(0.4 * j), 0.5 * std::exp(-0.4 * j), 0.8 * std::exp(2.0 * j), 0.8 * std::exp(-2.0 * j)},
           3.0),
  };
}

// Calls of one and a few samples, of 4N (sample by sample) and 4N + 1 (block method), across the 1024-sample cut,
// one-sample calls between them.
std::vector<int> IirCalls(int N) { return {1, 0, 2, 4 * N, 4 * N + 1, 0, 1030, 3, 2100, 0, 5}; }

// Single-precision records round taps and arithmetic to single precision; the filters here gain little, so their
// outputs stay within this fraction of the largest output of a double-precision loop.
constexpr double kSingleTol = 2e-6;

TEST_P(FilterEquations, IirOrderNFollowsTheTransposedForm) {
  for (const Kind k : kKinds) {
    for (const OrderCase& c : OrderCases(IsComplex(k))) {
      const Seq taps = AsTaps(k, c.taps);
      // Delay values a single-precision number cannot hold (the 64f and 64fc records keep them in double).
      Seq dly = Signal(static_cast<size_t>(c.N), 7u + c.N, IsComplex(k));
      for (cd& v : dly) v /= 3.0;
      dly = AsTaps(k, dly);
      const std::vector<int> calls = IirCalls(c.N);
      const Seq x = Signal(Total(calls), 11u + c.N, IsComplex(k));
      IirRecord r(k, taps, c.N, &dly);
      ASSERT_EQ(r.status, tulStsNoErr);
      const Seq y = r.Filter(x, calls);
      const std::string what = std::string(Name(k)) + " order " + std::to_string(c.N);
      if (!IsWide(k)) {
        const Deviation d = Compare(y, TransposedForm(taps, c.N, dly, x));
        EXPECT_LE(d.err, kSingleTol * d.peak) << what << " at " << d.at;
      } else {
        const Seq want = TransposedForm(taps, c.N, dly, x);
        ExpectRoundedOnce(y, want, Compare(y, want).peak, what);
      }
    }
  }
}

// What the delay line holds: a record built from d[k] = sum B_i x[k-i] - A_i y[k-i] continues the difference
// equation from those past inputs and outputs.
TEST_P(FilterEquations, IirOrderNDelayLineHoldsThePast) {
  for (const Kind k : kKinds) {
    for (const OrderCase& c : OrderCases(IsComplex(k))) {
      const Seq taps = AsTaps(k, c.taps);
      const size_t N = static_cast<size_t>(c.N);
      const Seq xPast = Signal(N, 21u + c.N, IsComplex(k)), yPast = Signal(N, 23u + c.N, IsComplex(k));
      const Seq dly = AsTaps(k, DelayFromPast(taps, c.N, xPast, yPast));
      const std::vector<int> calls = {0, 3, 60, 0, 136};  // one-sample calls and calls that take the block method
      const Seq x = Signal(Total(calls), 29u + c.N, IsComplex(k));
      IirRecord r(k, taps, c.N, &dly);
      ASSERT_EQ(r.status, tulStsNoErr);
      const Seq y = r.Filter(x, calls);
      const Seq want = DifferenceEquation(taps, c.N, xPast, yPast, x);
      const Deviation d = Compare(y, want);
      const std::string what = std::string(Name(k)) + " order " + std::to_string(c.N);
      if (IsWide(k)) {
        ExpectRoundedOnce(y, want, d.peak, what);
      } else {
        // The delay line of a single-precision record is itself rounded to single precision.
        EXPECT_LE(d.err, kSingleTol * d.peak) << what << " at " << d.at;
      }
    }
  }
}

// Exact rows: the sign of the feedback taps, the division by a0, b0 = 0, the order of the delay line.
struct ExactRow {
  const char* what;
  int N;
  Seq taps, dly, x, y;
};
TEST_P(FilterEquations, IirOrderNExactRows) {
  const ExactRow rows[] = {
      {"a1 = -0.5 feeds back +0.5 y[n-1]", 1, {1, 0, 1, -0.5}, {}, {1, 0, 0, 0, 0, 0},
       {1, 0.5, 0.25, 0.125, 0.0625, 0.03125}},
      {"a0 = 2 divides every tap", 1, {2, 0, 2, -1}, {}, {1, 0, 0, 0, 0, 0}, {1, 0.5, 0.25, 0.125, 0.0625, 0.03125}},
      {"a0 = -4 divides every tap", 1, {-4, 0, -4, 2}, {}, {1, 0, 0, 0, 0, 0}, {1, 0.5, 0.25, 0.125, 0.0625, 0.03125}},
      {"b0 = 0: a one-sample delay", 1, {0, 1, 1, 0}, {}, {1, 2, 3, 4}, {0, 1, 2, 3}},
      {"b0 = 0 with d[0] = x[-1] = 5", 1, {0, 1, 1, 0}, {5}, {1, 2, 3, 4}, {5, 1, 2, 3}},
      {"d[0] comes out first, then d[1]", 2, {1, 0, 0, 1, 0, 0}, {7, 9}, {0, 0, 0, 0}, {7, 9, 0, 0}},
      // x[-1], x[-2] = 1, 2 and y[-1], y[-2] = 3, 4 under b = 1 2 3, a = 1 0.5 0.25:
      // d[0] = 2*1 + 3*2 - 0.5*3 - 0.25*4 = 5.5, d[1] = 3*1 - 0.25*3 = 2.25; then the difference equation.
      {"d from the past inputs and outputs", 2, {1, 2, 3, 1, 0.5, 0.25}, {5.5, 2.25}, {0, 0, 0, 0},
       {5.5, -0.5, -1.125, 0.6875}},
      {"the same with a0 = 2", 2, {2, 4, 6, 2, 1, 0.5}, {5.5, 2.25}, {0, 0, 0, 0}, {5.5, -0.5, -1.125, 0.6875}},
  };
  for (const Kind k : kKinds) {
    for (const ExactRow& row : rows) {
      // One block call, and the same samples one at a time through the One function.
      for (const std::vector<int>& calls :
           {std::vector<int>{static_cast<int>(row.x.size())}, std::vector<int>(row.x.size(), 0)}) {
        IirRecord r(k, row.taps, row.N, row.dly.empty() ? nullptr : &row.dly);
        ASSERT_EQ(r.status, tulStsNoErr) << row.what;
        const Seq y = r.Filter(row.x, calls);
        for (size_t i = 0; i < row.y.size(); ++i)
          EXPECT_EQ(y[i], row.y[i]) << Name(k) << ": " << row.what << " at " << i;
      }
    }
  }
}

// ---- biquad cascades ----------------------------------------------------------------------------------------------

// Section by section as the reference writes it, in double precision, section s's input u being the record's input
// for s = 0 and the output of section s-1 after that:
//   y = B0 u + z1;  z1 = B1 u - A1 y + z2;  z2 = B2 u - A2 y   (B = b / a0, A = a / a0 of the section).
Seq Cascade(const Seq& six, Seq z, const Seq& x) {
  const size_t S = six.size() / 6;
  Seq y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    cd u = x[n];
    for (size_t s = 0; s < S; ++s) {
      const cd* t = six.data() + 6 * s;
      const cd B0 = t[0] / t[3], B1 = t[1] / t[3], B2 = t[2] / t[3], A1 = t[4] / t[3], A2 = t[5] / t[3];
      cd& z1 = z[2 * s];
      cd& z2 = z[2 * s + 1];
      const cd v = B0 * u + z1;
      z1 = B1 * u - A1 * v + z2;
      z2 = B2 * u - A2 * v;
      u = v;
    }
    y[n] = u;
  }
  return y;
}

struct CascadeCase {
  Seq six;
};
std::vector<CascadeCase> CascadeCases(bool complex) {
  const cd j(0, 1);
  auto section = [&](cd b0, cd z0, double r, double th, cd a0) {
    const cd rot = complex ? std::polar(1.0, 0.5) : cd(1.0);
    const Seq num = FromRoots({z0 * rot, std::conj(z0) * (complex ? rot * rot : cd(1.0))}, b0);
    const Seq den = FromRoots({r * std::exp(th * j) * rot, r * std::exp(-th * j) * rot}, a0);
    return Seq{num[0], num[1], num[2], den[0], den[1], den[2]};
  };
  auto join = [](std::vector<Seq> parts) {
    Seq all;
    for (const Seq& p : parts) all.insert(all.end(), p.begin(), p.end());
    return CascadeCase{all};
  };
  const cd g = complex ? cd(0.3, 0.9) : cd(1.0);
  return {
      join({section(0.5 * g, 0.9 * std::exp(2.5 * j), 0.7, 0.6, 2.0)}),
      join({section(0.25, -1.0, 0.6, 1.2, -0.8 * g), section(1.5 * g, 0.5 * std::exp(1.0 * j), 0.75, 2.2, 1.5)}),
      join({section(0.3 * g, 1.0, 0.5, 0.3, 1.25), section(0.7, 0.8 * std::exp(2.0 * j), 0.65, 1.9, -3.0),
            section(-0.4, -0.6, 0.7, 2.8, 0.9 * g)}),
  };
}

TEST_P(FilterEquations, BiquadSectionsChainAsWritten) {
  for (const Kind k : {Kind::k32f, Kind::k32fc}) {
    for (const CascadeCase& c : CascadeCases(IsComplex(k))) {
      const Seq six = AsTaps(k, c.six);
      const size_t S = six.size() / 6;
      const Seq z = AsTaps(k, Signal(2 * S, 41u + static_cast<unsigned>(S), IsComplex(k), 0.5));
      const std::vector<int> calls = {1, 0, 2, static_cast<int>(4 * S), static_cast<int>(4 * S + 1), 0, 1030, 3, 900};
      const Seq x = Signal(Total(calls), 43u + static_cast<unsigned>(S), IsComplex(k));
      IirRecord r(k, six, &z);
      ASSERT_EQ(r.status, tulStsNoErr);
      const Deviation d = Compare(r.Filter(x, calls), Cascade(six, z, x));
      EXPECT_LE(d.err, kSingleTol * d.peak) << Name(k) << ", " << S << " sections, at " << d.at;
    }
  }
}

// What each delay pair holds: z1 = B1 u[-1] + B2 u[-2] - A1 y[-1] - A2 y[-2] and z2 = B2 u[-1] - A2 y[-1], from the
// section's own past inputs and outputs, z1 then z2, section 0 first; the record then continues each section's
// difference equation a0 y[n] = b0 u[n] + b1 u[n-1] + b2 u[n-2] - a1 y[n-1] - a2 y[n-2].
TEST_P(FilterEquations, BiquadDelayPairsHoldEachSectionsPast) {
  for (const Kind k : {Kind::k32f, Kind::k32fc}) {
    for (const CascadeCase& c : CascadeCases(IsComplex(k))) {
      const Seq six = AsTaps(k, c.six);
      const size_t S = six.size() / 6;
      std::vector<Seq> uPast(S), yPast(S);
      Seq z;
      for (size_t s = 0; s < S; ++s) {
        uPast[s] = Signal(2, 51u + static_cast<unsigned>(s), IsComplex(k));
        yPast[s] = Signal(2, 53u + static_cast<unsigned>(s), IsComplex(k));
        const Seq taps(six.begin() + static_cast<std::ptrdiff_t>(6 * s),
                       six.begin() + static_cast<std::ptrdiff_t>(6 * s + 6));
        const Seq d = DelayFromPast(taps, 2, uPast[s], yPast[s]);  // the order-2 form of the same pair
        z.insert(z.end(), d.begin(), d.end());
      }
      z = AsTaps(k, z);
      const std::vector<int> calls = {0, 5, 0, 150};
      const Seq x = Signal(Total(calls), 57u, IsComplex(k));
      IirRecord r(k, six, &z);
      ASSERT_EQ(r.status, tulStsNoErr);
      const Seq y = r.Filter(x, calls);
      Seq want = x;
      for (size_t s = 0; s < S; ++s) {
        const Seq taps(six.begin() + static_cast<std::ptrdiff_t>(6 * s),
                       six.begin() + static_cast<std::ptrdiff_t>(6 * s + 6));
        want = DifferenceEquation(taps, 2, uPast[s], yPast[s], want);
      }
      const Deviation d = Compare(y, want);
      EXPECT_LE(d.err, kSingleTol * d.peak) << Name(k) << ", " << S << " sections, at " << d.at;
    }
  }
}

TEST_P(FilterEquations, BiquadExactRowsAndTheZeroB0Rule) {
  struct Row {
    const char* what;
    Seq six, dly, x, y;
  };
  const Row rows[] = {
      {"each section divided by its a0", {2, 4, 2, 2, 1, 0.5}, {}, {1, 0, 0, 0, 0}, {1, 1.5, 0, -0.375, 0.1875}},
      {"the same section with a0 = 1", {1, 2, 1, 1, 0.5, 0.25}, {}, {1, 0, 0, 0, 0}, {1, 1.5, 0, -0.375, 0.1875}},
      {"z1 comes out first, then z2", {1, 0, 0, 1, 0, 0}, {7, 9}, {0, 0, 0, 0}, {7, 9, 0, 0}},
      {"z1, z2 from the section's past (the order-2 row)", {1, 2, 3, 1, 0.5, 0.25}, {5.5, 2.25}, {0, 0, 0, 0},
       {5.5, -0.5, -1.125, 0.6875}},
      {"section 0's pair first; section 1 takes section 0's output",
       {1, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0}, {1, 2, 3, 4}, {0, 0, 0, 0}, {5, 8, 0, 0}},
  };
  for (const Kind k : {Kind::k32f, Kind::k32fc}) {
    for (const Row& row : rows) {
      IirRecord r(k, row.six, row.dly.empty() ? nullptr : &row.dly);
      ASSERT_EQ(r.status, tulStsNoErr) << row.what;
      const Seq y = r.Filter(row.x, {2, 0, static_cast<int>(row.x.size()) - 3});
      for (size_t i = 0; i < row.y.size(); ++i) EXPECT_EQ(y[i], row.y[i]) << Name(k) << ": " << row.what << " at " << i;
    }
    // A section whose b0 is zero is refused, the first as well as a later one, although it is a valid filter; the
    // order-2 record takes the same six taps.
    const Seq delay = {0, 1, 0, 1, 0, 0};
    EXPECT_EQ(IirRecord(k, delay, nullptr).status, tulStsDivByZeroErr) << Name(k);
    EXPECT_EQ(IirRecord(k, Seq{1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, nullptr).status, tulStsDivByZeroErr) << Name(k);
    IirRecord two(k, delay, 2, nullptr);
    ASSERT_EQ(two.status, tulStsNoErr) << Name(k);
    const Seq y = two.Filter({1, 2, 3, 4}, {4});
    const Seq want = {0, 1, 2, 3};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(y[i], want[i]) << Name(k) << " order-2 delay at " << i;
  }
}

// The taps are multiplied by the reciprocal of a0, rounded once, not divided by a0: 5 / 3 and 5 * (1/3) round to
// different floats, and an order-1 record and a biquad section with b0 = 5, a0 = 3 pass an impulse on as the second.
TEST_P(FilterEquations, TapsAreScaledByTheRoundedReciprocalOfA0) {
  const float third = 1.0f / 3.0f;
  const float byReciprocal = 5.0f * third;
  ASSERT_NE(byReciprocal, 5.0f / 3.0f);  // the data must tell the two apart
  IirRecord order1(Kind::k32f, Seq{5, 0, 3, 0}, 1, nullptr);
  ASSERT_EQ(order1.status, tulStsNoErr);
  EXPECT_EQ(order1.Filter({1, 0}, {2})[0], cd(byReciprocal));
  IirRecord section(Kind::k32f, Seq{5, 0, 0, 3, 0, 0}, nullptr);
  ASSERT_EQ(section.status, tulStsNoErr);
  EXPECT_EQ(section.Filter({1, 0}, {2})[0], cd(byReciprocal));
}

// ---- the complex IIR with double-precision taps -------------------------------------------------------------------

// Order 1, taps 0.1, 0, 1, -0.9: a first call ending in 1/3, then one call with -0.3. When the first call's last block
// is longer than 4N = 4 samples (levels above mx), the delay line is rebuilt from the block's outputs in double
// precision, never from the stored single-precision output 1/30: the next output is the double loop's.
TEST_P(FilterEquations, Iir64RebuildsFromTheDoubleOutputs) {
  // A call is cut into blocks of 1024 samples: 1024 samples are one long block; 1025 are a long block of zeros and a
  // block of one sample; 1028 end in a block of 4, 1029 in one of 5.
  for (const int zeros : {3, 4, 1023, 1024, 1027, 1028}) {
    const size_t n = static_cast<size_t>(zeros) + 1;
    Seq x(n, 0.0);
    x.back() = Of(1.0f / 3.0f);
    // The double-precision loop of the equations.
    Seq both = x;
    both.push_back(Of(-0.3f));
    EXPECT_EQ(static_cast<float>(TransposedForm({0.1, 0, 1, -0.9}, 1, {}, both).back().real()), -2.9802322e-10f);
    for (const Kind k : {Kind::k64f, Kind::k64fc}) {
      for (const bool inPlace : {false, true}) {
        IirRecord r(k, Seq{0.1, 0, 1, -0.9}, 1, nullptr);
        ASSERT_EQ(r.status, tulStsNoErr);
        r.inPlace = inPlace;
        r.Filter(x, {static_cast<int>(n)});
        const cd got = r.Filter({Of(-0.3f)}, {1})[0];
        EXPECT_EQ(static_cast<float>(got.real()), -2.9802322e-10f)
            << Name(k) << (inPlace ? " in place" : "") << ", first call of " << n;
        EXPECT_EQ(got.imag(), 0.0);
      }
    }
  }
}

// Order 4 with four poles at 0.95 and unit gain at 0 Hz (b0 = 0.05^4, a = (1 - 0.95 z^-1)^4), a unit step of 2000
// samples in calls of 16 (one-sample steps) and of 17 (each a block longer than 4N = 16), and noise in mixed calls:
// both records with double-precision taps stay within half an ulp of the double-precision loop at every level.
TEST_P(FilterEquations, Iir64LongBlocksStayWithinHalfAnUlp) {
  const Seq a = FromRoots(Seq(4, 0.95), 1.0);
  Seq taps = {std::pow(0.05, 4), 0, 0, 0, 0};
  taps.insert(taps.end(), a.begin(), a.end());
  for (const int call : {16, 17}) {
    std::vector<int> calls(2000 / static_cast<size_t>(call), call);
    if (2000 % call != 0) calls.push_back(2000 % call);
    const Seq x(Total(calls), 1.0);
    for (const Kind k : {Kind::k64f, Kind::k64fc}) {
      IirRecord r(k, taps, 4, nullptr);
      ASSERT_EQ(r.status, tulStsNoErr);
      const Seq y = r.Filter(x, calls);
      const Seq plain = TransposedForm(taps, 4, {}, x);
      ExpectRoundedOnce(y, plain, Compare(y, plain).peak,
                        std::string(Name(k)) + ", step in calls of " + std::to_string(call), 1e-9);
    }
  }
  const std::vector<int> calls = {17, 1030, 3, 0, 100, 16, 2500, 40};
  const Seq x = Signal(Total(calls), 61u, true);
  for (const bool inPlace : {false, true}) {
    IirRecord r(Kind::k64fc, taps, 4, nullptr);
    ASSERT_EQ(r.status, tulStsNoErr);
    r.inPlace = inPlace;
    const Seq y = r.Filter(x, calls);
    const Seq want = TransposedForm(taps, 4, {}, x);
    ExpectRoundedOnce(y, want, Compare(y, want).peak,
                      inPlace ? "noise in mixed calls, in place" : "noise in mixed calls", 1e-9);
  }
}

// ---- FIR records --------------------------------------------------------------------------------------------------

// A FIR record of one kind built by InitAlloc (single-rate, or multi-rate by the FIRMR constructors), filtered
// through the exported functions.
class FirRecord {
 public:
  FirRecord(Kind k, const Seq& taps, const Seq* dly) : k_(k) {
    const int L = static_cast<int>(taps.size());
    switch (k) {
      case Kind::k32f: {
        const std::vector<float> t = Re32(taps), d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsFIRInitAlloc_32f(&s_, t.data(), L, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k32fc: {
        const std::vector<Complex32f> t = C32(taps), d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsFIRInitAlloc_32fc(&s_, t.data(), L, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64f: {
        const std::vector<double> t = Re64(taps);
        const std::vector<float> d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsFIRInitAlloc64f_32f(&s_, t.data(), L, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64fc: {
        const std::vector<Complex64f> t = C64(taps);
        const std::vector<Complex32f> d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsFIRInitAlloc64fc_32fc(&s_, t.data(), L, dly ? d.data() : nullptr);
        break;
      }
    }
  }
  FirRecord(Kind k, const Seq& taps, int U, int uP, int D, int dP, const Seq* dly) : up(U), down(D), k_(k) {
    const int L = static_cast<int>(taps.size());
    switch (k) {
      case Kind::k32f: {
        const std::vector<float> t = Re32(taps), d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsFIRMRInitAlloc_32f(&s_, t.data(), L, U, uP, D, dP, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k32fc: {
        const std::vector<Complex32f> t = C32(taps), d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsFIRMRInitAlloc_32fc(&s_, t.data(), L, U, uP, D, dP, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64f: {
        const std::vector<double> t = Re64(taps);
        const std::vector<float> d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsFIRMRInitAlloc64f_32f(&s_, t.data(), L, U, uP, D, dP, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64fc: {
        const std::vector<Complex64f> t = C64(taps);
        const std::vector<Complex32f> d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsFIRMRInitAlloc64fc_32fc(&s_, t.data(), L, U, uP, D, dP, dly ? d.data() : nullptr);
        break;
      }
    }
  }
  FirRecord(const FirRecord&) = delete;
  FirRecord& operator=(const FirRecord&) = delete;
  ~FirRecord() {
    if (status != tulStsNoErr) return;
    switch (k_) {
      case Kind::k32f: tulsFIRFree_32f(s_); break;
      case Kind::k32fc: tulsFIRFree_32fc(s_); break;
      case Kind::k64f: tulsFIRFree64f_32f(s_); break;
      case Kind::k64fc: tulsFIRFree64fc_32fc(s_); break;
    }
  }

  // Filters x in calls of the given numbers of iterations (each reads `down` samples and writes `up`; 0: one sample
  // through the One function of a single-rate record).
  Seq Filter(const Seq& x, const std::vector<int>& calls) {
    Seq y;
    size_t at = 0;
    for (int c : calls) {
      const int iters = c == 0 ? 1 : c;
      const size_t in = static_cast<size_t>(iters) * static_cast<size_t>(down);
      const size_t out = static_cast<size_t>(iters) * static_cast<size_t>(up);
      const Seq part(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at + in));
      at += in;
      StatusCode st = tulStsNoErr;
      if (IsComplex(k_)) {
        const std::vector<Complex32f> src = C32(part);
        std::vector<Complex32f> dst(out);
        if (c == 0) {
          st = IsWide(k_) ? tulsFIROne64fc_32fc(src[0], dst.data(), s_) : tulsFIROne_32fc(src[0], dst.data(), s_);
        } else {
          st = IsWide(k_) ? tulsFIR64fc_32fc(src.data(), dst.data(), iters, s_)
                          : tulsFIR_32fc(src.data(), dst.data(), iters, s_);
        }
        for (const Complex32f& v : dst) y.push_back(Of(v));
      } else {
        const std::vector<float> src = Re32(part);
        std::vector<float> dst(out);
        if (c == 0) {
          st = IsWide(k_) ? tulsFIROne64f_32f(src[0], dst.data(), s_) : tulsFIROne_32f(src[0], dst.data(), s_);
        } else {
          st = IsWide(k_) ? tulsFIR64f_32f(src.data(), dst.data(), iters, s_)
                          : tulsFIR_32f(src.data(), dst.data(), iters, s_);
        }
        for (float v : dst) y.push_back(Of(v));
      }
      EXPECT_EQ(st, tulStsNoErr);
    }
    return y;
  }

  StatusCode status = tulStsNoErr;
  int up = 1, down = 1;

 private:
  Kind k_;
  FIRState* s_ = nullptr;
};

// y[n] = taps[0] x[n] + taps[1] x[n-1] + ... + taps[L-1] x[n-L+1], with x[-1-k] = dly[k].
Seq FirSum(const Seq& h, const Seq& dly, const Seq& x) {
  Seq y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    cd s = 0;
    for (size_t k = 0; k < h.size(); ++k) {
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(k);
      const cd v = i >= 0 ? x[static_cast<size_t>(i)] : (dly.empty() ? cd(0) : dly[static_cast<size_t>(-1 - i)]);
      s += h[k] * v;
    }
    y[n] = s;
  }
  return y;
}

// Multi-rate outputs the way scipy.signal.upfirdn computes them, with the phases and the delay line: the up-sampled
// stream u holds x[i] at time i*U + uP, zeros elsewhere (the delay line's samples are x[-1], x[-2], ...); c is u
// convolved with the taps; y[m] = c[m*D + dP].
Seq UpFirDn(const Seq& h, int U, int uP, int D, int dP, const Seq& dly, const Seq& x, size_t outputs) {
  const std::ptrdiff_t P = static_cast<std::ptrdiff_t>(dly.size());
  const std::ptrdiff_t origin = P * U;  // u[origin + t] is the stream at time t
  Seq u(static_cast<size_t>(origin) + x.size() * static_cast<size_t>(U), 0.0);
  for (std::ptrdiff_t i = -P; i < static_cast<std::ptrdiff_t>(x.size()); ++i)
    u[static_cast<size_t>(origin + i * U + uP)] = i < 0 ? dly[static_cast<size_t>(-1 - i)] : x[static_cast<size_t>(i)];
  Seq y(outputs);
  for (size_t m = 0; m < outputs; ++m) {
    const std::ptrdiff_t t = static_cast<std::ptrdiff_t>(m) * D + dP;
    cd c = 0;
    for (size_t k = 0; k < h.size(); ++k) {
      const std::ptrdiff_t at = origin + t - static_cast<std::ptrdiff_t>(k);
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(u.size())) c += h[k] * u[static_cast<size_t>(at)];
    }
    y[m] = c;
  }
  return y;
}

// Sum of |h| times the largest |x|: the scale of an output's rounding.
double Scale(const Seq& h, const Seq& x) {
  double hs = 0, xs = 0;
  for (const cd& v : h) hs += std::abs(v);
  for (const cd& v : x) xs = std::max(xs, std::abs(v));
  return hs * std::max(xs, 1.0);
}

// Single-precision FIR sums (direct and through the FFT) stay within this fraction of Scale.
constexpr double kFirTol = 1e-6;

void ExpectFir(Kind k, const Seq& y, const Seq& want, double scale, const std::string& what) {
  ASSERT_EQ(y.size(), want.size()) << what;
  if (IsWide(k)) {
    ExpectRoundedOnce(y, want, scale, what);
  } else {
    const Deviation d = Compare(y, want);
    EXPECT_LE(d.err, kFirTol * scale) << what << " at " << d.at;
  }
}

TEST_P(FilterEquations, FirIsTheSumOverTapsAndPastSamples) {
  for (const Kind k : kKinds) {
    for (const int L : {1, 2, 5, 10, 33, 64, 100, 130}) {
      const Seq h = AsTaps(k, Signal(static_cast<size_t>(L), 71u + L, IsComplex(k)));
      const Seq dly = Signal(static_cast<size_t>(L), 73u + L, IsComplex(k));
      // Short calls, one-sample calls, a call shorter than the taps, calls of 600 and 4100 (through the FFT when the
      // record holds one), state carried from call to call.
      const std::vector<int> calls = {3, 0, 0, 7, std::max(L - 1, 1), 600, 1, 4100, 50};
      const Seq x = Signal(Total(calls), 79u + L, IsComplex(k));
      FirRecord r(k, h, &dly);
      ASSERT_EQ(r.status, tulStsNoErr);
      ExpectFir(k, r.Filter(x, calls), FirSum(h, dly, x), Scale(h, x),
                std::string(Name(k)) + ", " + std::to_string(L) + " taps");
    }
  }
}

TEST_P(FilterEquations, FirExactRows) {
  // taps 1 2 3, pDlyLine = x[-1], x[-2], x[-3]: y[0] = 1 + 2*10 + 3*20; x[-3] does not enter the sum.
  const Seq h = {1, 2, 3}, x = {1, 0, 0, 0}, want = {81, 32, 3, 0};
  for (const Kind k : kKinds) {
    for (const Seq& dly : {Seq{10, 20, 30}, Seq{10, 20, 99}}) {
      for (const std::vector<int>& calls : {std::vector<int>{4}, std::vector<int>{0, 0, 0, 0}}) {
        FirRecord r(k, h, &dly);
        ASSERT_EQ(r.status, tulStsNoErr);
        const Seq y = r.Filter(x, calls);
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(y[i], want[i]) << Name(k) << " at " << i;
      }
    }
  }
}

struct MrCase {
  int L, U, uP, D, dP;
};
// Decimators (each table kind the constructors choose), interpolators, both, fewer taps than the up factor, phases
// at both ends, and U = D = 1.
const MrCase kMrCases[] = {{7, 1, 0, 2, 1},   {6, 1, 0, 2, 0},  {9, 2, 1, 7, 3},  {12, 2, 1, 10, 7}, {5, 3, 2, 1, 0},
                           {16, 3, 1, 2, 1},  {31, 4, 3, 3, 2}, {4, 5, 4, 3, 0},  {20, 2, 0, 2, 1},  {3, 1, 0, 1, 0},
                           {40, 1, 0, 5, 4}};

TEST_P(FilterEquations, MultiRateIsUpsampleConvolvePick) {
  for (const Kind k : kKinds) {
    for (const MrCase& c : kMrCases) {
      const Seq h = AsTaps(k, Signal(static_cast<size_t>(c.L), 81u + c.L, IsComplex(k)));
      const int P = (c.L + c.U - 1) / c.U;
      const Seq dly = Signal(static_cast<size_t>(P), 83u + c.L, IsComplex(k));
      const std::vector<int> calls = {1, 7, 3, 40, 200, 1};
      const Seq x = Signal(Total(calls) * static_cast<size_t>(c.D), 89u + c.L, IsComplex(k));
      FirRecord r(k, h, c.U, c.uP, c.D, c.dP, &dly);
      ASSERT_EQ(r.status, tulStsNoErr);
      const size_t outputs = Total(calls) * static_cast<size_t>(c.U);
      ExpectFir(k, r.Filter(x, calls), UpFirDn(h, c.U, c.uP, c.D, c.dP, dly, x, outputs), Scale(h, x),
                std::string(Name(k)) + " L " + std::to_string(c.L) + " U " + std::to_string(c.U) + "/" +
                    std::to_string(c.uP) + " D " + std::to_string(c.D) + "/" + std::to_string(c.dP));
    }
  }
}

TEST_P(FilterEquations, MultiRateExactRows) {
  struct Row {
    const char* what;
    Seq h;
    int U, uP, D, dP;
    Seq dly, x, y;
  };
  const Row rows[] = {
      {"up 2: 1, 10 give 1, 2, 13, 20", {1, 2, 3}, 2, 0, 1, 0, {}, {1, 10}, {1, 2, 13, 20}},
      {"up 2 with x[-1] = 100, x[-2] = 1000", {1, 2, 3}, 2, 0, 1, 0, {100, 1000}, {1, 10}, {301, 2, 13, 20}},
      {"up 2, up phase 1: x[i] at time 2i + 1", {1, 2, 3}, 2, 1, 1, 0, {100, 1000}, {1, 10}, {200, 301, 2, 13}},
      {"up phase 1 with zeros before: c[m - 1] of upfirdn(h, x, 2, 1) = 1, 2, 13, 20, 30", {1, 2, 3}, 2, 1, 1, 0, {},
       {1, 10}, {0, 1, 2, 13}},
      {"down 2, down phase 1: y[m] at time 2m + 1", {1, 2, 3, 4}, 1, 0, 2, 1, {}, {1, 2, 3, 4}, {4, 20}},
  };
  for (const Kind k : kKinds) {
    for (const Row& row : rows) {
      FirRecord r(k, row.h, row.U, row.uP, row.D, row.dP, row.dly.empty() ? nullptr : &row.dly);
      ASSERT_EQ(r.status, tulStsNoErr) << row.what;
      const std::vector<int> calls(row.x.size() / static_cast<size_t>(row.D), 1);
      const Seq y = r.Filter(row.x, calls);
      ASSERT_EQ(y.size(), row.y.size()) << row.what;
      for (size_t i = 0; i < row.y.size(); ++i) EXPECT_EQ(y[i], row.y[i]) << Name(k) << ": " << row.what << " at " << i;
    }
  }
}

}  // namespace

QUILLON_AT_EVERY_LEVEL(FilterEquations);

}  // namespace quillon::test
