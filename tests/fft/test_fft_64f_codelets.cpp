// The straight-line codelets of the double-precision FFT, slot by slot: every slot against a long-double DFT, the
// bit identities between placements, forms and levels, and the exact values where the scalar (mx, u8) and pair
// (m7) families round or overflow differently.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fft_testing.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using CallFn = void (*)(int, int, const double*, double*, double);
using LComplex = std::complex<long double>;

struct Codelets64 {
  CallFn call;
  int slots;  // complex slots per kind: 6, or 7 at e9 and l9
};

Codelets64 Codelets64OfLevel(int level) {
  switch (level) {
    case 0: return {mx::ownsFFTCodelet_64f, mx::ownsFFTCodeletComplexSlots_64f()};
    case 1: return {m7::ownsFFTCodelet_64f, m7::ownsFFTCodeletComplexSlots_64f()};
    case 2: return {u8::ownsFFTCodelet_64f, u8::ownsFFTCodeletComplexSlots_64f()};
    case 3: return {n8::ownsFFTCodelet_64f, n8::ownsFFTCodeletComplexSlots_64f()};
    case 4: return {y8::ownsFFTCodelet_64f, y8::ownsFFTCodeletComplexSlots_64f()};
    case 5: return {e9::ownsFFTCodelet_64f, e9::ownsFFTCodeletComplexSlots_64f()};
    default: return {l9::ownsFFTCodelet_64f, l9::ownsFFTCodeletComplexSlots_64f()};
  }
}

enum Kind { kReal, kRealScaled, kComplex, kComplexScaled };
bool IsComplex(Kind k) { return k == kComplex || k == kComplexScaled; }
bool IsScaled(Kind k) { return k == kRealScaled || k == kComplexScaled; }

int Slot(const Codelets64& c, Kind kind, int order) {
  switch (kind) {
    case kReal: return order;
    case kRealScaled: return 6 + order;
    case kComplex: return 12 + order;
    default: return 12 + c.slots + order;
  }
}
int TopOrder(const Codelets64& c, Kind kind) { return IsComplex(kind) ? c.slots - 1 : 5; }

// Runs one slot on `in` (doubles) with the source and destination at the given double offsets of 64-byte aligned
// areas (or in place at the source) and returns the output.
std::vector<double> RunSlot(const Codelets64& c, int block, Kind kind, int order, const std::vector<double>& in,
                        double factor = 1.0, int srcOffset = 0, int dstOffset = 0, bool inPlace = false) {
  alignas(64) static double src[160], dst[160];
  const size_t n = in.size();
  std::memcpy(src + srcOffset, in.data(), n * sizeof(double));
  for (double& d : dst) d = 7.0;
  double* out = inPlace ? src + srcOffset : dst + dstOffset;
  c.call(block, Slot(c, kind, order), src + srcOffset, out, factor);
  if (!inPlace) {  // nothing outside the destination is written
    for (int i = 0; i < dstOffset; ++i) EXPECT_EQ(dst[i], 7.0);
    for (size_t i = dstOffset + n; i < 160; ++i) EXPECT_EQ(dst[i], 7.0);
  }
  return std::vector<double>(out, out + n);
}

std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = d(g);
  return v;
}

// The expected output of a slot in long double: the complex DFT (sign -1 forward, +1 inverse), the Perm spectrum
// of real samples (forward), or the N real samples of a Perm spectrum times N (inverse).
std::vector<long double> Reference(bool complex, bool inv, int order, const std::vector<double>& in) {
  const size_t n = size_t{1} << order;
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<LComplex> x(n);
  if (complex) {
    for (size_t i = 0; i < n; ++i) x[i] = LComplex(in[2 * i], in[2 * i + 1]);
  } else if (!inv) {
    for (size_t i = 0; i < n; ++i) x[i] = LComplex(in[i], 0);
  } else {  // the full Hermitian spectrum of the Perm values
    x[0] = in[0];
    if (n > 1) x[n / 2] = in[1];
    for (size_t k = 1; k < n / 2; ++k) {
      x[k] = LComplex(in[2 * k], in[2 * k + 1]);
      x[n - k] = std::conj(x[k]);
    }
  }
  const long double sign = inv ? 1.0L : -1.0L;
  std::vector<LComplex> y(n);
  for (size_t k = 0; k < n; ++k) {
    LComplex s = 0;
    for (size_t m = 0; m < n; ++m) {
      const long double a = sign * 2 * pi * static_cast<long double>((m * k) % n) / static_cast<long double>(n);
      s += x[m] * LComplex(std::cos(a), std::sin(a));
    }
    y[k] = s;
  }
  std::vector<long double> out;
  if (complex) {
    for (const LComplex& v : y) out.push_back(v.real()), out.push_back(v.imag());
  } else if (inv) {
    for (const LComplex& v : y) out.push_back(v.real());
  } else {
    out.push_back(y[0].real());
    if (n > 1) out.push_back(y[n / 2].real());
    for (size_t k = 1; k < n / 2; ++k) out.push_back(y[k].real()), out.push_back(y[k].imag());
  }
  return out;
}

class Fft64Codelets : public LevelTest {
 protected:
  Codelets64 c() const { return Codelets64OfLevel(level()); }
  // The levels whose complex codelets of orders 2 to 5 are the scalar family (mx, u8, n8) or the pair family (m7).
  bool scalarFamily() const { return level() == 0 || level() == 2 || level() == 3; }
  bool pairFamily() const { return level() == 1; }
};

TEST_P(Fft64Codelets, EverySlotMatchesALongDoubleDft) {
  const Codelets64 cd = c();
  const double factor = 0.3125;
  for (Kind kind : {kReal, kRealScaled, kComplex, kComplexScaled}) {
    for (int block = 0; block < 2; ++block) {
      for (int order = 0; order <= TopOrder(cd, kind); ++order) {
        const size_t n = (size_t{1} << order) * (IsComplex(kind) ? 2 : 1);
        const std::vector<double> in = Random(n, 17 * order + 3 * kind + block);
        const std::vector<double> got = RunSlot(cd, block, kind, order, in, factor);
        const std::vector<long double> want = Reference(IsComplex(kind), block == 1, order, in);
        const double f = IsScaled(kind) ? factor : 1.0;
        long double num = 0, den = 0;
        for (size_t i = 0; i < n; ++i) {
          const long double w = want[i] * f;
          num += (got[i] - w) * (got[i] - w);
          den += w * w;
        }
        EXPECT_LT(std::sqrt(num / den), 2e-16L * (order + 3)) << kind << " " << block << " " << order;
      }
    }
  }
}

TEST_P(Fft64Codelets, PlacementsAndFactorOneAgreeBitForBit) {
  const Codelets64 cd = c();
  for (Kind kind : {kReal, kRealScaled, kComplex, kComplexScaled}) {
    for (int block = 0; block < 2; ++block) {
      for (int order = 0; order <= TopOrder(cd, kind); ++order) {
        const size_t n = (size_t{1} << order) * (IsComplex(kind) ? 2 : 1);
        const std::vector<double> in = Random(n, 5 * order + kind + 11 * block);
        const std::vector<double> base = RunSlot(cd, block, kind, order, in, 0.75);
        for (int so : {0, 1, 2, 3})
          for (int d : {0, 1, 2, 3}) {
            EXPECT_EQ(RunSlot(cd, block, kind, order, in, 0.75, so, d), base) << kind << block << order << so << d;
          }
        for (int so : {0, 1, 2, 3})
          EXPECT_EQ(RunSlot(cd, block, kind, order, in, 0.75, so, 0, true), base) << kind << block << order << so;
        if (IsScaled(kind)) {  // factor 1 gives the plain form's bits
          const Kind plain = kind == kRealScaled ? kReal : kComplex;
          EXPECT_EQ(RunSlot(cd, block, kind, order, in, 1.0), RunSlot(cd, block, plain, order, in)) << block << order;
        }
      }
    }
  }
}

TEST_P(Fft64Codelets, OrdersZeroAndOneKeepTheirBits) {
  const Codelets64 cd = c();
  const double nan = std::bit_cast<double>(uint64_t{0x7FF800000000BEEF});
  for (int block = 0; block < 2; ++block) {
    // Order 0: the plain forms copy the bit patterns, NaN payload and -0 included.
    const std::vector<double> c0 = RunSlot(cd, block, kComplex, 0, {nan, -0.0});
    EXPECT_EQ(std::bit_cast<uint64_t>(c0[0]), 0x7FF800000000BEEFu);
    EXPECT_TRUE(std::signbit(c0[1]));
    const std::vector<double> r0 = RunSlot(cd, block, kReal, 0, {-0.0});
    EXPECT_TRUE(std::signbit(r0[0]) && r0[0] == 0.0);
    EXPECT_EQ(RunSlot(cd, block, kRealScaled, 0, {3.0}, 0.5), std::vector<double>{1.5});
    EXPECT_EQ(RunSlot(cd, block, kComplexScaled, 0, {3.0, -2.0}, 0.5), (std::vector<double>{1.5, -1.0}));
    // Order 1: the same sum and difference in both directions; the scaled forms scale the rounded results.
    EXPECT_EQ(RunSlot(cd, block, kReal, 1, {3.0, 5.0}), (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(RunSlot(cd, block, kRealScaled, 1, {3.0, 5.0}, 0.5), (std::vector<double>{4.0, -1.0}));
    EXPECT_EQ(RunSlot(cd, block, kComplex, 1, {1.0, 2.0, 3.0, 4.0}), (std::vector<double>{4.0, 6.0, -2.0, -2.0}));
    // 1 + 2^-53 rounds to 1 before the factor 2 is applied.
    EXPECT_EQ(RunSlot(cd, block, kRealScaled, 1, {1.0, 0x1p-53}, 2.0)[0], 2.0);
  }
  // Real forward, 8 points of x[n] = n.
  const std::vector<double> r3 = RunSlot(cd, 0, kReal, 3, {0, 1, 2, 3, 4, 5, 6, 7});
  const double want[8] = {28, -4, -4, 4 + 4 * std::sqrt(2.0), -4, 4, -4, 4 * std::sqrt(2.0) - 4};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r3[i], want[i], 1e-14) << i;
}

TEST_P(Fft64Codelets, ImpulsesAndConstantsGiveExactSpectra) {
  const Codelets64 cd = c();
  for (int block = 0; block < 2; ++block)
    for (int order = 0; order <= TopOrder(cd, kComplex); ++order) {
      const size_t n = size_t{1} << order;
      std::vector<double> impulse(2 * n, 0.0), flat(2 * n);
      impulse[0] = 2.0, impulse[1] = -5.0;
      for (size_t i = 0; i < n; ++i) flat[2 * i] = 0.75, flat[2 * i + 1] = -1.5;
      const std::vector<double> a = RunSlot(cd, block, kComplex, order, impulse);
      const std::vector<double> b = RunSlot(cd, block, kComplex, order, flat);
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(a[2 * k], 2.0) << block << order << k;
        EXPECT_EQ(a[2 * k + 1], -5.0) << block << order << k;
        EXPECT_EQ(b[2 * k], k == 0 ? 0.75 * n : 0.0) << block << order << k;
        EXPECT_EQ(b[2 * k + 1], k == 0 ? -1.5 * n : 0.0) << block << order << k;
      }
    }
}

// The inverse codelet gives the conjugate of the forward codelet on the conjugated input; up to 16 points its
// output k is also the forward output (N - k) mod N (zeros aside).
TEST_P(Fft64Codelets, InverseMirrorsTheForwardCodelet) {
  if (!scalarFamily() && !pairFamily()) GTEST_SKIP() << "no family codelets at this level";
  const Codelets64 cd = c();
  for (Kind kind : {kComplex, kComplexScaled})
    for (int order = 2; order <= 5; ++order) {
      const size_t n = size_t{1} << order;
      const std::vector<double> in = Random(2 * n, 91 + order);
      std::vector<double> conj = in;
      for (size_t k = 0; k < n; ++k) conj[2 * k + 1] = -conj[2 * k + 1];
      const std::vector<double> f = RunSlot(cd, 0, kind, order, in, 0.25), i = RunSlot(cd, 1, kind, order, in, 0.25);
      const std::vector<double> fc = RunSlot(cd, 0, kind, order, conj, 0.25);
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(i[2 * k], fc[2 * k]) << kind << order << k;
        EXPECT_EQ(i[2 * k + 1], -fc[2 * k + 1]) << kind << order << k;
        if (order <= 4) {
          const size_t m = (n - k) % n;
          EXPECT_EQ(i[2 * k], f[2 * m]) << kind << order << k;
          EXPECT_EQ(i[2 * k + 1], f[2 * m + 1]) << kind << order << k;
        }
      }
    }
}

// Values where the two families round or overflow differently.
TEST_P(Fft64Codelets, FamiliesRoundAndOverflowAsSpecified) {
  if (!scalarFamily() && !pairFamily()) GTEST_SKIP() << "no family codelets at this level";
  const Codelets64 cd = c();
  const bool pair = pairFamily();
  const double inf = std::numeric_limits<double>::infinity();
  {  // 8 points, x1 = 1 and x3 = 3i: Y3 = (sqrt 2, sqrt 2), rounded by the family's association
    std::vector<double> x(16, 0.0);
    x[2] = 1.0, x[7] = 3.0;
    const std::vector<double> y = RunSlot(cd, 0, kComplex, 3, x);
    const double want = pair ? 1.4142135623730954 : 1.4142135623730951;
    EXPECT_EQ(y[6], want);
    EXPECT_EQ(y[7], want);
  }
  {  // 4 points scaled, every input 6e307 and factor 1/4: the scalar family scales before the sums overflow
    std::vector<double> x(8, 0.0);
    for (int i = 0; i < 4; ++i) x[2 * i] = 6e307;
    for (int block = 0; block < 2; ++block) {
      const std::vector<double> y = RunSlot(cd, block, kComplexScaled, 2, x, 0.25);
      EXPECT_EQ(y[0], pair ? inf : 6e307);
      EXPECT_EQ(y[1], 0.0);
      for (int i = 2; i < 8; ++i) EXPECT_EQ(y[i], 0.0) << i;
    }
  }
  {  // 32 points, x1 = 1: Y1 = (c1, -s1) exactly, s1 the double below the nearest sin(pi/16)
    std::vector<double> x(64, 0.0);
    x[2] = 1.0;
    const std::vector<double> y = RunSlot(cd, 0, kComplex, 5, x);
    EXPECT_EQ(y[2], 0.9807852804032304);
    EXPECT_EQ(y[3], -0.19509032201612825);
    EXPECT_EQ(y[62], 0.9807852804032304);
    EXPECT_EQ(y[63], 0.19509032201612836);
  }
  {  // 32 points, x4 = 1 + 3i: the eighth turn by sums first (scalar) or by four products (pair)
    std::vector<double> x(64, 0.0);
    x[8] = 1.0, x[9] = 3.0;
    const std::vector<double> y = RunSlot(cd, 0, kComplex, 5, x);
    EXPECT_EQ(y[2], 2.8284271247461903);
    EXPECT_EQ(y[3], pair ? 1.4142135623730954 : 1.4142135623730951);
  }
  {  // 32 points scaled, every input 4e307 and factor 1/32
    std::vector<double> x(64, 0.0);
    for (int i = 0; i < 32; ++i) x[2 * i] = 4e307;
    const std::vector<double> y = RunSlot(cd, 0, kComplexScaled, 5, x, 0.03125);
    for (int k = 0; k < 32; ++k) {
      if (k == 0) {
        EXPECT_EQ(y[0], pair ? inf : 4e307);
        EXPECT_EQ(y[1], 0.0);
      } else if (pair && (k == 8 || k == 24)) {
        EXPECT_TRUE(std::isnan(y[2 * k]) && std::isnan(y[2 * k + 1])) << k;
      } else if (pair && k == 16) {
        EXPECT_TRUE(std::isnan(y[32]));
        EXPECT_EQ(y[33], 0.0);
      } else {
        EXPECT_EQ(y[2 * k], 0.0) << k;
        EXPECT_EQ(y[2 * k + 1], 0.0) << k;
      }
    }
  }
}

// y8: the inverse is the conjugate of the forward transform of the conjugate, the scaled forms the factor times the
// plain result, bit for bit.
TEST_P(Fft64Codelets, Y8ComplexCodeletsKeepTheirIdentities) {
  if (level() != 4) GTEST_SKIP() << "y8 only";
  const Codelets64 cd = c();
  for (int order = 2; order <= 5; ++order) {
    const size_t n = size_t{1} << order;
    const std::vector<double> in = Random(2 * n, 500 + order);
    std::vector<double> conj = in;
    for (size_t k = 0; k < n; ++k) conj[2 * k + 1] = -conj[2 * k + 1];
    const std::vector<double> f = RunSlot(cd, 0, kComplex, order, conj), i = RunSlot(cd, 1, kComplex, order, in);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(i[2 * k], f[2 * k]) << order << " " << k;
      EXPECT_EQ(i[2 * k + 1], -f[2 * k + 1]) << order << " " << k;
    }
    for (int block = 0; block < 2; ++block) {
      const std::vector<double> plain = RunSlot(cd, block, kComplex, order, in);
      const std::vector<double> scaled = RunSlot(cd, block, kComplexScaled, order, in, 0.1);
      for (size_t j = 0; j < 2 * n; ++j) EXPECT_EQ(scaled[j], plain[j] * 0.1) << order << " " << j;
    }
  }
  std::vector<double> ramp(16, 0.0);
  for (int k = 0; k < 8; ++k) ramp[2 * k] = k;
  const std::vector<double> y = RunSlot(cd, 0, kComplex, 3, ramp);
  const double want[16] = {28, 0, -4, 9.65685424949238,  -4, 4,  -4, 1.6568542494923806,
                           -4, 0, -4, -1.6568542494923806, -4, -4, -4, -9.65685424949238};
  for (int j = 0; j < 16; ++j) EXPECT_EQ(y[j], want[j]) << j;
}

// e9 and l9: the inverse is the conjugate of the forward transform of the conjugate; the 4-point scaled forms
// scale the outputs, e9 from 8 points scales the inputs, l9 fuses the factor into its first sums (a power of two
// then scales exactly).
TEST_P(Fft64Codelets, AvxComplexCodeletsPlaceTheFactorAsSpecified) {
  if (level() < 5) GTEST_SKIP() << "e9 and l9 only";
  const Codelets64 cd = c();
  const bool l9 = level() == 6;
  for (int order = 2; order <= 6; ++order) {
    const size_t n = size_t{1} << order;
    const std::vector<double> in = Random(2 * n, 600 + order);
    std::vector<double> conj = in, scaledIn = in;
    for (size_t k = 0; k < n; ++k) conj[2 * k + 1] = -conj[2 * k + 1];
    for (double& v : scaledIn) v *= 0.3;
    for (Kind kind : {kComplex, kComplexScaled}) {
      const std::vector<double> f = RunSlot(cd, 0, kind, order, conj, 0.3), i = RunSlot(cd, 1, kind, order, in, 0.3);
      for (size_t k = 0; k < 2 * n; ++k) EXPECT_EQ(i[k], k % 2 ? -f[k] : f[k]) << kind << order << k;
    }
    for (int block = 0; block < 2; ++block) {
      const std::vector<double> plain = RunSlot(cd, block, kComplex, order, in);
      const std::vector<double> scaled = RunSlot(cd, block, kComplexScaled, order, in, 0.3);
      const std::vector<double> twice = RunSlot(cd, block, kComplexScaled, order, in, 2.0);
      for (size_t k = 0; k < 2 * n; ++k) EXPECT_EQ(twice[k], 2.0 * plain[k]) << block << order << k;
      if (order == 2) {
        for (size_t k = 0; k < 2 * n; ++k) EXPECT_EQ(scaled[k], plain[k] * 0.3) << block << k;
      } else if (!l9) {
        EXPECT_EQ(scaled, RunSlot(cd, block, kComplex, order, scaledIn)) << block << order;
      }
    }
  }
}

// Exact values of the real codelets of orders 2 to 5.
TEST_P(Fft64Codelets, RealCodeletsGiveExactValues) {
  const Codelets64 cd = c();
  const int top = 5;
  const double r = 0.7071067811865476;
  {  // 8 points, x1 = 1
    std::vector<double> x(8, 0.0);
    x[1] = 1.0;
    EXPECT_EQ(RunSlot(cd, 0, kReal, 3, x), (std::vector<double>{1, -1, r, -r, 0, -1, -r, -r}));
  }
  for (int order = 2; order <= top; ++order) {
    const size_t n = size_t{1} << order;
    std::vector<double> alt(n), flat(n, 0.375), imp(n, 0.0);
    for (size_t j = 0; j < n; ++j) alt[j] = j % 2 ? -1.0 : 1.0;
    imp[0] = -2.5;
    const std::vector<double> a = RunSlot(cd, 0, kReal, order, alt), b = RunSlot(cd, 0, kReal, order, flat);
    const std::vector<double> c = RunSlot(cd, 0, kReal, order, imp);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(a[i], i == 1 ? static_cast<double>(n) : 0.0) << order << " " << i;
      // The fused l9 networks of 16 and 32 points leave a product's rounding error where a constant cancels.
      if (level() == 6 && order >= 4) {
        EXPECT_NEAR(b[i], i == 0 ? 0.375 * n : 0.0, 1e-16 * n) << order << " " << i;
      } else {
        EXPECT_EQ(b[i], i == 0 ? 0.375 * n : 0.0) << order << " " << i;
      }
      EXPECT_EQ(c[i], i < 2 || i % 2 == 0 ? -2.5 : 0.0) << order << " " << i;
    }
    // Inverse of a single bin: R_0 gives ones, R_(N/2) gives (-1)^j, R_k gives 2 cos(2 pi j k / N), exact where
    // the cosine is 0 or +-1.
    for (size_t bin = 0; bin < n; bin += 2) {
      std::vector<double> p(n, 0.0);
      const size_t k = bin / 2;
      p[bin] = 1.0;
      const std::vector<double> y = RunSlot(cd, 1, kReal, order, p);
      for (size_t j = 0; j < n; ++j) {
        double want;
        if (bin == 0) want = 1.0;
        else {
          const size_t e = (4 * j * k) % (4 * n);  // 4 j k mod 4N: quarter turns at multiples of N
          want = e == 0 ? 2.0 : e == 2 * n ? -2.0 : e == n || e == 3 * n ? 0.0 : 2.0 * std::cos(2 * M_PI * static_cast<double>((j * k) % n) / n);
          // Off the axes, or at orders 4 and 5 of y8, e9 and l9 (pruned networks), to within rounding.
          if (e % n != 0 || (order >= 4 && !scalarFamily() && !pairFamily())) {
            EXPECT_NEAR(y[j], want, 4e-16 * n) << order << " " << k << " " << j;
            continue;
          }
        }
        EXPECT_EQ(y[j], want) << order << " " << k << " " << j;
      }
      if (bin == 0) {  // and R_(N/2) alone
        std::vector<double> q(n, 0.0);
        q[1] = 1.0;
        const std::vector<double> z = RunSlot(cd, 1, kReal, order, q);
        for (size_t j = 0; j < n; ++j) EXPECT_EQ(z[j], j % 2 ? -1.0 : 1.0) << order << " " << j;
      }
    }
    // The scaled forms scale the first stage: a pair sum that overflows stays infinite.
    std::vector<double> big(n, 0.0);
    big[0] = big[n / 2] = 1.5e308;
    EXPECT_TRUE(std::isinf(RunSlot(cd, 0, kRealScaled, order, big, 0.25)[0])) << order;
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64Codelets);

// Whether two levels' slots give different bits for one of a few random inputs (width: doubles per point).
bool SomeInputDiffers(const Codelets64& a, const Codelets64& b, int block, Kind kind, int order, int width) {
  for (unsigned seed = 0; seed < 32; ++seed) {
    const std::vector<double> in = Random(size_t(width) << order, 4000 + seed);
    if (RunSlot(a, block, kind, order, in, 0.625) != RunSlot(b, block, kind, order, in, 0.625)) return true;
  }
  return false;
}

// mx, m7 and u8 give the same bits in every real slot, and every level in the real slots of orders 0 to 3.
TEST(Fft64CodeletLevels, RealSlotsAgreeBitForBitAcrossLevels) {
  const std::vector<int> levels = SupportedLevels();
  const Codelets64 a = Codelets64OfLevel(0);
  for (int other : {1, 2, 3, 4, 5, 6}) {
    if (std::find(levels.begin(), levels.end(), other) == levels.end()) continue;
    const Codelets64 b = Codelets64OfLevel(other);
    for (Kind kind : {kReal, kRealScaled})
      for (int block = 0; block < 2; ++block)
        for (int order = 0; order <= (other >= 4 ? 3 : 5); ++order) {
          const std::vector<double> in = Random(size_t{1} << order, 700 + order);
          EXPECT_EQ(RunSlot(a, block, kind, order, in, 0.375), RunSlot(b, block, kind, order, in, 0.375))
              << other << kind << block << order;
        }
  }
}

// y8 and e9 run the same real networks; l9 the same at orders 2 and 3 and fused products at 4 and 5.
TEST(Fft64CodeletLevels, PrunedRealNetworksAgreeWhereTheyRoundAlike) {
  const std::vector<int> levels = SupportedLevels();
  auto has = [&](int l) { return std::find(levels.begin(), levels.end(), l) != levels.end(); };
  if (!has(5)) GTEST_SKIP() << "needs e9";
  const Codelets64 e = Codelets64OfLevel(5);
  for (Kind kind : {kReal, kRealScaled})
    for (int block = 0; block < 2; ++block)
      for (int order = 0; order <= 5; ++order) {
        const std::vector<double> in = Random(size_t{1} << order, 900 + order + 7 * block);
        const std::vector<double> base = RunSlot(e, block, kind, order, in, 0.625);
        EXPECT_EQ(RunSlot(Codelets64OfLevel(4), block, kind, order, in, 0.625), base) << kind << block << order;
        if (has(6)) {
          const std::vector<double> l = RunSlot(Codelets64OfLevel(6), block, kind, order, in, 0.625);
          if (order <= 3) {
            EXPECT_EQ(l, base) << kind << block << order;
          } else {  // the fused products round differently for some input
            EXPECT_TRUE(SomeInputDiffers(Codelets64OfLevel(6), e, block, kind, order, 1)) << kind << block << order;
          }
        }
        if (kind == kRealScaled) {  // factor 2 doubles the plain result exactly
          const std::vector<double> plain = RunSlot(e, block, kReal, order, in);
          const std::vector<double> twice = RunSlot(e, block, kRealScaled, order, in, 2.0);
          for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(twice[i], 2.0 * plain[i]) << block << order << i;
        }
      }
}

// The y8 and e9 plain complex codelets of 4 and 32 points run one network; l9 agrees with e9 at 4 points and
// fuses products from 8 points on.
TEST(Fft64CodeletLevels, ComplexNetworksAgreeWhereTheyRoundAlike) {
  const std::vector<int> levels = SupportedLevels();
  auto has = [&](int l) { return std::find(levels.begin(), levels.end(), l) != levels.end(); };
  if (!has(5)) GTEST_SKIP() << "needs e9";
  const Codelets64 e = Codelets64OfLevel(5), y = Codelets64OfLevel(4);
  for (int block = 0; block < 2; ++block)
    for (int order = 2; order <= 6; ++order) {
      const std::vector<double> in = Random(size_t{2} << order, 1200 + order + 5 * block);
      const std::vector<double> base = RunSlot(e, block, kComplex, order, in);
      if (order == 2 || order == 5) {
        EXPECT_EQ(RunSlot(y, block, kComplex, order, in), base) << block << order;
      }
      if (has(6)) {
        const Codelets64 l = Codelets64OfLevel(6);
        if (order == 2) {
          EXPECT_EQ(RunSlot(l, block, kComplex, order, in), base) << block;
          EXPECT_EQ(RunSlot(l, block, kComplexScaled, order, in, 0.3),
                    RunSlot(e, block, kComplexScaled, order, in, 0.3))
              << block;
        } else {
          EXPECT_TRUE(SomeInputDiffers(l, e, block, kComplex, order, 2)) << block << order;
        }
      }
    }
}

// mx and u8 (and n8, which runs u8's) give the same bits in every complex slot.
TEST(Fft64CodeletLevels, ScalarFamilyAgreesBitForBitAcrossLevels) {
  const std::vector<int> levels = SupportedLevels();
  const Codelets64 a = Codelets64OfLevel(0);
  for (int other : {2, 3}) {
    if (std::find(levels.begin(), levels.end(), other) == levels.end()) continue;
    const Codelets64 b = Codelets64OfLevel(other);
    for (Kind kind : {kComplex, kComplexScaled})
      for (int block = 0; block < 2; ++block)
        for (int order = 0; order <= 5; ++order) {
          const std::vector<double> in = Random(size_t{2} << order, 300 + order);
          EXPECT_EQ(RunSlot(a, block, kind, order, in, 0.375), RunSlot(b, block, kind, order, in, 0.375))
              << other << kind << block << order;
        }
  }
}

}  // namespace
}  // namespace quillon::test
