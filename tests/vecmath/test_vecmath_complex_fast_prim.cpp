// The double-precision four-lane primitives of the complex fast paths (logarithm of a modulus, modulus, two-argument
// arc tangent) against MPFR: each stays within the relative error bound it states, on float values widened to
// double (what the fast paths feed them) over moderate and full ranges and on the sets where an error would show:
// |z| near 1, the reduction boundaries of the arc tangent, the axes and the quadrant edges.
#include <mpfr.h>

#include <cmath>
#include <random>
#include <vector>

#include "vecmath/complex/fast/datan.h"
#include "vecmath/complex/fast/dlog.h"
#include "vecmath_test.h"

namespace quillon::test {
namespace {

namespace fast = vecmath::fast;

struct Pt {
  float x, y;
};

// The three primitives over a whole set, four lanes at a time.
__attribute__((target("avx2,fma"))) void RunPrims(const std::vector<Pt>& pts, std::vector<double>& logmod,
                                                  std::vector<double>& hyp, std::vector<double>& ang) {
  const size_t n = pts.size();
  logmod.assign(n + 4, 0.0);
  hyp.assign(n + 4, 0.0);
  ang.assign(n + 4, 0.0);
  for (size_t i = 0; i < n; i += 4) {
    alignas(32) double x[4], y[4];
    for (size_t j = 0; j < 4; ++j) {
      const Pt p = i + j < n ? pts[i + j] : Pt{1.0f, 1.0f};
      x[j] = p.x;
      y[j] = p.y;
    }
    const __m256d vx = _mm256_load_pd(x), vy = _mm256_load_pd(y);
    _mm256_storeu_pd(&logmod[i], fast::LogModulus(vx, vy));
    _mm256_storeu_pd(&hyp[i], fast::Hypot(vx, vy));
    _mm256_storeu_pd(&ang[i], fast::Atan2(vy, vx));
  }
  _mm256_zeroupper();
}

double RelErr(double got, mpfr_t exact) { return MpfrRelError(got, exact, 256); }

struct Worst {
  double logmod = 0, hyp = 0, ang = 0;
};

Worst Check(const std::vector<Pt>& pts) {
  std::vector<double> logmod, hyp, ang;
  RunPrims(pts, logmod, hyp, ang);
  mpfr_t x, y, s, t;
  mpfr_inits2(512, x, y, s, t, static_cast<mpfr_ptr>(nullptr));
  Worst w;
  for (size_t i = 0; i < pts.size(); ++i) {
    mpfr_set_d(x, pts[i].x, MPFR_RNDN);
    mpfr_set_d(y, pts[i].y, MPFR_RNDN);
    mpfr_sqr(s, x, MPFR_RNDN);
    mpfr_sqr(t, y, MPFR_RNDN);
    mpfr_add(s, s, t, MPFR_RNDN);  // exact at 512 bits
    mpfr_sqrt(t, s, MPFR_RNDN);
    const double eh = RelErr(hyp[i], t);
    mpfr_log(t, s, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    const double el = mpfr_zero_p(t) ? (logmod[i] == 0.0 ? 0.0 : 1.0) : RelErr(logmod[i], t);
    mpfr_atan2(t, y, x, MPFR_RNDN);
    const double ea = mpfr_zero_p(t) ? (ang[i] == 0.0 ? 0.0 : 1.0) : RelErr(ang[i], t);
    EXPECT_LE(el, fast::kLogRelBound) << "ln|z| of (" << pts[i].x << ", " << pts[i].y << ")";
    EXPECT_LE(eh, fast::kHypotRelBound) << "|z| of (" << pts[i].x << ", " << pts[i].y << ")";
    EXPECT_LE(ea, fast::kAtan2RelBound) << "arg of (" << pts[i].x << ", " << pts[i].y << ")";
    w.logmod = std::max(w.logmod, el);
    w.hyp = std::max(w.hyp, eh);
    w.ang = std::max(w.ang, ea);
  }
  mpfr_clears(x, y, s, t, static_cast<mpfr_ptr>(nullptr));
  return w;
}

float RandomFull(std::mt19937& g) {
  for (;;) {
    const float v = FromBits(static_cast<uint32_t>(g()));
    if (std::isfinite(v) && v != 0.0f) return v;
  }
}

TEST(ComplexFastPrimitives, RandomModerateAndFullRange) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  std::mt19937 g(20261218);
  std::uniform_real_distribution<float> moderate(-10.0f, 10.0f);
  const int n = LightSweep() ? 2000 : 20000;
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) pts.push_back({moderate(g), moderate(g)});
  for (int i = 0; i < n; ++i) pts.push_back({RandomFull(g), RandomFull(g)});
  const Worst w = Check(pts);
  // The bounds are not loose by orders of magnitude: the worst case seen is within 2^-6 of them.
  EXPECT_GT(w.logmod, fast::kLogRelBound / 64);
  EXPECT_GT(w.ang, fast::kAtan2RelBound / 64);
  RecordProperty("worst_log_ulps", static_cast<int>(w.logmod * 0x1p53 * 100));
  RecordProperty("worst_atan2_ulps", static_cast<int>(w.ang * 0x1p53 * 100));
}

TEST(ComplexFastPrimitives, ModulusNearOne) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  // |z|^2 - 1 down to about 2^-47: the logarithm is tiny and must keep its relative accuracy.
  std::vector<Pt> pts;
  std::mt19937 g(7);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  for (int i = 0; i < 4000; ++i) {
    const float a = angle(g);
    const float c = std::cos(a), s = std::sin(a);
    pts.push_back({c, s});
    pts.push_back({std::nextafter(c, 2.0f), s});
    pts.push_back({c, std::nextafter(s, -2.0f)});
  }
  for (float x : {1.0f, -1.0f, 0.6f, 0.8f, 0x1.fffffep-1f, 0x1.000002p0f}) {
    for (float y : {0x1p-12f, -0x1p-12f, 0x1p-30f, 0x1p-149f, 0.8f, 0.6f, -0.6f}) pts.push_back({x, y});
  }
  Check(pts);
}

TEST(ComplexFastPrimitives, AngleReductionEdgesAndAxes) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "no AVX2 + FMA";
  std::vector<Pt> pts;
  // Ratios at and beside k/16 (the rounding points of the table index) and at 1 (the swap), in all quadrants.
  for (int k = 0; k <= 16; ++k) {
    const float r = static_cast<float>(k) / 16.0f;
    for (float q : {r, std::nextafter(r, 0.0f), std::nextafter(r, 2.0f)}) {
      for (float big : {1.0f, 3.0f, 1e30f, 1e-30f}) {
        const float small = q * big;
        if (small == 0.0f) continue;
        for (int sx : {1, -1}) {
          for (int sy : {1, -1}) {
            pts.push_back({sx * big, sy * small});
            pts.push_back({sx * small, sy * big});
          }
        }
      }
    }
  }
  // The axes and extreme ratios.
  for (float a : {1.0f, 0x1p-149f, 0x1.fffffep127f}) {
    for (float b : {0x1p-149f, 1.0f, 0x1.fffffep127f}) {
      for (int sx : {1, -1}) {
        for (int sy : {1, -1}) pts.push_back({sx * a, sy * b});
      }
    }
    pts.push_back({a, 0.0f});
    pts.push_back({-a, 0.0f});
    pts.push_back({0.0f, a});
    pts.push_back({0.0f, -a});
  }
  Check(pts);
  // Zero parts: the signs of the angle follow the sign of y.
  std::vector<double> lm, h, ang;
  RunPrims({{1.0f, 0.0f}, {1.0f, -0.0f}, {-1.0f, 0.0f}, {-1.0f, -0.0f}, {0.0f, 2.0f}, {-0.0f, -2.0f}}, lm, h, ang);
  EXPECT_EQ(Bits(static_cast<float>(ang[0])), Bits(0.0f));
  EXPECT_EQ(Bits(static_cast<float>(ang[1])), Bits(-0.0f));
  EXPECT_EQ(ang[2], fast::kPiHi);
  EXPECT_EQ(ang[3], -fast::kPiHi);
  EXPECT_EQ(static_cast<float>(ang[4]), static_cast<float>(fast::kPiHalfHi));
  EXPECT_EQ(static_cast<float>(ang[5]), -static_cast<float>(fast::kPiHalfHi));
}

}  // namespace
}  // namespace quillon::test
