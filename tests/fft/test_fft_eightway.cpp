// The eight-way decimated transforms of the u8 level: two sub-transform calls and the closing radix-8 pass against
// a double-precision DFT, forward and inverse, interleaved and split; placements give the same bits.
#include <cmath>
#include <cstring>
#include <numbers>

#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// The kernels of one level, each as a pair indexed by direction: [0] forward, [1] inverse, the
// same index the tests use as inv. One sub call runs four of the eight c-point transforms and
// writes 8c floats, so a full transform takes two sub calls and then one last call.
struct EightWay {
  void (*sub[2])(const Complex32f*, float*, int64_t, const float*, const int32_t*, float*);
  void (*subSplit[2])(const float*, const float*, float*, int64_t, const float*, const int32_t*);
  void (*last[2])(const float*, Complex32f*, int64_t, int64_t, const float*);
  void (*lastSplit[2])(const float*, float*, float*, int64_t, int32_t, const float*);
};

// The fallthrough returns the n8 kernels for every level but 2, so callers must first skip the
// levels other than 2 and 3.
EightWay KernelsOfLevel(int level) {
  if (level == 2)
    return {{u8::ownsMixedRadixBitRevFwd_32fc, u8::ownsMixedRadixBitRevInv_32fc},
            {u8::ownsMixedRadixBitRevSplitFwd_32f, u8::ownsMixedRadixBitRevSplitInv_32f},
            {u8::ownsRadix8LastPassFwd_32fc, u8::ownsRadix8LastPassInv_32fc},
            {u8::ownsRadix8LastPassSplitFwd_32f, u8::ownsRadix8LastPassSplitInv_32f}};
  return {{n8::ownsMixedRadixBitRevFwd_32fc, n8::ownsMixedRadixBitRevInv_32fc},
          {n8::ownsMixedRadixBitRevSplitFwd_32f, n8::ownsMixedRadixBitRevSplitInv_32f},
          {n8::ownsRadix8LastPassFwd_32fc, n8::ownsRadix8LastPassInv_32fc},
          {n8::ownsRadix8LastPassSplitFwd_32f, n8::ownsRadix8LastPassSplitInv_32f}};
}

// Aligned float storage with room for an offset.
struct Floats {
  std::vector<float> raw;
  float* p;
  // The 16 spare floats cover the largest step to a 64-byte boundary, 15 floats: an address with a
  // % 64 = 16 moves on by 48 bytes, 12 floats. The offset is added after aligning, so it sets the
  // exact misalignment of p. p points into raw, so a copied object would still point into the
  // first one's storage.
  Floats(size_t n, size_t offset = 0) : raw(n + 16 + offset, -7.0f) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(raw.data());
    p = raw.data() + ((64 - a % 64) % 64) / sizeof(float) + offset;
  }
};

float Cos(double a) { return static_cast<float>(std::cos(a)); }
float MinusSin(double a) { return static_cast<float>(-std::sin(a)); }

// The tables of a c-point sub-transform (the kernels' pass plan) and of the closing pass of 8c points.
struct Tables {
  std::vector<int32_t> idx;
  Floats pass, last;
  explicit Tables(int64_t c) : pass(2 * c), last(14 * c) {
    const int bits = static_cast<int>(std::log2(static_cast<double>(c)));
    idx.resize(c / 4 + 1, 0);
    // The bit-reversed group number, doubled: for c = 64 there are 16 groups, and g = 1 reverses
    // in 4 bits to 8 and is stored as 16. Entry 0 and the extra last entry stay 0.
    for (int64_t g = 1; g < c / 4; ++g) idx[g] = 2 * static_cast<int32_t>(fft::ReverseBits(g, bits - 2));
    std::vector<int> plan;
    if (c == 262144) plan = {4, 8, 8, 8, 8, 4};
    else
      for (int r = bits - 2; r > 0;) {
        // Radix 4 is taken until the bits left divide by 3, then radix 8: c = 128 leaves 5 bits
        // and gives {4, 8}. The radices multiply to c / 4, because the stages start from a length
        // of 4.
        const int rad = r % 3 ? 4 : 8;
        plan.push_back(rad);
        r -= rad == 4 ? 2 : 3;
      }
    float* t = pass.p;
    int64_t L = 4;
    for (int rad : plan) {
      const int64_t m = rad * L;
      // Twiddles lie in the order they are read: for each group of four indices and each s, four
      // cosines, then four negated sines. Both directions use this one table.
      for (int64_t b = 0; b < L / 4; ++b)
        for (int s = 1; s < rad; ++s) {
          for (int l = 0; l < 4; ++l) *t++ = Cos(2 * std::numbers::pi * s * (4 * b + l) / m);
          for (int l = 0; l < 4; ++l) *t++ = MinusSin(2 * std::numbers::pi * s * (4 * b + l) / m);
        }
      L = m;
    }
    // A stage from length L to m writes 2(m - L) floats, so the sum telescopes to 2c - 8: for c =
    // 128, 24 + 224 = 248. EXPECT is used because ASSERT returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(t - pass.p, 2 * c - 8) << c;
    float* u = last.p;
    for (int64_t b = 0; b < c / 4; ++b)
      for (int s = 1; s < 8; ++s) {
        for (int l = 0; l < 4; ++l) *u++ = Cos(2 * std::numbers::pi * s * (4 * b + l) / (8.0 * c));
        for (int l = 0; l < 4; ++l) *u++ = MinusSin(2 * std::numbers::pi * s * (4 * b + l) / (8.0 * c));
      }
  }
};

class FftEightWay : public LevelTest {};

TEST_P(FftEightWay, AgainstReference) {
  if (level() != 2 && level() != 3) GTEST_SKIP() << "u8 level only";
  const EightWay k = KernelsOfLevel(level());
  const int top = LightSweep() ? 10 : 16;
  for (int bits = 6; bits <= top; ++bits) {
    const int64_t c = int64_t{1} << bits, n = 8 * c;
    const Tables tab(c);
    const Case& data = RandomCase(false, bits + 3);
    for (int inv = 0; inv < 2; ++inv) {
      const auto& want = inv ? data.inv : data.fwd;
      // Interleaved: destination separate and aligned (it is the work area), then everything in one array.
      Floats inter(2 * n), work(8 * c), out(2 * n);
      const auto* src = reinterpret_cast<const Complex32f*>(data.x.data());
      std::fill(work.p, work.p + 8 * c, 5.0f);
      k.sub[inv](src, inter.p, c, tab.pass.p, tab.idx.data(), work.p);
      // The second call starts four complex points later for the other four decimated sequences,
      // and its results fill the upper half of inter.
      k.sub[inv](src + 4, inter.p + 8 * c, c, tab.pass.p, tab.idx.data(), work.p);
      for (int64_t i = 0; i < 8 * c; ++i) ASSERT_EQ(work.p[i], 5.0f) << "work area touched " << c;
      k.last[inv](inter.p, reinterpret_cast<Complex32f*>(out.p), c, c, tab.last.p);
      EXPECT_LE(RelativeRms(out.p, want, 1.0), Tolerance(bits + 3)) << c << " inv " << inv;
      // Destination off 16-byte alignment through the work area; closing pass in place.
      Floats odd(2 * n, 2);
      k.sub[inv](src, odd.p, c, tab.pass.p, tab.idx.data(), work.p);
      k.sub[inv](src + 4, odd.p + 8 * c, c, tab.pass.p, tab.idx.data(), work.p);
      // This comparison has to come before the in-place closing pass, which overwrites inter;
      // later checks of the sub-transform output therefore use odd.
      EXPECT_EQ(std::memcmp(odd.p, inter.p, 2 * n * sizeof(float)), 0) << c;
      k.last[inv](inter.p, reinterpret_cast<Complex32f*>(inter.p), c, c, tab.last.p);
      EXPECT_EQ(std::memcmp(inter.p, out.p, 2 * n * sizeof(float)), 0) << "in place " << c;
      // Split arrays in and out.
      std::vector<float> re(n + 1), im(n + 1);
      // Starting at element 1 puts the split inputs one float past the start of their arrays; the
      // second call below then starts at 1 + 4 = 5.
      for (int64_t i = 0; i < n; ++i) re[i + 1] = data.x[2 * i], im[i + 1] = data.x[2 * i + 1];
      Floats sp(2 * n), oRe(n, 1), oIm(n, 3);
      k.subSplit[inv](re.data() + 1, im.data() + 1, sp.p, c, tab.pass.p, tab.idx.data());
      k.subSplit[inv](re.data() + 5, im.data() + 5, sp.p + 8 * c, c, tab.pass.p, tab.idx.data());
      EXPECT_EQ(std::memcmp(sp.p, odd.p, 2 * n * sizeof(float)), 0) << "split sub-transform " << c;
      k.lastSplit[inv](sp.p, oRe.p, oIm.p, c, static_cast<int32_t>(c), tab.last.p);
      for (int64_t i = 0; i < n; ++i)
        ASSERT_TRUE(oRe.p[i] == out.p[2 * i] && oIm.p[i] == out.p[2 * i + 1]) << "split last pass " << c << " " << i;
    }
  }
}

// An impulse gives ones; a closing pass over four indices writes only X[k + m c], k < 4.
TEST_P(FftEightWay, ImpulseAndPartialLastPass) {
  if (level() != 2 && level() != 3) GTEST_SKIP() << "u8 level only";
  const EightWay k = KernelsOfLevel(level());
  const int64_t c = 128, n = 8 * c;
  const Tables tab(c);
  std::vector<float> x(2 * n, 0.0f);
  x[0] = 1.0f;
  Floats inter(2 * n), work(8 * c), out(2 * n);
  for (int inv = 0; inv < 2; ++inv) {
    const auto* src = reinterpret_cast<const Complex32f*>(x.data());
    k.sub[inv](src, inter.p, c, tab.pass.p, tab.idx.data(), work.p);
    k.sub[inv](src + 4, inter.p + 8 * c, c, tab.pass.p, tab.idx.data(), work.p);
    // The impulse falls in the first decimated sequence only, so its c outputs are 1 and the other
    // seven transforms are 0. Blocks hold four reals, then four imaginaries: i = 5 reads the real
    // at 9 and the imaginary at 13.
    for (int64_t i = 0; i < c; ++i) ASSERT_TRUE(inter.p[2 * i - i % 4] == 1.0f && inter.p[2 * i - i % 4 + 4] == 0.0f);
    for (int64_t i = 2 * c; i < 2 * n; ++i) ASSERT_EQ(inter.p[i], 0.0f);
    std::fill(out.p, out.p + 2 * n, 9.0f);
    k.last[inv](inter.p, reinterpret_cast<Complex32f*>(out.p), c, 4, tab.last.p);
    for (int64_t i = 0; i < n; ++i) {
      // With a count of 4 and c = 128 the pass writes points 0..3, 128..131 and so on, 32 of the
      // 1024; the rest must keep the 9 filled in before each direction.
      const bool written = i % c < 4;
      EXPECT_EQ(out.p[2 * i], written ? 1.0f : 9.0f) << i;
      EXPECT_EQ(out.p[2 * i + 1], written ? 0.0f : 9.0f) << i;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FftEightWay);

}  // namespace
}  // namespace quillon::test
