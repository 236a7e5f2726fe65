// On the direct roads of convolution, biased convolution, auto- and cross-correlation and the DCT, a NaN or an
// infinity in one input reaches exactly the outputs whose sums hold it: those come out NaN (an infinity: not finite),
// every other output keeps the bits it has when that input is zero. Every level; for a table of lengths around the
// kernels' blocks, peels and tails, every position of the input in every source, the values NaN, +inf and -inf (in
// the real or the imaginary part), and the arrays at every 4-byte offset within 64 bytes (the layout turns with the
// position, so each case meets every offset of each array; a few small cases run every offset at every position).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"
#include "transforms_testing.h"

namespace quillon::test {
namespace {

using namespace xforms;

// Byte offsets past a 64-byte boundary of the two sources and the destination.
struct Layout {
  int s1 = 0, s2 = 0, dst = 0;
};
// Layout t of 16: every array meets each of the 16 offsets 0, 4, .., 60 once as t runs.
Layout Turn(int64_t t) {
  const int u = static_cast<int>(t % 16);
  return Layout{4 * u, 4 * ((5 * u + 3) % 16), 4 * ((11 * u + 7) % 16)};
}

template <class T>
using Sources = std::vector<std::vector<T>>;

// One call of a family: its sources, how to run it in a layout, and whether output k's sum holds element p of
// source s.
template <class T>
struct Family {
  std::string name;
  Sources<T> sources;
  std::function<std::vector<T>(const Sources<T>&, const Layout&)> run;
  std::function<bool(int s, int64_t p, int64_t k)> holds;
  std::function<bool(int s, int64_t p)> tested;  // the positions run (empty: all)
  bool anyPart = false;  // a complex output that holds the input: one part non-finite suffices (else both)
};

// Runs every position of every source with NaN, +inf and -inf; `everyLayout`: all 16 layouts at each position,
// otherwise the layout turns with the position. Returns the number of wrong outputs (each reported once per call,
// at most a few per family).
template <class T>
int64_t CheckReach(const Family<T>& f, bool everyLayout = false) {
  int64_t wrong = 0, reported = 0;
  const float bads[3] = {kNaN, kInf, -kInf};
  for (int s = 0; s < static_cast<int>(f.sources.size()); ++s) {
    const int64_t len = static_cast<int64_t>(f.sources[s].size());
    int64_t q = 0;  // positions run so far: the layout turns with them
    for (int64_t p = 0; p < len; ++p) {
      if (f.tested && !f.tested(s, p)) continue;
      ++q;
      for (int t = 0; t < (everyLayout ? 16 : 1); ++t) {
        const Layout lay = Turn(everyLayout ? t : q + 5 * s);
        Sources<T> in = f.sources;
        in[s][p] = T{};
        const std::vector<uint32_t> zero = BitsOf(f.run(in, lay));
        for (int v = 0; v < 3; ++v) {
          in[s][p] = f.sources[s][p];
          const int part = static_cast<int>((p + v) % kParts<T>);
          PartsOf(&in[s][p])[part] = bads[v];
          const std::vector<T> out = f.run(in, lay);
          for (int64_t k = 0; k < static_cast<int64_t>(out.size()); ++k) {
            const float* o = PartsOf(&out[k]);
            bool ok = true;
            if (f.holds(s, p, k)) {
              int hit = 0;
              for (int q = 0; q < kParts<T>; ++q) hit += v == 0 ? std::isnan(o[q]) : !std::isfinite(o[q]);
              ok = f.anyPart ? hit > 0 : hit == kParts<T>;
            } else {
              for (int q = 0; q < kParts<T>; ++q) ok = ok && Bits(o[q]) == zero[k * kParts<T> + q];
            }
            if (ok) continue;
            ++wrong;
            if (++reported <= 4) {
              ADD_FAILURE() << f.name << ": source " << s + 1 << "[" << p << "] = " << bads[v] << " (part " << part
                            << "), offsets " << lay.s1 << "/" << lay.s2 << "/" << lay.dst << ": output " << k
                            << (f.holds(s, p, k) ? " holds it but is " : " does not hold it but is ") << o[0]
                            << (kParts<T> == 2 ? ", " + std::to_string(o[kParts<T> - 1]) : std::string());
            }
          }
        }
      }
    }
  }
  return wrong;
}

// ---- Families -----------------------------------------------------------------------------------------------------

// The destination's guards must stay: a write outside it is a failure of its own.
template <class T>
std::vector<T> Result(const Placed<T>& d, const std::string& name) {
  EXPECT_TRUE(d.GuardsKept()) << name << ": a write outside the destination";
  return d.Read();
}

Family<float> Conv(int la, int lb) {
  Family<float> f;
  f.name = "Conv_32f " + std::to_string(la) + " x " + std::to_string(lb);
  f.sources = {Mixed(la, 10 + la), Mixed(lb, 20 + lb)};
  f.run = [la, lb, name = f.name](const Sources<float>& in, const Layout& lay) {
    Placed<float> a(la, lay.s1), b(lb, lay.s2), d(la + lb - 1, lay.dst);
    EXPECT_EQ(tulsConv_32f(a.Fill(in[0]), la, b.Fill(in[1]), lb, d.get()), tulStsNoErr);
    return Result(d, name);
  };
  f.holds = [la, lb](int s, int64_t p, int64_t k) { return k >= p && k - p < (s == 0 ? lb : la); };
  return f;
}

// len2 samples in the buffer, bias of them before the signal pointer.
Family<float> ConvBiased(int len1, int len2, int dstLen, int bias) {
  Family<float> f;
  f.name = "ConvBiased_32f (" + std::to_string(len1) + ", " + std::to_string(len2) + ", " + std::to_string(dstLen) +
           ", bias " + std::to_string(bias) + ")";
  f.sources = {Mixed(len1, 30 + len1), Mixed(len2, 40 + len2)};
  f.run = [=, name = f.name](const Sources<float>& in, const Layout& lay) {
    Placed<float> a(len1, lay.s1), buf(len2, lay.s2, 16 + std::abs(int64_t{bias})), d(dstLen, lay.dst);
    EXPECT_EQ(tulsConvBiased_32f(a.Fill(in[0]), len1, buf.Fill(in[1]) + bias, len2, d.get(), dstLen, bias),
              tulStsNoErr);
    return Result(d, name);
  };
  f.holds = [=](int s, int64_t p, int64_t n) {
    const int64_t j = n + bias - p;  // the sample index (s = 0) or the tap index (s = 1) paired with p
    return j >= 0 && j < (s == 0 ? len2 : len1);
  };
  return f;
}

// form 0 plain, 1 NormA, 2 NormB.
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
Family<T> AutoCorr(int form, int n, int dstLen) {
  Family<T> f;
  f.name = std::string("AutoCorr") + (form == 1 ? "_NormA" : form == 2 ? "_NormB" : "") +
           (sizeof(T) == 4 ? "_32f " : "_32fc ") + std::to_string(n) + ", dstLen " + std::to_string(dstLen);
  f.sources = {MixedOf<T>(n, 50 + n)};
  f.run = [=, name = f.name](const Sources<T>& in, const Layout& lay) {
    Placed<T> x(n, lay.s1), d(dstLen, lay.dst);
    EXPECT_EQ(AutoCall(form, x.Fill(in[0]), n, d.get(), dstLen), tulStsNoErr);
    return Result(d, name);
  };
  // Lag k holds x[p] through x[p] x[p + k] and x[p - k] x[p].
  f.holds = [=](int, int64_t p, int64_t k) { return k < std::min(n, dstLen) && (p + k <= n - 1 || p - k >= 0); };
  return f;
}

template <class T>
StatusCode CrossCall(const T* a, int la, const T* b, int lb, T* d, int ld, int lag) {
  if constexpr (sizeof(T) == 4) return tulsCrossCorr_32f(a, la, b, lb, d, ld, lag);
  else return tulsCrossCorr_32fc(a, la, b, lb, d, ld, lag);
}
template <class T>
Family<T> CrossCorr(int la, int lb, int lowLag, int dstLen) {
  Family<T> f;
  f.name = std::string(sizeof(T) == 4 ? "CrossCorr_32f " : "CrossCorr_32fc ") + std::to_string(la) + " x " +
           std::to_string(lb) + ", lags " + std::to_string(lowLag) + " .. " + std::to_string(lowLag + dstLen - 1);
  f.sources = {MixedOf<T>(la, 60 + la), MixedOf<T>(lb, 70 + lb)};
  f.run = [=, name = f.name](const Sources<T>& in, const Layout& lay) {
    Placed<T> a(la, lay.s1), b(lb, lay.s2), d(dstLen, lay.dst);
    EXPECT_EQ(CrossCall(a.Fill(in[0]), la, b.Fill(in[1]), lb, d.get(), dstLen, lowLag), tulStsNoErr);
    return Result(d, name);
  };
  // Lag L pairs src1[m] with src2[m + L].
  f.holds = [=](int s, int64_t p, int64_t o) {
    const int64_t L = lowLag + o, j = s == 0 ? p + L : p - L;
    return j >= 0 && j < (s == 0 ? lb : la);
  };
  return f;
}

// The DCT of a direct or codelet length: every output holds every input through a cosine-table entry (the entries
// for cos(pi/2) are the float rounding of a double near 6e-17, not zero), except that for odd N the middle input
// (forward) and the middle output (inverse) leave out the odd indices, whose cosines the sums do not take.
Family<float> Dct(int n, bool inverse) {
  Family<float> f;
  f.name = std::string(inverse ? "DCTInv_32f " : "DCTFwd_32f ") + std::to_string(n);
  f.sources = {Mixed(n, 80 + n)};
  auto spec = std::shared_ptr<DCTSpec_32f>(
      [&] {
        DCTSpec_32f* s = nullptr;
        const StatusCode st = inverse ? tulsDCTInvInitAlloc_32f(&s, n, ComputeHint{})
                                      : tulsDCTFwdInitAlloc_32f(&s, n, ComputeHint{});
        EXPECT_EQ(st, tulStsNoErr);
        return s;
      }(),
      [inverse](DCTSpec_32f* s) { inverse ? tulsDCTInvFree_32f(s) : tulsDCTFwdFree_32f(s); });
  f.run = [=, name = f.name](const Sources<float>& in, const Layout& lay) {
    Placed<float> x(n, lay.s1), d(n, lay.dst);
    const StatusCode st = inverse ? tulsDCTInv_32f(x.Fill(in[0]), d.get(), spec.get(), nullptr)
                                  : tulsDCTFwd_32f(x.Fill(in[0]), d.get(), spec.get(), nullptr);
    EXPECT_EQ(st, tulStsNoErr);
    return Result(d, name);
  };
  f.holds = [=](int, int64_t p, int64_t k) {
    if (n % 2 == 0) return true;
    const int64_t mid = n / 2;
    return inverse ? !(k == mid && p % 2 == 1) : !(p == mid && k % 2 == 1);
  };
  return f;
}

class NonFiniteReach : public LevelTest {
 protected:
  bool simd() const { return level() != 0; }
};

// Convolution on its direct route (results below 512 values or kernels below 64 taps; mx: 150 and 32): the head,
// body and tail kernels with their blocks of 16 and 8 and their masked last steps (e9, l9), the four-lane blocks of
// the accumulating form (mx to y8), both orders of the sources.
TEST_P(NonFiniteReach, Conv) {
  const int kTaps[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 24, 31, 33};
  const int kMore[] = {0, 1, 3, 16, 17, 31, 32, 33, 47, 64, 65};
  const int stride = SweepStride(5);
  int cases = 0;
  for (int m : kTaps) {
    // Longer sources of m + e and of e samples.
    std::vector<int> longs;
    for (int e : kMore) {
      longs.push_back(m + e);
      if (e > m) longs.push_back(e);
    }
    std::sort(longs.begin(), longs.end());
    longs.erase(std::unique(longs.begin(), longs.end()), longs.end());
    for (int n : longs) {
      if (++cases % stride) continue;
      CheckReach(Conv(n, m));
      if (n != m) CheckReach(Conv(m, n));
    }
  }
  // The ends of the direct route: 511 values, 63 taps beside a long source.
  CheckReach(Conv(simd() ? 449 : 119, simd() ? 63 : 31));
  CheckReach(Conv(simd() ? 40 : 12, simd() ? 471 : 137));
  // Every layout at every position.
  CheckReach(Conv(21, 6), true);
  CheckReach(Conv(9, 34), true);
}

// The accumulating form in chunks of 4096 samples: positions about the chunk seam and at both ends.
TEST_P(NonFiniteReach, ConvChunks) {
  for (int m : {3, simd() ? 40 : 31}) {  // mx takes the FFT from 32 taps
    const int n = 4100;
    Family<float> f = Conv(n, m);
    f.tested = [=](int s, int64_t p) { return s == 1 || p < 8 || p >= n - 8 || std::abs(p - 4096) <= m + 2; };
    CheckReach(f);
  }
}

// The biased convolution's paths: the seven fixed shapes, the triangular kernels (L a multiple of 4 up to 160) and
// the inline triangle, the in-range kernels (their fixed tap counts 5, 7, 11, 17, blocks of 8 and 4, held-back
// block and tails) and the range-checked loop (negative bias, outputs past the end of the full convolution).
TEST_P(NonFiniteReach, ConvBiased) {
  struct Shape {
    int len1, len2, dstLen, bias;
  };
  std::vector<Shape> shapes = {{4, 45, 41, 4},   {11, 50, 40, 10}, {16, 56, 40, 16}, {31, 70, 40, 30},
                               {31, 110, 80, 30}, {40, 40, 40, 0},  {60, 60, 60, 0},  {4, 45, 40, 4}};
  for (int L : {1, 2, 3, 4, 5, 8, 12, 16, 20, 24, 36, 42, 44, 64, 68, 160, 164}) shapes.push_back({L, L, L, 0});
  for (int len1 : {1, 3, 4, 5, 7, 8, 9, 11, 17}) {
    for (int count : {1, 2, 3, 4, 7, 8, 12, 15, 16, 17, 40, 41}) {
      shapes.push_back({len1, count + len1 - 1, count, len1 - 1});     // every term in the buffer, no slack
      if (count % 4 == 0) shapes.push_back({len1, count + len1 + 3, count, len1 + 1});
    }
  }
  for (Shape s : {Shape{5, 20, 30, -3}, Shape{7, 10, 25, 2}, Shape{5, 12, 16, 14}, Shape{9, 30, 20, 4},
                  Shape{3, 8, 12, -10}, Shape{12, 12, 14, 0}, Shape{8, 40, 20, 30}}) {
    shapes.push_back(s);
  }
  const int stride = SweepStride(4);
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (i % stride == 0 || shapes[i].len2 == 45 || shapes[i].len2 % 40 == 0) {
      const Shape& s = shapes[i];
      CheckReach(ConvBiased(s.len1, s.len2, s.dstLen, s.bias));
    }
  }
  CheckReach(ConvBiased(12, 12, 12, 0), true);
  CheckReach(ConvBiased(5, 20, 16, 4), true);
}

// Autocorrelation, direct lags, plain and normalised: the real kernels' groups of eight, four and one lags with
// their leftover chunks (e9, l9, also at a source off a 16-byte boundary), the lane blocks of mx to y8; the complex
// blocks of four and two lags; a destination longer than the source.
TEST_P(NonFiniteReach, AutoCorr) {
  const int stride = SweepStride(3);
  int cases = 0;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 20, 23, 31, 32, 33, 40, 47}) {
    for (int lags : {n, n - 1, n - 3, 6, 8, 12, 13, 15, 16, 17, n + 3}) {
      if (lags < 1 || lags > n + 3 || ++cases % stride) continue;
      const int form = cases % 3;
      CheckReach(AutoCorr<float>(form, n, lags));
      CheckReach(AutoCorr<Complex32f>(form, n, lags));
    }
  }
  CheckReach(AutoCorr<float>(0, 70, 70));
  CheckReach(AutoCorr<Complex32f>(0, 70, 70));
  CheckReach(AutoCorr<float>(0, 19, 19), true);
  CheckReach(AutoCorr<Complex32f>(2, 15, 15), true);
}

// Cross-correlation, direct road: lengths that give every region (shrinking overlaps, whole overlaps on either
// side), the small cases, peels, the four-term rows with T = 3 .. 6, full, transition and corner rows (m7 to y8),
// 32-, 16- and 8-lag blocks and the l9 first block of 20 and 40 terms (e9, l9), the complex passes; windows that
// cover the support with zeros around it and windows that cut each region.
TEST_P(NonFiniteReach, CrossCorr) {
  struct Pair {
    int la, lb;
  };
  const Pair pairs[] = {{1, 1},  {3, 5},   {5, 3},  {6, 6},   {7, 7},   {7, 13},  {13, 7},  {4, 10}, {10, 4},
                        {20, 20}, {20, 37}, {37, 20}, {40, 45}, {45, 40}, {9, 60}, {60, 9}, {17, 70}, {71, 18}};
  const int stride = SweepStride(4);
  int cases = 0;
  for (const Pair& pr : pairs) {
    const int F = std::abs(pr.la - pr.lb);
    // Lags that end or start a region: the support's ends, the full-overlap region's ends, 0, and one beside each.
    std::vector<int> marks = {-pr.la - 1, 1 - pr.la, 2 - pr.la, -F - 1, -F, -1, 0, 1, F - 1, F, pr.lb - 2, pr.lb - 1,
                              pr.lb + 1};
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    for (size_t i = 0; i < marks.size(); ++i) {
      for (size_t j = i; j < marks.size(); ++j) {
        const int lo = marks[i], hi = marks[j];
        const bool whole = lo == marks.front() && hi == marks.back();
        if (!whole && ++cases % (3 * stride)) continue;
        CheckReach(CrossCorr<float>(pr.la, pr.lb, lo, hi - lo + 1));
        CheckReach(CrossCorr<Complex32f>(pr.la, pr.lb, lo, hi - lo + 1));
      }
    }
  }
  CheckReach(CrossCorr<float>(11, 30, -12, 43), true);
  CheckReach(CrossCorr<Complex32f>(30, 11, -31, 43), true);
}

// The DCT's codelets (1, 2, 4, 8) and every direct length below the level's chirp threshold, both directions.
TEST_P(NonFiniteReach, Dct) {
  const int threshold = level() == 0 ? 86 : level() == 1 ? 46 : 36;
  for (int n = 1; n < threshold; ++n) {
    if ((n & (n - 1)) == 0 && n > 8) continue;  // powers of two from 16 take the FFT
    if (n > 16 && n % SweepStride(3) != 0) continue;
    CheckReach(Dct(n, false));
    CheckReach(Dct(n, true));
  }
  CheckReach(Dct(7, false), true);
  CheckReach(Dct(7, true), true);
}

// The FFT roads spread the input over every output: the DCT's power-of-two and chirp roads (both directions,
// lengths of both parities and both halves M) and the autocorrelation from its lag threshold, every position.
TEST_P(NonFiniteReach, FftRoadsSpreadOverEveryOutput) {
  const int threshold = level() == 0 ? 86 : level() == 1 ? 46 : 36;
  for (int n : {16, 32, 64, 1024, threshold, threshold + 1, 100, 101, 102, 1000, 1001}) {
    for (bool inverse : {false, true}) {
      Family<float> f = Dct(n, inverse);
      f.holds = [](int, int64_t, int64_t) { return true; };
      f.tested = [n](int, int64_t p) { return n <= 128 || p % 37 == 0 || p == n - 1; };
      CheckReach(f);
    }
  }
  const int lags = level() == 0 ? 600 : level() == 6 ? 1200 : 856;
  for (int form = 0; form < 3; ++form) {
    Family<float> r = AutoCorr<float>(form, lags + 5, lags);
    r.holds = [](int, int64_t, int64_t) { return true; };
    r.tested = [](int, int64_t p) { return p % 97 == 0; };
    CheckReach(r);
    const int lagsC = level() == 0 ? 96 : level() == 6 ? 128 : 152;
    Family<Complex32f> c = AutoCorr<Complex32f>(form, lagsC + 3, lagsC);
    c.holds = [](int, int64_t, int64_t) { return true; };
    c.tested = [](int, int64_t p) { return p % 13 == 0; };
    c.anyPart = true;  // lag 0's imaginary part is a sum of the spectrum's zero imaginary parts
    CheckReach(c);
  }
}

QUILLON_AT_EVERY_LEVEL(NonFiniteReach);

}  // namespace
}  // namespace quillon::test
