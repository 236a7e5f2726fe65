// Real transforms in Pack and Perm order against a double-precision DFT, every flag, in place and out of
// place; the exact small orders; spectrum products.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "fft_testing.h"
#include "perm_reference.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using Cd = std::complex<double>;

class FftReal : public LevelTest {};

TEST_P(FftReal, RealAgainstReference) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::f32::Plan(c.copy), true, 21)) {
      const Case& k = RandomCase(true, order);
      const size_t n = size_t{1} << order;
      const bool big = order > 15, huge = order > 18;
      const double scale = 1.0 / static_cast<double>(n);
      std::vector<Cd> half(k.fwd.begin(), k.fwd.begin() + n / 2 + 1);
      struct FlagCase {
        int flag;
        double fwd, inv;
      };
      const FlagCase flags[] = {{8, 1, 1}, {1, scale, 1}, {2, 1, scale}, {4, std::sqrt(scale), std::sqrt(scale)}};
      for (const FlagCase& f : flags) {
        if (big && f.flag != 2) continue;
        Spec spec(c, true, order, f.flag);
        std::vector<uint8_t> work(spec.work + 9);
        uint8_t* w = spec.work ? work.data() + 9 : nullptr;
        std::vector<float> perm(n), pack(n), inplace(k.x);
        ASSERT_EQ(c.fwdPerm(k.x.data(), perm.data(), spec.p, w), tulStsNoErr);
        EXPECT_LE(RelativeRms(PermAsComplex(perm, order).data(), half, f.fwd), Tolerance(order))
            << c.name << " real fwd " << order << " " << f.flag;
        if (!huge) {
          ASSERT_EQ(c.fwdPack(inplace.data(), inplace.data(), spec.p, nullptr), tulStsNoErr);
          // Pack is Perm with X[N/2] moved to the end, bit for bit, in place or not.
          pack = perm;
          if (n >= 4) std::rotate(pack.begin() + 1, pack.begin() + 2, pack.end());
          EXPECT_TRUE(pack == inplace) << c.name << " pack " << order << " " << f.flag;
        }
        // Inverse of the forward result returns the input times N (unscaled) or the input.
        const double round = f.fwd * f.inv * static_cast<double>(n);
        std::vector<float> back(n), backPack(inplace);
        ASSERT_EQ(c.invPerm(perm.data(), back.data(), spec.p, nullptr), tulStsNoErr);
        if (!huge) {
          ASSERT_EQ(c.invPack(backPack.data(), backPack.data(), spec.p, w), tulStsNoErr);
          EXPECT_TRUE(back == backPack) << c.name << " PackToR and PermToR differ " << order;
        }
        double err = 0, ref = 0;
        for (size_t i = 0; i < n; ++i) {
          err += (back[i] - round * k.x[i]) * (back[i] - round * k.x[i]);
          ref += round * k.x[i] * round * k.x[i];
        }
        EXPECT_LE(std::sqrt(err / ref), 2 * Tolerance(order)) << c.name << " real inv " << order << " " << f.flag;
        if (big) continue;
        std::vector<float> again(perm);
        ASSERT_EQ(c.invPerm(again.data(), again.data(), spec.p, w), tulStsNoErr);
        EXPECT_TRUE(again == back) << c.name << " in place inverse differs " << order;
      }
    }
  }
}

TEST_P(FftReal, RealSmallOrdersExactly) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    Spec s0(c, true, 0, 1), s1(c, true, 1, 2), s2(c, true, 2, 8);
    float x[4] = {3.0f, 5.0f, -2.0f, 7.0f}, y[4];
    ASSERT_EQ(c.fwdPerm(x, y, s0.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 3.0f);
    ASSERT_EQ(c.fwdPack(x, y, s1.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 8.0f);
    EXPECT_EQ(y[1], -2.0f);
    ASSERT_EQ(c.invPack(x, y, s1.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 4.0f);
    EXPECT_EQ(y[1], -1.0f);
    ASSERT_EQ(c.fwdPerm(x, y, s2.p, nullptr), tulStsNoErr);
    const float perm[4] = {13.0f, -11.0f, 5.0f, 2.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], perm[i]) << c.name << " " << i;
    ASSERT_EQ(c.fwdPack(x, y, s2.p, nullptr), tulStsNoErr);
    const float pack[4] = {13.0f, 5.0f, 2.0f, -11.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], pack[i]) << c.name << " " << i;
    // Impulse: every X[k] is 1.
    for (int order : {3, 6, 9}) {
      Spec s(c, true, order, 8);
      const int n = 1 << order;
      std::vector<float> imp(n, 0.0f), out(n);
      imp[0] = 1.0f;
      ASSERT_EQ(c.fwdPack(imp.data(), out.data(), s.p, nullptr), tulStsNoErr);
      for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], (i == 0 || i == n - 1 || i % 2 == 1) ? 1.0f : 0.0f) << order << " " << i;
    }
  }
}

// Source and destination at any float offset give the same bits as aligned arrays.
TEST_P(FftReal, SpectrumProducts) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    float a[9] = {2, 3, -1, 0.5f, 4, -2, 1.5f, 7, 3};
    for (int len = 1; len <= 9; ++len) {
      float pc[9] = {1, -2, 5, 0.25f, -3, 6, 2, -1, 0.5f}, pm[9];
      std::memcpy(pm, pc, sizeof pm);
      ASSERT_EQ(c.mulPackConj(a, pc, len), tulStsNoErr);
      ASSERT_EQ(c.mulPerm(a, pm, len), tulStsNoErr);
      const float d[9] = {1, -2, 5, 0.25f, -3, 6, 2, -1, 0.5f};
      // Pack: element 0 real, pairs from element 1, element len-1 real when len is even.
      EXPECT_EQ(pc[0], a[0] * d[0]);
      const int packPairs = len % 2 == 0 ? (len - 2) / 2 : (len - 1) / 2;
      for (int k = 1; k <= packPairs; ++k) {
        const double ar = a[2 * k - 1], ai = a[2 * k], cr = d[2 * k - 1], ci = d[2 * k];
        EXPECT_NEAR(pc[2 * k - 1], ar * cr + ai * ci, 1e-5) << len << " " << k;
        EXPECT_NEAR(pc[2 * k], ai * cr - ar * ci, 1e-5) << len << " " << k;
      }
      if (len % 2 == 0 && len > 1) {
        EXPECT_EQ(pc[len - 1], a[len - 1] * d[len - 1]);
      }
      // Perm: element 0 (and 1 when len is even) real, then pairs.
      EXPECT_EQ(pm[0], a[0] * d[0]);
      const int first = len % 2 == 0 ? 2 : 1;
      if (len % 2 == 0) {
        EXPECT_EQ(pm[1], a[1] * d[1]);
      }
      for (int e = first; e + 1 < len; e += 2) {
        const double ar = a[e], ai = a[e + 1], cr = d[e], ci = d[e + 1];
        EXPECT_NEAR(pm[e], ar * cr - ai * ci, 1e-5) << len << " " << e;
        EXPECT_NEAR(pm[e + 1], ar * ci + ai * cr, 1e-5) << len << " " << e;
      }
    }
    float p[5] = {1, 3, 4, -2, 5};
    ASSERT_EQ(c.mulPackConj(p, p, 5), tulStsNoErr);  // power spectrum
    EXPECT_EQ(p[1], 25.0f);
    EXPECT_EQ(p[3], 29.0f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(c.mulPerm(nullptr, p, 3), tulStsNullPtrErr);
    EXPECT_EQ(c.mulPackConj(p, p, 0), tulStsSizeErr);
    EXPECT_EQ(c.mulPerm(p, p, -1), tulStsSizeErr);
  }
}

// MulPerm against its steps at every length 1..200, src and srcDst at every float offset up to 3 and src = srcDst,
// on data mixing ordinary values with NaNs of both signs and several payloads, infinities, denormals and signed
// zeros: the bits of the step-by-step reference, a NaN wherever it gives one (which of two NaNs is not fixed), the
// elements around the arrays untouched.
TEST_P(FftReal, PermProductGivesTheBitsOfItsSteps) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int len = 1; len <= 200; ++len) {
      for (int off = 0; off < 17; ++off) {
        const int so = off % 4, doff = off / 4;
        std::vector<float> s = perm_ref::Data<float>(len + 4, 7 * len + off);
        std::vector<float> d = perm_ref::Data<float>(len + 4, 9000 + 7 * len + off);
        std::vector<float> want = d;
        float* sp = off == 16 ? d.data() : s.data() + so;
        float* dp = d.data() + (off == 16 ? 0 : doff);
        float* wp = want.data() + (off == 16 ? 0 : doff);
        if (off == 16) perm_ref::MulPerm<float>(wp, wp, len);
        else perm_ref::MulPerm<float>(sp, wp, len);
        ASSERT_EQ(c.mulPerm(sp, dp, len), tulStsNoErr);
        ASSERT_EQ(perm_ref::FirstDifference(d.data(), want.data(), d.size()), -1)
            << c.name << " len " << len << " offsets " << so << " " << doff << (off == 16 ? " in place" : "");
      }
    }
  }
}

// The conjugate Pack product srcDst = src * conj(srcDst) against its steps (the real bins srcDst * src; a complex
// bin (a, b), (c, d) gives a c + b d and b c - a d, each product rounded below l9, at l9 a c and b c fused with the
// rounded b d and -(a d)) at every length 1..200, on data mixing ordinary values with NaNs of several payloads,
// infinities, denormals and signed zeros: every value the steps give that is not a NaN, bit for bit, and a NaN
// wherever they give one. At every float offset of the arrays up to 3, in place, and with srcDst starting up to 16
// floats before or after src in one block, where the bins are taken in order (each bin reads what the bins before
// it wrote); the elements around the arrays untouched.
TEST_P(FftReal, PackConjProductGivesTheBitsOfItsSteps) {
  const bool fused = level() >= 6;
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int len = 1; len <= 200; ++len) {
      // Placements: srcDst's start relative to src's in floats, on one block (0: in place); then separate blocks
      // at every pair of float offsets up to 3.
      std::vector<std::pair<int, int>> places;
      for (int g = -16; g <= 16; ++g) places.push_back({g, -1});
      for (int so = 0; so < 4; ++so)
        for (int doff = 0; doff < 4; ++doff) places.push_back({so, doff});
      for (auto [p, q] : places) {
        const std::vector<float> s = perm_ref::Data<float>(len + 40, 77 * len + p + 100);
        const std::vector<float> d = perm_ref::Data<float>(len + 40, 9000 + 77 * len + q);
        std::vector<float> got[2];
        for (int side = 0; side < 2; ++side) {  // 0: the library, 1: the steps
          std::vector<float> one = s, other = d;
          float *sp, *dp;
          if (q < 0) {  // one block: src at 20, srcDst at 20 + p, srcDst's values written over src's
            sp = one.data() + 20;
            dp = sp + p;
            std::memcpy(dp, d.data(), sizeof(float) * len);
          } else {
            sp = one.data() + p;
            dp = other.data() + q;
          }
          if (side == 0) ASSERT_EQ(c.mulPackConj(sp, dp, len), tulStsNoErr);
          else perm_ref::MulPackConj<float>(sp, dp, len, fused);
          got[side] = one;
          got[side].insert(got[side].end(), other.begin(), other.end());
        }
        const std::ptrdiff_t at = perm_ref::FirstDifference(got[0].data(), got[1].data(), got[0].size());
        ASSERT_EQ(at, -1) << c.name << " len " << len << (q < 0 ? " srcDst at src + " : " offsets ") << p << " "
                          << (q < 0 ? 0 : q) << ": " << got[0][at] << " for " << got[1][at];
      }
    }
  }
}

// MulPerm rounds each product of a complex bin on its own, then the difference and the sum, at every level: with
// a = 1 + 2^-12 the real part a*a - 1*1 is 2^-11, where one fused step would keep a*a exact (2^-11 + 2^-24). Short
// vectors and long ones (the vector loops of the pair kernels), at every float offset of the arrays.
TEST_P(FftReal, PermProductRoundsEveryProduct) {
  const auto Bits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  const float a = 1.0f + std::ldexp(1.0f, -12);
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int len : {6, 7, 42, 43}) {
      for (int off = 0; off < 8; ++off) {
        std::vector<float> sbuf(len + 8), dbuf(len + 8);
        float* s = sbuf.data() + off;
        float* d = dbuf.data() + (8 - off) % 8;
        s[0] = 2, d[0] = 5;
        const int first = len % 2 == 0 ? 2 : 1;
        if (first == 2) s[1] = 3, d[1] = 7;
        for (int e = first; e + 1 < len; e += 2) s[e] = d[e] = a, s[e + 1] = d[e + 1] = 1;
        ASSERT_EQ(c.mulPerm(s, d, len), tulStsNoErr);
        EXPECT_EQ(d[0], 10.0f);
        if (first == 2) {
          EXPECT_EQ(d[1], 21.0f);
        }
        for (int e = first; e + 1 < len; e += 2) {
          EXPECT_EQ(Bits(d[e]), 0x3A000000u) << c.name << " len " << len << " off " << off << " element " << e;
          EXPECT_EQ(d[e + 1], 2 * a) << c.name << " len " << len << " element " << e + 1;
        }
      }
    }
  }
}

// The real transforms of the orders with the single split table, bit for bit against their steps: the forward
// transform is the complex transform of half the order on the samples taken as pairs (the complex entry of the same
// copy), then X[0] and X[N/2] from its first point and, for k = 1 .. N/4, the pair (Z[k], Z[N/2 - k]) rotated by
// (c, s) = (cos(2 pi k / N) / 2, 1/2 - sin(2 pi k / N) / 2) from the quarter-wave sine table: u = Im Z[k] + Im Z[N/2 - k],
// v = Re Z[k] - Re Z[N/2 - k], g = c u + s v, f = s u - c v (at l9 each fused with the other product rounded:
// fma(c, u, s v), fma(s, u, -(c v))), X[k] = (Re Z[N/2 - k] + g, f - Im Z[N/2 - k]), X[N/2 - k] = (Re Z[k] - g,
// f - Im Z[k]). The inverse rotates the Perm pairs by (cos, -sin)(2 pi k / N) first (p = Re A - Re B, q = Im A + Im B,
// g = s p - c q, f = c p + s q; A' = (Re A + Re B + g, Im A - Im B + f), B' = (Re A + Re B - g, f - (Im A - Im B)))
// and then runs the complex inverse of half the order.
TEST_P(FftReal, SplitPassGivesTheBitsOfItsSteps) {
  constexpr int kL9 = 6;
  const bool fused = level() >= kL9;
  const float* S = fft::f32::kSinTable1024;  // the table of every spec up to order 10
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order = fft::f32::Plan(c.copy).realCodeletMax + 1; order <= 10; ++order) {
      const int64_t n = int64_t{1} << order, m = n / 2, q = n / 4, e = 1024 / n;
      std::mt19937 rng(77 + order);
      std::uniform_real_distribution<float> u(-1.0f, 1.0f);
      std::vector<float> x(n);
      for (float& v : x) v = u(rng);
      Spec real(c, true, order, 8), half(c, false, order - 1, 8);
      const auto rotation = [&](int64_t k, bool fwd, float& cr, float& ci) {
        if (fwd) {
          cr = 0.5f * S[e * (q - k)];
          ci = static_cast<float>(0.5 - 0.5 * static_cast<double>(S[e * k]));
        } else {
          cr = S[e * (q - k)];
          ci = 0.0f - S[e * k];
        }
      };

      // Forward.
      std::vector<float> z(n), want(n), got(n, 7.0f);
      ASSERT_EQ(c.fwdC(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(z.data()),
                       half.p, nullptr),
                tulStsNoErr);
      want[0] = z[0] + z[1];
      want[1] = z[0] - z[1];
      for (int64_t k = 1; k <= q; ++k) {
        float cr, ci;
        rotation(k, true, cr, ci);
        const float ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * (m - k)], bi = z[2 * (m - k) + 1];
        const float uu = ai + bi, vv = ar - br;
        float g, f;
        if (fused) {
          const float civ = ci * vv, crv = cr * vv;
          g = std::fma(cr, uu, civ);
          f = std::fma(ci, uu, -crv);
        } else {
          const float cru = cr * uu, civ = ci * vv, ciu = ci * uu, crv = cr * vv;
          g = cru + civ;
          f = ciu - crv;
        }
        want[2 * k] = br + g;
        want[2 * k + 1] = f - bi;
        want[2 * (m - k)] = ar - g;  // k = N/4: the same point, this value
        want[2 * (m - k) + 1] = f - ai;
      }
      ASSERT_EQ(c.fwdPerm(x.data(), got.data(), real.p, nullptr), tulStsNoErr);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * n), 0) << c.name << " forward " << order;
      std::vector<float> inPlace(x);
      ASSERT_EQ(c.fwdPerm(inPlace.data(), inPlace.data(), real.p, nullptr), tulStsNoErr);
      EXPECT_EQ(std::memcmp(inPlace.data(), want.data(), sizeof(float) * n), 0) << c.name << " forward in place " << order;

      // Inverse, on the Perm spectrum of random values.
      const std::vector<float>& y = x;
      std::vector<float> pre(n), back(n);
      pre[0] = y[0] + y[1];
      pre[1] = y[0] - y[1];
      for (int64_t k = 1; k <= q; ++k) {
        float cr, ci;
        rotation(k, false, cr, ci);
        const float ar = y[2 * k], ai = y[2 * k + 1], br = y[2 * (m - k)], bi = y[2 * (m - k) + 1];
        const float p = ar - br, qq = ai + bi;
        const float sp = ci * p, cq = cr * qq, cp = cr * p, sq = ci * qq;
        const float g = sp - cq, f = cp + sq, sum = ar + br, dif = ai - bi;
        pre[2 * k] = sum + g;
        pre[2 * k + 1] = dif + f;
        pre[2 * (m - k)] = sum - g;
        pre[2 * (m - k) + 1] = f - dif;
      }
      ASSERT_EQ(c.invC(reinterpret_cast<const Complex32f*>(pre.data()), reinterpret_cast<Complex32f*>(back.data()),
                       half.p, nullptr),
                tulStsNoErr);
      std::fill(got.begin(), got.end(), 7.0f);
      ASSERT_EQ(c.invPerm(y.data(), got.data(), real.p, nullptr), tulStsNoErr);
      EXPECT_EQ(std::memcmp(got.data(), back.data(), sizeof(float) * n), 0) << c.name << " inverse " << order;
      inPlace = y;
      ASSERT_EQ(c.invPerm(inPlace.data(), inPlace.data(), real.p, nullptr), tulStsNoErr);
      EXPECT_EQ(std::memcmp(inPlace.data(), back.data(), sizeof(float) * n), 0) << c.name << " inverse in place " << order;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FftReal);

}  // namespace
}  // namespace quillon::test
