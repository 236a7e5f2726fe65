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
#include <map>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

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

// The FIR records: the four tap types, single-rate or multi-rate, filtering uniform samples in [-1, 1) through taps in
// [-1, 1) (single-precision values, given as doubles to the 64f types), called through the exported operations.
enum FirType { k32f, k32fc, k64f, k64fc };
const char* const kFirTypeName[4] = {"32f", "32fc", "64f", "64fc"};
bool FirIsComplex(int type) { return type == k32fc || type == k64fc; }

struct FirCase {
  int type, L, n;  // n: iterations (the samples of a single-rate record)
  bool multi = false;
  int U = 1, uP = 0, D = 1, dP = 0;
  std::string Name() const {
    std::string s = std::string("FIR ") + kFirTypeName[type] + ", " + std::to_string(L) + " taps";
    if (multi)
      s += ", multi-rate " + std::to_string(U) + "/" + std::to_string(D) + " phases " + std::to_string(uP) + "/" +
           std::to_string(dP);
    return s + ", " + std::to_string(n) + (multi ? " iterations" : " samples");
  }
};

// How a stream goes through its record: source and destination offsets from a 64-byte boundary (bytes), in place
// (the destination's offset then places the one array), and the pieces it is cut into, as InCuts takes them, where
// a piece m < 0 stands for that many one-sample calls.
struct FirLayout {
  int src = 0, dst = 0;
  bool inPlace = false;
  std::vector<int> pieces;
};

struct FirStream {
  FirCase c;
  std::vector<float> taps, x;  // L taps and n D samples (complex: parts interleaved)
};
FirStream MakeStream(const FirCase& c) {
  const int parts = FirIsComplex(c.type) ? 2 : 1;
  const uint32_t seed = static_cast<uint32_t>(c.type * 1000 + c.L * 10 + c.U * 3 + c.D);
  return {c, Uniform(parts * c.L, 100 + seed), Uniform(parts * c.n * c.D, 200 + seed)};
}

FIRState* FirRecord(const FirStream& s) {
  const FirCase& c = s.c;
  const std::vector<double> d(s.taps.begin(), s.taps.end());
  const auto* tc = reinterpret_cast<const Complex32f*>(s.taps.data());
  const auto* dc = reinterpret_cast<const Complex64f*>(d.data());
  FIRState* st = nullptr;
  StatusCode r = tulStsNoErr;
  if (!c.multi) {
    switch (c.type) {
      case k32f: r = tulsFIRInitAlloc_32f(&st, s.taps.data(), c.L, nullptr); break;
      case k32fc: r = tulsFIRInitAlloc_32fc(&st, tc, c.L, nullptr); break;
      case k64f: r = tulsFIRInitAlloc64f_32f(&st, d.data(), c.L, nullptr); break;
      default: r = tulsFIRInitAlloc64fc_32fc(&st, dc, c.L, nullptr); break;
    }
  } else {
    switch (c.type) {
      case k32f: r = tulsFIRMRInitAlloc_32f(&st, s.taps.data(), c.L, c.U, c.uP, c.D, c.dP, nullptr); break;
      case k32fc: r = tulsFIRMRInitAlloc_32fc(&st, tc, c.L, c.U, c.uP, c.D, c.dP, nullptr); break;
      case k64f: r = tulsFIRMRInitAlloc64f_32f(&st, d.data(), c.L, c.U, c.uP, c.D, c.dP, nullptr); break;
      default: r = tulsFIRMRInitAlloc64fc_32fc(&st, dc, c.L, c.U, c.uP, c.D, c.dP, nullptr); break;
    }
  }
  EXPECT_EQ(r, tulStsNoErr);
  return st;
}

// A block call of m iterations (in place when a == b), or one sample.
StatusCode FirBlock(int type, const float* a, float* b, int m, FIRState* st) {
  const auto* ac = reinterpret_cast<const Complex32f*>(a);
  auto* bc = reinterpret_cast<Complex32f*>(b);
  switch (type) {
    case k32f: return a == b ? tulsFIR_32f_I(b, m, st) : tulsFIR_32f(a, b, m, st);
    case k32fc: return a == b ? tulsFIR_32fc_I(bc, m, st) : tulsFIR_32fc(ac, bc, m, st);
    case k64f: return a == b ? tulsFIR64f_32f_I(b, m, st) : tulsFIR64f_32f(a, b, m, st);
    default: return a == b ? tulsFIR64fc_32fc_I(bc, m, st) : tulsFIR64fc_32fc(ac, bc, m, st);
  }
}
StatusCode FirOne(int type, const float* a, float* b, FIRState* st) {
  Complex32f v{a[0], 0.0f}, y{};
  if (FirIsComplex(type)) v.im = a[1];
  StatusCode r;
  switch (type) {
    case k32f: return tulsFIROne_32f(a[0], b, st);
    case k32fc: r = tulsFIROne_32fc(v, &y, st); break;
    case k64f: return tulsFIROne64f_32f(a[0], b, st);
    default: r = tulsFIROne64fc_32fc(v, &y, st); break;
  }
  b[0] = y.re, b[1] = y.im;
  return r;
}
void FirFree(int type, FIRState* st) {
  switch (type) {
    case k32f: EXPECT_EQ(tulsFIRFree_32f(st), tulStsNoErr); break;
    case k32fc: EXPECT_EQ(tulsFIRFree_32fc(st), tulStsNoErr); break;
    case k64f: EXPECT_EQ(tulsFIRFree64f_32f(st), tulStsNoErr); break;
    default: EXPECT_EQ(tulsFIRFree64fc_32fc(st), tulStsNoErr); break;
  }
}

// Every output part of the stream filtered in the layout, widened to double.
Values RunFir(const FirStream& s, const FirLayout& lay) {
  const FirCase& c = s.c;
  const int parts = FirIsComplex(c.type) ? 2 : 1;
  const size_t in = size_t(c.n) * c.D * parts, out = size_t(c.n) * c.U * parts;
  FIRState* st = FirRecord(s);
  Buf src(in * 4, lay.src), dst(std::max(in, out) * 4, lay.dst);
  const float* ps = src.Fill(s.x);
  float* pd = lay.inPlace ? dst.Fill(s.x) : dst.as<float>();
  Values v;
  size_t k = 0;
  for (int pos = 0; pos < c.n;) {
    int piece = c.n;
    if (lay.pieces.size() == 1) piece = lay.pieces[0];
    else if (k < lay.pieces.size()) piece = lay.pieces[k++];
    const int m = std::min(std::abs(piece), c.n - pos);
    const size_t at = size_t(pos) * c.D * parts;
    if (piece < 0) {
      for (int i = 0; i < m; ++i) {
        float y[2];
        EXPECT_EQ(FirOne(c.type, ps + at + size_t(i) * parts, y, st), tulStsNoErr);
        Append(v, y, size_t(parts));
      }
    } else if (lay.inPlace) {
      // The outputs of a call overwrite the start of its own inputs, which no later call reads.
      EXPECT_EQ(FirBlock(c.type, pd + at, pd + at, m, st), tulStsNoErr);
      Append(v, pd + at, size_t(m) * c.U * parts);
    } else {
      float* o = pd + size_t(pos) * c.U * parts;
      EXPECT_EQ(FirBlock(c.type, ps + at, o, m, st), tulStsNoErr);
      Append(v, o, size_t(m) * c.U * parts);
    }
    pos += m;
  }
  FirFree(c.type, st);
  return v;
}

template <class T>
double SumAbs(const std::vector<T>& v) {
  double s = 0;
  const float* f = reinterpret_cast<const float*>(v.data());
  for (size_t i = 0; i < v.size() * sizeof(T) / sizeof(float); ++i) s += std::fabs(f[i]);
  return s;
}

// The exact outputs (long double, each part) of the stream from a zero history, and the scale of each output's
// rounding: sum over its terms of |h| |x| (complex moduli).
struct FirExact {
  std::vector<long double> y;  // output parts
  std::vector<double> scale;   // per output
};
FirExact ExactFir(const FirStream& s) {
  const FirCase& c = s.c;
  const bool cx = FirIsComplex(c.type);
  const int parts = cx ? 2 : 1;
  const int64_t outs = int64_t{c.n} * c.U, ins = int64_t{c.n} * c.D;
  FirExact e{std::vector<long double>(size_t(outs) * parts), std::vector<double>(size_t(outs))};
  for (int64_t m = 0; m < outs; ++m) {
    long double re = 0, im = 0, sc = 0;
    for (int64_t i = 0; i < ins; ++i) {
      const int64_t k = m * c.D + c.dP - (i * c.U + c.uP);
      if (k < 0 || k >= c.L) continue;
      const long double hr = s.taps[size_t(k) * parts], hi = cx ? s.taps[size_t(k) * 2 + 1] : 0;
      const long double xr = s.x[size_t(i) * parts], xi = cx ? s.x[size_t(i) * 2 + 1] : 0;
      re += hr * xr - hi * xi;
      im += hr * xi + hi * xr;
      sc += std::sqrt(static_cast<double>(hr * hr + hi * hi)) * std::sqrt(static_cast<double>(xr * xr + xi * xi));
    }
    e.y[size_t(m) * parts] = re;
    if (cx) e.y[size_t(m) * 2 + 1] = im;
    e.scale[size_t(m)] = static_cast<double>(sc);
  }
  return e;
}

// The pages' bounds of the direct road, chain = L (complex data: 2L) and s = sum_k |h[k] x[n-k]|: each output part
// within chain * 2^-24 * s of the exact sum; with double-precision taps its double sum within chain * 2^-53 * s,
// then rounded once.
double FirChain(const FirCase& c) { return FirIsComplex(c.type) ? 2.0 * c.L : c.L; }
bool FirDoubleTaps(const FirCase& c) { return c.type == k64f || c.type == k64fc; }
double FirBoundOf(const FirCase& c, double scale, long double exact) {
  if (!FirDoubleTaps(c)) return FirChain(c) * kU * scale;
  const double sum = FirChain(c) * 0x1p-53 * scale;
  return sum + kU * (std::fabs(static_cast<double>(exact)) + sum);
}

// ---- What the FIR page says the bits depend on --------------------------------------------------------------------

// The page's table, for arrays on their elements' 4-byte grid: levels at which the source's alignment, the
// destination's alignment and the cuts into block calls can change the last bits of the direct road.
struct FirDependence {
  unsigned src, dst, cuts;
};
// A real-tap multi-rate record with both factors 1 is a single-rate record.
bool FirSingle(const FirCase& c) { return !c.multi || (!FirIsComplex(c.type) && c.U == 1 && c.D == 1); }

FirDependence FirTable(const FirCase& c) {
  if (FirDoubleTaps(c)) return {kAll, kAll, kAll};  // their double sums, each rounded once
  if (!FirSingle(c)) return {kNone, kNone, kAll};
  if (c.type == k32f) {
    if (c.L < 32) return {kNone, Lv({kL9}), Lv({kL9})};
    return {Lv({kU8, kN8, kY8}), Lv({kL9}), Lv({kU8, kN8, kY8, kL9})};
  }
  return {Lv({kE9, kL9}), kAbove, kAbove};  // 32fc
}
// Arrays off the 4-byte grid: a 32f source or destination there adds its alignment and the cuts at m7 to y8 and l9.
FirDependence FirOffGrid(const FirCase& c) {
  FirDependence d = FirTable(c);
  if (c.type == k32f && FirSingle(c)) {
    const unsigned more = Lv({kM7, kU8, kN8, kY8, kL9});
    d.src |= more, d.dst |= more, d.cuts |= more;
  }
  return d;
}
// One-sample calls mixed with block calls (single-rate records): 32f from 8 taps at mx, from 12 at m7 to e9, from
// 2 at l9; 32fc from 4 taps at mx, from 2 at m7 to e9, at l9 always; double-precision taps through their double sums.
unsigned FirOneSample(const FirCase& c) {
  if (FirDoubleTaps(c)) return kAll;
  unsigned m = 0;
  if (c.type == k32f) {
    if (c.L >= 8) m |= Lv({kMX});
    if (c.L >= 12) m |= Lv({kM7, kU8, kN8, kY8, kE9});
    if (c.L >= 2) m |= Lv({kL9});
  } else {
    if (c.L >= 4) m |= Lv({kMX});
    if (c.L >= 2) m |= Lv({kM7, kU8, kN8, kY8, kE9});
    m |= Lv({kL9});
  }
  return m;
}

// Rows of the reproducibility list (4-byte steps, the page's table).
Row FirRow(const FirCase& c) {
  const FirStream s = MakeStream(c);
  const FirDependence d = FirTable(c);
  const bool fftRoad = !c.multi && c.L >= (FirIsComplex(c.type) ? 16 : 64) && c.n >= (FirIsComplex(c.type) ? 256 : 512);
  auto run = [s](const Layout& lay) { return RunFir(s, FirLayout{lay.src, lay.dst, false, lay.cuts}); };
  // From 64 taps (complex: 16) a call of 512 samples or more (complex: 256) takes the FFT road, a shorter one the
  // direct road: cuts change the road at every level.
  return {c.Name(), 4, run, true, d.src, d.dst, fftRoad ? kAll : d.cuts,
          2.0 * FirChain(c) * kU * SumAbs(s.taps)};
}
Row FirReal(int L, int n) { return FirRow({k32f, L, n}); }
Row FirComplex(int L, int n) { return FirRow({k32fc, L, n}); }
Row Fir64(int L, int n) { return FirRow({k64f, L, n}); }
Row FirMR(int L, int up, int down, int iters) { return FirRow({k32f, L, iters, true, up, 0, down, 0}); }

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

// Examples of the FIR page's rules: a direct-road stream cut into calls, mixed with one-sample calls, and arrays off a
// 64-byte boundary change the last bits at the levels the page names and nowhere else, within its bound; a
// multi-rate record reports a bad factor before a bad phase.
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
      {FirComplex(7, 300), Layout{4, 0, {}}, Lv({kE9, kL9})},
      {FirComplex(7, 300), Layout{0, 4, {}}, Lv({kE9, kL9})},  // m7 to y8: a destination at 8 mod 16 only
      {FirComplex(7, 300), Layout{0, 8, {}}, kAbove},
      {FirReal(16, 300), Layout{0, 0, {-5, 100}}, kAll},  // one-sample calls mixed in
      {FirComplex(5, 200), Layout{0, 0, {-5, 100}}, kAll},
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

// The double-precision-tap page's example: taps 1e-8, 1, -1 on the samples 0.5 + 0.001 floor(i / 10) cancel in
// every sum, so the grouping of the double sums shows in the float results: calls of 7 samples give other last bits
// than one call at m7 to y8, within twice the double sums' bound and one unit in the last place.
TEST_P(FirPageExamples, DoubleTapsGroupTheirSums) {
  const double taps[3] = {1e-8, 1.0, -1.0};
  const int n = 300;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[size_t(i)] = 0.5f + 0.001f * static_cast<float>(i / 10);
  std::vector<float> one(n), cut(n);
  FIRState *a = nullptr, *b = nullptr;
  ASSERT_EQ(tulsFIRInitAlloc64f_32f(&a, taps, 3, nullptr), tulStsNoErr);
  ASSERT_EQ(tulsFIRInitAlloc64f_32f(&b, taps, 3, nullptr), tulStsNoErr);
  ASSERT_EQ(tulsFIR64f_32f(x.data(), one.data(), n, a), tulStsNoErr);
  for (int i = 0; i < n; i += 7) ASSERT_EQ(tulsFIR64f_32f(x.data() + i, cut.data() + i, std::min(7, n - i), b), tulStsNoErr);
  int differ = 0;
  for (int i = 0; i < n; ++i) {
    if (one[size_t(i)] == cut[size_t(i)]) continue;
    ++differ;
    double s = 0;  // sum_k |h[k] x[i-k]|
    for (int k = 0; k < 3 && k <= i; ++k) s += std::fabs(taps[k]) * x[size_t(i - k)];
    const double ulp = std::nextafter(std::fabs(one[size_t(i)]), INFINITY) - std::fabs(one[size_t(i)]);
    EXPECT_LE(std::fabs(one[size_t(i)] - cut[size_t(i)]), 2 * 3 * 0x1p-53 * s + ulp) << "output " << i;
  }
  const int lv = level();
  if (lv >= kM7 && lv <= kY8) EXPECT_GT(differ, 0) << "the page names this example here";
  EXPECT_EQ(tulsFIRFree64f_32f(a), tulStsNoErr);
  EXPECT_EQ(tulsFIRFree64f_32f(b), tulStsNoErr);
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

namespace quillon::test {
namespace {

// The FIR page's dependence rules, held over everything they name: for each tap type, single- and multi-rate, tap
// counts across the kernels' thresholds, at every level, the stream filtered with the source, the destination or
// both at every byte offset within 64 bytes, in place at every offset, cut into block calls in many patterns and
// mixed with one-sample calls, against the aligned stream in one call. Every output lies within the page's bound of
// the exact sum; where the page names no dependence the bits are the same; and every dependence the table names for
// arrays on their 4-byte grid, and for one-sample calls, is seen in at least one case at that level.
using FirDependenceTable = LevelTest;

std::vector<FirCase> FirTableCases() {
  const bool light = LightSweep();
  std::vector<FirCase> cases;
  for (int L : light ? std::vector<int>{2, 8, 12, 32, 40} : std::vector<int>{1, 2, 3, 5, 7, 8, 11, 12, 16, 31, 32, 33, 40, 63, 64, 100})
    cases.push_back({k32f, L, 300});
  for (int L : light ? std::vector<int>{1, 3, 5} : std::vector<int>{1, 2, 3, 4, 5, 8, 15, 16, 20, 40})
    cases.push_back({k32fc, L, 200});
  for (int L : light ? std::vector<int>{5, 33} : std::vector<int>{1, 3, 4, 5, 8, 12, 31, 32, 33, 64, 100})
    cases.push_back({k64f, L, 300});
  for (int L : light ? std::vector<int>{4, 20} : std::vector<int>{1, 2, 3, 4, 5, 8, 16, 20, 41})
    cases.push_back({k64fc, L, 200});
  struct Mr {
    int L, U, uP, D, dP;
  };
  const std::vector<Mr> mr = {{24, 2, 1, 3, 0}, {7, 3, 2, 2, 1}, {33, 2, 1, 3, 2}, {8, 1, 0, 3, 0},
                              {40, 1, 0, 2, 1}, {5, 3, 2, 1, 0}, {9, 1, 0, 1, 0},  {13, 4, 3, 4, 1}};
  for (int type = 0; type < 4; ++type)
    for (size_t k = 0; k < mr.size(); k += light ? 3 : 1)
      cases.push_back({type, mr[k].L, 150, true, mr[k].U, mr[k].uP, mr[k].D, mr[k].dP});
  return cases;
}

TEST_P(FirDependenceTable, HoldsOverEveryOffsetCutAndTapType) {
  const unsigned bit = 1u << level();
  const std::vector<std::vector<int>> cuts = {{1}, {2}, {3}, {4}, {7}, {8}, {9}, {16}, {5, 500}, {64, 63},
                                              {37, 100}, {3, 17}, {7, 1, 250}, {1, 2, 3, 4, 5, 6, 7, 8}};
  const std::vector<std::vector<int>> ones = {{-1}, {-5, 100}, {50, -7, 100}, {-3, 1}, {-1, 2}};
  // Table cells (tap type, tap range, kind of change) the page names at this level, and those seen.
  std::map<std::string, bool> seen;
  for (const FirCase& c : FirTableCases()) {
    const FirStream s = MakeStream(c);
    const FirExact ex = ExactFir(s);
    const int parts = FirIsComplex(c.type) ? 2 : 1;
    const std::string cell = std::string(kFirTypeName[c.type]) +
                             (!FirSingle(c) ? " multi-rate" : c.type == k32f ? (c.L < 32 ? " below 32 taps" : " from 32 taps") : "");
    auto inBound = [&](const Values& v, const std::string& what) {
      ASSERT_EQ(v.size(), ex.y.size()) << c.Name() << ", " << what;
      for (size_t i = 0; i < v.size(); ++i) {
        const double err = std::fabs(static_cast<double>(static_cast<long double>(v[i]) - ex.y[i]));
        ASSERT_LE(err, FirBoundOf(c, ex.scale[i / size_t(parts)], ex.y[i]))
            << c.Name() << ", " << what << ": output part " << i << " is " << v[i] << ", exact "
            << static_cast<double>(ex.y[i]);
      }
    };
    const Values want = RunFir(s, {});
    inBound(want, "one call");
    if (HasFatalFailure()) return;
    // One run against the aligned one-call run: within the bound, and the same bits unless `named`; a difference
    // marks `key` (if any) as seen.
    auto check = [&](const FirLayout& lay, bool named, const std::string& what, const std::string& key) {
      const Values got = RunFir(s, lay);
      inBound(got, what);
      int differ = 0;
      for (size_t i = 0; i < want.size(); ++i) differ += std::memcmp(&want[i], &got[i], sizeof(double)) != 0;
      if (!named)
        EXPECT_EQ(differ, 0) << c.Name() << ", " << what << ": " << differ
                             << " output parts differ where the page names no dependence";
      if (differ && !key.empty()) seen[key] = true;
    };
    for (int off : SweepOffsets(64)) {
      if (off == 0) continue;
      const FirDependence d = off % 4 ? FirOffGrid(c) : FirTable(c);
      const std::string grid = off % 4 ? "" : cell;  // the table's cells are for arrays on the 4-byte grid
      const std::string at = " " + std::to_string(off) + " bytes off";
      check({off, 0, false, {}}, d.src & bit, "source" + at, grid.empty() ? "" : grid + ": the source's alignment");
      check({0, off, false, {}}, d.dst & bit, "destination" + at,
            grid.empty() ? "" : grid + ": the destination's alignment");
      check({off, off, false, {}}, (d.src | d.dst) & bit, "both" + at, "");
    }
    for (int off : SweepOffsets(64)) {
      const FirDependence d = off % 4 ? FirOffGrid(c) : FirTable(c);
      check({0, off, true, {}}, (d.src | d.dst) & bit, "in place " + std::to_string(off) + " bytes off", "");
    }
    for (const auto& p : cuts) {
      std::string what = "calls of";
      for (int m : p) what += " " + std::to_string(m);
      check({0, 0, false, p}, FirTable(c).cuts & bit, what, cell + ": the cuts");
      check({2, 6, false, p}, FirOffGrid(c).cuts & bit, what + ", arrays off the 4-byte grid", "");
    }
    if (FirSingle(c) && !c.multi)
      for (const auto& p : ones) {
        std::string what = "one-sample calls mixed in:";
        for (int m : p) what += " " + std::to_string(m);
        check({0, 0, false, p}, FirOneSample(c) & bit, what, std::string(kFirTypeName[c.type]) + ": one-sample calls");
      }
    if (HasFatalFailure()) return;
  }
  if (LightSweep()) return;  // the light form keeps too few cases to see every named dependence
  // Every dependence the page names at this level shows in some case of its cell.
  auto expectSeen = [&](bool named, const std::string& key) {
    if (named) EXPECT_TRUE(seen[key]) << key << ": the page names this dependence here, and no case shows it";
  };
  for (const char* cell : {"32f below 32 taps", "32f from 32 taps", "32fc"}) {
    const FirDependence d = FirTable(std::string(cell) == "32fc" ? FirCase{k32fc, 8, 200}
                                     : FirCase{k32f, std::string(cell) == "32f below 32 taps" ? 8 : 40, 300});
    expectSeen(d.src & bit, std::string(cell) + ": the source's alignment");
    expectSeen(d.dst & bit, std::string(cell) + ": the destination's alignment");
    expectSeen(d.cuts & bit, std::string(cell) + ": the cuts");
  }
  expectSeen(true, "32f multi-rate: the cuts");
  expectSeen(FirOneSample({k32f, 100, 300}) & bit, "32f: one-sample calls");
  expectSeen(FirOneSample({k32fc, 40, 200}) & bit, "32fc: one-sample calls");
}

QUILLON_AT_EVERY_LEVEL(FirDependenceTable);

}  // namespace
}  // namespace quillon::test
