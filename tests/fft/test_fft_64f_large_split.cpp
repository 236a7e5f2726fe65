// The double-precision large path on split arrays: the leaf kernels of m7, y8, e9 and l9 (against the leaf
// kernels of the complex transforms bit for bit, and against a long-double DFT at every size they accept), and the
// column gather and scatter of m7 and y8.
#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "fft/f64/fft_large_plan_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "fft64_testing.h"
#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr double kFill = -7.25;  // guard and untouched-area value

using LeafFn = void (*)(double*, double*, int64_t, const double*, Complex64f*);
using GatherFn = void (*)(const double*, const double*, Complex64f*, int64_t, int, int);
using ScatterFn = void (*)(double*, double*, const Complex64f*, int64_t, int, int);

struct SplitLevel {
  int level;
  fft::Copy copy;
  LeafFn fwd, inv;
  GatherFn gather;    // m7 and y8 only
  ScatterFn scatter;  // m7 and y8 only
  // The level's complex transform, for its own leaf kernels.
  StatusCode (*alloc)(void**, int, int, int);
  StatusCode (*free)(void*);
  StatusCode (*fwdC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
  StatusCode (*invC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
};

#define QUILLON_SPLIT_LEVEL(ns, level, copy, gather, scatter)                                                  \
  SplitLevel {                                                                                                 \
    level, copy, ns::ownsRadix4Fwd_64fc_Split, ns::ownsRadix4Inv_64fc_Split, gather, scatter,                  \
        reinterpret_cast<StatusCode (*)(void**, int, int, int)>(ns::ownsFFTInitAlloc_C_64fc),                  \
        reinterpret_cast<StatusCode (*)(void*)>(ns::ownsFFTFree_C_64fc),                                       \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                \
            ns::ownsFFTFwd_CToC_64fc),                                                                         \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                \
            ns::ownsFFTInv_CToC_64fc)                                                                          \
  }

// The levels of this machine that have the split kernels.
std::vector<SplitLevel> SplitLevels() {
  std::vector<SplitLevel> v;
  for (int level : SupportedLevels()) {
    if (level == 1)
      v.push_back(
          QUILLON_SPLIT_LEVEL(m7, 1, fft::kCopyM7, m7::ownsGatherCols_64fc_Split, m7::ownsScatterCols_64fc_Split));
    if (level == 4)
      v.push_back(
          QUILLON_SPLIT_LEVEL(y8, 4, fft::kCopyY8, y8::ownsGatherCols_64fc_Split, y8::ownsScatterCols_64fc_Split));
    if (level == 5) v.push_back(QUILLON_SPLIT_LEVEL(e9, 5, fft::kCopyE9, nullptr, nullptr));
    if (level == 6) v.push_back(QUILLON_SPLIT_LEVEL(l9, 6, fft::kCopyL9, nullptr, nullptr));
  }
  return v;
}

// Leaf sizes (log2) each level accepts; the light form stops at 2^15.
std::vector<int> LeafOrders(fft::Copy c) {
  std::vector<int> v;
  if (c == fft::kCopyM7) v = {4, 5, 7, 8, 9, 10, 11, 12, 13, 14};
  else if (c == fft::kCopyY8) v = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  else v = {11, 12, 13, 14, 15, 16, 17, 18};
  if (LightSweep()) v.erase(std::remove_if(v.begin(), v.end(), [](int k) { return k > 15; }), v.end());
  return v;
}

uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

size_t Rev(size_t i, int k) {
  size_t r = 0;
  for (int b = 0; b < k; ++b) r |= ((i >> b) & 1) << (k - 1 - b);
  return r;
}

// Relative RMS error of (re, im) against want.
double RelErr(const double* re, const double* im, const std::vector<LComplex>& want) {
  long double num = 0, den = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    const long double dr = re[k] - want[k].real(), di = im[k] - want[k].imag();
    num += dr * dr + di * di;
    den += std::norm(want[k]);
  }
  return static_cast<double>(std::sqrt(num / den));
}

// n doubles at `off` doubles past a 64-byte boundary, with 16 guard doubles on either side.
struct Guarded {
  std::vector<double> mem;
  double* p;
  size_t n;
  Guarded(size_t count, int off) : mem(count + 48, kFill), n(count) { p = fft::Align64(mem.data() + 16) + off; }
  bool GuardsIntact() const {
    for (const double* q = mem.data(); q < p; ++q)
      if (Bits(*q) != Bits(kFill)) return false;
    for (const double* q = p + n; q < mem.data() + mem.size(); ++q)
      if (Bits(*q) != Bits(kFill)) return false;
    return true;
  }
};

// The leaf table of 2^k points of a level, from a base table of order max(k, 10).
struct LeafTable {
  std::vector<double> base, mem;
  const double* p;
  LeafTable(fft::Copy c, int k) : base((size_t{1} << std::max(k, 10)) / 4 + 16), mem((size_t{2} << k) + 16) {
    const int b = std::max(k, 10);
    const double* S = fft::f64::kSinTable1024;
    if (k > 10) {
      fft::f64::BuildBaseTwiddles(k, fft::Align64(base.data()));
      S = fft::Align64(base.data());
    }
    fft::f64::BuildLeafTwiddles(c, k, S, b, reinterpret_cast<uint8_t*>(fft::Align64(mem.data())));
    p = fft::Align64(mem.data());
  }
};

std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& d : v) d = u(gen);
  return v;
}

// Runs a leaf kernel on copies of (re, im) placed at the given offsets; work is 2^k points, 64-byte aligned, with
// guards. Checks the guards of all three areas and that the work area was written.
void RunLeaf(LeafFn f, const std::vector<double>& re, const std::vector<double>& im, int k, const double* tw,
             int offRe, int offIm, std::vector<double>* outRe, std::vector<double>* outIm,
             std::vector<double>* work = nullptr) {
  const size_t n = size_t{1} << k;
  Guarded r(n, offRe), i(n, offIm), w(2 * n, 0);
  std::copy(re.begin(), re.end(), r.p);
  std::copy(im.begin(), im.end(), i.p);
  f(r.p, i.p, static_cast<int64_t>(n), tw, reinterpret_cast<Complex64f*>(w.p));
  EXPECT_TRUE(r.GuardsIntact() && i.GuardsIntact() && w.GuardsIntact()) << k << " " << offRe << " " << offIm;
  EXPECT_FALSE(std::all_of(w.p, w.p + 2 * n, [](double d) { return Bits(d) == Bits(kFill); })) << k;
  outRe->assign(r.p, r.p + n);
  outIm->assign(i.p, i.p + n);
  if (work) work->assign(w.p, w.p + 2 * n);
}

// ---- leaf kernels ----

// Every accepted size, both directions, against the long-double DFT of the natural-order input; the same bits at
// every placement of the two arrays (64-byte, 32-byte, 16-byte and 8-byte aligned); the inverse equal to the
// conjugate of the forward transform of the conjugated input.
TEST(Fft64LargeSplit, LeafKernelsAgainstALongDoubleDft) {
  struct Ref {
    std::vector<LComplex> fwd, inv;
  };
  std::map<int, Ref> refs;
  for (const SplitLevel& L : SplitLevels()) {
    for (int k : LeafOrders(L.copy)) {
      const size_t n = size_t{1} << k;
      const std::vector<double> xr = Random(n, 100 + k), xi = Random(n, 200 + k);
      Ref& ref = refs[k];
      if (ref.fwd.empty()) {
        std::vector<LComplex> x(n);
        for (size_t m = 0; m < n; ++m) x[m] = LComplex(xr[m], xi[m]);
        ref.fwd = LongDft(x, -1);
        ref.inv = LongDft(x, 1);
      }
      std::vector<double> re(n), im(n), imNeg(n);
      for (size_t i = 0; i < n; ++i) re[i] = xr[Rev(i, k)], im[i] = xi[Rev(i, k)], imNeg[i] = -im[i];
      const LeafTable tw(L.copy, k);
      for (int dir = 0; dir < 2; ++dir) {
        const LeafFn f = dir ? L.inv : L.fwd;
        std::vector<double> gr, gi;
        RunLeaf(f, re, im, k, tw.p, 0, 0, &gr, &gi);
        EXPECT_LT(RelErr(gr.data(), gi.data(), dir ? ref.inv : ref.fwd), Tol(k)) << L.level << " " << k << " " << dir;
        for (auto [oR, oI] : {std::pair{1, 3}, std::pair{2, 2}, std::pair{4, 1}, std::pair{3, 0}}) {
          std::vector<double> hr, hi;
          RunLeaf(f, re, im, k, tw.p, oR, oI, &hr, &hi);
          for (size_t q = 0; q < n; ++q)
            ASSERT_TRUE(Bits(hr[q]) == Bits(gr[q]) && Bits(hi[q]) == Bits(gi[q]))
                << L.level << " " << k << " " << dir << " " << oR << " " << oI << " " << q;
        }
        if (dir == 1) {  // inverse(x) = conj(forward(conj x))
          std::vector<double> fr, fi;
          RunLeaf(L.fwd, re, imNeg, k, tw.p, 0, 0, &fr, &fi);
          for (size_t q = 0; q < n; ++q)
            ASSERT_TRUE(Bits(fr[q]) == Bits(gr[q]) && Bits(-fi[q]) == Bits(gi[q])) << L.level << " " << k << " " << q;
        }
      }
    }
  }
}

// x[0] = 1 and all else 0: every output exactly 1 + 0i, both directions.
TEST(Fft64LargeSplit, ImpulseGivesOnesEverywhere) {
  for (const SplitLevel& L : SplitLevels()) {
    for (int k : LeafOrders(L.copy)) {
      const size_t n = size_t{1} << k;
      std::vector<double> re(n, 0.0), im(n, 0.0);
      re[0] = 1.0;
      const LeafTable tw(L.copy, k);
      for (LeafFn f : {L.fwd, L.inv}) {
        std::vector<double> gr, gi;
        RunLeaf(f, re, im, k, tw.p, 1, 2, &gr, &gi);
        for (size_t q = 0; q < n; ++q)
          ASSERT_TRUE(Bits(gr[q]) == Bits(1.0) && Bits(gi[q]) == Bits(0.0)) << L.level << " " << k << " " << q;
      }
    }
  }
}

// The complex transform of 2^n points whose input is nonzero only at multiples of R (R rows of M = 2^i points in
// the level's plan, i its leaf order) runs one leaf kernel on those points (row 0 after the bit reversal) and the
// column passes only add zeros: outputs 0..M-1 are the leaf kernel's results. The split kernels give the same
// bits on the split form of the same points, with the setup's own leaf table.
TEST(Fft64LargeSplit, LeafKernelsEqualTheLeavesOfTheComplexTransformBitForBit) {
  for (const SplitLevel& L : SplitLevels()) {
    std::vector<int> orders;
    if (L.copy == fft::kCopyM7) orders = {15, 17};
    else if (L.copy == fft::kCopyY8) orders = {17, 18};
    else orders = {18, 19};
    for (int order : orders) {
      const int r = fft::f64::kLevels[L.copy].P[order], i = order - r;
      ASSERT_EQ(fft::f64::LeafOrder(L.copy, order), i) << L.level << " " << order;
      const size_t N = size_t{1} << order, M = size_t{1} << i, R = size_t{1} << r;
      const std::vector<double> yr = Random(M, 300 + order), yi = Random(M, 400 + order);
      std::vector<Complex64f> x(N, Complex64f{0.0, 0.0}), X(N);
      for (size_t t = 0; t < M; ++t) x[R * t] = {yr[t], yi[t]};
      void* spec = nullptr;
      ASSERT_EQ(L.alloc(&spec, order, 8, 0), tulStsNoErr);
      const double* tw = static_cast<const fft::f64::SpecHeader*>(spec)->radixTwiddles;
      std::vector<double> re(M), im(M);
      for (size_t j = 0; j < M; ++j) re[j] = yr[Rev(j, i)], im[j] = yi[Rev(j, i)];
      for (int dir = 0; dir < 2; ++dir) {
        ASSERT_EQ((dir ? L.invC : L.fwdC)(x.data(), X.data(), spec, nullptr), tulStsNoErr);
        std::vector<double> gr, gi;
        RunLeaf(dir ? L.inv : L.fwd, re, im, i, tw, 1, 0, &gr, &gi);
        for (size_t q = 0; q < M; ++q)
          ASSERT_TRUE(Bits(gr[q]) == Bits(X[q].re) && Bits(gi[q]) == Bits(X[q].im))
              << L.level << " " << order << " " << dir << " " << q;
      }
      EXPECT_EQ(L.free(spec), tulStsNoErr);
    }
  }
}

// e9, l9: on return the work area holds, in groups of four (four real parts, then four imaginary parts), the four
// transforms of M = n/4 points that the last pass combined: quarter q the transform of x[4m + rev2(q)].
TEST(Fft64LargeSplit, QuadLevelsLeaveTheQuarterTransformsInTheWorkArea) {
  for (const SplitLevel& L : SplitLevels()) {
    if (L.copy != fft::kCopyE9 && L.copy != fft::kCopyL9) continue;
    for (int k : {11, 12, 13}) {
      const size_t n = size_t{1} << k, M = n / 4;
      const std::vector<double> xr = Random(n, 500 + k), xi = Random(n, 600 + k);
      std::vector<double> re(n), im(n);
      for (size_t i = 0; i < n; ++i) re[i] = xr[Rev(i, k)], im[i] = xi[Rev(i, k)];
      const LeafTable tw(L.copy, k);
      std::vector<double> gr, gi, work;
      RunLeaf(L.fwd, re, im, k, tw.p, 0, 0, &gr, &gi, &work);
      for (int q = 0; q < 4; ++q) {
        const size_t res = Rev(static_cast<size_t>(q), 2);
        std::vector<LComplex> sub(M);
        for (size_t m = 0; m < M; ++m) sub[m] = LComplex(xr[4 * m + res], xi[4 * m + res]);
        const std::vector<LComplex> want = LongDft(sub, -1);
        std::vector<double> wr(M), wi(M);
        for (size_t j = 0; j < M; ++j) {
          const size_t e = q * M + j, g = e / 4, l = e % 4;
          wr[j] = work[8 * g + l], wi[j] = work[8 * g + 4 + l];
        }
        EXPECT_LT(RelErr(wr.data(), wi.data(), want), Tol(k)) << L.level << " " << k << " " << q;
      }
    }
  }
}

// m7 with a last radix-8 pass (512 and 4096 points) runs it in place in the work area and copies the area out, so
// the area ends holding the results as pairs [re a, re b][im a, im b].
TEST(Fft64LargeSplit, M7LastRadixEightPassLeavesTheResultsInTheWorkArea) {
  for (const SplitLevel& L : SplitLevels()) {
    if (L.copy != fft::kCopyM7) continue;
    for (int k : {9, 12}) {
      const size_t n = size_t{1} << k;
      const std::vector<double> re = Random(n, 1000 + k), im = Random(n, 1100 + k);
      const LeafTable tw(L.copy, k);
      for (LeafFn f : {L.fwd, L.inv}) {
        std::vector<double> gr, gi, work;
        RunLeaf(f, re, im, k, tw.p, 1, 1, &gr, &gi, &work);
        for (size_t e = 0; e < n; ++e) {
          const size_t at = 4 * (e / 2) + e % 2;
          ASSERT_TRUE(Bits(work[at]) == Bits(gr[e]) && Bits(work[at + 2]) == Bits(gi[e])) << k << " " << e;
        }
      }
    }
  }
}

// ---- gather and scatter (m7, y8) ----

// Rows of cols doubles `stride` apart in both arrays go to the block as pairs [re c, re c+1][im c, im c+1], rows one
// after the other; the scatter puts them back and touches nothing between the rows.
TEST(Fft64LargeSplit, GatherWritesSplitPairsAndScatterRestoresTheRows) {
  for (const SplitLevel& L : SplitLevels()) {
    if (!L.gather) continue;
    for (int cols : {4, 16, 32, 128}) {
      for (int off : {0, 1}) {
        const int rows = 5;
        const int64_t stride = cols + 12;
        const size_t span = static_cast<size_t>(stride) * rows;
        const std::vector<double> ar = Random(span, 700 + cols), ai = Random(span, 800 + cols);
        Guarded sr(span, off), si(span, 1 - off), block(2 * size_t(rows) * cols, 0);
        std::copy(ar.begin(), ar.end(), sr.p);
        std::copy(ai.begin(), ai.end(), si.p);
        L.gather(sr.p, si.p, reinterpret_cast<Complex64f*>(block.p), stride, rows, cols);
        EXPECT_TRUE(block.GuardsIntact()) << L.level << " " << cols;
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < cols; ++c) {
            const size_t e = size_t(r) * cols + c, g = e / 2, l = e % 2;
            ASSERT_EQ(Bits(block.p[4 * g + l]), Bits(ar[r * stride + c])) << L.level << " " << r << " " << c;
            ASSERT_EQ(Bits(block.p[4 * g + 2 + l]), Bits(ai[r * stride + c])) << L.level << " " << r << " " << c;
          }
        Guarded dr(span, 1 - off), di(span, off);
        std::fill(dr.p, dr.p + span, kFill);
        std::fill(di.p, di.p + span, kFill);
        L.scatter(dr.p, di.p, reinterpret_cast<const Complex64f*>(block.p), stride, rows, cols);
        EXPECT_TRUE(dr.GuardsIntact() && di.GuardsIntact()) << L.level << " " << cols;
        for (size_t q = 0; q < span; ++q) {
          const bool inRow = static_cast<int64_t>(q % stride) < cols;
          ASSERT_EQ(Bits(dr.p[q]), Bits(inRow ? ar[q] : kFill)) << L.level << " " << cols << " " << q;
          ASSERT_EQ(Bits(di.p[q]), Bits(inRow ? ai[q] : kFill)) << L.level << " " << cols << " " << q;
        }
        // Scattering onto the source itself leaves it as it was.
        L.scatter(sr.p, si.p, reinterpret_cast<const Complex64f*>(block.p), stride, rows, cols);
        EXPECT_TRUE(std::equal(ar.begin(), ar.end(), sr.p) && std::equal(ai.begin(), ai.end(), si.p));
      }
    }
  }
}

TEST(Fft64LargeSplit, GatherAndScatterWithNoRowsOrNoColumnsDoNothing) {
  for (const SplitLevel& L : SplitLevels()) {
    if (!L.gather) continue;
    const std::vector<double> a = Random(64, 900);
    for (auto [rows, cols] : {std::pair{0, 16}, std::pair{-1, 16}, std::pair{INT_MIN, 16}, std::pair{3, 0},
                              std::pair{3, -4}, std::pair{0, 0}}) {
      Guarded sr(64, 0), si(64, 0), block(64, 0);
      std::copy(a.begin(), a.end(), sr.p);
      std::copy(a.begin(), a.end(), si.p);
      std::fill(block.p, block.p + 64, kFill);
      L.gather(sr.p, si.p, reinterpret_cast<Complex64f*>(block.p), 16, rows, cols);
      EXPECT_TRUE(std::all_of(block.p, block.p + 64, [](double d) { return Bits(d) == Bits(kFill); }))
          << L.level << " " << rows << " " << cols;
      std::iota(block.p, block.p + 64, 1.0);
      L.scatter(sr.p, si.p, reinterpret_cast<const Complex64f*>(block.p), 16, rows, cols);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), sr.p) && std::equal(a.begin(), a.end(), si.p))
          << L.level << " " << rows << " " << cols;
      EXPECT_TRUE(sr.GuardsIntact() && si.GuardsIntact() && block.GuardsIntact());
    }
  }
}

}  // namespace
}  // namespace quillon::test
