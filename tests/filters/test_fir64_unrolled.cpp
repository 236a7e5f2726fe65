// The tap-count-unrolled mode of the real-tap direct kernels with double-precision taps (y8, e9, l9): reached through
// the direct kernel with a non-zero mode and the paired tap table. Sums against long double over every tap count
// up to 67 and across the chunk edges, output counts on both sides of the grouped part, history and destination
// offsets mod 32; the read range (x[0] .. x[N+L-2], one sample more for even L) between inaccessible pages; the
// samples bordering a window reaching grouped outputs through the table's zero entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "filters/fir/fir.h"
#include "quillon/waveprim.h"
#include "support/guarded_pages.h"
#include "support/levels.h"
#include "support/sweep.h"

#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using Direct = decltype(&mx::ownsFIRDirect_64f);

Direct At(int level) {
  switch (level) {
    case 0: return &mx::ownsFIRDirect_64f;
    case 1: return &m7::ownsFIRDirect_64f;
    case 2: return &u8::ownsFIRDirect_64f;
    case 3: return &n8::ownsFIRDirect_64f;
    case 4: return &y8::ownsFIRDirect_64f;
    case 5: return &e9::ownsFIRDirect_64f;
    default: return &l9::ownsFIRDirect_64f;
  }
}

// Two copies of E = (L + 2) & ~1 entries: h[0..L-1] and zeros; then 0, h[0..L-1] and zeros.
std::vector<double> Paired(const std::vector<double>& h) {
  const size_t L = h.size(), E = (L + 2) & ~size_t{1};
  std::vector<double> t(2 * E, 0.0);
  for (size_t k = 0; k < L; ++k) t[k] = t[E + 1 + k] = h[k];
  return t;
}

class Fir64Unrolled : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    if (GetParam() < 4) GTEST_SKIP() << "no unrolled mode below y8";
  }
  Direct direct = At(GetParam());
};

double Get(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

TEST_P(Fir64Unrolled, SumsAtEveryOffset) {
  std::mt19937 g(20);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  const bool light = LightSweep();
  std::vector<int> offsets = light ? std::vector<int>{0, 4, 8, 13, 16, 24} : SweepOffsets(32);
  // Every pair count of a chunk (two tap counts share one), and the chunk edges of both chunk sizes.
  std::vector<int> taps;
  for (int L = 1; L <= 67; ++L) {
    if (!light || L % 2 == 0 || L == 1 || L == 63 || L == 65 || L == 67) taps.push_back(L);
  }
  for (int L : {127, 128, 129, 130, 131}) taps.push_back(L);
  for (int L : taps) {
    std::vector<double> h(static_cast<size_t>(L));
    for (double& v : h) v = d(g);
    const std::vector<double> table = Paired(h);
    for (int N : {1, 2, 3, 4, 5, 7, 8, 9, 20, 24, 25, 30, 35, 36, 53}) {
      const int n = N + L;  // one sample past the last window, read for even L
      std::vector<double> x(static_cast<size_t>(n));
      for (double& v : x) v = d(g);
      std::vector<long double> want(static_cast<size_t>(N)), mag(static_cast<size_t>(N));
      for (int i = 0; i < N; ++i) {
        long double s = 0, m = 0;
        for (int k = 0; k < L; ++k) {
          const long double p = static_cast<long double>(h[size_t(k)]) * x[size_t(i + k)];
          s += p;
          m += std::fabs(p);
        }
        want[size_t(i)] = s;
        mag[size_t(i)] = m;
      }
      for (int xo : offsets) {
        for (int dofs : {0, (xo * 5 + 8) % 32}) {
          std::vector<uint8_t> xin(8 * static_cast<size_t>(n) + 64), out(8 * static_cast<size_t>(N) + 96, 0xEE);
          std::memcpy(xin.data() + xo, x.data(), 8 * static_cast<size_t>(n));
          uint8_t* dst = out.data() + 32 + dofs;
          direct(table.data(), reinterpret_cast<const double*>(xin.data() + xo), reinterpret_cast<double*>(dst), N,
                 L, xo % 2 == 0 ? 1 : -3);
          for (int i = 0; i < N; ++i) {
            const long double tol = 2.3e-16L * (L + 2) * mag[size_t(i)] + 1e-300L;
            ASSERT_LE(std::fabs(Get(dst + 8 * i) - want[size_t(i)]), tol)
                << "L " << L << " N " << N << " i " << i << " x+" << xo << " y+" << dofs;
          }
          for (size_t b = 0; b < out.size(); ++b) {
            if (out.data() + b < dst || out.data() + b >= dst + 8 * N) {
              ASSERT_EQ(out[b], 0xEE) << L << " " << N;
            }
          }
        }
      }
    }
  }
}

// L = 1: the table (h0, 0 | 0, h0) gives every output h0 * x[i] exactly, grouped or not.
TEST_P(Fir64Unrolled, SingleTap) {
  const std::vector<double> table = Paired({-1.75});
  std::vector<double> x(64), y(60);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5 + double(i);
  direct(table.data(), x.data() + 1, y.data(), 60, 1, 1);
  for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], -1.75 * x[i + 1]) << i;
}

// The history lies right after an inaccessible page, or its readable end is right before one: nothing before x[0]
// and nothing after x[N+L-2] (odd L) or x[N+L-1] (even L) is read, at every history and destination alignment.
TEST_P(Fir64Unrolled, ReadsOnlyTheirRange) {
  PagesBetweenGuards pages;
  ASSERT_TRUE(pages.ok());
  uint8_t* lo = pages.lo();
  uint8_t* hi = pages.hi();
  std::vector<double> y(64 + 8);
  for (int L : {1, 2, 5, 6, 63, 64, 65, 66, 67}) {
    const std::vector<double> table = Paired(std::vector<double>(size_t(L), 0.25));
    for (int N : {1, 7, 8, 9, 16, 25, 36, 40, 64}) {
      const int readable = N + L - 1 + (L % 2 == 0 ? 1 : 0);
      for (int shift = 0; shift < 4; ++shift) {
        for (int dofs = 0; dofs < 4; ++dofs) {
          double* out = y.data() + dofs;
          direct(table.data(), reinterpret_cast<const double*>(lo) + shift, out, N, L, 1);
          for (int i = 0; i < N; ++i) ASSERT_EQ(out[i], 0.0);
          direct(table.data(), reinterpret_cast<const double*>(hi) - readable - shift, out, N, L, 1);
          for (int i = 0; i < N; ++i) ASSERT_EQ(out[i], 0.0);
        }
      }
    }
  }
}

// An infinite sample x[10] with aligned history and destination: grouped outputs whose window holds it are not
// finite; the zero entries also bring it to the odd output whose window starts right after it (11) and, for even
// L, to the even output whose window ends right before it. Every other output stays finite.
TEST_P(Fir64Unrolled, BorderingSampleReachesGroupedOutputs) {
  // y8 groups only with more than 24 outputs (its first 24 then are grouped); e9 and l9 group 16 of 16.
  const int N = GetParam() == 4 ? 40 : 16;
  struct Case {
    int L;
    std::set<int> notFinite;
  };
  const Case cases[] = {{5, {6, 7, 8, 9, 10, 11}}, {6, {4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const Case& c : cases) {
    const std::vector<double> table = Paired(std::vector<double>(size_t(c.L), 1.0));
    alignas(32) double x[64];
    alignas(32) double y[64];
    for (int i = 0; i < 64; ++i) x[i] = 1.0;
    x[10] = std::numeric_limits<double>::infinity();
    direct(table.data(), x, y, N, c.L, 1);
    for (int i = 0; i < N; ++i) {
      if (c.notFinite.count(i)) {
        EXPECT_FALSE(std::isfinite(y[i])) << "L " << c.L << " output " << i;
      } else {
        EXPECT_EQ(y[i], double(c.L)) << "L " << c.L << " output " << i;
      }
    }
  }
}

// Outputs outside the grouped part read only their window: with too few outputs to group, the same infinite
// sample reaches exactly the outputs whose windows hold it.
TEST_P(Fir64Unrolled, PlainOutputsReadOnlyTheirWindow) {
  const int L = 6;
  const std::vector<double> table = Paired(std::vector<double>(size_t(L), 1.0));
  alignas(32) double x[64];
  alignas(32) double y[64];
  for (int i = 0; i < 64; ++i) x[i] = 1.0;
  x[10] = std::numeric_limits<double>::infinity();
  const int N = 7;  // below every level's group
  direct(table.data(), x + 4, y, N, L, 1);
  for (int i = 0; i < N; ++i) {
    const bool holds = i <= 6 && i + L - 1 >= 6;
    EXPECT_EQ(std::isfinite(y[i]), !holds) << i;
  }
}

// A state with double-precision taps built at the level keeps its reversed taps as the paired table: passed with
// a non-zero mode it gives the filter's sums, y[i] = sum over k of tap[L-1-k] * x[i+k].
TEST_P(Fir64Unrolled, StateKeepsThePairedTable) {
  const int level = GetParam();
  auto bytes = level == 4 ? &y8::ownsFIRStateBytes64 : level == 5 ? &e9::ownsFIRStateBytes64 : &l9::ownsFIRStateBytes64;
  auto init = level == 4 ? &y8::tulsFIRInit64f_32f : level == 5 ? &e9::tulsFIRInit64f_32f : &l9::tulsFIRInit64f_32f;
  std::mt19937 g(3);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int L : {3, 8, 40, 70}) {
    std::vector<double> taps(static_cast<size_t>(L));
    for (double& v : taps) v = d(g);
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes(0, L)));
    FIRState* st = nullptr;
    ASSERT_EQ(init(&st, taps.data(), L, nullptr, buffer.data()), tulStsNoErr);
    const int N = 41;
    std::vector<double> x(static_cast<size_t>(N + L)), y(static_cast<size_t>(N));
    for (double& v : x) v = d(g);
    direct(static_cast<const double*>(st->tapsRev), x.data(), y.data(), N, L, 1);
    for (int i = 0; i < N; ++i) {
      long double s = 0, m = 0;
      for (int k2 = 0; k2 < L; ++k2) {
        const long double p = static_cast<long double>(taps[size_t(L - 1 - k2)]) * x[size_t(i + k2)];
        s += p;
        m += std::fabs(p);
      }
      ASSERT_LE(std::fabs(y[size_t(i)] - s), 2.3e-16L * (L + 2) * m) << L << " " << i;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Fir64Unrolled);

}  // namespace
}  // namespace quillon::test
