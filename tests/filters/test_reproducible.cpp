// The guide's "What is reproducible" list, held row by row: every filter, transform, convolution, correlation and
// reduction family and a sample of element-wise ones, at every level, run on arrays aligned to 64 bytes against the
// same data at every offset of the element size within 64 bytes (the sources moved, the destination moved, both),
// and the record-carrying families as one call against the same stream cut into calls at several places. Where the
// guide promises the same bits the row asserts them; where it names a dependence (a level set per kind of change),
// the results stay within the figure it gives. A family that differs where the list names no dependence fails, so
// the list and the library cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

constexpr double kU = 0x1p-24;
constexpr double kEach = 1e300;  // a row's bound that stands for 2^-21 relative to each result

// Uniform values in [-1, 1) from a fixed linear congruential sequence (the same on every platform).
std::vector<float> Uniform(int n, uint32_t seed) {
  std::vector<float> v(n);
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (float& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<float>(static_cast<int32_t>(s >> 40) - (1 << 23)) * 0x1p-23f;
  }
  return v;
}
std::vector<Complex32f> UniformC(int n, uint32_t seed) {
  const std::vector<float> f = Uniform(2 * n, seed);
  std::vector<Complex32f> c(n);
  std::memcpy(c.data(), f.data(), f.size() * sizeof(float));
  return c;
}

// A buffer whose array starts `offset` bytes past a 64-byte boundary.
class Buf {
 public:
  Buf(size_t bytes, int offset) : raw_(bytes + 128) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(raw_.data()) + 63) & ~uintptr_t{63};
    p_ = reinterpret_cast<unsigned char*>(a) + offset;
  }
  template <class T>
  T* as() { return reinterpret_cast<T*>(p_); }
  template <class T>
  T* Fill(const std::vector<T>& v) {
    std::memcpy(p_, v.data(), v.size() * sizeof(T));
    return as<T>();
  }

 private:
  std::vector<unsigned char> raw_;
  unsigned char* p_;
};

// Every result of a call as doubles (float results widen exactly), compared bit for bit.
using Values = std::vector<double>;
template <class T>
void Append(Values& out, const T* p, size_t count) {
  const float* f = reinterpret_cast<const float*>(p);
  if constexpr (std::is_same_v<T, double>) {
    out.insert(out.end(), p, p + count);
  } else {
    out.insert(out.end(), f, f + count * sizeof(T) / sizeof(float));
  }
}

// A run: source offset, destination offset (bytes) and the lengths of the calls the stream is cut into (empty: one
// call). Families without a record ignore the cuts.
struct Layout {
  int src = 0, dst = 0;
  std::vector<int> cuts;
};

// Runs `call(pos, m)` over n samples in the layout's cuts.
template <class Call>
void InCuts(int n, const std::vector<int>& cuts, Call call) {
  int pos = 0;
  size_t k = 0;
  while (pos < n) {
    int m = k < cuts.size() ? cuts[k++] : n - pos;
    if (cuts.size() == 1) m = cuts[0];
    m = std::min(m, n - pos);
    ASSERT_EQ(call(pos, m), tulStsNoErr);
    pos += m;
  }
}

// Level sets: bit k for level k (mx = 0 ... l9 = 6).
constexpr unsigned kNone = 0, kAll = 0x7F, kAbove = 0x7E;  // kAbove: m7 to l9
constexpr unsigned Lv(std::initializer_list<int> ls) {
  unsigned m = 0;
  for (int l : ls) m |= 1u << l;
  return m;
}
constexpr int kMX = 0, kM7 = 1, kU8 = 2, kN8 = 3, kY8 = 4, kE9 = 5, kL9 = 6;

struct Row {
  std::string name;
  int elem;  // element size of the arrays, the step of the offsets
  std::function<Values(const Layout&)> run;
  bool record;     // carries a record through calls: the stream is cut
  unsigned src;    // levels at which the guide names a dependence on the sources' alignment
  unsigned dst;    // ... on the destination's alignment
  unsigned cuts;   // ... on how the stream is cut into calls
  double bound;    // the largest difference the guide allows where it names one (absolute)
};

// ---- FIR records --------------------------------------------------------------------------------------------------

// Bound of the direct road: each output within chain * 2^-24 * sum |h[k] x[n-k]| of the exact sum (chain = L for
// real, 2L for complex data), so two results within twice that; the data lie in [-1, 1).
double FirBound(double sumAbsTaps, int chain) { return 2.0 * chain * kU * sumAbsTaps; }
template <class T>
double SumAbs(const std::vector<T>& v) {
  double s = 0;
  const float* f = reinterpret_cast<const float*>(v.data());
  for (size_t i = 0; i < v.size() * sizeof(T) / sizeof(float); ++i) s += std::fabs(f[i]);
  return s;
}

Row FirReal(int L, int n) {
  auto taps = Uniform(L, 100 + L), x = Uniform(n, 200 + L);
  auto run = [=](const Layout& lay) {
    FIRState* st = nullptr;
    EXPECT_EQ(tulsFIRInitAlloc_32f(&st, taps.data(), L, nullptr), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsFIR_32f(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsFIRFree_32f(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  // The guide: sources at u8, n8, y8 from 32 taps; destinations at l9; cuts at u8, n8, y8 and l9.
  // From 64 taps a call of 512 or more samples takes the FFT road, a shorter one the direct road: cuts change the
  // road at every level (the 64-tap row's calls of 700 samples).
  return {"FIR_32f, " + std::to_string(L) + " taps", 4, run, true, L >= 32 ? Lv({kU8, kN8, kY8}) : kNone,
          Lv({kL9}), L >= 64 ? kAll : Lv({kU8, kN8, kY8, kL9}), FirBound(SumAbs(taps), L)};
}

Row FirComplex(int L, int n) {
  auto taps = UniformC(L, 300 + L), x = UniformC(n, 400 + L);
  auto run = [=](const Layout& lay) {
    FIRState* st = nullptr;
    EXPECT_EQ(tulsFIRInitAlloc_32fc(&st, taps.data(), L, nullptr), tulStsNoErr);
    Buf s(n * 8, lay.src), d(n * 8, lay.dst);
    const Complex32f* ps = s.Fill(x);
    Complex32f* pd = d.as<Complex32f>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsFIR_32fc(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsFIRFree_32fc(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  // The guide: destinations and cuts at m7 to l9.
  return {"FIR_32fc, " + std::to_string(L) + " taps", 8, run, true, kNone, kAbove, kAbove,
          FirBound(SumAbs(taps), 2 * L)};
}

Row Fir64(int L, int n) {
  auto tf = Uniform(L, 500 + L), x = Uniform(n, 600 + L);
  std::vector<double> taps(tf.begin(), tf.end());
  auto run = [=](const Layout& lay) {
    FIRState* st = nullptr;
    EXPECT_EQ(tulsFIRInitAlloc64f_32f(&st, taps.data(), L, nullptr), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsFIR64f_32f(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsFIRFree64f_32f(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  return {"FIR64f_32f, " + std::to_string(L) + " taps", 4, run, true, kNone, kNone, kNone, 2 * kU};
}

Row FirMR(int L, int up, int down, int iters) {
  auto taps = Uniform(L, 700 + L), x = Uniform(iters * down, 800 + L);
  auto run = [=](const Layout& lay) {
    FIRMRState* st = nullptr;
    EXPECT_EQ(tulsFIRMRInitAlloc_32f(&st, taps.data(), L, up, 0, down, 0, nullptr), tulStsNoErr);
    Buf s(x.size() * 4, lay.src), d(iters * up * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(iters, lay.cuts, [&](int pos, int m) {
      return tulsFIR_32f(ps + pos * down, pd + pos * up, m, reinterpret_cast<FIRState*>(st));
    });
    EXPECT_EQ(tulsFIRFree_32f(reinterpret_cast<FIRState*>(st)), tulStsNoErr);
    Values v;
    Append(v, pd, iters * up);
    return v;
  };
  return {"FIRMR_32f, " + std::to_string(L) + " taps, " + std::to_string(up) + "/" + std::to_string(down), 4, run,
          true, kNone, kNone, kAll, FirBound(SumAbs(taps), L)};  // the guide: cuts at every level
}

// ---- IIR records --------------------------------------------------------------------------------------------------

// The guide's figure for IIR records: results of two cuts (or, for the complex records at e9 and l9, two source
// alignments) stay within 2^-20 of the output's peak for these well-conditioned taps.
constexpr double kIirFigure = 0x1p-20;
const float kIirTaps[8] = {0.3f, -0.2f, 0.1f, 0.05f, 1.0f, -0.5f, 0.2f, -0.05f};

double Peak(const Values& v) {
  double p = 0;
  for (double x : v) p = std::max(p, std::fabs(x));
  return p;
}

Row IirReal(int n) {
  auto x = Uniform(n, 900);
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc_32f(&st, kIirTaps, 3, nullptr), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR_32f(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree_32f(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  // Cuts at every level: m7 to l9 by the block method, mx by its steps of two samples.
  return {"IIR_32f, order 3", 4, run, true, kNone, kNone, kAll, -kIirFigure};
}

Row IirComplex(int n) {
  auto x = UniformC(n, 901);
  Complex32f taps[8];
  for (int k = 0; k < 8; ++k) taps[k] = {kIirTaps[k], k == 4 ? 0.0f : 0.5f * kIirTaps[k]};
  std::vector<Complex32f> t(taps, taps + 8);
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc_32fc(&st, t.data(), 3, nullptr), tulStsNoErr);
    Buf s(n * 8, lay.src), d(n * 8, lay.dst);
    const Complex32f* ps = s.Fill(x);
    Complex32f* pd = d.as<Complex32f>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR_32fc(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree_32fc(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  // Offsets in steps of 4 bytes: a complex array may start on any float.
  return {"IIR_32fc, order 3", 4, run, true, Lv({kE9, kL9}), kNone, kAll, -kIirFigure};
}

Row Iir64(int n) {
  auto x = Uniform(n, 902);
  std::vector<double> taps(kIirTaps, kIirTaps + 8);
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc64f_32f(&st, taps.data(), 3, nullptr), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR64f_32f(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree64f_32f(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  return {"IIR64f_32f, order 3", 4, run, true, kNone, kNone, kNone, -kIirFigure};
}

Row IirBiquad(int n) {
  auto x = Uniform(n, 903);
  const float taps[12] = {0.3f, -0.2f, 0.1f, 1.0f, -0.5f, 0.2f, 0.2f, 0.1f, 0.05f, 1.0f, 0.3f, 0.1f};
  std::vector<float> t(taps, taps + 12);
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc_BiQuad_32f(&st, t.data(), 2, nullptr), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    const float* ps = s.Fill(x);
    float* pd = d.as<float>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR_32f(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree_32f(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  return {"IIR_32f, two biquads", 4, run, true, kNone, kNone, kAbove, -kIirFigure};
}

Row IirBiquadComplex(int n) {
  auto x = UniformC(n, 904);
  const float re[12] = {0.3f, -0.2f, 0.1f, 1.0f, -0.5f, 0.2f, 0.2f, 0.1f, 0.05f, 1.0f, 0.3f, 0.1f};
  std::vector<Complex32f> t(12);
  for (int k = 0; k < 12; ++k) t[k] = {re[k], k % 6 == 3 ? 0.0f : 0.5f * re[k]};
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc_BiQuad_32fc(&st, t.data(), 2, nullptr), tulStsNoErr);
    Buf s(n * 8, lay.src), d(n * 8, lay.dst);
    const Complex32f* ps = s.Fill(x);
    Complex32f* pd = d.as<Complex32f>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR_32fc(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree_32fc(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  // e9 and l9: the source's alignment groups the feed-forward sums, and the second section reads the first one's
  // outputs from the destination. mx takes one-sample steps whatever the cuts.
  return {"IIR_32fc, two biquads", 4, run, true, Lv({kE9, kL9}), Lv({kE9, kL9}), kAbove, -kIirFigure};
}

Row Iir64Complex(int n) {
  auto x = UniformC(n, 905);
  std::vector<Complex64f> taps(8);
  for (int k = 0; k < 8; ++k) taps[k] = {kIirTaps[k], k == 4 ? 0.0 : 0.5 * kIirTaps[k]};
  auto run = [=](const Layout& lay) {
    IIRState* st = nullptr;
    EXPECT_EQ(tulsIIRInitAlloc64fc_32fc(&st, taps.data(), 3, nullptr), tulStsNoErr);
    Buf s(n * 8, lay.src), d(n * 8, lay.dst);
    const Complex32f* ps = s.Fill(x);
    Complex32f* pd = d.as<Complex32f>();
    InCuts(n, lay.cuts, [&](int pos, int m) { return tulsIIR64fc_32fc(ps + pos, pd + pos, m, st); });
    EXPECT_EQ(tulsIIRFree64fc_32fc(st), tulStsNoErr);
    Values v;
    Append(v, pd, n);
    return v;
  };
  return {"IIR64fc_32fc, order 3", 4, run, true, kNone, kNone, kNone, -kIirFigure};
}

// ---- Transforms, convolution, correlation -------------------------------------------------------------------------

Row Conv(int n1, int n2) {
  auto a = Uniform(n1, 1000 + n1), b = Uniform(n2, 1100 + n2);
  auto run = [=](const Layout& lay) {
    Buf s1(n1 * 4, lay.src), s2(n2 * 4, lay.src), d((n1 + n2) * 4, lay.dst);
    const float* p1 = s1.Fill(a);
    const float* p2 = s2.Fill(b);
    EXPECT_EQ(tulsConv_32f(p1, n1, p2, n2, d.as<float>()), tulStsNoErr);
    Values v;
    Append(v, d.as<float>(), n1 + n2 - 1);
    return v;
  };
  return {"Conv_32f " + std::to_string(n1) + " x " + std::to_string(n2), 4, run, false, kNone, kNone, kNone, 0};
}

Row ConvBiased(int n1, int n2) {
  auto a = Uniform(n1, 1200), b = Uniform(n2, 1300);
  auto run = [=](const Layout& lay) {
    Buf s1(n1 * 4, lay.src), s2(n2 * 4, lay.src), d(n2 * 4, lay.dst);
    const float* p1 = s1.Fill(a);
    const float* p2 = s2.Fill(b);
    const int dstLen = n2 - n1 - 10;
    EXPECT_EQ(tulsConvBiased_32f(p1, n1, p2 + n1, n2, d.as<float>(), dstLen, n1), tulStsNoErr);
    Values v;
    Append(v, d.as<float>(), dstLen);
    return v;
  };
  return {"ConvBiased_32f", 4, run, false, kNone, kNone, kNone, 0};
}

Row AutoCorr(int n, int lags, bool complex) {
  auto x = Uniform(2 * n, 1400 + n);
  auto run = [=](const Layout& lay) {
    Buf s(2 * n * 4, lay.src), d(2 * lags * 4, lay.dst);
    s.Fill(x);
    Values v;
    if (complex) {
      EXPECT_EQ(tulsAutoCorr_NormB_32fc(s.as<Complex32f>(), n, d.as<Complex32f>(), lags), tulStsNoErr);
      Append(v, d.as<Complex32f>(), lags);
    } else {
      EXPECT_EQ(tulsAutoCorr_32f(s.as<float>(), n, d.as<float>(), lags), tulStsNoErr);
      Append(v, d.as<float>(), lags);
    }
    return v;
  };
  return {std::string(complex ? "AutoCorr_NormB_32fc " : "AutoCorr_32f ") + std::to_string(n) + ", " +
              std::to_string(lags) + " lags",
          complex ? 8 : 4, run, false, complex ? kNone : Lv({kL9}), kNone, kNone, 2.0 * n * kU * SumAbs(x)};
}

Row CrossCorr(int n1, int n2, int lags, bool complex) {
  auto a = Uniform(2 * n1, 1500 + n1), b = Uniform(2 * n2, 1600 + n2);
  auto run = [=](const Layout& lay) {
    Buf s1(2 * n1 * 4, lay.src), s2(2 * n2 * 4, lay.src), d(2 * lags * 4, lay.dst);
    s1.Fill(a);
    s2.Fill(b);
    Values v;
    if (complex) {
      EXPECT_EQ(tulsCrossCorr_32fc(s1.as<Complex32f>(), n1, s2.as<Complex32f>(), n2, d.as<Complex32f>(), lags, -3),
                tulStsNoErr);
      Append(v, d.as<Complex32f>(), lags);
    } else {
      EXPECT_EQ(tulsCrossCorr_32f(s1.as<float>(), n1, s2.as<float>(), n2, d.as<float>(), lags, -3), tulStsNoErr);
      Append(v, d.as<float>(), lags);
    }
    return v;
  };
  return {std::string(complex ? "CrossCorr_32fc " : "CrossCorr_32f ") + std::to_string(n1) + " x " +
              std::to_string(n2) + ", " + std::to_string(lags) + " lags",
          complex ? 8 : 4, run, false, kNone, kAbove, kNone, 2.0 * 2 * n1 * kU * SumAbs(a)};
}

Row Dct(int n) {
  auto x = Uniform(n, 1700 + n);
  auto run = [=](const Layout& lay) {
    DCTSpec_32f* spec = nullptr;
    EXPECT_EQ(tulsDCTFwdInitAlloc_32f(&spec, n, static_cast<ComputeHint>(0)), tulStsNoErr);
    Buf s(n * 4, lay.src), d(n * 4, lay.dst);
    EXPECT_EQ(tulsDCTFwd_32f(s.Fill(x), d.as<float>(), spec, nullptr), tulStsNoErr);
    EXPECT_EQ(tulsDCTFwdFree_32f(spec), tulStsNoErr);
    Values v;
    Append(v, d.as<float>(), n);
    return v;
  };
  return {"DCTFwd_32f " + std::to_string(n), 4, run, false, kNone, kNone, kNone, 0};
}

Row Goertz(int n) {
  auto x = Uniform(n, 1800);
  auto run = [=](const Layout& lay) {
    Buf s(n * 4, lay.src);
    Complex32f r{};
    EXPECT_EQ(tulsGoertz_32f(s.Fill(x), n, &r, 0.1875f), tulStsNoErr);
    Values v;
    Append(v, &r, 1);
    return v;
  };
  return {"Goertz_32f", 4, run, false, kNone, kNone, kNone, 0};
}

// ---- Reductions ---------------------------------------------------------------------------------------------------

// The float reductions' figure: the pages' bound `L * 2^-24 * sum(abs(terms))` with L at most len + 3 for these
// lengths, twice (both results are within it).
double ReductionBound(double sumAbs, int len) { return 2.0 * (len + 3) * kU * sumAbs; }

template <class F>
Row Reduction(std::string name, int elem, int n, unsigned srcLevels, double sumAbs, F f) {
  auto run = [=](const Layout& lay) { return f(lay.src); };
  return {name, elem, run, false, srcLevels, kNone, kNone, ReductionBound(sumAbs, n)};
}

std::vector<Row> Reductions() {
  const int n = 300;
  auto x = Uniform(n, 2000), y = Uniform(n, 2001);
  std::vector<float> ax(n), xy(n);
  for (int i = 0; i < n; ++i) ax[i] = std::fabs(x[i]), xy[i] = std::fabs(x[i] * y[i]);
  const double sx = SumAbs(x), sxy = SumAbs(xy);
  double sq = 0;
  for (float v : x) sq += double(v) * v;
  std::vector<Row> rows;
  for (int hint : {0, 1}) {
    const unsigned lv = hint == 1 ? kAll : Lv({kE9, kL9});
    rows.push_back(Reduction("Sum_32f, hint " + std::to_string(hint), 4, n, lv, sx, [=](int off) {
      Buf s(n * 4, off);
      float r;
      EXPECT_EQ(tulsSum_32f(s.Fill(x), n, &r, static_cast<ComputeHint>(hint)), tulStsNoErr);
      return Values{r};
    }));
    rows.push_back(Reduction("Mean_32fc, hint " + std::to_string(hint), 8, n / 2, hint == 1 ? kAbove : kNone, sx,
                             [=](int off) {
                               Buf s(n * 4, off);
                               Complex32f r;
                               s.Fill(x);
                               EXPECT_EQ(tulsMean_32fc(s.as<Complex32f>(), n / 2, &r, static_cast<ComputeHint>(hint)),
                                         tulStsNoErr);
                               return Values{r.re * (n / 2.0), r.im * (n / 2.0)};
                             }));
    rows.push_back(Reduction("StdDev_32f, hint " + std::to_string(hint), 4, n, hint == 1 ? kAbove : kNone, sq,
                             [=](int off) {
                               Buf s(n * 4, off);
                               float r;
                               EXPECT_EQ(tulsStdDev_32f(s.Fill(x), n, &r, static_cast<ComputeHint>(hint)), tulStsNoErr);
                               return Values{r * r * (n - 1)};
                             }));
  }
  rows.push_back(Reduction("DotProd_32f", 4, n, kAll, sxy, [=](int off) {
    Buf a(n * 4, off), b(n * 4, off);
    float r;
    EXPECT_EQ(tulsDotProd_32f(a.Fill(x), b.Fill(y), n, &r), tulStsNoErr);
    return Values{r};
  }));
  rows.push_back(Reduction("DotProd_32fc", 8, n / 2, kAll, sxy, [=](int off) {
    Buf a(n * 4, off), b(n * 4, off);
    a.Fill(x);
    b.Fill(y);
    Complex32f r;
    EXPECT_EQ(tulsDotProd_32fc(a.as<Complex32f>(), b.as<Complex32f>(), n / 2, &r), tulStsNoErr);
    return Values{r.re, r.im};
  }));
  rows.push_back(Reduction("Norm_L2_32f", 4, n, kAll, sq, [=](int off) {
    Buf s(n * 4, off);
    float r;
    EXPECT_EQ(tulsNorm_L2_32f(s.Fill(x), n, &r), tulStsNoErr);
    return Values{double(r) * r};
  }));
  rows.push_back(Reduction("Norm_L1_32f", 4, n, kAll, sx, [=](int off) {
    Buf s(n * 4, off);
    float r;
    EXPECT_EQ(tulsNorm_L1_32f(s.Fill(x), n, &r), tulStsNoErr);
    return Values{r};
  }));
  rows.push_back(Reduction("NormDiff_L2_32fc64f", 8, n / 2, kAll, 4 * sq, [=](int off) {
    Buf a(n * 4, off), b(n * 4, off);
    a.Fill(x);
    b.Fill(y);
    double r;
    EXPECT_EQ(tulsNormDiff_L2_32fc64f(a.as<Complex32f>(), b.as<Complex32f>(), n / 2, &r), tulStsNoErr);
    return Values{r * r};
  }));
  rows.push_back(Reduction("Norm_L1_32fc64f", 8, n / 2, kAll, 2 * sx, [=](int off) {
    Buf s(n * 4, off);
    s.Fill(x);
    double r;
    EXPECT_EQ(tulsNorm_L1_32fc64f(s.as<Complex32f>(), n / 2, &r), tulStsNoErr);
    return Values{r};
  }));
  rows.push_back(Reduction("Max_32f", 4, n, kNone, 0, [=](int off) {
    Buf s(n * 4, off);
    float r;
    EXPECT_EQ(tulsMax_32f(s.Fill(x), n, &r), tulStsNoErr);
    return Values{r};
  }));
  rows.push_back(Reduction("Norm_Inf_32fc32f", 8, n / 2, kNone, 0, [=](int off) {
    Buf s(n * 4, off);
    s.Fill(x);
    float r;
    EXPECT_EQ(tulsNorm_Inf_32fc32f(s.as<Complex32f>(), n / 2, &r), tulStsNoErr);
    return Values{r};
  }));
  return rows;
}

// ---- Element-wise -------------------------------------------------------------------------------------------------

// dst: the levels at which the guide names a dependence on the destination's alignment; the figure then is
// 2^-21 relative to each result.
template <class T, class F>
Row Elementwise(std::string name, int n, unsigned dst, F f) {
  auto a = Uniform(2 * n, 2100), b = Uniform(2 * n, 2101);
  for (float& v : b) v = v + (v < 0 ? -0.5f : 0.5f);  // away from zero, for the divisions
  auto run = [=](const Layout& lay) {
    Buf s1(2 * n * 4, lay.src), s2(2 * n * 4, lay.src), d(2 * n * 4, lay.dst);
    s1.Fill(a);
    s2.Fill(b);
    EXPECT_EQ(f(s1.as<T>(), s2.as<T>(), d.as<T>(), n), tulStsNoErr);
    Values v;
    Append(v, d.as<T>(), n);
    return v;
  };
  return {name, static_cast<int>(sizeof(T)), run, false, kNone, dst, kNone, kEach};
}

std::vector<Row> Rows() {
  std::vector<Row> rows = {
      FirReal(7, 300),  FirReal(40, 300), FirReal(63, 600), FirReal(64, 700), FirComplex(5, 200),
      FirComplex(20, 200), Fir64(7, 300), Fir64(40, 300), FirMR(24, 2, 3, 150), FirMR(7, 3, 2, 150),
      IirReal(509),     IirComplex(300),  Iir64(509),       IirBiquad(509),   IirBiquadComplex(300),
      Iir64Complex(300),
      Conv(20, 300),    Conv(300, 700),   ConvBiased(16, 300), AutoCorr(300, 20, false), AutoCorr(1000, 600, false),
      AutoCorr(200, 30, true), CrossCorr(40, 300, 200, false), CrossCorr(20, 100, 50, true), Dct(24), Dct(256),
      Goertz(300),
  };
  for (Row& r : Reductions()) rows.push_back(r);
  rows.push_back(Elementwise<float>("Add_32f", 301, kNone, [](auto* a, auto* b, auto* d, int n) { return tulsAdd_32f(a, b, d, n); }));
  rows.push_back(Elementwise<float>("Div_32f", 301, Lv({kU8, kN8}), [](auto* a, auto* b, auto* d, int n) { return tulsDiv_32f(a, b, d, n); }));
  rows.push_back(Elementwise<Complex32f>("Mul_32fc", 150, kNone, [](auto* a, auto* b, auto* d, int n) { return tulsMul_32fc(a, b, d, n); }));
  rows.push_back(Elementwise<Complex32f>("Magnitude_32fc", 150, Lv({kL9}), [](auto* a, auto*, auto* d, int n) {
    return tulsMagnitude_32fc(a, reinterpret_cast<float*>(d), n);
  }));
  rows.push_back(Elementwise<float>("Sqrt_32f", 301, Lv({kM7, kU8, kN8, kY8, kE9}), [](auto* a, auto*, auto* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i];
    tulsAbs_32f_I(d, n);
    return tulsSqrt_32f_I(d, n);
  }));
  return rows;
}

// Compares a run with the aligned one-call run: the same bits, or within the row's figure where `named`.
void Compare(const Row& row, const Values& want, const Values& got, bool named, const std::string& what) {
  ASSERT_EQ(want.size(), got.size()) << row.name << ", " << what;
  const double bound = row.bound < 0 ? -row.bound * Peak(want) : row.bound;
  const bool each = row.bound == kEach;
  int differ = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::memcmp(&want[i], &got[i], sizeof(double)) == 0) continue;
    ++differ;
    if (!named) {
      ADD_FAILURE() << row.name << ", " << what << ": output " << i << " is " << got[i] << " against " << want[i]
                    << ", where the guide promises the same bits";
      return;
    }
    EXPECT_LE(std::fabs(got[i] - want[i]), each ? 0x1p-21 * std::fabs(want[i]) : bound) << row.name << ", " << what << ", output " << i;
  }
  if (std::getenv("QUILLON_REPRO_REPORT") && differ) {
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
    printf("%s, %s: %d differ, largest %.3g (figure %.3g)\n", row.name.c_str(), what.c_str(), differ, worst, bound);
  }
}

using WhatIsReproducible = LevelTest;

TEST_P(WhatIsReproducible, AlignmentAndCallCuts) {
  const unsigned bit = 1u << level();
  for (const Row& row : Rows()) {
    const Values want = row.run(Layout{});
    EXPECT_EQ(row.run(Layout{}), want) << row.name << ": the same call twice";
    for (int off = row.elem; off < 64; off += row.elem) {
      Compare(row, want, row.run(Layout{off, 0, {}}), (row.src & bit) != 0, "sources " + std::to_string(off) + " bytes off");
      Compare(row, want, row.run(Layout{0, off, {}}), (row.dst & bit) != 0, "destination " + std::to_string(off) + " bytes off");
      Compare(row, want, row.run(Layout{off, off, {}}), ((row.src | row.dst) & bit) != 0,
              "both " + std::to_string(off) + " bytes off");
    }
    if (!row.record) continue;
    const std::vector<std::vector<int>> cuts = {{1}, {9}, {5, 500}, {64, 63}, {511}, {37, 100}};
    for (const auto& c : cuts) {
      std::string what = "calls of";
      for (int m : c) what += " " + std::to_string(m);
      Compare(row, want, row.run(Layout{0, 0, c}), (row.cuts & bit) != 0, what);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(WhatIsReproducible);

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// The worked examples of the FIR page: a direct-road stream cut into calls and arrays off a 64-byte boundary change
// the last bits at the levels the page names and nowhere else, within its bound; a multi-rate record reports a bad
// factor before a bad phase.
using FirPageExamples = LevelTest;

TEST_P(FirPageExamples, CutsAndAlignment) {
  const unsigned bit = 1u << level();
  struct Example {
    Row row;
    Layout changed;
    unsigned levels;  // where the page says the bits change
  };
  const Example examples[] = {
      {FirReal(63, 10000), Layout{0, 0, {1}}, Lv({kU8, kN8, kY8, kL9})},
      {FirReal(63, 10000), Layout{0, 0, {511}}, Lv({kU8, kN8, kY8, kL9})},
      {FirReal(40, 505), Layout{0, 0, {5, 500}}, Lv({kU8, kN8, kY8, kL9})},
      {FirReal(7, 300), Layout{4, 4, {}}, Lv({kL9})},
      {FirReal(40, 300), Layout{4, 4, {}}, Lv({kU8, kN8, kY8, kL9})},
      {FirComplex(20, 200), Layout{0, 0, {5, 195}}, kAbove},  // below the complex FFT road's 256 samples
  };
  for (const Example& e : examples) {
    const Values one = e.row.run(Layout{}), other = e.row.run(e.changed);
    int differ = 0;
    for (size_t i = 0; i < one.size(); ++i) {
      if (std::memcmp(&one[i], &other[i], sizeof(double)) == 0) continue;
      ++differ;
      EXPECT_LE(std::fabs(one[i] - other[i]), e.row.bound) << e.row.name << ", output " << i;
    }
    if (e.levels & bit) {
      EXPECT_GT(differ, 0) << e.row.name << ": the page names a dependence here";
    } else {
      EXPECT_EQ(differ, 0) << e.row.name;
    }
  }
}

TEST_P(FirPageExamples, MultiRateFactorBeforePhase) {
  const float taps[3] = {1, 2, 3};
  FIRMRState* st = nullptr;
  EXPECT_EQ(tulsFIRMRInitAlloc_32f(&st, taps, 3, 0, 5, 1, 0, nullptr), tulStsFIRMRFactorErr);
  EXPECT_EQ(tulsFIRMRInitAlloc_32f(&st, taps, 3, 2, 5, 0, 0, nullptr), tulStsFIRMRFactorErr);
  EXPECT_EQ(tulsFIRMRInitAlloc_32f(&st, taps, 3, 2, 5, 1, 0, nullptr), tulStsFIRMRPhaseErr);
}

QUILLON_AT_EVERY_LEVEL(FirPageExamples);

}  // namespace
}  // namespace quillon::test
