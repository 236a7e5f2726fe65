// The range of the FFT roads at every level: where the documented rule keeps the results finite they are, and the
// documented examples beyond it give inf or NaN where the direct sums are finite (convolution, correlation, DCT);
// the DCT's sums of every road and direction, within which every output is finite; one large sample of convolution
// and cross-correlation by its place in the real transform's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class FftRoadRange : public LevelTest {};

int NonFinite(const std::vector<float>& v) {
  int n = 0;
  for (float x : v) n += !std::isfinite(x);
  return n;
}

std::vector<float> Noise(int n, unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = scale * g(rng);
  return v;
}

std::vector<float> Signs(int n, unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = rng() & 1 ? scale : -scale;
  return v;
}

// Convolution of +-A with unit noise, 32768 samples each (N = 65536): A = 1e32 passes the rule and nearly every
// output is inf or NaN at m7 to l9, A = 1e33 every output at every level; A = 1e24 keeps N * sum|a| * sum|b| below
// FLT_MAX and every output is finite.
TEST_P(FftRoadRange, Convolution) {
  const int n = 32768;
  const std::vector<float> b = Noise(n, 7, 1.0f);
  std::vector<float> y(2 * n - 1);
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e32f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  if (level() != 0) {
    EXPECT_GT(NonFinite(y), 65000);  // mx's transforms order their sums otherwise
  }
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e33f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 2 * n - 1);
  ASSERT_EQ(tulsConv_32f(Signs(n, 3, 1e24f).data(), n, b.data(), n, y.data()), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
}

// Cross-correlation of a constant 1e34 against 1e-30 times noise: the first spectrum passes FLT_MAX and every
// lag is non-finite (the true lags lie below 1e7). The documented n = 2^19 in the plain build; 2^15 with 1e35
// (the same rule) in the light one.
TEST_P(FftRoadRange, CrossCorrelation) {
  const int n = LightSweep() ? 1 << 15 : 1 << 19;
  const float big = LightSweep() ? 1e35f : 1e34f;
  const std::vector<float> a(n, big), b = Noise(n, 11, 1e-30f);
  std::vector<float> y(4096);
  ASSERT_EQ(tulsCrossCorr_32f(a.data(), n, b.data(), n, y.data(), 4096, 0), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 4096);
  // Inside the rule: 1e20 against the same noise, every lag finite and small.
  const std::vector<float> c(n, 1e20f);
  ASSERT_EQ(tulsCrossCorr_32f(c.data(), n, b.data(), n, y.data(), 4096, 0), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
  for (float v : y) EXPECT_LT(std::fabs(v), 1.0f);
}

// Autocorrelation of 65536 samples of 1e16: the power spectrum reaches 4.3e41, every lag non-finite; 1e12 keeps
// N * (sum|x|)^2 below FLT_MAX.
TEST_P(FftRoadRange, Autocorrelation) {
  const int n = 65536, lags = 2048;
  std::vector<float> y(lags);
  ASSERT_EQ(tulsAutoCorr_32f(std::vector<float>(n, 1e16f).data(), n, y.data(), lags), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), lags);
  ASSERT_EQ(tulsAutoCorr_32f(std::vector<float>(n, 1e12f).data(), n, y.data(), lags), tulStsNoErr);
  EXPECT_EQ(NonFinite(y), 0);
  EXPECT_NEAR(y[0], 65536 * 1e24, 65536 * 1e24 * 1e-4);
  EXPECT_NEAR(y[lags - 1], (65536 - lags + 1) * 1e24, 65536 * 1e24 * 1e-4);
}

// ---- The DCT --------------------------------------------------------------------------------------------------

// Data of sum|x| just below `total` (in double, after rounding to float), shaped to load one intermediate:
// kind 0 one sample at `pos`; 1 a constant; 2 alternating signs; 3 the DCT-II basis vector of output `pos` (the
// forward transform's whole sum in one output; the inverse's input concentrated the other way); 4 random signs;
// 5 two samples at `pos` and elsewhere.
std::vector<float> Loaded(int n, int kind, double total, int pos) {
  std::vector<double> v(n, 0.0);
  if (kind == 0) {
    v[pos] = 1;
  } else if (kind == 1) {
    for (double& x : v) x = 1;
  } else if (kind == 2) {
    for (int i = 0; i < n; ++i) v[i] = i & 1 ? -1 : 1;
  } else if (kind == 3) {
    for (int i = 0; i < n; ++i) v[i] = std::cos(M_PI * (2 * i + 1) * pos / (2.0 * n));
  } else if (kind == 4) {
    std::mt19937 rng(pos);
    for (double& x : v) x = rng() & 1 ? -1 : 1;
  } else {
    v[pos] = 1;
    v[(7 * pos + 3) % n] += 1;
  }
  double s = 0;
  for (double x : v) s += std::fabs(x);
  std::vector<float> f(n);
  for (double scale = total / s;; scale *= 1 - 1e-6) {
    double got = 0;
    for (int i = 0; i < n; ++i) got += std::fabs(f[i] = static_cast<float>(v[i] * scale));
    if (got < total) break;
  }
  return f;
}

struct DctRecord {
  DCTSpec_32f* spec = nullptr;
  bool inverse;
  DctRecord(int n, bool inv) : inverse(inv) {
    EXPECT_EQ(inv ? tulsDCTInvInitAlloc_32f(&spec, n, ComputeHintDefault)
                  : tulsDCTFwdInitAlloc_32f(&spec, n, ComputeHintDefault),
              tulStsNoErr);
  }
  ~DctRecord() { inverse ? tulsDCTInvFree_32f(spec) : tulsDCTFwdFree_32f(spec); }
  std::vector<float> operator()(const std::vector<float>& x) const {
    std::vector<float> y(x.size());
    EXPECT_EQ(inverse ? tulsDCTInv_32f(x.data(), y.data(), spec, nullptr)
                      : tulsDCTFwd_32f(x.data(), y.data(), spec, nullptr),
              tulStsNoErr);
    return y;
  }
};

// The sums of the reference's range rule, per road and direction: the forward power-of-two and chirp roads
// 1.7e38 (their split step adds two FFT values, each up to sum|x|, before halving), the forward 8-point codelet
// 2.4e38 (it multiplies two differences by sqrt(2)), every other forward length and every inverse 3.4e38.
double StatedSum(int n, bool inverse, int chirpFrom) {
  if (inverse) return 3.4e38;
  if (n == 8) return 2.4e38;
  const bool pow2 = (n & (n - 1)) == 0;
  if (n >= 16 && (pow2 || n >= chirpFrom)) return 1.7e38;
  return 3.4e38;
}

// Within the stated sums every output is finite: every road (codelets, every direct length, powers of two to 2^20,
// where l9's large-order driver takes over, chirp lengths of both parities to B = 2^19), both directions, data
// that loads one sample, every output, a constant, alternating and random signs.
TEST_P(FftRoadRange, DctFiniteWithinTheStatedSums) {
  const int chirpFrom = level() == 0 ? 86 : level() == 1 ? 46 : 36;
  std::vector<int> sizes = {1, 2, 4, 8};
  for (int n = 3; n < chirpFrom; n += (n < 16 ? 1 : SweepStride(7)))
    if ((n & (n - 1)) != 0) sizes.push_back(n);
  for (int n = 16; n <= (LightSweep() ? 1 << 16 : 1 << 20); n *= 2) sizes.push_back(n);
  for (int n : {chirpFrom, chirpFrom + 1, 86, 87, 100, 101, 254, 255, 1000, 1001, 4095, 65534, 65535})
    if ((n & (n - 1)) != 0 && n >= chirpFrom) sizes.push_back(n);
  if (!LightSweep()) {
    sizes.push_back(131073);  // odd: M = N, B = 2^19
    sizes.push_back(300000);  // even: M = 150000, B = 2^19
  }
  for (int n : sizes) {
    for (bool inverse : {false, true}) {
      const DctRecord dct(n, inverse);
      const double total = StatedSum(n, inverse, chirpFrom);
      // Every position and output up to 128 points; beyond, the ends, the middle and a few others.
      std::vector<int> ones, basis, pairs = {1, 2};
      if (n <= 128) {
        for (int p = 0; p < n; ++p) ones.push_back(p);
        basis = pairs = ones;
      } else if (n <= 4096) {
        ones = {0, 1, 2, 3, 7, n / 3, n / 2, n / 2 + 1, n - 2, n - 1};
        basis = {0, 1, n / 2, n - 1};
      } else {
        ones = {1, 2, 7, n / 2 + 1};
        basis = {1};
        pairs = {1};
      }
      int calls = 0;
      for (int kind = 0; kind < 6; ++kind) {
        const std::vector<int>& at = kind == 0 ? ones : kind == 3 ? basis : kind == 5 ? pairs : std::vector<int>{1};
        for (int p : at) {
          const std::vector<float> y = dct(Loaded(n, kind, total, p));
          ++calls;
          const int bad = NonFinite(y);
          EXPECT_EQ(bad, 0) << (inverse ? "DCTInv_32f " : "DCTFwd_32f ") << n << ", sum|x| just below " << total
                            << ", data kind " << kind << " at " << p << ": " << bad << " non-finite outputs";
          if (bad) break;
        }
      }
      ASSERT_GT(calls, 0);
    }
  }
}

// Beyond the forward FFT roads' sum: one sample of 0.51 * FLT_MAX (exact outputs at most 3.1e37) gives 20
// non-finite outputs of 64 at mx and 22 at m7 to l9; the inverse of the same data is finite. The forward 8-point
// codelet overflows from one sample of 0.71 * FLT_MAX.
TEST_P(FftRoadRange, DctOneLargeSample) {
  std::vector<float> x(64, 0.0f);
  x[1] = 0.51f * std::numeric_limits<float>::max();
  EXPECT_EQ(NonFinite(DctRecord(64, false)(x)), level() == 0 ? 20 : 22);
  EXPECT_EQ(NonFinite(DctRecord(64, true)(x)), 0);
  std::vector<float> e(8, 0.0f);
  e[0] = 0.71f * std::numeric_limits<float>::max();
  EXPECT_GT(NonFinite(DctRecord(8, false)(e)), 0);
}

// ---- Convolution and cross-correlation: the stated sums ----------------------------------------------------------

// Complex data from the shape of `re`: in the real part (0), the imaginary part (1) or both (2, each part the value
// over sqrt(2), so that the magnitudes stay those of `re`).
std::vector<Complex32f> AsComplex(const std::vector<float>& re, int part) {
  std::vector<Complex32f> c(re.size(), Complex32f{0, 0});
  for (size_t i = 0; i < re.size(); ++i) {
    const float v = re[i];
    c[i] = part == 0 ? Complex32f{v, 0} : part == 1 ? Complex32f{0, v} : Complex32f{v * 0.70710677f, v * 0.70710677f};
  }
  return c;
}
template <class T>
int NonFiniteOf(const std::vector<T>& v) {
  int n = 0;
  for (const T& x : v) {
    const float* f = reinterpret_cast<const float*>(&x);
    bool bad = false;
    for (size_t q = 0; q < sizeof(T) / sizeof(float); ++q) bad = bad || !std::isfinite(f[q]);
    n += bad;
  }
  return n;
}

// One FFT-road call of a family: the two sources and N, the length of its transforms.
struct RoadCall {
  const char* name;
  int la, lb, lowLag, dstLen;  // dstLen 0: a convolution
  int64_t n;
};

template <class T>
std::vector<T> RunRoad(const RoadCall& c, const std::vector<T>& a, const std::vector<T>& b) {
  if (c.dstLen == 0) {
    std::vector<float> d(c.la + c.lb - 1);
    if constexpr (sizeof(T) == 4) EXPECT_EQ(tulsConv_32f(a.data(), c.la, b.data(), c.lb, d.data()), tulStsNoErr);
    return std::vector<T>(d.begin(), d.end());
  }
  std::vector<T> d(c.dstLen);
  StatusCode st;
  if constexpr (sizeof(T) == 4) st = tulsCrossCorr_32f(a.data(), c.la, b.data(), c.lb, d.data(), c.dstLen, c.lowLag);
  else st = tulsCrossCorr_32fc(a.data(), c.la, b.data(), c.lb, d.data(), c.dstLen, c.lowLag);
  EXPECT_EQ(st, tulStsNoErr);
  return d;
}

// Within the stated sums every result is finite: one source loaded to the sum's limit (one sample anywhere, a
// constant, random signs, a cosine; real data 1.7e38, complex 2.4e38 in magnitude, in either part or both) against
// small data, and both sources loaded so that N sum|a| sum|b| is just below 3.4e38. Beyond it one real sample of
// 0.51 * FLT_MAX at index 1 of the shorter source (an odd place of every transform it takes part in), against
// small data, gives inf or NaN.
template <class T>
void WithinTheStatedSums(const RoadCall& c) {
  constexpr bool kComplex = sizeof(T) == 8;
  const double single = kComplex ? 2.4e38 : 1.7e38, product = 3.4e38;
  auto shaped = [](int n, int kind, double total, int pos, int part) {
    const std::vector<float> re = Loaded(n, kind, total, pos);
    if constexpr (kComplex) return AsComplex(re, part);
    else return re;
  };
  for (int side = 0; side < 2; ++side) {
    const int big = side == 0 ? c.la : c.lb, small = side == 0 ? c.lb : c.la;
    std::vector<int> positions;  // one sample: the ends and every fifth place (every seventeenth in the light form)
    for (int p = 0; p < big; ++p)
      if (p < 4 || p >= big - 4 || p % (LightSweep() ? 17 : 5) == 0) positions.push_back(p);
    for (int kind : {0, 1, 3, 4}) {
      for (int pos : kind == 0 ? positions : std::vector<int>{1}) {
        for (int part = 0; part < (kComplex ? 3 : 1); ++part) {
          const auto loaded = shaped(big, kind, single, pos, part), tiny = shaped(small, 4, 1e-28, 3, part);
          const auto y = side == 0 ? RunRoad<T>(c, loaded, tiny) : RunRoad<T>(c, tiny, loaded);
          EXPECT_EQ(NonFiniteOf(y), 0) << c.name << ": source " << side + 1 << " of sum " << single << ", kind "
                                       << kind << " at " << pos << ", part " << part;
        }
      }
    }
    // Both loaded: sum|a| sum|b| just below 3.4e38 / N, the product's share split between them.
    const double each = std::sqrt(product / static_cast<double>(c.n));
    for (int kind : {0, 1, 4}) {
      const auto a = shaped(c.la, kind, each, 1, 2 * side), b = shaped(c.lb, kind, each, 2, 2 * side);
      EXPECT_EQ(NonFiniteOf(RunRoad<T>(c, a, b)), 0) << c.name << ": N sum|a| sum|b| just below 3.4e38, kind "
                                                        << kind;
    }
  }
  if constexpr (!kComplex) {
    std::vector<float> a = Loaded(c.la, 4, 1e-28, 3), b = Loaded(c.lb, 4, 1e-28, 4);
    (c.la <= c.lb ? a : b)[1] = 0.51f * std::numeric_limits<float>::max();  // the shorter: in every block
    EXPECT_GT(NonFiniteOf(RunRoad<float>(c, a, b)), 0) << c.name << ": one sample of 0.51 FLT_MAX";
  }
}

TEST_P(FftRoadRange, ConvAndCrossCorrWithinTheStatedSums) {
  // Conv: one transform (N = 2048), overlap-save blocks in both orders of the sources (N = 512).
  WithinTheStatedSums<float>({"Conv_32f 600 x 600", 600, 600, 0, 0, 2048});
  WithinTheStatedSums<float>({"Conv_32f 2000 x 100", 2000, 100, 0, 0, 512});
  WithinTheStatedSums<float>({"Conv_32f 100 x 2000", 100, 2000, 0, 0, 512});
  // CrossCorr: one transform pair, blocks with src1 the shorter and the longer (N = 2048 in each).
  WithinTheStatedSums<float>({"CrossCorr_32f 1000 x 1000", 1000, 1000, -999, 1999, 2048});
  WithinTheStatedSums<float>({"CrossCorr_32f 500 x 3000", 500, 3000, -499, 2500, 2048});
  WithinTheStatedSums<float>({"CrossCorr_32f 3000 x 500", 3000, 500, -2999, 2500, 2048});
  WithinTheStatedSums<Complex32f>({"CrossCorr_32fc 600 x 600", 600, 600, -599, 1199, 2048});
  WithinTheStatedSums<Complex32f>({"CrossCorr_32fc 300 x 2000", 300, 2000, -299, 1800, 2048});
  WithinTheStatedSums<Complex32f>({"CrossCorr_32fc 2000 x 300", 2000, 300, -1999, 1800, 2048});
}

// ---- One large sample: its place in the blocks of the real transform ---------------------------------------------

// One sample of 0.51 * FLT_MAX: the real transform packs the pairs x[2j], x[2j+1] as complex values and adds or
// subtracts the parts of two spectrum values before halving them, so the sample overflows the transform of every
// block in which it lies at an odd place and none in which it lies at an even one. A block: the first output it
// yields, how many, and where the sample lies in it (-1: not in it).
struct Yield {
  int64_t from, count, place;
};

// The blocks of tulsConv_32f(la, lb) with the large sample at index p of source `side` (0: the first), as the
// reference lays them out: one transform of both sources while the longer is less than three times the shorter,
// otherwise overlap-save blocks of N >= 4m, block k starting at index k(N - m + 1) - (m - 1) of the longer source.
std::vector<Yield> ConvBlocks(int la, int lb, int side, int p, int64_t* nOut) {
  const bool swap = la < lb;
  const int n = swap ? lb : la, m = swap ? la : lb;
  const bool inLonger = (side == 0) != swap;
  const int64_t dstLen = int64_t{n} + m - 1;
  if (n < 3 * m) {
    int64_t N = 2;
    while (N < dstLen) N *= 2;
    *nOut = N;
    return {{0, dstLen, p}};
  }
  int64_t half = 2;
  while (half < 2 * int64_t{m}) half *= 2;
  const int64_t N = 2 * half, u = N - m + 1;
  *nOut = N;
  std::vector<Yield> blocks;
  for (int64_t k = 0; k * u < dstLen; ++k) {
    const int64_t start = k == 0 ? 0 : k * u - (m - 1), count = std::min<int64_t>(n - start, k == 0 ? u : u + m - 1);
    const int64_t place = !inLonger ? p : (p >= start && p < start + count ? p - start : -1);
    blocks.push_back({k * u, std::min(u, dstLen - k * u), place});
  }
  return blocks;
}

// The blocks of tulsCrossCorr_32f over every lag (lowLag = 1 - la, dstLen = la + lb - 1): one transform pair while
// the longer source is less than three times the shorter (src1 from place 0, src2 after la - 1 zeros), otherwise
// blocks of N >= 4S with h = N - S + 1 lags each, the shorter source from place 0 and block b of the longer from its
// index b h - (S - 1); when src1 is the longer the blocks run over the lags from the other end.
std::vector<Yield> CorrBlocks(int la, int lb, int side, int p, int64_t* nOut) {
  const int S = std::min(la, lb), G = std::max(la, lb);
  const int64_t M = int64_t{la} + lb - 1;
  if (G < 3 * S) {
    int64_t N = 2;
    while (N < M) N *= 2;
    *nOut = N;
    return {{0, M, side == 0 ? p : p + la - 1}};
  }
  int64_t g = 2;
  while (g < 2 * int64_t{S}) g *= 2;
  const int64_t N = 2 * g, h = N - S + 1;
  *nOut = N;
  const bool inLonger = (side == 0) == (la >= lb), exchanged = la >= lb;
  std::vector<Yield> blocks;
  for (int64_t b = 0; b * h < M; ++b) {
    const int64_t start = b * h - (S - 1), count = std::min(h, M - b * h);
    const int64_t place = !inLonger ? p : (p >= start && p < start + N ? p - start : -1);
    blocks.push_back({exchanged ? M - b * h - count : b * h, count, place});
  }
  return blocks;
}

// Every output of a block in which the sample lies at an odd place is inf or NaN, every other output finite.
void ExpectByPlace(const std::vector<float>& y, const std::vector<Yield>& blocks, const std::string& what) {
  std::vector<char> odd(y.size(), 0);
  for (const Yield& b : blocks) {
    if (b.place >= 0 && b.place % 2 == 1) std::fill(odd.begin() + b.from, odd.begin() + b.from + b.count, 1);
  }
  int wrong = 0, first = -1;
  for (size_t i = 0; i < y.size(); ++i) {
    if (std::isfinite(y[i]) == (odd[i] == 0)) continue;
    if (wrong++ == 0) first = static_cast<int>(i);
  }
  EXPECT_EQ(wrong, 0) << what << ": " << wrong << " outputs against the place rule, the first " << first
                      << (odd[first > 0 ? first : 0] ? " (odd place: should be inf or NaN)" : " (should be finite)");
}

// Convolution and cross-correlation with N up to 2048: the large sample at every index of either source (every
// seventh and the ends in the light form, always 0, 1, S/2 and S-1), the rest of both sources noise of 1e-30.
// Shapes: one transform (N = 512, 1024), overlap-save with an even and an odd shorter length (blocks that start at
// odd indices and blocks that do not), both orders of the sources; correlation with one transform pair (src2 after
// an odd or an even number of zeros) and blockwise, src1 the shorter or the longer, S even or odd. The page's
// example: 449 zeros with 0.51 FLT_MAX first against 64 values of 1e-3 are finite, up to 1.7e35; at index 1 the
// 193 outputs of its block are not.
TEST_P(FftRoadRange, OneLargeSampleByPlace) {
  const float big = 0.51f * std::numeric_limits<float>::max();
  {
    std::vector<float> a(449, 0.0f), b(64, 1e-3f), y(512);
    a[0] = big;
    ASSERT_EQ(tulsConv_32f(a.data(), 449, b.data(), 64, y.data()), tulStsNoErr);
    float largest = 0;
    for (float v : y) largest = std::isfinite(v) ? std::max(largest, std::fabs(v)) : v;
    EXPECT_NEAR(largest, 1.735e35f, 1e32f);
    std::swap(a[0], a[1]);
    ASSERT_EQ(tulsConv_32f(a.data(), 449, b.data(), 64, y.data()), tulStsNoErr);
    EXPECT_EQ(NonFinite(y), 193);
    for (int i = 0; i < 193; ++i) EXPECT_FALSE(std::isfinite(y[i])) << i;
  }
  auto indices = [](int len) {
    std::vector<int> v;
    for (int p = 0; p < len; ++p)
      if (!LightSweep() || p < 2 || p >= len - 2 || p == len / 2 || p == len / 2 + 1 || p % 7 == 0) v.push_back(p);
    return v;
  };
  struct Shape {
    int la, lb;
    int64_t n;  // the transform length the shape takes
  };
  for (const Shape& c : std::vector<Shape>{{300, 300, 1024}, {257, 256, 512}, {449, 64, 256}, {64, 449, 256},
                                           {449, 65, 512}, {1000, 100, 512}, {100, 1000, 512}, {700, 129, 1024}}) {
    for (int side = 0; side < 2; ++side) {
      std::vector<float> a = Noise(c.la, 5, 1e-30f), b = Noise(c.lb, 6, 1e-30f), y(c.la + c.lb - 1);
      std::vector<float>& loaded = side == 0 ? a : b;
      for (int p : indices(side == 0 ? c.la : c.lb)) {
        const float kept = loaded[p];
        loaded[p] = big;
        ASSERT_EQ(tulsConv_32f(a.data(), c.la, b.data(), c.lb, y.data()), tulStsNoErr);
        loaded[p] = kept;
        int64_t N = 0;
        const std::vector<Yield> blocks = ConvBlocks(c.la, c.lb, side, p, &N);
        ASSERT_EQ(N, c.n);
        ExpectByPlace(y, blocks, "Conv_32f " + std::to_string(c.la) + " x " + std::to_string(c.lb) + ", source " +
                                     std::to_string(side + 1) + " index " + std::to_string(p));
      }
    }
  }
  for (const Shape& c : std::vector<Shape>{{400, 400, 1024}, {400, 401, 1024}, {401, 400, 1024}, {300, 1000, 2048},
                                           {1000, 300, 2048}, {301, 1000, 2048}, {1000, 301, 2048}}) {
    const int M = c.la + c.lb - 1;
    for (int side = 0; side < 2; ++side) {
      std::vector<float> a = Noise(c.la, 7, 1e-30f), b = Noise(c.lb, 8, 1e-30f), y(M);
      std::vector<float>& loaded = side == 0 ? a : b;
      for (int p : indices(side == 0 ? c.la : c.lb)) {
        const float kept = loaded[p];
        loaded[p] = big;
        ASSERT_EQ(tulsCrossCorr_32f(a.data(), c.la, b.data(), c.lb, y.data(), M, 1 - c.la), tulStsNoErr);
        loaded[p] = kept;
        int64_t N = 0;
        const std::vector<Yield> blocks = CorrBlocks(c.la, c.lb, side, p, &N);
        ASSERT_EQ(N, c.n);
        ExpectByPlace(y, blocks, "CrossCorr_32f " + std::to_string(c.la) + " x " + std::to_string(c.lb) +
                                     ", source " + std::to_string(side + 1) + " index " + std::to_string(p));
      }
    }
  }
}

// The sizes from which the real transform halves its sums after adding: a large sample at an even place is finite
// up to N = 2^17 at u8 and n8, 2^18 at mx, m7, e9 and l9 and 2^20 at y8, and gives inf or NaN on every output from
// twice that on, as one at an odd place does below it; the same for convolution and cross-correlation.
TEST_P(FftRoadRange, OneLargeSampleAtLargeOrders) {
  const float big = 0.51f * std::numeric_limits<float>::max();
  const int first = level() == 2 || level() == 3 ? 18 : level() == 4 ? 21 : 19;  // the first order that overflows
  for (const int order : {17, first - 1, first}) {
    const int half = 1 << (order - 1), len = 2 * half - 1;
    std::vector<float> a(half, 0.0f), b = Noise(half, 9, 1e-30f), y(len);
    for (const int place : {2, 3}) {
      if (order == first && place == 3) continue;  // an odd place overflows below already
      a[place] = big;
      ASSERT_EQ(tulsConv_32f(a.data(), half, b.data(), half, y.data()), tulStsNoErr);
      const int convBad = NonFinite(y);
      ASSERT_EQ(tulsCrossCorr_32f(a.data(), half, b.data(), half, y.data(), len, 1 - half), tulStsNoErr);
      const int corrBad = NonFinite(y);
      a[place] = 0.0f;
      const int want = order == first || place == 3 ? len : 0;
      EXPECT_EQ(convBad, want) << "Conv_32f, N = 2^" << order << ", place " << place;
      EXPECT_EQ(corrBad, want) << "CrossCorr_32f, N = 2^" << order << ", place " << place;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FftRoadRange);

}  // namespace
}  // namespace quillon::test
