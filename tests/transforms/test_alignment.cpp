// What the bits of convolution, biased convolution, auto- and cross-correlation and the DCT depend on: at every
// level, each array (each source, the destination) moved alone to every 4-byte offset within 64 bytes (the element
// steps of float and complex data, and complex data 4 bytes off its 8-byte steps) against the same call with every
// array on a 64-byte boundary. Where the reference names a dependence on an array at a level, the results stay
// within its figure and some offset changes them; everywhere else every bit stays. Rows cover each road (direct
// regions and kernels, one transform, overlap-save blocks taken straight from the source, codelets, the DCT's
// direct, power-of-two and chirp roads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "transforms_testing.h"

namespace quillon::test {
namespace {

using namespace xforms;

constexpr double kU = 0x1p-24;

// Level sets: bit k for level k (mx = 0 ... l9 = 6).
constexpr unsigned kNone = 0, kAbove = 0x7E;  // kAbove: m7 to l9
constexpr unsigned kL9Only = 1u << 6;

// Offsets of the arrays of a call, in the order of the row's names.
using Offsets = std::vector<int>;

struct Row {
  std::string name;
  std::vector<std::string> arrays;
  std::function<std::vector<float>(const Offsets&)> run;  // every result as floats (complex: re, im)
  std::vector<unsigned> depends;                           // per array: the levels where the page names it
  std::vector<double> bound;                               // per result float: the page's figure, doubled
};

// Values in [-1, 1) (the data the pages' figures are stated for).
std::vector<float> Uniform(int64_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (float& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<float>(static_cast<int32_t>(s >> 40) - (1 << 23)) * 0x1p-23f;
  }
  return v;
}
template <class T>
std::vector<T> UniformOf(int64_t n, uint32_t seed) {
  const std::vector<float> f = Uniform(n * kParts<T>, seed);
  std::vector<T> v(n);
  std::memcpy(v.data(), f.data(), f.size() * sizeof(float));
  return v;
}
template <class T>
std::vector<float> Floats(const std::vector<T>& v) {
  std::vector<float> f(v.size() * kParts<T>);
  std::memcpy(f.data(), v.data(), f.size() * sizeof(float));
  return f;
}

// The correlation page's figure for lag L of src1 against src2: each part of a lag within k * 2^-24 times the sum of
// the magnitudes of the k real products it adds (real data: one a term; complex: two a term and part), doubled for
// two results. Part 0 is the real part.
double CorrBound(const std::vector<float>& a, const std::vector<float>& b, int64_t L, int) {
  double mag = 0;
  int64_t k = 0;
  for (int64_t m = std::max<int64_t>(0, -L); m < static_cast<int64_t>(a.size()) && m + L < static_cast<int64_t>(b.size()); ++m, ++k)
    mag += std::fabs(double{a[m]} * b[m + L]);
  return 2.0 * k * kU * mag;
}
double CorrBound(const std::vector<Complex32f>& a, const std::vector<Complex32f>& b, int64_t L, int part) {
  double mag = 0;
  int64_t k = 0;
  for (int64_t m = std::max<int64_t>(0, -L); m < static_cast<int64_t>(a.size()) && m + L < static_cast<int64_t>(b.size()); ++m, k += 2) {
    const Complex32f x = a[m], y = b[m + L];
    mag += part == 0 ? std::fabs(double{x.re} * y.re) + std::fabs(double{x.im} * y.im)
                     : std::fabs(double{x.re} * y.im) + std::fabs(double{x.im} * y.re);
  }
  return 2.0 * k * kU * mag;
}

template <class T>
StatusCode CrossCall(const T* a, int la, const T* b, int lb, T* d, int ld, int lag) {
  if constexpr (sizeof(T) == 4) return tulsCrossCorr_32f(a, la, b, lb, d, ld, lag);
  else return tulsCrossCorr_32fc(a, la, b, lb, d, ld, lag);
}

template <class T>
Row CrossCorr(int la, int lb, int lowLag, int dstLen, unsigned s1, unsigned s2, unsigned dst) {
  const auto a = UniformOf<T>(la, 100 + la), b = UniformOf<T>(lb, 200 + lb);
  Row r;
  r.name = std::string(sizeof(T) == 4 ? "CrossCorr_32f " : "CrossCorr_32fc ") + std::to_string(la) + " x " +
           std::to_string(lb) + ", lags " + std::to_string(lowLag) + " .. " + std::to_string(lowLag + dstLen - 1);
  r.arrays = {"pSrc1", "pSrc2", "pDst"};
  r.run = [=](const Offsets& o) {
    Placed<T> pa(la, o[0]), pb(lb, o[1]), pd(dstLen, o[2]);
    EXPECT_EQ(CrossCall(pa.Fill(a), la, pb.Fill(b), lb, pd.get(), dstLen, lowLag), tulStsNoErr);
    EXPECT_TRUE(pd.GuardsKept());
    return Floats(pd.Read());
  };
  r.depends = {s1, s2, dst};
  for (int o = 0; o < dstLen; ++o)
    for (int q = 0; q < kParts<T>; ++q) r.bound.push_back(CorrBound(a, b, lowLag + o, q));
  return r;
}

template <class T>
StatusCode AutoCall(int form, const T* s, int n, T* d, int ld) {
  if constexpr (sizeof(T) == 4) {
    return form == 0 ? tulsAutoCorr_32f(s, n, d, ld)
                     : form == 1 ? tulsAutoCorr_NormA_32f(s, n, d, ld) : tulsAutoCorr_NormB_32f(s, n, d, ld);
  } else {
    return form == 0 ? tulsAutoCorr_32fc(s, n, d, ld)
                     : form == 1 ? tulsAutoCorr_NormA_32fc(s, n, d, ld) : tulsAutoCorr_NormB_32fc(s, n, d, ld);
  }
}

template <class T>
Row AutoCorr(int form, int n, int lags, unsigned src) {
  const auto x = UniformOf<T>(n, 300 + n);
  Row r;
  r.name = std::string("AutoCorr") + (form == 1 ? "_NormA" : form == 2 ? "_NormB" : "") +
           (sizeof(T) == 4 ? "_32f " : "_32fc ") + std::to_string(n) + ", " + std::to_string(lags) + " lags";
  r.arrays = {"pSrc", "pDst"};
  r.run = [=](const Offsets& o) {
    Placed<T> px(n, o[0]), pd(lags, o[1]);
    EXPECT_EQ(AutoCall(form, px.Fill(x), n, pd.get(), lags), tulStsNoErr);
    EXPECT_TRUE(pd.GuardsKept());
    return Floats(pd.Read());
  };
  r.depends = {src, kNone};
  for (int k = 0; k < lags; ++k) {
    // Normalised lags: the figure of the sum, scaled as the lag is.
    const double scale = form == 1 ? 1.0 / n : form == 2 ? 1.0 / (n - k) : 1.0;
    for (int q = 0; q < kParts<T>; ++q) r.bound.push_back(scale * CorrBound(x, x, k, q) * (1 + 4 * kU));
  }
  return r;
}

Row Conv(int la, int lb) {
  const auto a = Uniform(la, 400 + la), b = Uniform(lb, 500 + lb);
  Row r;
  r.name = "Conv_32f " + std::to_string(la) + " x " + std::to_string(lb);
  r.arrays = {"pSrc1", "pSrc2", "pDst"};
  r.run = [=](const Offsets& o) {
    Placed<float> pa(la, o[0]), pb(lb, o[1]), pd(la + lb - 1, o[2]);
    EXPECT_EQ(tulsConv_32f(pa.Fill(a), la, pb.Fill(b), lb, pd.get()), tulStsNoErr);
    EXPECT_TRUE(pd.GuardsKept());
    return pd.Read();
  };
  r.depends = {kNone, kNone, kNone};
  return r;
}

Row ConvBiased(int len1, int len2, int dstLen, int bias) {
  const auto a = Uniform(len1, 600 + len1), b = Uniform(len2, 700 + len2);
  Row r;
  r.name = "ConvBiased_32f (" + std::to_string(len1) + ", " + std::to_string(len2) + ", " + std::to_string(dstLen) +
           ", bias " + std::to_string(bias) + ")";
  r.arrays = {"pSrc1", "pSrc2", "pDst"};
  r.run = [=](const Offsets& o) {
    Placed<float> pa(len1, o[0]), pb(len2, o[1], 16 + std::abs(int64_t{bias})), pd(dstLen, o[2]);
    EXPECT_EQ(tulsConvBiased_32f(pa.Fill(a), len1, pb.Fill(b) + bias, len2, pd.get(), dstLen, bias), tulStsNoErr);
    EXPECT_TRUE(pd.GuardsKept());
    return pd.Read();
  };
  r.depends = {kNone, kNone, kNone};
  return r;
}

Row Dct(int n, bool inverse, bool inPlace) {
  const auto x = Uniform(n, 800 + n);
  Row r;
  r.name = std::string(inverse ? "DCTInv_32f" : "DCTFwd_32f") + (inPlace ? "_I " : " ") + std::to_string(n);
  r.arrays = inPlace ? std::vector<std::string>{"pSrcDst", "pBuffer"}
                     : std::vector<std::string>{"pSrc", "pDst", "pBuffer"};
  auto spec = std::shared_ptr<DCTSpec_32f>(
      [&] {
        DCTSpec_32f* s = nullptr;
        EXPECT_EQ(inverse ? tulsDCTInvInitAlloc_32f(&s, n, ComputeHint{}) : tulsDCTFwdInitAlloc_32f(&s, n, ComputeHint{}),
                  tulStsNoErr);
        return s;
      }(),
      [inverse](DCTSpec_32f* s) { inverse ? tulsDCTInvFree_32f(s) : tulsDCTFwdFree_32f(s); });
  r.run = [=](const Offsets& o) {
    // A caller's work buffer, large enough for any road of this length (the transform aligns it up to 64 bytes).
    Placed<float> work(8 * n + 4096, o.back());
    auto* buf = reinterpret_cast<uint8_t*>(work.get());
    if (inPlace) {
      Placed<float> p(n, o[0]);
      p.Fill(x);
      EXPECT_EQ(inverse ? tulsDCTInv_32f_I(p.get(), spec.get(), buf) : tulsDCTFwd_32f_I(p.get(), spec.get(), buf),
                tulStsNoErr);
      EXPECT_TRUE(p.GuardsKept());
      return p.Read();
    }
    Placed<float> ps(n, o[0]), pd(n, o[1]);
    EXPECT_EQ(inverse ? tulsDCTInv_32f(ps.Fill(x), pd.get(), spec.get(), buf)
                      : tulsDCTFwd_32f(ps.Fill(x), pd.get(), spec.get(), buf),
              tulStsNoErr);
    EXPECT_TRUE(pd.GuardsKept());
    return pd.Read();
  };
  r.depends = std::vector<unsigned>(r.arrays.size(), kNone);
  return r;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  // Convolution: direct (both forms, the chunks of 4096 at mx to y8), one transform, overlap-save blocks.
  for (auto [la, lb] : {std::pair{20, 300}, {300, 20}, {9, 9}, {63, 4200}, {300, 700}, {64, 2000}, {2000, 70}})
    rows.push_back(Conv(la, lb));
  // Biased convolution: a fixed shape, the triangular kernel and the inline triangle, in-range, range-checked.
  rows.push_back(ConvBiased(16, 56, 40, 16));
  rows.push_back(ConvBiased(40, 40, 40, 0));
  rows.push_back(ConvBiased(44, 44, 44, 0));
  rows.push_back(ConvBiased(42, 42, 42, 0));
  rows.push_back(ConvBiased(9, 300, 250, 20));
  rows.push_back(ConvBiased(17, 120, 100, 16));
  rows.push_back(ConvBiased(7, 50, 60, -5));
  // Autocorrelation: direct (real groups of 8, 4 and 1 lags; complex blocks), the FFT road; plain and normalised.
  rows.push_back(AutoCorr<float>(0, 300, 23, kL9Only));
  rows.push_back(AutoCorr<float>(2, 301, 90, kL9Only));
  rows.push_back(AutoCorr<float>(1, 1300, 1250, kNone));
  rows.push_back(AutoCorr<Complex32f>(0, 200, 30, kNone));
  rows.push_back(AutoCorr<Complex32f>(2, 120, 95, kNone));
  rows.push_back(AutoCorr<Complex32f>(1, 400, 200, kNone));
  // Cross-correlation: direct windows over every region (src1 shorter, longer, equal), one transform pair,
  // overlap-save blocks in both orientations. The direct road: `32f` follows the destination's alignment at m7 to
  // l9 (at e9 and l9 through the lags of whole overlap only, which equal lengths do not have); `32fc` follows the
  // destination's and both sources' at m7 to l9 (an 8-byte step of a source where the whole-overlap lags pair on
  // 16-byte boundaries, a source 4 bytes off its 8-byte steps anywhere).
  constexpr unsigned kSse = 0x1E;  // m7 to y8
  rows.push_back(CrossCorr<float>(40, 300, -45, 200, kNone, kNone, kAbove));
  rows.push_back(CrossCorr<float>(300, 40, -310, 400, kNone, kNone, kAbove));
  rows.push_back(CrossCorr<float>(100, 100, -100, 201, kNone, kNone, kSse));
  rows.push_back(CrossCorr<float>(20, 100, 0, 100, kNone, kNone, kAbove));
  rows.push_back(CrossCorr<float>(100, 20, -80, 80, kNone, kNone, kAbove));
  rows.push_back(CrossCorr<float>(1000, 1000, -500, 1000, kNone, kNone, kNone));
  rows.push_back(CrossCorr<float>(500, 3000, -499, 2500, kNone, kNone, kNone));
  rows.push_back(CrossCorr<float>(3000, 500, -2999, 2500, kNone, kNone, kNone));
  rows.push_back(CrossCorr<Complex32f>(20, 100, -23, 100, kAbove, kNone, kAbove));
  rows.push_back(CrossCorr<Complex32f>(100, 20, -105, 130, kAbove, kAbove, kAbove));
  rows.push_back(CrossCorr<Complex32f>(50, 50, -50, 101, kAbove, kAbove, kAbove));
  rows.push_back(CrossCorr<Complex32f>(20, 100, 0, 100, kNone, kAbove, kAbove));
  rows.push_back(CrossCorr<Complex32f>(100, 20, -80, 80, kAbove, kNone, kNone));
  rows.push_back(CrossCorr<Complex32f>(600, 600, -300, 600, kNone, kNone, kNone));
  rows.push_back(CrossCorr<Complex32f>(300, 2000, -299, 1800, kNone, kNone, kNone));
  rows.push_back(CrossCorr<Complex32f>(2000, 300, -1999, 1800, kNone, kNone, kNone));
  // The DCT: codelets, direct lengths (odd and even), powers of two, the chirp road (odd and even), both directions,
  // in place too.
  for (int n : {4, 8, 30, 35, 16, 256, 100, 101}) {
    rows.push_back(Dct(n, false, false));
    rows.push_back(Dct(n, true, false));
  }
  rows.push_back(Dct(30, false, true));
  rows.push_back(Dct(101, true, true));
  return rows;
}

using Alignment = LevelTest;

TEST_P(Alignment, EachArrayAtEveryOffset) {
  const unsigned bit = 1u << level();
  for (const Row& row : Rows()) {
    const Offsets aligned(row.arrays.size(), 0);
    const std::vector<float> want = row.run(aligned);
    ASSERT_EQ(BitsOf(row.run(aligned)), BitsOf(want)) << row.name << ": the same call twice";
    for (size_t a = 0; a < row.arrays.size(); ++a) {
      const bool named = (row.depends[a] & bit) != 0;
      int changedOffsets = 0;
      for (int off = 4; off < 64; off += 4) {
        Offsets o = aligned;
        o[a] = off;
        const std::vector<float> got = row.run(o);
        ASSERT_EQ(got.size(), want.size());
        int differ = 0, first = -1;
        for (size_t i = 0; i < got.size(); ++i) {
          if (Bits(got[i]) == Bits(want[i])) continue;
          if (differ++ == 0) first = static_cast<int>(i);
          if (named) {
            EXPECT_LE(std::fabs(double{got[i]} - want[i]), row.bound[i])
                << row.name << ", " << row.arrays[a] << " " << off << " bytes off: result " << i;
          }
        }
        if (differ) ++changedOffsets;
        if (!named) {
          EXPECT_EQ(differ, 0) << row.name << ", " << row.arrays[a] << " " << off << " bytes off: " << differ
                               << " of " << got.size() << " results change, first " << first;
        }
      }
      if (named) {
        EXPECT_GT(changedOffsets, 0) << row.name << ": the page names a dependence on " << row.arrays[a];
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Alignment);

}  // namespace
}  // namespace quillon::test
