// Complex transforms of every order against a double-precision DFT, every flag, in place and out of place,
// with and without a work buffer, at any data offset; split-format transforms; driver statuses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class FftComplex : public LevelTest {};

TEST_P(FftComplex, ComplexAgainstReference) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::f32::Plan(c.copy), false, c.copy == fft::kCopyMX ? 21 : 22)) {
      const Case& k = RandomCase(false, order);
      const size_t n = size_t{1} << order;
      const bool big = order > 14, huge = order > 18;
      const double scale = 1.0 / static_cast<double>(n);
      struct FlagCase {
        int flag;
        double fwd, inv;
      };
      const FlagCase flags[] = {{8, 1, 1}, {1, scale, 1}, {2, 1, scale}, {4, std::sqrt(scale), std::sqrt(scale)}};
      std::vector<float> unscaledFwd, unscaledInv;
      for (const FlagCase& f : flags) {
        if ((big && f.flag != 8 && f.flag != 4) || (huge && f.flag != 4)) continue;
        Spec spec(c, false, order, f.flag);
        std::vector<float> out(2 * n), inplace(k.x);
        std::vector<uint8_t> work(spec.work + 5);
        uint8_t* w = spec.work ? work.data() + 5 : nullptr;
        auto* src = reinterpret_cast<const Complex32f*>(k.x.data());
        ASSERT_EQ(c.fwdC(src, reinterpret_cast<Complex32f*>(out.data()), spec.p, w), tulStsNoErr);
        EXPECT_LE(RelativeRms(out.data(), k.fwd, f.fwd), Tolerance(order)) << c.name << " fwd " << order << " " << f.flag;
        if (!huge) {
          ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(inplace.data()),
                           reinterpret_cast<Complex32f*>(inplace.data()), spec.p, nullptr),
                    tulStsNoErr);
          EXPECT_TRUE(inplace == out) << c.name << " in place differs, fwd " << order << " " << f.flag;
        }
        if (f.fwd == 1) {
          if (unscaledFwd.empty()) unscaledFwd = out;
          else EXPECT_TRUE(unscaledFwd == out) << c.name << " unscaled forward differs " << order;
        }
        ASSERT_EQ(c.invC(src, reinterpret_cast<Complex32f*>(out.data()), spec.p, nullptr), tulStsNoErr);
        EXPECT_LE(RelativeRms(out.data(), k.inv, f.inv), Tolerance(order)) << c.name << " inv " << order << " " << f.flag;
        if (big) continue;
        inplace = k.x;
        ASSERT_EQ(c.invC(reinterpret_cast<Complex32f*>(inplace.data()), reinterpret_cast<Complex32f*>(inplace.data()),
                         spec.p, w),
                  tulStsNoErr);
        EXPECT_TRUE(inplace == out) << c.name << " in place differs, inv " << order << " " << f.flag;
        if (f.inv == 1) {
          if (unscaledInv.empty()) unscaledInv = out;
          else EXPECT_TRUE(unscaledInv == out) << c.name << " unscaled inverse differs " << order;
        }
      }
    }
  }
}

// The large orders from the first one with the two-level bit reversal: in place (the tiles exchanged in pairs
// through the work buffer) the bits of the out-of-place transform (tiles read from the source), both directions,
// with the caller's work buffer and with an allocated one. The order below it (index-table reversal) alike.
// Plain build only (2^19 and more points).
TEST_P(FftComplex, TwoLevelReversalInPlaceGivesTheOutOfPlaceBits) {
  if (LightSweep()) GTEST_SKIP() << "large orders in the plain build only";
  for (const FftCopy& c : CopiesOfLevel(level())) {
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    if (plan.twoLevelBitRev == 0) continue;
    for (int order : {plan.twoLevelBitRev - 1, plan.twoLevelBitRev}) {
      if (order <= plan.mediumMax || order > 22) continue;
      const Case& k = RandomCase(false, order);
      Spec spec(c, false, order, 8);
      std::vector<uint8_t> work(spec.work + 64);
      for (bool inv : {false, true}) {
        const auto run = inv ? c.invC : c.fwdC;
        std::vector<float> out(2 * (size_t{1} << order)), inplace(k.x), inplaceAlloc(k.x);
        ASSERT_EQ(run(reinterpret_cast<const Complex32f*>(k.x.data()), reinterpret_cast<Complex32f*>(out.data()),
                      spec.p, work.data()),
                  tulStsNoErr);
        ASSERT_EQ(run(reinterpret_cast<Complex32f*>(inplace.data()), reinterpret_cast<Complex32f*>(inplace.data()),
                      spec.p, work.data()),
                  tulStsNoErr);
        ASSERT_EQ(run(reinterpret_cast<Complex32f*>(inplaceAlloc.data()),
                      reinterpret_cast<Complex32f*>(inplaceAlloc.data()), spec.p, nullptr),
                  tulStsNoErr);
        EXPECT_TRUE(inplace == out) << c.name << " order " << order << (inv ? " inverse" : " forward");
        EXPECT_TRUE(inplaceAlloc == out) << c.name << " order " << order << (inv ? " inverse" : " forward");
      }
    }
  }
}

// An impulse and a single complex exponential: exact shapes, checked element by element.
TEST_P(FftComplex, ComplexImpulseAndExponential) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::f32::Plan(c.copy), false, 13)) {
      const size_t n = size_t{1} << order;
      Spec spec(c, false, order, 8);
      std::vector<float> x(2 * n, 0.0f), y(2 * n);
      const size_t at = (3 * n) / 7;
      x[2 * at] = 1.0f;
      ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), spec.p, nullptr),
                tulStsNoErr);
      for (size_t k = 0; k < n; ++k) {
        const double a = -2 * 3.14159265358979323846 * static_cast<double>((at * k) % n) / static_cast<double>(n);
        ASSERT_NEAR(y[2 * k], std::cos(a), 1e-6) << c.name << " " << order << " " << k;
        ASSERT_NEAR(y[2 * k + 1], std::sin(a), 1e-6) << c.name << " " << order << " " << k;
      }
      const size_t f = n > 2 ? n / 2 - 1 : 0;
      for (size_t j = 0; j < n; ++j) {
        const double a = 2 * 3.14159265358979323846 * static_cast<double>((f * j) % n) / static_cast<double>(n);
        x[2 * j] = static_cast<float>(std::cos(a));
        x[2 * j + 1] = static_cast<float>(std::sin(a));
      }
      ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), spec.p, nullptr),
                tulStsNoErr);
      for (size_t k = 0; k < n; ++k) {
        ASSERT_NEAR(y[2 * k], k == f ? static_cast<double>(n) : 0.0, 2e-6 * n) << c.name << " " << order << " " << k;
        ASSERT_NEAR(y[2 * k + 1], 0.0, 2e-6 * n) << c.name << " " << order << " " << k;
      }
    }
  }
}

TEST_P(FftComplex, UnalignedData) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (int order : {plan.codeletMax, plan.codeletMax + 1, 10, LightSweep() ? 11 : plan.mediumMax + 1}) {
      const Case& k = RandomCase(false, order);
      const size_t n = size_t{1} << order;
      for (bool real : {false, true}) {
        Spec spec(c, real, order, 4);
        const size_t floats = real ? n : 2 * n;
        std::vector<float> want(floats), a(floats + 8), b(floats + 8);
        auto run = [&](bool inv, const float* in, float* out) {
          if (real) return (inv ? c.invPerm : c.fwdPerm)(in, out, spec.p, nullptr);
          return (inv ? c.invC : c.fwdC)(reinterpret_cast<const Complex32f*>(in), reinterpret_cast<Complex32f*>(out),
                                         spec.p, nullptr);
        };
        for (bool inv : {false, true}) {
          ASSERT_EQ(run(inv, k.x.data(), want.data()), tulStsNoErr);
          for (int off : {1, 3}) {
            std::copy(k.x.begin(), k.x.begin() + floats, a.begin() + off);
            ASSERT_EQ(run(inv, a.data() + off, b.data() + 4 - off), tulStsNoErr);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin() + 4 - off)) << c.name << " " << order;
            ASSERT_EQ(run(inv, a.data() + off, a.data() + off), tulStsNoErr);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), a.begin() + off)) << c.name << " in place " << order;
          }
        }
      }
    }
  }
}

// The split-format transforms with the tables of a complex spec of the same order.
TEST_P(FftComplex, SplitFormat) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (!c.splitFwd) continue;
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (int order : {plan.codeletMax + 1, 9, plan.mediumMax - (LightSweep() ? 5 : 2)}) {
      const Case& k = RandomCase(false, order);
      const int n = 1 << order;
      Spec spec(c, false, order, 8);
      const auto* h = static_cast<const fft::f32::SpecHeader*>(spec.p);
      std::vector<float> re(n), im(n), outRe(n), outIm(n), work(2 * n), got(2 * n);
      for (int i = 0; i < n; ++i) {
        re[i] = k.x[2 * i];
        im[i] = k.x[2 * i + 1];
      }
      c.splitBitRevFwd(re.data(), im.data(), outRe.data(), outIm.data(), n, h->radixTwiddles, h->bitRev, work.data());
      for (int i = 0; i < n; ++i) {
        got[2 * i] = outRe[i];
        got[2 * i + 1] = outIm[i];
      }
      EXPECT_LE(RelativeRms(got.data(), k.fwd, 1.0), Tolerance(order)) << c.name << " " << order;
      c.splitBitRevInv(re.data(), im.data(), outRe.data(), outIm.data(), n, h->radixTwiddles, h->bitRev, work.data());
      for (int i = 0; i < n; ++i) {
        got[2 * i] = outRe[i];
        got[2 * i + 1] = outIm[i];
      }
      EXPECT_LE(RelativeRms(got.data(), k.inv, 1.0), Tolerance(order)) << c.name << " " << order;
      // In place from bit-reversed order.
      for (int dir = 0; dir < 2; ++dir) {
        for (int i = 0; i < n; ++i) {
          const uint32_t r = fft::ReverseBits(i, order);
          re[i] = k.x[2 * r];
          im[i] = k.x[2 * r + 1];
        }
        (dir ? c.splitInv : c.splitFwd)(re.data(), im.data(), n, h->radixTwiddles, work.data());
        for (int i = 0; i < n; ++i) {
          got[2 * i] = re[i];
          got[2 * i + 1] = im[i];
        }
        EXPECT_LE(RelativeRms(got.data(), dir ? k.inv : k.fwd, 1.0), Tolerance(order)) << c.name << " " << order;
      }
    }
  }
}

// The medium orders of the complex transform (at l9 drivers of fixed order, some of them running the first pass and
// the first twiddled stage in one sweep) against the split-format transform of the same tables, which runs the same
// operations pass by pass: on finite data every bit equal, both directions, out of place with a work buffer and in
// place. Values from 2^-20 to 2^20 side by side, so that any change in what is added to what shows in the bits.
TEST_P(FftComplex, MediumOrdersGiveTheBitsOfThePassByPassTransform) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (!c.splitBitRevFwd) continue;
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (int order = plan.codeletMax + 1; order <= std::min(plan.mediumMax, 12); ++order) {
      const int n = 1 << order;
      std::mt19937 rng(order);
      std::uniform_real_distribution<float> mant(1, 2);
      std::uniform_int_distribution<int> expo(-20, 20), sign(0, 1);
      std::vector<float> x(2 * n);
      for (float& v : x) v = std::ldexp(mant(rng), expo(rng)) * (sign(rng) ? -1.0f : 1.0f);
      Spec spec(c, false, order, 8);
      const auto* h = static_cast<const fft::f32::SpecHeader*>(spec.p);
      std::vector<uint8_t> work(spec.work + 64);
      uint8_t* w = spec.work ? work.data() : nullptr;
      std::vector<float> re(n), im(n), outRe(n), outIm(n), splitWork(2 * n), want(2 * n), out(2 * n);
      for (int i = 0; i < n; ++i) {
        re[i] = x[2 * i];
        im[i] = x[2 * i + 1];
      }
      for (int dir = 0; dir < 2; ++dir) {
        (dir ? c.splitBitRevInv : c.splitBitRevFwd)(re.data(), im.data(), outRe.data(), outIm.data(), n,
                                                   h->radixTwiddles, h->bitRev, splitWork.data());
        for (int i = 0; i < n; ++i) {
          want[2 * i] = outRe[i];
          want[2 * i + 1] = outIm[i];
        }
        const auto fn = dir ? c.invC : c.fwdC;
        ASSERT_EQ(fn(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(out.data()), spec.p, w),
                  tulStsNoErr);
        EXPECT_EQ(std::memcmp(out.data(), want.data(), 8 * size_t(n)), 0) << c.name << " order " << order << " dir " << dir;
        std::vector<float> inplace(x);
        ASSERT_EQ(fn(reinterpret_cast<const Complex32f*>(inplace.data()), reinterpret_cast<Complex32f*>(inplace.data()),
                     spec.p, w),
                  tulStsNoErr);
        EXPECT_EQ(std::memcmp(inplace.data(), want.data(), 8 * size_t(n)), 0)
            << c.name << " in place, order " << order << " dir " << dir;
      }
    }
  }
}

TEST_P(FftComplex, DriverStatuses) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    Spec cs(c, false, 7, 1), rs(c, true, 7, 1);
    std::vector<float> x(256, 1.0f), y(256, 2.0f);
    auto* cx = reinterpret_cast<Complex32f*>(x.data());
    auto* cy = reinterpret_cast<Complex32f*>(y.data());
    EXPECT_EQ(c.fwdC(cx, cy, nullptr, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.fwdC(nullptr, nullptr, rs.p, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(c.invC(cx, nullptr, cs.p, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.fwdPerm(nullptr, nullptr, cs.p, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(c.invPack(x.data(), y.data(), nullptr, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.fwdPack(nullptr, y.data(), rs.p, nullptr), tulStsNullPtrErr);
    for (float v : y) ASSERT_EQ(v, 2.0f);
  }
}

QUILLON_AT_EVERY_LEVEL(FftComplex);

// e9 and l9 share one plan, and from order 13 on both take the span-4 stage without its unit multipliers (e9 in the
// 16-point first pass, l9 in its blocked drivers): signed zeros with one infinity, where a product with 1 or -i
// would turn the infinity's zero partner into a NaN, give the same values at both, out of place and in place, in
// both directions. The infinity sits at N/16 and N/8 (the unit multipliers of that stage), 3N/16 and at random.
TEST(FftComplexLevels, L9GivesE9BitsOnZerosAndInfinityFromOrder13) {
  const std::vector<int> levels = SupportedLevels();
  if (std::find(levels.begin(), levels.end(), 6) == levels.end()) GTEST_SKIP() << "no l9";
  const FftCopy e9 = CopiesOfLevel(5)[0], l9 = CopiesOfLevel(6)[0];
  const int top = fft::f32::Plan(l9.copy).mediumMax;
  auto same = [](float a, float b) {  // NaN sign and payload are free where two NaNs meet
    uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    return ua == ub || (std::isnan(a) && std::isnan(b));
  };
  std::mt19937 rng(13);
  for (int order = 13; order <= top; order += LightSweep() ? 2 : 1) {
    const size_t n = size_t{1} << order;
    Spec se(e9, false, order, 8), sl(l9, false, order, 8);
    std::vector<uint8_t> we(se.work + 64), wl(sl.work + 64);
    for (size_t at : {n / 16, n / 8, 3 * n / 16, static_cast<size_t>(rng() % n)}) {
      std::vector<float> x(2 * n);
      for (float& v : x) v = (rng() & 1) ? -0.0f : 0.0f;
      x[2 * at + (rng() & 1)] = (rng() & 1) ? -INFINITY : INFINITY;
      for (bool inv : {false, true}) {
        const ComplexFn fe = inv ? e9.invC : e9.fwdC, fl = inv ? l9.invC : l9.fwdC;
        std::vector<float> ye(2 * n), yl(2 * n), il(x);
        auto* cx = reinterpret_cast<const Complex32f*>(x.data());
        ASSERT_EQ(fe(cx, reinterpret_cast<Complex32f*>(ye.data()), se.p, we.data()), tulStsNoErr);
        ASSERT_EQ(fl(cx, reinterpret_cast<Complex32f*>(yl.data()), sl.p, wl.data()), tulStsNoErr);
        ASSERT_EQ(fl(reinterpret_cast<Complex32f*>(il.data()), reinterpret_cast<Complex32f*>(il.data()), sl.p,
                     wl.data()),
                  tulStsNoErr);
        size_t bad = 0, first = 0, nans = 0;
        for (size_t i = 0; i < 2 * n; ++i) {
          nans += std::isnan(ye[i]);
          if (!same(ye[i], yl[i]) || !same(ye[i], il[i])) first = bad++ ? first : i;
        }
        EXPECT_EQ(bad, 0u) << "order " << order << " infinity at " << at << (inv ? " inverse" : " forward")
                           << ", first at " << first;
        if (at == n / 16 || at == n / 8) {  // a product with 1 or -i there would spread NaNs that e9 does not make
          EXPECT_LT(nans, 2 * n / 32) << "order " << order << " infinity at " << at << ": NaNs where e9 had none";
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon::test
