// The leaf transforms of the double-precision large path (m7, y8: pairs split; e9, l9: fours split) by themselves:
// split output and interleaved output, aligned and misaligned blocks, against a long-double DFT.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "fft/f64/fft_large_plan_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using LComplex = std::complex<long double>;
using LeafFn = void (*)(double*, int64_t, const double*, double*, int);

struct LeafEntries {
  fft::Copy copy;
  LeafFn fwd = nullptr, inv = nullptr;
};
LeafEntries LeafOfLevel(int level) {
  switch (level) {
    case 1: return {fft::kCopyM7, m7::ownsRadix4Fwd_64fc, m7::ownsRadix4Inv_64fc};
    case 4: return {fft::kCopyY8, y8::ownsRadix4Fwd_64fc, y8::ownsRadix4Inv_64fc};
    case 5: return {fft::kCopyE9, e9::ownsRadix4Fwd_64fc, e9::ownsRadix4Inv_64fc};
    case 6: return {fft::kCopyL9, l9::ownsRadix4Fwd_64fc, l9::ownsRadix4Inv_64fc};
    default: return {fft::kCopyMX};
  }
}

// Sizes of each level: the smallest ones of the two-lane plans (16, 32 at m7, 64 at y8, 128), the four-lane range
// from 2^11 (chunks of two 512-point transforms), 2^13 (chunks ending early) and one larger leaf.
std::vector<int> LeafOrders(fft::Copy c) {
  if (c == fft::kCopyM7) return {4, 5, 7, 11, 14};
  if (c == fft::kCopyY8) return {4, 5, 6, 11, 16};
  return {11, 12, 13, 17};
}

// 64-byte aligned doubles with a chosen offset (in doubles) from the boundary.
struct Buf {
  std::vector<double> mem;
  double* p;
  Buf(size_t n, int off, double fill) : mem(n + 16, fill) { p = fft::Align64(mem.data()) + off; }
};

// The leaf table of the level for 2^k points, from the quarter-wave table of base order max(k, 10).
struct LeafTable {
  std::vector<double> base;
  Buf tw;
  LeafTable(fft::Copy c, int k) : base((size_t{1} << std::max(k, 10)) / 4 + 16), tw(size_t{2} << k, 0, 0.0) {
    const double* S = fft::f64::kSinTable1024;
    if (k > 10) {
      S = fft::Align64(base.data());
      fft::f64::BuildBaseTwiddles(k, fft::Align64(base.data()));
    }
    fft::f64::BuildLeafTwiddles(c, k, S, std::max(k, 10), reinterpret_cast<uint8_t*>(tw.p));
  }
};

uint64_t Reverse(uint64_t x, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// Direct DFT in long double of the samples in natural order (block element i holds sample rev(i)).
std::vector<LComplex> DftOfReversed(const std::vector<double>& x, int k, int sign) {
  const size_t n = size_t{1} << k;
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<LComplex> w(n), s(n), y(n);
  for (size_t j = 0; j < n; ++j) {
    w[j] = std::polar(1.0L, sign * 2 * pi * static_cast<long double>(j) / static_cast<long double>(n));
    const size_t r = Reverse(j, k);
    s[r] = LComplex(x[2 * j], x[2 * j + 1]);
  }
  for (size_t q = 0; q < n; ++q) {
    LComplex sum = 0;
    for (size_t j = 0; j < n; ++j) sum += s[j] * w[(j * q) % n];
    y[q] = sum;
  }
  return y;
}

class Fft64Leaf : public LevelTest {};

// Interleave 0 and 2 give split groups, interleave 1 the same values as interleaved points; an aligned block runs
// in place without touching work, a misaligned one goes through work to the same bits; below 2^12 points the
// result matches the long-double DFT.
TEST_P(Fft64Leaf, InterleavedOutputHoldsTheSplitValues) {
  const LeafEntries en = LeafOfLevel(level());
  if (!en.fwd) GTEST_SKIP() << "the leaves of this level are the medium kernels";
  const int W = fft::f64::SplitLanes(en.copy);
  for (int k : LeafOrders(en.copy)) {
    if (LightSweep() && k > 13) continue;
    const size_t n = size_t{1} << k;
    const LeafTable table(en.copy, k);
    std::mt19937_64 gen(40 + k);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(2 * n);
    for (double& v : x) v = u(gen);
    for (bool inv : {false, true}) {
      const LeafFn f = inv ? en.inv : en.fwd;
      std::vector<double> want[3];  // by interleave value, aligned block
      for (int off : {0, 1}) {      // the block 64-byte aligned, or 8 bytes off
        for (int il : {0, 1, 2}) {
          Buf block(2 * n + 2, off, 9.0), work(2 * n, 0, -3.0);
          std::memcpy(block.p, x.data(), 2 * n * sizeof(double));
          f(block.p, static_cast<int64_t>(n), table.tw.p, work.p, il);
          std::vector<double> got(block.p, block.p + 2 * n);
          ASSERT_EQ(block.p[2 * n], 9.0) << k;
          if (off) ASSERT_EQ(block.p[-1], 9.0) << k;
          else ASSERT_EQ(std::count(work.mem.begin(), work.mem.end(), -3.0), std::ssize(work.mem)) << "work " << k;
          if (off == 0) want[il] = got;
          else ASSERT_EQ(got, want[il]) << "misaligned " << k << " " << inv << " " << il;
        }
      }
      ASSERT_EQ(want[2], want[0]) << k;
      for (size_t e = 0; e < n; ++e) {
        const size_t g = e - e % W, l = e % W;
        ASSERT_EQ(want[1][2 * e], want[0][2 * g + l]) << k << " " << e;
        ASSERT_EQ(want[1][2 * e + 1], want[0][2 * g + W + l]) << k << " " << e;
      }
      if (k > 11) continue;
      const std::vector<LComplex> ref = DftOfReversed(x, k, inv ? 1 : -1);
      long double num = 0, den = 0;
      for (size_t q = 0; q < n; ++q) {
        num += std::norm(LComplex(want[1][2 * q], want[1][2 * q + 1]) - ref[q]);
        den += std::norm(ref[q]);
      }
      EXPECT_LT(static_cast<double>(std::sqrt(num / den)), 2e-16 * (k + 3)) << k << " " << inv;
    }
  }
}

// Sample 0 alone (element 0 in bit-reversed order too) gives exactly 1 in every bin, in both layouts.
TEST_P(Fft64Leaf, ImpulseGivesOnesInBothLayouts) {
  const LeafEntries en = LeafOfLevel(level());
  if (!en.fwd) GTEST_SKIP() << "the leaves of this level are the medium kernels";
  for (int k : LeafOrders(en.copy)) {
    if (k > 13) continue;
    const size_t n = size_t{1} << k;
    const LeafTable table(en.copy, k);
    for (bool inv : {false, true})
      for (int il : {0, 1}) {
        Buf block(2 * n, 0, 0.0), work(2 * n, 0, 0.0);
        block.p[0] = 1.0;
        (inv ? en.inv : en.fwd)(block.p, static_cast<int64_t>(n), table.tw.p, work.p, il);
        // Split groups: W real parts 1, then W imaginary parts 0; interleaved: 1, 0 per point.
        const int W = il == 1 ? 1 : fft::f64::SplitLanes(en.copy);
        for (size_t i = 0; i < 2 * n; ++i)
          ASSERT_EQ(block.p[i], (i / W) % 2 == 0 ? 1.0 : 0.0) << k << " " << inv << il << " " << i;
      }
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64Leaf);

}  // namespace
}  // namespace quillon::test
