// The medium-order double-precision kernels of m7 and y8 (pair-split data, a plan per level): their twiddle tables,
// the kernels by themselves (interleaved and split format), the y8 stride-8 and final radix-8 kernels and their
// composition, and the road of the complex front ends through them; the split format of the e9 and l9 quad-split
// kernels; the radix-2 combine passes of y8, e9 and l9; against long-double DFTs.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fft/f64/fft_plan_64f.h"
#include "fft64_testing.h"
#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {


uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// The plans of the two levels as radices, first stage first, final pass last (orders 4 to 16).
const char* const kM7Plans[] = {"44", "84", "444", "844", "884", "888", "8844", "8884", "8888", "88844", "88884"};
const char* const kY8Plans[] = {"44",   "48",   "88",    "448",   "488",   "888",   "4848",
                                "8848", "8888", "88448", "88848", "88888", "888448"};

std::vector<int> PlanOf(fft::Copy c, int k) {
  const char* p = c == fft::kCopyM7 ? kM7Plans[k - 4] : kY8Plans[k - 4];
  std::vector<int> r;
  for (; *p; ++p) r.push_back(*p - '0');
  return r;
}
int MaxOrder(fft::Copy c) { return c == fft::kCopyM7 ? 14 : 16; }

// Direct DFT in long double with exact twiddles e^(sign 2 pi i (j q mod n) / n); radix 2 over the same twiddles
// above 512 points.
std::vector<LComplex> Dft(const std::vector<LComplex>& x, int sign) {
  const size_t n = x.size();
  if (n > 512) return LongDft(x, sign);
  std::vector<LComplex> w(n), y(n);
  for (size_t j = 0; j < n; ++j) w[j] = std::polar(1.0L, sign * 2 * kPi * static_cast<long double>(j) / n);
  for (size_t q = 0; q < n; ++q) {
    LComplex s = 0;
    for (size_t j = 0; j < n; ++j) s += x[j] * w[(j * q) % n];
    y[q] = s;
  }
  return y;
}

std::vector<double> RandomPoints(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(2 * n);
  for (double& d : v) d = u(gen);
  return v;
}
std::vector<LComplex> AsLong(const double* x, size_t n) {
  std::vector<LComplex> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = LComplex(x[2 * i], x[2 * i + 1]);
  return v;
}

// 64-byte aligned storage of doubles with a chosen offset (in doubles) from the boundary.
struct Buf {
  std::vector<double> mem;
  double* p;
  Buf(size_t n, int off, double fill = 7.0) : mem(n + 16, fill) { p = fft::Align64(mem.data()) + off; }
};

// The tables of order k of one level, as a complex setup holds them.
// Base tables for orders above 10 come from the engine's own builder (the kernels sample any base).
struct BaseTable {
  std::vector<double> mem;
  const double* S;
  int b;
  explicit BaseTable(int k) : mem((size_t{1} << std::max(k, 10)) / 4 + 16), b(std::max(k, 10)) {
    if (k <= 10) {
      S = fft::f64::kSinTable1024;
    } else {
      double* t = fft::Align64(mem.data());
      fft::f64::BuildBaseTwiddles(k, t);
      S = t;
    }
  }
};
// The tables of order k of one level, as a complex setup holds them.
struct Tables {
  std::vector<int32_t> br;
  Buf tw;
  Tables(fft::Copy c, int k) : br((size_t{1} << k) / 4 + 1 + 16), tw((size_t{2} << k) + 8, 0, 0.0) {
    if (k >= 2) fft::BuildBitRevIndexTable(k, br.data());
    const BaseTable base(k);
    fft::f64::BuildPairTwiddles(c, k, base.S, base.b, reinterpret_cast<uint8_t*>(tw.p));
  }
};

struct PairLevel {
  int level;
  fft::Copy copy;
  void (*fwd)(const double*, double*, int64_t, const double*, const int32_t*, double*);
  void (*inv)(const double*, double*, int64_t, const double*, const int32_t*, double*);
  void (*splitFwd)(const double*, const double*, double*, double*, int, const double*, const int32_t*, double*);
  void (*splitInv)(const double*, const double*, double*, double*, int, const double*, const int32_t*, double*);
};
std::vector<PairLevel> PairLevels() {
  std::vector<PairLevel> v;
  for (int level : SupportedLevels()) {
    if (level == 1)
      v.push_back({1, fft::kCopyM7, m7::ownsRadix4BitRevFwd_64fc, m7::ownsRadix4BitRevInv_64fc,
                   m7::ownsRadix4BitRevFwd_64fc_Split, m7::ownsRadix4BitRevInv_64fc_Split});
    if (level == 4)
      v.push_back({4, fft::kCopyY8, y8::ownsRadix4BitRevFwd_64fc, y8::ownsRadix4BitRevInv_64fc,
                   y8::ownsRadix4BitRevFwd_64fc_Split, y8::ownsRadix4BitRevInv_64fc_Split});
  }
  return v;
}
bool HasY8() {
  const std::vector<int> l = SupportedLevels();
  return std::find(l.begin(), l.end(), 4) != l.end();
}

// ---- twiddle tables ----

// Every pass table of every order against the plan written out above: record j/2 of a pass of radix R over incoming
// length a holds, for s = 1..R-1, cos and -sin of 2 pi s j / (R a) and of 2 pi s (j+1) / (R a); the written part is
// 2 (N - R1) doubles and the rest of the 16 N bytes stays as it was.
TEST(Fft64PairTables, EveryPassFollowsThePlanOfItsLevel) {
  for (fft::Copy c : {fft::kCopyM7, fft::kCopyY8}) {
    for (int k = 4; k <= MaxOrder(c); ++k) {
      const int64_t N = int64_t{1} << k;
      const std::vector<int> plan = PlanOf(c, k);
      int radix[24];
      ASSERT_EQ(fft::f64::PairPlan(c, k, radix), static_cast<int>(plan.size())) << c << " " << k;
      for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(radix[i], plan[i]) << c << " " << k << " " << i;
      const BaseTable base(k);
      Buf t(2 * N + 8, 0, -3.0);
      const uint8_t* end = fft::f64::BuildPairTwiddles(c, k, base.S, base.b, reinterpret_cast<uint8_t*>(t.p));
      EXPECT_EQ(end, reinterpret_cast<uint8_t*>(t.p) + 16 * N);
      const double* w = t.p;
      int64_t a = plan[0];
      double worst = 0;
      for (size_t p = 1; p < plan.size(); ++p) {
        const int R = plan[p];
        for (int64_t j = 0; j < a; j += 2)
          for (int s = 1; s < R; ++s, w += 4)
            for (int l = 0; l < 2; ++l) {
              const long double ang = 2 * kPi * static_cast<long double>(s * (j + l)) / (R * a);
              worst = std::max(worst, static_cast<double>(std::fabs(w[l] - std::cos(ang))));
              worst = std::max(worst, static_cast<double>(std::fabs(w[2 + l] + std::sin(ang))));
            }
        a *= R;
      }
      EXPECT_LE(worst, 1.2e-16) << c << " " << k;
      EXPECT_EQ(w - t.p, 2 * (N - plan[0])) << c << " " << k;
      for (int64_t i = w - t.p; i < 2 * N; ++i) ASSERT_EQ(t.p[i], -3.0) << c << " " << k << " " << i;
    }
  }
}

TEST(Fft64PairTables, ExactValuesOfTheSmallTables) {
  const double* S = fft::f64::kSinTable1024;
  for (fft::Copy c : {fft::kCopyM7, fft::kCopyY8}) {
    // Up to 8 points: nothing written, the start returned.
    for (int k = 0; k <= 3; ++k) {
      Buf t(64, 0, -3.0);
      EXPECT_EQ(fft::f64::BuildPairTwiddles(c, k, S, 10, reinterpret_cast<uint8_t*>(t.p)),
                reinterpret_cast<uint8_t*>(t.p));
      for (int i = 0; i < 64; ++i) EXPECT_EQ(t.p[i], -3.0);
    }
    // 16 points (plan 4, 4): two records of three blocks, 256 bytes.
    Buf t(64, 0, -3.0);
    EXPECT_EQ(fft::f64::BuildPairTwiddles(c, 4, S, 10, reinterpret_cast<uint8_t*>(t.p)),
              reinterpret_cast<uint8_t*>(t.p) + 256);
    const double* r0 = t.p;
    for (int s = 1; s <= 3; ++s) {  // record j = 0: 1, cos(s pi / 8), +0, -sin(s pi / 8)
      EXPECT_EQ(r0[4 * (s - 1)], 1.0);
      EXPECT_EQ(r0[4 * (s - 1) + 1], S[256 - 64 * s]);
      EXPECT_EQ(Bits(r0[4 * (s - 1) + 2]), Bits(0.0));
      EXPECT_EQ(r0[4 * (s - 1) + 3], -S[64 * s]);
    }
    const double* b2 = t.p + 12 + 4;  // record j = 2, block s = 2: angles pi/2 and 3 pi/4
    EXPECT_EQ(Bits(b2[0]), Bits(0.0));
    EXPECT_EQ(b2[1], -S[128]);
    EXPECT_EQ(b2[2], -1.0);
    EXPECT_EQ(b2[3], -S[128]);
    EXPECT_EQ(t.p[24], -3.0);
  }
}

// A real setup of order 11 runs a kernel of order 10 on a table sampled from its own order-11 base (every second
// entry): the same layout and length as the table of a complex setup of order 10, the same values to rounding.
TEST(Fft64PairTables, RealSpecSamplesItsOwnBase) {
  using SizeFn = StatusCode (*)(int, int, int, int*, int*, int*);
  using InitFn = StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*);
  for (const int level : SupportedLevels()) {
    if (level != 1 && level != 4) continue;
    const bool m = level == 1;
    const SizeFn sizes[2] = {m ? m7::ownsFFTGetSize_C_64fc : y8::ownsFFTGetSize_C_64fc,
                             m ? m7::ownsFFTGetSize_R_64f : y8::ownsFFTGetSize_R_64f};
    const InitFn inits[2] = {
        m ? reinterpret_cast<InitFn>(m7::ownsFFTInit_C_64fc) : reinterpret_cast<InitFn>(y8::ownsFFTInit_C_64fc),
        m ? reinterpret_cast<InitFn>(m7::ownsFFTInit_R_64f) : reinterpret_cast<InitFn>(y8::ownsFFTInit_R_64f)};
    std::vector<uint8_t> blocks[2];
    const fft::f64::SpecHeader* h[2];
    for (int r = 0; r < 2; ++r) {
      int sb, ib, wb;
      ASSERT_EQ(sizes[r](10 + r, 8, 0, &sb, &ib, &wb), tulStsNoErr);
      blocks[r].resize(sb);
      std::vector<uint8_t> init(ib + 1);
      void* p = nullptr;
      ASSERT_EQ(inits[r](&p, 10 + r, 8, 0, blocks[r].data(), init.data()), tulStsNoErr);
      h[r] = static_cast<const fft::f64::SpecHeader*>(p);
    }
    EXPECT_EQ(
        reinterpret_cast<const uint8_t*>(h[1]->realTwiddlesFwd) - reinterpret_cast<const uint8_t*>(h[1]->radixTwiddles),
        16 * 1024);
    const int count = m ? 2032 : 2040;
    for (int i = 0; i < count; ++i) ASSERT_NEAR(h[1]->radixTwiddles[i], h[0]->radixTwiddles[i], 2.3e-16) << level << i;
  }
}

// ---- the kernels by themselves ----

TEST(Fft64PairKernels, MatchALongDoubleDftAtEveryOrder) {
  for (const PairLevel& L : PairLevels()) {
    for (int k = 3; k <= MaxOrder(L.copy); ++k) {
      if (LightSweep() && k > 12 && k < MaxOrder(L.copy)) continue;
      const size_t n = size_t{1} << k;
      const Tables tb(L.copy, k);
      const std::vector<double> x = RandomPoints(n, 100 + k);
      const std::vector<LComplex> xl = AsLong(x.data(), n);
      for (bool inv : {false, true}) {
        const std::vector<LComplex> want = Dft(xl, inv ? 1 : -1);
        Buf y(2 * n, 0), work(2 * n, 0);
        // 8 points read neither table nor work area.
        const double* tw = k == 3 ? nullptr : tb.tw.p;
        const int32_t* br = k == 3 ? nullptr : tb.br.data();
        double* wk = k == 3 ? nullptr : work.p;
        (inv ? L.inv : L.fwd)(x.data(), y.p, n, tw, br, wk);
        EXPECT_LT(RelErr(y.p, want), Tol(k)) << L.level << " " << k << " " << inv;
        // Impulse at point 1: e^(-+2 pi i q / n).
        std::vector<double> d(2 * n, 0.0);
        d[2] = 1.0;
        (inv ? L.inv : L.fwd)(d.data(), y.p, n, tw, br, wk);
        std::vector<LComplex> imp(n);
        for (size_t q = 0; q < n; ++q)
          imp[q] = std::polar(1.0L, (inv ? 2 : -2) * kPi * static_cast<long double>(q) / n);
        EXPECT_LT(RelErr(y.p, imp), Tol(k)) << L.level << " " << k << " impulse " << inv;
      }
    }
  }
}

// In place, and out of place into aligned and misaligned destinations from aligned and misaligned sources: the same
// bits. An aligned destination needs no work area (null is passed); a misaligned one receives only the results.
TEST(Fft64PairKernels, PlacementsAgreeBitForBit) {
  for (const PairLevel& L : PairLevels()) {
    for (int k : {3, 4, 5, 6, 7, 9, 10, 12, MaxOrder(L.copy)}) {
      const size_t n = size_t{1} << k;
      const Tables tb(L.copy, k);
      const std::vector<double> x = RandomPoints(n, 200 + k);
      for (bool inv : {false, true}) {
        auto run = inv ? L.inv : L.fwd;
        Buf want(2 * n, 0);
        run(x.data(), want.p, n, tb.tw.p, tb.br.data(), nullptr);
        for (int soff : {0, 1}) {
          Buf src(2 * n, soff);
          std::copy(x.begin(), x.end(), src.p);
          for (int doff : {0, 1}) {
            Buf dst(2 * n, doff, 5.0), work(2 * n, 0, 5.0);
            run(src.p, dst.p, n, tb.tw.p, tb.br.data(), doff ? work.p : nullptr);
            EXPECT_EQ(0, std::memcmp(dst.p, want.p, 16 * n)) << L.level << " " << k << inv << soff << doff;
            EXPECT_EQ(dst.p[2 * n], 5.0);
            EXPECT_EQ(0, std::memcmp(src.p, x.data(), 16 * n));  // the source is only read
          }
          Buf work(2 * n, 0);
          run(src.p, src.p, n, tb.tw.p, tb.br.data(), k == 3 ? nullptr : work.p);
          EXPECT_EQ(0, std::memcmp(src.p, want.p, 16 * n)) << L.level << " " << k << inv << soff << " in place";
        }
      }
    }
  }
}

// 64 points: an impulse at 0 gives exactly 1 everywhere; the inverse of the forward result is 64 x.
TEST(Fft64PairKernels, SixtyFourPointsRoundTrip) {
  for (const PairLevel& L : PairLevels()) {
    const Tables tb(L.copy, 6);
    std::vector<double> d(128, 0.0), y(128), z(128);
    d[0] = 1.0;
    Buf wk(128, 0);
    L.fwd(d.data(), y.data(), 64, tb.tw.p, tb.br.data(), wk.p);
    for (int q = 0; q < 64; ++q) {
      EXPECT_EQ(y[2 * q], 1.0);
      EXPECT_EQ(y[2 * q + 1], 0.0);
    }
    const std::vector<double> x = RandomPoints(64, 64);
    L.fwd(x.data(), y.data(), 64, tb.tw.p, tb.br.data(), wk.p);
    L.inv(y.data(), z.data(), 64, tb.tw.p, tb.br.data(), wk.p);
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(z[i], 64 * x[i], 1e-13);
  }
}

// ---- split format ----

// Split kernels equal the DFT at every order; they equal the interleaved kernel bit for bit where the plan opens with
// radix 4 and at 8 points; aligned, misaligned and in-place arrays give the same bits; the 8-point case reads no
// table and no work area.
TEST(Fft64PairKernels, SplitFormMatchesTheDftAndTheInterleavedKernel) {
  for (const PairLevel& L : PairLevels()) {
    for (int k = 3; k <= MaxOrder(L.copy); ++k) {
      if (LightSweep() && k > 11 && k < MaxOrder(L.copy)) continue;
      const int n = 1 << k;
      const Tables tb(L.copy, k);
      const std::vector<double> x = RandomPoints(n, 300 + k);
      const std::vector<LComplex> xl = AsLong(x.data(), n);
      std::vector<double> re(n), im(n);
      for (int i = 0; i < n; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
      const bool opens4 = k == 3 || PlanOf(L.copy, k)[0] == 4;
      for (bool inv : {false, true}) {
        auto split = inv ? L.splitInv : L.splitFwd;
        const std::vector<LComplex> want = Dft(xl, inv ? 1 : -1);
        Buf dr(n, 0), di(n, 0), work(2 * n, 0);
        const double* tw = k == 3 ? nullptr : tb.tw.p;
        const int32_t* br = k == 3 ? nullptr : tb.br.data();
        split(re.data(), im.data(), dr.p, di.p, n, tw, br, k == 3 ? nullptr : work.p);
        std::vector<double> got(2 * n);
        for (int i = 0; i < n; ++i) got[2 * i] = dr.p[i], got[2 * i + 1] = di.p[i];
        EXPECT_LT(RelErr(got.data(), want), Tol(k)) << L.level << " " << k << " " << inv;
        Buf y(2 * n, 0), yw(2 * n, 0);
        (inv ? L.inv : L.fwd)(x.data(), y.p, n, tb.tw.p, tb.br.data(), yw.p);
        if (opens4)
          EXPECT_EQ(0, std::memcmp(got.data(), y.p, 16 * size_t(n))) << L.level << " " << k << inv;
        else
          EXPECT_LT(RelErr(got.data(), AsLong(y.p, n)), 4e-16) << L.level << " " << k << inv;
        for (int off : {1, 0}) {
          Buf sr(n, off), si(n, off), er(n, off, 5.0), ei(n, off, 5.0);
          std::copy(re.begin(), re.end(), sr.p);
          std::copy(im.begin(), im.end(), si.p);
          split(sr.p, si.p, er.p, ei.p, n, tw, br, k == 3 ? nullptr : work.p);
          EXPECT_EQ(0, std::memcmp(er.p, dr.p, 8 * size_t(n))) << L.level << " " << k << inv << off;
          EXPECT_EQ(0, std::memcmp(ei.p, di.p, 8 * size_t(n))) << L.level << " " << k << inv << off;
          EXPECT_EQ(er.p[n], 5.0);
          split(sr.p, si.p, sr.p, si.p, n, tw, br, k == 3 ? nullptr : work.p);
          EXPECT_EQ(0, std::memcmp(sr.p, dr.p, 8 * size_t(n))) << L.level << " " << k << inv << off << " in place";
          EXPECT_EQ(0, std::memcmp(si.p, di.p, 8 * size_t(n))) << L.level << " " << k << inv << off << " in place";
        }
      }
    }
  }
}

// ---- e9 and l9: quad-split kernels, interleaved and split format ----

bool HasE9() {
  const std::vector<int> l = SupportedLevels();
  return std::find(l.begin(), l.end(), 5) != l.end();
}
bool HasL9() {
  const std::vector<int> l = SupportedLevels();
  return std::find(l.begin(), l.end(), 6) != l.end();
}
// The tables of order k as a complex setup of the level holds them: the index table and the quad-split radix table.
struct QuadTables {
  std::vector<int32_t> br;
  Buf tw;
  QuadTables(int k, fft::Copy c = fft::kCopyE9) : br((size_t{1} << k) / 4 + 1 + 16), tw((size_t{2} << k) + 8, 0, 0.0) {
    fft::BuildBitRevIndexTable(k, br.data());
    const BaseTable base(k);
    fft::f64::BuildRadixTwiddles(c, k, base.S, base.b, reinterpret_cast<uint8_t*>(tw.p));
  }
};

using InterleavedFn = void (*)(const double*, double*, int64_t, const double*, const int32_t*, double*);
using SplitFn = void (*)(const double*, const double*, double*, double*, int, const double*, const int32_t*, double*);
struct QuadLevel {
  int level;
  fft::Copy copy;
  InterleavedFn fwd, inv;
  SplitFn splitFwd, splitInv;
};
std::vector<QuadLevel> QuadLevels() {
  std::vector<QuadLevel> v;
  if (HasE9())
    v.push_back({5, fft::kCopyE9, e9::ownsRadix4BitRevFwd_64fc, e9::ownsRadix4BitRevInv_64fc,
                 e9::ownsRadix4BitRevFwd_64fc_Split, e9::ownsRadix4BitRevInv_64fc_Split});
  if (HasL9())
    v.push_back({6, fft::kCopyL9, l9::ownsRadix4BitRevFwd_64fc, l9::ownsRadix4BitRevInv_64fc,
                 l9::ownsRadix4BitRevFwd_64fc_Split, l9::ownsRadix4BitRevInv_64fc_Split});
  return v;
}

// Every order 4..17 against the DFT; bit for bit the interleaved kernel of the level where the plan opens with radix
// 4 (16 points and above 1024), within an ulp-sized distance where it opens with radix 8 (the first butterflies
// group their eighth-turn products differently); the same bits from arrays 8, 16 or 24 bytes off a 32-byte boundary
// and in place.
TEST(Fft64QuadKernels, SplitFormMatchesTheDftAndTheInterleavedKernel) {
  if (QuadLevels().empty()) GTEST_SKIP() << "no e9";
  for (const QuadLevel& Q : QuadLevels()) {
    for (int k = 4; k <= 17; ++k) {
      if (LightSweep() && k > 11 && k < 17) continue;
      const int n = 1 << k;
      const QuadTables tb(k, Q.copy);
      const std::vector<double> x = RandomPoints(n, 700 + k);
      const std::vector<LComplex> xl = AsLong(x.data(), n);
      std::vector<double> re(n), im(n);
      for (int i = 0; i < n; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
      const bool opens4 = k == 4 || k > 10;
      for (bool inv : {false, true}) {
        const SplitFn split = inv ? Q.splitInv : Q.splitFwd;
        const std::vector<LComplex> want = Dft(xl, inv ? 1 : -1);
        Buf dr(n, 0, 5.0), di(n, 0, 5.0), work(2 * n, 0);
        split(re.data(), im.data(), dr.p, di.p, n, tb.tw.p, tb.br.data(), work.p);
        std::vector<double> got(2 * n);
        for (int i = 0; i < n; ++i) got[2 * i] = dr.p[i], got[2 * i + 1] = di.p[i];
        EXPECT_LT(RelErr(got.data(), want), Tol(k)) << Q.level << " " << k << " " << inv;
        EXPECT_EQ(dr.p[n], 5.0);
        EXPECT_EQ(di.p[n], 5.0);
        Buf y(2 * n, 0), yw(2 * n, 0);
        (inv ? Q.inv : Q.fwd)(x.data(), y.p, n, tb.tw.p, tb.br.data(), yw.p);
        EXPECT_LT(RelErr(y.p, want), Tol(k)) << Q.level << " " << k << " " << inv;
        if (opens4)
          EXPECT_EQ(0, std::memcmp(got.data(), y.p, 16 * size_t(n))) << Q.level << " " << k << " " << inv;
        else
          EXPECT_LT(RelErr(got.data(), AsLong(y.p, n)), 4e-16) << Q.level << " " << k << " " << inv;
        for (int off : {1, 2, 3}) {
          Buf sr(n, off), si(n, 0), er(n, off, 5.0), ei(n, 4 - off, 5.0);
          std::copy(re.begin(), re.end(), sr.p);
          std::copy(im.begin(), im.end(), si.p);
          split(sr.p, si.p, er.p, ei.p, n, tb.tw.p, tb.br.data(), work.p);
          EXPECT_EQ(0, std::memcmp(er.p, dr.p, 8 * size_t(n))) << Q.level << " " << k << " " << inv << off;
          EXPECT_EQ(0, std::memcmp(ei.p, di.p, 8 * size_t(n))) << Q.level << " " << k << " " << inv << off;
          EXPECT_EQ(er.p[n], 5.0);
          EXPECT_TRUE(std::equal(re.begin(), re.end(), sr.p));  // the source is only read
          split(sr.p, si.p, sr.p, si.p, n, tb.tw.p, tb.br.data(), work.p);
          EXPECT_EQ(0, std::memcmp(sr.p, dr.p, 8 * size_t(n))) << Q.level << " " << k << " " << inv << off;
          EXPECT_EQ(0, std::memcmp(si.p, di.p, 8 * size_t(n))) << Q.level << " " << k << " " << inv << off;
        }
      }
    }
  }
}

// An impulse at 0 gives exactly 1 everywhere, at point 1 the roots of unity; the inverse of the forward result is
// n times the input (radix-4 opening, radix-8 opening, the block phase).
TEST(Fft64QuadKernels, SplitFormImpulsesAndRoundTrip) {
  if (QuadLevels().empty()) GTEST_SKIP() << "no e9";
  for (const QuadLevel& Q : QuadLevels()) {
    for (int k : {4, 6, 10, 12}) {
      const int n = 1 << k;
      const QuadTables tb(k, Q.copy);
      Buf work(2 * n, 0);
      std::vector<double> re(n, 0.0), im(n, 0.0), yr(n), yi(n);
      re[0] = 1.0;
      Q.splitFwd(re.data(), im.data(), yr.data(), yi.data(), n, tb.tw.p, tb.br.data(), work.p);
      for (int q = 0; q < n; ++q) {
        EXPECT_EQ(yr[q], 1.0) << Q.level << " " << k << " " << q;
        EXPECT_EQ(yi[q], 0.0) << Q.level << " " << k << " " << q;
      }
      for (bool inv : {false, true}) {
        re.assign(n, 0.0);
        re[1] = 1.0;
        (inv ? Q.splitInv : Q.splitFwd)(re.data(), im.data(), yr.data(), yi.data(), n, tb.tw.p, tb.br.data(),
                                        work.p);
        for (int q = 0; q < n; ++q) {
          const long double a = (inv ? 2 : -2) * kPi * q / n;
          EXPECT_NEAR(yr[q], std::cos(a), 1e-15) << Q.level << " " << k << " " << q << inv;
          EXPECT_NEAR(yi[q], std::sin(a), 1e-15) << Q.level << " " << k << " " << q << inv;
        }
      }
      const std::vector<double> x = RandomPoints(n, 800 + k);
      std::vector<double> xr(n), xi(n), zr(n), zi(n);
      for (int i = 0; i < n; ++i) xr[i] = x[2 * i], xi[i] = x[2 * i + 1];
      Q.splitFwd(xr.data(), xi.data(), yr.data(), yi.data(), n, tb.tw.p, tb.br.data(), work.p);
      Q.splitInv(yr.data(), yi.data(), zr.data(), zi.data(), n, tb.tw.p, tb.br.data(), work.p);
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(zr[i], n * xr[i], 1e-15 * n * (k + 3)) << Q.level << " " << k << " " << i;
        EXPECT_NEAR(zi[i], n * xi[i], 1e-15 * n * (k + 3)) << Q.level << " " << k << " " << i;
      }
    }
  }
}

// l9 against e9: the two builders write the same table; l9 gives the same bits from either table; its fused twiddle
// products move results by rounding only, and do move some (every order has twiddled passes).
TEST(Fft64QuadKernels, FusedSplitFormDiffersFromE9ByRoundingOnly) {
  if (!HasE9() || !HasL9()) GTEST_SKIP() << "no l9";
  for (int k : {4, 5, 7, 10, 11, 13}) {
    const int n = 1 << k;
    const QuadTables te(k, fft::kCopyE9), tl(k, fft::kCopyL9);
    EXPECT_EQ(0, std::memcmp(te.tw.p, tl.tw.p, 16 * size_t(n))) << k;
    const std::vector<double> x = RandomPoints(n, 900 + k);
    std::vector<double> re(n), im(n);
    for (int i = 0; i < n; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
    for (bool inv : {false, true}) {
      Buf work(2 * n, 0), er(n, 0), ei(n, 0), lr(n, 0), li(n, 0), mr(n, 0), mi(n, 0);
      (inv ? e9::ownsRadix4BitRevInv_64fc_Split : e9::ownsRadix4BitRevFwd_64fc_Split)(
          re.data(), im.data(), er.p, ei.p, n, te.tw.p, te.br.data(), work.p);
      const SplitFn l = inv ? l9::ownsRadix4BitRevInv_64fc_Split : l9::ownsRadix4BitRevFwd_64fc_Split;
      l(re.data(), im.data(), lr.p, li.p, n, tl.tw.p, tl.br.data(), work.p);
      l(re.data(), im.data(), mr.p, mi.p, n, te.tw.p, te.br.data(), work.p);
      EXPECT_EQ(0, std::memcmp(lr.p, mr.p, 8 * size_t(n))) << k << inv;
      EXPECT_EQ(0, std::memcmp(li.p, mi.p, 8 * size_t(n))) << k << inv;
      std::vector<double> a(2 * n), b(2 * n);
      for (int i = 0; i < n; ++i) a[2 * i] = er.p[i], a[2 * i + 1] = ei.p[i], b[2 * i] = lr.p[i], b[2 * i + 1] = li.p[i];
      EXPECT_LT(RelErr(b.data(), AsLong(a.data(), n)), 4e-16) << k << inv;
      EXPECT_NE(0, std::memcmp(a.data(), b.data(), 16 * size_t(n))) << k << inv;
    }
  }
}

// Random points with infinities, NaNs, signed zeros, subnormals and 2^25 beside small integers sprinkled through.
std::vector<double> PointsWithSpecials(size_t n, unsigned seed) {
  std::vector<double> x = RandomPoints(n, seed);
  SprinkleSpecials(x, seed);
  return x;
}

// The roads of the interleaved kernel (the first stage fused with the block phase or not; points moved 128 bits at a
// time or through lane-crossing shuffles) give the same bytes at every order, out of place into an aligned
// destination (the pass area), into one 16 bytes off (the work area) and in place, on random data and on data with
// infinities and NaNs.
TEST(Fft64QuadKernels, EveryRoadGivesTheSameBytes) {
  using RoadsFn = void (*)(const double*, double*, int64_t, const double*, const int32_t*, double*, int, int);
  struct Roads {
    int level;
    fft::Copy copy;
    RoadsFn fwd, inv;
  };
  std::vector<Roads> levels;
  if (HasE9()) levels.push_back({5, fft::kCopyE9, e9::ownsQuadRoadsFwd_64fc, e9::ownsQuadRoadsInv_64fc});
  if (HasL9()) levels.push_back({6, fft::kCopyL9, l9::ownsQuadRoadsFwd_64fc, l9::ownsQuadRoadsInv_64fc});
  if (levels.empty()) GTEST_SKIP() << "no e9";
  for (const Roads& L : levels) {
    for (int k = 4; k <= 17; ++k) {
      if (LightSweep() && k > 11 && k < 15) continue;
      const size_t n = size_t{1} << k;
      const QuadTables tb(k, L.copy);
      for (bool specials : {false, true}) {
        const std::vector<double> x = specials ? PointsWithSpecials(n, 1300 + k) : RandomPoints(n, 1200 + k);
        for (bool inv : {false, true}) {
          const RoadsFn run = inv ? L.inv : L.fwd;
          Buf want(2 * n, 0), work(2 * n, 0);
          run(x.data(), want.p, n, tb.tw.p, tb.br.data(), work.p, 0, 0);
          for (int road = 1; road < 4; ++road) {
            const int fused = road & 1, half = road >> 1;
            for (int place = 0; place < 3; ++place) {  // aligned, 16 bytes off, in place
              Buf y(2 * n, place == 1 ? 2 : 0, 5.0);
              if (place == 2) std::copy(x.begin(), x.end(), y.p);
              run(place == 2 ? y.p : x.data(), y.p, n, tb.tw.p, tb.br.data(), work.p, fused, half);
              const size_t at = FirstDifferenceNaNAsNaN(y.p, want.p, 2 * n);
              EXPECT_EQ(at, 2 * n)
                  << L.level << " order " << k << " inv " << inv << " fused " << fused << " half " << half
                  << " place " << place << " specials " << specials << " at " << at;
              EXPECT_EQ(y.p[2 * n], 5.0) << L.level << " " << k;
            }
          }
        }
      }
    }
  }
}

// ---- y8: stride-8 sequences and the final radix-8 pass ----

using Stride8Fn = void (*)(const double*, double*, int64_t, const double*, const int32_t*, double*);
using SplitStride8Fn = void (*)(const double*, const double*, double*, int64_t, const double*, const int32_t*);
using FinalFn = void (*)(const double*, double*, int64_t, int64_t, const double*);
using FinalSplitFn = void (*)(const double*, double*, double*, int64_t, int64_t, const double*);

// Point p of a pair-split area.
LComplex PairPoint(const double* x, size_t p) {
  return LComplex(x[4 * (p / 2) + (p & 1)], x[4 * (p / 2) + 2 + (p & 1)]);
}

TEST(Fft64Stride8, TwoSequencesGiveTheirSpectraInPairSplitSlots) {
  if (!HasY8()) GTEST_SKIP() << "no y8";
  for (int k = 4; k <= 10; ++k) {
    const size_t N = size_t{1} << k;
    const Tables tb(fft::kCopyY8, k);
    const std::vector<double> x = RandomPoints(8 * N, 400 + k);
    std::vector<double> re(8 * N), im(8 * N);
    for (size_t i = 0; i < 8 * N; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
    for (bool inv : {false, true}) {
      const Stride8Fn f = inv ? y8::ownsRadix4BitRevInv_64fc_Stride8 : y8::ownsRadix4BitRevFwd_64fc_Stride8;
      const SplitStride8Fn g =
          inv ? y8::ownsRadix4BitRevInv_64fc_SplitStride8 : y8::ownsRadix4BitRevFwd_64fc_SplitStride8;
      Buf d(4 * N, 0, 5.0), ds(4 * N, 0, 5.0);
      f(x.data(), d.p, N, tb.tw.p, tb.br.data(), nullptr);
      g(re.data(), im.data(), ds.p, N, tb.tw.p, tb.br.data());
      for (int c = 0; c < 2; ++c) {
        std::vector<LComplex> seq(N);
        for (size_t i = 0; i < N; ++i) seq[i] = LComplex(x[2 * (8 * i + c)], x[2 * (8 * i + c) + 1]);
        const std::vector<LComplex> want = Dft(seq, inv ? 1 : -1);
        std::vector<double> got(2 * N), gots(2 * N);
        for (size_t q = 0; q < N; ++q) {
          const LComplex v = PairPoint(d.p, c * N + q), vs = PairPoint(ds.p, c * N + q);
          got[2 * q] = static_cast<double>(v.real()), got[2 * q + 1] = static_cast<double>(v.imag());
          gots[2 * q] = static_cast<double>(vs.real()), gots[2 * q + 1] = static_cast<double>(vs.imag());
        }
        EXPECT_LT(RelErr(got.data(), want), Tol(k)) << k << " " << inv << " " << c;
        EXPECT_LT(RelErr(gots.data(), want), Tol(k)) << k << " " << inv << " " << c << " split";
      }
      EXPECT_EQ(d.p[4 * N], 5.0);
      // The other six points of each row do not matter; in place and a misaligned destination give the same bits.
      std::vector<double> z = x;
      for (size_t i = 0; i < N; ++i)
        for (int c = 2; c < 8; ++c) z[2 * (8 * i + c)] = 1e6, z[2 * (8 * i + c) + 1] = -3.0;
      Buf e(4 * N, 0), mis(4 * N, 1), work(4 * N, 0);
      f(z.data(), e.p, N, tb.tw.p, tb.br.data(), nullptr);
      EXPECT_EQ(0, std::memcmp(e.p, d.p, 32 * N)) << k << inv;
      f(x.data(), mis.p, N, tb.tw.p, tb.br.data(), work.p);
      EXPECT_EQ(0, std::memcmp(mis.p, d.p, 32 * N)) << k << inv;
      std::vector<double> io = x;
      io.resize(std::max(io.size(), 4 * N));
      f(io.data(), io.data(), N, tb.tw.p, tb.br.data(), work.p);
      EXPECT_EQ(0, std::memcmp(io.data(), d.p, 32 * N)) << k << inv;
    }
  }
  // 64 points: an impulse at point 0 fills the first spectrum with ones, at point 1 the second.
  const Tables tb(fft::kCopyY8, 6);
  for (int at : {0, 1}) {
    std::vector<double> x(2 * 8 * 64, 0.0);
    x[2 * at] = 1.0;
    Buf d(256, 0);
    y8::ownsRadix4BitRevFwd_64fc_Stride8(x.data(), d.p, 64, tb.tw.p, tb.br.data(), nullptr);
    for (size_t q = 0; q < 128; ++q) EXPECT_EQ(PairPoint(d.p, q), LComplex((q < 64) == (at == 0) ? 1 : 0)) << at << q;
  }
}

// Four two-sequence calls and one final radix-8 pass (records: the last pass table of the y8 table of order k + 3)
// give the transform of 8N points; the split family the same; the pass leaves the columns past n alone and does
// nothing for n <= 0.
TEST(Fft64Stride8, FourSequencePairsAndTheFinalPassMakeTheWholeTransform) {
  if (!HasY8()) GTEST_SKIP() << "no y8";
  for (int k = 4; k <= 8; ++k) {
    const int64_t N = int64_t{1} << k, M = 8 * N;
    const Tables tb(fft::kCopyY8, k), big(fft::kCopyY8, k + 3);
    const int r1 = PlanOf(fft::kCopyY8, k + 3)[0];
    const double* rec = big.tw.p + 2 * (M - r1) - 14 * N;  // the last 112 N bytes of the written part
    const std::vector<double> x = RandomPoints(M, 500 + k);
    std::vector<double> re(M), im(M);
    for (int64_t i = 0; i < M; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
    for (bool inv : {false, true}) {
      const std::vector<LComplex> want = Dft(AsLong(x.data(), M), inv ? 1 : -1);
      Buf B(2 * M, 0), Bs(2 * M, 0), work(4 * N, 0);
      for (int p = 0; p < 4; ++p) {
        (inv ? y8::ownsRadix4BitRevInv_64fc_Stride8 : y8::ownsRadix4BitRevFwd_64fc_Stride8)(
            x.data() + 4 * p, B.p + 4 * p * N, N, tb.tw.p, tb.br.data(), work.p);
        (inv ? y8::ownsRadix4BitRevInv_64fc_SplitStride8 : y8::ownsRadix4BitRevFwd_64fc_SplitStride8)(
            re.data() + 2 * p, im.data() + 2 * p, Bs.p + 4 * p * N, N, tb.tw.p, tb.br.data());
      }
      const FinalFn fin = inv ? y8::ownsRadix8FinalInv_64fc : y8::ownsRadix8FinalFwd_64fc;
      const FinalSplitFn fins = inv ? y8::ownsRadix8FinalInv_64fc_Split : y8::ownsRadix8FinalFwd_64fc_Split;
      for (int off : {0, 1}) {
        Buf y(2 * M, off, 5.0), yr(M, off, 5.0), yi(M, off, 5.0);
        fin(B.p, y.p, N, N, rec);
        fins(Bs.p, yr.p, yi.p, N, N, rec);
        EXPECT_LT(RelErr(y.p, want), Tol(k + 3)) << k << " " << inv << off;
        std::vector<double> s(2 * M);
        for (int64_t i = 0; i < M; ++i) s[2 * i] = yr.p[i], s[2 * i + 1] = yi.p[i];
        EXPECT_LT(RelErr(s.data(), want), Tol(k + 3)) << k << " " << inv << off << " split";
        EXPECT_EQ(y.p[2 * M], 5.0);
      }
      // Three columns: columns 0..3 of every row written, 4 onwards untouched; no column for n = 0 or -2.
      Buf y(2 * M, 0, 5.0), yr(M, 0, 5.0), yi(M, 0, 5.0);
      fin(B.p, y.p, N, 3, rec);
      fins(Bs.p, yr.p, yi.p, N, 0, rec);
      fins(Bs.p, yr.p, yi.p, N, -2, rec);
      for (int64_t q = 0; q < 8; ++q)
        for (int64_t j = 0; j < N; ++j) {
          EXPECT_EQ(y.p[2 * (q * N + j)] == 5.0, j >= 4) << k << " " << q << " " << j;
          EXPECT_EQ(yr.p[q * N + j], 5.0);
        }
    }
  }
}

// ---- the road of the front ends ----

// The complex front ends of m7 and y8 run the pair-split kernel on their medium orders (the same bits as the kernel
// on the setup's tables; scaled = the plain result times the factor) and not above them.
TEST(Fft64PairKernels, FrontEndsTakeThePairKernelOnTheMediumOrdersOnly) {
  for (const PairLevel& L : PairLevels()) {
    const fft::f64::LevelConst& c = fft::f64::kLevels[L.copy];
    using SizeFn = StatusCode (*)(int, int, int, int*, int*, int*);
    using InitFn = StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*);
    using RunFn = StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*);
    const bool m = L.level == 1;
    const SizeFn sizeC = m ? m7::ownsFFTGetSize_C_64fc : y8::ownsFFTGetSize_C_64fc;
    const InitFn initC =
        m ? reinterpret_cast<InitFn>(m7::ownsFFTInit_C_64fc) : reinterpret_cast<InitFn>(y8::ownsFFTInit_C_64fc);
    const RunFn fwdC =
        m ? reinterpret_cast<RunFn>(m7::ownsFFTFwd_CToC_64fc) : reinterpret_cast<RunFn>(y8::ownsFFTFwd_CToC_64fc);
    const RunFn invC =
        m ? reinterpret_cast<RunFn>(m7::ownsFFTInv_CToC_64fc) : reinterpret_cast<RunFn>(y8::ownsFFTInv_CToC_64fc);
    for (int k : {c.codeletMax + 1, c.codeletMax + 2, 10, 11, c.mediumMax, c.mediumMax + 1}) {
      const size_t n = size_t{1} << k;
      for (int flag : {8, 2}) {
        int sb, ib, wb;
        ASSERT_EQ(sizeC(k, flag, 0, &sb, &ib, &wb), tulStsNoErr);
        std::vector<uint8_t> block(sb), init(ib);
        void* spec = nullptr;
        ASSERT_EQ(initC(&spec, k, flag, 0, block.data(), init.data()), tulStsNoErr);
        const fft::f64::SpecHeader* h = reinterpret_cast<const fft::f64::SpecHeader*>(spec);
        const std::vector<double> x = RandomPoints(n, 600 + k);
        Buf y(2 * n, 0), z(2 * n, 0), w(2 * n, 0);
        const Complex64f* in = reinterpret_cast<const Complex64f*>(x.data());
        ASSERT_EQ(fwdC(in, reinterpret_cast<Complex64f*>(y.p), spec, nullptr), tulStsNoErr);
        ASSERT_EQ(invC(in, reinterpret_cast<Complex64f*>(z.p), spec, nullptr), tulStsNoErr);
        if (k > c.mediumMax) {
          EXPECT_NE(h->radixTwiddles, nullptr);
          EXPECT_LT(RelErr(y.p, Dft(AsLong(x.data(), n), -1)), Tol(k));
          continue;
        }
        Buf kf(2 * n, 0), ki(2 * n, 0);
        L.fwd(x.data(), kf.p, n, h->radixTwiddles, h->bitRevTable, w.p);
        L.inv(x.data(), ki.p, n, h->radixTwiddles, h->bitRevTable, w.p);
        EXPECT_EQ(0, std::memcmp(y.p, kf.p, 16 * n)) << L.level << " " << k;
        for (size_t i = 0; i < 2 * n; ++i) {
          const double want = flag == 2 ? ki.p[i] * (1.0 / static_cast<double>(n)) : ki.p[i];
          ASSERT_EQ(Bits(z.p[i]), Bits(want)) << L.level << " " << k << " " << flag << " " << i;
        }
      }
    }
  }
}

// ---- y8, e9 and l9: radix-2 combine passes ----

using CombineFn = void (*)(double*, int, int, const double*, int, int);
struct CombineLevel {
  int level;
  CombineFn fwd, inv;
};
std::vector<CombineLevel> CombineLevels() {
  std::vector<CombineLevel> v;
  for (int level : SupportedLevels()) {
    if (level == 4) v.push_back({4, y8::ownsRadix2Fwd_64fc, y8::ownsRadix2Inv_64fc});
    if (level == 5) v.push_back({5, e9::ownsRadix2Fwd_64fc, e9::ownsRadix2Inv_64fc});
    if (level == 6) v.push_back({6, l9::ownsRadix2Fwd_64fc, l9::ownsRadix2Inv_64fc});
  }
  return v;
}
// The quarter-turn table of an N-point blocked transform: (cos, 0 - sin) of 2 pi j / N for j < N/4, correctly
// rounded.
std::vector<double> QuarterTurn(int N) {
  std::vector<double> t(N / 2);
  for (int j = 0; j < N / 4; ++j) {
    const long double a = 2 * kPi * j / N;
    t[2 * j] = static_cast<double>(std::cos(a));
    t[2 * j + 1] = static_cast<double>(0.0L - std::sin(a));
  }
  return t;
}
// The passes written out on scalars, pairs of blocks outside: v = B[j] w (or its conjugate), w = w_N^(j count / 2),
// and at j + L/2 the product with (d, 0 - c); each product rounded, as the passes promise.
std::vector<double> CombineModel(std::vector<double> x, int N, int L, const std::vector<double>& tw, bool inv) {
  for (int count = N / L; count >= 2; count /= 2, L *= 2)
    for (int p = 0; p < count / 2; ++p) {
      double* A = x.data() + 4 * size_t(p) * L;
      double* B = A + 2 * L;
      for (int j = 0; j < L; ++j) {
        const int t = j % (L / 2) * (count / 2);
        double c = tw[2 * t], d = tw[2 * t + 1];
        if (j >= L / 2) std::tie(c, d) = std::make_pair(d, 0.0 - c);
        const double a = B[2 * j], b = B[2 * j + 1];
        const double vr = inv ? a * c + b * d : a * c - b * d, vi = inv ? b * c - a * d : a * d + b * c;
        const double ar = A[2 * j], ai = A[2 * j + 1];
        A[2 * j] = ar + vr, A[2 * j + 1] = ai + vi, B[2 * j] = ar - vr, B[2 * j + 1] = ai - vi;
      }
    }
  return x;
}
size_t RevBits(size_t v, int bits) {
  size_t r = 0;
  for (int i = 0; i < bits; ++i) r = r << 1 | ((v >> i) & 1);
  return r;
}

// Blocks b of L points, each the transform of the residue class rev(b) of N / L, give sum over b of
// w_N^(sign rev(b) k) block_b[k mod L] at every k, with the bits of the passes done one product at a time. Every level
// gives the same bits, whatever the group width and from data 16 bytes off a 32-byte boundary; a single block (L = N)
// is left alone.
TEST(Fft64Combine, MergesBlocksIntoTheWholeTransformWithTheSameBitsAtEveryLevel) {
  const std::vector<CombineLevel> levels = CombineLevels();
  if (levels.empty()) GTEST_SKIP() << "no y8";
  struct Case {
    int N, L;
  };
  for (const Case c : {Case{2048, 1024}, Case{8192, 4096}, Case{4096, 256}, Case{1024, 128}, Case{2048, 2048}}) {
    const int count = c.N / c.L, bits = __builtin_ctz(static_cast<unsigned>(count));
    const std::vector<double> tw = QuarterTurn(c.N);
    const std::vector<double> x = RandomPoints(c.N, 1000 + c.N / c.L);
    for (bool inv : {false, true}) {
      std::vector<LComplex> want(c.N);
      for (int k = 0; k < c.N; ++k) {
        LComplex s = 0;
        for (int b = 0; b < count; ++b) {
          const size_t e = (RevBits(b, bits) * k) % c.N;
          s += std::polar(1.0L, (inv ? 2 : -2) * kPi * e / c.N) *
               LComplex(x[2 * (b * c.L + k % c.L)], x[2 * (b * c.L + k % c.L) + 1]);
        }
        want[k] = s;
      }
      std::vector<double> first;
      for (const CombineLevel& C : levels) {
        for (int group : {128, 512}) {
          if (group > c.L) continue;
          for (int off : {0, 2}) {
            Buf d(2 * c.N, off, 3.0);
            std::copy(x.begin(), x.end(), d.p);
            (inv ? C.inv : C.fwd)(d.p, c.N, c.L, tw.data(), inv ? 0 : 1, group);
            EXPECT_EQ(d.p[2 * c.N], 3.0);
            if (first.empty()) {
              first.assign(d.p, d.p + 2 * c.N);
              if (count == 1)
                EXPECT_TRUE(std::equal(x.begin(), x.end(), first.begin())) << c.N;
              else
                EXPECT_LT(RelErr(first.data(), want), 2e-16 * (bits + 2)) << c.N << " " << c.L << " " << inv;
              EXPECT_EQ(0, std::memcmp(first.data(), CombineModel(x, c.N, c.L, tw, inv).data(), 16 * size_t(c.N)))
                  << c.N << " " << c.L << " " << inv;
            } else {
              EXPECT_EQ(0, std::memcmp(first.data(), d.p, 16 * size_t(c.N)))
                  << C.level << " " << c.N << " " << c.L << " " << group << " " << off << " " << inv;
            }
          }
        }
      }
    }
  }
}

// Two blocks of ones (the blocked transform of ones at samples 0 and 1) become 1 + w_N^(-+k), and a forward and an
// inverse combine of the same blocks are conjugates when the blocks are real.
TEST(Fft64Combine, TwoBlocksOfOnesGiveOnePlusTheRootsOfUnity) {
  if (CombineLevels().empty()) GTEST_SKIP() << "no y8";
  const int N = 8192;
  const std::vector<double> tw = QuarterTurn(N);
  for (const CombineLevel& C : CombineLevels()) {
    std::vector<double> f(2 * N), b(2 * N);
    for (int i = 0; i < N; ++i) f[2 * i] = b[2 * i] = 1.0, f[2 * i + 1] = b[2 * i + 1] = 0.0;
    C.fwd(f.data(), N, N / 2, tw.data(), 1, 512);
    C.inv(b.data(), N, N / 2, tw.data(), 0, 512);
    for (int k = 0; k < N; ++k) {
      const LComplex w = 1.0L + std::polar(1.0L, -2 * kPi * k / N);
      EXPECT_NEAR(f[2 * k], static_cast<double>(w.real()), 0x1p-52) << C.level << " " << k;
      EXPECT_NEAR(f[2 * k + 1], static_cast<double>(w.imag()), 0x1p-52) << C.level << " " << k;
      EXPECT_EQ(b[2 * k], f[2 * k]) << C.level << " " << k;
      EXPECT_EQ(b[2 * k + 1], -f[2 * k + 1]) << C.level << " " << k;
    }
  }
}

}  // namespace
}  // namespace quillon::test
