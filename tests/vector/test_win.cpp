// Window functions at every level: the order of the checks, the length-3 short-cuts, exact small windows, the
// middle element, the Bartlett ends, agreement with a long-double reference, in-place forms, bit-equal vector
// levels and the long-window accuracy of the Bartlett ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"
#include "support/sweep.h"

#define QUILLON_LEVEL_DECLS "vector/win/kaiser_kernels.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

enum class Kind { kBartlett, kHann, kHamming, kBlackman, kStd, kOpt };

struct Form {
  const char* name;
  Kind kind;
  bool complex;
  bool inPlace;
};

constexpr Form kForms[] = {
    {"Bartlett_32f", Kind::kBartlett, false, false},   {"Bartlett_32f_I", Kind::kBartlett, false, true},
    {"Bartlett_32fc", Kind::kBartlett, true, false},   {"Bartlett_32fc_I", Kind::kBartlett, true, true},
    {"Hann_32f", Kind::kHann, false, false},           {"Hann_32f_I", Kind::kHann, false, true},
    {"Hann_32fc", Kind::kHann, true, false},           {"Hann_32fc_I", Kind::kHann, true, true},
    {"Hamming_32f", Kind::kHamming, false, false},     {"Hamming_32f_I", Kind::kHamming, false, true},
    {"Hamming_32fc", Kind::kHamming, true, false},     {"Hamming_32fc_I", Kind::kHamming, true, true},
    {"Blackman_32f", Kind::kBlackman, false, false},   {"Blackman_32f_I", Kind::kBlackman, false, true},
    {"Blackman_32fc", Kind::kBlackman, true, false},   {"Blackman_32fc_I", Kind::kBlackman, true, true},
    {"BlackmanStd_32f", Kind::kStd, false, false},     {"BlackmanStd_32f_I", Kind::kStd, false, true},
    {"BlackmanStd_32fc", Kind::kStd, true, false},     {"BlackmanStd_32fc_I", Kind::kStd, true, true},
    {"BlackmanOpt_32f", Kind::kOpt, false, false},     {"BlackmanOpt_32f_I", Kind::kOpt, false, true},
    {"BlackmanOpt_32fc", Kind::kOpt, true, false},     {"BlackmanOpt_32fc_I", Kind::kOpt, true, true},
};

constexpr float kAlpha = 0.3f;  // for the general Blackman form

// Calls the form; in place only dst is used.
StatusCode Call(const Form& f, const float* src, float* dst, int len) {
  auto* cs = reinterpret_cast<const Complex32f*>(src);
  auto* cd = reinterpret_cast<Complex32f*>(dst);
  switch (f.kind) {
    case Kind::kBartlett:
      if (f.complex) return f.inPlace ? tulsWinBartlett_32fc_I(cd, len) : tulsWinBartlett_32fc(cs, cd, len);
      return f.inPlace ? tulsWinBartlett_32f_I(dst, len) : tulsWinBartlett_32f(src, dst, len);
    case Kind::kHann:
      if (f.complex) return f.inPlace ? tulsWinHann_32fc_I(cd, len) : tulsWinHann_32fc(cs, cd, len);
      return f.inPlace ? tulsWinHann_32f_I(dst, len) : tulsWinHann_32f(src, dst, len);
    case Kind::kHamming:
      if (f.complex) return f.inPlace ? tulsWinHamming_32fc_I(cd, len) : tulsWinHamming_32fc(cs, cd, len);
      return f.inPlace ? tulsWinHamming_32f_I(dst, len) : tulsWinHamming_32f(src, dst, len);
    case Kind::kBlackman:
      if (f.complex)
        return f.inPlace ? tulsWinBlackman_32fc_I(cd, len, kAlpha) : tulsWinBlackman_32fc(cs, cd, len, kAlpha);
      return f.inPlace ? tulsWinBlackman_32f_I(dst, len, kAlpha) : tulsWinBlackman_32f(src, dst, len, kAlpha);
    case Kind::kStd:
      if (f.complex) return f.inPlace ? tulsWinBlackmanStd_32fc_I(cd, len) : tulsWinBlackmanStd_32fc(cs, cd, len);
      return f.inPlace ? tulsWinBlackmanStd_32f_I(dst, len) : tulsWinBlackmanStd_32f(src, dst, len);
    case Kind::kOpt:
      if (f.complex) return f.inPlace ? tulsWinBlackmanOpt_32fc_I(cd, len) : tulsWinBlackmanOpt_32fc(cs, cd, len);
      return f.inPlace ? tulsWinBlackmanOpt_32f_I(dst, len) : tulsWinBlackmanOpt_32f(src, dst, len);
  }
  return tulStsNoErr;
}

float Alpha(Kind k, int n) {
  if (k == Kind::kStd) return -0.16f;
  if (k == Kind::kOpt) {
    const long double c = std::cos(3.141592653589793238L / (n - 1));
    return static_cast<float>(-0.25L / (c * c));
  }
  return kAlpha;
}

// The mathematical weight of element i of a window of length n, in long double.
long double Weight(Kind k, int n, long double i) {
  if (2 * i + 1 == n) return 1;
  if (k == Kind::kBartlett) {
    const long double j = i <= (n - 1) / 2.0L ? i : n - 1 - i;
    return 2 * j / (n - 1);
  }
  const long double x = 6.283185307179586476925L * i / (n - 1);
  if (k == Kind::kHann) return 0.5L - 0.5L * std::cos(x);
  if (k == Kind::kHamming) return 0.54L - 0.46L * std::cos(x);
  const long double a = Alpha(k, n);
  return (a + 1) / 2 - 0.5L * std::cos(x) - a / 2 * std::cos(2 * x);
}

float FromBits(uint32_t b) { return F(b); }

std::vector<float> Noise(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = u(rng);
  return v;
}

constexpr int kGuard = 8;
constexpr float kSentinel = -12345.5f;

// Runs a form on a copy of src with guard elements on both sides; returns the written vector.
std::vector<float> Apply(const Form& f, const std::vector<float>& src, int n) {
  std::vector<float> buf(src.size() + 2 * kGuard, kSentinel);
  float* d = buf.data() + kGuard;
  if (f.inPlace) std::copy(src.begin(), src.end(), d);
  EXPECT_EQ(Call(f, src.data(), d, n), tulStsNoErr) << f.name << " n=" << n;
  for (int g = 0; g < kGuard; ++g) {
    EXPECT_EQ(buf[g], kSentinel) << f.name;
    EXPECT_EQ(buf[buf.size() - 1 - g], kSentinel) << f.name;
  }
  return std::vector<float>(d, d + src.size());
}

int Parts(const Form& f) { return f.complex ? 2 : 1; }

class Windows : public LevelTest {};

TEST_P(Windows, ChecksInOrderAndWriteNothingOnError) {
  float a[16], b[16];
  for (const Form& f : kForms) {
    const bool opt = f.kind == Kind::kOpt;
    const int minLen = opt ? 4 : 3;
    struct Case {
      const float* s;
      float* d;
      int len;
      StatusCode want;
    };
    std::vector<Case> cases = {{a, b, minLen - 1, tulStsSizeErr}, {a, b, 0, tulStsSizeErr},
                               {a, b, -1, tulStsSizeErr},         {a, b, INT32_MIN, tulStsSizeErr},
                               {nullptr, nullptr, 5, tulStsNullPtrErr},
                               // The optimal form tests its length before any pointer.
                               {nullptr, nullptr, 3, opt ? tulStsSizeErr : tulStsNullPtrErr},
                               {nullptr, nullptr, 0, opt ? tulStsSizeErr : tulStsNullPtrErr}};
    if (!f.inPlace) {
      cases.push_back({nullptr, b, 5, tulStsNullPtrErr});
      cases.push_back({a, nullptr, 5, tulStsNullPtrErr});
      cases.push_back({nullptr, b, 0, opt ? tulStsSizeErr : tulStsNullPtrErr});
    }
    for (const Case& c : cases) {
      for (float& x : a) x = 1.0f;
      for (float& x : b) x = 2.0f;
      EXPECT_EQ(Call(f, c.s, c.d, c.len), c.want) << f.name << " len=" << c.len;
      for (int i = 0; i < 16; ++i) ASSERT_TRUE(a[i] == 1.0f && b[i] == 2.0f) << f.name;
    }
  }
}

TEST_P(Windows, LengthThreeShortCutIgnoresTheEnds) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const Form& f : kForms) {
    if (f.kind == Kind::kHamming || f.kind == Kind::kOpt) continue;
    const std::vector<float> src = f.complex ? std::vector<float>{inf, nan, 2.5f, -0.0f, -inf, nan}
                                             : std::vector<float>{inf, -0.0f, nan};
    const std::vector<float> out = Apply(f, src, 3);
    const int p = Parts(f);
    for (int i = 0; i < p; ++i) {
      EXPECT_EQ(Bits(out[i]), 0u) << f.name;
      EXPECT_EQ(Bits(out[2 * p + i]), 0u) << f.name;
      EXPECT_EQ(Bits(out[p + i]), Bits(src[p + i])) << f.name;
    }
  }
}

TEST_P(Windows, HammingLengthThreeKeepsItsWeight) {
  const double w = 0.54 - 0.46;
  for (const Form& f : kForms) {
    if (f.kind != Kind::kHamming) continue;
    const std::vector<float> src = f.complex ? std::vector<float>{3.0f, -7.0f, 1.5f, 2.0f, 0.1f, 1e30f}
                                             : std::vector<float>{3.0f, 1.5f, -7.0f};
    const std::vector<float> out = Apply(f, src, 3);
    const int p = Parts(f);
    for (int e : {0, 2})
      for (int i = 0; i < p; ++i) {
        const float x = src[e * p + i];
        const float want = level() == 0 ? static_cast<float>(static_cast<double>(x) * w) : x * static_cast<float>(w);
        EXPECT_EQ(Bits(out[e * p + i]), Bits(want)) << f.name;
      }
    for (int i = 0; i < p; ++i) EXPECT_EQ(out[p + i], src[p + i]);
  }
}

// Exact small windows on a vector of ones: Hann N = 4, Bartlett N = 4 and 5, standard Blackman N = 7.
TEST_P(Windows, SmallWindowsOnOnes) {
  struct Case {
    Kind kind;
    int n;
    std::vector<float> want;
    float tol;
  };
  const float twoThirds = static_cast<float>(2.0 / 3.0);
  const std::vector<Case> cases = {
      {Kind::kHann, 4, {0.0f, 0.75f, 0.75f, 0.0f}, 0.0f},
      {Kind::kBartlett, 4, {0.0f, twoThirds, twoThirds, 0.0f}, 0.0f},
      {Kind::kBartlett, 5, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}, 0.0f},
      {Kind::kStd, 7, {0.0f, 0.13f, 0.63f, 1.0f, 0.63f, 0.13f, 0.0f}, 1e-6f},
  };
  for (const Form& f : kForms)
    for (const Case& c : cases) {
      if (f.kind != c.kind) continue;
      const int p = Parts(f);
      const std::vector<float> out = Apply(f, std::vector<float>(static_cast<std::size_t>(c.n) * p, 1.0f), c.n);
      for (int i = 0; i < c.n * p; ++i) EXPECT_NEAR(out[i], c.want[i / p], c.tol) << f.name << " i=" << i;
    }
}

// The odd length's middle element is copied bit for bit (a signalling NaN stays one) or, in place, not written;
// the vector levels' out-of-place Blackman walks multiply it by its computed weight instead.
TEST_P(Windows, MiddleElementOfOddLengths) {
  const float snan = FromBits(0x7F800001u);
  for (const Form& f : kForms)
    for (int n : {5, 9, 33, 101}) {
      const int p = Parts(f);
      std::vector<float> src = Noise(static_cast<std::size_t>(n) * p, 5);
      for (int i = 0; i < p; ++i) src[(n / 2) * p + i] = snan;
      const std::vector<float> out = Apply(f, src, n);
      const bool blackman = f.kind == Kind::kBlackman || f.kind == Kind::kStd || f.kind == Kind::kOpt;
      for (int i = 0; i < p; ++i) {
        if (blackman && !f.inPlace && level() > 0)
          EXPECT_TRUE(std::isnan(out[(n / 2) * p + i])) << f.name;
        else
          EXPECT_EQ(Bits(out[(n / 2) * p + i]), 0x7F800001u) << f.name << " n=" << n;
      }
    }
}

// Bartlett ends for N >= 4: +0.0 stored at mx, e9 and l9; the end sample times +0.0 at m7, u8/n8 and y8.
TEST_P(Windows, BartlettEnds) {
  const bool multiplied = level() >= 1 && level() <= 4;
  const float inf = std::numeric_limits<float>::infinity();
  for (const Form& f : kForms) {
    if (f.kind != Kind::kBartlett) continue;
    for (float end : {-3.0f, inf}) {
      const int p = Parts(f), n = 6;
      std::vector<float> src(static_cast<std::size_t>(n) * p, 1.0f);
      for (int i = 0; i < p; ++i) src[i] = src[(n - 1) * p + i] = end;
      const std::vector<float> out = Apply(f, src, n);
      for (int e : {0, n - 1})
        for (int i = 0; i < p; ++i) {
          const float got = out[e * p + i];
          if (!multiplied)
            EXPECT_EQ(Bits(got), 0u) << f.name;
          else if (end < 0)
            EXPECT_EQ(Bits(got), 0x80000000u) << f.name;
          else
            EXPECT_TRUE(std::isnan(got)) << f.name;
        }
    }
  }
}

// Every form against a long-double reference, with guard elements; in place and out of place (also with one array
// as source and destination) agree bit for bit, apart from the vector levels' out-of-place Blackman walks.
TEST_P(Windows, MatchReferenceAndInPlace) {
  const double bound = level() == 0 ? 1.2e-7 : 4e-7;
  std::vector<int> sizes;
  for (int n = 3; n <= 70; n += SweepStride(5)) sizes.push_back(n);
  for (int n : {127, 128, 1000, 4097}) sizes.push_back(n);
  for (const Form& f : kForms) {
    if (f.inPlace) continue;
    const Form inPlace{f.name, f.kind, f.complex, true};
    for (int n : sizes) {
      if (f.kind == Kind::kOpt && n < 4) continue;
      const int p = Parts(f);
      const std::vector<float> src = Noise(static_cast<std::size_t>(n) * p, static_cast<unsigned>(n));
      const std::vector<float> out = Apply(f, src, n);
      const std::vector<float> in = Apply(inPlace, src, n);
      std::vector<float> same = src;
      ASSERT_EQ(Call(f, same.data(), same.data(), n), tulStsNoErr);
      double worst = 0;
      for (int i = 0; i < n * p; ++i) {
        const long double want = Weight(f.kind, n, i / p) * src[i];
        worst = std::max(worst, static_cast<double>(std::fabs(out[i] - want)));
        EXPECT_EQ(Bits(in[i]), Bits(same[i])) << f.name << " n=" << n << " i=" << i;
        // The vector levels' out-of-place Blackman walks weight element m with w_(N-1-m) or w_m, whichever
        // store comes later: equal to the in-place result only up to rounding.
        const bool walk = f.kind == Kind::kBlackman || f.kind == Kind::kStd || f.kind == Kind::kOpt;
        if (!(walk && level() > 0)) {
          EXPECT_EQ(Bits(in[i]), Bits(out[i])) << f.name << " n=" << n;
        }
      }
      EXPECT_LE(worst, bound) << f.name << " n=" << n;
    }
  }
}

// Bartlett weights stay within 2 units in the last place of 2k/(N-1) at every level, also for long windows.
TEST_P(Windows, BartlettRampDoesNotDrift) {
  std::vector<int> lengths = {4001, 100001};
  if (!LightSweep()) lengths.push_back(10000000);
  for (bool complex : {false, true})
    for (int n : lengths) {
      if (complex && n > 100001) continue;
      const int p = complex ? 2 : 1;
      std::vector<float> v(static_cast<std::size_t>(n) * p, 1.0f);
      const StatusCode s = complex ? tulsWinBartlett_32fc_I(reinterpret_cast<Complex32f*>(v.data()), n)
                                   : tulsWinBartlett_32f_I(v.data(), n);
      ASSERT_EQ(s, tulStsNoErr);
      double worst = 0;
      for (int k = 1; k < n / 2; ++k) {
        const double exact = 2.0 * k / (n - 1);
        const double ulp = std::ldexp(1.0, std::ilogb(static_cast<float>(exact)) - 23);
        worst = std::max(worst, std::fabs(v[static_cast<std::size_t>(k) * p] - exact) / ulp);
        worst = std::max(worst, std::fabs(v[static_cast<std::size_t>(n - 1 - k) * p + p - 1] - exact) / ulp);
      }
      EXPECT_LE(worst, 2.0) << "n=" << n << (complex ? " complex" : "");
    }
}

QUILLON_AT_EVERY_LEVEL(Windows);

// The vector levels run one algorithm: the same call gives the same bits at each of them.
// Every form on ones against the weight formula the reference writes, element k of a window of len 11 and 12:
// the ends and every other weight, Opt's alpha from its formula.
TEST_P(Windows, WeightsFollowTheDocumentedFormulas) {
  const long double pi = 3.141592653589793238462643L;
  for (const Form& f : kForms)
    for (int n : {11, 12}) {
      long double alpha = kAlpha;
      if (f.kind == Kind::kStd) alpha = -0.16L;
      if (f.kind == Kind::kOpt) alpha = -0.25L / (std::cos(pi / (n - 1)) * std::cos(pi / (n - 1)));
      const std::vector<float> ones(static_cast<std::size_t>(n) * Parts(f), 1.0f);
      const std::vector<float> out = Apply(f, ones, n);
      for (int k = 0; k < n; ++k) {
        const long double t = 2.0L * pi * k / (n - 1);
        long double want = 0;
        switch (f.kind) {
          case Kind::kBartlett: want = 1 - std::fabs(2.0L * k / (n - 1) - 1); break;
          case Kind::kHann: want = 0.5L - 0.5L * std::cos(t); break;
          case Kind::kHamming: want = 0.54L - 0.46L * std::cos(t); break;
          default: want = (alpha + 1) / 2 - 0.5L * std::cos(t) - alpha / 2 * std::cos(2 * t); break;
        }
        for (int q = 0; q < Parts(f); ++q)
          EXPECT_NEAR(out[k * Parts(f) + q], static_cast<double>(want), 2e-7) << f.name << " n=" << n << " k=" << k;
      }
      if (f.kind == Kind::kOpt) {  // Opt's alpha makes the weights of elements 1 and len-2 vanish
        EXPECT_NEAR(out[1 * Parts(f)], 0.0, 2e-7) << f.name;
        EXPECT_NEAR(out[(n - 2) * Parts(f)], 0.0, 2e-7) << f.name;
      }
    }
}

TEST(WindowLevels, VectorLevelsAgreeBitForBit) {
  std::vector<int> levels;
  for (int l : SupportedLevels())
    if (l > 0) levels.push_back(l);
  if (levels.size() < 2) GTEST_SKIP() << "one vector level only";
  for (const Form& f : kForms)
    for (int n : {3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 31, 64, 257, 1000}) {
      if (f.kind == Kind::kOpt && n < 4) continue;
      const std::vector<float> src = Noise(static_cast<std::size_t>(n) * Parts(f), 11);
      std::vector<float> first;
      for (int l : levels) {
        // Bartlett: m7 to y8 and e9/l9 are two designs (the ends differ); compare within each.
        frame::SetLevelForTesting(l);
        std::vector<float> out = Apply(f, src, n);
        if (f.kind == Kind::kBartlett && l == 5) first.clear();
        if (first.empty()) {
          first = out;
          continue;
        }
        for (std::size_t i = 0; i < out.size(); ++i)
          EXPECT_EQ(Bits(out[i]), Bits(first[i])) << f.name << " n=" << n << " level " << l << " i=" << i;
      }
    }
  frame::SetLevelForTesting(frame::DetectedLevel());
}


// ---- Kaiser ----

long double I0Series(long double x) {
  long double sum = 1, term = 1;
  for (int k = 1; k < 200; ++k) {
    term *= (x / 2) * (x / 2) / (static_cast<long double>(k) * k);
    sum += term;
    if (term < sum * 1e-21L) break;
  }
  return sum;
}
long double KaiserWeight(int n, long double i, float alpha) {
  if (2 * i + 1 == n) return 1;
  const long double a = std::fabs(static_cast<long double>(alpha));
  const long double beta = a * (n - 1) / 2;
  return I0Series(a * std::sqrt(i * (n - 1 - i))) / I0Series(beta);
}

struct KForm {
  const char* name;
  bool complex, inPlace;
};
constexpr KForm kKaiser[] = {{"Kaiser_32f", false, false},
                             {"Kaiser_32f_I", false, true},
                             {"Kaiser_32fc", true, false},
                             {"Kaiser_32fc_I", true, true}};

StatusCode CallKaiser(const KForm& f, const float* src, float* dst, int len, float alpha) {
  if (f.complex)
    return f.inPlace ? tulsWinKaiser_32fc_I(reinterpret_cast<Complex32f*>(dst), len, alpha)
                     : tulsWinKaiser_32fc(reinterpret_cast<const Complex32f*>(src), reinterpret_cast<Complex32f*>(dst),
                                          len, alpha);
  return f.inPlace ? tulsWinKaiser_32f_I(dst, len, alpha) : tulsWinKaiser_32f(src, dst, len, alpha);
}

std::vector<float> ApplyKaiser(const KForm& f, const std::vector<float>& src, int n, float alpha) {
  std::vector<float> buf(src.size() + 2 * kGuard, kSentinel);
  float* d = buf.data() + kGuard;
  if (f.inPlace) std::copy(src.begin(), src.end(), d);
  EXPECT_EQ(CallKaiser(f, src.data(), d, n, alpha), tulStsNoErr) << f.name << " n=" << n;
  for (int g = 0; g < kGuard; ++g) {
    EXPECT_EQ(buf[g], kSentinel) << f.name;
    EXPECT_EQ(buf[buf.size() - 1 - g], kSentinel) << f.name;
  }
  return std::vector<float>(d, d + src.size());
}

class Kaiser : public LevelTest {};

TEST_P(Kaiser, ChecksInOrder) {
  const float inf = std::numeric_limits<float>::infinity();
  const float above1 = std::nextafter(1.0f, 2.0f);
  std::vector<float> a(160, 1.0f), b(160, 2.0f);
  for (const KForm& f : kKaiser) {
    struct Case {
      const float* s;
      float* d;
      int len;
      float alpha;
      StatusCode want;
    };
    std::vector<Case> cases = {{nullptr, nullptr, 5, 1.0f, tulStsNullPtrErr},
                               {nullptr, nullptr, 0, 1e30f, tulStsNullPtrErr},
                               {a.data(), b.data(), 0, 1e30f, tulStsSizeErr},
                               {a.data(), b.data(), -3, 1.0f, tulStsSizeErr},
                               {a.data(), b.data(), 2, inf, tulStsHugeWinErr},
                               {a.data(), b.data(), 78, 1.0f, tulStsHugeWinErr},
                               {a.data(), b.data(), 77, above1, tulStsHugeWinErr},
                               {a.data(), b.data(), 77, -above1, tulStsHugeWinErr}};
    if (!f.inPlace) {
      cases.push_back({nullptr, b.data(), 5, 1.0f, tulStsNullPtrErr});
      cases.push_back({a.data(), nullptr, 5, 1.0f, tulStsNullPtrErr});
    }
    for (const Case& c : cases) {
      EXPECT_EQ(CallKaiser(f, c.s, c.d, c.len, c.alpha), c.want) << f.name << " len=" << c.len;
      for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == 1.0f && b[i] == 2.0f) << f.name;
    }
    // (N - 1)/2 |alpha| = 38 exactly passes; N = 1 copies whatever alpha is, infinite or NaN included.
    EXPECT_EQ(CallKaiser(f, a.data(), b.data(), 77, -1.0f), tulStsNoErr) << f.name;
    b.assign(b.size(), 2.0f);
    for (float alpha : {inf, std::numeric_limits<float>::quiet_NaN(), 3.0f}) {
      const std::vector<float> one = ApplyKaiser(f, {-7.5f, 0.25f}, 1, alpha);
      EXPECT_EQ(one[0], -7.5f) << f.name;
      if (f.complex) {
        EXPECT_EQ(one[1], 0.25f) << f.name;
      }
    }
  }
  // One array as source and destination: the complex form hands over to its in-place form, two nulls included.
  EXPECT_EQ(tulsWinKaiser_32fc(nullptr, nullptr, 0, 1.0f), tulStsNullPtrErr);
}

// Every form against a long-double Kaiser window, for lengths 1 to 70 and some longer, alphas on both sides of the
// 3.75 branch; alpha and -alpha give the same bits; alpha = 0 gives the source back.
TEST_P(Kaiser, MatchesReference) {
  const double bound = level() == 0 ? 3e-6 : 2e-5;  // the polynomial approximations of I0 err by about 2e-7 each
  std::vector<int> sizes;
  for (int n = 1; n <= 70; n += SweepStride(3)) sizes.push_back(n);
  for (int n : {127, 128, 1000, 1001}) sizes.push_back(n);
  for (const KForm& f : kKaiser)
    for (int n : sizes)
      for (float alpha : {0.0f, 0.5f, 3.0f, 70.0f}) {
        if (n > 1 && static_cast<double>(n - 1) * 0.5 * alpha > 38.0) alpha = 75.0f / static_cast<float>(n - 1);
        const int p = f.complex ? 2 : 1;
        const std::vector<float> src = Noise(static_cast<std::size_t>(n) * p, static_cast<unsigned>(n + 7));
        const std::vector<float> out = ApplyKaiser(f, src, n, alpha);
        const std::vector<float> neg = ApplyKaiser(f, src, n, -alpha);
        double worst = 0;
        for (int i = 0; i < n * p; ++i) {
          if (alpha == 0.0f) {
            EXPECT_EQ(Bits(out[i]), Bits(src[i])) << f.name << " n=" << n;
          }
          EXPECT_EQ(Bits(out[i]), Bits(neg[i])) << f.name << " n=" << n;
          const long double want = KaiserWeight(n, i / p, alpha) * src[i];
          worst = std::max(worst, static_cast<double>(std::fabs(out[i] - want)));
        }
        EXPECT_LE(worst, bound) << f.name << " n=" << n << " alpha=" << alpha;
      }
}

// The real out-of-place form called with one array equals the in-place form; so does the complex form, which hands
// the call over. The odd middle element is copied bit for bit where the level copies it.
TEST_P(Kaiser, InPlaceAndMiddle) {
  const float snan = FromBits(0x7F800001u);
  for (int n = 2; n <= 40; ++n)
    for (bool complex : {false, true}) {
      const int p = complex ? 2 : 1;
      std::vector<float> src = Noise(static_cast<std::size_t>(n) * p, 3);
      if (n & 1)
        for (int i = 0; i < p; ++i) src[(n / 2) * p + i] = snan;
      const KForm out{"out", complex, false}, in{"in", complex, true};
      std::vector<float> same = src;
      ASSERT_EQ(CallKaiser(out, same.data(), same.data(), n, 1.5f), tulStsNoErr);
      const std::vector<float> inPlace = ApplyKaiser(in, src, n, 1.5f);
      const std::vector<float> separate = ApplyKaiser(out, src, n, 1.5f);
      for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(Bits(same[i]), Bits(inPlace[i])) << n;
      if (!(n & 1)) continue;
      // Where the middle element gets a single-precision weight instead: the real four-lane kernels when
      // N mod 8 is 5 or 7, the complex in-place kernel when N mod 4 is 3.
      const bool weightedOut = !complex && level() >= 1 && level() <= 4 && n % 8 >= 5;
      const bool weightedIn = weightedOut || (complex && level() >= 1 && n >= 4 && n % 4 == 3);
      for (int i = 0; i < p; ++i) {
        const std::size_t m = static_cast<std::size_t>(n / 2) * p + i;
        EXPECT_EQ(Bits(separate[m]) == 0x7F800001u, !weightedOut) << n;
        EXPECT_EQ(Bits(inPlace[m]) == 0x7F800001u, !weightedIn) << n;
      }
    }
}

// A NaN alpha passes the checks: computed weights make NaN, copied middle elements keep their value.
TEST_P(Kaiser, NanAlpha) {
  const std::vector<float> src = Noise(9, 1);
  const std::vector<float> out = ApplyKaiser(kKaiser[0], src, 9, std::numeric_limits<float>::quiet_NaN());
  for (int i = 0; i < 9; ++i)
    if (i != 4) {
      EXPECT_TRUE(std::isnan(out[i])) << i;
    }
}

// The reference's formula, I0(beta sqrt(1 - (2k/(len-1) - 1)^2)) / I0(beta) with beta = |alpha| (len-1)/2, on
// ones: len 11 with alpha 3 has the end weights 1/I0(15), about 2.94e-6 (not 1/I0(3)), and the middle 1.
TEST_P(Kaiser, WeightsFollowTheDocumentedFormula) {
  for (const KForm& f : kKaiser)
    for (float alpha : {3.0f, -3.0f, 0.5f}) {
      const int n = 11, p = f.complex ? 2 : 1;
      const std::vector<float> out = ApplyKaiser(f, std::vector<float>(static_cast<std::size_t>(n) * p, 1.0f), n, alpha);
      const long double beta = std::fabs(static_cast<long double>(alpha)) * (n - 1) / 2;
      for (int k = 0; k < n; ++k) {
        const long double x = 2.0L * k / (n - 1) - 1;
        const long double want = I0Series(beta * std::sqrt(std::max(0.0L, 1 - x * x))) / I0Series(beta);
        for (int q = 0; q < p; ++q)
          EXPECT_NEAR(out[k * p + q], static_cast<double>(want), static_cast<double>(want) * 2e-5 + 1e-12)
              << f.name << " alpha=" << alpha << " k=" << k;
      }
      if (alpha == 3.0f) {
        EXPECT_NEAR(out[0], 2.944e-6, 0.001e-6) << f.name;
        EXPECT_NEAR(out[(n - 1) * p], 2.944e-6, 0.001e-6) << f.name;
      }
    }
}

QUILLON_AT_EVERY_LEVEL(Kaiser);

// The block weights at indices from 2^24 to 2^28: each index is the integer counter converted to single, so a
// block gives the same bits as the same indices one at a time (an index advanced in single precision would stall
// where the block width falls below half a unit in the last place), and the weights follow the reference.
TEST(KaiserLanes, LargeIndicesAdvance) {
  const auto lanes = QUILLON_PER_LEVEL(ownsWinKaiserLanes_32f);
  const float nm1 = 536870912.0f;  // N - 1 = 2^29
  const float alpha = 70.0f / nm1;
  const double r = 1.0 / static_cast<double>(I0Series(35.0L));
  for (int level : SupportedLevels())
    for (uint32_t first : {(1u << 24) - 20, (1u << 25) - 20, (1u << 26) - 20, (1u << 27) - 20, (1u << 28) - 20}) {
      float block[64];
      lanes[level](nm1, alpha, static_cast<float>(r), first, 64, block);
      for (uint32_t j = 0; j < 64; ++j) {
        float single;
        lanes[level](nm1, alpha, static_cast<float>(r), first + j, 1, &single);
        EXPECT_EQ(Bits(block[j]), Bits(single)) << "level " << level << " index " << first + j;
        const long double i = static_cast<float>(first + j);
        const long double want = I0Series(alpha * std::sqrt(i * (nm1 - i))) * r;
        EXPECT_NEAR(block[j], want, want * 2e-5) << "level " << level << " index " << first + j;
      }
    }
}

}  // namespace
}  // namespace quillon::test
