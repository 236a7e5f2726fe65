// What the statistics' results may depend on, as the reference states it, held over every byte address within 64
// bytes of a boundary at every level: the float extremes (every form that reads 32f data, the infinity norms
// included) give the extreme at every address for data without NaN and without zeros of both signs; with those
// they give one of the elements (the extreme where there is no NaN) and depend at most on the source's address
// modulo 32 bytes (mx on no address); the float sums and means depend at most on the address modulo 16 bytes at mx
// to y8 and 32 bytes at e9 and l9 (mx's default hint on none). Then the worked examples of the reference, with the
// data and addresses it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/placed.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr int kMx = 0, kY8 = 4, kE9 = 5, kL9 = 6;
const float kNaN = std::nanf("");

// ------------------------------------------------------------------------------------------------ extremes
// One call of a form on x placed `off` bytes past a 64-byte boundary: its values and positions, as bit patterns.
struct Result {
  std::vector<float> values;
  std::vector<int> positions;
  bool operator==(const Result& o) const {
    if (values.size() != o.values.size() || positions != o.positions) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (Bits(values[i]) != Bits(o.values[i])) return false;
    return true;
  }
};
std::string Show(const Result& r) {
  std::string s;
  for (float v : r.values) s += " " + std::to_string(v) + (std::signbit(v) ? "(-)" : "");
  for (int p : r.positions) s += " @" + std::to_string(p);
  return s;
}

enum class Kind { kMax, kMin, kBoth, kMagnitude };  // what the values are extremes of
struct Form {
  std::string name;
  Kind kind;
  bool positions;  // the positions are those of the values (first occurrences where the data allow)
  std::function<Result(const std::vector<float>&, int)> run;
};

// The second source of the differences: zeros, so that each difference is the element itself (exact).
std::vector<Form> ExtremeForms() {
  auto value = [](auto f) {
    return [f](const std::vector<float>& x, int off) {
      const Placed<float> p(x, off);
      float v = 1;
      EXPECT_EQ(f(p.get(), static_cast<int>(x.size()), &v), tulStsNoErr);
      return Result{{v}, {}};
    };
  };
  auto indexed = [](auto f) {
    return [f](const std::vector<float>& x, int off) {
      const Placed<float> p(x, off);
      float v = 1;
      int at = -1;
      EXPECT_EQ(f(p.get(), static_cast<int>(x.size()), &v, &at), tulStsNoErr);
      return Result{{v}, {at}};
    };
  };
  auto difference = [](auto f) {
    return [f](const std::vector<float>& x, int off) {
      const std::vector<float> zero(x.size(), 0.0f);
      const Placed<float> p(x, off), q(zero, off);
      float v = 1;
      EXPECT_EQ(f(p.get(), q.get(), static_cast<int>(x.size()), &v), tulStsNoErr);
      return Result{{v}, {}};
    };
  };
  // Complex forms: the floats taken in pairs (an odd last float dropped), parts of the same magnitude class.
  auto complexNorm = [](bool diff) {
    return [diff](const std::vector<float>& x, int off) {
      std::vector<float> y = x;
      if (y.size() % 2) y.push_back(0.0f);
      const std::vector<float> zero(y.size(), 0.0f);
      const Placed<float> p(y, off), q(zero, off);
      const int n = static_cast<int>(y.size() / 2);
      float v = 1;
      const auto* a = reinterpret_cast<const Complex32f*>(p.get());
      const auto* b = reinterpret_cast<const Complex32f*>(q.get());
      EXPECT_EQ(diff ? tulsNormDiff_Inf_32fc32f(a, b, n, &v) : tulsNorm_Inf_32fc32f(a, n, &v), tulStsNoErr);
      return Result{{v}, {}};
    };
  };
  return {
      {"Max_32f", Kind::kMax, false, value(tulsMax_32f)},
      {"Min_32f", Kind::kMin, false, value(tulsMin_32f)},
      {"MaxIndx_32f", Kind::kMax, true, indexed(tulsMaxIndx_32f)},
      {"MinIndx_32f", Kind::kMin, true, indexed(tulsMinIndx_32f)},
      {"MinMax_32f", Kind::kBoth, false,
       [](const std::vector<float>& x, int off) {
         const Placed<float> p(x, off);
         float lo = 1, hi = 1;
         EXPECT_EQ(tulsMinMax_32f(p.get(), static_cast<int>(x.size()), &lo, &hi), tulStsNoErr);
         return Result{{lo, hi}, {}};
       }},
      {"MinMaxIndx_32f", Kind::kBoth, true,
       [](const std::vector<float>& x, int off) {
         const Placed<float> p(x, off);
         float lo = 1, hi = 1;
         int plo = -1, phi = -1;
         EXPECT_EQ(tulsMinMaxIndx_32f(p.get(), static_cast<int>(x.size()), &lo, &plo, &hi, &phi), tulStsNoErr);
         return Result{{lo, hi}, {plo, phi}};
       }},
      {"Norm_Inf_32f", Kind::kMagnitude, false, value(tulsNorm_Inf_32f)},
      {"NormDiff_Inf_32f", Kind::kMagnitude, false, difference(tulsNormDiff_Inf_32f)},
      {"Norm_Inf_32fc32f", Kind::kMagnitude, false, complexNorm(false)},
      {"NormDiff_Inf_32fc32f", Kind::kMagnitude, false, complexNorm(true)},
  };
}

bool IsElement(float v, const std::vector<float>& x) {
  for (float e : x)
    if (Bits(e) == Bits(v)) return true;
  return false;
}

// The magnitudes a norm can give: |x|, the complex moduli (in float, within 3 units of 2^-24; an odd last float
// paired with 0), or 0.
bool IsMagnitude(const Form& f, float v, std::vector<float> x) {
  if (x.size() % 2) x.push_back(0.0f);
  if (v == 0.0f && !std::signbit(v)) return true;
  if (f.name.find("32fc") == std::string::npos) {
    for (float e : x)
      if (Bits(std::fabs(e)) == Bits(v)) return true;
    return false;
  }
  for (size_t i = 0; i + 1 < x.size(); i += 2) {
    const double m = std::hypot(static_cast<double>(x[i]), static_cast<double>(x[i + 1]));
    if (std::isnan(m) && std::isnan(v)) return true;
    if (std::fabs(v - m) <= 3 * 0x1p-24 * m) return true;
  }
  return false;
}

// The exact extreme of NaN-free data (lowest position among equal values), and of the magnitudes.
struct Extremes {
  float lo, hi, mag;
  int atLo, atHi;
};
Extremes ExactExtremes(const std::vector<float>& x, bool complexPairs) {
  Extremes e{x[0], x[0], 0, 0, 0};
  for (int i = 0; i < static_cast<int>(x.size()); ++i) {
    if (x[i] < e.lo) e.lo = x[i], e.atLo = i;
    if (x[i] > e.hi) e.hi = x[i], e.atHi = i;
    if (!complexPairs) e.mag = std::max(e.mag, std::fabs(x[i]));
  }
  return e;
}

// Data of n elements: plain (no NaN, no zeros of both signs), signed zeros (the extremes are zeros: every element
// -1, -0 or +0 for Max, +1 or a zero for Min, so each form is tried both ways in turn), or with NaNs among them.
enum class Data { kPlain, kZerosBelow, kZerosAbove, kNaN };
std::vector<float> Make(Data d, int n, std::mt19937& rng) {
  std::vector<float> x(n);
  for (float& v : x) {
    const unsigned k = rng() % 8;
    switch (d) {
      case Data::kPlain: v = static_cast<float>(static_cast<int>(rng() % 64) - 32) + 0.5f; break;
      case Data::kZerosBelow: v = k < 3 ? -0.0f : k < 6 ? 0.0f : -1.0f - static_cast<float>(k); break;
      case Data::kZerosAbove: v = k < 3 ? -0.0f : k < 6 ? 0.0f : 1.0f + static_cast<float>(k); break;
      case Data::kNaN:
        v = k == 0 ? kNaN : k == 1 ? -0.0f : k == 2 ? 0.0f : static_cast<float>(static_cast<int>(rng() % 16) - 8);
        break;
    }
  }
  if (d == Data::kNaN && n > 3) x[1 + rng() % (n - 1)] = -kNaN;  // a NaN somewhere past element 0 in any case
  return x;
}

using Addresses = LevelTest;

TEST_P(Addresses, ExtremesDependOnTheAddressModulo32AtMost) {
  std::mt19937 rng(88);
  const std::vector<int> lens = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 34, 35, 40, 63, 64, 65, 100, 2100};
  const std::vector<int> offsets = SweepOffsets(64);
  const bool mx = level() == kMx;
  for (const Form& f : ExtremeForms())
    for (Data d : {Data::kPlain, Data::kZerosBelow, Data::kZerosAbove, Data::kNaN})
      for (int n : lens)
        for (int rep = 0; rep < 2; ++rep) {
          const std::vector<float> x = Make(d, n, rng);
          const bool complexPairs = f.name.find("32fc") != std::string::npos;
          const Extremes e = ExactExtremes(x, complexPairs);
          std::vector<Result> at(64);
          for (int off : offsets) at[off] = f.run(x, off);
          for (int off : offsets) {
            const Result& r = at[off];
            const std::string where = f.name + " n=" + std::to_string(n) + " data " +
                                      std::to_string(static_cast<int>(d)) + " offset " + std::to_string(off) + ":" +
                                      Show(r);
            // The address modulo 32 decides (mx: no address).
            if (mx) {
              EXPECT_EQ(r, at[0]) << where << " against" << Show(at[0]);
            } else if (off >= 32 && std::find(offsets.begin(), offsets.end(), off - 32) != offsets.end()) {
              EXPECT_EQ(r, at[off - 32]) << where << " against" << Show(at[off - 32]);
            }
            // The values: elements (the norms: magnitudes, or 0); the extreme where there is no NaN.
            for (size_t k = 0; k < r.values.size(); ++k) {
              const float v = r.values[k];
              const bool lowSide = f.kind == Kind::kMin || (f.kind == Kind::kBoth && k == 0);
              if (f.kind == Kind::kMagnitude) {
                EXPECT_TRUE(IsMagnitude(f, v, x)) << where;
              } else {
                EXPECT_TRUE(IsElement(v, x)) << where;
              }
              if (d == Data::kNaN) continue;
              if (f.kind == Kind::kMagnitude) {
                if (!complexPairs) {
                  EXPECT_EQ(v, e.mag) << where;
                }
              } else {
                EXPECT_EQ(v, lowSide ? e.lo : e.hi) << where;
                if (d == Data::kPlain) {
                  EXPECT_EQ(Bits(v), Bits(lowSide ? e.lo : e.hi)) << where;
                }
              }
            }
            if (!f.positions || d == Data::kNaN) continue;
            // Positions: the first occurrence; with zeros of both signs a zero (MinMaxIndx: the first one).
            for (size_t k = 0; k < r.positions.size(); ++k) {
              const bool lowSide = f.kind == Kind::kMin || (f.kind == Kind::kBoth && k == 0);
              const int p = r.positions[k];
              ASSERT_GE(p, 0) << where;
              ASSERT_LT(p, n) << where;
              EXPECT_EQ(x[p], lowSide ? e.lo : e.hi) << where;
              if (d == Data::kPlain || f.kind == Kind::kBoth) {
                EXPECT_EQ(p, lowSide ? e.atLo : e.atHi) << where;
              }
            }
          }
          // Plain data: the same bits at every address and level.
          if (d == Data::kPlain) {
            for (int off : offsets) EXPECT_EQ(at[off], at[0]) << f.name << " n=" << n << " offset " << off;
          }
        }
}

// mx's NaN rule: a NaN at position 0 gives NaN, NaNs elsewhere are passed over.
TEST_P(Addresses, MxPassesOverNaNsButTheFirst) {
  if (level() != kMx) GTEST_SKIP() << "the rule of mx";
  std::mt19937 rng(89);
  for (int n : {2, 9, 40, 100})
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<float> x = Make(Data::kNaN, n, rng);
      if (rep % 2) x[0] = kNaN;
      std::vector<float> rest;
      for (float v : x)
        if (!std::isnan(v)) rest.push_back(v);
      float v = 0;
      tulsMax_32f(x.data(), n, &v);
      if (std::isnan(x[0])) {
        EXPECT_TRUE(std::isnan(v));
      } else {
        EXPECT_EQ(v, *std::max_element(rest.begin(), rest.end()));
      }
      tulsMin_32f(x.data(), n, &v);
      if (std::isnan(x[0])) {
        EXPECT_TRUE(std::isnan(v));
      } else {
        EXPECT_EQ(v, *std::min_element(rest.begin(), rest.end()));
      }
    }
}

// The reference's examples, from the addresses it names (32 bytes past a 64-byte boundary is also a 32-byte one).
TEST_P(Addresses, ExtremeExamples) {
  const int lv = level();
  auto max = [](const std::vector<float>& x, int off) {
    const Placed<float> p(x, off);
    float v = 0;
    EXPECT_EQ(tulsMax_32f(p.get(), static_cast<int>(x.size()), &v), tulStsNoErr);
    return v;
  };
  const std::vector<float> seven = {1, 2, 3, 4, 5, kNaN, 0.5f};
  const std::vector<float> sixteen = {7, 2, 10, 15, 11, 9, 14, kNaN, 12, 8, 3, 4, 6, 1, 13, 5};
  const std::vector<float> zeros = {0.0f, -0.0f, -1.0f};
  for (int base : {0, 32}) {
    EXPECT_EQ(max(seven, base), lv == kMx || lv == kL9 ? 5.0f : 0.5f) << base;
    EXPECT_EQ(max(sixteen, base), 15.0f) << base;
    EXPECT_EQ(max(sixteen, base + 16), lv == kMx ? 15.0f : 14.0f) << base;
    const float z = max(zeros, base);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(std::signbit(z), lv != kMx && lv != kL9) << base;
    const float z24 = max(zeros, base + 24);
    EXPECT_EQ(z24, 0.0f);
    EXPECT_FALSE(std::signbit(z24)) << base;
  }
}

// ------------------------------------------------------------------------------------------------ sums
struct SumForm {
  std::string name;
  bool complex, mean;
};

// The sum or mean of x (complex: the floats in pairs) placed `off` bytes on, as the bits of its parts.
std::vector<uint32_t> SumOf(const SumForm& f, const std::vector<float>& x, int off, int hint) {
  const Placed<float> p(x, off);
  ComputeHint h;
  std::memcpy(&h, &hint, sizeof h);
  if (f.complex) {
    const auto* z = reinterpret_cast<const Complex32f*>(p.get());
    const int n = static_cast<int>(x.size() / 2);
    Complex32f r{};
    EXPECT_EQ(f.mean ? tulsMean_32fc(z, n, &r, h) : tulsSum_32fc(z, n, &r, h), tulStsNoErr);
    return {Bits(r.re), Bits(r.im)};
  }
  float r = 0;
  const int n = static_cast<int>(x.size());
  EXPECT_EQ(f.mean ? tulsMean_32f(p.get(), n, &r, h) : tulsSum_32f(p.get(), n, &r, h), tulStsNoErr);
  return {Bits(r)};
}

TEST_P(Addresses, SumsDependOnTheAddressModulo16Or32AtMost) {
  const int lv = level();
  const int period = lv >= kE9 ? 32 : 16;
  const SumForm forms[] = {{"Sum_32f", false, false}, {"Mean_32f", false, true}, {"Sum_32fc", true, false},
                           {"Mean_32fc", true, true}};
  std::mt19937 rng(90);
  const std::vector<int> offsets = SweepOffsets(64);
  std::vector<int> lens = {5, 40, 101, 1100, 9000};
  if (!LightSweep()) lens.push_back(33000);
  for (const SumForm& f : forms)
    for (int hint : {0, 1, 2})
      for (int n : lens) {
        // 2^25 among ones and twos (a float partial sum that holds it loses them) and random values.
        std::vector<float> x(n);
        for (float& v : x) v = (rng() % 2) ? 1.0f : 2.0f;
        x[std::min(40, n / 2)] = 0x1p25f;
        for (int k = 0; k < n; k += 7) x[k] = std::ldexp(static_cast<float>(rng() % 1000) / 1000, -3);
        std::vector<std::vector<uint32_t>> at(64);
        for (int off : offsets) at[off] = SumOf(f, x, off, hint);
        for (int off : offsets) {
          const bool none = lv == kMx && (hint != 1 || f.mean || f.complex);
          const int from = none ? 0 : off % period;
          if (std::find(offsets.begin(), offsets.end(), from) == offsets.end()) continue;
          EXPECT_EQ(at[off], at[from]) << f.name << " hint " << hint << " n=" << n << " offset " << off
                                       << " against " << from;
        }
      }
}

TEST_P(Addresses, SumExamples) {
  const int lv = level();
  const bool narrow = lv >= 1 && lv <= kY8;
  auto sum = [](const std::vector<float>& x, int off, ComputeHint h) {
    const Placed<float> p(x, off);
    float r = 0;
    EXPECT_EQ(tulsSum_32f(p.get(), static_cast<int>(x.size()), &r, h), tulStsNoErr);
    return static_cast<double>(r) - 0x1p25;
  };
  std::vector<float> ones(40, 1.0f);
  ones[0] = 0x1p25f;
  const std::vector<float> five = {1, 1, 0x1p25f, 1, 1};
  for (int base : {0, 32}) {
    EXPECT_EQ(sum(ones, base, ComputeHintFast), 36.0) << base;
    EXPECT_EQ(sum(ones, base, ComputeHintDefault), 40.0) << base;  // the exact 2^25 + 39 rounded once
    EXPECT_EQ(sum(ones, base + 4, ComputeHintFast), narrow ? 40.0 : 32.0) << base;
    EXPECT_EQ(sum(five, base + 8, ComputeHintFast), narrow ? 4.0 : 0.0) << base;
  }
}

QUILLON_AT_EVERY_LEVEL(Addresses);

}  // namespace
}  // namespace quillon::test
